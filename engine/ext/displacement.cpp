#include "engine/ext/displacement.h"

#include "engine/pixel/pixel_math.h"

int32_t DisplacementScale(float scale) {
    return RoundFloatToInt32(scale * 65536.0f);
}

int64_t DisplacementOffset(uint32_t value, int32_t scale) {
    // (value * 256 - 32640) / 65280 = value / 255 - 0.5; C++ division truncates toward zero.
    return ((int64_t)value * 256 - 32640) * (int64_t)scale / 65280;
}

int64_t DisplacedIndex(int32_t i, int64_t offset) {
    // |offset| < 2^31, so the sum stays far inside 64 bits; the shift floors.
    return ((int64_t)i * 65536 + 32768 + offset) >> 16;
}

uint32_t DisplacementChannel(uint32_t argb, uint32_t channel) {
    switch (channel) {
        case VG_RED: return (argb >> 16) & 255u;
        case VG_GREEN: return (argb >> 8) & 255u;
        case VG_BLUE: return argb & 255u;
        default: return argb >> 24;
    }
}
