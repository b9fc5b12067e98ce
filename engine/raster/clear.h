// The surface clear worker behind vgClear.
#ifndef KARVANE_ENGINE_RASTER_CLEAR_H
#define KARVANE_ENGINE_RASTER_CLEAR_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// Fills the rectangle (surface coordinates, y up) with the context's clear colour, clipped to
// the surface and, while scissoring is on, to the scissor rectangles. No paint, blend, mask or
// clip path applies. False only when the scissor bands could not be built (nothing written).
bool ClearSurfaceRect(EngineContext* context, DrawingSurface* surface, int32_t x, int32_t y, int32_t width,
                      int32_t height);

#endif  // KARVANE_ENGINE_RASTER_CLEAR_H
