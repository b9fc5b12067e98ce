// Pixel-aligned fillers. Texel (c, r) of a pattern or image is word (offsetY + r) * rootWidth +
// offsetX + c of its root's storage, rows counting from the bottom like the scan lines y; the
// texels are read as stored because their format is the surface's.
#include "engine/pixel/span_aligned.h"

#include "engine/base/pixel_math.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/image.h"
#include "engine/pixel/paint_setup.h"
#include "engine/pixel/span_select.h"
#include "engine/pixel/span_setup.h"

namespace {

// x reduced into [0, size): REPEAT tiling of an index.
int32_t WrapIndex(int64_t x, int32_t size) {
    // C++ `%` takes the sign of x, so a negative index leaves a negative remainder and needs one
    // more size: x = -3 with size 8 gives r = -3, then 5. size must be positive, as zero would
    // divide by zero.
    int64_t r = x % size;
    return (int32_t)(r < 0 ? r + size : r);
}

// Holds an index on the edge texels: with size 8, x = -1 gives 0 and x = 8 gives 7. size must be
// at least 1, since size 0 would turn x = 0 into -1.
int32_t ClampIndex(int64_t x, int32_t size) {
    return x < 0 ? 0 : x >= size ? size - 1 : (int32_t)x;
}

// The PRE kinds combine the stored words directly. The STRAIGHT kinds premultiply first and leave
// it to StoreStraightPixel to write the blended pixel back.
enum PatternBlit { BLIT_SRC_PRE, BLIT_SRC_OVER_PRE, BLIT_SRC_STRAIGHT, BLIT_SRC_OVER_STRAIGHT };

// The REPEAT pattern at the paint's integer translation: the row stays fixed for the span and
// the column runs with one wrap test.
template <PatternBlit Kind>
void PatternRepeatBlit(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t* row = SpanDestinationRow(surface, span, y, x0, x1);
    if (row == nullptr) return;
    const ImageObject* image = span->patternSampler.image;
    const float* m = span->inversePaint;
    // Position of the centre of pixel x0 (x0 - 0.5 plus one texel) and of the scan line.
    int64_t u = (int64_t)FloatToInt32Clamped(((float)x0 - 0.5f + m[2]) * 65536.0f) + 65536;
    // u adds its last texel after the fixed-point conversion, in 64 bits so that the sum cannot
    // overflow, while v takes y + 0.5 at once. With x0 = 10 and m[2] = 3, u is 12.5 * 65536 +
    // 65536 = 884736, whose upper part is column 13.
    int64_t v = FloatToInt32Clamped(((float)y + 0.5f + m[5]) * 65536.0f);
    // The context gets the start position cut to 32 bits; the loop below runs on c alone, and c
    // comes from the full 64-bit u.
    span->position0 = (int32_t)(uint32_t)u;
    span->position1 = (int32_t)v;
    int32_t width = image->width;
    int32_t c = WrapIndex(u >> 16, width);
    const uint32_t* texels = ImageTexelRow32(image, WrapIndex(v >> 16, image->height));
    uint64_t* cells = span->coverage;
    uint64_t acc = 0;
    for (int32_t x = x0; x <= x1; ++x) {
        // A cell holds the change in coverage at its pixel, so the running sum is the coverage of
        // x. Unsigned wrap-around lets a change be negative.
        acc += cells[x];
        cells[x] = 0;
        uint32_t a = CoverageFromAccumulator(acc);
        if (a != 0) {
            uint32_t t = texels[c];
            uint32_t d = row[x];
            switch (Kind) {
                case BLIT_SRC_PRE: row[x] = a >= 256u ? t : LerpPixel(d, t, a); break;
                case BLIT_SRC_OVER_PRE: {
                    uint32_t r = SrcOverPixel(t, d);
                    row[x] = a >= 256u ? r : LerpPixel(d, r, a);
                    break;
                }
                case BLIT_SRC_STRAIGHT:
                    // A fully covered pixel takes the stored word itself, which spares it the
                    // rounding of premultiplying and dividing back.
                    row[x] = a >= 256u ? t : StoreStraightPixel(PremultiplyPixel(d), PremultiplyPixel(t), a);
                    break;
                case BLIT_SRC_OVER_STRAIGHT: {
                    uint32_t dPre = PremultiplyPixel(d);
                    // There is no shortcut for full coverage here: the blend needs the destination
                    // even then, and StoreStraightPixel applies a.
                    row[x] = StoreStraightPixel(dPre, SrcOverPixel(PremultiplyPixel(t), dPre), a);
                    break;
                }
            }
        }
        // This steps for uncovered pixels too, or the texels after a gap would shift. Since c
        // starts below width and grows by one, a single comparison replaces the modulo.
        if (++c == width) c = 0;
    }
    // The change that ends a span at x1 lies one cell further on. It is never added, but must not
    // leak into the next row that uses these cells.
    cells[x1 + 1] = 0;
}

// The REPEAT pattern under any transform, filtered bilinearly on the stored straight texels.
template <bool SrcOver>
void PatternRepeatBilinear(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t* row = SpanDestinationRow(surface, span, y, x0, x1);
    if (row == nullptr) return;
    const ImageObject* image = span->patternSampler.image;
    int32_t width = image->width;
    int32_t height = image->height;
    // Starts one column early because the loop advances before it reads, so the first advance
    // lands on x0.
    SpanStartPattern(span, x0 - 1, y);
    uint64_t* cells = span->coverage;
    uint64_t acc = 0;
    for (int32_t x = x0; x <= x1; ++x) {
        // The advance comes before the coverage test, so the position keeps pace with x across
        // uncovered pixels.
        SpanAdvancePattern(span);
        acc += cells[x];
        cells[x] = 0;
        uint32_t a = CoverageFromAccumulator(acc);
        if (a == 0) continue;
        // Measured from texel centres; the weights are the top byte of the fraction.
        int32_t u = (int32_t)((uint32_t)span->position0 - 0x8000u);
        // The half texel is taken off in unsigned arithmetic, where wrap-around is defined. A
        // position of 3.25 (0x34000) becomes 0x2C000: column 2 with fraction 0xC0, so fx is 192
        // and the result lies three quarters of the way to column 3.
        int32_t v = (int32_t)((uint32_t)span->position1 - 0x8000u);
        int32_t c0 = WrapIndex(u >> 16, width);
        // The neighbour wraps by itself, so in the last column the filter blends into column 0 and
        // the tiles join without a seam.
        int32_t c1 = WrapIndex((int64_t)(u >> 16) + 1, width);
        const uint32_t* row0 = ImageTexelRow32(image, WrapIndex(v >> 16, height));
        const uint32_t* row1 = ImageTexelRow32(image, WrapIndex((int64_t)(v >> 16) + 1, height));
        uint32_t fx = ((uint32_t)u >> 8) & 255u;
        uint32_t fy = ((uint32_t)v >> 8) & 255u;
        uint32_t top = LerpPixel(row0[c0], row0[c1], fx);
        uint32_t bottom = LerpPixel(row1[c0], row1[c1], fx);
        uint32_t q = LerpPixel(top, bottom, fy);
        // SRC at full coverage stores the filtered straight colour as it is; every other case
        // needs the destination and goes through the premultiplied forms.
        if (!SrcOver && a >= 256u) {
            row[x] = q;
            continue;
        }
        uint32_t dPre = PremultiplyPixel(row[x]);
        uint32_t qPre = PremultiplyPixel(q);
        row[x] = StoreStraightPixel(dPre, SrcOver ? SrcOverPixel(qPre, dPre) : qPre, a);
    }
    cells[x1 + 1] = 0;
}

enum ImageBlit { IMAGE_SRC_OVER, IMAGE_SRC_OVER_MASK, IMAGE_MULTIPLY_SRC_OVER };

// Each column index is computed from x and clamped, so unlike the pattern loops there is no
// position to keep in step, and an empty pixel can be left at once.
template <ImageBlit Kind>
void ImageOffsetBlit(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    uint32_t* row = SpanDestinationRow(surface, span, y, x0, x1);
    if (row == nullptr) return;
    const ImageObject* image = span->imageSampler.image;
    const uint8_t* maskRow = Kind == IMAGE_SRC_OVER_MASK ? SpanMaskRow(surface, span, y) : nullptr;
    // Held in 64 bits so that x + offsetX cannot overflow before ClampIndex sees it.
    int64_t offsetX = span->imageX;
    const uint32_t* texels = ImageTexelRow32(image, ClampIndex((int64_t)y + span->imageY, image->height));
    uint32_t paint = span->colorPre;
    uint64_t* cells = span->coverage;
    uint64_t acc = 0;
    for (int32_t x = x0; x <= x1; ++x) {
        acc += cells[x];
        cells[x] = 0;
        // The test is on the sum, not on the coverage made from it, so a sum too small to give any
        // coverage still goes through the blend with a = 0.
        if (acc == 0) continue;
        uint32_t a = CoverageFromAccumulator(acc);
        uint32_t t = texels[ClampIndex(x + offsetX, image->width)];
        uint32_t d = row[x];
        switch (Kind) {
            case IMAGE_SRC_OVER: row[x] = BlendStraightSrcOver(d, t, a); break;
            case IMAGE_SRC_OVER_MASK:
                // A null mask row means that no mask applies, and the coverage is used unchanged.
                // The mask is indexed by surface column, not by texel.
                row[x] = BlendStraightSrcOver(d, t, maskRow != nullptr ? MaskedCoverage(a, maskRow[x]) : a);
                break;
            case IMAGE_MULTIPLY_SRC_OVER: {
                uint32_t dPre = PremultiplyPixel(d);
                // Both factors are premultiplied, so the product is too and can go straight into
                // SrcOverPixel. The paint is one colour for the whole span.
                uint32_t m = MulPixelTruncated(PremultiplyPixel(t), paint);
                row[x] = StoreStraightPixel(dPre, SrcOverPixel(m, dPre), a);
                break;
            }
        }
    }
    cells[x1 + 1] = 0;
}

}  // namespace

