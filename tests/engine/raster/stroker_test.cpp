// Stroker and dasher: outlines checked through vgDrawPath on a straight-alpha sARGB surface with
// the default (opaque black) paint, so a pixel's alpha is its coverage. Closed forms: integer-
// aligned rectangles must come out exact (255 inside, 0 outside); curved outlines are compared
// by summed coverage within 3 % (the arc polygons at a fine tolerance are within 0.3 % of the
// discs; the rest is the rasterizer's rounding of edge pixels, up to about 1/50 pixel each).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/engine_globals.h"
#include "engine/core/path_flatten.h"
#include "engine/core/path_object.h"
#include "engine/raster/dasher.h"
#include "engine/raster/stroker.h"
#include "support/flattening_values.h"
#include "support/path_fixture.h"

namespace {

const double kPi = 3.14159265358979;

class StrokerTest : public PathFixture {
protected:
    void SetUp() override {
        PathFixture::SetUp();
        FillPixels(0);
    }

    // Round caps and joins get their point density from the flattening tolerance; a fine one
    // (0.01 pixel) makes their polygons match the discs to well under 1 %.
    void FineTolerance() { context->tolerance = 1e-4f; }

    uint32_t Alpha(int32_t x, int32_t y) const { return DevicePixel(x, y) >> 24; }

    // Summed coverage (alpha / 255) of device pixels [x0, x1) x [y0, y1).
    double CoverageSum(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        double sum = 0.0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) sum += Alpha(x, y) / 255.0;
        return sum;
    }

    // Every pixel inside [x0, x1) x [y0, y1) fully covered, every other pixel untouched.
    void ExpectExactlyRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        for (int32_t y = 0; y < surfaceHeight; ++y) {
            for (int32_t x = 0; x < surfaceWidth; ++x) {
                bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                ASSERT_EQ(Alpha(x, y), inside ? 255u : 0u) << "pixel " << x << ", " << y;
            }
        }
    }

    std::vector<uint32_t> Snapshot() const {
        return std::vector<uint32_t>(Pixels(), Pixels() + surfaceWidth * surfaceHeight);
    }

    void SetStroke(float width, VGCapStyle cap, VGJoinStyle join, float miterLimit = 4.0f) {
        vgSetf(VG_STROKE_LINE_WIDTH, width);
        vgSeti(VG_STROKE_CAP_STYLE, cap);
        vgSeti(VG_STROKE_JOIN_STYLE, join);
        vgSetf(VG_STROKE_MITER_LIMIT, miterLimit);
    }

    void SetDash(const std::vector<float>& pattern, float phase = 0.0f, bool reset = false) {
        vgSetfv(VG_STROKE_DASH_PATTERN, static_cast<VGint>(pattern.size()), pattern.empty() ? nullptr : pattern.data());
        vgSetf(VG_STROKE_DASH_PHASE, phase);
        vgSeti(VG_STROKE_DASH_PHASE_RESET, reset ? VG_TRUE : VG_FALSE);
    }

    void Stroke(VGPath path) {
        vgDrawPath(path, VG_STROKE_PATH);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    }

    VGPath Line(float x0, float y0, float x1, float y1) {
        return PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {x0, y0, x1, y1});
    }

    // Pixels of a stroke drawn afresh with the current parameters.
    std::vector<uint32_t> Render(VGPath path) {
        FillPixels(0);
        vgDrawPath(path, VG_STROKE_PATH);
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
        return Snapshot();
    }

    // Flattens a path without drawing it (the tolerance of an identity path matrix).
    void Flatten(VGPath path) {
        SetIdentityFlatteningParams(&context->flatteningParameters, context->tolerance);
        bool rebuilt = false;
        ASSERT_TRUE(FlattenPathCached(Object(path), context, &rebuilt));
    }

    // Calls the stroker directly on a path flattened by a draw or by Flatten.
    void StrokeDirect(VGPath path, float pointsPerRadian = 1.0f) {
        PathObject* object = Object(path);
        StrokePolyline polyline;
        StrokePolylineFromPath(&polyline, object);
        ASSERT_TRUE(StrokePath(context, &polyline, pointsPerRadian));
    }

    std::vector<PathPoint> OutlinePoints() const {
        const DynArray* points = &context->strokerOutput.strokePoints;
        const PathPoint* data = DynArrayData<PathPoint>(points);
        return std::vector<PathPoint>(data, data + points->count);
    }
};

// ---- Caps ------------------------------------------------------------------------------------

