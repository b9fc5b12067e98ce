// Direct image blit: vgDrawImage of an image of the surface's own format placed without rotation
// or shear, written straight into the surface rows without a polygon, coverage row or span
// set-up. At unit scale a copy or blend (plain, multiplied by the paint colour, or weighted by
// the surface's mask plane); at any other scale a scaled blit through the kernels of
// blit_scaled.h.
#ifndef KARVANE_ENGINE_PIXEL_BLIT_DIRECT_H
#define KARVANE_ENGINE_PIXEL_BLIT_DIRECT_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// What the scaled set-up hands to the kernels; positions are image coordinates in 16.16.
struct BlitParams {
    uint32_t width;     // destination box in pixels
    uint32_t height;
    uint32_t x;         // device column of the box's left edge
    uint32_t y;         // device row of the box's bottom edge (rows grow upwards)
    uint32_t fracMinX;  // edge fractions in 1/256 pixel
    uint32_t fracMaxX;
    uint32_t fracMinY;
    uint32_t fracMaxY;
    int32_t stepU;   // image column change per destination column
    int32_t stepV;   // image row change per destination row (negative for a flipped image)
    int32_t startU;  // image column sampled for the box's first column
    int32_t startV;  // image row sampled for the box's first (bottom) row
    uint8_t bilinear;
};

// Pure test: may this draw take the direct blit? Needs no colour transform, VG_CLIPPING_TVX
// off, an affine matrix whose last row is exactly (0, 0, 1), no shear, a scaled image more than
// one pixel wide and high, and by image mode: NORMAL (SRC or SRC_OVER, same format, sx >= 0;
// with masking only SRC_OVER at unit scale and whole-pixel translation), MULTIPLY (no masking,
// colour paint, SRC or SRC_OVER, same format, unit scale, whole-pixel translation); never STENCIL.
bool CanBlitImageDirect(EngineContext* context, DrawingSurface* surface, ImageObject* image, DrawState* state,
                        DrawTransform* transform);

// Draws a draw that CanBlitImageDirect allowed. box: the float device bounds {minX, minY, maxX,
// maxY} of the image's four corners, inside the surface (a box reaching outside is clipped, so
// nothing outside the surface is ever written). Allocates nothing and cannot fail.
void BlitImageAxisAligned(DrawingSurface* surface, DrawState* state, DrawTransform* transform, ImageObject* image,
                          const float box[4]);

#endif  // KARVANE_ENGINE_PIXEL_BLIT_DIRECT_H
