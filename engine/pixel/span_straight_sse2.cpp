// SSE2 kernels of the straight-alpha SRC blend of one colour: four pixels per step, and single
// pixels with their three colour channels divided in one step (see span_straight_lanes.h).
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

#endif  // __x86_64__
