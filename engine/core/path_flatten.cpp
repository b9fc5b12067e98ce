/*
 * Answers geometric questions about segment records and builds a path's fill polygon from them.
 * Tables indexed by segment kind lead to small members that rebuild a line, curve or arc from its
 * record and pass it to the curve code, so a kind is checked before it is used as an index.
 * FlattenPathCached strings the flattened segments into contours and keeps them for a range of
 * tolerances; PathBounds and the length functions likewise cache their results in the path and its
 * records. Flattening works through a scratch array in the context, which is shared by the paths
 * flattened with it.
 */
#include "engine/core/path_flatten.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/core/engine_globals.h"
#include "engine/core/path_object.h"
#include "engine/geometry/cubic_bezier.h"
#include "engine/geometry/elliptical_arc.h"
#include "engine/geometry/quad_bezier.h"

#define FLATTEN_POINT_GROWTH KV_FLATTEN_POINT_GROWTH
#define FLATTEN_CONTOUR_GROWTH 32
// More ladder steps than a float has binary exponents (subnormals included): a ladder that has
// not reached q by then never will.
#define LADDER_MAX_STEPS 512

static_assert(sizeof(PathPoint) == sizeof(PointF), "flatteners and the fill polygon share one point layout");

// Upper bound for the uniform sample count of tiny curves before conversion to an integer; the
// flatteners take at most 256 of them anyway.
#define DEGENERATE_SAMPLE_COUNT_MAX 65536.0f

// Derives the constants the flatteners use from one squared tolerance. For 0.0625 the tolerance is
// 0.25, twoSqrtTolerance 1, threeOverTolerance 12 and tolerance64 16; the sample value is about
// 0.47, which truncates to 0 and gives a count of 1.
void WriteFlatteningParams(FlatteningParams* params, float toleranceSq) {
    float tolerance = toleranceSq < FLT_MIN ? 0.0f : sqrtf(toleranceSq);
    params->toleranceSq = toleranceSq;
    params->tolerance = tolerance;
    params->twoSqrtTolerance = 2.0f * sqrtf(tolerance);
    params->threeOverTolerance = 3.0f / sqrtf(toleranceSq);
    params->twoSqrtThirdTolerance = 2.0f * sqrtf(tolerance / 3.0f);
    params->twoCbrtThirdTolerance = 2.0f * cbrtf(tolerance / 3.0f);
    params->tolerance64 = 64.0f * tolerance;
    // tolerance^(-1/4) / 3, truncated, plus one.
    float samples = 1.0f / sqrtf(sqrtf(tolerance)) / 3.0f;
    // A tolerance of 0 makes samples infinite and a NaN stays NaN. The negated test catches both,
    // since converting either to an integer is undefined; the count is then 65537.
    if (!(samples < DEGENERATE_SAMPLE_COUNT_MAX)) samples = DEGENERATE_SAMPLE_COUNT_MAX;
    params->degenerateSampleCount = static_cast<int32_t>(samples) + 1;
}

// ---- Building curve records from segments ------------------------------------------------------

static PointF MakePoint(float x, float y) {
    PointF p;
    p.x = x;
    p.y = y;
    return p;
}

// Relative curves start at the origin; the bounds members use absolute ones.
static void QuadFromRecord(QuadBezier* q, const SegmentRecord* r, bool absolute) {
    // Curve work stays relative because floats are finer near the origin; the start is added only
    // when true positions are wanted.
    float ox = absolute ? r->start[0] : 0.0f;
    float oy = absolute ? r->start[1] : 0.0f;
    QuadBezierInit(q, MakePoint(ox, oy), MakePoint(ox + r->geometry[0], oy + r->geometry[1]),
                   MakePoint(ox + r->geometry[2], oy + r->geometry[3]));
}

static void CubicFromRecord(CubicBezier* c, const SegmentRecord* r, bool absolute) {
    float ox = absolute ? r->start[0] : 0.0f;
    float oy = absolute ? r->start[1] : 0.0f;
    CubicBezierInit(c, MakePoint(ox, oy), MakePoint(ox + r->geometry[0], oy + r->geometry[1]),
                    MakePoint(ox + r->geometry[2], oy + r->geometry[3]),
                    MakePoint(ox + r->geometry[4], oy + r->geometry[5]));
}

// The rotation angle is not kept in the record; no operation here needs it.
static void ArcFromRecord(ArcRecord* arc, const SegmentRecord* r, bool absolute) {
    // Only the centre depends on position. Radii, rotation and angles are the same in relative and
    // absolute form, so they are copied as they are.
    arc->cx = r->geometry[0] + (absolute ? r->start[0] : 0.0f);
    arc->cy = r->geometry[1] + (absolute ? r->start[1] : 0.0f);
    arc->rx = r->geometry[2];
    arc->ry = r->geometry[3];
    arc->rotation = 0.0f;
    arc->cosRotation = r->geometry[4];
    arc->sinRotation = r->geometry[5];
    arc->startAngle = r->geometry[6];
    arc->endAngle = r->geometry[7];
    arc->ccw = (r->segFlags & SegmentFlagCounterClockwise) ? 1 : 0;
}

