/*
 * Keeps path records in separately allocated blocks, hands them out together with a handle and
 * takes them back. Allocation pops a free entry first; otherwise it takes the next slot of the
 * last block and adds a block when that one is full. Release normally just pushes the entry and
 * leaves the record's buffers for its next user. A block's count says how many of its leading
 * records have been set up, and loops and address checks rely on it. The compactPending flag and
 * the pool's changed list carry a record from PathNoteChange to the hook that trims its spare
 * capacity.
 */
#include "engine/core/path_object.h"

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/engine_globals.h"
#include "engine/core/path_data.h"

// These are element counts, not bytes. Room for 64 free entries is reserved at init, so releases
// need no memory until more than that many records are free at once.
#define PATH_POOL_INITIAL_FREE_ENTRIES 64
#define PATH_POOL_FREE_ENTRY_GROWTH 32
#define PATH_POOL_BLOCK_LIST_GROWTH 32
// Capacity hints are advisory; a caller's huge hint must not turn into a huge allocation.
#define PATH_CAPACITY_HINT_LIMIT (1 << 20)

static_assert(sizeof(PathPoolBlock) >= sizeof(PathObject) * KV_PATHS_POOL_CAPACITY + sizeof(uint32_t),
              "a block is its records followed by the count");
static_assert(offsetof(PathPoolBlock, count) == sizeof(PathObject) * KV_PATHS_POOL_CAPACITY,
              "the generic pool code finds the count right after the records");

// ---- Pool ------------------------------------------------------------------------------------

static PathPoolBlock** PoolBlocks(ObjectPool* pool) {
    return DynArrayData<PathPoolBlock*>(&pool->blocks);
}

static uint32_t* PoolFreeEntries(ObjectPool* pool) {
    return DynArrayData<uint32_t>(&pool->freeSlots);
}

// Clears all three array headers before reserving anything, so a failure leaves no stale pointer
// behind. poolInitialised becomes 1 only once both reserves succeed, and PathPoolDestroy does
// nothing without it.
bool PathPoolInit(ObjectPool* pool) {
    DynArrayClear(&pool->blocks);
    DynArrayClear(&pool->freeSlots);
    DynArrayClear(&pool->changedRecords);
    pool->poolInitialised = 0;
    if (!DynArrayReserve(&pool->freeSlots, sizeof(uint32_t), PATH_POOL_INITIAL_FREE_ENTRIES)) {
        DynArrayClear(&pool->freeSlots);
        return false;
    }
    if (!DynArrayReserve(&pool->blocks, sizeof(PathPoolBlock*), 1)) {
        // The free list already owns a buffer here, so it must be freed and not merely cleared.
        DynArrayFree(&pool->freeSlots);
        DynArrayClear(&pool->blocks);
        return false;
    }
    pool->poolInitialised = 1;
    return true;
}

// Each block is walked up to its count only, because later slots hold no array headers yet. A
// second call returns at once, since the flag is reset at the end.
void PathPoolDestroy(ObjectPool* pool) {
    if (!pool->poolInitialised) return;
    PathPoolBlock** blocks = PoolBlocks(pool);
    for (uint32_t b = 0; b < pool->blocks.count; ++b) {
        // Free records keep their arrays too; destroying twice is harmless.
        for (uint32_t r = 0; r < blocks[b]->count; ++r) PathObjectDestroy(&blocks[b]->records[r]);
        EngineFree(blocks[b]);
    }
    DynArrayFree(&pool->blocks);
    DynArrayFree(&pool->freeSlots);
    DynArrayFree(&pool->changedRecords);
    pool->poolInitialised = 0;
}

// Allocation pops from the end of this list, so the order left here decides which free records are
// reused next.
void PathPoolSortFreeList(ObjectPool* pool) {
    SortWords(PoolFreeEntries(pool), pool->freeSlots.count);
}

static void PathRecordDestroyHook(void* record) {
    PathObjectDestroy(static_cast<PathObject*>(record));
}

static bool PathRecordCompactHook(void* record, bool keep, EngineContext* context) {
    (void)context;
    // Recovery after a failed allocation keeps the polygon and outline too (fitted): dropped, they
    // would be rebuilt at the tolerance of the next draw rather than the one they were made at,
    // and the drawings after the failure would differ from those of a run without it.
    (void)keep;
    PathObject* path = static_cast<PathObject*>(record);
    // When a shrink fails the flag stays set, so the record still reports itself as changed and
    // can be visited again.
    if (!PathObjectCompact(path, true)) return false;
    path->compactPending = 0;
    return true;
}

