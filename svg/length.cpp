// Lengths, the absolute font-size table, preserveAspectRatio and viewport rectangles.
#include "svg/length.h"

#include <float.h>
#include <math.h>

#include "svg/attributes.h"
#include "svg/numbers.h"
#include "svg/svg_alloc.h"

// Turns SVG attribute text into lengths, alignment settings and rectangles that the drawing code
// can calculate with. Length::Parse passes its string to ParseLength, which stores a number and a
// unit; ToUser later converts the pair with the font size, dpi or reference of its context. The
// relative sizes smaller and larger go on to RelativeFontSize, which reads this shared table.
// InitAbsoluteFontSizes only resets the table to zero, so the real sizes must be set before those
// steps can follow it. Text that cannot be understood leaves the earlier value in place.
Length AbsoluteFontSizes[ABSOLUTE_FONT_SIZE_COUNT];

void InitAbsoluteFontSizes() {
    for (uint32_t i = 0; i < ABSOLUTE_FONT_SIZE_COUNT; i++) AbsoluteFontSizes[i].Set(LENGTH_UNIT_UNSET, 0.0f);
}

namespace {

bool IsUnitDigitOrSign(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

// Two-letter units, in the order they are tested.
struct UnitName {
    char first;
    char second;
    uint8_t unit;
};
const UnitName kUnitNames[] = {
    {'c', 'm', LENGTH_UNIT_CM}, {'e', 'm', LENGTH_UNIT_EM}, {'e', 'x', LENGTH_UNIT_EX},
    {'i', 'n', LENGTH_UNIT_IN}, {'m', 'm', LENGTH_UNIT_MM}, {'p', 'c', LENGTH_UNIT_PC},
    {'p', 't', LENGTH_UNIT_PT}, {'p', 'x', LENGTH_UNIT_PX},
};

}  // namespace

// Returns where reading stopped and lowers remaining by the same amount, so a list can be read by
// repeated calls. "12px" stores 12 PX and ends at the terminator. In list mode "10 20" stores 10
// PX and returns at the "2"; outside list mode the same text stores nothing.
const char* ParseLength(const char* text, uint64_t* remaining, Length* out, bool listMode) {
    if (text == nullptr || *remaining == 0 || *text == '\0') return text;

    const char* end = nullptr;
    double number = StrToDouble(text, &end);
    uint64_t consumed = static_cast<uint64_t>(end - text);
    // StrToDouble is not told the count and may read past it, which would make the unsigned
    // remaining wrap around.
    if (consumed > *remaining) consumed = *remaining;  // never beyond the counted text
    float value = ParsedToFloat(number);
    const char* p = text + consumed;
    *remaining -= consumed;
    p = SkipSpaces(p, remaining);

    // Unit. A unit letter that the next character does not complete is consumed alone.
    uint8_t unit = LENGTH_UNIT_UNSET;
    if (*remaining == 0 || *p == '\0') {
        unit = LENGTH_UNIT_PX;
    } else if (*p == '%') {
        unit = LENGTH_UNIT_PERCENT;
        p++;
        (*remaining)--;
    } else if (*p == '+' || *p == '-') {
        // A sign starts the next number, so it ends this one as pixels and is not consumed.
        unit = LENGTH_UNIT_PX;
    } else if (*p == 'c' || *p == 'e' || *p == 'i' || *p == 'm' || *p == 'p') {
        // A second letter beyond the counted text is read as a terminator, so no unit can match
        // it.
        char second = *remaining >= 2 ? p[1] : '\0';
        for (const UnitName& name : kUnitNames) {
            if (name.first == *p && name.second == second) {
                unit = name.unit;
                break;
            }
        }
        uint64_t step = unit != LENGTH_UNIT_UNSET ? 2 : 1;
        p += step;
        *remaining -= step;
    }

    p = SkipSpaces(p, remaining);
    bool atEnd = *remaining == 0 || *p == '\0';
    if (unit != LENGTH_UNIT_UNSET) {
        // Outside list mode anything left after the unit rejects the whole value, and out keeps
        // what it held.
        bool write = listMode ? (atEnd || IsUnitDigitOrSign(*p) || *p == ',') : atEnd;
        if (write) out->Set(unit, value);
    } else if (listMode && !atEnd && ((*p >= '0' && *p <= '9') || *p == ',')) {
        out->Set(LENGTH_UNIT_PX, value);
    }
    return p;
}

bool Length::IsAbsolute() const {
    switch (unit_) {
        case LENGTH_UNIT_PX:
        case LENGTH_UNIT_PT:
        case LENGTH_UNIT_PC:
        case LENGTH_UNIT_MM:
        case LENGTH_UNIT_CM:
        case LENGTH_UNIT_IN:
            return true;
        default:
            return false;
    }
}

void Length::Parse(const char* text) {
    if (text == nullptr || *text == '\0') return;
    uint64_t remaining = SysStrlen(text);
    ParseLength(text, &remaining, this, false);
}

// Physical units go through inches: 36pt at 96 dpi is 36 / 72 * 96 = 48. An ex counts as half the
// font size. An unset unit gives 0.
float Length::ToUser(const LengthContext& context) const {
    float v = value_;
    switch (unit_) {
        case LENGTH_UNIT_EM:
            return v * context.fontSize;
        case LENGTH_UNIT_EX:
            return v * 0.5f * context.fontSize;
        case LENGTH_UNIT_PX:
            return v;
        case LENGTH_UNIT_PERCENT:
            // A negative reference means there is none, and the percentage becomes a plain
            // fraction: 50% gives 0.5.
            return v * 0.01f * (context.reference < 0.0f ? 1.0f : context.reference);
        case LENGTH_UNIT_PT:
            return v * 0.013888889f * context.dpi;
        case LENGTH_UNIT_PC:
            return v * 0.16666667f * context.dpi;
        case LENGTH_UNIT_MM:
            return v * 0.03937008f * context.dpi;
        case LENGTH_UNIT_CM:
            return v * 0.39370078f * context.dpi;
        case LENGTH_UNIT_IN:
            return v * context.dpi;
        case LENGTH_UNIT_SMALLER:
        case LENGTH_UNIT_LARGER:
            return RelativeFontSize(unit_, context.reference);
        default:
            return 0.0f;
    }
}

namespace {

// Maps s linearly from [from0, from1] onto [to0, to1]; a degenerate source interval (a table
// not filled yet, or a dpi of 0) maps everything onto to0 instead of dividing by zero.
float MapInterval(float s, float from0, float from1, float to0, float to1) {
    float span = from1 - from0;
    // The negated test also catches a reversed or NaN interval.
    if (!(span > 0.0f)) return to0;
    return to0 + (to1 - to0) * (s - from0) / span;
}

}  // namespace

// Inside the table the size moves one step, keeping its relative place between two entries;
// outside it a fixed factor applies. If entries 2, 3 and 4 were 10, 12 and 15, then smaller would
// turn 13.5 into 11 and larger would turn 11 into 13.5.
float RelativeFontSize(uint8_t unit, float parentSize) {
    float t[ABSOLUTE_FONT_SIZE_COUNT];
    for (uint32_t i = 0; i < ABSOLUTE_FONT_SIZE_COUNT; i++) t[i] = AbsoluteFontSizes[i].Value();
    float s = parentSize;
    if (unit == LENGTH_UNIT_SMALLER) {
        if (t[1] <= s && s <= t[6]) {
            int i = 1;
            // The loop ends at 5 so that t[i + 1] stays in the table, and i starts at 1 so that
            // t[i - 1] does.
            for (int k = 1; k <= 5; k++) {
                if (t[k] <= s) i = k;
            }
            return MapInterval(s, t[i], t[i + 1], t[i - 1], t[i]);
        }
        return s * 0.8333333f;
    }
    if (t[0] <= s && s <= t[5]) {
        int i = 0;
        // Stops at 4 because t[i + 2] is read below.
        for (int k = 0; k <= 4; k++) {
            if (t[k] <= s) i = k;
        }
        return MapInterval(s, t[i], t[i + 1], t[i + 1], t[i + 2]);
    }
    return s * 1.2f;
}

// ---- AspectRatio -------------------------------------------------------------------------------

namespace {

// Per-axis codes of align 1 to 9.
const uint8_t kAlignX[10] = {0, AXIS_ALIGN_MIN, AXIS_ALIGN_MID, AXIS_ALIGN_MAX, AXIS_ALIGN_MIN, AXIS_ALIGN_MID,
                             AXIS_ALIGN_MAX, AXIS_ALIGN_MIN, AXIS_ALIGN_MID, AXIS_ALIGN_MAX};
const uint8_t kAlignY[10] = {0, AXIS_ALIGN_MIN, AXIS_ALIGN_MIN, AXIS_ALIGN_MIN, AXIS_ALIGN_MID, AXIS_ALIGN_MID,
                             AXIS_ALIGN_MID, AXIS_ALIGN_MAX, AXIS_ALIGN_MAX, AXIS_ALIGN_MAX};

// The order must match the two tables above, offset by one: "xMaxYMid" has index 5, so align is 6,
// which they map to MAX and MID.
const char* const kAlignNames[9] = {"xMinYMin", "xMidYMin", "xMaxYMin", "xMinYMid", "xMidYMid",
                                    "xMaxYMid", "xMinYMax", "xMidYMax", "xMaxYMax"};

}  // namespace

// Gives 0 for "none" and for a value outside the table.
uint8_t AspectRatio::AlignX() const {
    return align_ <= 9 ? kAlignX[align_] : 0;
}

uint8_t AspectRatio::AlignY() const {
    return align_ <= 9 ? kAlignY[align_] : 0;
}

// False means that there was nothing to read after spaces and "defer". Otherwise it returns true,
// and a part that is not recognised keeps its earlier value. "xMidYMid slice" gives align 5 and
// slice.
bool AspectRatio::Parse(const char* text) {
    if (text == nullptr) return false;
    uint64_t remaining = SysStrlen(text);
    const char* p = SkipSpaces(text, &remaining);
    if (remaining == 0) return false;

    if (StartsWith(p, remaining, "defer")) {
        p += 5;
        remaining -= 5;
        p = SkipSpaces(p, &remaining);
        if (remaining == 0) return false;
    }

    // Works on copies, so both fields are written together at the end.
    uint8_t align = align_;
    uint8_t meetOrSlice = meetOrSlice_;
    p = SkipSpaces(p, &remaining);
    if (StartsWith(p, remaining, "none")) {
        align = 0;
        p += 4;
        remaining -= 4;
    } else if (remaining > 0 && *p == 'x') {
        for (uint8_t i = 0; i < 9; i++) {
            if (StartsWith(p, remaining, kAlignNames[i])) {
                align = static_cast<uint8_t>(i + 1);
                // All nine names are eight characters long.
                p += 8;
                remaining -= 8;
                break;
            }
        }
    }

    if (remaining > 0) {
        p = SkipSpaces(p, &remaining);
        if (StartsWith(p, remaining, "slice")) {
            meetOrSlice = 1;
        } else if (StartsWith(p, remaining, "meet")) {
            meetOrSlice = 0;
        }
    }
    align_ = align;
    meetOrSlice_ = meetOrSlice;
    return true;
}

// ---- ViewportRect ------------------------------------------------------------------------------

void ViewportRect::Set(float x, float y, float width, float height) {
    x_ = x;
    y_ = y;
    // A negative or NaN size becomes 0.
    width_ = width > 0.0f ? width : 0.0f;
    height_ = height > 0.0f ? height : 0.0f;
    float diagonal;
    // A zero width is handled apart because the ratio below divides by it.
    if (width == 0.0f) {
        diagonal = fabsf(height);
    } else {
        float ratio = height / width;
        // Taking the ratio first avoids squaring large sizes, which could overflow. For 300 by 400
        // the diagonal is 300 * 1.6667 = 500, and the stored value is 500 / 1.4142 = 353.55.
        diagonal = fabsf(width) * sqrtf(ratio * ratio + 1.0f);
    }
    diagonal_ = diagonal / 1.4142135f;
}

bool ViewportRect::IsEmpty() const {
    // One side without extent is enough, and sizes below the smallest normal float count as zero.
    return fabsf(width_) < FLT_MIN || fabsf(height_) < FLT_MIN;
}

void ViewportRect::ToBox(float out[4]) const {
    out[0] = x_;
    out[1] = y_;
    // The output holds corners, not a size: a rectangle at 10, 20 sized 30 by 40 gives 10, 20, 40,
    // 60.
    out[2] = x_ + width_;
    out[3] = y_ + height_;
}
