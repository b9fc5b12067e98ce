// Node tree base: child arrays and subtree destruction.
#include "svg/node_tree.h"

#include "karvane_svg.h"

// Nodes own their children through a growable pointer array: Init reserves it while no child is
// stored, AppendChild links both directions, and deleting a node recursively deletes its subtree.
ContainerNode::ContainerNode() : parent_(nullptr) {
    children_.Init();
}

ContainerNode::~ContainerNode() {
    for (uint32_t i = 0; i < children_.count; i++) {
        ContainerNode* child = children_.data[i];
        delete child;
        children_.data[i] = nullptr;
    }
    children_.Free();
}

uint32_t ContainerNode::Init(uint32_t capacity) {
    // Freeing the array with children still in it would leak them, so a filled node is refused.
    if (children_.count != 0) return QUOR_ERR_ILLEGAL_ARGUMENT;
    children_.Free();
    parent_ = nullptr;
    if (!children_.Reserve(capacity > 0 ? capacity : 1)) {
        children_.Init();
        children_.error = QUOR_ERR_OUT_OF_MEMORY;
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    return QUOR_ERR_NONE;
}

uint32_t ContainerNode::AppendChild(ContainerNode* child) {
    if (child == nullptr) return QUOR_ERR_ILLEGAL_ARGUMENT;
    children_.error = 0;
    if (children_.count == children_.capacity) {
        if (!children_.Reserve(GrowArray<ContainerNode*>::NextCapacity(children_.capacity))) {
            // Reported here, so the flag is clear again for the next append.
            return children_.TakeError();
        }
    }
    children_.data[children_.count++] = child;
    // A former parent's array keeps its entry, so one of the two must drop the child before
    // destruction, or it is deleted twice.
    child->parent_ = this;
    return QUOR_ERR_NONE;
}
