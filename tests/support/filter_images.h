// Engine images for the filter entry-point tests: created through vgCreateImage in the bound
// context of an EngineFixture, written and read back directly in their storage as rows of
// 32-bit words of one format, converted by the general pixel converter (data row j is image
// row j as stored). FilterFixture keeps such images by handle for the fixture's lifetime and
// reads and writes their texels raw, as stored.
#ifndef KARVANE_TESTS_SUPPORT_FILTER_IMAGES_H
#define KARVANE_TESTS_SUPPORT_FILTER_IMAGES_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <deque>
#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_formats.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "support/engine_fixture.h"
#include "support/image_rig.h"

struct FilterImage {
    VGImage handle = 0;
    int32_t width = 0;
    int32_t height = 0;

    FilterImage(VGImageFormat format, int32_t w, int32_t h) : width(w), height(h) {
        handle = vgCreateImage(format, w, h, VG_IMAGE_QUALITY_NONANTIALIASED);
        EXPECT_NE(handle, (VGImage)0);
    }
    ~FilterImage() {
        if (handle) vgDestroyImage(handle);
    }
    FilterImage(const FilterImage&) = delete;
    FilterImage& operator=(const FilterImage&) = delete;

    // Every pixel set to `value`, given in `format`.
    void Fill(uint32_t value, VGImageFormat format = VG_sARGB_8888) {
        std::vector<uint32_t> data((size_t)width * height, value);
        Write(data, format);
    }
    ImageObject* Object() const { return static_cast<ImageObject*>(HandleObject(BoundContext(), handle)); }
    void Write(const std::vector<uint32_t>& data, VGImageFormat format = VG_sARGB_8888) {
        ImageObject* image = Object();
        PixelCopyConvert(image->pixels, (VGImageFormat)image->format, (int32_t)image->stride, 0, 0, data.data(), format,
                         width * 4, 0, 0, (uint32_t)width, (uint32_t)height);
    }
    void Set(int32_t x, int32_t y, uint32_t value, VGImageFormat format = VG_sARGB_8888) {
        ImageObject* image = Object();
        PixelCopyConvert(image->pixels, (VGImageFormat)image->format, (int32_t)image->stride, x, y, &value, format, 4,
                         0, 0, 1, 1);
    }
    std::vector<uint32_t> Read(VGImageFormat format = VG_sARGB_8888) const {
        std::vector<uint32_t> data((size_t)width * height, 0);
        ImageObject* image = Object();
        PixelCopyConvert(data.data(), format, width * 4, 0, 0, image->pixels, (VGImageFormat)image->format,
                         (int32_t)image->stride, 0, 0, (uint32_t)width, (uint32_t)height);
        return data;
    }
    uint32_t Get(int32_t x, int32_t y, VGImageFormat format = VG_sARGB_8888) const {
        uint32_t value = 0;
        ImageObject* image = Object();
        PixelCopyConvert(&value, format, 4, 0, 0, image->pixels, (VGImageFormat)image->format, (int32_t)image->stride, x,
                         y, 1, 1);
        return value;
    }
};

// Engine fixture whose images, made by handle, are destroyed at tear-down; texels are set and
// read raw, as stored (rows bottom-up).
class FilterFixture : public EngineFixture {
protected:
    void TearDown() override {
        images.clear();
        EngineFixture::TearDown();
    }

    VGImage MakeImage(VGImageFormat format, int32_t width, int32_t height) {
        images.emplace_back(format, width, height);
        return images.back().handle;
    }
    // Destroys the `count` images made last.
    void DestroyNewestImages(size_t count) {
        for (size_t i = 0; i < count && !images.empty(); ++i) images.pop_back();
    }

    ImageObject* Image(VGImage handle) { return static_cast<ImageObject*>(HandleObject(context, handle)); }

    void Set(VGImage handle, int32_t x, int32_t y, uint32_t value) { StoreTexel(Image(handle), x, y, value); }
    uint32_t Get(VGImage handle, int32_t x, int32_t y) { return LoadTexel(Image(handle), x, y); }

    void Fill(VGImage handle, uint32_t value) {
        ImageObject* image = Image(handle);
        for (int32_t y = 0; y < image->height; ++y) {
            for (int32_t x = 0; x < image->width; ++x) Set(handle, x, y, value);
        }
    }

    std::deque<FilterImage> images;
};

// The 40 image formats, by channel-order group and base layout.
inline std::vector<VGImageFormat> AllImageFormats() {
    std::vector<VGImageFormat> formats;
    for (uint32_t group = 0; group < 4; ++group) {
        for (uint32_t base = 0; base < 15; ++base) {
            uint32_t code = base | (group << 6);
            if (IsPixelFormat(code)) formats.push_back((VGImageFormat)code);
        }
    }
    return formats;
}

// A view of part of a root image sharing its storage, as a child image is: width x height pixels
// from (x, y) of the root. Its power-of-two flags describe its own size, which the tiling of the
// samplers relies on.
inline ImageObject ImageView(ImageObject* root, int32_t x, int32_t y, int32_t width, int32_t height) {
    ImageObject view = *root;
    view.width = width;
    view.height = height;
    view.offsetX = root->offsetX + x;
    view.offsetY = root->offsetY + y;
    view.root = root;
    uint32_t w = (uint32_t)width;
    uint32_t h = (uint32_t)height;
    view.pow2 = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    view.log2Width = view.pow2 ? LowestSetBit(w) : 0;
    view.log2Height = view.pow2 ? LowestSetBit(h) : 0;
    return view;
}

// Binds an image as the drawing surface of the context while the record lives, so that the image
// counts as in use; the given surface is bound again afterwards.
struct ImageBoundAsSurface {
    EngineContext* context;
    DrawingSurface* restore;
    DrawingSurface* target;

    ImageBoundAsSurface(EngineContext* c, DrawingSurface* r, VGImage image) : context(c), restore(r) {
        target = EngineSurfaceCreateFromImage(image, VG_FALSE);
        EXPECT_NE(target, nullptr);
        EXPECT_EQ(EngineMakeCurrent(context, target), VG_TRUE);
    }
    ~ImageBoundAsSurface() {
        EXPECT_EQ(EngineMakeCurrent(context, restore), VG_TRUE);
        if (target) EngineSurfaceDestroy(target);
    }
    ImageBoundAsSurface(const ImageBoundAsSurface&) = delete;
    ImageBoundAsSurface& operator=(const ImageBoundAsSurface&) = delete;
};

#endif  // KARVANE_TESTS_SUPPORT_FILTER_IMAGES_H
