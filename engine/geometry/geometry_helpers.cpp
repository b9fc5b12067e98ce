// Box, line and matrix helpers. Single precision throughout except MatrixInvertAffine, whose
// determinant and products are taken in double so that near-singular user matrices keep their
// inverse accurate enough for paint sampling.
#include "engine/geometry/geometry_helpers.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include "engine/base/engine_utils.h"

namespace {

// Extents compared in 64 bits so that boxes near the i32 limits cannot overflow.
bool AxisOverlaps(int32_t aLo, int32_t aHi, int32_t bLo, int32_t bHi) {
    int64_t extents = (static_cast<int64_t>(aHi) - aLo) + (static_cast<int64_t>(bHi) - bLo);
    int64_t centres = (static_cast<int64_t>(bLo) + bHi) - (static_cast<int64_t>(aLo) + aHi);
    if (centres < 0) centres = -centres;
    return extents > centres;
}

// One axis of BoxIntersect: false when the range is empty.
bool AxisIntersect(int32_t* outLo, int32_t* outHi, int32_t aLo, int32_t aHi, int32_t bLo, int32_t bHi) {
    int32_t lo = aLo > bLo ? aLo : bLo;
    int32_t firstHi = aLo < bLo ? aHi : bHi;  // the box that starts first (b on a tie)
    if (lo >= firstHi) return false;
    *outLo = lo;
    *outHi = aHi < bHi ? aHi : bHi;
    return true;
}

// Swaps rows i and j of the n x n matrix a.
void SwapRows(float* a, int n, int i, int j) {
    for (int c = 0; c < n; ++c) {
        float t = a[i * n + c];
        a[i * n + c] = a[j * n + c];
        a[j * n + c] = t;
    }
}

// Swaps columns i and j of the n x n matrix a.
void SwapColumns(float* a, int n, int i, int j) {
    for (int r = 0; r < n; ++r) {
        float t = a[r * n + i];
        a[r * n + i] = a[r * n + j];
        a[r * n + j] = t;
    }
}

// In-place Gauss-Jordan inversion of an n x n matrix (n <= 5) with full pivoting. The pivot of
// step k is moved to (k, k) by a row and a column swap; undoing them afterwards turns the
// inverse of the permuted matrix into the inverse of the original.
bool GaussJordanInvert(float* a, float* det, int n) {
    int rowSwap[5];
    int columnSwap[5];
    float determinant = 1.0f;
    for (int k = 0; k < n; ++k) {
        int pivotRow = k;
        int pivotColumn = k;
        float best = fabsf(a[k * n + k]);
        for (int r = k; r < n; ++r) {
            for (int c = k; c < n; ++c) {
                float magnitude = fabsf(a[r * n + c]);
                if (magnitude > best) {
                    best = magnitude;
                    pivotRow = r;
                    pivotColumn = c;
                }
            }
        }
        if (!(best != 0.0f)) {  // also refuses a NaN pivot, which would poison every entry
            *det = 0.0f;
            return false;
        }
        rowSwap[k] = pivotRow;
        columnSwap[k] = pivotColumn;
        if (pivotRow != k) {
            SwapRows(a, n, k, pivotRow);
            determinant = -determinant;
        }
        if (pivotColumn != k) {
            SwapColumns(a, n, k, pivotColumn);
            determinant = -determinant;
        }
        float pivot = a[k * n + k];
        determinant *= pivot;
        float reciprocal = 1.0f / pivot;
        a[k * n + k] = 1.0f;
        for (int c = 0; c < n; ++c) a[k * n + c] *= reciprocal;
        for (int r = 0; r < n; ++r) {
            if (r == k) continue;
            float factor = a[r * n + k];
            a[r * n + k] = 0.0f;
            for (int c = 0; c < n; ++c) a[r * n + c] -= a[k * n + c] * factor;
        }
    }
    // A row swap of the input is a column swap of its inverse and vice versa.
    for (int k = n - 1; k >= 0; --k) {
        if (columnSwap[k] != k) SwapRows(a, n, k, columnSwap[k]);
        if (rowSwap[k] != k) SwapColumns(a, n, k, rowSwap[k]);
    }
    *det = determinant;
    return true;
}

// Summed in double: the squares of float entries neither overflow nor underflow there, so a
// badly conditioned matrix (entries near 1e30 next to entries near 1) keeps a finite norm.
float FrobeniusNorm3(const float m[9]) {
    double sum = 0.0;
    for (int i = 0; i < 9; ++i) sum += static_cast<double>(m[i]) * m[i];
    return static_cast<float>(sqrt(sum));
}

void Transpose3(float out[9], const float m[9]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[c * 3 + r] = m[r * 3 + c];
}

// out = a^T b for 3x3 matrices.
void MultiplyTransposed3(float out[9], const float a[9], const float b[9]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[r * 3 + c] = a[0 * 3 + r] * b[0 * 3 + c] + a[1 * 3 + r] * b[1 * 3 + c] + a[2 * 3 + r] * b[2 * 3 + c];
        }
    }
}

