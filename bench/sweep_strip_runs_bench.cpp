// The BETTER sweep's strip callbacks on the drawings that spend most in them, through quorDocDraw
// on 512 x 512: thin strokes of many tiny segments (short lists, many short strips per row) and a
// hatching of long wavy strokes (long lists, several partial strips per row ending at vertices),
// with the run-by-run callbacks and, side by side, with the edge-by-edge walk they replaced.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <cmath>
#include <random>
#include <string>

#include "document_draw_support.h"
#include "engine/raster/sweep_coverage.h"

namespace {

// 700 polylines of 40 segments a third of a pixel wide, as the outlines of a detailed drawing.
std::string ThinStrokesDocument() {
    std::mt19937 random(26);
    std::uniform_real_distribution<double> place(10.0, 500.0), turn(-0.6, 0.6);
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>";
    char buffer[128];
    for (int i = 0; i < 700; ++i) {
        double x = place(random), y = place(random), angle = turn(random) * 10.0;
        snprintf(buffer, sizeof buffer, "<path fill='none' stroke='#%06x' stroke-width='0.35' d='M%.2f %.2f",
                 static_cast<unsigned>(random() & 0xFFFFFFu), x, y);
        text += buffer;
        for (int k = 0; k < 40; ++k) {
            angle += turn(random);
            x += 1.5 * std::cos(angle);
            y += 1.5 * std::sin(angle);
            snprintf(buffer, sizeof buffer, " L%.2f %.2f", x, y);
            text += buffer;
        }
        text += "'/>";
    }
    return text + "</svg>";
}

// 120 wavy strokes from top to bottom, side by side, each of 60 curve segments.
std::string HatchingDocument() {
    std::mt19937 random(27);
    std::uniform_real_distribution<double> sway(-3.0, 3.0);
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>";
    char buffer[128];
    for (int i = 0; i < 120; ++i) {
        double x = 8.0 + 4.1 * i, y = 2.0;
        snprintf(buffer, sizeof buffer, "<path fill='none' stroke='#202020' stroke-width='1.2' d='M%.2f %.2f", x, y);
        text += buffer;
        for (int k = 0; k < 60; ++k) {
            snprintf(buffer, sizeof buffer, " q%.2f 4.2 %.2f 8.4", sway(random), sway(random) * 0.3);
            text += buffer;
        }
        text += "'/>";
    }
    return text + "</svg>";
}

// state.range(0): 0 thin strokes, 1 hatching; state.range(1): 1 for the replaced walk.
void BM_StripRuns(benchmark::State& state) {
    const std::string text = state.range(0) == 0 ? ThinStrokesDocument() : HatchingDocument();
    SweepStripRunsSet(state.range(1) == 0);
    DrawDocumentLoop(state, text, 512, 512, false);
    SweepStripRunsSet(true);
    state.SetLabel(std::string(state.range(0) == 0 ? "thin strokes, " : "hatching, ") +
                   (state.range(1) ? "edge by edge (replaced)" : "run by run"));
}

BENCHMARK(BM_StripRuns)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
