// The BETTER sweep on input whose crossings crowd onto a few sweep heights, each way of setting
// the list's x at a crossing there side by side: over the edges the crossing changes (the
// sweep's own) and over the whole list (the sweep before it noted the changed edges, kept behind
// a test hook). Meander: one quorDocDraw on 200 x 200 of a stroked polyline of upright strokes
// packed side by side (the 300,000-segment one of the document tests, and smaller ones on which
// whole-list passes finish within seconds; on the large one they take minutes). Bars: a vgDrawPath fill on 1024 x 1024 of upright
// bars with thousands of small bow ties crossing at one height between them. Random polygons:
// millions of crossings, finished with sixteen sample lines by the crossing rule, beside the exact
// sweep alone, and the scan's step in vector lanes beside the one slot at a time.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document_draw_support.h"
#include "engine/core/engine_globals.h"
#include "engine/raster/fine_scanline.h"
#include "engine/raster/sweep_rasterizer.h"
#include "karvane_svg.h"

namespace {

// Whole-list passes on the larger meanders overrun the work budget long before they finish.
const uint64_t kUnlimitedWork = 1ull << 50;

std::string MeanderDocument(int uprights) {
    std::string points = "20,50";
    points.reserve(static_cast<size_t>(uprights) * 48);
    char buffer[64];
    for (int k = 0; k < uprights; k++) {
        const double y = k % 2 == 0 ? 150.0 : 50.0;
        snprintf(buffer, sizeof buffer, " %.6f,%.0f %.6f,%.0f", 20.0 + 160.0 * k / uprights, y,
                 20.0 + 160.0 * (k + 1) / uprights, y);
        points += buffer;
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 200 200'><polyline points='" + points +
           "' fill='none' stroke='#000' stroke-width='1'/></svg>";
}

// state.range(0): uprights; state.range(1): 1 for whole-list passes.
void BM_MeanderStroke(benchmark::State& state) {
    SweepSettleWholeListSet(state.range(1) != 0);
    SweepWorkBudgetSet(kUnlimitedWork);
    DrawDocumentLoop(state, MeanderDocument(static_cast<int>(state.range(0))), 200, 200, false);
    SweepSettleWholeListSet(false);
    SweepWorkBudgetSet(0);
    state.SetLabel(state.range(1) ? "whole list" : "changed edges");
}

// `bars` upright bars across the surface and `ties` bow ties between them whose two slanted
// edges cross at y = 512, as move-to/line-to/close contours.
void CrossingBars(int bars, int ties, std::vector<VGubyte>* commands, std::vector<VGfloat>* values) {
    auto contour = [&](const std::vector<VGfloat>& points) {
        commands->push_back(VG_MOVE_TO_ABS);
        for (size_t i = 2; i < points.size(); i += 2) commands->push_back(VG_LINE_TO_ABS);
        commands->push_back(VG_CLOSE_PATH);
        values->insert(values->end(), points.begin(), points.end());
    };
    for (int i = 0; i < bars; ++i) {
        VGfloat x = 4.0f + 1016.0f * i / bars;
        contour({x, 8, x + 0.125f, 8, x + 0.125f, 1016, x, 1016});
    }
    for (int i = 0; i < ties; ++i) {
        VGfloat x = 4.0f + 1016.0f * i / ties, h = 0.0625f * (1 + i % 3);
        contour({x, 512 - h, x + 0.375f, 512 + h, x + 0.375f, 512 - h, x, 512 + h});
    }
}

// state.range(0): bow ties (as many bars); state.range(1): 1 for whole-list passes.
void BM_FillCrossingBars(benchmark::State& state) {
    BoundEngine engine;
    EngineSurfaceDestroy(engine.surface);
    engine.surface = EngineSurfaceCreate(1024, 1024, VG_FALSE, VG_FALSE, VG_FALSE);
    EngineMakeCurrent(engine.context, engine.surface);
    std::vector<VGubyte> commands;
    std::vector<VGfloat> values;
    CrossingBars(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)), &commands, &values);
    VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL);
    vgAppendPathData(path, static_cast<VGint>(commands.size()), commands.data(), values.data());
    VGPaint paint = vgCreatePaint();
    vgSetPaint(paint, VG_FILL_PATH);
    vgSetColor(paint, 0x1A99E680u);
    vgSeti(VG_RENDERING_QUALITY, VG_RENDERING_QUALITY_BETTER);
    SweepSettleWholeListSet(state.range(1) != 0);
    SweepWorkBudgetSet(kUnlimitedWork);
    for (auto _ : state) {
        vgDrawPath(path, VG_FILL_PATH);
        if (vgGetError() != VG_NO_ERROR) state.SkipWithError("vgDrawPath failed");
    }
    SweepSettleWholeListSet(false);
    SweepWorkBudgetSet(0);
    state.SetLabel(state.range(1) ? "whole list" : "changed edges");
    vgDestroyPaint(paint);
    vgDestroyPath(path);
}

