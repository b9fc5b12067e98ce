// Paint set-up for drawing: condenses the context state and the paint of one fill, stroke or
// image draw into a DrawState that the rasterizers and span fillers read.
#ifndef KARVANE_ENGINE_PIXEL_PAINT_SETUP_H
#define KARVANE_ENGINE_PIXEL_PAINT_SETUP_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// A view of one context matrix and its cache for the length of one draw; owns nothing.
struct DrawTransform {
    const float* matrix;        // 3x3 by rows: path- or image-user-to-surface
    const float* inverse;       // the inverse kept in that matrix's MatrixCache
    const float* scaleFactors;  // scaleX, scaleY of that MatrixCache (absolute values)
    uint32_t flags;             // copy of the MatrixCache flags (MatrixCacheFlag bits)
    uint8_t affine;             // 1 when no perspective division is needed
};

struct DrawState {
    PaintObject* paint;
    uint32_t paintType;  // effective VGPaintType
    uint32_t blendMode;  // possibly simplified from SRC_OVER to SRC
    uint32_t imageMode;
    float color[4];          // prepared paint colour
    float tileFillColor[4];  // prepared tile-fill colour (patterns)
    uint32_t fillRule;
    uint8_t masking;
    uint32_t renderingQuality;
    PathObject* path;
    uint32_t imageQuality;  // 1 nearest, 2 faster, 4 better
    ImageObject* image;
    uint32_t patternQuality;
    DrawTransform* transform;
    const float* paintMatrix;
    MatrixCache* paintMatrixCache;
    uint8_t colorTransformOn;
    uint8_t encodeToSRGB;
};

// Fill of vgDrawPath; state->path must be set. False only when the gradient ramp cannot be built.
bool SetupFillPaint(DrawState* state, EngineContext* context, DrawingSurface* surface, DrawTransform* transform,
                    uint32_t paintModes);
bool SetupStrokePaint(DrawState* state, EngineContext* context, DrawingSurface* surface, DrawTransform* transform);
bool SetupImagePaint(DrawState* state, EngineContext* context, DrawingSurface* surface, DrawTransform* transform,
                     ImageObject* image);
bool SelectPaintColorTransform(DrawState* state, EngineContext* context, DrawingSurface* surface);
bool PreparePaint(DrawState* state, EngineContext* context, DrawingSurface* surface, uint32_t key);
bool IsPaintOpaque(const DrawState* state, bool applyColorTransform, const EngineContext* context);
bool SimplifyPaintBlendMode(DrawState* state, EngineContext* context);
void SimplifyImageBlendMode(DrawState* state, EngineContext* context);
// Sampling quality (1, 2 or 4) from the context's image quality and an image's allowed bits.
uint32_t SamplingQuality(uint32_t contextQuality, uint32_t allowedQuality);
// The 2x2 part is a right-angle rotation and both translations are within 1/16 of an integer.
bool IsWholePixelMatrix(const float m[9]);

#endif  // KARVANE_ENGINE_PIXEL_PAINT_SETUP_H
