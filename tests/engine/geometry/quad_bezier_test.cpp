/*
 * Checks quadratic curves: their coefficients, arc length, the search for a parameter at a given
 * length, and flattening into points. Quad builds a curve through QuadBezierInit, Flatten runs it
 * into a fresh point array, and TrueQuad evaluates the same control points in double as the
 * reference for measuring deviation. Exact point lists cover degenerate shapes, and random curves
 * are held to the tolerance. The remaining tests bound the point count and the behaviour for
 * extreme values and failed allocations.
 */
#include "engine/geometry/quad_bezier.h"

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

QuadBezier Quad(PointF p0, PointF p1, PointF p2) {
    QuadBezier q;
    QuadBezierInit(&q, p0, p1, p2);
    return q;
}

// The curve is captured by value, so the returned function stays valid after q is gone. It uses
// the control points rather than the stored coefficients A and B, so an error in those shows up as
// deviation.
curve_check::CurveFunction TrueQuad(const QuadBezier& q) {
    return [q](double t) {
        double u = 1.0 - t;
        return Point{u * u * q.p0.x + 2 * t * u * q.p1.x + t * t * q.p2.x,
                     u * u * q.p0.y + 2 * t * u * q.p1.y + t * t * q.p2.y};
    };
}

// With withEnd false the curve's end point is left out. A fresh array per call means the result
// holds this curve's points alone.
std::vector<Point> Flatten(const QuadBezier& q, const FlatteningParams& params, bool withEnd) {
    PointArray points;
    QuadBezierFlatten(&points.array, &q, &params, withEnd);
    EXPECT_EQ(points.array.outOfMemory, 0u);
    return points.Points();
}

void ExpectPoints(const std::vector<Point>& actual, const std::vector<Point>& expected) {
    // A failed ASSERT returns from this helper and so prevents indexing past the shorter list; the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_FLOAT_EQ(static_cast<float>(actual[i].x), static_cast<float>(expected[i].x)) << "point " << i;
        EXPECT_FLOAT_EQ(static_cast<float>(actual[i].y), static_cast<float>(expected[i].y)) << "point " << i;
    }
}

TEST(QuadBezier, InitPointAndTangent) {
    QuadBezier q = Quad(P(1, 2), P(5, 10), P(9, 2));
    // A is 2 (p0 - 2 p1 + p2) and B is 2 (p1 - p0), so the derivative is A t + B. In y: 2 * (2 -
    // 20 + 2) = -32 and 2 * (10 - 2) = 16, which gives -16 at t = 1.
    EXPECT_FLOAT_EQ(q.A.x, 0.0f);
    EXPECT_FLOAT_EQ(q.A.y, -32.0f);
    EXPECT_FLOAT_EQ(q.B.x, 8.0f);
    EXPECT_FLOAT_EQ(q.B.y, 16.0f);
    PointF p;
    QuadBezierPointAt(&p, &q, 0.5f);
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    EXPECT_FLOAT_EQ(p.y, 6.0f);  // 0.25 * 2 + 0.5 * 10 + 0.25 * 2
    PointF v;
    QuadBezierTangentAt(&v, &q, 1.0f);
    EXPECT_FLOAT_EQ(v.x, 8.0f);  // 2 (p2 - p1)
    EXPECT_FLOAT_EQ(v.y, -16.0f);
    EXPECT_FLOAT_EQ(QuadBezierSpeed(&q, 1.0f), sqrtf(64.0f + 256.0f));
}

TEST(QuadBezier, LengthClosedForms) {
    // Straight curve with its control point at the midpoint: the chord.
    QuadBezier line = Quad(P(0, 0), P(3, 4), P(6, 8));
    EXPECT_NEAR(QuadBezierLength(&line, 0.0f, 1.0f), 10.0f, 1e-5f);
    EXPECT_NEAR(QuadBezierLength(&line, 0.25f, 0.75f), 5.0f, 1e-5f);
    // y = x^2 on [0, 1]: sqrt(5) / 2 + asinh(2) / 4.
    QuadBezier parabola = Quad(P(0, 0), P(0.5f, 0), P(1, 1));
    // The speed along y = x^2 is sqrt(1 + 4 x^2), and its integral over [0, 1] is about 1.4789.
    EXPECT_NEAR(QuadBezierLength(&parabola, 0.0f, 1.0f), sqrt(5.0) / 2 + asinh(2.0) / 4, 1e-5);
    EXPECT_FLOAT_EQ(QuadBezierLength(&parabola, 0.5f, 0.5f), 0.0f);
}

