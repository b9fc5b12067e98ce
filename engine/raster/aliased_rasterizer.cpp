#include "engine/raster/aliased_rasterizer.h"

#include "engine/base/fixed_point.h"
#include "engine/base/openvg.h"
#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/raster/scanline_rasterizer.h"

static const uint64_t kFull = 1ull << 62;
static const uint32_t kNoColumn = 0xFFFFFFFFu;
static const uint32_t kNoLine = 0xFFFFFFFFu;

static const ScanActiveRecord* ActiveRecords(Rasterizer* rasterizer) {
    return DynArrayData<ScanActiveRecord>(&rasterizer->scanActive);
}

// The run from record i on under the fill rule, [i, end]; a run that does not close ends at the
// last record, so that the row stays balanced.
static inline uint32_t RunEnd(const ScanActiveRecord* records, uint32_t count, uint32_t i, bool nonZero) {
    return MinimumOf(ScanRunEnd(records, count, i, nonZero), count - 1);
}

static void RunSpans(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, bool nonZero) {
    const ScanActiveRecord* records = ActiveRecords(rasterizer);
    uint32_t count = rasterizer->scanActive.count;
    if (!nonZero) count &= ~1u;  // an unpaired last record bounds nothing
    if (count < 2) return;
    uint64_t* cells = rasterizer->coverage;
    *minimumColumn = MinimumOf(*minimumColumn, CentreColumn(records[0].x));
    uint32_t last = 0;
    for (uint32_t i = 0; i < count;) {
        uint32_t end = RunEnd(records, count, i, nonZero);
        cells[CentreColumn(records[i].x)] += kFull;
        last = CentreColumn(records[end].x);
        cells[last] -= kFull;
        i = end + 1;
    }
    *maximumColumn = MaximumOf(*maximumColumn, last);
}

void NonAASpansEvenOdd(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer) {
    RunSpans(minimumColumn, maximumColumn, rasterizer, false);
}

void NonAASpansNonZero(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer) {
    RunSpans(minimumColumn, maximumColumn, rasterizer, true);
}

void NonAASpansMultiLayer(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer) {
    uint64_t* cells = rasterizer->coverage;
    ScanWalkLayers(
        rasterizer,
        [cells, minimumColumn](uint32_t x) {
            uint32_t column = CentreColumn(x);
            cells[column] += kFull;
            *minimumColumn = MinimumOf(*minimumColumn, column);
        },
        [cells, maximumColumn](uint32_t x) {
            uint32_t column = CentreColumn(x);
            cells[column] -= kFull;
            *maximumColumn = MaximumOf(*maximumColumn, column);
        });
}

// Calls write(pixels, first, stop) for each run of the line, [first, stop) cut at the surface's
// right border, on the line's memory row.
template <typename Write>
static void ForEachRun(DrawingSurface* surface, Rasterizer* rasterizer, uint32_t row, bool nonZero, Write write) {
    if (row >= static_cast<uint32_t>(surface->height)) return;
    const ScanActiveRecord* records = ActiveRecords(rasterizer);
    uint32_t count = rasterizer->scanActive.count;
    if (!nonZero) count &= ~1u;
    uint32_t width = static_cast<uint32_t>(surface->width);
    uint32_t* pixels = surface->pixels + static_cast<size_t>(surface->height - 1 - row) * width;
    for (uint32_t i = 0; i < count;) {
        uint32_t end = RunEnd(records, count, i, nonZero);
        write(pixels, CentreColumn(records[i].x), MinimumOf(CentreColumn(records[end].x), width));
        i = end + 1;
    }
}

// Stores the edge colour into every pixel of the line's runs (runs that meet are written twice).
static void StoreRuns(DrawingSurface* surface, Rasterizer* rasterizer, uint32_t row, bool nonZero, uint32_t color) {
    ForEachRun(surface, rasterizer, row, nonZero, [color](uint32_t* pixels, uint32_t first, uint32_t stop) {
        for (uint32_t p = first; p < stop; ++p) pixels[p] = color;
    });
}

