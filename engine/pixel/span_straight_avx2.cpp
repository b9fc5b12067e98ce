// AVX2 kernels of the straight-alpha SRC blend of one colour, eight pixels per step (a run, or a
// whole coverage row through the vector walk of solid_fill_lanes_avx2.h), and of its
// SRC_OVER blend, four pixels per step with the quotients in four double lanes, with the same
// exact single-precision arithmetic as the SSE2 kernels (see span_straight_lanes.h). Its functions are
// compiled for AVX2 (KARVANE_TARGET_AVX2) and called only where the processor has it.
#include "engine/pixel/solid_row_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "engine/pixel/solid_fill_lanes_avx2.h"
#include "engine/pixel/span_straight_lanes.h"

namespace {

KARVANE_TARGET_AVX2 inline __m256 Channel(__m256i pixels, int shift) {
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(255)));
}

// Eight pixels d with coverages a (u32 lanes), through the division.
KARVANE_TARGET_AVX2 inline __m256i BlendEightDivided(__m256i d, __m256i a, const __m256 s[4]) {
    __m256 coverage = _mm256_cvtepi32_ps(a);
    __m256 weightD = _mm256_mul_ps(Channel(d, 24), _mm256_sub_ps(_mm256_set1_ps(256.0f), coverage));
    __m256 weightS = _mm256_mul_ps(s[3], coverage);
    __m256 sumAlpha = _mm256_add_ps(weightD, weightS);
    __m256i out =
        _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(sumAlpha, _mm256_set1_ps(1.0f / 256.0f))), 24);
    for (int c = 0; c < 3; ++c) {
        __m256 sum = _mm256_add_ps(_mm256_mul_ps(Channel(d, 8 * c), weightD), _mm256_mul_ps(s[c], weightS));
        out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_div_ps(sum, sumAlpha)), 8 * c));
    }
    __m256 empty = _mm256_cmp_ps(sumAlpha, _mm256_setzero_ps(), _CMP_EQ_OQ);
    return _mm256_andnot_si256(_mm256_castps_si256(empty), out);
}

// The colour as the eight-pixel blend needs it.
struct StraightColorEight {
    __m256 s[4];          // blue, green, red, alpha as float lanes
    __m256i lerpLanes;    // its bytes in 16-bit lanes, for the opaque case
    __m256i word;         // the colour word in every lane
    bool opaque;
};

KARVANE_TARGET_AVX2 inline void StraightColorEightLanes(uint32_t color, StraightColorEight* out) {
    for (int c = 0; c < 4; ++c) out->s[c] = _mm256_set1_ps(static_cast<float>((color >> (8 * c)) & 255u));
    out->lerpLanes = LerpColorEight(color);
    out->word = _mm256_set1_epi32(static_cast<int>(color));
    out->opaque = (color >> 24) == 255u;
}

KARVANE_TARGET_AVX2 inline bool EightOpaque(__m256i d) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(d, 24), _mm256_set1_epi32(255))) == -1;
}

// Eight pixels d with coverages a (u32 lanes). An opaque colour over eight opaque pixels takes
// the lerp.
KARVANE_TARGET_AVX2 inline __m256i BlendEight(__m256i d, __m256i a, const StraightColorEight& color) {
    if (color.opaque && EightOpaque(d)) return LerpEightLanes(d, a, color.lerpLanes);
    return BlendEightDivided(d, a, color.s);
}

