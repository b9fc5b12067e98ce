// Direct image blit. The eligibility test is pure; the blit itself walks the destination rows of
// the box (bottom row first, which in memory runs towards lower addresses) and never writes
// outside the surface, even for a box the caller should not have passed.
#include "engine/pixel/blit_direct.h"

#include <float.h>
#include <math.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/pixel/blit_scaled.h"
#include "engine/pixel/paint_setup.h"
#include "engine/pixel/span_setup.h"

namespace {

bool UnitScale(const float* m) {
    return fabsf(m[0] - 1.0f) <= FLT_EPSILON && fabsf(m[4] - 1.0f) <= FLT_EPSILON;
}

// Measured to the integer toward zero only: 3.04 qualifies (drawn at 3), 2.96 does not.
bool WholePixelTranslation(const float* m) {
    return fabsf(truncf(m[2]) - m[2]) < 0.0625f && fabsf(truncf(m[5]) - m[5]) < 0.0625f;
}

bool IsSrcOrSrcOver(uint32_t blend) {
    return blend == VG_BLEND_SRC || blend == VG_BLEND_SRC_OVER;
}

// A destination rectangle [x0, x1) x [y0, y1) in device pixels (rows grow upwards), clipped to
// the surface.
struct DeviceRect {
    int64_t x0, y0, x1, y1;
};

DeviceRect ClipToSurface(DeviceRect r, const DrawingSurface* surface) {
    if (r.x0 < 0) r.x0 = 0;
    if (r.y0 < 0) r.y0 = 0;
    if (r.x1 > surface->width) r.x1 = surface->width;
    if (r.y1 > surface->height) r.y1 = surface->height;
    return r;
}

uint32_t* SurfaceRow(const DrawingSurface* surface, int64_t deviceY) {
    return surface->pixels + (size_t)(surface->height - 1 - deviceY) * (size_t)surface->width;
}

// ---- Multiply blit: the image times the paint colour P (premultiplied sRGB, never linearised) --

void MultiplyRowPremultipliedSrc(uint32_t* out, const uint32_t* in, int64_t count, uint32_t paint) {
    int64_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time, unless the destination starts within 16 bytes after the source.
    if (count > 3 && (uintptr_t)out - (uintptr_t)in >= 16u) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i factor = _mm_unpacklo_epi8(_mm_set1_epi32((int)paint), zero);
        for (; i + 4 <= count; i += 4) {
            __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), factor), 8);
            __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), factor), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
        }
    }
#endif
    for (; i < count; ++i) out[i] = MulPixelTruncated(in[i], paint);
}

// Straight source times the premultiplied paint, premultiplied (premultiplying keeps the alpha).
inline uint32_t MultiplyStraight(uint32_t s, uint32_t paint) {
    return MulPixelTruncated(PremultiplyPixel(s), paint);
}

void MultiplyBlit(DrawingSurface* surface, const DrawState* state, const float* m, const ImageObject* image) {
    uint32_t order = PixelFormatTable[PixelFormatIndex(surface->format)].orderKind;
    uint32_t paint = PackColor(state->color, PixelFormatIndex(PremultipliedFormatOfOrder(order, false)));
    bool premultiplied = FormatHasFlag(surface->format, PIXEL_FORMAT_FLAG_PREMULTIPLIED);
    bool over = state->blendMode == VG_BLEND_SRC_OVER;
    int64_t originX = (int64_t)truncf(m[2]);
    int64_t originY = (int64_t)truncf(m[5]);
    DeviceRect r = ClipToSurface({originX, originY, originX + image->width, originY + image->height}, surface);
    for (int64_t y = r.y0; y < r.y1; ++y) {
        uint32_t* out = SurfaceRow(surface, y) + r.x0;
        const uint32_t* in = ImageTexelRow32(image, y - originY) + (r.x0 - originX);
        int64_t count = r.x1 - r.x0;
        if (!over && premultiplied) {
            MultiplyRowPremultipliedSrc(out, in, count, paint);
            continue;
        }
        for (int64_t i = 0; i < count; ++i) {
            uint32_t s = in[i];
            if (!over) {
                out[i] = UnpremultiplyPixel(MultiplyStraight(s, paint));
            } else if (premultiplied) {
                if (s == 0) continue;  // an entirely transparent word changes nothing
                out[i] = SrcOverPixel(MulPixelTruncated(s, paint), out[i]);
            } else {
                if ((s >> 24) == 0) continue;
                uint32_t d = out[i];
                // An opaque destination is its own premultiplied form and stays opaque, so the
                // round trip through premultiplied pixels is skipped with the same result.
                if ((d >> 24) == 255u) {
                    out[i] = SrcOverPixel(MultiplyStraight(s, paint), d);
                } else {
                    out[i] = UnpremultiplyPixel(SrcOverPixel(MultiplyStraight(s, paint), PremultiplyPixel(d)));
                }
            }
        }
    }
}

