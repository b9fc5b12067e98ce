// Path data: coordinate conversion per datatype, sanitising, and segment normalisation.
#include <cfloat>
#include <cmath>
#include <limits>

#include "support/path_fixture.h"

namespace {

// Appends small command and coordinate arrays to paths, mostly through the fixture's helpers, then
// reads back the stored coordinates, the segment records and the path object's flags. A record
// keeps an absolute start, while line and curve points are stored relative to it, so the expected
// geometry holds differences rather than the numbers passed in. Two tests call PathAppendData
// directly to reach its refusal paths, and each undoes its faked count or injected fault before
// inspecting the path.
class PathDataTest : public PathFixture {};

// Compares only as many geometry values as the caller lists: an empty list checks just kind and
// start, and later entries of the record go unchecked. The list must not be longer than the
// record's geometry array.
void ExpectGeometry(const SegmentRecord& record, uint16_t kind, float startX, float startY,
                    const std::vector<float>& geometry) {
    EXPECT_EQ(record.kind, kind);
    EXPECT_FLOAT_EQ(record.start[0], startX);
    EXPECT_FLOAT_EQ(record.start[1], startY);
    for (size_t i = 0; i < geometry.size(); ++i) EXPECT_FLOAT_EQ(record.geometry[i], geometry[i]) << "geometry " << i;
}

TEST_F(PathDataTest, IntegerDatatypesApplyScaleAndBiasThenRoundHalvesAwayFromZero) {
    const uint8_t commands[2] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS};
    struct Case {
        VGPathDatatype datatype;
        float scale;
        float bias;
        std::vector<float> expected;
    };
    const int8_t s8[4] = {3, -3, 5, -128};
    const int16_t s16[4] = {3, -3, 5, -32768};
    const int32_t s32[4] = {3, -3, 5, -100000};
    const float f[4] = {3.0f, -3.0f, 5.0f, -128.0f};
    // Indexed by the datatype value itself, so the order has to follow the enum: S_8, S_16, S_32,
    // F.
    const void* data[4] = {s8, s16, s32, f};
    // Integer results are rounded after scale and bias: 3 * 0.5 = 1.5 becomes 2 and -1.5 becomes
    // -2. With bias 0.25, -3 gives -1.25 and so -1, while -100000 gives -49999.75 and so -50000.
    // Float data keeps its fraction, so 3 stays 1.5.
    const Case cases[] = {
        {VG_PATH_DATATYPE_S_8, 0.5f, 0.0f, {2.0f, -2.0f, 3.0f, -64.0f}},
        {VG_PATH_DATATYPE_S_16, 0.5f, 0.0f, {2.0f, -2.0f, 3.0f, -16384.0f}},
        {VG_PATH_DATATYPE_S_32, 0.5f, 0.25f, {2.0f, -1.0f, 3.0f, -50000.0f}},
        {VG_PATH_DATATYPE_F, 0.5f, 0.0f, {1.5f, -1.5f, 2.5f, -64.0f}},
    };
    for (const Case& c : cases) {
        VGPath path = MakePath(c.datatype, c.scale, c.bias);
        vgAppendPathData(path, 2, commands, data[c.datatype]);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_EQ(Coordinates(path), c.expected) << "datatype " << c.datatype;
        EXPECT_EQ(Object(path)->numCoords, 4u);
    }
}

TEST_F(PathDataTest, Signed8DataIsReadFromAnOddAddress) {
    // Aligning the buffer to 4 guarantees that buffer + 1 is odd. The move takes two values, so
    // the neighbours 0, 1 and 2 must not show up in the result.
    alignas(4) int8_t buffer[5] = {0, 7, -9, 1, 2};
    const uint8_t commands[1] = {VG_MOVE_TO_ABS};
    VGPath path = MakePath(VG_PATH_DATATYPE_S_8);
    vgAppendPathData(path, 1, commands, buffer + 1);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Coordinates(path), (std::vector<float>{7.0f, -9.0f}));
}

