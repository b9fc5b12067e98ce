#include "engine/geometry/quad_bezier.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"

// ---- Shared flattening helpers ---------------------------------------------------------------

bool FlattenAppendPoint(DynArray* points, float x, float y) {
    PointF p;
    p.x = SanitizeFloat(x);
    p.y = SanitizeFloat(y);
    return DynArrayAppend(points, sizeof(PointF), &p, KV_FLATTEN_POINT_GROWTH);
}

float FlattenStepFloor(uint32_t step) {
    if (step + 1 >= KV_MAX_FLATTEN_STEPS) return 1.0f;
    return 1.0f / static_cast<float>(KV_MAX_FLATTEN_STEPS - step);
}

// ---- Evaluation ------------------------------------------------------------------------------

void QuadBezierInit(QuadBezier* q, PointF p0, PointF p1, PointF p2) {
    q->p0 = p0;
    q->p1 = p1;
    q->p2 = p2;
    q->A.x = 2.0f * (p0.x - 2.0f * p1.x + p2.x);
    q->A.y = 2.0f * (p0.y - 2.0f * p1.y + p2.y);
    q->B.x = 2.0f * (p1.x - p0.x);
    q->B.y = 2.0f * (p1.y - p0.y);
}

void QuadBezierPointAt(PointF* point, const QuadBezier* q, float t) {
    float u = 1.0f - t;
    float w0 = u * u;
    float w1 = 2.0f * t * u;
    float w2 = t * t;
    point->x = w0 * q->p0.x + w1 * q->p1.x + w2 * q->p2.x;
    point->y = w0 * q->p0.y + w1 * q->p1.y + w2 * q->p2.y;
}

void QuadBezierTangentAt(PointF* vector, const QuadBezier* q, float t) {
    vector->x = q->A.x * t + q->B.x;
    vector->y = q->A.y * t + q->B.y;
}

float QuadBezierSpeed(const QuadBezier* q, float t) {
    PointF v;
    QuadBezierTangentAt(&v, q, t);
    return sqrtf(v.x * v.x + v.y * v.y);
}

float QuadBezierLength(const QuadBezier* q, float t0, float t1) {
    return CurveLength<QuadBezier, QuadBezierSpeed>(q, t0, t1);
}

bool QuadBezierParamAtLength(float* t, const QuadBezier* q, float s) {
    return BezierParamAtLength<QuadBezier, QuadBezierLength, QuadBezierSpeed>(t, q, s);
}

// ---- Flattening --------------------------------------------------------------------------------

// Largest distance of the quadratic piece (a, control, end) from its chord: half the control
// point's offset across the chord, combined with how far the piece runs past either end of it.
static float QuadPieceDeviation(PointF a, PointF control, PointF end) {
    float cx = end.x - a.x;
    float cy = end.y - a.y;
    float length = sqrtf(cx * cx + cy * cy);
    float qx = control.x - a.x;
    float qy = control.y - a.y;
    if (!(length > FLT_EPSILON)) return 0.5f * sqrtf(qx * qx + qy * qy);
    cx /= length;
    cy /= length;
    float across = 0.5f * fabsf(cx * qy - cy * qx);
    // Position along the chord is 2 t (1 - t) u + t^2 length; past an end only when u lies
    // outside [0, length], with the extreme u^2 / (2 u - length).
    float u = cx * qx + cy * qy;
    float beyond = 0.0f;
    if (u > length) beyond = u * u / (2.0f * u - length) - length;
    if (u < 0.0f) beyond = -u * u / (2.0f * u - length);
    return sqrtf(across * across + beyond * beyond);
}

// Shortens a proposed step (fraction s of the remaining curve a, b, c; 1 finishes it) until the
// piece it cuts off lies within the tolerance. The estimate of the caller is exact for gentle
// curves but strays near sharp turns and strong changes of speed. Never below `minimum`.
static float QuadVerifiedStep(PointF a, PointF b, PointF c, float s, float minimum, float tolerance) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        float deviation;
        if (s >= 1.0f) {
            deviation = QuadPieceDeviation(a, b, c);
        } else {
            PointF control = PointLerp(a, b, s);
            deviation = QuadPieceDeviation(a, control, PointLerp(control, PointLerp(b, c, s), s));
        }
        if (FlattenStepSettled(&s, deviation, minimum, tolerance)) return s;
    }
    return s;
}

