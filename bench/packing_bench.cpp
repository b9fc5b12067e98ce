// Rectangle packing: 10,000 seeded random rectangles of 8 to 256 pixels a side into bins of at
// most 2048, border 1, with and without power-of-two bins. One benchmark per sorting heuristic,
// and the whole end of a packing run (all three packers, then the smallest total area kept).
// Counters: fill = rectangle area over bin area, bins = bin count.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "runtime/rect_packer.h"

namespace {

const uint32_t kCount = 10000;
const uint32_t kMaxDim = 2048;
const uint32_t kBorder = 1;

std::vector<PackingRectRecord> RandomRects() {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int32_t> side(8, 256);
    std::vector<PackingRectRecord> records(kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        PackingRectRecord& r = records[i];
        r = PackingRectRecord{};
        r.width = side(random);
        r.height = side(random);
        r.document = 1;
        r.sequence = i;
    }
    return records;
}

double RectArea(const std::vector<PackingRectRecord>& records) {
    double area = 0.0;
    for (const PackingRectRecord& r : records) area += static_cast<double>(r.width) * r.height;
    return area;
}

void Report(benchmark::State& state, const RectPacker& packer, double rectArea) {
    state.counters["fill"] = rectArea / static_cast<double>(packer.TotalArea());
    state.counters["bins"] = packer.BinCount();
}

// range(0): heuristic, range(1): power-of-two bins.
void BM_PackOneHeuristic(benchmark::State& state) {
    const std::vector<PackingRectRecord> records = RandomRects();
    RectPacker packer;
    if (packer.Init() != 0) {
        state.SkipWithError("no memory");
        return;
    }
    packer.Configure(kMaxDim, kBorder, static_cast<uint32_t>(state.range(1)), static_cast<uint32_t>(state.range(0)));
    uint32_t accepted = 0;
    packer.AddRects(records.data(), kCount, &accepted);
    for (auto _ : state) {
        if (packer.Pack() != 0) state.SkipWithError("pack failed");
        benchmark::DoNotOptimize(packer.bins.data);
    }
    Report(state, packer, RectArea(records));
    packer.Free();
}
BENCHMARK(BM_PackOneHeuristic)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The end of a packing run: the three packers in turn, then the one of smallest total area
// (fewer bins, then the lower heuristic, on ties).
void BM_PackAndChoose(benchmark::State& state) {
    const std::vector<PackingRectRecord> records = RandomRects();
    RectPacker packers[3];
    for (uint32_t i = 0; i < 3; ++i) {
        if (packers[i].Init() != 0) {
            state.SkipWithError("no memory");
            return;
        }
        packers[i].Configure(kMaxDim, kBorder, static_cast<uint32_t>(state.range(0)), i);
        uint32_t accepted = 0;
        packers[i].AddRects(records.data(), kCount, &accepted);
    }
    const RectPacker* chosen = nullptr;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 3; ++i) {
            if (packers[i].Pack() != 0) state.SkipWithError("pack failed");
        }
        chosen = SmallestResult(packers, 3);
        benchmark::DoNotOptimize(chosen);
    }
    Report(state, *chosen, RectArea(records));
    state.counters["heuristic"] = static_cast<double>(chosen - packers);
    for (RectPacker& packer : packers) packer.Free();
}
BENCHMARK(BM_PackAndChoose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
