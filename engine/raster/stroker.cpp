/*
 * Turns flattened path contours into outline polygons to be filled. StrokePath empties the output,
 * then hands dashed patterns to StrokeDashedPath or walks the contours itself. Along a contour,
 * caps and joins append the left side to strokePoints and the right side to strokeRightPoints, and
 * StrokeFinishContour adds the right side reversed and records the polygon's point count. Output
 * and stroker state live in the context and are shared by these steps, so StrokeBeginPolygon has
 * to come before the first cap or join. Failed appends only raise a flag, which StrokeOutOfMemory
 * collects after a contour.
 */
#include "engine/raster/stroker.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/engine_globals.h"
#include "engine/geometry/geometry_helpers.h"
#include "engine/raster/dasher.h"

namespace {

const float kPi = 3.14159265f;
const uint32_t kMatrixPath = 0;  // VG_MATRIX_PATH_USER_TO_SURFACE
// Device width from which joins guard their inner side and split sharp curve vertices.
const float kWideDeviceWidth = 1.5f;
const uint32_t kGrowStepMin = 32;
// Hash that HashWords never yields: a key carrying it matches nothing.
const uint32_t kStaleDashHash = 0xFFFFFFFEu;

// Arrays grow by 32 entries, or by half their capacity once they are large, so that a long
// outline does not reallocate every 32 points.
uint32_t GrowStep(const DynArray* array) {
    uint32_t half = array->capacity / 2;
    return half > kGrowStepMin ? half : kGrowStepMin;
}

// The common case writes into spare capacity, and only a full array calls the growth routine. A
// failed append drops the point, so an array may be shorter than the caller expects until
// StrokeOutOfMemory reports it.
inline void AppendPoint(DynArray* array, float x, float y) {
    PathPoint* slot;
    if (array->count < array->capacity) {
        slot = static_cast<PathPoint*>(array->elements) + array->count;
        array->count++;
    } else {
        slot = static_cast<PathPoint*>(DynArrayAppendSlots(array, sizeof(PathPoint), 1, GrowStep(array)));
        if (slot == nullptr) return;  // flagged; the stroke fails at its next check
    }
    slot->x = x;
    slot->y = y;
}

inline void AppendPoint(DynArray* array, const float point[2]) {
    AppendPoint(array, point[0], point[1]);
}

inline void LoadPoint(float out[2], const PathPoint* point) {
    out[0] = point->x;
    out[1] = point->y;
}

// The array must not be empty, or count - 1 would wrap around.
inline void LastPoint(float out[2], const DynArray* array) {
    LoadPoint(out, DynArrayData<PathPoint>(array) + (array->count - 1));
}

float DeviceScale(const EngineContext* context) {
    const MatrixCache* cache = &context->matrixCaches[kMatrixPath];
    return cache->scaleX > cache->scaleY ? cache->scaleX : cache->scaleY;
}

// Turning angle between two unit directions.
float TurnAngle(const float dirIn[2], const float dirOut[2]) {
    float dot = dirIn[0] * dirOut[0] + dirIn[1] * dirOut[1];
    // Rounding can push the dot product of unit vectors slightly outside -1..1, where acosf would
    // return NaN.
    if (dot <= -1.0f) return kPi;
    if (dot >= 1.0f) return 0.0f;
    return acosf(dot);  // NaN directions give NaN, which makes a single midpoint
}

// Points of a half-circle cap, both ends included. At 2 points per radian this is 6.28, so 6; the
// minimum of 3 is the two ends and the tip, and NaN lands there too.
uint32_t RoundCapPointCount(float pointsPerRadian) {
    float n = pointsPerRadian * kPi;
    if (!(n >= 3.0f)) return 3;
    if (n >= static_cast<float>(STROKE_ARC_POINT_LIMIT)) return STROKE_ARC_POINT_LIMIT;
    return static_cast<uint32_t>(n);
}

// Split at an interior vertex of a wide stroke whose inner offset lines do not meet within the
// two edges: the outline is cut there into the part up to the vertex (with the outer round
// join) and a wedge filling the inner side, and the next polygon starts from the pending pair.
void SplitAtVertex(EngineContext* context, float pointsPerRadian, const float vertex[2], const float dirIn[2],
                   const float dirOut[2], float cross) {
    // The pieces are wound clockwise (y up), like the outline itself, so under the non-zero rule
    // overlaps add up instead of cancelling. Points with index 1 are offsets of the incoming edge
    // at the vertex, those with index 2 of the outgoing edge.
    StrokerOutput* out = &context->strokerOutput;
    StrokerState* state = &context->strokerState;
    DynArray* left = &out->strokePoints;
    const float h = context->halfLineWidth;
    const float px = vertex[0];
    const float py = vertex[1];
    const float left1[2] = {px - h * dirIn[1], py + h * dirIn[0]};
    const float right1[2] = {px + h * dirIn[1], py - h * dirIn[0]};
    const float left2[2] = {px - h * dirOut[1], py + h * dirOut[0]};
    const float right2[2] = {px + h * dirOut[1], py - h * dirOut[0]};
    const float angle = TurnAngle(dirIn, dirOut);

    float restartLeft[2];
    float restartRight[2];
    float pivot[2];
    // Here no two-sided polygon is in progress: either the last split left a pending pair, or only
    // a start cap has been written. Otherwise the last points of both sides form the cross-section
    // to restart from, and the polygon up to there is finished first.
    if (out->strokeRightPoints.count == 0 || left->count <= state->strokeContourStart) {
        for (int i = 0; i < 2; ++i) {
            restartLeft[i] = state->pendingLeft[i];
            restartRight[i] = state->pendingRight[i];
            pivot[i] = state->pendingPivot[i];
        }
    } else {
        LastPoint(restartLeft, left);
        LastPoint(restartRight, &out->strokeRightPoints);
        pivot[0] = (restartLeft[0] + restartRight[0]) * 0.5f;
        pivot[1] = (restartLeft[1] + restartRight[1]) * 0.5f;
        StrokeFinishContour(context);
    }
    // An empty polygon opens with the cross-section from right to left through the pivot. After a
    // start cap it is not empty: the cap already ended on the left side, so left1 can follow
    // directly.
    if (left->count == state->strokeContourStart) {
        AppendPoint(left, restartRight);
        AppendPoint(left, pivot);
        AppendPoint(left, restartLeft);
    }
    // The part up to the vertex with the outer side's round join.
    AppendPoint(left, left1);
    // A right turn has its outer arc on the left, walked forwards from left1 to left2. A left turn
    // has it on the right, walked backwards from right2 to right1, which makes that sweep
    // clockwise as well.
    if (cross <= 0.0f) {
        StrokeAddRoundJoin(angle, pointsPerRadian, left, vertex, left1, left2, false);
        AppendPoint(left, left2);
        AppendPoint(left, vertex);
    } else {
        AppendPoint(left, vertex);
        AppendPoint(left, right2);
        StrokeAddRoundJoin(angle, pointsPerRadian, left, vertex, right2, right1, false);
    }
    AppendPoint(left, right1);
    StrokeFinishContour(context);
    // The wedge on the inner side.
    AppendPoint(left, vertex);
    // The end points are written besides the arc because a small turn makes StrokeAddRoundJoin add
    // only a midpoint; on larger turns they are merely repeated.
    if (cross <= 0.0f) {
        AppendPoint(left, right1);
        StrokeAddRoundJoin(angle, pointsPerRadian, left, vertex, right1, right2, false);
        AppendPoint(left, right2);
    } else {
        AppendPoint(left, left2);
        StrokeAddRoundJoin(angle, pointsPerRadian, left, vertex, left2, left1, false);
        AppendPoint(left, left1);
    }
    StrokeFinishContour(context);
    for (int i = 0; i < 2; ++i) {
        // The outgoing edge's cross-section is only stored, since the cap or join that follows
        // decides in which array and order it goes.
        state->pendingLeft[i] = left2[i];
        state->pendingRight[i] = right2[i];
        state->pendingPivot[i] = vertex[i];
    }
    state->pendingRestart = 1;
}

void ResetOutput(EngineContext* context) {
    StrokerOutput* out = &context->strokerOutput;
    out->strokePoints.count = 0;
    out->strokeRightPoints.count = 0;
    out->strokeContourCounts.count = 0;
    out->strokePoints.outOfMemory = 0;
    out->strokeRightPoints.outOfMemory = 0;
    out->strokeContourCounts.outOfMemory = 0;
    context->strokerState.strokeContourStart = 0;
    context->strokerState.pendingRestart = 0;
}

bool StrokeUndashed(EngineContext* context, const StrokePolyline* polyline, float pointsPerRadian) {
    const float* cull = polyline->cullBox;
    PolylineContourIterator iterator;
    PolylineContourIteratorBegin(&iterator, polyline);
    PolylineContour contour;
    while (PolylineNextContour(&iterator, &contour)) {
        bool ok;
        // A single point has no direction and becomes a dot; passing it as both ends turns the
        // edge test into a point test. A culled dot counts as success.
        if (contour.count < 2) {
            ok = !StrokeEdgeVisible(cull, contour.points, contour.points) ||
                 StrokeDot(context, contour.points, pointsPerRadian);
        } else if (cull != nullptr) {
            ok = StrokeContourCulled(context, pointsPerRadian, &contour.cursor, contour.points, contour.count,
                                     contour.closed, cull);
        } else {
            ok = StrokeContour(context, pointsPerRadian, &contour.cursor, contour.points, contour.count,
                               contour.closed);
        }
        // Tested before ok because StrokeContourCulled also returns false once this limit is
        // passed, and that case must be told apart from running out of memory.
        if (context->strokerOutput.strokePoints.count > STROKE_POINT_LIMIT) {
            return EngineLimitReached(context, ENGINE_LIMIT_STROKE_POINTS);
        }
        if (!ok) return false;
    }
    return true;
}

// One contour of n >= 2 points: caps (open) or joins all round (closed). Inner vertex i is a
// corner between path segments by corners[i] when given, else by the segment-count cursor.
bool StrokeOutline(EngineContext* context, float pointsPerRadian, StrokeSegmentCursor* cursor,
                   const uint8_t* corners, const PathPoint* points, uint32_t n, bool closed, uint32_t startCap,
                   uint32_t endCap);

// The open polyline points[0..n-1] (n >= 2) with the given caps; corners[i] tells whether inner
// vertex i is a corner between path segments.
bool StrokeRun(EngineContext* context, float pointsPerRadian, const PathPoint* points, uint32_t n,
               const uint8_t* corners, uint32_t startCap, uint32_t endCap) {
    return StrokeOutline(context, pointsPerRadian, nullptr, corners, points, n, false, startCap, endCap);
}

}  // namespace

