// Lighting filter: takes a source image's alpha as a height map and lights it with one distant,
// point or spot light, giving a diffusely lit image, a specularly lit image, or both in one pass
// (the model of SVG 1.1's feDiffuseLighting and feSpecularLighting).
#ifndef KARVANE_ENGINE_EXT_LIGHTING_H
#define KARVANE_ENGINE_EXT_LIGHTING_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "engine/core/image.h"

// Number of light parameters of a light type (5, 6 or 12); 0 for other values.
uint32_t LightParamCount(int32_t lightType);

struct LightSource {
    uint32_t type;
    float position[3];       // point and spot: the light position; distant: unit vector to the light
    float spotDirection[3];  // unit vector from the position towards pointsAt, or (0, 0, 0)
    uint32_t exponentFlag;   // 1 when the spot exponent differs from 1
    float spotExponent;      // 1 .. 128
    float coneBound;         // -cos(cone angle)
    float edgeBound;         // coneBound - edge width
    float color[3];          // in the working colour space, 0..1
    float heightScale;       // surfaceScale / 255
    float diffuseFactor;     // diffuseConstant * 255
    float specularFactor;    // specularConstant * 255
    float specularExponent;  // 1 .. 128
};

// Fills the light from the call's (sanitised) parameters; `params` holds LightParamCount values,
// sanitised and colour-clamped here.
void LightingSetup(LightSource* light, int32_t lightType, const float* params, bool linear, float surfaceScale,
                   float diffuseConstant, float specularConstant, float specularExponent);

struct NormalSample {
    int32_t x;
    int32_t y;
    int32_t a;   // height of the centre pixel, 0..255
    int32_t sx;  // horizontal Sobel sum
    float fx;
    int32_t sy;  // vertical Sobel sum
    float fy;
};

// Alpha (0..255) of pixel (x, y) of an image, by its format; 255 for formats without alpha.
typedef uint32_t (*ReadAlpha)(const ImageObject* image, int32_t x, int32_t y);
ReadAlpha SelectAlphaReader(uint32_t format);

// The surface-normal sums of SVG 1.1 at pixel (x, y) of the image's alpha: edges and corners
// are those of the image itself, and a missing neighbouring row or column (an image one pixel
// high or wide) is stood in for by the centre's own.
void LightingNormal(NormalSample* sample, ReadAlpha read, const ImageObject* image, int32_t x, int32_t y);

// Unit vector towards the light and the light colour reaching surface point p.
typedef void (*LightVector)(float l[3], float color[3], const float p[3], const LightSource* light);
extern const LightVector LightVectorTable[3];

// One lit pixel: channels 0..255 as R, G, B, A.
struct LightingResult {
    uint32_t diffuse[4];
    uint32_t specular[4];
};

typedef void (*LightingKernel)(LightingResult* result, const NormalSample* sample, const LightSource* light);
void LightingDiffuseSpecularPixel(LightingResult* result, const NormalSample* sample, const LightSource* light);
void LightingDiffusePixel(LightingResult* result, const NormalSample* sample, const LightSource* light);
void LightingSpecularPixel(LightingResult* result, const NormalSample* sample, const LightSource* light);

// Lights the region (the smallest size among src and the given destinations) into the given
// destinations, each through the store chosen for it.
void LightingWorker(ImageObject* diffuseDst, ImageObject* specularDst, const ImageObject* src,
                    const LightSource* light, EngineContext* context);

extern "C" {
// Lights the height map of src's alpha into the diffuse and specular destinations (either may be
// VG_INVALID_HANDLE) with the light of lightType and lightParams. Errors: bad handles, an unknown
// light type, a misaligned lightParams, a negative constant of a given destination, an image in
// use, a destination overlapping src or the other destination.
void vgLightingTVX(VGImage diffuseDst, VGImage specularDst, VGImage src, VGint lightType, const VGfloat* lightParams,
                   VGfloat surfaceScale, VGfloat diffuseConstant, VGfloat specularConstant, VGfloat specularExponent);
typedef void (*PFNVGLIGHTINGTVX)(VGImage diffuseDst, VGImage specularDst, VGImage src, VGint lightType,
                                 const VGfloat* lightParams, VGfloat surfaceScale, VGfloat diffuseConstant,
                                 VGfloat specularConstant, VGfloat specularExponent);
}

#endif  // KARVANE_ENGINE_EXT_LIGHTING_H
