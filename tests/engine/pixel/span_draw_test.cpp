// Paths drawn through the engine's OpenVG entry points onto straight-alpha surfaces, checked at
// the pixels the span fillers wrote.
#include <gtest/gtest.h>

#include <math.h>

#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "support/engine_fixture.h"

namespace {

class SpanDraw : public EngineFixture {
protected:
    // Fills the device rectangle [x0, x1) x [y0, y1) (pixel boundaries, so coverage is 0 or 256).
    void FillRect(VGPaint paint, float x0, float y0, float x1, float y1) {
        VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0,
                                   VG_PATH_CAPABILITY_ALL);
        ASSERT_NE(path, 0u);
        ASSERT_EQ(vguRect(path, x0, y0, x1 - x0, y1 - y0), VGU_NO_ERROR);
        vgSetPaint(paint, VG_FILL_PATH);
        vgDrawPath(path, VG_FILL_PATH);
        vgDestroyPath(path);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    }

    VGPaint ColorPaint(float r, float g, float b, float a) {
        VGPaint paint = vgCreatePaint();
        const float color[4] = {r, g, b, a};
        vgSetParameterfv(paint, VG_PAINT_COLOR, 4, color);
        return paint;
    }

    void ExpectRect(uint32_t inside, uint32_t outside, int x0, int y0, int x1, int y1) {
        for (int y = 0; y < surfaceHeight; ++y) {
            for (int x = 0; x < surfaceWidth; ++x) {
                bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                ASSERT_EQ(DevicePixel(x, y), in ? inside : outside) << x << "," << y;
            }
        }
    }
};

TEST_F(SpanDraw, TranslucentColourOverOpaqueWhite) {
    FillPixels(0xFFFFFFFFu);
    const float color[4] = {0.0f, 0.0f, 1.0f, 0.5f};
    VGPaint paint = ColorPaint(color[0], color[1], color[2], color[3]);
    FillRect(paint, 2, 3, 9, 7);
    uint32_t packed = PackColor(color, PixelFormatIndex(VG_sARGB_8888));
    ExpectRect(BlendStraightSrcOver(0xFFFFFFFFu, packed, 256), 0xFFFFFFFFu, 2, 3, 9, 7);
    vgDestroyPaint(paint);
}

TEST_F(SpanDraw, OpaqueColourReplacesTheDestination) {
    FillPixels(0x80102030u);
    VGPaint paint = ColorPaint(1.0f, 0.5f, 0.0f, 1.0f);
    FillRect(paint, 0, 0, 5, 16);
    ExpectRect(0xFFFF8000u, 0x80102030u, 0, 0, 5, 16);
    vgDestroyPaint(paint);
}

TEST_F(SpanDraw, AdditiveBlendGoesThroughTheGenericFiller) {
    FillPixels(0x80402010u);
    vgSeti(VG_BLEND_MODE, VG_BLEND_ADDITIVE);
    const float color[4] = {0.5f, 0.25f, 1.0f, 0.5f};
    VGPaint paint = ColorPaint(color[0], color[1], color[2], color[3]);
    FillRect(paint, 4, 4, 12, 12);
    uint32_t s = PremultiplyPixel(PackColor(color, PixelFormatIndex(VG_sARGB_8888)));
    uint32_t d = PremultiplyPixel(0x80402010u);
    uint32_t expected = StoreStraightPixel(d, BlendPremulPixel(VG_BLEND_ADDITIVE, s, d), 256);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) ASSERT_EQ(DevicePixel(x, y), expected);
    // Uncovered pixels of the generic filler's spans are rewritten by rounding only.
    EXPECT_EQ(DevicePixel(0, 0), 0x80402010u);
    vgDestroyPaint(paint);
}

TEST_F(SpanDraw, LinearGradientAcrossTheSurface) {
    FillPixels(0);
    VGPaint paint = vgCreatePaint();
    vgSetParameteri(paint, VG_PAINT_TYPE, VG_PAINT_TYPE_LINEAR_GRADIENT);
    const float points[4] = {0, 0, 16, 0};
    vgSetParameterfv(paint, VG_PAINT_LINEAR_GRADIENT, 4, points);
    const float stops[10] = {0, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    vgSetParameterfv(paint, VG_PAINT_COLOR_RAMP_STOPS, 10, stops);
    FillRect(paint, 0, 0, 16, 16);
    for (int x = 0; x < 16; ++x) {
        double t = (x + 0.5) / 16.0;
        uint32_t p = DevicePixel(x, 5);
        EXPECT_EQ(p >> 24, 255u) << x;
        EXPECT_NEAR((double)((p >> 16) & 255), 255.0 * (1 - t), 1.5) << x;
        EXPECT_NEAR((double)(p & 255), 255.0 * t, 1.5) << x;
        EXPECT_EQ(DevicePixel(x, 12), p);
    }
    vgDestroyPaint(paint);
}

// Premultiplied stops of alpha 0 under a colour transform that makes every colour opaque: the
// draw may use SRC only because the texels really are opaque (transparent black transformed).
TEST_F(SpanDraw, TransparentPremultipliedStopsRaisedToOpaqueDoNotPunchHoles) {
    FillPixels(0xFFFFFFFFu);
    VGPaint paint = vgCreatePaint();
    vgSetParameteri(paint, VG_PAINT_TYPE, VG_PAINT_TYPE_LINEAR_GRADIENT);
    const float points[4] = {0, 0, 16, 0};
    vgSetParameterfv(paint, VG_PAINT_LINEAR_GRADIENT, 4, points);
    const float stops[10] = {0, 1, 0, 0, 0, 1, 0, 0, 1, 0};
    vgSetParameterfv(paint, VG_PAINT_COLOR_RAMP_STOPS, 10, stops);
    vgSetParameteri(paint, VG_PAINT_COLOR_RAMP_PREMULTIPLIED, VG_TRUE);
    const float transform[8] = {1, 1, 1, 1, 0, 0, 0, 1};
    vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, transform);
    vgSeti(VG_COLOR_TRANSFORM, VG_TRUE);
    FillRect(paint, 0, 0, 16, 16);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(DevicePixel(x, 8) >> 24, 255u) << x;
    vgDestroyPaint(paint);
}

}  // namespace

namespace {

// A premultiplied surface draws through the context's tables with every blend mode: the mode's
// blend of the packed colour inside a pixel-aligned rectangle, the pixels outside untouched.
TEST_F(SpanDraw, PremultipliedSurfaceDrawsEveryBlendMode) {
    RecreateSurface(16, 16, false, true);
    const float color[4] = {0.8f, 0.4f, 0.2f, 0.6f};
    uint32_t packed = PackColor(color, PixelFormatIndex(VG_sARGB_8888_PRE));
    const uint32_t background = 0xC0604020u;
    for (VGint mode = VG_BLEND_SRC; mode <= VG_BLEND_ADDITIVE; ++mode) {
        FillPixels(background);
        vgSeti(VG_BLEND_MODE, mode);
        VGPaint paint = ColorPaint(color[0], color[1], color[2], color[3]);
        FillRect(paint, 3, 2, 11, 9);
        ExpectRect(BlendPremulPixel((uint32_t)mode, packed, background), background, 3, 2, 11, 9);
        vgDestroyPaint(paint);
    }
}

}  // namespace