// ---- Input and cache key ---------------------------------------------------------------------

void StrokePolylineFromPath(StrokePolyline* out, const PathObject* path) {
    // The pointers are borrowed from the path's arrays and hold only until those are reallocated
    // or freed.
    out->points = DynArrayData<PathPoint>(&path->fillPoints);
    out->pointCount = path->fillPoints.count;
    out->contourCounts = DynArrayData<uint32_t>(&path->fillContourCounts);
    out->contourCount = path->fillContourCounts.count;
    // Every contour has its closed flag; a shorter array counts the missing ones as open.
    out->contourClosed =
        path->fillContourClosed.count >= path->fillContourCounts.count ? DynArrayData<uint8_t>(&path->fillContourClosed)
                                                                       : nullptr;
    out->segmentCounts = DynArrayData<uint32_t>(&path->fillEdgeCounts);
    out->segmentCountCount = path->fillEdgeCounts.count;
    out->cullBox = nullptr;
}

// False only when both ends lie beyond the same side. The test is conservative: with a box of
// 0..10 in x and y, the edge (-6, 5) to (5, -6) misses it yet counts as visible. The line width is
// not added here, so the box must already allow for it.
bool StrokeEdgeVisible(const float* cullBox, const PathPoint* a, const PathPoint* b) {
    if (cullBox == nullptr) return true;
    // Written so that NaN coordinates count as visible (they are never culled on a guess).
    if (a->x < cullBox[0] && b->x < cullBox[0]) return false;
    if (a->y < cullBox[1] && b->y < cullBox[1]) return false;
    if (a->x > cullBox[2] && b->x > cullBox[2]) return false;
    if (a->y > cullBox[3] && b->y > cullBox[3]) return false;
    return true;
}

