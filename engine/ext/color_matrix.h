// The colour matrix of the filter extension: every pixel's (R, G, B, A) through a 4 x 5 matrix in
// the working colour class, in 32-bit fixed point with 11 fraction bits.
#ifndef KARVANE_ENGINE_EXT_COLOR_MATRIX_H
#define KARVANE_ENGINE_EXT_COLOR_MATRIX_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "engine/core/image.h"

extern "C" {
// dst = matrix x src over the common area; matrix holds 20 floats in column order (16
// coefficients, then the offsets of R, G, B, A as fractions of 1). dst may be src. Errors: bad
// handles, a NULL or misaligned matrix, an image in use.
void vgColorMatrixTVX(VGImage dst, VGImage src, const VGfloat* matrix);
typedef void (*PFNVGCOLORMATRIXTVX)(VGImage dst, VGImage src, const VGfloat* matrix);
}

// Applies a sanitised matrix; allocates nothing and cannot fail.
void ColorMatrixWorker(ImageObject* dst, ImageObject* src, const float matrix[20], EngineContext* context);

#endif  // KARVANE_ENGINE_EXT_COLOR_MATRIX_H
