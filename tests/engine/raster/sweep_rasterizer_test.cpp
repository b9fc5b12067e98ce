// The BETTER rasterizer end to end on fixed-point polygons: coverage handed to the filler is
// compared with coverage computed independently (exact horizontal spans integrated over fine
// horizontal slices), for simple shapes, self-intersecting ones, crossings through shared
// points, clip and scissor layers, the solid-colour shortcut and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/base/pixel_math.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/pixel/paint_setup.h"
#include "engine/pixel/span_setup.h"
#include "engine/raster/draw_setup.h"
#include "engine/raster/polygon_clip.h"
#include "engine/raster/rasterizer.h"
#include "engine/raster/sweep_coverage.h"
#include "engine/raster/sweep_rasterizer.h"
#include "support/engine_fixture.h"
#include "support/raster_fixture.h"

namespace {

class SweepRasterizerTest : public RasterFixture {
protected:
    // Fills the polygon once with whole-list passes at every crossing on the sweep's height and
    // once with passes over the changed edges (see ExpectSameFills).
    void ExpectSettlingMatchesWholeList(const Polygon& polygon) {
        ExpectSameFills(polygon, [](bool whole) { SweepSettleWholeListSet(whole); });
    }

    // Fills under both rules and through the solid shortcut (and, without scissoring, through the
    // multi-layer callback) once with a test hook set to the computation it replaced
    // (setHook(true)) and once to the sweep's own: coverage, the rows handed over and pixels must
    // be the same.
    template <typename Hook>
    void ExpectSameFills(const Polygon& polygon, Hook setHook) {
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            setHook(true);
            ResetRecorder();
            ASSERT_TRUE(Fill(polygon, rule));
            const Recorder replaced = recorder;
            setHook(false);
            ResetRecorder();
            ASSERT_TRUE(Fill(polygon, rule));
            EXPECT_EQ(recorder.coverage, replaced.coverage) << "rule " << rule;
            EXPECT_EQ(recorder.rows, replaced.rows) << "rule " << rule;
            EXPECT_FALSE(recorder.contractBroken);
            ExpectRowClean();
        }
        const uint32_t scissoring = context->scissoring;
        setHook(true);
        const std::vector<uint32_t> replaced = SolidFill(polygon, VG_NON_ZERO, true);
        context->scissoring = scissoring;
        setHook(false);
        EXPECT_EQ(SolidFill(polygon, VG_NON_ZERO, true), replaced);
        context->scissoring = scissoring;
        if (scissoring == 0) {
            // Through the coverage row and the multi-layer callback (a whole-surface scissor layer).
            setHook(true);
            const std::vector<uint32_t> layered = SolidFill(polygon, VG_EVEN_ODD, false);
            setHook(false);
            EXPECT_EQ(SolidFill(polygon, VG_EVEN_ODD, false), layered);
        }
        state.paintType = VG_PAINT_TYPE_LINEAR_GRADIENT;
        state.blendMode = VG_BLEND_SRC_OVER;
    }
};

// ---- Simple shapes ---------------------------------------------------------------------------

TEST_F(SweepRasterizerTest, RectangleOnPixelBoundariesIsFullInsideAndEmptyOutside) {
    ASSERT_TRUE(Fill({Rectangle(3, 5, 11, 9)}, VG_EVEN_ODD));
    for (int32_t y = 0; y < surfaceHeight; ++y) {
        for (int32_t x = 0; x < surfaceWidth; ++x) {
            bool inside = x >= 3 && x < 11 && y >= 5 && y < 9;
            ASSERT_EQ(At(x, y), inside ? 256 : 0) << x << ", " << y;
        }
    }
    ExpectRowClean();
    // Rows 8 down to 5, once each, from the top down.
    EXPECT_EQ(recorder.rows, (std::vector<int32_t>{8, 7, 6, 5}));
}

TEST_F(SweepRasterizerTest, RightEdgeHandsOverTheColumnJustRightWithNoCoverage) {
    struct Range {
        int32_t x0, x1;
    };
    std::vector<Range> ranges;
    struct Capture {
        static void Fill(DrawingSurface* s, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
            ranges()->push_back({x0, x1});
            RecordFiller(s, span, y, x0, x1);
        }
        static std::vector<Range>*& ranges() {
            static std::vector<Range>* r = nullptr;
            return r;
        }
    };
    Capture::ranges() = &ranges;
    ASSERT_TRUE(Fill({Rectangle(3, 5, 11, 6)}, VG_NON_ZERO, Capture::Fill));
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].x0, 3);
    EXPECT_EQ(ranges[0].x1, 11);
    EXPECT_EQ(At(11, 5), 0);
    // At the surface's right edge the range is cut to the last column.
    ranges.clear();
    ResetRecorder();
    ASSERT_TRUE(Fill({Rectangle(60, 5, 64, 6)}, VG_NON_ZERO, Capture::Fill));
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].x1, 63);
    EXPECT_EQ(At(63, 5), 256);
    ExpectRowClean();
}

TEST_F(SweepRasterizerTest, VerticalEdgeThroughAPixelCentreGivesHalfCoverageOnEitherSide) {
    for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
        ResetRecorder();
        ASSERT_TRUE(Fill({Rectangle(4.5, 2, 9.5, 3)}, rule));
        EXPECT_EQ(At(4, 2), 128);
        EXPECT_EQ(At(9, 2), 128);
        EXPECT_EQ(At(5, 2), 256);
        EXPECT_EQ(At(3, 2), 0);
        ExpectRowClean();
    }
}

TEST_F(SweepRasterizerTest, ThinSliverGetsItsAreaRoundedUp) {
    // 1/16 pixel wide, one row high: area 1/16 -> 16/256.
    ASSERT_TRUE(Fill({Rectangle(7.25, 3, 7.3125, 4)}, VG_NON_ZERO));
    EXPECT_EQ(At(7, 3), 16);
    // A triangle of area 1/32 inside one pixel: 8/256.
    ResetRecorder();
    ASSERT_TRUE(Fill({{{7, 3}, {7.25, 3}, {7, 3.25}}}, VG_NON_ZERO));
    EXPECT_EQ(At(7, 3), 8);
    ExpectRowClean();
}

TEST_F(SweepRasterizerTest, CircleCoverageSumsToItsArea) {
    RecreateSurface(256, 256);
    span.coverage = context->rasterizer->coverage;
    ResetRecorder();
    const double r = 100.0;
    ASSERT_TRUE(Fill({RegularPolygon(128.3, 127.7, r, 2000)}, VG_NON_ZERO));
    double sum = 0;
    for (double s : recorder.rowSums) sum += s;
    EXPECT_NEAR(sum, M_PI * r * r, M_PI * r * r * 0.001);
    ExpectRowClean();
}

TEST_F(SweepRasterizerTest, ConvexAndConcaveShapesMatchTheReference) {
    std::vector<Polygon> shapes = {
        {RegularPolygon(31.2, 30.9, 27.3, 40)},
        {{{3.1, 2.2}, {60.7, 10.3}, {33.3, 61.9}, {30.1, 20.4}}},                      // concave
        {{{1.0, 1.0}, {62.5, 1.0}, {1.0, 1.0625}}},                                    // sliver
        {Rectangle(2, 2, 40, 40), Rectangle(10, 10, 30, 30)},                          // hole (even-odd)
        {{{10, 60}, {12, 3}, {14, 60}, {16, 3}, {18, 60}, {20, 3}, {22, 60}}},         // zig-zag
    };
    for (size_t i = 0; i < shapes.size(); ++i) {
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            SCOPED_TRACE(testing::Message() << "shape " << i << " rule " << rule);
            ResetRecorder();
            ASSERT_TRUE(Fill(shapes[i], rule));
            ExpectMatches(shapes[i], rule == VG_NON_ZERO, 1.05);
        }
    }
}

// ---- Crossings -------------------------------------------------------------------------------

