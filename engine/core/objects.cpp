#include "engine/core/objects.h"

#include "engine/core/engine_globals.h"
#include "engine/base/engine_utils.h"
#include "engine/core/image.h"
#include "engine/core/paint.h"
#include "engine/core/path_object.h"

// ---- Pool record access ------------------------------------------------------------------------

// A block is OBJECT_POOL_BLOCK_CAPACITY records followed by the u32 count handed out from it.
static inline uint8_t* PoolRecord(void* block, uint32_t recordSize, uint32_t slot) {
    return static_cast<uint8_t*>(block) + static_cast<size_t>(slot) * recordSize;
}

static inline uint32_t* PoolBlockCount(void* block, uint32_t recordSize) {
    return reinterpret_cast<uint32_t*>(PoolRecord(block, recordSize, OBJECT_POOL_BLOCK_CAPACITY));
}

static void PaintDestroyHook(void* record) {
    PaintObjectDestroy(static_cast<PaintObject*>(record));
}

static bool PaintCompactHook(void* record, bool keep, EngineContext* context) {
    return PaintObjectCompact(static_cast<PaintObject*>(record), keep, context);
}

static const ObjectPoolRecordOps kPaintPoolRecordOps = {
    static_cast<uint32_t>(sizeof(PaintObject)),
    PaintDestroyHook,
    PaintCompactHook,
    nullptr,
    PaintPoolSortFreeList,
    nullptr,
};

// Frees the storage of every handed-out record, in use or free (free records keep theirs).
static void ObjectPoolDestroyRecords(ObjectPool* pool, const ObjectPoolRecordOps* ops) {
    if (!pool->poolInitialised) return;
    void** blocks = DynArrayData<void*>(&pool->blocks);
    for (uint32_t b = 0; b < pool->blocks.count; ++b) {
        uint32_t count = *PoolBlockCount(blocks[b], ops->recordSize);
        for (uint32_t r = 0; r < count && r < OBJECT_POOL_BLOCK_CAPACITY; ++r) {
            ops->destroy(PoolRecord(blocks[b], ops->recordSize, r));
        }
    }
}

// ---- Free index set ------------------------------------------------------------------------------

static inline uint32_t LowestBit64(uint64_t word) {
    return static_cast<uint32_t>(__builtin_ctzll(word));
}

static inline uint32_t HighestBit64(uint64_t word) {
    return 63u - static_cast<uint32_t>(__builtin_clzll(word));
}

static void FreeIndexSetFree(FreeIndexSet* set) {
    EngineFree(set->words);
    EngineMemset(set, 0, sizeof(*set));
}

// Words of each level for a capacity (a multiple of 64); returns the level count.
static uint32_t FreeIndexSetLayout(uint32_t capacity, uint32_t levelStart[FREE_INDEX_SET_MAX_LEVELS],
                                   uint32_t* totalWords) {
    uint32_t levels = 0;
    uint32_t words = capacity / 64;
    uint32_t start = 0;
    for (;;) {
        levelStart[levels++] = start;
        start += words;
        if (words <= 1 || levels == FREE_INDEX_SET_MAX_LEVELS) break;
        words = (words + 63) / 64;
    }
    *totalWords = start;
    return levels;
}

