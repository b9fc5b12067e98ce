// The presentation properties of one element with their set flags, packed enumerations, the
// process-wide root record of initial values, and the cascade merge (bolder/lighter and
// wider/narrower resolved against the inherited value).
#ifndef KARVANE_SVG_STYLE_RECORD_H
#define KARVANE_SVG_STYLE_RECORD_H

#include <stdint.h>

#include "svg/color.h"
#include "svg/length.h"

// Set-flag bits of `packed` (0 to 26); the same numbering is the merge's ChangeMask.
enum StyleProperty : uint32_t {
    STYLE_DISPLAY = 0,
    STYLE_VISIBILITY = 1,
    STYLE_FILL = 2,
    STYLE_FILL_OPACITY = 3,
    STYLE_FILL_RULE = 4,
    STYLE_STROKE = 5,
    STYLE_STROKE_WIDTH = 6,
    STYLE_STROKE_LINECAP = 7,
    STYLE_STROKE_LINEJOIN = 8,
    STYLE_STROKE_MITERLIMIT = 9,
    STYLE_STROKE_DASHARRAY = 10,
    STYLE_STROKE_DASHOFFSET = 11,
    STYLE_STROKE_OPACITY = 12,
    STYLE_VECTOR_EFFECT = 13,
    STYLE_OPACITY = 14,
    STYLE_CLIP_RULE = 15,
    STYLE_FONT_FAMILY = 16,
    STYLE_FONT_SIZE = 17,
    STYLE_FONT_WEIGHT = 18,
    STYLE_FONT_STRETCH = 19,
    STYLE_FONT_STYLE = 20,
    STYLE_FONT_VARIANT = 21,
    STYLE_TEXT_ANCHOR = 22,
    STYLE_WRITING_MODE = 23,
    STYLE_LETTER_SPACING = 24,
    STYLE_WHITE_SPACE = 25,
    STYLE_GLYPH_ORIENTATION_VERTICAL = 26,
    STYLE_PROPERTY_COUNT = 27,
};

typedef uint32_t ChangeMask;

// Bits of `packed` beyond the set flags.
const uint64_t STYLE_BIT_DASH_UNCONVERTED = 1ull << 42;  // dash entries are Lengths, not floats
const uint64_t STYLE_BIT_CLIP_UNRESOLVED = 1ull << 45;   // clipPath holds reference text

enum DisplayCode : uint8_t { DISPLAY_INLINE = 0, DISPLAY_NONE = 16, DISPLAY_INHERIT = 17 };
enum VisibilityCode : uint8_t { VISIBILITY_VISIBLE = 0, VISIBILITY_HIDDEN = 1, VISIBILITY_INHERIT = 2 };
enum FillRuleCode : uint8_t { FILL_RULE_INHERIT = 0, FILL_RULE_EVENODD = 1, FILL_RULE_NONZERO = 2 };
enum LineCapCode : uint8_t { LINECAP_INHERIT = 0, LINECAP_BUTT = 1, LINECAP_ROUND = 2, LINECAP_SQUARE = 3 };
enum LineJoinCode : uint8_t { LINEJOIN_INHERIT = 0, LINEJOIN_MITER = 1, LINEJOIN_ROUND = 2, LINEJOIN_BEVEL = 3 };
enum VectorEffectCode : uint8_t { VECTOR_EFFECT_INHERIT = 0, VECTOR_EFFECT_NONE = 1, VECTOR_EFFECT_NON_SCALING = 2 };
enum FontWeightCode : uint16_t {
    FONT_WEIGHT_INHERIT = 0,
    FONT_WEIGHT_NORMAL = 400,
    FONT_WEIGHT_BOLD = 700,
    FONT_WEIGHT_MAX = 1000,
    FONT_WEIGHT_BOLDER = 1001,
    FONT_WEIGHT_LIGHTER = 1002,
};
enum FontStretchCode : uint8_t {
    FONT_STRETCH_INHERIT = 0,
    FONT_STRETCH_ULTRA_CONDENSED = 1,
    FONT_STRETCH_NORMAL = 5,
    FONT_STRETCH_ULTRA_EXPANDED = 9,
    FONT_STRETCH_WIDER = 10,
    FONT_STRETCH_NARROWER = 11,
};
enum FontStyleCode : uint8_t { FONT_STYLE_INHERIT = 0, FONT_STYLE_NORMAL = 1, FONT_STYLE_OBLIQUE = 2, FONT_STYLE_ITALIC = 3 };
enum FontVariantCode : uint8_t { FONT_VARIANT_INHERIT = 0, FONT_VARIANT_NORMAL = 1, FONT_VARIANT_SMALL_CAPS = 2 };
enum TextAnchorCode : uint8_t { TEXT_ANCHOR_INHERIT = 0, TEXT_ANCHOR_START = 1, TEXT_ANCHOR_MIDDLE = 2, TEXT_ANCHOR_END = 3 };
enum WritingModeCode : uint8_t {
    WRITING_MODE_INHERIT = 0,
    WRITING_MODE_LR_TB = 1,
    WRITING_MODE_RL_TB = 2,
    WRITING_MODE_TB_RL = 3,
    WRITING_MODE_LR = 4,
    WRITING_MODE_RL = 5,
    WRITING_MODE_TB = 6,
};
enum WhiteSpaceCode : uint8_t { WHITE_SPACE_INHERIT = 0, WHITE_SPACE_COLLAPSE = 1, WHITE_SPACE_PRESERVE = 2 };
enum GlyphOrientationCode : uint8_t {
    GLYPH_ORIENTATION_INHERIT = 0,
    GLYPH_ORIENTATION_AUTO = 1,
    GLYPH_ORIENTATION_0 = 2,
    GLYPH_ORIENTATION_90 = 3,
};

