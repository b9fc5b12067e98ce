// The path and image draw workers: bounds and culling, flattening, scissoring, fill and stroke
// of a path, and the blit or quadrilateral fill of an image. Both return false only when memory
// ran out or a work limit was passed (see EngineLimitReached); drawing nothing is success.
#ifndef KARVANE_ENGINE_RASTER_DRAW_WORKERS_H
#define KARVANE_ENGINE_RASTER_DRAW_WORKERS_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// Most outline polygons of a stroke wider than the surface's diagonal: each such polygon spans
// the surface, and the rasterizer's work grows with the square of their number (256 of them, as a
// dashed circle of that width gives, take about 0.2 s on a 200 x 200 surface). Past it the draw
// fails as out of memory instead of running for minutes.
const uint32_t kWideStrokePolygonLimit = 256;

// paintModes: VG_STROKE_PATH 1, VG_FILL_PATH 2, or both. transform: path-user-to-surface.
bool DrawPathOnSurface(EngineContext* context, DrawingSurface* surface, DrawTransform* transform, PathObject* path,
                       uint32_t paintModes);
// transform: image-user-to-surface (may be projective).
bool DrawImageOnSurface(EngineContext* context, DrawingSurface* surface, DrawTransform* transform,
                        ImageObject* image);
// Copies the context's stroker output into a path's stroke outline arrays (points, then the
// per-contour counts), growing each to exactly the size needed. False on out of memory; both
// arrays are then left empty so that no stale outline is paired with new counts.
bool CopyStrokeToCache(DynArray* points, DynArray* contourCounts, EngineContext* context);
// Density of round caps and joins for a user-space flattening tolerance and a line width.
float StrokePointsPerRadian(float tolerance, float lineWidth);

#endif  // KARVANE_ENGINE_RASTER_DRAW_WORKERS_H
