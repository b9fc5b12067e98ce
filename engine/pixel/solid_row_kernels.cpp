// The scalar solid-colour row kernels (the reference every vector kernel must match) and the
// choice of kernels for the processor.
#include "engine/pixel/solid_row_kernels.h"

#include "engine/base/pixel_math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Turns rows of coverage deltas into solid-colour pixels. FillColorSrcRow adds up the cells as it
// goes and splits the row by the running sum: empty stretches are skipped through CountZeroCells,
// full ones go to FillFullRun, and partly covered ones reach a blend kernel in batches. The walk
// leaves its cells zeroed, so the same buffer can take new deltas afterwards. Callers pick up the
// kernels through gSolidRowKernels, which is filled during start-up.
void BlendStraightSrcRowScalar(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color) {
    for (uint32_t i = 0; i < count; ++i) pixels[i] = BlendStraightSrc(pixels[i], color, coverage[i]);
}

uint32_t BlendStraightSrcPixelScalar(uint32_t d, uint32_t color, uint32_t a) {
    return BlendStraightSrc(d, color, a);
}

void BlendStraightSrcOverRowScalar(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color) {
    for (uint32_t i = 0; i < count; ++i) pixels[i] = BlendStraightSrcOver(pixels[i], color, coverage[i]);
}

void LerpRowScalar(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color) {
    for (uint32_t i = 0; i < count; ++i) pixels[i] = LerpPixel(pixels[i], color, coverage[i]);
}

// The stores are unaligned, so `pixels` may start at any pixel. With count 7, one store writes
// four pixels and the last loop three; count 0 writes nothing.
void FillPixels(uint32_t* pixels, uint32_t count, uint32_t color) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(static_cast<int>(color));
    for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), c);
#endif
    for (; i < count; ++i) pixels[i] = color;
}

#if defined(__SSE2__)
// True when the four cells from `cells` are zero (a 64-bit cell is zero when both of its 32-bit
// halves are).
static inline bool FourCellsZero(const uint64_t* cells) {
    // A bit set in any of the cells survives the OR, so one comparison answers for all four.
    __m128i any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 2)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF;
}
#endif

// A group of four that fails the test is walked again cell by cell to find the exact end: six
// zeros before a delta give 4 + 2 = 6.
uint32_t CountZeroCells(const uint64_t* cells, uint32_t count) {
    uint32_t i = 0;
#if defined(__SSE2__)
    while (i + 4 <= count && FourCellsZero(cells + i)) i += 4;
#endif
    while (i < count && cells[i] == 0) ++i;
    return i;
}

// Pixel 0 is written without a look at cells[0], whose delta the caller has already added, so
// count must be at least 1. The result is then at least 1 too, which keeps the caller's walk
// moving.
uint32_t FillFullRun(uint32_t* pixels, const uint64_t* cells, uint32_t count, uint32_t color) {
    pixels[0] = color;
    uint32_t i = 1;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(static_cast<int>(color));
    while (i + 4 <= count && FourCellsZero(cells + i)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), c);
        i += 4;
    }
#endif
    while (i < count && cells[i] == 0) pixels[i++] = color;
    return i;
}

// Starts at the pixel after the blended one, so a result of 0 is normal. A non-zero delta or a
// different destination ends the run, since either could change the blend.
uint32_t ReplaceEqualRun(uint32_t* pixels, const uint64_t* cells, uint32_t count, uint32_t before, uint32_t result) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i old = _mm_set1_epi32(static_cast<int>(before));
    const __m128i c = _mm_set1_epi32(static_cast<int>(result));
    while (i + 4 <= count && FourCellsZero(cells + i)) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        // Nothing of a mixed group is stored here; the loop below still replaces the equal pixels
        // ahead of the first different one.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(d, old)) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), c);
        i += 4;
    }
#endif
    while (i < count && cells[i] == 0 && pixels[i] == before) pixels[i++] = result;
    return i;
}

