// Span fillers for straight-alpha surfaces: the dedicated colour fillers against a per-pixel
// reference and against the generic filler, blend results against independent values, gradient
// stepping, and the coverage-row contract.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <vector>

#include "engine/base/pixel_math.h"
#include "engine/pixel/span_select.h"
#include "engine/pixel/span_straight.h"
#include "span_fixture.h"

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

const int32_t kWidth = 64;

// A coverage row mixing empty runs, full runs, runs of one partial value and single partial
// pixels, plus now and then an accumulator beyond full; returns the accumulators.
std::vector<uint64_t> RandomAccumulators(std::mt19937& rng, size_t count) {
    std::vector<uint64_t> acc;
    while (acc.size() < count) {
        size_t run = 1 + rng() % 6;
        uint64_t value;
        switch (rng() % 6) {
            case 0: value = 0; break;
            case 1: value = COVERAGE_FULL; break;
            case 2: value = (uint64_t)(rng() % 257) << 54; break;
            case 3: value = ((uint64_t)rng() << 32 | rng()) & (COVERAGE_FULL - 1); break;
            case 4: value = COVERAGE_FULL - 1 - (rng() % 1000); break;
            default: value = (rng() % 8 == 0) ? COVERAGE_FULL + (1ull << 54) * (rng() % 100) : (uint64_t)0 - (rng() % 99);
        }
        for (size_t i = 0; i < run && acc.size() < count; ++i) acc.push_back(value);
    }
    return acc;
}

// Destination rows with runs of equal pixels (so that SRC_OVER's run reuse is exercised), with
// opaque, transparent and random alphas.
void RandomDestination(std::mt19937& rng, std::vector<uint32_t>& row, bool opaque) {
    size_t i = 0;
    while (i < row.size()) {
        uint32_t value = rng();
        if (rng() % 3 == 0) value &= 0x00FFFFFFu;
        if (opaque || rng() % 3 == 0) value |= 0xFF000000u;
        size_t run = 1 + rng() % 8;
        for (size_t k = 0; k < run && i < row.size(); ++k) row[i++] = value;
    }
}

// The dedicated colour fillers, pixel by pixel from their rules: a pixel whose accumulator is 0
// stays; SRC writes the colour word where the accumulator is exactly full.
uint32_t ReferenceColorPixel(bool srcOver, uint32_t d, uint32_t color, uint64_t acc) {
    if (acc == 0) return d;
    uint32_t a = CoverageFromAccumulator(acc);
    if (srcOver) return BlendStraightSrcOver(d, color, a);
    if (acc == COVERAGE_FULL) return color;
    return BlendStraightSrc(d, color, a);
}

class ColorFillers : public ::testing::TestWithParam<bool> {};

TEST_P(ColorFillers, MatchThePerPixelRuleOverRandomRows) {
    bool srcOver = GetParam();
    SpanFiller filler = srcOver ? SpanFillColorSrcOverNonPre : SpanFillColorSrcNonPre;
    std::mt19937 rng(srcOver ? 11 : 12);
    for (int trial = 0; trial < 3000; ++trial) {
        SpanRig rig(kWidth, 2);
        uint32_t colors[] = {(uint32_t)rng(), (uint32_t)rng() | 0xFF000000u, (uint32_t)rng() & 0x00FFFFFFu,
                             0xFF0000FFu};
        uint32_t color = colors[trial % 4];
        rig.span.color = color;
        rig.span.coverage = rig.cells.data();
        rig.span.drawState = &rig.draw;
        int32_t x0 = rng() % 20, x1 = x0 + (int32_t)(rng() % (kWidth - x0));
        std::vector<uint64_t> acc = RandomAccumulators(rng, (size_t)(x1 - x0 + 1));
        rig.SetCoverage(x0, acc);
        std::vector<uint32_t> row(kWidth);
        RandomDestination(rng, row, false);
        for (int32_t x = 0; x < kWidth; ++x) rig.Pixel(x, 1) = row[x];
        filler(&rig.surface, &rig.span, 1, x0, x1);
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t expected = (x < x0 || x > x1) ? row[x] : ReferenceColorPixel(srcOver, row[x], color, acc[x - x0]);
            ASSERT_EQ(rig.Pixel(x, 1), expected) << "trial " << trial << " x " << x;
        }
        ASSERT_TRUE(rig.CellsZero());
        for (int32_t x = 0; x < kWidth; ++x) ASSERT_EQ(rig.Pixel(x, 0), 0u);  // the other row is untouched
    }
}

