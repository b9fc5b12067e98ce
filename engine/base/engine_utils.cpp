/*
 * Supplies the low-level services the engine builds on: allocation, growable arrays, locks, thread
 * ids, float helpers, numeric solvers, and word and string routines. EngineMalloc, EngineCalloc
 * and EngineRealloc first consult a process-wide atomic countdown that can make them fail on
 * purpose, and array growth goes through EngineRealloc, so its failure paths can be exercised the
 * same way. Failures are reported by return value, and the growable arrays also raise a flag that
 * the caller has to clear. The numeric, word and string routines keep no state and work only on
 * their arguments.
 */
#include "engine/base/engine_utils.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

// ---- Allocation fault injection ----------------------------------------------------------------

// 0: off. 1: every allocation fails. n > 1: n - 1 allocations still succeed.
// With gAllocFaultOnce only the n-th fails: the countdown then drops to 0.
static std::atomic<int64_t> gAllocFaultCountdown{0};
// Consulted only when the countdown stands at 1, to decide whether the failure repeats or happens
// once.
static std::atomic<bool> gAllocFaultOnce{false};

void AllocFaultInjectSet(int64_t n) {
    // The mode is stored before the countdown, so an allocation that sees the new countdown also
    // sees the mode that belongs to it.
    gAllocFaultOnce.store(false);
    gAllocFaultCountdown.store(n > 0 ? n : 0);
}

void AllocFaultInjectOnceSet(int64_t n) {
    gAllocFaultOnce.store(true);
    gAllocFaultCountdown.store(n > 0 ? n : 0);
}

int64_t AllocFaultInjectCountdown() {
    return gAllocFaultCountdown.load();
}

// Starting from 3, two calls lower the countdown to 2 and then 1 and succeed, and the third fails.
// In the repeating mode the value stays at 1 and later calls fail too.
bool AllocFaultShouldFail() {
    int64_t value = gAllocFaultCountdown.load();
    while (value > 1) {
        // A failed exchange reloads value, so the loop condition is tested again on what another
        // thread left there.
        if (gAllocFaultCountdown.compare_exchange_weak(value, value - 1)) return false;
    }
    if (value != 1) return false;
    // When several threads arrive at 1 together, only the one that changes it to 0 reports a
    // failure.
    if (gAllocFaultOnce.load()) return gAllocFaultCountdown.compare_exchange_strong(value, 0);
    return true;
}

// ---- Memory wrappers ---------------------------------------------------------------------------

void* EngineMalloc(size_t size) {
    if (AllocFaultShouldFail()) return nullptr;
    return malloc(size);
}

void* EngineCalloc(size_t count, size_t size) {
    if (AllocFaultShouldFail()) return nullptr;
    return calloc(count, size);
}

void* EngineRealloc(void* pointer, size_t size) {
    // After a null return, injected or real, the old block is still allocated and still belongs to
    // the caller.
    if (AllocFaultShouldFail()) return nullptr;
    return realloc(pointer, size);
}

void EngineFree(void* pointer) {
    free(pointer);
}

void* EngineMemset(void* destination, int value, size_t size) {
    return memset(destination, value, size);
}

void* EngineMemcpy(void* destination, const void* source, size_t size) {
    return memcpy(destination, source, size);
}

// ---- DynArray ----------------------------------------------------------------------------------

void DynArrayClear(DynArray* array) {
    array->elements = nullptr;
    array->count = 0;
    array->capacity = 0;
    array->outOfMemory = 0;
}

void DynArrayFree(DynArray* array) {
    // Freeing null does nothing, so an array that is already empty can be freed again.
    EngineFree(array->elements);
    DynArrayClear(array);
}

// Largest storage of one growable array; a larger request is treated as out of memory rather
// than handed to the allocator.
static const uint64_t kDynArrayMaxBytes = 0x7FFFFFFFu;

