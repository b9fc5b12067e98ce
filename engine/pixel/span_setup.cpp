// Span set-up: fills the SpanContext of a paint fill or an image draw once per draw, and places
// gradients, patterns and images at the start of each span. All float-to-integer conversions
// saturate (FloatToInt32Clamped), so degenerate matrices and far-away pixels cannot reach an
// undefined conversion.
#include "engine/pixel/span_setup.h"

#include <float.h>
#include <math.h>
#include <stddef.h>

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_formats.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "engine/core/paint.h"
#include "engine/core/rasterizer_record.h"
#include "engine/pixel/paint_setup.h"

namespace {

// Turns a DrawState into the numbers that a span filler steps through. PrepareSpanPaint or
// PrepareSpanImage runs once per draw and stores inverse matrices, column steps, ramps, samplers
// and packed colours in the SpanContext. The SpanStart functions then run per span and derive the
// starting position from those values, so a prepare call has to come first. After that the fillers
// add the stored steps, one per column. MULTIPLY and STENCIL image draws run the paint set-up
// first and lay the image fields over it. PixelConvert and the other colour helpers move values
// between linear and sRGB, straight and premultiplied forms.
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// out = a * b for row-major 3 x 3 matrices (b is applied first).
void MatrixMultiply(float out[9], const float a[9], const float b[9]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[r * 3 + c] = a[r * 3 + 0] * b[0 * 3 + c] + a[r * 3 + 1] * b[1 * 3 + c] + a[r * 3 + 2] * b[2 * 3 + c];
        }
    }
}

// Surface-to-paint matrix: inverse paint-to-user times inverse user-to-surface.
void ComputeInversePaint(SpanContext* span, const DrawState* draw) {
    // A missing paint matrix or user transform counts as the identity, so a draw with neither gets
    // surface coordinates as paint coordinates.
    const float* paintInverse = draw->paintMatrixCache ? draw->paintMatrixCache->inverse : kIdentity;
    const float* userInverse = (draw->transform && draw->transform->inverse) ? draw->transform->inverse : kIdentity;
    MatrixMultiply(span->inversePaint, paintInverse, userInverse);
    // An image matrix whose last row is (0, 0, w) maps like the matrix divided by w; the paint
    // of an image draw is evaluated from the first two rows, so they are divided by the weight.
    float weight = span->inversePaint[8];
    // The FLT_MIN test keeps zero, negative and NaN weights out of the division. With a last row
    // of (0, 0, 2), an entry of 4 in the first row becomes 2.
    if (weight > FLT_MIN && weight != 1.0f) {
        for (int i = 0; i < 9; ++i) span->inversePaint[i] /= weight;
    }
}

// Moves the paint-space origin to (gx, gy).
void TranslateInversePaint(SpanContext* span, float gx, float gy) {
    // Subtracting multiples of the last row equals multiplying by a translation from the left,
    // which also holds for a projective matrix. With a last row of (0, 0, 1) only m[2] and m[5]
    // change: gx = 10 turns m[2] = 25 into 15. It has to follow ComputeInversePaint, which
    // overwrites the matrix.
    float* m = span->inversePaint;
    for (int c = 0; c < 3; ++c) {
        m[0 * 3 + c] -= gx * m[2 * 3 + c];
        m[1 * 3 + c] -= gy * m[2 * 3 + c];
    }
}

bool RampUsable(const RampTexture& texture) {
    // The ramp lookups index up to entry 1023 without checking the width, so a narrower texture
    // must not reach them.
    return texture.texels != nullptr && texture.width >= 1024;
}

