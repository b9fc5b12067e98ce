// Clip paths and use elements through the public interface: a group of 100 shapes drawn with
// and without a circular clip path, and one symbol instantiated by 1,000 use elements.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <string>

#include "document_draw_support.h"
#include "karvane_svg.h"

namespace {

// 100 small rects and circles on a 10 x 10 grid of a 200 x 200 document, in a group that is
// clipped to a circle when `clipped` is set.
std::string ShapesDocument(bool clipped) {
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>";
    text += "<clipPath id='c'><circle cx='100' cy='100' r='80'/></clipPath>";
    text += clipped ? "<g clip-path='url(#c)'>" : "<g>";
    char line[160];
    for (int i = 0; i < 100; i++) {
        const int x = (i % 10) * 20;
        const int y = (i / 10) * 20;
        if (i % 2 == 0) {
            snprintf(line, sizeof(line), "<rect x='%d' y='%d' width='18' height='18' fill='#%06x'/>", x, y,
                     (i * 2654435761u) & 0xFFFFFF);
        } else {
            snprintf(line, sizeof(line), "<circle cx='%d' cy='%d' r='9' fill='#%06x'/>", x + 9, y + 9,
                     (i * 2654435761u) & 0xFFFFFF);
        }
        text += line;
    }
    text += "</g></svg>";
    return text;
}

// One symbol (a stroked, filled path in a 10 x 10 viewBox) used 1,000 times on a 200 x 200 page.
std::string SymbolUsesDocument() {
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>";
    text += "<symbol id='s' viewBox='0 0 10 10'><path d='M1 1L9 1L5 9Z' fill='teal' stroke='black'/></symbol>";
    char line[128];
    for (int i = 0; i < 1000; i++) {
        snprintf(line, sizeof(line), "<use href='#s' x='%d' y='%d' width='6' height='6'/>", (i % 40) * 5,
                 (i / 40) * 8);
        text += line;
    }
    text += "</svg>";
    return text;
}

void DrawLoop(benchmark::State& state, const std::string& text) { DrawDocumentLoop(state, text, 200, 200, false); }

void BM_Group100Shapes(benchmark::State& state) { DrawLoop(state, ShapesDocument(false)); }
BENCHMARK(BM_Group100Shapes)->Unit(benchmark::kMicrosecond);

void BM_Group100ShapesCircleClip(benchmark::State& state) { DrawLoop(state, ShapesDocument(true)); }
BENCHMARK(BM_Group100ShapesCircleClip)->Unit(benchmark::kMicrosecond);

void BM_Symbol1000Uses(benchmark::State& state) { DrawLoop(state, SymbolUsesDocument()); }
BENCHMARK(BM_Symbol1000Uses)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
