/*
 * Tests the pixel plumbing that filters share, from reading a source to writing a destination. On
 * the way in, a sampler or reader tiles the coordinates and converts the pixel to a working
 * format; on the way out, a store target picks a routine from the destination format, the class of
 * the incoming colour and the channel mask. Many expected values are built from the engine's own
 * tables and helpers, so these tests pin down the order of the conversions, not the contents of
 * the tables. Only the reader tests need an engine context, because the default fill colour comes
 * from there.
 */
#include "engine/ext/filter_frame.h"

#include <gtest/gtest.h>
#include <math.h>

#include "engine/base/pixel_math.h"
#include "engine/core/engine_globals.h"
#include "support/engine_fixture.h"
#include "support/image_rig.h"

namespace {

// The four channel bits add up to 15, the one mask value that selects the unmasked stores.
const uint32_t kAllChannels = VG_RED | VG_GREEN | VG_BLUE | VG_ALPHA;

// Stores one pixel into a 1-row destination at column x through the store the frame chooses.
void StoreOne(ImageObject* dst, uint32_t sourceClass, uint32_t mask, int32_t x, uint32_t r, uint32_t g, uint32_t b,
              uint32_t a) {
    // The target is set up anew for each pixel, so a test may change the image's format or the
    // mask between calls and still get the matching store.
    FilterStoreTarget target;
    FilterStoreTargetInit(&target, dst, sourceClass, mask);
    FilterStorePixel(&target, x, 0, r, g, b, a);
}

// NaN becomes 0 and the infinities become the largest finite floats of their sign; finite values
// pass unchanged, however large.
TEST(FilterFrameTest, SanitizeFloat) {
    EXPECT_EQ(FilterSanitizeFloat(NAN), 0.0f);
    EXPECT_EQ(FilterSanitizeFloat(-INFINITY), -3.4028235e38f);
    EXPECT_EQ(FilterSanitizeFloat(INFINITY), 3.4028235e38f);
    EXPECT_EQ(FilterSanitizeFloat(1e30f), 1e30f);
    EXPECT_EQ(FilterSanitizeFloat(-0.5f), -0.5f);
}

TEST(FilterFrameTest, WorkingFormatsByOrderAndClass) {
    EXPECT_EQ(FilterWorkingFormat(PIXEL_ORDER_ARGB, COLOR_CLASS_SRGB), VG_sARGB_8888);
    EXPECT_EQ(FilterWorkingFormat(PIXEL_ORDER_ARGB, COLOR_CLASS_SRGB_PRE), VG_sARGB_8888_PRE);
    EXPECT_EQ(FilterWorkingFormat(PIXEL_ORDER_ARGB, COLOR_CLASS_LINEAR), VG_lARGB_8888);
    EXPECT_EQ(FilterWorkingFormat(PIXEL_ORDER_ARGB, COLOR_CLASS_LINEAR_PRE), VG_lARGB_8888_PRE);
    EXPECT_EQ(FilterWorkingFormat(PIXEL_ORDER_RGBA, COLOR_CLASS_LINEAR_PRE), VG_lRGBA_8888_PRE);
    EXPECT_EQ(FilterWorkingFormat(PIXEL_ORDER_BGRA, COLOR_CLASS_SRGB), VG_sBGRA_8888);
    EXPECT_EQ(FilterWorkingFormat(PIXEL_ORDER_ABGR, COLOR_CLASS_SRGB_PRE), VG_sABGR_8888_PRE);
    // Formats without alpha count by their linear flag alone.
    EXPECT_EQ(FilterFormatClass(PixelFormatIndex(VG_lXRGB_8888)), (uint32_t)COLOR_CLASS_LINEAR);
    EXPECT_EQ(FilterFormatClass(PixelFormatIndex(VG_sRGB_565)), (uint32_t)COLOR_CLASS_SRGB);
}

// SelectImageSampler sets up the source side. The working format is filled in afterwards, index
// and flags together, because the fetch converts by both and they must describe the same format.
ImageSampler FetchSampler(ImageObject* image, uint32_t workingFormat) {
    ImageSampler sampler = {};
    SelectImageSampler(&sampler, image, VG_TILE_PAD, false);
    sampler.dstFormatIndex = PixelFormatIndex(workingFormat);
    sampler.dstFormatFlags = PixelFormatTable[sampler.dstFormatIndex].flags;
    return sampler;
}

TEST(FilterFrameTest, FetchConvertsBetweenClasses) {
    TestImage straight(VG_sARGB_8888, 2, 1);
    straight.Set(0, 0, 0x80C04020u);
    ImageSampler toLinearPre = FetchSampler(&straight.image, VG_lARGB_8888_PRE);
    // sRGB to linear through the table first, then multiplied by alpha.
    uint32_t expected = 0x80000000u | (Mul255(SrgbToLinearTable[0xC0], 0x80) << 16) |
                        (Mul255(SrgbToLinearTable[0x40], 0x80) << 8) | Mul255(SrgbToLinearTable[0x20], 0x80);
    EXPECT_EQ(FilterFetchPixel(0, 0, &toLinearPre), expected);
    ImageSampler same = FetchSampler(&straight.image, VG_sARGB_8888);
    EXPECT_EQ(FilterFetchPixel(0, 0, &same), 0x80C04020u);

    // A transparent premultiplied pixel comes back bit for bit, colour bits included.
    TestImage pre(VG_sARGB_8888_PRE, 1, 1);
    // With alpha 0 there is no colour to recover by division, so the conversion has to be skipped
    // for this pixel.
    pre.Set(0, 0, 0x00123456u);
    for (uint32_t format : {VG_sARGB_8888, VG_lARGB_8888, VG_lARGB_8888_PRE}) {
        ImageSampler sampler = FetchSampler(&pre.image, format);
        EXPECT_EQ(FilterFetchPixel(0, 0, &sampler), 0x00123456u) << format;
    }
    // 0x40 * 255 / 0x80 is 127.5, which comes back as 0x80.
    pre.Set(0, 0, 0x80404040u);
    ImageSampler unpre = FetchSampler(&pre.image, VG_sARGB_8888);
    EXPECT_EQ(FilterFetchPixel(0, 0, &unpre), 0x80808080u);
}

TEST(FilterFrameTest, FetchHonoursChildImageOffsets) {
    TestImage root(VG_sARGB_8888, 4, 3);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) root.Set(x, y, 0xFF000000u | (uint32_t)(y * 16 + x));
    }
    // A 2 x 2 child at (1, 1) of the root shares its storage.
    ImageObject child = root.image;
    child.width = 2;
    child.height = 2;
    child.offsetX = 1;
    child.offsetY = 1;
    child.root = &root.image;
    ImageSampler sampler = FetchSampler(&child, VG_sARGB_8888);
    // The low byte holds row and column as hex digits: child (0, 0) is root (1, 1), 0x11, and
    // child (1, 1) is root (2, 2), 0x22. With the offsets ignored these would read 0x00 and 0x11.
    EXPECT_EQ(FilterFetchPixel(0, 0, &sampler), 0xFF000011u);
    EXPECT_EQ(FilterFetchPixel(1, 1, &sampler), 0xFF000022u);
}

