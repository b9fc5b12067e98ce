// Fixed-point polygons through a rasterizer entry with a recording filler: the recorder, an
// independent reference coverage (exact horizontal spans integrated over fine slices), polygon
// builders and a fixture on a bound 64 x 64 surface. The rasterizer under test is the member
// `rasterize` (BETTER unless a test changes it).
#ifndef KARVANE_TESTS_SUPPORT_RASTER_FIXTURE_H
#define KARVANE_TESTS_SUPPORT_RASTER_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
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
#include "engine/pixel/span_premul.h"
#include "engine/pixel/span_setup.h"
#include "engine/pixel/span_straight.h"
#include "engine/raster/rasterizer.h"
#include "engine/raster/sweep_coverage.h"
#include "engine/raster/sweep_rasterizer.h"
#include "support/engine_fixture.h"

namespace {

using Point = std::pair<double, double>;
using Contour = std::vector<Point>;
using Polygon = std::vector<Contour>;

// ---- Recording filler ----------------------------------------------------------------------

struct Recorder {
    int32_t width = 0;
    int32_t height = 0;
    bool perPixel = true;
    std::vector<int32_t> coverage;  // [row * width + x], rasterizer rows (y up)
    std::vector<double> rowSums;    // coverage / 256 per row
    std::vector<int32_t> rows;      // rows in the order they were handed over
    bool contractBroken = false;
};

Recorder* gRecorder = nullptr;

// Obeys the filler contract: sums cells x0..x1, zeroes them and cell x1 + 1.
inline void RecordFiller(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    Recorder* r = gRecorder;
    if (y < 0 || y >= surface->height || x0 < 0 || x1 < x0 || x1 >= surface->width) {
        r->contractBroken = true;
        return;
    }
    r->rows.push_back(y);
    uint64_t acc = 0;
    for (int32_t x = x0; x <= x1; ++x) {
        acc += span->coverage[x];
        span->coverage[x] = 0;
        uint32_t c = CoverageFromAccumulator(acc);
        r->rowSums[y] += c / 256.0;
        if (r->perPixel) r->coverage[static_cast<size_t>(y) * r->width + x] += static_cast<int32_t>(c);
    }
    span->coverage[x1 + 1] = 0;
}

// Draws with SolidBlendPixel, so that the coverage-row path and the solid shortcut can be compared.
uint32_t gFillerColor = 0;
inline void BlendFiller(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    if (gRecorder != nullptr) gRecorder->rows.push_back(y);
    uint32_t* row = surface->pixels + static_cast<size_t>(surface->height - 1 - y) * surface->width;
    uint64_t acc = 0;
    for (int32_t x = x0; x <= x1; ++x) {
        acc += span->coverage[x];
        span->coverage[x] = 0;
        row[x] = SolidBlendPixel(row[x], gFillerColor, CoverageFromAccumulator(acc), false);
    }
    span->coverage[x1 + 1] = 0;
}

// The library's SRC_OVER colour filler of the surface's kind, counting its calls.
inline SpanFiller gOverFiller = nullptr;
inline int gOverFillerCalls = 0;
inline void CountingOverFiller(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    ++gOverFillerCalls;
    gOverFiller(surface, span, y, x0, x1);
}

// ---- Independent reference -------------------------------------------------------------------

// Area (0..1) of each pixel inside the polygon under the rule, sampled on the horizontal lines
// y = row + offset, one per offset, equally weighted: each line's inside intervals are found
// exactly and their overlap with each pixel added. An edge from lo to hi counts on a line when
// lo <= y < hi, or, with upperInclusive, when lo < y <= hi (the rule of the scan-line rasterizers).
inline std::vector<double> SampledCoverage(const Polygon& polygon, bool nonZero, int32_t width, int32_t height,
                                           const std::vector<double>& offsets, bool upperInclusive) {
    std::vector<double> area(static_cast<size_t>(width) * height, 0.0);
    struct Crossing {
        double x;
        int direction;
    };
    std::vector<Crossing> crossings;
    for (int32_t row = 0; row < height; ++row) {
        for (double offset : offsets) {
            double y = row + offset;
            crossings.clear();
            for (const Contour& c : polygon) {
                for (size_t i = 0; i < c.size(); ++i) {
                    Point a = c[i], b = c[(i + 1) % c.size()];
                    if (a.second == b.second) continue;
                    double lo = std::min(a.second, b.second), hi = std::max(a.second, b.second);
                    bool counts = upperInclusive ? (y > lo && y <= hi) : (y >= lo && y < hi);
                    if (!counts) continue;
                    double x = a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second);
                    crossings.push_back({x, b.second > a.second ? 1 : -1});
                }
            }
            std::sort(crossings.begin(), crossings.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
            int winding = 0;
            for (size_t i = 0; i < crossings.size(); ++i) {
                winding += crossings[i].direction;
                bool inside = nonZero ? winding != 0 : (winding & 1) != 0;
                if (!inside || i + 1 >= crossings.size()) continue;
                double x0 = std::max(0.0, crossings[i].x), x1 = std::min<double>(width, crossings[i + 1].x);
                for (int32_t px = static_cast<int32_t>(std::floor(x0)); px < width && px < x1; ++px) {
                    double overlap = std::min<double>(px + 1, x1) - std::max<double>(px, x0);
                    if (overlap > 0) area[static_cast<size_t>(row) * width + px] += overlap / offsets.size();
                }
            }
        }
    }
    return area;
}

// The exact area, integrated over `slices` horizontal slices per row.
inline std::vector<double> ReferenceCoverage(const Polygon& polygon, bool nonZero, int32_t width, int32_t height,
                                             int32_t slices = 128) {
    std::vector<double> offsets;
    for (int32_t s = 0; s < slices; ++s) offsets.push_back((s + 0.5) / slices);
    return SampledCoverage(polygon, nonZero, width, height, offsets, false);
}

// Rounds each vertex to the nearest sixteenth, halves up, as the clipper does.
inline Polygon OnGrid(const Polygon& polygon) {
    Polygon out = polygon;
    for (Contour& c : out) {
        for (Point& p : c) {
            p.first = std::floor(p.first * 16.0 + 0.5) / 16.0;
            p.second = std::floor(p.second * 16.0 + 0.5) / 16.0;
        }
    }
    return out;
}

inline Contour Rectangle(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline Contour RegularPolygon(double cx, double cy, double r, int n, int step = 1, double phase = 0.0) {
    Contour c;
    for (int i = 0; i < n; ++i) {
        double a = phase + 2.0 * M_PI * ((i * step) % n) / n;
        c.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return c;
}

class RasterFixture : public EngineFixture {
protected:
    RasterFixture() {
        surfaceWidth = 64;
        surfaceHeight = 64;
    }

    void SetUp() override {
        EngineFixture::SetUp();
        std::memset(&state, 0, sizeof(state));
        state.paintType = VG_PAINT_TYPE_LINEAR_GRADIENT;  // keeps the solid shortcut off
        state.blendMode = VG_BLEND_SRC_OVER;
        state.renderingQuality = VG_RENDERING_QUALITY_BETTER;
        std::memset(&span, 0, sizeof(span));
        span.drawState = &state;
        span.coverage = context->rasterizer->coverage;
        ResetRecorder();
        gRecorder = &recorder;
    }

    void TearDown() override {
        gRecorder = nullptr;
        AllocFaultInjectSet(0);
        EngineFixture::TearDown();
    }

    void ResetRecorder(bool perPixel = true) {
        recorder = Recorder();
        recorder.width = surfaceWidth;
        recorder.height = surfaceHeight;
        recorder.perPixel = perPixel;
        if (perPixel) recorder.coverage.assign(static_cast<size_t>(surfaceWidth) * surfaceHeight, 0);
        recorder.rowSums.assign(surfaceHeight, 0.0);
    }

    // Converts the polygon (pixels) into the rasterizer's 12.4 arrays through the clipper.
    void Load(const Polygon& polygon) {
        points.clear();
        counts.clear();
        for (const Contour& c : polygon) {
            for (const Point& p : c) {
                points.push_back(static_cast<float>(p.first));
                points.push_back(static_cast<float>(p.second));
            }
            counts.push_back(static_cast<uint32_t>(c.size()));
        }
        DynArray pointArray = {points.data(), static_cast<uint32_t>(points.size() / 2),
                               static_cast<uint32_t>(points.size() / 2), 0};
        DynArray countArray = {counts.data(), static_cast<uint32_t>(counts.size()), static_cast<uint32_t>(counts.size()), 0};
        static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        int32_t clip[4] = {0, 0, surfaceWidth, surfaceHeight};
        ASSERT_TRUE(PolygonToFixed(context->rasterizer, &pointArray, &countArray, kIdentity, clip));
    }

    bool Rasterize(uint32_t rule, SpanFiller filler = RecordFiller) {
        RasterizerSetupLayers(context, surface, context->rasterizer, rule);
        return rasterize(context, surface, &span, filler, rule);
    }

    bool Fill(const Polygon& polygon, uint32_t rule, SpanFiller filler = RecordFiller) {
        Load(polygon);
        return Rasterize(rule, filler);
    }

    void ExpectRowClean() {
        const uint64_t* cells = context->rasterizer->coverage;
        for (uint32_t i = 0; i < COVERAGE_ROW_CELLS; ++i) {
            ASSERT_EQ(cells[i], 0u) << "coverage cell " << i << " left non-zero";
        }
    }

    // Every pixel's coverage against the reference, within `tolerance` steps of 1/256, and the
    // total within `totalTolerance` pixels.
    void ExpectMatches(const Polygon& polygon, bool nonZero, double tolerance, double totalTolerance = 0.05) {
        std::vector<double> reference = ReferenceCoverage(OnGrid(polygon), nonZero, surfaceWidth, surfaceHeight);
        int failures = 0;
        double total = 0, expectedTotal = 0, partial = 0;
        for (int32_t y = 0; y < surfaceHeight; ++y) {
            for (int32_t x = 0; x < surfaceWidth; ++x) {
                size_t i = static_cast<size_t>(y) * surfaceWidth + x;
                double expected = reference[i] * 256.0;
                double got = recorder.coverage[i];
                total += got / 256.0;
                expectedTotal += reference[i];
                if (reference[i] > 0 && reference[i] < 1) partial += 1;
                if (std::fabs(got - expected) > tolerance && failures++ < 10) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): coverage " << got << ", expected " << expected;
                }
            }
        }
        // Coverage is rounded up to the next 1/256 in every partly covered pixel.
        EXPECT_NEAR(total, expectedTotal + partial / 512.0, partial / 512.0 + totalTolerance);

        EXPECT_FALSE(recorder.contractBroken);
        ExpectRowClean();
    }

    void SetScissor(const std::vector<ScissorRect>& rects) {
        ASSERT_TRUE(DynArrayReserve(&surface->scissorRectList, sizeof(ScissorRect), static_cast<uint32_t>(rects.size())));
        std::memcpy(surface->scissorRectList.elements, rects.data(), rects.size() * sizeof(ScissorRect));
        surface->scissorRectList.count = static_cast<uint32_t>(rects.size());
        context->scissoring = 1;
    }

    // Pixels of an opaque SRC colour fill over a translucent background: through the rasterizer's
    // solid-colour shortcut, or (shortcut false) through the coverage row and BlendFiller, with a
    // whole-surface scissor rectangle turning the shortcut off without changing the coverage.
    std::vector<uint32_t> SolidFill(const Polygon& polygon, uint32_t rule, bool shortcut) {
        FillPixels(kSolidBackground);
        state.paintType = VG_PAINT_TYPE_COLOR;
        state.blendMode = VG_BLEND_SRC;
        span.color = kSolidColor;
        gFillerColor = span.color;
        if (!shortcut) SetScissor({{0, 0, static_cast<uint16_t>(surfaceHeight), static_cast<uint16_t>(surfaceWidth)}});
        EXPECT_TRUE(Fill(polygon, rule, BlendFiller));
        context->scissoring = 0;
        ExpectRowClean();
        return std::vector<uint32_t>(Pixels(), Pixels() + surfaceWidth * surfaceHeight);
    }
    // Random SRC_OVER colour fills (shapes with whole-row y values half of the time, so that rows
    // qualify for a row shortcut; colours of every kind of alpha) over backgrounds with runs of
    // equal pixels, on straight and premultiplied surfaces, under both rules: the pixels drawn by
    // the rasterizer's own SRC_OVER path equal those of the coverage row through the library's
    // SRC_OVER colour filler, a whole-surface scissor rectangle turning that path off without
    // changing the coverage. Returns the filler calls of the two routes.
    std::pair<int, int> ExpectOverShortcutAgreesWithTheFiller(uint32_t seed) {
        std::mt19937 rng(seed);
        state.paintType = VG_PAINT_TYPE_COLOR;
        state.blendMode = VG_BLEND_SRC_OVER;
        const uint32_t straightFormat = surface->format;
        std::pair<int, int> calls(0, 0);
        for (int trial = 0; trial < 80; ++trial) {
            bool premultiplied = trial % 2 == 1;
            surface->format = premultiplied ? static_cast<uint32_t>(VG_sARGB_8888_PRE) : straightFormat;
            gOverFiller = premultiplied ? SpanFillColorSrcOver : SpanFillColorSrcOverNonPre;
            Polygon polygon(1 + rng() % 3);
            for (Contour& c : polygon) {
                size_t n = 3 + rng() % 8;
                for (size_t i = 0; i < n; ++i) {
                    double y = rng() % 2 ? static_cast<double>(rng() % 64) : (rng() % 1100) / 16.0 - 2.0;
                    c.push_back({(rng() % 1100) / 16.0 - 2.0, y});
                }
            }
            uint32_t alpha = trial % 5 == 0 ? (trial % 10 == 0 ? 0u : 255u) : 1 + rng() % 254;
            span.color = (alpha << 24) | (rng() & 0x00FFFFFFu);
            std::vector<uint32_t> background(static_cast<size_t>(surfaceWidth) * surfaceHeight);
            for (size_t i = 0; i < background.size();) {
                uint32_t value = rng() % 4 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
                for (size_t run = 1 + rng() % 12; run > 0 && i < background.size(); --run) background[i++] = value;
            }
            for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
                std::vector<uint32_t> result[2];
                for (int viaFiller = 0; viaFiller < 2; ++viaFiller) {
                    std::memcpy(Pixels(), background.data(), background.size() * 4);
                    if (viaFiller) {
                        SetScissor({{0, 0, static_cast<uint16_t>(surfaceHeight), static_cast<uint16_t>(surfaceWidth)}});
                    }
                    gOverFillerCalls = 0;
                    EXPECT_TRUE(Fill(polygon, rule, CountingOverFiller));
                    context->scissoring = 0;
                    (viaFiller ? calls.second : calls.first) += gOverFillerCalls;
                    ExpectRowClean();
                    result[viaFiller].assign(Pixels(), Pixels() + background.size());
                }
                EXPECT_EQ(result[0], result[1]) << "trial " << trial << " rule " << rule;
                if (result[0] != result[1]) break;
            }
        }
        surface->format = straightFormat;
        return calls;
    }