// True when the stroke settings differ from the key, which then takes the new values. On a near
// match the key keeps its old ones, so slow drift is measured from the last stored state and
// cannot slip through in small steps. The path's points are not compared.
bool StrokeCacheCheck(StrokeCacheKey* key, const EngineContext* context) {
    uint32_t dashCount = context->dashEffective.count;
    uint32_t dashHash = HashWords(static_cast<const uint32_t*>(context->dashEffective.elements), dashCount);
    uint32_t phaseReset = context->dashPhaseReset != 0 ? 1u : 0u;
    float deviceScale = DeviceScale(context);
    if (key->capStyle == context->startCapStyle && key->joinStyle == context->joinStyle &&
        key->dashCount == dashCount && key->dashHash == dashHash && key->dashPhaseReset == phaseReset &&
        NearlyEqual(key->miterLimit, context->miterLimit) && NearlyEqual(key->lineWidth, context->lineWidth) &&
        NearlyEqual(key->dashPhase, context->dashPhase) && NearlyEqual(key->deviceScale, deviceScale)) {
        return false;
    }
    key->capStyle = context->startCapStyle;
    key->joinStyle = context->joinStyle;
    key->miterLimit = context->miterLimit;
    key->lineWidth = context->lineWidth;
    key->dashPhase = context->dashPhase;
    key->dashCount = dashCount;
    key->dashHash = dashHash;
    key->dashPhaseReset = phaseReset;
    key->deviceScale = deviceScale;
    return true;
}

// One field is enough, as StrokeCacheCheck needs every field to match; its next call then stores a
// complete new key.
void StrokeCacheKeyInvalidate(StrokeCacheKey* key) {
    key->dashHash = kStaleDashHash;
}

// ---- Whole stroke ----------------------------------------------------------------------------

bool StrokePath(EngineContext* context, const StrokePolyline* polyline, float pointsPerRadian) {
    // Done before the early returns, so that they leave an empty outline and not the previous one.
    ResetOutput(context);
    if (polyline->contourCount == 0 || polyline->pointCount == 0) return true;
    if (!(context->halfLineWidth > 0.0f)) return true;  // a width of 0 or less strokes nothing
    // Zero, negative, NaN and infinite densities fall back to half a point per half turn: round
    // caps then get their minimum of 3 points and round joins a single midpoint.
    if (!(pointsPerRadian > 0.0f) || pointsPerRadian > FLT_MAX) pointsPerRadian = 0.5f / kPi;

    // A pattern whose total is not above FLT_EPSILON (all zeros) strokes solid, as the
    // parameter setter treats it.
    bool dashed = context->dashEffective.count >= 2 && context->dashTotal > FLT_EPSILON;
    if (dashed) {
        DashResult result = StrokeDashedPath(context, polyline, pointsPerRadian);
        if (result == DASH_STROKED) return true;
        // Out of memory, or more pieces on the surface than a stroke may build: either fails.
        ResetOutput(context);
        return false;
    }
    if (StrokeUndashed(context, polyline, pointsPerRadian)) return true;
    // Contours finished before the failure are discarded too, so a failed stroke leaves no partial
    // outline.
    ResetOutput(context);
    return false;
}

// ---- Segment counts --------------------------------------------------------------------------

void StrokeCursorBegin(StrokeSegmentCursor* cursor) {
    // Loads the edge count of the contour's first path segment. It must run before the first step,
    // since PolylineNextContour hands out cursors with left at 0.
    cursor->left = cursor->next < cursor->count ? cursor->counts[cursor->next++] : 0;
}

