// Entry point, exact worker and box approximation of the Gaussian blur. The exact worker builds
// its one-dimensional kernels in the context's kernel scratch, so only the two-dimensional kernel
// of the axis form is allocated per call.
#include "engine/ext/gaussian_blur.h"

#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/core/engine_globals.h"
#include "engine/ext/convolution.h"
#include "engine/ext/filter_frame.h"
#include "engine/pixel/texel_sampler.h"

namespace {

const float kTwoPi = 6.2831855f;
const float kFloatEpsilon = 1.1920929e-7f;
// Box sizes beyond this come only from absurd axis lengths; they are limited so that the line
// buffer and the running sums stay bounded (a box of this size already averages over more
// than any image line).
const int32_t kMaxBoxSize = 16383;

// Box extents (pixels before, pixels after) of the three passes for a box size d.
struct BoxExtents {
    int32_t before[3];
    int32_t after[3];
};

BoxExtents BoxExtentsFor(int32_t d) {
    BoxExtents e = {{0, 0, 0}, {0, 0, 0}};
    if (d <= 0) return e;
    if (d & 1) {
        for (int i = 0; i < 3; ++i) e.before[i] = e.after[i] = (d - 1) / 2;
    } else {
        e.before[0] = d / 2;
        e.after[0] = d / 2 - 1;
        e.before[1] = d / 2 - 1;
        e.after[1] = d / 2;
        e.before[2] = d / 2;
        e.after[2] = d / 2;
    }
    return e;
}

int32_t LargestExtent(const BoxExtents& e) {
    int32_t m = 0;
    for (int i = 0; i < 3; ++i) {
        if (e.before[i] > m) m = e.before[i];
        if (e.after[i] > m) m = e.after[i];
    }
    return m;
}

int32_t BoxSizeFor(float s) {
    float d = floorf(s * 0.75f * sqrtf(kTwoPi) + 0.5f);
    if (!(d > 0.0f)) return 0;
    return d >= (float)kMaxBoxSize ? kMaxBoxSize : (int32_t)d;
}

}  // namespace

BoxDivisor BoxDivisorFor(uint32_t n) {
    BoxDivisor d;
    d.n = n < 1 ? 1 : n;
    d.shift = 0;
    d.reciprocal = 0;
    d.bias = 0;
    if (d.n <= 257) {
        // b = bit length of 255 n; the reciprocal floor(2^(64 - b) / n) keeps S x r inside 64 bits.
        uint32_t bits = 64u - (uint32_t)__builtin_clzll(255ull * d.n);
        d.shift = 64u - bits;
        d.reciprocal = (1ull << d.shift) / d.n;
        d.bias = (1ull << (63u - bits)) - 1u;
    }
    return d;
}

namespace {

// Columns handled together by a vertical pass: one cache line of pixels per row.
const int32_t kBoxLanes = 16;

// One box pass over `lanes` lines side by side, in place: line c starts at lines + c and its
// pixels are `step` apart, `length` of them. `buffer` holds (before + length + after) x lanes
// entries, lane-interleaved. Several lanes let the vertical passes read whole cache lines.
void BoxPassLines(uint32_t* lines, int32_t lanes, size_t step, int32_t length, int32_t before, int32_t after,
                  uint32_t tilingMode, uint32_t fillPixel, uint32_t* buffer) {
    int32_t n = before + after + 1;
    if (n < 2) return;
    int32_t total = before + length + after;
    for (int32_t i = 0; i < total; ++i) {
        int32_t index = i - before;
        bool inside = (index >= 0 && index < length) || TileTexelIndex(&index, length, false, 0, tilingMode);
        uint32_t* entry = buffer + (size_t)i * (size_t)lanes;
        if (inside) {
            const uint32_t* source = lines + (size_t)index * step;
            for (int32_t c = 0; c < lanes; ++c) entry[c] = source[c];
        } else {
            for (int32_t c = 0; c < lanes; ++c) entry[c] = fillPixel;
        }
    }
    BoxDivisor divisor = BoxDivisorFor((uint32_t)n);
    uint64_t sums[kBoxLanes][4] = {};
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t* entry = buffer + (size_t)i * (size_t)lanes;
        for (int32_t c = 0; c < lanes; ++c) {
            for (int b = 0; b < 4; ++b) sums[c][b] += (entry[c] >> (8 * b)) & 255u;
        }
    }
    for (int32_t k = 0; k < length; ++k) {
        uint32_t* target = lines + (size_t)k * step;
        for (int32_t c = 0; c < lanes; ++c) {
            uint32_t out = 0;
            for (int b = 0; b < 4; ++b) out |= BoxDivide(divisor, sums[c][b]) << (8 * b);
            target[c] = out;
        }
        // The window moves on only while a pixel is left: entry k + n lies past the buffer's
        // content after the last pixel.
        if (k + 1 < length) {
            const uint32_t* incoming = buffer + (size_t)(k + n) * (size_t)lanes;
            const uint32_t* outgoing = buffer + (size_t)k * (size_t)lanes;
            for (int32_t c = 0; c < lanes; ++c) {
                for (int b = 0; b < 4; ++b) {
                    sums[c][b] += ((incoming[c] >> (8 * b)) & 255u) - (uint64_t)((outgoing[c] >> (8 * b)) & 255u);
                }
            }
        }
    }
}