// Changes the capacity to `capacity` indices (rounded up to 64), keeping every member below it;
// false (nothing changed) when the storage cannot be had.
static bool FreeIndexSetResize(FreeIndexSet* set, uint32_t capacity) {
    capacity = capacity < 64 ? 64 : (capacity + 63) & ~63u;
    if (capacity == set->capacity && set->words != nullptr) return true;
    uint32_t levelStart[FREE_INDEX_SET_MAX_LEVELS];
    uint32_t totalWords = 0;
    const uint32_t levels = FreeIndexSetLayout(capacity, levelStart, &totalWords);
    uint64_t* words = static_cast<uint64_t*>(EngineCalloc(totalWords, sizeof(uint64_t)));
    if (words == nullptr) return false;
    uint32_t count = 0;
    if (set->words != nullptr) {
        const uint32_t keep = (capacity < set->capacity ? capacity : set->capacity) / 64;
        for (uint32_t w = 0; w < keep; ++w) {
            words[w] = set->words[w];
            count += static_cast<uint32_t>(__builtin_popcountll(words[w]));
        }
    }
    // Each summary bit says whether the word below it holds a member.
    for (uint32_t level = 1; level < levels; ++level) {
        const uint32_t below = levelStart[level] - levelStart[level - 1];
        for (uint32_t w = 0; w < below; ++w) {
            if (words[levelStart[level - 1] + w] != 0) words[levelStart[level] + w / 64] |= 1ull << (w % 64);
        }
    }
    EngineFree(set->words);
    set->words = words;
    set->capacity = capacity;
    set->count = count;
    set->levelCount = levels;
    for (uint32_t level = 0; level < levels; ++level) set->levelStart[level] = levelStart[level];
    return true;
}

static inline bool FreeIndexSetContains(const FreeIndexSet* set, uint32_t index) {
    return index < set->capacity && (set->words[index / 64] >> (index % 64) & 1u) != 0;
}

// The index must lie below the capacity.
static void FreeIndexSetInsert(FreeIndexSet* set, uint32_t index) {
    if (FreeIndexSetContains(set, index)) return;
    ++set->count;
    for (uint32_t level = 0; level < set->levelCount; ++level) {
        uint64_t* word = &set->words[set->levelStart[level] + index / 64];
        const bool wasEmpty = *word == 0;
        *word |= 1ull << (index % 64);
        if (!wasEmpty) break;
        index /= 64;
    }
}

static void FreeIndexSetRemove(FreeIndexSet* set, uint32_t index) {
    if (!FreeIndexSetContains(set, index)) return;
    --set->count;
    for (uint32_t level = 0; level < set->levelCount; ++level) {
        uint64_t* word = &set->words[set->levelStart[level] + index / 64];
        *word &= ~(1ull << (index % 64));
        if (*word != 0) break;
        index /= 64;
    }
}

// Lowest (or highest) member; the set must not be empty.
static uint32_t FreeIndexSetExtreme(const FreeIndexSet* set, bool highest) {
    uint32_t index = 0;
    for (uint32_t level = set->levelCount; level-- > 0;) {
        const uint64_t word = set->words[set->levelStart[level] + index];
        index = index * 64 + (highest ? HighestBit64(word) : LowestBit64(word));
    }
    return index;
}

// ---- Table -------------------------------------------------------------------------------------

ObjectTable* ObjectTableCreate(uint32_t callsBeforeRecovery) {
    ObjectTable* table = static_cast<ObjectTable*>(EngineCalloc(1, sizeof(ObjectTable)));
    if (table == nullptr) return nullptr;
    bool ok = DynArrayReserve(&table->objectSlots, sizeof(void*), OBJECT_TABLE_INITIAL_SLOTS) &&
              DynArrayAppend(&table->objectSlots, sizeof(void*), nullptr, OBJECT_TABLE_SLOT_GROWTH) &&
              DynArrayReserve(&table->freeHandles, sizeof(uint32_t), OBJECT_TABLE_INITIAL_FREE_HANDLES) &&
              FreeIndexSetResize(&table->sortedFree, OBJECT_TABLE_INITIAL_SLOTS) && PathPoolInit(&table->pathPool) &&
              PaintPoolInit(&table->paintPool);
    if (!ok) {
        PaintPoolDestroy(&table->paintPool);
        PathPoolDestroy(&table->pathPool);
        FreeIndexSetFree(&table->sortedFree);
        DynArrayFree(&table->freeHandles);
        DynArrayFree(&table->objectSlots);
        EngineFree(table);
        return nullptr;
    }
    table->recoveryCountdown = callsBeforeRecovery;
    table->sortCountdown = OBJECT_TABLE_SORT_INTERVAL;
    table->sharingCount = 1;
    return table;
}

