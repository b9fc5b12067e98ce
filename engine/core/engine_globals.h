// The engine's process-wide record, its contexts, the binding of (context, surface) pairs to
// threads, the engine configuration and the private entry points through which the runtime
// drives them.
#ifndef KARVANE_ENGINE_CORE_ENGINE_GLOBALS_H
#define KARVANE_ENGINE_CORE_ENGINE_GLOBALS_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"

#define ENGINE_MAX_THREADS 32
#define ENGINE_MAX_CONTEXTS 32
#define ENGINE_MATRIX_COUNT 6
#define ENGINE_CONTEXT_TAG 6u
// Identity colour transform (1, 1, 1, 1, 0, 0, 0, 0 as float bits) hashed by HashWords; also the
// key that stands for "no colour transform".
#define ENGINE_NO_COLOR_TRANSFORM_HASH 0xE0000000u

// The process-wide engine record; statically initialised (see engine_globals.cpp).
struct EngineGlobals {
    EngineMutex mutex;
    ThreadBinding bindings[ENGINE_MAX_THREADS];
    float flatteningQuality;       // VG_CONFIG_FLATTENING_QUALITY_TVX
    uint32_t callsBeforeRecovery;  // VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX
    float gaussianKernelExtent;    // VG_CONFIG_GAUSSIAN_KERNEL_EXTENT_TVX
    EngineContext* contexts[ENGINE_MAX_CONTEXTS];
    uint32_t contextCount;
    DynArray surfaces;  // DrawingSurface* entries; grows by 32
    uint8_t initialised;
    // Advanced by EngineInit and EngineDone and kept across them: a thread's cached binding is
    // valid only for the epoch it was read in (see CurrentContext).
    uint64_t bindingEpoch;
};

// Stroke outline output, reused by every stroke.
struct StrokerOutput {
    DynArray strokePoints;         // 2 x f32: finished outlines, then the left side being built
    DynArray strokeRightPoints;    // 2 x f32: right side of the polygon being built
    DynArray strokeContourCounts;  // u32: point count of each finished outline
};

// Stroker working state between the pieces of one stroke.
struct StrokerState {
    uint32_t strokeContourStart;
    float pendingLeft[2];
    float pendingRight[2];
    float pendingPivot[2];
    uint8_t pendingRestart;
};

// Roles of the five path-building scratch arrays.
enum PathScratchIndex {
    PATH_SCRATCH_COMMANDS = 0,  // u8 segment commands
    PATH_SCRATCH_S8 = 1,        // i8 values
    PATH_SCRATCH_S16 = 2,       // i16 values
    PATH_SCRATCH_S32 = 3,       // i32 values
    PATH_SCRATCH_F32 = 4,       // f32 values
    PATH_SCRATCH_COUNT = 5,
};

// The deliberate work limits that end a draw as out of memory although memory did not run out,
// so that the SVG layer can say which one did (each value's limit is EngineLimitValue).
enum EngineLimit : uint8_t {
    ENGINE_LIMIT_NONE = 0,
    ENGINE_LIMIT_SWEEP_WORK = 1,             // active-edge updates of one BETTER fill
    ENGINE_LIMIT_DASH_PIECES = 2,            // dash pieces of one stroke on the surface
    ENGINE_LIMIT_STROKE_POINTS = 3,          // points of one stroke outline
    ENGINE_LIMIT_WIDE_STROKE_POLYGONS = 4,   // outline polygons of a stroke wider than the surface
    ENGINE_LIMIT_RASTER_EDGES = 5,           // edges of one fill
    ENGINE_LIMIT_DRAW_WORK = 6,              // rasterizer work of one document draw
    ENGINE_LIMIT_COUNT = 7,
};

// What a draw may do differently without failing, for the SVG layer to say once (bits).
enum EngineNotice : uint8_t {
    ENGINE_NOTICE_SAMPLED_FILL = 1,  // a crossing-heavy BETTER fill went on with sixteen sample lines
};

