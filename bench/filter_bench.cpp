// Throughput of the image filters on a 1024 x 1024 sARGB_8888 image of noise, in pixels per second:
// the exact Gaussian blur and its box approximation at deviations 4 and 32, the colour matrix
// (the direct ARGB loop and the sampler path of another channel order), and a 5 x 5 convolution
// (two-dimensional along the image axes, and separable).
#include <benchmark/benchmark.h>
#include <stdint.h>

#include "bench_support.h"
#include "engine/base/openvg.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "engine/ext/color_matrix.h"
#include "engine/ext/convolution.h"
#include "engine/ext/gaussian_blur.h"

namespace {

const int32_t kSide = 1024;

// Two 1024 x 1024 images in a bound context; the source holds opaque noise.
struct FilterScene {
    BoundEngine engine;
    VGImage src = 0;
    VGImage dst = 0;

    bool Open(VGImageFormat format) {
        if (!engine.Ready()) return false;
        src = vgCreateImage(format, kSide, kSide, VG_IMAGE_QUALITY_NONANTIALIASED);
        dst = vgCreateImage(format, kSide, kSide, VG_IMAGE_QUALITY_NONANTIALIASED);
        if (src == 0 || dst == 0) return false;
        uint32_t* pixels = reinterpret_cast<uint32_t*>(Image(src)->pixels);
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int64_t i = 0; i < int64_t(kSide) * kSide; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            pixels[i] = (uint32_t)(state >> 16) | 0xFF000000u;
        }
        return vgGetError() == VG_NO_ERROR;
    }
    ImageObject* Image(VGImage handle) { return static_cast<ImageObject*>(HandleObject(engine.context, handle)); }

    ~FilterScene() {
        if (dst) vgDestroyImage(dst);
        if (src) vgDestroyImage(src);
    }
};

void Finish(benchmark::State& state) {
    if (vgGetError() != VG_NO_ERROR) state.SkipWithError("the filter reported an error");
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// Arguments: deviation, then 0 for the exact blur or 1 for the box approximation.
void BM_GaussianBlur(benchmark::State& state) {
    FilterScene scene;
    if (!scene.Open(VG_sARGB_8888)) return state.SkipWithError("scene could not be created");
    float s = (float)state.range(0);
    VGboolean approximate = state.range(1) ? VG_TRUE : VG_FALSE;
    for (auto _ : state) {
        vgGaussianBlurTVX(scene.dst, scene.src, nullptr, VG_TILE_PAD, approximate, s, s);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_GaussianBlur)->Args({4, 0})->Args({32, 0})->Args({4, 1})->Args({32, 1})->Unit(benchmark::kMillisecond);

const float kMixing[20] = {0.3f, -0.2f, 0.5f,  0.1f,  0.6f,  0.9f,  -0.4f, 0.2f,  0.1f,  0.2f,
                           1.3f, 0.05f, -0.1f, 0.25f, 0.15f, 0.75f, 0.02f, -0.1f, 0.3f,  0.05f};

void BM_ColorMatrix(benchmark::State& state) {
    FilterScene scene;
    if (!scene.Open(state.range(0) ? VG_sRGBA_8888 : VG_sARGB_8888)) {
        return state.SkipWithError("scene could not be created");
    }
    for (auto _ : state) {
        vgColorMatrixTVX(scene.dst, scene.src, kMixing);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
// 0: whole sARGB images (direct loop); 1: sRGBA images (sampler and stores).
BENCHMARK(BM_ColorMatrix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const int16_t kKernel5x5[25] = {1, 4, 6, 4, 1, 4, 16, 24, 16, 4, 6, 24, 36, 24, 6, 4, 16, 24, 16, 4, 1, 4, 6, 4, 1};
const int16_t kKernel5[5] = {1, 4, 6, 4, 1};

void BM_Convolve5x5(benchmark::State& state) {
    FilterScene scene;
    if (!scene.Open(VG_sARGB_8888)) return state.SkipWithError("scene could not be created");
    const float axes[4] = {1, 0, 0, 1};
    for (auto _ : state) {
        ConvolveImage(scene.Image(scene.dst), scene.Image(scene.src), axes, 5, 5, kKernel5x5, VG_TILE_PAD,
                      scene.engine.context, 1.0f / 256.0f);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_Convolve5x5)->Unit(benchmark::kMillisecond);

void BM_SeparableConvolve5x5(benchmark::State& state) {
    FilterScene scene;
    if (!scene.Open(VG_sARGB_8888)) return state.SkipWithError("scene could not be created");
    for (auto _ : state) {
        SeparableConvolve(scene.Image(scene.dst), scene.Image(scene.src), 5, 5, 2, 2, kKernel5, kKernel5, VG_TILE_PAD,
                          scene.engine.context, 1.0f / 16.0f, 1.0f / 16.0f);
        benchmark::ClobberMemory();
    }
    Finish(state);
}
BENCHMARK(BM_SeparableConvolve5x5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
