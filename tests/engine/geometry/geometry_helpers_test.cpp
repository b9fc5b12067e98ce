/*
 * Checks the geometry helpers: float length, integer boxes, line intersection, 3x3 and 5x5
 * matrices, and stepping to the next lower float. Simple helpers are compared with tables of
 * hand-worked results, while inverses and decompositions are checked by multiplying the parts back
 * together, so those tests hold for whichever algorithm produced them. Several tests fill the
 * outputs with a marker first, which separates a value written by the call from one left over.
 * Multiply3 and RotationScale build and recombine the matrices; they are row-major, whereas
 * MatrixDecompose takes its input in column order.
 */
#include "engine/geometry/geometry_helpers.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <random>

namespace {

const float kPi = 3.14159265358979f;

// Row-major 3x3 product.
void Multiply3(float out[9], const float a[9], const float b[9]) {
    // Entries of out are stored while a and b are still being read, so out must not be the same
    // array as either input.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

// Affine matrix: rotation by `degrees` times diag(sx, sy), with a translation that the
// helpers must ignore.
void RotationScale(float out[9], float degrees, float sx, float sy) {
    // The scale acts first and the rotation second, so the first two columns have lengths |sx| and
    // |sy|. For 30 degrees, 2 and 3 the upper rows are about {1.732, -1.5, 7} and {1, 2.598, -3}.
    float angle = degrees * kPi / 180.0f;
    float c = cosf(angle), s = sinf(angle);
    const float m[9] = {c * sx, -s * sy, 7.0f, s * sx, c * sy, -3.0f, 0.0f, 0.0f, 1.0f};
    memcpy(out, m, sizeof(m));
}

// Comparing bit patterns tells 0.0f from -0.0f, which == treats as equal. The copy through memcpy
// avoids reading a float through an integer pointer, which the language does not allow.
uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST(Hypotenuse, ExactSmallAndOverflowSafe) {
    EXPECT_EQ(Hypotenuse(3.0f, -4.0f), 5.0f);
    EXPECT_EQ(Hypotenuse(-4.0f, 3.0f), 5.0f);
    EXPECT_EQ(Hypotenuse(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(Hypotenuse(0.0f, -2.0f), 2.0f);
    // The naive sum of squares overflows here; the result itself is finite.
    EXPECT_NEAR(Hypotenuse(3e38f, 4e37f), 3.0265492e38f, 1e32f);
    // And underflows here.
    EXPECT_NEAR(Hypotenuse(3e-30f, 4e-30f), 5e-30f, 1e-36f);
    // Infinity has to come through as infinity: a scaled form that divides by the larger side
    // would compute infinity / infinity, which is NaN.
    EXPECT_TRUE(isinf(Hypotenuse(INFINITY, 1.0f)));
    // NaN is tried in both positions because an ordering comparison with NaN is false, so code
    // that first sorts the sides could lose it on one side only.
    EXPECT_TRUE(isnan(Hypotenuse(NAN, 1.0f)));
    EXPECT_TRUE(isnan(Hypotenuse(1.0f, NAN)));
}

TEST(BoxHelpers, OverlapsTable) {
    struct Case {
        DeviceBox a, b;
        bool overlaps;
    };
    // The right and bottom edges are exclusive, so boxes that merely touch do not overlap. In the
    // last row the width is 2147483647 - (-2147483647) = 4294967294, which does not fit in 32
    // bits; the answer has to come from comparing edges, not from subtracting them.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false},  // touching along x
        {{0, 0, 10, 10}, {9, 0, 20, 10}, true},
        {{0, 0, 10, 10}, {0, 10, 10, 20}, false},  // touching along y
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true},      // contained
        {{0, 0, 10, 10}, {20, 20, 30, 30}, false},
        {{-2147483647, 0, 2147483647, 10}, {0, 0, 1, 10}, true},  // extents near the i32 limits
    };
    for (const Case& c : cases) {
        // The relation is symmetric, so each pair is asked in both orders; a contained box is then
        // tested once as the first and once as the second argument.
        EXPECT_EQ(BoxOverlaps(&c.a, &c.b), c.overlaps) << c.b.x0 << "," << c.b.y0;
        EXPECT_EQ(BoxOverlaps(&c.b, &c.a), c.overlaps);
    }
}

TEST(BoxHelpers, IntersectTable) {
    DeviceBox out;
    const DeviceBox a = {0, 0, 10, 10};
    const DeviceBox b = {5, 5, 20, 20};
    // The result takes the larger of the low edges and the smaller of the high ones: max(0, 5) = 5
    // and min(10, 20) = 10 on both axes.
    ASSERT_TRUE(BoxIntersect(&out, &a, &b));
    EXPECT_EQ(out.x0, 5);
    EXPECT_EQ(out.y0, 5);
    EXPECT_EQ(out.x1, 10);
    EXPECT_EQ(out.y1, 10);
    ASSERT_TRUE(BoxIntersect(&out, &b, &a));
    EXPECT_EQ(out.x1, 10);
    EXPECT_EQ(out.y1, 10);

    const DeviceBox touching = {10, 0, 20, 10};
    // When there is no common area only the return value is checked, so nothing here entitles a
    // caller to read out after false.
    EXPECT_FALSE(BoxIntersect(&out, &a, &touching));
    EXPECT_FALSE(BoxIntersect(&out, &touching, &a));

    const DeviceBox inner = {2, 3, 4, 5};
    ASSERT_TRUE(BoxIntersect(&out, &a, &inner));
    EXPECT_EQ(out.x0, 2);
    EXPECT_EQ(out.y0, 3);
    EXPECT_EQ(out.x1, 4);
    EXPECT_EQ(out.y1, 5);

    // This box ends at y = 0, exactly where the other begins, so the shared edge again counts as
    // empty.
    const DeviceBox below = {0, -5, 10, 0};
    EXPECT_FALSE(BoxIntersect(&out, &a, &below));
}

// A line is {x, y, dx, dy}, a point and a direction. The two outputs are parameters along the
// first and second line, not a point: here 0 + 5 * 1 = 5 in x on the first line and -5 + 5 * 1 = 0
// in y on the second meet at (5, 0).
TEST(LineHelpers, IntersectKinds) {
    float out[2] = {-1.0f, -1.0f};
    LineIntersectKind kind;
    const float xAxis[4] = {0, 0, 1, 0};
    const float vertical[4] = {5, -5, 0, 1};
    ASSERT_TRUE(LineIntersect(out, &kind, xAxis, vertical));
    EXPECT_EQ(kind, LINES_CROSS);
    // The numeric value is pinned next to the name, so renumbering the enum fails here even where
    // code using the names would still compile.
    EXPECT_EQ(static_cast<int32_t>(kind), 2);
    EXPECT_FLOAT_EQ(out[0], 5.0f);  // along the x axis
    EXPECT_FLOAT_EQ(out[1], 5.0f);  // along the vertical line

    const float parallel[4] = {0, 3, 2, 0};
    // The marker is set before both remaining calls, so the final checks show that the call on
    // coinciding lines did not store parameters.
    out[0] = out[1] = 42.0f;
    EXPECT_FALSE(LineIntersect(out, &kind, xAxis, parallel));
    EXPECT_EQ(static_cast<int32_t>(kind), 0);

    const float sameLine[4] = {7, 0, -3, 0};
    // Coinciding lines return true although no single crossing exists, so a caller has to look at
    // kind before it uses the parameters.
    EXPECT_TRUE(LineIntersect(out, &kind, xAxis, sameLine));
    EXPECT_EQ(static_cast<int32_t>(kind), 12);
    EXPECT_EQ(out[0], 42.0f);  // left unchanged
    EXPECT_EQ(out[1], 42.0f);
}

TEST(MatrixHelpers, RightAngleRotation) {
    struct Case {
        float m[9];
        bool expected;
    };
    // A match needs m[0] equal to m[4] and m[1] opposite to m[3], with unit length and a very
    // small tolerance. 1 + 1e-7f rounds to one float step above 1, about 1.19e-7, and passes; 1 +
    // 1e-6f lands eight steps above and is refused.
    const Case cases[] = {
        {{1, 0, 5, 0, 1, 6, 0, 0, 1}, true},
        {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, true},
        {{0, 1, 30, -1, 0, -40, 0, 0, 1}, true},  // quarter turn with any translation
        {{0, -1, 0, 1, 0, 0, 9, 9, 9}, true},     // last row not looked at
        {{0, -2, 0, 2, 0, 0, 0, 0, 1}, false},    // quarter turn scaled by 2
        {{1, 0, 0, 0, -1, 0, 0, 0, 1}, false},    // mirror
        {{1 + 1e-7f, 0, 0, 0, 1, 0, 0, 0, 1}, true},
        {{1 + 1e-6f, 0, 0, 0, 1, 0, 0, 0, 1}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatrixIsRightAngleRotation(c.m), c.expected) << c.m[0] << " " << c.m[1];
}

TEST(MatrixHelpers, InvertAffine) {
    // The determinant is 2 * 3 - 1 * (-1) = 7, so the inverse has the rows {3/7, -1/7, -8/7} and
    // {1/7, 2/7, -19/7}. The nonzero translation makes the test cover the last column as well.
    const float m[9] = {2, 1, 5, -1, 3, 7, 0, 0, 1};
    float inverse[9];
    ASSERT_TRUE(MatrixInvertAffine(inverse, m));
    float product[9];
    Multiply3(product, m, inverse);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], identity[i], 1e-6f) << i;

    // The last row of the input is ignored.
    const float projectiveRow[9] = {2, 1, 5, -1, 3, 7, 4, 4, 4};
    float inverse2[9];
    ASSERT_TRUE(MatrixInvertAffine(inverse2, projectiveRow));
    // Exact equality is intended: with the last row ignored, both calls do the same arithmetic on
    // the same numbers.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(inverse2[i], inverse[i]);

    // The upper 2x2 block has determinant 1 * 4 - 2 * 2 = 0. The 0x55 fill below ensures that the
    // identity found afterwards was written by the failing call.
    const float singular[9] = {1, 2, 3, 2, 4, 5, 0, 0, 1};
    float out[9];
    memset(out, 0x55, sizeof(out));
    EXPECT_FALSE(MatrixInvertAffine(out, singular));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], identity[i]);
}

