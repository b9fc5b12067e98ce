// Paint objects and their pool (the paint entry points are in engine/api/paint_api.cpp).
#include "engine/core/paint.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"

namespace {

// The size of one whole stop: the count and capacity of `stops` are in stops, not floats, so a
// loop over the floats has to multiply by PAINT_STOP_FLOATS.
const uint32_t kStopBytes = PAINT_STOP_FLOATS * sizeof(float);
const uint32_t kFreeListInitial = 64;
const uint32_t kListGrowth = 32;

PaintPoolBlock* PoolBlock(ObjectPool* pool, uint32_t index) {
    return DynArrayData<PaintPoolBlock*>(&pool->blocks)[index];
}

// Shared by teardown and full recovery. It leaves `rampValid` alone, so a caller that keeps the
// paint in use must clear that flag itself.
void FreeRamps(PaintObject* paint) {
    for (RampTexture& ramp : paint->ramps) RampTextureFree(&ramp);
}

// Defaults of a record reused from the free list: its stop storage and ramps are kept.
void ResetKeepingStorage(PaintObject* paint) {
    // PaintObjectInit zeroes the whole record, which would lose the only pointers to the stop
    // array and ramp textures. They are copied out first and put back afterwards; the zeroing also
    // leaves `rampValid` at 0, so old ramp contents do not pass for those of the new paint.
    DynArray stops = paint->stops;
    RampTexture ramps[4];
    for (int i = 0; i < 4; i++) ramps[i] = paint->ramps[i];
    PaintObjectInit(paint);
    paint->stops = stops;
    paint->stops.count = 0;
    paint->stops.outOfMemory = 0;
    for (int i = 0; i < 4; i++) paint->ramps[i] = ramps[i];
}

// Records do not store their pool position, so it is found by testing the pointer against the
// address range of each block. The cost grows with the number of blocks, and a pointer from
// outside the pool gives false with the outputs untouched.
bool FindPoolPosition(ObjectPool* pool, const PaintObject* paint, uint32_t* block, uint32_t* slot) {
    for (uint32_t b = 0; b < pool->blocks.count; b++) {
        PaintPoolBlock* candidate = PoolBlock(pool, b);
        if (paint >= candidate->records && paint < candidate->records + PAINT_POOL_CAPACITY) {
            *block = b;
            *slot = (uint32_t)(paint - candidate->records);
            return true;
        }
    }
    return false;
}

// Only the last block may go: free entries name blocks by index, so removing an earlier one would
// shift the blocks behind it and make those entries name the wrong records.
void DropLastBlockIfEmpty(ObjectPool* pool) {
    if (pool->blocks.count == 0) return;
    PaintPoolBlock* last = PoolBlock(pool, pool->blocks.count - 1);
    if (last->liveCount == 0) {
        EngineFree(last);
        pool->blocks.count--;
    }
}

}  // namespace

bool PaintPoolInit(ObjectPool* pool) {
    DynArrayClear(&pool->blocks);
    DynArrayClear(&pool->freeSlots);
    pool->poolInitialised = 0;
    // Both arrays get their first storage here or neither keeps any. `poolInitialised` stays 0 on
    // failure, which makes a later PaintPoolDestroy do nothing.
    if (!DynArrayReserve(&pool->freeSlots, sizeof(uint32_t), kFreeListInitial) ||
        !DynArrayReserve(&pool->blocks, sizeof(PaintPoolBlock*), 1)) {
        DynArrayFree(&pool->freeSlots);
        DynArrayFree(&pool->blocks);
        return false;
    }
    pool->poolInitialised = 1;
    return true;
}

// Frees the blocks as raw memory without visiting the records, so stop arrays and ramps still held
// by records must be freed beforehand through PaintObjectDestroy.
void PaintPoolDestroy(ObjectPool* pool) {
    if (!pool->poolInitialised) return;
    for (uint32_t b = 0; b < pool->blocks.count; b++) EngineFree(PoolBlock(pool, b));
    DynArrayFree(&pool->blocks);
    DynArrayFree(&pool->freeSlots);
    pool->poolInitialised = 0;
}

// Allocation pops from the end, so descending order hands out the lowest position first: of
// 0x00010002 and 0x00000005 the second ends up last, and block 0 slot 5 is reused next.
void PaintPoolSortFreeList(ObjectPool* pool) {
    SortWords(DynArrayData<uint32_t>(&pool->freeSlots), pool->freeSlots.count);
}

