/*
 * Checks the geometry worked out ahead of a draw and the cases in which a draw ends without
 * touching a pixel. The bounds functions are called directly with hand-built surface, image and
 * transform structs, so each result follows from the numbers in the test. The flattening tests run
 * on a real context whose parameter block persists from one update to the next, so their checks
 * depend on the order of the updates before them. The last group goes through the public vg calls
 * and looks for a changed background pixel.
 */
#include "engine/raster/draw_setup.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/matrices.h"
#include "engine/core/path_object.h"
#include "support/path_fixture.h"

namespace {

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Row-major affine matrix: rotation by `degrees`, uniform `scale`, translation (tx, ty).
std::vector<float> RotationScale(float degrees, float scale, float tx = 0, float ty = 0) {
    // Works in double and narrows at the end to keep rounding small. A positive angle turns the x
    // axis towards the y axis: at 45 degrees and scale 1, (10, 0) goes to about (7.07, 7.07).
    double a = degrees * M_PI / 180.0;
    float c = static_cast<float>(cos(a)) * scale;
    float s = static_cast<float>(sin(a)) * scale;
    return {c, -s, tx, s, c, ty, 0, 0, 1};
}

// Boxes are min x, min y, max x, max y. All four corners have to be mapped because a rotation
// moves the extremes: at 45 degrees the x limits come from (0, 10) and (10, 0), while the y limits
// come from (0, 0) and (10, 10).
TEST(TransformBoundingBox, MapsTheFourCorners) {
    const float box[4] = {0, 0, 10, 10};
    float out[4];
    TransformBoundingBox(out, box, kIdentity);
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[3], 10);
    std::vector<float> m = RotationScale(45, 1, 32, 32);
    TransformBoundingBox(out, box, m.data());
    EXPECT_NEAR(out[0], 32 - 5 * sqrt(2.0), 1e-4);
    EXPECT_NEAR(out[1], 32, 1e-4);
    EXPECT_NEAR(out[2], 32 + 5 * sqrt(2.0), 1e-4);
    EXPECT_NEAR(out[3], 32 + 10 * sqrt(2.0), 1e-4);
    // The projective row is not used.
    const float projective[9] = {2, 0, 1, 0, 3, -1, 0.5f, 0.5f, 4};
    // Using the first two rows alone, x becomes 2x + 1 and y becomes 3y - 1, so 0..10 turns into
    // 1..21 and -1..29. A division by the third row would give other values.
    TransformBoundingBox(out, box, projective);
    EXPECT_FLOAT_EQ(out[0], 1);
    EXPECT_FLOAT_EQ(out[1], -1);
    EXPECT_FLOAT_EQ(out[2], 21);
    EXPECT_FLOAT_EQ(out[3], 29);
}

