/*
 * Exercises vgMaskTVX on rectangles of an 8 x 6 surface and reads the bytes of its mask plane back
 * directly. MaskTest sets up that surface and turns coordinates with y growing upwards into plane
 * offsets. The tests count on a plane that starts at 255 throughout, or fill it with a known value
 * first, so that stray writes show. Errors are read with vgGetError, which holds the first error
 * since it was last read, so one check can cover several calls. A second fixture repeats some
 * calls on a surface that has no plane.
 */
#include "engine/ext/mask.h"

#include <gtest/gtest.h>
#include <limits.h>

#include "engine/base/pixel_math.h"
#include "engine/ext/ext_lookup.h"
#include "support/filter_images.h"

namespace {

class MaskTest : public FilterFixture {
protected:
    MaskTest() {
        // googletest runs the constructor before SetUp, so the size and the mask flag are in place
        // by the time setup code can read them.
        surfaceWidth = 8;
        surfaceHeight = 6;
        surfaceAlphaMask = true;
    }
    // Plane byte of surface pixel (x, y), y growing upwards.
    uint8_t& Plane(int32_t x, int32_t y) { return surface->maskPlane[(surfaceHeight - 1 - y) * surfaceWidth + x]; }
    void FillPlane(uint8_t value) {
        for (int32_t i = 0; i < surfaceWidth * surfaceHeight; ++i) surface->maskPlane[i] = value;
    }
    // Counts over the whole plane, so a write outside the intended rectangle changes the result
    // too.
    int CountPlane(uint8_t value) {
        int n = 0;
        for (int32_t i = 0; i < surfaceWidth * surfaceHeight; ++i) n += surface->maskPlane[i] == value;
        return n;
    }
};

TEST_F(MaskTest, FoundByName) {
    EXPECT_EQ(EngineGetProcAddress("vgMaskTVX"), reinterpret_cast<EngineProc>(vgMaskTVX));
}

TEST_F(MaskTest, ClearAndFillIgnoreTheHandle) {
    vgMaskTVX(12345, VG_CLEAR_MASK, 1, 1, 2, 3);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // Two columns by three rows: x 1..2 and y 1..3. The points below are two opposite corners of
    // it and the first pixel past its right edge.
    EXPECT_EQ(CountPlane(0), 6);
    EXPECT_EQ(Plane(1, 1), 0);
    EXPECT_EQ(Plane(2, 3), 0);
    EXPECT_EQ(Plane(3, 1), 255);
    vgMaskTVX(0, VG_CLEAR_MASK, 0, 0, 8, 6);
    EXPECT_EQ(CountPlane(0), 48);
    // The rectangle spans -100..99 on both axes and is clipped to the surface, which it covers
    // entirely.
    vgMaskTVX(0, VG_FILL_MASK, -100, -100, 200, 200);
    EXPECT_EQ(CountPlane(255), 48);
    // Width 0 is an error and clears nothing.
    vgMaskTVX(0, VG_CLEAR_MASK, 0, 0, 0, 6);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(CountPlane(255), 48);
}

TEST_F(MaskTest, ErrorsInTheirOrder) {
    VGImage a8 = MakeImage(VG_A_8, 2, 2);
    VGPaint paint = vgCreatePaint();
    struct Case {
        VGHandle mask;
        uint32_t operation;
        int32_t width, height;
        VGErrorCode expected;
    };
    // Rows that are wrong in two ways fix the order of the checks: handle 0 together with an
    // unaccepted operation must report the handle. The accepted call in the last row touches only
    // pixel (0, 0), which the clear further down overwrites.
    const Case cases[] = {
        {0, VG_SET_MASK, 1, 1, VG_BAD_HANDLE_ERROR},
        {paint, VG_UNION_MASK, 1, 1, VG_BAD_HANDLE_ERROR},
        {a8, 0x1506, 1, 1, VG_ILLEGAL_ARGUMENT_ERROR},
        {0, 0x1506, 1, 1, VG_BAD_HANDLE_ERROR},
        {a8, VG_SET_MASK, 1, 0, VG_ILLEGAL_ARGUMENT_ERROR},
        {a8, VG_SUBTRACT_MASK, -1, 1, VG_ILLEGAL_ARGUMENT_ERROR},
        {a8, VG_INTERSECT_MASK, 1, 1, VG_NO_ERROR},
    };
    for (const Case& c : cases) {
        vgMaskTVX(c.mask, (VGMaskOperation)c.operation, 0, 0, c.width, c.height);
        EXPECT_EQ(vgGetError(), c.expected) << c.operation;
    }
    Image(a8)->inUse = 1;
    vgMaskTVX(a8, VG_SET_MASK, 0, 0, 2, 2);
    EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    vgMaskTVX(a8, VG_CLEAR_MASK, 0, 0, 2, 2);  // clear does not look at the image
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Plane(1, 1), 0);
    EXPECT_EQ(Plane(0, 0), 0);
    // Only the 2 x 2 clear may show: 48 - 4 = 44. The calls that failed must have left the rest at
    // 255.
    EXPECT_EQ(CountPlane(255), 44);
    Image(a8)->inUse = 0;
    vgDestroyPaint(paint);
}

