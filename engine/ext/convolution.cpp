// The convolutions read the source through the texel samplers (tiling and conversion into the
// working format) and write through the filter stores. Sums are exact integers; an accumulator of
// 32 bits is used only where the kernel's weights prove that no sum can leave that range.
#include "engine/ext/convolution.h"

#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_math.h"
#include "engine/core/engine_globals.h"
#include "engine/ext/filter_frame.h"
#include "engine/pixel/span_setup.h"
#include "engine/pixel/texel_sampler.h"

namespace {

const float kTwoPi = 6.2831855f;

// round(s * 2^24), halves away from zero, saturated to the 64-bit range.
int64_t ToFixed24(float s) {
    float v = s * 16777216.0f;
    v += v < 0.0f ? -0.49999997f : 0.49999997f;
    if (!(v == v)) return 0;
    if (v >= 9.2233715e18f) return INT64_MAX;
    if (v <= -9.2233715e18f) return INT64_MIN;
    return (int64_t)v;
}

// sum * scale / 2^24 truncated towards zero; a product beyond 64 bits saturates.
int64_t ScaleFixed24(int64_t sum, int64_t scale) {
    int64_t product;
    if (__builtin_mul_overflow(sum, scale, &product)) product = ((sum < 0) != (scale < 0)) ? INT64_MIN : INT64_MAX;
    return product / 16777216;
}

// An intermediate value kept as i32; only scales far beyond a normalising one can reach the limits.
int32_t SaturateInt32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

int32_t ClampTo(int64_t v, int32_t high) {
    return v < 0 ? 0 : v > high ? high : (int32_t)v;
}

// The source of a convolution in the working format, through its texel sampler.
void ConvolutionSourceInit(FilterPixelReader* source, ImageObject* src, uint32_t tilingMode, uint32_t workingClass,
                           const EngineContext* context) {
    FilterPixelReaderInit(source, src, FilterWorkingFormat(PIXEL_ORDER_ARGB, workingClass), tilingMode, nullptr, false,
                          context);
}

// Sum of |weight| over a kernel, as a bound of its sums.
int64_t AbsoluteWeightSum(const int16_t* kernel, int32_t length) {
    int64_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum += kernel[i] < 0 ? -(int64_t)kernel[i] : kernel[i];
    return sum;
}

// The tile fill colour as a working-format texel of floats made integers: clamped to [0, 1],
// linearised and premultiplied as the working class asks, times 255 rounded.
void FillTexelOfWorkingClass(int32_t out[4], const float fill[4], uint32_t workingClass) {
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = ClampUnit(fill[i]);
    if (workingClass & 2u) {
        for (int i = 0; i < 3; ++i) c[i] = SrgbToLinearFloat(c[i]);
    }
    if (workingClass & 1u) {
        for (int i = 0; i < 3; ++i) c[i] *= c[3];
    }
    // Channel order of the texels: R, G, B, A.
    for (int i = 0; i < 4; ++i) out[i] = RoundFloatToInt32(c[i] * 255.0f);
}

// sums[i] += weight * values[i] for i < n. Blocks of a fixed length let the compiler use vector
// instructions at its default optimisation level.
template <typename Acc, typename Value>
inline void MultiplyAddRow(Acc* __restrict sums, const Value* __restrict values, Acc weight, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        for (size_t j = 0; j < 16; ++j) sums[i + j] += weight * values[i + j];
    }
    for (; i < n; ++i) sums[i] += weight * values[i];
}

struct SeparableJob {
    int32_t w, h;
    int32_t kernelWidth, kernelHeight;
    int32_t shiftX, shiftY;
    const int16_t* kernelX;
    const int16_t* kernelY;
    int64_t scaleX, scaleY;
    uint32_t limitByAlpha;  // premultiplied working class
    int32_t* intermediate;  // w x h texels of R, G, B, A
    int16_t* rowTexels;     // one source row widened by the kernel, R, G, B, A (0..255 each)
    void* sums;             // w x 4 accumulators of the pass in progress
};

