// Font faces: initialisation from a FreeType face, style words of family and style names,
// shaping through HarfBuzz, and the conversion of glyph outlines into cached engine paths.
#include "svg/font_face.h"

#include <float.h>
#include <limits.h>

#include FT_OUTLINE_H
#include <hb-ft.h>

#include "karvane_svg.h"
#include "svg/attributes.h"
#include "svg/svg_alloc.h"

namespace {

enum KeywordKind : uint16_t { KEYWORD_WEIGHT = 0, KEYWORD_STRETCH = 1, KEYWORD_STYLE = 2 };

struct FontStyleKeyword {
    char name[20];
    uint16_t value;
    uint16_t kind;
};

// Sorted by name in byte order (binary search).
const FontStyleKeyword kFontStyleKeywords[] = {
    {"backslant", 2, KEYWORD_STYLE},
    {"backslanted", 2, KEYWORD_STYLE},
    {"black", 900, KEYWORD_WEIGHT},
    {"bold", 700, KEYWORD_WEIGHT},
    {"compact", 4, KEYWORD_STRETCH},
    {"compressed", 2, KEYWORD_STRETCH},
    {"cond", 3, KEYWORD_STRETCH},
    {"condensed", 3, KEYWORD_STRETCH},
    {"cursive", 3, KEYWORD_STYLE},
    {"demi", 600, KEYWORD_WEIGHT},
    {"demibold", 600, KEYWORD_WEIGHT},
    {"expanded", 7, KEYWORD_STRETCH},
    {"extblack", 950, KEYWORD_WEIGHT},
    {"extbold", 800, KEYWORD_WEIGHT},
    {"extcompressed", 1, KEYWORD_STRETCH},
    {"extcond", 2, KEYWORD_STRETCH},
    {"extcondensed", 2, KEYWORD_STRETCH},
    {"extended", 7, KEYWORD_STRETCH},
    {"extexpanded", 8, KEYWORD_STRETCH},
    {"extextended", 8, KEYWORD_STRETCH},
    {"extlight", 200, KEYWORD_WEIGHT},
    {"extrablack", 950, KEYWORD_WEIGHT},
    {"extrabold", 800, KEYWORD_WEIGHT},
    {"extracompressed", 1, KEYWORD_STRETCH},
    {"extracond", 2, KEYWORD_STRETCH},
    {"extracondensed", 2, KEYWORD_STRETCH},
    {"extraexpanded", 8, KEYWORD_STRETCH},
    {"extraextended", 8, KEYWORD_STRETCH},
    {"extralight", 200, KEYWORD_WEIGHT},
    {"extrathin", 100, KEYWORD_WEIGHT},
    {"extthin", 100, KEYWORD_WEIGHT},
    {"heavy", 900, KEYWORD_WEIGHT},
    {"inclined", 2, KEYWORD_STYLE},
    {"ita", 3, KEYWORD_STYLE},
    {"ital", 3, KEYWORD_STYLE},
    {"italic", 3, KEYWORD_STYLE},
    {"kursiv", 3, KEYWORD_STYLE},
    {"light", 300, KEYWORD_WEIGHT},
    {"medium", 500, KEYWORD_WEIGHT},
    {"narrow", 4, KEYWORD_STRETCH},
    {"nord", 900, KEYWORD_WEIGHT},
    {"oblique", 2, KEYWORD_STYLE},
    {"semibold", 600, KEYWORD_WEIGHT},
    {"semicond", 4, KEYWORD_STRETCH},
    {"semicondensed", 4, KEYWORD_STRETCH},
    {"semiexpanded", 6, KEYWORD_STRETCH},
    {"semiextended", 6, KEYWORD_STRETCH},
    {"slanted", 2, KEYWORD_STYLE},
    {"thin", 100, KEYWORD_WEIGHT},
    {"ultra", 800, KEYWORD_WEIGHT},
    {"ultrablack", 950, KEYWORD_WEIGHT},
    {"ultrabold", 800, KEYWORD_WEIGHT},
    {"ultracompressed", 1, KEYWORD_STRETCH},
    {"ultracond", 1, KEYWORD_STRETCH},
    {"ultracondensed", 1, KEYWORD_STRETCH},
    {"ultraexpanded", 9, KEYWORD_STRETCH},
    {"ultraextended", 9, KEYWORD_STRETCH},
    {"ultralight", 200, KEYWORD_WEIGHT},
    {"ultrathin", 100, KEYWORD_WEIGHT},
    {"wide", 6, KEYWORD_STRETCH},
};
const uint32_t kFontStyleKeywordCount = sizeof(kFontStyleKeywords) / sizeof(kFontStyleKeywords[0]);

// Words naming the regular style; dropped once from a family name.
const char* const kRegularStyleWords[] = {"book", "normal", "regular", "roman", "upright"};

// Words take part in lookups and names with at most this many characters.
const uint32_t kMaxWordLength = 19;

const uint32_t kInitialGlyphCacheCapacity = 16;

// FT_LOAD_NO_SCALE | NO_HINTING | NO_BITMAP | IGNORE_TRANSFORM | LINEAR_DESIGN | NO_AUTOHINT:
// the unhinted outline in font units.
const FT_Int32 kGlyphLoadFlags = 0xA80B;

// Every capability but the queries (append from and to, modify, transform from and to,
// interpolate from and to): a glyph path is only ever drawn and measured.
const VGbitfield kRemovedGlyphPathCapabilities = 127;

const FontStyleKeyword* FindKeyword(const char* word) {
    uint32_t low = 0;
    uint32_t high = kFontStyleKeywordCount;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (SysStrncmp(kFontStyleKeywords[middle].name, word, kMaxWordLength) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < kFontStyleKeywordCount && SysStrncmp(kFontStyleKeywords[low].name, word, kMaxWordLength) == 0) {
        return &kFontStyleKeywords[low];
    }
    return nullptr;
}

bool IsRegularWord(const char* word) {
    for (const char* regular : kRegularStyleWords) {
        if (SysStrcmp(regular, word) == 0) return true;
    }
    return false;
}

// One word of a name: [start, start + length) of the text.
struct NameWord {
    const char* start;
    uint32_t length;
};

// The word ending before `end` (scanning back from it), false when there is none.
bool PreviousWord(const char* text, const char* end, NameWord* out) {
    const char* p = end;
    while (p > text && IsWordSpaceByte(static_cast<unsigned char>(p[-1]))) p--;
    if (p == text) return false;
    const char* wordEnd = p;
    while (p > text && !IsWordSpaceByte(static_cast<unsigned char>(p[-1]))) p--;
    out->start = p;
    const uint64_t length = static_cast<uint64_t>(wordEnd - p);
    out->length = length > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(length);
    return true;
}

// The word lower-cased and cut to 19 characters into out[20].
void CopyWord(const NameWord& word, char out[20]) {
    const uint32_t n = word.length < kMaxWordLength ? word.length : kMaxWordLength;
    for (uint32_t i = 0; i < n; i++) {
        char c = word.start[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out[i] = c;
    }
    out[n] = '\0';
}

hb_direction_t DirectionOfWritingMode(uint8_t writingMode) {
    // Modes outside 2 to 6 (lr-tb, inherit, anything unknown) shape left to right.
    switch (writingMode) {
        case 2:
        case 5:
            return HB_DIRECTION_RTL;
        case 3:
        case 6:
            return HB_DIRECTION_TTB;
        default:
            return HB_DIRECTION_LTR;
    }
}

}  // namespace

void FontMatchVector(uint16_t weight, uint8_t stretch, uint8_t style, float out[3]) {
    // One unit in the last place below 0.05f: a weight of 400 maps just below 0, not to 0.
    static const uint32_t kWeightFactorBits = 0x3D4CCCCCu;
    float weightFactor;
    SysMemcpy(&weightFactor, &kWeightFactorBits, sizeof(weightFactor));
    float s = 11.0f * static_cast<float>(stretch);
    float y = 7.0f * static_cast<float>(style);
    float w = static_cast<float>(weight) * weightFactor;
    out[0] = s - 55.0f;
    out[1] = y - 7.0f;
    out[2] = w - 20.0f;
}

uint32_t FontErrorToResult(uint32_t freeTypeError) {
    switch (freeTypeError) {
        case 0:
            return QUOR_ERR_NONE;
        case 2:
        case 3:
            return QUOR_ERR_BAD_FONT_DATA;
        case kFreeTypeOutOfMemory:
            return QUOR_ERR_OUT_OF_MEMORY;
        default:
            return QUOR_ERR_GENERIC;
    }
}

// ---- Life cycle ----------------------------------------------------------------------------------

FontFace::FontFace()
    : name_(nullptr),
      weight_(400),
      stretch_(5),
      style_(1),
      hints_(0),
      ftFace_(nullptr),
      hbFont_(nullptr),
      hbBuffer_(nullptr),
      ascent_(0.0f),
      descent_(0.0f) {
    SysMemset(nameBuffer_, 0, sizeof(nameBuffer_));
    name_ = &nameBuffer_[sizeof(nameBuffer_) - 1];
    matchVector_[0] = matchVector_[1] = matchVector_[2] = 0.0f;
    glyphCache_.Init();
    segments_.Init();
    coords_.Init();
}

FontFace::~FontFace() {
    Clear();
}

void FontFace::Clear() {
    for (uint32_t i = 0; i < glyphCache_.count; i++) {
        if (glyphCache_.data[i].path != VG_INVALID_HANDLE) vgDestroyPath(glyphCache_.data[i].path);
    }
    glyphCache_.Free();
    DropHarfBuzz();
    if (ftFace_ != nullptr) FT_Done_Face(ftFace_);
    ftFace_ = nullptr;
    segments_.Free();
    coords_.Free();
}

uint32_t FontFace::Init(uint32_t resolution, uint32_t hints, FT_Face face) {
    // The face is kept first, so that every failure below leaves it to Clear and nothing leaks.
    ftFace_ = face;
    if (!glyphCache_.Reserve(kInitialGlyphCacheCapacity)) {
        glyphCache_.TakeError();
        return kFreeTypeOutOfMemory;
    }
    if (face->family_name != nullptr) ParseStyleName(face->family_name, true);
    if (face->style_name != nullptr && face->style_name[0] != '\0') ParseStyleName(face->style_name, false);
    FontMatchVector(weight_, stretch_, style_, matchVector_);
    hints_ = hints;

    const float unitsPerEm = static_cast<float>(face->units_per_EM);
    ascent_ = unitsPerEm > 0.0f ? static_cast<float>(face->ascender) / unitsPerEm : 0.0f;
    descent_ = unitsPerEm > 0.0f ? static_cast<float>(face->descender) / unitsPerEm : 0.0f;

    for (FT_Int i = 0; i < face->num_charmaps; i++) {
        FT_CharMap map = face->charmaps[i];
        if ((map->platform_id == 3 && map->encoding_id == 1) || (map->platform_id == 0 && map->encoding_id == 3)) {
            FT_Error error = FT_Set_Charmap(face, map);
            if (error != 0) return static_cast<uint32_t>(error);
            break;
        }
    }
    // 1024 points (26.6) at 72 dpi: 1024 pixels per em, so HarfBuzz's 26.6 positions count
    // 1/65536 em.
    FT_Error error = FT_Set_Char_Size(face, 0, 0x10000, 0, resolution);
    if (error != 0) return static_cast<uint32_t>(error);
    // A shortage FreeType passed over while opening or sizing the face fails the load here, before
    // the HarfBuzz objects take their own reading of it.
    if (FtMemTakeFailure(face->memory)) return kFreeTypeOutOfMemory;
    return MakeHarfBuzz() ? 0 : kFreeTypeOutOfMemory;
}

bool FontFace::MakeHarfBuzz() {
    FtMemTakeFailure(ftFace_->memory);
    hbFont_ = hb_ft_font_create(ftFace_, nullptr);
    hbBuffer_ = hb_buffer_create();
    // On a failed allocation HarfBuzz hands out its empty font, face or blob instead, or a font
    // that reads glyphs through its own functions rather than through this face; such a font
    // would shape without the font's tables for the rest of the thread.
    bool made = hbFont_ != nullptr && hbFont_ != hb_font_get_empty() && hb_ft_font_get_face(hbFont_) == ftFace_ &&
                hb_buffer_allocation_successful(hbBuffer_);
    if (made) {
        hb_face_t* hbFace = hb_font_get_face(hbFont_);
        hb_blob_t* blob = hb_face_reference_blob(hbFace);
        made = hbFace != hb_face_get_empty() && blob != hb_blob_get_empty();
        hb_blob_destroy(blob);
    }
    if (FtMemTakeFailure(ftFace_->memory)) made = false;
    if (!made) DropHarfBuzz();
    return made;
}

void FontFace::DropHarfBuzz() {
    if (hbBuffer_ != nullptr) hb_buffer_destroy(hbBuffer_);
    hbBuffer_ = nullptr;
    if (hbFont_ != nullptr) hb_font_destroy(hbFont_);
    hbFont_ = nullptr;
}

// ---- Names ---------------------------------------------------------------------------------------

bool FontFace::ApplyKeyword(const char* word) {
    const FontStyleKeyword* keyword = FindKeyword(word);
    if (keyword == nullptr) return false;
    switch (keyword->kind) {
        case KEYWORD_WEIGHT:
            weight_ = keyword->value;
            break;
        case KEYWORD_STRETCH:
            stretch_ = static_cast<uint8_t>(keyword->value);
            break;
        default:
            style_ = static_cast<uint8_t>(keyword->value);
            break;
    }
    return true;
}

void FontFace::PrependToName(const char* word) {
    const uint64_t length = SysStrlen(word);
    for (uint64_t i = length; i > 0 && name_ > nameBuffer_; i--) *--name_ = word[i - 1];
}

void FontFace::ParseStyleName(const char* text, bool isFamily) {
    if (text == nullptr) return;
    const char* end = text + SysStrlen(text);
    NameWord current;
    if (!PreviousWord(text, end, &current)) return;
    bool haveCurrent = true;
    bool regularDropped = false;
    char currentText[20];
    char previousText[20];
    char combined[40];

    auto takeAlone = [&](const char* word) {
        if (ApplyKeyword(word) || !isFamily) return;
        if (!regularDropped && IsRegularWord(word)) {
            regularDropped = true;
            return;
        }
        PrependToName(word);
    };

    NameWord previous;
    while (haveCurrent && PreviousWord(text, current.start, &previous)) {
        CopyWord(current, currentText);
        CopyWord(previous, previousText);
        SysMemcpy(combined, previousText, SysStrlen(previousText) + 1);
        const uint64_t used = SysStrlen(combined);
        SysMemcpy(combined + used, currentText, SysStrlen(currentText) + 1);
        if (ApplyKeyword(combined)) {
            // Both words are used up; the one before them (if any) carries on.
            haveCurrent = PreviousWord(text, previous.start, &current);
            continue;
        }
        takeAlone(currentText);
        current = previous;
    }
    if (haveCurrent) {
        CopyWord(current, currentText);
        takeAlone(currentText);
    }
}

// ---- Shaping -------------------------------------------------------------------------------------

uint32_t FontFace::Shape(const char* text, uint32_t byteLength, uint8_t writingMode, uint8_t fontVariant,
                         ShapedRun* out) {
    out->infos = nullptr;
    out->positions = nullptr;
    out->count = 0;
    if (ftFace_ == nullptr) return 0;
    hb_feature_t features[4];
    const hb_tag_t tags[4] = {HB_TAG('k', 'e', 'r', 'n'), HB_TAG('l', 'i', 'g', 'a'), HB_TAG('c', 'l', 'i', 'g'),
                              HB_TAG('s', 'm', 'c', 'p')};
    for (uint32_t i = 0; i < 4; i++) {
        features[i].tag = tags[i];
        features[i].value = 1;
        features[i].start = 0;
        features[i].end = 0xFFFFFFFFu;
    }
    const int length = byteLength > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(byteLength);
    // HarfBuzz passes over failed allocations: a shape plan it could not make (hb_shape_full says
    // so), a buffer that could not grow, an advance FreeType could not load (the memory note), or
    // a table or lookup it leaves out of its face for good (only errno tells). The first three
    // fail the run; each drops the HarfBuzz objects, which the next run makes afresh. Under errno
    // alone the run is shaped once more with new objects, and that result stands: the C library
    // may also leave ENOMEM after an allocation it satisfied another way.
    for (int pass = 0; pass < 2; pass++) {
        if (hbFont_ == nullptr && !MakeHarfBuzz()) return QUOR_ERR_OUT_OF_MEMORY;
        HbAllocationWatch watch;
        FtMemTakeFailure(ftFace_->memory);
        hb_buffer_reset(hbBuffer_);
        hb_buffer_set_direction(hbBuffer_, DirectionOfWritingMode(writingMode));
        hb_buffer_add_utf8(hbBuffer_, text, length, 0, length);
        hb_buffer_guess_segment_properties(hbBuffer_);
        const bool shaped = hb_shape_full(hbFont_, hbBuffer_, features, fontVariant == 2 ? 4u : 3u, nullptr);
        if (!shaped || !hb_buffer_allocation_successful(hbBuffer_) || FtMemTakeFailure(ftFace_->memory)) {
            DropHarfBuzz();
            return QUOR_ERR_OUT_OF_MEMORY;
        }
        if (pass == 0 && watch.Failed()) {
            DropHarfBuzz();
            continue;
        }
        unsigned int count = 0;
        out->infos = hb_buffer_get_glyph_infos(hbBuffer_, &count);
        out->positions = hb_buffer_get_glyph_positions(hbBuffer_, nullptr);
        out->count = out->positions != nullptr ? count : 0;
        return 0;
    }
    return 0;
}

// ---- Glyph outlines ------------------------------------------------------------------------------

namespace {

// Appends the segments of one contour of n >= 3 points (font units) to the scratch arrays, in em
// units with y pointing down. The arrays have room for n + 2 segments and 3n + 1 pairs.
class ContourWriter {
public:
    ContourWriter(GrowArray<uint8_t>* segments, GrowArray<float>* coords, float scale)
        : segments_(segments), coords_(coords), scale_(scale) {}

