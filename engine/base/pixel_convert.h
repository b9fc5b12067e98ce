// General conversion of pixel rectangles between any two of the 40 image formats, and packing of
// one float colour into a 32-bit pixel. Neither allocates, locks or reports an error.
#ifndef KARVANE_ENGINE_BASE_PIXEL_CONVERT_H
#define KARVANE_ENGINE_BASE_PIXEL_CONVERT_H

#include <stdint.h>

#include "engine/base/openvg.h"

// Converts source pixel (sx + i, sy + j) into destination pixel (dx + i, dy + j) for i < width,
// j < height. Row r of a buffer starts at its pointer plus r * stride bytes (16- and 32-bit
// strides are taken in whole pixels, rounded toward zero); a negative stride with the address
// of the last row flips vertically. In 1- and 4-bit destinations only the addressed bits change.
// Nothing is written when either code is not a format. The rectangles must not overlap.
void PixelCopyConvert(void* dst, VGImageFormat dstFormat, int32_t dstStride, int32_t dx, int32_t dy,
                      const void* src, VGImageFormat srcFormat, int32_t srcStride, int32_t sx, int32_t sy,
                      uint32_t width, uint32_t height);

// Packs a straight sRGB colour (R, G, B, A) into the 32-bit format of row formatIndex: each
// channel rounded to 8 bits (halves away from zero), sRGB to linear for a linear format,
// premultiplied for a premultiplied one. Components outside [0, 1] (and NaN, read as 0) are
// clamped first. A format without alpha receives the alpha in its unused byte.
uint32_t PackColor(const float rgba[4], uint32_t formatIndex);
// PackColor into two formats at once (the channels are rounded once): every fill packs its
// colour for the surface and for the premultiplied form of the surface's order.
void PackColorPair(const float rgba[4], uint32_t formatIndexA, uint32_t formatIndexB, uint32_t* a, uint32_t* b);

#endif  // KARVANE_ENGINE_BASE_PIXEL_CONVERT_H