TEST(DeviceBoundsClip, Table) {
    DrawingSurface surface;
    // The surface is zeroed and given just a size, so the expected boxes rest on width and height
    // alone.
    memset(&surface, 0, sizeof(surface));
    surface.width = 64;
    surface.height = 48;
    struct Case {
        float box[4];
        BoundsClipResult result;
        DeviceBox expected;  // checked unless the result is BOUNDS_EMPTY
    };
    // The mapped box grows by one pixel on each side, is rounded outward and is then cut to the
    // surface. For example, 10.5..20.5 grows to 9.5..21.5 and rounds to 9..22. Touching an edge
    // still counts as inside: 1..63 becomes 0..64 on a 64 wide surface, but 63.5 grows to 64.5,
    // rounds to 65 and is clipped.
    const Case cases[] = {
        {{10, 10, 20, 20}, BOUNDS_INSIDE, {9, 9, 21, 21}},
        {{10.5f, 10.25f, 20.5f, 20.75f}, BOUNDS_INSIDE, {9, 9, 22, 22}},
        {{0.5f, 10, 20, 20}, BOUNDS_CLIPPED, {0, 9, 21, 21}},   // floor(-0.5) = -1
        {{1, 1, 62, 46}, BOUNDS_INSIDE, {0, 0, 63, 47}},
        {{1, 1, 63, 47}, BOUNDS_INSIDE, {0, 0, 64, 48}},
        {{1, 1, 63.5f, 47}, BOUNDS_CLIPPED, {0, 0, 64, 48}},
        {{-50, 10, -20, 20}, BOUNDS_EMPTY, {}},                 // wholly left
        {{10, -50, 20, -2}, BOUNDS_EMPTY, {}},                  // wholly below
        {{65, 10, 80, 20}, BOUNDS_EMPTY, {}},                   // grown box starts at the right edge
        {{64.5f, 10, 80, 20}, BOUNDS_CLIPPED, {63, 9, 64, 21}},
        {{10, 49, 20, 60}, BOUNDS_EMPTY, {}},
        {{-1e30f, -1e30f, 1e30f, 1e30f}, BOUNDS_CLIPPED, {0, 0, 64, 48}},
        {{NAN, NAN, NAN, NAN}, BOUNDS_EMPTY, {}},
        {{-FLT_MAX, 5, FLT_MAX, 6}, BOUNDS_CLIPPED, {0, 4, 64, 7}},
    };
    for (const Case& c : cases) {
        // No expected box contains -1, so a field that was left unwritten cannot pass by accident.
        DeviceBox out = {-1, -1, -1, -1};
        BoundsClipResult result = DeviceBoundsClip(&out, c.box, kIdentity, &surface);
        EXPECT_EQ(result, c.result) << c.box[0] << " " << c.box[1] << " " << c.box[2] << " " << c.box[3];
        // An empty result has no box to compare, and after a wrong result the box checks would
        // just repeat the failure.
        if (c.result == BOUNDS_EMPTY || result != c.result) continue;
        EXPECT_EQ(out.x0, c.expected.x0) << c.box[0];
        EXPECT_EQ(out.y0, c.expected.y0) << c.box[0];
        EXPECT_EQ(out.x1, c.expected.x1) << c.box[0];
        EXPECT_EQ(out.y1, c.expected.y1) << c.box[0];
    }
    // Through a rotation: the bounds of the rotated corners.
    const float box[4] = {0, 0, 10, 10};
    std::vector<float> m = RotationScale(45, 1, 32, 20);
    DeviceBox out;
    // The corners span x 24.93..39.07 and y 20..34.14. Growing by one and rounding outward gives
    // 23..41 and 19..36.
    EXPECT_EQ(DeviceBoundsClip(&out, box, m.data(), &surface), BOUNDS_INSIDE);
    EXPECT_EQ(out.x0, 23);
    EXPECT_EQ(out.y0, 19);
    EXPECT_EQ(out.x1, 41);
    EXPECT_EQ(out.y1, 36);
}

// Holds the inputs and outputs of one bounds call, so that a test can preset the corners before
// Run and inspect them afterwards, even when the call returns false.
class ImageDeviceBoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        memset(&image, 0, sizeof(image));
        // Width and height differ so that swapping them would show up in the corners.
        image.width = 10;
        image.height = 20;
    }
    bool Run(const float m[9], uint32_t flags = 0) {
        // The transform points at the matrix and does not copy it, which is fine here because it
        // is used up before Run returns. The inverse stays the identity whatever m is, so
        // expectations must not depend on it.
        DrawTransform transform = {m, kIdentity, scale, flags, 1};
        return ImageDeviceBounds(&box, p[0], p[1], p[2], p[3], &image, &transform);
    }
    ImageObject image;
    DeviceBox box = {0, 0, 0, 0};
    // Corners in the order (0, 0), (width, 0), (width, height), (0, height).
    float p[4][2] = {};
    const float scale[2] = {1, 1};
};

