#include "engine/raster/sweep_rasterizer.h"

#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/pixel/paint_setup.h"
#include "engine/base/pixel_formats.h"
#include "engine/pixel/span_setup.h"
#include "engine/raster/fine_scanline.h"
#include "engine/raster/sweep_coverage.h"

// Products of event coordinates (up to 2^50) and denominators (up to 2^34) need more than 64 bits.
typedef __int128 WideInt;

static const uint32_t kActiveGrowth = 32;
static const uint32_t kEventGrowth = 32;
static const uint32_t kFreeBucketGrowth = 32;

static uint64_t sweepWorkBudget = SWEEP_WORK_BUDGET;

void SweepWorkBudgetSet(uint64_t budget) {
    sweepWorkBudget = budget != 0 ? budget : SWEEP_WORK_BUDGET;
}

// Events moved up to make room for new ones in buckets being consumed, on this thread, since the
// sweep last took them: part of the work the budget counts.
static thread_local uint64_t sweepEventMoves = 0;

// The work of the moves since the last call. A move copies one record, about a quarter of the
// time of an active-edge update (which reads the edge and divides), so four count as one.
static uint64_t TakeEventMoves() {
    uint64_t moves = sweepEventMoves;
    sweepEventMoves = 0;
    return moves / 4;
}

// ---- Record access ------------------------------------------------------------------------

static ActiveEdge* ActiveRecords(Rasterizer* rasterizer) {
    return DynArrayData<ActiveEdge>(&rasterizer->activeEdges);
}

static RasterEdge* EdgeRecords(Rasterizer* rasterizer) {
    return DynArrayData<RasterEdge>(&rasterizer->edges);
}

static SweepVertex* SortedVertices(Rasterizer* rasterizer) {
    return DynArrayData<SweepVertex>(&rasterizer->sortedVertices);
}

static DynArray* BucketAt(Rasterizer* rasterizer, uint32_t index) {
    return DynArrayData<DynArray>(&rasterizer->eventBuckets) + index;
}

static SweepEvent* BucketEvents(Rasterizer* rasterizer, uint32_t index) {
    return DynArrayData<SweepEvent>(BucketAt(rasterizer, index));
}

static RasterEdge* EdgeOfRecord(Rasterizer* rasterizer, const ActiveEdge* record) {
    return EdgeRecords(rasterizer) + ActiveEdgeIndex(record);
}

// The active slot of an edge, or RASTER_SLOT_NONE when the edge is not in the active list.
static uint32_t ActiveSlotOf(Rasterizer* rasterizer, const RasterEdge* edge) {
    uint32_t slot = edge->activeSlot;
    if (slot >= rasterizer->activeEdges.count) return RASTER_SLOT_NONE;
    uint32_t index = static_cast<uint32_t>(edge - EdgeRecords(rasterizer));
    return ActiveEdgeIndex(&ActiveRecords(rasterizer)[slot]) == index ? slot : RASTER_SLOT_NONE;
}

struct IntPoint {
    int64_t x;
    int64_t y;
};

static IntPoint Unpack(uint32_t point) {
    IntPoint p = {static_cast<int64_t>(FixedPointX(point)), static_cast<int64_t>(FixedPointY(point))};
    return p;
}

// ---- Order of events and vertices ---------------------------------------------------------

int32_t SweepEventCompare(const SweepEvent* a, const SweepEvent* b) {
    WideInt ya = static_cast<WideInt>(a->Y) * b->D, yb = static_cast<WideInt>(b->Y) * a->D;
    if (ya != yb) return ya > yb ? -1 : 1;  // greater y first
    WideInt xa = static_cast<WideInt>(a->X) * b->D, xb = static_cast<WideInt>(b->X) * a->D;
    if (xa != xb) return xa < xb ? -1 : 1;  // then smaller x
    return 0;
}

// Sweep order of vertex (x, y) and the exact event point: -1 vertex first, 0 same point, 1 after.
static int32_t VertexEventOrder(const SweepVertex* vertex, const SweepEvent* event) {
    WideInt vy = static_cast<WideInt>(vertex->y) * event->D, ey = event->Y;
    if (vy != ey) return vy > ey ? -1 : 1;
    WideInt vx = static_cast<WideInt>(vertex->x) * event->D, ex = event->X;
    if (vx != ex) return vx < ex ? -1 : 1;
    return 0;
}

static void SortEvents(SweepEvent* events, uint32_t count) {
    // Shell sort with the gaps 1, 4, 13, ... (h = 3h + 1), the largest below count / 9.
    uint32_t gap = 1;
    while (gap < count / 9) gap = 3 * gap + 1;
    for (; gap > 0; gap /= 3) {
        for (uint32_t i = gap; i < count; ++i) {
            SweepEvent moving = events[i];
            uint32_t j = i;
            while (j >= gap && SweepEventCompare(&events[j - gap], &moving) > 0) {
                events[j] = events[j - gap];
                j -= gap;
            }
            events[j] = moving;
        }
    }
}

// ---- Event queue --------------------------------------------------------------------------

static void QueueFailed(Rasterizer* rasterizer, DynArray* bucket) {
    if (bucket != nullptr) bucket->outOfMemory = 0;
    rasterizer->eventQueueFailed = 1;
}

// Takes a bucket from the free stack, growing eventBuckets by 8 buckets when it is empty.
static int32_t TakeBucket(Rasterizer* rasterizer) {
    DynArray* buckets = &rasterizer->eventBuckets;
    if (buckets->outOfMemory) {
        buckets->outOfMemory = 0;
        return -1;
    }
    DynArray* freeList = &rasterizer->freeBuckets;
    if (freeList->count == 0) {
        uint32_t oldCount = buckets->count;
        uint32_t newCount = oldCount + RASTER_BUCKET_GROWTH;
        bool ok = DynArrayReserve(buckets, sizeof(DynArray), newCount) &&
                  DynArrayReserve(freeList, sizeof(uint32_t), newCount);
        for (uint32_t i = oldCount; ok && i < newCount; ++i) {
            DynArray* bucket = BucketAt(rasterizer, i);
            DynArrayClear(bucket);
            ok = DynArrayReserve(bucket, sizeof(SweepEvent), RASTER_BUCKET_EVENTS);
            if (ok) buckets->count = i + 1;
        }
        if (!ok) {
            // Undo the growth: the buckets made so far go, the count returns.
            for (uint32_t i = oldCount; i < buckets->count; ++i) DynArrayFree(BucketAt(rasterizer, i));
            buckets->count = oldCount;
            buckets->outOfMemory = 0;
            freeList->outOfMemory = 0;
            return -1;
        }
        uint32_t* stack = DynArrayData<uint32_t>(freeList);
        for (uint32_t i = newCount; i > oldCount; --i) stack[freeList->count++] = i - 1;
    }
    uint32_t index = DynArrayData<uint32_t>(freeList)[--freeList->count];
    BucketAt(rasterizer, index)->count = 0;
    return static_cast<int32_t>(index);
}

static void ReleaseBucket(Rasterizer* rasterizer, uint32_t index) {
    DynArray* freeList = &rasterizer->freeBuckets;
    if (!DynArrayAppend(freeList, sizeof(uint32_t), &index, kFreeBucketGrowth)) {
        freeList->outOfMemory = 0;  // the bucket is lost for this fill; the next fill refills the stack
    }
}

static bool CursorInBucket(Rasterizer* rasterizer, const SweepCursor* cursor, uint32_t bucket) {
    return cursor->event >= 0 && SortedVertices(rasterizer)[cursor->vertex].bucket == static_cast<int32_t>(bucket);
}

void SweepQueueEventSorted(Rasterizer* rasterizer, uint32_t bucketIndex, const SweepEvent* event,
                           const SweepCursor* cursor) {
    DynArray* bucket = BucketAt(rasterizer, bucketIndex);
    uint32_t low = CursorInBucket(rasterizer, cursor, bucketIndex) ? static_cast<uint32_t>(cursor->event) + 1u : 0u;
    uint32_t high = bucket->count;
    SweepEvent* events = DynArrayData<SweepEvent>(bucket);
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (SweepEventCompare(&events[middle], event) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < bucket->count && SweepEventCompare(&events[low], event) == 0) return;  // no duplicates
    // Grown in steps like every other event array (rather than by one event), so that a bucket
    // that keeps receiving events while it is consumed does not reallocate for each one.
    if (DynArrayAppendSlots(bucket, sizeof(SweepEvent), 1, kEventGrowth) == nullptr) {
        QueueFailed(rasterizer, bucket);
        return;
    }
    events = DynArrayData<SweepEvent>(bucket);
    for (uint32_t i = bucket->count - 1; i > low; --i) events[i] = events[i - 1];
    events[low] = *event;
    sweepEventMoves += bucket->count - 1 - low;
}

