// Coverage of one strip: the per-column increments of an edge against the exact area right of
// it, the span callbacks on hand-built active lists, the solid-colour span and pixel blend, and
// the hand-over of a finished row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/base/openvg.h"
#include "engine/base/pixel_math.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/pixel/solid_row_kernels.h"
#include "engine/pixel/span_setup.h"
#include "engine/raster/rasterizer.h"
#include "engine/raster/sweep_coverage.h"
#include "engine/raster/sweep_rasterizer.h"
#include "support/engine_fixture.h"

namespace {

const uint32_t W = 1u << 20;

// Exact area (in 12.20 units squared, long double) right of the segment from x = a to x = b
// (a <= b) over height h, within pixel column c.
long double AreaRight(uint32_t a, uint32_t b, uint32_t h, uint32_t c) {
    long double L = static_cast<long double>(c) * W, R = L + W;
    if (a == b) {
        long double x = a;
        return h * (x <= L ? W : (x >= R ? 0.0L : R - x));
    }
    // Mean over the segment of clamp(x, L, R) - L, times h, is the area left of it in the column.
    auto integral = [&](long double x0, long double x1) {  // integral of clamp(x, L, R) - L over [x0, x1]
        long double total = 0;
        long double lo = std::max(x0, L), hi = std::min(x1, R);
        if (hi > lo) total += ((hi - L) * (hi - L) - (lo - L) * (lo - L)) / 2;
        if (x1 > R) total += (x1 - std::max(x0, R)) * W;
        return total;
    };
    long double left = h * integral(a, b) / (static_cast<long double>(b) - a);
    return static_cast<long double>(h) * W - left;
}

class SweepCoverageTest : public EngineFixture {
protected:
    SweepCoverageTest() {
        surfaceWidth = 32;
        surfaceHeight = 8;
    }

    void SetUp() override {
        EngineFixture::SetUp();
        r = context->rasterizer;
        cells = r->coverage;
    }

    void ExpectRowClean() {
        for (uint32_t i = 0; i < COVERAGE_ROW_CELLS; ++i) ASSERT_EQ(cells[i], 0u) << "cell " << i;
    }

    // Vertical edges at the given x (pixels), each {x, direction, layer}, made active.
    struct VerticalEdge {
        double x;
        int direction;
        uint32_t layer;
    };
    void MakeActive(const std::vector<VerticalEdge>& verticals) {
        ASSERT_TRUE(DynArrayReserve(&r->edges, sizeof(RasterEdge), static_cast<uint32_t>(verticals.size())));
        RasterEdge* edges = DynArrayData<RasterEdge>(&r->edges);
        r->edges.count = static_cast<uint32_t>(verticals.size());
        r->activeEdges.count = 0;
        r->activeHead = r->activeTail = RASTER_SLOT_NONE;
        for (size_t i = 0; i < verticals.size(); ++i) {
            uint32_t x = static_cast<uint32_t>(verticals[i].x * 16);
            edges[i] = {FixedPointPack(x, 160), FixedPointPack(x, 0), static_cast<int8_t>(verticals[i].direction),
                        static_cast<uint8_t>(verticals[i].layer), RASTER_SLOT_NONE};
            ASSERT_TRUE(SweepEdgeInsert(r, &edges[i]).inserted);
        }
        SweepUpdateActiveX(r, 4 * W, nullptr);
    }

    std::vector<uint32_t> DecodeRow(uint32_t first, uint32_t last) {
        std::vector<uint32_t> out;
        uint64_t acc = 0;
        for (uint32_t x = first; x <= last; ++x) {
            acc += cells[x];
            out.push_back(CoverageFromAccumulator(acc));
        }
        return out;
    }

    void ClearRow() { std::memset(cells, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t)); }

    Rasterizer* r = nullptr;
    uint64_t* cells = nullptr;
};

// ---- Increments of one edge ------------------------------------------------------------------

