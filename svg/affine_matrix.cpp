// Affine matrices of the SVG layer and the viewBox transform.
#include "svg/affine_matrix.h"

#include <float.h>
#include <math.h>

#include "engine/geometry/geometry_helpers.h"

// Holds a 2x3 matrix beside a flags byte that lets callers take shortcuts, above all LoadVG, which
// loads an identity without looking at the values. The flags are cautious: a set bit can be relied
// on, while a clear bit proves nothing, since several operations do not test for the property.
// Code that writes the public fields directly must therefore set flags too or call ComputeFlags.
// Data moves to and from the engine through nine-float arrays stored column by column, and
// ViewBoxTransform fills a matrix from a viewBox and a viewport.
AffineMatrix::AffineMatrix(float a00, float a01, float a02, float a10, float a11, float a12)
    : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), flags(0) {
    ComputeFlags();
}

void AffineMatrix::SetIdentity() {
    m00 = 1.0f;
    m01 = 0.0f;
    m02 = 0.0f;
    m10 = 0.0f;
    m11 = 1.0f;
    m12 = 0.0f;
    flags = AFFINE_IDENTITY | AFFINE_SIMILARITY;
}

// Tests values alone, so a rotation by 90 degrees (m01 = -1, m10 = 1) gets 0 here although
// Rotation marks it as a similarity. Identity is not tested either, so Assign from an identity
// matrix gives a copy whose IsIdentity is false, while operator= keeps the flags.
void AffineMatrix::ComputeFlags() {
    flags = (m01 == 0.0f && m10 == 0.0f && fabsf(m00) == fabsf(m11)) ? AFFINE_SIMILARITY : 0;
}

void AffineMatrix::Assign(const AffineMatrix& other) {
    m00 = other.m00;
    m01 = other.m01;
    m02 = other.m02;
    m10 = other.m10;
    m11 = other.m11;
    m12 = other.m12;
    ComputeFlags();
}

AffineMatrix AffineMatrix::FromVG(VGMatrixMode mode) {
    AffineMatrix result;
    result.AssignFromVG(mode);
    return result;
}

void AffineMatrix::AssignFromVG(VGMatrixMode mode) {
    // Identity in case the engine writes nothing (no current context).
    VGfloat m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // vgGetMatrix reads the matrix of the current mode, so the mode must be selected first. It
    // stays selected after the call.
    vgSeti(VG_MATRIX_MODE, mode);
    vgGetMatrix(m);
    // The engine stores columns one after another, so m[1] is the second row's first value and
    // m[6], m[7] are the offsets. The bottom row m[2], m[5], m[8] is not kept.
    m00 = m[0];
    m10 = m[1];
    m01 = m[3];
    m11 = m[4];
    m02 = m[6];
    m12 = m[7];
    ComputeFlags();
}

float AffineMatrix::Determinant() const {
    return m00 * m11 - m01 * m10;
}

void AffineMatrix::Decompose(float* angle, float* scale1, float* scale2) const {
    const float engineForm[9] = {m00, m10, 0.0f, m01, m11, 0.0f, m02, m12, 1.0f};
    MatrixDecompose(engineForm, angle, scale1, scale2);
}

AffineMatrix AffineMatrix::Translation(float tx, float ty) {
    AffineMatrix result;
    result.SetTranslation(tx, ty);
    return result;
}

AffineMatrix AffineMatrix::Translation(Point2 p) {
    return Translation(p.x, p.y);
}

AffineMatrix AffineMatrix::NegTranslation(Point2 p) {
    return Translation(-p.x, -p.y);
}

void AffineMatrix::SetTranslation(float tx, float ty) {
    m00 = 1.0f;
    m01 = 0.0f;
    m02 = tx;
    m10 = 0.0f;
    m11 = 1.0f;
    m12 = ty;
    flags = (tx == 0.0f && ty == 0.0f) ? (AFFINE_IDENTITY | AFFINE_SIMILARITY) : AFFINE_SIMILARITY;
}

