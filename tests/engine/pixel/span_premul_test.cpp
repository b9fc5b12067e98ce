// Span fillers for premultiplied surfaces: every paint-table slot against a per-pixel reference
// written here from the blend rules (channel by channel, with rounded and truncating divisions
// computed independently), the run shortcuts of the colour members, masks, paint stepping over
// gaps, and the coverage-row contract.
#include "engine/pixel/span_premul.h"

#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <vector>

#include "engine/base/pixel_math.h"
#include "engine/pixel/span_select.h"
#include "span_fixture.h"

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

uint32_t Channel(uint32_t p, int c) {
    return (p >> (8 * c)) & 255u;
}

// ---- Reference arithmetic, from the definitions --------------------------------------------

int32_t RoundDiv255(int32_t x, int32_t y) {
    return (int32_t)lround(x * y / 255.0);  // x * y / 255 is never exactly half-way
}

int32_t FloorDiv256(int32_t x, int32_t y) {
    return (int32_t)floor(x * y / 256.0);
}

int32_t Sat(int32_t v) {
    return v > 255 ? 255 : v;
}

// One channel c (3 = alpha) of a premultiplied blend of s over d.
int32_t ReferenceBlendChannel(uint32_t mode, uint32_t s, uint32_t d, int c) {
    int32_t sc = (int32_t)Channel(s, c), dc = (int32_t)Channel(d, c);
    int32_t sa = (int32_t)Channel(s, 3), da = (int32_t)Channel(d, 3);
    int32_t over = sc + RoundDiv255(dc, 255 - sa);   // source over
    int32_t under = dc + RoundDiv255(sc, 255 - da);  // destination over
    switch (mode) {
        case VG_BLEND_SRC_OVER: return over;
        case VG_BLEND_DST_OVER: return under;
        case VG_BLEND_SRC_IN: return RoundDiv255(sc, da);
        case VG_BLEND_DST_IN: return RoundDiv255(dc, sa);
        case VG_BLEND_MULTIPLY:
            if (c == 3) return sa + RoundDiv255(da, 255 - sa);
            return Sat(Sat(RoundDiv255(sc, 255 - da) + FloorDiv256(sc, dc)) + RoundDiv255(dc, 255 - sa));
        case VG_BLEND_SCREEN: return Sat(sc + FloorDiv256(dc, 255 - sc));
        case VG_BLEND_DARKEN: return over < under ? over : under;
        case VG_BLEND_LIGHTEN: return over > under ? over : under;
        case VG_BLEND_ADDITIVE: return Sat(sc + dc);
        default: return sc;
    }
}

// The pixel after a fill at coverage a (0..256, already masked): untouched at 0, the blend result
// at full coverage, else d + floor((r - d) a / 256) per channel.
uint32_t ReferencePixel(uint32_t mode, uint32_t s, uint32_t d, uint32_t a) {
    if (a == 0) return d;
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        int32_t r = ReferenceBlendChannel(mode, s, d, c);
        int32_t dc = (int32_t)Channel(d, c);
        int32_t v = a >= 256 ? r : dc + (int32_t)floor((r - dc) * (double)a / 256.0);
        out |= (uint32_t)v << (8 * c);
    }
    return out;
}

// Masked coverage of the premultiplied paint fillers: round(a m / 255), 255 counting as full.
uint32_t ReferenceMaskedCoverage(uint32_t a, uint32_t m) {
    uint32_t v = (uint32_t)lround(a * m / 255.0);
    return v >= 255 ? 256 : v;
}

// ---- Random rows ------------------------------------------------------------------------------

uint32_t RandomPremultiplied(std::mt19937& rng) {
    switch (rng() % 5) {
        case 0: return 0;
        case 1: return 0xFF000000u | (rng() & 0xFFFFFFu);
        default: {
            uint32_t a = rng() % 256, p = a << 24;
            for (int c = 0; c < 3; ++c) p |= (a == 0 ? 0 : rng() % (a + 1)) << (8 * c);
            return p;
        }
    }
}

std::vector<uint64_t> RandomAccumulators(std::mt19937& rng, size_t count) {
    std::vector<uint64_t> acc;
    while (acc.size() < count) {
        size_t run = 1 + rng() % 5;
        uint64_t value;
        switch (rng() % 5) {
            case 0: value = 0; break;
            case 1: value = COVERAGE_FULL; break;
            case 2: value = (uint64_t)(rng() % 257) << 54; break;
            case 3: value = COVERAGE_FULL - 1 - rng() % 1000; break;
            default: value = ((uint64_t)rng() << 32 | rng()) & (COVERAGE_FULL - 1);
        }
        for (size_t i = 0; i < run && acc.size() < count; ++i) acc.push_back(value);
    }
    return acc;
}

