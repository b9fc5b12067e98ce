/*
 * Checks vgLightingTVX, which treats a source image's alpha as a height map and writes diffuse and
 * specular images for a distant, point or spot light. The first tests call the building blocks
 * directly: the alpha readers, the normal at a pixel and the light setup. The later ones go
 * through the API with flat or simple surfaces whose brightness can be worked out by hand. A
 * destination of 0 means that result isn't wanted. The light parameters are a colour followed by
 * angles or positions, so an array's length depends on the light type.
 */
#include "engine/ext/lighting.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <vector>

#include "engine/ext/ext_lookup.h"
#include "support/engine_fixture.h"
#include "support/filter_images.h"
#include "support/image_rig.h"

namespace {

// Each case names a raw texel and the 0 to 255 alpha it must read as. Narrow fields are widened: 3
// in four bits gives 3 x 17 = 51, 0xA gives 170, and a single bit gives 0 or 255. Formats without
// alpha read 255 even when the texel is 0.
TEST(LightingKernelTest, AlphaReadersByFormat) {
    struct Case {
        VGImageFormat format;
        int32_t x;
        uint32_t raw;
        uint32_t alpha;
    } cases[] = {
        {VG_sRGBA_8888, 0, 0x11223344u, 0x44u},     {VG_lRGBA_8888_PRE, 1, 0x11223344u, 0x44u},
        {VG_sBGRA_8888, 0, 0x11223344u, 0x44u},     {VG_sARGB_8888, 1, 0x44112233u, 0x44u},
        {VG_sABGR_8888_PRE, 0, 0x44112233u, 0x44u}, {VG_sRGBA_5551, 0, 0x0001u, 255u},
        {VG_sRGBA_5551, 0, 0xFFFEu, 0u},            {VG_sRGBA_4444, 1, 0x0003u, 51u},
        {VG_sARGB_1555, 0, 0x8000u, 255u},          {VG_sABGR_1555, 0, 0x7FFFu, 0u},
        {VG_sARGB_4444, 1, 0xA000u, 170u},          {VG_A_8, 1, 0x7Bu, 0x7Bu},
        {VG_A_4, 0, 0x6u, 102u},                    {VG_A_4, 1, 0xFu, 255u},
        {VG_A_1, 1, 1u, 255u},                      {VG_A_1, 0, 0u, 0u},
        {VG_sRGBX_8888, 0, 0u, 255u},               {VG_sL_8, 0, 0u, 255u},
        {VG_BW_1, 1, 0u, 255u},                     {VG_sRGB_565, 0, 0u, 255u},
    };
    for (const Case& c : cases) {
        // The image is two pixels wide so that column 1 is tested too, which matters for VG_A_4
        // and VG_A_1, where neighbours share a byte.
        TestImage image(c.format, 2, 1);
        image.Set(c.x, 0, c.raw);
        EXPECT_EQ(SelectAlphaReader(c.format)(&image.image, c.x, 0), c.alpha) << c.format << " x " << c.x;
    }
}

// Height map a(x, y) = 10 x + 3 y in an A_8 image.
void FillRampAlpha(TestImage* image) {
    for (int32_t y = 0; y < image->image.height; ++y) {
        // The two slopes differ, so mixing up x and y changes the result. The largest value in the
        // 4 x 3 map is 36, well within a byte.
        for (int32_t x = 0; x < image->image.width; ++x) image->Set(x, y, (uint32_t)(10 * x + 3 * y));
    }
}

TEST(LightingKernelTest, SobelSumsAtCornersEdgesAndInterior) {
    TestImage map(VG_A_8, 4, 3);
    FillRampAlpha(&map);
    ReadAlpha read = SelectAlphaReader(VG_A_8);
    // At a border fewer neighbours take part, so the raw sum shrinks and its factor grows to
    // match. In every row sx x fx is 20 and sy x fy is 6, twice the slopes of 10 and 3: in the
    // interior 80 x 0.25, in a corner 30 x 0.6667. A plane therefore has the same normal
    // everywhere.
    struct Case {
        int32_t x, y, sx, sy;
        float fx, fy;
    } cases[] = {
        {0, 0, 30, 9, 0.6666667f, 0.6666667f},  // first corner
        {3, 0, 30, 9, 0.6666667f, 0.6666667f},
        {0, 2, 30, 9, 0.6666667f, 0.6666667f},
        {3, 2, 30, 9, 0.6666667f, 0.6666667f},
        {1, 0, 60, 12, 0.33333334f, 0.5f},      // first row
        {2, 2, 60, 12, 0.33333334f, 0.5f},      // last row
        {0, 1, 40, 18, 0.5f, 0.33333334f},      // first column
        {3, 1, 40, 18, 0.5f, 0.33333334f},      // last column
        {1, 1, 80, 24, 0.25f, 0.25f},           // interior
    };
    for (const Case& c : cases) {
        NormalSample s;
        LightingNormal(&s, read, &map.image, c.x, c.y);
        EXPECT_EQ(s.sx, c.sx) << c.x << "," << c.y;
        EXPECT_EQ(s.sy, c.sy) << c.x << "," << c.y;
        EXPECT_EQ(s.fx, c.fx) << c.x << "," << c.y;
        EXPECT_EQ(s.fy, c.fy) << c.x << "," << c.y;
        // The sample also carries the height at the pixel itself.
        EXPECT_EQ(s.a, 10 * c.x + 3 * c.y);
    }
    // One column: the missing neighbouring column is stood in for by the centre's own.
    TestImage column(VG_A_8, 1, 3);
    FillRampAlpha(&column);
    NormalSample s;
    LightingNormal(&s, read, &column.image, 0, 0);
    EXPECT_EQ(s.sx, 0);
    EXPECT_EQ(s.sy, 9);
    LightingNormal(&s, read, &column.image, 0, 1);
    EXPECT_EQ(s.sx, 0);
    EXPECT_EQ(s.sy, 18);  // 2 * (6 - 0) in the column plus the stand-in column once
    EXPECT_EQ(s.fy, 0.33333334f);
}

TEST(LightingKernelTest, LinearLightColour) {
    const float params[5] = {0.02f, 0.5f, 1.0f, 0, 90};
    LightSource light;
    // The flag asks for a colour in linear light. The three channels cover the curve: 0.02 lies on
    // its straight part and is divided by 12.92, 0.5 follows the power and comes to about 0.214,
    // and 1 stays 1.
    LightingSetup(&light, VG_LIGHT_DISTANT_TVX, params, true, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(light.color[0], 0.02f / 12.92f);
    EXPECT_NEAR(light.color[1], pow((0.5 + 0.0556) / 1.0556, 2.4), 1e-6);
    EXPECT_NEAR(light.color[2], 1.0f, 1e-6);
    // Exponents are clamped; a spot exponent of 1 skips the power.
    const float spot[12] = {1, 1, 1, 0, 0, 10, 0, 0, 0, 1, 30, 0};
    // After the colour come the position, the point aimed at, the spot exponent and the cone
    // angle. From (0, 0, 10) to the origin the unit direction is (0, 0, -1). The specular exponent
    // 0.5 is raised to 1, and 300 below is cut to 128.
    LightingSetup(&light, VG_LIGHT_SPOT_TVX, spot, false, 1, 1, 1, 0.5f);
    EXPECT_EQ(light.specularExponent, 1.0f);
    EXPECT_EQ(light.exponentFlag, 0u);
    EXPECT_EQ(light.spotDirection[2], -1.0f);
    LightingSetup(&light, VG_LIGHT_SPOT_TVX, spot, false, 1, 1, 1, 300);
    EXPECT_EQ(light.specularExponent, 128.0f);
    // pointsAt equal to the position gives no direction.
    const float same[12] = {1, 1, 1, 2, 2, 2, 2, 2, 2, 5, 30, 0};
    LightingSetup(&light, VG_LIGHT_SPOT_TVX, same, false, 1, 1, 1, 1);
    // The difference vector has length 0 and can't be normalised, so the direction must be zero
    // rather than NaN. The spot exponent is 5 here, so the flag for the power is set.
    EXPECT_EQ(light.spotDirection[0], 0.0f);
    EXPECT_EQ(light.spotDirection[2], 0.0f);
    EXPECT_EQ(light.exponentFlag, 1u);
}

class LightingTest : public EngineFixture {};

// White light at azimuth 0 and elevation 90, straight above. On a flat surface it gives full
// brightness, so the expected result is plain white.
const float kOverhead[5] = {1, 1, 1, 0, 90};

TEST_F(LightingTest, FoundByName) {
    EXPECT_EQ(EngineGetProcAddress("vgLightingTVX"), reinterpret_cast<EngineProc>(vgLightingTVX));
}

TEST_F(LightingTest, FlatSurfaceIsLitUniformly) {
    FilterImage src(VG_sARGB_8888, 5, 4);
    FilterImage diffuse(VG_sARGB_8888, 5, 4);
    FilterImage specular(VG_sARGB_8888, 5, 4);
    src.Fill(0xFF000000u);
    // Constant alpha means no slope, so the normal points straight at the light and both the
    // diffuse and the specular factor are 1.
    vgLightingTVX(diffuse.handle, specular.handle, src.handle, VG_LIGHT_DISTANT_TVX, kOverhead, 1, 1, 1, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(diffuse.Read(), std::vector<uint32_t>(20, 0xFFFFFFFFu));
    EXPECT_EQ(specular.Read(), std::vector<uint32_t>(20, 0xFFFFFFFFu));
    // Diffuse alone, half the constant and a grey light: one value everywhere.
    const float grey[5] = {0.5f, 0.5f, 0.5f, 30, 90};
    // 0.5 x 0.5 x 255 = 63.75 rounds to 64, or 0x40, with alpha at 255. The surface scale of 3 has
    // nothing to act on, and the azimuth of 30 has no effect with the light overhead.
    vgLightingTVX(diffuse.handle, 0, src.handle, VG_LIGHT_DISTANT_TVX, grey, 3, 0.5f, 0, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(diffuse.Read(), std::vector<uint32_t>(20, 0xFF404040u));
    // An X format reads alpha 255 everywhere: flat whatever the colour bytes say.
    FilterImage opaque(VG_sRGBX_8888, 5, 4);
    TestRandom random(5);
    std::vector<uint32_t> noise(20);
    for (uint32_t& p : noise) p = random.Next();
    opaque.Write(noise, VG_sRGBX_8888);
    // The scale of 5 would magnify any slope taken by mistake from the random bytes, including the
    // unused one.
    vgLightingTVX(diffuse.handle, 0, opaque.handle, VG_LIGHT_DISTANT_TVX, kOverhead, 5, 1, 0, 1);
    EXPECT_EQ(diffuse.Read(), std::vector<uint32_t>(20, 0xFFFFFFFFu));
}

TEST_F(LightingTest, LightBelowTheSurfaceGivesBlack) {
    FilterImage src(VG_sARGB_8888, 3, 3);
    FilterImage diffuse(VG_sARGB_8888, 3, 3);
    src.Fill(0xFF000000u);
    const float below[5] = {1, 1, 1, 0, -90};
    // The light direction is opposite to the normal, so the product is negative and must be
    // clamped to 0. The diffuse result stays opaque, hence black with alpha 255.
    vgLightingTVX(diffuse.handle, 0, src.handle, VG_LIGHT_DISTANT_TVX, below, 1, 1, 0, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(diffuse.Read(), std::vector<uint32_t>(9, 0xFF000000u));
}

TEST_F(LightingTest, PointLightFallsOffWithTheAngle) {
    // Light 10 above pixel (4, 0) of a flat, transparent surface (height 0): the diffuse value
    // at distance d along the row is 255 * 10 / sqrt(d^2 + 100).
    FilterImage src(VG_A_8, 9, 1);
    FilterImage diffuse(VG_sARGB_8888, 9, 1);
    src.Fill(0u, VG_A_8);
    const float point[6] = {1, 1, 1, 4, 0, 10};
    vgLightingTVX(diffuse.handle, 0, src.handle, VG_LIGHT_POINT_TVX, point, 1, 1, 0, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    for (int32_t x = 0; x < 9; ++x) {
        // At either end d is 4, which gives 2550 / sqrt(116) = 236.8, against 255 directly below
        // the light. The tolerance of 1 leaves room for rounding.
        double d = x - 4;
        double expected = 255.0 * 10.0 / sqrt(d * d + 100.0);
        uint32_t p = diffuse.Get(x, 0);
        EXPECT_EQ(p >> 24, 255u);
        EXPECT_NEAR((double)(p & 255u), expected, 1.0) << x;
    }
}

TEST_F(LightingTest, SpotLightCone) {
    FilterImage src(VG_A_8, 9, 1);
    FilterImage diffuse(VG_sARGB_8888, 9, 1);
    src.Fill(0u, VG_A_8);
    // Above pixel 4, pointing straight down, cone of 20 degrees: pixels more than
    // 10 * tan(20) = 3.6 away are outside.
    const float spot[12] = {1, 1, 1, 4, 0, 10, 4, 0, 0, 1, 20, 0};
    vgLightingTVX(diffuse.handle, 0, src.handle, VG_LIGHT_SPOT_TVX, spot, 1, 1, 0, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(diffuse.Get(4, 0), 0xFFFFFFFFu);
    // Pixel 1 is 3 away from the centre, an angle of 16.7 degrees, and still lit. Pixels 0 and 8
    // are 4 away, at 21.8 degrees, just outside the cone.
    EXPECT_NE(diffuse.Get(1, 0), 0xFF000000u);
    EXPECT_EQ(diffuse.Get(0, 0), 0xFF000000u);
    EXPECT_EQ(diffuse.Get(8, 0), 0xFF000000u);
    // Pointing away from the surface: everything is black; a cone of 90 or more lights every
    // point in front of the spot.
    const float away[12] = {1, 1, 1, 4, 0, 10, 4, 0, 20, 1, 30, 0};
    // The point aimed at has height 20, above the light at 10, so the beam goes upwards and the
    // whole surface is behind it.
    vgLightingTVX(diffuse.handle, 0, src.handle, VG_LIGHT_SPOT_TVX, away, 1, 1, 0, 1);
    EXPECT_EQ(diffuse.Read(), std::vector<uint32_t>(9, 0xFF000000u));
    const float wide[12] = {1, 1, 1, 4, 0, 10, 4, 0, 0, 1, 120, 0};
    vgLightingTVX(diffuse.handle, 0, src.handle, VG_LIGHT_SPOT_TVX, wide, 1, 1, 0, 1);
    // With the same downward aim as the first spot, the end pixels that were black there must now
    // be lit.
    for (int32_t x = 0; x < 9; ++x) EXPECT_NE(diffuse.Get(x, 0), 0xFF000000u) << x;
}

TEST_F(LightingTest, SpecularExponentClamps) {
    FilterImage src(VG_A_8, 6, 1);
    // Rising heights tilt the normals, so the specular factor is below 1 and the exponent has
    // something to change.
    src.Write({0, 50, 100, 150, 200, 250}, VG_A_8);
    // Premultiplied formats keep the colour as computed, so it can be compared with alpha without
    // a division in between.
    FilterImage a(VG_sARGB_8888_PRE, 6, 1);
    FilterImage b(VG_sARGB_8888_PRE, 6, 1);
    // The light is strongest in red, so red is the largest channel of each lit pixel and must
    // equal the alpha checked below.
    const float point[6] = {1, 0.5f, 0.25f, 2, 0, 20};
    vgLightingTVX(0, a.handle, src.handle, VG_LIGHT_POINT_TVX, point, 2, 0, 1, 0.5f);
    vgLightingTVX(0, b.handle, src.handle, VG_LIGHT_POINT_TVX, point, 2, 0, 1, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(a.Read(VG_sARGB_8888_PRE), b.Read(VG_sARGB_8888_PRE));
    vgLightingTVX(0, a.handle, src.handle, VG_LIGHT_POINT_TVX, point, 2, 0, 1, 300);
    vgLightingTVX(0, b.handle, src.handle, VG_LIGHT_POINT_TVX, point, 2, 0, 1, 128);
    EXPECT_EQ(a.Read(VG_sARGB_8888_PRE), b.Read(VG_sARGB_8888_PRE));
    // The specular alpha is the largest colour channel.
    for (uint32_t p : b.Read(VG_sARGB_8888_PRE)) EXPECT_EQ(p >> 24, (p >> 16) & 255u);
}

TEST_F(LightingTest, OneRowAndOneColumnRegionsAreWrittenWhole) {
    for (int32_t w : {1, 6}) {
        // Both shapes hold six pixels, so one expected vector serves for the row and the column.
        int32_t h = w == 1 ? 6 : 1;
        FilterImage src(VG_sARGB_8888, w, h);
        FilterImage diffuse(VG_sARGB_8888, w, h);
        src.Fill(0xFF000000u);
        // A value the lighting can't produce here, so a pixel left unwritten is noticed.
        diffuse.Fill(0x12345678u);
        vgLightingTVX(diffuse.handle, 0, src.handle, VG_LIGHT_DISTANT_TVX, kOverhead, 1, 1, 0, 1);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_EQ(diffuse.Read(), std::vector<uint32_t>(6, 0xFFFFFFFFu)) << w << " x " << h;
    }
    // A single pixel has no neighbour in either direction and must still come out as flat.
    FilterImage one(VG_sARGB_8888, 1, 1);
    FilterImage lit(VG_sARGB_8888, 1, 1);
    one.Fill(0xFF000000u);
    vgLightingTVX(lit.handle, 0, one.handle, VG_LIGHT_DISTANT_TVX, kOverhead, 1, 1, 0, 1);
    EXPECT_EQ(lit.Get(0, 0), 0xFFFFFFFFu);
}

TEST_F(LightingTest, RegionIsTheSmallestImage) {
    FilterImage src(VG_sARGB_8888, 3, 2);
    FilterImage diffuse(VG_sARGB_8888, 4, 4);
    FilterImage specular(VG_sARGB_8888, 5, 1);
    src.Fill(0xFF000000u);
    diffuse.Fill(0x12345678u);
    // The width is the smallest of 4, 5 and 3 and the height the smallest of 4, 1 and 2, so just
    // pixels 0 to 2 of the first row are lit.
    vgLightingTVX(diffuse.handle, specular.handle, src.handle, VG_LIGHT_DISTANT_TVX, kOverhead, 1, 1, 1, 1);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(diffuse.Get(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(diffuse.Get(0, 1), 0x12345678u);  // the specular destination is one row high
    EXPECT_EQ(diffuse.Get(3, 0), 0x12345678u);
    // This image wasn't filled, so a pixel outside the region still holds its initial 0.
    EXPECT_EQ(specular.Get(3, 0), 0u);
}

TEST_F(LightingTest, ArgumentChecksWriteNothing) {
    FilterImage src(VG_sARGB_8888, 2, 2);
    FilterImage diffuse(VG_sARGB_8888, 2, 2);
    FilterImage specular(VG_sARGB_8888, 2, 2);
    src.Fill(0xFF000000u);
    diffuse.Fill(0x12345678u);
    specular.Fill(0x12345678u);
    // 13 floats leave room for the 12 of a spot light even from one byte in (1 + 48 = 49 of 52),
    // and alignas makes sure that the shifted pointer really is misaligned.
    alignas(4) float params[13] = {1, 1, 1, 0, 90, 0, 0, 0, 0, 1, 30, 0, 0};
    const float* misaligned = reinterpret_cast<const float*>(reinterpret_cast<const char*>(params) + 1);
    // A handle of 0 is an error for the source, while for a destination it means "not wanted". The
    // last three rows cover images that must not be shared: either destination with the source,
    // and the destinations with each other.
    struct Case {
        VGImage diffuse, specular, src;
        VGint type;
        const float* params;
        float kd, ks;
        VGErrorCode error;
    } cases[] = {
        {diffuse.handle, 0, 0, VG_LIGHT_DISTANT_TVX, params, 1, 1, VG_BAD_HANDLE_ERROR},
        {7, 0, src.handle, VG_LIGHT_DISTANT_TVX, params, 1, 1, VG_BAD_HANDLE_ERROR},
        {0, 7, src.handle, VG_LIGHT_DISTANT_TVX, params, 1, 1, VG_BAD_HANDLE_ERROR},
        {diffuse.handle, 0, src.handle, 0x2400, params, 1, 1, VG_ILLEGAL_ARGUMENT_ERROR},
        {diffuse.handle, 0, src.handle, 0x2404, params, 1, 1, VG_ILLEGAL_ARGUMENT_ERROR},
        {diffuse.handle, 0, src.handle, VG_LIGHT_DISTANT_TVX, nullptr, 1, 1, VG_ILLEGAL_ARGUMENT_ERROR},
        {diffuse.handle, 0, src.handle, VG_LIGHT_DISTANT_TVX, misaligned, 1, 1, VG_ILLEGAL_ARGUMENT_ERROR},
        {diffuse.handle, 0, src.handle, VG_LIGHT_DISTANT_TVX, params, -1, 1, VG_ILLEGAL_ARGUMENT_ERROR},
        {0, specular.handle, src.handle, VG_LIGHT_DISTANT_TVX, params, 1, -INFINITY, VG_ILLEGAL_ARGUMENT_ERROR},
        {src.handle, 0, src.handle, VG_LIGHT_DISTANT_TVX, params, 1, 1, VG_ILLEGAL_ARGUMENT_ERROR},
        {0, src.handle, src.handle, VG_LIGHT_DISTANT_TVX, params, 1, 1, VG_ILLEGAL_ARGUMENT_ERROR},
        {diffuse.handle, diffuse.handle, src.handle, VG_LIGHT_DISTANT_TVX, params, 1, 1, VG_ILLEGAL_ARGUMENT_ERROR},
    };
    for (const Case& c : cases) {
        vgLightingTVX(c.diffuse, c.specular, c.src, c.type, c.params, 1, c.kd, c.ks, 1);
        // The pointer difference prints the index of the failing row.
        EXPECT_EQ(vgGetError(), c.error) << &c - cases;
    }
    // A negative constant of a destination not asked for is no error; with no destination the
    // call only validates.
    vgLightingTVX(diffuse.handle, 0, src.handle, VG_LIGHT_SPOT_TVX, params, NAN, 1, -1, NAN);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // The call above succeeded and wrote to the image, so it is refilled for the final check that
    // nothing else was written.
    diffuse.Fill(0x12345678u);
    vgLightingTVX(0, 0, src.handle, VG_LIGHT_POINT_TVX, params, 1, 1, 1, 1);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // A destination in use is reported even when the other one overlaps the source.
    {
        // The image counts as in use for the lifetime of this object, so both calls have to stay
        // inside the block.
        ImageBoundAsSurface bound(context, surface, diffuse.handle);
        // Two rules are broken at once, and the in-use error has to win over the overlap of
        // specular and source. The next call has the source in use instead.
        vgLightingTVX(diffuse.handle, src.handle, src.handle, VG_LIGHT_DISTANT_TVX, params, 1, 1, 1, 1);
        EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
        vgLightingTVX(0, specular.handle, diffuse.handle, VG_LIGHT_DISTANT_TVX, params, 1, 1, 1, 1);
        EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    }
    EXPECT_EQ(diffuse.Read(), std::vector<uint32_t>(4, 0x12345678u));
    EXPECT_EQ(specular.Read(), std::vector<uint32_t>(4, 0x12345678u));
}

TEST_F(LightingTest, ExtremeArgumentsStayDefined) {
    FilterImage src(VG_A_8, 4, 4);
    TestRandom random(9);
    std::vector<uint32_t> heights(16);
    for (uint32_t& h : heights) h = random.Next() & 255u;
    src.Write(heights, VG_A_8);
    FilterImage diffuse(VG_sARGB_8888, 4, 4);
    FilterImage specular(VG_lARGB_8888_PRE, 4, 4);
    // Twelve values are enough for a spot light, the longest parameter list; the other types use
    // fewer of them.
    const float wild[12] = {NAN, INFINITY, -1, 1e30f, -1e30f, NAN, INFINITY, 0, -INFINITY, 1e30f, NAN, -1e30f};
    for (VGint type : {VG_LIGHT_DISTANT_TVX, VG_LIGHT_POINT_TVX, VG_LIGHT_SPOT_TVX}) {
        for (float scale : {0.0f, 1e30f, -INFINITY, NAN}) {
            // The constants 1e30 and infinity aren't negative, so they pass the argument checks
            // and reach the arithmetic. No pixel is compared: the test asks only that the calls
            // finish without an error.
            vgLightingTVX(diffuse.handle, specular.handle, src.handle, type, wild, scale, 1e30f, INFINITY, NAN);
            ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        }
    }
}

TEST_F(LightingTest, LargestImageSides) {
    // A long row and then a long column, so each direction is stepped through at full length.
    for (int32_t w : {23170, 1}) {
        int32_t h = w == 1 ? 23170 : 1;
        FilterImage src(VG_A_8, w, h);
        FilterImage diffuse(VG_sARGB_8888, w, h);
        src.Fill(0xFFFFFFFFu, VG_A_8);
        vgLightingTVX(diffuse.handle, 0, src.handle, VG_LIGHT_DISTANT_TVX, kOverhead, 1, 1, 0, 1);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_EQ(diffuse.Get(0, 0), 0xFFFFFFFFu);
        // Ends and middle are checked separately because border pixels and inner ones sum
        // different neighbours.
        EXPECT_EQ(diffuse.Get(w / 2, h / 2), 0xFFFFFFFFu);
        EXPECT_EQ(diffuse.Get(w - 1, h - 1), 0xFFFFFFFFu);
    }
}

TEST_F(LightingTest, EveryFormatAsSourceAndDestination) {
    for (VGImageFormat format : AllImageFormats()) {
        FilterImage src(format, 5, 3);
        FilterImage diffuse(format, 5, 3);
        FilterImage specular(format, 5, 3);
        // All bits set gives a flat, fully lit surface in every format, so the tests needn't build
        // a texel per format.
        src.Fill(0xFFFFFFFFu);
        vgLightingTVX(diffuse.handle, specular.handle, src.handle, VG_LIGHT_DISTANT_TVX, kOverhead, 1, 1, 1, 1);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR) << format;
        // Lit white is white in every format that can hold it.
        EXPECT_EQ(diffuse.Get(4, 2), diffuse.Get(0, 0)) << format;
        // Pixels are compared with each other and not with a constant, because white reads back
        // differently by format. In a 5 x 3 image (2, 1) is an inner pixel, while (0, 0) and (4,
        // 2) are corners.
        EXPECT_EQ(specular.Get(2, 1), specular.Get(0, 0)) << format;
    }
}

}  // namespace