TEST(QuadBezier, ParamAtLength) {
    QuadBezier parabola = Quad(P(0, 0), P(50, 0), P(100, 100));
    float total = QuadBezierLength(&parabola, 0.0f, 1.0f);
    // The start value lies outside [0, 1], so a call that stored nothing would be noticed.
    float t = -1.0f;
    EXPECT_TRUE(QuadBezierParamAtLength(&t, &parabola, 0.0f));
    EXPECT_FLOAT_EQ(t, 0.0f);
    QuadBezierParamAtLength(&t, &parabola, total);
    EXPECT_NEAR(t, 1.0f, 1e-5f);
    // Along a curve of constant speed, length and parameter are proportional.
    QuadBezier line = Quad(P(0, 0), P(3, 4), P(6, 8));
    // The whole line is 10 long, so 2.5 is a quarter of it.
    QuadBezierParamAtLength(&t, &line, 2.5f);
    EXPECT_NEAR(t, 0.25f, 1e-5f);
    // On the parabola the parameter lands where the partial length matches.
    QuadBezierParamAtLength(&t, &parabola, 0.3f * total);
    // A round trip through QuadBezierLength replaces a closed form for the parameter, so this
    // check relies on the length tests above.
    EXPECT_NEAR(QuadBezierLength(&parabola, 0.0f, t), 0.3f * total, 1e-3f);
    // A curve of no length: parameter 0.
    QuadBezier point = Quad(P(2, 2), P(2, 2), P(2, 2));
    EXPECT_TRUE(QuadBezierParamAtLength(&t, &point, 1.0f));
    EXPECT_FLOAT_EQ(t, 0.0f);
}

TEST(QuadBezierFlatten, DegenerateShapes) {
    // The shapes below are ones where the general step computation has little or nothing to work
    // with. For the hairpin the apex is the curve at t = 0.5, half of (10, 4); without a vertex
    // there the polyline would collapse onto the start point.
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    // Control point on the start: the straight segment.
    ExpectPoints(Flatten(Quad(P(1, 1), P(1, 1), P(40, 7)), params, true), {{1, 1}, {40, 7}});
    // Control point on the segment: two points only.
    ExpectPoints(Flatten(Quad(P(0, 0), P(5, 5), P(20, 20)), params, true), {{0, 0}, {20, 20}});
    // Hairpin: split at its apex.
    ExpectPoints(Flatten(Quad(P(0, 0), P(10, 4), P(0, 0)), params, true), {{0, 0}, {5, 2}, {0, 0}});
    // Within FLT_EPSILON: one point with the end requested, nothing without.
    ExpectPoints(Flatten(Quad(P(3, 3), P(3, 3 + FLT_EPSILON), P(3, 3)), params, true), {{3, 3}});
    // A caller that joins curves has to accept that one of them may add no points.
    EXPECT_TRUE(Flatten(Quad(P(3, 3), P(3, 3 + FLT_EPSILON), P(3, 3)), params, false).empty());
}

TEST(QuadBezierFlatten, TinyCurvesAreSampledUniformly) {
    struct Case {
        int32_t sampleCount;
        size_t expected;  // samples, then the end point
    };
    // The sample count is held between 1 and 256: 1000 becomes 256 samples plus the end, and 0 or
    // -1 becomes one sample plus the end.
    const Case cases[] = {{7, 8}, {256, 257}, {1000, 257}, {0, 2}, {-1, 2}};
    QuadBezier q = Quad(P(0, 0), P(0.00005f, 0.00002f), P(0.00004f, 0));
    for (const Case& c : cases) {
        FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
        params.degenerateSampleCount = c.sampleCount;
        std::vector<Point> points = Flatten(q, params, true);
        ASSERT_EQ(points.size(), c.expected) << c.sampleCount;
        EXPECT_FLOAT_EQ(static_cast<float>(points.front().x), 0.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(points.back().x), 0.00004f);
        if (c.sampleCount == 7) {
            PointF third;
            // Sample k lies at t = k / 7, so index 2 is at 2/7.
            QuadBezierPointAt(&third, &q, 2.0f / 7.0f);
            EXPECT_NEAR(points[2].x, third.x, 1e-12);
        }
    }
}

TEST(QuadBezierFlatten, StepsFollowTheSquareRootOfTheTolerance) {
    QuadBezier q = Quad(P(0, 0), P(500, 1000), P(1000, 0));
    // Halving the tolerance should multiply the steps by sqrt(2). The sizes count points, one more
    // than the steps, and at 20 points a single extra one already shifts the ratio by 0.05; hence
    // the lower bound on coarse.
    size_t coarse = Flatten(q, curve_check::ParamsForTolerance(0.5f), true).size();
    size_t fine = Flatten(q, curve_check::ParamsForTolerance(0.25f), true).size();
    EXPECT_GT(coarse, 20u);
    EXPECT_NEAR(static_cast<double>(fine) / coarse, sqrt(2.0), 0.1);
}

