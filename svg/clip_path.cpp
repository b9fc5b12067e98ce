// Clip paths.
#include "svg/clip_path.h"

#include "svg/attributes.h"
#include "svg/document.h"
#include "svg/graphic_element.h"
#include "svg/svg_host.h"
#include "svg/use_element.h"

namespace {

// The level a clip path's children go into, while they are pushed. The level is opened by the
// first path that really reaches the engine: a child that pushes nothing (text without glyphs)
// must neither count a level nor let the next child's path join the enclosing level.
struct ClipLevelOpening {
    uint32_t pending;  // no path of the children pushed yet
    uint32_t opened;   // a path opened the level
};

// Clip paths are applied on the thread that draws the document, one child list at a time;
// nested lists (a child's own clip path) save and restore the outer one.
thread_local ClipLevelOpening* t_opening = nullptr;

// Clip paths being applied on this thread, inside one another. Each of them pushes at least one
// level when it pushes anything, so the chain is followed only as far as levels are left.
thread_local uint32_t t_applyNesting = 0;

bool HasClipExtension(const EngineCapabilities* capabilities) {
    return capabilities != nullptr && capabilities->clipPath != 0 && capabilities->clipPathPush != nullptr;
}

bool IsClipShapeType(uint8_t type) {
    switch (type) {
        case ELEMENT_CIRCLE:
        case ELEMENT_ELLIPSE:
        case ELEMENT_LINE:
        case ELEMENT_PATH:
        case ELEMENT_POLYGON:
        case ELEMENT_POLYLINE:
        case ELEMENT_RECT:
        case ELEMENT_TEXT:
            return true;
        default:
            return false;
    }
}

bool HiddenByOwnStyle(const Element* element) {
    const StyleRecord& style = element->Style();
    if (style.IsSet(STYLE_DISPLAY) && style.Display() == DISPLAY_NONE) return true;
    return style.IsSet(STYLE_VISIBILITY) && style.Visibility() != VISIBILITY_VISIBLE &&
           style.Visibility() != VISIBILITY_INHERIT;
}

// The unit square onto the box: x' = minX + (maxX - minX) x, y' = minY + (maxY - minY) y.
AffineMatrix UnitSquareOnto(const Box& box) {
    return AffineMatrix::ScaleTranslate(Point2{box.minX, box.minY}, box.maxX - box.minX, box.maxY - box.minY);
}

void MergeState(ClipApplyState* into, const ClipApplyState& local) {
    into->clippedAway |= local.clippedAway;
    into->pushedLevels += local.pushedLevels;
}

void SetClipFillRule(uint8_t clipRule) {
    vgSeti(VG_CLIP_PATH_FILL_RULE_TVX, clipRule == FILL_RULE_NONZERO ? VG_NON_ZERO : VG_EVEN_ODD);
}

}  // namespace

// ---- The element ---------------------------------------------------------------------------------

ClipPathElement::ClipPathElement(Document* document, pugi::xml_node node)
    : Element(document, node, ELEMENT_CLIP_PATH), units_(UNITS_USER_SPACE_ON_USE), busy_(0) {}

uint32_t ClipPathElement::ParseAttributes() {
    ParseUnits(Attribute("clipPathUnits"), &units_);
    return Element::ParseAttributes();
}

uint32_t ClipPathElement::Apply(const AffineMatrix& matrix, ClipApplyState* state) {
    ClipApplyState local = {0, 0, state->bounds};
    if (busy_ != 0) return 0;
    if (!HasClipExtension(Capabilities())) return 0;
    uint32_t* depth = ClipDepth();
    if (*depth + t_applyNesting >= kMaxClipDepth) return 0;
    busy_ = 1;
    ++t_applyNesting;

    uint32_t error = 0;
    if (HasClipPath()) {
        error = static_cast<ClipPathElement*>(Style().ClipPath())->Apply(matrix, &local);
    }
    if (error == 0 && local.clippedAway == 0) {
        StyleRecord style(true);
        error = ComputeStyle(style, true);
        if (error == 0) {
            AffineMatrix pushMatrix = matrix;
            if (!Transform().IsIdentity()) pushMatrix.Multiply(Transform());
            if (units_ == UNITS_OBJECT_BOUNDING_BOX) {
                if (local.bounds.IsEmpty()) {
                    // Nothing to measure against: the element has no geometry to show either.
                    local.clippedAway = 1;
                } else {
                    pushMatrix.Multiply(UnitSquareOnto(local.bounds));
                }
            }
            if (local.clippedAway == 0) error = PushClipChildren(this, pushMatrix, style, &local);
        }
    }

    --t_applyNesting;
    busy_ = 0;
    MergeState(state, local);
    return error;
}

// ---- Children ------------------------------------------------------------------------------------

Element* IsClipChild(Element* child, AffineMatrix* useOffset) {
    useOffset->SetIdentity();
    if (child == nullptr || HiddenByOwnStyle(child)) return nullptr;
    if (IsClipShapeType(child->Type())) return child;
    if (child->Type() != ELEMENT_USE) return nullptr;
    UseElement* use = static_cast<UseElement*>(child);
    Element* target = use->ReferencedElement();
    if (target == nullptr || !IsClipShapeType(target->Type()) || HiddenByOwnStyle(target)) return nullptr;
    // The target is placed as the use would draw it: after the use's transform, moved by x, y.
    *useOffset = use->Transform();
    useOffset->Multiply(use->Offset(*use->Style().FontSize()));
    return target;
}

