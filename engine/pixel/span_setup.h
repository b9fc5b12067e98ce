// Span set-up: the per-draw SpanContext that turns a DrawState into everything a span filler
// needs, the span starts that place the paint at the first pixel of a span, and the per-pixel
// paint evaluation shared by all fillers.
#ifndef KARVANE_ENGINE_PIXEL_SPAN_SETUP_H
#define KARVANE_ENGINE_PIXEL_SPAN_SETUP_H

#include <math.h>
#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/pixel_math.h"
#include "engine/pixel/texel_sampler.h"

// One per draw, on the stack of the rasterizing caller. The first fields are in the documented
// order (the rasterizers read the first two and `color`); the tail holds values the set-up caches
// for the fillers.
struct SpanContext {
    DrawState* drawState;
    uint64_t* coverage;  // the rasterizer's coverage row
    // Radial gradient, relative to the focal point in paint space.
    float radialU, radialV;
    float radialDu, radialDv;
    float radialScale;  // 2^20 / (r^2 - |focal - centre|^2)
    float radialP, radialQ;
    float radialDp, radialDq;
    // Linear-gradient parameter t (position0) or pattern (u, v), 16.16.
    int32_t position0, position1;
    int32_t step0, step1;
    // Projective image stepping: 65536 u, 65536 v and w.
    float imageU, imageV, imageW;
    float imageDu, imageDv, imageDw;
    // Affine image position (16.16); for pixel-aligned fillers the integer image offsets.
    int32_t imageX, imageY;
    int32_t imageDx, imageDy;
    uint32_t color;     // colour paint packed in the surface's format
    uint32_t* ramp;     // 1024-entry ramp in the surface's format
    uint32_t colorPre;  // colour packed premultiplied in the non-linear 8888 format of the surface's order
    uint32_t* rampPre;  // 1024-entry ramp in that premultiplied format
    float gradientX, gradientY;  // linear direction divided by its squared length
    float focalX, focalY, centerX, centerY;
    float radiusSquared;
    TexelSampler patternSample;
    ImageSampler patternSampler;
    float inversePaint[9];  // surface to paint space, row-major
    TexelSampler imageSample;
    ImageSampler imageSampler;
    int32_t multiplyTransform[8];
    const int32_t* multiplyTransformPtr;
    // Cached for the fillers.
    uint32_t spreadMode;
    uint32_t rampFirst, rampLast;        // PAD colours of `ramp`
    uint32_t rampPreFirst, rampPreLast;  // PAD colours of `rampPre`
    uint8_t gradientDegenerate;          // linear start equals end, or radial r <= FLT_EPSILON
    float focalOffsetX, focalOffsetY;    // focal point minus centre
    uint32_t surfaceFormatIndex;
};

// Fills the span context of a paint fill. colorTransformKey 0xE0000000 means no transform.
void PrepareSpanPaint(SpanContext* span, EngineContext* context, DrawingSurface* surface, Rasterizer* rasterizer,
                      DrawState* draw, uint32_t colorTransformKey);
// Fills the span context of an image draw (and its paint for MULTIPLY and STENCIL).
void PrepareSpanImage(SpanContext* span, EngineContext* context, DrawingSurface* surface, Rasterizer* rasterizer,
                      DrawState* draw);

// Place the paint or image at the centre of pixel (x, y); fillers call them with x = x0 - 1.
void SpanStartLinear(SpanContext* span, int32_t x, int32_t y);
void SpanStartRadial(SpanContext* span, int32_t x, int32_t y);
void SpanStartPattern(SpanContext* span, int32_t x, int32_t y);
void SpanStartImage(SpanContext* span, int32_t x, int32_t y);

// OpenVG colour-transform values to fixed point: scales in 1/16384, biases in 2^-22, each
// saturated at +-255 (NaN takes the positive limit).
void ColorTransformToFixed(int32_t out[8], const float in[8]);
// A premultiplied ARGB pixel in the source format's colour space, optionally colour-transformed,
// into the destination format's colour space, premultiplied.
uint32_t PixelConvert(uint32_t pixel, uint32_t srcFormatIndex, const int32_t* fixedTransform, uint32_t dstFormatIndex);

// sRGB-encoded value (0..1) to linear light by the OpenVG transfer curve, in single precision.
float SrgbToLinearFloat(float c);
// A tile-fill colour (straight sRGB floats, clamped to [0, 1]) in the texel form the samplers
// of an image format expect as their fill value: packed 8888 for 32- and 16-bit formats, the
// stored byte (nibbles or bits replicated) for the single-channel formats.
uint32_t PatternTileFillValue(const float fill[4], uint32_t imageFormat);

// The premultiplied 8888 format of a channel order (sRGB, or linear when asked).
uint32_t PremultipliedFormatOfOrder(uint32_t orderKind, bool linear);

// ---- Per-pixel paint evaluation: step one column, then read the colour -------------------------

