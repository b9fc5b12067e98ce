// The paint servers `pattern` and `solidColor`. In this edition a pattern paints opaque white
// wherever its tile would cover at least one device pixel in each direction (its content is not
// rendered); what it decides is whether to paint: the attributes and children inherited along
// xlink:href, the tile in user space, the negative-size error and the tile's pixel size. A
// `solidColor` paints its solid-color with its solid-opacity.
#ifndef KARVANE_SVG_PATTERN_H
#define KARVANE_SVG_PATTERN_H

#include <stdint.h>

#include "svg/affine_matrix.h"
#include "svg/length.h"
#include "svg/paint_server.h"

// One set of pattern attributes; 99 units mean unset.
struct PatternAttributes {
    uint8_t units;
    Length x;
    Length y;
    Length width;
    Length height;
    ViewportRect viewBox;
    AspectRatio preserveAspectRatio;
    uint32_t preserveAspectRatioSet;
    uint8_t contentUnits;
    AffineMatrix transform;
    uint32_t transformSet;
    const GrowArray<ContainerNode*>* children;  // null while no pattern with children was found

    PatternAttributes();
};

class PatternElement : public PaintServerElement {
public:
    PatternElement(Document* document, pugi::xml_node node);
    ~PatternElement() override;

    uint32_t Draw(const AffineMatrix&, const StyleRecord&) override { return 0; }
    uint32_t ParseAttributes() override;
    uint32_t ApplyPaint(bool isFill, const StyleRecord& style, const AffineMatrix& matrix, Element* element,
                        const ViewportRect& objectBoundingRect, PaintApplyResult& result) override;

    // Fills what is unset along the href chain, then from the defaults.
    void InheritAttributes(PatternAttributes* attributes);
    // The pattern the href names (resolved once), or null.
    PatternElement* Referenced();

    uint32_t busy;  // raised on each pattern of a chain while the chain is walked

private:
    // The tile (x, y, width, height) in the painted element's user space.
    uint32_t TileGeometry(float tile[4], PaintApplyResult& result, const StyleRecord& style, Element* element,
                          const ViewportRect& objectBoundingRect);
    uint32_t TileSizeInPixels(bool isFill, const float tile[4], const AffineMatrix& matrix, PaintApplyResult& result);

    PatternAttributes own_;
    PatternAttributes resolved_;
    const char* href_;
    PatternElement* referenced_;
    VGPaint paint_;
};

class SolidColorElement : public PaintServerElement {
public:
    SolidColorElement(Document* document, pugi::xml_node node);

    uint32_t Draw(const AffineMatrix&, const StyleRecord&) override { return 0; }
    uint32_t ApplyPaint(bool isFill, const StyleRecord& style, const AffineMatrix& matrix, Element* element,
                        const ViewportRect& objectBoundingRect, PaintApplyResult& result) override;

private:
    RgbaColor color_;
};

#endif  // KARVANE_SVG_PATTERN_H
