/*
 * Checks arcs stored as centre, radii, rotation, two angles and a direction flag. Most tests build
 * a record from two end points or directly from angles, then evaluate it and compare points,
 * sweeps and lengths with geometry worked out by hand or in double precision. Flattening is
 * checked for its exact point layout, for its distance from the true arc and for its limits under
 * extreme tolerances and failing allocation. The transform tests map a record through a 3x3
 * row-major matrix and compare it with the mapped points. The direction flag matters throughout:
 * the same two angles describe complementary arcs when it changes.
 */
#include "engine/geometry/elliptical_arc.h"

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

ArcRecord FromEndpoints(float x0, float y0, float x1, float y1, bool large, bool ccw, float rx, float ry,
                        float rotation = 0.0f) {
    const float p0[2] = {x0, y0};
    const float p1[2] = {x1, y1};
    ArcRecord arc;
    ArcFromEndpoints(&arc, p0, p1, large, ccw, rx, ry, rotation);
    return arc;
}

Point At(const ArcRecord& arc, float angle) {
    float p[2];
    ArcPointAtAngle(p, &arc, angle);
    return {p[0], p[1]};
}

// The arc in double precision, parametrised over its sweep.
curve_check::CurveFunction TrueArc(const ArcRecord& arc) {
    // ArcSweepAngle gives a size without direction, so the sign comes from ccw: angles grow
    // counter-clockwise and fall clockwise. t = 0 is then the start and t = 1 the end. This
    // reference relies on the engine's sweep, which other tests check by itself.
    double sweep = ArcSweepAngle(&arc) * (arc.ccw ? 1.0 : -1.0);
    return [arc, sweep](double t) {
        double a = arc.startAngle + sweep * t;
        double x = arc.rx * cos(a);
        double y = arc.ry * sin(a);
        return Point{arc.cx + arc.cosRotation * x - arc.sinRotation * y, arc.cy + arc.sinRotation * x + arc.cosRotation * y};
    };
}

std::vector<Point> Flatten(const ArcRecord& arc, const FlatteningParams& params, bool appendEnd) {
    PointArray points;
    ArcFlatten(&points.array, &arc, &params, appendEnd);
    EXPECT_EQ(points.array.outOfMemory, 0u);
    return points.Points();
}