// Tap by tap over the whole row, so that the inner loop runs over contiguous channel values.
template <typename Acc>
void HorizontalRow(const SeparableJob& job, int32_t* out) {
    Acc* sums = static_cast<Acc*>(job.sums);
    const size_t n = (size_t)job.w * 4u;
    for (size_t i = 0; i < n; ++i) sums[i] = 0;
    const int32_t kw = job.kernelWidth;
    for (int32_t k = 0; k < kw; ++k) {
        Acc weight = job.kernelX[kw - 1 - k];
        if (weight == 0) continue;
        MultiplyAddRow<Acc, int16_t>(sums, job.rowTexels + (size_t)k * 4u, weight, n);
    }
    for (size_t i = 0; i < n; ++i) out[i] = SaturateInt32(ScaleFixed24((int64_t)sums[i], job.scaleX));
}

template <typename Acc>
void VerticalRow(const SeparableJob& job, const TiledTexelSource* tiled, int32_t y, FilterStoreTarget* target) {
    Acc* sums = static_cast<Acc*>(job.sums);
    const size_t n = (size_t)job.w * 4u;
    for (size_t i = 0; i < n; ++i) sums[i] = 0;
    const int32_t kh = job.kernelHeight;
    for (int32_t k = 0; k < kh; ++k) {
        Acc weight = job.kernelY[kh - 1 - k];
        if (weight == 0) continue;
        const int32_t* row = TiledTexelRow(tiled, y - job.shiftY + k);
        if (row == tiled->fillTexel) {
            for (size_t i = 0; i < n; i += 4) {
                for (int c = 0; c < 4; ++c) sums[i + c] += weight * row[c];
            }
        } else {
            MultiplyAddRow<Acc, int32_t>(sums, row, weight, n);
        }
    }
    for (int32_t x = 0; x < job.w; ++x) {
        const Acc* s = sums + (size_t)x * 4u;
        int32_t a = ClampTo(ScaleFixed24((int64_t)s[3], job.scaleY), 255);
        int32_t limit = job.limitByAlpha ? a : 255;
        int32_t r = ClampTo(ScaleFixed24((int64_t)s[0], job.scaleY), limit);
        int32_t g = ClampTo(ScaleFixed24((int64_t)s[1], job.scaleY), limit);
        int32_t b = ClampTo(ScaleFixed24((int64_t)s[2], job.scaleY), limit);
        FilterStorePixel(target, x, y, (uint32_t)r, (uint32_t)g, (uint32_t)b, (uint32_t)a);
    }
}

}  // namespace

float BuildGaussianKernel(int16_t* kernel, int32_t* length, float s) {
    int32_t half = *length / 2;
    float amplitude = 16384.0f / sqrtf(kTwoPi * s * s);
    // Deviations just above the single-tap limit would give a centre beyond 16 bits.
    if (!(amplitude <= 32767.0f)) amplitude = 32767.0f;
    float inverseVariance = 1.0f / (s * s);
    for (int32_t i = -half; i <= -1; ++i) {
        float e = expf((float)i * (float)i * -0.5f * inverseVariance);
        int32_t w = RoundFloatToInt32(amplitude * e);
        kernel[half + i] = (int16_t)w;
        kernel[half - i] = (int16_t)w;
    }
    kernel[half] = (int16_t)RoundFloatToInt32(amplitude);

    // The weights grow towards the centre: the first tap of 4 or more bounds what is kept.
    int32_t first = -1;
    for (int32_t i = 0; i <= half; ++i) {
        if (kernel[i] >= 4) {
            first = i;
            break;
        }
    }
    if (first > 0) {
        int32_t kept = 2 * (half - first) + 1;
        for (int32_t i = 0; i < kept; ++i) kernel[i] = kernel[first + i];
        *length = kept;
    }
    // Normalise over the taps kept: a flat image then stays flat at every deviation.
    float sum = 0.0f;
    for (int32_t i = 0; i < *length; ++i) sum += (float)kernel[i];
    return sum;
}

