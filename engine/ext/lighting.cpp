/*
 * Lights a surface whose height is the source image's alpha and writes a diffuse result, a
 * specular result or both. The entry point checks handles, arguments and overlaps, LightingSetup
 * condenses the caller's parameters into a LightSource, and LightingWorker walks the region common
 * to the source and the destinations. There an alpha reader feeds LightingNormal, whose sample
 * passes through a lighting kernel and on to the store targets. Setup must run before the worker,
 * because the kernels rely on its clamped exponents and prepared factors. The LightSource stays
 * constant during the walk, so a pixel's result does not depend on the pixels lit before it.
 */
#include "engine/ext/lighting.h"

#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_formats.h"
#include "engine/core/engine_globals.h"
#include "engine/ext/filter_frame.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr float kLengthBias = 1.0f / 4096.0f;  // keeps the reciprocal length finite at 0

// The exact reciprocal square root: results must not depend on a processor's estimate.
inline float ReciprocalSqrt(float v) {
    return 1.0f / sqrtf(v);
}

inline float Dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline uint32_t LitChannel(float v) {
    // Adding a half before the truncating cast rounds to nearest: 127.5 becomes 128. Both bounds
    // are tested before the cast, since converting an out-of-range float to an unsigned integer is
    // undefined.
    v += 0.5f;
    if (!(v > 0.0f)) return 0;  // negative, or not a number
    if (v >= 255.0f) return 255;
    return (uint32_t)v;
}

// ---- Alpha readers ---------------------------------------------------------------------------

inline const uint8_t* AlphaRow(const ImageObject* image, int32_t y) {
    // The stride counts bytes, so the readers of wider pixels cast the row pointer before they
    // index it by column.
    return image->pixels + (size_t)(image->offsetY + y) * image->stride;
}

template <uint32_t Shift>
uint32_t ReadAlpha32(const ImageObject* image, int32_t x, int32_t y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(AlphaRow(image, y));
    return (row[image->offsetX + x] >> Shift) & 255u;
}

template <uint32_t Shift, uint32_t Bits>
uint32_t ReadAlpha16(const ImageObject* image, int32_t x, int32_t y) {
    const uint16_t* row = reinterpret_cast<const uint16_t*>(AlphaRow(image, y));
    uint32_t field = ((uint32_t)row[image->offsetX + x] >> Shift) & ((1u << Bits) - 1u);
    // Both factors stretch the field to 0..255: a one-bit 1 gives 255, and a four-bit 15 gives 15
    // * 17 = 255. Heights therefore have the same range for every alpha depth.
    return Bits == 1 ? field * 255u : field * 17u;
}

uint32_t ReadAlpha8(const ImageObject* image, int32_t x, int32_t y) {
    return AlphaRow(image, y)[image->offsetX + x];
}

uint32_t ReadAlpha4(const ImageObject* image, int32_t x, int32_t y) {
    // The offset is added before the column is split into byte and nibble, so an image that starts
    // in the middle of a byte reads correctly. Even columns are in the low nibble.
    int32_t column = image->offsetX + x;
    return ((AlphaRow(image, y)[column >> 1] >> ((column & 1) * 4)) & 15u) * 17u;
}

uint32_t ReadAlpha1(const ImageObject* image, int32_t x, int32_t y) {
    int32_t column = image->offsetX + x;
    // Pixels fill a byte from its lowest bit: column 10 is bit 2 of byte 1.
    return ((AlphaRow(image, y)[column >> 3] >> (column & 7)) & 1u) ? 255u : 0u;
}

// A constant height makes all the differences in LightingNormal zero, so a source without alpha is
// lit as a flat plane.
uint32_t ReadAlphaOpaque(const ImageObject* image, int32_t x, int32_t y) {
    (void)image;
    (void)x;
    (void)y;
    return 255u;
}

// ---- Light vectors ------------------------------------------------------------------------------

void LightVectorDistant(float l[3], float color[3], const float p[3], const LightSource* light) {
    (void)p;
    for (int i = 0; i < 3; ++i) {
        // The position of a distant light already holds a unit direction, computed by
        // LightingSetup, so it is used without normalising.
        l[i] = light->position[i];
        color[i] = light->color[i];
    }
}

inline void PointLightVector(float l[3], const float p[3], const LightSource* light) {
    float w[3] = {light->position[0] - p[0], light->position[1] - p[1], light->position[2] - p[2]};
    // The bias matters when the light lies exactly on the surface point: w is zero, the scale is 1
    // / sqrt(1/4096) = 64, and l becomes zero instead of NaN. Elsewhere it only shortens l
    // slightly.
    float scale = ReciprocalSqrt(Dot3(w, w) + kLengthBias);
    for (int i = 0; i < 3; ++i) l[i] = w[i] * scale;
}