void SweepQueueEvent(Rasterizer* rasterizer, const SweepEvent* event, const SweepCursor* cursor, bool sortedBucket) {
    SweepVertex* vertices = SortedVertices(rasterizer);
    uint32_t vertexCount = rasterizer->sortedVertices.count;
    // Events before the cursor are dropped. An event exactly at a vertex cursor is kept (it is
    // processed right after that vertex); one equal to the event being processed is dropped,
    // because every edge through that point has just been reordered there.
    if (cursor->event < 0) {
        if (VertexEventOrder(&vertices[cursor->vertex], event) > 0) return;
    } else {
        const SweepEvent* current = BucketEvents(rasterizer, static_cast<uint32_t>(vertices[cursor->vertex].bucket)) +
                                    cursor->event;
        if (SweepEventCompare(current, event) >= 0) return;
    }
    // Owner: the last vertex from the cursor's on that does not come after the event, so an event
    // exactly at a vertex belongs after every vertex at that point.
    uint32_t low = cursor->vertex, high = vertexCount;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (VertexEventOrder(&vertices[middle], event) > 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    uint32_t owner = low > cursor->vertex ? low - 1 : cursor->vertex;
    SweepVertex* ownerVertex = &vertices[owner];
    if (ownerVertex->bucket < 0) {
        int32_t taken = TakeBucket(rasterizer);
        if (taken < 0) {
            QueueFailed(rasterizer, nullptr);
            return;
        }
        ownerVertex->bucket = taken;
        DynArray* bucket = BucketAt(rasterizer, static_cast<uint32_t>(taken));
        if (!DynArrayAppend(bucket, sizeof(SweepEvent), event, kEventGrowth)) QueueFailed(rasterizer, bucket);
        return;
    }
    uint32_t bucketIndex = static_cast<uint32_t>(ownerVertex->bucket);
    bool consuming = cursor->event >= 0 && cursor->vertex == owner;
    if (consuming || (cursor->vertex == owner && sortedBucket)) {
        SweepQueueEventSorted(rasterizer, bucketIndex, event, cursor);
        return;
    }
    DynArray* bucket = BucketAt(rasterizer, bucketIndex);
    if (!DynArrayAppend(bucket, sizeof(SweepEvent), event, kEventGrowth)) QueueFailed(rasterizer, bucket);
}

static bool sweepIntersectBoxTest = true;

void SweepIntersectBoxTestSet(bool boxTest) {
    sweepIntersectBoxTest = boxTest;
}

// cross(u, v) = u.x v.y - u.y v.x; the factors are 17-bit differences, so 64 bits suffice.
static int64_t Cross(IntPoint u, IntPoint v) {
    return u.x * v.y - u.y * v.x;
}

static IntPoint Minus(IntPoint a, IntPoint b) {
    IntPoint d = {a.x - b.x, a.y - b.y};
    return d;
}

static bool StrictlyOpposite(int64_t s1, int64_t s2) {
    return s1 != 0 && s2 != 0 && ((s1 > 0) != (s2 > 0));
}

// Whether the pair may cross: edges that share an end cannot cross strictly inside both, and
// edges whose x ranges do not meet cannot cross (the side tests would say so too); most
// neighbours in an illustration are such, and are settled here, inline, without the products.
static inline bool MayCross(const RasterEdge* left, const RasterEdge* right) {
    if (left->upper == right->upper || left->lower == right->lower) return false;
    if (sweepIntersectBoxTest) {
        uint32_t la = FixedPointX(left->upper), lb = FixedPointX(left->lower);
        uint32_t ra = FixedPointX(right->upper), rb = FixedPointX(right->lower);
        if (MaximumOf(la, lb) < MinimumOf(ra, rb) || MaximumOf(ra, rb) < MinimumOf(la, lb)) return false;
    }
    return true;
}

// SweepEdgeIntersect past MayCross: the side tests and the crossing point.
static void QueueCrossing(Rasterizer* rasterizer, RasterEdge* left, RasterEdge* right, const SweepCursor* cursor,
                          bool sortedBucket);

static inline void IntersectNeighbours(Rasterizer* rasterizer, RasterEdge* left, RasterEdge* right,
                                       const SweepCursor* cursor, bool sortedBucket) {
    if (MayCross(left, right)) QueueCrossing(rasterizer, left, right, cursor, sortedBucket);
}

void SweepEdgeIntersect(Rasterizer* rasterizer, RasterEdge* left, RasterEdge* right, const SweepCursor* cursor,
                        bool sortedBucket) {
    IntersectNeighbours(rasterizer, left, right, cursor, sortedBucket);
}

static void QueueCrossing(Rasterizer* rasterizer, RasterEdge* left, RasterEdge* right, const SweepCursor* cursor,
                          bool sortedBucket) {
    IntPoint a0 = Unpack(left->upper), a1 = Unpack(left->lower);
    IntPoint b0 = Unpack(right->upper), b1 = Unpack(right->lower);
    IntPoint da = Minus(a1, a0), db = Minus(b1, b0);
    // Side tests in 64 bits: long vertical edges along the box sides make 32-bit products overflow.
    if (!StrictlyOpposite(Cross(da, Minus(b0, a0)), Cross(da, Minus(b1, a0)))) return;
    int64_t num = Cross(db, Minus(a0, b0));
    if (!StrictlyOpposite(num, Cross(db, Minus(a1, b0)))) return;
    int64_t den = Cross(da, db);
    if (den == 0) return;
    int64_t X = a0.x * den + da.x * num;
    int64_t Y = a0.y * den + da.y * num;
    if (den < 0) {
        X = -X;
        Y = -Y;
        den = -den;
    }
    if (X < 0 || Y < 0) return;  // cannot happen for a crossing inside both edges
    SweepEvent event;
    event.a = left;
    event.b = right;
    event.X = static_cast<uint64_t>(X);
    event.Y = static_cast<uint64_t>(Y);
    event.D = static_cast<uint64_t>(den);
    uint64_t x = event.X / event.D, y = (event.Y + event.D - 1) / event.D;
    event.x = static_cast<uint16_t>(x > FIXED_POINT_MAX ? FIXED_POINT_MAX : x);
    event.y = static_cast<uint16_t>(y > FIXED_POINT_MAX ? FIXED_POINT_MAX : y);
    SweepQueueEvent(rasterizer, &event, cursor, sortedBucket);
}

// ---- Active list --------------------------------------------------------------------------

// Whether the new edge (upper point U, lower L) belongs right of the active edge A at U's height,
// by exact integer tests on 12.4 values; every factor is non-negative.
static bool BelongsRight(const RasterEdge* edge, const RasterEdge* active) {
    uint64_t ux = FixedPointX(edge->upper), uy = FixedPointY(edge->upper);
    uint64_t lx = FixedPointX(edge->lower), ly = FixedPointY(edge->lower);
    uint64_t ax0 = FixedPointX(active->upper), ay0 = FixedPointY(active->upper);
    uint64_t ax1 = FixedPointX(active->lower), ay1 = FixedPointY(active->lower);
    // An active edge spans the sweep line (ay1 <= uy <= ay0); this keeps the products unsigned
    // should that ever not hold.
    if (uy < ay1 || uy > ay0) return ux > ax0;
    if (active->upper != edge->upper) {
        if (ax1 == ax0) {
            if (ax0 != ux) return ax0 < ux;
        } else if (ax1 > ax0) {
            if (ax1 < ux) return true;
            uint64_t p = (uy - ay1) * (ax1 - ax0), t = (ax1 - ux) * (ay0 - ay1);
            if (p != t) return p > t;
        } else {
            if (ax1 > ux) return false;
            uint64_t p = (uy - ay1) * (ax0 - ax1), t = (ux - ax1) * (ay0 - ay1);
            if (p != t) return p < t;
        }
    }
    // U lies on A: both leave U downwards, so their slopes decide.
    if (lx < ux) {
        if (ax1 >= ux) return false;
        return (uy - ly) * (ux - ax1) > (uy - ay1) * (ux - lx);
    }
    if (lx > ux) {
        if (ax1 <= ux) return true;
        return (uy - ly) * (ax1 - ux) < (uy - ay1) * (lx - ux);
    }
    return !(ax1 > ux);
}

// BelongsRight, settled inline when the new edge's upper x lies outside the active edge's x range:
// an active edge wholly left of it (or right) is left of it (or right) at every height.
static inline bool BelongsRightOf(const RasterEdge* edge, const RasterEdge* active) {
    uint32_t ux = FixedPointX(edge->upper);
    uint32_t ax0 = FixedPointX(active->upper), ax1 = FixedPointX(active->lower);
    if (MaximumOf(ax0, ax1) < ux) return true;
    if (MinimumOf(ax0, ax1) > ux) return false;
    return BelongsRight(edge, active);
}

bool SweepBelongsRight(const RasterEdge* edge, const RasterEdge* active, bool rangeTest) {
    return rangeTest ? BelongsRightOf(edge, active) : BelongsRight(edge, active);
}

// Inserts the edge before record s (at the tail when s is none).
static SweepInsertResult LinkBefore(Rasterizer* rasterizer, RasterEdge* edge, uint32_t s);
// The same, giving the new record's neighbours through the pointers; false when the list could not
// grow. (A result record built from a flag and two slots goes through memory on its way back to
// the caller, and reading it whole there waits on the parts just stored.)
static bool LinkRecordBefore(Rasterizer* rasterizer, RasterEdge* edge, uint32_t s, uint32_t* prevOut,
                             uint32_t* nextOut);

SweepInsertResult SweepEdgeInsert(Rasterizer* rasterizer, RasterEdge* edge) {
    SweepInsertResult result = {false, RASTER_SLOT_NONE, RASTER_SLOT_NONE};
    DynArray* active = &rasterizer->activeEdges;
    if (active->count >= RASTER_ACTIVE_LIMIT) {
        active->outOfMemory = 1;
        return result;
    }
    // Binary search over the linked list for the first record the edge belongs left of.
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t n = active->count;
    uint32_t s = rasterizer->activeHead;
    while (n > 0 && s != RASTER_SLOT_NONE) {
        uint32_t h = n >> 1;
        uint32_t a = s;
        for (uint32_t i = 0; i < h && records[a].next != RASTER_SLOT_NONE; ++i) a = records[a].next;
        if (BelongsRightOf(edge, EdgeOfRecord(rasterizer, &records[a]))) {
            s = records[a].next;
            n = n - h - 1;
        } else {
            n = h;
        }
    }
    return LinkBefore(rasterizer, edge, s);
}

// The same place found by walking from an active edge near it (an edge just removed or inserted
// at this vertex): the list is ordered, so "belongs right of" holds for a prefix of it and the
// walk stops at the same record as the binary search, usually after a step or two instead of a
// walk over half the list. Falls back to the binary search without a usable hint.
static bool SweepEdgeInsertNear(Rasterizer* rasterizer, RasterEdge* edge, const RasterEdge* hint, uint32_t* prevOut,
                                uint32_t* nextOut) {
    uint32_t h = hint != nullptr ? ActiveSlotOf(rasterizer, hint) : RASTER_SLOT_NONE;
    if (h == RASTER_SLOT_NONE) {
        SweepInsertResult searched = SweepEdgeInsert(rasterizer, edge);
        *prevOut = searched.prev;
        *nextOut = searched.next;
        return searched.inserted;
    }
    if (rasterizer->activeEdges.count >= RASTER_ACTIVE_LIMIT) {
        rasterizer->activeEdges.outOfMemory = 1;
        return false;
    }
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t s = h;
    if (BelongsRightOf(edge, EdgeOfRecord(rasterizer, &records[h]))) {
        s = records[h].next;
        while (s != RASTER_SLOT_NONE && BelongsRightOf(edge, EdgeOfRecord(rasterizer, &records[s]))) s = records[s].next;
    } else {
        while (records[s].prev != RASTER_SLOT_NONE &&
               !BelongsRightOf(edge, EdgeOfRecord(rasterizer, &records[records[s].prev]))) {
            s = records[s].prev;
        }
    }
    return LinkRecordBefore(rasterizer, edge, s, prevOut, nextOut);
}

// Fills a record's edge fields for a new edge whose neighbours (prev, next) it already has: the
// edge's identity and end points, and as x its upper x kept between its neighbours' x.
static inline void SetRecordEdge(Rasterizer* rasterizer, const ActiveEdge* records, ActiveEdge* record,
                                 const RasterEdge* edge) {
    uint32_t index = static_cast<uint32_t>(edge - EdgeRecords(rasterizer));
    record->word = (index << ACTIVE_WORD_INDEX_SHIFT) | ((edge->layer & 31u) << ACTIVE_WORD_LAYER_SHIFT) |
                   ((static_cast<uint32_t>(edge->direction) & 3u) << 1);
    uint32_t ux = FixedPointX(edge->upper), lx = FixedPointX(edge->lower);
    uint32_t uy = FixedPointY(edge->upper), ly = FixedPointY(edge->lower);
    record->xUpper = FixedToSweep(ux);
    record->yUpper = FixedToSweep(uy) | (lx < ux ? 1u : 0u);
    record->slope = ((uy - ly) << 16) | (lx < ux ? ux - lx : lx - ux);
    uint32_t x = FixedToSweep(ux);
    uint32_t prev = record->prev, next = record->next;
    if (prev != RASTER_SLOT_NONE && x < records[prev].xTop) x = records[prev].xTop;
    if (next != RASTER_SLOT_NONE && x > records[next].xTop) x = records[next].xTop;
    record->xTop = x;
    record->xBottom = 0;
}

static SweepInsertResult LinkBefore(Rasterizer* rasterizer, RasterEdge* edge, uint32_t s) {
    SweepInsertResult result = {false, RASTER_SLOT_NONE, RASTER_SLOT_NONE};
    result.inserted = LinkRecordBefore(rasterizer, edge, s, &result.prev, &result.next);
    return result;
}

static bool LinkRecordBefore(Rasterizer* rasterizer, RasterEdge* edge, uint32_t s, uint32_t* prevOut,
                             uint32_t* nextOut) {
    DynArray* active = &rasterizer->activeEdges;
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t next = s;
    uint32_t prev = next != RASTER_SLOT_NONE ? records[next].prev : rasterizer->activeTail;
    ActiveEdge* record;
    if (active->count < active->capacity) {
        record = records + active->count++;
    } else {
        record = static_cast<ActiveEdge*>(DynArrayAppendSlots(active, sizeof(ActiveEdge), 1, kActiveGrowth));
        if (record == nullptr) return false;  // flag set, list unchanged
        records = ActiveRecords(rasterizer);
    }
    uint32_t slot = static_cast<uint32_t>(active->count - 1);
    record->prev = prev;
    record->next = next;
    SetRecordEdge(rasterizer, records, record, edge);
    if (prev != RASTER_SLOT_NONE) {
        records[prev].next = slot;
    } else {
        rasterizer->activeHead = slot;
    }
    if (next != RASTER_SLOT_NONE) {
        records[next].prev = slot;
    } else {
        rasterizer->activeTail = slot;
    }
    edge->activeSlot = slot;
    *prevOut = prev;
    *nextOut = next;
    return true;
}

// Copies a record field by field. The last record is most often the one just inserted, whose
// fields were stored one by one; a copy in wider loads would wait for those stores to reach the
// cache instead of taking them from the store buffer, so each field is held in a register of its
// own on the way.
static inline void MoveRecord(ActiveEdge* to, const ActiveEdge* from) {
    uint32_t word = from->word, prev = from->prev, next = from->next, xTop = from->xTop;
    uint32_t xBottom = from->xBottom, xUpper = from->xUpper, yUpper = from->yUpper, slope = from->slope;
    __asm__("" : "+r"(word), "+r"(prev), "+r"(next), "+r"(xTop), "+r"(xBottom), "+r"(xUpper), "+r"(yUpper), "+r"(slope));
    to->word = word;
    to->prev = prev;
    to->next = next;
    to->xTop = xTop;
    to->xBottom = xBottom;
    to->xUpper = xUpper;
    to->yUpper = yUpper;
    to->slope = slope;
}

// SweepEdgeRemove for an edge whose active slot is known.
static void RemoveAtSlot(Rasterizer* rasterizer, RasterEdge* edge, uint32_t slot, const SweepCursor* cursor);

void SweepEdgeRemove(Rasterizer* rasterizer, RasterEdge* edge, const SweepCursor* cursor) {
    uint32_t slot = ActiveSlotOf(rasterizer, edge);
    if (slot != RASTER_SLOT_NONE) RemoveAtSlot(rasterizer, edge, slot, cursor);
}

// Takes a record out of the list's links, given its neighbours.
static inline void UnlinkRecord(Rasterizer* rasterizer, ActiveEdge* records, uint32_t prev, uint32_t next) {
    if (prev != RASTER_SLOT_NONE) {
        records[prev].next = next;
    } else {
        rasterizer->activeHead = next;
    }
    if (next != RASTER_SLOT_NONE) {
        records[next].prev = prev;
    } else {
        rasterizer->activeTail = prev;
    }
}

// Keeps the records dense after record `slot` of `edge` left the links: the last one moves into
// the freed slot.
static inline void DropRecord(Rasterizer* rasterizer, ActiveEdge* records, RasterEdge* edge, uint32_t slot) {
    uint32_t last = static_cast<uint32_t>(rasterizer->activeEdges.count - 1);
    if (slot != last) {
        MoveRecord(&records[slot], &records[last]);
        if (records[slot].prev != RASTER_SLOT_NONE) {
            records[records[slot].prev].next = slot;
        } else {
            rasterizer->activeHead = slot;
        }
        if (records[slot].next != RASTER_SLOT_NONE) {
            records[records[slot].next].prev = slot;
        } else {
            rasterizer->activeTail = slot;
        }
        EdgeOfRecord(rasterizer, &records[slot])->activeSlot = slot;
    }
    rasterizer->activeEdges.count -= 1;
    edge->activeSlot = RASTER_SLOT_NONE;
}

static void RemoveAtSlot(Rasterizer* rasterizer, RasterEdge* edge, uint32_t slot, const SweepCursor* cursor) {
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t prev = records[slot].prev, next = records[slot].next;
    UnlinkRecord(rasterizer, records, prev, next);
    if (prev != RASTER_SLOT_NONE && next != RASTER_SLOT_NONE) {
        IntersectNeighbours(rasterizer, EdgeOfRecord(rasterizer, &records[prev]), EdgeOfRecord(rasterizer, &records[next]),
                           cursor, false);
    }
    DropRecord(rasterizer, records, edge, slot);
}

// x (12.20) of an edge at sweep line y (12.20), recomputed from the end points so that no error
// accumulates: rounded to nearest on the way right, truncated toward the upper x on the way left.
// A vertical edge keeps its x, so it needs no division; short edges (most of a flattened curve)
// take a 32-bit division, which gives the same quotient and remainder as the 64-bit one.
static inline uint32_t EdgeXAt(const RasterEdge* edge, uint32_t y) {
    int64_t x0 = FixedPointX(edge->upper), x1 = FixedPointX(edge->lower);
    if (x0 == x1) return static_cast<uint32_t>(x0 << 16);
    int64_t y0 = FixedPointY(edge->upper), y1 = FixedPointY(edge->lower);
    // The usual case, a sweep line inside the edge's span with a product below 2^32: unsigned
    // factors, one 32-bit division, and x stays inside the edge's range without a clamp (the
    // quotient is at most |x1 - x0| << 16, and rounds up only below that).
    uint32_t top = static_cast<uint32_t>(y0) << 16;
    if (y1 < y0 && y <= top && y >= (static_cast<uint32_t>(y1) << 16)) {
        uint64_t span = static_cast<uint64_t>(top - y) * static_cast<uint64_t>(x1 > x0 ? x1 - x0 : x0 - x1);
        if (span <= 0xFFFFFFFFu) {
            uint32_t d32 = static_cast<uint32_t>(y0 - y1);
            uint32_t uq = static_cast<uint32_t>(span) / d32, ur = static_cast<uint32_t>(span) % d32;
            uint32_t base = static_cast<uint32_t>(x0) << 16;
            // Rightwards the quotient rounds to nearest (halves down); leftwards it truncates.
            if (x1 > x0) return base + uq + (2ull * ur > d32 ? 1u : 0u);
            return base - uq;
        }
    }
    int64_t n = ((y0 << 16) - static_cast<int64_t>(y)) * (x1 - x0);
    int64_t d = y0 - y1;
    int64_t q, r;
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    if (magnitude <= 0xFFFFFFFFu && d > 0) {
        // Truncating division of |n| and the sign put back: the same as n / d and n % d.
        uint32_t uq = static_cast<uint32_t>(magnitude) / static_cast<uint32_t>(d);
        uint32_t ur = static_cast<uint32_t>(magnitude) % static_cast<uint32_t>(d);
        q = n < 0 ? -static_cast<int64_t>(uq) : static_cast<int64_t>(uq);
        r = n < 0 ? -static_cast<int64_t>(ur) : static_cast<int64_t>(ur);
    } else {
        q = n / d;
        r = n % d;
    }
    if (2 * r > d) q += 1;
    int64_t x = (x0 << 16) + q;
    // Only a sweep line outside the edge's span could leave its x range.
    int64_t lowest = (x0 < x1 ? x0 : x1) << 16, highest = (x0 < x1 ? x1 : x0) << 16;
    if (x < lowest) x = lowest;
    if (x > highest) x = highest;
    return static_cast<uint32_t>(x);
}

uint32_t SweepEdgeXAt(const RasterEdge* edge, uint32_t y) {
    return EdgeXAt(edge, y);
}

static bool sweepXFromEdges = false;

void SweepXFromEdgesSet(bool fromEdges) {
    sweepXFromEdges = fromEdges;
}

uint32_t SweepRecordXFromEdge(Rasterizer* rasterizer, const ActiveEdge* record, uint32_t y) {
    return EdgeXAt(EdgeOfRecord(rasterizer, record), y);
}

static inline uint32_t RecordXAt(Rasterizer* rasterizer, const ActiveEdge* record, uint32_t y) {
    if (sweepXFromEdges) return SweepRecordXFromEdge(rasterizer, record, y);
    return ActiveRecordX(rasterizer, record, y);
}

static bool sweepSpansSetX = true;

void SweepSpansSetXSet(bool setX) {
    sweepSpansSetX = setX;
}

static bool sweepSolidRowSetsX = true;

void SweepSolidRowSetsXSet(bool setX) {
    sweepSolidRowSetsX = setX;
}

uint32_t SweepRecordXAt(Rasterizer* rasterizer, uint32_t slot, uint32_t y) {
    return RecordXAt(rasterizer, &ActiveRecords(rasterizer)[slot], y);
}

bool SweepUpdateActiveX(Rasterizer* rasterizer, uint32_t y, const IntersectionGroup* group) {
    ActiveEdge* records = ActiveRecords(rasterizer);
    bool useGroup = group != nullptr && group->first != RASTER_SLOT_NONE && group->y == y;
    bool allVertical = group == nullptr || group->first == RASTER_SLOT_NONE;
    uint32_t m = 0;
    for (uint32_t slot = rasterizer->activeHead; slot != RASTER_SLOT_NONE;) {
        if (useGroup && slot == group->first) {
            // The edges through the crossing all take its x, so they can be swapped without
            // breaking the order.
            for (;;) {
                if (group->x > m) m = group->x;
                records[slot].xBottom = m;
                bool end = slot == group->last;
                slot = records[slot].next;
                if (end || slot == RASTER_SLOT_NONE) break;
            }
            continue;
        }
        allVertical = allVertical && (records[slot].slope & 0xFFFFu) == 0;
        uint32_t x = RecordXAt(rasterizer, &records[slot], y);
        if (x > m) m = x;
        records[slot].xBottom = m;
        slot = records[slot].next;
    }
    return allVertical;
}

// Whether the edge's line passes exactly through the event point (X / D, Y / D), in 128 bits.
static bool PassesThrough(const RasterEdge* edge, const SweepEvent* event) {
    WideInt x0 = FixedPointX(edge->upper), y0 = FixedPointY(edge->upper);
    WideInt x1 = FixedPointX(edge->lower), y1 = FixedPointY(edge->lower);
    WideInt D = event->D, X = event->X, Y = event->Y;
    if (Y > y0 * D || Y < y1 * D) return false;
    return (Y - y0 * D) * (x1 - x0) == (y1 - y0) * (X - x0 * D);
}

// Whether record `to` lies at or after record `from` (1) or before it (-1) in the list, 0 when
// neither; found by walking both ways from `from` at once, so the cost follows the distance between
// them rather than the length of the list.
static int32_t ListOrder(Rasterizer* rasterizer, uint32_t from, uint32_t to) {
    const ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t ahead = from, behind = records[from].prev;
    for (uint32_t steps = rasterizer->activeEdges.count; steps > 0; --steps) {
        if (ahead == RASTER_SLOT_NONE && behind == RASTER_SLOT_NONE) break;
        if (ahead == to) return 1;
        if (behind == to) return -1;
        if (ahead != RASTER_SLOT_NONE) ahead = records[ahead].next;
        if (behind != RASTER_SLOT_NONE) behind = records[behind].prev;
    }
    return 0;
}

IntersectionGroup SweepIntersectionGroup(Rasterizer* rasterizer, const SweepEvent* event) {
    IntersectionGroup group = {RASTER_SLOT_NONE, RASTER_SLOT_NONE, 0, 0};
    uint32_t first = ActiveSlotOf(rasterizer, event->a);
    uint32_t last = ActiveSlotOf(rasterizer, event->b);
    if (first == RASTER_SLOT_NONE || last == RASTER_SLOT_NONE) return group;
    int32_t order = ListOrder(rasterizer, first, last);
    if (order == 0) return group;
    if (order < 0) {
        uint32_t swap = first;
        first = last;
        last = swap;
    }
    ActiveEdge* records = ActiveRecords(rasterizer);
    while (records[first].prev != RASTER_SLOT_NONE &&
           PassesThrough(EdgeOfRecord(rasterizer, &records[records[first].prev]), event)) {
        first = records[first].prev;
    }
    while (records[last].next != RASTER_SLOT_NONE &&
           PassesThrough(EdgeOfRecord(rasterizer, &records[records[last].next]), event)) {
        last = records[last].next;
    }
    group.first = first;
    group.last = last;
    // x = X << 16 / D without overflowing 64 bits; y = the rounded-up y in 12.20.
    uint64_t whole = event->X / event->D, rest = event->X % event->D;
    group.x = static_cast<uint32_t>((whole << 16) + (rest << 16) / event->D);
    group.y = FixedToSweep(event->y);
    return group;
}

void SweepProcessIntersection(Rasterizer* rasterizer, SweepCursor* cursor, const IntersectionGroup* group) {
    // Every following event at the same point is handled by this one.
    uint32_t bucketIndex = static_cast<uint32_t>(SortedVertices(rasterizer)[cursor->vertex].bucket);
    DynArray* bucket = BucketAt(rasterizer, bucketIndex);
    SweepEvent current = BucketEvents(rasterizer, bucketIndex)[cursor->event];
    while (static_cast<uint32_t>(cursor->event) + 1u < bucket->count &&
           SweepEventCompare(&BucketEvents(rasterizer, bucketIndex)[cursor->event + 1], &current) == 0) {
        cursor->event += 1;
    }
    if (group->first == RASTER_SLOT_NONE) return;
    // Reverse the order of the group's edges; their x fields stay, as all edges share x there.
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t f = group->first, l = group->last;
    while (f != l) {
        // The edge identity and the end points that go with it.
        ActiveEdge swap = records[f];
        records[f].word = records[l].word;
        records[f].xUpper = records[l].xUpper;
        records[f].yUpper = records[l].yUpper;
        records[f].slope = records[l].slope;
        records[l].word = swap.word;
        records[l].xUpper = swap.xUpper;
        records[l].yUpper = swap.yUpper;
        records[l].slope = swap.slope;
        EdgeOfRecord(rasterizer, &records[f])->activeSlot = f;
        EdgeOfRecord(rasterizer, &records[l])->activeSlot = l;
        if (records[f].next == l) break;
        f = records[f].next;
        l = records[l].prev;
    }
    uint32_t before = records[group->first].prev, after = records[group->last].next;
    if (before != RASTER_SLOT_NONE) {
        IntersectNeighbours(rasterizer, EdgeOfRecord(rasterizer, &records[before]),
                           EdgeOfRecord(rasterizer, &records[group->first]), cursor, false);
    }
    records = ActiveRecords(rasterizer);
    if (after != RASTER_SLOT_NONE) {
        IntersectNeighbours(rasterizer, EdgeOfRecord(rasterizer, &records[group->last]),
                           EdgeOfRecord(rasterizer, &records[after]), cursor, false);
    }
}

// ---- Set-up -------------------------------------------------------------------------------

static RasterEdge* AppendEdge(RasterEdge* edges, uint32_t* count, uint32_t a, uint32_t b, uint32_t layer) {
    RasterEdge* edge = &edges[(*count)++];
    edge->upper = a > b ? a : b;
    edge->lower = a > b ? b : a;
    edge->direction = a < b ? 1 : -1;
    edge->layer = static_cast<uint8_t>(layer);
    edge->activeSlot = RASTER_SLOT_NONE;
    return edge;
}

static void SetVertex(SweepVertex* vertex, uint32_t point, RasterEdge* incoming, RasterEdge* outgoing) {
    vertex->incoming = SweepVertexEdgeField(incoming);
    vertex->outgoing = SweepVertexEdgeField(outgoing);
    vertex->x = static_cast<uint16_t>(FixedPointX(point));
    vertex->y = static_cast<uint16_t>(~FixedPointY(point));
    vertex->bucket = -1;
}

// Sorts the vertex indices by key (inverted y << 16 | x) ascending, stably, with an LSD radix sort
// over bytes; passes whose byte is the same for every key are skipped. The histograms of all the
// bytes are counted in one read of the keys. Short arrays (most paths of an illustration are a
// few dozen points) take an insertion sort instead, which is as stable and gives the same order
// without clearing and summing the histograms.
static const uint32_t kInsertionSortLimit = 48;

static bool sweepSortRunMerge = true;

void SweepSortRunMergeSet(bool merge) {
    sweepSortRunMerge = merge;
}

VertexSortKey* RadixSortKeys(VertexSortKey* keys, VertexSortKey* scratch, uint32_t count, uint32_t keyBits) {
    if (count == 0) return keys;
    uint32_t passes = (keyBits + 7) / 8;
    if (passes > 4) passes = 4;
    if (count <= kInsertionSortLimit) {
        // The byte passes order by every bit of the bytes they read, so the same bits are compared.
        uint32_t mask = passes >= 4 ? 0xFFFFFFFFu : (1u << (8 * passes)) - 1u;
        for (uint32_t i = 1; i < count; ++i) {
            VertexSortKey moving = keys[i];
            uint32_t key = moving.key & mask;
            uint32_t j = i;
            while (j > 0 && (keys[j - 1].key & mask) > key) {
                keys[j] = keys[j - 1];
                --j;
            }
            keys[j] = moving;
        }
        return keys;
    }
    uint32_t histograms[4][256] = {};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = keys[i].key;
        for (uint32_t p = 0; p < passes; ++p) histograms[p][(key >> (8 * p)) & 0xFFu] += 1;
    }
    for (uint32_t p = 0; p < passes; ++p) {
        uint32_t shift = 8 * p;
        uint32_t* histogram = histograms[p];
        if (histogram[(keys[0].key >> shift) & 0xFFu] == count) continue;
        uint32_t offset = 0;
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t n = histogram[b];
            histogram[b] = offset;
            offset += n;
        }
        for (uint32_t i = 0; i < count; ++i) scratch[histogram[(keys[i].key >> shift) & 0xFFu]++] = keys[i];
        VertexSortKey* swap = keys;
        keys = scratch;
        scratch = swap;
    }
    return keys;
}