// |d| of a line or close through a reciprocal square root refined by one Newton step; 0 for a
// segment shorter than FLT_MIN squared.
static float LineReciprocalLength(const SegmentRecord* r) {
    float squared = r->geometry[0] * r->geometry[0] + r->geometry[1] * r->geometry[1];
    // Returning 0 avoids a division by zero and lets both users work without a special case: the
    // length comes out as 0 and the parameter at any finite length as 0.
    if (squared < FLT_MIN) return 0.0f;
    float estimate = 1.0f / sqrtf(squared);
    // For (3, 4) squared is 25, the estimate 0.2 and the correction factor 1.5 - 0.5 * 25 * 0.04 =
    // 1, so the result is 0.2. Multiplying by squared gives the length 5.
    return estimate * (1.5f - 0.5f * squared * estimate * estimate);
}

// Value and flag are set together, because SegmentLengthCached trusts the value as soon as the
// flag is set.
static float CacheLength(SegmentRecord* r, float length) {
    r->length = length;
    r->segFlags |= SegmentFlagLengthValid;
    return length;
}

static float LineLengthOf(SegmentRecord* r) {
    float squared = r->geometry[0] * r->geometry[0] + r->geometry[1] * r->geometry[1];
    return squared * LineReciprocalLength(r);
}

// ---- Bounds members ----------------------------------------------------------------------------

static void BoxInit(float box[4], float x, float y) {
    // A box is minimum x, minimum y, maximum x, maximum y. It starts as a single point so that
    // BoxAdd has something real to widen.
    box[0] = box[2] = x;
    box[1] = box[3] = y;
}

static void BoxAdd(float box[4], float x, float y) {
    // A NaN coordinate fails both comparisons of its axis and leaves the box as it was.
    if (x < box[0]) box[0] = x;
    if (x > box[2]) box[2] = x;
    if (y < box[1]) box[1] = y;
    if (y > box[3]) box[3] = y;
}

static void MoveBounds(float box[4], const SegmentRecord* r) {
    BoxInit(box, r->start[0], r->start[1]);
}

static void LineBounds(float box[4], const SegmentRecord* r) {
    BoxInit(box, r->start[0], r->start[1]);
    // Uses the stored end rather than start plus geometry, which can miss it far from the origin.
    // Closes come through here as well.
    BoxAdd(box, r->end[0], r->end[1]);
}

static void QuadBounds(float box[4], const SegmentRecord* r) {
    QuadBezier q;
    QuadFromRecord(&q, r, true);
    BoxInit(box, q.p0.x, q.p0.y);
    BoxAdd(box, q.p2.x, q.p2.y);
    for (int axis = 0; axis < 2; ++axis) {
        // Relative to the start, one axis is 2t(1 - t)c + t*t*e, and its slope is zero at t = -c /
        // (e - 2c). With c = 2 and e = 0 that is t = 0.5, where the curve reaches 1, beyond both
        // of its ends.
        float c = r->geometry[axis];
        float e = r->geometry[2 + axis];
        float denominator = e - 2.0f * c;
        // Here the slope is constant along the curve, so the end points already bound this axis.
        if (denominator == 0.0f) continue;
        float t = -c / denominator;
        // Written as a negated test so that a NaN parameter is dropped along with those outside
        // the curve.
        if (!(t >= 0.0f && t <= 1.0f)) continue;
        PointF p;
        QuadBezierPointAt(&p, &q, t);
        BoxAdd(box, p.x, p.y);
    }
}

static void CubicBounds(float box[4], const SegmentRecord* r) {
    CubicBezier cubic;
    CubicFromRecord(&cubic, r, true);
    BoxInit(box, cubic.p0.x, cubic.p0.y);
    BoxAdd(box, cubic.p3.x, cubic.p3.y);
    for (int axis = 0; axis < 2; ++axis) {
        float c1 = r->geometry[axis];
        float c2 = r->geometry[2 + axis];
        float e = r->geometry[4 + axis];
        float roots[2];
        // The coefficients are those of the cubic's slope divided by 3, highest power first. With
        // c1 = 3, c2 = -3 and e = 0 they are 18, -18 and 3, whose roots are about 0.21 and 0.79,
        // one turning point on each side.
        uint32_t n = SolveQuadratic(&roots[0], &roots[1], 3.0f * (c1 - c2) + e, 2.0f * (c2 - 2.0f * c1), c1);
        for (uint32_t i = 0; i < n; ++i) {
            if (!(roots[i] >= 0.0f && roots[i] <= 1.0f)) continue;
            PointF p;
            CubicBezierPointAt(&p, &cubic, roots[i]);
            BoxAdd(box, p.x, p.y);
        }
    }
}

