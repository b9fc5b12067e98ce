// One quadratic Bezier segment: point and derivative at a parameter, arc length, the parameter
// at an arc length, and adaptive flattening into a polyline within the draw's tolerance. Also
// what every curve and arc shares: the point type, the point-appending rule, the step rules of
// the adaptive flatteners, the arc length and the parameter-at-length search.
#ifndef KARVANE_ENGINE_GEOMETRY_QUAD_BEZIER_H
#define KARVANE_ENGINE_GEOMETRY_QUAD_BEZIER_H

#include <float.h>
#include <math.h>
#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/engine_utils.h"

struct PointF {
    float x;
    float y;
};

// Curves whose control points span less than this are sampled uniformly instead of stepped.
#define KV_BEZIER_DEGENERATION_THRESHOLD 0.0001f
#define KV_MAX_POINTS_TO_FLATTEN_DEGENERATIONS 256
// Upper bound of the adaptive steps of one curve piece. Far more than any curve needs at a
// meaningful tolerance; it only bites when the tolerance is below what single precision can
// resolve (a huge path scale), where the steps then become uniform in the parameter.
#define KV_MAX_FLATTEN_STEPS 4096
// Flattened point arrays grow by this many points.
#define KV_FLATTEN_POINT_GROWTH 32
// Newton steps of the parameter-at-length searches of curves and arcs.
#define KV_LENGTH_NEWTON_MAX_STEPS 15

struct QuadBezier {
    PointF p0;
    PointF p1;
    PointF p2;
    PointF A;  // 2 (p0 - 2 p1 + p2): derivative coefficient of t
    PointF B;  // 2 (p1 - p0): derivative at t = 0
};

void QuadBezierInit(QuadBezier* q, PointF p0, PointF p1, PointF p2);
void QuadBezierPointAt(PointF* point, const QuadBezier* q, float t);
void QuadBezierTangentAt(PointF* vector, const QuadBezier* q, float t);
// |A t + B|; the integrand of the length.
float QuadBezierSpeed(const QuadBezier* q, float t);
float QuadBezierLength(const QuadBezier* q, float t0, float t1);
// Parameter at arc length s from the start, clamped to [0, 1]; true when Newton converged
// (callers use t either way).
bool QuadBezierParamAtLength(float* t, const QuadBezier* q, float s);
// Appends the polyline: p0 first, p2 last when withEnd is set. A failed growth sets the array's
// out-of-memory flag and drops the point.
void QuadBezierFlatten(DynArray* points, const QuadBezier* q, const FlatteningParams* params, bool withEnd);
// The adaptive stepping behind QuadBezierFlatten; reads only the three points of q.
void QuadBezierFlattenSteps(DynArray* points, const QuadBezier* q, const FlatteningParams* params, bool withEnd);

// ---- Shared by the curve and arc flatteners ----------------------------------------------------
// Appends one point (NaN and infinities sanitised, so no non-finite value reaches the fixed-point
// conversion); false (flag set, point dropped) when the array cannot grow.
bool FlattenAppendPoint(DynArray* points, float x, float y);
inline bool FlattenAppend(DynArray* points, PointF p) {
    return FlattenAppendPoint(points, p.x, p.y);
}
// Smallest fraction of the remaining curve that adaptive step `step` (0-based) may take: taking
// at least 1 / (KV_MAX_FLATTEN_STEPS - step) of what remains finishes within KV_MAX_FLATTEN_STEPS
// steps whatever the tolerance constants are (zero, tiny or NaN).
float FlattenStepFloor(uint32_t step);

// The point at t of the segment a b: one de Casteljau step. Inline: it runs per flattened point.
inline PointF PointLerp(PointF a, PointF b, float t) {
    PointF r;
    r.x = (1.0f - t) * a.x + t * b.x;
    r.y = (1.0f - t) * a.y + t * b.y;
    return r;
}

// A proposed step (a fraction of the remaining curve) raised to the step floor `minimum`, or 1
// (finish) when it would leave no more than a rounding error of the curve.
inline float FlattenStepBounded(float s, float minimum) {
    if (!(s >= minimum)) s = minimum;
    if (s + FLT_EPSILON >= 1.0f) s = 1.0f;
    return s;
}