bool SeparableConvolve(ImageObject* dst, ImageObject* src, int32_t kernelWidth, int32_t kernelHeight, int32_t shiftX,
                       int32_t shiftY, const int16_t* kernelX, const int16_t* kernelY, uint32_t tilingMode,
                       EngineContext* context, float scaleX, float scaleY) {
    SeparableJob job;
    job.w = src->width < dst->width ? src->width : dst->width;
    job.h = src->height < dst->height ? src->height : dst->height;
    if (job.w <= 0 || job.h <= 0 || kernelWidth < 1 || kernelHeight < 1) return true;
    job.kernelWidth = kernelWidth;
    job.kernelHeight = kernelHeight;
    job.shiftX = shiftX;
    job.shiftY = shiftY;
    job.kernelX = kernelX;
    job.kernelY = kernelY;
    job.scaleX = ToFixed24(scaleX);
    job.scaleY = ToFixed24(scaleY);

    // Accumulator widths from the largest sum each pass can form.
    int64_t weightsX = AbsoluteWeightSum(kernelX, kernelWidth);
    int64_t weightsY = AbsoluteWeightSum(kernelY, kernelHeight);
    bool narrowX = weightsX * 255 <= INT32_MAX;
    int64_t absScaleX = job.scaleX == INT64_MIN ? INT64_MAX : (job.scaleX < 0 ? -job.scaleX : job.scaleX);
    int64_t largestI = ScaleFixed24(weightsX * 255 + 1, absScaleX);
    int64_t boundY;
    bool narrowY = largestI < INT32_MAX && !__builtin_mul_overflow(largestI + 1, weightsY, &boundY) && boundY <= INT32_MAX;

    size_t texelCount = (size_t)job.w * (size_t)job.h;
    size_t rowLength = (size_t)job.w + (size_t)kernelWidth - 1u;
    job.intermediate = static_cast<int32_t*>(EngineMalloc(texelCount * 4u * sizeof(int32_t)));
    job.rowTexels = static_cast<int16_t*>(EngineMalloc(rowLength * 4u * sizeof(int16_t)));
    job.sums = EngineMalloc((size_t)job.w * 4u * sizeof(int64_t));
    if (job.intermediate == nullptr || job.rowTexels == nullptr || job.sums == nullptr) {
        EngineFree(job.sums);
        EngineFree(job.rowTexels);
        EngineFree(job.intermediate);
        return false;
    }

    uint32_t workingClass = FilterWorkingClass(context);
    job.limitByAlpha = workingClass & 1u;
    FilterPixelReader source;
    ConvolutionSourceInit(&source, src, tilingMode, workingClass, context);

    // Horizontal pass over the rows of the common area; each source row is converted once.
    for (int32_t y = 0; y < job.h; ++y) {
        for (size_t i = 0; i < rowLength; ++i) {
            uint32_t p = FilterPixelRead(&source, (int64_t)i - shiftX, y);
            int16_t* t = job.rowTexels + i * 4u;
            t[0] = (int16_t)((p >> 16) & 255u);
            t[1] = (int16_t)((p >> 8) & 255u);
            t[2] = (int16_t)(p & 255u);
            t[3] = (int16_t)(p >> 24);
        }
        int32_t* out = job.intermediate + (size_t)y * (size_t)job.w * 4u;
        if (narrowX) {
            HorizontalRow<int32_t>(job, out);
        } else {
            HorizontalRow<int64_t>(job, out);
        }
    }

    // Rows beyond the intermediate are tiled on the intermediate; under VG_TILE_FILL they are a
    // row of fill texels convolved horizontally.
    TiledTexelSource tiled;
    EngineMemset(&tiled, 0, sizeof(tiled));
    TiledTexelSourceSetSize(&tiled, job.intermediate, (uint32_t)job.w, (uint32_t)job.h);
    tiled.tilingMode = tilingMode;
    int32_t fill[4];
    FillTexelOfWorkingClass(fill, context->tileFillColor, workingClass);
    for (int c = 0; c < 4; ++c) {
        int64_t s = 0;
        for (int32_t k = 0; k < kernelWidth; ++k) s += (int64_t)kernelX[k] * fill[c];
        tiled.fillTexel[c] = SaturateInt32(ScaleFixed24(s, job.scaleX));
    }

    FilterStoreTarget target;
    FilterStoreTargetInit(&target, dst, workingClass, context->filterChannelMask);
    for (int32_t y = 0; y < job.h; ++y) {
        if (narrowY) {
            VerticalRow<int32_t>(job, &tiled, y, &target);
        } else {
            VerticalRow<int64_t>(job, &tiled, y, &target);
        }
    }

    EngineFree(job.sums);
    EngineFree(job.rowTexels);
    EngineFree(job.intermediate);
    return true;
}