// Reallocates to exactly `capacity` elements; false when the size is too large or memory runs out.
static bool DynArrayRealloc(DynArray* array, uint32_t elementSize, uint32_t capacity) {
    uint64_t bytes = static_cast<uint64_t>(capacity) * elementSize;
    // A zero size is refused because realloc may free the block in that case; DynArrayShrink
    // handles capacity 0 itself.
    if (bytes == 0 || bytes > kDynArrayMaxBytes) return false;
    // The result goes to a local first, so a failure leaves elements and capacity describing the
    // old storage.
    void* grown = EngineRealloc(array->elements, static_cast<size_t>(bytes));
    if (grown == nullptr) return false;
    array->elements = grown;
    array->capacity = capacity;
    return true;
}

bool DynArrayReserve(DynArray* array, uint32_t elementSize, uint32_t capacity) {
    // Reserving never shrinks. Capacity 0 succeeds even on an array without storage, whose
    // elements stay null.
    if (capacity <= array->capacity) return true;
    if (!DynArrayRealloc(array, elementSize, capacity)) {
        array->outOfMemory = 1;
        return false;
    }
    return true;
}

void* DynArrayAppendSlots(DynArray* array, uint32_t elementSize, uint32_t n, uint32_t growStep) {
    // Summed in 64 bits so that a count near the 32-bit limit cannot wrap and pass for a small
    // request.
    uint64_t needed = static_cast<uint64_t>(array->count) + n;
    if (needed > array->capacity) {
        if (needed > UINT32_MAX) {
            array->outOfMemory = 1;
            return nullptr;
        }
        // With a step of 4, a full array of 8 grows to 12 and one of 16 grows to 24, since half of
        // 16 exceeds the step.
        uint64_t stepped = GrowCapacity(array->capacity, growStep);
        // Past the step the growth is only room to spare: when it cannot be had, take what is needed.
        if (needed >= stepped || !DynArrayRealloc(array, elementSize, static_cast<uint32_t>(stepped))) {
            // Reached when the request is at least as large as the step, or when the stepped size
            // could not be allocated; only a failure here counts as out of memory.
            if (!DynArrayRealloc(array, elementSize, static_cast<uint32_t>(needed))) {
                array->outOfMemory = 1;
                return nullptr;
            }
        }
    }
    // The returned address holds until the next reallocation of the array. Asking for 0 slots of
    // an array without storage gives null without setting the flag.
    uint8_t* first = static_cast<uint8_t*>(array->elements) + static_cast<size_t>(array->count) * elementSize;
    array->count = static_cast<uint32_t>(needed);
    return first;
}

bool DynArrayAppend(DynArray* array, uint32_t elementSize, const void* element, uint32_t growStep) {
    // Growth may move the storage before the copy below, so element must not point into the same
    // array.
    void* slot = DynArrayAppendSlots(array, elementSize, 1, growStep);
    if (slot == nullptr) return false;
    if (element != nullptr) {
        EngineMemcpy(slot, element, elementSize);
    } else {
        EngineMemset(slot, 0, elementSize);
    }
    return true;
}

void DynArrayShrink(DynArray* array, uint32_t elementSize, uint32_t capacity) {
    // Raising the request to the count keeps the elements in use; capacity can therefore be 0
    // below only when the array is empty.
    if (capacity < array->count) capacity = array->count;
    if (capacity >= array->capacity) return;
    if (capacity == 0) {
        EngineFree(array->elements);
        array->elements = nullptr;
        array->capacity = 0;
        return;
    }
    // A failed shrink keeps the old, larger storage.
    DynArrayRealloc(array, elementSize, capacity);
}

// ---- Mutex and thread id -----------------------------------------------------------------------

bool EngineMutexInit(EngineMutex* mutex) {
    // Default attributes are used, so a thread must not lock a mutex it already holds.
    return pthread_mutex_init(mutex, nullptr) == 0;
}

bool EngineMutexLock(EngineMutex* mutex) {
    return pthread_mutex_lock(mutex) == 0;
}

