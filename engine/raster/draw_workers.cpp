#include "engine/raster/draw_workers.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/path_flatten.h"
#include "engine/core/path_object.h"
#include "engine/geometry/geometry_helpers.h"
#include "engine/pixel/blit_direct.h"
#include "engine/pixel/paint_setup.h"
#include "engine/raster/draw_setup.h"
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

// Rebuilds the path's cached stroke outline for the current stroke parameters; with a cull box
// only what can reach the surface is outlined.
bool RebuildStroke(EngineContext* context, PathObject* path, const float* cullBox) {
    PathNoteChange(context, path);
    float pointsPerRadian = StrokePointsPerRadian(context->flatteningParameters.tolerance, context->lineWidth);
    StrokePolyline polyline;
    StrokePolylineFromPath(&polyline, path);
    polyline.cullBox = cullBox;
    if (!StrokePath(context, &polyline, pointsPerRadian) ||
        !CopyStrokeToCache(&path->strokePoints, &path->strokeContourCounts, context)) {
        // The outline is not to be trusted next time.
        StrokeCacheKeyInvalidate(&path->strokeKey);
        return false;
    }
    return true;
}

// Least and greatest factors by which the matrix's 2x2 part scales a length (its singular
// values), in double.
void ScaleRange(double* least, double* greatest, const float m[9]) {
    double a = m[0], b = m[1], c = m[3], d = m[4];
    double sum = a * a + b * b + c * c + d * d;
    double det = a * d - b * c;
    double root = sqrt(fmax(0.0, sum * sum - 4.0 * det * det));
    *greatest = sqrt(0.5 * (sum + root));
    *least = *greatest > 0.0 ? fabs(det) / *greatest : 0.0;
}

// A stroke far wider than the path and the surface together looks, on the surface, exactly like
// one a bounded number of times wider: every surface pixel lies well within the half width of
// every path point, so only the shape of the path's ends, sides and joins decides coverage, and
// that shape does not change with the width. Outlining at the full width would flatten curves
// finely enough for the whole outline and compute with coordinates no float holds.
const double kStrokeReachFactor = 8.0;

// The stroke's half width, at the least scale of the matrix, exceeds the surface's diagonal.
bool WiderThanSurface(const EngineContext* context, const float matrix[9], const DrawingSurface* surface) {
    double least, greatest;
    ScaleRange(&least, &greatest, matrix);
    return static_cast<double>(context->halfLineWidth) * least > hypot(static_cast<double>(surface->width), surface->height);
}

// The context's stroke widths for one draw, put back when the draw ends.
class StrokeWidthLimit {
public:
    explicit StrokeWidthLimit(EngineContext* context)
        : context_(context), active_(false), lineWidth_(0), half_(0), halfMiter_(0), halfMiterSquared_(0) {}
    ~StrokeWidthLimit() {
        if (!active_) return;
        context_->lineWidth = lineWidth_;
        context_->halfLineWidth = half_;
        context_->halfWidthMiter = halfMiter_;
        context_->halfWidthMiterSquared = halfMiterSquared_;
    }
    bool Active() const { return active_; }
    // The half width whose flattening error matters on the surface: the reach that the lowered
    // width exceeds kStrokeReachFactor times.
    float ToleranceHalfWidth() const {
        return active_ ? static_cast<float>(context_->halfLineWidth / kStrokeReachFactor) : context_->halfLineWidth;
    }
    // The caller's half width.
    float RequestedHalfWidth() const { return active_ ? half_ : context_->halfLineWidth; }

    // Lowers the half width to kStrokeReachFactor times (path extent + surface diagonal) on the
    // surface when it is wider than that in every direction.
    void Apply(const float pathBox[4], const float matrix[9], const DrawingSurface* surface) {
        float device[4];
        TransformBoundingBox(device, pathBox, matrix);
        double pathExtent = hypot(static_cast<double>(device[2]) - device[0], static_cast<double>(device[3]) - device[1]);
        double limit = kStrokeReachFactor * (pathExtent + hypot(static_cast<double>(surface->width), surface->height));
        double least, greatest;
        ScaleRange(&least, &greatest, matrix);
        if (!(least > 0.0) || !(limit < 1e30)) return;
        if (!(static_cast<double>(context_->halfLineWidth) * least > limit)) return;
        lineWidth_ = context_->lineWidth;
        half_ = context_->halfLineWidth;
        halfMiter_ = context_->halfWidthMiter;
        halfMiterSquared_ = context_->halfWidthMiterSquared;
        active_ = true;
        float half = static_cast<float>(limit / least);
        context_->halfLineWidth = half;
        context_->lineWidth = 2.0f * half;
        context_->halfWidthMiter = half * context_->miterLimit;
        context_->halfWidthMiterSquared = context_->halfWidthMiter * context_->halfWidthMiter;
    }

private:
    EngineContext* context_;
    bool active_;
    float lineWidth_, half_, halfMiter_, halfMiterSquared_;
};