TEST(FilterFrameTest, UnmaskedStoresConvertEveryClassPair) {
    TestImage dst(VG_sARGB_8888, 1, 1);
    const uint32_t a = 0x80;
    const uint32_t straight = 0xC0;
    // About 96 for 0xC0 at alpha 0x80. Unpremultiplying 96 gives about 191.25 and need not return
    // 0xC0, so the cases that start from it expect UnpremultiplyChannel's result instead of the
    // straight value.
    const uint32_t pre = Mul255(straight, a);
    struct Case {
        uint32_t dstFormat;
        uint32_t sourceClass;
        uint32_t value;
        uint32_t expectedRed;
    };
    // The full path is unpremultiply, convert through the table, premultiply again, and steps that
    // both classes share drop out. The linear premultiplied pair, for instance, must keep the
    // value exactly, without a lossy round trip.
    const Case cases[] = {
        {VG_sARGB_8888, COLOR_CLASS_SRGB, straight, straight},
        {VG_sARGB_8888, COLOR_CLASS_SRGB_PRE, pre, UnpremultiplyChannel(pre, a)},
        {VG_sARGB_8888, COLOR_CLASS_LINEAR, straight, LinearToSrgbTable[straight]},
        {VG_sARGB_8888_PRE, COLOR_CLASS_SRGB, straight, pre},
        {VG_sARGB_8888_PRE, COLOR_CLASS_LINEAR, straight, Mul255(LinearToSrgbTable[straight], a)},
        {VG_lARGB_8888, COLOR_CLASS_SRGB_PRE, pre, SrgbToLinearTable[UnpremultiplyChannel(pre, a)]},
        {VG_lARGB_8888_PRE, COLOR_CLASS_LINEAR, straight, pre},
        {VG_lARGB_8888_PRE, COLOR_CLASS_LINEAR_PRE, pre, pre},
        {VG_lARGB_8888_PRE, COLOR_CLASS_SRGB_PRE, pre, Mul255(SrgbToLinearTable[UnpremultiplyChannel(pre, a)], a)},
    };
    for (const Case& c : cases) {
        // The formats in the table are all 32-bit ARGB order, so the one-pixel storage can be
        // relabelled in place.
        dst.image.format = c.dstFormat;
        dst.Set(0, 0, 0x12345678u);
        StoreOne(&dst.image, c.sourceClass, kAllChannels, 0, c.value, 0, 0, a);
        EXPECT_EQ(dst.Get(0, 0), (a << 24) | (c.expectedRed << 16)) << c.dstFormat << " from " << c.sourceClass;
    }
}

