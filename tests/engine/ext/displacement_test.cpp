/*
 * Checks the displacement map filter at three levels: the fixed-point helpers, the worker that
 * takes image objects, and the public entry point that takes handles. A map channel and a 16.16
 * scale give an offset, the offset moves a pixel's centre to a source index, and the tiling mode
 * decides what an index beyond the source reads. Where the map is one flat colour the whole image
 * moves by one known amount, so a few pixels are enough to prove the result. The fill colour and
 * the filter format are context state and are set before the calls they affect.
 */
#include "engine/ext/displacement.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <vector>

#include "engine/ext/ext_lookup.h"
#include "support/engine_fixture.h"
#include "support/filter_images.h"
#include "support/image_rig.h"

namespace {

// The expected offsets fit scale * (channel * 256 - 32640) / 65280, so channel 128 gives 128 /
// 65280 of the scale and 255 gives exactly half. Huge and infinite scales saturate at the ends of
// int32_t.
TEST(DisplacementKernelTest, OffsetsInFixedPoint) {
    EXPECT_EQ(DisplacementScale(1.0f), 65536);
    EXPECT_EQ(DisplacementScale(-0.5f), -32768);
    EXPECT_EQ(DisplacementScale(1e30f), INT32_MAX);
    EXPECT_EQ(DisplacementScale(-INFINITY), INT32_MIN);
    // 128 is about 0.002 pixel from the centre; 255 and 0 move half the scale either way.
    EXPECT_EQ(DisplacementOffset(128, 65536), 128);
    EXPECT_EQ(DisplacementOffset(255, 10 * 65536), 5 * 65536);
    EXPECT_EQ(DisplacementOffset(0, 10 * 65536), -5 * 65536);
    // The largest scales need the 64-bit product.
    EXPECT_EQ(DisplacementOffset(255, INT32_MAX), (int64_t)32640 * INT32_MAX / 65280);
    // Both factors are negative, -32640 and -2^31, so the offset is positive: 1073741824, one more
    // than INT32_MAX gives with channel 255.
    EXPECT_EQ(DisplacementOffset(0, INT32_MIN), (int64_t)32640 * 2147483648ll / 65280);
    EXPECT_EQ(DisplacedIndex(3, 128), 3);
    EXPECT_EQ(DisplacedIndex(3, 5 * 65536), 8);
    // The index is taken from the pixel centre, 32768 in 16.16: 32768 - 32769 = -1, which floors
    // to pixel -1. Truncating towards zero would give 0 and hide the step over the edge from the
    // tiling mode.
    EXPECT_EQ(DisplacedIndex(0, -32769), -1);  // floors below zero
    EXPECT_EQ(DisplacementChannel(0x11223344u, VG_RED), 0x22u);
    EXPECT_EQ(DisplacementChannel(0x11223344u, VG_GREEN), 0x33u);
    EXPECT_EQ(DisplacementChannel(0x11223344u, VG_BLUE), 0x44u);
    EXPECT_EQ(DisplacementChannel(0x11223344u, VG_ALPHA), 0x11u);
}

class DisplacementTest : public EngineFixture {
protected:
    // A row of distinct opaque pixels, 8 x 2.
    static std::vector<uint32_t> Ramp() {
        std::vector<uint32_t> pixels(16);
        // i stays below 16, so i * 0x10 fits in a byte and no channel carries into the next: pixel
        // 5 is 0xFF505050. The index is y * 8 + x, so row 1 starts at 8.
        for (uint32_t i = 0; i < 16; ++i) pixels[i] = 0xFF000000u | (i * 0x101010u);
        return pixels;
    }
};

TEST_F(DisplacementTest, FoundByName) {
    EXPECT_EQ(EngineGetProcAddress("vgDisplacementMapTVX"), reinterpret_cast<EngineProc>(vgDisplacementMapTVX));
}

TEST_F(DisplacementTest, FlatHalfMapMovesNothing) {
    FilterImage src(VG_sARGB_8888, 8, 2);
    FilterImage map(VG_sARGB_8888, 8, 2);
    FilterImage dst(VG_sARGB_8888, 8, 2);
    src.Write(Ramp());
    map.Fill(0xFF808080u);
    vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_FILL, VG_RED, VG_GREEN, 1, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(dst.Read(), Ramp());
    // Scales of 0 copy too, whatever the map says.
    map.Fill(0xFFFF00FFu);
    // Red 255 and blue 255 with green 0 would shift the image both ways at any large scale, so an
    // exact copy shows that the zero scale cancels the map.
    vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_FILL, VG_RED, VG_GREEN, 0, 0);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(dst.Read(), Ramp());
}

