// Text content elements: construction, positioning attributes, white-space processing, character
// offsets, positioning-value and rotation lookups, and the draw of text children.
#include "svg/text_content.h"

#include "svg/attributes.h"
#include "svg/containers.h"
#include "svg/document.h"
#include "svg/font_face.h"
#include "svg/svg_alloc.h"

namespace {

// Subtracted from the accumulated bytes of a sequence of 1 to 6 bytes.
const uint32_t kUtf8Offsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
const uint32_t kMaxUtf8SequenceLength = 6;

const uint32_t kInitialLengthListCapacity = 16;

// The characters of text[0, byteLength) (a value of 0 ends the text).
uint32_t CountCharacters(const char* text, uint32_t byteLength, unsigned char* lastByte) {
    // lastByte is written once per character, so it keeps the caller's value when there are none;
    // both callers start it at 0.
    uint32_t count = 0;
    uint32_t offset = 0;
    while (offset < byteLength) {
        uint32_t value = 0;
        const uint32_t length = Utf8Next(text, byteLength, offset, &value);
        if (value == 0) break;
        *lastByte = static_cast<unsigned char>(text[offset + length - 1]);
        offset += length;
        count++;
    }
    return count;
}

uint32_t TextByteLength(const char* text) {
    if (text == nullptr) return 0;
    const uint64_t length = SysStrlen(text);
    return length > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(length);
}

}  // namespace

// Adds each byte to 64 times the running total, marker bits included, then takes the markers off
// with one constant per length. For E2 82 AC the total is 934188; less 0xE2080 (925824) that is
// 8364, U+20AC. The length comes from the continuation bytes that follow, not from the lead byte.
// The caller must pass offset < byteLength, since bytes[offset] is read unconditionally.
uint32_t Utf8Next(const char* text, uint32_t byteLength, uint32_t offset, uint32_t* value) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    uint32_t accumulated = bytes[offset];
    uint32_t length = 1;
    // Longer runs of continuation bytes start characters of their own, so the decoding never
    // indexes past its six constants.
    while (offset + length < byteLength && length < kMaxUtf8SequenceLength &&
           (bytes[offset + length] & 0xC0u) == 0x80u) {
        accumulated = accumulated * 64u + bytes[offset + length];
        length++;
    }
    *value = accumulated - kUtf8Offsets[length - 1];
    return length;
}

// ---- Classes -------------------------------------------------------------------------------------

TextContentElement::TextContentElement(Document* document, pugi::xml_node node, uint8_t type, const char* ownText)
    : GraphicElement(document, node, type),
      whiteSpaceMode(0),
      // The character data lives in the parsed XML, which the processing may rewrite in place.
      text(ownText != nullptr && ownText[0] != '\0' ? const_cast<char*>(ownText) : nullptr),
      characterCount(0),
      textOffset(0) {}

// Each cursor starts at the element itself, so AncestorPositionValue tries its own list first. A
// rotateOffset of -1 means CharacterRotation has not yet searched the ancestors.
TextPositioningElement::TextPositioningElement(Document* document, const char* ownText, pugi::xml_node node,
                                               uint8_t type)
    : TextContentElement(document, node, type, ownText), rotateSource(nullptr), rotateOffset(-1) {
    for (uint32_t i = 0; i < LIST_COUNT; i++) {
        lists[i].entries.Init();
        lists[i].needsResolution = 0;
        cursors[i].source = this;
        cursors[i].offset = 0;
    }
    rotate.Init();
    glyphs.Init();
}

TextPositioningElement::~TextPositioningElement() {
    for (uint32_t i = 0; i < LIST_COUNT; i++) lists[i].entries.Free();
    rotate.Free();
    glyphs.Free();
}

TextElement::TextElement(Document* document, const char* ownText, pugi::xml_node node)
    : TextPositioningElement(document, ownText, node, ELEMENT_TEXT),
      prepared_(0),
      layoutKey_(kNoLayout),
      empty_(0),
      bounds_(EmptyBox()) {}

bool TextElement::IsNested() const {
    return EnclosingTextElement(this) != nullptr;
}

// The walk starts at the parent, so a text element does not find itself; IsNested relies on that.
TextElement* EnclosingTextElement(const Element* element) {
    for (const Element* e = element->ParentElement(); e != nullptr; e = e->ParentElement()) {
        if (e->Type() == ELEMENT_TEXT) return static_cast<TextElement*>(const_cast<Element*>(e));
    }
    return nullptr;
}