TEST_F(ImageDeviceBoundsTest, AffineAndProjectiveCorners) {
    ASSERT_TRUE(Run(kIdentity));
    const float corners[4][2] = {{0, 0}, {10, 0}, {10, 20}, {0, 20}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p[i][0], corners[i][0]);
        EXPECT_FLOAT_EQ(p[i][1], corners[i][1]);
    }
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.y0, 0);
    EXPECT_EQ(box.x1, 10);
    EXPECT_EQ(box.y1, 20);

    // Translation by fractions: outward rounding without growth.
    const float shifted[9] = {1, 0, 0.5f, 0, 1, -0.25f, 0, 0, 1};
    // x spans 0.5..10.5 and y spans -0.25..19.75, which round outward to 0..11 and -1..20. The
    // extra pixel that DeviceBoundsClip adds is absent here.
    ASSERT_TRUE(Run(shifted));
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.y0, -1);
    EXPECT_EQ(box.x1, 11);
    EXPECT_EQ(box.y1, 20);

    // Perspective: each corner divided by w0 x + w1 y + w2.
    const float perspective[9] = {1, 0, 0, 0, 1, 0, 0.1f, 0, 1};
    ASSERT_TRUE(Run(perspective));
    EXPECT_FLOAT_EQ(p[1][0], 5.0f);  // (10, 0) / 2
    EXPECT_FLOAT_EQ(p[2][1], 10.0f);  // (10, 20) / 2
    EXPECT_EQ(box.x1, 5);
    // The bottom limit comes from (0, 20), where w is 1. The neighbouring corner (10, 20) has w =
    // 2 and drops to y = 10, so the box has to take in every divided corner.
    EXPECT_EQ(box.y1, 20);
}

TEST_F(ImageDeviceBoundsTest, NothingToDraw) {
    // The flag alone is enough to reject the draw: the matrix passed with it is the identity,
    // whose corners would be valid.
    EXPECT_FALSE(Run(kIdentity, MATRIX_FLAG_SINGULAR));
    // The corner (10, 0) has denominator 0; the corner before it stays written.
    const float behind[9] = {1, 0, 0, 0, 1, 0, -0.1f, 0, 1};
    // Sentinel values show how far the corner loop got before it gave up.
    p[0][0] = p[0][1] = 99;
    p[1][0] = p[1][1] = 99;
    EXPECT_FALSE(Run(behind));
    EXPECT_FLOAT_EQ(p[0][0], 0.0f);
    EXPECT_FLOAT_EQ(p[1][0], 99.0f);
    const float negative[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
    // Here w is -1 at every corner. Dividing by it would give finite, mirrored points, so a
    // negative denominator has to be refused explicitly.
    EXPECT_FALSE(Run(negative));
    const float tiny[9] = {1, 0, 0, 0, 1, 0, 0, 0, FLT_EPSILON};
    // A denominator equal to FLT_EPSILON, about 1.2e-7, still counts as too small, while the 1e-6
    // of the next test is accepted.
    EXPECT_FALSE(Run(tiny));
}

TEST_F(ImageDeviceBoundsTest, HugeCornersStayFiniteAndSaturate) {
    // In plain float arithmetic the corner (10, 20) would get y = -infinity + infinity, which is
    // NaN. Corner (0, 0) stays at 0 and supplies x0, while the others run into the limits of the
    // signed 16-bit range.
    const float huge[9] = {FLT_MAX, FLT_MAX, 0, -FLT_MAX, FLT_MAX, 0, 0, 0, 1e-6f};
    ASSERT_TRUE(Run(huge));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(isfinite(p[i][0]) && isfinite(p[i][1])) << i;
    }
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.x1, 32767);
    EXPECT_EQ(box.y0, -32768);
    EXPECT_EQ(box.y1, 32767);
}

// ---- Flattening tolerance, on a real context --------------------------------------------------

