// SSE2 lane arithmetic of the premultiplied SRC lerp, shared by the SSE2 and AVX2 kernels
// (span_premul_sse2.cpp, span_premul_avx2.cpp); internal to each including file, so that each
// keeps the copy compiled for its own instruction set.
//
// Each channel becomes d + floor((c - d) a / 256) in a 16-bit lane: (c - d) 2^7 times 2 a fits
// the signed 16-bit multiply, whose high half is exactly that floor.
#ifndef KARVANE_ENGINE_PIXEL_SPAN_PREMUL_LANES_H
#define KARVANE_ENGINE_PIXEL_SPAN_PREMUL_LANES_H

#include <emmintrin.h>
#include <stdint.h>

namespace {

// u16 coverages in the low lanes, each doubled and spread over the four channel lanes of its
// pixel: pixels 0 and 1 in `low`, 2 and 3 in `high`.
inline void SpreadCoverage(__m128i a, __m128i* low, __m128i* high) {
    __m128i a32 = _mm_unpacklo_epi16(a, _mm_setzero_si128());
    a32 = _mm_slli_epi32(_mm_or_si128(a32, _mm_slli_epi32(a32, 16)), 1);
    *low = _mm_unpacklo_epi32(a32, a32);
    *high = _mm_unpackhi_epi32(a32, a32);
}

// Eight 16-bit channel lanes (two pixels) d laid towards c by the spread coverages a.
inline __m128i LerpLanes(__m128i d, __m128i c, __m128i a) {
    return _mm_add_epi16(d, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(c, d), 7), a));
}

// Four pixels d with coverages a (u16, low four lanes); c the colour's bytes in 16-bit lanes, twice.
inline __m128i LerpFour(__m128i d, __m128i a, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    __m128i aLow, aHigh;
    SpreadCoverage(a, &aLow, &aHigh);
    __m128i low = LerpLanes(_mm_unpacklo_epi8(d, zero), c, aLow);
    __m128i high = LerpLanes(_mm_unpackhi_epi8(d, zero), c, aHigh);
    return _mm_packus_epi16(low, high);
}

// The last one to three pixels, two at a time from the low half of a register.
inline void LerpRest(uint32_t* pixels, const uint16_t* coverage, uint32_t count, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    uint32_t i = 0;
    for (; i < count; i += 2) {
        bool pair = i + 1 < count;
        __m128i d = pair ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + i))
                         : _mm_cvtsi32_si128(static_cast<int>(pixels[i]));
        uint32_t a = coverage[i] | (pair ? static_cast<uint32_t>(coverage[i + 1]) << 16 : 0u);
        __m128i aLow, aHigh;
        SpreadCoverage(_mm_cvtsi32_si128(static_cast<int>(a)), &aLow, &aHigh);
        __m128i out = _mm_packus_epi16(LerpLanes(_mm_unpacklo_epi8(d, zero), c, aLow), zero);
        if (pair) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + i), out);
        } else {
            pixels[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(out));
        }
    }
}

inline __m128i LerpColorLanes(uint32_t color) {
    return _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), _mm_setzero_si128());
}

}  // namespace

#endif  // KARVANE_ENGINE_PIXEL_SPAN_PREMUL_LANES_H
