/*
 * Checks the blur call vgGaussianBlurTVX and the functions beneath it: kernel length, box
 * averaging, the box approximation and the exact blur. A test makes images through the fixture,
 * writes raw texels, blurs, reads the error and compares the pixels it gets back. Expected values
 * come from small worked sums, from flat images that a blur must leave alone, or from a second
 * blur by another route. The context holds the first error until vgGetError reads and clears it,
 * so several calls can share one check.
 */
#include "engine/ext/gaussian_blur.h"

#include <gtest/gtest.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_math.h"
#include "engine/ext/ext_lookup.h"
#include "support/filter_images.h"
#include "support/image_rig.h"

namespace {

// Pixel helpers shared by the tests below. They take handles and look up the ImageObject for its
// size, so they cover the image's own width and height whatever the storage behind it.
class GaussianBlurTest : public FilterFixture {
protected:
    // Every pixel of the image's w x h area equals `value`.
    void ExpectFlat(VGImage image, uint32_t value, const char* what) {
        ImageObject* object = Image(image);
        int mismatches = 0;
        for (int32_t y = 0; y < object->height; ++y) {
            for (int32_t x = 0; x < object->width; ++x) {
                // The counter moves on only for a wrong pixel, because && skips it otherwise. At
                // most three failures are printed per image, which keeps a wholly wrong result
                // readable.
                if (Get(image, x, y) != value && mismatches++ < 3) {
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << Get(image, x, y)
                                  << " instead of " << value;
                }
            }
        }
    }
    // The same seed gives the same picture, so a failure can be repeated. The values are raw
    // 32-bit texels, which in an 8888 format makes alpha as random as the colours.
    void FillRandom(VGImage image, uint64_t seed) {
        TestRandom random(seed);
        ImageObject* object = Image(image);
        for (int32_t y = 0; y < object->height; ++y) {
            for (int32_t x = 0; x < object->width; ++x) Set(image, x, y, random.Next());
        }
    }
    // The size comes from a alone, so b must be at least as large.
    bool SamePixels(VGImage a, VGImage b) {
        ImageObject* image = Image(a);
        for (int32_t y = 0; y < image->height; ++y) {
            for (int32_t x = 0; x < image->width; ++x) {
                if (Get(a, x, y) != Get(b, x, y)) return false;
            }
        }
        return true;
    }
};

TEST_F(GaussianBlurTest, FoundByName) {
    EXPECT_EQ(EngineGetProcAddress("vgGaussianBlurTVX"), reinterpret_cast<EngineProc>(vgGaussianBlurTVX));
}

TEST_F(GaussianBlurTest, ArgumentErrorsWriteNothing) {
    VGImage src = MakeImage(VG_sARGB_8888, 4, 4);
    VGImage dst = MakeImage(VG_sARGB_8888, 4, 4);
    Fill(src, 0xFFFFFFFFu);
    Fill(dst, 0x12345678u);
    // Five floats, although a matrix has four: a pointer two bytes in still has 16 readable bytes
    // (2 + 16 = 18 of 20), so the test itself stays in bounds even if the values are read.
    const float axes[5] = {1, 0, 0, 1, 0};
    const float* misaligned = reinterpret_cast<const float*>(reinterpret_cast<const char*>(axes) + 2);
    struct Case {
        VGImage dst, src;
        const float* axes;
        uint32_t tiling;
        float sx, sy;
        VGErrorCode expected;
    };
    // Apart from the first handle case, a row breaks one rule, so the expected code can be pinned
    // on it. The tilings 0x1CFF and 0x1D04 lie just outside the valid range 0x1D00 to 0x1D03, and
    // 128.5 is just over the largest deviation, which is accepted further down.
    const Case cases[] = {
        {dst, src, nullptr, VG_TILE_PAD, 0.0f, 1.0f, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst, src, nullptr, VG_TILE_PAD, 1.0f, -1.0f, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst, src, nullptr, VG_TILE_PAD, NAN, 1.0f, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst, src, nullptr, VG_TILE_PAD, 128.5f, 1.0f, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst, src, nullptr, VG_TILE_PAD, 1.0f, 1e30f, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst, src, nullptr, VG_TILE_PAD, INFINITY, 1.0f, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst, src, nullptr, 0x1CFF, 1.0f, 1.0f, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst, src, nullptr, 0x1D04, 1.0f, 1.0f, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst, src, misaligned, VG_TILE_PAD, 1.0f, 1.0f, VG_ILLEGAL_ARGUMENT_ERROR},
        // Handles are checked before everything else.
        {0, src, nullptr, 0x1D04, 0.0f, 1.0f, VG_BAD_HANDLE_ERROR},
        {dst, dst + 100, nullptr, VG_TILE_PAD, 1.0f, 1.0f, VG_BAD_HANDLE_ERROR},
    };
    for (const Case& c : cases) {
        vgGaussianBlurTVX(c.dst, c.src, c.axes, (VGTilingMode)c.tiling, VG_FALSE, c.sx, c.sy);
        // Reading the error also clears it, so a case can't inherit the code of the one before.
        EXPECT_EQ(vgGetError(), c.expected) << c.sx << " " << c.sy << " " << c.tiling;
    }
    ExpectFlat(dst, 0x12345678u, "after errors");

    // The flag is set straight on the object and taken back before the other image is marked, so
    // destination and source are each tested alone.
    Image(dst)->inUse = 1;
    vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_PAD, VG_FALSE, 1.0f, 1.0f);
    EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    Image(dst)->inUse = 0;
    Image(src)->inUse = 1;
    vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_PAD, VG_FALSE, 1.0f, 1.0f);
    EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    Image(src)->inUse = 0;
    ExpectFlat(dst, 0x12345678u, "after in-use errors");

    // The same images at the upper limit must succeed. This shows that the failures above came
    // from the arguments and not from the images, and that 128 itself is allowed.
    vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_PAD, VG_FALSE, 128.0f, 128.0f);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    ExpectFlat(dst, 0xFFFFFFFFu, "deviation 128");
}