class FlatteningToleranceTest : public PathFixture {
protected:
    // A path with one curve, or only lines.
    PathObject* CurvedPath() {
        // The handle is kept in a member and the engine object behind it is returned, since the
        // update takes the object. Each call builds a new path, so tests that compare updates keep
        // the pointer.
        curved = PathOf({VG_MOVE_TO_ABS, VG_QUAD_TO_ABS}, {0, 0, 10, 20, 20, 0});
        return Object(curved);
    }
    PathObject* StraightPath() {
        straight = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 10, 0, 10, 10});
        return Object(straight);
    }
    // Runs the update as a draw through the path matrix loaded as `m` (by rows) would.
    void Update(PathObject* path, const std::vector<float>& m, uint32_t paintModes, DeviceBox box = {0, 0, 100, 100}) {
        // vgLoadMatrix takes columns, so the row-major input is transposed first. The caches must
        // be refreshed before the inverse, scales and flags are read, or the update would see
        // those of the previous matrix.
        vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
        const float columns[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
        vgLoadMatrix(columns);
        RefreshMatrixCaches(context);
        const MatrixCache* cache = &context->matrixCaches[0];
        DrawTransform transform = {context->matrices[0], cache->inverse, &cache->scaleX, cache->flags, 1};
        UpdateFlatteningTolerance(context, path, paintModes, &box, &transform);
    }
    // Returns a reference to the live block, so a value that is needed after another update must
    // be copied first.
    const FlatteningParams& Params() const { return context->flatteningParameters; }

    VGPath curved = VG_INVALID_HANDLE;
    VGPath straight = VG_INVALID_HANDLE;
};

TEST_F(FlatteningToleranceTest, FirstDrawWritesTheWholeBlock) {
    // A negative squared tolerance marks a block that has not been filled in yet.
    ASSERT_LT(Params().toleranceSq, 0.0f);  // never computed
    context->tolerance = 0.0625f;
    // At scale 1 the context's tolerance is taken as the squared value: 0.0625 gives a tolerance
    // of 0.25, from which the other fields follow, such as 3 / 0.25 = 12 and 64 * 0.25 = 16.
    Update(CurvedPath(), RotationScale(0, 1), VG_FILL_PATH);
    const FlatteningParams& p = Params();
    EXPECT_FLOAT_EQ(p.toleranceSq, 0.0625f);
    EXPECT_FLOAT_EQ(p.tolerance, 0.25f);
    EXPECT_FLOAT_EQ(p.twoSqrtTolerance, 1.0f);
    EXPECT_FLOAT_EQ(p.threeOverTolerance, 12.0f);
    EXPECT_NEAR(p.twoSqrtThirdTolerance, 2 * sqrt(0.25 / 3), 1e-6);
    EXPECT_NEAR(p.twoCbrtThirdTolerance, 2 * cbrt(0.25 / 3), 1e-6);
    EXPECT_FLOAT_EQ(p.tolerance64, 16.0f);
    EXPECT_EQ(p.degenerateSampleCount, 1);  // trunc(0.25^-0.25 / 3) + 1
    context->tolerance = 1e-8f;              // tolerance 1e-4: trunc(10 / 3) + 1
    Update(CurvedPath(), RotationScale(0, 1), VG_FILL_PATH);
    EXPECT_EQ(Params().degenerateSampleCount, 4);
}

TEST_F(FlatteningToleranceTest, FollowsTheScaleNotTheRotation) {
    context->tolerance = 0.1f;
    PathObject* path = CurvedPath();
    // The squared tolerance is divided by the squared scale: 0.1 / 4 = 0.025. Doubling the scale
    // again to 4 quarters it.
    Update(path, RotationScale(0, 2), VG_FILL_PATH);
    float atScale2 = Params().toleranceSq;
    EXPECT_NEAR(atScale2, 0.025f, 1e-8f);
    // The check is relative because the scale must be recovered from rounded sine and cosine
    // entries.
    Update(path, RotationScale(37, 2, 5, 9), VG_FILL_PATH);
    EXPECT_NEAR(Params().toleranceSq, atScale2, atScale2 * 1e-5f);
    Update(path, RotationScale(37, 4), VG_FILL_PATH);
    EXPECT_NEAR(Params().toleranceSq, atScale2 / 4, atScale2 * 1e-5f);
    // The larger of the two scale factors decides.
    Update(path, {1, 0, 0, 0, 5, 0, 0, 0, 1}, VG_FILL_PATH);
    EXPECT_NEAR(Params().toleranceSq, 0.1f / 25, 1e-8f);
}

