// The abstract base of the elements a fill or stroke references with url(#id): gradients,
// pattern and solidColor. It adds the paint operation the shape and text code call, and the
// flag that lets each server resolve its own attributes once.
#ifndef KARVANE_SVG_PAINT_SERVER_H
#define KARVANE_SVG_PAINT_SERVER_H

#include <stdint.h>

#include "svg/element.h"

// What a paint server reports back to the element it paints.
struct PaintApplyResult {
    uint32_t error;       // library result code
    uint32_t handled;     // 0: the server cannot be used for this element, try the fallback
    uint32_t notPainted;  // 1: nothing to paint in this mode, without a message
    uint32_t reason;      // why the server failed (PaintFailReason)
};

enum PaintFailReason : uint32_t {
    PAINT_FAIL_NONE = 0,
    PAINT_FAIL_GRADIENT_NO_BBOX = 1,
    PAINT_FAIL_PATTERN_NO_BBOX = 2,
    PAINT_FAIL_GRADIENT_NO_STOPS = 3,
    PAINT_FAIL_PATTERN_EMPTY_TILE = 4,
    PAINT_FAIL_PATTERN_NO_CHILDREN = 5,
};

class PaintServerElement : public Element {
public:
    PaintServerElement(Document* document, pugi::xml_node node, uint8_t type);
    ~PaintServerElement() override;

    // Of all paint servers only a pattern draws children.
    bool DrawsChildren() const override;

    // Sets up the document's fill or stroke paint for drawing `element` with this server.
    virtual uint32_t ApplyPaint(bool isFill, const StyleRecord& style, const AffineMatrix& matrix, Element* element,
                                const ViewportRect& objectBoundingRect, PaintApplyResult& result) = 0;

    uint32_t CallApplyPaint(bool isFill, const StyleRecord& style, const AffineMatrix& matrix, Element* element,
                            const ViewportRect& objectBoundingRect, PaintApplyResult& result) {
        return ApplyPaint(isFill, style, matrix, element, objectBoundingRect, result);
    }

    // 1 once the server has resolved its attributes.
    uint32_t prepared;
};

// True for the element types a fill or stroke url may reference.
bool IsPaintServerType(uint8_t type);

#endif  // KARVANE_SVG_PAINT_SERVER_H
