// Span fillers for straight-alpha surfaces. The colour fillers are the hottest loops of the
// library: they skip runs of empty cells without touching pixels, SRC writes full-coverage runs
// as plain stores, and SRC_OVER reuses its last result along runs of equal destination pixels
// under constant coverage, so its divisions run once per run.
#include "engine/pixel/span_straight.h"

#include "engine/core/drawing_surface.h"
#include "engine/pixel/paint_setup.h"
#include "engine/base/pixel_math.h"
#include "engine/pixel/span_select.h"
#include "engine/pixel/span_setup.h"
#include "engine/pixel/solid_over_row.h"
#include "engine/pixel/solid_row_kernels.h"

// ---- Colour fillers ----------------------------------------------------------------------------

void SpanFillColorSrcNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t* row = SpanDestinationRow(surface, span, y, x0, x1);
    if (row == nullptr) return;
    gSolidRowKernels.fillStraightSrc(row, span->coverage, x0, x1, span->color);
}

void SpanFillColorSrcOverNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t* row = SpanDestinationRow(surface, span, y, x0, x1);
    if (row == nullptr) return;
    const uint32_t color = span->color;
    FillColorSrcOverRow(row, span->coverage, x0, x1, color, gSolidRowKernels.blendStraightSrcOver,
                        [color](uint32_t before, uint64_t acc) {
                            return ColorSrcOverPixel(before, color, CoverageFromAccumulator(acc), false);
                        });
}

namespace {

enum GradientKind { GRADIENT_LINEAR, GRADIENT_RADIAL };

// The four gradient fillers: the gradient steps for every pixel, covered or not, so a gap in a
// span does not shift the colours after it; the texel is looked up for covered pixels only.
template <GradientKind Kind, bool SrcOver>
void GradientFill(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t* row = SpanDestinationRow(surface, span, y, x0, x1);
    if (row == nullptr) return;
    if (Kind == GRADIENT_LINEAR) {
        SpanStartLinear(span, x0 - 1, y);
    } else {
        SpanStartRadial(span, x0 - 1, y);
    }
    uint64_t* cells = span->coverage;
    uint64_t acc = 0;
    for (int32_t x = x0; x <= x1; ++x) {
        if (Kind == GRADIENT_LINEAR) {
            SpanAdvanceLinear(span);
        } else {
            SpanAdvanceRadial(span);
        }
        acc += cells[x];
        cells[x] = 0;
        uint32_t a = CoverageFromAccumulator(acc);
        if (a == 0) continue;
        uint32_t texel = Kind == GRADIENT_LINEAR ? SpanLinearTexel(span) : SpanRadialTexel(span);
        if (SrcOver) {
            row[x] = BlendStraightSrcOver(row[x], texel, a);
        } else {
            row[x] = a == 256 ? texel : BlendStraightSrc(row[x], texel, a);
        }
    }
    cells[x1 + 1] = 0;
}

}  // namespace

void SpanFillLinearSrcNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    GradientFill<GRADIENT_LINEAR, false>(surface, span, y, x0, x1);
}

void SpanFillLinearSrcOverNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    GradientFill<GRADIENT_LINEAR, true>(surface, span, y, x0, x1);
}

void SpanFillRadialSrcNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    GradientFill<GRADIENT_RADIAL, false>(surface, span, y, x0, x1);
}

void SpanFillRadialSrcOverNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    GradientFill<GRADIENT_RADIAL, true>(surface, span, y, x0, x1);
}

void SpanFillGeneric(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t* row = SpanDestinationRow(surface, span, y, x0, x1);
    if (row == nullptr) return;
    const DrawState* draw = span->drawState;
    uint32_t paintType = draw->paintType;
    uint32_t blend = draw->blendMode;
    const uint8_t* maskRow = SpanMaskRow(surface, span, y);
    // A pattern without a sampler reads as transparent (the selector never picks this filler for one).
    bool noTexel = (paintType == VG_PAINT_TYPE_PATTERN && span->patternSample == nullptr) ||
                   ((paintType == VG_PAINT_TYPE_LINEAR_GRADIENT || paintType == VG_PAINT_TYPE_RADIAL_GRADIENT) &&
                    span->ramp == nullptr);
    if (noTexel) paintType = VG_PAINT_TYPE_FORCE_SIZE;
    switch (paintType) {
        case VG_PAINT_TYPE_LINEAR_GRADIENT: SpanStartLinear(span, x0 - 1, y); break;
        case VG_PAINT_TYPE_RADIAL_GRADIENT: SpanStartRadial(span, x0 - 1, y); break;
        case VG_PAINT_TYPE_PATTERN: SpanStartPattern(span, x0 - 1, y); break;
        default: break;
    }
    uint64_t* cells = span->coverage;
    uint64_t acc = 0;
    for (int32_t x = x0; x <= x1; ++x) {
        acc += cells[x];
        cells[x] = 0;
        uint32_t a = CoverageFromAccumulator(acc);
        if (maskRow) a = MaskedCoverage(a, maskRow[x]);
        uint32_t s;
        switch (paintType) {
            case VG_PAINT_TYPE_LINEAR_GRADIENT:
                SpanAdvanceLinear(span);
                s = SpanLinearTexel(span);
                break;
            case VG_PAINT_TYPE_RADIAL_GRADIENT:
                SpanAdvanceRadial(span);
                s = SpanRadialTexel(span);
                break;
            case VG_PAINT_TYPE_PATTERN: s = SpanPatternColor(span); break;
            case VG_PAINT_TYPE_FORCE_SIZE: s = 0; break;
            default: s = span->color; break;
        }
        uint32_t dPre = PremultiplyPixel(row[x]);
        uint32_t r = BlendPremulPixel(blend, PremultiplyPixel(s), dPre);
        row[x] = StoreStraightPixel(dPre, r, a);
    }
    cells[x1 + 1] = 0;
}
