// Image span fillers. One frame serves every member: the image position starts at the centre of
// pixel x0 - 1 and steps one column per pixel (affine in 16.16, projective in floats with one
// division per pixel); MULTIPLY and STENCIL step the paint beside it. Every pixel from x0 to x1
// is evaluated, none skipped, so the texel of a pixel never depends on the span it is reached from.
#include "engine/pixel/span_image.h"

#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/core/drawing_surface.h"
#include "engine/pixel/paint_setup.h"
#include "engine/pixel/span_select.h"
#include "engine/pixel/span_setup.h"

namespace {

// A template argument of the frame, so the choice of step is settled at compile time and not once
// per pixel.
enum ImageStep { STEP_AFFINE, STEP_PROJECTIVE };
// Which form of the paint a mode combines with: none (NORMAL), the premultiplied non-linear
// colour and ramp (MULTIPLY), or the surface-format colour and ramp (STENCIL).
enum PaintUse { PAINT_NONE, PAINT_PREMULTIPLIED, PAINT_SURFACE };

// Callers pass the column before the first pixel, because PaintNext steps before it reads. A plain
// colour has no position and needs no start.
void PaintSpanStart(SpanContext* span, int32_t x, int32_t y) {
    switch (span->drawState->paintType) {
        case VG_PAINT_TYPE_LINEAR_GRADIENT: SpanStartLinear(span, x, y); break;
        case VG_PAINT_TYPE_RADIAL_GRADIENT: SpanStartRadial(span, x, y); break;
        case VG_PAINT_TYPE_PATTERN: SpanStartPattern(span, x, y); break;
        default: break;
    }
}

// Steps the paint one column and returns its colour.
uint32_t PaintNext(SpanContext* span, bool premultiplied) {
    switch (span->drawState->paintType) {
        case VG_PAINT_TYPE_LINEAR_GRADIENT:
            SpanAdvanceLinear(span);
            return premultiplied ? SpanLinearTexelPre(span) : SpanLinearTexel(span);
        case VG_PAINT_TYPE_RADIAL_GRADIENT:
            SpanAdvanceRadial(span);
            return premultiplied ? SpanRadialTexelPre(span) : SpanRadialTexel(span);
        // The flag has no effect on a pattern: SpanPatternColor is called the same way for
        // MULTIPLY and STENCIL.
        case VG_PAINT_TYPE_PATTERN: return SpanPatternColor(span);
        default: return premultiplied ? span->colorPre : span->color;
    }
}

// combine(d, texel, paint, a) gives the new destination pixel.
template <ImageStep Step, PaintUse Paint, typename Combine>
inline void ImageSpanFrame(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1,
                           Combine combine) {
    uint32_t* row = SpanDestinationRow(surface, span, y, x0, x1);
    if (row == nullptr) return;
    // Image and paint both start one column to the left, so that the first step in the loop brings
    // them to the centre of x0 together.
    SpanStartImage(span, x0 - 1, y);
    if (Paint != PAINT_NONE) PaintSpanStart(span, x0 - 1, y);
    const uint8_t* maskRow = SpanMaskRow(surface, span, y);
    uint64_t* cells = span->coverage;
    uint64_t acc = 0;
    for (int32_t x = x0; x <= x1; ++x) {
        acc += cells[x];
        cells[x] = 0;
        uint32_t a = CoverageFromAccumulator(acc);
        // The mask scales the coverage before the blend, so combine sees a single factor and needs
        // no knowledge of masks.
        if (maskRow != nullptr) a = MaskedCoverage(a, maskRow[x]);
        if (Step == STEP_AFFINE) {
            SpanStepImageAffine(span);
        } else {
            SpanStepImageProjective(span);
        }
        // The sample must follow the step, or each pixel would show the texel of its left
        // neighbour.
        uint32_t texel = span->imageSample(&span->imageSampler);
        uint32_t paint = Paint == PAINT_NONE ? 0u : PaintNext(span, Paint == PAINT_PREMULTIPLIED);
        // combine also runs where a is 0, so each one has to apply a in its last operation to keep
        // the old pixel there.
        row[x] = combine(row[x], texel, paint, a);
    }
    // The loop stops at x1, so the cell holding the closing change is cleared by hand.
    cells[x1 + 1] = 0;
}

// The multiply product converted from the working format into `dstFormatIndex`, with the
// MULTIPLY colour transform when one is set.
inline uint32_t MultiplyProduct(const SpanContext* span, uint32_t texel, uint32_t paint, uint32_t dstFormatIndex) {
    // The product is taken before the conversion, so texel and paint must both be in the sampler's
    // output format. Converting them separately first would give other results wherever the
    // conversion is not linear.
    return PixelConvert(MulPixelTruncated(texel, paint), span->imageSampler.dstFormatIndex, span->multiplyTransformPtr,
                        dstFormatIndex);
}

// Divides by 256 instead of 255 and rounds down, so even a factor of 255 loses a little: 200 * 255
// = 51000 gives 199. The stencil rules mix this with Mul255 term by term, and swapping one for the
// other changes the output.
uint32_t FloorMul(uint32_t x, uint32_t y) {
    return (x * y) >> 8;
}

// One channel of the stencil blend. s and d are premultiplied values, alpha is the source alpha of
// this very channel, and dA is the destination alpha shared by its channels. Sums saturate at 255,
// since separately rounded terms can overshoot.
uint32_t StencilChannel(uint32_t mode, uint32_t s, uint32_t alpha, uint32_t d, uint32_t dA, bool alphaChannel) {
    switch (mode) {
        case VG_BLEND_SRC_OVER: return SaturatedAdd(s, FloorMul(d, 255u - alpha));
        case VG_BLEND_DST_OVER: return SaturatedAdd(d, Mul255(s, 255u - dA));
        case VG_BLEND_SRC_IN: return Mul255(s, dA);
        case VG_BLEND_DST_IN: return FloorMul(d, alpha);
        case VG_BLEND_MULTIPLY:
            // For alpha the three-term formula below reduces to s + d * (1 - alpha), as s and d
            // are then the alphas themselves. Using the short form avoids the extra roundings.
            if (alphaChannel) return SaturatedAdd(s, FloorMul(d, 255u - alpha));
            return SaturatedAdd(SaturatedAdd(FloorMul(s, d), Mul255(s, 255u - dA)), FloorMul(d, 255u - alpha));
        // Screen weakens the destination by the source value s and not by its alpha.
        case VG_BLEND_SCREEN: return SaturatedAdd(s, FloorMul(d, 255u - s));
        case VG_BLEND_DARKEN:
        case VG_BLEND_LIGHTEN: {
            // The two candidates are destination over source and source over destination; DARKEN
            // keeps the smaller and LIGHTEN the larger. With s = 100, alpha = 200, d = 50 and dA =
            // 255, first is 50 and second is 100 + (50 * 55 >> 8) = 110.
            uint32_t first = SaturatedAdd(d, Mul255(s, 255u - dA));
            uint32_t second = SaturatedAdd(s, FloorMul(d, 255u - alpha));
            if (mode == VG_BLEND_DARKEN) return first < second ? first : second;
            return first > second ? first : second;
        }
        case VG_BLEND_ADDITIVE: return SaturatedAdd(s, d);
        // SRC ends here, as does any mode without a case of its own: the source replaces the
        // destination.
        default: return s;
    }
}

// Per-channel alphas of the stencil: each image channel times the paint's alpha.
uint32_t StencilAlphas(uint32_t texel, uint32_t paintAlpha) {
    // The four alphas stay in the channel positions of the texel, so StencilBlendPixel can take a
    // channel's value and its alpha with the same shift.
    return (Mul255(texel >> 24, paintAlpha) << 24) | (Mul255((texel >> 16) & 255u, paintAlpha) << 16) |
           (Mul255((texel >> 8) & 255u, paintAlpha) << 8) | Mul255(texel & 255u, paintAlpha);
}

}  // namespace

