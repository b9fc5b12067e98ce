/*
 * Drives drawing surfaces through creation, resizing, binding and destruction, and checks their
 * fields and the reference counts around them. The fixture starts a new engine for each test and
 * binds a context with a 1x1 surface, so a test can release its own surface simply by binding that
 * one again. Surfaces made from an image also hold the image and its context; binding brings the
 * picture in with its rows reversed, and unbinding puts it back. Several tests make chosen
 * allocations fail to show that an abandoned operation leaves the counts and data as they were.
 */
#include "engine/core/drawing_surface.h"

#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "engine/api/engine_contexts.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"

namespace {

class DrawingSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // EngineInit also succeeds on a running engine, so without this stop the contexts and
        // surfaces of an earlier test would still be counted.
        EngineDone();
        ASSERT_EQ(EngineInit(), VG_TRUE);
        context = EngineContextCreate(nullptr);
        dummy = EngineSurfaceCreate(1, 1, VG_FALSE, VG_FALSE, VG_FALSE);
        ASSERT_NE(context, nullptr);
        ASSERT_NE(dummy, nullptr);
        // The vg calls in the tests act on the current context, so a pair must be bound. Each test
        // therefore starts with one listed surface and a context count of 2, for its creator and
        // the binding.
        ASSERT_EQ(EngineMakeCurrent(context, dummy), VG_TRUE);
    }
    void TearDown() override {
        // Injected failures go off first, so that neither the shutdown nor the next test meets
        // one. EngineDone then frees the surfaces and contexts a test has left.
        AllocFaultInjectSet(0);
        EngineDone();
    }
    EngineGlobals* globals() { return GetEngineGlobals(); }
    // The cast checks nothing, so the handle has to be that of a live image.
    ImageObject* Image(VGImage handle) { return static_cast<ImageObject*>(HandleObject(context, handle)); }
    static uint32_t* ImageRow(ImageObject* image, int32_t row) {
        // Image rows are stepped by the stride before the cast, and row 0 is the bottom of the
        // picture. The result suits only formats with 32 bits per pixel.
        return reinterpret_cast<uint32_t*>(image->pixels + static_cast<size_t>(row) * image->stride);
    }
    static uint32_t* SurfaceRow(DrawingSurface* surface, int32_t row) {
        // Surface rows are stepped in whole pixels, with row 0 at the top, the opposite of
        // ImageRow.
        return surface->pixels + static_cast<size_t>(row) * surface->width;
    }
    static void FillRow(uint32_t* row, int32_t width, uint32_t value) {
        for (int32_t x = 0; x < width; ++x) row[x] = value;
    }
    static bool RowIs(const uint32_t* row, int32_t width, uint32_t value) {
        for (int32_t x = 0; x < width; ++x) {
            if (row[x] != value) return false;
        }
        return true;
    }
    static bool MaskIsAll(const DrawingSurface* surface, uint8_t value) {
        // The mask has one byte per pixel and no padding between rows. The plane must exist, which
        // for surfaces not made from an image means that a mask was asked for.
        size_t count = static_cast<size_t>(surface->width) * surface->height;
        for (size_t i = 0; i < count; ++i) {
            if (surface->maskPlane[i] != value) return false;
        }
        return true;
    }

    EngineContext* context = nullptr;
    DrawingSurface* dummy = nullptr;
};

// ---- Creation and queries ------------------------------------------------------------------

