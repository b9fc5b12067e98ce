// Single-channel samplers. Every texel counts as one 8-bit value (a 4-bit texel n as n * 17, a
// 1-bit texel as 0 or 255), the values are filtered as the four-channel samplers filter their
// channels, and the value becomes white with that alpha (alpha-only formats, taken as linear) or
// an opaque grey in the format's colour space (luminance formats).
#include "engine/pixel/texel_sampler_mono.h"

#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"

namespace {

enum MonoDepth { MONO_8 = 8, MONO_4 = 4, MONO_1 = 1 };

// The 8-bit value of texel (x, y), tiled; under VG_TILE_FILL outside the image the low byte of
// the fill value read as a texel of the format.
template <MonoDepth Depth>
uint32_t FetchValue(const ImageSampler* sampler, int32_t x, int32_t y) {
    const ImageObject* image = sampler->image;
    uint32_t fill = sampler->tileFillValue & 0xFFu;
    if (!TileTexelIndex(&x, image->width, image->pow2 != 0, image->log2Width, sampler->tilingMode) ||
        !TileTexelIndex(&y, image->height, image->pow2 != 0, image->log2Height, sampler->tilingMode)) {
        if (Depth == MONO_8) return fill;
        if (Depth == MONO_4) return (fill & 15u) * 17u;
        return (fill & 1u) ? 255u : 0u;
    }
    const ImageObject* root = image->root;
    size_t column = (size_t)(x + image->offsetX);
    size_t row = (size_t)(y + image->offsetY);
    if (Depth == MONO_8) return image->pixels[row * (size_t)root->width + column];
    if (Depth == MONO_4) {
        uint32_t byte = image->pixels[row * root->stride + (column >> 1)];
        return ((byte >> ((column & 1u) * 4u)) & 15u) * 17u;
    }
    uint32_t byte = image->pixels[row * root->stride + (column >> 3)];
    return ((byte >> (column & 7u)) & 1u) ? 255u : 0u;
}

// top + floor((bottom - top) * f / 256) on one value; the arithmetic shift is the floor.
int32_t LerpValue(int32_t a, int32_t b, uint32_t f) {
    return a + (((b - a) * (int32_t)f) >> 8);
}

template <MonoDepth Depth>
uint32_t SampleValue(const ImageSampler* sampler) {
    TexelFootprint f = SampleFootprint(sampler);
    int32_t t00 = (int32_t)FetchValue<Depth>(sampler, f.x0, f.y0);
    if (!sampler->bilinear) return (uint32_t)t00;
    int32_t t10 = (int32_t)FetchValue<Depth>(sampler, f.x0 + 1, f.y0);
    int32_t t01 = (int32_t)FetchValue<Depth>(sampler, f.x0, f.y0 + 1);
    int32_t t11 = (int32_t)FetchValue<Depth>(sampler, f.x0 + 1, f.y0 + 1);
    int32_t top = LerpValue(t00, t10, f.fx);
    int32_t bottom = LerpValue(t01, t11, f.fx);
    return (uint32_t)LerpValue(top, bottom, f.fy);
}

// The value as a colour of the destination format.
uint32_t MonoColor(const ImageSampler* sampler, uint32_t value, bool alphaOnly) {
    const PixelFormatDesc& dst = PixelFormatTable[sampler->dstFormatIndex];
    bool dstLinear = (dst.flags & PIXEL_FORMAT_FLAG_LINEAR) != 0;
    uint32_t c[4];
    if (alphaOnly) {
        c[0] = c[1] = c[2] = 255u;
        c[3] = value;
    } else {
        c[0] = c[1] = c[2] = value;
        c[3] = 255u;
    }
    if (sampler->colorTransformPtr != nullptr) TexelColorTransform(sampler->colorTransformPtr, false, c);
    const uint32_t* table = nullptr;
    if (alphaOnly) {
        // The white of an alpha-only format is linear light.
        if (!dstLinear) table = LinearToSrgbTable;
    } else {
        bool srcLinear = (PixelFormatTable[sampler->srcFormatIndex].flags & PIXEL_FORMAT_FLAG_LINEAR) != 0;
        if (srcLinear != dstLinear) table = srcLinear ? LinearToSrgbTable : SrgbToLinearTable;
    }
    if (table != nullptr) {
        for (int i = 0; i < 3; ++i) c[i] = table[c[i]];
    }
    if (dst.flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) {
        for (int i = 0; i < 3; ++i) c[i] = PremultiplyChannel(c[i], c[3]);
    }
    return (c[0] << dst.shiftR) | (c[1] << dst.shiftG) | (c[2] << dst.shiftB) | (c[3] << dst.shiftA);
}

}  // namespace

uint32_t SampleImage8(ImageSampler* sampler) {
    return MonoColor(sampler, SampleValue<MONO_8>(sampler), sampler->image->format == VG_A_8);
}

uint32_t SampleImage4(ImageSampler* sampler) {
    return MonoColor(sampler, SampleValue<MONO_4>(sampler), true);
}

uint32_t SampleImage1(ImageSampler* sampler) {
    return MonoColor(sampler, SampleValue<MONO_1>(sampler), sampler->image->format == VG_A_1);
}
