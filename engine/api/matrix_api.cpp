// The OpenVG matrix functions, which act on the current matrix (see engine/core/matrices.h for
// the storage by rows and the lazy caches). The interface exchanges matrices by columns.
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/engine_globals.h"
#include "engine/core/matrices.h"
#include "engine/geometry/geometry_helpers.h"

extern "C" {

// Writes the caches along with the matrix instead of marking them stale: the identity is its own
// inverse and scales both axes by 1. The flags can therefore be assigned outright, which drops
// both stale bits.
void vgLoadIdentity(void) {
    EngineContext* context = BoundContext();
    if (!context) return;
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EngineMemcpy(context->currentMatrix, kIdentity, sizeof(kIdentity));
    MatrixCache* cache = context->currentMatrixCache;
    EngineMemcpy(cache->inverse, kIdentity, sizeof(kIdentity));
    cache->scaleX = 1.0f;
    cache->scaleY = 1.0f;
    cache->flags = MATRIX_FLAG_IDENTITY;
    ContextRecordError(context, VG_NO_ERROR);
}

void vgLoadMatrix(const VGfloat* m) {
    EngineContext* context = BoundContext();
    if (!context) return;
    if (!IsAlignedPointer(m, 4)) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    float* matrix = context->currentMatrix;
    // Columns become rows: the caller's first three values are the first column, so a translation
    // in m[6] and m[7] lands in matrix[2] and matrix[5].
    matrix[0] = SanitizeFloat(m[0]);
    matrix[1] = SanitizeFloat(m[3]);
    matrix[2] = SanitizeFloat(m[6]);
    matrix[3] = SanitizeFloat(m[1]);
    matrix[4] = SanitizeFloat(m[4]);
    matrix[5] = SanitizeFloat(m[7]);
    if (context->matrixMode == VG_MATRIX_IMAGE_USER_TO_SURFACE) {
        matrix[6] = SanitizeFloat(m[2]);
        matrix[7] = SanitizeFloat(m[5]);
        matrix[8] = SanitizeFloat(m[8]);
    } else {
        // Affine modes: the last row is fixed and the caller's last row is not read.
        matrix[6] = 0.0f;
        matrix[7] = 0.0f;
        matrix[8] = 1.0f;
    }
    // Scale and inverse are left to be recomputed. The identity flag is dropped too, even when the
    // loaded values happen to be an identity.
    context->currentMatrixCache->flags = MATRIX_FLAG_SCALE_STALE | MATRIX_FLAG_INVERSE_STALE;
    ContextRecordError(context, VG_NO_ERROR);
}

void vgGetMatrix(VGfloat* m) {
    EngineContext* context = BoundContext();
    if (!context) return;
    if (!IsAlignedPointer(m, 4)) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    const float* matrix = context->currentMatrix;
    // The transpose of the load: matrix[3], the first value of the second row, goes out as m[1].
    m[0] = matrix[0];
    m[1] = matrix[3];
    m[2] = matrix[6];
    m[3] = matrix[1];
    m[4] = matrix[4];
    m[5] = matrix[7];
    m[6] = matrix[2];
    m[7] = matrix[5];
    m[8] = matrix[8];
    ContextRecordError(context, VG_NO_ERROR);
}

void vgTranslate(VGfloat tx, VGfloat ty) {
    EngineContext* context = BoundContext();
    if (!context) return;
    tx = SanitizeFloat(tx);
    ty = SanitizeFloat(ty);
    float* matrix = context->currentMatrix;
    // M x T(tx, ty); the third row too, so a projective image matrix stays exact.
    for (int row = 0; row < 3; ++row) {
        float* r = matrix + row * 3;
        // Only the third column changes. With a row of 2, 0, 5 and tx 3 the new value is 5 + 2 * 3
        // = 11, so the shift acts before the existing transform.
        r[2] += r[0] * tx + r[1] * ty;
    }
    // The first two columns are untouched, so the cached scales keep their state and only the
    // inverse becomes stale.
    uint32_t* flags = &context->currentMatrixCache->flags;
    *flags = (*flags | MATRIX_FLAG_INVERSE_STALE) & ~MATRIX_FLAG_IDENTITY;
    ContextRecordError(context, VG_NO_ERROR);
}

void vgScale(VGfloat sx, VGfloat sy) {
    EngineContext* context = BoundContext();
    if (!context) return;
    sx = SanitizeFloat(sx);
    sy = SanitizeFloat(sy);
    float* matrix = context->currentMatrix;
    for (int row = 0; row < 3; ++row) {
        matrix[row * 3 + 0] *= sx;
        matrix[row * 3 + 1] *= sy;
    }
    MatrixCache* cache = context->currentMatrixCache;
    // The cached scales follow without a recomputation: an sx of -2 doubles scaleX, since
    // mirroring does not make a scale negative. A scale flag that was already stale stays set
    // below.
    cache->scaleX *= fabsf(sx);
    cache->scaleY *= fabsf(sy);
    cache->flags = (cache->flags | MATRIX_FLAG_INVERSE_STALE) & ~MATRIX_FLAG_IDENTITY;
    ContextRecordError(context, VG_NO_ERROR);
}

}  // extern "C"