TEST_F(DrawingSurfaceTest, CreateClampsAndReportsFormat) {
    struct Case {
        VGint width, height;
        VGboolean linear, premultiplied;
        int32_t expectedWidth, expectedHeight;
        uint32_t format;
    };
    // A dimension over 4096 is cut to 4096 while the other is kept, so 5000 x 10 becomes 4096 x
    // 10. The two flags choose among four formats, linear or not and premultiplied or not.
    const Case cases[] = {
        {5000, 10, VG_FALSE, VG_FALSE, 4096, 10, VG_sARGB_8888},
        {3, 9000, VG_FALSE, VG_TRUE, 3, 4096, VG_sARGB_8888_PRE},
        {1, 1, VG_TRUE, VG_FALSE, 1, 1, VG_lARGB_8888},
        {7, 5, VG_TRUE, VG_TRUE, 7, 5, VG_lARGB_8888_PRE},
    };
    for (const Case& c : cases) {
        DrawingSurface* surface = EngineSurfaceCreate(c.width, c.height, c.linear, c.premultiplied, VG_TRUE);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(EngineSurfaceWidth(surface), c.expectedWidth);
        EXPECT_EQ(EngineSurfaceHeight(surface), c.expectedHeight);
        EXPECT_EQ(static_cast<uint32_t>(EngineSurfaceFormat(surface)), c.format);
        EXPECT_EQ(EngineSurfacePixels(surface), surface->pixels);
        // The stride is in bytes: a width of 4096 gives 16384.
        EXPECT_EQ(surface->stride, c.expectedWidth * 4);
        EXPECT_EQ(surface->tag, SURFACE_TAG);
        EXPECT_EQ(surface->refCount, 1u);
        EXPECT_EQ(surface->pixelsBorrowed, 0u);
        EXPECT_EQ(surface->imageHandle, 0u);
        EXPECT_EQ(surface->clipDepth, 0u);
        EXPECT_EQ(surface->clipEmpty, 1u);
        EXPECT_EQ(surface->scissorListValid, 0u);
        ASSERT_NE(surface->maskPlane, nullptr);
        EXPECT_TRUE(MaskIsAll(surface, 255));
        EngineSurfaceDestroy(surface);
    }
    // A size of zero or less is refused, whereas one that is too large is reduced.
    EXPECT_EQ(EngineSurfaceCreate(0, 10, VG_FALSE, VG_FALSE, VG_FALSE), nullptr);
    EXPECT_EQ(EngineSurfaceCreate(10, -1, VG_FALSE, VG_FALSE, VG_FALSE), nullptr);
    DrawingSurface* plain = EngineSurfaceCreate(2, 2, VG_FALSE, VG_FALSE, VG_FALSE);
    // A surface made without a mask has no plane at all, rather than one filled with 255, so code
    // that reads the plane has to test for null.
    EXPECT_EQ(plain->maskPlane, nullptr);
}

TEST_F(DrawingSurfaceTest, QueriesOfUnknownPointers) {
    DrawingSurface never = {};
    // The tag and width look valid but the surface was never registered. The queries must go by
    // the list of surfaces, because a matching tag proves nothing.
    never.tag = SURFACE_TAG;
    never.width = 5;
    for (DrawingSurface* surface : {&never, static_cast<DrawingSurface*>(nullptr)}) {
        EXPECT_EQ(EngineSurfaceWidth(surface), 0);
        EXPECT_EQ(EngineSurfaceHeight(surface), 0);
        EXPECT_EQ(static_cast<uint32_t>(EngineSurfaceFormat(surface)), 0x7FFFFFFFu);
        EXPECT_EQ(EngineSurfacePixels(surface), nullptr);
        EXPECT_EQ(EngineSurfaceResize(surface, 3, 3), VG_FALSE);
        // The object lives on the stack, so releasing it here would corrupt memory.
        EngineSurfaceDestroy(surface);  // ignored
    }
    EXPECT_EQ(globals()->surfaces.count, 1u);
}

TEST_F(DrawingSurfaceTest, CreationUnderEveryAllocationFailure) {
    for (VGboolean mask : {VG_FALSE, VG_TRUE}) {
        bool succeeded = false;
        int failures = 0;
        // Each turn makes the n-th allocation fail, moving the failure one step further until
        // creation gets past them all. The bound of 100 ends the loop if it never does.
        for (int64_t n = 1; n < 100 && !succeeded; ++n) {
            AllocFaultInjectSet(n);
            DrawingSurface* surface = EngineSurfaceCreate(33, 17, VG_FALSE, VG_FALSE, mask);
            AllocFaultInjectSet(0);
            if (surface == nullptr) {
                ++failures;
                // Only the fixture's surface may remain, so a creation that fails after
                // registering has to take its entry out again.
                EXPECT_EQ(globals()->surfaces.count, 1u) << n;
            } else {
                succeeded = true;
                EngineSurfaceDestroy(surface);
            }
        }
        EXPECT_TRUE(succeeded);
        EXPECT_GE(failures, mask ? 6 : 5);  // record, list, pixels, [mask], four arrays
    }
}

// ---- Resize ----------------------------------------------------------------------------------

