/*
 * Tests the Gaussian kernel builder and two convolution routines with kernels small enough to sum
 * by hand. BuildGaussianKernel fills 16-bit weights, may shorten the length it was given, and
 * returns the sum of the kept weights. SeparableConvolve makes a horizontal pass into an
 * intermediate, then a vertical one, with mirrored taps; ConvolveImage walks a two-dimensional
 * kernel along two axis vectors without mirroring. In both, a scale turns the weighted sum back
 * into channel values, the tiling mode supplies pixels outside the source, and results are
 * clamped.
 */
#include "engine/ext/convolution.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_math.h"
#include "support/filter_images.h"
#include "support/image_rig.h"

namespace {

class ConvolutionTest : public FilterFixture {};

// Integer sums of this size, far below 2^24, are exact in float, so the tests may compare with
// EXPECT_EQ.
float SumOf(const int16_t* kernel, int32_t length) {
    float sum = 0;
    for (int32_t i = 0; i < length; ++i) sum += kernel[i];
    return sum;
}

TEST(GaussianKernelTest, SingleTapIsTheCentre) {
    int16_t kernel[3] = {0, 0, 0};
    // The length goes in as the number of taps wanted and comes back as the number kept, so it has
    // to be set again before another call.
    int32_t length = 1;
    EXPECT_EQ(BuildGaussianKernel(kernel, &length, 1.0f), 6536.0f);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(kernel[0], 6536);
    EXPECT_EQ(kernel[1], 0);
    // A deviation too small for 16 bits keeps the largest weight instead of wrapping.
    length = 1;
    // The centre weight grows as 1 / deviation: 6536 at 1.0 means about 65360 at 0.1, beyond the
    // 32767 that int16_t holds.
    BuildGaussianKernel(kernel, &length, 0.1f);
    EXPECT_EQ(kernel[0], 32767);
}

TEST(GaussianKernelTest, DeviationOneHasSevenUntrimmedTaps) {
    int16_t kernel[7];
    // Seven taps reach three deviations to either side, 2 * 3 * 1 + 1, as 769 = 2 * 3 * 128 + 1
    // does for the largest deviation.
    int32_t length = 7;
    float sum = BuildGaussianKernel(kernel, &length, 1.0f);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(kernel[3], 6536);
    EXPECT_EQ(kernel[0], 73);
    EXPECT_EQ(kernel[6], 73);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kernel[i], kernel[6 - i]);
    EXPECT_EQ(sum, SumOf(kernel, 7));
}

TEST(GaussianKernelTest, LargestDeviationIsTrimmedAndNormalisedOverTheKeptTaps) {
    std::vector<int16_t> kernel(769);
    int32_t length = 769;
    float sum = BuildGaussianKernel(kernel.data(), &length, 128.0f);
    // Trimming takes (769 - 593) / 2 = 88 taps off each end and moves the rest to the front, so
    // the centre goes from index 384 to 296. Its weight is 6536 / 128, about 51.
    EXPECT_EQ(length, 593);
    EXPECT_EQ(kernel[296], 51);  // centre
    EXPECT_EQ(kernel[0], 4);
    EXPECT_EQ(kernel[592], 4);
    // The sum counts only what is kept, so a flat image is not darkened.
    EXPECT_EQ(sum, SumOf(kernel.data(), 593));
}

TEST_F(ConvolutionTest, UnitKernelCopiesThroughTheWorkingFormat) {
    VGImage src = MakeImage(VG_sARGB_8888, 3, 2);
    VGImage dst = MakeImage(VG_sARGB_8888_PRE, 3, 2);
    Fill(src, 0x80FF4000u);
    vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, VG_TRUE);
    int16_t one = 1;
    ASSERT_TRUE(SeparableConvolve(Image(dst), Image(src), 1, 1, 0, 0, &one, &one, VG_TILE_PAD, context, 1.0f, 1.0f));
    // Premultiplied by alpha 128, red 255 becomes 128 and green 0x40 becomes 32, so both routines
    // must give 0x80802000.
    uint32_t expected = 0x80000000u | (Mul255(255, 128) << 16) | (Mul255(0x40, 128) << 8);
    EXPECT_EQ(Get(dst, 2, 1), expected);
    Fill(dst, 0);
    const float identity[4] = {1, 0, 0, 1};
    ConvolveImage(Image(dst), Image(src), identity, 1, 1, &one, VG_TILE_PAD, context, 1.0f);
    EXPECT_EQ(Get(dst, 0, 0), expected);
}

