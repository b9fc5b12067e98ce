// Single-channel samplers: texel addressing (bytes, nibbles, bits), the value-to-colour rules of
// luminance and alpha-only formats, and their colour transform and colour spaces.
#include "engine/pixel/texel_sampler_mono.h"

#include <gtest/gtest.h>

#include "engine/base/pixel_formats.h"
#include "support/image_rig.h"

namespace {

uint32_t Sample(TestImage& img, int32_t u, int32_t v, uint32_t dstFormat, bool bilinear = false,
                uint32_t mode = VG_TILE_PAD, uint32_t fill = 0, const int32_t* transform = nullptr) {
    ImageSampler s;
    memset(&s, 0, sizeof(s));
    TexelSampler fn = SelectImageSampler(&s, &img.image, mode, bilinear);
    s.tileFillValue = fill;
    s.dstFormatIndex = PixelFormatIndex(dstFormat);
    s.dstFormatFlags = PixelFormatTable[s.dstFormatIndex].flags;
    if (transform) {
        memcpy(s.colorTransform, transform, sizeof(s.colorTransform));
        s.colorTransformPtr = s.colorTransform;
    }
    s.u = u;
    s.v = v;
    return fn(&s);
}

const int32_t kColumn = 65536;

TEST(TexelSamplerMono, AlphaEightBits) {
    TestImage img(VG_A_8, 3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) img.Set(x, y, 255);
    // An area of 255 stays 255 under bilinear filtering, at centres and between them.
    EXPECT_EQ(Sample(img, 0x8000, 0x8000, VG_sARGB_8888, true), 0xFFFFFFFFu);
    EXPECT_EQ(Sample(img, 0x1C000, 0x13000, VG_sARGB_8888, true), 0xFFFFFFFFu);
    img.Set(1, 1, 128);
    EXPECT_EQ(Sample(img, kColumn, kColumn, VG_sARGB_8888), 0x80FFFFFFu);
    EXPECT_EQ(Sample(img, kColumn, kColumn, VG_sARGB_8888_PRE), 0x80808080u);
}

TEST(TexelSamplerMono, NibbleAndBitAddressing) {
    TestImage nibbles(VG_A_4, 2, 1);
    nibbles.image.pixels[0] = 0x2F;
    EXPECT_EQ(Sample(nibbles, 0, 0, VG_sARGB_8888) >> 24, 255u);     // column 0: low nibble 15
    EXPECT_EQ(Sample(nibbles, kColumn, 0, VG_sARGB_8888) >> 24, 34u);  // column 1: high nibble 2
    for (uint32_t format : {VG_A_1, VG_BW_1}) {
        TestImage bits(format, 8, 1);
        bits.image.pixels[0] = 0x01;
        uint32_t set = Sample(bits, 0, 0, VG_sARGB_8888);
        EXPECT_EQ(set, 0xFFFFFFFFu) << format;
        for (int32_t x = 1; x < 8; ++x) {
            uint32_t clear = Sample(bits, x * kColumn, 0, VG_sARGB_8888);
            EXPECT_EQ(clear, format == VG_A_1 ? 0x00FFFFFFu : 0xFF000000u) << format << " " << x;
        }
        // PAD at column -1 reads column 0, bit 0 of the row's first byte.
        EXPECT_EQ(Sample(bits, -1, 0, VG_sARGB_8888), set);
    }
}

TEST(TexelSamplerMono, RowsAreAddressedThroughTheStride) {
    // 9 pixels wide: two bytes per row of bits; row 1 starts at byte 2.
    TestImage bits(VG_A_1, 9, 2);
    bits.Set(8, 1, 1);
    EXPECT_EQ(bits.image.stride, 2u);
    EXPECT_EQ(Sample(bits, 8 * kColumn, kColumn, VG_sARGB_8888) >> 24, 255u);
    EXPECT_EQ(Sample(bits, 8 * kColumn, 0, VG_sARGB_8888) >> 24, 0u);
    TestImage nibbles(VG_A_4, 3, 2);
    nibbles.Set(2, 1, 9);
    EXPECT_EQ(nibbles.image.stride, 2u);
    EXPECT_EQ(Sample(nibbles, 2 * kColumn, kColumn, VG_sARGB_8888) >> 24, 153u);
}

TEST(TexelSamplerMono, LuminanceColourSpaces) {
    TestImage linear(VG_lL_8, 1, 1);
    linear.Set(0, 0, 128);
    EXPECT_EQ(Sample(linear, 0, 0, VG_sARGB_8888), 0xFFBCBCBCu);  // 188
    EXPECT_EQ(Sample(linear, 0, 0, VG_lARGB_8888), 0xFF808080u);
    TestImage srgb(VG_sL_8, 1, 1);
    srgb.Set(0, 0, 128);
    EXPECT_EQ(Sample(srgb, 0, 0, VG_lARGB_8888), 0xFF373737u);  // 55
    EXPECT_EQ(Sample(srgb, 0, 0, VG_sRGBA_8888), 0x808080FFu);
    // Halfway between a set and a clear black-and-white texel: linear grey 127, sRGB 187.
    TestImage bw(VG_BW_1, 2, 1);
    bw.Set(0, 0, 1);
    EXPECT_EQ(Sample(bw, kColumn, 0x8000, VG_lARGB_8888, true), 0xFF7F7F7Fu);
    EXPECT_EQ(Sample(bw, kColumn, 0x8000, VG_sARGB_8888, true), 0xFFBBBBBBu);
}

TEST(TexelSamplerMono, ColourTransformComesBeforeTheColourSpace) {
    TestImage img(VG_A_8, 1, 1);
    img.Set(0, 0, 255);
    int32_t half[8] = {8192, 8192, 8192, 8192, 0, 0, 0, 0};
    EXPECT_EQ(Sample(img, 0, 0, VG_sARGB_8888, false, VG_TILE_PAD, 0, half), 0x7FBBBBBBu);  // (187, .., 127)
    EXPECT_EQ(Sample(img, 0, 0, VG_lARGB_8888, false, VG_TILE_PAD, 0, half), 0x7F7F7F7Fu);
}

TEST(TexelSamplerMono, FillValueIsReadAsATexelOfTheFormat) {
    TestImage nibbles(VG_A_4, 1, 1);
    EXPECT_EQ(Sample(nibbles, -kColumn, 0, VG_sARGB_8888, false, VG_TILE_FILL, 0x88) >> 24, 136u);
    TestImage bits(VG_A_1, 1, 1);
    EXPECT_EQ(Sample(bits, 5 * kColumn, 0, VG_sARGB_8888, false, VG_TILE_FILL, 0xFF) >> 24, 255u);
    TestImage bytes(VG_sL_8, 1, 1);
    EXPECT_EQ(Sample(bytes, 0, -kColumn, VG_sARGB_8888, false, VG_TILE_FILL, 0x1234), 0xFF343434u);
    // Bilinear at the edge blends the fill into the texel.
    bytes.Set(0, 0, 200);
    EXPECT_EQ(Sample(bytes, 0, 0x8000, VG_sARGB_8888, true, VG_TILE_FILL, 0), 0xFF646464u);
}

}  // namespace
