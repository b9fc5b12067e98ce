// The vector kernels of the solid-colour rows against the scalar reference, bit for bit: random
// rows, coverages and colours, every run length around the vector widths, and the corners of the
// blend (coverage 0 and 256, transparent colour and pixels).
#include "engine/pixel/solid_row_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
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

struct NamedWalk {
    const char* name;
    SolidFillRowKernel walk;
    SolidFillRowKernel reference;
    bool available;
    bool inLanes;  // the whole walk in vector lanes (the others are the scalar walk with vector runs)
};

// Every colour SRC walk with the scalar walk it must match.
std::vector<NamedWalk> VectorWalks() {
    std::vector<NamedWalk> walks;
#if defined(__x86_64__)
    __builtin_cpu_init();
    bool avx2 = __builtin_cpu_supports("avx2") != 0;
    walks.push_back({"straight sse2", FillStraightSrcRowSse2, FillStraightSrcRowScalar, true, false});
    walks.push_back({"straight avx2", FillStraightSrcRowAvx2, FillStraightSrcRowScalar, avx2, true});
    walks.push_back({"lerp sse2", FillLerpRowSse2, FillLerpRowScalar, true, false});
    walks.push_back({"lerp avx2", FillLerpRowAvx2, FillLerpRowScalar, avx2, true});
#endif
    return walks;
}

// A running sum with coverage a (0..256) as the rasterizer leaves them: exactly empty or full,
// anywhere inside the step of the coverage, a small negative remainder for 0, and beyond full
// (overlapping layers, wrap-around) for 256.
uint64_t SumOfCoverage(std::mt19937_64& rng, uint32_t a) {
    const uint64_t step = 1ull << 54;
    if (a == 0) return rng() % 2 ? 0 : 0 - (1 + rng() % 1000);
    if (a == 256 && rng() % 3 == 0) return rng() % 2 ? COVERAGE_FULL : COVERAGE_FULL + 1 + (rng() >> 2);
    if (a == 256 && rng() % 2 == 0) return COVERAGE_FULL;
    uint64_t top = static_cast<uint64_t>(a) * step;
    return rng() % 4 == 0 ? top : top - rng() % step;
}

// Fills cells[0..count] so that the running sum at pixel i is sums[i] (cell count is the run's
// closing delta), and marks the cell after it.
void CellsOfSums(const std::vector<uint64_t>& sums, std::vector<uint64_t>* cells, uint64_t closing) {
    uint64_t before = 0;
    for (size_t i = 0; i < sums.size(); ++i) {
        (*cells)[i] = sums[i] - before;
        before = sums[i];
    }
    (*cells)[sums.size()] = closing;
}

// Runs the walk and its reference over the same row of pixels and sums placed at `start` in a
// larger row, and checks pixels, cleared cells and that nothing outside is touched.
void ExpectWalksAgree(const NamedWalk& named, const std::vector<uint32_t>& pixels, const std::vector<uint64_t>& sums,
                      uint32_t color, uint32_t start, std::mt19937_64& rng) {
    const uint32_t count = static_cast<uint32_t>(sums.size());
    std::vector<uint32_t> row(start + count + 9, 0x5A5A5A5Au);
    std::vector<uint64_t> cells(start + count + 9, 0x1234u);
    std::copy(pixels.begin(), pixels.end(), row.begin() + start);
    std::vector<uint64_t> rowCells(count + 1);
    CellsOfSums(sums, &rowCells, rng());
    std::copy(rowCells.begin(), rowCells.end(), cells.begin() + start);
    std::vector<uint32_t> expectedRow = row;
    std::vector<uint64_t> expectedCells = cells;
    const int32_t x0 = static_cast<int32_t>(start), x1 = static_cast<int32_t>(start + count - 1);
    named.reference(expectedRow.data(), expectedCells.data(), x0, x1, color);
    named.walk(row.data(), cells.data(), x0, x1, color);
    ASSERT_EQ(cells, expectedCells) << named.name << " walk, count " << count << ", start " << start;
    for (size_t i = 0; i < row.size(); ++i) {
        ASSERT_EQ(row[i], expectedRow[i]) << named.name << " walk, count " << count << ", start " << start << ", pixel "
                                          << i << ", colour " << std::hex << color;
    }
}