// Moves over one edge and tells whether the vertex at its end is a corner. With counts {3, 2} the
// results are false, false, true, false, true. A corner also loads the next segment's count, so
// each vertex must be stepped exactly once and in order.
bool StrokeCursorStepEdge(StrokeSegmentCursor* cursor) {
    if (cursor->left > 0) cursor->left--;
    if (cursor->left > 0) return false;
    // Counts that run out (a polygon not built from these counts) make every vertex a corner.
    cursor->left = cursor->next < cursor->count ? cursor->counts[cursor->next++] : 0;
    return true;
}

uint32_t StrokeSegmentCountsAfterContour(const StrokePolyline* polyline, uint32_t first, uint32_t pointCount,
                                         bool closed) {
    // Finds where the next contour's counts begin by consuming whole counts until they cover this
    // contour's edges. With counts {3, 2, 4}, first 0 and a closed contour of 5 points, 3 + 2
    // reaches 5 edges and the result is 2.
    uint32_t total = polyline->segmentCountCount;
    if (first >= total) return total;
    // A single point has no edges but still owns one count.
    if (pointCount <= 1) return first + 1;
    uint64_t edges = closed ? pointCount : pointCount - 1u;
    uint64_t sum = 0;
    uint32_t i = first;
    while (i < total && sum < edges) sum += polyline->segmentCounts[i++];
    return i;
}

void PolylineContourIteratorBegin(PolylineContourIterator* iterator, const StrokePolyline* polyline) {
    iterator->polyline = polyline;
    iterator->contour = 0;
    iterator->pointIndex = 0;
    iterator->segmentIndex = 0;
    iterator->previousCount = 0;
    iterator->previousClosed = false;
}

bool PolylineNextContour(PolylineContourIterator* iterator, PolylineContour* out) {
    const StrokePolyline* polyline = iterator->polyline;
    while (iterator->contour < polyline->contourCount && iterator->pointIndex < polyline->pointCount) {
        uint32_t c = iterator->contour++;
        uint32_t n = polyline->contourCounts[c];
        // Counts that promise more points than the list holds are cut short, so a contour cannot
        // read past its end.
        if (n > polyline->pointCount - iterator->pointIndex) n = polyline->pointCount - iterator->pointIndex;
        if (n == 0) continue;
        // The previous contour's segment counts are skipped only now, when another contour
        // follows. Empty contours are passed over before this point and use up no counts.
        if (iterator->previousCount != 0) {
            iterator->segmentIndex = StrokeSegmentCountsAfterContour(polyline, iterator->segmentIndex,
                                                                     iterator->previousCount, iterator->previousClosed);
        }
        bool closed = polyline->contourClosed != nullptr && polyline->contourClosed[c] != 0;
        out->points = polyline->points + iterator->pointIndex;
        out->count = n;
        out->closed = closed;
        out->cursor = {polyline->segmentCounts, polyline->segmentCountCount, iterator->segmentIndex, 0};
        iterator->previousCount = n;
        iterator->previousClosed = closed;
        iterator->pointIndex += n;
        return true;
    }
    return false;
}

// ---- Contours --------------------------------------------------------------------------------

void StrokeDirection(float direction[2], float* length, const PathPoint* a, const PathPoint* b) {
    // In double, so that far-apart finite points neither overflow nor lose the direction.
    double dx = static_cast<double>(b->x) - a->x;
    double dy = static_cast<double>(b->y) - a->y;
    double l = sqrt(dx * dx + dy * dy);
    // Coincident points, and NaN, give a zero direction and length. Offsets built from it then
    // fall on the vertex itself.
    if (!(l > FLT_EPSILON)) {
        direction[0] = 0.0f;
        direction[1] = 0.0f;
        *length = 0.0f;
        return;
    }
    direction[0] = static_cast<float>(dx / l);
    direction[1] = static_cast<float>(dy / l);
    *length = l < FLT_MAX ? static_cast<float>(l) : FLT_MAX;
}

bool StrokeContour(EngineContext* context, float pointsPerRadian, StrokeSegmentCursor* cursor,
                   const PathPoint* points, uint32_t n, bool closed) {
    StrokeCursorBegin(cursor);
    return StrokeOutline(context, pointsPerRadian, cursor, nullptr, points, n, closed, context->startCapStyle,
                         context->endCapStyle);
}

