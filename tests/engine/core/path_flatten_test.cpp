// Flattening cache, bounds and measurement of paths, checked against exact polygons and closed
// forms (circle circumference, curve extrema, points on a circle).
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/objects.h"
#include "engine/core/path_flatten.h"
#include "support/flattening_values.h"
#include "support/path_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Control distance of the four-cubic circle.
constexpr float kCircleKappa = 0.55228475f;

class PathFlattenTest : public PathFixture {
protected:
    // Writes the draw's flattening values for a squared tolerance, as the draw set-up would.
    void SetTolerance(float toleranceSq) { SetIdentityFlatteningParams(&context->flatteningParameters, toleranceSq); }

    bool Flatten(VGPath path, bool* rebuilt) { return FlattenPathCached(Object(path), context, rebuilt); }

    std::vector<std::pair<float, float>> FillPoints(VGPath path) {
        PathObject* object = Object(path);
        const PathPoint* points = DynArrayData<PathPoint>(&object->fillPoints);
        std::vector<std::pair<float, float>> result;
        for (uint32_t i = 0; i < object->fillPoints.count; ++i) result.emplace_back(points[i].x, points[i].y);
        return result;
    }

    static std::vector<uint32_t> U32s(const DynArray& array) {
        const uint32_t* data = DynArrayData<uint32_t>(&array);
        return std::vector<uint32_t>(data, data + array.count);
    }

    static std::vector<uint8_t> U8s(const DynArray& array) {
        const uint8_t* data = DynArrayData<uint8_t>(&array);
        return std::vector<uint8_t>(data, data + array.count);
    }

    // Full circle of radius r around the origin from two counter-clockwise arcs, starting at (r, 0).
    VGPath ArcCircle(float r) {
        return PathOf({VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_SCCWARC_TO_ABS, VG_CLOSE_PATH},
                      {r, 0, r, r, 0, -r, 0, r, r, 0, r, 0});
    }

    // Full circle of radius r around the origin from four cubics, counter-clockwise from (r, 0).
    VGPath CubicCircle(float r) {
        float k = kCircleKappa * r;
        return PathOf({VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS, VG_CUBIC_TO_ABS, VG_CUBIC_TO_ABS, VG_CUBIC_TO_ABS},
                      {r,  0, r,  k,  k,  r,  0, r,  -k, r,  -r, k, -r, 0,
                       -r, -k, -k, -r, 0, -r, k, -r, r,  -k, r,  0});
    }
};

// Length of a cubic from (x0, y0) to (x3, y3) in double precision (Simpson, 20000 intervals).
double CubicLengthReference(const double x[4], const double y[4]) {
    auto speed = [&](double t) {
        double u = 1.0 - t;
        double dx = 3 * u * u * (x[1] - x[0]) + 6 * u * t * (x[2] - x[1]) + 3 * t * t * (x[3] - x[2]);
        double dy = 3 * u * u * (y[1] - y[0]) + 6 * u * t * (y[2] - y[1]) + 3 * t * t * (y[3] - y[2]);
        return std::sqrt(dx * dx + dy * dy);
    };
    const int n = 20000;
    double h = 1.0 / n;
    double sum = speed(0.0) + speed(1.0);
    for (int i = 1; i < n; ++i) sum += speed(i * h) * (i % 2 ? 4.0 : 2.0);
    return sum * h / 3.0;
}

// ---- Flattened polygon -------------------------------------------------------------------------

struct PolygonCase {
    const char* name;
    std::vector<uint8_t> commands;
    std::vector<float> values;
    std::vector<std::pair<float, float>> points;
    std::vector<uint32_t> contourCounts;
    std::vector<uint8_t> closed;
    std::vector<uint32_t> edgeCounts;
};

