/*
 * Tests how handles map to objects and how recovery gives memory back. The fixture starts an
 * engine with one current context. Fake records, registered by address, test the handle table
 * alone, while real paths and paints test the pools that store them. A released handle goes onto a
 * free list, counted calls sort that list and start periodic recovery, and recovery shortens the
 * table, compacts the pools and trims arrays. Many checks therefore depend on order: release,
 * sort, then recover. Failure cases arm AllocFaultInjectSet just before the step under test and
 * disarm it straight after.
 */
#include "engine/core/objects.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/api/engine_contexts.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/paint.h"
#include "engine/core/path_object.h"

namespace {

// A record with the common header and the word that HandleType reads after it.
struct FakeObject {
    // HandleAlloc gets the record's address and writes the new handle into the header, so the
    // header has to stay the first member.
    ObjectHeader header;
    uint32_t firstField;
};

// Returns an unregistered record with one reference and a zero handle. The table keeps the address
// passed to HandleAlloc, so the returned copy must sit in its final place before it is registered.
FakeObject MakeFake(uint16_t type, uint32_t firstField = 0) {
    FakeObject object = {};
    object.header.type = type;
    object.header.allocatedType = type;
    object.header.refCount = 1;
    object.firstField = firstField;
    return object;
}

// Gives every test a fresh engine, a context and a 16 by 16 surface, both current, because the vg
// calls take no context argument and work on the current one.
class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ends an engine that an earlier test may have left running, so that the configuration
        // below is in place before EngineInit and before the context takes its countdown from it.
        EngineDone();
        ASSERT_EQ(EngineConfigSet(VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX, callsBeforeRecovery), VG_NO_ERROR);
        ASSERT_EQ(EngineInit(), VG_TRUE);
        context = EngineContextCreate(nullptr);
        surface = EngineSurfaceCreate(16, 16, VG_FALSE, VG_FALSE, VG_FALSE);
        ASSERT_NE(context, nullptr);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    }
    void TearDown() override {
        // Disarmed first, because a failed ASSERT can leave a test between arming and disarming
        // the fault, and the shutdown should not run with it.
        AllocFaultInjectSet(0);
        EngineDone();
        // Puts back 1,024, so that the zero set through ObjectsNoRecoveryTest does not carry over
        // into tests of other fixtures.
        EngineConfigSet(VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX, 1024.0f);
    }
    ObjectTable* table() { return context->objects; }
    // Asks for the length with a null buffer, then fills a vector of that size. The last element
    // is the handle that HandleAlloc takes next; after a sort the first is the highest free
    // handle.
    std::vector<uint32_t> FreeHandles() {
        std::vector<uint32_t> list(ObjectTableFreeHandles(context, nullptr, 0));
        ObjectTableFreeHandles(context, list.data(), static_cast<uint32_t>(list.size()));
        return list;
    }
    // A path whose bounds start at (x, 0), so that it can be recognised after it has moved.
    VGPath MakePath(float x) {
        VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0,
                                   VG_PATH_CAPABILITY_ALL);
        // Two segments with two coordinates each, so a path made here holds 4 floats. The capacity
        // checks further down build on that: 4 floats plus 40 spare ones give 44.
        const VGubyte segments[] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS};
        const VGfloat coordinates[] = {x, 0.0f, x + 1.0f, 2.0f};
        vgAppendPathData(path, 2, segments, coordinates);
        return path;
    }
    // The results start at -1, an x that no path in these tests has, so a call that leaves them
    // unwritten cannot pass for a match.
    float PathMinX(VGPath path) {
        VGfloat minX = -1, minY = -1, width = -1, height = -1;
        vgPathBounds(path, &minX, &minY, &width, &height);
        return minX;
    }
    // Runs the per-call maintenance until the free-handle list has just been sorted.
    void CountUntilSorted() {
        // The countdown is copied first because it goes back to 64 in the very call that sorts. A
        // loop that waited to see it at zero would not end.
        uint32_t remaining = table()->sortCountdown;
        for (uint32_t i = 0; i < remaining; ++i) CountApiCall(context);
    }

    // SetUp reads this, so a derived fixture has to change it in its constructor. Zero turns
    // periodic recovery off.
    float callsBeforeRecovery = 1024.0f;
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
};

// ---- Handles -------------------------------------------------------------------------------------

