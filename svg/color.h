// Colour values of the SVG layer (0xRRGGBBAA, straight alpha) and the CSS colour parser:
// #rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba(), hsl()/hsla() and the colour keywords.
#ifndef KARVANE_SVG_COLOR_H
#define KARVANE_SVG_COLOR_H

#include <stdint.h>

class RgbaColor {
public:
    static const RgbaColor Transparent;
    static const RgbaColor OpaqueBlack;
    static const RgbaColor OpaqueWhite;

    RgbaColor() : value_(0x000000FFu) {}
    explicit RgbaColor(uint32_t value) : value_(value) {}
    RgbaColor(const RgbaColor& other) = default;
    RgbaColor& operator=(const RgbaColor& other) = default;

    uint32_t Value() const { return value_; }
    void SetValue(uint32_t value) { value_ = value; }

    uint8_t Red() const { return static_cast<uint8_t>(value_ >> 24); }
    uint8_t Green() const { return static_cast<uint8_t>(value_ >> 16); }
    uint8_t Blue() const { return static_cast<uint8_t>(value_ >> 8); }
    uint8_t Alpha() const { return static_cast<uint8_t>(value_); }

    // The channel times the float nearest to 1/255.
    float RedF() const { return static_cast<float>(Red()) * kInverse255; }
    float GreenF() const { return static_cast<float>(Green()) * kInverse255; }
    float BlueF() const { return static_cast<float>(Blue()) * kInverse255; }
    float AlphaF() const { return static_cast<float>(Alpha()) * kInverse255; }

    // Each component clamped to [0, 1] (NaN reads as 0), times 255, rounded half away from zero.
    static RgbaColor FromFloats(float r, float g, float b, float a);

private:
    static constexpr float kInverse255 = 0.003921569f;
    uint32_t value_;
};

// Parses a CSS colour; never fails: text that is not a colour gives opaque black. A null text
// is treated as empty.
void ParseColor(RgbaColor* out, const char* text);

// One channel of the HSL to RGB conversion (t is the hue shifted by a third, in turns).
float HslHueToChannel(float p, float q, float t);

// Test access: the keyword table (sorted by name) and its size.
struct ColorKeyword {
    char name[22];
    uint32_t rgba;
};
const ColorKeyword* ColorKeywordTable(uint32_t* count);

#endif  // KARVANE_SVG_COLOR_H
