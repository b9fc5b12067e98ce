#include "engine/raster/scanline_rasterizer.h"

#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/base/fixed_point.h"

static_assert(sizeof(ScanActiveRecord) == RASTER_SCAN_ACTIVE_SIZE, "active record layout");
static_assert(sizeof(RasterEdge) == RASTER_SCAN_EDGE_SIZE, "edge record layout");

static const uint64_t kFull = 1ull << 62;  // a whole pixel over both lines of a row
static const uint64_t kHalf = 1ull << 61;  // a whole pixel on one sample line
static const uint32_t kNoColumn = 0xFFFFFFFFu;

static inline uint32_t UpperY(const RasterEdge* edge) {
    return FixedPointY(edge->upper);
}

static inline uint32_t LowerY(const RasterEdge* edge) {
    return FixedPointY(edge->lower);
}

static ScanActiveRecord* ActiveRecords(Rasterizer* rasterizer) {
    return DynArrayData<ScanActiveRecord>(&rasterizer->scanActive);
}

// ---- Edge table ---------------------------------------------------------------------------

static void PutEdge(RasterEdge* edge, uint32_t a, uint32_t b, uint32_t layer) {
    edge->upper = a > b ? a : b;
    edge->lower = a > b ? b : a;
    edge->direction = a < b ? 1 : -1;
    edge->layer = static_cast<uint8_t>(layer);
    edge->activeSlot = RASTER_SLOT_NONE;
}

// Non-horizontal edges of the polygon's contours, the closing pair included; counts that run past
// the points are cut to the points there are. With `out` null the edges are only counted.
static uint32_t PolygonEdges(const Rasterizer* rasterizer, RasterEdge* out) {
    const uint32_t* points = DynArrayData<uint32_t>(&rasterizer->fixedPoints);
    const uint32_t* counts = DynArrayData<uint32_t>(&rasterizer->contourCounts);
    uint32_t pointCount = rasterizer->fixedPoints.count;
    uint32_t written = 0, start = 0;
    for (uint32_t c = 0; c < rasterizer->contourCounts.count && start < pointCount; ++c) {
        uint32_t n = counts[c];
        if (n > pointCount - start) n = pointCount - start;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t p = points[start + i], q = points[start + (i + 1 == n ? 0 : i + 1)];
            if (FixedPointY(p) == FixedPointY(q)) continue;
            if (out != nullptr) PutEdge(&out[written], p, q, 0);
            ++written;
        }
        start += n;
    }
    return written;
}

static const uint32_t kSmallEdgeTable = 256;

