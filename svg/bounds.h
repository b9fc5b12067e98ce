// Axis-aligned float boxes, the record the drawn-bounds questions carry down the element tree,
// and the box arithmetic the whole SVG layer shares.
#ifndef KARVANE_SVG_BOUNDS_H
#define KARVANE_SVG_BOUNDS_H

#include <float.h>
#include <stdint.h>

#include "svg/affine_matrix.h"
#include "svg/style_record.h"

class Element;

// Non-empty when maxX > minX and maxY > minY (so a NaN side is empty too).
struct Box {
    float minX;
    float minY;
    float maxX;
    float maxY;

    bool IsEmpty() const { return !(maxX > minX && maxY > minY); }
};

// The box every union starts from: anything extends it.
inline Box EmptyBox() {
    Box box = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    return box;
}

// The rectangle (x, y, width, height) as a box.
inline Box BoxOfRect(const ViewportRect& rect) {
    Box box = {rect.X(), rect.Y(), rect.X() + rect.Width(), rect.Y() + rect.Height()};
    return box;
}

// What the drawn-bounds operations carry down the tree; callees work on copies.
struct BoundsState {
    AffineMatrix matrix;  // user space of the element's parent to device space
    StyleRecord style;    // the parent's computed style, resolved further on the way down
    Box clipBox;          // device box the result is limited to
    uint32_t clipEmpty;   // the clips met so far leave nothing visible
    Element* transformApplied;  // an element whose own transform is already in matrix
};

// The box of the four corners mapped by x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5.
void TransformBoxCorners(Box* out, const Box& box, const float m[6]);
Box TransformBox(const Box& box, const float m[6]);

// True when the two boxes overlap with a positive area; touching boxes are disjoint. On false
// `out` may hold partial values and is not to be used.
bool IntersectBoxes(Box* out, const Box& a, const Box& b);

// Extends `running` by `box` when `box` is non-empty.
void UnionBox(Box* running, const Box& box);

// A float device coordinate as an int32: NaN gives 0, values beyond +-32768 are clamped to
// the 16-bit pixel range, anything else is truncated.
int32_t ClampedPixelCoordinate(float value);

#endif  // KARVANE_SVG_BOUNDS_H
