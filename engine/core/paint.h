// Paint objects: solid colours, linear and radial gradients over a colour ramp, and patterns;
// their pool, the paint entry points and the setters behind the paint parameters.
#ifndef KARVANE_ENGINE_CORE_PAINT_H
#define KARVANE_ENGINE_CORE_PAINT_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "engine/core/objects.h"

#define PAINT_POOL_CAPACITY 32
#define PAINT_STOP_FLOATS 5  // offset, R, G, B, A
#define PAINT_RAMP_NONE_FORMAT 0x7FFFFFFFu

struct PaintObject {
    ObjectHeader header;
    uint32_t paintType;  // VGPaintType
    float color[4];      // R, G, B, A as set (sanitised, not clamped)
    uint32_t spreadMode;
    uint32_t rampPremultiplied;
    DynArray stops;  // PAINT_STOP_FLOATS floats per stop, as given (sanitised)
    float linear[4];  // x0, y0, x1, y1
    float radial[5];  // cx, cy, fx, fy, r
    uint32_t tilingMode;
    uint32_t pattern;  // VGImage handle, 0 for none
    float rampMinAlpha;
    float rampMaxAlpha;
    uint32_t rampEdgeColors[4];  // first and last stop of set 0, then of set 1
    RampTexture ramps[4];        // set 0 plain, set 0 reflected, set 1 plain, set 1 reflected
    uint8_t rampValid;
    uint32_t rampSurfaceFormat;      // surface format set 0 was built for
    uint32_t rampColorTransformKey;  // colour-transform hash set 0 was built for
    uint8_t linearDegenerate;
    float focus[2];  // the focal point used: (fx, fy) pulled inside 0.99 r
};

// A pool block: 32 records, then the number of leading records handed out (holes included).
struct PaintPoolBlock {
    PaintObject records[PAINT_POOL_CAPACITY];
    uint32_t liveCount;
};

bool PaintPoolInit(ObjectPool* pool);
void PaintPoolDestroy(ObjectPool* pool);
void PaintPoolSortFreeList(ObjectPool* pool);

// Defaults with empty stops and ramps.
void PaintObjectInit(PaintObject* paint);
// Frees the texels and the stops.
void PaintObjectDestroy(PaintObject* paint);
bool PaintObjectAllocate(PaintObject** paint, VGPaint* handle, EngineContext* context);
// Returns a paint whose reference count reached 0 to its pool.
void PaintObjectRelease(EngineContext* context, PaintObject* paint);
// Memory recovery of one paint. Never drops the stops: the ramp textures are a rebuildable cache.
// True when the stops are fitted afterwards (false only when their shrink failed).
bool PaintObjectCompact(PaintObject* paint, bool trimOnly, EngineContext* context);
// Drops one reference; at zero the pattern is released and the record goes back to its pool.
// The context's default paint is never returned to a pool (it is freed with the context).
void PaintObjectDropReference(EngineContext* context, PaintObject* paint);

void PaintSetColor(PaintObject* paint, const float rgba[4]);
// vgSetColor's store: the four bytes of 0xRRGGBBAA as channels in [0, 1], the values
// PaintSetColor gives for them.
void PaintSetColorBytes(PaintObject* paint, uint32_t rgba);
void PaintSetType(PaintObject* paint, uint32_t type);
void PaintSetSpreadMode(PaintObject* paint, uint32_t mode);
void PaintSetTilingMode(PaintObject* paint, uint32_t mode);
void PaintSetRampPremultiplied(PaintObject* paint, bool premultiplied);
// count stops of five floats; false (old stops kept) when storage cannot be obtained.
bool PaintSetRampStops(PaintObject* paint, const float* values, uint32_t count);
void PaintSetLinearGradient(PaintObject* paint, const float p0[2], const float p1[2]);
void PaintSetRadialGradient(PaintObject* paint, const float centre[2], const float focus[2], float r);

// Installs a paint (0 = the default paint) for the modes' bits (stroke 1, fill 2).
void SetContextPaint(EngineContext* context, VGPaint handle, uint32_t modes);
// The paint record behind a handle already validated as a paint.
// Test hook: false makes SetContextPaint look both paints up even when the handle is the one
// installed.
void SetContextPaintSameHandleSkipSet(bool skip);
PaintObject* PaintFromHandle(EngineContext* context, VGPaint handle);
// The paint a draw uses for a mode's handle (0 gives the default paint).
PaintObject* PaintForDraw(EngineContext* context, VGPaint handle);

#endif  // KARVANE_ENGINE_CORE_PAINT_H
