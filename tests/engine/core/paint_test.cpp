// Paint objects, the paint API, object parameters, paint set-up and gradient ramps.
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/objects.h"
#include "engine/core/paint.h"
#include "engine/pixel/gradient_ramp.h"
#include "engine/pixel/paint_setup.h"
#include "engine/raster/draw_setup.h"
#include "support/engine_fixture.h"

namespace {

// Adds to the engine fixture what the paint tests share: access to the record behind a handle, a
// way to make gradients, and a fill set-up without drawing. Ramps are built by that set-up, so a
// test installs the paint, calls FillState and then reads texels.
class PaintTest : public EngineFixture {
protected:
    void TearDown() override {
        AllocFaultInjectSet(0);
        EngineFixture::TearDown();
    }

    PaintObject* Paint(VGPaint handle) { return PaintFromHandle(context, handle); }

    // A stop is five floats: offset, red, green, blue, alpha. The count passed on is the number of
    // floats, so two stops are 10. An empty list goes in as a null pointer with a count of 0.
    VGPaint Gradient(const std::vector<float>& stops, bool premultiplied = false) {
        VGPaint paint = vgCreatePaint();
        vgSetParameteri(paint, VG_PAINT_TYPE, VG_PAINT_TYPE_LINEAR_GRADIENT);
        vgSetParameteri(paint, VG_PAINT_COLOR_RAMP_PREMULTIPLIED, premultiplied ? 1 : 0);
        vgSetParameterfv(paint, VG_PAINT_COLOR_RAMP_STOPS, (VGint)stops.size(), stops.empty() ? nullptr : stops.data());
        return paint;
    }

    // Builds the fill state of the installed fill paint under the identity transform.
    DrawState FillState() {
        // A member instead of a local, so that the address handed to the set-up is still valid
        // when the test looks at the returned state. Its matrix is the context's own, which is the
        // identity as long as the test loads no other.
        identity = DrawTransform{};
        identity.matrix = context->matrices[0];
        identity.inverse = context->matrixCaches[0].inverse;
        identity.scaleFactors = &context->matrixCaches[0].scaleX;
        identity.affine = 1;
        DrawState state{};
        state.path = nullptr;
        // EXPECT and not ASSERT, because the function returns a value. After a failure the test
        // still goes on with the state as it is.
        EXPECT_TRUE(SetupFillPaint(&state, context, surface, &identity, VG_FILL_PATH));
        return state;
    }

    // Index 0 is the ramp from t = 0 to 1, index 1 the one that runs back for the reflect mode.
    // Call it again after each FillState instead of keeping the pointer, since set-up may rebuild
    // the ramp.
    const uint32_t* Ramp(VGPaint paint, int index) { return Paint(paint)->ramps[index].texels; }

