// Scanners, number and list parsers, transform lists, path data and error mapping.
#include "svg/attributes.h"

#include <math.h>

#include "karvane_svg.h"
#include "svg/numbers.h"
#include "svg/svg_alloc.h"

// Turns attribute text into numbers, matrices and OpenVG path segments, with this table answering
// the character class questions of the scanners. The scanners and number parsers pass along a
// position and a count of characters left, which must be changed together, and the list and
// transform parsers are built on them. Path data goes another way: PathTokenizer walks
// NUL-terminated text with its own character sets, and ParsePathData pulls numbers from it and
// appends finished segments to two parallel arrays. Malformed text is not reported as an error;
// parsing stops or substitutes a value, and the result codes tell of failed array growth.
const uint16_t CharClassTable[256] = {
    0x0004, 0x0004, 0x0004, 0x0004, 0x0004, 0x0004, 0x0004, 0x0004,
    0x0004, 0x0104, 0x0104, 0x0004, 0x0104, 0x0104, 0x0004, 0x0004,
    0x0004, 0x0004, 0x0004, 0x0004, 0x0004, 0x0004, 0x0004, 0x0004,
    0x0004, 0x0004, 0x0004, 0x0004, 0x0004, 0x0004, 0x0004, 0x0004,
    0x0140, 0x00D0, 0x00D0, 0x00D0, 0x00D0, 0x00D0, 0x00D0, 0x00D0,
    0x00D0, 0x00D0, 0x00D0, 0x00D0, 0x00D0, 0x00D0, 0x00D0, 0x00D0,
    0x0459, 0x0459, 0x0459, 0x0459, 0x0459, 0x0459, 0x0459, 0x0459,
    0x0459, 0x0459, 0x00D0, 0x00D0, 0x00D0, 0x00D0, 0x00D0, 0x00D0,
    0x00D0, 0x0653, 0x0653, 0x0653, 0x0653, 0x0653, 0x0653, 0x0253,
    0x0253, 0x0253, 0x0253, 0x0253, 0x0253, 0x0253, 0x0253, 0x0253,
    0x0253, 0x0253, 0x0253, 0x0253, 0x0253, 0x0253, 0x0253, 0x0253,
    0x0253, 0x0253, 0x0253, 0x00D0, 0x00D0, 0x00D0, 0x00D0, 0x00D0,
    0x00D0, 0x0473, 0x0473, 0x0473, 0x0473, 0x0473, 0x0473, 0x0073,
    0x0073, 0x0073, 0x0073, 0x0073, 0x0073, 0x0073, 0x0073, 0x0073,
    0x0073, 0x0073, 0x0073, 0x0073, 0x0073, 0x0073, 0x0073, 0x0073,
    0x0073, 0x0073, 0x0073, 0x00D0, 0x00D0, 0x00D0, 0x00D0, 0x0004,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
};

// ---- Prefixes ------------------------------------------------------------------------------------

bool StartsWith(const char* text, const char* word) {
    // The comparison is limited to the word's length, so whatever follows the word in the text
    // does not matter.
    return SysStrncmp(text, word, SysStrlen(word)) == 0;
}

// Checks the count before reading each character, so the text needs no NUL within the counted
// range. A word longer than the remaining text gives false.
bool StartsWith(const char* p, uint64_t remaining, const char* word) {
    for (uint64_t i = 0; word[i] != '\0'; i++) {
        if (i >= remaining || p[i] != word[i]) return false;
    }
    return true;
}

// ---- Scanners ------------------------------------------------------------------------------------

const char* SkipSpaces(const char* p, uint64_t* remaining) {
    // A NUL does not have the space class, so the loop also stops at the end of a text that is
    // shorter than its count.
    while (*remaining > 0 && IsSpaceChar(*p)) {
        p++;
        (*remaining)--;
    }
    return p;
}