TEST_F(SweepCoverageTest, EdgeIncrementsFollowTheExactAreaAndAddUpToTheStrip) {
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> x(0, 200u * W);
    std::uniform_int_distribution<uint32_t> height(1, W);
    std::uniform_int_distribution<uint32_t> span(0, 3u * W);
    for (int i = 0; i < 3000; ++i) {
        uint32_t a = x(random);
        uint32_t b = a + (i % 3 == 0 ? span(random) % 64 : span(random));  // include nearly vertical edges
        if (i % 7 == 0) b = (b >> 20) << 20;                              // ends on a column boundary
        if (b < a) b = a;
        uint32_t h = height(random);
        ActiveEdge edge = {0, RASTER_SLOT_NONE, RASTER_SLOT_NONE, i % 2 ? a : b, i % 2 ? b : a, 0, 0, 0};
        uint32_t first = CoverageAddLeftEdge(r, &edge, h);
        ASSERT_EQ(first, a >> 20);
        // Running sums against the exact area (scale: F = h << 42 for a whole column).
        uint64_t running = 0, total = 0;
        for (uint32_t c = first; c <= (b >> 20) + 2; ++c) {
            running += cells[c];
            long double expected = AreaRight(a, b, h, c) * 4194304.0L;  // x 2^22
            long double got = static_cast<long double>(static_cast<int64_t>(running));
            ASSERT_LT(std::fabs(static_cast<double>(got - expected)), 1e13) << "a " << a << " b " << b << " h " << h << " column " << c;
        }
        for (uint32_t c = 0; c < COVERAGE_ROW_CELLS; ++c) total += cells[c];
        ASSERT_EQ(total, static_cast<uint64_t>(h) << 42) << "increments add up to the strip";
        // The closing edge at the same place cancels every cell.
        uint32_t pair[2] = {edge.xTop, edge.xBottom};
        CoverageAddRightEdge(r, pair, h);
        for (uint32_t c = 0; c < COVERAGE_ROW_CELLS; ++c) ASSERT_EQ(cells[c], 0u);
    }
}

TEST_F(SweepCoverageTest, RightEdgeReturnsItsLastColumn) {
    struct Case {
        uint32_t a, b, last;
    };
    const Case cases[] = {
        {5 * W, 5 * W, 5},                  // vertical on a boundary: that column takes the -F
        {5 * W + W / 2, 5 * W + W / 2, 5},  // vertical inside a column
        {3 * W, 7 * W, 6},                  // ends on a boundary: the column before
        {3 * W + 7, 7 * W + 9, 7},
    };
    for (const Case& c : cases) {
        uint32_t pair[2] = {c.a, c.b};
        EXPECT_EQ(CoverageAddRightEdge(r, pair, W), c.last);
        ClearRow();
    }
}

TEST_F(SweepCoverageTest, EdgeThroughAPixelCentreCoversHalfOfIt) {
    ActiveEdge edge = {0, RASTER_SLOT_NONE, RASTER_SLOT_NONE, 9 * W + W / 2, 9 * W + W / 2, 0, 0, 0};
    CoverageAddLeftEdge(r, &edge, W);
    EXPECT_EQ(cells[9], 1ull << 61);
    EXPECT_EQ(DecodeRow(8, 10), (std::vector<uint32_t>{0, 128, 256}));
    ClearRow();
}

TEST_F(SweepCoverageTest, AreaListIsTheFullRowIncrementsOfTheEdge) {
    std::mt19937 random(5);
    std::uniform_int_distribution<uint32_t> x(0, 40u * W);
    for (int i = 0; i < 500; ++i) {
        uint32_t a = x(random), b = a + x(random) % (8u * W);
        if (i % 5 == 0) b = a;
        if (i % 9 == 0) b = ((b >> 20) + 1) << 20;
        CoverageColumnList list;
        EdgeAreaCoverage(a, b, &list);
        ActiveEdge edge = {0, RASTER_SLOT_NONE, RASTER_SLOT_NONE, a, b, 0, 0, 0};
        CoverageAddLeftEdge(r, &edge, W);
        for (uint32_t c = 0; c < 60; ++c) {
            uint64_t increment = 0;
            bool has = CoverageListAt(&list, c, &increment);
            if (has) {
                ASSERT_EQ(increment, cells[c]) << "column " << c;
            } else {
                ASSERT_EQ(cells[c], 0u) << "column " << c;
            }
        }
        ClearRow();
    }
}

// ---- Span callbacks --------------------------------------------------------------------------

TEST_F(SweepCoverageTest, FillRulesPairEdgesDifferently) {
    // Directions +1, +1, -1, -1 at x = 2, 5, 10, 20 (two nested contours).
    std::vector<VerticalEdge> nested = {{2, 1, 0}, {5, 1, 0}, {10, -1, 0}, {20, -1, 0}};
    struct Case {
        BetterSpanCallback callback;
        std::vector<uint32_t> covered;  // columns 0..23
    };
    auto columns = [](std::initializer_list<std::pair<int, int>> runs) {
        std::vector<uint32_t> out(24, 0);
        for (auto run : runs) {
            for (int c = run.first; c < run.second; ++c) out[c] = 256;
        }
        return out;
    };
    const Case cases[] = {
        {BetterSpansNonZero, columns({{2, 20}})},
        {BetterSpansEvenOdd, columns({{2, 5}, {10, 20}})},
    };
    for (const Case& c : cases) {
        MakeActive(nested);
        uint32_t minimum = 0xFFFFFFFFu, maximum = 0;
        c.callback(&minimum, &maximum, r, 5 * W, 4 * W);
        EXPECT_EQ(minimum, 2u);
        EXPECT_EQ(maximum, 20u);
        EXPECT_EQ(DecodeRow(0, 23), c.covered);
        ClearRow();
        // Every edge's top was moved to its bottom.
        const ActiveEdge* records = DynArrayData<ActiveEdge>(&r->activeEdges);
        for (uint32_t i = 0; i < r->activeEdges.count; ++i) EXPECT_EQ(records[i].xTop, records[i].xBottom);
    }
}