// Over opaque destinations with an opaque colour the generic filler's premultiplied route is
// exact, so the dedicated fillers and the generic one must agree bit for bit.
TEST_P(ColorFillers, AgreeWithTheGenericFillerForOpaquePixels) {
    bool srcOver = GetParam();
    SpanFiller filler = srcOver ? SpanFillColorSrcOverNonPre : SpanFillColorSrcNonPre;
    std::mt19937 rng(srcOver ? 21 : 22);
    for (int trial = 0; trial < 3000; ++trial) {
        SpanRig dedicated(kWidth, 1), generic(kWidth, 1);
        uint32_t color = rng() | 0xFF000000u;
        for (SpanRig* rig : {&dedicated, &generic}) {
            rig->draw.blendMode = srcOver ? VG_BLEND_SRC_OVER : VG_BLEND_SRC;
            rig->span.drawState = &rig->draw;
            rig->span.coverage = rig->cells.data();
            rig->span.color = color;
        }
        int32_t x0 = rng() % 20, x1 = x0 + (int32_t)(rng() % (kWidth - x0));
        std::vector<uint64_t> acc = RandomAccumulators(rng, (size_t)(x1 - x0 + 1));
        dedicated.SetCoverage(x0, acc);
        generic.SetCoverage(x0, acc);
        std::vector<uint32_t> row(kWidth);
        RandomDestination(rng, row, true);
        dedicated.pixels = row;
        generic.pixels = row;
        dedicated.surface.pixels = dedicated.pixels.data();
        generic.surface.pixels = generic.pixels.data();
        filler(&dedicated.surface, &dedicated.span, 0, x0, x1);
        SpanFillGeneric(&generic.surface, &generic.span, 0, x0, x1);
        ASSERT_EQ(dedicated.pixels, generic.pixels) << "trial " << trial;
        ASSERT_TRUE(dedicated.CellsZero());
        ASSERT_TRUE(generic.CellsZero());
    }
}

INSTANTIATE_TEST_SUITE_P(SrcAndSrcOver, ColorFillers, ::testing::Values(false, true));

// The SRC_OVER colour filler hands runs of partly covered pixels (a new coverage at every pixel) to
// the vector kernel and blends the rest pixel by pixel: rows of such runs of every length, cut by
// empty pixels, constant stretches and single pixels, at spans of 1 to 70 pixels from every start
// within a 32-byte line, against the per-pixel rule.
TEST(ColorSrcOverFiller, RunsOfChangingCoverageMatchThePerPixelRule) {
    const int32_t width = 80;
    std::mt19937 rng(2025);
    for (int32_t length = 1; length <= 70; ++length) {
        for (int32_t x0 = 0; x0 < 8; ++x0) {
            for (int trial = 0; trial < 6; ++trial) {
                SpanRig rig(width, 1);
                uint32_t color = trial % 3 == 0 ? (uint32_t)rng() : ((uint32_t)rng() & 0x00FFFFFFu) | ((1 + rng() % 254) << 24);
                rig.span.color = color;
                rig.span.coverage = rig.cells.data();
                rig.span.drawState = &rig.draw;
                std::vector<uint64_t> acc;
                while ((int32_t)acc.size() < length) {
                    size_t run = 1 + rng() % 12;
                    uint32_t kind = rng() % 8;
                    for (size_t i = 0; i < run && (int32_t)acc.size() < length; ++i) {
                        if (kind == 0) {
                            acc.push_back(0);
                        } else if (kind == 1) {
                            acc.push_back(i == 0 || acc.empty() ? (uint64_t)(1 + rng() % 256) << 54 : acc.back());
                        } else {
                            // A new accumulator at every pixel, now and then exactly full or just above 0.
                            uint64_t value = ((uint64_t)rng() << 32 | rng()) & (COVERAGE_FULL - 1);
                            if (rng() % 16 == 0) value = COVERAGE_FULL;
                            if (rng() % 16 == 0) value = 1;
                            acc.push_back(value);
                        }
                    }
                }
                rig.SetCoverage(x0, acc);
                std::vector<uint32_t> row(width);
                RandomDestination(rng, row, trial % 2 == 0);
                rig.pixels = row;
                rig.surface.pixels = rig.pixels.data();
                int32_t x1 = x0 + length - 1;
                SpanFillColorSrcOverNonPre(&rig.surface, &rig.span, 0, x0, x1);
                for (int32_t x = 0; x < width; ++x) {
                    uint32_t expected = (x < x0 || x > x1) ? row[x] : ReferenceColorPixel(true, row[x], color, acc[x - x0]);
                    ASSERT_EQ(rig.pixels[x], expected) << "length " << length << " x0 " << x0 << " trial " << trial
                                                       << " x " << x;
                }
                ASSERT_TRUE(rig.CellsZero()) << "length " << length << " x0 " << x0;
            }
        }
    }
}