TEST(FilterFrameTest, MaskChoosesTheMaskedTable) {
    TestImage dst(VG_sARGB_8888, 1, 1);
    dst.Set(0, 0, 0x11223344u);
    StoreOne(&dst.image, COLOR_CLASS_SRGB, kAllChannels, 0, 0xAA, 0xBB, 0xCC, 0xDD);
    EXPECT_EQ(dst.Get(0, 0), 0xDDAABBCCu);
    dst.Set(0, 0, 0x11223344u);
    StoreOne(&dst.image, COLOR_CLASS_SRGB, VG_RED | VG_GREEN | VG_BLUE, 0, 0xAA, 0xBB, 0xCC, 0xDD);
    EXPECT_EQ(dst.Get(0, 0), 0x11AABBCCu);
    // Other bits do not count as channels, but a mask that is not exactly 15 is masked.
    FilterStoreTarget target;
    FilterStoreTargetInit(&target, &dst.image, COLOR_CLASS_SRGB, 31);
    // The masked table holds four entries per format, one per source class, with sRGB first. The
    // mask 31 ends up here although it selects every channel, and the store at the end of the test
    // shows that the pixel comes out the same.
    EXPECT_EQ(target.store, MaskedStorePixelTable[PixelFormatIndex(VG_sARGB_8888) * 4]);
    FilterStoreTargetInit(&target, &dst.image, COLOR_CLASS_SRGB, 15);
    EXPECT_EQ(target.store, StorePixelTable[0]);
    dst.Set(0, 0, 0x11223344u);
    StoreOne(&dst.image, COLOR_CLASS_SRGB, 31, 0, 0xAA, 0xBB, 0xCC, 0xDD);
    EXPECT_EQ(dst.Get(0, 0), 0xDDAABBCCu);
}

