// PixelCopyConvert between every pair of the 40 formats, checked pixel by pixel against values
// computed here from the conversion rules (with colour tables computed here in double precision),
// plus the edge cases of addressing and PackColor.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_formats.h"

namespace {

// ---- Reference arithmetic ----------------------------------------------------------------------

struct RefTables {
    // Both tables are indexed by an 8-bit channel value and hold an 8-bit result: l2s encodes
    // linear to sRGB, s2l decodes sRGB to linear.
    uint32_t l2s[256], s2l[256];
    RefTables() {
        for (int i = 0; i < 256; ++i) {
            double x = i / 255.0;
            // In 8-bit steps the straight segment of the encoding curve covers just i = 0, since
            // 1/255 is already above 0.00304. The decoding curve below is straight up to i = 10,
            // so 6 gives 6 / 12.92 = 0.46 and rounds to 0, while 7 gives 0.54 and rounds to 1.
            double a = x <= 0.00304 ? 12.92 * x : 1.0556 * pow(x, 1.0 / 2.4) - 0.0556;
            double b = x <= 0.03928 ? x / 12.92 : pow((x + 0.0556) / 1.0556, 2.4);
            l2s[i] = (uint32_t)floor(255.0 * a + 0.5);
            s2l[i] = (uint32_t)floor(255.0 * b + 0.5);
        }
    }
};
// Filled during static initialisation and constant afterwards, so the reference functions can read
// it from any test.
const RefTables kRef;

// Widens a channel of the given bit count to 8 bits with a fixed-point factor that has 8 fraction
// bits. The factors are rounded up so that the largest value survives the truncating shift: for 5
// bits, 31 * 2106 = 65286, and 65286 >> 8 = 255. Widths without a case return v as it is, which
// suits 8 bits.
uint32_t RefWiden(uint32_t v, uint32_t bits) {
    switch (bits) {
        case 1: return (v * 65280) >> 8;
        case 4: return (v * 4352) >> 8;
        case 5: return (v * 2106) >> 8;
        case 6: return (v * 1037) >> 8;
        default: return v;
    }
}
// Divides by alpha through a reciprocal with 23 fraction bits, adding half a unit before the
// shift. The caller must rule out a == 0, which would divide by zero. Limiting v to a keeps the
// result within 255 even when a colour exceeds its alpha. For v = 64 and a = 128 the reciprocal is
// 16711680, and (64 * 16711680 + 4194304) >> 23 = 128.
uint32_t RefUnpremultiply(uint32_t v, uint32_t a) {
    uint32_t m = v < a ? v : a;
    return (uint32_t)(((uint64_t)m * ((255ull << 23) / a) + (1u << 22)) >> 23);
}
// Rounds to the nearest integer. An exact half cannot occur because 255 is odd: 128 * 128 / 255 =
// 64.25 gives 64.
uint32_t RefPremultiply(uint32_t v, uint32_t a) {
    return (uint32_t)floor(v * a / 255.0 + 0.5);
}
// The weights add up to 65536, so equal channels come back unchanged and white stays 255. Pure red
// gives 13933 * 255 >> 16 = 54. The inputs must be linear, which is why callers decode sRGB first.
uint32_t RefLuminance(uint32_t r, uint32_t g, uint32_t b) {
    return (13933 * r + 46871 * g + 4732 * b) >> 16;
}

// Formats grouped by the conversion rule they follow. C32 and C16 have separate colour channels;
// the other kinds hold one value per pixel.
enum Kind { C32, C16, LUM, A8, A4, A1, BW };

// The single-channel formats are told apart by code, because their table rows alone do not say
// which rule applies. Anything else that is not 32 bits wide counts as C16, so the argument has to
// be a real format code.
Kind KindOf(uint32_t format) {
    switch (format) {
        case VG_sL_8: case VG_lL_8: return LUM;
        case VG_A_8: return A8;
        case VG_A_4: return A4;
        case VG_A_1: return A1;
        case VG_BW_1: return BW;
        default: return PixelFormatTable[PixelFormatIndex(format)].bitsPerPixel == 32 ? C32 : C16;
    }
}

struct Fmt {
    uint32_t code;
    const PixelFormatDesc* d;
    Kind kind;
    bool alpha, linear, pre;
    // The flag bits are 1 for linear, 2 for premultiplied and 4 for alpha. Members are initialised
    // in declaration order, so d has to stay declared ahead of the three bools that read it.
    explicit Fmt(uint32_t c)
        : code(c), d(&PixelFormatTable[PixelFormatIndex(c)]), kind(KindOf(c)), alpha((d->flags & 4) != 0),
          linear((d->flags & 1) != 0), pre((d->flags & 2) != 0) {}
    // A width of 0 yields 0. The width must stay below 32 for the shift to be defined; the
    // channels here have at most 8 bits.
    uint32_t Field(uint32_t raw, uint32_t shift, uint32_t bits) const { return (raw >> shift) & ((1u << bits) - 1); }
};

// Straight 8-bit alpha of a source value (255 without alpha).
uint32_t RefSourceAlpha(const Fmt& s, uint32_t raw) {
    // Narrow alphas are stretched to the full range: the A4 value 9 becomes 153 and 15 becomes
    // 255. Luminance and BW pixels are opaque whatever their value.
    switch (s.kind) {
        case C32: return s.alpha ? s.Field(raw, s.d->shiftA, 8) : 255;
        case C16: return s.alpha ? RefWiden(s.Field(raw, s.d->shiftA, s.d->bitsA), s.d->bitsA) : 255;
        case A8: return raw;
        case A4: return raw * 17;
        case A1: return raw * 255;
        default: return 255;
    }
}

// Unpremultiplied linear luminance (the rule for 32- and 16-bit sources; others by the table).
uint32_t RefLinearLuminance(const Fmt& s, uint32_t raw) {
    uint32_t r, g, b;
    if (s.kind == C32) {
        r = s.Field(raw, s.d->shiftR, 8);
        g = s.Field(raw, s.d->shiftG, 8);
        b = s.Field(raw, s.d->shiftB, 8);
        if (s.pre) {
            uint32_t a = s.Field(raw, s.d->shiftA, 8);
            // With alpha 0 the original colour cannot be recovered, and the division below would
            // fail, so the pixel counts as black.
            if (a == 0) return 0;
            r = RefUnpremultiply(r, a);
            g = RefUnpremultiply(g, a);
            b = RefUnpremultiply(b, a);
        }
        // Decoding must follow the division by alpha, because premultiplication was applied to the
        // encoded values and the curve does not preserve products.
        if (!s.linear) { r = kRef.s2l[r]; g = kRef.s2l[g]; b = kRef.s2l[b]; }
        return RefLuminance(r, g, b);
    }
    if (s.kind == C16) {
        // There is no check of s.linear here: the 16-bit layouts are all sRGB, so their channels
        // are widened and then always decoded.
        r = kRef.s2l[RefWiden(s.Field(raw, s.d->shiftR, s.d->bitsR), s.d->bitsR)];
        g = kRef.s2l[RefWiden(s.Field(raw, s.d->shiftG, s.d->bitsG), s.d->bitsG)];
        b = kRef.s2l[RefWiden(s.Field(raw, s.d->shiftB, s.d->bitsB), s.d->bitsB)];
        return RefLuminance(r, g, b);
    }
    if (s.kind == LUM) return s.linear ? raw : kRef.s2l[raw];
    if (s.kind == BW) return raw * 255;
    return 255;  // alpha-only formats are white
}

// The a argument also lands in the unused byte of X formats, so callers decide what that byte
// holds.
uint32_t Pack32(const Fmt& f, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r << f.d->shiftR) | (g << f.d->shiftG) | (b << f.d->shiftB) | (a << f.d->shiftA);
}
// Channels are cut to their top bits, not rounded: 188 in a 5-bit channel becomes 188 >> 3 = 23. A
// 1-bit alpha is therefore set from 128 upwards.
uint32_t Pack16(const Fmt& f, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    uint32_t w = ((r >> (8 - f.d->bitsR)) << f.d->shiftR) | ((g >> (8 - f.d->bitsG)) << f.d->shiftG) |
                 ((b >> (8 - f.d->bitsB)) << f.d->shiftB);
    if (f.alpha) w |= (a >> (8 - f.d->bitsA)) << f.d->shiftA;
    return w;
}