bool BuildEdgeTable(EngineContext* context, DrawingSurface* surface) {
    Rasterizer* rasterizer = context->rasterizer;
    bool scissoring = context->scissoring != 0;
    uint32_t clipEdgeCount = rasterizer->clippingOn ? surface->clipEdges.count : 0;
    uint32_t rectCount = scissoring ? surface->scissorRectList.count : 0;
    rasterizer->edges.count = 0;
    rasterizer->scanEdges.count = 0;
    // Counted exactly first, so that a polygon beyond the edge limit allocates nothing.
    uint64_t total = static_cast<uint64_t>(clipEdgeCount) + 2ull * rectCount + PolygonEdges(rasterizer, nullptr);
    if (total > RASTER_EDGE_LIMIT) return EngineLimitReached(context, ENGINE_LIMIT_RASTER_EDGES);
    uint32_t n = static_cast<uint32_t>(total);
    // Small tables sort their packed keys in place; larger ones by a two-pass radix sort on the
    // 16-bit upper y, linear in the edge count (edges of equal upper y may come in any order).
    bool smallTable = n <= kSmallEdgeTable;
    if (!RasterReserveExact(&rasterizer->scanEdges, sizeof(RasterEdge), n) ||
        !RasterReserveExact(&rasterizer->edges, sizeof(RasterEdge), n) ||
        (smallTable ? !RasterReserveExact(&rasterizer->scanIndex, sizeof(uint32_t), n)
                    : !RasterReserveExact(&rasterizer->scanSortKeys, sizeof(VertexSortKey), 2ull * n))) {
        return false;
    }

    RasterEdge* records = DynArrayData<RasterEdge>(&rasterizer->scanEdges);
    uint32_t count = 0;
    if (clipEdgeCount > 0) {
        EngineMemcpy(records, surface->clipEdges.elements, clipEdgeCount * sizeof(RasterEdge));
        count = clipEdgeCount;
    }
    uint32_t scissorLayer = rasterizer->clippingOn ? surface->clipDepth + 1u : 1u;
    const ScissorRect* rects = DynArrayData<ScissorRect>(&surface->scissorRectList);
    for (uint32_t i = 0; i < rectCount; ++i) {
        uint32_t x0 = FixedFromPixels(rects[i].x0), x1 = FixedFromPixels(rects[i].x1);
        uint32_t y0 = FixedFromPixels(rects[i].y0), y1 = FixedFromPixels(rects[i].y1);
        if (y0 >= y1) continue;
        PutEdge(&records[count++], FixedPointPack(x0, y0), FixedPointPack(x0, y1), scissorLayer);
        PutEdge(&records[count++], FixedPointPack(x1, y1), FixedPointPack(x1, y0), scissorLayer);
    }
    count += PolygonEdges(rasterizer, records + count);
    rasterizer->scanEdges.count = count;

    RasterEdge* sorted = DynArrayData<RasterEdge>(&rasterizer->edges);
    if (smallTable) {
        uint32_t* keys = DynArrayData<uint32_t>(&rasterizer->scanIndex);
        for (uint32_t k = 0; k < count; ++k) keys[k] = (UpperY(&records[k]) << 16) | k;
        SortWords(keys, count);  // descending: highest upper y first
        for (uint32_t k = 0; k < count; ++k) sorted[k] = records[keys[k] & 0xFFFFu];
    } else {
        VertexSortKey* keys = DynArrayData<VertexSortKey>(&rasterizer->scanSortKeys);
        for (uint32_t k = 0; k < count; ++k) {
            keys[k].key = ~UpperY(&records[k]) & 0xFFFFu;
            keys[k].index = k;
        }
        VertexSortKey* result = RadixSortKeys(keys, keys + count, count, 16);
        for (uint32_t k = 0; k < count; ++k) sorted[k] = records[result[k].index];
    }
    rasterizer->scanIndex.count = 0;
    rasterizer->scanSortKeys.count = 0;
    rasterizer->edges.count = count;
    return true;
}

// ---- Active list --------------------------------------------------------------------------

static inline void CompareExchange(ScanActiveRecord* records, uint32_t i, uint32_t j) {
    if (records[i].x > records[j].x) {
        ScanActiveRecord t = records[i];
        records[i] = records[j];
        records[j] = t;
    }
}

void SortEdges(ScanActiveRecord* records, uint32_t count) {
    switch (count) {
        case 0:
        case 1: return;
        case 2: CompareExchange(records, 0, 1); return;
        case 4: {
            static const uint8_t kNetwork4[5][2] = {{0, 1}, {2, 3}, {1, 3}, {0, 2}, {1, 2}};
            for (const auto& step : kNetwork4) CompareExchange(records, step[0], step[1]);
            return;
        }
        case 6: {
            static const uint8_t kNetwork6[12][2] = {{0, 5}, {1, 3}, {2, 4}, {1, 2}, {3, 4}, {0, 3},
                                                     {2, 5}, {0, 1}, {2, 3}, {4, 5}, {1, 2}, {3, 4}};
            for (const auto& step : kNetwork6) CompareExchange(records, step[0], step[1]);
            return;
        }
        default: break;
    }
    uint32_t gap = 1;
    if (count >= 18) {
        // From one line to the next the order rarely changes: a list still in order costs one pass.
        uint32_t i = 1;
        while (i < count && records[i - 1].x <= records[i].x) ++i;
        if (i == count) return;
        gap = 4;
        while (gap < count / 9) gap = 3 * gap + 1;
    }
    for (; gap > 0; gap /= 3) {
        for (uint32_t i = gap; i < count; ++i) {
            ScanActiveRecord moving = records[i];
            uint32_t j = i;
            while (j >= gap && records[j - gap].x > moving.x) {
                records[j] = records[j - gap];
                j -= gap;
            }
            records[j] = moving;
        }
    }
}

