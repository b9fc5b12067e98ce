// Image span fillers driven directly: a span context prepared for an image draw, a coverage row,
// and the pixels each filler writes, for the NORMAL, MULTIPLY and STENCIL modes on straight and
// premultiplied surfaces, and the selection among them.
#include "engine/pixel/span_image.h"

#include <gtest/gtest.h>

#include "engine/base/pixel_math.h"
#include "engine/pixel/span_aligned.h"
#include "engine/pixel/span_select.h"
#include "engine/pixel/span_straight.h"
#include "support/image_rig.h"
#include "tests/engine/pixel/span_fixture.h"

namespace {

// The channels are joined without masking, so they must lie in 0..255; a larger blue, green or red
// would set bits in the channel above it.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// An image draw on a rig: the image, its mode and quality, nearest sampling by default.
struct ImageDraw {
    SpanRig rig;
    TestImage image;

    // The draw state keeps a pointer to this object's own image, and the rig points into itself in
    // the same way, so an ImageDraw has to stay where it was built: a copy would still refer to
    // the first object.
    ImageDraw(uint32_t surfaceFormat, uint32_t imageFormat, int32_t width, int32_t height, int32_t imageWidth,
              int32_t imageHeight)
        : rig(width, height, surfaceFormat), image(imageFormat, imageWidth, imageHeight) {
        rig.draw.image = &image.image;
        rig.draw.imageQuality = VG_IMAGE_QUALITY_NONANTIALIASED;
        InstallImageSpanFillers(rig.context.get());
    }

    // Writes the translation and its negated inverse together. This is a true inverse only while
    // the linear part is the identity the rig starts with. The transform points at these arrays,
    // so the change is seen by the next Prepare.
    void SetTranslation(float tx, float ty) {
        rig.userMatrix[2] = tx;
        rig.userMatrix[5] = ty;
        rig.userInverse[2] = -tx;
        rig.userInverse[5] = -ty;
    }

    // Set modes, colour, mask and transform before this call: the set-up derives the span from the
    // draw state, and the selection then reads that span. A later change to the draw needs another
    // Prepare.
    SpanFiller Prepare() {
        PrepareSpanImage(&rig.span, rig.context.get(), &rig.surface, &rig.rasterizer, &rig.draw);
        return SelectImageSpanFiller(rig.context.get(), &rig.surface, &rig.span);
    }

