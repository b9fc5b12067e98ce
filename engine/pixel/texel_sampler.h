// The parameter record of one texel-sampling pass and the sampler function type. The span set-up
// embeds two of these records (pattern and drawn image) in every SpanContext.
#ifndef KARVANE_ENGINE_PIXEL_TEXEL_SAMPLER_H
#define KARVANE_ENGINE_PIXEL_TEXEL_SAMPLER_H

#include <stdint.h>

#include "engine/core/engine_types.h"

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

#endif  // KARVANE_ENGINE_PIXEL_TEXEL_SAMPLER_H
