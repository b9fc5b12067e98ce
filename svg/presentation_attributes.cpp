// Presentation attributes, keyword parsers and local IRIs.
#include "svg/presentation_attributes.h"

#include "svg/attributes.h"
#include "svg/color.h"
#include "svg/document.h"
#include "svg/element.h"
#include "svg/numbers.h"
#include "svg/svg_alloc.h"

namespace {

// ---- Keyword tables ------------------------------------------------------------------------------

struct Keyword {
    const char* text;
    // Sixteen bits because the font weight codes reach 1002; the codes of the other tables fit in
    // eight.
    uint16_t code;
};

// minimumLength is a quick reject. It must not exceed the length of the table's shortest keyword,
// or that keyword could not match when it stands alone.
struct KeywordTable {
    uint32_t minimumLength;
    const Keyword* keywords;
    uint32_t count;
};

// Defines a keyword array and the KeywordTable that points to it. The count comes from the array's
// size, so a new keyword needs no second edit. The entries arrive through __VA_ARGS__ because the
// commas inside their braces would otherwise split them into separate macro arguments.
#define KEYWORD_TABLE(name, minimum, ...)                                                     \
    const Keyword name##Keywords[] = {__VA_ARGS__};                                           \
    const KeywordTable name = {minimum, name##Keywords, sizeof(name##Keywords) / sizeof(Keyword)}

// Keywords that begin with another keyword come first.
KEYWORD_TABLE(kDisplay, 4, {"block", 1}, {"compact", 4}, {"inline-table", 7}, {"inline", 0}, {"inherit", 17},
              {"list-item", 2}, {"marker", 5}, {"none", 16}, {"run-in", 3}, {"table-row-group", 8},
              {"table-header-group", 9}, {"table-footer-group", 10}, {"table-row", 11}, {"table-column-group", 12},
              {"table-column", 13}, {"table-cell", 14}, {"table-caption", 15}, {"table", 6});
// collapse and hidden share code 1, so the style cannot tell them apart afterwards.
KEYWORD_TABLE(kVisibility, 6, {"collapse", 1}, {"hidden", 1}, {"inherit", 2}, {"visible", 0});
KEYWORD_TABLE(kFillRule, 7, {"nonzero", 2}, {"inherit", 0}, {"evenodd", 1});
KEYWORD_TABLE(kLineCap, 4, {"butt", 1}, {"inherit", 0}, {"round", 2}, {"square", 3});
KEYWORD_TABLE(kLineJoin, 5, {"bevel", 3}, {"inherit", 0}, {"miter", 1}, {"round", 2});
KEYWORD_TABLE(kVectorEffect, 4, {"inherit", 0}, {"non-scaling-stroke", 2}, {"none", 1});
// bolder has to stay ahead of bold, or the prefix match would turn it into 700. The codes 1001 and
// 1002 lie above the numeric weights, which ParseFontWeight clamps to 1..1000, so a number cannot
// be mistaken for a relative weight.
KEYWORD_TABLE(kFontWeight, 2, {"bolder", 1001}, {"bold", 700}, {"inherit", 0}, {"lighter", 1002}, {"normal", 400});
KEYWORD_TABLE(kFontStretch, 5, {"condensed", 3}, {"expanded", 7}, {"extra-condensed", 2}, {"extra-expanded", 8},
              {"inherit", 0}, {"normal", 5}, {"narrower", 11}, {"semi-condensed", 4}, {"semi-expanded", 6},
              {"ultra-condensed", 1}, {"ultra-expanded", 9}, {"wider", 10});
KEYWORD_TABLE(kFontStyle, 6, {"oblique", 2}, {"normal", 1}, {"inherit", 0}, {"italic", 3});
KEYWORD_TABLE(kFontVariant, 6, {"small-caps", 2}, {"normal", 1}, {"inherit", 0});
KEYWORD_TABLE(kTextAnchor, 3, {"end", 3}, {"inherit", 0}, {"middle", 2}, {"start", 1});
// The short forms follow the long ones that begin with them: with lr first, lr-tb would give 4
// instead of 1.
KEYWORD_TABLE(kWritingMode, 2, {"inherit", 0}, {"lr-tb", 1}, {"lr", 4}, {"rl-tb", 2}, {"rl", 5}, {"tb-rl", 3},
              {"tb", 6});
// Besides inherit there are just two results: normal, nowrap and pre-line give 1, while pre,
// pre-wrap and break-spaces give 2. pre comes last because two other keywords begin with it.
KEYWORD_TABLE(kWhiteSpace, 3, {"break-spaces", 2}, {"inherit", 0}, {"normal", 1}, {"nowrap", 1}, {"pre-wrap", 2},
              {"pre-line", 1}, {"pre", 2});
// Uses the same codes as kWhiteSpace, since HandleXmlSpace stores them in the same style property.
KEYWORD_TABLE(kXmlSpace, 7, {"preserve", 2}, {"inherit", 0}, {"default", 1});
// The results are codes, not angles: the text 90 gives 3 and the text 0 gives 2.
KEYWORD_TABLE(kGlyphOrientation, 1, {"auto", 1}, {"inherit", 0}, {"90", 3}, {"0", 2});

#undef KEYWORD_TABLE

// Past the value parsers' white space.
const char* SkipBlanks(const char* text) {
    while (IsSpaceChar(*text)) text++;
    return text;
}

// The first keyword the rest (after white space) begins with, when the rest is long enough.
bool MatchKeyword(const char* text, const KeywordTable& table, uint16_t* code) {
    // Matching is by prefix, so whatever follows the keyword is ignored: "bold;" gives the code of
    // bold. Null, blank or unmatched text returns false and leaves *code as it was.
    if (text == nullptr) return false;
    const char* rest = SkipBlanks(text);
    if (*rest == '\0') return false;
    if (SysStrlen(rest) < table.minimumLength) return false;
    for (uint32_t i = 0; i < table.count; i++) {
        if (StartsWith(rest, table.keywords[i].text)) {
            *code = table.keywords[i].code;
            return true;
        }
    }
    return false;
}

// The cast loses nothing for the tables used with it, whose codes stay below 256. kFontWeight has
// larger codes and goes through MatchKeyword directly.
bool MatchKeyword8(const char* text, const KeywordTable& table, uint8_t* out) {
    uint16_t code = 0;
    if (!MatchKeyword(text, table, &code)) return false;
    *out = static_cast<uint8_t>(code);
    return true;
}

// A length property that may be "inherit": {-1, unset} for inherit, else parsed from a cleared
// Length (which stays cleared when the text is not a length).
Length InheritableLength(const char* value) {
    Length length;
    if (StartsWith(SkipBlanks(value), "inherit")) {
        length.Set(LENGTH_UNIT_UNSET, -1.0f);
        return length;
    }
    length.Parse(value);
    return length;
}

// ---- The dispatcher ------------------------------------------------------------------------------

typedef uint32_t (*AttributeHandler)(Element* element, StyleRecord& style, char* value);

// A value that does not begin with url(, such as none, yields a null reference, and that null is
// still passed to the style.
uint32_t HandleClipPath(Element*, StyleRecord& style, char* value) {
    style.SetClipPath(ParseUrlReference(value));
    return 0;
}

uint32_t HandleClipRule(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    // As in the other keyword handlers, the setter runs only when the text was recognised;
    // otherwise the style keeps what it had and the result is still 0.
    if (ParseClipRule(value, &code)) style.SetClipRule(code);
    return 0;
}

uint32_t HandleDisplay(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseDisplay(value, &code)) style.SetDisplay(code);
    return 0;
}

uint32_t HandleFill(Element*, StyleRecord& style, char* value) {
    PaintValue paint;
    if (ParsePaint(value, &paint)) style.SetFill(paint);
    return 0;
}

uint32_t HandleFillOpacity(Element*, StyleRecord& style, char* value) {
    float opacity = 0.0f;
    if (ParseOpacity(value, &opacity)) style.SetFillOpacity(opacity);
    return 0;
}

uint32_t HandleFillRule(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseFillRule(value, &code)) style.SetFillRule(code);
    return 0;
}

