// Throughput of clearing a 4096 x 4096 surface (vgClear) and of copying it out with a red/blue
// swap (quorSurfaceCopy), in bytes of pixels per second.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/openvg.h"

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

// quorSurfaceCopy with red/blue swap of a 4096 x 4096 surface. TO FILL IN once the runtime's
// surface copy exists: create the surface with quorSurfaceCreate after quorInit, clear it, then
// time quorSurfaceCopy(surface, destination, 1, 0) into a 4-byte aligned buffer of
// kSurfaceBytes and report SetBytesProcessed(iterations * kSurfaceBytes).
void BM_SurfaceCopyWithSwap(benchmark::State& state) {
    state.SkipWithError("quorSurfaceCopy is not built yet; benchmark to be filled in");
    for (auto _ : state) {
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSurfaceBytes);
}
BENCHMARK(BM_SurfaceCopyWithSwap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