void ExpectNear(Point actual, Point expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

TEST(EllipticalArc, RecordInitNormalisesNegativeAngles) {
    const float centre[2] = {1, 2};
    ArcRecord arc;
    ArcRecordInit(&arc, centre, 0, 3, 4, 0.5f, -1.0f, 7.0f);
    // A negative angle is raised by whole turns into [0, 2 pi): -1 becomes about 5.283. Below, -3
    // turns - 0.5 needs four turns and becomes 2 pi - 0.5, about 5.783, while NAN becomes 0.
    EXPECT_NEAR(arc.startAngle, KV_ARC_TWO_PI - 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(arc.endAngle, 7.0f);  // 2 pi or more stays as given
    EXPECT_NEAR(arc.cosRotation, cosf(0.5f), 1e-7f);
    EXPECT_NEAR(arc.sinRotation, sinf(0.5f), 1e-7f);
    ArcRecordInit(&arc, centre, 1, 3, 4, 0.0f, -3.0f * KV_ARC_TWO_PI - 0.5f, NAN);
    EXPECT_NEAR(arc.startAngle, KV_ARC_TWO_PI - 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(arc.endAngle, 0.0f);
}

TEST(EllipticalArc, PointAndFlatArcs) {
    // End point on the start: the point arc.
    ArcRecord point = FromEndpoints(3, 4, 3 + FLT_EPSILON, 4, true, true, 10, 10);
    // Near 3, floats are 2 FLT_EPSILON apart, so 3 + FLT_EPSILON rounds back to 3 and the end
    // points coincide. The record then has zero radius at that point but keeps the requested
    // direction.
    EXPECT_FLOAT_EQ(point.cx, 3.0f);
    EXPECT_FLOAT_EQ(point.rx, 0.0f);
    EXPECT_EQ(point.ccw, 1);
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    std::vector<Point> points = Flatten(point, params, true);
    ASSERT_EQ(points.size(), 1u);
    ExpectNear(points[0], {3, 4}, 0, "point arc");
    EXPECT_FLOAT_EQ(ArcLength(&point, 0, 1), 0.0f);

    // One radius zero: the chord, P(pi) = p0 and P(0) = p1.
    ArcRecord flat = FromEndpoints(0, 0, 10, 0, false, true, 0, 10);
    // The centre is the middle of the chord and rx is half its length, so x = 5 + 5 cos(a) gives 0
    // at pi and 10 at 0.
    EXPECT_FLOAT_EQ(flat.cx, 5.0f);
    EXPECT_FLOAT_EQ(flat.cy, 0.0f);
    EXPECT_FLOAT_EQ(flat.rx, 5.0f);
    EXPECT_FLOAT_EQ(flat.ry, 0.0f);
    EXPECT_FLOAT_EQ(flat.rotation, 0.0f);
    EXPECT_FLOAT_EQ(flat.startAngle, KV_ARC_PI);
    EXPECT_FLOAT_EQ(flat.endAngle, 0.0f);
    // A flat arc gives both chord ends even with appendEnd false, unlike the round arcs, which
    // then leave out their end.
    points = Flatten(flat, params, false);
    ASSERT_EQ(points.size(), 2u);
    ExpectNear(points[0], {0, 0}, 0, "flat start");
    ExpectNear(points[1], {10, 0}, 0, "flat end");
}

TEST(EllipticalArc, RadiiTooSmallAreScaledUp) {
    for (bool large : {false, true}) {
        for (bool ccw : {false, true}) {
            // Circles of radius 1 cannot join points 10 apart. The smallest that can has radius 5
            // and its centre on the chord, so both arcs are half circles and the large flag makes
            // no difference; ccw alone picks the side.
            ArcRecord arc = FromEndpoints(0, 0, 10, 0, large, ccw, 1, 1);
            EXPECT_NEAR(arc.rx, 5.0f, 1e-5f);
            EXPECT_NEAR(arc.ry, 5.0f, 1e-5f);
            EXPECT_NEAR(arc.cx, 5.0f, 1e-5f);
            EXPECT_NEAR(arc.cy, 0.0f, 1e-5f);
            float middle[2];
            ArcPointAt(middle, &arc, 0.5f);
            // Counter-clockwise (y up) from (0, 0) to (10, 0) passes below the chord.
            EXPECT_NEAR(middle[1], ccw ? -5.0f : 5.0f, 1e-4f) << large << ccw;
        }
    }
}

TEST(EllipticalArc, FourCommandsShareTwoMirroredCentres) {
    struct Case {
        bool large;
        bool ccw;
    };
    const Case cases[] = {{false, true}, {true, false}, {false, false}, {true, true}};
    ArcRecord arcs[4];
    for (int i = 0; i < 4; ++i) {
        // Half the chord is 5 and the radius 10, so the centres lie sqrt(100 - 25) = 5 sqrt(3)
        // above and below the chord. The chord spans 2 asin(5 / 10) = pi / 3 as seen from either
        // centre, and the large arcs take the rest of the turn.
        arcs[i] = FromEndpoints(0, 0, 10, 0, cases[i].large, cases[i].ccw, 10, 10);
        ExpectNear(At(arcs[i], arcs[i].startAngle), {0, 0}, 1e-4, "start");
        ExpectNear(At(arcs[i], arcs[i].endAngle), {10, 0}, 1e-4, "end");
        float sweep = ArcSweepAngle(&arcs[i]);
        if (cases[i].large) {
            EXPECT_NEAR(sweep, 2 * M_PI - M_PI / 3, 1e-5);
        } else {
            EXPECT_NEAR(sweep, M_PI / 3, 1e-5);
        }
        EXPECT_EQ(arcs[i].ccw, cases[i].ccw ? 1 : 0);
    }
    // Small ccw and large cw share the centre above; the other two the one below.
    EXPECT_NEAR(arcs[0].cx, 5.0f, 1e-5f);
    EXPECT_NEAR(arcs[0].cy, 5.0f * sqrtf(3.0f), 1e-4f);
    EXPECT_FLOAT_EQ(arcs[1].cy, arcs[0].cy);
    EXPECT_NEAR(arcs[2].cy, -5.0f * sqrtf(3.0f), 1e-4f);
    EXPECT_FLOAT_EQ(arcs[3].cy, arcs[2].cy);
}

TEST(EllipticalArc, EndpointsAndSweepOfRandomArcs) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::uniform_real_distribution<float> radius(1.0f, 150.0f);
    std::uniform_real_distribution<float> angle(-4.0f, 4.0f);
    for (int i = 0; i < 400; ++i) {
        float x1 = coordinate(random), y1 = coordinate(random);
        float rx = radius(random), ry = radius(random), rotation = angle(random);
        // The two low bits of i run through the four flag combinations, 100 arcs each.
        bool large = (i & 1) != 0, ccw = (i & 2) != 0;
        ArcRecord arc = FromEndpoints(0, 0, x1, y1, large, ccw, rx, ry, rotation);
        // Read from the record, not from the random radii, because radii too small for the chord
        // are scaled up and rounding error grows with them.
        double scale = fmax(fmax(arc.rx, arc.ry), 1.0);
        ExpectNear(At(arc, arc.startAngle), {0, 0}, 2e-5 * scale, "start");
        ExpectNear(At(arc, arc.endAngle), {x1, y1}, 2e-5 * scale, "end");
        float sweep = ArcSweepAngle(&arc);
        // Scaled-up radii give sweeps of exactly half a turn, which can round to either side of
        // pi, so both bounds have slack.
        if (large) {
            EXPECT_GE(sweep, M_PI - 1e-3);
        } else {
            EXPECT_LE(sweep, M_PI + 1e-3);
        }
        // Counter-clockwise means the tangent turns left of the chord at the start.
        float tangent[2];
        ArcTangentAt(tangent, &arc, 0.0f);
        // Positive when the chord lies to the left of the start tangent. From (0, 0) to (10, 0) a
        // counter-clockwise arc sets off downwards, for instance along (0.5, -0.87), which gives
        // 0.5 * 0 + 0.87 * 10 = 8.7.
        double cross = tangent[0] * y1 - tangent[1] * x1;
        if (sweep < M_PI - 1e-2) {
            EXPECT_EQ(cross > 0, ccw) << i;
        }
    }
}

TEST(EllipticalArc, AngleInSweep) {
    struct Case {
        uint8_t ccw;
        float start, end, angle;
        bool inside;
    };
    // Sweeps that pass angle 0 are the hard cases. Counter-clockwise from 5 to 1 runs through 2
    // pi, so it holds 0.5 and also -0.5, which is 5.783 after a full turn, but not 3. Clockwise
    // from 1 to 5 runs down through 0 and holds 0.5 and 5.5. The start angle itself counts as
    // inside.
    const Case cases[] = {
        {1, 1.0f, 2.0f, 1.5f, true},  {1, 1.0f, 2.0f, 2.5f, false}, {1, 1.0f, 2.0f, 1.0f, true},
        {1, 5.0f, 1.0f, 0.5f, true},  {1, 5.0f, 1.0f, 3.0f, false}, {1, 5.0f, 1.0f, -0.5f, true},
        {0, 2.0f, 1.0f, 1.5f, true},  {0, 2.0f, 1.0f, 0.5f, false}, {0, 1.0f, 5.0f, 0.5f, true},
        {0, 1.0f, 5.0f, 5.5f, true},  {0, 1.0f, 5.0f, 3.0f, false}, {0, 2.0f, 1.0f, 2.0f, true},
    };
    const float centre[2] = {0, 0};
    for (const Case& c : cases) {
        ArcRecord arc;
        ArcRecordInit(&arc, centre, c.ccw, 1, 1, 0, c.start, c.end);
        // The cast makes the flag print as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(ArcAngleInSweep(&arc, c.angle), c.inside) << int(c.ccw) << " " << c.start << " " << c.end << " "
                                                            << c.angle;
    }
}

TEST(EllipticalArc, LengthsOfCirclesAndEllipses) {
    const float centre[2] = {10, -5};
    ArcRecord arc;
    ArcRecordInit(&arc, centre, 1, 100, 100, 0.3f, 0.5f, 2.5f);
    // Radius 100 times a sweep of 2 radians; the middle half below covers 1 radian. Centre and
    // rotation do not affect the length.
    EXPECT_NEAR(ArcLength(&arc, 0, 1), 200.0f, 2e-3f);
    EXPECT_NEAR(ArcLength(&arc, 0.25f, 0.75f), 100.0f, 2e-3f);
    ArcRecordInit(&arc, centre, 0, 100, 100, 0.3f, 0.5f, 2.5f);  // the long way round, clockwise
    EXPECT_NEAR(ArcLength(&arc, 0, 1), 100.0f * (2 * M_PI - 2), 0.02);
    // Quarter of an ellipse with radii 30 and 10, against a double-precision integral.
    ArcRecordInit(&arc, centre, 1, 30, 10, 1.0f, 0.0f, static_cast<float>(M_PI / 2));
    // Midpoint rule over the speed of (30 cos a, 10 sin a), which is hypot(30 sin a, 10 cos a).
    // Rotation can be left out because it preserves lengths.
    double expected = 0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        double a = (i + 0.5) * (M_PI / 2) / n;
        expected += hypot(30 * sin(a), 10 * cos(a)) * (M_PI / 2) / n;
    }
    EXPECT_NEAR(ArcLength(&arc, 0, 1), expected, 1e-3);
}

TEST(EllipticalArc, ParamAtLength) {
    const float centre[2] = {0, 0};
    ArcRecord arc;
    ArcRecordInit(&arc, centre, 0, 50, 20, 0.7f, 3.0f, 1.0f);
    float total = ArcLength(&arc, 0, 1);
    float t = -1;
    EXPECT_TRUE(ArcParamAtLength(&t, &arc, 0.0f));
    EXPECT_FLOAT_EQ(t, 0.0f);
    ArcParamAtLength(&t, &arc, total);
    EXPECT_NEAR(t, 1.0f, 1e-5f);
    ArcParamAtLength(&t, &arc, 0.4f * total);
    EXPECT_NEAR(ArcLength(&arc, 0, t), 0.4f * total, 1e-3f);
    // On a circle length and parameter are proportional.
    ArcRecordInit(&arc, centre, 1, 40, 40, 0.0f, 0.0f, 3.0f);
    ArcParamAtLength(&t, &arc, 60.0f);
    EXPECT_NEAR(t, 0.5f, 1e-5f);
    ArcRecord point = FromEndpoints(1, 1, 1, 1, false, true, 5, 5);
    // A point arc has no length to divide up. The call still succeeds and must overwrite the 0.5
    // left in t by the circle above.
    EXPECT_TRUE(ArcParamAtLength(&t, &point, 3.0f));
    EXPECT_FLOAT_EQ(t, 0.0f);
}

TEST(EllipticalArcFlatten, StepCountAndEndDirections) {
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    const float centre[2] = {0, 0};
    ArcRecord arc;
    ArcRecordInit(&arc, centre, 1, 100, 100, 0.0f, 0.1f, 6.0f);
    float sweep = ArcSweepAngle(&arc);
    // A chord over angle s is at most r (1 - cos(s / 2)) from the circle, so a tolerance of 0.25
    // at radius 100 allows s = 2 acos(0.9975), about 0.1415. The sweep of 5.9 then needs 41.7
    // steps, rounded up to 42.
    int n = static_cast<int>(ceil(sweep / (2 * acos(1 - 0.0025))));
    std::vector<Point> points = Flatten(arc, params, true);
    // The n steps have n + 1 points, and two extra points sit a thousandth of a step inside the
    // ends, so that the first and last segments run almost along the end tangents. Here that makes
    // 45.
    ASSERT_EQ(points.size(), static_cast<size_t>(n + 3));
    ExpectNear(points.back(), At(arc, arc.endAngle), 0, "exact end");
    ExpectNear(points.front(), At(arc, arc.startAngle), 0, "exact start");
    double step = sweep / n;
    ExpectNear(points[1], At(arc, 0.1f + 0.001f * static_cast<float>(step)), 1e-5, "near start");
    ExpectNear(points[points.size() - 2], At(arc, 6.0f - 0.001f * static_cast<float>(step)), 1e-5, "near end");
    ExpectNear(points[2], At(arc, 0.1f + static_cast<float>(step)), 1e-4, "first interior");
    EXPECT_EQ(Flatten(arc, params, false).size(), static_cast<size_t>(n + 2));

    // A small sweep still takes three steps.
    ArcRecordInit(&arc, centre, 0, 100, 100, 0.0f, 1.0f, 0.99f);
    // The sweep of 0.01 would fit into one step. With the minimum of three, the same layout gives
    // 3 + 3 points.
    EXPECT_EQ(Flatten(arc, params, true).size(), 6u);
}

TEST(EllipticalArcFlatten, StaysWithinToleranceForRandomArcs) {
    std::mt19937 random(77);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::uniform_real_distribution<float> radius(0.5f, 120.0f);
    std::uniform_real_distribution<float> angle(-4.0f, 4.0f);
    for (float quality : {20.0f, 60.0f, 95.0f}) {
        for (float scale : {0.5f, 1.0f, 4.0f}) {
            FlatteningParams params = curve_check::ParamsFor(quality, scale);
            for (int i = 0; i < 30; ++i) {
                float x0 = coordinate(random), y0 = coordinate(random), x1 = coordinate(random), y1 = coordinate(random);
                ArcRecord arc = FromEndpoints(x0, y0, x1, y1, (i & 1) != 0, (i & 2) != 0, radius(random),
                                              radius(random), angle(random));
                std::vector<Point> points = Flatten(arc, params, true);
                curve_check::Deviation d = curve_check::MeasureDeviation(TrueArc(arc), points);
                EXPECT_LE(d.curveToPolyline, params.tolerance * 1.01 + 1e-4) << quality << " " << scale << " " << i;
                EXPECT_LE(d.vertexOffCurve, 1e-3);
            }
        }
    }
}

// An arc whose end lies just far enough from its start not to be a point: its two angles agree
// in single precision (or cross by a rounding step). A small arc must stay a tiny sliver and a
// large one a nearly full ellipse, in both directions.
TEST(EllipticalArc, NearlyCoincidentAnglesFollowTheLargeFlag) {
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    // Seen from the centre these chords span only 1.3e-7 to 2.4e-7 radians, while floats between 4
    // and 2 pi are 4.8e-7 apart. The stored angles alone cannot tell an almost empty sweep from an
    // almost full one.
    for (float chord : {1.3e-5f, 1.6e-5f, 2.0e-5f, 2.4e-5f}) {
        for (float rotation : {0.0f, 0.4f, 1.3f, 2.9f}) {
            float dx = chord * cosf(rotation * 0.7f);
            float dy = chord * sinf(rotation * 0.7f);
            for (bool ccw : {true, false}) {
                ArcRecord tiny = FromEndpoints(0, 0, dx, dy, false, ccw, 100, 100, rotation);
                EXPECT_LT(ArcSweepAngle(&tiny), 1e-5f) << chord << " " << rotation << " " << ccw;
                EXPECT_LT(ArcLength(&tiny, 0, 1), 1e-3f);
                double reach = 0;
                // The arc starts at the origin, so a tiny one stays close to it, whereas a full
                // circle of radius 100 would reach about 200.
                for (const Point& p : Flatten(tiny, params, true)) reach = fmax(reach, hypot(p.x, p.y));
                EXPECT_LT(reach, 1e-3) << chord << " " << rotation << " " << ccw;
                ArcRecord full = FromEndpoints(0, 0, dx, dy, true, ccw, 100, 100, rotation);
                EXPECT_GT(ArcSweepAngle(&full), 2 * M_PI - 1e-5) << chord << " " << rotation << " " << ccw;
                EXPECT_NEAR(ArcLength(&full, 0, 1), 2 * M_PI * 100, 0.05);
                // Transforming keeps each reading.
                const float scale2[9] = {2, 0, 3, 0, 2, -1, 0, 0, 1};
                ArcRecord mapped;
                ArcTransform(&mapped, scale2, &tiny);
                EXPECT_LT(ArcSweepAngle(&mapped), 1e-5f);
                ArcTransform(&mapped, scale2, &full);
                EXPECT_GT(ArcSweepAngle(&mapped), 2 * M_PI - 1e-5);
            }
        }
    }
}

TEST(EllipticalArcTransform, UniformScaleAndMirror) {
    ArcRecord arc = FromEndpoints(0, 0, 30, 10, false, true, 40, 20, 0.5f);
    const float scale2[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    ArcRecord mapped;
    ArcTransform(&mapped, scale2, &arc);
    // The same ellipse can be written with its radii swapped and its rotation a quarter turn away,
    // so the radii are compared by size, not by name.
    float big = fmaxf(mapped.rx, mapped.ry), small = fminf(mapped.rx, mapped.ry);
    EXPECT_NEAR(big, 80.0f, 1e-3f);
    EXPECT_NEAR(small, 40.0f, 1e-3f);
    EXPECT_EQ(mapped.ccw, 1);
    ExpectNear(At(mapped, mapped.startAngle), {0, 0}, 1e-3, "start");
    ExpectNear(At(mapped, mapped.endAngle), {60, 20}, 1e-3, "end");
    EXPECT_NEAR(ArcLength(&mapped, 0, 1), 2 * ArcLength(&arc, 0, 1), 1e-2);

    // Maps x to 5 - x. The determinant is negative, which reverses orientation, so the
    // counter-clockwise arc must come out clockwise to pass through the mirrored points.
    const float mirror[9] = {-1, 0, 5, 0, 1, 0, 0, 0, 1};
    ArcTransform(&mapped, mirror, &arc);
    EXPECT_EQ(mapped.ccw, 0);
    ExpectNear(At(mapped, mapped.startAngle), {5, 0}, 1e-3, "mirrored start");
    ExpectNear(At(mapped, mapped.endAngle), {-25, 10}, 1e-3, "mirrored end");
}

TEST(EllipticalArcTransform, GeneralAffineMapsEveryPoint) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (int i = 0; i < 50; ++i) {
        ArcRecord arc = FromEndpoints(0, 0, 40, -10, (i & 1) != 0, (i & 2) != 0, 30, 15, 0.2f * i);
        float m[9] = {value(random), value(random), value(random), value(random), value(random), value(random), 0, 0, 1};
        // Nearly singular matrices squash the ellipse almost flat, and dividing by its small
        // radius would magnify rounding error. Skipping comes after the draws, so it does not
        // shift the random values of later rounds.
        if (fabs(m[0] * m[4] - m[1] * m[3]) < 0.1) continue;
        ArcRecord mapped;
        ArcTransform(&mapped, m, &arc);
        double scale = fmax(mapped.rx, mapped.ry);
        // Every point of the input arc, mapped, lies on the output arc and inside its sweep.
        for (int k = 0; k <= 16; ++k) {
            float p[2];
            ArcPointAt(p, &arc, k / 16.0f);
            double x = m[0] * p[0] + m[1] * p[1] + m[2] - mapped.cx;
            double y = m[3] * p[0] + m[4] * p[1] + m[5] - mapped.cy;
            // Undoes the output arc's rotation and divides by its radii, which takes its ellipse
            // to the unit circle: hypot(u, v) is 1 on the curve, and atan2(v, u) is the arc's own
            // angle parameter, not the geometric direction. It may be negative, which
            // ArcAngleInSweep accepts.
            double u = (x * mapped.cosRotation + y * mapped.sinRotation) / mapped.rx;
            double v = (-x * mapped.sinRotation + y * mapped.cosRotation) / mapped.ry;
            EXPECT_NEAR(hypot(u, v), 1.0, 2e-3) << i << " " << k;
            float a = static_cast<float>(atan2(v, u));
            // The two ends are left out because rounding can put them just outside the sweep.
            if (k > 0 && k < 16) {
                EXPECT_TRUE(ArcAngleInSweep(&mapped, a)) << i << " " << k;
            }
        }
        float start[2];
        ArcPointAt(start, &arc, 0.0f);
        Point mappedStart = {m[0] * start[0] + m[1] * start[1] + m[2], m[3] * start[0] + m[4] * start[1] + m[5]};
        ExpectNear(At(mapped, mapped.startAngle), mappedStart, 2e-3 * scale, "start");
    }
}

TEST(EllipticalArcTransform, SingularMatrixFallsBackToEndpoints) {
    ArcRecord arc = FromEndpoints(0, 0, 10, 0, false, true, 10, 10);
    // The determinant is zero, so the map has no inverse and the image is a flat segment. Both end
    // points lie on the x axis and map to themselves, so the result must still join them.
    const float flatten[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};  // projects onto the x axis
    ArcRecord mapped;
    ArcTransform(&mapped, flatten, &arc);
    for (float v : {mapped.cx, mapped.cy, mapped.rx, mapped.ry, mapped.startAngle, mapped.endAngle}) {
        EXPECT_TRUE(isfinite(v));
    }
    ExpectNear(At(mapped, mapped.startAngle), {0, 0}, 1e-3, "start");
    ExpectNear(At(mapped, mapped.endAngle), {10, 0}, 1e-3, "end");
}

TEST(EllipticalArc, NonFiniteInputGivesFiniteRecords) {
    const float values[] = {NAN, INFINITY, -INFINITY, FLT_MAX};
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    // Each value is used in turn as an end coordinate, a radius, a rotation and a start point.
    // FLT_MAX is finite itself, but its square overflows to infinity.
    for (float v : values) {
        ArcRecord arcs[] = {FromEndpoints(0, 0, v, 1, false, true, 10, 10), FromEndpoints(0, 0, 10, 1, true, false, v, 10),
                            FromEndpoints(0, 0, 10, 1, true, true, 10, 10, v), FromEndpoints(v, v, 1, 1, false, false, 5, 5)};
        for (const ArcRecord& arc : arcs) {
            for (float f : {arc.cx, arc.cy, arc.rx, arc.ry, arc.startAngle, arc.endAngle}) EXPECT_TRUE(isfinite(f));
            std::vector<Point> points = Flatten(arc, params, true);
            EXPECT_LE(points.size(), 8200u);
            for (const Point& p : points) EXPECT_TRUE(isfinite(p.x) && isfinite(p.y));
        }
    }
}

TEST(EllipticalArcFlatten, BoundedForAnyTolerance) {
    const float centre[2] = {0, 0};
    ArcRecord arc;
    ArcRecordInit(&arc, centre, 1, 1e6f, 1e6f, 0, 0.0f, 6.28f);
    FlatteningParams zeros = {};
    FlatteningParams hugeScale = curve_check::ParamsFor(60.0f, 1e30f);
    for (const FlatteningParams& params : {zeros, hugeScale}) {
        std::vector<Point> points = Flatten(arc, params, true);
        // Both settings end at the same limit on the step size: 6.28 radians in 6000 to 6500
        // points is about 0.001 radian per step, however large the radius.
        EXPECT_LE(points.size(), 6500u);
        EXPECT_GT(points.size(), 6000u);
    }
}

TEST(EllipticalArcFlatten, OutOfMemoryDropsPointsAndSetsTheFlag) {
    const float centre[2] = {0, 0};
    ArcRecord arc;
    ArcRecordInit(&arc, centre, 1, 100, 100, 0, 0.0f, 6.0f);
    FlatteningParams params = curve_check::ParamsForTolerance(0.25f);
    PointArray points;
    // The sweep of 6 needs 43 steps and so 46 points, more than the first block holds. ArcFlatten
    // is called directly because the Flatten helper expects the out-of-memory flag to be clear.
    AllocFaultInjectSet(2);  // the first block of 32 points succeeds, growing it fails
    ArcFlatten(&points.array, &arc, &params, true);
    // Reset before the checks, so the setting does not outlast the call under test and reach later
    // allocations.
    AllocFaultInjectSet(0);
    EXPECT_EQ(points.Count(), 32u);
    EXPECT_NE(points.array.outOfMemory, 0u);
}

}  // namespace