TEST_F(DrawingSurfaceTest, ResizeWithTheSamePixelCountKeepsTheBlock) {
    DrawingSurface* surface = EngineSurfaceCreate(4, 8, VG_FALSE, VG_FALSE, VG_TRUE);
    ASSERT_NE(surface, nullptr);
    uint32_t* pixels = surface->pixels;
    uint8_t* mask = surface->maskPlane;
    // The 32 bytes are the whole 4 x 8 mask. Filling it with 9 shows that a resize resets the mask
    // even when it keeps the block.
    memset(surface->maskPlane, 9, 32);
    // Both flags are raised by hand so that their clearing can be seen; scissor data prepared for
    // the old size must not be used for the new one.
    surface->scissorListValid = 1;
    surface->scissorBandsValid = 1;
    surface->clipDepth = 2;  // the clip stack is left as it is
    // 4 * 8 and 8 * 4 are both 32 pixels, so the blocks fit and the pointers have to stay the
    // same.
    ASSERT_EQ(EngineSurfaceResize(surface, 8, 4), VG_TRUE);
    EXPECT_EQ(surface->pixels, pixels);
    EXPECT_EQ(surface->maskPlane, mask);
    EXPECT_TRUE(MaskIsAll(surface, 255));
    EXPECT_EQ(surface->width, 8);
    EXPECT_EQ(surface->height, 4);
    EXPECT_EQ(surface->stride, 32);
    EXPECT_EQ(surface->scissorListValid, 0u);
    EXPECT_EQ(surface->scissorBandsValid, 0u);
    EXPECT_EQ(surface->clipDepth, 2u);
    // The depth of 2 was written by hand with no clip pushed, so it goes back to 0 before the
    // surface is released.
    surface->clipDepth = 0;
}

TEST_F(DrawingSurfaceTest, ResizeToANewSizeAndItsRefusals) {
    DrawingSurface* surface = EngineSurfaceCreate(4, 4, VG_FALSE, VG_FALSE, VG_TRUE);
    ASSERT_EQ(EngineSurfaceResize(surface, 5000, 3), VG_TRUE);
    EXPECT_EQ(EngineSurfaceWidth(surface), 4096);
    EXPECT_EQ(EngineSurfaceHeight(surface), 3);
    EXPECT_TRUE(MaskIsAll(surface, 255));
    // Index 2 * 4096 + 4095 = 12287 is the last of the 12288 pixels, so a block sized for less
    // would be overrun here.
    SurfaceRow(surface, 2)[4095] = 0x12345678u;  // the whole new block is usable
    EXPECT_EQ(EngineSurfaceResize(surface, 0, 3), VG_FALSE);
    EXPECT_EQ(EngineSurfaceResize(surface, 3, -2), VG_FALSE);
    // The two refusals above must leave the earlier size in place.
    EXPECT_EQ(EngineSurfaceWidth(surface), 4096);
    EngineSurfaceDestroy(surface);
    // The pointer now refers to released memory, so it has to be refused by looking it up, not by
    // reading through it.
    EXPECT_EQ(EngineSurfaceResize(surface, 3, 3), VG_FALSE);  // no longer listed
}

// A failure of either allocation leaves the surface exactly as it was.
TEST_F(DrawingSurfaceTest, FailedResizeChangesNothing) {
    DrawingSurface* surface = EngineSurfaceCreate(6, 5, VG_FALSE, VG_FALSE, VG_TRUE);
    ASSERT_NE(surface, nullptr);
    // The 6 x 5 surface has 30 pixels. Each one and its mask byte get a different value, so a
    // cleared, moved or partly copied block would show.
    for (int i = 0; i < 30; ++i) {
        surface->pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
        surface->maskPlane[i] = static_cast<uint8_t>(i);
    }
    surface->scissorListValid = 1;
    // 40 x 40 needs a new block for the pixels and one for the mask, and n picks which of the two
    // fails. With n = 2 the first one has succeeded already, so the old pixels may be released
    // only after both are there.
    for (int64_t n : {1, 2}) {
        uint32_t* pixels = surface->pixels;
        uint8_t* mask = surface->maskPlane;
        AllocFaultInjectSet(n);
        EXPECT_EQ(EngineSurfaceResize(surface, 40, 40), VG_FALSE) << n;
        AllocFaultInjectSet(0);
        EXPECT_EQ(surface->pixels, pixels);
        EXPECT_EQ(surface->maskPlane, mask);
        EXPECT_EQ(surface->width, 6);
        EXPECT_EQ(surface->height, 5);
        EXPECT_EQ(surface->stride, 24);
        EXPECT_EQ(surface->scissorListValid, 1u);
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(surface->pixels[i], 0xFF000000u | static_cast<uint32_t>(i));
            EXPECT_EQ(surface->maskPlane[i], static_cast<uint8_t>(i));
        }
    }
    // The same resize succeeds without injection, so the refusals above came from the failed
    // allocations and not from the size.
    ASSERT_EQ(EngineSurfaceResize(surface, 40, 40), VG_TRUE);
    EXPECT_TRUE(MaskIsAll(surface, 255));
}