void PaintObjectInit(PaintObject* paint) {
    EngineMemset(paint, 0, sizeof(*paint));
    paint->header.type = OBJECT_TYPE_PAINT;
    paint->header.allocatedType = OBJECT_TYPE_PAINT;
    // The creator holds this first reference. A count of 0 marks a record as not in use, which
    // PaintObjectRelease relies on when it looks at the last record.
    paint->header.refCount = 1;
    paint->paintType = VG_PAINT_TYPE_COLOR;
    paint->color[3] = 1.0f;
    paint->spreadMode = VG_COLOR_RAMP_SPREAD_PAD;
    paint->rampPremultiplied = 1;
    // With the rest zeroed, the default linear gradient runs from (0,0) to (1,0), and the default
    // radial one has centre and focus at the origin with radius 1.
    paint->linear[2] = 1.0f;
    paint->radial[4] = 1.0f;
    paint->tilingMode = VG_TILE_FILL;
    paint->rampMinAlpha = 1.0f;
    paint->rampMaxAlpha = 1.0f;
    paint->rampSurfaceFormat = PAINT_RAMP_NONE_FORMAT;
    paint->rampColorTransformKey = ENGINE_NO_COLOR_TRANSFORM_HASH;
}

void PaintObjectDestroy(PaintObject* paint) {
    FreeRamps(paint);
    DynArrayFree(&paint->stops);
}

// Reuses the most recently listed free record, or else takes the next unused slot of the last
// block. On failure the pool is put back as it was and neither output is written.
bool PaintObjectAllocate(PaintObject** out, VGPaint* handle, EngineContext* context) {
    ObjectPool* pool = &context->objects->paintPool;
    if (pool->freeSlots.count > 0) {
        uint32_t entry = DynArrayData<uint32_t>(&pool->freeSlots)[pool->freeSlots.count - 1];
        pool->freeSlots.count--;
        PaintObject* paint = &PoolBlock(pool, ObjectPoolEntryBlock(entry))->records[ObjectPoolEntrySlot(entry)];
        ResetKeepingStorage(paint);
        uint32_t registered = HandleAlloc(context, paint);
        if (registered == 0) {
            paint->header.refCount = 0;
            pool->freeSlots.count++;  // the entry is still in place
            return false;
        }
        *out = paint;
        *handle = registered;
        ObjectPoolNoteChange(&context->objects->paintPool);
        return true;
    }

    // With no free entries, every record handed out is in use, and only the last block can have
    // slots that were never handed out.
    PaintPoolBlock* block = pool->blocks.count ? PoolBlock(pool, pool->blocks.count - 1) : nullptr;
    if (block == nullptr || block->liveCount >= PAINT_POOL_CAPACITY) {
        if (pool->blocks.count >= OBJECT_POOL_MAX_BLOCKS) return false;
        block = static_cast<PaintPoolBlock*>(EngineMalloc(sizeof(PaintPoolBlock)));
        if (block == nullptr) return false;
        block->liveCount = 0;
        if (!DynArrayAppend(&pool->blocks, sizeof(PaintPoolBlock*), &block, kListGrowth)) {
            pool->blocks.outOfMemory = 0;
            EngineFree(block);
            return false;
        }
    }
    // `liveCount` is the number of slots handed out from the front of the block, including records
    // since put on the free list, so it is also the index of the next unused slot.
    PaintObject* paint = &block->records[block->liveCount++];
    PaintObjectInit(paint);
    uint32_t registered = HandleAlloc(context, paint);
    if (registered == 0) {
        paint->header.refCount = 0;
        PaintObjectDestroy(paint);
        block->liveCount--;
        // Gives back the block if it was added just for this record.
        DropLastBlockIfEmpty(pool);
        return false;
    }
    *out = paint;
    *handle = registered;
    ObjectPoolNoteChange(&context->objects->paintPool);
    return true;
}