    static constexpr uint32_t kSolidBackground = 0x80402010u;
    static constexpr uint32_t kSolidColor = 0xFF3366CCu;

    // Hostile 12.4 input stored straight into the rasterizer, past the clipper: 300 random points
    // anywhere in the range (far beyond the surface), the two top corners of the range, and contour
    // counts that do not add up (zero, too large). Every rule and the solid shortcut must keep the
    // filler contract and leave the coverage row clean.
    void ExpectHostileInputContained(uint32_t seed) {
        Rasterizer* r = context->rasterizer;
        std::mt19937 random(seed);
        std::uniform_int_distribution<uint32_t> any(0, 65535);
        std::vector<uint32_t> pts;
        for (int i = 0; i < 300; ++i) pts.push_back(FixedPointPack(any(random), any(random)));
        pts.push_back(FixedPointPack(65535, 65535));
        pts.push_back(FixedPointPack(0, 65535));
        std::vector<uint32_t> contourSizes = {0, 7, 1, 2, 100000, 5};
        ASSERT_TRUE(DynArrayReserve(&r->fixedPoints, 4, static_cast<uint32_t>(pts.size())));
        ASSERT_TRUE(DynArrayReserve(&r->contourCounts, 4, static_cast<uint32_t>(contourSizes.size())));
        std::memcpy(r->fixedPoints.elements, pts.data(), pts.size() * 4);
        std::memcpy(r->contourCounts.elements, contourSizes.data(), contourSizes.size() * 4);
        r->fixedPoints.count = static_cast<uint32_t>(pts.size());
        r->contourCounts.count = static_cast<uint32_t>(contourSizes.size());
        for (uint32_t rule : {VG_EVEN_ODD, VG_NON_ZERO}) {
            ASSERT_TRUE(Rasterize(rule));
            EXPECT_FALSE(recorder.contractBroken);
            ExpectRowClean();
        }
        // The same through the solid shortcut, which writes pixels itself.
        state.paintType = VG_PAINT_TYPE_COLOR;
        state.blendMode = VG_BLEND_SRC;
        span.color = 0xFF00FF00u;
        ASSERT_TRUE(Rasterize(VG_NON_ZERO));
        EXPECT_FALSE(recorder.contractBroken);
        ExpectRowClean();
    }

    int32_t At(int32_t x, int32_t y) const { return recorder.coverage[static_cast<size_t>(y) * surfaceWidth + x]; }

    RasterizeFunction rasterize = RasterizeBetter;
    DrawState state;
    SpanContext span;
    Recorder recorder;
    std::vector<float> points;
    std::vector<uint32_t> counts;
};

}  // namespace

#endif  // KARVANE_TESTS_SUPPORT_RASTER_FIXTURE_H
