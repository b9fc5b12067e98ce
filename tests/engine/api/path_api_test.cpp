// The OpenVG path entry points: every error they report, capability handling, transforming,
// drawing validation, memory failures and calls without a bound context.
#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/core/path_flatten.h"
#include "support/path_fixture.h"

namespace {

class PathApiTest : public PathFixture {
protected:
    // Closed 10 by 10 square from (1, 1) to (11, 11): 5 segments, 8 coordinates (the close takes
    // none) and length 4 * 10 = 40, closing edge included. Expected counts, bounds and lengths
    // further down rest on these numbers.
    VGPath Square() {
        return PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
                      {1, 1, 11, 1, 11, 11, 1, 11});
    }
};

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// ---- vgCreatePath and vgDestroyPath -----------------------------------------------------------

TEST_F(PathApiTest, CreatePathRejectsBadArgumentsInOrder) {
    // Format and datatype are plain integers so that a row can hold values outside the enum; the
    // datatype is cast at the call.
    struct Case {
        VGint format;
        VGint datatype;
        float scale;
        float bias;
        VGErrorCode error;
    };
    const Case cases[] = {
        {1, VG_PATH_DATATYPE_F, 1.0f, 0.0f, VG_UNSUPPORTED_PATH_FORMAT_ERROR},
        {1, 9, 0.0f, 0.0f, VG_UNSUPPORTED_PATH_FORMAT_ERROR},  // the format is checked first
        {0, 4, 1.0f, 0.0f, VG_ILLEGAL_ARGUMENT_ERROR},
        {0, -1, 1.0f, 0.0f, VG_ILLEGAL_ARGUMENT_ERROR},
        {0, VG_PATH_DATATYPE_F, 0.0f, 0.0f, VG_ILLEGAL_ARGUMENT_ERROR},
        {0, VG_PATH_DATATYPE_F, kNan, 0.0f, VG_ILLEGAL_ARGUMENT_ERROR},  // NaN becomes 0
    };
    for (const Case& c : cases) {
        VGPath path = vgCreatePath(c.format, static_cast<VGPathDatatype>(c.datatype), c.scale, c.bias, 0, 0,
                                   VG_PATH_CAPABILITY_ALL);
        EXPECT_EQ(path, VG_INVALID_HANDLE);
        // Reading the error also clears it, so the next row starts from VG_NO_ERROR and can't pass
        // on a leftover code.
        EXPECT_EQ(vgGetError(), c.error);
    }
}

TEST_F(PathApiTest, CreatePathSanitisesScaleAndBias) {
    // Infinity is clamped to FLT_MAX and NaN turns into 0. A bias of 0 is legal, so creation
    // succeeds here, while the same NaN given as the scale is refused.
    VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, kInf, kNan, 0, 0, VG_PATH_CAPABILITY_ALL);
    ASSERT_NE(path, VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_FLOAT_EQ(Object(path)->scale, FLT_MAX);
    EXPECT_FLOAT_EQ(Object(path)->bias, 0.0f);
    EXPECT_EQ(vgGetParameteri(path, VG_PATH_DATATYPE), VG_PATH_DATATYPE_F);
}

TEST_F(PathApiTest, FirstErrorWinsAndSuccessKeepsIt) {
    // Leaves an error unread on purpose. The successful create after it must not clear it, and the
    // bad handle passed to vgDestroyPath must not replace it.
    vgCreatePath(1, VG_PATH_DATATYPE_F, 1, 0, 0, 0, 0);
    VGPath path = Square();
    ASSERT_NE(path, VG_INVALID_HANDLE);
    vgDestroyPath(0);
    EXPECT_EQ(vgGetError(), VG_UNSUPPORTED_PATH_FORMAT_ERROR);
    // The first read handed out the stored error and reset it; the later bad handle error was
    // dropped, not queued.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(PathApiTest, DestroyRejectsHandlesThatAreNotPaths) {
    VGPaint paint = vgCreatePaint();
    ASSERT_NE(paint, VG_INVALID_HANDLE);
    // Zero, a live handle of another object type, a made-up value, and the paint's handle with bit
    // 27 flipped, which must not be resolved to the paint by its remaining bits.
    for (VGHandle handle : {VGHandle(0), paint, VGHandle(0x7FFFFFF), VGHandle(paint ^ (1u << 27))}) {
        vgDestroyPath(handle);
        EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR) << handle;
    }
    // vgDestroyPath refused the paint's handle, so the test still owns the paint and releases it
    // here.
    vgDestroyPaint(paint);
}

