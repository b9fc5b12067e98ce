// The base class of every SVG element: the XML node, the element kind, the owner document, the
// element's own transform, its specified style and its conditional-processing texts; the parse
// of the `style` attribute and of the presentation attributes; the draw traversal that resolves
// styles, composes transforms, pushes clips, renders group opacity through an offscreen layer
// and lets each element draw itself and its children.
#ifndef KARVANE_SVG_ELEMENT_H
#define KARVANE_SVG_ELEMENT_H

#include <stdint.h>

#include <pugixml.hpp>

#include "engine/base/openvg.h"
#include "svg/affine_matrix.h"
#include "svg/bounds.h"
#include "svg/color.h"
#include "svg/grow_array.h"
#include "svg/length.h"
#include "svg/node_tree.h"
#include "svg/style_record.h"

class Document;
class PathTokenizer;
class SvgHost;
struct EngineCapabilities;

// Element kinds in alphabetical order of the tags; also the index of the tag-name table.
enum ElementType : uint8_t {
    ELEMENT_A = 0,
    ELEMENT_CIRCLE = 1,
    ELEMENT_CLIP_PATH = 2,
    ELEMENT_DEFS = 3,
    ELEMENT_DESC = 4,
    ELEMENT_ELLIPSE = 5,
    ELEMENT_FILTER = 6,
    ELEMENT_FE_BLEND = 7,
    ELEMENT_FE_COLOR_MATRIX = 8,
    ELEMENT_FE_COMPONENT_TRANSFER = 9,
    ELEMENT_FE_COMPOSITE = 10,
    ELEMENT_FE_CONVOLVE_MATRIX = 11,
    ELEMENT_FE_DIFFUSE_LIGHTING = 12,
    ELEMENT_FE_DISPLACEMENT_MAP = 13,
    ELEMENT_FE_DISTANT_LIGHT = 14,
    ELEMENT_FE_FLOOD = 15,
    ELEMENT_FE_GAUSSIAN_BLUR = 16,
    ELEMENT_FE_IMAGE = 17,
    ELEMENT_FE_MERGE = 18,
    ELEMENT_FE_MERGE_NODE = 19,
    ELEMENT_FE_MORPHOLOGY = 20,
    ELEMENT_FE_OFFSET = 21,
    ELEMENT_FE_POINT_LIGHT = 22,
    ELEMENT_FE_SPECULAR_LIGHTING = 23,
    ELEMENT_FE_SPOT_LIGHT = 24,
    ELEMENT_FE_TILE = 25,
    ELEMENT_FE_TURBULENCE = 26,
    ELEMENT_G = 27,
    ELEMENT_IMAGE = 28,
    ELEMENT_LINE = 29,
    ELEMENT_LINEAR_GRADIENT = 30,
    ELEMENT_MARKER = 31,
    ELEMENT_MASK = 32,
    ELEMENT_PATH = 33,
    ELEMENT_PATTERN = 34,
    ELEMENT_POLYGON = 35,
    ELEMENT_POLYLINE = 36,
    ELEMENT_RADIAL_GRADIENT = 37,
    ELEMENT_RECT = 38,
    ELEMENT_SOLID_COLOR = 39,
    ELEMENT_STOP = 40,
    ELEMENT_SVG = 41,
    ELEMENT_SYMBOL = 42,
    ELEMENT_TEXT = 43,
    ELEMENT_TSPAN = 44,
    ELEMENT_TEXT_PATH = 45,
    ELEMENT_TITLE = 46,
    ELEMENT_USE = 47,
    ELEMENT_TYPE_COUNT = 48,
    ELEMENT_GENERIC = 99,  // placeholder of a tag that is not built; never drawn
};

// "<rect>" and so on for the types 0 to 47; null for any other value.
const char* ElementTagName(uint8_t type);

// Passed to the clip-path code: what was pushed for one element.
struct ClipApplyState {
    uint32_t clippedAway;   // the clip region is empty: nothing of the element can show
    uint32_t pushedLevels;  // clip levels pushed for this element
    Box bounds;             // the element's bounds in its own user space (objectBoundingBox units)
};

// What a viewport clip rectangle push saved, for the matching pop.
struct ClipRectSave {
    uint32_t savedClipping;  // VG_CLIPPING_TVX before the push
    uint32_t pushed;         // 1 when a level was pushed
    uint32_t empty;          // the rectangle had no area: nothing inside it can show
};

// Deepest element nesting that is built and drawn. Untrusted documents can nest without end;
// every tree walk recurses once per level, so the depth is what bounds the stack.
const uint32_t kMaxElementDepth = 256;

// Group-opacity layers open at once hold at most this many times the pixels of the surface the
// draw started on: sixteen layers of its full size, or more of smaller ones (a layer is sized to
// its group's content, inside the layer or surface it is drawn on). A group whose layer would
// not fit draws straight into the layer already open, without its own opacity, and so do the
// groups inside it.
const uint32_t kLayerPixelBudgetFactor = 16;

class Element : public ContainerNode {
public:
    Element(Document* document, pugi::xml_node node, uint8_t type);
    ~Element() override;

