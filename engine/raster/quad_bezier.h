// One quadratic Bezier segment: point and derivative at a parameter, arc length, the parameter
// at an arc length, and adaptive flattening into a polyline within the draw's tolerance. Also the
// point type and the point-appending rule shared by every curve and arc flattener.
#ifndef KARVANE_ENGINE_RASTER_QUAD_BEZIER_H
#define KARVANE_ENGINE_RASTER_QUAD_BEZIER_H

#include <stdint.h>

#include "engine/core/engine_types.h"

struct PointF {
    float x;
    float y;
};

// Curves whose control points span less than this are sampled uniformly instead of stepped.
#define KV_BEZIER_DEGENERATION_THRESHOLD 0.0001f
#define KV_MAX_POINTS_TO_FLATTEN_DEGENERATIONS 256
// Upper bound of the adaptive steps of one curve piece. Far more than any curve needs at a
// meaningful tolerance; it only bites when the tolerance is below what single precision can
// resolve (a huge path scale), where the steps then become uniform in the parameter.
#define KV_MAX_FLATTEN_STEPS 4096
// Flattened point arrays grow by this many points.
#define KV_FLATTEN_POINT_GROWTH 32

struct QuadBezier {
    PointF p0;
    PointF p1;
    PointF p2;
    PointF A;  // 2 (p0 - 2 p1 + p2): derivative coefficient of t
    PointF B;  // 2 (p1 - p0): derivative at t = 0
};

void QuadBezierInit(QuadBezier* q, PointF p0, PointF p1, PointF p2);
void QuadBezierPointAt(PointF* point, const QuadBezier* q, float t);
void QuadBezierTangentAt(PointF* vector, const QuadBezier* q, float t);
// |A t + B|; the integrand of the length.
float QuadBezierSpeed(const QuadBezier* q, float t);
float QuadBezierLength(const QuadBezier* q, float t0, float t1);
// Parameter at arc length s from the start, clamped to [0, 1]; true when Newton converged
// (callers use t either way).
bool QuadBezierParamAtLength(float* t, const QuadBezier* q, float s);
// Appends the polyline: p0 first, p2 last when withEnd is set. A failed growth sets the array's
// out-of-memory flag and drops the point.
void QuadBezierFlatten(DynArray* points, const QuadBezier* q, const FlatteningParams* params, bool withEnd);
// The adaptive stepping behind QuadBezierFlatten; reads only the three points of q.
void QuadBezierFlattenSteps(DynArray* points, const QuadBezier* q, const FlatteningParams* params, bool withEnd);

// ---- Shared by the curve and arc flatteners ----------------------------------------------------
// Appends one point (NaN and infinities sanitised, so no non-finite value reaches the fixed-point
// conversion); false (flag set, point dropped) when the array cannot grow.
bool FlattenAppendPoint(DynArray* points, float x, float y);
// Smallest fraction of the remaining curve that adaptive step `step` (0-based) may take: taking
// at least 1 / (KV_MAX_FLATTEN_STEPS - step) of what remains finishes within KV_MAX_FLATTEN_STEPS
// steps whatever the tolerance constants are (zero, tiny or NaN).
float FlattenStepFloor(uint32_t step);

#endif  // KARVANE_ENGINE_RASTER_QUAD_BEZIER_H
