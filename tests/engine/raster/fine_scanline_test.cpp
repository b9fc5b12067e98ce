// The sixteen-line scan that finishes crossing-heavy BETTER fills: its edge positions against the
// exact rational ones, its coverage against a reference sampled independently on the sixteen lines
// of each row, agreement with the exact sweep on axis-aligned shapes, and the switch from the sweep
// to the scan: at the allowance the sweep's pixels, one crossing past it the sweep's rows down to
// the switch and the scan's rows below, every row handed over once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "engine/raster/fine_scanline.h"
#include "engine/raster/scanline_rasterizer.h"
#include "engine/raster/sweep_rasterizer.h"
#include "support/raster_fixture.h"

namespace {

class FineScanlineTest : public RasterFixture {
protected:
    FineScanlineTest() {
        surfaceWidth = 256;
        surfaceHeight = 256;
    }

    void TearDown() override {
        FineScanCrossingAllowanceSet(0);
        FineScanForecastSet(true);
        FineScanStepKernelSet(FINE_STEP_BEST);
        RasterFixture::TearDown();
    }

    // The scan alone over rows 0 to rowEnd - 1.
    bool FineFill(const Polygon& polygon, uint32_t rule, uint32_t rowEnd) {
        Load(polygon);
        RasterizerSetupLayers(context, surface, context->rasterizer, rule);
        return RasterizeFineRows(context, surface, &span, RecordFiller, rule, rowEnd);
    }

    // BETTER's coverage of every pixel with the given crossing allowance (0: the rule).
    std::vector<int32_t> BetterCoverage(const Polygon& polygon, uint32_t rule, uint64_t allowance) {
        FineScanCrossingAllowanceSet(allowance);
        ResetRecorder();
        EXPECT_TRUE(Fill(polygon, rule));
        FineScanCrossingAllowanceSet(0);
        ExpectRowsOnce();
        ExpectRowClean();
        return recorder.coverage;
    }

    std::vector<int32_t> FineCoverage(const Polygon& polygon, uint32_t rule) {
        ResetRecorder();
        EXPECT_TRUE(FineFill(polygon, rule, static_cast<uint32_t>(surfaceHeight)));
        ExpectRowsOnce();
        ExpectRowClean();
        return recorder.coverage;
    }

    void ExpectRowsOnce() {
        std::set<int32_t> seen;
        for (int32_t row : recorder.rows) EXPECT_TRUE(seen.insert(row).second) << "row " << row << " handed over twice";
        EXPECT_FALSE(recorder.contractBroken);
    }

    bool RowEqual(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int32_t row) const {
        size_t start = static_cast<size_t>(row) * surfaceWidth;
        return std::equal(a.begin() + start, a.begin() + start + surfaceWidth, b.begin() + start);
    }