// Work of one document draw, in active-edge updates (the BETTER sweep's unit; FASTER and the
// non-anti-aliased rasterizer count the active edges of each scan line, every fill its edges):
// 2^27 up to 2^20 surface pixels, 2^27 more per started 2^20 pixels beyond.
#define ENGINE_DRAW_WORK_BASE (1ull << 27)
#define ENGINE_DRAW_WORK_PIXELS (1ull << 20)
// The work left outside a document draw: no limit.
#define ENGINE_DRAW_WORK_UNLIMITED UINT64_MAX

// The parts of a context that the layers above this folder own (the span-filler tables of
// engine/pixel and the rasterizer of engine/raster). EngineContextCreate (engine/api) hands
// them in, so that set-up, teardown and memory recovery here reach them without including
// those layers.
struct EngineContextParts {
    void (*installSpanFillers)(EngineContext* context);
    bool (*createRasterizer)(Rasterizer** out);  // false (nothing kept) on out of memory
    void (*destroyRasterizer)(Rasterizer* rasterizer);
    void (*trimRasterizer)(Rasterizer* rasterizer, bool full);
};

// One OpenVG context. Zero-filled at allocation; EngineContextInit writes the defaults.
struct EngineContext {
    uint32_t matrixMode;
    uint32_t fillRule;
    uint32_t clipPathFillRule;
    uint32_t clipping;
    uint32_t imageQuality;
    uint32_t renderingQuality;
    uint32_t strokeBlendMode;
    uint32_t fillBlendMode;
    uint32_t imageMode;
    DynArray scissorRects;  // i32: x, y, width, height per rectangle
    uint32_t colorTransform;
    float colorTransformValues[8];
    float lineWidth;
    uint32_t startCapStyle;
    uint32_t endCapStyle;
    uint32_t joinStyle;
    float miterLimit;
    DynArray dashPattern;  // f32
    float dashPhase;
    uint32_t dashPhaseReset;
    float tileFillColor[4];
    float clearColor[4];
    float glyphOrigin[2];
    uint32_t masking;
    uint32_t scissoring;
    uint32_t pixelLayout;
    uint32_t screenLayout;
    uint32_t filterFormatLinear;
    uint32_t filterFormatPremultiplied;
    uint32_t filterChannelMask;
    // Read-only limits, in the order of their parameter ids 0x1160..0x116A.
    int32_t maxScissorRects;
    int32_t maxDashCount;
    int32_t maxKernelSize;
    int32_t maxSeparableKernelSize;
    int32_t maxColorRampStops;
    int32_t maxImageWidth;
    int32_t maxImageHeight;
    int32_t maxImagePixels;
    int32_t maxImageBytes;
    float maxFloat;
    int32_t maxGaussianStdDeviation;
    uint32_t error;
    // The limit that ended the last draw call, while that call's error is unread or the next
    // draw call has not begun; ENGINE_LIMIT_NONE otherwise.
    uint8_t drawLimit;
    // What the running or last document draw did differently without failing (EngineNotice bits),
    // until the SVG layer reads it (EngineTakeDrawNotices).
    uint8_t drawNotices;
    // Rasterizer work left in the running document draw; ENGINE_DRAW_WORK_UNLIMITED outside one
    // (see EngineDrawWorkBegin).
    uint64_t drawWorkLeft;
    // The budget of the running or last document draw, for the message of its limit.
    uint64_t drawWorkBudget;
    float matrices[ENGINE_MATRIX_COUNT][9];  // one per matrix mode 0x1400..0x1405, by rows
    VGPaint strokePaint;
    VGPaint fillPaint;
    ObjectTable* objects;
    EngineContext* shareContext;
    uint32_t scissorRectsChanged;
    float effectiveColorTransform[8];
    uint32_t colorTransformHash;
    uint8_t colorTransformIdentity;
    uint16_t* kernelScratchX;
    uint16_t* kernelScratchY;
    uint32_t kernelScratchLength;
    MatrixCache matrixCaches[ENGINE_MATRIX_COUNT];
    float* currentMatrix;
    MatrixCache* currentMatrixCache;
    float* currentScaleFactors;
    uint32_t* currentMatrixFlags;
    DynArray flattenScratch;  // 8-byte points
    FlatteningParams flatteningParameters;
    float halfLineWidth;
    float halfWidthMiter;
    float halfWidthMiterSquared;
    StrokerOutput strokerOutput;
    StrokerState strokerState;
    DynArray dashEffective;  // f32
    float dashTotal;
    DynArray pathScratch[PATH_SCRATCH_COUNT];
    Rasterizer* rasterizer;
    const EngineContextParts* parts;
    uint8_t drawGeometryPhase;
    PaintSpanFillerTable paintSpanFillers;
    ImageSpanFillerTable imageSpanFillers;
    VGPaint defaultPaint;
    float tolerance;
    uint32_t callsBeforeRecovery;
    float gaussianKernelExtent;
    uint32_t tag;       // ENGINE_CONTEXT_TAG while registered
    uint32_t refCount;  // creator + bindings + image-backed surfaces of its images
    uint32_t contextId;
    uint32_t slot;
};

