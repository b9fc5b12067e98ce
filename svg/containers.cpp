// Structural containers.
#include "svg/containers.h"

#include "svg/attributes.h"
#include "svg/document.h"
#include "svg/graphic_element.h"
#include "svg/svg_alloc.h"
#include "svg/use_element.h"

namespace {

Length Percent100() {
    Length length;
    length.Set(LENGTH_UNIT_PERCENT, 100.0f);
    return length;
}

Length ZeroPixels() {
    Length length;
    length.Set(LENGTH_UNIT_PX, 0.0f);
    return length;
}

}  // namespace

bool NeedsGroupOpacityLayer(const StyleRecord& style, uint32_t* skip) {
    // The comparison is negated so that a NaN opacity also counts as invisible. Callers get three
    // outcomes: skip 1 with false for nothing to draw, skip 0 with false for full opacity drawn
    // directly, and skip 0 with true for a layer.
    if (!(style.Opacity() >= kMinVisibleOpacity)) {
        *skip = 1;
        return false;
    }
    *skip = 0;
    return style.Opacity() < 1.0f;
}

// The result is set to the invalid rectangle first and replaced only once four numbers have been
// read. "0 0 100" runs out of text before the fourth value and leaves it invalid; text after the
// fourth number is not looked at.
void ParseViewBox(const char* text, ViewportRect* out) {
    ViewportRect invalid;
    *out = invalid;
    if (text == nullptr || StartsWith(text, "none")) return;
    uint64_t remaining = SysStrlen(text);
    const char* p = text;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (float& value : values) {
        p = SkipSpacesAndChar(p, &remaining, ',');
        if (remaining == 0 || *p == '\0') return;
        p = ParseNumber(p, &remaining, &value);
    }
    out->Set(values[0], values[1], values[2], values[3]);
}

// Writes the code only when a keyword is recognised, so on false the caller keeps its earlier
// value, which for `svg` and `symbol` is the hidden set by their constructors.
bool ParseOverflow(const char* text, uint8_t* out) {
    if (text == nullptr) return false;
    while (IsSpaceChar(*text)) text++;
    // A cheap rejection before the table search: the keywords begin with letters from 'a' (auto)
    // to 'v' (visible), and the shortest has four characters.
    if (*text < 'a' || *text > 'v' || SysStrlen(text) < 4) return false;
    static const struct {
        const char* word;
        uint8_t code;
    } kOverflow[] = {{"auto", OVERFLOW_AUTO},
                     {"hidden", OVERFLOW_HIDDEN},
                     {"inherit", OVERFLOW_INHERIT},
                     {"scroll", OVERFLOW_SCROLL},
                     {"visible", OVERFLOW_VISIBLE}};
    // No keyword is a prefix of another, so the order of the table does not affect the result.
    for (const auto& entry : kOverflow) {
        if (StartsWith(text, entry.word)) {
            *out = entry.code;
            return true;
        }
    }
    return false;
}

// An absent attribute leaves its length untouched, so the caller must have put the defaults in
// place beforehand, as the SvgElement constructor does with 0 px and 100%.
void ParsePlacementLengths(const Element* element, Length* x, Length* y, Length* width, Length* height) {
    const char* const names[4] = {"x", "y", "width", "height"};
    Length* const lengths[4] = {x, y, width, height};
    for (int i = 0; i < 4; i++) {
        const char* text = element->Attribute(names[i]);
        if (text != nullptr) lengths[i]->Parse(text);
    }
}

// ---- switch --------------------------------------------------------------------------------------

void SwitchElement::SelectChild() {
    // The child count serves as the "none chosen" value. If no child passes, every index lies
    // below it, so the second loop hides all children except the generic ones.
    uint32_t chosen = ChildCount();
    for (uint32_t i = 0; i < ChildCount(); i++) {
        Element* child = ChildElement(i);
        // Generic elements can't be chosen, whatever their conditions say. For the children
        // generic, failing, passing, generic, index 2 is chosen: index 0 is left alone, while 1
        // and 3 are hidden.
        if (child->Type() == ELEMENT_GENERIC) continue;
        if (child->ConditionsPass()) {
            chosen = i;
            break;
        }
    }
    for (uint32_t i = 0; i < ChildCount(); i++) {
        Element* child = ChildElement(i);
        if (i == chosen) continue;
        // Before the chosen child, generic elements are left alone; after it, every child goes.
        if (i < chosen && child->Type() == ELEMENT_GENERIC) continue;
        child->Style().SetDisplay(DISPLAY_NONE);
    }
}

uint32_t SwitchElement::Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) {
    // The choice is made on each draw and has to come before the base traversal, since it works by
    // changing the children's own styles.
    SelectChild();
    return Element::Draw(matrix, parentStyle);
}

// ---- svg -----------------------------------------------------------------------------------------