// A block of the SRC walk: each pixel blended with its sum's coverage, except that an empty sum
// leaves the pixel and a full one gives the colour word, as the scalar walk does (the blend
// differs from them only over a transparent pixel or with a transparent colour, never in the
// lerp of an opaque colour over opaque pixels). The division's colour lanes are made only for a
// block that needs them.
struct StraightSrcBlock {
    __m256i lerpLanes;
    uint32_t color;
    bool opaque;
    KARVANE_TARGET_AVX2 __attribute__((always_inline)) __m256i operator()(__m256i d, const SumsBlock& block) const {
        __m256i a = CoverageEight(block.sumsLow, block.sumsHigh);
        if (opaque && EightOpaque(d)) return LerpEightLanes(d, a, lerpLanes);
        return Divided(d, a, block.sumsLow, block.sumsHigh);
    }
    KARVANE_TARGET_AVX2 __attribute__((always_inline)) __m256i Divided(__m256i d, __m256i a, __m256i sumsLow,
                                                                  __m256i sumsHigh) const {
        __m256 s[4];
        for (int c = 0; c < 4; ++c) s[c] = _mm256_set1_ps(static_cast<float>((color >> (8 * c)) & 255u));
        __m256i out = BlendEightDivided(d, a, s);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i full = _mm256_set1_epi64x(static_cast<long long>(SOLID_ROW_FULL_SUM));
        __m256i keep = MasksInOrder(_mm256_cmpeq_epi64(sumsLow, zero), _mm256_cmpeq_epi64(sumsHigh, zero));
        __m256i take = MasksInOrder(_mm256_cmpeq_epi64(sumsLow, full), _mm256_cmpeq_epi64(sumsHigh, full));
        return _mm256_blendv_epi8(_mm256_blendv_epi8(out, d, keep), _mm256_set1_epi32(static_cast<int>(color)), take);
    }
};

// Colour channel C of four pixels d through SRC_OVER in place: its quotients in one four-lane
// double division.
template <int C>
KARVANE_TARGET_AVX2 inline __m128i OverChannelFour(__m128i d, __m256d weightD, __m256d weightS, __m256d sum,
                                                   const StraightOverColor& color) {
    __m256d n = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(ChannelLanes(d, C)), weightD),
                              _mm256_mul_pd(_mm256_set1_pd(color.channels[C]), weightS));
    return _mm_slli_epi32(_mm256_cvttpd_epi32(_mm256_div_pd(n, sum)), 8 * C);
}

// Four pixels through SRC_OVER, the weights in single precision as in the SSE2 kernel.
KARVANE_TARGET_AVX2 inline __m128i BlendOverFour(__m128i d, __m128i a, const StraightOverColor& color) {
    StraightOverWeights w = StraightOverWeightsFour(d, a, color);
    __m256d weightD = _mm256_cvtps_pd(w.destination);
    __m256d weightS = _mm256_cvtps_pd(w.source);
    __m256d sum = _mm256_cvtps_pd(w.sum);
    __m128i out = _mm_or_si128(w.alphaBits, OverChannelFour<0>(d, weightD, weightS, sum, color));
    out = _mm_or_si128(out, OverChannelFour<1>(d, weightD, weightS, sum, color));
    out = _mm_or_si128(out, OverChannelFour<2>(d, weightD, weightS, sum, color));
    return ClearWhereEmpty(out, w.sum);
}

}  // namespace

KARVANE_TARGET_AVX2 void BlendStraightSrcOverRowAvx2(uint32_t* pixels, const uint16_t* coverage, uint32_t count,
                                                     uint32_t color) {
    if (count == 0) return;
    StraightOverColor s;
    StraightOverColorLanes(color, &s);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), BlendOverFour(d, LoadCoverageFour(coverage + i), s));
    }
    if (i < count) {
        uint32_t n = count - i;
        StorePixelsPart(pixels + i, BlendOverFour(LoadPixelsPart(pixels + i, n), LoadCoveragePart(coverage + i, n), s), n);
    }
}

KARVANE_TARGET_AVX2 void BlendStraightSrcRowAvx2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color) {
    uint32_t i = 0;
    StraightColor lanes;
    if (count >= 4) StraightColorLanes(color, &lanes);
    if (count >= 8) {
        StraightColorEight color8;
        StraightColorEightLanes(color, &color8);
        for (; i + 8 <= count; i += 8) {
            __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
            __m256i a = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + i)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), BlendEight(d, a, color8));
        }
    }
    // The rest: four at once, then one by one (never through memory copies, which would stall
    // the loads that follow them).
    if (i + 4 <= count) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i),
                         BlendStraightFour(d, LoadCoverageFour(coverage + i), lanes));
        i += 4;
    }
    for (; i < count; ++i) pixels[i] = BlendStraightOne(pixels[i], color, coverage[i]);
}

KARVANE_TARGET_AVX2 void FillStraightSrcRowAvx2(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color) {
    const StraightSrcBlock blend = {LerpColorEight(color), color, (color >> 24) == 255u};
    FillColorSrcRowLanes(row, cells, x0, x1, color, blend);
}

#endif  // __x86_64__