TEST(MatrixHelpers, Invert3NeedsPivoting) {
    // Zero diagonal: only full pivoting gets through; the inverse of a permutation is its
    // transpose and its determinant is the permutation's sign.
    const float permutation[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    float inverse[9];
    float det = 0;
    ASSERT_TRUE(Matrix3Invert(inverse, &det, permutation));
    // The row order is a cycle of three, which equals two swaps, so the sign is positive.
    EXPECT_FLOAT_EQ(det, 1.0f);
    const float expected[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(inverse[i], expected[i]) << i;

    // One swap makes the sign negative: -(2 * 3 * 4) = -24. Each entry returns as its reciprocal
    // in the transposed place, so the 2 at index 1 becomes 0.5 at index 3.
    const float swap[9] = {0, 2, 0, 3, 0, 0, 0, 0, 4};
    ASSERT_TRUE(Matrix3Invert(inverse, &det, swap));
    EXPECT_FLOAT_EQ(det, -24.0f);
    const float swapInverse[9] = {0, 1.0f / 3, 0, 0.5f, 0, 0, 0, 0, 0.25f};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(inverse[i], swapInverse[i]) << i;
}

TEST(MatrixHelpers, Invert3And5Random) {
    // The fixed seed makes the generator produce the same sequence on each run, so a failing trial
    // can be repeated.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    for (int trial = 0; trial < 200; ++trial) {
        float m[9];
        for (float& v : m) v = value(random);
        // Indices 0, 4 and 8 are the diagonal, which ends up between 6 and 14 while the other
        // entries stay within 4 of zero. The 5x5 case does the same with a step of 6 and values
        // from 8 to 16.
        for (int i = 0; i < 3; ++i) m[i * 4] += 10.0f;  // keep it well conditioned
        float inverse[9];
        float det;
        ASSERT_TRUE(Matrix3Invert(inverse, &det, m));
        // Reference value by expansion along the first row. The casts come before the products, so
        // these are formed in double and add no float rounding; the tolerance is relative because
        // the result is typically of the order of 1000.
        double expectedDet = double(m[0]) * (double(m[4]) * m[8] - double(m[5]) * m[7]) -
                             double(m[1]) * (double(m[3]) * m[8] - double(m[5]) * m[6]) +
                             double(m[2]) * (double(m[3]) * m[7] - double(m[4]) * m[6]);
        EXPECT_NEAR(det, expectedDet, fabs(expectedDet) * 1e-5);
        float product[9];
        Multiply3(product, m, inverse);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], (i % 4 == 0) ? 1.0f : 0.0f, 2e-6f);

        float m5[25];
        for (float& v : m5) v = value(random);
        for (int i = 0; i < 5; ++i) m5[i * 6] += 12.0f;
        float inverse5[25];
        ASSERT_TRUE(Matrix5Invert(inverse5, &det, m5));
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 5; ++c) {
                double sum = 0;
                // Summing in double keeps the test's own rounding out of the 5e-6 allowance.
                for (int k = 0; k < 5; ++k) sum += double(m5[r * 5 + k]) * inverse5[k * 5 + c];
                EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 5e-6);
            }
        }
    }
}