// One check of a step s whose piece lies `deviation` from its chord. True when s is to be taken:
// the piece is within the tolerance, or s is already at the floor (s is then `minimum`).
// Otherwise s shrinks by the square root of the excess (the deviation of a short piece grows with
// its length squared), by at least 5% and at most 75%, never below the floor.
inline bool FlattenStepSettled(float* s, float deviation, float minimum, float tolerance) {
    if (!(deviation > tolerance)) return true;
    if (*s <= minimum) {
        *s = minimum;
        return true;
    }
    float factor = 0.98f * sqrtf(tolerance / deviation);
    if (!(factor >= 0.25f)) factor = 0.25f;
    if (factor > 0.95f) factor = 0.95f;
    *s = *s * factor;
    if (*s < minimum) *s = minimum;
    return false;
}

// Uniform samples t = 0, 1/n, 2/n, ... of a curve whose control points span less than
// KV_BEZIER_DEGENERATION_THRESHOLD, where the adaptive steps would divide by almost nothing; n is
// the draw's degenerateSampleCount within 1..KV_MAX_POINTS_TO_FLATTEN_DEGENERATIONS. `end` follows
// when withEnd is set. PointAt is a template argument so the per-sample call stays direct.
template <typename Curve, void (*PointAt)(PointF*, const Curve*, float)>
inline void FlattenUniformSamples(DynArray* points, const Curve* curve, PointF end, const FlatteningParams* params,
                                  bool withEnd) {
    int32_t n = params->degenerateSampleCount;
    if (n > KV_MAX_POINTS_TO_FLATTEN_DEGENERATIONS) n = KV_MAX_POINTS_TO_FLATTEN_DEGENERATIONS;
    // The start point is always emitted, even before the tolerance block was ever computed.
    if (n < 1) n = 1;
    float dt = 1.0f / static_cast<float>(n);
    float t = 0.0f;
    for (int32_t k = 0; k < n; ++k) {
        PointF p;
        PointAt(&p, curve, t);
        FlattenAppend(points, p);
        t += dt;
    }
    if (withEnd) FlattenAppend(points, end);
}

// Romberg integrand of a segment's speed; the segment travels as the user pointer.
template <typename Curve, float (*Speed)(const Curve*, float)>
float CurveSpeedIntegrand(void* user, float t) {
    return Speed(static_cast<const Curve*>(user), t);
}

// Arc length over [t0, t1] of a curve or arc: the integral of its speed, to FLT_EPSILON.
template <typename Curve, float (*Speed)(const Curve*, float)>
inline float CurveLength(const Curve* curve, float t0, float t1) {
    float length = 0.0f;
    RombergIntegrate(&length, CurveSpeedIntegrand<Curve, Speed>, const_cast<Curve*>(curve), t0, t1, FLT_EPSILON);
    return length;
}

// Newton's iteration for the parameter at arc length s of a Bezier segment, from the proportional
// first guess, each step clamped to [0, 1]; true when the length error fell below FLT_MIN of the
// total. A segment of no length has every parameter at every length: 0 and true.
template <typename Curve, float (*Length)(const Curve*, float, float), float (*Speed)(const Curve*, float)>
inline bool BezierParamAtLength(float* t, const Curve* curve, float s) {
    float total = Length(curve, 0.0f, 1.0f);
    if (!(total >= FLT_MIN) || total > FLT_MAX) {
        *t = 0.0f;
        return true;
    }
    float inverseTotal = 1.0f / total;
    float param = ClampUnit(s * inverseTotal);
    for (int step = 0; step < KV_LENGTH_NEWTON_MAX_STEPS; ++step) {
        float err = Length(curve, 0.0f, param) - s;
        if (fabsf(err * inverseTotal) < FLT_MIN) {
            *t = param;
            return true;
        }
        // ClampUnit keeps a step through a zero or NaN speed inside [0, 1].
        param = ClampUnit(param - err * (1.0f / Speed(curve, param)));
    }
    *t = param;
    return false;
}

#endif  // KARVANE_ENGINE_GEOMETRY_QUAD_BEZIER_H