// Blends a premultiplied stencil source into a premultiplied destination. Alpha is computed first
// because the colour channels are limited by it.
uint32_t StencilBlendPixel(uint32_t blendMode, uint32_t s, uint32_t alphas, uint32_t dPre) {
    uint32_t dA = dPre >> 24;
    // For the alpha channel the destination value is the destination alpha, so dA is passed twice.
    uint32_t outA = StencilChannel(blendMode, s >> 24, alphas >> 24, dA, dA, true);
    uint32_t out = outA << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t c = StencilChannel(blendMode, (s >> shift) & 255u, (alphas >> shift) & 255u, (dPre >> shift) & 255u,
                                    dA, false);
        // With an alpha per channel, a colour can come out above the pixel's alpha, which a
        // premultiplied pixel may not have. Under DST_IN with d and dA both 200, a channel alpha
        // of 255 gives 199 while an image alpha of 128 gives outA = 100, so the colour is cut to
        // 100.
        out |= (c < outA ? c : outA) << shift;
    }
    return out;
}

// ---- Straight-alpha surfaces ----------------------------------------------------------------------

namespace {

// NORMAL under any blend mode on a straight surface, through the premultiplied forms.
template <ImageStep Step>
void NormalBlendNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    // Read once per span and captured by value, so the lambda need not follow the draw state for
    // each pixel.
    uint32_t blend = span->drawState->blendMode;
    ImageSpanFrame<Step, PAINT_NONE>(surface, span, y, x0, x1,
                                     [blend](uint32_t d, uint32_t texel, uint32_t, uint32_t a) {
                                         uint32_t dPre = PremultiplyPixel(d);
                                         uint32_t r = BlendPremulPixel(blend, PremultiplyPixel(texel), dPre);
                                         // The coverage is applied between two premultiplied
                                         // pixels, the old one and the blended one, and only then
                                         // does the result become straight again.
                                         return StoreStraightPixel(dPre, r, a);
                                     });
}

}  // namespace

void ImageSpanNormalAffineNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    NormalBlendNonPre<STEP_AFFINE>(surface, span, y, x0, x1);
}

void ImageSpanNormalProjectiveNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    NormalBlendNonPre<STEP_PROJECTIVE>(surface, span, y, x0, x1);
}

void ImageSpanNormalSrcAffineNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    ImageSpanFrame<STEP_AFFINE, PAINT_NONE>(surface, span, y, x0, x1,
                                            [](uint32_t d, uint32_t texel, uint32_t, uint32_t a) {
                                                // Under full coverage SRC does not depend on the
                                                // destination, so the straight texel is stored
                                                // untouched. This also keeps the colour bits of a
                                                // texel whose alpha is 0, which premultiplying would
                                                // lose.
                                                if (a >= 256u) return texel;
                                                return StoreStraightPixel(PremultiplyPixel(d), PremultiplyPixel(texel), a);
                                            });
}

void ImageSpanMultiplyNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t blend = span->drawState->blendMode;
    bool linear = FormatHasFlag(surface->format, PIXEL_FORMAT_FLAG_LINEAR);
    // The blend works on premultiplied pixels, so the product is converted to a premultiplied
    // format with the surface's own linearity. It then matches dPre, which is made from the
    // surface word without any change of transfer curve.
    uint32_t target = PixelFormatIndex(linear ? VG_lARGB_8888_PRE : VG_sARGB_8888_PRE);
    ImageSpanFrame<STEP_AFFINE, PAINT_PREMULTIPLIED>(
        surface, span, y, x0, x1, [span, blend, target](uint32_t d, uint32_t texel, uint32_t paint, uint32_t a) {
            // The lambda captures the span pointer because the conversion reads the working format
            // and the MULTIPLY transform from it.
            uint32_t m = MultiplyProduct(span, texel, paint, target);
            uint32_t dPre = PremultiplyPixel(d);
            return StoreStraightPixel(dPre, BlendPremulPixel(blend, m, dPre), a);
        });
}

// STENCIL treats each image channel as a separate alpha for the paint, so it needs four source
// alphas where the other modes have one.
void ImageSpanStencilNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t blend = span->drawState->blendMode;
    ImageSpanFrame<STEP_AFFINE, PAINT_SURFACE>(
        surface, span, y, x0, x1, [blend](uint32_t d, uint32_t texel, uint32_t paint, uint32_t a) {
            // PAINT_SURFACE delivers the paint in straight form here, so it is premultiplied
            // before it is multiplied by the image channels.
            uint32_t paintPre = PremultiplyPixel(paint);
            uint32_t paintAlpha = paint >> 24;
            // The product gives the source values and StencilAlphas the matching alphas. Both come
            // from the same texel, so a channel at 0 has neither colour nor opacity and, under
            // SRC_OVER, all but keeps the destination.
            uint32_t s = MulPixelTruncated(texel, paintPre);
            uint32_t alphas = StencilAlphas(texel, paintAlpha);
            uint32_t dPre = PremultiplyPixel(d);
            return StoreStraightPixel(dPre, StencilBlendPixel(blend, s, alphas, dPre), a);
        });
}

// ---- Premultiplied surfaces -----------------------------------------------------------------------

namespace {

// Applies coverage last, to a result already blended at full strength. At 256 the result is stored
// exactly and the lerp is skipped. d and r must be premultiplied in the same format.
inline uint32_t WithCoverage(uint32_t d, uint32_t r, uint32_t a) {
    return a >= 256u ? r : LerpPixel(d, r, a);
}

}  // namespace

// The texel is written without conversion, so the sampler must already deliver the surface's
// premultiplied format. The other NORMAL fillers below depend on this too.
void ImageSpanNormalSrcAffine(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    ImageSpanFrame<STEP_AFFINE, PAINT_NONE>(
        surface, span, y, x0, x1, [](uint32_t d, uint32_t texel, uint32_t, uint32_t a) { return WithCoverage(d, texel, a); });
}

