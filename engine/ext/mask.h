// The mask extension: clear, fill, set, union, intersect or subtract a rectangle of the bound
// drawing surface's 8-bit mask plane, the last four with the values of a source image.
#ifndef KARVANE_ENGINE_EXT_MASK_H
#define KARVANE_ENGINE_EXT_MASK_H

#include <stdint.h>

#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/image.h"

extern "C" {
// Applies `operation` to the plane over the rectangle whose lower left corner is (x, y) in
// surface pixels; source pixel (0, 0) lands on (x, y). Clear and fill ignore `mask`. Errors: a
// `mask` that is no image or mask layer (other operations), an operation outside
// VG_CLEAR_MASK..VG_SUBTRACT_MASK, a width or height below 1, a source in use. A surface without
// a plane, a rectangle outside it and a multi-channel source with union, intersect or subtract
// change nothing and report nothing.
void vgMaskTVX(VGHandle mask, VGMaskOperation operation, VGint x, VGint y, VGint width, VGint height);
typedef void (*PFNVGMASKTVX)(VGHandle mask, VGMaskOperation operation, VGint x, VGint y, VGint width, VGint height);
}

// The rectangle clipped to the surface (and to the source when one is given): destination
// column and row, source column and row, size. False when nothing is left.
struct MaskRegion {
    int32_t dx, dy;
    int32_t sx, sy;
    int32_t w, h;
};
bool MaskClipRegion(MaskRegion* region, const DrawingSurface* surface, const ImageObject* source, int32_t x, int32_t y,
                    int32_t width, int32_t height);

// Clear and fill (no source) and the single-channel sources (VG_sL_8, VG_lL_8, VG_A_8, VG_A_4,
// VG_A_1, VG_BW_1). Does nothing without a plane, for an operation outside the enumeration, or
// for set, union, intersect and subtract without a source.
void MaskOperation(DrawingSurface* surface, const ImageObject* source, uint32_t operation, int32_t x, int32_t y,
                   int32_t width, int32_t height);

#endif  // KARVANE_ENGINE_EXT_MASK_H
