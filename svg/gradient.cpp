// Gradients and stops.
#include "svg/gradient.h"

#include <float.h>

#include "svg/attributes.h"
#include "svg/document.h"

namespace {

const float kMinBoxSide = 1.1920929e-07f;  // FLT_EPSILON: a box side at or below it has no extent

// Guards the downcast in Referenced, which is valid for these two types alone.
bool IsGradientType(uint8_t type) {
    return type == ELEMENT_LINEAR_GRADIENT || type == ELEMENT_RADIAL_GRADIENT;
}

// InheritAttributes stores a child array only after this test, so an array passed to ApplyStops
// holds at least one stop.
bool HasStopChild(const Element* element) {
    for (uint32_t i = 0; i < element->ChildCount(); i++) {
        if (element->ChildElement(i)->Type() == ELEMENT_STOP) return true;
    }
    return false;
}

Length Percent50() {
    Length length;
    length.Set(LENGTH_UNIT_PERCENT, 50.0f);
    return length;
}

// Lowers the busy flags raised along a walk that started at `first`: the walk raised them on
// consecutive referenced gradients, so following the same links until a lowered flag finds them.
void LowerBusyFlags(GradientElement* first) {
    // For a cycle A to B to A, both flags are up when the walk returns to A; here A and B are
    // lowered and the third step finds A already down. A gradient at which the walk broke off
    // early was never raised, so the loop stops there too.
    for (GradientElement* g = first; g != nullptr && g->busy != 0; g = g->Referenced()) g->busy = 0;
}

}  // namespace

bool ParseUnits(const char* text, uint8_t* out) {
    if (text == nullptr) return false;
    while (IsSpaceChar(*text)) text++;
    // A case-sensitive prefix test, so trailing blanks or other text after the keyword do no harm.
    if (StartsWith(text, "userSpaceOnUse")) {
        *out = UNITS_USER_SPACE_ON_USE;
        return true;
    }
    if (StartsWith(text, "objectBoundingBox")) {
        *out = UNITS_OBJECT_BOUNDING_BOX;
        return true;
    }
    return false;
}

// ---- Gradient base -------------------------------------------------------------------------------

GradientElement::GradientElement(Document* document, pugi::xml_node node, uint8_t type)
    : PaintServerElement(document, node, type),
      busy(0),
      colorInterpolation_(1),
      href_(nullptr),
      referenced_(nullptr),
      paint_(VG_INVALID_HANDLE),
      paintMatrix_(),
      units_(UNITS_UNSET),
      spread_(SPREAD_UNSET),
      gradientTransform_(),
      transformSet_(0),
      hasStops_(0) {}

GradientElement::~GradientElement() {
    // The handle exists only if the gradient was used to paint at least once.
    if (paint_ != VG_INVALID_HANDLE) vgDestroyPaint(paint_);
    paint_ = VG_INVALID_HANDLE;
}

uint32_t GradientElement::ParseAttributes() {
    const char* text = Attribute("gradientTransform");
    if (text != nullptr) {
        ParseTransformList(&gradientTransform_, text);
        // Presence alone counts: once the attribute is there, the transform is no longer
        // inherited, whatever its text holds.
        transformSet_ = 1;
    }
    // The result is not needed: with a missing or unknown keyword units_ stays UNITS_UNSET, which
    // InheritAttributes takes as a request to look further along the chain. An unknown
    // spreadMethod works the same way.
    ParseUnits(Attribute("gradientUnits"), &units_);
    text = Attribute("spreadMethod");
    if (text != nullptr && text[0] != '\0') {
        if (StartsWith(text, "pad")) {
            spread_ = SPREAD_PAD;
        } else if (StartsWith(text, "reflect")) {
            spread_ = SPREAD_REFLECT;
        } else if (StartsWith(text, "repeat")) {
            spread_ = SPREAD_REPEAT;
        }
    }
    text = Attribute("color-interpolation");
    if (text != nullptr) {
        if (StartsWith(text, "auto")) {
            colorInterpolation_ = 0;
        } else if (StartsWith(text, "sRGB")) {
            colorInterpolation_ = 1;
        } else if (StartsWith(text, "linearRGB")) {
            colorInterpolation_ = 2;
        }
    }
    const char* href = Href();
    // Only the pointer is kept, so the attribute text must stay alive until Referenced first
    // resolves it.
    if (href != nullptr) href_ = href;
    return Element::ParseAttributes();
}

