// Gradient colour ramps: a paint's stops validated, completed and baked into 1024-entry
// textures of packed pixels (plain over 0..1 and reflected over 0..2).
#ifndef KARVANE_ENGINE_PIXEL_GRADIENT_RAMP_H
#define KARVANE_ENGINE_PIXEL_GRADIENT_RAMP_H

#include <stdint.h>

#include "engine/base/engine_types.h"

#define GRADIENT_RAMP_WIDTH 1024

// Rebuilds the ramps of the state's paint for the surface format and colour-transform key;
// false on out of memory (rampValid then stays clear).
bool GradientRampBuild(DrawState* state, EngineContext* context, DrawingSurface* surface, uint32_t key);
// Fills one texture (set 0 or 1) from `stopCount` working stops; false on out of memory.
bool GradientRampFill(PaintObject* paint, const float* stops, uint32_t stopCount, bool reflected,
                      uint32_t formatIndex, const float* colorTransform, uint32_t set);
// Converts one colour (in place) for a destination of the given kind.
void GradientColorConvert(float rgba[4], bool inputPremultiplied, bool destinationPremultiplied,
                          bool destinationLinear, const float* colorTransform);

#endif  // KARVANE_ENGINE_PIXEL_GRADIENT_RAMP_H
