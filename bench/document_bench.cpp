// Document creation and drawing through the public interface.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <string>

#include "document_draw_support.h"
#include "karvane_svg.h"

namespace {

// A document of `count` small closed paths with curves, laid out on a grid of 1024 x 1024.
std::string PathsDocument(int count) {
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='1024' height='1024'>\n";
    char line[256];
    for (int i = 0; i < count; i++) {
        // Integer division and remainder give 45 columns spaced 22 units apart from an origin of
        // 10, so i = 46 lands in column 1 of row 1, at (32, 32).
        float x = (float)(i % 45) * 22.0f + 10.0f;
        float y = (float)(i / 45) * 22.0f + 10.0f;
        // The u suffix makes the product unsigned, so it wraps instead of overflowing, and the
        // mask keeps the 24 bits that fit six hex digits.
        snprintf(line, sizeof(line),
                 "<path fill='#%06x' stroke='#203040' stroke-width='1.5' d='M%.1f %.1f c4 -8 12 -8 16 0 "
                 "s-4 12 -8 14 q-6 -2 -8 -14 z'/>\n",
                 (i * 2654435761u) & 0xFFFFFF, x, y);
        text += line;
    }
    text += "</svg>\n";
    return text;
}

std::string ReadSample() {
    std::string text;
    FILE* file = fopen(KARVANE_SOURCE_DIR "/samples/sample.svg", "rb");
    // A sample that cannot be opened yields an empty string; the caller gets no other sign of it.
    if (!file) return text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, n);
    fclose(file);
    return text;
}

void BM_DocCreate200KB(benchmark::State& state) {
    Library library;
    std::string text = PathsDocument(1);
    // Doubles the count, rebuilding the text each time, until it reaches 204800 bytes; the final
    // size may be well above that.
    for (int count = 1; text.size() < 200 * 1024; count *= 2) text = PathsDocument(count);
    for (auto _ : state) {
        uint32_t document = quorDocCreate(text.c_str());
        if (!document) state.SkipWithError("quorDocCreate failed");
        // Destruction is inside the timed loop, so the reported time covers both calls.
        quorDocDestroy(document);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_DocCreate200KB)->Unit(benchmark::kMillisecond);

void DrawDocument(benchmark::State& state, const std::string& text, uint32_t width, uint32_t height) {
    DrawDocumentLoop(state, text, width, height, true);
}

void BM_DrawSample(benchmark::State& state) { DrawDocument(state, ReadSample(), 640, 480); }
BENCHMARK(BM_DrawSample)->Unit(benchmark::kMillisecond);

// The last of the 2000 paths starts at y = 44 * 22 + 10 = 978, still on the surface.
void BM_Draw2000Paths(benchmark::State& state) { DrawDocument(state, PathsDocument(2000), 1024, 1024); }
BENCHMARK(BM_Draw2000Paths)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