namespace {

// Walks the vertices once and builds both sides together. It needs n >= 2 and either a corner
// array or a cursor on which StrokeCursorBegin has run, as the inner vertices read one of them.
bool StrokeOutline(EngineContext* context, float pointsPerRadian, StrokeSegmentCursor* cursor,
                   const uint8_t* corners, const PathPoint* points, uint32_t n, bool closed, uint32_t startCap,
                   uint32_t endCap) {
    StrokerOutput* out = &context->strokerOutput;
    StrokeBeginPolygon(context);
    float vertex[2];
    float dirIn[2];
    float dirOut[2];
    float lengthIn = 0.0f;
    float lengthOut = 0.0f;
    StrokeDirection(dirOut, &lengthOut, &points[0], &points[1]);
    LoadPoint(vertex, &points[0]);

    float firstLeft[2] = {0.0f, 0.0f};
    float firstRight[2] = {0.0f, 0.0f};
    bool haveFirst = false;
    if (!closed) {
        // The start cap faces backwards, so it runs from the right side to the left and the left
        // side continues from it.
        const float back[2] = {-dirOut[0], -dirOut[1]};
        StrokeAddCap(context, vertex, back, startCap, pointsPerRadian);
    } else {
        // A closed contour begins with the join at point 0, between the closing edge and the first
        // one. Being a corner, it does not split the outline, so both sides get points, and their
        // first ones are kept for closing.
        StrokeDirection(dirIn, &lengthIn, &points[n - 1], &points[0]);
        uint32_t start = context->strokerState.strokeContourStart;
        StrokeAddJoin(lengthIn, lengthOut, pointsPerRadian, context, vertex, dirIn, dirOut, false, true);
        if (out->strokePoints.count > start && out->strokeRightPoints.count > 0) {
            LoadPoint(firstLeft, DynArrayData<PathPoint>(&out->strokePoints) + start);
            LoadPoint(firstRight, DynArrayData<PathPoint>(&out->strokeRightPoints));
            haveFirst = true;
        }
    }
    for (uint32_t i = 1; i + 1 < n; ++i) {
        dirIn[0] = dirOut[0];
        dirIn[1] = dirOut[1];
        lengthIn = lengthOut;
        StrokeDirection(dirOut, &lengthOut, &points[i], &points[i + 1]);
        bool corner = corners != nullptr ? corners[i] != 0 : StrokeCursorStepEdge(cursor);
        LoadPoint(vertex, &points[i]);
        StrokeAddJoin(lengthIn, lengthOut, pointsPerRadian, context, vertex, dirIn, dirOut, false, corner);
    }
    LoadPoint(vertex, &points[n - 1]);
    if (!closed) {
        // This cap runs from left to right, which links the left side to the right side that
        // StrokeFinishContour appends backwards.
        StrokeAddCap(context, vertex, dirOut, endCap, pointsPerRadian);
    } else {
        if (cursor != nullptr) StrokeCursorStepEdge(cursor);
        float dirClose[2];
        float lengthClose;
        StrokeDirection(dirClose, &lengthClose, &points[n - 1], &points[0]);
        StrokeAddJoin(lengthOut, lengthClose, pointsPerRadian, context, vertex, dirOut, dirClose, false, true);
        // The left side closes on itself, then crosses to where the right side (walked
        // backwards) ends; the two crossing edges cancel under the non-zero rule.
        if (haveFirst) {
            // After a split, the last polygon began at a pending pair and not at the contour's
            // start; these two points then carry it to that start.
            AppendPoint(&out->strokePoints, firstLeft);
            AppendPoint(&out->strokePoints, firstRight);
        }
    }
    StrokeFinishContour(context);
    // Appends drop points silently, so this is where a contour learns that it is incomplete.
    return !StrokeOutOfMemory(context);
}

}  // namespace

// Strokes only the stretches of edges that may show, each as an open polyline. With no hidden edge
// it hands the contour to StrokeContour whole, which keeps a closed contour closed.
bool StrokeContourCulled(EngineContext* context, float pointsPerRadian, StrokeSegmentCursor* cursor,
                         const PathPoint* points, uint32_t n, bool closed, const float* cullBox) {
    const uint32_t edges = closed ? n : n - 1;
    uint32_t hidden = edges;  // an edge that cannot show, if any
    for (uint32_t e = 0; e < edges; ++e) {
        if (!StrokeEdgeVisible(cullBox, &points[e], &points[e + 1 < n ? e + 1 : 0])) {
            hidden = e;
            break;
        }
    }
    if (hidden == edges) return StrokeContour(context, pointsPerRadian, cursor, points, n, closed);

    // Corner flags per vertex (vertex v joins edge v - 1 and edge v), and room for one run.
    uint8_t* corners = static_cast<uint8_t*>(EngineMalloc(n));
    // With at least one edge hidden, a run has at most n points, so this size suffices.
    PathPoint* run = static_cast<PathPoint*>(EngineMalloc(static_cast<size_t>(n + 1) * sizeof(PathPoint)));
    uint8_t* runCorners = static_cast<uint8_t*>(EngineMalloc(n + 1));
    bool ok = corners != nullptr && run != nullptr && runCorners != nullptr;
    if (ok) {
        StrokeCursorBegin(cursor);
        corners[0] = 1;  // a closed contour's start begins a path segment
        // The flags are worked out for the whole contour first, because a run may start anywhere
        // and the cursor only moves forwards.
        for (uint32_t v = 1; v < n; ++v) corners[v] = StrokeCursorStepEdge(cursor) ? 1 : 0;
        if (closed) corners[n - 1] = 1;  // the closing segment meets the last one at a corner
        // Runs of edges that can show, starting after a hidden edge so that a closed contour's
        // run may pass through its start point.
        const uint32_t first = closed ? hidden + 1 : 0;
        uint32_t runCount = 0;  // points in the run being collected
        uint32_t runStartEdge = 0;
        // The extra pass at k == edges is never visible and so ends a run that reaches the last
        // edge. For an open contour the modulus equals n and nothing wraps.
        for (uint32_t k = 0; k <= edges && ok; ++k) {
            uint32_t e = (first + k) % (closed ? n : edges + 1);
            bool visible = k < edges && e < edges &&
                           StrokeEdgeVisible(cullBox, &points[e], &points[e + 1 < n ? e + 1 : 0]);
            if (visible) {
                if (runCount == 0) {
                    runStartEdge = e;
                    run[0] = points[e];
                    runCorners[0] = 0;
                    runCount = 1;
                }
                run[runCount] = points[e + 1 < n ? e + 1 : 0];
                runCorners[runCount] = corners[e + 1 < n ? e + 1 : 0];
                runCount++;
                continue;
            }
            // A run of runCount points has runCount - 1 edges. With n = 6, closed, and only edge 2
            // hidden, the run starts at edge 3, collects 6 points, and its last edge is (3 + 6 -
            // 2) % 6 = 1.
            if (runCount >= 2) {
                // Real ends of an open contour keep their caps; cut ends lie beyond the box.
                uint32_t lastEdge = (runStartEdge + runCount - 2) % (closed ? n : edges + 1);
                uint32_t startCap = !closed && runStartEdge == 0 ? context->startCapStyle
                                                                : static_cast<uint32_t>(VG_CAP_BUTT);
                uint32_t endCap = !closed && lastEdge == edges - 1 ? context->endCapStyle
                                                                   : static_cast<uint32_t>(VG_CAP_BUTT);
                ok = StrokeRun(context, pointsPerRadian, run, runCount, runCorners, startCap, endCap) &&
                     context->strokerOutput.strokePoints.count <= STROKE_POINT_LIMIT;
            }
            runCount = 0;
        }
    }
    EngineFree(corners);
    EngineFree(run);
    EngineFree(runCorners);
    return ok;
}

