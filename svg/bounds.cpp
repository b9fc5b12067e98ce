// Box arithmetic and the element base's bounds operations.
#include "svg/bounds.h"

#include "svg/clip_path.h"
#include "svg/element.h"
#include "svg/svg_host.h"

// ---- Boxes ---------------------------------------------------------------------------------------

void TransformBoxCorners(Box* out, const Box& box, const float m[6]) {
    // All four corners are mapped because under rotation or skew any of them can become an
    // extreme. The sides are rebuilt in sorted order, so the inversion that marks EmptyBox() is
    // lost here; emptiness has to be tested before mapping.
    const float xs[4] = {box.minX, box.maxX, box.minX, box.maxX};
    const float ys[4] = {box.minY, box.minY, box.maxY, box.maxY};
    Box result = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; i++) {
        const float x = m[0] * xs[i] + m[1] * ys[i] + m[2];
        const float y = m[3] * xs[i] + m[4] * ys[i] + m[5];
        // The first corner seeds all four sides; growing from the zeros above would pull the
        // origin into the result.
        if (i == 0) {
            result.minX = result.maxX = x;
            result.minY = result.maxY = y;
            continue;
        }
        if (x < result.minX) result.minX = x;
        if (x > result.maxX) result.maxX = x;
        if (y < result.minY) result.minY = y;
        if (y > result.maxY) result.maxY = y;
    }
    *out = result;
}

Box TransformBox(const Box& box, const float m[6]) {
    Box out;
    TransformBoxCorners(&out, box, m);
    return out;
}

bool IntersectBoxes(Box* out, const Box& a, const Box& b) {
    // An empty, inverted or NaN box overlaps nothing; the max/min below would drop a NaN side,
    // so both boxes are tested themselves.
    out->minX = a.minX > b.minX ? a.minX : b.minX;
    out->maxX = a.maxX < b.maxX ? a.maxX : b.maxX;
    out->minY = a.minY > b.minY ? a.minY : b.minY;
    out->maxY = a.maxY < b.maxY ? a.maxY : b.maxY;
    // Boxes spanning 0..10 and 10..20 in x give minX 10 and maxX 10, which is empty, so touching
    // counts as no overlap.
    return !a.IsEmpty() && !b.IsEmpty() && !out->IsEmpty();
}

void UnionBox(Box* running, const Box& box) {
    // A box without width or height adds nothing, even if it has a position: 0..10 by 5..5 is
    // dropped.
    if (box.IsEmpty()) return;
    if (box.minX < running->minX) running->minX = box.minX;
    if (box.minY < running->minY) running->minY = box.minY;
    if (box.maxX > running->maxX) running->maxX = box.maxX;
    if (box.maxY > running->maxY) running->maxY = box.maxY;
}

int32_t ClampedPixelCoordinate(float value) {
    // Only NaN differs from itself. It has to leave before the cast, since converting NaN to an
    // integer is undefined.
    if (!(value == value)) return 0;
    if (value > 32768.0f) return 32767;
    if (value < -32768.0f) return -32768;
    return static_cast<int32_t>(value);
}

// ---- Element bounds ------------------------------------------------------------------------------

uint32_t Element::Bounds(Box* out, const AffineMatrix& matrix, const StyleRecord& style) {
    Box running = EmptyBox();
    for (uint32_t i = 0; i < ChildCount(); i++) {
        Element* child = ChildElement(i);
        if (!child->IsGraphic()) continue;
        if (child->Style().IsSet(STYLE_DISPLAY) && child->Style().Display() == DISPLAY_NONE) continue;
        Box box = EmptyBox();
        uint32_t error = child->BoundsInParent(&box, matrix, style);
        // Merged before the error test, so on failure the caller still receives the union gathered
        // so far.
        UnionBox(&running, box);
        if (error != 0) {
            *out = running;
            return error;
        }
    }
    *out = running;
    return 0;
}

uint32_t Element::BoundsInParent(Box* out, const AffineMatrix& matrix, const StyleRecord& style) {
    if (transform_.IsIdentity()) return Bounds(out, matrix, style);
    AffineMatrix combined = matrix;
    // The element's transform goes on the right: points pass through it first, then through the
    // parent's matrix.
    combined.Multiply(transform_);
    return Bounds(out, combined, style);
}

