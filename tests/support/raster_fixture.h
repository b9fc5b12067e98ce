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
#include <utility>
#include <vector>

#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/engine_utils.h"
#include "engine/core/openvg.h"
#include "engine/core/paint_setup.h"
#include "engine/pixel/pixel_math.h"
#include "engine/pixel/span_setup.h"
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

// ---- Independent reference -------------------------------------------------------------------

// Area of each pixel inside the polygon under the rule: at the centre of `slices` horizontal
// slices per row the inside intervals are found exactly and their overlap with each pixel added.
inline std::vector<double> ReferenceCoverage(const Polygon& polygon, bool nonZero, int32_t width, int32_t height,
                                      int32_t slices = 128) {
    std::vector<double> area(static_cast<size_t>(width) * height, 0.0);
    struct Crossing {
        double x;
        int direction;
    };
    std::vector<Crossing> crossings;
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t s = 0; s < slices; ++s) {
            double y = row + (s + 0.5) / slices;
            crossings.clear();
            for (const Contour& c : polygon) {
                for (size_t i = 0; i < c.size(); ++i) {
                    Point a = c[i], b = c[(i + 1) % c.size()];
                    if (a.second == b.second) continue;
                    double lo = std::min(a.second, b.second), hi = std::max(a.second, b.second);
                    if (y < lo || y >= hi) continue;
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
                    if (overlap > 0) area[static_cast<size_t>(row) * width + px] += overlap / slices;
                }
            }
        }
    }
    return area;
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