void ObjectTableDestroy(ObjectTable* table) {
    if (table == nullptr) return;
    // Images (and mask layers and fonts) are records of their own; paths and paints live in
    // the pools and go with them.
    ObjectHeader** slots = DynArrayData<ObjectHeader*>(&table->objectSlots);
    for (uint32_t i = 1; i < table->objectSlots.count; ++i) {
        ObjectHeader* object = slots[i];
        if (object == nullptr) continue;
        switch (object->allocatedType) {
            case OBJECT_TYPE_IMAGE:
            case OBJECT_TYPE_MASK_LAYER:
                if (object->refCount != 0) ImageObjectFreeStorage(reinterpret_cast<ImageObject*>(object));
                EngineFree(object);
                break;
            case OBJECT_TYPE_FONT:
                // Fonts hold no storage of their own in this build.
                EngineFree(object);
                break;
            default:
                break;
        }
        slots[i] = nullptr;
    }
    ObjectPoolDestroyRecords(&table->pathPool, &PathPoolRecordOps);
    ObjectPoolDestroyRecords(&table->paintPool, &kPaintPoolRecordOps);
    DynArrayFree(&table->objectSlots);
    DynArrayFree(&table->freeHandles);
    FreeIndexSetFree(&table->sortedFree);
    PathPoolDestroy(&table->pathPool);
    PaintPoolDestroy(&table->paintPool);
    DynArrayFree(&table->paintPool.changedRecords);  // paints keep no list; nothing if never used
    EngineFree(table);
}

// ---- Handles -------------------------------------------------------------------------------------

// A free entry is stale when recovery dropped its slot or the slot is in use.
static inline bool FreeSlotUsable(ObjectTable* table, uint32_t index) {
    return index != 0 && index < table->objectSlots.count &&
           DynArrayData<void*>(&table->objectSlots)[index] == nullptr;
}

static uint32_t RegisterAt(EngineContext* context, uint32_t index, void* object) {
    ObjectTable* table = context->objects;
    DynArrayData<void*>(&table->objectSlots)[index] = object;
    const uint32_t handle = (context->contextId << HANDLE_INDEX_BITS) | index;
    static_cast<ObjectHeader*>(object)->handle = handle;
    return handle;
}

uint32_t HandleAlloc(EngineContext* context, void* object) {
    ObjectTable* table = context->objects;
    ObjectHeader* header = static_cast<ObjectHeader*>(object);
    // The end of the free list: the handles released since the last sort, newest first ...
    uint32_t* freeHandles = DynArrayData<uint32_t>(&table->freeHandles);
    while (table->freeHandles.count > 0) {
        uint32_t handle = freeHandles[table->freeHandles.count - 1];
        freeHandles[table->freeHandles.count - 1] = 0;
        --table->freeHandles.count;
        uint32_t index = HandleIndex(handle);
        if (!FreeSlotUsable(table, index)) continue;
        DynArrayData<void*>(&table->objectSlots)[index] = object;
        header->handle = handle;
        return handle;
    }
    // ... then the sorted part, lowest first.
    while (table->sortedFree.count > 0) {
        uint32_t index = FreeIndexSetExtreme(&table->sortedFree, false);
        FreeIndexSetRemove(&table->sortedFree, index);
        if (FreeSlotUsable(table, index)) return RegisterAt(context, index, object);
    }
    uint32_t index = table->objectSlots.count;
    if (index > HANDLE_INDEX_MASK) return 0;
    // Room for the slot's free mark is made with the slot, so that a release never allocates
    // for the set.
    if (index >= table->sortedFree.capacity) {
        uint64_t wanted = GrowCapacity(table->sortedFree.capacity, OBJECT_TABLE_INITIAL_SLOTS);
        if (wanted > HANDLE_INDEX_MASK + 1ull) wanted = HANDLE_INDEX_MASK + 1ull;
        if (!FreeIndexSetResize(&table->sortedFree, static_cast<uint32_t>(wanted))) return 0;
    }
    if (!DynArrayAppend(&table->objectSlots, sizeof(void*), &object, OBJECT_TABLE_SLOT_GROWTH)) {
        table->objectSlots.outOfMemory = 0;
        return 0;
    }
    uint32_t handle = (context->contextId << HANDLE_INDEX_BITS) | index;
    header->handle = handle;
    return handle;
}

