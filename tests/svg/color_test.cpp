// Colour values, every colour form and every keyword.
#include "svg/color.h"

#include <ctype.h>
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// Runs colour text through ParseColor and compares the packed result, which holds red in the top
// byte and alpha in the lowest. The parser's own status is ignored: text that cannot be read is
// expected to give opaque black, and the odd starting value would show if nothing had been
// written. The later tests check the keyword table, the colour class's float conversions and the
// hue helper used on its own.
uint32_t Parse(const char* text) {
    RgbaColor color(0x12345678u);
    ParseColor(&color, text);
    return color.Value();
}

struct ColorCase {
    const char* text;
    uint32_t expected;
};

TEST(ParseColor, HexadecimalForms) {
    // Three or four digits are doubled, so F0A becomes FF00AA and a fourth digit 8 becomes alpha
    // 88. Digits are counted up to the first other character, which lets "#abcx" read as three.
    // Counts of 1, 2, 5 and 7 give black, while a ninth digit is ignored.
    const ColorCase cases[] = {
        {"#F0A", 0xFF00AAFFu},      {"#f0a8", 0xFF00AA88u},     {"#12ab34", 0x12AB34FFu},
        {"#12AB34CC", 0x12AB34CCu}, {"#12ab34cc9", 0x12AB34CCu}, {"#12345", 0x000000FFu},
        {"#1234567", 0x000000FFu},  {"#", 0x000000FFu},          {"#1", 0x000000FFu},
        {"#12", 0x000000FFu},       {"#fff;", 0xFFFFFFFFu},      {"  #000", 0x000000FFu},
        {"#abcx", 0xAABBCCFFu},
    };
    for (const ColorCase& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

TEST(ParseColor, FunctionalForms) {
    // Channels are clamped and rounded to nearest: 300 gives 255, 2.5 gives 3, and 50% is 127.5,
    // which gives 0x80. Hues wrap by full turns, so 480 and -240 both mean 120. A missing closing
    // bracket is accepted once three channels have been read, but a missing channel gives black.
    const ColorCase cases[] = {
        {"RGB(255, 0, 0)", 0xFF0000FFu},
        {"rgba(255,0,0,1)", 0xFF0000FFu},
        {"rgb(100%, 0%, 0%)", 0xFF0000FFu},
        {"rgb(300, -20, 0)", 0xFF0000FFu},
        {"rgb(255 0 0)", 0x000000FFu},  // without commas the channels do not read
        {"rgb(10, 20, 30)", 0x0A141EFFu},
        {"rgb(50%, 50%, 50%)", 0x808080FFu},
        {"rgba(0, 0, 255, 0.5)", 0x0000FF80u},
        {"rgba(0, 0, 255, 50%)", 0x0000FF80u},
        {"rgba(0, 0, 255, .5)", 0x0000FFFFu},  // an alpha starting with '.' is not read
        {"rgba(0, 0, 255, -1)", 0x0000FF00u},
        {"rgb(1.5, 2.5, 3.49)", 0x020303FFu},
        {"rgb(", 0x000000FFu},
        {"rgb(1,", 0x000000FFu},
        {"rgb(1, 2", 0x000000FFu},
        {"rgb(1, 2, 3", 0x010203FFu},
        {"rgba", 0x000000FFu},
        {"rgb(1x, 2, 3)", 0x000000FFu},  // the stray x stops every channel
        {"hsl(120, 100%, 50%)", 0x00FF00FFu},
        {"hsl(480, 100%, 50%)", 0x00FF00FFu},
        {"hsl(-240, 100%, 50%)", 0x00FF00FFu},
        {"hsl(0, 0%, 50%)", 0x808080FFu},
        {"hsl(0, 100%, 50%)", 0xFF0000FFu},
        {"hsl(240, 100%, 25%)", 0x000080FFu},
        {"HSLA(120, 100%, 50%, 0.5)", 0x00FF0080u},
        {"hsla(120, 1, 0.5, 50%)", 0x00FF0080u},
        {"hsl(120, 100%", 0x000000FFu},
        {"hsl(0, 200%, -5%)", 0x000000FFu},
    };
    for (const ColorCase& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

TEST(ParseColor, KeywordsAndOtherText) {
    // A name ends at the first character that is not a letter, so "red1" and "red;" match while
    // "reddish" is looked up whole and fails.
    const ColorCase cases[] = {
        {"  Red", 0xFF0000FFu},   {"red;", 0xFF0000FFu},       {"RED", 0xFF0000FFu},
        {"transparent", 0x00000000u}, {"bogus", 0x000000FFu},  {"", 0x000000FFu},
        {"   ", 0x000000FFu},     {"reddish", 0x000000FFu},    {"rgbx(1,2,3)", 0x000000FFu},
        {"lightgoldenrodyellowx", 0x000000FFu},
        {"lightgoldenrodyellow", 0xFAFAD2FFu}, {"yellowgreen 2", 0x9ACD32FFu},
        {"red1", 0xFF0000FFu},
    };
    for (const ColorCase& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
    EXPECT_EQ(Parse(nullptr), 0x000000FFu);
}

TEST(ParseColor, EveryKeywordOfTheTable) {
    uint32_t count = 0;
    const ColorKeyword* table = ColorKeywordTable(&count);
    ASSERT_EQ(count, 148u);
    // Strictly rising names prove both that the table is sorted and that it has no duplicates.
    // Writing i + 1 < count keeps the last comparison inside the table.
    for (uint32_t i = 0; i + 1 < count; i++) EXPECT_LT(strcmp(table[i].name, table[i + 1].name), 0);
    for (uint32_t i = 0; i < count; i++) {
        EXPECT_EQ(Parse(table[i].name), table[i].rgba) << table[i].name;
        std::string upper = table[i].name;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Parse(upper.c_str()), table[i].rgba) << upper;
        if (strcmp(table[i].name, "transparent") != 0) {
            EXPECT_EQ(table[i].rgba & 0xFFu, 0xFFu) << table[i].name;
        }
    }
    // The loop above compares the table with itself, so these rows pin some values independently.
    // Here rebeccapurple reads as opaque black, just like an unknown word.
    const ColorCase known[] = {
        {"aliceblue", 0xF0F8FFFFu}, {"black", 0x000000FFu},  {"cornflowerblue", 0x6495EDFFu},
        {"darkgrey", 0xA9A9A9FFu},  {"magenta", 0xFF00FFFFu}, {"rebeccapurple", 0x000000FFu},
        {"white", 0xFFFFFFFFu},     {"navy", 0x000080FFu},    {"orange", 0xFFA500FFu},
    };
    for (const ColorCase& c : known) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

TEST(RgbaColor, ChannelsAndConversions) {
    RgbaColor color(0x11223344u);
    EXPECT_EQ(color.Red(), 0x11);
    EXPECT_EQ(color.Green(), 0x22);
    EXPECT_EQ(color.Blue(), 0x33);
    EXPECT_EQ(color.Alpha(), 0x44);
    // This is an exact comparison, so the conversion has to multiply by this same constant;
    // dividing by 255 could differ in the last bit.
    EXPECT_EQ(RgbaColor(0xFF000000u).RedF(), 255.0f * 0.003921569f);
    EXPECT_EQ(RgbaColor(0x00000080u).AlphaF(), 128.0f * 0.003921569f);
    EXPECT_EQ(RgbaColor().Value(), 0x000000FFu);
    EXPECT_EQ(RgbaColor::Transparent.Value(), 0u);
    EXPECT_EQ(RgbaColor::OpaqueBlack.Value(), 0x000000FFu);
    EXPECT_EQ(RgbaColor::OpaqueWhite.Value(), 0xFFFFFFFFu);

    EXPECT_EQ(RgbaColor::FromFloats(1.2f, 0.5f, -1.0f, 1.0f).Value(), 0xFF8000FFu);
    // 1/255 scales back to 1, while 0.00196078 * 255 is just under 0.5 and rounds down to 0.
    EXPECT_EQ(RgbaColor::FromFloats(0.0f, 1.0f / 255.0f, 0.00196078f, 0.0f).Value(), 0x00010000u);
    // NaN becomes 0, the infinities clamp to 0xFF and 0, and 0.25 * 255 = 63.75 rounds to 0x40.
    EXPECT_EQ(RgbaColor::FromFloats(NAN, INFINITY, -INFINITY, 0.25f).Value(), 0x00FF0040u);
}

// With low value 0 and high value 1, the result climbs as 6t up to 1/6, stays at 1 until 1/2,
// falls as 6 * (2/3 - t) until 2/3, and is 0 after that. So 0.1 gives 0.6 and 0.6 gives 0.4.
TEST(HslHueToChannel, Segments) {
    EXPECT_FLOAT_EQ(HslHueToChannel(0.0f, 1.0f, 0.1f), 0.6f);
    EXPECT_FLOAT_EQ(HslHueToChannel(0.0f, 1.0f, 0.3f), 1.0f);
    EXPECT_FLOAT_EQ(HslHueToChannel(0.0f, 1.0f, 0.6f), 0.4f);
    EXPECT_FLOAT_EQ(HslHueToChannel(0.0f, 1.0f, 0.9f), 0.0f);
    EXPECT_FLOAT_EQ(HslHueToChannel(0.0f, 1.0f, -0.9f), 0.6f);  // wrapped to 0.1
    EXPECT_FLOAT_EQ(HslHueToChannel(0.0f, 1.0f, 1.3f), 1.0f);   // wrapped to 0.3
}

}  // namespace