// Ramps of a gradient: the reflected pair under REFLECT, the plain pair otherwise. A missing
// texture leaves its pointer null; the selector then draws nothing rather than read it.
void SelectRamps(SpanContext* span, const PaintObject* paint) {
    bool reflect = paint->spreadMode == VG_COLOR_RAMP_SPREAD_REFLECT;
    // Slots 0 and 1 hold the plain and reflected ramp in the surface's format, slots 2 and 3 the
    // same pair for the premultiplied format. The reflected lookup shifts one bit further than the
    // plain one, so its 1024 entries span t from 0 to 2 rather than 0 to 1.
    const RampTexture& surfaceRamp = paint->ramps[reflect ? 1 : 0];
    const RampTexture& preRamp = paint->ramps[reflect ? 3 : 2];
    span->spreadMode = paint->spreadMode;
    span->ramp = RampUsable(surfaceRamp) ? surfaceRamp.texels : nullptr;
    span->rampPre = RampUsable(preRamp) ? preRamp.texels : nullptr;
    // The edge colours are what the lookups return under PAD for t below 0 and for t of 1 or more;
    // REPEAT and REFLECT do not read them.
    span->rampFirst = paint->rampEdgeColors[0];
    span->rampLast = paint->rampEdgeColors[1];
    span->rampPreFirst = paint->rampEdgeColors[2];
    span->rampPreLast = paint->rampEdgeColors[3];
}

int32_t ClampByte(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

}  // namespace

float SrgbToLinearFloat(float c) {
    // Inputs up to 0.03928 take the straight segment, which avoids powf near black. The scale and
    // offset of the other branch add up to about 1, so 1 stays about 1, while 0.5 becomes about
    // 0.214.
    return c <= 0.03928f ? c * 0.07739938f : powf(c * 0.9473285f + 0.052671462f, 2.4f);
}

uint32_t PatternTileFillValue(const float fill[4], uint32_t imageFormat) {
    uint32_t index = PixelFormatIndex(imageFormat);
    const PixelFormatDesc& desc = PixelFormatTable[index];
    bool linear = (desc.flags & PIXEL_FORMAT_FLAG_LINEAR) != 0;
    if (desc.bitsPerPixel == 32) return PackColor(fill, index);
    // A 16-bit format gets its fill as a full 8888 value instead of its own narrow layout; only
    // the linear or sRGB property and the choice between two channel orders carry over.
    if (desc.bitsPerPixel == 16) {
        bool rgbaOrder = desc.orderKind == PIXEL_ORDER_RGBA || desc.orderKind == PIXEL_ORDER_BGRA;
        uint32_t format = rgbaOrder ? (linear ? VG_lRGBA_8888 : VG_sRGBA_8888) : (linear ? VG_lARGB_8888 : VG_sARGB_8888);
        return PackColor(fill, PixelFormatIndex(format));
    }
    switch (imageFormat) {
        case VG_A_4: {
            // The 4-bit value is repeated in both nibbles so that it spans the full byte range:
            // alpha 0.6 gives 9, stored as 0x99.
            uint32_t n = (uint32_t)ClampByte(RoundFloatToInt32(fill[3] * 15.0f));
            if (n > 15) n = 15;
            return (n << 4) | n;
        }
        // The comparison is strict, so an alpha of exactly 0.5 gives 0.
        case VG_A_1: return fill[3] > 0.5f ? 0xFFu : 0u;
        case VG_A_8: return (uint32_t)ClampByte(RoundFloatToInt32(fill[3] * 255.0f));
        default: {  // VG_sL_8, VG_lL_8, VG_BW_1: luminance of the linear colour
            // The weights apply to linear light, so the channels are decoded first. A grey of 0.5
            // gives a luminance of about 55: lL_8 keeps it, sL_8 encodes it again through the
            // table, and BW_1 turns it into 0 because it is not above 127.
            float y = 0.2126f * SrgbToLinearFloat(fill[0]) + 0.7152f * SrgbToLinearFloat(fill[1]) +
                      0.0722f * SrgbToLinearFloat(fill[2]);
            uint32_t n = (uint32_t)ClampByte(FloatToInt32Clamped(y * 255.0f + 0.5f));
            if (imageFormat == VG_sL_8) return LinearToSrgbTable[n];
            if (imageFormat == VG_BW_1) return n > 127 ? 0xFFu : 0u;
            return n;
        }
    }
}

