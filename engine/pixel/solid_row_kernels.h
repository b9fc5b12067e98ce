// Solid-colour row kernels: one colour blended into a run of pixels, each with its own coverage
// 0..256. The scalar kernels are the reference; the SSE2 kernels (always present on x86-64) and
// the AVX2 kernels (chosen at run time where the processor has them) give the same words, bit for
// bit, several pixels per step. This header holds declarations only: the vector kernels are
// compiled for their own instruction sets, so their files must not pull in inline code that the
// rest of the library shares (a copy compiled for AVX2 could be the one the linker keeps).
#ifndef KARVANE_ENGINE_PIXEL_SOLID_ROW_KERNELS_H
#define KARVANE_ENGINE_PIXEL_SOLID_ROW_KERNELS_H

#include <stdint.h>

// A row kernel blends `color` into pixels[0..count), pixel i with coverage[i] (0..256).
typedef void (*SolidRowKernel)(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
// The same blend for one pixel d with coverage a.
typedef uint32_t (*SolidPixelKernel)(uint32_t d, uint32_t color, uint32_t a);
// A colour SRC filler's walk over coverage cells x0..x1 (FillColorSrcRow below, with one blend).
typedef void (*SolidFillRowKernel)(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color);

// Straight alpha: pixels[i] = BlendStraightSrc(pixels[i], color, coverage[i]).
void BlendStraightSrcRowScalar(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
uint32_t BlendStraightSrcPixelScalar(uint32_t d, uint32_t color, uint32_t a);
// Straight alpha: pixels[i] = BlendStraightSrcOver(pixels[i], color, coverage[i]).
void BlendStraightSrcOverRowScalar(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
// Premultiplied SRC: pixels[i] = LerpPixel(pixels[i], color, coverage[i]).
void LerpRowScalar(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
// The colour SRC walks: FillColorSrcRow with the straight blend or the lerp.
void FillStraightSrcRowScalar(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color);
void FillLerpRowScalar(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color);

#if defined(__x86_64__)
// The AVX2 kernels are compiled for AVX2 by this function attribute rather than by a flag for
// their whole file, which also keeps builds for several architectures at once (one universal
// macOS library) working.
#define KARVANE_TARGET_AVX2 __attribute__((target("avx2")))
void BlendStraightSrcRowSse2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
void BlendStraightSrcRowAvx2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
uint32_t BlendStraightSrcPixelSse2(uint32_t d, uint32_t color, uint32_t a);
void BlendStraightSrcOverRowSse2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
void BlendStraightSrcOverRowAvx2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
void LerpRowSse2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
void LerpRowAvx2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
void FillStraightSrcRowSse2(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color);
void FillLerpRowSse2(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color);
// The whole walk in vector lanes, eight cells and pixels per step (solid_fill_lanes_avx2.h).
void FillStraightSrcRowAvx2(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color);
void FillLerpRowAvx2(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color);
#endif

// The kernels for this processor, chosen once when the library is loaded.
struct SolidRowKernels {
    SolidRowKernel blendStraightSrc;
    SolidPixelKernel blendStraightSrcPixel;
    SolidRowKernel blendStraightSrcOver;
    SolidRowKernel lerp;
    SolidFillRowKernel fillStraightSrc;
    SolidFillRowKernel fillLerp;
};
extern const SolidRowKernels gSolidRowKernels;

// A cell row's exactly full running sum, COVERAGE_FULL of pixel_math.h (which the vector kernels'
// files must not include; solid_row_kernels.cpp checks that the two agree).
#define SOLID_ROW_FULL_SUM 0x4000000000000000ull

// Pixels a caller gathers before handing a run to a kernel.
#define SOLID_ROW_BATCH 64

// The colour SRC fillers' walk over coverage cells x0..x1 (clearing them and cell x1 + 1): empty
// runs are skipped, full runs (the accumulator exactly full) get the colour word, and runs of
// partly covered pixels go to `blend` (the straight blend or the premultiplied lerp).
void FillColorSrcRow(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color, SolidRowKernel blend);

// Fully covered and empty runs (SSE2 on x86-64, where it is always present). FillPixels writes the
// colour to pixels[0..count); FillFullRun writes it to pixels[0] and then to every following
// pixel whose coverage cell is zero, at most `count` pixels, and returns how many it wrote.
void FillPixels(uint32_t* pixels, uint32_t count, uint32_t color);
uint32_t FillFullRun(uint32_t* pixels, const uint64_t* cells, uint32_t count, uint32_t color);
// Writes `result` over each pixel from pixels[0] on that equals `before` while its coverage cell
// is zero, at most `count` pixels; returns how many it wrote (a SRC_OVER result reused along a run
// of equal pixels under constant coverage).
uint32_t ReplaceEqualRun(uint32_t* pixels, const uint64_t* cells, uint32_t count, uint32_t before, uint32_t result);
// The number of zero cells at the start of cells[0..count).
uint32_t CountZeroCells(const uint64_t* cells, uint32_t count);

#endif  // KARVANE_ENGINE_PIXEL_SOLID_ROW_KERNELS_H