void* HandleRelease(EngineContext* context, uint32_t handle) {
    ObjectTable* table = context->objects;
    uint32_t index = HandleIndex(handle);
    if (index == 0 || index >= table->objectSlots.count) return nullptr;
    void** slots = DynArrayData<void*>(&table->objectSlots);
    ObjectHeader* object = static_cast<ObjectHeader*>(slots[index]);
    if (object == nullptr) return nullptr;
    slots[index] = nullptr;
    // A handle that cannot join the recent part goes straight into the sorted one (whose room
    // was made with the slot), so it is still reused.
    if (!DynArrayAppend(&table->freeHandles, sizeof(uint32_t), &handle, OBJECT_TABLE_FREE_HANDLE_GROWTH)) {
        table->freeHandles.outOfMemory = 0;
        if (index < table->sortedFree.capacity) FreeIndexSetInsert(&table->sortedFree, index);
    }
    object->handle = 0;
    return object;
}

uint32_t ObjectTableFreeHandles(const EngineContext* context, uint32_t* out, uint32_t capacity) {
    const ObjectTable* table = context->objects;
    uint32_t length = 0;
    const FreeIndexSet* set = &table->sortedFree;
    for (uint32_t i = set->capacity; i-- > 0;) {
        if (!FreeIndexSetContains(set, i)) continue;
        if (length < capacity) out[length] = (context->contextId << HANDLE_INDEX_BITS) | i;
        ++length;
    }
    const uint32_t* recent = DynArrayData<uint32_t>(&table->freeHandles);
    for (uint32_t i = 0; i < table->freeHandles.count; ++i) {
        if (length < capacity) out[length] = recent[i];
        ++length;
    }
    return length;
}

void* ObjectTableLookup(ObjectTable* table, uint32_t handle) {
    uint32_t index = HandleIndex(handle);
    if (table == nullptr || index == 0 || index >= table->objectSlots.count) return nullptr;
    return DynArrayData<void*>(&table->objectSlots)[index];
}

void* HandleObject(EngineContext* context, uint32_t handle) {
    return ObjectTableLookup(context->objects, handle);
}

uint32_t HandleType(EngineContext* context, uint32_t handle) {
    if (handle == 0 || HandleContextId(handle) != context->contextId) return 0;
    const ObjectHeader* object = static_cast<const ObjectHeader*>(ObjectTableLookup(context->objects, handle));
    if (object == nullptr) return 0;
    // The first word after the header is the path's validity, or the image's or mask layer's
    // format.
    uint32_t firstField = *reinterpret_cast<const uint32_t*>(object + 1);
    switch (object->type) {
        case OBJECT_TYPE_PATH:
            return firstField == 0xFFFFFFFFu ? 0 : OBJECT_TYPE_PATH;
        case OBJECT_TYPE_IMAGE:
            return firstField == 0x7FFFFFFFu ? 0 : OBJECT_TYPE_IMAGE;
        case OBJECT_TYPE_PAINT:
            return OBJECT_TYPE_PAINT;
        case OBJECT_TYPE_MASK_LAYER:
            return firstField == VG_A_8 ? OBJECT_TYPE_MASK_LAYER : 0;
        case OBJECT_TYPE_FONT:
            return OBJECT_TYPE_FONT;
        default:
            return 0;
    }
}

// ---- Per-call maintenance ------------------------------------------------------------------------

