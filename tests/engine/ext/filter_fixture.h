// Engine fixture for the filter and mask tests: images made through vgCreateImage in the bound
// context (destroyed at tear-down), with direct access to their stored texels (rows bottom-up).
#ifndef KARVANE_TESTS_ENGINE_EXT_FILTER_FIXTURE_H
#define KARVANE_TESTS_ENGINE_EXT_FILTER_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "support/engine_fixture.h"
#include "support/image_rig.h"

class FilterFixture : public EngineFixture {
protected:
    void TearDown() override {
        for (VGImage image : images) vgDestroyImage(image);
        images.clear();
        EngineFixture::TearDown();
    }

    VGImage MakeImage(VGImageFormat format, int32_t width, int32_t height) {
        VGImage image = vgCreateImage(format, width, height, VG_IMAGE_QUALITY_NONANTIALIASED);
        EXPECT_NE(image, 0u);
        if (image != 0) images.push_back(image);
        return image;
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

    std::vector<VGImage> images;
};

#endif  // KARVANE_TESTS_ENGINE_EXT_FILTER_FIXTURE_H