void LightVectorPoint(float l[3], float color[3], const float p[3], const LightSource* light) {
    PointLightVector(l, p, light);
    for (int i = 0; i < 3; ++i) color[i] = light->color[i];
}

void LightVectorSpot(float l[3], float color[3], const float p[3], const LightSource* light) {
    PointLightVector(l, p, light);
    // l points from the surface to the light and spotDirection from the light to its target, so d
    // is negative for a lit point and nears -1 on the axis. Larger values of d lie further
    // outside.
    float d = Dot3(l, light->spotDirection);
    if (d > light->coneBound) {
        color[0] = color[1] = color[2] = 0.0f;
        return;
    }
    float g = -d;
    if (light->exponentFlag) g = powf(g, light->spotExponent);
    // Between the two bounds the light fades linearly to zero at the cone's rim. With coneBound
    // -0.5, edgeBound -0.6 and d = -0.55 the factor is 0.05 / 0.1 = 0.5. When the bounds are equal
    // this division is never reached, because a d above them has already returned black.
    if (d > light->edgeBound) g = g * (light->coneBound - d) / (light->coneBound - light->edgeBound);
    if (g > 1.0f) g = 1.0f;
    for (int i = 0; i < 3; ++i) color[i] = light->color[i] * g;
}

// ---- Kernels ------------------------------------------------------------------------------------

struct SurfaceGeometry {
    float n[3];
    float nsq;
    float l[3];
    float color[3];
};

inline void SurfaceAt(SurfaceGeometry* g, const NormalSample* sample, const LightSource* light) {
    float s = light->heightScale;
    float p[3] = {(float)sample->x, (float)sample->y, (float)sample->a * s};
    // The normal of a height field is (-dz/dx, -dz/dy, 1). The sums sx and sy are in alpha units,
    // so they need the same height scale as the z of p, or slopes and heights would disagree.
    g->n[0] = -s * (float)sample->sx * sample->fx;
    g->n[1] = -s * (float)sample->sy * sample->fy;
    g->n[2] = 1.0f;
    g->nsq = g->n[0] * g->n[0] + 1.0f + g->n[1] * g->n[1];
    // The index is valid only for the three known light types; vgLightingTVX turns others away
    // before setup.
    LightVectorTable[light->type - VG_LIGHT_DISTANT_TVX](g->l, g->color, p, light);
}

inline void Diffuse(uint32_t out[4], const SurfaceGeometry* g, const LightSource* light) {
    // The factor already includes 255, so a white light shining straight down on a flat surface
    // with a diffuse constant of 1 gives about 255. A light behind the surface makes the product
    // negative, which LitChannel turns into 0.
    float f = ReciprocalSqrt(g->nsq) * Dot3(g->n, g->l) * light->diffuseFactor;
    for (int i = 0; i < 3; ++i) out[i] = LitChannel(g->color[i] * f);
    out[3] = 255u;
}

inline void Specular(uint32_t out[4], const SurfaceGeometry* g, const LightSource* light) {
    // The half vector for a viewer looking straight down the z axis: l plus (0, 0, 1). It vanishes
    // for a light exactly below the surface, which the bias in the next step keeps from dividing
    // by zero.
    float h[3] = {g->l[0], g->l[1], g->l[2] + 1.0f};
    float t = ReciprocalSqrt(Dot3(h, h) * g->nsq + kLengthBias) * Dot3(g->n, h);
    float f = powf(t, light->specularExponent) * light->specularFactor;
    uint32_t largest = 0;
    for (int i = 0; i < 3; ++i) {
        out[i] = LitChannel(g->color[i] * f);
        if (out[i] > largest) largest = out[i];
    }
    // Taking the largest channel as alpha keeps every colour channel at or below it, as a
    // premultiplied pixel requires; LightingWorker stores this result as premultiplied.
    out[3] = largest;
}

}  // namespace

// The order must follow the light type constants, as SurfaceAt indexes by the distance from
// VG_LIGHT_DISTANT_TVX.
const LightVector LightVectorTable[3] = {LightVectorDistant, LightVectorPoint, LightVectorSpot};

// The count covers three colour values plus the geometry of the light. Zero marks an unknown type,
// which vgLightingTVX uses as its validity test.
uint32_t LightParamCount(int32_t lightType) {
    switch (lightType) {
        case VG_LIGHT_DISTANT_TVX: return 5;
        case VG_LIGHT_POINT_TVX: return 6;
        case VG_LIGHT_SPOT_TVX: return 12;
        default: return 0;
    }
}

