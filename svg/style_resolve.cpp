// Per-draw style resolution.
#include "svg/style_resolve.h"

#include <stdio.h>

#include "engine/base/engine_utils.h"
#include "svg/attributes.h"
#include "svg/clip_path.h"
#include "svg/color.h"
#include "svg/document.h"
#include "svg/paint_server.h"
#include "svg/svg_alloc.h"
#include "svg/svg_host.h"

namespace {

// Both members are text: the value is kept as it would be written in the document, so a caller
// parses an initial value with the same code as a real attribute.
struct PropertyInitialValueEntry {
    const char* name;
    const char* value;
};

// Sorted by name in strcmp order (binary search).
const PropertyInitialValueEntry kPropertyInitialValues[] = {
    {"audio-level", "1"},
    {"buffered-rendering", "auto"},
    {"clip-rule", "nonzero"},
    {"color", "#000"},
    {"color-rendering", "auto"},
    {"direction", "ltr"},
    {"display", "inline"},
    {"display-align", "auto"},
    {"fill", "#000"},
    {"fill-opacity", "1"},
    {"fill-rule", "nonzero"},
    {"flood-color", "black"},
    {"flood-opacity", "1"},
    {"font-family", "sans-serif"},
    {"font-size", "medium"},
    {"font-stretch", "normal"},
    {"font-style", "normal"},
    {"font-variant", "normal"},
    {"font-weight", "normal"},
    {"image-rendering", "auto"},
    {"letter-spacing", "normal"},
    {"lighting-color", "white"},
    {"line-increment", "auto"},
    {"opacity", "1"},
    {"pointer-events", "visiblePainted"},
    {"shape-rendering", "auto"},
    {"solid-color", "#000"},
    {"solid-opacity", "1"},
    {"stop-color", "#000"},
    {"stop-opacity", "1"},
    {"stroke", "none"},
    {"stroke-dasharray", "none"},
    {"stroke-dashoffset", "0"},
    {"stroke-linecap", "butt"},
    {"stroke-linejoin", "miter"},
    {"stroke-miterlimit", "4"},
    {"stroke-opacity", "1"},
    {"stroke-width", "1"},
    {"text-align", "start"},
    {"text-anchor", "start"},
    {"text-rendering", "auto"},
    {"unicode-bidi", "normal"},
    {"vector-effect", "none"},
    {"viewport-fill", "none"},
    {"viewport-fill-opacity", "1"},
    {"visibility", "visible"},
    {"writing-mode", "lr-tb"},
};
const uint32_t kPropertyInitialValueCount = sizeof(kPropertyInitialValues) / sizeof(kPropertyInitialValues[0]);

// Supplies the dots per inch that every LengthContext here starts with, falling back to 96 when
// the document has no screen record.
float ScreenDpi(const Element* element) {
    const ::ScreenInfo* screen = element->OwnerDocument()->ScreenInfo();
    return screen != nullptr ? screen->dpi : 96.0f;
}

// The context is filled in the order dpi, font size, reference length. All length conversion here
// goes through this helper, so each stored or returned number has passed SanitizeFloat.
float ConvertToPixels(const Length& length, const LengthContext& context) {
    return SanitizeFloat(length.ToUser(context));
}

}  // namespace

// ---- Attribute values ----------------------------------------------------------------------------