// ---- Capabilities ------------------------------------------------------------------------------

TEST_F(PathApiTest, RemovingEveryCapabilityKeepsSegmentsButRefusesQueries) {
    VGPath path = Square();
    vgRemovePathCapabilities(path, VG_PATH_CAPABILITY_ALL);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // With no capability left, the stored commands and coordinates are dropped at once. The
    // segment and coordinate counts are still reported as 5 and 8 until memory recovery runs.
    EXPECT_EQ(Object(path)->capabilities, 0u);
    EXPECT_EQ(Object(path)->commands.count, 0u);
    EXPECT_EQ(Object(path)->coordinates.count, 0u);
    EXPECT_EQ(vgGetParameteri(path, VG_PATH_NUM_SEGMENTS), 5);
    EXPECT_EQ(vgGetParameteri(path, VG_PATH_NUM_COORDS), 8);
    float x, y, w, h;
    vgPathBounds(path, &x, &y, &w, &h);
    EXPECT_EQ(vgGetError(), VG_PATH_CAPABILITY_ERROR);
    // A refused length query returns -1, which no real length can equal.
    EXPECT_FLOAT_EQ(vgPathLength(path, 0, 5), -1.0f);
    EXPECT_EQ(vgGetError(), VG_PATH_CAPABILITY_ERROR);
    Append(path, {VG_LINE_TO_ABS}, {5, 5});
    EXPECT_EQ(vgGetError(), VG_PATH_CAPABILITY_ERROR);
    // Drawing depends on no capability bit, so it must still work after the command and coordinate
    // arrays were emptied.
    vgDrawPath(path, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // Memory recovery compacts the path; the coordinate count then reports what is kept.
    RecoverMemory(context, false);
    EXPECT_EQ(vgGetParameteri(path, VG_PATH_NUM_COORDS), 0);
    EXPECT_EQ(vgGetParameteri(path, VG_PATH_NUM_SEGMENTS), 5);
}

TEST_F(PathApiTest, RemovingOnlyDataCapabilitiesKeepsMeasuring) {
    VGPath path = Square();
    // Clears the low seven bits and also passes bits beyond the twelve defined ones, which must be
    // ignored: 0xFFF without 0x7F leaves 0xF80, the length, point, tangent and two bounds
    // capabilities.
    vgRemovePathCapabilities(path, 0x7F | 0xFFFFF000u);
    EXPECT_EQ(Object(path)->capabilities, 0xF80u);
    EXPECT_FLOAT_EQ(vgPathLength(path, 0, 5), 40.0f);
    float x, y, w, h;
    vgPathBounds(path, &x, &y, &w, &h);
    EXPECT_FLOAT_EQ(w, 10.0f);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgRemovePathCapabilities(0, 1);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
}

// ---- vgAppendPathData --------------------------------------------------------------------------

TEST_F(PathApiTest, AppendPathDataErrors) {
    VGPath path = MakePath();
    // Lacks just the append bit, so a capability error can have no other cause.
    VGPath readOnly = MakePath(VG_PATH_DATATYPE_F, 1, 0, VG_PATH_CAPABILITY_ALL & ~VG_PATH_CAPABILITY_APPEND_TO);
    VGPath shorts = MakePath(VG_PATH_DATATYPE_S_16);
    const uint8_t good[2] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS};
    // The highest segment command in OpenVG is 25, so 26 is the first byte out of range. It
    // follows a valid move, which must not be appended on its own.
    const uint8_t bad[2] = {VG_MOVE_TO_ABS, 26};
    // Aligned to four bytes so that the offset alone decides alignment: buffer + 2 is wrong for
    // floats but right for shorts, and buffer + 1 is wrong for both.
    alignas(4) uint8_t buffer[64] = {};
    struct Case {
        const char* name;
        VGPath path;
        VGint count;
        const uint8_t* segments;
        const void* data;
        VGErrorCode error;
    };
    // The checks run handle, capability, then arguments. The second row also has a zero count and
    // null pointers, yet must report the capability.
    const Case cases[] = {
        {"bad handle", 0, 2, good, buffer, VG_BAD_HANDLE_ERROR},
        {"capability before count", readOnly, 0, nullptr, nullptr, VG_PATH_CAPABILITY_ERROR},
        {"zero segments", path, 0, good, buffer, VG_ILLEGAL_ARGUMENT_ERROR},
        {"negative segments", path, -3, good, buffer, VG_ILLEGAL_ARGUMENT_ERROR},
        {"null segments", path, 2, nullptr, buffer, VG_ILLEGAL_ARGUMENT_ERROR},
        {"null data", path, 2, good, nullptr, VG_ILLEGAL_ARGUMENT_ERROR},
        {"float data off four bytes", path, 2, good, buffer + 2, VG_ILLEGAL_ARGUMENT_ERROR},
        {"short data off two bytes", shorts, 2, good, buffer + 1, VG_ILLEGAL_ARGUMENT_ERROR},
        {"segment byte 26", path, 2, bad, buffer, VG_ILLEGAL_ARGUMENT_ERROR},
    };
    for (const Case& c : cases) {
        vgAppendPathData(c.path, c.count, c.segments, c.data);
        EXPECT_EQ(vgGetError(), c.error) << c.name;
    }
    // No refused row may leave part of its data behind, so both paths are still empty after the
    // loop.
    EXPECT_EQ(Object(path)->segments.count, 0u);
    EXPECT_EQ(Object(shorts)->segments.count, 0u);
    // The same offset that was refused for float data is accepted here, because 16-bit coordinates
    // need two-byte alignment.
    vgAppendPathData(shorts, 2, good, buffer + 2);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Object(shorts)->segments.count, 2u);
}

