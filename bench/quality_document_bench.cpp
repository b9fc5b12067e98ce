// Drawing one document through the public interface at each rendering quality: a few hundred small
// translucent circles, the kind of picture in which the rasterizer, not the filler, sets the pace.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <string>

#include "karvane_svg.h"

namespace {

// `count` circles of radius 6 to 13 and fill opacity 0.3 to 0.8 scattered over 512 x 512.
std::string TranslucentCirclesDocument(int count) {
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>\n";
    char line[256];
    uint32_t seed = 12345;
    for (int i = 0; i < count; i++) {
        seed = seed * 1664525u + 1013904223u;
        float x = 10.0f + (float)((seed >> 8) % 4920) / 10.0f;
        seed = seed * 1664525u + 1013904223u;
        float y = 10.0f + (float)((seed >> 8) % 4920) / 10.0f;
        float r = 6.0f + (float)(i % 8);
        snprintf(line, sizeof(line), "<circle cx='%.1f' cy='%.1f' r='%.1f' fill='#%06x' fill-opacity='%.2f'/>\n", x, y, r,
                 (i * 2654435761u) & 0xFFFFFF, 0.3 + 0.1 * (i % 6));
        text += line;
    }
    text += "</svg>\n";
    return text;
}

// Argument: the rendering quality of quorDocDraw (2 BETTER, 1 FASTER, 0 non-anti-aliased).
void BM_Draw400TranslucentCircles(benchmark::State& state) {
    quorInit(1920, 1080, 96.0f);
    std::string text = TranslucentCirclesDocument(400);
    const uint32_t width = 512, height = 512;
    uint32_t document = quorDocCreate(text.c_str());
    uint32_t surface = quorSurfaceCreate(width, height);
    if (!document || !surface) {
        state.SkipWithError("document or surface creation failed");
    } else {
        for (auto _ : state) {
            quorSurfaceClear(surface, 1, 1, 1, 1);
            if (quorDocDraw(document, surface, (uint32_t)state.range(0)) != 0) state.SkipWithError("draw failed");
        }
        state.counters["pixels/s"] =
            benchmark::Counter((double)state.iterations() * width * height, benchmark::Counter::kIsRate);
    }
    quorSurfaceDestroy(surface);
    quorDocDestroy(document);
    quorDone();
}
BENCHMARK(BM_Draw400TranslucentCircles)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