namespace {

void SamplerSetDestination(ImageSampler* sampler, uint32_t formatIndex) {
    // Index and flags describe the same format and have to change together, which is why
    // destinations are set through this helper.
    sampler->dstFormatIndex = formatIndex;
    sampler->dstFormatFlags = PixelFormatTable[formatIndex].flags;
}

// 1 / N22 of an affine inverse image matrix: an affine matrix whose last row is (0, 0, w) maps
// like the matrix divided by w, so its image coordinates are divided by N22 = 1 / w.
float AffineImageWeight(const float n[9]) {
    // An N22 of 0.5 yields a factor of 2. Values not above FLT_MIN, NaN included, fall back to 1
    // instead of being divided by.
    return (n[8] > FLT_MIN && n[8] != 1.0f) ? 1.0f / n[8] : 1.0f;
}

bool TransformApplies(const DrawState* draw, uint32_t key) {
    // Both conditions are needed: the key can rule the transform out for one call even while the
    // draw has it switched on.
    return key != ENGINE_NO_COLOR_TRANSFORM_HASH && draw->colorTransformOn;
}

void PreparePattern(SpanContext* span, EngineContext* context, DrawingSurface* surface, DrawState* draw,
                    uint32_t key) {
    PaintObject* paint = draw->paint;
    // The paint holds a reference on its pattern image, so the handle's slot still names it even
    // after vgDestroyImage (which only stops the handle validating).
    ImageObject* image = paint->pattern != 0 ? static_cast<ImageObject*>(HandleObject(context, paint->pattern)) : nullptr;
    ComputeInversePaint(span, draw);
    const float* m = span->inversePaint;
    // Moving one column right adds the first matrix column to the paint position, so m[0] and m[3]
    // are the steps. An m[0] of 0.5 gives 32768, half a unit per column in 16.16.
    span->step0 = FloatToInt32Clamped(65536.0f * m[0]);
    span->step1 = FloatToInt32Clamped(65536.0f * m[3]);
    // Without a usable image there is no sampler; the selector then draws nothing.
    if (image == nullptr || !IsPixelFormat(image->format)) return;
    uint32_t tiling = paint->tilingMode;
    span->patternSample = SelectImageSampler(&span->patternSampler, image, tiling,
                                             draw->patternQuality != VG_IMAGE_QUALITY_NONANTIALIASED);
    // This destination is provisional for a MULTIPLY image draw, where PrepareSpanImage later
    // replaces it with a premultiplied format.
    SamplerSetDestination(&span->patternSampler, PixelFormatIndex(surface->format));
    span->patternSampler.tileFillValue = tiling == VG_TILE_FILL ? PatternTileFillValue(draw->tileFillColor, image->format) : 0;
    if (TransformApplies(draw, key)) {
        ColorTransformToFixed(span->patternSampler.colorTransform, context->effectiveColorTransform);
        // The pointer refers to an array inside this same SpanContext, so a bytewise copy of the
        // record would still point into the original.
        span->patternSampler.colorTransformPtr = span->patternSampler.colorTransform;
    }
}

}  // namespace

uint32_t PremultipliedFormatOfOrder(uint32_t orderKind, bool linear) {
    switch (orderKind) {
        case PIXEL_ORDER_RGBA: return linear ? VG_lRGBA_8888_PRE : VG_sRGBA_8888_PRE;
        case PIXEL_ORDER_ABGR: return linear ? VG_lABGR_8888_PRE : VG_sABGR_8888_PRE;
        case PIXEL_ORDER_BGRA: return linear ? VG_lBGRA_8888_PRE : VG_sBGRA_8888_PRE;
        default: return linear ? VG_lARGB_8888_PRE : VG_sARGB_8888_PRE;
    }
}