TEST(FilterFrameTest, MaskedStoresOf32BitKinds) {
    // Red alone on straight RGBA changes only the red byte.
    TestImage rgba(VG_sRGBA_8888, 1, 1);
    rgba.Set(0, 0, 0x11223344u);
    StoreOne(&rgba.image, COLOR_CLASS_SRGB, VG_RED, 0, 0xAA, 0xBB, 0xCC, 0xDD);
    EXPECT_EQ(rgba.Get(0, 0), 0xAA223344u);

    // No alpha on premultiplied RGBA: colour premultiplied by the result alpha, then clamped to
    // the alpha kept in the destination.
    TestImage pre(VG_sRGBA_8888_PRE, 1, 1);
    pre.Set(0, 0, 0x10101040u);  // R G B A = 0x10 0x10 0x10 0x40
    // The incoming alpha 0xFF leaves the colours at 0xFF, 0x40 and 0x00; the kept alpha 0x40 then
    // caps red at 0x40. Multiplying by the kept alpha instead would have turned green into 0x10.
    // The cap keeps the premultiplied rule that no colour exceeds its alpha.
    StoreOne(&pre.image, COLOR_CLASS_SRGB, VG_RED | VG_GREEN | VG_BLUE, 0, 0xFF, 0x40, 0x00, 0xFF);
    EXPECT_EQ(pre.Get(0, 0), 0x40400040u);

    // X formats take 255 in the X byte whatever the mask, colours only as selected.
    TestImage x(VG_sRGBX_8888, 1, 1);
    x.Set(0, 0, 0x11223300u);
    // The incoming alpha is 0 here, so the 255 in the X byte cannot come from the source.
    StoreOne(&x.image, COLOR_CLASS_SRGB, 0, 0, 0xAA, 0xBB, 0xCC, 0x00);
    EXPECT_EQ(x.Get(0, 0), 0x112233FFu);
    StoreOne(&x.image, COLOR_CLASS_SRGB, VG_BLUE, 0, 0xAA, 0xBB, 0xCC, 0x00);
    EXPECT_EQ(x.Get(0, 0), 0x1122CCFFu);

    // Linear destination of a premultiplied sRGB source: unpremultiplied, then the table.
    TestImage lin(VG_lBGRA_8888, 1, 1);
    // Green sits in bits 16 to 23 of BGRA. Blue and red are not selected and stay at the zero the
    // new image starts with.
    StoreOne(&lin.image, COLOR_CLASS_SRGB_PRE, VG_GREEN | VG_ALPHA, 0, 0, 0x40, 0, 0x80);
    EXPECT_EQ(lin.Get(0, 0), (SrgbToLinearTable[UnpremultiplyChannel(0x40, 0x80)] << 16) | 0x80u);
}

TEST(FilterFrameTest, MaskedStoresOf16BitKinds) {
    TestImage rgb565(VG_sRGB_565, 1, 1);
    StoreOne(&rgb565.image, COLOR_CLASS_SRGB, kAllChannels, 0, 255, 255, 255, 255);
    EXPECT_EQ(rgb565.Get(0, 0), 0xFFFFu);
    rgb565.Set(0, 0, 0);
    // The format has no alpha bits, so a mask of alpha alone leaves the pixel as it was.
    StoreOne(&rgb565.image, COLOR_CLASS_SRGB, VG_ALPHA, 0, 255, 255, 255, 255);
    EXPECT_EQ(rgb565.Get(0, 0), 0u);
    StoreOne(&rgb565.image, COLOR_CLASS_SRGB, VG_GREEN, 0, 255, 0x84, 255, 255);
    EXPECT_EQ(rgb565.Get(0, 0), (uint32_t)(0x84 >> 2) << 5);

    TestImage argb1555(VG_sARGB_1555, 1, 1);
    // Channels are cut down by shifts: 0xF8 >> 3 = 0x1F, 0x08 >> 3 = 1, 0x80 >> 3 = 0x10, and
    // alpha 0x80 is just enough to set its single bit.
    StoreOne(&argb1555.image, COLOR_CLASS_SRGB, kAllChannels, 0, 0xF8, 0x08, 0x80, 0x80);
    EXPECT_EQ(argb1555.Get(0, 0), 0x8000u | (0x1Fu << 10) | (0x01u << 5) | 0x10u);

    // Premultiplied source: the unpremultiply and the shift to 4 bits.
    TestImage rgba4444(VG_sRGBA_4444, 1, 1);
    // Red 0x40 at alpha 0x80 becomes 0x80 and then 8, blue equals alpha and becomes 15, alpha
    // itself 8: the word is 0x80F8. Shifting before the division would lose the low bits.
    StoreOne(&rgba4444.image, COLOR_CLASS_SRGB_PRE, kAllChannels, 0, 0x40, 0x00, 0x80, 0x80);
    uint32_t r = UnpremultiplyChannel(0x40, 0x80) >> 4;
    uint32_t b = UnpremultiplyChannel(0x80, 0x80) >> 4;
    EXPECT_EQ(rgba4444.Get(0, 0), (r << 12) | (b << 4) | 0x8u);
}

