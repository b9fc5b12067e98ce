// Drawing one document through the public interface at each rendering quality: a few hundred small
// translucent shapes, the kind of picture in which the rasterizer and the SRC_OVER colour filler,
// not the flattening, set the pace.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <time.h>

#include <string>

#include "karvane_svg.h"

namespace {

// `count` shapes of size 6 to 13 and fill opacity 0.3 to 0.8 scattered over 512 x 512: circles
// only, or circles and triangles in turn.
std::string TranslucentDocument(int count, bool withTriangles) {
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>\n";
    char line[256];
    uint32_t seed = 12345;
    for (int i = 0; i < count; i++) {
        seed = seed * 1664525u + 1013904223u;
        float x = 10.0f + (float)((seed >> 8) % 4920) / 10.0f;
        seed = seed * 1664525u + 1013904223u;
        float y = 10.0f + (float)((seed >> 8) % 4920) / 10.0f;
        float r = 6.0f + (float)(i % 8);
        uint32_t color = (i * 2654435761u) & 0xFFFFFF;
        double opacity = 0.3 + 0.1 * (i % 6);
        if (withTriangles && (i & 1)) {
            snprintf(line, sizeof(line), "<path d='M%.1f %.1f l%.1f %.1f l%.1f %.1fz' fill='#%06x' fill-opacity='%.2f'/>\n",
                     x, y - r, 0.9f * r, 1.6f * r, -1.8f * r, 0.0f, color, opacity);
        } else {
            snprintf(line, sizeof(line), "<circle cx='%.1f' cy='%.1f' r='%.1f' fill='#%06x' fill-opacity='%.2f'/>\n", x, y,
                     r, color, opacity);
        }
        text += line;
    }
    text += "</svg>\n";
    return text;
}

const uint32_t kWidth = 512, kHeight = 512;

struct Library {
    Library() { quorInit(1920, 1080, 96.0f); }
    ~Library() { quorDone(); }
};

bool DrawOnce(uint32_t document, uint32_t surface, uint32_t quality) {
    quorSurfaceClear(surface, 1, 1, 1, 1);
    return quorDocDraw(document, surface, quality) == 0;
}

// Argument: the rendering quality of quorDocDraw (2 BETTER, 1 FASTER, 0 non-anti-aliased).
void DrawLoop(benchmark::State& state, bool withTriangles) {
    Library library;
    std::string text = TranslucentDocument(400, withTriangles);
    uint32_t document = quorDocCreate(text.c_str());
    uint32_t surface = quorSurfaceCreate(kWidth, kHeight);
    if (!document || !surface) {
        state.SkipWithError("document or surface creation failed");
    } else {
        for (auto _ : state) {
            if (!DrawOnce(document, surface, (uint32_t)state.range(0))) state.SkipWithError("draw failed");
        }
        state.counters["pixels/s"] =
            benchmark::Counter((double)state.iterations() * kWidth * kHeight, benchmark::Counter::kIsRate);
    }
    quorSurfaceDestroy(surface);
    quorDocDestroy(document);
}

void BM_Draw400TranslucentCircles(benchmark::State& state) {
    DrawLoop(state, false);
}
BENCHMARK(BM_Draw400TranslucentCircles)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Draw400TranslucentShapes(benchmark::State& state) {
    DrawLoop(state, true);
}
BENCHMARK(BM_Draw400TranslucentShapes)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

double Now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);  // CPU time of this thread: a shared machine's load stays out
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The three qualities side by side on the circles and triangles: every iteration draws the
// document once at each quality in turn, so that the noise of a shared machine falls on all three
// alike; the counters are the mean time of each and the ratios to BETTER.
void BM_QualitiesSideBySide(benchmark::State& state) {
    Library library;
    std::string text = TranslucentDocument(400, true);
    uint32_t document = quorDocCreate(text.c_str());
    uint32_t surface = quorSurfaceCreate(kWidth, kHeight);
    double seconds[3] = {0.0, 0.0, 0.0};
    if (!document || !surface) {
        state.SkipWithError("document or surface creation failed");
    } else {
        for (auto _ : state) {
            for (uint32_t quality : {2u, 1u, 0u}) {
                double start = Now();
                if (!DrawOnce(document, surface, quality)) state.SkipWithError("draw failed");
                seconds[quality] += Now() - start;
            }
        }
        double n = (double)state.iterations();
        state.counters["better_ms"] = 1e3 * seconds[2] / n;
        state.counters["faster_ms"] = 1e3 * seconds[1] / n;
        state.counters["nonaa_ms"] = 1e3 * seconds[0] / n;
        state.counters["faster/better"] = seconds[2] > 0.0 ? seconds[1] / seconds[2] : 0.0;
        state.counters["nonaa/better"] = seconds[2] > 0.0 ? seconds[0] / seconds[2] : 0.0;
    }
    quorSurfaceDestroy(surface);
    quorDocDestroy(document);
}
BENCHMARK(BM_QualitiesSideBySide)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
