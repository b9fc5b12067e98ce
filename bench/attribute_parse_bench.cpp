// Parse speed of long attribute values in the SVG layer: path data of short relative lines
// and of absolute lines, one number of millions of digits, a point list and a transform list,
// each 8 MB, read into the scratch arrays the document keeps (bytes per second).
#include <benchmark/benchmark.h>

#include <string>

#include "svg/attributes.h"
#include "svg/grow_array.h"

namespace {

const size_t kBytes = 8u << 20;

std::string Repeated(const char* head, const char* unit, const char* tail) {
    std::string text = head;
    const std::string piece = unit;
    while (text.size() + piece.size() <= kBytes) text += piece;
    text += tail;
    return text;
}

void RunPathData(benchmark::State& state, const std::string& text) {
    PathTokenizer tokenizer;
    GrowArray<uint8_t> segments;
    GrowArray<float> coordinates;
    segments.Init();
    coordinates.Init();
    for (auto _ : state) {
        if (ParsePathData(&tokenizer, text.c_str(), &segments, &coordinates) != 0) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(segments.data);
        // Each run starts from the document's first reservation, as a fresh element would.
        segments.ShrinkTo(128);
        coordinates.ShrinkTo(256);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    segments.Free();
    coordinates.Free();
}

void BM_PathDataRelativeLines(benchmark::State& state) {
    RunPathData(state, Repeated("M0 0", " l1 1", ""));
}
BENCHMARK(BM_PathDataRelativeLines)->Unit(benchmark::kMillisecond);

void BM_PathDataAbsoluteLines(benchmark::State& state) {
    RunPathData(state, Repeated("M0 0", " L10 10 L190 20", ""));
}
BENCHMARK(BM_PathDataAbsoluteLines)->Unit(benchmark::kMillisecond);

void BM_PathDataOneLongNumber(benchmark::State& state) {
    RunPathData(state, Repeated("M0 0 L", "1", " 100"));
}
BENCHMARK(BM_PathDataOneLongNumber)->Unit(benchmark::kMillisecond);

void BM_PointList(benchmark::State& state) {
    const std::string text = Repeated("0,0", " 10,10 190,20", "");
    GrowArray<float> numbers;
    numbers.Init();
    for (auto _ : state) {
        if (ParseNumberList(text.c_str(), ',', &numbers) != 0) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(numbers.data);
        numbers.ShrinkTo(256);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    numbers.Free();
}
BENCHMARK(BM_PointList)->Unit(benchmark::kMillisecond);

void BM_TransformList(benchmark::State& state) {
    const std::string text = Repeated("", "translate(0,0) ", "");
    AffineMatrix matrix;
    for (auto _ : state) {
        ParseTransformList(&matrix, text.c_str());
        benchmark::DoNotOptimize(matrix);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TransformList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