const char* SkipSpacesAndChar(const char* p, uint64_t* remaining, char c) {
    // The count already reflects the skipped blanks when the end is tested. Only one c is passed,
    // so in ",,5" the second comma stays for the caller to judge.
    p = SkipSpaces(p, remaining);
    if (!AtTextEnd(p, *remaining) && *p == c) {
        p++;
        (*remaining)--;
    }
    return p;
}

const char* SkipToChar(const char* p, uint64_t* remaining, char c) {
    while (!AtTextEnd(p, *remaining)) {
        char current = *p;
        p++;
        (*remaining)--;
        // The test comes after the step, so the position ends behind c: searching "a;b" for ';'
        // stops on b.
        if (current == c) break;
    }
    return p;
}

const char* SkipNonSpaces(const char* p, uint64_t* remaining) {
    while (!AtTextEnd(p, *remaining) && !IsSpaceChar(*p)) {
        p++;
        (*remaining)--;
    }
    return p;
}

// ---- Numbers and lists ---------------------------------------------------------------------------

const char* ParseNumber(const char* p, uint64_t* remaining, float* out) {
    if (AtTextEnd(p, *remaining)) {
        *out = 0.0f;
        return p;
    }
    const char* end = p;
    double value = StrToDouble(p, &end);
    // StrToDouble is not given the count and may read past the counted text, so the distance it
    // moved is checked against the count before either is changed. Without the limit the unsigned
    // count would wrap round to a huge value.
    uint64_t consumed = static_cast<uint64_t>(end - p);
    if (consumed > *remaining) consumed = *remaining;  // never beyond the counted text
    *out = ParsedToFloat(value);
    *remaining -= consumed;
    return p + consumed;
}

const char* ParseNumberOrPercent(const char* p, uint64_t* remaining, float* out, float percentScale,
                                 float fallback) {
    float value = 0.0f;
    p = ParseNumber(p, remaining, &value);
    p = SkipSpaces(p, remaining);
    // An empty text ends here too and gives 0, not the fallback. The fallback is for a number
    // followed by something else: "12px" yields it and leaves the position on the p.
    if (AtTextEnd(p, *remaining) || *p == ',' || *p == ')') {
        *out = value;
    } else if (*p == '%') {
        *out = value * percentScale * 0.01f;
        p++;
        (*remaining)--;
    } else {
        *out = fallback;
    }
    return p;
}

uint32_t ParseNumberList(const char* text, char separator, GrowArray<float>* out) {
    out->count = 0;
    if (text == nullptr || *text == '\0') return QUOR_ERR_NONE;
    uint64_t remaining = SysStrlen(text);
    const char* p = text;
    while (!AtTextEnd(p, remaining) && out->error == 0) {
        const char* end = p;
        double value = StrToDouble(p, &end);
        // No number stands here. Leaving the loop is what guarantees progress, since the position
        // would otherwise never move; the numbers already read stay and no error is reported for
        // the rest.
        if (end == p) break;
        uint64_t consumed = static_cast<uint64_t>(end - p);
        if (consumed > remaining) consumed = remaining;
        p += consumed;
        remaining -= consumed;
        p = SkipSpaces(p, &remaining);
        // The separator is optional and just one is passed, so a doubled one makes the next number
        // fail to parse and ends the list.
        if (!AtTextEnd(p, remaining) && *p == separator) {
            p++;
            remaining--;
        }
        out->Append(ParsedToFloat(value));  // a failed growth sets the flag; the number is dropped
    }
    return out->TakeError();
}

// ---- Transform list ------------------------------------------------------------------------------