void LightingSetup(LightSource* light, int32_t lightType, const float* params, bool linear, float surfaceScale,
                   float diffuseConstant, float specularConstant, float specularExponent) {
    // Only as many parameters as the type defines are read from the caller's array; the rest stay
    // zero. Twelve entries suffice for the largest type, the spot light.
    float p[12] = {};
    uint32_t count = LightParamCount(lightType);
    for (uint32_t i = 0; i < count; ++i) p[i] = SanitizeFloat(params[i]);
    *light = LightSource{};
    light->type = (uint32_t)lightType;
    for (int i = 0; i < 3; ++i) {
        float u = ClampUnit(p[i]);
        // Light colours arrive non-linear and are decoded when the filter works in linear space,
        // by a power curve with a straight segment near black: 0.5 becomes about 0.214, while 1
        // stays about 1.
        if (linear) u = u > 0.03928f ? powf(u * 0.9473285f + 0.052671462f, 2.4f) : u * 0.07739938f;
        light->color[i] = u;
    }
    if (lightType == VG_LIGHT_DISTANT_TVX) {
        float az = p[3] * kDegreesToRadians;
        float el = p[4] * kDegreesToRadians;
        // Azimuth and elevation in degrees become a unit vector: an elevation of 90 gives about
        // (0, 0, 1), straight above the image.
        light->position[0] = cosf(az) * cosf(el);
        light->position[1] = sinf(az) * cosf(el);
        light->position[2] = sinf(el);
    } else {
        light->position[0] = p[3];
        light->position[1] = p[4];
        light->position[2] = p[5];
    }
    if (lightType == VG_LIGHT_SPOT_TVX) {
        float d[3] = {p[6] - p[3], p[7] - p[4], p[8] - p[5]};
        float length = sqrtf(Dot3(d, d));
        // A light placed on its own target has no direction, so the division is skipped and the
        // field keeps its value from the reset above.
        if (length >= kFloatEpsilon) {
            for (int i = 0; i < 3; ++i) light->spotDirection[i] = d[i] / length;
        }
        float e = p[9] < 1.0f ? 1.0f : p[9] > 128.0f ? 128.0f : p[9];
        light->spotExponent = e;
        // The flag lets the per-pixel code skip powf when the exponent is practically 1.
        light->exponentFlag = NearlyEqual(e, 1.0f) ? 0u : 1u;
        float cone = fabsf(p[10]);
        if (cone > 90.0f) cone = 90.0f;
        // The cosine is negated to match the sign of d in LightVectorSpot: a cone of 60 degrees
        // gives -0.5. The limit of 90 degrees keeps the lit side in front of the light.
        light->coneBound = -cosf(cone * kDegreesToRadians);
        light->edgeBound = light->coneBound - p[11];
    }
    // Divides by 255, so that an alpha of 255 stands exactly one surfaceScale high.
    light->heightScale = surfaceScale * 0.003921569f;
    light->diffuseFactor = diffuseConstant * 255.0f;
    light->specularFactor = specularConstant * 255.0f;
    float e = specularExponent;
    // The negated comparison also sends a NaN to 1.
    light->specularExponent = !(e >= 1.0f) ? 1.0f : e > 128.0f ? 128.0f : e;
}

// Chosen once per image, so the pixel loop makes one indirect call per read and never looks at the
// format again.
ReadAlpha SelectAlphaReader(uint32_t format) {
    if (!IsPixelFormat(format)) return ReadAlphaOpaque;
    const PixelFormatDesc& desc = PixelFormatTable[PixelFormatIndex(format)];
    if ((desc.flags & PIXEL_FORMAT_FLAG_HAS_ALPHA) == 0) return ReadAlphaOpaque;
    switch (desc.bitsPerPixel) {
        case 32: return desc.shiftA == 24 ? ReadAlpha32<24> : ReadAlpha32<0>;
        case 16:
            if (desc.bitsA == 1) return desc.shiftA == 15 ? ReadAlpha16<15, 1> : ReadAlpha16<0, 1>;
            return desc.shiftA == 12 ? ReadAlpha16<12, 4> : ReadAlpha16<0, 4>;
        case 8: return ReadAlpha8;
        case 4: return ReadAlpha4;
        case 1: return ReadAlpha1;
        default: return ReadAlphaOpaque;
    }
}

