// The clip-path extension: a stack of up to 30 clip levels on each drawing surface. Pushed paths
// are flattened once through the clip matrix and stored as rasterizer edge records, which every
// later draw with VG_CLIPPING_TVX on takes as extra coverage layers; paths in one level combine
// under the level's fill rule and the levels intersect.
#ifndef KARVANE_ENGINE_EXT_CLIP_STACK_H
#define KARVANE_ENGINE_EXT_CLIP_STACK_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"

struct DrawTransform;
struct PathObject;

// Flattens the path and appends its edges to clip level `level` of the surface. box is the
// path's device box (DeviceBoundsClip) and boundsResult that call's result. False when memory
// runs out (the surface's records and counts are then as they were).
bool ClipPathPushLevel(PathObject* path, uint32_t level, const DeviceBox* box, int32_t boundsResult,
                       const DrawTransform* transform, EngineContext* context, DrawingSurface* surface);

// The three entry points, vgClipPathPushTVX, vgClipPathPopTVX and vgClipPathClearTVX, are declared
// in openvg.h and reached through EngineGetProcAddress.

#endif  // KARVANE_ENGINE_EXT_CLIP_STACK_H