static inline uint32_t EdgeXOnLine(const RasterEdge* edge, uint32_t s) {
    int64_t ux = FixedPointX(edge->upper), uy = FixedPointY(edge->upper);
    int64_t lx = FixedPointX(edge->lower), ly = FixedPointY(edge->lower);
    if (lx == ux || uy <= ly) return static_cast<uint32_t>(ux << 16);
    // Up to 2^32 * 2^16 in magnitude: exact in 64 bits.
    int64_t product = ((uy - static_cast<int64_t>(s)) << 16) * (lx - ux);
    int64_t divisor = uy - ly;
    int64_t q = product / divisor, remainder = product % divisor;
    if (2 * remainder > divisor) q += 1;
    return static_cast<uint32_t>((ux << 16) + q);
}

uint32_t ScanEdgeX(const RasterEdge* edge, uint32_t s) {
    return EdgeXOnLine(edge, s);
}

bool ScanActiveRoom(DynArray* active, uint32_t elementSize) {
    if (active->count < active->capacity) return true;
    uint32_t room = active->capacity < 16u ? 32u : active->capacity * 2u;
    if (DynArrayReserve(active, elementSize, room)) return true;
    active->outOfMemory = 0;
    active->count = 0;
    return false;
}

bool ScanUpdateActive(Rasterizer* rasterizer, uint32_t s, uint32_t* nextEdge) {
    DynArray* active = &rasterizer->scanActive;
    ScanActiveRecord* records = ActiveRecords(rasterizer);
    // Order-keeping removal, so that a list that was sorted stays sorted.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < active->count; ++i) {
        if (LowerY(records[i].edge) < s) records[kept++] = records[i];
    }
    active->count = kept;
    RasterEdge* edges = DynArrayData<RasterEdge>(&rasterizer->edges);
    uint32_t edgeCount = rasterizer->edges.count;
    while (*nextEdge < edgeCount && UpperY(&edges[*nextEdge]) >= s) {
        RasterEdge* edge = &edges[(*nextEdge)++];
        if (edge->upper == edge->lower || LowerY(edge) >= s) continue;
        if (!ScanActiveRoom(active, sizeof(ScanActiveRecord))) return false;
        records = ActiveRecords(rasterizer);
        ScanActiveRecord* record = &records[active->count++];
        record->edge = edge;
        record->x = 0;
        record->lowerX = 0;
    }
    return true;
}

void ScanPlaceActive(Rasterizer* rasterizer, uint32_t s) {
    ScanActiveRecord* records = ActiveRecords(rasterizer);
    uint32_t count = rasterizer->scanActive.count;
    for (uint32_t i = 0; i < count; ++i) records[i].x = EdgeXOnLine(records[i].edge, s);
    SortEdges(records, count);
}

ScanWork ScanWorkStart(const EngineContext* context) {
    return ScanWork{context->drawWorkLeft, 0};
}

bool ScanWorkPay(EngineContext* context, const ScanWork* work) {
    return EngineDrawWorkSpend(context, work->spent);
}

// ---- Span callbacks -------------------------------------------------------------------------

static const uint32_t kFasterLineShift = 61;  // a whole pixel on one of the two lines of a row

void FasterSpansEvenOdd(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer) {
    ScanLineSpans<kFasterLineShift>(minimumColumn, maximumColumn, rasterizer, ActiveRecords(rasterizer),
                                    rasterizer->scanActive.count, false, false);
}

void FasterSpansNonZero(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer) {
    ScanLineSpans<kFasterLineShift>(minimumColumn, maximumColumn, rasterizer, ActiveRecords(rasterizer),
                                    rasterizer->scanActive.count, false, true);
}