// A colour fill reads none of the samplers, the inverse paint matrix or the multiply transform, so
// only the rest of the record is cleared for it (every fill pays this); their pointers are cleared so
// that a test of them finds none. Gradients and patterns clear the whole record.
static void ClearSpanForPaint(SpanContext* span, uint32_t paintType) {
    // Only these three paint types need the large middle of the record, so they take the full
    // clear and everything else takes the partial one below.
    if (paintType == VG_PAINT_TYPE_LINEAR_GRADIENT || paintType == VG_PAINT_TYPE_RADIAL_GRADIENT ||
        paintType == VG_PAINT_TYPE_PATTERN) {
        EngineMemset(span, 0, sizeof(*span));
        return;
    }
    char* bytes = reinterpret_cast<char*>(span);
    // The two partial clears rely on the field order of SpanContext: everything from patternSample
    // up to spreadMode keeps stale contents, apart from the pointers reset below. A field added in
    // that range that a colour fill reads needs its own reset here.
    EngineMemset(bytes, 0, offsetof(SpanContext, patternSample));
    EngineMemset(bytes + offsetof(SpanContext, spreadMode), 0, sizeof(*span) - offsetof(SpanContext, spreadMode));
    span->patternSample = nullptr;
    span->patternSampler.image = nullptr;
    span->patternSampler.colorTransformPtr = nullptr;
    span->imageSample = nullptr;
    span->imageSampler.image = nullptr;
    span->imageSampler.colorTransformPtr = nullptr;
    span->multiplyTransformPtr = nullptr;
}

void PrepareSpanPaint(SpanContext* span, EngineContext* context, DrawingSurface* surface, Rasterizer* rasterizer,
                      DrawState* draw, uint32_t colorTransformKey) {
    // The clear has to come before any field is set, since it wipes drawState and coverage as
    // well.
    ClearSpanForPaint(span, draw->paintType);
    span->drawState = draw;
    span->coverage = rasterizer->coverage;
    span->surfaceFormatIndex = PixelFormatIndex(surface->format);
    // The second format is the sRGB one even on a linear surface; only the channel order follows
    // the surface.
    uint32_t preIndex = PixelFormatIndex(
        PremultipliedFormatOfOrder(PixelFormatTable[span->surfaceFormatIndex].orderKind, false));
    PaintObject* paint = draw->paint;

    switch (draw->paintType) {
        case VG_PAINT_TYPE_LINEAR_GRADIENT: {
            ComputeInversePaint(span, draw);
            TranslateInversePaint(span, paint->linear[0], paint->linear[1]);
            if (paint->linearDegenerate) {
                // Every pixel takes the colour at parameter 1 (just below it: entry 1023).
                span->gradientDegenerate = 1;
                // SpanStartLinear returns early for a degenerate gradient, so this position and
                // the zero step hold for every span of the draw.
                span->position0 = 0xFFFF;
                span->step0 = 0;
            } else {
                float dx = paint->linear[2] - paint->linear[0];
                float dy = paint->linear[3] - paint->linear[1];
                // Dividing the direction by its squared length makes the dot product 0 at the
                // start point and 1 at the end point. From (0, 0) to (100, 0), gradientX is 0.01,
                // so u = 50 gives t = 0.5. Coinciding points would divide by zero here, which is
                // what the linearDegenerate branch is for.
                float s = 1.0f / (dx * dx + dy * dy);
                span->gradientX = dx * s;
                span->gradientY = dy * s;
                const float* m = span->inversePaint;
                // The change of t per column, in 16.16: a gradientX of 0.01 under an identity
                // matrix gives about 655.
                span->step0 = FloatToInt32Clamped(65536.0f * (span->gradientX * m[0] + span->gradientY * m[3]));
            }
            SelectRamps(span, paint);
            break;
        }
        case VG_PAINT_TYPE_RADIAL_GRADIENT: {
            ComputeInversePaint(span, draw);
            TranslateInversePaint(span, paint->focus[0], paint->focus[1]);
            float r = paint->radial[4];
            span->focalX = paint->focus[0];
            span->focalY = paint->focus[1];
            span->centerX = paint->radial[0];
            span->centerY = paint->radial[1];
            span->focalOffsetX = span->focalX - span->centerX;
            span->focalOffsetY = span->focalY - span->centerY;
            // A NaN radius fails this test too and takes the degenerate branch.
            if (r > FLT_EPSILON) {
                const float* m = span->inversePaint;
                span->radialDu = m[0];
                span->radialDv = m[3];
                span->radiusSquared = r * r;
                // P is the dot product and Q the cross product of the pixel's offset from the
                // focal point with the focal offset from the centre. Both are linear in x, so
                // constant steps suffice and only the square root is left for each pixel.
                span->radialDp = span->focalOffsetX * span->radialDu + span->focalOffsetY * span->radialDv;
                span->radialDq = span->focalOffsetY * span->radialDu - span->focalOffsetX * span->radialDv;
            } else {
                // A point-sized circle: t is 1048575 (just below 1) everywhere.
                span->gradientDegenerate = 1;
                // The other radial fields stay zero from the clear, so SpanRadialParameter
                // computes (0 + 1048575) * 1 on every column. Shifted right by 10, that is entry
                // 1023.
                span->radialScale = 1.0f;
                span->radialP = 1048575.0f;
            }
            SelectRamps(span, paint);
            break;
        }
        case VG_PAINT_TYPE_PATTERN:
            // The colour-transform key matters only for patterns; the other paint types ignore it.
            PreparePattern(span, context, surface, draw, colorTransformKey);
            break;
        default:
            // Unlisted paint types land here as well and are treated as a plain colour, packed
            // once for the surface and once premultiplied.
            PackColorPair(draw->color, span->surfaceFormatIndex, preIndex, &span->color, &span->colorPre);
            break;
    }
}

