// The direct image blit: which draws qualify, and what the unit-scale, multiply, masked and
// scaled blits write, called directly with a draw state, a transform and the float device box.
#include "engine/pixel/blit_direct.h"

#include <float.h>
#include <gtest/gtest.h>

#include "engine/base/pixel_math.h"
#include "support/image_rig.h"
#include "tests/engine/pixel/span_fixture.h"

namespace {

// The channels are not masked, so each must be within 0 to 255; a larger value would spill into
// the channel above it.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// One surface and one image of the same format, with the draw state set to an ordinary source-over
// draw. The draw state points into the image member, so a copied or moved rig would still refer to
// the old object's image; the tests build each one in place.
struct BlitRig {
    SpanRig rig;
    TestImage image;

    BlitRig(uint32_t format, int32_t surfaceWidth, int32_t surfaceHeight, int32_t w, int32_t h)
        : rig(surfaceWidth, surfaceHeight, format), image(format, w, h) {
        rig.draw.image = &image.image;
        rig.draw.imageQuality = VG_IMAGE_QUALITY_BETTER;
        rig.draw.blendMode = VG_BLEND_SRC_OVER;
        rig.draw.renderingQuality = VG_RENDERING_QUALITY_BETTER;
    }

    // Writes the user matrix with no shear. Blit takes its box from the same matrix, so this has
    // to be called before it.
    void SetMatrix(float sx, float sy, float tx, float ty) {
        float m[9] = {sx, 0, tx, 0, sy, ty, 0, 0, 1};
        memcpy(rig.userMatrix, m, sizeof(m));
    }

    // Only asks the question. Blit does not consult it, which lets tests run the blit on draws
    // that would be refused here.
    bool Can() { return CanBlitImageDirect(rig.context.get(), &rig.surface, &image.image, &rig.draw, &rig.transform); }