// The grown box reaches beyond the surface by more than the surface's own size on some side:
// only then does outlining just what shows pay for giving up the outline cache.
bool ReachesFarBeyond(const float box[4], const DrawTransform* transform, const DrawingSurface* surface) {
    float device[4];
    TransformBoundingBox(device, box, transform->matrix);
    double w = surface->width, h = surface->height;
    return !(device[0] >= -w && device[1] >= -h && device[2] <= 2.0 * w && device[3] <= 2.0 * h);
}

// The surface in user space (the bounding box of its corners under the inverse matrix), grown by
// the stroke's reach and a pixel: no part of the stroke beyond it can touch a pixel. False when
// the box cannot be computed.
bool StrokeCullBox(float out[4], const DrawTransform* transform, const DrawingSurface* surface, float growth) {
    if (transform->inverse == nullptr) return false;
    const float* inverse = transform->inverse;
    double least, greatest;
    ScaleRange(&least, &greatest, transform->matrix);
    if (!(least > 0.0)) return false;
    const float corners[4] = {0.0f, 0.0f, static_cast<float>(surface->width), static_cast<float>(surface->height)};
    float user[4];
    TransformBoundingBox(user, corners, inverse);
    double margin = static_cast<double>(growth) + 2.0 / least;
    for (int i = 0; i < 4; ++i) {
        double value = static_cast<double>(user[i]) + (i < 2 ? -margin : margin);
        if (!(fabs(value) < 1e37)) return false;
        out[i] = static_cast<float>(value);
    }
    return true;
}

// True when one contour's stroke alone covers every surface pixel, so that the stroke can be
// drawn as the surface itself: every edge has a length, the ends are closed or capped round or
// square, every surface point lies within the half width of every point of the contour, and
// each corner's join reaches that far (round; a miter within its limit; else the bevel's reach
// h cos(turn / 2)). An undashed stroke only.
bool StrokeCoversSurface(const EngineContext* context, const PathObject* path, const DrawTransform* transform,
                         const DrawingSurface* surface, const float pathBox[4], float halfWidth) {
    if (context->dashEffective.count >= 2 && context->dashTotal > FLT_EPSILON) return false;
    double least, greatest;
    ScaleRange(&least, &greatest, transform->matrix);
    float device[4];
    TransformBoundingBox(device, pathBox, transform->matrix);
    double x0 = fmin(0.0, device[0]), y0 = fmin(0.0, device[1]);
    double x1 = fmax(static_cast<double>(surface->width), device[2]);
    double y1 = fmax(static_cast<double>(surface->height), device[3]);
    double farthest = hypot(x1 - x0, y1 - y0) + 2.0;  // device units, with a pixel to spare each way
    double reach = static_cast<double>(halfWidth) * least;
    if (!(reach > farthest) || !(farthest < 1e30)) return false;
    bool roundJoins = context->joinStyle == VG_JOIN_ROUND;
    bool miter = context->joinStyle == VG_JOIN_MITER;
    bool cappedEnds = context->startCapStyle != VG_CAP_BUTT && context->endCapStyle != VG_CAP_BUTT;
    double need = farthest / reach;  // least cos(turn / 2) a bevel must keep

    StrokePolyline polyline;
    StrokePolylineFromPath(&polyline, path);
    PolylineContourIterator iterator;
    PolylineContourIteratorBegin(&iterator, &polyline);
    PolylineContour contour;
    while (PolylineNextContour(&iterator, &contour)) {
        uint32_t n = contour.count;
        if (n < 2 || (!contour.closed && !cappedEnds)) continue;
        uint32_t edges = contour.closed ? n : n - 1;
        StrokeSegmentCursor cursor = contour.cursor;
        StrokeCursorBegin(&cursor);
        bool covers = true;
        float previous[2] = {0.0f, 0.0f};
        for (uint32_t e = 0; e < edges && covers; ++e) {
            float direction[2];
            float length;
            StrokeDirection(direction, &length, &contour.points[e], &contour.points[e + 1 < n ? e + 1 : 0]);
            if (!(length > 0.0f)) covers = false;
            // The join at the start of edge e (for e = 0 only on a closed contour, checked last).
            bool corner = e > 0 && StrokeCursorStepEdge(&cursor);
            if (corner && !roundJoins) {
                double dot = static_cast<double>(previous[0]) * direction[0] + static_cast<double>(previous[1]) * direction[1];
                double c = sqrt(fmax(0.0, 0.5 * (1.0 + dot)));
                if (!((miter && c * context->miterLimit >= 1.0) || c >= need)) covers = false;
            }
            previous[0] = direction[0];
            previous[1] = direction[1];
        }
        if (covers && contour.closed && !roundJoins) {
            // The corners at the start point and before the closing edge.
            for (uint32_t k = 0; k < 2 && covers; ++k) {
                const PathPoint* p = &contour.points[k == 0 ? n - 1 : n - 2];
                const PathPoint* q = &contour.points[k == 0 ? 0 : n - 1];
                const PathPoint* r = &contour.points[k == 0 ? 1 % n : 0];
                float dIn[2], dOut[2], lIn, lOut;
                StrokeDirection(dIn, &lIn, p, q);
                StrokeDirection(dOut, &lOut, q, r);
                double dot = static_cast<double>(dIn[0]) * dOut[0] + static_cast<double>(dIn[1]) * dOut[1];
                double c = sqrt(fmax(0.0, 0.5 * (1.0 + dot)));
                if (!((miter && c * context->miterLimit >= 1.0) || c >= need)) covers = false;
            }
        }
        if (covers) return true;
    }
    return false;
}

