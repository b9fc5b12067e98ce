// SSE2 kernel of the premultiplied SRC lerp of one colour, four pixels per step. Each channel
// becomes d + floor((c - d) a / 256) in a 16-bit lane: (c - d) 2^7 times 2 a fits the signed
// 16-bit multiply, whose high half is exactly that floor.
#include "engine/pixel/solid_row_kernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#include <string.h>

namespace {

// Four pixels d with coverages a (u16, the low four lanes); c the colour's bytes widened to
// 16-bit lanes, twice.
inline __m128i LerpFour(__m128i d, __m128i a, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a32 = _mm_unpacklo_epi16(a, zero);
    a32 = _mm_slli_epi32(_mm_or_si128(a32, _mm_slli_epi32(a32, 16)), 1);  // 2a in both halves
    __m128i aLow = _mm_unpacklo_epi32(a32, a32);                          // pixels 0 and 1
    __m128i aHigh = _mm_unpackhi_epi32(a32, a32);                         // pixels 2 and 3
    __m128i dLow = _mm_unpacklo_epi8(d, zero);
    __m128i dHigh = _mm_unpackhi_epi8(d, zero);
    __m128i low = _mm_add_epi16(dLow, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(c, dLow), 7), aLow));
    __m128i high = _mm_add_epi16(dHigh, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(c, dHigh), 7), aHigh));
    return _mm_packus_epi16(low, high);
}

}  // namespace

void LerpRowSse2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color) {
    const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), _mm_setzero_si128());
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), LerpFour(d, a, c));
    }
    if (i == count) return;
    uint32_t d[4] = {0, 0, 0, 0};
    uint16_t a[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t rest = count - i;
    memcpy(d, pixels + i, rest * sizeof(uint32_t));
    memcpy(a, coverage + i, rest * sizeof(uint16_t));
    __m128i blended = LerpFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), blended);
    memcpy(pixels + i, d, rest * sizeof(uint32_t));
}

#endif  // __x86_64__
