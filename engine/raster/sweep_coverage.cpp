#include "engine/raster/sweep_coverage.h"

#include "engine/core/drawing_surface.h"
#include "engine/base/openvg.h"
#include "engine/base/pixel_math.h"
#include "engine/pixel/solid_row_kernels.h"
#include "engine/base/fixed_point.h"

static const uint64_t kPixel = SWEEP_PIXEL;        // W
static const uint64_t kPixelSquare2 = 1ull << 41;  // 2 W^2: a column crossed over a whole row
static const uint64_t kFull = 1ull << 62;          // a whole pixel over a whole row
static const uint32_t kAllLayers = 0xFFFFFFFFu;
static const uintptr_t kPrefetchRows = 8;  // rows ahead of the solid-colour shortcut

// ---- Increments of one edge ---------------------------------------------------------------

// The differences of the exact area right of the segment from a to b (a <= b, 12.20) in a strip
// of height h, per column, scaled so that a whole column of the strip is F = h << 42. The
// truncated quotient's remainder is spread over the middle columns so that the increments add up
// to exactly F.
static void EdgeIncrements(uint32_t a, uint32_t b, uint32_t h, CoverageColumnList* list) {
    uint32_t ca = a >> SWEEP_PIXEL_SHIFT, cb = b >> SWEEP_PIXEL_SHIFT;
    uint64_t fa = a & SWEEP_FRACTION_MASK, fb = b & SWEEP_FRACTION_MASK;
    // An edge that ends exactly on a column boundary ends at the right of the column before.
    if (cb > ca && fb == 0) {
        cb -= 1;
        fb = kPixel;
    }
    uint32_t n = cb - ca;
    uint64_t hh = static_cast<uint64_t>(h) << 21;
    uint64_t full = static_cast<uint64_t>(h) << 42;
    list->column = ca;
    list->lastColumn = cb;
    list->middleCount = 0;
    list->middle = 0;
    list->tailCount = 0;
    if (n == 0) {
        list->head[0] = full - hh * (fa + fb);
        list->head[1] = hh * (fa + fb);
        list->headCount = 2;
        return;
    }
    uint64_t length = static_cast<uint64_t>(b) - a;
    uint64_t q = hh / length, r = hh % length;
    uint64_t wa = kPixel - fa;
    list->head[0] = wa * wa * q;
    if (n == 1) {
        list->head[1] = full - q * (wa * wa + fb * fb);
        list->head[2] = fb * fb * q;
        list->headCount = 3;
        return;
    }
    list->head[1] = (kPixelSquare2 - fa * fa) * q;
    list->headCount = 2;
    uint32_t m = n - 2;
    uint64_t spread = r << 21, e = 0, r3 = spread;
    if (m > 0) {
        e = spread / m;
        r3 = spread % m;
    }
    list->middle = q * kPixelSquare2 + e;
    list->middleCount = m;
    uint64_t wb = kPixel - fb;
    list->tail[0] = r3 + q * (kPixelSquare2 - wb * wb);
    list->tail[1] = fb * fb * q;
    list->tailCount = 2;
}

// Adds (sign +1) or subtracts the increments in the coverage row. Columns stay below 4097: the
// largest x is 65535 << 16, whose column is 4095 and whose remainder cell is 4096.
static void ApplyIncrements(uint64_t* cells, const CoverageColumnList* list, bool subtract) {
    uint64_t* cell = cells + list->column;
    uint32_t i = 0;
    for (uint32_t k = 0; k < list->headCount; ++k, ++i) cell[i] = subtract ? cell[i] - list->head[k] : cell[i] + list->head[k];
    for (uint32_t k = 0; k < list->middleCount; ++k, ++i) cell[i] = subtract ? cell[i] - list->middle : cell[i] + list->middle;
    for (uint32_t k = 0; k < list->tailCount; ++k, ++i) cell[i] = subtract ? cell[i] - list->tail[k] : cell[i] + list->tail[k];
}

// Adds (or subtracts) two increments to the cell and the one after it.
static inline void AddCellPair(uint64_t* cell, uint64_t first, uint64_t second, bool subtract) {
    cell[0] = subtract ? cell[0] - first : cell[0] + first;
    cell[1] = subtract ? cell[1] - second : cell[1] + second;
}

// The increments of an edge inside one column (the usual case for a steep edge in a strip of at
// most a row), added straight to the row: the two values EdgeIncrements gives it, without the
// list. False, with nothing added, for an edge over more columns.
static inline bool AddOneColumnEdge(uint64_t* cells, uint32_t a, uint32_t b, uint32_t h, bool subtract,
                                    uint32_t* column) {
    uint32_t ca = a >> SWEEP_PIXEL_SHIFT, cb = b >> SWEEP_PIXEL_SHIFT;
    uint64_t fa = a & SWEEP_FRACTION_MASK, fb = b & SWEEP_FRACTION_MASK;
    if (cb == ca + 1 && fb == 0) {
        fb = kPixel;
    } else if (cb != ca) {
        return false;
    }
    uint64_t hh = static_cast<uint64_t>(h) << 21;
    uint64_t full = static_cast<uint64_t>(h) << 42;
    AddCellPair(cells + ca, full - hh * (fa + fb), hh * (fa + fb), subtract);
    *column = ca;
    return true;
}

// The edge over more columns, through the list.
static uint32_t AddWideEdge(uint64_t* cells, uint32_t a, uint32_t b, uint32_t h, bool subtract) {
    CoverageColumnList list;
    EdgeIncrements(a, b, h, &list);
    ApplyIncrements(cells, &list, subtract);
    return subtract ? list.lastColumn : list.column;
}

