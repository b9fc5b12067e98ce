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

// ---- Table -------------------------------------------------------------------------------------

ObjectTable* ObjectTableCreate(uint32_t callsBeforeRecovery) {
    ObjectTable* table = static_cast<ObjectTable*>(EngineCalloc(1, sizeof(ObjectTable)));
    if (table == nullptr) return nullptr;
    bool ok = DynArrayReserve(&table->objectSlots, sizeof(void*), OBJECT_TABLE_INITIAL_SLOTS) &&
              DynArrayAppend(&table->objectSlots, sizeof(void*), nullptr, OBJECT_TABLE_SLOT_GROWTH) &&
              DynArrayReserve(&table->freeHandles, sizeof(uint32_t), OBJECT_TABLE_INITIAL_FREE_HANDLES) &&
              PathPoolInit(&table->pathPool) && PaintPoolInit(&table->paintPool);
    if (!ok) {
        PaintPoolDestroy(&table->paintPool);
        PathPoolDestroy(&table->pathPool);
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
    PathPoolDestroy(&table->pathPool);
    PaintPoolDestroy(&table->paintPool);
    EngineFree(table);
}

// ---- Handles -------------------------------------------------------------------------------------

uint32_t HandleAlloc(EngineContext* context, void* object) {
    ObjectTable* table = context->objects;
    ObjectHeader* header = static_cast<ObjectHeader*>(object);
    void** slots = DynArrayData<void*>(&table->objectSlots);
    uint32_t* freeHandles = DynArrayData<uint32_t>(&table->freeHandles);
    while (table->freeHandles.count > 0) {
        uint32_t handle = freeHandles[table->freeHandles.count - 1];
        freeHandles[table->freeHandles.count - 1] = 0;
        --table->freeHandles.count;
        uint32_t index = HandleIndex(handle);
        // An entry for a slot that recovery dropped or that is in use is stale; skip it.
        if (index == 0 || index >= table->objectSlots.count || slots[index] != nullptr) continue;
        slots[index] = object;
        header->handle = handle;
        return handle;
    }
    uint32_t index = table->objectSlots.count;
    if (index > HANDLE_INDEX_MASK) return 0;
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
    // A handle that cannot be kept for reuse only leaves its slot unused until recovery.
    if (!DynArrayAppend(&table->freeHandles, sizeof(uint32_t), &handle, OBJECT_TABLE_FREE_HANDLE_GROWTH)) {
        table->freeHandles.outOfMemory = 0;
    }
    object->handle = 0;
    return object;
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

static void SortFreeHandles(ObjectTable* table) {
    SortWords(DynArrayData<uint32_t>(&table->freeHandles), table->freeHandles.count);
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

static void TrimHandleTable(ObjectTable* table) {
    if (table->freeHandles.count == 0) return;
    uint32_t* freeHandles = DynArrayData<uint32_t>(&table->freeHandles);
    uint32_t slotCount = table->objectSlots.count;
    if (HandleIndex(freeHandles[0]) == slotCount - 1) {
        uint32_t run = 1;
        while (run < table->freeHandles.count && freeHandles[run] == freeHandles[run - 1] - 1) ++run;
        if (run < OBJECT_TABLE_TRIM_RUN) return;
        uint32_t lowest = HandleIndex(freeHandles[run - 1]);
        // Every dropped slot must be free; a slot in use would lose its object.
        void** slots = DynArrayData<void*>(&table->objectSlots);
        for (uint32_t i = lowest; i < slotCount; ++i) {
            if (slots[i] != nullptr) return;
        }
        uint32_t remaining = table->freeHandles.count - run;
        for (uint32_t i = 0; i < remaining; ++i) freeHandles[i] = freeHandles[run + i];
        table->freeHandles.count = remaining;
        if (table->freeHandles.capacity > remaining + OBJECT_TABLE_INITIAL_FREE_HANDLES) {
            DynArrayShrink(&table->freeHandles, sizeof(uint32_t), remaining + OBJECT_TABLE_INITIAL_FREE_HANDLES);
        }
        table->objectSlots.count = lowest;
    }
    if (table->objectSlots.capacity > table->objectSlots.count) {
        DynArrayShrink(&table->objectSlots, sizeof(void*), table->objectSlots.count);
    }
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
