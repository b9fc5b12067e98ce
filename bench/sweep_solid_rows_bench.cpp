// The BETTER sweep's solid-colour shortcut rows: 600 opaque slanted quadrilaterals and ellipses
// 10 to 60 pixels tall through quorDocDraw on 512 x 512, whose whole rows the shortcut draws, with
// each row's x set by the shortcut's pairing walk and rows of two edges drawn without the walks,
// and, side by side, with a separate update pass before the pairing walk and every row walked
// (kept behind SweepSolidRowSetsXSet and SweepSolidRowPairsSet).
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <random>
#include <string>

#include "document_draw_support.h"
#include "engine/raster/sweep_coverage.h"
#include "engine/raster/sweep_rasterizer.h"

namespace {

std::string SolidShapesDocument() {
    std::mt19937 random(27);
    std::uniform_real_distribution<double> place(10.0, 450.0), size(5.0, 30.0), lean(-15.0, 15.0);
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>";
    char buffer[256];
    for (int i = 0; i < 600; ++i) {
        const double x = place(random), y = place(random), w = size(random), h = 2 * size(random);
        const unsigned color = static_cast<unsigned>(random() & 0xFFFFFFu);
        if (i % 2 == 0) {
            snprintf(buffer, sizeof buffer, "<path d='M%.2f %.2fl%.2f 0l%.2f %.2fl%.2f 0z' fill='#%06x'/>", x, y, w,
                     lean(random), h, -w, color);
        } else {
            snprintf(buffer, sizeof buffer, "<ellipse cx='%.2f' cy='%.2f' rx='%.2f' ry='%.2f' fill='#%06x'/>", x, y, w,
                     h / 2, color);
        }
        text += buffer;
    }
    return text + "</svg>";
}

// state.range(0): 1 for the replaced walks.
void BM_SolidRows(benchmark::State& state) {
    const std::string text = SolidShapesDocument();
    SweepSolidRowSetsXSet(state.range(0) == 0);
    SweepSolidRowPairsSet(state.range(0) == 0);
    DrawDocumentLoop(state, text, 512, 512, false);
    SweepSolidRowSetsXSet(true);
    SweepSolidRowPairsSet(true);
    state.SetLabel(state.range(0) ? "replaced walks" : "shortcut rows' own");
}

BENCHMARK(BM_SolidRows)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