// The two below, inlined into the span callbacks: most edges of a strip lie in one column.
static inline uint32_t AddLeftEdge(Rasterizer* rasterizer, const ActiveEdge* edge, uint32_t h) {
    uint32_t a = MinimumOf(edge->xTop, edge->xBottom), b = MaximumOf(edge->xTop, edge->xBottom);
    uint32_t column;
    if (AddOneColumnEdge(rasterizer->coverage, a, b, h, false, &column)) return column;
    return AddWideEdge(rasterizer->coverage, a, b, h, false);
}

static inline uint32_t AddRightEdge(Rasterizer* rasterizer, const uint32_t xPair[2], uint32_t h) {
    uint32_t a = MinimumOf(xPair[0], xPair[1]), b = MaximumOf(xPair[0], xPair[1]);
    uint32_t column;
    if (AddOneColumnEdge(rasterizer->coverage, a, b, h, true, &column)) return column;
    return AddWideEdge(rasterizer->coverage, a, b, h, true);
}

uint32_t CoverageAddLeftEdge(Rasterizer* rasterizer, const ActiveEdge* edge, uint32_t h) {
    return AddLeftEdge(rasterizer, edge, h);
}

uint32_t CoverageAddRightEdge(Rasterizer* rasterizer, const uint32_t xPair[2], uint32_t h) {
    return AddRightEdge(rasterizer, xPair, h);
}

void EdgeStripCoverage(uint32_t xMin, uint32_t xMax, uint32_t h, CoverageColumnList* list) {
    EdgeIncrements(xMin, xMax, h, list);
}

void EdgeAreaCoverage(uint32_t xMin, uint32_t xMax, CoverageColumnList* list) {
    EdgeIncrements(xMin, xMax, SWEEP_PIXEL, list);
}

bool CoverageListAt(const CoverageColumnList* list, uint32_t column, uint64_t* increment) {
    if (column < list->column) return false;
    uint32_t i = column - list->column;
    if (i < list->headCount) {
        *increment = list->head[i];
        return true;
    }
    i -= list->headCount;
    if (i < list->middleCount) {
        *increment = list->middle;
        return true;
    }
    i -= list->middleCount;
    if (i < list->tailCount) {
        *increment = list->tail[i];
        return true;
    }
    return false;
}

// ---- Span callbacks -------------------------------------------------------------------------

static ActiveEdge* ActiveRecords(Rasterizer* rasterizer) {
    return DynArrayData<ActiveEdge>(&rasterizer->activeEdges);
}

static void NoteFirstColumn(uint32_t* minimumColumn, const ActiveEdge* edge) {
    *minimumColumn = MinimumOf(*minimumColumn, MinimumOf(edge->xTop, edge->xBottom) >> SWEEP_PIXEL_SHIFT);
}

// The x at the bottom of a strip, set edge by edge as a callback walks the list (kSetX), by the
// rule of SweepUpdateActiveX without a crossing group: each edge takes the greatest of its own x
// and those before it. Without kSetX the x were set before the walk and nothing is done.
struct StripBottomX {
    uint32_t y;
    uint32_t m;
    bool allUpright;
};

template <bool kSetX>
static inline void SetBottomX(Rasterizer* rasterizer, ActiveEdge* edge, StripBottomX* bottom) {
    if (!kSetX) return;
    bottom->allUpright = bottom->allUpright && (edge->slope & 0xFFFFu) == 0;
    uint32_t x = ActiveRecordX(rasterizer, edge, bottom->y);
    if (x > bottom->m) bottom->m = x;
    edge->xBottom = bottom->m;
}

template <bool kSetX>
static void SpansEvenOdd(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, uint32_t yTop,
                         uint32_t yBottom, StripBottomX* bottom) {
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t h = yTop - yBottom;
    uint32_t slot = rasterizer->activeHead;
    if (slot == RASTER_SLOT_NONE) return;
    bool closed = false, first = true;
    uint32_t last = 0;
    while (slot != RASTER_SLOT_NONE) {
        ActiveEdge* left = &records[slot];
        SetBottomX<kSetX>(rasterizer, left, bottom);
        if (first) NoteFirstColumn(minimumColumn, left);
        first = false;
        if (left->next == RASTER_SLOT_NONE) {
            left->xTop = left->xBottom;  // an unpaired edge bounds nothing
            break;
        }
        AddLeftEdge(rasterizer, left, h);
        left->xTop = left->xBottom;
        ActiveEdge* right = &records[left->next];
        SetBottomX<kSetX>(rasterizer, right, bottom);
        uint32_t pair[2] = {right->xTop, right->xBottom};
        last = AddRightEdge(rasterizer, pair, h);
        closed = true;
        right->xTop = right->xBottom;
        slot = right->next;
    }
    if (closed) *maximumColumn = MaximumOf(*maximumColumn, last);
}

template <bool kSetX>
static void SpansNonZero(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, uint32_t yTop,
                         uint32_t yBottom, StripBottomX* bottom) {
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t h = yTop - yBottom;
    uint32_t slot = rasterizer->activeHead;
    if (slot == RASTER_SLOT_NONE) return;
    bool closed = false, first = true;
    uint32_t last = 0;
    while (slot != RASTER_SLOT_NONE) {
        ActiveEdge* opening = &records[slot];
        SetBottomX<kSetX>(rasterizer, opening, bottom);
        if (first) NoteFirstColumn(minimumColumn, opening);
        first = false;
        int32_t winding = ActiveEdgeDirection(opening);
        AddLeftEdge(rasterizer, opening, h);
        opening->xTop = opening->xBottom;
        slot = opening->next;
        uint32_t pair[2] = {opening->xBottom, opening->xBottom};
        bool runClosed = false;
        while (slot != RASTER_SLOT_NONE) {
            ActiveEdge* edge = &records[slot];
            SetBottomX<kSetX>(rasterizer, edge, bottom);
            winding += ActiveEdgeDirection(edge);
            pair[0] = edge->xTop;
            pair[1] = edge->xBottom;
            edge->xTop = edge->xBottom;
            slot = edge->next;
            if (winding == 0) {
                runClosed = true;
                break;
            }
        }
        // Closed contours always bring the winding back to 0; should a run stay open, it is closed
        // at the last edge so that every increment of the row is balanced.
        last = AddRightEdge(rasterizer, pair, h);
        closed = true;
        if (!runClosed) break;
    }
    if (closed) *maximumColumn = MaximumOf(*maximumColumn, last);
}

