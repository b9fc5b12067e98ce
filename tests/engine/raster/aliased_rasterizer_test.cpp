// The non-anti-aliased rasterizer on fixed-point polygons: every pixel is exactly 0 or 256 and is
// covered exactly when its centre lies inside (left boundary included, right and bottom excluded),
// checked on a table of edges and against a centre-sampled reference; the store shortcut against
// the filler; layers; hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/raster/aliased_rasterizer.h"
#include "engine/raster/draw_setup.h"
#include "engine/raster/scanline_rasterizer.h"
#include "support/raster_fixture.h"

namespace {

// Inside test at every pixel centre (x + 0.5, y + 0.5): an edge from lo to hi counts on the
// centre line when lo < y <= hi; a centre exactly on a crossing belongs to the run right of it.
// Pixels whose centre lies within 1e-5 of a crossing are marked ambiguous (rounding of x).
std::vector<int32_t> CentreReference(const Polygon& polygon, bool nonZero, int32_t width, int32_t height,
                                     std::vector<uint8_t>* ambiguous) {
    std::vector<int32_t> out(static_cast<size_t>(width) * height, 0);
    ambiguous->assign(out.size(), 0);
    for (int32_t row = 0; row < height; ++row) {
        double y = row + 0.5;
        std::vector<std::pair<double, int>> crossings;
        for (const Contour& c : polygon) {
            for (size_t i = 0; i < c.size(); ++i) {
                Point a = c[i], b = c[(i + 1) % c.size()];
                double lo = std::min(a.second, b.second), hi = std::max(a.second, b.second);
                if (a.second == b.second || !(y > lo && y <= hi)) continue;
                double x = a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second);
                crossings.push_back({x, b.second > a.second ? 1 : -1});
            }
        }
        std::sort(crossings.begin(), crossings.end());
        for (int32_t px = 0; px < width; ++px) {
            double cx = px + 0.5;
            int winding = 0;
            for (const auto& c : crossings) {
                if (std::fabs(c.first - cx) < 1e-5) (*ambiguous)[static_cast<size_t>(row) * width + px] = 1;
                if (c.first <= cx) winding += c.second;
            }
            bool inside = nonZero ? winding != 0 : (winding & 1) != 0;
            out[static_cast<size_t>(row) * width + px] = inside ? 256 : 0;
        }
    }
    return out;
}

class AliasedRasterizerTest : public RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        rasterize = RasterizeNonAntialiased;
        state.renderingQuality = VG_RENDERING_QUALITY_NONANTIALIASED;
    }

    void ExpectCentres(const Polygon& polygon, bool nonZero) {
        std::vector<uint8_t> ambiguous;
        std::vector<int32_t> reference = CentreReference(OnGrid(polygon), nonZero, surfaceWidth, surfaceHeight, &ambiguous);
        int failures = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
            int32_t got = recorder.coverage[i];
            ASSERT_TRUE(got == 0 || got == 256) << i;
            if (!ambiguous[i] && got != reference[i] && failures++ < 10)
                ADD_FAILURE() << "pixel (" << i % surfaceWidth << ", " << i / surfaceWidth << "): " << got;
        }
        EXPECT_FALSE(recorder.contractBroken);
        ExpectRowClean();
    }
};

TEST_F(AliasedRasterizerTest, CentreRuleOnATableOfEdges) {
    struct Case {
        double x0, y0, x1, y1;
        int32_t firstColumn, lastColumn, firstRow, lastRow;  // covered, inclusive
    } cases[] = {
        {10.5, 10, 20.5, 12, 10, 19, 10, 11},   // centres 10.5 .. 19.5 lie inside
        {10.6, 10, 20.4, 12, 11, 19, 10, 11},   // 10.5 left of the side, 20.5 right of it
        {10.5, 10.5, 20.5, 20.5, 10, 19, 11, 20},  // bottom line y = 10.5 out, top y = 20.5 in
        {3, 3, 4, 4, 3, 3, 3, 3},               // one whole pixel
        {3.4, 3.4, 3.6, 3.6, 3, 3, 3, 3},       // a dot around one centre
    };
    for (const Case& c : cases) {
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            ResetRecorder();
            ASSERT_TRUE(Fill({Rectangle(c.x0, c.y0, c.x1, c.y1)}, rule));
            for (int32_t y = 0; y < surfaceHeight; ++y)
                for (int32_t x = 0; x < surfaceWidth; ++x) {
                    bool in = x >= c.firstColumn && x <= c.lastColumn && y >= c.firstRow && y <= c.lastRow;
                    ASSERT_EQ(At(x, y), in ? 256 : 0) << c.x0 << " " << c.y0 << ": " << x << ", " << y;
                }
            ExpectRowClean();
        }
    }
    // Between two centre lines, or between two centres of a row, nothing is drawn.
    ResetRecorder();
    ASSERT_TRUE(Fill({Rectangle(2, 5.6, 9, 6.4)}, VG_NON_ZERO));
    ASSERT_TRUE(Fill({Rectangle(2.6, 5, 3.4, 9)}, VG_NON_ZERO));
    for (int32_t c : recorder.coverage) ASSERT_EQ(c, 0);
    ExpectRowClean();
}