// ---- Destroy ---------------------------------------------------------------------------------

TEST_F(DrawingSurfaceTest, DestroyingABoundSurfaceDefersItsRelease) {
    // Creation gives the surface one reference and the binding below a second one.
    DrawingSurface* surface = EngineSurfaceCreate(3, 3, VG_FALSE, VG_FALSE, VG_FALSE);
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EngineSurfaceDestroy(surface);
    // Destroying drops the creator's reference and clears the tag. The fields can still be read
    // only because the binding holds the surface.
    EXPECT_EQ(surface->tag, 0u);
    EXPECT_EQ(surface->refCount, 1u);
    EngineContext* c = nullptr;
    DrawingSurface* s = nullptr;
    EXPECT_TRUE(CurrentContext(&c, &s, true));
    EXPECT_EQ(s, surface);
    EXPECT_EQ(EngineSurfaceWidth(surface), 3);  // still listed while bound
    // A destroyed surface still answers queries but can no longer be changed.
    EXPECT_EQ(EngineSurfaceResize(surface, 4, 4), VG_FALSE);
    // If this second destroy counted, it would take the binding's reference and free a surface
    // that is still current.
    EngineSurfaceDestroy(surface);  // ignored
    EXPECT_EQ(surface->refCount, 1u);
    EXPECT_EQ(globals()->surfaces.count, 2u);
    // Binding the other surface drops the last reference, so the pointer must not be used after
    // this line.
    ASSERT_EQ(EngineMakeCurrent(context, dummy), VG_TRUE);
    EXPECT_EQ(globals()->surfaces.count, 1u);
}

// ---- Image-backed surfaces ---------------------------------------------------------------------

TEST_F(DrawingSurfaceTest, ImageFormatsGiveSharedOrOwnPixels) {
    struct Case {
        VGImageFormat imageFormat;
        bool shared;
        uint32_t surfaceFormat;
    };
    // Pixels are shared only where the image already has the 32-bit ARGB layout of a surface. The
    // others get a block of their own in the ARGB format with the same linear and premultiplied
    // properties, so VG_lRGBA_8888_PRE becomes VG_lARGB_8888_PRE.
    const Case cases[] = {
        {VG_sARGB_8888, true, VG_sARGB_8888},      {VG_lARGB_8888_PRE, true, VG_lARGB_8888_PRE},
        {VG_sRGBA_8888, false, VG_sARGB_8888},     {VG_lRGBA_8888_PRE, false, VG_lARGB_8888_PRE},
        {VG_sL_8, false, VG_sARGB_8888},           {VG_lL_8, false, VG_lARGB_8888},
        {VG_sRGB_565, false, VG_sARGB_8888},       {VG_BW_1, false, VG_lARGB_8888},
    };
    for (const Case& c : cases) {
        VGImage handle = vgCreateImage(c.imageFormat, 5, 3, VG_IMAGE_QUALITY_FASTER);
        ASSERT_NE(handle, 0u) << c.imageFormat;
        ImageObject* image = Image(handle);
        DrawingSurface* surface = EngineSurfaceCreateFromImage(handle, VG_TRUE);
        ASSERT_NE(surface, nullptr) << c.imageFormat;
        EXPECT_EQ(surface->pixelsBorrowed, c.shared ? 1u : 0u);
        EXPECT_EQ(surface->pixels == reinterpret_cast<uint32_t*>(image->pixels), c.shared);
        EXPECT_EQ(static_cast<uint32_t>(EngineSurfaceFormat(surface)), c.surfaceFormat);
        EXPECT_EQ(EngineSurfaceWidth(surface), 5);
        EXPECT_EQ(EngineSurfaceHeight(surface), 3);
        EXPECT_EQ(EngineSurfacePixels(surface), nullptr);  // read through the image
        EXPECT_EQ(surface->imageHandle, handle);
        EXPECT_TRUE(MaskIsAll(surface, 255));
        // The handle holds one reference to the image and the surface the other.
        EXPECT_EQ(image->header.refCount, 2u);
        EXPECT_EQ(context->refCount, 3u);  // creator, binding, surface
        // The surface counts as a user of the object table beside the context, which keeps the
        // table alive for the image.
        EXPECT_EQ(context->objects->sharingCount, 2u);
        // Even the present size is refused, as the pixels may belong to the image.
        EXPECT_EQ(EngineSurfaceResize(surface, 5, 3), VG_FALSE);  // image-backed
        // The surface goes before the handle, so that the image still exists when its count is
        // read below.
        EngineSurfaceDestroy(surface);
        EXPECT_EQ(image->header.refCount, 1u);
        EXPECT_EQ(context->refCount, 2u);
        EXPECT_EQ(context->objects->sharingCount, 1u);
        vgDestroyImage(handle);
    }
}