TEST(FilterFrameTest, MaskedStoresOfSingleChannelKinds) {
    // Mask 0: luminance formats are still written, alpha-only formats are not.
    TestImage sl8(VG_sL_8, 1, 1);
    StoreOne(&sl8.image, COLOR_CLASS_LINEAR, 0, 0, 255, 255, 255, 255);
    EXPECT_EQ(sl8.Get(0, 0), 255u);
    // Luminance is summed in linear light: sRGB input goes through the table first, and the sum is
    // converted back for an sRGB destination. The linear destination below needs neither step.
    StoreOne(&sl8.image, COLOR_CLASS_SRGB, 0, 0, 0, 0xC0, 0, 255);
    EXPECT_EQ(sl8.Get(0, 0), LinearToSrgbTable[Luminance(0, SrgbToLinearTable[0xC0], 0)]);
    TestImage ll8(VG_lL_8, 1, 1);
    StoreOne(&ll8.image, COLOR_CLASS_LINEAR, 0, 0, 0, 0xC0, 0, 255);
    EXPECT_EQ(ll8.Get(0, 0), Luminance(0, 0xC0, 0));
    // Alpha 0 in a premultiplied source must give black without dividing by it.
    StoreOne(&ll8.image, COLOR_CLASS_LINEAR_PRE, kAllChannels, 0, 0, 0, 0, 0);
    EXPECT_EQ(ll8.Get(0, 0), 0u);

    TestImage a8(VG_A_8, 1, 1);
    a8.Set(0, 0, 7);
    StoreOne(&a8.image, COLOR_CLASS_SRGB, VG_RED | VG_GREEN | VG_BLUE, 0, 1, 2, 3, 200);
    EXPECT_EQ(a8.Get(0, 0), 7u);
    StoreOne(&a8.image, COLOR_CLASS_SRGB, VG_ALPHA, 0, 1, 2, 3, 200);
    EXPECT_EQ(a8.Get(0, 0), 200u);

    // Black and white: a luminance sum of exactly 0x800000 sets the bit; x = 9 is bit 1 of byte 1.
    TestImage bw(VG_BW_1, 16, 1);
    StoreOne(&bw.image, COLOR_CLASS_LINEAR, 0, 9, 45, 145, 204, 255);
    EXPECT_EQ(bw.image.pixels[1], 0x02u);
    // One step less in blue drops the sum below the threshold, and the bit set by the store before
    // must be cleared again, not just left alone.
    StoreOne(&bw.image, COLOR_CLASS_LINEAR, 0, 9, 45, 145, 203, 255);
    EXPECT_EQ(bw.image.pixels[1], 0x00u);

    TestImage a1(VG_A_1, 16, 1);
    StoreOne(&a1.image, COLOR_CLASS_SRGB, VG_ALPHA, 9, 0, 0, 0, 128);
    EXPECT_EQ(a1.image.pixels[1], 0x02u);
    // Without alpha in the mask the bit stays set, even though the incoming alpha is 0.
    StoreOne(&a1.image, COLOR_CLASS_SRGB, VG_RED, 9, 0, 0, 0, 0);
    EXPECT_EQ(a1.image.pixels[1], 0x02u);

    // Nibbles: x = 4 the low nibble of byte 2, x = 5 its high nibble; rounded alpha / 17.
    TestImage a4(VG_A_4, 8, 1);
    struct NibbleCase {
        uint32_t alpha;
        uint32_t nibble;
    };
    // The change from 0 to 1 lies between 8 / 17 = 0.47 and 9 / 17 = 0.53, so these two values
    // tell rounding from truncation.
    for (NibbleCase c : {NibbleCase{8, 0}, NibbleCase{9, 1}, NibbleCase{255, 15}}) {
        a4.image.pixels[2] = 0;
        StoreOne(&a4.image, COLOR_CLASS_SRGB, VG_ALPHA, 4, 0, 0, 0, c.alpha);
        EXPECT_EQ(a4.image.pixels[2], c.nibble) << c.alpha;
    }
    // The low nibble belongs to the neighbouring pixel x = 4, and its 3 must survive the write to
    // x = 5.
    a4.image.pixels[2] = 0x03;
    StoreOne(&a4.image, COLOR_CLASS_SRGB, VG_ALPHA, 5, 0, 0, 0, 255);
    EXPECT_EQ(a4.image.pixels[2], 0xF3u);
}