void PrepareSpanImage(SpanContext* span, EngineContext* context, DrawingSurface* surface, Rasterizer* rasterizer,
                      DrawState* draw) {
    bool withPaint = draw->imageMode == VG_DRAW_IMAGE_MULTIPLY || draw->imageMode == VG_DRAW_IMAGE_STENCIL;
    if (withPaint) {
        // Each image mode applies the colour transform at one place: STENCIL to a pattern paint
        // through this key, MULTIPLY through multiplyTransform and NORMAL in the image sampler.
        // Passing the no-transform key for MULTIPLY keeps the pattern from being transformed as
        // well.
        uint32_t key = (draw->imageMode == VG_DRAW_IMAGE_STENCIL && draw->colorTransformOn)
                           ? context->colorTransformHash
                           : ENGINE_NO_COLOR_TRANSFORM_HASH;
        // PrepareSpanPaint clears only part of the record for a colour paint, which would leave
        // stale image steps and transforms behind.
        EngineMemset(span, 0, sizeof(*span));  // the image's fields too
        PrepareSpanPaint(span, context, surface, rasterizer, draw, key);
    } else {
        EngineMemset(span, 0, sizeof(*span));
        span->drawState = draw;
        span->coverage = rasterizer->coverage;
        span->surfaceFormatIndex = PixelFormatIndex(surface->format);
    }
    ImageObject* image = draw->image;
    // Returning here leaves imageSample null from the clear, which marks the draw as having no
    // readable image.
    if (image == nullptr || !IsPixelFormat(image->format)) return;
    span->imageSample =
        SelectImageSampler(&span->imageSampler, image, VG_TILE_PAD, draw->imageQuality != VG_IMAGE_QUALITY_NONANTIALIASED);

    const float* n = (draw->transform && draw->transform->inverse) ? draw->transform->inverse : kIdentity;
    // A missing transform is handled as affine, with the identity giving a step of 65536, one
    // texel per column.
    if (draw->transform == nullptr || draw->transform->affine) {
        float weight = AffineImageWeight(n);
        span->imageDx = FloatToInt32Clamped(65536.0f * n[0] * weight);
        span->imageDy = FloatToInt32Clamped(65536.0f * n[3] * weight);
    } else {
        // The projective steps stay in floating point because the division by w happens per pixel.
        // U and V carry the factor 65536 and w does not, so their quotient comes out directly in
        // 16.16.
        span->imageDu = 65536.0f * n[0];
        span->imageDv = 65536.0f * n[3];
        span->imageDw = n[6];
    }

    uint32_t orderKind = PixelFormatTable[span->surfaceFormatIndex].orderKind;
    uint32_t working = span->surfaceFormatIndex;
    // With a paint involved, the sampler delivers premultiplied texels in the image's own linear
    // or sRGB space instead of the surface's format, since they still have to be combined with the
    // paint.
    if (withPaint) {
        bool imageLinear = FormatHasFlag(image->format, PIXEL_FORMAT_FLAG_LINEAR);
        working = PixelFormatIndex(PremultipliedFormatOfOrder(orderKind, imageLinear));
        if (draw->imageMode == VG_DRAW_IMAGE_MULTIPLY && draw->paintType == VG_PAINT_TYPE_PATTERN &&
            span->patternSampler.image != nullptr) {
            bool patternLinear = (span->patternSampler.srcFormatFlags & PIXEL_FORMAT_FLAG_LINEAR) != 0;
            // Overrides the destination set by PreparePattern, so it has to run after
            // PrepareSpanPaint. Under STENCIL the pattern keeps the surface format.
            SamplerSetDestination(&span->patternSampler,
                                  PixelFormatIndex(PremultipliedFormatOfOrder(orderKind, patternLinear)));
        }
    }
    SamplerSetDestination(&span->imageSampler, working);

    if (draw->colorTransformOn && context->colorTransformHash != ENGINE_NO_COLOR_TRANSFORM_HASH) {
        if (draw->imageMode == VG_DRAW_IMAGE_MULTIPLY) {
            ColorTransformToFixed(span->multiplyTransform, context->effectiveColorTransform);
            span->multiplyTransformPtr = span->multiplyTransform;
        } else if (draw->imageMode == VG_DRAW_IMAGE_NORMAL) {
            ColorTransformToFixed(span->imageSampler.colorTransform, context->effectiveColorTransform);
            span->imageSampler.colorTransformPtr = span->imageSampler.colorTransform;
        }
    }
}

