// One loaded font of one thread: the FreeType face, the HarfBuzz font and buffer bound to it, the
// family name, weight, stretch and style that font matching compares, and the cache of glyph
// outlines already converted into engine paths. All glyph geometry is in em units with y
// pointing down; the text layout scales it by the font size.
#ifndef KARVANE_SVG_FONT_FACE_H
#define KARVANE_SVG_FONT_FACE_H

#include <stdint.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "engine/base/openvg.h"
#include "svg/grow_array.h"

// A blank (32) or one of the bytes 9 to 14: what separates the words of font names and family
// lists, and what text layout counts as a space character.
inline bool IsWordSpaceByte(unsigned char c) {
    return c == 32 || (c >= 9 && c <= 14);
}

// FreeType's out-of-memory code, returned by the font code next to FreeType's own codes.
const uint32_t kFreeTypeOutOfMemory = 64;

// One converted glyph.
struct GlyphCacheRecord {
    uint32_t glyphIndex;  // the sort key
    VGPath path;          // outline in em units; 0 for a glyph without one (a space)
    uint32_t fillRule;    // VG_EVEN_ODD or VG_NON_ZERO
    float advanceBox[4];  // {0, -ascent, advance, -descent}: the em box used for text bounds
    float outlineBox[4];  // bounds of the path; the empty box without contours
};

// The result of shaping: both arrays belong to the face's HarfBuzz buffer and stay valid until the
// face shapes again. `codepoint` of an info holds the glyph index; positions are in 1/65536 em.
struct ShapedRun {
    const hb_glyph_info_t* infos;
    const hb_glyph_position_t* positions;
    uint32_t count;
};

// The point of a face in the space font matching measures distances in:
// {11 stretch - 55, 7 style - 7, weight * 0.049999997 - 20}.
void FontMatchVector(uint16_t weight, uint8_t stretch, uint8_t style, float out[3]);

// FreeType codes to library codes: 0 -> 0, 2 and 3 -> 9, 64 -> 4, anything else -> 10.
uint32_t FontErrorToResult(uint32_t freeTypeError);

// Appends one contour of n >= 3 points (font units, FreeType tags) as OpenVG segments and
// coordinate pairs scaled by `scale` with y negated: at most n + 2 segments and 3n + 1 pairs. A
// segment that would need points past the contour's end (a malformed cubic) ends the walk.
void OutlineToPath(GrowArray<uint8_t>* segments, GrowArray<float>* coords, float scale, const FT_Vector* points,
                   const char* tags, uint32_t n);

class FontFace {
public:
    FontFace();
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Takes ownership of the face (also on failure: Clear releases it). 0, a FreeType error, or 64.
    uint32_t Init(uint32_t resolution, uint32_t hints, FT_Face face);
    // Releases the cached paths, HarfBuzz objects, the FreeType face and the scratch arrays.
    void Clear();

    const char* Name() const { return name_; }
    uint16_t Weight() const { return weight_; }
    uint8_t Stretch() const { return stretch_; }
    uint8_t Style() const { return style_; }
    const float* MatchVector() const { return matchVector_; }
    uint32_t Flags() const { return hints_; }
    float Ascent() const { return ascent_; }
    float Descent() const { return descent_; }

    // Shapes UTF-8 text with the direction of the writing mode; small-caps adds "smcp". 0, or 4
    // when memory ran out in HarfBuzz or FreeType (the HarfBuzz objects are then made afresh for
    // the next run).
    uint32_t Shape(const char* text, uint32_t byteLength, uint8_t writingMode, uint8_t fontVariant, ShapedRun* out);
    // The cached record, converting and inserting the glyph on a miss. Library result code.
    uint32_t Glyph(uint32_t glyphIndex, const GlyphCacheRecord** out);
    // Lookup only: null when the glyph was never converted.
    const GlyphCacheRecord* FindGlyph(uint32_t glyphIndex) const;

    // Weight, stretch and style from the words of a family or style name; for a family name the
    // words that are no style words also build the face's name.
    void ParseStyleName(const char* text, bool isFamily);

private:
    uint32_t LoadGlyphPath(uint32_t glyphIndex, GlyphCacheRecord* out);
    // Makes the HarfBuzz font and buffer of the face; false (none kept) when memory ran out.
    bool MakeHarfBuzz();
    void DropHarfBuzz();
    uint32_t LowerBound(uint32_t glyphIndex) const;
    void PrependToName(const char* word);
    bool ApplyKeyword(const char* word);

    char nameBuffer_[128];
    char* name_;
    uint16_t weight_;
    uint8_t stretch_;
    uint8_t style_;
    float matchVector_[3];
    uint32_t hints_;
    GrowArray<GlyphCacheRecord> glyphCache_;
    FT_Face ftFace_;
    hb_font_t* hbFont_;
    hb_buffer_t* hbBuffer_;
    float ascent_;
    float descent_;
    GrowArray<uint8_t> segments_;
    GrowArray<float> coords_;  // coordinate pairs, two floats each
};

#endif  // KARVANE_SVG_FONT_FACE_H