TEST(FilterFrameTest, RowsThatAreNoFormatStoreNothing) {
    // ARGB-order 565 and the other orders of the single-channel layouts do not exist.
    const uint32_t missing[] = {VG_sRGB_565 | (1u << 6), VG_sL_8 | (1u << 6), VG_A_8 | (1u << 7), VG_A_4 | (3u << 6)};
    // The table has rows for bit patterns that name no real format. They hold a no-op in all four
    // class entries, so a lookup there still gives a function that can be called.
    for (uint32_t format : missing) {
        for (uint32_t c = 0; c < 4; ++c) {
            EXPECT_EQ(MaskedStorePixelTable[PixelFormatIndex(format) * 4 + c], &PixelStoreNoOp) << format;
        }
    }
    // A real format that differs from the first missing one only in its order bits must not share
    // the no-op.
    EXPECT_NE(MaskedStorePixelTable[PixelFormatIndex(VG_sBGR_565) * 4], &PixelStoreNoOp);
}

TEST(FilterFrameTest, TiledRowsFollowTheTilingMode) {
    int32_t texels[5 * 4];
    for (int32_t row = 0; row < 5; ++row) {
        // A texel's value tells its row and channel: 32 is row 3, channel 2. The fill values are
        // negative, so they cannot be mistaken for a stored texel.
        for (int32_t c = 0; c < 4; ++c) texels[row * 4 + c] = row * 10 + c;
    }
    TiledTexelSource source = {};
    TiledTexelSourceSetSize(&source, texels, 1, 5);
    source.fillTexel[0] = -1;
    source.fillTexel[3] = -4;
    struct Case {
        uint32_t mode;
        int32_t row;
        int32_t expectedRow;  // -1: the fill texel
    };
    const Case cases[] = {
        {VG_TILE_REPEAT, -1, 4}, {VG_TILE_REPEAT, 7, 2},  {VG_TILE_REFLECT, 5, 4}, {VG_TILE_REFLECT, -6, 4},
        {VG_TILE_REFLECT, -1, 0}, {VG_TILE_REFLECT, 10, 0}, {VG_TILE_PAD, -7, 0},   {VG_TILE_PAD, 9, 4},
        {VG_TILE_FILL, -1, -1},  {VG_TILE_FILL, 5, -1},   {VG_TILE_FILL, 3, 3},   {0x1234, 6, -1},
    };
    // Reflect repeats every 2 * 5 = 10 rows: -6 becomes 4, and 10 becomes 0. An unknown mode such
    // as 0x1234 gives the fill texel outside, as VG_TILE_FILL does.
    for (const Case& c : cases) {
        source.tilingMode = c.mode;
        int32_t out[4];
        FetchTiledTexel(out, &source, 0, c.row);
        if (c.expectedRow < 0) {
            EXPECT_EQ(out[0], -1) << c.mode << " " << c.row;
            EXPECT_EQ(out[3], -4);
        } else {
            EXPECT_EQ(out[0], c.expectedRow * 10) << c.mode << " " << c.row;
            EXPECT_EQ(out[3], c.expectedRow * 10 + 3);
        }
    }
    // Powers of two take the mask and shift forms with the same results.
    TiledTexelSourceSetSize(&source, texels, 1, 4);
    EXPECT_TRUE(source.pow2);
    source.tilingMode = VG_TILE_REFLECT;
    int32_t out[4];
    // With 4 rows the reflect period is 8: -5 becomes 3, and 4 mirrors to 3 as well, so both read
    // 30.
    FetchTiledTexel(out, &source, 0, -5);
    EXPECT_EQ(out[0], 30);
    FetchTiledTexel(out, &source, 0, 4);
    EXPECT_EQ(out[0], 30);
}

