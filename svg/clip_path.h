// Clip paths: the `clipPath` element and the application of a `clip-path` reference through the
// engine's clip-path stack. A clip path's eligible children are pushed as one new level (their
// union) under the referencing element's matrix, after the levels of the clip path's own
// `clip-path` (intersection); the traversal pops exactly the levels that were pushed. Nesting
// is counted per bound surface and limited to kMaxClipDepth levels; deeper clip paths are
// ignored.
#ifndef KARVANE_SVG_CLIP_PATH_H
#define KARVANE_SVG_CLIP_PATH_H

#include <stdint.h>

#include "engine/base/openvg.h"
#include "svg/element.h"
#include "svg/gradient.h"

struct EngineCapabilities;

// Clip levels the document layer keeps on one bound surface at most.
const uint32_t kMaxClipDepth = 15;

class ClipPathElement : public Element {
public:
    ClipPathElement(Document* document, pugi::xml_node node);

    // A clip path is used by reference only, never drawn by the traversal.
    uint32_t Draw(const AffineMatrix&, const StyleRecord&) override { return 0; }
    uint32_t ParseAttributes() override;

    uint8_t Units() const { return units_; }
    // Pushes the clip path for an element drawn under matrix (its user-to-surface matrix);
    // state->bounds holds the element's box for objectBoundingBox units. Adds the levels pushed
    // and whether the region is empty to *state. 0 or the first error.
    uint32_t Apply(const AffineMatrix& matrix, ClipApplyState* state);

private:
    uint8_t units_;
    uint32_t busy_;  // raised while this clip path is applied: a reference cycle ends here
};

// The element a clip-path child stands for: the child itself when it is a shape or text, the
// target of a `use` child when that is one; null for anything else and for children (or
// targets) whose own style hides them. *useOffset becomes the `use` child's transform and
// x, y (the identity for other children).
Element* IsClipChild(Element* child, AffineMatrix* useOffset);

// Pushes the eligible children of the clip path as one new level; matrix includes the clip
// path's transform and units, style is the clip path's computed style.
uint32_t PushClipChildren(ClipPathElement* clipPath, const AffineMatrix& matrix, const StyleRecord& style,
                          ClipApplyState* state);

// The one place that pushes a path: loads matrix as the clip matrix and pushes the path as a new
// level or into the current one. While a clip path's children are pushed, the first path that
// is actually pushed opens their level, whichever child it comes from. 0 or the mapped engine
// error; 0 without the extension.
uint32_t ClipPathPush(const EngineCapabilities* capabilities, VGPath path, const AffineMatrix& matrix,
                      bool firstInLevel);
void ClipPathPopOne(const EngineCapabilities* capabilities);
// Pops the levels pushed for one element; back at depth 0 the stack is cleared and clipping
// turned off.
void ClipPathsPop(Element* element, const ClipApplyState& state);
// Start of every document draw: no level of an earlier draw survives.
void ClipPathsClearAll(const EngineCapabilities* capabilities);

// Device box of the clip region (the union of the eligible children's boxes under matrix);
// *empty when there is nothing in it.
uint32_t ClipRegionBounds(ClipPathElement* clipPath, Box* out, const AffineMatrix& matrix, const StyleRecord& style,
                          uint32_t* empty);
// The same for objectBoundingBox units, relative to the element's box.
uint32_t ClipRegionBoundsObjectBBox(ClipPathElement* clipPath, Box* out, const Box& elementBox,
                                    const AffineMatrix& matrix, const StyleRecord& style, uint32_t* empty);

#endif  // KARVANE_SVG_CLIP_PATH_H