    // The pixels of a switched fill: the exact sweep's rows from some row up, the scan's below it.
    // Returns that row (the lowest row the sweep drew), -1 when there is none.
    int32_t ExpectSweepAboveScanBelow(const std::vector<int32_t>& result, const std::vector<int32_t>& exact,
                                      const std::vector<int32_t>& fine) {
        int32_t row = surfaceHeight;
        while (row > 0 && RowEqual(result, exact, row - 1)) --row;
        for (int32_t r = 0; r < row; ++r) EXPECT_TRUE(RowEqual(result, fine, r)) << "row " << r << " is not the scan's";
        return row;
    }
};

// ---- Edge positions ------------------------------------------------------------------------

// On line s (y = s - 1/2 in sixteenths) the x is the exact position rounded to the nearest 2^-20
// pixel, halves up: with N = (2 (uy - s) + 1) (lx - ux) 2^16 the exact offset from ux << 16 is
// N / (2 d), so the result q satisfies -d <= N - 2 d q < d.
TEST_F(FineScanlineTest, EdgeXIsTheExactPositionRounded) {
    std::mt19937 random(5);
    std::uniform_int_distribution<uint32_t> any(0, 65535);
    for (int trial = 0; trial < 20000; ++trial) {
        uint32_t a = FixedPointPack(any(random), any(random)), b = FixedPointPack(any(random), any(random));
        if (FixedPointY(a) == FixedPointY(b)) continue;
        RasterEdge edge = {};
        edge.upper = std::max(a, b);
        edge.lower = std::min(a, b);
        int64_t ux = FixedPointX(edge.upper), uy = FixedPointY(edge.upper);
        int64_t lx = FixedPointX(edge.lower), ly = FixedPointY(edge.lower);
        int64_t d = uy - ly;
        uint32_t s = static_cast<uint32_t>(ly + 1 + static_cast<int64_t>(random() % static_cast<uint32_t>(d)));
        int64_t q = static_cast<int64_t>(FineScanEdgeX(&edge, s)) - (ux << 16);
        __int128 n = static_cast<__int128>(2 * (uy - static_cast<int64_t>(s)) + 1) * (lx - ux) * 65536;
        __int128 off = n - static_cast<__int128>(2 * d) * q;
        ASSERT_TRUE(off >= -d && off < d) << "edge " << edge.upper << " - " << edge.lower << " on line " << s;
    }
}

// ---- Coverage ------------------------------------------------------------------------------

// Every pixel within one coverage step (the rounding up to the next 1/256) of a reference that finds
// each of the sixteen lines' inside intervals exactly, in doubles: self-crossing polygons, a star,
// a disc and overlapping squares, under both rules, and once more with a scissor rectangle (the
// multi-layer walk) that cuts the shape.
TEST_F(FineScanlineTest, MatchesTheSixteenLineReference) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(0.5, 255.5);  // inside: the clipper rounds its cuts
    std::vector<Polygon> shapes;
    for (int p = 0; p < 4; ++p) {
        Contour contour;
        for (int i = 0; i < 25 + 20 * p; ++i) contour.push_back({coordinate(random), coordinate(random)});
        shapes.push_back({contour});
    }
    shapes.push_back({RegularPolygon(128, 128, 120, 37, 16, 0.1)});
    shapes.push_back({RegularPolygon(100, 140, 90.3, 64)});
    shapes.push_back({Rectangle(20.3, 30.1, 140.7, 150.2), Rectangle(60.55, 70.9, 200.05, 230.4)});
    std::vector<double> offsets;
    for (int k = 0; k < 16; ++k) offsets.push_back((k + 0.5) / 16.0);
    for (bool scissored : {false, true}) {
        for (const Polygon& shape : shapes) {
            for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
                if (scissored) SetScissor({{40, 30, 200, 180}});  // y0, x0, y1, x1
                ResetRecorder();
                ASSERT_TRUE(FineFill(shape, rule, static_cast<uint32_t>(surfaceHeight)));
                context->scissoring = 0;
                ExpectRowsOnce();
                ExpectRowClean();
                std::vector<double> reference =
                    SampledCoverage(OnGrid(shape), rule == VG_NON_ZERO, surfaceWidth, surfaceHeight, offsets, false);
                int failures = 0;
                for (int32_t y = 0; y < surfaceHeight; ++y) {
                    for (int32_t x = 0; x < surfaceWidth; ++x) {
                        bool inScissor = x >= 30 && x < 180 && y >= 40 && y < 200;
                        double expected = scissored && !inScissor ? 0.0 : 256.0 * reference[static_cast<size_t>(y) * surfaceWidth + x];
                        if (std::fabs(At(x, y) - expected) > 1.0 + 1e-6 && failures++ < 5) {
                            ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << At(x, y) << ", expected "
                                          << expected << (scissored ? " (scissored)" : "");
                        }
                    }
                }
            }
        }
    }
}

// Sides on sixteenths: no edge begins or ends between two lines and vertical sides give the same
// area on every line, so the scan's pixels are the sweep's, bit for bit.
TEST_F(FineScanlineTest, AxisAlignedShapesEqualTheSweep) {
    std::mt19937 random(3);
    auto sixteenth = [&random](uint32_t limit) { return (random() % (limit * 16)) / 16.0; };
    for (int trial = 0; trial < 40; ++trial) {
        Polygon shape;
        for (int i = 0; i < 1 + trial % 5; ++i) {
            double x0 = sixteenth(200), y0 = sixteenth(200);
            shape.push_back(Rectangle(x0, y0, x0 + 0.0625 + sixteenth(50), y0 + 0.0625 + sixteenth(50)));
        }
        uint32_t rule = trial % 2 ? VG_EVEN_ODD : VG_NON_ZERO;
        std::vector<int32_t> exact = BetterCoverage(shape, rule, 0);
        ASSERT_EQ(FineCoverage(shape, rule), exact) << "trial " << trial;
    }
}