namespace {

// One non-zero tap of a two-dimensional kernel: its whole-pixel offset from the output pixel.
struct KernelTap {
    int64_t dx, dy;
    uint64_t weight;  // a negative weight wraps as in the unsigned sums
};

// Clamps and stores one output pixel of the unsigned sums.
inline void StoreConvolved(FilterStoreTarget* target, int32_t x, int32_t y, const uint64_t s[4], uint64_t scale,
                           bool premultiplied) {
    uint64_t channel[4];
    for (int c = 0; c < 4; ++c) {
        uint64_t product;
        if (__builtin_mul_overflow(s[c], scale, &product)) product = UINT64_MAX;
        channel[c] = product >> 24;
    }
    uint32_t a = channel[3] > 255u ? 255u : (uint32_t)channel[3];
    uint32_t limit = premultiplied ? a : 255u;
    uint32_t r = channel[0] > limit ? limit : (uint32_t)channel[0];
    uint32_t g = channel[1] > limit ? limit : (uint32_t)channel[1];
    uint32_t b = channel[2] > limit ? limit : (uint32_t)channel[2];
    FilterStorePixel(target, x, y, r, g, b, a);
}

inline void AddTexel(uint64_t s[4], uint64_t weight, uint32_t p) {
    s[0] += weight * ((p >> 16) & 255u);
    s[1] += weight * ((p >> 8) & 255u);
    s[2] += weight * (p & 255u);
    s[3] += weight * (p >> 24);
}

}  // namespace