static bool PathRecordChangedHook(const void* record) {
    return static_cast<const PathObject*>(record)->compactPending != 0;
}

// Must run whenever a record gets a new place: PoolLocate tries poolEntry first, and
// PathNoteChange puts it on the changed list.
static void PathRecordPlacedHook(void* record, uint32_t entry) {
    static_cast<PathObject*>(record)->poolEntry = entry;
}

// The initialiser is positional, so the entries must stay in the member order of
// ObjectPoolRecordOps.
const ObjectPoolRecordOps PathPoolRecordOps = {
    sizeof(PathObject),
    PathRecordDestroyHook,
    PathRecordCompactHook,
    PathRecordChangedHook,
    PathPoolSortFreeList,
    PathRecordPlacedHook,
};

// ---- Records ---------------------------------------------------------------------------------

void StrokeCacheKeyReset(StrokeCacheKey* key) {
    key->capStyle = VG_CAP_BUTT;
    key->joinStyle = VG_JOIN_MITER;
    key->miterLimit = 4.0f;
    key->lineWidth = 1.0f;
    key->dashPhase = 0.0f;
    key->dashCount = 0;
    key->dashHash = 0xFFFFFFFBu;
    key->dashPhaseReset = 0;
    key->deviceScale = 1.0f;
}

static void PathClearArrayHeaders(PathObject* path) {
    DynArrayClear(&path->commands);
    DynArrayClear(&path->coordinates);
    DynArrayClear(&path->segments);
    DynArrayClear(&path->fillPoints);
    DynArrayClear(&path->fillContourCounts);
    DynArrayClear(&path->fillContourClosed);
    DynArrayClear(&path->fillEdgeCounts);
    DynArrayClear(&path->strokePoints);
    DynArrayClear(&path->strokeContourCounts);
}

// Fields set alike by a fresh init and by reuse of a free record.
static void PathResetState(PathObject* path, uint32_t datatype, uint32_t capabilities, float scale, float bias) {
    path->header.type = OBJECT_TYPE_PATH;
    path->header.allocatedType = OBJECT_TYPE_PATH;
    path->header.refCount = 1;
    path->validity = 0;
    path->datatype = datatype;
    path->scale = scale;
    path->bias = bias;
    path->capabilities = capabilities & PATH_CAPABILITY_MASK;
    path->commands.count = 0;
    path->coordinates.count = 0;
    path->segments.count = 0;
    path->numCoords = 0;
    for (int i = 0; i < 4; ++i) path->bounds[i] = 0.0f;
    path->flags = 0;
    path->flatteningAnchor = -1.0f;
    path->flatteningFactor = 2.0f;
    // A squared tolerance is at least FLT_MIN, so a range from -1 to -1 contains none.
    path->flatteningRange[0] = -1.0f;
    path->flatteningRange[1] = -1.0f;
    PathEmptyCacheArrays(path);
    StrokeCacheKeyReset(&path->strokeKey);
}

bool PathObjectInit(PathObject* path, uint32_t datatype, int32_t segmentCapacityHint, int32_t coordCapacityHint,
                    uint32_t capabilities, float scale, float bias) {
    // Has to come first: the memory is fresh from the block, and the failure path below frees
    // every array, including those not yet reserved.
    PathClearArrayHeaders(path);
    path->header.handle = 0;
    PathResetState(path, datatype, capabilities, scale, bias);
    if (segmentCapacityHint > PATH_CAPACITY_HINT_LIMIT) segmentCapacityHint = PATH_CAPACITY_HINT_LIMIT;
    if (coordCapacityHint > PATH_CAPACITY_HINT_LIMIT) coordCapacityHint = PATH_CAPACITY_HINT_LIMIT;
    // A segment hint of 1 or less, negatives included, gives room for 1, and a coordinate hint of
    // 0 or less gives room for 2. A hint of 5000000 has already been cut to 1048576.
    uint32_t segmentCapacity = segmentCapacityHint > 1 ? static_cast<uint32_t>(segmentCapacityHint) : 1u;
    uint32_t coordCapacity = coordCapacityHint > 0 ? static_cast<uint32_t>(coordCapacityHint) : 2u;
    if (!DynArrayReserve(&path->commands, sizeof(uint8_t), segmentCapacity) ||
        !DynArrayReserve(&path->segments, sizeof(SegmentRecord), segmentCapacity) ||
        !DynArrayReserve(&path->coordinates, sizeof(float), coordCapacity)) {
        PathFreeArrays(path);
        return false;
    }
    return true;
}

