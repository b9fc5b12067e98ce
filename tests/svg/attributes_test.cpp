// Scanners, numbers and lists, transform lists, path data, word lists and error mapping.
#include "svg/attributes.h"

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"

namespace {

// ---- Character classes and scanners ------------------------------------------------------------

TEST(CharClass, WhiteSpaceIsExactlyFiveCharacters) {
    // Where char is signed, the cast makes codes from 128 up negative, so the lookup has to index
    // its table by the unsigned value. The vertical tab, 11, is the one code between 9 and 13 that
    // must not count as white space.
    for (int c = 0; c < 256; c++) {
        bool expected = c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
        EXPECT_EQ(IsSpaceChar(static_cast<char>(c)), expected) << c;
    }
    EXPECT_TRUE(CharHasClass('\v', CHAR_CONTROL));
    EXPECT_TRUE(CharHasClass('F', CHAR_XDIGIT | CHAR_UPPER));
    EXPECT_FALSE(CharHasClass('g', CHAR_XDIGIT));
    EXPECT_TRUE(CharHasClass('q', CHAR_ALPHA));
    EXPECT_TRUE(CharHasClass('7', CHAR_DIGIT | CHAR_ALNUM));
    EXPECT_TRUE(CharHasClass('%', CHAR_PUNCT));
    EXPECT_EQ(CharClassTable[200], 0);
}

TEST(Scanners, SkipSpacesStopsAtVerticalTab) {
    // Five of the seven characters are white space, which leaves the vertical tab and the x.
    const char* text = "\t\n\f\r \vx";
    uint64_t remaining = strlen(text);
    const char* p = SkipSpaces(text, &remaining);
    EXPECT_EQ(p, text + 5);
    EXPECT_EQ(remaining, 2u);
}

TEST(Scanners, CountLimitsEveryScanner) {
    const char* text = "   abc";
    // The character at offset 2 is a space as well, so only the count can stop the scan there; the
    // terminating zero plays no part.
    uint64_t remaining = 2;  // only two characters belong to the text
    EXPECT_EQ(SkipSpaces(text, &remaining), text + 2);
    EXPECT_EQ(remaining, 0u);

    // Each call starts from the pointer and count that the previous one left, so their order
    // matters. Finding the ',' at offset 1 returns the position after it, 2, with 7 - 2 = 5
    // characters left.
    const char* list = "a,b , c";
    remaining = strlen(list);
    const char* p = SkipToChar(list, &remaining, ',');
    EXPECT_EQ(p, list + 2);
    EXPECT_EQ(remaining, 5u);
    p = SkipNonSpaces(p, &remaining);
    EXPECT_EQ(p, list + 3);
    p = SkipSpacesAndChar(p, &remaining, ',');
    EXPECT_EQ(p, list + 5);  // white space after the ',' is not skipped
    EXPECT_EQ(*p, ' ');
    // There is no ';' in the rest, so the scan runs to the end of the text and uses up the count
    // instead of reporting a failure.
    p = SkipToChar(p, &remaining, ';');
    EXPECT_EQ(p, list + 7);
    EXPECT_EQ(remaining, 0u);
}

// ---- Numbers and lists ---------------------------------------------------------------------------

TEST(Numbers, ParseNumberAlwaysWrites) {
    const char* text = "x";
    uint64_t remaining = 1;
    // A value other than 0, so that the check below shows the write. On failure the pointer and
    // the count stay put, which is how a caller can tell a missing number from a real 0.
    float value = 5.0f;
    EXPECT_EQ(ParseNumber(text, &remaining, &value), text);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(remaining, 1u);

    text = "-2.5e1,";
    remaining = strlen(text);
    const char* p = ParseNumber(text, &remaining, &value);
    EXPECT_EQ(value, -25.0f);
    EXPECT_EQ(*p, ',');
    EXPECT_EQ(remaining, 1u);

    text = "1e999";
    remaining = strlen(text);
    ParseNumber(text, &remaining, &value);
    EXPECT_EQ(value, 3.4028235e38f);  // stays finite
}

TEST(Numbers, ParseNumberOrPercent) {
    // Cases for one number or percentage. The returned pointer may lie behind trailing white
    // space: " 7 ," stops at offset 3, on the comma.
    struct Case {
        const char* text;
        // Factor for percentages: the result is number / 100 * scale, so "100%" with 255 gives
        // 255.
        float scale;
        // Result when there is no number, as in "abc", or when the character after it is not
        // accepted, as in "3x". In the second case the number is still consumed, so the pointer
        // stops at 1 rather than 0.
        float fallback;
        float expected;
        int stop;  // offset of the returned pointer
    } cases[] = {
        {"50%", 1.0f, 1.0f, 0.5f, 3},
        {"0.25)", 1.0f, 1.0f, 0.25f, 4},
        {"3x", 1.0f, 1.0f, 1.0f, 1},
        {"100%", 255.0f, 0.0f, 255.0f, 4},
        {" 7 ,", 1.0f, 0.0f, 7.0f, 3},
        {"8", 1.0f, 0.0f, 8.0f, 1},
        {"abc", 1.0f, 2.0f, 2.0f, 0},
    };
    for (const Case& c : cases) {
        uint64_t remaining = strlen(c.text);
        // No case expects -1, so a result that was not written shows up.
        float value = -1.0f;
        const char* p = ParseNumberOrPercent(c.text, &remaining, &value, c.scale, c.fallback);
        EXPECT_FLOAT_EQ(value, c.expected) << c.text;
        EXPECT_EQ(p - c.text, c.stop) << c.text;
        EXPECT_EQ(remaining, strlen(c.text) - c.stop) << c.text;
    }
}

// At most one separator may stand between two numbers, with or without white space: "1,,2" ends
// after the 1. Text that is not a number ends the list without an error, and the numbers before it
// are kept.
TEST(Numbers, ParseNumberList) {
    struct Case {
        const char* text;
        char separator;
        std::vector<float> expected;
    } cases[] = {
        {"10,20 30", ',', {10, 20, 30}},
        {"1 2 x 3", ',', {1, 2}},
        {"", ',', {}},
        {"5;6 ; 7", ';', {5, 6, 7}},
        {"1,,2", ',', {1}},
    };
    // One array serves all the cases without being emptied here, so the parser has to start it
    // afresh on each call; otherwise the second case would count 5 numbers instead of 2.
    GrowArray<float> out;
    out.Init();
    for (const Case& c : cases) {
        EXPECT_EQ(ParseNumberList(c.text, c.separator, &out), 0u) << c.text;
        ASSERT_EQ(out.count, c.expected.size()) << c.text;
        for (size_t i = 0; i < c.expected.size(); i++) EXPECT_EQ(out.data[i], c.expected[i]) << c.text;
    }
    out.Free();
}

TEST(Numbers, ParseNumberListReportsOutOfMemory) {
    std::string text;
    // More than 64 numbers, so that the array has to grow a second time.
    for (int i = 0; i < 70; i++) text += std::to_string(i) + " ";
    GrowArray<float> out;
    out.Init();
    AllocFaultInjectSet(2);  // the first growth works, the second fails
    EXPECT_EQ(ParseNumberList(text.c_str(), ',', &out), 4u);
    // Switched off before the remaining checks, so that the injected failure cannot reach a later
    // allocation.
    AllocFaultInjectSet(0);
    // The numbers read before the failure stay in the array. The failure is reported by the result
    // 4 alone, and the array's own error is back at 0, so the array can be used again.
    EXPECT_EQ(out.count, 64u);
    EXPECT_EQ(out.error, 0u);
    EXPECT_EQ(out.data[63], 63.0f);
    out.Free();
}

// ---- Transform lists -----------------------------------------------------------------------------

struct TransformCase {
    const char* text;
    // In row order, m00 to m12, whereas the text of matrix() runs by columns: matrix(1,2,3,4,5,6)
    // is expected as 1, 3, 5, 2, 4, 6.
    float m[6];
    uint8_t flags;
};

// An absolute tolerance, because entries such as the cosine of 90 degrees come out close to 0 but
// not equal to it.
void ExpectMatrix(const AffineMatrix& actual, const float m[6], uint8_t flags, const char* text) {
    const float values[6] = {actual.m00, actual.m01, actual.m02, actual.m10, actual.m11, actual.m12};
    for (int i = 0; i < 6; i++) EXPECT_NEAR(values[i], m[i], 1e-5f) << text << " entry " << i;
    EXPECT_EQ(actual.flags, flags) << text;
}

// Items multiply from left to right, so the last one acts on a point first: "scale(2)
// translate(5)" has the offset 2*5 = 10, while "translate(10,20) , scale(2)" keeps 10 and 20.
// Missing arguments between brackets read as 0, which makes "scale()" a zero matrix; its two
// scales are equal, hence flags 2.
TEST(TransformList, Items) {
    const float c30 = cosf(30.0f * 0.017453292f);
    const float s30 = sinf(30.0f * 0.017453292f);
    const float t30 = tanf(30.0f * 0.017453292f);
    const TransformCase cases[] = {
        {"", {1, 0, 0, 0, 1, 0}, 3},
        {"translate(10)", {1, 0, 10, 0, 1, 0}, 2},
        {"translate(10,20)", {1, 0, 10, 0, 1, 20}, 2},
        {"translate(0 0)", {1, 0, 0, 0, 1, 0}, 3},
        {"scale(2)", {2, 0, 0, 0, 2, 0}, 2},
        {"scale(2, 3)", {2, 0, 0, 0, 3, 0}, 0},
        {"scale(1)", {1, 0, 0, 0, 1, 0}, 3},
        {"scale(-2 2)", {-2, 0, 0, 0, 2, 0}, 0},
        {"matrix(1 0 0 1 0 0)", {1, 0, 0, 0, 1, 0}, 2},
        {"matrix(1,2,3,4,5,6)", {1, 3, 5, 2, 4, 6}, 0},
        {"matrix(-2 0 0 2 0 0)", {-2, 0, 0, 0, 2, 0}, 2},
        {"rotate(0)", {1, 0, 0, 0, 1, 0}, 3},
        {"rotate(30)", {c30, -s30, 0, s30, c30, 0}, 2},
        {"skewX(30)", {1, t30, 0, 0, 1, 0}, 0},
        {"skewY(30)", {1, 0, 0, t30, 1, 0}, 0},
        {"skewX(0)", {1, 0, 0, 0, 1, 0}, 3},
        {"translate(10,20)rotate(90)", {0, -1, 10, 1, 0, 20}, 2},
        {"translate(10,20) , scale(2)", {2, 0, 10, 0, 2, 20}, 2},
        {"scale(2) translate(5)", {2, 0, 10, 0, 2, 0}, 2},
        {"  scale( 2 )  ", {2, 0, 0, 0, 2, 0}, 2},
        {"scale()", {0, 0, 0, 0, 0, 0}, 2},
    };
    for (const TransformCase& c : cases) {
        // Starts from a matrix that no case expects, so the parser has to replace it and not
        // multiply onto it.
        AffineMatrix out = AffineMatrix::Scale(9, 9);
        ParseTransformList(&out, c.text);
        ExpectMatrix(out, c.m, c.flags, c.text);
    }
}

TEST(TransformList, RotationAboutACentre) {
    AffineMatrix out;
    // Relative to the centre the point is (0, -10); a quarter turn takes it to (10, 0), and adding
    // the centre back gives (20, 10).
    ParseTransformList(&out, "rotate(90, 10, 10)");
    Point2 p = out.TransformPoint(Point2{10.0f, 0.0f}, true);
    EXPECT_NEAR(p.x, 20.0f, 1e-4f);
    EXPECT_NEAR(p.y, 10.0f, 1e-4f);
    EXPECT_EQ(out.flags, 2);
}

// How bad text ends decides what survives. An item cut off inside its arguments counts as an
// identity, but the items before it stay: "scale(3) translate(10" still scales by 3. A second
// comma between items is unrecognised text, so the translate after ",," is not applied.
TEST(TransformList, MalformedText) {
    const TransformCase cases[] = {
        // Fewer than five characters left where an item should start: the identity.
        {"scale(2) ab", {1, 0, 0, 0, 1, 0}, 3},
        // Unrecognised text keeps the product read so far.
        {"scale(2)abcdef", {2, 0, 0, 0, 2, 0}, 2},
        {"scale(2),,translate(5)", {2, 0, 0, 0, 2, 0}, 2},
        // none resets everything.
        {"scale(2) none", {1, 0, 0, 0, 1, 0}, 3},
        // The text ends where an argument is needed: that item is the identity.
        {"translate(10", {1, 0, 0, 0, 1, 0}, 3},
        {"scale(3) translate(10", {3, 0, 0, 0, 3, 0}, 2},
        {"rotate(45 10", {1, 0, 0, 0, 1, 0}, 3},
        {"matrix(1 2 3", {1, 0, 0, 0, 1, 0}, 3},
        // A name with nothing after it ends the list.
        {"scale(2) scale", {2, 0, 0, 0, 2, 0}, 2},
        {"scale(2) translate(", {2, 0, 0, 0, 2, 0}, 2},
        // A name running into letters reads its numbers as 0.
        {"scalefoo(2)", {0, 0, 0, 0, 0, 0}, 2},
        {"translatex(5)", {1, 0, 0, 0, 1, 0}, 3},
        {"matri", {1, 0, 0, 0, 1, 0}, 3},
    };
    for (const TransformCase& c : cases) {
        AffineMatrix out;
        ParseTransformList(&out, c.text);
        ExpectMatrix(out, c.m, c.flags, c.text);
    }
    // Null text writes the identity too; the scale of 4 shows that the output is not left alone.
    AffineMatrix out = AffineMatrix::Scale(4, 4);
    ParseTransformList(&out, nullptr);
    EXPECT_TRUE(out.IsIdentity());
}

// ---- Path data -----------------------------------------------------------------------------------

struct PathCase {
    const char* text;
    std::vector<int> segments;
    std::vector<float> coordinates;
};

// The tokenizer and both arrays live through a whole test, so successive calls of Check also show
// that nothing carries over from one path to the next.
class PathDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        segments.Init();
        coordinates.Init();
    }
    void TearDown() override {
        segments.Free();
        coordinates.Free();
    }
    // Expects result 0 for bad text as well, since malformed data shortens a path but is not an
    // error. Coordinates are compared exactly, so "2E-1" has to give the very float 0.2f.
    void Check(const PathCase& c) {
        EXPECT_EQ(ParsePathData(&tokenizer, c.text, &segments, &coordinates), 0u) << c.text;
        std::vector<int> gotSegments(segments.data, segments.data + segments.count);
        std::vector<float> gotCoordinates(coordinates.data, coordinates.data + coordinates.count);
        EXPECT_EQ(gotSegments, c.segments) << c.text;
        EXPECT_EQ(gotCoordinates, c.coordinates) << c.text;
    }
    PathTokenizer tokenizer;
    GrowArray<uint8_t> segments;
    GrowArray<float> coordinates;
};