TEST(MatrixHelpers, InvertSingular) {
    // The second row is twice the first. Starting det at 5 shows that a failing call stores 0
    // itself.
    const float singular3[9] = {1, 2, 3, 2, 4, 6, 1, 1, 1};
    float out[9];
    float det = 5;
    EXPECT_FALSE(Matrix3Invert(out, &det, singular3));
    EXPECT_EQ(det, 0.0f);
    // With a single nonzero entry, four rows are zero and elimination runs out of pivots after the
    // first step.
    float singular5[25] = {0};
    singular5[0] = 1;
    det = 5;
    float out5[25];
    EXPECT_FALSE(Matrix5Invert(out5, &det, singular5));
    EXPECT_EQ(det, 0.0f);
}

TEST(MatrixHelpers, PolarDecomposeReconstructs) {
    struct Case {
        float degrees, sx, sy, shear;
    };
    const Case cases[] = {{30, 2, 3, 0}, {-75, 0.5f, 0.5f, 0}, {10, 1, 1, 0.7f}, {120, 0.01f, 40, 0.3f}, {45, -2, 1, 0.2f}};
    for (const Case& c : cases) {
        float rs[9];
        RotationScale(rs, c.degrees, c.sx, c.sy);
        // The shear makes the columns non-perpendicular, so S cannot be a plain diagonal matrix.
        // Its own determinant is 1, which leaves the sign of the product to sx * sy.
        const float shear[9] = {1, c.shear, 0, 0, 1, 0, 0, 0, 1};
        float m[9];
        Multiply3(m, rs, shear);
        m[2] = m[5] = 0;  // the 3x3 used by the scale factors: (A 0; 0 1)
        float u[9], s[9], det;
        MatrixPolarDecompose(u, &det, s, m);
        // U orthogonal
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                // This is the dot product of columns r and k, an entry of U transposed times U.
                float dot = u[r] * u[k] + u[3 + r] * u[3 + k] + u[6 + r] * u[6 + k];
                EXPECT_NEAR(dot, r == k ? 1.0f : 0.0f, 1e-5f) << c.degrees;
            }
        }
        // U S reproduces m
        float product[9];
        Multiply3(product, u, s);
        // The allowance grows with the entry: about 1e-4 near zero and about 4e-3 for an entry of
        // 40.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], m[i], 1e-4f * (1 + fabsf(m[i]))) << c.degrees << " " << i;
        // S symmetric
        EXPECT_FLOAT_EQ(s[1], s[3]);
        EXPECT_FLOAT_EQ(s[2], s[6]);
        EXPECT_FLOAT_EQ(s[5], s[7]);
        EXPECT_EQ(det < 0, c.sx * c.sy < 0) << c.degrees;
    }
}