TEST_F(PathFlattenTest, StraightPathsGiveTheExactPolygon) {
    const PolygonCase cases[] = {
        {"closed triangle",
         {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
         {0, 0, 10, 0, 10, 10},
         {{0, 0}, {10, 0}, {10, 10}},
         {3},
         {1},
         {1, 1, 1}},
        {"closed triangle with an explicit last line",
         {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
         {0, 0, 10, 0, 10, 10, 0, 0},
         {{0, 0}, {10, 0}, {10, 10}},
         {3},
         {1},
         {1, 1, 1}},
        {"open polyline",
         {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS},
         {0, 0, 10, 0, 10, 10},
         {{0, 0}, {10, 0}, {10, 10}},
         {3},
         {0},
         {1, 1}},
        {"move then close", {VG_MOVE_TO_ABS, VG_CLOSE_PATH}, {5, 5}, {{5, 5}}, {1}, {1}, {1}},
        {"degenerate line", {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {5, 5, 5, 5}, {{5, 5}}, {1}, {0}, {1}},
        {"lone move", {VG_MOVE_TO_ABS}, {5, 5}, {}, {}, {}, {}},
        {"two moves open no empty contour",
         {VG_MOVE_TO_ABS, VG_MOVE_TO_ABS, VG_LINE_TO_ABS},
         {1, 1, 2, 2, 4, 2},
         {{2, 2}, {4, 2}},
         {2},
         {0},
         {1}},
        {"move in the middle ends an open contour",
         {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
         {0, 0, 4, 0, 10, 10, 20, 10, 20, 20},
         {{0, 0}, {4, 0}, {10, 10}, {20, 10}, {20, 20}},
         {2, 3},
         {0, 1},
         {1, 1, 1, 1}},
        // Far from the origin start + (end - start) misses the end by tens of units (a float
        // holds only multiples of 64 near 1e9): each contour ends exactly where it was given.
        {"open line ending near the origin from far away",
         {VG_MOVE_TO_ABS, VG_LINE_TO_ABS},
         {-1e9f, 10, 15, 10},
         {{-1e9f, 10}, {15, 10}},
         {2},
         {0},
         {1}},
        {"last edge of an implicitly closed polygon",
         {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS},
         {15, 12, -1e9f, 12, -1e9f, 8, 15, 8},
         {{15, 12}, {-1e9f, 12}, {-1e9f, 8}, {15, 8}},
         {4},
         {0},
         {1, 1, 1}},
        {"curve ending near the origin from far away, then a move",
         {VG_MOVE_TO_ABS, VG_QUAD_TO_ABS, VG_MOVE_TO_ABS},
         {1e8f, 0, 1e8f, 0, 3, 0, 0, 0},
         {{1e8f, 0}, {3, 0}},
         {2},
         {0},
         {1}},
    };
    SetTolerance(0.01f);
    for (const PolygonCase& c : cases) {
        VGPath path = PathOf(c.commands, c.values);
        bool rebuilt = false;
        ASSERT_TRUE(Flatten(path, &rebuilt)) << c.name;
        EXPECT_TRUE(rebuilt) << c.name;
        PathObject* object = Object(path);
        EXPECT_EQ(FillPoints(path), c.points) << c.name;
        EXPECT_EQ(U32s(object->fillContourCounts), c.contourCounts) << c.name;
        EXPECT_EQ(U8s(object->fillContourClosed), c.closed) << c.name;
        EXPECT_EQ(U32s(object->fillEdgeCounts), c.edgeCounts) << c.name;
    }
}

TEST_F(PathFlattenTest, StraightPathFlattensOnceForEveryTolerance) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 10, 0, 10, 10});
    bool rebuilt = false;
    SetTolerance(0.01f);
    ASSERT_TRUE(Flatten(path, &rebuilt));
    EXPECT_TRUE(rebuilt);
    EXPECT_FLOAT_EQ(Object(path)->flatteningRange[0], 0.0f);
    EXPECT_FLOAT_EQ(Object(path)->flatteningRange[1], FLT_MAX);
    for (float q : {1e-8f, 0.5f, 1000.0f}) {
        SetTolerance(q);
        ASSERT_TRUE(Flatten(path, &rebuilt));
        EXPECT_FALSE(rebuilt) << q;
    }
}

TEST_F(PathFlattenTest, CurvedPathMovesAlongTheToleranceLadder) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_QUAD_TO_ABS}, {0, 0, 50, 100, 100, 0});
    struct Step {
        float q;
        bool rebuilt;
        float low;
        float high;
    };
    const Step steps[] = {
        {0.01f, true, 0.01f, 0.02f},   {0.015f, false, 0.01f, 0.02f}, {0.019f, false, 0.01f, 0.02f},
        {0.021f, true, 0.02f, 0.04f},  {0.004f, true, 0.0025f, 0.005f},
    };
    for (const Step& step : steps) {
        SetTolerance(step.q);
        bool rebuilt = !step.rebuilt;
        ASSERT_TRUE(Flatten(path, &rebuilt));
        EXPECT_EQ(rebuilt, step.rebuilt) << step.q;
        EXPECT_FLOAT_EQ(Object(path)->flatteningRange[0], step.low) << step.q;
        EXPECT_FLOAT_EQ(Object(path)->flatteningRange[1], step.high) << step.q;
        EXPECT_FLOAT_EQ(Object(path)->flatteningAnchor, 0.01f);
    }
}

