// Pattern and solid colour.
#include "svg/pattern.h"

#include <float.h>
#include <math.h>

#include "svg/attributes.h"
#include "svg/containers.h"
#include "svg/document.h"
#include "svg/gradient.h"

namespace {

// Both sides of the box have to exceed this before fractions of the box are used; a box of height
// 0 fails the test.
const float kMinBoxSide = 1.1920929e-07f;  // FLT_EPSILON

// Retraces the chain and stops at the first flag already down, so a cycle ends too: for A -> B ->
// A it clears A, then B, then finds A at 0.
void LowerBusyFlags(PatternElement* first) {
    for (PatternElement* p = first; p != nullptr && p->busy != 0; p = p->Referenced()) p->busy = 0;
}

// Rounded to the nearest integer, halves away from zero.
float RoundHalfAway(float value) {
    // Negative values are mirrored: -2.5 becomes -floorf(3.0), so -3, where floorf(value + 0.5f)
    // would give -2.
    return value < 0.0f ? -floorf(-value + 0.5f) : floorf(value + 0.5f);
}

}  // namespace

// UNITS_UNSET, the zero flags and the null children mark values as still open, which is what
// InheritAttributes tests before it fills them.
PatternAttributes::PatternAttributes()
    : units(UNITS_UNSET),
      x(),
      y(),
      width(),
      height(),
      viewBox(),
      preserveAspectRatio(),
      preserveAspectRatioSet(0),
      contentUnits(UNITS_UNSET),
      transform(),
      transformSet(0),
      children(nullptr) {}

PatternElement::PatternElement(Document* document, pugi::xml_node node)
    : PaintServerElement(document, node, ELEMENT_PATTERN),
      busy(0),
      own_(),
      resolved_(),
      href_(nullptr),
      referenced_(nullptr),
      paint_(VG_INVALID_HANDLE) {}

PatternElement::~PatternElement() {
    if (paint_ != VG_INVALID_HANDLE) {
        // The pattern image is detached before the paint goes; an invalid handle stands for no
        // image.
        vgPaintPattern(paint_, VG_INVALID_HANDLE);
        vgDestroyPaint(paint_);
    }
    paint_ = VG_INVALID_HANDLE;
}

// Records this element's own values in own_. The href is kept as text and looked up later by
// Referenced(), so its target need not exist yet.
uint32_t PatternElement::ParseAttributes() {
    ParseUnits(Attribute("patternUnits"), &own_.units);
    ParseUnits(Attribute("patternContentUnits"), &own_.contentUnits);
    ParsePlacementLengths(this, &own_.x, &own_.y, &own_.width, &own_.height);
    const char* text = Attribute("viewBox");
    if (text != nullptr) {
        ViewportRect box;
        ParseViewBox(text, &box);
        if (box.IsValid()) own_.viewBox = box;
    }
    text = Attribute("preserveAspectRatio");
    if (text != nullptr) {
        own_.preserveAspectRatio.Parse(text);
        // The flag records that the attribute was present, whatever Parse made of the text, so
        // this value hides an inherited one.
        own_.preserveAspectRatioSet = 1;
    }
    text = Attribute("patternTransform");
    if (text != nullptr) {
        ParseTransformList(&own_.transform, text);
        own_.transformSet = 1;
    }
    const char* href = Href();
    if (href != nullptr) href_ = href;
    return Element::ParseAttributes();
}

// href_ doubles as the to-do mark: the first call clears it, whether or not the lookup succeeds. A
// target that is missing or not a pattern leaves referenced_ null, which ends the chain.
PatternElement* PatternElement::Referenced() {
    if (href_ != nullptr) {
        Element* target = ResolveIri(const_cast<char*>(href_), nullptr);
        href_ = nullptr;
        if (target != nullptr && target->Type() == ELEMENT_PATTERN) referenced_ = static_cast<PatternElement*>(target);
    }
    return referenced_;
}

