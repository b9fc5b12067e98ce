/*
 * Checks erosion and dilation at two levels: the kernel helpers on plain arrays, then
 * vgMorphologyTVX on images. Erosion takes the minimum of each channel over a window and dilation
 * the maximum; samples outside the region count as a neutral value, white for erosion and 0 for
 * dilation. A null axes pointer selects the form that works along lines, while four floats select
 * sampling at chosen steps, and several tests require equal pixels from both. Image tests write a
 * source, make the call, check the error and compare what the destination reads back.
 */
#include "engine/ext/morphology.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/ext/ext_lookup.h"
#include "support/engine_fixture.h"
#include "support/filter_images.h"
#include "support/image_rig.h"

namespace {

TEST(MorphologyKernelTest, CombineIsPerByte) {
    // The second byte is ordered the other way round from the rest (F0 against E0), so comparing
    // whole words would return one input unchanged instead of the mixture expected here.
    EXPECT_EQ(MorphologyCombine(0x10F020A0u, 0x20E030B0u, true), 0x10E020A0u);
    EXPECT_EQ(MorphologyCombine(0x10F020A0u, 0x20E030B0u, false), 0x20F030B0u);
}

// The line pass against a direct scan of every window, for radii below and above the length.
TEST(MorphologyKernelTest, LinePassMatchesDirectWindowScan) {
    TestRandom random(7);
    for (uint32_t count = 1; count <= 19; count += 3) {
        for (uint32_t radius = 0; radius <= count + 2; ++radius) {
            for (bool erode : {true, false}) {
                // The neutral value must never win a comparison: all bits set for a minimum, 0 for
                // a maximum.
                uint32_t neutral = erode ? 0xFFFFFFFFu : 0u;
                std::vector<uint32_t> input(count * 2);
                for (uint32_t& v : input) v = random.Next();
                std::vector<uint32_t> pixels = input;
                // The scratch space is three times the line padded by the radius at both ends. For
                // count 4 and radius 2 that is 3 * 8 = 24 words.
                std::vector<uint32_t> line(3 * (count + 2 * radius));
                // Every second word, as the column pass steps through rows.
                MorphologyLinePass(pixels.data(), count, 2, radius, erode, neutral, line.data());
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t expected = neutral;
                    // Signed 64-bit arithmetic lets the window start below 0. In uint32_t, i -
                    // radius would wrap to a huge index for the first pixels.
                    for (int64_t k = (int64_t)i - radius; k <= (int64_t)i + radius; ++k) {
                        uint32_t sample = (k < 0 || k >= (int64_t)count) ? neutral : input[(size_t)k * 2];
                        expected = MorphologyCombine(expected, sample, erode);
                    }
                    ASSERT_EQ(pixels[i * 2], expected) << count << " " << radius << " " << i;
                    ASSERT_EQ(pixels[i * 2 + 1], input[i * 2 + 1]);  // words between untouched
                }
            }
        }
    }
}

TEST(MorphologyKernelTest, SampledPositionsAreExactAndBounded) {
    // A 4 x 1 image; axis step 2 pixels per kernel column reaches x - 2 and x + 2.
    const uint32_t pixels[4] = {1, 2, 3, 4};
    // The pixel values are plain small numbers, so the result tells which sample won. Seen from x
    // = 1, position -1 is outside and counts as neutral, leaving 2 and 4: the maximum is 4 and the
    // minimum 2.
    MorphologyAxes axes;
    const float twoAcross[4] = {2, 0, 0, 1};
    MorphologyAxesInit(&axes, twoAcross);
    EXPECT_EQ(MorphologySampledPixel(pixels, 4, 1, 1, 0, &axes, 1, 0, false, 0), 4u);  // samples -1, 1, 3
    EXPECT_EQ(MorphologySampledPixel(pixels, 4, 1, 1, 0, &axes, 1, 0, true, 0xFFFFFFFFu), 2u);
    // Values without a 16.16 form are sanitised and saturated; samples far away are neutral,
    // and positions never wrap around to land inside.
    const float wild[4] = {NAN, INFINITY, -1e30f, 40000.0f};
    // A signed 16.16 number stays below 32768, so 40000 saturates just as infinity does, and NaN
    // becomes 0.
    MorphologyAxesInit(&axes, wild);
    EXPECT_EQ(axes.a[0], 0);
    EXPECT_EQ(axes.a[1], INT32_MAX);
    EXPECT_EQ(axes.a[2], INT32_MIN);
    EXPECT_EQ(axes.a[3], INT32_MAX);
    // i = 0, j = 0 is the pixel itself; every other sample lies outside.
    EXPECT_EQ(MorphologySampledPixel(pixels, 4, 1, 2, 0, &axes, 3, 3, false, 0), 3u);
}

