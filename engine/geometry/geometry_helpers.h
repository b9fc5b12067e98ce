// Small numeric helpers shared by the engine: the overflow-safe hypotenuse, integer box overlap
// and intersection, line intersection, matrix inversion (affine, 3x3, 5x5), polar and symmetric
// eigen decomposition, and on top of them the scale factors of a matrix and MatrixDecompose.
// Matrices are stored by rows. Nothing here allocates or keeps state.
#ifndef KARVANE_ENGINE_GEOMETRY_GEOMETRY_HELPERS_H
#define KARVANE_ENGINE_GEOMETRY_GEOMETRY_HELPERS_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"

// Values as used by the stroker's joins (not 0..2).
enum LineIntersectKind : int32_t {
    LINES_PARALLEL = 0,
    LINES_CROSS = 2,
    LINES_COLLINEAR = 12,
};

// sqrt(a^2 + b^2) scaled by the larger magnitude, so neither square can overflow; NaN in gives
// NaN out.
float Hypotenuse(float a, float b);
// True when the boxes share area; boxes that only touch do not overlap.
bool BoxOverlaps(const DeviceBox* a, const DeviceBox* b);
// Intersection of two boxes; false when it is empty (out is then unspecified).
bool BoxIntersect(DeviceBox* out, const DeviceBox* a, const DeviceBox* b);
// Lines are {px, py, dx, dy}. Crossing: out = parameters along A and along B, kind CROSS, true.
// B's point on A: kind COLLINEAR, out unchanged, true. Otherwise kind PARALLEL, false.
bool LineIntersect(float out[2], LineIntersectKind* kind, const float lineA[4], const float lineB[4]);
// The upper-left 2x2 part is a rotation by a multiple of 90 degrees (within FLT_EPSILON).
bool MatrixIsRightAngleRotation(const float m[9]);
// Inverse of the affine part, computed in double; false with the identity when singular.
bool MatrixInvertAffine(float out[9], const float m[9]);
// Gauss-Jordan with full pivoting; false with det 0 when singular (out unspecified then).
bool Matrix3Invert(float out[9], float* det, const float m[9]);
bool Matrix5Invert(float out[25], float* det, const float m[25]);
// m = U S with U orthogonal, S symmetric (scaled Newton iteration). det has the sign of det m.
void MatrixPolarDecompose(float u[9], float* det, float s[9], const float m[9]);
// Eigenvalues (pair k = {value, 0}) and eigenvectors of a symmetric 3x3 matrix, unsorted;
// only the upper triangle is read.
void SymmetricEigen3(float pair0[2], float pair1[2], float pair2[2], float vec0[3], float vec1[3], float vec2[3],
                     const float a[9]);
// Singular values of the upper-left 2x2 part, and 1. Shear-free matrices give their diagonal
// with signs kept.
void MatrixScaleFactors(float out[3], const float m[9]);
// Splits a matrix given in OpenVG column order into a rotation angle and two scales. Only
// VG_ILLEGAL_ARGUMENT_ERROR for bad pointers (null outputs are skipped); records nothing.
VGErrorCode MatrixDecompose(const float m[9], float* angle, float* scaleX, float* scaleY);

// The next float below `value` (one unit in the last place toward -infinity), so a length
// walk that makes no progress by subtraction still advances: +0.0 and -0.0 give the smallest
// negative subnormal, never NaN. NaN and -infinity are returned unchanged.
float FloatStepDown(float value);

#endif  // KARVANE_ENGINE_GEOMETRY_GEOMETRY_HELPERS_H