TEST_F(FlatteningToleranceTest, WideStrokesTightenTheTolerance) {
    context->tolerance = 0.1f;
    PathObject* path = CurvedPath();
    const DeviceBox box = {10, 30, 110, 50};  // 100 wide, 20 high
    // Width 2 is the boundary case: half width 1 leaves the tolerance at exactly 0.1.
    vgSetf(VG_STROKE_LINE_WIDTH, 2.0f);     // half width 1: no adjustment
    Update(path, RotationScale(0, 1), VG_STROKE_PATH, box);
    EXPECT_FLOAT_EQ(Params().toleranceSq, 0.1f);
    vgSetf(VG_STROKE_LINE_WIDTH, 4.0f);
    Update(path, RotationScale(0, 1), VG_STROKE_PATH, box);
    // With half width 2 on this box the tolerance shrinks by a factor of 1.1, so its square goes
    // from 0.1 to about 0.0826.
    EXPECT_NEAR(Params().toleranceSq, 0.1f / (1.1f * 1.1f), 1e-7f);
    // Filling ignores the stroke.
    Update(path, RotationScale(0, 1), VG_FILL_PATH, box);
    EXPECT_FLOAT_EQ(Params().toleranceSq, 0.1f);
    // A dash pattern divides once more by the half width.
    const float dashes[2] = {3, 2};
    vgSetfv(VG_STROKE_DASH_PATTERN, 2, dashes);
    // The fill bit does not cancel the stroke adjustment. The dash brings the squared tolerance
    // down to 0.1 / 2.42, about 0.0413.
    Update(path, RotationScale(0, 1), VG_STROKE_PATH | VG_FILL_PATH, box);
    EXPECT_NEAR(Params().toleranceSq, 0.1f / (1.1f * 1.1f * 2.0f), 1e-7f);
}

TEST_F(FlatteningToleranceTest, KeepsTheBlockWhenTheDrawDoesNotNeedANewOne) {
    context->tolerance = 0.1f;
    PathObject* path = CurvedPath();
    Update(path, RotationScale(0, 1), VG_FILL_PATH);
    // A copy is needed, as comparing the live block with itself would always succeed.
    FlatteningParams before = Params();
    // Nearly equal: kept bit for bit.
    Update(path, RotationScale(0, 1.0f + FLT_EPSILON / 8), VG_FILL_PATH);
    EXPECT_EQ(memcmp(&before, &Params(), sizeof(before)), 0);
    // A straight path filled or stroked without round caps or joins does not depend on it.
    PathObject* lines = StraightPath();
    // Scale 3 would call for 0.1 / 9, so an unchanged block proves that the update was skipped
    // rather than recomputed to the same value.
    Update(lines, RotationScale(0, 3), VG_FILL_PATH);
    EXPECT_EQ(memcmp(&before, &Params(), sizeof(before)), 0);
    vgSetf(VG_STROKE_LINE_WIDTH, 1.0f);
    vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_BEVEL);
    Update(lines, RotationScale(0, 3), VG_STROKE_PATH);
    EXPECT_EQ(memcmp(&before, &Params(), sizeof(before)), 0);
    // Round joins make the stroke of straight lines depend on it.
    vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_ROUND);
    Update(lines, RotationScale(0, 3), VG_STROKE_PATH);
    EXPECT_NEAR(Params().toleranceSq, 0.1f / 9, 1e-8f);
    // Filling the straight path still reuses the block; the curved one recomputes.
    Update(lines, RotationScale(0, 1), VG_FILL_PATH);
    // The block still holds the value for scale 3, although this draw has scale 1. That is
    // harmless because filling straight lines does not use it.
    EXPECT_NEAR(Params().toleranceSq, 0.1f / 9, 1e-8f);
    Update(path, RotationScale(0, 1), VG_FILL_PATH);
    EXPECT_FLOAT_EQ(Params().toleranceSq, 0.1f);
}