TEST_F(StrokerTest, ButtCapLineCoversExactlyItsRectangle) {
    SetStroke(4.0f, VG_CAP_BUTT, VG_JOIN_MITER);
    Stroke(Line(10, 20, 40, 20));
    ExpectExactlyRect(10, 18, 40, 22);
}

TEST_F(StrokerTest, SquareCapsExtendByHalfTheWidth) {
    SetStroke(4.0f, VG_CAP_SQUARE, VG_JOIN_MITER);
    Stroke(Line(10, 20, 40, 20));
    ExpectExactlyRect(8, 18, 42, 22);
}

TEST_F(StrokerTest, VerticalLineCoversItsRectangle) {
    SetStroke(6.0f, VG_CAP_BUTT, VG_JOIN_BEVEL);
    Stroke(Line(30, 50, 30, 10));
    ExpectExactlyRect(27, 10, 33, 50);
}

TEST_F(StrokerTest, RoundCapsAddHalfDiscs) {
    // Width 8: each cap is a half disc of radius 4 beyond its end point.
    FineTolerance();
    SetStroke(8.0f, VG_CAP_ROUND, VG_JOIN_MITER);
    Stroke(Line(20, 30, 44, 30));
    const double halfDisc = kPi * 16.0 / 2.0;
    EXPECT_NEAR(CoverageSum(0, 0, 20, 64), halfDisc, 0.03 * halfDisc);
    EXPECT_NEAR(CoverageSum(44, 0, 64, 64), halfDisc, 0.03 * halfDisc);
    for (int32_t x = 20; x < 44; ++x)
        for (int32_t y = 26; y < 34; ++y) ASSERT_EQ(Alpha(x, y), 255u) << x << ", " << y;
    EXPECT_EQ(Alpha(15, 30), 0u);
    EXPECT_EQ(Alpha(48, 30), 0u);
}

TEST_F(StrokerTest, RoundCapPointCountFollowsThePointsPerRadian) {
    // n = trunc(ppr * pi), at least 3, at most 256: one cap (plus a butt end) per stroke.
    struct Case {
        float pointsPerRadian;
        uint32_t capPoints;
    };
    const Case cases[] = {{0.5f, 3}, {0.7f, 3}, {1.0f, 3}, {2.0f, 6}, {10.0f, 31}, {1000.0f, 256}};
    VGPath path = Line(10, 10, 30, 10);
    Flatten(path);
    for (const Case& c : cases) {
        context->startCapStyle = VG_CAP_ROUND;
        context->endCapStyle = VG_CAP_BUTT;
        StrokeDirect(path, c.pointsPerRadian);
        ASSERT_EQ(context->strokerOutput.strokeContourCounts.count, 1u);
        EXPECT_EQ(DynArrayData<uint32_t>(&context->strokerOutput.strokeContourCounts)[0], c.capPoints + 2)
            << "ppr " << c.pointsPerRadian;
    }
}

TEST_F(StrokerTest, ZeroLengthSubpathDrawsItsCapsAlongTheUserAxes) {
    struct Case {
        VGCapStyle cap;
        double area;
    };
    const Case cases[] = {{VG_CAP_BUTT, 0.0}, {VG_CAP_SQUARE, 16.0}, {VG_CAP_ROUND, kPi * 4.0}};
    FineTolerance();
    for (const Case& c : cases) {
        FillPixels(0);
        SetStroke(4.0f, c.cap, VG_JOIN_MITER);
        Stroke(Line(20, 20, 20, 20));
        EXPECT_NEAR(CoverageSum(0, 0, 64, 64), c.area, 0.03 * c.area + 1e-9) << "cap " << c.cap;
        if (c.cap == VG_CAP_SQUARE) ExpectExactlyRect(18, 18, 22, 22);
    }
    // Rotated user space: the square of a dot turns with it (axes of user space).
    FillPixels(0);
    SetStroke(4.0f, VG_CAP_SQUARE, VG_JOIN_MITER);
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
    const float c = static_cast<float>(std::sqrt(0.5));
    const VGfloat rotation[9] = {c, c, 0, -c, c, 0, 32, 32, 1};  // 45 degrees about (32, 32), column order
    vgLoadMatrix(rotation);
    Stroke(Line(0, 0, 0, 0));
    // A diamond: its corners lie 2 sqrt 2 from the centre along the device axes.
    EXPECT_NEAR(CoverageSum(0, 0, 64, 64), 16.0, 0.03 * 16.0);
    EXPECT_EQ(Alpha(32, 32), 255u);
    EXPECT_EQ(Alpha(31, 31), 255u);
    EXPECT_EQ(Alpha(34, 34), 0u);
    EXPECT_EQ(Alpha(29, 29), 0u);
    EXPECT_GT(Alpha(32, 34), 0u);  // the top corner reaches 0.83 into this row
}

