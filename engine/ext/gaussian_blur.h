// The Gaussian blur of the filter extension: exact (16-bit Gaussian kernels, separable along the
// image axes or two-dimensional along given axes) or approximated by three box blurs per axis.
#ifndef KARVANE_ENGINE_EXT_GAUSSIAN_BLUR_H
#define KARVANE_ENGINE_EXT_GAUSSIAN_BLUR_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "engine/core/image.h"

extern "C" {
// Blurs src into dst (their common area) with deviations along x and y; axes (four floats, may
// be NULL) gives the source steps of the kernel's columns and rows; approximate selects the box
// blur when axes is NULL. Errors: bad handles, deviations not in (0, VG_MAX_GAUSSIAN_STD_DEVIATION],
// a tiling mode outside VG_TILE_FILL..VG_TILE_REFLECT or a misaligned axes pointer, an image in use,
// out of memory.
void vgGaussianBlurTVX(VGImage dst, VGImage src, const VGfloat* axes, VGTilingMode tilingMode, VGboolean approximate,
                       VGfloat stdDeviationX, VGfloat stdDeviationY);
typedef void (*PFNVGGAUSSIANBLURTVX)(VGImage dst, VGImage src, const VGfloat* axes, VGTilingMode tilingMode,
                                     VGboolean approximate, VGfloat stdDeviationX, VGfloat stdDeviationY);
}

// Number of taps (odd) of the Gaussian kernel for deviation s: 1 for s <= 0.199477, else the odd
// one of t + 1 and t + 2 with t = floor(round(2 x extent) x s), at most the kernel scratch length.
int32_t GaussianKernelLength(const EngineContext* context, float s);

// The exact blur; false when memory runs out (dst unchanged).
bool GaussianBlurWorker(ImageObject* dst, ImageObject* src, const float* axes, uint32_t tilingMode,
                        EngineContext* context, float sx, float sy);

// Three box blurs per axis with the box sizes of the SVG feGaussianBlur approximation; false
// when memory runs out (dst unchanged).
bool GaussianBlurBoxApprox(ImageObject* dst, ImageObject* src, uint32_t tilingMode, EngineContext* context, float sx,
                           float sy);

// Average of a byte sum S over n pixels as the box passes compute it: for n <= 257, with b the
// bit length of 255 n and r = floor(2^(64 - b) / n), (S r + 2^(63 - b) - 1) >> (64 - b); for
// larger n, S / n truncated. The divisor record is computed once per pass.
struct BoxDivisor {
    uint32_t n;
    uint32_t shift;  // 64 - b; 0 for the truncating division
    uint64_t reciprocal;
    uint64_t bias;
};
BoxDivisor BoxDivisorFor(uint32_t n);
inline uint32_t BoxDivide(const BoxDivisor& d, uint64_t sum) {
    if (d.shift == 0) return (uint32_t)(sum / d.n);
    return (uint32_t)((sum * d.reciprocal + d.bias) >> d.shift);
}
uint32_t BoxAverage(uint64_t sum, uint32_t n);

#endif  // KARVANE_ENGINE_EXT_GAUSSIAN_BLUR_H