// ---- Masked blit: SRC_OVER weighted by the mask byte under each destination pixel --------------

// The straight store of the masked blit: e and r premultiplied, k the weight 0..256; the colour
// is divided by the new alpha without a rounding term.
inline uint32_t MaskedStraightStore(uint32_t e, uint32_t r, uint32_t k) {
    uint32_t keep = 256u - k;
    uint32_t sumAlpha = (e >> 24) * keep + (r >> 24) * k;
    uint32_t t = ReciprocalTable2048[(sumAlpha >> 5) & 2047u];
    uint32_t out = (sumAlpha >> 8) << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t sum = ((e >> shift) & 255u) * keep + ((r >> shift) & 255u) * k;
        out |= (((((sum >> 5) & 2047u) * t) >> 23) & 255u) << shift;
    }
    return out;
}

void MaskedBlit(DrawingSurface* surface, const float* m, const ImageObject* image) {
    bool premultiplied = FormatHasFlag(surface->format, PIXEL_FORMAT_FLAG_PREMULTIPLIED);
    int64_t originX = (int64_t)truncf(m[2]);
    int64_t originY = (int64_t)truncf(m[5]);
    DeviceRect r = ClipToSurface({originX, originY, originX + image->width, originY + image->height}, surface);
    for (int64_t y = r.y0; y < r.y1; ++y) {
        uint32_t* out = SurfaceRow(surface, y);
        const uint8_t* mask = surface->maskPlane + (out - surface->pixels);
        const uint32_t* in = ImageTexelRow32(image, y - originY);
        for (int64_t x = r.x0; x < r.x1; ++x) {
            uint32_t s = in[x - originX];
            uint32_t k0 = mask[x];
            // A weight of 0 leaves the destination exactly as it was.
            if ((s >> 24) == 0 || k0 == 0) continue;
            uint32_t k = k0 + ((k0 + 128u) >> 8);
            uint32_t d = out[x];
            if (premultiplied) {
                out[x] = LerpPixel(d, SrcOverPixel(s, d), k);
            } else {
                uint32_t e = PremultiplyPixel(d);
                out[x] = MaskedStraightStore(e, SrcOverPixel(PremultiplyPixel(s), e), k);
            }
        }
    }
}

// ---- Unmasked NORMAL: unscaled copy or blend, or the scaled kernels ----------------------------

void UnscaledBlit(DrawingSurface* surface, uint32_t blend, const ImageObject* image, int64_t x, int64_t y,
                  bool flipped) {
    bool premultiplied = FormatHasFlag(surface->format, PIXEL_FORMAT_FLAG_PREMULTIPLIED);
    int64_t height = image->height;
    DeviceRect r = ClipToSurface({x, y, x + image->width, y + height}, surface);
    for (int64_t deviceY = r.y0; deviceY < r.y1; ++deviceY) {
        // Image row j lands on device row y + j, or y + height - 1 - j for a flipped image.
        int64_t j = flipped ? y + height - 1 - deviceY : deviceY - y;
        uint32_t* out = SurfaceRow(surface, deviceY) + r.x0;
        const uint32_t* in = ImageTexelRow32(image, j) + (r.x0 - x);
        int64_t count = r.x1 - r.x0;
        if (blend == VG_BLEND_SRC) {
            EngineMemcpy(out, in, (size_t)count * 4u);
            continue;
        }
        for (int64_t i = 0; i < count; ++i) {
            uint32_t s = in[i];
            if ((s >> 24) == 0) continue;
            out[i] = premultiplied ? SrcOverPixel(s, out[i]) : SrcOverStraightPixel(s, out[i]);
        }
    }
}