// One pixel through a filler at coverage a (from an accumulator of exactly a * 2^54).
uint32_t FillOne(SpanFiller filler, uint32_t blend, uint32_t color, uint32_t dst, uint64_t acc) {
    SpanRig rig(4, 1);
    rig.draw.blendMode = blend;
    rig.span.drawState = &rig.draw;
    rig.span.coverage = rig.cells.data();
    rig.span.color = color;
    rig.Pixel(2, 0) = dst;
    rig.SetCoverage(2, {acc});
    filler(&rig.surface, &rig.span, 0, 2, 2);
    EXPECT_TRUE(rig.CellsZero());
    return rig.Pixel(2, 0);
}

TEST(StraightFillers, StatedColourResults) {
    uint32_t blue = Argb(255, 0, 0, 255);
    SpanFiller over = SpanFillColorSrcOverNonPre, src = SpanFillColorSrcNonPre;
    EXPECT_EQ(FillOne(over, VG_BLEND_SRC_OVER, blue, 0, AccumulatorFor(128)), Argb(127, 0, 0, 255));
    EXPECT_EQ(FillOne(over, VG_BLEND_SRC_OVER, blue, 0xFFFFFFFFu, AccumulatorFor(128)), Argb(255, 127, 127, 255));
    EXPECT_EQ(FillOne(over, VG_BLEND_SRC_OVER, blue, Argb(255, 18, 52, 86), COVERAGE_FULL), blue);
    // A transparent colour leaves an opaque-ish destination exactly, and zeroes a transparent one.
    EXPECT_EQ(FillOne(over, VG_BLEND_SRC_OVER, Argb(0, 255, 255, 255), Argb(128, 255, 0, 0), AccumulatorFor(200)),
              Argb(128, 255, 0, 0));
    EXPECT_EQ(FillOne(over, VG_BLEND_SRC_OVER, Argb(0, 255, 255, 255), Argb(0, 255, 0, 0), AccumulatorFor(200)), 0u);
    // SRC at full coverage writes the colour word as it is, transparent colour bits included.
    EXPECT_EQ(FillOne(src, VG_BLEND_SRC, Argb(0, 12, 34, 56), 0xFFFFFFFFu, COVERAGE_FULL), Argb(0, 12, 34, 56));
    EXPECT_EQ(FillOne(src, VG_BLEND_SRC, Argb(128, 0, 0, 255), 0xFFFFFFFFu, COVERAGE_FULL - 1), Argb(128, 0, 0, 255));
    EXPECT_EQ(FillOne(src, VG_BLEND_SRC, blue, 0xFFFFFFFFu, AccumulatorFor(128)), Argb(255, 127, 127, 255));
    EXPECT_EQ(FillOne(src, VG_BLEND_SRC, blue, 0, AccumulatorFor(128)), Argb(127, 0, 0, 255));
    // An accumulator beyond full decodes to full coverage (256), not to a larger weight.
    EXPECT_EQ(FillOne(over, VG_BLEND_SRC_OVER, Argb(128, 0, 0, 255), 0xFFFFFFFFu, COVERAGE_FULL * 3 / 2),
              FillOne(over, VG_BLEND_SRC_OVER, Argb(128, 0, 0, 255), 0xFFFFFFFFu, COVERAGE_FULL));
    EXPECT_EQ(FillOne(src, VG_BLEND_SRC, Argb(128, 0, 0, 255), 0xFF00FF00u, COVERAGE_FULL * 3 / 2),
              BlendStraightSrc(0xFF00FF00u, Argb(128, 0, 0, 255), 256));
}

