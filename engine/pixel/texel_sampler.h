// Texel samplers: read one colour out of an image at a 16.16 position (nearest or bilinear, under
// one of the four tiling modes) and deliver it as a pixel of a 32-bit destination format. The
// caller chooses the sampler once per draw or filter pass with SelectImageSampler and then calls
// it through the pointer for every output pixel, so the per-pixel path carries no format dispatch.
#ifndef KARVANE_ENGINE_PIXEL_TEXEL_SAMPLER_H
#define KARVANE_ENGINE_PIXEL_TEXEL_SAMPLER_H

#include <stddef.h>
#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "engine/core/image.h"

struct ImageSampler {
    ImageObject* image;       // read only, with its pixels
    uint32_t srcFormatIndex;  // PixelFormatIndex of the image's format
    uint32_t srcFormatFlags;
    int32_t u;  // 16.16 texel-space position; texel (i, j) is centred on (i + 0.5, j + 0.5)
    int32_t v;  // rows counted from row 0 of the image's storage
    uint32_t tilingMode;     // VG_TILE_FILL, PAD, REPEAT or REFLECT
    uint32_t tileFillValue;  // the texel that stands for positions outside under VG_TILE_FILL
    uint32_t dstFormatIndex;  // a 32-bit format with 8-bit channels
    uint32_t dstFormatFlags;
    uint8_t bilinear;
    int32_t colorTransform[8];         // scales in 1/16384, biases in 2^-22
    const int32_t* colorTransformPtr;  // null: no colour transform
};

// Returns the texel at (u, v) of the record's image, in the record's destination format.
typedef uint32_t (*TexelSampler)(ImageSampler* sampler);

// Stores image, source format index and flags, tiling mode and bilinear flag (nothing else) and
// returns the sampler for the image's bits per pixel and channel order. The caller then sets
// tileFillValue, the destination format and flags and the colour-transform pointer.
TexelSampler SelectImageSampler(ImageSampler* sampler, ImageObject* image, uint32_t tilingMode, bool bilinear);

// The samplers of 32- and 16-bit formats, indexed by PixelOrderKind.
extern const TexelSampler Sampler32Table[4];
extern const TexelSampler Sampler16Table[4];

uint32_t SampleImage32RGBA(ImageSampler* sampler);
uint32_t SampleImage32ABGR(ImageSampler* sampler);
uint32_t SampleImage32ARGB(ImageSampler* sampler);
uint32_t SampleImage32BGRA(ImageSampler* sampler);
uint32_t SampleImage16RGBA(ImageSampler* sampler);
uint32_t SampleImage16ARGB(ImageSampler* sampler);

// The colour transform of the samplers on channels R, G, B, A (in place): scales in 1/16384 and
// biases in 2^-22, results clamped to 0..255 (premultiplied: to the new alpha).
void TexelColorTransform(const int32_t* transform, bool premultiplied, uint32_t channels[4]);

// ---- Rules shared by every sampler (the single-channel ones included) ---------------------------

// Maps a texel index outside [0, size) into it by the tiling mode (PAD, REPEAT or REFLECT; the
// power-of-two shortcut when log2Size is given, i.e. pow2 set). Returns false under VG_TILE_FILL,
// when the fill value stands for the texel. Indices inside are returned unchanged.
inline bool TileTexelIndex(int32_t* index, int32_t size, bool pow2, uint32_t log2Size, uint32_t tilingMode) {
    int32_t x = *index;
    if ((uint32_t)x < (uint32_t)size) return true;
    switch (tilingMode) {
        case VG_TILE_PAD: *index = x < 0 ? 0 : size - 1; return true;
        case VG_TILE_REPEAT:
            if (pow2) {
                *index = x & (size - 1);
            } else {
                int32_t r = x % size;
                *index = r < 0 ? r + size : r;
            }
            return true;
        case VG_TILE_REFLECT: {
            // Mirrored repetition with period 2 * size: -1 gives 0, size gives size - 1.
            if (pow2) {
                int32_t q = x >= 0 ? (x >> log2Size) : (((-x - 1) >> log2Size) + 1);
                int32_t r = x & (size - 1);
                *index = (q & 1) ? (size - 1) - r : r;
            } else {
                int32_t q = x >= 0 ? x / size : ((-x - 1) / size) + 1;
                int32_t r = x % size;
                if (q & 1) {
                    *index = r >= 0 ? size - 1 - r : -r - 1;
                } else {
                    *index = r < 0 ? r + size : r;
                }
            }
            return true;
        }
        default: return false;  // VG_TILE_FILL
    }
}

// Texel position of a sample: the texels to read and the 8-bit bilinear weights. Positions are
// floored (arithmetic shifts), also when negative.
struct TexelFootprint {
    int32_t x0, y0;
    uint32_t fx, fy;  // 0 for nearest sampling
};

inline TexelFootprint SampleFootprint(const ImageSampler* sampler) {
    TexelFootprint f;
    if (sampler->bilinear) {
        // Measured from texel centres.
        int32_t du = (int32_t)((uint32_t)sampler->u - 0x8000u);
        int32_t dv = (int32_t)((uint32_t)sampler->v - 0x8000u);
        f.x0 = du >> 16;
        f.y0 = dv >> 16;
        f.fx = ((uint32_t)du >> 8) & 0xFFu;
        f.fy = ((uint32_t)dv >> 8) & 0xFFu;
    } else {
        f.x0 = sampler->u >> 16;
        f.y0 = sampler->v >> 16;
        f.fx = 0;
        f.fy = 0;
    }
    return f;
}

// Texel row `row` of a 32-bit image, in its root's storage (rows counted from the bottom).
inline const uint32_t* ImageTexelRow32(const ImageObject* image, int64_t row) {
    return reinterpret_cast<const uint32_t*>(image->pixels) +
           (size_t)(row + image->offsetY) * (size_t)image->root->width + (size_t)image->offsetX;
}

#endif  // KARVANE_ENGINE_PIXEL_TEXEL_SAMPLER_H