// A contour of one point becomes two caps back to back. Square caps with a half width of 2 at (10,
// 10) give (8, 8), (8, 12), (12, 12), (12, 8), a square as wide as the line; round caps give a
// circle.
bool StrokeDot(EngineContext* context, const PathPoint* point, float pointsPerRadian) {
    StrokeBeginPolygon(context);
    // Two butt caps would only make a polygon without area.
    if (context->startCapStyle == VG_CAP_BUTT && context->endCapStyle == VG_CAP_BUTT) return true;
    float centre[2];
    LoadPoint(centre, point);
    const float west[2] = {-1.0f, 0.0f};
    const float east[2] = {1.0f, 0.0f};
    StrokeAddCap(context, centre, west, context->startCapStyle, pointsPerRadian);
    StrokeAddCap(context, centre, east, context->endCapStyle, pointsPerRadian);
    StrokeFinishContour(context);
    return !StrokeOutOfMemory(context);
}

// ---- Caps and joins --------------------------------------------------------------------------

void StrokeAddCap(EngineContext* context, const float point[2], const float direction[2], uint32_t capStyle,
                  float pointsPerRadian) {
    DynArray* left = &context->strokerOutput.strokePoints;
    StrokerState* state = &context->strokerState;
    // Straight after a split the polygon is still empty, so the pending cross-section goes in
    // first, right then left, and the cap completes it.
    if (state->pendingRestart) {
        AppendPoint(left, state->pendingRight);
        AppendPoint(left, state->pendingLeft);
        state->pendingRestart = 0;
    }
    const float h = context->halfLineWidth;
    // a lies to the left of the direction and b to the right. The styles below go from a to b, so
    // a cap extends the outline clockwise.
    const float a[2] = {point[0] - h * direction[1], point[1] + h * direction[0]};
    const float b[2] = {point[0] + h * direction[1], point[1] - h * direction[0]};
    switch (capStyle) {
        case VG_CAP_BUTT:
            AppendPoint(left, a);
            AppendPoint(left, b);
            break;
        case VG_CAP_SQUARE:
            AppendPoint(left, a[0] + h * direction[0], a[1] + h * direction[1]);
            AppendPoint(left, b[0] + h * direction[0], b[1] + h * direction[1]);
            break;
        case VG_CAP_ROUND:
            // A sweep of -pi goes around the outer side; +pi would bulge back into the line.
            StrokeArcPoints(left, point, a, b, RoundCapPointCount(pointsPerRadian), -kPi);
            break;
        default:
            break;
    }
}

