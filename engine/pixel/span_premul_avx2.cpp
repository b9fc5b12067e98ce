// AVX2 kernel of the premultiplied SRC lerp of one colour, eight pixels per step, with the same
// 16-bit lane arithmetic as the SSE2 kernel (see span_premul_lanes.h). Its functions are compiled
// for AVX2 (KARVANE_TARGET_AVX2) and called only where the processor has it.
#include "engine/pixel/solid_row_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "engine/pixel/span_premul_lanes.h"

namespace {

// The unpacks work inside each 128-bit half: pixels 0, 1, 4, 5 go to the low products and
// 2, 3, 6, 7 to the high ones, and the coverages are spread the same way.
KARVANE_TARGET_AVX2 inline __m256i LerpEight(__m256i d, const uint16_t* coverage, __m256i c) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i a32 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage)));
    a32 = _mm256_slli_epi32(_mm256_or_si256(a32, _mm256_slli_epi32(a32, 16)), 1);
    __m256i aLow = _mm256_unpacklo_epi32(a32, a32);
    __m256i aHigh = _mm256_unpackhi_epi32(a32, a32);
    __m256i dLow = _mm256_unpacklo_epi8(d, zero);
    __m256i dHigh = _mm256_unpackhi_epi8(d, zero);
    __m256i low = _mm256_add_epi16(dLow, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(c, dLow), 7), aLow));
    __m256i high =
        _mm256_add_epi16(dHigh, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(c, dHigh), 7), aHigh));
    return _mm256_packus_epi16(low, high);
}

}  // namespace

KARVANE_TARGET_AVX2 void LerpRowAvx2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color) {
    uint32_t i = 0;
    if (count >= 8) {
        const __m256i c8 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(color)), _mm256_setzero_si256());
        for (; i + 8 <= count; i += 8) {
            __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), LerpEight(d, coverage + i, c8));
        }
    }
    const __m128i c = LerpColorLanes(color);
    if (i + 4 <= count) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), LerpFour(d, a, c));
        i += 4;
    }
    LerpRest(pixels + i, coverage + i, count - i, c);
}

#endif  // __x86_64__