TEST_F(DrawingSurfaceTest, ImagesThatCannotBackASurface) {
    EXPECT_EQ(EngineSurfaceCreateFromImage(0, VG_FALSE), nullptr);
    EXPECT_EQ(EngineSurfaceCreateFromImage(12345, VG_FALSE), nullptr);
    EXPECT_EQ(EngineSurfaceCreateFromImage(context->defaultPaint, VG_FALSE), nullptr);  // a paint
    // One pixel over the limit. A plain surface would be cut to 4096, but an image cannot be cut,
    // so it is refused.
    VGImage wide = vgCreateImage(VG_sARGB_8888, 4097, 1, VG_IMAGE_QUALITY_FASTER);
    ASSERT_NE(wide, 0u);
    EXPECT_EQ(EngineSurfaceCreateFromImage(wide, VG_FALSE), nullptr);
    VGImage destroyed = vgCreateImage(VG_sARGB_8888, 4, 4, VG_IMAGE_QUALITY_FASTER);
    vgDestroyImage(destroyed);
    EXPECT_EQ(EngineSurfaceCreateFromImage(destroyed, VG_FALSE), nullptr);
    // An image a pattern paint uses can't become a surface.
    VGImage pattern = vgCreateImage(VG_sARGB_8888, 4, 4, VG_IMAGE_QUALITY_FASTER);
    VGPaint paint = vgCreatePaint();
    vgPaintPattern(paint, pattern);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(EngineSurfaceCreateFromImage(pattern, VG_FALSE), nullptr);
    EXPECT_EQ(globals()->surfaces.count, 1u);
}

TEST_F(DrawingSurfaceTest, CreationFromAnImageUnderEveryAllocationFailure) {
    // The first format shares the image's pixels and the second needs a block of its own, so the
    // two fail at different allocations.
    for (VGImageFormat format : {VG_sARGB_8888, VG_sRGBA_8888}) {
        VGImage handle = vgCreateImage(format, 6, 6, VG_IMAGE_QUALITY_FASTER);
        ASSERT_NE(handle, 0u);
        bool succeeded = false;
        for (int64_t n = 1; n < 100 && !succeeded; ++n) {
            AllocFaultInjectSet(n);
            DrawingSurface* surface = EngineSurfaceCreateFromImage(handle, VG_TRUE);
            AllocFaultInjectSet(0);
            if (surface == nullptr) {
                EXPECT_EQ(globals()->surfaces.count, 1u);
                // A failed attempt has to give back its references to the image, the context and
                // the object table, which returns them to 1, 2 and 1.
                EXPECT_EQ(Image(handle)->header.refCount, 1u);
                EXPECT_EQ(context->refCount, 2u);
                EXPECT_EQ(context->objects->sharingCount, 1u);
            } else {
                succeeded = true;
                EngineSurfaceDestroy(surface);
            }
        }
        EXPECT_TRUE(succeeded);
        vgDestroyImage(handle);
    }
}