// ---- Joins -----------------------------------------------------------------------------------

TEST_F(StrokerTest, MiterJustWithinTheLimitStaysAMiterAndJustBeyondBecomesABevel) {
    // A right angle at (40, 20), half width 2: the miter tip (42, 18) lies 2 sqrt 2 from the vertex,
    // so the miter length ratio is sqrt 2 = 1.41421.
    struct Case {
        float limit;
        bool miter;
    };
    const Case cases[] = {{1.4143f, true}, {1.4141f, false}, {4.0f, true}, {1.0f, false}};
    for (const Case& c : cases) {
        FillPixels(0);
        SetStroke(4.0f, VG_CAP_BUTT, VG_JOIN_MITER, c.limit);
        Stroke(PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {10, 20, 40, 20, 40, 50}));
        // The outer corner square [40, 42] x [18, 20]: full with a miter, half with a bevel.
        EXPECT_NEAR(CoverageSum(40, 18, 42, 20), c.miter ? 4.0 : 2.0, 0.02) << "limit " << c.limit;
        EXPECT_EQ(Alpha(41, 18), c.miter ? 255u : 0u) << "limit " << c.limit;
        // The rest is the union of the two bands.
        EXPECT_NEAR(CoverageSum(0, 0, 64, 64), 30 * 4 + 29 * 4 + (c.miter ? 4.0 : 2.0), 0.05);
    }
}

TEST_F(StrokerTest, RoundJoinFillsAQuarterDiscAtTheOuterCorner) {
    FineTolerance();
    SetStroke(8.0f, VG_CAP_BUTT, VG_JOIN_ROUND);
    Stroke(PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {10, 40, 40, 40, 40, 10}));
    const double quarter = kPi * 16.0 / 4.0;
    EXPECT_NEAR(CoverageSum(40, 40, 48, 48), quarter, 0.03 * quarter);
    EXPECT_NEAR(CoverageSum(0, 0, 64, 64), 30 * 8 + 28 * 8 + quarter, 0.03 * quarter);
}

TEST_F(StrokerTest, ClosedRectangleIsARingWithMiterCorners) {
    SetStroke(4.0f, VG_CAP_ROUND, VG_JOIN_MITER);
    Stroke(PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
                  {10, 10, 40, 10, 40, 40, 10, 40}));
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            bool outer = x >= 8 && x < 42 && y >= 8 && y < 42;
            bool inner = x >= 12 && x < 38 && y >= 12 && y < 38;
            ASSERT_EQ(Alpha(x, y), outer && !inner ? 255u : 0u) << x << ", " << y;
        }
    }
}

TEST_F(StrokerTest, WideStrokeAroundATightCurveLeavesNoHoles) {
    // A circle of radius 2 stroked 10 wide: the outline is the disc of radius 7. Curve vertices
    // whose inner offsets do not meet split the outline; all pieces must add up, not cancel.
    FineTolerance();
    SetStroke(10.0f, VG_CAP_BUTT, VG_JOIN_ROUND);
    Stroke(PathOf({VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_SCCWARC_TO_ABS, VG_CLOSE_PATH},
                  {34, 32, 2, 2, 0, 30, 32, 2, 2, 0, 34, 32}));
    for (int32_t y = 28; y < 36; ++y)
        for (int32_t x = 28; x < 36; ++x) ASSERT_EQ(Alpha(x, y), 255u) << x << ", " << y;
    const double disc = kPi * 49.0;
    EXPECT_NEAR(CoverageSum(0, 0, 64, 64), disc, 0.03 * disc);
}

TEST_F(StrokerTest, ThinStrokeAroundASharpCornerKeepsBothInnerOffsetPoints) {
    // Below 1.5 device pixels, a corner whose inner offset lines meet beyond the short segments
    // puts both inner offset points on the inner (here left) side.
    SetStroke(1.0f, VG_CAP_BUTT, VG_JOIN_BEVEL);
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {10, 10, 11, 10, 10, 10.2f});
    Flatten(path);
    StrokeDirect(path);
    const double ux = -1.0 / std::sqrt(1.04), uy = 0.2 / std::sqrt(1.04);  // outgoing direction
    const PathPoint innerIn = {11.0f, 10.5f};
    const PathPoint innerOut = {static_cast<float>(11.0 - 0.5 * uy), static_cast<float>(10.0 + 0.5 * ux)};
    std::vector<PathPoint> outline = OutlinePoints();
    ASSERT_EQ(context->strokerOutput.strokeContourCounts.count, 1u);
    auto has = [&](const PathPoint& q) {
        for (const PathPoint& p : outline)
            if (std::fabs(p.x - q.x) < 1e-4f && std::fabs(p.y - q.y) < 1e-4f) return true;
        return false;
    };
    EXPECT_TRUE(has(innerIn));
    EXPECT_TRUE(has(innerOut));
}