TEST_F(PathApiTest, AppendOutOfMemoryLeavesThePathUnchanged) {
    VGPath path = Square();
    // Makes every allocation fail from the first one on; setting 0 switches the injection off
    // again.
    AllocFaultInjectSet(1);
    Append(path, {VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {1, 2, 3, 4, 5, 6});
    AllocFaultInjectSet(0);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    // Segments and coordinates must both stay as they were: if one array grew without the other,
    // later reads would pair commands with the wrong values.
    EXPECT_EQ(Object(path)->segments.count, 5u);
    EXPECT_EQ(Coordinates(path), (std::vector<float>{1, 1, 11, 1, 11, 11, 1, 11}));
    // Once memory is available again the path takes appends as before.
    Append(path, {VG_LINE_TO_ABS}, {2, 2});
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Object(path)->segments.count, 6u);
}

// ---- vgTransformPath ----------------------------------------------------------------------------

TEST_F(PathApiTest, TransformPathMapsPointsAndTurnsHorizontalLinesIntoLines) {
    // The horizontal line follows a close, so it starts at the subpath start (10, 10) and not at
    // (20, 20). A wrong current point would show up in its y.
    VGPath src = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH, VG_HLINE_TO_ABS}, {10, 10, 20, 20, 30});
    VGPath dst = MakePath();
    vgTranslate(5, 0);
    vgTransformPath(dst, src);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Commands(dst),
              (std::vector<uint8_t>{VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH, VG_LINE_TO_ABS}));
    // The horizontal line stores just x = 30, but a general matrix needs both coordinates. It is
    // completed to (30, 10), translated by 5 to (35, 10) and written as an ordinary line, so the
    // result has one more value than the source.
    EXPECT_EQ(Coordinates(dst), (std::vector<float>{15, 10, 25, 20, 35, 10}));
}

TEST_F(PathApiTest, TransformPathMapsRelativeValuesWithTheLinearPartOnly) {
    VGPath src = PathOf({VG_MOVE_TO_REL, VG_LINE_TO_REL, VG_VLINE_TO_REL, VG_QUAD_TO_REL},
                        {1, 1, 2, 0, 3, 1, 1, 2, 0});
    VGPath dst = MakePath();
    vgTranslate(100, 100);
    // The large translation must leave no trace in relative values, not even in the opening move;
    // the scale alone applies.
    vgScale(2, 3);
    vgTransformPath(dst, src);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Commands(dst),
              (std::vector<uint8_t>{VG_MOVE_TO_REL, VG_LINE_TO_REL, VG_LINE_TO_REL, VG_QUAD_TO_REL}));
    // (1, 1) becomes (2, 3) and (2, 0) becomes (4, 0). The vertical step 3 is taken as (0, 3) and
    // becomes (0, 9), hence a line. The quad's control and end offsets are each scaled the same
    // way.
    EXPECT_EQ(Coordinates(dst), (std::vector<float>{2, 3, 4, 0, 0, 9, 2, 3, 4, 0}));
}

