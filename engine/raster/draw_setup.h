// The layer between vgDrawPath / vgDrawImage and their workers: the per-draw transform, device
// boxes and their clipping to the surface, and the per-draw flattening tolerance. The scissor
// forms of the same layer are in scissor.h.
#ifndef KARVANE_ENGINE_RASTER_DRAW_SETUP_H
#define KARVANE_ENGINE_RASTER_DRAW_SETUP_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/pixel/paint_setup.h"
#include "engine/raster/scissor.h"

enum BoundsClipResult : int32_t {
    BOUNDS_INSIDE = 0,   // the grown device box lies wholly inside the surface
    BOUNDS_EMPTY = 1,    // nothing of it lies on the surface
    BOUNDS_CLIPPED = 2,  // it was clipped to the surface
};

// Bounding box {minX, minY, maxX, maxY} of the box's four corners under the affine part of m.
void TransformBoundingBox(float out[4], const float box[4], const float m[9]);
// Device box of box under m, grown by one pixel and rounded outwards, clipped to the surface.
// out is unspecified on BOUNDS_EMPTY.
BoundsClipResult DeviceBoundsClip(DeviceBox* out, const float box[4], const float m[9], const DrawingSurface* surface);
// Device corners of the image rectangle (p0..p3 for (0,0), (w,0), (w,h), (0,h)) and their integer
// bounds; false when nothing can be drawn (singular matrix, or a corner at or behind the eye).
bool ImageDeviceBounds(DeviceBox* out, float p0[2], float p1[2], float p2[2], float p3[2], const ImageObject* image,
                       const DrawTransform* transform);
// Derives the context's FlatteningParams for this draw from its tolerance, the matrix scale and
// the stroke; keeps them when the draw does not need a different tolerance. box is the result of
// DeviceBoundsClip for the same draw. paintModes: VG_STROKE_PATH 1, VG_FILL_PATH 2.
void UpdateFlatteningTolerance(EngineContext* context, const PathObject* path, uint32_t paintModes,
                               const DeviceBox* box, const DrawTransform* transform);
// The engine side of vgDrawPath and vgDrawImage; false when memory ran out or a work limit was reached.
bool DrawPathDispatch(EngineContext* context, DrawingSurface* surface, PathObject* path, uint32_t paintModes);
bool DrawImageDispatch(EngineContext* context, DrawingSurface* surface, ImageObject* image);

#endif  // KARVANE_ENGINE_RASTER_DRAW_SETUP_H
