// Premultiplied span fillers. The colour members without mask work on runs: empty accumulators
// are skipped without touching pixels, SRC writes full-coverage runs as plain stores and blends
// runs of partly covered pixels through the row kernels (solid_row_kernels.h), and SRC_OVER
// reuses its result along runs of equal destination pixels under constant coverage. Every other
// member goes pixel by pixel through one frame, which steps gradients and patterns for every pixel
// of the span, covered or not, so a gap in a span does not shift the paint after it.
#include "engine/pixel/span_premul.h"

#include "engine/base/pixel_math.h"
#include "engine/core/drawing_surface.h"
#include "engine/pixel/paint_setup.h"
#include "engine/pixel/solid_over_row.h"
#include "engine/pixel/solid_row_kernels.h"
#include "engine/pixel/span_select.h"
#include "engine/pixel/span_setup.h"

// The colour members without mask. SRC goes through the shared colour walk (full runs as plain
// stores, partly covered runs through the row kernel); SRC_OVER computes the blend for a covered
// pixel and reuses it while the coverage (zero delta) and the destination value stay the same.
void SpanFillColorSrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t* row = SpanDestinationRow(surface, span, y, x0, x1);
    if (row == nullptr) return;
    gSolidRowKernels.fillLerp(row, span->coverage, x0, x1, span->color);
}

// The premultiplied SRC_OVER of one colour laid over each pixel by its coverage.
static void SrcOverLerpRow(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color) {
    for (uint32_t i = 0; i < count; ++i) pixels[i] = ColorSrcOverPixel(pixels[i], color, coverage[i], true);
}

void SpanFillColorSrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t* row = SpanDestinationRow(surface, span, y, x0, x1);
    if (row == nullptr) return;
    const uint32_t color = span->color;
    FillColorSrcOverRow(row, span->coverage, x0, x1, color, SrcOverLerpRow, [color](uint32_t before, uint64_t acc) {
        return ColorSrcOverPixel(before, color, CoverageFromAccumulator(acc), true);
    });
}

namespace {

enum PaintKind { PAINT_COLOR, PAINT_LINEAR, PAINT_RADIAL, PAINT_PATTERN };
// SRC and SRC_OVER are fixed per member; BLEND_ANY reads the draw state's mode.
enum BlendKind { BLEND_SRC, BLEND_SRC_OVER, BLEND_ANY };

template <PaintKind Paint>
inline void PaintSpanStart(SpanContext* span, int32_t x, int32_t y) {
    if (Paint == PAINT_LINEAR) SpanStartLinear(span, x, y);
    if (Paint == PAINT_RADIAL) SpanStartRadial(span, x, y);
    if (Paint == PAINT_PATTERN) SpanStartPattern(span, x, y);
}

// Steps the paint one column and returns its premultiplied colour in the surface's format.
template <PaintKind Paint>
inline uint32_t PaintNext(SpanContext* span) {
    switch (Paint) {
        case PAINT_LINEAR: SpanAdvanceLinear(span); return SpanLinearTexel(span);
        case PAINT_RADIAL: SpanAdvanceRadial(span); return SpanRadialTexel(span);
        case PAINT_PATTERN: return SpanPatternColor(span);
        default: return span->color;
    }
}

template <BlendKind Blend>
inline uint32_t BlendResult(uint32_t mode, uint32_t s, uint32_t d) {
    if (Blend == BLEND_SRC) return s;
    if (Blend == BLEND_SRC_OVER) return SrcOverPixel(s, d);
    return BlendPremulPixel(mode, s, d);
}

// A pixel of zero (masked) coverage is left untouched; full coverage writes the blend result;
// anything between lays it over the destination. A masked coverage of 255 counts as full, so a
// mask byte of 254 under full coverage still writes the result.
template <PaintKind Paint, BlendKind Blend, bool Masked>
void PixelFill(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t* row = SpanDestinationRow(surface, span, y, x0, x1);
    if (row == nullptr) return;
    const uint8_t* maskRow = Masked ? SpanMaskRow(surface, span, y) : nullptr;
    const uint32_t mode = span->drawState->blendMode;
    PaintSpanStart<Paint>(span, x0 - 1, y);
    uint64_t* cells = span->coverage;
    uint64_t acc = 0;
    for (int32_t x = x0; x <= x1; ++x) {
        acc += cells[x];
        cells[x] = 0;
        uint32_t s = PaintNext<Paint>(span);
        uint32_t a = CoverageFromAccumulator(acc);
        if (Masked && maskRow != nullptr) {
            a = MaskedCoverage(a, maskRow[x]);
            if (a >= 255u) a = 256u;
        }
        if (a == 0) continue;
        uint32_t d = row[x];
        uint32_t r = BlendResult<Blend>(mode, s, d);
        row[x] = a >= 256u ? r : LerpPixel(d, r, a);
    }
    cells[x1 + 1] = 0;
}

}  // namespace

void SpanFillColorSrcMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_COLOR, BLEND_SRC, true>(surface, span, y, x0, x1);
}

void SpanFillColorSrcOverMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_COLOR, BLEND_SRC_OVER, true>(surface, span, y, x0, x1);
}

void SpanFillLinearSrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_LINEAR, BLEND_SRC, false>(surface, span, y, x0, x1);
}

void SpanFillLinearSrcMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_LINEAR, BLEND_SRC, true>(surface, span, y, x0, x1);
}

void SpanFillLinearSrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_LINEAR, BLEND_SRC_OVER, false>(surface, span, y, x0, x1);
}

void SpanFillLinearSrcOverMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_LINEAR, BLEND_SRC_OVER, true>(surface, span, y, x0, x1);
}

void SpanFillRadialSrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_RADIAL, BLEND_SRC, false>(surface, span, y, x0, x1);
}

void SpanFillRadialSrcMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_RADIAL, BLEND_SRC, true>(surface, span, y, x0, x1);
}

void SpanFillRadialSrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_RADIAL, BLEND_SRC_OVER, false>(surface, span, y, x0, x1);
}

void SpanFillRadialSrcOverMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_RADIAL, BLEND_SRC_OVER, true>(surface, span, y, x0, x1);
}

void SpanFillPatternSrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_PATTERN, BLEND_SRC, false>(surface, span, y, x0, x1);
}

void SpanFillPatternSrcMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_PATTERN, BLEND_SRC, true>(surface, span, y, x0, x1);
}

void SpanFillPatternSrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_PATTERN, BLEND_SRC_OVER, false>(surface, span, y, x0, x1);
}

void SpanFillPatternSrcOverMask(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_PATTERN, BLEND_SRC_OVER, true>(surface, span, y, x0, x1);
}

void SpanFillColorBlend(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_COLOR, BLEND_ANY, true>(surface, span, y, x0, x1);
}

void SpanFillLinearBlend(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_LINEAR, BLEND_ANY, true>(surface, span, y, x0, x1);
}

void SpanFillRadialBlend(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_RADIAL, BLEND_ANY, true>(surface, span, y, x0, x1);
}

void SpanFillPatternBlend(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PixelFill<PAINT_PATTERN, BLEND_ANY, true>(surface, span, y, x0, x1);
}