void FasterSpansMultiLayer(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer) {
    ScanLineSpans<kFasterLineShift>(minimumColumn, maximumColumn, rasterizer, ActiveRecords(rasterizer),
                                    rasterizer->scanActive.count, true, false);
}

// ---- Row shortcut ---------------------------------------------------------------------------

// Area right of a boundary crossing the two sample lines at a and b, in column p: each line
// covers the part of its crossing's column right of it and every column after.
static inline uint64_t LineArea(uint32_t x, uint32_t p) {
    uint32_t k = x >> SWEEP_PIXEL_SHIFT;
    if (p < k) return 0;
    if (p > k) return kHalf;
    return kHalf - (static_cast<uint64_t>(x & SWEEP_FRACTION_MASK) << 41);
}

static inline uint64_t BoundaryArea(uint32_t a, uint32_t b, uint32_t p) {
    return LineArea(a, p) + LineArea(b, p);
}

// The last blend of a boundary: along a boundary the coverage is often the same from pixel to
// pixel (every pixel between a boundary's two crossings is half covered), and so is the
// destination over a flat background, so the result is reused instead of computed again.
struct BlendMemo {
    uint32_t coverage;  // 0 = nothing remembered
    uint32_t before;
    uint32_t after;
};

// The colour laid over one pixel by area (a whole pixel is 2^62), exactly as the colour fillers
// do it: an empty pixel stays; with SRC an exactly full one takes the colour word, with SRC_OVER
// (`over`) every covered pixel is blended.
static inline void BlendArea(uint32_t* row, uint32_t column, uint64_t area, uint32_t color, bool premultiplied,
                             bool over, BlendMemo* memo) {
    if (area == kFull && !over) {
        row[column] = color;
        return;
    }
    uint32_t coverage = CoverageFromAccumulator(area);
    if (coverage == 0) return;
    uint32_t before = row[column];
    if (memo->coverage != coverage || memo->before != before) {
        memo->coverage = coverage;
        memo->before = before;
        memo->after = over ? ColorSrcOverPixel(before, color, coverage, premultiplied)
                           : SolidBlendPixel(before, color, coverage, premultiplied);
    }
    row[column] = memo->after;
}

static inline void BlendBoundarySpan(const SolidSpanRecord* record, bool over) {
    bool left = record->side == 0;
    uint32_t a = left ? record->leftMin : record->rightMin;
    uint32_t b = left ? record->leftMax : record->rightMax;
    uint32_t last = MinimumOf(b >> SWEEP_PIXEL_SHIFT, record->width - 1);
    BlendMemo memo = {0, 0, 0};
    for (uint32_t p = a >> SWEEP_PIXEL_SHIFT; p <= last; ++p) {
        uint64_t area = BoundaryArea(a, b, p);
        BlendArea(record->row, p, left ? area : kFull - area, record->color, record->premultiplied != 0, over, &memo);
    }
}

void FasterBlendSolidSpan(const SolidSpanRecord* record) {
    BlendBoundarySpan(record, false);
}

// A run of the SRC_OVER row whose boundaries share no pixel column: both boundaries, and the
// interior blended at full coverage; false, with nothing drawn, when the boundaries share a column.
static bool OverRunApart(SolidSpanRecord* record) {
    uint32_t leftColumn = record->leftMax >> SWEEP_PIXEL_SHIFT, rightColumn = record->rightMin >> SWEEP_PIXEL_SHIFT;
    if (rightColumn <= leftColumn) return false;
    record->side = 0;
    BlendBoundarySpan(record, true);
    uint32_t interiorEnd = MinimumOf(rightColumn, record->width);
    uint32_t* pixels = record->row;
    for (uint32_t p = leftColumn + 1; p < interiorEnd;) {
        // One blend per run of equal destination pixels.
        uint32_t before = pixels[p];
        uint32_t after = ColorSrcOverPixel(before, record->color, 256u, record->premultiplied != 0);
        do {
            pixels[p++] = after;
        } while (p < interiorEnd && pixels[p] == before);
    }
    record->side = 1;
    BlendBoundarySpan(record, true);
    return true;
}

