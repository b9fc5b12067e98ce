// Morphology filter: erosion (per-channel minimum) or dilation (maximum) over a rectangular
// neighbourhood, axis-aligned and separable, or sampled along two caller-given axis vectors.
#ifndef KARVANE_ENGINE_EXT_MORPHOLOGY_H
#define KARVANE_ENGINE_EXT_MORPHOLOGY_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "engine/core/image.h"

// Per-byte minimum or maximum of two pixel words.
uint32_t MorphologyCombine(uint32_t x, uint32_t y, bool erode);

// One pass of the separable form over `count` pixels starting at `pixels`, `step` words apart:
// each pixel becomes the per-byte extreme of the 2 * radius + 1 pixels centred on it, samples
// beyond either end counting as `neutral`. `line` holds 3 * (count + 2 * radius) words.
void MorphologyLinePass(uint32_t* pixels, uint32_t count, uint32_t step, uint32_t radius, bool erode,
                        uint32_t neutral, uint32_t* line);

// Axis vectors in 16.16: (a0, a1) steps one kernel column, (a2, a3) one kernel row.
struct MorphologyAxes {
    int32_t a[4];
};

// Sanitises the four axis values and rounds them to 16.16, saturating at the i32 range.
void MorphologyAxesInit(MorphologyAxes* axes, const float values[4]);

// The sampled form at pixel (x, y) of a width x height image of words (rows `width` apart):
// the per-byte extreme over the (2 rx + 1) x (2 ry + 1) samples at (x, y) + i * (a0, a1)
// + j * (a2, a3); samples outside the image count as `neutral`. Positions are exact in 64 bits.
uint32_t MorphologySampledPixel(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t x, int32_t y,
                                const MorphologyAxes* axes, uint32_t rx, uint32_t ry, bool erode, uint32_t neutral);

extern "C" {
// Dilates (or with erode, erodes) src into dst over their common area with a rectangle of radii
// radiusX x radiusY, along kernelAxes (four floats, may be NULL) when given. dst may be src.
// Errors: bad handles, a negative radius or a misaligned axes pointer, an image in use, out of
// memory.
void vgMorphologyTVX(VGImage dst, VGImage src, VGboolean erode, const VGfloat* kernelAxes, VGint radiusX,
                     VGint radiusY);
typedef void (*PFNVGMORPHOLOGYTVX)(VGImage dst, VGImage src, VGboolean erode, const VGfloat* kernelAxes,
                                   VGint radiusX, VGint radiusY);
}

// The worker behind vgMorphologyTVX, for validated arguments; false only when memory runs out
// (the destination is then unchanged).
bool MorphologyWorker(ImageObject* dst, const ImageObject* src, bool erode, const float* kernelAxes,
                      uint32_t radiusX, uint32_t radiusY, EngineContext* context);

#endif  // KARVANE_ENGINE_EXT_MORPHOLOGY_H
