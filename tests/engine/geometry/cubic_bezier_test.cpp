/*
 * Checks the cubic Bezier routines against results worked out by algebra, against a
 * double-precision evaluation of the same control points, and against each other. Small helpers
 * build a curve, flatten it into a vector of points and supply the reference curve as a function
 * of t in [0, 1]. The first tests cover evaluation, arc length, splitting and the inverse cube
 * root. The flattening tests then go from degenerate and folded shapes to random curves, where the
 * distance between polyline and curve is measured, and end with extreme tolerances and
 * coordinates, which must still give a bounded number of points.
 */
#include "engine/geometry/cubic_bezier.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <vector>

#include "engine/base/engine_utils.h"
#include "support/curve_check.h"

namespace {

using curve_check::Point;
using curve_check::PointArray;

PointF P(float x, float y) {
    PointF p;
    p.x = x;
    p.y = y;
    return p;
}

CubicBezier Cubic(PointF p0, PointF p1, PointF p2, PointF p3) {
    CubicBezier c;
    CubicBezierInit(&c, p0, p1, p2, p3);
    return c;
}

// Weights the four stored control points with the Bernstein polynomials in double, sharing no
// evaluation code with the engine. At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8. The curve is
// captured by value, so the function stays valid after the caller's curve is gone.
curve_check::CurveFunction TrueCubic(const CubicBezier& c) {
    return [c](double t) {
        double u = 1.0 - t;
        double w0 = u * u * u, w1 = 3 * t * u * u, w2 = 3 * t * t * u, w3 = t * t * t;
        return Point{w0 * c.p0.x + w1 * c.p1.x + w2 * c.p2.x + w3 * c.p3.x,
                     w0 * c.p0.y + w1 * c.p1.y + w2 * c.p2.y + w3 * c.p3.y};
    };
}

// Returns a vector that outlives the local engine array. The out-of-memory flag is checked here
// because a polyline cut short could otherwise pass for a coarse one.
std::vector<Point> Flatten(const CubicBezier& c, const FlatteningParams& params, bool withEnd) {
    PointArray points;
    CubicBezierFlatten(&points.array, &c, &params, withEnd);
    EXPECT_EQ(points.array.outOfMemory, 0u);
    return points.Points();
}

// Kappa of the cubic quarter circle that meets the circle at 45 degrees.
const float kKappa = 0.5522847498f;

TEST(CubicBezier, InitPointAndTangent) {
    // The end tangents do not depend on where the curve starts.
    for (PointF p0 : {P(0, 0), P(-30, 7), P(1000, -1000)}) {
        // The first control moves with p0, so the start tangent 3 (p1 - p0) is (9, 3) for each
        // start. The end tangent is 3 (p3 - p2) = 3 (4, -2) = (12, -6), without p0 in it.
        CubicBezier c = Cubic(p0, P(p0.x + 3, p0.y + 1), P(10, 20), P(14, 18));
        PointF v;
        CubicBezierTangentAt(&v, &c, 0.0f);
        EXPECT_FLOAT_EQ(v.x, 9.0f);
        EXPECT_FLOAT_EQ(v.y, 3.0f);
        CubicBezierTangentAt(&v, &c, 1.0f);
        EXPECT_NEAR(v.x, 12.0f, 1e-3f);
        EXPECT_NEAR(v.y, -6.0f, 1e-3f);
    }
    CubicBezier c = Cubic(P(0, 0), P(0, 10), P(10, 10), P(10, 0));
    PointF p;
    CubicBezierPointAt(&p, &c, 0.5f);
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    EXPECT_FLOAT_EQ(p.y, 7.5f);
}

TEST(CubicBezier, LengthOfCircleQuadrants) {
    // Four quarter-circle cubics of radius 100: within 0.03% of the circle's length.
    const float r = 100.0f;
    CubicBezier quarter = Cubic(P(r, 0), P(r, kKappa * r), P(kKappa * r, r), P(0, r));
    float length = CubicBezierLength(&quarter, 0.0f, 1.0f);
    EXPECT_NEAR(4.0 * length, 2.0 * M_PI * r, 2.0 * M_PI * r * 3e-4);
    // Symmetric halves have equal lengths.
    EXPECT_NEAR(CubicBezierLength(&quarter, 0.0f, 0.5f), 0.5f * length, 1e-3f);
    // A straight cubic with evenly spaced controls: the chord.
    CubicBezier line = Cubic(P(0, 0), P(1, 2), P(2, 4), P(3, 6));
    EXPECT_NEAR(CubicBezierLength(&line, 0.0f, 1.0f), sqrtf(45.0f), 1e-5f);
}

TEST(CubicBezier, ParamAtLength) {
    const float r = 100.0f;
    CubicBezier quarter = Cubic(P(r, 0), P(r, kKappa * r), P(kKappa * r, r), P(0, r));
    float total = CubicBezierLength(&quarter, 0.0f, 1.0f);
    // Starts outside [0, 1], so the check for 0 fails if the call leaves t unwritten.
    float t = -1.0f;
    EXPECT_TRUE(CubicBezierParamAtLength(&t, &quarter, 0.0f));
    EXPECT_FLOAT_EQ(t, 0.0f);
    CubicBezierParamAtLength(&t, &quarter, total);
    EXPECT_NEAR(t, 1.0f, 1e-5f);
    // The quarter is symmetric: half its length is at t = 0.5.
    CubicBezierParamAtLength(&t, &quarter, 0.5f * total);
    EXPECT_NEAR(t, 0.5f, 1e-4f);
    CubicBezier line = Cubic(P(0, 0), P(1, 2), P(2, 4), P(3, 6));
    CubicBezierParamAtLength(&t, &line, 0.4f * sqrtf(45.0f));
    EXPECT_NEAR(t, 0.4f, 1e-5f);
}

TEST(CubicBezier, SplitHalvesShareTheirJoin) {
    CubicBezier c = Cubic(P(0, 0), P(17, 40), P(-3, 9), P(31, -12));
    for (float t : {0.1f, 0.37f, 0.5f, 0.93f}) {
        CubicBezier head;
        CubicBezier tail;
        CubicBezierSplitHead(&head, &c, t);
        CubicBezierSplitTail(&tail, &c, t);
        // The join is compared exactly, without a tolerance: pieces drawn one after the other must
        // not leave a gap. Closeness to the original curve is a separate check with room for
        // rounding.
        EXPECT_EQ(head.p3.x, tail.p0.x);
        EXPECT_EQ(head.p3.y, tail.p0.y);
        EXPECT_EQ(head.p0.x, c.p0.x);
        EXPECT_EQ(tail.p3.y, c.p3.y);
        PointF expected;
        CubicBezierPointAt(&expected, &c, t);
        EXPECT_NEAR(head.p3.x, expected.x, 1e-4f);
        EXPECT_NEAR(head.p3.y, expected.y, 1e-4f);
        // The head reparametrised: its midpoint is the curve at t / 2.
        PointF mid;
        CubicBezierPointAt(&mid, &head, 0.5f);
        CubicBezierPointAt(&expected, &c, 0.5f * t);
        EXPECT_NEAR(mid.x, expected.x, 1e-4f);
        EXPECT_NEAR(mid.y, expected.y, 1e-4f);
    }
}

TEST(CubicBezier, InverseCubeRoot) {
    for (float x : {1.0f, 8.0f, 0.125f, 3.0f, 1e-20f, 7.7e-12f, 1e20f, 3e37f, 1.5e-37f}) {
        // The bound is relative, expected * 1e-6, because the results span many magnitudes: 8
        // gives 0.5, while 1e-20 gives about 4.6e6.
        float expected = static_cast<float>(pow(static_cast<double>(x), -1.0 / 3.0));
        EXPECT_NEAR(InverseCubeRoot(x), expected, expected * 1e-6f) << x;
    }
}

TEST(CubicBezierFlatten, DegenerateShapes) {
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    // Both controls on the start: the straight segment.
    std::vector<Point> points = Flatten(Cubic(P(2, 3), P(2, 3), P(2, 3), P(50, -20)), params, true);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(static_cast<float>(points[1].x), 50.0f);
    // All within FLT_EPSILON: one point with the end, nothing without.
    CubicBezier dot = Cubic(P(1, 1), P(1, 1), P(1 + FLT_EPSILON, 1), P(1, 1));
    // A curve this small collapses to its end point, so without the end the polyline is empty and
    // has no front() or back() to read.
    EXPECT_EQ(Flatten(dot, params, true).size(), 1u);
    EXPECT_TRUE(Flatten(dot, params, false).empty());
    // Tiny: uniform samples (capped at 256) and the end.
    CubicBezier tiny = Cubic(P(0, 0), P(0.00003f, 0.00006f), P(0.00007f, 0.00001f), P(0.00009f, 0));
    params.degenerateSampleCount = 5;
    points = Flatten(tiny, params, true);
    // Five uniform samples start at t = 0 and lie 1/5 apart, and the end makes six points. Index 1
    // is therefore the curve at t = 0.2.
    ASSERT_EQ(points.size(), 6u);
    PointF second;
    CubicBezierPointAt(&second, &tiny, 0.2f);
    EXPECT_NEAR(points[1].y, second.y, 1e-12);
    params.degenerateSampleCount = 300;
    EXPECT_EQ(Flatten(tiny, params, true).size(), 257u);
}

TEST(CubicBezierFlatten, FirstControlOnStartIsMovedTowardsTheSecond) {
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    // With p1 on p0 the derivative at t = 0 is zero and gives no start direction. Comparing with a
    // curve whose control is already moved pins down both the size and the direction of the shift.
    CubicBezier c = Cubic(P(0, 0), P(0, 0), P(100, 40), P(100, 100));
    // e = 100; the larger component of u2 is x, so the control moves by 4 eps e along x and
    // keeps the direction of p2 (computed as the flattener does, from u2 = (p2 - p0) / e).
    float inverseExtent = 1.0f / 100.0f;
    float u2x = 100.0f * inverseExtent;
    float u2y = 40.0f * inverseExtent;
    // In units of e the shift is 4 eps in x and 0.4 * 4 eps = 1.6 eps in y, which puts the moved
    // control at (400 eps, 160 eps). Changing the order of these operations could change the
    // rounding.
    float nx = 4.0f * FLT_EPSILON;
    float ny = u2y * (nx / u2x);
    CubicBezier moved = Cubic(P(0, 0), P(100 * nx, 100 * ny), P(100, 40), P(100, 100));
    PointArray expected;
    // Calls the piece routine directly, so the expected points come from the moved curve as given,
    // without the adjustment under test.
    CubicBezierFlattenPiece(&expected.array, &moved, &params, true);
    std::vector<Point> actual = Flatten(c, params, true);
    std::vector<Point> wanted = expected.Points();
    ASSERT_EQ(actual.size(), wanted.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_FLOAT_EQ(static_cast<float>(actual[i].x), static_cast<float>(wanted[i].x));
        EXPECT_FLOAT_EQ(static_cast<float>(actual[i].y), static_cast<float>(wanted[i].y));
    }
    EXPECT_GT(actual.size(), 4u);
}

// Largest coordinate along `direction` over the polyline.
double ReachAlong(const std::vector<Point>& points, double dx, double dy) {
    double best = -1e30;
    for (const Point& p : points) best = fmax(best, p.x * dx + p.y * dy);
    return best;
}

TEST(CubicBezierFlatten, ThinFoldsKeepTheirTurningPoints) {
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    // x(t) = 30 t (1 - t) + 5 t^3 turns at t = 2 - sqrt(2), reaching 8.2843.
    const double reach = 30 * (2 - sqrt(2.0)) * (sqrt(2.0) - 1) + 5 * pow(2 - sqrt(2.0), 3);
    // x'(t) = 30 - 60 t + 15 t^2 is zero at t = 0.586. The curve runs out to 8.28 and back to 5 on
    // one line, so distance from that line alone cannot reveal the fold.
    std::vector<Point> horizontal = Flatten(Cubic(P(0, 0), P(10, 0), P(10, 0), P(5, 0)), params, true);
    // The bound of 1e-4 is far below the flattening tolerance of 0.25, so the turning point has to
    // be a vertex, not just lie near a segment.
    EXPECT_NEAR(ReachAlong(horizontal, 1, 0), reach, 1e-4);
    // The same curve standing upright, and turned by other angles, keeps the same turning point
    // and the same number of points.
    for (double degrees : {90.0, 30.0, 135.0, 200.0, -60.0}) {
        double a = degrees * M_PI / 180.0;
        float c = static_cast<float>(cos(a));
        float s = static_cast<float>(sin(a));
        CubicBezier turned = Cubic(P(0, 0), P(10 * c, 10 * s), P(10 * c, 10 * s), P(5 * c, 5 * s));
        std::vector<Point> points = Flatten(turned, params, true);
        EXPECT_EQ(points.size(), horizontal.size()) << degrees;
        EXPECT_NEAR(ReachAlong(points, c, s), reach, 1e-4) << degrees;
    }
    std::vector<Point> upright = Flatten(Cubic(P(0, 0), P(0, 10), P(0, 10), P(0, 5)), params, true);
    EXPECT_NEAR(ReachAlong(upright, 0, 1), 8.2843, 1e-3);

    // An S-shaped flat curve that turns twice: both turning points are vertices.
    std::vector<Point> folded = Flatten(Cubic(P(0, 0), P(10, 0), P(-5, 0), P(5, 0)), params, true);
    // The turning points are at t = 0.276 and 0.724, where x is about 3.618 and 1.382. Both lie
    // between the ends 0 and 5, so the largest coordinate would not show a lost fold; the test
    // searches for the vertices instead.
    auto x = [](double t) { return 30 * t * (1 - t) * (1 - t) - 15 * t * t * (1 - t) + 5 * t * t * t; };
    // x'(t) = 30 - 150 t + 150 t^2.
    double t1 = (150 - sqrt(150.0 * 150 - 4 * 150 * 30)) / 300;
    double t2 = (150 + sqrt(150.0 * 150 - 4 * 150 * 30)) / 300;
    auto hasVertexAt = [&folded](double value) {
        for (const Point& p : folded)
            if (fabs(p.x - value) < 1e-4 && p.y == 0) return true;
        return false;
    };
    EXPECT_TRUE(hasVertexAt(x(t1))) << x(t1);
    EXPECT_TRUE(hasVertexAt(x(t2))) << x(t2);
}

TEST(CubicBezierFlatten, StaysWithinToleranceForRandomCurves) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    const float qualities[] = {20.0f, 60.0f, 95.0f};
    const float scales[] = {0.5f, 1.0f, 4.0f};
    for (float quality : qualities) {
        for (float scale : scales) {
            FlatteningParams params = curve_check::ParamsFor(quality, scale);
            for (int i = 0; i < 40; ++i) {
                CubicBezier c = Cubic(P(coordinate(random), coordinate(random)), P(coordinate(random), coordinate(random)),
                                      P(coordinate(random), coordinate(random)), P(coordinate(random), coordinate(random)));
                std::vector<Point> points = Flatten(c, params, true);
                ASSERT_GE(points.size(), 2u);
                EXPECT_FLOAT_EQ(static_cast<float>(points.front().x), c.p0.x);
                EXPECT_FLOAT_EQ(static_cast<float>(points.back().y), c.p3.y);
                curve_check::Deviation d = curve_check::MeasureDeviation(TrueCubic(c), points);
                // The allowed distance of the segments grows with the tolerance, while the
                // vertices have a fixed bound, because they are meant to lie on the curve itself.
                EXPECT_LE(d.curveToPolyline, params.tolerance * 1.01 + 1e-4)
                    << "quality " << quality << " scale " << scale << " curve " << i;
                EXPECT_LE(d.vertexOffCurve, 1e-3);
            }
        }
    }
}