TEST_F(StrokerTest, CurveInteriorVerticesJoinRoundAndSegmentCornersTakeTheJoinStyle) {
    // Thin stroke, bevel style, few points per radian: an interior vertex of the flattened curve
    // gets a round join of one midpoint (2 outline points with the inner meeting point), the
    // corner between the curve and the line a bevel (3 points). Two subpaths check that the
    // segment counts stay in step from one contour to the next.
    SetStroke(1.0f, VG_CAP_BUTT, VG_JOIN_BEVEL);
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_QUAD_TO_ABS, VG_LINE_TO_ABS, VG_MOVE_TO_ABS, VG_QUAD_TO_ABS, VG_LINE_TO_ABS},
                         {10, 10, 30, 10, 30, 30, 50, 30, 10, 34, 30, 34, 30, 54, 50, 54});
    Flatten(path);
    PathObject* object = Object(path);
    ASSERT_EQ(object->fillEdgeCounts.count, 4u);
    const uint32_t curveEdges = DynArrayData<uint32_t>(&object->fillEdgeCounts)[0];
    ASSERT_GE(curveEdges, 3u);
    ASSERT_EQ(DynArrayData<uint32_t>(&object->fillEdgeCounts)[2], curveEdges);
    StrokeDirect(path, 1.0f);
    ASSERT_EQ(context->strokerOutput.strokeContourCounts.count, 2u);
    const uint32_t expected = 2 + 2 * (curveEdges - 1) + 3 + 2;  // caps, interior joins, corner
    EXPECT_EQ(DynArrayData<uint32_t>(&context->strokerOutput.strokeContourCounts)[0], expected);
    EXPECT_EQ(DynArrayData<uint32_t>(&context->strokerOutput.strokeContourCounts)[1], expected);
}

// ---- Dashes along lines ----------------------------------------------------------------------

// True when the pattern position of distance d along the stroke lies in a dash (an odd last
// value is not used, negative values count as 0).
bool InDashAt(const std::vector<float>& pattern, float phase, double d) {
    double total = 0.0;
    std::vector<float> effective;
    for (size_t i = 0; i < (pattern.size() & ~static_cast<size_t>(1)); ++i) {
        effective.push_back(pattern[i] > 0 ? pattern[i] : 0.0f);
        total += effective.back();
    }
    double p = std::fmod(d + phase, total);
    if (p < 0) p += total;
    for (size_t i = 0; i < effective.size(); ++i) {
        if (p < effective[i]) return i % 2 == 0;
        p -= effective[i];
    }
    return false;
}

TEST_F(StrokerTest, DashesStartAndStopAtTheirDistancesAlongALine) {
    struct Case {
        std::vector<float> pattern;
        float phase;
    };
    const Case cases[] = {
        {{4, 4}, 0},  {{4, 4}, 2},       {{4, 4}, -1},  // -1 starts 7 into the pattern, in the gap
        {{4, 4}, 4},                                    // exactly at a dash's end: starts with the gap
        {{3, 1, 1, 1}, 0}, {{5, 3}, 100}, {{2, 3, 4}, 0},  // an odd last value is not used
    };
    SetStroke(2.0f, VG_CAP_BUTT, VG_JOIN_MITER);
    VGPath path = Line(0, 20, 64, 20);
    for (const Case& c : cases) {
        SetDash(c.pattern, c.phase);
        Render(path);
        for (int32_t x = 0; x < 64; ++x) {
            uint32_t expected = InDashAt(c.pattern, c.phase, x + 0.5) ? 255u : 0u;
            ASSERT_EQ(Alpha(x, 20), expected) << "phase " << c.phase << " column " << x;
            ASSERT_EQ(Alpha(x, 19), expected);
            ASSERT_EQ(Alpha(x, 21), 0u);
        }
    }
}

TEST_F(StrokerTest, NegativeDashValuesCountAsZero) {
    // {4, -2, 7}: dashes with {4, 0}, so the pieces abut and the line is solid.
    const VGint pattern[] = {4, -2, 7};
    vgSetiv(VG_STROKE_DASH_PATTERN, 3, pattern);
    SetStroke(2.0f, VG_CAP_BUTT, VG_JOIN_MITER);
    Stroke(Line(4, 20, 60, 20));
    ExpectExactlyRect(4, 19, 60, 21);
}

