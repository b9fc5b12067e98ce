// The FASTER rasterizer on fixed-point polygons: coverage against a reference sampled on the two
// lines of each row (exact horizontal spans at y = r + 0.25 and r + 0.75), agreement with BETTER
// on rectangles and a disc, the edge table and active-list order, the row shortcut against the
// span callbacks, layers, and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/raster/aliased_rasterizer.h"
#include "engine/raster/draw_setup.h"
#include "engine/raster/scanline_rasterizer.h"
#include "engine/raster/sweep_rasterizer.h"
#include "support/raster_fixture.h"

namespace {

class ScanlineRasterizerTest : public RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        rasterize = RasterizeFaster;
        state.renderingQuality = VG_RENDERING_QUALITY_FASTER;
    }

    // Every pixel within one coverage step of the two-line reference.
    void ExpectSampled(const Polygon& polygon, bool nonZero) {
        std::vector<double> reference =
            SampledCoverage(OnGrid(polygon), nonZero, surfaceWidth, surfaceHeight, {0.25, 0.75}, true);
        int failures = 0;
        for (int32_t y = 0; y < surfaceHeight; ++y) {
            for (int32_t x = 0; x < surfaceWidth; ++x) {
                double expected = 256.0 * reference[static_cast<size_t>(y) * surfaceWidth + x];
                if (std::fabs(At(x, y) - expected) > 1.0 && failures++ < 10)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << At(x, y) << ", expected " << expected;
            }
        }
        EXPECT_FALSE(recorder.contractBroken);
        ExpectRowClean();
    }
};

// ---- Coverage ------------------------------------------------------------------------------

TEST_F(ScanlineRasterizerTest, RectanglesAndHalfPixelSides) {
    ASSERT_TRUE(Fill({Rectangle(10, 10, 20, 20)}, VG_NON_ZERO));
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(At(x, y), (x >= 10 && x < 20 && y >= 10 && y < 20) ? 256 : 0) << x << ", " << y;
    EXPECT_EQ(recorder.rows, (std::vector<int32_t>{19, 18, 17, 16, 15, 14, 13, 12, 11, 10}));
    ExpectRowClean();
    ResetRecorder();
    ASSERT_TRUE(Fill({Rectangle(10.5, 10, 20, 20)}, VG_EVEN_ODD));
    EXPECT_EQ(At(10, 15), 128);
    EXPECT_EQ(At(11, 15), 256);
    // A top side at y = r + 0.25 is seen on the lower line of row r only.
    ResetRecorder();
    ASSERT_TRUE(Fill({Rectangle(4, 2, 9, 7.25)}, VG_NON_ZERO));
    EXPECT_EQ(At(5, 7), 128);
    EXPECT_EQ(At(5, 6), 256);
    EXPECT_EQ(At(5, 8), 0);
    ExpectRowClean();
}

// With integer or half-pixel y sides both sample lines see the exact horizontal extent, so FASTER
// and BETTER agree within one coverage step.
TEST_F(ScanlineRasterizerTest, AgreesWithBetterOnAxisAlignedRectangles) {
    std::mt19937 rng(17);
    for (int trial = 0; trial < 200; ++trial) {
        double x0 = (rng() % 800) / 16.0, x1 = x0 + (1 + rng() % 200) / 16.0;
        double y0 = (rng() % 100) / 2.0, y1 = y0 + (1 + rng() % 20) / 2.0;
        uint32_t rule = trial % 2 ? VG_EVEN_ODD : VG_NON_ZERO;
        ResetRecorder();
        rasterize = RasterizeBetter;
        ASSERT_TRUE(Fill({Rectangle(x0, y0, x1, y1)}, rule));
        std::vector<int32_t> better = recorder.coverage;
        ResetRecorder();
        rasterize = RasterizeFaster;
        ASSERT_TRUE(Fill({Rectangle(x0, y0, x1, y1)}, rule));
        for (size_t i = 0; i < better.size(); ++i)
            ASSERT_NEAR(recorder.coverage[i], better[i], 1) << "trial " << trial << " pixel " << i;
        ExpectRowClean();
    }
}

