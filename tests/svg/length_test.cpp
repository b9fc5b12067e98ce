// Lengths and their units, relative font sizes, preserveAspectRatio and viewport rectangles.
#include "svg/length.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

namespace {

// The parse tables below start each row from a copy of this. No successful row expects 77 mm, so
// finding it afterwards proves that a failed parse wrote nothing.
const Length kUnchanged = [] {
    Length l;
    l.Set(LENGTH_UNIT_MM, 77.0f);
    return l;
}();

// Rows whose parse fails list the 77 mm of kUnchanged as value and unit, so the same two
// comparisons serve both outcomes.
struct ParseCase {
    const char* text;
    float value;
    uint8_t unit;
};

TEST(LengthParse, WholeTextMustBeOneLength) {
    // A bare number gets px, and blanks may stand before or after the unit. Text such as "px" or
    // blanks alone is written as 0 px, whereas "" writes nothing. "5e" fails because its e has no
    // digits to make an exponent and is not a unit either.
    const ParseCase cases[] = {
        {"10", 10, LENGTH_UNIT_PX},       {"10px", 10, LENGTH_UNIT_PX},     {"10 px", 10, LENGTH_UNIT_PX},
        {"1.5em", 1.5f, LENGTH_UNIT_EM},  {"1e2px", 100, LENGTH_UNIT_PX},   {"12%", 12, LENGTH_UNIT_PERCENT},
        {"2ex", 2, LENGTH_UNIT_EX},       {"3pt", 3, LENGTH_UNIT_PT},       {"4pc", 4, LENGTH_UNIT_PC},
        {"5mm", 5, LENGTH_UNIT_MM},       {"6cm", 6, LENGTH_UNIT_CM},       {"7in ", 7, LENGTH_UNIT_IN},
        {"-3.5", -3.5f, LENGTH_UNIT_PX},  {"px", 0, LENGTH_UNIT_PX},        {"   ", 0, LENGTH_UNIT_PX},
        // Not one length: the previous contents stay.
        {"10q", 77, LENGTH_UNIT_MM},      {"5e", 77, LENGTH_UNIT_MM},       {"10px x", 77, LENGTH_UNIT_MM},
        {"10 20", 77, LENGTH_UNIT_MM},    {"1x", 77, LENGTH_UNIT_MM},       {"3pxx", 77, LENGTH_UNIT_MM},
        {"", 77, LENGTH_UNIT_MM},
    };
    for (const ParseCase& c : cases) {
        Length length = kUnchanged;
        length.Parse(c.text);
        EXPECT_EQ(length.Value(), c.value) << c.text;
        EXPECT_EQ(length.Unit(), c.unit) << c.text;
    }
    // Null text is accepted and leaves the length as it was.
    Length length = kUnchanged;
    length.Parse(nullptr);
    EXPECT_EQ(length.Unit(), LENGTH_UNIT_MM);
}

TEST(LengthParse, ListMode) {
    struct Case {
        const char* text;
        // When this is false, value and unit are placeholders that the loop does not compare.
        bool written;
        float value;
        uint8_t unit;
        // Offset where reading stops. Blanks after an item are skipped, so "5 10" stops at 2, on
        // the next number, but a comma is left for the caller: "5,6" stops at 1. A sign may follow
        // directly, as in "5%-3". After blanks, a point or a letter makes the item fail, though
        // the blanks stay consumed.
        int stop;
    } cases[] = {
        {"5px,10px", true, 5, LENGTH_UNIT_PX, 3},
        {"5 10", true, 5, LENGTH_UNIT_PX, 2},
        {"5 .5", false, 0, 0, 2},
        {"5,6", true, 5, LENGTH_UNIT_PX, 1},
        {"5%-3", true, 5, LENGTH_UNIT_PERCENT, 2},
        {"2em 3", true, 2, LENGTH_UNIT_EM, 4},
        {"+", true, 0, LENGTH_UNIT_PX, 0},  // writes without moving: the caller stops
        {"5px x", false, 0, 0, 4},
        {"7", true, 7, LENGTH_UNIT_PX, 1},
    };
    for (const Case& c : cases) {
        Length length = kUnchanged;
        // Goes in as the number of characters available and comes back as the number left.
        uint64_t remaining = strlen(c.text);
        const char* stop = ParseLength(c.text, &remaining, &length, true);
        EXPECT_EQ(stop - c.text, c.stop) << c.text;
        // The count must shrink by exactly the distance the pointer moved, or a caller reading the
        // next item from both would run past the end of the text.
        EXPECT_EQ(remaining, strlen(c.text) - c.stop) << c.text;
        if (c.written) {
            EXPECT_EQ(length.Value(), c.value) << c.text;
            EXPECT_EQ(length.Unit(), c.unit) << c.text;
        } else {
            // The unit alone is enough here, since no row of this table contains mm.
            EXPECT_EQ(length.Unit(), LENGTH_UNIT_MM) << c.text;
        }
    }
}

TEST(LengthParse, CountedTextEndsEarly) {
    Length length;
    uint64_t remaining = 2;  // "12" of "12px"
    // The count ends the text before the unit, so the number is taken as px.
    ParseLength("12px", &remaining, &length, false);
    EXPECT_EQ(length.Value(), 12.0f);
    EXPECT_EQ(length.Unit(), LENGTH_UNIT_PX);
}

TEST(LengthToUser, EveryUnitAtTwoResolutions) {
    struct Case {
        uint8_t unit;
        float value;
        float expected96;
        float expected72;
    } cases[] = {
        {LENGTH_UNIT_PX, 10, 10, 10},          {LENGTH_UNIT_PT, 12, 16, 12},
        {LENGTH_UNIT_PC, 1, 16, 12},           {LENGTH_UNIT_MM, 25.4f, 96, 72},
        {LENGTH_UNIT_CM, 2.54f, 96, 72},       {LENGTH_UNIT_IN, 1, 96, 72},
        {LENGTH_UNIT_EM, 2, 20, 20},           {LENGTH_UNIT_EX, 2, 10, 10},
        {LENGTH_UNIT_PERCENT, 50, 100, 100},   {LENGTH_UNIT_UNSET, 5, 0, 0},
        {200, 5, 0, 0},
    };
    // The three inputs are the dpi, the font size for em and ex, and the reference for
    // percentages. Thus 12 pt is 12 * 96 / 72 = 16, 2 em is 2 * 10 = 20, an ex counts as half an
    // em, and 50% of 200 is 100. Unset and unknown unit codes give 0.
    for (const Case& c : cases) {
        Length length;
        length.Set(c.unit, c.value);
        // The tolerance allows for float rounding in units such as 25.4 mm, which has no exact
        // binary form.
        EXPECT_NEAR(length.ToUser({96.0f, 10.0f, 200.0f}), c.expected96, 1e-4f) << int(c.unit);
        EXPECT_NEAR(length.ToUser({72.0f, 10.0f, 200.0f}), c.expected72, 1e-4f) << int(c.unit);
    }
    // An absolute length needs nothing but the dpi; FillAbsoluteFontSizes relies on this when it
    // passes zeros for the rest.
    Length pt;
    pt.Set(LENGTH_UNIT_PT, 12.0f);
    EXPECT_EQ(pt.ToUser({96.0f, 0.0f, 0.0f}), 16.0f);
    Length percent;
    percent.Set(LENGTH_UNIT_PERCENT, 50.0f);
    EXPECT_FLOAT_EQ(percent.ToUser({96.0f, 0.0f, -1.0f}), 0.5f);  // no reference: of 1
}

TEST(Length, Classification) {
    const uint8_t absolute[] = {LENGTH_UNIT_PX, LENGTH_UNIT_PT, LENGTH_UNIT_PC, LENGTH_UNIT_MM, LENGTH_UNIT_CM,
                                LENGTH_UNIT_IN};
    // Unset is listed here because it must not pass for absolute, although it is not relative to
    // anything.
    const uint8_t relative[] = {LENGTH_UNIT_UNSET, LENGTH_UNIT_EM, LENGTH_UNIT_EX, LENGTH_UNIT_PERCENT,
                                LENGTH_UNIT_SMALLER, LENGTH_UNIT_LARGER};
    for (uint8_t unit : absolute) {
        Length l;
        l.Set(unit, 1.0f);
        EXPECT_TRUE(l.IsAbsolute()) << int(unit);
        EXPECT_TRUE(l.IsSet());
    }
    for (uint8_t unit : relative) {
        Length l;
        l.Set(unit, 1.0f);
        EXPECT_FALSE(l.IsAbsolute()) << int(unit);
    }
    EXPECT_FALSE(Length().IsSet());
}

// Fills the table as the library's initialisation does for a dpi.
void FillAbsoluteFontSizes(float dpi) {
    // Ascending, because a relative size steps to a neighbouring entry. The 12 pt at index 3 is
    // the medium size.
    const float points[7] = {6.75f, 7.5f, 10.0f, 12.0f, 13.5f, 18.0f, 24.0f};
    for (int i = 0; i < 7; i++) {
        Length pt;
        pt.Set(LENGTH_UNIT_PT, points[i]);
        // Stored in px, so the dpi is already included: 12 pt becomes 16 px at 96 dpi and 12 px at
        // 72.
        AbsoluteFontSizes[i].Set(LENGTH_UNIT_PX, pt.ToUser({dpi, 0.0f, 0.0f}));
    }
}

// AbsoluteFontSizes is shared by the whole program, so tests that fill it for some dpi use this
// fixture to reset it.
class RelativeFontSizeTest : public ::testing::Test {
protected:
    void TearDown() override { InitAbsoluteFontSizes(); }
};

TEST_F(RelativeFontSizeTest, SmallerAndLargerAt96Dpi) {
    FillAbsoluteFontSizes(96.0f);  // 9, 10, 13.333334, 16, 18, 24, 32 px
    EXPECT_FLOAT_EQ(AbsoluteFontSizes[FONT_SIZE_MEDIUM].Value(), 16.0f);
    struct Case {
        uint8_t unit;
        float parent;
        float expected;
    } cases[] = {
        {LENGTH_UNIT_LARGER, 16, 18},        {LENGTH_UNIT_LARGER, 20, 26.666666f},
        {LENGTH_UNIT_LARGER, 40, 48},        {LENGTH_UNIT_LARGER, 8, 9.6f},
        {LENGTH_UNIT_LARGER, 9, 10},         {LENGTH_UNIT_LARGER, 24, 32},
        {LENGTH_UNIT_SMALLER, 16, 13.333334f}, {LENGTH_UNIT_SMALLER, 32, 24},
        {LENGTH_UNIT_SMALLER, 6, 5},         {LENGTH_UNIT_SMALLER, 10, 9},
        {LENGTH_UNIT_SMALLER, 40, 33.333332f},
    };
    // A parent that matches an entry moves to its neighbour, as 16 to 18. One between two entries
    // keeps its relative position: 20 lies a third of the way from 18 to 24, so larger gives a
    // third of the way from 24 to 32, 26.67. Outside the table the factor is 1.2: 40 grows to 48
    // and 6 shrinks to 5.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(RelativeFontSize(c.unit, c.parent), c.expected) << int(c.unit) << " " << c.parent;
        Length relative;
        // The length's own number plays no part for these units; ToUser takes the parent size from
        // the third input and must agree with RelativeFontSize.
        relative.Set(c.unit, -1.0f);
        EXPECT_FLOAT_EQ(relative.ToUser({96.0f, 0.0f, c.parent}), c.expected);
    }
}