enum PaintKind : uint8_t {
    PAINT_INHERIT = 0,
    PAINT_NONE = 1,
    PAINT_CURRENT_COLOR = 2,
    PAINT_COLOR = 3,
    PAINT_URL = 4,
};

struct PaintValue {
    // Kind url: while `unresolved` is 1 the text after "url(", then the paint server element
    // (null when missing or unsupported).
    void* reference;
    RgbaColor color;     // kind colour, or the fallback colour of a url paint
    uint8_t unresolved;  // 1 after a "url(" paint was parsed
    uint8_t kind;        // PaintKind
    uint8_t fallback;    // url only: none, currentColor or colour

    PaintValue() : reference(nullptr), color(0x000000FFu), unresolved(0), kind(PAINT_COLOR), fallback(PAINT_NONE) {}
};

// stroke-dasharray: while STYLE_BIT_DASH_UNCONVERTED is set the entries are Length values as
// written, afterwards consecutive floats in user units (the count stays). Count 0xFFFFFFFF marks
// a specified dash array that inherits. The buffer belongs to the element of the specified
// record; computed copies share the pointer and never free it.
struct DashArrayRecord {
    void* entries;
    uint32_t count;
    uint32_t capacity;
    uint32_t error;

    Length* Lengths() const { return static_cast<Length*>(entries); }
    float* Values() const { return static_cast<float*>(entries); }
};
const uint32_t DASH_COUNT_INHERIT = 0xFFFFFFFFu;

struct StyleRecord {
    uint64_t packed;   // set flags 0-26 and packed enumerations
    uint16_t packed2;  // text-anchor, writing-mode, white-space, glyph-orientation-vertical
    float opacity;
    PaintValue fill;
    float fillOpacity;
    PaintValue stroke;
    Length strokeWidth;
    float miterLimit;
    DashArrayRecord dashArray;
    Length dashOffset;
    float strokeOpacity;
    Length fontSize;
    const char* fontFamily;  // points into the parsed XML; null when not set
    Length letterSpacing;
    // While STYLE_BIT_CLIP_UNRESOLVED is set the text after "url(", then the clipPath element.
    void* clipPath;

    // Root (initial values, every flag set) or specified (only display and opacity set).
    explicit StyleRecord(bool root = false) { Init(root); }
    void Init(bool root);

    // The process-wide root record, built on first use.
    static const StyleRecord* RootDefaults();

    // Merges the specified record into the computed one; returns the properties written.
    static ChangeMask InheritFrom(const StyleRecord& specified, StyleRecord& computed);

    bool HasAnyProperty() const { return (packed & ((1ull << STYLE_PROPERTY_COUNT) - 1)) != 0; }
    bool IsSet(StyleProperty property) const { return (packed >> property) & 1u; }
    void SetFlag(StyleProperty property, bool set);