TEST_F(ObjectsTest, HandleFormatAndReuse) {
    FakeObject a = MakeFake(OBJECT_TYPE_PAINT), b = MakeFake(OBJECT_TYPE_PAINT);
    uint32_t handleA = HandleAlloc(context, &a);
    uint32_t handleB = HandleAlloc(context, &b);
    EXPECT_EQ(handleA, 2u);  // index 1 is the default paint
    EXPECT_EQ(handleB, 3u);
    EXPECT_EQ(a.header.handle, handleA);
    EXPECT_EQ(HandleObject(context, handleB), &b);

    // Release returns the record and clears the handle in its header. The stale id then reads as
    // type 0, and releasing it a second time yields null instead of freeing the slot twice.
    EXPECT_EQ(HandleRelease(context, handleA), &a);
    EXPECT_EQ(a.header.handle, 0u);
    EXPECT_EQ(HandleType(context, handleA), 0u);
    EXPECT_EQ(HandleRelease(context, handleA), nullptr);  // already released
    // Last released, first reused.
    EXPECT_EQ(HandleRelease(context, handleB), &b);
    FakeObject c = MakeFake(OBJECT_TYPE_PAINT), d = MakeFake(OBJECT_TYPE_PAINT);
    // A went back first and B second, so B is on top of the free list and is taken before A.
    EXPECT_EQ(HandleAlloc(context, &c), handleB);
    EXPECT_EQ(HandleAlloc(context, &d), handleA);

    // A context in slot 3 puts 3 into the top five bits.
    EngineContext* others[3];
    // The fixture's context holds slot 0, which is why its handles are plain indices. The three
    // contexts made here take slots 1, 2 and 3.
    for (EngineContext*& other : others) other = EngineContextCreate(nullptr);
    ASSERT_NE(others[2], nullptr);
    EXPECT_EQ(others[2]->slot, 3u);
    FakeObject e = MakeFake(OBJECT_TYPE_PATH);
    uint32_t handleE = HandleAlloc(others[2], &e);
    // 3 shifted left by 27 is 0x18000000; with index 2, the first one after that context's own
    // default paint, the handle is 0x18000002.
    EXPECT_EQ(handleE, (3u << 27) | 2u);
    // Index 2 of this table is taken by d, a paint. The slot bits alone keep the foreign id from
    // resolving to that record.
    EXPECT_EQ(HandleType(context, handleE), 0u);  // another context's id
    EXPECT_EQ(HandleType(others[2], handleE), static_cast<uint32_t>(OBJECT_TYPE_PATH));
    // Fake records must leave the tables before they go out of scope.
    HandleRelease(others[2], handleE);
    HandleRelease(context, handleA);
    HandleRelease(context, handleB);
}

// HandleType is more than a look-up of the stored type: for some types it also tests the word
// after the header, and it yields 0 for a record that no longer counts as an object.
TEST_F(ObjectsTest, HandleTypeTable) {
    struct Case {
        FakeObject object;
        uint32_t expected;
    };
    // The second value is the word behind the header. A paint and a font are accepted whatever it
    // holds here, a mask layer passes with VG_A_8 but not with VG_sRGBA_8888, and paths and images
    // have a value that marks them dead.
    std::vector<Case> cases = {
        {MakeFake(OBJECT_TYPE_PATH, 0), OBJECT_TYPE_PATH},
        {MakeFake(OBJECT_TYPE_PATH, 0xFFFFFFFFu), 0},  // destroyed path
        {MakeFake(OBJECT_TYPE_IMAGE, VG_sRGBA_8888), OBJECT_TYPE_IMAGE},
        {MakeFake(OBJECT_TYPE_IMAGE, 0x7FFFFFFFu), 0},  // invalid image
        {MakeFake(OBJECT_TYPE_PAINT, 0xFFFFFFFFu), OBJECT_TYPE_PAINT},
        {MakeFake(OBJECT_TYPE_MASK_LAYER, VG_A_8), OBJECT_TYPE_MASK_LAYER},
        {MakeFake(OBJECT_TYPE_MASK_LAYER, VG_sRGBA_8888), 0},
        {MakeFake(OBJECT_TYPE_FONT, 12345), OBJECT_TYPE_FONT},
        {MakeFake(0, 0), 0},  // type cleared by a destroy
        {MakeFake(6, 0), 0},
    };
    // Iterates by reference, since the table stores the address of c.object; a copy per round
    // would not be the record whose firstField the failure message prints.
    for (Case& c : cases) {
        uint32_t handle = HandleAlloc(context, &c.object);
        // Registration succeeds even for the types 0 and 6. Validity is judged on look-up, not
        // when the handle is made.
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(HandleType(context, handle), c.expected) << c.object.header.type << " " << c.object.firstField;
        HandleRelease(context, handle);
    }
    EXPECT_EQ(HandleType(context, 0), 0u);
    // Index 0 stands for no object, count is the first index past the end, and the mask is the
    // largest index a handle can carry. None of them may read outside the slot array.
    EXPECT_EQ(HandleType(context, table()->objectSlots.count), 0u);  // beyond the table
    EXPECT_EQ(HandleType(context, HANDLE_INDEX_MASK), 0u);
}

// A registration that cannot grow the table must leave the record, the slot count and the error
// flag as they were, so that the same call works once memory is back.
TEST_F(ObjectsTest, HandleAllocFailureRegistersNothing) {
    // Fill the table up to its capacity, so that the next registration must grow it.
    std::vector<FakeObject> objects(table()->objectSlots.capacity - table()->objectSlots.count, MakeFake(3));
    std::vector<uint32_t> handles;
    for (FakeObject& object : objects) handles.push_back(HandleAlloc(context, &object));
    uint32_t count = table()->objectSlots.count;
    FakeObject extra = MakeFake(OBJECT_TYPE_PAINT);
    // An arbitrary mark: if it is still 77 after the failure, HandleAlloc did not touch the header
    // before it had a slot.
    extra.header.handle = 77;
    // The table is exactly full, so the next registration has to allocate, and that allocation is
    // the one that fails.
    AllocFaultInjectSet(1);
    EXPECT_EQ(HandleAlloc(context, &extra), 0u);
    AllocFaultInjectSet(0);
    EXPECT_EQ(extra.header.handle, 77u);
    EXPECT_EQ(table()->objectSlots.count, count);
    EXPECT_EQ(table()->objectSlots.outOfMemory, 0u);
    uint32_t extraHandle = HandleAlloc(context, &extra);
    EXPECT_NE(extraHandle, 0u);
    HandleRelease(context, extraHandle);
    for (uint32_t handle : handles) HandleRelease(context, handle);
}