TEST_F(RelativeFontSizeTest, SmallerAndLargerAt72Dpi) {
    FillAbsoluteFontSizes(72.0f);  // 6.75, 7.5, 10, 12, 13.5, 18, 24 px
    EXPECT_FLOAT_EQ(RelativeFontSize(LENGTH_UNIT_LARGER, 12.0f), 13.5f);
    EXPECT_FLOAT_EQ(RelativeFontSize(LENGTH_UNIT_SMALLER, 12.0f), 10.0f);
    // 15 is a third of the way from 13.5 to 18, which leads to 20, a third of the way from 18 to
    // 24.
    EXPECT_FLOAT_EQ(RelativeFontSize(LENGTH_UNIT_LARGER, 15.0f), 20.0f);
}

TEST_F(RelativeFontSizeTest, EmptyTableGivesNoNaN) {
    InitAbsoluteFontSizes();  // as before the library is initialised, or with dpi 0
    float larger = RelativeFontSize(LENGTH_UNIT_LARGER, 0.0f);
    float smaller = RelativeFontSize(LENGTH_UNIT_SMALLER, 0.0f);
    EXPECT_FALSE(isnan(larger));
    EXPECT_FALSE(isnan(smaller));
    EXPECT_EQ(larger, 0.0f);
    EXPECT_EQ(smaller, 0.0f);
    // Without usable entries the plain factor of 1.2 remains.
    EXPECT_FLOAT_EQ(RelativeFontSize(LENGTH_UNIT_LARGER, 10.0f), 12.0f);
}