TEST_F(PathApiTest, TransformPathOntoItselfAppendsAMappedCopy) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {1, 2, 3, 4});
    vgScale(10, 10);
    // Source and destination share storage, so the pass must stop at the two segments present at
    // the start; otherwise it would go on to read its own output.
    vgTransformPath(path, path);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Coordinates(path), (std::vector<float>{1, 2, 3, 4, 10, 20, 30, 40}));
    EXPECT_EQ(Object(path)->segments.count, 4u);
}

TEST_F(PathApiTest, TransformPathRefitsArcs) {
    // Half circle of radius 5 from (0, 0) to (10, 0), scaled by 2 and mirrored in y.
    VGPath src = PathOf({VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS}, {0, 0, 5, 5, 0, 10, 0});
    VGPath dst = MakePath();
    vgScale(2, -2);
    vgTransformPath(dst, src);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    std::vector<uint8_t> commands = Commands(dst);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], VG_SCWARC_TO_ABS);  // a mirror flips the direction
    std::vector<float> values = Coordinates(dst);
    ASSERT_EQ(values.size(), 7u);
    // Indices 2 and 3 are the radii, 5 * 2 = 10. The rotation at index 4 is left unchecked, since
    // a circle looks the same at any rotation.
    EXPECT_NEAR(values[2], 10.0f, 1e-3f);
    EXPECT_NEAR(values[3], 10.0f, 1e-3f);
    // The end point (10, 0) maps to (20, 0).
    EXPECT_NEAR(values[5], 20.0f, 1e-3f);
    EXPECT_NEAR(values[6], 0.0f, 1e-3f);
    // The mapped arc has the same extreme point, mirrored and doubled.
    float x, y, w, h;
    vgPathBounds(dst, &x, &y, &w, &h);
    EXPECT_NEAR(x, 0.0f, 1e-3f);
    // A half circle of radius 10 is 20 wide and 10 high.
    EXPECT_NEAR(w, 20.0f, 1e-3f);
    EXPECT_NEAR(h, 10.0f, 1e-2f);
}

TEST_F(PathApiTest, TransformPathKeepsTheEndOfAPointArc) {
    // Radii 0: the arc draws nothing, but the current point still moves to (10, 0).
    VGPath src = PathOf({VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_LINE_TO_REL}, {0, 0, 0, 0, 0, 10, 0, 5, 0});
    VGPath dst = MakePath();
    vgTranslate(3, 4);
    vgTransformPath(dst, src);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    std::vector<float> values = Coordinates(dst);
    ASSERT_EQ(values.size(), 9u);
    // Indices 5 and 6 hold the arc's mapped end, (10 + 3, 0 + 4) = (13, 4).
    EXPECT_FLOAT_EQ(values[5], 13.0f);
    EXPECT_FLOAT_EQ(values[6], 4.0f);
    // The relative line stores no start of its own, so its record shows whether the current point
    // really moved along the arc. Had the arc been dropped, the line would start at (3, 4).
    const SegmentRecord& line = Segment(dst, 2);
    EXPECT_FLOAT_EQ(line.start[0], 13.0f);
    EXPECT_FLOAT_EQ(line.start[1], 4.0f);
}

TEST_F(PathApiTest, TransformPathErrors) {
    VGPath path = Square();
    VGPath noFrom = MakePath(VG_PATH_DATATYPE_F, 1, 0, VG_PATH_CAPABILITY_ALL & ~VG_PATH_CAPABILITY_TRANSFORM_FROM);
    VGPath noTo = MakePath(VG_PATH_DATATYPE_F, 1, 0, VG_PATH_CAPABILITY_ALL & ~VG_PATH_CAPABILITY_TRANSFORM_TO);
    // The destination comes first in vgTransformPath. Each of these calls has one bad side and one
    // good one, so both sides are shown to be checked.
    vgTransformPath(0, path);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    vgTransformPath(path, 0);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    vgTransformPath(path, noFrom);
    EXPECT_EQ(vgGetError(), VG_PATH_CAPABILITY_ERROR);
    vgTransformPath(noTo, path);
    EXPECT_EQ(vgGetError(), VG_PATH_CAPABILITY_ERROR);
    vgTransformPath(path, MakePath());  // an empty source appends nothing
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Object(path)->segments.count, 5u);
    AllocFaultInjectSet(1);
    // Appending a path to itself must also be all or nothing: when memory fails, the five original
    // segments remain.
    vgTransformPath(path, path);
    AllocFaultInjectSet(0);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(Object(path)->segments.count, 5u);
}