// The destination value the rules give for one source value.
uint32_t RefConvert(const Fmt& s, const Fmt& d, uint32_t raw) {
    // An identical format is a plain copy, so even unused X bits and colours above their alpha
    // pass through unchanged.
    if (s.code == d.code) return raw;
    if (d.kind == C32) {
        switch (s.kind) {
            case C32: {
                // The same order and encoding also means a plain copy, unless the destination has
                // alpha and the source does not. In that case the X byte must be replaced by 255
                // further down.
                if (s.d->orderKind == d.d->orderKind && s.linear == d.linear && s.pre == d.pre && (!d.alpha || s.alpha))
                    return raw;
                // Alpha counts only if both formats have it. A premultiplied source going into an
                // X format thus uses 255, and dividing by 255 leaves the colour as stored:
                // 0x80402010 in lARGB_8888_PRE becomes 0xFF402010 in lXRGB_8888.
                uint32_t a = (s.alpha && d.alpha) ? s.Field(raw, s.d->shiftA, 8) : 255;
                uint32_t r = s.Field(raw, s.d->shiftR, 8), g = s.Field(raw, s.d->shiftG, 8),
                         b = s.Field(raw, s.d->shiftB, 8);
                // If only the channel order or the presence of alpha differs, the bytes are just
                // moved. Dividing by alpha and multiplying again would add rounding errors and
                // clamp colours above their alpha.
                if (s.linear != d.linear || s.pre != d.pre) {
                    if (s.pre) {
                        if (a == 0) return 0;
                        r = RefUnpremultiply(r, a); g = RefUnpremultiply(g, a); b = RefUnpremultiply(b, a);
                    }
                    // The transfer curve applies to straight colour, so it sits between
                    // unpremultiplying and premultiplying.
                    if (s.linear != d.linear) {
                        const uint32_t* t = s.linear ? kRef.l2s : kRef.s2l;
                        r = t[r]; g = t[g]; b = t[b];
                    }
                    if (d.pre) { r = RefPremultiply(r, a); g = RefPremultiply(g, a); b = RefPremultiply(b, a); }
                }
                return Pack32(d, r, g, b, a);
            }
            case C16: {
                uint32_t r = RefWiden(s.Field(raw, s.d->shiftR, s.d->bitsR), s.d->bitsR);
                uint32_t g = RefWiden(s.Field(raw, s.d->shiftG, s.d->bitsG), s.d->bitsG);
                uint32_t b = RefWiden(s.Field(raw, s.d->shiftB, s.d->bitsB), s.d->bitsB);
                uint32_t a = RefSourceAlpha(s, raw);
                // Decoding comes before premultiplying, for the same reason as with 32-bit
                // sources. No division by alpha is needed, since no 16-bit format is
                // premultiplied.
                if (d.linear) { r = kRef.s2l[r]; g = kRef.s2l[g]; b = kRef.s2l[b]; }
                if (d.pre) { r = RefPremultiply(r, a); g = RefPremultiply(g, a); b = RefPremultiply(b, a); }
                return Pack32(d, r, g, b, a);
            }
            case LUM: {
                // A luminance becomes an opaque grey. It goes through a table only when the
                // encodings differ, and premultiplying by 255 would change nothing.
                uint32_t v = raw;
                if (s.linear && !d.linear) v = kRef.l2s[v];
                if (!s.linear && d.linear) v = kRef.s2l[v];
                return Pack32(d, v, v, v, 255);
            }
            // A clear bit is opaque black, not zero: the alpha or X byte is still 255.
            case BW: return raw ? 0xFFFFFFFFu : 255u << d.d->shiftA;
            default: {
                uint32_t a = RefSourceAlpha(s, raw);
                // Alpha-only pixels are white, and white premultiplied by a is a itself. An X
                // destination receives the alpha in its unused byte.
                uint32_t c = d.pre ? a : 255;
                return Pack32(d, c, c, c, a);
            }
        }
    }
    if (d.kind == C16) {
        switch (s.kind) {
            case C32: {
                // Unlike the 32-bit case, the source's own alpha is used even when the destination
                // has none, so a premultiplied colour is always divided by its real alpha before
                // it is stored.
                uint32_t a = s.alpha ? s.Field(raw, s.d->shiftA, 8) : 255;
                uint32_t r = s.Field(raw, s.d->shiftR, 8), g = s.Field(raw, s.d->shiftG, 8),
                         b = s.Field(raw, s.d->shiftB, 8);
                if (s.pre) {
                    if (a == 0) return 0;
                    r = RefUnpremultiply(r, a); g = RefUnpremultiply(g, a); b = RefUnpremultiply(b, a);
                }
                if (s.linear) { r = kRef.l2s[r]; g = kRef.l2s[g]; b = kRef.l2s[b]; }
                return Pack16(d, r, g, b, a);
            }
            case C16: {
                // Converts straight from one channel width to the other, with the destination
                // width choosing the table row and the source width the column. A detour through 8
                // bits can give another result: a 4-bit 8 into 5 bits is 8 * 530 >> 8 = 16,
                // whereas widening gives 136 and 136 >> 3 = 17.
                auto depth = [](uint32_t v, uint32_t from, uint32_t to) {
                    return (v * ChannelDepthTable[to - 1][from - 1]) >> 8;
                };
                uint32_t w = (depth(s.Field(raw, s.d->shiftR, s.d->bitsR), s.d->bitsR, d.d->bitsR) << d.d->shiftR) |
                             (depth(s.Field(raw, s.d->shiftG, s.d->bitsG), s.d->bitsG, d.d->bitsG) << d.d->shiftG) |
                             (depth(s.Field(raw, s.d->shiftB, s.d->bitsB), s.d->bitsB, d.d->bitsB) << d.d->shiftB);
                if (d.alpha) {
                    // A source without alpha is opaque, which means all alpha bits set at the
                    // destination's width.
                    uint32_t a = s.alpha ? depth(s.Field(raw, s.d->shiftA, s.d->bitsA), s.d->bitsA, d.d->bitsA)
                                         : (1u << d.d->bitsA) - 1;
                    w |= a << d.d->shiftA;
                }
                return w;
            }
            case LUM: {
                uint32_t v = s.linear ? kRef.l2s[raw] : raw;
                return Pack16(d, v, v, v, 255);
            }
            // A clear bit keeps only the alpha field set, so opaque black is 0 in 565 but not in
            // formats with alpha.
            case BW: return raw ? 0xFFFFu : (d.alpha ? ((1u << d.d->bitsA) - 1) << d.d->shiftA : 0u);
            default: return Pack16(d, 255, 255, 255, RefSourceAlpha(s, raw));
        }
    }
    uint32_t a = RefSourceAlpha(s, raw);
    switch (d.kind) {
        case LUM: {
            // Equal codes returned at the top, so two luminance formats here have opposite
            // encodings and one table lookup is enough.
            if (s.kind == LUM) return s.linear ? kRef.l2s[raw] : kRef.s2l[raw];
            // Other sources pass through linear luminance, which is encoded again for sL_8. Alpha
            // is ignored apart from undoing premultiplication.
            uint32_t l = RefLinearLuminance(s, raw);
            return d.linear ? l : kRef.l2s[l];
        }
        case A8: return a;
        case A4:
            if (s.kind == C16) return a >> 4;
            // Adding 8 rounds to the nearest nibble: alpha 8 gives 16 / 17 = 0 and alpha 9 gives
            // 17 / 17 = 1.
            return (a + 8) / 17;
        case A1: return a >= 128 ? 1 : 0;
        // The threshold is applied to linear light, so pure red with a luminance of 54 gives a
        // clear bit.
        default: return RefLinearLuminance(s, raw) >= 128 ? 1 : 0;
    }
}