// ---- The switch ----------------------------------------------------------------------------

// 68 bars leaning right and 68 leaning left, each pair crossing in four points, no three edges
// through one point: 18,496 crossings. Their 272 slanted edges are 200 rows high (1,700 crossings
// of allowance at one per 32 rows); upright bars beside them add `extraRows` / 32 more, so 13,184
// rows bring the allowance to 16,384 + 1,700 + 412 = 18,496.
Polygon CrossedBars(double extraRows) {
    Polygon bars;
    for (int i = 0; i < 68; ++i) {
        double a = 10 + 1.125 * i, b = 86.5 + 1.125 * i;
        bars.push_back({{a, 20}, {a + 0.75, 20}, {a + 80.75, 220}, {a + 80, 220}});
        bars.push_back({{b, 20}, {b + 0.75, 20}, {b - 79.25, 220}, {b - 80, 220}});
    }
    for (int k = 0; extraRows > 0; ++k) {
        double height = std::min(extraRows, 460.0) / 2.0;  // two sides of this height
        double x = 180 + 2 * k;
        bars.push_back(Rectangle(x, 10, x + 1, 10 + height));
        extraRows -= 2 * height;
    }
    return bars;
}

TEST_F(FineScanlineTest, SwitchesOneCrossingPastTheAllowance) {
    Polygon atAllowance = CrossedBars(13184);     // allowance 18,496: the sweep passes every crossing
    Polygon belowAllowance = CrossedBars(13152);  // allowance 18,495: the last crossing switches
    for (auto [shape, allowance] : {std::make_pair(&atAllowance, 18496u), std::make_pair(&belowAllowance, 18495u)}) {
        Load(*shape);
        RasterizerSetupLayers(context, surface, context->rasterizer, VG_NON_ZERO);
        ASSERT_TRUE(BuildEdgeTable(context, surface));
        EXPECT_EQ(context->rasterizer->edges.count, 272u + 2u * 29u);
        EXPECT_EQ(FineScanCrossingAllowance(DynArrayData<RasterEdge>(&context->rasterizer->edges),
                                            context->rasterizer->edges.count),
                  allowance);
    }
    for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
        std::vector<int32_t> exact = BetterCoverage(atAllowance, rule, 1ull << 40);
        EXPECT_EQ(BetterCoverage(atAllowance, rule, 0), exact);
        std::vector<int32_t> exactBelow = BetterCoverage(belowAllowance, rule, 1ull << 40);
        std::vector<int32_t> fineBelow = FineCoverage(belowAllowance, rule);
        std::vector<int32_t> switched = BetterCoverage(belowAllowance, rule, 0);
        EXPECT_NE(switched, exactBelow);
        int32_t row = ExpectSweepAboveScanBelow(switched, exactBelow, fineBelow);
        // The last crossing lies at y = 20.47 (20.5 on the sweep's sixteenths), so the scan draws
        // rows 20 down.
        EXPECT_EQ(row, 21);
    }
}

// A random polygon of 60 points (about 800 crossings) switched after more and more crossings: the
// switch row moves down, the sweep's rows stay exact above it and the scan's below it, and with
// enough allowance nothing switches.
TEST_F(FineScanlineTest, SwitchKeepsOneCoveragePerPixel) {
    FineScanForecastSet(false);  // the sweep's own count, which these allowances would forecast
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(2.0, 254.0);
    Contour contour;
    for (int i = 0; i < 60; ++i) contour.push_back({coordinate(random), coordinate(random)});
    Polygon shape = {contour};
    for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
        std::vector<int32_t> exact = BetterCoverage(shape, rule, 1ull << 40);
        std::vector<int32_t> fine = FineCoverage(shape, rule);
        EXPECT_EQ(BetterCoverage(shape, rule, 0), exact);  // far below the rule's 16,384
        int32_t previous = surfaceHeight;
        for (uint64_t allowance : {1, 30, 100, 200, 300}) {
            std::vector<int32_t> switched = BetterCoverage(shape, rule, allowance);
            int32_t row = ExpectSweepAboveScanBelow(switched, exact, fine);
            EXPECT_LE(row, previous) << "allowance " << allowance;
            EXPECT_GT(row, 0) << "allowance " << allowance;
            previous = row;
        }
        EXPECT_LT(previous, 200);
    }
}