TEST_F(GaussianBlurTest, FlatColourStaysFlat) {
    const float identity[4] = {1, 0, 0, 1};
    const float rotated[4] = {0.70710677f, 0.70710677f, -0.70710677f, 0.70710677f};
    const float swapped[4] = {0, 1, 1, 0};
    struct Case {
        const float* axes;
        VGboolean approximate;
        float sx, sy;
    };
    // The list is meant to reach each route through the blur: separable, box, two-dimensional, and
    // the fallback from axes to boxes. For the identity case the centre weight would be 16384 / (2
    // pi x 0.0625), about 41721, which is over the signed 16-bit limit of 32767.
    const Case cases[] = {
        {nullptr, VG_FALSE, 0.5f, 0.5f},  {nullptr, VG_FALSE, 1.0f, 4.0f}, {nullptr, VG_FALSE, 30.0f, 2.0f},
        {nullptr, VG_FALSE, 128.0f, 128.0f}, {nullptr, VG_TRUE, 1.0f, 1.0f}, {nullptr, VG_TRUE, 3.0f, 1.6f},
        {nullptr, VG_TRUE, 128.0f, 100.0f},
        {identity, VG_FALSE, 0.25f, 0.25f},  // two-dimensional kernel whose centre needs scaling down
        {rotated, VG_FALSE, 1.5f, 1.0f},     {rotated, VG_FALSE, 0.1f, 3.0f},  // one axis of one tap
        {swapped, VG_FALSE, 100.0f, 10.0f},  // box fallback along the axes
    };
    // Opaque, half transparent and fully transparent: rounding loss in colour or alpha would show
    // in the first two, and stray additions in the last.
    const uint32_t colours[] = {0xFF3366CCu, 0x80FF0000u, 0x00000000u};
    // VG_TILE_FILL is left out because it mixes the fill colour in at the borders, so a flat image
    // need not stay flat. The other modes only repeat pixels of the image.
    for (uint32_t tiling : {VG_TILE_PAD, VG_TILE_REPEAT, VG_TILE_REFLECT}) {
        for (const Case& c : cases) {
            for (uint32_t colour : colours) {
                VGImage src = MakeImage(VG_sARGB_8888, 24, 20);
                VGImage dst = MakeImage(VG_sARGB_8888, 24, 20);
                Fill(src, colour);
                vgGaussianBlurTVX(dst, src, c.axes, (VGTilingMode)tiling, c.approximate, c.sx, c.sy);
                EXPECT_EQ(vgGetError(), VG_NO_ERROR);
                ExpectFlat(dst, colour, "flat");
                // Frees this round's pair, as the loops run 99 rounds (3 tilings x 11 cases x 3
                // colours).
                DestroyNewestImages(2);
            }
        }
    }
}