AffineMatrix AffineMatrix::Rotation(float radians) {
    float sine;
    float cosine;
    sincosf(radians, &sine, &cosine);
    AffineMatrix result;
    result.m00 = cosine;
    result.m01 = -sine;
    result.m02 = 0.0f;
    result.m10 = sine;
    result.m11 = cosine;
    result.m12 = 0.0f;
    // Only an angle of exactly 0 counts as the identity. A full turn in float leaves a tiny sine,
    // so it is marked as a similarity only.
    result.flags = radians == 0.0f ? (AFFINE_IDENTITY | AFFINE_SIMILARITY) : AFFINE_SIMILARITY;
    return result;
}

AffineMatrix AffineMatrix::Scale(float sx, float sy) {
    AffineMatrix result;
    result.m00 = sx;
    result.m01 = 0.0f;
    result.m02 = 0.0f;
    result.m10 = 0.0f;
    result.m11 = sy;
    result.m12 = 0.0f;
    // Equal factors are needed for the similarity flag here, so a mirror such as (2, -2) gets 0,
    // though ComputeFlags would accept it.
    if (sx != sy) {
        result.flags = 0;
    } else if (sx == 1.0f) {
        result.flags = AFFINE_IDENTITY | AFFINE_SIMILARITY;
    } else {
        result.flags = AFFINE_SIMILARITY;
    }
    return result;
}

AffineMatrix AffineMatrix::ScaleTranslate(Point2 t, float sx, float sy) {
    AffineMatrix result;
    result.m00 = sx;
    result.m01 = 0.0f;
    result.m02 = t.x;
    result.m10 = 0.0f;
    result.m11 = sy;
    result.m12 = t.y;
    result.flags = sx == sy ? AFFINE_SIMILARITY : 0;
    return result;
}

void AffineMatrix::Multiply(const AffineMatrix& other) {
    // All six results are computed before any field is written, because later rows still read the
    // old values. This also lets a matrix be multiplied by itself.
    float a00 = m00 * other.m00 + m01 * other.m10;
    float a01 = m00 * other.m01 + m01 * other.m11;
    float a02 = m00 * other.m02 + m01 * other.m12 + m02;
    float a10 = m10 * other.m00 + m11 * other.m10;
    float a11 = m10 * other.m01 + m11 * other.m11;
    float a12 = m10 * other.m02 + m11 * other.m12 + m12;
    m00 = a00;
    m01 = a01;
    m02 = a02;
    m10 = a10;
    m11 = a11;
    m12 = a12;
    flags = static_cast<uint8_t>(flags & other.flags);
}

void AffineMatrix::Translate(float tx, float ty) {
    // The offset is added in the target space, unscaled. With a scale of 2, Translate(3, 0) takes
    // x = 1 to 5, while Multiply by Translation(3, 0) would take it to 8.
    m02 += tx;
    m12 += ty;
    if (tx != 0.0f || ty != 0.0f) flags = static_cast<uint8_t>(flags & ~AFFINE_IDENTITY);
}

Point2 AffineMatrix::TransformPoint(Point2 p, bool withTranslation) const {
    Point2 result;
    result.x = m00 * p.x + m01 * p.y;
    result.y = m10 * p.x + m11 * p.y;
    if (withTranslation) {
        result.x += m02;
        result.y += m12;
    }
    return result;
}

void AffineMatrix::LoadVG() const {
    if (IsIdentity()) {
        vgLoadIdentity();
        return;
    }
    // Shear-free matrices go through translate and scale, which the engine keeps exact.
    if (!(fabsf(m01) > FLT_MIN) && !(fabsf(m10) > FLT_MIN)) {
        // Each engine call multiplies on the right, so translate must come before scale to give
        // m00 x + m02. The other order would scale the offset as well.
        vgLoadIdentity();
        vgTranslate(m02, m12);
        vgScale(m00, m11);
        return;
    }
    const VGfloat engineForm[9] = {m00, m10, 0.0f, m01, m11, 0.0f, m02, m12, 1.0f};
    vgLoadMatrix(engineForm);
}

