// The colour SRC_OVER fillers' walk over one coverage row, shared by the straight-alpha and the
// premultiplied filler: its own header because it needs the shared pixel arithmetic, which the
// vector kernels' files (through solid_row_kernels.h) must not include.
#ifndef KARVANE_ENGINE_PIXEL_SOLID_OVER_ROW_H
#define KARVANE_ENGINE_PIXEL_SOLID_OVER_ROW_H

#include <stdint.h>

#include "engine/base/pixel_math.h"
#include "engine/pixel/solid_row_kernels.h"

// Partly covered pixels in a row, each with its own coverage, from which the SRC_OVER walk hands
// them to a row kernel as one batch; shorter runs are blended pixel by pixel, where a vector kernel
// would wait longer for its one result than the scalar blend takes.
#define SOLID_OVER_VECTOR_RUN 4

// True when the pixels after x, up to the length of a vector run and all inside the span, each
// bring a new coverage.
inline bool ChangingCoverageAhead(const uint64_t* cells, int32_t x, int32_t x1) {
    if (x + (SOLID_OVER_VECTOR_RUN - 1) > x1) return false;
    for (int32_t k = 1; k < SOLID_OVER_VECTOR_RUN; ++k) {
        if (cells[x + k] == 0) return false;
    }
    return true;
}

// The colour SRC_OVER fillers' walk over coverage cells x0..x1 (clearing them and cell x1 + 1).
// Runs of at least SOLID_OVER_VECTOR_RUN partly covered pixels (a non-zero delta at each) go to
// `blendRun`; any other covered pixel gets `blendPixel(destination, accumulator)`, and its result
// is reused while the coverage (zero delta) and the destination value stay the same. Both must
// give the same result for the same destination and coverage.
template <typename BlendPixel>
inline void FillColorSrcOverRow(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color,
                                SolidRowKernel blendRun, BlendPixel blendPixel) {
    uint16_t coverage[SOLID_ROW_BATCH];
    uint64_t acc = 0;
    int32_t x = x0;
    while (x <= x1) {
        acc += cells[x];
        cells[x] = 0;
        if (acc == 0) {
            ++x;
            if (x <= x1) x += static_cast<int32_t>(CountZeroCells(cells + x, static_cast<uint32_t>(x1 - x + 1)));
            continue;
        }
        if (ChangingCoverageAhead(cells, x, x1)) {
            // The run ends before a pixel whose sum is empty (left for the loop above to skip) or
            // whose delta is zero (left for the single-pixel blend and its reuse).
            int32_t start = x;
            uint32_t count = 0;
            coverage[count++] = static_cast<uint16_t>(CoverageFromAccumulator(acc));
            ++x;
            while (x <= x1 && count < SOLID_ROW_BATCH && cells[x] != 0) {
                uint64_t next = acc + cells[x];
                if (next == 0) break;
                acc = next;
                cells[x++] = 0;
                coverage[count++] = static_cast<uint16_t>(CoverageFromAccumulator(acc));
            }
            blendRun(row + start, coverage, count, color);
            continue;
        }
        const uint32_t before = row[x];
        const uint32_t result = blendPixel(before, acc);
        row[x++] = result;
        if (x <= x1) {
            x += static_cast<int32_t>(ReplaceEqualRun(row + x, cells + x, static_cast<uint32_t>(x1 - x + 1), before, result));
        }
    }
    cells[x1 + 1] = 0;
}

#endif  // KARVANE_ENGINE_PIXEL_SOLID_OVER_ROW_H
