// The non-anti-aliased rasterizer (VG_RENDERING_QUALITY_NONANTIALIASED), also chosen by the paint
// set-up for a fill whose edge an opaque stroke hides. Every pixel row is sampled once, on the
// line through the pixel centres, and a pixel is either fully covered (its centre lies inside) or
// not at all. It uses the edge table and the active list of the FASTER rasterizer.
//
// Units: the sample line of row r is the 12.4 y value 16r + 8; edge positions on it are 12.20.
// cn(x), the first column whose centre lies at or right of x, is (x >> 20) + 1 when the fraction
// is above one half, else x >> 20; pixel p lies in the run [xl, xr) when cn(xl) <= p < cn(xr).
#ifndef KARVANE_ENGINE_RASTER_ALIASED_RASTERIZER_H
#define KARVANE_ENGINE_RASTER_ALIASED_RASTERIZER_H

#include <stdint.h>

#include "engine/raster/rasterizer.h"

// The first column whose pixel centre lies at or right of the 12.20 x.
inline uint32_t CentreColumn(uint32_t x) {
    return (x >> 20) + ((x & 0xFFFFFu) > 0x80000u ? 1u : 0u);
}

// Span callbacks: +2^62 at the column where a run starts, -2^62 where it ends; they widen the
// column range.
typedef void (*NonAASpanCallback)(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer);
void NonAASpansEvenOdd(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer);
void NonAASpansNonZero(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer);
void NonAASpansMultiLayer(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer);

// The rasterizer entry of VG_RENDERING_QUALITY_NONANTIALIASED. False when memory ran out or the
// polygon has more than 2^24 edges.
bool RasterizeNonAntialiased(EngineContext* context, DrawingSurface* surface, SpanContext* span, SpanFiller filler,
                             uint32_t fillRule);

#endif  // KARVANE_ENGINE_RASTER_ALIASED_RASTERIZER_H
