// Solid-colour row kernels: one colour blended into a run of pixels, each with its own coverage
// 0..256. The scalar kernels are the reference; the SSE2 kernels (always present on x86-64) and
// the AVX2 kernels (chosen at run time where the processor has them) give the same words, bit for
// bit, several pixels per step. This header holds declarations only: the vector files are
// compiled for their own instruction sets, so they must not pull in inline code that the rest of
// the library shares.
#ifndef KARVANE_ENGINE_PIXEL_SOLID_ROW_KERNELS_H
#define KARVANE_ENGINE_PIXEL_SOLID_ROW_KERNELS_H

#include <stdint.h>

// pixels[i] = BlendStraightSrc(pixels[i], color, coverage[i]) for i < count (straight alpha).
typedef void (*StraightSrcRowKernel)(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);

void BlendStraightSrcRowScalar(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);

// BlendStraightSrc(d, color, a) of one pixel (its scalar form is in pixel_math.h).
typedef uint32_t (*StraightSrcPixelKernel)(uint32_t d, uint32_t color, uint32_t a);
uint32_t BlendStraightSrcPixelScalar(uint32_t d, uint32_t color, uint32_t a);

#if defined(__x86_64__)
uint32_t BlendStraightSrcPixelSse2(uint32_t d, uint32_t color, uint32_t a);
void BlendStraightSrcRowSse2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
void BlendStraightSrcRowAvx2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color);
#endif

// The kernels for this processor, chosen once when the library is loaded.
struct SolidRowKernels {
    StraightSrcRowKernel blendStraightSrc;
    StraightSrcPixelKernel blendStraightSrcPixel;
};
extern const SolidRowKernels gSolidRowKernels;

// Pixels a caller gathers before handing a run to a kernel.
#define SOLID_ROW_BATCH 64

#endif  // KARVANE_ENGINE_PIXEL_SOLID_ROW_KERNELS_H