class MorphologyTest : public EngineFixture {};

// Every channel is at its maximum, alpha included, which is also the neutral value of erosion.
const uint32_t kWhite = 0xFFFFFFFFu;

// Builds a row-by-row picture that is 0 except for a white rectangle. Both corners are inclusive,
// so Square(9, 7, 4, 3, 4, 3) sets one pixel. The corners are not clipped and must lie inside the
// picture.
std::vector<uint32_t> Square(int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::vector<uint32_t> pixels((size_t)width * height, 0u);
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) pixels[(size_t)y * width + x] = kWhite;
    }
    return pixels;
}

TEST_F(MorphologyTest, FoundByName) {
    EXPECT_EQ(EngineGetProcAddress("vgMorphologyTVX"), reinterpret_cast<EngineProc>(vgMorphologyTVX));
}

TEST_F(MorphologyTest, DilatingOnePixelGivesARectangleOfTheRadii) {
    FilterImage src(VG_sARGB_8888, 9, 7);
    FilterImage dst(VG_sARGB_8888, 9, 7);
    src.Write(Square(9, 7, 4, 3, 4, 3));
    vgMorphologyTVX(dst.handle, src.handle, VG_FALSE, nullptr, 1, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // Radii count pixels on each side: (4, 3) with radii 1 and 1 grows to columns 3..5 and rows
    // 2..4. Radii 3 and 2 then give columns 1..7 and rows 1..5, still inside the image, so no edge
    // takes part.
    EXPECT_EQ(dst.Read(), Square(9, 7, 3, 2, 5, 4));
    vgMorphologyTVX(dst.handle, src.handle, VG_FALSE, nullptr, 3, 2);
    EXPECT_EQ(dst.Read(), Square(9, 7, 1, 1, 7, 5));
    // The sampled form with unit axes gives the same pixels.
    const float unit[4] = {1, 0, 0, 1};
    FilterImage sampled(VG_sARGB_8888, 9, 7);
    vgMorphologyTVX(sampled.handle, src.handle, VG_FALSE, unit, 3, 2);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(sampled.Read(), dst.Read());
}

TEST_F(MorphologyTest, ErosionShrinksASquareAndKeepsImageEdges) {
    FilterImage src(VG_sARGB_8888, 7, 7);
    FilterImage dst(VG_sARGB_8888, 7, 7);
    src.Write(Square(7, 7, 2, 2, 4, 4));
    vgMorphologyTVX(dst.handle, src.handle, VG_TRUE, nullptr, 1, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // Only the centre of the 3 x 3 square has a window that is white throughout.
    EXPECT_EQ(dst.Read(), Square(7, 7, 3, 3, 3, 3));
    // In a corner, samples beyond the image count as white: the edge pixels survive.
    src.Write(Square(7, 7, 0, 0, 2, 2));
    vgMorphologyTVX(dst.handle, src.handle, VG_TRUE, nullptr, 1, 1);
    // Column 2 and row 2 go because they have transparent neighbours inside the image. If the
    // outside counted as 0, only (1, 1) would remain.
    EXPECT_EQ(dst.Read(), Square(7, 7, 0, 0, 1, 1));
    const float unit[4] = {1, 0, 0, 1};
    vgMorphologyTVX(dst.handle, src.handle, VG_TRUE, unit, 1, 1);
    EXPECT_EQ(dst.Read(), Square(7, 7, 0, 0, 1, 1));
}

TEST_F(MorphologyTest, RadiusZeroAndZeroAxesCopyTheConvertedSource) {
    FilterImage src(VG_sRGBA_8888, 3, 2);
    std::vector<uint32_t> pixels = {0x80FF0000u, 0xFF00FF00u, 0x400000FFu, 0u, 0xFF123456u, 0xC0808080u};
    src.Write(pixels);
    FilterImage dst(VG_sARGB_8888, 3, 2);
    // With both radii 0 the window is the pixel alone, so what remains is the conversion from RGBA
    // to ARGB order, and erosion and dilation would agree.
    vgMorphologyTVX(dst.handle, src.handle, VG_TRUE, nullptr, 0, 0);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(dst.Read(), pixels);
    const float zero[4] = {0, 0, 0, 0};
    // Clears the earlier result, which holds the same pixels and would let a call that wrote
    // nothing pass.
    dst.Fill(0u);
    // Zero axes fold every kernel position back onto the centre pixel, so radius 4 changes
    // nothing.
    vgMorphologyTVX(dst.handle, src.handle, VG_FALSE, zero, 4, 4);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(dst.Read(), pixels);
}

TEST_F(MorphologyTest, HugeRadiusActsAsTheImageSize) {
    FilterImage src(VG_sARGB_8888, 5, 3);
    FilterImage a(VG_sARGB_8888, 5, 3);
    FilterImage b(VG_sARGB_8888, 5, 3);
    src.Write(Square(5, 3, 1, 1, 1, 1));
    vgMorphologyTVX(a.handle, src.handle, VG_FALSE, nullptr, 5, 3);
    // Taken literally, this radius would need a padded line of 5 + 2 * 2147483647 pixels, which
    // does not fit in 32 bits. It has to be limited to the image side first; radii 5 and 3 already
    // reach every pixel from anywhere.
    vgMorphologyTVX(b.handle, src.handle, VG_FALSE, nullptr, 0x7FFFFFFF, 0x7FFFFFFF);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(a.Read(), b.Read());
    EXPECT_EQ(a.Read(), std::vector<uint32_t>(15, kWhite));
}

TEST_F(MorphologyTest, DestinationMayBeTheSource) {
    FilterImage img(VG_sARGB_8888, 6, 5);
    FilterImage copy(VG_sARGB_8888, 6, 5);
    FilterImage separate(VG_sARGB_8888, 6, 5);
    TestRandom random(3);
    std::vector<uint32_t> pixels(30);
    for (uint32_t& p : pixels) p = random.Next();
    img.Write(pixels);
    copy.Write(pixels);
    // The separate run supplies the expected pixels. The run in place can match it only if no
    // window reads a pixel that has already been replaced by a result.
    vgMorphologyTVX(separate.handle, copy.handle, VG_TRUE, nullptr, 2, 1);
    vgMorphologyTVX(img.handle, img.handle, VG_TRUE, nullptr, 2, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(img.Read(), separate.Read());
}

TEST_F(MorphologyTest, RegionIsTheSmallerSize) {
    FilterImage src(VG_sARGB_8888, 4, 4);
    src.Write(Square(4, 4, 3, 3, 3, 3));
    // A smaller destination is filled completely, from the source's pixels around each one.
    FilterImage small(VG_sARGB_8888, 3, 3);
    vgMorphologyTVX(small.handle, src.handle, VG_FALSE, nullptr, 1, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // The region is 3 x 3: the source pixel at (3, 3) lies outside it and counts for nothing.
    EXPECT_EQ(small.Read(), std::vector<uint32_t>(9, 0u));
    // A larger destination keeps its pixels outside the source's size.
    FilterImage large(VG_sARGB_8888, 5, 5);
    large.Fill(0x11223344u);
    vgMorphologyTVX(large.handle, src.handle, VG_FALSE, nullptr, 1, 1);
    // Here the region is 4 x 4, so the white pixel at (3, 3) takes part and reaches (2, 2). Column
    // 4 and row 4 lie beyond the source and keep the fill value.
    EXPECT_EQ(large.Get(2, 2), kWhite);
    EXPECT_EQ(large.Get(4, 0), 0x11223344u);
    EXPECT_EQ(large.Get(0, 4), 0x11223344u);
}

TEST_F(MorphologyTest, ChannelsComparedInTheWorkingFormatAndMasked) {
    // Premultiplied comparison: (alpha 128, red 255) premultiplies to red 128, below 200.
    FilterImage src(VG_sARGB_8888, 2, 1);
    src.Write({0x80FF0000u, 0xFFC80000u});
    FilterImage dst(VG_sARGB_8888_PRE, 2, 1);
    vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, VG_TRUE);
    vgMorphologyTVX(dst.handle, src.handle, VG_FALSE, nullptr, 1, 0);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // Alpha is the larger of 128 and 255, red the larger of 128 and 200. Comparing colours that
    // are not premultiplied would pick red 255 instead.
    EXPECT_EQ(dst.Get(0, 0, VG_sARGB_8888_PRE), 0xFFC80000u);
    // The setting stays in the context, so it is put back before the masked call.
    vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, VG_FALSE);
    // Only alpha selected: the colour of the destination stays.
    FilterImage masked(VG_sARGB_8888, 2, 1);
    masked.Fill(0x10203040u);
    vgSeti(VG_FILTER_CHANNEL_MASK, VG_ALPHA);
    vgMorphologyTVX(masked.handle, src.handle, VG_FALSE, nullptr, 1, 0);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // Alpha becomes 255, the larger of the two source alphas, while 203040 survives from the fill.
    EXPECT_EQ(masked.Get(0, 0), 0xFF203040u);
}

TEST_F(MorphologyTest, ErrorsAndOutOfMemoryWriteNothing) {
    FilterImage src(VG_sARGB_8888, 4, 4);
    FilterImage dst(VG_sARGB_8888, 4, 4);
    src.Fill(kWhite);
    dst.Fill(0x12345678u);
    vgMorphologyTVX(dst.handle, 0, VG_TRUE, nullptr, 1, 1);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    vgMorphologyTVX(dst.handle, src.handle, VG_TRUE, nullptr, -1, 1);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgMorphologyTVX(dst.handle, src.handle, VG_TRUE, nullptr, 1, INT32_MIN);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // The fifth element gives room for four floats starting two bytes in (2 + 16 = 18 of 20
    // bytes). The aligned start guarantees that this address is misaligned for a float.
    alignas(4) float axes[5] = {1, 0, 0, 1, 0};
    vgMorphologyTVX(dst.handle, src.handle, VG_TRUE,
                    reinterpret_cast<const float*>(reinterpret_cast<const char*>(axes) + 2), 1, 1);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // The temporary image, then the line buffer, cannot be allocated.
    for (int64_t failing : {1, 2}) {
        // The argument picks which allocation fails, counted from this point. It is set back to 0
        // right after the call so that later allocations succeed.
        AllocFaultInjectSet(failing);
        vgMorphologyTVX(dst.handle, src.handle, VG_TRUE, nullptr, 1, 1);
        AllocFaultInjectSet(0);
        EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR) << failing;
    }
    {
        // The image is bound as the drawing surface for this block only; the binding ends before
        // the pixels are read back.
        ImageBoundAsSurface bound(context, surface, dst.handle);
        vgMorphologyTVX(dst.handle, src.handle, VG_TRUE, nullptr, 1, 1);
        EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    }
    // One comparison covers every failed call above: whichever step gave up, the destination must
    // still hold its fill.
    EXPECT_EQ(dst.Read(), std::vector<uint32_t>(16, 0x12345678u));
}

TEST_F(MorphologyTest, LargestImageSidesAndRadii) {
    // A row of the largest width and a column of the largest height: the line buffers span the
    // whole side, and a radius beyond it acts as the side.
    for (int32_t w : {23170, 1}) {
        int32_t h = w == 1 ? 23170 : 1;
        FilterImage src(VG_sARGB_8888, w, h);
        FilterImage dst(VG_sARGB_8888, w, h);
        src.Fill(0u);
        // The only white pixel sits at the far end, so it reaches (0, 0) only if the window spans
        // the entire side.
        src.Set(w - 1, h - 1, kWhite);
        vgMorphologyTVX(dst.handle, src.handle, VG_FALSE, nullptr, 0x7FFFFFFF, 0x7FFFFFFF);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_EQ(dst.Get(0, 0), kWhite);
        const float unit[4] = {1, 0, 0, 1};
        vgMorphologyTVX(dst.handle, src.handle, VG_TRUE, unit, 1, 1);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        // The white pixel has a 0 neighbour on its inner side, so erosion removes it even though
        // the samples beyond the edge count as white.
        EXPECT_EQ(dst.Get(w - 1, h - 1), 0u);
        EXPECT_EQ(dst.Get(0, 0), 0u);
    }
}

TEST_F(MorphologyTest, EveryFormatAsSourceAndDestination) {
    std::vector<VGImageFormat> formats = AllImageFormats();
    // Pins the length of the list, so that a format dropped from it cannot go unnoticed.
    ASSERT_EQ(formats.size(), 40u);
    const float unit[4] = {1, 0, 0, 1};
    for (VGImageFormat format : formats) {
        // Nine columns make a row of a one-bit format run into a second byte.
        FilterImage src(format, 9, 3);
        FilterImage dst(format, 9, 3);
        src.Write(Square(9, 3, 4, 1, 4, 1));
        vgMorphologyTVX(dst.handle, src.handle, VG_FALSE, nullptr, 1, 1);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR) << format;
        FilterImage sampled(format, 9, 3);
        vgMorphologyTVX(sampled.handle, src.handle, VG_FALSE, unit, 1, 1);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR) << format;
        EXPECT_EQ(sampled.Read(), dst.Read()) << format;
        // Expected values are read from the source in the same format, because many formats cannot
        // hold white and transparent black exactly as written. (3, 0) is a corner of the grown
        // square; (1, 1) is two columns clear of it.
        EXPECT_EQ(dst.Get(3, 0), src.Get(4, 1)) << format;
        EXPECT_EQ(dst.Get(1, 1), src.Get(0, 0)) << format;
    }
}

}  // namespace