// Frees only the block's own memory, so the arrays of its records must have been freed or handed
// over before.
static void PoolDropLastBlock(ObjectPool* pool) {
    PathPoolBlock** blocks = PoolBlocks(pool);
    EngineFree(blocks[pool->blocks.count - 1]);
    pool->blocks.count--;
}

// Gives back the last handed-out record of the last block; an emptied block goes too.
static void PoolShrinkLastBlock(ObjectPool* pool) {
    PathPoolBlock* block = PoolBlocks(pool)[pool->blocks.count - 1];
    block->count--;
    if (block->count == 0) PoolDropLastBlock(pool);
}

bool PathObjectAllocate(PathObject** outPath, uint32_t* outHandle, uint32_t datatype, int32_t segmentCapacityHint,
                        int32_t coordCapacityHint, uint32_t capabilities, EngineContext* context, float scale,
                        float bias) {
    ObjectPool* pool = &context->objects->pathPool;
    if (pool->freeSlots.count > 0) {
        // Popping lowers the count without erasing the entry, which lets the failure path below
        // undo it by raising the count again.
        uint32_t entry = PoolFreeEntries(pool)[pool->freeSlots.count - 1];
        pool->freeSlots.count--;
        PathObject* path = &PoolBlocks(pool)[ObjectPoolEntryBlock(entry)]->records[ObjectPoolEntrySlot(entry)];
        // Reuse keeps every buffer and capacity; only the counts are reset.
        PathResetState(path, datatype, capabilities, scale, bias);
        // The capacity hints are not used on this path, as the record keeps the buffers of its
        // former use.
        path->poolEntry = entry;
        // A record released before recovery reached it is still owed its pass.
        if (path->compactPending != 0) ObjectPoolNoteChangedRecord(pool, entry);
        uint32_t handle = HandleAlloc(context, path);
        if (handle == 0) {
            path->header.refCount = 0;
            pool->freeSlots.count++;  // the entry is still in place
            return false;
        }
        *outPath = path;
        *outHandle = handle;
        return true;
    }

    PathPoolBlock* block = nullptr;
    if (pool->blocks.count > 0) {
        PathPoolBlock* last = PoolBlocks(pool)[pool->blocks.count - 1];
        if (last->count < KV_PATHS_POOL_CAPACITY) block = last;
    }
    if (block == nullptr) {
        // The limit is checked before memory is requested, so reaching it fails with the pool
        // unchanged.
        if (pool->blocks.count >= OBJECT_POOL_MAX_BLOCKS) return false;
        block = static_cast<PathPoolBlock*>(EngineMalloc(sizeof(PathPoolBlock)));
        if (block == nullptr) return false;
        block->count = 0;
        // On failure the new block is in no list yet, so it has to be freed here.
        if (!DynArrayAppend(&pool->blocks, sizeof(PathPoolBlock*), &block, PATH_POOL_BLOCK_LIST_GROWTH)) {
            pool->blocks.outOfMemory = 0;
            EngineFree(block);
            return false;
        }
    }
    PathObject* path = &block->records[block->count];
    // Computed before the count is raised, so it names the slot being filled. With two blocks and
    // 7 records in the second, the entry is block 1, slot 7.
    path->poolEntry = ObjectPoolFreeEntry(pool->blocks.count - 1, block->count);
    // Must be zero before PathNoteChange below, which returns early on a nonzero flag and would
    // leave the new record off the changed list.
    path->compactPending = 0;
    // Counted before init so that both failure paths can undo it with PoolShrinkLastBlock. If the
    // block was added just now, its count goes from 1 back to 0 and the block is freed too.
    block->count++;
    if (!PathObjectInit(path, datatype, segmentCapacityHint, coordCapacityHint, capabilities, scale, bias)) {
        PoolShrinkLastBlock(pool);
        return false;
    }
    uint32_t handle = HandleAlloc(context, path);
    if (handle == 0) {
        path->header.refCount = 0;
        PathFreeArrays(path);
        path->numCoords = 0;
        PoolShrinkLastBlock(pool);
        return false;
    }
    // The hinted capacity may exceed what the path ends up holding, so a new record is queued for
    // trimming. This waits until the handle exists, because a failure before that removes the
    // record.
    PathNoteChange(context, path);
    *outPath = path;
    *outHandle = handle;
    return true;
}

