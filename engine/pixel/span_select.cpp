// Filler tables and selectors. Premultiplied surfaces choose through the context's tables;
// straight-alpha surfaces through a fixed decision tree. A draw whose paint data is missing (no
// ramp texture, no pattern sampler) gets the empty filler, which keeps the coverage-row contract.
#include "engine/pixel/span_select.h"

#include <float.h>
#include <math.h>

#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/engine_utils.h"
#include "engine/core/paint.h"
#include "engine/core/paint_setup.h"
#include "engine/pixel/pixel_formats.h"
#include "engine/pixel/span_setup.h"
#include "engine/pixel/span_straight.h"
#include "engine/raster/draw_setup.h"

#define COVERAGE_ROW_LAST_CELL 4097

uint32_t* SpanDestinationRow(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    if (y >= 0 && y < surface->height && x0 >= 0 && x0 <= x1 && x1 < surface->width) {
        return surface->pixels + (size_t)(surface->height - 1 - y) * (size_t)surface->width;
    }
    int32_t first = x0 < 0 ? 0 : x0;
    int32_t last = x1 + 1 > COVERAGE_ROW_LAST_CELL ? COVERAGE_ROW_LAST_CELL : x1 + 1;
    for (int32_t x = first; x <= last; ++x) span->coverage[x] = 0;
    return nullptr;
}

void SpanFillNoOp(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    (void)surface;
    (void)y;
    int32_t first = x0 < 0 ? 0 : x0;
    int32_t last = x1 + 1 > COVERAGE_ROW_LAST_CELL ? COVERAGE_ROW_LAST_CELL : x1 + 1;
    for (int32_t x = first; x <= last; ++x) span->coverage[x] = 0;
}

uint32_t PaintSpanFillerSlot(uint32_t paintType, uint32_t blendMode, bool masking) {
    return ((paintType - VG_PAINT_TYPE_COLOR) * 10u + (blendMode - VG_BLEND_SRC)) * 2u + (masking ? 1u : 0u);
}

uint32_t ImageSpanFillerSlot(uint32_t imageMode, uint32_t blendMode, bool projective) {
    return ((imageMode - VG_DRAW_IMAGE_NORMAL) * 10u + (blendMode - VG_BLEND_SRC)) * 2u + (projective ? 1u : 0u);
}

// The premultiplied paint and image fillers are not part of this build yet: every slot holds the
// empty filler, so those draws leave a premultiplied surface unchanged.
void InstallPaintSpanFillers(EngineContext* context) {
    for (uint32_t i = 0; i < PAINT_SPAN_FILLER_COUNT; ++i) context->paintSpanFillers[i] = SpanFillNoOp;
}

void InstallImageSpanFillers(EngineContext* context) {
    for (uint32_t i = 0; i < IMAGE_SPAN_FILLER_COUNT; ++i) context->imageSpanFillers[i] = SpanFillNoOp;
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

}  // namespace

SpanFiller SelectPaintSpanFiller(EngineContext* context, DrawingSurface* surface, SpanContext* span) {
    const DrawState* draw = span->drawState;
    uint32_t paintType = draw->paintType;
    uint32_t blend = draw->blendMode;
    bool masking = draw->masking != 0 && surface->maskPlane != nullptr;
    if (!PaintDataPresent(span, paintType)) return SpanFillNoOp;
    bool premultiplied =
        (PixelFormatTable[PixelFormatIndex(surface->format)].flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) != 0;

    if (premultiplied) {
        if (!IsPaintType(paintType) || !IsBlendMode(blend)) return SpanFillNoOp;
        // The pattern-repeat blit fillers for translated patterns of the surface's format are not
        // part of this build; the table filler draws those patterns too.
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
            // Patterns: the pixel-aligned and repeat fillers are not part of this build; the
            // generic filler draws every pattern with the same sampler.
            return SpanFillGeneric;
    }
}

SpanFiller SelectImageSpanFiller(EngineContext* context, DrawingSurface* surface, SpanContext* span) {
    const DrawState* draw = span->drawState;
    bool premultiplied =
        (PixelFormatTable[PixelFormatIndex(surface->format)].flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) != 0;
    if (span->imageSample == nullptr) return SpanFillNoOp;
    if (premultiplied) {
        if (draw->imageMode < VG_DRAW_IMAGE_NORMAL || draw->imageMode > VG_DRAW_IMAGE_STENCIL ||
            !IsBlendMode(draw->blendMode))
            return SpanFillNoOp;
        bool projective = draw->transform != nullptr && !draw->transform->affine;
        return context->imageSpanFillers[ImageSpanFillerSlot(draw->imageMode, draw->blendMode, projective)];
    }
    // The straight-alpha image fillers are not part of this build yet.
    return SpanFillNoOp;
}