// Further numbers repeat the command, except that after a move they become lines of the same kind,
// absolute or relative. A sign or a second point starts a new number, so "M.5.5-.5-.5" holds four.
// Numbers after z add one more close and no coordinates.
TEST_F(PathDataTest, EveryCommand) {
    const PathCase cases[] = {
        {"M10 20 30 40", {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {10, 20, 30, 40}},
        {"m10 20 30 40", {VG_MOVE_TO_REL, VG_LINE_TO_REL}, {10, 20, 30, 40}},
        {"M0 0 L10 0 Z", {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH}, {0, 0, 10, 0}},
        {"M0 0 Z M5 5", {VG_MOVE_TO_ABS, VG_CLOSE_PATH, VG_MOVE_TO_ABS}, {0, 0, 5, 5}},
        {"M1,2l3,4", {VG_MOVE_TO_ABS, VG_LINE_TO_REL}, {1, 2, 3, 4}},
        {"M0 0H5h1V7v-2", {VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_HLINE_TO_REL, VG_VLINE_TO_ABS, VG_VLINE_TO_REL},
         {0, 0, 5, 1, 7, -2}},
        {"M0 0Q1 2 3 4q5 6 7 8", {VG_MOVE_TO_ABS, VG_QUAD_TO_ABS, VG_QUAD_TO_REL}, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"M0 0T1 2t3 4", {VG_MOVE_TO_ABS, VG_SQUAD_TO_ABS, VG_SQUAD_TO_REL}, {0, 0, 1, 2, 3, 4}},
        {"M0 0C1 2 3 4 5 6c-1-2-3-4-5-6", {VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS, VG_CUBIC_TO_REL},
         {0, 0, 1, 2, 3, 4, 5, 6, -1, -2, -3, -4, -5, -6}},
        {"M0 0S1 2 3 4s5 6 7 8", {VG_MOVE_TO_ABS, VG_SCUBIC_TO_ABS, VG_SCUBIC_TO_REL},
         {0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"M0 0L1 1 2 2 3 3", {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"M.5.5-.5-.5", {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {0.5f, 0.5f, -0.5f, -0.5f}},
        {"M1e1 2E-1", {VG_MOVE_TO_ABS}, {10, 0.2f}},
        {"M0 0 z 1 2", {VG_MOVE_TO_ABS, VG_CLOSE_PATH, VG_CLOSE_PATH}, {0, 0}},
        {"", {}, {}},
    };
    for (const PathCase& c : cases) Check(c);
}

// The two flags choose the segment type and are not stored, so seven arguments leave five
// coordinates. Large 0 with sweep 1 gives VG_SCCWARC, and 1 with 0 gives VG_LCWARC. A flag is one
// character, so "0150" reads as 0, 1 and 50. Negative radii become positive. An arc that lacks an
// argument leaves no segment and no coordinates behind.
TEST_F(PathDataTest, Arcs) {
    const PathCase cases[] = {
        {"a25 25 -30 0 1 50 -25", {VG_SCCWARC_TO_REL}, {25, 25, -30, 50, -25}},
        {"a25 25 -30 0150 -25", {VG_SCCWARC_TO_REL}, {25, 25, -30, 50, -25}},
        {"A25 25 -30 0 0 50 -25", {VG_SCWARC_TO_ABS}, {25, 25, -30, 50, -25}},
        {"A-25 -5 0 1 0 1 2", {VG_LCWARC_TO_ABS}, {25, 5, 0, 1, 2}},
        {"A1 1 0 1,1 1 2", {VG_LCCWARC_TO_ABS}, {1, 1, 0, 1, 2}},
        {"A1 1 0 2 0 1 2", {}, {}},   // a flag of 2 stops parsing
        {"A1 1 0 -1 0 1 2", {}, {}},  // so does -1
        {"M0 0 A1 1 0 0", {VG_MOVE_TO_ABS}, {0, 0}},
        {"M0 0 A1 1 0 0 1 5", {VG_MOVE_TO_ABS}, {0, 0}},
    };
    for (const PathCase& c : cases) Check(c);
}

// A segment counts only once all its numbers are there: "L20" drops both the line and the 20. Text
// before the first usable command is passed over, so "F1 2 3 M5 5" still gives the move.
TEST_F(PathDataTest, StopsAtTextItCannotUse) {
    const PathCase cases[] = {
        {"M10 10 L20 20 #", {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {10, 10, 20, 20}},
        {"M10 10 L20", {VG_MOVE_TO_ABS}, {10, 10}},
        {"M10 10 L20 20 .", {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {10, 10, 20, 20}},
        {"F1 2 3 M5 5", {VG_MOVE_TO_ABS}, {5, 5}},
        {"10 20 M5 5", {VG_MOVE_TO_ABS}, {5, 5}},
        {"M1 2 L3 4 x5 6", {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {1, 2, 3, 4}},
        {"M1 2 L+ 4", {VG_MOVE_TO_ABS}, {1, 2}},
    };
    for (const PathCase& c : cases) Check(c);
    // The last case left a move in the arrays, so the count of 0 below shows that null text
    // empties them.
    EXPECT_EQ(ParsePathData(&tokenizer, nullptr, &segments, &coordinates), 0u);
    EXPECT_EQ(segments.count, 0u);
}

TEST_F(PathDataTest, EachPathStartsWithoutACommand) {
    // Leaves the shared tokenizer with L as its latest command, which the next path must not
    // inherit.
    Check({"M0 0 L5 5 10 10", {VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 5, 5, 10, 10}});
    // The previous path ended under L; numbers before this path's first command are passed over.
    Check({"10 20 L30 40", {VG_LINE_TO_ABS}, {30, 40}});
    // Without any command there is nothing to draw, and the result is still 0.
    Check({"7 8", {}, {}});
}

TEST_F(PathDataTest, OutOfMemoryKeepsArraysInStep) {
    std::string text = "M0 0";
    // The move and 40 lines need 41 segments and 82 coordinates, enough for the coordinates to
    // outgrow 64 while the segments still fit.
    for (int i = 1; i <= 40; i++) text += " L" + std::to_string(i) + " " + std::to_string(i);
    // Segments grow at the first and the 65th byte, coordinates at 0, 64: fail the second
    // coordinate growth.
    AllocFaultInjectSet(3);
    EXPECT_EQ(ParsePathData(&tokenizer, text.c_str(), &segments, &coordinates), 4u);
    AllocFaultInjectSet(0);
    EXPECT_EQ(segments.error, 0u);
    EXPECT_EQ(coordinates.error, 0u);
    // The 64 coordinates kept belong to 32 segments of two each. The 33rd segment must not be left
    // without its pair, or a reader of both arrays would run past the coordinates.
    EXPECT_EQ(segments.count, 32u);
    EXPECT_EQ(coordinates.count, 64u);

    // Gives the storage back, so that even the single segment of "Z" needs an allocation, which
    // then fails. Freed arrays may be used and freed again: TearDown does so once more.
    segments.Free();
    coordinates.Free();
    AllocFaultInjectSet(1);
    EXPECT_EQ(ParsePathData(&tokenizer, "Z", &segments, &coordinates), 4u);
    AllocFaultInjectSet(0);
}

TEST(PathTokenizer, FlagsAreSingleDigits) {
    PathTokenizer tokenizer;
    // The two leading digits are separate flags, and white space or a comma before a flag is
    // skipped. The fourth call finds the end of the text and returns false.
    tokenizer.Reset(" 11,0");
    float flag = -1.0f;
    EXPECT_TRUE(tokenizer.NextFlag(&flag));
    EXPECT_EQ(flag, 1.0f);
    EXPECT_TRUE(tokenizer.NextFlag(&flag));
    EXPECT_EQ(flag, 1.0f);
    EXPECT_TRUE(tokenizer.NextFlag(&flag));
    EXPECT_EQ(flag, 0.0f);
    EXPECT_FALSE(tokenizer.NextFlag(&flag));
    EXPECT_EQ(flag, 0.0f);

    tokenizer.Reset("-1");
    // NextFlag accepts a sign and leaves the range to its caller: -1 is read here, but it stops
    // the path parser in the Arcs test.
    EXPECT_TRUE(tokenizer.NextFlag(&flag));
    EXPECT_EQ(flag, -1.0f);
    tokenizer.Reset("#");
    EXPECT_FALSE(tokenizer.NextFlag(&flag));
    // Signs without a digit are no number.
    tokenizer.Reset("+-");
    EXPECT_FALSE(tokenizer.NextFlag(&flag));
    std::string signs = std::string(100, '+') + "1";
    tokenizer.Reset(signs.c_str());
    EXPECT_TRUE(tokenizer.NextFlag(&flag));  // extra '+' signs are passed over
    // A minus sign after this many plus signs makes the read fail, although "-1" alone and a
    // longer run of plus signs before a plain digit both succeed.
    std::string minus = std::string(62, '+') + "-1";
    tokenizer.Reset(minus.c_str());
    EXPECT_FALSE(tokenizer.NextFlag(&flag));
}

// ---- Words and errors ----------------------------------------------------------------------------

TEST(WordList, WholeWordsOnly) {
    // A plain substring search would be wrong here: VG_TVX_clip occurs in this list, but only as
    // the start of a longer word.
    const char* extensions = "VG_TVX_mask VG_TVX_clip_path VG_TVX_filters";
    struct Case {
        const char* word;
        const char* list;
        bool expected;
    } cases[] = {
        {"VG_TVX_clip_path", extensions, true}, {"VG_TVX_mask", extensions, true},
        {"VG_TVX_filters", extensions, true},   {"VG_TVX_clip", extensions, false},
        {"abc", "abcabc", false},               {"abc", "abcd abc-x", false},
        {"abc", "x abc", true},                 {"abc", "abc", true},
        {"abc", "x\tabc", false},               {"abc", "", false},
        {"", "abc", false},
    };
    // A match has to be bounded by a space or an end of the list on both sides. A tab does not
    // separate words, and an empty word is not found in a list.
    for (const Case& c : cases) EXPECT_EQ(WordListContains(c.word, c.list), c.expected) << c.word << " in " << c.list;
    EXPECT_FALSE(WordListContains(nullptr, "a"));
    EXPECT_FALSE(WordListContains("a", nullptr));
}

// Bad handles and illegal arguments share the result 3, and running out of memory gives 4, the
// same code the parsers return. Other errors, even a number that is no engine error such as 12345,
// fall back to 10, so an unknown failure cannot pass for success.
TEST(ErrorMapping, EngineAndUtilityErrors) {
    EXPECT_EQ(VgErrorToResult(VG_NO_ERROR), 0u);
    EXPECT_EQ(VgErrorToResult(VG_BAD_HANDLE_ERROR), 3u);
    EXPECT_EQ(VgErrorToResult(VG_ILLEGAL_ARGUMENT_ERROR), 3u);
    EXPECT_EQ(VgErrorToResult(VG_OUT_OF_MEMORY_ERROR), 4u);
    EXPECT_EQ(VgErrorToResult(VG_PATH_CAPABILITY_ERROR), 10u);
    EXPECT_EQ(VgErrorToResult(VG_NO_CONTEXT_ERROR), 10u);
    EXPECT_EQ(VgErrorToResult(12345), 10u);
    EXPECT_EQ(VguErrorToResult(VGU_NO_ERROR), 0u);
    EXPECT_EQ(VguErrorToResult(VGU_BAD_HANDLE_ERROR), 3u);
    EXPECT_EQ(VguErrorToResult(VGU_ILLEGAL_ARGUMENT_ERROR), 3u);
    EXPECT_EQ(VguErrorToResult(VGU_OUT_OF_MEMORY_ERROR), 4u);
    EXPECT_EQ(VguErrorToResult(VGU_BAD_WARP_ERROR), 10u);
}

}  // namespace