// ---- Raw addressing of test buffers -------------------------------------------------------------

uint32_t RawBits(const Fmt& f) {
    switch (f.d->bitsPerPixel) {
        case 32: return 32;
        case 16: return 16;
        case 8: return 8;
        case 4: return 4;
        default: return 1;
    }
}

uint32_t ReadRaw(const Fmt& f, const uint8_t* row, int64_t x) {
    // Pixels narrower than a byte are counted from the low bits up: pixel 5 is the high nibble of
    // byte 2 at 4 bits, and bit 5 of byte 0 at 1 bit. memcpy avoids any alignment demand on the
    // byte buffer.
    switch (f.d->bitsPerPixel) {
        case 32: { uint32_t v; memcpy(&v, row + x * 4, 4); return v; }
        case 16: { uint16_t v; memcpy(&v, row + x * 2, 2); return v; }
        case 8: return row[x];
        case 4: return (row[x / 2] >> ((x % 2) * 4)) & 15;
        default: return (row[x / 8] >> (x % 8)) & 1;
    }
}

void WriteRaw(const Fmt& f, uint8_t* row, int64_t x, uint32_t v) {
    // For narrow pixels the old bits are cleared before the new ones are merged, which preserves
    // the neighbours. The value must fit the pixel width, or its upper bits would spill into the
    // next pixel.
    switch (f.d->bitsPerPixel) {
        case 32: memcpy(row + x * 4, &v, 4); break;
        case 16: { uint16_t w = (uint16_t)v; memcpy(row + x * 2, &w, 2); break; }
        case 8: row[x] = (uint8_t)v; break;
        case 4: row[x / 2] = (uint8_t)((row[x / 2] & ~(15 << ((x % 2) * 4))) | (v << ((x % 2) * 4))); break;
        default: row[x / 8] = (uint8_t)((row[x / 8] & ~(1 << (x % 8))) | (v << (x % 8))); break;
    }
}

