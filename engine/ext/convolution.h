// Integer convolutions behind the exact Gaussian blur: a one-dimensional Gaussian kernel in 16-bit
// fixed point with its negligible tails trimmed, a separable two-pass convolution through an
// intermediate buffer, and a two-dimensional convolution whose kernel rows and columns may lie
// along arbitrary axes of the source. Weights are i16, scales 8.24 fixed point, channels 0..255,
// in the ARGB-order working format of the filter parameters.
#ifndef KARVANE_ENGINE_EXT_CONVOLUTION_H
#define KARVANE_ENGINE_EXT_CONVOLUTION_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/core/image.h"

// Fills kernel[0 .. *length - 1] (odd length, at least 1) with the Gaussian of deviation s scaled
// so that a continuous kernel would sum to 16384 (the centre limited to 32767), trims the taps of
// weight 3 or less off both ends (shortening *length), and returns the sum of the taps kept.
float BuildGaussianKernel(int16_t* kernel, int32_t* length, float s);

// Convolves the common area of src and dst (min width x min height) with kernelX horizontally
// and kernelY vertically, both mirrored; tap k of the horizontal pass reads column
// x - shiftX + k (tiled at src's edges), the vertical pass reads the intermediate rows tiled on
// the intermediate itself. Each pass multiplies by its scale. False (nothing written) when the
// buffers cannot be allocated.
bool SeparableConvolve(ImageObject* dst, ImageObject* src, int32_t kernelWidth, int32_t kernelHeight, int32_t shiftX,
                       int32_t shiftY, const int16_t* kernelX, const int16_t* kernelY, uint32_t tilingMode,
                       EngineContext* context, float scaleX, float scaleY);

// Convolves the common area with a kernelWidth x kernelHeight kernel (row after row, not
// mirrored) whose column step is (axes[0], axes[1]) and row step (axes[2], axes[3]) in source
// pixels, centred on the output pixel; zero weights are skipped. Cannot fail.
void ConvolveImage(ImageObject* dst, ImageObject* src, const float axes[4], int32_t kernelWidth, int32_t kernelHeight,
                   const int16_t* kernel, uint32_t tilingMode, EngineContext* context, float scale);

#endif  // KARVANE_ENGINE_EXT_CONVOLUTION_H