// The released handles' list cannot grow: the handle goes into the sorted part, whose room was
// made with the slot, and is still reused (lowest first, like every sorted entry).
TEST_F(ObjectsTest, FailedFreeListGrowthStillKeepsTheHandleForReuse) {
    // One object more than the list has room for. Releasing all but the last fills the list to its
    // capacity, so the final release would have to grow it.
    std::vector<FakeObject> objects(table()->freeHandles.capacity + 1, MakeFake(OBJECT_TYPE_PAINT));
    std::vector<uint32_t> handles;
    for (FakeObject& object : objects) handles.push_back(HandleAlloc(context, &object));
    for (uint32_t i = 0; i + 1 < handles.size(); ++i) HandleRelease(context, handles[i]);
    ASSERT_EQ(table()->freeHandles.count, table()->freeHandles.capacity);
    AllocFaultInjectSet(1);
    EXPECT_EQ(HandleRelease(context, handles.back()), &objects.back());
    AllocFaultInjectSet(0);
    EXPECT_EQ(HandleType(context, handles.back()), 0u);
    EXPECT_EQ(objects.back().header.handle, 0u);
    EXPECT_EQ(table()->freeHandles.count, table()->freeHandles.capacity);
    EXPECT_EQ(table()->freeHandles.outOfMemory, 0u);
    // The failed growth must not keep the slot occupied, or the table would go on pointing at a
    // record its owner may free.
    EXPECT_EQ(DynArrayData<void*>(&table()->objectSlots)[HandleIndex(handles.back())], nullptr);
    // Sorted entries are listed ahead of recently released ones, so the handle appears at the
    // front, behind all the others in the order of reuse.
    EXPECT_EQ(FreeHandles().front(), handles.back());
    EXPECT_EQ(FreeHandles().size(), handles.size());
}

// ---- Per-call maintenance ------------------------------------------------------------------------

TEST_F(ObjectsTest, FreeHandlesAreSortedEverySixtyFourCalls) {
    // Sized once and not grown afterwards, because the table holds the addresses of the elements
    // and a reallocation would leave it with dangling pointers.
    std::vector<FakeObject> objects(10, MakeFake(OBJECT_TYPE_PAINT));
    std::vector<uint32_t> handles;
    for (FakeObject& object : objects) handles.push_back(HandleAlloc(context, &object));
    for (uint32_t i : {3u, 7u, 1u, 9u}) HandleRelease(context, handles[i]);
    // The ten handles are 2 to 11, so the list starts as 5, 9, 3, 11 in order of release. Sorting
    // turns it into 11, 9, 5, 3, with the lowest at the end where the next one is taken.
    EXPECT_EQ(FreeHandles(), (std::vector<uint32_t>{handles[3], handles[7], handles[1], handles[9]}));
    CountUntilSorted();
    EXPECT_EQ(FreeHandles(), (std::vector<uint32_t>{handles[9], handles[7], handles[3], handles[1]}));
    EXPECT_EQ(table()->sortCountdown, 64u);
    // The lowest free handle is reused first.
    FakeObject again = MakeFake(OBJECT_TYPE_PAINT);
    EXPECT_EQ(HandleAlloc(context, &again), handles[1]);
    // Handles 3, 7 and 9 are already free. Number 1 is in the list because it now belongs to the
    // record named again.
    for (uint32_t i : {0u, 1u, 2u, 4u, 5u, 6u, 8u}) HandleRelease(context, handles[i]);
}

// Watches the capacity of scissorRects as a sign of recovery: it stays at 16 through 1,023 calls,
// and call 1,024 trims it and reloads the countdown.
TEST_F(ObjectsTest, AutomaticRecoveryRunsEveryConfiguredNumberOfCalls) {
    EXPECT_EQ(table()->recoveryCountdown, 1024u);
    EXPECT_EQ(context->scissorRects.capacity, 16u);
    for (int i = 0; i < 1023; ++i) CountApiCall(context);
    EXPECT_EQ(context->scissorRects.capacity, 16u);
    CountApiCall(context);
    EXPECT_EQ(context->scissorRects.capacity, 1u);  // recovered: 16 spare values trimmed
    EXPECT_EQ(table()->recoveryCountdown, 1024u);
}

class ObjectsNoRecoveryTest : public ObjectsTest {
protected:
    ObjectsNoRecoveryTest() { callsBeforeRecovery = 0.0f; }
};

// The two maintenance countdowns are independent: a recovery interval of zero must not stop the
// sorting of the free list as well.
TEST_F(ObjectsNoRecoveryTest, NoAutomaticRecoveryButSortingGoesOn) {
    std::vector<FakeObject> objects(3, MakeFake(OBJECT_TYPE_PAINT));
    std::vector<uint32_t> handles;
    for (FakeObject& object : objects) handles.push_back(HandleAlloc(context, &object));
    HandleRelease(context, handles[0]);
    HandleRelease(context, handles[2]);
    // Enough calls for two recoveries at the usual interval of 1,024, and for 32 sorts. The
    // handles went back as 2, 4 and are found as 4, 2, which shows that sorting did run.
    for (int i = 0; i < 2048; ++i) CountApiCall(context);
    EXPECT_EQ(context->scissorRects.capacity, 16u);  // never recovered
    EXPECT_EQ(FreeHandles(), (std::vector<uint32_t>{handles[2], handles[0]}));
    HandleRelease(context, handles[1]);
}

// ---- Memory recovery -------------------------------------------------------------------------

