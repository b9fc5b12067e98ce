// Context parameters, errors and identification strings through the OpenVG entry points.
#include "engine/api/context_params.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>

#include "engine/base/engine_utils.h"
#include "support/engine_fixture.h"

namespace {

// Checks the OpenVG parameter calls from two sides: what the getters read back, and what the
// setters leave in the fields of the fixture's context. Conversion, range and argument checks come
// first, then the values derived from parameters, such as miter widths, effective dashes and the
// effective colour transform, and then error recording and identification strings. vgGetError
// clears what it returns, so its place between calls decides which call a check is about. The last
// test runs the same vgSeti calls with the shortcuts off and on and compares the resulting state.
class ContextParamsTest : public EngineFixture {};

// Fetches the array's data pointer at each use, so no test keeps one across a setter that may
// replace the storage.
const float* DashEffective(const EngineContext* context) {
    return DynArrayData<float>(&context->dashEffective);
}

TEST_F(ContextParamsTest, DefaultsReadBack) {
    struct Case {
        VGParamType id;
        VGint integer;
        VGfloat real;
    };
    // Each id is read through both getters, so an enumeration such as 0x1400 must also come back
    // as 5120.0. The image limits belong together: 23170 squared is 536848900 pixels, and four
    // bytes for each give 2147395600, which still fits a signed 32-bit integer, while a side of
    // 23171 would not.
    const Case cases[] = {
        {VG_MATRIX_MODE, 0x1400, 5120.0f},
        {VG_FILL_RULE, 0x1900, 6400.0f},
        {VG_IMAGE_QUALITY, 2, 2.0f},
        {VG_RENDERING_QUALITY, 0x1202, 4610.0f},
        {VG_BLEND_MODE, 0x2001, 8193.0f},
        {VG_IMAGE_MODE, 0x1F00, 7936.0f},
        {VG_STROKE_LINE_WIDTH, 1, 1.0f},
        {VG_STROKE_CAP_STYLE, 0x1700, 5888.0f},
        {VG_STROKE_JOIN_STYLE, 0x1800, 6144.0f},
        {VG_STROKE_MITER_LIMIT, 4, 4.0f},
        {VG_STROKE_DASH_PHASE, 0, 0.0f},
        {VG_STROKE_DASH_PHASE_RESET, 0, 0.0f},
        {VG_MASKING, 0, 0.0f},
        {VG_SCISSORING, 0, 0.0f},
        {VG_PIXEL_LAYOUT, 0x1300, 4864.0f},
        {VG_SCREEN_LAYOUT, 0x1300, 4864.0f},
        {VG_FILTER_FORMAT_LINEAR, 0, 0.0f},
        {VG_FILTER_FORMAT_PREMULTIPLIED, 0, 0.0f},
        {VG_FILTER_CHANNEL_MASK, 15, 15.0f},
        {VG_COLOR_TRANSFORM, 0, 0.0f},
        {VG_CLIP_PATH_FILL_RULE_TVX, 0x1900, 6400.0f},
        {VG_CLIPPING_TVX, 0, 0.0f},
        {VG_MAX_SCISSOR_RECTS, 2147483647, 2147483647.0f},
        {VG_MAX_DASH_COUNT, 2147483647, 2147483647.0f},
        {VG_MAX_KERNEL_SIZE, 255, 255.0f},
        {VG_MAX_SEPARABLE_KERNEL_SIZE, 255, 255.0f},
        {VG_MAX_COLOR_RAMP_STOPS, 2147483647, 2147483647.0f},
        {VG_MAX_IMAGE_WIDTH, 23170, 23170.0f},
        {VG_MAX_IMAGE_HEIGHT, 23170, 23170.0f},
        {VG_MAX_IMAGE_PIXELS, 536848900, 536848900.0f},
        {VG_MAX_IMAGE_BYTES, 2147395600, 2147395600.0f},
        {VG_MAX_FLOAT, 2147483647, FLT_MAX},
        {VG_MAX_GAUSSIAN_STD_DEVIATION, 128, 128.0f},
    };
    // The loop uses EXPECT, so one wrong default does not hide the rows after it.
    for (const Case& c : cases) {
        EXPECT_EQ(vgGeti(c.id), c.integer) << std::hex << c.id;
        EXPECT_EQ(vgGetf(c.id), c.real) << std::hex << c.id;
        EXPECT_EQ(vgGetError(), VG_NO_ERROR) << std::hex << c.id;
    }
}

TEST_F(ContextParamsTest, ScalarSettersConvertAndStore) {
    struct Case {
        VGParamType id;
        bool useFloat;
        VGint integer;
        VGfloat real;
        VGint expectInt;
        VGfloat expectFloat;
    };
    // useFloat picks the setter and which of the two inputs counts. Integer parameters are floored
    // when set, so 3.99 for the image quality becomes 3 and is then stored as 2, just as the
    // integer 3 is. Float parameters keep their value and are floored when read as integers: 2.75
    // reads as 2 and -0.25 as -1. Rows for read-only ids expect the old value and no error.
    const Case cases[] = {
        {VG_FILL_RULE, true, 0, 6400.9f, 0x1900, 6400.0f},  // floored, not rounded
        {VG_FILL_RULE, false, 0x1901, 0, 0x1901, 6401.0f},
        {VG_MASKING, true, 0, -0.5f, 1, 1.0f},  // floor(-0.5) = -1: true
        {VG_MASKING, true, 0, 0.5f, 0, 0.0f},   // floor(0.5) = 0: false
        {VG_SCISSORING, false, 7, 0, 1, 1.0f},
        {VG_IMAGE_QUALITY, false, 3, 0, 2, 2.0f},
        {VG_IMAGE_QUALITY, false, 1, 0, 1, 1.0f},
        {VG_IMAGE_QUALITY, false, 4, 0, 4, 4.0f},
        {VG_IMAGE_QUALITY, true, 0, 3.99f, 2, 2.0f},
        {VG_RENDERING_QUALITY, false, 0x1200, 0, 0x1200, 4608.0f},
        {VG_IMAGE_MODE, false, 0x1F02, 0, 0x1F02, 7938.0f},
        {VG_STROKE_JOIN_STYLE, false, 0x1802, 0, 0x1802, 6146.0f},
        {VG_PIXEL_LAYOUT, false, 0x1304, 0, 0x1304, 4868.0f},
        {VG_STROKE_LINE_WIDTH, true, 0, 2.75f, 2, 2.75f},
        {VG_STROKE_LINE_WIDTH, false, -3, 0, -3, -3.0f},  // any value
        {VG_STROKE_LINE_WIDTH, true, 0, NAN, 0, 0.0f},
        {VG_STROKE_LINE_WIDTH, true, 0, -0.25f, -1, -0.25f},  // vgGeti floors
        {VG_STROKE_MITER_LIMIT, true, 0, 0.5f, 1, 1.0f},
        {VG_STROKE_MITER_LIMIT, false, 10, 0, 10, 10.0f},
        {VG_STROKE_DASH_PHASE, true, 0, -INFINITY, INT32_MIN, -FLT_MAX},
        {VG_STROKE_DASH_PHASE_RESET, false, -1, 0, 1, 1.0f},
        {VG_FILTER_FORMAT_LINEAR, false, 2, 0, 1, 1.0f},
        {VG_FILTER_FORMAT_PREMULTIPLIED, true, 0, 1.0f, 1, 1.0f},
        {VG_FILTER_CHANNEL_MASK, false, -5, 0, -5, -5.0f},  // stored as is
        {VG_FILTER_CHANNEL_MASK, true, 0, 6.5f, 6, 6.0f},
        {VG_CLIP_PATH_FILL_RULE_TVX, false, 0x1901, 0, 0x1901, 6401.0f},
        {VG_CLIPPING_TVX, false, 1, 0, 1, 1.0f},
        {VG_SCREEN_LAYOUT, false, 0x1301, 0, 0x1300, 4864.0f},  // read-only
        {VG_MAX_KERNEL_SIZE, false, 3, 0, 255, 255.0f},          // read-only
        {VG_MAX_FLOAT, true, 0, 1.0f, 2147483647, FLT_MAX},
    };
    for (const Case& c : cases) {
        if (c.useFloat) {
            vgSetf(c.id, c.real);
        } else {
            vgSeti(c.id, c.integer);
        }
        // Asked before the getters run, so an error here comes from the setter.
        EXPECT_EQ(vgGetError(), VG_NO_ERROR) << std::hex << c.id;
        EXPECT_EQ(vgGeti(c.id), c.expectInt) << std::hex << c.id << " " << c.real;
        EXPECT_EQ(vgGetf(c.id), c.expectFloat) << std::hex << c.id << " " << c.real;
    }
}

TEST_F(ContextParamsTest, OutOfRangeValuesAreRefusedAndChangeNothing) {
    struct Case {
        VGParamType id;
        bool useFloat;
        VGint integer;
        VGfloat real;
    };
    // Many rows sit right beside a legal range, such as 0x13FF below 0x1400. NaN converts to 0,
    // which is no matrix mode, and 1e20 saturates to INT32_MAX, which is no fill rule.
    const Case cases[] = {
        {VG_MATRIX_MODE, false, 0x1406, 0},
        {VG_MATRIX_MODE, false, 0x13FF, 0},
        {VG_MATRIX_MODE, true, 0, 4294972416.0f},  // 2^32 + 0x1400: must not wrap into range
        {VG_MATRIX_MODE, true, 0, NAN},
        {VG_FILL_RULE, false, 0x1902, 0},
        {VG_IMAGE_QUALITY, false, 0, 0},
        {VG_IMAGE_QUALITY, false, 5, 0},
        {VG_RENDERING_QUALITY, false, 0x1203, 0},
        {VG_BLEND_MODE, false, 0x200A, 0},
        {VG_BLEND_MODE, false, 0x1FFF, 0},
        {VG_IMAGE_MODE, false, 0x1F03, 0},
        {VG_STROKE_CAP_STYLE, false, 0x1703, 0},
        {VG_STROKE_JOIN_STYLE, false, 0x17FF, 0},
        {VG_PIXEL_LAYOUT, false, 0x1305, 0},
        {VG_CLIP_PATH_FILL_RULE_TVX, true, 0, 1e20f},
    };
    for (const Case& c : cases) {
        // The value is read first and compared after the refused call, so a setter that stored
        // before checking would be caught.
        VGint before = vgGeti(c.id);
        if (c.useFloat) {
            vgSetf(c.id, c.real);
        } else {
            vgSeti(c.id, c.integer);
        }
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << c.id << " " << c.integer;
        EXPECT_EQ(vgGeti(c.id), before) << std::hex << c.id;
    }
}

TEST_F(ContextParamsTest, UnknownAndVectorIdsAreRefusedByScalarFunctions) {
    // 0x10FF and 0x1196 lie just outside the id range that the last test reads back, 0x1107 and
    // others inside it.
    const VGParamType unknown[] = {static_cast<VGParamType>(0x1107), static_cast<VGParamType>(0x10FF),
                                   static_cast<VGParamType>(0x1196), static_cast<VGParamType>(0x1172),
                                   static_cast<VGParamType>(0x116B), static_cast<VGParamType>(0)};
    for (VGParamType id : unknown) {
        vgSeti(id, 1);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << id;
        vgSetf(id, 1.0f);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
        // A refused getter returns 0, which is also a legal value for many parameters, so the
        // error is what tells the two apart.
        EXPECT_EQ(vgGeti(id), 0);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
        EXPECT_EQ(vgGetf(id), 0.0f);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
        const VGint value = 1;
        // Count 1 would suit a scalar, so the refusal is due to the id and not to the count.
        vgSetiv(id, 1, &value);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    }
    // These ids exist but hold several values; the scalar calls refuse them even for 0 and leave
    // an error on reading too.
    const VGParamType vectors[] = {VG_SCISSOR_RECTS, VG_STROKE_DASH_PATTERN, VG_TILE_FILL_COLOR,
                                   VG_CLEAR_COLOR, VG_GLYPH_ORIGIN, VG_COLOR_TRANSFORM_VALUES};
    for (VGParamType id : vectors) {
        vgSeti(id, 0);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << std::hex << id;
        vgSetf(id, 0.0f);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
        EXPECT_EQ(vgGeti(id), 0);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
        EXPECT_EQ(vgGetf(id), 0.0f);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    }
}

// A float read as an integer, or given for an integer parameter, saturates to the 32-bit range.
TEST_F(ContextParamsTest, FloatToIntegerSaturates) {
    // The line width stays a float and saturates when read as an integer, while the channel mask
    // further down is converted when it is set.
    vgSetf(VG_STROKE_LINE_WIDTH, 1e20f);
    EXPECT_EQ(vgGeti(VG_STROKE_LINE_WIDTH), INT32_MAX);
    vgSetf(VG_STROKE_LINE_WIDTH, -1e20f);
    EXPECT_EQ(vgGeti(VG_STROKE_LINE_WIDTH), INT32_MIN);
    // 2^31 is one above the largest 32-bit integer and must clamp, whereas -2^31 is exactly the
    // smallest.
    vgSetf(VG_STROKE_LINE_WIDTH, 2147483648.0f);
    EXPECT_EQ(vgGeti(VG_STROKE_LINE_WIDTH), INT32_MAX);
    vgSetf(VG_STROKE_LINE_WIDTH, -2147483648.0f);
    EXPECT_EQ(vgGeti(VG_STROKE_LINE_WIDTH), INT32_MIN);
    vgSetf(VG_STROKE_DASH_PHASE, INFINITY);
    EXPECT_EQ(vgGeti(VG_STROKE_DASH_PHASE), INT32_MAX);
    vgSetf(VG_FILTER_CHANNEL_MASK, 1e20f);
    EXPECT_EQ(vgGeti(VG_FILTER_CHANNEL_MASK), INT32_MAX);
    vgSetf(VG_FILTER_CHANNEL_MASK, -1e20f);
    EXPECT_EQ(vgGeti(VG_FILTER_CHANNEL_MASK), INT32_MIN);
    const VGfloat huge = 3e38f;
    // The vector setter with count 1 must convert in the same way as the scalar one.
    vgSetfv(VG_FILTER_CHANNEL_MASK, 1, &huge);
    EXPECT_EQ(vgGeti(VG_FILTER_CHANNEL_MASK), INT32_MAX);
    // One check is enough for the calls above, because the first error would still be pending.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);

    // The conversion rounds down rather than towards zero, so -0.5 gives -1, and NaN gives 0.
    EXPECT_EQ(FloatToParamInt(1.9f), 1);
    EXPECT_EQ(FloatToParamInt(-0.5f), -1);
    EXPECT_EQ(FloatToParamInt(NAN), 0);
    EXPECT_EQ(FloatToParamInt(2147483520.0f), 2147483520);  // largest float below 2^31
}

TEST_F(ContextParamsTest, DerivedStrokeValuesFollowTheirSetters) {
    // Half of 6 is 3, times the default miter limit 4 is 12, and its square is 144.
    vgSetf(VG_STROKE_LINE_WIDTH, 6.0f);
    EXPECT_EQ(context->halfLineWidth, 3.0f);
    EXPECT_EQ(context->halfWidthMiter, 12.0f);
    EXPECT_EQ(context->halfWidthMiterSquared, 144.0f);
    // The limit is raised to 1, so the products become 3 * 1 = 3 and 9. Either setter has to
    // refresh them, since they depend on both parameters.
    vgSetf(VG_STROKE_MITER_LIMIT, 0.25f);
    EXPECT_EQ(context->miterLimit, 1.0f);
    EXPECT_EQ(context->halfWidthMiter, 3.0f);
    EXPECT_EQ(context->halfWidthMiterSquared, 9.0f);
}

TEST_F(ContextParamsTest, EnumeratedSettersWriteEveryField) {
    // One parameter feeds two fields here, one for strokes and one for fills, as the cap style
    // below feeds both line ends.
    vgSeti(VG_BLEND_MODE, 0x2002);
    EXPECT_EQ(context->strokeBlendMode, 0x2002u);
    EXPECT_EQ(context->fillBlendMode, 0x2002u);
    vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_ROUND);
    EXPECT_EQ(context->startCapStyle, static_cast<uint32_t>(VG_CAP_ROUND));
    EXPECT_EQ(context->endCapStyle, static_cast<uint32_t>(VG_CAP_ROUND));
    // The mode is 0x1403, so index 3 counted from 0x1400. The four pointers must move together, or
    // the matrix in use and its cached values would belong to different modes.
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_STROKE_PAINT_TO_USER);
    EXPECT_EQ(context->currentMatrix, context->matrices[3]);
    EXPECT_EQ(context->currentMatrixCache, &context->matrixCaches[3]);
    EXPECT_EQ(context->currentScaleFactors, &context->matrixCaches[3].scaleX);
    EXPECT_EQ(context->currentMatrixFlags, &context->matrixCaches[3].flags);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(ContextParamsTest, VectorSetterArgumentChecks) {
    // The 8-byte alignment makes sure that the address two bytes further on is not aligned for a
    // VGint.
    alignas(8) VGint storage[6] = {1, 2, 3, 4, 5, 6};
    const VGint* misaligned = reinterpret_cast<const VGint*>(reinterpret_cast<const char*>(storage) + 2);

    // Null is refused when the count asks for values; the next calls show that count 0 needs no
    // array.
    vgSetfv(VG_CLEAR_COLOR, 1, nullptr);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgSetfv(VG_SCISSOR_RECTS, 0, nullptr);  // count 0 with null: accepted
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgSetiv(VG_STROKE_DASH_PATTERN, 0, nullptr);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgSetiv(VG_STROKE_DASH_PATTERN, -1, storage);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // Four is a legal count for one rectangle, so the misaligned pointer is what gets refused.
    vgSetiv(VG_SCISSOR_RECTS, 4, misaligned);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgSetiv(static_cast<VGParamType>(0x1107), 1, storage);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);

    // Scalar ids need count 1.
    vgSetiv(VG_FILL_RULE, 2, storage);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgSetiv(VG_FILL_RULE, 0, storage);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // With count 1 the vector setter works as the scalar one does, including the conversion of the
    // integer 7 to a float width.
    const VGint nonZero = VG_NON_ZERO;
    vgSetiv(VG_FILL_RULE, 1, &nonZero);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(vgGeti(VG_FILL_RULE), VG_NON_ZERO);
    const VGfloat width = 2.5f;
    vgSetfv(VG_STROKE_LINE_WIDTH, 1, &width);
    EXPECT_EQ(vgGetf(VG_STROKE_LINE_WIDTH), 2.5f);
    const VGint intWidth = 7;
    vgSetiv(VG_STROKE_LINE_WIDTH, 1, &intWidth);
    EXPECT_EQ(vgGetf(VG_STROKE_LINE_WIDTH), 7.0f);
    const VGfloat nanValue = NAN;
    vgSetfv(VG_STROKE_MITER_LIMIT, 1, &nanValue);  // sanitised to 0, stored as 1
    EXPECT_EQ(vgGetf(VG_STROKE_MITER_LIMIT), 1.0f);

    // The screen layout is read-only but still needs count 1; the limits accept any count.
    vgSetiv(VG_SCREEN_LAYOUT, 2, storage);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgSetiv(VG_SCREEN_LAYOUT, 1, storage);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgSetiv(VG_MAX_IMAGE_WIDTH, 6, storage);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgSetiv(VG_MAX_IMAGE_WIDTH, 0, nullptr);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // Setting a limit succeeds whatever the count but has no effect.
    EXPECT_EQ(vgGeti(VG_MAX_IMAGE_WIDTH), 23170);

    // Fixed-size vectors.
    vgSetiv(VG_TILE_FILL_COLOR, 3, storage);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgSetiv(VG_GLYPH_ORIGIN, 4, storage);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgSetiv(VG_COLOR_TRANSFORM_VALUES, 6, storage);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // The refused arrays begin with 1, so a setter that copied before checking the count would
    // show here.
    EXPECT_EQ(context->tileFillColor[0], 0.0f);
    EXPECT_EQ(context->glyphOrigin[0], 0.0f);
}

