// Engine images for the sampler, filler and blit tests, made without a context: an ImageObject
// set up by ImageObjectInit whose stored texels the test writes directly (rows bottom-up), and a
// reference reader of stored texels by the format table.
#ifndef KARVANE_TESTS_SUPPORT_IMAGE_RIG_H
#define KARVANE_TESTS_SUPPORT_IMAGE_RIG_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include "engine/base/pixel_formats.h"
#include "engine/core/image.h"

// Raw stored texel (word, 16-bit word, byte, nibble or bit) at column x of stored row y of an
// image's own storage.
inline uint32_t ImageBitsPerPixel(const ImageObject* image) {
    return PixelFormatTable[PixelFormatIndex(image->format)].bitsPerPixel;
}

inline void StoreTexel(ImageObject* image, int32_t x, int32_t y, uint32_t value) {
    uint8_t* row = image->pixels + (size_t)y * image->stride;
    switch (ImageBitsPerPixel(image)) {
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

inline uint32_t LoadTexel(const ImageObject* image, int32_t x, int32_t y) {
    const uint8_t* row = image->pixels + (size_t)y * image->stride;
    switch (ImageBitsPerPixel(image)) {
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

struct TestImage {
    ImageObject image;

    TestImage(uint32_t format, int32_t width, int32_t height) {
        EXPECT_TRUE(ImageObjectInit(&image, format, 7, 0, 0, width, height, 0, nullptr));
    }
    ~TestImage() { ImageObjectFreeStorage(&image); }
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    uint32_t BitsPerPixel() const { return ImageBitsPerPixel(&image); }

    // Stores the raw texel value (word, 16-bit word, byte, nibble or bit) at column x, row y.
    void Set(int32_t x, int32_t y, uint32_t value) { StoreTexel(&image, x, y, value); }
    uint32_t Get(int32_t x, int32_t y) const { return LoadTexel(&image, x, y); }
};

// Small deterministic generator for test data.
struct TestRandom {
    uint64_t state;
    explicit TestRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (uint32_t)(state >> 16);
    }
    int32_t Range(int32_t lo, int32_t hi) { return lo + (int32_t)(Next() % (uint32_t)(hi - lo + 1)); }
};

// A valid premultiplied ARGB word (colour at most alpha).
inline uint32_t RandomPremultipliedArgb(TestRandom& random) {
    uint32_t a = random.Next() & 255;
    uint32_t r = a ? random.Next() % (a + 1) : 0;
    uint32_t g = a ? random.Next() % (a + 1) : 0;
    uint32_t b = a ? random.Next() % (a + 1) : 0;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

#endif  // KARVANE_TESTS_SUPPORT_IMAGE_RIG_H