uint32_t Element::ResolveBoundsState(BoundsState* state) {
    // The transform comes before the clip path because the clip region is measured in this
    // element's user space. When transformApplied names this element, multiplying again would
    // apply its transform twice.
    if (!transform_.IsIdentity() && state->transformApplied != this) state->matrix.Multiply(transform_);
    ResolveStyle(state->style);
    if (!HasClipPath()) return 0;
    // Without the extension clip paths are not applied, so they must not cull either.
    const EngineCapabilities* capabilities = Capabilities();
    if (capabilities == nullptr || capabilities->clipPath == 0) return 0;
    ClipPathElement* clipPath = static_cast<ClipPathElement*>(Style().ClipPath());
    // A copy, so the clip path's own transform moves the region but not the content later measured
    // with state->matrix.
    AffineMatrix matrix = state->matrix;
    if (!clipPath->Transform().IsIdentity()) matrix.Multiply(clipPath->Transform());
    Box region = EmptyBox();
    uint32_t empty = 0;
    uint32_t error = 0;
    if (clipPath->Units() == UNITS_OBJECT_BOUNDING_BOX) {
        // Measured under the identity because matrix already leads from user space to device
        // space. A non-graphic element keeps the empty box, which makes the region empty and clips
        // everything away.
        Box own = EmptyBox();
        if (IsGraphic()) {
            const AffineMatrix identity;
            error = Bounds(&own, identity, state->style);
            if (error != 0) return error;
        }
        error = ClipRegionBoundsObjectBBox(clipPath, &region, own, matrix, state->style, &empty);
    } else {
        error = ClipRegionBounds(clipPath, &region, matrix, state->style, &empty);
    }
    if (error != 0) return error;
    // A separate box, because IntersectBoxes reads its inputs again after writing the result and
    // leaves partial values when it returns false.
    Box clipped;
    if (empty == 0 && IntersectBoxes(&clipped, state->clipBox, region)) {
        state->clipBox = clipped;
    } else {
        state->clipEmpty = 1;
        state->clipBox = EmptyBox();
    }
    return 0;
}

uint32_t Element::DrawnBounds(Box* out, const BoundsState& state) {
    // Resolving changes matrix, style and clip, so each element works on its own copy and siblings
    // start from the same parent state.
    BoundsState copy = state;
    uint32_t error = ResolveBoundsState(&copy);
    if (error != 0) return error;
    return DrawnContentBounds(out, copy);
}

// Expects a state already resolved for this element, as DrawnBounds passes it; each child then
// resolves its own copy.
uint32_t Element::DrawnContentBounds(Box* out, const BoundsState& state) {
    Box running = EmptyBox();
    for (uint32_t i = 0; i < ChildCount(); i++) {
        Element* child = ChildElement(i);
        if (!child->IsGraphic()) continue;
        // DrawnBounds can fail before writing its result, so the box starts empty and the union
        // below stays harmless.
        Box box = EmptyBox();
        uint32_t error = child->DrawnBounds(&box, state);
        UnionBox(&running, box);
        if (error != 0) {
            *out = running;
            return error;
        }
    }
    *out = running;
    return 0;
}

uint32_t Element::BoundsRect(ViewportRect* out, const AffineMatrix& matrix, const StyleRecord& style) {
    ViewportRect invalid;
    *out = invalid;
    if (!IsGraphic()) return 0;
    Box box = EmptyBox();
    uint32_t error = Bounds(&box, matrix, style);
    if (error != 0) return error;
    // Sides become origin and size: 10..30 by 5..15 is set as (10, 5, 20, 10). An empty box leaves
    // the default rectangle in place.
    if (!box.IsEmpty()) out->Set(box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY);
    return 0;
}

// The base Bounds does not add the element's own transform, so the caller has to include it in
// matrix, as ClipRegionBounds does.
uint32_t Element::GraphicBounds(Box* out, const AffineMatrix& matrix, const StyleRecord& style) {
    if (IsGraphic()) return Bounds(out, matrix, style);
    *out = EmptyBox();
    return 0;
}