TEST_F(ContextParamsTest, ColourVectorsAreStoredUnclamped) {
    const VGint tile[4] = {2, -1, 300, 1};
    vgSetiv(VG_TILE_FILL_COLOR, 4, tile);  // integers converted, not scaled
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(context->tileFillColor[0], 2.0f);
    EXPECT_EQ(context->tileFillColor[1], -1.0f);
    EXPECT_EQ(context->tileFillColor[2], 300.0f);
    EXPECT_EQ(context->tileFillColor[3], 1.0f);
    // Components outside 0 to 1 are kept, but NaN becomes 0 and minus infinity -FLT_MAX, so the
    // stored colour is finite.
    const VGfloat clear[4] = {1.5f, NAN, -INFINITY, 0.25f};
    vgSetfv(VG_CLEAR_COLOR, 4, clear);
    EXPECT_EQ(context->clearColor[0], 1.5f);
    EXPECT_EQ(context->clearColor[1], 0.0f);
    EXPECT_EQ(context->clearColor[2], -FLT_MAX);
    EXPECT_EQ(context->clearColor[3], 0.25f);
    const VGfloat origin[2] = {3.5f, -4.0f};
    vgSetfv(VG_GLYPH_ORIGIN, 2, origin);
    EXPECT_EQ(context->glyphOrigin[0], 3.5f);
    EXPECT_EQ(context->glyphOrigin[1], -4.0f);
}