// ---- vgPathLength, vgPointAlongPath, vgPathBounds -------------------------------------------------

TEST_F(PathApiTest, SegmentRangesAreCheckedWithoutOverflow) {
    VGPath path = Square();
    struct Range {
        VGint start;
        VGint count;
        bool valid;
    };
    // A range is valid when start is at least 0, count at least 1 and start + count at most 5. {2,
    // 4} ends at 6 and fails. For {1, INT32_MAX} the signed sum overflows and could wrap to a
    // negative number that looks small enough, so the check can't rely on that sum.
    const Range ranges[] = {
        {0, 5, true},       {4, 1, true},          {-1, 2, false},  {0, 0, false},
        {0, -1, false},     {5, 1, false},         {2, 4, false},   {1, INT32_MAX, false},
        {4, INT32_MAX, false}, {INT32_MAX, 1, false}, {INT32_MAX, INT32_MAX, false},
    };
    for (const Range& r : ranges) {
        float length = vgPathLength(path, r.start, r.count);
        EXPECT_EQ(vgGetError(), r.valid ? VG_NO_ERROR : VG_ILLEGAL_ARGUMENT_ERROR) << r.start << "+" << r.count;
        if (!r.valid) {
            EXPECT_FLOAT_EQ(length, -1.0f);
        }
        // Non-zero start values make it visible that a refused range sets both outputs to 0.
        float x = 7, y = 7;
        vgPointAlongPath(path, r.start, r.count, 1.0f, &x, &y, nullptr, nullptr);
        EXPECT_EQ(vgGetError(), r.valid ? VG_NO_ERROR : VG_ILLEGAL_ARGUMENT_ERROR) << r.start << "+" << r.count;
        if (!r.valid) {
            EXPECT_FLOAT_EQ(x, 0.0f);
            EXPECT_FLOAT_EQ(y, 0.0f);
        }
    }
}

TEST_F(PathApiTest, PathLengthErrors) {
    VGPath noLength = MakePath(VG_PATH_DATATYPE_F, 1, 0, VG_PATH_CAPABILITY_ALL & ~VG_PATH_CAPABILITY_PATH_LENGTH);
    // One segment makes the range (0, 1) valid, so the capability is the sole reason for the later
    // refusal.
    Append(noLength, {VG_MOVE_TO_ABS}, {0, 0});
    EXPECT_FLOAT_EQ(vgPathLength(0, 0, 1), -1.0f);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    EXPECT_FLOAT_EQ(vgPathLength(noLength, 0, 1), -1.0f);
    EXPECT_EQ(vgGetError(), VG_PATH_CAPABILITY_ERROR);
    EXPECT_FLOAT_EQ(vgPathLength(MakePath(), 0, 1), -1.0f);  // an empty path has no range
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
}

