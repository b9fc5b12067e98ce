// The FASTER rasterizer and the scan-line edge table it shares with the non-anti-aliased one.
// Each pixel row is sampled on two horizontal lines, a quarter and three quarters of the way up,
// and the horizontal coverage on each line is measured exactly: two samples per pixel vertically,
// no edge intersections to find. Edges are sorted once by their upper y, so activating them is
// one forward walk; the active list is re-sorted by x on every line with methods that are fast on
// nearly sorted input.
//
// Units: sample lines are 12.4 y values s (row r has its upper line at 16r + 12 and its lower line
// at 16r + 4); edge positions on a line are 12.20, so the column is x >> 20. One sample line of a
// whole pixel counts 2^61, the two lines of a row 2^62, the full pixel of the coverage row.
#ifndef KARVANE_ENGINE_RASTER_SCANLINE_RASTERIZER_H
#define KARVANE_ENGINE_RASTER_SCANLINE_RASTERIZER_H

#include <stdint.h>

#include "engine/raster/rasterizer.h"
#include "engine/raster/sweep_coverage.h"

// One edge of the active list.
struct ScanActiveRecord {
    RasterEdge* edge;  // in the rasterizer's `edges`
    uint32_t x;        // 12.20 x on the current sample line
    uint32_t lowerX;   // 12.20 x on the lower line of the row (row shortcut only)
};

// Fills `edges` with the clip edges (when clipping is on), the scissor rectangles' sides (when
// scissoring is on) and the polygon's non-horizontal edges, sorted by upper y, highest first.
// False when memory ran out or there would be more than 2^24 edges.
bool BuildEdgeTable(EngineContext* context, DrawingSurface* surface);
// Orders the records by x, ascending; records of equal x keep their order.
void SortEdges(ScanActiveRecord* records, uint32_t count);
// The 12.20 x of an edge on the 12.4 line s (lower y < s <= upper y), rounded to nearest.
uint32_t ScanEdgeX(const RasterEdge* edge, uint32_t s);

// Room for one more record in an active list of records of elementSize bytes (grown to 32, then
// doubled); false, with the list emptied, when it could not grow.
bool ScanActiveRoom(DynArray* active, uint32_t elementSize);
// The first active-list step of a line s: removes the records whose edge ends at or below s and
// takes the edges (from index *nextEdge on) whose upper y is at or above s and which are active
// on s. False, with the list emptied, when the list could not grow.
bool ScanUpdateActive(Rasterizer* rasterizer, uint32_t s, uint32_t* nextEdge);
// Computes every active record's x on the line s and sorts the list.
void ScanPlaceActive(Rasterizer* rasterizer, uint32_t s);

// The draw's work taken by one scan fill: each line spends its active edges, summed here and
// paid once at the end (ScanWorkPay), so that the line loop only adds and compares.
struct ScanWork {
    uint64_t left;   // the draw's work left when the fill began
    uint64_t spent;
};

ScanWork ScanWorkStart(const EngineContext* context);
// Adds one line's active edges; false once the fill has spent more than the draw had left.
inline bool ScanWorkAdd(ScanWork* work, uint32_t activeCount) {
    work->spent += activeCount;
    return work->spent <= work->left;
}
// Takes the fill's work from the draw; false, recorded as the draw's work limit, when it was more
// than the draw had left.
bool ScanWorkPay(EngineContext* context, const ScanWork* work);

// The direction and layer of an active record's edge. The walks below take any record with a field
// `x` for which these two are defined (the sixteen-line scan keeps its own records).
inline int32_t ScanRecordDirection(const ScanActiveRecord& record) {
    return record.edge->direction;
}

inline uint32_t ScanRecordLayer(const ScanActiveRecord& record) {
    return record.edge->layer;
}

// The record that closes the run opened by record i: the next one under even-odd, else the one
// that brings the winding back to 0; `count` when the run does not close.
template <typename Record>
inline uint32_t ScanRunEnd(const Record* records, uint32_t count, uint32_t i, bool nonZero) {
    if (!nonZero) return i + 1 < count ? i + 1 : count;
    int32_t winding = ScanRecordDirection(records[i]);
    for (uint32_t j = i + 1; j < count; ++j) {
        winding += ScanRecordDirection(records[j]);
        if (winding == 0) return j;
    }
    return count;
}