// Records `code` only while the context has no pending error, so the first error since the
// last vgGetError is the one reported; recording VG_NO_ERROR therefore changes nothing.
// Every OpenVG and extension entry point reports its errors through this.
inline void ContextRecordError(EngineContext* context, VGErrorCode code) {
    if (context->error == VG_NO_ERROR) context->error = static_cast<uint32_t>(code);
}

// ---- Private entry points (the runtime's only way into the engine, with the surface entries
// of drawing_surface.h and EngineGetProcAddress) ---------------------------------------------

VGboolean EngineInit(void);
void EngineDone(void);
VGErrorCode EngineConfigSet(VGuint id, VGfloat value);
VGfloat EngineConfigGet(VGuint id);
// EngineContextCreate is in engine/api/engine_contexts.h.
void EngineContextDestroy(EngineContext* context);
// Binds (context, surface) to the calling thread; (null, null) unbinds.
VGboolean EngineMakeCurrent(EngineContext* context, DrawingSurface* surface);

// ---- Internal operations -------------------------------------------------------------------

EngineGlobals* GetEngineGlobals();

// ---- Entry prologue ------------------------------------------------------------------------
// Every OpenVG and extension entry point begins with a binding lookup. Only the thread itself
// changes its binding while the engine runs (EngineInit and EngineDone, which may change every
// binding, run alone and start a new epoch), so each thread keeps a copy of its binding, and a
// copy whose epoch and binding generation still match is the binding as it stands: threads that
// keep their binding find it without the engine mutex.

// The calling thread's copy of its binding; zero (epoch 0, which no initialised engine has)
// until the first lookup.
struct BindingCache {
    uint64_t epoch;
    ThreadBinding* binding;  // null: the thread has no binding entry
    uint64_t generation;     // of `binding` when the copy was taken
    EngineContext* context;  // both null unless both are bound
    DrawingSurface* surface;
    bool bound;  // the binding has a context
};

// The one record behind GetEngineGlobals, here for the inline lookup.
extern EngineGlobals gEngineGlobals;
// Initial-exec: the lookup is one load from the thread pointer, with no call into the loader.
extern __thread BindingCache tBindingCache __attribute__((tls_model("initial-exec")));

inline uint64_t BindingLoadAcquire(const uint64_t* value) {
    return __atomic_load_n(value, __ATOMIC_ACQUIRE);
}

// The lookup behind a stale copy: reads the binding (under the engine mutex when `lock`) and
// refreshes the copy.
bool CurrentContextLookup(EngineContext** context, DrawingSurface** surface, bool lock);

// Looks up the calling thread's bound pair; true when the thread has a context bound. Both
// outputs are null unless both are bound. `lock` applies when the thread's copy is stale.
inline bool CurrentContext(EngineContext** context, DrawingSurface** surface, bool lock) {
    const BindingCache* cache = &tBindingCache;
    if (gEngineGlobals.initialised && cache->epoch == BindingLoadAcquire(&gEngineGlobals.bindingEpoch) &&
        (cache->binding == nullptr || BindingLoadAcquire(&cache->binding->generation) == cache->generation)) {
        *context = cache->context;
        *surface = cache->surface;
        return cache->bound;
    }
    return CurrentContextLookup(context, surface, lock);
}

// Every OpenVG and extension entry point begins with one of these two: true (or the context)
// when the calling thread has both a context and a surface bound; otherwise the call does
// nothing and records no error.
inline bool BoundPair(EngineContext** context, DrawingSurface** surface) {
    CurrentContext(context, surface, true);
    return *context != nullptr && *surface != nullptr;
}