    // The float box of the image's corners under the matrix.
    void Blit() {
        const float* m = rig.userMatrix;
        // A negative scale swaps the two corners, so they are sorted below. With sy = -1, ty = 5
        // and height 3 the ends are 5 and 2, and the box runs from 2 to 5.
        float xs[2] = {m[2], m[0] * image.image.width + m[2]};
        float ys[2] = {m[5], m[4] * image.image.height + m[5]};
        float box[4] = {fminf(xs[0], xs[1]), fminf(ys[0], ys[1]), fmaxf(xs[0], xs[1]), fmaxf(ys[0], ys[1])};
        BlitImageAxisAligned(&rig.surface, &rig.draw, &rig.transform, &image.image, box);
    }
};

TEST(BlitDirect, Eligibility) {
    // Many refused rows differ from an accepted one in a single property. A negative y scale is
    // accepted, a negative x scale is not. The image is 4 wide, so a scale of 0.25 gives exactly
    // one pixel, which is already too small. For a multiply draw the offset check is not
    // symmetric: 3.04 passes and 2.96 does not, although both are 0.04 from 3.
    struct Case {
        const char* name;
        uint32_t mode, blend, imageFormat, paintType;
        float m[9];
        bool masking, clipping, colorTransform, affine;
        bool expected;
    } cases[] = {
        {"plain copy", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 2, 0, 1, 3, 0, 0, 1}, false, false, false, true, true},
        {"scaled normal", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {2.5f, 0, 0.3f, 0, 0.7f, 1, 0, 0, 1}, false, false, false, true, true},
        {"flipped normal", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 0, 0, -1, 8, 0, 0, 1}, false, false, false, true, true},
        {"mirrored normal", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {-1, 0, 8, 0, 1, 0, 0, 0, 1}, false, false, false, true, false},
        {"width exactly one pixel", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {0.25f, 0, 0, 0, 1, 0, 0, 0, 1}, false, false, false, true, false},
        {"shear of 2 epsilon", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 2 * FLT_EPSILON, 0, 0, 1, 0, 0, 0, 1}, false, false, false, true, false},
        {"other format", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sRGBA_8888, VG_PAINT_TYPE_COLOR, {1, 0, 0, 0, 1, 0, 0, 0, 1}, false, false, false, true, false},
        {"other blend", VG_DRAW_IMAGE_NORMAL, VG_BLEND_MULTIPLY, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 0, 0, 1, 0, 0, 0, 1}, false, false, false, true, false},
        {"stencil", VG_DRAW_IMAGE_STENCIL, VG_BLEND_SRC_OVER, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 0, 0, 1, 0, 0, 0, 1}, false, false, false, true, false},
        {"colour transform", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 0, 0, 1, 0, 0, 0, 1}, false, false, true, true, false},
        {"clipping", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 0, 0, 1, 0, 0, 0, 1}, false, true, false, true, false},
        {"projective", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 0, 0, 1, 0, 0, 0, 1}, false, false, false, false, false},
        {"last row w = 2", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {2, 0, 0, 0, 2, 0, 0, 0, 2}, false, false, false, true, false},
        {"masked src over", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 3.04f, 0, 1, 7, 0, 0, 1}, true, false, false, true, true},
        {"masked src", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 3, 0, 1, 7, 0, 0, 1}, true, false, false, true, false},
        {"masked scaled", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {2, 0, 3, 0, 1, 7, 0, 0, 1}, true, false, false, true, false},
        {"multiply at 3.04", VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 3.04f, 0, 1, 7, 0, 0, 1}, false, false, false, true, true},
        {"multiply at 2.96", VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 2.96f, 0, 1, 7, 0, 0, 1}, false, false, false, true, false},
        {"multiply gradient", VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, VG_sARGB_8888, VG_PAINT_TYPE_LINEAR_GRADIENT, {1, 0, 3, 0, 1, 7, 0, 0, 1}, false, false, false, true, false},
        {"multiply masked", VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, VG_sARGB_8888, VG_PAINT_TYPE_COLOR, {1, 0, 3, 0, 1, 7, 0, 0, 1}, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        BlitRig b(VG_sARGB_8888, 16, 16, 4, 4);
        // Only the image's format tag changes, after both were created alike, so it can differ
        // from the surface's. This is harmless because the test never blits.
        b.image.image.format = c.imageFormat;
        b.rig.draw.imageMode = c.mode;
        b.rig.draw.blendMode = c.blend;
        b.rig.draw.paintType = c.paintType;
        // The mask is fully open, yet the masked rows are still judged by the stricter rules:
        // having a mask counts, not its contents.
        if (c.masking) b.rig.EnableMask(255);
        b.rig.context->clipping = c.clipping ? 1 : 0;
        b.rig.draw.colorTransformOn = c.colorTransform ? 1 : 0;
        // The flag is set apart from the matrix. The projective row has an identity matrix and is
        // refused by the flag alone, while the row with w = 2 has the flag set and is refused by
        // its matrix.
        b.rig.transform.affine = c.affine ? 1 : 0;
        memcpy(b.rig.userMatrix, c.m, sizeof(c.m));
        EXPECT_EQ(b.Can(), c.expected) << c.name;
    }
}

TEST(BlitDirect, UnscaledCopyAndItsVerticalFlip) {
    for (float sy : {1.0f, -1.0f}) {
        BlitRig b(VG_sARGB_8888, 6, 6, 2, 3);
        // Each texel carries its own column and row in red and green, so a misplaced or mirrored
        // copy shows in the value.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 2; ++x) b.image.Set(x, y, Argb(255, (uint32_t)x, (uint32_t)y, 7));
        b.rig.draw.blendMode = VG_BLEND_SRC;
        // The flip maps y to 5 - y, so both directions cover device rows 2 to 4 and the same
        // inside test serves for both.
        b.SetMatrix(1, sy, 1, sy > 0 ? 2.0f : 5.0f);
        ASSERT_TRUE(b.Can());
        b.Blit();
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                bool inside = x >= 1 && x < 3 && y >= 2 && y < 5;
                // Flipped, device row 2 shows image row 2 and device row 4 shows image row 0.
                // Outside the box the value can be out of range, but it is not used there.
                int32_t row = sy > 0 ? y - 2 : 4 - y;
                uint32_t expected = inside ? Argb(255, (uint32_t)(x - 1), (uint32_t)row, 7) : 0u;
                EXPECT_EQ(b.rig.Pixel(x, y), expected) << sy << " " << x << "," << y;
            }
        }
    }
}