TEST_F(GaussianBlurTest, KernelLengths) {
    // Lengths are odd so that the kernel has a centre tap. From deviation 1 upwards the values
    // here equal 6 s + 1, three deviations on each side: 7, 61 and 769. Very small deviations
    // collapse to a single tap, which is a plain copy; the change to three taps falls between
    // 0.199477 and 0.2.
    EXPECT_EQ(GaussianKernelLength(context, 0.1f), 1);
    EXPECT_EQ(GaussianKernelLength(context, 0.199477f), 1);
    EXPECT_EQ(GaussianKernelLength(context, 0.2f), 3);
    EXPECT_EQ(GaussianKernelLength(context, 1.0f), 7);
    EXPECT_EQ(GaussianKernelLength(context, 10.0f), 61);
    EXPECT_EQ(GaussianKernelLength(context, 128.0f), 769);
}

TEST_F(GaussianBlurTest, TallDeviationSpreadsALineOverRowsOnly) {
    // 81 rows put the line at row 40 in the exact middle. The 61 taps of deviation 10 reach 30
    // rows, so the spread covers rows 10 to 70 and no lit pixel comes near the border.
    VGImage src = MakeImage(VG_sARGB_8888, 8, 81);
    VGImage dst = MakeImage(VG_sARGB_8888, 8, 81);
    Fill(src, 0xFF000000u);
    for (int32_t x = 0; x < 8; ++x) Set(src, x, 40, 0xFFFFFFFFu);
    vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_PAD, VG_FALSE, 1.0f, 10.0f);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    uint32_t previous = 0;
    // Walks from the tail to the line, so previous holds the value one row further out and the
    // comparison proves that brightness doesn't drop on the way in.
    for (int32_t j = 30; j >= 0; --j) {
        uint32_t above = Get(dst, 3, 40 + j) & 255u;
        uint32_t below = Get(dst, 3, 40 - j) & 255u;
        EXPECT_EQ(above, below) << j;
        EXPECT_GE(above, previous) << j;  // growing towards the line
        // The source is constant along a row, so the horizontal blur with padding must leave the
        // first and last columns equal.
        EXPECT_EQ(Get(dst, 0, 40 + j), Get(dst, 7, 40 + j));
        previous = above;
    }
    // 255 x the centre weight 653 over the sum 16384, and the tails within three deviations.
    EXPECT_EQ(Get(dst, 3, 40) & 255u, 10u);
    // Row 21 is 2.1 deviations out, where the weight is about 653 x exp(-2.2) = 72, and 255 x 72 /
    // 16384 is just over 1. Row 31 is the first one beyond the kernel.
    EXPECT_GT(Get(dst, 3, 40 + 21) & 255u, 0u);
    EXPECT_EQ(Get(dst, 3, 40 + 31) & 255u, 0u);
    EXPECT_EQ(Get(dst, 3, 0), 0xFF000000u);
}