// Destination rows with runs of equal pixels, so the SRC_OVER run reuse is exercised.
std::vector<uint32_t> RandomRow(std::mt19937& rng, size_t count) {
    std::vector<uint32_t> row;
    while (row.size() < count) {
        uint32_t p = RandomPremultiplied(rng);
        for (size_t k = 1 + rng() % 6; k > 0 && row.size() < count; --k) row.push_back(p);
    }
    return row;
}

// ---- Paints -----------------------------------------------------------------------------------

const int32_t kWidth = 48;

// Premultiplied value of ramp entry i and of pattern column i.
uint32_t RampEntry(uint32_t i) {
    uint32_t a = 40 + (i * 7) % 216;
    return Argb(a, (i * 3) % (a + 1), i % (a + 1), (a * i / 1023) % (a + 1));
}

uint32_t PatternTexel(uint32_t column) {
    return RampEntry((column * 37u) & 1023u);
}

uint32_t FakePatternSample(ImageSampler* sampler) {
    return PatternTexel((uint32_t)(sampler->u >> 16));
}

// A rig on a premultiplied surface painting with the given paint type: the colour word, a linear
// ramp whose pixel x reads entry x, or a pattern whose pixel x reads column x. The expected
// source of pixel x is returned by Source().
struct PremulRig {
    SpanRig rig;
    uint32_t paintType;
    uint32_t color;

    PremulRig(uint32_t type, uint32_t blend, uint32_t colorWord)
        : rig(kWidth, 2, VG_sARGB_8888_PRE), paintType(type), color(colorWord) {
        rig.draw.paintType = type;
        rig.paint.paintType = type;
        rig.draw.blendMode = blend;
        if (type == VG_PAINT_TYPE_LINEAR_GRADIENT) {
            rig.paint.linear[2] = 1024;
            rig.SetRamps(RampEntry, RampEntry, RampEntry(0), RampEntry(1023), RampEntry(0), RampEntry(1023));
        }
        rig.Prepare();
        rig.span.color = colorWord;
        if (type == VG_PAINT_TYPE_PATTERN) {
            float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            memcpy(rig.span.inversePaint, identity, sizeof(identity));
            rig.span.patternSample = FakePatternSample;
            rig.span.step0 = 65536;
            rig.span.step1 = 0;
        }
        InstallPaintSpanFillers(rig.context.get());
    }

    uint32_t Source(int32_t x) const {
        switch (paintType) {
            case VG_PAINT_TYPE_LINEAR_GRADIENT: return RampEntry((uint32_t)x);
            case VG_PAINT_TYPE_PATTERN: return PatternTexel((uint32_t)x);
            default: return color;
        }
    }

    SpanFiller Selected() { return SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span); }
};

const uint32_t kPaintTypes[] = {VG_PAINT_TYPE_COLOR, VG_PAINT_TYPE_LINEAR_GRADIENT, VG_PAINT_TYPE_PATTERN};

// Every blend mode, with and without a mask, for the colour, linear and pattern paints: the
// filler the table gives against the reference, pixel by pixel.
TEST(PremulFillers, EveryBlendModeAndMaskMatchesTheReference) {
    std::mt19937 rng(5);
    for (uint32_t type : kPaintTypes) {
        for (uint32_t mode = VG_BLEND_SRC; mode <= VG_BLEND_ADDITIVE; ++mode) {
            for (int masked = 0; masked < 2; ++masked) {
                for (int trial = 0; trial < 40; ++trial) {
                    PremulRig p(type, mode, RandomPremultiplied(rng));
                    if (masked) p.rig.EnableMask(0);
                    for (auto& m : p.rig.mask) m = (uint8_t)(rng() % 4 == 0 ? (rng() % 2 ? 255 : 254) : rng());
                    SpanFiller filler = p.Selected();
                    ASSERT_EQ(filler, p.rig.context->paintSpanFillers[PaintSpanFillerSlot(type, mode, masked != 0)]);
                    int32_t x0 = (int32_t)(rng() % 16), x1 = x0 + (int32_t)(rng() % (kWidth - x0));
                    std::vector<uint64_t> acc = RandomAccumulators(rng, (size_t)(x1 - x0 + 1));
                    p.rig.SetCoverage(x0, acc);
                    std::vector<uint32_t> row = RandomRow(rng, kWidth);
                    for (int32_t x = 0; x < kWidth; ++x) p.rig.Pixel(x, 1) = row[x];
                    filler(&p.rig.surface, &p.rig.span, 1, x0, x1);
                    for (int32_t x = 0; x < kWidth; ++x) {
                        uint32_t expected = row[x];
                        if (x >= x0 && x <= x1) {
                            uint32_t a = CoverageFromAccumulator(acc[x - x0]);
                            if (masked) a = ReferenceMaskedCoverage(a, p.rig.mask[(size_t)(p.rig.surface.height - 2) * kWidth + x]);
                            expected = ReferencePixel(mode, p.Source(x), row[x], a);
                        }
                        ASSERT_EQ(p.rig.Pixel(x, 1), expected)
                            << "type " << std::hex << type << " mode " << mode << std::dec << " mask " << masked
                            << " trial " << trial << " x " << x;
                        ASSERT_EQ(p.rig.Pixel(x, 0), 0u);
                    }
                    ASSERT_TRUE(p.rig.CellsZero());
                }
            }
        }
    }
}

