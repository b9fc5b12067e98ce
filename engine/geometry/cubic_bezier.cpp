#include "engine/geometry/cubic_bezier.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include "engine/base/engine_utils.h"

// de Casteljau's construction at t for the cubic a b c d: the part before t is (a, q1, r1, m),
// the part after it (m, r2, q3, d). One routine for splitting, step checks and stepping, so all
// three cut a curve at exactly the same points.
struct CubicCut {
    PointF q1;
    PointF r1;
    PointF m;
    PointF r2;
    PointF q3;
};

static inline void CubicCutAt(CubicCut* cut, PointF a, PointF b, PointF c, PointF d, float t) {
    PointF q2 = PointLerp(b, c, t);
    cut->q1 = PointLerp(a, b, t);
    cut->q3 = PointLerp(c, d, t);
    cut->r1 = PointLerp(cut->q1, q2, t);
    cut->r2 = PointLerp(q2, cut->q3, t);
    cut->m = PointLerp(cut->r1, cut->r2, t);
}

// ---- Evaluation ------------------------------------------------------------------------------

void CubicBezierInit(CubicBezier* c, PointF p0, PointF p1, PointF p2, PointF p3) {
    c->p0 = p0;
    c->p1 = p1;
    c->p2 = p2;
    c->p3 = p3;
    c->A.x = 3.0f * (-p0.x + 3.0f * p1.x - 3.0f * p2.x + p3.x);
    c->A.y = 3.0f * (-p0.y + 3.0f * p1.y - 3.0f * p2.y + p3.y);
    c->B.x = 6.0f * (p0.x - 2.0f * p1.x + p2.x);
    c->B.y = 6.0f * (p0.y - 2.0f * p1.y + p2.y);
    c->C.x = 3.0f * (p1.x - p0.x);
    c->C.y = 3.0f * (p1.y - p0.y);
}

void CubicBezierPointAt(PointF* point, const CubicBezier* c, float t) {
    float u = 1.0f - t;
    float w0 = u * u * u;
    float w1 = 3.0f * t * u * u;
    float w2 = 3.0f * t * t * u;
    float w3 = t * t * t;
    point->x = w0 * c->p0.x + w1 * c->p1.x + w2 * c->p2.x + w3 * c->p3.x;
    point->y = w0 * c->p0.y + w1 * c->p1.y + w2 * c->p2.y + w3 * c->p3.y;
}

void CubicBezierTangentAt(PointF* vector, const CubicBezier* c, float t) {
    vector->x = (c->A.x * t + c->B.x) * t + c->C.x;
    vector->y = (c->A.y * t + c->B.y) * t + c->C.y;
}

float CubicBezierSpeed(const CubicBezier* c, float t) {
    PointF v;
    CubicBezierTangentAt(&v, c, t);
    return sqrtf(v.x * v.x + v.y * v.y);
}

float CubicBezierLength(const CubicBezier* c, float t0, float t1) {
    return CurveLength<CubicBezier, CubicBezierSpeed>(c, t0, t1);
}

bool CubicBezierParamAtLength(float* t, const CubicBezier* c, float s) {
    return BezierParamAtLength<CubicBezier, CubicBezierLength, CubicBezierSpeed>(t, c, s);
}

// ---- Splitting -------------------------------------------------------------------------------

void CubicBezierSplitHead(CubicBezier* head, const CubicBezier* c, float t) {
    CubicCut cut;
    CubicCutAt(&cut, c->p0, c->p1, c->p2, c->p3, t);
    CubicBezierInit(head, c->p0, cut.q1, cut.r1, cut.m);
}

void CubicBezierSplitTail(CubicBezier* tail, const CubicBezier* c, float t) {
    CubicCut cut;
    CubicCutAt(&cut, c->p0, c->p1, c->p2, c->p3, t);
    CubicBezierInit(tail, cut.m, cut.r2, cut.q3, c->p3);
}

