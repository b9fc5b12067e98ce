// SSE2 kernel of the premultiplied SRC lerp of one colour, four pixels per step (see
// span_premul_lanes.h).
#include "engine/pixel/solid_row_kernels.h"

#if defined(__x86_64__)
#include "engine/pixel/span_premul_lanes.h"

void LerpRowSse2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color) {
    const __m128i c = LerpColorLanes(color);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), LerpFour(d, a, c));
    }
    LerpRest(pixels + i, coverage + i, count - i, c);
}

#endif  // __x86_64__