// The radial members agree with the filler of any mode (tested above through the other paints)
// given the same mode, so every radial slot draws what its blend rule says.
TEST(PremulFillers, RadialMembersAgreeWithTheGenericRadialFiller) {
    std::mt19937 rng(9);
    for (uint32_t mode : {VG_BLEND_SRC, VG_BLEND_SRC_OVER}) {
        for (int masked = 0; masked < 2; ++masked) {
            SpanRig a(kWidth, 1, VG_sARGB_8888_PRE), b(kWidth, 1, VG_sARGB_8888_PRE);
            for (SpanRig* rig : {&a, &b}) {
                rig->draw.paintType = rig->paint.paintType = VG_PAINT_TYPE_RADIAL_GRADIENT;
                rig->draw.blendMode = mode;
                float radial[5] = {24, 0, 24, 0, 20};
                memcpy(rig->paint.radial, radial, sizeof(radial));
                rig->SetRamps(RampEntry, RampEntry, RampEntry(0), RampEntry(1023), RampEntry(0), RampEntry(1023));
                if (masked) rig->EnableMask(0);
                rig->Prepare();
                InstallPaintSpanFillers(rig->context.get());
            }
            std::vector<uint64_t> acc = RandomAccumulators(rng, kWidth);
            std::vector<uint32_t> row = RandomRow(rng, kWidth);
            for (size_t i = 0; i < a.mask.size(); ++i) a.mask[i] = b.mask[i] = (uint8_t)rng();
            a.pixels = b.pixels = row;
            a.surface.pixels = a.pixels.data();
            b.surface.pixels = b.pixels.data();
            a.SetCoverage(0, acc);
            b.SetCoverage(0, acc);
            SpanFiller member = SelectPaintSpanFiller(a.context.get(), &a.surface, &a.span);
            EXPECT_NE(member, SpanFillRadialBlend);
            member(&a.surface, &a.span, 0, 0, kWidth - 1);
            SpanFillRadialBlend(&b.surface, &b.span, 0, 0, kWidth - 1);
            EXPECT_EQ(a.pixels, b.pixels) << mode << " " << masked;
            EXPECT_TRUE(a.CellsZero());
            EXPECT_TRUE(b.CellsZero());
        }
    }
}

// One pixel of a colour fill on a premultiplied surface.
uint32_t FillOne(uint32_t blend, uint32_t color, uint32_t dst, uint64_t acc, int mask = -1) {
    PremulRig p(VG_PAINT_TYPE_COLOR, blend, color);
    if (mask >= 0) p.rig.EnableMask((uint8_t)mask);
    SpanFiller filler = p.Selected();
    p.rig.Pixel(2, 0) = dst;
    p.rig.SetCoverage(2, {acc});
    filler(&p.rig.surface, &p.rig.span, 0, 2, 2);
    EXPECT_TRUE(p.rig.CellsZero());
    return p.rig.Pixel(2, 0);
}