TEST(BlitDirect, UnscaledSourceOverSkipsTransparentSources) {
    // Straight: alpha-0 sources leave the destination; premultiplied: so do alpha-0 words with colour.
    BlitRig straight(VG_sARGB_8888, 2, 1, 2, 1);
    straight.image.Set(0, 0, Argb(0, 255, 255, 255));
    straight.image.Set(1, 0, Argb(128, 255, 0, 0));
    // A colour of 200 at alpha 3 does not survive premultiplying: 200 * 3 / 255 rounds to 2, which
    // comes back as 170. Finding it unchanged proves the pixel was left alone rather than blended
    // with nothing.
    straight.rig.Pixel(0, 0) = Argb(3, 200, 200, 200);
    straight.rig.Pixel(1, 0) = Argb(255, 0, 0, 255);
    straight.SetMatrix(1, 1, 0, 0);
    straight.Blit();
    EXPECT_EQ(straight.rig.Pixel(0, 0), Argb(3, 200, 200, 200));
    EXPECT_EQ(straight.rig.Pixel(1, 0), SrcOverStraightPixel(Argb(128, 255, 0, 0), Argb(255, 0, 0, 255)));
    BlitRig pre(VG_sARGB_8888_PRE, 1, 1, 1, 1);
    // Blending this word would add its colour to the destination and give (10, 10, 11, 12), so the
    // unchanged pixel shows that it was skipped.
    pre.image.Set(0, 0, Argb(0, 9, 9, 9));
    pre.rig.Pixel(0, 0) = Argb(10, 1, 2, 3);
    pre.SetMatrix(1, 1, 0, 0);
    // Width 1 fails the size test, so call the blit straight away.
    pre.Blit();
    EXPECT_EQ(pre.rig.Pixel(0, 0), Argb(10, 1, 2, 3));
}

