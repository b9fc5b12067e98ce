// The base of every SVG element: the parent link and the owned array of child pointers.
// Destroying a node destroys its subtree. Element objects are allocated with SysMalloc and
// constructed in place; deleting one runs its destructor and releases it with SysFree.
#ifndef KARVANE_SVG_NODE_TREE_H
#define KARVANE_SVG_NODE_TREE_H

#include <stddef.h>
#include <stdint.h>

#include "svg/grow_array.h"

class ContainerNode {
public:
    ContainerNode();
    // Deletes the children in document order, then releases the array.
    virtual ~ContainerNode();
    ContainerNode(const ContainerNode&) = delete;
    ContainerNode& operator=(const ContainerNode&) = delete;

    // Element memory comes from SysMalloc, so the deleting destructor gives it back to SysFree.
    static void operator delete(void* pointer) { SysFree(pointer); }

    // Room for `capacity` children (at least 1); resets the parent link. 0, or 4 (array empty)
    // when the allocation fails, or 3 when children were appended already.
    uint32_t Init(uint32_t capacity);
    // Stores the child and makes this node its parent. 4 when the array cannot grow (the child
    // is not stored and stays the caller's), 3 for a null child.
    uint32_t AppendChild(ContainerNode* child);

    // Takes the last child out of the array without deleting it or changing its parent link
    // (for a `use` that lists its referenced element only while drawing it).
    void DropLastChild() {
        if (children_.count > 0) children_.data[--children_.count] = nullptr;
    }

    ContainerNode* Parent() const { return parent_; }
    void SetParent(ContainerNode* parent) { parent_ = parent; }
    uint32_t ChildCount() const { return children_.count; }
    // No bounds check: callers iterate from 0 to ChildCount() - 1.
    ContainerNode* ChildAt(uint32_t index) const { return children_.data[index]; }
    // For borrowing another node's children (read, never freed).
    const GrowArray<ContainerNode*>* ChildArray() const { return &children_; }
    uint32_t ChildCapacity() const { return children_.capacity; }

private:
    ContainerNode* parent_;
    GrowArray<ContainerNode*> children_;
};

#endif  // KARVANE_SVG_NODE_TREE_H
