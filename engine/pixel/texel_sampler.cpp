// The samplers of 32- and 16-bit image formats and the sampler selector. Every sampler works in
// four stages: texel coordinates, fetching with tiling, filtering on "sampler words" (four 8-bit
// channels in an order fixed per sampler), and the colour pipeline into the destination format.
// A 32-bit sampler word is the stored word itself; a 16-bit texel is widened into one.
#include "engine/pixel/texel_sampler.h"

#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/pixel/texel_sampler_mono.h"

namespace {

int32_t ClampChannel(int64_t v, int32_t high) {
    return v < 0 ? 0 : v > high ? high : (int32_t)v;
}

}  // namespace

// Every division truncates toward zero; a premultiplied colour is unpremultiplied, transformed
// and premultiplied again by the new alpha with a truncating division.
void TexelColorTransform(const int32_t* t, bool premultiplied, uint32_t c[4]) {
    if (!premultiplied) {
        for (int i = 0; i < 4; ++i) c[i] = (uint32_t)ClampChannel(((int64_t)c[i] * t[i] + t[4 + i]) / 16384, 255);
        return;
    }
    uint32_t a = c[3];
    int32_t alpha = ClampChannel(((int64_t)a * t[3] + t[7]) / 16384, 255);
    for (int i = 0; i < 3; ++i) {
        // Colour above alpha is not valid premultiplied data; the clamped unpremultiply keeps
        // the products in range.
        int64_t straight = a > 0 ? (int64_t)UnpremultiplyChannel(c[i], a) : 0;
        int64_t transformed = (straight * t[i] + t[4 + i]) / 16384;
        c[i] = (uint32_t)ClampChannel(transformed * alpha / 255, alpha);
    }
    c[3] = (uint32_t)alpha;
}

namespace {

uint32_t SamplerColorPipeline(const ImageSampler* sampler, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    uint32_t srcFlags = PixelFormatTable[sampler->srcFormatIndex].flags;
    const PixelFormatDesc& dst = PixelFormatTable[sampler->dstFormatIndex];
    if ((srcFlags & PIXEL_FORMAT_FLAG_HAS_ALPHA) == 0) a = 255;  // X and 565 formats read opaque
    bool srcPremultiplied = (srcFlags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) != 0;
    uint32_t c[4] = {r, g, b, a};
    if (sampler->colorTransformPtr != nullptr) TexelColorTransform(sampler->colorTransformPtr, srcPremultiplied, c);
    uint32_t differ = (srcFlags ^ dst.flags) & (PIXEL_FORMAT_FLAG_LINEAR | PIXEL_FORMAT_FLAG_PREMULTIPLIED);
    if (differ != 0) {
        if (srcPremultiplied) {
            if (c[3] == 0) return 0;
            for (int i = 0; i < 3; ++i) c[i] = UnpremultiplyChannel(c[i], c[3]);
        }
        if (differ & PIXEL_FORMAT_FLAG_LINEAR) {
            const uint32_t* table = (srcFlags & PIXEL_FORMAT_FLAG_LINEAR) ? LinearToSrgbTable : SrgbToLinearTable;
            for (int i = 0; i < 3; ++i) c[i] = table[c[i]];
        }
        if (dst.flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) {
            for (int i = 0; i < 3; ++i) c[i] = PremultiplyChannel(c[i], c[3]);
        }
    }
    return (c[0] << dst.shiftR) | (c[1] << dst.shiftG) | (c[2] << dst.shiftB) | (c[3] << dst.shiftA);
}

// Sampler-word channel positions of the four 32-bit members, equal to the shifts of the formats
// they serve.
struct WordOrder {
    uint32_t r, g, b, a;
};
constexpr WordOrder kOrderRGBA = {24, 16, 8, 0};
constexpr WordOrder kOrderABGR = {0, 8, 16, 24};
constexpr WordOrder kOrderARGB = {16, 8, 0, 24};
constexpr WordOrder kOrderBGRA = {8, 16, 24, 0};

// The sampler word of texel (x, y), tiled; the fill value under VG_TILE_FILL outside the image.
template <bool Sixteen, const WordOrder& Order>
uint32_t FetchWord(const ImageSampler* sampler, int32_t x, int32_t y) {
    const ImageObject* image = sampler->image;
    if (!TileTexelIndex(&x, image->width, image->pow2 != 0, image->log2Width, sampler->tilingMode) ||
        !TileTexelIndex(&y, image->height, image->pow2 != 0, image->log2Height, sampler->tilingMode)) {
        return sampler->tileFillValue;
    }
    size_t index = (size_t)(y + image->offsetY) * (size_t)image->root->width + (size_t)(x + image->offsetX);
    if (!Sixteen) return reinterpret_cast<const uint32_t*>(image->pixels)[index];
    uint32_t word = reinterpret_cast<const uint16_t*>(image->pixels)[index];
    const PixelFormatDesc& desc = PixelFormatTable[sampler->srcFormatIndex];
    // Each channel widened to 8 bits (maximum to maximum); 565 has no alpha and reads opaque.
    uint32_t r = (((word >> desc.shiftR) & ((1u << desc.bitsR) - 1u)) * ChannelDepthTable[7][desc.bitsR - 1]) >> 8;
    uint32_t g = (((word >> desc.shiftG) & ((1u << desc.bitsG) - 1u)) * ChannelDepthTable[7][desc.bitsG - 1]) >> 8;
    uint32_t b = (((word >> desc.shiftB) & ((1u << desc.bitsB) - 1u)) * ChannelDepthTable[7][desc.bitsB - 1]) >> 8;
    uint32_t a = desc.bitsA == 0
                     ? 255u
                     : (((word >> desc.shiftA) & ((1u << desc.bitsA) - 1u)) * ChannelDepthTable[7][desc.bitsA - 1]) >> 8;
    return (r << Order.r) | (g << Order.g) | (b << Order.b) | (a << Order.a);
}

template <bool Sixteen, const WordOrder& Order>
uint32_t SampleWords(ImageSampler* sampler) {
    TexelFootprint f = SampleFootprint(sampler);
    uint32_t word = FetchWord<Sixteen, Order>(sampler, f.x0, f.y0);
    if (sampler->bilinear) {
        // Each of the four texels is tiled on its own, so a fill colour blends into the edge.
        uint32_t t10 = FetchWord<Sixteen, Order>(sampler, f.x0 + 1, f.y0);
        uint32_t t01 = FetchWord<Sixteen, Order>(sampler, f.x0, f.y0 + 1);
        uint32_t t11 = FetchWord<Sixteen, Order>(sampler, f.x0 + 1, f.y0 + 1);
        uint32_t top = LerpPixel(word, t10, f.fx);
        uint32_t bottom = LerpPixel(t01, t11, f.fx);
        word = LerpPixel(top, bottom, f.fy);
    }
    return SamplerColorPipeline(sampler, (word >> Order.r) & 255u, (word >> Order.g) & 255u, (word >> Order.b) & 255u,
                                (word >> Order.a) & 255u);
}

// Stands in for an image whose format is not one of the 40: reads nothing.
uint32_t SampleNothing(ImageSampler* sampler) {
    (void)sampler;
    return 0;
}

}  // namespace

