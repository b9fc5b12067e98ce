// One quorDocDraw onto a 200 x 200 surface of documents that multiply fills through nested use
// elements, at the three qualities: a 2,000-edge star used 1,000 times (which meets the draw's work
// budget at BETTER), the same star used 100,000 times (which meets it at every quality), and
// 100,000 uses of a rectangle covering the surface, which must keep drawing.
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdio.h>

#include <string>

#include "karvane_svg.h"

namespace {

// `levels` groups of ten uses each, the innermost using the element "l0", the document using the
// outermost group once: 10^levels instances of l0.
std::string NestedUses(const std::string& l0, int levels) {
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                       "viewBox='0 0 200 200'><defs>" + l0;
    for (int level = 1; level <= levels; level++) {
        text += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; i++) text += "<use xlink:href='#l" + std::to_string(level - 1) + "'/>";
        text += "</g>";
    }
    return text + "</defs><use xlink:href='#l" + std::to_string(levels) + "'/></svg>";
}

// A star of 1,000 spikes between radii 80 and 20 about the centre: 2,000 edges.
std::string Star() {
    std::string d = "M";
    char buffer[64];
    for (int k = 0; k < 2000; k++) {
        const double angle = 3.14159265358979 * k / 1000.0;
        const double radius = k % 2 == 0 ? 80.0 : 20.0;
        snprintf(buffer, sizeof buffer, "%s%.3f %.3f", k == 0 ? "" : " L", 100 + radius * cos(angle),
                 100 + radius * sin(angle));
        d += buffer;
    }
    return "<path id='l0' d='" + d + "Z' fill='#08f' fill-opacity='0.5'/>";
}

const char kFullRect[] = "<rect id='l0' width='200' height='200' fill='#08f' fill-opacity='0.5'/>";

// Code 4 is the expected end of the documents beyond the budget; those are timed like the others.
void DrawOnce(benchmark::State& state, const std::string& text) {
    quorInit(640, 480, 96.0f);
    uint32_t document = quorDocCreate(text.c_str());
    uint32_t surface = quorSurfaceCreate(200, 200);
    uint32_t code = 0;
    if (document == 0 || surface == 0) {
        state.SkipWithError("document or surface not created");
    } else {
        for (auto _ : state) {
            quorSurfaceClear(surface, 1, 1, 1, 1);
            code = quorDocDraw(document, surface, static_cast<uint32_t>(state.range(0)));
        }
        state.counters["code"] = code;
    }
    quorSurfaceDestroy(surface);
    quorDocDestroy(document);
    quorDone();
}

void BM_StarUsed1000Times(benchmark::State& state) {
    DrawOnce(state, NestedUses(Star(), 3));
}

void BM_StarUsed100000Times(benchmark::State& state) {
    DrawOnce(state, NestedUses(Star(), 5));
}

void BM_FullRectUsed100000Times(benchmark::State& state) {
    DrawOnce(state, NestedUses(kFullRect, 5));
}

BENCHMARK(BM_StarUsed1000Times)->Arg(2)->Arg(1)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarUsed100000Times)->Arg(2)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRectUsed100000Times)->Arg(2)->Arg(1)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
