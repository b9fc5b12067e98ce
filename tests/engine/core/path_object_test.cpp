// Path records and their pool: blocks, reuse of freed records, hole filling when the free list
// cannot grow, compaction by memory recovery, and per-record shrinking.
#include <cmath>
#include <vector>

#include "engine/core/objects.h"
#include "support/path_fixture.h"

namespace {

// Tests here look straight into the pool as well as through handles. A record can move when
// another is destroyed or when memory is recovered, so a PathObject pointer taken before such a
// step may afterwards hold a different path. The handle stays good across the move.
class PathObjectTest : public PathFixture {
protected:
    // A path whose data tells it apart: M 0,0 L id,id.
    VGPath MakeTaggedPath(int id, VGint segmentHint = 0) {
        VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, segmentHint, 0,
                                   VG_PATH_CAPABILITY_ALL);
        Append(path, {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {0.0f, 0.0f, static_cast<float>(id), static_cast<float>(id)});
        return path;
    }

    // The id MakeTaggedPath gave the path behind a handle, read through the handle.
    static float TagOf(VGPath path) {
        // The bounds of M 0,0 L id,id start at 0,0 and are id wide, so the width gives the id
        // back. This needs an id of zero or more, and asking for it also leaves the bounds cached
        // in the record.
        float x, y, w, h;
        vgPathBounds(path, &x, &y, &w, &h);
        return w;
    }

    ObjectPool* Pool() { return &context->objects->pathPool; }
    // There is no range check here: index must be below Pool()->blocks.count.
    PathPoolBlock* Block(uint32_t index) { return DynArrayData<PathPoolBlock*>(&Pool()->blocks)[index]; }
};

TEST_F(PathObjectTest, NewPathHasTheDocumentedInitialState) {
    VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_S_16, 2.0f, 0.5f, -5, 0, 0xFFFFFFFFu);
    ASSERT_NE(path, VG_INVALID_HANDLE);
    PathObject* object = Object(path);
    EXPECT_EQ(object->header.type, OBJECT_TYPE_PATH);
    EXPECT_EQ(object->header.allocatedType, OBJECT_TYPE_PATH);
    EXPECT_EQ(object->header.refCount, 1u);
    EXPECT_EQ(object->header.handle, path);
    EXPECT_EQ(object->validity, 0u);
    // All 32 capability bits were asked for and the low twelve are kept.
    EXPECT_EQ(object->capabilities, 0xFFFu);
    EXPECT_EQ(object->commands.capacity, 1u);  // a negative hint counts as none
    EXPECT_EQ(object->segments.capacity, 1u);
    EXPECT_EQ(object->coordinates.capacity, 2u);
    EXPECT_FLOAT_EQ(object->flatteningAnchor, -1.0f);
    EXPECT_FLOAT_EQ(object->flatteningRange[0], -1.0f);
    EXPECT_EQ(object->strokeKey.dashHash, 0xFFFFFFFBu);
    EXPECT_EQ(object->strokeKey.capStyle, static_cast<uint32_t>(VG_CAP_BUTT));
    EXPECT_EQ(object->flags, 0u);
}

TEST_F(PathObjectTest, HugeCapacityHintsAreBounded) {
    // Each hint asks for over two billion elements. Creation must still succeed, with both arrays
    // cut to 1 << 20 = 1048576 elements, instead of failing for lack of memory.
    VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, INT32_MAX, INT32_MAX,
                               VG_PATH_CAPABILITY_ALL);
    ASSERT_NE(path, VG_INVALID_HANDLE);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Object(path)->segments.capacity, 1u << 20);
    EXPECT_EQ(Object(path)->coordinates.capacity, 1u << 20);
}

TEST_F(PathObjectTest, ThirtyThirdPathOpensASecondBlockAndItsSlotIsReused) {
    std::vector<VGPath> paths;
    // A block holds 32 records, so paths 0 to 31 fill block 0 and the next one has to open block 1
    // at slot 0. The hint of 100 marks that record's buffers so that their reuse can be seen
    // later.
    for (int i = 0; i < 32; ++i) paths.push_back(MakeTaggedPath(i));
    EXPECT_EQ(Pool()->blocks.count, 1u);
    VGPath last = MakeTaggedPath(32, 100);
    EXPECT_EQ(Pool()->blocks.count, 2u);
    EXPECT_EQ(Block(1)->count, 1u);
    PathObject* record = Object(last);
    EXPECT_EQ(record, &Block(1)->records[0]);
    EXPECT_EQ(record->commands.capacity, 100u);

    vgDestroyPath(last);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Pool()->freeSlots.count, 1u);
    EXPECT_EQ(Block(1)->count, 1u);  // the record stays handed out, on the free list

    // This call gives no hint, so a capacity of 100 can come only from the buffers of the freed
    // record. The tag of 77 shows that the old path data, 32, did not survive with them.
    VGPath again = MakeTaggedPath(77);
    EXPECT_EQ(Pool()->freeSlots.count, 0u);
    EXPECT_EQ(Object(again), record);
    EXPECT_EQ(record->commands.capacity, 100u);  // old buffers are kept
    EXPECT_FLOAT_EQ(TagOf(again), 77.0f);
}

