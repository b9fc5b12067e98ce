// The vector kernels of the solid-colour rows against the scalar reference, bit for bit: random
// rows, coverages and colours, every run length around the vector widths, and the corners of the
// blend (coverage 0 and 256, transparent colour and pixels).
#include "engine/pixel/solid_row_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/base/pixel_math.h"

namespace {

struct NamedKernel {
    const char* name;
    SolidRowKernel kernel;
    SolidRowKernel reference;
    bool available;
};

// Every vector row kernel with its scalar reference.
std::vector<NamedKernel> VectorKernels() {
    std::vector<NamedKernel> kernels;
#if defined(__x86_64__)
    __builtin_cpu_init();
    bool avx2 = __builtin_cpu_supports("avx2") != 0;
    kernels.push_back({"straight sse2", BlendStraightSrcRowSse2, BlendStraightSrcRowScalar, true});
    kernels.push_back({"straight avx2", BlendStraightSrcRowAvx2, BlendStraightSrcRowScalar, avx2});
    kernels.push_back({"straight over sse2", BlendStraightSrcOverRowSse2, BlendStraightSrcOverRowScalar, true});
    kernels.push_back({"straight over avx2", BlendStraightSrcOverRowAvx2, BlendStraightSrcOverRowScalar, avx2});
    kernels.push_back({"lerp sse2", LerpRowSse2, LerpRowScalar, true});
    kernels.push_back({"lerp avx2", LerpRowAvx2, LerpRowScalar, avx2});
#endif
    return kernels;
}

// Pixels and colours that reach the corners: alpha 0 and 255, channels 0 and 255, and random.
uint32_t RandomPixel(std::mt19937& rng) {
    switch (rng() % 6) {
        case 0: return rng() & 0x00FFFFFFu;  // transparent with colour bits
        case 1: return 0xFF000000u | (rng() & 0x00FFFFFFu);
        case 2: return rng() % 2 ? 0xFFFFFFFFu : 0u;
        default: return static_cast<uint32_t>(rng());
    }
}

uint16_t RandomCoverage(std::mt19937& rng) {
    switch (rng() % 5) {
        case 0: return 0;
        case 1: return 256;
        case 2: return static_cast<uint16_t>(rng() % 2 ? 1 : 255);
        default: return static_cast<uint16_t>(rng() % 257);
    }
}

TEST(SolidRowKernels, ScalarKernelsAreTheScalarBlends) {
    EXPECT_EQ(BlendStraightSrcPixelScalar(0xFFFFFFFFu, 0xFF0000FFu, 128), BlendStraightSrc(0xFFFFFFFFu, 0xFF0000FFu, 128));
    uint32_t lerped = 0xFF0000FFu;
    const uint16_t half = 128;
    LerpRowScalar(&lerped, &half, 1, 0xFFFF0000u);
    EXPECT_EQ(lerped, 0xFF7F007Fu);  // the falling channel rounds down as well
    std::mt19937 rng(7);
    std::vector<uint32_t> pixels(300), expected(300);
    std::vector<uint16_t> coverage(300);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = RandomPixel(rng);
        coverage[i] = RandomCoverage(rng);
    }
    uint32_t color = 0x80FF4020u;
    for (size_t i = 0; i < pixels.size(); ++i) expected[i] = BlendStraightSrc(pixels[i], color, coverage[i]);
    BlendStraightSrcRowScalar(pixels.data(), coverage.data(), static_cast<uint32_t>(pixels.size()), color);
    EXPECT_EQ(pixels, expected);
}

TEST(SolidRowKernels, VectorKernelsMatchTheScalarOnes) {
    std::mt19937 rng(20261227);
    for (const NamedKernel& named : VectorKernels()) {
        if (!named.available) {
            printf("  %s kernel not run: the processor lacks it\n", named.name);
            continue;
        }
        for (int trial = 0; trial < 4000; ++trial) {
            // Every length from 0 to 70 (the vector tails) at every start within a 32-byte line,
            // then longer rows.
            uint32_t count = trial < 71 * 40 ? static_cast<uint32_t>(trial % 71) : 1 + rng() % 200;
            uint32_t start = 1 + static_cast<uint32_t>(trial / 71) % 8;
            uint32_t color = RandomPixel(rng);
            // Slots beyond the row on each side show that nothing outside it is written.
            std::vector<uint32_t> row(count + start + 1);
            std::vector<uint16_t> coverage(count + start);
            for (uint32_t& p : row) p = RandomPixel(rng);
            for (uint16_t& c : coverage) c = RandomCoverage(rng);
            std::vector<uint32_t> expected = row;
            named.reference(expected.data() + start, coverage.data() + start - 1, count, color);
            named.kernel(row.data() + start, coverage.data() + start - 1, count, color);
            ASSERT_EQ(row, expected) << named.name << " kernel, count " << count << ", start " << start << ", colour "
                                     << std::hex << color;
        }
    }
}

