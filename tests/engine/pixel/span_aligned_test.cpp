// Pixel-aligned pattern and image fillers: texel addressing with repeat wrap, integer offsets,
// the bilinear repeat filter, and reads that stay inside the image. Images are children of a
// larger root whose other texels hold a sentinel, so any read outside the image shows.
#include "engine/pixel/span_aligned.h"

#include <gtest/gtest.h>

#include "engine/base/pixel_math.h"
#include "engine/pixel/span_premul.h"
#include "engine/pixel/span_select.h"
#include "engine/pixel/span_setup.h"
#include "engine/pixel/span_straight.h"
#include "support/image_rig.h"
#include "tests/engine/pixel/span_fixture.h"

namespace {

const uint32_t kSentinel = 0xDEADBEEFu;
const uint64_t kFull = AccumulatorFor(256);

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A w x h image at (1, 1) inside a root two texels larger each way filled with the sentinel.
struct ChildImage {
    TestImage root;
    ImageObject child;

    ChildImage(uint32_t format, int32_t w, int32_t h) : root(format, w + 2, h + 2) {
        for (int32_t y = 0; y < h + 2; ++y)
            for (int32_t x = 0; x < w + 2; ++x) root.Set(x, y, kSentinel);
        child = root.image;
        child.width = w;
        child.height = h;
        child.offsetX = 1;
        child.offsetY = 1;
        child.root = &root.image;
        child.pow2 = 0;
    }
    void Set(int32_t x, int32_t y, uint32_t value) { root.Set(x + 1, y + 1, value); }
};

// A span context for the pattern fillers: pattern image and the inverse paint transform.
void SetPattern(SpanRig& rig, ImageObject* image, const float inverse[9]) {
    rig.span.drawState = &rig.draw;
    rig.span.coverage = rig.cells.data();
    rig.span.patternSampler.image = image;
    memcpy(rig.span.inversePaint, inverse, 9 * sizeof(float));
    rig.span.step0 = (int32_t)(65536.0f * inverse[0]);
    rig.span.step1 = (int32_t)(65536.0f * inverse[3]);
}

void RunFiller(SpanRig& rig, SpanFiller filler, int32_t y, int32_t x0, const std::vector<uint64_t>& acc) {
    rig.SetCoverage(x0, acc);
    filler(&rig.surface, &rig.span, y, x0, x0 + (int32_t)acc.size() - 1);
    EXPECT_TRUE(rig.CellsZero());
}

TEST(AlignedSpan, RepeatBlitColumnsWrap) {
    ChildImage pattern(VG_sARGB_8888_PRE, 4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) pattern.Set(x, y, Argb(255, (uint32_t)x, (uint32_t)y, 0));
    struct Case {
        float tx;
        uint32_t firstColumn;  // column read at x = 0
    } cases[] = {{2.0f, 2}, {-1.0f, 3}, {0.0f, 0}, {-6.0f, 2}};
    for (const Case& c : cases) {
        SpanRig rig(6, 4, VG_sARGB_8888_PRE);
        float inverse[9] = {1, 0, c.tx, 0, 1, 1.0f, 0, 0, 1};
        SetPattern(rig, &pattern.child, inverse);
        RunFiller(rig, SpanFillPatternRepeatBlitSrc, 0, 0, std::vector<uint64_t>(6, kFull));
        for (uint32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(rig.Pixel(x, 0), Argb(255, (c.firstColumn + x) % 4, 1, 0)) << c.tx << " " << x;
        }
    }
}

TEST(AlignedSpan, RepeatBlitBlends) {
    ChildImage pattern(VG_sARGB_8888, 2, 1);
    pattern.Set(0, 0, Argb(128, 255, 0, 0));
    pattern.Set(1, 0, Argb(255, 0, 255, 0));
    float inverse[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    {
        SpanRig rig(3, 1, VG_sARGB_8888);
        for (int x = 0; x < 3; ++x) rig.Pixel(x, 0) = Argb(255, 0, 0, 255);
        SetPattern(rig, &pattern.child, inverse);
        RunFiller(rig, SpanFillPatternRepeatBlitSrcOverNonPre, 0, 0, {kFull, AccumulatorFor(128), 0});
        uint32_t dPre = Argb(255, 0, 0, 255);
        uint32_t t0 = PremultiplyPixel(Argb(128, 255, 0, 0));
        EXPECT_EQ(rig.Pixel(0, 0), StoreStraightPixel(dPre, SrcOverPixel(t0, dPre), 256));
        EXPECT_EQ(rig.Pixel(1, 0), StoreStraightPixel(dPre, Argb(255, 0, 255, 0), 128));
        EXPECT_EQ(rig.Pixel(2, 0), dPre);  // no coverage: untouched
    }
    {
        SpanRig rig(2, 1, VG_sARGB_8888);
        SetPattern(rig, &pattern.child, inverse);
        RunFiller(rig, SpanFillPatternRepeatBlitSrcNonPre, 0, 0, {kFull, kFull});
        EXPECT_EQ(rig.Pixel(0, 0), Argb(128, 255, 0, 0));  // full coverage writes the texel as stored
    }
}

TEST(AlignedSpan, BilinearRepeatBlendsAcrossTheWrap) {
    ChildImage pattern(VG_sARGB_8888, 3, 2);
    for (int32_t y = 0; y < 2; ++y) {
        pattern.Set(0, y, Argb(255, 200, 0, 0));
        pattern.Set(1, y, Argb(255, 0, 0, 0));
        pattern.Set(2, y, Argb(255, 0, 100, 0));
    }
    // Half a texel to the right of texel centre 2 (x' = x + 2.5 - 0.5 at x = 0): halfway between
    // column 2 and column 0.
    float inverse[9] = {1, 0, 2.5f, 0, 1, 0, 0, 0, 1};
    SpanRig rig(1, 1, VG_sARGB_8888);
    SetPattern(rig, &pattern.child, inverse);
    RunFiller(rig, SpanFillPatternRepeatSrcNonPre, 0, 0, {kFull});
    EXPECT_EQ(rig.Pixel(0, 0), Argb(255, 100, 50, 0));
}

TEST(AlignedSpan, PatternSelection) {
    ChildImage pattern(VG_sARGB_8888_PRE, 4, 4);
    struct Case {
        float tx;
        bool premultipliedSurface;
        uint32_t blend, tiling;
        SpanFiller expected;
    } cases[] = {
        {3.01f, true, VG_BLEND_SRC_OVER, VG_TILE_REPEAT, SpanFillPatternRepeatBlitSrcOver},
        {2.0f, true, VG_BLEND_SRC, VG_TILE_REPEAT, SpanFillPatternRepeatBlitSrc},
        {2.99f, true, VG_BLEND_SRC_OVER, VG_TILE_REPEAT, SpanFillPatternSrcOver},  // the table filler
        {0.5f, false, VG_BLEND_SRC_OVER, VG_TILE_REPEAT, SpanFillPatternRepeatSrcOverNonPre},
        {1.0f, false, VG_BLEND_SRC, VG_TILE_REPEAT, SpanFillPatternRepeatBlitSrcNonPre},
        {1.0f, false, VG_BLEND_SRC, VG_TILE_PAD, SpanFillGeneric},
    };
    for (const Case& c : cases) {
        uint32_t format = c.premultipliedSurface ? VG_sARGB_8888_PRE : VG_sARGB_8888;
        pattern.child.format = format;
        SpanRig rig(4, 4, format);
        InstallPaintSpanFillers(rig.context.get());
        float inverse[9] = {1, 0, c.tx, 0, 1, 0, 0, 0, 1};
        SetPattern(rig, &pattern.child, inverse);
        rig.span.patternSampler.tilingMode = c.tiling;
        rig.span.patternSample = [](ImageSampler*) -> uint32_t { return 0; };
        rig.draw.paintType = VG_PAINT_TYPE_PATTERN;
        rig.draw.blendMode = c.blend;
        EXPECT_EQ(SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span), c.expected) << c.tx;
    }
    // A different image format always takes the generic filler on a straight surface.
    pattern.child.format = VG_sRGBA_8888;
    SpanRig rig(4, 4, VG_sARGB_8888);
    float inverse[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    SetPattern(rig, &pattern.child, inverse);
    rig.span.patternSampler.tilingMode = VG_TILE_REPEAT;
    rig.span.patternSample = [](ImageSampler*) -> uint32_t { return 0; };
    rig.draw.paintType = VG_PAINT_TYPE_PATTERN;
    EXPECT_EQ(SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span), SpanFillGeneric);
}

// The image blits read texel (x + ox, y + oy); a column or row just outside the image (a
// translation within 1/32 of a whole pixel leaves a sliver of coverage there) reads the edge.
TEST(AlignedSpan, ImageBlitReadsStayInsideTheImage) {
    ChildImage image(VG_sARGB_8888, 2, 2);
    image.Set(0, 0, Argb(255, 10, 0, 0));
    image.Set(1, 0, Argb(255, 20, 0, 0));
    image.Set(0, 1, Argb(255, 30, 0, 0));
    image.Set(1, 1, Argb(255, 40, 0, 0));
    for (SpanFiller filler : {ImageSpanNormalSrcOverBlitNonPre, ImageSpanNormalSrcOverBlitMaskNonPre,
                              ImageSpanMultiplySrcOverBlitNonPre}) {
        SpanRig rig(6, 4, VG_sARGB_8888);
        if (filler == ImageSpanNormalSrcOverBlitMaskNonPre) rig.EnableMask(255);
        rig.span.drawState = &rig.draw;
        rig.span.coverage = rig.cells.data();
        rig.span.imageSampler.image = &image.child;
        rig.span.colorPre = 0xFFFFFFFFu;
        rig.span.imageX = -1;  // surface column 1 is image column 0
        for (int32_t y = 0; y < 4; ++y) {
            // Surface rows 0 and 3 lie outside the image rows (oy = -1 maps row 1 to image row 0).
            rig.span.imageY = -1;
            RunFiller(rig, filler, y, 0, std::vector<uint64_t>(6, kFull));
        }
        for (int32_t y = 0; y < 4; ++y) {
            int32_t row = y - 1 < 0 ? 0 : y - 1 > 1 ? 1 : y - 1;
            for (int32_t x = 0; x < 6; ++x) {
                int32_t column = x - 1 < 0 ? 0 : x - 1 > 1 ? 1 : x - 1;
                uint32_t red = (uint32_t)(10 + 10 * column + 20 * row);
                uint32_t expected = Argb(255, red, 0, 0);
                if (filler == ImageSpanMultiplySrcOverBlitNonPre) {
                    // Over a transparent destination: the truncated product, unpremultiplied.
                    uint32_t m = MulPixelTruncated(Argb(255, red, 0, 0), 0xFFFFFFFFu);
                    expected = StoreStraightPixel(0, m, 256);
                }
                uint32_t got = rig.Pixel(x, y);
                EXPECT_EQ(got, expected) << x << "," << y;
                EXPECT_NE(got, kSentinel);
            }
        }
    }
}

TEST(AlignedSpan, MultiplyBlitWithTransparentPaintRewritesThroughPremultiplication) {
    ChildImage image(VG_sARGB_8888, 2, 1);
    image.Set(0, 0, 0xFF123456u);
    image.Set(1, 0, 0xFF123456u);
    SpanRig rig(3, 1, VG_sARGB_8888);
    rig.span.drawState = &rig.draw;
    rig.span.coverage = rig.cells.data();
    rig.span.imageSampler.image = &image.child;
    rig.span.colorPre = 0;  // paint alpha 0
    rig.Pixel(0, 0) = Argb(64, 2, 0, 0);
    rig.Pixel(1, 0) = Argb(64, 2, 0, 0);
    rig.Pixel(2, 0) = Argb(255, 9, 8, 7);
    RunFiller(rig, ImageSpanMultiplySrcOverBlitNonPre, 0, 0, {kFull, AccumulatorFor(128), AccumulatorFor(128)});
    EXPECT_EQ(rig.Pixel(0, 0), Argb(64, 4, 0, 0));
    EXPECT_EQ(rig.Pixel(1, 0), Argb(64, 3, 0, 0));
    EXPECT_EQ(rig.Pixel(2, 0), Argb(255, 9, 8, 7));
}

TEST(AlignedSpan, NormalBlitLeavesUncoveredPixelsAlone) {
    ChildImage image(VG_sARGB_8888, 3, 1);
    for (int x = 0; x < 3; ++x) image.Set(x, 0, Argb(255, 1, 2, 3));
    SpanRig rig(3, 1, VG_sARGB_8888);
    rig.span.drawState = &rig.draw;
    rig.span.coverage = rig.cells.data();
    rig.span.imageSampler.image = &image.child;
    rig.Pixel(0, 0) = Argb(3, 200, 0, 0);
    RunFiller(rig, ImageSpanNormalSrcOverBlitNonPre, 0, 0, {0, kFull, kFull});
    EXPECT_EQ(rig.Pixel(0, 0), Argb(3, 200, 0, 0));
    EXPECT_EQ(rig.Pixel(1, 0), Argb(255, 1, 2, 3));
}

}  // namespace
