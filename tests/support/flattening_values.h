// The flattening values the draw set-up derives for a squared tolerance under an identity path
// matrix, written straight into a context's block so that tests and benchmarks can flatten or
// stroke a path without drawing it. No GoogleTest here: the benchmarks include it too.
#ifndef KARVANE_TESTS_SUPPORT_FLATTENING_VALUES_H
#define KARVANE_TESTS_SUPPORT_FLATTENING_VALUES_H

#include <math.h>
#include <stdint.h>

#include "engine/base/engine_types.h"

inline void SetIdentityFlatteningParams(FlatteningParams* p, float toleranceSq) {
    float t = sqrtf(toleranceSq);
    p->toleranceSq = toleranceSq;
    p->tolerance = t;
    p->twoSqrtTolerance = 2.0f * sqrtf(t);
    p->threeOverTolerance = 3.0f / t;
    p->twoSqrtThirdTolerance = 2.0f * sqrtf(t / 3.0f);
    p->twoCbrtThirdTolerance = 2.0f * cbrtf(t / 3.0f);
    p->tolerance64 = 64.0f * t;
    p->degenerateSampleCount = static_cast<int32_t>(powf(t, -0.25f) / 3.0f) + 1;
}

#endif  // KARVANE_TESTS_SUPPORT_FLATTENING_VALUES_H
