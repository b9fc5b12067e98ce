// Pixel arithmetic of the span fillers checked against values computed independently here.
#include <gtest/gtest.h>

#include <math.h>

#include <random>

#include "engine/base/pixel_math.h"

#include <algorithm>

namespace {

// Nothing is masked, so each argument has to be 0 to 255; a red of 256 would carry into the alpha
// byte.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
uint32_t Channel(uint32_t p, int i) {  // 0 = A, 1 = R, 2 = G, 3 = B
    // With i = 1 the shift is 16, so 0x80402010 gives 0x40. Loops elsewhere that start at i = 1
    // cover the colours and leave out alpha.
    return (p >> (24 - 8 * i)) & 255;
}

TEST(PixelMath, Mul255IsRoundedProductOver255) {
    // The left factor goes one past a byte because full coverage is 256. The largest case, 256 *
    // 255, must give 256, so the result does not always fit in a byte.
    for (uint32_t x = 0; x <= 256; ++x)
        for (uint32_t y = 0; y < 256; ++y)
            ASSERT_EQ(Mul255(x, y), (uint32_t)floor(x * y / 255.0 + 0.5)) << x << "*" << y;
}

TEST(PixelMath, LerpPixelPerChannelFloor) {
    // The fixed seed makes each run draw the same pixels, so a failure can be repeated.
    std::mt19937 rng(1);
    for (int n = 0; n < 200000; ++n) {
        uint32_t d = rng(), r = rng(), a = rng() % 257;
        uint32_t got = LerpPixel(d, r, a);
        for (int i = 0; i < 4; ++i) {
            int dc = (int)Channel(d, i), rc = (int)Channel(r, i);
            // The floor is taken of the signed step. With dc = 10, rc = 9 and a = 1 the step is
            // -1/256, which floors to -1 and gives 9; a plain cast would truncate it to 0 and give
            // 10.
            int expected = dc + (int)floor((rc - dc) * (double)a / 256.0);
            ASSERT_EQ((int)Channel(got, i), expected) << std::hex << d << " " << r << " " << std::dec << a;
        }
    }
    // The falling channel rounds down as well: 255 - 127.5 becomes 127.
    EXPECT_EQ(LerpPixel(Argb(255, 0, 0, 255), Argb(255, 255, 0, 0), 128), Argb(255, 127, 0, 127));
}

TEST(PixelMath, CoverageDecodeIsCeilingClampedToFull) {
    EXPECT_EQ(CoverageFromAccumulator(0), 0u);
    EXPECT_EQ(CoverageFromAccumulator(COVERAGE_FULL), 256u);
    EXPECT_EQ(CoverageFromAccumulator(1), 1u);
    // Coverage is counted in steps of 2^54. Exactly 128 steps decode to 128, and a single unit
    // more already moves up to 129.
    EXPECT_EQ(CoverageFromAccumulator((128ull << 54)), 128u);
    EXPECT_EQ(CoverageFromAccumulator((128ull << 54) + 1), 129u);
    EXPECT_EQ(CoverageFromAccumulator(255ull * (1ull << 54) + 1), 256u);  // just below full
    // Read as signed, all ones is -1, and the ceiling of -1 / 2^54 is 0. The value with just the
    // top bit set, tested below, must clamp to full instead, so a sign test alone cannot decide
    // between the two.
    EXPECT_EQ(CoverageFromAccumulator((uint64_t)-1), 0u);                 // small negative remainder
    EXPECT_EQ(CoverageFromAccumulator(COVERAGE_FULL + 1), 256u);          // beyond full is clamped
    EXPECT_EQ(CoverageFromAccumulator(0x8000000000000000ull), 256u);
    // 256 * 254 / 255 is 254.996, which rounds to 255. A mask of 255 has to keep full coverage at
    // 256.
    EXPECT_EQ(MaskedCoverage(256, 254), 255u);
    EXPECT_EQ(MaskedCoverage(256, 255), 256u);
    EXPECT_EQ(MaskedCoverage(200, 0), 0u);
}

TEST(PixelMath, FloatConversionsSaturate) {
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so the function
    // has to choose these results itself.
    EXPECT_EQ(FloatToInt32Clamped(NAN), 0);
    EXPECT_EQ(FloatToInt32Clamped(INFINITY), 2147483647);
    EXPECT_EQ(FloatToInt32Clamped(-INFINITY), (int32_t)0x80000000u);
    EXPECT_EQ(FloatToInt32Clamped(3e9f), 2147483647);
    EXPECT_EQ(FloatToInt32Clamped(-2.7f), -2);
    // Halves round away from zero on both sides, so 2.5 and -2.5 stay symmetrical.
    EXPECT_EQ(RoundFloatToInt32(2.5f), 3);
    EXPECT_EQ(RoundFloatToInt32(-2.5f), -3);
    EXPECT_EQ(RoundFloatToInt32(2.4999f), 2);
    // One whole unit is 65536. Negative values go down: -65537 gives -2, where an integer division
    // would give -1.
    EXPECT_EQ(FixedFloorToInt(-1), -1);
    EXPECT_EQ(FixedFloorToInt(-65536), -1);
    EXPECT_EQ(FixedFloorToInt(-65537), -2);
    EXPECT_EQ(FixedFloorToInt(65535), 0);
}

TEST(PixelMath, ReciprocalTables) {
    EXPECT_EQ(ReciprocalTable256[0], 0u);
    EXPECT_EQ(ReciprocalTable2048[0], 0u);
    // Entry i is 255 * 2^23 / i truncated, so a channel times the entry, shifted right by 23,
    // divides by alpha i. Entry 0 is 0, which lets alpha 0 go through the same multiplication
    // without a division.
    for (uint32_t i = 1; i < 2048; ++i) ASSERT_EQ(ReciprocalTable2048[i], (uint32_t)((255ull << 23) / i)) << i;
    for (uint32_t i = 1; i < 256; ++i) ASSERT_EQ(ReciprocalTable256[i], ReciprocalTable2048[i]);
}

// Exact straight-alpha blends computed with 64-bit sums.
uint32_t RefBlendSrc(uint32_t d, uint32_t s, uint32_t a) {
    // Each pixel is weighted by its alpha times its share of the coverage. Opaque white and opaque
    // blue at a = 128 both weigh 32640; the sum 65280 gives alpha 255, and red is 255 * 32640 /
    // 65280 = 127.
    uint64_t wd = (uint64_t)Channel(d, 0) * (256 - a), ws = (uint64_t)Channel(s, 0) * a;
    uint64_t sum = wd + ws;
    // Returning here avoids a division by zero and drops whatever colour the transparent pixels
    // carried.
    if (sum == 0) return 0;
    uint32_t out = (uint32_t)(sum / 256) << 24;
    for (int i = 1; i < 4; ++i) out |= (uint32_t)((Channel(d, i) * wd + Channel(s, i) * ws) / sum) << (24 - 8 * i);
    return out;
}
uint32_t RefBlendSrcOver(uint32_t d, uint32_t s, uint32_t a) {
    uint64_t dA = Channel(d, 0), sA = Channel(s, 0);
    // The sum is alpha scaled by 255 * 256 = 65280. For an empty destination and opaque blue at a
    // = 128 it is 65025 * 128 = 8323200, and dividing by 65280 gives 127.
    uint64_t pa = dA * 255 * (256 - a) + (sA * 255 + dA * (255 - sA)) * a;
    if (pa == 0) return 0;
    uint32_t out = (uint32_t)(pa / 65280) << 24;
    for (int i = 1; i < 4; ++i) {
        uint64_t pc = Channel(d, i) * dA * 255 * (256 - a) + (Channel(s, i) * sA * 255 + Channel(d, i) * dA * (255 - sA)) * a;
        out |= (uint32_t)(pc / pa) << (24 - 8 * i);
    }
    return out;
}

TEST(PixelMath, StraightBlendsAreExactDivisions) {
    std::mt19937 rng(2);
    for (int n = 0; n < 300000; ++n) {
        uint32_t d = rng(), s = rng(), a = rng() % 257;
        if (n % 4 == 0) d |= 0xFF000000u;  // the opaque-destination path
        // This comes after the line that sets the alpha, so at n = 28 the destination ends
        // transparent, not opaque.
        if (n % 7 == 0) d &= 0x00FFFFFFu;
        if (n % 5 == 0) s |= 0xFF000000u;  // with n % 4 == 0, both opaque
        ASSERT_EQ(BlendStraightSrc(d, s, a), RefBlendSrc(d, s, a)) << std::hex << d << " " << s << " " << a;
        ASSERT_EQ(BlendStraightSrcOver(d, s, a), RefBlendSrcOver(d, s, a)) << std::hex << d << " " << s << " " << a;
    }
    // Stated results, (A, R, G, B).
    uint32_t blue = Argb(255, 0, 0, 255);
    EXPECT_EQ(BlendStraightSrcOver(0, blue, 128), Argb(127, 0, 0, 255));
    EXPECT_EQ(BlendStraightSrcOver(0xFFFFFFFFu, blue, 128), Argb(255, 127, 127, 255));
    EXPECT_EQ(BlendStraightSrcOver(Argb(255, 18, 52, 86), blue, 256), blue);
    // A source with alpha 0 leaves the destination as it was at whatever coverage. In the next
    // case both alphas are 0, so the red is lost and the result is the zero pixel.
    EXPECT_EQ(BlendStraightSrcOver(Argb(128, 255, 0, 0), Argb(0, 255, 255, 255), 200), Argb(128, 255, 0, 0));
    EXPECT_EQ(BlendStraightSrcOver(Argb(0, 255, 0, 0), Argb(0, 255, 255, 255), 200), 0u);
    EXPECT_EQ(BlendStraightSrc(0xFFFFFFFFu, blue, 128), Argb(255, 127, 127, 255));
    EXPECT_EQ(BlendStraightSrc(0, blue, 128), Argb(127, 0, 0, 255));
    EXPECT_EQ(BlendStraightSrc(0xFFFFFFFFu, Argb(128, 0, 0, 255), 256), Argb(128, 0, 0, 255));
}

// Premultiplied blend modes, each channel from its formula.
uint32_t RefBlendPremul(uint32_t mode, uint32_t s, uint32_t d) {
    auto mul = [](uint32_t x, uint32_t y) { return (uint32_t)floor(x * y / 255.0 + 0.5); };
    auto sat = [](uint32_t x) { return x > 255 ? 255u : x; };
    uint32_t sA = Channel(s, 0), dA = Channel(d, 0), out = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t sc = Channel(s, i), dc = Channel(d, i), v;
        switch (mode) {
            // No clamp is needed for premultiplied input: sc is at most sA and the second term at
            // most 255 - sA. With sc = 200 and sA = 100 the sum could reach 355 and spill into the
            // next channel.
            case VG_BLEND_SRC_OVER: v = sc + mul(dc, 255 - sA); break;
            case VG_BLEND_DST_OVER: v = dc + mul(sc, 255 - dA); break;
            case VG_BLEND_SRC_IN: v = mul(sc, dA); break;
            case VG_BLEND_DST_IN: v = mul(dc, sA); break;
            case VG_BLEND_MULTIPLY:
                // Alpha composes as in source-over. The colour product is divided by 256, so
                // opaque white on opaque white gives 254 in the colours and 255 in alpha.
                v = i == 0 ? sA + mul(dA, 255 - sA) : sat(sat(mul(sc, 255 - dA) + sc * dc / 256) + mul(dc, 255 - sA));
                break;
            case VG_BLEND_SCREEN: v = sat(sc + dc * (255 - sc) / 256); break;
            case VG_BLEND_DARKEN: v = std::min(sc + mul(dc, 255 - sA), dc + mul(sc, 255 - dA)); break;
            case VG_BLEND_LIGHTEN: v = std::max(sc + mul(dc, 255 - sA), dc + mul(sc, 255 - dA)); break;
            case VG_BLEND_ADDITIVE: v = sat(sc + dc); break;
            default: v = sc; break;
        }
        out |= v << (24 - 8 * i);
    }
    return out;
}