TEST_F(ObjectsTest, RecoveryTrimsScratchArrays) {
    // Scratch arrays and state are treated differently. flattenScratch loses its 40 elements and
    // shrinks to a capacity of 1, while dashPattern keeps its 3 values and loses just the spare
    // 47.
    DynArrayReserve(&context->flattenScratch, 8, 100);
    context->flattenScratch.count = 40;
    DynArrayReserve(&context->dashPattern, 4, 50);
    context->dashPattern.count = 3;
    for (int i = 0; i < 3; ++i) DynArrayData<float>(&context->dashPattern)[i] = 1.0f + i;
    context->dashEffective.count = 7;  // one spare element: kept as it is
    RecoverMemory(context, false);
    EXPECT_EQ(context->flattenScratch.count, 0u);
    EXPECT_EQ(context->flattenScratch.capacity, 1u);
    EXPECT_EQ(context->strokerOutput.strokePoints.capacity, 1u);
    EXPECT_EQ(context->strokerOutput.strokeRightPoints.capacity, 1u);
    EXPECT_EQ(context->strokerOutput.strokeContourCounts.capacity, 1u);
    EXPECT_EQ(context->dashPattern.capacity, 3u);
    EXPECT_EQ(DynArrayData<float>(&context->dashPattern)[2], 3.0f);
    // With 7 of 8 elements in use there is one spare, too little for a shrink, so the capacity
    // stays 8.
    EXPECT_EQ(context->dashEffective.capacity, 8u);
    EXPECT_EQ(context->scissorRects.capacity, 1u);
    for (const DynArray& scratch : context->pathScratch) {
        EXPECT_EQ(scratch.capacity, 1u);
        EXPECT_EQ(scratch.count, 0u);
    }
    // Shrinks that fail keep the old storage.
    DynArrayReserve(&context->dashPattern, 4, 50);
    // The shrink from 50 to 3 elements needs a new allocation. When that fails the array has to
    // stay usable as it was, with its values and its larger capacity.
    AllocFaultInjectSet(1);
    RecoverMemory(context, true);
    AllocFaultInjectSet(0);
    EXPECT_EQ(context->dashPattern.capacity, 50u);
    EXPECT_EQ(DynArrayData<float>(&context->dashPattern)[0], 1.0f);
}

// The paths take indices 2 to 101, which with slot 0 and the default paint in slot 1 makes 102
// slots. Once they are gone, the run of 100 free handles at the top is cut and 2 slots remain.
TEST_F(ObjectsTest, TableShrinksBackAfterManyObjectsAreDestroyed) {
    std::vector<VGPath> paths;
    for (int i = 0; i < 100; ++i) paths.push_back(MakePath(static_cast<float>(i)));
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(HandleIndex(paths.front()), 2u);
    EXPECT_EQ(table()->objectSlots.count, 102u);
    for (VGPath path : paths) vgDestroyPath(path);
    // Trimming looks for a descending run at the front of the list. The paths were destroyed in
    // ascending order, so without a sort the run would not be found.
    CountUntilSorted();
    RecoverMemory(context, false);
    EXPECT_EQ(table()->objectSlots.count, 2u);
    EXPECT_EQ(table()->objectSlots.capacity, 2u);
    EXPECT_EQ(table()->freeHandles.count, 0u);
    EXPECT_LE(table()->freeHandles.capacity, 64u);
    VGPath next = MakePath(5.0f);
    EXPECT_EQ(HandleIndex(next), 2u);
    EXPECT_EQ(PathMinX(next), 5.0f);
    EXPECT_EQ(HandleType(context, context->defaultPaint), static_cast<uint32_t>(OBJECT_TYPE_PAINT));
}

// Shows the threshold from both sides: a free run of 63 handles at the top leaves the table alone,
// and a run of 64 is cut off.
TEST_F(ObjectsTest, TableKeepsItsLengthForShortRunsOfFreeHandles) {
    std::vector<VGPath> paths;
    for (int i = 0; i < 70; ++i) paths.push_back(MakePath(static_cast<float>(i)));
    uint32_t slotCount = table()->objectSlots.count;
    // The 70 paths have the handles 2 to 71 in a table of 72 slots. This frees 9 to 71, which is
    // 63 handles, one short of the threshold.
    for (int i = 7; i < 70; ++i) vgDestroyPath(paths[i]);  // 63 at the top
    CountUntilSorted();
    RecoverMemory(context, false);
    EXPECT_EQ(table()->objectSlots.count, slotCount);
    // Adds handle 8, making the run 71 down to 8. The table then ends at index 8, and the paths on
    // 2 to 7 must be untouched.
    vgDestroyPath(paths[6]);  // 64 now
    CountUntilSorted();
    RecoverMemory(context, false);
    EXPECT_EQ(table()->objectSlots.count, HandleIndex(paths[6]));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PathMinX(paths[i]), static_cast<float>(i));
}

// The free-handle list as one array: taken from its end, sorted descending every 64 counted
// calls, and trimmed from its front. Handle reuse and table trimming must follow it exactly.
struct FreeListModel {
    // Handles are pushed and popped at the back. After a sort the front holds the highest one,
    // which is where Trim starts.
    std::vector<uint32_t> freeList;
    std::vector<bool> used;  // by slot index
    uint32_t slotCount = 0;
    uint32_t sortCountdown = 0;
    uint32_t recoveryCountdown = 0;