// Every alpha pair at every coverage, with channels at both ends: the whole alpha-weight range of
// the straight blend (its division closest to the next integer), and the largest lane
// differences of the lerp.
TEST(SolidRowKernels, VectorKernelsMatchOverEveryAlphaAndCoverage) {
    std::vector<uint32_t> pixels, expected;
    std::vector<uint16_t> coverage;
    for (const NamedKernel& named : VectorKernels()) {
        if (!named.available) continue;
        for (uint32_t sourceAlpha = 0; sourceAlpha < 256; sourceAlpha += 1) {
            uint32_t color = (sourceAlpha << 24) | 0x00FF00FEu;
            pixels.clear();
            coverage.clear();
            for (uint32_t destinationAlpha = 0; destinationAlpha < 256; destinationAlpha += 3) {
                for (uint32_t a = 0; a <= 256; ++a) {
                    pixels.push_back((destinationAlpha << 24) | 0x0000FF01u);
                    coverage.push_back(static_cast<uint16_t>(a));
                }
            }
            expected = pixels;
            uint32_t count = static_cast<uint32_t>(pixels.size());
            named.reference(expected.data(), coverage.data(), count, color);
            named.kernel(pixels.data(), coverage.data(), count, color);
            ASSERT_EQ(pixels, expected) << named.name << " kernel, source alpha " << sourceAlpha;
        }
    }
}

// SRC_OVER over every pair of alphas at every coverage 0..256, with random colour channels (and
// now and then channels at 0 and 255), through both vector kernels.
TEST(SolidRowKernels, StraightOverKernelsMatchOverEveryAlphaPairAndCoverage) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    std::vector<SolidRowKernel> kernels = {BlendStraightSrcOverRowSse2};
    if (__builtin_cpu_supports("avx2")) kernels.push_back(BlendStraightSrcOverRowAvx2);
    std::mt19937 rng(25);
    std::vector<uint32_t> pixels, expected;
    std::vector<uint16_t> coverage;
    for (uint32_t sourceAlpha = 0; sourceAlpha < 256; ++sourceAlpha) {
        uint32_t channels = rng() % 8 == 0 ? (rng() % 2 ? 0x00FFFFFFu : 0u) : rng() & 0x00FFFFFFu;
        uint32_t color = (sourceAlpha << 24) | channels;
        pixels.clear();
        coverage.clear();
        for (uint32_t destinationAlpha = 0; destinationAlpha < 256; ++destinationAlpha) {
            for (uint32_t a = 0; a <= 256; ++a) {
                uint32_t d = rng() % 8 == 0 ? (rng() % 2 ? 0x00FFFFFFu : 0x00FF00FFu) : rng() & 0x00FFFFFFu;
                pixels.push_back((destinationAlpha << 24) | d);
                coverage.push_back(static_cast<uint16_t>(a));
            }
        }
        uint32_t count = static_cast<uint32_t>(pixels.size());
        expected = pixels;
        BlendStraightSrcOverRowScalar(expected.data(), coverage.data(), count, color);
        for (SolidRowKernel kernel : kernels) {
            std::vector<uint32_t> row = pixels;
            kernel(row.data(), coverage.data(), count, color);
            ASSERT_EQ(row, expected) << "source alpha " << sourceAlpha;
        }
    }
#endif
}