void ConvolveImage(ImageObject* dst, ImageObject* src, const float axes[4], int32_t kernelWidth, int32_t kernelHeight,
                   const int16_t* kernel, uint32_t tilingMode, EngineContext* context, float scale) {
    int32_t w = src->width < dst->width ? src->width : dst->width;
    int32_t h = src->height < dst->height ? src->height : dst->height;
    if (w <= 0 || h <= 0 || kernelWidth < 1 || kernelHeight < 1) return;
    int64_t scaleFixed = ToFixed24(scale);
    if (scaleFixed < 0) scaleFixed = 0;
    // 16.16 steps; the tap positions are formed in 64 bits, so no axis can overflow them.
    int64_t a0 = RoundFloatToInt32(axes[0] * 65536.0f);
    int64_t a1 = RoundFloatToInt32(axes[1] * 65536.0f);
    int64_t a2 = RoundFloatToInt32(axes[2] * 65536.0f);
    int64_t a3 = RoundFloatToInt32(axes[3] * 65536.0f);
    int32_t hw = kernelWidth / 2;
    int32_t hh = kernelHeight / 2;

    uint32_t workingClass = FilterWorkingClass(context);
    bool premultiplied = (workingClass & 1u) != 0;
    FilterPixelReader source;
    ConvolutionSourceInit(&source, src, tilingMode, workingClass, context);
    FilterStoreTarget target;
    FilterStoreTargetInit(&target, dst, workingClass, context->filterChannelMask);

    // The output pixel's position has no fraction, so each tap lies a fixed whole number of
    // pixels away: round((x << 16) + offset) = x + round(offset). With the taps listed and the
    // source converted once, each tap costs one read; both are optional, the per-tap sampling
    // below gives the same values when memory is short.
    size_t texelCount = (size_t)src->width * (size_t)src->height;
    uint32_t* texels = static_cast<uint32_t*>(EngineMalloc(texelCount * sizeof(uint32_t)));
    KernelTap* taps =
        texels ? static_cast<KernelTap*>(EngineMalloc((size_t)kernelWidth * (size_t)kernelHeight * sizeof(KernelTap)))
               : nullptr;
    if (texels == nullptr || taps == nullptr) {
        EngineFree(texels);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint64_t s[4] = {0, 0, 0, 0};
                for (int32_t j = 0; j < kernelHeight; ++j) {
                    for (int32_t i = 0; i < kernelWidth; ++i) {
                        int32_t weight = kernel[j * kernelWidth + i];
                        if (weight == 0) continue;
                        int64_t px = ((int64_t)x << 16) + (i - hw) * a0 + (j - hh) * a2;
                        int64_t py = ((int64_t)y << 16) + (i - hw) * a1 + (j - hh) * a3;
                        uint32_t p = FilterPixelRead(&source, (px + 0x8000) >> 16, (py + 0x8000) >> 16);
                        AddTexel(s, (uint64_t)(int64_t)weight, p);
                    }
                }
                StoreConvolved(&target, x, y, s, (uint64_t)scaleFixed, premultiplied);
            }
        }
        return;
    }

    int32_t srcWidth = src->width;
    int32_t srcHeight = src->height;
    for (int32_t y = 0; y < srcHeight; ++y) {
        uint32_t* row = texels + (size_t)y * (size_t)srcWidth;
        for (int32_t x = 0; x < srcWidth; ++x) row[x] = FilterPixelRead(&source, x, y);
    }
    uint32_t fillTexel = source.fill;
    size_t tapCount = 0;
    int64_t minDx = 0, maxDx = 0, minDy = 0, maxDy = 0;
    for (int32_t j = 0; j < kernelHeight; ++j) {
        for (int32_t i = 0; i < kernelWidth; ++i) {
            int32_t weight = kernel[j * kernelWidth + i];
            if (weight == 0) continue;
            KernelTap tap;
            tap.dx = ((i - hw) * a0 + (j - hh) * a2 + 0x8000) >> 16;
            tap.dy = ((i - hw) * a1 + (j - hh) * a3 + 0x8000) >> 16;
            tap.weight = (uint64_t)(int64_t)weight;
            if (tapCount == 0 || tap.dx < minDx) minDx = tap.dx;
            if (tapCount == 0 || tap.dx > maxDx) maxDx = tap.dx;
            if (tapCount == 0 || tap.dy < minDy) minDy = tap.dy;
            if (tapCount == 0 || tap.dy > maxDy) maxDy = tap.dy;
            taps[tapCount++] = tap;
        }
    }
    // Reading only the copy also makes the destination safe to share storage with the source.
    for (int32_t y = 0; y < h; ++y) {
        bool rowInside = y + minDy >= 0 && y + maxDy < srcHeight;
        for (int32_t x = 0; x < w; ++x) {
            uint64_t s[4] = {0, 0, 0, 0};
            if (rowInside && x + minDx >= 0 && x + maxDx < srcWidth) {
                const uint32_t* centre = texels + (size_t)y * (size_t)srcWidth + x;
                for (size_t t = 0; t < tapCount; ++t) {
                    AddTexel(s, taps[t].weight, centre[taps[t].dy * srcWidth + taps[t].dx]);
                }
            } else {
                for (size_t t = 0; t < tapCount; ++t) {
                    int32_t column = FilterTileIndex(x + taps[t].dx, srcWidth, tilingMode);
                    int32_t row = FilterTileIndex(y + taps[t].dy, srcHeight, tilingMode);
                    uint32_t p = (column < 0 || row < 0) ? fillTexel : texels[(size_t)row * (size_t)srcWidth + column];
                    AddTexel(s, taps[t].weight, p);
                }
            }
            StoreConvolved(&target, x, y, s, (uint64_t)scaleFixed, premultiplied);
        }
    }
    EngineFree(taps);
    EngineFree(texels);
}