    // Entries that cannot be used are dropped on the way: index 0, an index past the end of a
    // shortened table, or a slot already in use. If nothing is left, the table grows by one slot.
    uint32_t Alloc() {
        while (!freeList.empty()) {
            uint32_t handle = freeList.back();
            freeList.pop_back();
            uint32_t index = HandleIndex(handle);
            if (index == 0 || index >= slotCount || used[index]) continue;
            used[index] = true;
            return handle;
        }
        used.resize(slotCount + 1);
        used[slotCount] = true;
        // The bare index is already the full handle, because the fixture's context is in slot 0
        // and the top bits are zero.
        return slotCount++;
    }
    void Release(uint32_t handle) {
        used[HandleIndex(handle)] = false;
        freeList.push_back(handle);
    }
    void Sort() {
        std::sort(freeList.begin(), freeList.end(), [](uint32_t a, uint32_t b) { return a > b; });
        sortCountdown = 64;
    }
    // Cuts the table when the list begins with the top slot and at least 64 consecutive handles
    // follow downwards. With 72 slots and 71 to 8 free, the run is 64, lowest is 8, and 8 slots
    // remain. It does not sort, so on an unsorted list it may find no run.
    void Trim() {
        if (freeList.empty() || HandleIndex(freeList[0]) != slotCount - 1) return;
        size_t run = 1;
        while (run < freeList.size() && freeList[run] == freeList[run - 1] - 1) ++run;
        if (run < 64) return;
        uint32_t lowest = HandleIndex(freeList[run - 1]);
        // The run covers the indices from lowest to the last slot without gaps. One slot still in
        // use among them stops the cut, as a live handle would otherwise lose its slot.
        for (uint32_t i = lowest; i < slotCount; ++i) {
            if (used[i]) return;
        }
        freeList.erase(freeList.begin(), freeList.begin() + static_cast<long>(run));
        slotCount = lowest;
        used.resize(slotCount);
    }
    // Recovery comes before the sort countdown. Its Sort sets the countdown to 64 and the same
    // call takes one off, so a recovering call ends at 63. The interval must not be zero here, or
    // the model would recover on every call.
    void CountCall(uint32_t callsBeforeRecovery) {
        if (recoveryCountdown > 0) --recoveryCountdown;
        if (recoveryCountdown == 0) {
            Sort();
            Trim();
            recoveryCountdown = callsBeforeRecovery;
        }
        if (sortCountdown > 0) --sortCountdown;
        if (sortCountdown == 0) Sort();
    }
};

TEST_F(ObjectsTest, HandleReuseAndTrimmingFollowTheSortedFreeList) {
    FreeListModel model;
    // The model starts from the real table with every slot marked used: slot 0 is not handed out
    // and slot 1 holds the default paint.
    model.slotCount = table()->objectSlots.count;
    model.used.assign(model.slotCount, true);
    model.sortCountdown = table()->sortCountdown;
    model.recoveryCountdown = table()->recoveryCountdown;
    // Allocated in one go so that the addresses stay fixed. Each allocation takes a fresh record,
    // and the loop ends if they run out.
    std::vector<FakeObject> objects(60000, MakeFake(OBJECT_TYPE_PAINT));
    size_t nextObject = 0;
    std::vector<uint32_t> live;
    // A fixed seed makes the sequence repeatable, so the step number in a failure message leads
    // back to the same state.
    std::mt19937 random(22);
    uint32_t trims = 0;
    // Waves of growth and shrinking, so that long runs of free handles reach the top of the table
    // and recovery shortens it, with full recoveries (over an unsorted list) in between.
    for (int step = 0; step < 50000 && nextObject < objects.size(); ++step) {
        const bool growing = (step / 2500) % 2 == 0;
        const uint32_t choice = random() % 100;
        // Phases of 2,500 steps alternate. While growing, 60 of 100 steps allocate and 37 release;
        // while shrinking, it is 25 and 72. An empty live list forces an allocation, since there
        // is nothing to release.
        if (choice < (growing ? 60u : 25u) || live.empty()) {
            uint32_t expected = model.Alloc();
            uint32_t handle = HandleAlloc(context, &objects[nextObject++]);
            ASSERT_EQ(handle, expected) << "step " << step;
            live.push_back(handle);
        } else if (choice < 97) {
            // Mostly the newest handles go, so that the top of the table empties.
            const size_t span = random() % 4 == 0 ? live.size() : std::min<size_t>(live.size(), 8);
            // One time in four the pick comes from the whole live list, otherwise from its last 8
            // entries.
            size_t pick = live.size() - 1 - random() % span;
            uint32_t handle = live[pick];
            live.erase(live.begin() + static_cast<long>(pick));
            model.Release(handle);
            ASSERT_NE(HandleRelease(context, handle), nullptr);
        } else if (choice < 99) {
            model.CountCall(1024);
            CountApiCall(context);
        } else {
            uint32_t before = model.slotCount;
            // A direct recovery trims the list as it stands, without sorting first, unlike the
            // periodic one inside CountCall. The model has to keep that difference or the slot
            // counts drift apart.
            model.Trim();
            RecoverMemory(context, true);
            trims += model.slotCount != before;
        }
        // Counted calls are most of what a user makes; recovery every 1,024 of them.
        for (uint32_t i = random() % 3; i > 0; --i) {
            uint32_t before = model.slotCount;
            model.CountCall(1024);
            CountApiCall(context);
            trims += model.slotCount != before;
        }
        ASSERT_EQ(table()->objectSlots.count, model.slotCount) << "step " << step;
        // Lengths are compared at every step, but the whole list just now and then, because
        // copying it costs time in proportion to its length.
        if (step % 97 == 0) {
            ASSERT_EQ(FreeHandles(), model.freeList) << "step " << step;
        }
    }
    EXPECT_EQ(FreeHandles(), model.freeList);
    // Guards the test itself: with hardly a cut in the sequence, the agreement above would say
    // little about trimming.
    EXPECT_GT(trims, 3u);
    for (uint32_t handle : live) HandleRelease(context, handle);
}