// Finds the block and slot of a record; false when the record is not in this pool.
static bool PoolLocate(ObjectPool* pool, const PathObject* path, uint32_t* blockIndex, uint32_t* slotIndex) {
    PathPoolBlock** blocks = PoolBlocks(pool);
    // The record's own note of its place, checked before it is believed.
    const uint32_t b = ObjectPoolEntryBlock(path->poolEntry);
    const uint32_t r = ObjectPoolEntrySlot(path->poolEntry);
    // Both indexes are range checked before the record's address is formed, so a stale entry
    // cannot read past the block list.
    if (b < pool->blocks.count && r < blocks[b]->count && &blocks[b]->records[r] == path) {
        *blockIndex = b;
        *slotIndex = r;
        return true;
    }
    for (uint32_t b = 0; b < pool->blocks.count; ++b) {
        const PathObject* first = &blocks[b]->records[0];
        // The subtraction below is meaningful only inside one block's array, so the address range
        // is tested first.
        if (path >= first && path < first + blocks[b]->count) {
            *blockIndex = b;
            *slotIndex = static_cast<uint32_t>(path - first);
            return true;
        }
    }
    return false;
}

// A record outside the pool is ignored. When the free list cannot grow, the pool's last live
// record may be moved into the hole: its handle stays valid, but a raw pointer to it does not.
void PathObjectRelease(EngineContext* context, PathObject* path) {
    ObjectTable* table = context->objects;
    ObjectPool* pool = &table->pathPool;
    uint32_t blockIndex = 0;
    uint32_t slotIndex = 0;
    if (!PoolLocate(pool, path, &blockIndex, &slotIndex)) return;
    uint32_t entry = ObjectPoolFreeEntry(blockIndex, slotIndex);
    // On this usual path the arrays are kept, and a pending compaction flag stays set for the next
    // allocation to pick up.
    if (DynArrayAppend(&pool->freeSlots, sizeof(uint32_t), &entry, PATH_POOL_FREE_ENTRY_GROWTH)) {
        HandleRelease(context, path->header.handle);
        return;
    }
    pool->freeSlots.outOfMemory = 0;

    // The free list cannot grow: fill the hole with the pool's last record at once.
    if (path->header.handle != 0) HandleRelease(context, path->header.handle);
    path->header.handle = 0;
    PathPoolBlock* lastBlock = PoolBlocks(pool)[pool->blocks.count - 1];
    PathObject* last = &lastBlock->records[lastBlock->count - 1];
    if (last->header.refCount != 0) {
        // The last record is live and about to change address, so its handle's table slot is
        // pointed at the new place.
        DynArrayData<void*>(&table->objectSlots)[HandleIndex(last->header.handle)] = path;
        // The released record's buffers must go before the copy overwrites the only pointers to
        // them.
        PathFreeArrays(path);
        path->numCoords = 0;
        // This is a shallow copy that passes ownership of the buffers to the new place. The old
        // slot must not be freed as well; it is only dropped from the count.
        EngineMemcpy(path, last, sizeof(PathObject));
        // The copy brought along the entry of the old place, so it is replaced with that of the
        // hole.
        path->poolEntry = entry;
        // The changed list holds places, so the moved record is listed again under its new one.
        // PathNoteChange would not do this, as the flag is already set.
        if (path->compactPending != 0) ObjectPoolNoteChangedRecord(pool, entry);
    } else {
        uint32_t lastBlockIndex = pool->blocks.count - 1;
        uint32_t lastEntry = ObjectPoolFreeEntry(lastBlockIndex, lastBlock->count - 1);
        uint32_t* entries = PoolFreeEntries(pool);
        // The last slot is about to vanish, so a free entry naming it must not survive. With 5
        // records, slot 4 free and slot 2 released, the entry for 4 is rewritten to 2 and the
        // count drops to 4.
        for (uint32_t i = 0; i < pool->freeSlots.count; ++i) {
            if (entries[i] == lastEntry) {
                // The hole becomes free in L's place and keeps its arrays.
                PathFreeArrays(last);
                last->numCoords = 0;
                entries[i] = entry;
                PoolShrinkLastBlock(pool);
                return;
            }
        }
        // L is the released record itself.
        PathFreeArrays(last);
        last->numCoords = 0;
    }
    PoolShrinkLastBlock(pool);
}