    // ---- Virtual operations (slot order) -----------------------------------------------------
    // The draw traversal: 0 or the first error met.
    virtual uint32_t Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle);
    virtual bool IsGraphic() const { return false; }
    virtual uint32_t DrawnBounds(Box* out, const BoundsState& state);
    // The viewport descendants measure percentages against, or null.
    virtual const ViewportRect* ViewportRecord() const { return nullptr; }
    virtual uint32_t ParseAttributes();
    // Whether drawing needs an offscreen layer for the computed opacity; *skip becomes 1 when
    // the element draws nothing at all.
    virtual bool NeedsOpacityLayer(const StyleRecord& computed, uint32_t* skip);
    virtual uint32_t BoundsInParent(Box* out, const AffineMatrix& matrix, const StyleRecord& style);
    virtual uint32_t Bounds(Box* out, const AffineMatrix& matrix, const StyleRecord& style);
    virtual uint32_t DrawnContentBounds(Box* out, const BoundsState& state);
    virtual bool DrawsChildren() const { return true; }
    virtual uint32_t DrawSelf(const AffineMatrix& matrix, const StyleRecord& computed);

    // ---- Construction (called by the element factory) ----------------------------------------
    // Reserves the child array, folds the `style` attribute, parses the attributes.
    uint32_t Parse();
    // `id`, else `xml:id`, else null.
    const char* Id() const;
    bool AcceptsText() const;

    // ---- Attributes and messages -------------------------------------------------------------
    // The attribute's value, null when the attribute is absent.
    const char* Attribute(const char* name) const;
    // The XLink href (with the document's declared prefix), else the plain `href`, else null.
    const char* Href() const;
    uint8_t Type() const { return type_; }
    pugi::xml_node Node() const { return node_; }
    // Logs "<tag> text" or "<tag> \"id\" text" with header at the level.
    void Log(const char* text, uint32_t level) const;

    // ---- Owner document and its services -----------------------------------------------------
    Document* OwnerDocument() const { return document_; }
    SvgHost* OwnerContext() const;
    const AffineMatrix& Transform() const { return transform_; }
    AffineMatrix* MutableTransform() { return &transform_; }
    StyleRecord& Style() { return style_; }
    const StyleRecord& Style() const { return style_; }
    const EngineCapabilities* Capabilities() const;
    uint32_t* ClipDepth() const;
    GrowArray<float>* PathScratch() const;
    GrowArray<uint8_t>* HrefBuffer() const;
    PathTokenizer* Tokenizer() const;
    VGPaint FillPaint() const;
    VGPaint StrokePaint() const;
    Element* ParentElement() const { return static_cast<Element*>(Parent()); }
    Element* ChildElement(uint32_t index) const { return static_cast<Element*>(ChildAt(index)); }

    // ---- Viewport clip rectangle of svg and symbol -------------------------------------------
    // Pushes (x, y, width, height) under matrix as a new clip level when the clip-path extension
    // is present and the nesting allows. A rectangle without area pushes nothing and marks
    // save->empty: the caller then draws nothing and the draw goes on.
    uint32_t PushClipRect(const AffineMatrix& matrix, ClipRectSave* save, float x, float y, float width,
                          float height);
    void PopClipRect(const ClipRectSave& save);

    // ---- Style resolution (style_resolve.cpp) ------------------------------------------------
    // Resolves the specified style where needed and merges it into computed (the parent's
    // computed style on entry); the properties the element sets itself.
    ChangeMask ResolveStyle(StyleRecord& computed);
    // axis: 0 none, 1 font size, 2 width, 3 height, other the normalised diagonal.
    float LengthToUser(const Length& length, const Length& fontSize, uint32_t axis) const;
    ViewportRect NearestViewport() const;
    // The computed style from the root down (of the element itself or of its parent) into out,
    // which the caller initialises with the initial style. 0 or 4.
    uint32_t ComputeStyle(StyleRecord& out, bool includeSelf);
    bool HasClipPath();
    uint32_t PushClipPath(const AffineMatrix& matrix, const StyleRecord& computed, ClipApplyState* state);
    // Pops the levels PushClipPath pushed for this element.
    void PopClipPath(const ClipApplyState& state);
    void ColorOpacityAttributes(RgbaColor* out, const char* colorName, const char* opacityName,
                                const RgbaColor& defaultColor);

    // ---- Conditional processing (conditions.cpp) ---------------------------------------------
    bool ConditionsPass() const;

    // ---- Bounds (bounds.cpp) -----------------------------------------------------------------
    // Geometry bounds as (x, y, width, height); the invalid rectangle for none.
    uint32_t BoundsRect(ViewportRect* out, const AffineMatrix& matrix, const StyleRecord& style);
    // Bounds of graphic elements, the empty box for the others.
    uint32_t GraphicBounds(Box* out, const AffineMatrix& matrix, const StyleRecord& style);
    // Brings a bounds state from the parent's to this element's (transform, style, clip path).
    uint32_t ResolveBoundsState(BoundsState* state);

    // ---- Local IRIs (presentation_attributes.cpp) --------------------------------------------
    // "#id" (blanks and one '#' skipped, cut at ')') to the element, null when none has it.
    Element* ResolveIri(char* text, const char** outId);

    // Conditional-processing texts (set by the attribute dispatcher).
    const char* requiredFeatures;
    const char* requiredExtensions;
    const char* systemLanguage;

private:
    pugi::xml_node node_;
    uint8_t type_;
    Document* document_;
    AffineMatrix transform_;
    StyleRecord style_;
};

// Sends the masked stroke and fill-rule values of style to the engine.
void ApplyStrokeParameters(const StyleRecord& style, ChangeMask mask);

// A float that counts as 1: |s - 1| < FLT_MIN, or relatively within FLT_EPSILON.
bool CountsAsOne(float value);

#endif  // KARVANE_SVG_ELEMENT_H
