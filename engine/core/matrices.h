// The six context matrices: selection of the current one by VG_MATRIX_MODE and the lazy
// refresh of their cached inverses and scale factors (the OpenVG matrix functions are in
// engine/api/matrix_api.cpp).
#ifndef KARVANE_ENGINE_CORE_MATRICES_H
#define KARVANE_ENGINE_CORE_MATRICES_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// matrixMode = mode; for a mode of 0x1400..0x1405 the current-matrix pointers move to that
// matrix and its cache. Callers check the range first.
void ContextSetMatrixMode(EngineContext* context, uint32_t mode);

// Brings the inverses and scale factors of the path, image, fill-paint, stroke-paint and glyph
// matrices up to date (the clip matrix refreshes its own cache when a clip path is pushed).
void RefreshMatrixCaches(EngineContext* context);
// Test hook: false makes RefreshMatrixCaches check each cache even when none is stale.
void RefreshMatrixCachesFreshSkipSet(bool skip);

// Recomputes a cache's absolute scale factors when they are stale (0 and 0 for a matrix marked
// singular).
void RefreshMatrixScale(const float* matrix, MatrixCache* cache);

#endif  // KARVANE_ENGINE_CORE_MATRICES_H