TEST(BlitDirect, MultiplyBlit) {
    // Opaque white paint at (3.04, 7): drawn at (3, 7), every channel scaled by 255/256.
    BlitRig b(VG_sARGB_8888, 8, 10, 2, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) b.image.Set(x, y, Argb(255, 200, 100, 0));
    b.image.Set(1, 1, Argb(0, 50, 50, 50));  // alpha 0: skipped
    // The low-alpha marker sits under the transparent texel (1, 1), which lands at (4, 8).
    b.rig.Pixel(4, 8) = Argb(3, 200, 200, 200);
    b.rig.draw.imageMode = VG_DRAW_IMAGE_MULTIPLY;
    for (float& c : b.rig.draw.color) c = 1.0f;
    b.SetMatrix(1, 1, 3.04f, 7.0f);
    ASSERT_TRUE(b.Can());
    b.Blit();
    uint32_t m = MulPixelTruncated(Argb(255, 200, 100, 0), 0xFFFFFFFFu);
    // 255 * 255 / 256 is 254.004 and is cut to 254, so even opaque white paint lowers each full
    // channel by one.
    EXPECT_EQ(m >> 24, 254u);
    // The blend runs on premultiplied values and the surface holds straight ones, hence the
    // conversion at the end.
    EXPECT_EQ(b.rig.Pixel(3, 7), UnpremultiplyPixel(SrcOverPixel(m, 0)));
    EXPECT_EQ(b.rig.Pixel(4, 7), UnpremultiplyPixel(SrcOverPixel(m, 0)));
    EXPECT_EQ(b.rig.Pixel(3, 8), UnpremultiplyPixel(SrcOverPixel(m, 0)));
    EXPECT_EQ(b.rig.Pixel(4, 8), Argb(3, 200, 200, 200));
    // The columns on both sides stay empty, so the 0.04 was dropped rather than spread as partial
    // coverage.
    EXPECT_EQ(b.rig.Pixel(2, 7), 0u);
    EXPECT_EQ(b.rig.Pixel(5, 7), 0u);

    // Premultiplied SRC (four pixels at a time and the scalar rest give the same).
    BlitRig p(VG_sARGB_8888_PRE, 9, 1, 9, 1);
    // Nine pixels make two groups of four and one left over, so both paths run in a single row.
    TestRandom random(3);
    std::vector<uint32_t> source;
    for (int32_t x = 0; x < 9; ++x) {
        source.push_back(RandomPremultipliedArgb(random));
        p.image.Set(x, 0, source.back());
    }
    p.rig.draw.imageMode = VG_DRAW_IMAGE_MULTIPLY;
    p.rig.draw.blendMode = VG_BLEND_SRC;
    float paint[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    memcpy(p.rig.draw.color, paint, sizeof(paint));
    p.SetMatrix(1, 1, 0, 0);
    p.Blit();
    // The paint is stored as red, green, blue, alpha. Scaled to 0..255 and rounded it is 128, 64,
    // 255, 191, and the colours are then multiplied by alpha because the surface is premultiplied;
    // full blue therefore becomes 191.
    uint32_t packed = Argb(191, Mul255(128, 191), Mul255(64, 191), 191);
    for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(p.rig.Pixel(x, 0), MulPixelTruncated(source[x], packed)) << x;
    // A premultiplied word of alpha 0 with colour is blended by the multiply blit under SRC_OVER.
    BlitRig q(VG_sARGB_8888_PRE, 2, 1, 2, 1);
    q.image.Set(0, 0, Argb(0, 100, 0, 0));
    q.rig.Pixel(0, 0) = Argb(200, 0, 0, 0);
    q.rig.draw.imageMode = VG_DRAW_IMAGE_MULTIPLY;
    for (float& c : q.rig.draw.color) c = 1.0f;
    q.SetMatrix(1, 1, 0, 0);
    q.Blit();
    // Red is 100 * 255 / 256 = 99.6, cut to 99. The source alpha is 0, so the destination keeps
    // its whole weight and its alpha of 200, and the red is simply added.
    EXPECT_EQ(q.rig.Pixel(0, 0), Argb(200, 99, 0, 0));
}

TEST(BlitDirect, MaskedBlitWeights) {
    BlitRig b(VG_sARGB_8888_PRE, 3, 1, 3, 1);
    for (int32_t x = 0; x < 3; ++x) b.image.Set(x, 0, Argb(128, 128, 0, 0));
    b.rig.EnableMask(0);
    // The mask covers both ends and the middle of its range. The expected weights agree with k = m
    // + ((m + 128) >> 8), which turns 0, 128 and 255 into 0, 129 and 256, so a full mask can weigh
    // exactly one.
    b.rig.mask[0] = 255;
    b.rig.mask[1] = 0;
    b.rig.mask[2] = 128;
    for (int32_t x = 0; x < 3; ++x) b.rig.Pixel(x, 0) = Argb(255, 0, 0, 255);
    b.SetMatrix(1, 1, 0, 0);
    b.Blit();
    // The masked result is the ordinary source-over result, mixed with the old destination by the
    // mask weight; it is not a blend with a weakened source.
    uint32_t over = SrcOverPixel(Argb(128, 128, 0, 0), Argb(255, 0, 0, 255));
    EXPECT_EQ(b.rig.Pixel(0, 0), over);                   // 255 weighs fully (k = 256)
    EXPECT_EQ(b.rig.Pixel(1, 0), Argb(255, 0, 0, 255));   // 0 leaves the destination
    EXPECT_EQ(b.rig.Pixel(2, 0), LerpPixel(Argb(255, 0, 0, 255), over, 129));  // 128 + (256 >> 8)
    // Straight: alpha-0 sources are skipped; full weight over nothing stores the source.
    BlitRig s(VG_sARGB_8888, 2, 1, 2, 1);
    s.image.Set(0, 0, Argb(0, 255, 0, 0));
    s.image.Set(1, 0, Argb(255, 10, 20, 30));
    s.rig.EnableMask(255);
    // The same kind of marker as before: a colour too strong for its alpha to survive a trip
    // through premultiplied form.
    s.rig.Pixel(0, 0) = Argb(3, 200, 0, 0);
    s.SetMatrix(1, 1, 0, 0);
    s.Blit();
    EXPECT_EQ(s.rig.Pixel(0, 0), Argb(3, 200, 0, 0));
    EXPECT_EQ(s.rig.Pixel(1, 0), Argb(255, 10, 20, 30));
}

TEST(BlitDirect, HalfPixelPositionTakesTheScaledKernel) {
    // At x = 10.5 the box is one pixel wider than the image with fractions 128 at both sides.
    BlitRig b(VG_sARGB_8888, 16, 2, 2, 2);
    for (int32_t y = 0; y < 2; ++y) {
        b.image.Set(0, y, 0xFFFF0000u);
        b.image.Set(1, y, 0xFF0000FFu);
    }
    // The rendering quality stays at the rig's default, so the edges get partial coverage, while
    // the image quality picks single texels. The two settings are independent, and the expected
    // colours are therefore unmixed red and blue.
    b.rig.draw.blendMode = VG_BLEND_SRC;
    b.rig.draw.imageQuality = VG_IMAGE_QUALITY_NONANTIALIASED;
    // The box runs from 10.5 to 12.5 and touches pixels 10, 11 and 12. This draw qualifies for the
    // direct blit even though its position is not whole.
    b.SetMatrix(1, 1, 10.5f, 0);
    ASSERT_TRUE(b.Can());
    b.Blit();
    // Pixel centres 10.5, 11.5 and 12.5 sample image columns 0, 1 and 2 (clamped to 1).
    EXPECT_EQ(b.rig.Pixel(9, 0), 0u);
    // Under SRC, partial coverage mixes the old destination towards the source, so over an empty
    // surface the edge pixels end up partly transparent.
    EXPECT_EQ(b.rig.Pixel(10, 0), LerpPixel(0, 0xFFFF0000u, 127));  // 255 - 128
    EXPECT_EQ(b.rig.Pixel(11, 0), 0xFF0000FFu);
    EXPECT_EQ(b.rig.Pixel(12, 0), LerpPixel(0, 0xFF0000FFu, 128));
    EXPECT_EQ(b.rig.Pixel(13, 0), 0u);
    // Without anti-aliasing the same image lands at x = 11 with no partial coverage.
    BlitRig a(VG_sARGB_8888, 16, 2, 2, 1);
    a.image.Set(0, 0, 0xFFFF0000u);
    a.image.Set(1, 0, 0xFF0000FFu);
    a.rig.draw.blendMode = VG_BLEND_SRC;
    a.rig.draw.imageQuality = VG_IMAGE_QUALITY_NONANTIALIASED;
    // With this setting the fractions are dropped and only pixels 11 and 12 are written. The image
    // therefore moves to whole pixels, with no third column and full-strength colours.
    a.rig.draw.renderingQuality = VG_RENDERING_QUALITY_NONANTIALIASED;
    a.SetMatrix(1, 1, 10.5f, 0);
    a.Blit();
    EXPECT_EQ(a.rig.Pixel(10, 0), 0u);
    EXPECT_EQ(a.rig.Pixel(11, 0), 0xFF0000FFu);
    EXPECT_EQ(a.rig.Pixel(12, 0), 0xFF0000FFu);
    EXPECT_EQ(a.rig.Pixel(13, 0), 0u);
}

TEST(BlitDirect, ScaledFlipSamplesRowsInDecreasingOrder) {
    BlitRig b(VG_sARGB_8888, 1, 8, 1, 4);
    for (int32_t y = 0; y < 4; ++y) b.image.Set(0, y, 0xFF000000u | (uint32_t)(y + 1));
    b.rig.draw.blendMode = VG_BLEND_SRC;
    b.rig.draw.imageQuality = VG_IMAGE_QUALITY_NONANTIALIASED;
    // Device row 0 has its centre at 0.5, which maps back to (0.5 - 8) / -2 = 3.75, that is image
    // row 3 with the value 4. The x scale makes the box two pixels wide on a surface of one, so
    // its right half is clipped away.
    b.SetMatrix(2, -2, 0, 8);  // rows 0..3 land on device rows 7..0, two each
    b.image.image.width = 1;
    b.Blit();
    const uint32_t expected[8] = {4, 4, 3, 3, 2, 2, 1, 1};
    for (int32_t y = 0; y < 8; ++y) EXPECT_EQ(b.rig.Pixel(0, y), 0xFF000000u | expected[y]) << y;
}

TEST(BlitDirect, ABoxReachingOutsideIsClipped) {
    // The caller never passes one; the blit still writes only inside the surface, and the part
    // inside shows the texels it would have shown unclipped.
    BlitRig b(VG_sARGB_8888, 4, 4, 4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) b.image.Set(x, y, 0xFF000000u | (uint32_t)(x + 4 * y));
    b.rig.draw.blendMode = VG_BLEND_SRC;
    b.rig.draw.imageQuality = VG_IMAGE_QUALITY_NONANTIALIASED;
    for (float t : {-2.0f, 2.0f}) {
        for (float scale : {1.0f, 2.0f}) {
            // Each of the four combinations covers different pixels, and those outside are
            // expected to be 0, so the results of the previous round have to be cleared.
            std::fill(b.rig.pixels.begin(), b.rig.pixels.end(), 0u);
            b.SetMatrix(scale, scale, t, t);
            b.Blit();
            for (int32_t y = 0; y < 4; ++y) {
                for (int32_t x = 0; x < 4; ++x) {
                    // Maps the pixel centre back into the image. With t = -2 and scale 2, x = 0
                    // gives (0.5 + 2) / 2 = 1.25, so column 1. A blit that clipped the box but
                    // still started at texel 0 would fail here.
                    float u = (x + 0.5f - t) / scale, v = (y + 0.5f - t) / scale;
                    // The range is tested on the float, before the cast: -0.25 would be cut to 0
                    // and pass for a valid column.
                    bool inside = u >= 0 && u < 4 && v >= 0 && v < 4;
                    uint32_t expected = inside ? 0xFF000000u | (uint32_t)((int)u + 4 * (int)v) : 0u;
                    EXPECT_EQ(b.rig.Pixel(x, y), expected) << t << " " << scale << " " << x << "," << y;
                }
            }
        }
    }
    // A box from -1.5 to 2.5: columns and rows from 3 on stay untouched.
    std::fill(b.rig.pixels.begin(), b.rig.pixels.end(), 0u);
    // The box ends halfway through pixel 2, so that row and column may be partly covered and are
    // not checked; only index 3, fully outside, and a pixel well inside are.
    b.SetMatrix(1, 1, -1.5f, -1.5f);
    b.Blit();
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(b.rig.Pixel(3, i), 0u);
        EXPECT_EQ(b.rig.Pixel(i, 3), 0u);
    }
    EXPECT_EQ(b.rig.Pixel(0, 0), 0xFF000000u | (2 + 4 * 2));  // centre 0.5 is image (2, 2)
}

}  // namespace