GradientElement* GradientElement::Referenced() {
    if (href_ != nullptr) {
        // Resolved once; a reference to a missing element or to anything but a gradient is
        // dropped without a message.
        Element* target = ResolveIri(const_cast<char*>(href_), nullptr);
        // Clearing href_ marks the lookup as done, whether it succeeded or not; later calls return
        // referenced_, which stays null after a failed lookup.
        href_ = nullptr;
        if (target != nullptr && IsGradientType(target->Type())) referenced_ = static_cast<GradientElement*>(target);
    }
    return referenced_;
}

void GradientElement::InheritAttributes(GradientAttributes* attributes) {
    // Walked as a loop, so that a chain of any length costs no stack; each gradient walked raises
    // its own flag, and reaching a raised one ends a cycle.
    GradientElement* g = this;
    // The nearest gradient that sets a value wins, each value on its own. If this one has
    // spreadMethod reflect and the next has repeat with userSpaceOnUse, the result is reflect with
    // userSpaceOnUse.
    while (g != nullptr && g->busy == 0) {
        if (attributes->units == UNITS_UNSET && g->units_ != UNITS_UNSET) attributes->units = g->units_;
        if (attributes->spread == SPREAD_UNSET && g->spread_ != SPREAD_UNSET) attributes->spread = g->spread_;
        if (attributes->transformSet == 0 && g->transformSet_ != 0) {
            attributes->transform = g->gradientTransform_;
            attributes->transformSet = 1;
        }
        // Only stops make a stop list: other children (desc, title) neither count nor block the
        // stops of a referenced gradient.
        if (attributes->stops == nullptr && HasStopChild(g)) attributes->stops = g->ChildArray();
        if (attributes->units != UNITS_UNSET && attributes->spread != SPREAD_UNSET && attributes->transformSet != 0) {
            break;
        }
        g->busy = 1;
        g = g->Referenced();
    }
    LowerBusyFlags(this);
    // Defaults come after the walk; set earlier, they would look like values already found and
    // block inheritance. From here on no caller sees an UNSET code.
    if (attributes->units == UNITS_UNSET) attributes->units = UNITS_OBJECT_BOUNDING_BOX;
    if (attributes->spread == SPREAD_UNSET) attributes->spread = SPREAD_PAD;
    if (attributes->transformSet == 0) {
        attributes->transform.SetIdentity();
        attributes->transformSet = 1;
    }
}

uint32_t GradientElement::CreatePaint(const GradientAttributes& attributes) {
    // Called once per gradient, at its first use; the handle is then kept for both fills and
    // strokes until the destructor.
    paint_ = vgCreatePaint();
    uint32_t error = VgErrorToResult(vgGetError());
    if (error != 0) return error;
    VGint spread = VG_COLOR_RAMP_SPREAD_PAD;
    if (attributes.spread == SPREAD_REFLECT) spread = VG_COLOR_RAMP_SPREAD_REFLECT;
    if (attributes.spread == SPREAD_REPEAT) spread = VG_COLOR_RAMP_SPREAD_REPEAT;
    vgSetParameteri(paint_, VG_PAINT_COLOR_RAMP_SPREAD_MODE, spread);
    // A flat colour paint, which is why ApplyStops has to supply no more than VG_PAINT_COLOR.
    vgSetParameteri(paint_, VG_PAINT_TYPE, VG_PAINT_TYPE_COLOR);
    vgSetParameteri(paint_, VG_PAINT_COLOR_RAMP_PREMULTIPLIED, VG_FALSE);
    // vgGetError reports the first error since it was last called, so this one check covers the
    // three parameter calls above.
    return VgErrorToResult(vgGetError());
}

