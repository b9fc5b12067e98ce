// The stroker: turns the flattened polyline of a path into closed outline polygons that the
// rasterizer fills with the non-zero rule. Each contour (or each dash piece of it, see dasher.h)
// becomes one polygon: its left offset side, a cap or join at each end, and its right offset
// side walked backwards. Every polygon winds the same way (clockwise, y up) over the area it
// covers, so overlapping pieces add up instead of cancelling.
//
// The work arrays are the context's `strokerOutput` and `strokerState`; the values read are the
// context's half line width, cap and join styles, miter limit (as halfWidthMiterSquared), dash
// pattern and the scale factors of the path matrix. Out of memory is recorded in the arrays'
// flags; every operation checks them and the stroke fails with false (flags cleared).
#ifndef KARVANE_ENGINE_RASTER_STROKER_H
#define KARVANE_ENGINE_RASTER_STROKER_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/core/path_object.h"

// Work limits of one stroke, so that a hostile pattern (a tiny dash along a long path) or a huge
// outline fails at once instead of running for minutes: dash pieces on the surface, and points
// of the outline (the rasterizer refuses more edges than that anyway). Past either, the stroke
// fails as out of memory.
#define STROKE_DASH_PIECE_LIMIT (1u << 18)
#define STROKE_POINT_LIMIT (1u << 24)
// Most points of one round cap or join arc.
#define STROKE_ARC_POINT_LIMIT 256

// A read-only view of a flattened polygon (normally a path's fill arrays).
struct StrokePolyline {
    const PathPoint* points;
    uint32_t pointCount;
    const uint32_t* contourCounts;  // points per contour
    uint32_t contourCount;
    const uint8_t* contourClosed;  // 1 per contour closed by a close segment; may be null (all open)
    const uint32_t* segmentCounts;  // polygon edges of each path segment, in order
    uint32_t segmentCountCount;
    // User-space box {x0, y0, x1, y1} beyond which nothing of the stroke can show (the surface
    // grown by the stroke's reach), or null. Edges whose box misses it are walked but not
    // outlined; outlines are cut there with caps that cannot show either.
    const float* cullBox;
};

// The edge a -> b can show: no cull box, or the edge's box meets it.
bool StrokeEdgeVisible(const float* cullBox, const PathPoint* a, const PathPoint* b);

// Walks the segment counts along a contour to tell segment corners from the interior vertices
// of a flattened curve. `left` is the number of edges left in the current segment.
struct StrokeSegmentCursor {
    const uint32_t* counts;
    uint32_t count;
    uint32_t next;
    uint32_t left;
};

// The polyline of a path's fill polygon (valid while the path's flattening is).
void StrokePolylineFromPath(StrokePolyline* out, const PathObject* path);

// True when the stroke parameters differ from the key (which is then updated to them); false
// when an outline built with the key is still valid.
bool StrokeCacheCheck(StrokeCacheKey* key, const EngineContext* context);
// Marks a key so that it matches no stroke parameters (after a failed stroke).
void StrokeCacheKeyInvalidate(StrokeCacheKey* key);

// Strokes (and dashes) every contour into the context's strokePoints and strokeContourCounts.
// pointsPerRadian sets the density of round caps and joins. False only on out of memory.
bool StrokePath(EngineContext* context, const StrokePolyline* polyline, float pointsPerRadian);

// ---- Pieces shared with the dasher -------------------------------------------------------------

// Reads the first segment count of a contour.
void StrokeCursorBegin(StrokeSegmentCursor* cursor);
// Consumes one polygon edge; true when the vertex at its end is a corner between path segments.
bool StrokeCursorStepEdge(StrokeSegmentCursor* cursor);
// The index of the first segment count after a contour of `pointCount` points that starts at
// entry `first` (one entry for a single point; enough entries to cover its edges otherwise).
uint32_t StrokeSegmentCountsAfterContour(const StrokePolyline* polyline, uint32_t first, uint32_t pointCount,
                                         bool closed);

// One contour of a polyline: at least one point, no more than the polyline has left, and the
// segment-count cursor at its first segment (not yet begun).
struct PolylineContour {
    const PathPoint* points;
    uint32_t count;
    bool closed;
    StrokeSegmentCursor cursor;
};

// Walks the contours of a polyline in order, skipping empty ones. A contour's segment counts are
// passed over only once a next contour is found, so those of the last one cost nothing.
struct PolylineContourIterator {
    const StrokePolyline* polyline;
    uint32_t contour;
    uint32_t pointIndex;
    uint32_t segmentIndex;  // first segment count of the previous contour, then of the next one
    uint32_t previousCount;  // points of the contour handed out last; 0 before the first
    bool previousClosed;
};

void PolylineContourIteratorBegin(PolylineContourIterator* iterator, const StrokePolyline* polyline);
// Fills `out` with the next contour; false when none is left.
bool PolylineNextContour(PolylineContourIterator* iterator, PolylineContour* out);

// Unit direction and length from a to b; (0, 0) and 0 when they are not more than FLT_EPSILON
// apart.
void StrokeDirection(float direction[2], float* length, const PathPoint* a, const PathPoint* b);

// A whole contour of n >= 2 points, with caps (open) or joins all round (closed).
bool StrokeContour(EngineContext* context, float pointsPerRadian, StrokeSegmentCursor* cursor,
                   const PathPoint* points, uint32_t n, bool closed);
// The same with a cull box: only the runs of edges that can show are outlined, each as an open
// polyline whose cut ends get butt caps (they lie where nothing shows).
bool StrokeContourCulled(EngineContext* context, float pointsPerRadian, StrokeSegmentCursor* cursor,
                         const PathPoint* points, uint32_t n, bool closed, const float* cullBox);
// A contour of one point: caps facing along the user x axis (a square or a circle, nothing
// for butt caps).
bool StrokeDot(EngineContext* context, const PathPoint* point, float pointsPerRadian);
// Appends the cap at `point` for the unit direction pointing away from the stroke.
void StrokeAddCap(EngineContext* context, const float point[2], const float direction[2], uint32_t capStyle,
                  float pointsPerRadian);
// Appends the join at `vertex` between the unit directions dirIn and dirOut; a corner uses the
// context's join style, an interior vertex of a flattened curve a round join. skipInner leaves
// out the inner offset intersection (dash pieces).
void StrokeAddJoin(float lengthIn, float lengthOut, float pointsPerRadian, EngineContext* context,
                   const float vertex[2], const float dirIn[2], const float dirOut[2], bool skipInner, bool corner);
// Round arc from `from` to `to` around centre for the turning angle; a single midpoint when the
// angle needs fewer than two points.
void StrokeAddRoundJoin(float angle, float pointsPerRadian, DynArray* array, const float centre[2],
                        const float from[2], const float to[2], bool counterClockwise);
// n points from `from` to `to` by incremental rotation through `sweep` radians.
void StrokeArcPoints(DynArray* array, const float centre[2], const float from[2], const float to[2], uint32_t n,
                     float sweep);
// Closes the polygon being built: appends the right side backwards and records its count.
void StrokeFinishContour(EngineContext* context);
// Starts a new polygon: empty right side, no pending restart.
void StrokeBeginPolygon(EngineContext* context);
// True (flags cleared) when an append of the stroke ran out of memory.
bool StrokeOutOfMemory(EngineContext* context);

#endif  // KARVANE_ENGINE_RASTER_STROKER_H