TEST(StraightFillers, OnlyTheCoveredPixelChangesExceptWithTheGenericFiller) {
    const uint32_t start = Argb(64, 2, 0, 0);
    for (SpanFiller filler : {SpanFillColorSrcNonPre, SpanFillColorSrcOverNonPre, SpanFillGeneric}) {
        SpanRig rig(8, 1);
        rig.span.drawState = &rig.draw;
        rig.span.coverage = rig.cells.data();
        rig.span.color = 0xFF00FF00u;
        for (int x = 0; x < 8; ++x) rig.Pixel(x, 0) = start;
        rig.SetCoverage(1, {0, 0, 0, 0, COVERAGE_FULL});  // x0 = 1, only x1 = 5 covered
        filler(&rig.surface, &rig.span, 0, 1, 5);
        EXPECT_TRUE(rig.CellsZero());
        EXPECT_EQ(rig.Pixel(5, 0), 0xFF00FF00u);
        uint32_t untouched = filler == SpanFillGeneric ? Argb(64, 3, 0, 0) : start;
        for (int x = 1; x < 5; ++x) EXPECT_EQ(rig.Pixel(x, 0), untouched) << x;
        EXPECT_EQ(rig.Pixel(0, 0), start);
        EXPECT_EQ(rig.Pixel(6, 0), start);
    }
}

// The generic filler for every blend mode, with and without a mask, against premultiply,
// blend and store computed here from their definitions.
TEST(StraightFillers, GenericFillerEveryBlendModeAndMask) {
    std::mt19937 rng(31);
    for (uint32_t mode = VG_BLEND_SRC; mode <= VG_BLEND_ADDITIVE; ++mode) {
        for (int masked = 0; masked < 2; ++masked) {
            SpanRig rig(kWidth, 1);
            rig.draw.blendMode = mode;
            uint32_t color = rng();
            rig.span.drawState = &rig.draw;
            rig.span.coverage = rig.cells.data();
            rig.span.color = color;
            if (masked) rig.EnableMask(0);
            std::vector<uint64_t> acc = RandomAccumulators(rng, kWidth);
            rig.SetCoverage(0, acc);
            std::vector<uint32_t> row(kWidth);
            RandomDestination(rng, row, false);
            rig.pixels = row;
            rig.surface.pixels = rig.pixels.data();
            for (auto& m : rig.mask) m = (uint8_t)rng();
            SpanFillGeneric(&rig.surface, &rig.span, 0, 0, kWidth - 1);
            for (int32_t x = 0; x < kWidth; ++x) {
                uint32_t a = CoverageFromAccumulator(acc[x]);
                if (masked) a = (uint32_t)floor(a * rig.mask[x] / 255.0 + 0.5);
                uint32_t dPre = PremultiplyPixel(row[x]);
                uint32_t r = BlendPremulPixel(mode, PremultiplyPixel(color), dPre);
                ASSERT_EQ(rig.pixels[x], StoreStraightPixel(dPre, r, a)) << mode << " x " << x;
            }
            EXPECT_TRUE(rig.CellsZero());
        }
    }
}