TEST_F(ContextParamsTest, ScissorRectangles) {
    // Six values are one and a half rectangles; the count must be a multiple of four.
    const VGfloat six[6] = {0, 0, 1, 1, 2, 2};
    vgSetfv(VG_SCISSOR_RECTS, 6, six);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);

    // Values are floored and saturated: 20.99 gives 20, -0.5 gives -1, NaN gives 0 and 3e38 gives
    // INT32_MAX.
    const VGfloat rects[8] = {1.9f, -0.5f, 10.0f, 20.99f, NAN, 3e38f, -3e38f, 4.0f};
    // Cleared by hand so that the check below sees the setter raise it.
    context->scissorRectsChanged = 0;
    vgSetfv(VG_SCISSOR_RECTS, 8, rects);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(context->scissorRectsChanged, 1u);
    // An ASSERT, because the loop below reads eight elements and must not run on a shorter array.
    ASSERT_EQ(context->scissorRects.count, 8u);
    const int32_t expected[8] = {1, -1, 10, 20, 0, INT32_MAX, INT32_MIN, 4};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(DynArrayData<int32_t>(&context->scissorRects)[i], expected[i]) << i;

    context->scissorRectsChanged = 0;
    vgSetfv(VG_SCISSOR_RECTS, 0, nullptr);  // removes every rectangle
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(context->scissorRects.count, 0u);
    // Removing the rectangles is a change too and has to raise the flag.
    EXPECT_EQ(context->scissorRectsChanged, 1u);

    // Out of memory: the list is left empty and not marked changed.
    std::vector<VGint> many(4000, 1);
    context->scissorRectsChanged = 0;
    // The fault setting covers just the one call and goes back to 0 before the checks. The count
    // 4000 is a multiple of four, so the call gets past the count check and fails on memory.
    AllocFaultInjectSet(1);
    vgSetiv(VG_SCISSOR_RECTS, 4000, many.data());
    AllocFaultInjectSet(0);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(context->scissorRects.count, 0u);
    EXPECT_EQ(context->scissorRectsChanged, 0u);
}