TEST_F(StrokerTest, DashesFollowTheSubpathsWithAndWithoutPhaseReset) {
    // Two subpaths of length 10 with pattern (3, 3): without reset the second continues at 10 mod 6
    // = 4 (in the gap, 2 left); with reset it starts like the first.
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_MOVE_TO_ABS, VG_LINE_TO_ABS},
                         {10, 10, 20, 10, 10, 30, 20, 30});
    SetStroke(2.0f, VG_CAP_BUTT, VG_JOIN_MITER);
    for (bool reset : {false, true}) {
        SetDash({3, 3}, 0, reset);
        Render(path);
        for (int32_t x = 10; x < 20; ++x) {
            double d = x + 0.5 - 10;
            EXPECT_EQ(Alpha(x, 10), InDashAt({3, 3}, 0, d) ? 255u : 0u) << x;
            EXPECT_EQ(Alpha(x, 30), InDashAt({3, 3}, 0, reset ? d : d + 10) ? 255u : 0u) << "reset " << reset << " " << x;
        }
    }
}

TEST_F(StrokerTest, DashesCrossCornersWithJoins) {
    // Along M 10,10 L 30,10 L 30,40 with (25, 100): the dash turns the corner at 20 and stops 5 up.
    SetStroke(2.0f, VG_CAP_BUTT, VG_JOIN_MITER);
    SetDash({25, 100});
    Stroke(PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {10, 10, 30, 10, 30, 40}));
    const double area = 20 * 2 + 5 * 2 - 1 + 1;  // two overlapping bands and the miter corner square
    EXPECT_NEAR(CoverageSum(0, 0, 64, 64), area, 0.02);
    EXPECT_EQ(Alpha(30, 9), 255u);  // miter corner
    EXPECT_EQ(Alpha(30, 14), 255u);
    EXPECT_EQ(Alpha(30, 15), 0u);
}

TEST_F(StrokerTest, DashEndingOnAVertexTakesTheIncomingEdgeAndTheNextStartsOnTheOutgoingOne) {
    // (20, 5): the first dash ends exactly on the corner (butt end across the first edge, no join),
    // the gap runs 5 up, then the next dash starts square to the second edge.
    SetStroke(2.0f, VG_CAP_BUTT, VG_JOIN_MITER);
    SetDash({20, 5});
    Stroke(PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {10, 10, 30, 10, 30, 40}));
    EXPECT_EQ(Alpha(29, 10), 255u);
    EXPECT_EQ(Alpha(30, 9), 0u);   // no corner square
    EXPECT_EQ(Alpha(30, 10), 0u);  // the gap covers the first 5 of the second edge
    EXPECT_EQ(Alpha(30, 14), 0u);
    EXPECT_EQ(Alpha(30, 15), 255u);
    EXPECT_NEAR(CoverageSum(0, 0, 64, 64), 20 * 2 + 20 * 2, 0.02);
}

// ---- Dashes along curves and closed contours ---------------------------------------------------

TEST_F(StrokerTest, DashesStopAtTheirDistanceAlongAnArc) {
    // Quarter circle of radius 40 around (10, 10), from angle 0 to 90 degrees. A dash of a quarter
    // of its length (pi * 40 / 8) covers angles 0..22.5 degrees, then the gap covers the rest.
    const float r = 40.0f;
    const float cx = 10.0f, cy = 10.0f;
    SetStroke(3.0f, VG_CAP_BUTT, VG_JOIN_MITER);
    const float quarterArc = static_cast<float>(kPi) * r / 2.0f;
    SetDash({quarterArc / 4.0f, 1000.0f});
    Stroke(PathOf({VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS}, {cx + r, cy, r, r, 0, cx, cy + r}));
    auto alphaAt = [&](double degrees) {
        double a = degrees * kPi / 180.0;
        return Alpha(static_cast<int32_t>(std::floor(cx + r * std::cos(a))),
                     static_cast<int32_t>(std::floor(cy + r * std::sin(a))));
    };
    EXPECT_GT(alphaAt(5), 0u);
    EXPECT_GT(alphaAt(19), 0u);
    EXPECT_EQ(alphaAt(26), 0u);
    EXPECT_EQ(alphaAt(45), 0u);
    EXPECT_EQ(alphaAt(80), 0u);
    // Covered length times the width, within the flattening's shortfall and the end pixels.
    double expected = quarterArc / 4.0 * 3.0;
    EXPECT_NEAR(CoverageSum(0, 0, 64, 64), expected, 0.05 * expected);
}