void NormalBlit(DrawingSurface* surface, const DrawState* state, const float* m, ImageObject* image,
                const float box[4]) {
    // Box edges in 24.8 fixed point; the low byte is the fraction.
    int32_t edges[4];
    for (int k = 0; k < 4; ++k) edges[k] = RoundFloatToInt32(box[k] * 256.0f);
    int64_t minX = edges[0] >> 8, minY = edges[1] >> 8, maxX = edges[2] >> 8, maxY = edges[3] >> 8;
    uint32_t fracMinX = (uint32_t)edges[0] & 255u, fracMinY = (uint32_t)edges[1] & 255u;
    uint32_t fracMaxX = (uint32_t)edges[2] & 255u, fracMaxY = (uint32_t)edges[3] & 255u;
    bool aliased = state->renderingQuality == VG_RENDERING_QUALITY_NONANTIALIASED;
    int64_t x, y, width, height;
    if (aliased) {
        // Each edge to the nearest pixel, a fraction of one half rounding up.
        x = minX + (fracMinX > 127u);
        y = minY + (fracMinY > 127u);
        width = maxX + (fracMaxX > 127u) - x;
        height = maxY + (fracMaxY > 127u) - y;
    } else {
        // Every partly covered pixel.
        x = minX;
        y = minY;
        width = maxX - x + (fracMaxX != 0);
        height = maxY - y + (fracMaxY != 0);
    }
    bool flipped = m[4] < 0.0f;
    if ((fracMinX | fracMinY | fracMaxX | fracMaxY) == 0 && width == image->width && height == image->height) {
        UnscaledBlit(surface, state->blendMode, image, x, y, flipped);
        return;
    }
    if (aliased) fracMinX = fracMinY = fracMaxX = fracMaxY = 0;
    BlitParams params;
    params.bilinear = state->imageQuality != VG_IMAGE_QUALITY_NONANTIALIASED;
    float g = (1.0f / m[0]) * 65536.0f;
    params.stepU = RoundFloatToInt32(g);
    params.stepV = RoundFloatToInt32(65536.0f / m[4]);
    // Image coordinates (1/65536 texel) of the centre of the box's bottom-left pixel.
    float u = ((0.5f - m[2]) + (float)x) * g;
    float v = ((0.5f - m[5]) + (float)y) * 65536.0f / m[4];
    if (params.bilinear) {
        // Half a texel, so that texel centres fall on whole coordinates.
        u -= 32768.0f;
        v -= 32768.0f;
    }
    int32_t startU = RoundFloatToInt32(u);
    int32_t startV = RoundFloatToInt32(v);
    // Keep the box on the surface: a clipped side loses its partial coverage and the start
    // positions move with the first column or row.
    if (x < 0) {
        startU = (int32_t)((uint32_t)startU + (uint32_t)(-x) * (uint32_t)params.stepU);
        width += x;
        x = 0;
        fracMinX = 0;
    }
    if (y < 0) {
        startV = (int32_t)((uint32_t)startV + (uint32_t)(-y) * (uint32_t)params.stepV);
        height += y;
        y = 0;
        fracMinY = 0;
    }
    if (x + width > surface->width) {
        width = surface->width - x;
        fracMaxX = 0;
    }
    if (y + height > surface->height) {
        height = surface->height - y;
        fracMaxY = 0;
    }
    if (width <= 0 || height <= 0) return;
    params.width = (uint32_t)width;
    params.height = (uint32_t)height;
    params.x = (uint32_t)x;
    params.y = (uint32_t)y;
    params.fracMinX = fracMinX;
    params.fracMaxX = fracMaxX;
    params.fracMinY = fracMinY;
    params.fracMaxY = fracMaxY;
    params.startU = startU;
    params.startV = startV;
    VGBlendMode blend = state->blendMode == VG_BLEND_SRC_OVER ? VG_BLEND_SRC_OVER : VG_BLEND_SRC;
    if (params.width <= (uint32_t)image->width && params.height <= (uint32_t)image->height) {
        BlitImageScaledMinify(surface, image, &params, blend);
    } else {
        BlitImageScaledMagnify(surface, image, &params, blend);
    }
}

}  // namespace

bool CanBlitImageDirect(EngineContext* context, DrawingSurface* surface, ImageObject* image, DrawState* state,
                        DrawTransform* transform) {
    if (state->colorTransformOn || context->clipping || !transform->affine) return false;
    const float* m = transform->matrix;
    // The box handed in was divided by the last row while the steps below read the matrix as it
    // stands; only w = 1 makes the two agree.
    if (m[6] != 0.0f || m[7] != 0.0f || m[8] != 1.0f) return false;
    if (!(fabsf(m[1]) <= FLT_EPSILON) || !(fabsf(m[3]) <= FLT_EPSILON)) return false;
    if (!(fabsf(m[0]) * (float)image->width > 1.0f) || !(fabsf(m[4]) * (float)image->height > 1.0f)) return false;
    bool sameFormat = image->format == surface->format;
    bool masking = state->masking != 0 && surface->maskPlane != nullptr;
    switch (state->imageMode) {
        case VG_DRAW_IMAGE_MULTIPLY:
            return !masking && state->paintType == VG_PAINT_TYPE_COLOR && IsSrcOrSrcOver(state->blendMode) &&
                   sameFormat && UnitScale(m) && WholePixelTranslation(m);
        case VG_DRAW_IMAGE_NORMAL:
            if (masking)
                return state->blendMode == VG_BLEND_SRC_OVER && sameFormat && UnitScale(m) && WholePixelTranslation(m);
            return IsSrcOrSrcOver(state->blendMode) && sameFormat && m[0] >= 0.0f;
        default: return false;
    }
}

void BlitImageAxisAligned(DrawingSurface* surface, DrawState* state, DrawTransform* transform, ImageObject* image,
                          const float box[4]) {
    const float* m = transform->matrix;
    if (state->imageMode == VG_DRAW_IMAGE_MULTIPLY) {
        MultiplyBlit(surface, state, m, image);
    } else if (state->masking && surface->maskPlane != nullptr) {
        MaskedBlit(surface, m, image);
    } else {
        NormalBlit(surface, state, m, image, box);
    }
}