TEST_F(GaussianBlurTest, BoxAverageRoundsBelowAndTruncatesAbove257) {
    // Up to a size of 257 the quotient is rounded to nearest with halves going down; 253 / 3 =
    // 84.33 gives 84. At 257 a remainder of 100 still rounds down and 129 rounds up. At 258 even a
    // remainder of 257 is dropped.
    EXPECT_EQ(BoxAverage(255, 2), 127u);  // 127.5 goes down
    EXPECT_EQ(BoxAverage(253, 3), 84u);
    EXPECT_EQ(BoxAverage(257 * 100 + 100, 257), 100u);
    EXPECT_EQ(BoxAverage(257 * 100 + 129, 257), 101u);
    EXPECT_EQ(BoxAverage(258 * 100 + 257, 258), 100u);
    // A sum of n equal values must give that value back on both sides of the 257 boundary. Flat
    // images keep their colour through the box passes because of this.
    for (uint32_t n = 1; n <= 300; ++n) {
        for (uint32_t v : {0u, 1u, 128u, 254u, 255u}) EXPECT_EQ(BoxAverage((uint64_t)v * n, n), v) << n << " " << v;
    }
}

TEST_F(GaussianBlurTest, BoxPassesOfEvenSizesShiftToOppositeSides) {
    VGImage src = MakeImage(VG_sARGB_8888, 32, 1);
    VGImage dst = MakeImage(VG_sARGB_8888, 32, 1);
    Fill(src, 0xFF000000u);
    Set(src, 8, 0, 0xFF0000FFu);
    // Deviation 1: d = 2, boxes (1, 0), (0, 1), (1, 1).
    vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_PAD, VG_TRUE, 1.0f, 0.1f);
    // The impulse of 255 becomes 127, 127 after the first pass, then 63, 127, 63, then 21, 63, 84,
    // 63, 21 after the box of three (253 / 3 gives 84). The second even box shifts back what the
    // first one shifted, so the result is centred on pixel 8 again.
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    const uint32_t expected[5] = {21, 63, 84, 63, 21};
    for (int32_t x = 0; x < 32; ++x) {
        uint32_t blue = (x >= 6 && x <= 10) ? expected[x - 6] : 0u;
        EXPECT_EQ(Get(dst, x, 0), 0xFF000000u | blue) << x;
    }
    // Deviation 3: d = 6, boxes (3, 2), (2, 3), (3, 3): eight pixels on each side.
    Fill(src, 0xFF000000u);
    // The left and right reaches both add up to 8 (3 + 2 + 3 and 2 + 3 + 3), so pixels 8 to 24 are
    // lit and x mirrors to 32 - x. The outermost pixel just survives truncation: 255 / 6 is 42 or
    // 43, a sixth of that gives 7, and 7 / 7 gives 1.
    Set(src, 16, 0, 0xFF0000FFu);
    vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_PAD, VG_TRUE, 3.0f, 0.1f);
    for (int32_t x = 0; x < 32; ++x) {
        uint32_t blue = Get(dst, x, 0) & 255u;
        if (x >= 8 && x <= 24) {
            EXPECT_GT(blue, 0u) << x;
            EXPECT_EQ(blue, Get(dst, 32 - x, 0) & 255u) << x;
        } else {
            EXPECT_EQ(blue, 0u) << x;
        }
    }
}

TEST_F(GaussianBlurTest, TinyDeviationsCopyThroughTheWorkingFormat) {
    VGImage src = MakeImage(VG_sRGBA_8888, 5, 3);
    VGImage dst = MakeImage(VG_sARGB_8888, 5, 3);
    FillRandom(src, 3);
    // Deviation 0.1 means one tap in both directions, so what remains is the format conversion.
    // Source and destination formats differ on purpose, which rules out a raw copy of the texels.
    vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_PAD, VG_FALSE, 0.1f, 0.1f);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            uint32_t p = Get(src, x, y);
            // RGBA to ARGB moves alpha from the low byte to the top: 0x11223344 becomes
            // 0x44112233.
            EXPECT_EQ(Get(dst, x, y), (p >> 8) | (p << 24));
        }
    }
}

