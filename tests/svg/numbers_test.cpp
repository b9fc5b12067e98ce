// StrToDouble, HexStrToInt and the rounding helpers.
#include "svg/numbers.h"

#include <float.h>
#include <math.h>
#include <stdint.h>

#include <gtest/gtest.h>

namespace {

struct DecimalCase {
    const char* text;
    double expected;
    int consumed;  // characters up to the returned end
};

TEST(StrToDouble, ReadsNumbersAndReportsWhereTheyEnd) {
    // Consumed counts include leading blanks, among which 0x0E is accepted. Digits beyond the 18
    // kept are still consumed: "123456789012345678.9" loses its .9 but ends at 20.
    const DecimalCase cases[] = {
        {"12.5e1", 125.0, 6},
        {"1e", 1.0, 1},          // 'e' without digit or sign is not an exponent
        {"1e+", 1.0, 3},         // the sign is consumed, exponent 0
        {"1e-x", 1.0, 3},
        {"1em", 1.0, 1},
        {"4.2E+2", 420.0, 6},
        {"  .5", 0.5, 4},
        {"\t\n\v\f\r\x0E 3", 3.0, 8},
        {"+7", 7.0, 2},
        {"-12.75", -12.75, 6},
        {"1.5.5", 1.5, 3},       // one point only
        {"1e5x", 100000.0, 3},
        {"007", 7.0, 3},
        {"000000000000000000000123", 123.0, 24},
        {"0.0000000000000000001", 1e-19, 21},  // leading zeros are not significant digits
        {"0.000000000000000000000000000012345678901234567890", 1.2345678901234568e-29, 50},
        {"1234567890123456789012345", 1.2345678901234568e24, 25},  // 18 digits kept, scaled by 1e7
        {"123456789012345678.9", 123456789012345678.0, 20},
        {"2.5e-3", 0.0025, 6},
        {"1e308", 1e308, 5},
    };
    for (const DecimalCase& c : cases) {
        const char* end = nullptr;
        double value = StrToDouble(c.text, &end);
        // Allows a few units in the last place, since scaling by a power of ten can round.
        EXPECT_DOUBLE_EQ(value, c.expected) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
}

TEST(StrToDouble, TextWithoutDigitsConsumesNothing) {
    const char* texts[] = {".", "abc", "", "e5", "+", "  x", "-"};
    for (const char* text : texts) {
        const char* end = nullptr;
        double value = StrToDouble(text, &end);
        EXPECT_EQ(value, 0.0) << text;
        // The end goes back to the very start, even past blanks or a sign already read, so a
        // caller can tell "no number" from a real 0.
        EXPECT_EQ(end, text) << text;
    }
    const char* end = nullptr;
    // The sign survives without digits. It takes signbit to see this, because -0.0 == 0.0.
    EXPECT_TRUE(signbit(StrToDouble("-", &end)));
    EXPECT_TRUE(signbit(StrToDouble("-0", &end)));
    EXPECT_EQ(StrToDouble(nullptr, nullptr), 0.0);
}

TEST(StrToDouble, ExponentOverflowAndUnderflow) {
    EXPECT_EQ(StrToDouble("1e600", nullptr), INFINITY);  // scaled by the 1e511 limit
    EXPECT_EQ(StrToDouble("-1e400", nullptr), -INFINITY);
    // So many exponent digits would overflow an integer, yet the result must match that of any
    // other huge exponent.
    EXPECT_EQ(StrToDouble("1e99999999999999999999", nullptr), INFINITY);
    EXPECT_EQ(StrToDouble("1e-600", nullptr), 0.0);
    EXPECT_EQ(StrToDouble("1e-99999999999999999999", nullptr), 0.0);
    // Zero stays zero however large the exponent (no 0 x infinity).
    EXPECT_EQ(StrToDouble("0e600", nullptr), 0.0);
    EXPECT_EQ(StrToDouble("0.000e999", nullptr), 0.0);
    EXPECT_TRUE(signbit(StrToDouble("-0e999", nullptr)));
    const char* end = nullptr;
    // Exponent digits past the limit are still consumed, so the end lands on the z.
    StrToDouble("5e123456789012345678901234567890z", &end);
    EXPECT_EQ(*end, 'z');
}

TEST(StrToDouble, EndMayBeNull) {
    EXPECT_EQ(StrToDouble("42", nullptr), 42.0);
}

TEST(HexStrToInt, Table) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"ff", 255},        {"0x1A", 26},     {"0X1a", 26},        {"0X", 0},   {"0x", 0},
        {"fg", 0},          {"123456789", 0x12345678}, {"0", 0}, {"", 0},     {"0f", 15},
        {"012", 0x12},      {"FFFFFFFF", -1}, {"7fffffff", 0x7FFFFFFF}, {"g", 0},
    };
    // One bad digit makes the whole result 0, so "fg" is not 15. Digits after the eighth are
    // ignored. Eight digits fill all 32 bits, which turns FFFFFFFF into -1, and a leading 0 does
    // not mean octal.
    for (const Case& c : cases) EXPECT_EQ(HexStrToInt(c.text), c.expected) << c.text;
    EXPECT_EQ(HexStrToInt(nullptr), 0);
}

TEST(Rounding, HalfAwayFromZero) {
    struct Case {
        float value;
        int32_t expected;
    } cases[] = {
        {0.5f, 1},   {-0.5f, -1}, {1.49999994f, 1}, {2.5f, 3}, {-2.5f, -3}, {0.49999997f, 0},
        {127.5f, 128}, {0.0f, 0}, {NAN, 0}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN},
    };
    // 0.49999997 must give 0, although adding 0.5 to it in float arithmetic rounds up to 1. Values
    // outside the int32_t range saturate and NaN gives 0, as a plain cast of either would be
    // undefined.
    for (const Case& c : cases) EXPECT_EQ(RoundHalfAwayFromZero(c.value), c.expected) << c.value;
}

TEST(Rounding, ParsedToFloatStaysFinite) {
    // Doubles beyond the float range, infinities included, are clamped to the largest finite float
    // of the same sign.
    EXPECT_EQ(ParsedToFloat(1e300), FLT_MAX);
    EXPECT_EQ(ParsedToFloat(-INFINITY), -FLT_MAX);
    EXPECT_EQ(ParsedToFloat(NAN), 0.0f);
    EXPECT_EQ(ParsedToFloat(0.1), 0.1f);
}

}  // namespace