// A run of the merge: the key and index of its next record as one number (key above index), how
// many records remain and the step to the next one; a descending run is read from its far end, so
// its records come out ascending too. Ordering runs by that number takes the smaller key, and on
// equal keys the smaller index; runs cover disjoint index ranges, so the index order is that of
// the whole runs, which keeps records of equal keys in their input order.
struct KeyRun {
    uint64_t order;
    uint32_t remaining;
    int32_t step;
};

static inline uint64_t RunOrder(const VertexSortKey* keys, uint32_t index) {
    return (static_cast<uint64_t>(keys[index].key) << 32) | index;
}

bool MergeKeyRuns(const VertexSortKey* keys, uint32_t count, VertexSortKey* out) {
    // Cut the keys into maximal runs, non-decreasing or strictly decreasing (a strict run holds no
    // equal keys, so reading it backwards keeps the order of equal keys).
    KeyRun runs[KEY_MERGE_MAX_RUNS];
    uint32_t runCount = 0;
    for (uint32_t i = 0; i < count;) {
        uint32_t j = i + 1;
        bool descending = j < count && keys[j].key < keys[i].key;
        if (descending) {
            while (j < count && keys[j].key < keys[j - 1].key) ++j;
        } else {
            while (j < count && keys[j].key >= keys[j - 1].key) ++j;
        }
        if (runCount == KEY_MERGE_MAX_RUNS) return false;
        KeyRun run = {RunOrder(keys, descending ? j - 1 : i), j - i, descending ? -1 : 1};
        // Runs are kept in merge order from the start.
        uint32_t at = runCount++;
        while (at > 0 && run.order < runs[at - 1].order) {
            runs[at] = runs[at - 1];
            --at;
        }
        runs[at] = run;
        i = j;
    }
    // Take the first run's record, step that run and move it to its place among the others; a
    // run's keys only grow, so it moves towards the back.
    uint32_t head = 0;
    for (uint32_t k = 0; k < count; ++k) {
        KeyRun moving = runs[head];
        uint32_t index = static_cast<uint32_t>(moving.order);
        out[k] = keys[index];
        if (--moving.remaining == 0) {
            ++head;
            continue;
        }
        moving.order = RunOrder(keys, index + static_cast<uint32_t>(moving.step));
        uint32_t at = head;
        while (at + 1 < runCount && runs[at + 1].order < moving.order) {
            runs[at] = runs[at + 1];
            ++at;
        }
        runs[at] = moving;
    }
    return true;
}