const char* PropertyInitialValue(const char* name) {
    // A null name has no initial value and must not reach SysStrcmp.
    if (name == nullptr) return nullptr;
    uint32_t low = 0;
    uint32_t high = kPropertyInitialValueCount;
    // Lower-bound search over the half-open range [low, high): it ends at the first entry whose
    // name is not less than the wanted one. For "color" among the 47 entries, middle takes 23, 11,
    // 5, 2, 4 and 3, and low ends at 3. A new entry placed out of order would make some names
    // unfindable.
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (SysStrcmp(kPropertyInitialValues[middle].name, name) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // A name sorting after "writing-mode" leaves low equal to the count, so the bound is tested
    // before the entry is read.
    if (low < kPropertyInitialValueCount && SysStrcmp(kPropertyInitialValues[low].name, name) == 0) {
        return kPropertyInitialValues[low].value;
    }
    return nullptr;
}

// Walks from start up to and including root and returns the first value that does not begin with
// "inherit", else the property's initial value. A null start, or a start that is already root's
// parent, skips the walk. Passing the same element as start and root therefore asks that one
// element only.
const char* InheritedAttributeValue(Element*, const char* name, Element* start, Element* root) {
    Element* rootParent = root != nullptr ? root->ParentElement() : nullptr;
    if (start != nullptr && start != rootParent) {
        for (Element* e = start; e != nullptr; e = e->ParentElement()) {
            const char* value = e->Attribute(name);
            if (value != nullptr && !StartsWith(value, "inherit")) return value;
            // Tested after the attribute was read, so root's own value still counts.
            if (e == root) break;
        }
    }
    return PropertyInitialValue(name);
}

// ---- Resolution ----------------------------------------------------------------------------------

namespace {

// A url paint's reference text to its paint server element, once per element.
void ResolvePaintReference(Element* element, PaintValue* paint, const char* what) {
    if (paint->kind != PAINT_URL || paint->unresolved == 0) return;
    // Cleared before the lookup, so a failed reference is logged once and later draws skip it. It
    // also keeps the element pointer stored below from being read as text again.
    paint->unresolved = 0;
    const char* id = nullptr;
    Element* target = element->ResolveIri(static_cast<char*>(paint->reference), &id);
    if (target != nullptr && IsPaintServerType(target->Type())) {
        paint->reference = target;
        return;
    }
    // The kind stays url with a null reference, which leaves the paint's fallback fields as they
    // were parsed.
    paint->reference = nullptr;
    char message[512];
    snprintf(message, sizeof(message), "has a %s IRI to %s element \"%s\"", what,
             target == nullptr ? "missing" : "unsupported", id);
    element->Log(message, QUOR_LOG_ERROR);
}

// Works on the computed paint, after the merge, so the specified record keeps the keyword and
// "color" is looked up again on each resolution. Descendants then inherit the finished colour, not
// the keyword. A url paint is left alone even if its fallback is currentColor.
void ResolveCurrentColor(Element* element, PaintValue* paint) {
    if (paint->kind != PAINT_CURRENT_COLOR) return;
    const char* value =
        InheritedAttributeValue(element, "color", element, element->OwnerDocument()->Root());
    if (value == nullptr) return;
    ParseColor(&paint->color, value);
    paint->kind = PAINT_COLOR;
}

}  // namespace

// On entry computed holds the parent's values, on return this element's, so ancestors must be
// resolved first. References and relative lengths are converted inside the element's own specified
// record, and later calls reuse the results. The returned mask tells ApplyStrokeParameters what to
// send.
ChangeMask Element::ResolveStyle(StyleRecord& computed) {
    StyleRecord& specified = style_;
    ResolvePaintReference(this, &specified.fill, "fill");
    ResolvePaintReference(this, &specified.stroke, "stroke");

    // Starts as the inherited size, which serves as the font size for the other lengths when the
    // element sets none itself.
    float current = computed.fontSize.Value();
    if (specified.IsSet(STYLE_FONT_SIZE)) {
        if (specified.fontSize.Unit() != LENGTH_UNIT_PX) {
            const float parentSize = computed.fontSize.Value();
            // A font size is relative to the parent's size, never to itself, so that size fills
            // both slots: 150% under a 20 px parent becomes 30 px.
            const LengthContext context = {ScreenDpi(this), parentSize, parentSize};
            specified.fontSize.Set(LENGTH_UNIT_PX, ConvertToPixels(specified.fontSize, context));
        }
        current = specified.fontSize.Value();
    }

    // The four tests come first so that the walk to the nearest viewport is made only when some
    // length needs it. A length already in px counts as converted.
    const bool widthRelative = specified.IsSet(STYLE_STROKE_WIDTH) && specified.strokeWidth.Unit() != LENGTH_UNIT_PX;
    const bool offsetRelative =
        specified.IsSet(STYLE_STROKE_DASHOFFSET) && specified.dashOffset.Unit() != LENGTH_UNIT_PX;
    const bool spacingRelative =
        specified.IsSet(STYLE_LETTER_SPACING) && specified.letterSpacing.Unit() != LENGTH_UNIT_PX;
    const bool dashRelative = specified.IsSet(STYLE_STROKE_DASHARRAY) && specified.DashUnconverted();
    if (widthRelative || offsetRelative || spacingRelative || dashRelative) {
        // Needs the element's own font size, so the font-size step must stay above. Percentages
        // refer to the viewport's diagonal.
        const LengthContext context = {ScreenDpi(this), current, NearestViewport().Diagonal()};
        if (widthRelative) specified.strokeWidth.Set(LENGTH_UNIT_PX, ConvertToPixels(specified.strokeWidth, context));
        if (offsetRelative) specified.dashOffset.Set(LENGTH_UNIT_PX, ConvertToPixels(specified.dashOffset, context));
        if (spacingRelative) {
            specified.letterSpacing.Set(LENGTH_UNIT_PX, ConvertToPixels(specified.letterSpacing, context));
        }
        if (dashRelative) {
            // Each Length is read before its float is written over the front of the buffer,
            // so the conversion can run in place.
            DashArrayRecord& dash = specified.dashArray;
            Length* lengths = dash.Lengths();
            float* values = dash.Values();
            // The inherit marker is not a length of the buffer; used as a count it would run the
            // loop far past the end.
            const uint32_t count = dash.entries != nullptr && dash.count != DASH_COUNT_INHERIT ? dash.count : 0;
            for (uint32_t i = 0; i < count; i++) {
                const Length entry = lengths[i];
                values[i] = ConvertToPixels(entry, context);
            }
            // Must go together with the conversion: with the bit still set, the next call would
            // read the floats as Lengths.
            specified.packed &= ~STYLE_BIT_DASH_UNCONVERTED;
        }
    }

    if (!specified.HasAnyProperty()) return 0;
    const ChangeMask mask = StyleRecord::InheritFrom(specified, computed);
    ResolveCurrentColor(this, &computed.fill);
    ResolveCurrentColor(this, &computed.stroke);
    return mask;
}

// Sends only the properties in the mask; for the others the OpenVG context keeps what it already
// holds. Lengths are passed as plain numbers, so the style must have been through ResolveStyle.
void ApplyStrokeParameters(const StyleRecord& style, ChangeMask mask) {
    if (mask & (1u << STYLE_FILL_RULE)) {
        if (style.FillRule() == FILL_RULE_EVENODD) {
            vgSeti(VG_FILL_RULE, VG_EVEN_ODD);
        } else if (style.FillRule() == FILL_RULE_NONZERO) {
            vgSeti(VG_FILL_RULE, VG_NON_ZERO);
        }
    }
    if (mask & (1u << STYLE_STROKE_WIDTH)) vgSetf(VG_STROKE_LINE_WIDTH, style.StrokeWidth()->Value());
    if (mask & (1u << STYLE_STROKE_LINECAP)) {
        const uint8_t cap = style.StrokeLineCap();
        // The cap codes run in the same order as OpenVG's, so LINECAP_ROUND (2) becomes
        // VG_CAP_BUTT + 1, which is VG_CAP_ROUND. The range test keeps the inherit code 0 from
        // producing a value below VG_CAP_BUTT.
        if (cap >= LINECAP_BUTT && cap <= LINECAP_SQUARE) vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_BUTT + (cap - 1));
    }
    if (mask & (1u << STYLE_STROKE_LINEJOIN)) {
        const uint8_t join = style.StrokeLineJoin();
        if (join >= LINEJOIN_MITER && join <= LINEJOIN_BEVEL) vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_MITER + (join - 1));
    }
    if (mask & (1u << STYLE_STROKE_MITERLIMIT)) vgSetf(VG_STROKE_MITER_LIMIT, style.StrokeMiterLimit());
    if (mask & (1u << STYLE_STROKE_DASHARRAY)) {
        const DashArrayRecord* dash = style.DashArray();
        // Unconverted entries cannot reach here (resolution converts them first); they would
        // not be floats, so they are sent as no pattern.
        const bool usable = dash->entries != nullptr && dash->count != DASH_COUNT_INHERIT && !style.DashUnconverted() &&
                            dash->count <= 0x7FFFFFFFu;
        // A count of 0 turns dashing off in OpenVG, which also clears a pattern left by an earlier
        // element.
        vgSetfv(VG_STROKE_DASH_PATTERN, usable ? static_cast<VGint>(dash->count) : 0, usable ? dash->Values() : nullptr);
    }
    if (mask & (1u << STYLE_STROKE_DASHOFFSET)) vgSetf(VG_STROKE_DASH_PHASE, style.StrokeDashOffset()->Value());
}

