/*
 * Keeps each surface's stack of clip levels as runs of edge and vertex records in two shared
 * arrays, the top level's run last. A push refreshes the clip matrix, finds the path's device box,
 * flattens the path and appends its edges to the chosen level; a pop trims the last run by its
 * stored counts. Both end by settling `clipEmpty`, which depends on the depth and on the edge
 * count of the levels.
 */
#include "engine/ext/clip_stack.h"

#include <float.h>

#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/matrices.h"
#include "engine/core/objects.h"
#include "engine/core/path_flatten.h"
#include "engine/core/path_object.h"
#include "engine/raster/draw_setup.h"
#include "engine/raster/rasterizer.h"

namespace {

const uint32_t kClipMatrixIndex = VG_MATRIX_CLIP_USER_TO_SURFACE_TVX - VG_MATRIX_PATH_USER_TO_SURFACE;
// A device box below this size in both directions and inside the surface is converted without
// per-edge clipping (the rasterizer's fixed point holds it unclipped).
const int32_t kUnclippedExtent = 2048;

// Brings the clip matrix's singular flag and scale factors up to date. Its inverse is never
// needed, so none is computed.
void RefreshClipMatrix(EngineContext* context) {
    const float* m = context->matrices[kClipMatrixIndex];
    MatrixCache* cache = &context->matrixCaches[kClipMatrixIndex];
    // Products of two floats are exact in double, so only a truly zero determinant counts as
    // singular; a tiny one does not.
    const double determinant = static_cast<double>(m[0]) * m[4] - static_cast<double>(m[1]) * m[3];
    const uint32_t singular = determinant == 0.0 ? MATRIX_FLAG_SINGULAR : 0u;
    // A change of singularity changes the scale factors too.
    if ((cache->flags & MATRIX_FLAG_SINGULAR) != singular) cache->flags |= MATRIX_FLAG_SCALE_STALE;
    cache->flags = (cache->flags & ~MATRIX_FLAG_SINGULAR) | singular;
    RefreshMatrixScale(m, cache);
}

// An empty stack counts as empty, and so does one level without edges, because levels intersect:
// edge counts 4, 0, 7 give 1.
void RecomputeClipEmpty(DrawingSurface* surface) {
    uint8_t empty = surface->clipDepth == 0 ? 1 : 0;
    for (uint32_t i = 0; i < surface->clipDepth && empty == 0; ++i) {
        if (surface->clipLevels[i].edgeCount == 0) empty = 1;
    }
    surface->clipEmpty = empty;
}

// Removes the top level's records; the arrays keep their storage.
void PopLevel(DrawingSurface* surface) {
    // The depth must be above 0 here. The counts are clamped so that the unsigned subtraction
    // cannot wrap.
    const ClipLevel& top = surface->clipLevels[surface->clipDepth - 1];
    surface->clipEdges.count -= top.edgeCount <= surface->clipEdges.count ? top.edgeCount : surface->clipEdges.count;
    surface->clipVertices.count -=
        top.vertexCount <= surface->clipVertices.count ? top.vertexCount : surface->clipVertices.count;
    surface->clipDepth--;
}

}  // namespace

bool ClipPathPushLevel(PathObject* path, uint32_t level, const DeviceBox* box, int32_t boundsResult,
                       const DrawTransform* transform, EngineContext* context, DrawingSurface* surface) {
    // The limit is exclusive: a box 2047 wide and high passes, one 2048 wide is clipped edge by
    // edge.
    const bool unclipped = boundsResult == BOUNDS_INSIDE && box->x1 - box->x0 < kUnclippedExtent &&
                           box->y1 - box->y0 < kUnclippedExtent;
    const int32_t clip[4] = {box->x0, box->y0, box->x1, box->y1};
    // The tolerance must be set before flattening, since the cached polygon is valid only for a
    // range of tolerances.
    UpdateFlatteningTolerance(context, path, VG_FILL_PATH, box, transform);
    bool rebuilt = false;
    if (!FlattenPathCached(path, context, &rebuilt)) return false;
    DrawTransform copy = *transform;
    ClipPolygon polygon = {&copy, &path->fillPoints, &path->fillContourCounts};
    return ClipLayerAddEdges(surface, level, context->rasterizer, &polygon, unclipped ? nullptr : clip);
}

extern "C" {

void vgClipPathPushTVX(VGPath handle, VGboolean newLevel) {
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    if (!BoundPair(&context, &surface)) return;
    if (HandleType(context, handle) != OBJECT_TYPE_PATH) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return;
    }
    PathObject* path = PathFromHandle(context, handle);
    RefreshClipMatrix(context);
    const MatrixCache* cache = &context->matrixCaches[kClipMatrixIndex];

    // With no level yet, one is opened even for VG_FALSE; on a full stack a request for a new
    // level joins the top one. At depth 2, VG_FALSE selects level 1.
    const bool openLevel = (newLevel != VG_FALSE && surface->clipDepth < SURFACE_MAX_CLIP_LEVELS) ||
                           surface->clipDepth == 0;
    const uint32_t level = openLevel ? surface->clipDepth : surface->clipDepth - 1;
    if (openLevel) {
        ClipLevel* entry = &surface->clipLevels[level];
        // The fill rule is fixed when the level opens; paths that join later do not change it.
        entry->fillRule = context->clipPathFillRule;
        entry->edgeCount = 0;
        entry->vertexCount = 0;
    }

    // Degenerate input leaves a new level without edges (nothing can be drawn through it) and
    // is dropped when it would join the top level; neither is an error.
    bool degenerate = (cache->flags & MATRIX_FLAG_SINGULAR) != 0 || path->segments.count == 0;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    DeviceBox box = {0, 0, 0, 0};
    BoundsClipResult bounds = BOUNDS_EMPTY;
    if (!degenerate) {
        PathBounds(&x, &y, &width, &height, path);
        // The negated comparisons also catch NaN sizes.
        degenerate = !(width > FLT_EPSILON) || !(height > FLT_EPSILON);
    }
    if (!degenerate) {
        const float pathBox[4] = {x, y, x + width, y + height};
        bounds = DeviceBoundsClip(&box, pathBox, context->matrices[kClipMatrixIndex], surface);
        degenerate = bounds == BOUNDS_EMPTY;
    }
    if (degenerate) {
        // The new entry already has zero counts, so raising the depth is enough and the result is
        // known to be empty. When joining, nothing has changed.
        if (openLevel) {
            surface->clipDepth++;
            surface->clipEmpty = 1;
        }
        return;
    }

    DrawTransform transform;
    transform.matrix = context->matrices[kClipMatrixIndex];
    transform.inverse = nullptr;
    transform.scaleFactors = &cache->scaleX;
    transform.flags = cache->flags;
    transform.affine = 1;
    if (!ClipPathPushLevel(path, level, &box, bounds, &transform, context, surface)) {
        // The depth has not been raised yet, so a failed new level stays outside the stack.
        ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
        return;
    }
    if (openLevel) surface->clipDepth++;
    // Runs after the depth change so that the new level is counted; edges joining an edgeless
    // level can also turn `clipEmpty` back to 0.
    RecomputeClipEmpty(surface);
}

void vgClipPathPopTVX(void) {
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    if (!BoundPair(&context, &surface)) return;
    // Popping an empty stack is no error.
    if (surface->clipDepth > 0) PopLevel(surface);
    RecomputeClipEmpty(surface);
}

void vgClipPathClearTVX(void) {
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    if (!BoundPair(&context, &surface)) return;
    while (surface->clipDepth > 0) PopLevel(surface);
    RecomputeClipEmpty(surface);
}

}  // extern "C"