TEST(QuadBezierFlatten, StaysWithinToleranceForRandomCurves) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    const float qualities[] = {20.0f, 60.0f, 95.0f};
    const float scales[] = {0.5f, 1.0f, 4.0f};
    for (float quality : qualities) {
        for (float scale : scales) {
            // Nine combinations of quality and scale with 40 curves each, 360 in all, each
            // measured against the tolerance its own parameters carry.
            FlatteningParams params = curve_check::ParamsFor(quality, scale);
            for (int i = 0; i < 40; ++i) {
                QuadBezier q = Quad(P(coordinate(random), coordinate(random)), P(coordinate(random), coordinate(random)),
                                    P(coordinate(random), coordinate(random)));
                std::vector<Point> points = Flatten(q, params, true);
                ASSERT_GE(points.size(), 2u);
                EXPECT_FLOAT_EQ(static_cast<float>(points.front().x), q.p0.x);
                EXPECT_FLOAT_EQ(static_cast<float>(points.back().y), q.p2.y);
                curve_check::Deviation d = curve_check::MeasureDeviation(TrueQuad(q), points);
                // One percent plus 1e-4 leaves room for float rounding. The second check is
                // separate: vertices must lie on the curve itself, since points merely near it
                // could satisfy the first.
                EXPECT_LE(d.curveToPolyline, params.tolerance * 1.01 + 1e-4)
                    << "quality " << quality << " scale " << scale << " curve " << i;
                EXPECT_LE(d.vertexOffCurve, 1e-3);
            }
        }
    }
}

// A huge path scale drives the squared tolerance below FLT_MIN. The flattening must still end,
// with a bounded number of points, whatever the block holds.
TEST(QuadBezierFlatten, EndsForVanishingTolerance) {
    QuadBezier q = Quad(P(0, 0), P(50, 100), P(100, 0));
    FlatteningParams hugeScale = curve_check::ParamsFor(60.0f, 1e30f);
    EXPECT_GT(hugeScale.twoSqrtTolerance, 0.0f);
    // An all-zero block, tolerance included, is the extreme case: a step derived from it alone
    // would be zero and the loop would not advance.
    FlatteningParams zeros = {};
    for (const FlatteningParams& params : {hugeScale, zeros}) {
        std::vector<Point> points = Flatten(q, params, true);
        EXPECT_LE(points.size(), static_cast<size_t>(KV_MAX_FLATTEN_STEPS) + 1);
        // The lower bound and the deviation check rule out ending early with a coarse polyline;
        // the upper bound is the step limit plus the end point.
        EXPECT_GT(points.size(), 100u);
        EXPECT_FLOAT_EQ(static_cast<float>(points.back().x), 100.0f);
        curve_check::Deviation d = curve_check::MeasureDeviation(TrueQuad(q), points);
        EXPECT_LT(d.curveToPolyline, 0.01);
    }
}

TEST(QuadBezierFlatten, NonFiniteCoordinatesGiveFinitePoints) {
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    // The control points are finite, but p0 - 2 p1 + p2 exceeds the float range, so the values
    // derived from them overflow. The points written must be finite all the same.
    QuadBezier q = Quad(P(-FLT_MAX, 0), P(FLT_MAX, FLT_MAX), P(FLT_MAX, -FLT_MAX));
    std::vector<Point> points = Flatten(q, params, true);
    EXPECT_LE(points.size(), static_cast<size_t>(KV_MAX_FLATTEN_STEPS) + 3);
    for (const Point& p : points) {
        EXPECT_TRUE(isfinite(p.x) && isfinite(p.y));
    }
}

TEST(QuadBezierFlatten, OutOfMemoryDropsPointsAndSetsTheFlag) {
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    QuadBezier q = Quad(P(0, 0), P(500, 1000), P(1000, 0));
    // The array is used directly because the Flatten helper expects outOfMemory to stay 0.
    PointArray points;
    AllocFaultInjectSet(1);
    QuadBezierFlatten(&points.array, &q, &params, true);
    // Fault injection is switched back before the checks, so it cannot reach later tests even if
    // one of these fails.
    AllocFaultInjectSet(0);
    EXPECT_EQ(points.Count(), 0u);
    EXPECT_NE(points.array.outOfMemory, 0u);
}

}  // namespace
