// The seven basic shapes. Each reads its geometry attributes when its path is first built,
// converts lengths to user units, rejects negative sizes and appends its outline to the path;
// drawing, bounds, paints and clipping are the shape base's.
#ifndef KARVANE_SVG_SHAPES_H
#define KARVANE_SVG_SHAPES_H

#include <stdint.h>

#include "svg/graphic_element.h"

class CircleElement : public ShapeElement {
public:
    CircleElement(Document* document, pugi::xml_node node) : ShapeElement(document, node, ELEMENT_CIRCLE) {}
    uint32_t BuildGeometry(VGPath path, const StyleRecord& style) override;
};

class EllipseElement : public ShapeElement {
public:
    EllipseElement(Document* document, pugi::xml_node node) : ShapeElement(document, node, ELEMENT_ELLIPSE) {}
    uint32_t BuildGeometry(VGPath path, const StyleRecord& style) override;
};

class LineElement : public ShapeElement {
public:
    LineElement(Document* document, pugi::xml_node node) : ShapeElement(document, node, ELEMENT_LINE) {}
    uint32_t BuildGeometry(VGPath path, const StyleRecord& style) override;
};

class PathElement : public ShapeElement {
public:
    PathElement(Document* document, pugi::xml_node node) : ShapeElement(document, node, ELEMENT_PATH) {}
    uint32_t BuildGeometry(VGPath path, const StyleRecord& style) override;
};

// polygon (closed) and polyline (open) share one class.
class PolyElement : public ShapeElement {
public:
    PolyElement(Document* document, pugi::xml_node node, uint8_t type) : ShapeElement(document, node, type) {}
    uint32_t BuildGeometry(VGPath path, const StyleRecord& style) override;
};

class PolygonElement : public PolyElement {
public:
    PolygonElement(Document* document, pugi::xml_node node) : PolyElement(document, node, ELEMENT_POLYGON) {}
};

class PolylineElement : public PolyElement {
public:
    PolylineElement(Document* document, pugi::xml_node node) : PolyElement(document, node, ELEMENT_POLYLINE) {}
};

class RectElement : public ShapeElement {
public:
    RectElement(Document* document, pugi::xml_node node) : ShapeElement(document, node, ELEMENT_RECT) {}
    uint32_t BuildGeometry(VGPath path, const StyleRecord& style) override;
};

// Segment appenders; each ends with the mapped engine error.
uint32_t AppendEllipse(VGPath path, float cx, float cy, float rx, float ry);
uint32_t AppendRect(VGPath path, float x, float y, float width, float height);
uint32_t AppendRoundRect(VGPath path, float x, float y, float width, float height, float rx, float ry);

#endif  // KARVANE_SVG_SHAPES_H
