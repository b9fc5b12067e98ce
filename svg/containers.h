// The structural containers: `defs` hides its subtree, `g` groups, `switch` draws its first
// child whose conditions pass, `svg` establishes a viewport (and, as the outermost element, is
// the entry of a document draw), `symbol` draws only when a `use` instantiates it, and `a`
// outside text groups like `g`. The traversal itself is the element base's.
#ifndef KARVANE_SVG_CONTAINERS_H
#define KARVANE_SVG_CONTAINERS_H

#include <stdint.h>

#include "svg/element.h"

enum OverflowCode : uint8_t {
    OVERFLOW_INHERIT = 0,
    OVERFLOW_AUTO = 1,
    OVERFLOW_VISIBLE = 2,
    OVERFLOW_HIDDEN = 3,
    OVERFLOW_SCROLL = 4,
};

// Groups cannot fold their opacity into paints: any fractional opacity needs a layer.
bool NeedsGroupOpacityLayer(const StyleRecord& style, uint32_t* skip);

// Four numbers (blanks and one optional comma before each) into a rectangle; invalid otherwise.
void ParseViewBox(const char* text, ViewportRect* out);
bool ParseOverflow(const char* text, uint8_t* out);
// The element's x, y, width and height attributes, each parsed into its length when present
// (svg, use and pattern).
void ParsePlacementLengths(const Element* element, Length* x, Length* y, Length* width, Length* height);

class DefsElement : public Element {
public:
    DefsElement(Document* document, pugi::xml_node node) : Element(document, node, ELEMENT_DEFS) {}
    uint32_t Draw(const AffineMatrix&, const StyleRecord&) override { return 0; }
    bool DrawsChildren() const override { return false; }
};

class GroupElement : public Element {
public:
    GroupElement(Document* document, pugi::xml_node node) : Element(document, node, ELEMENT_G) {}
    bool IsGraphic() const override { return true; }
    bool NeedsOpacityLayer(const StyleRecord& computed, uint32_t* skip) override {
        return NeedsGroupOpacityLayer(computed, skip);
    }
};

class SwitchElement : public Element {
public:
    // The same type id as `g`.
    SwitchElement(Document* document, pugi::xml_node node) : Element(document, node, ELEMENT_G) {}
    uint32_t Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) override;
    bool IsGraphic() const override { return true; }
    bool NeedsOpacityLayer(const StyleRecord& computed, uint32_t* skip) override {
        return NeedsGroupOpacityLayer(computed, skip);
    }
    // Writes display none into every child except the first one whose conditions pass.
    void SelectChild();
};

class SvgElement : public Element {
public:
    SvgElement(Document* document, pugi::xml_node node);

    uint32_t Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) override;
    bool IsGraphic() const override { return true; }
    uint32_t DrawnBounds(Box* out, const BoundsState& state) override;
    const ViewportRect* ViewportRecord() const override { return &viewport_; }
    uint32_t ParseAttributes() override;
    bool NeedsOpacityLayer(const StyleRecord& computed, uint32_t* skip) override {
        return NeedsGroupOpacityLayer(computed, skip);
    }
    uint32_t BoundsInParent(Box* out, const AffineMatrix& matrix, const StyleRecord& style) override;

    // Outermost element, at load: makes the viewBox valid from width and height when it is not.
    void ComputeIntrinsicViewport(const StyleRecord& style);
    const AspectRatio& PreserveAspectRatio() const { return preserveAspectRatio_; }
    const ViewportRect& ViewBox() const { return viewBox_; }
    // Nested element: sets the viewport field and the transform; the viewport rectangle in the
    // parent's user space.
    void ComputeViewport(ViewportRect* out, const StyleRecord& style);
    // Outermost element: draws the document with its viewBox fitted into the viewport. The
    // traversal starts from deviceMatrix (user space of the surface's pixels to device space).
    uint32_t DrawDocument(const ViewportRect& viewBox, const ViewportRect& viewport, const AspectRatio& aspect,
                          const AffineMatrix& deviceMatrix);

private:
    ViewportRect viewBox_;
    AspectRatio preserveAspectRatio_;
    Length x_;
    Length y_;
    Length width_;
    Length height_;
    ViewportRect viewport_;
    uint8_t overflow_;
};

class SymbolElement : public Element {
public:
    SymbolElement(Document* document, pugi::xml_node node);

    uint32_t Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) override;
    bool IsGraphic() const override;
    uint32_t DrawnBounds(Box* out, const BoundsState& state) override;
    const ViewportRect* ViewportRecord() const override { return &viewBox_; }
    uint32_t ParseAttributes() override;
    bool NeedsOpacityLayer(const StyleRecord& computed, uint32_t* skip) override {
        return NeedsGroupOpacityLayer(computed, skip);
    }
    uint32_t BoundsInParent(Box* out, const AffineMatrix& matrix, const StyleRecord& style) override;

    // Sized by the instantiating `use` (its width and height, else 100%); sets the transform.
    void ComputeViewport(const StyleRecord& style, float* width, float* height);

private:
    bool UnderUse() const;

    ViewportRect viewBox_;
    AspectRatio preserveAspectRatio_;
    uint8_t overflow_;
};

#endif  // KARVANE_SVG_CONTAINERS_H
