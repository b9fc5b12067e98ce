// The clear worker through vgClear. Rectangles are given in the engine's device coordinates
// (y up) while surfaces store rows top-down, so every case uses rectangles that are not
// symmetric top to bottom and checks every pixel against a model of the expected picture.
#include "engine/raster/clear.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "engine/base/engine_utils.h"
#include "support/engine_fixture.h"

namespace {

const uint32_t kBackground = 0x12345678u;

struct Rect {
    int32_t x, y, width, height;
};

class ClearTest : public EngineFixture {
protected:
    ClearTest() {
        surfaceWidth = 8;
        surfaceHeight = 6;
    }

    void SetClearColor(float r, float g, float b, float a) {
        const VGfloat color[4] = {r, g, b, a};
        vgSetfv(VG_CLEAR_COLOR, 4, color);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    }

    // Expected picture in memory order: `value` where the device rectangle (clipped) and
    // any of the masks cover, background elsewhere.
    std::vector<uint32_t> Model(const Rect& rect, uint32_t value, const std::vector<Rect>* scissor) const {
        std::vector<uint32_t> model(static_cast<size_t>(surfaceWidth) * surfaceHeight, kBackground);
        for (int32_t y = 0; y < surfaceHeight; ++y) {
            for (int32_t x = 0; x < surfaceWidth; ++x) {
                bool inRect = x >= rect.x && y >= rect.y && int64_t(x) < int64_t(rect.x) + rect.width &&
                              int64_t(y) < int64_t(rect.y) + rect.height;
                bool inScissor = scissor == nullptr;
                if (scissor) {
                    for (const Rect& s : *scissor)
                        inScissor = inScissor || (x >= s.x && y >= s.y && x < s.x + s.width && y < s.y + s.height);
                }
                if (inRect && inScissor) model[static_cast<size_t>(surfaceHeight - 1 - y) * surfaceWidth + x] = value;
            }
        }
        return model;
    }

    std::vector<uint32_t> Picture() const {
        return std::vector<uint32_t>(Pixels(), Pixels() + static_cast<size_t>(surfaceWidth) * surfaceHeight);
    }
};

TEST_F(ClearTest, RectanglesInDeviceCoordinates) {
    const Rect cases[] = {
        {1, 1, 3, 2},          // device rows 1..2 are memory rows 3..4
        {0, 0, 8, 1},          // bottom device row = last memory row
        {2, 5, 4, 7},          // top device row only, cut at the top edge
        {-3, -2, 5, 4},        // sticks out at the left and bottom
        {6, 3, 100, 100},      // sticks out at the right and top
        {0, 0, 100, 100},      // larger than the surface
        {-1000, -1000, 2000, 2000},
        {8, 0, 5, 5},          // wholly right of the surface
        {0, -4, 3, 4},         // wholly below
        {0, 6, 3, 4},          // wholly above
        {2147483000, 1, 2000, 2},  // x + width beyond the i32 range
        {-2147483647, -2147483647, 2147483647, 2147483647},
    };
    SetClearColor(1.0f, 0.5f, 0.0f, 0.5f);
    const uint32_t packed = 0x80FF8000u;  // straight sARGB: alpha 128, red 255, green 128
    for (const Rect& rect : cases) {
        FillPixels(kBackground);
        vgClear(rect.x, rect.y, rect.width, rect.height);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_EQ(Picture(), Model(rect, packed, nullptr)) << rect.x << "," << rect.y << " " << rect.width << "x"
                                                            << rect.height;
    }
}

TEST_F(ClearTest, ScissorRectanglesLimitTheClear) {
    const std::vector<Rect> scissor = {{0, 0, 3, 2}, {2, 1, 4, 4}, {6, 5, 9, 9}};
    std::vector<VGint> values;
    for (const Rect& s : scissor) values.insert(values.end(), {s.x, s.y, s.width, s.height});
    vgSetiv(VG_SCISSOR_RECTS, static_cast<VGint>(values.size()), values.data());
    vgSeti(VG_SCISSORING, VG_TRUE);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    const Rect cases[] = {{0, 0, 8, 6}, {-5, -5, 50, 50}, {1, 0, 4, 3}, {5, 3, 3, 3}, {0, 5, 1, 1}};
    for (const Rect& rect : cases) {
        FillPixels(kBackground);
        vgClear(rect.x, rect.y, rect.width, rect.height);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_EQ(Picture(), Model(rect, 0xFF0000FFu, &scissor)) << rect.x << "," << rect.y;
    }

    // New rectangles after a clear: the bands are rebuilt from them.
    const std::vector<Rect> second = {{4, 0, 2, 6}};
    const VGint secondValues[] = {4, 0, 2, 6};
    vgSetiv(VG_SCISSOR_RECTS, 4, secondValues);
    FillPixels(kBackground);
    vgClear(0, 0, 8, 3);
    EXPECT_EQ(Picture(), Model({0, 0, 8, 3}, 0xFF0000FFu, &second));
}

TEST_F(ClearTest, ScissoringWithoutRectanglesClearsNothing) {
    vgSeti(VG_SCISSORING, VG_TRUE);
    SetClearColor(1, 1, 1, 1);
    FillPixels(kBackground);
    vgClear(0, 0, 8, 6);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Picture(), std::vector<uint32_t>(48, kBackground));

