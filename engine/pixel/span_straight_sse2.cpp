// SSE2 kernels of the straight-alpha SRC and SRC_OVER blends of one colour: four pixels per step,
// and for SRC single pixels with their three colour channels divided in one step (see
// span_straight_lanes.h).
#include "engine/pixel/solid_row_kernels.h"

#if defined(__x86_64__)
#include "engine/pixel/span_straight_lanes.h"

uint32_t BlendStraightSrcPixelSse2(uint32_t d, uint32_t color, uint32_t a) {
    return BlendStraightOne(d, color, a);
}

void BlendStraightSrcRowSse2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color) {
    uint32_t i = 0;
    if (count >= 4) {
        StraightColor s;
        StraightColorLanes(color, &s);
        for (; i + 4 <= count; i += 4) {
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i),
                             BlendStraightFour(d, LoadCoverageFour(coverage + i), s));
        }
    }
    for (; i < count; ++i) pixels[i] = BlendStraightOne(pixels[i], color, coverage[i]);
}

void BlendStraightSrcOverRowSse2(uint32_t* pixels, const uint16_t* coverage, uint32_t count, uint32_t color) {
    if (count == 0) return;
    StraightOverColor s;
    StraightOverColorLanes(color, &s);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), BlendStraightOverFour(d, LoadCoverageFour(coverage + i), s));
    }
    if (i < count) {
        uint32_t n = count - i;
        StorePixelsPart(pixels + i,
                        BlendStraightOverFour(LoadPixelsPart(pixels + i, n), LoadCoveragePart(coverage + i, n), s), n);
    }
}

#endif  // __x86_64__