// ---- Lengths and viewports -----------------------------------------------------------------------

ViewportRect Element::NearestViewport() const {
    // Starts at the parent, so an element that establishes a viewport does not measure its own
    // lengths against it. Invalid viewports are passed over.
    for (const Element* e = ParentElement(); e != nullptr; e = e->ParentElement()) {
        const ViewportRect* viewport = e->ViewportRecord();
        if (viewport != nullptr && viewport->IsValid()) return *viewport;
    }
    return document_->DefaultViewport();
}

// The axis selects what a percentage refers to: 1 the font size, 2 the viewport width, 3 its
// height, higher values its diagonal. With axis 2 and a viewport 200 wide, 50% gives 100. Axis 0
// passes -1 and, like axis 1, avoids the viewport walk.
float Element::LengthToUser(const Length& length, const Length& fontSize, uint32_t axis) const {
    float reference = -1.0f;
    if (axis == 1) {
        reference = fontSize.Value();
    } else if (axis != 0) {
        const ViewportRect viewport = NearestViewport();
        if (axis == 2) {
            reference = viewport.Width();
        } else if (axis == 3) {
            reference = viewport.Height();
        } else {
            reference = viewport.Diagonal();
        }
    }
    const LengthContext context = {ScreenDpi(this), fontSize.Value(), reference};
    return ConvertToPixels(length, context);
}