void LightingNormal(NormalSample* sample, ReadAlpha read, const ImageObject* image, int32_t x, int32_t y) {
    int32_t w = image->width;
    int32_t h = image->height;
    // The first column is a left edge, the last one (when there are two) a right edge; the same
    // for rows. An edge drops the neighbours beyond it and gives the centre their weight.
    bool left = x == 0;
    // A one-pixel-wide image counts as a left edge only. If it were also a right edge, sy would
    // lose both side columns and have a total weight of 2, while its factor of 1/3 expects 3. Rows
    // work the same way.
    bool right = !left && x == w - 1;
    bool top = y == 0;
    bool bottom = !top && y == h - 1;
    // Neighbours that do not exist in a one-pixel-wide or -high image read the centre's own.
    int32_t xMinus = x > 0 ? x - 1 : 0;
    int32_t xPlus = x + 1 < w ? x + 1 : w - 1;
    int32_t yMinus = y > 0 ? y - 1 : 0;
    int32_t yPlus = y + 1 < h ? y + 1 : h - 1;
    int32_t xl = left ? x : xMinus;
    int32_t xr = right ? x : xPlus;
    int32_t yu = top ? y : yMinus;
    int32_t yd = bottom ? y : yPlus;

    // Sobel differences: the centre row counts twice and the rows above and below once, each left
    // out when it lies beyond the image.
    int32_t sx = 2 * ((int32_t)read(image, xr, y) - (int32_t)read(image, xl, y));
    if (!top) sx += (int32_t)read(image, xr, yMinus) - (int32_t)read(image, xl, yMinus);
    if (!bottom) sx += (int32_t)read(image, xr, yPlus) - (int32_t)read(image, xl, yPlus);
    int32_t sy = 2 * ((int32_t)read(image, x, yd) - (int32_t)read(image, x, yu));
    if (!left) sy += (int32_t)read(image, xMinus, yd) - (int32_t)read(image, xMinus, yu);
    if (!right) sy += (int32_t)read(image, xPlus, yd) - (int32_t)read(image, xPlus, yu);

    bool xEdge = left || right;
    bool yEdge = top || bottom;
    sample->x = x;
    sample->y = y;
    sample->a = (int32_t)read(image, x, y);
    sample->sx = sx;
    sample->sy = sy;
    // The factors cancel the differing weights and spans, so a constant slope gives the same
    // normal everywhere. For alpha rising by 10 per column, sx * fx is 80 * 1/4 inside, 30 * 2/3
    // in a corner, 60 * 1/3 on the top row and 40 * 1/2 on the left column: 20 each time.
    if (xEdge && yEdge) {
        sample->fx = 0.6666667f;
        sample->fy = 0.6666667f;
    } else if (yEdge) {
        sample->fx = 0.33333334f;
        sample->fy = 0.5f;
    } else if (xEdge) {
        sample->fx = 0.5f;
        sample->fy = 0.33333334f;
    } else {
        sample->fx = 0.25f;
        sample->fy = 0.25f;
    }
}

// The geometry is computed once for both terms. The two single-term kernels below fill only their
// own half of the result and leave the other unset.
void LightingDiffuseSpecularPixel(LightingResult* result, const NormalSample* sample, const LightSource* light) {
    SurfaceGeometry g;
    SurfaceAt(&g, sample, light);
    Diffuse(result->diffuse, &g, light);
    Specular(result->specular, &g, light);
}

void LightingDiffusePixel(LightingResult* result, const NormalSample* sample, const LightSource* light) {
    SurfaceGeometry g;
    SurfaceAt(&g, sample, light);
    Diffuse(result->diffuse, &g, light);
}

void LightingSpecularPixel(LightingResult* result, const NormalSample* sample, const LightSource* light) {
    SurfaceGeometry g;
    SurfaceAt(&g, sample, light);
    Specular(result->specular, &g, light);
}

namespace {

// The class in which the lighting results reach a store: the working colour space; the
// specular result is premultiplied, the diffuse one (alpha 255) takes the destination's form
// when the spaces agree, since both forms are equal at full alpha.
uint32_t DiffuseStoreClass(const ImageObject* dst, bool linear) {
    uint32_t dstClass = FilterFormatClass(PixelFormatIndex(dst->format));
    // Bit 1 of a class marks linear space and bit 0 premultiplied colour. With linear set, a
    // destination of class 3 gives 3, while one of class 1 differs in space and gives 2.
    uint32_t space = linear ? 2u : 0u;
    bool premultiplied = (dstClass & 1u) != 0 && (dstClass & 2u) == space;
    return space + (premultiplied ? 1u : 0u);
}

}  // namespace