// ---- Run by run ------------------------------------------------------------------------------
//
// The callbacks below give the same coverage, x and columns as the edge-by-edge walks above with
// less work per edge: each edge's x takes its rounding inside the division, an edge in one column
// adds its two increments from the sum of its two x, one over two columns its three without the
// list, and the first and last columns are noted once per strip.

static bool stripRuns = true;

void SweepStripRunsSet(bool runs) {
    stripRuns = runs;
}

// ActiveRecordX with the span test as one comparison and the rounding folded into the division:
// rightwards q + (2 r > down) is the quotient of span + (down - 1) / 2 (a remainder above half
// carries), leftwards the plain quotient is subtracted, without a branch on the direction (as
// likely one way as the other).
static inline uint32_t StripRecordX(Rasterizer* rasterizer, const ActiveEdge* record, uint32_t y) {
    uint32_t across = record->slope & 0xFFFFu;
    if (across == 0) return record->xUpper;
    uint32_t down = record->slope >> 16;
    uint64_t fall = static_cast<uint64_t>(record->yUpper & ~0xFFFFu) - y;
    // Inside the edge's span below its upper end: 1 <= fall <= down << 16 (down 0 never passes).
    if (fall - 1u >= static_cast<uint64_t>(down) << 16) return SweepRecordXFromEdge(rasterizer, record, y);
    uint32_t leftwards = record->yUpper & 1u;
    uint64_t dividend = fall * across + (((down - 1u) >> 1) & (leftwards - 1u));
    uint32_t q = dividend <= 0xFFFFFFFFu ? static_cast<uint32_t>(dividend) / down : static_cast<uint32_t>(dividend / down);
    uint32_t negate = 0u - leftwards;
    return record->xUpper + ((q ^ negate) - negate);
}

uint32_t CoverageStripX(Rasterizer* rasterizer, const ActiveEdge* record, uint32_t y) {
    return StripRecordX(rasterizer, record, y);
}

// The walk's x at the strip bottom: each edge takes the greatest of its own x and those before it
// (kSetX), or keeps the x set before the walk.
struct StripWalk {
    uint32_t y;
    uint32_t m;
    uint32_t slanted;  // any edge's horizontal extent, 0 while every edge is upright
};

template <bool kSetX>
static inline uint32_t TakeBottomX(Rasterizer* rasterizer, ActiveEdge* edge, StripWalk* walk) {
    if (!kSetX) return edge->xBottom;
    walk->slanted |= edge->slope & 0xFFFFu;
    uint32_t x = StripRecordX(rasterizer, edge, walk->y);
    walk->m = x > walk->m ? x : walk->m;
    edge->xBottom = walk->m;
    return walk->m;
}

// The column of an edge from lo to hi (12.20, lo <= hi) and the last one its increments reach
// before the remainder cell (an end exactly on a column's left side belongs to the column
// before): the same column when the edge lies in one.
static inline uint32_t LastColumnOf(uint32_t lo, uint32_t hi) {
    return (hi - (hi != lo ? 1u : 0u)) >> SWEEP_PIXEL_SHIFT;
}

// An edge whose two x lie in different columns: in one column all the same when the greater
// ends exactly on the column's right side, else over two (the usual case, the three increments
// EdgeIncrements gives, added straight to the row) or more (through the list). Returns the last
// column.
template <bool kSubtract>
__attribute__((noinline)) static uint32_t AddSpreadStripEdge(uint64_t* cells, uint32_t h, uint32_t top, uint32_t bottom) {
    uint64_t hh = static_cast<uint64_t>(h) << 21, full = static_cast<uint64_t>(h) << 42;
    uint32_t lo = MinimumOf(top, bottom), hi = MaximumOf(top, bottom);
    uint32_t column = lo >> SWEEP_PIXEL_SHIFT, last = LastColumnOf(lo, hi);
    uint64_t* cell = cells + column;
    if (last == column) {
        uint64_t second = hh * (static_cast<uint64_t>(lo & SWEEP_FRACTION_MASK) + kPixel);
        AddCellPair(cell, full - second, second, kSubtract);
    } else if (last == column + 1) {
        uint64_t wa = kPixel - (lo & SWEEP_FRACTION_MASK);
        uint64_t fb = hi - (static_cast<uint64_t>(last) << SWEEP_PIXEL_SHIFT);  // 1..W
        uint64_t q = hh / (static_cast<uint64_t>(hi) - lo);
        uint64_t first = wa * wa * q, third = fb * fb * q, second = full - q * (wa * wa + fb * fb);
        AddCellPair(cell, first, second, kSubtract);
        cell[2] = kSubtract ? cell[2] - third : cell[2] + third;
    } else {
        AddWideEdge(cells, lo, hi, h, kSubtract);
    }
    return last;
}