TEST_F(PathFlattenTest, ToleranceLadderAlwaysEnds) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_QUAD_TO_ABS}, {0, 0, 50, 100, 100, 0});
    bool rebuilt = false;
    SetTolerance(0.01f);
    ASSERT_TRUE(Flatten(path, &rebuilt));
    PathObject* object = Object(path);

    // An anchor of 0 can never climb to q: the range is anchored at q instead.
    object->flatteningAnchor = 0.0f;
    SetTolerance(0.5f);
    ASSERT_TRUE(Flatten(path, &rebuilt));
    EXPECT_TRUE(rebuilt);
    EXPECT_FLOAT_EQ(object->flatteningAnchor, 0.5f);
    EXPECT_FLOAT_EQ(object->flatteningRange[0], 0.5f);
    EXPECT_FLOAT_EQ(object->flatteningRange[1], 1.0f);

    // A factor that does not grow the ladder is handled the same way.
    object->flatteningFactor = 1.0f;
    SetTolerance(0.01f);
    ASSERT_TRUE(Flatten(path, &rebuilt));
    EXPECT_LE(object->flatteningRange[0], 0.01f);
    EXPECT_GE(object->flatteningRange[1], 0.01f);

    // A NaN tolerance (the other values stay usable) and an infinite one end as well.
    object->flatteningFactor = 2.0f;
    object->flatteningAnchor = 0.01f;
    SetTolerance(0.01f);
    context->flatteningParameters.toleranceSq = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(Flatten(path, &rebuilt));
    EXPECT_FLOAT_EQ(object->flatteningRange[0], 0.0f);
    context->flatteningParameters.toleranceSq = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(Flatten(path, &rebuilt));
    EXPECT_GE(object->flatteningRange[1], FLT_MAX);
    EXPECT_GT(object->fillPoints.count, 2u);
}

TEST_F(PathFlattenTest, ArcCircleFlattensOntoTheCircleWithinTheTolerance) {
    const float r = 100.0f;
    VGPath path = ArcCircle(r);
    SetTolerance(0.0625f);  // tolerance 0.25
    bool rebuilt = false;
    ASSERT_TRUE(Flatten(path, &rebuilt));
    PathObject* object = Object(path);
    ASSERT_EQ(U32s(object->fillContourCounts).size(), 1u);
    EXPECT_EQ(U8s(object->fillContourClosed), std::vector<uint8_t>{1});
    auto points = FillPoints(path);
    ASSERT_GT(points.size(), 16u);
    EXPECT_EQ(U32s(object->fillContourCounts)[0], points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        auto a = points[i];
        auto b = points[(i + 1) % points.size()];
        EXPECT_NEAR(std::hypot(a.first, a.second), r, 1e-3);
        // Sagitta of the chord against the circle stays within the tolerance.
        double half = std::hypot(b.first - a.first, b.second - a.second) / 2.0;
        double sagitta = r - std::sqrt(r * r - half * half);
        EXPECT_LE(sagitta, 0.25 * 1.01) << "edge " << i;
    }
}

TEST_F(PathFlattenTest, FailedFlatteningIsReportedAndLeavesNoValidPolygon) {
    VGPath path = CubicCircle(20.0f);
    SetTolerance(0.01f);
    bool rebuilt = true;
    AllocFaultInjectSet(1);
    EXPECT_FALSE(Flatten(path, &rebuilt));
    AllocFaultInjectSet(0);
    PathObject* object = Object(path);
    EXPECT_FALSE(object->flags & PathFlagFlattened);
    EXPECT_EQ(object->fillPoints.outOfMemory, 0u);
    EXPECT_EQ(context->flattenScratch.outOfMemory, 0u);
    ASSERT_TRUE(Flatten(path, &rebuilt));
    EXPECT_TRUE(rebuilt);
    EXPECT_TRUE(object->flags & PathFlagFlattened);
}