// Power of two that brings the largest entry of a 3x3 matrix near 1, so that the Frobenius
// norms of the polar iteration neither overflow nor underflow. 1 for matrices already in a
// safe range (the common case is then computed exactly as written).
float PolarPrescale(const float m[9]) {
    float largest = 0.0f;
    for (int i = 0; i < 9; ++i) {
        float magnitude = fabsf(m[i]);
        if (magnitude > largest) largest = magnitude;
    }
    const float kHigh = 1099511627776.0f;       // 2^40
    const float kLow = 1.0f / 1099511627776.0f;  // 2^-40
    float scale = 1.0f;
    if (!(largest < FLT_MAX)) return scale;  // infinite or NaN: nothing sensible to do
    for (int i = 0; i < 8 && largest * scale > kHigh; ++i) scale *= kLow;
    for (int i = 0; i < 8 && largest > 0.0f && largest * scale < kLow; ++i) scale *= kHigh;
    return scale;
}

// Bound on the Newton steps of the polar decomposition: it converges quadratically, so this
// only stops input for which the norm test never settles.
const int kPolarMaxSteps = 64;
// Bound on the QL iterations per eigenvalue (EISPACK gives up after 30).
const int kEigenMaxIterations = 64;

}  // namespace

float Hypotenuse(float a, float b) {
    a = fabsf(a);
    b = fabsf(b);
    if (a < b) {
        float t = a;
        a = b;
        b = t;
    }
    if (!(a > 0.0f)) return a + b;  // 0, or NaN passed on
    float ratio = b / a;
    return a * sqrtf(1.0f + ratio * ratio);
}

bool BoxOverlaps(const DeviceBox* a, const DeviceBox* b) {
    return AxisOverlaps(a->x0, a->x1, b->x0, b->x1) && AxisOverlaps(a->y0, a->y1, b->y0, b->y1);
}

bool BoxIntersect(DeviceBox* out, const DeviceBox* a, const DeviceBox* b) {
    return AxisIntersect(&out->x0, &out->x1, a->x0, a->x1, b->x0, b->x1) &&
           AxisIntersect(&out->y0, &out->y1, a->y0, a->y1, b->y0, b->y1);
}

bool LineIntersect(float out[2], LineIntersectKind* kind, const float lineA[4], const float lineB[4]) {
    float deltaX = lineB[0] - lineA[0];
    float deltaY = lineB[1] - lineA[1];
    float k = lineB[2] * lineA[3] - lineB[3] * lineA[2];
    if (fabsf(k) > FLT_EPSILON) {
        *kind = LINES_CROSS;
        out[0] = (lineB[2] * deltaY - lineB[3] * deltaX) / k;
        out[1] = (lineA[2] * deltaY - lineA[3] * deltaX) / k;
        return true;
    }
    if (fabsf(deltaY * lineA[2] - deltaX * lineA[3]) <= FLT_EPSILON) {
        *kind = LINES_COLLINEAR;
        return true;
    }
    *kind = LINES_PARALLEL;
    return false;
}

bool MatrixIsRightAngleRotation(const float m[9]) {
    static const float kTargets[4][4] = {
        {1.0f, 0.0f, 0.0f, 1.0f},
        {-1.0f, 0.0f, 0.0f, -1.0f},
        {0.0f, 1.0f, -1.0f, 0.0f},
        {0.0f, -1.0f, 1.0f, 0.0f},
    };
    const float entries[4] = {m[0], m[1], m[3], m[4]};
    for (int t = 0; t < 4; ++t) {
        bool match = true;
        for (int i = 0; i < 4 && match; ++i) match = fabsf(entries[i] - kTargets[t][i]) <= FLT_EPSILON;
        if (match) return true;
    }
    return false;
}

bool MatrixInvertAffine(float out[9], const float m[9]) {
    double a00 = m[0], a01 = m[1], a02 = m[2];
    double a10 = m[3], a11 = m[4], a12 = m[5];
    double det = a00 * a11 - a01 * a10;
    if (det == 0.0) {
        static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        memcpy(out, kIdentity, sizeof(kIdentity));
        return false;
    }
    double i = 1.0 / det;
    double b00 = a11 * i, b01 = -a01 * i;
    double b10 = -a10 * i, b11 = a00 * i;
    double b02 = -a02 * b00 - a12 * b01;
    double b12 = -a02 * b10 - a12 * b11;
    out[0] = static_cast<float>(b00);
    out[1] = static_cast<float>(b01);
    out[2] = static_cast<float>(b02);
    out[3] = static_cast<float>(b10);
    out[4] = static_cast<float>(b11);
    out[5] = static_cast<float>(b12);
    out[6] = 0.0f;
    out[7] = 0.0f;
    out[8] = 1.0f;
    return true;
}