// Expects a paint whose reference count has already reached 0. Normally the record just joins the
// free list and keeps its stop and ramp storage for the next paint; a pointer outside the pool is
// ignored.
void PaintObjectRelease(EngineContext* context, PaintObject* paint) {
    ObjectPool* pool = &context->objects->paintPool;
    uint32_t block = 0;
    uint32_t slot = 0;
    if (!FindPoolPosition(pool, paint, &block, &slot)) return;
    uint32_t entry = ObjectPoolFreeEntry(block, slot);
    if (DynArrayAppend(&pool->freeSlots, sizeof(uint32_t), &entry, kListGrowth)) {
        HandleRelease(context, paint->header.handle);
        return;
    }
    pool->freeSlots.outOfMemory = 0;

    // The free list cannot grow: keep the pool dense by moving the last record into the hole.
    HandleRelease(context, paint->header.handle);
    uint32_t lastBlockIndex = pool->blocks.count - 1;
    PaintPoolBlock* lastBlock = PoolBlock(pool, lastBlockIndex);
    PaintObject* last = &lastBlock->records[lastBlock->liveCount - 1];
    if (last->header.refCount != 0) {
        // The moved paint keeps its handle, so its table slot must point at the new address. Raw
        // pointers to the last record become stale here, while handles stay good.
        DynArrayData<void*>(&context->objects->objectSlots)[HandleIndex(last->header.handle)] = paint;
        PaintObjectDestroy(paint);
        // The copy takes over the stop array and ramps of the last record, so that record is not
        // destroyed; it merely drops out of the block when `liveCount` goes down.
        EngineMemcpy(paint, last, sizeof(*paint));
    } else {
        // The last record is not in use: either it is on the free list or it is the one being
        // released. If listed, it is destroyed and its entry renamed to the hole. For example,
        // with the hole at block 0 slot 3 and a last block 1 holding 5 records, entry 0x00010004
        // becomes 0x00000003.
        uint32_t lastEntry = ObjectPoolFreeEntry(lastBlockIndex, lastBlock->liveCount - 1);
        uint32_t* entries = DynArrayData<uint32_t>(&pool->freeSlots);
        for (uint32_t i = 0; i < pool->freeSlots.count; i++) {
            if (entries[i] == lastEntry) {
                PaintObjectDestroy(last);
                lastBlock->liveCount--;
                entries[i] = entry;
                DropLastBlockIfEmpty(pool);
                return;
            }
        }
        PaintObjectDestroy(paint);  // the released record is itself the last one
    }
    lastBlock->liveCount--;
    DropLastBlockIfEmpty(pool);
}

bool PaintObjectCompact(PaintObject* paint, bool trimOnly, EngineContext* context) {
    (void)context;
    // One spare stop is tolerated: with 5 stops a capacity of 6 stays, while 7 is cut to 5. An
    // empty list keeps room for one.
    uint32_t keep = paint->stops.count > 0 ? paint->stops.count : 1;
    if (paint->stops.elements != nullptr && paint->stops.capacity >= paint->stops.count + 2)
        DynArrayShrink(&paint->stops, kStopBytes, keep);
    if (!trimOnly) {
        // A recovery after an allocation failure gives up the ramps, which the next draw rebuilds
        // from the stops; the stops themselves are the application's data and stay.
        FreeRamps(paint);
        paint->rampValid = 0;
    }
    // Tests the capacity again, so a shrink that did not take effect reports the record as
    // unfitted and a later pass visits it again.
    return paint->stops.elements == nullptr || paint->stops.capacity < paint->stops.count + 2;
}

void PaintObjectDropReference(EngineContext* context, PaintObject* paint) {
    // A record already at 0 is left alone, as decrementing would wrap the unsigned count.
    if (paint->header.refCount == 0) return;
    if (--paint->header.refCount != 0) return;
    if (paint->header.handle != 0 && paint->header.handle == context->defaultPaint) {
        paint->header.refCount = 1;  // the default paint lives as long as its context
        return;
    }
    // The pattern image is given back before the record enters the pool, because reuse zeroes
    // `pattern` without releasing anything.
    if (paint->pattern != 0) {
        ImageObject* image = static_cast<ImageObject*>(HandleObject(context, paint->pattern));
        paint->pattern = 0;
        if (image != nullptr) ImageObjectRelease(image, context);
    }
    PaintObjectRelease(context, paint);
}

void PaintSetColor(PaintObject* paint, const float rgba[4]) {
    for (int i = 0; i < 4; i++) paint->color[i] = SanitizeFloat(rgba[i]);
}

// Red is the highest byte and alpha the lowest: 0xFF8000FF gives about 1.0, 0.502, 0 and 1.0.
void PaintSetColorBytes(PaintObject* paint, uint32_t rgba) {
    // Each channel is a byte times 1/255: always finite, so sanitising would leave it as it is.
    const float scale = 0.003921569f;
    paint->color[0] = static_cast<float>((rgba >> 24) & 255) * scale;
    paint->color[1] = static_cast<float>((rgba >> 16) & 255) * scale;
    paint->color[2] = static_cast<float>((rgba >> 8) & 255) * scale;
    paint->color[3] = static_cast<float>(rgba & 255) * scale;
}

void PaintSetType(PaintObject* paint, uint32_t type) { paint->paintType = type; }
void PaintSetSpreadMode(PaintObject* paint, uint32_t mode) { paint->spreadMode = mode; }
void PaintSetTilingMode(PaintObject* paint, uint32_t mode) { paint->tilingMode = mode; }

void PaintSetRampPremultiplied(PaintObject* paint, bool premultiplied) {
    uint32_t value = premultiplied ? 1 : 0;
    // Ramps are rebuilt only when the setting really changes; setting the same value again keeps
    // them.
    if (value != paint->rampPremultiplied) paint->rampValid = 0;
    paint->rampPremultiplied = value;
}

