// The rasterizer's record, owned by each engine context, and the edge and vertex records it
// shares with the clip levels of drawing surfaces. They sit below the pixel layer, whose span
// set-up reads the coverage row, and below engine/raster, where the rasterizer works on them
// (rasterizer.h).
#ifndef KARVANE_ENGINE_CORE_RASTERIZER_RECORD_H
#define KARVANE_ENGINE_CORE_RASTERIZER_RECORD_H

#include <stdint.h>

#include "engine/base/engine_types.h"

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
// The active record of the sixteen-line scan that finishes crossing-heavy BETTER fills.
#define RASTER_FINE_ACTIVE_SIZE 24u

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
    DynArray fineActive;       // active list of the sixteen-line scan (fine_scanline)
};

#endif  // KARVANE_ENGINE_CORE_RASTERIZER_RECORD_H
