// Paint set-up for drawing.
#include "engine/pixel/paint_setup.h"

#include <float.h>
#include <math.h>

#include "engine/base/pixel_formats.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/paint.h"
#include "engine/core/path_object.h"
#include "engine/geometry/geometry_helpers.h"
#include "engine/pixel/gradient_ramp.h"

namespace {

// Fills a DrawState with what drawing a path or image needs: paint, blend mode, sampling quality,
// matrices, masking and colour-transform state. Paths go through SetupPathPaint, which picks a
// transform key and has PreparePaint produce final colours or gradient ramps; images follow their
// own route and prepare the paint just for the modes that use it. Blend simplification comes last,
// since it reads the prepared colours and ramp alphas to decide whether SRC_OVER can become SRC. A
// false result means that memory ran out, and the state is then incomplete.
const uint32_t kMatrixFillPaint = VG_MATRIX_FILL_PAINT_TO_USER - VG_MATRIX_PATH_USER_TO_SURFACE;
const uint32_t kMatrixStrokePaint = VG_MATRIX_STROKE_PAINT_TO_USER - VG_MATRIX_PATH_USER_TO_SURFACE;
// Matrices and their caches are indexed by matrix mode minus the path mode, which makes the path
// matrix 0.
const uint32_t kMatrixPath = 0;

bool FormatIsLinear(uint32_t format) {
    return !FormatInMask(FormatMaskNonLinear, PixelFormatIndex(format));
}

float Clamp01(float value) {
    // NaN fails both comparisons and becomes 1, as the first clamp of a colour asks.
    if (value >= 0.0f && value <= 1.0f) return value;
    return value < 0.0f ? 0.0f : 1.0f;
}

// Clamp after a colour transform: NaN becomes 0.
float Clamp01AfterTransform(float value) {
    if (!(value > 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// The key can switch the transform off for one preparation although the state has it on; MULTIPLY
// images depend on this.
bool TransformActive(const DrawState* state, uint32_t key) {
    return key != ENGINE_NO_COLOR_TRANSFORM_HASH && state->colorTransformOn;
}

// The first clamp runs even without a transform, and before the scales: a channel of 2 with scale
// 0.5 and no bias gives 0.5, not 1.
void PrepareColor(float color[4], const EngineContext* context, bool transform) {
    for (int i = 0; i < 4; i++) color[i] = Clamp01(color[i]);
    if (!transform) return;
    const float* ct = context->effectiveColorTransform;
    for (int i = 0; i < 4; i++) color[i] = Clamp01AfterTransform(color[i] * ct[i] + ct[4 + i]);
}

// The result may be null even for a nonzero handle, so callers test it before using the image.
ImageObject* PatternImage(EngineContext* context, const PaintObject* paint) {
    if (paint->pattern == 0) return nullptr;
    return static_cast<ImageObject*>(HandleObject(context, paint->pattern));
}

// Row-major 3x3 product a * b.
void MultiplyMatrices(float out[9], const float a[9], const float b[9]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

bool ColorTransformOn(const EngineContext* context) {
    return context->colorTransform != 0 && context->colorTransformHash != ENGINE_NO_COLOR_TRANSFORM_HASH;
}

// The paint half that fills and strokes share: the paint (the default one for handle 0; a
// pattern without a usable image paints as a colour), the pattern's sampling quality (nearest
// when the pattern lands on whole pixels), the matrices and surface state the span fillers read,
// and the colour transform, under which zero scales leave only the biases whatever the paint.
// False when memory ran out.
bool SetupPathPaint(DrawState* state, EngineContext* context, DrawingSurface* surface, DrawTransform* transform,
                    VGPaint handle, uint32_t blendMode, uint32_t fillRule, uint32_t matrixIndex) {
    PaintObject* paint = PaintForDraw(context, handle);
    state->paint = paint;
    // The type and colour are copied so that later downgrades to a plain colour change this draw
    // and leave the paint object as it was.
    state->paintType = paint->paintType;
    state->blendMode = blendMode;
    for (int i = 0; i < 4; i++) state->color[i] = paint->color[i];
    state->patternQuality = 1;
    if (state->paintType == VG_PAINT_TYPE_PATTERN) {
        ImageObject* pattern = PatternImage(context, paint);
        if (pattern == nullptr) {
            state->paintType = VG_PAINT_TYPE_COLOR;
        } else {
            state->patternQuality = SamplingQuality(context->imageQuality, pattern->allowedQuality);
            // Values from 2 up are the filtering qualities, the only ones worth lowering to
            // nearest.
            if (state->patternQuality >= 2) {
                float paintToSurface[9];
                // The paint matrix is on the right, so a point goes from paint to user space and
                // then to the surface.
                MultiplyMatrices(paintToSurface, transform->matrix, context->matrices[matrixIndex]);
                if (IsWholePixelMatrix(paintToSurface)) state->patternQuality = 1;
            }
        }
    }
    state->image = nullptr;
    state->imageMode = VG_DRAW_IMAGE_NORMAL;
    state->imageQuality = 1;
    state->fillRule = fillRule;
    state->transform = transform;
    state->paintMatrix = context->matrices[matrixIndex];
    state->paintMatrixCache = &context->matrixCaches[matrixIndex];
    // Masking needs both the context switch and a mask plane on the surface.
    state->masking = context->masking != 0 && surface->maskPlane != nullptr;
    state->renderingQuality = context->renderingQuality;
    state->encodeToSRGB = 0;
    state->colorTransformOn = ColorTransformOn(context);

    // Plain colours need no special case, because PrepareColor already yields the biases when the
    // scales are zero.
    if (state->colorTransformOn && state->paintType != VG_PAINT_TYPE_COLOR) {
        const float* ct = context->effectiveColorTransform;
        if (fabsf(ct[0]) <= FLT_EPSILON && fabsf(ct[1]) <= FLT_EPSILON && fabsf(ct[2]) <= FLT_EPSILON &&
            fabsf(ct[3]) <= FLT_EPSILON) {
            // Zero scales: the result is the biases whatever the paint holds.
            bool linearPattern = false;
            if (state->paintType == VG_PAINT_TYPE_PATTERN) {
                // Looked up before the type is overwritten, because a linear pattern decides
                // whether the biases must later be encoded.
                ImageObject* pattern = PatternImage(context, paint);
                linearPattern = pattern != nullptr && FormatIsLinear(pattern->format);
            }
            state->paintType = VG_PAINT_TYPE_COLOR;
            // Zero times the scale plus the bias leaves exactly the bias, even if a scale is
            // merely within the tolerance of zero.
            for (int i = 0; i < 4; i++) state->color[i] = 0.0f;
            if (linearPattern) state->encodeToSRGB = 1;
        }
    }
    // Must precede the blend simplification, which tests the transformed colour and the alpha
    // range stored by the ramp build.
    if (!SelectPaintColorTransform(state, context, surface)) return false;
    SimplifyPaintBlendMode(state, context);
    return true;
}

}  // namespace

// Quality steps down through what the image allows and is not raised: BETTER falls to FASTER and
// then to unfiltered, while a FASTER context with an image that allows BETTER but not FASTER ends
// up unfiltered.
uint32_t SamplingQuality(uint32_t contextQuality, uint32_t allowedQuality) {
    if (contextQuality == VG_IMAGE_QUALITY_FASTER)
        return (allowedQuality & VG_IMAGE_QUALITY_FASTER) ? VG_IMAGE_QUALITY_FASTER : VG_IMAGE_QUALITY_NONANTIALIASED;
    if (contextQuality == VG_IMAGE_QUALITY_BETTER) {
        if (allowedQuality & VG_IMAGE_QUALITY_BETTER) return VG_IMAGE_QUALITY_BETTER;
        if (allowedQuality & VG_IMAGE_QUALITY_FASTER) return VG_IMAGE_QUALITY_FASTER;
    }
    return VG_IMAGE_QUALITY_NONANTIALIASED;
}

bool IsWholePixelMatrix(const float m[9]) {
    if (!MatrixIsRightAngleRotation(m)) return false;
    // A translation counts as whole while its part beyond the truncated value is under 1/16 of a
    // pixel: 3.05 passes and 3.1 does not.
    return fabsf(truncf(m[2]) - m[2]) < 0.0625f && fabsf(truncf(m[5]) - m[5]) < 0.0625f;
}

// state->path must be set before the call, as the check for a covering stroke reads it.
bool SetupFillPaint(DrawState* state, EngineContext* context, DrawingSurface* surface, DrawTransform* transform,
                    uint32_t paintModes) {
    if (!SetupPathPaint(state, context, surface, transform, context->fillPaint, context->fillBlendMode,
                        context->fillRule, kMatrixFillPaint))
        return false;
    // A fill whose edge an opaque stroke at least two device pixels wide covers can skip
    // anti-aliasing: the stroke is drawn afterwards with SRC and hides the aliased edge.
    if ((paintModes & VG_STROKE_PATH) == 0 || state->path == nullptr) return true;
    // An open subpath is filled along its closing line but not stroked there, so that edge would
    // stay visible. The negated width test also turns away NaN.
    if ((state->path->flags & PathFlagAllClosed) == 0 || !(context->lineWidth > 0.0f) || context->clipping != 0)
        return true;
    // A scratch state is set up to learn the stroke's simplified blend mode without disturbing the
    // fill. A gradient ramp built here stays in the stroke paint and can be reused when the stroke
    // is drawn.
    DrawState stroke;
    if (!SetupStrokePaint(&stroke, context, surface, transform)) return false;
    // SRC may come from the context or from an opaque SRC_OVER. Dashes are ruled out because their
    // gaps would expose the aliased edge.
    if (stroke.blendMode != VG_BLEND_SRC || context->dashEffective.count != 0) return true;
    const MatrixCache* pathCache = &context->matrixCaches[kMatrixPath];
    // The smaller axis scale gives the stroke's thinnest device width. With scales 0.5 and 3, a
    // line width of 4 gives 2 pixels and qualifies, while 3 gives 1.5 and keeps anti-aliasing.
    float minScale = pathCache->scaleX < pathCache->scaleY ? pathCache->scaleX : pathCache->scaleY;
    if (minScale * context->lineWidth >= 2.0f) state->renderingQuality = VG_RENDERING_QUALITY_NONANTIALIASED;
    return true;
}

// Uses the nonzero rule instead of the context's fill rule, since a stroke outline can overlap
// itself and even-odd would leave holes there.
bool SetupStrokePaint(DrawState* state, EngineContext* context, DrawingSurface* surface, DrawTransform* transform) {
    PathObject* path = state->path;
    bool ok = SetupPathPaint(state, context, surface, transform, context->strokePaint, context->strokeBlendMode,
                             VG_NON_ZERO, kMatrixStrokePaint);
    state->path = path;
    return ok;
}

bool SetupImagePaint(DrawState* state, EngineContext* context, DrawingSurface* surface, DrawTransform* transform,
                     ImageObject* image) {
    PaintObject* paint = PaintForDraw(context, context->fillPaint);
    state->paint = paint;
    state->paintType = paint->paintType;
    state->blendMode = context->fillBlendMode;
    for (int i = 0; i < 4; i++) state->color[i] = paint->color[i];
    ImageObject* pattern = PatternImage(context, paint);
    // Downgrading here guarantees that pattern is non-null wherever the type is still PATTERN,
    // which the quality choice below relies on.
    if (state->paintType == VG_PAINT_TYPE_PATTERN && pattern == nullptr) state->paintType = VG_PAINT_TYPE_COLOR;
    state->transform = transform;
    state->imageMode = context->imageMode;
    state->patternQuality = 1;
    state->path = nullptr;
    if (state->imageMode != VG_DRAW_IMAGE_NORMAL) {
        if (!transform->affine)
            state->imageMode = VG_DRAW_IMAGE_NORMAL;  // projective images draw without paint
        else if (state->paintType == VG_PAINT_TYPE_PATTERN)
            state->patternQuality = SamplingQuality(context->imageQuality, pattern->allowedQuality);
    }
    state->image = image;
    state->fillRule = VG_EVEN_ODD;
    state->imageQuality = SamplingQuality(context->imageQuality, image->allowedQuality);
    state->paintMatrix = context->matrices[kMatrixFillPaint];
    state->paintMatrixCache = &context->matrixCaches[kMatrixFillPaint];
    state->masking = context->masking != 0 && surface->maskPlane != nullptr;
    state->renderingQuality = context->renderingQuality;
    state->encodeToSRGB = 0;
    state->colorTransformOn = ColorTransformOn(context);
    // Cleared for draws without a pattern; PreparePaint overwrites it when a pattern paint is
    // prepared.
    for (int i = 0; i < 4; i++) state->tileFillColor[i] = 0.0f;
    // On whole-pixel placement each sample meets a single texel, so filtering would add work
    // without changing the picture in any useful way.
    if (state->imageQuality >= 2 && transform->affine && IsWholePixelMatrix(transform->matrix))
        state->imageQuality = VG_IMAGE_QUALITY_NONANTIALIASED;
    if (state->imageMode == VG_DRAW_IMAGE_MULTIPLY) {
        // The paint is prepared untransformed because the transform belongs to the product of
        // paint and image; applying it here as well would count it twice.
        if (!PreparePaint(state, context, surface, ENGINE_NO_COLOR_TRANSFORM_HASH)) return false;
    } else if (state->imageMode == VG_DRAW_IMAGE_STENCIL) {
        // In STENCIL mode the paint supplies the colour, so the transform goes into the paint
        // itself.
        if (!PreparePaint(state, context, surface, context->colorTransformHash)) return false;
    }
    // Runs after the preparation because the MULTIPLY case tests the prepared paint for opacity.
    SimplifyImageBlendMode(state, context);
    return true;
}

bool SelectPaintColorTransform(DrawState* state, EngineContext* context, DrawingSurface* surface) {
    uint32_t key = context->colorTransformHash;
    // An identity transform can be dropped where it changes nothing, which lets a gradient keep
    // the ramp built without one. Gradients qualify on non-linear surfaces and patterns when image
    // and surface agree on linearity; plain colours keep the context's hash.
    if (context->colorTransformIdentity) {
        bool gradient = state->paintType == VG_PAINT_TYPE_LINEAR_GRADIENT ||
                        state->paintType == VG_PAINT_TYPE_RADIAL_GRADIENT;
        bool surfaceLinear = FormatIsLinear(surface->format);
        if (gradient && !surfaceLinear) key = ENGINE_NO_COLOR_TRANSFORM_HASH;
        if (state->paintType == VG_PAINT_TYPE_PATTERN) {
            ImageObject* pattern = PatternImage(context, state->paint);
            if (pattern != nullptr && FormatIsLinear(pattern->format) == surfaceLinear)
                key = ENGINE_NO_COLOR_TRANSFORM_HASH;
        }
    }
    return PreparePaint(state, context, surface, key);
}

bool PreparePaint(DrawState* state, EngineContext* context, DrawingSurface* surface, uint32_t key) {
    bool transform = TransformActive(state, key);
    switch (state->paintType) {
        case VG_PAINT_TYPE_LINEAR_GRADIENT:
        case VG_PAINT_TYPE_RADIAL_GRADIENT: {
            PaintObject* paint = state->paint;
            // All three must match: a ramp has the surface's format and the transform baked into
            // its texels.
            if (paint->rampValid && paint->rampSurfaceFormat == surface->format && paint->rampColorTransformKey == key)
                return true;
            return GradientRampBuild(state, context, surface, key);
        }
        case VG_PAINT_TYPE_PATTERN:
            // Just the colour used outside the tile is prepared here; the pattern's own pixels are
            // left untouched.
            for (int i = 0; i < 4; i++) state->tileFillColor[i] = context->tileFillColor[i];
            PrepareColor(state->tileFillColor, context, transform);
            return true;
        default:
            PrepareColor(state->color, context, transform);
            // Encoding follows the transform, so it acts on the finished biases, and alpha is left
            // out. A linear 0.5 becomes about 0.735.
            if (state->encodeToSRGB) {
                for (int i = 0; i < 3; i++) {
                    float c = state->color[i];
                    state->color[i] = c > 0.00304f ? 1.0556f * powf(c, 0.41666666f) - 0.0556f : 12.92f * c;
                }
            }
            return true;
    }
}

bool IsPaintOpaque(const DrawState* state, bool applyColorTransform, const EngineContext* context) {
    bool transform = applyColorTransform && state->colorTransformOn;
    float sa = context->effectiveColorTransform[3];
    float ba = context->effectiveColorTransform[7];
    switch (state->paintType) {
        case VG_PAINT_TYPE_LINEAR_GRADIENT:
        case VG_PAINT_TYPE_RADIAL_GRADIENT: {
            const PaintObject* paint = state->paint;
            // Transformed alpha is linear in the input, so testing both ends covers the range. A
            // negative scale swaps them: with scale -1 and bias 1.5, alpha 0.2 gives 1.3 but alpha
            // 1 gives 0.5, so the paint is not opaque.
            if (transform) return paint->rampMinAlpha * sa + ba >= 1.0f && paint->rampMaxAlpha * sa + ba >= 1.0f;
            return paint->rampMinAlpha >= 1.0f;
        }
        case VG_PAINT_TYPE_PATTERN: {
            const ImageObject* pattern =
                static_cast<const ImageObject*>(HandleObject(const_cast<EngineContext*>(context), state->paint->pattern));
            if (pattern == nullptr) return false;
            if (IsOpaqueFormat(pattern)) {
                // Every pixel has alpha 1, so the transformed alpha is simply scale plus bias.
                if (transform && !(sa + ba >= 1.0f)) return false;
            } else {
                if (!transform) return false;
                // Pixel alpha may be anything from 0 to 1, so the bias alone must reach 1 and the
                // scale must not pull it down.
                if (!(sa >= 0.0f && ba >= 1.0f)) return false;
            }
            // Areas outside the image show the tile colour, which PreparePaint has already
            // transformed.
            if (state->paint->tilingMode == VG_TILE_FILL) return state->tileFillColor[3] >= 1.0f;
            return true;
        }
        default:
            // The stored colour already includes any transform, so scale and bias are not applied
            // again.
            return state->color[3] >= 1.0f;
    }
}

// With an opaque source SRC_OVER gives the same pixels as SRC. The result reports opacity whatever
// the blend mode is.
bool SimplifyPaintBlendMode(DrawState* state, EngineContext* context) {
    bool opaque = IsPaintOpaque(state, true, context);
    if (opaque && state->blendMode == VG_BLEND_SRC_OVER) state->blendMode = VG_BLEND_SRC;
    return opaque;
}

void SimplifyImageBlendMode(DrawState* state, EngineContext* context) {
    if (state->blendMode != VG_BLEND_SRC_OVER) return;
    float sa = context->effectiveColorTransform[3];
    float ba = context->effectiveColorTransform[7];
    bool opaqueFormat = IsOpaqueFormat(state->image);
    bool simplify = false;
    if (state->imageMode == VG_DRAW_IMAGE_NORMAL) {
        if (opaqueFormat)
            simplify = !state->colorTransformOn || sa + ba >= 1.0f;
        else
            simplify = state->colorTransformOn && sa >= 0.0f && ba >= 1.0f;
    } else if (state->imageMode == VG_DRAW_IMAGE_MULTIPLY) {
        // The product has alpha 1 when image and paint both do. The paint is tested without the
        // transform, which is then checked once on the product. STENCIL matches neither branch and
        // keeps SRC_OVER.
        simplify = opaqueFormat && IsPaintOpaque(state, false, context) && (!state->colorTransformOn || sa + ba >= 1.0f);
    }
    if (simplify) state->blendMode = VG_BLEND_SRC;
}
