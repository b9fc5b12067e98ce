// Path benchmarks: flattening a long path of cubics and arcs at the default curve quality, and
// appending SVG-sized path data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "engine/base/openvg.h"
#include "engine/core/path_flatten.h"
#include "engine/core/path_object.h"

namespace {

// Alternating cubics and arcs wandering over a 200 x 200 area.
void BuildCurvePath(int segments, std::vector<VGubyte>* commands, std::vector<VGfloat>* values) {
    // The append reads the values in command order with no separators, so each command must push
    // exactly its own count: 2 for the move, 6 for a cubic, 5 for an arc, none for the close.
    commands->push_back(VG_MOVE_TO_ABS);
    values->insert(values->end(), {100.0f, 100.0f});
    for (int i = 0; i < segments; ++i) {
        // Different frequencies in x and y keep the end points from retracing one circle; they
        // stay within 10 to 190, though control points may reach past that.
        float a = static_cast<float>(i) * 0.37f;
        float x = 100.0f + 90.0f * std::cos(a);
        float y = 100.0f + 90.0f * std::sin(1.3f * a);
        if (i % 2 == 0) {
            commands->push_back(VG_CUBIC_TO_ABS);
            values->insert(values->end(), {x + 30.0f, y - 20.0f, x - 25.0f, y + 35.0f, x, y});
        } else {
            // Only odd i arrives here, so i % 4 is 1 or 3: segment 1 is a small counter-clockwise
            // arc, segment 3 a large clockwise one.
            commands->push_back(i % 4 == 1 ? VG_SCCWARC_TO_ABS : VG_LCWARC_TO_ABS);
            values->insert(values->end(), {40.0f, 25.0f, 30.0f, x, y});
        }
    }
    commands->push_back(VG_CLOSE_PATH);
}

// Builds the path once, outside the timing, then flattens that same path in every iteration.
void BM_FlattenCubicsAndArcs(benchmark::State& state) {
    BoundEngine engine;
    if (!engine.Ready()) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    std::vector<VGubyte> commands;
    std::vector<VGfloat> values;
    BuildCurvePath(10000, &commands, &values);
    VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL);
    vgAppendPathData(path, static_cast<VGint>(commands.size()), commands.data(), values.data());
    engine.SetDefaultTolerance();
    uint64_t points = 0;
    for (auto _ : state) {
        PathObject* object = PathFromHandle(engine.context, path);
        // Clearing the flag marks the cached points as stale; otherwise later iterations would
        // time a cache hit instead of a flattening.
        object->flags &= ~static_cast<uint32_t>(PathFlagFlattened);
        bool rebuilt = false;
        if (!FlattenPathCached(object, engine.context, &rebuilt)) {
            state.SkipWithError("out of memory");
            // SkipWithError does not leave a range-based loop by itself; the break does, and the
            // path is still destroyed below.
            break;
        }
        points = object->fillPoints.count;
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
    vgDestroyPath(path);
}
BENCHMARK(BM_FlattenCubicsAndArcs)->Unit(benchmark::kMillisecond);

// One path of an SVG icon or map tile: `segments` lines, curves and arcs appended in one call
// to a fresh path, as the SVG layer does for each element.
void BM_AppendSvgPathData(benchmark::State& state) {
    BoundEngine engine;
    if (!engine.Ready()) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    const int segments = static_cast<int>(state.range(0));
    std::vector<VGubyte> commands;
    std::vector<VGfloat> values;
    commands.push_back(VG_MOVE_TO_ABS);
    values.insert(values.end(), {10.0f, 10.0f});
    // Starts at 1 because the move counts as the first segment: an argument of 16 gives a move, 15
    // drawing segments and a close, 17 commands.
    for (int i = 1; i < segments; ++i) {
        float v = static_cast<float>(i % 97);
        // The smooth cubic of case 3 always follows the cubic of case 2, so it has a previous
        // control point to reflect.
        switch (i % 5) {
            case 0: commands.push_back(VG_LINE_TO_REL); values.insert(values.end(), {v * 0.1f, 1.5f}); break;
            case 1: commands.push_back(VG_HLINE_TO_REL); values.push_back(2.0f); break;
            case 2: commands.push_back(VG_CUBIC_TO_REL); values.insert(values.end(), {1, 2, 3, 2, 4, 0}); break;
            case 3: commands.push_back(VG_SCUBIC_TO_REL); values.insert(values.end(), {3, -2, 4, 0}); break;
            default: commands.push_back(VG_SCCWARC_TO_REL); values.insert(values.end(), {3, 2, 10, 5, 1}); break;
        }
    }
    commands.push_back(VG_CLOSE_PATH);
    for (auto _ : state) {
        // Creation and destruction are timed along with the append; destroying the path here keeps
        // paths from piling up over the iterations.
        VGPath path =
            vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL);
        vgAppendPathData(path, static_cast<VGint>(commands.size()), commands.data(), values.data());
        vgDestroyPath(path);
    }
    // Items are commands, including the move and the close, unlike the flattening benchmark, which
    // counts only its 10000 curves.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(commands.size()));
}
BENCHMARK(BM_AppendSvgPathData)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
