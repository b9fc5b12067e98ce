// GoogleTest fixture that starts the engine, creates one context and one drawing surface through
// the engine's private entry points and binds them to the test thread, so that tests can drive
// the engine through its OpenVG entry points. Tear-down runs in reverse order.
//
// Usage: `class MyTest : public EngineFixture {};` and TEST_F(MyTest, ...). The surface is
// 16 x 16 sARGB_8888 (straight alpha, no mask plane) unless the derived fixture changes
// `surfaceWidth`, `surfaceHeight`, `surfaceLinear`, `surfacePremultiplied` or `surfaceAlphaMask`
// in its constructor, or a test calls RecreateSurface.
#ifndef KARVANE_TESTS_SUPPORT_ENGINE_FIXTURE_H
#define KARVANE_TESTS_SUPPORT_ENGINE_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>

#include "engine/api/engine_contexts.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(EngineInit(), VG_TRUE);
        context = EngineContextCreate(nullptr);
        ASSERT_NE(context, nullptr);
        surface = EngineSurfaceCreate(surfaceWidth, surfaceHeight, surfaceLinear ? VG_TRUE : VG_FALSE,
                                      surfacePremultiplied ? VG_TRUE : VG_FALSE, surfaceAlphaMask ? VG_TRUE : VG_FALSE);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    }

    void TearDown() override {
        EngineMakeCurrent(nullptr, nullptr);
        if (surface) EngineSurfaceDestroy(surface);
        if (context) EngineContextDestroy(context);
        surface = nullptr;
        context = nullptr;
        EngineDone();
    }

    // Replaces the bound surface by a new one of the given size and format (same context).
    void RecreateSurface(int32_t width, int32_t height, bool linear = false, bool premultiplied = false,
                         bool alphaMask = false) {
        EngineMakeCurrent(nullptr, nullptr);
        if (surface) EngineSurfaceDestroy(surface);
        surfaceWidth = width;
        surfaceHeight = height;
        surfaceLinear = linear;
        surfacePremultiplied = premultiplied;
        surfaceAlphaMask = alphaMask;
        surface = EngineSurfaceCreate(width, height, linear ? VG_TRUE : VG_FALSE, premultiplied ? VG_TRUE : VG_FALSE,
                                      alphaMask ? VG_TRUE : VG_FALSE);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    }

    // The surface's pixels, rows stored top-down.
    uint32_t* Pixels() const { return static_cast<uint32_t*>(EngineSurfacePixels(surface)); }
    // Pixel at device (x, y), y growing upwards as in the engine's coordinates.
    uint32_t DevicePixel(int32_t x, int32_t y) const {
        return Pixels()[static_cast<int64_t>(surfaceHeight - 1 - y) * surfaceWidth + x];
    }
    // Pixel at memory row `row` (0 = top of the picture), column `x`.
    uint32_t MemoryPixel(int32_t x, int32_t row) const {
        return Pixels()[static_cast<int64_t>(row) * surfaceWidth + x];
    }
    // Sets every pixel to `value` directly (pixels are not initialised by surface creation).
    void FillPixels(uint32_t value) {
        uint32_t* pixels = Pixels();
        for (int64_t i = 0; i < static_cast<int64_t>(surfaceWidth) * surfaceHeight; ++i) pixels[i] = value;
    }

    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    int32_t surfaceWidth = 16;
    int32_t surfaceHeight = 16;
    bool surfaceLinear = false;
    bool surfacePremultiplied = false;
    bool surfaceAlphaMask = false;
};

#endif  // KARVANE_TESTS_SUPPORT_ENGINE_FIXTURE_H