TEST_F(SweepCoverageTest, MultiLayerCoversOnlyWhereEveryLayerIsInside) {
    // Layer 0 (the shape, non-zero) spans 2..10, layer 1 (a clip level, even-odd) spans 5..20 and
    // layer 2 (scissor) spans 0..8 and 15..30.
    MakeActive({{2, 1, 0}, {10, -1, 0}, {5, 1, 1}, {20, -1, 1}, {0, 1, 2}, {8, -1, 2}, {15, 1, 2}, {30, -1, 2}});
    r->layerRules[0] = 1;
    r->layerRules[1] = 0;
    r->layerRules[2] = 1;
    r->layerPresetMask = 0xFFFFFFFFu << 3;
    uint32_t minimum = 0xFFFFFFFFu, maximum = 0;
    BetterSpansMultiLayer(&minimum, &maximum, r, 5 * W, 4 * W);
    std::vector<uint32_t> expected(32, 0);
    for (int c = 5; c < 8; ++c) expected[c] = 256;
    EXPECT_EQ(DecodeRow(0, 31), expected);
    EXPECT_EQ(minimum, 5u);
    EXPECT_EQ(maximum, 8u);
    // The counters are back where they started.
    EXPECT_EQ(r->layerRules[0], 1u);
    EXPECT_EQ(r->layerRules[1], 0u);
    EXPECT_EQ(r->layerRules[2], 1u);
    ClearRow();
}

TEST_F(SweepCoverageTest, SelectsTheCallbackByLayersAndRule) {
    EXPECT_EQ(SelectBetterSpans(true, VG_EVEN_ODD), BetterSpansMultiLayer);
    EXPECT_EQ(SelectBetterSpans(false, VG_EVEN_ODD), BetterSpansEvenOdd);
    EXPECT_EQ(SelectBetterSpans(false, VG_NON_ZERO), BetterSpansNonZero);
    EXPECT_EQ(SelectBetterSpans(false, 0x1234), BetterSpansNonZero);
}

// ---- Solid colour ----------------------------------------------------------------------------

TEST_F(SweepCoverageTest, SolidPixelBlendLaysTheColourOverThePixel) {
    struct Case {
        uint32_t d, c, coverage;
        bool premultiplied;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x10203040u, 0x80402010u, 256, true, 0x80402010u},
        {0x10203040u, 0x80402010u, 0, true, 0x10203040u},
        {0x00000000u, 0xFFFFFFFFu, 128, true, 0x7F7F7F7Fu},
        {0x40FF0000u, 0xFF0000FFu, 256, false, 0xFF0000FFu},
        {0x40FF0000u, 0xFF0000FFu, 0, false, 0x40FF0000u},
        {0x00123456u, 0x00ABCDEFu, 128, false, 0x00000000u},  // both transparent
        // Straight alpha: alpha 255 * 128 + 255 * 128 over 256; colour weighted by alpha.
        {0xFF000000u, 0xFFFFFFFFu, 128, false, 0xFF7F7F7Fu},
        // Transparent destination: the colour's bytes, alpha scaled by coverage.
        {0x00000000u, 0xFF204060u, 64, false, 0x3F204060u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SolidBlendPixel(c.d, c.c, c.coverage, c.premultiplied), c.expected)
            << std::hex << c.d << " " << c.c << " " << std::dec << c.coverage;
    }
    // Premultiplied: every channel ends between the two inputs.
    std::mt19937 random(2);
    for (int i = 0; i < 2000; ++i) {
        uint32_t d = random(), c = random(), coverage = random() % 257;
        uint32_t out = SolidBlendPixel(d, c, coverage, true);
        for (int shift = 0; shift < 32; shift += 8) {
            int dv = (d >> shift) & 0xFF, cv = (c >> shift) & 0xFF, ov = (out >> shift) & 0xFF;
            double exact = dv + (cv - dv) * static_cast<int>(coverage) / 256.0;
            ASSERT_LE(std::fabs(ov - exact), 1.0) << std::hex << d << " " << c << " " << std::dec << coverage;
        }
    }
}

