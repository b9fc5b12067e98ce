// Style records: initial contents, setters with their flag rules and the cascade merge.
#include "svg/style_record.h"

namespace {

// The flags fill the low bits of packed, bit n for property n, and must end below bit 27, where
// the display field starts.
const uint64_t kAllPropertyFlags = (1ull << STYLE_PROPERTY_COUNT) - 1;

// Field positions in `packed` and `packed2`.
const uint32_t kDisplayShift = 27, kDisplayWidth = 5;
const uint32_t kVisibilityShift = 32;
const uint32_t kFillRuleShift = 34;
const uint32_t kClipRuleShift = 36;
const uint32_t kLineCapShift = 38;
const uint32_t kLineJoinShift = 40;
const uint32_t kVectorEffectShift = 43;
// Ten bits hold numeric weights up to 1023, along with the codes for bolder and lighter until a
// merge resolves them.
const uint32_t kFontWeightShift = 46, kFontWeightWidth = 10;
const uint32_t kFontStretchShift = 56, kFontStretchWidth = 4;
const uint32_t kFontStyleShift = 60;
const uint32_t kFontVariantShift = 62;
const uint32_t kTextAnchorShift = 0, kTextAnchorWidth = 2;
const uint32_t kWritingModeShift = 2, kWritingModeWidth = 3;
const uint32_t kWhiteSpaceShift = 5, kWhiteSpaceWidth = 2;
const uint32_t kGlyphOrientationShift = 7, kGlyphOrientationWidth = 3;

// Init changes only the kind for the root fill, so the opaque black set here is the initial fill
// colour.
void ResetPaint(PaintValue* paint, uint8_t kind) {
    paint->reference = nullptr;
    paint->color = RgbaColor(0x000000FFu);
    paint->unresolved = 0;
    paint->kind = kind;
    paint->fallback = PAINT_NONE;
}

// Opacities: a value >= 0 is kept at most 1; negative or NaN means "not set" (-1).
float OpacityValue(float value, bool* set) {
    *set = value >= 0.0f;
    if (!*set) return -1.0f;
    return value < 1.0f ? value : 1.0f;
}

}  // namespace

// Clears the field, then writes the value cut to its width: 5 in a 2-bit field is stored as 1,
// with the neighbours untouched. The property flag is not updated here; the setters handle it
// separately.
void StyleRecord::SetField(uint32_t shift, uint32_t width, uint64_t value) {
    uint64_t mask = ((1ull << width) - 1) << shift;
    packed = (packed & ~mask) | ((value << shift) & mask);
}

void StyleRecord::SetPacked2Field(uint32_t shift, uint32_t width, uint32_t value) {
    uint32_t mask = ((1u << width) - 1) << shift;
    packed2 = static_cast<uint16_t>((packed2 & ~mask) | ((value << shift) & mask));
}

void StyleRecord::SetFlag(StyleProperty property, bool set) {
    if (set) {
        packed |= 1ull << property;
    } else {
        packed &= ~(1ull << property);
    }
}