TEST_F(AliasedRasterizerTest, ShapesMatchTheCentreReference) {
    Polygon shapes[] = {{RegularPolygon(30.2, 31.7, 25, 64)},
                        {RegularPolygon(32, 32, 28, 5, 2, 0.3)},
                        {Rectangle(10, 10, 40, 40), Rectangle(25.5, 25.25, 55, 55)},
                        {{{3, 2}, {60.3, 20.9}, {12.1, 61.4}, {40.7, 5.5}, {50, 50}}}};
    for (const Polygon& shape : shapes) {
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            ResetRecorder();
            ASSERT_TRUE(Fill(shape, rule));
            ExpectCentres(shape, rule == VG_NON_ZERO);
        }
    }
}

// With SRC the rows are stored directly, without coverage row or filler; the pixels are those a
// filler writes at full coverage, for random shapes and both rules.
TEST_F(AliasedRasterizerTest, StoreShortcutAgreesWithTheFiller) {
    std::mt19937 rng(6);
    for (int trial = 0; trial < 60; ++trial) {
        Polygon polygon(1 + rng() % 3);
        for (Contour& c : polygon) {
            size_t n = 3 + rng() % 8;
            for (size_t i = 0; i < n; ++i) c.push_back({(rng() % 1100) / 16.0 - 2.0, (rng() % 1100) / 16.0 - 2.0});
        }
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            ResetRecorder();
            std::vector<uint32_t> fast = SolidFill(polygon, rule, true);
            EXPECT_TRUE(recorder.rows.empty());
            std::vector<uint32_t> slow = SolidFill(polygon, rule, false);
            ASSERT_EQ(fast, slow) << "trial " << trial << " rule " << rule;
        }
    }
}

// With a SRC_OVER colour the rows are blended directly, without coverage row or filler; the pixels
// are those the SRC_OVER colour filler of the surface's kind writes.
TEST_F(AliasedRasterizerTest, OverShortcutAgreesWithTheColourFiller) {
    std::pair<int, int> calls = ExpectOverShortcutAgreesWithTheFiller(25);
    EXPECT_EQ(calls.first, 0);
    EXPECT_GT(calls.second, 0);
}

TEST_F(AliasedRasterizerTest, DestinationInWithOpaqueOrTransparentColour) {
    state.paintType = VG_PAINT_TYPE_COLOR;
    state.blendMode = VG_BLEND_DST_IN;
    FillPixels(0xFFFFFFFFu);
    span.color = 0x01123456u;  // alpha 1: an ordinary DST_IN draw through the filler
    ASSERT_TRUE(Fill({Rectangle(4, 4, 20, 20)}, VG_NON_ZERO));
    EXPECT_FALSE(recorder.rows.empty());
    ResetRecorder();
    span.color = 0xFF123456u;
    ASSERT_TRUE(Fill({Rectangle(4, 4, 20, 20)}, VG_NON_ZERO));
    EXPECT_TRUE(recorder.rows.empty());
    EXPECT_EQ(DevicePixel(10, 10), 0xFFFFFFFFu);
    span.color = 0x00123456u;
    ASSERT_TRUE(Fill({Rectangle(4, 4, 20, 20)}, VG_NON_ZERO));
    EXPECT_EQ(DevicePixel(10, 10), 0u);
    EXPECT_EQ(DevicePixel(19, 19), 0u);
    EXPECT_EQ(DevicePixel(20, 10), 0xFFFFFFFFu);
    EXPECT_TRUE(recorder.rows.empty());
    ExpectRowClean();
}

TEST_F(AliasedRasterizerTest, LayersCoverOnlyWhereEveryCentreIsInside) {
    SetScissor({{10, 5, 20, 15}});
    ASSERT_TRUE(Fill({Rectangle(0.5, 0.5, 12.5, 64)}, VG_EVEN_ODD));
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            bool inside = x >= 5 && x < 12 && y >= 10 && y < 20;
            ASSERT_EQ(At(x, y), inside ? 256 : 0) << x << ", " << y;
        }
    context->scissoring = 0;
    ExpectRowClean();
}

TEST_F(AliasedRasterizerTest, RightBorderAndHostileInput) {
    ASSERT_TRUE(Fill({Rectangle(60.5, 5, 64, 7)}, VG_NON_ZERO));
    EXPECT_EQ(At(60, 5), 256);
    EXPECT_EQ(At(63, 6), 256);
    EXPECT_FALSE(recorder.contractBroken);
    ExpectRowClean();

    ExpectHostileInputContained(5);
}

}  // namespace
