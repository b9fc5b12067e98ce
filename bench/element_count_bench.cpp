// Cost against the number of elements: documents of small rectangles of about 2 MB and 20 MB,
// timed through the public interface as a user meets them: create, the first draw (which builds
// every element's path), a redraw, and destroy, one whole cycle per iteration, drawn at BETTER
// quality on 200 x 200.
// Linear cost gives the 20 MB figures about ten times the 2 MB ones.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "document_draw_support.h"
#include "karvane_svg.h"

namespace {

// About `bytes` of `rect` elements, one per line, spread over a 200 x 200 viewport.
std::string RectsDocument(size_t bytes) {
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>\n";
    text.reserve(bytes + 256);
    char line[128];
    for (uint32_t i = 0; text.size() < bytes; i++) {
        snprintf(line, sizeof(line), "<rect x=\"%u\" y=\"%u\" width=\"3\" height=\"3\" fill=\"#%06x\"/>\n",
                 (i * 7u) % 197u, (i * 13u / 197u) % 197u, (i * 2654435761u) & 0xFFFFFFu);
        text += line;
    }
    text += "</svg>\n";
    return text;
}

const std::string& Document(int megabytes) {
    static std::string small = RectsDocument(2u << 20);
    static std::string large = RectsDocument(20u << 20);
    return megabytes == 2 ? small : large;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// One whole cycle per iteration; the counters give each stage's mean time in milliseconds.
void BM_ElementCount(benchmark::State& state) {
    const std::string& text = Document(static_cast<int>(state.range(0)));
    Library library;
    uint32_t surface = quorSurfaceCreate(200, 200);
    if (!surface) {
        state.SkipWithError("surface creation failed");
        return;
    }
    double stages[4] = {0, 0, 0, 0};  // create, first draw, redraw, destroy
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        uint32_t document = quorDocCreate(text.c_str());
        stages[0] += Seconds(start);
        if (!document) {
            state.SkipWithError("quorDocCreate failed");
            break;
        }
        for (int draw = 1; draw <= 2; draw++) {
            quorSurfaceClear(surface, 1, 1, 1, 1);
            start = std::chrono::steady_clock::now();
            uint32_t error = quorDocDraw(document, surface, QUOR_RENDERING_QUALITY_BETTER);
            stages[draw] += Seconds(start);
            if (error != 0) state.SkipWithError("draw failed");
        }
        start = std::chrono::steady_clock::now();
        quorDocDestroy(document);
        stages[3] += Seconds(start);
    }
    const char* const names[4] = {"create_ms", "first_draw_ms", "redraw_ms", "destroy_ms"};
    const double iterations = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
    for (int i = 0; i < 4; i++) state.counters[names[i]] = stages[i] * 1000.0 / iterations;
    state.counters["elements"] = static_cast<double>(std::count(text.begin(), text.end(), '\n') - 2);
    quorSurfaceDestroy(surface);
}
// Argument: document size in MB.
BENCHMARK(BM_ElementCount)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
