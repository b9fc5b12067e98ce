// Span fillers for the premultiplied surfaces VG_sARGB_8888_PRE and VG_lARGB_8888_PRE. Source and
// destination are both premultiplied, so no division is needed: the blend result r is laid over
// the destination with LerpPixel by the coverage. The sixteen SRC and SRC_OVER members (colour,
// linear, radial, pattern; with and without mask) and one filler per paint type for the other
// eight blend modes fill the context's paint-filler table. All obey the coverage-row contract of
// span_select.h.
#ifndef KARVANE_ENGINE_PIXEL_SPAN_PREMUL_H
#define KARVANE_ENGINE_PIXEL_SPAN_PREMUL_H

#include <stdint.h>

#include "engine/base/engine_types.h"

void SpanFillColorSrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillColorSrcMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillColorSrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillColorSrcOverMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillLinearSrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillLinearSrcMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillLinearSrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillLinearSrcOverMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillRadialSrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillRadialSrcMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillRadialSrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillRadialSrcOverMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillPatternSrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillPatternSrcMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillPatternSrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillPatternSrcOverMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);

// The blend modes DST_OVER .. ADDITIVE of the draw state, mask or not: r = BlendPremulPixel of the
// paint over the destination, laid over it by the (masked) coverage.
void SpanFillColorBlend(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillLinearBlend(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillRadialBlend(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillPatternBlend(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);

#endif  // KARVANE_ENGINE_PIXEL_SPAN_PREMUL_H