TEST_F(SweepRasterizerTest, StarDiffersBetweenRulesExactlyInItsCentre) {
    Polygon star = {RegularPolygon(32, 32, 28, 5, 2, M_PI / 2)};
    ASSERT_TRUE(Fill(star, VG_EVEN_ODD));
    ExpectMatches(star, false, 2.05);
    std::vector<int32_t> evenOdd = recorder.coverage;
    ResetRecorder();
    ASSERT_TRUE(Fill(star, VG_NON_ZERO));
    ExpectMatches(star, true, 2.05);
    // The centre pentagon is empty under even-odd and full under non-zero; the arms are equal.
    EXPECT_EQ(evenOdd[32 * 64 + 32], 0);
    EXPECT_EQ(At(32, 32), 256);
    EXPECT_EQ(evenOdd[50 * 64 + 32], At(32, 50));
    // The difference is the inner pentagon: circumradius R sin(18) / sin(126) of the star's.
    double inner = 28.0 * std::sin(M_PI / 10) / std::sin(7 * M_PI / 10);
    double pentagon = 2.5 * inner * inner * std::sin(2 * M_PI / 5);
    double difference = 0;
    for (size_t i = 0; i < evenOdd.size(); ++i) difference += (recorder.coverage[i] - evenOdd[i]) / 256.0;
    EXPECT_NEAR(difference, pentagon, pentagon * 0.01);
}

// A crossing on the 1/16 grid is exact. One between two sixteenths in y is swapped at the next
// sixteenth above it, where both edges take the crossing's x: the edges bend by up to that
// sixteenth, which moves up to (1/16) x |difference of the slopes dx/dy| / 2 of area per strip.
TEST_F(SweepRasterizerTest, CrossingsAtRowBoundariesVerticesAndSharedPoints) {
    struct Case {
        Polygon polygon;
        double tolerance;
    };
    std::vector<Case> cases = {
        // Bow-tie whose diagonals cross exactly at a row boundary (y = 20).
        {{{{10, 10}, {30, 30}, {30, 10}, {10, 30}}}, 1.05},
        // The same crossing exactly at a vertex of another contour.
        {{{{10, 10}, {30, 30}, {30, 10}, {10, 30}}, {{20, 20}, {40, 12}, {40, 28}}}, 1.05},
        // Three edges through one point (20, 20); one more crossing off the grid at (22.14, 17.86).
        {{{{10, 10}, {30, 30}, {30, 10}, {10, 30}}, {{20, 5}, {20, 35}, {25, 35}}}, 3.05},
        // Crossing between two sixteenths in y.
        {{{{10.0625, 10}, {30, 30.0625}, {30.125, 10.1875}, {10, 30.3125}}}, 4.05},
        // Several contours through one shared vertex.
        {{{{32, 32}, {50, 40}, {50, 50}}, {{32, 32}, {14, 50}, {14, 40}}, {{32, 32}, {40, 10}, {24, 10}}}, 1.05},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            SCOPED_TRACE(testing::Message() << "shape " << i << " rule " << rule);
            ResetRecorder();
            ASSERT_TRUE(Fill(cases[i].polygon, rule));
            ExpectMatches(cases[i].polygon, rule == VG_NON_ZERO, cases[i].tolerance);
        }
    }
}

TEST_F(SweepRasterizerTest, CoincidentContoursCountTwiceOrCancel) {
    Polygon twice = {Rectangle(5, 5, 20, 20), Rectangle(5, 5, 20, 20)};
    ASSERT_TRUE(Fill(twice, VG_NON_ZERO));
    EXPECT_EQ(At(10, 10), 256);
    ResetRecorder();
    ASSERT_TRUE(Fill(twice, VG_EVEN_ODD));
    EXPECT_EQ(At(10, 10), 0);
    ExpectRowClean();
}

TEST_F(SweepRasterizerTest, ManyRandomCrossingsMatchTheReference) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(0.5, 63.5);
    for (int round = 0; round < 6; ++round) {
        Contour c;
        for (int i = 0; i < 40; ++i) c.push_back({coordinate(random), coordinate(random)});
        Polygon polygon = {c};
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " rule " << rule);
            ResetRecorder();
            ASSERT_TRUE(Fill(polygon, rule));
            // Shallow crossings off the 1/16 grid bend the most (see above); the totals stay exact.
            ExpectMatches(polygon, rule == VG_NON_ZERO, 24.0, 0.5);
        }
    }
}

TEST_F(SweepRasterizerTest, TallThinShapeHandsEachRowOnceFromTheTopDown) {
    ASSERT_TRUE(Fill({{{10, 1}, {10.5, 62.5}, {11, 1}}}, VG_NON_ZERO));
    ASSERT_FALSE(recorder.rows.empty());
    for (size_t i = 1; i < recorder.rows.size(); ++i) ASSERT_EQ(recorder.rows[i], recorder.rows[i - 1] - 1);
    EXPECT_EQ(recorder.rows.front(), 62);
    EXPECT_EQ(recorder.rows.back(), 1);
}

TEST_F(SweepRasterizerTest, HorizontalOrDegenerateInputDrawsNothing) {
    Polygon flat = {{{5, 10}, {30, 10}, {50, 10}}};
    ASSERT_TRUE(Fill(flat, VG_NON_ZERO));
    EXPECT_TRUE(recorder.rows.empty());
    // Two points only.
    ASSERT_TRUE(Fill({{{5, 10}, {30, 20}}}, VG_NON_ZERO));
    EXPECT_TRUE(recorder.rows.empty());
    ExpectRowClean();
}

// ---- Layers ----------------------------------------------------------------------------------

TEST_F(SweepRasterizerTest, ScissorLayerLimitsCoverageToTheRectangles) {
    ScissorRect rects[2] = {{10, 5, 20, 15}, {30, 40, 34, 64}};  // {y0, x0, y1, x1}
    ASSERT_TRUE(DynArrayReserve(&surface->scissorRectList, sizeof(ScissorRect), 2));
    std::memcpy(surface->scissorRectList.elements, rects, sizeof(rects));
    surface->scissorRectList.count = 2;
    context->scissoring = 1;
    Polygon shape = {Rectangle(0, 0, 64, 64)};
    ASSERT_TRUE(Fill(shape, VG_EVEN_ODD));
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            bool inside = (x >= 5 && x < 15 && y >= 10 && y < 20) || (x >= 40 && x < 64 && y >= 30 && y < 34);
            ASSERT_EQ(At(x, y), inside ? 256 : 0) << x << ", " << y;
        }
    }
    ExpectRowClean();
    context->scissoring = 0;
}

TEST_F(SweepRasterizerTest, ScissorRectangleAtTheEdgeOfAWideSurface) {
    // x1 = 4096 is 65536 sixteenths, which does not fit 12.4: the edge is kept at 65535 instead of
    // wrapping into the y half of the packed point.
    RecreateSurface(4096, 8);
    span.coverage = context->rasterizer->coverage;
    ResetRecorder();
    ScissorRect rect = {0, 4000, 8, 4096};
    ASSERT_TRUE(DynArrayReserve(&surface->scissorRectList, sizeof(ScissorRect), 1));
    std::memcpy(surface->scissorRectList.elements, &rect, sizeof(rect));
    surface->scissorRectList.count = 1;
    context->scissoring = 1;
    ASSERT_TRUE(Fill({Rectangle(-10, -10, 5000, 20)}, VG_NON_ZERO));
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 3990; x < 4096; ++x) {
            // The clip box of a 4096-wide surface ends at 4095.875: 14/16 of the last column.
            int32_t expected = x < 4000 ? 0 : (x == 4095 ? 224 : 256);
            ASSERT_EQ(At(x, y), expected) << x << ", " << y;
        }
    }
    EXPECT_FALSE(recorder.contractBroken);
    ExpectRowClean();
    context->scissoring = 0;
}

