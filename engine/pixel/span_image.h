// Image span fillers of vgDrawImage: the image sampled at every pixel of a rasterized image
// quadrilateral and combined with the destination by the image mode (NORMAL: the image;
// MULTIPLY: image times paint; STENCIL: the paint with each image channel as that channel's
// alpha). All obey the coverage-row contract of span_select.h.
#ifndef KARVANE_ENGINE_PIXEL_SPAN_IMAGE_H
#define KARVANE_ENGINE_PIXEL_SPAN_IMAGE_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// Straight-alpha surfaces. Every pixel of the span is rewritten, covered or not.
void ImageSpanNormalAffineNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanNormalProjectiveNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanNormalSrcAffineNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanMultiplyNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanStencilNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);

// Premultiplied surfaces: a pixel of zero coverage keeps its value exactly.
void ImageSpanNormalSrcAffine(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanNormalSrcProjective(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanNormalSrcOverAffine(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanNormalSrcOverProjective(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanMultiplySrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanMultiplySrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
// Premultiplied surfaces, the blend modes DST_OVER .. ADDITIVE of NORMAL and MULTIPLY, and STENCIL
// under every blend mode.
void ImageSpanNormalBlendAffine(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanNormalBlendProjective(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanMultiplyBlend(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);
void ImageSpanStencil(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);

// The premultiplied result of the STENCIL mode for one pixel: stencil source s, per-channel
// alphas (ARGB word of Mul255(image channel, paint alpha)), premultiplied destination dPre.
// Colour channels are limited to the result's alpha, which the blend can otherwise exceed.
uint32_t StencilBlendPixel(uint32_t blendMode, uint32_t s, uint32_t alphas, uint32_t dPre);

#endif  // KARVANE_ENGINE_PIXEL_SPAN_IMAGE_H
