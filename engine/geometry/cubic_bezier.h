// One cubic Bezier segment: point and derivative at a parameter, arc length, the parameter at an
// arc length, de Casteljau splitting and adaptive flattening within the draw's tolerance.
#ifndef KARVANE_ENGINE_GEOMETRY_CUBIC_BEZIER_H
#define KARVANE_ENGINE_GEOMETRY_CUBIC_BEZIER_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/geometry/quad_bezier.h"

struct CubicBezier {
    PointF p0;
    PointF p1;
    PointF p2;
    PointF p3;
    PointF A;  // 3 (-p0 + 3 p1 - 3 p2 + p3): derivative coefficient of t^2
    PointF B;  // 6 (p0 - 2 p1 + p2): derivative coefficient of t
    PointF C;  // 3 (p1 - p0): derivative at t = 0
};

void CubicBezierInit(CubicBezier* c, PointF p0, PointF p1, PointF p2, PointF p3);
void CubicBezierPointAt(PointF* point, const CubicBezier* c, float t);
void CubicBezierTangentAt(PointF* vector, const CubicBezier* c, float t);
// |A t^2 + B t + C|; the integrand of the length.
float CubicBezierSpeed(const CubicBezier* c, float t);
float CubicBezierLength(const CubicBezier* c, float t0, float t1);
// Parameter at arc length s from the start, clamped to [0, 1]; true when Newton converged.
bool CubicBezierParamAtLength(float* t, const CubicBezier* c, float s);
// The part before t and the part after t; both share the joining point exactly.
void CubicBezierSplitHead(CubicBezier* head, const CubicBezier* c, float t);
void CubicBezierSplitTail(CubicBezier* tail, const CubicBezier* c, float t);
// Appends the polyline: p0 first, p3 last when withEnd is set. A failed growth sets the array's
// out-of-memory flag and drops the point.
void CubicBezierFlatten(DynArray* points, const CubicBezier* c, const FlatteningParams* params, bool withEnd);
// Adaptive stepping of one piece (no fold test); reads only the four points.
void CubicBezierFlattenPiece(DynArray* points, const CubicBezier* c, const FlatteningParams* params, bool withEnd);

// x^(-1/3) for finite x > 0, from an exponent-only first guess refined by Newton steps.
float InverseCubeRoot(float x);

#endif  // KARVANE_ENGINE_GEOMETRY_CUBIC_BEZIER_H