TEST_F(ScanlineRasterizerTest, DiscTotalCoverageIsItsArea) {
    RecreateSurface(256, 256);
    span.coverage = context->rasterizer->coverage;
    ResetRecorder();
    const double r = 100.0;
    ASSERT_TRUE(Fill({RegularPolygon(128.3, 127.7, r, 2000)}, VG_NON_ZERO));
    double total = 0;
    for (int32_t c : recorder.coverage) total += c / 256.0;
    // Two samples per row: the error of each row is a fraction of the disc's two boundary pixels.
    EXPECT_NEAR(total, M_PI * r * r, 0.001 * M_PI * r * r);
    ExpectRowClean();
}

TEST_F(ScanlineRasterizerTest, ShapesMatchTheTwoLineReference) {
    Polygon star = {RegularPolygon(32, 32, 28, 5, 2, 0.3)};
    Polygon squares = {Rectangle(10, 10, 40, 40), Rectangle(25.5, 25.25, 55, 55)};
    Polygon shapes[] = {{RegularPolygon(30.2, 31.7, 25, 64)}, star, squares,
                        {{{3, 2}, {60.3, 20.9}, {12.1, 61.4}, {40.7, 5.5}, {50, 50}}}};
    for (const Polygon& shape : shapes) {
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            ResetRecorder();
            ASSERT_TRUE(Fill(shape, rule));
            ExpectSampled(shape, rule == VG_NON_ZERO);
        }
    }
    // Overlapping squares of one orientation: full where they overlap under non-zero, empty
    // under even-odd.
    ResetRecorder();
    ASSERT_TRUE(Fill(squares, VG_NON_ZERO));
    EXPECT_EQ(At(30, 30), 256);
    ResetRecorder();
    ASSERT_TRUE(Fill(squares, VG_EVEN_ODD));
    EXPECT_EQ(At(30, 30), 0);
}

TEST_F(ScanlineRasterizerTest, NothingToDrawReportsSuccess) {
    // Horizontal edges add no record; below y = 0.25 no sample line is reached.
    ASSERT_TRUE(Fill({{{2, 3}, {9, 3}, {5, 3}}}, VG_NON_ZERO));
    ASSERT_TRUE(Fill({Rectangle(2, 0, 9, 0.2)}, VG_NON_ZERO));
    ASSERT_TRUE(Fill({{{4, 4}}}, VG_NON_ZERO));
    EXPECT_TRUE(recorder.rows.empty());
    ExpectRowClean();
}

// ---- Edge table and active order -----------------------------------------------------------

TEST_F(ScanlineRasterizerTest, EdgeTableIsSortedByUpperYForSmallAndLargeTables) {
    std::mt19937 rng(2);
    for (uint32_t n : {5u, 300u, 70000u}) {
        Polygon polygon(1);
        for (uint32_t i = 0; i < n; ++i) polygon[0].push_back({(rng() % 1000) / 16.0, (rng() % 1000) / 16.0});
        Load(polygon);
        ASSERT_TRUE(BuildEdgeTable(context, surface));
        const RasterEdge* edges = DynArrayData<RasterEdge>(&context->rasterizer->edges);
        uint32_t count = context->rasterizer->edges.count;
        const uint32_t* points = DynArrayData<uint32_t>(&context->rasterizer->fixedPoints);
        uint32_t pointCount = context->rasterizer->fixedPoints.count, expectedCount = 0;
        for (uint32_t i = 0; i < pointCount; ++i)
            if (FixedPointY(points[i]) != FixedPointY(points[(i + 1) % pointCount])) ++expectedCount;
        ASSERT_EQ(count, expectedCount) << n;
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_NE(FixedPointY(edges[i].upper), FixedPointY(edges[i].lower));
            ASSERT_GT(edges[i].upper, edges[i].lower);
            if (i > 0) {
                ASSERT_LE(FixedPointY(edges[i].upper), FixedPointY(edges[i - 1].upper)) << n << " at " << i;
            }
        }
    }
}