// A root record gets a real value for each property and every flag, so the cascade has something
// to start from. A specified record gets inherit markers, which the merge skips because their
// flags are clear.
void StyleRecord::Init(bool root) {
    packed = 0;
    packed2 = 0;
    ResetPaint(&fill, PAINT_INHERIT);
    ResetPaint(&stroke, PAINT_INHERIT);
    clipPath = nullptr;
    opacity = 1.0f;
    // The pointer is overwritten without a free, so Init is for a record that does not own a dash
    // array yet.
    dashArray.entries = nullptr;
    dashArray.capacity = 0;
    dashArray.error = 0;

    if (root) {
        // Must come before the SetField calls: this assignment replaces the whole word and would
        // wipe the fields.
        packed = kAllPropertyFlags;
        SetField(kDisplayShift, kDisplayWidth, DISPLAY_INLINE);
        SetField(kVisibilityShift, 2, VISIBILITY_VISIBLE);
        fill.kind = PAINT_COLOR;
        fillOpacity = 1.0f;
        SetField(kFillRuleShift, 2, FILL_RULE_NONZERO);
        SetField(kClipRuleShift, 2, FILL_RULE_NONZERO);
        stroke.kind = PAINT_NONE;
        strokeWidth.Set(LENGTH_UNIT_PX, 1.0f);
        SetField(kLineCapShift, 2, LINECAP_BUTT);
        SetField(kLineJoinShift, 2, LINEJOIN_MITER);
        miterLimit = 4.0f;
        // A count of 0 means a solid line, which is a value of its own; DASH_COUNT_INHERIT marks
        // an array that was not specified.
        dashArray.count = 0;
        dashOffset.Set(LENGTH_UNIT_PX, 0.0f);
        strokeOpacity = 1.0f;
        SetField(kVectorEffectShift, 2, VECTOR_EFFECT_NONE);
        fontFamily = "sans-serif";
        fontSize = AbsoluteFontSizes[FONT_SIZE_MEDIUM];
        SetField(kFontWeightShift, kFontWeightWidth, FONT_WEIGHT_NORMAL);
        SetField(kFontStretchShift, kFontStretchWidth, FONT_STRETCH_NORMAL);
        SetField(kFontStyleShift, 2, FONT_STYLE_NORMAL);
        SetField(kFontVariantShift, 2, FONT_VARIANT_NORMAL);
        SetPacked2Field(kTextAnchorShift, kTextAnchorWidth, TEXT_ANCHOR_START);
        SetPacked2Field(kWritingModeShift, kWritingModeWidth, WRITING_MODE_LR_TB);
        letterSpacing.Set(LENGTH_UNIT_PX, 0.0f);
        SetPacked2Field(kWhiteSpaceShift, kWhiteSpaceWidth, WHITE_SPACE_COLLAPSE);
        SetPacked2Field(kGlyphOrientationShift, kGlyphOrientationWidth, GLYPH_ORIENTATION_AUTO);
        return;
    }

    // Specified record: display and opacity are set, so an element that does not name them
    // gets inline and 1 instead of its parent's values; everything else inherits.
    packed = (1ull << STYLE_DISPLAY) | (1ull << STYLE_OPACITY);
    // Enumerated fields not written in this branch, such as the fill rule, keep the 0 from above,
    // which their setters treat as not specified.
    SetField(kDisplayShift, kDisplayWidth, DISPLAY_INLINE);
    SetField(kVisibilityShift, 2, VISIBILITY_INHERIT);
    fillOpacity = -1.0f;
    strokeWidth.Set(LENGTH_UNIT_UNSET, -1.0f);
    miterLimit = -1.0f;
    dashArray.count = DASH_COUNT_INHERIT;
    dashOffset.Set(LENGTH_UNIT_UNSET, -1.0f);
    strokeOpacity = -1.0f;
    fontFamily = nullptr;
    fontSize.Set(LENGTH_UNIT_UNSET, -1.0f);
    letterSpacing.Set(LENGTH_UNIT_UNSET, -1.0f);
}

const StyleRecord* StyleRecord::RootDefaults() {
    // Built once, at first use, under the one-time initialisation of function-local statics.
    static const StyleRecord root(true);
    return &root;
}

namespace {

// Off only in tests: the merge then visits every property bit, set or not, as it once did.
bool styleInheritSetBitsOnly = true;

}  // namespace

// A plain bool without locking: change it only while no other thread is merging styles. Both
// settings give the same merge result.
void StyleInheritSetBitsOnlySet(bool setBitsOnly) {
    styleInheritSetBitsOnly = setBitsOnly;
}