TEST_F(DisplacementTest, FullChannelMovesHalfTheScaleAndTilingFillsBeyond) {
    for (VGImageFormat format : {VG_sARGB_8888, VG_sRGBA_8888}) {  // direct and sampled reads
        FilterImage src(format, 8, 2);
        FilterImage map(VG_sARGB_8888, 8, 2);
        FilterImage dst(VG_sARGB_8888, 8, 2);
        src.Write(Ramp());
        map.Fill(0xFFFF8080u);  // red 255: 5 pixels right with scale 10; green 128: stays
        std::vector<uint32_t> ramp = Ramp();
        vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_FILL, VG_RED, VG_GREEN, 10, 1);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                // Column 2 reads column 7, the last one; from column 3 on the read lies beyond the
                // source and gives the transparent default fill.
                uint32_t expected = x + 5 < 8 ? ramp[(size_t)y * 8 + x + 5] : 0u;
                EXPECT_EQ(dst.Get(x, y), expected) << format << " " << x << " " << y;
            }
        }
        vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_PAD, VG_RED, VG_GREEN, 10, 1);
        EXPECT_EQ(dst.Get(7, 1), ramp[15]);
        EXPECT_EQ(dst.Get(3, 0), ramp[7]);
        // Column 4 reads column 9. Repeat takes 9 - 8 = 1, reflect mirrors it to 15 - 9 = 6.
        vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_REPEAT, VG_RED, VG_GREEN, 10, 1);
        EXPECT_EQ(dst.Get(4, 0), ramp[1]);
        vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_REFLECT, VG_RED, VG_GREEN, 10, 1);
        EXPECT_EQ(dst.Get(4, 0), ramp[6]);
        // A channel of 0 moves left; the fill colour stands for what lies beyond.
        const VGfloat fill[4] = {1, 0, 0, 1};
        vgSetfv(VG_TILE_FILL_COLOR, 4, fill);
        map.Fill(0xFF008080u);
        vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_FILL, VG_RED, VG_GREEN, 10, 1);
        EXPECT_EQ(dst.Get(5, 0), ramp[0]);
        EXPECT_EQ(dst.Get(4, 0), 0xFFFF0000u);
        // The fill colour outlives the call, and the second format's first check expects a
        // transparent fill, so it is put back here.
        const VGfloat clear[4] = {0, 0, 0, 0};
        vgSetfv(VG_TILE_FILL_COLOR, 4, clear);
    }
}

TEST_F(DisplacementTest, MapReadInTheFilterWorkingClass) {
    FilterImage src(VG_sARGB_8888, 8, 1);
    FilterImage map(VG_sARGB_8888, 8, 1);
    FilterImage dst(VG_sARGB_8888, 8, 1);
    std::vector<uint32_t> ramp = Ramp();
    src.Write(std::vector<uint32_t>(ramp.begin(), ramp.begin() + 8));
    map.Fill(0x80FF8080u);
    // Straight: red 255 moves 5 pixels; premultiplied: red 128 stays.
    vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_FILL, VG_RED, VG_GREEN, 10, 1);
    EXPECT_EQ(dst.Get(0, 0), ramp[5]);
    // Premultiplying by alpha 0x80 turns red 255 into 128 and green 128 into 64. Green then moves
    // about a quarter pixel at scale 1, which from the pixel centre still falls in the same row.
    vgSeti(VG_FILTER_FORMAT_PREMULTIPLIED, VG_TRUE);
    vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_FILL, VG_RED, VG_GREEN, 10, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(dst.Get(0, 0), ramp[0]);
}

