// Affine matrices: flags of every constructor and operation, products, points and the
// viewBox transform for every alignment with meet and slice.
#include "svg/affine_matrix.h"

#include <math.h>

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace {

// Compares the six entries row by row and leaves flags to the caller, since equal values can carry
// different flags.
void ExpectValues(const AffineMatrix& m, float m00, float m01, float m02, float m10, float m11, float m12) {
    EXPECT_FLOAT_EQ(m.m00, m00);
    EXPECT_FLOAT_EQ(m.m01, m01);
    EXPECT_FLOAT_EQ(m.m02, m02);
    EXPECT_FLOAT_EQ(m.m10, m10);
    EXPECT_FLOAT_EQ(m.m11, m11);
    EXPECT_FLOAT_EQ(m.m12, m12);
}

// Flags 3 stands for a known identity, 2 for equal scaling of both axes and 0 for neither. Scale
// judges by its arguments, so Scale(-2, 2) gives 0, while the same matrix built from six values
// gives 2.
TEST(AffineMatrix, FlagsOfConstructors) {
    AffineMatrix identity;
    EXPECT_EQ(identity.flags, 3);
    ExpectValues(identity, 1, 0, 0, 0, 1, 0);

    EXPECT_EQ(AffineMatrix(1, 0, 0, 0, 1, 0).flags, 2);  // values never give identity
    EXPECT_EQ(AffineMatrix(-2, 0, 0, 0, 2, 0).flags, 2);
    EXPECT_EQ(AffineMatrix(2, 0, 0, 0, 3, 0).flags, 0);
    EXPECT_EQ(AffineMatrix(1, 0.5f, 0, 0, 1, 0).flags, 0);

    EXPECT_EQ(AffineMatrix::Scale(-2, 2).flags, 0);
    EXPECT_EQ(AffineMatrix::Scale(2, 2).flags, 2);
    EXPECT_EQ(AffineMatrix::Scale(1, 1).flags, 3);
    EXPECT_EQ(AffineMatrix::Translation(0, 0).flags, 3);
    EXPECT_EQ(AffineMatrix::Translation(0, 1).flags, 2);
    EXPECT_EQ(AffineMatrix::Translation(Point2{3, 4}).m02, 3.0f);
    ExpectValues(AffineMatrix::NegTranslation(Point2{3, 4}), 1, 0, -3, 0, 1, -4);
    EXPECT_EQ(AffineMatrix::Rotation(0).flags, 3);
    EXPECT_EQ(AffineMatrix::ScaleTranslate(Point2{1, 2}, 3, 3).flags, 2);
    EXPECT_EQ(AffineMatrix::ScaleTranslate(Point2{1, 2}, 3, 4).flags, 0);
    ExpectValues(AffineMatrix::ScaleTranslate(Point2{1, 2}, 3, 4), 3, 0, 1, 0, 4, 2);

    AffineMatrix rotation = AffineMatrix::Rotation(1.5707964f);
    EXPECT_EQ(rotation.flags, 2);
    // The cosine of this float is about -4e-8, not 0, so the entry needs an absolute tolerance.
    EXPECT_NEAR(rotation.m00, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(rotation.m01, -1.0f);
    EXPECT_FLOAT_EQ(rotation.m10, 1.0f);

    // Assign works the flags out again from the values, so the 3 of Scale(1, 1) drops to 2; copy
    // construction takes the flags over unchanged.
    AffineMatrix assigned;
    assigned.Assign(AffineMatrix::Scale(1, 1));
    EXPECT_EQ(assigned.flags, 2);
    AffineMatrix copied = AffineMatrix::Scale(1, 1);
    EXPECT_EQ(copied.flags, 3);
}

TEST(AffineMatrix, TranslateKeepsSimilarity) {
    AffineMatrix m;
    // A nonzero offset ends the identity but not the equal scaling, so 3 becomes 2.
    m.Translate(5, 0);
    ExpectValues(m, 1, 0, 5, 0, 1, 0);
    EXPECT_EQ(m.flags, 2);
    AffineMatrix scale = AffineMatrix::Scale(2, 3);
    scale.Translate(1, 1);
    EXPECT_EQ(scale.flags, 0);
    AffineMatrix unchanged;
    unchanged.Translate(0, 0);
    EXPECT_EQ(unchanged.flags, 3);
}

TEST(AffineMatrix, MultiplyAppliesTheRightFactorFirst) {
    // The product is translation * scale: (1, 1) is scaled to (2, 3), then moved to (12, 23). In
    // the other order the offset would be scaled too, to (20, 60). Passing false below leaves the
    // offset out.
    AffineMatrix m = AffineMatrix::Translation(10, 20);
    m.Multiply(AffineMatrix::Scale(2, 3));
    ExpectValues(m, 2, 0, 10, 0, 3, 20);
    EXPECT_EQ(m.flags, 0);
    Point2 p = m.TransformPoint(Point2{1, 1}, true);
    EXPECT_EQ(p.x, 12.0f);
    EXPECT_EQ(p.y, 23.0f);
    p = m.TransformPoint(Point2{1, 1}, false);
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, 3.0f);

    AffineMatrix a(1, 2, 3, 4, 5, 6);
    // With an implied third row 0 0 1, m00 = 1*7 + 2*10 = 27 and m02 = 1*9 + 2*12 + 3 = 36. The
    // determinant uses the 2 x 2 part alone: 1*5 - 2*4 = -3.
    a.Multiply(AffineMatrix(7, 8, 9, 10, 11, 12));
    ExpectValues(a, 27, 30, 36, 78, 87, 102);
    EXPECT_FLOAT_EQ(AffineMatrix(1, 2, 3, 4, 5, 6).Determinant(), -3.0f);

    AffineMatrix identity;
    identity.Multiply(AffineMatrix());
    EXPECT_EQ(identity.flags, 3);
}

TEST(AffineMatrix, DecomposeGivesRotationAndScales) {
    AffineMatrix m = AffineMatrix::Rotation(0.5f);
    m.Multiply(AffineMatrix::Scale(2, 2));
    m.Translate(9, 9);
    float angle = 0.0f;
    float scale1 = 0.0f;
    float scale2 = 0.0f;
    m.Decompose(&angle, &scale1, &scale2);
    EXPECT_NEAR(angle, 0.5f, 1e-5f);
    EXPECT_NEAR(scale1, 2.0f, 1e-5f);
    EXPECT_NEAR(scale2, 2.0f, 1e-5f);
    m.Decompose(nullptr, &scale1, nullptr);  // null outputs are skipped
    EXPECT_NEAR(scale1, 2.0f, 1e-5f);
}

// Align 1 to 9 steps through x min, mid and max within y min, mid and max; 0 stretches each axis
// on its own.
struct ViewBoxCase {
    uint8_t align;
    uint8_t slice;
    float m00, m02, m11, m12;
};

TEST(ViewBoxTransform, EveryAlignmentWithMeetAndSlice) {
    // viewBox (0, 0, 100, 50) onto (0, 0, 200, 200): meet scales by 2 (200 x 100 used),
    // slice by 4 (400 x 200 used).
    const ViewBoxCase cases[] = {
        {1, 0, 2, 0, 2, 0},    {2, 0, 2, 0, 2, 0},    {3, 0, 2, 0, 2, 0},
        {4, 0, 2, 0, 2, 50},   {5, 0, 2, 0, 2, 50},   {6, 0, 2, 0, 2, 50},
        {7, 0, 2, 0, 2, 100},  {8, 0, 2, 0, 2, 100},  {9, 0, 2, 0, 2, 100},
        {1, 1, 4, 0, 4, 0},    {2, 1, 4, -100, 4, 0}, {3, 1, 4, -200, 4, 0},
        {4, 1, 4, 0, 4, 0},    {5, 1, 4, -100, 4, 0}, {6, 1, 4, -200, 4, 0},
        {7, 1, 4, 0, 4, 0},    {8, 1, 4, -100, 4, 0}, {9, 1, 4, -200, 4, 0},
        {0, 0, 2, 0, 4, 0},    {0, 1, 2, 0, 4, 0},
    };
    // The alignment shares out what scaling leaves over. Meet leaves 200 - 100 = 100 in y, so m12
    // is 0, 50 or 100; slice leaves 200 - 400 = -200 in x, so m02 is 0, -100 or -200. Align 0
    // scales by 2 and 4, whatever slice says.
    ViewportRect viewBox;
    viewBox.Set(0, 0, 100, 50);
    for (const ViewBoxCase& c : cases) {
        AspectRatio alignment;
        alignment.Set(c.align, c.slice);
        AffineMatrix out;
        ASSERT_TRUE(ViewBoxTransform(&out, viewBox, alignment, 0, 0, 200, 200));
        ExpectValues(out, c.m00, 0, c.m02, 0, c.m11, c.m12);
        EXPECT_EQ(out.flags, c.align == 0 ? 0 : 2) << int(c.align) << " " << int(c.slice);
    }
}

TEST(ViewBoxTransform, OffsetsOfViewBoxAndViewport) {
    ViewportRect viewBox;
    // Box and viewport have the same size, so the scale is 1 and nothing is left to align: all ten
    // settings must agree, and even align 0 keeps flags 2.
    viewBox.Set(10, 10, 100, 100);
    for (uint8_t align = 0; align <= 9; align++) {
        AspectRatio alignment;
        alignment.Set(align, 0);
        AffineMatrix out;
        ASSERT_TRUE(ViewBoxTransform(&out, viewBox, alignment, 0, 0, 100, 100));
        ExpectValues(out, 1, 0, -10, 0, 1, -10);
        EXPECT_EQ(out.flags, 2);
    }
    // The viewport's own origin is added; xMidYMid meet of a 20 x 10 box into 40 x 40 at (5, 7).
    viewBox.Set(-2, 3, 20, 10);
    // The scale is min(40 / 20, 40 / 10) = 2. The box fills the width, so m02 = 5 + 2*2 = 9; it
    // takes 20 of the 40 in height, so m12 = 7 - 2*3 + 20/2 = 11.
    ViewportRect viewport;
    viewport.Set(5, 7, 40, 40);
    AffineMatrix out;
    ASSERT_TRUE(ViewBoxTransformFromRects(&out, viewBox, viewport, AspectRatio()));
    ExpectValues(out, 2, 0, 5 + 4, 0, 2, 7 - 6 + 10);
}

TEST(ViewBoxTransform, EmptyViewBoxHasNoMapping) {
    ViewportRect zeroWidth;
    zeroWidth.Set(0, 0, 0, 50);
    ViewportRect zeroHeight;
    zeroHeight.Set(0, 0, 50, 0);
    ViewportRect unset;
    // Its sides are positive, so a check for zero alone would let it through: 100 / 1.2e-38 is
    // about 8e39, beyond the float range.
    ViewportRect tiny;
    tiny.Set(0, 0, 1.2e-38f, 1.2e-38f);  // the scale would overflow
    const ViewportRect* boxes[] = {&zeroWidth, &zeroHeight, &unset, &tiny};
    for (const ViewportRect* box : boxes) {
        for (uint8_t align = 0; align <= 9; align++) {
            AspectRatio alignment;
            alignment.Set(align, 1);
            AffineMatrix out;
            EXPECT_FALSE(ViewBoxTransform(&out, *box, alignment, 0, 0, 100, 100));
            // A failed call still writes its output: zeros replace the identity that out started
            // with, so points map to (0, 0) rather than NaN.
            ExpectValues(out, 0, 0, 0, 0, 0, 0);
            EXPECT_EQ(out.flags, 0);
            Point2 p = out.TransformPoint(Point2{3, 4}, true);
            EXPECT_FALSE(isnan(p.x) || isnan(p.y));
        }
    }
}

// Loading into and reading back from the engine's current matrix.
class AffineMatrixEngineTest : public EngineFixture {
protected:
    // The engine lists its matrix by columns: entries 0 and 1 are m00 and m10, 3 and 4 are m01 and
    // m11, 6 and 7 the offset.
    void ExpectEngineMatrix(const float expected[9]) {
        VGfloat m[9];
        vgGetMatrix(m);
        for (int i = 0; i < 9; i++) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    }
};

TEST_F(AffineMatrixEngineTest, LoadsEveryKindOfMatrix) {
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
    // Leaves a scale behind, so that loading an identity cannot pass by doing nothing.
    vgScale(7, 7);
    AffineMatrix().LoadVG();
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ExpectEngineMatrix(identity);

    // Shear-free matrices (flags 2 included) load through translate and scale.
    AffineMatrix(1, 0, 0, 0, 1, 0).LoadVG();
    ExpectEngineMatrix(identity);
    AffineMatrix translated;
    translated.Translate(5, 0);
    translated.LoadVG();
    const float translation[9] = {1, 0, 0, 0, 1, 0, 5, 0, 1};
    ExpectEngineMatrix(translation);
    // LoadVGMode leaves the matrix mode switched, so the LoadVG further down loads into the image
    // matrix.
    AffineMatrix(2, 0, 5, 0, 3, 7).LoadVGMode(VG_MATRIX_IMAGE_USER_TO_SURFACE);
    const float scaled[9] = {2, 0, 0, 0, 3, 0, 5, 7, 1};
    ExpectEngineMatrix(scaled);
    EXPECT_EQ(vgGeti(VG_MATRIX_MODE), VG_MATRIX_IMAGE_USER_TO_SURFACE);

    AffineMatrix rotation = AffineMatrix::Rotation(1.5707964f);
    // Translate adds to the offset column directly, so (3, 4) arrives unrotated.
    rotation.Translate(3, 4);
    rotation.LoadVG();
    const float rotated[9] = {rotation.m00, 1, 0, -1, rotation.m11, 0, 3, 4, 1};
    ExpectEngineMatrix(rotated);
}

TEST_F(AffineMatrixEngineTest, ReadsTheEngineMatrix) {
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
    // By columns, 0.5 is m10 and 0.25 is m01; mixing up rows and columns would swap them.
    const VGfloat m[9] = {2, 0.5f, 0, 0.25f, 3, 0, 10, 20, 1};
    vgLoadMatrix(m);
    AffineMatrix read = AffineMatrix::FromVG(VG_MATRIX_FILL_PAINT_TO_USER);
    ExpectValues(read, 2, 0.25f, 10, 0.5f, 3, 20);
    EXPECT_EQ(read.flags, 0);
    EXPECT_EQ(vgGeti(VG_MATRIX_MODE), VG_MATRIX_FILL_PAINT_TO_USER);

    vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
    vgLoadIdentity();
    AffineMatrix identity = AffineMatrix::Scale(3, 3);
    identity.AssignFromVG(VG_MATRIX_PATH_USER_TO_SURFACE);
    ExpectValues(identity, 1, 0, 0, 0, 1, 0);
    EXPECT_EQ(identity.flags, 2);  // computed from the values: never identity
}

}  // namespace