uint32_t RandomPremultiplied(std::mt19937& rng) {
    // One draw in five takes alpha 0 or 255 only, so the fully transparent and opaque cases come
    // up often.
    uint32_t a = rng() % 5 == 0 ? (rng() % 2) * 255 : rng() % 256;
    uint32_t p = a << 24;
    // The remainder by a + 1 keeps each colour within 0 to a, as premultiplied data requires, and
    // never divides by zero.
    for (int i = 1; i < 4; ++i) p |= (rng() % (a + 1)) << (24 - 8 * i);
    return p;
}

TEST(PixelMath, BlendPremulPixelEveryMode) {
    std::mt19937 rng(3);
    // The loop runs one past the last mode so that an unknown mode is tested too; it must copy the
    // source, as the default branch above does.
    for (uint32_t mode = VG_BLEND_SRC; mode <= VG_BLEND_ADDITIVE + 1; ++mode) {
        for (int n = 0; n < 50000; ++n) {
            uint32_t s = RandomPremultiplied(rng), d = RandomPremultiplied(rng);
            ASSERT_EQ(BlendPremulPixel(mode, s, d), RefBlendPremul(mode, s, d))
                << std::hex << mode << " " << s << " " << d;
        }
    }
    EXPECT_EQ(BlendPremulPixel(VG_BLEND_ADDITIVE, Argb(128, 128, 64, 32), Argb(128, 128, 128, 128)),
              Argb(255, 255, 192, 160));
    EXPECT_EQ(BlendPremulPixel(0x1234, Argb(1, 1, 1, 1), Argb(9, 9, 9, 9)), Argb(1, 1, 1, 1));
    EXPECT_EQ(BlendPremulPixel(VG_BLEND_SRC, Argb(1, 1, 1, 1), Argb(9, 9, 9, 9)), Argb(1, 1, 1, 1));
}