// Merges one property whose flag is set in `specified`; false when nothing is to be reported.
// Inlined into both loops of InheritFrom: it runs for every property an element names.
__attribute__((always_inline)) inline bool StyleRecord::MergeProperty(uint32_t bit, const StyleRecord& specified,
                                                                      StyleRecord& computed) {
    // computed comes in with the parent's values, so a property with a clear flag keeps them
    // simply by not reaching this switch.
    switch (static_cast<StyleProperty>(bit)) {
        case STYLE_DISPLAY:
            // Reported only when it changes, so a repeated display costs no work downstream.
            if (specified.Display() == computed.Display()) return false;
            computed.SetField(kDisplayShift, kDisplayWidth, specified.Display());
            break;
        case STYLE_VISIBILITY:
            computed.SetField(kVisibilityShift, 2, specified.Visibility());
            break;
        case STYLE_FILL:
            computed.fill = specified.fill;
            break;
        case STYLE_FILL_OPACITY:
            computed.fillOpacity = specified.fillOpacity;
            break;
        case STYLE_FILL_RULE:
            computed.SetField(kFillRuleShift, 2, specified.FillRule());
            break;
        case STYLE_STROKE:
            computed.stroke = specified.stroke;
            break;
        case STYLE_STROKE_WIDTH:
            computed.strokeWidth = specified.strokeWidth;
            break;
        case STYLE_STROKE_LINECAP:
            computed.SetField(kLineCapShift, 2, specified.StrokeLineCap());
            break;
        case STYLE_STROKE_LINEJOIN:
            computed.SetField(kLineJoinShift, 2, specified.StrokeLineJoin());
            break;
        case STYLE_STROKE_MITERLIMIT:
            computed.miterLimit = specified.miterLimit;
            break;
        case STYLE_STROKE_DASHARRAY:
            computed.dashArray = specified.dashArray;  // shares the entries, never owns them
            // The mark describes the entries just taken over, so it is replaced, not added: a
            // parent's unconverted mark left behind would mislabel an array that is already
            // converted.
            computed.packed = (computed.packed & ~STYLE_BIT_DASH_UNCONVERTED) |
                              (specified.packed & STYLE_BIT_DASH_UNCONVERTED);
            break;
        case STYLE_STROKE_DASHOFFSET:
            computed.dashOffset = specified.dashOffset;
            break;
        case STYLE_STROKE_OPACITY:
            computed.strokeOpacity = specified.strokeOpacity;
            break;
        case STYLE_VECTOR_EFFECT:
            computed.SetField(kVectorEffectShift, 2, specified.VectorEffect());
            break;
        case STYLE_OPACITY:
            computed.opacity = specified.opacity;
            break;
        case STYLE_CLIP_RULE:
            computed.SetField(kClipRuleShift, 2, specified.ClipRule());
            break;
        case STYLE_FONT_FAMILY:
            computed.fontFamily = specified.fontFamily;
            break;
        case STYLE_FONT_SIZE:
            // Copied with its unit; this merge does not turn em or a percentage into an absolute
            // size.
            computed.fontSize = specified.fontSize;
            break;
        case STYLE_FONT_WEIGHT: {
            uint32_t code = specified.FontWeight();
            uint32_t weight = computed.FontWeight();
            // Bolder and lighter work from the parent's weight still held in computed. Bolder
            // lifts normal straight to bold and other weights by 100, up to the maximum: 500 gives
            // 600.
            if (code == FONT_WEIGHT_BOLDER) {
                weight = weight == FONT_WEIGHT_NORMAL ? static_cast<uint32_t>(FONT_WEIGHT_BOLD) : weight + 100;
                if (weight > FONT_WEIGHT_MAX) weight = FONT_WEIGHT_MAX;
            } else if (code == FONT_WEIGHT_LIGHTER) {
                // Lighter takes normal to 200 and other weights down by 100, but not below 1: 500
                // gives 400, while 101 and 100 both give 1. A 0 would read as not specified.
                weight = weight == FONT_WEIGHT_NORMAL ? 200 : (weight > 101 ? weight - 100 : 1);
            } else {
                weight = code;
            }
            // Storing the number, not the relative code, lets a child's bolder count from the
            // weight actually in effect.
            computed.SetField(kFontWeightShift, kFontWeightWidth, weight);
            break;
        }
        case STYLE_FONT_STRETCH: {
            uint32_t code = specified.FontStretch();
            uint32_t stretch = computed.FontStretch();
            // The widths are steps 1 to 9. Wider from 8 gives 9 and from 9 stays there; narrower
            // from 1 stays at 1, clear of the 0 that means not specified.
            if (code == FONT_STRETCH_WIDER) {
                if (stretch <= 8) stretch++;
            } else if (code == FONT_STRETCH_NARROWER) {
                if (stretch >= 2) stretch--;
            } else {
                stretch = code;
            }
            computed.SetField(kFontStretchShift, kFontStretchWidth, stretch);
            break;
        }
        case STYLE_FONT_STYLE:
            computed.SetField(kFontStyleShift, 2, specified.FontStyle());
            break;
        case STYLE_FONT_VARIANT:
            computed.SetField(kFontVariantShift, 2, specified.FontVariant());
            break;
        case STYLE_TEXT_ANCHOR:
            computed.SetPacked2Field(kTextAnchorShift, kTextAnchorWidth, specified.TextAnchor());
            break;
        case STYLE_WRITING_MODE:
            computed.SetPacked2Field(kWritingModeShift, kWritingModeWidth, specified.WritingMode());
            break;
        case STYLE_LETTER_SPACING:
            computed.letterSpacing = specified.letterSpacing;
            break;
        case STYLE_WHITE_SPACE:
            computed.SetPacked2Field(kWhiteSpaceShift, kWhiteSpaceWidth, specified.WhiteSpace());
            break;
        case STYLE_GLYPH_ORIENTATION_VERTICAL:
            computed.SetPacked2Field(kGlyphOrientationShift, kGlyphOrientationWidth,
                                     specified.GlyphOrientationVertical());
            break;
        default:
            return false;
    }
    computed.packed |= 1ull << bit;
    return true;
}