// The shorthand covers several properties, so it works through the element. Its style is the same
// one that the dispatcher passes to the other handlers.
uint32_t HandleFont(Element* element, StyleRecord&, char* value) {
    ParseFontShorthand(element, value);
    return 0;
}

uint32_t HandleFontFamily(Element*, StyleRecord& style, char* value) {
    style.SetFontFamily(value);
    return 0;
}

// The setter runs whatever ParseFontSize made of the text, unlike in the keyword handlers, which
// skip it for unknown text.
uint32_t HandleFontSize(Element*, StyleRecord& style, char* value) {
    Length size;
    ParseFontSize(value, &size);
    style.SetFontSize(size);
    return 0;
}

uint32_t HandleFontStretch(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseFontStretch(value, &code)) style.SetFontStretch(code);
    return 0;
}

uint32_t HandleFontStyle(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseFontStyle(value, &code)) style.SetFontStyle(code);
    return 0;
}

uint32_t HandleFontVariant(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseFontVariant(value, &code)) style.SetFontVariant(code);
    return 0;
}

uint32_t HandleFontWeight(Element*, StyleRecord& style, char* value) {
    uint16_t code = 0;
    if (ParseFontWeight(value, &code)) style.SetFontWeight(code);
    return 0;
}

uint32_t HandleGlyphOrientation(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseGlyphOrientation(value, &code)) style.SetGlyphOrientationVertical(code);
    return 0;
}