TEST_F(SweepRasterizerTest, ClipLevelsIntersectWithTheShape) {
    // Level 0: a circle; level 1: the right half. The shape: a square.
    DrawTransform identity = {};
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    identity.matrix = kIdentity;
    int32_t clip[4] = {0, 0, 64, 64};
    Polygon levels[2] = {{RegularPolygon(32, 32, 20, 64)}, {Rectangle(32, 0, 64, 64)}};
    for (uint32_t level = 0; level < 2; ++level) {
        std::vector<float> p;
        std::vector<uint32_t> n;
        for (const Contour& c : levels[level]) {
            for (const Point& q : c) {
                p.push_back(static_cast<float>(q.first));
                p.push_back(static_cast<float>(q.second));
            }
            n.push_back(static_cast<uint32_t>(c.size()));
        }
        DynArray pa = {p.data(), static_cast<uint32_t>(p.size() / 2), static_cast<uint32_t>(p.size() / 2), 0};
        DynArray na = {n.data(), static_cast<uint32_t>(n.size()), static_cast<uint32_t>(n.size()), 0};
        ClipPolygon polygon = {&identity, &pa, &na};
        surface->clipLevels[level] = {VG_NON_ZERO, 0, 0};
        ASSERT_TRUE(ClipLayerAddEdges(surface, level, context->rasterizer, &polygon, clip));
        surface->clipDepth = level + 1;
    }
    context->clipping = 1;
    Polygon square = {Rectangle(8, 8, 56, 56)};
    ASSERT_TRUE(Fill(square, VG_EVEN_ODD));
    // Reference: the circle restricted to the right half and the square.
    std::vector<double> circle = ReferenceCoverage(OnGrid(levels[0]), true, 64, 64);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            double expected = (x >= 32 && x >= 8 && x < 56 && y >= 8 && y < 56) ? circle[y * 64 + x] * 256 : 0.0;
            ASSERT_NEAR(At(x, y), expected, 1.05) << x << ", " << y;
        }
    }
    ExpectRowClean();
    context->clipping = 0;
}

// ---- Solid-colour shortcut -------------------------------------------------------------------

TEST_F(SweepRasterizerTest, SolidShortcutAgreesWithTheCoverageRowAndMapsRows) {
    Polygon shape = {RegularPolygon(30.3, 33.1, 25.7, 30), Rectangle(2, 0, 6, 2)};
    const uint32_t background = 0x80406080u, color = 0xFF2050A0u;
    gFillerColor = color;
    span.color = color;
    // Through the coverage row and the blending filler.
    FillPixels(background);
    ASSERT_TRUE(Fill(shape, VG_NON_ZERO, BlendFiller));
    std::vector<uint32_t> viaRow(Pixels(), Pixels() + 64 * 64);
    // Through the shortcut: an opaque colour with VG_BLEND_SRC.
    state.paintType = VG_PAINT_TYPE_COLOR;
    state.blendMode = VG_BLEND_SRC;
    FillPixels(background);
    ResetRecorder();
    ASSERT_TRUE(Fill(shape, VG_NON_ZERO, BlendFiller));
    for (int32_t i = 0; i < 64 * 64; ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            int a = (viaRow[i] >> shift) & 0xFF, b = (Pixels()[i] >> shift) & 0xFF;
            ASSERT_LE(std::abs(a - b), 2) << "pixel " << i;
        }
    }
    // The rectangle at device rows 0 and 1 lies in the last two memory rows.
    EXPECT_EQ(MemoryPixel(3, 63), color);
    EXPECT_EQ(MemoryPixel(3, 62), color);
    EXPECT_EQ(MemoryPixel(3, 61), background);
    ExpectRowClean();
}

TEST_F(SweepRasterizerTest, SolidShortcutHandsRowsWithSharedColumnsToTheFiller) {
    state.paintType = VG_PAINT_TYPE_COLOR;
    state.blendMode = VG_BLEND_SRC;
    span.color = 0xFFFFFFFFu;
    gFillerColor = span.color;
    FillPixels(0);
    // Rows 2..3: two runs meeting in column 10; rows 6..7: two runs apart.
    Polygon shape = {Rectangle(2, 2, 10.5, 4), Rectangle(10.75, 2, 20, 4), Rectangle(2, 6, 8, 8), Rectangle(12, 6, 20, 8)};
    ASSERT_TRUE(Fill(shape, VG_EVEN_ODD, BlendFiller));
    EXPECT_EQ(recorder.rows, (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(DevicePixel(10, 2), SolidBlendPixel(0, 0xFFFFFFFFu, 192, false));
    EXPECT_EQ(DevicePixel(7, 6), 0xFFFFFFFFu);
    EXPECT_EQ(DevicePixel(8, 6), 0u);
    ExpectRowClean();
}

TEST_F(SweepRasterizerTest, DestinationInWithOpaqueOrTransparentColour) {
    state.paintType = VG_PAINT_TYPE_COLOR;
    state.blendMode = VG_BLEND_DST_IN;
    Polygon shape = {Rectangle(4, 4, 12.5, 12)};
    // Opaque: the surface stays as it is and no filler runs.
    span.color = 0xFF102030u;
    FillPixels(0xC0A0B0D0u);
    ASSERT_TRUE(Fill(shape, VG_NON_ZERO));
    EXPECT_TRUE(recorder.rows.empty());
    EXPECT_EQ(DevicePixel(6, 6), 0xC0A0B0D0u);
    // Transparent: covered pixels become transparent, the half-covered column keeps half its alpha.
    span.color = 0x00102030u;
    ASSERT_TRUE(Fill(shape, VG_NON_ZERO));
    EXPECT_TRUE(recorder.rows.empty());
    EXPECT_EQ(DevicePixel(6, 6), 0u);
    EXPECT_EQ(DevicePixel(12, 6), 0x60A0B0D0u);
    EXPECT_EQ(DevicePixel(13, 6), 0xC0A0B0D0u);
    ExpectRowClean();
}

// ---- Limits and hostile input ----------------------------------------------------------------

TEST_F(SweepRasterizerTest, ActiveListLimitCountsAsOutOfMemory) {
    Rasterizer* r = context->rasterizer;
    // Only the last record is written, so the pages of the rest are never touched.
    ASSERT_TRUE(DynArrayReserve(&r->activeEdges, sizeof(ActiveEdge), RASTER_ACTIVE_LIMIT));
    ASSERT_TRUE(DynArrayReserve(&r->edges, sizeof(RasterEdge), 1));
    RasterEdge* edge = DynArrayData<RasterEdge>(&r->edges);
    *edge = {FixedPointPack(16, 160), FixedPointPack(16, 16), 1, 0, RASTER_SLOT_NONE};
    r->edges.count = 1;
    r->activeEdges.count = RASTER_ACTIVE_LIMIT - 1;  // 2^24 - 2 records: one more fits
    r->activeHead = r->activeTail = RASTER_SLOT_NONE;
    // Links are not walked for an empty head, so the count alone decides.
    SweepInsertResult fits = SweepEdgeInsert(r, edge);
    EXPECT_TRUE(fits.inserted);
    EXPECT_EQ(r->activeEdges.count, RASTER_ACTIVE_LIMIT);
    EXPECT_EQ(edge->activeSlot, RASTER_ACTIVE_LIMIT - 1);
    SweepInsertResult refused = SweepEdgeInsert(r, edge);
    EXPECT_FALSE(refused.inserted);
    EXPECT_TRUE(r->activeEdges.outOfMemory);
    r->activeEdges.outOfMemory = 0;
    r->activeEdges.count = 0;
    r->activeHead = r->activeTail = RASTER_SLOT_NONE;
    r->edges.count = 0;
    DynArrayFree(&r->activeEdges);
}

TEST_F(SweepRasterizerTest, LongEdgesAcrossTheWholeRangeNeedWideArithmetic) {
    // A bow-tie over the whole 12.4 range: the crossing's denominator exceeds 32 bits and the
    // test for edges through the crossing exceeds 64.
    RecreateSurface(4096, 4096);
    span.coverage = context->rasterizer->coverage;
    ResetRecorder(false);
    Rasterizer* r = context->rasterizer;
    uint32_t pts[4] = {FixedPointPack(0, 0), FixedPointPack(65535, 65535), FixedPointPack(65535, 0),
                       FixedPointPack(0, 65535)};
    uint32_t n = 4;
    ASSERT_TRUE(DynArrayReserve(&r->fixedPoints, 4, 4));
    ASSERT_TRUE(DynArrayReserve(&r->contourCounts, 4, 1));
    std::memcpy(r->fixedPoints.elements, pts, sizeof(pts));
    std::memcpy(r->contourCounts.elements, &n, sizeof(n));
    r->fixedPoints.count = 4;
    r->contourCounts.count = 1;
    ASSERT_TRUE(Rasterize(VG_EVEN_ODD));
    EXPECT_FALSE(recorder.contractBroken);
    const double side = 65535.0 / 16.0;
    for (int32_t y : {0, 100, 1000, 2046, 2048, 3000, 4000, 4095}) {
        // Width covered at row y: the two triangles left and right of the diagonals.
        double yc = y + 0.5;
        double expected = 2.0 * std::min(yc, side - yc);
        EXPECT_NEAR(recorder.rowSums[y], expected, 0.05) << "row " << y;
    }
    ExpectRowClean();
}

TEST_F(SweepRasterizerTest, LongVerticalBoxSidesBesideFarEdges) {
    // Clipped to a 4096 x 4096 surface, the left side along x = 0 is one edge of 63920 sixteenths.
    // When the nearly horizontal edge from (2100, 2000.5) to (2000, 2000) becomes its neighbour,
    // the side tests 63920 x 33600 and 63920 x 32000 straddle 2^31: in 32 bits they would find a
    // crossing where there is none (see SideTestsOfLongEdgesDoNotOverflow).
    RecreateSurface(4096, 4096);
    span.coverage = context->rasterizer->coverage;
    ResetRecorder(false);
    Polygon shape = {{{-100, 4095}, {1900, 4095}, {2100, 2000.5}, {2000, 2000}, {2000, 100}, {-100, 100}},
                     {{3000, 4090}, {3500, 5}, {3900, 4090}}};
    for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
        ResetRecorder(false);
        ASSERT_TRUE(Fill(shape, rule));
        EXPECT_FALSE(recorder.contractBroken);
        // Reference: exact widths of both convex contours at each row centre.
        auto width = [](const Contour& c, double y) {
            std::vector<double> xs;
            for (size_t i = 0; i < c.size(); ++i) {
                Point a = c[i], b = c[(i + 1) % c.size()];
                if ((y < a.second) == (y < b.second)) continue;
                xs.push_back(a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second));
            }
            if (xs.size() != 2) return 0.0;
            double x0 = std::max(0.0, std::min(xs[0], xs[1])), x1 = std::min(4096.0, std::max(xs[0], xs[1]));
            return std::max(0.0, x1 - x0);
        };
        for (int32_t y : {20, 150, 500, 1500, 1999, 2001, 2500, 3500, 4080}) {
            double expected = width(shape[0], y + 0.5) + width(shape[1], y + 0.5);
            EXPECT_NEAR(recorder.rowSums[y], expected, 0.1) << "row " << y;
        }
        ExpectRowClean();
    }
}