// ---- Flattening --------------------------------------------------------------------------------

float InverseCubeRoot(float x) {
    uint32_t bits;
    memcpy(&bits, &x, sizeof bits);
    // First guess from the biased exponent alone: about 2^(-(E - 127) / 3).
    uint32_t exponent = bits >> 23;
    uint32_t guessBits = (exponent * 0x7FD55555u + 0x54AAAAD5u) & 0x7FFFFFFFu;
    float y;
    memcpy(&y, &guessBits, sizeof y);
    for (int i = 0; i < 2; ++i) y = y + (1.0f - x * y * y * y) / (3.0f * x * y * y);
    for (int i = 0; i < 3; ++i) y = y + y * (1.0f - x * y * y * y) * 0.33333334f;
    return y;
}

// Smallest and largest value over [0, 1] of the cubic Bernstein polynomial with coefficients
// 0, b1, b2, b3: the end values and the values where its derivative vanishes.
static void BernsteinRange(float* low, float* high, float b1, float b2, float b3) {
    *low = fminf(0.0f, b3);
    *high = fmaxf(0.0f, b3);
    float d0 = b1;
    float d1 = b2 - b1;
    float d2 = b3 - b2;
    float roots[2];
    uint32_t count = SolveQuadratic(&roots[0], &roots[1], d0 - 2.0f * d1 + d2, 2.0f * (d1 - d0), d0);
    for (uint32_t i = 0; i < count; ++i) {
        float t = roots[i];
        if (!(t > 0.0f && t < 1.0f)) continue;
        float u = 1.0f - t;
        float value = 3.0f * b1 * t * u * u + 3.0f * b2 * t * t * u + b3 * t * t * t;
        *low = fminf(*low, value);
        *high = fmaxf(*high, value);
    }
}

// Largest distance of the cubic piece (a, c1, c2, end) from its chord, from the exact extremes
// of its offsets across the chord and past either end of it.
static float CubicPieceDeviation(PointF a, PointF c1, PointF c2, PointF end) {
    float dx = end.x - a.x;
    float dy = end.y - a.y;
    float length = sqrtf(dx * dx + dy * dy);
    if (length > FLT_EPSILON) {
        dx /= length;
        dy /= length;
    } else {
        // No chord: measure the distance from a along the axes.
        dx = 1.0f;
        dy = 0.0f;
        length = 0.0f;
    }
    float x1 = c1.x - a.x;
    float y1 = c1.y - a.y;
    float x2 = c2.x - a.x;
    float y2 = c2.y - a.y;
    float low;
    float high;
    BernsteinRange(&low, &high, dx * x1 + dy * y1, dx * x2 + dy * y2, length);
    float beyond = fmaxf(-low, high - length);
    BernsteinRange(&low, &high, dx * y1 - dy * x1, dx * y2 - dy * x2, 0.0f);
    float across = fmaxf(-low, high);
    return sqrtf(across * across + beyond * beyond);
}

// Shortens a proposed step (fraction s of the remaining curve a, b, c, d; 1 finishes it) until
// the piece it cuts off lies within the tolerance. The tangent-based estimate of the caller
// strays near cusps, loops and strong changes of speed. Never below `minimum`. Below 1, `cut`
// is left holding the curve cut at the step returned, so the caller steps without cutting again.
static float CubicVerifiedStep(CubicCut* cut, PointF a, PointF b, PointF c, PointF d, float s, float minimum,
                               float tolerance) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        float deviation;
        if (s >= 1.0f) {
            deviation = CubicPieceDeviation(a, b, c, d);
        } else {
            CubicCutAt(cut, a, b, c, d, s);
            deviation = CubicPieceDeviation(a, cut->q1, cut->r1, cut->m);
        }
        float checked = s;
        if (FlattenStepSettled(&s, deviation, minimum, tolerance)) {
            // Settled at the floor rather than at the step checked: cut there instead.
            if (s != checked && s < 1.0f) CubicCutAt(cut, a, b, c, d, s);
            return s;
        }
    }
    // The last shrink was not checked again.
    if (s < 1.0f) CubicCutAt(cut, a, b, c, d, s);
    return s;
}

