// Coverage of one strip of the BETTER sweep. Inside a strip no two edges cross and none begins or
// ends, so each edge is a straight segment from xTop to xBottom. The span callbacks decide by the
// fill rule and the layers which edges bound an inside run and add the exact area right of each
// left boundary (and subtract it for each right boundary) to the coverage row as differences; a
// finished row goes to the span filler. Opaque solid colours have a shortcut that writes whole
// rows straight into the surface.
//
// Units: W = 2^20 is one pixel in 12.20; a strip has height h = yTop - yBottom (1..W); a whole
// pixel column over a strip counts F = h << 42, so a whole pixel over a whole row is 2^62.
#ifndef KARVANE_ENGINE_RASTER_SWEEP_COVERAGE_H
#define KARVANE_ENGINE_RASTER_SWEEP_COVERAGE_H

#include <stdint.h>

#include "engine/raster/rasterizer.h"
#include "engine/raster/sweep_rasterizer.h"

typedef void (*BetterSpanCallback)(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer,
                                   uint32_t yTop, uint32_t yBottom);

void BetterSpansEvenOdd(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, uint32_t yTop,
                        uint32_t yBottom);
void BetterSpansNonZero(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, uint32_t yTop,
                        uint32_t yBottom);
// Shape, clip levels and scissor layer: a pixel is inside only where every layer in use is.
void BetterSpansMultiLayer(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer, uint32_t yTop,
                           uint32_t yBottom);
// The multi-layer callback when clipping or scissoring is on, else the one of the fill rule.
BetterSpanCallback SelectBetterSpans(bool multiLayer, uint32_t fillRule);
// The even-odd or non-zero callback of the fill rule that also sets each edge's xBottom at
// yBottom as it walks, as SweepUpdateActiveX does without a crossing group, and returns true when
// every edge is upright; null for the multi-layer callback, which has none.
typedef bool (*BetterSpanSettingXCallback)(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer,
                                           uint32_t yTop, uint32_t yBottom);
BetterSpanSettingXCallback SelectBetterSpansSettingX(bool multiLayer, uint32_t fillRule);
// Test and benchmark hook: when off, the even-odd and non-zero callbacks take the edge-by-edge
// walk that the run-by-run one replaced (the same coverage, x and columns).
void SweepStripRunsSet(bool runs);
// The x (12.20) of the record's edge at sweep line y as the run-by-run callbacks set it: always
// ActiveRecordX's.
uint32_t CoverageStripX(Rasterizer* rasterizer, const ActiveEdge* record, uint32_t y);

// Adds the area right of the edge in the strip of height h; returns the first column touched.
uint32_t CoverageAddLeftEdge(Rasterizer* rasterizer, const ActiveEdge* edge, uint32_t h);
// Subtracts it for a closing edge given by its {xTop, xBottom}; returns the last column touched
// (not counting the remainder cell).
uint32_t CoverageAddRightEdge(Rasterizer* rasterizer, const uint32_t xPair[2], uint32_t h);

// The coverage-row increments of one edge over a full row, as a list: `head` at the columns from
// `column` on, then `middle` repeated over `middleCount` columns, then `tail`.
struct CoverageColumnList {
    uint32_t column;      // first column (the edge's smaller x)
    uint32_t lastColumn;  // last column before the remainder cell
    uint32_t headCount;
    uint64_t head[3];
    uint32_t middleCount;
    uint64_t middle;
    uint32_t tailCount;
    uint64_t tail[2];
};
void EdgeAreaCoverage(uint32_t xMin, uint32_t xMax, CoverageColumnList* list);
// The same for a strip of height h (1..W), as the two functions above add them.
void EdgeStripCoverage(uint32_t xMin, uint32_t xMax, uint32_t h, CoverageColumnList* list);
// Increment of the list at a column; false when the list has no entry there.
bool CoverageListAt(const CoverageColumnList* list, uint32_t column, uint64_t* increment);

