/*
 * Checks compositing at three depths: single pixel functions from CompositeOpTable,
 * CompositeWorker on image objects, and vgCompositeTVX on handles. The pixel functions take and
 * return premultiplied ARGB words; the image routes bring both sources to that form, combine them
 * and convert the result to the destination's format. The two sources must agree in size, while a
 * larger destination keeps its pixels beyond them. The coefficients k1 to k4 are non-zero here for
 * the arithmetic operator alone. Image tests need the context and surface that the fixture binds.
 */
#include "engine/ext/composite.h"

#include <gtest/gtest.h>
#include <math.h>

#include "engine/ext/ext_lookup.h"
#include "support/engine_fixture.h"
#include "support/filter_images.h"
#include "support/image_rig.h"

namespace {

// The table is indexed by the operator's distance from VG_COMPOSITE_OVER_TVX, so that constant
// must match entry 0 and the others must follow in table order. Nothing here checks the range;
// pass just the named operators.
uint32_t Apply(uint32_t op, uint32_t a, uint32_t b, float k1 = 0, float k2 = 0, float k3 = 0, float k4 = 0) {
    CompositeState state;
    CompositeStateInit(&state, k1, k2, k3, k4);
    return CompositeOpTable[op - VG_COMPOSITE_OVER_TVX](&state, a, b);
}

struct OpCase {
    uint32_t op;
    uint32_t a;
    uint32_t b;
    uint32_t expected;
    const char* what;
};

TEST(CompositeOpTest, OperatorsOnPixelPairs) {
    const uint32_t white = 0xFFFFFFFFu;
    const uint32_t black = 0xFF000000u;
    const uint32_t blue = 0xFF0000FFu;
    // The operands are premultiplied, with a on top of b. Products round to nearest: "in" with
    // alpha 128 gives 128 * 128 / 255 = 64.25, stored as 0x40, and "xor" of two halves gives 128 *
    // 127 / 255 = 63.75, also 0x40, while its alpha is 64 + 64 = 0x80.
    const OpCase cases[] = {
        {VG_COMPOSITE_OVER_TVX, 0x00000000u, blue, blue, "over, transparent first gives the second"},
        {VG_COMPOSITE_OVER_TVX, 0xFF102030u, blue, 0xFF102030u, "over, opaque first gives the first"},
        // alpha 128 + 255 * 127 / 255, blue 0 + 255 * 127 / 255.
        {VG_COMPOSITE_OVER_TVX, 0x80400000u, blue, 0xFF40007Fu, "over, half alpha"},
        {VG_COMPOSITE_MULTIPLY_TVX, white, white, 0xFFFEFEFEu, "multiply, (255 * 255) >> 8"},
        {VG_COMPOSITE_MULTIPLY_TVX, 0x00000000u, blue, blue, "multiply with transparent first"},
        {VG_COMPOSITE_SCREEN_TVX, black, white, 0xFFFEFEFEu, "screen black over white"},
        {VG_COMPOSITE_SCREEN_TVX, white, 0xFF123456u, white, "screen white saturates"},
        {VG_COMPOSITE_DARKEN_TVX, 0xFF808080u, 0xFF4080C0u, 0xFF408080u, "darken, opaque"},
        {VG_COMPOSITE_LIGHTEN_TVX, 0xFF808080u, 0xFF4080C0u, 0xFF8080C0u, "lighten, opaque"},
        // Transparent second: the first comes through both, unchanged.
        {VG_COMPOSITE_DARKEN_TVX, 0x80402010u, 0u, 0x80402010u, "darken over nothing"},
        {VG_COMPOSITE_IN_TVX, white, 0x00000000u, 0u, "in, second alpha 0"},
        {VG_COMPOSITE_IN_TVX, 0xFF804020u, 0x80000000u, 0x80402010u, "in, second alpha 128"},
        {VG_COMPOSITE_OUT_TVX, white, 0xFF000000u, 0u, "out, second opaque"},
        {VG_COMPOSITE_OUT_TVX, 0xFF804020u, 0u, 0xFF804020u, "out, second transparent"},
        {VG_COMPOSITE_ATOP_TVX, 0xFF800000u, 0x80000080u, 0x80400000u, "atop keeps the second alpha"},
        {VG_COMPOSITE_ATOP_TVX, 0x00000000u, 0x80000080u, 0x80000080u, "atop, transparent first"},
        {VG_COMPOSITE_XOR_TVX, 0x80800000u, 0x80000080u, 0x80400040u, "xor, two halves"},
        {VG_COMPOSITE_XOR_TVX, white, white, 0u, "xor, two opaque"},
    };
    for (const OpCase& c : cases) {
        EXPECT_EQ(Apply(c.op, c.a, c.b), c.expected) << c.what;
    }
}

TEST(CompositeOpTest, Arithmetic) {
    const uint32_t white = 0xFFFFFFFFu;
    const uint32_t a = 0xC0804020u;
    const uint32_t b = 0x80604020u;
    // Per channel the result is k1 * a * b + k2 * a + k3 * b + k4, with k4 = 1 standing for 255. A
    // single coefficient of 1 therefore singles out one term.
    EXPECT_EQ(Apply(VG_COMPOSITE_ARITHMETIC_TVX, a, b, 0, 1, 0, 0), a);
    EXPECT_EQ(Apply(VG_COMPOSITE_ARITHMETIC_TVX, a, b, 0, 0, 1, 0), b);
    EXPECT_EQ(Apply(VG_COMPOSITE_ARITHMETIC_TVX, a, b, 0, 0, 0, 1), white);
    // The k1 product loses one step on alpha as well, giving 254, whereas multiply of two opaque
    // pixels keeps alpha at 255.
    EXPECT_EQ(Apply(VG_COMPOSITE_ARITHMETIC_TVX, white, white, 1, 0, 0, 0), 0xFEFEFEFEu);
    // Negative results clamp to 0.
    EXPECT_EQ(Apply(VG_COMPOSITE_ARITHMETIC_TVX, a, b, 0, -1, 0, 0), 0u);
    // Colour never above the result's alpha: alpha 0.5 * 128 = 64, colours from k2 * a clamp.
    EXPECT_EQ(Apply(VG_COMPOSITE_ARITHMETIC_TVX, 0x40FFFFFFu, b, 0, 1, 0, 0), 0x40404040u);
    // a - b: alpha 0x40, red 0x20, green 0, blue 0.
    EXPECT_EQ(Apply(VG_COMPOSITE_ARITHMETIC_TVX, a, b, 0, 1, -1, 0), 0x40200000u);
    // Coefficients far outside the 16.16 range saturate and the result stays clamped.
    for (float huge : {1e30f, -1e30f, 3.4028235e38f}) {
        uint32_t p = Apply(VG_COMPOSITE_ARITHMETIC_TVX, a, b, huge, huge, huge, huge);
        uint32_t alpha = p >> 24;
        for (uint32_t shift = 0; shift < 24; shift += 8) EXPECT_LE((p >> shift) & 255u, alpha) << huge;
    }
    // Here k1 saturates near 32767. Even the smallest product, blue 0x20 by 0x20, is about 0.016
    // of full scale, and 0.016 * 32767 is far above 1, so no channel stays below 255.
    EXPECT_EQ(Apply(VG_COMPOSITE_ARITHMETIC_TVX, a, b, 1e30f, 0, 0, 0), white);
}

class CompositeTest : public EngineFixture {};

TEST_F(CompositeTest, FoundByName) {
    EXPECT_EQ(EngineGetProcAddress("vgCompositeTVX"), reinterpret_cast<EngineProc>(vgCompositeTVX));
}

TEST_F(CompositeTest, OverOnImagesInTheRegion) {
    FilterImage dst(VG_sARGB_8888, 3, 2);
    FilterImage src1(VG_sARGB_8888, 2, 2);
    FilterImage src2(VG_sARGB_8888, 2, 2);
    dst.Fill(0x11111111u);
    src1.Fill(0x00000000u);
    src1.Set(1, 1, 0xFFFF0000u);
    src2.Fill(0xFF0000FFu);
    vgCompositeTVX(dst.handle, src1.handle, src2.handle, VG_COMPOSITE_OVER_TVX, 0, 0, 0, 0);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(dst.Get(0, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.Get(1, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.Get(1, 1), 0xFFFF0000u);
    // Outside the first source's size the destination keeps its pixels.
    EXPECT_EQ(dst.Get(2, 0), 0x11111111u);
    EXPECT_EQ(dst.Get(2, 1), 0x11111111u);
}

TEST_F(CompositeTest, StraightSourcesArePremultipliedFirst) {
    // Straight half-transparent white over opaque black: premultiplied 0x80808080 over black.
    FilterImage dst(VG_sARGB_8888, 1, 1);
    FilterImage src1(VG_sRGBA_8888, 1, 1);  // another channel order, read through the samplers
    FilterImage src2(VG_sARGB_8888_PRE, 1, 1);
    src1.Fill(0xFFFFFF80u, VG_sRGBA_8888);
    src2.Fill(0xFF000000u, VG_sARGB_8888_PRE);
    vgCompositeTVX(dst.handle, src1.handle, src2.handle, VG_COMPOSITE_OVER_TVX, 0, 0, 0, 0);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // Colour is 128 + 0 and alpha 128 + 127 = 255. As the result is opaque, turning it back to
    // straight form leaves 0x80 as it is.
    EXPECT_EQ(dst.Get(0, 0), 0xFF808080u);
}

TEST_F(CompositeTest, SourceMayBeTheDestination) {
    FilterImage a(VG_sARGB_8888, 2, 2);
    FilterImage copy(VG_sARGB_8888, 2, 2);
    FilterImage b(VG_sARGB_8888, 2, 2);
    FilterImage separate(VG_sARGB_8888, 2, 2);
    std::vector<uint32_t> pixels = {0x80FF0000u, 0xFF00FF00u, 0x400000FFu, 0x00000000u};
    a.Write(pixels);
    copy.Write(pixels);
    b.Fill(0xC0204060u);
    // The run on a separate copy gives the reference. The second run reads and writes the same
    // image, so it matches just when a pixel is read before its result is stored over it.
    vgCompositeTVX(separate.handle, copy.handle, b.handle, VG_COMPOSITE_ATOP_TVX, 0, 0, 0, 0);
    vgCompositeTVX(a.handle, a.handle, b.handle, VG_COMPOSITE_ATOP_TVX, 0, 0, 0, 0);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(a.Read(), separate.Read());
}

TEST_F(CompositeTest, ChannelMaskKeepsUnselectedChannels) {
    FilterImage dst(VG_sARGB_8888, 1, 1);
    FilterImage src1(VG_sARGB_8888, 1, 1);
    FilterImage src2(VG_sARGB_8888, 1, 1);
    dst.Fill(0x44556677u);
    src1.Fill(0xFFA0B0C0u);
    src2.Fill(0u);
    vgSeti(VG_FILTER_CHANNEL_MASK, VG_RED | VG_BLUE);
    vgCompositeTVX(dst.handle, src1.handle, src2.handle, VG_COMPOSITE_OVER_TVX, 0, 0, 0, 0);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // With a transparent second source "over" yields the first. Red 0xA0 and blue 0xC0 are stored
    // at full value, not scaled by the kept alpha 0x44; green 0x66 stays.
    EXPECT_EQ(dst.Get(0, 0), 0x44A066C0u);
}

TEST_F(CompositeTest, ErrorsWriteNothing) {
    FilterImage dst(VG_sARGB_8888, 2, 2);
    FilterImage src(VG_sARGB_8888, 2, 2);
    FilterImage other(VG_sARGB_8888, 2, 1);
    dst.Fill(0x12345678u);
    src.Fill(0xFFFFFFFFu);
    VGPaint paint = vgCreatePaint();
    // A live handle of another object type counts as a bad handle, just like 0.
    vgCompositeTVX(dst.handle, src.handle, (VGImage)paint, VG_COMPOSITE_OVER_TVX, 0, 0, 0, 0);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    vgCompositeTVX(0, src.handle, src.handle, VG_COMPOSITE_OVER_TVX, 0, 0, 0, 0);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    for (VGint op : {0x2500, 0x250B}) {
        vgCompositeTVX(dst.handle, src.handle, src.handle, op, 0, 0, 0, 0);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << op;
    }
    // The sources are 2 x 2 and 2 x 1; unequal sources are an error, not clipped to their overlap.
    vgCompositeTVX(dst.handle, src.handle, other.handle, VG_COMPOSITE_OVER_TVX, 0, 0, 0, 0);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // NaN coefficients are sanitised, not refused.
    vgCompositeTVX(dst.handle, src.handle, src.handle, VG_COMPOSITE_ARITHMETIC_TVX, NAN, NAN, NAN, NAN);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(dst.Get(0, 0), 0u);
    // The NaN call succeeded and wrote 0, so the fill is renewed to let the last check tell
    // whether the refused call below wrote anything.
    dst.Fill(0x12345678u);
    {
        ImageBoundAsSurface bound(context, surface, src.handle);
        vgCompositeTVX(dst.handle, src.handle, src.handle, VG_COMPOSITE_OVER_TVX, 0, 0, 0, 0);
        EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    }
    EXPECT_EQ(dst.Get(0, 0), 0x12345678u);
    vgDestroyPaint(paint);
}

TEST_F(CompositeTest, NoBoundContextDoesNothing) {
    FilterImage dst(VG_sARGB_8888, 1, 1);
    dst.Fill(0x12345678u);
    VGImage handle = dst.handle;
    EngineMakeCurrent(nullptr, nullptr);
    // Compositing the image with itself by "xor" would raise alpha from 0x12 to about 0x22, so an
    // unchanged pixel shows that nothing ran.
    vgCompositeTVX(handle, handle, handle, VG_COMPOSITE_XOR_TVX, 0, 0, 0, 0);
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(dst.Get(0, 0), 0x12345678u);
}

TEST_F(CompositeTest, LargestImageSides) {
    for (int32_t w : {23170, 1}) {
        int32_t h = w == 1 ? 23170 : 1;
        FilterImage a(VG_sARGB_8888, w, h);
        FilterImage b(VG_A_8, w, h);
        FilterImage dst(VG_sARGB_8888, w, h);
        a.Fill(0xFF804020u);
        b.Fill(0x80808080u, VG_A_8);
        vgCompositeTVX(dst.handle, a.handle, b.handle, VG_COMPOSITE_IN_TVX, 0, 0, 0, 0);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        // Premultiplied (0x80, 0x40, 0x20, 0x10) read back straight.
        EXPECT_EQ(dst.Get(w - 1, h - 1), 0x80804020u);
    }
}

TEST_F(CompositeTest, ChildImageOffsetsAreHonoured) {
    // A 2 x 2 view at (1, 1) of a 4 x 3 root, read and written through the worker.
    TestImage root(VG_sARGB_8888, 4, 3);
    TestImage clear(VG_sARGB_8888, 2, 2);
    for (int32_t y = 0; y < 3; ++y) {
        // Blue encodes the position, row in the high digit and column in the low one, so a wrong
        // offset shows up as a wrong value.
        for (int32_t x = 0; x < 4; ++x) root.Set(x, y, 0xFF000000u | (uint32_t)(y * 16 + x));
    }
    // The view shares the root's pixels, so root must outlive it. Having no handle, it goes to
    // CompositeWorker directly.
    ImageObject child = ImageView(&root.image, 1, 1, 2, 2);
    TestImage out(VG_sARGB_8888, 2, 2);
    CompositeWorker(&out.image, &child, &clear.image, VG_COMPOSITE_OVER_TVX, 0, 0, 0, 0, context);
    EXPECT_EQ(out.Get(0, 0), 0xFF000011u);
    EXPECT_EQ(out.Get(1, 1), 0xFF000022u);
    // Written into a view, only the view's pixels change.
    TestImage opaque(VG_sARGB_8888, 2, 2);
    for (int32_t i = 0; i < 4; ++i) opaque.Set(i & 1, i >> 1, 0xFFFFFFFFu);
    CompositeWorker(&child, &opaque.image, &clear.image, VG_COMPOSITE_OVER_TVX, 0, 0, 0, 0, context);
    EXPECT_EQ(root.Get(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(root.Get(2, 2), 0xFFFFFFFFu);
    // These neighbours lie just left of, right of and above the view; a wrong origin or row step
    // would overwrite one of them.
    EXPECT_EQ(root.Get(0, 1), 0xFF000010u);
    EXPECT_EQ(root.Get(3, 2), 0xFF000023u);
    EXPECT_EQ(root.Get(1, 0), 0xFF000001u);
}

TEST_F(CompositeTest, EveryFormatAsSourceAndDestination) {
    for (VGImageFormat format : AllImageFormats()) {
        FilterImage a(format, 5, 3);
        FilterImage b(format, 5, 3);
        FilterImage dst(format, 5, 3);
        a.Fill(0u);
        b.Fill(0xFFFFFFFFu);
        vgCompositeTVX(dst.handle, a.handle, b.handle, VG_COMPOSITE_OVER_TVX, 0, 0, 0, 0);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR) << format;
        // Zero in a format without alpha is opaque black, which covers the second source.
        bool hasAlpha = FormatHasFlag(format, PIXEL_FORMAT_FLAG_HAS_ALPHA);
        // Zero and all ones mean the same in any channel order and survive conversion without
        // rounding, so whole images can be compared exactly.
        EXPECT_EQ(dst.Read(), hasAlpha ? b.Read() : a.Read()) << format;
    }
}

}  // namespace