// Sorting the whole list is moving the recent part into the sorted one: the list then reads
// every free handle in descending order.
static void SortFreeHandles(ObjectTable* table) {
    const uint32_t* recent = DynArrayData<uint32_t>(&table->freeHandles);
    for (uint32_t i = 0; i < table->freeHandles.count; ++i) {
        const uint32_t index = HandleIndex(recent[i]);
        if (index < table->sortedFree.capacity) FreeIndexSetInsert(&table->sortedFree, index);
    }
    table->freeHandles.count = 0;
    table->sortCountdown = OBJECT_TABLE_SORT_INTERVAL;
}

void CountApiCall(EngineContext* context) {
    ObjectTable* table = context->objects;
    if (context->callsBeforeRecovery != 0) {
        if (table->recoveryCountdown > 0) --table->recoveryCountdown;
        if (table->recoveryCountdown == 0) {
            SortFreeHandles(table);
            RecoverMemory(context, false);
            table->recoveryCountdown = context->callsBeforeRecovery;
        }
    }
    if (table->sortCountdown > 0) --table->sortCountdown;
    if (table->sortCountdown == 0) SortFreeHandles(table);
}

// ---- Memory recovery ---------------------------------------------------------------------------

// Arrays whose contents must be kept: shrink to the count when at least two elements are spare.
static void TrimKeeping(DynArray* array, uint32_t elementSize) {
    if (array->capacity >= array->count + 2) {
        DynArrayShrink(array, elementSize, array->count > 0 ? array->count : 1);
    }
}

// Scratch arrays: emptied, and shrunk to one element.
static void TrimScratch(DynArray* array, uint32_t elementSize) {
    array->count = 0;
    if (array->capacity >= 2) DynArrayShrink(array, elementSize, 1);
}

// Reads the free list as [sorted part descending, recent part in release order]: the run of
// entries at its front that each name the slot one below the one before, starting at the
// table's last slot, is dropped with those slots when it is at least 64 long.
static void TrimHandleTable(ObjectTable* table) {
    FreeIndexSet* sorted = &table->sortedFree;
    uint32_t* recent = DynArrayData<uint32_t>(&table->freeHandles);
    const uint32_t recentCount = table->freeHandles.count;
    if (sorted->count == 0 && recentCount == 0) return;
    const uint32_t slotCount = table->objectSlots.count;
    const uint32_t first = sorted->count > 0 ? FreeIndexSetExtreme(sorted, true) : HandleIndex(recent[0]);
    if (first == slotCount - 1) {
        // The run through the sorted part, then on into the recent part when it took all of it.
        uint32_t lowest = first;
        uint32_t sortedRun = 0;
        uint32_t recentRun = 0;
        if (sorted->count > 0) {
            sortedRun = 1;
            while (lowest > 0 && FreeIndexSetContains(sorted, lowest - 1)) {
                --lowest;
                ++sortedRun;
            }
        }
        if (sortedRun == sorted->count) {
            if (sortedRun == 0) recentRun = 1;  // recent[0] is `first`
            while (recentRun < recentCount && HandleIndex(recent[recentRun]) + 1 == lowest) {
                lowest = HandleIndex(recent[recentRun]);
                ++recentRun;
            }
        }
        if (sortedRun + recentRun < OBJECT_TABLE_TRIM_RUN) return;
        // Every dropped slot must be free; a slot in use would lose its object.
        void** slots = DynArrayData<void*>(&table->objectSlots);
        for (uint32_t i = lowest; i < slotCount; ++i) {
            if (slots[i] != nullptr) return;
        }
        for (uint32_t i = 0; i < sortedRun; ++i) FreeIndexSetRemove(sorted, first - i);
        const uint32_t remaining = recentCount - recentRun;
        for (uint32_t i = 0; i < remaining; ++i) recent[i] = recent[recentRun + i];
        table->freeHandles.count = remaining;
        if (table->freeHandles.capacity > remaining + OBJECT_TABLE_INITIAL_FREE_HANDLES) {
            DynArrayShrink(&table->freeHandles, sizeof(uint32_t), remaining + OBJECT_TABLE_INITIAL_FREE_HANDLES);
        }
        table->objectSlots.count = lowest;
        // The set keeps room for every slot but need not be larger; a failed shrink keeps it.
        if (sorted->capacity / 2 > lowest + OBJECT_TABLE_INITIAL_SLOTS) FreeIndexSetResize(sorted, lowest);
    }
    if (table->objectSlots.capacity > table->objectSlots.count) {
        DynArrayShrink(&table->objectSlots, sizeof(void*), table->objectSlots.count);
    }
}