TEST(StraightFillers, MaskByteZeroKeepsThePixelUnderDstIn) {
    SpanRig rig(4, 1);
    rig.EnableMask(0);
    rig.draw.blendMode = VG_BLEND_DST_IN;
    rig.span.drawState = &rig.draw;
    rig.span.coverage = rig.cells.data();
    rig.span.color = 0;
    rig.Pixel(1, 0) = 0xFFFFFFFFu;
    rig.SetCoverage(1, {COVERAGE_FULL});
    SpanFillGeneric(&rig.surface, &rig.span, 0, 1, 1);
    EXPECT_EQ(rig.Pixel(1, 0), 0xFFFFFFFFu);
    rig.mask[1] = 255;
    rig.SetCoverage(1, {COVERAGE_FULL});
    SpanFillGeneric(&rig.surface, &rig.span, 0, 1, 1);
    EXPECT_EQ(rig.Pixel(1, 0), 0u);
}

// A linear ramp whose entry i is an opaque grey-coded value, along x over 1024 pixels: pixel x
// (centre x + 0.5) reads entry x.
void SetUpLinearRig(SpanRig& rig, uint32_t blend) {
    rig.paint.paintType = VG_PAINT_TYPE_LINEAR_GRADIENT;
    rig.draw.paintType = VG_PAINT_TYPE_LINEAR_GRADIENT;
    rig.draw.blendMode = blend;
    rig.paint.linear[0] = 0;
    rig.paint.linear[1] = 0;
    rig.paint.linear[2] = 1024;
    rig.paint.linear[3] = 0;
    rig.SetRamps([](uint32_t i) { return 0xFF000000u | i; }, [](uint32_t i) { return 0xFF000000u | (i << 8); },
                 0xFF0000AAu, 0xFF0000BBu, 0, 0);
    rig.Prepare();
}

TEST(StraightFillers, GradientStepsOverUncoveredPixels) {
    for (uint32_t blend : {VG_BLEND_SRC, VG_BLEND_SRC_OVER}) {
        SpanRig rig(64, 1);
        SetUpLinearRig(rig, blend);
        SpanFiller filler = SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span);
        EXPECT_EQ(filler, blend == VG_BLEND_SRC ? SpanFillLinearSrcNonPre : SpanFillLinearSrcOverNonPre);
        // Pixels 10..19 covered, 20..29 a gap, 30..39 covered again.
        std::vector<uint64_t> acc(30, COVERAGE_FULL);
        for (int i = 10; i < 20; ++i) acc[i] = 0;
        rig.SetCoverage(10, acc);
        filler(&rig.surface, &rig.span, 0, 10, 39);
        EXPECT_TRUE(rig.CellsZero());
        for (int x = 10; x < 40; ++x) {
            uint32_t expected = (x >= 20 && x < 30) ? 0u : 0xFF000000u | (uint32_t)x;
            EXPECT_EQ(rig.Pixel(x, 0), expected) << x;
        }
    }
}

TEST(StraightFillers, GradientPartialCoverageAndPadEnds) {
    SpanRig rig(64, 1);
    SetUpLinearRig(rig, VG_BLEND_SRC);
    // Start the gradient at x = 8 so pixels left of it take the first PAD colour.
    rig.paint.linear[0] = 8;
    rig.paint.linear[2] = 8 + 1024;
    rig.Prepare();
    for (int x = 0; x < 64; ++x) rig.Pixel(x, 0) = 0xFFFFFFFFu;
    rig.SetCoverage(4, {COVERAGE_FULL, COVERAGE_FULL, COVERAGE_FULL, COVERAGE_FULL, AccumulatorFor(128)});
    SpanFillLinearSrcNonPre(&rig.surface, &rig.span, 0, 4, 8);
    EXPECT_EQ(rig.Pixel(4, 0), 0xFF0000AAu);  // t < 0
    EXPECT_EQ(rig.Pixel(7, 0), 0xFF0000AAu);
    EXPECT_EQ(rig.Pixel(8, 0), BlendStraightSrc(0xFFFFFFFFu, 0xFF000000u, 128));
    EXPECT_TRUE(rig.CellsZero());
}

