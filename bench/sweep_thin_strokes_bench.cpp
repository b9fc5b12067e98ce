// The BETTER sweep's per-vertex work on thin strokes (as stroked illustrations drawn 512 pixels
// wide give: outlines a third of a pixel wide whose sides are hundreds of short segments): 800
// wavy curves stroked 0.35 pixels wide through quorDocDraw on 512 x 512, with the sweep's own
// vertex steps and, side by side, with the removal and insertion that a vertex where one edge ends
// and the next starts replaced (kept behind SweepPassThroughSet).
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <random>
#include <string>

#include "document_draw_support.h"
#include "engine/raster/sweep_rasterizer.h"

namespace {

std::string ThinStrokesDocument() {
    std::mt19937 random(26);
    std::uniform_real_distribution<double> place(10.0, 500.0), bend(-40.0, 40.0);
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>";
    char buffer[320];
    for (int i = 0; i < 800; ++i) {
        const double x = place(random), y = place(random);
        const unsigned color = static_cast<unsigned>(random() & 0xFFFFFFu);
        snprintf(buffer, sizeof buffer,
                 "<path d='M%.2f %.2fc%.2f %.2f %.2f %.2f %.2f %.2fs%.2f %.2f %.2f %.2f' fill='none' stroke='#%06x' "
                 "stroke-width='0.35'/>",
                 x, y, bend(random), bend(random), bend(random), bend(random), bend(random), bend(random),
                 bend(random), bend(random), bend(random), bend(random), color);
        text += buffer;
    }
    return text + "</svg>";
}

// state.range(0): 1 for the removal and insertion at every vertex.
void BM_ThinStrokes(benchmark::State& state) {
    const std::string text = ThinStrokesDocument();
    SweepPassThroughSet(state.range(0) == 0);
    DrawDocumentLoop(state, text, 512, 512, false);
    SweepPassThroughSet(true);
    state.SetLabel(state.range(0) ? "removed and inserted" : "replaced in place");
}

BENCHMARK(BM_ThinStrokes)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
