// The SVG side of rectangle packing: the record one collected item becomes, the walk that
// measures the items of a document (the whole drawing, or each child of the outermost `svg`)
// and the walk that finds one packed item again and draws it at its packed place.
#ifndef KARVANE_SVG_PACKING_WALK_H
#define KARVANE_SVG_PACKING_WALK_H

#include <stdint.h>

#include "karvane_svg.h"
#include "svg/affine_matrix.h"
#include "svg/bounds.h"
#include "svg/grow_array.h"
#include "svg/length.h"
#include "svg/style_record.h"

class Element;

// One collected item, in the device space of the collection viewport (0, 0, width, height),
// y downward. The runtime's packers keep the same record at padded size.
struct PackingRectRecord {
    const char* id;  // `id`, else `xml:id`, else null; points into the document's parsed XML
    int32_t x;       // floor(minX), limited to the 16-bit range
    int32_t y;
    int32_t width;   // ceil(maxX), limited the same way, minus x
    int32_t height;
    uint32_t document;  // the document's handle
    uint32_t selector;  // 0: the whole document; else depth << 16 | child index
    uint32_t sequence;  // records this collection appended before this one
    float viewportWidth;
    float viewportHeight;
};

struct PackingWalkState {
    GrowArray<PackingRectRecord>* rects;
    uint32_t documentHandle;
    const ViewportRect* viewport;
    uint32_t targetDepth;  // 1 when exploding groups, else 0
    uint32_t sequence;
    uint32_t found;  // set by the drawing walk once it drew its item
};

// Measures the element (at depth >= the target depth) or walks its children, appending one
// record per graphic item with non-empty drawn bounds. 0, 4 when the array cannot grow, or the
// bounds' own error.
uint32_t CollectPackingRects(Element* element, PackingWalkState* walk, uint32_t depth, uint32_t index,
                             const BoundsState& bounds);

// Finds the element named by the record's selector below `element` and draws it from `matrix`
// and `style` as its parent's. 0 when nothing matches.
uint32_t DrawPackedDescendant(Element* element, PackingWalkState* walk, const QuorPackedRect* record,
                              uint32_t depth, uint32_t index, const AffineMatrix& matrix, const StyleRecord& style);

#endif  // KARVANE_SVG_PACKING_WALK_H