void AffineMatrix::LoadVGMode(VGMatrixMode mode) const {
    vgSeti(VG_MATRIX_MODE, mode);
    LoadVG();
}

namespace {

bool IsFiniteFloat(float value) {
    return value == value && fabsf(value) <= FLT_MAX;
}

// Offset of one axis for its alignment code: min or none 0, mid half the free room, max all.
float AxisOffset(uint8_t code, float size, float scaledViewBoxSize) {
    switch (code) {
        case AXIS_ALIGN_MID:
            // The free room is negative when the scaled viewBox is larger than the viewport, which
            // shifts the content back so that both sides overflow equally.
            return (size - scaledViewBoxSize) * 0.5f;
        case AXIS_ALIGN_MAX:
            return size - scaledViewBoxSize;
        default:
            return 0.0f;
    }
}

}  // namespace

bool ViewBoxTransform(AffineMatrix* out, const ViewportRect& viewBox, const AspectRatio& alignment, float x, float y,
                      float width, float height) {
    float vbX = viewBox.X();
    float vbY = viewBox.Y();
    float vbW = viewBox.Width();
    float vbH = viewBox.Height();
    float sx = 0.0f;
    float sy = 0.0f;
    // The >= comparisons also reject negative and NaN sizes, and the FLT_MIN bound keeps denormal
    // divisors out of the divisions below.
    bool valid = viewBox.Width() >= FLT_MIN && viewBox.Height() >= FLT_MIN && IsFiniteFloat(vbW) &&
                 IsFiniteFloat(vbH);
    if (valid) {
        sx = width / vbW;
        sy = height / vbH;
        valid = IsFiniteFloat(sx) && IsFiniteFloat(sy);
    }
    if (!valid) {
        // No mapping exists; the zero matrix collapses everything so nothing is drawn.
        out->m00 = out->m01 = out->m02 = 0.0f;
        out->m10 = out->m11 = out->m12 = 0.0f;
        out->flags = 0;
        return false;
    }

    uint8_t flags;
    float tx = 0.0f;
    float ty = 0.0f;
    if (alignment.Align() != 0) {
        // Slice takes the larger scale and covers the viewport, meet the smaller and fits inside.
        // A 100 x 50 viewBox in a 200 x 200 viewport has sx = 2 and sy = 4: meet uses 2 and a mid
        // ty of (200 - 100) / 2 = 50, slice uses 4 and a mid tx of (200 - 400) / 2 = -100.
        float s = alignment.MeetOrSlice() == 1 ? (sx > sy ? sx : sy) : (sx < sy ? sx : sy);
        sx = s;
        sy = s;
        flags = AFFINE_SIMILARITY;
        tx = AxisOffset(alignment.AlignX(), width, vbW * s);
        ty = AxisOffset(alignment.AlignY(), height, vbH * s);
    } else {
        flags = sx == sy ? AFFINE_SIMILARITY : 0;
    }
    out->m00 = sx;
    out->m01 = 0.0f;
    // The viewBox origin is scaled before it is subtracted, so the point (vbX, vbY) lands on the
    // viewport corner plus the alignment offset.
    out->m02 = x - vbX * sx + tx;
    out->m10 = 0.0f;
    out->m11 = sy;
    out->m12 = y - vbY * sy + ty;
    out->flags = flags;
    return true;
}

bool ViewBoxTransformFromRects(AffineMatrix* out, const ViewportRect& viewBox, const ViewportRect& viewport,
                               const AspectRatio& alignment) {
    return ViewBoxTransform(out, viewBox, alignment, viewport.X(), viewport.Y(), viewport.Width(),
                            viewport.Height());
}
