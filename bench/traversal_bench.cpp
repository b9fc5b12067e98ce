// The per-element cost of a document draw outside the rasterizer: 4,000 small paths, each with a
// style attribute as illustration tools write them (fill colour, fill-rule, no stroke), in a
// transformed group, through quorDocDraw on 512 x 512; side by side with the per-element steps
// they replaced kept behind test hooks (the style merge walking every property bit, parameter
// kinds found by a switch and every vgSeti through the general path, installed paints looked up
// again, every shape measuring its object box, every matrix cache checked before each path).
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <random>
#include <string>

#include "document_draw_support.h"
#include "engine/api/context_params.h"
#include "engine/core/matrices.h"
#include "engine/core/paint.h"
#include "svg/graphic_element.h"
#include "svg/style_record.h"

namespace {

std::string StyledPathsDocument() {
    std::mt19937 random(26);
    std::uniform_real_distribution<double> place(4.0, 500.0), size(0.5, 3.0);
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>"
                       "<g transform='matrix(0.98 0.17 -0.17 0.98 40 -30)'>";
    char buffer[256];
    for (int i = 0; i < 4000; ++i) {
        const double x = place(random), y = place(random), r = size(random);
        const unsigned color = static_cast<unsigned>(random() & 0xFFFFFFu);
        snprintf(buffer, sizeof buffer,
                 "<path style='fill:#%06x;fill-opacity:1;fill-rule:%s;stroke:none' d='M%.2f %.2fl%.2f %.2fl%.2f "
                 "%.2fz'/>",
                 color, i % 2 ? "evenodd" : "nonzero", x, y, r, 0.0, -r / 2, r);
        text += buffer;
    }
    return text + "</g></svg>";
}

void SetReplaced(bool replaced) {
    StyleInheritSetBitsOnlySet(!replaced);
    ContextParamShortcutsSet(!replaced);
    SetContextPaintSameHandleSkipSet(!replaced);
    ShapeBoxOnlyForServersSet(!replaced);
    RefreshMatrixCachesFreshSkipSet(!replaced);
}

// state.range(0): 1 for the replaced steps.
void BM_StyledPaths(benchmark::State& state) {
    const std::string text = StyledPathsDocument();
    SetReplaced(state.range(0) != 0);
    DrawDocumentLoop(state, text, 512, 512, false);
    SetReplaced(false);
    state.SetLabel(state.range(0) ? "replaced steps" : "current steps");
}

BENCHMARK(BM_StyledPaths)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
