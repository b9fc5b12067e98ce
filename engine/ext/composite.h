// Composite filter: combines two images of equal size pixel by pixel with the Porter-Duff
// operators, the feBlend modes and the arithmetic combination, on premultiplied 8-bit channels.
#ifndef KARVANE_ENGINE_EXT_COMPOSITE_H
#define KARVANE_ENGINE_EXT_COMPOSITE_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "engine/core/image.h"

// The arithmetic coefficients in 16.16 fixed point; K4 is already scaled by 255.
struct CompositeState {
    int32_t k1;
    int32_t k2;
    int32_t k3;
    int32_t k4;
};

// Rounds the four (sanitised) coefficients to 16.16, half away from zero, saturating.
void CompositeStateInit(CompositeState* state, float k1, float k2, float k3, float k4);

// One operator on two premultiplied ARGB words; a comes from the first source (SVG's `in`).
typedef uint32_t (*CompositeOp)(const CompositeState* state, uint32_t a, uint32_t b);

// Indexed by operator - VG_COMPOSITE_OVER_TVX.
extern const CompositeOp CompositeOpTable[10];

// The worker behind vgCompositeTVX, for validated arguments (k1..k4 sanitised).
void CompositeWorker(ImageObject* dst, ImageObject* src1, ImageObject* src2, int32_t operation, float k1, float k2,
                     float k3, float k4, EngineContext* context);

extern "C" {
// Composites src1 with src2 by the operation (k1..k4 for the arithmetic one) into dst over the
// common area of dst and src1; a source may be dst. Errors: bad handles, an operation outside
// VG_COMPOSITE_OVER_TVX..VG_COMPOSITE_ARITHMETIC_TVX, an image in use, sources of different sizes.
void vgCompositeTVX(VGImage dst, VGImage src1, VGImage src2, VGint operation, VGfloat k1, VGfloat k2, VGfloat k3,
                    VGfloat k4);
typedef void (*PFNVGCOMPOSITETVX)(VGImage dst, VGImage src1, VGImage src2, VGint operation, VGfloat k1, VGfloat k2,
                                  VGfloat k3, VGfloat k4);
}

#endif  // KARVANE_ENGINE_EXT_COMPOSITE_H