static bool SortVertexKeys(Rasterizer* rasterizer, uint32_t count) {
    if (!RasterReserveExact(&rasterizer->vertexSortKeys, sizeof(VertexSortKey), 2ull * count)) return false;
    VertexSortKey* keys = DynArrayData<VertexSortKey>(&rasterizer->vertexSortKeys);
    VertexSortKey* scratch = keys + count;
    const SweepVertex* vertices = DynArrayData<SweepVertex>(&rasterizer->vertices);
    for (uint32_t i = 0; i < count; ++i) {
        keys[i].key = static_cast<uint32_t>(vertices[i].x) | (static_cast<uint32_t>(vertices[i].y) << 16);
        keys[i].index = i;
    }
    // Flattened curves go up or down for long stretches, so most paths are a few runs, merged in
    // one pass; many short runs take the byte passes. Both give the stable order.
    if (sweepSortRunMerge && MergeKeyRuns(keys, count, scratch)) {
        keys = scratch;
    } else {
        keys = RadixSortKeys(keys, scratch, count, 32);
    }
    SweepVertex* sorted = SortedVertices(rasterizer);
    for (uint32_t i = 0; i < count; ++i) {
        sorted[i] = vertices[keys[i].index];
        sorted[i].y = static_cast<uint16_t>(~sorted[i].y);
    }
    return true;
}

