// AVX2 kernel of the premultiplied SRC lerp of one colour, eight pixels per step, with the same
// 16-bit lane arithmetic as the SSE2 kernel (see span_premul_lanes.h). Its functions are compiled
// for AVX2 (KARVANE_TARGET_AVX2) and called only where the processor has it.
#include "engine/pixel/solid_row_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "engine/pixel/solid_fill_lanes_avx2.h"
#include "engine/pixel/span_premul_lanes.h"

namespace {

KARVANE_TARGET_AVX2 inline __m256i LerpEight(__m256i d, const uint16_t* coverage, __m256i c) {
    return LerpEightLanes(d, _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage))), c);
}

// A block of the SRC walk: the lerp by each sum's coverage, which leaves the pixel at coverage 0
// and gives the colour word at 256, as the scalar walk's empty and full runs do.
struct LerpBlock {
    __m256i color;
    KARVANE_TARGET_AVX2 __attribute__((always_inline)) __m256i operator()(__m256i d, const SumsBlock& block) const {
        return LerpEightLanes(d, CoverageEight(block.sumsLow, block.sumsHigh), color);
    }
};

}  // namespace

KARVANE_TARGET_AVX2 void LerpRowAvx2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color) {
    uint32_t i = 0;
    if (count >= 8) {
        const __m256i c8 = LerpColorEight(color);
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

KARVANE_TARGET_AVX2 void FillLerpRowAvx2(uint32_t* row, uint64_t* cells, int32_t x0, int32_t x1, uint32_t color) {
    LerpBlock blend = {LerpColorEight(color)};
    FillColorSrcRowLanes(row, cells, x0, x1, color, blend);
}

#endif  // __x86_64__