void LightingWorker(ImageObject* diffuseDst, ImageObject* specularDst, const ImageObject* src,
                    const LightSource* light, EngineContext* context) {
    int32_t width = src->width;
    int32_t height = src->height;
    FilterStoreTarget diffuse = {};
    FilterStoreTarget specular = {};
    bool linear = context->filterFormatLinear != 0;
    if (diffuseDst) {
        // The region shrinks to the smallest of the images, but LightingNormal still takes its
        // edges from the source, so a smaller destination gets ordinary interior normals at its
        // cut sides.
        if (diffuseDst->width < width) width = diffuseDst->width;
        if (diffuseDst->height < height) height = diffuseDst->height;
        FilterStoreTargetInit(&diffuse, diffuseDst, DiffuseStoreClass(diffuseDst, linear), context->filterChannelMask);
    }
    if (specularDst) {
        if (specularDst->width < width) width = specularDst->width;
        if (specularDst->height < height) height = specularDst->height;
        FilterStoreTargetInit(&specular, specularDst, (linear ? 2u : 0u) + 1u, context->filterChannelMask);
    }
    // The choice must agree with the stores in the loop, which read only the half of the result
    // that the chosen kernel has filled.
    LightingKernel kernel = diffuseDst && specularDst ? LightingDiffuseSpecularPixel
                            : diffuseDst            ? LightingDiffusePixel
                                                    : LightingSpecularPixel;
    ReadAlpha read = SelectAlphaReader(src->format);
    // Every pixel of the region is lit on its own, corners and edges by the source's edges, so
    // one-row and one-column regions are written whole.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            NormalSample sample;
            LightingNormal(&sample, read, src, x, y);
            LightingResult result;
            kernel(&result, &sample, light);
            if (diffuseDst) {
                const uint32_t* c = result.diffuse;
                FilterStorePixel(&diffuse, x, y, c[0], c[1], c[2], c[3]);
            }
            if (specularDst) {
                const uint32_t* c = result.specular;
                FilterStorePixel(&specular, x, y, c[0], c[1], c[2], c[3]);
            }
        }
    }
}

void vgLightingTVX(VGImage diffuseHandle, VGImage specularHandle, VGImage srcHandle, VGint lightType,
                   const VGfloat* lightParams, VGfloat surfaceScale, VGfloat diffuseConstant,
                   VGfloat specularConstant, VGfloat specularExponent) {
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    if (!BoundPair(&context, &surface)) return;
    // A zero handle means that this output is not wanted; a nonzero one that finds no image is an
    // error.
    ImageObject* diffuseDst = diffuseHandle ? FilterImageFromHandle(context, diffuseHandle) : nullptr;
    ImageObject* specularDst = specularHandle ? FilterImageFromHandle(context, specularHandle) : nullptr;
    ImageObject* src = FilterImageFromHandle(context, srcHandle);
    if ((diffuseHandle && !diffuseDst) || (specularHandle && !specularDst) || !src) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return;
    }
    surfaceScale = FilterSanitizeFloat(surfaceScale);
    diffuseConstant = FilterSanitizeFloat(diffuseConstant);
    specularConstant = FilterSanitizeFloat(specularConstant);
    specularExponent = FilterSanitizeFloat(specularExponent);
    // The constants are tested only for outputs that are present, so a negative specular constant
    // is accepted in a diffuse-only call.
    if (LightParamCount(lightType) == 0 || !IsAlignedPointer(lightParams, 4) ||
        (diffuseDst && diffuseConstant < 0.0f) || (specularDst && specularConstant < 0.0f)) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    if (src->inUse) {
        ContextRecordError(context, VG_IMAGE_IN_USE_ERROR);
        return;
    }
    // A destination's error does not stop the checks of the other one; the first is reported.
    bool failed = false;
    if (diffuseDst) {
        if (diffuseDst->inUse) {
            ContextRecordError(context, VG_IMAGE_IN_USE_ERROR);
            failed = true;
        } else if (ImagesOverlap(diffuseDst, src)) {
            // Overlap is refused because the worker writes while it still reads neighbouring
            // source pixels; a shared pixel would change the normals computed after it.
            ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
            failed = true;
        }
    }
    if (specularDst) {
        if (specularDst->inUse) {
            ContextRecordError(context, VG_IMAGE_IN_USE_ERROR);
            failed = true;
        } else if (ImagesOverlap(specularDst, src) || (diffuseDst && ImagesOverlap(specularDst, diffuseDst))) {
            ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
            failed = true;
        }
    }
    if (failed) return;
    LightSource light;
    LightingSetup(&light, lightType, lightParams, context->filterFormatLinear != 0, surfaceScale, diffuseConstant,
                  specularConstant, specularExponent);
    // With neither destination the call still checks its arguments but draws nothing.
    if (diffuseDst || specularDst) LightingWorker(diffuseDst, specularDst, src, &light, context);
}