void FillColorSrcRow(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color, SolidRowKernel blend) {
    uint16_t coverage[SOLID_ROW_BATCH];
    uint64_t acc = 0;
    int32_t x = x0;
    while (x <= x1) {
        // Unsigned wrap-around lets a delta lower the sum: cells COVERAGE_FULL, 0, 0,
        // -COVERAGE_FULL colour three pixels and leave the fourth alone.
        acc += cells[x];
        cells[x] = 0;
        if (acc == COVERAGE_FULL) {
            // Full coverage tested on the accumulator itself: the colour word unchanged.
            x += static_cast<int32_t>(FillFullRun(row + x, cells + x, static_cast<uint32_t>(x1 - x + 1), color));
        } else if (acc == 0) {
            ++x;
            if (x <= x1) x += static_cast<int32_t>(CountZeroCells(cells + x, static_cast<uint32_t>(x1 - x + 1)));
        } else {
            // A run of partly covered pixels is blended in one call. The cell that ends the run
            // (its sum is empty or full) is left for the loop above.
            int32_t start = x;
            uint32_t count = 0;
            coverage[count++] = static_cast<uint16_t>(CoverageFromAccumulator(acc));
            ++x;
            // A run longer than the buffer is cut here; acc keeps its sum, so the outer loop
            // carries on with the next batch.
            while (x <= x1 && count < SOLID_ROW_BATCH) {
                uint64_t next = acc + cells[x];
                // Tested before acc and the cell change, because the outer loop adds this cell
                // itself.
                if (next == 0 || next == COVERAGE_FULL) break;
                acc = next;
                cells[x++] = 0;
                coverage[count++] = static_cast<uint16_t>(CoverageFromAccumulator(acc));
            }
            blend(row + start, coverage, count, color);
        }
    }
    // A delta left here would be added by a later walk over the same buffer.
    cells[x1 + 1] = 0;
}

void FillStraightSrcRowScalar(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color) {
    FillColorSrcRow(row, cells, x0, x1, color, BlendStraightSrcRowScalar);
}

void FillLerpRowScalar(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color) {
    FillColorSrcRow(row, cells, x0, x1, color, LerpRowScalar);
}

#if defined(__x86_64__)
void FillStraightSrcRowSse2(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color) {
    FillColorSrcRow(row, cells, x0, x1, color, BlendStraightSrcRowSse2);
}

void FillLerpRowSse2(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color) {
    FillColorSrcRow(row, cells, x0, x1, color, LerpRowSse2);
}
#endif

// WorkOfBlock compares sums with its own constant, as the vector files must not include
// pixel_math.h.
static_assert(SOLID_ROW_FULL_SUM == COVERAGE_FULL, "the vector walk's full sum is the accumulator's");

static SolidRowKernels ChooseSolidRowKernels() {
    SolidRowKernels kernels = {BlendStraightSrcRowScalar, BlendStraightSrcPixelScalar, BlendStraightSrcOverRowScalar,
                               LerpRowScalar, FillStraightSrcRowScalar, FillLerpRowScalar};
#if defined(__x86_64__)
    // SSE2 belongs to every x86-64 processor, so no test is needed.
    kernels.blendStraightSrc = BlendStraightSrcRowSse2;
    kernels.blendStraightSrcPixel = BlendStraightSrcPixelSse2;
    kernels.blendStraightSrcOver = BlendStraightSrcOverRowSse2;
    kernels.lerp = LerpRowSse2;
    kernels.fillStraightSrc = FillStraightSrcRowSse2;
    kernels.fillLerp = FillLerpRowSse2;
    __builtin_cpu_init();
    // blendStraightSrcPixel keeps its SSE2 version here.
    if (__builtin_cpu_supports("avx2")) {
        kernels.blendStraightSrc = BlendStraightSrcRowAvx2;
        kernels.blendStraightSrcOver = BlendStraightSrcOverRowAvx2;
        kernels.lerp = LerpRowAvx2;
        kernels.fillStraightSrc = FillStraightSrcRowAvx2;
        kernels.fillLerp = FillLerpRowAvx2;
    }
#endif
    return kernels;
}

// Set by a run-time initialiser, so static initialisers in other source files must not count on
// these pointers being filled.
const SolidRowKernels gSolidRowKernels = ChooseSolidRowKernels();