// The result has one bit per property that was merged, even if the value equals the parent's;
// display alone is left out when unchanged.
ChangeMask StyleRecord::InheritFrom(const StyleRecord& specified, StyleRecord& computed) {
    ChangeMask mask = 0;
    if (!styleInheritSetBitsOnly) {
        for (uint32_t bit = 0; bit < STYLE_PROPERTY_COUNT; bit++) {
            if (((specified.packed >> bit) & 1u) == 0) continue;
            if (MergeProperty(bit, specified, computed)) mask |= 1u << bit;
        }
        return mask;
    }
    // Only the set flags, lowest first: the order of the flag table, without testing the
    // properties an element does not name (most name a few).
    for (uint64_t bits = specified.packed & kAllPropertyFlags; bits != 0; bits &= bits - 1) {
        // The mask keeps the packed fields above the flags out of the loop, and the loop condition
        // keeps 0 away from __builtin_ctzll, which is undefined for it. Flags 1 and 4 give
        // 0b10010: first bit 1, then, with that cleared, bit 4.
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(bits));
        if (MergeProperty(bit, specified, computed)) mask |= 1u << bit;
    }
    // Clip paths do not inherit: the clip-path pointer and its mark are never copied.
    return mask;
}

// ---- Setters -------------------------------------------------------------------------------------

void StyleRecord::SetDisplay(uint8_t code) {
    // The inherit code is stored with the flag cleared, which undoes the inline default from Init:
    // the merge then leaves the parent's display in place.
    SetField(kDisplayShift, kDisplayWidth, code);
    SetFlag(STYLE_DISPLAY, code != DISPLAY_INHERIT);
}

void StyleRecord::SetVisibility(uint8_t code) {
    SetField(kVisibilityShift, 2, code);
    SetFlag(STYLE_VISIBILITY, code != VISIBILITY_INHERIT);
}

void StyleRecord::SetFillRule(uint8_t code) {
    SetField(kFillRuleShift, 2, code);
    // The flag looks at the same two bits that the field keeps: a code of 4 would be stored as 0,
    // and must count as not specified too. The enumerated setters below follow this with their own
    // widths.
    SetFlag(STYLE_FILL_RULE, (code & 3u) != 0);
}

void StyleRecord::SetClipRule(uint8_t code) {
    SetField(kClipRuleShift, 2, code);
    SetFlag(STYLE_CLIP_RULE, (code & 3u) != 0);
}

void StyleRecord::SetStrokeLineCap(uint8_t code) {
    SetField(kLineCapShift, 2, code);
    SetFlag(STYLE_STROKE_LINECAP, (code & 3u) != 0);
}

void StyleRecord::SetStrokeLineJoin(uint8_t code) {
    SetField(kLineJoinShift, 2, code);
    SetFlag(STYLE_STROKE_LINEJOIN, (code & 3u) != 0);
}

void StyleRecord::SetVectorEffect(uint8_t code) {
    SetField(kVectorEffectShift, 2, code);
    SetFlag(STYLE_VECTOR_EFFECT, (code & 3u) != 0);
}

void StyleRecord::SetFontWeight(uint16_t code) {
    SetField(kFontWeightShift, kFontWeightWidth, code);
    SetFlag(STYLE_FONT_WEIGHT, (code & 0x3FFu) != 0);
}

void StyleRecord::SetFontStretch(uint8_t code) {
    SetField(kFontStretchShift, kFontStretchWidth, code);
    SetFlag(STYLE_FONT_STRETCH, (code & 0xFu) != 0);
}

void StyleRecord::SetFontStyle(uint8_t code) {
    SetField(kFontStyleShift, 2, code);
    SetFlag(STYLE_FONT_STYLE, (code & 3u) != 0);
}

void StyleRecord::SetFontVariant(uint8_t code) {
    SetField(kFontVariantShift, 2, code);
    SetFlag(STYLE_FONT_VARIANT, (code & 3u) != 0);
}

