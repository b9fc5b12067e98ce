// The bases of the elements that produce pixels themselves (shapes and text), the paint set-up
// they share (visibility of fill and stroke, colours, currentColor, paint servers and their
// fallbacks, opacity folded into the paint alpha), stroke-aware boxes and non-scaling strokes;
// and the shape base that owns the engine path, builds it once and draws it.
#ifndef KARVANE_SVG_GRAPHIC_ELEMENT_H
#define KARVANE_SVG_GRAPHIC_ELEMENT_H

#include <stdint.h>

#include "engine/base/openvg.h"
#include "svg/element.h"
#include "svg/paint_server.h"

// Opacities and alphas below this draw nothing.
const float kMinVisibleOpacity = 0.00390625f;

class GraphicElement : public Element {
public:
    GraphicElement(Document* document, pugi::xml_node node, uint8_t type) : Element(document, node, type) {}
    ~GraphicElement() override = default;

    bool IsGraphic() const override { return true; }
    // Adds the element's outline to the clip stack under matrix.
    virtual uint32_t PushAsClipPath(const AffineMatrix& matrix, const StyleRecord& style, bool firstInLevel) = 0;
};

class ShapeElement : public GraphicElement {
public:
    ShapeElement(Document* document, pugi::xml_node node, uint8_t type);
    ~ShapeElement() override;

    bool NeedsOpacityLayer(const StyleRecord& computed, uint32_t* skip) override;
    uint32_t Bounds(Box* out, const AffineMatrix& matrix, const StyleRecord& style) override;
    uint32_t DrawnContentBounds(Box* out, const BoundsState& state) override;
    bool DrawsChildren() const override { return false; }
    uint32_t DrawSelf(const AffineMatrix& matrix, const StyleRecord& computed) override;
    uint32_t PushAsClipPath(const AffineMatrix& matrix, const StyleRecord& style, bool firstInLevel) override;
    // Appends the shape's segments to a fresh path.
    virtual uint32_t BuildGeometry(VGPath path, const StyleRecord& style) = 0;

    // Creates the path and builds the geometry; on failure no path is left behind.
    uint32_t BuildPath(const StyleRecord& style);
    // The path, built on first use.
    uint32_t Path(const StyleRecord& style, VGPath* out);
    // Bounding rectangle in user space, invalid until the geometry is built.
    const ViewportRect& PathBoundsRect() const { return bounds_; }

private:
    VGPath path_;
    ViewportRect bounds_;
};

// Saved state of one stroke pass with vector-effect non-scaling-stroke.
struct NonScalingStrokeState {
    AffineMatrix savedPathMatrix;
    AffineMatrix savedStrokePaintMatrix;
    float savedLineWidth;
    uint32_t similarity;
    VGPath temporaryPath;
};

// The clip-rule the element sets itself (0 when it does not, 1 evenodd, 2 nonzero).
uint8_t ElementClipRule(const Element* element);

// Whether an element that paints itself needs a layer for the computed opacity: only when both
// fill and stroke show (one paint alone carries the opacity in its alpha). *skip becomes 1 when
// nothing shows at all.
bool NeedsPaintOpacityLayer(const StyleRecord& computed, uint32_t* skip);

// Whether fill and stroke would put anything on the surface; returns strokeVisible.
bool FillStrokeVisible(const StyleRecord& style, bool* fillVisible, bool* strokeVisible);

// Sets the document paints for the requested modes (VG_FILL_PATH and / or VG_STROKE_PATH);
// *appliedModes receives the modes that are ready to draw.
uint32_t ApplyPaints(Element* element, const StyleRecord& style, const AffineMatrix& matrix,
                     const ViewportRect& objectBoundingRect, VGbitfield modes, VGbitfield* appliedModes);
PaintApplyResult ApplyPaintServer(Element* element, const StyleRecord& style, const AffineMatrix& matrix,
                                  const ViewportRect& objectBoundingRect, bool isFill);
bool ApplyFallbackPaint(Element* element, const StyleRecord& style, bool isFill);

// Grows the box by the stroke's reach and maps it by the matrix.
void StrokeExpandedBox(Box* out, const Box& box, const AffineMatrix& matrix, uint8_t cap, uint8_t join, float width,
                       float miterLimit);
// The user-space path box on entry, the surface box with the stroke on return.
uint32_t StrokedPathBounds(Box* box, VGPath path, const StyleRecord& style, const AffineMatrix& matrix);

uint32_t BeginNonScalingStroke(ShapeElement* shape, NonScalingStrokeState* state, VGbitfield* appliedModes,
                               const AffineMatrix& matrix);
void EndNonScalingStroke(const NonScalingStrokeState& state);

// Test hook: false makes every shape draw measure its object bounding box, as once before any
// paint server asked for it.
void ShapeBoxOnlyForServersSet(bool onlyForServers);

#endif  // KARVANE_SVG_GRAPHIC_ELEMENT_H