TEST_F(StrokerTest, ClosedContourStartingInADashHasNoCapsAtItsStart) {
    // Perimeter 80 with (6, 2) and phase 1: the walk starts inside a dash and the last dash runs
    // through the start corner (10, 10), so the corner is joined (miter) rather than capped.
    SetStroke(2.0f, VG_CAP_BUTT, VG_JOIN_MITER);
    SetDash({6, 2}, 1);
    std::vector<uint8_t> commands = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS};
    std::vector<float> values = {10, 10, 30, 10, 30, 30, 10, 30};
    VGPath closed = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH}, values);
    Render(closed);
    EXPECT_EQ(Alpha(9, 9), 255u);  // outer corner square: only a join covers it
    EXPECT_EQ(Alpha(10, 9), 255u);
    EXPECT_EQ(Alpha(9, 10), 255u);
    // The same contour left open (back to the start by a line) caps both ends there.
    VGPath open = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS},
                         {10, 10, 30, 10, 30, 30, 10, 30, 10, 10});
    Render(open);
    EXPECT_EQ(Alpha(9, 9), 0u);
}

TEST_F(StrokerTest, ClosedContourWhollyInsideOneDashIsStrokedLikeAnUndashedOne) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
                         {10, 10, 40, 10, 40, 40, 10, 40});
    SetStroke(4.0f, VG_CAP_SQUARE, VG_JOIN_ROUND);
    SetDash({});
    std::vector<uint32_t> solid = Render(path);
    SetDash({500, 1}, 3);
    EXPECT_EQ(Render(path), solid);
}

TEST_F(StrokerTest, AllZeroDashPatternStrokesSolid) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {5, 5, 50, 5, 30, 40});
    SetStroke(3.0f, VG_CAP_ROUND, VG_JOIN_ROUND);
    SetDash({});
    std::vector<uint32_t> solid = Render(path);
    ASSERT_GT(CoverageSum(0, 0, 64, 64), 100.0);
    SetDash({0, 0, 0, 0}, 2.5f);
    EXPECT_EQ(Render(path), solid);
    // A pattern left in the context whose total is not above FLT_EPSILON (the setter never
    // leaves one, but the stroker must agree with it) strokes solid too, not nothing.
    SetDash({});
    std::vector<PathPoint> plain;
    StrokeDirect(path);
    plain = OutlinePoints();
    const float tiny[2] = {1e-8f, 1e-8f};
    ASSERT_TRUE(DynArrayReserve(&context->dashEffective, sizeof(float), 2));
    DynArrayData<float>(&context->dashEffective)[0] = tiny[0];
    DynArrayData<float>(&context->dashEffective)[1] = tiny[1];
    context->dashEffective.count = 2;
    context->dashTotal = 2e-8f;
    StrokeDirect(path);
    std::vector<PathPoint> dashed = OutlinePoints();
    ASSERT_EQ(dashed.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(dashed[i].x, plain[i].x);
        EXPECT_EQ(dashed[i].y, plain[i].y);
    }
}