static void ArcBounds(float box[4], const SegmentRecord* r) {
    ArcRecord arc;
    ArcFromRecord(&arc, r, true);
    float p[2];
    ArcPointAtAngle(p, &arc, arc.startAngle);
    BoxInit(box, p[0], p[1]);
    ArcPointAtAngle(p, &arc, arc.endAngle);
    BoxAdd(box, p[0], p[1]);
    // The tangent of the rotation. At a quarter turn the cosine may be 0, and FLT_MAX stands in
    // for the infinite ratio so that the atan2 calls still get usable arguments.
    float ratio = arc.cosRotation == 0.0f ? FLT_MAX : arc.sinRotation / arc.cosRotation;
    // a1 leads to the extremes in x and a2 to those in y. Without rotation, rx = 2 and ry = 1 give
    // a1 = 0 and a2 = pi/2, the ends of the two axes.
    float a1 = atan2f(arc.ry * ratio, arc.rx);
    float a2 = atan2f(arc.ry, arc.rx * ratio);
    // Opposite extremes lie pi apart, and the sweep may cover angles in a neighbouring turn, so
    // each is tried at several offsets; those outside the sweep are skipped.
    const float candidates[6] = {-a1, KV_ARC_PI - a1, -a1 - KV_ARC_PI, a2, a2 + KV_ARC_PI, a2 - KV_ARC_PI};
    for (float angle : candidates) {
        if (!ArcAngleInSweep(&arc, angle)) continue;
        ArcPointAtAngle(p, &arc, angle);
        BoxAdd(box, p[0], p[1]);
    }
}

// The order must follow SegmentKind, as in the other tables here. A close shares the line member
// because its geometry is also a plain dx, dy.
const SegmentBoundsFunction SegmentBoundsTable[SEGMENT_KIND_TABLE_SIZE] = {
    nullptr, MoveBounds, LineBounds, QuadBounds, CubicBounds, ArcBounds, LineBounds, nullptr,
};

// ---- Flatten members -----------------------------------------------------------------------------

static void MoveFlatten(DynArray* points, const SegmentRecord* r, const FlatteningParams* params) {
    (void)points;
    (void)r;
    (void)params;
}

static void LineFlatten(DynArray* points, const SegmentRecord* r, const FlatteningParams* params) {
    (void)params;
    FlattenAppendPoint(points, 0.0f, 0.0f);
    // A line with no real extent yields one point instead of two. FlattenPathCached tells the
    // cases apart by that count.
    if (fabsf(r->geometry[0]) <= FLT_EPSILON && fabsf(r->geometry[1]) <= FLT_EPSILON) return;
    FlattenAppendPoint(points, r->geometry[0], r->geometry[1]);
}

static void QuadFlatten(DynArray* points, const SegmentRecord* r, const FlatteningParams* params) {
    QuadBezier q;
    // The points come out relative to the segment's start; FlattenPathCached adds the start back
    // when it copies them.
    QuadFromRecord(&q, r, false);
    QuadBezierFlatten(points, &q, params, true);
}

static void CubicFlatten(DynArray* points, const SegmentRecord* r, const FlatteningParams* params) {
    CubicBezier c;
    CubicFromRecord(&c, r, false);
    CubicBezierFlatten(points, &c, params, true);
}

static void ArcFlattenSegment(DynArray* points, const SegmentRecord* r, const FlatteningParams* params) {
    ArcRecord arc;
    ArcFromRecord(&arc, r, false);
    ArcFlatten(points, &arc, params, true);
}

static void CloseFlatten(DynArray* points, const SegmentRecord* r, const FlatteningParams* params) {
    (void)r;
    (void)params;
    // Emits just the close's own starting point. The edge back to the subpath start is not drawn
    // as points but expressed by the contour's closed mark.
    FlattenAppendPoint(points, 0.0f, 0.0f);
}

const SegmentFlattenFunction SegmentFlattenTable[SEGMENT_KIND_TABLE_SIZE] = {
    nullptr, MoveFlatten, LineFlatten, QuadFlatten, CubicFlatten, ArcFlattenSegment, CloseFlatten, nullptr,
};

// ---- Length members --------------------------------------------------------------------------------

static float MoveLength(SegmentRecord* r) {
    // A move adds nothing to a path's length, but the 0 is cached too, so it is not asked for
    // again.
    return CacheLength(r, 0.0f);
}

static float LineLength(SegmentRecord* r) {
    return CacheLength(r, LineLengthOf(r));
}

static float QuadLength(SegmentRecord* r) {
    QuadBezier q;
    QuadFromRecord(&q, r, false);
    // Measured on the relative curve, since length does not depend on position; 0 to 1 covers all
    // of it.
    return CacheLength(r, QuadBezierLength(&q, 0.0f, 1.0f));
}

static float CubicLength(SegmentRecord* r) {
    CubicBezier c;
    CubicFromRecord(&c, r, false);
    return CacheLength(r, CubicBezierLength(&c, 0.0f, 1.0f));
}

