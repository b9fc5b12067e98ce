// One quorDocDraw of each hostile stroke document onto a 200 x 200 surface (the fixtures in
// tests/fixtures/hostile/), with an ordinary stroke of the same path alongside for scale.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <string>

#include "karvane_svg.h"
#include "support/fixture_files.h"

namespace {

std::string ReadFixture(const char* name) {
    return ReadFixtureFile(std::string("hostile/") + name);
}

void DrawDocument(benchmark::State& state, const std::string& text) {
    quorInit(640, 480, 96.0f);
    uint32_t document = quorDocCreate(text.c_str());
    uint32_t surface = quorSurfaceCreate(200, 200);
    if (document == 0 || surface == 0) {
        state.SkipWithError("document or surface not created");
    } else {
        for (auto _ : state) {
            quorSurfaceClear(surface, 1, 1, 1, 1);
            // Code 4 is the expected end of the tiny dash; it is timed like the others.
            benchmark::DoNotOptimize(quorDocDraw(document, surface, QUOR_RENDERING_QUALITY_BETTER));
        }
    }
    quorDone();
}

void BM_HostileStroke(benchmark::State& state, const char* fixture) {
    std::string text = ReadFixture(fixture);
    if (text.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    DrawDocument(state, text);
}

const char kOrdinaryCircle[] =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 200 200'><circle cx='100' cy='100' r='70' "
    "fill='none' stroke='green' stroke-width='10'/></svg>";

void BM_OrdinaryCircleStroke(benchmark::State& state) {
    DrawDocument(state, kOrdinaryCircle);
}

BENCHMARK(BM_OrdinaryCircleStroke)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileStroke, circle_width_1e39, "wide_circle.svg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileStroke, cubic_width_1e39, "wide_cubic.svg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileStroke, quadratic_width_1e6, "wide_quad.svg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileStroke, dashed_circle_width_7e18, "wide_dashed_circle.svg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileStroke, dasharray_2000_entries, "long_dasharray.svg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileStroke, dasharray_0_0001_fails, "tiny_dash.svg")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
