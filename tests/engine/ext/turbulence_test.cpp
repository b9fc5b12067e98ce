/*
 * Checks the noise from the inside out: the random sequence and seed rule, the tables built from
 * them, the frequency adjustment for stitching, and then the pixels vgTurbulenceTVX writes. After
 * the destination the call takes octaves, seed, stitch flag, fractal flag, offset, scale and
 * frequency, in that order. Colours are compared with fixed numbers only when both working format
 * and image are linear, since an sRGB image passes them through a table. Zero frequency gives a
 * flat picture of known value, which the format and size tests use where they need an exact
 * result.
 */
#include "engine/ext/turbulence.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "engine/base/pixel_formats.h"
#include "engine/ext/ext_lookup.h"
#include "support/engine_fixture.h"
#include "support/filter_images.h"

namespace {

TEST(TurbulenceTablesTest, GeneratorAndSeeds) {
    // The minimal standard generator from 1.
    EXPECT_EQ(PerlinRandom(1), 16807);
    EXPECT_EQ(PerlinRandom(16807), 282475249);
    EXPECT_EQ(PerlinRandom(282475249), 1622650073);
    EXPECT_EQ(PerlinRandom(1622650073), 984943658);
    // The generator needs a state from 1 to 2147483646, because 0 would repeat forever and the
    // modulus is equivalent to 0. So 0 is raised to 1, -5 becomes 5 + 1 = 6, and 2147483647 drops
    // by one. For INT32_MIN the remainder by 2147483646 is 2, which gives 3.
    EXPECT_EQ(PerlinSeed(0), 1);
    EXPECT_EQ(PerlinSeed(-5), 6);
    EXPECT_EQ(PerlinSeed(INT32_MIN), 3);
    EXPECT_EQ(PerlinSeed(2147483647), 2147483646);
}

TEST(TurbulenceTablesTest, TablesOfSeedOne) {
    // Values computed independently from the published initialisation, in double precision.
    PerlinTables tables;
    PerlinTablesInit(&tables, 1);
    const int32_t lattice[8] = {190, 142, 200, 122, 63, 159, 188, 173};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(tables.lattice[i], lattice[i]) << i;
    EXPECT_EQ(tables.lattice[255], 240);
    // The indices are channel, lattice entry and x or y component. Each pair is a unit vector:
    // 0.99599 squared plus 0.08946 squared is 1.
    EXPECT_NEAR(tables.gradient[0][0][0], 0.9959903964832638, 1e-6);
    EXPECT_NEAR(tables.gradient[0][0][1], -0.08946021525298777, 1e-6);
    EXPECT_NEAR(tables.gradient[1][17][0], -0.879291966536774, 1e-6);
    EXPECT_NEAR(tables.gradient[1][17][1], -0.4762831485407526, 1e-6);
    EXPECT_NEAR(tables.gradient[3][255][0], 0.18226100971715328, 1e-6);
    EXPECT_NEAR(tables.gradient[3][255][1], -0.9832501840004322, 1e-6);
    // The second half repeats the first, two entries beyond included.
    for (int i = 0; i < 258; ++i) {
        // The repeated entries let a sum of a table value and a cell coordinate run past 255
        // without being wrapped first.
        EXPECT_EQ(tables.lattice[256 + i], tables.lattice[i]);
        EXPECT_EQ(tables.gradient[2][256 + i][1], tables.gradient[2][i][1]);
    }
    PerlinTables zero;
    PerlinTablesInit(&zero, 0);
    // Seeds 0 and 1 must give the same tables. The objects start uninitialised, so equal bytes
    // also require the initialisation to write all of them.
    EXPECT_EQ(memcmp(&zero, &tables, sizeof(tables)), 0);
    PerlinTables minusFive, six;
    PerlinTablesInit(&minusFive, -5);
    PerlinTablesInit(&six, 6);
    EXPECT_EQ(memcmp(&minusFive, &six, sizeof(six)), 0);
}

TEST(TurbulenceTablesTest, StitchingFrequency) {
    // A tile must hold a whole number of cells. At 0.013 a tile of 100 holds 1.3 and settles at 1,
    // while 0.018 gives 1.8 and settles at 2.
    EXPECT_FLOAT_EQ(TurbulenceStitchFrequency(0.013f, 100.0f), 0.01f);
    EXPECT_FLOAT_EQ(TurbulenceStitchFrequency(0.018f, 100.0f), 0.02f);
    EXPECT_EQ(TurbulenceStitchFrequency(0.0f, 100.0f), 0.0f);
    // Below one cell per tile the lower choice is 0, so the higher one is taken.
    EXPECT_FLOAT_EQ(TurbulenceStitchFrequency(0.001f, 100.0f), 0.01f);
    TurbulenceParams params;
    TurbulenceParamsInit(&params, 3, true, 0.013f, 0.0f, 100, 50);
    // The counts are cells per tile after the adjustment: 100 * 0.01 = 1 across, and 0 down
    // because that frequency is 0.
    EXPECT_EQ(params.stitchWidth, 1);
    EXPECT_EQ(params.stitchHeight, 0);
    TurbulenceParamsInit(&params, 1000000, false, 0.5f, 0.5f, 10, 10);
    EXPECT_EQ(params.numOctaves, TURBULENCE_MAX_OCTAVES);
}

// One call and one pixel of its result. The image size is also the tile size when stitching;
// expected holds red, green, blue and alpha in that order.
struct NoiseCase {
    int32_t seed;
    float fx, fy;
    int32_t octaves;
    bool fractal, stitch;
    int32_t width, height, x, y;
    uint32_t expected[4];
};

class TurbulenceTest : public EngineFixture {};

TEST_F(TurbulenceTest, FoundByName) {
    EXPECT_EQ(EngineGetProcAddress("vgTurbulenceTVX"), reinterpret_cast<EngineProc>(vgTurbulenceTVX));
}

TEST_F(TurbulenceTest, PixelsMatchTheReferenceAlgorithm) {
    // Expected values from an independent double-precision evaluation of the published
    // algorithm; single precision may differ by one step.
    const NoiseCase cases[] = {
        {7, 0.05f, 0.08f, 3, true, false, 16, 16, 3, 5, {132, 83, 161, 78}},
        {7, 0.05f, 0.08f, 3, false, false, 16, 16, 3, 5, {76, 90, 88, 99}},
        {-5, 0.13f, 0.07f, 4, false, true, 20, 10, 17, 9, {110, 152, 46, 67}},
        {12345, 0.2f, 0.2f, 2, true, true, 10, 10, 9, 9, {153, 107, 84, 168}},
    };
    for (const NoiseCase& c : cases) {
        FilterImage dst(VG_lARGB_8888, c.width, c.height);  // linear: values stored as computed
        vgSeti(VG_FILTER_FORMAT_LINEAR, VG_TRUE);
        vgTurbulenceTVX(dst.handle, c.octaves, c.seed, c.stitch ? VG_TRUE : VG_FALSE, c.fractal ? VG_TRUE : VG_FALSE, 0, 0,
                        1, 1, c.fx, c.fy);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        uint32_t p = dst.Get(c.x, c.y, VG_lARGB_8888);
        // The pixel is packed with alpha on top, so it is taken apart into the order used by
        // expected.
        uint32_t got[4] = {(p >> 16) & 255u, (p >> 8) & 255u, p & 255u, p >> 24};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR((int)got[k], (int)c.expected[k], 1) << c.seed << " channel " << k;
    }
}

TEST_F(TurbulenceTest, RepeatableAndOffsetAndScaleMovePoints) {
    FilterImage a(VG_sARGB_8888, 8, 8);
    FilterImage b(VG_sARGB_8888, 8, 8);
    vgTurbulenceTVX(a.handle, 2, 99, VG_FALSE, VG_TRUE, 0, 0, 1, 1, 0.1f, 0.1f);
    vgTurbulenceTVX(b.handle, 2, 99, VG_FALSE, VG_TRUE, 0, 0, 1, 1, 0.1f, 0.1f);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(a.Read(), b.Read());
    // Offset 2 and scale 1 shift the picture by two pixels.
    vgTurbulenceTVX(b.handle, 2, 99, VG_FALSE, VG_TRUE, 2, 0, 1, 1, 0.1f, 0.1f);
    for (int32_t y = 0; y < 8; ++y) {
        // Only six columns can be compared, since a has no column beyond x + 2 = 7. Whole-number
        // offsets give exactly the same points, so the pixels must be equal and not just close.
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(b.Get(x, y), a.Get(x + 2, y));
    }
    // Scale 2 reads the points of every second pixel.
    vgTurbulenceTVX(b.handle, 2, 99, VG_FALSE, VG_TRUE, 0, 0, 2, 2, 0.1f, 0.1f);
    EXPECT_EQ(b.Get(2, 3), a.Get(4, 6));
}

TEST_F(TurbulenceTest, ZeroFrequencyIsFlat) {
    FilterImage dst(VG_lARGB_8888, 5, 3);
    vgSeti(VG_FILTER_FORMAT_LINEAR, VG_TRUE);
    vgTurbulenceTVX(dst.handle, 4, 3, VG_TRUE, VG_TRUE, 0, 0, 1, 1, 0, 0);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // At frequency 0 every pixel falls on a lattice point, where the noise is 0. Fractal noise
    // maps that to one half, and 127.5 is stored as 128 in all four channels; the plain sum below
    // stays 0.
    EXPECT_EQ(dst.Read(VG_lARGB_8888), std::vector<uint32_t>(15, 0x80808080u));
    vgTurbulenceTVX(dst.handle, 4, 3, VG_FALSE, VG_FALSE, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(dst.Read(VG_lARGB_8888), std::vector<uint32_t>(15, 0u));
    // The straight linear result goes through the store: an sRGB destination gets the table.
    FilterImage srgb(VG_sARGB_8888, 2, 2);
    vgTurbulenceTVX(srgb.handle, 1, 3, VG_FALSE, VG_TRUE, 0, 0, 1, 1, 0, 0);
    uint32_t c = LinearToSrgbTable[128];
    // The table applies to the colours only; alpha keeps its linear 128.
    EXPECT_EQ(srgb.Get(1, 1), 0x80000000u | (c << 16) | (c << 8) | c);
}

TEST_F(TurbulenceTest, StitchedNoiseTiles) {
    // With stitching, the column past the right edge equals column 0: the pixel at x = width
    // (offset by the tile's width) matches the one at x = 0.
    FilterImage tile(VG_sARGB_8888, 16, 16);
    FilterImage shifted(VG_sARGB_8888, 16, 16);
    // A tile of 16 pixels would hold 1.92 cells across at 0.12, so the edges can meet only if the
    // frequency is adjusted to a whole number of cells.
    vgTurbulenceTVX(tile.handle, 3, 5, VG_TRUE, VG_FALSE, 0, 0, 1, 1, 0.12f, 0.2f);
    vgTurbulenceTVX(shifted.handle, 3, 5, VG_TRUE, VG_FALSE, 16, 0, 1, 1, 0.12f, 0.2f);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    int32_t differing = 0;
    for (int32_t y = 0; y < 16; ++y) differing += shifted.Get(0, y) != tile.Get(0, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(TurbulenceTest, ArgumentChecksAndBadNumbers) {
    FilterImage dst(VG_sARGB_8888, 4, 4);
    dst.Fill(0x12345678u);
    vgTurbulenceTVX(dst.handle, 0, 1, VG_FALSE, VG_FALSE, 0, 0, 1, 1, 0.1f, 0.1f);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgTurbulenceTVX(dst.handle, 1, 1, VG_FALSE, VG_FALSE, 0, 0, 1, 1, -0.1f, 0.1f);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgTurbulenceTVX(dst.handle, 1, 1, VG_FALSE, VG_FALSE, 0, 0, 1, 1, 0.1f, -INFINITY);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgTurbulenceTVX(0, 1, 1, VG_FALSE, VG_FALSE, 0, 0, 1, 1, 0.1f, 0.1f);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    // None of the four rejected calls may have touched the fill.
    EXPECT_EQ(dst.Read(), std::vector<uint32_t>(16, 0x12345678u));
    // NaN frequencies read as 0; huge offsets, scales, frequencies and octave counts still
    // finish and give defined pixels.
    vgTurbulenceTVX(dst.handle, 1, 1, VG_FALSE, VG_TRUE, 0, 0, 1, 1, NAN, NAN);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // Opposite corners agree because a frequency of 0 makes the picture flat.
    EXPECT_EQ(dst.Get(3, 3), dst.Get(0, 0));
    for (VGboolean stitch : {VG_FALSE, VG_TRUE}) {
        // Positive infinity is accepted as a frequency, unlike the negative one above. In the next
        // call 1e10 is already beyond the range of a 32-bit integer, so lattice coordinates cannot
        // come from a plain cast.
        vgTurbulenceTVX(dst.handle, 0x7FFFFFFF, INT32_MIN, stitch, VG_TRUE, 1e30f, -INFINITY, INFINITY, NAN, 3e38f,
                        INFINITY);
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
        vgTurbulenceTVX(dst.handle, 40, 1, stitch, VG_FALSE, 0, 0, 1, 1, 1e10f, 1e10f);
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    }
    {
        ImageBoundAsSurface bound(context, surface, dst.handle);
        vgTurbulenceTVX(dst.handle, 1, 1, VG_FALSE, VG_FALSE, 0, 0, 1, 1, 0.1f, 0.1f);
        EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    }
}

TEST_F(TurbulenceTest, EveryFormatIsFilledWhole) {
    for (VGImageFormat format : {VG_sRGB_565, VG_A_8, VG_BW_1, VG_sRGBA_4444, VG_lL_8}) {
        FilterImage dst(format, 7, 3);
        vgTurbulenceTVX(dst.handle, 1, 1, VG_FALSE, VG_TRUE, 0, 0, 1, 1, 0, 0);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR) << format;
    }
    // An A_8 destination receives the alpha channel: fractal noise of frequency 0 gives 128.
    FilterImage alpha(VG_A_8, 3, 1);
    vgTurbulenceTVX(alpha.handle, 1, 1, VG_FALSE, VG_TRUE, 0, 0, 1, 1, 0, 0);
    // Reads the stored byte of the third pixel, so no conversion on reading can hide a wrong
    // value.
    EXPECT_EQ(alpha.Object()->pixels[2], 128u);
}

TEST_F(TurbulenceTest, LargestImageSides) {
    for (int32_t w : {23170, 1}) {
        int32_t h = w == 1 ? 23170 : 1;
        FilterImage dst(VG_sARGB_8888, w, h);
        vgTurbulenceTVX(dst.handle, 1, 1, VG_TRUE, VG_TRUE, 0, 0, 1, 1, 0, 0);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        // Checks the last pixel of the longest row and then of the longest column; the alpha of
        // 128 shows that the fill reached the end.
        EXPECT_EQ(dst.Get(w - 1, h - 1) >> 24, 128u);
    }
}

TEST_F(TurbulenceTest, EveryFormatIsFilled) {
    for (VGImageFormat format : AllImageFormats()) {
        FilterImage dst(format, 9, 3);
        // Unlike the flat fills, this runs two octaves of stitched noise that varies from pixel to
        // pixel through the store of each format. Only the absence of an error is checked.
        vgTurbulenceTVX(dst.handle, 2, 4, VG_TRUE, VG_FALSE, 0, 0, 1, 1, 0.3f, 0.3f);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR) << format;
    }
}

}  // namespace