SvgElement::SvgElement(Document* document, pugi::xml_node node)
    : Element(document, node, ELEMENT_SVG),
      viewBox_(),
      preserveAspectRatio_(),
      x_(ZeroPixels()),
      y_(ZeroPixels()),
      width_(Percent100()),
      height_(Percent100()),
      viewport_(),
      overflow_(OVERFLOW_HIDDEN) {}

uint32_t SvgElement::ParseAttributes() {
    ParsePlacementLengths(this, &x_, &y_, &width_, &height_);
    const char* text = Attribute("viewBox");
    if (text != nullptr) {
        // Parsed into a local so that a malformed viewBox does not overwrite the fields. A valid
        // one goes into both the viewBox and the viewport record handed out by ViewportRecord.
        ViewportRect box;
        ParseViewBox(text, &box);
        if (box.IsValid()) {
            viewBox_ = box;
            viewport_ = box;
        }
    }
    text = Attribute("preserveAspectRatio");
    if (text != nullptr) preserveAspectRatio_.Parse(text);
    text = Attribute("overflow");
    if (text != nullptr) ParseOverflow(text, &overflow_);
    return Element::ParseAttributes();
}

// A valid viewBox is kept as it is. Otherwise one is made at origin 0,0 from width and height, or
// from the document's default viewport when either length is unset. Throughout these classes,
// LengthToUser gets 2 for horizontal lengths and 3 for vertical ones.
void SvgElement::ComputeIntrinsicViewport(const StyleRecord& style) {
    if (viewBox_.IsValid()) return;
    const ViewportRect& fallback = OwnerDocument()->DefaultViewport();
    if (width_.IsSet() && height_.IsSet()) {
        viewBox_.Set(0.0f, 0.0f, LengthToUser(width_, *style.FontSize(), 2), LengthToUser(height_, *style.FontSize(), 3));
    } else {
        viewBox_.Set(0.0f, 0.0f, fallback.Width(), fallback.Height());
    }
}

void SvgElement::ComputeViewport(ViewportRect* out, const StyleRecord& style) {
    const Length& fontSize = *style.FontSize();
    const float x = LengthToUser(x_, fontSize, 2);
    const float y = LengthToUser(y_, fontSize, 3);
    const float ownWidth = LengthToUser(width_, fontSize, 2);
    const float ownHeight = LengthToUser(height_, fontSize, 3);
    float width = ownWidth;
    float height = ownHeight;
    const Element* parent = ParentElement();
    // The type check is what makes the cast valid. Each dimension is overridden separately: with
    // an own size of 100 by 80 and a `use` that sets only width 200, the result is 200 by 80.
    if (parent != nullptr && parent->Type() == ELEMENT_USE) {
        const UseElement* use = static_cast<const UseElement*>(parent);
        if (use->WidthLength().IsSet()) width = LengthToUser(use->WidthLength(), fontSize, 2);
        if (use->HeightLength().IsSet()) height = LengthToUser(use->HeightLength(), fontSize, 3);
    }
    if (viewBox_.IsValid()) {
        viewport_ = viewBox_;
        // The element's transform is overwritten, not multiplied, so calling this again for each
        // draw or bounds query does not accumulate. The viewBox is fitted into the rectangle that
        // includes the override.
        ViewBoxTransform(MutableTransform(), viewBox_, preserveAspectRatio_, x, y, width, height);
    } else {
        // The override of a `use` sizes the clip rectangle, not the viewport of the content.
        viewport_.Set(x, y, ownWidth, ownHeight);
        *MutableTransform() = AffineMatrix::Translation(x, y);
    }
    out->Set(x, y, width, height);
}

uint32_t SvgElement::Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) {
    ViewportRect rect;
    // Needed even when nothing is clipped, because it also sets the transform that the base
    // traversal uses.
    ComputeViewport(&rect, parentStyle);
    if (overflow_ != OVERFLOW_HIDDEN) return Element::Draw(matrix, parentStyle);
    ClipRectSave save;
    // The rectangle is in the parent's user space, so it is clipped with the incoming matrix,
    // before this element's own transform applies. An empty clip ends the draw with success and
    // without a matching PopClipRect.
    uint32_t error = PushClipRect(matrix, &save, rect.X(), rect.Y(), rect.Width(), rect.Height());
    if (error != 0) return error;
    if (save.empty != 0) return 0;
    error = Element::Draw(matrix, parentStyle);
    // Popped after errors too: a `use` may carry on drawing after invalid content below it.
    PopClipRect(save);
    return error;
}

// Calls the base draw directly: going through SvgElement::Draw would run ComputeViewport and
// replace the transform just fitted here. The transform comes from the viewBox and aspect passed
// in, while the viewport record takes the element's own viewBox.
uint32_t SvgElement::DrawDocument(const ViewportRect& viewBox, const ViewportRect& viewport, const AspectRatio& aspect,
                                  const AffineMatrix& deviceMatrix) {
    viewport_ = viewBox_;
    ViewBoxTransformFromRects(MutableTransform(), viewBox, viewport, aspect);
    return Element::Draw(deviceMatrix, *StyleRecord::RootDefaults());
}

