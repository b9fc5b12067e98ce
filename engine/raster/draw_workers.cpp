#include "engine/raster/draw_workers.h"

#include <float.h>
#include <math.h>

#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/engine_utils.h"
#include "engine/core/image.h"
#include "engine/core/openvg.h"
#include "engine/core/paint_setup.h"
#include "engine/core/path_flatten.h"
#include "engine/core/path_object.h"
#include "engine/pixel/blit_direct.h"
#include "engine/raster/draw_setup.h"
#include "engine/raster/geometry_helpers.h"
#include "engine/raster/rasterizer.h"
#include "engine/raster/scissor.h"
#include "engine/raster/stroker.h"

namespace {

const float kPi = 3.14159265f;
const float kSqrt2 = 1.4142137f;
// Device boxes below this size each way that lie inside the surface skip polygon clipping.
const int32_t kUnclippedExtent = 2048;

// Half the extent of the stroke beyond the path on every side: the miter length for miter
// joins, half the width otherwise, times sqrt 2 for square caps (their corners). Never
// negative, so the culling box never shrinks below the path.
float StrokeGrowth(const EngineContext* context) {
    if (!(context->lineWidth > 0.0f)) return 0.0f;
    float h = context->joinStyle == VG_JOIN_MITER ? context->halfWidthMiter : context->halfLineWidth;
    float f = context->startCapStyle == VG_CAP_SQUARE ? kSqrt2 : 1.0f;
    float g = h * f;
    if (!(g > 0.0f)) return 0.0f;
    return g < FLT_MAX ? g : FLT_MAX;
}

bool PaintMatrixSingular(const DrawState* state) {
    return state->paintType != VG_PAINT_TYPE_COLOR && state->paintMatrixCache != nullptr &&
           (state->paintMatrixCache->flags & MATRIX_FLAG_SINGULAR) != 0;
}

bool ScissorMisses(const DrawingSurface* surface, const DeviceBox* box) {
    if (surface->scissorRectList.count == 0) return true;
    const DeviceBox bounds = {surface->scissorBounds[0], surface->scissorBounds[1], surface->scissorBounds[2],
                              surface->scissorBounds[3]};
    DeviceBox overlap;
    return !BoxIntersect(&overlap, box, &bounds);
}

// Rebuilds the path's cached stroke outline for the current stroke parameters.
bool RebuildStroke(EngineContext* context, PathObject* path) {
    PathNoteChange(context, path);
    float pointsPerRadian = StrokePointsPerRadian(context->flatteningParameters.tolerance, context->lineWidth);
    StrokePolyline polyline;
    StrokePolylineFromPath(&polyline, path);
    if (!StrokePath(context, &polyline, pointsPerRadian) ||
        !CopyStrokeToCache(&path->strokePoints, &path->strokeContourCounts, context)) {
        // The outline is not to be trusted next time.
        StrokeCacheKeyInvalidate(&path->strokeKey);
        return false;
    }
    return true;
}

// The device box lies inside one scissor rectangle (which are y-first, x1 and y1 exclusive).
bool InsideOneScissorRect(const DrawingSurface* surface, const DeviceBox* box) {
    const ScissorRect* rects = DynArrayData<ScissorRect>(&surface->scissorRectList);
    for (uint32_t i = 0; i < surface->scissorRectList.count; ++i) {
        const ScissorRect* r = &rects[i];
        if (box->x0 >= r->x0 && box->y0 >= r->y0 && box->x1 <= r->x1 && box->y1 <= r->y1) return true;
    }
    return false;
}

}  // namespace

float StrokePointsPerRadian(float tolerance, float lineWidth) {
    float x = tolerance / lineWidth;
    if (!(x >= 1e-5f)) x = 1e-5f;  // also NaN
    if (x >= 2.0f) return 0.5f / kPi;
    return 0.5f / acosf(1.0f - x);
}

bool CopyStrokeToCache(DynArray* points, DynArray* contourCounts, EngineContext* context) {
    const DynArray* sourcePoints = &context->strokerOutput.strokePoints;
    const DynArray* sourceCounts = &context->strokerOutput.strokeContourCounts;
    uint32_t pointCount = sourcePoints->count;
    uint32_t countCount = sourceCounts->count;
    // DynArrayReserve grows to exactly the capacity asked for.
    if ((pointCount > 0 && !DynArrayReserve(points, sizeof(PathPoint), pointCount)) ||
        (countCount > 0 && !DynArrayReserve(contourCounts, sizeof(uint32_t), countCount))) {
        points->outOfMemory = 0;
        contourCounts->outOfMemory = 0;
        points->count = 0;
        contourCounts->count = 0;
        return false;
    }
    if (pointCount > 0) {
        EngineMemcpy(points->elements, sourcePoints->elements, static_cast<size_t>(pointCount) * sizeof(PathPoint));
    }
    if (countCount > 0) {
        EngineMemcpy(contourCounts->elements, sourceCounts->elements,
                     static_cast<size_t>(countCount) * sizeof(uint32_t));
    }
    points->count = pointCount;
    contourCounts->count = countCount;
    return true;
}