// normal becomes a real length of 0 px, while inherit is marked by the unset unit with -1, so the
// two stay distinct in the style. The result is stored even when Parse finds no length.
uint32_t HandleLetterSpacing(Element*, StyleRecord& style, char* value) {
    Length spacing;
    const char* rest = SkipBlanks(value);
    if (StartsWith(rest, "inherit")) {
        spacing.Set(LENGTH_UNIT_UNSET, -1.0f);
    } else if (StartsWith(rest, "normal")) {
        spacing.Set(LENGTH_UNIT_PX, 0.0f);
    } else {
        spacing.Parse(value);
    }
    style.SetLetterSpacing(spacing);
    return 0;
}

uint32_t HandleOpacity(Element*, StyleRecord& style, char* value) {
    float opacity = 0.0f;
    if (ParseOpacity(value, &opacity)) style.SetOpacity(opacity);
    return 0;
}

uint32_t HandleRequiredExtensions(Element* element, StyleRecord&, char* value) {
    element->requiredExtensions = value;
    return 0;
}

uint32_t HandleRequiredFeatures(Element* element, StyleRecord&, char* value) {
    element->requiredFeatures = value;
    return 0;
}

uint32_t HandleSystemLanguage(Element* element, StyleRecord&, char* value) {
    element->systemLanguage = value;
    return 0;
}

uint32_t HandleIgnored(Element*, StyleRecord&, char*) {
    return 0;
}

uint32_t HandleStroke(Element*, StyleRecord& style, char* value) {
    PaintValue paint;
    if (ParsePaint(value, &paint)) style.SetStroke(paint);
    return 0;
}

// The one handler that can return something other than 0: ParseDashArray reports a failed
// allocation, and the dispatcher hands that on to its caller.
uint32_t HandleStrokeDashArray(Element* element, StyleRecord&, char* value) {
    return ParseDashArray(element, value);
}

uint32_t HandleStrokeDashOffset(Element*, StyleRecord& style, char* value) {
    style.SetStrokeDashOffset(InheritableLength(value));
    return 0;
}

uint32_t HandleStrokeLineCap(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseLineCap(value, &code)) style.SetStrokeLineCap(code);
    return 0;
}

uint32_t HandleStrokeLineJoin(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseLineJoin(value, &code)) style.SetStrokeLineJoin(code);
    return 0;
}

uint32_t HandleStrokeMiterLimit(Element*, StyleRecord& style, char* value) {
    float limit = 0.0f;
    if (ParseMiterLimit(value, &limit)) style.SetStrokeMiterLimit(limit);
    return 0;
}

uint32_t HandleStrokeOpacity(Element*, StyleRecord& style, char* value) {
    float opacity = 0.0f;
    if (ParseOpacity(value, &opacity)) style.SetStrokeOpacity(opacity);
    return 0;
}

uint32_t HandleStrokeWidth(Element*, StyleRecord& style, char* value) {
    style.SetStrokeWidth(InheritableLength(value));
    return 0;
}

uint32_t HandleTextAnchor(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseTextAnchor(value, &code)) style.SetTextAnchor(code);
    return 0;
}