void CubicBezierFlattenPiece(DynArray* points, const CubicBezier* c, const FlatteningParams* params, bool withEnd) {
    PointF a = c->p0;
    PointF b = c->p1;
    PointF cc = c->p2;
    const PointF d = c->p3;
    FlattenAppend(points, a);
    for (uint32_t step = 0; step < KV_MAX_FLATTEN_STEPS; ++step) {
        // 1 asks to finish: no tangent to step along, or no bend left.
        float s = 1.0f;
        float vx = b.x - a.x;
        float vy = b.y - a.y;
        float length = sqrtf(vx * vx + vy * vy);
        if (length > FLT_EPSILON) {
            float nx = vx / length;
            float ny = vy / length;
            // Signed distances of the two later control points from the tangent line at a.
            float h2 = nx * (cc.y - a.y) - ny * (cc.x - a.x);
            float h3 = nx * (d.y - a.y) - ny * (d.x - a.x);
            float absH2 = fabsf(h2);
            if (h3 * h3 > params->threeOverTolerance * h2 * h2 * absH2) {
                // The cubic term dominates: 2 cbrt(tolerance / (3 |h3|)).
                s = params->twoCbrtThirdTolerance * InverseCubeRoot(fabsf(h3));
            } else if (h2 != 0.0f) {
                // The quadratic term dominates: 2 sqrt(tolerance / (3 |h2|)).
                s = params->twoSqrtThirdTolerance * (1.0f / sqrtf(absH2));
            }
        }
        float minimum = FlattenStepFloor(step);
        CubicCut cut = {};
        s = CubicVerifiedStep(&cut, a, b, cc, d, FlattenStepBounded(s, minimum), minimum, params->tolerance);
        if (s >= 1.0f) break;
        FlattenAppend(points, cut.m);
        a = cut.m;
        b = cut.r2;
        cc = cut.q3;
    }
    if (withEnd) FlattenAppend(points, d);
}

static inline bool UsableRoot(float t) {
    return FLT_EPSILON < t && t + FLT_EPSILON < 1.0f;
}

