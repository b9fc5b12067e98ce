// Displacement map filter: destination pixel (x, y) takes the source pixel at
// (x + scaleX (X - 0.5), y + scaleY (Y - 0.5)), X and Y being two channels of the map pixel at
// (x, y) on a 0..1 scale; positions outside the source follow a tiling mode.
#ifndef KARVANE_ENGINE_EXT_DISPLACEMENT_H
#define KARVANE_ENGINE_EXT_DISPLACEMENT_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "engine/core/image.h"

// A scale in 16.16 fixed point, rounded half away from zero and saturated to the i32 range.
int32_t DisplacementScale(float scale);

// The displacement in 16.16 of a map channel value (0..255) under a 16.16 scale:
// scale * (value / 255 - 0.5), truncated toward zero. The product is taken in 64 bits.
int64_t DisplacementOffset(uint32_t value, int32_t scale);

// The source column (or row) sampled for destination index i displaced by a 16.16 offset: the
// pixel that contains the displaced pixel centre.
int64_t DisplacedIndex(int32_t i, int64_t offset);

// The 8-bit channel of an ARGB word that a single-channel selector names (VG_RED, VG_GREEN,
// VG_BLUE or VG_ALPHA).
uint32_t DisplacementChannel(uint32_t argb, uint32_t channel);

// The worker behind vgDisplacementMapTVX, for validated arguments.
void DisplacementMapWorker(ImageObject* dst, ImageObject* src, ImageObject* map, uint32_t tilingMode,
                           uint32_t xChannel, uint32_t yChannel, float scaleX, float scaleY, EngineContext* context);

extern "C" {
// Moves src's pixels into dst by the xChannel and yChannel of map, scaled by scaleX and scaleY,
// over the common area of dst and src. Errors: bad handles, a tiling mode outside
// VG_TILE_FILL..VG_TILE_REFLECT or a channel that is not a single one, an image in use, src or
// map overlapping dst, a map of another size than src.
void vgDisplacementMapTVX(VGImage dst, VGImage src, VGImage map, VGTilingMode tilingMode, VGImageChannel xChannel,
                          VGImageChannel yChannel, VGfloat scaleX, VGfloat scaleY);
typedef void (*PFNVGDISPLACEMENTMAPTVX)(VGImage dst, VGImage src, VGImage map, VGTilingMode tilingMode,
                                        VGImageChannel xChannel, VGImageChannel yChannel, VGfloat scaleX,
                                        VGfloat scaleY);
}

#endif  // KARVANE_ENGINE_EXT_DISPLACEMENT_H
