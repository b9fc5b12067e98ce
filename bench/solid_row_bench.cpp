// The solid-colour row kernels side by side: scalar, SSE2 and AVX2, for runs of partly covered
// pixels of 1 to 256 pixels (short runs are the edges of shapes, long ones thin horizontal lines),
// over translucent pixels (the straight blend divides) and, for the straight blend, an opaque
// colour over opaque pixels (no division); and the colour SRC walks over whole coverage rows (the
// scalar walk with the SSE2 run kernels against the walk in AVX2 lanes).
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <random>
#include <vector>

#include "engine/pixel/solid_row_kernels.h"

namespace {

struct Rows {
    std::vector<uint32_t> pixels;
    std::vector<uint16_t> coverage;
    explicit Rows(size_t count, bool opaque = false) : pixels(count), coverage(count) {
        std::mt19937 rng(3);
        for (size_t i = 0; i < count; ++i) {
            pixels[i] = (opaque ? 0xFF000000u : 0x80000000u) | (rng() & 0x7FFFFFFFu);
            coverage[i] = static_cast<uint16_t>(1 + rng() % 255);
        }
    }
};

// Blends runs of `state.range(0)` pixels, 4096 pixels per iteration.
void RunKernel(benchmark::State& state, SolidRowKernel kernel, bool opaque = false, uint32_t color = 0xFF2060A0u) {
    const uint32_t run = static_cast<uint32_t>(state.range(0));
    Rows rows(4096, opaque);
    for (auto _ : state) {
        for (uint32_t start = 0; start + run <= 4096; start += run) {
            kernel(rows.pixels.data() + start, rows.coverage.data() + start, run, color);
        }
        benchmark::DoNotOptimize(rows.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (4096 / run) * run);
}

void BM_StraightScalar(benchmark::State& state) { RunKernel(state, BlendStraightSrcRowScalar); }
void BM_LerpScalar(benchmark::State& state) { RunKernel(state, LerpRowScalar); }
void BM_StraightOpaqueScalar(benchmark::State& state) { RunKernel(state, BlendStraightSrcRowScalar, true); }
// SRC_OVER of a translucent colour (the translucent shapes of documents).
const uint32_t kTranslucent = 0x992060A0u;
void BM_StraightOverScalar(benchmark::State& state) { RunKernel(state, BlendStraightSrcOverRowScalar, false, kTranslucent); }
BENCHMARK(BM_StraightOverScalar)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(256);
BENCHMARK(BM_StraightScalar)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(256);
BENCHMARK(BM_StraightOpaqueScalar)->Arg(1)->Arg(4)->Arg(256);
BENCHMARK(BM_LerpScalar)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(256);

#if defined(__x86_64__)
void BM_StraightSse2(benchmark::State& state) { RunKernel(state, BlendStraightSrcRowSse2); }
void BM_StraightAvx2(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2");
        return;
    }
    RunKernel(state, BlendStraightSrcRowAvx2);
}
void BM_LerpSse2(benchmark::State& state) { RunKernel(state, LerpRowSse2); }
void BM_LerpAvx2(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2");
        return;
    }
    RunKernel(state, LerpRowAvx2);
}
void BM_StraightOpaqueSse2(benchmark::State& state) { RunKernel(state, BlendStraightSrcRowSse2, true); }
void BM_StraightOpaqueAvx2(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2");
        return;
    }
    RunKernel(state, BlendStraightSrcRowAvx2, true);
}
void BM_StraightOverSse2(benchmark::State& state) { RunKernel(state, BlendStraightSrcOverRowSse2, false, kTranslucent); }
void BM_StraightOverAvx2(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2");
        return;
    }
    RunKernel(state, BlendStraightSrcOverRowAvx2, false, kTranslucent);
}
BENCHMARK(BM_StraightOverSse2)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(256);
BENCHMARK(BM_StraightOverAvx2)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(256);
BENCHMARK(BM_StraightSse2)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(256);
BENCHMARK(BM_StraightOpaqueSse2)->Arg(1)->Arg(4)->Arg(256);
BENCHMARK(BM_StraightOpaqueAvx2)->Arg(1)->Arg(4)->Arg(256);
BENCHMARK(BM_StraightAvx2)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(256);
BENCHMARK(BM_LerpSse2)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(256);
BENCHMARK(BM_LerpAvx2)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(256);