// A huge scale sends tolerance / scale^2 below FLT_MIN; a vanishing one above FLT_MAX. Every
// value of the block must stay finite and positive so that flattening ends.
TEST_F(FlatteningToleranceTest, ExtremeScalesGiveFiniteValues) {
    context->tolerance = 0.1f;
    PathObject* path = CurvedPath();
    // In float, the square of 1e30 overflows and the square of 1e-30 underflows to 0. At 1e19 the
    // square still fits, but 0.1 / 1e38 lies below the normal range.
    for (float scale : {1e30f, 1e19f, 1e-30f, FLT_MAX}) {
        Update(path, RotationScale(0, scale), VG_FILL_PATH);
        const FlatteningParams& p = Params();
        const float values[7] = {p.toleranceSq,           p.tolerance,           p.twoSqrtTolerance, p.threeOverTolerance,
                                 p.twoSqrtThirdTolerance, p.twoCbrtThirdTolerance, p.tolerance64};
        for (float v : values) {
            EXPECT_TRUE(isfinite(v)) << scale;
            EXPECT_GT(v, 0.0f) << scale;
        }
        EXPECT_GE(p.degenerateSampleCount, 1) << scale;
        // The count must stay bounded as well. By the formula above, a squared tolerance of
        // FLT_MIN gives a tolerance of 2^-63 and a count of trunc(2^15.75 / 3) + 1 = 18370.
        EXPECT_LE(p.degenerateSampleCount, 65537) << scale;
    }
}

// ---- Dispatch ---------------------------------------------------------------------------------

class DrawDispatchTest : public PathFixture {
protected:
    void SetUp() override {
        PathFixture::SetUp();
        // The background differs from the opaque black that these draws produce, so any pixel they
        // cover is noticed by Untouched.
        FillPixels(0x12345678u);
        vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
        vgLoadIdentity();
    }
    bool Untouched() {
        for (int y = 0; y < surfaceHeight; ++y)
            for (int x = 0; x < surfaceWidth; ++x)
                if (DevicePixel(x, y) != 0x12345678u) return false;
        return true;
    }
    VGPath Square() { return PathOf({VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS, VG_HLINE_TO_ABS, VG_CLOSE_PATH},
                                    {10, 10, 30, 30, 10}); }
};

TEST_F(DrawDispatchTest, PathWithoutSegmentsDrawsNothing) {
    VGPath empty = MakePath();
    // Both paint modes are requested, so neither the fill nor the stroke may produce pixels or an
    // error.
    vgDrawPath(empty, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_TRUE(Untouched());
}

TEST_F(DrawDispatchTest, SingularPathMatrixDrawsNothing) {
    VGPath square = Square();
    vgScale(0.0f, 1.0f);
    vgDrawPath(square, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_TRUE(Untouched());
    // Both axes map onto the line x = y, since x' and y' are both x + 2y. No entry of the 2x2 part
    // is zero, so the matrix is recognised as singular by its determinant, 1 * 2 - 2 * 1 = 0.
    const float flat[9] = {1, 1, 0, 2, 2, 0, 0, 0, 1};  // columns; the 2x2 part has rank 1
    vgLoadMatrix(flat);
    vgDrawPath(square, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_TRUE(Untouched());
    // The same path through an invertible matrix is drawn: opaque black inside the square.
    vgLoadIdentity();
    // This is the control: it shows that the path itself can be drawn, so the empty results above
    // come from the matrices.
    vgDrawPath(square, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(DevicePixel(20, 20), 0xFF000000u);
    EXPECT_EQ(DevicePixel(40, 40), 0x12345678u);
}

TEST_F(DrawDispatchTest, ImageBehindThePerspectiveDrawsNothing) {
    VGImage image = vgCreateImage(VG_sARGB_8888, 8, 8, VG_IMAGE_QUALITY_NONANTIALIASED);
    ASSERT_NE(image, VG_INVALID_HANDLE);
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
    // Columns: w = 1 - 0.2 x, so the corners at x = 8 lie behind the eye.
    const float behind[9] = {1, 0, -0.2f, 0, 1, 0, 0, 0, 1};
    // At x = 8, w is 1 - 1.6 = -0.6, while the corners at x = 0 keep w = 1. One corner behind the
    // eye drops the whole image; it is not cut at the horizon, and no error is recorded.
    vgLoadMatrix(behind);
    vgDrawImage(image);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_TRUE(Untouched());
    vgDestroyImage(image);
}

}  // namespace