std::vector<uint32_t> AllFormats() {
    std::vector<uint32_t> formats;
    // A code holds the base layout in its low four bits and the channel-order group from bit 6 up.
    // Combinations that are not formats are filtered out, so Fmt never sees an empty table row.
    for (uint32_t group = 0; group < 4; ++group)
        for (uint32_t base = 0; base < 15; ++base)
            if (IsPixelFormat(base | (group << 6))) formats.push_back(base | (group << 6));
    return formats;
}

// A source value: random, with premultiplied 32-bit data kept valid (colour <= alpha) and the
// interesting alphas 0 and 255 frequent.
uint32_t RandomRaw(const Fmt& f, std::mt19937& rng) {
    uint32_t bits = RawBits(f);
    // 32 bits are handled apart because shifting 1u by 32 is undefined.
    uint32_t v = bits == 32 ? (uint32_t)rng() : (uint32_t)rng() & ((1u << bits) - 1);
    if (f.kind == C32) {
        uint32_t pick = rng() % 8;
        uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : (v >> f.d->shiftA) & 255;
        v = (v & ~(255u << f.d->shiftA)) | (a << f.d->shiftA);
        if (f.pre) {
            uint32_t shifts[3] = {f.d->shiftR, f.d->shiftG, f.d->shiftB};
            // The remainder by a + 1 limits each colour to 0..a, so alpha 0 forces the colour to
            // 0.
            for (uint32_t s : shifts) {
                uint32_t c = ((v >> s) & 255) % (a + 1);
                v = (v & ~(255u << s)) | (c << s);
            }
        }
    }
    return v;
}