TEST(MatrixHelpers, PolarDecomposeSingularReportsZeroDeterminant) {
    // Only det is checked, so a caller must test it for zero before relying on the factors.
    const float m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    float u[9], s[9], det = 1;
    MatrixPolarDecompose(u, &det, s, m);
    EXPECT_EQ(det, 0.0f);
}

TEST(MatrixHelpers, SymmetricEigenVectors) {
    const float matrices[][9] = {
        {4, 1, 2, 1, 3, 0.5f, 2, 0.5f, 1},   // a02 != 0: Householder step
        {2, 1, 0, 1, 5, 0.25f, 0, 0.25f, 1},  // a02 == 0
        {3, 0, 0, 0, 3, 0, 0, 0, 3},          // already diagonal, repeated eigenvalue
        {1, -2, 0.5f, -2, -3, 4, 0.5f, 4, 2},
    };
    for (const auto& a : matrices) {
        float pairs[3][2], vectors[3][3];
        // Each pair holds the eigenvalue first and a second value that is 0 for these symmetric
        // inputs; vectors[k] belongs to pairs[k].
        SymmetricEigen3(pairs[0], pairs[1], pairs[2], vectors[0], vectors[1], vectors[2], a);
        float trace = 0;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(pairs[k][1], 0.0f);
            // The eigenvalues must add up to the diagonal, 4 + 3 + 1 = 8 for the first matrix.
            // Without this sum, one correct pair reported three times would pass the checks inside
            // the loop.
            trace += pairs[k][0];
            float length = 0;
            for (int r = 0; r < 3; ++r) {
                float av = a[r * 3] * vectors[k][0] + a[r * 3 + 1] * vectors[k][1] + a[r * 3 + 2] * vectors[k][2];
                EXPECT_NEAR(av, pairs[k][0] * vectors[k][r], 1e-5f) << a[0] << " k " << k;
                length += vectors[k][r] * vectors[k][r];
            }
            EXPECT_NEAR(length, 1.0f, 1e-5f);
        }
        EXPECT_NEAR(trace, a[0] + a[4] + a[8], 1e-5f);
    }
}