TEST_F(PathApiTest, PointAlongPathErrorsAndPartialOutputs) {
    VGPath path = Square();
    VGPath noPoint =
        MakePath(VG_PATH_DATATYPE_F, 1, 0, VG_PATH_CAPABILITY_ALL & ~VG_PATH_CAPABILITY_POINT_ALONG_PATH);
    VGPath noTangent =
        MakePath(VG_PATH_DATATYPE_F, 1, 0, VG_PATH_CAPABILITY_ALL & ~VG_PATH_CAPABILITY_TANGENT_ALONG_PATH);
    Append(noPoint, {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 4, 0});
    Append(noTangent, {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 4, 0});
    float x = 9, y = 9, tx = 9, ty = 9;
    vgPointAlongPath(0, 0, 1, 1.0f, &x, &y, &tx, &ty);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    // With a bad handle, the requested outputs are zeroed; the values of 9 set above would
    // otherwise add up to 36.
    EXPECT_EQ(x + y + tx + ty, 0.0f);

    x = y = tx = ty = 9;
    vgPointAlongPath(noPoint, 0, 2, 1.0f, &x, &y, nullptr, nullptr);
    EXPECT_EQ(vgGetError(), VG_PATH_CAPABILITY_ERROR);
    EXPECT_EQ(x + y, 0.0f);
    vgPointAlongPath(noTangent, 0, 2, 1.0f, nullptr, nullptr, &tx, &ty);
    EXPECT_EQ(vgGetError(), VG_PATH_CAPABILITY_ERROR);
    // Only one of a pair requested: that capability is not checked.
    x = 9;
    vgPointAlongPath(noPoint, 0, 2, 1.0f, &x, nullptr, nullptr, nullptr);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // Distance 1 along the line from (0, 0) to (4, 0) is the point (1, 0).
    EXPECT_FLOAT_EQ(x, 1.0f);
    tx = 9;
    vgPointAlongPath(noTangent, 0, 2, 1.0f, nullptr, nullptr, &tx, nullptr);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // The line runs along +x, so its unit tangent is (1, 0).
    EXPECT_FLOAT_EQ(tx, 1.0f);

    // A misaligned output is refused and nothing is written.
    alignas(4) uint8_t buffer[16];
    std::memset(buffer, 0x55, sizeof(buffer));
    x = 9;
    // Pointer checks come before the outputs are cleared. Unlike the handle and capability errors
    // above, this one leaves even the well-aligned x at 9.
    vgPointAlongPath(path, 0, 5, 1.0f, &x, reinterpret_cast<float*>(buffer + 1), nullptr, nullptr);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_FLOAT_EQ(x, 9.0f);
    for (uint8_t byte : buffer) EXPECT_EQ(byte, 0x55);
}

TEST_F(PathApiTest, PathBoundsErrors) {
    VGPath path = Square();
    VGPath noBounds = MakePath(VG_PATH_DATATYPE_F, 1, 0, VG_PATH_CAPABILITY_ALL & ~VG_PATH_CAPABILITY_PATH_BOUNDS);
    float x = 0, y = 0, w = 0, h = 0;
    alignas(4) uint8_t buffer[8];
    vgPathBounds(0, &x, &y, &w, &h);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    vgPathBounds(noBounds, &x, &y, &w, &h);
    EXPECT_EQ(vgGetError(), VG_PATH_CAPABILITY_ERROR);
    // Bounds need all four pointers, whereas vgPointAlongPath accepts null for outputs that aren't
    // wanted.
    vgPathBounds(path, &x, nullptr, &w, &h);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgPathBounds(path, &x, &y, &w, reinterpret_cast<float*>(buffer + 2));
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgPathBounds(path, &x, &y, &w, &h);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // The result is the minimum corner and the size, not two corners: 11 - 1 = 10 each way.
    EXPECT_EQ((std::vector<float>{x, y, w, h}), (std::vector<float>{1, 1, 10, 10}));
}

// ---- vgDrawPath -----------------------------------------------------------------------------------

TEST_F(PathApiTest, DrawPathValidatesItsArguments) {
    VGPath path = Square();
    vgDrawPath(0, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    // The defined mode bits are 1 (stroke) and 2 (fill). Zero asks for nothing, and 5 joins a
    // valid bit with an unknown one, which rejects the whole call.
    for (VGbitfield modes : {0u, 4u, 5u, 0xFFFFFFFFu}) {
        vgDrawPath(path, modes);
        EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR) << modes;
    }
    for (VGbitfield modes : {1u, 2u, 3u}) {
        vgDrawPath(path, modes);
        EXPECT_EQ(vgGetError(), VG_NO_ERROR) << modes;
    }
    vgDrawPath(MakePath(), VG_FILL_PATH);  // no segments: nothing to draw, no error
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

TEST_F(PathApiTest, DrawPathFlattensThePath) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS, VG_CLOSE_PATH}, {2, 2, 2, 40, 40, 40, 40, 2});
    vgDrawPath(path, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    PathObject* object = Object(path);
    // Drawing keeps its flattened points and bounds on the path object. More than four fill points
    // shows that the curve was subdivided, not replaced by its four control points.
    EXPECT_TRUE(object->flags & PathFlagFlattened);
    EXPECT_GT(object->fillPoints.count, 4u);
    EXPECT_TRUE(object->flags & PathFlagBoundsValid);
}

// ---- Work limits -------------------------------------------------------------------------------------

// A dash of 0.0001 along a 60-unit line asks for 300,000 pieces: past the dash-piece limit.
void SetTinyDash() {
    // One dash and one gap take 0.0002 units, and 60 / 0.0002 = 300,000. The pattern is context
    // state and applies to each later stroke until it is replaced.
    const VGfloat pattern[2] = {0.0001f, 0.0001f};
    vgSetfv(VG_STROKE_DASH_PATTERN, 2, pattern);
}