static float ArcLengthSegment(SegmentRecord* r) {
    ArcRecord arc;
    ArcFromRecord(&arc, r, false);
    return CacheLength(r, ArcLength(&arc, 0.0f, 1.0f));
}

const SegmentLengthFunction SegmentLengthTable[SEGMENT_KIND_TABLE_SIZE] = {
    nullptr, MoveLength, LineLength, QuadLength, CubicLength, ArcLengthSegment, LineLength, nullptr,
};

// ---- Point members -----------------------------------------------------------------------------------

static void StoreOutputs(float* x, float* y, float* tx, float* ty, float px, float py, float vx, float vy) {
    // Each output is optional, so callers can ask for a position, a tangent or both.
    if (x != nullptr) *x = px;
    if (y != nullptr) *y = py;
    if (tx != nullptr) *tx = vx;
    if (ty != nullptr) *ty = vy;
}

static void MovePoint(float* x, float* y, float* tx, float* ty, const SegmentRecord* r, float t) {
    (void)t;
    // A move has no direction. The zero tangent passes through the normalisation in
    // PointAlongPathCore unchanged.
    StoreOutputs(x, y, tx, ty, r->start[0], r->start[1], 0.0f, 0.0f);
}

static void LinePoint(float* x, float* y, float* tx, float* ty, const SegmentRecord* r, float t) {
    // The tangent is the full dx, dy and not a unit vector; PointAlongPathCore scales it
    // afterwards.
    StoreOutputs(x, y, tx, ty, r->start[0] + t * r->geometry[0], r->start[1] + t * r->geometry[1], r->geometry[0],
                 r->geometry[1]);
}

static void QuadPoint(float* x, float* y, float* tx, float* ty, const SegmentRecord* r, float t) {
    QuadBezier q;
    QuadFromRecord(&q, r, false);
    PointF p = {0.0f, 0.0f};
    PointF v = {0.0f, 0.0f};
    // Only the requested halves are evaluated. The start is added to the position alone, since a
    // tangent is a direction and does not move with the curve.
    if (x != nullptr || y != nullptr) QuadBezierPointAt(&p, &q, t);
    if (tx != nullptr || ty != nullptr) QuadBezierTangentAt(&v, &q, t);
    StoreOutputs(x, y, tx, ty, r->start[0] + p.x, r->start[1] + p.y, v.x, v.y);
}

static void CubicPoint(float* x, float* y, float* tx, float* ty, const SegmentRecord* r, float t) {
    CubicBezier c;
    CubicFromRecord(&c, r, false);
    PointF p = {0.0f, 0.0f};
    PointF v = {0.0f, 0.0f};
    if (x != nullptr || y != nullptr) CubicBezierPointAt(&p, &c, t);
    if (tx != nullptr || ty != nullptr) CubicBezierTangentAt(&v, &c, t);
    StoreOutputs(x, y, tx, ty, r->start[0] + p.x, r->start[1] + p.y, v.x, v.y);
}

static void ArcPoint(float* x, float* y, float* tx, float* ty, const SegmentRecord* r, float t) {
    ArcRecord arc;
    ArcFromRecord(&arc, r, false);
    float p[2] = {0.0f, 0.0f};
    float v[2] = {0.0f, 0.0f};
    if (x != nullptr || y != nullptr) ArcPointAt(p, &arc, t);
    if (tx != nullptr || ty != nullptr) ArcTangentAt(v, &arc, t);
    StoreOutputs(x, y, tx, ty, r->start[0] + p[0], r->start[1] + p[1], v[0], v[1]);
}

const SegmentPointFunction SegmentPointTable[SEGMENT_KIND_TABLE_SIZE] = {
    nullptr, MovePoint, LinePoint, QuadPoint, CubicPoint, ArcPoint, LinePoint, nullptr,
};

// ---- Parameter-at-length members -------------------------------------------------------------------

static float LineParamAtLength(SegmentRecord* r, float s) {
    float reciprocal = LineReciprocalLength(r);
    float squared = r->geometry[0] * r->geometry[0] + r->geometry[1] * r->geometry[1];
    // The length falls out of the same reciprocal, so it is cached in passing. On a line of (3,
    // 4), s = 2.5 gives 2.5 * 0.2 = 0.5, the midpoint.
    CacheLength(r, squared * reciprocal);
    return s * reciprocal;
}

static float QuadParamAtLength(SegmentRecord* r, float s) {
    QuadBezier q;
    QuadFromRecord(&q, r, false);
    // Preset so that the result is defined even if the search leaves it unwritten.
    float t = 0.0f;
    QuadBezierParamAtLength(&t, &q, s);
    return t;
}

static float CubicParamAtLength(SegmentRecord* r, float s) {
    CubicBezier c;
    CubicFromRecord(&c, r, false);
    float t = 0.0f;
    CubicBezierParamAtLength(&t, &c, s);
    return t;
}