// Opaque colour over opaque straight pixels goes by the lerp: the same word as the straight
// blend for every coverage and channel pair, and pixels that are not both opaque still divide.
TEST_F(SweepCoverageTest, OpaqueStraightPixelsBlendAsTheDividedBlend) {
    for (uint32_t coverage = 0; coverage <= 256; ++coverage) {
        for (uint32_t dv = 0; dv < 256; ++dv) {
            for (uint32_t cv = 0; cv < 256; cv += 1) {
                uint32_t d = 0xFF000000u | dv << 16 | (255u - dv) << 8 | (dv * 7u & 255u);
                uint32_t c = 0xFF000000u | cv << 16 | (cv * 13u & 255u) << 8 | (255u - cv);
                ASSERT_EQ(SolidBlendPixel(d, c, coverage, false), BlendStraightSrcPixelScalar(d, c, coverage))
                    << std::hex << d << " " << c << " " << std::dec << coverage;
            }
        }
    }
    std::mt19937 random(3);
    for (int i = 0; i < 200000; ++i) {
        uint32_t d = random(), c = random(), coverage = random() % 257;
        if (i & 1) d |= 0xFF000000u;
        if (i & 2) c |= 0xFF000000u;
        ASSERT_EQ(SolidBlendPixel(d, c, coverage, false), BlendStraightSrcPixelScalar(d, c, coverage))
            << std::hex << d << " " << c << " " << std::dec << coverage;
    }
}

TEST_F(SweepCoverageTest, SolidSpanMatchesTheCoverageRowWithinOneStep) {
    std::mt19937 random(9);
    std::uniform_int_distribution<uint32_t> x(0, 24u * W);
    std::vector<uint32_t> direct(32), viaRow(32);
    for (int i = 0; i < 2000; ++i) {
        uint32_t a = x(random), b = a + x(random) % (6u * W);
        if (i % 4 == 0) b = a;
        if (i % 6 == 0) a &= ~(W - 1);
        for (uint8_t side = 0; side < 2; ++side) {
            std::fill(direct.begin(), direct.end(), 0u);
            SolidSpanRecord record = {direct.data(), 32, 0xFFFFFFFFu, 1, side, a, b, a, b};
            BetterBlendSolidSpan(&record);
            // The same boundary through the coverage row: a left edge, or the complement.
            ActiveEdge edge = {0, RASTER_SLOT_NONE, RASTER_SLOT_NONE, a, b, 0, 0, 0};
            CoverageAddLeftEdge(r, &edge, W);
            std::vector<uint32_t> coverage = DecodeRow(0, 31);
            ClearRow();
            for (uint32_t column = a >> 20; column <= (b >> 20) && column < 32; ++column) {
                uint32_t cov = side == 0 ? coverage[column] : 256 - coverage[column];
                uint32_t expected = SolidBlendPixel(0, 0xFFFFFFFFu, cov, true);
                int got = direct[column] & 0xFF, want = expected & 0xFF;
                ASSERT_LE(std::abs(got - want), 1) << "a " << a << " b " << b << " side " << int(side) << " column " << column;
            }
            // Nothing is written outside the boundary's columns.
            for (uint32_t column = 0; column < 32; ++column) {
                if (column < (a >> 20) || column > (b >> 20)) {
                    ASSERT_EQ(direct[column], 0u);
                }
            }
        }
    }
}

TEST_F(SweepCoverageTest, SolidSpanNeverWritesBeyondTheRow) {
    std::vector<uint32_t> row(8 + 4, 0xABABABABu);
    // Boundaries reaching far beyond an 8-pixel row.
    SolidSpanRecord record = {row.data(), 8, 0xFFFFFFFFu, 0, 0, 6 * W + 5, 40 * W + 3, 6 * W + 5, 40 * W + 3};
    BetterBlendSolidSpan(&record);
    record.side = 1;
    BetterBlendSolidSpan(&record);
    for (size_t i = 8; i < row.size(); ++i) EXPECT_EQ(row[i], 0xABABABABu);
}

// ---- Row hand-over ---------------------------------------------------------------------------

struct HandOver {
    int32_t y, x0, x1;
    std::vector<uint64_t> cells;
};
std::vector<HandOver> gHandOvers;

void CaptureFiller(DrawingSurface*, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    HandOver h = {y, x0, x1, {}};
    for (int32_t x = x0; x <= x1 + 1; ++x) {
        h.cells.push_back(span->coverage[x]);
        span->coverage[x] = 0;
    }
    gHandOvers.push_back(h);
}

