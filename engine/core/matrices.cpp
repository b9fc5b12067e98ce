// The six context matrices (the OpenVG functions that act on the current one are in
// engine/api/matrix_api.cpp). Matrices are stored by rows (sx, shx, tx, shy, sy, ty, w0, w1,
// w2); the interface exchanges them by columns. Each matrix's cache (inverse, absolute scale
// factors) is refreshed lazily before a draw; vgScale keeps the scale factors exact itself, so
// it only marks the inverse stale.
#include "engine/core/matrices.h"

#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/engine_globals.h"
#include "engine/geometry/geometry_helpers.h"

namespace {

const uint32_t kMatrixModeFirst = VG_MATRIX_PATH_USER_TO_SURFACE;
const uint32_t kMatrixModeLast = VG_MATRIX_CLIP_USER_TO_SURFACE_TVX;

// Inverse of one matrix by the given routine; singular keeps the previous inverse contents.
void RefreshInverse(float* matrix, MatrixCache* cache, bool projective) {
    if (!(cache->flags & MATRIX_FLAG_INVERSE_STALE)) return;
    bool inverted;
    if (projective) {
        float inverse[9];
        float det;
        inverted = Matrix3Invert(inverse, &det, matrix);
        if (inverted) EngineMemcpy(cache->inverse, inverse, sizeof(inverse));
    } else {
        float inverse[9];
        inverted = MatrixInvertAffine(inverse, matrix);
        if (inverted) EngineMemcpy(cache->inverse, inverse, sizeof(inverse));
    }
    cache->flags &= ~(MATRIX_FLAG_INVERSE_STALE | MATRIX_FLAG_SINGULAR);
    if (!inverted) cache->flags |= MATRIX_FLAG_SINGULAR;
}


}  // namespace

void RefreshMatrixScale(const float* matrix, MatrixCache* cache) {
    if (!(cache->flags & MATRIX_FLAG_SCALE_STALE)) return;
    if (cache->flags & MATRIX_FLAG_SINGULAR) {
        cache->scaleX = 0.0f;
        cache->scaleY = 0.0f;
    } else {
        float factors[3];
        MatrixScaleFactors(factors, matrix);
        cache->scaleX = fabsf(factors[0]);
        cache->scaleY = fabsf(factors[1]);
    }
    cache->flags &= ~MATRIX_FLAG_SCALE_STALE;
}

void ContextSetMatrixMode(EngineContext* context, uint32_t mode) {
    context->matrixMode = mode;
    if (mode < kMatrixModeFirst || mode > kMatrixModeLast) return;
    uint32_t index = mode - kMatrixModeFirst;
    context->currentMatrix = context->matrices[index];
    context->currentMatrixCache = &context->matrixCaches[index];
    context->currentScaleFactors = &context->matrixCaches[index].scaleX;
    context->currentMatrixFlags = &context->matrixCaches[index].flags;
}

static bool matrixFreshSkipped = true;  // off only in tests: every cache is checked in turn

void RefreshMatrixCachesFreshSkipSet(bool skip) {
    matrixFreshSkipped = skip;
}

void RefreshMatrixCaches(EngineContext* context) {
    // Every draw call refreshes; between draws of a document most matrices stay as they were.
    if (matrixFreshSkipped) {
        uint32_t stale = 0;
        for (uint32_t i = VG_MATRIX_PATH_USER_TO_SURFACE; i <= VG_MATRIX_GLYPH_USER_TO_SURFACE; ++i) {
            stale |= context->matrixCaches[i - kMatrixModeFirst].flags;
        }
        if ((stale & (MATRIX_FLAG_INVERSE_STALE | MATRIX_FLAG_SCALE_STALE)) == 0) return;
    }
    const uint32_t path = VG_MATRIX_PATH_USER_TO_SURFACE - kMatrixModeFirst;
    const uint32_t image = VG_MATRIX_IMAGE_USER_TO_SURFACE - kMatrixModeFirst;
    const uint32_t fill = VG_MATRIX_FILL_PAINT_TO_USER - kMatrixModeFirst;
    const uint32_t stroke = VG_MATRIX_STROKE_PAINT_TO_USER - kMatrixModeFirst;
    const uint32_t glyph = VG_MATRIX_GLYPH_USER_TO_SURFACE - kMatrixModeFirst;
    RefreshInverse(context->matrices[path], &context->matrixCaches[path], false);
    RefreshInverse(context->matrices[fill], &context->matrixCaches[fill], false);
    RefreshInverse(context->matrices[stroke], &context->matrixCaches[stroke], false);
    RefreshInverse(context->matrices[image], &context->matrixCaches[image], true);
    RefreshInverse(context->matrices[glyph], &context->matrixCaches[glyph], false);
    const uint32_t scaleOrder[5] = {path, image, fill, stroke, glyph};
    for (uint32_t i = 0; i < 5; ++i) {
        RefreshMatrixScale(context->matrices[scaleOrder[i]], &context->matrixCaches[scaleOrder[i]]);
    }
}
