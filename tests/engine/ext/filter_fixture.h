// Engine fixture for the filter and mask tests: images made through vgCreateImage in the bound
// context (destroyed at tear-down), with direct access to their stored texels (rows bottom-up).
#ifndef KARVANE_TESTS_ENGINE_EXT_FILTER_FIXTURE_H
#define KARVANE_TESTS_ENGINE_EXT_FILTER_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "engine/pixel/pixel_formats.h"
#include "support/engine_fixture.h"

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

    uint32_t BitsPerPixel(VGImage handle) { return PixelFormatTable[PixelFormatIndex(Image(handle)->format)].bitsPerPixel; }

    // Raw stored texel (word, 16-bit word, byte, nibble or bit) at column x of stored row y.
    void Set(VGImage handle, int32_t x, int32_t y, uint32_t value) {
        ImageObject* image = Image(handle);
        uint8_t* row = image->pixels + (size_t)y * image->stride;
        switch (BitsPerPixel(handle)) {
            case 32: memcpy(row + 4 * x, &value, 4); break;
            case 16: {
                uint16_t v = (uint16_t)value;
                memcpy(row + 2 * x, &v, 2);
                break;
            }
            case 8: row[x] = (uint8_t)value; break;
            case 4: {
                uint8_t& byte = row[x >> 1];
                int shift = (x & 1) * 4;
                byte = (uint8_t)((byte & ~(15 << shift)) | ((value & 15) << shift));
                break;
            }
            default: {
                uint8_t& byte = row[x >> 3];
                byte = (uint8_t)((byte & ~(1 << (x & 7))) | ((value & 1) << (x & 7)));
                break;
            }
        }
    }

    uint32_t Get(VGImage handle, int32_t x, int32_t y) {
        ImageObject* image = Image(handle);
        const uint8_t* row = image->pixels + (size_t)y * image->stride;
        switch (BitsPerPixel(handle)) {
            case 32: {
                uint32_t v;
                memcpy(&v, row + 4 * x, 4);
                return v;
            }
            case 16: {
                uint16_t v;
                memcpy(&v, row + 2 * x, 2);
                return v;
            }
            case 8: return row[x];
            case 4: return (row[x >> 1] >> ((x & 1) * 4)) & 15;
            default: return (row[x >> 3] >> (x & 7)) & 1;
        }
    }

    void Fill(VGImage handle, uint32_t value) {
        ImageObject* image = Image(handle);
        for (int32_t y = 0; y < image->height; ++y) {
            for (int32_t x = 0; x < image->width; ++x) Set(handle, x, y, value);
        }
    }

    std::vector<VGImage> images;
};

#endif  // KARVANE_TESTS_ENGINE_EXT_FILTER_FIXTURE_H