TEST_F(StrokerTest, ZeroLengthDashesDrawDotsWithoutNaN) {
    // (0, 10) with round caps: dots of radius 2 every 10 units, the first at the start.
    FineTolerance();
    SetStroke(4.0f, VG_CAP_ROUND, VG_JOIN_ROUND);
    SetDash({0, 10});
    VGPath path = Line(5, 20, 56, 20);
    Stroke(path);
    const double dot = kPi * 4.0;
    for (int i = 0; i < 6; ++i) {
        int32_t cx = 5 + 10 * i;
        EXPECT_NEAR(CoverageSum(cx - 3, 17, cx + 3, 23), dot, 0.03 * dot) << "dot " << i;
        EXPECT_EQ(Alpha(cx + 4, 20), 0u);
    }
    StrokeDirect(path);
    for (const PathPoint& p : OutlinePoints()) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    // Zero-length gaps between tiny dashes keep the walk finite and every point a number.
    SetDash({0, 0, 1e-3f, 0});
    StrokeDirect(Line(0, 0, 1, 0));
    for (const PathPoint& p : OutlinePoints()) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(StrokerTest, DashStartPositionReducesThePhase) {
    struct Case {
        std::vector<float> pattern;
        float phase;
        uint32_t index;
        float remaining;
    };
    const Case cases[] = {
        {{4, 4}, 0, 0, 4},   {{4, 4}, -1, 1, 1},  {{4, 4}, 4, 1, 4},  {{4, 4}, 8, 0, 4},
        {{4, 4}, 17, 0, 3},  {{0, 4}, 0, 0, 0},   {{0, 4}, 4, 0, 0},  {{1, 0, 2, 1}, 1, 1, 0},
        {{4, 4}, 1e30f, 0, 4},  {{4, 4}, -1e30f, 0, 4},
    };
    for (const Case& c : cases) {
        uint32_t index = 99;
        float remaining = -1;
        float total = 0;
        for (float v : c.pattern) total += v;
        DashStartPosition(&index, &remaining, c.pattern.data(), static_cast<uint32_t>(c.pattern.size()), total,
                          c.phase);
        EXPECT_EQ(index, c.index) << "phase " << c.phase;
        EXPECT_FLOAT_EQ(remaining, c.remaining) << "phase " << c.phase;
    }
}

// ---- Hostile dashes ------------------------------------------------------------------------------

TEST_F(StrokerTest, TinyDashesAreBuiltOnlyWhereTheyCanShow) {
    // Dashes of 1/8 along 2 million units would be 8 million pieces, past the piece limit; only
    // the 76 units that can reach the 64 x 64 surface are outlined, so the dashes draw: half
    // coverage on the line.
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {-1e6f, 20, 1e6f, 20, 1e6f, 30});
    SetStroke(2.0f, VG_CAP_BUTT, VG_JOIN_MITER);
    SetDash({});
    std::vector<uint32_t> solid = Render(path);
    SetDash({0.125f, 0.125f});
    std::vector<uint32_t> dashed = Render(path);
    for (int32_t y = 0; y < surfaceHeight; ++y) {
        for (int32_t x = 0; x < surfaceWidth; ++x) {
            uint32_t solidAlpha = solid[(surfaceHeight - 1 - y) * surfaceWidth + x] >> 24;
            uint32_t dashedAlpha = dashed[(surfaceHeight - 1 - y) * surfaceWidth + x] >> 24;
            ASSERT_EQ(solidAlpha, (y == 19 || y == 20) ? 255u : 0u) << x << ", " << y;
            if (solidAlpha == 0) {
                ASSERT_EQ(dashedAlpha, 0u) << x << ", " << y;
            } else {
                ASSERT_NEAR(static_cast<double>(dashedAlpha), 127.5, 1.0) << x << ", " << y;
            }
        }
    }
    // A ten-thousandth: far more pieces side by side than the rasterizer takes at once; the draw
    // fails at once as out of memory and leaves the surface alone.
    SetDash({0.0001f, 0.0001f});
    FillPixels(0);
    vgDrawPath(path, VG_STROKE_PATH);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(Snapshot(), std::vector<uint32_t>(surfaceWidth * surfaceHeight, 0u));
}

TEST_F(StrokerTest, DashPieceLimitIsWhereDashingFails) {
    // (1, 1) along a line of length 2 n gives exactly n pieces; one more piece fails the stroke
    // (out of memory) with nothing left in the output.
    SetStroke(1.0f, VG_CAP_BUTT, VG_JOIN_MITER);
    SetDash({1, 1});
    const float limitLength = 2.0f * STROKE_DASH_PIECE_LIMIT;
    struct Case {
        float length;
        bool stroked;
        uint32_t contours;
    };
    const Case cases[] = {{limitLength, true, STROKE_DASH_PIECE_LIMIT}, {limitLength + 2.0f, false, 0u}};
    for (const Case& c : cases) {
        VGPath path = Line(0, 0, c.length, 0);
        Flatten(path);
        PathObject* object = Object(path);
        StrokePolyline polyline;
        StrokePolylineFromPath(&polyline, object);
        EXPECT_EQ(StrokePath(context, &polyline, 1.0f), c.stroked) << c.length;
        EXPECT_EQ(context->strokerOutput.strokeContourCounts.count, c.contours) << c.length;
        vgDestroyPath(path);
    }
}

// ---- Contour walk ----------------------------------------------------------------------------

