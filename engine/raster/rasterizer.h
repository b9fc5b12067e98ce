// The rasterizer object of a context and the fill drivers through which every fill of the engine
// passes: path fills and stroke outlines, image quadrilaterals, and the clip paths that the
// clip-path extension turns into the surface's clip levels. The drivers convert a float polygon
// into 12.4 fixed point (clipping it to the surface when asked), set up the coverage layers
// (shape, clip levels, scissor rectangles), pick the span filler and call the rasterizer chosen
// by the draw's rendering quality.
#ifndef KARVANE_ENGINE_RASTER_RASTERIZER_H
#define KARVANE_ENGINE_RASTER_RASTERIZER_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/fixed_point.h"
#include "engine/core/rasterizer_record.h"

// A clip path handed to ClipLayerAddEdges: the transform that maps it to the surface, its
// flattened points (8-byte float pairs) and its per-contour point counts (u32).
struct ClipPolygon {
    DrawTransform* transform;
    DynArray* points;
    DynArray* contourCounts;
};

// Rasterizer entry shared by the three qualities: false when memory ran out or a work limit was
// reached (recorded in the context).
typedef bool (*RasterizeFunction)(EngineContext* context, DrawingSurface* surface, SpanContext* span,
                                  SpanFiller filler, uint32_t fillRule);

// Allocates the record, its zeroed coverage row and its arrays; false (nothing kept) on failure.
bool RasterizerCreate(Rasterizer** out);
// Frees the coverage row and every array (every bucket's events too) and zeroes their headers.
void RasterizerFreeArrays(Rasterizer* rasterizer);
void RasterizerDestroy(Rasterizer* rasterizer);
// Memory recovery: shrink the arrays (full = false) or empty them (full = true).
void RasterizerTrim(Rasterizer* rasterizer, bool full);

// Fills a float polygon (points in path space, 8-byte pairs; u32 counts per contour) with the
// draw state's paint. clip is {x0, y0, x1, y1} in device pixels, or null when the polygon is
// known to lie inside the surface. False only on out of memory.
bool FillPathPolygon(EngineContext* context, DrawingSurface* surface, DynArray* points, DynArray* contourCounts,
                     DrawState* state, const int32_t clip[4]);
// Converts a float polygon into the rasterizer's fixedPoints and contourCounts through the 3x3
// row-major matrix: clipped and scaled by the clipper when clip is given, else truncated (the
// matrix then already scales to sixteenths).
bool PolygonToFixed(Rasterizer* rasterizer, DynArray* points, DynArray* contourCounts, const float matrix[9],
                    const int32_t clip[4]);
// Test hook: when on, unclipped points are converted one by one rather than four at a time.
void PolygonToFixedScalarSet(bool scalar);
// Fills the quadrilateral of four device-space image corners with the image span fillers.
bool FillImageQuad(EngineContext* context, DrawingSurface* surface, const float p0[2], const float p1[2],
                   const float p2[2], const float p3[2], DrawState* state);
// Appends a clip path's edges and vertices to clip level `level` (0-based) of the surface. False
// on out of memory, leaving the surface's clip arrays and counts as they were.
bool ClipLayerAddEdges(DrawingSurface* surface, uint32_t level, Rasterizer* rasterizer, const ClipPolygon* polygon,
                       const int32_t clip[4]);

// Layer set-up of a fill: clippingOn, layerRules and layerPresetMask from the context's
// VG_CLIPPING_TVX and VG_SCISSORING, the surface's clip levels and the shape's fill rule.
void RasterizerSetupLayers(EngineContext* context, DrawingSurface* surface, Rasterizer* rasterizer, uint32_t fillRule);
// The rasterizer of a rendering quality, or null for a value that is not one.
RasterizeFunction SelectRasterizer(uint32_t renderingQuality);

// Room for exactly `count` elements (at least one) when the capacity is smaller; false, with the
// out-of-memory flag cleared, when that fails or count does not fit 32 bits.
bool RasterReserveExact(DynArray* array, uint32_t elementSize, uint64_t count);

// One edge crossed by a multi-layer span callback: its layer's counter moves by 2 x direction
// (starting from 1 for the non-zero rule, 0 for even-odd) and the layer's bit of `mask` is set
// while the layer is inside (counter != 1 and counter mod 4 != 0). Layers not in use are ignored.
inline uint32_t RasterLayerStep(Rasterizer* rasterizer, uint32_t mask, uint32_t layer, int32_t direction) {
    layer &= RASTER_LAYER_COUNT - 1u;
    uint32_t bit = 1u << layer;
    if (rasterizer->layerPresetMask & bit) return mask;
    uint32_t counter = rasterizer->layerRules[layer] + static_cast<uint32_t>(2 * direction);
    rasterizer->layerRules[layer] = counter;
    bool inside = counter != 1u && (counter & 3u) != 0u;
    return inside ? (mask | bit) : (mask & ~bit);
}

// The solid-colour shortcut shared by the three rasterizers, decided once per fill: colour fills
// without image, clipping, scissoring or mask, with SRC (edge colour: the packed colour), or with
// DST_IN, where an opaque colour changes nothing and a transparent one clears (edge colour 0).
// SOLID_OVER: the same kind of fill with SRC_OVER (edge colour: the packed colour), which the
// scan-line rasterizers blend themselves as the SRC_OVER colour fillers would; for BETTER it means
// off.
enum SolidShortcut { SOLID_OFF, SOLID_ON, SOLID_NOTHING_TO_DO, SOLID_OVER };
SolidShortcut ChooseSolidShortcut(const SpanContext* span, const Rasterizer* rasterizer, bool scissoring,
                                  uint32_t* edgeColor);

// Hands the columns minimumColumn..maximumColumn of rasterizer row `row` to the filler, when any,
// and resets the range to none. Columns at or beyond the surface width are cut off (their cells
// cleared here, since the filler clears only up to its last column + 1), and a row outside the
// surface only has its cells cleared. A zero or tiny negative remainder right of the range is
// folded into its last column first, so that the range ends at a column that carries coverage.
void RasterRowHandOver(DrawingSurface* surface, SpanContext* span, SpanFiller filler, uint64_t* cells, uint32_t row,
                       uint32_t* minimumColumn, uint32_t* maximumColumn);

#endif  // KARVANE_ENGINE_RASTER_RASTERIZER_H
