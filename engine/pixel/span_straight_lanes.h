// SSE2 lane arithmetic of the straight-alpha SRC and SRC_OVER blends, shared by the SSE2 and AVX2 kernels
// (span_straight_sse2.cpp, span_straight_avx2.cpp). Internal to each including file, so that each
// keeps the copy compiled for its own instruction set.
//
// Opaque colour over opaque pixels: the alpha sum is the constant 255 * 256, both factors of 255
// cancel, and each channel becomes d + floor((c - d) a / 256), the premultiplied lerp, without a
// division (span_premul_lanes.h).
//
// Exact in single precision: every product and sum of BlendStraightSrc is an integer below 2^24
// (channel 255 times alpha weight 65280 at most), so float arithmetic computes it without
// rounding; the quotient n / A of two such integers, with n <= 255 A, is at least 1 / A below the
// next integer, more than half a float step (2^-17 below 256), so truncating the rounded quotient
// gives the integer quotient.
//
// SRC_OVER: with w = sA a (at most 65280) the destination weight is dA (65280 - w) and the source
// weight 255 w; both, and their sum, the alpha sum A, are integers below 2^24, exact in single
// precision, and A / 65280 truncates to the new alpha by the rule above. The channel sums reach
// 255 A, beyond single precision, so they and their quotients by A are formed in double precision:
// exact sums below 2^33, and a quotient at least 1 / A >= 2^-24 below the next integer, far more
// than half a double step.
#ifndef KARVANE_ENGINE_PIXEL_SPAN_STRAIGHT_LANES_H
#define KARVANE_ENGINE_PIXEL_SPAN_STRAIGHT_LANES_H

#include <emmintrin.h>
#include <stdint.h>

#include "engine/pixel/span_premul_lanes.h"

namespace {

inline __m128 StraightChannel(__m128i pixels, int shift) {
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, shift), _mm_set1_epi32(255)));
}

// True when all four pixels are opaque.
inline bool FourOpaque(__m128i d) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(d, 24), _mm_set1_epi32(255))) == 0xFFFF;
}

// Four pixels d with coverages a (u32 lanes); s the colour's blue, green, red and alpha in float
// lanes.
inline __m128i BlendStraightFourDivided(__m128i d, __m128i a, const __m128 s[4]) {
    __m128 coverage = _mm_cvtepi32_ps(a);
    __m128 weightD = _mm_mul_ps(StraightChannel(d, 24), _mm_sub_ps(_mm_set1_ps(256.0f), coverage));
    __m128 weightS = _mm_mul_ps(s[3], coverage);
    __m128 sumAlpha = _mm_add_ps(weightD, weightS);
    __m128i out = _mm_slli_epi32(_mm_cvttps_epi32(_mm_mul_ps(sumAlpha, _mm_set1_ps(1.0f / 256.0f))), 24);
    for (int c = 0; c < 3; ++c) {
        __m128 sum = _mm_add_ps(_mm_mul_ps(StraightChannel(d, 8 * c), weightD), _mm_mul_ps(s[c], weightS));
        out = _mm_or_si128(out, _mm_slli_epi32(_mm_cvttps_epi32(_mm_div_ps(sum, sumAlpha)), 8 * c));
    }
    // A zero alpha sum gives the all-zero word (the quotients there are not numbers).
    __m128 empty = _mm_cmpeq_ps(sumAlpha, _mm_setzero_ps());
    return _mm_andnot_si128(_mm_castps_si128(empty), out);
}

// The colour as BlendStraightFour needs it: channels as float lanes, bytes as 16-bit lanes for
// the opaque case.
struct StraightColor {
    __m128 s[4];
    __m128i lanes;
    bool opaque;
};

inline void StraightColorLanes(uint32_t color, StraightColor* out) {
    for (int c = 0; c < 4; ++c) out->s[c] = _mm_set1_ps(static_cast<float>((color >> (8 * c)) & 255u));
    out->lanes = LerpColorLanes(color);
    out->opaque = (color >> 24) == 255u;
}

inline __m128i BlendStraightFour(__m128i d, __m128i a, const StraightColor& color) {
    if (color.opaque && FourOpaque(d)) return LerpFour(d, _mm_packs_epi32(a, _mm_setzero_si128()), color.lanes);
    return BlendStraightFourDivided(d, a, color.s);
}

// Four coverages from memory, widened to u32 lanes.
inline __m128i LoadCoverageFour(const uint16_t* coverage) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage)), _mm_setzero_si128());
}

// One pixel, its three colour channels in the lanes (blue, green, red) and divided at once.
inline uint32_t BlendStraightOne(uint32_t d, uint32_t color, uint32_t a) {
    if (((d & color) >> 24) == 255u) {
        const __m128i zero = _mm_setzero_si128();
        __m128i lanes = LerpLanes(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(d)), zero), LerpColorLanes(color),
                                  _mm_set1_epi16(static_cast<short>(2 * a)));
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, zero)));
    }
    uint32_t weightD = (d >> 24) * (256u - a);
    uint32_t weightS = (color >> 24) * a;
    uint32_t sumAlpha = weightD + weightS;
    if (sumAlpha == 0) return 0;
    const __m128i zero = _mm_setzero_si128();
    __m128i dLanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(d)), zero), zero);
    __m128i sLanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(color)), zero), zero);
    __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(dLanes), _mm_set1_ps(static_cast<float>(weightD))),
                            _mm_mul_ps(_mm_cvtepi32_ps(sLanes), _mm_set1_ps(static_cast<float>(weightS))));
    __m128i quotient = _mm_cvttps_epi32(_mm_div_ps(sum, _mm_set1_ps(static_cast<float>(sumAlpha))));
    uint32_t channels = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(quotient, zero), zero)));
    return ((sumAlpha >> 8) << 24) | (channels & 0x00FFFFFFu);
}

