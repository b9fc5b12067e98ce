// AVX2 lane arithmetic of the colour SRC walks over a coverage row, eight pixels per step, shared
// by span_straight_avx2.cpp and span_premul_avx2.cpp; internal to each including file, and
// compiled for AVX2 (KARVANE_TARGET_AVX2), so only processors that have it run it.
//
// The scalar walk (FillColorSrcRow) gives each pixel a value that depends on nothing but its
// destination, the colour and the running sum of the cells up to it: an empty sum leaves the
// pixel, a sum exactly full stores the colour, any other blends with the sum's coverage. So the
// running sums of eight cells are formed at once (within two four-lane vectors, plus the carry of
// the sums before), and each block of eight pixels is blended in one step without a branch per
// run; blocks all empty or all full skip the blend.
#ifndef KARVANE_ENGINE_PIXEL_SOLID_FILL_LANES_AVX2_H
#define KARVANE_ENGINE_PIXEL_SOLID_FILL_LANES_AVX2_H

#include <immintrin.h>
#include <stdint.h>

#include "engine/pixel/solid_row_kernels.h"

namespace {

// Running sums of four cells after `carry` (the sum before them, in every lane).
KARVANE_TARGET_AVX2 __attribute__((always_inline)) inline __m256i RunningSumsFour(__m256i cells, __m256i carry) {
    const __m256i zero = _mm256_setzero_si256();
    // Lanes moved up by one: 0, c0, c1, c2.
    __m256i sums = _mm256_add_epi64(cells, _mm256_blend_epi32(_mm256_permute4x64_epi64(cells, 0x90), zero, 0x03));
    // Lanes moved up by two: 0, 0, s0, s1.
    sums = _mm256_add_epi64(sums, _mm256_permute2x128_si256(sums, sums, 0x08));
    return _mm256_add_epi64(sums, carry);
}

// The low 32 bits of the eight 64-bit lanes of low (lanes 0..3) and high (lanes 4..7), in order.
KARVANE_TARGET_AVX2 __attribute__((always_inline)) inline __m256i LowHalvesInOrder(__m256i low, __m256i high) {
    __m256i interleaved = _mm256_blend_epi32(low, _mm256_slli_epi64(high, 32), 0xAA);
    return _mm256_permutevar8x32_epi32(interleaved, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

// Eight all-ones or all-zero 64-bit masks as eight 32-bit ones, in order.
KARVANE_TARGET_AVX2 __attribute__((always_inline)) inline __m256i MasksInOrder(__m256i low, __m256i high) {
    return _mm256_permutevar8x32_epi32(_mm256_blend_epi32(low, high, 0xAA), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

// The coverages 0..256 of eight running sums as 32-bit lanes: ceil(sum / 2^54), limited to 256,
// as CoverageFromAccumulator gives them.
KARVANE_TARGET_AVX2 __attribute__((always_inline)) inline __m256i CoverageEight(__m256i sumsLow, __m256i sumsHigh) {
    const __m256i round = _mm256_set1_epi64x(static_cast<long long>((1ull << 54) - 1u));
    __m256i low = _mm256_srli_epi64(_mm256_add_epi64(sumsLow, round), 54);
    __m256i high = _mm256_srli_epi64(_mm256_add_epi64(sumsHigh, round), 54);
    return _mm256_min_epu32(LowHalvesInOrder(low, high), _mm256_set1_epi32(256));
}

// Eight pixels d laid towards the colour c (its bytes in 16-bit lanes, in both halves) by the
// coverages a (32-bit lanes): d + floor((c - d) a / 256) per channel (span_premul_lanes.h). The
// unpacks work inside each 128-bit half, pixels 0, 1, 4, 5 in the low products and 2, 3, 6, 7 in
// the high ones, and the coverages are spread the same way.
KARVANE_TARGET_AVX2 __attribute__((always_inline)) inline __m256i LerpEightLanes(__m256i d, __m256i a, __m256i c) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i a16 = _mm256_slli_epi32(_mm256_or_si256(a, _mm256_slli_epi32(a, 16)), 1);
    __m256i aLow = _mm256_unpacklo_epi32(a16, a16);
    __m256i aHigh = _mm256_unpackhi_epi32(a16, a16);
    __m256i dLow = _mm256_unpacklo_epi8(d, zero);
    __m256i dHigh = _mm256_unpackhi_epi8(d, zero);
    __m256i low = _mm256_add_epi16(dLow, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(c, dLow), 7), aLow));
    __m256i high =
        _mm256_add_epi16(dHigh, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(c, dHigh), 7), aHigh));
    return _mm256_packus_epi16(low, high);
}

