/*
 * Prepares one path or image draw before its pixels are produced. The two dispatch functions
 * refresh the matrix caches, gather the matrix, its inverse, scales and flags into a DrawTransform
 * that borrows from the context, and hand it to the surface workers. Those call back into the
 * helpers here: a path draw takes its clipped device box first, then passes that box on to settle
 * the squared flattening tolerance before it flattens; an image draw takes its projected corners
 * and their unclipped box.
 */
#include "engine/raster/draw_setup.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/matrices.h"
#include "engine/core/path_flatten.h"
#include "engine/core/path_object.h"
#include "engine/raster/draw_workers.h"

// Device coordinates are kept in the 16-bit range the rasterizers can represent.
#define DEVICE_COORDINATE_MIN -32768
#define DEVICE_COORDINATE_MAX 32767

// Matrices and their caches are indexed by distance from the path matrix's enum value, so the path
// is 0 and the image is 1.
#define MATRIX_PATH_INDEX (VG_MATRIX_PATH_USER_TO_SURFACE - VG_MATRIX_PATH_USER_TO_SURFACE)
#define MATRIX_IMAGE_INDEX (VG_MATRIX_IMAGE_USER_TO_SURFACE - VG_MATRIX_PATH_USER_TO_SURFACE)

// Saturating conversion of an integer-valued float; NaN gives the minimum.
static int32_t SaturateCoordinate(float value) {
    // Both limits are tested before the cast because converting a float outside the integer's
    // range is undefined; 40000 comes back as 32767.
    if (!(value >= static_cast<float>(DEVICE_COORDINATE_MIN))) return DEVICE_COORDINATE_MIN;
    if (value > static_cast<float>(DEVICE_COORDINATE_MAX)) return DEVICE_COORDINATE_MAX;
    return static_cast<int32_t>(value);
}

// ---- Boxes -----------------------------------------------------------------------------------

void TransformBoundingBox(float out[4], const float box[4], const float m[9]) {
    // All four corners are needed, since a rotation can make any of them the extreme. A quarter
    // turn (x' = -y, y' = x) takes {0, 0, 4, 2} to {-2, 0, 0, 4}, which two opposite corners of a
    // sheared box would not always give.
    const float xs[4] = {box[0], box[2], box[2], box[0]};
    const float ys[4] = {box[1], box[1], box[3], box[3]};
    for (int i = 0; i < 4; ++i) {
        float x = m[0] * xs[i] + m[1] * ys[i] + m[2];
        float y = m[3] * xs[i] + m[4] * ys[i] + m[5];
        // The first corner seeds both extremes, so no artificial starting values can leak into the
        // box.
        if (i == 0) {
            out[0] = out[2] = x;
            out[1] = out[3] = y;
            continue;
        }
        out[0] = FloatMinimum(out[0], x);
        out[1] = FloatMinimum(out[1], y);
        out[2] = FloatMaximum(out[2], x);
        out[3] = FloatMaximum(out[3], y);
    }
}

BoundsClipResult DeviceBoundsClip(DeviceBox* out, const float box[4], const float m[9], const DrawingSurface* surface) {
    float bounds[4];
    TransformBoundingBox(bounds, box, m);
    // Grown by one pixel on every side before rounding outwards, for anti-aliasing.
    int32_t x0 = SaturateCoordinate(floorf(bounds[0] - 1.0f));
    int32_t y0 = SaturateCoordinate(floorf(bounds[1] - 1.0f));
    int32_t x1 = SaturateCoordinate(ceilf(bounds[2] + 1.0f));
    int32_t y1 = SaturateCoordinate(ceilf(bounds[3] + 1.0f));

    BoundsClipResult result = BOUNDS_INSIDE;
    if (x0 < 0) {
        x0 = 0;
        result = BOUNDS_CLIPPED;
    }
    if (y0 < 0) {
        y0 = 0;
        result = BOUNDS_CLIPPED;
    }
    if (x1 > surface->width) {
        if (x0 >= surface->width) return BOUNDS_EMPTY;
        x1 = surface->width;
        result = BOUNDS_CLIPPED;
    }
    if (y1 > surface->height) {
        if (y0 >= surface->height) return BOUNDS_EMPTY;
        y1 = surface->height;
        result = BOUNDS_CLIPPED;
    }
    // Catches a box wholly left of or above the surface: x from -9 to -3 has become 0 to -3. The
    // output is written only past this point.
    if (x1 - x0 < 1 || y1 - y0 < 1) return BOUNDS_EMPTY;
    out->x0 = x0;
    out->y0 = y0;
    out->x1 = x1;
    out->y1 = y1;
    return result;
}

bool ImageDeviceBounds(DeviceBox* out, float p0[2], float p1[2], float p2[2], float p3[2], const ImageObject* image,
                       const DrawTransform* transform) {
    if (transform->flags & MATRIX_FLAG_SINGULAR) return false;
    const float* m = transform->matrix;
    float w = static_cast<float>(image->width);
    float h = static_cast<float>(image->height);
    const float xs[4] = {0.0f, w, w, 0.0f};
    const float ys[4] = {0.0f, 0.0f, h, h};
    float* corners[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i) {
        float denominator = m[6] * xs[i] + m[7] * ys[i] + m[8];
        // One failing corner drops the whole image, and the negated test rejects NaN too. Corners
        // already written stay behind, so the outputs mean nothing on false.
        if (!(denominator > FLT_EPSILON)) return false;
        // Sanitised so that a corner sent far away stays a finite value for the rasterizer.
        corners[i][0] = SanitizeFloat((m[0] * xs[i] + m[1] * ys[i] + m[2]) / denominator);
        corners[i][1] = SanitizeFloat((m[3] * xs[i] + m[4] * ys[i] + m[5]) / denominator);
    }
    float minX = corners[0][0];
    float maxX = minX;
    float minY = corners[0][1];
    float maxY = minY;
    for (int i = 1; i < 4; ++i) {
        minX = fminf(minX, corners[i][0]);
        maxX = fmaxf(maxX, corners[i][0]);
        minY = fminf(minY, corners[i][1]);
        maxY = fmaxf(maxY, corners[i][1]);
    }
    // Neither grown nor clipped, unlike the path box: DrawImageOnSurface compares these raw bounds
    // with the surface to choose between the direct blit and the rasterizer.
    out->x0 = SaturateCoordinate(floorf(minX));
    out->y0 = SaturateCoordinate(floorf(minY));
    out->x1 = SaturateCoordinate(ceilf(maxX));
    out->y1 = SaturateCoordinate(ceilf(maxY));
    return true;
}

