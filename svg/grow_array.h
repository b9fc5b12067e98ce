// The SVG layer's growable array: {pointer, count, capacity, error flag}. Storage comes from the
// Sys wrappers; a failed growth leaves the elements as they were and sets the error flag to 4
// (QUOR_ERR_OUT_OF_MEMORY), which the caller reads and clears.
#ifndef KARVANE_SVG_GROW_ARRAY_H
#define KARVANE_SVG_GROW_ARRAY_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "karvane_svg.h"
#include "svg/svg_alloc.h"

template <typename T>
struct GrowArray {
    T* data;
    uint32_t count;
    uint32_t capacity;
    uint32_t error;

    // Smallest growth step of the SVG layer's arrays; larger arrays grow by half their size, so
    // that an array filled one element at a time is copied O(1) times per element.
    static const uint32_t kGrowStep = 64;

    void Init() {
        data = nullptr;
        count = 0;
        capacity = 0;
        error = 0;
    }

    // Makes room for at least `wanted` elements (count kept). False, flag 4, on failure.
    bool Reserve(uint64_t wanted) {
        if (wanted <= capacity) return true;
        uint64_t bytes = wanted * static_cast<uint64_t>(sizeof(T));
        if (wanted > 0xFFFFFFFFull || bytes > static_cast<uint64_t>(SIZE_MAX)) {
            error = QUOR_ERR_OUT_OF_MEMORY;
            return false;
        }
        void* grown = SysRealloc(data, static_cast<size_t>(bytes));
        if (grown == nullptr) {
            error = QUOR_ERR_OUT_OF_MEMORY;
            return false;
        }
        data = static_cast<T*>(grown);
        capacity = static_cast<uint32_t>(wanted);
        return true;
    }

    // Room for `n` more elements, growing to the larger of count + n and the next step.
    bool MakeRoom(uint32_t n) {
        uint64_t needed = static_cast<uint64_t>(count) + n;
        if (needed <= capacity) return true;
        uint64_t stepped = NextCapacity(capacity);
        return Reserve(needed > stepped ? needed : stepped);
    }

    static uint64_t NextCapacity(uint64_t current) { return GrowCapacity(current, kGrowStep); }

    // Gives back the storage beyond `keep` elements once the array holds no more than that;
    // scratch arrays that one huge attribute grew call this so the memory is not held for the
    // document's lifetime. A failed shrink keeps the larger block.
    void ShrinkTo(uint32_t keep) {
        if (capacity <= keep || count > keep) return;
        if (keep == 0) {
            SysFree(data);
            data = nullptr;
            capacity = 0;
            return;
        }
        void* shrunk = SysRealloc(data, static_cast<size_t>(keep) * sizeof(T));
        if (shrunk == nullptr) return;
        data = static_cast<T*>(shrunk);
        capacity = keep;
    }

    // Appends one element; false (flag 4, nothing appended) when the array cannot grow.
    bool Append(const T& value) {
        if (!MakeRoom(1)) return false;
        data[count++] = value;
        return true;
    }

    // Reads and clears the error flag.
    uint32_t TakeError() {
        uint32_t result = error;
        error = 0;
        return result;
    }

    void Free() {
        SysFree(data);
        Init();
    }
};

#endif  // KARVANE_SVG_GROW_ARRAY_H