static float ArcParamAtLengthSegment(SegmentRecord* r, float s) {
    ArcRecord arc;
    ArcFromRecord(&arc, r, false);
    float t = 0.0f;
    ArcParamAtLength(&t, &arc, s);
    return t;
}

// The move slot is empty as well, so a valid kind is not enough here: PointAlongPathCore tests the
// entry for null and uses parameter 0.
const SegmentParamAtLengthFunction SegmentParamAtLengthTable[SEGMENT_KIND_TABLE_SIZE] = {
    nullptr, nullptr, LineParamAtLength, QuadParamAtLength, CubicParamAtLength, ArcParamAtLengthSegment,
    LineParamAtLength, nullptr,
};

// ---- Flattening cache ------------------------------------------------------------------------------

static bool KindValid(uint32_t kind) {
    // Guards the tables, whose outer slots are null and which have no entries beyond 7.
    return kind >= SegmentKindMove && kind <= SegmentKindClose;
}

// Range of the ladder anchor * factor^k that holds q. Always ends: an anchor or factor from
// which the ladder cannot climb, or a q it cannot reach, gives a range anchored at q itself.
static void LadderRange(float range[2], float* anchor, float factor, float q) {
    float s = *anchor;
    // A NaN anchor or factor fails these comparisons too, and an infinite one is refused because
    // dividing or multiplying it would never change it.
    bool usable = s > 0.0f && s <= FLT_MAX && factor > 1.0f && factor <= FLT_MAX && q >= 0.0f;
    if (usable) {
        // Intervals [s, factor * s): every q lies in exactly one of them, whatever came before.
        int steps = 0;
        // Going down stops at the first step not above q. With anchor 1, factor 2 and q = 0.3 the
        // steps are 0.5 and 0.25, giving the range 0.25 to 0.5.
        if (s > q) {
            while (s > q && steps < LADDER_MAX_STEPS) {
                s /= factor;
                ++steps;
            }
            if (s <= q) {
                range[0] = s;
                range[1] = factor * s;
                return;
            }
        } else {
            // Going up stops at the first step above q, so the range is the step before it up to
            // that step. With anchor 1, factor 2 and q = 5 the steps are 2, 4, 8 and the range is
            // 4 to 8; q = 1 gives 1 to 2.
            while (s <= q && steps < LADDER_MAX_STEPS) {
                s *= factor;
                ++steps;
            }
            if (s > q) {
                range[0] = s / factor;
                range[1] = s;
                return;
            }
        }
    }
    *anchor = q;
    range[0] = q;
    range[1] = 2.0f * q;
}

static bool PointsDiffer(const PathPoint& a, const PathPoint& b) {
    // The margin is absolute, about 2.4e-7 per axis, so points closer than that on both axes count
    // as one.
    return fabsf(a.x - b.x) > 2.0f * FLT_EPSILON || fabsf(a.y - b.y) > 2.0f * FLT_EPSILON;
}

// A failed append is not reported here; it stays marked in the array and is collected once at the
// end of the build.
static void AppendU32(DynArray* array, uint32_t value, uint32_t growStep) {
    DynArrayAppend(array, sizeof(uint32_t), &value, growStep);
}

static void AppendU8(DynArray* array, uint8_t value) {
    DynArrayAppend(array, sizeof(uint8_t), &value, FLATTEN_CONTOUR_GROWTH);
}

static bool TakeOutOfMemory(DynArray* array) {
    // Reading also clears the mark, so that one failure is reported once and does not spoil the
    // next attempt.
    bool failed = array->outOfMemory != 0;
    array->outOfMemory = 0;
    return failed;
}

static void EmptyFillArrays(PathObject* path) {
    // Only the counts go to 0; the storage stays for the polygon about to be built.
    path->fillPoints.count = 0;
    path->fillContourCounts.count = 0;
    path->fillContourClosed.count = 0;
    path->fillEdgeCounts.count = 0;
}

// Clears the out-of-memory flags of the four fill arrays; true when any was set.
static bool TakeFillOutOfMemory(PathObject* path) {
    bool failed = TakeOutOfMemory(&path->fillPoints);
    // The call stands before the || on purpose. With failed first, an earlier failure would skip
    // the call and leave this array's mark set.
    failed = TakeOutOfMemory(&path->fillContourCounts) || failed;
    failed = TakeOutOfMemory(&path->fillContourClosed) || failed;
    failed = TakeOutOfMemory(&path->fillEdgeCounts) || failed;
    return failed;
}

