// Paint server element base.
#include "svg/paint_server.h"

// Paint servers start with their attributes unresolved, and the element type code alone answers
// both queries below.
PaintServerElement::PaintServerElement(Document* document, pugi::xml_node node, uint8_t type)
    : Element(document, node, type), prepared(0) {}

PaintServerElement::~PaintServerElement() = default;

bool PaintServerElement::DrawsChildren() const {
    return Type() == ELEMENT_PATTERN;
}

bool IsPaintServerType(uint8_t type) {
    // A new server type must be listed here, or this test rejects it.
    return type == ELEMENT_LINEAR_GRADIENT || type == ELEMENT_PATTERN || type == ELEMENT_RADIAL_GRADIENT ||
           type == ELEMENT_SOLID_COLOR;
}