    // Drives one row with the coverages in acc, one per column; the filler's last column is
    // inclusive. SetCoverage also writes a closing delta one cell past that column, and the filler
    // must have cleared it too when CellsZero is checked. That lets a test call Fill repeatedly on
    // one rig.
    void Fill(SpanFiller filler, int32_t y, int32_t x0, const std::vector<uint64_t>& acc) {
        rig.SetCoverage(x0, acc);
        filler(&rig.surface, &rig.span, y, x0, x0 + (int32_t)acc.size() - 1);
        EXPECT_TRUE(rig.CellsZero());
    }
};

// Full coverage is 256, not 255, so the accumulator value is 256 * 2^54 = 2^62.
const uint64_t kFull = AccumulatorFor(256);

TEST(ImageSpan, MultiplyWithOpaqueWhiteTruncatesEveryChannel) {
    // Straight sRGBA image (not the surface format), premultiplied surface: the table filler.
    ImageDraw d(VG_sARGB_8888_PRE, VG_sRGBA_8888, 4, 1, 4, 1);
    d.image.Set(0, 0, 0xFFFFFFFFu);  // R, G, B, A = 255
    d.image.Set(1, 0, 0xC8C8C880u);  // straight 200 at alpha 128
    d.rig.draw.imageMode = VG_DRAW_IMAGE_MULTIPLY;
    d.rig.draw.blendMode = VG_BLEND_SRC;
    for (float& c : d.rig.draw.color) c = 1.0f;
    SpanFiller filler = d.Prepare();
    EXPECT_EQ(filler, ImageSpanMultiplySrc);
    d.Fill(filler, 0, 0, {kFull, kFull});
    // Even white times white loses one step, because the product divides by 256 and not 255: 255 *
    // 255 >> 8 = 254 = 0xFE.
    EXPECT_EQ(d.rig.Pixel(0, 0), 0xFEFEFEFEu);
    // The straight texel is premultiplied first and multiplied by the paint afterwards. 200 at
    // alpha 128 becomes 100, then 100 * 255 >> 8 = 99; the alpha becomes 128 * 255 >> 8 = 127.
    uint32_t pre = Mul255(200, 128);
    uint32_t m = (pre * 255) >> 8;
    EXPECT_EQ(d.rig.Pixel(1, 0), Argb(127, m, m, m));
}

TEST(ImageSpan, MultiplyWithHalfAlphaWhiteHalvesWithTruncation) {
    ImageDraw d(VG_sARGB_8888_PRE, VG_sARGB_8888_PRE, 2, 1, 2, 1);
    d.image.Set(0, 0, Argb(200, 200, 100, 0));
    d.rig.draw.imageMode = VG_DRAW_IMAGE_MULTIPLY;
    d.rig.draw.blendMode = VG_BLEND_SRC;
    d.rig.draw.color[0] = d.rig.draw.color[1] = d.rig.draw.color[2] = 1.0f;
    // Written as a fraction of 255 so that the paint alpha converts to the byte 128. Green then
    // comes out as 100 * 128 >> 8 = 50.
    d.rig.draw.color[3] = 128.0f / 255.0f;
    SpanFiller filler = d.Prepare();
    d.Fill(filler, 0, 0, {kFull});
    // The paint is premultiplied: (128, 128, 128, 128); D(200, 128) = 100.
    EXPECT_EQ(d.rig.Pixel(0, 0), Argb(100, 100, 50, 0));
}

// An opaque red texel under an opaque white paint over opaque blue, SRC_OVER, full coverage: the
// red channel takes the paint, green and blue keep the destination, and the alpha carries the
// truncation D(255, 255) = 254. A premultiplied surface holds the premultiplied form
// (254, 254, 0, 254) of the straight result (254, 255, 0, 255).
TEST(ImageSpan, StencilOpaqueWhiteOverBlue) {
    struct Case {
        uint32_t surfaceFormat;
        SpanFiller filler;
        uint32_t expected;
    } cases[] = {
        {VG_sARGB_8888, ImageSpanStencilNonPre, Argb(254, 255, 0, 255)},
        {VG_sARGB_8888_PRE, ImageSpanStencil, Argb(254, 254, 0, 254)},
    };
    for (const Case& c : cases) {
        ImageDraw d(c.surfaceFormat, VG_sARGB_8888, 1, 1, 1, 1);
        d.image.Set(0, 0, Argb(255, 255, 0, 0));
        // Opaque blue has the same bytes in straight and premultiplied form, so one starting pixel
        // serves both surface formats.
        d.rig.Pixel(0, 0) = Argb(255, 0, 0, 255);
        d.rig.draw.imageMode = VG_DRAW_IMAGE_STENCIL;
        d.rig.draw.blendMode = VG_BLEND_SRC_OVER;
        for (float& color : d.rig.draw.color) color = 1.0f;
        SpanFiller filler = d.Prepare();
        EXPECT_EQ(filler, c.filler);
        d.Fill(filler, 0, 0, {kFull});
        EXPECT_EQ(d.rig.Pixel(0, 0), c.expected) << c.surfaceFormat;
    }
}

// NORMAL and MULTIPLY under the blend modes beyond SRC and SRC_OVER on a premultiplied surface:
// the mode's blend of the texel (or product) over the pixel, laid over it by the coverage; a
// pixel of zero coverage keeps its value.
TEST(ImageSpan, PremultipliedOtherBlendModes) {
    // Both constants are valid premultiplied pixels, with no colour above its alpha, as the image
    // and the surface are premultiplied.
    const uint32_t texel = Argb(128, 100, 50, 0), dst = Argb(200, 10, 150, 190);
    // The OpenVG blend mode values are consecutive, so this range runs through the eight modes
    // from DST_OVER to ADDITIVE.
    for (uint32_t mode = VG_BLEND_DST_OVER; mode <= VG_BLEND_ADDITIVE; ++mode) {
        ImageDraw d(VG_sARGB_8888_PRE, VG_sARGB_8888_PRE, 3, 1, 3, 1);
        for (int x = 0; x < 3; ++x) d.image.Set(x, 0, texel);
        for (int x = 0; x < 3; ++x) d.rig.Pixel(x, 0) = dst;
        d.rig.draw.blendMode = mode;
        SpanFiller filler = d.Prepare();
        // The three columns cover the three outcomes: untouched at 0, a 100/256 mix of old pixel
        // and blend result, and the blend result itself at 256.
        d.Fill(filler, 0, 0, {0, AccumulatorFor(100), kFull});
        uint32_t r = BlendPremulPixel(mode, texel, dst);
        EXPECT_EQ(d.rig.Pixel(0, 0), dst) << mode;
        EXPECT_EQ(d.rig.Pixel(1, 0), LerpPixel(dst, r, 100)) << mode;
        EXPECT_EQ(d.rig.Pixel(2, 0), r) << mode;

        ImageDraw m(VG_sARGB_8888_PRE, VG_sARGB_8888_PRE, 1, 1, 1, 1);
        m.image.Set(0, 0, Argb(200, 200, 100, 0));
        m.rig.Pixel(0, 0) = dst;
        // The image mode MULTIPLY combines texel and paint; the blend mode under test then
        // combines that product with the destination. The two settings are independent, and the
        // loop also reaches VG_BLEND_MULTIPLY.
        m.rig.draw.imageMode = VG_DRAW_IMAGE_MULTIPLY;
        m.rig.draw.blendMode = mode;
        m.rig.draw.color[0] = m.rig.draw.color[1] = m.rig.draw.color[2] = 1.0f;
        m.rig.draw.color[3] = 128.0f / 255.0f;
        // The filler is chosen again because m has its own context and span, and its image mode
        // differs from that of d.
        filler = m.Prepare();
        m.Fill(filler, 0, 0, {kFull});
        // The product is (100, 100, 50, 0), as in the SRC case above.
        EXPECT_EQ(m.rig.Pixel(0, 0), BlendPremulPixel(mode, Argb(100, 100, 50, 0), dst)) << mode;
    }
}

// A half-transparent black stencil texel under an opaque white paint over opaque white: the
// blend gives colour 254 over alpha 253, which is not a premultiplied pixel. The colour is
// limited to the alpha before the straight store, so no channel carries into the next.
TEST(ImageSpan, StencilColourAboveAlphaIsLimitedBeforeTheStore) {
    uint32_t s = Argb(127, 0, 0, 0);
    uint32_t alphas = Argb(128, 0, 0, 0);
    // Alpha is 127 + (255 * (255 - 128) >> 8) = 127 + 126 = 253, while a colour channel is 0 +
    // (255 * 255 >> 8) = 254, which the limit brings down to 253.
    EXPECT_EQ(StencilBlendPixel(VG_BLEND_SRC_OVER, s, alphas, 0xFFFFFFFFu), Argb(253, 253, 253, 253));
    for (uint32_t mode = VG_BLEND_SRC; mode <= VG_BLEND_ADDITIVE; ++mode) {
        // The operands are deliberately uneven: blue 250 exceeds alpha 200 in the first, and red
        // 250 exceeds alpha 220 in the second. The limit therefore has to hold for inputs that are
        // not premultiplied pixels themselves.
        uint32_t r = StencilBlendPixel(mode, Argb(200, 200, 10, 250), Argb(220, 250, 20, 250), Argb(100, 99, 100, 60));
        // Shifts 0, 8 and 16 visit blue, green and red; the alpha in the top byte is the bound
        // they are compared with.
        for (int shift = 0; shift < 24; shift += 8) EXPECT_LE((r >> shift) & 255u, r >> 24) << mode;
    }
    for (uint32_t coverage : {256u, 128u, 37u}) {
        ImageDraw d(VG_sARGB_8888, VG_sARGB_8888_PRE, 1, 1, 1, 1);
        d.image.Set(0, 0, Argb(128, 0, 0, 0));
        d.rig.Pixel(0, 0) = 0xFFFFFFFFu;
        d.rig.draw.imageMode = VG_DRAW_IMAGE_STENCIL;
        d.rig.draw.blendMode = VG_BLEND_SRC_OVER;
        for (float& c : d.rig.draw.color) c = 1.0f;
        SpanFiller filler = d.Prepare();
        d.Fill(filler, 0, 0, {AccumulatorFor(coverage)});
        // Opaque white is its own premultiplied form, so the destination needs no conversion here.
        uint32_t dPre = 0xFFFFFFFFu;
        EXPECT_EQ(d.rig.Pixel(0, 0), StoreStraightPixel(dPre, Argb(253, 253, 253, 253), coverage)) << coverage;
        if (coverage == 256) {
            // Dividing colour 253 by alpha 253 gives 255, so the stored straight pixel stays white
            // and only its alpha drops.
            EXPECT_EQ(d.rig.Pixel(0, 0), Argb(253, 255, 255, 255));
        }
    }
}

TEST(ImageSpan, StraightNormalRewritesUncoveredPixelsThroughPremultiplication) {
    ImageDraw d(VG_sARGB_8888, VG_sRGBA_8888, 3, 1, 3, 1);
    for (int x = 0; x < 3; ++x) d.image.Set(x, 0, 0x20406080u);  // straight RGBA
    d.rig.Pixel(0, 0) = Argb(64, 2, 0, 0);
    d.rig.Pixel(1, 0) = Argb(192, 128, 128, 128);
    d.rig.Pixel(2, 0) = Argb(10, 10, 10, 10);
    SpanFiller filler = d.Prepare();
    // The RGBA image differs in format from the surface, which rules out the blit filler. That
    // matters here, since ImageSpanNormalSrcOverBlitNonPre leaves uncovered pixels alone.
    EXPECT_EQ(filler, ImageSpanNormalAffineNonPre);
    d.Fill(filler, 0, 0, {0, 0, kFull});
    // Red 2 at alpha 64 premultiplies to 0.5, rounded to 1, and 1 * 255 / 64 = 3.98 is truncated
    // to 3.
    EXPECT_EQ(d.rig.Pixel(0, 0), Argb(64, 3, 0, 0));
    // 128 at alpha 192 premultiplies to 96, and 96 * 255 / 192 = 127.5 is truncated to 127.
    EXPECT_EQ(d.rig.Pixel(1, 0), Argb(192, 127, 127, 127));
    uint32_t texel = Argb(0x80, 0x20, 0x40, 0x60);
    uint32_t dPre = PremultiplyPixel(Argb(10, 10, 10, 10));
    EXPECT_EQ(d.rig.Pixel(2, 0), StoreStraightPixel(dPre, SrcOverPixel(PremultiplyPixel(texel), dPre), 256));
}

TEST(ImageSpan, PremultipliedPixelsWithoutCoverageKeepTheirValue) {
    ImageDraw d(VG_sARGB_8888_PRE, VG_sARGB_8888_PRE, 3, 1, 3, 1);
    for (int x = 0; x < 3; ++x) d.image.Set(x, 0, Argb(128, 100, 50, 0));
    // This pixel would turn into red 3 if it were treated as straight and sent through
    // premultiplication and back, so an unchanged 2 shows that no such trip took place.
    d.rig.Pixel(0, 0) = Argb(64, 2, 0, 0);
    d.rig.Pixel(1, 0) = Argb(255, 0, 0, 255);
    d.rig.Pixel(2, 0) = Argb(255, 0, 0, 255);
    SpanFiller filler = d.Prepare();
    EXPECT_EQ(filler, ImageSpanNormalSrcOverAffine);
    d.Fill(filler, 0, 0, {0, AccumulatorFor(128), kFull});
    EXPECT_EQ(d.rig.Pixel(0, 0), Argb(64, 2, 0, 0));
    uint32_t over = SrcOverPixel(Argb(128, 100, 50, 0), Argb(255, 0, 0, 255));
    EXPECT_EQ(d.rig.Pixel(1, 0), LerpPixel(Argb(255, 0, 0, 255), over, 128));
    EXPECT_EQ(d.rig.Pixel(2, 0), over);
}

TEST(ImageSpan, MaskByteZeroOnBothSurfaceKinds) {
    for (uint32_t format : {VG_sARGB_8888_PRE, VG_sARGB_8888}) {
        ImageDraw d(format, VG_sRGBA_8888, 2, 1, 2, 1);
        d.image.Set(0, 0, 0xFF0000FFu);
        d.image.Set(1, 0, 0xFF0000FFu);
        d.rig.EnableMask(0);
        d.rig.Pixel(0, 0) = Argb(64, 2, 0, 0);
        d.rig.Pixel(1, 0) = Argb(64, 2, 0, 0);
        // SRC at full coverage would replace the pixel with opaque red, so a surviving destination
        // shows that the zero mask byte cancels the coverage.
        d.rig.draw.blendMode = VG_BLEND_SRC;
        SpanFiller filler = d.Prepare();
        d.Fill(filler, 0, 0, {kFull, kFull});
        // Premultiplied pixels stay exactly; straight ones go through premultiplication and back.
        uint32_t expected = format == VG_sARGB_8888_PRE ? Argb(64, 2, 0, 0) : Argb(64, 3, 0, 0);
        EXPECT_EQ(d.rig.Pixel(0, 0), expected) << format;
        EXPECT_EQ(d.rig.Pixel(1, 0), expected) << format;
    }
}

TEST(ImageSpan, ProjectiveTexelDoesNotDependOnTheSpanStart) {
    ImageDraw d(VG_sARGB_8888, VG_sRGBA_8888, 16, 1, 8, 1);
    // Red is 30 times the column, at most 210, and alpha is 255. Neighbouring texels thus differ
    // clearly, and a pixel tells which column was read.
    for (int x = 0; x < 8; ++x) d.image.Set(x, 0, 0x000000FFu | ((uint32_t)(x * 30) << 24));
    // x' = x / (0.05 x + 1): a projective squeeze.
    float forward[9] = {1, 0, 0, 0, 1, 0, 0.05f, 0, 1};
    // Undoes the squeeze: x = x' / (1 - 0.05 x'). The divisor reaches zero at x' = 20, beyond the
    // 16 columns. The image's right edge lands at 8 / 1.4 = 5.7, so columns from 6 on sample past
    // the image.
    float inverse[9] = {1, 0, 0, 0, 1, 0, -0.05f, 0, 1};
    memcpy(d.rig.userMatrix, forward, sizeof(forward));
    memcpy(d.rig.userInverse, inverse, sizeof(inverse));
    // The selection follows this flag, so changing the matrices alone would not be enough to get a
    // projective filler.
    d.rig.transform.affine = 0;
    d.rig.draw.blendMode = VG_BLEND_SRC;
    SpanFiller filler = d.Prepare();
    EXPECT_EQ(filler, ImageSpanNormalProjectiveNonPre);
    std::vector<uint64_t> full(14, kFull);
    d.Fill(filler, 0, 0, full);
    // Keeps a copy of the row from the full-length span, since the loop below clears and redraws
    // the same pixels.
    std::vector<uint32_t> whole(d.rig.pixels.begin(), d.rig.pixels.begin() + 14);
    for (int32_t start : {3, 7, 11}) {
        // Without clearing, pixels left by the previous run could make the comparison pass.
        std::fill(d.rig.pixels.begin(), d.rig.pixels.end(), 0u);
        // The shorter span still ends at column 13, so only the starting column changes between
        // runs.
        d.Fill(filler, 0, start, std::vector<uint64_t>(14 - start, kFull));
        for (int32_t x = start; x < 14; ++x) EXPECT_EQ(d.rig.pixels[x], whole[x]) << start << " " << x;
    }
}

TEST(ImageSpan, StraightSelection) {
    struct Case {
        uint32_t mode, blend, imageFormat;
        // A translation close enough to a whole pixel counts as whole: 10.98 and 0.99 qualify for
        // a blit, while 0.9 and 0.5 do not.
        float tx, ty;
        bool mask;
        SpanFiller expected;
    } cases[] = {
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, 0, 0, false, ImageSpanNormalSrcAffineNonPre},
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, 0, 0, true, ImageSpanNormalAffineNonPre},
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, VG_sARGB_8888, 10.98f, -3.0f, false, ImageSpanNormalSrcOverBlitNonPre},
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, VG_sARGB_8888, 1.0f, 2.0f, true, ImageSpanNormalSrcOverBlitMaskNonPre},
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, VG_sARGB_8888, 0.5f, 0, false, ImageSpanNormalAffineNonPre},
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, VG_sRGBA_8888, 0, 0, false, ImageSpanNormalAffineNonPre},
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_MULTIPLY, VG_sARGB_8888, 0, 0, false, ImageSpanNormalAffineNonPre},
        {VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, VG_sARGB_8888, 3.0f, 0.99f, false, ImageSpanMultiplySrcOverBlitNonPre},
        {VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, VG_sARGB_8888, 3.0f, 0.9f, false, ImageSpanMultiplyNonPre},
        {VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, VG_sARGB_8888, 3.0f, 1.0f, true, ImageSpanMultiplyNonPre},
        {VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC, VG_sARGB_8888, 0, 0, false, ImageSpanMultiplyNonPre},
        {VG_DRAW_IMAGE_STENCIL, VG_BLEND_SRC_OVER, VG_sARGB_8888, 0, 0, false, ImageSpanStencilNonPre},
        {VG_DRAW_IMAGE_STENCIL, VG_BLEND_DARKEN, VG_sARGB_8888, 0, 0, false, ImageSpanStencilNonPre},
    };
    for (const Case& c : cases) {
        ImageDraw d(VG_sARGB_8888, c.imageFormat, 4, 4, 2, 2);
        d.rig.draw.imageMode = c.mode;
        d.rig.draw.blendMode = c.blend;
        // A mask of 255 hides nothing, so a different choice of filler comes from the mask being
        // enabled and not from its values.
        if (c.mask) d.rig.EnableMask(255);
        d.SetTranslation(c.tx, c.ty);
        EXPECT_EQ(d.Prepare(), c.expected) << c.mode << " " << c.blend << " " << c.tx << " " << c.ty;
        if (c.expected == ImageSpanNormalSrcOverBlitNonPre) {
            // The offsets are the negated translation rounded to whole texels: 10.98 gives -11 and
            // -3 gives 3. The blit adds them to the surface column and row to find the texel.
            EXPECT_EQ(d.rig.span.imageX, -11);
            EXPECT_EQ(d.rig.span.imageY, 3);
        }
    }
}