// ---- Flattening tolerance --------------------------------------------------------------------

// Limits of the squared tolerance. Below FLT_MIN (a huge path scale) the derived step constants
// would underflow to 0 and 3 / tolerance overflow; above FLT_MAX (a vanishing scale) they would be
// infinite. Inside these limits every value of the block is finite and positive.
#define TOLERANCE_SQ_MIN FLT_MIN
#define TOLERANCE_SQ_MAX FLT_MAX
void UpdateFlatteningTolerance(EngineContext* context, const PathObject* path, uint32_t paintModes,
                               const DeviceBox* box, const DrawTransform* transform) {
    // The larger scale gives the stricter result. The tolerance is a squared length, hence the
    // squared scale: 0.25 at scale 2 becomes 0.0625 in path units.
    float scale = fmaxf(transform->scaleFactors[0], transform->scaleFactors[1]);
    float t = context->tolerance / (scale * scale);

    bool stroking = (paintModes & VG_STROKE_PATH) != 0;
    float halfWidth = context->halfLineWidth;
    if (stroking && halfWidth > 1.0f) {
        // A wide stroke of a small shape magnifies the flattening error; tighten the tolerance.
        int64_t height = static_cast<int64_t>(box->y1) - box->y0;
        int64_t width = static_cast<int64_t>(box->x1) - box->x0;
        float extent = static_cast<float>(height < width ? height : width);
        // With half width 10 and a shorter side of 5, k is 3, so the tolerance is divided by 9, or
        // by 90 when dashed.
        if (extent > FLT_EPSILON) {
            float k = halfWidth / extent + 1.0f;
            float dash = context->dashTotal > 0.0f ? halfWidth : 1.0f;
            t = t / (k * k * dash);
        }
    }
    // An infinite scale, which gives 0 here, also ends at this limit.
    if (!(t >= TOLERANCE_SQ_MIN)) t = TOLERANCE_SQ_MIN;  // also NaN
    if (t > TOLERANCE_SQ_MAX) t = TOLERANCE_SQ_MAX;

    FlatteningParams* params = &context->flatteningParameters;
    float stored = params->toleranceSq;
    bool roundStroke = stroking && (context->startCapStyle == VG_CAP_ROUND || context->endCapStyle == VG_CAP_ROUND ||
                                    context->joinStyle == VG_JOIN_ROUND);
    bool straightOnly = path != nullptr && (path->flags & PathFlagStraightOnly) != 0;
    // Straight segments without round caps or joins have no arcs to divide, so an earlier draw's
    // tolerance still serves. A stored value of 0 is never kept, so the first draw fills the
    // block.
    if (stored > 0.0f && (NearlyEqual(t, stored) || (straightOnly && !roundStroke))) return;
    WriteFlatteningParams(params, t);
}

// ---- Dispatch --------------------------------------------------------------------------------

bool DrawPathDispatch(EngineContext* context, DrawingSurface* surface, PathObject* path, uint32_t paintModes) {
    // Nothing to draw counts as success; false is left for failures.
    if (path->segments.count == 0) return true;
    RefreshMatrixCaches(context);
    const MatrixCache* cache = &context->matrixCaches[MATRIX_PATH_INDEX];
    if (cache->flags & MATRIX_FLAG_SINGULAR) return true;
    DrawTransform transform;
    transform.matrix = context->matrices[MATRIX_PATH_INDEX];
    transform.inverse = cache->inverse;
    // Read as an array of two, so the second scale must directly follow scaleX in MatrixCache.
    transform.scaleFactors = &cache->scaleX;
    transform.flags = cache->flags;
    transform.affine = 1;
    return DrawPathOnSurface(context, surface, &transform, path, paintModes);
}

bool DrawImageDispatch(EngineContext* context, DrawingSurface* surface, ImageObject* image) {
    // A singular matrix is not tested here because ImageDeviceBounds checks the flag.
    RefreshMatrixCaches(context);
    const MatrixCache* cache = &context->matrixCaches[MATRIX_IMAGE_INDEX];
    const float* m = context->matrices[MATRIX_IMAGE_INDEX];
    DrawTransform transform;
    transform.matrix = m;
    transform.inverse = cache->inverse;
    transform.scaleFactors = &cache->scaleX;
    transform.flags = cache->flags;
    // Nonzero m[6] or m[7] makes the divisor vary across the image: with m[6] = 0.001 and m[8] = 1
    // it is 1 at x = 0 and 2 at x = 1000.
    transform.affine = (fabsf(m[6]) <= FLT_EPSILON && fabsf(m[7]) <= FLT_EPSILON) ? 1 : 0;
    return DrawImageOnSurface(context, surface, &transform, image);
}
