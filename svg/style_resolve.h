// Per-draw style resolution: paint and clip-path references turned into elements, relative
// lengths into pixels, currentColor into a colour; the stroke parameters sent to the engine;
// lengths converted for the element classes; and raw attribute values looked up with their
// inheritance and initial values. The Element members live in style_resolve.cpp.
#ifndef KARVANE_SVG_STYLE_RESOLVE_H
#define KARVANE_SVG_STYLE_RESOLVE_H

#include "svg/element.h"

// The value of the attribute `name` on the first element from start up to root (both
// included) whose value does not begin with "inherit"; otherwise the property's initial value.
const char* InheritedAttributeValue(Element* element, const char* name, Element* start, Element* root);

// The initial value text of a property, null for a name without one.
const char* PropertyInitialValue(const char* name);

#endif  // KARVANE_SVG_STYLE_RESOLVE_H
