/*
 * Handles elliptical arcs stored as centre, radii, rotation, start and end angle, and direction.
 * ArcRecordInit fills the records, normalising the angles so they are not negative; SweepOf then
 * defines how far an arc travels between them. Evaluation, length and flattening all read the
 * record through that one rule, so a change to it affects them all. Building from endpoints solves
 * for the centre in a frame where the ellipse is a unit circle. Transforming fits a new ellipse to
 * five mapped points, and goes back to the endpoint construction when the fit fails.
 */
#include "engine/geometry/elliptical_arc.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/geometry/geometry_helpers.h"
#include "engine/geometry/quad_bezier.h"

// More steps than the smallest angular step (about 0.00098 rad) needs for a full turn.
#define ARC_MAX_FLATTEN_STEPS 8192

// Both calls are platform extensions to the C library, under different names.
static inline void SinCos(float angle, float* s, float* c) {
#if defined(__APPLE__)
    __sincosf(angle, s, c);
#else
    sincosf(angle, s, c);
#endif
}

static inline bool IsDegenerate(float radius) {
    // Written as a negated comparison so that NaN, as well as zero and negative radii, counts as
    // degenerate.
    return !(radius > KV_ARC_DEGENERATE_RADIUS);
}

// With only one degenerate radius the arc is a flat segment, which callers treat separately.
static inline bool IsPointArc(const ArcRecord* arc) {
    return IsDegenerate(arc->rx) && IsDegenerate(arc->ry);
}

// Negative angles into [0, 2 pi); 2 pi or more stays as given; non-finite gives 0.
static float NormaliseAngle(float angle) {
    if (!isfinite(angle)) return 0.0f;
    // Adds just enough whole turns: -7 needs two and becomes about 5.566.
    if (angle < 0.0f) angle += ceilf(-angle / KV_ARC_TWO_PI) * KV_ARC_TWO_PI;
    // Rounding can leave the sum slightly below zero, so it is pinned to 0.
    return angle < 0.0f ? 0.0f : angle;
}

// Equal angles mean a full turn counter-clockwise but no travel clockwise. From 6 to 1 the sweep
// is about 1.283 counter-clockwise and 5 clockwise.
static float SweepOf(float start, float end, bool ccw) {
    if (ccw) return start < end ? end - start : end - start + KV_ARC_TWO_PI;
    return start >= end ? start - end : start - end + KV_ARC_TWO_PI;
}

// Start and end angles computed independently can coincide in single precision, or cross by a
// rounding step, for an arc whose true sweep is nearly nothing or nearly a full turn. The sweep
// rule then reads a tiny counter-clockwise arc as a full ellipse, or a nearly full clockwise
// one as nothing. The large flag says which was meant (a small arc never sweeps more than pi, a
// large one never less), so the end angle is moved the least needed to give that reading.
static float SettleEndAngle(float start, float end, bool ccw, bool large) {
    float sweep = SweepOf(start, end, ccw);
    // The limits of 1.5 pi and 0.5 pi lie well away from pi, so an ordinary half turn with a
    // little rounding error is left alone. Only a sweep that contradicts the flag is changed, to
    // nearly zero here and to a nearly full or full turn below.
    if (!large && sweep > 1.5f * KV_ARC_PI) return ccw ? nextafterf(start, FLT_MAX) : start;
    if (large && sweep < 0.5f * KV_ARC_PI) return ccw ? start : nextafterf(start, FLT_MAX);
    return end;
}

// ---- Records ---------------------------------------------------------------------------------

void ArcRecordInit(ArcRecord* out, const float centre[2], uint8_t ccw, float rx, float ry, float rotation,
                   float startAngle, float endAngle) {
    out->cx = centre[0];
    out->cy = centre[1];
    out->rx = rx;
    out->ry = ry;
    out->rotation = rotation;
    // Cached here so that evaluating a point needs only the sine and cosine of its own angle.
    SinCos(rotation, &out->sinRotation, &out->cosRotation);
    out->startAngle = NormaliseAngle(startAngle);
    out->endAngle = NormaliseAngle(endAngle);
    out->ccw = ccw ? 1 : 0;
}