// ---- The forecast --------------------------------------------------------------------------

Contour RandomContour(int points, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(2.0, 254.0);
    Contour contour;
    for (int i = 0; i < points; ++i) contour.push_back({coordinate(random), coordinate(random)});
    return contour;
}

// The forecast counted independently: every pair of the loaded polygon's edges that cross
// properly (exact integer sides) at a y strictly inside one of the eight bands between the nine
// lines spread over the polygon's height, both edges spanning that band; `all` gets every proper
// crossing of two edges.
uint64_t ReferenceForecast(const Rasterizer* rasterizer, uint64_t* all) {
    struct Edge { int64_t ux, uy, lx, ly; };
    std::vector<Edge> edges;
    const uint32_t* points = DynArrayData<uint32_t>(&rasterizer->fixedPoints);
    const uint32_t* counts = DynArrayData<uint32_t>(&rasterizer->contourCounts);
    int64_t top = 0, bottom = 65535;
    for (uint32_t c = 0, first = 0; c < rasterizer->contourCounts.count; first += counts[c], ++c) {
        for (uint32_t i = 0; i < counts[c]; ++i) {
            uint32_t a = points[first + i], b = points[first + (i + 1) % counts[c]];
            uint32_t upper = std::max(a, b), lower = std::min(a, b);
            edges.push_back({upper & 0xFFFF, upper >> 16, lower & 0xFFFF, lower >> 16});
            top = std::max<int64_t>(top, a >> 16);
            bottom = std::min<int64_t>(bottom, a >> 16);
        }
    }
    int64_t lines[9];
    for (int k = 0; k <= 8; ++k) lines[k] = top - (top - bottom) * k / 8;
    auto side = [](const Edge& e, int64_t x, int64_t y) {
        int64_t cross = (e.lx - e.ux) * (y - e.uy) - (e.ly - e.uy) * (x - e.ux);
        return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    };
    uint64_t counted = 0;
    *all = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const Edge &a = edges[i], &b = edges[j];
            if (side(a, b.ux, b.uy) * side(a, b.lx, b.ly) >= 0 || side(b, a.ux, a.uy) * side(b, a.lx, a.ly) >= 0) continue;
            *all += 1;
            double den = double(a.lx - a.ux) * double(b.ly - b.uy) - double(a.ly - a.uy) * double(b.lx - b.ux);
            double num = double(b.lx - b.ux) * double(a.uy - b.uy) - double(b.ly - b.uy) * double(a.ux - b.ux);
            double y = a.uy + (a.ly - a.uy) * (num / den);
            for (int k = 0; k < 8; ++k) {
                if (y < lines[k] && y > lines[k + 1] && std::min(a.uy, b.uy) >= lines[k] &&
                    std::max(a.ly, b.ly) <= lines[k + 1]) {
                    counted += 1;
                }
            }
        }
    }
    return counted;
}

// Random polygons, a star of 101 points (each edge crossing 98 others) and the crossed bars:
// the forecast counts exactly the crossings inside the bands that both edges span, never more
// crossings than there are.
TEST_F(FineScanlineTest, ForecastCountsCrossingsInsideItsBands) {
    const Polygon shapes[] = {{RandomContour(60, 7)}, {RandomContour(300, 8)}, {RandomContour(40, 9), RandomContour(40, 10)},
                              {RegularPolygon(128, 128, 120, 101, 50, 0.1)}, CrossedBars(13184)};
    for (const Polygon& shape : shapes) {
        Load(shape);
        uint64_t all = 0;
        uint64_t expected = ReferenceForecast(context->rasterizer, &all);
        uint64_t forecast = FineScanForecastCount(context->rasterizer);
        EXPECT_EQ(forecast, expected);
        EXPECT_LE(forecast, all);
        EXPECT_GT(forecast, all / 4) << "all " << all;
    }
}