void SpanStartLinear(SpanContext* span, int32_t x, int32_t y) {
    // The degenerate position was fixed once for the draw and must not be recomputed.
    if (span->gradientDegenerate) return;
    const float* m = span->inversePaint;
    float px = (float)x + 0.5f;
    float py = (float)y + 0.5f;
    float u = m[0] * px + m[1] * py + m[2];
    float v = m[3] * px + m[4] * py + m[5];
    // Fillers pass x0 - 1 because they step before reading. For x0 = 0, gradientX = 0.01 and an
    // identity matrix, px is -0.5 and the position is -328; a step of 655 brings it to 327, about
    // t = 0.005 at the centre of pixel 0.
    span->position0 = RoundFloatToInt32(65536.0f * (u * span->gradientX + v * span->gradientY));
}

void SpanStartRadial(SpanContext* span, int32_t x, int32_t y) {
    if (span->gradientDegenerate) return;
    const float* m = span->inversePaint;
    float px = (float)x + 0.5f;
    float py = (float)y + 0.5f;
    float u = m[0] * px + m[1] * py + m[2];
    float v = m[3] * px + m[4] * py + m[5];
    float fx = span->focalOffsetX;
    float fy = span->focalOffsetY;
    span->radialU = u;
    span->radialV = v;
    // With the focal point at the centre, P and Q are 0 and t is distance over radius. For r = 50
    // and a distance of 25 the root is 1250 and the scale about 419.43, giving 524288, which is
    // 0.5 in units of 2^-20.
    span->radialScale = 1048576.0f / (span->radiusSquared - (fx * fx + fy * fy));
    span->radialP = u * fx + v * fy;
    span->radialQ = u * fy - v * fx;
}

void SpanStartPattern(SpanContext* span, int32_t x, int32_t y) {
    const float* m = span->inversePaint;
    float px = (float)x + 0.5f;
    float py = (float)y + 0.5f;
    // Only the first two matrix rows are used, which is why ComputeInversePaint has already
    // divided them by the weight.
    span->position0 = FloatToInt32Clamped(65536.0f * (m[0] * px + m[1] * py + m[2]));
    span->position1 = FloatToInt32Clamped(65536.0f * (m[3] * px + m[4] * py + m[5]));
}