// Compaction moves records, so every handle must be redirected to the new address. Each object
// carries a value that tells it apart: a path its smallest x, a paint its alpha.
TEST_F(ObjectsTest, PoolCompactionKeepsEveryHandleOnItsObject) {
    std::vector<VGPath> paths;
    for (int i = 0; i < 70; ++i) paths.push_back(MakePath(static_cast<float>(i)));
    std::vector<VGPaint> paints;
    for (int i = 0; i < 40; ++i) {
        VGPaint paint = vgCreatePaint();
        // The index goes into the lowest byte, which is alpha in this RGBA layout, so color[3] is
        // later expected to be i / 255.
        vgSetColor(paint, 0x01020300u + static_cast<uint32_t>(i));
        paints.push_back(paint);
    }
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    // Blocks hold 32 records: 70 paths need 32 + 32 + 6, and 40 paints need 32 + 8.
    ASSERT_EQ(table()->pathPool.blocks.count, 3u);
    ASSERT_EQ(table()->paintPool.blocks.count, 2u);
    // Holes in the middle and at the end of both pools.
    std::vector<bool> pathAlive(paths.size(), true), paintAlive(paints.size(), true);
    // The holes include both sides of the block borders, 31 and 32 as well as 63 and 64, and the
    // very first and last records.
    for (int i : {0, 5, 31, 32, 40, 63, 64, 65, 69}) {
        vgDestroyPath(paths[i]);
        pathAlive[i] = false;
    }
    for (int i : {1, 2, 20, 33, 39}) {
        vgDestroyPaint(paints[i]);
        paintAlive[i] = false;
    }
    RecoverMemory(context, false);
    // 61 live paths fill blocks 0 and 1 densely; 35 live paints as well.
    EXPECT_EQ(table()->pathPool.blocks.count, 2u);
    EXPECT_EQ(table()->pathPool.freeSlots.count, 0u);
    auto* pathBlocks = DynArrayData<PathPoolBlock*>(&table()->pathPool.blocks);
    EXPECT_EQ(pathBlocks[0]->count, 32u);
    EXPECT_EQ(pathBlocks[1]->count, 29u);
    EXPECT_EQ(table()->paintPool.blocks.count, 2u);
    auto* paintBlocks = DynArrayData<PaintPoolBlock*>(&table()->paintPool.blocks);
    // 32 and 3 make exactly the 35 paints created here that are left, so the default paint does
    // not count towards this pool.
    EXPECT_EQ(paintBlocks[0]->liveCount, 32u);
    EXPECT_EQ(paintBlocks[1]->liveCount, 3u);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!pathAlive[i]) {
            EXPECT_EQ(HandleType(context, paths[i]), 0u);
            continue;
        }
        ASSERT_EQ(HandleType(context, paths[i]), static_cast<uint32_t>(OBJECT_TYPE_PATH)) << i;
        EXPECT_EQ(PathMinX(paths[i]), static_cast<float>(i)) << i;
        // The link must hold in both directions: the slot points to the moved record, and the
        // record still names its own handle.
        EXPECT_EQ(PathFromHandle(context, paths[i])->header.handle, paths[i]);
    }
    for (size_t i = 0; i < paints.size(); ++i) {
        if (!paintAlive[i]) continue;
        ASSERT_EQ(HandleType(context, paints[i]), static_cast<uint32_t>(OBJECT_TYPE_PAINT)) << i;
        PaintObject* paint = PaintFromHandle(context, paints[i]);
        EXPECT_EQ(paint->header.handle, paints[i]);
        EXPECT_FLOAT_EQ(paint->color[3], static_cast<float>(i) / 255.0f) << i;
    }
    // Objects made after a compaction go on at the end, and a full recovery keeps the data too.
    VGPath later = MakePath(500.0f);
    RecoverMemory(context, true);
    EXPECT_EQ(PathMinX(later), 500.0f);
    EXPECT_EQ(PathMinX(paths[1]), 1.0f);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

// With nothing to move, compaction has to release both blocks and empty the free-slot list too; an
// entry left in it would name a block that is gone. The path made afterwards shows that the pool
// can start again from zero blocks.
TEST_F(ObjectsTest, CompactionOfAPoolWithOnlyFreeRecordsFreesEveryBlock) {
    std::vector<VGPath> paths;
    for (int i = 0; i < 40; ++i) paths.push_back(MakePath(static_cast<float>(i)));
    for (VGPath path : paths) vgDestroyPath(path);
    RecoverMemory(context, false);
    EXPECT_EQ(table()->pathPool.blocks.count, 0u);
    EXPECT_EQ(table()->pathPool.freeSlots.count, 0u);
    VGPath path = MakePath(3.0f);
    EXPECT_EQ(PathMinX(path), 3.0f);
}

// The handles are dropped on purpose, so that destroying the context is the sole thing left to
// free paths, paints, the image and the storage of a released record.
TEST_F(ObjectsTest, ContextTeardownFreesEveryObject) {
    for (int i = 0; i < 40; ++i) MakePath(static_cast<float>(i));
    for (int i = 0; i < 3; ++i) vgCreatePaint();
    vgCreateImage(VG_sRGBA_8888, 8, 8, VG_IMAGE_QUALITY_FASTER);
    VGPath destroyed = MakePath(1.0f);
    vgDestroyPath(destroyed);  // a free record keeps its storage until teardown
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    // The context is detached first, so that it is not the current one while it is being
    // destroyed.
    ASSERT_EQ(EngineMakeCurrent(nullptr, nullptr), VG_TRUE);
    EngineContextDestroy(context);  // LeakSanitizer checks that nothing stays behind
    EXPECT_EQ(GetEngineGlobals()->contextCount, 0u);
    context = nullptr;
}