// One crossing past the allowance the forecast hands the whole fill to the scan, pixel for pixel
// the scan's; at the allowance the sweep starts (its own count then switches further down), and
// with the forecast off as well. Shapes of fewer crossings than the rule's 16,384, such as the
// star of 101 points, stay exact under the rule; 1,000 random points are forecast.
TEST_F(FineScanlineTest, ForecastSwitchesOneCrossingPastTheAllowance) {
    Polygon shape = {RandomContour(60, 7)};
    Load(shape);
    const uint64_t forecast = FineScanForecastCount(context->rasterizer);
    ASSERT_GT(forecast, 100u);
    for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
        std::vector<int32_t> fine = FineCoverage(shape, rule);
        std::vector<int32_t> exact = BetterCoverage(shape, rule, 1ull << 40);
        EXPECT_EQ(BetterCoverage(shape, rule, forecast - 1), fine);
        EXPECT_NE(BetterCoverage(shape, rule, forecast), fine);
        FineScanForecastSet(false);
        EXPECT_NE(BetterCoverage(shape, rule, forecast - 1), fine);
        FineScanForecastSet(true);
        EXPECT_EQ(BetterCoverage(shape, rule, 0), exact);
    }
    Polygon star = {RegularPolygon(128, 128, 120, 101, 50, 0.1)};
    Load(star);
    EXPECT_FALSE(FineScanForeseen(context->rasterizer));
    for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
        EXPECT_EQ(BetterCoverage(star, rule, 0), BetterCoverage(star, rule, 1ull << 40));
    }
    Load({RandomContour(1000, 11)});
    EXPECT_TRUE(FineScanForeseen(context->rasterizer));
}

// The forecast's band counts as they were first computed: the nine lines from a pass over the
// points, then every edge tested against every band. False where the forecast has no bands.
bool ReferenceBands(const Rasterizer* rasterizer, uint32_t lines[9], uint32_t spanning[8]) {
    const uint32_t* points = DynArrayData<uint32_t>(&rasterizer->fixedPoints);
    const uint32_t* counts = DynArrayData<uint32_t>(&rasterizer->contourCounts);
    uint32_t top = 0, bottom = 0xFFFF;
    for (uint32_t i = 0; i < rasterizer->fixedPoints.count; ++i) {
        top = std::max(top, points[i] >> 16);
        bottom = std::min(bottom, points[i] >> 16);
    }
    if (top < bottom + 8) return false;
    for (uint32_t k = 0; k <= 8; ++k) lines[k] = top - (top - bottom) * k / 8;
    std::fill(spanning, spanning + 8, 0u);
    for (uint32_t c = 0, first = 0; c < rasterizer->contourCounts.count; first += counts[c], ++c) {
        for (uint32_t i = 0; i < counts[c]; ++i) {
            uint32_t a = points[first + i], b = points[first + (i + 1) % counts[c]];
            uint32_t upper = std::max(a, b) >> 16, lower = std::min(a, b) >> 16;
            for (uint32_t band = 0; band < 8; ++band) {
                if (upper >= lines[band] && lower <= lines[band + 1]) spanning[band] += 1;
            }
        }
    }
    return true;
}

// The forecast's decision as it was first taken: enough points for more pairs of edges than the
// allowance, then the crossings counted in full against it (the count never exceeds the pairs of
// edges spanning a band, so the pair bound only ends the work early).
bool ReferenceForeseen(Rasterizer* rasterizer, uint64_t allowance) {
    uint64_t points = rasterizer->fixedPoints.count;
    uint64_t allowed = allowance;
    if (allowed == 0) {
        const uint32_t* p = DynArrayData<uint32_t>(&rasterizer->fixedPoints);
        const uint32_t* counts = DynArrayData<uint32_t>(&rasterizer->contourCounts);
        uint64_t height = 0;
        for (uint32_t c = 0, first = 0; c < rasterizer->contourCounts.count; first += counts[c], ++c) {
            for (uint32_t i = 0; i < counts[c]; ++i) {
                uint32_t a = p[first + i] >> 16, b = p[first + (i + 1) % counts[c]] >> 16;
                height += a > b ? a - b : b - a;
            }
        }
        allowed = FINE_SCAN_CROSSINGS_FREE + height / (16u * FINE_SCAN_ROWS_PER_CROSSING);
    }
    if (points * (points - (points > 0 ? 1 : 0)) / 2 <= (allowance != 0 ? allowance : FINE_SCAN_CROSSINGS_FREE)) {
        return false;
    }
    return FineScanForecastCount(rasterizer) > allowed;
}