TEST(AspectRatio, Parse) {
    struct Case {
        const char* text;
        bool result;
        uint8_t align;
        uint8_t meetOrSlice;
    } cases[] = {
        {"xMaxYMin slice", true, 3, 1},  {"defer xMidYMax", true, 8, 1}, {"xMidYMidslice", true, 5, 1},
        {"none", true, 0, 1},            {" xMinYMin meet", true, 1, 0}, {"xMinYMax", true, 7, 1},
        {"xMaxYMax", true, 9, 1},        {"xMidYMin", true, 2, 1},       {"xMinYMid", true, 4, 1},
        {"xMaxYMid", true, 6, 1},        {"xMinYMidfoo", true, 4, 1},    {"bogus", true, 6, 1},
        {"xBad meet", true, 6, 1},       {"defer", false, 6, 1},         {"defer  ", false, 6, 1},
        {"", false, 6, 1},               {"  \t", false, 6, 1},          {"meet", true, 6, 0},
    };
    // A part that is not recognised keeps its previous value, so "bogus" changes nothing and
    // "meet" changes only the second field. Names match as prefixes, which is why "xMinYMidfoo"
    // gives 4. The result is false when nothing follows the optional defer.
    for (const Case& c : cases) {
        AspectRatio ratio;
        ratio.Set(6, 1);  // previous value: xMaxYMid slice
        EXPECT_EQ(ratio.Parse(c.text), c.result) << c.text;
        EXPECT_EQ(ratio.Align(), c.align) << c.text;
        EXPECT_EQ(ratio.MeetOrSlice(), c.meetOrSlice) << c.text;
    }
    // Null is refused too, and the defaults stay: xMidYMid (5) and meet (0).
    AspectRatio ratio;
    EXPECT_FALSE(ratio.Parse(nullptr));
    EXPECT_EQ(ratio.Align(), 5);
    EXPECT_EQ(ratio.MeetOrSlice(), 0);
}