TEST_F(DrawingSurfaceTest, SurfaceKeepsItsImageAndContextAlive) {
    EngineContext* owner = EngineContextCreate(nullptr);
    DrawingSurface* ownerDummy = EngineSurfaceCreate(1, 1, VG_FALSE, VG_FALSE, VG_FALSE);
    // The owner is made current so that the image below is created in it and not in the fixture's
    // context.
    ASSERT_EQ(EngineMakeCurrent(owner, ownerDummy), VG_TRUE);
    VGImage handle = vgCreateImage(VG_sRGBA_8888, 4, 4, VG_IMAGE_QUALITY_FASTER);
    DrawingSurface* surface = EngineSurfaceCreateFromImage(handle, VG_FALSE);
    ASSERT_NE(surface, nullptr);
    // Only the handle goes; the surface's reference keeps the image itself.
    vgDestroyImage(handle);
    EXPECT_EQ(HandleType(owner, handle), 0u);  // the handle is invalid at once
    // The owner has to be unbound first, or its binding would keep it alive as well and the
    // surface's hold could not be seen.
    ASSERT_EQ(EngineMakeCurrent(context, dummy), VG_TRUE);
    EngineContextDestroy(owner);
    EXPECT_EQ(globals()->contextCount, 2u);  // still held by the surface
    EXPECT_EQ(owner->tag, 0u);
    // The image belongs to the owner's object table, so it has to be released while that context
    // still exists.
    EngineSurfaceDestroy(surface);  // frees the image, then the context (LeakSanitizer checks)
    EXPECT_EQ(globals()->contextCount, 1u);
}

TEST_F(DrawingSurfaceTest, BindingCopiesTheImageInAndBackWithRowsReversed) {
    for (VGImageFormat format : {VG_sRGBA_8888, VG_sARGB_8888}) {
        const bool shared = format == VG_sARGB_8888;
        // The same three opaque colours in each format.
        const uint32_t red = shared ? 0xFFFF0000u : 0xFF0000FFu;
        // VG_sRGBA_8888 keeps alpha in the lowest byte, so opaque green is 0x00FF00FF there and
        // 0xFF00FF00 in a surface.
        const uint32_t green = shared ? 0xFF00FF00u : 0x00FF00FFu;
        const uint32_t blue = shared ? 0xFF0000FFu : 0x0000FFFFu;
        VGImage handle = vgCreateImage(format, 3, 4, VG_IMAGE_QUALITY_FASTER);
        ImageObject* image = Image(handle);
        FillRow(ImageRow(image, 0), 3, red);  // bottom row
        FillRow(ImageRow(image, 1), 3, green);
        DrawingSurface* surface = EngineSurfaceCreateFromImage(handle, VG_FALSE);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
        EXPECT_EQ(image->inUse, 1u);
        // Image row y appears in surface row 3 - y, so rows 0 and 1 land in 3 and 2. In the shared
        // format these are the image's own bytes, turned over in place, so ImageRow gives the
        // wrong order while the surface is bound.
        EXPECT_TRUE(RowIs(SurfaceRow(surface, 3), 3, 0xFFFF0000u)) << format;  // bottom of the picture
        EXPECT_TRUE(RowIs(SurfaceRow(surface, 2), 3, 0xFF00FF00u)) << format;
        FillRow(SurfaceRow(surface, 0), 3, 0xFF0000FFu);  // "draw" blue at the top
        // Binding another surface is what writes the picture back; until then the image does not
        // hold the blue row in its proper place.
        ASSERT_EQ(EngineMakeCurrent(context, dummy), VG_TRUE);
        EXPECT_EQ(image->inUse, 0u);
        EXPECT_TRUE(RowIs(ImageRow(image, 3), 3, blue)) << format;
        EXPECT_TRUE(RowIs(ImageRow(image, 0), 3, red)) << format;
        EXPECT_TRUE(RowIs(ImageRow(image, 1), 3, green)) << format;
        EngineSurfaceDestroy(surface);
        vgDestroyImage(handle);
    }
}