TEST(FilterFrameTest, CopyImageMaskedWritesAtTheChildOffsets) {
    TestImage temp(VG_sARGB_8888, 2, 2);
    temp.Set(0, 0, 0xFF102030u);
    temp.Set(1, 0, 0xFF405060u);
    temp.Set(0, 1, 0x80708090u);
    temp.Set(1, 1, 0x00000000u);

    TestImage root(VG_sRGBA_8888, 4, 4);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) root.Set(x, y, 0x11223344u);
    }
    ImageObject child = root.image;
    child.width = 3;
    child.height = 3;
    child.offsetX = 1;
    child.offsetY = 2;
    child.root = &root.image;

    // Only the 2 x 2 area common to both images is written, at root columns 1 and 2 of rows 2 and
    // 3. Root (3, 2) lies inside the child but beyond the source, so it keeps its value. The words
    // also change from ARGB to RGBA order.
    CopyImageMasked(&temp.image, &child, kAllChannels);
    EXPECT_EQ(root.Get(1, 2), 0x102030FFu);
    EXPECT_EQ(root.Get(2, 2), 0x405060FFu);
    EXPECT_EQ(root.Get(1, 3), 0x70809080u);
    EXPECT_EQ(root.Get(0, 2), 0x11223344u);
    EXPECT_EQ(root.Get(3, 2), 0x11223344u);
    EXPECT_EQ(root.Get(1, 1), 0x11223344u);

    // The first copy changed the root, so it is refilled to show which channels the masked copy
    // keeps.
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) root.Set(x, y, 0x11223344u);
    }
    CopyImageMasked(&temp.image, &child, VG_GREEN | VG_ALPHA);
    EXPECT_EQ(root.Get(1, 2), 0x112033FFu);
    // The source pixel is zero throughout; green and alpha become 0 while red 0x11 and blue 0x33
    // stay.
    EXPECT_EQ(root.Get(2, 3), 0x11003300u);
    EXPECT_EQ(root.Get(3, 3), 0x11223344u);
}

TEST(FilterFrameTest, TileIndexOfAnySizeAgreesWithTheSamplersTiling) {
    for (uint32_t mode : {VG_TILE_FILL, VG_TILE_PAD, VG_TILE_REPEAT, VG_TILE_REFLECT}) {
        for (int32_t size : {1, 3, 4, 7, 8}) {
            bool pow2 = (size & (size - 1)) == 0;
            uint32_t log2Size = pow2 ? LowestSetBit((uint32_t)size) : 0;
            // The range covers three sizes and a little more on either side, so it includes a full
            // reflect period of 2 * size in both directions, for sizes with and without the
            // power-of-two shortcut.
            for (int32_t i = -3 * size - 2; i <= 3 * size + 2; ++i) {
                int32_t tiled = i;
                bool inside = TileTexelIndex(&tiled, size, pow2, log2Size, mode);
                // TileTexelIndex reports an outside index through its return value,
                // FilterTileIndex as -1, so the two are brought to one form here.
                EXPECT_EQ(FilterTileIndex(i, size, mode), inside ? tiled : -1) << mode << " " << size << " " << i;
            }
        }
    }
    // Indices beyond 32 bits are reduced, never wrapped.
    EXPECT_EQ(FilterTileIndex(-(1ll << 40), 3, VG_TILE_PAD), 0);
    // The low 32 bits of 2^40 are zero, so a narrowed index would pad to 0 instead of the last
    // texel, 2.
    EXPECT_EQ(FilterTileIndex(1ll << 40, 3, VG_TILE_PAD), 2);
    EXPECT_EQ(FilterTileIndex((1ll << 40) + 1, 4, VG_TILE_REPEAT), 1);
    // -(2^40) - 1 is 7 within the reflect period of 8, and 7 mirrors to 0.
    EXPECT_EQ(FilterTileIndex(-(1ll << 40) - 1, 4, VG_TILE_REFLECT), 0);
    EXPECT_EQ(FilterTileIndex(INT64_MIN, 5, VG_TILE_FILL), -1);
}