TEST_F(PathDataTest, NonFiniteCoordinatesAreSanitisedBeforeTheyAreStored) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN becomes 0 and each infinity becomes the largest float of its sign. 3e38 is still below
    // FLT_MAX, so it has to pass through unchanged.
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {nan, inf, -inf, 1.0f, 3e38f, -3e38f});
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Coordinates(path), (std::vector<float>{0.0f, FLT_MAX, -FLT_MAX, 1.0f, 3e38f, -3e38f}));
    // A finite value that scale overflows is stored as the largest float, not infinity.
    VGPath scaled = MakePath(VG_PATH_DATATYPE_F, 4.0f, 0.0f);
    Append(scaled, {VG_MOVE_TO_ABS}, {3e38f, -3e38f});
    EXPECT_EQ(Coordinates(scaled), (std::vector<float>{FLT_MAX, -FLT_MAX}));
    for (float value : Coordinates(path)) EXPECT_TRUE(std::isfinite(value));
    // This line starts where the previous one ended, at the replaced -FLT_MAX, so its start shows
    // that the records are built from sanitised values too.
    const SegmentRecord& line = Segment(path, 2);
    EXPECT_TRUE(std::isfinite(line.start[0]) && std::isfinite(line.start[1]));
}

TEST_F(PathDataTest, RelativeCommandsResolveFromTheCurrentPoint) {
    // m 5,5 (from the origin) l 10,0 h 5 v -3 z l 1,1
    VGPath path = PathOf({VG_MOVE_TO_REL, VG_LINE_TO_REL, VG_HLINE_TO_REL, VG_VLINE_TO_REL, VG_CLOSE_PATH,
                          VG_LINE_TO_REL},
                         {5, 5, 10, 0, 5, -3, 1, 1});
    // Each command gets one record, the close included, although it consumes no coordinates.
    ASSERT_EQ(Object(path)->segments.count, 6u);
    ExpectGeometry(Segment(path, 0), SegmentKindMove, 5, 5, {});
    ExpectGeometry(Segment(path, 1), SegmentKindLine, 5, 5, {10, 0});
    ExpectGeometry(Segment(path, 2), SegmentKindLine, 15, 5, {5, 0});
    ExpectGeometry(Segment(path, 3), SegmentKindLine, 20, 5, {0, -3});
    // The close is stored as a line back to the subpath's start: from (20, 2) to (5, 5) is (-15,
    // 3).
    ExpectGeometry(Segment(path, 4), SegmentKindClose, 20, 2, {-15, 3});
    // After the close, the relative line starts from the closed subpath's start.
    ExpectGeometry(Segment(path, 5), SegmentKindLine, 5, 5, {1, 1});
}

TEST_F(PathDataTest, PathStartingWithADrawingCommandStartsAtTheOrigin) {
    VGPath path = PathOf({VG_LINE_TO_ABS}, {4, 3});
    ExpectGeometry(Segment(path, 0), SegmentKindLine, 0, 0, {4, 3});
}

TEST_F(PathDataTest, CurvesStoreControlPointsRelativeToTheirStart) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_QUAD_TO_ABS, VG_CUBIC_TO_REL},
                         {1, 2, 3, 6, 5, 2, 1, 1, 2, 2, 3, 0});
    // The absolute control (3, 6) and end (5, 2) lose the start (1, 2), giving (2, 4) and (4, 0).
    // The relative cubic after it is already measured from its start, so its values stay as given.
    ExpectGeometry(Segment(path, 1), SegmentKindQuadratic, 1, 2, {2, 4, 4, 0});
    ExpectGeometry(Segment(path, 2), SegmentKindCubic, 5, 2, {1, 1, 2, 2, 3, 0});
    EXPECT_FALSE(Object(path)->flags & PathFlagStraightOnly);
}

