// The SVG layer's 2D affine transform with its identity and similarity flags, its loading into
// the engine's current OpenVG matrix, and the viewBox-to-viewport transform.
#ifndef KARVANE_SVG_AFFINE_MATRIX_H
#define KARVANE_SVG_AFFINE_MATRIX_H

#include <stdint.h>

#include "engine/base/openvg.h"
#include "svg/length.h"

struct Point2 {
    float x;
    float y;
};

enum AffineMatrixFlag : uint8_t {
    AFFINE_IDENTITY = 1,    // exactly the identity
    AFFINE_SIMILARITY = 2,  // keeps shapes: uniform scale (maybe mirrored), rotation, translation
};

// x' = m00 x + m01 y + m02, y' = m10 x + m11 y + m12. SVG matrix(a, b, c, d, e, f) is
// {a, c, e, b, d, f}. Flags are set only where the operation knows they hold.
class AffineMatrix {
public:
    float m00, m01, m02;
    float m10, m11, m12;
    uint8_t flags;

    AffineMatrix() { SetIdentity(); }
    AffineMatrix(const AffineMatrix& other) = default;
    AffineMatrix& operator=(const AffineMatrix& other) = default;
    // The values; flags computed from them (never identity).
    AffineMatrix(float a00, float a01, float a02, float a10, float a11, float a12);

    void SetIdentity();
    // Copies the six values; flags computed from them.
    void Assign(const AffineMatrix& other);
    // Selects the engine matrix `mode` and reads it; flags computed from the values.
    static AffineMatrix FromVG(VGMatrixMode mode);
    void AssignFromVG(VGMatrixMode mode);

    bool IsIdentity() const { return (flags & AFFINE_IDENTITY) != 0; }
    bool IsSimilarity() const { return (flags & AFFINE_SIMILARITY) != 0; }
    const float* Data() const { return &m00; }
    float Determinant() const;
    // Rotation angle (radians) and the two scale factors, written to the non-null outputs.
    void Decompose(float* angle, float* scale1, float* scale2) const;

    static AffineMatrix Translation(float tx, float ty);
    static AffineMatrix Translation(Point2 p);
    static AffineMatrix NegTranslation(Point2 p);
    void SetTranslation(float tx, float ty);
    static AffineMatrix Rotation(float radians);
    static AffineMatrix Scale(float sx, float sy);
    static AffineMatrix ScaleTranslate(Point2 t, float sx, float sy);

    // this = this x other (other applies to a point first); flags ANDed.
    void Multiply(const AffineMatrix& other);
    // Adds an offset applied after the matrix.
    void Translate(float tx, float ty);
    Point2 TransformPoint(Point2 p, bool withTranslation) const;

    // Loads the matrix into the engine's current matrix (the mode selected before).
    void LoadVG() const;
    void LoadVGMode(VGMatrixMode mode) const;

    // Computes flags from the values: similarity for m01 = m10 = 0 and |m00| = |m11|.
    void ComputeFlags();
};

// Maps the viewBox onto the viewport (x, y, width, height) with preserveAspectRatio. A viewBox
// of zero (or non-finite) width or height, or a scale that overflows, has no mapping: `out`
// becomes the all-zero matrix (flags 0), which draws and maps nothing, and the result is false.
bool ViewBoxTransform(AffineMatrix* out, const ViewportRect& viewBox, const AspectRatio& alignment, float x, float y,
                      float width, float height);
bool ViewBoxTransformFromRects(AffineMatrix* out, const ViewportRect& viewBox, const ViewportRect& viewport,
                               const AspectRatio& alignment);

#endif  // KARVANE_SVG_AFFINE_MATRIX_H
