// Small records shared across the engine: growable arrays, object headers, matrix caches,
// device boxes, scissor rectangles, flattening values, ramp textures and thread bindings.
// Every engine unit uses these definitions; none redefines them.
#ifndef KARVANE_ENGINE_BASE_ENGINE_TYPES_H
#define KARVANE_ENGINE_BASE_ENGINE_TYPES_H

#include <stddef.h>
#include <stdint.h>

struct EngineContext;
struct DrawingSurface;
struct Rasterizer;
struct SpanContext;
struct DrawState;
struct DrawTransform;
struct ImageObject;
struct PathObject;
struct PaintObject;
struct ObjectTable;

// Writes pixels x0..x1 (inclusive) of rasterizer row y from the span context's coverage row.
typedef void (*SpanFiller)(DrawingSurface* surface, SpanContext* span, int32_t y, int32_t x0, int32_t x1);

// Filler tables held by every context, filled once at context creation.
// Paint: ((paint type - VG_PAINT_TYPE_COLOR) * 10 + (blend - VG_BLEND_SRC)) * 2 + masking.
// Image: ((image mode - VG_DRAW_IMAGE_NORMAL) * 10 + (blend - VG_BLEND_SRC)) * 2 + projective.
#define PAINT_SPAN_FILLER_COUNT 80
#define IMAGE_SPAN_FILLER_COUNT 60
typedef SpanFiller PaintSpanFillerTable[PAINT_SPAN_FILLER_COUNT];
typedef SpanFiller ImageSpanFillerTable[IMAGE_SPAN_FILLER_COUNT];

// ---------------------------------------------------------------------------------------------
// DynArray: the engine's growable array. `elements` points at `capacity` elements of one size,
// the first `count` of which are in use. A growth that fails leaves the array as it was and
// sets `outOfMemory`; the caller tests the flag, clears it and reports the error.
// ---------------------------------------------------------------------------------------------
struct DynArray {
    void* elements;
    uint32_t count;
    uint32_t capacity;
    uint32_t outOfMemory;
};

// The capacity after `current` for an array that grows by `step` elements: one step more, or half
// as much again once that is larger, so that an array filled one element at a time is copied O(1)
// times per element; capped at the largest 32-bit count.
inline uint64_t GrowCapacity(uint64_t current, uint32_t step) {
    uint64_t growth = current / 2 > step ? current / 2 : (step > 0 ? step : 1);
    uint64_t next = current + growth;
    return next > 0xFFFFFFFFull ? 0xFFFFFFFFull : next;
}

// Empties the header without freeing (for records whose storage was never allocated).
void DynArrayClear(DynArray* array);
// Frees the storage and empties the header.
void DynArrayFree(DynArray* array);
// Makes room for at least `capacity` elements; the count is kept. False (flag set) on failure.
bool DynArrayReserve(DynArray* array, uint32_t elementSize, uint32_t capacity);
// Appends one element copied from `element` (zero-filled when null), growing by
// GrowCapacity(capacity, growStep) when full. False (flag set, nothing appended) when the growth fails.
bool DynArrayAppend(DynArray* array, uint32_t elementSize, const void* element, uint32_t growStep);
// Appends `n` uninitialised elements and returns the first, or null (flag set) when the
// growth fails. Growth is to the larger of count + n and GrowCapacity(capacity, growStep), or to
// count + n alone when the larger one cannot be had.
void* DynArrayAppendSlots(DynArray* array, uint32_t elementSize, uint32_t n, uint32_t growStep);
// Reduces the capacity to `capacity` (never below the count). A failed reallocation keeps
// the old storage; capacity 0 with count 0 frees the storage.
void DynArrayShrink(DynArray* array, uint32_t elementSize, uint32_t capacity);

template <typename T>
inline T* DynArrayData(const DynArray* array) {
    return static_cast<T*>(array->elements);
}

// ---------------------------------------------------------------------------------------------
// Objects named by handles (paths, images, paints, mask layers, fonts).
// ---------------------------------------------------------------------------------------------
enum ObjectType : uint16_t {
    OBJECT_TYPE_NONE = 0,
    OBJECT_TYPE_PATH = 1,
    OBJECT_TYPE_IMAGE = 2,
    OBJECT_TYPE_PAINT = 3,
    OBJECT_TYPE_MASK_LAYER = 4,
    OBJECT_TYPE_FONT = 5,
};

// First fields of every path, image and paint record. `type` is cleared when the API destroys
// the object so that its handle stops validating; `allocatedType` stays for teardown.
struct ObjectHeader {
    uint16_t type;
    uint16_t allocatedType;
    uint32_t handle;
    uint32_t refCount;
};

// ---------------------------------------------------------------------------------------------
// Derived data of one context matrix.
// ---------------------------------------------------------------------------------------------
enum MatrixCacheFlag : uint32_t {
    MATRIX_FLAG_IDENTITY = 1u << 0,
    MATRIX_FLAG_SCALE_STALE = 1u << 1,
    MATRIX_FLAG_INVERSE_STALE = 1u << 2,
    MATRIX_FLAG_SINGULAR = 1u << 3,
};

struct MatrixCache {
    float inverse[9];  // by rows; valid while neither inverse-stale nor singular
    float scaleX;
    float scaleY;
    uint32_t flags;  // MatrixCacheFlag bits
};

// Integer device box; x1 and y1 are exclusive.
struct DeviceBox {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

// Scissor rectangle clipped to a surface, y first; x1 and y1 exclusive, all in [0, 4096].
struct ScissorRect {
    uint16_t y0;
    uint16_t x0;
    uint16_t y1;
    uint16_t x1;
};

// The context's per-draw flattening values: eight consecutive 32-bit words.
struct FlatteningParams {
    float toleranceSq;
    float tolerance;
    float twoSqrtTolerance;
    float threeOverTolerance;
    float twoSqrtThirdTolerance;
    float twoCbrtThirdTolerance;
    float tolerance64;
    int32_t degenerateSampleCount;
};

// Stroke parameters that a path's cached stroke outline was built with. The reset key carries
// dash hash 0xFFFFFFFB, which HashWords never yields, so a reset key never matches.
struct StrokeCacheKey {
    uint32_t capStyle;
    uint32_t joinStyle;
    float miterLimit;
    float lineWidth;
    float dashPhase;
    uint32_t dashCount;
    uint32_t dashHash;
    // Also shape the outline: pattern restart per subpath, and max(scaleX, scaleY) of the path
    // matrix (the wide-stroke join rules depend on the device width).
    uint32_t dashPhaseReset;
    float deviceScale;
};

// A paint's cached colour ramp; a zero record is an empty texture.
struct RampTexture {
    uint32_t width;
    uint32_t height;
    uint32_t* texels;
};

// Identity of a calling thread for the engine's bindings; never 0 for a live thread.
typedef uint64_t EngineThreadId;

// One thread's binding: context and surface are both set or both null.
struct ThreadBinding {
    EngineThreadId threadId;  // 0 = entry free
    EngineContext* context;
    DrawingSurface* surface;
    // Advanced (atomically, engine mutex held) by every change of the pair, so that the owning
    // thread's cached copy can be validated without the mutex.
    uint64_t generation;
};

#endif  // KARVANE_ENGINE_BASE_ENGINE_TYPES_H