// Shapes with many lines: random polygons of every size, curves flattened into short edges (as
// ordinary documents have), spiky stars and shapes too flat for bands.
std::vector<Polygon> ForecastShapes() {
    std::vector<Polygon> shapes;
    std::mt19937 random(31);
    for (int points : {3, 9, 60, 190, 400, 1000, 2500}) shapes.push_back({RandomContour(points, 40u + points)});
    for (int n : {200, 600, 3000}) shapes.push_back({RegularPolygon(128, 128, 100, n, 1, 0.2)});
    for (int n : {181, 301, 999}) shapes.push_back({RegularPolygon(128, 128, 120, n, n / 2 - 1, 0.1)});
    for (int n : {500, 2000}) {  // wavy rings: many short edges and a few tall ones
        Contour contour;
        for (int i = 0; i < n; ++i) {
            double a = 6.283185307179586 * i / n, r = 60 + 50 * std::sin(17.0 * a) * (i % 97 == 0 ? 1.0 : 0.3);
            contour.push_back({128 + r * std::cos(a), 128 + r * std::sin(a)});
        }
        shapes.push_back({contour, RegularPolygon(128, 128, 30, 200)});
    }
    Contour flat;
    for (int i = 0; i < 400; ++i) flat.push_back({2.0 + i * 0.6, 100.0 + (i % 2) * 0.3});
    shapes.push_back({flat});
    for (int heights = 1; heights <= 9; ++heights) {  // exactly H = 8 .. 16 sixteenths and their bands' edges
        Contour contour;
        for (int i = 0; i < 200; ++i) contour.push_back({2.0 + i, 50.0 + (random() % (heights + 8)) / 16.0});
        shapes.push_back({contour});
    }
    shapes.push_back(CrossedBars(13184));
    return shapes;
}

// The one-pass, branch-free band counts equal the counts of every edge tested against every band,
// and the decision (with the rule's allowance and with allowances about the forecast's count) is
// the one taken from counting in full.
TEST_F(FineScanlineTest, ForecastSetUpMatchesTheBandByBandCount) {
    for (const Polygon& shape : ForecastShapes()) {
        Load(shape);
        uint32_t lines[9], spanning[8], expectedLines[9], expectedSpanning[8];
        uint64_t bound = 0;
        bool expected = ReferenceBands(context->rasterizer, expectedLines, expectedSpanning);
        ASSERT_EQ(FineScanForecastBands(context->rasterizer, lines, spanning, &bound), expected);
        if (expected) {
            EXPECT_TRUE(std::equal(lines, lines + 9, expectedLines));
            uint64_t pairs = 0;
            for (int band = 0; band < 8; ++band) {
                EXPECT_EQ(spanning[band], expectedSpanning[band]) << "band " << band;
                pairs += uint64_t{expectedSpanning[band]} * (expectedSpanning[band] - (expectedSpanning[band] > 0)) / 2;
            }
            EXPECT_LE(pairs, bound);
            if (shape.size() == 1 && shape[0].size() == 999) {
                EXPECT_LT(bound, 2 * pairs) << "the star's bound is close";
            }
        }
        uint64_t count = FineScanForecastCount(context->rasterizer);
        for (uint64_t allowance : {uint64_t{0}, uint64_t{1}, count / 2 + 1, count - 1, count, count + 1}) {
            if (allowance == 0 && count != 0) continue;  // only the rule's, below
            FineScanCrossingAllowanceSet(allowance);
            EXPECT_EQ(FineScanForeseen(context->rasterizer), ReferenceForeseen(context->rasterizer, allowance))
                << "allowance " << allowance << " of a count of " << count;
        }
        FineScanCrossingAllowanceSet(0);
        EXPECT_EQ(FineScanForeseen(context->rasterizer), ReferenceForeseen(context->rasterizer, 0));
    }
}