// Here the image has the surface's format and no translation, yet the table fillers are expected
// rather than blits. STENCIL maps to the same filler for SRC and SRC_OVER.
TEST(ImageSpan, PremultipliedTableSlots) {
    struct Case {
        uint32_t mode, blend;
        bool projective;
        SpanFiller expected;
    } cases[] = {
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, false, ImageSpanNormalSrcAffine},
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, true, ImageSpanNormalSrcProjective},
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, false, ImageSpanNormalSrcOverAffine},
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, true, ImageSpanNormalSrcOverProjective},
        {VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC, false, ImageSpanMultiplySrc},
        {VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, false, ImageSpanMultiplySrcOver},
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_SCREEN, false, ImageSpanNormalBlendAffine},
        {VG_DRAW_IMAGE_NORMAL, VG_BLEND_DST_IN, true, ImageSpanNormalBlendProjective},
        {VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_ADDITIVE, false, ImageSpanMultiplyBlend},
        {VG_DRAW_IMAGE_STENCIL, VG_BLEND_SRC_OVER, false, ImageSpanStencil},
        {VG_DRAW_IMAGE_STENCIL, VG_BLEND_SRC, false, ImageSpanStencil},
    };
    for (const Case& c : cases) {
        ImageDraw d(VG_sARGB_8888_PRE, VG_sARGB_8888_PRE, 4, 4, 2, 2);
        d.rig.draw.imageMode = c.mode;
        d.rig.draw.blendMode = c.blend;
        // The matrices stay the identity even in the projective cases; the flag is enough because
        // these cases select a filler without running it.
        d.rig.transform.affine = c.projective ? 0 : 1;
        EXPECT_EQ(d.Prepare(), c.expected) << c.mode << " " << c.blend;
    }
}

}  // namespace