void ImageSpanNormalSrcProjective(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    ImageSpanFrame<STEP_PROJECTIVE, PAINT_NONE>(
        surface, span, y, x0, x1, [](uint32_t d, uint32_t texel, uint32_t, uint32_t a) { return WithCoverage(d, texel, a); });
}

// The texel is first composited as if the pixel were fully covered, and the coverage then mixes
// that result with the old pixel.
void ImageSpanNormalSrcOverAffine(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    ImageSpanFrame<STEP_AFFINE, PAINT_NONE>(surface, span, y, x0, x1,
                                            [](uint32_t d, uint32_t texel, uint32_t, uint32_t a) {
                                                return WithCoverage(d, SrcOverPixel(texel, d), a);
                                            });
}

void ImageSpanNormalSrcOverProjective(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    ImageSpanFrame<STEP_PROJECTIVE, PAINT_NONE>(surface, span, y, x0, x1,
                                                [](uint32_t d, uint32_t texel, uint32_t, uint32_t a) {
                                                    return WithCoverage(d, SrcOverPixel(texel, d), a);
                                                });
}

void ImageSpanMultiplySrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    // The surface format itself is the target, so the converted product can be stored or blended
    // as it is.
    uint32_t target = PixelFormatIndex(surface->format);
    ImageSpanFrame<STEP_AFFINE, PAINT_PREMULTIPLIED>(
        surface, span, y, x0, x1, [span, target](uint32_t d, uint32_t texel, uint32_t paint, uint32_t a) {
            return WithCoverage(d, MultiplyProduct(span, texel, paint, target), a);
        });
}

void ImageSpanMultiplySrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t target = PixelFormatIndex(surface->format);
    ImageSpanFrame<STEP_AFFINE, PAINT_PREMULTIPLIED>(
        surface, span, y, x0, x1, [span, target](uint32_t d, uint32_t texel, uint32_t paint, uint32_t a) {
            // Conversion comes before SrcOverPixel, because both of its operands have to be in the
            // surface's format.
            return WithCoverage(d, SrcOverPixel(MultiplyProduct(span, texel, paint, target), d), a);
        });
}

// The other blend modes, and STENCIL under every mode: the blend result of BlendPremulPixel (or of
// the stencil rule) laid over the destination by the coverage.
void ImageSpanNormalBlendAffine(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    // The mode is passed to BlendPremulPixel for each pixel, whereas the SRC and SRC_OVER fillers
    // above have their rule fixed in the code.
    uint32_t blend = span->drawState->blendMode;
    ImageSpanFrame<STEP_AFFINE, PAINT_NONE>(surface, span, y, x0, x1,
                                            [blend](uint32_t d, uint32_t texel, uint32_t, uint32_t a) {
                                                return WithCoverage(d, BlendPremulPixel(blend, texel, d), a);
                                            });
}

void ImageSpanNormalBlendProjective(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t blend = span->drawState->blendMode;
    ImageSpanFrame<STEP_PROJECTIVE, PAINT_NONE>(surface, span, y, x0, x1,
                                                [blend](uint32_t d, uint32_t texel, uint32_t, uint32_t a) {
                                                    return WithCoverage(d, BlendPremulPixel(blend, texel, d), a);
                                                });
}

void ImageSpanMultiplyBlend(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t blend = span->drawState->blendMode;
    uint32_t target = PixelFormatIndex(surface->format);
    ImageSpanFrame<STEP_AFFINE, PAINT_PREMULTIPLIED>(
        surface, span, y, x0, x1, [span, blend, target](uint32_t d, uint32_t texel, uint32_t paint, uint32_t a) {
            // The order is product, conversion, blend, coverage. The blend mode acts on the
            // finished product and not on image or paint alone.
            return WithCoverage(d, BlendPremulPixel(blend, MultiplyProduct(span, texel, paint, target), d), a);
        });
}

// The paint is already premultiplied in the surface's format.
void ImageSpanStencil(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t blend = span->drawState->blendMode;
    ImageSpanFrame<STEP_AFFINE, PAINT_SURFACE>(
        surface, span, y, x0, x1, [blend](uint32_t d, uint32_t texel, uint32_t paint, uint32_t a) {
            uint32_t paintAlpha = paint >> 24;
            // Unlike the straight version, neither paint nor destination is premultiplied here;
            // doing so again would darken every translucent pixel.
            uint32_t s = MulPixelTruncated(texel, paint);
            uint32_t alphas = StencilAlphas(texel, paintAlpha);
            return WithCoverage(d, StencilBlendPixel(blend, s, alphas, d), a);
        });
}