// Random edges over every height from 8 to 65535 sixteenths: the band counts of the products with
// the reciprocal equal the band-by-band tests, the edges ending on the lines included.
TEST_F(FineScanlineTest, ForecastBandsOfEveryHeight) {
    std::mt19937 random(77);
    for (uint32_t trial = 0; trial < 3000; ++trial) {
        uint32_t h = trial < 100 ? 8 + trial : 8 + random() % 65528;
        uint32_t bottom = random() % (65536 - h), top = bottom + h;
        std::vector<uint32_t> points = {FixedPointPack(random() & 0xFFFF, top), FixedPointPack(random() & 0xFFFF, bottom)};
        uint32_t lines[9];
        for (uint32_t k = 0; k <= 8; ++k) lines[k] = top - h * k / 8;
        for (int i = 0; i < 60; ++i) {
            uint32_t y = random() % 3 == 0 ? lines[random() % 9] + random() % 3 - 1 : bottom + random() % (h + 1);
            points.push_back(FixedPointPack(random() & 0xFFFF, std::min(top, std::max(bottom, y))));
        }
        Rasterizer* rasterizer = context->rasterizer;
        ASSERT_TRUE(DynArrayReserve(&rasterizer->fixedPoints, sizeof(uint32_t), static_cast<uint32_t>(points.size())));
        ASSERT_TRUE(DynArrayReserve(&rasterizer->contourCounts, sizeof(uint32_t), 1));
        std::copy(points.begin(), points.end(), DynArrayData<uint32_t>(&rasterizer->fixedPoints));
        rasterizer->fixedPoints.count = static_cast<uint32_t>(points.size());
        DynArrayData<uint32_t>(&rasterizer->contourCounts)[0] = static_cast<uint32_t>(points.size());
        rasterizer->contourCounts.count = 1;
        uint32_t got[9], spanning[8], expectedLines[9], expectedSpanning[8];
        uint64_t bound = 0;
        ASSERT_TRUE(ReferenceBands(rasterizer, expectedLines, expectedSpanning));
        ASSERT_TRUE(FineScanForecastBands(rasterizer, got, spanning, &bound));
        ASSERT_TRUE(std::equal(spanning, spanning + 8, expectedSpanning)) << "height " << h << " trial " << trial;
    }
}

// The scan spends the draw's work (its edges on each line, a quarter per record moved), and a
// fill that would spend more than is left stops as the draw's work limit.
TEST_F(FineScanlineTest, SpendsTheDrawsWork) {
    Polygon shape = {RegularPolygon(128, 128, 120, 37, 16, 0.1)};
    EngineDrawWorkBegin(context, 1ull << 30);
    ResetRecorder();
    ASSERT_TRUE(FineFill(shape, VG_NON_ZERO, static_cast<uint32_t>(surfaceHeight)));
    uint64_t spent = (1ull << 30) - context->drawWorkLeft;
    EXPECT_GT(spent, 10000u);
    EngineDrawWorkBegin(context, spent - 1);
    ResetRecorder();
    EXPECT_FALSE(FineFill(shape, VG_NON_ZERO, static_cast<uint32_t>(surfaceHeight)));
    EXPECT_EQ(context->drawLimit, ENGINE_LIMIT_DRAW_WORK);
    EngineDrawWorkEnd(context);
    context->drawLimit = ENGINE_LIMIT_NONE;
    EngineMemset(context->rasterizer->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
}

// ---- The step ----------------------------------------------------------------------------

// The step in lanes against the one slot at a time, bit for bit: every count from 0 to 40 at
// every start offset (lanes and the tail), x of random edges on random lines and near the greatest
// x, random remainders below the divisors, steps of both signs (wrapping), edges ending just
// above, on and below the lines, 60 lines down.
TEST_F(FineScanlineTest, StepInLanesMatchesOneByOne) {
    std::mt19937 random(23);
    std::uniform_int_distribution<uint32_t> any(0, 65535);
    for (uint32_t count = 0; count <= 40; ++count) {
        for (uint32_t offset = 0; offset < 4; ++offset) {
            const uint32_t n = offset + count;
            std::vector<uint32_t> x(n), remainder(n), stepRemainder(n), divisor(n), lowerY(n);
            std::vector<int32_t> step(n);
            uint32_t s = 200 + random() % 60000;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t a = FixedPointPack(any(random), s + random() % 2000), b = FixedPointPack(any(random), random() % s);
                RasterEdge edge = {};
                edge.upper = std::max(a, b);
                edge.lower = std::min(a, b);
                x[i] = i % 5 == 0 ? 0xFFFF0000u - random() % 64 : FineScanEdgeX(&edge, s);
                uint32_t d = 2 * (FixedPointY(edge.upper) - FixedPointY(edge.lower));
                divisor[i] = d;
                remainder[i] = random() % d;
                stepRemainder[i] = random() % d;
                step[i] = static_cast<int32_t>(random() % (1u << 26)) - (1 << 25);
                lowerY[i] = random() % 4 == 0 ? s - 1 - random() % 3 + random() % 2 * 2 : FixedPointY(edge.lower);
            }
            for (FineScanStepKernel kernel : {FINE_STEP_SSE2, FINE_STEP_AVX2}) {
                std::vector<uint32_t> xOne = x, remainderOne = remainder, xLanes = x, remainderLanes = remainder;
                if (!FineScanStepKernelSet(kernel)) continue;  // not in this build or processor
                for (uint32_t line = s; line > s - 60; --line) {
                    FineScanStepKernelSet(kernel);
                    FineScanStep(xLanes.data() + offset, remainderLanes.data() + offset, step.data() + offset,
                                 stepRemainder.data() + offset, divisor.data() + offset, lowerY.data() + offset, line,
                                 count);
                    FineScanStepKernelSet(FINE_STEP_SCALAR);
                    FineScanStep(xOne.data() + offset, remainderOne.data() + offset, step.data() + offset,
                                 stepRemainder.data() + offset, divisor.data() + offset, lowerY.data() + offset, line,
                                 count);
                    ASSERT_EQ(xOne, xLanes) << "kernel " << kernel << " count " << count << " offset " << offset
                                            << " line " << line;
                    ASSERT_EQ(remainderOne, remainderLanes) << "kernel " << kernel << " count " << count
                                                            << " offset " << offset << " line " << line;
                }
            }
        }
    }
    FineScanStepKernelSet(FINE_STEP_BEST);
}