// Adds one vertex to both sides: first the inner side, where the offset edges overlap, then the
// outer side, where a gap opens that the join style fills.
void StrokeAddJoin(float lengthIn, float lengthOut, float pointsPerRadian, EngineContext* context,
                   const float vertex[2], const float dirIn[2], const float dirOut[2], bool skipInner, bool corner) {
    StrokerOutput* out = &context->strokerOutput;
    StrokerState* state = &context->strokerState;
    const float h = context->halfLineWidth;
    const float px = vertex[0];
    const float py = vertex[1];
    // Vertices inside a curve ignore the join style and join round, so the flattened curve shows
    // no miters or bevels.
    const uint32_t style = corner ? context->joinStyle : static_cast<uint32_t>(VG_JOIN_ROUND);
    const float cross = dirIn[0] * dirOut[1] - dirIn[1] * dirOut[0];
    // A left turn (y up) has its inner side on the left.
    const bool leftInner = cross > 0.0f;
    DynArray* inner = leftInner ? &out->strokePoints : &out->strokeRightPoints;
    DynArray* outer = leftInner ? &out->strokeRightPoints : &out->strokePoints;
    // Inner normals: (-y, x) on the left side, (y, -x) on the right.
    const float side = leftInner ? 1.0f : -1.0f;
    const float innerIn[2] = {px - side * h * dirIn[1], py + side * h * dirIn[0]};
    const float innerOut[2] = {px - side * h * dirOut[1], py + side * h * dirOut[0]};
    const float outerIn[2] = {2.0f * px - innerIn[0], 2.0f * py - innerIn[1]};
    const float outerOut[2] = {2.0f * px - innerOut[0], 2.0f * py - innerOut[1]};
    const bool wide = DeviceScale(context) * context->lineWidth >= kWideDeviceWidth;

    // Inner offset lines meeting within both edges.
    bool met = false;
    bool innerValid = false;
    float meet[2] = {px, py};
    if (!skipInner) {
        // Both lines start at the vertex's offsets and run away from it, A back along the incoming
        // edge and B forward along the outgoing one. The directions are unit vectors, so t is a
        // distance and can be compared with the edge lengths.
        const float lineA[4] = {innerIn[0], innerIn[1], -dirIn[0], -dirIn[1]};
        const float lineB[4] = {innerOut[0], innerOut[1], dirOut[0], dirOut[1]};
        float t[2];
        LineIntersectKind kind;
        if (LineIntersect(t, &kind, lineA, lineB) && kind == LINES_CROSS && t[0] >= 0.0f && t[0] <= lengthIn &&
            t[1] >= 0.0f && t[1] <= lengthOut) {
            // met stays true even if the tests below reject the point, because the miter tip is
            // still derived from it.
            met = true;
            innerValid = true;
            // For a half width of 1 at (10, 0), turning from (1, 0) to (0, 1), the offsets are
            // (10, 1) and (9, 0), both t are 1 and the meeting point is (9, 1).
            meet[0] = innerIn[0] - t[0] * dirIn[0];
            meet[1] = innerIn[1] - t[0] * dirIn[1];
        }
        if (innerValid && wide) {
            // A wide stroke keeps the meeting point only ahead of the inner side's last point
            // and on the proper side of the incoming edge.
            bool havePrevious = false;
            float previous[2];
            if (leftInner) {
                if (out->strokePoints.count > state->strokeContourStart && out->strokePoints.count > 1) {
                    LastPoint(previous, &out->strokePoints);
                    havePrevious = true;
                }
            } else if (out->strokeRightPoints.count >= 2) {
                LastPoint(previous, &out->strokeRightPoints);
                havePrevious = true;
            }
            // A meeting point behind the last inner point, seen along the outgoing edge, would
            // make the inner side run backwards.
            if (havePrevious &&
                !((meet[0] - previous[0]) * dirOut[0] + (meet[1] - previous[1]) * dirOut[1] > 0.0f)) {
                innerValid = false;
            }
            const float q[2] = {innerOut[0] + lengthIn * dirIn[0], innerOut[1] + lengthIn * dirIn[1]};
            // In effect the incoming edge must be about h times the sine of the turn long. With h
            // = 10, directions (1, 0) and (0.8, 0.6) and lengthIn 5, turn is 10, so the point is
            // rejected although the lines meet 3.33 back, within the edge.
            float turn = (innerIn[0] - px) * (q[1] - py) - (innerIn[1] - py) * (q[0] - px);
            if ((turn <= 0.0f) != (cross > 0.0f)) innerValid = false;
        }
    }

    if (innerValid) {
        AppendPoint(inner, meet);
    } else if (!wide) {
        AppendPoint(inner, innerIn);
        AppendPoint(inner, innerOut);
    } else if (corner) {
        // Passing through the vertex keeps the inner side from cutting straight across between the
        // two offsets.
        AppendPoint(inner, innerIn);
        AppendPoint(inner, vertex);
        AppendPoint(inner, innerOut);
    } else {
        // Returns at once: the split has written both sides and set pendingRestart, which the end
        // of this method would clear.
        SplitAtVertex(context, pointsPerRadian, vertex, dirIn, dirOut, cross);
        return;
    }

    // On the first join after a split, the pending pair goes ahead of the outer side's own points.
    // The right side is reversed later, so there it is stored left first; the finished polygon
    // then reads right before left in both cases.
    if (state->pendingRestart) {
        if (outer == &out->strokeRightPoints) {
            AppendPoint(outer, state->pendingLeft);
            AppendPoint(outer, state->pendingRight);
        } else {
            AppendPoint(outer, state->pendingRight);
            AppendPoint(outer, state->pendingLeft);
        }
        state->pendingRestart = 0;
    }
    switch (style) {
        case VG_JOIN_ROUND:
            StrokeAddRoundJoin(TurnAngle(dirIn, dirOut), pointsPerRadian, outer, vertex, outerIn, outerOut,
                               cross > 0.0f);
            break;
        case VG_JOIN_MITER: {
            float tip[2];
            bool haveTip = false;
            if (met) {
                // By symmetry the outer tip is the inner meeting point mirrored through the
                // vertex: (9, 1) at (10, 0) gives (11, -1).
                tip[0] = 2.0f * px - meet[0];
                tip[1] = 2.0f * py - meet[1];
                haveTip = true;
            } else {
                // Edges too short for an inner meeting point can still have a tip, so the outer
                // lines are extended instead, the incoming one forwards and the outgoing one
                // backwards.
                const float lineA[4] = {outerIn[0], outerIn[1], dirIn[0], dirIn[1]};
                const float lineB[4] = {outerOut[0], outerOut[1], -dirOut[0], -dirOut[1]};
                float t[2];
                LineIntersectKind kind;
                if (LineIntersect(t, &kind, lineA, lineB) && kind == LINES_CROSS) {
                    tip[0] = outerIn[0] + t[0] * dirIn[0];
                    tip[1] = outerIn[1] + t[0] * dirIn[1];
                    haveTip = true;
                }
            }
            if (haveTip) {
                float dx = tip[0] - px;
                float dy = tip[1] - py;
                // A NaN tip fails this comparison and ends as a bevel.
                if (dx * dx + dy * dy <= context->halfWidthMiterSquared) {
                    AppendPoint(outer, tip);
                    break;
                }
            }
            AppendPoint(outer, outerIn);  // beyond the miter limit, or no tip: bevel
            AppendPoint(outer, outerOut);
            break;
        }
        default:  // VG_JOIN_BEVEL
            AppendPoint(outer, outerIn);
            AppendPoint(outer, outerOut);
            break;
    }
    state->pendingRestart = 0;
}