TEST_F(ContextParamsTest, DashPattern) {
    // The pattern is kept as given, but the effective one needs pairs: the odd last entry 7 is
    // dropped and -2 becomes 0, which leaves {4, 0} and a total of 4.
    const VGint oddPattern[3] = {4, -2, 7};
    vgSetiv(VG_STROKE_DASH_PATTERN, 3, oddPattern);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    ASSERT_EQ(context->dashPattern.count, 3u);
    EXPECT_EQ(DynArrayData<float>(&context->dashPattern)[1], -2.0f);  // kept as given
    EXPECT_EQ(DynArrayData<float>(&context->dashPattern)[2], 7.0f);
    ASSERT_EQ(context->dashEffective.count, 2u);
    EXPECT_EQ(DashEffective(context)[0], 4.0f);
    EXPECT_EQ(DashEffective(context)[1], 0.0f);
    EXPECT_EQ(context->dashTotal, 4.0f);

    const VGfloat zeros[2] = {0.0f, 0.0f};
    vgSetfv(VG_STROKE_DASH_PATTERN, 2, zeros);  // nothing to dash with: solid stroke
    EXPECT_EQ(context->dashPattern.count, 2u);
    EXPECT_EQ(context->dashEffective.count, 0u);
    EXPECT_EQ(context->dashTotal, 0.0f);

    // Dropping the odd entry of a single-value pattern leaves no pair, so the stroke is solid.
    const VGfloat single[1] = {5.0f};
    vgSetfv(VG_STROKE_DASH_PATTERN, 1, single);
    EXPECT_EQ(context->dashEffective.count, 0u);
    EXPECT_EQ(context->dashTotal, 0.0f);

    // With -5 counted as 0 the total is about 3e-8, below FLT_EPSILON at about 1.19e-7, so the
    // effective pattern is emptied.
    const VGfloat tiny[4] = {1e-8f, 1e-8f, -5.0f, 1e-8f};  // total below FLT_EPSILON
    vgSetfv(VG_STROKE_DASH_PATTERN, 4, tiny);
    EXPECT_EQ(context->dashEffective.count, 0u);

    // Negative zero and negative lengths become +0.0 in the effective pattern.
    const VGfloat negativeZero[4] = {-0.0f, 3.0f, -1.0f, 2.0f};
    vgSetfv(VG_STROKE_DASH_PATTERN, 4, negativeZero);
    ASSERT_EQ(context->dashEffective.count, 4u);
    // The bits are compared because -0.0f == 0.0f holds, so a float comparison would miss a kept
    // sign.
    uint32_t bits;
    memcpy(&bits, &DashEffective(context)[0], 4);
    EXPECT_EQ(bits, 0u);
    memcpy(&bits, &DashEffective(context)[2], 4);
    EXPECT_EQ(bits, 0u);
    // The total is taken over the cleaned lengths: 0 + 3 + 0 + 2.
    EXPECT_EQ(context->dashTotal, 5.0f);

    // Lengths near the float limit keep a finite total; NaN and infinity are sanitised.
    const VGfloat huge[4] = {INFINITY, 3e38f, NAN, 1.0f};
    vgSetfv(VG_STROKE_DASH_PATTERN, 4, huge);
    ASSERT_EQ(context->dashEffective.count, 4u);
    EXPECT_EQ(DashEffective(context)[0], FLT_MAX);
    EXPECT_EQ(DashEffective(context)[2], 0.0f);
    // FLT_MAX + 3e38 would overflow to infinity, so the sum is held at FLT_MAX.
    EXPECT_EQ(context->dashTotal, FLT_MAX);

    vgSetfv(VG_STROKE_DASH_PATTERN, 0, nullptr);  // dashing off
    EXPECT_EQ(context->dashPattern.count, 0u);
    EXPECT_EQ(context->dashEffective.count, 0u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(ContextParamsTest, DashPatternOutOfMemoryLeavesItEmpty) {
    // A working pattern is set first, so the checks show that the failed call discards it and does
    // not fall back on it.
    const VGint pattern[2] = {3, 1};
    vgSetiv(VG_STROKE_DASH_PATTERN, 2, pattern);
    std::vector<VGint> longPattern(500, 2);
    AllocFaultInjectSet(1);
    vgSetiv(VG_STROKE_DASH_PATTERN, 500, longPattern.data());
    AllocFaultInjectSet(0);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(context->dashPattern.count, 0u);
    EXPECT_EQ(context->dashEffective.count, 0u);
    // Pattern, effective pattern and total are cleared together, so no total outlives its lengths.
    EXPECT_EQ(context->dashTotal, 0.0f);
}

TEST_F(ContextParamsTest, ColourTransform) {
    // This is the hash while the transform has no effect; it returns below both when switched off
    // and for identity values.
    EXPECT_EQ(context->colorTransformHash, 0xE0000000u);
    const VGfloat values[8] = {200, 1, 1, 1, 2, 0, 0, 0};
    vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, values);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(context->colorTransformValues[0], 200.0f);  // stored unclamped
    EXPECT_EQ(context->colorTransformValues[4], 2.0f);
    EXPECT_EQ(context->colorTransform, 0u);  // off: no drawing changes

    vgSeti(VG_COLOR_TRANSFORM, VG_TRUE);
    EXPECT_EQ(vgGeti(VG_COLOR_TRANSFORM), 1);
    // Switching on derives the effective values by clamping: the factor 200 goes to 127 and the
    // offset 2 to 1, while the stored values stay as given.
    EXPECT_EQ(context->effectiveColorTransform[0], 127.0f);
    EXPECT_EQ(context->effectiveColorTransform[4], 1.0f);
    EXPECT_EQ(context->colorTransformIdentity, 0);
    uint32_t words[8];
    // The hash is taken over the bits of the eight effective floats, not the stored values; memcpy
    // gets at those bits without aliasing trouble.
    memcpy(words, context->effectiveColorTransform, sizeof(words));
    EXPECT_EQ(context->colorTransformHash, HashWords(words, 8));
    EXPECT_NE(context->colorTransformHash, 0xE0000000u);

    vgSeti(VG_COLOR_TRANSFORM, VG_FALSE);
    EXPECT_EQ(context->colorTransformHash, 0xE0000000u);
    EXPECT_EQ(context->colorTransformIdentity, 1);
    // Switching off puts the identity into the effective values and leaves the stored ones alone.
    EXPECT_EQ(context->effectiveColorTransform[0], 1.0f);

    const VGint ints[8] = {-500, 2, 1, 1, 9, -9, 0, 1};
    vgSetiv(VG_COLOR_TRANSFORM_VALUES, 8, ints);
    EXPECT_EQ(context->colorTransformValues[0], -500.0f);
    // Setting values refreshes the effective ones at once, though the transform was switched off
    // above: -500 gives -127, 9 gives 1 and -9 gives -1.
    EXPECT_EQ(context->effectiveColorTransform[0], -127.0f);
    EXPECT_EQ(context->effectiveColorTransform[4], 1.0f);
    EXPECT_EQ(context->effectiveColorTransform[5], -1.0f);

    const VGfloat identity[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, identity);
    vgSeti(VG_COLOR_TRANSFORM, VG_TRUE);
    // Identity values count as identity even with the transform on, and share the hash of the off
    // state.
    EXPECT_EQ(context->colorTransformIdentity, 1);
    EXPECT_EQ(context->colorTransformHash, 0xE0000000u);
}

TEST_F(ContextParamsTest, FirstErrorWins) {
    vgSeti(VG_FILL_RULE, 0);  // illegal argument
    vgClear(0, 0, 8, 8);      // success must not overwrite it
    AllocFaultInjectSet(1);
    std::vector<VGint> many(400, 1);
    vgSetiv(VG_STROKE_DASH_PATTERN, 400, many.data());  // out of memory, second error
    AllocFaultInjectSet(0);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    // The out-of-memory error was dropped, not queued: one query empties the record.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);

    // The same rule without entry points: recording no error does not clear a pending one, and a
    // later error does not replace it.
    ContextRecordError(context, VG_BAD_HANDLE_ERROR);
    ContextRecordError(context, VG_NO_ERROR);
    ContextRecordError(context, VG_PATH_CAPABILITY_ERROR);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(ContextParamsTest, WithoutBoundPairNothingHappens) {
    // From here no context is bound, so setters are ignored and getters return 0.
    ASSERT_EQ(EngineMakeCurrent(nullptr, nullptr), VG_TRUE);
    EXPECT_EQ(vgGetError(), VG_NO_CONTEXT_ERROR);
    vgSeti(VG_FILL_RULE, VG_NON_ZERO);
    vgSeti(VG_FILL_RULE, 12345);  // would be an error with a context
    EXPECT_EQ(vgGeti(VG_FILL_RULE), 0);
    EXPECT_EQ(vgGetf(VG_MAX_FLOAT), 0.0f);
    const VGint rect[4] = {0, 0, 1, 1};
    vgSetiv(VG_SCISSOR_RECTS, 4, rect);
    vgClear(0, 0, 0, 0);
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    // Bound again, the context must show neither the fill rule nor the rectangle set in between.
    EXPECT_EQ(context->fillRule, static_cast<uint32_t>(VG_EVEN_ODD));
    EXPECT_EQ(context->scissorRects.count, 0u);
    // The illegal fill rule and the clear with zero width must leave no error behind in the
    // context.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST(IdentificationStrings, NeedNoContext) {
    // Works before the engine is started and on a thread without a context.
    std::string version;
    // A new thread has no bound context. The lambda writes to a string of the test, so the join
    // has to come before it is read.
    std::thread([&version] { version = reinterpret_cast<const char*>(vgGetString(VG_VERSION)); }).join();
    EXPECT_EQ(version, "1.1");
    struct Case {
        VGStringID id;
        const char* text;
    };
    // Strings are compared in full, including the space that ends the extension list and the last
    // entry.
    const Case cases[] = {
        {VG_VENDOR, "Tolvanix S.r.l."},
        {VG_RENDERER, "KarvaneVG PXR standalone 6.0.2 - OpenVG 1.1.0 for SVG"},
        {VG_VERSION, "1.1"},
        {VG_EXTENSIONS, "VG_TVX_clip_path VG_TVX_filters VG_TVX_mask "},
        {static_cast<VGStringID>(0x2305),
         "KV_STANDALONE KV_PXR KV_LITTLE_ENDIAN KV_SVG KV_NO_CACHES KV_MULTI_THREAD KV_CONTEXTS_ID_BITS=5 "
         "KV_SURFACE_MAX_DIMENSION=4096 KV_SURFACE_BYTE_ORDER_ARGB KV_MAX_DIRTY_REGIONS_NUMBER=0 "
         "KV_BEZIER_DEGENERATION_THRESHOLD=0.0001f KV_FLATTENING_DEFAULT_QUALITY=60.0f "
         "KV_MAX_POINTS_TO_FLATTEN_DEGENERATIONS=256 KV_GRADIENTS_LINEAR_RADIAL_TEXTURE_WIDTH_BITS=10 "
         "KV_GRADIENTS_CONICAL_TEXTURE_WIDTH_BITS=6 KV_PATHS_POOL_CAPACITY=32 KV_PAINTS_POOL_CAPACITY=32 "
         "KV_FONT_GLYPH_POOL_CAPACITY=32 KV_DEFAULT_OPENVG_CALLS_BEFORE_MEMORY_RECOVERY=1024 "},
    };
    for (const Case& c : cases) {
        const VGubyte* text = vgGetString(c.id);
        // Stops the test on null, which the string conversion below could not take.
        ASSERT_NE(text, nullptr) << std::hex << c.id;
        EXPECT_STREQ(reinterpret_cast<const char*>(text), c.text);
    }
    // 0x2304 and 0x2306 are the neighbours of a known id and 0x22FF lies just below VG_VENDOR;
    // unknown ids give null.
    EXPECT_EQ(vgGetString(static_cast<VGStringID>(0x2304)), nullptr);
    EXPECT_EQ(vgGetString(static_cast<VGStringID>(0x2306)), nullptr);
    EXPECT_EQ(vgGetString(static_cast<VGStringID>(0x22FF)), nullptr);
    EXPECT_EQ(vgGetString(static_cast<VGStringID>(0x7FFFFFFF)), nullptr);
}

// A plain TEST, so no fixture binds a context before the query.
TEST(ErrorWord, NoContextBeforeEngineStart) {
    EXPECT_EQ(vgGetError(), VG_NO_CONTEXT_ERROR);
}

}  // namespace

// The kind table and the direct vgSeti stores against the switch and the general scalar path:
// every parameter id of the range (and a few outside it) with legal and illegal integers, from
// states with a pending error or none and a colour transform on or off over non-identity
// values, leave the same readable state, fields and error word.
TEST_F(ContextParamsTest, ShortcutsStoreWhatTheGeneralPathStores) {
    // The array has 0x96 = 150 places, one for each id from 0x1100 to 0x1195. The fields are all
    // four-byte values, so there is no padding that could upset the memcmp.
    struct Snapshot {
        int32_t scalars[0x96];
        uint32_t error;
        float effective[8];
        uint32_t hash;
        uint32_t identity;
        uint32_t fillRule;
        uint32_t colorTransform;
    };
    auto take = [&](Snapshot* out) {
        // The error is saved and cleared before the loop, because reading vector or unknown ids
        // records errors of its own.
        out->error = context->error;
        context->error = VG_NO_ERROR;
        for (uint32_t id = 0x1100; id <= 0x1195; ++id) {
            out->scalars[id - 0x1100] = vgGeti(static_cast<VGParamType>(id));
        }
        // Throws away the error left by the reads, so it does not leak into the next run.
        vgGetError();
        memcpy(out->effective, context->effectiveColorTransform, sizeof(out->effective));
        out->hash = context->colorTransformHash;
        out->identity = context->colorTransformIdentity;
        out->fillRule = context->fillRule;
        out->colorTransform = context->colorTransform;
    };
    const VGint values[] = {VG_EVEN_ODD, VG_NON_ZERO, 0, 1, -1, 2, VG_EVEN_ODD - 1, VG_NON_ZERO + 1, 0x7FFFFFFF,
                            INT32_MIN, VG_BLEND_SRC_OVER, VG_CAP_ROUND, VG_JOIN_BEVEL, 15};
    // Not the identity, so the effective values and the hash differ between transform on and off.
    const VGfloat transform[8] = {0.5f, 1, 1, 0.25f, 0, 0.1f, 0, 0};
    uint32_t compared = 0;
    for (uint32_t id = 0x10F0; id <= 0x11A0; ++id) {
        for (VGint value : values) {
            // Bit 0 of start picks the fill rule and bit 1 the transform; start 3 adds a pending
            // error.
            for (uint32_t start = 0; start < 4; ++start) {
                Snapshot results[2];
                for (int shortcuts = 0; shortcuts < 2; ++shortcuts) {
                    // Chosen before the setup calls, so the starting state is also built through
                    // the path under test.
                    ContextParamShortcutsSet(shortcuts == 1);
                    vgSeti(VG_FILL_RULE, (start & 1) ? VG_EVEN_ODD : VG_NON_ZERO);
                    vgSeti(VG_COLOR_TRANSFORM, VG_FALSE);
                    vgSetfv(VG_COLOR_TRANSFORM_VALUES, 8, transform);
                    vgSeti(VG_COLOR_TRANSFORM, (start & 2) ? VG_TRUE : VG_FALSE);
                    vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
                    // Drops errors from the setup, so the saved error comes from the calls below.
                    vgGetError();
                    if (start == 3) vgSeti(VG_FILL_RULE, 0);  // a pending error stays the one reported
                    vgSeti(static_cast<VGParamType>(id), value);
                    take(&results[shortcuts]);
                }
                // Left on before the ASSERT, which ends the test at a mismatch and must not leave
                // the general path selected.
                ContextParamShortcutsSet(true);
                ASSERT_EQ(memcmp(&results[0], &results[1], sizeof(Snapshot)), 0)
                    << std::hex << "id 0x" << id << " value " << std::dec << value << " start " << start;
                ++compared;
            }
        }
    }
    // 177 ids from 0x10F0 to 0x11A0, 14 values and 4 starting states make 9912 comparisons; a
    // shortened loop or list would show here.
    EXPECT_EQ(compared, 177u * 14u * 4u);
}