TEST_F(MaskTest, OperationsCombineByTheirFormulas) {
    VGImage source = MakeImage(VG_A_8, 1, 1);
    const uint32_t ms[] = {0, 1, 100, 254, 255};
    const uint32_t ss[] = {0, 1, 128, 200, 255};
    for (uint32_t m : ms) {
        for (uint32_t s : ss) {
            Set(source, 0, 0, s);
            struct Op {
                uint32_t operation, expected;
            };
            // The expected values treat bytes as fractions of 255. With m 100 and s 128, union
            // leaves 155 * 127 / 255, about 77, uncovered, which gives about 178.
            const Op ops[] = {{VG_SET_MASK, s},
                              {VG_UNION_MASK, 255 - Mul255(255 - m, 255 - s)},
                              {VG_INTERSECT_MASK, Mul255(m, s)},
                              {VG_SUBTRACT_MASK, Mul255(m, 255 - s)}};
            for (const Op& op : ops) {
                // Each operation overwrites the plane byte, so m has to be put back before the
                // next one.
                Plane(4, 2) = (uint8_t)m;
                vgMaskTVX(source, (VGMaskOperation)op.operation, 4, 2, 1, 1);
                EXPECT_EQ(Plane(4, 2), op.expected) << op.operation << " m " << m << " s " << s;
            }
        }
    }
    // The identities of each operation.
    Set(source, 0, 0, 255);
    Plane(4, 2) = 77;
    vgMaskTVX(source, VG_UNION_MASK, 4, 2, 1, 1);
    EXPECT_EQ(Plane(4, 2), 255);
    Set(source, 0, 0, 0);
    // Works on the 255 left by the previous union: a source of 0 adds nothing and takes nothing
    // away.
    vgMaskTVX(source, VG_UNION_MASK, 4, 2, 1, 1);
    EXPECT_EQ(Plane(4, 2), 255);
    Plane(4, 2) = 77;
    vgMaskTVX(source, VG_SUBTRACT_MASK, 4, 2, 1, 1);
    EXPECT_EQ(Plane(4, 2), 77);
    vgMaskTVX(source, VG_INTERSECT_MASK, 4, 2, 1, 1);
    EXPECT_EQ(Plane(4, 2), 0);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(MaskTest, RegionClippingAndRowOrder) {
    VGImage source = MakeImage(VG_A_8, 10, 3);
    for (int32_t y = 0; y < 3; ++y) {
        // Values run from 1 to 30 without repeats or zeros, so a pixel fetched from the wrong row
        // or column cannot pass for the right one.
        for (int32_t x = 0; x < 10; ++x) Set(source, x, y, (uint32_t)(y * 10 + x + 1));
    }
    FillPlane(0);
    // x = -3: surface columns 0..6 take source columns 3..9; source row 0 lands on y = 0, the last
    // row of the plane in memory.
    vgMaskTVX(source, VG_SET_MASK, -3, 0, 10, 3);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(Plane(x, y), y * 10 + x + 3 + 1) << x << " " << y;
        EXPECT_EQ(Plane(7, y), 0);
    }
    EXPECT_EQ(surface->maskPlane[(surfaceHeight - 1) * surfaceWidth], 4);
    EXPECT_EQ(Plane(0, 3), 0);

    // Rectangles right of or above the surface, or far outside on any side, change nothing.
    FillPlane(9);
    // Right and top edges are exclusive, so a start at x = 8 or y = 6 is already outside, and {-5,
    // -5, 5, 5} ends at 0 without touching pixel (0, 0). The INT_MAX row would overflow if x +
    // width were added in 32 bits.
    const int32_t rects[][4] = {{8, 0, 5, 5}, {0, 6, 5, 5}, {INT_MIN, 0, 100, 3}, {0, INT_MIN, 3, INT_MAX},
                                {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {-5, -5, 5, 5}};
    for (const auto& r : rects) {
        vgMaskTVX(source, VG_SET_MASK, r[0], r[1], r[2], r[3]);
        vgMaskTVX(0, VG_CLEAR_MASK, r[0], r[1], r[2], r[3]);
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(CountPlane(9), 48);
    // Starts far left of the surface: -x and x + width are formed without overflow.
    vgMaskTVX(0, VG_CLEAR_MASK, INT_MIN, 0, INT_MAX, 6);            // x + width = -1
    vgMaskTVX(0, VG_CLEAR_MASK, -2147483647, 0, INT_MAX, 6);        // x + width = 0
    EXPECT_EQ(CountPlane(9), 48);
    vgMaskTVX(0, VG_CLEAR_MASK, -2147483640, 0, INT_MAX, 6);        // columns 0..6
    // -2147483640 + 2147483647 = 7, so seven columns of six rows are cleared and column 7 keeps
    // its 9.
    EXPECT_EQ(CountPlane(0), 42);
    EXPECT_EQ(Plane(7, 0), 9);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(MaskTest, SingleChannelSourcesByTheirBits) {
    VGImage a1 = MakeImage(VG_A_1, 16, 1);
    VGImage a4 = MakeImage(VG_A_4, 8, 1);
    VGImage bw = MakeImage(VG_BW_1, 8, 1);
    VGImage sl8 = MakeImage(VG_sL_8, 8, 1);
    Set(a1, 9, 0, 1);
    Set(a4, 3, 0, 15);
    Set(a4, 2, 0, 1);
    Set(bw, 2, 0, 1);
    Set(sl8, 5, 0, 100);
    FillPlane(0);
    // Source pixel 9 lands in column 1. The copy starts at the second byte of the one-bit row, so
    // the source offset has to count bits. Each format below writes its own surface row, which
    // keeps the results apart.
    vgMaskTVX(a1, VG_SET_MASK, -8, 0, 16, 1);  // source columns 8..15
    EXPECT_EQ(Plane(0, 0), 0);
    EXPECT_EQ(Plane(1, 0), 255);
    vgMaskTVX(a4, VG_SET_MASK, 0, 1, 8, 1);
    EXPECT_EQ(Plane(3, 1), 255);  // high nibble of byte 1
    // Four-bit values widen by 17, so that 15 becomes 255 and 1 becomes 17.
    EXPECT_EQ(Plane(2, 1), 17);
    vgMaskTVX(bw, VG_SET_MASK, 0, 2, 8, 1);
    EXPECT_EQ(Plane(2, 2), 255);
    EXPECT_EQ(Plane(3, 2), 0);
    vgMaskTVX(sl8, VG_SET_MASK, 0, 3, 8, 1);
    EXPECT_EQ(Plane(5, 3), 100);  // used as stored, no colour-space change
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(MaskTest, MultiChannelSourcesSetLuminanceTimesAlpha) {
    VGImage argb = MakeImage(VG_sARGB_8888, 4, 1);
    VGImage pre = MakeImage(VG_sARGB_8888_PRE, 2, 1);
    VGImage rgb565 = MakeImage(VG_sRGB_565, 2, 1);
    VGImage rgba4444 = MakeImage(VG_sRGBA_4444, 1, 1);
    Set(argb, 0, 0, 0xFFFFFFFFu);
    Set(argb, 1, 0, 0x00FFFFFFu);
    Set(argb, 2, 0, 0xFF00FF00u);
    Set(argb, 3, 0, 0x80FFFFFFu);
    Set(pre, 0, 0, 0x00000000u);
    Set(pre, 1, 0, 0x80808080u);
    Set(rgb565, 0, 0, 0xFFFFu);
    Set(rgb565, 1, 0, 0x07E0u);
    Set(rgba4444, 0, 0, 0xFFF8u);  // white, alpha 8 of 15
    FillPlane(7);
    vgMaskTVX(argb, VG_SET_MASK, 0, 0, 4, 1);
    EXPECT_EQ(Plane(0, 0), 255);
    EXPECT_EQ(Plane(1, 0), 0);
    // Green alone weighs 0.7152 in the luminance: 0.7152 * 255 is about 182. The full green of the
    // 565 image below must give the same.
    EXPECT_EQ(Plane(2, 0), 182);
    EXPECT_EQ(Plane(3, 0), 128);
    vgMaskTVX(pre, VG_SET_MASK, 0, 1, 2, 1);
    EXPECT_EQ(Plane(0, 1), 0);
    // The stored colour already contains the alpha. Multiplying by 128 / 255 once more would give
    // about 64.
    EXPECT_EQ(Plane(1, 1), 128);
    vgMaskTVX(rgb565, VG_SET_MASK, 0, 2, 2, 1);
    EXPECT_EQ(Plane(0, 2), 255);
    EXPECT_EQ(Plane(1, 2), 182);
    vgMaskTVX(rgba4444, VG_SET_MASK, 0, 3, 1, 1);
    // Alpha 8 of 15 widens to 8 * 17 = 136, and white has luminance 1.
    EXPECT_EQ(Plane(0, 3), 136);
    // Union, intersect and subtract with a colour source leave the plane as it is.
    for (uint32_t op : {VG_UNION_MASK, VG_INTERSECT_MASK, VG_SUBTRACT_MASK}) {
        // The first source pixel is opaque white, so a union that took effect would raise 7 to 255
        // and a subtract would end at 0. The calls are not errors either.
        vgMaskTVX(argb, (VGMaskOperation)op, 0, 4, 4, 1);
    }
    EXPECT_EQ(Plane(0, 4), 7);
    EXPECT_EQ(Plane(1, 4), 7);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

class MaskWithoutPlaneTest : public FilterFixture {};

TEST_F(MaskWithoutPlaneTest, OperationsDoNothingButErrorsAreReported) {
    // Everything below depends on this surface having no plane, so the test stops here if it has
    // one.
    ASSERT_EQ(surface->maskPlane, nullptr);
    VGImage a8 = MakeImage(VG_A_8, 2, 2);
    VGImage argb = MakeImage(VG_sARGB_8888, 2, 2);
    vgMaskTVX(0, VG_CLEAR_MASK, 0, 0, 4, 4);
    vgMaskTVX(a8, VG_UNION_MASK, 0, 0, 4, 4);
    vgMaskTVX(argb, VG_SET_MASK, 0, 0, 4, 4);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // Arguments are still checked when there is nothing to write: an empty height and a missing
    // image are reported just as they are with a plane.
    vgMaskTVX(0, VG_FILL_MASK, 0, 0, 4, 0);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgMaskTVX(0, VG_SET_MASK, 0, 0, 4, 4);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
}

}  // namespace