TEST_F(SweepRasterizerTest, SideTestsOfLongEdgesDoNotOverflow) {
    // A: the box side x = 0 from y 4095 down to 100 (12.4: 65520 to 1600). B: from (2100, 2000.5)
    // down to (2000, 2000), right of A. cross(dA, B0 - A0) = 63920 x 33600 exceeds 2^31 while
    // cross(dA, B1 - A0) = 63920 x 32000 does not: 32-bit side tests see B's ends on opposite sides.
    Rasterizer* r = context->rasterizer;
    ASSERT_TRUE(DynArrayReserve(&r->edges, sizeof(RasterEdge), 4));
    ASSERT_TRUE(DynArrayReserve(&r->sortedVertices, sizeof(SweepVertex), 2));
    ASSERT_TRUE(DynArrayReserve(&r->freeBuckets, sizeof(uint32_t), r->eventBuckets.count));
    RasterEdge* edges = DynArrayData<RasterEdge>(&r->edges);
    edges[0] = {FixedPointPack(0, 65520), FixedPointPack(0, 1600), -1, 0, RASTER_SLOT_NONE};
    edges[1] = {FixedPointPack(33600, 32008), FixedPointPack(32000, 32000), -1, 0, RASTER_SLOT_NONE};
    // A pair that does cross, as a control: (10, 10)-(20, 20) against (20, 10)-(10, 20) in pixels.
    edges[2] = {FixedPointPack(320, 320), FixedPointPack(160, 160), 1, 0, RASTER_SLOT_NONE};
    edges[3] = {FixedPointPack(160, 320), FixedPointPack(320, 160), -1, 0, RASTER_SLOT_NONE};
    r->edges.count = 4;
    SweepVertex* vertices = DynArrayData<SweepVertex>(&r->sortedVertices);
    vertices[0] = {0, 0, 33600, 32008, -1};
    vertices[1] = {0, 0, 0, 100, -1};
    r->sortedVertices.count = 2;
    r->freeBuckets.count = 0;
    r->eventQueueFailed = 0;
    SweepCursor cursor = {0, -1};
    SweepEdgeIntersect(r, &edges[0], &edges[1], &cursor, false);
    EXPECT_EQ(vertices[0].bucket, -1) << "no crossing, no event";
    EXPECT_EQ(vertices[1].bucket, -1);
    SweepEdgeIntersect(r, &edges[2], &edges[3], &cursor, false);
    ASSERT_GE(vertices[0].bucket, 0) << "the crossing at (15, 15) follows vertex 0";
    const DynArray* bucket = DynArrayData<DynArray>(&r->eventBuckets) + vertices[0].bucket;
    ASSERT_EQ(bucket->count, 1u);
    const SweepEvent* event = DynArrayData<SweepEvent>(bucket);
    EXPECT_EQ(event->x, 240);
    EXPECT_EQ(event->y, 240);
    EXPECT_EQ(event->X, 240 * event->D);
    EXPECT_FALSE(r->eventQueueFailed);
    r->edges.count = 0;
    r->sortedVertices.count = 0;
}

TEST_F(SweepRasterizerTest, IntersectionGroupTestDoesNotWrapAround) {
    // Active list: a vertical edge V at x = 0 spanning 32768 sixteenths, then A and B. The event
    // lies at x = 2^49 / 2^34 = 32768, far from V, yet (y1 - y0)(X - x0 D) = -2^15 x 2^49 is 0
    // modulo 2^64: a 64-bit test would pull V into the group.
    Rasterizer* r = context->rasterizer;
    ASSERT_TRUE(DynArrayReserve(&r->edges, sizeof(RasterEdge), 3));
    RasterEdge* edges = DynArrayData<RasterEdge>(&r->edges);
    edges[0] = {FixedPointPack(0, 40000), FixedPointPack(0, 40000 - 32768), -1, 0, RASTER_SLOT_NONE};
    edges[1] = {FixedPointPack(30000, 40000), FixedPointPack(35000, 7232), 1, 0, RASTER_SLOT_NONE};
    edges[2] = {FixedPointPack(35000, 40000), FixedPointPack(30000, 7232), -1, 0, RASTER_SLOT_NONE};
    r->edges.count = 3;
    r->activeEdges.count = 0;
    r->activeHead = r->activeTail = RASTER_SLOT_NONE;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SweepEdgeInsert(r, &edges[i]).inserted);
    const uint64_t D = 1ull << 34;
    SweepEvent event = {&edges[1], &edges[2], 1ull << 49, 20000ull * D, D, 32768, 20000};
    IntersectionGroup group = SweepIntersectionGroup(r, &event);
    EXPECT_EQ(group.first, edges[1].activeSlot);
    EXPECT_EQ(group.last, edges[2].activeSlot);
    EXPECT_EQ(group.x, 32768u << 16);
    EXPECT_EQ(group.y, 20000u << 16);
    r->activeEdges.count = 0;
    r->activeHead = r->activeTail = RASTER_SLOT_NONE;
    r->edges.count = 0;
}