void QuadBezierFlattenSteps(DynArray* points, const QuadBezier* q, const FlatteningParams* params, bool withEnd) {
    PointF a = q->p0;
    PointF b = q->p1;
    const PointF c = q->p2;
    FlattenAppend(points, a);
    for (uint32_t step = 0; step < KV_MAX_FLATTEN_STEPS; ++step) {
        // 1 asks to finish: the remainder is straight or short enough.
        float s = 1.0f;
        float vx = b.x - a.x;
        float vy = b.y - a.y;
        float length = sqrtf(vx * vx + vy * vy);
        if (length > FLT_EPSILON) {
            float h = fabsf(vx * (c.y - a.y) - vy * (c.x - a.x)) / length;
            // Fraction of the remainder whose chord stays within the tolerance: 2 sqrt(tolerance / h).
            if (h > FLT_EPSILON) s = params->twoSqrtTolerance * (1.0f / sqrtf(h));
        }
        float minimum = FlattenStepFloor(step);
        s = QuadVerifiedStep(a, b, c, FlattenStepBounded(s, minimum), minimum, params->tolerance);
        if (s >= 1.0f) break;
        PointF bNext = PointLerp(b, c, s);
        PointF aNext = PointLerp(PointLerp(a, b, s), bNext, s);
        FlattenAppend(points, aNext);
        a = aNext;
        b = bNext;
    }
    if (withEnd) FlattenAppend(points, c);
}

void QuadBezierFlatten(DynArray* points, const QuadBezier* q, const FlatteningParams* params, bool withEnd) {
    const PointF p0 = q->p0;
    const PointF p1 = q->p1;
    const PointF p2 = q->p2;
    float minX = fminf(p0.x, fminf(p1.x, p2.x));
    float maxX = fmaxf(p0.x, fmaxf(p1.x, p2.x));
    float minY = fminf(p0.y, fminf(p1.y, p2.y));
    float maxY = fmaxf(p0.y, fmaxf(p1.y, p2.y));
    float e = fmaxf(maxX - minX, maxY - minY);

    if (e <= FLT_EPSILON) {
        if (withEnd) FlattenAppend(points, p0);
        return;
    }
    if (e < KV_BEZIER_DEGENERATION_THRESHOLD) {
        FlattenUniformSamples<QuadBezier, QuadBezierPointAt>(points, q, p2, params, withEnd);
        return;
    }

    float inverseExtent = 1.0f / e;
    PointF u = {(p1.x - p0.x) * inverseExtent, (p1.y - p0.y) * inverseExtent};
    if (fabsf(u.x) <= FLT_EPSILON && fabsf(u.y) <= FLT_EPSILON) {
        // The control point sits on p0: the curve is the straight segment p0 p2.
        FlattenAppend(points, p0);
        if (withEnd) FlattenAppend(points, p2);
        return;
    }
    PointF w = {(p2.x - p0.x) * inverseExtent, (p2.y - p0.y) * inverseExtent};
    float uLength = sqrtf(u.x * u.x + u.y * u.y);
    PointF unit = {u.x / uLength, u.y / uLength};
    float along = w.x * unit.x + w.y * unit.y;
    float across = fabsf(unit.x * w.y - unit.y * w.x) * e;
    if (along >= uLength || across >= params->tolerance64) {
        QuadBezierFlattenSteps(points, q, params, withEnd);
        return;
    }

    // The curve folds back along the first leg inside a thin strip: split it where its position
    // along that leg turns, so the turning point is a vertex of the polyline.
    float ts = uLength / (2.0f * uLength - along);
    PointF q0 = PointLerp(p0, p1, ts);
    PointF q1 = PointLerp(p1, p2, ts);
    PointF m = PointLerp(q0, q1, ts);
    QuadBezier head;
    QuadBezier tail;
    QuadBezierInit(&head, p0, q0, m);
    QuadBezierInit(&tail, m, q1, p2);
    QuadBezierFlattenSteps(points, &head, params, false);
    QuadBezierFlattenSteps(points, &tail, params, withEnd);
}