// 1 / sum, rounded up to the 8.24 fixed point in which the convolutions apply it. Rounding up
// makes the product of the scale and the weights' sum at least one, so a flat image keeps its
// exact value through both truncating passes (and, sums being below 2^16, never gains one).
float NormalisingScale(float sum) {
    if (!(sum >= 1.0f)) return 1.0f / (sum < kFloatEpsilon ? kFloatEpsilon : sum);
    uint64_t total = (uint64_t)sum;
    uint64_t fixed = ((1ull << 24) + total - 1u) / total;
    return (float)fixed / 16777216.0f;
}

float AxisLength(float x, float y) {
    float length = sqrtf(x * x + y * y);
    return length > kFloatEpsilon ? length : 0.0f;
}

// The two-dimensional Gaussian along the given axes; false when the kernel cannot be allocated.
bool Convolve2D(ImageObject* dst, ImageObject* src, const float* axes, uint32_t tilingMode, EngineContext* context,
                float sx, float sy, int32_t nX, int32_t nY) {
    int16_t* kernel = static_cast<int16_t*>(EngineMalloc((size_t)nX * (size_t)nY * sizeof(int16_t)));
    if (kernel == nullptr) return false;
    int32_t hX = nX / 2;
    int32_t hY = nY / 2;
    float kx = 1.0f / sqrtf(kTwoPi * sx * sx);
    float ky = 1.0f / sqrtf(kTwoPi * sy * sy);
    float amplitude = ky * kx * 16384.0f;
    // Below sx * sy of about 0.08 the centre would not fit in 16 bits; the kernel is scaled down
    // instead, which the normalisation by the sum cancels.
    if (!(amplitude <= 32767.0f)) amplitude = 32767.0f;
    float inverseX = 1.0f / (sx * sx);
    float inverseY = 1.0f / (sy * sy);
    int32_t keptX = -1;  // largest |i| and |j| holding a weight of 4 or more
    int32_t keptY = -1;
    for (int32_t j = -hY; j <= hY; ++j) {
        float rowFactor = expf((float)j * (float)j * -0.5f * inverseY) * amplitude;
        int16_t* row = kernel + (size_t)(j + hY) * (size_t)nX;
        for (int32_t i = -hX; i <= hX; ++i) {
            int32_t w = RoundFloatToInt32(rowFactor * expf((float)i * (float)i * -0.5f * inverseX));
            row[i + hX] = (int16_t)w;
            if (w >= 4) {
                int32_t ai = i < 0 ? -i : i;
                int32_t aj = j < 0 ? -j : j;
                if (ai > keptX) keptX = ai;
                if (aj > keptY) keptY = aj;
            }
        }
    }
    int32_t width = nX;
    int32_t height = nY;
    if (keptX >= 0) {
        // The smallest centred rectangle that holds every weight of 4 or more.
        width = 2 * keptX + 1;
        height = 2 * keptY + 1;
        for (int32_t j = 0; j < height; ++j) {
            const int16_t* from = kernel + (size_t)(hY - keptY + j) * (size_t)nX + (hX - keptX);
            int16_t* to = kernel + (size_t)j * (size_t)width;
            for (int32_t i = 0; i < width; ++i) to[i] = from[i];
        }
    }
    // Normalised over the weights kept, as the one-dimensional kernels are.
    float sum = 0.0f;
    for (int32_t i = 0; i < width * height; ++i) sum += (float)kernel[i];
    ConvolveImage(dst, src, axes, width, height, kernel, tilingMode, context, NormalisingScale(sum));
    EngineFree(kernel);
    return true;
}

}  // namespace