TEST_F(PathObjectTest, DestroyedHandleIsRejectedWhileTheRecordStillExists) {
    VGPath path = MakeTaggedPath(1);
    vgDestroyPath(path);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // The record is still in its block after the first destroy, so the handle itself must have
    // stopped resolving. Reading the error also clears it, which is why each call below is
    // followed by its own check.
    vgDestroyPath(path);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    EXPECT_FLOAT_EQ(vgPathLength(path, 0, 1), -1.0f);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    EXPECT_EQ(vgGetParameteri(path, VG_PATH_FORMAT), 0);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
}

TEST_F(PathObjectTest, FullFreeListFillsTheHoleWithTheLastRecord) {
    std::vector<VGPath> paths;
    // 70 paths take 32 + 32 + 6 records, so block 2 holds paths 64 to 69 in slots 0 to 5.
    for (int i = 0; i < 70; ++i) paths.push_back(MakeTaggedPath(i));
    ASSERT_EQ(Pool()->blocks.count, 3u);
    // Fill the free list to its capacity with the first 64 paths.
    for (int i = 0; i < 64; ++i) vgDestroyPath(paths[i]);
    // The list must be exactly full here. With a spare entry the next destroy would need no
    // allocation and the injected fault would not be reached.
    ASSERT_EQ(Pool()->freeSlots.count, Pool()->freeSlots.capacity);
    PathObject* hole = Object(paths[65]);
    // The first allocation after this call fails, so the free list cannot grow to a 65th entry.
    // Destroying must work all the same, and zero switches the fault off again.
    AllocFaultInjectSet(1);
    vgDestroyPath(paths[65]);
    AllocFaultInjectSet(0);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Pool()->freeSlots.count, 64u);
    // Path 65 sat in slot 1 and path 69 in slot 5. Moving 69 into slot 1 lets the block drop its
    // last slot, from 6 to 5, with no new free entry.
    EXPECT_EQ(Block(2)->count, 5u);
    // The last path moved into the hole and its handle follows it.
    EXPECT_EQ(Object(paths[69]), hole);
    EXPECT_FLOAT_EQ(TagOf(paths[69]), 69.0f);
    for (int i = 66; i < 69; ++i) EXPECT_FLOAT_EQ(TagOf(paths[i]), static_cast<float>(i));
    // Path 69 now lives in the record this handle used to name, so a stale handle that still
    // resolved would destroy the wrong path.
    vgDestroyPath(paths[65]);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
}

TEST_F(PathObjectTest, FullFreeListAndFreeLastRecordSwapsTheFreeEntry) {
    std::vector<VGPath> paths;
    for (int i = 0; i < 70; ++i) paths.push_back(MakeTaggedPath(i));
    // The last record goes on the free list first, then 63 more fill it.
    vgDestroyPath(paths[69]);
    for (int i = 0; i < 63; ++i) vgDestroyPath(paths[i]);
    ASSERT_EQ(Pool()->freeSlots.count, Pool()->freeSlots.capacity);
    AllocFaultInjectSet(1);
    // Path 66 is in slot 2 of block 2. The last record, slot 5, is already free, so there is
    // nothing live to move: its list entry is rewritten to name slot 2 and the list stays at 64.
    vgDestroyPath(paths[66]);
    AllocFaultInjectSet(0);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Block(2)->count, 5u);
    EXPECT_EQ(Pool()->freeSlots.count, 64u);
    // The free list now names the hole in place of the dropped last record.
    const uint32_t* entries = DynArrayData<uint32_t>(&Pool()->freeSlots);
    bool holeListed = false;
    for (uint32_t i = 0; i < Pool()->freeSlots.count; ++i) {
        // Slot 5 lies past the block's new count of 5. If it stayed listed, the same record could
        // be handed out twice, once from the list and once as the block grows again.
        EXPECT_NE(entries[i], ObjectPoolFreeEntry(2, 5));
        if (entries[i] == ObjectPoolFreeEntry(2, 2)) holeListed = true;
    }
    EXPECT_TRUE(holeListed);
    for (int i : {63, 64, 65, 67, 68}) EXPECT_FLOAT_EQ(TagOf(paths[i]), static_cast<float>(i));
    // The next creation reuses a listed slot.
    VGPath fresh = MakeTaggedPath(500);
    EXPECT_FLOAT_EQ(TagOf(fresh), 500.0f);
}

