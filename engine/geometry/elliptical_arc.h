// Elliptical arcs: conversion from OpenVG's end-point form to the centre form, points and
// derivatives along the arc, the sweep test used for bounds, arc length and the parameter at a
// length, flattening within the draw's tolerance, and re-fitting under an affine matrix.
#ifndef KARVANE_ENGINE_GEOMETRY_ELLIPTICAL_ARC_H
#define KARVANE_ENGINE_GEOMETRY_ELLIPTICAL_ARC_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// A radius at or below this (2^-16) counts as zero.
#define KV_ARC_DEGENERATE_RADIUS 1.5258789e-5f
// The larger radius is kept within this factor (2^24 - 3) of the smaller one, so that the
// unit-frame division and the incremental rotation stay finite in single precision.
#define KV_ARC_MAX_RADIUS_RATIO 16777213.0f
#define KV_ARC_TWO_PI 6.2831855f
#define KV_ARC_PI 3.1415927f

// Centre form. P(a) = (cx, cy) + R(rotation) (rx cos a, ry sin a).
struct ArcRecord {
    float cx;
    float cy;
    float rx;
    float ry;
    float rotation;  // radians; only kept for ArcTransform and the path transform
    float cosRotation;
    float sinRotation;
    float startAngle;  // in [0, 2 pi) unless given as 2 pi or more
    float endAngle;
    uint8_t ccw;  // 1: from startAngle towards increasing angles
};

// Fills every field; negative angles are brought into [0, 2 pi), non-finite ones become 0.
void ArcRecordInit(ArcRecord* out, const float centre[2], uint8_t ccw, float rx, float ry, float rotation,
                   float startAngle, float endAngle);
// Centre form of the arc from p0 to p1 (centre in the frame of p0 and p1). rx and ry are taken
// as given (callers pass absolute values), rotation in radians.
void ArcFromEndpoints(ArcRecord* out, const float p0[2], const float p1[2], bool large, bool ccw, float rx, float ry,
                      float rotation);
void ArcPointAtAngle(float out[2], const ArcRecord* arc, float angle);
// True when the angle lies in the arc's sweep, both ends included.
bool ArcAngleInSweep(const ArcRecord* arc, float angle);
// Angle travelled from startAngle to endAngle in the arc's direction, in [0, 2 pi].
float ArcSweepAngle(const ArcRecord* arc);
// Point and derivative with respect to the normalised parameter t in [0, 1] along the sweep.
void ArcPointAt(float out[2], const ArcRecord* arc, float t);
void ArcTangentAt(float out[2], const ArcRecord* arc, float t);
float ArcSpeed(const ArcRecord* arc, float t);
float ArcLength(const ArcRecord* arc, float t0, float t1);
// Parameter at a length from the start, clamped to [0, 1]; true when Newton converged.
bool ArcParamAtLength(float* t, const ArcRecord* arc, float length);
// Appends the arc's points ({f32 x, f32 y}, growing by 32); appendEnd adds P(endAngle). A failed
// growth sets the array's out-of-memory flag and drops that point.
void ArcFlatten(DynArray* points, const ArcRecord* arc, const FlatteningParams* params, bool appendEnd);
// The arc mapped by the affine matrix m (by rows; the last row is not read).
void ArcTransform(ArcRecord* out, const float m[9], const ArcRecord* arc);

#endif  // KARVANE_ENGINE_GEOMETRY_ELLIPTICAL_ARC_H