// The transform belongs to the element and not to its style, so the list is parsed straight into
// the element's matrix.
uint32_t HandleTransform(Element* element, StyleRecord&, char* value) {
    ParseTransformList(element->MutableTransform(), value);
    return 0;
}

uint32_t HandleVectorEffect(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseVectorEffect(value, &code)) style.SetVectorEffect(code);
    return 0;
}

uint32_t HandleVisibility(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseVisibility(value, &code)) style.SetVisibility(code);
    return 0;
}

uint32_t HandleWhiteSpace(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseWhiteSpace(value, &code)) style.SetWhiteSpace(code);
    return 0;
}

uint32_t HandleWritingMode(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseWritingMode(value, &code)) style.SetWritingMode(code);
    return 0;
}

// Sets the same property as white-space, so when an element has both attributes, the one handled
// last wins.
uint32_t HandleXmlSpace(Element*, StyleRecord& style, char* value) {
    uint8_t code = 0;
    if (ParseXmlSpace(value, &code)) style.SetWhiteSpace(code);
    return 0;
}

struct AttributeEntry {
    const char* name;
    AttributeHandler handler;
};

// Sorted by name in strcmp order (binary search).
const AttributeEntry kAttributes[] = {
    {"clip-path", HandleClipPath},
    {"clip-rule", HandleClipRule},
    {"display", HandleDisplay},
    {"fill", HandleFill},
    {"fill-opacity", HandleFillOpacity},
    {"fill-rule", HandleFillRule},
    {"font", HandleFont},
    {"font-family", HandleFontFamily},
    {"font-size", HandleFontSize},
    {"font-stretch", HandleFontStretch},
    {"font-style", HandleFontStyle},
    {"font-variant", HandleFontVariant},
    {"font-weight", HandleFontWeight},
    {"glyph-orientation-vertical", HandleGlyphOrientation},
    {"letter-spacing", HandleLetterSpacing},
    {"opacity", HandleOpacity},
    {"requiredExtensions", HandleRequiredExtensions},
    {"requiredFeatures", HandleRequiredFeatures},
    {"stop-color", HandleIgnored},
    {"stroke", HandleStroke},
    {"stroke-dasharray", HandleStrokeDashArray},
    {"stroke-dashoffset", HandleStrokeDashOffset},
    {"stroke-linecap", HandleStrokeLineCap},
    {"stroke-linejoin", HandleStrokeLineJoin},
    {"stroke-miterlimit", HandleStrokeMiterLimit},
    {"stroke-opacity", HandleStrokeOpacity},
    {"stroke-width", HandleStrokeWidth},
    {"systemLanguage", HandleSystemLanguage},
    {"text-anchor", HandleTextAnchor},
    {"transform", HandleTransform},
    {"vector-effect", HandleVectorEffect},
    {"visibility", HandleVisibility},
    {"white-space", HandleWhiteSpace},
    {"writing-mode", HandleWritingMode},
    {"xml:space", HandleXmlSpace},
};
const uint32_t kAttributeCount = sizeof(kAttributes) / sizeof(kAttributes[0]);

