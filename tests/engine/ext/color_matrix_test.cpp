/*
 * Runs vgColorMatrixTVX on small images and compares the stored pixels with values worked out by
 * hand or by a second route through the filter. The fixture's matrix is 20 floats in columns of
 * four: entry 4 * column + row carries source red, green, blue or alpha into a result channel, and
 * entries 16 to 19 add offsets where 1.0 means 255. SetUp makes it the identity; a test then edits
 * single entries, which stay in force for its later calls. State set through vgSeti picks the
 * working format and the channels written.
 */
#include "engine/ext/color_matrix.h"

#include <gtest/gtest.h>
#include <math.h>

#include "engine/base/pixel_math.h"
#include "engine/ext/ext_lookup.h"
#include "engine/ext/gaussian_blur.h"
#include "engine/ext/mask.h"
#include "support/filter_images.h"
#include "support/image_rig.h"

namespace {

class ColorMatrixTest : public FilterFixture {
protected:
    void SetUp() override {
        FilterFixture::SetUp();
        // Entries 0, 5, 10 and 15 are the diagonal of the 4 x 4 part. Tests rely on this reset: an
        // entry they leave alone passes its channel through unchanged.
        for (int i = 0; i < 20; ++i) matrix[i] = (i < 16 && i % 5 == 0) ? 1.0f : 0.0f;
    }
    void FillRandom(VGImage image, uint64_t seed, bool premultiplied = false) {
        TestRandom random(seed);
        ImageObject* object = Image(image);
        for (int32_t y = 0; y < object->height; ++y) {
            for (int32_t x = 0; x < object->width; ++x) {
                // A premultiplied pixel must not hold colour above its alpha, so plain random
                // words suit straight formats alone. The fixed seed repeats the same pixels on
                // each run.
                Set(image, x, y, premultiplied ? RandomPremultipliedArgb(random) : random.Next());
            }
        }
    }
    float matrix[20];
};

TEST_F(ColorMatrixTest, FoundByName) {
    EXPECT_EQ(EngineGetProcAddress("vgColorMatrixTVX"), reinterpret_cast<EngineProc>(vgColorMatrixTVX));
}

TEST_F(ColorMatrixTest, IdentityChangesNothing) {
    VGImage src = MakeImage(VG_sARGB_8888, 9, 7);
    VGImage dst = MakeImage(VG_sARGB_8888, 9, 7);
    FillRandom(src, 1);
    // Straight pixels can pair a low alpha with bright colour. The exact match needs a working
    // format that stays straight, as premultiplying would round such colour away.
    vgColorMatrixTVX(dst, src, matrix);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(Get(dst, x, y), Get(src, x, y));
    }
}

TEST_F(ColorMatrixTest, OffsetsAndLimitedCoefficients) {
    VGImage src = MakeImage(VG_sARGB_8888, 2, 1);
    VGImage dst = MakeImage(VG_sARGB_8888, 2, 1);
    Set(src, 0, 0, 0xFF102030u);
    Set(src, 1, 0, 0x80000001u);
    struct Case {
        int index;
        float value;
        uint32_t expected0, expected1;
    };
    const Case cases[] = {
        {16, 1.0f, 0xFFFF2030u, 0x80FF0001u},      // red offset +1
        {16, -1.0f, 0xFF002030u, 0x80000001u},     // red offset -1
        {16, 0.5f, 0xFF8F2030u, 0x807F0001u},      // 127.5 truncated, plus the channel
        {10, 1000.0f, 0xFF1020FFu, 0x800000FFu},   // 1000 acts as 511
        {10, INFINITY, 0xFF1020FFu, 0x800000FFu},  // so does +infinity
        {10, NAN, 0xFF102000u, 0x80000000u},       // NaN acts as 0
        {15, 0.5f, 0x7F102030u, 0x40000001u},      // alpha halved, truncated
    };
    for (const Case& c : cases) {
        float m[20];
        for (int i = 0; i < 20; ++i) m[i] = matrix[i];
        // Starting from the identity isolates the one changed entry. For {16, 0.5}, 0.5 * 255 =
        // 127.5 is cut to 127, so red 0x10 becomes 16 + 127 = 143 = 0x8F. In the second pixel red
        // may pass alpha 0x80 because the working format is straight.
        m[c.index] = c.value;
        vgColorMatrixTVX(dst, src, m);
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_EQ(Get(dst, 0, 0), c.expected0) << c.index << " " << c.value;
        EXPECT_EQ(Get(dst, 1, 0), c.expected1) << c.index << " " << c.value;
    }
}