// A rebuild for another tolerance that fails (and the full memory recovery the draw then runs)
// keeps the ladder of the first build, so that every polygon afterwards is the one a run without
// the failure builds: the retry at 0.0001 lands on [2^-14, 2^-13] of the ladder anchored at 1,
// and 0.00015 then needs a polygon of its own, as it does without the failure.
TEST_F(PathFlattenTest, AFailedRebuildKeepsTheToleranceLadderOfTheFirstBuild) {
    const std::vector<uint8_t> commands = {VG_MOVE_TO_ABS, VG_QUAD_TO_ABS};
    const std::vector<float> values = {0, 0, 50, 100, 100, 0};
    const VGPath clean = PathOf(commands, values);
    const VGPath failing = PathOf(commands, values);
    const float steps[] = {1.0f, 0.0001f, 0.00015f, 0.0001f, 0.5f};
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        SetTolerance(steps[i]);
        bool cleanRebuilt = false;
        ASSERT_TRUE(Flatten(clean, &cleanRebuilt));
        bool rebuilt = false;
        if (i == 1) {
            // The finer polygon needs more room than the first one left.
            AllocFaultInjectSet(1);
            EXPECT_FALSE(Flatten(failing, &rebuilt));
            AllocFaultInjectSet(0);
            RecoverMemory(context, true);
        }
        ASSERT_TRUE(Flatten(failing, &rebuilt));
        EXPECT_EQ(rebuilt, cleanRebuilt || i == 1) << steps[i];
        EXPECT_FLOAT_EQ(Object(failing)->flatteningRange[0], Object(clean)->flatteningRange[0]) << steps[i];
        EXPECT_FLOAT_EQ(Object(failing)->flatteningRange[1], Object(clean)->flatteningRange[1]) << steps[i];
        EXPECT_EQ(FillPoints(failing), FillPoints(clean)) << steps[i];
    }
    EXPECT_FLOAT_EQ(Object(failing)->flatteningAnchor, 1.0f);
}

// A range's polygon is built for the range's finest tolerance: it is the same whichever draw of
// the range asked for it, so a drawing never depends on what was drawn before it. A tolerance on
// a rung belongs to the range above it.
TEST_F(PathFlattenTest, ARangesPolygonIsTheSameWhicheverToleranceBuiltIt) {
    const std::vector<uint8_t> commands = {VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS};
    const std::vector<float> values = {0, 0, 10, 90, 90, -60, 100, 20};
    const VGPath first = PathOf(commands, values);
    SetTolerance(0.01f);
    bool rebuilt = false;
    ASSERT_TRUE(Flatten(first, &rebuilt));
    const auto built = FillPoints(first);
    for (float later : {0.011f, 0.015f, 0.0199f}) {
        const VGPath path = PathOf(commands, values);
        SetTolerance(0.01f);
        ASSERT_TRUE(Flatten(path, &rebuilt));
        SetTolerance(0.05f);  // another range: [0.04, 0.08)
        ASSERT_TRUE(Flatten(path, &rebuilt));
        EXPECT_NE(FillPoints(path), built);
        SetTolerance(later);
        ASSERT_TRUE(Flatten(path, &rebuilt));
        EXPECT_TRUE(rebuilt) << later;
        EXPECT_FLOAT_EQ(Object(path)->flatteningRange[0], 0.01f) << later;
        EXPECT_EQ(FillPoints(path), built) << later;
    }
    SetTolerance(0.02f);
    ASSERT_TRUE(Flatten(first, &rebuilt));
    EXPECT_TRUE(rebuilt);
    EXPECT_FLOAT_EQ(Object(first)->flatteningRange[0], 0.02f);
    EXPECT_FLOAT_EQ(Object(first)->flatteningRange[1], 0.04f);
}

// Appending data starts a new ladder at the next build.
TEST_F(PathFlattenTest, AppendedDataStartsANewToleranceLadder) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_QUAD_TO_ABS}, {0, 0, 50, 100, 100, 0});
    bool rebuilt = false;
    SetTolerance(0.01f);
    ASSERT_TRUE(Flatten(path, &rebuilt));
    const uint8_t line = VG_LINE_TO_ABS;
    const float end[2] = {0, 0};
    vgAppendPathData(path, 1, &line, end);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    SetTolerance(0.03f);
    ASSERT_TRUE(Flatten(path, &rebuilt));
    EXPECT_FLOAT_EQ(Object(path)->flatteningAnchor, 0.03f);
    EXPECT_FLOAT_EQ(Object(path)->flatteningRange[0], 0.03f);
    EXPECT_FLOAT_EQ(Object(path)->flatteningRange[1], 0.06f);
}

// ---- Bounds -----------------------------------------------------------------------------------------