// The stroke outline as one rectangle: the cull box, whose image holds the whole surface.
bool StrokeOutlineAsSurface(PathObject* path, const float box[4]) {
    if (!DynArrayReserve(&path->strokePoints, sizeof(PathPoint), 4) ||
        !DynArrayReserve(&path->strokeContourCounts, sizeof(uint32_t), 1)) {
        path->strokePoints.outOfMemory = 0;
        path->strokeContourCounts.outOfMemory = 0;
        path->strokePoints.count = 0;
        path->strokeContourCounts.count = 0;
        return false;
    }
    PathPoint* points = DynArrayData<PathPoint>(&path->strokePoints);
    points[0] = {box[0], box[1]};
    points[1] = {box[2], box[1]};
    points[2] = {box[2], box[3]};
    points[3] = {box[0], box[3]};
    path->strokePoints.count = 4;
    DynArrayData<uint32_t>(&path->strokeContourCounts)[0] = 4;
    path->strokeContourCounts.count = 1;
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

    StrokeWidthLimit widthLimit(context);
    // The box itself, not x + width: far from the origin the sum no longer lands on the far side.
    const float pathBox[4] = {path->bounds[0], path->bounds[1], path->bounds[2], path->bounds[3]};
    if (stroke) widthLimit.Apply(pathBox, transform->matrix, surface);
    float growth = stroke ? StrokeGrowth(context) : 0.0f;
    float box[4] = {SanitizeFloat(pathBox[0] - growth), SanitizeFloat(pathBox[1] - growth),
                    SanitizeFloat(pathBox[2] + growth), SanitizeFloat(pathBox[3] + growth)};
    DeviceBox device;
    BoundsClipResult bounds = DeviceBoundsClip(&device, box, transform->matrix, surface);
    if (bounds == BOUNDS_EMPTY) return true;
    const int32_t surfaceClip[4] = {0, 0, surface->width, surface->height};
    bool unclipped = bounds == BOUNDS_INSIDE && device.x1 - device.x0 < kUnclippedExtent &&
                     device.y1 - device.y0 < kUnclippedExtent;
    const int32_t* clip = unclipped ? nullptr : surfaceClip;

    if (context->clipping && surface->clipEmpty) return true;
    {
        // A lowered width still tightens the tolerance, by as much as the surface needs: for
        // the reach across path and surface (a quarter of it for dashes, whose tightening also
        // grows with the width itself).
        float half = context->halfLineWidth;
        context->halfLineWidth = widthLimit.ToleranceHalfWidth();
        if (widthLimit.Active() && context->dashTotal > 0.0f) context->halfLineWidth *= 0.25f;
        UpdateFlatteningTolerance(context, path, modes, &device, transform);
        context->halfLineWidth = half;
    }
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
    // A stroke reaching beyond the surface is outlined only where it can show; such an outline
    // (or one built at a lowered width) holds for this draw only.
    float cullBox[4];
    bool culled = bounds != BOUNDS_INSIDE && (widthLimit.Active() || ReachesFarBeyond(box, transform, surface)) &&
                  StrokeCullBox(cullBox, transform, surface, growth);
    // The key is brought up to date first, whether or not the flattening also changed.
    bool changed = StrokeCacheCheck(&path->strokeKey, context);
    bool covers = culled && widthLimit.Active() &&
                  StrokeCoversSurface(context, path, transform, surface, pathBox, widthLimit.RequestedHalfWidth());
    if (covers) {
        PathNoteChange(context, path);
        if (!StrokeOutlineAsSurface(path, cullBox)) return false;
    } else if ((changed || reflattened) && !RebuildStroke(context, path, culled ? cullBox : nullptr)) {
        return false;
    }
    if (culled || widthLimit.Active()) StrokeCacheKeyInvalidate(&path->strokeKey);
    if (path->strokeContourCounts.count > kWideStrokePolygonLimit && WiderThanSurface(context, transform->matrix, surface)) {
        return EngineLimitReached(context, ENGINE_LIMIT_WIDE_STROKE_POLYGONS);
    }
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