// Builds the edges and vertices of the clip levels, the scissor rectangles and the path, and the
// vertices in sweep order (the caller checks the edge count against RASTER_EDGE_LIMIT). False on
// out of memory.
static bool SweepSetUp(Rasterizer* rasterizer, DrawingSurface* surface, bool scissoring) {
    uint32_t clipVertexCount = rasterizer->clippingOn ? surface->clipVertices.count : 0;
    uint32_t clipEdgeCount = rasterizer->clippingOn ? surface->clipEdges.count : 0;
    uint32_t rectCount = scissoring ? surface->scissorRectList.count : 0;
    uint32_t pointCount = rasterizer->fixedPoints.count;
    uint64_t vertexTotal = static_cast<uint64_t>(pointCount) + clipVertexCount + 4ull * rectCount;
    uint64_t edgeTotal = static_cast<uint64_t>(pointCount) + clipEdgeCount + 2ull * rectCount;
    if (!RasterReserveExact(&rasterizer->vertices, sizeof(SweepVertex), vertexTotal) ||
        !RasterReserveExact(&rasterizer->sortedVertices, sizeof(SweepVertex), vertexTotal) ||
        !RasterReserveExact(&rasterizer->edges, sizeof(RasterEdge), edgeTotal)) {
        return false;
    }
    SweepVertex* vertices = DynArrayData<SweepVertex>(&rasterizer->vertices);
    RasterEdge* edges = EdgeRecords(rasterizer);
    uint32_t vertexCount = 0, edgeCount = 0;

    // Clip levels: edges as stored, vertex edge indices (1-based) turned into pointers.
    if (clipEdgeCount > 0) EngineMemcpy(edges, surface->clipEdges.elements, clipEdgeCount * sizeof(RasterEdge));
    for (uint32_t i = 0; i < clipEdgeCount; ++i) edges[i].activeSlot = RASTER_SLOT_NONE;
    edgeCount = clipEdgeCount;
    const SweepVertex* clipVertices = DynArrayData<SweepVertex>(&surface->clipVertices);
    for (uint32_t i = 0; i < clipVertexCount; ++i) {
        SweepVertex vertex = clipVertices[i];
        uint64_t in = vertex.incoming, out = vertex.outgoing;
        vertex.incoming = (in >= 1 && in <= clipEdgeCount) ? SweepVertexEdgeField(&edges[in - 1]) : 0;
        vertex.outgoing = (out >= 1 && out <= clipEdgeCount) ? SweepVertexEdgeField(&edges[out - 1]) : 0;
        vertex.bucket = -1;
        vertices[vertexCount++] = vertex;
    }

    // Scissor rectangles: a left edge going up and a right edge going down per rectangle.
    uint32_t scissorLayer = rasterizer->clippingOn ? surface->clipDepth + 1u : 1u;
    const ScissorRect* rects = DynArrayData<ScissorRect>(&surface->scissorRectList);
    for (uint32_t i = 0; i < rectCount; ++i) {
        uint32_t x0 = FixedFromPixels(rects[i].x0), x1 = FixedFromPixels(rects[i].x1);
        uint32_t y0 = FixedFromPixels(rects[i].y0), y1 = FixedFromPixels(rects[i].y1);
        if (y0 >= y1) continue;
        uint32_t bottomLeft = FixedPointPack(x0, y0), topLeft = FixedPointPack(x0, y1);
        uint32_t topRight = FixedPointPack(x1, y1), bottomRight = FixedPointPack(x1, y0);
        RasterEdge* left = AppendEdge(edges, &edgeCount, bottomLeft, topLeft, scissorLayer);
        RasterEdge* right = AppendEdge(edges, &edgeCount, topRight, bottomRight, scissorLayer);
        SetVertex(&vertices[vertexCount++], bottomLeft, nullptr, left);
        SetVertex(&vertices[vertexCount++], topLeft, left, nullptr);
        SetVertex(&vertices[vertexCount++], topRight, nullptr, right);
        SetVertex(&vertices[vertexCount++], bottomRight, right, nullptr);
    }

    // The path's contours; counts that run past the points are cut to the points there are.
    const uint32_t* points = DynArrayData<uint32_t>(&rasterizer->fixedPoints);
    const uint32_t* counts = DynArrayData<uint32_t>(&rasterizer->contourCounts);
    uint32_t start = 0;
    for (uint32_t c = 0; c < rasterizer->contourCounts.count && start < pointCount; ++c) {
        uint32_t n = counts[c];
        if (n > pointCount - start) n = pointCount - start;
        if (n == 0) continue;
        SweepVertex* contour = &vertices[vertexCount];
        for (uint32_t i = 0; i < n; ++i) SetVertex(&contour[i], points[start + i], nullptr, nullptr);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t p = points[start + i], q = points[start + (i + 1 == n ? 0 : i + 1)];
            if (FixedPointY(p) == FixedPointY(q)) continue;
            RasterEdge* edge = AppendEdge(edges, &edgeCount, p, q, 0);
            contour[i].outgoing = SweepVertexEdgeField(edge);
            contour[i + 1 == n ? 0 : i + 1].incoming = SweepVertexEdgeField(edge);
        }
        vertexCount += n;
        start += n;
    }
    rasterizer->edges.count = edgeCount;
    rasterizer->vertices.count = vertexCount;
    rasterizer->sortedVertices.count = vertexCount;
    if (vertexCount <= 2) {
        rasterizer->sortedVertices.count = 0;
    } else if (!SortVertexKeys(rasterizer, vertexCount)) {
        return false;
    }
    return true;
}