TEST_F(ColorMatrixTest, ZeroAlphaRowClearsPremultipliedColour) {
    VGImage src = MakeImage(VG_sARGB_8888, 3, 3);
    VGImage dst = MakeImage(VG_sARGB_8888_PRE, 3, 3);
    FillRandom(src, 2);
    vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, VG_TRUE);
    // Now the whole alpha row is zero, so alpha comes out 0. The premultiplied working format
    // limits colour to alpha, which pulls even a red offset of 1 down to 0.
    matrix[15] = 0.0f;
    matrix[16] = 1.0f;  // colour rows push red to the top
    vgColorMatrixTVX(dst, src, matrix);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Get(dst, x, y), 0u);
    }
}

// The direct loop over ARGB arrays and the sampler-and-store path give the same values.
TEST_F(ColorMatrixTest, EveryPathGivesTheSameValues) {
    const float mixing[20] = {0.3f, -0.2f, 0.5f,  0.1f,  0.6f,  0.9f,  -0.4f, 0.2f,  0.1f,  0.2f,
                              1.3f, 0.05f, -0.1f, 0.25f, 0.15f, 0.75f, 0.02f, -0.1f, 0.3f,  0.05f};
    struct Case {
        uint32_t srcFormat, dstFormat;
        VGboolean linear, premultiplied;
    };
    const Case cases[] = {
        {VG_sARGB_8888, VG_sARGB_8888, VG_FALSE, VG_FALSE},
        {VG_sARGB_8888_PRE, VG_sARGB_8888_PRE, VG_FALSE, VG_TRUE},
        {VG_sARGB_8888, VG_lARGB_8888_PRE, VG_TRUE, VG_TRUE},
        {VG_lARGB_8888, VG_sARGB_8888, VG_FALSE, VG_TRUE},
        {VG_sARGB_8888_PRE, VG_lARGB_8888, VG_TRUE, VG_FALSE},
    };
    for (const Case& c : cases) {
        vgSeti(VG_FILTER_FORMAT_LINEAR, c.linear);
        vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, c.premultiplied);
        VGImage src = MakeImage((VGImageFormat)c.srcFormat, 8, 8);
        VGImage fast = MakeImage((VGImageFormat)c.dstFormat, 8, 8);
        VGImage general = MakeImage((VGImageFormat)c.dstFormat, 9, 8);  // another size: not the direct loop
        bool srcPremultiplied = FormatHasFlag(c.srcFormat, PIXEL_FORMAT_FLAG_PREMULTIPLIED);
        FillRandom(src, 4, srcPremultiplied);
        vgColorMatrixTVX(fast, src, mixing);
        vgColorMatrixTVX(general, src, mixing);
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
        // The 8 x 8 source and the 9 x 8 destination share 8 x 8 pixels, so column 8 stays out of
        // the comparison.
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                ASSERT_EQ(Get(fast, x, y), Get(general, x, y)) << c.srcFormat << " " << c.dstFormat << " " << x << " " << y;
            }
        }
    }
}

TEST_F(ColorMatrixTest, OtherOrdersAndFormatsThroughTheStores) {
    VGImage src = MakeImage(VG_sRGBA_8888, 2, 1);
    VGImage dst = MakeImage(VG_sRGB_565, 2, 1);
    Set(src, 0, 0, 0xFF8040FFu);  // R G B A
    matrix[18] = 1.0f;           // blue to the top
    vgColorMatrixTVX(dst, src, matrix);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // Red 0xFF keeps its top five bits as 31, green 0x80 its top six as 32, and blue 0x40 + 255 is
    // clamped to 255 and stored as 31.
    EXPECT_EQ(Get(dst, 0, 0), (0xFFu >> 3) << 11 | (0x80u >> 2) << 5 | 0x1Fu);
}

TEST_F(ColorMatrixTest, CommonAreaInPlaceAndChannelMask) {
    VGImage src = MakeImage(VG_sARGB_8888, 3, 2);
    VGImage dst = MakeImage(VG_sARGB_8888, 2, 3);
    Fill(src, 0xFF102030u);
    Fill(dst, 0x11111111u);
    matrix[17] = 1.0f;
    vgColorMatrixTVX(dst, src, matrix);
    // A 3 x 2 source and a 2 x 3 destination share 2 x 2 pixels, so (1, 1) is filtered and row 2
    // keeps its fill.
    EXPECT_EQ(Get(dst, 1, 1), 0xFF10FF30u);
    EXPECT_EQ(Get(dst, 0, 2), 0x11111111u);

    vgColorMatrixTVX(src, src, matrix);
    EXPECT_EQ(Get(src, 2, 1), 0xFF10FF30u);

    // Alpha alone changes only the alpha of a straight destination.
    vgSeti(VG_FILTER_CHANNEL_MASK, VG_ALPHA);
    matrix[15] = 0.5f;
    Fill(dst, 0x11223344u);
    vgColorMatrixTVX(dst, src, matrix);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // Alpha is 255 * 0.5 = 127.5, cut to 0x7F. Entry 17 still pushes green to the top, but the
    // mask leaves green out.
    EXPECT_EQ(Get(dst, 0, 0), 0x7F223344u);
}