class ConvertPairs : public ::testing::TestWithParam<uint32_t> {};

// Every destination format (the parameter) from every source format: odd offsets and widths so
// that sub-byte addressing and the untouched neighbour bits are exercised.
TEST_P(ConvertPairs, EverySourceFormatIntoThisDestination) {
    const Fmt d(GetParam());
    const int32_t width = 37, height = 3, sx = 5, sy = 1, dx = 3, dy = 2;
    // The seed depends on the destination code alone, so a failing case produces the same data on
    // every run.
    std::mt19937 rng(GetParam() * 7919u + 17u);
    for (uint32_t srcCode : AllFormats()) {
        const Fmt s(srcCode);
        SCOPED_TRACE(::testing::Message() << "src " << srcCode << " dst " << d.code);
        // Rows are rounded up to whole 32-bit words and then padded, by different amounts for
        // source and destination, so mixing up the strides shows. A 1-bit source row needs 42
        // bits, which gives 8 + 4 = 12 bytes.
        int32_t srcStride = (int32_t)(((sx + width) * RawBits(s) + 31) / 32 * 4) + 4;
        int32_t dstStride = (int32_t)(((dx + width) * RawBits(d) + 31) / 32 * 4) + 8;
        std::vector<uint8_t> src((size_t)srcStride * (sy + height));
        std::vector<uint8_t> dst((size_t)dstStride * (dy + height + 1));
        // Random background bytes make a stray write visible in the padding, in the rows around
        // the rectangle and in the bits beside it, because the whole buffer is compared at the
        // end.
        for (auto& b : dst) b = (uint8_t)rng();
        for (int32_t y = 0; y < sy + height; ++y)
            for (int32_t x = 0; x < sx + width; ++x) WriteRaw(s, &src[(size_t)y * srcStride], x, RandomRaw(s, rng));
        // Must be copied before the library call, so that everything outside the rectangle is
        // expected to keep its old content.
        std::vector<uint8_t> expected = dst;
        for (int32_t j = 0; j < height; ++j)
            for (int32_t i = 0; i < width; ++i)
                WriteRaw(d, &expected[(size_t)(dy + j) * dstStride], dx + i,
                         RefConvert(s, d, ReadRaw(s, &src[(size_t)(sy + j) * srcStride], sx + i)));
        PixelCopyConvert(dst.data(), (VGImageFormat)d.code, dstStride, dx, dy, src.data(), (VGImageFormat)s.code,
                         srcStride, sx, sy, width, height);
        int mismatches = 0;
        // Stops after five differing bytes per source format to keep a broken conversion from
        // flooding the log.
        for (size_t k = 0; k < dst.size() && mismatches < 5; ++k) {
            if (dst[k] != expected[k]) {
                ++mismatches;
                ADD_FAILURE() << "byte " << k << " got " << (int)dst[k] << " expected " << (int)expected[k];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllDestinations, ConvertPairs, ::testing::ValuesIn(AllFormats()));

// One pixel converted with the library; for compact edge cases.
uint32_t ConvertOne(uint32_t dstFormat, uint32_t srcFormat, uint32_t value) {
    uint8_t src[4] = {}, dst[4] = {};
    // Narrow formats read their pixel from the first bytes of src, so placing the value this way
    // relies on a little-endian machine.
    memcpy(src, &value, 4);
    PixelCopyConvert(dst, (VGImageFormat)dstFormat, 4, 0, 0, src, (VGImageFormat)srcFormat, 4, 0, 0, 1, 1);
    uint32_t out = 0;
    memcpy(&out, dst, 4);
    const PixelFormatDesc& d = PixelFormatTable[PixelFormatIndex(dstFormat)];
    // Drops everything above the pixel's own bits. At 32 bits there is nothing to drop, and the
    // shift would be undefined.
    if (d.bitsPerPixel < 32) out &= (1u << d.bitsPerPixel) - 1;
    return out;
}

TEST(PixelCopyConvert, StatedCases) {
    // Premultiplied alpha 0 gives 0.
    EXPECT_EQ(ConvertOne(VG_sARGB_8888, VG_sARGB_8888_PRE, 0x00102030u), 0u);
    EXPECT_EQ(ConvertOne(VG_sRGB_565, VG_sARGB_8888_PRE, 0x00102030u), 0u);
    // X to alpha: 255 whatever the unused byte; alpha to X copies unchanged.
    EXPECT_EQ(ConvertOne(VG_sARGB_8888, VG_sXRGB_8888, 0x12345678u), 0xFF345678u);
    EXPECT_EQ(ConvertOne(VG_sXRGB_8888, VG_sARGB_8888, 0x12345678u), 0x12345678u);
    // Linear premultiplied into linear X keeps the premultiplied colour with 255 in the X byte.
    EXPECT_EQ(ConvertOne(VG_lXRGB_8888, VG_lARGB_8888_PRE, 0x80402010u), 0xFF402010u);
    // ... and into 565 is unpremultiplied (and encoded) first: 0x40/0x80 -> 128 linear -> 188.
    uint32_t w565 = ConvertOne(VG_sRGB_565, VG_lARGB_8888_PRE, 0x80400000u);
    EXPECT_EQ(w565 >> 11, 188u >> 3);
    // 565 into 8888.
    EXPECT_EQ(ConvertOne(VG_sARGB_8888, VG_sRGB_565, 0xF800u), 0xFFFF0000u);
    EXPECT_EQ(ConvertOne(VG_sARGB_8888, VG_sRGB_565, 0x07E0u), 0xFF00FF00u);
    EXPECT_EQ(ConvertOne(VG_sARGB_8888, VG_sRGB_565, 0x0800u), 0xFF080000u);
    // 4444 into 565: red 15 becomes 31, green 15 becomes 63.
    EXPECT_EQ(ConvertOne(VG_sRGB_565, VG_sRGBA_4444, 0xFF00u), 0xFFE0u);
    // A_4 into A_1 and A_8.
    EXPECT_EQ(ConvertOne(VG_A_1, VG_A_4, 7), 0u);
    // The A_4 values widen to 7 * 17 = 119 and 8 * 17 = 136, on either side of the threshold of
    // 128.
    EXPECT_EQ(ConvertOne(VG_A_1, VG_A_4, 8), 1u);
    EXPECT_EQ(ConvertOne(VG_A_8, VG_A_4, 9), 153u);
    // BW_1 into sL_8 and A_8.
    EXPECT_EQ(ConvertOne(VG_sL_8, VG_BW_1, 1), 255u);
    EXPECT_EQ(ConvertOne(VG_sL_8, VG_BW_1, 0), 0u);
    EXPECT_EQ(ConvertOne(VG_A_8, VG_BW_1, 0), 255u);
    // Pure linear red into lL_8 is 54, into BW_1 a clear bit.
    EXPECT_EQ(ConvertOne(VG_lL_8, VG_lARGB_8888, 0xFFFF0000u), 54u);
    EXPECT_EQ(ConvertOne(VG_BW_1, VG_lARGB_8888, 0xFFFF0000u), 0u);
}

TEST(PixelCopyConvert, NegativeStrideFlipsRows) {
    uint32_t src[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    uint32_t dst[3][2] = {};
    // The pointer names the last row in memory and the stride steps back 8 bytes, two pixels, per
    // row. Source row 0 lands in dst[2] and source row 2 in dst[0].
    PixelCopyConvert(&dst[2][0], VG_sARGB_8888, -8, 0, 0, src, VG_sARGB_8888, 8, 0, 0, 2, 3);
    EXPECT_EQ(dst[0][0], 5u);
    EXPECT_EQ(dst[0][1], 6u);
    EXPECT_EQ(dst[2][0], 1u);
    EXPECT_EQ(dst[2][1], 2u);
    // The same through the per-pixel path (a different format).
    uint32_t flipped[3][2] = {};
    PixelCopyConvert(&flipped[2][0], VG_sRGBA_8888, -8, 0, 0, src, VG_sARGB_8888, 8, 0, 0, 2, 3);
    EXPECT_EQ(flipped[0][1], ConvertOne(VG_sRGBA_8888, VG_sARGB_8888, 6));
    EXPECT_EQ(flipped[2][0], ConvertOne(VG_sRGBA_8888, VG_sARGB_8888, 1));
}

TEST(PixelCopyConvert, NothingWrittenForEmptyRectanglesOrNonFormats) {
    uint32_t src[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    uint32_t dst[4] = {7, 7, 7, 7};
    PixelCopyConvert(dst, VG_sRGBA_8888, 16, 0, 0, src, VG_sARGB_8888, 16, 0, 0, 0, 1);
    PixelCopyConvert(dst, VG_sRGBA_8888, 16, 0, 0, src, VG_sARGB_8888, 16, 0, 0, 4, 0);
    // 67 is base 3 in the ARGB group, a 565 layout that does not exist there, so its table row is
    // empty.
    PixelCopyConvert(dst, (VGImageFormat)67, 16, 0, 0, src, VG_sARGB_8888, 16, 0, 0, 4, 1);
    PixelCopyConvert(dst, VG_sARGB_8888, 16, 0, 0, src, (VGImageFormat)67, 16, 0, 0, 4, 1);
    // 15 lies one past the last base layout, 14, and must be refused even though its index leads
    // to the row of a real format.
    PixelCopyConvert(dst, VG_sARGB_8888, 16, 0, 0, src, (VGImageFormat)15, 16, 0, 0, 4, 1);
    for (uint32_t v : dst) EXPECT_EQ(v, 7u);
}

TEST(PixelCopyConvert, OneBitDestinationKeepsBitsBeforeTheRectangle) {
    uint8_t src[1] = {0xFF};
    uint8_t dst[2] = {0x00, 0x00};
    PixelCopyConvert(dst, VG_A_1, 2, 3, 0, src, VG_A_8, 1, 0, 0, 1, 1);
    EXPECT_EQ(dst[0], 0x08);
    uint8_t ones[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    dst[0] = 0x05;
    dst[1] = 0xF0;
    PixelCopyConvert(dst, VG_BW_1, 2, 3, 0, ones, VG_sL_8, 8, 0, 0, 5, 1);
    EXPECT_EQ(dst[0], 0xFD);  // bits 0..2 kept (0b101), bits 3..7 set
    EXPECT_EQ(dst[1], 0xF0);  // untouched
}

TEST(PackColor, RoundsConvertsAndPremultiplies) {
    const float orange[4] = {1.0f, 0.5f, 0.0f, 0.5f};
    // 0.5 * 255 = 127.5 rounds up to 128, or 0x80.
    EXPECT_EQ(PackColor(orange, PixelFormatIndex(VG_sARGB_8888)), 0x80FF8000u);
    // Premultiplying works on the rounded bytes: 255 * 128 / 255 = 128 and 128 * 128 / 255 rounds
    // to 64, hence 0x80, 0x40 and 0.
    EXPECT_EQ(PackColor(orange, PixelFormatIndex(VG_sARGB_8888_PRE)), 0x80804000u);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    EXPECT_EQ(PackColor(grey, PixelFormatIndex(VG_lARGB_8888)), 0xFF373737u);
    // Other channel orders and the X byte.
    EXPECT_EQ(PackColor(orange, PixelFormatIndex(VG_sRGBA_8888)), 0xFF800080u);
    // The X byte carries the colour's alpha, 0x80, rather than 255.
    EXPECT_EQ(PackColor(orange, PixelFormatIndex(VG_sXBGR_8888)), 0x800080FFu);
    // Out-of-range components are clamped, NaN reads as 0.
    const float wild[4] = {2.0f, -1.0f, NAN, 1.0f};
    EXPECT_EQ(PackColor(wild, PixelFormatIndex(VG_sARGB_8888)), 0xFFFF0000u);
}

// The pair that every fill packs takes the channels' rounding once: each of its two results is
// PackColor's for that format, for every pair of formats and colours at and beyond the limits.
TEST(PackColor, PairMatchesTwoSinglePacks) {
    // Several values fall on or near a rounding tie, such as 1/510, which scales to 0.5, where two
    // separate rounding paths would be most likely to disagree.
    const float values[] = {0.0f, -0.0f, 1.0f / 510.0f, 0.25f, 0.5f, 0.5f / 255.0f, 127.5f / 255.0f, 0.999f,
                            1.0f, 1.5f, -0.25f, NAN, INFINITY, -INFINITY};
    const uint32_t valueCount = sizeof(values) / sizeof(values[0]);
    for (uint32_t v = 0; v < valueCount * 4; ++v) {
        const float rgba[4] = {values[v % valueCount], values[(v * 7 + 3) % valueCount],
                               values[(v * 5 + 1) % valueCount], values[(v / 4 + v) % valueCount]};
        // These are table row numbers, not format codes, and a == b is included.
        for (uint32_t a = 0; a < PIXEL_FORMAT_COUNT; ++a) {
            for (uint32_t b = 0; b < PIXEL_FORMAT_COUNT; ++b) {
                uint32_t first = 0, second = 0;
                PackColorPair(rgba, a, b, &first, &second);
                ASSERT_EQ(first, PackColor(rgba, a)) << v << " " << a << " " << b;
                ASSERT_EQ(second, PackColor(rgba, b)) << v << " " << a << " " << b;
            }
        }
    }
}

}  // namespace