// The free-bucket stack holds every bucket, highest index at the bottom, so index 0 goes first.
static bool RefillFreeBuckets(Rasterizer* rasterizer) {
    uint32_t bucketCount = rasterizer->eventBuckets.count;
    if (!RasterReserveExact(&rasterizer->freeBuckets, sizeof(uint32_t), bucketCount)) return false;
    uint32_t* stack = DynArrayData<uint32_t>(&rasterizer->freeBuckets);
    for (uint32_t i = 0; i < bucketCount; ++i) stack[i] = bucketCount - 1 - i;
    rasterizer->freeBuckets.count = bucketCount;
    return true;
}

static bool SamePoint(const SweepVertex* a, const SweepVertex* b) {
    return a->x == b->x && a->y == b->y;
}

static uint32_t VertexPoint(const SweepVertex* vertex) {
    return FixedPointPack(vertex->x, vertex->y);
}

// ---- Stale x at the sweep line ------------------------------------------------------------
//
// At the sweep line y the list's x follow one rule: walking the list from its head, each edge
// takes the greatest of its own x at y and the x of the edges before it (the edges of a crossing
// taking the crossing's x), so that the x never decrease along the list. A strip sets every x by
// that rule. Between strips the list changes only in a few places, so the edges where the rule
// may no longer hold are kept here: edges inserted (they take their neighbours' x for now), the
// edges after them and after removed edges, and the edges of a group reordered at a crossing.
// A crossing at the same height then sets the x from each of these on, as far as the rule changes
// anything, which gives every edge exactly the x that a walk over the whole list would.

// Edges noted between strips; beyond this many, the next crossing at the same height sets the
// whole list instead.
static const uint32_t kStaleCapacity = 512;

struct SweepStaleEdges {
    const RasterEdge* edges[kStaleCapacity];
    uint32_t count;
    bool overflowed;  // some were not noted: the whole list must be set
};

static bool sweepSettleWholeList = false;

void SweepSettleWholeListSet(bool wholeList) {
    sweepSettleWholeList = wholeList;
}

static void StaleReset(SweepStaleEdges* stale) {
    stale->count = 0;
    stale->overflowed = false;
}

static void StaleNote(SweepStaleEdges* stale, const RasterEdge* edge) {
    if (stale->count < kStaleCapacity) {
        stale->edges[stale->count++] = edge;
    } else {
        stale->overflowed = true;
    }
}

static void StaleNoteSlot(Rasterizer* rasterizer, SweepStaleEdges* stale, uint32_t slot) {
    if (slot != RASTER_SLOT_NONE) StaleNote(stale, EdgeOfRecord(rasterizer, &ActiveRecords(rasterizer)[slot]));
}

// Notes the edges of a group just reordered; returns how many were looked at.
static uint32_t StaleNoteGroup(Rasterizer* rasterizer, SweepStaleEdges* stale, const IntersectionGroup* group) {
    if (group->first == RASTER_SLOT_NONE) return 0;
    const ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t noted = 0;
    for (uint32_t slot = group->first; slot != RASTER_SLOT_NONE && !stale->overflowed; slot = records[slot].next) {
        StaleNoteSlot(rasterizer, stale, slot);
        noted += 1;
        if (slot == group->last) break;
    }
    return noted;
}

// Sets the x at y from record `slot` on by the rule above: the group's edges (when given, `slot`
// being its first) all, then the edges after them until one keeps the x it has, past which
// nothing changes. Returns the number of edges visited.
static uint64_t SettleFrom(Rasterizer* rasterizer, uint32_t slot, uint32_t y, const IntersectionGroup* group) {
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t m = records[slot].prev != RASTER_SLOT_NONE ? records[records[slot].prev].xTop : 0;
    uint64_t visited = 0;
    if (group != nullptr) {
        for (;;) {
            if (group->x > m) m = group->x;
            records[slot].xTop = m;
            records[slot].xBottom = m;
            visited += 1;
            bool end = slot == group->last;
            slot = records[slot].next;
            if (end || slot == RASTER_SLOT_NONE) break;
        }
    }
    while (slot != RASTER_SLOT_NONE) {
        uint32_t x = RecordXAt(rasterizer, &records[slot], y);
        if (x > m) m = x;
        visited += 1;
        if (records[slot].xTop == m) break;
        records[slot].xTop = m;
        records[slot].xBottom = m;
        slot = records[slot].next;
    }
    return visited;
}

// The x of the list at the sweep line y for a crossing there (group), set from the stale edges.
// The group's edges go last: a walk from another stale edge may pass them with their own x, and
// the group's walk puts the crossing's x back. Returns the number of edges visited.
static uint64_t SettleStaleEdges(Rasterizer* rasterizer, uint32_t y, const IntersectionGroup* group,
                                 const SweepStaleEdges* stale) {
    uint64_t visited = stale->count;
    for (uint32_t i = 0; i < stale->count; ++i) {
        uint32_t slot = ActiveSlotOf(rasterizer, stale->edges[i]);
        if (slot != RASTER_SLOT_NONE) visited += SettleFrom(rasterizer, slot, y, nullptr);
    }
    if (group->first != RASTER_SLOT_NONE && group->y == y) visited += SettleFrom(rasterizer, group->first, y, group);
    return visited;
}

// Removes an edge ending here; a neighbour of it becomes the hint for the insertions that follow,
// and the edge after it is stale.
static void RemoveEndingEdge(Rasterizer* rasterizer, RasterEdge* edge, uint32_t point, const SweepCursor* cursor,
                             const RasterEdge** hint, SweepStaleEdges* stale) {
    if (edge == nullptr || edge->lower != point || edge->upper == point) return;
    uint32_t slot = ActiveSlotOf(rasterizer, edge);
    if (slot == RASTER_SLOT_NONE) return;
    const ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t near = records[slot].prev != RASTER_SLOT_NONE ? records[slot].prev : records[slot].next;
    *hint = near != RASTER_SLOT_NONE ? EdgeOfRecord(rasterizer, &records[near]) : nullptr;
    StaleNoteSlot(rasterizer, stale, records[slot].next);
    RemoveAtSlot(rasterizer, edge, slot, cursor);
}

static void RemoveEndingEdges(Rasterizer* rasterizer, const SweepVertex* vertex, const SweepCursor* cursor,
                              const RasterEdge** hint, SweepStaleEdges* stale) {
    uint32_t point = VertexPoint(vertex);
    RasterEdge* incoming = SweepVertexEdge(vertex->incoming);
    RasterEdge* outgoing = SweepVertexEdge(vertex->outgoing);
    RemoveEndingEdge(rasterizer, incoming, point, cursor, hint, stale);
    if (outgoing != incoming) RemoveEndingEdge(rasterizer, outgoing, point, cursor, hint, stale);
}

// Inserts one edge starting at the vertex and tests it against its new neighbours; the hint (an
// edge near the place, or null) becomes the inserted edge. It and the edge after it are stale.
static bool InsertAndTest(Rasterizer* rasterizer, RasterEdge* edge, const SweepCursor* cursor, const RasterEdge** hint,
                          SweepStaleEdges* stale);