TEST_F(GaussianBlurTest, FillFadesTheBordersAndPadKeepsThemOpaque) {
    VGImage src = MakeImage(VG_sARGB_8888, 16, 16);
    VGImage dst = MakeImage(VG_sARGB_8888, 16, 16);
    Fill(src, 0xFFFFFFFFu);
    for (VGboolean approximate : {VG_FALSE, VG_TRUE}) {
        // The fill colour is still the context's default, transparent black. In the corner more
        // than a third of the weight falls outside along both axes, so alpha drops well below 160.
        // Pixel (8, 8) lies further from the borders than three deviations, 6 pixels, and stays
        // opaque.
        vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_FILL, approximate, 2.0f, 2.0f);
        EXPECT_LT(Get(dst, 0, 0) >> 24, 160u);
        EXPECT_LT(Get(dst, 0, 8) >> 24, 255u);
        EXPECT_EQ(Get(dst, 8, 8) >> 24, 255u);
        vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_PAD, approximate, 2.0f, 2.0f);
        ExpectFlat(dst, 0xFFFFFFFFu, "pad");
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(GaussianBlurTest, AxisBoxFallbackFollowsTheFirstColumn) {
    VGImage src = MakeImage(VG_sARGB_8888, 40, 40);
    VGImage viaAxes = MakeImage(VG_sARGB_8888, 40, 40);
    VGImage direct = MakeImage(VG_sARGB_8888, 40, 40);
    VGImage unswapped = MakeImage(VG_sARGB_8888, 40, 40);
    FillRandom(src, 11);
    const float swapped[4] = {0, 1, 1, 0};
    // The first pair of the matrix is (0, 1), so the first deviation, 100, runs along y and the
    // second, 10, along x. Deviations this large go to the box blur even though approximate is
    // false.
    vgGaussianBlurTVX(viaAxes, src, swapped, VG_TILE_REFLECT, VG_FALSE, 100.0f, 10.0f);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // The box blur is called directly with the deviations already exchanged, which is what the
    // fallback has to work out from the matrix.
    ASSERT_TRUE(GaussianBlurBoxApprox(Image(direct), Image(src), VG_TILE_REFLECT, context, 10.0f, 100.0f));
    ASSERT_TRUE(GaussianBlurBoxApprox(Image(unswapped), Image(src), VG_TILE_REFLECT, context, 100.0f, 10.0f));
    EXPECT_TRUE(SamePixels(viaAxes, direct));
    // Without this check the test would also pass if the exchange made no difference to the
    // picture.
    EXPECT_FALSE(SamePixels(viaAxes, unswapped));
}

TEST_F(GaussianBlurTest, AxesTakeTheExactBlurEvenWhenApproximateIsSet) {
    VGImage src = MakeImage(VG_sARGB_8888, 12, 12);
    VGImage a = MakeImage(VG_sARGB_8888, 12, 12);
    VGImage b = MakeImage(VG_sARGB_8888, 12, 12);
    VGImage box = MakeImage(VG_sARGB_8888, 12, 12);
    FillRandom(src, 5);
    const float identity[4] = {1, 0, 0, 1};
    // With a matrix given, the approximate flag must have no effect, so a and b match. The box
    // result, made without a matrix, must differ; otherwise the match would prove nothing about
    // which blur ran.
    vgGaussianBlurTVX(a, src, identity, VG_TILE_PAD, VG_TRUE, 2.0f, 2.0f);
    vgGaussianBlurTVX(b, src, identity, VG_TILE_PAD, VG_FALSE, 2.0f, 2.0f);
    vgGaussianBlurTVX(box, src, nullptr, VG_TILE_PAD, VG_TRUE, 2.0f, 2.0f);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_FALSE(SamePixels(a, box));
}