// Binary search over the half-open range [low, high). For "fill" the middles are 17, 8, 4, 2 and
// 3: the first three names sort after it, display sorts before it, and entry 3 matches. An entry
// out of order could become unreachable, although it is in the table.
AttributeHandler FindAttributeHandler(const char* name) {
    uint32_t low = 0;
    uint32_t high = kAttributeCount;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        int order = SysStrcmp(kAttributes[middle].name, name);
        if (order == 0) return kAttributes[middle].handler;
        if (order < 0) {
            // The middle entry has been compared, so it is left out of the new range; keeping it
            // would repeat the same step for ever once one entry remains.
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

// Marks the dash array as set with Length entries still to be converted.
void MarkDashArraySet(StyleRecord& style) {
    style.SetFlag(STYLE_STROKE_DASHARRAY, true);
    style.packed |= STYLE_BIT_DASH_UNCONVERTED;
}

// An empty list that is set: a solid stroke.
void SetEmptyDashArray(StyleRecord& style) {
    // Only the count is reset; the buffer and its capacity stay for a later list.
    style.dashArray.count = 0;
    MarkDashArraySet(style);
}

// Sets the capacity to exactly the given number of Length slots, which can also shrink the buffer.
// The result is checked before it is stored, so after a failure the record still has its old
// pointer and capacity.
bool DashArrayReserve(DashArrayRecord* dash, uint64_t entries) {
    // capacity has 32 bits; a larger request is refused here instead of being cut short by the
    // cast below.
    if (entries > 0xFFFFFFFFull) return false;
    void* grown = SysRealloc(dash->entries, static_cast<size_t>(entries * sizeof(Length)));
    if (grown == nullptr) return false;
    dash->entries = grown;
    dash->capacity = static_cast<uint32_t>(entries);
    return true;
}

}  // namespace

// ---- Keyword parsers -----------------------------------------------------------------------------

bool ParseDisplay(const char* text, uint8_t* out) {
    // inherit gives 17 here, because 0 already stands for inline.
    return MatchKeyword8(text, kDisplay, out);
}

bool ParseVisibility(const char* text, uint8_t* out) {
    // inherit gives 2 here, because 0 already stands for visible.
    return MatchKeyword8(text, kVisibility, out);
}

bool ParseFillRule(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kFillRule, out);
}

bool ParseClipRule(const char* text, uint8_t* out) {
    // Both rules take the same keywords, so clip-rule shares the fill-rule table and its codes.
    return MatchKeyword8(text, kFillRule, out);
}

bool ParseLineCap(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kLineCap, out);
}

bool ParseLineJoin(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kLineJoin, out);
}

bool ParseVectorEffect(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kVectorEffect, out);
}

// Takes a number or a keyword. Only text that starts with a digit is read as a number, so "+400"
// goes to the keyword table and fails there.
bool ParseFontWeight(const char* text, uint16_t* out) {
    if (text == nullptr) return false;
    const char* rest = SkipBlanks(text);
    // A number has no minimum length: "0" is a weight (clamped to 1).
    if (*rest >= '0' && *rest <= '9') {
        uint64_t remaining = SysStrlen(rest);
        float value = 0.0f;
        ParseNumber(rest, &remaining, &value);
        if (value < 0.0f) return false;
        int32_t weight = RoundHalfAwayFromZero(value);
        // The lower bound keeps a numeric weight away from 0, which is the code of inherit. The
        // upper one keeps it below the codes of bolder and lighter: 1500 becomes 1000.
        if (weight < 1) weight = 1;
        if (weight > 1000) weight = 1000;
        *out = static_cast<uint16_t>(weight);
        return true;
    }
    return MatchKeyword(text, kFontWeight, out);
}

bool ParseFontStretch(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kFontStretch, out);
}

bool ParseFontStyle(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kFontStyle, out);
}

bool ParseFontVariant(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kFontVariant, out);
}

bool ParseTextAnchor(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kTextAnchor, out);
}

bool ParseWritingMode(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kWritingMode, out);
}

bool ParseWhiteSpace(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kWhiteSpace, out);
}

bool ParseXmlSpace(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kXmlSpace, out);
}

bool ParseGlyphOrientation(const char* text, uint8_t* out) {
    return MatchKeyword8(text, kGlyphOrientation, out);
}

// ---- Numbers -------------------------------------------------------------------------------------

bool ParseOpacity(const char* text, float* out) {
    if (text == nullptr) return false;
    const char* rest = SkipBlanks(text);
    if (*rest == '\0') return false;
    // -1 can stand for inherit because numbers are clamped to 0..1 further down: a written -0.5
    // comes out as 0 and not as something close to the marker.
    if (StartsWith(rest, "inherit")) {
        *out = -1.0f;
        return true;
    }
    float value = 1.0f;
    uint64_t remaining = SysStrlen(rest);
    ParseNumberOrPercent(rest, &remaining, &value, 1.0f, 1.0f);
    // Written as a negated comparison so that NaN becomes 0 as well; a test for value < 0 would
    // let it through.
    if (!(value > 0.0f)) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    *out = value;
    return true;
}

