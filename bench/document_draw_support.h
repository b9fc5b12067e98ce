// Shared set-up of the benchmarks that draw documents through the public interface: the library
// initialised for the length of a benchmark, and the timed loop that clears a surface and draws
// one document onto it.
#ifndef KARVANE_BENCH_DOCUMENT_DRAW_SUPPORT_H
#define KARVANE_BENCH_DOCUMENT_DRAW_SUPPORT_H

#include <benchmark/benchmark.h>

#include <string>

#include "karvane_svg.h"

struct Library {
    Library() { quorInit(1920, 1080, 96.0f); }
    ~Library() { quorDone(); }
};

// Draws the document onto a width x height surface at BETTER quality once per iteration; adds
// the pixel counters when asked.
inline void DrawDocumentLoop(benchmark::State& state, const std::string& text, uint32_t width, uint32_t height,
                             bool countPixels) {
    Library library;
    uint32_t document = quorDocCreate(text.c_str());
    uint32_t surface = quorSurfaceCreate(width, height);
    if (!document || !surface) {
        state.SkipWithError("document or surface creation failed");
        return;
    }
    for (auto _ : state) {
        quorSurfaceClear(surface, 1, 1, 1, 1);
        if (quorDocDraw(document, surface, QUOR_RENDERING_QUALITY_BETTER) != 0) state.SkipWithError("draw failed");
    }
    if (countPixels) {
        state.SetItemsProcessed((int64_t)state.iterations() * width * height);
        state.counters["pixels/s"] =
            benchmark::Counter((double)state.iterations() * width * height, benchmark::Counter::kIsRate);
    }
    quorSurfaceDestroy(surface);
    quorDocDestroy(document);
}

#endif  // KARVANE_BENCH_DOCUMENT_DRAW_SUPPORT_H