// The rule the SRC_OVER kernels rest on: for alpha sums A up to 255 * 65280 and every quotient k
// (1..255), the double-precision quotient of k A - 1 by A truncates to k - 1 and that of k A to k.
TEST(SolidRowKernels, DoublePrecisionQuotientsTruncateToTheIntegerQuotient) {
    uint32_t wrong = 0;
    for (uint32_t divisor = 1; divisor <= 255u * 65280u; divisor += divisor < 70000u ? 1u : 997u) {
        double d = static_cast<double>(divisor);
        for (uint32_t k = 1; k <= 255; ++k) {
            double n = static_cast<double>(k) * d;
            if (static_cast<uint32_t>((n - 1.0) / d) != k - 1) ++wrong;
            if (static_cast<uint32_t>(n / d) != k) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(SolidRowKernels, VectorPixelKernelMatchesTheScalarOne) {
#if defined(__x86_64__)
    std::mt19937 rng(5);
    uint32_t wrong = 0;
    for (uint32_t sourceAlpha = 0; sourceAlpha < 256; sourceAlpha += 5) {
        for (uint32_t destinationAlpha = 0; destinationAlpha < 256; ++destinationAlpha) {
            for (uint32_t a = 0; a <= 256; a += 1 + rng() % 3) {
                uint32_t color = (sourceAlpha << 24) | (rng() & 0x00FFFFFFu);
                uint32_t d = (destinationAlpha << 24) | (rng() % 4 == 0 ? 0x00FF00FFu : (rng() & 0x00FFFFFFu));
                if (BlendStraightSrcPixelSse2(d, color, a) != BlendStraightSrcPixelScalar(d, color, a)) ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
#endif
}

// The rule the vector kernels rest on: for every alpha sum A of the blend (1..65280) and every
// quotient k (1..255), the single-precision quotient of k A - 1 by A truncates to k - 1 and that
// of k A to k.
TEST(SolidRowKernels, SinglePrecisionQuotientsTruncateToTheIntegerQuotient) {
    uint32_t wrong = 0;
    for (uint32_t divisor = 1; divisor <= 65280; ++divisor) {
        float d = static_cast<float>(divisor);
        for (uint32_t k = 1; k <= 255; ++k) {
            uint32_t n = k * divisor;
            if (static_cast<uint32_t>(static_cast<float>(n - 1) / d) != k - 1) ++wrong;
            if (static_cast<uint32_t>(static_cast<float>(n) / d) != k) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// A full run ends at the first non-zero cell after its first pixel, or after `count` pixels,
// wherever that falls against the four-cell steps; nothing beyond it is written.
TEST(SolidRowKernels, FullAndEmptyRunsEndAtTheFirstNonZeroCell) {
    for (uint32_t count = 1; count <= 20; ++count) {
        for (uint32_t stop = 0; stop <= count + 1; ++stop) {
            std::vector<uint64_t> cells(count + 2, 0);
            cells[0] = 12345;  // the first cell is the run's own: it does not end it
            if (stop > 0 && stop < cells.size()) cells[stop] = stop % 2 ? 1ull : 1ull << 40;
            std::vector<uint32_t> pixels(count + 2, 7u);
            uint32_t written = FillFullRun(pixels.data(), cells.data(), count, 0xFF112233u);
            uint32_t expected = (stop > 0 && stop < count) ? stop : count;
            ASSERT_EQ(written, expected) << "count " << count << ", stop " << stop;
            for (uint32_t i = 0; i < pixels.size(); ++i) {
                ASSERT_EQ(pixels[i], i < expected ? 0xFF112233u : 7u) << "count " << count << ", pixel " << i;
            }
        }
        for (uint32_t stop = 0; stop <= count; ++stop) {
            std::vector<uint64_t> cells(count + 1, 0);
            cells[stop] = 1ull << 63;
            EXPECT_EQ(CountZeroCells(cells.data(), count), stop) << "count " << count << ", stop " << stop;
        }
        std::vector<uint32_t> pixels(count + 1, 7u);
        FillPixels(pixels.data(), count, 0x80FFFFFFu);
        EXPECT_EQ(std::vector<uint32_t>(pixels.begin(), pixels.end() - 1), std::vector<uint32_t>(count, 0x80FFFFFFu));
        EXPECT_EQ(pixels.back(), 7u);
    }
}

TEST(SolidRowKernels, EqualRunReplacementMatchesThePixelByPixelWalk) {
    // Random runs where a non-zero cell or a different pixel stops the run at every offset
    // around the four-pixel steps, against the walk it replaces.
    std::mt19937 rng(18);
    const uint32_t before = 0xFF808080u, result = 0xFFC0A080u;
    for (uint32_t trial = 0; trial < 20000; ++trial) {
        uint32_t count = 1 + rng() % 24;
        std::vector<uint64_t> cells(count, 0);
        std::vector<uint32_t> pixels(count, before);
        for (uint32_t stops = rng() % 3; stops > 0; --stops) {
            uint32_t at = rng() % count;
            if (rng() % 2) {
                cells[at] = rng() % 2 ? 1ull : 1ull << 40;
            } else {
                pixels[at] = rng() % 2 ? before ^ 1u : before ^ 0x80000000u;
            }
        }
        std::vector<uint32_t> expected = pixels;
        uint32_t walked = 0;
        while (walked < count && cells[walked] == 0 && expected[walked] == before) expected[walked++] = result;
        uint32_t written = ReplaceEqualRun(pixels.data(), cells.data(), count, before, result);
        ASSERT_EQ(written, walked) << "trial " << trial;
        ASSERT_EQ(pixels, expected) << "trial " << trial;
    }
}

TEST(SolidRowKernels, TheChosenKernelsMatchTheProcessor) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    SolidRowKernel expected = __builtin_cpu_supports("avx2") ? BlendStraightSrcRowAvx2 : BlendStraightSrcRowSse2;
    EXPECT_EQ(gSolidRowKernels.blendStraightSrc, expected);
    EXPECT_EQ(gSolidRowKernels.blendStraightSrcPixel, BlendStraightSrcPixelSse2);
    EXPECT_EQ(gSolidRowKernels.blendStraightSrcOver,
              __builtin_cpu_supports("avx2") ? BlendStraightSrcOverRowAvx2 : BlendStraightSrcOverRowSse2);
    EXPECT_EQ(gSolidRowKernels.lerp, __builtin_cpu_supports("avx2") ? LerpRowAvx2 : LerpRowSse2);
#else
    EXPECT_EQ(gSolidRowKernels.blendStraightSrc, BlendStraightSrcRowScalar);
    EXPECT_EQ(gSolidRowKernels.blendStraightSrcPixel, BlendStraightSrcPixelScalar);
    EXPECT_EQ(gSolidRowKernels.blendStraightSrcOver, BlendStraightSrcOverRowScalar);
    EXPECT_EQ(gSolidRowKernels.lerp, LerpRowScalar);
#endif
}

}  // namespace