// Adds (or subtracts) the area right of the edge from x = top to x = bottom in the strip; returns
// the edge's last column. With both x in one column c the increments are full - hh * s and
// hh * s, s the sum of the two x less 2 c W.
template <bool kSubtract>
__attribute__((always_inline)) static inline uint32_t AddStripEdge(uint64_t* cells, uint32_t h, uint32_t top,
                                                                   uint32_t bottom) {
    if (((top ^ bottom) >> SWEEP_PIXEL_SHIFT) != 0) return AddSpreadStripEdge<kSubtract>(cells, h, top, bottom);
    uint32_t column = top >> SWEEP_PIXEL_SHIFT;
    uint64_t s = static_cast<uint64_t>(top) + bottom - (static_cast<uint64_t>(column) << (SWEEP_PIXEL_SHIFT + 1));
    uint64_t second = (static_cast<uint64_t>(h) << 21) * s;
    AddCellPair(cells + column, (static_cast<uint64_t>(h) << 42) - second, second, kSubtract);
    return column;
}

// The first column of the strip: the head edge's smaller x, from its x at the top (taken before
// the walk) and at the bottom.
static inline void NoteHeadColumn(uint32_t* minimumColumn, uint32_t headTop, const ActiveEdge* head) {
    *minimumColumn = MinimumOf(*minimumColumn, MinimumOf(headTop, head->xBottom) >> SWEEP_PIXEL_SHIFT);
}

// +1 or -1 from the direction bits of the record's word.
static inline int32_t WordDirection(uint32_t word) {
    return 1 - static_cast<int32_t>((word >> 1) & 2u);
}

template <bool kSetX>
static void RunsEvenOdd(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, uint32_t yTop,
                        uint32_t yBottom, StripWalk* walk) {
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t head = rasterizer->activeHead;
    if (head == RASTER_SLOT_NONE) return;
    uint64_t* cells = rasterizer->coverage;
    uint32_t h = yTop - yBottom;
    uint32_t headTop = records[head].xTop;
    bool closed = false;
    uint32_t last = 0;
    for (uint32_t slot = head; slot != RASTER_SLOT_NONE;) {
        ActiveEdge* left = &records[slot];
        uint32_t leftTop = left->xTop, leftBottom = TakeBottomX<kSetX>(rasterizer, left, walk);
        left->xTop = leftBottom;
        slot = left->next;
        if (slot == RASTER_SLOT_NONE) break;  // an unpaired edge bounds nothing
        AddStripEdge<false>(cells, h, leftTop, leftBottom);
        ActiveEdge* right = &records[slot];
        uint32_t rightTop = right->xTop, rightBottom = TakeBottomX<kSetX>(rasterizer, right, walk);
        right->xTop = rightBottom;
        slot = right->next;
        last = AddStripEdge<true>(cells, h, rightTop, rightBottom);
        closed = true;
    }
    NoteHeadColumn(minimumColumn, headTop, &records[head]);
    if (closed) *maximumColumn = MaximumOf(*maximumColumn, last);
}

template <bool kSetX>
static void RunsNonZero(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, uint32_t yTop,
                        uint32_t yBottom, StripWalk* walk) {
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t head = rasterizer->activeHead;
    if (head == RASTER_SLOT_NONE) return;
    uint64_t* cells = rasterizer->coverage;
    uint32_t h = yTop - yBottom;
    uint32_t headTop = records[head].xTop;
    uint32_t last = 0;
    for (uint32_t slot = head; slot != RASTER_SLOT_NONE;) {
        ActiveEdge* opening = &records[slot];
        uint32_t openBottom = TakeBottomX<kSetX>(rasterizer, opening, walk);
        AddStripEdge<false>(cells, h, opening->xTop, openBottom);
        opening->xTop = openBottom;
        int32_t winding = WordDirection(opening->word);
        slot = opening->next;
        // Closed contours always bring the winding back to 0; should a run stay open, it is
        // closed at the last edge so that every increment of the row is balanced.
        uint32_t closeTop = openBottom, closeBottom = openBottom;
        while (slot != RASTER_SLOT_NONE) {
            ActiveEdge* edge = &records[slot];
            closeTop = edge->xTop;
            closeBottom = TakeBottomX<kSetX>(rasterizer, edge, walk);
            edge->xTop = closeBottom;
            winding += WordDirection(edge->word);
            slot = edge->next;
            if (winding == 0) break;
        }
        last = AddStripEdge<true>(cells, h, closeTop, closeBottom);
        if (winding != 0) break;
    }
    NoteHeadColumn(minimumColumn, headTop, &records[head]);
    *maximumColumn = MaximumOf(*maximumColumn, last);
}

// A list of exactly two edges (the usual one of a small shape) makes one run under either rule: a
// closing edge that does not bring the winding back to 0 still closes the run at the last edge.
__attribute__((always_inline)) static inline bool PairSettingX(uint32_t* minimumColumn, uint32_t* maximumColumn,
                                                               Rasterizer* rasterizer, uint32_t yTop, uint32_t yBottom,
                                                               ActiveEdge* left, ActiveEdge* right) {
    uint64_t* cells = rasterizer->coverage;
    uint32_t h = yTop - yBottom;
    StripWalk walk = {yBottom, 0, 0};
    uint32_t leftTop = left->xTop, leftBottom = TakeBottomX<true>(rasterizer, left, &walk);
    uint32_t rightTop = right->xTop, rightBottom = TakeBottomX<true>(rasterizer, right, &walk);
    left->xTop = leftBottom;
    right->xTop = rightBottom;
    AddStripEdge<false>(cells, h, leftTop, leftBottom);
    uint32_t last = AddStripEdge<true>(cells, h, rightTop, rightBottom);
    NoteHeadColumn(minimumColumn, leftTop, left);
    *maximumColumn = MaximumOf(*maximumColumn, last);
    return walk.slanted == 0;
}