void ObjectPoolNoteChangedRecord(ObjectPool* pool, uint32_t entry) {
    pool->recordsChanged = 1;
    if (pool->changedListIncomplete) return;  // every record is visited anyway
    // A record reused while still noted is noted again, so without recovery passes (none are
    // configured, or none came yet) the list could outgrow the pool; then a walk is as cheap.
    if (pool->changedRecords.count >= pool->blocks.count * OBJECT_POOL_BLOCK_CAPACITY) {
        pool->changedListIncomplete = 1;
        return;
    }
    if (!DynArrayAppend(&pool->changedRecords, sizeof(uint32_t), &entry, OBJECT_POOL_BLOCK_CAPACITY)) {
        pool->changedRecords.outOfMemory = 0;
        pool->changedListIncomplete = 1;
    }
}

// A periodic pass over the records noted as changed, instead of over the whole pool: the result
// is the same, since a record left fitted and not changed since has nothing to trim. Positions
// that have emptied, or whose record was compacted already, are skipped; a record whose shrink
// failed stays noted for the next pass.
static void CompactChangedRecords(ObjectPool* pool, const ObjectPoolRecordOps* ops, EngineContext* context) {
    void** blocks = DynArrayData<void*>(&pool->blocks);
    uint32_t* entries = DynArrayData<uint32_t>(&pool->changedRecords);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < pool->changedRecords.count; ++i) {
        const uint32_t b = ObjectPoolEntryBlock(entries[i]);
        const uint32_t r = ObjectPoolEntrySlot(entries[i]);
        if (b >= pool->blocks.count || r >= *PoolBlockCount(blocks[b], ops->recordSize)) continue;
        ObjectHeader* record = reinterpret_cast<ObjectHeader*>(PoolRecord(blocks[b], ops->recordSize, r));
        if (record->refCount == 0 || !ops->changed(record)) continue;
        if (!ops->compact(record, true, context)) entries[kept++] = entries[i];
    }
    pool->changedRecords.count = kept;
    pool->recordsChanged = kept > 0 ? 1u : 0u;
}