    DrawTransform identity{};
};

// The order of sARGB_8888 texels, alpha in the top byte: Argb(255, 128, 0, 127) is 0xFF80007F.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// vgGetError clears the error it returns, so reading it after each failing call lets the next
// check start from a clean state.
TEST_F(PaintTest, EntryPointErrors) {
    VGPaint paint = vgCreatePaint();
    ASSERT_NE(paint, VG_INVALID_HANDLE);
    // With nothing installed the query reports no handle, although fills then use the default
    // paint.
    EXPECT_EQ(vgGetPaint(VG_FILL_PATH), VG_INVALID_HANDLE);

    vgSetPaint(paint, 0);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // Fill and stroke are the two bits allowed. 0 has neither, 4 has a foreign one, and 7 has both
    // plus a foreign one.
    vgSetPaint(paint, 4);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgSetPaint(0x12345, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    // The mode is tested before the handle.
    vgSetPaint(0x12345, 7);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // Both bits together are fine for vgSetPaint but not here, since the query can answer for one
    // mode at a time.
    EXPECT_EQ(vgGetPaint(static_cast<VGPaintMode>(3)), VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgSetColor(0, 0xFF0000FF);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    vgPaintPattern(paint, 0x777);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    vgPaintPattern(paint, 0);  // no pattern to remove: nothing happens
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);

    vgSetPaint(paint, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(vgGetPaint(VG_FILL_PATH), paint);
    EXPECT_EQ(vgGetPaint(VG_STROKE_PATH), paint);
    vgSetPaint(0, VG_FILL_PATH);
    EXPECT_EQ(vgGetPaint(VG_FILL_PATH), VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(PaintTest, SetColorUnpacksRgba) {
    VGPaint paint = vgCreatePaint();
    // The bytes are red 255, green 128, blue 0 and alpha 64. Each is multiplied by 0.003921569,
    // the float used for 1/255.
    vgSetColor(paint, 0xFF800040);
    const float* color = Paint(paint)->color;
    EXPECT_FLOAT_EQ(color[0], 255 * 0.003921569f);
    EXPECT_FLOAT_EQ(color[1], 128 * 0.003921569f);
    EXPECT_FLOAT_EQ(color[2], 0.0f);
    EXPECT_FLOAT_EQ(color[3], 64 * 0.003921569f);
}

// The default paint stands in whenever no paint is installed, so neither an explicit destroy nor
// dropping its last installation may free it.
TEST_F(PaintTest, DefaultPaintCannotBeDestroyed) {
    VGPaint defaultPaint = context->defaultPaint;
    ASSERT_NE(defaultPaint, VG_INVALID_HANDLE);
    vgDestroyPaint(defaultPaint);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    EXPECT_EQ(HandleType(context, defaultPaint), (uint32_t)OBJECT_TYPE_PAINT);
    // Installing and replacing it explicitly does not free it either.
    vgSetPaint(defaultPaint, VG_FILL_PATH);
    vgSetPaint(0, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(HandleType(context, defaultPaint), (uint32_t)OBJECT_TYPE_PAINT);
    DrawState state = FillState();
    EXPECT_EQ(state.paint, Paint(defaultPaint));
    EXPECT_FLOAT_EQ(state.color[3], 1.0f);  // opaque black
    // Opaque black under source-over gives the same result as a plain copy, so set-up is expected
    // to choose the cheaper mode.
    EXPECT_EQ(state.blendMode, (uint32_t)VG_BLEND_SRC);
}

// Installing holds a reference. Destroying kills the handle at once, but the record lives on until
// the last mode that uses it gets another paint.
TEST_F(PaintTest, DestroyedWhileInstalledKeepsPaintingUntilReplaced) {
    VGPaint paint = vgCreatePaint();
    vgSetColor(paint, 0x00FF00FF);
    vgSetPaint(paint, VG_FILL_PATH);
    vgSetPaint(paint, VG_FILL_PATH);  // same paint again: no extra reference
    // One reference belongs to the handle and one to the fill mode. Counting the second install
    // again would keep the record alive for good.
    EXPECT_EQ(Paint(paint)->header.refCount, 2u);
    PaintObject* record = Paint(paint);
    vgDestroyPaint(paint);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(HandleType(context, paint), 0u);
    vgSetColor(paint, 0xFF0000FF);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    DrawState state = FillState();
    EXPECT_EQ(state.paint, record);
    EXPECT_FLOAT_EQ(state.color[1], 1.0f);
    // The slot count is taken while the paint is still installed, so the increase by one belongs
    // to the vgSetPaint that removes the last reference.
    uint32_t freeBefore = context->objects->paintPool.freeSlots.count;
    vgSetPaint(0, VG_FILL_PATH);
    EXPECT_EQ(context->objects->paintPool.freeSlots.count, freeBefore + 1);
}

TEST_F(PaintTest, PoolBlocksAndReuse) {
    std::vector<VGPaint> paints;
    // One paint more than a block of 32 holds, which forces a second block.
    for (int i = 0; i < 33; i++) paints.push_back(vgCreatePaint());
    ObjectPool* pool = &context->objects->paintPool;
    EXPECT_EQ(pool->blocks.count, 2u);
    PaintObject* released = Paint(paints[5]);
    vgDestroyPaint(paints[5]);
    VGPaint again = vgCreatePaint();
    EXPECT_EQ(Paint(again), released);  // the most recently released record comes back first
    EXPECT_EQ(Paint(again)->paintType, (uint32_t)VG_PAINT_TYPE_COLOR);
    for (VGPaint p : paints)
        if (p != paints[5]) vgDestroyPaint(p);
    vgDestroyPaint(again);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(PaintTest, CreateFailsCleanlyWhenMemoryRunsOut) {
    // Moves the failure one allocation further each round, to reach the different places where
    // creation can run out. When creation needs fewer allocations than n it succeeds, and the
    // paint is destroyed so that the next round starts alike.
    for (int64_t n = 1; n <= 3; n++) {
        AllocFaultInjectSet(n);
        VGPaint paint = vgCreatePaint();
        AllocFaultInjectSet(0);
        if (paint == VG_INVALID_HANDLE) {
            EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
        } else {
            vgDestroyPaint(paint);
        }
    }
    EXPECT_NE(vgCreatePaint(), VG_INVALID_HANDLE);
}

TEST_F(PaintTest, ObjectParameters) {
    VGPaint paint = vgCreatePaint();
    vgSetParameteri(paint, VG_PAINT_TYPE, 0x1B04);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vgGetParameteri(paint, VG_PAINT_TYPE), VG_PAINT_TYPE_COLOR);
    // The colour has four components, so the setter for a single value must refuse it.
    vgSetParameteri(paint, VG_PAINT_COLOR, 5);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    float stops[10] = {0, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    // 7 is not a multiple of the five floats in a stop. The call must fail as a whole instead of
    // taking one stop and dropping two values.
    vgSetParameterfv(paint, VG_PAINT_COLOR_RAMP_STOPS, 7, stops);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgSetParameterfv(paint, VG_PAINT_COLOR_RAMP_STOPS, 10, stops);
    EXPECT_EQ(Paint(paint)->stops.count, 2u);
    vgSetParameterfv(paint, VG_PAINT_COLOR_RAMP_STOPS, 0, nullptr);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Paint(paint)->stops.count, 0u);
    // Floats are rounded down for an integer parameter: 6913.7 becomes 6913, the value of
    // VG_PAINT_TYPE_LINEAR_GRADIENT.
    float type = 6913.7f;
    vgSetParameterfv(paint, VG_PAINT_TYPE, 1, &type);
    EXPECT_EQ(vgGetParameteri(paint, VG_PAINT_TYPE), VG_PAINT_TYPE_LINEAR_GRADIENT);
    vgSetParameterfv(paint, VG_PAINT_COLOR, 3, stops);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // Pointer shape is checked before the handle.
    vgSetParameterfv(0, VG_PAINT_COLOR, 4, reinterpret_cast<const float*>(reinterpret_cast<uintptr_t>(stops) + 2));
    // The pointer is off by 2 bytes and thus not aligned for floats. With an invalid handle in the
    // same call, the error code shows which test came first.
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vgGetParameteri(0, VG_PAINT_TYPE), 0);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    vgSetParameteri(paint, VG_PAINT_COLOR_RAMP_SPREAD_MODE, VG_COLOR_RAMP_SPREAD_REFLECT);
    vgSetParameteri(paint, VG_PAINT_PATTERN_TILING_MODE, VG_TILE_REPEAT);
    vgSetParameteri(paint, VG_PAINT_COLOR_RAMP_PREMULTIPLIED, 0);
    EXPECT_EQ(vgGetParameteri(paint, VG_PAINT_COLOR_RAMP_SPREAD_MODE), VG_COLOR_RAMP_SPREAD_REFLECT);
    EXPECT_EQ(vgGetParameteri(paint, VG_PAINT_PATTERN_TILING_MODE), VG_TILE_REPEAT);
    EXPECT_EQ(vgGetParameteri(paint, VG_PAINT_COLOR_RAMP_PREMULTIPLIED), 0);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

// Writing a read-only path parameter is ignored without an error, yet the arguments are still
// checked: two values for a scalar parameter do raise one.
TEST_F(PaintTest, PathParametersAreReadOnly) {
    VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 2.75f, -0.5f, 0, 0, VG_PATH_CAPABILITY_ALL);
    vgSetParameteri(path, VG_PATH_NUM_SEGMENTS, 3);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    float values[2] = {1, 2};
    vgSetParameterfv(path, VG_PATH_NUM_SEGMENTS, 2, values);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vgGetParameteri(path, VG_PATH_SCALE), 2);
    // Rounding goes down and not towards zero: -0.5 reads as -1, just as a scale of 2.75 reads as
    // 2.
    EXPECT_EQ(vgGetParameteri(path, VG_PATH_BIAS), -1);
    EXPECT_EQ(vgGetParameteri(path, VG_PATH_NUM_SEGMENTS), 0);
    // A parameter that belongs to another kind of object gives 0 and an illegal-argument error, in
    // contrast to a dead handle, which gives a bad-handle error.
    EXPECT_EQ(vgGetParameteri(path, VG_PAINT_TYPE), 0);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgDestroyPath(path);
    EXPECT_EQ(vgGetParameteri(path, VG_PATH_FORMAT), 0);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
}

// The values are centre x and y, focus x and y, and radius. A focus farther from the centre than
// 0.99 times the radius is moved onto that distance along the same direction.
TEST_F(PaintTest, RadialFocusIsPulledInside) {
    VGPaint paint = vgCreatePaint();
    // The focus is 2 away from the centre and the limit is 3.96, so it stays where it is.
    float inside[5] = {10, 10, 12, 10, 4};
    vgSetParameterfv(paint, VG_PAINT_RADIAL_GRADIENT, 5, inside);
    EXPECT_FLOAT_EQ(Paint(paint)->focus[0], 12.0f);
    // The focus is 10 away with a radius of 5, so it is pulled back along y to 4.95.
    float outside[5] = {0, 0, 0, 10, 5};
    vgSetParameterfv(paint, VG_PAINT_RADIAL_GRADIENT, 5, outside);
    EXPECT_FLOAT_EQ(Paint(paint)->focus[0], 0.0f);
    EXPECT_FLOAT_EQ(Paint(paint)->focus[1], 0.99f * 5.0f);
    // Exactly on the limit counts as inside, so the value is not changed by a needless rescaling.
    float onLimit[5] = {0, 0, 0.99f * 5.0f, 0, 5};
    vgSetParameterfv(paint, VG_PAINT_RADIAL_GRADIENT, 5, onLimit);
    EXPECT_FLOAT_EQ(Paint(paint)->focus[0], 0.99f * 5.0f);
    // With a radius of 0 there is no inside left, and the focus falls onto the centre (3, 4).
    float tiny[5] = {3, 4, 9, 9, 0};
    vgSetParameterfv(paint, VG_PAINT_RADIAL_GRADIENT, 5, tiny);
    EXPECT_FLOAT_EQ(Paint(paint)->focus[0], 3.0f);
    EXPECT_FLOAT_EQ(Paint(paint)->focus[1], 4.0f);
    // Start and end are the same point, so no direction can be derived. The paint carries a flag
    // for this instead of leaving a division by zero to later steps.
    float degenerate[4] = {5, 5, 5, 5};
    vgSetParameterfv(paint, VG_PAINT_LINEAR_GRADIENT, 4, degenerate);
    EXPECT_EQ(Paint(paint)->linearDegenerate, 1);
}

// Ramps on the sARGB_8888 surface, straight alpha: texel i is the colour at t = i / 1023.
struct RampCase {
    const char* name;
    std::vector<float> stops;
    uint32_t first, middle, last;
};

TEST_F(PaintTest, RampValidationAndInterpolation) {
    // Texel 511 is at t = 0.4995, just below the middle. A rising channel gives 127.4 and is
    // stored as 127, a falling one gives 127.6 and is stored as 128. In the hard-edge case the
    // same texel is still before 0.5 and stays red.
    const RampCase cases[] = {
        {"no stops: black to white", {}, Argb(255, 0, 0, 0), Argb(255, 127, 127, 127), Argb(255, 255, 255, 255)},
        {"decreasing offsets: default", {0.5f, 1, 0, 0, 1, 0.3f, 0, 0, 1, 1}, Argb(255, 0, 0, 0),
         Argb(255, 127, 127, 127), Argb(255, 255, 255, 255)},
        {"padded ends", {0.2f, 1, 0, 0, 1, 0.8f, 0, 0, 1, 1}, Argb(255, 255, 0, 0), Argb(255, 128, 0, 127),
         Argb(255, 0, 0, 255)},
        {"out-of-range offsets skipped", {-0.1f, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1.2f, 0, 1, 0, 1, 1, 0, 0, 1, 1},
         Argb(255, 255, 0, 0), Argb(255, 128, 0, 127), Argb(255, 0, 0, 255)},
        {"hard edge from repeated offsets", {0.5f, 1, 0, 0, 1, 0.5f, 0, 1, 0, 1, 0.5f, 0, 0, 1, 1},
         Argb(255, 255, 0, 0), Argb(255, 255, 0, 0), Argb(255, 0, 0, 255)},
    };
    for (const RampCase& c : cases) {
        SCOPED_TRACE(c.name);
        VGPaint paint = Gradient(c.stops);
        vgSetPaint(paint, VG_FILL_PATH);
        FillState();
        const uint32_t* ramp = Ramp(paint, 0);
        ASSERT_NE(ramp, nullptr);
        EXPECT_EQ(ramp[0], c.first);
        EXPECT_EQ(ramp[511], c.middle);
        EXPECT_EQ(ramp[1023], c.last);
        // The edge colours are stored apart from the texels and must agree with the first and last
        // one, or a fill would change colour where the gradient ends.
        EXPECT_EQ(Paint(paint)->rampEdgeColors[0], c.first);
        EXPECT_EQ(Paint(paint)->rampEdgeColors[1], c.last);
    }
    // Below 0.2 the ramp is red, above 0.8 blue.
    VGPaint paint = Gradient({0.2f, 1, 0, 0, 1, 0.8f, 0, 0, 1, 1});
    vgSetPaint(paint, VG_FILL_PATH);
    FillState();
    // Texel 204 is at 0.1994 and texel 819 at 0.8006, the nearest ones outside the two stops.
    EXPECT_EQ(Ramp(paint, 0)[204], Argb(255, 255, 0, 0));
    EXPECT_EQ(Ramp(paint, 0)[819], Argb(255, 0, 0, 255));
    // The reflected ramp runs back to red at t = 2.
    EXPECT_EQ(Ramp(paint, 1)[1023], Argb(255, 255, 0, 0));
}

// The same two stops are interpolated in both ways to show the difference. Straight interpolation
// lets the blue of the fully transparent stop bleed into the middle, and premultiplied
// interpolation does not.
TEST_F(PaintTest, PremultipliedRampHasNoFringe) {
    // Opaque red to transparent blue: premultiplied interpolation stays red in the middle.
    VGPaint pre = Gradient({0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, true);
    vgSetPaint(pre, VG_FILL_PATH);
    FillState();
    uint32_t middle = Ramp(pre, 0)[511];
    // Alpha is 0.5005 at this texel, stored as 128. Premultiplied red is 0.5005 as well, and
    // dividing by alpha gives full red again, with no blue.
    EXPECT_EQ(middle >> 24, 128u);
    EXPECT_EQ((middle >> 16) & 255, 255u);
    EXPECT_EQ(middle & 255, 0u);
    VGPaint straight = Gradient({0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, false);
    vgSetPaint(straight, VG_FILL_PATH);
    FillState();
    EXPECT_EQ(Ramp(straight, 0)[511], Argb(128, 128, 0, 127));
}

// Replacing source-over by a plain copy is right only if the final colours are opaque, so the
// decision has to follow the colour transform and not the alpha the paint was given.
TEST_F(PaintTest, OpaqueShortcutOnlyForOpaqueResults) {
    VGPaint opaque = Gradient({0, 1, 0, 0, 1, 1, 0, 0, 1, 1});
    vgSetPaint(opaque, VG_FILL_PATH);
    EXPECT_EQ(FillState().blendMode, (uint32_t)VG_BLEND_SRC);
    // A single stop of alpha 0.99 is enough to rule the shortcut out.
    VGPaint translucent = Gradient({0, 1, 0, 0, 1, 1, 0, 0, 1, 0.99f});
    vgSetPaint(translucent, VG_FILL_PATH);
    EXPECT_EQ(FillState().blendMode, (uint32_t)VG_BLEND_SRC_OVER);

    // A colour paint of alpha 1 under alpha scale -1, bias 1 prepares to alpha 0: not opaque.
    VGPaint color = vgCreatePaint();
    vgSetColor(color, 0xFFFFFFFF);
    vgSetPaint(color, VG_FILL_PATH);
    // Four scales, then four biases. Alpha becomes 1 * -1 + 1 = 0, so looking at the paint's own
    // alpha would choose the wrong blend mode.
    float transform[8] = {1, 1, 1, -1, 0, 0, 0, 1};
    vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, transform);
    vgSeti(VG_COLOR_TRANSFORM, VG_TRUE);
    DrawState state = FillState();
    EXPECT_FLOAT_EQ(state.color[3], 0.0f);
    EXPECT_EQ(state.blendMode, (uint32_t)VG_BLEND_SRC_OVER);

    // Transparent premultiplied stops raised to opaque by the transform bias: the shortcut is
    // taken, so the texels must really be opaque.
    float raise[8] = {1, 1, 1, 1, 0, 0, 0, 1};
    vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, raise);
    // Both stops have alpha 0, and the bias of 1 lifts them to 1. The transform is still switched
    // on from above; only its values have changed.
    VGPaint clear = Gradient({0, 1, 0, 0, 0, 1, 0, 0, 1, 0}, true);
    vgSetPaint(clear, VG_FILL_PATH);
    state = FillState();
    EXPECT_EQ(state.blendMode, (uint32_t)VG_BLEND_SRC);
    for (int i : {0, 511, 1023}) EXPECT_EQ(Ramp(clear, 0)[i] >> 24, 255u) << i;
}

// With all scales at zero, each stop maps to the bias, so the set-up can treat the gradient as a
// plain colour. The state then reports the colour type while the paint itself stays a gradient.
TEST_F(PaintTest, ZeroScaleTransformTurnsGradientIntoBiasColour) {
    VGPaint paint = Gradient({0, 1, 0, 0, 1, 1, 0, 0, 1, 1});
    vgSetPaint(paint, VG_FILL_PATH);
    float transform[8] = {0, 0, 0, 0, 0.25f, 0.5f, 0.75f, 1};
    vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, transform);
    vgSeti(VG_COLOR_TRANSFORM, VG_TRUE);
    DrawState state = FillState();
    EXPECT_EQ(state.paintType, (uint32_t)VG_PAINT_TYPE_COLOR);
    EXPECT_FLOAT_EQ(state.color[0], 0.25f);
    EXPECT_FLOAT_EQ(state.color[1], 0.5f);
    EXPECT_FLOAT_EQ(state.color[2], 0.75f);
    EXPECT_FLOAT_EQ(state.color[3], 1.0f);
}

TEST_F(PaintTest, RampCacheFollowsColourTransformOnAndOff) {
    VGPaint paint = Gradient({0, 1, 0, 0, 1, 1, 0, 0, 1, 1});
    vgSetPaint(paint, VG_FILL_PATH);
    FillState();
    uint32_t plain = Ramp(paint, 0)[0];
    // Halves red alone: 0.5 * 255 is 127.5, which is stored as 128.
    float halve[8] = {0.5f, 1, 1, 1, 0, 0, 0, 0};
    vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, halve);
    vgSeti(VG_COLOR_TRANSFORM, VG_TRUE);
    FillState();
    EXPECT_EQ(Ramp(paint, 0)[0], Argb(255, 128, 0, 0));
    // The transform values stay as they are and just the switch changes. A cache that compared the
    // values alone would keep the halved ramp.
    vgSeti(VG_COLOR_TRANSFORM, VG_FALSE);
    FillState();
    EXPECT_EQ(Ramp(paint, 0)[0], plain);
}

TEST_F(PaintTest, RecoveryKeepsGradientStops) {
    VGPaint paint = Gradient({0, 1, 0, 0, 1, 1, 0, 0, 1, 1});
    vgSetPaint(paint, VG_FILL_PATH);
    FillState();
    // Copied as a value, since recovery may give the ramp's storage back. The stops are what has
    // to survive, and the next FillState must produce the same texel from them.
    uint32_t before = Ramp(paint, 0)[100];
    RecoverMemory(context, true);
    EXPECT_EQ(Paint(paint)->stops.count, 2u);
    FillState();
    EXPECT_EQ(Ramp(paint, 0)[100], before);
}

TEST_F(PaintTest, LinearSurfacesUseTheLinearSegment) {
    // 0.03 lies on the straight part of the curve near black and is just scaled, 0.5 and 1.0 lie
    // on the power part. Alpha is left out of the comparison.
    float c[4] = {0.03f, 0.5f, 1.0f, 1.0f};
    GradientColorConvert(c, false, false, true, nullptr);
    EXPECT_FLOAT_EQ(c[0], 0.03f * 0.07739938f);
    EXPECT_FLOAT_EQ(c[1], powf(0.5f * 0.9473285f + 0.052671462f, 2.4f));
    EXPECT_FLOAT_EQ(c[2], powf(1.0f * 0.9473285f + 0.052671462f, 2.4f));

    // A ramp built for a linear surface takes the same conversion.
    RecreateSurface(4, 4, true);
    VGPaint paint = Gradient({0, 0.03f, 0.03f, 0.03f, 1, 1, 0.03f, 0.03f, 0.03f, 1});
    vgSetPaint(paint, VG_FILL_PATH);
    FillState();
    // 0.03 * 0.07739938 * 255 is about 0.59, which rounds to 1. Without the conversion the texel
    // would hold 8.
    uint32_t expected = (uint32_t)(0.03f * 0.07739938f * 255.0f + 0.49999997f);
    EXPECT_EQ(Ramp(paint, 0)[0], Argb(255, expected, expected, expected));
}

}  // namespace

// Installing the handle already installed skips the look-ups; the same sequences of vgSetPaint
// (same handle, another, none, one mode or both, a destroyed paint still installed) leave the
// same installed handles, references and free paint slots as with the look-ups.
TEST_F(PaintTest, SameHandleInstalledAgainMatchesTheLookedUpPath) {
    // One vgSetPaint call, optionally followed by destroying the paint it has just installed.
    struct Step {
        int paint;  // index into the created paints, -1 for none
        VGbitfield modes;
        bool destroyAfter;
    };
    const Step steps[] = {{0, VG_FILL_PATH, false},
                          {0, VG_FILL_PATH, false},
                          {0, VG_FILL_PATH | VG_STROKE_PATH, false},
                          {1, VG_STROKE_PATH, false},
                          {1, VG_FILL_PATH | VG_STROKE_PATH, false},
                          {1, VG_FILL_PATH | VG_STROKE_PATH, false},
                          {-1, VG_STROKE_PATH, false},
                          {-1, VG_STROKE_PATH, false},
                          {2, VG_FILL_PATH, true},
                          {0, VG_STROKE_PATH, false},
                          {0, VG_FILL_PATH | VG_STROKE_PATH, false},
                          {-1, VG_FILL_PATH | VG_STROKE_PATH, false}};
    // One trace per setting of the skip, with one row of numbers per step. Handles are recorded as
    // matches against the created paints and not as raw values, because the second round may get
    // other handles.
    std::vector<std::vector<uint32_t>> traces[2];
    for (int skip = 0; skip < 2; ++skip) {
        SetContextPaintSameHandleSkipSet(skip == 1);
        VGPaint paints[3] = {vgCreatePaint(), vgCreatePaint(), vgCreatePaint()};
        // Fetched while the handles are valid. The counts of the first two stay readable through
        // all steps, as those paints are destroyed after the loop.
        PaintObject* records[3] = {Paint(paints[0]), Paint(paints[1]), Paint(paints[2])};
        for (const Step& step : steps) {
            vgSetPaint(step.paint < 0 ? VG_INVALID_HANDLE : paints[step.paint], step.modes);
            if (step.destroyAfter) vgDestroyPaint(paints[step.paint]);
            traces[skip].push_back({static_cast<uint32_t>(vgGetError()), context->fillPaint == paints[0],
                                    context->fillPaint == paints[1], context->fillPaint == paints[2],
                                    context->strokePaint == paints[0], context->strokePaint == paints[1],
                                    context->strokePaint == paints[2], records[0]->header.refCount,
                                    records[1]->header.refCount, context->objects->paintPool.freeSlots.count});
        }
        // The third paint was destroyed during the steps. Releasing the others and both modes
        // returns all three records to the pool, so the second round starts with the same number
        // of free slots after creating its paints.
        vgDestroyPaint(paints[0]);
        vgDestroyPaint(paints[1]);
        vgSetPaint(VG_INVALID_HANDLE, VG_FILL_PATH | VG_STROKE_PATH);
        vgGetError();
    }
    SetContextPaintSameHandleSkipSet(true);
    EXPECT_EQ(traces[0], traces[1]);
    // Row 1 is the second install of paint 0 for filling, and column 7 is that paint's reference
    // count: one for the handle, one for the mode.
    EXPECT_EQ(traces[1][1][7], 2u);  // the same paint twice holds one extra reference
}

// vgSetColor stores the bytes' channels directly; every byte value in every channel gives the
// floats PaintSetColor stores (sanitised) for the same unpacked values, bit for bit.
TEST_F(PaintTest, ColourBytesStoreAsTheSanitisedChannels) {
    VGPaint paint = vgCreatePaint();
    VGPaint other = vgCreatePaint();
    // Serves just as a target for PaintSetColor, so that the reference values pass through the
    // same kind of record.
    PaintObject& scratch = *Paint(other);
    for (uint32_t byte = 0; byte < 256; ++byte) {
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            // Replaces one byte of a fixed pattern and leaves the other three, so a channel stored
            // in the wrong place shows up. Byte 0x80 at shift 24 gives 0x8033C01F.
            const uint32_t rgba = (0x5A33C01Fu & ~(0xFFu << shift)) | (byte << shift);
            vgSetColor(paint, rgba);
            const float scale = 0.003921569f;
            const float unpacked[4] = {(float)((rgba >> 24) & 255) * scale, (float)((rgba >> 16) & 255) * scale,
                                       (float)((rgba >> 8) & 255) * scale, (float)(rgba & 255) * scale};
            PaintSetColor(&scratch, unpacked);
            // Compared as bytes, since a float comparison would take 0 and -0 for equal.
            ASSERT_EQ(memcmp(Paint(paint)->color, scratch.color, sizeof(scratch.color)), 0) << std::hex << rgba;
        }
    }
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}