uint32_t BoxAverage(uint64_t sum, uint32_t n) {
    BoxDivisor divisor = BoxDivisorFor(n);
    return BoxDivide(divisor, sum);
}

int32_t GaussianKernelLength(const EngineContext* context, float s) {
    if (!(s > 0.199477f)) return 1;
    float extent = context->gaussianKernelExtent * 2.0f;
    float e = floorf(extent + 0.49999997f);
    float t = floorf(e * s);
    int64_t capacity = context->kernelScratchLength;
    int64_t taps = t >= (float)capacity ? capacity : (int64_t)t;
    if (taps < 0) taps = 0;
    int64_t length = (taps & 1) ? taps + 2 : taps + 1;  // the odd one of t + 1 and t + 2
    if (length > capacity) length = capacity;
    return length < 1 ? 1 : (int32_t)length;
}

bool GaussianBlurWorker(ImageObject* dst, ImageObject* src, const float* axes, uint32_t tilingMode,
                        EngineContext* context, float sx, float sy) {
    int32_t nX = GaussianKernelLength(context, sx);
    int32_t nY = GaussianKernelLength(context, sy);
    int16_t* kernelX = reinterpret_cast<int16_t*>(context->kernelScratchX);
    int16_t* kernelY = reinterpret_cast<int16_t*>(context->kernelScratchY);

    if (axes == nullptr) {
        float sumX = 1.0f;
        float sumY = 1.0f;
        if (nX == 1) {
            kernelX[0] = 1;
        } else {
            sumX = BuildGaussianKernel(kernelX, &nX, sx);
        }
        if (nY == 1) {
            kernelY[0] = 1;
        } else {
            sumY = BuildGaussianKernel(kernelY, &nY, sy);
        }
        return SeparableConvolve(dst, src, nX, nY, nX / 2, nY / 2, kernelX, kernelY, tilingMode, context,
                                 NormalisingScale(sumX), NormalisingScale(sumY));
    }

    if (nX == 1 && nY == 1) {
        kernelX[0] = 1;
        ConvolveImage(dst, src, axes, 1, 1, kernelX, tilingMode, context, 1.0f);
        return true;
    }
    if (nX == 1 || nY == 1) {
        bool alongX = nY == 1;
        int32_t length = alongX ? nX : nY;
        float sum = BuildGaussianKernel(kernelX, &length, alongX ? sx : sy);
        ConvolveImage(dst, src, axes, alongX ? length : 1, alongX ? 1 : length, kernelX, tilingMode, context,
                      NormalisingScale(sum));
        return true;
    }

    float centre = 16384.0f / (sy * sx * kTwoPi);
    if (centre >= 3.0f) return Convolve2D(dst, src, axes, tilingMode, context, sx, sy, nX, nY);

    // Too wide for a kernel whose centre keeps precision: boxes along the axis nearer to each
    // image axis, with the deviations scaled by the axis lengths.
    float len1 = AxisLength(axes[0], axes[1]);
    float len2 = AxisLength(axes[2], axes[3]);
    float theta = len1 > 0.0f ? atan2f(axes[1] / len1, axes[0] / len1) : 0.0f;
    float absTheta = fabsf(theta);
    float d0 = fminf(absTheta, fabsf(absTheta - 3.14159265f));
    float d1 = fabsf(absTheta - 1.57079633f);
    float boxX = d0 < d1 ? len1 * sx : len2 * sy;
    float boxY = d0 < d1 ? len2 * sy : len1 * sx;
    return GaussianBlurBoxApprox(dst, src, tilingMode, context, boxX, boxY);
}