TEST(PremulFillers, StatedResults) {
    // The falling channel rounds down as well: 255 - 127.5 becomes 127.
    EXPECT_EQ(FillOne(VG_BLEND_SRC, Argb(255, 255, 0, 0), Argb(255, 0, 0, 255), AccumulatorFor(128)),
              Argb(255, 127, 0, 127));
    // A mask byte of 254 under full coverage gives 255, which writes as if fully covered.
    EXPECT_EQ(FillOne(VG_BLEND_SRC, Argb(10, 1, 2, 3), Argb(255, 0, 0, 255), COVERAGE_FULL, 254), Argb(10, 1, 2, 3));
    EXPECT_EQ(FillOne(VG_BLEND_SRC_OVER, Argb(255, 1, 2, 3), Argb(255, 0, 0, 255), COVERAGE_FULL, 254),
              Argb(255, 1, 2, 3));
    // A mask byte of 0 leaves the pixel whatever the coverage and mode.
    for (uint32_t mode = VG_BLEND_SRC; mode <= VG_BLEND_ADDITIVE; ++mode)
        EXPECT_EQ(FillOne(mode, 0xFF00FF00u, Argb(128, 1, 2, 3), COVERAGE_FULL, 0), Argb(128, 1, 2, 3)) << mode;
    // SRC_OVER of a transparent source changes nothing.
    EXPECT_EQ(FillOne(VG_BLEND_SRC_OVER, 0, Argb(77, 66, 55, 44), COVERAGE_FULL), Argb(77, 66, 55, 44));
    EXPECT_EQ(FillOne(VG_BLEND_SRC_OVER, 0, Argb(77, 66, 55, 44), AccumulatorFor(100)), Argb(77, 66, 55, 44));
    // An accumulator just below full decodes to 256 and gives the colour through the lerp.
    EXPECT_EQ(FillOne(VG_BLEND_SRC, Argb(200, 100, 50, 25), Argb(255, 9, 9, 9), COVERAGE_FULL - 1),
              Argb(200, 100, 50, 25));
    // ADDITIVE saturates alpha and red.
    EXPECT_EQ(FillOne(VG_BLEND_ADDITIVE, Argb(128, 128, 64, 32), Argb(128, 128, 128, 128), COVERAGE_FULL),
              Argb(255, 255, 192, 160));
}

TEST(PremulFillers, PaintStepsOverUncoveredPixels) {
    for (uint32_t type : {VG_PAINT_TYPE_LINEAR_GRADIENT, VG_PAINT_TYPE_PATTERN}) {
        for (uint32_t blend : {VG_BLEND_SRC, VG_BLEND_SRC_OVER, VG_BLEND_LIGHTEN}) {
            PremulRig p(type, blend, 0);
            SpanFiller filler = p.Selected();
            std::vector<uint64_t> acc(30, COVERAGE_FULL);
            for (int i = 10; i < 20; ++i) acc[i] = 0;
            p.rig.SetCoverage(5, acc);
            filler(&p.rig.surface, &p.rig.span, 0, 5, 34);
            for (int x = 5; x < 35; ++x) {
                uint32_t expected = (x >= 15 && x < 25) ? 0u : ReferencePixel(blend, p.Source(x), 0, 256);
                EXPECT_EQ(p.rig.Pixel(x, 0), expected) << type << " " << blend << " " << x;
            }
            EXPECT_TRUE(p.rig.CellsZero());
        }
    }
}

TEST(PremulFillers, EveryFillerClearsTheCellsAndStaysInTheRow) {
    std::mt19937 rng(3);
    for (uint32_t type : kPaintTypes) {
        for (uint32_t mode = VG_BLEND_SRC; mode <= VG_BLEND_ADDITIVE; ++mode) {
            for (bool masked : {false, true}) {
                PremulRig p(type, mode, 0x80402010u);
                if (masked) p.rig.EnableMask(200);
                SpanFiller filler = p.Selected();
                int32_t x0 = (int32_t)(rng() % kWidth);
                for (int32_t x = x0; x <= x0 + 1; ++x) p.rig.cells[x] = ((uint64_t)rng() << 32) | rng();
                filler(&p.rig.surface, &p.rig.span, 0, x0, x0);
                EXPECT_TRUE(p.rig.CellsZero());
                // Arguments outside the surface: no pixel written, cells still cleared.
                p.rig.cells[3] = COVERAGE_FULL;
                filler(&p.rig.surface, &p.rig.span, 2, 3, 4);
                p.rig.cells[kWidth - 1] = COVERAGE_FULL;
                filler(&p.rig.surface, &p.rig.span, 1, kWidth - 1, kWidth);
                EXPECT_TRUE(p.rig.CellsZero());
                for (int32_t x = 0; x < kWidth; ++x) EXPECT_EQ(p.rig.Pixel(x, 1), 0u);
            }
        }
    }
}

}  // namespace