uint32_t GradientElement::ApplyStops(const GrowArray<ContainerNode*>& stops) {
    uint32_t error = 0;
    hasStops_ = 0;
    // Takes the first stop in document order and ignores the rest, passing over children such as
    // title. OpenVG wants channels from 0 to 1, so a byte of 128 becomes 128 / 255, about 0.502.
    for (uint32_t i = 0; i < stops.count; i++) {
        Element* child = static_cast<Element*>(stops.data[i]);
        if (child->Type() != ELEMENT_STOP) continue;
        const RgbaColor color = static_cast<StopElement*>(child)->Color();
        const VGfloat rgba[4] = {static_cast<float>(color.Red()) / 255.0f, static_cast<float>(color.Green()) / 255.0f,
                                 static_cast<float>(color.Blue()) / 255.0f, static_cast<float>(color.Alpha()) / 255.0f};
        hasStops_ = 1;
        vgSetParameterfv(paint_, VG_PAINT_COLOR, 4, rgba);
        error = VgErrorToResult(vgGetError());
        break;
    }
    // After an error `prepared` stays 0, so the next use tries the colour again.
    if (error == 0) prepared = 1;
    return error;
}

// Three outcomes have to be told apart: a nonzero return is an error, a return of 0 with `handled`
// cleared or `notPainted` raised means no paint was set, and otherwise the paint is current for
// the fill or stroke.
uint32_t GradientElement::ApplyPaint(bool isFill, const StyleRecord& style, const AffineMatrix&, Element* element,
                                     const ViewportRect& objectBoundingRect, PaintApplyResult& result) {
    GradientAttributes attributes;
    attributes.units = UNITS_UNSET;
    attributes.spread = SPREAD_UNSET;
    attributes.transformSet = 0;
    attributes.stops = nullptr;
    InheritAttributes(&attributes);

    if (attributes.units == UNITS_OBJECT_BOUNDING_BOX &&
        (!(objectBoundingRect.Width() > kMinBoxSide) || !(objectBoundingRect.Height() > kMinBoxSide))) {
        result.handled = 0;
        result.reason = PAINT_FAIL_GRADIENT_NO_BBOX;
        return 0;
    }
    if (paint_ == VG_INVALID_HANDLE) {
        uint32_t error = CreatePaint(attributes);
        if (error != 0) {
            // A paint that was created but not fully set up is dropped; with the handle invalid
            // again, the next use starts over instead of drawing with it.
            if (paint_ != VG_INVALID_HANDLE) vgDestroyPaint(paint_);
            paint_ = VG_INVALID_HANDLE;
            return error;
        }
    }
    // Checked at every use: a gradient with invalid geometry must fail every draw, not only the
    // one that created its paint.
    uint32_t error = PrepareGeometry(attributes, style, element, objectBoundingRect);
    if (error != 0) return error;
    // The stop colour goes into the paint once; later uses skip this block and rely on hasStops_.
    // Having no stops is remembered in the same way.
    if (prepared == 0) {
        if (attributes.stops != nullptr) {
            error = ApplyStops(*attributes.stops);
            if (error != 0) return error;
        } else {
            prepared = 1;
            hasStops_ = 0;
        }
    }
    if (hasStops_ == 0) {
        result.notPainted = 1;
        result.reason = PAINT_FAIL_GRADIENT_NO_STOPS;
        return 0;
    }
    vgSetPaint(paint_, isFill ? VG_FILL_PATH : VG_STROKE_PATH);
    paintMatrix_.LoadVGMode(isFill ? VG_MATRIX_FILL_PAINT_TO_USER : VG_MATRIX_STROKE_PAINT_TO_USER);
    return VgErrorToResult(vgGetError());
}

// ---- Linear and radial ---------------------------------------------------------------------------

LinearGradientElement::LinearGradientElement(Document* document, pugi::xml_node node)
    : GradientElement(document, node, ELEMENT_LINEAR_GRADIENT) {}

uint32_t LinearGradientElement::ParseAttributes() {
    // The two arrays run in parallel: names[i] is parsed into fields[i], so their order must
    // match. An absent attribute leaves its length untouched.
    Length* const fields[4] = {&x1_, &y1_, &x2_, &y2_};
    const char* const names[4] = {"x1", "y1", "x2", "y2"};
    for (int i = 0; i < 4; i++) {
        const char* text = Attribute(names[i]);
        if (text != nullptr) fields[i]->Parse(text);
    }
    return GradientElement::ParseAttributes();
}