// The multi-layer walk of one line over the sorted active list: open(x) where every layer in use
// becomes inside, close(x) where one stops being inside; a walk that ends inside (which closed
// layers never do) closes at the last record, so that the row stays balanced.
template <typename Record, typename Open, typename Close>
inline void ScanWalkLayersOf(Rasterizer* rasterizer, const Record* records, uint32_t count, Open open, Close close) {
    uint32_t mask = rasterizer->layerPresetMask;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t newMask =
            RasterLayerStep(rasterizer, mask, ScanRecordLayer(records[i]), ScanRecordDirection(records[i]));
        if (mask != 0xFFFFFFFFu && newMask == 0xFFFFFFFFu) {
            open(records[i].x);
        } else if (mask == 0xFFFFFFFFu && newMask != 0xFFFFFFFFu) {
            close(records[i].x);
        }
        mask = newMask;
    }
    if (mask == 0xFFFFFFFFu && count > 0) close(records[count - 1].x);
}

template <typename Open, typename Close>
inline void ScanWalkLayers(Rasterizer* rasterizer, Open open, Close close) {
    ScanWalkLayersOf(rasterizer, DynArrayData<ScanActiveRecord>(&rasterizer->scanActive), rasterizer->scanActive.count,
                     open, close);
}

// Coverage of one sample line on which a whole pixel counts 2^kLineShift (61 for FASTER's two
// lines a row, 58 for sixteen): entering a run at x covers the part of x's column right of x and
// every column after it; leaving subtracts the same. Arithmetic wraps modulo 2^64.
template <uint32_t kLineShift>
inline void ScanEnterAt(uint64_t* cells, uint32_t x) {
    uint32_t k = x >> SWEEP_PIXEL_SHIFT;
    uint64_t part = static_cast<uint64_t>(x & SWEEP_FRACTION_MASK) << (kLineShift - SWEEP_PIXEL_SHIFT);
    cells[k] += (1ull << kLineShift) - part;
    cells[k + 1] += part;
}

template <uint32_t kLineShift>
inline void ScanLeaveAt(uint64_t* cells, uint32_t x) {
    uint32_t k = x >> SWEEP_PIXEL_SHIFT;
    uint64_t part = static_cast<uint64_t>(x & SWEEP_FRACTION_MASK) << (kLineShift - SWEEP_PIXEL_SHIFT);
    cells[k] -= (1ull << kLineShift) - part;
    cells[k + 1] -= part;
}

// The runs of one sample line over records sorted by x, added to the coverage row, widening the
// column range: under even-odd the records pair up in order (an unpaired last one bounds nothing),
// under non-zero a run closes where the winding returns to 0 (or at the last record, so that the
// row stays balanced), and with layers where every layer in use is inside.
template <uint32_t kLineShift, typename Record>
inline void ScanLineSpans(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer,
                          const Record* records, uint32_t count, bool multiLayer, bool nonZero) {
    uint64_t* cells = rasterizer->coverage;
    if (multiLayer) {
        ScanWalkLayersOf(
            rasterizer, records, count,
            [cells, minimumColumn](uint32_t x) {
                ScanEnterAt<kLineShift>(cells, x);
                *minimumColumn = MinimumOf(*minimumColumn, x >> SWEEP_PIXEL_SHIFT);
            },
            [cells, maximumColumn](uint32_t x) {
                ScanLeaveAt<kLineShift>(cells, x);
                *maximumColumn = MaximumOf(*maximumColumn, (x >> SWEEP_PIXEL_SHIFT) + 1);
            });
        return;
    }
    if (!nonZero) count &= ~1u;
    if (count == 0) return;
    *minimumColumn = MinimumOf(*minimumColumn, records[0].x >> SWEEP_PIXEL_SHIFT);
    uint32_t last = 0;
    for (uint32_t i = 0; i < count;) {
        ScanEnterAt<kLineShift>(cells, records[i].x);
        uint32_t j = nonZero ? MinimumOf(ScanRunEnd(records, count, i, true), count - 1) : i + 1;
        ScanLeaveAt<kLineShift>(cells, records[j].x);
        last = records[j].x;
        i = j + 1;
    }
    *maximumColumn = MaximumOf(*maximumColumn, (last >> SWEEP_PIXEL_SHIFT) + 1);
}

// FASTER span callbacks: add the coverage of the current sample line for every active record
// (sorted) and widen the column range.
typedef void (*FasterSpanCallback)(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer);
void FasterSpansEvenOdd(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer);
void FasterSpansNonZero(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer);
void FasterSpansMultiLayer(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer);

// One boundary of a run drawn by the row shortcut: the pixels from its smaller to its larger
// column get exactly the coverage the span callbacks would give them (each sample line covers the
// part right of its crossing on a left boundary, left of it on a right one).
void FasterBlendSolidSpan(const SolidSpanRecord* record);

// The rasterizer entry of VG_RENDERING_QUALITY_FASTER. False when memory ran out or the polygon
// has more than 2^24 edges.
bool RasterizeFaster(EngineContext* context, DrawingSurface* surface, SpanContext* span, SpanFiller filler,
                     uint32_t fillRule);

#endif  // KARVANE_ENGINE_RASTER_SCANLINE_RASTERIZER_H