// Accepts an outermost text element, or another text-accepting element below a text; a text nested
// in a text is left out. Preparing, numbering and position lookup share this test so that they
// cover the same elements.
bool TakesPartInText(const Element* child) {
    if (!child->AcceptsText()) return false;
    const bool inText = EnclosingTextElement(child) != nullptr;
    return child->Type() == ELEMENT_TEXT ? !inText : inText;
}

// ---- Attributes ----------------------------------------------------------------------------------

uint32_t ParseLengthListAttribute(TextPositioningElement* element, const char* value, uint32_t listIndex) {
    LengthList& list = element->lists[listIndex];
    list.entries.count = 0;
    if (value == nullptr || value[0] == '\0') {
        list.needsResolution = 0;
        return 0;
    }
    list.entries.Free();
    if (!list.entries.Reserve(kInitialLengthListCapacity)) {
        list.entries.error = QUOR_ERR_OUT_OF_MEMORY;
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    uint32_t result = 0;
    const char* p = value;
    uint64_t remaining = SysStrlen(value);
    while (!AtTextEnd(p, remaining)) {
        const char* start = p;
        Length length;
        p = ParseLength(p, &remaining, &length, true);
        p = SkipSpacesAndChar(p, &remaining, ',');
        // A lone sign gives a length without consuming anything: that ends the list too.
        if (!length.IsSet() || p == start) break;
        if (!list.entries.Append(length)) {
            result = list.entries.TakeError();
            break;
        }
    }
    // The entries still carry their units here; ResolveLengthLists converts them once a font size
    // is known.
    list.needsResolution = 1;
    return result;
}

// kNames must follow the order of the list indices, as i selects both the attribute and the list.
// An error returns at once, before the base class has parsed its attributes.
uint32_t TextPositioningElement::ParseAttributes() {
    static const char* const kNames[LIST_COUNT] = {"x", "y", "dx", "dy"};
    for (uint32_t i = 0; i < LIST_COUNT; i++) {
        uint32_t error = ParseLengthListAttribute(this, Attribute(kNames[i]), i);
        if (error != 0) return error;
    }
    uint32_t error = ParseNumberList(Attribute("rotate"), ',', &rotate);
    if (error != 0) return error;
    return Element::ParseAttributes();
}

// Converts in place, once per parse: with needsResolution cleared, a later call with another font
// size changes nothing. Run it before looking values up, because AncestorPositionValue returns the
// stored number without checking its unit.
uint32_t TextPositioningElement::ResolveLengthLists(const StyleRecord& style) {
    for (uint32_t i = 0; i < LIST_COUNT; i++) {
        LengthList& list = lists[i];
        if (list.needsResolution == 0) continue;
        const uint32_t axis = (i == LIST_X || i == LIST_DX) ? 2 : 3;
        for (uint32_t k = 0; k < list.entries.count; k++) {
            const float pixels = LengthToUser(list.entries.data[k], *style.FontSize(), axis);
            list.entries.data[k].Set(LENGTH_UNIT_PX, pixels);
        }
        list.needsResolution = 0;
    }
    return 0;
}

// ---- White space ---------------------------------------------------------------------------------

void CollapseWhiteSpace(TextContentElement* element, uint32_t* previousWasSpace) {
    // Rewrites the text in place; write never passes read, so no byte is lost before it is read.
    // For "a", blank, line feed, tab, blank, "b", the first pass leaves three blanks between the
    // letters and the second leaves one, giving a characterCount of 3. If *previousWasSpace is set
    // on entry, a leading space goes too, which joins runs across element borders.
    char* text = element->text;
    if (text == nullptr) {
        element->characterCount = 0;
        return;
    }
    // Line feeds go, tabs become blanks.
    uint32_t write = 0;
    for (uint32_t read = 0; text[read] != '\0'; read++) {
        const char c = text[read];
        if (c == '\n') continue;
        text[write++] = c == '\t' ? ' ' : c;
    }
    text[write] = '\0';
    // A space character after a space character goes; the first of a run stays.
    const uint32_t length = write;
    bool previous = *previousWasSpace != 0;
    bool lastWasSpace = previous;
    write = 0;
    for (uint32_t read = 0; read < length; read++) {
        const bool space = IsWordSpaceByte(static_cast<unsigned char>(text[read]));
        lastWasSpace = space;
        if (space && previous) continue;
        text[write++] = text[read];
        previous = space;
    }
    text[write] = '\0';
    unsigned char lastByte = 0;
    element->characterCount = CountCharacters(text, write, &lastByte);
    // An element with no text, or with line feeds alone, must not break a run of spaces that
    // continues around it, so it leaves the flag as it was.
    if (length != 0) *previousWasSpace = lastWasSpace ? 1u : 0u;
}

// Handles the element's own text first and then its children in order, so the space flag describes
// the text just before. The element's own white-space value overrides inheritedMode and is passed
// down in its place.
void PrepareTextContent(TextContentElement* element, uint8_t inheritedMode, uint32_t* previousWasSpace) {
    const StyleRecord& specified = element->Style();
    uint8_t mode = specified.IsSet(STYLE_WHITE_SPACE) ? specified.WhiteSpace() : inheritedMode;
    if (mode == WHITE_SPACE_PRESERVE) {
        char* text = element->text;
        const uint32_t length = TextByteLength(text);
        for (uint32_t i = 0; i < length; i++) {
            // One byte replaces one byte, so the length taken above stays valid.
            if (text[i] == '\t' || text[i] == '\n') text[i] = ' ';
        }
        unsigned char lastByte = 0;
        element->characterCount = length != 0 ? CountCharacters(text, length, &lastByte) : 0;
        if (element->characterCount != 0) *previousWasSpace = IsWordSpaceByte(lastByte) ? 1u : 0u;
    } else {
        // Nothing set anywhere (0) collapses.
        if (mode != WHITE_SPACE_COLLAPSE) mode = WHITE_SPACE_COLLAPSE;
        CollapseWhiteSpace(element, previousWasSpace);
    }
    element->whiteSpaceMode = mode;
    for (uint32_t i = 0; i < element->ChildCount(); i++) {
        Element* child = element->ChildElement(i);
        if (!child->AcceptsText()) continue;
        const StyleRecord& childStyle = child->Style();
        // A hidden child is skipped with its whole subtree: its text is not rewritten and cannot
        // change the space flag.
        if (childStyle.IsSet(STYLE_DISPLAY) && childStyle.Display() == DISPLAY_NONE) continue;
        if (!TakesPartInText(child)) continue;
        PrepareTextContent(static_cast<TextContentElement*>(child), mode, previousWasSpace);
    }
}

// Needs the counts set by PrepareTextContent, and walks in the same order. From a counter of 0, a
// text of 5 characters with two childless children of 3 and 4 gets offsets 0, 5 and 8, and the
// counter ends at 12.
void AssignTextOffsets(TextContentElement* element, uint32_t* counter) {
    element->textOffset = *counter;
    *counter += element->characterCount;
    for (uint32_t i = 0; i < element->ChildCount(); i++) {
        Element* child = element->ChildElement(i);
        if (!TakesPartInText(child)) continue;
        AssignTextOffsets(static_cast<TextContentElement*>(child), counter);
    }
}

// ---- Positioning values --------------------------------------------------------------------------

uint32_t TextCharacterOffset(const TextContentElement* ancestor, const TextContentElement* element) {
    // Offsets count in layout order over the whole text, so the characters between an ancestor's
    // first one and an element inside its subtree are the difference of the two.
    return element->textOffset >= ancestor->textOffset ? element->textOffset - ancestor->textOffset : 0;
}

// Tries the cursor's current list, then climbs to the nearest ancestor list that reaches the
// character. The index is shifted by the characters before the element: with an offset of 5 and 8
// entries, character 2 takes entry 7, while character 3 would need entry 8 and the search climbs
// on. The cursor moves only outwards, so ask for characters in ascending order; a list once passed
// over is not tried again.
bool AncestorPositionValue(TextPositioningElement* element, uint32_t listIndex, uint32_t characterIndex,
                           PositionCursor* cursor, float* value) {
    if (cursor->source == nullptr || !cursor->source->AcceptsText()) return false;
    TextPositioningElement* source = static_cast<TextPositioningElement*>(cursor->source);
    // Added in 64 bits so that the sum cannot wrap back into the list.
    const uint64_t k = static_cast<uint64_t>(cursor->offset) + characterIndex;
    const GrowArray<Length>& own = source->lists[listIndex].entries;
    if (k < own.count) {
        *value = own.data[k].Value();
        return true;
    }
    for (Element* ancestor = source->ParentElement(); ancestor != nullptr; ancestor = ancestor->ParentElement()) {
        if (!ancestor->AcceptsText()) {
            // Later calls fail at once.
            cursor->source = ancestor;
            return false;
        }
        if (!TakesPartInText(ancestor)) continue;
        TextPositioningElement* candidate = static_cast<TextPositioningElement*>(ancestor);
        const GrowArray<Length>& list = candidate->lists[listIndex].entries;
        // The offset can only raise the index, so a list already too short is skipped early.
        if (list.count == 0 || characterIndex >= list.count) continue;
        const uint32_t offset = TextCharacterOffset(candidate, element);
        if (static_cast<uint64_t>(offset) + characterIndex < list.count) {
            *value = list.data[offset + characterIndex].Value();
            cursor->source = candidate;
            cursor->offset = offset;
            return true;
        }
    }
    // No list reaches this character; the null source makes later calls return false without
    // climbing again.
    cursor->source = nullptr;
    return false;
}

// Gives radians from the element's own list or, without one, the nearest ancestor's. Unlike
// positions, the last value repeats past the end: for "10 20 30", character 5 turns by 30 degrees,
// about 0.524. The ancestor's offset is cached, so text offsets must be assigned before the first
// call.
float CharacterRotation(TextPositioningElement* element, uint32_t characterIndex) {
    const float kDegreesToRadians = 0.017453292f;
    if (element->rotate.count != 0) {
        const uint32_t last = element->rotate.count - 1;
        return element->rotate.data[characterIndex < last ? characterIndex : last] * kDegreesToRadians;
    }
    if (element->rotateOffset < 0) {
        // Set before the search so that finding no list is remembered too; rotateSource then stays
        // null and later calls return 0.
        element->rotateOffset = 0;
        for (Element* ancestor = element->ParentElement(); ancestor != nullptr && ancestor->AcceptsText();
             ancestor = ancestor->ParentElement()) {
            TextPositioningElement* candidate = static_cast<TextPositioningElement*>(ancestor);
            if (candidate->rotate.count == 0) continue;
            element->rotateSource = candidate;
            const uint32_t offset = TextCharacterOffset(candidate, element);
            // Clamped because the field is signed and a negative value would start the search
            // again.
            element->rotateOffset = offset > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(offset);
            break;
        }
    }
    if (element->rotateSource == nullptr) return 0.0f;
    const GrowArray<float>& list = static_cast<TextPositioningElement*>(element->rotateSource)->rotate;
    const uint64_t at = static_cast<uint64_t>(element->rotateOffset) + characterIndex;
    // The search accepted a source only if it had entries, so count - 1 does not wrap.
    const uint64_t last = list.count - 1;
    return list.data[at < last ? at : last] * kDegreesToRadians;
}

// ---- Drawing of text children --------------------------------------------------------------------

uint32_t TextPositioningElement::DrawTextChild(const AffineMatrix& matrix, const StyleRecord& parentStyle) {
    const bool inText = EnclosingTextElement(this) != nullptr;
    // A text inside a text draws nothing, nor does another element type outside one; both return
    // 0, as success does.
    if (Type() == ELEMENT_TEXT ? inText : !inText) return 0;
    // Glyph positions are already in the text's user space.
    MutableTransform()->SetIdentity();
    return Element::Draw(matrix, parentStyle);
}

uint32_t TextPositioningElement::Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) {
    return DrawTextChild(matrix, parentStyle);
}

bool TextPositioningElement::NeedsOpacityLayer(const StyleRecord& computed, uint32_t* skip) {
    if (ChildCount() > 0) return NeedsGroupOpacityLayer(computed, skip);
    return NeedsPaintOpacityLayer(computed, skip);
}

// Inside a text the anchor draws as part of it. Elsewhere it must take the Element path, since
// DrawTextChild would return without drawing.
uint32_t AnchorElement::Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) {
    if (EnclosingTextElement(this) != nullptr) return DrawTextChild(matrix, parentStyle);
    return Element::Draw(matrix, parentStyle);
}

// Branches on the same test as Draw, so the box matches the way the anchor is drawn.
uint32_t AnchorElement::Bounds(Box* out, const AffineMatrix& matrix, const StyleRecord& style) {
    if (EnclosingTextElement(this) != nullptr) return TextPositioningElement::Bounds(out, matrix, style);
    return Element::Bounds(out, matrix, style);
}
