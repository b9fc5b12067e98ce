// Small text scanners and parsers shared by the attribute parsers: character classes, blank
// skipping with a count of characters left, numbers, percentages and number lists, the SVG
// transform list, SVG path data turned into OpenVG segments, whole-word search in a blank-
// separated list, and the mapping of engine errors to the library's result codes.
#ifndef KARVANE_SVG_ATTRIBUTES_H
#define KARVANE_SVG_ATTRIBUTES_H

#include <stdint.h>

#include "svg/affine_matrix.h"
#include "svg/grow_array.h"

// ---- Character classes -------------------------------------------------------------------------
enum CharClass : uint16_t {
    CHAR_ALNUM = 0x0001,
    CHAR_ALPHA = 0x0002,
    CHAR_CONTROL = 0x0004,
    CHAR_DIGIT = 0x0008,
    CHAR_GRAPH = 0x0010,
    CHAR_LOWER = 0x0020,
    CHAR_PRINT = 0x0040,
    CHAR_PUNCT = 0x0080,
    CHAR_SPACE = 0x0100,  // exactly tab, line feed, form feed, carriage return and space
    CHAR_UPPER = 0x0200,
    CHAR_XDIGIT = 0x0400,
};
// One entry per byte value, ASCII classes; bytes 128 to 255 have none.
extern const uint16_t CharClassTable[256];

inline bool CharHasClass(char c, uint16_t classBits) {
    return (CharClassTable[static_cast<unsigned char>(c)] & classBits) != 0;
}
inline bool IsSpaceChar(char c) {
    return CharHasClass(c, CHAR_SPACE);
}

// ---- Prefixes ------------------------------------------------------------------------------------
// The text begins with word (both NUL-terminated).
bool StartsWith(const char* text, const char* word);
// The text at p, with `remaining` characters left, begins with word.
bool StartsWith(const char* p, uint64_t remaining, const char* word);

// ---- Scanners ------------------------------------------------------------------------------------
// Each takes a position and the count of characters left from it, decreases the count by the
// characters passed, and stops at the end of the text (count 0 or a NUL).

// No characters left: the count is used up or p stands on the NUL.
inline bool AtTextEnd(const char* p, uint64_t remaining) {
    return remaining == 0 || *p == '\0';
}

// Past the white space at p.
const char* SkipSpaces(const char* p, uint64_t* remaining);
// Past the white space, then past one c if it stands there.
const char* SkipSpacesAndChar(const char* p, uint64_t* remaining, char c);
// Past the first c from p, or to the end of the text.
const char* SkipToChar(const char* p, uint64_t* remaining, char c);
// Past the characters at p that are not white space.
const char* SkipNonSpaces(const char* p, uint64_t* remaining);

inline char* SkipSpaces(char* p, uint64_t* remaining) {
    return const_cast<char*>(SkipSpaces(static_cast<const char*>(p), remaining));
}
inline char* SkipSpacesAndChar(char* p, uint64_t* remaining, char c) {
    return const_cast<char*>(SkipSpacesAndChar(static_cast<const char*>(p), remaining, c));
}
inline char* SkipToChar(char* p, uint64_t* remaining, char c) {
    return const_cast<char*>(SkipToChar(static_cast<const char*>(p), remaining, c));
}
inline char* SkipNonSpaces(char* p, uint64_t* remaining) {
    return const_cast<char*>(SkipNonSpaces(static_cast<const char*>(p), remaining));
}

// ---- Numbers and lists ---------------------------------------------------------------------------
// A number at p as f32, always written (0 when none stands there, which consumes nothing).
const char* ParseNumber(const char* p, uint64_t* remaining, float* out);
// A number, then blanks; at the end, ',' or ')' the number is the result (the pointer stays on
// ',' or ')'); at '%' the number times percentScale / 100 ('%' consumed); otherwise fallback.
const char* ParseNumberOrPercent(const char* p, uint64_t* remaining, float* out, float percentScale,
                                 float fallback);
// Numbers separated by blanks and optional `separator`s into out (count reset first). Returns
// 0, or 4 when the array could not grow (the numbers read before stay).
uint32_t ParseNumberList(const char* text, char separator, GrowArray<float>* out);

// ---- Transform list ------------------------------------------------------------------------------
// The product of the items of an SVG transform attribute; malformed text stops the list.
void ParseTransformList(AffineMatrix* out, const char* text);

// ---- Path data -----------------------------------------------------------------------------------
// Reads the numbers and command letters of one path text.
class PathTokenizer {
public:
    PathTokenizer();

    // Starts a new path text; the current command is cleared, so numbers before the first
    // command letter of a path never inherit the previous path's command.
    void Reset(const char* text);
    bool NextNumber();
    bool NextFlag(float* out);

    float Value() const { return value_; }
    char Command() const { return static_cast<char>(command_); }

private:
    bool IsSeparator(char c) const { return SetHas(separators_, c); }
    bool IsCommand(char c) const { return SetHas(commands_, c); }
    bool IsNumberChar(char c) const { return SetHas(numberChars_, c); }
    static bool SetHas(const uint32_t* set, char c) {
        unsigned char b = static_cast<unsigned char>(c);
        return (set[b >> 5] >> (b & 31)) & 1u;
    }
    static void SetAdd(uint32_t* set, const char* characters);
    bool ReadNumber();

    uint32_t separators_[8];
    uint32_t commands_[8];
    uint32_t numberChars_[8];
    const char* cursor_;
    float value_;
    uint8_t command_;
};

// Converts path data into OpenVG segment commands and float coordinates (both arrays emptied
// first). Stops at the first text it cannot use, keeping every complete segment read before.
// 0, or 4 when an array could not grow.
uint32_t ParsePathData(PathTokenizer* tokenizer, const char* text, GrowArray<uint8_t>* segments,
                       GrowArray<float>* coordinates);

// ---- Words and errors ----------------------------------------------------------------------------
// word occurs in list at its start or after a space (32), followed by a space or the end.
bool WordListContains(const char* word, const char* list);

// Library result codes for engine errors: none 0, bad handle and illegal argument 3, out of
// memory 4, anything else 10.
uint32_t VgErrorToResult(uint32_t error);
uint32_t VguErrorToResult(uint32_t error);

#endif  // KARVANE_SVG_ATTRIBUTES_H