TEST_F(SweepCoverageTest, RowHandOverFoldsRemaindersAndStaysInsideTheSurface) {
    SpanContext span;
    std::memset(&span, 0, sizeof(span));
    span.coverage = cells;
    BetterRowOutput output = {};
    output.surface = surface;  // 32 x 8
    output.span = &span;
    output.filler = CaptureFiller;
    auto pending = [&](uint32_t first, uint32_t last) {
        output.minimumColumn = first;
        output.maximumColumn = last;
    };
    gHandOvers.clear();

    // A small negative remainder after the last column is folded into it.
    cells[3] = 1ull << 62;
    cells[5] = static_cast<uint64_t>(-(int64_t)(1ull << 62)) + 100;
    cells[6] = static_cast<uint64_t>(-100);
    pending(3, 5);
    BetterRowHandOver(&output, r, 2);
    ASSERT_EQ(gHandOvers.size(), 1u);
    EXPECT_EQ(gHandOvers[0].y, 2);
    EXPECT_EQ(gHandOvers[0].x0, 3);
    EXPECT_EQ(gHandOvers[0].x1, 5);
    EXPECT_EQ(gHandOvers[0].cells[2], static_cast<uint64_t>(-(int64_t)(1ull << 62)));
    EXPECT_EQ(gHandOvers[0].cells[3], 0u);
    EXPECT_EQ(output.minimumColumn, 0xFFFFFFFFu);
    EXPECT_EQ(output.maximumColumn, 0u);
    ExpectRowClean();

    // Nothing pending: no call.
    BetterRowHandOver(&output, r, 2);
    EXPECT_EQ(gHandOvers.size(), 1u);

    // Columns beyond the surface: the range is cut to the last column, the cells beyond cleared.
    cells[30] = 1ull << 62;
    cells[40] = static_cast<uint64_t>(-(int64_t)(1ull << 62));
    pending(30, 40);
    BetterRowHandOver(&output, r, 1);
    ASSERT_EQ(gHandOvers.size(), 2u);
    EXPECT_EQ(gHandOvers[1].x0, 30);
    EXPECT_EQ(gHandOvers[1].x1, 31);
    ExpectRowClean();
    cells[35] = 1ull << 62;
    pending(35, 36);
    BetterRowHandOver(&output, r, 1);
    ASSERT_EQ(gHandOvers.size(), 3u);
    EXPECT_EQ(gHandOvers[2].x0, 31);
    EXPECT_EQ(gHandOvers[2].x1, 31);
    ExpectRowClean();

    // A row above the surface is not handed over, but its cells are cleared.
    cells[4] = 1ull << 62;
    cells[9] = static_cast<uint64_t>(-(int64_t)(1ull << 62));
    pending(4, 9);
    BetterRowHandOver(&output, r, 8);
    EXPECT_EQ(gHandOvers.size(), 3u);
    ExpectRowClean();
}

TEST_F(SweepCoverageTest, OneColumnRunIsTheSharedColumnWalkBitForBit) {
    // Thin upright runs: both boundaries inside one column (also ending exactly on the next
    // column's left side), near the row's end, straight and premultiplied, against the column-by-
    // column walk; runs over more columns are refused untouched.
    std::mt19937 random(18);
    const uint32_t width = 12;
    uint32_t refused = 0;
    for (uint32_t trial = 0; trial < 200000; ++trial) {
        uint32_t column = random() % (width + 1);
        uint32_t base = column << SWEEP_PIXEL_SHIFT;
        uint32_t x[4];
        for (uint32_t& v : x) {
            uint32_t pick = random() % 6;
            v = base + (pick == 0 ? 0u : pick == 1 ? SWEEP_PIXEL : random() % SWEEP_PIXEL);
        }
        if (trial % 5 == 0) x[random() % 4] += SWEEP_PIXEL * (1 + random() % 2);  // spills into more columns
        std::sort(x, x + 4);
        uint32_t lmin = x[0], lmax = x[1 + random() % 2], rmin = x[lmax == x[1] ? 2 : 1], rmax = x[3];
        if (random() % 2) std::swap(lmax, rmin);
        if (lmax < lmin || rmax < rmin || rmin < lmin || rmax < lmax) continue;
        std::vector<uint32_t> fast(width), walked(width);
        for (uint32_t i = 0; i < width; ++i) fast[i] = walked[i] = static_cast<uint32_t>(random());
        uint32_t color = static_cast<uint32_t>(random());
        uint8_t premultiplied = static_cast<uint8_t>(random() % 2);
        if (premultiplied) color = PremultiplyPixel(color);
        SolidSpanRecord a = {fast.data(), width, color, premultiplied, 0, lmin, lmax, rmin, rmax};
        SolidSpanRecord b = {walked.data(), width, color, premultiplied, 0, lmin, lmax, rmin, rmax};
        std::vector<uint32_t> untouched = fast;
        if (SolidRunOneColumn(&a)) {
            SolidRunSharedColumns(&b);
            ASSERT_EQ(fast, walked) << "trial " << trial;
        } else {
            ASSERT_EQ(fast, untouched) << "trial " << trial;
            ASSERT_GT(rmax >> SWEEP_PIXEL_SHIFT, lmin >> SWEEP_PIXEL_SHIFT) << "trial " << trial;
            refused += 1;
        }
    }
    EXPECT_GT(refused, 10000u);
}