namespace {

enum TransformItem {
    TRANSFORM_NONE_ITEM,
    TRANSFORM_MATRIX,
    TRANSFORM_TRANSLATE,
    TRANSFORM_SCALE,
    TRANSFORM_ROTATE,
    TRANSFORM_SKEW_X,
    TRANSFORM_SKEW_Y,
};

// Reads one argument, preceded by white space and one optional ','. False when the text ends
// before the argument.
bool ReadTransformArgument(const char** p, uint64_t* remaining, float* out) {
    *p = SkipSpacesAndChar(*p, remaining, ',');
    // Only the end of the text counts as a missing argument. Where other text stands, ParseNumber
    // writes 0 without moving and the argument counts as read.
    if (AtTextEnd(*p, *remaining)) return false;
    *p = ParseNumber(*p, remaining, out);
    return true;
}

// True when the next argument is absent because the item closes (after white space and one
// optional ','); *ended is set when the text ends there instead.
bool ArgumentsClose(const char** p, uint64_t* remaining, bool* ended) {
    *p = SkipSpacesAndChar(*p, remaining, ',');
    *ended = AtTextEnd(*p, *remaining);
    // The ')' is only looked at, not passed; ParseTransformList steps over it once the item's
    // matrix is built.
    return !*ended && **p == ')';
}

// Reads the item's arguments and builds its matrix; false when the text ends where an
// argument is still needed (the item is then the identity).
bool ReadTransformItem(TransformItem item, const char** p, uint64_t* remaining, AffineMatrix* matrix) {
    float a[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    bool ended = false;
    switch (item) {
        case TRANSFORM_MATRIX: {
            for (int i = 0; i < 6; i++) {
                if (!ReadTransformArgument(p, remaining, &a[i])) return false;
            }
            // The arguments come column by column, so a[1] belongs to the second row and a[2] to
            // the first. In matrix(1, 0, 0, 1, 30, 40) the last two become the offsets m02 = 30
            // and m12 = 40.
            matrix->m00 = a[0];
            matrix->m01 = a[2];
            matrix->m02 = a[4];
            matrix->m10 = a[1];
            matrix->m11 = a[3];
            matrix->m12 = a[5];
            matrix->flags = (a[1] == 0.0f && a[2] == 0.0f && fabsf(a[0]) == fabsf(a[3])) ? AFFINE_SIMILARITY : 0;
            return true;
        }
        case TRANSFORM_TRANSLATE: {
            if (!ReadTransformArgument(p, remaining, &a[0])) return false;
            // The second argument is optional and a[1] is already 0, so translate(5) moves along x
            // only. A text that ends before the ')' rejects the whole item.
            if (!ArgumentsClose(p, remaining, &ended)) {
                if (ended) return false;
                *p = ParseNumber(*p, remaining, &a[1]);
            }
            matrix->SetTranslation(a[0], a[1]);
            return true;
        }
        case TRANSFORM_SCALE: {
            if (!ReadTransformArgument(p, remaining, &a[0])) return false;
            // A single factor applies to both axes, so it is copied before the optional second one
            // may overwrite it.
            a[1] = a[0];
            if (!ArgumentsClose(p, remaining, &ended)) {
                if (ended) return false;
                *p = ParseNumber(*p, remaining, &a[1]);
            }
            *matrix = AffineMatrix::Scale(a[0], a[1]);
            return true;
        }
        case TRANSFORM_ROTATE: {
            if (!ReadTransformArgument(p, remaining, &a[0])) return false;
            float cx = 0.0f;
            float cy = 0.0f;
            // The centre is all or nothing: once cx is present, cy is required.
            if (!ArgumentsClose(p, remaining, &ended)) {
                if (ended) return false;
                *p = ParseNumber(*p, remaining, &cx);
                if (!ReadTransformArgument(p, remaining, &cy)) return false;
            }
            float r = a[0] * 0.017453292f;
            float sine;
            float cosine;
            sincosf(r, &sine, &cosine);
            matrix->m00 = cosine;
            matrix->m01 = -sine;
            // This is the product of moving the centre to the origin, rotating, and moving back.
            // For rotate(90, 10, 0) the sine is 1 and the cosine about 0, so the offsets are 10
            // and -10, and the point (10, 0) maps onto itself.
            matrix->m02 = (1.0f - cosine) * cx + sine * cy;
            matrix->m10 = sine;
            matrix->m11 = cosine;
            matrix->m12 = (1.0f - cosine) * cy - sine * cx;
            // At angle 0 the cosine is 1 and the sine 0, so both offsets vanish for any finite
            // centre and the identity flag holds.
            matrix->flags = a[0] == 0.0f ? (AFFINE_IDENTITY | AFFINE_SIMILARITY) : AFFINE_SIMILARITY;
            return true;
        }
        case TRANSFORM_SKEW_X:
        case TRANSFORM_SKEW_Y: {
            if (!ReadTransformArgument(p, remaining, &a[0])) return false;
            float t = tanf(a[0] * 0.017453292f);
            matrix->SetIdentity();
            if (item == TRANSFORM_SKEW_X) {
                matrix->m01 = t;
            } else {
                matrix->m10 = t;
            }
            // The flags left by SetIdentity must be replaced after the tangent is stored, or
            // LoadVG would take the matrix for the identity and drop the skew.
            matrix->flags = a[0] == 0.0f ? (AFFINE_IDENTITY | AFFINE_SIMILARITY) : 0;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

void ParseTransformList(AffineMatrix* out, const char* text) {
    AffineMatrix product;
    if (text == nullptr || *text == '\0') {
        *out = product;
        return;
    }
    uint64_t remaining = SysStrlen(text);
    const char* p = text;
    // Every pass consumes an item name, so the loop ends within the text's length.
    for (;;) {
        // One comma may stand between items, with blanks on either side. The second skip takes the
        // blanks after the comma.
        p = SkipSpacesAndChar(p, &remaining, ',');
        p = SkipSpaces(p, &remaining);
        if (AtTextEnd(p, remaining)) break;
        // The shortest item names have five letters. A shorter tail, the word none included, gives
        // the identity and discards the items before it.
        if (remaining < 5) {
            product.SetIdentity();
            break;
        }

        TransformItem item = TRANSFORM_NONE_ITEM;
        // Five fits scale, skewX and skewY; the longer names set their own length. The match is
        // case-sensitive.
        uint64_t nameLength = 5;
        if (StartsWith(p, remaining, "matrix")) {
            item = TRANSFORM_MATRIX;
            nameLength = 6;
        } else if (StartsWith(p, remaining, "rotate")) {
            item = TRANSFORM_ROTATE;
            nameLength = 6;
        } else if (StartsWith(p, remaining, "translate")) {
            item = TRANSFORM_TRANSLATE;
            nameLength = 9;
        } else if (StartsWith(p, remaining, "scale")) {
            item = TRANSFORM_SCALE;
        } else if (StartsWith(p, remaining, "skewX")) {
            item = TRANSFORM_SKEW_X;
        } else if (StartsWith(p, remaining, "skewY")) {
            item = TRANSFORM_SKEW_Y;
        } else if (StartsWith(p, remaining, "none")) {
            product.SetIdentity();
            break;
        }
        // Unrecognised text (a second comma included) ends the list with the product so far;
        // so does a name with nothing after it.
        if (item == TRANSFORM_NONE_ITEM || remaining == nameLength) break;
        p += nameLength;
        remaining -= nameLength;

        p = SkipSpacesAndChar(p, &remaining, '(');
        // The text ends right after the name or its '(', so the item adds nothing and the product
        // so far is the result.
        if (AtTextEnd(p, remaining)) break;

        AffineMatrix itemMatrix;
        // An item cut off by the end of the text must not leave a half-filled matrix in the
        // product, so it is replaced by the identity.
        if (!ReadTransformItem(item, &p, &remaining, &itemMatrix)) itemMatrix.SetIdentity();
        p = SkipSpacesAndChar(p, &remaining, ')');
        // Items are multiplied from left to right, so the last one acts on a point first:
        // "translate(10) scale(2)" takes x = 1 to 2 and then to 12.
        product.Multiply(itemMatrix);
    }
    *out = product;
}

// ---- Path data -----------------------------------------------------------------------------------

void PathTokenizer::SetAdd(uint32_t* set, const char* characters) {
    for (const char* c = characters; *c != '\0'; c++) {
        unsigned char b = static_cast<unsigned char>(*c);
        set[b >> 5] |= 1u << (b & 31);
    }
}

PathTokenizer::PathTokenizer() : cursor_(nullptr), value_(0.0f), command_(0) {
    for (int i = 0; i < 8; i++) {
        separators_[i] = 0;
        commands_[i] = 0;
        numberChars_[i] = 0;
    }
    SetAdd(separators_, "\t\n\r ,");
    // The signs are in this set, so NextFlag can accept them through IsCommand, and NextNumber has
    // to exclude them before it treats a character as a command letter.
    SetAdd(commands_, "+-MmZzLlHhVvCcSsQqTtAaFfPp");
    SetAdd(numberChars_, ".0123456789Ee");
}

// Only the pointer is kept, so the text must stay alive and unchanged until the last NextNumber or
// NextFlag call.
void PathTokenizer::Reset(const char* text) {
    cursor_ = text;
    value_ = 0.0f;
    command_ = 0;
}

// When no number stands at the cursor, the cursor stays where it is and the result is false, which
// is how callers notice a lone sign.
bool PathTokenizer::ReadNumber() {
    const char* end = cursor_;
    double value = StrToDouble(cursor_, &end);
    value_ = ParsedToFloat(value);
    bool read = end != cursor_;
    cursor_ = end;
    return read;
}

// Moves to the next number and updates the current command on the way. The result is also true for
// a command letter without a number, so that a Z, which has none, still reaches ParsePathData.
// False means the end of the text or a character that fits no set.
bool PathTokenizer::NextNumber() {
    if (cursor_ == nullptr) return false;
    for (;;) {
        char c = *cursor_;
        if (c == '\0') return false;
        if (IsCommand(c) && c != '+' && c != '-') {
            command_ = static_cast<uint8_t>(c);
            cursor_++;
            while (*cursor_ != '\0' && IsSeparator(*cursor_)) cursor_++;
            if (*cursor_ == '\0') return true;
            ReadNumber();  // not a number: 0, cursor kept
            return true;
        }
        if (IsNumberChar(c) || c == '+' || c == '-') {
            // Further pairs after a move are lines: "M0 0 5 5" is a move to (0, 0) and a line to
            // (5, 5). The change already happens while the move's own y is read, so callers must
            // take Command() right after the first number of a segment.
            if (command_ == 'M') command_ = 'L';
            if (command_ == 'm') command_ = 'l';
            return ReadNumber();
        }
        if (IsSeparator(c)) {
            while (*cursor_ != '\0' && IsSeparator(*cursor_)) cursor_++;
            continue;
        }
        return false;
    }
}

// Arc flags may be written without separators, which NextNumber would read as one number. In
// "0110" two calls give 0 and 1, and the next NextNumber reads 10.
bool PathTokenizer::NextFlag(float* out) {
    *out = 0.0f;
    if (cursor_ == nullptr) return false;
    while (*cursor_ != '\0' && IsSeparator(*cursor_)) cursor_++;
    char c = *cursor_;
    if (c == '\0') return false;
    if (!IsCommand(c) && !IsNumberChar(c)) return false;

    // Signs, then exactly one number character: a flag is a single digit, so 11 is two flags.
    const uint32_t kMaxSigns = 62;
    char buffer[kMaxSigns + 2];
    uint32_t length = 0;
    const char* p = cursor_;
    // Extra plus signs beyond the limit are dropped, while an extra minus gives up. The buffer
    // thus holds at most 62 signs, one number character and the NUL, which is its full size of 64.
    while (*p == '+' || *p == '-') {
        if (length < kMaxSigns) {
            buffer[length++] = *p;
        } else if (*p == '-') {
            return false;
        }
        p++;
    }
    if (!IsNumberChar(*p)) return false;
    buffer[length++] = *p;
    buffer[length] = '\0';
    value_ = ParsedToFloat(StrToDouble(buffer, nullptr));
    *out = value_;
    // The cursor moves only on success, and by just one character after the signs, so the
    // following digits are left for the next read.
    cursor_ = p + 1;
    return true;
}

namespace {

// Appends one segment with its coordinates; both arrays stay in step when either cannot grow.
uint32_t AppendSegment(GrowArray<uint8_t>* segments, GrowArray<float>* coordinates, uint8_t segment,
                       const float* values, uint32_t count) {
    if (!segments->Append(segment)) {
        // The failure is reported through the return value, so the arrays' own error flags are
        // cleared and do not show up again in a later use of the arrays.
        segments->error = 0;
        coordinates->error = 0;
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    if (count > 0) {
        // Room for all coordinates is made before the first is written, so a segment is never
        // stored with only some of them. On failure the segment byte already appended is taken
        // back.
        if (!coordinates->MakeRoom(count)) {
            segments->count--;
            segments->error = 0;
            coordinates->error = 0;
            return QUOR_ERR_OUT_OF_MEMORY;
        }
        for (uint32_t i = 0; i < count; i++) coordinates->data[coordinates->count++] = values[i];
    }
    return QUOR_ERR_NONE;
}

// Numbers per segment of the commands with plain coordinates, and their OpenVG segment.
bool PlainSegment(char command, uint32_t* numbers, uint8_t* segment) {
    switch (command) {
        case 'M': case 'm': *numbers = 2; *segment = VG_MOVE_TO; break;
        case 'L': case 'l': *numbers = 2; *segment = VG_LINE_TO; break;
        case 'H': case 'h': *numbers = 1; *segment = VG_HLINE_TO; break;
        case 'V': case 'v': *numbers = 1; *segment = VG_VLINE_TO; break;
        case 'Q': case 'q': *numbers = 4; *segment = VG_QUAD_TO; break;
        case 'T': case 't': *numbers = 2; *segment = VG_SQUAD_TO; break;
        case 'C': case 'c': *numbers = 6; *segment = VG_CUBIC_TO; break;
        case 'S': case 's': *numbers = 4; *segment = VG_SCUBIC_TO; break;
        default: return false;
    }
    // A lower-case letter means coordinates relative to the current point. OpenVG marks this with
    // the lowest bit of the command, which is clear in the absolute forms above.
    if (command >= 'a' && command <= 'z') *segment = static_cast<uint8_t>(*segment | VG_RELATIVE);
    return true;
}

}  // namespace

// Each pass of the loop handles one segment. Its numbers are collected first and appended
// together, so text that breaks off inside a segment leaves no trace of it and still returns
// success.
uint32_t ParsePathData(PathTokenizer* tokenizer, const char* text, GrowArray<uint8_t>* segments,
                       GrowArray<float>* coordinates) {
    segments->count = 0;
    coordinates->count = 0;
    if (text == nullptr) return QUOR_ERR_NONE;
    tokenizer->Reset(text);

    float values[7];
    while (tokenizer->NextNumber()) {
        // Must be copied before more numbers are read, because NextNumber turns M into L on the
        // second number of a move.
        char command = tokenizer->Command();
        uint32_t numbers = 0;
        uint8_t segment = 0;
        if (PlainSegment(command, &numbers, &segment)) {
            // The NextNumber call in the loop condition has already read the first number, so the
            // inner loop starts at 1.
            values[0] = tokenizer->Value();
            for (uint32_t i = 1; i < numbers; i++) {
                if (!tokenizer->NextNumber()) return QUOR_ERR_NONE;
                values[i] = tokenizer->Value();
            }
            uint32_t result = AppendSegment(segments, coordinates, segment, values, numbers);
            if (result != QUOR_ERR_NONE) return result;
        } else if (command == 'A' || command == 'a') {
            float rx = tokenizer->Value();
            if (!tokenizer->NextNumber()) return QUOR_ERR_NONE;
            float ry = tokenizer->Value();
            if (!tokenizer->NextNumber()) return QUOR_ERR_NONE;
            float rotation = tokenizer->Value();
            float largeArc = 0.0f;
            float sweep = 0.0f;
            // The range test is written so that NaN fails it as well. A flag outside 0 to 1 ends
            // the path at the segments read so far.
            if (!tokenizer->NextFlag(&largeArc) || !(largeArc >= 0.0f && largeArc <= 1.0f)) return QUOR_ERR_NONE;
            if (!tokenizer->NextFlag(&sweep) || !(sweep >= 0.0f && sweep <= 1.0f)) return QUOR_ERR_NONE;
            if (!tokenizer->NextNumber()) return QUOR_ERR_NONE;
            float x = tokenizer->Value();
            if (!tokenizer->NextNumber()) return QUOR_ERR_NONE;
            float y = tokenizer->Value();
            bool large = largeArc != 0.0f;
            // SVG's sweep flag 1 draws towards increasing angles, which OpenVG, with its y axis
            // pointing up, names counter-clockwise.
            bool counterClockwise = sweep != 0.0f;
            segment = large ? (counterClockwise ? VG_LCCWARC_TO : VG_LCWARC_TO)
                            : (counterClockwise ? VG_SCCWARC_TO : VG_SCWARC_TO);
            if (command == 'a') segment = static_cast<uint8_t>(segment | VG_RELATIVE);
            // SVG uses the absolute value of a negative radius.
            values[0] = fabsf(rx);
            values[1] = fabsf(ry);
            values[2] = rotation;
            values[3] = x;
            values[4] = y;
            // Seven arguments were read but five are stored: the two flags are expressed by the
            // choice of segment command.
            uint32_t result = AppendSegment(segments, coordinates, segment, values, 5);
            if (result != QUOR_ERR_NONE) return result;
        } else if (command == 'Z' || command == 'z') {
            // With a count of 0 AppendSegment does not read values, which may still be unset here.
            // Closing has no coordinates, so z and Z give the same command.
            uint32_t result = AppendSegment(segments, coordinates, VG_CLOSE_PATH, values, 0);
            if (result != QUOR_ERR_NONE) return result;
        }
        // F, f, P, p and numbers before any command are passed over.
    }
    return QUOR_ERR_NONE;
}

// ---- Words and errors ----------------------------------------------------------------------------

bool WordListContains(const char* word, const char* list) {
    if (word == nullptr || list == nullptr || *word == '\0') return false;
    uint64_t wordLength = SysStrlen(word);
    for (const char* p = list; *p != '\0'; p++) {
        // A match may begin only at the start of the list or after a space, so "foo" is found in
        // "barfoo foo" at the last word and not inside the first.
        if (p != list && p[-1] != ' ') continue;
        uint64_t i = 0;
        while (i < wordLength && p[i] == word[i]) i++;
        // The character after the match must end the word, otherwise "foo" would be found in
        // "foobar". A shorter rest of the list is no danger to the comparison before, since its
        // NUL differs from any character of the word.
        if (i == wordLength && (p[i] == '\0' || p[i] == ' ')) return true;
    }
    return false;
}

// A bad handle counts as an illegal argument, because to the library's caller both mean that a
// passed value was unusable.
uint32_t VgErrorToResult(uint32_t error) {
    switch (error) {
        case VG_NO_ERROR:
            return QUOR_ERR_NONE;
        case VG_BAD_HANDLE_ERROR:
        case VG_ILLEGAL_ARGUMENT_ERROR:
            return QUOR_ERR_ILLEGAL_ARGUMENT;
        case VG_OUT_OF_MEMORY_ERROR:
            return QUOR_ERR_OUT_OF_MEMORY;
        default:
            return QUOR_ERR_GENERIC;
    }
}

// The VGU utility library numbers its errors differently from OpenVG, so its codes need their own
// switch. Passed to VgErrorToResult, a VGU out of memory error would come out as the generic one.
uint32_t VguErrorToResult(uint32_t error) {
    switch (error) {
        case VGU_NO_ERROR:
            return QUOR_ERR_NONE;
        case VGU_BAD_HANDLE_ERROR:
        case VGU_ILLEGAL_ARGUMENT_ERROR:
            return QUOR_ERR_ILLEGAL_ARGUMENT;
        case VGU_OUT_OF_MEMORY_ERROR:
            return QUOR_ERR_OUT_OF_MEMORY;
        default:
            return QUOR_ERR_GENERIC;
    }
}
