// The periodic memory-recovery pass over an unchanged table: 6,000 paths and 200 paints that were
// built, drawn and trimmed once, then a pass that finds nothing to do (what a repeated draw of a
// large document meets every 1,024 counted calls), and for comparison a pass after every path
// has changed.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"
#include "engine/core/objects.h"

namespace {

struct ManyObjects {
    BoundEngine engine;
    std::vector<VGPath> paths;
    ManyObjects() {
        const VGubyte segments[] = {VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH};
        for (int i = 0; i < 6000; ++i) {
            float x = static_cast<float>(i % 200), y = static_cast<float>(i / 200) * 8.0f;
            const VGfloat values[] = {x, y, x + 3, y - 2, x + 5, y + 4, x + 6, y + 1, x + 1, y + 5};
            VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0,
                                       VG_PATH_CAPABILITY_ALL);
            vgAppendPathData(path, 4, segments, values);
            vgDrawPath(path, VG_FILL_PATH | VG_STROKE_PATH);
            paths.push_back(path);
        }
        for (int i = 0; i < 200; ++i) vgCreatePaint();
        RecoverMemory(engine.context, false);
    }
};

void BM_RecoveryOfUnchangedObjects(benchmark::State& state) {
    ManyObjects objects;
    for (auto _ : state) RecoverMemory(objects.engine.context, false);
}
BENCHMARK(BM_RecoveryOfUnchangedObjects)->Unit(benchmark::kMicrosecond);

void BM_RecoveryAfterEveryPathChanged(benchmark::State& state) {
    ManyObjects objects;
    for (auto _ : state) {
        state.PauseTiming();
        VGfloat minX, minY, width, height;
        for (VGPath path : objects.paths) vgPathBounds(path, &minX, &minY, &width, &height);
        state.ResumeTiming();
        RecoverMemory(objects.engine.context, false);
    }
}
BENCHMARK(BM_RecoveryAfterEveryPathChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