void StyleRecord::SetTextAnchor(uint8_t code) {
    SetPacked2Field(kTextAnchorShift, kTextAnchorWidth, code);
    // The value lives in packed2, but its flag is in packed with the rest, where InheritFrom
    // looks.
    SetFlag(STYLE_TEXT_ANCHOR, (code & 3u) != 0);
}

void StyleRecord::SetWritingMode(uint8_t code) {
    SetPacked2Field(kWritingModeShift, kWritingModeWidth, code);
    SetFlag(STYLE_WRITING_MODE, (code & 7u) != 0);
}

void StyleRecord::SetWhiteSpace(uint8_t code) {
    SetPacked2Field(kWhiteSpaceShift, kWhiteSpaceWidth, code);
    SetFlag(STYLE_WHITE_SPACE, (code & 3u) != 0);
}

void StyleRecord::SetGlyphOrientationVertical(uint8_t code) {
    SetPacked2Field(kGlyphOrientationShift, kGlyphOrientationWidth, code);
    SetFlag(STYLE_GLYPH_ORIENTATION_VERTICAL, (code & 7u) != 0);
}

// -1, the parser's result for inherit, clears the flag that Init set, so the parent's opacity is
// taken in place of the default 1.
void StyleRecord::SetOpacity(float value) {
    bool set = false;
    opacity = OpacityValue(value, &set);
    SetFlag(STYLE_OPACITY, set);
}

void StyleRecord::SetFillOpacity(float value) {
    bool set = false;
    fillOpacity = OpacityValue(value, &set);
    SetFlag(STYLE_FILL_OPACITY, set);
}

void StyleRecord::SetStrokeOpacity(float value) {
    bool set = false;
    strokeOpacity = OpacityValue(value, &set);
    SetFlag(STYLE_STROKE_OPACITY, set);
}

void StyleRecord::SetStrokeMiterLimit(float value) {
    // A value from 1 up is stored as it is, so 4 stays 4 and there is no upper bound; -1 returns
    // to inheriting, and 0.5 changes neither value nor flag.
    if (value >= 1.0f) {
        miterLimit = value;
        SetFlag(STYLE_STROKE_MITERLIMIT, true);
    } else if (!(value >= 0.0f)) {  // negative or NaN
        miterLimit = -1.0f;
        SetFlag(STYLE_STROKE_MITERLIMIT, false);
    }
    // 0 <= value < 1 is no miter limit at all: the previous value stays.
}

// A width of 0 px counts as specified and replaces the parent's width, while an unset length
// inherits. The sign is not checked here.
void StyleRecord::SetStrokeWidth(const Length& length) {
    strokeWidth = length;
    SetFlag(STYLE_STROKE_WIDTH, length.IsSet());
}

void StyleRecord::SetStrokeDashOffset(const Length& length) {
    dashOffset = length;
    SetFlag(STYLE_STROKE_DASHOFFSET, length.IsSet());
}

void StyleRecord::SetFontSize(const Length& length) {
    fontSize = length;
    SetFlag(STYLE_FONT_SIZE, length.IsSet());
}

void StyleRecord::SetLetterSpacing(const Length& length) {
    letterSpacing = length;
    SetFlag(STYLE_LETTER_SPACING, length.IsSet());
}

void StyleRecord::SetFill(const PaintValue& paint) {
    fill = paint;
    // None is a value of its own and sets the flag, so it hides a parent's paint; the inherit kind
    // alone clears it.
    SetFlag(STYLE_FILL, paint.kind != PAINT_INHERIT);
}

void StyleRecord::SetStroke(const PaintValue& paint) {
    stroke = paint;
    SetFlag(STYLE_STROKE, paint.kind != PAINT_INHERIT);
}

// Keeps the pointer, not a copy, and merges pass the same pointer on, so the text must outlive
// this record and the computed ones. Null and an empty string both mean inherit.
void StyleRecord::SetFontFamily(const char* text) {
    bool set = text != nullptr && text[0] != '\0';
    fontFamily = set ? text : nullptr;
    SetFlag(STYLE_FONT_FAMILY, set);
}

void StyleRecord::SetClipPath(void* reference) {
    // The clip path has no property flag, so the merge does not see it. The mark is set for a new
    // reference and dropped with null, so it does not stay behind without a pointer.
    clipPath = reference;
    if (reference != nullptr) {
        packed |= STYLE_BIT_CLIP_UNRESOLVED;
    } else {
        packed &= ~STYLE_BIT_CLIP_UNRESOLVED;
    }
}