bool GaussianBlurBoxApprox(ImageObject* dst, ImageObject* src, uint32_t tilingMode, EngineContext* context, float sx,
                           float sy) {
    int32_t w = src->width < dst->width ? src->width : dst->width;
    int32_t h = src->height < dst->height ? src->height : dst->height;
    if (w <= 0 || h <= 0) return true;
    BoxExtents extX = BoxExtentsFor(BoxSizeFor(sx));
    BoxExtents extY = BoxExtentsFor(BoxSizeFor(sy));
    int64_t lineX = (int64_t)w + 2 * (int64_t)LargestExtent(extX);
    int64_t lineY = ((int64_t)h + 2 * (int64_t)LargestExtent(extY)) * kBoxLanes;
    int64_t lineLength = lineX > lineY ? lineX : lineY;
    uint32_t* buffer = static_cast<uint32_t*>(EngineMalloc((size_t)lineLength * sizeof(uint32_t)));
    if (buffer == nullptr) return false;

    uint32_t orderKind = IsPixelFormat(dst->format) ? PixelFormatTable[PixelFormatIndex(dst->format)].orderKind
                                                    : (uint32_t)PIXEL_ORDER_ARGB;
    VGImageFormat workingFormat = FilterWorkingFormat(orderKind, FilterWorkingClass(context));
    ImageObject temporary;
    if (!ImageObjectInit(&temporary, workingFormat, 1, 0, 0, w, h, 0, context)) {
        EngineFree(buffer);
        return false;
    }
    uint32_t fillPixel = PackColor(context->tileFillColor, PixelFormatIndex(workingFormat));
    PixelCopyConvert(temporary.pixels, workingFormat, (int32_t)temporary.stride, 0, 0, src->pixels,
                     (VGImageFormat)src->format, (int32_t)src->stride, src->offsetX, src->offsetY, (uint32_t)w,
                     (uint32_t)h);

    uint32_t* pixels = reinterpret_cast<uint32_t*>(temporary.pixels);
    for (int pass = 0; pass < 3; ++pass) {
        for (int32_t y = 0; y < h; ++y) {
            BoxPassLines(pixels + (size_t)y * (size_t)w, 1, 1, w, extX.before[pass], extX.after[pass], tilingMode,
                         fillPixel, buffer);
        }
        for (int32_t x = 0; x < w; x += kBoxLanes) {
            int32_t lanes = w - x < kBoxLanes ? w - x : kBoxLanes;
            BoxPassLines(pixels + x, lanes, (size_t)w, h, extY.before[pass], extY.after[pass], tilingMode, fillPixel,
                         buffer);
        }
    }

    CopyImageMasked(&temporary, dst, context->filterChannelMask);
    ImageObjectFreeStorage(&temporary);
    EngineFree(buffer);
    return true;
}

void vgGaussianBlurTVX(VGImage dst, VGImage src, const VGfloat* axes, VGTilingMode tilingMode, VGboolean approximate,
                       VGfloat stdDeviationX, VGfloat stdDeviationY) {
    EngineContext* context = nullptr;
    ImageObject* dstImage = nullptr;
    ImageObject* srcImage = nullptr;
    if (!FilterBeginCall(&context, dst, src, &dstImage, &srcImage)) return;
    float sx = FilterSanitizeFloat(stdDeviationX);
    float sy = FilterSanitizeFloat(stdDeviationY);
    float largest = (float)context->maxGaussianStdDeviation;
    if (!(sx > 0.0f) || !(sy > 0.0f) || sx > largest || sy > largest) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    if (!FilterIsTilingMode((uint32_t)tilingMode) || (axes != nullptr && !IsAlignedPointer(axes, 4))) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    if (FilterImagesInUse(context, dstImage, srcImage)) return;
    float axisValues[4];
    if (axes != nullptr) {
        for (int i = 0; i < 4; ++i) axisValues[i] = FilterSanitizeFloat(axes[i]);
    }
    bool ok = (axes == nullptr && approximate)
                  ? GaussianBlurBoxApprox(dstImage, srcImage, (uint32_t)tilingMode, context, sx, sy)
                  : GaussianBlurWorker(dstImage, srcImage, axes ? axisValues : nullptr, (uint32_t)tilingMode, context,
                                       sx, sy);
    if (!ok) ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
}
