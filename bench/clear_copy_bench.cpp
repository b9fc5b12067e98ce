// Throughput of clearing a 4096 x 4096 surface (vgClear) and of copying it out with a red/blue
// swap (quorSurfaceCopy), in bytes of pixels per second.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <vector>

#include "engine/api/engine_contexts.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "karvane_svg.h"

namespace {

const int32_t kSide = 4096;
const int64_t kSurfaceBytes = int64_t(kSide) * kSide * 4;

// One engine context bound to one 4096 x 4096 sARGB surface for the length of a benchmark.
struct BoundSurface {
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    bool Open() {
        if (EngineInit() != VG_TRUE) return false;
        context = EngineContextCreate(nullptr);
        surface = context ? EngineSurfaceCreate(kSide, kSide, VG_FALSE, VG_FALSE, VG_FALSE) : nullptr;
        return surface && EngineMakeCurrent(context, surface) == VG_TRUE;
    }
    ~BoundSurface() {
        EngineMakeCurrent(nullptr, nullptr);
        if (surface) EngineSurfaceDestroy(surface);
        if (context) EngineContextDestroy(context);
        EngineDone();
    }
};

void RunClear(benchmark::State& state, const VGfloat colour[4], VGint x, VGint y, VGint width, VGint height) {
    BoundSurface bound;
    if (!bound.Open()) {
        state.SkipWithError("engine surface could not be created");
        return;
    }
    vgSetfv(VG_CLEAR_COLOR, 4, colour);
    for (auto _ : state) {
        vgClear(x, y, width, height);
        benchmark::ClobberMemory();
    }
    if (vgGetError() != VG_NO_ERROR) state.SkipWithError("vgClear reported an error");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(width) * height * 4);
}

// A colour whose four bytes differ: the general word fill.
void BM_ClearWholeSurface(benchmark::State& state) {
    const VGfloat colour[4] = {1.0f, 0.5f, 0.25f, 0.75f};
    RunClear(state, colour, 0, 0, kSide, kSide);
}
BENCHMARK(BM_ClearWholeSurface)->Unit(benchmark::kMillisecond);

// Opaque white: every byte 0xFF, filled as bytes.
void BM_ClearWholeSurfaceUniformBytes(benchmark::State& state) {
    const VGfloat colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    RunClear(state, colour, 0, 0, kSide, kSide);
}
BENCHMARK(BM_ClearWholeSurfaceUniformBytes)->Unit(benchmark::kMillisecond);

// Rows that are not full width: filled row by row.
void BM_ClearInsetRectangle(benchmark::State& state) {
    const VGfloat colour[4] = {1.0f, 0.5f, 0.25f, 0.75f};
    RunClear(state, colour, 1, 1, kSide - 2, kSide - 2);
}
BENCHMARK(BM_ClearInsetRectangle)->Unit(benchmark::kMillisecond);

// Copy-out through the public interface: plain block copy, and with the red/blue swap.
void SurfaceCopy(benchmark::State& state, uint32_t redBlueSwap) {
    if (quorInit(1920, 1080, 96.0f) != 0) {
        state.SkipWithError("quorInit failed");
        return;
    }
    uint32_t surface = quorSurfaceCreate(kSide, kSide);
    std::vector<uint32_t> destination(size_t(kSide) * kSide);
    if (!surface || quorSurfaceClear(surface, 0.25f, 0.5f, 0.75f, 1.0f) != 0) {
        state.SkipWithError("surface set-up failed");
        quorDone();
        return;
    }
    for (auto _ : state) {
        if (quorSurfaceCopy(surface, destination.data(), redBlueSwap, 0) != 0) state.SkipWithError("copy failed");
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSurfaceBytes);
    quorDone();
}

void BM_SurfaceCopy(benchmark::State& state) { SurfaceCopy(state, 0); }
BENCHMARK(BM_SurfaceCopy)->Unit(benchmark::kMillisecond);

void BM_SurfaceCopyWithSwap(benchmark::State& state) { SurfaceCopy(state, 1); }
BENCHMARK(BM_SurfaceCopyWithSwap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
