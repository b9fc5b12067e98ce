// Colour values and the CSS colour parser.
#include "svg/color.h"

#include <math.h>

#include "svg/attributes.h"
#include "svg/numbers.h"
#include "svg/svg_alloc.h"

// Colours are packed as 0xRRGGBBAA with alpha in the low byte, so a value of zero is transparent
// black, not opaque black.
const RgbaColor RgbaColor::Transparent(0x00000000u);
const RgbaColor RgbaColor::OpaqueBlack(0x000000FFu);
const RgbaColor RgbaColor::OpaqueWhite(0xFFFFFFFFu);

namespace {

// Opaque black, the result of every parse in this file that finds no usable colour.
const uint32_t kStartValue = 0x000000FFu;
// Longest run of letters taken as a keyword. The longest name in the table, lightgoldenrodyellow,
// has 20 letters, so a run cut off at this length cannot match by accident.
const uint32_t kKeywordLength = 22;

// The SVG 1.1 colour keywords and "transparent", sorted by name (strcmp order); constant data,
// so it is complete before any static initialiser or thread runs.
const ColorKeyword kColorKeywords[] = {
    {"aliceblue", 0xF0F8FFFFu},
    {"antiquewhite", 0xFAEBD7FFu},
    {"aqua", 0x00FFFFFFu},
    {"aquamarine", 0x7FFFD4FFu},
    {"azure", 0xF0FFFFFFu},
    {"beige", 0xF5F5DCFFu},
    {"bisque", 0xFFE4C4FFu},
    {"black", 0x000000FFu},
    {"blanchedalmond", 0xFFEBCDFFu},
    {"blue", 0x0000FFFFu},
    {"blueviolet", 0x8A2BE2FFu},
    {"brown", 0xA52A2AFFu},
    {"burlywood", 0xDEB887FFu},
    {"cadetblue", 0x5F9EA0FFu},
    {"chartreuse", 0x7FFF00FFu},
    {"chocolate", 0xD2691EFFu},
    {"coral", 0xFF7F50FFu},
    {"cornflowerblue", 0x6495EDFFu},
    {"cornsilk", 0xFFF8DCFFu},
    {"crimson", 0xDC143CFFu},
    {"cyan", 0x00FFFFFFu},
    {"darkblue", 0x00008BFFu},
    {"darkcyan", 0x008B8BFFu},
    {"darkgoldenrod", 0xB8860BFFu},
    {"darkgray", 0xA9A9A9FFu},
    {"darkgreen", 0x006400FFu},
    {"darkgrey", 0xA9A9A9FFu},
    {"darkkhaki", 0xBDB76BFFu},
    {"darkmagenta", 0x8B008BFFu},
    {"darkolivegreen", 0x556B2FFFu},
    {"darkorange", 0xFF8C00FFu},
    {"darkorchid", 0x9932CCFFu},
    {"darkred", 0x8B0000FFu},
    {"darksalmon", 0xE9967AFFu},
    {"darkseagreen", 0x8FBC8FFFu},
    {"darkslateblue", 0x483D8BFFu},
    {"darkslategray", 0x2F4F4FFFu},
    {"darkslategrey", 0x2F4F4FFFu},
    {"darkturquoise", 0x00CED1FFu},
    {"darkviolet", 0x9400D3FFu},
    {"deeppink", 0xFF1493FFu},
    {"deepskyblue", 0x00BFFFFFu},
    {"dimgray", 0x696969FFu},
    {"dimgrey", 0x696969FFu},
    {"dodgerblue", 0x1E90FFFFu},
    {"firebrick", 0xB22222FFu},
    {"floralwhite", 0xFFFAF0FFu},
    {"forestgreen", 0x228B22FFu},
    {"fuchsia", 0xFF00FFFFu},
    {"gainsboro", 0xDCDCDCFFu},
    {"ghostwhite", 0xF8F8FFFFu},
    {"gold", 0xFFD700FFu},
    {"goldenrod", 0xDAA520FFu},
    {"gray", 0x808080FFu},
    {"green", 0x008000FFu},
    {"greenyellow", 0xADFF2FFFu},
    {"grey", 0x808080FFu},
    {"honeydew", 0xF0FFF0FFu},
    {"hotpink", 0xFF69B4FFu},
    {"indianred", 0xCD5C5CFFu},
    {"indigo", 0x4B0082FFu},
    {"ivory", 0xFFFFF0FFu},
    {"khaki", 0xF0E68CFFu},
    {"lavender", 0xE6E6FAFFu},
    {"lavenderblush", 0xFFF0F5FFu},
    {"lawngreen", 0x7CFC00FFu},
    {"lemonchiffon", 0xFFFACDFFu},
    {"lightblue", 0xADD8E6FFu},
    {"lightcoral", 0xF08080FFu},
    {"lightcyan", 0xE0FFFFFFu},
    {"lightgoldenrodyellow", 0xFAFAD2FFu},
    {"lightgray", 0xD3D3D3FFu},
    {"lightgreen", 0x90EE90FFu},
    {"lightgrey", 0xD3D3D3FFu},
    {"lightpink", 0xFFB6C1FFu},
    {"lightsalmon", 0xFFA07AFFu},
    {"lightseagreen", 0x20B2AAFFu},
    {"lightskyblue", 0x87CEFAFFu},
    {"lightslategray", 0x778899FFu},
    {"lightslategrey", 0x778899FFu},
    {"lightsteelblue", 0xB0C4DEFFu},
    {"lightyellow", 0xFFFFE0FFu},
    {"lime", 0x00FF00FFu},
    {"limegreen", 0x32CD32FFu},
    {"linen", 0xFAF0E6FFu},
    {"magenta", 0xFF00FFFFu},
    {"maroon", 0x800000FFu},
    {"mediumaquamarine", 0x66CDAAFFu},
    {"mediumblue", 0x0000CDFFu},
    {"mediumorchid", 0xBA55D3FFu},
    {"mediumpurple", 0x9370DBFFu},
    {"mediumseagreen", 0x3CB371FFu},
    {"mediumslateblue", 0x7B68EEFFu},
    {"mediumspringgreen", 0x00FA9AFFu},
    {"mediumturquoise", 0x48D1CCFFu},
    {"mediumvioletred", 0xC71585FFu},
    {"midnightblue", 0x191970FFu},
    {"mintcream", 0xF5FFFAFFu},
    {"mistyrose", 0xFFE4E1FFu},
    {"moccasin", 0xFFE4B5FFu},
    {"navajowhite", 0xFFDEADFFu},
    {"navy", 0x000080FFu},
    {"oldlace", 0xFDF5E6FFu},
    {"olive", 0x808000FFu},
    {"olivedrab", 0x6B8E23FFu},
    {"orange", 0xFFA500FFu},
    {"orangered", 0xFF4500FFu},
    {"orchid", 0xDA70D6FFu},
    {"palegoldenrod", 0xEEE8AAFFu},
    {"palegreen", 0x98FB98FFu},
    {"paleturquoise", 0xAFEEEEFFu},
    {"palevioletred", 0xDB7093FFu},
    {"papayawhip", 0xFFEFD5FFu},
    {"peachpuff", 0xFFDAB9FFu},
    {"peru", 0xCD853FFFu},
    {"pink", 0xFFC0CBFFu},
    {"plum", 0xDDA0DDFFu},
    {"powderblue", 0xB0E0E6FFu},
    {"purple", 0x800080FFu},
    {"red", 0xFF0000FFu},
    {"rosybrown", 0xBC8F8FFFu},
    {"royalblue", 0x4169E1FFu},
    {"saddlebrown", 0x8B4513FFu},
    {"salmon", 0xFA8072FFu},
    {"sandybrown", 0xF4A460FFu},
    {"seagreen", 0x2E8B57FFu},
    {"seashell", 0xFFF5EEFFu},
    {"sienna", 0xA0522DFFu},
    {"silver", 0xC0C0C0FFu},
    {"skyblue", 0x87CEEBFFu},
    {"slateblue", 0x6A5ACDFFu},
    {"slategray", 0x708090FFu},
    {"slategrey", 0x708090FFu},
    {"snow", 0xFFFAFAFFu},
    {"springgreen", 0x00FF7FFFu},
    {"steelblue", 0x4682B4FFu},
    {"tan", 0xD2B48CFFu},
    {"teal", 0x008080FFu},
    {"thistle", 0xD8BFD8FFu},
    {"tomato", 0xFF6347FFu},
    {"transparent", 0x00000000u},
    {"turquoise", 0x40E0D0FFu},
    {"violet", 0xEE82EEFFu},
    {"wheat", 0xF5DEB3FFu},
    {"white", 0xFFFFFFFFu},
    {"whitesmoke", 0xF5F5F5FFu},
    {"yellow", 0xFFFF00FFu},
    {"yellowgreen", 0x9ACD32FFu},
};
const uint32_t kColorKeywordCount = sizeof(kColorKeywords) / sizeof(kColorKeywords[0]);

// Bytes are compared as unsigned and the terminator takes part, so a prefix sorts first: "aqua"
// comes before "aquamarine". This has to agree with the order of the table, which the binary
// search relies on.
int CompareKey(const char* key, const char* name) {
    for (uint32_t i = 0; i < kKeywordLength; i++) {
        unsigned char a = static_cast<unsigned char>(key[i]);
        unsigned char b = static_cast<unsigned char>(name[i]);
        if (a != b) return a < b ? -1 : 1;
        if (a == '\0') return 0;
    }
    return 0;
}

// Rounds first and then saturates, so callers may pass values outside the byte range: -3 gives 0
// and 300 gives 255.
uint32_t ChannelByte(float value) {
    int32_t rounded = RoundHalfAwayFromZero(value);
    if (rounded < 0) return 0;
    if (rounded > 255) return 255;
    return static_cast<uint32_t>(rounded);
}

float Clamp01(float value) {
    if (!(value > 0.0f)) return 0.0f;  // NaN included
    return value < 1.0f ? value : 1.0f;
}

// The arguments are not masked, so each must already be within 0..255 or it would spill into the
// neighbouring channel. 255, 165, 0, 255 gives 0xFFA500FF, the table's orange.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r << 24) | (g << 16) | (b << 8) | a;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Takes the text after the '#'. The number of leading hex digits, at most eight, selects the
// format; whatever follows them is not examined, so "#fff;" is still white.
uint32_t ParseHexColor(const char* p) {
    uint32_t digits = 0;
    uint32_t values[8];
    while (digits < 8) {
        int value = HexDigitValue(p[digits]);
        if (value < 0) break;
        values[digits++] = static_cast<uint32_t>(value);
    }
    switch (digits) {
        case 3:
            // Multiplying by 17 doubles a hex digit: 0xA * 17 is 0xAA. "#fa0" therefore becomes
            // 0xFFAA00FF.
            return Pack(values[0] * 17, values[1] * 17, values[2] * 17, 0xFF);
        case 4:
            return Pack(values[0] * 17, values[1] * 17, values[2] * 17, values[3] * 17);
        case 6: {
            uint32_t rgb = 0;
            for (uint32_t i = 0; i < 6; i++) rgb = (rgb << 4) | values[i];
            // The six digits fill 24 bits; the shift moves them up to make room for an opaque
            // alpha byte.
            return (rgb << 8) | 0xFF;
        }
        case 8: {
            uint32_t rgba = 0;
            for (uint32_t i = 0; i < 8; i++) rgba = (rgba << 4) | values[i];
            return rgba;
        }
        // Any other count, such as 5 or 7 digits, is not rounded to a shorter format but falls
        // back to opaque black.
        default:
            return kStartValue;
    }
}

// White space, then at most one ','.
const char* SkipChannelSeparator(const char* p, uint64_t* remaining) {
    return SkipSpacesAndChar(p, remaining, ',');
}

// Serves both the "rgb" and "rgba" spellings, starting after the parenthesis. The colour channels
// are on a 0..255 scale, while alpha is read on a 0..1 scale and converted.
uint32_t ParseRgbFunction(const char* p, uint64_t remaining) {
    float channels[3];
    for (int i = 0; i < 3; i++) {
        p = ParseNumberOrPercent(p, &remaining, &channels[i], 255.0f, 0.0f);
        p = SkipChannelSeparator(p, &remaining);
        // Text ending after the first or second channel is rejected, so "rgb(10,20" gives black.
        // The third may end the text, because a closing parenthesis is not required.
        if (i < 2 && AtTextEnd(p, remaining)) return kStartValue;
    }
    p = SkipSpaces(p, &remaining);
    float alpha = 255.0f;
    // Alpha is optional under either spelling. A ')' at this point leaves it at 255, so three
    // values make an opaque colour.
    if (!AtTextEnd(p, remaining) && (CharHasClass(*p, CHAR_XDIGIT) || *p == '-' || *p == '+')) {
        float value = 0.0f;
        ParseNumberOrPercent(p, &remaining, &value, 1.0f, 0.0f);
        // Brought to the scale of the other channels so that ChannelByte can round and saturate it
        // too: 0.2 becomes 51 and 2 ends up as 255.
        alpha = value * 255.0f;
    }
    return Pack(ChannelByte(channels[0]), ChannelByte(channels[1]), ChannelByte(channels[2]), ChannelByte(alpha));
}

uint32_t ParseHslFunction(const char* p, uint64_t remaining) {
    float values[3];
    for (int i = 0; i < 3; i++) {
        p = ParseNumberOrPercent(p, &remaining, &values[i], 1.0f, 0.0f);
        p = SkipChannelSeparator(p, &remaining);
        if (i < 2 && AtTextEnd(p, remaining)) return kStartValue;
    }
    p = SkipSpaces(p, &remaining);
    float alpha = 1.0f;
    if (!AtTextEnd(p, remaining) && CharHasClass(*p, CHAR_XDIGIT)) {
        ParseNumberOrPercent(p, &remaining, &alpha, 1.0f, 0.0f);
    }

    // fmodf keeps the sign of its first argument, so a negative hue needs one more turn: -120
    // stays -120 and becomes 240, while 480 becomes 120.
    float h = fmodf(values[0], 360.0f);
    if (h < 0.0f) h += 360.0f;
    float s = Clamp01(values[1]);
    float l = Clamp01(values[2]);
    float red;
    float green;
    float blue;
    // Without saturation the hue has no effect; the formulas below would give q and pValue both
    // equal to l, so all channels match.
    if (s == 0.0f) {
        red = green = blue = l;
    } else {
        // q is the highest and pValue the lowest channel level, with l midway between them. Hue
        // 120 with s = 1 and l = 0.5 gives q = 1 and pValue = 0, so green is full and the other
        // two are zero.
        float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
        float pValue = 2.0f * l - q;
        // Degrees become a fraction of a turn (1/360). Red and blue are read a third of a turn to
        // either side, which can leave 0..1 by at most a third, so a single wrap in
        // HslHueToChannel is enough.
        float hf = h * 0.0027777778f;
        red = HslHueToChannel(pValue, q, hf + 0.33333334f);
        green = HslHueToChannel(pValue, q, hf);
        blue = HslHueToChannel(pValue, q, hf - 0.33333334f);
    }
    return Pack(ChannelByte(red * 255.0f), ChannelByte(green * 255.0f), ChannelByte(blue * 255.0f),
                ChannelByte(alpha * 255.0f));
}

uint32_t ParseColorKeyword(const char* p) {
    char key[kKeywordLength + 1];
    uint32_t length = 0;
    // Stops at the first character that is not a letter, so "Red;" is looked up as "red" and
    // trailing text is ignored.
    while (length < kKeywordLength && CharHasClass(p[length], CHAR_ALPHA)) {
        key[length] = LowerAscii(p[length]);
        length++;
    }
    key[length] = '\0';
    // Lower bound over the sorted table.
    uint32_t low = 0;
    uint32_t high = kColorKeywordCount;
    // Entries before low sort below the key and entries from high on do not. The range shrinks
    // until both meet at the first entry not below the key; an entry out of order in the table
    // could become impossible to find.
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (CompareKey(kColorKeywords[middle].name, key) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // low equals the count when the key sorts after the last name, so the range test must come
    // before the access. An empty key stops at the first entry and fails the comparison.
    if (low < kColorKeywordCount && CompareKey(kColorKeywords[low].name, key) == 0) return kColorKeywords[low].rgba;
    return kStartValue;
}

}  // namespace

// Components are on a 0..1 scale and clamped before scaling, which also turns NaN into 0. (1, 0.2,
// 0, 1) gives 0xFF3300FF.
RgbaColor RgbaColor::FromFloats(float r, float g, float b, float a) {
    return RgbaColor(Pack(ChannelByte(Clamp01(r) * 255.0f), ChannelByte(Clamp01(g) * 255.0f),
                          ChannelByte(Clamp01(b) * 255.0f), ChannelByte(Clamp01(a) * 255.0f)));
}

// One channel as a function of hue t in turns: it climbs from p to q over the first sixth, stays
// at q up to one half, falls back to p by two thirds and remains there. With p = 0 and q = 1, t =
// 1/12 gives 0.5. Only one turn is added or removed, so t must lie within -1..2.
float HslHueToChannel(float p, float q, float t) {
    if (t < 0.0f) {
        t += 1.0f;
    } else if (t > 1.0f) {
        t -= 1.0f;
    }
    if (t < 0.16666667f) return p + (q - p) * 6.0f * t;
    if (t < 0.5f) return q;
    if (t < 0.6666667f) return p + (q - p) * 6.0f * (0.6666667f - t);
    return p;
}

// Reports no error: null, blank or unrecognised text stores opaque black, so a caller cannot tell
// a failed parse from a real black.
void ParseColor(RgbaColor* out, const char* text) {
    uint32_t result = kStartValue;
    if (text != nullptr) {
        uint64_t remaining = SysStrlen(text);
        const char* p = SkipSpaces(text, &remaining);
        // Tested before *p is examined, so text made up only of white space takes the fallback.
        if (remaining == 0) {
            result = kStartValue;
        } else if (*p == '#') {
            result = ParseHexColor(p + 1);
        } else {
            char c0 = LowerAscii(p[0]);
            // Positions past the end read as '\0', so short text such as "rg" cannot match a
            // function name.
            char c1 = remaining >= 2 ? LowerAscii(p[1]) : '\0';
            char c2 = remaining >= 3 ? LowerAscii(p[2]) : '\0';
            char c3 = remaining >= 4 ? LowerAscii(p[3]) : '\0';
            bool rgb = c0 == 'r' && c1 == 'g' && c2 == 'b';
            bool hsl = c0 == 'h' && c1 == 's' && c2 == 'l';
            if (remaining >= 4 && (rgb || hsl) && (c3 == '(' || c3 == 'a')) {
                // Four characters are skipped for either spelling. After "rgb(" p is already on
                // the first channel; after "rgba" it is on the parenthesis, which the next test
                // consumes.
                p += 4;
                remaining -= 4;
                if (remaining > 0 && *p == '(') {
                    p++;
                    remaining--;
                }
                if (remaining == 0) {
                    result = kStartValue;
                } else {
                    result = rgb ? ParseRgbFunction(p, remaining) : ParseHslFunction(p, remaining);
                }
            } else {
                // Also reached by "rgb" or "hsl" without a '(' or 'a' right after it; neither is
                // in the table, so the result is opaque black.
                result = ParseColorKeyword(p);
            }
        }
    }
    out->SetValue(result);
}

// Hands out the constant table itself, not a copy: it stays valid for the whole run and must not
// be freed. count may be null.
const ColorKeyword* ColorKeywordTable(uint32_t* count) {
    if (count != nullptr) *count = kColorKeywordCount;
    return kColorKeywords;
}
