// Text layout: the character data of one `text` element and its `tspan`, `textPath` and `a`
// descendants cut into text chunks (at every absolute position) and runs (characters of one
// element inside one chunk), each run shaped through its font face and placed with its font
// size, letter spacing and the dx, dy and rotate values of its characters; vertical writing,
// text-anchor per chunk, and the text's box. Glyphs land in each element's `glyphs` array, in the
// text element's user space.
#ifndef KARVANE_SVG_TEXT_LAYOUT_H
#define KARVANE_SVG_TEXT_LAYOUT_H

#include <stdint.h>

#include "engine/base/openvg.h"
#include "svg/affine_matrix.h"
#include "svg/bounds.h"
#include "svg/grow_array.h"

class FontFace;
class ShapeElement;
class TextContentElement;
class TextPositioningElement;
struct StyleRecord;

// HarfBuzz positions count 1/65536 em: font size / 65536 turns them into user units.
const float kHarfBuzzUnitScale = 1.5258789e-05f;

// One placed glyph of a text content element.
struct TextGlyph {
    uint32_t glyphIndex;  // of `face`
    uint32_t onPath;      // 1 while waiting for a place along a path; such a glyph is never drawn
    float along;          // distance along the path, and offset across it
    float across;
    float shiftX;  // em offset applied before rotation and scaling
    float shiftY;
    float rotation;  // radians
    float x;         // origin in the text's user space
    float y;
    AffineMatrix matrix;   // glyph em space to the text's user space
    AffineMatrix inverse;  // its inverse
    // The face the layout shaped the glyph with: drawing, bounds and clipping look its outline up
    // there, never in a face resolved again from a style that may have changed since.
    FontFace* face;
};

// Characters of one element inside one chunk.
struct TextRun {
    const char* text;  // the run's first byte inside the element's character data
    uint32_t firstCharacter;
    uint32_t characterCount;
    uint32_t byteLength;
    FontFace* font;
    float fontSize;  // user units
    float letterSpacing;
    uint8_t fontVariant;
    uint8_t writingMode;
    uint8_t glyphOrientation;
    TextPositioningElement* owner;
    VGPath path;
    ShapeElement* pathElement;
    uint32_t firstGlyph;  // the run's glyphs in its owner's `glyphs`
    uint32_t glyphCount;
};

struct TextChunk {
    GrowArray<TextRun> runs;
    float startX;
    float startY;
    float startAlong;
    float startAcross;
    VGPath path;
    ShapeElement* pathElement;
    float pathLength;
    float startOffset;
    uint8_t anchor;  // text-anchor for horizontal and for vertical writing (the same value)
    uint8_t anchorVertical;
    uint32_t placed;
};

typedef GrowArray<TextChunk> TextChunkArray;

// One layout, passed down the element tree.
struct TextLayoutState {
    float x;  // the pen
    float y;
    float along;  // the pen along a path and the offset across it
    float across;
    VGPath path;  // the path the current characters follow, 0 when none
    ShapeElement* pathElement;
    float pathLength;   // -1 when none
    float startOffset;  // user units
    uint32_t newChunkPending;
    uint32_t chunkAfterPath;
    Box bounds;  // union of the advance boxes of the glyphs placed so far
    uint8_t writingMode;
    // A text whose fonts are missing says so once per layout, not once per character.
    uint32_t missingFontLogged;
};

// Horizontal writing modes: lr-tb, rl-tb, lr, rl (and anything that is not tb-rl or tb).
bool IsVerticalWritingMode(uint8_t writingMode);

// The wcwidth class of a code point: -1 control, 0 non-spacing, 1 narrow, 2 wide.
int32_t CharacterWidthClass(uint32_t value);

uint32_t AppendTextChunk(TextChunkArray* chunks, uint8_t anchor, uint8_t anchorVertical, const TextLayoutState& state);
uint32_t PlaceTextChunk(TextChunk* chunk, bool final, TextLayoutState& state);
uint32_t LayoutTextRun(TextRun* run, bool lastRunOfChunk, float pen[2], float pathPen[2]);
// matrix = T(x, y) S(fontSize) R(rotation) T(shiftX, shiftY), and its inverse.
void GlyphMatrix(TextGlyph* glyph, float fontSize);
// Unites the glyph's advance box, mapped by its matrix, with the box; converts its outline first.
uint32_t MeasurePlacedGlyph(TextGlyph* glyph, float fontSize, Box* box);
// Frees the chunks and their run arrays.
void FreeTextChunks(TextChunkArray* chunks);

#endif  // KARVANE_SVG_TEXT_LAYOUT_H