struct FasterFill {
    DrawingSurface* surface;
    SpanContext* span;
    SpanFiller filler;
    FasterSpanCallback spans;
    uint32_t fillRule;
    bool solidOn;
    bool over;  // the row shortcut blends a SRC_OVER colour instead of storing a SRC one
    bool premultiplied;
    uint32_t solidColor;
    uint32_t minimumColumn;
    uint32_t maximumColumn;
};

// Draws row r = s >> 4 from its upper line s straight into the surface when no edge starts or ends
// between the row's two lines, the active order is the same on both, and the runs share no pixel
// column; false (nothing drawn) otherwise. The coverage equals that of the span callbacks.
static bool FasterSolidRow(FasterFill* fill, Rasterizer* rasterizer, uint32_t s, uint32_t nextEdge) {
    uint32_t lower = s - 8;
    if (nextEdge < rasterizer->edges.count && UpperY(&DynArrayData<RasterEdge>(&rasterizer->edges)[nextEdge]) >= lower)
        return false;
    ScanActiveRecord* records = ActiveRecords(rasterizer);
    uint32_t count = rasterizer->scanActive.count;
    for (uint32_t i = 0; i < count; ++i) {
        if (LowerY(records[i].edge) >= lower) return false;
        records[i].lowerX = EdgeXOnLine(records[i].edge, lower);
        // Two edges that swap between the lines would change the runs of the lower line.
        if (i > 0 && records[i].lowerX < records[i - 1].lowerX) return false;
    }
    bool nonZero = fill->fillRule == VG_NON_ZERO;
    // Runs [opening, closing]: check that each closes and that no two share a column.
    bool havePrevious = false;
    uint32_t previousColumn = 0;
    for (uint32_t i = 0; i < count;) {
        uint32_t j = ScanRunEnd(records, count, i, nonZero);
        if (j >= count) return false;
        uint32_t firstColumn = MinimumOf(records[i].x, records[i].lowerX) >> SWEEP_PIXEL_SHIFT;
        if (havePrevious && firstColumn <= previousColumn) return false;
        previousColumn = MaximumOf(records[j].x, records[j].lowerX) >> SWEEP_PIXEL_SHIFT;
        havePrevious = true;
        i = j + 1;
    }

    DrawingSurface* surface = fill->surface;
    uint32_t row = s >> 4;
    if (row >= static_cast<uint32_t>(surface->height)) return true;
    uint32_t width = static_cast<uint32_t>(surface->width);
    uint32_t* pixels = surface->pixels + static_cast<size_t>(surface->height - 1 - row) * width;
    for (uint32_t i = 0; i < count;) {
        uint32_t j = ScanRunEnd(records, count, i, nonZero);  // every run closes: checked above
        const ScanActiveRecord& l = records[i];
        const ScanActiveRecord& r = records[j];
        uint32_t lmin = MinimumOf(l.x, l.lowerX), lmax = MaximumOf(l.x, l.lowerX);
        uint32_t rmin = MinimumOf(r.x, r.lowerX), rmax = MaximumOf(r.x, r.lowerX);
        SolidSpanRecord record = {pixels, width, fill->solidColor, fill->premultiplied, 0, lmin, lmax, rmin, rmax};
        if (!(fill->over ? OverRunApart(&record) : SolidRunApart(&record, FasterBlendSolidSpan))) {
            uint32_t end = MinimumOf((rmax >> SWEEP_PIXEL_SHIFT) + 1, width);
            BlendMemo memo = {0, 0, 0};
            for (uint32_t p = lmin >> SWEEP_PIXEL_SHIFT; p < end; ++p) {
                int64_t area = static_cast<int64_t>(BoundaryArea(lmin, lmax, p) - BoundaryArea(rmin, rmax, p));
                if (area < 0) area = 0;
                BlendArea(pixels, p, static_cast<uint64_t>(area), fill->solidColor, fill->premultiplied, fill->over,
                          &memo);
            }
        }
        i = j + 1;
    }
    return true;
}