// One boundary of a run drawn by the solid-colour shortcut.
struct SolidSpanRecord {
    uint32_t* row;         // first pixel of the surface row
    uint32_t width;        // row width in pixels
    uint32_t color;        // packed in the surface's format
    uint8_t premultiplied; // surface format is premultiplied
    uint8_t side;          // 0 left boundary (area right of it), 1 right boundary
    uint32_t leftMin;      // 12.20 x range of the left and right edges of the run
    uint32_t leftMax;
    uint32_t rightMin;
    uint32_t rightMax;
};
void BetterBlendSolidSpan(const SolidSpanRecord* record);
// Draws a run of the solid-colour shortcut whose boundaries share no pixel column: the left
// boundary, the interior as plain stores of the colour, the right boundary, each boundary through
// `blendBoundary`. False, with nothing drawn, when the boundaries share a column.
bool SolidRunApart(SolidSpanRecord* record, void (*blendBoundary)(const SolidSpanRecord*));
// A run of the shortcut whose boundaries share columns, combined column by column.
void SolidRunSharedColumns(const SolidSpanRecord* record);
// The same for a run whose two boundaries both lie in one column (a thin upright line): one pixel.
// False, with nothing drawn, for any other run.
bool SolidRunOneColumn(const SolidSpanRecord* record);
// The colour c laid over pixel d with weight coverage / 256.
uint32_t SolidBlendPixel(uint32_t d, uint32_t c, uint32_t coverage, bool premultiplied);

// Row output of one BETTER fill.
struct BetterRowOutput {
    DrawingSurface* surface;
    SpanContext* span;
    SpanFiller filler;
    BetterSpanCallback spans;
    BetterSpanSettingXCallback spansSettingX;  // null when there is none
    uint32_t minimumColumn;  // 0xFFFFFFFF = nothing pending
    uint32_t maximumColumn;
    uint32_t fillRule;
    uint8_t solidOn;  // solid-colour shortcut on for whole-row strips
    uint8_t premultiplied;
    uint32_t solidColor;
};
// Adds the coverage of the strip from yTop down to yBottom (12.20), through the shortcut when it is
// on and the strip is exactly one row whose runs share no column.
// True when the shortcut drew the strip.
bool BetterFillStrip(BetterRowOutput* output, Rasterizer* rasterizer, uint32_t yTop, uint32_t yBottom);
// BetterFillStrip for a strip that BetterStripIsSolidRow accepts, whose x are not yet set: the
// shortcut's pairing walk sets each edge's x at yBottom as SweepUpdateActiveX would without a
// crossing group. `upright` tells whether every edge is upright.
bool BetterFillSolidRowSettingX(BetterRowOutput* output, Rasterizer* rasterizer, uint32_t yTop, uint32_t yBottom,
                                bool* upright);
// Test hook: when off, a shortcut row of two edges takes the pairing and drawing walks of longer lists.
void SweepSolidRowPairsSet(bool pairs);
// Whether BetterFillStrip tries the shortcut for the strip: it is on and the strip is one whole row.
// Inline: the sweep asks it of every strip.
inline bool BetterStripIsSolidRow(const BetterRowOutput* output, uint32_t yTop, uint32_t yBottom) {
    bool wholeRow = ((yTop | yBottom) & SWEEP_FRACTION_MASK) == 0 && yTop - yBottom == SWEEP_PIXEL;
    return output->solidOn && wholeRow;
}
// Draws the `rowCount` whole rows below yTop (12.20, on a row boundary) with the runs of the row
// the shortcut has just drawn, for a list whose edges are all upright and unchanged since: every
// such row gets the same runs, and adds nothing to the coverage row. False, with nothing drawn,
// when the list has more runs than a repeat holds.
bool BetterSolidRowsRepeat(BetterRowOutput* output, Rasterizer* rasterizer, uint32_t yTop, uint32_t rowCount);
// Hands the pending columns of rasterizer row `row` to the filler (when any), then resets them.
inline void BetterRowHandOver(BetterRowOutput* output, Rasterizer* rasterizer, uint32_t row) {
    RasterRowHandOver(output->surface, output->span, output->filler, rasterizer->coverage, row, &output->minimumColumn,
                      &output->maximumColumn);
}

#endif  // KARVANE_ENGINE_RASTER_SWEEP_COVERAGE_H
