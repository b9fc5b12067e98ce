// Scaled blit kernels of the direct image blit: an image scaled, but neither rotated nor
// sheared, into a box of the surface, sampled nearest or bilinearly, blended with SRC or
// SRC_OVER (premultiplied or straight, by the image's format, which is the surface's), and with
// the outermost rows and columns weighted by their fractional coverage. Sample positions are
// clamped to the image wherever they can leave it, so no read leaves rows 0..H-1 or columns
// 0..W-1, also for a vertically flipped image.
#ifndef KARVANE_ENGINE_PIXEL_BLIT_SCALED_H
#define KARVANE_ENGINE_PIXEL_BLIT_SCALED_H

#include "engine/base/openvg.h"
#include "engine/pixel/blit_direct.h"

// The box is no larger than the image in either axis.
void BlitImageScaledMinify(DrawingSurface* surface, ImageObject* image, const BlitParams* params, VGBlendMode blend);
// The box is wider or taller than the image.
void BlitImageScaledMagnify(DrawingSurface* surface, ImageObject* image, const BlitParams* params, VGBlendMode blend);

#endif  // KARVANE_ENGINE_PIXEL_BLIT_SCALED_H