// ---- The scan -----------------------------------------------------------------------------

static const uint32_t kNoLine = 0xFFFFFFFFu;

// The highest sample line not above the 12.4 y t, or kNoLine below the lower line of row 0.
static uint32_t FirstSampleLine(uint32_t t) {
    uint32_t base = t & ~15u;
    if ((t & 15u) >= 12u) return base + 12u;
    if ((t & 15u) >= 4u) return base + 4u;
    return base >= 16u ? base - 4u : kNoLine;
}

static inline bool IsUpperLine(uint32_t s) {
    return (s & 15u) == 12u;
}

static FasterSpanCallback SelectFasterSpans(bool multiLayer, uint32_t fillRule) {
    if (multiLayer) return FasterSpansMultiLayer;
    return fillRule == VG_EVEN_ODD ? FasterSpansEvenOdd : FasterSpansNonZero;
}

static void HandOver(FasterFill* fill, Rasterizer* rasterizer, uint32_t s) {
    RasterRowHandOver(fill->surface, fill->span, fill->filler, rasterizer->coverage, s >> 4, &fill->minimumColumn,
                      &fill->maximumColumn);
}

bool RasterizeFaster(EngineContext* context, DrawingSurface* surface, SpanContext* span, SpanFiller filler,
                     uint32_t fillRule) {
    Rasterizer* rasterizer = context->rasterizer;
    if (!BuildEdgeTable(context, surface)) return false;
    uint32_t edgeCount = rasterizer->edges.count;
    if (edgeCount < 2) return true;
    bool scissoring = context->scissoring != 0;

    FasterFill fill;
    fill.surface = surface;
    fill.span = span;
    fill.filler = filler;
    fill.spans = SelectFasterSpans(rasterizer->clippingOn || scissoring, fillRule);
    fill.fillRule = fillRule;
    fill.solidColor = 0;
    fill.premultiplied = FormatHasFlag(surface->format, PIXEL_FORMAT_FLAG_PREMULTIPLIED);
    SolidShortcut solid = ChooseSolidShortcut(span, rasterizer, scissoring, &fill.solidColor);
    if (solid == SOLID_NOTHING_TO_DO) return true;
    fill.solidOn = solid == SOLID_ON || solid == SOLID_OVER;
    fill.over = solid == SOLID_OVER;
    fill.minimumColumn = kNoColumn;
    fill.maximumColumn = 0;

    const RasterEdge* edges = DynArrayData<RasterEdge>(&rasterizer->edges);
    rasterizer->scanActive.count = 0;
    uint32_t nextEdge = 0;
    bool ok = true;
    ScanWork work = ScanWorkStart(context);
    // Lines go down by 8 from the first one; each iteration moves strictly down, so there are at
    // most two per row.
    uint32_t s = FirstSampleLine(UpperY(&edges[0]));
    while (s != kNoLine) {
        if (!ScanUpdateActive(rasterizer, s, &nextEdge)) {
            ok = false;
            break;
        }
        if (!ScanWorkAdd(&work, rasterizer->scanActive.count)) break;
        if (rasterizer->scanActive.count == 0) {
            if (!IsUpperLine(s)) HandOver(&fill, rasterizer, s);
            if (nextEdge >= edgeCount) break;
            s = FirstSampleLine(UpperY(&edges[nextEdge]));
            continue;
        }
        ScanPlaceActive(rasterizer, s);
        if (IsUpperLine(s) && fill.solidOn && FasterSolidRow(&fill, rasterizer, s, nextEdge)) {
            s = s >= 16u ? s - 16u : kNoLine;
            continue;
        }
        fill.spans(&fill.minimumColumn, &fill.maximumColumn, rasterizer);
        if (!IsUpperLine(s)) HandOver(&fill, rasterizer, s);
        s = s >= 12u ? s - 8u : kNoLine;  // the lower line of row 0 (s = 4) is the last one
    }
    // After a failure the driver clears the coverage row of a row left half built.
    rasterizer->scanActive.count = 0;
    return ScanWorkPay(context, &work) && ok;
}