RadialGradientElement::RadialGradientElement(Document* document, pugi::xml_node node)
    : GradientElement(document, node, ELEMENT_RADIAL_GRADIENT) {}

uint32_t RadialGradientElement::ParseAttributes() {
    // The order fixes the meaning of the lengths_ indices: InheritGeometry and PrepareGeometry
    // rely on 2 being the radius, and on 3 and 4 taking their fallback from 0 and 1.
    const char* const names[5] = {"cx", "cy", "r", "fx", "fy"};
    for (int i = 0; i < 5; i++) {
        const char* text = Attribute(names[i]);
        if (text != nullptr) lengths_[i].Parse(text);
    }
    return GradientElement::ParseAttributes();
}

// Uses the same busy flags as InheritAttributes, so it has to run after that walk has lowered
// them; a flag still up would end this one at once. A linear gradient ends the walk, even if
// further radial ones follow it.
void RadialGradientElement::InheritGeometry(Length lengths[5]) {
    GradientElement* g = this;
    while (g != nullptr && g->busy == 0 && g->Type() == ELEMENT_RADIAL_GRADIENT) {
        const RadialGradientElement* radial = static_cast<const RadialGradientElement*>(g);
        bool missing = false;
        for (int i = 0; i < 5; i++) {
            if (!lengths[i].IsSet() && radial->lengths_[i].IsSet()) lengths[i] = radial->lengths_[i];
            if (!lengths[i].IsSet()) missing = true;
        }
        if (!missing) break;
        g->busy = 1;
        g = g->Referenced();
    }
    LowerBusyFlags(this);
    for (int i = 0; i < 3; i++) {
        if (!lengths[i].IsSet()) lengths[i] = Percent50();
    }
    // Must come after the 50% defaults, as fx and fy copy the final centre. With only cx = 30% and
    // r = 20 found along the chain, cy becomes 50%, fx 30% and fy 50%.
    if (!lengths[3].IsSet()) lengths[3] = lengths[0];
    if (!lengths[4].IsSet()) lengths[4] = lengths[1];
}

uint32_t RadialGradientElement::PrepareGeometry(const GradientAttributes&, const StyleRecord&, Element*,
                                                const ViewportRect&) {
    Length lengths[5];
    InheritGeometry(lengths);
    // Tests the effective radius, so a negative r inherited from a referenced gradient fails this
    // one too. A radius of zero passes.
    if (lengths[2].Value() < 0.0f) {
        Log("has a negative radius", QUOR_LOG_ERROR);
        return QUOR_ERR_INVALID_SVG;
    }
    return 0;
}

// ---- Stops ---------------------------------------------------------------------------------------

StopElement::StopElement(Document* document, pugi::xml_node node)
    : Element(document, node, ELEMENT_STOP), offset_(0.0f), color_(0x000000FFu), colorResolved_(0) {}

uint32_t StopElement::ParseAttributes() {
    const char* text = Attribute("offset");
    if (text != nullptr) {
        uint64_t remaining = SysStrlen(text);
        float value = 0.0f;
        ParseNumberOrPercent(text, &remaining, &value, 1.0f, 0.0f);
        // Clamps to 0 to 1: -0.2 becomes 0 and 1.5 becomes 1. The negated test also turns a NaN
        // into 0, which a plain `value < 0` would let through.
        if (!(value > 0.0f)) value = 0.0f;
        if (value > 1.0f) value = 1.0f;
        offset_ = value;
    }
    return Element::ParseAttributes();
}

RgbaColor StopElement::Color() {
    // The attributes are read at the first call only, so a change to them after the first paint
    // has no effect on this stop.
    if (colorResolved_ == 0) {
        const RgbaColor black(0x000000FFu);
        ColorOpacityAttributes(&color_, "stop-color", "stop-opacity", black);
        colorResolved_ = 1;
    }
    return color_;
}