// The scan with its step in each kind of lanes (and as chosen at load) and one slot at a time:
// the same coverage and the same work spent, on random polygons (many crossings and endings per
// line), a star and the crossed bars, with and without a scissor, both rules.
TEST_F(FineScanlineTest, ScanInLanesDrawsAndSpendsAsOneByOne) {
    const Polygon shapes[] = {{RandomContour(300, 3)}, {RandomContour(37, 4), RandomContour(90, 5)},
                              {RegularPolygon(128, 128, 120, 101, 50, 0.1)}, CrossedBars(13184)};
    const FineScanStepKernel kernels[] = {FINE_STEP_SCALAR, FINE_STEP_SSE2, FINE_STEP_AVX2, FINE_STEP_BEST};
    for (const Polygon& shape : shapes) {
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            for (bool scissor : {false, true}) {
                if (scissor) SetScissor({{40, 30, 150, 170}});  // y0, x0, y1, x1
                std::vector<int32_t> coverage[4];
                uint64_t spent[4] = {};
                for (int k = 0; k < 4; ++k) {
                    if (!FineScanStepKernelSet(kernels[k])) {
                        coverage[k] = coverage[0];
                        spent[k] = spent[0];
                        continue;
                    }
                    EngineDrawWorkBegin(context, 1ull << 40);
                    ResetRecorder();
                    EXPECT_TRUE(FineFill(shape, rule, static_cast<uint32_t>(surfaceHeight)));
                    spent[k] = (1ull << 40) - context->drawWorkLeft;
                    EngineDrawWorkEnd(context);
                    ExpectRowsOnce();
                    ExpectRowClean();
                    coverage[k] = recorder.coverage;
                }
                FineScanStepKernelSet(FINE_STEP_BEST);
                context->scissoring = 0;
                EXPECT_GT(spent[0], 1000u);
                for (int k = 1; k < 4; ++k) {
                    EXPECT_EQ(coverage[k], coverage[0]) << "kernel " << kernels[k] << " rule " << rule << " scissor " << scissor;
                    EXPECT_EQ(spent[k], spent[0]) << "kernel " << kernels[k];
                }
            }
        }
    }
}

}  // namespace