TEST_F(ScanlineRasterizerTest, SortEdgesOrdersStablyForEveryCount) {
    std::mt19937 rng(4);
    RasterEdge tags[64];
    for (uint32_t count = 0; count <= 64; ++count) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<ScanActiveRecord> records(count);
            for (uint32_t i = 0; i < count; ++i) {
                records[i] = ScanActiveRecord();
                records[i].edge = &tags[i];
                records[i].x = static_cast<uint32_t>(rng() % 8);
            }
            std::vector<ScanActiveRecord> expected = records;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const ScanActiveRecord& a, const ScanActiveRecord& b) { return a.x < b.x; });
            SortEdges(records.data(), count);
            for (uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(records[i].x, expected[i].x) << count;
                // The networks of 2, 4 and 6 records are not stable; the Shell sort of 1 gap is.
                if (count != 2 && count != 4 && count != 6 && count < 18) {
                    ASSERT_EQ(records[i].edge, expected[i].edge);
                }
            }
        }
    }
}

// The position formula computed here on its own: (ux << 16) + q, q = P / D truncated toward zero,
// plus 1 when twice the remainder exceeds D.
uint32_t ReferenceEdgeX(const RasterEdge& e, uint32_t s) {
    int64_t ux = FixedPointX(e.upper), uy = FixedPointY(e.upper), lx = FixedPointX(e.lower), ly = FixedPointY(e.lower);
    int64_t p = ((uy - (int64_t)s) * 65536) * (lx - ux), d = uy - ly;
    int64_t q = p / d;
    if (2 * (p - q * d) > d) q += 1;
    return (uint32_t)(ux * 65536 + q);
}

// The active list's x on every line, reached one or two lines at a time, equals the formula, for
// edges of every slope and length across the whole 12.4 range.
TEST_F(ScanlineRasterizerTest, ActiveXEqualsThePositionFormulaOnEveryLine) {
    std::mt19937 rng(12);
    Rasterizer* r = context->rasterizer;
    const uint32_t n = 400;
    ASSERT_TRUE(DynArrayReserve(&r->edges, sizeof(RasterEdge), n));
    RasterEdge* edges = DynArrayData<RasterEdge>(&r->edges);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t a, b;
        do {
            uint32_t range = i % 3 == 0 ? 65536 : (i % 3 == 1 ? 4096 : 64);
            a = FixedPointPack(rng() % 65536, rng() % 65536);
            b = FixedPointPack((FixedPointX(a) + rng() % range) % 65536, (FixedPointY(a) + rng() % range) % 65536);
        } while (FixedPointY(a) == FixedPointY(b));
        edges[i] = {a > b ? a : b, a > b ? b : a, (int8_t)(a < b ? 1 : -1), 0, 0};
    }
    std::sort(edges, edges + n, [](const RasterEdge& p, const RasterEdge& q) { return (p.upper >> 16) > (q.upper >> 16); });
    r->edges.count = n;
    r->scanActive.count = 0;
    uint32_t next = 0;
    uint64_t checked = 0;
    for (uint32_t s = 65532; s >= 8;) {
        ASSERT_TRUE(ScanUpdateActive(r, s, &next));
        ScanPlaceActive(r, s);
        const ScanActiveRecord* records = DynArrayData<ScanActiveRecord>(&r->scanActive);
        for (uint32_t i = 0; i < r->scanActive.count; ++i) {
            ASSERT_EQ(records[i].x, ReferenceEdgeX(*records[i].edge, s)) << "line " << s;
            ++checked;
        }
        s -= (rng() % 4 == 0) ? 16 : 8;
    }
    EXPECT_GT(checked, 100000u);
    r->scanActive.count = 0;
    r->edges.count = 0;
}