TEST_F(PathApiTest, ADrawEndedByAWorkLimitRecordsWhichOne) {
    VGPath line = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {2, 10, 62, 10});
    VGPath square = Square();
    SetTinyDash();
    vgDrawPath(line, VG_STROKE_PATH);
    // A work limit reaches the application as out of memory; EngineTakeDrawLimit tells the two
    // apart. Reading the error does not discard the limit, but taking the limit clears it.
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(EngineTakeDrawLimit(), ENGINE_LIMIT_DASH_PIECES);
    EXPECT_EQ(EngineTakeDrawLimit(), ENGINE_LIMIT_NONE);  // taken

    // Kept with its unread error through a later draw that works; forgotten by a draw call that
    // starts after the error was read.
    vgDrawPath(line, VG_STROKE_PATH);
    // A fill isn't dashed, so this draw succeeds while the tiny pattern is still set.
    vgDrawPath(square, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    // The error was read just above, so this draw starts by forgetting the recorded limit even
    // though nobody took it.
    vgDrawPath(square, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(EngineTakeDrawLimit(), ENGINE_LIMIT_NONE);

    // A limit passed while an earlier error is unread is not that error's reason.
    vgDrawPath(line, 0);
    vgDrawPath(line, VG_STROKE_PATH);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(EngineTakeDrawLimit(), ENGINE_LIMIT_NONE);

    // Stroked solid, the same line draws.
    vgSetfv(VG_STROKE_DASH_PATTERN, 0, nullptr);
    vgDrawPath(line, VG_STROKE_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(EngineTakeDrawLimit(), ENGINE_LIMIT_NONE);
}

TEST_F(PathApiTest, MemoryRunningOutIsNoWorkLimit) {
    // Every allocation from the n-th on fails: each draw that fails has no limit as its reason.
    uint32_t failed = 0;
    for (int64_t n = 1; n <= 12; ++n) {
        // A new path each round, built before injection starts: the flattening kept from an
        // earlier draw would otherwise save allocations, and the failures must fall inside the
        // draw.
        VGPath path = PathOf({VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS, VG_CLOSE_PATH}, {2, 2, 2, 40, 40, 40, 40, 2});
        AllocFaultInjectSet(n);
        vgDrawPath(path, VG_FILL_PATH | VG_STROKE_PATH);
        VGErrorCode error = vgGetError();
        AllocFaultInjectSet(0);
        if (error == VG_OUT_OF_MEMORY_ERROR) failed++;
        EXPECT_EQ(EngineTakeDrawLimit(), ENGINE_LIMIT_NONE) << n;
        vgDestroyPath(path);
    }
    // Later rounds may succeed once n exceeds the allocations a draw makes. At least one must
    // fail, or the loop would have proved nothing.
    EXPECT_GT(failed, 0u);
}

// ---- No bound context -------------------------------------------------------------------------------

TEST_F(PathApiTest, CallsWithoutABoundContextDoNothing) {
    VGPath path = Square();
    // Unbinds the context without destroying it, so the path lives on in it.
    EngineMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(vgCreatePath(0, VG_PATH_DATATYPE_F, 1, 0, 0, 0, 0), VG_INVALID_HANDLE);
    EXPECT_FLOAT_EQ(vgPathLength(path, 0, 5), -1.0f);
    float x = 5, y = 5, w = 5, h = 5;
    vgPathBounds(path, &x, &y, &w, &h);
    // Without a context the outputs aren't even zeroed, unlike after a bad handle.
    EXPECT_FLOAT_EQ(x, 5.0f);
    vgPointAlongPath(path, 0, 5, 1, &x, &y, &w, &h);
    EXPECT_FLOAT_EQ(x, 5.0f);
    vgDestroyPath(path);
    // The null pointers here and the mode 7 below are invalid too, but the missing context is what
    // gets reported.
    vgAppendPathData(path, 1, nullptr, nullptr);
    vgDrawPath(path, 7);
    EXPECT_EQ(vgGetError(), VG_NO_CONTEXT_ERROR);
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    // The calls made while unbound must leave no error behind in the context.
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_FLOAT_EQ(vgPathLength(path, 0, 5), 40.0f);  // still alive
}

}  // namespace