TEST_F(PathDataTest, SmoothCurvesReflectOnlyTheControlOfTheSameCurveFamily) {
    struct Case {
        const char* name;
        std::vector<uint8_t> commands;
        std::vector<float> values;
        std::vector<float> expectedSecond;  // geometry of record 2
    };
    // Without a preceding curve of the same family the implied control is the current point, hence
    // relative (0, 0). In "squad after squad" the first control is therefore (0, 0), and its
    // reflection about (4, 0) is (8, 0), relative (4, 0).
    const Case cases[] = {
        // Quadratic control (2, 4) reflected about (4, 0) gives (6, -4), relative (2, -4).
        {"squad after quad", {VG_MOVE_TO_ABS, VG_QUAD_TO_ABS, VG_SQUAD_TO_ABS}, {0, 0, 2, 4, 4, 0, 8, 0},
         {2, -4, 4, 0}},
        {"squad after squad",
         {VG_MOVE_TO_ABS, VG_SQUAD_TO_ABS, VG_SQUAD_TO_ABS},
         {0, 0, 4, 0, 8, 0},
         {4, 0, 4, 0}},
        {"squad after cubic uses the current point",
         {VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS, VG_SQUAD_TO_ABS},
         {0, 0, 1, 1, 2, 2, 3, 0, 6, 0},
         {0, 0, 3, 0}},
        // Cubic second control (2, 2) reflected about (3, 0) gives (4, -2), relative (1, -2).
        {"scubic after cubic",
         {VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS, VG_SCUBIC_TO_ABS},
         {0, 0, 1, 1, 2, 2, 3, 0, 5, 1, 6, 0},
         {1, -2, 2, 1, 3, 0}},
        {"scubic after quad uses the current point",
         {VG_MOVE_TO_ABS, VG_QUAD_TO_ABS, VG_SCUBIC_TO_ABS},
         {0, 0, 2, 4, 4, 0, 5, 1, 6, 0},
         {0, 0, 1, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        VGPath path = PathOf(c.commands, c.values);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR) << c.name;
        const SegmentRecord& record = Segment(path, 2);
        for (size_t i = 0; i < c.expectedSecond.size(); ++i) {
            EXPECT_FLOAT_EQ(record.geometry[i], c.expectedSecond[i]) << c.name << " geometry " << i;
        }
    }
}

TEST_F(PathDataTest, AllClosedFlagFollowsTheSubpaths) {
    struct Case {
        std::vector<uint8_t> commands;
        std::vector<float> values;
        bool allClosed;
    };
    // A move with nothing drawn after it counts as unclosed at the end of the path, but not when
    // another move follows it directly. One open subpath is enough to clear the flag.
    const Case cases[] = {
        {{VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH, VG_MOVE_TO_ABS}, {0, 0, 1, 0, 5, 5}, false},
        {{VG_MOVE_TO_ABS, VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH}, {0, 0, 5, 5, 1, 1}, true},
        {{VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH}, {0, 0, 1, 0, 2, 2, 3, 3},
         false},
        {{VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 1, 0}, false},
    };
    for (const Case& c : cases) {
        VGPath path = PathOf(c.commands, c.values);
        EXPECT_EQ((Object(path)->flags & PathFlagAllClosed) != 0, c.allClosed);
        EXPECT_TRUE(Object(path)->flags & PathFlagStraightOnly);
    }
    // A path without subpaths does not count as all closed.
    VGPath empty = MakePath();
    EXPECT_FALSE(Object(empty)->flags & PathFlagAllClosed);
}

TEST_F(PathDataTest, ArcWithZeroRadiiIsStillAnArcSegment) {
    // The arc takes five values: two radii, the rotation and the end point (10, 0).
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_SCCWARC_TO_ABS, VG_LINE_TO_REL}, {0, 0, 0, 0, 0, 10, 0, 1, 0});
    const SegmentRecord& arc = Segment(path, 1);
    EXPECT_EQ(arc.kind, SegmentKindArc);
    EXPECT_TRUE(arc.segFlags & SegmentFlagCounterClockwise);
    EXPECT_FALSE(Object(path)->flags & PathFlagStraightOnly);
    // The current point still moves to the arc's end.
    ExpectGeometry(Segment(path, 2), SegmentKindLine, 10, 0, {1, 0});
}

TEST_F(PathDataTest, ArcCentreFormIsRelativeToTheSegmentStart) {
    // Half circle of radius 5 from (10, 0) to (20, 0): centre (15, 0), relative (5, 0).
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_SCWARC_TO_ABS}, {10, 0, 5, 5, 0, 20, 0});
    const SegmentRecord& arc = Segment(path, 1);
    // The chord of 10 equals the diameter, so the midpoint is the only possible centre. Geometry
    // holds the centre first, then the two radii.
    EXPECT_NEAR(arc.geometry[0], 5.0f, 1e-5f);
    EXPECT_NEAR(arc.geometry[1], 0.0f, 1e-5f);
    EXPECT_NEAR(arc.geometry[2], 5.0f, 1e-5f);
    EXPECT_NEAR(arc.geometry[3], 5.0f, 1e-5f);
    EXPECT_FALSE(arc.segFlags & SegmentFlagCounterClockwise);
}