TEST_F(SweepRasterizerTest, HostileFixedPointInputStaysInsideRowAndSurface) {
    ExpectHostileInputContained(3);
}

TEST_F(SweepRasterizerTest, EventOrderComparesExactRationalPoints) {
    // (1/3, 2/3) against (2/6, 4/6): equal; against (1/3, 0.67): the higher one comes first.
    SweepEvent a = {nullptr, nullptr, 1, 2, 3, 0, 1};
    SweepEvent b = {nullptr, nullptr, 2, 4, 6, 0, 1};
    SweepEvent c = {nullptr, nullptr, 100, 201, 300, 0, 1};
    SweepEvent d = {nullptr, nullptr, 2, 2, 3, 0, 1};
    EXPECT_EQ(SweepEventCompare(&a, &b), 0);
    EXPECT_EQ(SweepEventCompare(&c, &a), -1);
    EXPECT_EQ(SweepEventCompare(&a, &c), 1);
    EXPECT_EQ(SweepEventCompare(&a, &d), -1);  // same y, smaller x first
    // Products beyond 64 bits: X and Y near 2^50, D near 2^34.
    SweepEvent big1 = {nullptr, nullptr, 1ull << 50, (1ull << 50) + 1, (1ull << 34) + 1, 0, 0};
    SweepEvent big2 = {nullptr, nullptr, 1ull << 50, (1ull << 50), (1ull << 34) + 1, 0, 0};
    EXPECT_EQ(SweepEventCompare(&big1, &big2), -1);
}

// The edge x as first written: one 64-bit division for every edge on every strip.
static uint32_t EdgeXByWideDivision(const RasterEdge* edge, uint32_t y) {
    int64_t x0 = FixedPointX(edge->upper), y0 = FixedPointY(edge->upper);
    int64_t x1 = FixedPointX(edge->lower), y1 = FixedPointY(edge->lower);
    int64_t n = ((y0 << 16) - static_cast<int64_t>(y)) * (x1 - x0);
    int64_t d = y0 - y1;
    int64_t q = n / d, r = n % d;
    if (2 * r > d) q += 1;
    int64_t x = (x0 << 16) + q;
    int64_t lowest = (x0 < x1 ? x0 : x1) << 16, highest = (x0 < x1 ? x1 : x0) << 16;
    if (x < lowest) x = lowest;
    if (x > highest) x = highest;
    return static_cast<uint32_t>(x);
}

// Short, long, vertical and nearly vertical edges, both slopes (case i of a series), and sweep
// lines inside their span, at its ends and (as hostile input could make) outside it.
RasterEdge RandomTestEdge(std::mt19937* random, uint32_t i) {
    uint32_t kind = i % 4;
    uint32_t range = kind == 0 ? 65536u : kind == 1 ? 64u : kind == 2 ? 2048u : 4u;
    uint32_t ax = (*random)() % 65536u, ay = (*random)() % 65535u;
    uint32_t bx = static_cast<uint32_t>(std::min<int64_t>(65535, std::max<int64_t>(0, int64_t(ax) + int64_t((*random)() % (2 * range)) - range)));
    uint32_t by = static_cast<uint32_t>(std::min<int64_t>(65535, int64_t(ay) + 1 + int64_t((*random)() % range)));
    if (i % 7 == 0) bx = ax;
    RasterEdge edge = {FixedPointPack(bx, by), FixedPointPack(ax, ay), 1, 0, RASTER_SLOT_NONE};
    return edge;
}

uint32_t RandomSweepLine(std::mt19937* random, const RasterEdge& edge) {
    uint32_t top = FixedPointY(edge.upper) << 16, bottom = FixedPointY(edge.lower) << 16;
    uint32_t choice = (*random)() % 8;
    return choice == 0 ? top : choice == 1 ? bottom : choice == 2 ? static_cast<uint32_t>((*random)())
                                                              : bottom + (*random)() % (top - bottom + 1);
}

TEST_F(SweepRasterizerTest, EdgeXMatchesTheWideDivisionBitForBit) {
    std::mt19937 random(18);
    for (uint32_t i = 0; i < 400000; ++i) {
        RasterEdge edge = RandomTestEdge(&random, i);
        uint32_t y = RandomSweepLine(&random, edge);
        ASSERT_EQ(SweepEdgeXAt(&edge, y), EdgeXByWideDivision(&edge, y)) << edge.upper << " " << edge.lower << " y " << y;
    }
}

TEST_F(SweepRasterizerTest, RecordXMatchesTheWideDivisionBitForBit) {
    // The x an active record gives from the end points it keeps.
    Rasterizer* r = context->rasterizer;
    ASSERT_TRUE(DynArrayReserve(&r->edges, sizeof(RasterEdge), 1));
    RasterEdge* edge = DynArrayData<RasterEdge>(&r->edges);
    r->edges.count = 1;
    std::mt19937 random(19);
    for (uint32_t i = 0; i < 200000; ++i) {
        *edge = RandomTestEdge(&random, i);
        r->activeEdges.count = 0;
        r->activeHead = r->activeTail = RASTER_SLOT_NONE;
        ASSERT_TRUE(SweepEdgeInsert(r, edge).inserted);
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t y = RandomSweepLine(&random, *edge);
            ASSERT_EQ(SweepRecordXAt(r, 0, y), EdgeXByWideDivision(edge, y)) << edge->upper << " " << edge->lower << " y " << y;
        }
    }
    r->activeEdges.count = 0;
    r->activeHead = r->activeTail = RASTER_SLOT_NONE;
    r->edges.count = 0;
}

TEST_F(SweepRasterizerTest, KeySortIsAStableSortOnTheKeyBits) {
    // Short arrays (insertion sort) and long ones (byte passes), few distinct keys so that ties
    // show stability, and bits above a 16-bit key that must not count.
    std::mt19937 random(18);
    for (uint32_t keyBits : {16u, 32u}) {
        for (uint32_t count = 1; count <= 300; count += count < 64 ? 1 : 37) {
            for (uint32_t spread : {3u, 1000u, 0xFFFFFFFFu}) {
                std::vector<VertexSortKey> keys(count), scratch(count);
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t key = spread == 0xFFFFFFFFu ? static_cast<uint32_t>(random()) : random() % spread;
                    if (spread == 3u) key = (key << 16) | (random() % 2);  // ties in x, steps in y
                    keys[i] = {key, i};
                }
                uint32_t mask = keyBits == 32 ? 0xFFFFFFFFu : 0xFFFFu;
                std::vector<VertexSortKey> expected = keys;
                std::stable_sort(expected.begin(), expected.end(), [mask](const VertexSortKey& a, const VertexSortKey& b) {
                    return (a.key & mask) < (b.key & mask);
                });
                VertexSortKey* sorted = RadixSortKeys(keys.data(), scratch.data(), count, keyBits);
                for (uint32_t i = 0; i < count; ++i) {
                    ASSERT_EQ(sorted[i].index, expected[i].index) << "bits " << keyBits << ", count " << count << ", at " << i;
                    ASSERT_EQ(sorted[i].key, expected[i].key);
                }
            }
        }
    }
}