bool PaintSetRampStops(PaintObject* paint, const float* values, uint32_t count) {
    // Zero stops still reserve room for two, so the array exists even when empty. If reserving
    // fails, the stop count and `rampValid` stay as they were.
    uint32_t needed = count ? count : 2;
    if (paint->stops.elements == nullptr || paint->stops.capacity < needed) {
        if (!DynArrayReserve(&paint->stops, kStopBytes, needed)) {
            paint->stops.outOfMemory = 0;
            return false;
        }
    }
    float* stops = DynArrayData<float>(&paint->stops);
    // The product is formed in 64 bits because a large count times the floats per stop could wrap
    // in 32.
    for (uint64_t i = 0; i < (uint64_t)count * PAINT_STOP_FLOATS; i++) stops[i] = SanitizeFloat(values[i]);
    paint->stops.count = count;
    paint->rampValid = 0;
    return true;
}

void PaintSetLinearGradient(PaintObject* paint, const float p0[2], const float p1[2]) {
    paint->linear[0] = p0[0];
    paint->linear[1] = p0[1];
    paint->linear[2] = p1[0];
    paint->linear[3] = p1[1];
    // Records that both end points nearly coincide, leaving the gradient without a usable
    // direction.
    paint->linearDegenerate = NearlyEqual(p0[0], p1[0]) && NearlyEqual(p0[1], p1[1]);
}

// `radial` keeps the values as given, while `focus` holds the adjusted focus, pulled inside the
// circle when needed.
void PaintSetRadialGradient(PaintObject* paint, const float centre[2], const float focus[2], float r) {
    paint->radial[0] = centre[0];
    paint->radial[1] = centre[1];
    paint->radial[2] = focus[0];
    paint->radial[3] = focus[1];
    paint->radial[4] = r;
    if (r <= FLT_EPSILON) {
        paint->focus[0] = centre[0];
        paint->focus[1] = centre[1];
        return;
    }
    float dx = focus[0] - centre[0];
    float dy = focus[1] - centre[1];
    // Factoring out dx avoids squaring the raw distances; a zero dx takes the other branch because
    // it cannot be a divisor.
    float distance = dx != 0.0f ? fabsf(dx) * sqrtf((dy / dx) * (dy / dx) + 1.0f) : fabsf(dy);
    if (distance >= 0.99f * r) {
        // Moves the focus along its line from the centre to 99% of the radius. With centre (0,0),
        // focus (30,40) and r 10, the distance is 50, s is 0.198 and the result is (5.94, 7.92).
        float s = 0.99f * r / distance;
        paint->focus[0] = centre[0] + dx * s;
        paint->focus[1] = centre[1] + dy * s;
    } else {
        paint->focus[0] = focus[0];
        paint->focus[1] = focus[1];
    }
}

PaintObject* PaintFromHandle(EngineContext* context, VGPaint handle) {
    return static_cast<PaintObject*>(HandleObject(context, handle));
}

// Handle 0 means no paint was set, and drawing then uses the context's default paint.
PaintObject* PaintForDraw(EngineContext* context, VGPaint handle) {
    return PaintFromHandle(context, handle != 0 ? handle : context->defaultPaint);
}

static bool paintSameHandleSkipped = true;  // off only in tests: the paints are looked up

void SetContextPaintSameHandleSkipSet(bool skip) {
    paintSameHandleSkipped = skip;
}

// Each of the two installed slots holds its own reference, so a paint set for both stroke and fill
// is counted twice. Handle 0 empties a slot.
void SetContextPaint(EngineContext* context, VGPaint handle, uint32_t modes) {
    const uint32_t bits[2] = {VG_STROKE_PATH, VG_FILL_PATH};
    for (uint32_t bit : bits) {
        if ((modes & bit) == 0) continue;
        VGPaint* installed = bit == VG_STROKE_PATH ? &context->strokePaint : &context->fillPaint;
        // The same handle is the same paint: nothing to look up (a document draw sets the
        // same two paints before every path).
        if (*installed == handle && paintSameHandleSkipped) continue;
        PaintObject* newPaint = handle != 0 ? PaintFromHandle(context, handle) : nullptr;
        PaintObject* oldPaint = *installed != 0 ? PaintFromHandle(context, *installed) : nullptr;
        // Two handles that lead to the same paint, or both to none, leave the slot and the counts
        // unchanged.
        if (newPaint == oldPaint) continue;
        // Take the new reference first so that a paint cannot be freed while it is installed.
        if (newPaint != nullptr) newPaint->header.refCount++;
        *installed = handle;
        if (oldPaint != nullptr) PaintObjectDropReference(context, oldPaint);
    }
}
