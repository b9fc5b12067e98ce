// Filler tables and selectors. Premultiplied surfaces choose through the context's tables;
// straight-alpha surfaces through a fixed decision tree. A draw whose paint data is missing (no
// ramp texture, no pattern sampler) gets the empty filler, which keeps the coverage-row contract.
#include "engine/pixel/span_select.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/base/fixed_point.h"
#include "engine/base/pixel_formats.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/paint.h"
#include "engine/pixel/paint_setup.h"
#include "engine/pixel/span_aligned.h"
#include "engine/pixel/span_image.h"
#include "engine/pixel/span_premul.h"
#include "engine/pixel/span_setup.h"
#include "engine/pixel/span_straight.h"

void SpanFillNoOp(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    (void)surface;
    (void)y;
    // Limited to the row's cells in 64 bits, so even x1 = INT32_MAX cannot overflow or overrun.
    int64_t first = x0 < 0 ? 0 : x0;
    int64_t last = (int64_t)x1 + 1;
    if (last > (int64_t)COVERAGE_ROW_CELLS - 1) last = (int64_t)COVERAGE_ROW_CELLS - 1;
    for (int64_t x = first; x <= last; ++x) span->coverage[x] = 0;
}

const uint8_t* SpanMaskRow(const DrawingSurface* surface, const SpanContext* span, int32_t y) {
    if (!span->drawState->masking || surface->maskPlane == nullptr) return nullptr;
    return surface->maskPlane + (size_t)(surface->height - 1 - y) * (size_t)surface->width;
}

uint32_t PaintSpanFillerSlot(uint32_t paintType, uint32_t blendMode, bool masking) {
    return ((paintType - VG_PAINT_TYPE_COLOR) * 10u + (blendMode - VG_BLEND_SRC)) * 2u + (masking ? 1u : 0u);
}

uint32_t ImageSpanFillerSlot(uint32_t imageMode, uint32_t blendMode, bool projective) {
    return ((imageMode - VG_DRAW_IMAGE_NORMAL) * 10u + (blendMode - VG_BLEND_SRC)) * 2u + (projective ? 1u : 0u);
}

// SRC and SRC_OVER have a member per paint type and mask state; the other eight blend modes share
// one filler per paint type that reads the mode (and the mask) from the draw.
void InstallPaintSpanFillers(EngineContext* context) {
    struct PaintFillers {
        uint32_t paintType;
        SpanFiller src, srcMask, srcOver, srcOverMask, other;
    };
    static const PaintFillers kFillers[] = {
        {VG_PAINT_TYPE_COLOR, SpanFillColorSrc, SpanFillColorSrcMask, SpanFillColorSrcOver, SpanFillColorSrcOverMask,
         SpanFillColorBlend},
        {VG_PAINT_TYPE_LINEAR_GRADIENT, SpanFillLinearSrc, SpanFillLinearSrcMask, SpanFillLinearSrcOver,
         SpanFillLinearSrcOverMask, SpanFillLinearBlend},
        {VG_PAINT_TYPE_RADIAL_GRADIENT, SpanFillRadialSrc, SpanFillRadialSrcMask, SpanFillRadialSrcOver,
         SpanFillRadialSrcOverMask, SpanFillRadialBlend},
        {VG_PAINT_TYPE_PATTERN, SpanFillPatternSrc, SpanFillPatternSrcMask, SpanFillPatternSrcOver,
         SpanFillPatternSrcOverMask, SpanFillPatternBlend},
    };
    SpanFiller* table = context->paintSpanFillers;
    for (const PaintFillers& f : kFillers) {
        table[PaintSpanFillerSlot(f.paintType, VG_BLEND_SRC, false)] = f.src;
        table[PaintSpanFillerSlot(f.paintType, VG_BLEND_SRC, true)] = f.srcMask;
        table[PaintSpanFillerSlot(f.paintType, VG_BLEND_SRC_OVER, false)] = f.srcOver;
        table[PaintSpanFillerSlot(f.paintType, VG_BLEND_SRC_OVER, true)] = f.srcOverMask;
        for (uint32_t blend = VG_BLEND_DST_OVER; blend <= VG_BLEND_ADDITIVE; ++blend) {
            table[PaintSpanFillerSlot(f.paintType, blend, false)] = f.other;
            table[PaintSpanFillerSlot(f.paintType, blend, true)] = f.other;
        }
    }
}

