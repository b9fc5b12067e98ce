// The text content elements `text`, `tspan`, `textPath` and `a`: their shared class family, the
// character data each one holds, the white-space processing applied once before the first
// layout, the positioning attributes x, y, dx, dy and rotate, and the lookup that gives each
// character its positioning values from its own element or from an ancestor.
#ifndef KARVANE_SVG_TEXT_CONTENT_H
#define KARVANE_SVG_TEXT_CONTENT_H

#include <stdint.h>

#include "svg/graphic_element.h"
#include "svg/grow_array.h"
#include "svg/text_layout.h"

class TextElement;

// A list of lengths of x, y, dx or dy. Entries are converted to pixels at the first layout.
struct LengthList {
    GrowArray<Length> entries;
    uint32_t needsResolution;
};

// The element whose list serves an element's characters and the offset of that element's first
// character inside it.
struct PositionCursor {
    Element* source;
    uint32_t offset;
};

enum PositionListIndex : uint32_t { LIST_X = 0, LIST_Y = 1, LIST_DX = 2, LIST_DY = 3, LIST_COUNT = 4 };

// One UTF-8 character at text[offset] (offset < byteLength): a lead byte and up to five
// continuation bytes, never read past byteLength. Its byte length; *value the classic decoding.
uint32_t Utf8Next(const char* text, uint32_t byteLength, uint32_t offset, uint32_t* value);

class TextContentElement : public GraphicElement {
public:
    TextContentElement(Document* document, pugi::xml_node node, uint8_t type, const char* ownText);
    ~TextContentElement() override = default;

    // Converts the element's relative positioning values to pixels; 0 or an error.
    virtual uint32_t ResolveLengthLists(const StyleRecord&) { return 0; }
    // Resolves the style, lays out the own characters, then the participating children.
    virtual uint32_t LayoutTree(TextChunkArray* chunks, TextLayoutState& state, const StyleRecord& parentStyle);
    virtual uint32_t LayoutOwnCharacters(TextChunkArray* chunks, TextLayoutState& state, const StyleRecord& style) = 0;

    const char* Text() const { return text; }

    uint8_t whiteSpaceMode;  // 1 collapse, 2 preserve; 0 before processing
    char* text;              // own character data, rewritten in place by the white-space processing
    uint32_t characterCount;
    // Characters of the enclosing text before this element's own (in layout order).
    uint32_t textOffset;
};

class TextPositioningElement : public TextContentElement {
public:
    TextPositioningElement(Document* document, const char* ownText, pugi::xml_node node, uint8_t type);
    ~TextPositioningElement() override;

    uint32_t Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) override;
    uint32_t ParseAttributes() override;
    bool NeedsOpacityLayer(const StyleRecord& computed, uint32_t* skip) override;
    uint32_t Bounds(Box* out, const AffineMatrix& matrix, const StyleRecord& style) override;
    uint32_t DrawnContentBounds(Box* out, const BoundsState& state) override;
    uint32_t DrawSelf(const AffineMatrix& matrix, const StyleRecord& computed) override;
    uint32_t PushAsClipPath(const AffineMatrix&, const StyleRecord&, bool) override { return 0; }
    uint32_t ResolveLengthLists(const StyleRecord& style) override;
    uint32_t LayoutOwnCharacters(TextChunkArray* chunks, TextLayoutState& state, const StyleRecord& style) override;

    // The text child draw of tspan, textPath and `a` inside text.
    uint32_t DrawTextChild(const AffineMatrix& matrix, const StyleRecord& parentStyle);
    // Pushes the element's glyphs into the current clip level.
    uint32_t PushGlyphRunAsClip(const AffineMatrix& matrix, const StyleRecord& style, bool* firstInLevel);

    LengthList lists[LIST_COUNT];
    PositionCursor cursors[LIST_COUNT];
    GrowArray<float> rotate;  // degrees
    Element* rotateSource;
    int32_t rotateOffset;
    GrowArray<TextGlyph> glyphs;
};

class TextElement : public TextPositioningElement {
public:
    TextElement(Document* document, const char* ownText, pugi::xml_node node);

    uint32_t Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) override;
    uint32_t DrawnBounds(Box* out, const BoundsState& state) override;
    uint32_t Bounds(Box* out, const AffineMatrix& matrix, const StyleRecord& style) override;
    uint32_t PushAsClipPath(const AffineMatrix& matrix, const StyleRecord& style, bool firstInLevel) override;
    uint32_t LayoutTree(TextChunkArray* chunks, TextLayoutState& state, const StyleRecord& parentStyle) override;

    // Makes the layout current for the effective text-anchor; 0 or the first error.
    uint32_t Layout(const StyleRecord& parentStyle);
    const Box& TextBounds() const { return bounds_; }
    bool IsEmpty() const { return empty_ != 0; }
    bool IsNested() const;

private:
    // layoutKey_ before the first layout and after a failed one.
    static const uint32_t kNoLayout = 0xFFFFFFFFu;

    uint32_t prepared_;
    uint32_t layoutKey_;  // the effective text-anchor of the last layout
    uint32_t empty_;
    Box bounds_;
};

class TspanElement : public TextPositioningElement {
public:
    TspanElement(Document* document, const char* ownText, pugi::xml_node node)
        : TextPositioningElement(document, ownText, node, ELEMENT_TSPAN) {}
};

// `a`: inside text like a tspan, outside text a group.
class AnchorElement : public TextPositioningElement {
public:
    AnchorElement(Document* document, const char* ownText, pugi::xml_node node)
        : TextPositioningElement(document, ownText, node, ELEMENT_A) {}
    uint32_t Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) override;
    uint32_t Bounds(Box* out, const AffineMatrix& matrix, const StyleRecord& style) override;
};

// The nearest ancestor of type text, or null.
TextElement* EnclosingTextElement(const Element* element);
// Whether a child takes part in its parent's text: a `text` without a text ancestor, or any other
// text content element with one.
bool TakesPartInText(const Element* child);

uint32_t ParseLengthListAttribute(TextPositioningElement* element, const char* value, uint32_t listIndex);
// White-space processing of a text element and its subtree, once, before its first layout; then
// every participating element's textOffset.
void PrepareTextContent(TextContentElement* element, uint8_t inheritedMode, uint32_t* previousWasSpace);
void CollapseWhiteSpace(TextContentElement* element, uint32_t* previousWasSpace);
void AssignTextOffsets(TextContentElement* element, uint32_t* counter);
// Characters of ancestor's subtree before element's own (element inside that subtree).
uint32_t TextCharacterOffset(const TextContentElement* ancestor, const TextContentElement* element);
// The x, y, dx or dy value of character i of the element, from its own list or an ancestor's.
bool AncestorPositionValue(TextPositioningElement* element, uint32_t listIndex, uint32_t characterIndex,
                           PositionCursor* cursor, float* value);
// The rotation of character i in radians.
float CharacterRotation(TextPositioningElement* element, uint32_t characterIndex);

#endif  // KARVANE_SVG_TEXT_CONTENT_H