// Frees the buffers only; the record's memory, handle and reference count are left as they are.
void PathObjectDestroy(PathObject* path) {
    PathFreeArrays(path);
    path->numCoords = 0;
}

static void PathFreeCacheArrays(PathObject* path) {
    DynArrayFree(&path->fillPoints);
    DynArrayFree(&path->fillContourCounts);
    DynArrayFree(&path->fillContourClosed);
    DynArrayFree(&path->fillEdgeCounts);
    DynArrayFree(&path->strokePoints);
    DynArrayFree(&path->strokeContourCounts);
}

void PathFreeArrays(PathObject* path) {
    DynArrayFree(&path->commands);
    DynArrayFree(&path->coordinates);
    DynArrayFree(&path->segments);
    PathFreeCacheArrays(path);
}

// Nothing left that a shrink to fit would trim.
static bool ArrayFitted(const DynArray* array) {
    return array->elements == nullptr || array->capacity < array->count + 2u;
}

// Shrinks only when at least two elements are spare, to max(count, 1); true when the array is
// fitted afterwards (a failed shrink keeps the old buffer).
static bool ShrinkToFit(DynArray* array, uint32_t elementSize) {
    if (ArrayFitted(array)) return true;
    // An empty array is shrunk to one element rather than none, and at that size it counts as
    // fitted.
    DynArrayShrink(array, elementSize, array->count > 0 ? array->count : 1u);
    return ArrayFitted(array);
}

void PathNoteChange(EngineContext* context, PathObject* path) {
    // Noted once until recovery visits it; the pool's list is what the periodic pass walks.
    if (path->compactPending != 0) return;
    path->compactPending = 1;
    ObjectPoolNoteChangedRecord(&context->objects->pathPool, path->poolEntry);
}

bool PathObjectCompact(PathObject* path, bool keepCaches) {
    bool fitted = ShrinkToFit(&path->commands, sizeof(uint8_t));
    // The shrink stands left of the && so that it runs even after an earlier one failed; swapped,
    // one failure would skip the remaining arrays.
    fitted = ShrinkToFit(&path->coordinates, sizeof(float)) && fitted;
    path->numCoords = path->coordinates.count;
    fitted = ShrinkToFit(&path->segments, sizeof(SegmentRecord)) && fitted;
    if (keepCaches) {
        fitted = ShrinkToFit(&path->fillPoints, sizeof(PathPoint)) && fitted;
        fitted = ShrinkToFit(&path->fillContourCounts, sizeof(uint32_t)) && fitted;
        fitted = ShrinkToFit(&path->fillContourClosed, sizeof(uint8_t)) && fitted;
        fitted = ShrinkToFit(&path->fillEdgeCounts, sizeof(uint32_t)) && fitted;
        fitted = ShrinkToFit(&path->strokePoints, sizeof(PathPoint)) && fitted;
        fitted = ShrinkToFit(&path->strokeContourCounts, sizeof(uint32_t)) && fitted;
    } else {
        PathInvalidateCaches(path);  // the cache arrays are freed
    }
    return fitted;
}

// Frees the cached polygon and outline and resets what describes them, so that no key or flag
// vouches for missing data. The path's own segments and its other flags are untouched.
void PathInvalidateCaches(PathObject* path) {
    path->flatteningRange[0] = -1.0f;
    path->flatteningRange[1] = -1.0f;
    StrokeCacheKeyReset(&path->strokeKey);
    PathFreeCacheArrays(path);
    path->flags &= ~static_cast<uint32_t>(PathFlagFlattened);
}

// Keeps the buffers for reuse, unlike PathInvalidateCaches. It changes neither the flags nor the
// stroke key, so the caller must reset those itself.
void PathEmptyCacheArrays(PathObject* path) {
    path->fillPoints.count = 0;
    path->fillContourCounts.count = 0;
    path->fillContourClosed.count = 0;
    path->fillEdgeCounts.count = 0;
    path->strokePoints.count = 0;
    path->strokeContourCounts.count = 0;
}

// Reads the separate numCoords field, not the array's count, so code that changes the coordinates
// has to keep the two equal.
uint32_t PathCoordCount(const PathObject* path) {
    return path->numCoords;
}

uint32_t PathSegmentCount(const PathObject* path) {
    return path->segments.count;
}

// The cast does not check the object's type, so the caller must already know that the handle names
// a path.
PathObject* PathFromHandle(EngineContext* context, uint32_t handle) {
    return static_cast<PathObject*>(HandleObject(context, handle));
}
