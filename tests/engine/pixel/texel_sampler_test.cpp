// Texel samplers of every format class against a reference model written from the sampling
// rules (tiling by plain modular arithmetic, per-channel filtering, the colour pipeline), plus
// the documented edge values.
#include "engine/pixel/texel_sampler.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "engine/base/pixel_formats.h"
#include "engine/pixel/texel_sampler_mono.h"
#include "support/image_rig.h"

namespace {

// These codes are the source formats for the comparison test, and the 32-bit ones among them also
// serve as destinations. A format added to the table must be listed here to be compared with the
// reference.
const uint32_t kAllFormats[] = {
    VG_sRGBX_8888,     VG_sRGBA_8888,     VG_sRGBA_8888_PRE, VG_sRGB_565,       VG_sRGBA_5551,     VG_sRGBA_4444,
    VG_sL_8,           VG_lRGBX_8888,     VG_lRGBA_8888,     VG_lRGBA_8888_PRE, VG_lL_8,           VG_A_8,
    VG_BW_1,           VG_A_1,            VG_A_4,            VG_sXRGB_8888,     VG_sARGB_8888,     VG_sARGB_8888_PRE,
    VG_sARGB_1555,     VG_sARGB_4444,     VG_lXRGB_8888,     VG_lARGB_8888,     VG_lARGB_8888_PRE, VG_sBGRX_8888,
    VG_sBGRA_8888,     VG_sBGRA_8888_PRE, VG_sBGR_565,       VG_sBGRA_5551,     VG_sBGRA_4444,     VG_lBGRX_8888,
    VG_lBGRA_8888,     VG_lBGRA_8888_PRE, VG_sXBGR_8888,     VG_sABGR_8888,     VG_sABGR_8888_PRE, VG_sABGR_1555,
    VG_sABGR_4444,     VG_lXBGR_8888,     VG_lABGR_8888,     VG_lABGR_8888_PRE};

// The sixteen 32-bit destination formats with 8-bit channels.
std::vector<uint32_t> DestinationFormats() {
    std::vector<uint32_t> out;
    for (uint32_t f : kAllFormats) {
        const PixelFormatDesc& d = PixelFormatTable[PixelFormatIndex(f)];
        // Formats without an alpha channel pass this test too, so X layouts also occur as
        // destinations.
        if (d.bitsPerPixel == 32) out.push_back(f);
    }
    return out;
}

const PixelFormatDesc& Desc(uint32_t format) {
    return PixelFormatTable[PixelFormatIndex(format)];
}

const uint32_t kTilings[] = {VG_TILE_FILL, VG_TILE_PAD, VG_TILE_REPEAT, VG_TILE_REFLECT};

// ---- Reference model ----------------------------------------------------------------------------

int64_t Mod(int64_t x, int64_t n) {
    // The first remainder can be negative because C++ division truncates, and adding n before the
    // second brings it into 0..n-1. For x = -1 and n = 5 the steps give -1, 4, 4.
    return ((x % n) + n) % n;
}

// Tiled index, or -1 when the fill value stands for the texel.
int64_t RefTile(int64_t x, int64_t n, uint32_t mode) {
    // A coordinate inside the image is returned before the mode is looked at, so the tiling mode
    // affects outside coordinates only.
    if (x >= 0 && x < n) return x;
    switch (mode) {
        case VG_TILE_PAD: return x < 0 ? 0 : n - 1;
        case VG_TILE_REPEAT: return Mod(x, n);
        case VG_TILE_REFLECT: {
            // The pattern repeats after 2n columns: n forward, then n backward, with the edge
            // texel appearing twice in a row. For n = 3, column 3 gives m = 3 and reads 2, while
            // column -1 gives m = 5 and reads 0.
            int64_t m = Mod(x, 2 * n);
            return m < n ? m : 2 * n - 1 - m;
        }
        // VG_TILE_FILL ends here. The -1 cannot be mistaken for an index, because the other modes
        // return 0..n-1.
        default: return -1;
    }
}

// Channels are held in R, G, B, A order whatever the packed layout, and are signed so that the
// filter can take differences that go below zero.
struct Rgba {
    int32_t c[4];  // R, G, B, A
};

// Each factor is a scale with 8 fraction bits, and the result is cut, not rounded. The largest
// input still reaches 255: 31 * 2106 = 65286, and 65286 >> 8 = 255. In the middle of the range,
// 5-bit 16 gives 33696 >> 8 = 131 and 6-bit 32 gives 33184 >> 8 = 129.
int32_t Widen(uint32_t n, uint32_t bits) {
    switch (bits) {
        case 1: return (int32_t)((n * 65280u) >> 8);
        case 4: return (int32_t)((n * 4352u) >> 8);
        case 5: return (int32_t)((n * 2106u) >> 8);
        case 6: return (int32_t)((n * 1037u) >> 8);
        default: return (int32_t)n;
    }
}

// Channels of a packed word of `format` (16- or 32-bit), widened to 8 bits; a missing alpha is 255.
Rgba DecodeWord(uint32_t word, uint32_t format) {
    const PixelFormatDesc& d = Desc(format);
    const uint32_t shifts[4] = {d.shiftR, d.shiftG, d.shiftB, d.shiftA};
    const uint32_t bits[4] = {d.bitsR, d.bitsG, d.bitsB, d.bitsA};
    Rgba out;
    for (int i = 0; i < 4; ++i) {
        // Zero bits means that the channel does not exist, so the unused byte of an X format is
        // not read. Eight-bit channels pass through Widen unchanged.
        out.c[i] = bits[i] == 0 ? 255 : Widen((word >> shifts[i]) & ((1u << bits[i]) - 1u), bits[i]);
    }
    return out;
}

bool IsMono(uint32_t format) {
    return Desc(format).bitsPerPixel <= 8;
}

// Mono texel value in 8 bits.
int32_t MonoValue(uint32_t raw, uint32_t format) {
    switch (Desc(format).bitsPerPixel) {
        case 8: return (int32_t)raw;
        // Multiplying by 17 repeats the nibble in both halves of the byte, so 9 becomes 0x99 = 153
        // and 15 becomes 255.
        case 4: return (int32_t)raw * 17;
        default: return raw ? 255 : 0;
    }
}

// Channels of texel (x, y) before filtering; mono formats give the value in every channel.
Rgba RefTexel(const TestImage& img, int64_t x, int64_t y, uint32_t mode, uint32_t fill) {
    uint32_t format = img.image.format;
    int64_t tx = RefTile(x, img.image.width, mode);
    int64_t ty = RefTile(y, img.image.height, mode);
    // One axis outside the image is enough to replace the whole texel with the fill value.
    bool useFill = tx < 0 || ty < 0;
    const PixelFormatDesc& d = Desc(format);
    if (IsMono(format)) {
        int32_t v;
        if (useFill) {
            uint32_t low = fill & 255u;
            // A mono format takes only the lowest 8, 4 or 1 bits of the fill, whatever the column.
            // A fill of 0x1234 is therefore 0x34 to an 8-bit format and nibble 4, or 68, to a
            // 4-bit one.
            v = d.bitsPerPixel == 8 ? (int32_t)low : d.bitsPerPixel == 4 ? (int32_t)(low & 15) * 17 : (low & 1) ? 255 : 0;
        } else {
            v = MonoValue(img.Get((int32_t)tx, (int32_t)ty), format);
        }
        return Rgba{{v, v, v, v}};
    }
    if (!useFill) return DecodeWord(img.Get((int32_t)tx, (int32_t)ty), format);
    if (d.bitsPerPixel == 32) return DecodeWord(fill, format);
    // The fill for a 16-bit image is a 32-bit word with 8-bit channels, not a packed 16-bit texel.
    // It has just two readings: ARGB for the ARGB and ABGR orders, and RGBA for the others. This
    // matches the selector, which has two 16-bit samplers.
    bool argbOrder = d.orderKind == PIXEL_ORDER_ARGB || d.orderKind == PIXEL_ORDER_ABGR;
    return DecodeWord(fill, argbOrder ? VG_sARGB_8888 : VG_sRGBA_8888);
}

int32_t FloorShift8(int32_t x) {
    // Negative values must round down, not toward zero. Going from 255 to 0 at weight 128 gives
    // -32640 / 256 = -127.5, which floors to -128 and leaves 127. Truncation would leave 128, and
    // the blend would then depend on which texel is on the left.
    return (int32_t)floor(x / 256.0);
}

int32_t Clamp(int64_t v, int64_t lo, int64_t hi) {
    return (int32_t)(v < lo ? lo : v > hi ? hi : v);
}

int32_t RoundDiv(int64_t num, int64_t den) {
    // Adding 0.5 before the floor rounds to nearest, so 200 under alpha 128 is 25600 / 255 =
    // 100.39 and becomes 100.
    return (int32_t)floor((double)num / (double)den + 0.5);
}

// The exactly rounded straight value of premultiplied v under alpha a (v limited to a).
int32_t RefUnpremultiply(int32_t v, int32_t a) {
    // The limit keeps the result within 0..255 even for colour above alpha, which matters because
    // the result is used as an index into the colour space tables. With alpha 0 it also turns v
    // into 0, so the result is 0 whatever the table holds there.
    if (v > a) v = a;
    // The product carries 23 fraction bits, and adding 1 << 22, which is one half, rounds it to
    // nearest. The 64-bit type keeps the product from overflowing.
    return (int32_t)(((uint64_t)v * UnpremultiplyTable[a] + (1u << 22)) >> 23);
}

int32_t RefPremultiply(int32_t v, int32_t a) {
    return RoundDiv((int64_t)v * a, 255);
}

int32_t Div(int64_t a, int64_t b) {  // truncating
    // Rounding toward zero differs from rounding down only for negative quotients, and the callers
    // clamp those to 0 in the end.
    return (int32_t)(a / b);
}

// The order of steps is part of the expected result: fetch, filter the stored channel values,
// apply the colour transform, convert colour space and premultiplication, then pack. Filtering
// works on the values as stored, so premultiplied texels are blended premultiplied and sRGB texels
// are blended in sRGB.
uint32_t RefSample(const TestImage& img, int32_t u, int32_t v, uint32_t mode, uint32_t fill, bool bilinear,
                   uint32_t dstFormat, const int32_t* transform) {
    uint32_t format = img.image.format;
    const PixelFormatDesc& src = Desc(format);
    const PixelFormatDesc& dst = Desc(dstFormat);
    Rgba t;
    if (!bilinear) {
        // The floor puts u = -1 in column -1, where integer division would give column 0 and hide
        // the tiling at the left and top edges.
        t = RefTexel(img, (int64_t)floor(u / 65536.0), (int64_t)floor(v / 65536.0), mode, fill);
    } else {
        // The position is measured from texel centres in 32-bit arithmetic (wrapping).
        int64_t du = (int32_t)((uint32_t)u - 32768u), dv = (int32_t)((uint32_t)v - 32768u);
        // The floor makes x0 the texel whose centre lies at or left of the position, also for
        // negative positions. With u = 0, du is -32768, so x0 is -1 and the position lies halfway
        // between columns -1 and 0.
        int64_t x0 = (int64_t)floor(du / 65536.0), y0 = (int64_t)floor(dv / 65536.0);
        // The weight keeps the top 8 of 16 fraction bits, so it runs from 0 to 255 and the right
        // or lower texel does not reach full weight. Halfway, 32768 >> 8 gives 128.
        int32_t fx = (int32_t)((du - x0 * 65536) >> 8), fy = (int32_t)((dv - y0 * 65536) >> 8);
        // Each of the four neighbours is tiled on its own, so at an edge some can come from the
        // image while others are the fill value or a wrapped texel.
        Rgba a = RefTexel(img, x0, y0, mode, fill), b = RefTexel(img, x0 + 1, y0, mode, fill);
        Rgba c = RefTexel(img, x0, y0 + 1, mode, fill), d = RefTexel(img, x0 + 1, y0 + 1, mode, fill);
        for (int i = 0; i < 4; ++i) {
            // Rows are blended first and then the two results, with a floor after each step.
            // Blending columns first, or rounding once at the end, could change the last digit.
            int32_t top = a.c[i] + FloorShift8((b.c[i] - a.c[i]) * fx);
            int32_t bottom = c.c[i] + FloorShift8((d.c[i] - c.c[i]) * fx);
            t.c[i] = top + FloorShift8((bottom - top) * fy);
        }
    }
    int32_t r, g, b, a;
    // Bit 1 of the flags marks linear colour and bit 2 premultiplied colour. Bit 4, tested further
    // down, marks a format that has alpha.
    bool srcLinear = src.flags & 1, srcPre = src.flags & 2;
    bool dstLinear = dst.flags & 1, dstPre = dst.flags & 2;
    if (IsMono(format)) {
        bool alphaOnly = format == VG_A_8 || format == VG_A_4 || format == VG_A_1;
        // RefTexel put the same value in all four channels and each was filtered alike, so any one
        // of them would do.
        int32_t value = t.c[0];
        if (alphaOnly) {
            // An alpha-only texel is white with the texel value as alpha, while a luminance texel
            // is an opaque grey.
            r = g = b = 255;
            a = value;
        } else {
            r = g = b = value;
            a = 255;
        }
        int32_t ch[4] = {r, g, b, a};
        // Scale and bias both count 16384 as one unit, with the bias in 8-bit colour steps: a bias
        // of 1048576 adds 64.
        if (transform)
            for (int i = 0; i < 4; ++i) ch[i] = Clamp(Div((int64_t)ch[i] * transform[i] + transform[4 + i], 16384), 0, 255);
        for (int i = 0; i < 3; ++i) {
            if (alphaOnly) {
                // The white of an alpha-only format counts as linear colour. Untransformed, 255 is
                // the same in both spaces, but a transform that halves it to 127 gives 187 in an
                // sRGB destination.
                if (!dstLinear) ch[i] = (int32_t)LinearToSrgbTable[ch[i]];
            } else if (srcLinear != dstLinear) {
                ch[i] = (int32_t)(srcLinear ? LinearToSrgbTable[ch[i]] : SrgbToLinearTable[ch[i]]);
            }
            // Premultiplication comes after the colour space step and uses the transformed alpha,
            // which this loop leaves alone.
            if (dstPre) ch[i] = RefPremultiply(ch[i], ch[3]);
        }
        return ((uint32_t)ch[0] << dst.shiftR) | ((uint32_t)ch[1] << dst.shiftG) | ((uint32_t)ch[2] << dst.shiftB) |
               ((uint32_t)ch[3] << dst.shiftA);
    }
    r = t.c[0], g = t.c[1], b = t.c[2], a = t.c[3];
    // This matters for 16-bit formats without alpha: their fill value is decoded through a 32-bit
    // layout that does have alpha, and that alpha must not get through.
    if (!(src.flags & 4)) a = 255;
    int32_t ch[4] = {r, g, b, a};
    if (transform) {
        if (!srcPre) {
            for (int i = 0; i < 4; ++i) ch[i] = Clamp(Div((int64_t)ch[i] * transform[i] + transform[4 + i], 16384), 0, 255);
        } else {
            // Alpha is transformed first because the colours are multiplied by the new alpha and
            // limited to it.
            int32_t alpha = Clamp(Div((int64_t)a * transform[3] + transform[7], 16384), 0, 255);
            for (int i = 0; i < 3; ++i) {
                // Scale and bias apply to straight colour, so the old alpha is divided out first.
                // With alpha 0 the colour counts as 0, yet a bias can still give it a value.
                int32_t ks = a > 0 ? RefUnpremultiply(ch[i], a) : 0;
                int32_t k = Div((int64_t)ks * transform[i] + transform[4 + i], 16384);
                // k is not limited beforehand, since the clamp to alpha does that: k = 400 with
                // alpha 100 gives 156 and ends as 100. This product is truncated, whereas
                // RefPremultiply rounds.
                ch[i] = Clamp(Div((int64_t)k * alpha, 255), 0, alpha);
            }
            ch[3] = alpha;
        }
    }
    // When both properties agree, the channels pass through untouched, which avoids the rounding
    // loss of dividing by alpha and multiplying again.
    if (srcLinear != dstLinear || srcPre != dstPre) {
        // The colour space tables are applied to straight colour, so premultiplied data is divided
        // by alpha first, even when the destination is premultiplied too.
        if (srcPre) {
            // Without alpha there is no straight colour to recover, so the whole word is 0 for
            // every destination.
            if (ch[3] == 0) return 0;
            for (int i = 0; i < 3; ++i) ch[i] = RefUnpremultiply(ch[i], ch[3]);
        }
        if (srcLinear != dstLinear)
            for (int i = 0; i < 3; ++i) ch[i] = (int32_t)(srcLinear ? LinearToSrgbTable[ch[i]] : SrgbToLinearTable[ch[i]]);
        if (dstPre)
            for (int i = 0; i < 3; ++i) ch[i] = RefPremultiply(ch[i], ch[3]);
    }
    return ((uint32_t)ch[0] << dst.shiftR) | ((uint32_t)ch[1] << dst.shiftG) | ((uint32_t)ch[2] << dst.shiftB) |
           ((uint32_t)ch[3] << dst.shiftA);
}

// Fills an image with random texels; premultiplied formats get valid data (colour <= alpha).
void FillRandom(TestImage& img, TestRandom& random) {
    const PixelFormatDesc& d = Desc(img.image.format);
    for (int32_t y = 0; y < img.image.height; ++y) {
        for (int32_t x = 0; x < img.image.width; ++x) {
            uint32_t value = random.Next();
            if (d.flags & 2) {
                // The channels are drawn as ARGB and then moved to the format's own shifts, so
                // that colour stays within alpha in any channel order.
                uint32_t argb = RandomPremultipliedArgb(random);
                uint32_t ch[4] = {(argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24};
                value = (ch[0] << d.shiftR) | (ch[1] << d.shiftG) | (ch[2] << d.shiftB) | (ch[3] << d.shiftA);
            }
            img.Set(x, y, value);
        }
    }
}

// The fill value in the sampler's texel form, for a random opaque-or-not colour.
uint32_t RandomFill(const TestImage& img, TestRandom& random) {
    const PixelFormatDesc& d = Desc(img.image.format);
    // Colour has to stay within alpha only when the fill is itself a premultiplied 32-bit texel.
    // 16-bit formats fall through to a plain random word.
    if (d.bitsPerPixel == 32 && (d.flags & 2)) {
        uint32_t argb = RandomPremultipliedArgb(random);
        uint32_t ch[4] = {(argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24};
        return (ch[0] << d.shiftR) | (ch[1] << d.shiftG) | (ch[2] << d.shiftB) | (ch[3] << d.shiftA);
    }
    if (d.bitsPerPixel == 4) {
        uint32_t n = random.Next() & 15;
        // The nibble is repeated so that the fill means the same texel whichever half is read. The
        // single-bit case sets all eight bits alike for the same reason.
        return (n << 4) | n;
    }
    if (d.bitsPerPixel == 1) return (random.Next() & 1) ? 0xFF : 0;
    return random.Next();
}

void Prepare(ImageSampler* s, TexelSampler* fn, TestImage& img, uint32_t mode, bool bilinear, uint32_t fill,
             uint32_t dstFormat, const int32_t* transform) {
    // Clearing comes first, because the selector then writes its own fields and a null
    // colorTransformPtr is what stands for no transform.
    memset(s, 0, sizeof(*s));
    *fn = SelectImageSampler(s, &img.image, mode, bilinear);
    s->tileFillValue = fill;
    s->dstFormatIndex = PixelFormatIndex(dstFormat);
    s->dstFormatFlags = Desc(dstFormat).flags;
    if (transform) {
        memcpy(s->colorTransform, transform, sizeof(s->colorTransform));
        // The pointer refers to the array inside the same sampler, so a copy of the struct would
        // still point into the original.
        s->colorTransformPtr = s->colorTransform;
    }
}

// Only the position changes between calls, so one Prepare serves any number of samples as long as
// the image stays alive.
uint32_t SampleAt(ImageSampler* s, TexelSampler fn, int32_t u, int32_t v) {
    s->u = u;
    s->v = v;
    return fn(s);
}

// ---- Tests ----------------------------------------------------------------------------------------

TEST(TexelSampler, SelectorChoosesByDepthAndOrderAndFillsOnlyItsFields) {
    struct Case {
        uint32_t format;
        TexelSampler expected;
    } cases[] = {
        {VG_sRGBA_8888, SampleImage32RGBA},  {VG_lRGBX_8888, SampleImage32RGBA},  {VG_sABGR_8888_PRE, SampleImage32ABGR},
        {VG_sARGB_8888, SampleImage32ARGB},  {VG_lBGRA_8888, SampleImage32BGRA},  {VG_sRGB_565, SampleImage16RGBA},
        {VG_sBGRA_4444, SampleImage16RGBA},  {VG_sARGB_1555, SampleImage16ARGB},  {VG_sABGR_4444, SampleImage16ARGB},
        {VG_sL_8, SampleImage8},             {VG_A_8, SampleImage8},              {VG_A_4, SampleImage4},
        {VG_A_1, SampleImage1},              {VG_BW_1, SampleImage1},
    };
    for (const Case& c : cases) {
        TestImage img(c.format, 3, 2);
        ImageSampler s;
        // The 0xAB pattern shows which fields the selector writes: a field that it leaves alone
        // still reads 0xABABABAB afterwards.
        memset(&s, 0xAB, sizeof(s));
        TexelSampler fn = SelectImageSampler(&s, &img.image, VG_TILE_REFLECT, true);
        EXPECT_EQ(fn, c.expected) << c.format;
        EXPECT_EQ(s.image, &img.image);
        EXPECT_EQ(s.srcFormatIndex, PixelFormatIndex(c.format));
        EXPECT_EQ(s.srcFormatFlags, Desc(c.format).flags);
        EXPECT_EQ(s.tilingMode, (uint32_t)VG_TILE_REFLECT);
        EXPECT_EQ(s.bilinear, 1);
        EXPECT_EQ(s.tileFillValue, 0xABABABABu);  // not touched
        EXPECT_EQ(s.u, (int32_t)0xABABABAB);
    }
}

// An image whose format code is not a format (a destroyed image carries IMAGE_FORMAT_INVALID,
// whose row index lies one past the table) gets the sampler that reads nothing, and the selector
// does not read the format table for it.
TEST(TexelSampler, SelectorRefusesCodesThatAreNotFormats) {
    TestImage img(VG_sRGBA_8888, 3, 2);
    img.Set(0, 0, 0xFFFFFFFFu);
    for (uint32_t code : {(uint32_t)IMAGE_FORMAT_INVALID, 15u, 0xCFu, 0x100u}) {
        img.image.format = code;
        ImageSampler s;
        memset(&s, 0xAB, sizeof(s));
        TexelSampler fn = SelectImageSampler(&s, &img.image, VG_TILE_PAD, false);
        ASSERT_NE(fn, nullptr) << code;
        // The index falls back to row 0, so later table lookups through it stay within the table.
        EXPECT_EQ(s.srcFormatIndex, 0u) << code;
        EXPECT_EQ(s.srcFormatFlags, 0u) << code;
        s.u = s.v = 0x8000;
        EXPECT_EQ(fn(&s), 0u) << code;
    }
    img.image.format = VG_sRGBA_8888;  // freed as the format it was made with
}

// Every source format, every tiling mode, nearest and bilinear, every 32-bit destination, with
// and without a colour transform, at random positions around and inside the image; one image
// size whose sides are powers of two and one whose sides are not.
TEST(TexelSampler, EveryFormatAndTilingMatchesTheReference) {
    std::vector<uint32_t> destinations = DestinationFormats();
    TestRandom random(7);
    const int32_t sizes[2][2] = {{4, 2}, {5, 3}};
    for (uint32_t format : kAllFormats) {
        for (const auto& size : sizes) {
            TestImage img(format, size[0], size[1]);
            FillRandom(img, random);
            for (uint32_t mode : kTilings) {
                for (int bilinear = 0; bilinear < 2; ++bilinear) {
                    for (int pass = 0; pass < 6; ++pass) {
                        // Each pass draws one destination at random, so a given combination of
                        // format, size, mode and filter meets six draws, not the complete list.
                        uint32_t dstFormat = destinations[random.Next() % destinations.size()];
                        int32_t transform[8];
                        // Passes 2 and 5 use the transform; the other four run without it.
                        bool withTransform = pass % 3 == 2;
                        // Scales run from about -1.2 to 2.4 and biases up to about 36 colour steps
                        // either way, so results pass both ends of 0..255 and the clamps are
                        // exercised.
                        for (int i = 0; i < 4; ++i) transform[i] = random.Range(-20000, 40000);
                        for (int i = 4; i < 8; ++i) transform[i] = random.Range(-600000, 600000);
                        uint32_t fill = RandomFill(img, random);
                        ImageSampler s;
                        TexelSampler fn;
                        Prepare(&s, &fn, img, mode, bilinear != 0, fill, dstFormat, withTransform ? transform : nullptr);
                        for (int k = 0; k < 24; ++k) {
                            // Positions reach three image sizes beyond each side, which is more
                            // than one full period of REFLECT, two sizes long.
                            int32_t u = random.Range(-3 * size[0] * 65536, 4 * size[0] * 65536);
                            int32_t v = random.Range(-3 * size[1] * 65536, 4 * size[1] * 65536);
                            uint32_t expected = RefSample(img, u, v, mode, fill, bilinear != 0, dstFormat,
                                                          withTransform ? transform : nullptr);
                            ASSERT_EQ(SampleAt(&s, fn, u, v), expected)
                                << "format " << format << " dst " << dstFormat << " mode " << mode << " bilinear "
                                << bilinear << " u " << u << " v " << v << " transform " << withTransform;
                        }
                    }
                }
            }
        }
    }
}

TEST(TexelSampler, BilinearAtTexelCentresReturnsTheTexel) {
    TestImage img(VG_sARGB_8888, 3, 2);
    img.Set(0, 0, 0x80402010u);
    img.Set(1, 0, 0xFF00FF00u);
    ImageSampler s;
    TexelSampler fn;
    Prepare(&s, &fn, img, VG_TILE_PAD, true, 0, VG_sARGB_8888, nullptr);
    // At 0x8000 the offset from the first centre is 0, so both weights are 0 and the neighbours
    // add nothing. 0x18000 is exactly one texel further.
    EXPECT_EQ(SampleAt(&s, fn, 0x8000, 0x8000), 0x80402010u);
    EXPECT_EQ(SampleAt(&s, fn, 0x18000, 0x8000), 0xFF00FF00u);
}

TEST(TexelSampler, BilinearBlendRoundsDownInEitherOrder) {
    struct Case {
        uint32_t left, right;
        int32_t u;  // weight (u - 0x8000) >> 8 & 255
        uint32_t expected;
    } cases[] = {
        {0x00000000u, 0xFFFFFFFFu, 0x8000 + 0x8000, 0x7F7F7F7Fu},  // 0 and 255 at 128: 127
        {0xFFFFFFFFu, 0x00000000u, 0x8000 + 0x8000, 0x7F7F7F7Fu},  // and the other way round
        {0x0A0A0A0Au, 0x14141414u, 0x8000 + 0xFF00, 0x13131313u},  // 10 and 20 at 255: 19
    };
    for (const Case& c : cases) {
        TestImage img(VG_sARGB_8888, 2, 1);
        img.Set(0, 0, c.left);
        img.Set(1, 0, c.right);
        ImageSampler s;
        TexelSampler fn;
        Prepare(&s, &fn, img, VG_TILE_PAD, true, 0, VG_sARGB_8888, nullptr);
        // In the last case 10 * 255 / 256 = 9.96 is cut to 9, and 10 + 9 = 19 = 0x13.
        EXPECT_EQ(SampleAt(&s, fn, c.u, 0x8000), c.expected);
    }
}

TEST(TexelSampler, EdgesUnderPadAndFill) {
    TestImage img(VG_sARGB_8888, 2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) img.Set(x, y, 0xFF804020u);
    ImageSampler s;
    TexelSampler fn;
    // PAD at the left edge: columns -1 and 0 both read column 0.
    Prepare(&s, &fn, img, VG_TILE_PAD, true, 0, VG_sARGB_8888, nullptr);
    EXPECT_EQ(SampleAt(&s, fn, 0, 0x8000), 0xFF804020u);
    // FILL at the left edge: half the fill value, half the texel.
    Prepare(&s, &fn, img, VG_TILE_FILL, true, 0x00000000u, VG_sARGB_8888, nullptr);
    // The weight is 128, so alpha 255 gives 32640 >> 8 = 127 = 0x7F and red 0x80 gives 0x40.
    EXPECT_EQ(SampleAt(&s, fn, 0, 0x8000), 0x7F402010u);
}

TEST(TexelSampler, NearestTilingColumnsWithAndWithoutPowerOfTwo) {
    for (int32_t width : {4, 5}) {
        TestImage img(VG_sARGB_8888, width, 1);
        // Blue holds the column number, so the low byte of a sample tells which column was read.
        for (int32_t x = 0; x < width; ++x) img.Set(x, 0, 0xFF000000u | (uint32_t)x);
        EXPECT_EQ(img.image.pow2 != 0, width == 4);
        ImageSampler s;
        TexelSampler fn;
        Prepare(&s, &fn, img, VG_TILE_REPEAT, false, 0, VG_sARGB_8888, nullptr);
        EXPECT_EQ(SampleAt(&s, fn, -1, 0) & 255u, (uint32_t)width - 1);      // u = -1 is column -1
        EXPECT_EQ(SampleAt(&s, fn, -width * 65536, 0) & 255u, 0u);
        Prepare(&s, &fn, img, VG_TILE_REFLECT, false, 0, VG_sARGB_8888, nullptr);
        EXPECT_EQ(SampleAt(&s, fn, -65536, 0) & 255u, 0u);
        EXPECT_EQ(SampleAt(&s, fn, width * 65536, 0) & 255u, (uint32_t)width - 1);
        EXPECT_EQ(SampleAt(&s, fn, 2 * width * 65536, 0) & 255u, 0u);
        // Column -width is the far end of the mirrored copy: modulo 2 * width it is width, which
        // reflects to width - 1.
        EXPECT_EQ(SampleAt(&s, fn, -width * 65536, 0) & 255u, (uint32_t)width - 1);
    }
}

TEST(TexelSampler, FormatDetailsOfTexels) {
    ImageSampler s;
    TexelSampler fn;
    {
        TestImage img(VG_sRGBX_8888, 1, 1);  // X byte 0 still reads opaque
        img.Set(0, 0, 0x11223300u);
        Prepare(&s, &fn, img, VG_TILE_PAD, false, 0, VG_sARGB_8888, nullptr);
        EXPECT_EQ(SampleAt(&s, fn, 0, 0), 0xFF112233u);
    }
    {
        TestImage img(VG_sRGB_565, 3, 1);
        img.Set(0, 0, 0xFFFF);
        img.Set(1, 0, 16u << 11);  // red 16 of 5 bits
        img.Set(2, 0, 32u << 5);   // green 32 of 6 bits
        Prepare(&s, &fn, img, VG_TILE_PAD, false, 0, VG_sARGB_8888, nullptr);
        EXPECT_EQ(SampleAt(&s, fn, 0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(SampleAt(&s, fn, 65536, 0), 0xFF830000u);  // 131
        EXPECT_EQ(SampleAt(&s, fn, 2 * 65536, 0), 0xFF008100u);  // 129
    }
    {
        // Straight (200, 100, 50, 128) into a premultiplied destination: (100, 50, 25, 128).
        TestImage img(VG_sARGB_8888, 1, 1);
        img.Set(0, 0, 0x80C86432u);
        Prepare(&s, &fn, img, VG_TILE_PAD, false, 0, VG_sARGB_8888_PRE, nullptr);
        EXPECT_EQ(SampleAt(&s, fn, 0, 0), 0x80643219u);
    }
    {
        // A premultiplied texel of alpha 0 into a straight destination is all zero.
        TestImage img(VG_sARGB_8888_PRE, 1, 1);
        img.Set(0, 0, 0x00000000u);
        Prepare(&s, &fn, img, VG_TILE_PAD, false, 0, VG_sARGB_8888, nullptr);
        EXPECT_EQ(SampleAt(&s, fn, 0, 0), 0u);
    }
}

TEST(TexelSampler, ColourTransformValues) {
    struct Case {
        int32_t scale, bias;
        uint32_t texel, expected;
    } cases[] = {
        {16384, 0, 0xC8643210u, 0xC8643210u},         // identity
        {16384, 4194304, 0x00000000u, 0xFFFFFFFFu},   // bias 1.0 on 0: 256, clamped
        {8192, 1048576, 0x64646464u, 0x72727272u},    // 100 becomes 114
    };
    for (const Case& c : cases) {
        TestImage img(VG_sARGB_8888, 1, 1);
        img.Set(0, 0, c.texel);
        int32_t transform[8] = {c.scale, c.scale, c.scale, c.scale, c.bias, c.bias, c.bias, c.bias};
        ImageSampler s;
        TexelSampler fn;
        Prepare(&s, &fn, img, VG_TILE_PAD, false, 0, VG_sARGB_8888, transform);
        // In the last case (100 * 8192 + 1048576) / 16384 = 114 = 0x72.
        EXPECT_EQ(SampleAt(&s, fn, 0, 0), c.expected);
    }
    // A premultiplied texel of alpha 0 is transformed as all zero: alpha becomes Ba / 16384.
    TestImage img(VG_sARGB_8888_PRE, 1, 1);
    int32_t transform[8] = {16384, 16384, 16384, 16384, 0, 0, 0, 100 * 16384};
    ImageSampler s;
    TexelSampler fn;
    Prepare(&s, &fn, img, VG_TILE_PAD, false, 0, VG_sARGB_8888_PRE, transform);
    // The alpha bias of 100 * 16384 gives 100 = 0x64, while the colours stay 0 because their bias
    // is 0.
    EXPECT_EQ(SampleAt(&s, fn, 0, 0), 0x64000000u);
}

TEST(TexelSampler, InvalidPremultipliedTexelsStayInRange) {
    // Colour above alpha is not valid premultiplied data: it is read as if limited to the alpha.
    TestImage img(VG_sARGB_8888_PRE, 1, 1);
    img.Set(0, 0, 0x01FFFFFFu);
    ImageSampler s;
    TexelSampler fn;
    int32_t transform[8] = {16384, 16384, 16384, 16384, 0, 0, 0, 0};
    Prepare(&s, &fn, img, VG_TILE_PAD, false, 0, VG_sARGB_8888, transform);
    // Colour 255 is limited to alpha 1 and divides out to 255. The identity transform takes it
    // back to 1 under alpha 1, and the conversion to straight colour yields 255 again.
    EXPECT_EQ(SampleAt(&s, fn, 0, 0), 0x01FFFFFFu);
    Prepare(&s, &fn, img, VG_TILE_PAD, false, 0, VG_lARGB_8888, nullptr);
    // Here the limit is applied in the conversion alone, and full white is 255 in linear colour as
    // well.
    EXPECT_EQ(SampleAt(&s, fn, 0, 0), 0x01FFFFFFu);
}

TEST(TexelSampler, PositionsFarOutsideTheImage) {
    TestImage img(VG_sARGB_8888, 3, 3);
    img.Set(0, 0, 0xFF000001u);
    img.Set(2, 2, 0xFF000009u);
    for (uint32_t mode : kTilings) {
        for (int bilinear = 0; bilinear < 2; ++bilinear) {
            ImageSampler s;
            TexelSampler fn;
            Prepare(&s, &fn, img, mode, bilinear != 0, 0x12345678u, VG_sARGB_8888, nullptr);
            // Under bilinear filtering, INT32_MIN minus half a texel wraps to 0x7FFF8000, which is
            // column 32767. PAD then reads the right edge, while nearest sampling puts the same u
            // in column -32768 and reads the left one.
            for (int32_t u : {INT32_MIN, INT32_MIN + 1, -1, INT32_MAX}) {
                for (int32_t v : {INT32_MIN, INT32_MAX}) {
                    uint32_t expected = RefSample(img, u, v, mode, 0x12345678u, bilinear != 0, VG_sARGB_8888, nullptr);
                    EXPECT_EQ(SampleAt(&s, fn, u, v), expected) << mode << " " << u << " " << v;
                }
            }
        }
    }
}

}  // namespace
