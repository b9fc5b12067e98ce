// Surfaces: creation and size rules, viewports, resize, pixel copy-out with red/blue swap and
// edge dilation (also into the surface's own buffer), clear, binding, and the layer surfaces of
// group opacity.
#include "runtime/surface.h"

#include <math.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/api/engine_contexts.h"
#include "engine/base/engine_utils.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "karvane_svg.h"
#include "runtime/thread_context.h"
#include "support/runtime_fixture.h"

namespace {

// Tests surfaces from both sides: through the public handle calls and through the thread context
// that owns the handles and the current binding. Pixel tests write words straight into a surface's
// memory, copy them out or clear them, and compare whole words. Layer tests work on the context
// directly and rely on quorSurfaceClear binding the surface it clears. The context keeps an
// internal surface at handle 2, so the first surface a test creates has handle 4. Failure tests
// make a chosen allocation fail and then check that handles, engine surfaces and pixels are as
// they were.
class SurfaceTest : public RuntimeFixture {
protected:
    ThreadContext* Context() {
        quorGetLastError();  // makes sure this thread has its context
        // Slot 0 is the caller's context only if this thread was the first to get one, so a test
        // must not let another thread create its context earlier.
        return Global()->threadContexts[0];
    }

    static uint32_t* Pixels(uint32_t surface) {
        // The API hands out read-only pixels. The cast lets tests write into the surface's own
        // memory, which later copies read.
        return static_cast<uint32_t*>(const_cast<void*>(quorSurfacePixels(surface)));
    }

    static void Fill(uint32_t surface, const std::vector<uint32_t>& words) {
        uint32_t* pixels = Pixels(surface);
        // No size check is made: words must hold at most width times height entries, row after row
        // without padding.
        memcpy(pixels, words.data(), words.size() * 4);
    }