uint32_t SampleImage32RGBA(ImageSampler* sampler) {
    return SampleWords<false, kOrderRGBA>(sampler);
}
uint32_t SampleImage32ABGR(ImageSampler* sampler) {
    return SampleWords<false, kOrderABGR>(sampler);
}
uint32_t SampleImage32ARGB(ImageSampler* sampler) {
    return SampleWords<false, kOrderARGB>(sampler);
}
uint32_t SampleImage32BGRA(ImageSampler* sampler) {
    return SampleWords<false, kOrderBGRA>(sampler);
}
uint32_t SampleImage16RGBA(ImageSampler* sampler) {
    return SampleWords<true, kOrderRGBA>(sampler);
}
uint32_t SampleImage16ARGB(ImageSampler* sampler) {
    return SampleWords<true, kOrderARGB>(sampler);
}

const TexelSampler Sampler32Table[4] = {SampleImage32RGBA, SampleImage32ABGR, SampleImage32ARGB, SampleImage32BGRA};
const TexelSampler Sampler16Table[4] = {SampleImage16RGBA, SampleImage16ARGB, SampleImage16ARGB, SampleImage16RGBA};

TexelSampler SelectImageSampler(ImageSampler* sampler, ImageObject* image, uint32_t tilingMode, bool bilinear) {
    sampler->image = image;
    sampler->tilingMode = tilingMode;
    sampler->bilinear = bilinear ? 1 : 0;
    // A code that is not a format may index past the table's last row: it is not looked up.
    if (!IsPixelFormat(image->format)) {
        sampler->srcFormatIndex = 0;
        sampler->srcFormatFlags = 0;
        return SampleNothing;
    }
    uint32_t index = PixelFormatIndex(image->format);
    const PixelFormatDesc& desc = PixelFormatTable[index];
    sampler->srcFormatIndex = index;
    sampler->srcFormatFlags = desc.flags;
    switch (desc.bitsPerPixel) {
        case 32: return Sampler32Table[desc.orderKind];
        case 16: return Sampler16Table[desc.orderKind];
        case 8: return SampleImage8;
        case 4: return SampleImage4;
        case 1: return SampleImage1;
        default: return SampleNothing;
    }
}