// The first n (1..3) pixels or coverages in the low lanes, the rest zero, read one by one so that
// nothing beyond the run is touched.
inline __m128i LoadPixelsPart(const uint32_t* pixels, uint32_t n) {
    return _mm_setr_epi32(static_cast<int>(pixels[0]), n > 1 ? static_cast<int>(pixels[1]) : 0,
                          n > 2 ? static_cast<int>(pixels[2]) : 0, 0);
}

inline __m128i LoadCoveragePart(const uint16_t* coverage, uint32_t n) {
    return _mm_setr_epi32(coverage[0], n > 1 ? coverage[1] : 0, n > 2 ? coverage[2] : 0, 0);
}

inline void StorePixelsPart(uint32_t* pixels, __m128i v, uint32_t n) {
    pixels[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    if (n > 1) pixels[1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 4)));
    if (n > 2) pixels[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
}

// The colour as the SRC_OVER kernels need it.
struct StraightOverColor {
    __m128 alpha;         // sA in every lane
    double channels[3];   // blue, green, red
};

inline void StraightOverColorLanes(uint32_t color, StraightOverColor* out) {
    out->alpha = _mm_set1_ps(static_cast<float>(color >> 24));
    for (int c = 0; c < 3; ++c) out->channels[c] = static_cast<double>((color >> (8 * c)) & 255u);
}

// The single-precision part of SRC_OVER for four pixels d with coverages a (u32 lanes): the two
// weights and the alpha sum, and the new alpha already in place (bits 24..31).
struct StraightOverWeights {
    __m128 destination;
    __m128 source;
    __m128 sum;
    __m128i alphaBits;
};

inline StraightOverWeights StraightOverWeightsFour(__m128i d, __m128i a, const StraightOverColor& color) {
    StraightOverWeights w;
    __m128 sourceCoverage = _mm_mul_ps(color.alpha, _mm_cvtepi32_ps(a));
    w.destination = _mm_mul_ps(StraightChannel(d, 24), _mm_sub_ps(_mm_set1_ps(65280.0f), sourceCoverage));
    w.source = _mm_mul_ps(sourceCoverage, _mm_set1_ps(255.0f));
    w.sum = _mm_add_ps(w.destination, w.source);
    w.alphaBits = _mm_slli_epi32(_mm_cvttps_epi32(_mm_div_ps(w.sum, _mm_set1_ps(65280.0f))), 24);
    return w;
}

// A zero alpha sum gives the all-zero word (the quotients there are not numbers).
inline __m128i ClearWhereEmpty(__m128i out, __m128 sum) {
    return _mm_andnot_si128(_mm_castps_si128(_mm_cmpeq_ps(sum, _mm_setzero_ps())), out);
}

// Colour channel c of four pixels as 32-bit lanes.
inline __m128i ChannelLanes(__m128i pixels, int c) {
    return _mm_and_si128(_mm_srli_epi32(pixels, 8 * c), _mm_set1_epi32(255));
}

// Colour channel C of four pixels d through SRC_OVER in place, the double-precision quotients two
// lanes at a time.
template <int C>
inline __m128i StraightOverChannelFour(__m128i d, const __m128d weightD[2],
                                       const __m128d weightS[2], const __m128d sum[2], const StraightOverColor& color) {
    __m128i channel = ChannelLanes(d, C);
    __m128d s = _mm_set1_pd(color.channels[C]);
    __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(channel), weightD[0]), _mm_mul_pd(s, weightS[0]));
    __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(channel, 0xEE)), weightD[1]),
                              _mm_mul_pd(s, weightS[1]));
    __m128i q = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_div_pd(low, sum[0])), _mm_cvttpd_epi32(_mm_div_pd(high, sum[1])));
    return _mm_slli_epi32(q, 8 * C);
}

inline __m128i BlendStraightOverFour(__m128i d, __m128i a, const StraightOverColor& color) {
    StraightOverWeights w = StraightOverWeightsFour(d, a, color);
    const __m128d weightD[2] = {_mm_cvtps_pd(w.destination), _mm_cvtps_pd(_mm_movehl_ps(w.destination, w.destination))};
    const __m128d weightS[2] = {_mm_cvtps_pd(w.source), _mm_cvtps_pd(_mm_movehl_ps(w.source, w.source))};
    const __m128d sum[2] = {_mm_cvtps_pd(w.sum), _mm_cvtps_pd(_mm_movehl_ps(w.sum, w.sum))};
    __m128i out = _mm_or_si128(w.alphaBits, StraightOverChannelFour<0>(d, weightD, weightS, sum, color));
    out = _mm_or_si128(out, StraightOverChannelFour<1>(d, weightD, weightS, sum, color));
    out = _mm_or_si128(out, StraightOverChannelFour<2>(d, weightD, weightS, sum, color));
    return ClearWhereEmpty(out, w.sum);
}

}  // namespace

#endif  // KARVANE_ENGINE_PIXEL_SPAN_STRAIGHT_LANES_H