TEST(AspectRatio, AxisCodes) {
    // Per axis, 1 is Mid, 2 is Min and 3 is Max, with 0 for none. Align codes 1 to 9 run through x
    // first: code 2, xMidYMin, gives x 1 and y 2.
    const uint8_t x[10] = {0, 2, 1, 3, 2, 1, 3, 2, 1, 3};
    const uint8_t y[10] = {0, 2, 2, 2, 1, 1, 1, 3, 3, 3};
    for (uint8_t align = 0; align < 10; align++) {
        AspectRatio ratio;
        ratio.Set(align, 0);
        EXPECT_EQ(ratio.AlignX(), x[align]) << int(align);
        EXPECT_EQ(ratio.AlignY(), y[align]) << int(align);
    }
    AspectRatio outside;
    outside.Set(10, 0);
    EXPECT_EQ(outside.AlignX(), 0);
    EXPECT_EQ(outside.AlignY(), 0);
}

TEST(ViewportRect, SetClampsAndMeasuresTheDiagonal) {
    ViewportRect unset;
    EXPECT_FALSE(unset.IsValid());
    EXPECT_TRUE(unset.IsEmpty());

    ViewportRect rect;
    rect.Set(0, 0, 300, 400);
    // The diagonal is sqrt((w * w + h * h) / 2), here 500 / 1.4142.
    EXPECT_FLOAT_EQ(rect.Diagonal(), 353.5534f);
    EXPECT_TRUE(rect.IsValid());
    EXPECT_FALSE(rect.IsEmpty());

    rect.Set(1, 2, -5, 10);
    EXPECT_EQ(rect.X(), 1.0f);
    EXPECT_EQ(rect.Y(), 2.0f);
    EXPECT_EQ(rect.Width(), 0.0f);
    EXPECT_EQ(rect.Height(), 10.0f);
    // Taken from the sizes as given, before the negative width is clamped to 0: sqrt((25 + 100) /
    // 2).
    EXPECT_FLOAT_EQ(rect.Diagonal(), 7.905694f);
    EXPECT_TRUE(rect.IsEmpty());

    rect.Set(0, 0, 0, -8);
    EXPECT_FLOAT_EQ(rect.Diagonal(), 8.0f / 1.4142135f);
    EXPECT_EQ(rect.Height(), 0.0f);

    rect.Set(0, 0, NAN, 5);
    EXPECT_EQ(rect.Width(), 0.0f);

    rect.Set(3, 4, 10, 20);
    float box[4];
    // The box holds corners, not sizes: the right edge is 3 + 10 and the bottom edge 4 + 20.
    rect.ToBox(box);
    EXPECT_EQ(box[0], 3.0f);
    EXPECT_EQ(box[1], 4.0f);
    EXPECT_EQ(box[2], 13.0f);
    EXPECT_EQ(box[3], 24.0f);

    // A positive width below the smallest normal float still counts as empty.
    rect.Set(0, 0, 1e-39f, 5);
    EXPECT_TRUE(rect.IsEmpty());
}

}  // namespace
