// Structural containers.
#include "svg/containers.h"

#include "svg/attributes.h"
#include "svg/document.h"
#include "svg/graphic_element.h"
#include "svg/svg_alloc.h"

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
    if (!(style.Opacity() >= kMinVisibleOpacity)) {
        *skip = 1;
        return false;
    }
    *skip = 0;
    return style.Opacity() < 1.0f;
}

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

bool ParseOverflow(const char* text, uint8_t* out) {
    if (text == nullptr) return false;
    while (IsSpaceChar(*text)) text++;
    if (*text < 'a' || *text > 'v' || SysStrlen(text) < 4) return false;
    static const struct {
        const char* word;
        uint8_t code;
    } kOverflow[] = {{"auto", OVERFLOW_AUTO},
                     {"hidden", OVERFLOW_HIDDEN},
                     {"inherit", OVERFLOW_INHERIT},
                     {"scroll", OVERFLOW_SCROLL},
                     {"visible", OVERFLOW_VISIBLE}};
    for (const auto& entry : kOverflow) {
        if (StartsWith(text, entry.word)) {
            *out = entry.code;
            return true;
        }
    }
    return false;
}

// ---- switch --------------------------------------------------------------------------------------

void SwitchElement::SelectChild() {
    uint32_t chosen = ChildCount();
    for (uint32_t i = 0; i < ChildCount(); i++) {
        Element* child = ChildElement(i);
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
    const char* text = Attribute("x");
    if (text != nullptr) x_.Parse(text);
    text = Attribute("y");
    if (text != nullptr) y_.Parse(text);
    text = Attribute("width");
    if (text != nullptr) width_.Parse(text);
    text = Attribute("height");
    if (text != nullptr) height_.Parse(text);
    text = Attribute("viewBox");
    if (text != nullptr) {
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
    // The `use` override of width and height arrives with the use element's own class.
    const Length& fontSize = *style.FontSize();
    const float x = LengthToUser(x_, fontSize, 2);
    const float y = LengthToUser(y_, fontSize, 3);
    const float width = LengthToUser(width_, fontSize, 2);
    const float height = LengthToUser(height_, fontSize, 3);
    if (viewBox_.IsValid()) {
        viewport_ = viewBox_;
        ViewBoxTransform(MutableTransform(), viewBox_, preserveAspectRatio_, x, y, width, height);
    } else {
        viewport_.Set(x, y, width, height);
        *MutableTransform() = AffineMatrix::Translation(x, y);
    }
    out->Set(x, y, width, height);
}

uint32_t SvgElement::Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) {
    ViewportRect rect;
    ComputeViewport(&rect, parentStyle);
    if (overflow_ != OVERFLOW_HIDDEN) return Element::Draw(matrix, parentStyle);
    ClipRectSave save;
    uint32_t error = PushClipRect(matrix, &save, rect.X(), rect.Y(), rect.Width(), rect.Height());
    if (error != 0) return error;
    if (save.empty != 0) return 0;
    error = Element::Draw(matrix, parentStyle);
    // After an error the next draw starts from a cleared engine state anyway.
    if (error == 0) PopClipRect(save);
    return error;
}

uint32_t SvgElement::DrawDocument(const ViewportRect& viewBox, const ViewportRect& viewport, const AspectRatio& aspect,
                                  const AffineMatrix& deviceMatrix) {
    viewport_ = viewBox_;
    ViewBoxTransformFromRects(MutableTransform(), viewBox, viewport, aspect);
    return Element::Draw(deviceMatrix, *StyleRecord::RootDefaults());
}

uint32_t SvgElement::BoundsInParent(Box* out, const AffineMatrix& matrix, const StyleRecord& style) {
    if (ParentElement() != nullptr) {
        ViewportRect rect;
        ComputeViewport(&rect, style);
    }
    return Element::BoundsInParent(out, matrix, style);
}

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

void SymbolElement::ComputeViewport(const StyleRecord& style, float* width, float* height) {
    const Element* use = ParentElement();
    Length useWidth = Percent100();
    Length useHeight = Percent100();
    const char* text = use != nullptr ? use->Attribute("width") : nullptr;
    if (text != nullptr) useWidth.Parse(text);
    text = use != nullptr ? use->Attribute("height") : nullptr;
    if (text != nullptr) useHeight.Parse(text);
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
    ComputeViewport(parentStyle, &width, &height);
    if (overflow_ != OVERFLOW_HIDDEN) return Element::Draw(matrix, parentStyle);
    ClipRectSave save;
    uint32_t error = PushClipRect(matrix, &save, 0.0f, 0.0f, width, height);
    if (error != 0) return error;
    if (save.empty != 0) return 0;
    error = Element::Draw(matrix, parentStyle);
    if (error == 0) PopClipRect(save);
    return error;
}

uint32_t SymbolElement::BoundsInParent(Box* out, const AffineMatrix& matrix, const StyleRecord& style) {
    if (!UnderUse()) {
        *out = EmptyBox();
        return 0;
    }
    float width = 0.0f;
    float height = 0.0f;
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