// Colour of a 16.16 linear-gradient parameter under the spread mode.
inline uint32_t RampLookupLinear(const uint32_t* ramp, uint32_t first, uint32_t last, uint32_t spreadMode, int32_t t) {
    switch (spreadMode) {
        case VG_COLOR_RAMP_SPREAD_REPEAT: return ramp[((uint32_t)t >> 6) & 1023u];
        case VG_COLOR_RAMP_SPREAD_REFLECT: return ramp[((uint32_t)t >> 7) & 1023u];
        default:
            if (t < 0) return first;
            if (t < 0x10000) return ramp[t >> 6];
            return last;
    }
}

// Colour of a radial-gradient parameter in units of 2^-20.
inline uint32_t RampLookupRadial(const uint32_t* ramp, uint32_t first, uint32_t last, uint32_t spreadMode, int32_t t) {
    switch (spreadMode) {
        case VG_COLOR_RAMP_SPREAD_REPEAT: return ramp[((uint32_t)t >> 10) & 1023u];
        case VG_COLOR_RAMP_SPREAD_REFLECT: return ramp[((uint32_t)t >> 11) & 1023u];
        default:
            if (t < 0) return first;
            if (t < 0x100000) return ramp[t >> 10];
            return last;
    }
}

// Linear gradient: steps one column (wrapping i32 arithmetic); the texel of the current parameter.
inline void SpanAdvanceLinear(SpanContext* span) {
    span->position0 = (int32_t)((uint32_t)span->position0 + (uint32_t)span->step0);
}
inline uint32_t SpanLinearTexel(const SpanContext* span) {
    return RampLookupLinear(span->ramp, span->rampFirst, span->rampLast, span->spreadMode, span->position0);
}
inline uint32_t SpanLinearTexelPre(const SpanContext* span) {
    return RampLookupLinear(span->rampPre, span->rampPreFirst, span->rampPreLast, span->spreadMode, span->position0);
}

// Radial gradient: steps one column; the parameter (2^-20 units) of the current position. The
// square-root argument is clamped at 0 (rounding can make it slightly negative) and the result
// saturates, so no conversion is undefined.
inline void SpanAdvanceRadial(SpanContext* span) {
    span->radialU += span->radialDu;
    span->radialV += span->radialDv;
    span->radialP += span->radialDp;
    span->radialQ += span->radialDq;
}
inline int32_t SpanRadialParameter(const SpanContext* span) {
    float square = (span->radialU * span->radialU + span->radialV * span->radialV) * span->radiusSquared -
                   span->radialQ * span->radialQ;
    float root = square > 0.0f ? sqrtf(square) : 0.0f;
    return FloatToInt32Clamped((root + span->radialP) * span->radialScale);
}
inline uint32_t SpanRadialTexel(const SpanContext* span) {
    return RampLookupRadial(span->ramp, span->rampFirst, span->rampLast, span->spreadMode, SpanRadialParameter(span));
}
inline uint32_t SpanRadialTexelPre(const SpanContext* span) {
    return RampLookupRadial(span->rampPre, span->rampPreFirst, span->rampPreLast, span->spreadMode,
                            SpanRadialParameter(span));
}

// Steps the pattern position one column (wrapping i32 arithmetic).
inline void SpanAdvancePattern(SpanContext* span) {
    span->position0 = (int32_t)((uint32_t)span->position0 + (uint32_t)span->step0);
    span->position1 = (int32_t)((uint32_t)span->position1 + (uint32_t)span->step1);
}

// Steps the pattern one column and samples it (in the sampler's destination format).
inline uint32_t SpanPatternColor(SpanContext* span) {
    SpanAdvancePattern(span);
    span->patternSampler.u = span->position0;
    span->patternSampler.v = span->position1;
    return span->patternSample(&span->patternSampler);
}

// Steps an affine image one column and writes the sampler position.
inline void SpanStepImageAffine(SpanContext* span) {
    span->imageX = (int32_t)((uint32_t)span->imageX + (uint32_t)span->imageDx);
    span->imageY = (int32_t)((uint32_t)span->imageY + (uint32_t)span->imageDy);
    span->imageSampler.u = span->imageX;
    span->imageSampler.v = span->imageY;
}

// Steps a projective image one column and writes the sampler position. A w at or behind the
// eye (w <= 0, or NaN) is replaced by the smallest positive float, so the position runs off to
// the image's far side instead of through an undefined conversion; both results saturate.
inline void SpanStepImageProjective(SpanContext* span) {
    span->imageU += span->imageDu;
    span->imageV += span->imageDv;
    span->imageW += span->imageDw;
    float w = span->imageW > 1.17549435e-38f ? span->imageW : 1.17549435e-38f;
    float reciprocal = 1.0f / w;
    span->imageSampler.u = FloatToInt32Clamped(span->imageU * reciprocal);
    span->imageSampler.v = FloatToInt32Clamped(span->imageV * reciprocal);
}

#endif  // KARVANE_ENGINE_PIXEL_SPAN_SETUP_H