TEST_F(DisplacementTest, RegionAndExtremeScales) {
    FilterImage src(VG_sARGB_8888, 4, 4);
    FilterImage map(VG_sARGB_8888, 4, 4);
    FilterImage dst(VG_sARGB_8888, 6, 3);
    src.Fill(0xFF112233u);
    map.Fill(0xFFFF0000u);
    dst.Fill(0x01020304u);
    // Red 255 and blue 0 push x and y in opposite directions. With a one-colour source and
    // padding, whatever index results must still give that colour, so a wrapped index or an
    // out-of-range read would show.
    for (float scale : {1e30f, -1e30f, NAN, INFINITY, -INFINITY}) {
        vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_PAD, VG_RED, VG_BLUE, scale, scale);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR) << scale;
        EXPECT_EQ(dst.Get(0, 0), 0xFF112233u) << scale;
    }
    // Outside the 4 x 3 region nothing is written.
    EXPECT_EQ(dst.Get(4, 0), 0x01020304u);
    EXPECT_EQ(dst.Get(5, 2), 0x01020304u);
}

TEST_F(DisplacementTest, ArgumentChecks) {
    FilterImage src(VG_sARGB_8888, 4, 4);
    FilterImage map(VG_sARGB_8888, 4, 4);
    FilterImage other(VG_sARGB_8888, 4, 3);
    FilterImage dst(VG_sARGB_8888, 4, 4);
    // The pattern must survive the whole table below, which proves that a refused call leaves the
    // destination untouched.
    dst.Fill(0x12345678u);
    src.Fill(0xFFFFFFFFu);
    map.Fill(0xFF808080u);
    struct Case {
        VGImage dst, src, map;
        VGTilingMode tiling;
        VGImageChannel x, y;
        VGErrorCode error;
    } cases[] = {
        {0, src.handle, map.handle, VG_TILE_PAD, VG_RED, VG_RED, VG_BAD_HANDLE_ERROR},
        {dst.handle, 0, map.handle, VG_TILE_PAD, VG_RED, VG_RED, VG_BAD_HANDLE_ERROR},
        {dst.handle, src.handle, 0, VG_TILE_PAD, VG_RED, VG_RED, VG_BAD_HANDLE_ERROR},
        {dst.handle, src.handle, map.handle, (VGTilingMode)0x1D04, VG_RED, VG_RED, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst.handle, src.handle, map.handle, (VGTilingMode)0x1CFF, VG_RED, VG_RED, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst.handle, src.handle, map.handle, VG_TILE_PAD, (VGImageChannel)(VG_RED | VG_GREEN), VG_RED,
         VG_ILLEGAL_ARGUMENT_ERROR},
        {dst.handle, src.handle, map.handle, VG_TILE_PAD, VG_RED, (VGImageChannel)0, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst.handle, dst.handle, map.handle, VG_TILE_PAD, VG_RED, VG_RED, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst.handle, src.handle, dst.handle, VG_TILE_PAD, VG_RED, VG_RED, VG_ILLEGAL_ARGUMENT_ERROR},
        {dst.handle, src.handle, other.handle, VG_TILE_PAD, VG_RED, VG_RED, VG_ILLEGAL_ARGUMENT_ERROR},
    };
    // vgGetError clears the error it returns, so one case cannot leak its error into the next.
    for (const Case& c : cases) {
        vgDisplacementMapTVX(c.dst, c.src, c.map, c.tiling, c.x, c.y, 1, 1);
        EXPECT_EQ(vgGetError(), c.error);
    }
    EXPECT_EQ(dst.Read(), std::vector<uint32_t>(16, 0x12345678u));
    // The source may serve as its own map.
    vgDisplacementMapTVX(dst.handle, src.handle, src.handle, VG_TILE_PAD, VG_ALPHA, VG_ALPHA, 0, 0);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(dst.Get(1, 1), 0xFFFFFFFFu);
    {
        // The binding lasts for this block only; while the map is a drawing surface the call must
        // refuse it, although the same arguments are otherwise valid.
        ImageBoundAsSurface bound(context, surface, map.handle);
        vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_PAD, VG_RED, VG_RED, 1, 1);
        EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    }
}