bool Matrix3Invert(float out[9], float* det, const float m[9]) {
    if (out != m) memcpy(out, m, 9 * sizeof(float));
    return GaussJordanInvert(out, det, 3);
}

bool Matrix5Invert(float out[25], float* det, const float m[25]) {
    if (out != m) memcpy(out, m, 25 * sizeof(float));
    return GaussJordanInvert(out, det, 5);
}

void MatrixPolarDecompose(float u[9], float* det, float s[9], const float m[9]) {
    const float tau = sqrtf(3.0f) * (1.0f + FLT_EPSILON);
    // U is the same for any positive multiple of m, so the iteration may run on a rescaled
    // copy; S is formed from m itself.
    float current[9];
    float prescale = PolarPrescale(m);
    for (int i = 0; i < 9; ++i) current[i] = m[i] * prescale;
    float norm = FrobeniusNorm3(current);
    float determinant = 0.0f;
    for (int step = 0; step < kPolarMaxSteps; ++step) {
        float transposed[9];
        float inverse[9];
        Transpose3(transposed, current);
        if (!Matrix3Invert(inverse, &determinant, transposed)) {
            determinant = 0.0f;  // singular: no meaningful orthogonal factor, keep what we have
            break;
        }
        float gamma = sqrtf(FrobeniusNorm3(inverse) / norm);
        float inverseGamma = 1.0f / gamma;
        for (int i = 0; i < 9; ++i) current[i] = 0.5f * (gamma * current[i] + inverse[i] * inverseGamma);
        float previous = norm;
        norm = FrobeniusNorm3(current);
        // Every singular value is at least 1 after the first step, so from then on the norm
        // falls towards sqrt(3). The input itself may have a smaller norm (singular values
        // below 1), so the first step is not compared with it.
        if (step > 0 && !(norm < previous)) break;
        if (!(norm > tau) || !(norm < FLT_MAX)) break;
    }
    memcpy(u, current, sizeof(current));
    *det = determinant;
    float ut_m[9];
    float mt_u[9];
    MultiplyTransposed3(ut_m, current, m);
    MultiplyTransposed3(mt_u, m, current);
    for (int i = 0; i < 9; ++i) s[i] = 0.5f * (ut_m[i] + mt_u[i]);
}

void SymmetricEigen3(float pair0[2], float pair1[2], float pair2[2], float vec0[3], float vec1[3], float vec2[3],
                     const float a[9]) {
    float d[3];
    float e[3];
    float z[3][3];  // z[row][column]; column k is eigenvector k
    float a00 = a[0], a01 = a[1], a02 = a[2], a11 = a[4], a12 = a[5], a22 = a[8];
    if (a02 != 0.0f) {
        // One Householder reflection of rows and columns 1 and 2 makes the matrix tridiagonal.
        float r = sqrtf(a01 * a01 + a02 * a02);
        float c = a01 / r;
        float sn = a02 / r;
        float q = (a22 - a11) * sn + 2.0f * c * a12;
        d[0] = a00;
        d[1] = a11 + q * sn;
        d[2] = a22 - q * sn;
        e[0] = r;
        e[1] = a12 - q * c;
        e[2] = 0.0f;
        float zInit[3][3] = {{1, 0, 0}, {0, c, sn}, {0, sn, -c}};
        memcpy(z, zInit, sizeof(z));
    } else {
        d[0] = a00;
        d[1] = a11;
        d[2] = a22;
        e[0] = a01;
        e[1] = a12;
        e[2] = 0.0f;
        float zInit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        memcpy(z, zInit, sizeof(z));
    }

    // Implicit QL with shifts (EISPACK tql2). e[2] stays 0, so the search for a negligible
    // off-diagonal entry always ends at index 2 at the latest, also for NaN input.
    const int n = 3;
    float f = 0.0f;
    float tst = 0.0f;
    for (int l = 0; l < n; ++l) {
        float candidate = fabsf(d[l]) + fabsf(e[l]);
        if (candidate > tst) tst = candidate;
        int m = l;
        while (m < n - 1 && !(fabsf(e[m]) <= FLT_EPSILON * tst)) ++m;
        if (m > l) {
            for (int iteration = 0; iteration < kEigenMaxIterations; ++iteration) {
                float g = d[l];
                float p = (d[l + 1] - g) / (2.0f * e[l]);
                float r = Hypotenuse(p, 1.0f);
                if (p < 0.0f) r = -r;
                d[l] = e[l] / (p + r);
                d[l + 1] = e[l] * (p + r);
                float dl1 = d[l + 1];
                float h = g - d[l];
                for (int i = l + 2; i < n; ++i) d[i] -= h;
                f += h;

                p = d[m];
                float c = 1.0f, c2 = 1.0f, c3 = 1.0f;
                float el1 = e[l + 1];
                float sn = 0.0f, s2 = 0.0f;
                for (int i = m - 1; i >= l; --i) {
                    c3 = c2;
                    c2 = c;
                    s2 = sn;
                    g = c * e[i];
                    h = c * p;
                    r = Hypotenuse(p, e[i]);
                    e[i + 1] = sn * r;
                    sn = e[i] / r;
                    c = p / r;
                    p = c * d[i] - sn * g;
                    d[i + 1] = h + sn * (c * g + sn * d[i]);
                    for (int k = 0; k < n; ++k) {
                        h = z[k][i + 1];
                        z[k][i + 1] = sn * z[k][i] + c * h;
                        z[k][i] = c * z[k][i] - sn * h;
                    }
                }
                p = -sn * s2 * c3 * el1 * e[l] / dl1;
                e[l] = sn * p;
                d[l] = c * p;
                if (!(fabsf(e[l]) > FLT_EPSILON * tst)) break;
            }
        }
        d[l] = d[l] + f;
        e[l] = 0.0f;
    }

    float* pairs[3] = {pair0, pair1, pair2};
    float* vectors[3] = {vec0, vec1, vec2};
    for (int k = 0; k < 3; ++k) {
        pairs[k][0] = d[k];
        pairs[k][1] = e[k];
        for (int row = 0; row < 3; ++row) vectors[k][row] = z[row][k];
    }
}