TEST(PixelMath, StoreStraightPixelFromItsSteps) {
    std::mt19937 rng(4);
    for (int n = 0; n < 200000; ++n) {
        uint32_t dPre = RandomPremultiplied(rng), r = RandomPremultiplied(rng), a = rng() % 257;
        uint32_t expected;
        if (a == 256) {
            uint32_t rA = Channel(r, 0);
            uint64_t t = rA ? (255ull << 23) / rA : 0;
            expected = rA << 24;
            // Adding 2^22, half of 2^23, makes full coverage round to nearest. The
            // partial-coverage branch below truncates.
            for (int i = 1; i < 4; ++i) expected |= (uint32_t)((Channel(r, i) * t + (1u << 22)) >> 23) << (24 - 8 * i);
        } else {
            uint32_t sA = Channel(dPre, 0) * (256 - a) + Channel(r, 0) * a;
            // The sum is at most 255 * 256 = 65280, and 65280 >> 5 is 2040, which stays within the
            // 2048 reciprocals. A sum under 32 takes reciprocal 0 and gives the zero pixel.
            uint64_t t = (sA >> 5) ? (255ull << 23) / (sA >> 5) : 0;
            expected = (sA >> 8) << 24;
            for (int i = 1; i < 4; ++i) {
                uint32_t sc = Channel(dPre, i) * (256 - a) + Channel(r, i) * a;
                expected |= (uint32_t)(((sc >> 5) * t) >> 23) << (24 - 8 * i);
            }
        }
        ASSERT_EQ(StoreStraightPixel(dPre, r, a), expected) << std::hex << dPre << " " << r << " " << a;
    }
    // Zero coverage rewrites by rounding; alpha 0 gives the zero pixel.
    uint32_t d1 = PremultiplyPixel(Argb(64, 2, 0, 0));
    // Red 2 at alpha 64 premultiplies to 1. The alpha sum 16384 >> 5 is 512 with reciprocal
    // 4177920, red becomes 256 >> 5 = 8, and 8 * 4177920 >> 23 is 3.
    EXPECT_EQ(StoreStraightPixel(d1, d1, 0), Argb(64, 3, 0, 0));
    uint32_t d2 = PremultiplyPixel(Argb(192, 128, 128, 128));
    EXPECT_EQ(StoreStraightPixel(d2, d2, 0), Argb(192, 127, 127, 127));
    EXPECT_EQ(StoreStraightPixel(0, 0, 100), 0u);
    // Invalid premultiplied data (colour above alpha) cannot spill into other channels.
    uint32_t bad = StoreStraightPixel(0, Argb(1, 255, 255, 255), 256);
    // Dividing 255 by alpha 1 would give 65025, so each colour must be clamped to 255 while alpha
    // stays 1.
    EXPECT_EQ(bad, Argb(1, 255, 255, 255));
}

}  // namespace