// The two edges of the list when it has exactly two, else null.
static inline ActiveEdge* SecondOfPair(ActiveEdge* records, uint32_t head) {
    if (head == RASTER_SLOT_NONE) return nullptr;
    uint32_t next = records[head].next;
    if (next == RASTER_SLOT_NONE || records[next].next != RASTER_SLOT_NONE) return nullptr;
    return &records[next];
}

// The edge-by-edge walks the run-by-run ones replaced, behind SweepStripRunsSet.
__attribute__((noinline)) static void EdgeByEdgeEvenOdd(uint32_t* minimumColumn, uint32_t* maximumColumn,
                                                        Rasterizer* rasterizer, uint32_t yTop, uint32_t yBottom,
                                                        StripBottomX* bottom) {
    if (bottom != nullptr) {
        SpansEvenOdd<true>(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, bottom);
    } else {
        SpansEvenOdd<false>(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, nullptr);
    }
}

__attribute__((noinline)) static void EdgeByEdgeNonZero(uint32_t* minimumColumn, uint32_t* maximumColumn,
                                                        Rasterizer* rasterizer, uint32_t yTop, uint32_t yBottom,
                                                        StripBottomX* bottom) {
    if (bottom != nullptr) {
        SpansNonZero<true>(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, bottom);
    } else {
        SpansNonZero<false>(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, nullptr);
    }
}

void BetterSpansEvenOdd(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, uint32_t yTop,
                        uint32_t yBottom) {
    if (!stripRuns) return EdgeByEdgeEvenOdd(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, nullptr);
    RunsEvenOdd<false>(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, nullptr);
}

void BetterSpansNonZero(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, uint32_t yTop,
                        uint32_t yBottom) {
    if (!stripRuns) return EdgeByEdgeNonZero(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, nullptr);
    RunsNonZero<false>(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, nullptr);
}

// The callbacks that set x as they walk, for the even-odd (kNonZero false) and non-zero rules.
template <bool kNonZero>
static bool SpansSettingX(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, uint32_t yTop,
                          uint32_t yBottom) {
    if (!stripRuns) {
        StripBottomX bottom = {yBottom, 0, true};
        if (kNonZero) {
            EdgeByEdgeNonZero(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, &bottom);
        } else {
            EdgeByEdgeEvenOdd(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, &bottom);
        }
        return bottom.allUpright;
    }
    ActiveEdge* records = ActiveRecords(rasterizer);
    ActiveEdge* second = SecondOfPair(records, rasterizer->activeHead);
    if (second != nullptr) {
        return PairSettingX(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, &records[rasterizer->activeHead],
                            second);
    }
    StripWalk walk = {yBottom, 0, 0};
    if (kNonZero) {
        RunsNonZero<true>(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, &walk);
    } else {
        RunsEvenOdd<true>(minimumColumn, maximumColumn, rasterizer, yTop, yBottom, &walk);
    }
    return walk.slanted == 0;
}

static bool SpansEvenOddSettingX(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer,
                                 uint32_t yTop, uint32_t yBottom) {
    return SpansSettingX<false>(minimumColumn, maximumColumn, rasterizer, yTop, yBottom);
}

static bool SpansNonZeroSettingX(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer,
                                 uint32_t yTop, uint32_t yBottom) {
    return SpansSettingX<true>(minimumColumn, maximumColumn, rasterizer, yTop, yBottom);
}

void BetterSpansMultiLayer(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, uint32_t yTop,
                           uint32_t yBottom) {
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t h = yTop - yBottom;
    uint32_t mask = rasterizer->layerPresetMask;
    uint32_t lastPair[2] = {0, 0};
    for (uint32_t slot = rasterizer->activeHead; slot != RASTER_SLOT_NONE;) {
        ActiveEdge* edge = &records[slot];
        uint32_t newMask = RasterLayerStep(rasterizer, mask, ActiveEdgeLayer(edge), ActiveEdgeDirection(edge));
        if (mask != kAllLayers && newMask == kAllLayers) {
            *minimumColumn = MinimumOf(*minimumColumn, AddLeftEdge(rasterizer, edge, h));
        } else if (mask == kAllLayers && newMask != kAllLayers) {
            uint32_t pair[2] = {edge->xTop, edge->xBottom};
            *maximumColumn = MaximumOf(*maximumColumn, AddRightEdge(rasterizer, pair, h));
        }
        mask = newMask;
        lastPair[0] = edge->xTop;
        lastPair[1] = edge->xBottom;
        edge->xTop = edge->xBottom;
        slot = edge->next;
    }
    // Every layer is made of closed contours, so the walk ends outside; should it not, the run is
    // closed at the last edge to keep the row balanced.
    if (mask == kAllLayers && rasterizer->activeHead != RASTER_SLOT_NONE) {
        *maximumColumn = MaximumOf(*maximumColumn, AddRightEdge(rasterizer, lastPair, h));
    }
}

BetterSpanCallback SelectBetterSpans(bool multiLayer, uint32_t fillRule) {
    if (multiLayer) return BetterSpansMultiLayer;
    return fillRule == VG_EVEN_ODD ? BetterSpansEvenOdd : BetterSpansNonZero;
}

BetterSpanSettingXCallback SelectBetterSpansSettingX(bool multiLayer, uint32_t fillRule) {
    if (multiLayer) return nullptr;
    return fillRule == VG_EVEN_ODD ? SpansEvenOddSettingX : SpansNonZeroSettingX;
}

