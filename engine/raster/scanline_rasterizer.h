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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Records whose runs the non-zero walk may skip in vector lanes: 8 bytes, x first, then a word whose
// top two bits are the direction (the sixteen-line scan's keys).
struct FineOrderKey;
template <typename Record>
struct ScanPackedKey {
    static const bool value = false;
};
template <>
struct ScanPackedKey<FineOrderKey> {
    static const bool value = true;
};

// From record i on, with the winding before it not 0: the index of the first record with winding 0
// after it, or of the first of the last records (fewer than four) when none before them has, with
// *winding the winding before that index. Records of other kinds are not skipped.
template <typename Record>
inline uint32_t ScanSkipInside(const Record* records, uint32_t i, uint32_t count, int32_t* winding) {
#if defined(__SSE2__)
    if (ScanPackedKey<Record>::value) {
        static_assert(!ScanPackedKey<Record>::value || sizeof(Record) == 8, "packed keys are 8 bytes");
        const __m128i zero = _mm_setzero_si128();
        __m128i before = _mm_set1_epi32(*winding);
        for (; count - i >= 4; i += 4) {
            __m128i k01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(records + i));
            __m128i k23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(records + i + 2));
            __m128i tags = _mm_castps_si128(
                _mm_shuffle_ps(_mm_castsi128_ps(k01), _mm_castsi128_ps(k23), _MM_SHUFFLE(3, 1, 3, 1)));
            __m128i sums = _mm_srai_epi32(tags, 30);
            sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 4));
            sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 8));
            __m128i after = _mm_add_epi32(sums, before);
            uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi32(after, zero)));
            if (zeros != 0) {
                // Up to the record whose winding after it is 0: the lanes before it are passed.
                uint32_t lane = static_cast<uint32_t>(__builtin_ctz(zeros)) >> 2;
                int32_t windings[5];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(windings + 1), after);
                windings[0] = _mm_cvtsi128_si32(before);
                *winding = windings[lane];
                return i + lane;
            }
            before = _mm_shuffle_epi32(after, _MM_SHUFFLE(3, 3, 3, 3));
        }
        *winding = _mm_cvtsi128_si32(before);
    }
#else
    (void)records;
    (void)count;
    (void)winding;
#endif
    return i;
}

// The non-zero walk of the sixteen-line scan's keys (a whole pixel counts 2^58 on a line) without a
// branch on where runs end: each group of four keys has its windings summed in lanes and the x of
// every key that opens or closes a run packed into a list of run ends by one shuffle; null when the
// processor has no SSSE3. Same additions and result as ScanNonZeroRuns.
typedef uint32_t (*ScanKeyRunsKernel)(uint64_t* cells, const FineOrderKey* keys, uint32_t count);
extern ScanKeyRunsKernel gScanKeyRuns;
// Test hook: off, the keys take ScanNonZeroRuns' walk; on (the default) the kernel when there is one.
void ScanKeyRunsKernelSet(bool on);

// The non-zero runs of one sample line over records sorted by x, added to the coverage row; returns
// the x of the last record a run closes at. A run opens at a record with winding 0 before it and
// closes at one with winding 0 after it, or at the last record when the line ends inside. Inside a
// run, groups of records that cannot close it are passed over in vector lanes.
template <uint32_t kLineShift, typename Record>
inline uint32_t ScanNonZeroRuns(uint64_t* cells, const Record* records, uint32_t count) {
    int32_t winding = 0;
    uint32_t openX = 0, last = 0;
    for (uint32_t i = 0; i < count;) {
        int32_t before = winding;
        winding += ScanRecordDirection(records[i]);
        uint32_t x = records[i].x;
        ++i;
        if (before == 0) openX = x;
        if (winding == 0) {
            ScanEnterAt<kLineShift>(cells, openX);
            ScanLeaveAt<kLineShift>(cells, x);
            last = x;
        } else {
            i = ScanSkipInside(records, i, count, &winding);
        }
    }
    if (winding != 0) {
        last = records[count - 1].x;
        ScanEnterAt<kLineShift>(cells, openX);
        ScanLeaveAt<kLineShift>(cells, last);
    }
    return last;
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
    if (count == 2) {
        // One run under either rule: the winding after the second record is 0 or it is the last.
        ScanEnterAt<kLineShift>(cells, records[0].x);
        last = records[1].x;
        ScanLeaveAt<kLineShift>(cells, last);
    } else if (nonZero) {
        if (ScanPackedKey<Record>::value && kLineShift == 58 && gScanKeyRuns != nullptr) {
            last = gScanKeyRuns(cells, reinterpret_cast<const FineOrderKey*>(records), count);
        } else {
            last = ScanNonZeroRuns<kLineShift>(cells, records, count);
        }
    } else {
        for (uint32_t i = 0; i < count; i += 2) {
            ScanEnterAt<kLineShift>(cells, records[i].x);
            ScanLeaveAt<kLineShift>(cells, records[i + 1].x);
        }
        last = records[count - 1].x;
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