// On true the fill arrays hold a polygon fit for the context's tolerance, and rebuilt tells
// whether they were made anew by this call. On false the path counts as not flattened and the next
// call tries again.
bool FlattenPathCached(PathObject* path, EngineContext* context, bool* rebuilt) {
    const FlatteningParams* params = &context->flatteningParameters;
    // A NaN tolerance can sit in no range; it is treated as 0 for the cache ranges.
    float q = params->toleranceSq == params->toleranceSq ? params->toleranceSq : 0.0f;
    *rebuilt = false;
    float range[2];
    if (path->flags & PathFlagFlattened) {
        // The range includes its lower end and excludes its upper one, except that an upper end of
        // FLT_MAX means no limit; straight-only paths rely on that.
        if (path->flatteningRange[0] <= q && (q < path->flatteningRange[1] || path->flatteningRange[1] >= FLT_MAX)) {
            return true;
        }
    } else {
        // Without a valid polygon, results derived from an earlier one must not be matched again,
        // so the range, the stroke key and the cache arrays are all reset.
        path->flatteningRange[0] = -1.0f;
        path->flatteningRange[1] = -1.0f;
        StrokeCacheKeyReset(&path->strokeKey);
        PathEmptyCacheArrays(path);
    }
    // The ladder keeps the anchor of the first polygon built since the data last changed, also
    // when a failed build dropped the polygon since: the polygons drawn after a failure are then
    // those of a run without it. The anchor is taken only once a build succeeds.
    float anchor = path->flatteningAnchor;
    // A negative anchor, as PathAppendData leaves it, means no polygon has been built for this
    // data yet.
    if (anchor >= 0.0f) {
        LadderRange(range, &anchor, path->flatteningFactor, q);
    } else {
        // The first tolerance becomes the anchor. A first q of 0.0625 gives the range 0.0625 to
        // 0.125; a later 0.2 climbs the ladder to 0.125 and 0.25 and gets the range between them.
        path->flatteningFactor = 2.0f;
        anchor = q;
        range[0] = q;
        range[1] = 2.0f * q;
    }
    PathNoteChange(context, path);

    // Whatever happens below, the old polygon is gone.
    path->flags &= ~static_cast<uint32_t>(PathFlagFlattened);
    uint32_t segmentCount = path->segments.count;
    // Two points per segment fit straight paths; curves may need more and grow the array while
    // appending. The products are made in 64 bits so that an overflow is refused rather than
    // wrapped.
    uint64_t pointCapacity = 2ull * segmentCount;
    uint64_t edgeCapacity = static_cast<uint64_t>(segmentCount) + 1u;
    if (pointCapacity > UINT32_MAX || edgeCapacity > UINT32_MAX) return false;
    EmptyFillArrays(path);
    if (!DynArrayReserve(&path->fillPoints, sizeof(PathPoint), static_cast<uint32_t>(pointCapacity)) ||
        !DynArrayReserve(&path->fillContourCounts, sizeof(uint32_t), 4) ||
        !DynArrayReserve(&path->fillContourClosed, sizeof(uint8_t), 4) ||
        !DynArrayReserve(&path->fillEdgeCounts, sizeof(uint32_t), static_cast<uint32_t>(edgeCapacity))) {
        TakeFillOutOfMemory(path);
        return false;
    }

    // The polygon is built for the finest tolerance of its range, so that it is the same whichever
    // draw in the range asked for it first: drawings never depend on what was drawn before them (an
    // earlier draw cut short by a failure included), and every draw in the range gets at least
    // the accuracy it asked for.
    FlatteningParams rangeParams = *params;
    // Lines ignore the tolerance, so a straight-only path keeps the context's parameters. So does
    // a range whose lower end is too small or not finite, for which no sound constants could be
    // derived.
    if (!(path->flags & PathFlagStraightOnly) && range[0] != params->toleranceSq && range[0] >= FLT_MIN &&
        range[0] <= FLT_MAX) {
        WriteFlatteningParams(&rangeParams, range[0]);
    }
    params = &rangeParams;
    DynArray* scratch = &context->flattenScratch;
    SegmentRecord* records = DynArrayData<SegmentRecord>(&path->segments);
    // A point no ordinary coordinate comes near, so the first point of a contour counts as
    // different from it.
    const PathPoint none = {-FLT_MAX, -FLT_MAX};
    PathPoint last = none;
    PathPoint pending = none;
    bool hasPending = false;
    uint32_t contourStart = 0;
    for (uint32_t i = 0; i < segmentCount; ++i) {
        const SegmentRecord* record = &records[i];
        // The scratch array is reused for each segment, so its points must be copied out before
        // the next one is flattened.
        scratch->count = 0;
        if (KindValid(record->kind)) SegmentFlattenTable[record->kind](scratch, record, params);
        uint32_t produced = scratch->count;
        const PathPoint* local = DynArrayData<PathPoint>(scratch);
        if (produced >= 1) {
            uint32_t edges = 0;
            // All points but the last are copied. The last one is held back as pending because the
            // next segment begins there, and storing both would double the joint.
            for (uint32_t k = 0; k + 1 < produced; ++k) {
                PathPoint p = {local[k].x + record->start[0], local[k].y + record->start[1]};
                if (!PointsDiffer(p, last)) continue;
                DynArrayAppend(&path->fillPoints, sizeof(PathPoint), &p, FLATTEN_POINT_GROWTH);
                last = p;
                ++edges;
            }
            // Segments that added no points get no entry. For lines (0, 0) to (10, 0) to (10, 5)
            // the loop stores the start of each, with edge counts 1 and 1, and leaves (10, 5)
            // pending.
            if (edges >= 1) AppendU32(&path->fillEdgeCounts, edges, FLATTEN_CONTOUR_GROWTH);
            pending.x = local[produced - 1].x + record->start[0];
            pending.y = local[produced - 1].y + record->start[1];
            if (produced >= 2 && record->kind != SegmentKindClose) {
                // The segment's own end, not start + (end - start), which far from the origin
                // lands tens of units away.
                pending.x = record->end[0];
                pending.y = record->end[1];
            }
            hasPending = true;
        }
        bool isClose = record->kind == SegmentKindClose;
        // A move ends the contour before it, not its own. It yields no points, so pending still
        // holds the previous segment's end.
        bool endsContour = isClose || (record->kind == SegmentKindMove && i != 0) || i + 1 == segmentCount;
        if (!endsContour) continue;
        bool pendingAppended = false;
        if (hasPending && PointsDiffer(pending, last)) {
            DynArrayAppend(&path->fillPoints, sizeof(PathPoint), &pending, FLATTEN_POINT_GROWTH);
            pendingAppended = true;
        }
        uint32_t k = path->fillPoints.count - contourStart;
        // Nothing is recorded for an empty contour, such as the one between a close and the move
        // after it.
        if (k != 0) {
            if (!isClose) {
                // A lone zero-length line, say from (5, 5) to itself, gives the loop above no
                // edges, so its single point gets its entry here.
                if (k == 1) AppendU32(&path->fillEdgeCounts, 1, FLATTEN_CONTOUR_GROWTH);
                AppendU32(&path->fillContourCounts, k, FLATTEN_CONTOUR_GROWTH);
                AppendU8(&path->fillContourClosed, 0);
            } else {
                PathPoint* points = DynArrayData<PathPoint>(&path->fillPoints);
                const PathPoint& first = points[contourStart];
                const PathPoint& end = points[path->fillPoints.count - 1];
                // A closed contour must not repeat its first point. If (0, 0), (10, 0), (10, 5)
                // was drawn back to (0, 0) before the close, the fourth point is removed again and
                // k falls to 3. A single point is spared, since it would match itself.
                if (k >= 2 && fabsf(end.x - first.x) <= 2.0f * FLT_EPSILON &&
                    fabsf(end.y - first.y) <= 2.0f * FLT_EPSILON) {
                    path->fillPoints.count--;
                    k--;
                } else if (pendingAppended) {
                    // The close has a real edge to draw, from the pending point back to the first,
                    // and it is counted here. In the triangle closed without a return line the
                    // edge counts become 1, 1, 1.
                    AppendU32(&path->fillEdgeCounts, 1, FLATTEN_CONTOUR_GROWTH);
                }
                AppendU32(&path->fillContourCounts, k, FLATTEN_CONTOUR_GROWTH);
                AppendU8(&path->fillContourClosed, 1);
            }
        }
        // Forgetting the last point lets a new contour keep its first point even where the
        // previous one ended on the same spot.
        last = none;
        hasPending = false;
        contourStart = path->fillPoints.count;
    }

    // Failures during the loop are tested together here. Both calls have to run whatever the first
    // returns, so that no mark is left behind.
    bool failed = TakeOutOfMemory(scratch);
    failed = TakeFillOutOfMemory(path) || failed;
    if (failed) return false;

    path->flags |= PathFlagFlattened;
    // Stored only after success, so a failed build leaves the ladder where it was.
    path->flatteningAnchor = anchor;
    if (path->flags & PathFlagStraightOnly) {
        // Straight segments give the same points at any tolerance, so the polygon is made valid
        // for all of them and is not rebuilt until the data changes.
        range[0] = 0.0f;
        range[1] = FLT_MAX;
    }
    path->flatteningRange[0] = range[0];
    path->flatteningRange[1] = range[1];
    *rebuilt = true;
    return true;
}

