// Node tree base: child arrays, growth, failures and subtree destruction.
#include "svg/node_tree.h"

#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/engine_utils.h"
#include "svg/svg_alloc.h"

namespace {

// Names in the order their nodes were destroyed. The tests share this log, so each one clears it
// when done.
std::vector<std::string> gEvents;

// A node that records when its own members are released (its destructor body runs before the
// base destroys the children).
class NamedNode : public ContainerNode {
public:
    explicit NamedNode(const char* name) : name_(name) {}
    ~NamedNode() override { gEvents.push_back(name_); }

    static NamedNode* Create(const char* name) {
        // The node is constructed in place in SysMalloc memory, and a failed allocation is
        // reported as null.
        void* memory = SysMalloc(sizeof(NamedNode));
        return memory != nullptr ? new (memory) NamedNode(name) : nullptr;
    }

private:
    // Borrowed, not copied: the text must outlive the node, because the destructor still reads it.
    // The tests pass literals.
    const char* name_;
};

TEST(ContainerNode, InitReservesAtLeastOneSlot) {
    NamedNode* node = NamedNode::Create("n");
    EXPECT_EQ(node->Init(0), 0u);
    EXPECT_EQ(node->ChildCapacity(), 1u);
    NamedNode* child = NamedNode::Create("c");
    EXPECT_EQ(node->AppendChild(child), 0u);
    EXPECT_EQ(node->ChildCapacity(), 1u);  // no growth for the first child
    EXPECT_EQ(child->Parent(), node);
    EXPECT_EQ(node->ChildAt(0), child);
    // Also destroys the child, which belongs to the node once appended.
    delete node;
    gEvents.clear();
}

TEST(ContainerNode, GrowsBySixtyFour) {
    NamedNode* node = NamedNode::Create("n");
    ASSERT_EQ(node->Init(1), 0u);
    for (int i = 0; i < 66; i++) {
        ASSERT_EQ(node->AppendChild(NamedNode::Create("c")), 0u);
        // The single reserved slot holds child 0. Child 1 forces growth to 1 + 64 = 65, which
        // lasts up to child 64, and child 65 forces growth to 129.
        uint32_t expected = i == 0 ? 1u : (i <= 64 ? 65u : 129u);
        EXPECT_EQ(node->ChildCapacity(), expected) << i;
    }
    EXPECT_EQ(node->ChildCount(), 66u);
    EXPECT_EQ(node->ChildArray()->count, 66u);

    NamedNode* reserved = NamedNode::Create("r");
    ASSERT_EQ(reserved->Init(10), 0u);
    // Ten children fit the ten reserved slots, so the capacity must not move.
    for (int i = 0; i < 10; i++) ASSERT_EQ(reserved->AppendChild(NamedNode::Create("c")), 0u);
    EXPECT_EQ(reserved->ChildCapacity(), 10u);
    delete reserved;
    delete node;
    gEvents.clear();
}

TEST(ContainerNode, FailedGrowthKeepsTheNodeConsistent) {
    NamedNode* node = NamedNode::Create("n");
    ASSERT_EQ(node->Init(1), 0u);
    ASSERT_EQ(node->AppendChild(NamedNode::Create("a")), 0u);
    // Created before the fault is armed, so that the failure strikes the growth of the full child
    // array and not this allocation.
    NamedNode* orphan = NamedNode::Create("b");
    AllocFaultInjectSet(1);
    EXPECT_EQ(node->AppendChild(orphan), 4u);
    AllocFaultInjectSet(0);
    EXPECT_EQ(node->ChildCount(), 1u);
    EXPECT_EQ(node->ChildCapacity(), 1u);
    // The array's error was cleared after being reported as 4, so the retry below can succeed.
    EXPECT_EQ(node->ChildArray()->error, 0u);
    EXPECT_EQ(orphan->Parent(), nullptr);  // still the caller's
    EXPECT_EQ(node->AppendChild(orphan), 0u);
    EXPECT_EQ(node->ChildCount(), 2u);
    delete node;
    gEvents.clear();
}

TEST(ContainerNode, FailedInitLeavesAnEmptyArray) {
    NamedNode* node = NamedNode::Create("n");
    AllocFaultInjectSet(1);
    EXPECT_EQ(node->Init(8), 4u);
    AllocFaultInjectSet(0);
    EXPECT_EQ(node->ChildCount(), 0u);
    EXPECT_EQ(node->ChildCapacity(), 0u);
    // Unlike after a failed append, the error stays recorded in the array. Deleting such a node
    // must still work.
    EXPECT_EQ(node->ChildArray()->error, 4u);
    delete node;
    gEvents.clear();
}

TEST(ContainerNode, DestroysTheSubtreeDepthFirst) {
    gEvents.clear();
    NamedNode* root = NamedNode::Create("root");
    NamedNode* a = NamedNode::Create("a");
    NamedNode* b = NamedNode::Create("b");
    NamedNode* a1 = NamedNode::Create("a1");
    NamedNode* a2 = NamedNode::Create("a2");
    NamedNode* b1 = NamedNode::Create("b1");
    // A node gets its Init before its first append. The leaves a1, a2 and b1 never get one and
    // must still be destroyed properly.
    ASSERT_EQ(root->Init(2), 0u);
    ASSERT_EQ(a->Init(2), 0u);
    ASSERT_EQ(b->Init(1), 0u);
    ASSERT_EQ(a->AppendChild(a1), 0u);
    ASSERT_EQ(a->AppendChild(a2), 0u);
    ASSERT_EQ(b->AppendChild(b1), 0u);
    ASSERT_EQ(root->AppendChild(a), 0u);
    ASSERT_EQ(root->AppendChild(b), 0u);
    EXPECT_EQ(a1->Parent(), a);
    EXPECT_EQ(a->Parent(), root);
    delete root;
    // Each node logs itself before its children, and children go in the order they were appended,
    // so the whole subtree of a comes before b.
    const std::vector<std::string> expected = {"root", "a", "a1", "a2", "b", "b1"};
    EXPECT_EQ(gEvents, expected);
    gEvents.clear();
}

TEST(ContainerNode, ParentLinkCanBeMovedAndNullChildRefused) {
    NamedNode* node = NamedNode::Create("n");
    NamedNode* other = NamedNode::Create("o");
    ASSERT_EQ(node->Init(1), 0u);
    EXPECT_EQ(node->AppendChild(nullptr), 3u);
    // Sets the link alone and does not enter the node into the child array, so ownership stays
    // with the test, which deletes both nodes itself.
    other->SetParent(node);
    EXPECT_EQ(other->Parent(), node);
    other->SetParent(nullptr);
    delete other;
    delete node;
    gEvents.clear();
}

}  // namespace