// NORMAL and MULTIPLY with SRC and SRC_OVER have their own members; their other blend modes and
// every STENCIL slot go to fillers that read the mode from the draw. MULTIPLY and STENCIL step
// affine coordinates only: their projective slots are never reached, because the draw set-up
// turns them into NORMAL for projective transforms.
void InstallImageSpanFillers(EngineContext* context) {
    SpanFiller* table = context->imageSpanFillers;
    for (uint32_t blend = VG_BLEND_SRC; blend <= VG_BLEND_ADDITIVE; ++blend) {
        table[ImageSpanFillerSlot(VG_DRAW_IMAGE_NORMAL, blend, false)] = ImageSpanNormalBlendAffine;
        table[ImageSpanFillerSlot(VG_DRAW_IMAGE_NORMAL, blend, true)] = ImageSpanNormalBlendProjective;
        table[ImageSpanFillerSlot(VG_DRAW_IMAGE_MULTIPLY, blend, false)] = ImageSpanMultiplyBlend;
        table[ImageSpanFillerSlot(VG_DRAW_IMAGE_MULTIPLY, blend, true)] = ImageSpanMultiplyBlend;
        table[ImageSpanFillerSlot(VG_DRAW_IMAGE_STENCIL, blend, false)] = ImageSpanStencil;
        table[ImageSpanFillerSlot(VG_DRAW_IMAGE_STENCIL, blend, true)] = ImageSpanStencil;
    }
    table[ImageSpanFillerSlot(VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, false)] = ImageSpanNormalSrcAffine;
    table[ImageSpanFillerSlot(VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, true)] = ImageSpanNormalSrcProjective;
    table[ImageSpanFillerSlot(VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, false)] = ImageSpanNormalSrcOverAffine;
    table[ImageSpanFillerSlot(VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, true)] = ImageSpanNormalSrcOverProjective;
    table[ImageSpanFillerSlot(VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC, false)] = ImageSpanMultiplySrc;
    table[ImageSpanFillerSlot(VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC, true)] = ImageSpanMultiplySrc;
    table[ImageSpanFillerSlot(VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, false)] = ImageSpanMultiplySrcOver;
    table[ImageSpanFillerSlot(VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, true)] = ImageSpanMultiplySrcOver;
}

bool MatrixLinearPartIsIdentity(const float m[9]) {
    return fabsf(1.0f - m[0]) <= FLT_EPSILON && fabsf(m[1]) <= FLT_EPSILON && fabsf(m[3]) <= FLT_EPSILON &&
           fabsf(1.0f - m[4]) <= FLT_EPSILON;
}

bool IsIntegerTranslationOneSided(float t) {
    return fabsf(truncf(t) - t) < 1.0f / 32.0f;
}

bool IsIntegerTranslationTwoSided(float t) {
    float f = fabsf(truncf(t) - t);
    return f < 1.0f / 32.0f || f > 31.0f / 32.0f;
}

namespace {

bool IsPaintType(uint32_t type) {
    return type >= VG_PAINT_TYPE_COLOR && type <= VG_PAINT_TYPE_PATTERN;
}

bool IsBlendMode(uint32_t mode) {
    return mode >= VG_BLEND_SRC && mode <= VG_BLEND_ADDITIVE;
}

// The paint's per-pixel data is there: ramps for gradients, a sampler for patterns.
bool PaintDataPresent(const SpanContext* span, uint32_t paintType) {
    switch (paintType) {
        case VG_PAINT_TYPE_LINEAR_GRADIENT:
        case VG_PAINT_TYPE_RADIAL_GRADIENT: return span->ramp != nullptr;
        case VG_PAINT_TYPE_PATTERN: return span->patternSample != nullptr;
        default: return true;
    }
}

// A REPEAT pattern of the surface's own format without a colour transform, drawn with SRC or
// SRC_OVER: the pattern fillers that read stored texels by index may draw it.
bool PatternReadableAsStored(const SpanContext* span, const DrawingSurface* surface, uint32_t blend) {
    const ImageSampler& sampler = span->patternSampler;
    return sampler.colorTransformPtr == nullptr && sampler.tilingMode == VG_TILE_REPEAT &&
           (blend == VG_BLEND_SRC || blend == VG_BLEND_SRC_OVER) && sampler.image != nullptr &&
           sampler.image->format == surface->format;
}

// The inverse paint transform is a pure translation by whole pixels.
bool PatternPixelAligned(const SpanContext* span) {
    const float* m = span->inversePaint;
    return MatrixLinearPartIsIdentity(m) && IsIntegerTranslationOneSided(m[2]) && IsIntegerTranslationOneSided(m[5]);
}

// The image-to-surface matrix is a translation within 1/32 of whole pixels. Its last row must be
// exactly (0, 0, 1): a weight w would scale the image by 1 / w.
bool ImagePixelAligned(const DrawState* draw) {
    const float* m = draw->transform->matrix;
    return m[6] == 0.0f && m[7] == 0.0f && m[8] == 1.0f && MatrixLinearPartIsIdentity(m) &&
           IsIntegerTranslationTwoSided(m[2]) && IsIntegerTranslationTwoSided(m[5]);
}

// Integer image position of the pixel-aligned image fillers: the rounded inverse translation.
void StoreImageOffsets(SpanContext* span, const DrawState* draw) {
    const float* n = draw->transform->inverse;
    span->imageX = RoundFloatToInt32(n[2]);
    span->imageY = RoundFloatToInt32(n[5]);
}

}  // namespace

