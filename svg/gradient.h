// The gradient paint servers `linearGradient` and `radialGradient` with their `stop` children.
// In this edition a gradient paints as a solid colour, its first stop's colour and opacity; what
// it still decides is whether and with which colour an element is painted: the attributes and
// stops inherited along xlink:href, the objectBoundingBox test and the radial radius check.
// Also the units keyword parser that clip paths and patterns share.
#ifndef KARVANE_SVG_GRADIENT_H
#define KARVANE_SVG_GRADIENT_H

#include <stdint.h>

#include "svg/affine_matrix.h"
#include "svg/grow_array.h"
#include "svg/length.h"
#include "svg/paint_server.h"

enum UnitsCode : uint8_t {
    UNITS_USER_SPACE_ON_USE = 0,
    UNITS_OBJECT_BOUNDING_BOX = 1,
    UNITS_UNSET = 99,
};

enum SpreadCode : uint8_t {
    SPREAD_PAD = 0,
    SPREAD_REFLECT = 1,
    SPREAD_REPEAT = 2,
    SPREAD_UNSET = 99,
};

// "userSpaceOnUse" 0 and "objectBoundingBox" 1, each a prefix of the text after blanks; false
// (value left alone) for anything else.
bool ParseUnits(const char* text, uint8_t* out);

// The effective attributes collected along a gradient's href chain.
struct GradientAttributes {
    uint8_t units;
    uint8_t spread;
    AffineMatrix transform;
    uint32_t transformSet;
    const GrowArray<ContainerNode*>* stops;  // the child array that holds the stops, or null
};

class GradientElement : public PaintServerElement {
public:
    GradientElement(Document* document, pugi::xml_node node, uint8_t type);
    ~GradientElement() override;

    uint32_t Draw(const AffineMatrix&, const StyleRecord&) override { return 0; }
    uint32_t ParseAttributes() override;
    uint32_t ApplyPaint(bool isFill, const StyleRecord& style, const AffineMatrix& matrix, Element* element,
                        const ViewportRect& objectBoundingRect, PaintApplyResult& result) override;
    // Checks the geometry the paint would use: 0, or 6 for a document error.
    virtual uint32_t PrepareGeometry(const GradientAttributes& attributes, const StyleRecord& style, Element* element,
                                     const ViewportRect& objectBoundingRect) = 0;

    // Fills what is unset along the href chain (followed while units, spread or transform is
    // missing), then from the defaults.
    void InheritAttributes(GradientAttributes* attributes);
    // The gradient the href names (resolved once), or null.
    GradientElement* Referenced();

    uint32_t busy;  // raised on each gradient of a chain while the chain is walked

private:
    uint32_t CreatePaint(const GradientAttributes& attributes);
    uint32_t ApplyStops(const GrowArray<ContainerNode*>& stops);

    uint8_t colorInterpolation_;
    const char* href_;
    GradientElement* referenced_;
    VGPaint paint_;
    AffineMatrix paintMatrix_;
    uint8_t units_;
    uint8_t spread_;
    AffineMatrix gradientTransform_;
    uint32_t transformSet_;
    uint32_t hasStops_;
};

class LinearGradientElement : public GradientElement {
public:
    LinearGradientElement(Document* document, pugi::xml_node node);
    uint32_t ParseAttributes() override;
    uint32_t PrepareGeometry(const GradientAttributes&, const StyleRecord&, Element*, const ViewportRect&) override {
        return 0;
    }

private:
    Length x1_, y1_, x2_, y2_;
};

class RadialGradientElement : public GradientElement {
public:
    RadialGradientElement(Document* document, pugi::xml_node node);
    uint32_t ParseAttributes() override;
    uint32_t PrepareGeometry(const GradientAttributes& attributes, const StyleRecord& style, Element* element,
                             const ViewportRect& objectBoundingRect) override;
    // cx, cy, r, fx, fy along the chain of radial gradients; unset cx, cy, r become 50%, unset
    // fx, fy the resulting cx, cy.
    void InheritGeometry(Length lengths[5]);

private:
    Length lengths_[5];  // cx, cy, r, fx, fy
};

class StopElement : public Element {
public:
    StopElement(Document* document, pugi::xml_node node);
    uint32_t ParseAttributes() override;
    float Offset() const { return offset_; }
    // stop-color with stop-opacity, resolved at the first call.
    RgbaColor Color();

private:
    float offset_;
    RgbaColor color_;
    uint32_t colorResolved_;
};

#endif  // KARVANE_SVG_GRADIENT_H