    void Point(const FT_Vector& p) { Pair(static_cast<float>(p.x), static_cast<float>(p.y)); }
    void Midpoint(const FT_Vector& a, const FT_Vector& b) {
        Pair(static_cast<float>(a.x + b.x) * 0.5f, static_cast<float>(a.y + b.y) * 0.5f);
    }
    void Segment(uint8_t command) { segments_->Append(command); }

private:
    void Pair(float x, float y) {
        coords_->Append(x * scale_);
        coords_->Append(y * -scale_);
    }

    GrowArray<uint8_t>* segments_;
    GrowArray<float>* coords_;
    float scale_;
};

bool OnCurve(char tag) {
    return (tag & 1) != 0;
}
bool CubicControl(char tag) {
    return (tag & 1) == 0 && (tag & 2) != 0;
}

}  // namespace

void OutlineToPath(GrowArray<uint8_t>* segments, GrowArray<float>* coords, float scale, const FT_Vector* points,
                   const char* tags, uint32_t n) {
    if (n < 3) return;
    ContourWriter contour(segments, coords, scale);
    ContourWriter* writer = &contour;
    uint32_t walk = 0;
    if (OnCurve(tags[0])) {
        writer->Segment(VG_MOVE_TO_ABS);
        writer->Point(points[0]);
        walk = 1;
    } else if (OnCurve(tags[1])) {
        writer->Segment(VG_MOVE_TO_ABS);
        writer->Point(points[1]);
        walk = 2 % n;
    } else if (CubicControl(tags[1])) {
        writer->Segment(VG_MOVE_TO_ABS);
        if (OnCurve(tags[n - 1])) {
            writer->Point(points[n - 1]);
        } else {
            writer->Midpoint(points[0], points[n - 1]);
        }
        walk = 0;
    } else {
        writer->Segment(VG_MOVE_TO_ABS);
        writer->Midpoint(points[0], points[1]);
        walk = 1;
    }

    // Each step uses one to three points; a step that would need more points than remain (a
    // malformed cubic wrapping past the contour's end) ends the walk, so the count never wraps.
    uint32_t remaining = n;
    while (remaining != 0) {
        const uint32_t pi = walk;
        const uint32_t qi = (walk + 1) % n;
        uint32_t used = 1;
        if (OnCurve(tags[pi])) {
            writer->Segment(VG_LINE_TO_ABS);
            writer->Point(points[pi]);
        } else if (OnCurve(tags[qi])) {
            used = 2;
            if (used > remaining) break;
            writer->Segment(VG_QUAD_TO_ABS);
            writer->Point(points[pi]);
            writer->Point(points[qi]);
        } else if (CubicControl(tags[qi])) {
            const uint32_t ri = (walk + 2) % n;
            used = OnCurve(tags[ri]) ? 3 : 2;
            if (used > remaining) break;
            writer->Segment(VG_CUBIC_TO_ABS);
            writer->Point(points[pi]);
            writer->Point(points[qi]);
            if (used == 3) {
                writer->Point(points[ri]);
            } else {
                writer->Midpoint(points[qi], points[ri]);
            }
        } else {
            writer->Segment(VG_QUAD_TO_ABS);
            writer->Point(points[pi]);
            writer->Midpoint(points[pi], points[qi]);
        }
        walk = (walk + used) % n;
        remaining -= used;
    }
    writer->Segment(VG_CLOSE_PATH);
}

uint32_t FontFace::LoadGlyphPath(uint32_t glyphIndex, GlyphCacheRecord* out) {
    if (ftFace_ == nullptr) return QUOR_ERR_GENERIC;
    FtMemTakeFailure(ftFace_->memory);
    FT_Error error = FT_Load_Glyph(ftFace_, glyphIndex, kGlyphLoadFlags);
    // A shortage FreeType passed over may have left the outline incomplete.
    if (FtMemTakeFailure(ftFace_->memory)) return QUOR_ERR_OUT_OF_MEMORY;
    if (error != 0) return FontErrorToResult(static_cast<uint32_t>(error));

    const FT_GlyphSlot slot = ftFace_->glyph;
    const float unitsPerEm = static_cast<float>(ftFace_->units_per_EM);
    const float scale = unitsPerEm > 0.0f ? 1.0f / unitsPerEm : 0.0f;
    out->glyphIndex = glyphIndex;
    out->path = VG_INVALID_HANDLE;
    out->fillRule = VG_NON_ZERO;
    out->advanceBox[0] = 0.0f;
    out->advanceBox[1] = -ascent_;
    out->advanceBox[2] = static_cast<float>(slot->metrics.horiAdvance) * scale;
    out->advanceBox[3] = -descent_;
    out->outlineBox[0] = FLT_MAX;
    out->outlineBox[1] = FLT_MAX;
    out->outlineBox[2] = -FLT_MAX;
    out->outlineBox[3] = -FLT_MAX;
    // Neither outline nor plotter (a bitmap glyph in a scalable font): cached without a path.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE && slot->format != FT_GLYPH_FORMAT_PLOTTER) return 0;

    const FT_Outline& outline = slot->outline;
    if (outline.flags & FT_OUTLINE_EVEN_ODD_FILL) out->fillRule = VG_EVEN_ODD;

    // Contours of fewer than 3 points add nothing; the arrays get room for the worst case.
    uint64_t segmentCount = 0;
    uint64_t pairCount = 0;
    int32_t first = 0;
    for (int32_t c = 0; c < outline.n_contours; c++) {
        const int32_t last = outline.contours[c];
        if (last >= first && last < outline.n_points && last - first + 1 >= 3) {
            const uint64_t n = static_cast<uint64_t>(last - first + 1);
            segmentCount += n + 2;
            pairCount += 3 * n + 1;
        }
        if (last + 1 > first) first = last + 1;
    }
    if (segmentCount == 0) return 0;
    if (segmentCount > 0x7FFFFFFFull || pairCount > 0x3FFFFFFFull || !segments_.Reserve(segmentCount) ||
        !coords_.Reserve(2 * pairCount)) {
        segments_.TakeError();
        coords_.TakeError();
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    segments_.count = 0;
    coords_.count = 0;

    first = 0;
    for (int32_t c = 0; c < outline.n_contours; c++) {
        const int32_t last = outline.contours[c];
        if (last >= first && last < outline.n_points && last - first + 1 >= 3) {
            OutlineToPath(&segments_, &coords_, scale, outline.points + first, outline.tags + first,
                          static_cast<uint32_t>(last - first + 1));
        }
        if (last + 1 > first) first = last + 1;
    }

    VGPath path =
        vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, static_cast<VGint>(segmentCount),
                     static_cast<VGint>(2 * pairCount), VG_PATH_CAPABILITY_ALL);
    uint32_t result = VgErrorToResult(vgGetError());
    if (result == 0 && path == VG_INVALID_HANDLE) result = QUOR_ERR_GENERIC;
    if (result == 0) {
        vgAppendPathData(path, static_cast<VGint>(segments_.count), segments_.data, coords_.data);
        vgRemovePathCapabilities(path, kRemovedGlyphPathCapabilities);
        VGfloat bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        vgPathBounds(path, &bounds[0], &bounds[1], &bounds[2], &bounds[3]);
        result = VgErrorToResult(vgGetError());
        out->outlineBox[0] = bounds[0];
        out->outlineBox[1] = bounds[1];
        out->outlineBox[2] = bounds[0] + bounds[2];
        out->outlineBox[3] = bounds[1] + bounds[3];
    }
    if (result != 0) {
        if (path != VG_INVALID_HANDLE) vgDestroyPath(path);
        return result;
    }
    out->path = path;
    return 0;
}

// ---- Glyph cache ---------------------------------------------------------------------------------

uint32_t FontFace::LowerBound(uint32_t glyphIndex) const {
    uint32_t low = 0;
    uint32_t high = glyphCache_.count;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (glyphCache_.data[middle].glyphIndex < glyphIndex) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

const GlyphCacheRecord* FontFace::FindGlyph(uint32_t glyphIndex) const {
    const uint32_t at = LowerBound(glyphIndex);
    if (at < glyphCache_.count && glyphCache_.data[at].glyphIndex == glyphIndex) return &glyphCache_.data[at];
    return nullptr;
}

uint32_t FontFace::Glyph(uint32_t glyphIndex, const GlyphCacheRecord** out) {
    *out = nullptr;
    const uint32_t at = LowerBound(glyphIndex);
    if (at < glyphCache_.count && glyphCache_.data[at].glyphIndex == glyphIndex) {
        *out = &glyphCache_.data[at];
        return 0;
    }
    GlyphCacheRecord record;
    uint32_t error = LoadGlyphPath(glyphIndex, &record);
    if (error != 0) return error;
    if (!glyphCache_.MakeRoom(1)) {
        glyphCache_.TakeError();
        if (record.path != VG_INVALID_HANDLE) vgDestroyPath(record.path);
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    GlyphCacheRecord* slot = &glyphCache_.data[at];
    SysMemmove(slot + 1, slot, static_cast<size_t>(glyphCache_.count - at) * sizeof(GlyphCacheRecord));
    *slot = record;
    glyphCache_.count++;
    *out = slot;
    return 0;
}
