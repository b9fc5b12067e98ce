// Packing walks: collecting the drawn bounds of a document's items and drawing one packed item.
// Both use the outermost svg element's own viewBox and preserveAspectRatio (not the document
// viewport a caller may have set), so that an item drawn later lands exactly on its measured
// pixels.
#include "svg/packing_walk.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "svg/attributes.h"
#include "svg/containers.h"
#include "svg/document.h"
#include "svg/element.h"
#include "svg/svg_host.h"

namespace {

bool IsFiniteMatrix(const AffineMatrix& matrix) {
    const float* m = matrix.Data();
    for (int i = 0; i < 6; ++i) {
        if (!isfinite(m[i])) return false;
    }
    return true;
}

// Fits the root's viewBox into the rectangle with its own alignment and makes the viewBox the
// viewport its descendants' percentages refer to, as a document draw does. False when there is
// no finite mapping: an empty or degenerate viewBox, or a scale that overflows.
bool FitRootInto(SvgElement* svg, const ViewportRect& target) {
    ViewportRect unused;
    // Sets the viewport record from the viewBox; the transform it also sets is replaced below.
    svg->ComputeViewport(&unused, *StyleRecord::RootDefaults());
    if (!ViewBoxTransformFromRects(svg->MutableTransform(), svg->ViewBox(), target, svg->PreserveAspectRatio())) {
        return false;
    }
    return IsFiniteMatrix(svg->Transform());
}

}  // namespace

uint32_t CollectPackingRects(Element* element, PackingWalkState* walk, uint32_t depth, uint32_t index,
                             const BoundsState& bounds) {
    if (depth < walk->targetDepth) {
        for (uint32_t i = 0; i < element->ChildCount(); ++i) {
            uint32_t code = CollectPackingRects(element->ChildElement(i), walk, depth + 1, i, bounds);
            if (code != 0) return code;
        }
        return 0;
    }
    if (!element->IsGraphic()) return 0;
    Box box = EmptyBox();
    uint32_t code = element->DrawnBounds(&box, bounds);
    if (code != 0) return code;
    if (box.IsEmpty()) return 0;

    PackingRectRecord record;
    record.id = element->Id();
    record.x = ClampedPixelCoordinate(floorf(box.minX));
    record.y = ClampedPixelCoordinate(floorf(box.minY));
    record.width = ClampedPixelCoordinate(ceilf(box.maxX)) - record.x;
    record.height = ClampedPixelCoordinate(ceilf(box.maxY)) - record.y;
    record.document = walk->documentHandle;
    record.selector = depth << 16 | index;
    record.sequence = walk->sequence;
    record.viewportWidth = walk->viewport->Width();
    record.viewportHeight = walk->viewport->Height();
    if (walk->rects->Append(record)) walk->sequence++;
    return walk->rects->TakeError();
}

uint32_t DrawPackedDescendant(Element* element, PackingWalkState* walk, const QuorPackedRect* record,
                              uint32_t depth, uint32_t index, const AffineMatrix& matrix, const StyleRecord& style) {
    if (depth < walk->targetDepth) {
        uint32_t result = 0;
        for (uint32_t i = 0; i < element->ChildCount() && walk->found == 0; ++i) {
            result = DrawPackedDescendant(element->ChildElement(i), walk, record, depth + 1, i, matrix, style);
            if (result != 0) break;
        }
        return result;
    }
    if ((depth << 16 | index) != record->selector) return 0;
    walk->found = 1;
    return element->Draw(matrix, style);
}

// ---- Document entries --------------------------------------------------------------------------

uint32_t Document::CollectPackingRects(GrowArray<PackingRectRecord>* rects, uint32_t explodeGroups, float width,
                                       float height) {
    if (root_ == nullptr) return 0;
    SvgElement* svg = static_cast<SvgElement*>(root_);
    ViewportRect viewport;
    viewport.Set(0.0f, 0.0f, SanitizeFloat(width), SanitizeFloat(height));
    // Without a mapping every bound would be empty or not a number: nothing to collect.
    if (viewport.IsEmpty() || !FitRootInto(svg, viewport)) return 0;

    BoundsState bounds;
    if (explodeGroups != 0) bounds.matrix = svg->Transform();
    bounds.style = *StyleRecord::RootDefaults();
    bounds.clipBox = Box{-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX};
    bounds.clipEmpty = 0;
    bounds.transformApplied = nullptr;

    PackingWalkState walk;
    walk.rects = rects;
    walk.documentHandle = handle_;
    walk.viewport = &viewport;
    walk.targetDepth = explodeGroups != 0 ? 1u : 0u;
    walk.sequence = 0;
    walk.found = 0;
    return ::CollectPackingRects(root_, &walk, 0, 0, bounds);
}

uint32_t Document::DrawPackedElement(const QuorPackedRect* record) {
    if (root_ == nullptr) return 0;
    uint32_t error = PrepareDraw();
    if (error != 0) return error;
    SvgElement* svg = static_cast<SvgElement*>(root_);

    // The record may come from the caller: positions are subtracted without wrapping and the
    // floats sanitised before they reach the transform.
    const double dx = static_cast<double>(record->x) - static_cast<double>(record->collectedX);
    const double dy = static_cast<double>(record->y) - static_cast<double>(record->collectedY);
    ViewportRect target;
    target.Set(static_cast<float>(dx), static_cast<float>(dy), SanitizeFloat(record->viewportWidth),
               SanitizeFloat(record->viewportHeight));
    // Device rows count upwards from the bottom of the bound surface.
    const AffineMatrix device = DeviceFlip(context_ != nullptr ? context_->BoundHeight() : 0);
    drawDepth_ = 0;
    layerPixels_ = 0;
    refusedLayers_ = 0;
    useInstantiations_ = 0;

    if (!FitRootInto(svg, target)) return 0;
    if (record->selector == 0) return svg->DrawDocument(svg->ViewBox(), target, svg->PreserveAspectRatio(), device);
    AffineMatrix matrix = device;
    matrix.Multiply(svg->Transform());
    matrix.LoadVGMode(VG_MATRIX_PATH_USER_TO_SURFACE);
    error = VgErrorToResult(vgGetError());
    if (error != 0) return error;

    PackingWalkState walk;
    walk.rects = nullptr;
    walk.documentHandle = handle_;
    walk.viewport = nullptr;
    walk.targetDepth = record->selector >> 16;
    walk.sequence = 0;
    walk.found = 0;
    return DrawPackedDescendant(root_, &walk, record, 0, 0, matrix, *StyleRecord::RootDefaults());
}