    static std::vector<uint32_t> Copy(uint32_t surface, uint32_t swap, uint32_t dilate) {
        // Prefilled with a marker, so a pixel the copy fails to write shows up in the comparison.
        std::vector<uint32_t> out(quorSurfaceWidth(surface) * quorSurfaceHeight(surface), 0xDEADBEEFu);
        EXPECT_EQ(quorSurfaceCopy(surface, out.data(), swap, dilate), 0u);
        return out;
    }
};

TEST_F(SurfaceTest, CreationSizesAndClamping) {
    EXPECT_EQ(quorSurfaceCreate(0, 10), 0u);
    EXPECT_EQ(quorGetLastError(), 3u);
    EXPECT_EQ(quorSurfaceCreate(10, 0), 0u);
    EXPECT_EQ(quorGetLastError(), 3u);
    // Each side is cut to 4096 by itself and this is not an error: 5000 x 10 becomes 4096 x 10.
    uint32_t wide = quorSurfaceCreate(5000, 10);
    ASSERT_NE(wide, 0u);
    EXPECT_EQ(quorGetLastError(), 0u);
    EXPECT_EQ(quorSurfaceWidth(wide), 4096u);
    EXPECT_EQ(quorSurfaceHeight(wide), 10u);
    // The largest unsigned value must be clamped as well. Read as a signed number it would be -1
    // and pass a simple upper limit.
    uint32_t huge = quorSurfaceCreate(0xFFFFFFFFu, 3);
    ASSERT_NE(huge, 0u);
    EXPECT_EQ(quorSurfaceWidth(huge), 4096u);
    EXPECT_NE(quorSurfacePixels(huge), nullptr);
    EXPECT_EQ(quorGetLastError(), 0u);
    EXPECT_EQ(quorSurfacePixels(0), nullptr);
    EXPECT_EQ(quorGetLastError(), 2u);
    // A size query has no code to return. A bad handle gives 0, and the last error says why.
    EXPECT_EQ(quorSurfaceHeight(3), 0u);
    EXPECT_EQ(quorGetLastError(), 2u);
}

TEST_F(SurfaceTest, ViewportFollowsCreationAndResize) {
    uint32_t surface = quorSurfaceCreate(30, 20);
    // Starts at values no new surface has, so an element left unwritten is caught.
    float viewport[4] = {-1, -1, -1, -1};
    ASSERT_EQ(quorSurfaceViewportGet(surface, viewport), 0u);
    EXPECT_EQ(viewport[0], 0.0f);
    EXPECT_EQ(viewport[1], 0.0f);
    EXPECT_EQ(viewport[2], 30.0f);
    EXPECT_EQ(viewport[3], 20.0f);

    const float changed[4] = {5, 6, 7, 8};
    ASSERT_EQ(quorSurfaceViewportSet(surface, changed), 0u);
    ASSERT_EQ(quorSurfaceViewportGet(surface, viewport), 0u);
    EXPECT_EQ(viewport[2], 7.0f);

    // Resizing clamps like creation and sets the viewport to the whole new surface, so the 5, 6,
    // 7, 8 stored above is lost.
    ASSERT_EQ(quorSurfaceResize(surface, 50, 5000), 0u);
    EXPECT_EQ(quorSurfaceWidth(surface), 50u);
    EXPECT_EQ(quorSurfaceHeight(surface), 4096u);
    ASSERT_EQ(quorSurfaceViewportGet(surface, viewport), 0u);
    EXPECT_EQ(viewport[0], 0.0f);
    EXPECT_EQ(viewport[1], 0.0f);
    EXPECT_EQ(viewport[2], 50.0f);
    EXPECT_EQ(viewport[3], 4096.0f);
}

TEST_F(SurfaceTest, ViewportArgumentRules) {
    uint32_t surface = quorSurfaceCreate(30, 20);
    struct Case {
        float viewport[4];
        // 4 stands for the surface created above and is replaced by its handle in the loop. Other
        // values are passed on as they are.
        uint32_t handle;
        uint32_t code;
        // Compared only for rows whose code is 0.
        float stored[4];
    };
    // Besides the order of the checks, the rows fix how non-finite numbers are stored: NaN becomes
    // 0 and an infinity becomes the largest finite float of the same sign.
    const Case cases[] = {
        {{0, 0, 0, 10}, 4, 3, {}},
        {{0, 0, 10, -5}, 4, 3, {}},
        {{0, 0, 0, 10}, 99, 3, {}},  // empty is refused before the handle is looked at
        {{1, 2, 3, 4}, 99, 2, {}},
        {{1, 2, 3, 4}, 2, 2, {}},  // the internal surface
        {{NAN, 2, 3, 4}, 4, 0, {0, 2, 3, 4}},
        {{-INFINITY, 2, INFINITY, 4}, 4, 0, {-3.4028235e38f, 2, 3.4028235e38f, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quorSurfaceViewportSet(c.handle == 4 ? surface : c.handle, c.viewport), c.code);
        EXPECT_EQ(quorGetLastError(), c.code);
        if (c.code != 0) continue;
        float read[4];
        ASSERT_EQ(quorSurfaceViewportGet(surface, read), 0u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(read[i], c.stored[i]);
    }
    // The base address is a multiple of 4, so offsets 1 and 2 are certain to be misaligned for a
    // float. Such pointers are refused with 3, as null is.
    alignas(4) char bytes[32] = {};
    EXPECT_EQ(quorSurfaceViewportSet(surface, reinterpret_cast<const float*>(bytes + 1)), 3u);
    EXPECT_EQ(quorSurfaceViewportSet(surface, nullptr), 3u);
    EXPECT_EQ(quorSurfaceViewportGet(surface, reinterpret_cast<float*>(bytes + 2)), 3u);
    EXPECT_EQ(quorSurfaceViewportGet(surface, nullptr), 3u);
    float read[4];
    EXPECT_EQ(quorSurfaceViewportGet(99, read), 2u);
}

TEST_F(SurfaceTest, ResizeRules) {
    uint32_t surface = quorSurfaceCreate(8, 8);
    EXPECT_EQ(quorSurfaceResize(surface, 0, 8), 3u);
    EXPECT_EQ(quorSurfaceResize(99, 8, 8), 2u);
    EXPECT_EQ(quorSurfaceResize(2, 8, 8), 2u);
    // A refused resize (no memory) changes nothing.
    const float viewport[4] = {1, 1, 2, 2};
    ASSERT_EQ(quorSurfaceViewportSet(surface, viewport), 0u);
    // Growing from 8 x 8 to 64 x 64 needs new memory. The size and viewport must not change until
    // that memory has been obtained.
    AllocFaultInjectSet(1);
    EXPECT_EQ(quorSurfaceResize(surface, 64, 64), 4u);
    AllocFaultInjectSet(0);
    EXPECT_EQ(quorGetLastError(), 4u);
    EXPECT_EQ(quorSurfaceWidth(surface), 8u);
    float read[4];
    ASSERT_EQ(quorSurfaceViewportGet(surface, read), 0u);
    EXPECT_EQ(read[2], 2.0f);
}

TEST_F(SurfaceTest, CreationUnderAllocationFailureLeavesNothing) {
    // Creates the context first, so that its own allocations are not among those made to fail and
    // the entry count is a true starting point.
    ASSERT_NE(Context(), nullptr);
    const uint32_t entriesBefore = Context()->handles.entries.count;
    uint32_t handle = 0;
    int64_t failAt = 1;
    // Fails the first allocation, then the second and so on until a creation gets through, which
    // visits the failure points one after another. The limit of 100 ends the loop if creation
    // never succeeds.
    for (; failAt < 100 && handle == 0; ++failAt) {
        AllocFaultInjectSet(failAt);
        handle = quorSurfaceCreate(64, 64);
        AllocFaultInjectSet(0);
        if (handle == 0) {
            ASSERT_EQ(quorGetLastError(), 4u) << "allocation " << failAt;
            ASSERT_EQ(Context()->handles.entries.count, entriesBefore) << "allocation " << failAt;
            // An empty free list together with an unchanged entry count means that a failed
            // creation takes its handle entry back completely, not merely marking it as free.
            ASSERT_EQ(Context()->handles.freeSlots.count, 0u) << "allocation " << failAt;
            ASSERT_EQ(GetEngineGlobals()->surfaces.count, 1u) << "allocation " << failAt;  // the internal one
        }
    }
    // failAt is also raised after the successful round. A first try that succeeded would leave it
    // at 2, so more than 2 proves that at least one failure was exercised.
    EXPECT_GT(failAt, 2);
    EXPECT_EQ(handle, 4u);  // no slot was lost on the way
}

TEST_F(SurfaceTest, CopyRules) {
    uint32_t surface = quorSurfaceCreate(2, 2);
    Fill(surface, {0x80FF0000u, 0x11223344u, 0x00000000u, 0xFF0000FFu});
    // 2 x 2 with dilation asked: copied (and swapped) without dilating.
    EXPECT_EQ(Copy(surface, 0, 1), (std::vector<uint32_t>{0x80FF0000u, 0x11223344u, 0x00000000u, 0xFF0000FFu}));
    // Swapping exchanges the lowest byte with the third and keeps alpha and green: 0x11223344
    // becomes 0x11443322.
    EXPECT_EQ(Copy(surface, 1, 1), (std::vector<uint32_t>{0x800000FFu, 0x11443322u, 0x00000000u, 0xFFFF0000u}));
    // Any non-zero value asks for the swap, so 7 acts like 1.
    EXPECT_EQ(Copy(surface, 7, 0), (std::vector<uint32_t>{0x800000FFu, 0x11443322u, 0x00000000u, 0xFFFF0000u}));

    // Pointer rule: nothing is copied.
    alignas(4) uint8_t bytes[24];
    // A known pattern in the whole buffer shows that the refused call wrote nothing, not even a
    // part.
    memset(bytes, 0xAB, sizeof(bytes));
    EXPECT_EQ(quorSurfaceCopy(surface, bytes + 1, 0, 0), 3u);
    EXPECT_EQ(quorGetLastError(), 3u);
    for (uint8_t b : bytes) ASSERT_EQ(b, 0xAB);
    EXPECT_EQ(quorSurfaceCopy(surface, nullptr, 0, 0), 3u);
    uint32_t out[4];
    EXPECT_EQ(quorSurfaceCopy(99, out, 0, 0), 2u);
}

TEST_F(SurfaceTest, DilationFillsTransparentPixelsFromTheirNeighbours) {
    uint32_t surface = quorSurfaceCreate(3, 3);
    const uint32_t red = 0xFFFF0000u;
    // Index 4 is the centre of the 3 x 3 block and its one pixel that is not on the border. All
    // eight neighbours are opaque red, so it takes their colour but keeps alpha 0.
    Fill(surface, {red, red, red, red, 0x00000000u, red, red, red, red});
    EXPECT_EQ(Copy(surface, 0, 1)[4], 0x00FF0000u);
    EXPECT_EQ(Copy(surface, 1, 1)[4], 0x000000FFu);  // swapped too

    // One opaque grey neighbour among transparent ones: its colour, alpha 0; borders unchanged.
    const std::vector<uint32_t> grey = {0x00000000u, 0x00000000u, 0xFF646464u, 0x00102030u, 0x00000000u,
                                        0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u};
    // Index 3 has a colour but alpha 0, so it must not enter the mean. As a border pixel it also
    // has to come out unchanged.
    Fill(surface, grey);
    std::vector<uint32_t> expected = grey;
    expected[4] = 0x00646464u;
    EXPECT_EQ(Copy(surface, 0, 1), expected);

    // Means are rounded down; a pixel with no visible neighbour keeps its value.
    Fill(surface, {0x01000001u, 0x00000000u, 0x00000000u, 0x01000002u, 0x00ABCDEFu, 0x00000000u, 0x00000000u,
                   0x00000000u, 0x00000000u});
    // Alpha 1 is enough for a neighbour to count. The six transparent ones are left out of the
    // divisor too, since 3 / 8 would give 0.
    EXPECT_EQ(Copy(surface, 0, 1)[4], 0x00000001u);  // (1 + 2) / 2
    Fill(surface, {0, 0, 0, 0, 0x00ABCDEFu, 0, 0, 0, 0});
    EXPECT_EQ(Copy(surface, 0, 1)[4], 0x00ABCDEFu);
}

TEST_F(SurfaceTest, DilationReadsNeighboursFromTheSourceOnly) {
    // Two transparent pixels side by side next to one opaque pixel: the second must not see the
    // colour just written into the first.
    uint32_t surface = quorSurfaceCreate(4, 3);
    // Rows are 4 wide, so index 4 is the opaque pixel at the start of the middle row and 5 and 6
    // are the inner ones. Pixel 5 touches it. Pixel 6 has only transparent neighbours and stays 0.
    Fill(surface, {0, 0, 0, 0, 0xFF0000FFu, 0x00000000u, 0x00000000u, 0, 0, 0, 0, 0});
    std::vector<uint32_t> copy = Copy(surface, 0, 1);
    EXPECT_EQ(copy[5], 0x000000FFu);
    EXPECT_EQ(copy[6], 0x00000000u);
}

// Pseudo-random pixels with many fully transparent ones.
std::vector<uint32_t> NoisyPixels(uint32_t count, uint32_t seed) {
    std::vector<uint32_t> words(count);
    uint32_t state = seed;
    for (uint32_t& word : words) {
        // Unsigned arithmetic wraps at 2^32, so a seed gives the same pixels on every run.
        state = state * 1664525u + 1013904223u;
        word = state;
        // Clears the alpha of roughly one word in three and leaves its colour bits, so a dilation
        // that wrongly used transparent neighbours would give a different result. The shift avoids
        // the lowest bits, which repeat quickly in this kind of generator.
        if ((state >> 7) % 3 == 0) word &= 0x00FFFFFFu;
    }
    return words;
}

TEST_F(SurfaceTest, CopyIntoTheSurfacesOwnPixelsMatchesASeparateCopy) {
    struct Size {
        uint32_t width, height;
    };
    // 3 x 3 is the smallest surface with an inner pixel. The others have different widths and
    // heights, so mixing up the two would show.
    for (Size size : {Size{3, 3}, Size{7, 5}, Size{13, 9}, Size{17, 4}}) {
        uint32_t surface = quorSurfaceCreate(size.width, size.height);
        const std::vector<uint32_t> source = NoisyPixels(size.width * size.height, size.width * 31 + size.height);
        for (uint32_t swap = 0; swap < 2; ++swap) {
            for (uint32_t dilate = 0; dilate < 2; ++dilate) {
                // The in-place copy of the previous round has overwritten the surface, so it is
                // filled again for each combination.
                Fill(surface, source);
                const std::vector<uint32_t> separate = Copy(surface, swap, dilate);
                uint32_t* own = Pixels(surface);
                // Source and destination are the same memory. Dilation needs the original
                // neighbours of a pixel, some of which would already be overwritten if it worked
                // straight through the buffer.
                ASSERT_EQ(quorSurfaceCopy(surface, own, swap, dilate), 0u);
                std::vector<uint32_t> inPlace(own, own + source.size());
                EXPECT_EQ(inPlace, separate) << size.width << "x" << size.height << " swap " << swap << " dilate "
                                             << dilate;
            }
        }
        quorSurfaceDestroy(surface);
    }
}

TEST_F(SurfaceTest, InPlaceDilationWithoutScratchMemoryReportsOutOfMemory) {
    uint32_t surface = quorSurfaceCreate(5, 5);
    const std::vector<uint32_t> source = NoisyPixels(25, 7);
    Fill(surface, source);
    // Armed after the surface exists, so that the allocation that fails is the one made by the
    // copy.
    AllocFaultInjectSet(1);
    EXPECT_EQ(quorSurfaceCopy(surface, Pixels(surface), 0, 1), 4u);
    AllocFaultInjectSet(0);
    std::vector<uint32_t> after(Pixels(surface), Pixels(surface) + 25);
    // The scratch memory has to be obtained before the first pixel is written, otherwise a failure
    // would leave the surface half dilated.
    EXPECT_EQ(after, source);
}

TEST_F(SurfaceTest, SwapMatchesTheWordRuleForEveryLength) {
    std::vector<uint32_t> source = NoisyPixels(37, 3);
    // Running through the lengths from 0 to 37 covers the leftovers of a loop that handles several
    // pixels at a time, as well as the empty input.
    for (uint32_t count = 0; count <= source.size(); ++count) {
        // One element more than asked for serves as a guard behind the output.
        std::vector<uint32_t> out(count + 1, 0x12345678u);
        SwapRedBlue(out.data(), source.data(), count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t p = source[i];
            // For 0x11223344 the mask keeps 0x11003300, and the two shifts add 0x22 and 0x440000,
            // which makes 0x11443322.
            ASSERT_EQ(out[i], (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16)) << count << " " << i;
        }
        ASSERT_EQ(out[count], 0x12345678u);  // nothing past the end
    }
}

TEST_F(SurfaceTest, ClearFillsTheWholeSurfaceWhateverTheViewport) {
    uint32_t surface = quorSurfaceCreate(6, 4);
    const float viewport[4] = {1, 1, 2, 2};
    ASSERT_EQ(quorSurfaceViewportSet(surface, viewport), 0u);
    struct Case {
        float r, g, b, a;
        uint32_t pixel;
    };
    // Channels are limited to 0..1 with NaN taken as 0, so infinity and 2 both give 0xFF. Half is
    // rounded up: 0.5 * 255 = 127.5 becomes 0x80. The colour is not multiplied by alpha, so red
    // stays 0xFF in the first row.
    const Case cases[] = {
        {1, 0, 0, 0.5f, 0x80FF0000u},
        {0, 0, 1, 1, 0xFF0000FFu},
        {NAN, 1, NAN, 1, 0xFF00FF00u},
        {INFINITY, -INFINITY, 2, 1, 0xFFFF00FFu},
        {0, 0, 0, 0, 0x00000000u},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(quorSurfaceClear(surface, c.r, c.g, c.b, c.a), 0u);
        EXPECT_EQ(quorGetLastError(), 0u);
        const uint32_t* pixels = Pixels(surface);
        // All 6 * 4 = 24 pixels are checked, although the viewport covers only 2 x 2 of them.
        for (uint32_t i = 0; i < 24; ++i) ASSERT_EQ(pixels[i], c.pixel) << "pixel " << i;
    }
    EXPECT_EQ(quorSurfaceClear(2, 1, 1, 1, 1), 2u);
    // The clear must not leave scissoring switched on for later drawing.
    EXPECT_EQ(vgGeti(VG_SCISSORING), VG_FALSE);
}

TEST_F(SurfaceTest, DestroyingTheBoundSurfaceBindsTheInternalOne) {
    ThreadContext* context = Context();
    // Nothing is bound yet. The accessors still have to answer, and ClipDepth must give a pointer
    // that can be read.
    EXPECT_EQ(context->BoundWidth(), 0u);
    EXPECT_EQ(context->BoundFormat(), 0x7FFFFFFF);
    EXPECT_EQ(*context->ClipDepth(), 0u);
    uint32_t first = quorSurfaceCreate(9, 7);
    // Clearing is what binds the surface here, so the bound size and format can be checked next.
    ASSERT_EQ(quorSurfaceClear(first, 0, 0, 0, 1), 0u);
    EXPECT_EQ(context->BoundWidth(), 9u);
    EXPECT_EQ(context->BoundHeight(), 7u);
    EXPECT_EQ(context->BoundFormat(), static_cast<int32_t>(VG_sARGB_8888));
    // Compares addresses: while a surface is bound, the context hands out that surface's own clip
    // depth, so changes through it stay with the surface.
    EXPECT_EQ(context->ClipDepth(), context->boundSurface->ClipDepth());
    ASSERT_EQ(quorSurfaceDestroy(first), 0u);
    // The binding must leave the surface that is being destroyed. It moves to the internal 1 x 1
    // surface, which keeps the pointer valid.
    EXPECT_EQ(context->boundSurface, context->dummySurface);
    EXPECT_EQ(context->BoundWidth(), 1u);
    uint32_t second = quorSurfaceCreate(3, 3);
    ASSERT_EQ(quorSurfaceClear(second, 1, 1, 1, 1), 0u);
    EXPECT_EQ(context->BoundWidth(), 3u);
}

TEST_F(SurfaceTest, FitToMaxDimension) {
    ThreadContext* context = Context();
    // The box is given as two corners, x0, y0, x1, y1, so its sides are the differences. The
    // largest side that needs no scaling is 4095, one less than the largest surface.
    int32_t small[4] = {10, 20, 4105, 4115};  // 4095 x 4095: fits
    EXPECT_EQ(context->FitToMaxDimension(small), 1.0f);
    EXPECT_EQ(small[2], 4105);
    int32_t wide[4] = {10, 20, 10 + 8192, 20 + 100};
    const float factor = 4095.0f / 8192.0f;
    EXPECT_EQ(context->FitToMaxDimension(wide), factor);
    EXPECT_EQ(wide[0], 10);
    EXPECT_EQ(wide[2], 10 + 4095);
    // Both sides shrink by the same factor while the first corner stays. 100 * 4095 / 8192 is
    // about 49.99 and is cut to 49, not rounded.
    EXPECT_EQ(wide[3], 20 + 49);
    // A side of 4096 is already one too many and is scaled down to 4095.
    int32_t exact[4] = {0, 0, 100, 4096};
    EXPECT_EQ(context->FitToMaxDimension(exact), 4095.0f / 4096.0f);
    EXPECT_EQ(exact[3], 4095);
}

TEST_F(SurfaceTest, LayerBindAndRestore) {
    ThreadContext* context = Context();
    uint32_t parent = quorSurfaceCreate(40, 30);
    ASSERT_EQ(quorSurfaceClear(parent, 0, 0, 0, 0), 0u);
    // Switched on beforehand, so that the test can see the binding save it, turn it off for the
    // layer and bring it back.
    vgSeti(VG_SCISSORING, VG_TRUE);
    Surface* parentSurface = context->boundSurface;

    // Creating a layer does not bind it: the parent is still recorded as the previous surface
    // below.
    Surface* layer = context->CreateLayerSurface(context->BoundFormat(), 12, 8);
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(layer->Image(), 0u);
    EXPECT_EQ(layer->ownsImage, 1u);
    EXPECT_EQ(layer->Width(), 12u);
    EXPECT_EQ(layer->Height(), 8u);
    EXPECT_EQ(context->LookupSurface(layer->Handle()), layer);  // takes a handle slot

    LayerBinding binding;
    const int32_t origin[2] = {3, 4};
    AffineMatrix matrix = AffineMatrix::Translation(5.0f, 6.0f);
    // Fills the record that RestoreLayer needs later: the previous surface and the scissoring
    // state. The two calls therefore belong together as a pair.
    ASSERT_EQ(context->BindForLayer(&binding, layer, origin, &matrix), 0u);
    EXPECT_EQ(binding.format, static_cast<int32_t>(VG_sARGB_8888));
    EXPECT_EQ(binding.layer, layer);
    EXPECT_EQ(binding.previous, parentSurface);
    EXPECT_EQ(binding.savedScissoring, VG_TRUE);
    EXPECT_EQ(binding.x0, 3);
    EXPECT_EQ(binding.y0, 4);
    // The far corner is the origin plus the layer size: 3 + 12 = 15 and 4 + 8 = 12.
    EXPECT_EQ(binding.x1, 15);
    EXPECT_EQ(binding.y1, 12);
    // The matrix is stored in the binding by value, so the caller's own may change afterwards.
    EXPECT_EQ(binding.matrix.m02, 5.0f);
    EXPECT_EQ(context->boundSurface, layer);
    EXPECT_EQ(vgGeti(VG_SCISSORING), VG_FALSE);

    context->RestoreLayer(&binding);
    EXPECT_EQ(context->boundSurface, parentSurface);
    EXPECT_EQ(vgGeti(VG_SCISSORING), VG_TRUE);
    // The handle is read before the release, because the layer must not be touched after it.
    uint32_t layerHandle = layer->Handle();
    context->ReleaseSurface(layer);
    EXPECT_EQ(context->LookupSurface(layerHandle), nullptr);
    // The layer was no longer bound when it was released, so the binding stays on the parent.
    EXPECT_EQ(context->boundSurface, parentSurface);
}

// When the previous surface cannot be bound again, the layer stays bound; releasing it must move
// the binding off it rather than leave a pointer to the freed surface.
TEST_F(SurfaceTest, FailedRestoreNeverLeavesTheBindingOnAFreedLayer) {
    ThreadContext* context = Context();
    uint32_t parent = quorSurfaceCreate(20, 20);
    ASSERT_EQ(quorSurfaceClear(parent, 0, 0, 0, 0), 0u);
    Surface* parentSurface = context->boundSurface;
    Surface* layer = context->CreateLayerSurface(context->BoundFormat(), 4, 4);
    ASSERT_NE(layer, nullptr);
    LayerBinding binding;
    const int32_t origin[2] = {0, 0};
    AffineMatrix identity;
    ASSERT_EQ(context->BindForLayer(&binding, layer, origin, &identity), 0u);

    // Another thread takes the parent's engine surface, so it cannot be bound here.
    std::mutex lock;
    std::condition_variable changed;
    // Shared under the lock: 0 means not decided yet, 1 that the other thread holds the parent, -1
    // that the engine refused it, and 2 that this thread has finished.
    int step = 0;
    EngineContext* otherContext = EngineContextCreate(nullptr);
    ASSERT_NE(otherContext, nullptr);
    std::thread other([&] {
        // The engine does not let a surface that is current on one thread be bound on another.
        // Holding it here is what makes the restore below fail.
        bool bound = EngineMakeCurrent(otherContext, parentSurface->drawingSurface) == VG_TRUE;
        std::unique_lock<std::mutex> guard(lock);
        step = bound ? 1 : -1;
        changed.notify_all();
        // Waiting gives up the lock, so the main thread can go on while the parent remains current
        // here.
        changed.wait(guard, [&] { return step == 2; });
        // Lets go of the parent before the thread ends, otherwise the last clear could not bind
        // it.
        EngineMakeCurrent(nullptr, nullptr);
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        // The condition is checked under the lock, so a notification sent before this wait began
        // is not missed.
        changed.wait(guard, [&] { return step != 0; });
    }
    ASSERT_EQ(step, 1);

    context->RestoreLayer(&binding);
    EXPECT_EQ(context->boundSurface, layer);  // the engine refused
    // Releasing a layer that is still bound takes the same way out as destroying a bound surface:
    // the internal surface becomes current.
    context->ReleaseSurface(layer);
    EXPECT_NE(context->boundSurface, layer);
    EXPECT_EQ(context->boundSurface, context->dummySurface);
    EXPECT_EQ(context->BoundWidth(), 1u);

    {
        std::lock_guard<std::mutex> guard(lock);
        step = 2;
    }
    changed.notify_all();
    // The thread must be finished before its context is destroyed, since it still has that context
    // current until its last call.
    other.join();
    EngineContextDestroy(otherContext);
    // The parent works again.
    EXPECT_EQ(quorSurfaceClear(parent, 1, 1, 1, 1), 0u);
    // The clear binds the parent again, which shows that the failed restore did it no lasting
    // harm.
    EXPECT_EQ(context->boundSurface, parentSurface);
}

TEST_F(SurfaceTest, LayerCreationFailuresLeaveNothing) {
    ThreadContext* context = Context();
    uint32_t parent = quorSurfaceCreate(20, 20);
    // Binds the parent, whose format CreateLayerSurface is given below.
    ASSERT_EQ(quorSurfaceClear(parent, 0, 0, 0, 0), 0u);
    const uint32_t entriesBefore = context->handles.entries.count;
    Surface* layer = nullptr;
    int64_t failAt = 1;
    // Moves the failing allocation one step further each round until the layer is created, at most
    // 99 times.
    for (; failAt < 100 && layer == nullptr; ++failAt) {
        AllocFaultInjectSet(failAt);
        layer = context->CreateLayerSurface(context->BoundFormat(), 16, 16);
        AllocFaultInjectSet(0);
        if (layer == nullptr) {
            ASSERT_EQ(context->handles.entries.count, entriesBefore);
            // A layer that fails halfway must also give back its engine surface, not just its
            // handle entry.
            ASSERT_EQ(GetEngineGlobals()->surfaces.count, 2u);  // the internal one and the parent
        }
    }
    ASSERT_NE(layer, nullptr);
    // A new handle is twice its index in the entry table, so with 3 entries the next is 6.
    // Reaching exactly this value shows that the failed rounds used up no slot.
    EXPECT_EQ(layer->Handle(), entriesBefore * 2);
    context->ReleaseSurface(layer);
}

}  // namespace