bool DrawPathOnSurface(EngineContext* context, DrawingSurface* surface, DrawTransform* transform, PathObject* path,
                       uint32_t paintModes) {
    // Stays set until rasterising begins, so vgDrawPath knows a retry is still safe.
    context->drawGeometryPhase = 1;
    float x, y, width, height;
    PathBounds(&x, &y, &width, &height, path);
    bool hasArea = width > FLT_EPSILON && height > FLT_EPSILON;
    bool fill = (paintModes & VG_FILL_PATH) != 0 && hasArea;
    // A line width of 0 or less (or NaN) strokes nothing.
    bool stroke = (paintModes & VG_STROKE_PATH) != 0 && context->lineWidth > 0.0f;
    if (!fill && !stroke) return true;
    // The stroke bit stays only for a stroke that is drawn (tolerance and fill set-up read it).
    uint32_t modes = (paintModes & static_cast<uint32_t>(VG_FILL_PATH)) | (stroke ? static_cast<uint32_t>(VG_STROKE_PATH) : 0u);

    float growth = stroke ? StrokeGrowth(context) : 0.0f;
    float box[4] = {SanitizeFloat(x - growth), SanitizeFloat(y - growth), SanitizeFloat(x + width + growth),
                    SanitizeFloat(y + height + growth)};
    DeviceBox device;
    BoundsClipResult bounds = DeviceBoundsClip(&device, box, transform->matrix, surface);
    if (bounds == BOUNDS_EMPTY) return true;
    const int32_t surfaceClip[4] = {0, 0, surface->width, surface->height};
    bool unclipped = bounds == BOUNDS_INSIDE && device.x1 - device.x0 < kUnclippedExtent &&
                     device.y1 - device.y0 < kUnclippedExtent;
    const int32_t* clip = unclipped ? nullptr : surfaceClip;

    if (context->clipping && surface->clipEmpty) return true;
    UpdateFlatteningTolerance(context, path, modes, &device, transform);
    bool reflattened = false;
    if (!FlattenPathCached(path, context, &reflattened)) return false;
    if (context->scissoring) {
        if (!ScissorPrepare(context, surface, false)) return false;
        if (ScissorMisses(surface, &device)) return true;
    }

    if (fill) {
        DrawState state;
        state.path = path;
        if (!SetupFillPaint(&state, context, surface, transform, modes)) return false;
        // A gradient or pattern seen through a singular paint matrix has no colour to give.
        if (!PaintMatrixSingular(&state)) {
            context->drawGeometryPhase = 0;
            if (!FillPathPolygon(context, surface, &path->fillPoints, &path->fillContourCounts, &state, clip)) {
                return false;
            }
        }
    }
    if (!stroke) return true;

    DrawState state;
    state.path = path;
    if (!SetupStrokePaint(&state, context, surface, transform)) return false;
    if (PaintMatrixSingular(&state)) return true;
    // The key is brought up to date first, whether or not the flattening also changed.
    bool changed = StrokeCacheCheck(&path->strokeKey, context);
    if ((changed || reflattened) && !RebuildStroke(context, path)) return false;
    context->drawGeometryPhase = 0;
    return FillPathPolygon(context, surface, &path->strokePoints, &path->strokeContourCounts, &state, clip);
}

bool DrawImageOnSurface(EngineContext* context, DrawingSurface* surface, DrawTransform* transform,
                        ImageObject* image) {
    float p0[2], p1[2], p2[2], p3[2];
    DeviceBox box;
    if (!ImageDeviceBounds(&box, p0, p1, p2, p3, image, transform)) return true;
    bool clipped = box.x0 < 0 || box.y0 < 0 || box.x1 > surface->width || box.y1 > surface->height;
    if (box.x0 < 0) box.x0 = 0;
    if (box.y0 < 0) box.y0 = 0;
    if (box.x1 > surface->width) box.x1 = surface->width;
    if (box.y1 > surface->height) box.y1 = surface->height;
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return true;
    if (context->clipping && surface->clipEmpty) return true;
    if (context->scissoring) {
        if (!ScissorPrepare(context, surface, false)) return false;
        if (ScissorMisses(surface, &box)) return true;
    }
    DrawState state;
    if (!SetupImagePaint(&state, context, surface, transform, image)) return false;
    // Axis-aligned images go straight to the blit when nothing needs the rasterizer.
    if (!clipped && CanBlitImageDirect(context, surface, image, &state, transform) &&
        (!context->scissoring || InsideOneScissorRect(surface, &box))) {
        const float bounds[4] = {fminf(fminf(p0[0], p1[0]), fminf(p2[0], p3[0])),
                                 fminf(fminf(p0[1], p1[1]), fminf(p2[1], p3[1])),
                                 fmaxf(fmaxf(p0[0], p1[0]), fmaxf(p2[0], p3[0])),
                                 fmaxf(fmaxf(p0[1], p1[1]), fmaxf(p2[1], p3[1]))};
        BlitImageAxisAligned(surface, &state, transform, image, bounds);
        return true;
    }
    return FillImageQuad(context, surface, p0, p1, p2, p3, &state);
}
