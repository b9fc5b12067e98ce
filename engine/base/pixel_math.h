// Integer pixel arithmetic shared by the converters, the span fillers, the blits, the mask and the
// filters. Everything is exact to the bit: 8-bit channels, coverage and weights 0..256, 32-bit
// pixels of the fillers with alpha in bits 24..31, red 16..23, green 8..15, blue 0..7.
#ifndef KARVANE_ENGINE_BASE_PIXEL_MATH_H
#define KARVANE_ENGINE_BASE_PIXEL_MATH_H

#include <stdint.h>

#include "engine/base/openvg.h"
#include "engine/base/pixel_formats.h"

// ---- Channels ----------------------------------------------------------------------------------

// x * y / 255 rounded to nearest, for x, y in 0..256 (256 * 255 gives 256).
inline uint32_t Mul255(uint32_t x, uint32_t y) {
    uint32_t t = x * y + 128u;
    return (t + (t >> 8)) >> 8;
}

// v * a / 255 exactly rounded: the premultiplication of one 8-bit channel.
inline uint32_t PremultiplyChannel(uint32_t v, uint32_t a) {
    return Mul255(v, a);
}

// Straight value of a premultiplied channel, for alpha a > 0 (callers test a = 0 and write 0).
// The value is first limited to the alpha, so invalid data cannot overflow.
inline uint32_t UnpremultiplyChannel(uint32_t v, uint32_t a) {
    uint32_t limited = v < a ? v : a;
    return (limited * UnpremultiplyTable[a] + (1u << 22)) >> 23;
}

// Luminance of 8-bit linear R, G, B; the weights add up to 65536 so white stays 255.
inline uint32_t Luminance(uint32_t r, uint32_t g, uint32_t b) {
    return (13933u * r + 46871u * g + 4732u * b) >> 16;
}

inline uint32_t SaturatedAdd(uint32_t x, uint32_t y) {
    uint32_t s = x + y;
    return s < 255u ? s : 255u;
}

// ---- Coverage ------------------------------------------------------------------------------------

// A full pixel in a coverage-row accumulator.
#define COVERAGE_FULL 0x4000000000000000ull

// Coverage 0..256 of an accumulator: ceil(acc / 2^54), so a small negative rounding remainder
// gives 0. Sums outside the rasterizer's range (overlapping layers, wrap-around) are clamped to
// full coverage rather than let through as weights above 256.
inline uint32_t CoverageFromAccumulator(uint64_t acc) {
    uint64_t a = (acc + ((1ull << 54) - 1u)) >> 54;
    return a > 256u ? 256u : (uint32_t)a;
}

// Coverage a (0..256) weighted by a mask byte m (0..255); still 0..256.
inline uint32_t MaskedCoverage(uint32_t a, uint32_t m) {
    return Mul255(a, m);
}

// ---- Fixed point and float conversion ----------------------------------------------------------

// Texel or paint index of a 16.16 position: the floor, also for negative positions.
inline int32_t FixedFloorToInt(int32_t x) {
    return x >> 16;
}

// Float to i32 truncating toward zero; NaN gives 0 and values beyond the i32 range saturate,
// so no conversion is ever undefined.
inline int32_t FloatToInt32Clamped(float x) {
    if (!(x == x)) return 0;
    if (x >= 2147483520.0f) return 2147483647;  // largest float below 2^31 and beyond
    if (x <= -2147483648.0f) return (int32_t)0x80000000u;
    return (int32_t)x;
}

// Round half away from zero (x + 0.49999997 with the sign of x, truncated), saturating.
inline int32_t RoundFloatToInt32(float x) {
    return FloatToInt32Clamped(x + (x < 0.0f ? -0.49999997f : 0.49999997f));
}

// ---- Whole pixels (ARGB words) -------------------------------------------------------------------

// Colour channels of a premultiplied pixel divided by its alpha, rounded; alpha 0 gives colour 0.
// Colour above alpha (invalid data) is limited to the alpha first.
inline uint32_t UnpremultiplyPixel(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 0) return 0;
    return (p & 0xFF000000u) | (UnpremultiplyChannel((p >> 16) & 255u, a) << 16) |
           (UnpremultiplyChannel((p >> 8) & 255u, a) << 8) | UnpremultiplyChannel(p & 255u, a);
}

inline uint32_t PremultiplyPixel(uint32_t p) {
    uint32_t a = p >> 24;
    return (p & 0xFF000000u) | (Mul255((p >> 16) & 255u, a) << 16) | (Mul255((p >> 8) & 255u, a) << 8) |
           Mul255(p & 255u, a);
}