KARVANE_TARGET_AVX2 __attribute__((always_inline)) inline __m256i LerpColorEight(uint32_t color) {
    return _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(color)), _mm256_setzero_si256());
}

// Pixels 0..count-1 (count 1..7) of `v` stored by plain stores that overlap.
KARVANE_TARGET_AVX2 __attribute__((always_inline)) inline void StorePixelsTail(uint32_t* pixels, __m256i v, uint32_t count) {
    const __m256i order = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    if (count >= 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm256_castsi256_si128(v));
        __m256i last = _mm256_permutevar8x32_epi32(v, _mm256_add_epi32(order, _mm256_set1_epi32(static_cast<int>(count - 4))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + count - 4), _mm256_castsi256_si128(last));
    } else if (count >= 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels), _mm256_castsi256_si128(v));
        __m256i last = _mm256_permutevar8x32_epi32(v, _mm256_add_epi32(order, _mm256_set1_epi32(static_cast<int>(count - 2))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + count - 2), _mm256_castsi256_si128(last));
    } else {
        pixels[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(v)));
    }
}

// Pixels 0..count-1 (count 1..7) into the low lanes, by plain loads that overlap (a masked load
// waits longer for pixels that are not in the nearest cache); the other lanes hold copies.
KARVANE_TARGET_AVX2 __attribute__((always_inline)) inline __m256i LoadPixelsTail(const uint32_t* pixels, uint32_t count) {
    const __m256i order = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    if (count >= 4) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + count - 4));
        // Lane j >= 4 takes lane j + 8 - count of the two halves together.
        __m256i index = _mm256_add_epi32(order, _mm256_and_si256(_mm256_cmpgt_epi32(order, _mm256_set1_epi32(3)),
                                                                 _mm256_set1_epi32(static_cast<int>(8 - count))));
        return _mm256_permutevar8x32_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), index);
    }
    if (count >= 2) {
        __m128i pairs = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + count - 2)));
        // Lane j >= 2 takes lane j + 4 - count.
        __m256i index = _mm256_add_epi32(order, _mm256_and_si256(_mm256_cmpgt_epi32(order, _mm256_set1_epi32(1)),
                                                                 _mm256_set1_epi32(static_cast<int>(4 - count))));
        return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(pairs), index);
    }
    return _mm256_castsi128_si256(_mm_cvtsi32_si128(static_cast<int>(pixels[0])));
}

// The running sums of one block of eight cells.
struct SumsBlock {
    __m256i sumsLow;   // pixels 0..3
    __m256i sumsHigh;  // pixels 4..7
};

KARVANE_TARGET_AVX2 __attribute__((always_inline)) inline SumsBlock RunningSumsEight(__m256i low, __m256i high, __m256i* carry) {
    SumsBlock block;
    block.sumsLow = RunningSumsFour(low, *carry);
    block.sumsHigh = RunningSumsFour(high, _mm256_permute4x64_epi64(block.sumsLow, 0xFF));
    *carry = _mm256_permute4x64_epi64(block.sumsHigh, 0xFF);
    return block;
}

// What a block needs: nothing (every sum empty), the colour word (every sum exactly full) or the
// blend.
enum BlockWork { BLOCK_EMPTY, BLOCK_FULL, BLOCK_BLEND };

