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

// One polygon edge that is not horizontal (also the element of a surface's `clipEdges`).
struct RasterEdge {
    uint32_t upper;      // packed 12.4 end point with the greater y (the greater packed value)
    uint32_t lower;      // the other end point
    // Packed into one word so that the record stays 12 bytes with 24-bit active slots.
    int32_t direction : 2;    // +1 when the contour runs from lower to upper, -1 otherwise
    uint32_t layer : 6;       // 0 shape, clip level + 1, or the scissor layer
    uint32_t activeSlot : 24; // slot of the edge's ActiveEdge while it is active (BETTER)
};

// One polygon point with its two edges (also the element of a surface's `clipVertices`). In the
// rasterizer the edges are RasterEdge pointers (0 = none); in a surface's clip vertices they are
// 1-based indices into its clipEdges (0 = none).
struct SweepVertex {
    uint64_t incoming;  // edge from the previous point of the contour to this one
    uint64_t outgoing;  // edge from this point to the next one
    uint16_t x;         // 12.4
    uint16_t y;         // 12.4; bitwise NOT in unsorted records, so (y << 16 | x) sorts downwards
    int32_t bucket;     // event bucket that follows this vertex, -1 for none
};

inline RasterEdge* SweepVertexEdge(uint64_t field) {
    return reinterpret_cast<RasterEdge*>(static_cast<uintptr_t>(field));
}

inline uint64_t SweepVertexEdgeField(const RasterEdge* edge) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(edge));
}

// A clip path handed to ClipLayerAddEdges: the transform that maps it to the surface, its
// flattened points (8-byte float pairs) and its per-contour point counts (u32).
struct ClipPolygon {
    DrawTransform* transform;
    DynArray* points;
    DynArray* contourCounts;
};

// Layers of a fill: 0 the shape, then the clip levels, then the scissor rectangles.
#define RASTER_LAYER_COUNT 32u
// Most edges of one fill.
#define RASTER_EDGE_LIMIT (1u << 24)
// Most active edges of the BETTER sweep at once (slots 0..2^24 - 2; 2^24 - 1 means none): one
// fewer than the edges of a fill, so only memory limits the list in practice.
#define RASTER_ACTIVE_LIMIT (RASTER_EDGE_LIMIT - 1u)
#define RASTER_SLOT_NONE (RASTER_EDGE_LIMIT - 1u)
// Event buckets are made 8 at a time, each with room for 8 events.
#define RASTER_BUCKET_GROWTH 8u
#define RASTER_BUCKET_EVENTS 8u

// Element sizes of the work arrays of the FASTER and NONANTIALIASED rasterizers, which this
// record only reserves: RasterEdge, u32 sort keys, {u32, u32} sort keys, and the active record
// {RasterEdge*, u32 x, u32 lower-line x}.
#define RASTER_SCAN_EDGE_SIZE 12u
#define RASTER_SCAN_INDEX_SIZE 4u
#define RASTER_SCAN_SORT_KEY_SIZE 8u
#define RASTER_SCAN_ACTIVE_SIZE 16u

// One per EngineContext. Every array is a DynArray; the coverage row is all zero whenever no
// rasterization is under way.
struct Rasterizer {
    DynArray fixedPoints;      // u32 packed 12.4 points, contour after contour
    uint64_t* coverage;        // COVERAGE_ROW_CELLS cells
    DynArray contourCounts;    // u32 points per contour, each >= 1
    DynArray sortedVertices;   // SweepVertex in sweep order (BETTER)
    DynArray vertices;         // SweepVertex in contour order (BETTER)
    DynArray eventBuckets;     // DynArray of SweepEvent; count = buckets allocated (BETTER)
    DynArray freeBuckets;      // u32 indices of unused buckets (BETTER)
    uint8_t eventQueueFailed;  // an intersection event could not be stored (BETTER)
    DynArray vertexRuns;       // {u32 key, u16 index, i16 length} (BETTER)
    DynArray vertexSortKeys;   // {u32 key, u32 index} (BETTER)
    DynArray scanEdges;        // FASTER / NONANTIALIASED
    DynArray scanActive;
    DynArray scanIndex;
    DynArray scanSortKeys;
    DynArray edges;            // RasterEdge of the current fill
    uint32_t activeHead;       // slots of the BETTER active list ends; RASTER_SLOT_NONE = none
    uint32_t activeTail;
    DynArray activeEdges;      // ActiveEdge (BETTER)
    uint8_t clippingOn;        // VG_CLIPPING_TVX of the current fill
    uint32_t layerRules[RASTER_LAYER_COUNT];  // 1 non-zero, 0 even-odd; used in place as counters
    uint32_t layerPresetMask;  // a 1 in every bit whose layer is not in use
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
enum SolidShortcut { SOLID_OFF, SOLID_ON, SOLID_NOTHING_TO_DO };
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