TEST(StraightFillers, RadialFillerReadsTheRamp) {
    SpanRig rig(64, 64);
    rig.paint.paintType = VG_PAINT_TYPE_RADIAL_GRADIENT;
    rig.draw.paintType = VG_PAINT_TYPE_RADIAL_GRADIENT;
    rig.draw.blendMode = VG_BLEND_SRC;
    float radial[5] = {32, 32, 32, 32, 16};
    memcpy(rig.paint.radial, radial, sizeof(radial));
    rig.paint.focus[0] = 32;
    rig.paint.focus[1] = 32;
    rig.SetRamps([](uint32_t i) { return 0xFF000000u | i; }, [](uint32_t i) { return i; }, 0xFF0000AAu, 0xFF0000BBu, 0,
                 0);
    rig.Prepare();
    ASSERT_EQ(SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span), SpanFillRadialSrcNonPre);
    std::vector<uint64_t> acc(64, COVERAGE_FULL);
    rig.SetCoverage(0, acc);
    SpanFillRadialSrcNonPre(&rig.surface, &rig.span, 32, 0, 63);
    EXPECT_TRUE(rig.CellsZero());
    // Pixel x of row 32 has its centre (x + 0.5, 32.5) at distance sqrt((x - 31.5)^2 + 0.5^2).
    for (int x : {33, 36, 40, 44}) {
        double d = sqrt((x + 0.5 - 32) * (x + 0.5 - 32) + 0.25) / 16.0;
        uint32_t entry = rig.Pixel(x, 32) & 0x3FF;
        EXPECT_NEAR((double)entry, d * 1024.0, 1.0) << x;
    }
    EXPECT_EQ(rig.Pixel(0, 32), 0xFF0000BBu);  // outside the circle: the last PAD colour
    EXPECT_EQ(rig.Pixel(60, 32), 0xFF0000BBu);
}

TEST(StraightFillers, EveryFillerClearsTheCellsItRead) {
    std::mt19937 rng(41);
    for (SpanFiller filler : {SpanFillColorSrcNonPre, SpanFillColorSrcOverNonPre, SpanFillLinearSrcNonPre,
                              SpanFillLinearSrcOverNonPre, SpanFillRadialSrcNonPre, SpanFillRadialSrcOverNonPre,
                              SpanFillGeneric, SpanFillNoOp}) {
        for (int trial = 0; trial < 50; ++trial) {
            SpanRig rig(kWidth, 1);
            SetUpLinearRig(rig, VG_BLEND_SRC);
            rig.paint.radial[4] = 10;
            int32_t x0 = rng() % kWidth, x1 = x0 + (int32_t)(rng() % (kWidth - x0));
            for (int32_t x = x0; x <= x1 + 1; ++x) rig.cells[x] = ((uint64_t)rng() << 32) | rng();
            filler(&rig.surface, &rig.span, 0, x0, x1);
            EXPECT_TRUE(rig.CellsZero());
        }
        // A one-pixel span still clears cells x0 and x0 + 1.
        SpanRig rig(kWidth, 1);
        SetUpLinearRig(rig, VG_BLEND_SRC);
        rig.cells[7] = 5;
        rig.cells[8] = 9;
        filler(&rig.surface, &rig.span, 0, 7, 7);
        EXPECT_TRUE(rig.CellsZero());
    }
}

TEST(StraightFillers, ArgumentsOutsideTheSurfaceWriteNoPixel) {
    SpanRig rig(8, 2);
    rig.span.drawState = &rig.draw;
    rig.span.coverage = rig.cells.data();
    rig.span.color = 0xFFFFFFFFu;
    rig.cells[3] = COVERAGE_FULL;
    SpanFillColorSrcNonPre(&rig.surface, &rig.span, 2, 3, 4);  // row 2 does not exist
    rig.cells[6] = COVERAGE_FULL;
    SpanFillColorSrcOverNonPre(&rig.surface, &rig.span, 0, 6, 8);  // column 8 does not exist
    EXPECT_TRUE(rig.CellsZero());
    for (uint32_t p : rig.pixels) EXPECT_EQ(p, 0u);
}

}  // namespace
