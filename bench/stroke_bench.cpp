// Stroker benchmarks: a long dashed curve with round caps and joins, and 2,000 short segments of
// width 1 (hatching). Both stroke an already flattened path, so they time the stroker and the
// dasher alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "engine/base/openvg.h"
#include "engine/core/path_object.h"
#include "engine/raster/draw_workers.h"
#include "engine/raster/stroker.h"

namespace {

// Times StrokePath on geometry prepared beforehand. Each benchmark binds an engine, builds a
// flattened path, sets the stroke parameters and then calls this loop, which converts the path to
// a polyline once and strokes it repeatedly. The parameters must be set before the call, because
// the points per radian are computed here from the context's line width and tolerance. Results
// stay in the context's strokerOutput, from which the two counters are read after the last
// iteration.
void StrokeLoop(benchmark::State& state, BoundEngine& engine, PathObject* path) {
    StrokePolyline polyline;
    StrokePolylineFromPath(&polyline, path);
    float pointsPerRadian =
        StrokePointsPerRadian(engine.context->flatteningParameters.tolerance, engine.context->lineWidth);
    for (auto _ : state) {
        if (!StrokePath(engine.context, &polyline, pointsPerRadian)) {
            state.SkipWithError("stroke failed");
            break;
        }
        benchmark::DoNotOptimize(engine.context->strokerOutput.strokePoints.count);
    }
    state.counters["outline_points"] = engine.context->strokerOutput.strokePoints.count;
    state.counters["polygons"] = engine.context->strokerOutput.strokeContourCounts.count;
}

// A spiral of 400 cubic segments (about 12,000 units long) dashed (6, 4), width 3, round caps
// and joins: about 1,200 dash pieces over flattened curves.
void BM_LongDashedRoundStroke(benchmark::State& state) {
    BoundEngine engine;
    if (!engine.Ready()) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    // The path starts at the centre (128, 128), so the first cubic runs from there out to the
    // spiral; each later one starts where the previous one ended.
    std::vector<VGubyte> commands = {VG_MOVE_TO_ABS};
    std::vector<VGfloat> values = {128.0f, 128.0f};
    for (int i = 1; i <= 400; ++i) {
        // Each segment turns 0.35 radians and moves 0.28 outwards. For i = 400 the radius r1 is
        // 116, and control points at 1.05 times that reach 121.8 from the centre, so the spiral
        // stays within 0 to 256.
        float a0 = static_cast<float>(i - 1) * 0.35f;
        float a1 = static_cast<float>(i) * 0.35f;
        float r0 = 4.0f + 0.28f * static_cast<float>(i - 1);
        float r1 = 4.0f + 0.28f * static_cast<float>(i);
        // The control points lie 0.06 radians either side of the middle angle: for i = 1 that is
        // 0.175, giving 0.115 and 0.235.
        float am = 0.5f * (a0 + a1);
        commands.push_back(VG_CUBIC_TO_ABS);
        values.insert(values.end(), {128.0f + r0 * std::cos(am - 0.06f) * 1.05f, 128.0f + r0 * std::sin(am - 0.06f) * 1.05f,
                                     128.0f + r1 * std::cos(am + 0.06f) * 1.05f, 128.0f + r1 * std::sin(am + 0.06f) * 1.05f,
                                     128.0f + r1 * std::cos(a1), 128.0f + r1 * std::sin(a1)});
    }
    PathObject* path = engine.FlattenedPath(commands, values);
    if (path == nullptr) {
        state.SkipWithError("path set-up failed");
        return;
    }
    vgSetf(VG_STROKE_LINE_WIDTH, 3.0f);
    vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_ROUND);
    vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_ROUND);
    // 6 units drawn, then 4 skipped; the count passed below must match the array's length.
    const VGfloat pattern[2] = {6.0f, 4.0f};
    vgSetfv(VG_STROKE_DASH_PATTERN, 2, pattern);
    StrokeLoop(state, engine, path);
}
BENCHMARK(BM_LongDashedRoundStroke);

// 2,000 separate segments 3 units long at varying angles, width 1, butt caps.
void BM_ShortSegmentsWidthOne(benchmark::State& state) {
    BoundEngine engine;
    if (!engine.Ready()) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    std::vector<VGubyte> commands;
    std::vector<VGfloat> values;
    for (int i = 0; i < 2000; ++i) {
        // A grid of 50 columns and 40 rows: i = 57 falls in column 7 of row 1, at x = 39, y = 10.
        float x = 4.0f + static_cast<float>(i % 50) * 5.0f;
        float y = 4.0f + static_cast<float>(i / 50) * 6.0f;
        float a = static_cast<float>(i) * 0.7f;
        // A move before every line makes each segment a subpath of its own, so both its ends get
        // caps and no two segments are joined.
        commands.push_back(VG_MOVE_TO_ABS);
        commands.push_back(VG_LINE_TO_ABS);
        values.insert(values.end(), {x, y, x + 3.0f * std::cos(a), y + 3.0f * std::sin(a)});
    }
    PathObject* path = engine.FlattenedPath(commands, values);
    if (path == nullptr) {
        state.SkipWithError("path set-up failed");
        return;
    }
    vgSetf(VG_STROKE_LINE_WIDTH, 1.0f);
    vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_BUTT);
    vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_MITER);
    StrokeLoop(state, engine, path);
}
BENCHMARK(BM_ShortSegmentsWidthOne);

}  // namespace

BENCHMARK_MAIN();
