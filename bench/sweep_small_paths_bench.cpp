// The BETTER sweep on a drawing of many small paths (as the illustrations of bench/compare are at
// 512 pixels): 1,500 curved shapes, filled and stroked, through quorDocDraw on 512 x 512, with the
// sweep's own set-up and x updates and, side by side, with the computations they replaced kept
// behind test hooks (vertices sorted by byte passes only, every neighbour pair tested with the
// crossing products, x computed from the edges rather than from the active records, every vertex
// removing and inserting its edges).
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <random>
#include <string>

#include "document_draw_support.h"
#include "engine/raster/sweep_rasterizer.h"

namespace {

std::string SmallPathsDocument() {
    std::mt19937 random(25);
    std::uniform_real_distribution<double> place(10.0, 500.0), size(2.0, 14.0);
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>";
    char buffer[256];
    for (int i = 0; i < 1500; ++i) {
        const double x = place(random), y = place(random), r = size(random), s = size(random);
        const unsigned color = static_cast<unsigned>(random() & 0xFFFFFFu);
        if (i % 3 == 0) {
            snprintf(buffer, sizeof buffer, "<ellipse cx='%.2f' cy='%.2f' rx='%.2f' ry='%.2f' fill='#%06x'/>", x, y, r,
                     s, color);
        } else if (i % 3 == 1) {
            snprintf(buffer, sizeof buffer,
                     "<path d='M%.2f %.2fc%.2f %.2f %.2f %.2f %.2f %.2fs%.2f %.2f %.2f %.2fz' fill='#%06x' "
                     "fill-opacity='0.7'/>",
                     x, y, r, -s, 2 * r, s, 3 * r, 0.0, -r, 2 * s, -3 * r, 0.0, color);
        } else {
            snprintf(buffer, sizeof buffer,
                     "<path d='M%.2f %.2fq%.2f %.2f %.2f %.2ft%.2f %.2f' fill='none' stroke='#%06x' "
                     "stroke-width='1.5'/>",
                     x, y, r, -s, 2 * r, 0.0, 2 * r, 0.0, color);
        }
        text += buffer;
    }
    return text + "</svg>";
}

void SetReplaced(bool replaced) {
    SweepSortRunMergeSet(!replaced);
    SweepIntersectBoxTestSet(!replaced);
    SweepXFromEdgesSet(replaced);
    SweepPassThroughSet(!replaced);
}

// state.range(0): 1 for the replaced computations.
void BM_SmallPaths(benchmark::State& state) {
    const std::string text = SmallPathsDocument();
    SetReplaced(state.range(0) != 0);
    DrawDocumentLoop(state, text, 512, 512, false);
    SetReplaced(false);
    state.SetLabel(state.range(0) ? "replaced computations" : "sweep's own");
}

BENCHMARK(BM_SmallPaths)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
