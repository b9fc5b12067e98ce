// The sixteen-line scan that finishes BETTER fills whose edges cross each other too often for the
// exact sweep: each pixel row is sampled on sixteen horizontal lines, through the middle of each
// sixteenth of the row, and the horizontal coverage on each line is measured exactly. Polygon
// points lie on sixteenths, so no edge begins or ends between two lines and axis-aligned shapes
// come out as the sweep draws them; only where edges cross, or cross a pixel column, within one
// sixteenth of a row does a pixel differ from the exact area, by a few steps of 1/256.
//
// The rule: the sweep counts the crossings it passes (each crossing point once); when they exceed
// FINE_SCAN_CROSSINGS_FREE plus one per FINE_SCAN_ROWS_PER_CROSSING pixel rows of the fill's total
// edge height (the sum of its edges' heights), the rows the sweep has not handed to the filler yet
// are drawn by this scan instead, and the rows above stay as the sweep drew them, so each pixel gets
// one coverage. The scan's cost follows that total height (16 lines a row), the sweep's extra cost
// the crossings (each, with the strips it cuts, about as costly as placing 100 edges on a line), so
// the scan takes over once the sweep's crossings have cost about a sixth of what the whole scan
// costs. A fill whose crossings the forecast (below) already finds above the allowance is drawn by
// the scan from its first row, so that no exact work is thrown away.
#ifndef KARVANE_ENGINE_RASTER_FINE_SCANLINE_H
#define KARVANE_ENGINE_RASTER_FINE_SCANLINE_H

#include <stdint.h>

#include "engine/raster/rasterizer.h"

// Crossings the exact sweep may pass in any fill (a few milliseconds of crossings, so that star
// polygons of a hundred points, stroked or filled, and other small shapes stay exact)...
#define FINE_SCAN_CROSSINGS_FREE 16384u
// ...plus one per this many pixel rows of the fill's total edge height.
#define FINE_SCAN_ROWS_PER_CROSSING 32u

// One edge of the scan's active list, as placed on its first line: x on that line, the exact
// stepping of the rounding division that gives it on the next, and what the walks need of the
// edge, so that no line reads the edge itself. The list keeps these fields in arrays, one slot per
// edge (the element size of the rasterizer's fineActive, which holds them, is this record's).
struct FineActiveRecord {
    uint32_t x;              // 12.20 on the current line
    uint32_t remainder;      // of the division behind x, 0 <= remainder < divisor
    int32_t step;            // floor of x's change from one line to the next one down (0 for an
                             // edge one sixteenth high, which is on one line only)
    uint32_t stepRemainder;  // 0 <= stepRemainder < divisor
    uint32_t divisor;        // 2 x (upper y - lower y), in sixteenths
    uint16_t lowerY;         // 12.4
    int8_t direction;
    uint8_t layer;
};

// The active list in x order: x on the current line and a tag holding the edge's slot (bits 0-23),
// layer (24-29) and direction (30-31, -1 or +1).
struct FineOrderKey {
    uint32_t x;
    uint32_t tag;
};

inline int32_t ScanRecordDirection(const FineOrderKey& key) {
    return static_cast<int32_t>(key.tag) >> 30;
}

inline uint32_t ScanRecordLayer(const FineOrderKey& key) {
    return (key.tag >> 24) & 63u;
}

// The step of count slots down to line s, each x by its step plus the carry of remainder +
// stepRemainder past the divisor (the remainder keeping what is left), and 0xFFFFFFFF for the x of
// a slot whose lower y is at or above s (its edge has ended); in the widest vector lanes the
// processor has (AVX2, SSE2), chosen at load.
void FineScanStep(uint32_t* x, uint32_t* remainder, const int32_t* step, const uint32_t* stepRemainder,
                  const uint32_t* divisor, const uint32_t* lowerY, uint32_t s, uint32_t count);
enum FineScanStepKernel { FINE_STEP_BEST, FINE_STEP_SCALAR, FINE_STEP_SSE2, FINE_STEP_AVX2 };
// Test hook: the kernel FineScanStep uses (FINE_STEP_BEST restores the choice at load); false, with
// nothing changed, when the build or the processor does not have it.
bool FineScanStepKernelSet(FineScanStepKernel kernel);

// The crossings the sweep has passed in its fill and may pass. The part that depends on the edges'
// height is added only once the free crossings are spent, so that other fills never sum it.
struct FineScanCrossings {
    uint64_t passed;
    uint64_t allowed;
    bool sized;  // the height part has been added
};

FineScanCrossings FineScanCrossingsStart(void);
// Counts one more crossing of the fill whose edges are the rasterizer's `edges`; true once the
// crossings exceed the allowance, when the scan is to take over.
bool FineScanCrossingPassed(FineScanCrossings* crossings, const Rasterizer* rasterizer);
// The allowance of a fill of these edges.
uint64_t FineScanCrossingAllowance(const RasterEdge* edges, uint32_t edgeCount);
// Test hook: the allowance of the fills that follow, whatever their edges; 0 restores the rule.
void FineScanCrossingAllowanceSet(uint64_t allowance);

// The forecast: before the sweep, the polygon's edges are placed on this many + 1 lines spread
// evenly over its height, and the pairs of edges that change places between neighbouring lines
// (each a crossing) are counted. When they exceed the allowance the whole fill is drawn by the
// scan, without the sweep. Only fills without clipping and scissoring are forecast.
#define FINE_SCAN_FORECAST_LINES 8u

// True when the polygon in the rasterizer's fixedPoints and contourCounts is to be drawn by the
// scan from the start (the forecast's crossings exceed the allowance). Uses scanSortKeys.
bool FineScanForeseen(Rasterizer* rasterizer);
// The forecast's crossings of that polygon, all of them (each a crossing of two of its edges).
uint64_t FineScanForecastCount(Rasterizer* rasterizer);
// The forecast's lines over that polygon and the number of its edges spanning each band between
// neighbouring lines (lines[b] <= upper y and lines[b + 1] >= lower y); false when the polygon is
// less than FINE_SCAN_FORECAST_LINES sixteenths high or its contour counts do not fit its points.
// *pairBound gets the bound on the pairs of edges spanning a band (summed over the bands) that lets
// the forecast stop before counting them.
bool FineScanForecastBands(Rasterizer* rasterizer, uint32_t lines[FINE_SCAN_FORECAST_LINES + 1],
                           uint32_t spanning[FINE_SCAN_FORECAST_LINES], uint64_t* pairBound);
// Test hook: off, no fill is forecast (the sweep's count alone switches); on by default.
void FineScanForecastSet(bool on);

// The 12.20 x of an edge on sample line s (the 12.4 line s - 1/2, lower y < s <= upper y),
// rounded to nearest, halves up: the value the scan steps to, computed directly.
uint32_t FineScanEdgeX(const RasterEdge* edge, uint32_t s);

// Draws rows 0 to rowEnd - 1 of the fill in the rasterizer (its fixedPoints and contourCounts,
// with the layers already set up) with sixteen sample lines per row through the filler. False
// when memory ran out, the polygon has more than 2^24 edges or the draw's work ran out.
bool RasterizeFineRows(EngineContext* context, DrawingSurface* surface, SpanContext* span, SpanFiller filler,
                       uint32_t fillRule, uint32_t rowEnd);

#endif  // KARVANE_ENGINE_RASTER_FINE_SCANLINE_H