void ExpectBounds(VGPath path, float x, float y, float w, float h, float tolerance) {
    float bx = -1, by = -1, bw = -1, bh = -1;
    vgPathBounds(path, &bx, &by, &bw, &bh);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_NEAR(bx, x, tolerance);
    EXPECT_NEAR(by, y, tolerance);
    EXPECT_NEAR(bw, w, tolerance);
    EXPECT_NEAR(bh, h, tolerance);
}

TEST_F(PathFlattenTest, CurveBoundsIncludeInteriorExtrema) {
    // Quadratic apex at t = 0.5: y = 50.
    ExpectBounds(PathOf({VG_MOVE_TO_ABS, VG_QUAD_TO_ABS}, {0, 0, 50, 100, 100, 0}), 0, 0, 100, 50, 1e-4f);
    // Cubic arch: y(0.5) = 0.75 * 10.
    ExpectBounds(PathOf({VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS}, {0, 0, 0, 10, 10, 10, 10, 0}), 0, 0, 10, 7.5f, 1e-4f);
    // Cubic loop whose x turns back on both sides: x(t) = 30 t (1 - t)(1 - 2t), extremes at
    // t = (3 -+ sqrt(3)) / 6 with |x| = 30 * sqrt(3) / 18; y(t) = 30 t (1 - t), top 7.5.
    float xExtreme = 30.0f * sqrtf(3.0f) / 18.0f;
    ExpectBounds(PathOf({VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS}, {0, 0, 10, 10, -10, 10, 0, 0}), -xExtreme, 0,
                 2 * xExtreme, 7.5f, 1e-4f);
}

TEST_F(PathFlattenTest, ArcBoundsIncludeTheEllipseExtremes) {
    ExpectBounds(ArcCircle(10.0f), -10, -10, 20, 20, 1e-3f);
    // Ellipse rx 10, ry 5 rotated by 45 degrees around the origin: half extent sqrt(62.5) on
    // both axes. It starts and ends at the ends of its major axis.
    float c = 10.0f * cosf(static_cast<float>(kPi / 4));
    VGPath ellipse = PathOf({VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_SCCWARC_TO_ABS},
                            {c, c, 10, 5, 45, -c, -c, 10, 5, 45, c, c});
    float e = sqrtf(62.5f);
    ExpectBounds(ellipse, -e, -e, 2 * e, 2 * e, 2e-3f);
    // A quarter arc from (10, 0) to (0, 10) around the origin touches neither extreme.
    ExpectBounds(PathOf({VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS}, {10, 0, 10, 10, 0, 0, 10}), 0, 0, 10, 10, 1e-3f);
}

TEST_F(PathFlattenTest, LineBoundsReachTheGivenEndFarFromTheOrigin) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {-1e9f, 10, 15, 12});
    float x, y, width, height;
    PathBounds(&x, &y, &width, &height, Object(path));
    const float* box = Object(path)->bounds;
    EXPECT_EQ(box[0], -1e9f);
    EXPECT_EQ(box[1], 10.0f);
    EXPECT_EQ(box[2], 15.0f);
    EXPECT_EQ(box[3], 12.0f);
}

TEST_F(PathFlattenTest, BoundsIncludeMovePointsAndEmptyPathsAreZero) {
    ExpectBounds(PathOf({VG_MOVE_TO_ABS, VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {100, 100, 0, 0, 10, 10}), 0, 0, 100, 100,
                 0.0f);
    ExpectBounds(MakePath(), 0, 0, 0, 0, 0.0f);
}

// ---- Lengths ---------------------------------------------------------------------------------------

TEST_F(PathFlattenTest, CircleFromArcsHasLengthTwoPiR) {
    for (float r : {1.0f, 10.0f, 250.0f}) {
        VGPath path = ArcCircle(r);
        float length = vgPathLength(path, 0, 4);
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_NEAR(length, 2.0 * kPi * r, 2e-5 * 2.0 * kPi * r) << r;
        // The halves separately.
        EXPECT_NEAR(vgPathLength(path, 1, 1), kPi * r, 2e-5 * kPi * r);
    }
}

TEST_F(PathFlattenTest, CircleFromCubicsMatchesItsIntegratedLength) {
    const float r = 10.0f;
    VGPath path = CubicCircle(r);
    double k = kCircleKappa * r;
    const double x[4] = {r, r, k, 0};
    const double y[4] = {0, k, r, r};
    double quarter = CubicLengthReference(x, y);
    float length = vgPathLength(path, 0, 5);
    EXPECT_NEAR(length, 4.0 * quarter, 1e-5 * 4.0 * quarter);
    // The cubic circle is a close approximation of the true one.
    EXPECT_NEAR(length, 2.0 * kPi * r, 1e-3 * 2.0 * kPi * r);
    EXPECT_NEAR(vgPathLength(path, 2, 2), 2.0 * quarter, 1e-5 * 2.0 * quarter);
}

TEST_F(PathFlattenTest, LinesAndClosesMeasureTheirChords) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_HLINE_TO_ABS, VG_CLOSE_PATH}, {0, 0, 3, 4, 0});
    EXPECT_FLOAT_EQ(vgPathLength(path, 0, 4), 5.0f + 3.0f + 4.0f);
    EXPECT_FLOAT_EQ(vgPathLength(path, 3, 1), 4.0f);
    EXPECT_FLOAT_EQ(vgPathLength(path, 0, 1), 0.0f);
}