// Two surfaces made from one image and bound in turn: what was drawn into the first must be in
// the second, and the image stays marked in use while the second is bound.
TEST_F(DrawingSurfaceTest, SwitchingBetweenSurfacesOfOneImageLosesNothing) {
    for (VGImageFormat format : {VG_sRGBA_8888, VG_sARGB_8888}) {
        const bool shared = format == VG_sARGB_8888;
        VGImage handle = vgCreateImage(format, 2, 2, VG_IMAGE_QUALITY_FASTER);
        ImageObject* image = Image(handle);
        DrawingSurface* first = EngineSurfaceCreateFromImage(handle, VG_FALSE);
        DrawingSurface* second = EngineSurfaceCreateFromImage(handle, VG_FALSE);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(EngineMakeCurrent(context, first), VG_TRUE);
        FillRow(SurfaceRow(first, 0), 2, 0xFF00FF00u);  // top row green
        FillRow(SurfaceRow(first, 1), 2, 0xFFFF0000u);  // bottom row red
        // The first surface must be written back before the second is loaded. In the other order
        // the second would show the image as it was before the drawing.
        ASSERT_EQ(EngineMakeCurrent(context, second), VG_TRUE);
        // Releasing the first surface clears the mark and binding the second sets it, so the
        // clearing must not come last.
        EXPECT_EQ(image->inUse, 1u) << format;
        EXPECT_TRUE(RowIs(SurfaceRow(second, 0), 2, 0xFF00FF00u)) << format;
        EXPECT_TRUE(RowIs(SurfaceRow(second, 1), 2, 0xFFFF0000u)) << format;
        FillRow(SurfaceRow(second, 1), 2, 0xFF0000FFu);  // bottom row blue
        ASSERT_EQ(EngineMakeCurrent(context, dummy), VG_TRUE);
        EXPECT_EQ(image->inUse, 0u);
        const uint32_t green = shared ? 0xFF00FF00u : 0x00FF00FFu;
        const uint32_t blue = shared ? 0xFF0000FFu : 0x0000FFFFu;
        // With a height of 2, surface row 0 is image row 1. The green was drawn into the first
        // surface and the blue into the second, so both drawings have to arrive.
        EXPECT_TRUE(RowIs(ImageRow(image, 1), 2, green)) << format;  // image rows are bottom-up
        EXPECT_TRUE(RowIs(ImageRow(image, 0), 2, blue)) << format;
        EngineSurfaceDestroy(first);
        EngineSurfaceDestroy(second);
        vgDestroyImage(handle);
    }
}

TEST_F(DrawingSurfaceTest, ImageSurfacesBindOnlyToTheirOwnContextAndUnsharedStorage) {
    VGImage handle = vgCreateImage(VG_sARGB_8888, 4, 4, VG_IMAGE_QUALITY_FASTER);
    DrawingSurface* surface = EngineSurfaceCreateFromImage(handle, VG_FALSE);
    ASSERT_NE(surface, nullptr);
    EngineContext* other = EngineContextCreate(nullptr);
    // The image belongs to the fixture's context, so another context may not draw into it, even
    // one that is bound nowhere.
    EXPECT_EQ(EngineMakeCurrent(other, surface), VG_FALSE);
    VGPaint paint = vgCreatePaint();
    vgPaintPattern(paint, handle);  // now a pattern uses the storage
    // The surface was made before the pattern was set, so checking the image at creation is not
    // enough; binding has to check it again.
    EXPECT_EQ(EngineMakeCurrent(context, surface), VG_FALSE);
    vgPaintPattern(paint, 0);
    EXPECT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EXPECT_EQ(EngineMakeCurrent(context, dummy), VG_TRUE);
    // The refused bindings are reported by their return value only and leave no error in the
    // context.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(DrawingSurfaceTest, EngineDoneWithABoundImageSurface) {
    // This format gives the surface its own pixels, so the shutdown has a converted picture to
    // write back into the image.
    VGImage handle = vgCreateImage(VG_sRGBA_8888, 4, 4, VG_IMAGE_QUALITY_FASTER);
    DrawingSurface* surface = EngineSurfaceCreateFromImage(handle, VG_TRUE);
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    // From here only the binding and the surface hold the context, and the surface needs it for
    // its image, so the order of release during shutdown matters.
    EngineContextDestroy(context);
    // The copy back into the image runs before anything is freed (AddressSanitizer checks), and
    // everything is freed (LeakSanitizer checks).
    EngineDone();
    EXPECT_EQ(globals()->contextCount, 0u);
    EXPECT_EQ(globals()->surfaces.count, 0u);
}

}  // namespace
