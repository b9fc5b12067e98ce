// Pixel-aligned pattern and image span fillers: when a pattern or an image has the surface's own
// format and is drawn without scaling or rotation, each destination pixel takes one stored texel
// by index, with no sampler and no format conversion. Also the REPEAT pattern fillers of the
// surface's format under any transform, with a built-in bilinear filter. All obey the
// coverage-row contract of span_select.h.
#ifndef KARVANE_ENGINE_PIXEL_SPAN_ALIGNED_H
#define KARVANE_ENGINE_PIXEL_SPAN_ALIGNED_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// REPEAT patterns under an integer translation of the paint (premultiplied, then straight).
void SpanFillPatternRepeatBlitSrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillPatternRepeatBlitSrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillPatternRepeatBlitSrcNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillPatternRepeatBlitSrcOverNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0,
                                            int32_t x1);
// REPEAT patterns under any other transform, always bilinear (straight-alpha surfaces).
void SpanFillPatternRepeatSrcNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void SpanFillPatternRepeatSrcOverNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);

// Images at an integer offset (span->imageX, imageY: surface pixel (x, y) takes texel
// (x + imageX, y + imageY)) on straight-alpha surfaces. A translation that passes the integer
// test without being integral leaves slivers of coverage just outside the image; those pixels
// read the nearest edge texel, so no read leaves the image.
void ImageSpanNormalSrcOverBlitNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanNormalSrcOverBlitMaskNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0,
                                          int32_t x1);
void ImageSpanMultiplySrcOverBlitNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);

#endif  // KARVANE_ENGINE_PIXEL_SPAN_ALIGNED_H
