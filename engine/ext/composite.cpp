#include "engine/ext/composite.h"

#include "engine/pixel/pixel_math.h"

namespace {

inline uint32_t Channel(uint32_t p, uint32_t shift) {
    return (p >> shift) & 255u;
}

// The operators that the premultiplied blend modes already define channel by channel: a plays
// the blend source, b the destination.
template <uint32_t Mode>
uint32_t CompositeBlend(const CompositeState* state, uint32_t a, uint32_t b) {
    (void)state;
    return BlendPremulPixel(Mode, a, b);
}

uint32_t CompositeOut(const CompositeState* state, uint32_t a, uint32_t b) {
    (void)state;
    uint32_t keep = 255u - (b >> 24);
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) out |= Mul255(Channel(a, shift), keep) << shift;
    return out;
}

uint32_t CompositeAtop(const CompositeState* state, uint32_t a, uint32_t b) {
    (void)state;
    uint32_t alphaA = a >> 24;
    uint32_t alphaB = b >> 24;
    uint32_t out = alphaB << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        out |= SaturatedAdd(Mul255(Channel(a, shift), alphaB), Mul255(Channel(b, shift), 255u - alphaA)) << shift;
    }
    return out;
}

uint32_t CompositeXor(const CompositeState* state, uint32_t a, uint32_t b) {
    (void)state;
    uint32_t keepA = 255u - (b >> 24);
    uint32_t keepB = 255u - (a >> 24);
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        out |= SaturatedAdd(Mul255(Channel(a, shift), keepA), Mul255(Channel(b, shift), keepB)) << shift;
    }
    return out;
}

// k1 * a * b + k2 * a + k3 * b + k4 per channel in 16.16. The sum is taken in 64 bits so that
// large coefficients cannot overflow; the clamp keeps the result valid premultiplied.
int64_t ArithmeticChannel(const CompositeState* state, uint32_t p, uint32_t q) {
    int64_t t = (int64_t)state->k1 * (int64_t)((p * q) >> 8) + (int64_t)state->k2 * p + (int64_t)state->k3 * q +
                state->k4;
    return t / 65536;  // truncates toward zero
}

uint32_t CompositeArithmetic(const CompositeState* state, uint32_t a, uint32_t b) {
    int64_t alpha = ArithmeticChannel(state, a >> 24, b >> 24);
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    uint32_t out = (uint32_t)alpha << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        int64_t v = ArithmeticChannel(state, Channel(a, shift), Channel(b, shift));
        v = v < 0 ? 0 : v > alpha ? alpha : v;
        out |= (uint32_t)v << shift;
    }
    return out;
}

}  // namespace

void CompositeStateInit(CompositeState* state, float k1, float k2, float k3, float k4) {
    state->k1 = RoundFloatToInt32(k1 * 65536.0f);
    state->k2 = RoundFloatToInt32(k2 * 65536.0f);
    state->k3 = RoundFloatToInt32(k3 * 65536.0f);
    state->k4 = RoundFloatToInt32(k4 * 255.0f * 65536.0f);
}

const CompositeOp CompositeOpTable[10] = {
    CompositeBlend<VG_BLEND_SRC_OVER>, CompositeBlend<VG_BLEND_MULTIPLY>, CompositeBlend<VG_BLEND_SCREEN>,
    CompositeBlend<VG_BLEND_DARKEN>,   CompositeBlend<VG_BLEND_LIGHTEN>,  CompositeBlend<VG_BLEND_SRC_IN>,
    CompositeOut,                      CompositeAtop,                     CompositeXor,
    CompositeArithmetic,
};
