/*
 * Checks how scissor rectangles, given as x, y, width and height, become half-open boxes cut to
 * the surface and then disjoint bands that cover their union once. The tests of the clip and band
 * builders hold their arrays in a ScissorArrays: SetRects fills the input, a build writes the
 * list, the bounds and, for bands, the band array, and ExpectRect compares the result with
 * hand-worked boxes. The last tests go through ScissorPrepare on a real context and surface, where
 * a changed flag on the context and two validity flags on the surface decide what is rebuilt.
 * Allocation faults are injected to see that a failed build returns false and can be repeated.
 */
#include "engine/raster/scissor.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "engine/base/engine_utils.h"
#include "support/engine_fixture.h"

namespace {

// Owns the three arrays a scissor build works on.
struct ScissorArrays {
    // Flat integers, four to a rectangle, so this count is four times the number of rectangles,
    // while the counts of list and bands are in whole ScissorRects.
    DynArray rects;
    DynArray list;
    DynArray bands;
    // Order x0, y0, x1, y1. The start value -1 is not a bound that these tests expect, so a build
    // that leaves the bounds unwritten shows up.
    int32_t bounds[4] = {-1, -1, -1, -1};
    // DynArray is a plain aggregate, so its fields are indeterminate until cleared; the builds and
    // the destructor need them set.
    ScissorArrays() {
        DynArrayClear(&rects);
        DynArrayClear(&list);
        DynArrayClear(&bands);
    }
    ~ScissorArrays() {
        DynArrayFree(&bands);
        DynArrayFree(&list);
        DynArrayFree(&rects);
    }
    // Replaces the earlier input, since the count goes back to 0 first. A failed append ends only
    // this helper, not the test that called it.
    void SetRects(const std::vector<int32_t>& values) {
        rects.count = 0;
        for (int32_t v : values) ASSERT_TRUE(DynArrayAppend(&rects, sizeof(int32_t), &v, 32));
    }
    // Returns a copy, so a later build into the same array does not change what the test already
    // holds.
    std::vector<ScissorRect> List() const {
        const ScissorRect* r = DynArrayData<ScissorRect>(&list);
        return std::vector<ScissorRect>(r, r + list.count);
    }
    std::vector<ScissorRect> Bands() const {
        const ScissorRect* r = DynArrayData<ScissorRect>(&bands);
        return std::vector<ScissorRect>(r, r + bands.count);
    }
};

// Takes y before x, unlike the input and the bounds. The input {3, 4, 5, 6} spans x 3 to 8 and y 4
// to 10, so it is expected as 4, 3, 10, 8.
void ExpectRect(const ScissorRect& r, int y0, int x0, int y1, int x1) {
    EXPECT_EQ(r.y0, y0);
    EXPECT_EQ(r.x0, x0);
    EXPECT_EQ(r.y1, y1);
    EXPECT_EQ(r.x1, x1);
}

TEST(ScissorRectsClip, ClipsToSurface) {
    struct Case {
        std::vector<int32_t> rect;
        bool kept;
        int y0, x0, y1, x1;
    };
    const Case cases[] = {
        {{-10, -10, 20, 20}, true, 0, 0, 10, 10},
        {{90, 95, 20, 20}, true, 95, 90, 100, 100},  // past the right and top edges
        {{3, 4, 5, 6}, true, 4, 3, 10, 8},
        {{0, 0, 0, 10}, false, 0, 0, 0, 0},    // width 0
        {{0, 0, 10, -1}, false, 0, 0, 0, 0},   // negative height
        {{100, 0, 10, 10}, false, 0, 0, 0, 0}, // starts at the right edge
        {{-20, 0, 20, 10}, false, 0, 0, 0, 0}, // ends at the left edge
        {{0, -30, 10, 5}, false, 0, 0, 0, 0},  // wholly below
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, false, 0, 0, 0, 0},
        {{-5, -5, INT_MAX, INT_MAX}, true, 0, 0, 100, 100},  // no overflow of x + w
        {{INT_MAX, 0, INT_MAX, 10}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ScissorArrays arrays;
        arrays.SetRects(c.rect);
        ASSERT_TRUE(ScissorRectsClip(&arrays.list, arrays.bounds, &arrays.rects, 100, 100));
        // Dropping the rectangle is still a success. The bounds are then an inverted box, minimum
        // INT_MAX and maximum INT_MIN, and the loop must go on here because List()[0] would read
        // an empty vector.
        if (!c.kept) {
            EXPECT_EQ(arrays.list.count, 0u) << c.rect[0] << "," << c.rect[1];
            EXPECT_EQ(arrays.bounds[0], INT_MAX);
            EXPECT_EQ(arrays.bounds[1], INT_MAX);
            EXPECT_EQ(arrays.bounds[2], INT_MIN);
            EXPECT_EQ(arrays.bounds[3], INT_MIN);
            continue;
        }
        ASSERT_EQ(arrays.list.count, 1u) << c.rect[0] << "," << c.rect[1];
        ExpectRect(arrays.List()[0], c.y0, c.x0, c.y1, c.x1);
        EXPECT_EQ(arrays.bounds[0], c.x0);
        EXPECT_EQ(arrays.bounds[1], c.y0);
        EXPECT_EQ(arrays.bounds[2], c.x1);
        EXPECT_EQ(arrays.bounds[3], c.y1);
    }
}

TEST(ScissorRectsClip, KeepsOrderAndUnionAndIgnoresPartialGroup) {
    ScissorArrays arrays;
    // Fourteen values: three whole groups and a remainder of 1, 2 that is ignored. The all-zero
    // group has no area and is dropped, so the bounds join x 50 to 60 with 5 to 7 and y 60 to 65
    // with 7 to 10.
    arrays.SetRects({50, 60, 10, 5, 0, 0, 0, 0, 5, 7, 2, 3, 1, 2});
    ASSERT_TRUE(ScissorRectsClip(&arrays.list, arrays.bounds, &arrays.rects, 100, 100));
    ASSERT_EQ(arrays.list.count, 2u);
    ExpectRect(arrays.List()[0], 60, 50, 65, 60);
    ExpectRect(arrays.List()[1], 7, 5, 10, 7);
    EXPECT_EQ(arrays.bounds[0], 5);
    EXPECT_EQ(arrays.bounds[1], 7);
    EXPECT_EQ(arrays.bounds[2], 60);
    EXPECT_EQ(arrays.bounds[3], 65);

    // The list held two entries, so a count of 0 shows that a clip replaces the old list instead
    // of appending to it.
    arrays.SetRects({});
    ASSERT_TRUE(ScissorRectsClip(&arrays.list, arrays.bounds, &arrays.rects, 100, 100));
    EXPECT_EQ(arrays.list.count, 0u);
}

TEST(ScissorBandsBuild, OverlappingRectangles) {
    ScissorArrays arrays;
    // The squares span 0 to 10 and 5 to 15 on both axes. Cutting at x = 5 and x = 10 gives three
    // bands, and in the middle one the y ranges 0 to 10 and 5 to 15 join into 0 to 15.
    arrays.SetRects({0, 0, 10, 10, 5, 5, 10, 10});
    ASSERT_TRUE(ScissorBandsBuild(&arrays.list, arrays.bounds, &arrays.bands, &arrays.rects, 100, 100));
    std::vector<ScissorRect> bands = arrays.Bands();
    ASSERT_EQ(bands.size(), 3u);
    ExpectRect(bands[0], 0, 0, 10, 5);
    ExpectRect(bands[1], 0, 5, 15, 10);
    ExpectRect(bands[2], 5, 10, 15, 15);
    EXPECT_EQ(arrays.list.count, 2u);
    EXPECT_EQ(arrays.bands.outOfMemory, 0u);
}

TEST(ScissorBandsBuild, TouchingAlongYMerge) {
    ScissorArrays arrays;
    arrays.SetRects({0, 0, 10, 5, 0, 5, 10, 5});
    ASSERT_TRUE(ScissorBandsBuild(&arrays.list, arrays.bounds, &arrays.bands, &arrays.rects, 100, 100));
    ASSERT_EQ(arrays.bands.count, 1u);
    ExpectRect(arrays.Bands()[0], 0, 0, 10, 10);

    // Touching along y over part of the x range: one band per x range.
    arrays.SetRects({0, 0, 10, 5, 4, 5, 10, 5});
    ASSERT_TRUE(ScissorBandsBuild(&arrays.list, arrays.bounds, &arrays.bands, &arrays.rects, 100, 100));
    std::vector<ScissorRect> bands = arrays.Bands();
    ASSERT_EQ(bands.size(), 3u);
    ExpectRect(bands[0], 0, 0, 5, 4);
    ExpectRect(bands[1], 0, 4, 10, 10);
    ExpectRect(bands[2], 5, 10, 10, 14);
}

TEST(ScissorBandsBuild, NothingKept) {
    ScissorArrays arrays;
    // One rectangle starts beyond the surface and the other has a negative width. Here the bounds
    // end as four zeros, not as the inverted box that ScissorRectsClip leaves.
    arrays.SetRects({200, 200, 10, 10, 0, 0, -1, 5});
    ASSERT_TRUE(ScissorBandsBuild(&arrays.list, arrays.bounds, &arrays.bands, &arrays.rects, 100, 100));
    EXPECT_EQ(arrays.bands.count, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(arrays.bounds[i], 0);
}

// Random rectangles: the bands are disjoint, cover exactly the union of the clipped rectangles,
// and each keeps its y-extent across its whole x range (it could not be wider).
TEST(ScissorBandsBuild, CoverUnionExactlyOnce) {
    std::mt19937 random(99);
    const int width = 40, height = 30;
    for (int trial = 0; trial < 300; ++trial) {
        // Positions and sizes reach past the surface on both sides and below zero, so dropped and
        // cut rectangles are mixed with whole ones.
        std::uniform_int_distribution<int> count(1, 8), position(-10, 45), size(-2, 25);
        std::vector<int32_t> values;
        int n = count(random);
        for (int i = 0; i < n; ++i) {
            values.push_back(position(random));
            values.push_back(position(random));
            values.push_back(size(random));
            values.push_back(size(random));
        }
        ScissorArrays arrays;
        arrays.SetRects(values);
        ASSERT_TRUE(ScissorBandsBuild(&arrays.list, arrays.bounds, &arrays.bands, &arrays.rects, width, height));
        // The expected grid is set to 1 however many rectangles overlap, but the covered grid
        // counts, so a pixel in two bands gives 2 and fails. The indexing relies on list and bands
        // lying inside the surface.
        std::vector<int> expected(width * height, 0), covered(width * height, 0);
        for (const ScissorRect& r : arrays.List())
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x) expected[y * width + x] = 1;
        for (const ScissorRect& b : arrays.Bands()) {
            ASSERT_LT(b.x0, b.x1);
            ASSERT_LT(b.y0, b.y1);
            for (int y = b.y0; y < b.y1; ++y)
                for (int x = b.x0; x < b.x1; ++x) covered[y * width + x] += 1;
        }
        ASSERT_EQ(covered, expected) << "trial " << trial;
    }
}

TEST(ScissorBandsBuild, OutOfMemoryReportsFalse) {
    ScissorArrays arrays;
    arrays.SetRects({0, 0, 10, 10, 5, 5, 10, 10, 20, 20, 5, 5});
    for (int64_t failAt = 1; failAt <= 6; ++failAt) {
        arrays.list.count = 0;
        // Both outputs are released so that each round has to allocate them afresh; kept capacity
        // could let the build pass without reaching the fault. The input stays as it is.
        DynArrayFree(&arrays.list);
        DynArrayFree(&arrays.bands);
        AllocFaultInjectSet(failAt);
        bool built = ScissorBandsBuild(&arrays.list, arrays.bounds, &arrays.bands, &arrays.rects, 100, 100);
        // Disarmed before the checks, so that a fault not yet used up cannot hit a later
        // allocation.
        AllocFaultInjectSet(0);
        EXPECT_FALSE(built) << failAt;
        EXPECT_EQ(arrays.bands.outOfMemory, 0u);
        EXPECT_EQ(arrays.list.outOfMemory, 0u);
    }
    // The same arrays work again after the failures. The overlapping pair gives three bands and
    // the separate square at x 20 to 25 a fourth; the gap from 15 to 20 gives none.
    ASSERT_TRUE(ScissorBandsBuild(&arrays.list, arrays.bounds, &arrays.bands, &arrays.rects, 100, 100));
    EXPECT_EQ(arrays.bands.count, 4u);
}

class ScissorPrepareTest : public EngineFixture {};

TEST_F(ScissorPrepareTest, BuildsOnlyWhenRectanglesChange) {
    const VGint rects[] = {-10, -10, 20, 20, 5, 5, 10, 10};
    vgSetiv(VG_SCISSOR_RECTS, 8, rects);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(context->scissorRectsChanged, 1u);

    // With false only the list is built, yet the changed flag is cleared; from here on
    // scissorBandsValid alone tells that the bands are still to be made.
    ASSERT_TRUE(ScissorPrepare(context, surface, false));
    EXPECT_EQ(context->scissorRectsChanged, 0u);
    EXPECT_EQ(surface->scissorListValid, 1);
    EXPECT_EQ(surface->scissorBandsValid, 0);
    EXPECT_EQ(surface->scissorRectList.count, 2u);

    ASSERT_TRUE(ScissorPrepare(context, surface, true));
    EXPECT_EQ(surface->scissorListValid, 1);
    EXPECT_EQ(surface->scissorBandsValid, 1);
    EXPECT_EQ(surface->scissorBands.count, 3u);

    // Unchanged rectangles: nothing is rebuilt (a marker in the list survives).
    DynArrayData<ScissorRect>(&surface->scissorBands)[0].x1 = 99;
    ASSERT_TRUE(ScissorPrepare(context, surface, true));
    EXPECT_EQ(DynArrayData<ScissorRect>(&surface->scissorBands)[0].x1, 99);

    // New rectangles, then a list build: the bands become stale and are rebuilt next time.
    const VGint one[] = {1, 2, 3, 4};
    vgSetiv(VG_SCISSOR_RECTS, 4, one);
    // This call uses up the changed flag without making bands, so it must also drop
    // scissorBandsValid, or the next call would take the old bands for current ones.
    ASSERT_TRUE(ScissorPrepare(context, surface, false));
    EXPECT_EQ(surface->scissorBandsValid, 0);
    ASSERT_TRUE(ScissorPrepare(context, surface, true));
    ASSERT_EQ(surface->scissorBands.count, 1u);
    ExpectRect(DynArrayData<ScissorRect>(&surface->scissorBands)[0], 2, 1, 6, 4);

    // Rebinding clears both validity flags.
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EXPECT_EQ(surface->scissorListValid, 0);
    EXPECT_EQ(surface->scissorBandsValid, 0);
}

TEST_F(ScissorPrepareTest, OutOfMemoryKeepsRebuildPending) {
    const VGint rects[] = {0, 0, 4, 4, 2, 2, 4, 4};
    vgSetiv(VG_SCISSOR_RECTS, 8, rects);
    // Clears the changed flag first, so that the failing call below has only the band flag to show
    // that work is pending.
    ASSERT_TRUE(ScissorPrepare(context, surface, false));
    ASSERT_EQ(context->scissorRectsChanged, 0u);
    AllocFaultInjectSet(1);
    bool prepared = ScissorPrepare(context, surface, true);
    AllocFaultInjectSet(0);
    EXPECT_FALSE(prepared);
    // Had the flag been set in spite of the failure, the next call would skip the build and leave
    // the surface without its three bands.
    EXPECT_EQ(surface->scissorBandsValid, 0);
    ASSERT_TRUE(ScissorPrepare(context, surface, true));
    EXPECT_EQ(surface->scissorBands.count, 3u);
    EXPECT_EQ(surface->scissorRectList.count, 2u);
}

}  // namespace