TEST_F(ScanlineRasterizerTest, EdgeXRoundsToNearest) {
    RasterEdge edge = {FixedPointPack(16 * 10, 16 * 20), FixedPointPack(16 * 13, 16 * 17), -1, 0, 0};
    // From (10, 20) down to (13, 17): at y = 18.75 (s = 300) x = 11.25.
    EXPECT_EQ(ScanEdgeX(&edge, 300), (uint32_t)(11.25 * (1 << 20)));
    RasterEdge third = {FixedPointPack(0, 48), FixedPointPack(1, 0), 1, 0, 0};
    // x = 1/16 * (48 - 16) / 48 = 1/24 pixel = 43690.67 units -> 43691.
    EXPECT_EQ(ScanEdgeX(&third, 16), 43691u);
}

// ---- Row shortcut ----------------------------------------------------------------------------

// A left edge from x = 10 to x = 14 across one row crosses the sample lines at 11 and 13: pixels
// 11 and 12 are half covered, exactly as the span callbacks give it, whichever path the row takes.
TEST_F(ScanlineRasterizerTest, RowShortcutRampMatchesTheSpanCallbacks) {
    Polygon parallelogram = {{{10, 5}, {40, 5}, {44, 6}, {14, 6}}};
    std::vector<uint32_t> fast = SolidFill(parallelogram, VG_NON_ZERO, true);
    EXPECT_TRUE(recorder.rows.empty()) << "the row is drawn by the shortcut";
    std::vector<uint32_t> slow = SolidFill(parallelogram, VG_NON_ZERO, false);
    EXPECT_EQ(fast, slow);
    uint32_t half = SolidBlendPixel(kSolidBackground, kSolidColor, 128, false);
    EXPECT_EQ(DevicePixel(11, 5), half);
    EXPECT_EQ(DevicePixel(12, 5), half);
    EXPECT_EQ(DevicePixel(13, 5), kSolidColor);
    EXPECT_EQ(DevicePixel(10, 5), kSolidBackground);
}

// Random polygons with many crossings, where some rows take the shortcut and others do not, give
// the same pixels as the coverage row through the colour filler, for both rules.
TEST_F(ScanlineRasterizerTest, RowShortcutAgreesWithTheFillerOnRandomShapes) {
    std::mt19937 rng(8);
    for (int trial = 0; trial < 60; ++trial) {
        Polygon polygon(1 + rng() % 3);
        for (Contour& c : polygon) {
            size_t n = 3 + rng() % 8;
            for (size_t i = 0; i < n; ++i) {
                // Whole-row y values half of the time, so that rows qualify for the shortcut.
                double y = rng() % 2 ? static_cast<double>(rng() % 64) : (rng() % 1024) / 16.0;
                c.push_back({(rng() % 1100) / 16.0 - 2.0, y});
            }
        }
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            std::vector<uint32_t> fast = SolidFill(polygon, rule, true);
            std::vector<uint32_t> slow = SolidFill(polygon, rule, false);
            ASSERT_EQ(fast, slow) << "trial " << trial << " rule " << rule;
        }
    }
    // Two edges that swap inside a row under the non-zero rule: the opening edge of the upper
    // line is not the one of the lower line.
    Polygon crossing = {{{10, 5}, {14, 6}, {30, 6}, {30, 5}}, {{14, 5}, {10, 6}, {31, 6}, {31, 5}}};
    EXPECT_EQ(SolidFill(crossing, VG_NON_ZERO, true), SolidFill(crossing, VG_NON_ZERO, false));
}

// With a SRC_OVER colour the rows that qualify for the row shortcut are blended directly; every
// pixel is the one the SRC_OVER colour filler of the surface's kind writes.
TEST_F(ScanlineRasterizerTest, OverRowShortcutAgreesWithTheColourFiller) {
    std::pair<int, int> calls = ExpectOverShortcutAgreesWithTheFiller(26);
    EXPECT_LT(calls.first, calls.second);  // some rows took the shortcut
}