TEST_F(PathObjectTest, RecoveryCompactsLiveRecordsIntoTheLowestSlots) {
    std::vector<VGPath> paths;
    for (int i = 0; i < 40; ++i) paths.push_back(MakeTaggedPath(i));
    ASSERT_EQ(Pool()->blocks.count, 2u);
    // This leaves two holes in block 0 and two free records at the end of block 1. The 36 live
    // paths then need 32 slots in block 0 and 4 in block 1.
    for (int i : {3, 10, 39, 38}) vgDestroyPath(paths[i]);
    RecoverMemory(context, false);
    EXPECT_EQ(Pool()->freeSlots.count, 0u);
    ASSERT_EQ(Pool()->blocks.count, 2u);
    EXPECT_EQ(Block(0)->count, 32u);
    EXPECT_EQ(Block(1)->count, 4u);
    for (int i = 0; i < 40; ++i) {
        if (i == 3 || i == 10 || i == 38 || i == 39) continue;
        PathObject* object = Object(paths[i]);
        bool inUse = false;
        for (uint32_t b = 0; b < Pool()->blocks.count; ++b) {
            PathPoolBlock* block = Block(b);
            // Which records moved is left open. Each live handle must lead to a slot below its
            // block's count, since slots from there on are free to be handed out again.
            if (object >= block->records && object < block->records + block->count) inUse = true;
        }
        EXPECT_TRUE(inUse) << "path " << i;
        EXPECT_FLOAT_EQ(TagOf(paths[i]), static_cast<float>(i));
    }
    // A full recovery keeps the geometry.
    float x, y, w, h;
    vgPathBounds(paths[20], &x, &y, &w, &h);
    RecoverMemory(context, true);
    // The line runs from 0,0 to 20,20, so its length is the root of 400 + 400.
    EXPECT_FLOAT_EQ(vgPathLength(paths[20], 0, 2), sqrtf(800.0f));
}

TEST_F(PathObjectTest, CompactShrinksOnlyArraysWithTwoOrMoreSpareElements) {
    VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 3, 9, VG_PATH_CAPABILITY_ALL);
    Append(path, {VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {0, 0, 1, 1});
    PathObject* object = Object(path);
    // Appends grow to the exact size, so reserve spare room by hand.
    ASSERT_TRUE(DynArrayReserve(&object->commands, 1, 3));   // one spare: kept
    ASSERT_TRUE(DynArrayReserve(&object->coordinates, 4, 9));  // five spare: shrunk
    PathObjectCompact(object, true);
    // Two commands in room for three leave one spare, which is not worth a reallocation. Four
    // coordinates in room for nine leave five, so that array shrinks to 4.
    EXPECT_EQ(object->commands.capacity, 3u);
    EXPECT_EQ(object->coordinates.capacity, 4u);
    EXPECT_EQ(object->numCoords, 4u);

    VGPath empty = MakePath();
    PathObject* emptyObject = Object(empty);
    ASSERT_EQ(emptyObject->coordinates.capacity, 2u);
    PathObjectCompact(emptyObject, false);
    // An empty array with room for two has two spare elements and shrinks, but to 1 and not to 0.
    // The commands already have room for just one and stay as they are.
    EXPECT_EQ(emptyObject->coordinates.capacity, 1u);
    EXPECT_EQ(emptyObject->commands.capacity, 1u);
}

TEST_F(PathObjectTest, InvalidateCachesKeepsTheBounds) {
    VGPath path = MakeTaggedPath(5);
    float x, y, w, h;
    vgPathBounds(path, &x, &y, &w, &h);
    PathObject* object = Object(path);
    // The flag and the hash are set by hand to stand for cached results, so no drawing is needed
    // to get them.
    object->flags |= PathFlagFlattened;
    object->strokeKey.dashHash = 7;
    PathInvalidateCaches(object);
    EXPECT_FALSE(object->flags & PathFlagFlattened);
    // Bounds survive this call, so code that changes coordinates cannot rely on it to drop them.
    EXPECT_TRUE(object->flags & PathFlagBoundsValid);
    EXPECT_EQ(object->strokeKey.dashHash, 0xFFFFFFFBu);
    EXPECT_EQ(object->fillPoints.elements, nullptr);
    EXPECT_FLOAT_EQ(object->flatteningRange[1], -1.0f);
}

TEST_F(PathObjectTest, FailedCreationLeavesThePoolAsItWas) {
    // This path opens block 0 and leaves free slots in it, so the failing creation below needs no
    // new block.
    VGPath first = MakeTaggedPath(1);
    ASSERT_NE(first, VG_INVALID_HANDLE);
    uint32_t blocks = Pool()->blocks.count;
    uint32_t handed = Block(0)->count;
    AllocFaultInjectSet(1);
    EXPECT_EQ(MakePath(), VG_INVALID_HANDLE);
    AllocFaultInjectSet(0);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(Pool()->blocks.count, blocks);
    // A slot taken before the failure has to be given back, or each failed creation would use up
    // one record.
    EXPECT_EQ(Block(0)->count, handed);
    EXPECT_FLOAT_EQ(TagOf(first), 1.0f);
    EXPECT_NE(MakePath(), VG_INVALID_HANDLE);
}

}  // namespace