inline EngineContext* BoundContext() {
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    return BoundPair(&context, &surface) ? context : nullptr;
}

// ---- Work limits ---------------------------------------------------------------------------
// A draw call starts with EngineDrawLimitReset; each limit's single failure point returns
// EngineLimitReached. Draw workers run on the calling thread with its context, so the reason
// travels back with the worker's false and the error the entry point then records.

// Forgets the limit of an earlier draw, unless that draw's error is still unread.
inline void EngineDrawLimitReset(EngineContext* context) {
    if (context->error == VG_NO_ERROR) context->drawLimit = ENGINE_LIMIT_NONE;
}

// Records that `limit` ends the draw and returns false for the failure point to pass on. Only
// the first limit of a draw is kept, and none while an earlier error is unread, so that the
// reason always belongs to the out-of-memory error the draw call records.
inline bool EngineLimitReached(EngineContext* context, EngineLimit limit) {
    if (context->error == VG_NO_ERROR && context->drawLimit == ENGINE_LIMIT_NONE) context->drawLimit = limit;
    return false;
}

// Takes `amount` from the draw's work left; false once it is spent, recorded as the limit that
// ended the draw, with nothing left so that the draw's remaining fills fail at once.
inline bool EngineDrawWorkSpend(EngineContext* context, uint64_t amount) {
    uint64_t left = context->drawWorkLeft;
    if (left == ENGINE_DRAW_WORK_UNLIMITED) return true;
    if (left < amount) {
        context->drawWorkLeft = 0;
        return EngineLimitReached(context, ENGINE_LIMIT_DRAW_WORK);
    }
    context->drawWorkLeft = left - amount;
    return true;
}

// For the SVG layer, around each document draw: the work the draw may take (see
// EngineDrawWorkBudget) from Begin on, no limit again from End on.
void EngineDrawWorkBegin(EngineContext* context, uint64_t budget);
void EngineDrawWorkEnd(EngineContext* context);
// The work budget of one draw onto a surface of width x height pixels.
uint64_t EngineDrawWorkBudget(uint32_t width, uint32_t height);
// Test hook: the budget of the document draws that follow, whatever their surface; 0 restores
// the scaled budget.
void EngineDrawWorkBudgetSet(uint64_t budget);

// For the SVG layer: the limit that ended the calling thread's last failed draw call, cleared by
// the reading; ENGINE_LIMIT_NONE when memory really ran out, or without a bound context.
EngineLimit EngineTakeDrawLimit(void);
// For the SVG layer: the notices (EngineNotice bits) of the calling thread's running or last
// document draw, cleared by the reading; 0 without a bound context.
uint32_t EngineTakeDrawNotices(void);
// EngineLimitValue is in engine/api/engine_limits.h.

// Creation of a context in a free slot (engine mutex taken here); null when the engine is not
// initialised, no slot is free, the share context is not registered or memory ran out.
EngineContext* EngineContextCreateWith(EngineContext* shareContext, const EngineContextParts* parts);
// Defaults and storage of a zero-filled context; false (everything freed) on out of memory.
bool EngineContextInit(EngineContext* context, EngineContext* share, const EngineContextParts* parts);
void EngineContextRelease(EngineContext* context);
void EngineContextFree(EngineContext* context);

// Moves a binding from the old pair to the new one (engine mutex held). Retains before it
// releases, so rebinding the same pair is safe.
void MakeCurrentSwap(EngineGlobals* globals, EngineContext* oldContext, DrawingSurface* oldSurface,
                     EngineContext* newContext, DrawingSurface* newSurface);

// Engine mutex held: true when the pointer is a registered context (in a slot, tag 6).
bool EngineContextIsRegistered(EngineGlobals* globals, const EngineContext* context);
// Engine mutex held: the first occupied slot, in slot order, whose context id is the handle's
// top five bits; null when none.
EngineContext* EngineContextOwnerOfHandle(EngineGlobals* globals, uint32_t handle);
// Engine mutex held: drops one reference; at zero the slot is cleared, the context released
// and freed.
void EngineContextDropReference(EngineGlobals* globals, EngineContext* context);

#endif  // KARVANE_ENGINE_CORE_ENGINE_GLOBALS_H