TEST_F(DisplacementTest, LargestImageSides) {
    for (int32_t w : {23170, 1}) {
        int32_t h = w == 1 ? 23170 : 1;
        FilterImage src(VG_sARGB_8888, w, h);
        FilterImage map(VG_sARGB_8888, w, h);
        FilterImage dst(VG_sARGB_8888, w, h);
        src.Fill(0xFF0000FFu);
        // The largest scale saturates to 32767.99 in 16.16: a full channel moves 16384 pixels.
        src.Set(w == 1 ? 0 : 16384, h == 1 ? 0 : 16384, 0xFFFF0000u);
        map.Fill(0xFFFFFFFFu);
        // Half of INT32_MAX is 1073741823, just under 16384 pixels. Adding the half pixel of the
        // centre, 32768, carries it to index 16384, where the red pixel was set; pixel 1 reads
        // 16385 and stays blue. On the side of length 1 padding brings the index back to 0.
        vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_PAD, VG_RED, VG_GREEN, 1e30f, 1e30f);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_EQ(dst.Get(0, 0), 0xFFFF0000u);
        EXPECT_EQ(dst.Get(w == 1 ? 0 : 1, h == 1 ? 0 : 1), 0xFF0000FFu);
    }
}

TEST_F(DisplacementTest, ChildImageOffsetsAreHonoured) {
    // Source and map as 2 x 2 views at (1, 1) of 4 x 3 roots, one in a sampled format.
    for (VGImageFormat format : {VG_sARGB_8888, VG_sRGBA_8888}) {
        TestImage root(format, 4, 3);
        TestImage mapRoot(VG_sARGB_8888, 4, 3);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 4; ++x) {
                uint32_t v = (uint32_t)(y * 16 + x);
                // The low byte names the root position, row in the high digit and column in the
                // low one, so 0x12 is row 1, column 2. The RGBA word carries the same value in its
                // blue byte.
                root.Set(x, y, format == VG_sARGB_8888 ? 0xFF000000u | v : (v << 8) | 0xFFu);
                mapRoot.Set(x, y, 0xFF808080u);
            }
        }
        mapRoot.Set(2, 1, 0xFFFF8080u);  // view pixel (1, 0): one pixel right, beyond the view
        ImageObject src = ImageView(&root.image, 1, 1, 2, 2);
        ImageObject map = ImageView(&mapRoot.image, 1, 1, 2, 2);
        TestImage out(VG_sARGB_8888, 2, 2);
        // With scale 2 a red of 255 moves one pixel. View pixel (1, 0) therefore asks for column
        // 2, and padding must stop at column 1 of the view; stopping at the root's edge would
        // return 0x13.
        DisplacementMapWorker(&out.image, &src, &map, VG_TILE_PAD, VG_RED, VG_GREEN, 2, 2, context);
        EXPECT_EQ(out.Get(0, 0), 0xFF000011u) << format;
        EXPECT_EQ(out.Get(1, 0), 0xFF000012u) << format;  // padded at the view's edge
        EXPECT_EQ(out.Get(0, 1), 0xFF000021u) << format;
    }
}

TEST_F(DisplacementTest, EveryFormatAsSourceMapAndDestination) {
    for (VGImageFormat format : AllImageFormats()) {
        FilterImage src(format, 5, 3);
        FilterImage map(format, 5, 3);
        FilterImage dst(format, 5, 3);
        src.Fill(0xFFFFFFFFu);
        map.Fill(0u);
        // A red of 0 moves 2 pixels left with scale 4, so column 1 reads beyond the edge and
        // takes the transparent fill; the alpha-only formats read red 255 and move right.
        vgDisplacementMapTVX(dst.handle, src.handle, map.handle, VG_TILE_FILL, VG_RED, VG_ALPHA, 4, 0);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR) << format;
        // A cleared image of the same format shows how transparent black reads back there, since a
        // format without alpha cannot return a zero alpha.
        FilterImage clear(format, 5, 3);
        clear.Fill(0u);
        // The map's own readback decides the direction, so no list of alpha-only formats is
        // needed. When moving right, columns 1 and 2 read 3 and 4, still inside the width of 5.
        bool movesLeft = ((map.Get(1, 1) >> 16) & 255u) == 0;
        EXPECT_EQ(dst.Get(2, 1), src.Get(2, 1)) << format;
        EXPECT_EQ(dst.Get(1, 1), movesLeft ? clear.Get(1, 1) : src.Get(1, 1)) << format;
    }
}

}  // namespace
