// The BETTER rasterizer's sweep: a horizontal line moves from the top of the picture (greatest y)
// downwards over the polygon, keeping the edges that cross it in an x-ordered list whose order is
// decided by exact integer predicates. Every crossing of two edges is found as an exact rational
// point and the edges are swapped there, so the plane is cut into strips in which no two edges
// cross and none begins or ends; each strip's exact coverage is added by sweep_coverage.
#ifndef KARVANE_ENGINE_RASTER_SWEEP_RASTERIZER_H
#define KARVANE_ENGINE_RASTER_SWEEP_RASTERIZER_H

#include <stdint.h>

#include "engine/raster/rasterizer.h"

// One edge of the active list. The records lie dense in `activeEdges`; the list is linked
// through 32-bit slots and always ordered left to right (xTop and xBottom non-decreasing).
struct ActiveEdge {
    uint32_t word;     // bit 0 pairing mark, bits 1-2 direction (01 = +1, 11 = -1), bits 3-7 layer,
                       // bits 8-31 the edge's index in `edges`
    uint32_t prev;     // RASTER_SLOT_NONE = none
    uint32_t next;
    uint32_t xTop;     // 12.20 x at the top of the current strip
    uint32_t xBottom;  // 12.20 x at its bottom
    // The edge's end points as its x at a sweep line needs them, kept with the record so that a
    // strip's update reads no edge; they belong to the edge, so they move with `word`.
    uint32_t xUpper;   // 12.20 x of the upper end
    uint32_t yUpper;   // 12.20 y of the upper end; bit 0 set when the edge runs leftwards down
    uint32_t slope;    // (upper y - lower y) << 16 | |upper x - lower x|, in 12.4
};

#define ACTIVE_WORD_MARK 1u
#define ACTIVE_WORD_LAYER_SHIFT 3u
#define ACTIVE_WORD_INDEX_SHIFT 8u

inline int32_t ActiveEdgeDirection(const ActiveEdge* edge) {
    return (edge->word & 4u) ? -1 : 1;
}

inline uint32_t ActiveEdgeLayer(const ActiveEdge* edge) {
    return (edge->word >> ACTIVE_WORD_LAYER_SHIFT) & 31u;
}

inline uint32_t ActiveEdgeIndex(const ActiveEdge* edge) {
    return edge->word >> ACTIVE_WORD_INDEX_SHIFT;
}

// An intersection of edges a (left when the event was made) and b at the exact point
// (X / D, Y / D) in 12.4 units, D > 0; x = X / D truncated, y = Y / D rounded up.
struct SweepEvent {
    RasterEdge* a;
    RasterEdge* b;
    uint64_t X;
    uint64_t Y;
    uint64_t D;  // up to 2^34 for edges spanning the whole 12.4 range, so kept in 64 bits
    uint16_t x;
    uint16_t y;
};

// Position in the event sequence: vertex 0, the events of its bucket, vertex 1, ... `event` is
// -1 at a vertex, else the index of the event in the vertex's bucket.
struct SweepCursor {
    uint32_t vertex;
    int32_t event;
};

// The active edges through one intersection point, with the point's x and its rounded-up y.
struct IntersectionGroup {
    uint32_t first;  // RASTER_SLOT_NONE when there is no group
    uint32_t last;
    uint32_t x;  // 12.20
    uint32_t y;  // 12.20
};

struct VertexSortKey {
    uint32_t key;
    uint32_t index;
};

// Sorts the records by the low keyBits bits of their key, ascending and stably, with an LSD radix
// sort over bytes through `scratch` (as many records); passes whose byte is the same for every
// key are skipped. Returns the array that holds the result.
VertexSortKey* RadixSortKeys(VertexSortKey* keys, VertexSortKey* scratch, uint32_t count, uint32_t keyBits);

// Most runs MergeKeyRuns takes.
#define KEY_MERGE_MAX_RUNS 32u
// Sorts the records by key, ascending and stably (as RadixSortKeys with 32 key bits), by merging
// the maximal runs of non-decreasing or strictly decreasing keys, into `out`. False, with `out`
// unspecified, when the keys make more than KEY_MERGE_MAX_RUNS runs.
bool MergeKeyRuns(const VertexSortKey* keys, uint32_t count, VertexSortKey* out);
// Test hook: when off, SweepEdgeIntersect tests every pair with the products, without first
// setting aside pairs whose x ranges do not meet.
void SweepIntersectBoxTestSet(bool boxTest);
// Test and benchmark hook: when off, a vertex where one edge ends and the next starts has the
// ending edge removed and the starting one inserted, rather than the new edge put in the old
// one's record when it belongs there.
void SweepPassThroughSet(bool inPlace);
// Test and benchmark hook: when off, the sweep sorts its vertices with RadixSortKeys only.
void SweepSortRunMergeSet(bool merge);

// Neighbours of a new active record.
struct SweepInsertResult {
    bool inserted;
    uint32_t prev;
    uint32_t next;
};

// Whether the new edge belongs right of the active edge at the new edge's upper end, by the exact
// tests of the insertion (rangeTest: first settled by the x ranges, as the sweep does). For tests.
bool SweepBelongsRight(const RasterEdge* edge, const RasterEdge* active, bool rangeTest);