// ---- Bounds ---------------------------------------------------------------------------------------

void PathBounds(float* x, float* y, float* width, float* height, PathObject* path) {
    // The box is kept until an append clears the flag. A path without segments gives a zero box at
    // the origin. The four outputs are written without a null test.
    if (!(path->flags & PathFlagBoundsValid)) {
        float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const SegmentRecord* records = DynArrayData<SegmentRecord>(&path->segments);
        bool first = true;
        for (uint32_t i = 0; i < path->segments.count; ++i) {
            if (!KindValid(records[i].kind)) continue;
            float segmentBox[4];
            SegmentBoundsTable[records[i].kind](segmentBox, &records[i]);
            // The first segment replaces the initial zeros; merging with them would pull the
            // origin into the bounds of a path lying far from it.
            if (first) {
                for (int k = 0; k < 4; ++k) box[k] = segmentBox[k];
                first = false;
                continue;
            }
            // Each corner widens the box: a smaller value replaces the minimum, else a larger
            // one the maximum.
            for (int corner = 0; corner < 2; ++corner) {
                float cx = segmentBox[2 * corner];
                float cy = segmentBox[2 * corner + 1];
                if (cx < box[0]) {
                    box[0] = cx;
                } else if (cx > box[2]) {
                    box[2] = cx;
                }
                if (cy < box[1]) {
                    box[1] = cy;
                } else if (cy > box[3]) {
                    box[3] = cy;
                }
            }
        }
        for (int k = 0; k < 4; ++k) path->bounds[k] = box[k];
        path->flags |= PathFlagBoundsValid;
    }
    *x = path->bounds[0];
    *y = path->bounds[1];
    *width = path->bounds[2] - path->bounds[0];
    *height = path->bounds[3] - path->bounds[1];
}