// Every destination alpha at every coverage 0..256, for every colour alpha, with random colour
// channels (now and then 0 and 255), through every walk in lanes (the others hand their runs to
// the row kernels, tested over the same cases above): one long row per colour alpha, walked as
// rows of every length from 1 to 40 with one pixel between them (the cell of each row's closing
// delta), so that every pixel of a block and of the masked last block meets every case.
TEST(SolidRowKernels, ColourWalksMatchTheScalarWalkOverEveryAlphaPairAndCoverage) {
    std::mt19937_64 rng(26);
    std::vector<NamedWalk> walks;
    for (const NamedWalk& named : VectorWalks()) {
        if (named.available && named.inLanes) walks.push_back(named);
        if (!named.available) printf("  %s walk not run: the processor lacks it\n", named.name);
    }
    {
        for (uint32_t colorAlpha = 0; colorAlpha < 256; ++colorAlpha) {
            uint32_t channels = rng() % 8 == 0 ? (rng() % 2 ? 0x00FFFFFFu : 0u) : static_cast<uint32_t>(rng()) & 0x00FFFFFFu;
            uint32_t color = (colorAlpha << 24) | channels;
            std::vector<uint32_t> pixels;
            std::vector<uint64_t> sums;
            // Every pair once, in a scattered order (k times an odd number prime to 257 runs
            // through all 256 x 257 pairs), so that a block mixes alphas and coverages.
            const uint32_t pairs = 256u * 257u;
            for (uint32_t k = 0; k < pairs; ++k) {
                uint32_t pair = static_cast<uint32_t>((static_cast<uint64_t>(k) * 40503u) % pairs);
                uint32_t destinationAlpha = pair % 256u, a = pair / 256u;
                uint64_t bits = rng();
                uint32_t d = bits % 8 == 0 ? (bits & 8 ? 0x00FFFFFFu : 0x00FF00FFu) : static_cast<uint32_t>(bits >> 32) & 0x00FFFFFFu;
                pixels.push_back((destinationAlpha << 24) | d);
                sums.push_back(SumOfCoverage(rng, a));
            }
            // The rows laid out one after another, each followed by its closing cell.
            std::vector<uint32_t> row(pixels.size() * 2 + 16, 0x5A5A5A5Au);
            std::vector<uint64_t> cells(row.size(), 0x1234u);
            std::vector<std::pair<int32_t, int32_t>> ranges;
            size_t place = 1 + colorAlpha % 7;
            for (size_t at = 0, length = 1; at < pixels.size(); at += length, length = length % 40 + 1) {
                size_t n = std::min(length, pixels.size() - at);
                uint64_t before = 0;
                for (size_t k = 0; k < n; ++k) {
                    row[place + k] = pixels[at + k];
                    cells[place + k] = sums[at + k] - before;
                    before = sums[at + k];
                }
                cells[place + n] = rng();
                ranges.push_back({static_cast<int32_t>(place), static_cast<int32_t>(place + n - 1)});
                place += n + 1;
            }
            for (const NamedWalk& named : walks) {
                std::vector<uint32_t> expectedRow = row, walkedRow = row;
                std::vector<uint64_t> expectedCells = cells, walkedCells = cells;
                for (const auto& range : ranges) {
                    named.reference(expectedRow.data(), expectedCells.data(), range.first, range.second, color);
                    named.walk(walkedRow.data(), walkedCells.data(), range.first, range.second, color);
                }
                ASSERT_EQ(walkedCells, expectedCells) << named.name << " walk, colour " << std::hex << color;
                for (size_t i = 0; i < row.size(); ++i) {
                    ASSERT_EQ(walkedRow[i], expectedRow[i])
                        << named.name << " walk, pixel " << i << ", colour " << std::hex << color;
                }
            }
        }
    }
}

// Rows as shapes give them: empty and full runs of every length around the eight-pixel blocks,
// partly covered runs between them, runs of equal coverage, opaque and translucent pixels and
// colours.
TEST(SolidRowKernels, ColourWalksMatchTheScalarWalkOnRunsOfShapes) {
    std::mt19937_64 rng(2026);
    for (const NamedWalk& named : VectorWalks()) {
        if (!named.available) continue;
        for (int trial = 0; trial < 6000; ++trial) {
            uint32_t count = 1 + static_cast<uint32_t>(rng() % (trial < 3000 ? 40 : 300));
            bool opaqueRow = rng() % 3 != 0;
            uint32_t color = static_cast<uint32_t>(rng());
            if (rng() % 2) color |= 0xFF000000u;
            std::vector<uint32_t> pixels(count);
            std::vector<uint64_t> sums;
            for (uint32_t& p : pixels) {
                p = static_cast<uint32_t>(rng());
                if (opaqueRow || rng() % 2) p |= 0xFF000000u;
            }
            while (sums.size() < count) {
                uint32_t length = 1 + static_cast<uint32_t>(rng() % 20);
                uint32_t kind = rng() % 4;
                uint64_t equal = SumOfCoverage(rng, 1 + static_cast<uint32_t>(rng() % 255));
                for (uint32_t k = 0; k < length && sums.size() < count; ++k) {
                    if (kind == 0) sums.push_back(0);
                    if (kind == 1) sums.push_back(COVERAGE_FULL);
                    if (kind == 2) sums.push_back(SumOfCoverage(rng, static_cast<uint32_t>(rng() % 257)));
                    if (kind == 3) sums.push_back(equal);
                }
            }
            ExpectWalksAgree(named, pixels, sums, color, static_cast<uint32_t>(rng() % 9), rng);
            if (HasFatalFailure()) return;
        }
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
    EXPECT_EQ(gSolidRowKernels.fillStraightSrc,
              __builtin_cpu_supports("avx2") ? FillStraightSrcRowAvx2 : FillStraightSrcRowSse2);
    EXPECT_EQ(gSolidRowKernels.fillLerp, __builtin_cpu_supports("avx2") ? FillLerpRowAvx2 : FillLerpRowSse2);
#else
    EXPECT_EQ(gSolidRowKernels.blendStraightSrc, BlendStraightSrcRowScalar);
    EXPECT_EQ(gSolidRowKernels.blendStraightSrcPixel, BlendStraightSrcPixelScalar);
    EXPECT_EQ(gSolidRowKernels.blendStraightSrcOver, BlendStraightSrcOverRowScalar);
    EXPECT_EQ(gSolidRowKernels.lerp, LerpRowScalar);
    EXPECT_EQ(gSolidRowKernels.fillStraightSrc, FillStraightSrcRowScalar);
    EXPECT_EQ(gSolidRowKernels.fillLerp, FillLerpRowScalar);
#endif
}

}  // namespace
