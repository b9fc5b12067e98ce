/*
 * Exercises the clip path stack by pushing paths on a 32 by 32 surface, filling that surface with
 * red through the clip and reading pixels back. Drawing tests first set the path to fill, then
 * push clip paths, switch clipping on and fill. Paths within a level are joined by that level's
 * fill rule, and what shows is the intersection of the levels. Besides pixels, the tests read the
 * depth, edge and vertex counts and empty flag kept in the surface, which must agree after pushes,
 * pops, clears and failed allocations.
 */
#include "engine/ext/clip_stack.h"

#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/ext/ext_lookup.h"
#include "support/engine_fixture.h"

namespace {

// Paths made by Rect and Empty belong to the fixture, so tests must not destroy them. The path
// that FillAll draws starts out invalid, and each test that draws has to set it first.
class ClipStackTest : public EngineFixture {
protected:
    // The constructor runs before SetUp, so the size is in place when EngineFixture::SetUp starts.
    ClipStackTest() {
        surfaceWidth = 32;
        surfaceHeight = 32;
    }

    void SetUp() override {
        EngineFixture::SetUp();
        paint = vgCreatePaint();
        vgSetColor(paint, 0xFF0000FFu);  // opaque red
        vgSetPaint(paint, VG_FILL_PATH);
        // Without antialiasing a pixel is either painted in full or left alone, so Painted can
        // compare against one exact value even at an edge.
        vgSeti(VG_RENDERING_QUALITY, VG_RENDERING_QUALITY_NONANTIALIASED);
    }

    void TearDown() override {
        // Paths and paint go before the base tear-down, while the context they belong to is still
        // current.
        for (VGPath path : paths) vgDestroyPath(path);
        vgDestroyPaint(paint);
        EngineFixture::TearDown();
    }

    // A rectangle path in device coordinates (y up), kept until tear-down.
    VGPath Rect(float x, float y, float w, float h) {
        VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL);
        vguRect(path, x, y, w, h);
        paths.push_back(path);
        return path;
    }

    VGPath Empty() {
        VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL);
        paths.push_back(path);
        return path;
    }

    // Clears to transparent and fills the whole surface through the clip stack.
    void FillAll() {
        FillPixels(0);
        // The matrix mode is left on the path matrix afterwards. A test that wants to change the
        // clip matrix after a fill has to select it again, or it would alter the path matrix
        // instead.
        vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
        vgLoadIdentity();
        vgDrawPath(whole, VG_FILL_PATH);
    }

    // The paint colour is written with alpha last, 0xFF0000FF, while the device pixel has alpha
    // first, so the same opaque red reads as 0xFFFF0000.
    bool Painted(int32_t x, int32_t y) const { return DevicePixel(x, y) == 0xFFFF0000u; }

    VGPaint paint = VG_INVALID_HANDLE;
    VGPath whole = VG_INVALID_HANDLE;
    std::vector<VGPath> paths;
};

TEST_F(ClipStackTest, LookupFindsTheThreeEntryPoints) {
    EXPECT_EQ(EngineGetProcAddress("vgClipPathPushTVX"), reinterpret_cast<EngineProc>(vgClipPathPushTVX));
    EXPECT_EQ(EngineGetProcAddress("vgClipPathPopTVX"), reinterpret_cast<EngineProc>(vgClipPathPopTVX));
    EXPECT_EQ(EngineGetProcAddress("vgClipPathClearTVX"), reinterpret_cast<EngineProc>(vgClipPathClearTVX));
    // Names must match exactly: a change of case, one letter too many or a different first letter
    // each give null.
    EXPECT_EQ(EngineGetProcAddress("vgclippathpushtvx"), nullptr);
    EXPECT_EQ(EngineGetProcAddress("vgClipPathPushTVXs"), nullptr);
    EXPECT_EQ(EngineGetProcAddress("wgClipPathPushTVX"), nullptr);
}