// ---- Points along a path -------------------------------------------------------------------------

struct AlongCase {
    float distance;
    float x;
    float y;
    float tx;
    float ty;
};

void ExpectAlong(VGPath path, VGint first, VGint count, const AlongCase& c, float tolerance) {
    float x = -99, y = -99, tx = -99, ty = -99;
    vgPointAlongPath(path, first, count, c.distance, &x, &y, &tx, &ty);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_NEAR(x, c.x, tolerance) << "distance " << c.distance;
    EXPECT_NEAR(y, c.y, tolerance) << "distance " << c.distance;
    EXPECT_NEAR(tx, c.tx, tolerance) << "distance " << c.distance;
    EXPECT_NEAR(ty, c.ty, tolerance) << "distance " << c.distance;
}

TEST_F(PathFlattenTest, PointsAlongALine) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 3, 4, 3, 10});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const AlongCase cases[] = {
        {2.5f, 1.5f, 2.0f, 0.6f, 0.8f},  {5.0f, 3.0f, 4.0f, 0.6f, 0.8f},  {8.0f, 3.0f, 7.0f, 0.0f, 1.0f},
        {100.0f, 3.0f, 10.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.6f, 0.8f}, {-4.0f, 0.0f, 0.0f, 0.6f, 0.8f},
        {nan, 0.0f, 0.0f, 0.6f, 0.8f},
    };
    for (const AlongCase& c : cases) ExpectAlong(path, 0, 3, c, 1e-5f);
    // A range that starts inside the path.
    ExpectAlong(path, 2, 1, {3.0f, 3.0f, 7.0f, 0.0f, 1.0f}, 1e-5f);
}

TEST_F(PathFlattenTest, PointsAlongACircle) {
    const float r = 10.0f;
    VGPath path = ArcCircle(r);
    const float quarter = static_cast<float>(kPi / 2 * r);
    const AlongCase cases[] = {
        {quarter, 0, r, -1, 0},
        {2 * quarter, -r, 0, 0, -1},
        {3 * quarter, 0, -r, 1, 0},
        {0.0f, r, 0, 0, 1},
    };
    for (const AlongCase& c : cases) ExpectAlong(path, 0, 4, c, 2e-3f);
    VGPath cubic = CubicCircle(r);
    ExpectAlong(cubic, 0, 5, {0.0f, r, 0, 0, 1}, 1e-5f);
    ExpectAlong(cubic, 0, 5, {vgPathLength(cubic, 0, 2), 0, r, -1, 0}, 1e-3f);
}

TEST_F(PathFlattenTest, PointsAlongMovesAndRangeEnds) {
    VGPath moves = PathOf({VG_MOVE_TO_ABS, VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {1, 1, 2, 2, 5, 2});
    ExpectAlong(moves, 0, 3, {0.0f, 2, 2, 1, 0}, 0.0f);
    ExpectAlong(moves, 0, 3, {1e9f, 5, 2, 1, 0}, 0.0f);
    ExpectAlong(moves, 0, 3, {std::numeric_limits<float>::infinity(), 5, 2, 1, 0}, 0.0f);
    VGPath onlyMoves = PathOf({VG_MOVE_TO_ABS, VG_MOVE_TO_ABS}, {1, 1, 3, 4});
    ExpectAlong(onlyMoves, 0, 2, {0.0f, 3, 4, 1, 0}, 0.0f);
    ExpectAlong(onlyMoves, 0, 2, {5.0f, 3, 4, 0, 0}, 0.0f);
}

}  // namespace