SpanFiller SelectPaintSpanFiller(EngineContext* context, DrawingSurface* surface, SpanContext* span) {
    const DrawState* draw = span->drawState;
    uint32_t paintType = draw->paintType;
    uint32_t blend = draw->blendMode;
    bool masking = draw->masking != 0 && surface->maskPlane != nullptr;
    if (!PaintDataPresent(span, paintType)) return SpanFillNoOp;
    bool premultiplied = FormatHasFlag(surface->format, PIXEL_FORMAT_FLAG_PREMULTIPLIED);

    if (premultiplied) {
        if (!IsPaintType(paintType) || !IsBlendMode(blend)) return SpanFillNoOp;
        if (!masking && paintType == VG_PAINT_TYPE_PATTERN && PatternReadableAsStored(span, surface, blend) &&
            PatternPixelAligned(span)) {
            return blend == VG_BLEND_SRC ? SpanFillPatternRepeatBlitSrc : SpanFillPatternRepeatBlitSrcOver;
        }
        return context->paintSpanFillers[PaintSpanFillerSlot(paintType, blend, masking)];
    }

    if (masking || (blend != VG_BLEND_SRC && blend != VG_BLEND_SRC_OVER) || !IsPaintType(paintType))
        return SpanFillGeneric;
    bool src = blend == VG_BLEND_SRC;
    switch (paintType) {
        case VG_PAINT_TYPE_COLOR: return src ? SpanFillColorSrcNonPre : SpanFillColorSrcOverNonPre;
        case VG_PAINT_TYPE_LINEAR_GRADIENT: return src ? SpanFillLinearSrcNonPre : SpanFillLinearSrcOverNonPre;
        case VG_PAINT_TYPE_RADIAL_GRADIENT: return src ? SpanFillRadialSrcNonPre : SpanFillRadialSrcOverNonPre;
        default:
            if (!PatternReadableAsStored(span, surface, blend)) return SpanFillGeneric;
            if (PatternPixelAligned(span))
                return src ? SpanFillPatternRepeatBlitSrcNonPre : SpanFillPatternRepeatBlitSrcOverNonPre;
            return src ? SpanFillPatternRepeatSrcNonPre : SpanFillPatternRepeatSrcOverNonPre;
    }
}

SpanFiller SelectImageSpanFiller(EngineContext* context, DrawingSurface* surface, SpanContext* span) {
    const DrawState* draw = span->drawState;
    bool premultiplied = FormatHasFlag(surface->format, PIXEL_FORMAT_FLAG_PREMULTIPLIED);
    if (span->imageSample == nullptr || draw->transform == nullptr || draw->transform->inverse == nullptr)
        return SpanFillNoOp;
    bool withPaint = draw->imageMode == VG_DRAW_IMAGE_MULTIPLY || draw->imageMode == VG_DRAW_IMAGE_STENCIL;
    if (withPaint && !PaintDataPresent(span, draw->paintType)) return SpanFillNoOp;
    bool projective = !draw->transform->affine;
    uint32_t blend = draw->blendMode;
    if (premultiplied) {
        if (draw->imageMode < VG_DRAW_IMAGE_NORMAL || draw->imageMode > VG_DRAW_IMAGE_STENCIL || !IsBlendMode(blend))
            return SpanFillNoOp;
        return context->imageSpanFillers[ImageSpanFillerSlot(draw->imageMode, blend, projective)];
    }
    bool masking = draw->masking != 0 && surface->maskPlane != nullptr;
    const ImageObject* image = span->imageSampler.image;
    bool sameFormat = image != nullptr && image->format == surface->format;
    switch (draw->imageMode) {
        case VG_DRAW_IMAGE_NORMAL: {
            if (projective) return ImageSpanNormalProjectiveNonPre;
            bool transformed = span->imageSampler.colorTransformPtr != nullptr;
            if (blend == VG_BLEND_SRC)
                return (transformed || masking) ? ImageSpanNormalAffineNonPre : ImageSpanNormalSrcAffineNonPre;
            if (blend == VG_BLEND_SRC_OVER && !transformed && sameFormat && ImagePixelAligned(draw)) {
                StoreImageOffsets(span, draw);
                return masking ? ImageSpanNormalSrcOverBlitMaskNonPre : ImageSpanNormalSrcOverBlitNonPre;
            }
            return ImageSpanNormalAffineNonPre;
        }
        case VG_DRAW_IMAGE_MULTIPLY:
            if (blend == VG_BLEND_SRC_OVER && !projective && span->multiplyTransformPtr == nullptr && sameFormat &&
                !masking && draw->paintType == VG_PAINT_TYPE_COLOR && ImagePixelAligned(draw)) {
                StoreImageOffsets(span, draw);
                return ImageSpanMultiplySrcOverBlitNonPre;
            }
            return ImageSpanMultiplyNonPre;
        default: return ImageSpanStencilNonPre;
    }
}