// d + floor((r - d) * a / 256) per channel, a in 0..256, on two packed lanes per word (red with
// blue, alpha with green); the lane borrows land in bits that the masks discard.
inline uint32_t LerpPixel(uint32_t d, uint32_t r, uint32_t a) {
    uint32_t dLow = d & 0x00FF00FFu;
    uint32_t rLow = r & 0x00FF00FFu;
    uint32_t dHigh = (d >> 8) & 0x00FF00FFu;
    uint32_t rHigh = (r >> 8) & 0x00FF00FFu;
    uint32_t low = ((((rLow - dLow) * a) >> 8) + dLow) & 0x00FF00FFu;
    uint32_t high = ((dHigh << 8) + (rHigh - dHigh) * a) & 0xFF00FF00u;
    return high | low;
}

// floor(255 * 2^23 / i), entry 0 = 0, for dividing 11-bit alpha sums; built by the compiler.
struct ReciprocalTable2048Record {
    uint32_t entries[2048];
};

constexpr ReciprocalTable2048Record BuildReciprocalTable2048() {
    ReciprocalTable2048Record table = {};
    for (uint32_t i = 1; i < 2048; ++i) table.entries[i] = (uint32_t)((255ull << 23) / i);
    return table;
}

inline constexpr ReciprocalTable2048Record ReciprocalTable2048Data = BuildReciprocalTable2048();
inline constexpr const uint32_t (&ReciprocalTable2048)[2048] = ReciprocalTable2048Data.entries;
// The same rule over 256 entries is the unpremultiply table.
inline constexpr const uint32_t (&ReciprocalTable256)[256] = UnpremultiplyTable;

// The straight pixel that results from the premultiplied result r laid over the premultiplied
// destination dPre with coverage a. Colour channels are limited to their alpha first so that
// invalid premultiplied data cannot overflow the 32-bit products.
inline uint32_t StoreStraightPixel(uint32_t dPre, uint32_t r, uint32_t a) {
    if (a >= 256u) return UnpremultiplyPixel(r);
    uint32_t keep = 256u - a;
    uint32_t sumAlpha = (dPre >> 24) * keep + (r >> 24) * a;
    uint32_t t = ReciprocalTable2048[sumAlpha >> 5];
    uint32_t out = (sumAlpha >> 8) << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t sum = ((dPre >> shift) & 255u) * keep + ((r >> shift) & 255u) * a;
        if (sum > sumAlpha) sum = sumAlpha;
        out |= (((sum >> 5) * t) >> 23) << shift;
    }
    return out;
}