TEST_F(SweepRasterizerTest, RunMergeGivesTheOrderOfTheByteSort) {
    // Keys made of rising and falling stretches (as flattened curves give), with plateaus and
    // repeated keys across stretches so that ties show stability, up to more runs than the merge
    // takes; wherever it takes them, its order must be the byte sort's, record for record.
    std::mt19937 random(25);
    uint32_t merged = 0, refused = 0;
    for (uint32_t round = 0; round < 3000; ++round) {
        uint32_t stretches = 1 + random() % 40;
        uint32_t spread = round % 3 == 0 ? 4u : round % 3 == 1 ? 200u : 0xFFFFu;
        std::vector<VertexSortKey> keys;
        uint32_t key = random() % (spread + 1);
        for (uint32_t s = 0; s < stretches; ++s) {
            uint32_t length = 1 + random() % (round % 5 == 0 ? 3 : 60);
            bool up = random() % 2 == 0;
            for (uint32_t i = 0; i < length; ++i) {
                uint32_t step = static_cast<uint32_t>(random() % 3);  // 0: a plateau
                key = up ? std::min(key + step, spread) : (key >= step ? key - step : 0);
                keys.push_back({(key << 16) | static_cast<uint32_t>(random() % 2), static_cast<uint32_t>(keys.size())});
            }
        }
        const uint32_t count = static_cast<uint32_t>(keys.size());
        std::vector<VertexSortKey> input = keys, scratch(count), out(count);
        const VertexSortKey* expected = RadixSortKeys(keys.data(), scratch.data(), count, 32);
        if (!MergeKeyRuns(input.data(), count, out.data())) {
            refused += 1;
            continue;
        }
        merged += 1;
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(out[i].index, expected[i].index) << "round " << round << ", at " << i;
            ASSERT_EQ(out[i].key, expected[i].key);
        }
    }
    EXPECT_GT(merged, 500u);
    EXPECT_GT(refused, 100u);
}

// Polygons of the kinds that reach the sweep's fast paths: curve-like contours (long monotone
// stretches, a few per contour), star polygons with crossings, and random points, several
// contours each.
Polygon RandomSweepPolygon(std::mt19937* random, uint32_t contours) {
    std::uniform_real_distribution<double> coordinate(0.5, 60.0);
    Polygon polygon;
    for (uint32_t c = 0; c < contours; ++c) {
        uint32_t kind = (*random)() % 3;
        if (kind == 0) {
            double cx = coordinate(*random), cy = coordinate(*random), r = 1 + (*random)() % 30;
            polygon.push_back(RegularPolygon(cx, cy, r, 8 + (*random)() % 120, 1, (*random)() % 100 / 100.0));
        } else if (kind == 1) {
            double cx = coordinate(*random), cy = coordinate(*random), r = 2 + (*random)() % 30;
            polygon.push_back(RegularPolygon(cx, cy, r, 5 + 2 * ((*random)() % 6), 2));
        } else {
            Contour contour;
            uint32_t n = 3 + (*random)() % 30;
            for (uint32_t i = 0; i < n; ++i) contour.push_back({coordinate(*random), coordinate(*random)});
            polygon.push_back(contour);
        }
    }
    return polygon;
}

TEST_F(SweepRasterizerTest, RunMergedVerticesFillAsByteSortedOnes) {
    std::mt19937 random(26);
    for (uint32_t round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSameFills(RandomSweepPolygon(&random, 1 + round % 6), [](bool replaced) { SweepSortRunMergeSet(!replaced); });
    }
}

TEST_F(SweepRasterizerTest, PairsSetAsideByTheirXRangesFillAsFullyTestedOnes) {
    std::mt19937 random(27);
    for (uint32_t round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSameFills(RandomSweepPolygon(&random, 1 + round % 6),
                        [](bool replaced) { SweepIntersectBoxTestSet(!replaced); });
    }
}

TEST_F(SweepRasterizerTest, RecordXFillsAsEdgeX) {
    // Crossings swap the end points kept in the records with the edges; every strip must still
    // give each edge the x its edge gives.
    std::mt19937 random(28);
    for (uint32_t round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSameFills(RandomSweepPolygon(&random, 1 + round % 6), [](bool replaced) { SweepXFromEdgesSet(replaced); });
    }
}

TEST_F(SweepRasterizerTest, CallbacksSettingXFillAsAnUpdateBeforeThem) {
    // Partial strips of the even-odd and non-zero callbacks set their x as they walk the list;
    // crossings at a strip's bottom, whole shortcut rows and upright lists keep the update first.
    std::mt19937 random(29);
    for (uint32_t round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSameFills(RandomSweepPolygon(&random, 1 + round % 6), [](bool replaced) { SweepSpansSetXSet(!replaced); });
    }
    ExpectSameFills({Rectangle(3, 5, 11, 9), Rectangle(20.5, 3.25, 40.125, 50.75)},
                    [](bool replaced) { SweepSpansSetXSet(!replaced); });
}

// Outlines of thin strokes along wavy curves (as a stroked illustration gives): both sides in
// short segments, some on sixteenth steps so that sides touch and share points, with points
// repeated and segments shorter than a sixteenth (copies of a point in a row), some crossing
// other strokes.
Polygon ThinStrokeOutlines(std::mt19937* random, uint32_t strokes) {
    std::uniform_real_distribution<double> place(2.0, 60.0), unit(0.0, 1.0);
    Polygon polygon;
    for (uint32_t k = 0; k < strokes; ++k) {
        double x0 = place(*random), y0 = place(*random), angle = 2.0 * M_PI * unit(*random);
        double length = 5.0 + 40.0 * unit(*random), wave = 3.0 * unit(*random), width = 0.02 + 1.2 * unit(*random);
        bool snapped = (*random)() % 3 == 0;
        uint32_t n = 8 + (*random)() % (snapped && k % 2 == 0 ? 900 : 150);
        std::vector<Point> left, right;
        for (uint32_t i = 0; i <= n; ++i) {
            double t = static_cast<double>(i) / n, along = t * length, off = wave * std::sin(6.0 * t + k);
            double cx = x0 + along * std::cos(angle) - off * std::sin(angle);
            double cy = y0 + along * std::sin(angle) + off * std::cos(angle);
            double nx = -std::sin(angle) * width / 2, ny = std::cos(angle) * width / 2;
            Point a = {cx + nx, cy + ny}, b = {cx - nx, cy - ny};
            if (snapped) {
                a = {std::round(a.first * 16) / 16, std::round(a.second * 16) / 16};
                b = {std::round(b.first * 16) / 16, std::round(b.second * 16) / 16};
            }
            left.push_back(a);
            right.push_back(b);
            if (snapped && (*random)() % 4 == 0) left.push_back(a);
            if (snapped && (*random)() % 4 == 0) right.push_back(b);
        }
        Contour contour(left.begin(), left.end());
        contour.insert(contour.end(), right.rbegin(), right.rend());
        polygon.push_back(contour);
    }
    return polygon;
}

TEST_F(SweepRasterizerTest, ActiveXUpdateTellsWhenEveryEdgeIsUpright) {
    // Upright edges keep their x on every line, so the sweep may skip their update until the
    // list changes; one slanted edge or a crossing group makes every line count again.
    Rasterizer* r = context->rasterizer;
    ASSERT_TRUE(DynArrayReserve(&r->edges, sizeof(RasterEdge), 3));
    RasterEdge* edges = DynArrayData<RasterEdge>(&r->edges);
    edges[0] = {FixedPointPack(100, 4000), FixedPointPack(100, 0), 1, 0, RASTER_SLOT_NONE};
    edges[1] = {FixedPointPack(300, 4000), FixedPointPack(300, 0), -1, 0, RASTER_SLOT_NONE};
    edges[2] = {FixedPointPack(500, 4000), FixedPointPack(900, 0), 1, 0, RASTER_SLOT_NONE};
    r->edges.count = 3;
    r->activeEdges.count = 0;
    r->activeHead = r->activeTail = RASTER_SLOT_NONE;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(SweepEdgeInsert(r, &edges[i]).inserted);
    const ActiveEdge* records = DynArrayData<ActiveEdge>(&r->activeEdges);
    EXPECT_TRUE(SweepUpdateActiveX(r, 3000u << 16, nullptr));
    uint32_t first[2] = {records[0].xBottom, records[1].xBottom};
    EXPECT_TRUE(SweepUpdateActiveX(r, 17u << 16, nullptr));
    EXPECT_EQ(records[0].xBottom, first[0]);
    EXPECT_EQ(records[1].xBottom, first[1]);
    EXPECT_EQ(first[0], 100u << 16);
    EXPECT_EQ(first[1], 300u << 16);
    IntersectionGroup group = {0, 1, 200u << 16, 17u << 16};
    EXPECT_FALSE(SweepUpdateActiveX(r, 17u << 16, &group));
    IntersectionGroup none = {RASTER_SLOT_NONE, RASTER_SLOT_NONE, 0, 0};
    EXPECT_TRUE(SweepUpdateActiveX(r, 17u << 16, &none));
    ASSERT_TRUE(SweepEdgeInsert(r, &edges[2]).inserted);
    EXPECT_FALSE(SweepUpdateActiveX(r, 3000u << 16, nullptr));
    r->activeEdges.count = 0;
    r->activeHead = r->activeTail = RASTER_SLOT_NONE;
    r->edges.count = 0;
}

