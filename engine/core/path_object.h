// Path records behind VGPath handles and the pool of blocks they live in. A path keeps its raw
// data as appended, the normalised segments built from it and three lazily filled caches
// (bounds, flattened polygon, stroke outline).
#ifndef KARVANE_ENGINE_CORE_PATH_OBJECT_H
#define KARVANE_ENGINE_CORE_PATH_OBJECT_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/core/objects.h"

#define KV_PATHS_POOL_CAPACITY 32

// `validity` of a path destroyed through the API; HandleType rejects its handle from then on.
#define PATH_VALIDITY_DESTROYED 0xFFFFFFFFu
// Only the twelve capability bits of OpenVG 1.1 are kept.
#define PATH_CAPABILITY_MASK 0xFFFu
// While one of these remains, the raw commands and coordinates are kept.
#define PATH_DATA_CAPABILITIES 0x7Fu

enum PathFlag : uint32_t {
    PathFlagFlattened = 1u << 0,     // the fill polygon is valid for flatteningRange
    PathFlagStraightOnly = 1u << 1,  // no quadratic, cubic or arc segment
    PathFlagBoundsValid = 1u << 2,   // `bounds` holds the path's box
    PathFlagAllClosed = 1u << 3,     // every subpath ends with a close
};

// One point of a flattened polygon or stroke outline.
struct PathPoint {
    float x;
    float y;
};

struct PathObject {
    ObjectHeader header;
    uint32_t validity;  // 0 while valid, PATH_VALIDITY_DESTROYED after vgDestroyPath
    uint32_t datatype;  // VGPathDatatype
    float scale;
    float bias;
    uint32_t capabilities;  // VGPathCapabilities bits, masked with PATH_CAPABILITY_MASK
    DynArray commands;      // u8 segment commands as appended
    DynArray coordinates;   // f32 coordinates after conversion
    uint32_t numCoords;     // VG_PATH_NUM_COORDS; survives the dropping of the raw data
    float bounds[4];        // min x, min y, max x, max y
    DynArray segments;      // SegmentRecord, one per command
    uint32_t flags;         // PathFlag bits
    float flatteningAnchor;     // squared tolerance of the first build since the data changed, -1 when none
    float flatteningFactor;     // step between cache ranges
    float flatteningRange[2];   // squared tolerances the polygon is valid for; (-1, -1) when none
    DynArray fillPoints;           // PathPoint, all contours one after the other
    DynArray fillContourCounts;    // u32 points per contour
    DynArray fillContourClosed;    // u8 1 when closed by a close segment
    DynArray fillEdgeCounts;       // u32 polygon edges per drawing segment
    DynArray strokePoints;         // PathPoint, cached stroke outline
    DynArray strokeContourCounts;  // u32 points per outline contour
    StrokeCacheKey strokeKey;
    // May have changed since memory recovery last left it fitted (see PathNoteChange).
    uint8_t compactPending;
    // The record's place in its pool (a free-list entry: block << 16 | slot), so that a release
    // finds it without a search.
    uint32_t poolEntry;
};

// A block of path records followed by the count handed out from it; records at and above the
// count are never touched.
struct PathPoolBlock {
    PathObject records[KV_PATHS_POOL_CAPACITY];
    uint32_t count;
};

// ---- Pool ------------------------------------------------------------------------------------
// Free list with room for 64 entries, block list with room for 1; false (nothing kept) on failure.
bool PathPoolInit(ObjectPool* pool);
// Frees the storage of every handed-out record (idempotent with an earlier PathObjectDestroy),
// then every block and both lists.
void PathPoolDestroy(ObjectPool* pool);
// Descending word sort of the free entries, so the last one is the lowest block and slot.
void PathPoolSortFreeList(ObjectPool* pool);
// Record hooks for the generic pool compaction and teardown of memory recovery.
extern const ObjectPoolRecordOps PathPoolRecordOps;

// ---- Records ---------------------------------------------------------------------------------
void StrokeCacheKeyReset(StrokeCacheKey* key);
bool PathObjectInit(PathObject* path, uint32_t datatype, int32_t segmentCapacityHint, int32_t coordCapacityHint,
                    uint32_t capabilities, float scale, float bias);
// Takes a record from the context's path pool and registers a handle for it. False when memory
// ran out; the pool is then as it was.
bool PathObjectAllocate(PathObject** outPath, uint32_t* outHandle, uint32_t datatype, int32_t segmentCapacityHint,
                        int32_t coordCapacityHint, uint32_t capabilities, EngineContext* context, float scale,
                        float bias);
// Returns a record whose reference count reached 0 to the pool and releases its handle.
void PathObjectRelease(EngineContext* context, PathObject* path);
void PathObjectDestroy(PathObject* path);
void PathFreeArrays(PathObject* path);
// Memory recovery for one record: shrinks the arrays to fit; drops the caches unless kept. True
// when every array is fitted afterwards (false only when a shrink failed).
bool PathObjectCompact(PathObject* path, bool keepCaches);
// Marks the path and the context's path pool for the next periodic recovery. Called by every
// operation that may resize a path's arrays: creation, the path API other than drawing, and
// the rebuilding of its flattened polygon or stroke outline.
void PathNoteChange(EngineContext* context, PathObject* path);
// Drops the flattened polygon and the stroke outline; the bounds are kept.
void PathInvalidateCaches(PathObject* path);
// Empties the six arrays of the flattened polygon and the stroke outline, keeping their memory.
void PathEmptyCacheArrays(PathObject* path);
uint32_t PathCoordCount(const PathObject* path);
uint32_t PathSegmentCount(const PathObject* path);

// The path a handle names, for a handle HandleType has accepted as a path.
PathObject* PathFromHandle(EngineContext* context, uint32_t handle);

#endif  // KARVANE_ENGINE_CORE_PATH_OBJECT_H
