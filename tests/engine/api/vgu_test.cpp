// The VGU shape utilities: commands and values they append, conversion to integer datatypes
// without scale and bias, sanitising, and their error codes.
#include <cfloat>
#include <cmath>
#include <limits>

#include "support/path_fixture.h"

namespace {

// Adds no state of its own: the path helpers come from PathFixture, and the class only gives these
// tests their own suite name.
class VguTest : public PathFixture {};

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST_F(VguTest, LineAppendsAMoveAndALine) {
    VGPath path = MakePath();
    EXPECT_EQ(vguLine(path, 1, 2, 3, 4), VGU_NO_ERROR);
    EXPECT_EQ(Commands(path), (std::vector<uint8_t>{VG_MOVE_TO_ABS, VG_LINE_TO_ABS}));
    EXPECT_EQ(Coordinates(path), (std::vector<float>{1, 2, 3, 4}));
    // The second call appends to the same path, so the first four coordinates must survive. NaN
    // becomes 0 and the infinities become plus or minus FLT_MAX before they are stored.
    EXPECT_EQ(vguLine(path, kNan, kInf, -kInf, 5), VGU_NO_ERROR);
    EXPECT_EQ(Coordinates(path), (std::vector<float>{1, 2, 3, 4, 0, FLT_MAX, -FLT_MAX, 5}));
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

// The expected values are the stored ones, so the path's scale of 2 and bias of 10 must leave no
// trace in them. The inputs tell rounding rules apart: 2.5 to 3 excludes rounding halves to even,
// and -1.5 to -2 excludes floor(x + 0.5), which gives -1. A float path keeps the inputs unrounded.
TEST_F(VguTest, IntegerPathsRoundHalvesAwayFromZeroAndIgnoreScaleAndBias) {
    struct Case {
        VGPathDatatype datatype;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {VG_PATH_DATATYPE_S_8, {1, -2, 3, -1}},
        {VG_PATH_DATATYPE_S_16, {1, -2, 3, -1}},
        {VG_PATH_DATATYPE_S_32, {1, -2, 3, -1}},
        {VG_PATH_DATATYPE_F, {1.4f, -1.5f, 2.5f, -0.6f}},
    };
    for (const Case& c : cases) {
        VGPath path = MakePath(c.datatype, 2.0f, 10.0f);
        EXPECT_EQ(vguLine(path, 1.4f, -1.5f, 2.5f, -0.6f), VGU_NO_ERROR);
        EXPECT_EQ(Coordinates(path), c.expected) << "datatype " << c.datatype;
    }
}

// Conversion has two stages: the float is first saturated to a 32-bit integer, then cut to the
// width of the datatype. For example 130 is 0x82, which reads as -126 in a signed byte.
TEST_F(VguTest, ValuesOutsideANarrowDatatypeKeepTheirLowBits) {
    VGPath bytes = MakePath(VG_PATH_DATATYPE_S_8);
    EXPECT_EQ(vguLine(bytes, 130, -129, 1e20f, kNan), VGU_NO_ERROR);
    // 130 -> -126, -129 -> 127, 1e20 saturates to 0x7FFFFFFF -> -1, NaN -> 0.
    EXPECT_EQ(Coordinates(bytes), (std::vector<float>{-126, 127, -1, 0}));
    VGPath words = MakePath(VG_PATH_DATATYPE_S_32);
    // At 32 bits only the saturation shows. Keeping the low bits of 3e9 instead would give
    // -1294967296. As a float, 2147483647 rounds to 2147483648, on both sides of the comparison.
    EXPECT_EQ(vguLine(words, 3e9f, -3e9f, kInf, -kInf), VGU_NO_ERROR);
    EXPECT_EQ(Coordinates(words), (std::vector<float>{2147483647.0f, -2147483648.0f, 2147483647.0f,
                                                      -2147483648.0f}));
}

// Three points take six floats, x before y. Closing adds one command and no coordinates, and it
// sets PathFlagAllClosed on the path object.
TEST_F(VguTest, PolygonAppendsMoveLinesAndAnOptionalClose) {
    const float points[6] = {0, 0, 10, 0, 10, 10};
    VGPath open = MakePath();
    EXPECT_EQ(vguPolygon(open, points, 3, VG_FALSE), VGU_NO_ERROR);
    EXPECT_EQ(Commands(open), (std::vector<uint8_t>{VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}));
    EXPECT_EQ(Coordinates(open), (std::vector<float>{0, 0, 10, 0, 10, 10}));
    VGPath closed = MakePath(VG_PATH_DATATYPE_S_16);
    EXPECT_EQ(vguPolygon(closed, points, 3, VG_TRUE), VGU_NO_ERROR);
    EXPECT_EQ(Commands(closed),
              (std::vector<uint8_t>{VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH}));
    EXPECT_TRUE(Object(closed)->flags & PathFlagAllClosed);
    // One point is enough: it gives a move with no line after it, and the close is still appended.
    VGPath single = MakePath();
    EXPECT_EQ(vguPolygon(single, points, 1, VG_TRUE), VGU_NO_ERROR);
    EXPECT_EQ(Commands(single), (std::vector<uint8_t>{VG_MOVE_TO_ABS, VG_CLOSE_PATH}));
}

// Polygon points go through the same replacement of NaN and infinities as the arguments of
// vguLine, and the caller's array stays const.
TEST_F(VguTest, PolygonPointsAreSanitised) {
    const float points[4] = {kNan, kInf, -kInf, 2};
    VGPath path = MakePath();
    EXPECT_EQ(vguPolygon(path, points, 2, VG_FALSE), VGU_NO_ERROR);
    EXPECT_EQ(Coordinates(path), (std::vector<float>{0, FLT_MAX, -FLT_MAX, 2}));
    VGPath shorts = MakePath(VG_PATH_DATATYPE_S_16);
    EXPECT_EQ(vguPolygon(shorts, points, 2, VG_FALSE), VGU_NO_ERROR);
    for (float value : Coordinates(shorts)) EXPECT_TRUE(std::isfinite(value));
}

TEST_F(VguTest, PolygonSizesAreComputedIn64Bits) {
    // 2^31 - 1 points of 4 bytes each need more than 4 GiB: refused before any point is read.
    const float points[2] = {1, 1};
    // The array holds one point, so a call that began copying would read past its end. The close
    // adds one command to the count, and 2147483647 + 1 already overflows a signed 32-bit integer.
    VGPath path = MakePath();
    EXPECT_EQ(vguPolygon(path, points, INT32_MAX, VG_TRUE), VGU_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(Object(path)->segments.count, 0u);
}

// The corners are absolute: x runs from 1 to 1 + 10 = 11 and y from 2 to 2 + 20 = 22. Horizontal
// and vertical lines store one coordinate apiece, so five commands need just five values.
TEST_F(VguTest, RectAppendsFiveCommands) {
    VGPath path = MakePath();
    EXPECT_EQ(vguRect(path, 1, 2, 10, 20), VGU_NO_ERROR);
    EXPECT_EQ(Commands(path), (std::vector<uint8_t>{VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS,
                                                    VG_HLINE_TO_ABS, VG_CLOSE_PATH}));
    EXPECT_EQ(Coordinates(path), (std::vector<float>{1, 2, 11, 22, 1}));
    // The closing edge counts towards the length: 10 + 20 + 10 + 20 = 60.
    EXPECT_FLOAT_EQ(vgPathLength(path, 0, 5), 60.0f);
    // An infinite height becomes the largest float; the sum stays finite.
    VGPath tall = MakePath();
    // Cleaning the arguments alone is not enough here, because FLT_MAX + FLT_MAX overflows to
    // infinity again.
    EXPECT_EQ(vguRect(tall, 0, FLT_MAX, 1, kInf), VGU_NO_ERROR);
    for (float value : Coordinates(tall)) EXPECT_TRUE(std::isfinite(value));
}

// Both sizes must be greater than zero. NaN and negative infinity are refused too, while positive
// infinity is accepted as a very large size. The cases share one path, which must still be empty
// after the last of them.
TEST_F(VguTest, RectRejectsEmptyOrNaNSizes) {
    VGPath path = MakePath();
    struct Case {
        float width;
        float height;
    };
    const Case cases[] = {{10, 0}, {-1, 5}, {0, 5}, {10, kNan}, {kNan, 10}, {10, -kInf}, {-kInf, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(vguRect(path, 0, 0, c.width, c.height), VGU_ILLEGAL_ARGUMENT_ERROR) << c.width << "x" << c.height;
    }
    EXPECT_EQ(Object(path)->segments.count, 0u);
}

// Calls with several mistakes at once show which check wins: the handle first, then the append
// capability, then the arguments. A rectangle of size -1 by -1 therefore reports the handle or the
// capability, not its size.
TEST_F(VguTest, ErrorsAreReturnedInOrder) {
    VGPath readOnly = MakePath(VG_PATH_DATATYPE_F, 1, 0, VG_PATH_CAPABILITY_ALL & ~VG_PATH_CAPABILITY_APPEND_TO);
    VGPath path = MakePath();
    alignas(4) float points[4] = {0, 0, 1, 1};
    EXPECT_EQ(vguLine(0, 0, 0, 1, 1), VGU_BAD_HANDLE_ERROR);
    EXPECT_EQ(vguRect(0, 0, 0, -1, -1), VGU_BAD_HANDLE_ERROR);
    EXPECT_EQ(vguPolygon(0, nullptr, 0, VG_FALSE), VGU_BAD_HANDLE_ERROR);
    EXPECT_EQ(vguLine(readOnly, 0, 0, 1, 1), VGU_PATH_CAPABILITY_ERROR);
    EXPECT_EQ(vguRect(readOnly, 0, 0, -1, -1), VGU_PATH_CAPABILITY_ERROR);
    EXPECT_EQ(vguPolygon(readOnly, nullptr, 0, VG_FALSE), VGU_PATH_CAPABILITY_ERROR);
    EXPECT_EQ(vguPolygon(path, nullptr, 2, VG_FALSE), VGU_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vguPolygon(path, points, 0, VG_FALSE), VGU_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vguPolygon(path, points, -2, VG_FALSE), VGU_ILLEGAL_ARGUMENT_ERROR);
    // Two bytes into a 4-aligned array, the pointer is misaligned for float. One point needs 8
    // bytes and 14 remain, so alignment is the only thing wrong with this call.
    EXPECT_EQ(vguPolygon(path, reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(points) + 2), 1,
                         VG_FALSE),
              VGU_ILLEGAL_ARGUMENT_ERROR);
    // VGU results are returned, not recorded in the context.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

// The path is created before fault injection starts, because from then on engine allocations fail.
// Both failed calls must leave the path empty and usable, as the later success shows.
TEST_F(VguTest, OutOfMemoryIsReturnedAtOnce) {
    VGPath path = MakePath();
    std::vector<float> points(400, 1.0f);
    AllocFaultInjectSet(1);
    EXPECT_EQ(vguLine(path, 0, 0, 1, 1), VGU_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(vguPolygon(path, points.data(), 200, VG_TRUE), VGU_OUT_OF_MEMORY_ERROR);
    AllocFaultInjectSet(0);
    EXPECT_EQ(Object(path)->segments.count, 0u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(vguPolygon(path, points.data(), 200, VG_TRUE), VGU_NO_ERROR);
    // 200 points give one move and 199 lines, and the close makes 201. A leftover from the failed
    // calls would raise the count.
    EXPECT_EQ(Object(path)->segments.count, 201u);
}

// The missing context is noticed before anything else, so even a null handle with a negative size
// returns VGU_NO_ERROR.
TEST_F(VguTest, WithoutABoundContextNothingIsAppended) {
    VGPath path = MakePath();
    EngineMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(vguLine(path, 0, 0, 1, 1), VGU_NO_ERROR);
    EXPECT_EQ(vguRect(0, 0, 0, -1, -1), VGU_NO_ERROR);
    const float points[2] = {0, 0};
    EXPECT_EQ(vguPolygon(path, points, 1, VG_TRUE), VGU_NO_ERROR);
    // An assert, so that a failed rebind ends the test before the path is examined.
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EXPECT_EQ(Object(path)->segments.count, 0u);
}

}  // namespace