// The caller must fill out with the starting values, since they are merged onto and not reset
// here. If the chain cannot grow, the error is returned before out is touched.
uint32_t Element::ComputeStyle(StyleRecord& out, bool includeSelf) {
    GrowArray<Element*>* chain = document_->AncestorChain();
    chain->count = 0;
    for (Element* e = includeSelf ? this : ParentElement(); e != nullptr; e = e->ParentElement()) {
        if (!chain->Append(e)) return chain->TakeError();
    }
    // Resolves from the outermost ancestor inwards, because each merge builds on the parent's
    // result: a chain of circle, g, svg is resolved as svg, g, circle. The index is unsigned,
    // hence the count down to 1 with i - 1.
    for (uint32_t i = chain->count; i > 0; i--) chain->data[i - 1]->ResolveStyle(out);
    chain->count = 0;
    return 0;
}

// ---- Clip paths ----------------------------------------------------------------------------------

bool Element::HasClipPath() {
    // The reference is looked up on the first call only. A missing target or one of another type
    // is stored as null and counts as no clip path; this type test is what makes the cast in
    // PushClipPath valid.
    StyleRecord& specified = style_;
    if (specified.ClipPathUnresolved()) {
        Element* target = ResolveIri(static_cast<char*>(specified.clipPath), nullptr);
        specified.clipPath = (target != nullptr && target->Type() == ELEMENT_CLIP_PATH) ? target : nullptr;
        specified.packed &= ~STYLE_BIT_CLIP_UNRESOLVED;
    }
    return specified.clipPath != nullptr;
}

uint32_t Element::PushClipPath(const AffineMatrix& matrix, const StyleRecord& computed, ClipApplyState* state) {
    // Set first so the bounds are defined for elements that are not graphics too.
    state->bounds = EmptyBox();
    if (IsGraphic()) {
        // Bounds are taken with the identity matrix, in the element's own coordinates; the real
        // matrix goes to Apply separately.
        const AffineMatrix identity;
        uint32_t error = Bounds(&state->bounds, identity, computed);
        if (error != 0) return error;
    }
    // Must run before the cast below, as it turns the reference text into an element. Having no
    // clip path is success, not an error.
    if (!HasClipPath()) return 0;
    return static_cast<ClipPathElement*>(style_.clipPath)->Apply(matrix, state);
}

void Element::PopClipPath(const ClipApplyState& state) {
    ClipPathsPop(this, state);
}

// ---- Colour and opacity attributes ---------------------------------------------------------------

void Element::ColorOpacityAttributes(RgbaColor* out, const char* colorName, const char* opacityName,
                                     const RgbaColor& defaultColor) {
    // The default's channels stand until an attribute replaces them, so with neither attribute
    // present the default comes out unchanged.
    uint32_t red = defaultColor.Red();
    uint32_t green = defaultColor.Green();
    uint32_t blue = defaultColor.Blue();
    uint32_t alpha = defaultColor.Alpha();
    Element* parent = ParentElement();

    const char* colorText = colorName != nullptr ? Attribute(colorName) : nullptr;
    if (colorText != nullptr) {
        if (StartsWith(colorText, "inherit")) {
            // Only the parent is consulted; if it has no usable value, the initial value applies.
            colorText = InheritedAttributeValue(this, colorName, parent, parent);
        } else if (StartsWith(colorText, "currentColor")) {
            // Here the search begins at the element itself, so its own "color" attribute wins over
            // its ancestors'.
            colorText = InheritedAttributeValue(this, "color", this, document_->Root());
        }
        RgbaColor parsed;
        ParseColor(&parsed, colorText);
        red = parsed.Red();
        green = parsed.Green();
        blue = parsed.Blue();
        alpha = parsed.Alpha();
    }

    const char* opacityText = opacityName != nullptr ? Attribute(opacityName) : nullptr;
    if (opacityText != nullptr) {
        if (StartsWith(opacityText, "inherit")) opacityText = InheritedAttributeValue(this, opacityName, parent, parent);
        // Stays in force when "inherit" leads to no text at all, which means opaque.
        float value = 1.0f;
        if (opacityText != nullptr) {
            uint64_t remaining = SysStrlen(opacityText);
            ParseNumberOrPercent(opacityText, &remaining, &value, 1.0f, 1.0f);
        }
        // Written as a negation so that NaN also becomes 0; the cast to an integer below needs a
        // value within range.
        if (!(value > 0.0f)) value = 0.0f;
        if (value > 1.0f) value = 1.0f;
        // Opacity replaces the alpha parsed from the colour and is not multiplied with it. The
        // added term rounds to nearest: 0.25 gives 63.75, then 64, and 1 gives 255.
        alpha = static_cast<uint32_t>(value * 255.0f + 0.49999997f);
    }
    // Red is in the top byte and alpha in the lowest: pure red at opacity 0.25 is 0xFF000040.
    out->SetValue(red << 24 | green << 16 | blue << 8 | alpha);
}