// One pixel at a time: the scalar blend against the single-pixel vector division.
void RunPixelKernel(benchmark::State& state, SolidPixelKernel kernel) {
    Rows rows(4096);
    for (auto _ : state) {
        for (uint32_t i = 0; i < 4096; ++i) rows.pixels[i] = kernel(rows.pixels[i], 0xFF2060A0u, rows.coverage[i]);
        benchmark::DoNotOptimize(rows.pixels.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
void BM_StraightPixelScalar(benchmark::State& state) { RunPixelKernel(state, BlendStraightSrcPixelScalar); }
void BM_StraightPixelSse2(benchmark::State& state) { RunPixelKernel(state, BlendStraightSrcPixelSse2); }
BENCHMARK(BM_StraightPixelScalar);
BENCHMARK(BM_StraightPixelSse2);

// Whole coverage rows through the colour SRC walks, as small shapes leave them: one to three
// partly covered pixels, a full run, one to three partly covered pixels, rows of `state.range(0)`
// pixels on average over opaque pixels, with an opaque colour. Each row's cells are laid anew
// before its walk (the walk clears them), the same copy for every walk.
struct ShapeRows {
    std::vector<uint32_t> pixels;
    std::vector<uint64_t> cells;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    explicit ShapeRows(uint32_t averageLength) : pixels(8192), cells(8192 + 1) {
        std::mt19937_64 rng(11);
        const uint64_t full = SOLID_ROW_FULL_SUM;
        uint32_t at = 0;
        while (true) {
            uint32_t edgeLeft = 1 + rng() % 3, edgeRight = 1 + rng() % 3;
            uint32_t inner = averageLength > 6 ? static_cast<uint32_t>(rng() % (2 * (averageLength - 4))) : 0;
            uint32_t length = edgeLeft + inner + edgeRight;
            if (at + length + 2 > 8192) break;
            uint64_t sum = 0;
            for (uint32_t i = 0; i < length; ++i) {
                uint64_t target = (i < edgeLeft || i >= edgeLeft + inner) ? (rng() % full) : full;
                cells[at + i] = target - sum;
                sum = target;
            }
            cells[at + length] = 0 - sum;
            ranges.push_back({static_cast<int32_t>(at), static_cast<int32_t>(at + length - 1)});
            at += length + 1;
        }
        for (uint32_t& p : pixels) p = 0xFF000000u | static_cast<uint32_t>(rng());
    }
};

void RunWalk(benchmark::State& state, SolidFillRowKernel walk) {
    ShapeRows rows(static_cast<uint32_t>(state.range(0)));
    std::vector<uint64_t> cells = rows.cells;
    size_t pixels = 0;
    for (auto _ : state) {
        for (const auto& range : rows.ranges) {
            // The rasterizer writes a row's cells just before its walk; so does this copy.
            for (int32_t x = range.first; x <= range.second + 1; ++x) cells[x] = rows.cells[x];
            if (walk) walk(rows.pixels.data(), cells.data(), range.first, range.second, 0xFF2060A0u);
            pixels += static_cast<size_t>(range.second - range.first + 1);
        }
        benchmark::DoNotOptimize(rows.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(pixels));
}
// The walks in AVX2 lanes, where the processor has it.
void RunAvx2Walk(benchmark::State& state, SolidFillRowKernel walk) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2");
        return;
    }
    RunWalk(state, walk);
}
void BM_WalkCopyOnly(benchmark::State& state) { RunWalk(state, nullptr); }
void BM_WalkStraightSse2(benchmark::State& state) { RunWalk(state, FillStraightSrcRowSse2); }
void BM_WalkStraightAvx2(benchmark::State& state) { RunAvx2Walk(state, FillStraightSrcRowAvx2); }
void BM_WalkLerpSse2(benchmark::State& state) { RunWalk(state, FillLerpRowSse2); }
void BM_WalkLerpAvx2(benchmark::State& state) { RunAvx2Walk(state, FillLerpRowAvx2); }
BENCHMARK(BM_WalkCopyOnly)->Arg(4)->Arg(12)->Arg(24)->Arg(64)->Arg(300);
BENCHMARK(BM_WalkStraightSse2)->Arg(4)->Arg(12)->Arg(24)->Arg(64)->Arg(300);
BENCHMARK(BM_WalkStraightAvx2)->Arg(4)->Arg(12)->Arg(24)->Arg(64)->Arg(300);
BENCHMARK(BM_WalkLerpSse2)->Arg(4)->Arg(24)->Arg(300);
BENCHMARK(BM_WalkLerpAvx2)->Arg(4)->Arg(24)->Arg(300);
#endif

}  // namespace

BENCHMARK_MAIN();