TEST_F(SweepRasterizerTest, UprightRunsRepeatedDownTheRowsMatchRowByRowFills) {
    // Upright rectangles over many rows are drawn row after row from the first row's runs; each
    // row must be exactly what a fill of that row alone gives: fractional sides, thin lines in one
    // column, runs sharing columns, and more runs than one repeat holds.
    std::mt19937 random(18);
    for (uint32_t trial = 0; trial < 12; ++trial) {
        uint32_t count = trial < 10 ? 1 + random() % 6 : 40;
        std::vector<std::array<double, 4>> boxes;
        double x = 0.5;
        for (uint32_t i = 0; i < count && x < 60; ++i) {
            double left = x + (random() % 40) / 16.0;
            double width = (random() % 3 == 0) ? (1 + random() % 6) / 16.0 : (1 + random() % 80) / 16.0;
            double top = 1 + random() % 10, bottom = 40 + random() % 20;
            if (left + width > 63) break;
            boxes.push_back({left, top, left + width, bottom});
            x = left + width + (random() % 2 ? 0.0 : 1.0 / 16.0);
            if (count == 40) x = left + width + 1.0 / 16.0;
        }
        Polygon whole;
        for (const auto& b : boxes) whole.push_back(Rectangle(b[0], b[1], b[2], b[3]));
        std::vector<uint32_t> drawn = SolidFill(whole, VG_NON_ZERO, true);
        std::vector<uint32_t> expected(drawn.size(), kSolidBackground);
        for (int32_t row = 0; row < surfaceHeight; ++row) {
            Polygon one;
            for (const auto& b : boxes) {
                if (b[1] <= row && b[3] >= row + 1) one.push_back(Rectangle(b[0], row, b[2], row + 1));
            }
            if (one.empty()) continue;
            std::vector<uint32_t> single = SolidFill(one, VG_NON_ZERO, true);
            size_t memoryRow = static_cast<size_t>(surfaceHeight - 1 - row) * surfaceWidth;
            std::copy(single.begin() + memoryRow, single.begin() + memoryRow + surfaceWidth, expected.begin() + memoryRow);
        }
        ASSERT_EQ(drawn, expected) << "trial " << trial << ", " << boxes.size() << " boxes";
    }
}

// ---- Crossings at the sweep's height ----------------------------------------------------------

// Upright bars over most of the surface with many crossings at one height between them: small
// bow ties whose two slanted edges cross at y = 32, bars that end or start at that height and
// thin triangles with a corner there, so that crossings, removals and insertions at one sweep
// height come in turns. `jitter` moves the pieces by sixteenths.
Polygon CrossingsAtOneHeight(uint32_t bars, uint32_t ties, std::mt19937* random, bool jitter) {
    Polygon polygon;
    auto shift = [&](double v) { return jitter ? v + static_cast<double>((*random)() % 5) / 16.0 : v; };
    for (uint32_t i = 0; i < bars; ++i) {
        double x = 1.0 + 60.0 * i / bars;
        double top = i % 5 == 1 ? 32.0 : 62.0, bottom = i % 5 == 3 ? 32.0 : 2.0;
        polygon.push_back(Rectangle(shift(x), bottom, shift(x) + 1.0 / 16.0 + 1.0 / 16.0 * (i % 3), top));
    }
    for (uint32_t i = 0; i < ties; ++i) {
        double x = shift(1.0 + 60.0 * i / ties), h = 1.0 / 16.0 * (1 + i % 4), w = 0.25 + 0.125 * (i % 3);
        polygon.push_back({{x, 32 - h}, {x + w, 32 + h}, {x + w, 32 - h}, {x, 32 + h}});
        if (i % 4 == 2) polygon.push_back({{x + w / 2, 32}, {x + w, 20}, {x, 20}});
    }
    return polygon;
}

// More edges through one crossing than the sweep notes between strips: `count` copies of a thin
// triangle, every other one turning the other way, crossed by a few others, so that each crossing
// reorders all the copies of an edge at once.
Polygon StackThroughOnePoint(uint32_t count) {
    Polygon polygon;
    const Contour thin = {{10, 12}, {52, 50}, {51.5, 50}};
    for (uint32_t i = 0; i < count; ++i) polygon.push_back(i % 2 == 0 ? thin : Contour(thin.rbegin(), thin.rend()));
    for (uint32_t i = 0; i < 3; ++i) polygon.push_back({{12.0 + 8 * i, 44}, {40.0 + 8 * i, 20}, {40.25 + 8 * i, 44}});
    return polygon;
}

TEST_F(SweepRasterizerTest, CrossingsAtTheSweepHeightSetTheSameXAsWholeListPasses) {
    std::mt19937 random(2026);
    struct Case {
        uint32_t bars, ties;
        bool jitter;
    };
    for (const Case& c : {Case{4, 3, false}, Case{40, 30, false}, Case{120, 90, false}, Case{40, 30, true},
                          Case{120, 200, true}, Case{300, 60, true}}) {
        SCOPED_TRACE(testing::Message() << c.bars << " bars, " << c.ties << " ties");
        ExpectSettlingMatchesWholeList(CrossingsAtOneHeight(c.bars, c.ties, &random, c.jitter));
    }
    for (uint32_t count : {3u, 100u, 600u}) {
        SCOPED_TRACE(testing::Message() << count << " copies");
        ExpectSettlingMatchesWholeList(StackThroughOnePoint(count));
    }
    // Random polygons on coarse grids, whose crossings often share points and heights.
    for (int round = 0; round < 24; ++round) {
        double grid = round % 3 == 0 ? 8.0 : (round % 3 == 1 ? 1.0 : 1.0 / 16.0);
        std::uniform_int_distribution<int> steps(1, static_cast<int>(62 / grid));
        Polygon polygon;
        for (int k = 0; k < 1 + round % 3; ++k) {
            Contour contour;
            for (int i = 0; i < 20 + 10 * (round % 4); ++i) contour.push_back({steps(random) * grid, steps(random) * grid});
            polygon.push_back(contour);
        }
        SCOPED_TRACE(testing::Message() << "random round " << round);
        ExpectSettlingMatchesWholeList(polygon);
    }
}

TEST_F(SweepRasterizerTest, ScissoredFillsSettleAsWholeListPasses) {
    SetScissor({{0, 0, 40, 64}, {20, 10, 64, 50}});
    std::mt19937 random(99);
    ExpectSettlingMatchesWholeList(CrossingsAtOneHeight(60, 50, &random, true));
    ExpectSettlingMatchesWholeList(StackThroughOnePoint(40));
    context->scissoring = 0;
}

}  // namespace

