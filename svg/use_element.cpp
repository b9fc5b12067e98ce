// The use element.
#include "svg/use_element.h"

#include <stdio.h>

#include "svg/containers.h"
#include "svg/document.h"

namespace {

// Uses nest, and each level may use the next many times, so the work a short document asks for
// can grow exponentially; one draw instantiates at most this many.
const uint32_t kMaxUseInstantiations = 100000;

// Instantiations in progress on this thread; 0 between top-level operations.
thread_local uint32_t t_useNesting = 0;

}  // namespace

UseElement::UseElement(Document* document, pugi::xml_node node)
    : Element(document, node, ELEMENT_USE),
      href_(nullptr),
      referenced_(nullptr),
      x_(),
      y_(),
      width_(),
      height_(),
      drawing_(0),
      measuring_(0) {
    x_.Set(LENGTH_UNIT_PX, 0.0f);
    y_.Set(LENGTH_UNIT_PX, 0.0f);
}

uint32_t UseElement::ParseAttributes() {
    ParsePlacementLengths(this, &x_, &y_, &width_, &height_);
    const char* href = Href();
    if (href != nullptr) href_ = href;
    return Element::ParseAttributes();
}

bool UseElement::NeedsOpacityLayer(const StyleRecord& computed, uint32_t* skip) {
    return NeedsGroupOpacityLayer(computed, skip);
}

Element* UseElement::ReferencedElement() {
    if (referenced_ != nullptr) return referenced_;
    if (href_ == nullptr) return nullptr;
    const char* id = nullptr;
    // The href text lives in the parsed document, which reference resolution may cut in place.
    Element* found = ResolveIri(const_cast<char*>(href_), &id);
    if (found != nullptr) {
        referenced_ = found;
        return found;
    }
    char message[1024];
    snprintf(message, sizeof(message), "has a missing IRI to element \"%s\"", id != nullptr ? id : "");
    Log(message, QUOR_LOG_WARNING);
    return nullptr;
}

AffineMatrix UseElement::Offset(const Length& fontSize) const {
    return AffineMatrix::Translation(LengthToUser(x_, fontSize, 2), LengthToUser(y_, fontSize, 3));
}

uint32_t UseElement::Draw(const AffineMatrix& matrix, const StyleRecord& parentStyle) {
    const OperationArguments arguments = {&matrix, &parentStyle, nullptr, nullptr};
    return Instantiate(OPERATION_DRAW, arguments);
}

uint32_t UseElement::BoundsInParent(Box* out, const AffineMatrix& matrix, const StyleRecord& style) {
    const OperationArguments arguments = {&matrix, &style, nullptr, out};
    return Instantiate(OPERATION_BOUNDS_IN_PARENT, arguments);
}

uint32_t UseElement::DrawnBounds(Box* out, const BoundsState& state) {
    const OperationArguments arguments = {nullptr, nullptr, &state, out};
    return Instantiate(OPERATION_DRAWN_BOUNDS, arguments);
}

uint32_t UseElement::RunBase(Operation operation, const OperationArguments& arguments) {
    switch (operation) {
        case OPERATION_DRAW:
            return Element::Draw(*arguments.matrix, *arguments.style);
        case OPERATION_BOUNDS_IN_PARENT:
            return Element::BoundsInParent(arguments.out, *arguments.matrix, *arguments.style);
        default:
            return Element::DrawnBounds(arguments.out, *arguments.state);
    }
}

uint32_t UseElement::Instantiate(Operation operation, const OperationArguments& arguments) {
    uint32_t* flag = operation == OPERATION_DRAW ? &drawing_ : &measuring_;
    if (*flag != 0) return QUOR_ERR_INVALID_SVG;
    Element* target = ReferencedElement();
    if (target == nullptr) return 0;

    // Each instantiation lists the target one level below the `use`, so a chain of uses nests
    // as deeply as a tree would; it is bounded like the tree, which keeps every recursive walk
    // (drawing, both bounds questions, style chains) within the stack.
    uint32_t depth = 0;
    bool targetIsAncestor = false;
    for (const Element* e = this; e != nullptr; e = e->ParentElement()) {
        if (e == target) targetIsAncestor = true;
        ++depth;
    }
    if (depth >= kMaxElementDepth) {
        OwnerDocument()->WarnTooDeep();
        return 0;
    }

    // A draw resets the count when it starts; a bounds question outside a draw gets its own.
    uint32_t* instantiations = OwnerDocument()->UseInstantiations();
    if (t_useNesting == 0 && *OwnerDocument()->DrawDepth() == 0) *instantiations = 0;
    if (*instantiations >= kMaxUseInstantiations) {
        OwnerDocument()->WarnTooManyUses();
        return 0;
    }
    ++*instantiations;

    *flag = 1;
    ++t_useNesting;
    uint32_t result = 0;
    if (target->Parent() == this) {
        result = RunBase(operation, arguments);
    } else if (target->Type() == ELEMENT_USE &&
               (static_cast<UseElement*>(target)->drawing_ != 0 || static_cast<UseElement*>(target)->measuring_ != 0)) {
        result = 0;
    } else if (targetIsAncestor) {
        result = 0;
    } else {
        ContainerNode* savedParent = target->Parent();
        const AffineMatrix savedTransform = Transform();
        const StyleRecord& style = operation == OPERATION_DRAWN_BOUNDS ? arguments.state->style : *arguments.style;
        AffineMatrix moved = savedTransform;
        moved.Multiply(Offset(*style.FontSize()));
        *MutableTransform() = moved;
        result = AppendChild(target);
        if (result != 0) {
            target->SetParent(savedParent);
            *MutableTransform() = savedTransform;
            --t_useNesting;
            *flag = 0;
            return QUOR_ERR_OUT_OF_MEMORY;
        }
        result = RunBase(operation, arguments);
        DropLastChild();
        target->SetParent(savedParent);
        *MutableTransform() = savedTransform;
    }
    // Invalid content inside the referenced element is reported by that element; the `use`
    // itself succeeds so that the rest of the document is still drawn.
    if (result == QUOR_ERR_INVALID_SVG) result = 0;
    --t_useNesting;
    *flag = 0;
    return result;
}