    // Enumerations.
    uint8_t Display() const { return static_cast<uint8_t>(Field(27, 5)); }
    uint8_t Visibility() const { return static_cast<uint8_t>(Field(32, 2)); }
    uint8_t FillRule() const { return static_cast<uint8_t>(Field(34, 2)); }
    uint8_t ClipRule() const { return static_cast<uint8_t>(Field(36, 2)); }
    uint8_t StrokeLineCap() const { return static_cast<uint8_t>(Field(38, 2)); }
    uint8_t StrokeLineJoin() const { return static_cast<uint8_t>(Field(40, 2)); }
    uint8_t VectorEffect() const { return static_cast<uint8_t>(Field(43, 2)); }
    uint16_t FontWeight() const { return static_cast<uint16_t>(Field(46, 10)); }
    uint8_t FontStretch() const { return static_cast<uint8_t>(Field(56, 4)); }
    uint8_t FontStyle() const { return static_cast<uint8_t>(Field(60, 2)); }
    uint8_t FontVariant() const { return static_cast<uint8_t>(Field(62, 2)); }
    uint8_t TextAnchor() const { return static_cast<uint8_t>(packed2 & 3u); }
    uint8_t WritingMode() const { return static_cast<uint8_t>((packed2 >> 2) & 7u); }
    uint8_t WhiteSpace() const { return static_cast<uint8_t>((packed2 >> 5) & 3u); }
    uint8_t GlyphOrientationVertical() const { return static_cast<uint8_t>((packed2 >> 7) & 7u); }
    bool DashUnconverted() const { return (packed & STYLE_BIT_DASH_UNCONVERTED) != 0; }
    bool ClipPathUnresolved() const { return (packed & STYLE_BIT_CLIP_UNRESOLVED) != 0; }

    // Numbers, lengths, paints.
    float Opacity() const { return opacity; }
    float FillOpacity() const { return fillOpacity; }
    float StrokeOpacity() const { return strokeOpacity; }
    float StrokeMiterLimit() const { return miterLimit; }
    const Length* StrokeWidth() const { return &strokeWidth; }
    const Length* StrokeDashOffset() const { return &dashOffset; }
    const Length* FontSize() const { return &fontSize; }
    const Length* LetterSpacing() const { return &letterSpacing; }
    const DashArrayRecord* DashArray() const { return &dashArray; }
    uint8_t FillType() const { return fill.kind; }
    uint8_t StrokeType() const { return stroke.kind; }
    const RgbaColor* FillColor() const { return &fill.color; }
    const RgbaColor* StrokeColor() const { return &stroke.color; }
    void* FillUrl() const { return fill.reference; }
    const char* FontFamily() const { return fontFamily; }
    void* ClipPath() const { return clipPath; }

    // Setters: store the value and set or clear the property's flag.
    void SetDisplay(uint8_t code);
    void SetVisibility(uint8_t code);
    void SetFillRule(uint8_t code);
    void SetClipRule(uint8_t code);
    void SetStrokeLineCap(uint8_t code);
    void SetStrokeLineJoin(uint8_t code);
    void SetVectorEffect(uint8_t code);
    void SetFontWeight(uint16_t code);
    void SetFontStretch(uint8_t code);
    void SetFontStyle(uint8_t code);
    void SetFontVariant(uint8_t code);
    void SetTextAnchor(uint8_t code);
    void SetWritingMode(uint8_t code);
    void SetWhiteSpace(uint8_t code);
    void SetGlyphOrientationVertical(uint8_t code);
    void SetOpacity(float value);
    void SetFillOpacity(float value);
    void SetStrokeOpacity(float value);
    void SetStrokeMiterLimit(float value);
    void SetStrokeWidth(const Length& length);
    void SetStrokeDashOffset(const Length& length);
    void SetFontSize(const Length& length);
    void SetLetterSpacing(const Length& length);
    void SetFill(const PaintValue& paint);
    void SetStroke(const PaintValue& paint);
    void SetFontFamily(const char* text);
    void SetClipPath(void* reference);

private:
    static bool MergeProperty(uint32_t bit, const StyleRecord& specified, StyleRecord& computed);
    uint64_t Field(uint32_t shift, uint32_t width) const { return (packed >> shift) & ((1ull << width) - 1); }
    void SetField(uint32_t shift, uint32_t width, uint64_t value);
    void SetPacked2Field(uint32_t shift, uint32_t width, uint32_t value);
};

// Test hook: false makes InheritFrom visit every property bit instead of only the set ones.
void StyleInheritSetBitsOnlySet(bool setBitsOnly);

#endif  // KARVANE_SVG_STYLE_RECORD_H