// Refuses what is out of range where ParseOpacity clamps it. On false, *out is not written and
// HandleStrokeMiterLimit leaves the style's limit alone. As accepted limits are at least 1, the -1
// for inherit cannot clash with one.
bool ParseMiterLimit(const char* text, float* out) {
    if (text == nullptr) return false;
    if (StartsWith(SkipBlanks(text), "inherit")) {
        *out = -1.0f;
        return true;
    }
    uint64_t remaining = SysStrlen(text);
    float value = 0.0f;
    const char* p = ParseNumber(text, &remaining, &value);
    while (*p != '\0' && IsNumberBlank(*p)) p++;
    // Apart from trailing blanks the number has to fill the text: "4 " is accepted, "4px" is not.
    if (*p != '\0') return false;
    // Limits below 1 are refused, and so is NaN, for which the comparison is false.
    if (!(value >= 1.0f)) return false;
    *out = value;
    return true;
}

// ---- Paints and references -----------------------------------------------------------------------

bool ParsePaint(char* text, PaintValue* out) {
    // Picks the paint kind by prefix and hands everything that is no keyword or url( to
    // ParseColor. It returns false only for null or blank text. Fields that a branch does not set
    // keep their old content, so callers pass a newly constructed PaintValue.
    if (text == nullptr) return false;
    char* rest = const_cast<char*>(SkipBlanks(text));
    if (*rest == '\0') return false;
    if (StartsWith(rest, "currentColor")) {
        out->kind = PAINT_CURRENT_COLOR;
    } else if (StartsWith(rest, "inherit")) {
        out->kind = PAINT_INHERIT;
    } else if (StartsWith(rest, "none")) {
        out->kind = PAINT_NONE;
    } else if (StartsWith(rest, "url(")) {
        out->kind = PAINT_URL;
        out->unresolved = 1;
        // Points into the attribute text, with the closing parenthesis and all that follows still
        // in it: for "url(#g) none" the reference reads "#g) none". ResolveIri is what cuts it at
        // the parenthesis.
        out->reference = rest + 4;
        // The fallback is read now because ResolveIri overwrites the parenthesis with a NUL, after
        // which a search from the reference would no longer reach the text behind it.
        const char* close = SysStrchr(rest + 4, ')');
        if (close != nullptr) {
            const char* fallback = SkipBlanks(close + 1);
            if (*fallback == '\0') {
                // The constructed fallback (none) stays.
            } else if (StartsWith(fallback, "none")) {
                out->fallback = PAINT_NONE;
            } else if (StartsWith(fallback, "currentColor")) {
                out->fallback = PAINT_CURRENT_COLOR;
            } else {
                out->fallback = PAINT_COLOR;
                ParseColor(&out->color, fallback);
            }
        }
    } else {
        out->kind = PAINT_COLOR;
        ParseColor(&out->color, rest);
    }
    return true;
}

// Returns the position just after url(, inside the caller's text and with the closing parenthesis
// still there, which is a form that ResolveIri accepts. Anything else gives null.
char* ParseUrlReference(char* text) {
    if (text == nullptr) return nullptr;
    char* rest = const_cast<char*>(SkipBlanks(text));
    return StartsWith(rest, "url(") ? rest + 4 : nullptr;
}

// Takes both the inside of a url( reference, such as "#g) none", and a plain "#g" from an href;
// either way the document is asked for the id "g".
Element* Element::ResolveIri(char* text, const char** outId) {
    if (text == nullptr) {
        if (outId != nullptr) *outId = nullptr;
        return nullptr;
    }
    uint64_t remaining = SysStrlen(text);
    char* p = SkipSpaces(text, &remaining);
    if (*p == '#') p++;
    char* close = SysStrchr(p, ')');
    // Ends the id inside the caller's buffer, so the text has to be writable. A second call with
    // the same text finds the string already cut and arrives at the same id.
    if (close != nullptr) *close = '\0';
    // The id is a pointer into text, so it lasts no longer than that buffer does. It is set even
    // when no element has this id.
    if (outId != nullptr) *outId = p;
    return document_->FindElementById(p);
}

// ---- Dash arrays ---------------------------------------------------------------------------------