// A crossing at the sweep's height spends only the edges it visits: on bars with a hundred
// crossings at one height, a budget that whole-list passes overrun is enough.
TEST_F(SweepRasterizerTest, WorkBudgetCountsOnlyTheEdgesACrossingChanges) {
    std::mt19937 random(5);
    const Polygon polygon = CrossingsAtOneHeight(300, 100, &random, false);
    ASSERT_TRUE(Fill(polygon, VG_NON_ZERO));
    const std::vector<int32_t> expected = recorder.coverage;
    SweepWorkBudgetSet(150000);
    ResetRecorder();
    ASSERT_TRUE(Fill(polygon, VG_NON_ZERO));
    EXPECT_EQ(recorder.coverage, expected);
    SweepSettleWholeListSet(true);
    ResetRecorder();
    EXPECT_FALSE(Fill(polygon, VG_NON_ZERO));
    std::memset(context->rasterizer->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
    SweepSettleWholeListSet(false);
    SweepWorkBudgetSet(0);
}

// Past the work budget the fill fails as out of memory with the row clean; the same fill within
// the budget draws exactly as before. The budget counts active-edge updates: the star's list
// holds a few edges over some 40 rows of 16 strips, far beyond 50 updates.
TEST_F(SweepRasterizerTest, WorkBudgetEndsTheFillAsOutOfMemory) {
    const Polygon star = {{{32, 4}, {44, 60}, {4, 22}, {60, 22}, {20, 60}}};
    ASSERT_TRUE(Fill(star, VG_NON_ZERO));
    const std::vector<int32_t> expected = recorder.coverage;
    SweepWorkBudgetSet(50);
    ResetRecorder();
    EXPECT_FALSE(Fill(star, VG_NON_ZERO));
    EXPECT_EQ(EngineTakeDrawLimit(), ENGINE_LIMIT_SWEEP_WORK);
    // The driver clears the row after a failure.
    std::memset(context->rasterizer->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
    SweepWorkBudgetSet(0);
    ResetRecorder();
    ASSERT_TRUE(Fill(star, VG_NON_ZERO));
    EXPECT_EQ(recorder.coverage, expected);
    ExpectRowClean();
}

// Crossings crowded onto one height and many edges through one point, with and without pairs
// set aside by their x ranges.
TEST_F(SweepRasterizerTest, CrowdedCrossingsFillAlikeWithPairsSetAside) {
    std::mt19937 random(5);
    ExpectSameFills(CrossingsAtOneHeight(60, 50, &random, true), [](bool replaced) { SweepIntersectBoxTestSet(!replaced); });
    ExpectSameFills(StackThroughOnePoint(40), [](bool replaced) { SweepIntersectBoxTestSet(!replaced); });
    ExpectSameFills(CrossingsAtOneHeight(60, 50, &random, true), [](bool replaced) { SweepXFromEdgesSet(replaced); });
    ExpectSameFills(StackThroughOnePoint(40), [](bool replaced) { SweepXFromEdgesSet(replaced); });
    ExpectSameFills(CrossingsAtOneHeight(60, 50, &random, true), [](bool replaced) { SweepSpansSetXSet(!replaced); });
    ExpectSameFills(StackThroughOnePoint(40), [](bool replaced) { SweepSpansSetXSet(!replaced); });
}

TEST_F(SweepRasterizerTest, InsertionOrderSettledByXRangesIsTheExactOne) {
    // The insertion's order test settles edges whose x range lies wholly on one side of the new
    // edge's upper end without the products; on a coarse grid (shared ends, upright edges, equal
    // slopes) and on the full 12.4 range, with the sweep line inside and outside the active edge,
    // it must answer as the exact test does.
    std::mt19937 random(32);
    auto makeEdge = [](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        uint32_t a = FixedPointPack(x0, y0), b = FixedPointPack(x1, y1);
        RasterEdge edge = {a > b ? a : b, a > b ? b : a, 1, 0, RASTER_SLOT_NONE};
        return edge;
    };
    uint32_t settled = 0;
    for (uint32_t round = 0; round < 400000; ++round) {
        uint32_t range = round % 2 == 0 ? 6u : 0xFFFFu;
        auto pick = [&]() { return static_cast<uint32_t>(random() % (range + 1)); };
        uint32_t y0 = pick(), y1 = pick(), y2 = pick(), y3 = pick();
        if (y0 == y1 || y2 == y3) continue;
        RasterEdge edge = makeEdge(pick(), y0, pick(), y1);
        RasterEdge active = makeEdge(pick(), y2, pick(), y3);
        if (round % 5 == 0) active.upper = edge.upper > active.lower ? edge.upper : active.upper;  // a shared end
        const bool exact = SweepBelongsRight(&edge, &active, false);
        ASSERT_EQ(SweepBelongsRight(&edge, &active, true), exact) << "round " << round;
        uint32_t ux = FixedPointX(edge.upper), a0 = FixedPointX(active.upper), a1 = FixedPointX(active.lower);
        if (std::max(a0, a1) < ux || std::min(a0, a1) > ux) settled += 1;
    }
    EXPECT_GT(settled, 100000u);
}

TEST_F(SweepRasterizerTest, EdgesReplacedInPlaceFillAsRemovedAndInserted) {
    // A vertex where one edge ends and the next starts puts the new edge in the old one's record
    // when it belongs between the same neighbours; the removal and insertion it replaces must give
    // the same coverage, rows and pixels, on outlines, crossings and points shared by many edges.
    auto hook = [](bool replaced) { SweepPassThroughSet(!replaced); };
    std::mt19937 random(30);
    for (uint32_t round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSameFills(RandomSweepPolygon(&random, 1 + round % 6), hook);
        ExpectSameFills(ThinStrokeOutlines(&random, 1 + round % 12), hook);
    }
    ExpectSameFills(CrossingsAtOneHeight(60, 50, &random, true), hook);
    ExpectSameFills(StackThroughOnePoint(40), hook);
}

TEST_F(SweepRasterizerTest, ShortcutRowsOfTwoEdgesDrawAsTheWalksDo) {
    // A shortcut row whose list holds two edges draws its one run without the pairing and drawing
    // walks; single shapes, upright ones (whose rows repeat), several shapes and crossings.
    auto hook = [](bool replaced) { SweepSolidRowPairsSet(!replaced); };
    std::mt19937 random(32);
    for (uint32_t round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSameFills(RandomSweepPolygon(&random, 1 + round % 3), hook);
        ExpectSameFills(ThinStrokeOutlines(&random, 1 + round % 4), hook);
    }
    ExpectSameFills({Rectangle(3, 5, 11, 9)}, hook);
    ExpectSameFills({Rectangle(20.5, 3.25, 40.125, 50.75)}, hook);
    ExpectSameFills({Rectangle(3, 5, 11.5, 40), Rectangle(11.25, 2, 20, 30)}, hook);
    ExpectSameFills(StackThroughOnePoint(40), hook);
}

TEST_F(SweepRasterizerTest, ShortcutRowsSettingXFillAsAnUpdateBeforeThem) {
    // A whole shortcut row sets its x in the pairing walk; when the pairing gives up (runs sharing
    // a column, a run that does not close) the rest of the list still gets its x before the
    // callback. Upright lists (repeated rows), slanted ones, crossings and shared points.
    auto hook = [](bool replaced) { SweepSolidRowSetsXSet(!replaced); };
    std::mt19937 random(31);
    for (uint32_t round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSameFills(RandomSweepPolygon(&random, 1 + round % 6), hook);
        ExpectSameFills(ThinStrokeOutlines(&random, 1 + round % 12), hook);
    }
    ExpectSameFills({Rectangle(3, 5, 11, 9), Rectangle(20.5, 3.25, 40.125, 50.75)}, hook);
    ExpectSameFills({Rectangle(3, 5, 11.5, 40), Rectangle(11.25, 2, 20, 30), Rectangle(25, 1, 30, 60)}, hook);
    ExpectSameFills(CrossingsAtOneHeight(60, 50, &random, true), hook);
    ExpectSameFills(StackThroughOnePoint(40), hook);
}