TEST(PolylineContourIterator, SkipsEmptyContoursClampsCountsAndPlacesTheSegmentCursor) {
    PathPoint points[7] = {};
    for (int i = 0; i < 7; ++i) points[i] = {static_cast<float>(i), 0.0f};
    // Contour counts that overrun the points: the last contour is cut to the 2 points left.
    const uint32_t contourCounts[4] = {2, 0, 3, 5};
    const uint8_t closed[4] = {0, 0, 1, 0};
    // Edges per path segment: 1 for the first contour, then 2 + 2 cover the closed triangle's 3.
    const uint32_t segmentCounts[4] = {1, 2, 2, 1};
    StrokePolyline polyline = {points, 7, contourCounts, 4, closed, segmentCounts, 4, nullptr};
    struct Expected {
        uint32_t first;
        uint32_t count;
        bool closed;
        uint32_t segment;
    };
    const Expected expected[3] = {{0, 2, false, 0}, {2, 3, true, 1}, {5, 2, false, 3}};
    PolylineContourIterator iterator;
    PolylineContourIteratorBegin(&iterator, &polyline);
    PolylineContour contour;
    for (const Expected& e : expected) {
        ASSERT_TRUE(PolylineNextContour(&iterator, &contour));
        EXPECT_EQ(contour.points, points + e.first);
        EXPECT_EQ(contour.count, e.count);
        EXPECT_EQ(contour.closed, e.closed);
        EXPECT_EQ(contour.cursor.next, e.segment);
        EXPECT_EQ(contour.cursor.counts, segmentCounts);
        EXPECT_EQ(contour.cursor.count, 4u);
    }
    EXPECT_FALSE(PolylineNextContour(&iterator, &contour));
    EXPECT_FALSE(PolylineNextContour(&iterator, &contour));

    // No closed flags: every contour is open.
    polyline.contourClosed = nullptr;
    PolylineContourIteratorBegin(&iterator, &polyline);
    ASSERT_TRUE(PolylineNextContour(&iterator, &contour));
    ASSERT_TRUE(PolylineNextContour(&iterator, &contour));
    EXPECT_FALSE(contour.closed);
    EXPECT_EQ(contour.cursor.next, 1u);
}

// ---- Cache key -----------------------------------------------------------------------------------

TEST_F(StrokerTest, CacheKeyMatchesOnlyTheParametersItWasBuiltWith) {
    StrokeCacheKey key;
    StrokeCacheKeyReset(&key);
    EXPECT_TRUE(StrokeCacheCheck(&key, context));  // a reset key never matches
    EXPECT_FALSE(StrokeCacheCheck(&key, context));
    const std::vector<std::function<void()>> changes = {
        [] { vgSetf(VG_STROKE_LINE_WIDTH, 3.0f); },
        [] { vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_ROUND); },
        [] { vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_BEVEL); },
        [] { vgSetf(VG_STROKE_MITER_LIMIT, 7.0f); },
        [] {
            const float pattern[] = {2, 3};
            vgSetfv(VG_STROKE_DASH_PATTERN, 2, pattern);
        },
        [] {
            const float pattern[] = {2, 4};
            vgSetfv(VG_STROKE_DASH_PATTERN, 2, pattern);
        },
        [] { vgSetf(VG_STROKE_DASH_PHASE, 1.5f); },
        [] { vgSeti(VG_STROKE_DASH_PHASE_RESET, VG_TRUE); },
        [this] { context->matrixCaches[0].scaleX = 2.0f; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        EXPECT_TRUE(StrokeCacheCheck(&key, context)) << "change " << i;
        EXPECT_FALSE(StrokeCacheCheck(&key, context)) << "change " << i;
    }
    StrokeCacheKeyInvalidate(&key);
    EXPECT_TRUE(StrokeCacheCheck(&key, context));
}

// ---- Failure ---------------------------------------------------------------------------------------

TEST_F(StrokerTest, OutOfMemoryFailsTheStrokeAndClearsTheFlags) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {5, 5, 50, 5, 30, 40});
    SetStroke(3.0f, VG_CAP_ROUND, VG_JOIN_ROUND);
    SetDash({0.5f, 0.5f});
    vgDrawPath(path, VG_STROKE_PATH);
    StrokePolyline polyline;
    StrokePolylineFromPath(&polyline, Object(path));
    // Start from empty work arrays so that the stroke must allocate.
    DynArrayFree(&context->strokerOutput.strokePoints);
    DynArrayFree(&context->strokerOutput.strokeRightPoints);
    DynArrayFree(&context->strokerOutput.strokeContourCounts);
    for (int64_t n = 1; n <= 3; ++n) {
        AllocFaultInjectSet(n);
        EXPECT_FALSE(StrokePath(context, &polyline, 1.0f)) << n;
        AllocFaultInjectSet(0);
        EXPECT_EQ(context->strokerOutput.strokePoints.outOfMemory, 0u);
        EXPECT_EQ(context->strokerOutput.strokeRightPoints.outOfMemory, 0u);
        EXPECT_EQ(context->strokerOutput.strokeContourCounts.outOfMemory, 0u);
        EXPECT_EQ(context->strokerOutput.strokeContourCounts.count, 0u);
    }
    EXPECT_TRUE(StrokePath(context, &polyline, 1.0f));
    EXPECT_GT(context->strokerOutput.strokeContourCounts.count, 10u);
}

}  // namespace
