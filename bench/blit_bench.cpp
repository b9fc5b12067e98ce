// Throughput of the direct image blits through vgDrawImage: the MULTIPLY blit with which the SVG
// layer composites a 1024 x 1024 group-opacity layer (straight sARGB, SRC_OVER, paint alpha 0.5,
// whole-pixel placement), and a bilinear scaled blit of a 512 x 512 image onto 1024 x 1024
// (NORMAL, SRC_OVER), in destination pixels per second.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include "engine/api/engine_contexts.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"

namespace {

const int32_t kSide = 1024;

// One context bound to a 1024 x 1024 sARGB surface and one image filled with translucent bands
// (by binding it as the surface and clearing), for the length of a benchmark.
struct BlitScene {
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    VGImage image = 0;
    VGPaint paint = 0;

    bool Open(int32_t imageSide) {
        if (EngineInit() != VG_TRUE) return false;
        context = EngineContextCreate(nullptr);
        surface = context ? EngineSurfaceCreate(kSide, kSide, VG_FALSE, VG_FALSE, VG_FALSE) : nullptr;
        if (surface == nullptr || EngineMakeCurrent(context, surface) != VG_TRUE) return false;
        const VGfloat background[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        vgSetfv(VG_CLEAR_COLOR, 4, background);
        vgClear(0, 0, kSide, kSide);
        image = vgCreateImage(VG_sARGB_8888, imageSide, imageSide, VG_IMAGE_QUALITY_BETTER);
        DrawingSurface* target = image ? EngineSurfaceCreateFromImage(image, VG_FALSE) : nullptr;
        if (target == nullptr || EngineMakeCurrent(context, target) != VG_TRUE) return false;
        for (int32_t band = 0; band < 8; ++band) {
            const VGfloat colour[4] = {band / 7.0f, 0.5f, 1.0f - band / 7.0f, 0.25f + band * 0.1f};
            vgSetfv(VG_CLEAR_COLOR, 4, colour);
            vgClear(0, band * imageSide / 8, imageSide, imageSide / 8);
        }
        EngineMakeCurrent(context, surface);
        EngineSurfaceDestroy(target);
        paint = vgCreatePaint();
        const VGfloat opacity[4] = {1.0f, 1.0f, 1.0f, 0.5f};
        vgSetParameterfv(paint, VG_PAINT_COLOR, 4, opacity);
        vgSetPaint(paint, VG_FILL_PATH);
        vgSeti(VG_BLEND_MODE, VG_BLEND_SRC_OVER);
        vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
        return vgGetError() == VG_NO_ERROR;
    }

    ~BlitScene() {
        if (paint) vgDestroyPaint(paint);
        if (image) vgDestroyImage(image);
        EngineMakeCurrent(nullptr, nullptr);
        if (surface) EngineSurfaceDestroy(surface);
        if (context) EngineContextDestroy(context);
        EngineDone();
    }
};

void BM_MultiplyLayerBlit(benchmark::State& state) {
    BlitScene scene;
    if (!scene.Open(kSide)) {
        state.SkipWithError("engine scene could not be created");
        return;
    }
    vgSeti(VG_IMAGE_MODE, VG_DRAW_IMAGE_MULTIPLY);
    vgLoadIdentity();
    for (auto _ : state) {
        vgDrawImage(scene.image);
        benchmark::ClobberMemory();
    }
    if (vgGetError() != VG_NO_ERROR) state.SkipWithError("vgDrawImage failed");
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_MultiplyLayerBlit)->Unit(benchmark::kMillisecond);

void BM_ScaledBilinearBlit(benchmark::State& state) {
    BlitScene scene;
    if (!scene.Open(kSide / 2)) {
        state.SkipWithError("engine scene could not be created");
        return;
    }
    vgSeti(VG_IMAGE_MODE, VG_DRAW_IMAGE_NORMAL);
    vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_BETTER);
    vgLoadIdentity();
    vgScale(1.999f, 1.999f);  // not a whole multiple, so every pixel is a real bilinear blend
    for (auto _ : state) {
        vgDrawImage(scene.image);
        benchmark::ClobberMemory();
    }
    if (vgGetError() != VG_NO_ERROR) state.SkipWithError("vgDrawImage failed");
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_ScaledBilinearBlit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
