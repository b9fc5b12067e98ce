// Fill throughput of vgDrawPath at each rendering quality (BETTER, the default; FASTER; and
// NONANTIALIASED), in covered pixels per second: a circle covering a 1024 x 1024 surface, 2000
// small glyph-like contours and a 200-point star, each with an opaque colour (the paint set-up
// turns SRC_OVER into SRC, which the solid-colour rows write directly) and a translucent one
// (SRC_OVER through the coverage row and the filler). The paths are built once; their flattening
// is cached, so each draw measures the fill itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/api/engine_contexts.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"

namespace {

const int32_t kSize = 1024;

struct Polygon {
    std::vector<float> points;  // x, y pairs
    std::vector<uint32_t> counts;
    double area = 0;  // covered pixels, for the rate

    void Add(const std::vector<float>& contour) {
        points.insert(points.end(), contour.begin(), contour.end());
        counts.push_back(static_cast<uint32_t>(contour.size() / 2));
    }
};

std::vector<float> Circle(float cx, float cy, float r, int n, bool reverse = false) {
    std::vector<float> c;
    for (int i = 0; i < n; ++i) {
        float a = 6.2831853f * (reverse ? n - i : i) / n;
        c.push_back(cx + r * std::cos(a));
        c.push_back(cy + r * std::sin(a));
    }
    return c;
}

Polygon BigCircle() {
    Polygon p;
    p.Add(Circle(512, 512, 511.5f, 1024));
    p.area = M_PI * 511.5 * 511.5;
    return p;
}

// 2000 glyph-like "o"s (an outer ring and a reversed hole, 16 points each) on a 50 x 40 grid.
Polygon Glyphs() {
    Polygon p;
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 50; ++column) {
            float cx = 10.0f + column * 20.3f, cy = 12.0f + row * 25.1f;
            p.Add(Circle(cx, cy, 8.3f, 16));
            p.Add(Circle(cx, cy, 4.9f, 16, true));
            p.area += M_PI * (8.3 * 8.3 - 4.9 * 4.9);
        }
    }
    return p;
}

// 100 tips: 200 points alternating between two radii.
Polygon Star() {
    Polygon p;
    std::vector<float> c;
    for (int i = 0; i < 200; ++i) {
        float r = (i % 2) ? 200.0f : 511.0f, a = 6.2831853f * i / 200;
        c.push_back(512 + r * std::cos(a));
        c.push_back(512 + r * std::sin(a));
    }
    p.Add(c);
    // Area of the star: 200 triangles between the centre and consecutive points.
    for (int i = 0; i < 200; ++i) {
        double x0 = c[2 * i] - 512.0, y0 = c[2 * i + 1] - 512.0;
        double x1 = c[(2 * i + 2) % 400] - 512.0, y1 = c[(2 * i + 3) % 400] - 512.0;
        p.area += 0.5 * (x0 * y1 - x1 * y0);
    }
    return p;
}

class FillBench {
public:
    FillBench() {
        EngineInit();
        context = EngineContextCreate(nullptr);
        surface = EngineSurfaceCreate(kSize, kSize, VG_FALSE, VG_FALSE, VG_FALSE);
        EngineMakeCurrent(context, surface);
        paint = vgCreatePaint();
        vgSetPaint(paint, VG_FILL_PATH);
        vgSeti(VG_FILL_RULE, VG_NON_ZERO);
        vgSeti(VG_BLEND_MODE, VG_BLEND_SRC_OVER);
    }

    ~FillBench() {
        if (path != VG_INVALID_HANDLE) vgDestroyPath(path);
        vgDestroyPaint(paint);
        EngineMakeCurrent(nullptr, nullptr);
        EngineSurfaceDestroy(surface);
        EngineContextDestroy(context);
        EngineDone();
    }

    void SetColor(bool opaque) {
        vgSetColor(paint, opaque ? 0x1A99E6FFu : 0x1A99E680u);
    }

    void SetPath(const Polygon& polygon) {
        path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL);
        size_t start = 0;
        for (uint32_t n : polygon.counts) {
            std::vector<VGubyte> commands(1, VG_MOVE_TO_ABS);
            commands.resize(n, VG_LINE_TO_ABS);
            commands.push_back(VG_CLOSE_PATH);
            vgAppendPathData(path, static_cast<VGint>(commands.size()), commands.data(), &polygon.points[start]);
            start += 2 * n;
        }
    }

    bool Draw() {
        vgDrawPath(path, VG_FILL_PATH);
        return vgGetError() == VG_NO_ERROR;
    }

    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    VGPaint paint = VG_INVALID_HANDLE;
    VGPath path = VG_INVALID_HANDLE;
};

void RunFill(benchmark::State& run, const Polygon& polygon, VGint quality = VG_RENDERING_QUALITY_BETTER) {
    FillBench bench;
    vgSeti(VG_RENDERING_QUALITY, quality);
    bench.SetColor(run.range(0) != 0);
    bench.SetPath(polygon);
    for (auto _ : run) {
        if (!bench.Draw()) run.SkipWithError("vgDrawPath failed");
        benchmark::ClobberMemory();
    }
    run.counters["pixels"] =
        benchmark::Counter(polygon.area * static_cast<double>(run.iterations()), benchmark::Counter::kIsRate);
    run.SetLabel(run.range(0) ? "opaque" : "translucent");
}

void BM_FillCircle1024(benchmark::State& run) {
    RunFill(run, BigCircle());
}

void BM_FillGlyphs2000(benchmark::State& run) {
    RunFill(run, Glyphs());
}

void BM_FillStar200(benchmark::State& run) {
    RunFill(run, Star());
}

void BM_FillCircle1024Faster(benchmark::State& run) {
    RunFill(run, BigCircle(), VG_RENDERING_QUALITY_FASTER);
}

void BM_FillGlyphs2000Faster(benchmark::State& run) {
    RunFill(run, Glyphs(), VG_RENDERING_QUALITY_FASTER);
}

void BM_FillStar200Faster(benchmark::State& run) {
    RunFill(run, Star(), VG_RENDERING_QUALITY_FASTER);
}

void BM_FillCircle1024NonAA(benchmark::State& run) {
    RunFill(run, BigCircle(), VG_RENDERING_QUALITY_NONANTIALIASED);
}

void BM_FillGlyphs2000NonAA(benchmark::State& run) {
    RunFill(run, Glyphs(), VG_RENDERING_QUALITY_NONANTIALIASED);
}

void BM_FillStar200NonAA(benchmark::State& run) {
    RunFill(run, Star(), VG_RENDERING_QUALITY_NONANTIALIASED);
}

BENCHMARK(BM_FillCircle1024)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillCircle1024Faster)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillCircle1024NonAA)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillGlyphs2000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillGlyphs2000Faster)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillGlyphs2000NonAA)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillStar200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillStar200Faster)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillStar200NonAA)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
