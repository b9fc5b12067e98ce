// Span fillers for the straight-alpha surfaces VG_sARGB_8888 and VG_lARGB_8888: six dedicated
// fillers for colours and gradients with SRC and SRC_OVER, and the generic filler for every
// paint, blend mode and mask. All obey the coverage-row contract of span_select.h.
#ifndef KARVANE_ENGINE_PIXEL_SPAN_STRAIGHT_H
#define KARVANE_ENGINE_PIXEL_SPAN_STRAIGHT_H

#include <stdint.h>

#include "engine/base/engine_types.h"

void SpanFillColorSrcNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillColorSrcOverNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillLinearSrcNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillLinearSrcOverNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillRadialSrcNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillRadialSrcOverNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
// Premultiplies source and destination, blends with BlendPremulPixel and stores the straight
// result for every pixel x0..x1, covered or not.
void SpanFillGeneric(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);

#endif  // KARVANE_ENGINE_PIXEL_SPAN_STRAIGHT_H