TEST_F(ScanlineRasterizerTest, RightBorderIsNeverPassed) {
    // Through the filler: the range ends at width - 1.
    ASSERT_TRUE(Fill({Rectangle(60.5, 5, 64, 7)}, VG_NON_ZERO));
    EXPECT_EQ(At(63, 5), 256);
    EXPECT_EQ(At(60, 5), 128);
    EXPECT_FALSE(recorder.contractBroken);
    ExpectRowClean();
    // Through the shortcut, with a right boundary on x = width: the row after is untouched.
    RecreateSurface(64, 8);
    span.coverage = context->rasterizer->coverage;
    ResetRecorder();
    std::vector<uint32_t> pixels = SolidFill({{{60.5, 2}, {64, 2}, {64, 4}, {61.5, 4}}}, VG_NON_ZERO, true);
    for (int32_t row = 0; row < 8; ++row) {
        uint32_t expected = (row == 4 || row == 5) ? kSolidColor : kSolidBackground;  // memory rows of y 2, 3
        EXPECT_EQ(pixels[static_cast<size_t>(row) * 64 + 63], expected) << row;
        EXPECT_EQ(pixels[static_cast<size_t>(row) * 64], kSolidBackground) << row;
    }
}

TEST_F(ScanlineRasterizerTest, DestinationInWithOpaqueOrTransparentColour) {
    state.paintType = VG_PAINT_TYPE_COLOR;
    state.blendMode = VG_BLEND_DST_IN;
    span.color = 0xFF123456u;
    FillPixels(0xFFFFFFFFu);
    ASSERT_TRUE(Fill({Rectangle(4, 4, 20, 20)}, VG_NON_ZERO));
    EXPECT_TRUE(recorder.rows.empty());
    EXPECT_EQ(DevicePixel(10, 10), 0xFFFFFFFFu);
    span.color = 0x00123456u;
    ASSERT_TRUE(Fill({Rectangle(4, 4, 20, 20)}, VG_NON_ZERO));
    EXPECT_EQ(DevicePixel(10, 10), 0u);
    EXPECT_EQ(DevicePixel(3, 10), 0xFFFFFFFFu);
    EXPECT_TRUE(recorder.rows.empty());
    ExpectRowClean();
}

// ---- Layers ----------------------------------------------------------------------------------

TEST_F(ScanlineRasterizerTest, ScissorAndClipLayers) {
    SetScissor({{10, 5, 20, 15}, {30, 40, 34, 64}});
    ASSERT_TRUE(Fill({Rectangle(0, 0, 64, 64)}, VG_EVEN_ODD));
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            bool inside = (x >= 5 && x < 15 && y >= 10 && y < 20) || (x >= 40 && x < 64 && y >= 30 && y < 34);
            ASSERT_EQ(At(x, y), inside ? 256 : 0) << x << ", " << y;
        }
    context->scissoring = 0;
    ExpectRowClean();

    DrawTransform identity = {};
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    identity.matrix = kIdentity;
    int32_t clip[4] = {0, 0, 64, 64};
    std::vector<float> p = {32, 0, 64, 0, 64, 64, 32, 64};
    std::vector<uint32_t> n = {4};
    DynArray pa = {p.data(), 4, 4, 0};
    DynArray na = {n.data(), 1, 1, 0};
    ClipPolygon polygon = {&identity, &pa, &na};
    surface->clipLevels[0] = {VG_NON_ZERO, 0, 0};
    ASSERT_TRUE(ClipLayerAddEdges(surface, 0, context->rasterizer, &polygon, clip));
    surface->clipDepth = 1;
    context->clipping = 1;
    ResetRecorder();
    ASSERT_TRUE(Fill({Rectangle(8.5, 8, 56, 56)}, VG_NON_ZERO));
    EXPECT_EQ(At(31, 20), 0);
    EXPECT_EQ(At(32, 20), 256);
    EXPECT_EQ(At(55, 20), 256);
    EXPECT_EQ(At(56, 20), 0);
    EXPECT_EQ(At(40, 7), 0);
    ExpectRowClean();
    context->clipping = 0;
}