uint32_t SvgElement::BoundsInParent(Box* out, const AffineMatrix& matrix, const StyleRecord& style) {
    // The rectangle is discarded; the call is made to refresh the transform before the base uses
    // it. The outermost element is left out because DrawDocument sets its transform.
    if (ParentElement() != nullptr) {
        ViewportRect rect;
        ComputeViewport(&rect, style);
    }
    return Element::BoundsInParent(out, matrix, style);
}

// Works on a copy because the incoming state is const. The viewport is mapped by the state's
// matrix and intersected with the inherited clip box, so the children see the narrower one: a clip
// spanning 0 to 100 and a viewport spanning 80 to 150 leave 80 to 100. No overlap gives an empty
// box and success.
uint32_t SvgElement::DrawnBounds(Box* out, const BoundsState& state) {
    if (ParentElement() == nullptr) return Element::DrawnBounds(out, state);
    BoundsState copy = state;
    ViewportRect rect;
    ComputeViewport(&rect, copy.style);
    Box mapped = TransformBox(BoxOfRect(rect), copy.matrix.Data());
    Box clipped;
    if (!IntersectBoxes(&clipped, copy.clipBox, mapped)) {
        *out = EmptyBox();
        return 0;
    }
    copy.clipBox = clipped;
    return Element::DrawnBounds(out, copy);
}

// ---- symbol --------------------------------------------------------------------------------------

SymbolElement::SymbolElement(Document* document, pugi::xml_node node)
    : Element(document, node, ELEMENT_SYMBOL), viewBox_(), preserveAspectRatio_(), overflow_(OVERFLOW_HIDDEN) {}

// Guards the cast to UseElement in ComputeViewport, and decides whether the symbol draws, has
// bounds or counts as graphic at all.
bool SymbolElement::UnderUse() const {
    const Element* parent = ParentElement();
    return parent != nullptr && parent->Type() == ELEMENT_USE;
}

bool SymbolElement::IsGraphic() const {
    return UnderUse();
}

uint32_t SymbolElement::ParseAttributes() {
    const char* text = Attribute("viewBox");
    if (text != nullptr) {
        ViewportRect box;
        ParseViewBox(text, &box);
        if (box.IsValid()) viewBox_ = box;
    }
    text = Attribute("preserveAspectRatio");
    if (text != nullptr) preserveAspectRatio_.Parse(text);
    text = Attribute("overflow");
    if (text != nullptr) ParseOverflow(text, &overflow_);
    return Element::ParseAttributes();
}

// A symbol has no placement of its own, so the origin is 0,0 and each dimension the `use` leaves
// unset stays at 100%. Without a valid viewBox the transform is reset to identity, and the size
// then matters only for the clip in Draw.
void SymbolElement::ComputeViewport(const StyleRecord& style, float* width, float* height) {
    Length useWidth = Percent100();
    Length useHeight = Percent100();
    if (UnderUse()) {
        const UseElement* use = static_cast<const UseElement*>(ParentElement());
        if (use->WidthLength().IsSet()) useWidth = use->WidthLength();
        if (use->HeightLength().IsSet()) useHeight = use->HeightLength();
    }
    *width = LengthToUser(useWidth, *style.FontSize(), 2);
    *height = LengthToUser(useHeight, *style.FontSize(), 3);
    if (viewBox_.IsValid()) {
        ViewBoxTransform(MutableTransform(), viewBox_, preserveAspectRatio_, 0.0f, 0.0f, *width, *height);
    } else {
        MutableTransform()->SetIdentity();
    }
}

uint32_t SymbolElement::Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) {
    if (!UnderUse()) return 0;
    float width = 0.0f;
    float height = 0.0f;
    // Must precede both draw paths, since it sets the transform as well as the clip size.
    ComputeViewport(parentStyle, &width, &height);
    if (overflow_ != OVERFLOW_HIDDEN) return Element::Draw(matrix, parentStyle);
    ClipRectSave save;
    uint32_t error = PushClipRect(matrix, &save, 0.0f, 0.0f, width, height);
    if (error != 0) return error;
    if (save.empty != 0) return 0;
    error = Element::Draw(matrix, parentStyle);
    PopClipRect(save);
    return error;
}

uint32_t SymbolElement::BoundsInParent(Box* out, const AffineMatrix& matrix, const StyleRecord& style) {
    if (!UnderUse()) {
        *out = EmptyBox();
        return 0;
    }
    float width = 0.0f;
    float height = 0.0f;
    // The sizes are not used here; the call brings the transform up to date for the base
    // computation. DrawnBounds does the same.
    ComputeViewport(style, &width, &height);
    return Element::BoundsInParent(out, matrix, style);
}

uint32_t SymbolElement::DrawnBounds(Box* out, const BoundsState& state) {
    if (!UnderUse()) {
        *out = EmptyBox();
        return 0;
    }
    float width = 0.0f;
    float height = 0.0f;
    ComputeViewport(state.style, &width, &height);
    return Element::DrawnBounds(out, state);
}