// Most work of one BETTER fill, in active-edge updates (four queued events moved count as one):
// each strip updates the whole list, each crossing at the sweep's height the edges whose x it
// changes, and an event queued between two vertices goes into its place among the events pending
// there, so that crossing-heavy input (thousands of random segments, millions of crossings) drives
// the cost to minutes. Large illustrations drawn 2048 pixels wide spend at most about 2^18 per
// fill; 2^28 ends a hostile fill within a few seconds, as out of memory.
#define SWEEP_WORK_BUDGET (1ull << 28)
// Test hook: the budget of the fills that follow; 0 restores SWEEP_WORK_BUDGET.
void SweepWorkBudgetSet(uint64_t budget);
// Test and benchmark hook: when on, a crossing at the sweep's height sets the x of the whole list
// rather than of the edges that changed (the same x, at a cost of the list's length).
void SweepSettleWholeListSet(bool wholeList);

// The rasterizer entry of VG_RENDERING_QUALITY_BETTER. False when memory ran out, the polygon
// has more than 2^24 edges or the fill would exceed the work budget.
bool RasterizeBetter(EngineContext* context, DrawingSurface* surface, SpanContext* span, SpanFiller filler,
                     uint32_t fillRule);

// The sweep steps, for the rasterizer and its tests.
SweepInsertResult SweepEdgeInsert(Rasterizer* rasterizer, RasterEdge* edge);
void SweepEdgeRemove(Rasterizer* rasterizer, RasterEdge* edge, const SweepCursor* cursor);
void SweepEdgeIntersect(Rasterizer* rasterizer, RasterEdge* left, RasterEdge* right, const SweepCursor* cursor,
                        bool sortedBucket);
void SweepQueueEvent(Rasterizer* rasterizer, const SweepEvent* event, const SweepCursor* cursor, bool sortedBucket);
void SweepQueueEventSorted(Rasterizer* rasterizer, uint32_t bucket, const SweepEvent* event, const SweepCursor* cursor);
// x (12.20) of the edge at sweep line y (12.20), from its end points.
uint32_t SweepEdgeXAt(const RasterEdge* edge, uint32_t y);
// The same for the edge of active record `slot`, from the end points kept in the record.
uint32_t SweepRecordXAt(Rasterizer* rasterizer, uint32_t slot, uint32_t y);
// SweepEdgeXAt of the record's edge.
uint32_t SweepRecordXFromEdge(Rasterizer* rasterizer, const ActiveEdge* record, uint32_t y);

// SweepEdgeXAt from the end points kept in the record: within the edge's span the factors are
// unsigned, and x stays inside the edge's range (the quotient is at most the x difference << 16,
// and rounds up only below that); elsewhere the edge itself decides.
inline uint32_t ActiveRecordX(Rasterizer* rasterizer, const ActiveEdge* record, uint32_t y) {
    uint32_t across = record->slope & 0xFFFFu;
    if (across == 0) return record->xUpper;
    uint32_t top = record->yUpper & ~0xFFFFu;
    uint32_t down = record->slope >> 16;
    if (down == 0 || y > top || y < top - (down << 16)) return SweepRecordXFromEdge(rasterizer, record, y);
    uint64_t span = static_cast<uint64_t>(top - y) * across;
    uint64_t q, r;
    if (span <= 0xFFFFFFFFu) {
        q = static_cast<uint32_t>(span) / down;
        r = static_cast<uint32_t>(span) % down;
    } else {
        q = span / down;
        r = span % down;
    }
    // Rightwards the quotient rounds to nearest (halves down); leftwards it truncates.
    if (record->yUpper & 1u) return record->xUpper - static_cast<uint32_t>(q);
    return record->xUpper + static_cast<uint32_t>(q) + (2 * r > down ? 1u : 0u);
}

// Test hook: when off, every strip's x are set by SweepUpdateActiveX before the span callback
// walks the list, rather than by the callback as it walks.
void SweepSpansSetXSet(bool setX);
// Test hook: when off, a shortcut row's x are set by SweepUpdateActiveX before its pairing walk,
// rather than by that walk.
void SweepSolidRowSetsXSet(bool setX);
// Test hook: when on, the x of active edges are computed from their edges (SweepEdgeXAt) rather
// than from the end points kept in their records.
void SweepXFromEdgesSet(bool fromEdges);
// Sets every active edge's xBottom for sweep line y. True when every edge is upright and no
// crossing group was given: their x then stay the same on every line until the list changes.
bool SweepUpdateActiveX(Rasterizer* rasterizer, uint32_t y, const IntersectionGroup* group);
IntersectionGroup SweepIntersectionGroup(Rasterizer* rasterizer, const SweepEvent* event);
void SweepProcessIntersection(Rasterizer* rasterizer, SweepCursor* cursor, const IntersectionGroup* group);
// Sweep order of two events: -1 when a comes first (greater y, then smaller x), 0 equal, 1 after.
int32_t SweepEventCompare(const SweepEvent* a, const SweepEvent* b);

#endif  // KARVANE_ENGINE_RASTER_SWEEP_RASTERIZER_H