// ---- Hostile input ---------------------------------------------------------------------------

TEST_F(ScanlineRasterizerTest, HostileInputStaysInsideRowAndSurface) {
    ExpectHostileInputContained(3);
}

// A million edges crossing one row: only memory bounds the active list, so the fill draws,
// leaves no active record and the row clean; a failed growth of the list still fails the fill.
TEST_F(ScanlineRasterizerTest, MillionEdgesOnOneRowDraw) {
    Rasterizer* r = context->rasterizer;
    const uint32_t n = 1000000;
    ASSERT_TRUE(DynArrayReserve(&r->fixedPoints, 4, n));
    ASSERT_TRUE(DynArrayReserve(&r->contourCounts, 4, 1));
    uint32_t* points = DynArrayData<uint32_t>(&r->fixedPoints);
    for (uint32_t i = 0; i < n; ++i) points[i] = FixedPointPack((i / 2) % 1024, i % 2 ? 16 * 5 + 1 : 16 * 6 - 1);
    r->fixedPoints.count = n;
    DynArrayData<uint32_t>(&r->contourCounts)[0] = n;
    r->contourCounts.count = 1;
    RasterizerSetupLayers(context, surface, r, VG_NON_ZERO);
    EXPECT_TRUE(RasterizeFaster(context, surface, &span, RecordFiller, VG_NON_ZERO));
    ExpectRowClean();
    DynArrayFree(&r->scanActive);
    AllocFaultInjectSet(1);
    EXPECT_FALSE(RasterizeFaster(context, surface, &span, RecordFiller, VG_NON_ZERO));
    AllocFaultInjectSet(0);
    EXPECT_EQ(r->scanActive.count, 0u);
    // The driver clears the row after a failure; a fill afterwards works normally.
    std::memset(r->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
    ResetRecorder();
    ASSERT_TRUE(Fill({Rectangle(10, 10, 20, 20)}, VG_NON_ZERO));
    EXPECT_EQ(At(15, 15), 256);
}

// More than 2^24 edges: counted before any table is made, the fill fails at once and draws nothing.
TEST_F(ScanlineRasterizerTest, MoreThanTheEdgeLimitFailsBeforeDrawing) {
    Rasterizer* r = context->rasterizer;
    const uint32_t n = RASTER_EDGE_LIMIT + 2;  // a zigzag: every pair of points is an edge
    ASSERT_TRUE(DynArrayReserve(&r->fixedPoints, 4, n));
    ASSERT_TRUE(DynArrayReserve(&r->contourCounts, 4, 1));
    uint32_t* points = DynArrayData<uint32_t>(&r->fixedPoints);
    for (uint32_t i = 0; i < n; ++i) points[i] = FixedPointPack(i % 1000, i % 2 ? 16 * 5 : 16 * 6);
    r->fixedPoints.count = n;
    DynArrayData<uint32_t>(&r->contourCounts)[0] = n;
    r->contourCounts.count = 1;
    uint32_t capacity = r->scanEdges.capacity;
    RasterizerSetupLayers(context, surface, r, VG_NON_ZERO);
    EXPECT_FALSE(RasterizeFaster(context, surface, &span, RecordFiller, VG_NON_ZERO));
    EXPECT_EQ(EngineTakeDrawLimit(), ENGINE_LIMIT_RASTER_EDGES);
    EXPECT_FALSE(RasterizeNonAntialiased(context, surface, &span, RecordFiller, VG_NON_ZERO));
    EXPECT_EQ(EngineTakeDrawLimit(), ENGINE_LIMIT_RASTER_EDGES);
    EXPECT_EQ(r->scanEdges.capacity, capacity);
    EXPECT_TRUE(recorder.rows.empty());
    ExpectRowClean();
    RasterizerTrim(r, true);
}

TEST_F(ScanlineRasterizerTest, AllocationFailuresReportFalseAndLeaveTheRowClean) {
    Polygon shape = {RegularPolygon(32, 32, 30, 400)};
    for (int fault = 1; fault < 12; ++fault) {
        RasterizerTrim(context->rasterizer, true);
        Load(shape);
        ResetRecorder();
        RasterizerSetupLayers(context, surface, context->rasterizer, VG_NON_ZERO);
        AllocFaultInjectSet(fault);
        bool ok = RasterizeFaster(context, surface, &span, RecordFiller, VG_NON_ZERO);
        AllocFaultInjectSet(0);
        if (!ok) std::memset(context->rasterizer->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
        EXPECT_FALSE(recorder.contractBroken);
        ExpectRowClean();
    }
}

// The draw's work: without a draw begun there is no limit; within one each rasterizer takes
// what it spent from what the draw has left, and a fill that would need more fails as out of
// memory with the draw's limit, leaving nothing for the fills after it. The BETTER sweep keeps
// its own per-fill budget where that is the smaller.
TEST_F(ScanlineRasterizerTest, FillsSpendTheDrawsWorkAtEveryQuality) {
    const Polygon star = {{{32, 4}, {44, 60}, {4, 22}, {60, 22}, {20, 60}}};
    const RasterizeFunction rasterizers[] = {RasterizeNonAntialiased, RasterizeFaster, RasterizeBetter};
    for (RasterizeFunction function : rasterizers) {
        rasterize = function;
        EXPECT_EQ(context->drawWorkLeft, ENGINE_DRAW_WORK_UNLIMITED);
        ResetRecorder();
        ASSERT_TRUE(Fill(star, VG_NON_ZERO));
        EXPECT_EQ(context->drawWorkLeft, ENGINE_DRAW_WORK_UNLIMITED);
        const std::vector<int32_t> expected = recorder.coverage;

        EngineDrawWorkBegin(context, 1000000);
        ResetRecorder();
        ASSERT_TRUE(Fill(star, VG_NON_ZERO));
        EXPECT_EQ(recorder.coverage, expected);
        const uint64_t spent = 1000000 - context->drawWorkLeft;
        EXPECT_GT(spent, 40u);  // some 40 rows with at least two edges each
        ResetRecorder();
        ASSERT_TRUE(Fill(star, VG_NON_ZERO));
        EXPECT_EQ(context->drawWorkLeft, 1000000 - 2 * spent);  // the same fill costs the same

        EngineDrawWorkBegin(context, spent - 1);
        ResetRecorder();
        EXPECT_FALSE(Fill(star, VG_NON_ZERO));
        EXPECT_EQ(EngineTakeDrawLimit(), ENGINE_LIMIT_DRAW_WORK);
        EXPECT_EQ(context->drawWorkLeft, 0u);
        std::memset(context->rasterizer->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
        ExpectRowClean();
        EngineDrawWorkBegin(context, spent);
        ResetRecorder();
        ASSERT_TRUE(Fill(star, VG_NON_ZERO));
        EXPECT_EQ(recorder.coverage, expected);
        EXPECT_EQ(context->drawWorkLeft, 0u);

        EngineDrawWorkEnd(context);
        EXPECT_EQ(context->drawWorkLeft, ENGINE_DRAW_WORK_UNLIMITED);
    }
    // The sweep's own budget, when smaller than the draw's work left, ends the fill as before, and
    // the draw pays only what the fill spent.
    rasterize = RasterizeBetter;
    EngineDrawWorkBegin(context, 1000000);
    SweepWorkBudgetSet(50);
    ResetRecorder();
    EXPECT_FALSE(Fill(star, VG_NON_ZERO));
    SweepWorkBudgetSet(0);
    EXPECT_EQ(EngineTakeDrawLimit(), ENGINE_LIMIT_SWEEP_WORK);
    EXPECT_GE(context->drawWorkLeft, 1000000u - 50u);
    EXPECT_LT(context->drawWorkLeft, 1000000u);
    std::memset(context->rasterizer->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
    EngineDrawWorkEnd(context);
}

}  // namespace