uint32_t ParseDashArray(Element* element, const char* text) {
    // Builds the list directly in the element's style. Every path but inherit marks the array as
    // set, unless the first allocation fails; malformed input ends as an empty list and returns 0,
    // so a nonzero result means that memory ran out.
    StyleRecord& style = element->Style();
    DashArrayRecord& dash = style.dashArray;
    const char* rest = text != nullptr ? SkipBlanks(text) : "";
    if (*rest == '\0' || StartsWith(rest, "none")) {
        dash.count = 0;
        style.SetFlag(STYLE_STROKE_DASHARRAY, true);
        // An empty list has nothing to convert, so the bit is cleared in case an earlier value
        // raised it.
        style.packed &= ~STYLE_BIT_DASH_UNCONVERTED;
        return 0;
    }
    if (StartsWith(rest, "inherit")) {
        // Inherit is carried by a special value in count, so readers must test for it before they
        // use count as a number of entries.
        dash.count = DASH_COUNT_INHERIT;
        return 0;
    }
    // Room for sixteen entries up front, so short lists need no further allocation while they are
    // read.
    if (!DashArrayReserve(&dash, 16)) {
        dash.error = QUOR_ERR_OUT_OF_MEMORY;
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    dash.count = 0;

    // text is not null here: a null was replaced by an empty string above and has already
    // returned.
    uint64_t remaining = SysStrlen(text);
    const char* p = text;
    while (remaining > 0 && *p != '\0') {
        Length entry;
        const char* start = p;
        p = ParseLength(p, &remaining, &entry, true);
        p = SkipSpacesAndChar(p, &remaining, ',');
        // NaN counts as negative; a lone sign consumes nothing.
        if (!entry.IsSet() || !(entry.Value() >= 0.0f) || p == start) {
            // One bad entry discards the whole list, including the entries before it: "5,-1,3"
            // ends as an empty list, not as a single 5. Leaving here also keeps the loop from
            // running for ever when nothing was consumed.
            SetEmptyDashArray(style);
            return 0;
        }
        if (dash.count == dash.capacity &&
            !DashArrayReserve(&dash, GrowArray<Length>::NextCapacity(dash.capacity))) {
            SetEmptyDashArray(style);
            return QUOR_ERR_OUT_OF_MEMORY;
        }
        dash.Lengths()[dash.count++] = entry;
    }

    // An odd list is repeated once to make it even.
    if ((dash.count & 1u) != 0) {
        // Computed in 64 bits so that doubling a large count cannot wrap. Nine entries need 18
        // slots, more than the initial 16, so the buffer grows here; with three entries the six
        // fit as they are.
        const uint64_t doubled = static_cast<uint64_t>(dash.count) * 2;
        if (doubled > dash.capacity && !DashArrayReserve(&dash, doubled)) {
            SetEmptyDashArray(style);
            return QUOR_ERR_OUT_OF_MEMORY;
        }
        Length* lengths = dash.Lengths();
        // "5 3 2" becomes 5 3 2 5 3 2. count is updated only after the loop, which uses it both as
        // its bound and as the offset of the copy.
        for (uint32_t i = 0; i < dash.count; i++) lengths[dash.count + i] = lengths[i];
        dash.count = static_cast<uint32_t>(doubled);
    }
    MarkDashArraySet(style);
    return 0;
}

// ---- Font size and the font shorthand ------------------------------------------------------------

void ParseFontSize(const char* text, Length* out) {
    if (text == nullptr) return;
    struct SizeKeyword {
        const char* text;
        uint32_t index;
    };
    static const SizeKeyword kSizes[] = {
        {"xx-small", FONT_SIZE_XX_SMALL}, {"x-small", FONT_SIZE_X_SMALL}, {"small", FONT_SIZE_SMALL},
        {"medium", FONT_SIZE_MEDIUM},     {"large", FONT_SIZE_LARGE},     {"x-large", FONT_SIZE_X_LARGE},
        {"xx-large", FONT_SIZE_XX_LARGE},
    };
    if (StartsWith(text, "inherit")) {
        out->Set(LENGTH_UNIT_UNSET, -1.0f);
        return;
    }
    // smaller and larger have to be tested ahead of the table, since its entries small and large
    // are prefixes of them and would match first. The unit carries the meaning here, and the size
    // is not worked out at this point.
    if (StartsWith(text, "smaller")) {
        out->Set(LENGTH_UNIT_SMALLER, -1.0f);
        return;
    }
    if (StartsWith(text, "larger")) {
        out->Set(LENGTH_UNIT_LARGER, -1.0f);
        return;
    }
    for (const SizeKeyword& size : kSizes) {
        if (StartsWith(text, size.text)) {
            *out = AbsoluteFontSizes[size.index];
            return;
        }
    }
    out->Parse(text);
}

void ParseFontShorthand(Element* element, char* text) {
    // Goes through the blank-separated tokens and applies each one as soon as it is recognised.
    // The first token that fits nothing starts the family list and ends the work; if the text ends
    // before that, the properties set so far remain.
    if (text == nullptr) return;
    StyleRecord& style = element->Style();
    bool styleMarker = false;
    bool variantMarker = false;
    bool weightMarker = false;
    bool sizeMarker = false;
    // These are compared with whole tokens, so bold may stand before bolder here, unlike in
    // kFontWeight. They are tried before the size, which makes 700 a weight and 700px a size.
    static const Keyword kWeights[] = {
        {"bold", 700}, {"bolder", 1001}, {"lighter", 1002}, {"100", 100}, {"200", 200}, {"300", 300},
        {"400", 400},  {"500", 500},     {"600", 600},      {"700", 700}, {"800", 800}, {"900", 900},
    };

    char* p = text;
    for (;;) {
        while (IsSpaceChar(*p)) p++;
        if (*p == '\0') return;
        char* token = p;
        while (*p != '\0' && !IsSpaceChar(*p)) p++;
        const size_t length = static_cast<size_t>(p - token);
        auto is = [&](const char* word) { return SysStrlen(word) == length && SysStrncmp(token, word, length) == 0; };

        // normal does not say which property it means, so it counts for the first of style,
        // variant and weight that is still open. In "italic normal normal" the first normal goes
        // to the variant and the second sets the weight.
        if (is("normal")) {
            if (!styleMarker) {
                style.SetFontStyle(FONT_STYLE_NORMAL);
                styleMarker = true;
            } else if (!variantMarker) {
                variantMarker = true;
            } else if (!weightMarker) {
                style.SetFontWeight(FONT_WEIGHT_NORMAL);
                weightMarker = true;
            }
            continue;
        }
        if (is("italic") || is("oblique")) {
            style.SetFontStyle(is("italic") ? FONT_STYLE_ITALIC : FONT_STYLE_OBLIQUE);
            styleMarker = true;
            continue;
        }
        if (is("small-caps")) {
            variantMarker = true;
            continue;
        }
        bool weight = false;
        for (const Keyword& keyword : kWeights) {
            if (is(keyword.text)) {
                style.SetFontWeight(keyword.code);
                weightMarker = true;
                weight = true;
                break;
            }
        }
        if (weight) continue;
        if (*token == '/') continue;  // a line height
        if (*token >= '0' && *token <= '9') {
            // A second number is a line height, as in "12px / 14px serif": the lone slash was
            // skipped just above, and 14px is dropped here.
            if (sizeMarker) continue;
            // The size is copied out so that it can end at a slash: "12px/1.5" is parsed as 12px.
            // At most 63 characters are taken, which leaves room for the NUL.
            char size[64];
            size_t n = 0;
            while (n < length && n < sizeof(size) - 1 && token[n] != '/') {
                size[n] = token[n];
                n++;
            }
            size[n] = '\0';
            Length fontSize;
            fontSize.Parse(size);
            style.SetFontSize(fontSize);
            sizeMarker = true;
            continue;
        }
        // The family list as written, to the end of the value.
        style.SetFontFamily(token);
        return;
    }
}

// ---- Dispatcher ----------------------------------------------------------------------------------

uint32_t ParsePresentationAttribute(Element* element, const char* name, char* value) {
    // Handlers such as HandleLetterSpacing read value without a test of their own, so null has to
    // be stopped here.
    if (name == nullptr || value == nullptr) return 0;
    // The names in kAttributes begin with letters from c to x, so other names can skip the search.
    // An entry outside that range would never be found unless this test is widened as well.
    if (name[0] < 'c' || name[0] > 'x') return 0;
    AttributeHandler handler = FindAttributeHandler(name);
    // An unknown name returns 0 just as a handled one does, so the caller cannot tell the two
    // apart by the result.
    if (handler == nullptr) return 0;
    return handler(element, element->Style(), value);
}
