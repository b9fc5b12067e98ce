// The bound context's scissor rectangles, clipped to the surface, in the two forms the draw
// workers use: a clipped list with its union bounds (path and image draws) and a set of
// non-overlapping bands covering the same area (the clear worker). Both are caches on the
// surface, rebuilt only when the rectangles changed or the surface was rebound or resized.
#ifndef KARVANE_ENGINE_RASTER_SCISSOR_H
#define KARVANE_ENGINE_RASTER_SCISSOR_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// Makes the list (bands false) or the bands (bands true) of the surface current; false only
// when memory ran out (no validity flag changes then).
bool ScissorPrepare(EngineContext* context, DrawingSurface* surface, bool bands);
// rects: i32 {x, y, width, height} groups, y up. Fills list with the clipped ScissorRects and
// bounds with their union {x0, y0, x1, y1} ({INT_MAX, INT_MAX, INT_MIN, INT_MIN} when none).
bool ScissorRectsClip(DynArray* list, int32_t bounds[4], const DynArray* rects, int32_t width, int32_t height);
// As ScissorRectsClip, then the union as non-overlapping bands (bounds {0, 0, 0, 0} when none).
bool ScissorBandsBuild(DynArray* list, int32_t bounds[4], DynArray* bands, const DynArray* rects, int32_t width,
                       int32_t height);

#endif  // KARVANE_ENGINE_RASTER_SCISSOR_H
