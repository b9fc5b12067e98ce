// Clipping of a float polygon to the surface box and its conversion to 12.4 fixed point.
//
// Every point is transformed, every contour is clipped against the box with a Liang-Barsky
// polygon clipper that inserts the box corners where the outline passes around them, the
// result is rounded to sixteenths and a midpoint is inserted wherever an edge would be longer
// than a signed 16-bit delta (except vertical edges along the box sides). Inside the box the
// output has the coverage of the input under either fill rule.
#ifndef KARVANE_ENGINE_RASTER_POLYGON_CLIP_H
#define KARVANE_ENGINE_RASTER_POLYGON_CLIP_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// Clip box {xmin, ymin, xmax, ymax} in pixels.
struct ClipBox {
    float xmin;
    float ymin;
    float xmax;
    float ymax;
};

// Appends the clipped contours of (points: 8-byte float pairs, counts: u32 per contour) mapped by
// the first two rows of the 3x3 row-major matrix, to fixedPoints (packed 12.4) and contourCounts.
// Contours that come out with 2 points or fewer are dropped. False when an output array ran out
// of memory (both out-of-memory flags are then cleared).
bool ClipPolygonToSurface(DynArray* fixedPoints, DynArray* contourCounts, const DynArray* points,
                          const DynArray* counts, const float matrix[9], const int32_t clipRect[4]);
// Appends the points that replace the edge p0 -> p1 (none to three, plus midpoints).
void ClipEdgeToSurface(const float p0[2], const float p1[2], const ClipBox* box, uint32_t* lastPoint,
                       DynArray* fixedPoints);
// Converts and appends one point, inserting a midpoint first when the edge from the last point
// is too long on either axis.
void FixedPointAppend(uint32_t* lastPoint, DynArray* fixedPoints, float x, float y);
// The same, but never inserts a midpoint when the point has the last point's x (box sides).
void FixedPointAppendXY(uint32_t* lastPoint, DynArray* fixedPoints, float x, float y);

#endif  // KARVANE_ENGINE_RASTER_POLYGON_CLIP_H