TEST_F(ConvolutionTest, SeparableTapsAreMirroredAndShifted) {
    VGImage src = MakeImage(VG_sARGB_8888, 5, 1);
    VGImage dst = MakeImage(VG_sARGB_8888, 5, 1);
    Fill(src, 0xFF000000u);
    Set(src, 2, 0, 0xFF000080u);  // blue 128 at x = 2
    // Taps k = 0, 1, 2 read columns x - 1 + k; kernelX[2 - k] weights them, so the weight 2 of
    // kernelX[0] falls on the column to the right.
    const int16_t kernelX[3] = {2, 1, 0};
    const int16_t one = 1;
    ASSERT_TRUE(SeparableConvolve(Image(dst), Image(src), 3, 1, 1, 0, kernelX, &one, VG_TILE_PAD, context, 1.0f, 1.0f));
    // Column 2 is the one non-zero blue. At x = 1 tap 2 reads it with kernelX[0] = 2, at x = 2 tap
    // 1 with weight 1, and at x = 3 tap 0 with kernelX[2] = 0.
    EXPECT_EQ(Get(dst, 1, 0) & 255u, 255u);  // 2 x 128 clamped
    EXPECT_EQ(Get(dst, 2, 0) & 255u, 128u);
    EXPECT_EQ(Get(dst, 3, 0) & 255u, 0u);
    // ConvolveImage does not mirror: kernel column i reads x + i - 1.
    const float identity[4] = {1, 0, 0, 1};
    ConvolveImage(Image(dst), Image(src), identity, 3, 1, kernelX, VG_TILE_PAD, context, 1.0f);
    EXPECT_EQ(Get(dst, 3, 0) & 255u, 255u);
    EXPECT_EQ(Get(dst, 2, 0) & 255u, 128u);
    EXPECT_EQ(Get(dst, 1, 0) & 255u, 0u);
}

TEST_F(ConvolutionTest, SwappedAxesSwapColumnsAndRows) {
    VGImage src = MakeImage(VG_sARGB_8888, 3, 3);
    VGImage dst = MakeImage(VG_sARGB_8888, 3, 3);
    Fill(src, 0xFF000000u);
    Set(src, 1, 1, 0xFFFF0000u);
    const int16_t kernel[3] = {1, 1, 1};  // a 3 x 1 row kernel
    // The identity {1, 0, 0, 1} steps kernel columns along x and kernel rows along y; this matrix
    // exchanges the two directions.
    const float swapped[4] = {0, 1, 1, 0};
    ConvolveImage(Image(dst), Image(src), swapped, 3, 1, kernel, VG_TILE_PAD, context, 1.0f);
    // Its columns now step along y: the red pixel spreads vertically only.
    EXPECT_EQ(Get(dst, 1, 0), 0xFFFF0000u);
    EXPECT_EQ(Get(dst, 1, 2), 0xFFFF0000u);
    EXPECT_EQ(Get(dst, 0, 1), 0xFF000000u);
    EXPECT_EQ(Get(dst, 2, 1), 0xFF000000u);
}