// ---- Solid-colour shortcut ------------------------------------------------------------------

uint32_t SolidBlendPixel(uint32_t d, uint32_t c, uint32_t coverage, bool premultiplied) {
    // Premultiplied pixels interpolate directly; straight ones weight colour by alpha (its three
    // divisions in one vector step where the processor has one). An opaque colour over an opaque
    // straight pixel weights both sides by 255, which cancels: the lerp gives the same word.
    if (premultiplied || (d & c) >> 24 == 255u) return LerpPixel(d, c, coverage);
    return gSolidRowKernels.blendStraightSrcPixel(d, c, coverage);
}

// Pixels from `column` on, each with its coverage; the caller keeps them inside the row.
static void SolidBlendRun(const SolidSpanRecord* record, uint32_t column, const uint16_t* coverage, uint32_t count) {
    uint32_t* pixels = record->row + column;
    if (record->premultiplied == 0) {
        gSolidRowKernels.blendStraightSrc(pixels, coverage, count, record->color);
    } else {
        gSolidRowKernels.lerp(pixels, coverage, count, record->color);
    }
}

static void BlendSolidPixel(const SolidSpanRecord* record, uint32_t column, uint64_t area, bool skipEmpty) {
    if (column >= record->width) return;
    uint64_t covered = record->side == 0 ? area : kFull - area;
    uint32_t coverage = CoverageFromAccumulator(covered);
    if (skipEmpty && coverage == 0) return;
    record->row[column] = SolidBlendPixel(record->row[column], record->color, coverage, record->premultiplied != 0);
}

void BetterBlendSolidSpan(const SolidSpanRecord* record) {
    uint32_t a = record->side == 0 ? record->leftMin : record->rightMin;
    uint32_t b = record->side == 0 ? record->leftMax : record->rightMax;
    uint32_t ca = a >> SWEEP_PIXEL_SHIFT, cb = b >> SWEEP_PIXEL_SHIFT;
    uint64_t fa = a & SWEEP_FRACTION_MASK, fb = b & SWEEP_FRACTION_MASK;
    if (ca == cb) {
        if (fa == 0 && fb == 0 && record->side == 1) return;
        BlendSolidPixel(record, ca, kFull - ((fa + fb) << 41), false);
        return;
    }
    uint64_t length = static_cast<uint64_t>(b) - a;
    uint64_t q = kPixelSquare2 / length, r = kPixelSquare2 % length;
    uint64_t wa = kPixel - fa;
    if (cb == ca + 1) {
        BlendSolidPixel(record, ca, wa * wa * q, false);
        BlendSolidPixel(record, cb, kFull - fb * fb * q, true);
        return;
    }
    // Running area of the pixels from ca on; the remainder is not spread here, so a boundary
    // pixel can differ by one coverage step from the same pixel drawn through the coverage row.
    // Pixels ca to cb - 1 are all blended, so their coverages go to the row kernel in batches.
    uint32_t lastMiddle = MinimumOf(cb - 1, record->width - 1);
    uint16_t coverage[SOLID_ROW_BATCH];
    uint32_t count = 0, first = ca;
    uint64_t area = wa * wa * q;
    for (uint32_t column = ca; column <= lastMiddle; ++column) {
        if (column == ca + 1) area = q * (kPixelSquare2 - fa * fa + wa * wa);
        if (column > ca + 1) area += q * kPixelSquare2;
        coverage[count++] = static_cast<uint16_t>(CoverageFromAccumulator(record->side == 0 ? area : kFull - area));
        if (count == SOLID_ROW_BATCH) {
            SolidBlendRun(record, first, coverage, count);
            first += count;
            count = 0;
        }
    }
    if (count > 0) SolidBlendRun(record, first, coverage, count);
    if (cb >= record->width) return;
    uint64_t wb = kPixel - fb;
    area = q * (kPixelSquare2 - fa * fa + wa * wa) + static_cast<uint64_t>(cb - ca - 2) * (q * kPixelSquare2);
    area += (r << 21) + q * (kPixelSquare2 - wb * wb);
    BlendSolidPixel(record, cb, area, true);
}

bool SolidRunApart(SolidSpanRecord* record, void (*blendBoundary)(const SolidSpanRecord*)) {
    uint32_t leftColumn = record->leftMax >> SWEEP_PIXEL_SHIFT, rightColumn = record->rightMin >> SWEEP_PIXEL_SHIFT;
    if (rightColumn <= leftColumn) return false;
    record->side = 0;
    blendBoundary(record);
    uint32_t interiorEnd = MinimumOf(rightColumn, record->width);
    if (interiorEnd > leftColumn + 1) FillPixels(record->row + leftColumn + 1, interiorEnd - leftColumn - 1, record->color);
    record->side = 1;
    blendBoundary(record);
    return true;
}

// Whether the boundary from a to b (12.20, a <= b) lies in one pixel column, as the increments
// count it (an end exactly on the next column's left side still belongs to the column); gives the
// column and the sum of the two fractions.
static bool OneColumnBoundary(uint32_t a, uint32_t b, uint32_t* column, uint64_t* fractions) {
    uint32_t ca = a >> SWEEP_PIXEL_SHIFT, cb = b >> SWEEP_PIXEL_SHIFT;
    uint64_t fa = a & SWEEP_FRACTION_MASK, fb = b & SWEEP_FRACTION_MASK;
    if (cb == ca + 1 && fb == 0) {
        fb = kPixel;
    } else if (cb != ca) {
        return false;
    }
    *column = ca;
    *fractions = fa + fb;
    return true;
}

