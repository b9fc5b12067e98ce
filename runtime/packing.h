// The packing state of a thread context: the rectangles collected from the last added document,
// the three packers (one per sorting heuristic), the packer whose result is offered, and the
// settings of the running packing run.
#ifndef KARVANE_RUNTIME_PACKING_H
#define KARVANE_RUNTIME_PACKING_H

#include <stdint.h>

#include "runtime/rect_packer.h"
#include "svg/grow_array.h"
#include "svg/packing_walk.h"

const uint32_t kPackerCount = 3;

struct PackingState {
    GrowArray<PackingRectRecord> collected;
    RectPacker packers[kPackerCount];  // heuristics 0, 1 and 2
    RectPacker* chosen;                // NULL when there is no result
    uint32_t packing;                  // 1 between quorPackingBegin and quorPackingEnd
    float beginScale;
    uint32_t maxRectSide;  // the largest width or height a rectangle may have

    // Empty, with nothing allocated: safe to Free.
    void Clear();
    // Allocates the collected array and the packers; 0, or 4 (nothing left allocated).
    uint32_t Init();
    void Free();
};

#endif  // KARVANE_RUNTIME_PACKING_H