TEST_F(ConvolutionTest, OnlyTheCommonAreaIsWrittenAndPadRepeatsTheIntermediate) {
    VGImage src = MakeImage(VG_sARGB_8888, 4, 4);
    VGImage dst = MakeImage(VG_sARGB_8888, 2, 2);
    Fill(src, 0xFF000000u);
    Set(src, 2, 0, 0xFF0000FFu);  // beyond dst's width: read by the horizontal pass
    Set(src, 0, 2, 0xFFFF0000u);  // beyond dst's height: never read, the last row pads
    const int16_t kernel[3] = {1, 1, 1};
    ASSERT_TRUE(SeparableConvolve(Image(dst), Image(src), 3, 3, 1, 1, kernel, kernel, VG_TILE_PAD, context, 1.0f,
                                  1.0f));
    EXPECT_EQ(Get(dst, 1, 0), 0xFF0000FFu);  // rows 0, 0 (pad), 1: blue 255 x 2 clamped
    // The vertical taps for row 1 take rows 0 and 1, then row 1 again as padding, so blue arrives
    // once, from row 0.
    EXPECT_EQ(Get(dst, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(Get(dst, 0, 1), 0xFF000000u);  // no red from row 2

    VGImage wide = MakeImage(VG_sARGB_8888, 6, 6);
    Fill(wide, 0x12345678u);
    // Length 1 uses just the first weight of the kernel, which makes this a plain copy of 2 x 2
    // pixels into a 6 x 6 image.
    ASSERT_TRUE(SeparableConvolve(Image(wide), Image(dst), 1, 1, 0, 0, kernel, kernel, VG_TILE_PAD, context, 1.0f,
                                  1.0f));
    EXPECT_EQ(Get(wide, 2, 0), 0x12345678u);
    EXPECT_EQ(Get(wide, 0, 2), 0x12345678u);
}

TEST_F(ConvolutionTest, TransparentFillFadesTheEdges) {
    VGImage src = MakeImage(VG_sARGB_8888, 8, 8);
    VGImage dst = MakeImage(VG_sARGB_8888, 8, 8);
    Fill(src, 0xFFFFFFFFu);
    const int16_t kernel[3] = {1, 1, 1};
    const float scale = 1.0f / 3.0f;
    ASSERT_TRUE(SeparableConvolve(Image(dst), Image(src), 3, 3, 1, 1, kernel, kernel, VG_TILE_FILL, context, scale,
                                  scale));
    // The default fill is transparent black. The corner keeps 2/3 of the weight in both passes,
    // 4/9 or about 113; the edge keeps 2/3, about 170. The bound of 253 allows for rounding in two
    // passes.
    uint32_t corner = Get(dst, 0, 0) >> 24;
    uint32_t edge = Get(dst, 3, 0) >> 24;
    uint32_t inside = Get(dst, 3, 3) >> 24;
    EXPECT_LT(corner, edge);
    EXPECT_LT(edge, inside);
    EXPECT_GE(inside, 253u);
    // A fill colour outside [0, 1] counts as clamped.
    const float bright[4] = {5.0f, -3.0f, 0.0f, 7.0f};
    vgSetfv(VG_TILE_FILL_COLOR, 4, bright);
    Fill(src, 0xFFFF0000u);
    ASSERT_TRUE(SeparableConvolve(Image(dst), Image(src), 3, 3, 1, 1, kernel, kernel, VG_TILE_FILL, context, scale,
                                  scale));
    // Clamped, the fill is {1, 0, 0, 1}, opaque red like the source, so a corner that reads the
    // fill equals the interior.
    EXPECT_EQ(Get(dst, 0, 0), Get(dst, 3, 3));
    EXPECT_EQ(Get(dst, 0, 0), 0xFFFF0000u);
}

TEST_F(ConvolutionTest, PremultipliedResultsNeverExceedAlpha) {
    VGImage src = MakeImage(VG_sARGB_8888, 6, 6);
    VGImage dst = MakeImage(VG_sARGB_8888_PRE, 6, 6);
    TestRandom random(7);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 6; ++x) Set(src, x, y, random.Next());
    }
    vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, VG_TRUE);
    // The weights sum to 11, so a scale of 0.2 gives a gain of 2.2 per pass. Results can overrun
    // the channel range, and colour must still end at or below alpha after clamping.
    const int16_t kernel[3] = {3, 5, 3};
    ASSERT_TRUE(SeparableConvolve(Image(dst), Image(src), 3, 3, 1, 1, kernel, kernel, VG_TILE_REFLECT, context, 0.2f,
                                  0.2f));
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            uint32_t p = Get(dst, x, y);
            uint32_t a = p >> 24;
            EXPECT_LE((p >> 16) & 255u, a);
            EXPECT_LE((p >> 8) & 255u, a);
            EXPECT_LE(p & 255u, a);
        }
    }
}