bool SolidRunOneColumn(const SolidSpanRecord* record) {
    uint32_t column, rightColumn;
    uint64_t leftFractions, rightFractions;
    if (!OneColumnBoundary(record->leftMin, record->leftMax, &column, &leftFractions) ||
        !OneColumnBoundary(record->rightMin, record->rightMax, &rightColumn, &rightFractions) || rightColumn != column) {
        return false;
    }
    // The left boundary's first increment less the right one's; in the next column the second
    // increments bring the running sum back to exactly zero, so nothing is drawn there.
    if (column >= record->width) return true;
    uint64_t running = (kFull - (leftFractions << 41)) - (kFull - (rightFractions << 41));
    record->row[column] = SolidBlendPixel(record->row[column], record->color, CoverageFromAccumulator(running),
                                          record->premultiplied != 0);
    return true;
}

void SolidRunSharedColumns(const SolidSpanRecord* record) {
    uint32_t* pixels = record->row;
    CoverageColumnList leftList, rightList;
    EdgeAreaCoverage(record->leftMin, record->leftMax, &leftList);
    EdgeAreaCoverage(record->rightMin, record->rightMax, &rightList);
    uint32_t last = MinimumOf(record->rightMax >> SWEEP_PIXEL_SHIFT, record->width - 1);
    uint32_t column = leftList.column;
    uint64_t running = leftList.head[0];
    uint64_t increment = 0;
    bool premultiplied = record->premultiplied != 0;
    if (CoverageListAt(&rightList, column, &increment)) running -= increment;
    if (column <= last) {
        pixels[column] = SolidBlendPixel(pixels[column], record->color, CoverageFromAccumulator(running), premultiplied);
    }
    for (++column; column <= last; ++column) {
        if (CoverageListAt(&leftList, column, &increment)) running += increment;
        bool closing = CoverageListAt(&rightList, column, &increment);
        if (closing) running -= increment;
        if (closing && static_cast<int64_t>(running) <= 0) continue;
        pixels[column] = SolidBlendPixel(pixels[column], record->color, CoverageFromAccumulator(running), premultiplied);
    }
}

// One run of a shortcut row: its boundaries' x ranges (12.20) on the surface row `pixels`.
static void DrawSolidRun(const BetterRowOutput* output, uint32_t* pixels, uint32_t width, uint32_t lmin, uint32_t lmax,
                         uint32_t rmin, uint32_t rmax) {
    // The sweep goes down the picture one row per strip, so the rows below are next; a thin
    // upright run touches one pixel per row, whose load would otherwise wait on memory.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(pixels + (lmax >> SWEEP_PIXEL_SHIFT)) +
                                                     kPrefetchRows * width * sizeof(uint32_t)));
    SolidSpanRecord record = {pixels, width, output->solidColor, output->premultiplied, 0, lmin, lmax, rmin, rmax};
    if (SolidRunApart(&record, BetterBlendSolidSpan)) return;
    if (SolidRunOneColumn(&record)) return;
    SolidRunSharedColumns(&record);
}

static bool solidRowPairs = true;

void SweepSolidRowPairsSet(bool pairs) {
    solidRowPairs = pairs;
}

// Sets the x of the edges from `slot` to the end of the list, as TakeBottomX does.
static void FinishBottomX(Rasterizer* rasterizer, ActiveEdge* records, uint32_t slot, StripWalk* walk) {
    for (; slot != RASTER_SLOT_NONE; slot = records[slot].next) TakeBottomX<true>(rasterizer, &records[slot], walk);
}

