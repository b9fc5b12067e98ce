// The `use` element: draws (and measures) another element of the document in place, moved by
// its x and y after its own transform, with its width and height passed to a referenced `svg`
// or `symbol`. Nothing is copied: for the length of one operation the referenced element is
// listed as the last child of the `use` and its parent link names the `use`, so styles inherit
// from the `use`; everything is put back before the operation returns.
#ifndef KARVANE_SVG_USE_ELEMENT_H
#define KARVANE_SVG_USE_ELEMENT_H

#include <stdint.h>

#include "svg/element.h"
#include "svg/length.h"

class UseElement : public Element {
public:
    UseElement(Document* document, pugi::xml_node node);

    uint32_t Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) override;
    bool IsGraphic() const override { return true; }
    uint32_t DrawnBounds(Box* out, const BoundsState& state) override;
    uint32_t ParseAttributes() override;
    bool NeedsOpacityLayer(const StyleRecord& computed, uint32_t* skip) override;
    uint32_t BoundsInParent(Box* out, const AffineMatrix& matrix, const StyleRecord& style) override;

    // The element the href names (any type), looked up again, with a warning, for as long as it
    // cannot be found.
    Element* ReferencedElement();
    // x and y converted against the nearest viewport, as a translation.
    AffineMatrix Offset(const Length& fontSize) const;
    // Unset when the `use` does not give them.
    const Length& WidthLength() const { return width_; }
    const Length& HeightLength() const { return height_; }

private:
    enum Operation : uint8_t { OPERATION_DRAW, OPERATION_BOUNDS_IN_PARENT, OPERATION_DRAWN_BOUNDS };
    struct OperationArguments {
        const AffineMatrix* matrix;
        const StyleRecord* style;
        const BoundsState* state;
        Box* out;
    };

    uint32_t Instantiate(Operation operation, const OperationArguments& arguments);
    uint32_t RunBase(Operation operation, const OperationArguments& arguments);

    const char* href_;
    Element* referenced_;
    Length x_;
    Length y_;
    Length width_;
    Length height_;
    uint32_t drawing_;
    uint32_t measuring_;
};

#endif  // KARVANE_SVG_USE_ELEMENT_H