TEST_F(GaussianBlurTest, SmallTwoDimensionalKernelKeepsItsCentre) {
    VGImage src = MakeImage(VG_sARGB_8888, 5, 5);
    VGImage dst = MakeImage(VG_sARGB_8888, 5, 5);
    Fill(src, 0xFF000000u);
    Set(src, 2, 2, 0xFFFFFFFFu);
    const float identity[4] = {1, 0, 0, 1};
    // sx * sy = 0.0625: the centre weight 16384 / (2 pi sx sy) would not fit in 16 bits.
    vgGaussianBlurTVX(dst, src, identity, VG_TILE_PAD, VG_FALSE, 0.25f, 0.25f);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // 255 x 32767 / 32811: the centre keeps almost all of the weight, its neighbours 11 each.
    EXPECT_EQ(Get(dst, 2, 2), 0xFFFEFEFEu);
    // A neighbour's weight of 11 gives 255 x 11 / 32811 = 0.09, which truncates to 0. The centre
    // gives 254.66 and truncates to 254, or 0xFE, while alpha stays 255 because the whole source
    // is opaque.
    EXPECT_EQ(Get(dst, 1, 2), 0xFF000000u);
    EXPECT_EQ(Get(dst, 2, 3), 0xFF000000u);
}

TEST_F(GaussianBlurTest, OnlyTheCommonAreaChanges) {
    VGImage src = MakeImage(VG_sARGB_8888, 4, 3);
    VGImage dst = MakeImage(VG_sARGB_8888, 7, 6);
    Fill(src, 0xFF00FF00u);
    for (VGboolean approximate : {VG_FALSE, VG_TRUE}) {
        // The destination is refilled for each mode, so pixels written in the first round can't
        // hide a second round that writes too little or too much.
        Fill(dst, 0x11111111u);
        // Three deviations reach 9 pixels, more than twice the source width of 4, so repeat tiling
        // has to wrap more than once. The green must stay exact inside the common 4 x 3 area.
        vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_REPEAT, approximate, 3.0f, 3.0f);
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 7; ++x) {
                EXPECT_EQ(Get(dst, x, y), (x < 4 && y < 3) ? 0xFF00FF00u : 0x11111111u) << x << " " << y;
            }
        }
    }
}

TEST_F(GaussianBlurTest, SmallestAndLongestImages) {
    for (VGboolean approximate : {VG_FALSE, VG_TRUE}) {
        for (uint32_t tiling : {VG_TILE_PAD, VG_TILE_REPEAT, VG_TILE_REFLECT}) {
            VGImage one = MakeImage(VG_sARGB_8888, 1, 1);
            Set(one, 0, 0, 0xC0408020u);
            // A single pixel blurred in place with the largest kernel: every sample lands on that
            // same pixel, so the value must come back unchanged, partial alpha included.
            vgGaussianBlurTVX(one, one, nullptr, (VGTilingMode)tiling, approximate, 128.0f, 128.0f);
            EXPECT_EQ(vgGetError(), VG_NO_ERROR);
            EXPECT_EQ(Get(one, 0, 0), 0xC0408020u);
        }
    }
    // The limit is read from the engine, so the test keeps covering the longest side if that limit
    // changes.
    int32_t longest = vgGeti(VG_MAX_IMAGE_WIDTH);
    VGImage row = MakeImage(VG_sARGB_8888, longest, 1);
    VGImage column = MakeImage(VG_sARGB_8888, 1, longest);
    Fill(row, 0xFF808080u);
    Fill(column, 0xFF808080u);
    // The row takes the exact blur and the column the box blur, both in place, so the long side is
    // covered once in each direction. The row is checked at its last pixel, where reflection is
    // needed.
    vgGaussianBlurTVX(row, row, nullptr, VG_TILE_REFLECT, VG_FALSE, 4.0f, 4.0f);
    vgGaussianBlurTVX(column, column, nullptr, VG_TILE_PAD, VG_TRUE, 4.0f, 4.0f);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Get(row, longest - 1, 0), 0xFF808080u);
    EXPECT_EQ(Get(column, 0, longest / 2), 0xFF808080u);
}