TEST_F(SweepCoverageTest, EdgeIncrementsAddedDirectlyMatchTheListBitForBit) {
    // Edges in one column (the direct path), ending on the next column's side, and over several
    // columns, for random strip heights: the row and the returned columns as the list gives them.
    std::mt19937 random(18);
    std::vector<uint64_t> expected(COVERAGE_ROW_CELLS, 0);
    for (uint32_t trial = 0; trial < 100000; ++trial) {
        uint32_t a = random() % (4000u << SWEEP_PIXEL_SHIFT);
        uint32_t pick = random() % 4;
        uint32_t b = pick == 0 ? a : pick == 1 ? ((a >> SWEEP_PIXEL_SHIFT) + 1) << SWEEP_PIXEL_SHIFT
               : pick == 2 ? (a & ~SWEEP_FRACTION_MASK) + random() % W : a + random() % (3 * W);
        if (b < a) b = a;
        uint32_t h = random() % 3 == 0 ? W : 1 + random() % W;
        ActiveEdge edge = {};
        edge.xTop = random() % 2 ? a : b;
        edge.xBottom = edge.xTop == a ? b : a;
        CoverageColumnList list;
        EdgeStripCoverage(a, b, h, &list);
        uint32_t expectedLast = list.lastColumn;
        for (uint32_t c = list.column; c <= list.lastColumn + 1; ++c) {
            uint64_t increment;
            if (CoverageListAt(&list, c, &increment)) expected[c] = increment;
        }
        ClearRow();
        ASSERT_EQ(CoverageAddLeftEdge(r, &edge, h), list.column);
        for (uint32_t c = list.column; c <= list.lastColumn + 1; ++c) ASSERT_EQ(cells[c], expected[c]) << "trial " << trial;
        ClearRow();
        uint32_t pair[2] = {edge.xTop, edge.xBottom};
        ASSERT_EQ(CoverageAddRightEdge(r, pair, h), expectedLast);
        for (uint32_t c = list.column; c <= list.lastColumn + 1; ++c) {
            ASSERT_EQ(cells[c], 0 - expected[c]) << "trial " << trial;
            expected[c] = 0;
        }
        ClearRow();
    }
}

// ---- Run by run against edge by edge ----------------------------------------------------------

// Random strips and active lists for the run-by-run callbacks and their x: edges over the strip
// (and some that are not, whose x comes from the edge), upright, nearly horizontal, on column
// boundaries, over thousands of columns.
class StripRunsTest : public SweepCoverageTest {
protected:
    void TearDown() override {
        SweepStripRunsSet(true);
        SweepCoverageTest::TearDown();
    }

    // A 12.4 x: random over the whole range, on a pixel boundary, a sixteenth either side of
    // one, or near `near`.
    uint32_t PickX(uint32_t near) {
        uint32_t pick = Next() % 6;
        uint32_t x = pick == 0 ? Next() % 65536u
                   : pick == 1 ? (Next() % 4096u) * 16u
                   : pick == 2 ? (Next() % 4096u) * 16u + 15u
                   : pick == 3 ? (Next() % 4096u) * 16u + 1u
                               : near + Next() % 48u - 24u;
        return MinimumOf(x, 65535u);
    }

    // A strip from yTop down to yBottom (12.20, 1..W high).
    void PickStrip() {
        uint32_t pick = Next() % 4;
        h = pick == 0 ? W : pick == 1 ? 1u + Next() % 64u : 1u + Next() % W;
        yBottom = (Next() % 4090u) * W + (pick == 0 ? 0u : Next() % W);
        yTop = yBottom + h;
    }

