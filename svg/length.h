// SVG lengths with their units and the conversion to user units, the absolute font-size table
// with the relative sizes smaller/larger, preserveAspectRatio values and viewport rectangles.
#ifndef KARVANE_SVG_LENGTH_H
#define KARVANE_SVG_LENGTH_H

#include <stdint.h>

enum LengthUnit : uint8_t {
    LENGTH_UNIT_UNSET = 0,  // also "inherit" for the style lengths
    LENGTH_UNIT_EM = 1,
    LENGTH_UNIT_EX = 2,
    LENGTH_UNIT_PX = 3,  // also a number without a unit
    LENGTH_UNIT_PERCENT = 4,
    LENGTH_UNIT_PT = 5,
    LENGTH_UNIT_PC = 6,
    LENGTH_UNIT_MM = 7,
    LENGTH_UNIT_CM = 8,
    LENGTH_UNIT_IN = 9,
    LENGTH_UNIT_SMALLER = 10,  // font-size only
    LENGTH_UNIT_LARGER = 11,   // font-size only
};

// Reference values of a conversion: screen dpi, font size in pixels (em, ex) and the length
// that 100% stands for (for font sizes the parent's size; negative means none).
struct LengthContext {
    float dpi;
    float fontSize;
    float reference;
};

class Length {
public:
    Length() : value_(0.0f), unit_(LENGTH_UNIT_UNSET) {}
    Length(const Length& other) = default;
    Length& operator=(const Length& other) = default;

    void Set(uint8_t unit, float value) {
        unit_ = unit;
        value_ = value;
    }
    float Value() const { return value_; }
    uint8_t Unit() const { return unit_; }
    bool IsSet() const { return unit_ != LENGTH_UNIT_UNSET; }
    // px, pt, pc, mm, cm or in.
    bool IsAbsolute() const;

    // Writes the length only when the whole text is one length; otherwise keeps it.
    void Parse(const char* text);

    // The length in user units (pixels).
    float ToUser(const LengthContext& context) const;

private:
    float value_;
    uint8_t unit_;
};

// Reads one length at `text` with `*remaining` characters left. Without list mode the length
// is written only when nothing but blanks follows it; in list mode when a number, a sign, ','
// or the end follows (see the unit rules in length.cpp). Returns where parsing stopped (blanks
// after the length skipped) and updates `*remaining`.
const char* ParseLength(const char* text, uint64_t* remaining, Length* out, bool listMode);

// The pixel size for unit smaller (10) or larger (any other unit) of a parent size in pixels.
float RelativeFontSize(uint8_t unit, float parentSize);

// xx-small, x-small, small, medium, large, x-large, xx-large, as px lengths. Cleared at load,
// written by the runtime's initialisation (BuildAbsoluteFontSizes), read afterwards.
enum AbsoluteFontSizeIndex : uint32_t {
    FONT_SIZE_XX_SMALL = 0,
    FONT_SIZE_X_SMALL = 1,
    FONT_SIZE_SMALL = 2,
    FONT_SIZE_MEDIUM = 3,
    FONT_SIZE_LARGE = 4,
    FONT_SIZE_X_LARGE = 5,
    FONT_SIZE_XX_LARGE = 6,
    ABSOLUTE_FONT_SIZE_COUNT = 7,
};
extern Length AbsoluteFontSizes[ABSOLUTE_FONT_SIZE_COUNT];
// Clears the table (value 0, unit unset).
void InitAbsoluteFontSizes();

// preserveAspectRatio: align 0 none, 1 xMinYMin .. 9 xMaxYMax; meetOrSlice 0 meet, 1 slice.
enum AxisAlign : uint8_t {
    AXIS_ALIGN_NONE = 0,
    AXIS_ALIGN_MID = 1,
    AXIS_ALIGN_MIN = 2,
    AXIS_ALIGN_MAX = 3,
};

class AspectRatio {
public:
    AspectRatio() : align_(5), meetOrSlice_(0) {}
    AspectRatio(const AspectRatio& other) = default;
    AspectRatio& operator=(const AspectRatio& other) = default;

    void Set(uint8_t align, uint8_t meetOrSlice) {
        align_ = align;
        meetOrSlice_ = meetOrSlice;
    }
    uint8_t Align() const { return align_; }
    uint8_t MeetOrSlice() const { return meetOrSlice_; }
    // Per-axis codes (AxisAlign); 0 for align 0 and for codes outside 1 to 9.
    uint8_t AlignX() const;
    uint8_t AlignY() const;

    // False (nothing changed) for null text, blank text and "defer" alone; otherwise the
    // recognised parts are written and true is returned.
    bool Parse(const char* text);

private:
    uint8_t align_;
    uint8_t meetOrSlice_;
};

class ViewportRect {
public:
    ViewportRect() : x_(0.0f), y_(0.0f), width_(0.0f), height_(0.0f), diagonal_(-1.0f) {}
    ViewportRect(const ViewportRect& other) = default;
    ViewportRect& operator=(const ViewportRect& other) = default;

    // A negative or NaN width or height is stored as 0; the normalised diagonal is computed
    // from the values passed in.
    void Set(float x, float y, float width, float height);

    float X() const { return x_; }
    float Y() const { return y_; }
    float Width() const { return width_; }
    float Height() const { return height_; }
    float Diagonal() const { return diagonal_; }
    // The rectangle was set (diagonal not below 0).
    bool IsValid() const { return !(diagonal_ < 0.0f); }
    // |width| or |height| below FLT_MIN.
    bool IsEmpty() const;
    // {x, y, x + width, y + height}, the order of a box {minX, minY, maxX, maxY}.
    void ToBox(float out[4]) const;

private:
    float x_;
    float y_;
    float width_;
    float height_;
    float diagonal_;
};

#endif  // KARVANE_SVG_LENGTH_H