static inline bool InsertStartingEdge(Rasterizer* rasterizer, RasterEdge* edge, uint32_t point,
                                      const SweepCursor* cursor, const RasterEdge** hint, SweepStaleEdges* stale) {
    if (edge == nullptr || edge->upper != point || edge->lower == point) return true;
    return InsertAndTest(rasterizer, edge, cursor, hint, stale);
}

static bool InsertAndTest(Rasterizer* rasterizer, RasterEdge* edge, const SweepCursor* cursor, const RasterEdge** hint,
                          SweepStaleEdges* stale) {
    SweepInsertResult inserted = {false, RASTER_SLOT_NONE, RASTER_SLOT_NONE};
    if (!SweepEdgeInsertNear(rasterizer, edge, *hint, &inserted.prev, &inserted.next)) return false;
    *hint = edge;
    StaleNote(stale, edge);
    StaleNoteSlot(rasterizer, stale, inserted.next);
    ActiveEdge* records = ActiveRecords(rasterizer);
    if (inserted.prev != RASTER_SLOT_NONE) {
        IntersectNeighbours(rasterizer, EdgeOfRecord(rasterizer, &records[inserted.prev]), edge, cursor, true);
    }
    if (inserted.next != RASTER_SLOT_NONE) {
        IntersectNeighbours(rasterizer, edge, EdgeOfRecord(rasterizer, &records[inserted.next]), cursor, true);
    }
    return true;
}

static bool sweepPassThrough = true;

void SweepPassThroughSet(bool inPlace) {
    sweepPassThrough = inPlace;
}

// A vertex alone at its point where one of its edges ends and the other starts (most vertices of
// a flattened outline). When the starting edge belongs between the ending edge's neighbours, that
// is where the insertion after the removal would put it, so its record takes the ending edge's
// place in the list instead of a removal that moves the last record and an insertion that walks
// and links; the neighbour pairs are tested, the stale edges noted and the hint left as the
// removal and the insertion would, in their order. False when that is not so: nothing is done,
// or (when the neighbours' test gave the vertex an event bucket) only the removal, which the
// vertex's usual steps then find done.
static bool PassThroughVertex(Rasterizer* rasterizer, SweepVertex* vertex, const SweepCursor* cursor,
                              const RasterEdge** hint, SweepStaleEdges* stale) {
    RasterEdge* incoming = SweepVertexEdge(vertex->incoming);
    RasterEdge* outgoing = SweepVertexEdge(vertex->outgoing);
    if (incoming == nullptr || outgoing == nullptr || vertex->bucket >= 0) return false;
    uint32_t point = VertexPoint(vertex);
    // An edge through the vertex's point has it as one end; which one is picked without a branch.
    bool incomingEnds = incoming->lower == point;
    RasterEdge* ending = incomingEnds ? incoming : outgoing;
    RasterEdge* starting = incomingEnds ? outgoing : incoming;
    if (ending->lower != point || ending->upper == point || starting->upper != point || starting->lower == point) {
        return false;
    }
    uint32_t slot = ActiveSlotOf(rasterizer, ending);
    if (slot == RASTER_SLOT_NONE) return false;
    ActiveEdge* records = ActiveRecords(rasterizer);
    uint32_t prev = records[slot].prev, next = records[slot].next;
    if (prev != RASTER_SLOT_NONE && !BelongsRightOf(starting, EdgeOfRecord(rasterizer, &records[prev]))) return false;
    if (next != RASTER_SLOT_NONE && BelongsRightOf(starting, EdgeOfRecord(rasterizer, &records[next]))) return false;
    // The removal's part: the stale edge after it and the test of the neighbours it would join.
    StaleNoteSlot(rasterizer, stale, next);
    if (prev != RASTER_SLOT_NONE && next != RASTER_SLOT_NONE) {
        IntersectNeighbours(rasterizer, EdgeOfRecord(rasterizer, &records[prev]), EdgeOfRecord(rasterizer, &records[next]),
                           cursor, false);
        if (vertex->bucket >= 0) {
            // An event now follows the vertex; the usual steps handle it between removal and insertion.
            *hint = EdgeOfRecord(rasterizer, &records[prev]);
            UnlinkRecord(rasterizer, records, prev, next);
            DropRecord(rasterizer, records, ending, slot);
            return false;
        }
    }
    // The insertion's part, in the ending edge's record.
    ActiveEdge* record = &records[slot];
    SetRecordEdge(rasterizer, records, record, starting);
    ending->activeSlot = RASTER_SLOT_NONE;
    starting->activeSlot = slot;
    *hint = starting;
    StaleNote(stale, starting);
    StaleNoteSlot(rasterizer, stale, next);
    if (prev != RASTER_SLOT_NONE) {
        IntersectNeighbours(rasterizer, EdgeOfRecord(rasterizer, &records[prev]), starting, cursor, true);
    }
    if (next != RASTER_SLOT_NONE) {
        IntersectNeighbours(rasterizer, starting, EdgeOfRecord(rasterizer, &records[next]), cursor, true);
    }
    return true;
}

static void CopyBottomToTop(Rasterizer* rasterizer) {
    ActiveEdge* records = ActiveRecords(rasterizer);
    for (uint32_t slot = rasterizer->activeHead; slot != RASTER_SLOT_NONE; slot = records[slot].next) {
        records[slot].xTop = records[slot].xBottom;
    }
}

// ---- The sweep ----------------------------------------------------------------------------

// The work a fill may still do: the smaller of the fill's budget and the draw's work left, with
// the limit that ends the fill when it is spent.
struct SweepWork {
    uint64_t left;
    EngineLimit limit;
    bool spent;  // the fill ended for want of work
    // Crossings passed and allowed; past the allowance the fill stops, and the rows below
    // handOffRow are left to the sixteen-line scan.
    FineScanCrossings crossings;
    bool handOff;
    uint32_t handOffRow;
};

// Takes `amount` from the work left; false once the budget is spent, recorded as the limit that
// ended the draw. The one place where the budget ends a fill.
static inline bool SpendWork(EngineContext* context, SweepWork* work, uint64_t amount) {
    if (work->left < amount) {
        work->spent = true;
        return EngineLimitReached(context, work->limit);
    }
    work->left -= amount;
    return true;
}

static bool SweepFill(EngineContext* context, DrawingSurface* surface, SpanContext* span, SpanFiller filler,
                      uint32_t fillRule, SweepWork* budget);