// A polygon of `points` random corners over 512 x 512 (edges crossing each other about points^2 / 4
// times), one quorDocDraw on 512 x 512: as the crossing rule finishes it with sixteen sample lines,
// or, with state.range(1) = 1, all through the exact sweep (no allowance, no work limits).
std::string RandomPolygonDocument(int64_t count) {
    std::mt19937 random(25);
    std::uniform_real_distribution<double> coordinate(0.0, 512.0);
    std::string points;
    char buffer[48];
    for (int64_t i = 0; i < count; i++) {
        snprintf(buffer, sizeof buffer, "%.2f,%.2f ", coordinate(random), coordinate(random));
        points += buffer;
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 512 512'><polygon fill='#2a6fb0' points='" +
           points + "'/></svg>";
}

void BM_RandomPolygon(benchmark::State& state) {
    const std::string text = RandomPolygonDocument(state.range(0));
    const bool exact = state.range(1) != 0;
    if (exact) {
        FineScanCrossingAllowanceSet(kUnlimitedWork);
        SweepWorkBudgetSet(kUnlimitedWork);
        EngineDrawWorkBudgetSet(kUnlimitedWork);
    }
    DrawDocumentLoop(state, text, 512, 512, false);
    FineScanCrossingAllowanceSet(0);
    SweepWorkBudgetSet(0);
    EngineDrawWorkBudgetSet(0);
    state.SetLabel(exact ? "exact sweep" : "crossing rule");
}

// The sixteen-line scan on a random polygon of state.range(0) points drawn at state.range(1) px,
// its step to each line by the kernel state.range(2) (FineScanStepKernel: 1 slot by slot, 2 SSE2,
// 3 AVX2), side by side.
void BM_RandomPolygonScanStep(benchmark::State& state) {
    const std::string text = RandomPolygonDocument(state.range(0));
    const uint32_t width = static_cast<uint32_t>(state.range(1));
    const FineScanStepKernel kernel = static_cast<FineScanStepKernel>(state.range(2));
    if (!FineScanStepKernelSet(kernel)) {
        state.SkipWithError("kernel not available");
        return;
    }
    DrawDocumentLoop(state, text, width, width, false);
    FineScanStepKernelSet(FINE_STEP_BEST);
    state.SetLabel(kernel == FINE_STEP_SCALAR ? "one by one" : kernel == FINE_STEP_SSE2 ? "SSE2" : "AVX2");
}

BENCHMARK(BM_MeanderStroke)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({2500, 0})
    ->Args({2500, 1})
    ->Args({150000, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillCrossingBars)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({3000, 0})
    ->Args({3000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomPolygon)
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomPolygonScanStep)
    ->Args({5000, 512, 1})
    ->Args({5000, 512, 2})
    ->Args({5000, 512, 3})
    ->Args({5000, 2048, 1})
    ->Args({5000, 2048, 2})
    ->Args({5000, 2048, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