// The nearest pattern wins, because it is visited first and set fields are not overwritten. If A
// (width 10) refers to B (width 20, height 5), out gets width 10 and height 5.
void PatternElement::InheritAttributes(PatternAttributes* out) {
    // A loop rather than recursion: chains of any length cost no stack; each pattern walked
    // raises its own flag and reaching a raised one ends a cycle.
    PatternElement* p = this;
    while (p != nullptr && p->busy == 0) {
        const PatternAttributes& own = p->own_;
        if (out->units == UNITS_UNSET) out->units = own.units;
        if (out->contentUnits == UNITS_UNSET) out->contentUnits = own.contentUnits;
        if (!out->x.IsSet()) out->x = own.x;
        if (!out->y.IsSet()) out->y = own.y;
        if (!out->width.IsSet()) out->width = own.width;
        if (!out->height.IsSet()) out->height = own.height;
        if (!out->viewBox.IsValid() && own.viewBox.IsValid()) out->viewBox = own.viewBox;
        if (out->preserveAspectRatioSet == 0 && own.preserveAspectRatioSet != 0) {
            out->preserveAspectRatio = own.preserveAspectRatio;
            out->preserveAspectRatioSet = 1;
        }
        if (out->transformSet == 0 && own.transformSet != 0) {
            out->transform = own.transform;
            out->transformSet = 1;
        }
        // Children come as one set from the nearest visited pattern that has any and are not
        // merged. out holds a pointer to that pattern's array, not a copy.
        if (out->children == nullptr && p->ChildCount() > 0) out->children = p->ChildArray();
        // The viewBox and the children alone do not make the chain be followed.
        const bool missing = out->units == UNITS_UNSET || out->contentUnits == UNITS_UNSET || !out->x.IsSet() ||
                             !out->y.IsSet() || !out->width.IsSet() || !out->height.IsSet() ||
                             out->preserveAspectRatioSet == 0 || out->transformSet == 0;
        // Leaves this pattern's flag down, which LowerBusyFlags takes as the end of the walked
        // part.
        if (!missing) break;
        // Raised before moving on, so a pattern that refers to itself stops the loop at the next
        // test.
        p->busy = 1;
        p = p->Referenced();
    }
    // A flag left raised would make a later walk stop at this pattern without reading it.
    LowerBusyFlags(this);
    Length zero;
    zero.Set(LENGTH_UNIT_PX, 0.0f);
    // Defaults wait until the walk is over, as an earlier one would hide a value further along the
    // chain. From here units is no longer unset, which tells ApplyPaint that this has run.
    if (out->units == UNITS_UNSET) out->units = UNITS_OBJECT_BOUNDING_BOX;
    if (out->contentUnits == UNITS_UNSET) out->contentUnits = UNITS_USER_SPACE_ON_USE;
    if (!out->x.IsSet()) out->x = zero;
    if (!out->y.IsSet()) out->y = zero;
    if (!out->width.IsSet()) out->width = zero;
    if (!out->height.IsSet()) out->height = zero;
    if (out->preserveAspectRatioSet == 0) {
        out->preserveAspectRatio = AspectRatio();
        out->preserveAspectRatioSet = 1;
    }
    if (out->transformSet == 0) {
        out->transform.SetIdentity();
        out->transformSet = 1;
    }
}

// Bad input returns an error, an unusable box sets handled to 0 and an empty tile sets notPainted;
// the caller must check all three before it uses tile. The size check comes first, so a negative
// width is an error even when the box is flat.
uint32_t PatternElement::TileGeometry(float tile[4], PaintApplyResult& result, const StyleRecord& style,
                                      Element* element, const ViewportRect& objectBoundingRect) {
    const float width = resolved_.width.Value();
    const float height = resolved_.height.Value();
    // The negated comparison also rejects NaN, for which >= is false.
    if (!(width >= 0.0f) || !(height >= 0.0f)) {
        Log("has a negative width / height", QUOR_LOG_ERROR);
        return QUOR_ERR_INVALID_SVG;
    }
    const bool boxUnits = resolved_.units == UNITS_OBJECT_BOUNDING_BOX;
    if (boxUnits && (!(objectBoundingRect.Width() > kMinBoxSide) || !(objectBoundingRect.Height() > kMinBoxSide))) {
        result.handled = 0;
        result.reason = PAINT_FAIL_PATTERN_NO_BBOX;
        return 0;
    }
    // Tests the numbers as written, before unit conversion; anything below the smallest normal
    // float counts as zero.
    if (fabsf(width) < FLT_MIN || fabsf(height) < FLT_MIN) {
        result.notPainted = 1;
        result.reason = PAINT_FAIL_PATTERN_EMPTY_TILE;
        return 0;
    }
    const Length& fontSize = *style.FontSize();
    if (boxUnits) {
        // Fractions of the box: a percentage is a fraction too (50% is 0.5).
        const Length* const lengths[4] = {&resolved_.x, &resolved_.y, &resolved_.width, &resolved_.height};
        float values[4];
        for (int i = 0; i < 4; i++) {
            values[i] = lengths[i]->Unit() == LENGTH_UNIT_PERCENT ? lengths[i]->Value() / 100.0f
                                                                  : element->LengthToUser(*lengths[i], fontSize, 0);
        }
        const float bx = objectBoundingRect.X();
        const float by = objectBoundingRect.Y();
        const float bw = objectBoundingRect.Width();
        const float bh = objectBoundingRect.Height();
        // Only the position is offset by the box: with a box at x 100 and width 50, x = 10% gives
        // 100 + 0.1 * 50 = 105, and width = 20% gives 10.
        tile[0] = bx + values[0] * bw;
        tile[1] = by + values[1] * bh;
        tile[2] = values[2] * bw;
        tile[3] = values[3] * bh;
    } else {
        tile[0] = element->LengthToUser(resolved_.x, fontSize, 2);
        tile[1] = element->LengthToUser(resolved_.y, fontSize, 3);
        tile[2] = element->LengthToUser(resolved_.width, fontSize, 2);
        tile[3] = element->LengthToUser(resolved_.height, fontSize, 3);
    }
    return 0;
}