// Straight-alpha SRC with coverage a: premultiply, lerp, divide exactly by the new alpha.
inline uint32_t BlendStraightSrc(uint32_t d, uint32_t s, uint32_t a) {
    if ((d & s) >= 0xFF000000u) {
        // Both opaque: the alpha sum is 255 * 256 and the factor 255 cancels, leaving an exact
        // division by 256 of each channel's lerp.
        uint32_t keep = 256u - a;
        uint32_t r = (((d >> 16) & 255u) * keep + ((s >> 16) & 255u) * a) >> 8;
        uint32_t g = (((d >> 8) & 255u) * keep + ((s >> 8) & 255u) * a) >> 8;
        uint32_t b = ((d & 255u) * keep + (s & 255u) * a) >> 8;
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    uint32_t weightD = (d >> 24) * (256u - a);
    uint32_t weightS = (s >> 24) * a;
    uint32_t sumAlpha = weightD + weightS;
    if (sumAlpha == 0) return 0;
    uint32_t r = (((d >> 16) & 255u) * weightD + ((s >> 16) & 255u) * weightS) / sumAlpha;
    uint32_t g = (((d >> 8) & 255u) * weightD + ((s >> 8) & 255u) * weightS) / sumAlpha;
    uint32_t b = ((d & 255u) * weightD + (s & 255u) * weightS) / sumAlpha;
    return ((sumAlpha >> 8) << 24) | (r << 16) | (g << 8) | b;
}

// Straight-alpha SRC_OVER with coverage a. Sums are at most 255^3 * 256, inside 32 bits. Always
// inlined: it runs once per edge pixel of every translucent shape, where a call costs as much as
// the blend over an opaque pixel.
__attribute__((always_inline)) inline uint32_t BlendStraightSrcOver(uint32_t d, uint32_t s, uint32_t a) {
    uint32_t dA = d >> 24;
    uint32_t sA = s >> 24;
    uint32_t keep = 256u - a;
    if (dA == 255u) {
        // Opaque destination: the alpha sum is the constant 255 * 255 * 256, so both factors of
        // 255 cancel and the divisor becomes the constant 65280.
        uint32_t weightD = (255u - sA) * a + 255u * keep;
        uint32_t weightS = sA * a;
        uint32_t r = (((d >> 16) & 255u) * weightD + ((s >> 16) & 255u) * weightS) / 65280u;
        uint32_t g = (((d >> 8) & 255u) * weightD + ((s >> 8) & 255u) * weightS) / 65280u;
        uint32_t b = ((d & 255u) * weightD + (s & 255u) * weightS) / 65280u;
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    uint32_t weightD = dA * 255u * keep + dA * (255u - sA) * a;
    uint32_t weightS = sA * 255u * a;
    uint32_t sumAlpha = weightD + weightS;
    if (sumAlpha == 0) return 0;
    uint32_t r = (((d >> 16) & 255u) * weightD + ((s >> 16) & 255u) * weightS) / sumAlpha;
    uint32_t g = (((d >> 8) & 255u) * weightD + ((s >> 8) & 255u) * weightS) / sumAlpha;
    uint32_t b = ((d & 255u) * weightD + (s & 255u) * weightS) / sumAlpha;
    return ((sumAlpha / 65280u) << 24) | (r << 16) | (g << 8) | b;
}

// One channel of the premultiplied blend modes; sc, dc the channel, sA, dA the alphas.
inline uint32_t BlendPremulChannel(uint32_t mode, uint32_t sc, uint32_t dc, uint32_t sA, uint32_t dA,
                                   bool alphaChannel) {
    switch (mode) {
        case VG_BLEND_SRC_OVER: return SaturatedAdd(sc, Mul255(dc, 255u - sA));
        case VG_BLEND_DST_OVER: return SaturatedAdd(dc, Mul255(sc, 255u - dA));
        case VG_BLEND_SRC_IN: return Mul255(sc, dA);
        case VG_BLEND_DST_IN: return Mul255(dc, sA);
        case VG_BLEND_MULTIPLY:
            if (alphaChannel) return SaturatedAdd(sA, Mul255(dA, 255u - sA));
            return SaturatedAdd(SaturatedAdd(Mul255(sc, 255u - dA), (sc * dc) >> 8), Mul255(dc, 255u - sA));
        case VG_BLEND_SCREEN: return SaturatedAdd(sc, (dc * (255u - sc)) >> 8);
        case VG_BLEND_DARKEN: {
            uint32_t x = SaturatedAdd(sc, Mul255(dc, 255u - sA));
            uint32_t y = SaturatedAdd(dc, Mul255(sc, 255u - dA));
            return x < y ? x : y;
        }
        case VG_BLEND_LIGHTEN: {
            uint32_t x = SaturatedAdd(sc, Mul255(dc, 255u - sA));
            uint32_t y = SaturatedAdd(dc, Mul255(sc, 255u - dA));
            return x > y ? x : y;
        }
        case VG_BLEND_ADDITIVE: return SaturatedAdd(sc, dc);
        default: return sc;
    }
}

// Premultiplied source s blended over premultiplied destination d by an OpenVG blend mode; SRC
// and any unknown value give s. Sums are saturated at 255, which never changes a valid result.
inline uint32_t BlendPremulPixel(uint32_t mode, uint32_t s, uint32_t d) {
    if (mode < VG_BLEND_SRC_OVER || mode > VG_BLEND_ADDITIVE) return s;
    uint32_t sA = s >> 24;
    uint32_t dA = d >> 24;
    uint32_t out = BlendPremulChannel(mode, sA, dA, sA, dA, true) << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        out |= BlendPremulChannel(mode, (s >> shift) & 255u, (d >> shift) & 255u, sA, dA, false) << shift;
    }
    return out;
}

// ---- Image fillers and blits ---------------------------------------------------------------------

// floor(a_c * b_c / 256) for each of the four channels: the truncating product of the multiply
// image mode (an opaque white factor scales by 255/256).
inline uint32_t MulPixelTruncated(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        out |= ((((a >> shift) & 255u) * ((b >> shift) & 255u)) >> 8) << shift;
    }
    return out;
}

// Premultiplied source over premultiplied destination: s + Mul255(d, 255 - sA) per channel. The
// sums are saturated, which never changes a result for valid premultiplied words.
inline uint32_t SrcOverPixel(uint32_t s, uint32_t d) {
    uint32_t keep = 255u - (s >> 24);
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        out |= SaturatedAdd((s >> shift) & 255u, Mul255((d >> shift) & 255u, keep)) << shift;
    }
    return out;
}

// The SRC_OVER of a colour c laid over the pixel d with coverage 0..256 as the SRC_OVER colour
// fillers lay it: straight alpha with the exact division, premultiplied as the lerp towards the
// blend (at 256 the blend itself). c is in the surface's format.
inline uint32_t ColorSrcOverPixel(uint32_t d, uint32_t c, uint32_t coverage, bool premultiplied) {
    return premultiplied ? LerpPixel(d, SrcOverPixel(c, d), coverage) : BlendStraightSrcOver(d, c, coverage);
}

// Straight source over straight destination through premultiplied form.
inline uint32_t SrcOverStraightPixel(uint32_t s, uint32_t d) {
    return UnpremultiplyPixel(SrcOverPixel(PremultiplyPixel(s), PremultiplyPixel(d)));
}

#endif  // KARVANE_ENGINE_BASE_PIXEL_MATH_H
