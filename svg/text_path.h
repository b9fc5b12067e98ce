// Text on a path: the `textPath` element, the resolution of its referenced `path` and of its
// startOffset, the switch of the layout onto the path, glyphs measured along it, and the placing
// of a chunk with points and tangents of the path.
#ifndef KARVANE_SVG_TEXT_PATH_H
#define KARVANE_SVG_TEXT_PATH_H

#include <stdint.h>

#include <hb.h>

#include "svg/text_content.h"

class TextPathElement : public TextPositioningElement {
public:
    TextPathElement(Document* document, const char* ownText, pugi::xml_node node);

    uint32_t ParseAttributes() override;
    uint32_t ResolveLengthLists(const StyleRecord& style) override;
    uint32_t LayoutTree(TextChunkArray* chunks, TextLayoutState& state, const StyleRecord& parentStyle) override;
    uint32_t LayoutOwnCharacters(TextChunkArray* chunks, TextLayoutState& state, const StyleRecord& style) override;

    ShapeElement* PathElement() const { return pathElement_; }

private:
    Length startOffset_;
    const char* href_;
    ShapeElement* pathElement_;
    float pathLength_;
};

// The path branch of glyph building: the glyph's place along the path from the path pen.
void BuildPathGlyph(TextGlyph* glyph, const TextRun& run, const hb_glyph_position_t& position, float dx, float dy,
                    float rotation, float spacing, bool sideways, float pathPen[2]);
// The path branch of chunk placing: glyph positions and rotations from points and tangents of
// the path, and the pen where the chunk's text ends.
uint32_t PlaceChunkOnPath(TextChunk* chunk, TextLayoutState& state, Box* box, float pathPen[2], float pen[2]);

#endif  // KARVANE_SVG_TEXT_PATH_H