bool RasterizeBetter(EngineContext* context, DrawingSurface* surface, SpanContext* span, SpanFiller filler,
                     uint32_t fillRule) {
    // Plainly crossing-heavy: the scan draws the whole fill and no exact work is thrown away.
    if (!context->rasterizer->clippingOn && context->scissoring == 0 && FineScanForeseen(context->rasterizer)) {
        uint32_t unused = 0;
        if (ChooseSolidShortcut(span, context->rasterizer, false, &unused) == SOLID_NOTHING_TO_DO) return true;
        context->drawNotices |= ENGINE_NOTICE_SAMPLED_FILL;
        return RasterizeFineRows(context, surface, span, filler, fillRule, static_cast<uint32_t>(surface->height));
    }
    uint64_t drawLeft = context->drawWorkLeft;
    SweepWork work = {sweepWorkBudget, ENGINE_LIMIT_SWEEP_WORK, false, FineScanCrossingsStart(), false, 0};
    if (drawLeft < work.left) {
        work.left = drawLeft;
        work.limit = ENGINE_LIMIT_DRAW_WORK;
    }
    const uint64_t start = work.left;
    bool ok = SweepFill(context, surface, span, filler, fillRule, &work);
    // The draw pays what the fill spent, whether it ended or not; a fill that the draw's work
    // ended leaves none, so that the draw's remaining fills fail at once.
    if (drawLeft != ENGINE_DRAW_WORK_UNLIMITED) {
        context->drawWorkLeft = work.spent && work.limit == ENGINE_LIMIT_DRAW_WORK ? 0 : drawLeft - (start - work.left);
    }
    if (!ok || !work.handOff) return ok;
    // Too many crossings: the row the sweep was in is dropped half built and drawn again, with
    // the rows below it, by the sixteen-line scan.
    EngineMemset(context->rasterizer->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
    context->drawNotices |= ENGINE_NOTICE_SAMPLED_FILL;
    return RasterizeFineRows(context, surface, span, filler, fillRule, work.handOffRow);
}

static bool SweepFill(EngineContext* context, DrawingSurface* surface, SpanContext* span, SpanFiller filler,
                      uint32_t fillRule, SweepWork* budget) {
    Rasterizer* rasterizer = context->rasterizer;
    bool scissoring = context->scissoring != 0;
    if (!SweepSetUp(rasterizer, surface, scissoring)) return false;
    if (rasterizer->edges.count > RASTER_EDGE_LIMIT) return EngineLimitReached(context, ENGINE_LIMIT_RASTER_EDGES);
    uint32_t vertexCount = rasterizer->sortedVertices.count;
    if (vertexCount < 3) return true;

    BetterRowOutput output;
    output.surface = surface;
    output.span = span;
    output.filler = filler;
    output.spans = SelectBetterSpans(rasterizer->clippingOn || scissoring, fillRule);
    output.spansSettingX = SelectBetterSpansSettingX(rasterizer->clippingOn || scissoring, fillRule);
    output.minimumColumn = 0xFFFFFFFFu;
    output.maximumColumn = 0;
    output.fillRule = fillRule;
    output.solidColor = 0;
    output.premultiplied =
        (PixelFormatTable[PixelFormatIndex(surface->format)].flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) ? 1 : 0;
    SolidShortcut solid = ChooseSolidShortcut(span, rasterizer, scissoring, &output.solidColor);
    if (solid == SOLID_NOTHING_TO_DO) return true;
    output.solidOn = solid == SOLID_ON ? 1 : 0;

    rasterizer->activeEdges.count = 0;
    rasterizer->activeHead = RASTER_SLOT_NONE;
    rasterizer->activeTail = RASTER_SLOT_NONE;
    rasterizer->eventQueueFailed = 0;
    if (!RefillFreeBuckets(rasterizer)) return false;

    SweepVertex* vertices = SortedVertices(rasterizer);
    uint32_t y = FixedToSweep(vertices[0].y);
    SweepCursor cursor = {0, -1};
    const RasterEdge* hint = nullptr;  // an active edge near the next insertion, if still active
    SweepStaleEdges stale;
    StaleReset(&stale);
    TakeEventMoves();  // moves of tests that queued events outside a fill
    // Work left (`budget`): a strip spends the length of the list, a crossing at the sweep's height
    // the edges it visits, an event queued into the bucket being consumed the events it may move.
    for (;;) {
        bool atVertex = cursor.event < 0;
        IntersectionGroup group = {RASTER_SLOT_NONE, RASTER_SLOT_NONE, 0, 0};
        uint32_t target;
        if (atVertex) {
            target = FixedToSweep(vertices[cursor.vertex].y);
        } else {
            SweepEvent event = BucketEvents(rasterizer, static_cast<uint32_t>(vertices[cursor.vertex].bucket))[cursor.event];
            group = SweepIntersectionGroup(rasterizer, &event);
            target = FixedToSweep(event.y);
        }
        if (target > y) target = y;  // events never lie above the sweep; kept monotone regardless
        const IntersectionGroup* groupAt = atVertex ? nullptr : &group;

        if (target == y) {
            if (!atVertex && rasterizer->activeHead != RASTER_SLOT_NONE) {
                if (stale.overflowed || sweepSettleWholeList) {
                    if (!SpendWork(context, budget, rasterizer->activeEdges.count)) return false;
                    SweepUpdateActiveX(rasterizer, y, groupAt);
                    CopyBottomToTop(rasterizer);
                } else {
                    if (!SpendWork(context, budget, SettleStaleEdges(rasterizer, y, &group, &stale))) return false;
                }
                StaleReset(&stale);
            }
        } else {
            // Strips from y down to the target, cut at every row boundary. The list does not
            // change on the way, so once every edge in it is upright their x stay as they are.
            bool xFixed = false;
            for (;;) {
                uint32_t boundary = (y & SWEEP_FRACTION_MASK) == 0 ? y - SWEEP_PIXEL : (y & ~SWEEP_FRACTION_MASK);
                uint32_t bottom = boundary > target ? boundary : target;
                bool anyActive = rasterizer->activeHead != RASTER_SLOT_NONE;
                bool drawnSolid = false;
                if (anyActive) {
                    if (!SpendWork(context, budget, rasterizer->activeEdges.count)) return false;
                    // A strip the span callback fills, with no crossing at its bottom, has its x set
                    // by the callback as it walks the list, in the one walk.
                    bool groupHere = groupAt != nullptr && groupAt->first != RASTER_SLOT_NONE;
                    if (!xFixed && output.spansSettingX != nullptr && sweepSpansSetX && !sweepXFromEdges &&
                        !(groupHere && groupAt->y == bottom) && !BetterStripIsSolidRow(&output, y, bottom)) {
                        xFixed = output.spansSettingX(&output.minimumColumn, &output.maximumColumn, rasterizer, y,
                                                      bottom) && !groupHere;
                    } else if (!xFixed && sweepSolidRowSetsX && !sweepXFromEdges && !(groupHere && groupAt->y == bottom) &&
                               BetterStripIsSolidRow(&output, y, bottom)) {
                        // A shortcut row's pairing walk sets the x on its way.
                        bool upright = false;
                        drawnSolid = BetterFillSolidRowSettingX(&output, rasterizer, y, bottom, &upright);
                        xFixed = upright && !groupHere;
                    } else {
                        if (!xFixed) xFixed = SweepUpdateActiveX(rasterizer, bottom, groupAt);
                        drawnSolid = BetterFillStrip(&output, rasterizer, y, bottom);
                    }
                }
                if ((bottom & SWEEP_FRACTION_MASK) == 0) BetterRowHandOver(&output, rasterizer, bottom >> SWEEP_PIXEL_SHIFT);
                // Upright edges drawn by the shortcut: the whole rows down to the target repeat
                // this row's runs, and their hand-overs have nothing to hand over.
                uint32_t repeat = bottom > target ? (bottom - target) >> SWEEP_PIXEL_SHIFT : 0;
                if (drawnSolid && xFixed && repeat > 0 && BetterSolidRowsRepeat(&output, rasterizer, bottom, repeat)) {
                    bottom -= repeat << SWEEP_PIXEL_SHIFT;
                }
                y = bottom;
                if (bottom == target || !anyActive) break;
            }
            y = target;
            StaleReset(&stale);  // the strips set every x
        }

        bool crossed = false;
        if (!atVertex) {
            SweepProcessIntersection(rasterizer, &cursor, &group);
            crossed = group.first != RASTER_SLOT_NONE;
            if (!SpendWork(context, budget, StaleNoteGroup(rasterizer, &stale, &group) + TakeEventMoves())) return false;
        } else {
            uint32_t first = cursor.vertex, last = first;
            bool passed = sweepPassThrough &&
                          (first + 1 >= vertexCount || !SamePoint(&vertices[first + 1], &vertices[first])) &&
                          PassThroughVertex(rasterizer, &vertices[first], &cursor, &hint, &stale);
            // Removals first, for every vertex at this point, up to one that owns a bucket.
            for (; !passed;) {
                SweepCursor at = {last, -1};
                RemoveEndingEdges(rasterizer, &vertices[last], &at, &hint, &stale);
                if (vertices[last].bucket >= 0) break;
                if (last + 1 < vertexCount && SamePoint(&vertices[last + 1], &vertices[last])) {
                    last += 1;
                    continue;
                }
                break;
            }
            cursor.vertex = last;
            cursor.event = -1;
            uint64_t work = 0;
            if (!passed && vertices[last].bucket >= 0) {
                uint32_t bucketIndex = static_cast<uint32_t>(vertices[last].bucket);
                DynArray* bucket = BucketAt(rasterizer, bucketIndex);
                if (bucket->count >= 2) SortEvents(BucketEvents(rasterizer, bucketIndex), bucket->count);
                // A crossing exactly at this point is handled before the new edges go in.
                if (bucket->count > 0 && VertexEventOrder(&vertices[last], BucketEvents(rasterizer, bucketIndex)) == 0) {
                    cursor.event = 0;
                    SweepEvent event = BucketEvents(rasterizer, bucketIndex)[0];
                    IntersectionGroup atPoint = SweepIntersectionGroup(rasterizer, &event);
                    SweepProcessIntersection(rasterizer, &cursor, &atPoint);
                    crossed = atPoint.first != RASTER_SLOT_NONE;
                    work += StaleNoteGroup(rasterizer, &stale, &atPoint);
                }
            }
            // Then the insertions, incoming before outgoing edge, vertex after vertex.
            for (uint32_t i = first; !passed && i <= last; ++i) {
                uint32_t point = VertexPoint(&vertices[i]);
                if (!InsertStartingEdge(rasterizer, SweepVertexEdge(vertices[i].incoming), point, &cursor, &hint, &stale)) {
                    break;
                }
                if (!InsertStartingEdge(rasterizer, SweepVertexEdge(vertices[i].outgoing), point, &cursor, &hint, &stale)) {
                    break;
                }
            }
            // Events are put in order only into this vertex's own bucket.
            if (vertices[last].bucket >= 0) work += TakeEventMoves();
            if (!SpendWork(context, budget, work)) return false;
        }

        // Only an insertion or a queued event can run out of memory here: the vertices were
        // reserved, and their flag cleared, by the set-up.
        if (rasterizer->activeEdges.outOfMemory | rasterizer->eventQueueFailed) {
            rasterizer->activeEdges.outOfMemory = 0;
            rasterizer->eventQueueFailed = 0;
            return false;
        }
        if (crossed && FineScanCrossingPassed(&budget->crossings, rasterizer)) {
            // Every row above the sweep line has been handed over; the rest is the scan's.
            budget->handOff = true;
            budget->handOffRow = static_cast<uint32_t>((static_cast<uint64_t>(y) + SWEEP_FRACTION_MASK) >> SWEEP_PIXEL_SHIFT);
            return true;
        }

        // On to the next event: the next one of this vertex's bucket, else the next vertex.
        SweepVertex* vertex = &vertices[cursor.vertex];
        if (vertex->bucket >= 0) {
            uint32_t bucketIndex = static_cast<uint32_t>(vertex->bucket);
            if (static_cast<uint32_t>(cursor.event + 1) < BucketAt(rasterizer, bucketIndex)->count) {
                cursor.event += 1;
                continue;
            }
            ReleaseBucket(rasterizer, bucketIndex);
        }
        cursor.vertex += 1;
        cursor.event = -1;
        if (cursor.vertex >= vertexCount) break;
    }
    if (output.minimumColumn <= output.maximumColumn) BetterRowHandOver(&output, rasterizer, y >> SWEEP_PIXEL_SHIFT);
    return true;
}