void SpanFillPatternRepeatBlitSrc(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PatternRepeatBlit<BLIT_SRC_PRE>(surface, span, y, x0, x1);
}

void SpanFillPatternRepeatBlitSrcOver(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PatternRepeatBlit<BLIT_SRC_OVER_PRE>(surface, span, y, x0, x1);
}

void SpanFillPatternRepeatBlitSrcNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PatternRepeatBlit<BLIT_SRC_STRAIGHT>(surface, span, y, x0, x1);
}

void SpanFillPatternRepeatBlitSrcOverNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0,
                                            int32_t x1) {
    PatternRepeatBlit<BLIT_SRC_OVER_STRAIGHT>(surface, span, y, x0, x1);
}

void SpanFillPatternRepeatSrcNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PatternRepeatBilinear<false>(surface, span, y, x0, x1);
}

void SpanFillPatternRepeatSrcOverNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    PatternRepeatBilinear<true>(surface, span, y, x0, x1);
}

void ImageSpanNormalSrcOverBlitNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    ImageOffsetBlit<IMAGE_SRC_OVER>(surface, span, y, x0, x1);
}

void ImageSpanNormalSrcOverBlitMaskNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0,
                                          int32_t x1) {
    ImageOffsetBlit<IMAGE_SRC_OVER_MASK>(surface, span, y, x0, x1);
}

void ImageSpanMultiplySrcOverBlitNonPre(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1) {
    ImageOffsetBlit<IMAGE_MULTIPLY_SRC_OVER>(surface, span, y, x0, x1);
}