KARVANE_TARGET_AVX2 __attribute__((always_inline)) inline BlockWork WorkOfBlock(const SumsBlock& block) {
    __m256i any = _mm256_or_si256(block.sumsLow, block.sumsHigh);
    if (_mm256_testz_si256(any, any)) return BLOCK_EMPTY;
    const __m256i full = _mm256_set1_epi64x(static_cast<long long>(SOLID_ROW_FULL_SUM));
    __m256i fullLanes = _mm256_and_si256(_mm256_cmpeq_epi64(block.sumsLow, full), _mm256_cmpeq_epi64(block.sumsHigh, full));
    return _mm256_movemask_epi8(fullLanes) == -1 ? BLOCK_FULL : BLOCK_BLEND;
}

// The walk over cells x0..x1 of `cells` and pixels x0..x1 of `row`, clearing the cells and cell
// x1 + 1. Blend is a class whose `operator()(d, block)` gives the eight new pixels of a block
// that is neither all empty nor all full.
template <typename Blend>
KARVANE_TARGET_AVX2 __attribute__((always_inline)) inline void FillColorSrcRowLanes(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1,
                                                     uint32_t color, const Blend& blend) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colorWord = _mm256_set1_epi32(static_cast<int>(color));
    uint32_t* pixels = row + x0;
    uint64_t* cell = cells + x0;
    uint32_t count = static_cast<uint32_t>(x1 - x0 + 1);
    __m256i carry = zero;
    // What a block of eight zero deltas needs: its sums are all the carry.
    BlockWork carryWork = BLOCK_EMPTY;
    for (; count >= 8; count -= 8, pixels += 8, cell += 8) {
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell + 4));
        __m256i anyCell = _mm256_or_si256(low, high);
        __m256i* out = reinterpret_cast<__m256i*>(pixels);
        SumsBlock block;
        BlockWork work;
        if (_mm256_testz_si256(anyCell, anyCell)) {
            // Inside a run: the cells stay as they are (zero), and an empty or full run needs no
            // sums at all.
            if (carryWork == BLOCK_EMPTY) continue;
            if (carryWork == BLOCK_FULL) {
                _mm256_storeu_si256(out, colorWord);
                continue;
            }
            block.sumsLow = carry;
            block.sumsHigh = carry;
            work = BLOCK_BLEND;
        } else {
            block = RunningSumsEight(low, high, &carry);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cell), zero);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cell + 4), zero);
            work = WorkOfBlock(block);
            carryWork = WorkOfBlock(SumsBlock{carry, carry});
            if (work == BLOCK_EMPTY) continue;
        }
        _mm256_storeu_si256(out, work == BLOCK_FULL ? colorWord : blend(_mm256_loadu_si256(out), block));
    }
    if (count > 0) {
        // The last one to seven pixels: cells through masked loads, pixels through plain loads and
        // stores that overlap (a masked load waits longer for pixels not in the nearest cache);
        // nothing beyond the row (and its last cell) is read or written. The cells of the lanes
        // beyond it load as zero, so their sums repeat the last one inside and the block's work is that of its pixels
        // inside; their pixels are taken as opaque white, so they never send a block of opaque
        // pixels to the general blend.
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)),
                                                 _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        long long* cellLanes = reinterpret_cast<long long*>(cell);
        SumsBlock block = RunningSumsEight(
            _mm256_maskload_epi64(cellLanes, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(lanes))),
            _mm256_maskload_epi64(cellLanes + 4, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(lanes, 1))), &carry);
        // Cells 0..count (the row's last cell included) cleared by two plain stores that overlap.
        uint64_t* after = cell + count + 1;
        if (count >= 3) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cell), zero);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(after - 4), zero);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm256_castsi256_si128(zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(after - 2), _mm256_castsi256_si128(zero));
        }
        BlockWork work = WorkOfBlock(block);
        if (work != BLOCK_EMPTY) {
            __m256i result = colorWord;
            if (work == BLOCK_BLEND) {
                __m256i d =
                    _mm256_or_si256(LoadPixelsTail(pixels, count), _mm256_andnot_si256(lanes, _mm256_set1_epi32(-1)));
                result = blend(d, block);
            }
            StorePixelsTail(pixels, result, count);
        }
        return;
    }
    cells[x1 + 1] = 0;
}

}  // namespace

#endif  // KARVANE_ENGINE_PIXEL_SOLID_FILL_LANES_AVX2_H