void MatrixScaleFactors(float out[3], const float m[9]) {
    if (fabsf(m[1]) <= FLT_EPSILON && fabsf(m[3]) <= FLT_EPSILON) {
        out[0] = m[0];
        out[1] = m[4];
        out[2] = 1.0f;
        return;
    }
    const float a[9] = {m[0], m[1], 0.0f, m[3], m[4], 0.0f, 0.0f, 0.0f, 1.0f};
    float u[9];
    float s[9];
    float det;
    MatrixPolarDecompose(u, &det, s, a);
    float pairs[3][2];
    float vectors[3][3];
    SymmetricEigen3(pairs[0], pairs[1], pairs[2], vectors[0], vectors[1], vectors[2], s);
    // Sanitised so that a degenerate input cannot hand NaN to the tolerance computations.
    out[0] = SanitizeFloat(pairs[0][0]);
    out[1] = SanitizeFloat(pairs[1][0]);
    out[2] = SanitizeFloat(pairs[2][0]);
}

VGErrorCode MatrixDecompose(const float m[9], float* angle, float* scaleX, float* scaleY) {
    if (!IsAlignedPointer(m, 4)) return VG_ILLEGAL_ARGUMENT_ERROR;
    if ((angle && !IsAlignedPointer(angle, 4)) || (scaleX && !IsAlignedPointer(scaleX, 4)) ||
        (scaleY && !IsAlignedPointer(scaleY, 4)))
        return VG_ILLEGAL_ARGUMENT_ERROR;
    float sx = SanitizeFloat(m[0]);
    float shy = SanitizeFloat(m[1]);
    float shx = SanitizeFloat(m[3]);
    float sy = SanitizeFloat(m[4]);
    float resultAngle = 0.0f;
    float resultX = sx;
    float resultY = sy;
    if (!(fabsf(shx) <= FLT_EPSILON && fabsf(shy) <= FLT_EPSILON)) {
        const float a[9] = {sx, shx, 0.0f, shy, sy, 0.0f, 0.0f, 0.0f, 1.0f};
        float u[9];
        float s[9];
        float det;
        MatrixPolarDecompose(u, &det, s, a);
        resultAngle = SanitizeFloat(atan2f(u[3], u[0]));
        float pairs[3][2];
        float vectors[3][3];
        SymmetricEigen3(pairs[0], pairs[1], pairs[2], vectors[0], vectors[1], vectors[2], s);
        resultX = SanitizeFloat(pairs[0][0]);
        resultY = SanitizeFloat(pairs[1][0]);
    }
    if (angle) *angle = resultAngle;
    if (scaleX) *scaleX = resultX;
    if (scaleY) *scaleY = resultY;
    return VG_NO_ERROR;
}

float FloatStepDown(float value) {
    if (value != value) return value;  // NaN
    if (value == 0.0f) {
        const uint32_t smallestNegative = 0x80000001u;
        float result;
        memcpy(&result, &smallestNegative, sizeof(result));
        return result;
    }
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    if (value > 0.0f) {
        bits -= 1;  // +infinity becomes the largest finite float
    } else if (bits != 0xFF800000u) {
        bits += 1;  // a larger magnitude is a lower negative value; -infinity stays
    }
    float result;
    memcpy(&result, &bits, sizeof(result));
    return result;
}