TEST(CubicBezierFlatten, EndsForVanishingTolerance) {
    CubicBezier c = Cubic(P(0, 0), P(0, 100), P(100, 100), P(100, 0));
    FlatteningParams hugeScale = curve_check::ParamsFor(60.0f, 1e30f);
    FlatteningParams zeros = {};
    for (const FlatteningParams& params : {hugeScale, zeros}) {
        std::vector<Point> points = Flatten(c, params, true);
        // The step count is capped, so a zero tolerance cannot make flattening run on; the extra
        // point is the end. The lower bound and the deviation check rule out stopping early with a
        // coarse polyline.
        EXPECT_LE(points.size(), static_cast<size_t>(KV_MAX_FLATTEN_STEPS) + 1);
        EXPECT_GT(points.size(), 100u);
        EXPECT_FLOAT_EQ(static_cast<float>(points.back().x), 100.0f);
        curve_check::Deviation d = curve_check::MeasureDeviation(TrueCubic(c), points);
        EXPECT_LT(d.curveToPolyline, 0.01);
    }
}

TEST(CubicBezierFlatten, NonFiniteCoordinatesGiveFinitePoints) {
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    // Each coordinate is finite, but a difference such as FLT_MAX - (-FLT_MAX) overflows to
    // infinity in float.
    CubicBezier c = Cubic(P(-FLT_MAX, 0), P(FLT_MAX, FLT_MAX), P(0, -FLT_MAX), P(FLT_MAX, 1));
    std::vector<Point> points = Flatten(c, params, true);
    EXPECT_LE(points.size(), 3u * (KV_MAX_FLATTEN_STEPS + 1));
    for (const Point& p : points) EXPECT_TRUE(isfinite(p.x) && isfinite(p.y));
}

}  // namespace