void SpanStartImage(SpanContext* span, int32_t x, int32_t y) {
    const DrawState* draw = span->drawState;
    // The matrix is read again through drawState for every span, so the DrawState and its
    // transform must stay alive and unchanged until the draw ends.
    const float* n = (draw->transform && draw->transform->inverse) ? draw->transform->inverse : kIdentity;
    float px = (float)x + 0.5f;
    float py = (float)y + 0.5f;
    float u = n[0] * px + n[1] * py + n[2];
    float v = n[3] * px + n[4] * py + n[5];
    // This test has to match the one in PrepareSpanImage, because each branch pairs with the steps
    // set there: imageDx and imageDy here, imageDu, imageDv and imageDw below.
    if (draw->transform == nullptr || draw->transform->affine) {
        float weight = AffineImageWeight(n);
        span->imageX = FloatToInt32Clamped(65536.0f * u * weight);
        span->imageY = FloatToInt32Clamped(65536.0f * v * weight);
    } else {
        span->imageU = 65536.0f * u;
        span->imageV = 65536.0f * v;
        span->imageW = n[6] * px + n[7] * py + n[8];
    }
}

void ColorTransformToFixed(int32_t out[8], const float in[8]) {
    for (int i = 0; i < 8; ++i) {
        bool bias = i >= 4;
        // Entries 0 to 3 are scales and 4 to 7 biases, each with its own unit: a scale of 1.5
        // becomes 24576 and a bias of 1 becomes 4194304. Both limits fit in an int32_t.
        float unit = bias ? 4194304.0f : 16384.0f;
        int32_t limit = bias ? 1069547520 : 4177920;  // 255 in each unit
        float v = in[i];
        // Written as a negated comparison because every comparison with NaN is false, which sends
        // NaN to the positive limit.
        if (!(v <= 255.0f)) {
            out[i] = limit;  // above 255, and NaN
        } else if (v < -255.0f) {
            out[i] = -limit;
        } else {
            out[i] = FloatToInt32Clamped(v * unit);
        }
    }
}

uint32_t PixelConvert(uint32_t pixel, uint32_t srcFormatIndex, const int32_t* fixedTransform, uint32_t dstFormatIndex) {
    bool srcLinear = (PixelFormatTable[srcFormatIndex].flags & PIXEL_FORMAT_FLAG_LINEAR) != 0;
    bool dstLinear = (PixelFormatTable[dstFormatIndex].flags & PIXEL_FORMAT_FLAG_LINEAR) != 0;
    // Without a transform or a change of colour space the pixel is returned bit for bit, avoiding
    // the rounding of an unpremultiply and premultiply round trip. The format indices decide only
    // linear or sRGB; the channel order stays ARGB.
    if (fixedTransform == nullptr && srcLinear == dstLinear) return pixel;
    uint32_t c[4] = {(pixel >> 16) & 255u, (pixel >> 8) & 255u, pixel & 255u, pixel >> 24};  // R, G, B, A
    // Alpha 0 limits the colour to 0 first, so it needs no test of its own.
    for (int i = 0; i < 3; ++i) c[i] = UnpremultiplyChannel(c[i], c[3]);
    // The transform works on straight colour in the source's colour space, so it sits after the
    // unpremultiply and before the table conversion.
    if (fixedTransform != nullptr) TexelColorTransform(fixedTransform, false, c);
    if (!srcLinear && dstLinear) {
        for (int i = 0; i < 3; ++i) c[i] = SrgbToLinearTable[c[i]];
    } else if (srcLinear && !dstLinear) {
        for (int i = 0; i < 3; ++i) c[i] = LinearToSrgbTable[c[i]];
    }
    // Premultiplies with c[3] as it stands after the transform, not with the alpha of the incoming
    // pixel.
    for (int i = 0; i < 3; ++i) c[i] = PremultiplyChannel(c[i], c[3]);
    return (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}