    // `count` edges through the strip, made active in a shuffled order of slots; the records'
    // xTop (and xBottom, for the callbacks that find them set) as a sweep could leave them.
    void MakeList(uint32_t count) {
        ASSERT_TRUE(DynArrayReserve(&r->edges, sizeof(RasterEdge), count));
        ASSERT_TRUE(DynArrayReserve(&r->activeEdges, sizeof(ActiveEdge), count));
        r->edges.count = count;
        r->activeEdges.count = count;
        RasterEdge* edges = DynArrayData<RasterEdge>(&r->edges);
        ActiveEdge* records = DynArrayData<ActiveEdge>(&r->activeEdges);
        std::vector<uint32_t> order(count);
        for (uint32_t i = 0; i < count; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        uint32_t upperMin = (yTop + 0xFFFFu) >> 16, lowerMax = yBottom >> 16;
        uint32_t x = Next() % 65536u;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t reach = Next() % 3 == 0 ? 1u + Next() % 2000u : Next() % 3u;
            uint32_t uy = MinimumOf(upperMin + reach, 65535u);
            uint32_t ly = lowerMax > reach ? lowerMax - Next() % (reach + 1u) : 0u;
            if (Next() % 10 == 0) ly = upperMin;            // ends above the strip's bottom
            if (Next() % 10 == 0) uy = lowerMax;            // starts below its top
            if (uy <= ly) uy = ly + 1u;
            uint32_t ux = PickX(x), lx = Next() % 4 == 0 ? ux : PickX(ux);
            x = ux;
            edges[i] = {FixedPointPack(ux, uy), FixedPointPack(lx, ly), static_cast<int8_t>(Next() % 2 ? 1 : -1), 0,
                        RASTER_SLOT_NONE};
            ActiveEdge& record = records[order[i]];
            record.word = (i << ACTIVE_WORD_INDEX_SHIFT) | ((static_cast<uint32_t>(edges[i].direction) & 3u) << 1);
            record.prev = i == 0 ? RASTER_SLOT_NONE : order[i - 1];
            record.next = i + 1 == count ? RASTER_SLOT_NONE : order[i + 1];
            record.xUpper = ux << 16;
            record.yUpper = (uy << 16) | (lx < ux ? 1u : 0u);
            record.slope = ((uy - ly) << 16) | (lx < ux ? ux - lx : lx - ux);
            uint32_t pick = Next() % 4;
            record.xTop = pick == 0 ? ActiveRecordX(r, &record, yTop)
                        : pick == 1 ? (Next() % 4096u) << SWEEP_PIXEL_SHIFT
                        : pick == 2 ? ((Next() % 4096u) << SWEEP_PIXEL_SHIFT) + W - 1u
                                    : MinimumOf(Next(), 65535u << 16);
            record.xBottom = Next() % 2 ? ActiveRecordX(r, &record, yBottom) : MinimumOf(Next(), 65535u << 16);
            if (Next() % 8 == 0) record.xBottom = record.xTop;
        }
        r->activeHead = count > 0 ? order[0] : RASTER_SLOT_NONE;
        r->activeTail = count > 0 ? order[count - 1] : RASTER_SLOT_NONE;
    }

    struct Outcome {
        std::vector<uint64_t> cells;
        std::vector<uint32_t> x;  // xTop, xBottom of each slot
        uint32_t minimumColumn, maximumColumn;
        bool upright;
    };

    // Runs the callback of the rule (setting x or not) with the hook as given, on a copy of the
    // list, and leaves the row clean.
    Outcome Run(uint32_t rule, bool settingX, bool runs, uint32_t minimumColumn, uint32_t maximumColumn) {
        std::vector<ActiveEdge> saved(DynArrayData<ActiveEdge>(&r->activeEdges),
                                      DynArrayData<ActiveEdge>(&r->activeEdges) + r->activeEdges.count);
        SweepStripRunsSet(runs);
        Outcome out = {{}, {}, minimumColumn, maximumColumn, false};
        if (settingX) {
            out.upright = SelectBetterSpansSettingX(false, rule)(&out.minimumColumn, &out.maximumColumn, r, yTop, yBottom);
        } else {
            SelectBetterSpans(false, rule)(&out.minimumColumn, &out.maximumColumn, r, yTop, yBottom);
        }
        SweepStripRunsSet(true);
        out.cells.assign(cells, cells + COVERAGE_ROW_CELLS);
        ActiveEdge* records = DynArrayData<ActiveEdge>(&r->activeEdges);
        for (uint32_t i = 0; i < r->activeEdges.count; ++i) {
            out.x.push_back(records[i].xTop);
            out.x.push_back(records[i].xBottom);
            records[i] = saved[i];
        }
        ClearRow();
        return out;
    }

    uint32_t Next() { return static_cast<uint32_t>(random()); }

    std::mt19937 random{2026};
    uint32_t yTop = 0, yBottom = 0, h = 0;
};