// The point count is angle times density, ends included: at 4 points per radian a right angle
// gives 6.28, so 6 points. A turn of 0.3 gives 1, and then only the midpoint of from and to is
// added, not the ends themselves.
void StrokeAddRoundJoin(float angle, float pointsPerRadian, DynArray* array, const float centre[2],
                        const float from[2], const float to[2], bool counterClockwise) {
    float count = pointsPerRadian * angle;
    uint32_t n;
    if (!(count >= 0.0f)) {
        n = 0;
    } else if (count >= static_cast<float>(STROKE_ARC_POINT_LIMIT)) {
        n = STROKE_ARC_POINT_LIMIT;
    } else {
        n = static_cast<uint32_t>(count);
    }
    if (n <= 1) {
        AppendPoint(array, (from[0] + to[0]) * 0.5f, (from[1] + to[1]) * 0.5f);
    } else if (n == 2) {
        AppendPoint(array, from);
        AppendPoint(array, to);
    } else {
        StrokeArcPoints(array, centre, from, to, n, counterClockwise ? angle : -angle);
    }
}

void StrokeArcPoints(DynArray* array, const float centre[2], const float from[2], const float to[2], uint32_t n,
                     float sweep) {
    // Keeps the division by n - 1 below from being a division by zero.
    if (n < 2) n = 2;
    // One sine and cosine per arc; the offset vector is rotated step by step.
    float step = sweep / static_cast<float>(n - 1);
    float s = sinf(step);
    float c = cosf(step);
    // n points make n - 1 steps. With n = 3 and a sweep of -pi, one rotation by -pi / 2 gives the
    // tip of a round cap.
    AppendPoint(array, from);
    float vx = from[0] - centre[0];
    float vy = from[1] - centre[1];
    for (uint32_t i = 2; i < n; ++i) {
        float rx = vx * c - vy * s;
        float ry = vx * s + vy * c;
        vx = rx;
        vy = ry;
        AppendPoint(array, centre[0] + vx, centre[1] + vy);
    }
    // The given end point is used instead of a last rotation, so accumulated rounding leaves no
    // offset to the next edge.
    AppendPoint(array, to);
}

// ---- Polygons --------------------------------------------------------------------------------

void StrokeBeginPolygon(EngineContext* context) {
    // Drops any leftover right side and pending pair. strokePoints keeps its finished polygons,
    // and the new one begins at strokeContourStart.
    context->strokerOutput.strokeRightPoints.count = 0;
    context->strokerState.pendingRestart = 0;
}

void StrokeFinishContour(EngineContext* context) {
    StrokerOutput* out = &context->strokerOutput;
    StrokerState* state = &context->strokerState;
    DynArray* left = &out->strokePoints;
    DynArray* right = &out->strokeRightPoints;
    uint32_t start = state->strokeContourStart;
    if (start > left->count) start = left->count;
    // Under three points and no right side there is no area; the points are taken back so that
    // they do not leak into the next polygon.
    if (left->count - start < 3 && right->count == 0) {
        left->count = start;
        return;
    }
    uint32_t n = right->count;
    if (n > 0) {
        PathPoint* slot = static_cast<PathPoint*>(DynArrayAppendSlots(left, sizeof(PathPoint), n, GrowStep(left)));
        // Without its right side the polygon is not recorded; the flag raised by the failed growth
        // makes the stroke fail later.
        if (slot == nullptr) {
            right->count = 0;
            return;
        }
        const PathPoint* source = DynArrayData<PathPoint>(right);
        // Left points at 10..12 and right points r0, r1, r2 end as 10..12, r2, r1, r0; a count of
        // 6 is recorded and the next polygon starts at 16.
        for (uint32_t i = 0; i < n; ++i) slot[i] = source[n - 1 - i];
    }
    uint32_t total = left->count - start;
    DynArrayAppend(&out->strokeContourCounts, sizeof(uint32_t), &total, GrowStep(&out->strokeContourCounts));
    right->count = 0;
    state->strokeContourStart = left->count;
}

// Reading clears the flags, so a second call returns false; the caller has to act on the first
// result.
bool StrokeOutOfMemory(EngineContext* context) {
    StrokerOutput* out = &context->strokerOutput;
    bool failed = out->strokePoints.outOfMemory || out->strokeRightPoints.outOfMemory ||
                  out->strokeContourCounts.outOfMemory;
    out->strokePoints.outOfMemory = 0;
    out->strokeRightPoints.outOfMemory = 0;
    out->strokeContourCounts.outOfMemory = 0;
    return failed;
}