// ---- Measurement ------------------------------------------------------------------------------------

static float SegmentLengthCached(SegmentRecord* record) {
    // Appending keeps this flag on older records, so measuring a grown path costs only its new
    // segments.
    if (record->segFlags & SegmentFlagLengthValid) return record->length;
    if (!KindValid(record->kind)) return 0.0f;
    return SegmentLengthTable[record->kind](record);
}

float PathRangeLength(PathObject* path, uint32_t first, uint32_t count) {
    SegmentRecord* records = DynArrayData<SegmentRecord>(&path->segments);
    float total = 0.0f;
    // Comparing i - first with count avoids forming first + count, which could wrap. A count of 0
    // gives length 0; otherwise the range has to lie within the path's segments.
    for (uint32_t i = first; i - first < count; ++i) total += SegmentLengthCached(&records[i]);
    return total;
}

static void SegmentPointAt(float* x, float* y, float* tx, float* ty, const SegmentRecord* record, float t) {
    if (KindValid(record->kind)) {
        SegmentPointTable[record->kind](x, y, tx, ty, record, t);
    } else {
        StoreOutputs(x, y, tx, ty, record->start[0], record->start[1], 0.0f, 0.0f);
    }
}

void PointAlongPathCore(float* x, float* y, float* tangentX, float* tangentY, PathObject* path, uint32_t first,
                        uint32_t count, float distance) {
    SegmentRecord* records = DynArrayData<SegmentRecord>(&path->segments);
    // Needs a count of at least 1 and a range inside the path, since the last record is read
    // without a further test.
    uint32_t lastIndex = first + count - 1;
    // The tangent goes into locals first, because the caller may pass null for one part while
    // normalising needs both.
    float tx = 0.0f;
    float ty = 0.0f;
    // A negative, zero or NaN distance takes the other branch and gives the start of the range.
    if (distance > 0.0f) {
        float remainder = distance;
        bool found = false;
        for (uint32_t k = first; k <= lastIndex; ++k) {
            SegmentRecord* record = &records[k];
            float length = SegmentLengthCached(record);
            remainder -= length;
            // With lengths 3 and 5 and a distance of 4 the remainder goes to 1 and then -4, and
            // adding the 5 back gives 1 unit into the second segment. Moves have length 0, leave
            // the remainder positive and are passed over.
            if (remainder <= 0.0f) {
                float local = remainder + length;
                SegmentParamAtLengthFunction param =
                    KindValid(record->kind) ? SegmentParamAtLengthTable[record->kind] : nullptr;
                float t = param != nullptr ? param(record, local) : 0.0f;
                SegmentPointAt(x, y, &tx, &ty, record, t);
                found = true;
                break;
            }
        }
        // A distance beyond the total, or one left over by rounding, is held at the end of the
        // last segment.
        if (!found) SegmentPointAt(x, y, &tx, &ty, &records[lastIndex], 1.0f);
    } else {
        // Leading moves are skipped so that the tangent comes from the first segment that can have
        // a direction.
        uint32_t k = first;
        while (k <= lastIndex && records[k].kind == SegmentKindMove) ++k;
        // With nothing but moves the answer is the last one's point with the tangent (1, 0),
        // already of unit length.
        if (k > lastIndex) {
            SegmentPointAt(x, y, nullptr, nullptr, &records[lastIndex], 0.0f);
            if (tangentX != nullptr) *tangentX = 1.0f;
            if (tangentY != nullptr) *tangentY = 0.0f;
            return;
        }
        SegmentPointAt(x, y, &tx, &ty, &records[k], 0.0f);
    }
    float length = sqrtf(tx * tx + ty * ty);
    // A tangent too short to give a reliable direction is returned as it is, which also avoids
    // dividing by zero.
    if (length > FLT_EPSILON) {
        tx /= length;
        ty /= length;
    }
    if (tangentX != nullptr) *tangentX = tx;
    if (tangentY != nullptr) *tangentY = ty;
}
