// Helpers for the curve and arc flattening tests: the flattening values an engine context derives
// for a curve quality and a matrix scale, point arrays read back as vectors, and the largest
// distance between a true curve and the polyline a flattener made of it.
#ifndef KARVANE_TESTS_SUPPORT_CURVE_CHECK_H
#define KARVANE_TESTS_SUPPORT_CURVE_CHECK_H

#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <vector>

#include "engine/api/engine_contexts.h"
#include "engine/base/engine_types.h"
#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/engine_globals.h"
#include "engine/raster/draw_setup.h"

namespace curve_check {

struct Point {
    double x;
    double y;
};

// True curve position at a parameter in [0, 1], in double precision.
typedef std::function<Point(double)> CurveFunction;

// A points DynArray owned by a test.
struct PointArray {
    DynArray array;
    PointArray() { DynArrayClear(&array); }
    ~PointArray() { DynArrayFree(&array); }
    PointArray(const PointArray&) = delete;
    PointArray& operator=(const PointArray&) = delete;
    uint32_t Count() const { return array.count; }
    std::vector<Point> Points() const {
        std::vector<Point> out;
        const float* data = static_cast<const float*>(array.elements);
        for (uint32_t i = 0; i < array.count; ++i) out.push_back({data[2 * i], data[2 * i + 1]});
        return out;
    }
    void Reset() { array.count = 0; }
};

// The block UpdateFlatteningTolerance writes for a fill drawn by a fresh context at the given
// curve quality with a path matrix whose larger scale factor is `scale`.
inline FlatteningParams ParamsFor(float quality, float scale) {
    FlatteningParams params = {};
    EXPECT_EQ(EngineInit(), VG_TRUE);
    EXPECT_EQ(EngineConfigSet(VG_CONFIG_FLATTENING_QUALITY_TVX, quality), VG_NO_ERROR);
    EngineContext* context = EngineContextCreate(nullptr);
    EXPECT_NE(context, nullptr);
    if (context != nullptr) {
        const float identity[9] = {scale, 0, 0, 0, scale, 0, 0, 0, 1};
        const float factors[2] = {scale, scale};
        DrawTransform transform = {identity, identity, factors, 0, 1};
        DeviceBox box = {0, 0, 100, 100};
        UpdateFlatteningTolerance(context, nullptr, VG_FILL_PATH, &box, &transform);
        params = context->flatteningParameters;
        EngineContextDestroy(context);
    }
    EngineDone();
    return params;
}

// The block for a bare user-space tolerance, as UpdateFlatteningTolerance derives it.
inline FlatteningParams ParamsForTolerance(float tolerance) {
    EngineContext* context = static_cast<EngineContext*>(EngineCalloc(1, sizeof(EngineContext)));
    context->tolerance = tolerance * tolerance;
    context->flatteningParameters.toleranceSq = -1.0f;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float factors[2] = {1.0f, 1.0f};
    DrawTransform transform = {identity, identity, factors, 0, 1};
    DeviceBox box = {0, 0, 100, 100};
    UpdateFlatteningTolerance(context, nullptr, VG_FILL_PATH, &box, &transform);
    FlatteningParams params = context->flatteningParameters;
    EngineFree(context);
    return params;
}

inline double Distance(Point a, Point b) {
    return hypot(a.x - b.x, a.y - b.y);
}

inline double DistanceToSegment(Point p, Point a, Point b) {
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    double lengthSq = dx * dx + dy * dy;
    double t = lengthSq > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return Distance(p, {a.x + t * dx, a.y + t * dy});
}

// Parameter of the curve point nearest to `vertex`, searching forward from `from` (vertices of
// a flattened curve come in parameter order). Coarse scan, then golden-section refinement.
inline double ParamOfVertex(const CurveFunction& curve, Point vertex, double from, int samples) {
    double step = 1.0 / samples;
    double best = from;
    double bestDistance = Distance(curve(from), vertex);
    // The first local minimum within a sample spacing of the vertex: later ones belong to other
    // passes of the curve near the same point.
    for (double t = from; t <= 1.0 + 1e-12; t += step) {
        double d = Distance(curve(t), vertex);
        double spacing = Distance(curve(t), curve(fmin(1.0, t + step))) + 1e-9;
        if (d < bestDistance) {
            bestDistance = d;
            best = t;
        }
        if (bestDistance <= spacing && d > bestDistance) break;
    }
    double lo = fmax(from, best - step);
    double hi = fmin(1.0, best + step);
    const double golden = 0.6180339887498949;
    for (int i = 0; i < 60; ++i) {
        double m1 = hi - golden * (hi - lo);
        double m2 = lo + golden * (hi - lo);
        if (Distance(curve(m1), vertex) < Distance(curve(m2), vertex)) {
            hi = m2;
        } else {
            lo = m1;
        }
    }
    return 0.5 * (lo + hi);
}

struct Deviation {
    double curveToPolyline;  // largest distance of the curve from its polyline segment
    double vertexOffCurve;   // largest distance of a vertex from the curve
};

// Matches each vertex to a parameter, then measures every stretch of the curve against the
// polyline segment that stands for it.
inline Deviation MeasureDeviation(const CurveFunction& curve, const std::vector<Point>& polyline, int samples = 4096) {
    Deviation result = {0.0, 0.0};
    if (polyline.empty()) return result;
    std::vector<double> params;
    double from = 0.0;
    for (const Point& vertex : polyline) {
        double t = ParamOfVertex(curve, vertex, from, samples);
        result.vertexOffCurve = fmax(result.vertexOffCurve, Distance(curve(t), vertex));
        params.push_back(t);
        from = t;
    }
    for (size_t i = 0; i + 1 < polyline.size(); ++i) {
        const int pieces = 64;
        for (int k = 0; k <= pieces; ++k) {
            double t = params[i] + (params[i + 1] - params[i]) * k / pieces;
            result.curveToPolyline =
                fmax(result.curveToPolyline, DistanceToSegment(curve(t), polyline[i], polyline[i + 1]));
        }
    }
    return result;
}

}  // namespace curve_check

#endif  // KARVANE_TESTS_SUPPORT_CURVE_CHECK_H