uint32_t PushClipChildren(ClipPathElement* clipPath, const AffineMatrix& matrix, const StyleRecord& style,
                          ClipApplyState* state) {
    ClipApplyState local = {0, 0, state->bounds};
    uint32_t eligible = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    AffineMatrix offset;
    Element* single = nullptr;
    AffineMatrix singleOffset;
    for (uint32_t i = 0; i < clipPath->ChildCount(); i++) {
        Element* element = IsClipChild(clipPath->ChildElement(i), &offset);
        if (element == nullptr) continue;
        if (eligible == 0) {
            first = i;
            single = element;
            singleOffset = offset;
        }
        last = i;
        eligible++;
    }
    if (eligible == 0) {
        state->clippedAway = 1;
        return 0;
    }
    uint32_t* depth = clipPath->ClipDepth();
    if (*depth >= kMaxClipDepth) return 0;

    ClipLevelOpening opening = {1, 0};
    uint32_t error = 0;
    if (eligible == 1) {
        AffineMatrix childMatrix = matrix;
        childMatrix.Multiply(singleOffset);
        if (single->HasClipPath()) {
            AffineMatrix own = childMatrix;
            if (!single->Transform().IsIdentity()) own.Multiply(single->Transform());
            error = single->PushClipPath(own, style, &local);
        }
        if (error == 0 && local.clippedAway == 0) {
            const uint8_t rule = ElementClipRule(single);
            SetClipFillRule(rule != 0 ? rule : style.ClipRule());
            ClipLevelOpening* outer = t_opening;
            t_opening = &opening;
            error = static_cast<GraphicElement*>(single)->PushAsClipPath(childMatrix, style, true);
            t_opening = outer;
        }
    } else {
        SetClipFillRule(style.ClipRule());
        ClipLevelOpening* outer = t_opening;
        t_opening = &opening;
        bool firstInLevel = true;
        for (uint32_t i = first; i <= last && error == 0; i++) {
            Element* element = IsClipChild(clipPath->ChildElement(i), &offset);
            if (element == nullptr) continue;
            AffineMatrix childMatrix = matrix;
            childMatrix.Multiply(offset);
            error = static_cast<GraphicElement*>(element)->PushAsClipPath(childMatrix, style, firstInLevel);
            firstInLevel = false;
        }
        t_opening = outer;
    }

    if (error == 0 && local.clippedAway == 0) {
        if (opening.opened != 0) {
            vgSeti(VG_CLIPPING_TVX, VG_TRUE);
            ++*depth;
            local.pushedLevels++;
            error = VgErrorToResult(vgGetError());
        } else {
            // Every eligible child pushed nothing: the region is empty.
            local.clippedAway = 1;
        }
    }
    MergeState(state, local);
    return error;
}

// ---- Pushing and popping -------------------------------------------------------------------------

uint32_t ClipPathPush(const EngineCapabilities* capabilities, VGPath path, const AffineMatrix& matrix,
                      bool firstInLevel) {
    if (!HasClipExtension(capabilities)) return 0;
    const bool newLevel = firstInLevel || (t_opening != nullptr && t_opening->pending != 0);
    matrix.LoadVGMode(VG_MATRIX_CLIP_USER_TO_SURFACE_TVX);
    capabilities->clipPathPush(path, newLevel ? VG_TRUE : VG_FALSE);
    const uint32_t error = VgErrorToResult(vgGetError());
    if (error == 0 && newLevel && t_opening != nullptr) {
        t_opening->pending = 0;
        t_opening->opened = 1;
    }
    return error;
}

void ClipPathPopOne(const EngineCapabilities* capabilities) {
    if (capabilities != nullptr && capabilities->clipPathPop != nullptr) capabilities->clipPathPop();
}

void ClipPathsPop(Element* element, const ClipApplyState& state) {
    if (state.pushedLevels == 0) return;
    const EngineCapabilities* capabilities = element->Capabilities();
    uint32_t* depth = element->ClipDepth();
    for (uint32_t i = 0; i < state.pushedLevels; i++) {
        ClipPathPopOne(capabilities);
        if (*depth > 0) --*depth;
    }
    if (*depth == 0) ClipPathsClearAll(capabilities);
}

void ClipPathsClearAll(const EngineCapabilities* capabilities) {
    if (capabilities == nullptr || capabilities->clipPath == 0) return;
    if (capabilities->clipPathClear != nullptr) capabilities->clipPathClear();
    vgSeti(VG_CLIPPING_TVX, VG_FALSE);
}

// ---- Region bounds -------------------------------------------------------------------------------

uint32_t ClipRegionBounds(ClipPathElement* clipPath, Box* out, const AffineMatrix& matrix, const StyleRecord& style,
                          uint32_t* empty) {
    *out = EmptyBox();
    *empty = 1;
    AffineMatrix offset;
    bool any = false;
    for (uint32_t i = 0; i < clipPath->ChildCount(); i++) {
        Element* element = IsClipChild(clipPath->ChildElement(i), &offset);
        if (element == nullptr) continue;
        any = true;
        AffineMatrix childMatrix = matrix;
        childMatrix.Multiply(offset);
        if (!element->Transform().IsIdentity()) childMatrix.Multiply(element->Transform());
        Box box = EmptyBox();
        uint32_t error = element->GraphicBounds(&box, childMatrix, style);
        if (error != 0) return error;
        UnionBox(out, box);
    }
    if (any) *empty = out->IsEmpty() ? 1 : 0;
    return 0;
}

uint32_t ClipRegionBoundsObjectBBox(ClipPathElement* clipPath, Box* out, const Box& elementBox,
                                    const AffineMatrix& matrix, const StyleRecord& style, uint32_t* empty) {
    if (elementBox.IsEmpty()) {
        *out = EmptyBox();
        *empty = 1;
        return 0;
    }
    AffineMatrix mapped = matrix;
    mapped.Multiply(UnitSquareOnto(elementBox));
    return ClipRegionBounds(clipPath, out, mapped, style, empty);
}
