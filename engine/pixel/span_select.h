// Span-filler tables of every context and the selectors that pick one filler per fill, stroke
// or image draw. Every filler obeys the coverage-row contract: it reads cells x0..x1 of the
// span context's coverage row and leaves cells x0..x1 + 1 zero.
#ifndef KARVANE_ENGINE_PIXEL_SPAN_SELECT_H
#define KARVANE_ENGINE_PIXEL_SPAN_SELECT_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/core/drawing_surface.h"

// Writes all 80 slots of the context's paint-filler table (premultiplied surfaces only).
void InstallPaintSpanFillers(EngineContext* context);
// Writes all 60 slots of the context's image-filler table (premultiplied surfaces only).
void InstallImageSpanFillers(EngineContext* context);

// Slot of a paint filler: ((paint type - COLOR) * 10 + (blend - SRC)) * 2 + masking.
uint32_t PaintSpanFillerSlot(uint32_t paintType, uint32_t blendMode, bool masking);
// Slot of an image filler: ((image mode - NORMAL) * 10 + (blend - SRC)) * 2 + projective.
uint32_t ImageSpanFillerSlot(uint32_t imageMode, uint32_t blendMode, bool projective);

// The filler for a path fill or stroke, after PrepareSpanPaint; never null.
SpanFiller SelectPaintSpanFiller(EngineContext* context, DrawingSurface* surface, SpanContext* span);
// The filler for an image draw, after PrepareSpanImage; never null.
SpanFiller SelectImageSpanFiller(EngineContext* context, DrawingSurface* surface, SpanContext* span);

// The empty filler: draws nothing, but zeroes cells x0..x1 + 1 like every filler.
void SpanFillNoOp(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);

// Checks a filler's arguments against the surface and the coverage row. When they do not fit
// (a rasterizer fault), clears the cells that lie inside the row and returns null; otherwise
// returns the first pixel of the destination row. Inline: every filler calls it once per row.
inline uint32_t* SpanDestinationRow(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    if (y >= 0 && y < surface->height && x0 >= 0 && x0 <= x1 && x1 < surface->width) {
        return surface->pixels + (size_t)(surface->height - 1 - y) * (size_t)surface->width;
    }
    SpanFillNoOp(surface, span, y, x0, x1);
    return nullptr;
}
// The surface's mask-plane row of scan line y (checked by SpanDestinationRow) when the draw
// masks and the surface has a mask plane; otherwise null.
const uint8_t* SpanMaskRow(const DrawingSurface* surface, const SpanContext* span, int32_t y);

// |1 - M00|, |M01|, |M10|, |1 - M11| all within FLT_EPSILON (3 x 3 row-major matrix).
bool MatrixLinearPartIsIdentity(const float matrix[9]);
// |trunc(t) - t| < 1/32 (one-sided) or also > 31/32 (two-sided).
bool IsIntegerTranslationOneSided(float t);
bool IsIntegerTranslationTwoSided(float t);

#endif  // KARVANE_ENGINE_PIXEL_SPAN_SELECT_H
