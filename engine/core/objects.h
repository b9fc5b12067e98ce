// Engine objects named by handles: the object table of a group of sharing contexts, the pools
// of path and paint records, handle validation and memory recovery.
#ifndef KARVANE_ENGINE_CORE_OBJECTS_H
#define KARVANE_ENGINE_CORE_OBJECTS_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// Handle = contextId << 27 | index; index 0 is reserved, so 0 is never issued.
#define HANDLE_INDEX_BITS 27
#define HANDLE_INDEX_MASK 0x07FFFFFFu
#define HandleIndex(handle) ((uint32_t)(handle) & HANDLE_INDEX_MASK)
#define HandleContextId(handle) ((uint32_t)(handle) >> HANDLE_INDEX_BITS)

#define OBJECT_TABLE_INITIAL_SLOTS 64
#define OBJECT_TABLE_SLOT_GROWTH 32
#define OBJECT_TABLE_INITIAL_FREE_HANDLES 64
#define OBJECT_TABLE_FREE_HANDLE_GROWTH 32
#define OBJECT_TABLE_SORT_INTERVAL 64
// A run of consecutive free handles at the top of the table must be at least this long before
// recovery shortens the table.
#define OBJECT_TABLE_TRIM_RUN 64

// Records per pool block (paths and paints); a block is that many records followed by a u32
// count of the records handed out from it.
#define OBJECT_POOL_BLOCK_CAPACITY 32
// A free entry holds the block index in 16 bits, so a pool has at most this many blocks (2^21
// records); a creation beyond it fails as out of memory instead of naming the wrong block.
#define OBJECT_POOL_MAX_BLOCKS 65536u

// Blocks of path or paint records. A free entry is one u32: block index in the high half,
// slot in the low half, so a descending word sort puts the lowest position last.
struct ObjectPool {
    DynArray blocks;     // block pointers
    DynArray freeSlots;  // u32 (block << 16 | slot)
    uint32_t poolInitialised;
    // Set by every change that can give a record something to trim; cleared by a compaction
    // pass that left every record fitted, so that periodic passes over an unchanged pool skip
    // the walk over its records.
    uint32_t recordsChanged;
    // u32 free-entry positions of records that may have changed since they were last left
    // fitted, so that a periodic pass visits those alone; may hold positions that have since
    // moved or emptied, which the pass skips. Used by pools whose records note their own changes.
    DynArray changedRecords;
    // Set when a changed record may be missing from `changedRecords` (the list could not grow,
    // or a walk left records unfitted): the next pass walks every record.
    uint32_t changedListIncomplete;
};

// A set of slot indices with its lowest and highest member found in a few word operations: a bit
// per index, and above it levels of summary words, each bit of which says that the word below is
// not empty. The top level is one word.
#define FREE_INDEX_SET_MAX_LEVELS 6
struct FreeIndexSet {
    uint64_t* words;       // every level, level 0 first
    uint32_t capacity;     // indices 0 .. capacity - 1; a multiple of 64
    uint32_t count;        // members
    uint32_t levelCount;   // 0 while nothing is allocated
    uint32_t levelStart[FREE_INDEX_SET_MAX_LEVELS];  // first word of each level
};

// The handle table shared by a group of contexts.
//
// Released handles wait for reuse in one list, taken from its end and sorted descending every
// 64 counted calls, so that reuse is last-freed first between sorts and lowest first after one.
// The list is kept in two parts that give that order without sorting it whole: the entries
// present at the last sort (`sortedFree`, which then lie in descending order at the front of the
// list) and those released since (`freeHandles`, in release order behind them). A sort moves
// the recent ones into the set.
struct ObjectTable {
    DynArray objectSlots;  // ObjectHeader* by handle index; slot 0 and released slots null
    uint32_t recoveryCountdown;
    DynArray freeHandles;  // u32 handles released since the last sort, taken from the end
    uint32_t sortCountdown;
    ObjectPool pathPool;
    ObjectPool paintPool;
    uint32_t sharingCount;  // sharing contexts + image-backed surfaces holding one of its images
    FreeIndexSet sortedFree;  // indices of the free handles present at the last sort
};

// Free entry of a pool's free list, and its parts.
#define ObjectPoolFreeEntry(block, slot) (((uint32_t)(block) << 16) | ((uint32_t)(slot) & 0xFFFFu))
#define ObjectPoolEntryBlock(entry) ((uint32_t)(entry) >> 16)
#define ObjectPoolEntrySlot(entry) ((uint32_t)(entry) & 0xFFFFu)

// Creates a table for a context without a share context: the object array with room for 64 and
// the reserved null slot 0, free-handle list with room for 64, both pools initialised, sort
// countdown 64, recovery countdown `callsBeforeRecovery`, sharing count 1. Null on failure
// (nothing left allocated).
ObjectTable* ObjectTableCreate(uint32_t callsBeforeRecovery);
// Frees every object of the table, both pools and the table itself.
void ObjectTableDestroy(ObjectTable* table);

// Registers an object; returns its handle, or 0 (nothing registered) when the table cannot grow.
uint32_t HandleAlloc(EngineContext* context, void* object);
// Unregisters a handle and returns its object (null when the handle names no object).
void* HandleRelease(EngineContext* context, uint32_t handle);
// ObjectType of a valid handle, 0 otherwise. Never dereferences an invalid handle.
uint32_t HandleType(EngineContext* context, uint32_t handle);
// The object a handle's slot names, without validation of its type (call HandleType first).
void* HandleObject(EngineContext* context, uint32_t handle);
// Same, for a table (used where only the owner's table is known).
void* ObjectTableLookup(ObjectTable* table, uint32_t handle);

// The whole free-handle list in its order (the next handle reused is the last one): writes up to
// `capacity` handles and returns the list's length.
uint32_t ObjectTableFreeHandles(const EngineContext* context, uint32_t* out, uint32_t capacity);

// Per-call maintenance after each successful create, destroy and draw.
void CountApiCall(EngineContext* context);
// Trims scratch arrays, shortens the handle table and compacts the pools; never fails.
void RecoverMemory(EngineContext* context, bool full);

// Per-kind hooks of a pool's records, used by compaction and teardown.
struct ObjectPoolRecordOps {
    uint32_t recordSize;
    void (*destroy)(void* record);  // frees the record's storage
    // Per-record recovery; true when it left the record fitted (nothing a later periodic pass
    // could trim until the record changes again).
    bool (*compact)(void* record, bool keep, EngineContext* context);
    // True when the record may have changed since it was last left fitted; null when records
    // keep no such mark and every one is visited.
    bool (*changed)(const void* record);
    void (*sortFreeList)(ObjectPool* pool);
    // Tells a record its position (a free-list entry) after compaction moved it; null when
    // records do not keep their position.
    void (*placed)(void* record, uint32_t entry);
};

// Adds a record position to the pool's changed list; when the list cannot grow, the next pass
// visits every record instead.
void ObjectPoolNoteChangedRecord(ObjectPool* pool, uint32_t entry);

// Notes a change to a record of the pool (see `recordsChanged`).
inline void ObjectPoolNoteChange(ObjectPool* pool) {
    pool->recordsChanged = 1;
}

// Pool compaction of memory recovery: moves records in use into the lowest free positions,
// frees emptied blocks and empties the free list; then compacts every record in use. A periodic
// pass (keep) over a pool or record that has not changed since it was left fitted skips it:
// compacting it again would change nothing.
void ObjectPoolCompact(ObjectTable* table, ObjectPool* pool, const ObjectPoolRecordOps* ops, bool keep,
                       EngineContext* context);

#endif  // KARVANE_ENGINE_CORE_OBJECTS_H
