// Shared set-up of the engine benchmarks: an engine with one bound context and a 256 x 256
// surface for the lifetime of a benchmark, the flattening values of an identity path matrix, and
// a float path built and flattened outside the timed loop.
#ifndef KARVANE_BENCH_BENCH_SUPPORT_H
#define KARVANE_BENCH_BENCH_SUPPORT_H

#include <vector>

#include "engine/api/engine_contexts.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/path_flatten.h"
#include "engine/core/path_object.h"
#include "support/flattening_values.h"

class BoundEngine {
public:
    BoundEngine() {
        EngineInit();
        context = EngineContextCreate(nullptr);
        surface = EngineSurfaceCreate(256, 256, VG_FALSE, VG_FALSE, VG_FALSE);
        EngineMakeCurrent(context, surface);
    }
    ~BoundEngine() {
        EngineMakeCurrent(nullptr, nullptr);
        EngineSurfaceDestroy(surface);
        EngineContextDestroy(context);
        EngineDone();
    }
    BoundEngine(const BoundEngine&) = delete;
    BoundEngine& operator=(const BoundEngine&) = delete;
    bool Ready() const { return context != nullptr && surface != nullptr; }

    // The draw set-up's flattening values for an identity path matrix.
    void SetDefaultTolerance() { SetIdentityFlatteningParams(&context->flatteningParameters, context->tolerance); }

    // Builds and flattens a float path; null when anything failed.
    PathObject* FlattenedPath(const std::vector<VGubyte>& commands, const std::vector<VGfloat>& values) {
        VGPath handle = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0,
                                     VG_PATH_CAPABILITY_ALL);
        vgAppendPathData(handle, static_cast<VGint>(commands.size()), commands.data(), values.data());
        PathObject* path = PathFromHandle(context, handle);
        SetDefaultTolerance();
        bool rebuilt = false;
        if (path == nullptr || !FlattenPathCached(path, context, &rebuilt)) return nullptr;
        return path;
    }

    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
};

#endif  // KARVANE_BENCH_BENCH_SUPPORT_H