TEST_F(ColorMatrixTest, ErrorsInTheirOrder) {
    VGImage src = MakeImage(VG_sARGB_8888, 2, 2);
    VGImage dst = MakeImage(VG_sARGB_8888, 2, 2);
    Fill(dst, 0x01020304u);
    vgColorMatrixTVX(0, src, matrix);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    // Two errors are present at once to pin their precedence: a bad handle outranks a null matrix
    // here, and below a null or misaligned matrix outranks an image in use.
    vgColorMatrixTVX(dst, 0, nullptr);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    Image(dst)->inUse = 1;
    vgColorMatrixTVX(dst, src, nullptr);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgColorMatrixTVX(dst, src, reinterpret_cast<const float*>(reinterpret_cast<const char*>(matrix) + 1));
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgColorMatrixTVX(dst, src, matrix);
    EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    Image(dst)->inUse = 0;
    Image(src)->inUse = 1;
    vgColorMatrixTVX(dst, src, matrix);
    EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    Image(src)->inUse = 0;
    EXPECT_EQ(Get(dst, 1, 1), 0x01020304u);
}

// Without a bound context and surface the filter and mask entry points return at once and record
// nothing, whatever their arguments.
TEST_F(ColorMatrixTest, EntryPointsWithoutABoundPairDoNothing) {
    VGImage src = MakeImage(VG_sARGB_8888, 2, 2);
    VGImage dst = MakeImage(VG_sARGB_8888, 2, 2);
    Fill(src, 0xFFFFFFFFu);
    Fill(dst, 0x01020304u);
    matrix[16] = 1.0f;
    ASSERT_EQ(EngineMakeCurrent(nullptr, nullptr), VG_TRUE);
    vgColorMatrixTVX(dst, src, matrix);
    vgColorMatrixTVX(dst, src, nullptr);
    vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_PAD, VG_FALSE, 2.0f, 2.0f);
    vgGaussianBlurTVX(0, 0, nullptr, VG_TILE_PAD, VG_FALSE, -1.0f, 2.0f);
    vgMaskTVX(0, VG_SET_MASK, 0, 0, 0, 0);
    // The error is read after rebinding because OpenVG keeps it in the context. Had the first call
    // run, the white source would have replaced the destination's fill.
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Get(dst, 0, 0), 0x01020304u);
}

// SVG feColorMatrix type="luminanceToAlpha": A' = 0.2125 R + 0.7154 G + 0.0721 B, colour 0. The
// fixed point with 11 fraction bits stays within one step of the float result.
TEST_F(ColorMatrixTest, LuminanceToAlphaFollowsTheSvgMatrix) {
    float m[20] = {};
    m[3] = 0.2125f;
    m[7] = 0.7154f;
    m[11] = 0.0721f;
    VGImage src = MakeImage(VG_sARGB_8888, 5, 1);
    VGImage dst = MakeImage(VG_sARGB_8888, 5, 1);
    const uint32_t colours[5] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF336699u};
    for (int32_t x = 0; x < 5; ++x) Set(src, x, 0, colours[x]);
    vgColorMatrixTVX(dst, src, m);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    for (int32_t x = 0; x < 5; ++x) {
        uint32_t c = colours[x];
        float expected = 0.2125f * ((c >> 16) & 255u) + 0.7154f * ((c >> 8) & 255u) + 0.0721f * (c & 255u);
        uint32_t p = Get(dst, x, 0);
        EXPECT_EQ(p & 0x00FFFFFFu, 0u) << x;
        EXPECT_NEAR((float)(p >> 24), expected, 1.0f) << x;
    }
    // White must reach exactly 255, so the three weights have to add up to a full 1 in fixed
    // point. Rounded to 2048ths they are 435 + 1465 + 148 = 2048; cut off they would give 2047,
    // and 255 * 2047 / 2048 lies below 255.
    EXPECT_EQ(Get(dst, 0, 0), 0xFF000000u);
}

}  // namespace