class FilterPixelReaderTest : public EngineFixture {};

TEST_F(FilterPixelReaderTest, ReadsTiledPixelsAndTheChosenFill) {
    TestImage image(VG_sARGB_8888, 3, 2);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) image.Set(x, y, 0xFF000000u | (uint32_t)(y * 16 + x));
    }
    const float red[4] = {1, 0, 0, 1};
    // Written straight into the context, where a reader set up without a fill word of its own
    // finds it.
    for (int i = 0; i < 4; ++i) context->tileFillColor[i] = red[i];
    struct Case {
        uint32_t mode;
        int64_t x, y;
        uint32_t expected;
    };
    const Case cases[] = {
        {VG_TILE_PAD, -5, 0, 0xFF000000u},           {VG_TILE_PAD, 1ll << 40, 7, 0xFF000012u},
        {VG_TILE_REPEAT, -1, 2, 0xFF000002u},        {VG_TILE_REFLECT, 3, -1, 0xFF000002u},
        {VG_TILE_REFLECT, -4, 0, 0xFF000002u},       {VG_TILE_FILL, 2, 1, 0xFF000012u},
        {VG_TILE_FILL, -1, 0, 0xFFFF0000u},          {VG_TILE_FILL, 0, 2, 0xFFFF0000u},
    };
    // Both ways of reading must agree on ordinary pixels and on the fill. In the table, repeat
    // takes (-1, 2) to (2, 0), and reflect with period 6 takes column -4 to 2.
    for (bool direct : {false, true}) {
        for (const Case& c : cases) {
            FilterPixelReader reader;
            FilterPixelReaderInit(&reader, &image.image, VG_sARGB_8888, c.mode, nullptr, direct, context);
            EXPECT_EQ(FilterPixelRead(&reader, c.x, c.y), c.expected) << c.mode << " " << c.x << " " << c.y;
        }
    }
    // A fill word given by the caller stands outside as it is.
    const uint32_t fill = 0x12345678u;
    FilterPixelReader reader;
    FilterPixelReaderInit(&reader, &image.image, VG_sARGB_8888, VG_TILE_FILL, &fill, false, context);
    // The context still holds red, so this also proves that the caller's word takes precedence
    // over it.
    EXPECT_EQ(FilterPixelRead(&reader, 3, 0), fill);
    EXPECT_EQ(FilterPixelRead(&reader, 0, 0), 0xFF000000u);
}

// The two paths differ for alpha 0 with colour bits left: a direct read returns the stored word, a
// sampled one returns 0. A filter that switches between them can therefore change its output for
// such pixels.
TEST_F(FilterPixelReaderTest, DirectReadsKeepTransparentPremultipliedWordsAndSampledOnesClearThem) {
    TestImage pre(VG_sARGB_8888_PRE, 1, 1);
    pre.Set(0, 0, 0x00123456u);
    FilterPixelReader direct;
    FilterPixelReaderInit(&direct, &pre.image, VG_lARGB_8888_PRE, VG_TILE_PAD, nullptr, true, context);
    EXPECT_TRUE(direct.direct);
    EXPECT_EQ(FilterPixelRead(&direct, 0, 0), 0x00123456u);
    FilterPixelReader sampled;
    FilterPixelReaderInit(&sampled, &pre.image, VG_lARGB_8888_PRE, VG_TILE_PAD, nullptr, false, context);
    EXPECT_FALSE(sampled.direct);
    EXPECT_EQ(FilterPixelRead(&sampled, 0, 0), 0u);
    // Formats other than 32-bit ARGB order with alpha always go through their sampler.
    TestImage rgba(VG_sRGBA_8888, 1, 1);
    FilterPixelReader other;
    // Direct reading is requested here, but it is only a request: the reader turns it down for
    // RGBA order, so callers have to go by the reader's own flag.
    FilterPixelReaderInit(&other, &rgba.image, VG_sARGB_8888, VG_TILE_PAD, nullptr, true, context);
    EXPECT_FALSE(other.direct);
}

}  // namespace