TEST_F(PathDataTest, LaterAppendsKeepEarlierCachedLengths) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 3, 4});
    // Measuring is what fills the cache: the line to (3, 4) has length 5.
    EXPECT_FLOAT_EQ(vgPathLength(path, 0, 2), 5.0f);
    EXPECT_TRUE(Segment(path, 1).segFlags & SegmentFlagLengthValid);
    Append(path, {VG_LINE_TO_ABS}, {3, 10});
    EXPECT_TRUE(Segment(path, 1).segFlags & SegmentFlagLengthValid);
    EXPECT_FLOAT_EQ(Segment(path, 1).length, 5.0f);
    // A length of -1 marks a segment not measured yet. The next call adds its 6 to the cached 5.
    EXPECT_FLOAT_EQ(Segment(path, 2).length, -1.0f);
    EXPECT_FLOAT_EQ(vgPathLength(path, 0, 3), 11.0f);
}

TEST_F(PathDataTest, AppendInvalidatesFlatteningAndBounds) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 3, 4});
    float x, y, w, h;
    vgPathBounds(path, &x, &y, &w, &h);
    EXPECT_TRUE(Object(path)->flags & PathFlagBoundsValid);
    // Set by hand, so the test covers the clearing of the flag without running a flattening.
    Object(path)->flags |= PathFlagFlattened;
    Append(path, {VG_LINE_TO_ABS}, {10, 10});
    EXPECT_FALSE(Object(path)->flags & (PathFlagBoundsValid | PathFlagFlattened));
    vgPathBounds(path, &x, &y, &w, &h);
    // A stale box would still report a width of 3.
    EXPECT_FLOAT_EQ(w, 10.0f);
}

TEST_F(PathDataTest, CountsNearTheThirtyTwoBitLimitAreRefusedBeforeAnyAllocation) {
    VGPath path = PathOf({VG_MOVE_TO_ABS}, {1, 1});
    PathObject* object = Object(path);
    const uint8_t commands[3] = {VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS};
    const float values[6] = {0, 0, 0, 0, 0, 0};
    // Pretend the path is nearly full: the sum must be formed in 64 bits and refused.
    uint32_t savedCount = object->commands.count;
    // In 32 bits this count plus 3 would wrap to 1 and look small. The coordinate count below plus
    // 6 would likewise wrap to 2.
    object->commands.count = UINT32_MAX - 1;
    EXPECT_FALSE(PathAppendData(object, 3, commands, values, VG_PATH_DATATYPE_F, true));
    // The faked count does not match the stored data, so it has to be restored before the path is
    // used again.
    object->commands.count = savedCount;
    uint32_t savedCoords = object->coordinates.count;
    object->coordinates.count = UINT32_MAX - 3;
    EXPECT_FALSE(PathAppendData(object, 3, commands, values, VG_PATH_DATATYPE_F, true));
    object->coordinates.count = savedCoords;
    EXPECT_EQ(Commands(path), (std::vector<uint8_t>{VG_MOVE_TO_ABS}));
    EXPECT_EQ(Coordinates(path), (std::vector<float>{1, 1}));
}

TEST_F(PathDataTest, FailedAppendLeavesThePathUnchanged) {
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 3, 4});
    // Far more data than the two existing commands, so that the append has to allocate and meets
    // the injected fault.
    std::vector<uint8_t> commands(500, VG_LINE_TO_ABS);
    std::vector<float> values(1000, 1.0f);
    AllocFaultInjectSet(1);
    // EXPECT rather than ASSERT, so that the fault is switched off again even when this check
    // fails.
    EXPECT_FALSE(PathAppendData(Object(path), 500, commands.data(), values.data(), VG_PATH_DATATYPE_F, true));
    AllocFaultInjectSet(0);
    EXPECT_EQ(Object(path)->commands.count, 2u);
    EXPECT_EQ(Object(path)->segments.count, 2u);
    EXPECT_EQ(Coordinates(path), (std::vector<float>{0, 0, 3, 4}));
    // The failure must not stay recorded on the array after the append has returned.
    EXPECT_EQ(Object(path)->commands.outOfMemory, 0u);
}

}  // namespace