// Draws one whole-row strip straight into the surface; false (nothing drawn) when two runs
// share a pixel column or a run does not close, and the strip must go through the callback.
// With kSetX the pairing walk sets each edge's x at the strip bottom as it goes (and on a false
// return every x is set all the same), so that the list is walked twice rather than three times.
template <bool kSetX>
static bool BetterSolidRow(BetterRowOutput* output, Rasterizer* rasterizer, uint32_t yBottom, StripWalk* walk) {
    ActiveEdge* records = ActiveRecords(rasterizer);
    bool nonZero = output->fillRule == VG_NON_ZERO;
    ActiveEdge* second = solidRowPairs ? SecondOfPair(records, rasterizer->activeHead) : nullptr;
    if (second != nullptr) {
        // Two edges make one run without a walk, unless non-zero winding leaves it open.
        ActiveEdge* first = &records[rasterizer->activeHead];
        TakeBottomX<kSetX>(rasterizer, first, walk);
        TakeBottomX<kSetX>(rasterizer, second, walk);
        if (nonZero && ActiveEdgeDirection(first) + ActiveEdgeDirection(second) != 0) return false;
        first->word &= ~ACTIVE_WORD_MARK;
        second->word &= ~ACTIVE_WORD_MARK;
        uint32_t lmin = MinimumOf(first->xTop, first->xBottom), lmax = MaximumOf(first->xTop, first->xBottom);
        uint32_t rmin = MinimumOf(second->xTop, second->xBottom), rmax = MaximumOf(second->xTop, second->xBottom);
        first->xTop = first->xBottom;
        second->xTop = second->xBottom;
        DrawingSurface* surface = output->surface;
        uint32_t row = yBottom >> SWEEP_PIXEL_SHIFT;
        if (row < static_cast<uint32_t>(surface->height)) {
            uint32_t width = static_cast<uint32_t>(surface->width);
            DrawSolidRun(output, surface->pixels + static_cast<size_t>(surface->height - 1 - row) * width, width, lmin,
                         lmax, rmin, rmax);
        }
        return true;
    }
    // Pairing: the opening and closing edges of each run get mark 0, the edges between them 1.
    bool havePrevious = false;
    uint32_t previousColumn = 0;
    for (uint32_t slot = rasterizer->activeHead; slot != RASTER_SLOT_NONE;) {
        ActiveEdge* opening = &records[slot];
        opening->word &= ~ACTIVE_WORD_MARK;
        TakeBottomX<kSetX>(rasterizer, opening, walk);
        if (havePrevious && (MinimumOf(opening->xTop, opening->xBottom) >> SWEEP_PIXEL_SHIFT) <= previousColumn) {
            if (kSetX) FinishBottomX(rasterizer, records, opening->next, walk);
            return false;
        }
        int32_t winding = ActiveEdgeDirection(opening);
        slot = opening->next;
        ActiveEdge* closing = nullptr;
        while (slot != RASTER_SLOT_NONE) {
            ActiveEdge* edge = &records[slot];
            slot = edge->next;
            TakeBottomX<kSetX>(rasterizer, edge, walk);
            winding += ActiveEdgeDirection(edge);
            if (!nonZero || winding == 0) {
                edge->word &= ~ACTIVE_WORD_MARK;
                closing = edge;
                break;
            }
            edge->word |= ACTIVE_WORD_MARK;
        }
        if (closing == nullptr) return false;
        previousColumn = MaximumOf(closing->xTop, closing->xBottom) >> SWEEP_PIXEL_SHIFT;
        havePrevious = true;
    }

    DrawingSurface* surface = output->surface;
    uint32_t row = yBottom >> SWEEP_PIXEL_SHIFT;
    uint32_t width = static_cast<uint32_t>(surface->width);
    bool visible = row < static_cast<uint32_t>(surface->height);
    uint32_t* pixels = visible ? surface->pixels + static_cast<size_t>(surface->height - 1 - row) * width : nullptr;
    for (uint32_t slot = rasterizer->activeHead; slot != RASTER_SLOT_NONE;) {
        ActiveEdge* left = &records[slot];
        uint32_t lmin = MinimumOf(left->xTop, left->xBottom), lmax = MaximumOf(left->xTop, left->xBottom);
        left->xTop = left->xBottom;
        slot = left->next;
        while (slot != RASTER_SLOT_NONE && (records[slot].word & ACTIVE_WORD_MARK)) {
            records[slot].xTop = records[slot].xBottom;
            slot = records[slot].next;
        }
        if (slot == RASTER_SLOT_NONE) break;  // the pairing above found a closing edge for every run
        ActiveEdge* right = &records[slot];
        uint32_t rmin = MinimumOf(right->xTop, right->xBottom), rmax = MaximumOf(right->xTop, right->xBottom);
        right->xTop = right->xBottom;
        slot = right->next;
        if (visible) DrawSolidRun(output, pixels, width, lmin, lmax, rmin, rmax);
    }
    return true;
}

bool BetterFillStrip(BetterRowOutput* output, Rasterizer* rasterizer, uint32_t yTop, uint32_t yBottom) {
    if (BetterStripIsSolidRow(output, yTop, yBottom) && BetterSolidRow<false>(output, rasterizer, yBottom, nullptr)) {
        return true;
    }
    output->spans(&output->minimumColumn, &output->maximumColumn, rasterizer, yTop, yBottom);
    return false;
}

bool BetterFillSolidRowSettingX(BetterRowOutput* output, Rasterizer* rasterizer, uint32_t yTop, uint32_t yBottom,
                                bool* upright) {
    StripWalk walk = {yBottom, 0, 0};
    bool drawn = BetterSolidRow<true>(output, rasterizer, yBottom, &walk);
    *upright = walk.slanted == 0;
    if (drawn) return true;
    output->spans(&output->minimumColumn, &output->maximumColumn, rasterizer, yTop, yBottom);
    return false;
}

// Runs a repeat of the shortcut's rows can hold; a list with more takes the rows one by one.
static const uint32_t kRepeatRuns = 32;

bool BetterSolidRowsRepeat(BetterRowOutput* output, Rasterizer* rasterizer, uint32_t yTop, uint32_t rowCount) {
    // The runs as the last row's pairing marked them: an opening edge, the marked edges inside,
    // the closing edge.
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t bounds[kRepeatRuns][4];
    uint32_t runs = 0;
    for (uint32_t slot = rasterizer->activeHead; slot != RASTER_SLOT_NONE;) {
        const ActiveEdge* left = &records[slot];
        slot = left->next;
        while (slot != RASTER_SLOT_NONE && (records[slot].word & ACTIVE_WORD_MARK)) slot = records[slot].next;
        if (slot == RASTER_SLOT_NONE) break;
        const ActiveEdge* right = &records[slot];
        slot = right->next;
        if (runs == kRepeatRuns) return false;
        bounds[runs][0] = MinimumOf(left->xTop, left->xBottom);
        bounds[runs][1] = MaximumOf(left->xTop, left->xBottom);
        bounds[runs][2] = MinimumOf(right->xTop, right->xBottom);
        bounds[runs][3] = MaximumOf(right->xTop, right->xBottom);
        runs += 1;
    }
    DrawingSurface* surface = output->surface;
    uint32_t width = static_cast<uint32_t>(surface->width);
    uint32_t height = static_cast<uint32_t>(surface->height);
    for (uint32_t k = 0; k < rowCount; ++k) {
        uint32_t row = (yTop >> SWEEP_PIXEL_SHIFT) - 1u - k;
        if (row >= height) continue;
        uint32_t* pixels = surface->pixels + static_cast<size_t>(height - 1 - row) * width;
        for (uint32_t i = 0; i < runs; ++i) {
            DrawSolidRun(output, pixels, width, bounds[i][0], bounds[i][1], bounds[i][2], bounds[i][3]);
        }
    }
    return true;
}