// ---- Periodic passes over unchanged objects ----------------------------------------------------

// Spare room given to an array behind the engine's back: it shows whether a recovery pass visited
// the record (it trims such room) or skipped it.
void GiveSpareRoom(DynArray* array, uint32_t elementSize) {
    // The room is relative to count, so 4 coordinates end up with a capacity of 44. ASSERT_TRUE
    // requires a function that returns void.
    ASSERT_TRUE(DynArrayReserve(array, elementSize, array->count + 40));
}

TEST_F(ObjectsTest, PeriodicRecoverySkipsUnchangedPathsUntilTheyChange) {
    VGPath handle = MakePath(1.0f);
    VGPath other = MakePath(2.0f);
    // Creating and filling the paths marked them as changed. This pass clears the marks, so what
    // follows starts from an unchanged pool.
    RecoverMemory(context, false);
    EXPECT_EQ(table()->pathPool.recordsChanged, 0u);
    PathObject* path = PathFromHandle(context, handle);
    EXPECT_EQ(path->compactPending, 0u);

    // Unchanged since the last pass: skipped, even though it now has room to trim.
    GiveSpareRoom(&path->coordinates, sizeof(float));
    RecoverMemory(context, false);
    EXPECT_EQ(path->coordinates.capacity, 44u);

    // A path call marks it; the next periodic pass trims it, and the other path stays unmarked.
    const VGubyte segments[] = {VG_LINE_TO_ABS};
    const VGfloat coordinates[] = {5.0f, 6.0f};
    vgAppendPathData(handle, 1, segments, coordinates);
    // Looked up again after the path call instead of relying on the earlier pointer. The path now
    // has 6 coordinates, which is the capacity expected after the trim.
    path = PathFromHandle(context, handle);
    EXPECT_EQ(path->compactPending, 1u);
    EXPECT_EQ(PathFromHandle(context, other)->compactPending, 0u);
    EXPECT_EQ(table()->pathPool.recordsChanged, 1u);
    GiveSpareRoom(&path->coordinates, sizeof(float));
    RecoverMemory(context, false);
    EXPECT_EQ(path->coordinates.capacity, 6u);
    EXPECT_EQ(path->numCoords, 6u);
    EXPECT_EQ(path->compactPending, 0u);
    EXPECT_EQ(table()->pathPool.recordsChanged, 0u);

    // A full recovery visits every record, changed or not.
    GiveSpareRoom(&path->coordinates, sizeof(float));
    RecoverMemory(context, true);
    EXPECT_EQ(path->coordinates.capacity, 6u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

// Drawing can allocate too, when it builds a path's polygon or outline. Marking on each draw would
// defeat the skip, so the mark may come just from a rebuild.
TEST_F(ObjectsTest, DrawsMarkAPathOnlyWhenTheyRebuildItsCaches) {
    VGPath handle = MakePath(1.0f);
    const VGubyte curve[] = {VG_QUAD_TO_ABS, VG_CLOSE_PATH};
    const VGfloat controls[] = {8.0f, 1.0f, 2.0f, 9.0f};
    vgAppendPathData(handle, 2, curve, controls);  // a curve: its polygon depends on the tolerance
    vgDrawPath(handle, VG_FILL_PATH | VG_STROKE_PATH);  // builds the polygon and the outline
    RecoverMemory(context, false);
    EXPECT_EQ(table()->pathPool.recordsChanged, 0u);
    vgDrawPath(handle, VG_FILL_PATH | VG_STROKE_PATH);  // both caches hit
    EXPECT_EQ(table()->pathPool.recordsChanged, 0u);
    EXPECT_EQ(PathFromHandle(context, handle)->compactPending, 0u);

    vgSetf(VG_STROKE_LINE_WIDTH, 3.0f);  // a new outline
    vgDrawPath(handle, VG_STROKE_PATH);
    EXPECT_EQ(PathFromHandle(context, handle)->compactPending, 1u);
    // Clears the mark left by the new outline, so that the check below can be put down to the
    // polygon.
    RecoverMemory(context, false);
    VGfloat scale[9] = {4, 0, 0, 0, 4, 0, 0, 0, 1};  // a new tolerance: a new polygon
    vgLoadMatrix(scale);
    vgDrawPath(handle, VG_FILL_PATH);
    EXPECT_EQ(PathFromHandle(context, handle)->compactPending, 1u);
    EXPECT_EQ(table()->pathPool.recordsChanged, 1u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

// A changed path that compaction moves down is trimmed in its new place by the same pass, and
// knows its new place (a later release finds it there).
TEST_F(ObjectsTest, AChangedPathMovedByCompactionIsTrimmedWhereItLands) {
    // 40 paths fill block 0 and the first 8 places of block 1. Destroying the first ten opens
    // holes at the start of block 0, and the last path, number 39, moves into the first of them.
    std::vector<VGPath> paths;
    for (int i = 0; i < 40; ++i) paths.push_back(MakePath(static_cast<float>(i)));
    RecoverMemory(context, false);
    for (int i = 0; i < 10; ++i) vgDestroyPath(paths[i]);
    PathObject* last = PathFromHandle(context, paths[39]);
    GiveSpareRoom(&last->coordinates, sizeof(float));
    // Spare room alone does not mark a path, so the change is reported by hand; otherwise the pass
    // would move the record without trimming it.
    PathNoteChange(context, last);
    RecoverMemory(context, false);
    PathObject* moved = PathFromHandle(context, paths[39]);
    EXPECT_NE(moved, last);
    EXPECT_EQ(moved->poolEntry, ObjectPoolFreeEntry(0, 0));
    EXPECT_EQ(moved->coordinates.capacity, 4u);
    EXPECT_EQ(moved->compactPending, 0u);
    EXPECT_EQ(table()->pathPool.recordsChanged, 0u);
    EXPECT_EQ(table()->pathPool.changedRecords.count, 0u);
    EXPECT_EQ(PathMinX(paths[39]), 39.0f);
    for (int i = 10; i < 40; ++i) vgDestroyPath(paths[i]);
    // The 30 remaining paths were released from their new places, and each must have left one
    // entry.
    EXPECT_EQ(table()->pathPool.freeSlots.count, 30u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

// The mark may be cleared only after a successful trim. Otherwise one failed allocation would hide
// the spare room from later periodic passes until the path changed again.
TEST_F(ObjectsTest, AFailedTrimKeepsThePathMarkedForTheNextPass) {
    VGPath handle = MakePath(1.0f);
    RecoverMemory(context, false);
    PathObject* path = PathFromHandle(context, handle);
    GiveSpareRoom(&path->coordinates, sizeof(float));
    PathNoteChange(context, path);
    AllocFaultInjectSet(1);
    RecoverMemory(context, false);
    AllocFaultInjectSet(0);
    EXPECT_EQ(path->coordinates.capacity, 44u);
    EXPECT_EQ(path->compactPending, 1u);
    EXPECT_EQ(table()->pathPool.recordsChanged, 1u);
    RecoverMemory(context, false);
    EXPECT_EQ(path->coordinates.capacity, 4u);
    EXPECT_EQ(table()->pathPool.recordsChanged, 0u);
}

// An unchanged paint pool is passed over. Two stops with 40 spare ones keep their capacity of 42
// until the parameter is set again, and then shrink to 2. Capacity counts whole stops, not floats.
TEST_F(ObjectsTest, PeriodicRecoverySkipsAnUnchangedPaintPool) {
    VGPaint handle = vgCreatePaint();
    const VGfloat stops[10] = {0, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    vgSetParameterfv(handle, VG_PAINT_COLOR_RAMP_STOPS, 10, stops);
    EXPECT_EQ(table()->paintPool.recordsChanged, 1u);
    RecoverMemory(context, false);
    EXPECT_EQ(table()->paintPool.recordsChanged, 0u);
    PaintObject* paint = static_cast<PaintObject*>(HandleObject(context, handle));
    GiveSpareRoom(&paint->stops, PAINT_STOP_FLOATS * sizeof(float));
    RecoverMemory(context, false);
    EXPECT_EQ(paint->stops.capacity, 42u);
    vgSetParameterfv(handle, VG_PAINT_COLOR_RAMP_STOPS, 10, stops);
    RecoverMemory(context, false);
    EXPECT_EQ(paint->stops.capacity, 2u);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
}

}  // namespace

namespace {

// A free entry names its block in 16 bits: the pools stop at 65,536 blocks, and a creation
// beyond that fails as out of memory instead of handing out a record whose entry names another
// block.
TEST_F(ObjectsTest, PoolsStopAtTheBlocksTheirFreeEntriesCanName) {
    // With the one block full there is no place left in it, so the next creation has to ask for a
    // new block, which is where the limit applies.
    for (int i = 0; i < OBJECT_POOL_BLOCK_CAPACITY; ++i) MakePath(static_cast<float>(i));  // one full block
    std::vector<VGPaint> paints;
    for (int i = 0; i < OBJECT_POOL_BLOCK_CAPACITY; ++i) paints.push_back(vgCreatePaint());
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    struct Saved {
        ObjectPool* pool;
        DynArray blocks;
    };
    std::vector<Saved> saved;
    for (ObjectPool* pool : {&table()->pathPool, &table()->paintPool}) {
        ASSERT_EQ(pool->blocks.count, 1u);
        // The one full block stands in for every block of a full pool.
        Saved entry = {pool, pool->blocks};
        void** blocks = static_cast<void**>(malloc(OBJECT_POOL_MAX_BLOCKS * sizeof(void*)));
        ASSERT_NE(blocks, nullptr);
        // Every entry names the same real block, which is enough for a creation that must be
        // refused.
        for (uint32_t b = 0; b < OBJECT_POOL_MAX_BLOCKS; ++b) blocks[b] = DynArrayData<void*>(&pool->blocks)[0];
        pool->blocks.elements = blocks;
        pool->blocks.count = OBJECT_POOL_MAX_BLOCKS;
        pool->blocks.capacity = OBJECT_POOL_MAX_BLOCKS;
        saved.push_back(entry);
    }
    const uint32_t slotCount = table()->objectSlots.count;
    EXPECT_EQ(vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL), 0u);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(vgCreatePaint(), 0u);
    EXPECT_EQ(vgGetError(), VG_OUT_OF_MEMORY_ERROR);
    // A refused creation must not use up a handle slot either.
    EXPECT_EQ(table()->objectSlots.count, slotCount);
    for (Saved& entry : saved) {
        EXPECT_EQ(entry.pool->blocks.count, OBJECT_POOL_MAX_BLOCKS);
        free(entry.pool->blocks.elements);
        entry.pool->blocks = entry.blocks;
    }
    for (VGPaint paint : paints) vgDestroyPaint(paint);
}

}  // namespace