TEST(MatrixHelpers, SymmetricEigenTerminatesOnNonFiniteInput) {
    // The test is that the call returns: a loop waiting for an error to drop below a limit never
    // sees that happen once the error is NaN. The outputs are not checked.
    const float a[9] = {NAN, 1, 2, 1, INFINITY, 3, 2, 3, 1};
    float pairs[3][2], vectors[3][3];
    SymmetricEigen3(pairs[0], pairs[1], pairs[2], vectors[0], vectors[1], vectors[2], a);
    SUCCEED();
}

TEST(MatrixHelpers, ScaleFactors) {
    struct Case {
        float degrees, sx, sy;
    };
    // rot30 x diag(0.5, 0.5) and the other small cases need more than one Newton step even
    // though the first step raises the norm above the input's.
    const Case cases[] = {{30, 2, 3}, {30, 0.5f, 0.5f}, {45, 0.1f, 0.25f}, {-60, 0.001f, 0.002f}, {170, 100, 3}};
    for (const Case& c : cases) {
        float m[9];
        RotationScale(m, c.degrees, c.sx, c.sy);
        float out[3];
        MatrixScaleFactors(out, m);
        // The allowance is relative to the expected factor, so 0.001 is held to about 1e-8 rather
        // than to a limit larger than itself.
        EXPECT_NEAR(out[0], c.sx, c.sx * 1e-5f) << c.degrees << " " << c.sx;
        EXPECT_NEAR(out[1], c.sy, c.sy * 1e-5f) << c.degrees << " " << c.sy;
        EXPECT_NEAR(out[2], 1.0f, 1e-5f);
    }
    // Without rotation the sign of a factor is kept and the values are exact; the translation 11,
    // 12 has no effect.
    const float pureScale[9] = {-2, 0, 11, 0, 3, 12, 0, 0, 1};
    float out[3];
    MatrixScaleFactors(out, pureScale);
    EXPECT_EQ(out[0], -2.0f);
    EXPECT_EQ(out[1], 3.0f);
    EXPECT_EQ(out[2], 1.0f);
}

TEST(MatrixHelpers, ScaleFactorsStayFiniteForExtremeMatrices) {
    // Squaring or multiplying these entries gives about 9e76, far beyond the float limit of about
    // 3.4e38, so only finiteness is required here.
    const float huge[9] = {3e38f, 2e38f, 0, -1e38f, 3e38f, 0, 0, 0, 1};
    float out[3];
    MatrixScaleFactors(out, huge);
    for (float v : out) EXPECT_TRUE(isfinite(v));
    // Entries near 1e-30 next to the 1 of the last row: the norms of the iteration span about
    // 60 decades and must not overflow.
    const float tiny[9] = {1e-30f, 2e-30f, 0, -2e-30f, 1e-30f, 0, 0, 0, 1};
    // The 2x2 block is a rotation scaled by sqrt(5) * 1e-30, hence 0.447 and 0.894 in U. Its
    // determinant, 5e-60, is below the smallest float, yet det must still be positive, so only its
    // sign is checked.
    float u[9], s[9], det;
    MatrixPolarDecompose(u, &det, s, tiny);
    EXPECT_NEAR(u[0], 1.0f / sqrtf(5.0f), 1e-5f);
    EXPECT_NEAR(u[1], 2.0f / sqrtf(5.0f), 1e-5f);
    EXPECT_NEAR(s[0], sqrtf(5.0f) * 1e-30f, 1e-35f);
    EXPECT_NEAR(s[4], sqrtf(5.0f) * 1e-30f, 1e-35f);
    EXPECT_GT(det, 0.0f);
}