void ObjectPoolCompact(ObjectTable* table, ObjectPool* pool, const ObjectPoolRecordOps* ops, bool keep,
                       EngineContext* context) {
    if (!pool->poolInitialised || pool->blocks.count == 0) return;
    const uint32_t size = ops->recordSize;
    void** blocks = DynArrayData<void*>(&pool->blocks);
    void** slots = DynArrayData<void*>(&table->objectSlots);
    if (pool->freeSlots.count > 0) {
        ops->sortFreeList(pool);
        uint32_t* freeSlots = DynArrayData<uint32_t>(&pool->freeSlots);
        uint32_t skipped = 0;
        bool done = false;
        while (!done && pool->blocks.count > 0) {
            uint32_t b = pool->blocks.count - 1;
            void* block = blocks[b];
            uint32_t* count = PoolBlockCount(block, size);
            // Records are visited from the end: live ones move into the lowest free position,
            // free ones are destroyed. Once the free ones met equal the entries left, every
            // remaining free position lies in the part already cut off.
            while (*count > 0) {
                if (skipped >= pool->freeSlots.count) {
                    done = true;
                    break;
                }
                ObjectHeader* record = reinterpret_cast<ObjectHeader*>(PoolRecord(block, size, *count - 1));
                if (record->refCount != 0) {
                    uint32_t entry = freeSlots[pool->freeSlots.count - 1];
                    --pool->freeSlots.count;
                    uint32_t targetBlock = ObjectPoolEntryBlock(entry);
                    uint32_t targetSlot = ObjectPoolEntrySlot(entry);
                    // An entry at or above the record would not move it down; such an entry
                    // can only be corrupt, so it is dropped and the record visited again.
                    if (targetBlock > b || (targetBlock == b && targetSlot >= *count - 1) ||
                        targetSlot >= OBJECT_POOL_BLOCK_CAPACITY) {
                        continue;
                    }
                    uint8_t* target = PoolRecord(blocks[targetBlock], size, targetSlot);
                    ops->destroy(target);
                    EngineMemcpy(target, record, size);
                    uint32_t index = HandleIndex(record->handle);
                    if (index < table->objectSlots.count && slots[index] == record) slots[index] = target;
                    if (ops->placed != nullptr) ops->placed(target, entry);
                    if (ops->changed != nullptr && ops->changed(target)) ObjectPoolNoteChangedRecord(pool, entry);
                } else {
                    ops->destroy(record);
                    ++skipped;
                }
                --*count;
            }
            if (*count == 0) {
                EngineFree(block);
                --pool->blocks.count;
            }
        }
        pool->freeSlots.count = 0;
    }
    // Moving records copies them whole, marks included, so an unchanged pool is still fitted.
    if (keep && !pool->recordsChanged) return;
    if (keep && ops->changed != nullptr && !pool->changedListIncomplete) {
        CompactChangedRecords(pool, ops, context);
        return;
    }
    bool allFitted = true;
    for (uint32_t b = 0; b < pool->blocks.count; ++b) {
        uint32_t count = *PoolBlockCount(blocks[b], size);
        for (uint32_t r = 0; r < count; ++r) {
            ObjectHeader* record = reinterpret_cast<ObjectHeader*>(PoolRecord(blocks[b], size, r));
            if (record->refCount == 0) continue;
            if (keep && ops->changed != nullptr && !ops->changed(record)) continue;
            if (!ops->compact(record, keep, context)) allFitted = false;
        }
    }
    // A shrink that failed leaves the pool marked, so the next pass tries again.
    pool->recordsChanged = allFitted ? 0u : 1u;
    // The records left unfitted are not in the list: the next pass walks them all again.
    pool->changedRecords.count = 0;
    pool->changedListIncomplete = allFitted ? 0u : 1u;
    if (!keep) DynArrayShrink(&pool->changedRecords, sizeof(uint32_t), 0);
}

void RecoverMemory(EngineContext* context, bool full) {
    TrimKeeping(&context->scissorRects, sizeof(int32_t));
    TrimScratch(&context->flattenScratch, 8);
    TrimScratch(&context->strokerOutput.strokePoints, 8);
    TrimScratch(&context->strokerOutput.strokeRightPoints, 8);
    TrimScratch(&context->strokerOutput.strokeContourCounts, sizeof(uint32_t));
    TrimKeeping(&context->dashPattern, sizeof(float));
    TrimKeeping(&context->dashEffective, sizeof(float));
    static const uint32_t kPathScratchSizes[PATH_SCRATCH_COUNT] = {1, 1, 2, 4, 4};
    for (uint32_t i = 0; i < PATH_SCRATCH_COUNT; ++i) TrimScratch(&context->pathScratch[i], kPathScratchSizes[i]);
    if (context->rasterizer != nullptr) context->parts->trimRasterizer(context->rasterizer, full);
    ObjectTable* table = context->objects;
    TrimHandleTable(table);
    ObjectPoolCompact(table, &table->pathPool, &PathPoolRecordOps, !full, context);
    ObjectPoolCompact(table, &table->paintPool, &kPaintPoolRecordOps, !full, context);
}