// Both radii are zero, which IsPointArc recognises; evaluation then returns the centre.
static void PointArc(ArcRecord* out, float x, float y) {
    const float centre[2] = {x, y};
    ArcRecordInit(out, centre, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

void ArcFromEndpoints(ArcRecord* out, const float p0[2], const float p1[2], bool large, bool ccw, float rx, float ry,
                      float rotation) {
    float x0 = SanitizeFloat(p0[0]);
    float y0 = SanitizeFloat(p0[1]);
    float x1 = SanitizeFloat(p1[0]);
    float y1 = SanitizeFloat(p1[1]);
    rx = SanitizeFloat(rx);
    ry = SanitizeFloat(ry);
    rotation = SanitizeFloat(rotation);
    float dx = x1 - x0;
    float dy = y1 - y0;
    bool rxDegenerate = IsDegenerate(rx);
    bool ryDegenerate = IsDegenerate(ry);

    // With coincident points the chord has no direction to place a centre by, so the arc collapses
    // to its start point.
    if (!(fabsf(dx) > FLT_EPSILON || fabsf(dy) > FLT_EPSILON) || (rxDegenerate && ryDegenerate)) {
        PointArc(out, x0, y0);
        return;
    }
    if (rxDegenerate || ryDegenerate) {
        // Flat arc: the chord traversed once, P(pi) = p0 and P(0) = p1.
        const float middle[2] = {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f};
        float halfChord = Hypotenuse(middle[0] - x0, middle[1] - y0);
        // The chord lies along the rotated x axis with half its length as rx. From (0, 0) to (4,
        // 0) the centre is (2, 0) and rx is 2, so angle pi gives x = 0 and angle 0 gives x = 4.
        // Going from pi to 0 is half a turn in either direction, so ccw does not alter the path.
        ArcRecordInit(out, middle, ccw ? 1 : 0, halfChord, 0.0f, atan2f(dy, dx), KV_ARC_PI, 0.0f);
        if (!isfinite(out->cx) || !isfinite(out->cy) || !isfinite(out->rx)) PointArc(out, x0, y0);
        return;
    }

    float a = rx;
    float b = ry;
    // Limits how flat the ellipse can be before the coordinates are divided by each radius. At
    // most one of the two lines takes effect.
    if (a > KV_ARC_MAX_RADIUS_RATIO * b) a = KV_ARC_MAX_RADIUS_RATIO * b;
    if (b > KV_ARC_MAX_RADIUS_RATIO * a) b = KV_ARC_MAX_RADIUS_RATIO * a;
    float sinTheta;
    float cosTheta;
    SinCos(rotation, &sinTheta, &cosTheta);

    // Both points in the frame where the ellipse is the unit circle.
    float u0 = (x0 * cosTheta + y0 * sinTheta) / a;
    float w0 = (-x0 * sinTheta + y0 * cosTheta) / b;
    float u1 = (x1 * cosTheta + y1 * sinTheta) / a;
    float w1 = (-x1 * sinTheta + y1 * cosTheta) / b;
    float du = u1 - u0;
    float dw = w1 - w0;
    float d = Hypotenuse(du, dw);
    // The centre offset below divides by d, so points that merge in the unit frame, or overflow
    // there, cannot be solved.
    if (!(d > FLT_EPSILON) || !isfinite(d)) {
        PointArc(out, x0, y0);
        return;
    }

    float scale;
    float centre1[2];  // unit-frame centres
    float centre2[2];
    float start1;
    float end1;
    float start2;
    float end2;
    if (d > 2.0f) {
        // Radii too small for the points: scaled up until the chord is a diameter.
        scale = d * 0.5f;
        // Shrinks the points until their chord is 2 long: d = 4 gives k = 0.5 and scale = 2. The
        // centre is then the chord's midpoint, and both candidates are the same.
        float k = 2.0f / d;
        centre1[0] = k * (u0 + u1) * 0.5f;
        centre1[1] = k * (w0 + w1) * 0.5f;
        centre2[0] = centre1[0];
        centre2[1] = centre1[1];
        start1 = atan2f(k * w0 - centre1[1], k * u0 - centre1[0]);
        end1 = atan2f(k * w1 - centre1[1], k * u1 - centre1[0]);
        start2 = start1;
        end2 = end1;
    } else {
        scale = 1.0f;
        // Distance from the chord's midpoint to a centre, divided by d because (dw, -du) has
        // length d. For d = 1 it is about 0.866; for d = 2 it is 0 and the two centres meet.
        float q = sqrtf(4.0f - d * d) / (2.0f * d);
        float mu = (u0 + u1) * 0.5f;
        float mw = (w0 + w1) * 0.5f;
        centre1[0] = mu + q * dw;
        centre1[1] = mw - q * du;
        centre2[0] = mu - q * dw;
        centre2[1] = mw + q * du;
        start1 = atan2f(w0 - centre1[1], u0 - centre1[0]);
        end1 = atan2f(w1 - centre1[1], u1 - centre1[0]);
        start2 = atan2f(w0 - centre2[1], u0 - centre2[0]);
        end2 = atan2f(w1 - centre2[1], u1 - centre2[0]);
    }

    float sa = scale * a;
    float sb = scale * b;
    // Undoes the unit-frame mapping in reverse order: scale by the radii first, then rotate.
    float c1[2] = {cosTheta * (sa * centre1[0]) - sinTheta * (sb * centre1[1]),
                   sinTheta * (sa * centre1[0]) + cosTheta * (sb * centre1[1])};
    float c2[2] = {cosTheta * (sa * centre2[0]) - sinTheta * (sb * centre2[1]),
                   sinTheta * (sa * centre2[0]) + cosTheta * (sb * centre2[1])};

    // Cross product of the vectors from the first centre to p0 and p1: positive when the short way
    // round is counter-clockwise. The first centre is used when the requested size and direction
    // agree with that, otherwise the second. From (0, 0) to (1, 0) with unit radii, k1 is
    // negative, so a small counter-clockwise arc takes the second centre, (0.5, 0.866). When k1 is
    // 0 the chord is a diameter and the centres coincide, so either choice works.
    float k1 = (x0 - c1[0]) * (y1 - c1[1]) - (y0 - c1[1]) * (x1 - c1[0]);
    bool groupA = (!large && k1 > 0.0f) || (large && k1 < 0.0f);
    bool useFirst = groupA ? ccw : !ccw;
    const float* centre = useFirst ? c1 : c2;
    float start = NormaliseAngle(useFirst ? start1 : start2);
    float end = NormaliseAngle(useFirst ? end1 : end2);
    end = SettleEndAngle(start, end, ccw, large);
    // Very large radii or coordinates can overflow while scaling back, so this is tested before
    // the record is written.
    if (!isfinite(centre[0]) || !isfinite(centre[1]) || !isfinite(sa) || !isfinite(sb)) {
        PointArc(out, x0, y0);
        return;
    }
    ArcRecordInit(out, centre, ccw ? 1 : 0, sa, sb, rotation, start, end);
}

// ---- Evaluation ------------------------------------------------------------------------------

void ArcPointAtAngle(float out[2], const ArcRecord* arc, float angle) {
    // The angle is parametric, applied before the radii stretch the circle, and so differs from
    // the polar direction of the point unless the radii are equal.
    float s;
    float c;
    SinCos(angle, &s, &c);
    float x = arc->rx * c;
    float y = arc->ry * s;
    out[0] = arc->cx + arc->cosRotation * x - arc->sinRotation * y;
    out[1] = arc->cy + arc->sinRotation * x + arc->cosRotation * y;
}

bool ArcAngleInSweep(const ArcRecord* arc, float angle) {
    // Only negative angles are brought into range; others are compared as given.
    if (angle < 0.0f) angle = NormaliseAngle(angle);
    float s = arc->startAngle;
    float e = arc->endAngle;
    if (arc->ccw) {
        // The sweep passes through 2 pi back to 0, so either side of the gap qualifies: from 5 to
        // 1, angles 6 and 0.5 are inside and 3 is outside. The clockwise case below mirrors this.
        if (s >= e) return s <= angle || angle <= e;
        return s <= angle && angle <= e;
    }
    if (s >= e) return e <= angle && angle <= s;
    return e <= angle || angle <= s;
}

float ArcSweepAngle(const ArcRecord* arc) {
    return SweepOf(arc->startAngle, arc->endAngle, arc->ccw != 0);
}

// The parametric angle at t in [0, 1], exact at both ends.
static float AngleAt(const ArcRecord* arc, float t) {
    float s = arc->startAngle;
    float e = arc->endAngle;
    float a;
    if (arc->ccw) {
        if (s >= e) {
            // From 5 to 1 the sweep is about 2.283, so t = 0.75 gives 6.712, reduced to 0.429.
            a = (e - s + KV_ARC_TWO_PI) * t + s;
            if (a > KV_ARC_TWO_PI) a -= KV_ARC_TWO_PI;
        } else {
            // The second half is measured back from the end angle, so t = 1 returns it without
            // rounding error.
            a = t > 0.5f ? e + (1.0f - t) * (s - e) : (e - s) * t + s;
        }
    } else {
        if (s < e) {
            // The total step is negative here: from 1 to 5 it is about -2.283, so t = 0.5 gives
            // -0.142, raised to 6.142.
            a = (e - s - KV_ARC_TWO_PI) * t + s;
            if (a < 0.0f) a += KV_ARC_TWO_PI;
        } else {
            a = (e - s) * t + s;
        }
    }
    return a;
}

void ArcPointAt(float out[2], const ArcRecord* arc, float t) {
    if (IsPointArc(arc)) {
        out[0] = arc->cx;
        out[1] = arc->cy;
        return;
    }
    ArcPointAtAngle(out, arc, AngleAt(arc, t));
}

// Derivative with respect to t rather than the angle, hence the factor of the signed sweep.
// ArcSpeed depends on this, since integrating it over t has to yield the arc length.
void ArcTangentAt(float out[2], const ArcRecord* arc, float t) {
    if (IsPointArc(arc)) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        return;
    }
    float sweep = ArcSweepAngle(arc);
    if (!arc->ccw) sweep = -sweep;
    float s;
    float c;
    SinCos(AngleAt(arc, t), &s, &c);
    float x = -arc->rx * s;
    float y = arc->ry * c;
    out[0] = sweep * (arc->cosRotation * x - arc->sinRotation * y);
    out[1] = sweep * (arc->sinRotation * x + arc->cosRotation * y);
}

float ArcSpeed(const ArcRecord* arc, float t) {
    float v[2];
    ArcTangentAt(v, arc, t);
    return sqrtf(v[0] * v[0] + v[1] * v[1]);
}

float ArcLength(const ArcRecord* arc, float t0, float t1) {
    if (IsPointArc(arc)) return 0.0f;
    return CurveLength<ArcRecord, ArcSpeed>(arc, t0, t1);
}

bool ArcParamAtLength(float* t, const ArcRecord* arc, float length) {
    if (IsPointArc(arc)) {
        *t = 0.0f;
        return true;
    }
    float total = ArcLength(arc, 0.0f, 1.0f);
    // The negated test also catches NaN. Without a usable total there is nothing to divide by, so
    // the start is reported as the answer.
    if (!(total >= FLT_MIN) || total > FLT_MAX) {
        *t = 0.0f;
        return true;
    }
    // The proportional guess is already right for a circle, where speed is constant; Newton steps
    // correct it for other ellipses.
    float param = ClampUnit(length / total);
    for (int step = 0; step < KV_LENGTH_NEWTON_MAX_STEPS; ++step) {
        float err = ArcLength(arc, 0.0f, param) - length;
        // This bound is so small that it amounts to an exact match. False therefore means the
        // steps ran out, with *t holding the last estimate.
        if (fabsf(err / total) < FLT_MIN) {
            *t = param;
            return true;
        }
        // The derivative of length by parameter is the speed, which gives the Newton step.
        // Clamping keeps an overshoot on the arc.
        param = ClampUnit(param - err * (1.0f / ArcSpeed(arc, param)));
    }
    *t = param;
    return false;
}

// ---- Flattening --------------------------------------------------------------------------------

static inline void AppendArcPoint(DynArray* points, const ArcRecord* arc, float angle) {
    float p[2];
    ArcPointAtAngle(p, arc, angle);
    FlattenAppendPoint(points, p[0], p[1]);
}

void ArcFlatten(DynArray* points, const ArcRecord* arc, const FlatteningParams* params, bool appendEnd) {
    bool rxDegenerate = IsDegenerate(arc->rx);
    bool ryDegenerate = IsDegenerate(arc->ry);
    // A point is appended once, whatever appendEnd says.
    if (rxDegenerate && ryDegenerate) {
        FlattenAppendPoint(points, arc->cx, arc->cy);
        return;
    }
    if (rxDegenerate || ryDegenerate) {
        AppendArcPoint(points, arc, arc->startAngle);
        AppendArcPoint(points, arc, arc->endAngle);
        return;
    }

    // Angular step whose chord stays within the tolerance on a circle of the larger radius.
    float m = fmaxf(arc->rx, arc->ry);
    float limit = m * (1.0f - FLT_EPSILON);
    float tolerance = params->tolerance;
    float clamped;
    // Keeps the tolerance below the radius and above zero, so the acosf argument stays in range
    // and the step does not vanish.
    if (tolerance > limit) {
        clamped = limit;
    } else {
        clamped = tolerance > FLT_EPSILON ? tolerance : FLT_EPSILON;
    }
    float r = clamped / m;
    if (!(fabsf(r) > FLT_EPSILON)) r = FLT_EPSILON;
    // A chord over angle theta strays from a circle by m * (1 - cos(theta / 2)); this solves that
    // for theta. Radius 100 with tolerance 0.25 gives about 0.1414, so half a turn has a ratio of
    // 22.2 and takes 23 steps.
    float theta = 2.0f * acosf(1.0f - r);

    float sweep = ArcSweepAngle(arc);
    float ratio = sweep / theta;
    // At least three steps are taken however loose the tolerance is. The upper bound is tested
    // before the cast, so a huge ratio never reaches the integer conversion.
    int32_t n = 3;
    if (ratio > 3.0f) n = ratio < static_cast<float>(ARC_MAX_FLATTEN_STEPS) ? static_cast<int32_t>(ceilf(ratio))
                                                                             : ARC_MAX_FLATTEN_STEPS;
    float delta = sweep / static_cast<float>(n);
    if (!arc->ccw) delta = -delta;

    float s = arc->startAngle;
    float e = arc->endAngle;
    float sinA;
    float cosA;
    // These values also seed the rotation in the loop below, so they must be those of the start
    // angle.
    SinCos(s, &sinA, &cosA);
    FlattenAppendPoint(points, arc->cx + arc->cosRotation * arc->rx * cosA - arc->sinRotation * arc->ry * sinA,
                       arc->cy + arc->sinRotation * arc->rx * cosA + arc->cosRotation * arc->ry * sinA);
    // A point a thousandth of a step inside each end gives the stroker the end directions.
    AppendArcPoint(points, arc, s + 0.001f * delta);

    // Interior points by rotating the unit parametric vector; renormalising each step keeps the
    // rounding of cos^2 + sin^2 from growing the radius over thousands of steps.
    float sinDelta;
    float cosDelta;
    SinCos(delta, &sinDelta, &cosDelta);
    for (int32_t k = 1; k < n; ++k) {
        float c = cosA * cosDelta - sinA * sinDelta;
        float sn = sinA * cosDelta + cosA * sinDelta;
        // Approximates 1 / sqrt(L) near L = 1 without a square root: a squared length of 1.0002
        // gives 0.9999.
        float correction = 1.5f - 0.5f * (c * c + sn * sn);
        cosA = c * correction;
        sinA = sn * correction;
        float x = arc->rx * cosA;
        float y = arc->ry * sinA;
        FlattenAppendPoint(points, arc->cx + arc->cosRotation * x - arc->sinRotation * y,
                           arc->cy + arc->sinRotation * x + arc->cosRotation * y);
    }

    // Both end points are computed from the end angle itself, so drift from the loop does not
    // reach them. Without appendEnd the polyline stops at this one, just short of the end.
    AppendArcPoint(points, arc, e - 0.001f * delta);
    if (appendEnd) AppendArcPoint(points, arc, e);
}

// ---- Transform ---------------------------------------------------------------------------------

// cos and sin of 8.6 + 72 k degrees: five points spread round the ellipse for the conic fit.
static const float kSampleCos[5] = {0.98875642f, 0.16332333f, -0.88781792f, -0.71202010f, 0.44776946f};
static const float kSampleSin[5] = {0.14953503f, 0.98657262f, 0.46019486f, -0.70215905f, -0.89414907f};

// Offset of the point at (cos a, sin a) from the centre, mapped by the 2x2 part of m.
static void MappedOffset(float out[2], const float m[9], const ArcRecord* arc, float c, float s) {
    // The translation is left out here, so the fitted conic stays centred on the origin;
    // ArcTransform maps the centre separately.
    float x = arc->rx * c;
    float y = arc->ry * s;
    float ox = arc->cosRotation * x - arc->sinRotation * y;
    float oy = arc->sinRotation * x + arc->cosRotation * y;
    out[0] = m[0] * ox + m[1] * oy;
    out[1] = m[3] * ox + m[4] * oy;
}

// Maps just the two endpoints and solves for a centre again with the old radii, rotation and
// direction. ArcFromEndpoints enlarges the radii if the mapped points are too far apart for them.
static void ArcTransformFallback(ArcRecord* out, const float m[9], const ArcRecord* arc) {
    float start[2];
    float end[2];
    ArcPointAtAngle(start, arc, arc->startAngle);
    ArcPointAtAngle(end, arc, arc->endAngle);
    const float mappedStart[2] = {m[0] * start[0] + m[1] * start[1] + m[2], m[3] * start[0] + m[4] * start[1] + m[5]};
    const float mappedEnd[2] = {m[0] * end[0] + m[1] * end[1] + m[2], m[3] * end[0] + m[4] * end[1] + m[5]};
    bool large = ArcSweepAngle(arc) > KV_ARC_PI;
    ArcFromEndpoints(out, mappedStart, mappedEnd, large, arc->ccw != 0, arc->rx, arc->ry, arc->rotation);
}

void ArcTransform(ArcRecord* out, const float m[9], const ArcRecord* arc) {
    float conic[25];
    for (int k = 0; k < 5; ++k) {
        float d[2];
        MappedOffset(d, m, arc, kSampleCos[k], kSampleSin[k]);
        float* row = conic + 5 * k;
        // One equation per point: A x^2 + 2B xy + C y^2 + 2D x + 2E y = -1. Five points settle the
        // five unknowns once the constant term is fixed at 1.
        row[0] = d[0] * d[0];
        row[1] = 2.0f * d[0] * d[1];
        row[2] = d[1] * d[1];
        row[3] = 2.0f * d[0];
        row[4] = 2.0f * d[1];
    }
    float inverse[25];
    float det = 0.0f;
    // Inversion fails, for example, when the matrix flattens the ellipse to a line, as the samples
    // then no longer determine a conic.
    if (!Matrix5Invert(inverse, &det, conic)) {
        ArcTransformFallback(out, m, arc);
        return;
    }
    // A c = (-1, ..., -1): each coefficient is minus a row sum of the inverse.
    float coefficient[5];
    for (int i = 0; i < 5; ++i) coefficient[i] = -SumFloats(inverse + 5 * i, 5);
    const float quadric[9] = {coefficient[0], coefficient[1], coefficient[3], coefficient[1], coefficient[2],
                              coefficient[4], coefficient[3], coefficient[4], 1.0f};
    for (int i = 0; i < 9; ++i) {
        if (!isfinite(quadric[i])) {
            ArcTransformFallback(out, m, arc);
            return;
        }
    }

    float pairs[3][2];
    float vectors[3][3];
    SymmetricEigen3(pairs[0], pairs[1], pairs[2], vectors[0], vectors[1], vectors[2], quadric);
    // The eigenvector with the largest third component belongs to the constant term; the other
    // two, in the routine's order, are the ellipse's axes.
    int constant = 0;
    for (int i = 1; i < 3; ++i) {
        if (fabsf(vectors[i][2]) > fabsf(vectors[constant][2])) constant = i;
    }
    // Picks the two indices other than constant, in ascending order: 0 leaves 1 and 2, 1 leaves 0
    // and 2, 2 leaves 0 and 1.
    int first = constant == 0 ? 1 : 0;
    int second = constant == 2 ? 1 : 2;
    float phi = atan2f(vectors[first][1], vectors[first][0]);
    // A radius is one over the square root of its eigenvalue's magnitude: radii 2 and 1 have
    // magnitudes 0.25 and 1. The floor prevents division by zero. newRx has to use the same
    // eigenvector as phi.
    float newRx = sqrtf(1.0f / fmaxf(fabsf(pairs[first][0]), FLT_EPSILON));
    float newRy = sqrtf(1.0f / fmaxf(fabsf(pairs[second][0]), FLT_EPSILON));
    if (!(newRx >= FLT_EPSILON)) newRx = FLT_EPSILON;
    if (!(newRy >= FLT_EPSILON)) newRy = FLT_EPSILON;

    float sinPhi;
    float cosPhi;
    SinCos(phi, &sinPhi, &cosPhi);
    float angles[2];
    const float ends[2] = {arc->startAngle, arc->endAngle};
    for (int i = 0; i < 2; ++i) {
        float c;
        float s;
        SinCos(ends[i], &s, &c);
        float d[2];
        MappedOffset(d, m, arc, c, s);
        // Turns the mapped end into the new ellipse's axes and divides by the radii to get its
        // parametric angle. This uses the radii as fitted, so it has to come before the limits
        // applied below.
        float u = d[0] * cosPhi + d[1] * sinPhi;
        float v = -d[0] * sinPhi + d[1] * cosPhi;
        angles[i] = NormaliseAngle(atan2f(v / newRy, u / newRx));
    }

    // A matrix that reverses orientation reverses the direction of travel.
    double orientation = static_cast<double>(m[0]) * m[4] - static_cast<double>(m[1]) * m[3];
    bool ccw = arc->ccw != 0;
    // A mirror such as m[0] = -1, m[4] = 1 has determinant -1 and flips the flag. Each product of
    // two floats is exact in double, so the sign survives near cancellation.
    if (orientation <= 0.0) ccw = !ccw;

    if (newRx < KV_ARC_DEGENERATE_RADIUS) newRx = KV_ARC_DEGENERATE_RADIUS;
    if (newRy < KV_ARC_DEGENERATE_RADIUS) newRy = KV_ARC_DEGENERATE_RADIUS;
    if (newRx > KV_ARC_MAX_RADIUS_RATIO * newRy) newRx = KV_ARC_MAX_RADIUS_RATIO * newRy;
    if (newRy > KV_ARC_MAX_RADIUS_RATIO * newRx) newRy = KV_ARC_MAX_RADIUS_RATIO * newRx;

    const float centre[2] = {SanitizeFloat(m[0] * arc->cx + m[1] * arc->cy + m[2]),
                             SanitizeFloat(m[3] * arc->cx + m[4] * arc->cy + m[5])};
    // Taken from the source arc, since an invertible linear map keeps a sweep on the same side of
    // half a turn. SettleEndAngle needs it together with the new direction, so ccw must already be
    // final.
    bool large = ArcSweepAngle(arc) > KV_ARC_PI;
    float end = SettleEndAngle(angles[0], angles[1], ccw, large);
    ArcRecordInit(out, centre, ccw ? 1 : 0, newRx, newRy, phi, angles[0], end);
}