void CubicBezierFlatten(DynArray* points, const CubicBezier* c, const FlatteningParams* params, bool withEnd) {
    const PointF p0 = c->p0;
    float minX = fminf(fminf(p0.x, c->p1.x), fminf(c->p2.x, c->p3.x));
    float maxX = fmaxf(fmaxf(p0.x, c->p1.x), fmaxf(c->p2.x, c->p3.x));
    float minY = fminf(fminf(p0.y, c->p1.y), fminf(c->p2.y, c->p3.y));
    float maxY = fmaxf(fmaxf(p0.y, c->p1.y), fmaxf(c->p2.y, c->p3.y));
    float e = fmaxf(maxX - minX, maxY - minY);

    if (e <= FLT_EPSILON) {
        if (withEnd) FlattenAppend(points, p0);
        return;
    }
    if (e < KV_BEZIER_DEGENERATION_THRESHOLD) {
        FlattenUniformSamples<CubicBezier, CubicBezierPointAt>(points, c, c->p3, params, withEnd);
        return;
    }

    float inverseExtent = 1.0f / e;
    PointF u1 = {(c->p1.x - p0.x) * inverseExtent, (c->p1.y - p0.y) * inverseExtent};
    PointF u2 = {(c->p2.x - p0.x) * inverseExtent, (c->p2.y - p0.y) * inverseExtent};
    PointF u3 = {(c->p3.x - p0.x) * inverseExtent, (c->p3.y - p0.y) * inverseExtent};
    CubicBezier work = *c;
    PointF unit;
    if (fabsf(u1.x) <= FLT_EPSILON && fabsf(u1.y) <= FLT_EPSILON) {
        if (fabsf(u2.x) <= FLT_EPSILON && fabsf(u2.y) <= FLT_EPSILON) {
            // Both controls sit on p0: the straight segment p0 p3.
            FlattenAppend(points, p0);
            if (withEnd) FlattenAppend(points, c->p3);
            return;
        }
        // Move the first control a few epsilons off p0 towards p2, so the first leg has a
        // direction for the stepping.
        const float nudge = 4.0f * FLT_EPSILON;
        PointF n;
        if (fabsf(u2.x) >= fabsf(u2.y)) {
            n.x = copysignf(nudge, u2.x);
            n.y = fabsf(u2.y) <= FLT_EPSILON ? u1.y : u2.y * (nudge / fabsf(u2.x));
        } else {
            n.y = copysignf(nudge, u2.y);
            n.x = fabsf(u2.x) <= FLT_EPSILON ? u1.x : u2.x * (nudge / fabsf(u2.y));
        }
        PointF moved = {p0.x + e * n.x, p0.y + e * n.y};
        CubicBezierInit(&work, p0, moved, c->p2, c->p3);
        u1.x = (moved.x - p0.x) * inverseExtent;
        u1.y = (moved.y - p0.y) * inverseExtent;
        float length = sqrtf(u2.x * u2.x + u2.y * u2.y);
        unit.x = u2.x / length;
        unit.y = u2.y / length;
    } else {
        float length = sqrtf(u1.x * u1.x + u1.y * u1.y);
        unit.x = u1.x / length;
        unit.y = u1.y / length;
    }

    float h = e * fmaxf(fabsf(unit.x * u2.y - unit.y * u2.x), fabsf(unit.x * u3.y - unit.y * u3.x));
    if (h >= params->tolerance64) {
        CubicBezierFlattenPiece(points, &work, params, withEnd);
        return;
    }

    // Thin curve along the first leg: cut it where its position along that leg turns back, so
    // the turning points become vertices. The position is measured along the leg's direction
    // rather than along x, so the result does not depend on how the curve is rotated.
    float a1 = u1.x * unit.x + u1.y * unit.y;
    float a2 = u2.x * unit.x + u2.y * unit.y;
    float a3 = u3.x * unit.x + u3.y * unit.y;
    float roots[2];
    uint32_t rootCount = SolveQuadratic(&roots[0], &roots[1], 3.0f * (a1 - a2) + a3, 2.0f * (a2 - 2.0f * a1), a1);
    float usable[2];
    uint32_t usableCount = 0;
    if (rootCount == 2 && roots[1] < roots[0]) {
        float swap = roots[0];
        roots[0] = roots[1];
        roots[1] = swap;
    }
    for (uint32_t i = 0; i < rootCount; ++i) {
        if (!UsableRoot(roots[i])) continue;
        if (usableCount == 1 && roots[i] == usable[0]) continue;
        usable[usableCount++] = roots[i];
    }

    if (usableCount == 0) {
        CubicBezierFlattenPiece(points, &work, params, withEnd);
        return;
    }
    CubicBezier head;
    CubicBezier tail;
    CubicBezierSplitHead(&head, &work, usable[0]);
    CubicBezierSplitTail(&tail, &work, usable[0]);
    CubicBezierFlattenPiece(points, &head, params, false);
    if (usableCount == 1) {
        CubicBezierFlattenPiece(points, &tail, params, withEnd);
        return;
    }
    float t2 = (usable[1] - usable[0]) / (1.0f - usable[0]);
    CubicBezier middle;
    CubicBezier last;
    CubicBezierSplitHead(&middle, &tail, t2);
    CubicBezierSplitTail(&last, &tail, t2);
    CubicBezierFlattenPiece(points, &middle, params, false);
    CubicBezierFlattenPiece(points, &last, params, withEnd);
}