bool EngineMutexUnlock(EngineMutex* mutex) {
    return pthread_mutex_unlock(mutex) == 0;
}

bool EngineMutexDestroy(EngineMutex* mutex) {
    return pthread_mutex_destroy(mutex) == 0;
}

static std::atomic<uint64_t> gThreadSerial{0};
static thread_local EngineThreadId tThreadId = 0;

EngineThreadId EngineThreadSelf() {
    // The id is drawn on a thread's first call and kept in thread-local storage. fetch_add returns
    // the old value, so adding 1 makes the first id 1 and leaves 0 to mean a free binding entry.
    // Unlike a system thread id, the number is not handed out again after the thread ends.
    if (tThreadId == 0) tThreadId = gThreadSerial.fetch_add(1) + 1;
    return tThreadId;
}

// ---- Floats ----------------------------------------------------------------------------------

float SanitizeFloat(float value) {
    // NaN is the only value that differs from itself; without this test it would pass both range
    // comparisons below unchanged.
    if (value != value) return 0.0f;
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return value;
}

float ClampUnit(float value) {
    // Written as a negated comparison so that NaN also gives 0.
    if (!(value > 0.0f)) return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

bool NearlyEqual(float a, float b) {
    float difference = fabsf(a - b);
    // Catches equal and extremely close values, including two zeros, which would otherwise divide
    // 0 by 0 below.
    if (difference < FLT_MIN) return true;
    if (a == 0.0f || b == 0.0f) return false;
    // The difference is measured against the sum of the magnitudes: 1 and 1 + 2 * FLT_EPSILON
    // count as equal, 1 and 1 + 3 * FLT_EPSILON do not. NaN on either side gives false.
    return difference / (fabsf(a) + fabsf(b)) < FLT_EPSILON;
}

float SumFloats(const float* values, uint32_t count) {
    // The first element is read unconditionally, so count must be at least 1.
    float sum = values[0];
    for (uint32_t i = 1; i < count; ++i) sum += values[i];
    return sum;
}

uint32_t SolveQuadratic(float* root0, float* root1, float a, float b, float c) {
    const float eps = FLT_EPSILON;
    // A negligible leading coefficient turns the equation into b * x + c = 0. If b is negligible
    // too, 0 is returned and the root outputs are not written.
    if (fabsf(a) <= eps) {
        if (fabsf(b) > eps) {
            *root0 = -c / b;
            *root1 = *root0;
            return 1;
        }
        return 0;
    }
    float b2 = b * b;
    float d4 = 4.0f * a * c;
    float difference = fabsf(b2 - d4);
    bool doubleRoot = difference < FLT_MIN;
    // The two parts of the discriminant are compared relative to their size, so rounding noise in
    // large coefficients does not split a double root in two or lose it.
    if (!doubleRoot && b2 != 0.0f && d4 != 0.0f && difference / (fabsf(d4) + b2) < eps) doubleRoot = true;
    if (doubleRoot) {
        *root0 = -0.5f * b / a;
        *root1 = *root0;
        return 1;
    }
    if (b2 > d4) {
        if (fabsf(b) > eps) {
            float sign = b > 0.0f ? 1.0f : -1.0f;
            // Giving the square root the sign of b makes the two terms add, so no digits cancel;
            // the second root then follows from the product c / a. For x^2 - 5x + 6, sign is -1
            // and q is 3, giving roots 3 and 2, so the roots are not returned in ascending order.
            float q = -0.5f * (b + sign * sqrtf(b2 - d4));
            *root0 = q / a;
            *root1 = c / q;
        } else {
            *root1 = sqrtf(-c / a);
            *root0 = -*root1;
        }
        return 2;
    }
    return 0;
}

bool RombergIntegrate(float* result, RombergFunction f, void* user, float from, float to, float tolerance) {
    // Richardson factors 1 / (4^(j+1) - 1) for j = 1..10.
    static const float kFactors[11] = {0.0f,
                                       1.0f / 15.0f,
                                       1.0f / 63.0f,
                                       1.0f / 255.0f,
                                       1.0f / 1023.0f,
                                       1.0f / 4095.0f,
                                       1.0f / 16383.0f,
                                       1.0f / 65535.0f,
                                       1.0f / 262143.0f,
                                       1.0f / 1048575.0f,
                                       1.0f / 4194303.0f};
    const float cap = 2.0f * FLT_EPSILON;
    // The caller can only tighten the tolerance: 0.01 is still replaced by 2 * FLT_EPSILON.
    float tol = tolerance < cap ? tolerance : cap;
    // rows[j] keeps the j-th extrapolation of the previous level; levels 0 to 11 need twelve
    // entries.
    float rows[12];
    float h = to - from;
    rows[0] = (f(user, from) + f(user, to)) * 0.5f * h;
    float previousError = FLT_MAX;
    float x = rows[0];
    for (int level = 1; level <= 11; ++level) {
        float hOld = h;
        h = h * 0.5f;
        float sum = 0.0f;
        // An empty interval skips the division and the sampling, and the integral comes out as 0.
        if (hOld != 0.0f) {
            // Counts the midpoints of the previous intervals. From 0 to 1, level 1 gives ceil(0.5)
            // = 1 point at 0.5, and level 2 gives ceil(1.5) = 2 points at 0.25 and 0.75.
            float n = ceilf((to - (from + h)) / hOld);
            if (n > 0.0f) {
                // The midpoints of level k number 2^(k-1); the cap only guards odd inputs.
                int32_t points = n < 1024.0f ? static_cast<int32_t>(n) : 1024;
                float t = from + h;
                sum += f(user, t);
                for (int32_t i = 1; i < points; ++i) {
                    t += hOld;
                    sum += f(user, t);
                }
            }
        }
        // Halving the old estimate and adding only the new midpoints reuses the earlier samples.
        // For x^2 from 0 to 1, 0.5 becomes 0.25 + 0.25 * 0.5 = 0.375, and adding d / 3 = -0.125 /
        // 3 gives 1/3.
        float trapezoid = rows[0] * 0.5f + sum * h;
        float d = trapezoid - rows[0];
        rows[0] = trapezoid;
        x = trapezoid + d / 3.0f;
        for (int j = 1; j < level; ++j) {
            // Each pass reads the previous level's entry before overwriting it, then applies the
            // next higher correction; swapping these lines would make the correction zero.
            d = x - rows[j];
            rows[j] = x;
            x = x + d * kFactors[j];
        }
        // The last correction serves as the error estimate. The added 1 makes the measure nearly
        // absolute for small integrals and relative for large ones, and avoids dividing by zero.
        float error = fabsf(d) / (fabsf(x) + 1.0f);
        // At least three levels, which means nine samples, are needed before agreement is
        // accepted.
        if (error <= tol && level >= 3) {
            *result = x;
            return true;
        }
        // From level 7 on, a growing error means that further halving no longer helps. The current
        // estimate is still stored, but false tells the caller that it missed the tolerance.
        if (error > tol && error > previousError && level >= 7) {
            *result = x;
            return false;
        }
        rows[level] = x;
        previousError = error;
    }
    *result = x;
    return false;
}

// ---- Words, strings, bits, pointers ------------------------------------------------------------

uint32_t HashWords(const uint32_t* words, uint32_t count) {
    uint32_t h = 0;
    // The order of the words matters: 1, 2 hashes to 33 and 2, 1 to 63. Overflow wraps modulo
    // 2^32, and a count of 0 gives 0.
    for (uint32_t i = 0; i < count; ++i) h = h * 31u + words[i];
    // Keeps 0xFFFFFFFB..0xFFFFFFFF free for keys that no content can match.
    if (h >= 0xFFFFFFFBu) h -= 0xFFFFFFFBu;
    return h;
}

static inline void SwapWords(uint32_t* words, uint32_t i, uint32_t j) {
    uint32_t t = words[i];
    words[i] = words[j];
    words[j] = t;
}

// Sorts in place into descending order, using quicksort for ranges of nine or more words and
// selection for the shorter ones.
void SortWords(uint32_t* words, uint32_t count) {
    if (count < 2) return;
    // Pending ranges [lo, hi); the smaller part is always finished first, so the stack never
    // holds more than log2(count) entries.
    uint32_t stackLo[62];
    uint32_t stackHi[62];
    uint32_t depth = 0;
    uint32_t lo = 0;
    uint32_t hi = count;
    for (;;) {
        while (hi - lo >= 9) {
            uint32_t last = hi - 1;
            uint32_t mid = lo + (hi - lo) / 2;
            // These three exchanges order the first, middle and last words from large to small,
            // leaving the median in the middle as the pivot.
            if (words[lo] < words[mid]) SwapWords(words, lo, mid);
            if (words[mid] < words[last]) SwapWords(words, mid, last);
            if (words[lo] < words[mid]) SwapWords(words, lo, mid);
            uint32_t pivot = words[mid];
            // words[lo] >= pivot >= words[last] bound both scans.
            uint32_t i = lo;
            uint32_t j = last;
            for (;;) {
                // Both scans step before they test, so words just swapped are not examined again.
                // They also stop on words equal to the pivot, which keeps them inside the range.
                do ++i;
                while (words[i] > pivot);
                do --j;
                while (words[j] < pivot);
                if (i >= j) break;
                SwapWords(words, i, j);
            }
            // [lo, j] holds values >= pivot, [j + 1, hi) values <= pivot; both are non-empty.
            uint32_t split = j + 1;
            if (split - lo < hi - split) {
                stackLo[depth] = split;
                stackHi[depth] = hi;
                hi = split;
            } else {
                stackLo[depth] = lo;
                stackHi[depth] = split;
                lo = split;
            }
            ++depth;
        }
        // Selection: move the smallest to the end of the range, then shorten it.
        for (uint32_t end = hi; end > lo + 1; --end) {
            uint32_t smallest = lo;
            for (uint32_t k = lo + 1; k < end; ++k) {
                if (words[k] < words[smallest]) smallest = k;
            }
            SwapWords(words, smallest, end - 1);
        }
        if (depth == 0) return;
        --depth;
        lo = stackLo[depth];
        hi = stackHi[depth];
    }
}

size_t StrLength(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

int32_t StrCompare(const char* a, const char* b) {
    // Bytes are compared as unsigned, so those from 0x80 up sort after ASCII whether or not char
    // is signed.
    const unsigned char* left = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* right = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0;; ++i) {
        // Testing for a difference first also settles unequal lengths: "ab" against "abc" compares
        // 0 with 'c' and gives -1. The end test below needs only one side because the bytes are
        // equal there.
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
        if (left[i] == 0) return 0;
    }
}

uint32_t LowestSetBit(uint32_t value) {
    // Zero has no set bit and would loop forever below, so it gives 32, one past the highest
    // index. For 8 the loop shifts three times and returns 3.
    if (value == 0) return 32;
    uint32_t index = 0;
    while ((value & 1u) == 0) {
        value >>= 1;
        ++index;
    }
    return index;
}

bool IsAlignedPointer(const void* pointer, uint32_t alignment) {
    if (pointer == nullptr) return false;
    uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    // The mask works only when alignment is a power of two: address 12 with alignment 4 gives 12 &
    // 3 = 0, which is aligned.
    return (address & (static_cast<uintptr_t>(alignment) - 1)) == 0;
}

// ---- Ramp textures ---------------------------------------------------------------------------

void RampTextureClear(RampTexture* texture) {
    texture->width = 0;
    texture->height = 0;
    texture->texels = nullptr;
}

void RampTextureFree(RampTexture* texture) {
    texture->width = 0;
    texture->height = 0;
    EngineFree(texture->texels);
    // Resetting the pointer lets the same record be freed again or refilled without touching the
    // released block.
    texture->texels = nullptr;
}