TEST_F(ConvolutionTest, HugeAxesStayInsideTheImageThroughTiling) {
    VGImage src = MakeImage(VG_sARGB_8888, 4, 4);
    VGImage dst = MakeImage(VG_sARGB_8888, 4, 4);
    Fill(src, 0xFF204060u);
    const int16_t kernel[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const float axes[4] = {3.4e38f, -3.4e38f, 1e30f, 0.5f};
    // VG_TILE_FILL is left out because far positions would take the fill colour. In the other
    // modes any position maps back into the flat image, so the result does not depend on where a
    // tap lands.
    for (uint32_t mode : {VG_TILE_PAD, VG_TILE_REPEAT, VG_TILE_REFLECT}) {
        Fill(dst, 0);
        ConvolveImage(Image(dst), Image(src), axes, 3, 3, kernel, mode, context, 1.0f / 9.0f);
        EXPECT_EQ(Get(dst, 1, 2), 0xFE1F3F5Fu) << mode;  // nine equal taps, the scale rounded down
    }
}

TEST_F(ConvolutionTest, ConvolveImagePathsAgreeAndMayWorkInPlace) {
    // The weights sum to 63 and the scale is 1 / 70, so no channel exceeds 0.9 of full and
    // clamping cannot hide a difference between the paths.
    const int16_t kernel[15] = {1, 3, 0, 3, 1, 2, 9, 20, 9, 2, 1, 3, 5, 3, 1};
    // The two axes are perpendicular with lengths 1 and 2, so taps fall at fractional positions,
    // many of them outside the image.
    const float axes[4] = {0.8f, 0.6f, -1.2f, 1.6f};
    const float fill[4] = {0.2f, 0.9f, 0.4f, 0.7f};
    vgSetfv(VG_TILE_FILL_COLOR, 4, fill);
    vgSeti(VG_FILTER_FORMAT_LINEAR, VG_TRUE);
    TestRandom random(21);
    for (uint32_t mode : {VG_TILE_FILL, VG_TILE_PAD, VG_TILE_REPEAT, VG_TILE_REFLECT}) {
        VGImage src = MakeImage(VG_sRGBA_8888, 11, 9);
        VGImage copied = MakeImage(VG_sARGB_8888, 11, 9);
        VGImage sampled = MakeImage(VG_sARGB_8888, 11, 9);
        for (int32_t y = 0; y < 9; ++y) {
            for (int32_t x = 0; x < 11; ++x) Set(src, x, y, random.Next());
        }
        ConvolveImage(Image(copied), Image(src), axes, 5, 3, kernel, mode, context, 1.0f / 70.0f);
        AllocFaultInjectSet(1);  // no converted copy: every tap through the sampler
        ConvolveImage(Image(sampled), Image(src), axes, 5, 3, kernel, mode, context, 1.0f / 70.0f);
        // Fault injection is switched off before the next image is made, which needs its
        // allocations to succeed.
        AllocFaultInjectSet(0);
        for (int32_t y = 0; y < 9; ++y) {
            for (int32_t x = 0; x < 11; ++x) ASSERT_EQ(Get(copied, x, y), Get(sampled, x, y)) << mode << " " << x << " " << y;
        }
        // In place: every tap reads the converted copy, none a pixel already written.
        VGImage inPlace = MakeImage(VG_sARGB_8888, 11, 9);
        for (int32_t y = 0; y < 9; ++y) {
            // Moves the low alpha byte to the top: RGBA 0x11223344 becomes ARGB 0x44112233. The
            // image thus starts with the same colours as src and can be held against the copied
            // result.
            for (int32_t x = 0; x < 11; ++x) Set(inPlace, x, y, Get(src, x, y) >> 8 | Get(src, x, y) << 24);
        }
        ConvolveImage(Image(inPlace), Image(inPlace), axes, 5, 3, kernel, mode, context, 1.0f / 70.0f);
        for (int32_t y = 0; y < 9; ++y) {
            for (int32_t x = 0; x < 11; ++x) ASSERT_EQ(Get(inPlace, x, y), Get(copied, x, y)) << mode << " " << x << " " << y;
        }
    }
}

TEST_F(ConvolutionTest, AbsurdScalesSaturate) {
    VGImage src = MakeImage(VG_sARGB_8888, 3, 3);
    VGImage dst = MakeImage(VG_sARGB_8888, 3, 3);
    Fill(src, 0x80402010u);
    const int16_t kernel[3] = {32767, 32767, 32767};
    const float axes[4] = {1, 0, 0, 1};
    struct Case {
        float scale;
        uint32_t expected;
    };
    // Two negative passes multiply back to a positive result; the two-dimensional scale is unsigned.
    for (Case c : {Case{1e30f, 0xFFFFFFFFu}, Case{-1e30f, 0xFFFFFFFFu}, Case{3.4e38f, 0xFFFFFFFFu}}) {
        ASSERT_TRUE(SeparableConvolve(Image(dst), Image(src), 3, 3, 1, 1, kernel, kernel, VG_TILE_FILL, context, c.scale,
                                      c.scale));
        EXPECT_EQ(Get(dst, 1, 1), c.expected) << c.scale;
        ConvolveImage(Image(dst), Image(src), axes, 3, 1, kernel, VG_TILE_FILL, context, c.scale);
        // ConvolveImage applies its scale once, so a negative one leaves a negative sum that
        // clamps to 0, while the positive ones lift even blue 0x10 to 255. At (1, 1) the three
        // taps stay inside the image, so the fill plays no part here.
        EXPECT_EQ(Get(dst, 1, 1), c.scale > 0 ? 0xFFFFFFFFu : 0u) << c.scale;
    }
}

}  // namespace
