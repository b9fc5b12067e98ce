// Fixed-point formats of the rasterizers, in one place.
//
// - Polygon points are packed into a u32: x in the low 16 bits, y in the high 16 bits, each an
//   unsigned 12.4 value (device pixels x 16, 0..65535). Comparing two packed points as u32 orders
//   them by y first, then x.
// - The BETTER sweep works in 12.20 held in a u32: a 12.4 value shifted left by 16, so one pixel
//   is 2^20 and the pixel column or row of a value is value >> 20.
// - Coverage rows hold 64-bit differences in which a whole pixel is 2^62 (COVERAGE_FULL of
//   engine/base/pixel_math.h, which also decodes an accumulator to 0..256).
#ifndef KARVANE_ENGINE_BASE_FIXED_POINT_H
#define KARVANE_ENGINE_BASE_FIXED_POINT_H

#include <stdint.h>

// Sixteenths per pixel of a 12.4 value.
#define FIXED_POINT_ONE 16u
// Largest 12.4 coordinate.
#define FIXED_POINT_MAX 65535u

// 12.20 sweep units.
#define SWEEP_PIXEL_SHIFT 20u
#define SWEEP_PIXEL (1u << SWEEP_PIXEL_SHIFT)
#define SWEEP_FRACTION_MASK (SWEEP_PIXEL - 1u)

// Cells of a coverage row: columns 0..4095 and two spill cells.
#define COVERAGE_ROW_CELLS 4098u

// Column and coordinate bounds of the rasterizers.
inline uint32_t MinimumOf(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

inline uint32_t MaximumOf(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

inline uint32_t FixedPointPack(uint32_t x, uint32_t y) {
    return (x & 0xFFFFu) | (y << 16);
}

inline uint32_t FixedPointX(uint32_t point) {
    return point & 0xFFFFu;
}

inline uint32_t FixedPointY(uint32_t point) {
    return point >> 16;
}

// 12.4 to 12.20.
inline uint32_t FixedToSweep(uint32_t value) {
    return value << 16;
}

// A whole number of pixels (a scissor rectangle side) in 12.4, limited to the largest coordinate:
// 4096 pixels would wrap into the y half of a packed point.
inline uint32_t FixedFromPixels(uint32_t pixels) {
    uint32_t v = pixels * FIXED_POINT_ONE;
    return v > FIXED_POINT_MAX ? FIXED_POINT_MAX : v;
}

// A float already scaled to sixteenths, truncated toward zero into 0..65535: NaN and values
// below 0 give 0, values at or beyond 65535 give 65535, so no conversion is undefined.
inline uint32_t FixedFromScaledFloat(float value) {
    if (!(value > 0.0f)) return 0u;
    if (value >= 65535.0f) return FIXED_POINT_MAX;
    return static_cast<uint32_t>(value);
}

#endif  // KARVANE_ENGINE_BASE_FIXED_POINT_H
