// The format table, the format masks, the colour tables and the channel arithmetic built on them.
#include <gtest/gtest.h>

#include <math.h>

#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"

namespace {

// The initialisers in ExpectedLayout fill this by position, so the field order matters: {11, 5, 0,
// 0, 16, 5, 6, 5, 0, 0} puts red at bit 11, green at 5 and blue at 0 in a 16-bit pixel with widths
// 5, 6 and 5.
struct ExpectedRow {
    uint32_t shiftR, shiftG, shiftB, shiftA, bitsPerPixel, bitsR, bitsG, bitsB, bitsA, flags;
};

// The layout a format code stands for, derived from its name: base layout and channel order.
bool ExpectedLayout(uint32_t code, ExpectedRow* out) {
    uint32_t base = code & 15;
    // The group indexes shifts8888, so codes must stay below 256. The test loop passes groups 0 to
    // 3.
    uint32_t group = code >> 6;  // 0 RGBA, 1 ARGB, 2 BGRA, 3 ABGR
    // 8888 shifts of R, G, B, A per group.
    static const uint32_t shifts8888[4][4] = {{24, 16, 8, 0}, {16, 8, 0, 24}, {8, 16, 24, 0}, {0, 8, 16, 24}};
    // Flags of the 8888 layouts by base: X, A, PRE for sRGB (0..2) and linear (7..9).
    const uint32_t* s = shifts8888[group];
    switch (base) {
        case 0: case 1: case 2: case 7: case 8: case 9: {
            // X layouts still describe the fourth byte with a shift and a width of 8. Only the
            // missing alpha flag tells them from the formats with alpha.
            uint32_t flags = 0;
            if (base >= 7) flags |= PIXEL_FORMAT_FLAG_LINEAR;
            if (base == 1 || base == 2 || base == 8 || base == 9) flags |= PIXEL_FORMAT_FLAG_HAS_ALPHA;
            if (base == 2 || base == 9) flags |= PIXEL_FORMAT_FLAG_PREMULTIPLIED;
            *out = {s[0], s[1], s[2], s[3], 32, 8, 8, 8, 8, flags};
            return true;
        }
        case 3:  // 565 exists as RGB and BGR only
            // When the result is false, out is left unwritten and the caller must not read it.
            if (group == 0) { *out = {11, 5, 0, 0, 16, 5, 6, 5, 0, 0}; return true; }
            if (group == 2) { *out = {0, 5, 11, 0, 16, 5, 6, 5, 0, 0}; return true; }
            return false;
        case 4:
            // The trailing 4 is the alpha flag. The widths fill the word exactly, 5 + 5 + 5 + 1 =
            // 16, and the group decides whether the alpha bit is the lowest or the highest.
            if (group == 0) *out = {11, 6, 1, 0, 16, 5, 5, 5, 1, 4};  // RGBA 5551
            if (group == 1) *out = {10, 5, 0, 15, 16, 5, 5, 5, 1, 4};  // ARGB 1555
            if (group == 2) *out = {1, 6, 11, 0, 16, 5, 5, 5, 1, 4};  // BGRA 5551
            if (group == 3) *out = {0, 5, 10, 15, 16, 5, 5, 5, 1, 4};  // ABGR 1555
            return true;
        case 5:
            if (group == 0) *out = {12, 8, 4, 0, 16, 4, 4, 4, 4, 4};
            if (group == 1) *out = {8, 4, 0, 12, 16, 4, 4, 4, 4, 4};
            if (group == 2) *out = {4, 8, 12, 0, 16, 4, 4, 4, 4, 4};
            if (group == 3) *out = {0, 4, 8, 12, 16, 4, 4, 4, 4, 4};
            return true;
        default: break;
    }
    if (group != 0) return false;  // the single-channel formats exist in the RGBA group only
    switch (base) {
        // Luminance and BW rows have no channel widths at all, since the whole pixel is one value.
        // A final 1 marks linear data, so BW_1 counts as linear, and the alpha-only rows give a
        // width for alpha alone.
        case 6: *out = {0, 0, 0, 0, 8, 0, 0, 0, 0, 0}; return true;            // sL_8
        case 10: *out = {0, 0, 0, 0, 8, 0, 0, 0, 0, 1}; return true;           // lL_8
        case 11: *out = {0, 0, 0, 0, 8, 0, 0, 0, 8, 4}; return true;           // A_8
        case 12: *out = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; return true;           // BW_1
        case 13: *out = {0, 0, 0, 0, 1, 0, 0, 0, 1, 4}; return true;           // A_1
        case 14: *out = {0, 0, 0, 0, 4, 0, 0, 0, 4, 4}; return true;           // A_4
        default: return false;
    }
}

TEST(PixelFormatTable, EverySixtyRowsDescribesItsFormat) {
    static const uint32_t orderKindOfGroup[4] = {PIXEL_ORDER_RGBA, PIXEL_ORDER_ARGB, PIXEL_ORDER_BGRA,
                                                 PIXEL_ORDER_ABGR};
    uint32_t formats = 0;
    for (uint32_t group = 0; group < 4; ++group) {
        for (uint32_t base = 0; base < 15; ++base) {
            uint32_t code = base | (group << 6);
            uint32_t index = PixelFormatIndex(code);
            // Codes leave room for 16 bases per group but the table stores 15, so the rows are
            // packed: code 65 is base 1 in group 1 and has index 1 + 15 = 16.
            ASSERT_EQ(index, base + group * 15);
            const PixelFormatDesc& row = PixelFormatTable[index];
            SCOPED_TRACE(::testing::Message() << "code " << code);
            EXPECT_EQ(row.orderKind, orderKindOfGroup[group]);
            ExpectedRow e;
            // A combination without a format must still have a row, with its channel order set and
            // everything else zero. The zero bits per pixel mark it as unused.
            if (!ExpectedLayout(code, &e)) {
                EXPECT_EQ(row.bitsPerPixel, 0u);
                EXPECT_EQ(row.shiftR | row.shiftG | row.shiftB | row.shiftA, 0u);
                EXPECT_EQ(row.bitsR | row.bitsG | row.bitsB | row.bitsA | row.flags, 0u);
                EXPECT_FALSE(IsPixelFormat(code));
                continue;
            }
            ++formats;
            EXPECT_TRUE(IsPixelFormat(code));
            EXPECT_EQ(row.shiftR, e.shiftR);
            EXPECT_EQ(row.shiftG, e.shiftG);
            EXPECT_EQ(row.shiftB, e.shiftB);
            EXPECT_EQ(row.shiftA, e.shiftA);
            EXPECT_EQ(row.bitsPerPixel, e.bitsPerPixel);
            EXPECT_EQ(row.bitsR, e.bitsR);
            EXPECT_EQ(row.bitsG, e.bitsG);
            EXPECT_EQ(row.bitsB, e.bitsB);
            EXPECT_EQ(row.bitsA, e.bitsA);
            EXPECT_EQ(row.flags, e.flags);
        }
    }
    // Six 8888 layouts and two 16-bit layouts with alpha in each of four groups make 32, two 565
    // orders make 34, and six single-channel formats make 40.
    EXPECT_EQ(formats, 40u);
}

TEST(PixelFormatTable, IndexOfCodes) {
    EXPECT_EQ(PixelFormatIndex(VG_sARGB_8888), 16u);
    // Base 9 in group 3 gives 9 + 3 * 15 = 54.
    EXPECT_EQ(PixelFormatIndex(VG_lABGR_8888_PRE), 54u);
    EXPECT_EQ(PixelFormatIndex(67), 18u);
    EXPECT_EQ(PixelFormatTable[18].bitsPerPixel, 0u);
    // Codes that share a row index with a format but are not formats themselves.
    EXPECT_FALSE(IsPixelFormat(15));
    // Bit 8 gives a group of 4, past the last one, so the code is refused although its low bits
    // name a real format.
    EXPECT_FALSE(IsPixelFormat(0x100 | VG_sRGBA_8888));
    EXPECT_FALSE(IsPixelFormat(0x7FFFFFFF));
    EXPECT_TRUE(IsPixelFormat(VG_A_4));
}

TEST(PixelFormatTable, MasksEqualTheFlags) {
    for (uint32_t i = 0; i < PIXEL_FORMAT_COUNT; ++i) {
        uint32_t flags = PixelFormatTable[i].flags;
        // Each mask marks the rows that lack a flag. Unused rows have no flags and therefore
        // belong to all three masks.
        EXPECT_EQ(FormatInMask(FormatMaskNoAlpha, i), (flags & PIXEL_FORMAT_FLAG_HAS_ALPHA) == 0) << i;
        EXPECT_EQ(FormatInMask(FormatMaskNonLinear, i), (flags & PIXEL_FORMAT_FLAG_LINEAR) == 0) << i;
        EXPECT_EQ(FormatInMask(FormatMaskNotPremultiplied, i), (flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) == 0) << i;
    }
    EXPECT_EQ(FormatInMask(FormatMaskNoAlpha, 64), false);  // no bits above the table
}

TEST(PixelFormatTable, ColorClass) {
    // The class follows from the linear and premultiplied flags, and the function takes a row
    // index, not a format code.
    EXPECT_EQ(FormatColorClass(PixelFormatIndex(VG_sARGB_8888)), (uint32_t)COLOR_CLASS_SRGB);
    EXPECT_EQ(FormatColorClass(PixelFormatIndex(VG_sARGB_8888_PRE)), (uint32_t)COLOR_CLASS_SRGB_PRE);
    EXPECT_EQ(FormatColorClass(PixelFormatIndex(VG_lARGB_8888)), (uint32_t)COLOR_CLASS_LINEAR);
    EXPECT_EQ(FormatColorClass(PixelFormatIndex(VG_lARGB_8888_PRE)), (uint32_t)COLOR_CLASS_LINEAR_PRE);
}

double LinearToSrgb(double x) {
    return x <= 0.00304 ? 12.92 * x : 1.0556 * pow(x, 1.0 / 2.4) - 0.0556;
}
double SrgbToLinear(double x) {
    return x <= 0.03928 ? x / 12.92 : pow((x + 0.0556) / 1.0556, 2.4);
}

TEST(ColorTables, TransferTablesFollowTheirRule) {
    for (uint32_t i = 0; i < 256; ++i) {
        // The tables must hold the curve rounded to the nearest integer, computed here in double
        // precision.
        EXPECT_EQ(LinearToSrgbTable[i], (uint32_t)floor(255.0 * LinearToSrgb(i / 255.0) + 0.5)) << i;
        EXPECT_EQ(SrgbToLinearTable[i], (uint32_t)floor(255.0 * SrgbToLinear(i / 255.0) + 0.5)) << i;
        // Neither table may ever step down, so a brighter input cannot turn darker. Entry 0 has no
        // predecessor to compare with.
        if (i > 0) {
            EXPECT_GE(LinearToSrgbTable[i], LinearToSrgbTable[i - 1]);
            EXPECT_GE(SrgbToLinearTable[i], SrgbToLinearTable[i - 1]);
        }
    }
    // Fixed values guard against a mistake shared by the table and the formula above. The table is
    // steep in the dark range: 1 gives 13 and 2 gives 22.
    const uint32_t l2s[][2] = {{1, 13}, {2, 22}, {10, 56}, {64, 137}, {128, 188}, {254, 255}, {255, 255}, {0, 0}};
    for (auto& c : l2s) EXPECT_EQ(LinearToSrgbTable[c[0]], c[1]);
    // In this direction dark codes collapse: 6 still gives 0, and both 7 and 10 give 1.
    const uint32_t s2l[][2] = {{6, 0}, {7, 1}, {10, 1}, {50, 8}, {128, 55}, {187, 127}, {254, 253}, {255, 255}};
    for (auto& c : s2l) EXPECT_EQ(SrgbToLinearTable[c[0]], c[1]);
}

TEST(ColorTables, UnpremultiplyAndNibbleTables) {
    // Alpha 0 has no reciprocal, so its entry is 0 and the loop starts at 1.
    EXPECT_EQ(UnpremultiplyTable[0], 0u);
    for (uint32_t a = 1; a < 256; ++a) EXPECT_EQ(UnpremultiplyTable[a], (uint32_t)((255ull << 23) / a));
    EXPECT_EQ(UnpremultiplyTable[1], 2139095040u);
    EXPECT_EQ(UnpremultiplyTable[2], 1069547520u);
    EXPECT_EQ(UnpremultiplyTable[128], 16711680u);
    // At alpha 255 the reciprocal is exactly 2^23, that is 1.0 in this fixed-point scale, so
    // opaque colours are unchanged.
    EXPECT_EQ(UnpremultiplyTable[255], 8388608u);
    for (uint32_t a = 0; a < 256; ++a) {
        // The nearest nibble: no other n is closer to a * 15 / 255.
        double exact = a * 15.0 / 255.0;
        uint32_t n = AlphaToNibbleTable[a];
        ASSERT_LE(n, 15u);
        // A tie is impossible because a * 15 / 255 equals a / 17 and 17 is odd, so exactly one
        // nibble passes: 8 gives 0.47 and must be 0, 9 gives 0.53 and must be 1.
        EXPECT_LE(fabs(n - exact), 0.5) << a;
    }
    const uint32_t nibbles[][2] = {{8, 0}, {9, 1}, {25, 1}, {26, 2}, {246, 14}, {247, 15}, {255, 15}};
    for (auto& c : nibbles) EXPECT_EQ(AlphaToNibbleTable[c[0]], c[1]);
}

TEST(ColorTables, ChannelDepthTable) {
    // d is the destination width and s the source width in bits; the value is a factor with 8
    // fraction bits.
    struct Entry {
        uint32_t d, s, value;
    };
    // Narrowing factors keep the top bits. From 8 bits to 1 the factor is 2, so 127 * 2 >> 8 = 0
    // and 128 * 2 >> 8 = 1.
    const Entry filled[] = {{1, 1, 256},  {1, 4, 32},   {1, 5, 16},   {1, 8, 2},    {4, 1, 3840}, {4, 4, 256},
                            {4, 5, 128},  {4, 6, 64},   {4, 8, 16},   {5, 4, 530},  {5, 5, 256},  {5, 6, 128},
                            {5, 8, 32},   {6, 4, 1076}, {6, 5, 521},  {6, 6, 256},  {6, 8, 64},   {8, 1, 65280},
                            {8, 4, 4352}, {8, 5, 2106}, {8, 6, 1037}, {8, 8, 256}};
    uint32_t seen[8][8] = {};
    for (const Entry& e : filled) {
        EXPECT_EQ(ChannelDepthTable[e.d - 1][e.s - 1], e.value) << e.d << "<-" << e.s;
        seen[e.d - 1][e.s - 1] = 1;
        // The rule, and that widening maps the maximum to the maximum.
        uint32_t rule = e.d >= e.s ? (uint32_t)ceil(256.0 * ((1 << e.d) - 1) / ((1 << e.s) - 1)) : 256u >> (e.s - e.d);
        EXPECT_EQ(e.value, rule);
        // This is why widening factors are rounded up: for 4 to 5 bits the exact factor is about
        // 529.07, and 15 * 529 >> 8 would give 30, while 15 * 530 >> 8 gives the full 31.
        EXPECT_EQ((((1u << e.s) - 1) * e.value) >> 8, (1u << e.d) - 1);
    }
    for (int d = 0; d < 8; ++d) {
        for (int s = 0; s < 8; ++s) {
            // Width pairs that are not listed must stay 0, so an entry added to the table has to
            // be added to the list as well.
            if (!seen[d][s]) {
                EXPECT_EQ(ChannelDepthTable[d][s], 0u) << d << "," << s;
            }
        }
    }
}

TEST(PixelMath, ChannelArithmetic) {
    // Unpremultiplying limits the value to the alpha; ties go either way as the table rounds.
    EXPECT_EQ(UnpremultiplyChannel(200, 100), 255u);
    // The exact quotient is 127.5. The reciprocal for 100 was truncated, which leaves the product
    // just under the tie, so it rounds down; 64 / 128 has an exact reciprocal and rounds up.
    EXPECT_EQ(UnpremultiplyChannel(50, 100), 127u);
    EXPECT_EQ(UnpremultiplyChannel(64, 128), 128u);
    EXPECT_EQ(UnpremultiplyChannel(128, 255), 128u);
    // Alpha starts at 1 because the check divides by it, and v stops at a because larger values
    // are clamped. A difference of exactly 0.5 is accepted, so a tie may round either way.
    for (uint32_t a = 1; a < 256; ++a)
        for (uint32_t v = 0; v <= a; ++v)
            ASSERT_LE(fabs((double)UnpremultiplyChannel(v, a) - v * 255.0 / a), 0.5) << v << "/" << a;
    EXPECT_EQ(PremultiplyChannel(255, 255), 255u);
    EXPECT_EQ(PremultiplyChannel(128, 128), 64u);
    for (uint32_t v = 0; v < 256; ++v) {
        EXPECT_EQ(PremultiplyChannel(v, 0), 0u);
        for (uint32_t a = 0; a < 256; ++a)
            ASSERT_EQ(PremultiplyChannel(v, a), (uint32_t)floor(v * a / 255.0 + 0.5)) << v << "*" << a;
    }
    // The single channels add up to 54 + 182 + 18 = 254, because each result is truncated on its
    // own. White still reaches 255, since the weights are summed before the shift.
    EXPECT_EQ(Luminance(255, 0, 0), 54u);
    EXPECT_EQ(Luminance(0, 255, 0), 182u);
    EXPECT_EQ(Luminance(0, 0, 255), 18u);
    EXPECT_EQ(Luminance(255, 255, 255), 255u);
}

}  // namespace