TEST_F(StripRunsTest, StripXIsTheRecordXBitForBit) {
    // Inside the span, at its ends, above and below it, rightwards and leftwards, upright, with
    // products over 32 bits, and remainders of exactly half the height (which round down).
    for (uint32_t trial = 0; trial < 20000; ++trial) {
        PickStrip();
        MakeList(1 + Next() % 8);
        const ActiveEdge* records = DynArrayData<ActiveEdge>(&r->activeEdges);
        for (uint32_t i = 0; i < r->activeEdges.count; ++i) {
            const ActiveEdge* record = &records[i];
            uint32_t top = record->yUpper & ~0xFFFFu, down = record->slope >> 16;
            const uint32_t ys[] = {yBottom,
                                   yTop,
                                   top,
                                   top - (down << 16),
                                   top - (Next() % (down << 16)),
                                   // a sweep line whose product leaves a remainder of half the height
                                   top - ((down % 2 == 0 && down > 0) ? (down / 2) * ((Next() % 8) * 2 + 1) % (down << 16) : 0u),
                                   MinimumOf(top + 1u + Next() % W, 65535u << 16),
                                   top > (down << 16) + 1u ? top - (down << 16) - 1u - Next() % ((top - (down << 16)) | 1u) : 0u};
            for (uint32_t y : ys) {
                ASSERT_EQ(CoverageStripX(r, record, y), ActiveRecordX(r, record, y))
                    << "trial " << trial << " edge " << i << " y " << y << " slope " << record->slope;
            }
        }
    }
}

TEST_F(StripRunsTest, RunByRunCallbacksAddAsEdgeByEdge) {
    // The coverage row, every record's x, the pending columns and the upright answer must be the
    // replaced walk's, for both rules, with and without the x set by the walk.
    for (uint32_t trial = 0; trial < 6000; ++trial) {
        PickStrip();
        uint32_t pick = Next() % 5;
        uint32_t count = pick == 0 ? 1u + Next() % 3u : pick == 1 ? 60u + Next() % 60u : 2u + Next() % 20u;
        MakeList(count);
        uint32_t minimumColumn = Next() % 2 ? 0xFFFFFFFFu : Next() % 4097u;
        uint32_t maximumColumn = Next() % 2 ? 0u : Next() % 4097u;
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            for (bool settingX : {false, true}) {
                SCOPED_TRACE(testing::Message() << "trial " << trial << " rule " << rule << " setting x " << settingX);
                Outcome replaced = Run(rule, settingX, false, minimumColumn, maximumColumn);
                Outcome runs = Run(rule, settingX, true, minimumColumn, maximumColumn);
                ASSERT_EQ(runs.cells, replaced.cells);
                ASSERT_EQ(runs.x, replaced.x);
                ASSERT_EQ(runs.minimumColumn, replaced.minimumColumn);
                ASSERT_EQ(runs.maximumColumn, replaced.maximumColumn);
                if (settingX) {
                    ASSERT_EQ(runs.upright, replaced.upright);
                }
            }
        }
    }
    ExpectRowClean();
}

TEST_F(StripRunsTest, RunsInOneColumnAndOverTwoAddTheListsIncrements) {
    // Hand-made runs: both boundaries in one column, in neighbouring columns, ending exactly on a
    // column side (fraction W), starting on one (fraction 0), over two columns and over many.
    struct Case {
        uint32_t left[2], right[2];  // xTop, xBottom
    };
    const Case cases[] = {
        {{3 * W + 5, 3 * W + 9}, {3 * W + 100, 3 * W + 7}},
        {{3 * W, 3 * W}, {4 * W, 4 * W}},
        {{3 * W, 4 * W}, {4 * W, 5 * W}},
        {{3 * W + W / 2, 4 * W}, {4 * W + 1, 5 * W - 1}},
        {{3 * W + 1, 4 * W + 1}, {9 * W, 7 * W + 3}},
        {{0, W}, {4095 * W, 4096 * W}},
        {{0, 4096 * W - 1}, {4096 * W - 1, 4096 * W - 1}},
    };
    for (const Case& c : cases) {
        for (uint32_t height : {1u, W / 3u, W}) {
            yBottom = 5 * W;
            yTop = yBottom + height;
            MakeList(2);
            ActiveEdge* records = DynArrayData<ActiveEdge>(&r->activeEdges);
            records[r->activeHead].xTop = c.left[0];
            records[r->activeHead].xBottom = c.left[1];
            records[r->activeTail].xTop = c.right[0];
            records[r->activeTail].xBottom = c.right[1];
            records[r->activeHead].word = (records[r->activeHead].word & ~6u) | 2u;  // +1
            records[r->activeTail].word |= 6u;                                      // -1
            for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
                Outcome replaced = Run(rule, false, false, 0xFFFFFFFFu, 0);
                Outcome runs = Run(rule, false, true, 0xFFFFFFFFu, 0);
                ASSERT_EQ(runs.cells, replaced.cells) << c.left[0] << " " << c.right[0] << " h " << height;
                ASSERT_EQ(runs.minimumColumn, replaced.minimumColumn);
                ASSERT_EQ(runs.maximumColumn, replaced.maximumColumn);
            }
        }
    }
}

}  // namespace