TEST_F(GaussianBlurTest, InPlaceEqualsOutOfPlace) {
    for (VGboolean approximate : {VG_FALSE, VG_TRUE}) {
        VGImage src = MakeImage(VG_sARGB_8888, 17, 13);
        VGImage dst = MakeImage(VG_sARGB_8888, 17, 13);
        FillRandom(src, 9);
        vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_REFLECT, approximate, 2.5f, 1.5f);
        // This must come after the blur into dst, because it overwrites the source that both
        // results are computed from.
        vgGaussianBlurTVX(src, src, nullptr, VG_TILE_REFLECT, approximate, 2.5f, 1.5f);
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_TRUE(SamePixels(src, dst));
    }
}

TEST_F(GaussianBlurTest, OutOfMemoryLeavesTheDestination) {
    VGImage src = MakeImage(VG_sARGB_8888, 9, 9);
    VGImage dst = MakeImage(VG_sARGB_8888, 9, 9);
    Fill(src, 0xFFFFFFFFu);
    Fill(dst, 0x01020304u);
    const float rotated[4] = {0.8f, 0.6f, -0.6f, 0.8f};
    struct Case {
        const float* axes;
        VGboolean approximate;
        float s;
        int64_t allocations;
    };
    // Separable buffers, box line buffer and temporary image, two-dimensional kernel, box fallback.
    const Case cases[] = {{nullptr, VG_FALSE, 2.0f, 3}, {nullptr, VG_TRUE, 2.0f, 3}, {rotated, VG_FALSE, 2.0f, 1},
                          {rotated, VG_FALSE, 60.0f, 3}};
    for (const Case& c : cases) {
        // Each n makes a different allocation of the same call fail, from the first to the last
        // one expected for the case.
        for (int64_t n = 1; n <= c.allocations; ++n) {
            AllocFaultInjectSet(n);
            vgGaussianBlurTVX(dst, src, c.axes, VG_TILE_PAD, c.approximate, c.s, c.s);
            // Switched off before the checks, so that only the blur runs with a failing allocator.
            AllocFaultInjectSet(0);
            EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR) << c.s << " " << n;
            // The destination must be unchanged even when the last allocation fails, so no pixel
            // may be written to it until all the memory is there.
            ExpectFlat(dst, 0x01020304u, "out of memory");
        }
    }
}

TEST_F(GaussianBlurTest, ChannelMaskAndSubImages) {
    VGImage src = MakeImage(VG_sARGB_8888, 8, 8);
    VGImage dst = MakeImage(VG_sARGB_8888, 8, 8);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) Set(src, x, y, x < 4 ? 0xFFFF0000u : 0x800000FFu);
    }
    // A 4 x 8 view of the right half, blurred into a 3 x 3 view of dst at (2, 4).
    ImageObject right = *Image(src);
    // The views are copies of the image objects with their own size and offset, with root set to
    // the whole image. They have no handles, so the blur functions are called on them directly.
    right.width = 4;
    right.offsetX = 4;
    right.root = Image(src);
    ImageObject window = *Image(dst);
    window.width = 3;
    window.height = 3;
    window.offsetX = 2;
    window.offsetY = 4;
    window.root = Image(dst);
    for (VGboolean approximate : {VG_FALSE, VG_TRUE}) {
        Fill(dst, 0x11223344u);
        // Deviation 2 reaches past the view's left edge into the red half. Padding must repeat the
        // view's own first column instead of reading those pixels, or red would leak into the
        // result.
        ASSERT_TRUE(approximate ? GaussianBlurBoxApprox(&window, &right, VG_TILE_PAD, context, 2.0f, 2.0f)
                                : GaussianBlurWorker(&window, &right, nullptr, VG_TILE_PAD, context, 2.0f, 2.0f));
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                bool inside = x >= 2 && x < 5 && y >= 4 && y < 7;
                EXPECT_EQ(Get(dst, x, y), inside ? 0x800000FFu : 0x11223344u) << x << " " << y;
            }
        }
    }
    // Only alpha and blue may be written now. The destination 0x11223344 keeps its red 22 and
    // green 33, so opaque red gives FF 22 33 00 and half-transparent blue gives 80 22 33 FF.
    vgSeti(VG_FILTER_CHANNEL_MASK, VG_ALPHA | VG_BLUE);
    Fill(dst, 0x11223344u);
    vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_PAD, VG_FALSE, 0.1f, 0.1f);
    EXPECT_EQ(Get(dst, 0, 0), 0xFF223300u);
    EXPECT_EQ(Get(dst, 7, 0), 0x802233FFu);
}