TEST(MatrixHelpers, DecomposeEntry) {
    // Column order: m[0] sx, m[1] shy, m[3] shx, m[4] sy.
    alignas(4) float quarterTurn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    float angle = -1, sx = -1, sy = -1;
    EXPECT_EQ(MatrixDecompose(quarterTurn, &angle, &sx, &sy), VG_NO_ERROR);
    EXPECT_NEAR(angle, kPi / 2, 1e-5f);
    EXPECT_NEAR(sx, 1.0f, 1e-5f);
    EXPECT_NEAR(sy, 1.0f, 1e-5f);

    // Each output is optional; passing none still succeeds.
    EXPECT_EQ(MatrixDecompose(quarterTurn, nullptr, nullptr, nullptr), VG_NO_ERROR);

    alignas(4) float scale[9] = {-3, 0, 0, 0, 5, 0, 0, 0, 1};
    EXPECT_EQ(MatrixDecompose(scale, &angle, &sx, &sy), VG_NO_ERROR);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(sx, -3.0f);  // signs kept on the shear-free path
    EXPECT_EQ(sy, 5.0f);

    float rotated[9];
    RotationScale(rotated, 30, 0.5f, 0.5f);
    // RotationScale writes rows, so entries 1 and 3 are exchanged to get column order. Without
    // this the angle would come out as -30 degrees.
    alignas(4) float columns[9] = {rotated[0], rotated[3], 0, rotated[1], rotated[4], 0, 0, 0, 1};
    EXPECT_EQ(MatrixDecompose(columns, &angle, &sx, &sy), VG_NO_ERROR);
    EXPECT_NEAR(angle, 30 * kPi / 180, 1e-5f);
    EXPECT_NEAR(sx, 0.5f, 1e-6f);
    EXPECT_NEAR(sy, 0.5f, 1e-6f);

    // Non-finite factors are replaced by finite ones, NaN by 0 and infinity by FLT_MAX, and the
    // call still reports success.
    alignas(4) float nanMatrix[9] = {NAN, 0, 0, 0, INFINITY, 0, 0, 0, 1};
    EXPECT_EQ(MatrixDecompose(nanMatrix, &angle, &sx, &sy), VG_NO_ERROR);
    EXPECT_EQ(sx, 0.0f);
    EXPECT_EQ(sy, FLT_MAX);
}

TEST(MatrixHelpers, DecomposeRefusesBadPointers) {
    // Twelve floats leave room for the one-byte shift below: nine floats starting at byte 1 end at
    // byte 37 of 48.
    alignas(8) float storage[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    alignas(8) unsigned char outputs[16];
    memset(outputs, 0x77, sizeof(outputs));
    float* misaligned = reinterpret_cast<float*>(outputs + 2);
    float angle = 9;
    // The pointer for the angle is valid but comes with a misaligned one. Since angle keeps its 9,
    // the pointers must be checked before the first result is stored.
    EXPECT_EQ(MatrixDecompose(storage, &angle, misaligned, nullptr), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(angle, 9.0f);  // nothing written
    for (unsigned char byte : outputs) EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(MatrixDecompose(nullptr, &angle, nullptr, nullptr), VG_ILLEGAL_ARGUMENT_ERROR);
    const float* misalignedMatrix = reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(storage) + 1);
    EXPECT_EQ(MatrixDecompose(misalignedMatrix, &angle, nullptr, nullptr), VG_ILLEGAL_ARGUMENT_ERROR);
}

TEST(FloatHelpers, StepDownNeverGivesNaN) {
    // The smallest negative denormal, bits 0x80000001. Subtracting 1 from the bits of 0.0f would
    // give 0xFFFFFFFF, a NaN, so both zeros need their own case.
    const float smallestNegative = -1.40129846e-45f;
    EXPECT_EQ(Bits(FloatStepDown(0.0f)), Bits(smallestNegative));
    EXPECT_EQ(Bits(FloatStepDown(-0.0f)), Bits(smallestNegative));
    EXPECT_EQ(FloatStepDown(1.0f), 0.99999994f);
    // For negative values the bit pattern has to go up, since a larger magnitude is a lower
    // number; for positive ones it goes down, as from 0x3F800000 to 0x3F7FFFFF for 1.0f.
    EXPECT_EQ(FloatStepDown(-1.0f), -1.00000012f);
    // The step from the smallest positive value ends at +0, not -0, which the bit comparison makes
    // visible.
    EXPECT_EQ(Bits(FloatStepDown(1.40129846e-45f)), 0u);
    EXPECT_EQ(FloatStepDown(INFINITY), FLT_MAX);
    EXPECT_EQ(FloatStepDown(-INFINITY), -INFINITY);
    EXPECT_EQ(FloatStepDown(-FLT_MAX), -INFINITY);
    EXPECT_TRUE(isnan(FloatStepDown(NAN)));
    for (float v : {3.5f, 1e-40f, 12345.678f, -7.25f}) EXPECT_LT(FloatStepDown(v), v);
}

}  // namespace