    // Rectangles set but scissoring off: they do not apply.
    const VGint rect[] = {0, 0, 1, 1};
    vgSetiv(VG_SCISSOR_RECTS, 4, rect);
    vgSeti(VG_SCISSORING, VG_FALSE);
    vgClear(0, 0, 8, 6);
    EXPECT_EQ(Picture(), std::vector<uint32_t>(48, 0xFFFFFFFFu));
}

TEST_F(ClearTest, InvalidSizeRecordsErrorAndDrawsNothing) {
    SetClearColor(1, 1, 1, 1);
    FillPixels(kBackground);
    vgClear(0, 0, 0, 10);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgClear(0, 0, 10, -1);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(Picture(), std::vector<uint32_t>(48, kBackground));
}

TEST_F(ClearTest, IgnoresClipPathsAndColourTransform) {
    // With clipping on and no clip level, draws show nothing; the clear still fills.
    vgSeti(VG_CLIPPING_TVX, VG_TRUE);
    const VGfloat transform[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, transform);
    vgSeti(VG_COLOR_TRANSFORM, VG_TRUE);
    SetClearColor(0, 1, 0, 1);
    FillPixels(kBackground);
    vgClear(0, 0, 8, 6);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Picture(), std::vector<uint32_t>(48, 0xFF00FF00u));
}

TEST_F(ClearTest, ColourIsClampedAndPackedForTheFormat) {
    struct Case {
        bool linear, premultiplied;
        float rgba[4];
        uint32_t expected;
    };
    const Case cases[] = {
        {false, false, {2.0f, -1.0f, 0.5f, 7.0f}, 0xFFFF0080u},  // clamped to (1, 0, 0.5, 1)
        {false, true, {1.0f, 0.5f, 0.0f, 0.5f}, 0x80804000u},    // premultiplied by alpha 128
        {false, true, {1.0f, 1.0f, 1.0f, -3.0f}, 0x00000000u},   // alpha clamped to 0
        {true, false, {0.5f, 0.5f, 0.5f, 1.0f}, 0xFF373737u},    // sRGB 128 is linear 55
        {false, false, {0.0f, 0.0f, 0.0f, 0.0f}, 0x00000000u},
    };
    for (const Case& c : cases) {
        RecreateSurface(5, 3, c.linear, c.premultiplied);
        vgSetfv(VG_CLEAR_COLOR, 4, c.rgba);
        FillPixels(kBackground);
        vgClear(0, 0, 5, 3);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_EQ(Picture(), std::vector<uint32_t>(15, c.expected)) << std::hex << c.expected;
    }
}

TEST_F(ClearTest, WideSurfacesFillEveryWord) {
    // Longer than the fill block in both the uniform-byte and the general case, with odd
    // widths so that no row starts at an aligned multiple of the block.
    const uint32_t colours[2] = {0xFFFFFFFFu, 0x80FF8000u};
    const float rgba[2][4] = {{1, 1, 1, 1}, {1, 0.5f, 0, 0.5f}};
    for (int i = 0; i < 2; ++i) {
        RecreateSurface(3001, 7);
        vgSetfv(VG_CLEAR_COLOR, 4, rgba[i]);
        FillPixels(kBackground);
        vgClear(0, 0, 3001, 7);  // whole surface: one run
        EXPECT_EQ(Picture(), std::vector<uint32_t>(3001 * 7, colours[i]));
        FillPixels(kBackground);
        vgClear(1, 2, 2999, 3);  // partial rows
        EXPECT_EQ(Picture(), Model({1, 2, 2999, 3}, colours[i], nullptr));
        FillPixels(kBackground);
        vgClear(0, 1, 3001, 4);  // full-width rows in the middle
        EXPECT_EQ(Picture(), Model({0, 1, 3001, 4}, colours[i], nullptr));
    }
}

TEST_F(ClearTest, OutOfMemoryWhileBuildingBandsWritesNothing) {
    const VGint rects[] = {0, 0, 3, 3, 1, 1, 3, 3};
    vgSetiv(VG_SCISSOR_RECTS, 8, rects);
    vgSeti(VG_SCISSORING, VG_TRUE);
    SetClearColor(1, 1, 1, 1);
    FillPixels(kBackground);
    AllocFaultInjectSet(1);
    vgClear(0, 0, 8, 6);
    AllocFaultInjectSet(0);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(Picture(), std::vector<uint32_t>(48, kBackground));

    // The next clear rebuilds and succeeds.
    vgClear(0, 0, 8, 6);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    const std::vector<Rect> scissor = {{0, 0, 3, 3}, {1, 1, 3, 3}};
    EXPECT_EQ(Picture(), Model({0, 0, 8, 6}, 0xFFFFFFFFu, &scissor));
}

TEST_F(ClearTest, WorkerDirectlyReportsSuccess) {
    SetClearColor(0, 0, 0, 1);
    FillPixels(kBackground);
    EXPECT_TRUE(ClearSurfaceRect(context, surface, 0, 5, 8, 1));
    EXPECT_EQ(Picture(), Model({0, 5, 8, 1}, 0xFF000000u, nullptr));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(MemoryPixel(x, 0), 0xFF000000u);  // device top row = memory row 0
}

}  // namespace