TEST_F(ClipStackTest, NewSurfaceIsEmptySoClippingDrawsNothing) {
    whole = Rect(0, 0, 32, 32);
    EXPECT_EQ(surface->clipDepth, 0u);
    // A stack with no levels counts as an empty clip region, not as no clipping. Turning the
    // clipping parameter off is what brings drawing back, with the stack unchanged.
    EXPECT_EQ(surface->clipEmpty, 1u);
    vgSeti(VG_CLIPPING_TVX, VG_TRUE);
    FillAll();
    EXPECT_FALSE(Painted(16, 16));
    vgSeti(VG_CLIPPING_TVX, VG_FALSE);
    FillAll();
    EXPECT_TRUE(Painted(16, 16));
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(ClipStackTest, LevelsIntersectAndPathsOfOneLevelUnite) {
    whole = Rect(0, 0, 32, 32);
    vgSeti(VG_CLIP_PATH_FILL_RULE_TVX, VG_NON_ZERO);
    // Level 0: union of two rectangles (first push with newLevel false still opens level 0).
    vgClipPathPushTVX(Rect(0, 0, 10, 32), VG_FALSE);
    vgClipPathPushTVX(Rect(20, 0, 12, 32), VG_FALSE);
    // Level 1: the lower half.
    vgClipPathPushTVX(Rect(0, 0, 32, 16), VG_TRUE);
    ASSERT_EQ(surface->clipDepth, 2u);
    EXPECT_EQ(surface->clipLevels[0].fillRule, static_cast<uint32_t>(VG_NON_ZERO));
    // Clipping is switched on after the pushes, which shows that the stack is built whether or not
    // clipping is in force.
    vgSeti(VG_CLIPPING_TVX, VG_TRUE);
    FillAll();
    EXPECT_TRUE(Painted(5, 5));
    EXPECT_TRUE(Painted(25, 5));
    EXPECT_FALSE(Painted(15, 5));   // between the two rectangles of level 0
    EXPECT_FALSE(Painted(5, 20));   // outside level 1
    vgClipPathPopTVX();
    FillAll();
    // Level 0 alone is left, covering x 0 to 10 and 20 to 32 at full height. The point at 5,20
    // comes back, while 15,20 is still in the gap.
    EXPECT_TRUE(Painted(5, 20));
    EXPECT_FALSE(Painted(15, 20));
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(ClipStackTest, EvenOddLevelCancelsOverlapAndKeepsItsRule) {
    whole = Rect(0, 0, 32, 32);
    vgSeti(VG_CLIP_PATH_FILL_RULE_TVX, VG_EVEN_ODD);
    vgClipPathPushTVX(Rect(0, 0, 20, 32), VG_TRUE);
    // The rule in force when the level was made holds for later additions.
    vgSeti(VG_CLIP_PATH_FILL_RULE_TVX, VG_NON_ZERO);
    vgClipPathPushTVX(Rect(10, 0, 22, 32), VG_FALSE);
    EXPECT_EQ(surface->clipLevels[0].fillRule, static_cast<uint32_t>(VG_EVEN_ODD));
    vgSeti(VG_CLIPPING_TVX, VG_TRUE);
    FillAll();
    EXPECT_TRUE(Painted(5, 5));
    // The rectangles cover x 0 to 20 and 10 to 32, so x 15 lies in both. Two crossings cancel
    // under even-odd; had the level taken up the later non-zero rule, this pixel would be painted.
    EXPECT_FALSE(Painted(15, 5));
    EXPECT_TRUE(Painted(25, 5));
}

TEST_F(ClipStackTest, ThirtyLevelsThenTheTopOneGrows) {
    whole = Rect(0, 0, 32, 32);
    VGPath left = Rect(0, 0, 16, 32);
    // Thirty is the greatest depth. A further push that asks for a new level raises no error and
    // adds its path to the top level, where it widens the clip instead of narrowing it.
    for (int i = 0; i < 30; ++i) vgClipPathPushTVX(left, VG_TRUE);
    EXPECT_EQ(surface->clipDepth, 30u);
    const uint32_t edgesBefore = surface->clipEdges.count;
    vgClipPathPushTVX(Rect(16, 0, 16, 32), VG_TRUE);  // joins level 29
    EXPECT_EQ(surface->clipDepth, 30u);
    // A rectangle stores two edges, its upright sides, as horizontal ones add nothing. Two
    // rectangles in level 29 make 4, and after the pop 29 levels of 2 leave 58.
    EXPECT_EQ(surface->clipLevels[29].edgeCount, 4u);
    EXPECT_GT(surface->clipEdges.count, edgesBefore);
    vgClipPathPopTVX();  // level 29 goes with both its paths
    EXPECT_EQ(surface->clipDepth, 29u);
    EXPECT_EQ(surface->clipEdges.count, 29u * 2u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(ClipStackTest, DegeneratePathsMakeANewLevelEmptyButLeaveAnOldOneAlone) {
    whole = Rect(0, 0, 32, 32);
    vgSeti(VG_CLIPPING_TVX, VG_TRUE);
    vgClipPathPushTVX(Rect(0, 0, 16, 32), VG_TRUE);
    EXPECT_EQ(surface->clipEmpty, 0u);

    struct Case {
        const char* name;
        int kind;  // 0 horizontal line, 1 empty path, 2 scaled by 0, 3 off the surface
    } cases[] = {{"horizontal line", 0}, {"no segments", 1}, {"zero scale", 2}, {"off surface", 3}};
    // Each kind of path ends up with no edges on the surface. It is pushed twice, first into the
    // existing level and then as a level of its own, because the two must differ: joining nothing
    // changes nothing, but intersecting with nothing leaves nothing.
    for (const Case& c : cases) {
        VGPath path = Empty();
        vgSeti(VG_MATRIX_MODE, VG_MATRIX_CLIP_USER_TO_SURFACE_TVX);
        // The clip matrix must be reset in each round, or the zero scale of one case would carry
        // over into the next and flatten its path too.
        vgLoadIdentity();
        if (c.kind == 0) vguLine(path, 0, 5, 30, 5);
        if (c.kind == 2) {
            vguRect(path, 0, 0, 10, 10);
            vgScale(0.0f, 1.0f);
        }
        if (c.kind == 3) vguRect(path, 100, 100, 10, 10);
        const uint32_t edges = surface->clipEdges.count;
        vgClipPathPushTVX(path, VG_FALSE);  // added to level 0: no change
        EXPECT_EQ(surface->clipDepth, 1u) << c.name;
        EXPECT_EQ(surface->clipEdges.count, edges) << c.name;
        EXPECT_EQ(surface->clipEmpty, 0u) << c.name;
        vgClipPathPushTVX(path, VG_TRUE);  // a new level without edges: nothing can show
        EXPECT_EQ(surface->clipDepth, 2u) << c.name;
        EXPECT_EQ(surface->clipEmpty, 1u) << c.name;
        FillAll();
        EXPECT_FALSE(Painted(5, 5)) << c.name;
        vgClipPathPopTVX();
        // The empty state has to be worked out again from the levels that remain; if it stuck, the
        // good level 0 would stay hidden.
        EXPECT_EQ(surface->clipEmpty, 0u) << c.name;
        FillAll();
        EXPECT_TRUE(Painted(5, 5)) << c.name;
        EXPECT_EQ(vgGetError(), VG_NO_ERROR) << c.name;
    }
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_CLIP_USER_TO_SURFACE_TVX);
    vgLoadIdentity();
}

TEST_F(ClipStackTest, ClipMatrixMapsThePushedPath) {
    whole = Rect(0, 0, 32, 32);
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_CLIP_USER_TO_SURFACE_TVX);
    vgLoadIdentity();
    vgTranslate(16.0f, 0.0f);
    // The later call acts on the points first, so x becomes 2x + 16 and 0..4 maps to 16..24. In
    // the other order it would be 2(x + 16), from 32 on, which is off the surface.
    vgScale(2.0f, 1.0f);
    vgClipPathPushTVX(Rect(0, 0, 4, 32), VG_TRUE);  // covers x 16..24
    vgSeti(VG_CLIPPING_TVX, VG_TRUE);
    FillAll();
    EXPECT_FALSE(Painted(15, 5));
    EXPECT_TRUE(Painted(16, 5));
    EXPECT_TRUE(Painted(23, 5));
    // Pixel 23 has its centre at 23.5, inside the right edge at 24, and pixel 24 has its centre at
    // 24.5, outside it.
    EXPECT_FALSE(Painted(24, 5));
}

TEST_F(ClipStackTest, BadHandlesAndEmptyStacks) {
    VGPath path = Rect(0, 0, 8, 8);
    // This is a live handle of the wrong type, so the push must check what the handle names and
    // not just that it exists.
    vgClipPathPushTVX(static_cast<VGPath>(paint), VG_TRUE);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    vgClipPathPushTVX(VG_INVALID_HANDLE, VG_TRUE);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    EXPECT_EQ(surface->clipDepth, 0u);
    // Popping or clearing an empty stack is allowed and must not raise an error or take the depth
    // below zero.
    vgClipPathPopTVX();
    vgClipPathClearTVX();
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(surface->clipEmpty, 1u);
    // After push, push, pop the arrays hold the first level's records again.
    vgClipPathPushTVX(path, VG_TRUE);
    const uint32_t edges = surface->clipEdges.count;
    const uint32_t vertices = surface->clipVertices.count;
    vgClipPathPushTVX(Rect(2, 2, 20, 3), VG_TRUE);
    vgClipPathPopTVX();
    // A pop must cut both arrays back to where the popped level began. Records left behind would
    // pile up with every push and pop.
    EXPECT_EQ(surface->clipEdges.count, edges);
    EXPECT_EQ(surface->clipVertices.count, vertices);
    vgClipPathClearTVX();
    EXPECT_EQ(surface->clipDepth, 0u);
    EXPECT_EQ(surface->clipEdges.count, 0u);
    EXPECT_EQ(surface->clipEmpty, 1u);
}

TEST_F(ClipStackTest, OutOfMemoryLeavesTheStackAsItWas) {
    VGPath first = Rect(0, 0, 8, 8);
    vgClipPathPushTVX(first, VG_TRUE);
    const uint32_t edges = surface->clipEdges.count;
    // A path with many points, flattened for the first time under the fault.
    VGPath circle = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL);
    paths.push_back(circle);
    std::vector<float> points;
    for (int i = 0; i < 400; ++i) {
        const float angle = static_cast<float>(i) * 6.2831853f / 400.0f;
        // A radius of 15 around 16,16 keeps the points between 1 and 31, so the whole shape lies
        // on the surface and has edges to store.
        points.push_back(16.0f + 15.0f * cosf(angle));
        points.push_back(16.0f + 15.0f * sinf(angle));
    }
    vguPolygon(circle, points.data(), 400, VG_TRUE);
    int failures = 0;
    // Each round lets a later allocation fail, so the push is stopped at different stages. Buffers
    // that grew in an earlier round may already be big enough, which is why some rounds can
    // succeed.
    for (int64_t failAt = 1; failAt <= 4; ++failAt) {
        for (VGboolean newLevel : {VG_TRUE, VG_FALSE}) {
            AllocFaultInjectSet(failAt);
            vgClipPathPushTVX(circle, newLevel);
            AllocFaultInjectSet(0);
            const VGErrorCode error = vgGetError();
            if (error == VG_NO_ERROR) {
                // The fault hit nothing this push needed: undo it for the next round.
                if (newLevel) {
                    vgClipPathPopTVX();
                } else {
                    surface->clipEdges.count = edges;
                }
                continue;
            }
            ++failures;
            EXPECT_EQ(error, VG_OUT_OF_MEMORY_ERROR);
            EXPECT_EQ(surface->clipDepth, 1u);
            EXPECT_EQ(surface->clipEdges.count, edges);
            // The first rectangle's level is the only one, so its own edge count must equal the
            // total even when the failed push was meant to join it.
            EXPECT_EQ(surface->clipLevels[0].edgeCount, edges);
        }
    }
    // Without this check the test would pass even if no fault ever reached a push.
    EXPECT_GT(failures, 0);
}

TEST_F(ClipStackTest, WithoutABoundSurfaceNothingHappens) {
    // The path is made while the context is still current, since creating one needs it.
    VGPath path = Rect(0, 0, 8, 8);
    EngineMakeCurrent(nullptr, nullptr);
    vgClipPathPushTVX(path, VG_TRUE);
    vgClipPathPopTVX();
    vgClipPathClearTVX();
    EXPECT_EQ(surface->clipDepth, 0u);
    // The context must be current again before the error is read, as without one vgGetError
    // reports the missing context. Tear-down needs it too, to destroy the paths and the paint.
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

}  // namespace