// Makes the paint current only if both sides round to a nonzero pixel count: at scale 1 a side of
// 0.4 rounds to 0 and stops here, while 0.5 rounds to 1.
uint32_t PatternElement::TileSizeInPixels(bool isFill, const float tile[4], const AffineMatrix& matrix,
                                          PaintApplyResult& result) {
    AffineMatrix m = matrix;
    m.Multiply(resolved_.transform);
    float angle = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    m.Decompose(&angle, &s1, &s2);
    // The sign of a scale factor is dropped, since mirroring does not change the size of the tile.
    const float pixelsX = RoundHalfAway(fabsf(s1) * tile[2]);
    const float pixelsY = RoundHalfAway(fabsf(s2) * tile[3]);
    if (!(pixelsX != 0.0f) || !(pixelsY != 0.0f)) {
        result.notPainted = 1;
        return 0;
    }
    vgSetPaint(paint_, isFill ? VG_FILL_PATH : VG_STROKE_PATH);
    return VgErrorToResult(vgGetError());
}

uint32_t PatternElement::ApplyPaint(bool isFill, const StyleRecord& style, const AffineMatrix& matrix,
                                    Element* element, const ViewportRect& objectBoundingRect,
                                    PaintApplyResult& result) {
    // Filled on the first call and kept, so later changes to own_ or to a referenced pattern are
    // not picked up.
    if (resolved_.units == UNITS_UNSET) {
        InheritAttributes(&resolved_);
        prepared = 1;
    }
    // Tested before the geometry, so a pattern without children reports no error even if its width
    // is negative.
    if (resolved_.children == nullptr || resolved_.children->count == 0) {
        result.notPainted = 1;
        result.reason = PAINT_FAIL_PATTERN_NO_CHILDREN;
        return 0;
    }
    float tile[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t error = TileGeometry(tile, result, style, element, objectBoundingRect);
    if (error != 0 || result.handled == 0 || result.notPainted != 0) return error;
    // One paint serves all calls until the destructor, so its colour is set just once.
    if (paint_ == VG_INVALID_HANDLE) {
        paint_ = vgCreatePaint();
        error = VgErrorToResult(vgGetError());
        if (error == 0) {
            vgSetParameteri(paint_, VG_PAINT_TYPE, VG_PAINT_TYPE_COLOR);
            const VGfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            vgSetParameterfv(paint_, VG_PAINT_COLOR, 4, white);
            error = VgErrorToResult(vgGetError());
        }
        if (error != 0) {
            // Creation may have worked and a setter failed. Releasing and resetting the handle
            // lets the next call start again.
            if (paint_ != VG_INVALID_HANDLE) vgDestroyPaint(paint_);
            paint_ = VG_INVALID_HANDLE;
            return error;
        }
        // Goes on to the pixel-size test, which makes the paint current: returning here would
        // count the mode as painted while the previous element's paint is still set.
    }
    return TileSizeInPixels(isFill, tile, matrix, result);
}

// ---- solidColor ----------------------------------------------------------------------------------

SolidColorElement::SolidColorElement(Document* document, pugi::xml_node node)
    : PaintServerElement(document, node, ELEMENT_SOLID_COLOR), color_(0x000000FFu) {}

uint32_t SolidColorElement::ApplyPaint(bool isFill, const StyleRecord&, const AffineMatrix&, Element*,
                                       const ViewportRect&, PaintApplyResult&) {
    if (prepared == 0) {
        // vgSetColor takes RGBA with alpha in the lowest byte, so this is opaque black.
        const RgbaColor black(0x000000FFu);
        ColorOpacityAttributes(&color_, "solid-color", "solid-opacity", black);
        prepared = 1;
    }
    VGPaint paint = isFill ? FillPaint() : StrokePaint();
    vgSetColor(paint, color_.Value());
    vgSetPaint(paint, isFill ? VG_FILL_PATH : VG_STROKE_PATH);
    return VgErrorToResult(vgGetError());
}