// The fill colour reaches the samplers in each source format's own texel form: a fill equal to
// the image's colour keeps a blurred image flat under VG_TILE_FILL.
TEST_F(GaussianBlurTest, FillColourIsPackedForEverySourceFormat) {
    struct Case {
        uint32_t format;
        uint32_t texel;
        float fill[4];
        uint32_t expected;
    };
    // Each fill is the float form of its texel. For VG_A_4, 8 widens to 8 x 17 = 136, hence 136 /
    // 255 and 0x88; for VG_A_8, 0.5 x 255 = 127.5 must round up to match 128. Alpha-only formats
    // read as white.
    const Case cases[] = {
        {VG_sRGB_565, 0xF800u, {1, 0, 0, 1}, 0xFFFF0000u},
        {VG_sARGB_4444, 0xFF0Fu, {1, 0, 1, 1}, 0xFFFF00FFu},
        {VG_A_8, 128u, {1, 1, 1, 0.5f}, 0x80FFFFFFu},
        {VG_A_4, 8u, {1, 1, 1, 136.0f / 255.0f}, 0x88FFFFFFu},
        {VG_A_1, 1u, {1, 1, 1, 1}, 0xFFFFFFFFu},
        {VG_BW_1, 1u, {1, 1, 1, 1}, 0xFFFFFFFFu},
        {VG_sL_8, 255u, {1, 1, 1, 1}, 0xFFFFFFFFu},
        {VG_lRGBA_8888_PRE, 0xFFFFFFFFu, {1, 1, 1, 1}, 0xFFFFFFFFu},
        {VG_sXBGR_8888, 0x0000FF00u, {0, 1, 0, 1}, 0xFF00FF00u},
    };
    const float rotated[4] = {0.6f, 0.8f, -0.8f, 0.6f};
    for (const Case& c : cases) {
        // Context state, so it has to be set before the blurs that sample outside the image.
        vgSetfv(VG_TILE_FILL_COLOR, 4, c.fill);
        VGImage src = MakeImage((VGImageFormat)c.format, 9, 7);
        VGImage dst = MakeImage(VG_sARGB_8888, 9, 7);
        Fill(src, c.texel);
        // A reach of 6 rows in an image 7 rows high means that even the middle row reads outside
        // (rows -3 to 9), so the fill colour enters every pixel and a badly packed one would show.
        vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_FILL, VG_FALSE, 2.0f, 2.0f);
        ExpectFlat(dst, c.expected, "separable");
        vgGaussianBlurTVX(dst, src, rotated, VG_TILE_FILL, VG_FALSE, 1.5f, 1.5f);
        ExpectFlat(dst, c.expected, "two-dimensional");
        vgGaussianBlurTVX(dst, src, nullptr, VG_TILE_FILL, VG_TRUE, 2.0f, 2.0f);
        ExpectFlat(dst, c.expected, "box");
        EXPECT_EQ(vgGetError(), VG_NO_ERROR) << c.format;
    }
}
}  // namespace