// Lays the colour over every pixel of the line's runs as the SRC_OVER colour fillers do at full
// coverage, without the coverage row: the runs of one line never share a pixel (their columns
// follow the sorted records), so each pixel is blended once, as through the filler. A result is
// reused along equal destination pixels.
static void BlendRunsOver(DrawingSurface* surface, Rasterizer* rasterizer, uint32_t row, bool nonZero, uint32_t color,
                          bool premultiplied) {
    ForEachRun(surface, rasterizer, row, nonZero, [color, premultiplied](uint32_t* pixels, uint32_t first, uint32_t stop) {
        uint32_t before = 0, after = 0;
        bool known = false;
        for (uint32_t p = first; p < stop; ++p) {
            uint32_t d = pixels[p];
            if (!known || d != before) {
                before = d;
                after = ColorSrcOverPixel(d, color, 256u, premultiplied);
                known = true;
            }
            pixels[p] = after;
        }
    });
}

// The centre line of the row of the 12.4 y t when it is not above t, else the one of the row
// below; kNoLine below row 0.
static uint32_t FirstCentreLine(uint32_t t) {
    uint32_t base = t & ~15u;
    if (t & 8u) return base + 8u;
    return base >= 16u ? base - 8u : kNoLine;
}

bool RasterizeNonAntialiased(EngineContext* context, DrawingSurface* surface, SpanContext* span, SpanFiller filler,
                             uint32_t fillRule) {
    Rasterizer* rasterizer = context->rasterizer;
    if (!BuildEdgeTable(context, surface)) return false;
    uint32_t edgeCount = rasterizer->edges.count;
    if (edgeCount < 2) return true;
    bool scissoring = context->scissoring != 0;
    uint32_t color = 0;
    SolidShortcut solid = ChooseSolidShortcut(span, rasterizer, scissoring, &color);
    if (solid == SOLID_NOTHING_TO_DO) return true;
    bool premultiplied = FormatHasFlag(surface->format, PIXEL_FORMAT_FLAG_PREMULTIPLIED);
    bool nonZero = fillRule != VG_EVEN_ODD;
    NonAASpanCallback spans = (rasterizer->clippingOn || scissoring) ? NonAASpansMultiLayer
                              : nonZero                             ? NonAASpansNonZero
                                                                    : NonAASpansEvenOdd;
    uint32_t minimumColumn = kNoColumn, maximumColumn = 0;
    const RasterEdge* edges = DynArrayData<RasterEdge>(&rasterizer->edges);
    rasterizer->scanActive.count = 0;
    uint32_t nextEdge = 0;
    bool ok = true;
    ScanWork work = ScanWorkStart(context);
    // One line per row, each iteration strictly lower than the last.
    uint32_t s = FirstCentreLine(FixedPointY(edges[0].upper));
    while (s != kNoLine) {
        if (!ScanUpdateActive(rasterizer, s, &nextEdge)) {
            ok = false;
            break;
        }
        if (!ScanWorkAdd(&work, rasterizer->scanActive.count)) break;
        if (rasterizer->scanActive.count == 0) {
            if (nextEdge >= edgeCount) break;
            s = FirstCentreLine(FixedPointY(edges[nextEdge].upper));
            continue;
        }
        ScanPlaceActive(rasterizer, s);
        if (solid == SOLID_ON) {
            StoreRuns(surface, rasterizer, s >> 4, nonZero, color);
        } else if (solid == SOLID_OVER) {
            BlendRunsOver(surface, rasterizer, s >> 4, nonZero, color, premultiplied);
        } else {
            spans(&minimumColumn, &maximumColumn, rasterizer);
            RasterRowHandOver(surface, span, filler, rasterizer->coverage, s >> 4, &minimumColumn, &maximumColumn);
        }
        s = s >= 24u ? s - 16u : kNoLine;  // the line of row 0 (s = 8) is the last one
    }
    rasterizer->scanActive.count = 0;
    return ScanWorkPay(context, &work) && ok;
}
