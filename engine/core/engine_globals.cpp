/*
 * Keeps the engine's one static state record and runs the life of its contexts: start and stop,
 * configuration, creation, destruction, and the binding of a context and surface to a thread.
 * Contexts and surfaces are reference counted, by creator and by binding, so destroying a bound
 * context unregisters it at once but frees it at the last drop. MakeCurrentSwap moves references
 * and image content from the old pair to the new one, and SetBindingPair then publishes the new
 * pair. CurrentContextLookup copies the pair into thread-local storage with the epoch and
 * generation that show when the copy is stale. The configuration can change while no context
 * exists, because each context takes its values at creation.
 */
#include "engine/core/engine_globals.h"

#include <float.h>
#include <math.h>

#include "engine/core/drawing_surface.h"
#include "engine/core/objects.h"
#include "engine/core/paint.h"

// Statically initialised: no constructor runs, so the configuration can be used before EngineInit.
EngineGlobals gEngineGlobals = {
    ENGINE_MUTEX_INITIALIZER,
    {},
    60.0f,
    1024u,
    3.0f,
    {},
    0u,
    {nullptr, 0u, 0u, 0u},
    0u,
    0u,
};

// Starts zeroed, and epoch 0 cannot match a running engine: the first EngineInit advances the
// shared epoch from 0 to 1. EngineMakeCurrent relies on this when it writes 0 to invalidate the
// calling thread's copy.
__thread BindingCache tBindingCache;

// Only the writers (engine mutex held, or EngineInit and EngineDone, which run alone) change
// these counters, so a plain read-modify-write followed by a release store is enough.
static void AdvanceCounter(uint64_t* value) {
    __atomic_store_n(value, *value + 1u, __ATOMIC_RELEASE);
}

// Engine mutex held: the binding takes a new pair.
static void SetBindingPair(ThreadBinding* binding, EngineContext* context, DrawingSurface* surface) {
    // The pair is written before the counter's release store, so a thread that acquires the new
    // generation also sees the new context and surface.
    binding->context = context;
    binding->surface = surface;
    AdvanceCounter(&binding->generation);
}

EngineGlobals* GetEngineGlobals() {
    return &gEngineGlobals;
}

// ---- Work limits ---------------------------------------------------------------------------

EngineLimit EngineTakeDrawLimit(void) {
    EngineContext* context = BoundContext();
    if (context == nullptr) return ENGINE_LIMIT_NONE;
    // Reading clears the limit, so a second call gives ENGINE_LIMIT_NONE until another limit is
    // recorded in the context.
    EngineLimit limit = static_cast<EngineLimit>(context->drawLimit);
    context->drawLimit = ENGINE_LIMIT_NONE;
    return limit;
}

uint32_t EngineTakeDrawNotices(void) {
    EngineContext* context = BoundContext();
    if (context == nullptr) return 0;
    uint32_t notices = context->drawNotices;
    // Cleared on reading, like the limit. EngineDrawWorkBegin clears the notices too, so those of
    // one draw must be taken before the next begins.
    context->drawNotices = 0;
    return notices;
}

// Zero means no override. It lives outside EngineGlobals, so the clearing in EngineInit does not
// reset it.
static uint64_t drawWorkBudgetOverride = 0;

void EngineDrawWorkBudgetSet(uint64_t budget) {
    drawWorkBudgetOverride = budget;
}

uint64_t EngineDrawWorkBudget(uint32_t width, uint32_t height) {
    if (drawWorkBudgetOverride != 0) return drawWorkBudgetOverride;
    // Widened before multiplying: two 32-bit sides can give a product that needs 64 bits.
    uint64_t pixels = static_cast<uint64_t>(width) * height;
    // Rounds up to whole blocks of ENGINE_DRAW_WORK_PIXELS: exactly one block's worth of pixels
    // gives 1, and a single pixel more gives 2. An empty area gives 0, which the next line raises
    // to 1, so the computed budget is at least ENGINE_DRAW_WORK_BASE.
    uint64_t blocks = (pixels + ENGINE_DRAW_WORK_PIXELS - 1) / ENGINE_DRAW_WORK_PIXELS;
    return ENGINE_DRAW_WORK_BASE * (blocks > 1 ? blocks : 1);
}

void EngineDrawWorkBegin(EngineContext* context, uint64_t budget) {
    if (context == nullptr) return;
    // Opens the limited stretch of a draw; EngineDrawWorkEnd closes it. The full budget is kept
    // beside the remaining amount, so the two can still be compared once work has been charged.
    context->drawWorkLeft = budget;
    context->drawWorkBudget = budget;
    context->drawNotices = 0;
}

void EngineDrawWorkEnd(EngineContext* context) {
    // Back to the value set by EngineContextInit, so work outside a begin and end pair has no
    // limit. The notices stay in place for EngineTakeDrawNotices.
    if (context != nullptr) context->drawWorkLeft = ENGINE_DRAW_WORK_UNLIMITED;
}

// ---- Engine start and stop -----------------------------------------------------------------

VGboolean EngineInit(void) {
    EngineGlobals* g = &gEngineGlobals;
    if (g->initialised) return VG_TRUE;
    // These values must survive the clearing below: the three settings may have been made before
    // the start, and the epoch has to go on rising from one run to the next.
    float flatteningQuality = g->flatteningQuality;
    uint32_t callsBeforeRecovery = g->callsBeforeRecovery;
    float gaussianKernelExtent = g->gaussianKernelExtent;
    uint64_t bindingEpoch = g->bindingEpoch;
    // Empties the bindings, the context slots and the surface list, and wipes the mutex as well,
    // which is why EngineMutexInit has to come after it.
    EngineMemset(g, 0, sizeof(*g));
    g->flatteningQuality = flatteningQuality;
    g->callsBeforeRecovery = callsBeforeRecovery;
    g->gaussianKernelExtent = gaussianKernelExtent;
    // A new epoch: every thread's cached binding of an earlier run is stale.
    g->bindingEpoch = bindingEpoch;
    AdvanceCounter(&g->bindingEpoch);
    if (!EngineMutexInit(&g->mutex)) return VG_FALSE;
    g->initialised = 1;
    return VG_TRUE;
}

void EngineDone(void) {
    EngineGlobals* g = &gEngineGlobals;
    if (!g->initialised) return;
    // Advanced before anything is freed, so that cached bindings count as stale by the time their
    // contexts and surfaces go away.
    AdvanceCounter(&g->bindingEpoch);
    if (!EngineMutexLock(&g->mutex)) {
        g->initialised = 0;
        return;
    }
    for (uint32_t i = 0; i < ENGINE_MAX_THREADS; ++i) {
        ThreadBinding* binding = &g->bindings[i];
        if (binding->threadId == 0) continue;
        // Unbinding writes drawn content back into the image of an image-backed surface and drops
        // the binding's two references. This has to precede the loops below, which drop the
        // creators' references. A slot with an empty pair passes through unchanged.
        MakeCurrentSwap(g, binding->context, binding->surface, nullptr, nullptr);
        SetBindingPair(binding, nullptr, nullptr);
    }
    // Surfaces before contexts: a surface made from an image holds a reference on the image's
    // context.
    uint32_t index = 0;
    while (index < g->surfaces.count) {
        uint32_t before = g->surfaces.count;
        DrawingSurfaceDropReference(g, DynArrayData<DrawingSurface*>(&g->surfaces)[index]);
        // A surface that reaches zero leaves the list, so the same index then names another entry.
        // With three surfaces of one reference each, index stays 0 while the count goes 3, 2, 1,
        // 0. A surface that is still referenced stays listed and is stepped over, which keeps the
        // loop finite.
        if (g->surfaces.count == before) ++index;
    }
    DynArrayFree(&g->surfaces);
    for (uint32_t i = 0; i < ENGINE_MAX_CONTEXTS; ++i) {
        EngineContext* context = g->contexts[i];
        if (context == nullptr) continue;
        g->contexts[i] = nullptr;
        // Drops the creator's reference by hand instead of calling EngineContextDropReference: the
        // slot is already cleared here, and contextCount is reset once after the loop.
        if (context->refCount > 0) --context->refCount;
        if (context->refCount == 0) {
            EngineContextRelease(context);
            EngineFree(context);
        }
    }
    g->contextCount = 0;
    EngineMutexUnlock(&g->mutex);
    EngineMutexDestroy(&g->mutex);
    g->initialised = 0;
}

// ---- Configuration ---------------------------------------------------------------------------

static bool ConfigIdInRange(VGuint id) {
    return id >= 0x5300u && id <= 0x531Au;
}

static bool ConfigIdSettable(VGuint id) {
    return id == VG_CONFIG_FLATTENING_QUALITY_TVX || id == VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX ||
           id == VG_CONFIG_GAUSSIAN_KERNEL_EXTENT_TVX;
}

// Stores a value already known to be in range; false when it is out of range.
static bool ConfigStore(EngineGlobals* g, VGuint id, float value) {
    switch (id) {
        case VG_CONFIG_FLATTENING_QUALITY_TVX:
            // Written as a negated range test so that NaN, for which both comparisons are false,
            // is refused as well.
            if (!(value >= 0.0f && value <= 100.0f)) return false;
            g->flatteningQuality = value;
            return true;
        case VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX: {
            if (!(value >= 0.0f)) return false;
            float rounded = roundf(value);  // halves away from zero
            // The constant becomes 4294967296 as a float, and converting a value that large to
            // uint32_t would be undefined, so it saturates. The next float below, 4294967040,
            // still converts exactly. A value of 2.5 is stored as 3.
            g->callsBeforeRecovery = rounded >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
            return true;
        }
        case VG_CONFIG_GAUSSIAN_KERNEL_EXTENT_TVX:
            if (!(value > 0.0f)) return false;
            g->gaussianKernelExtent = value;
            return true;
        default:
            return false;
    }
}

static float ConfigRead(const EngineGlobals* g, VGuint id) {
    switch (id) {
        case VG_CONFIG_FLATTENING_QUALITY_TVX:
            return g->flatteningQuality;
        case VG_CONFIG_CALLS_BEFORE_MEMORY_RECOVERY_TVX:
            return static_cast<float>(g->callsBeforeRecovery);
        default:
            // Stands for the Gaussian extent, because EngineConfigGet passes on just the three ids
            // that ConfigIdSettable accepts. An id added there needs its own case here.
            return g->gaussianKernelExtent;
    }
}

VGErrorCode EngineConfigSet(VGuint id, VGfloat value) {
    EngineGlobals* g = &gEngineGlobals;
    value = SanitizeFloat(value);
    if (!ConfigIdInRange(id)) return VG_ILLEGAL_ARGUMENT_ERROR;
    // The two fixed limits accept a write without an error, but nothing is stored; EngineConfigGet
    // goes on reporting the constants.
    if (id == VG_CONFIG_MAX_CURRENT_THREADS_TVX || id == VG_CONFIG_MAX_SURFACE_DIMENSION_TVX) return VG_NO_ERROR;
    if (!ConfigIdSettable(id)) return VG_ILLEGAL_ARGUMENT_ERROR;
    // No context exists before EngineInit, so there is no count to check. EngineInit carries the
    // stored value over into the run.
    if (!g->initialised) return ConfigStore(g, id, value) ? VG_NO_ERROR : VG_ILLEGAL_ARGUMENT_ERROR;
    if (!EngineMutexLock(&g->mutex)) return VG_OUT_OF_MEMORY_ERROR;
    // Contexts copy the values when they are created; refusing changes while any exists keeps
    // every live context consistent with the configuration.
    VGErrorCode result = VG_ILLEGAL_ARGUMENT_ERROR;
    // A live context and an unusable value give the same error. A destroyed context that is still
    // bound also counts, since contextCount falls at its last drop.
    if (g->contextCount == 0 && ConfigStore(g, id, value)) result = VG_NO_ERROR;
    EngineMutexUnlock(&g->mutex);
    return result;
}

VGfloat EngineConfigGet(VGuint id) {
    EngineGlobals* g = &gEngineGlobals;
    // Three fixed answers without a lock: -1 for an id outside the range, the constants for the
    // two limits, and 1 for any other id in the range that cannot be set.
    if (!ConfigIdInRange(id)) return -1.0f;
    if (id == VG_CONFIG_MAX_CURRENT_THREADS_TVX) return static_cast<float>(ENGINE_MAX_THREADS);
    if (id == VG_CONFIG_MAX_SURFACE_DIMENSION_TVX) return static_cast<float>(SURFACE_MAX_DIMENSION);
    if (!ConfigIdSettable(id)) return 1.0f;
    if (!g->initialised) return ConfigRead(g, id);
    if (!EngineMutexLock(&g->mutex)) return 1.0f;
    float value = ConfigRead(g, id);
    EngineMutexUnlock(&g->mutex);
    return value;
}

// ---- Context registry ------------------------------------------------------------------------

bool EngineContextIsRegistered(EngineGlobals* globals, const EngineContext* context) {
    if (context == nullptr) return false;
    for (uint32_t i = 0; i < ENGINE_MAX_CONTEXTS; ++i) {
        // The pointer is compared with the slots before it is dereferenced, so a stale pointer is
        // not read. The tag then rules out a context that was destroyed but is still kept alive by
        // a reference.
        if (globals->contexts[i] == context) return context->tag == ENGINE_CONTEXT_TAG;
    }
    return false;
}

EngineContext* EngineContextOwnerOfHandle(EngineGlobals* globals, uint32_t handle) {
    uint32_t id = HandleContextId(handle);
    for (uint32_t i = 0; i < ENGINE_MAX_CONTEXTS; ++i) {
        EngineContext* context = globals->contexts[i];
        // A sharing context takes the id of its partner, so several slots can match and the lowest
        // one is returned. The tag is not looked at, so a destroyed context that still has
        // references is found too.
        if (context != nullptr && context->contextId == id) return context;
    }
    return nullptr;
}

void EngineContextDropReference(EngineGlobals* globals, EngineContext* context) {
    if (context->refCount > 0) --context->refCount;
    if (context->refCount != 0) return;
    // The slot is given up here and not in EngineContextDestroy, so a destroyed but still
    // referenced context keeps its slot and its place in contextCount.
    if (context->slot < ENGINE_MAX_CONTEXTS && globals->contexts[context->slot] == context) {
        globals->contexts[context->slot] = nullptr;
        --globals->contextCount;
    }
    EngineContextRelease(context);
    EngineFree(context);
}

// ---- Context creation and set-up -------------------------------------------------------------

// Flattening tolerance from the curve quality q: (1 - 0.01 q') 2^(-0.03652584 q'), q' = q - 0.05651.
static float ToleranceFromQuality(float quality) {
    float q = quality - 0.05651f;
    // The default quality 60 gives q = 59.943, so 0.4006 * 2^-2.189, about 0.088. Quality 0 gives
    // about 1.002, and at 100 the first factor is still 0.000565, so the tolerance stays positive
    // over the whole range that ConfigStore accepts.
    return (1.0f - 0.01f * q) * exp2f(-0.03652584f * q);
}

EngineContext* EngineContextCreateWith(EngineContext* shareContext, const EngineContextParts* parts) {
    EngineGlobals* g = &gEngineGlobals;
    if (!g->initialised) return nullptr;
    if (!EngineMutexLock(&g->mutex)) return nullptr;
    EngineContext* context = nullptr;
    uint32_t slot = ENGINE_MAX_CONTEXTS;
    for (uint32_t i = 0; i < ENGINE_MAX_CONTEXTS; ++i) {
        if (g->contexts[i] == nullptr) {
            slot = i;
            break;
        }
    }
    // The partner must still be registered: a context that has been destroyed cannot lend its
    // object table, even while a binding keeps it alive.
    bool shareOk = shareContext == nullptr || EngineContextIsRegistered(g, shareContext);
    if (shareOk && slot < ENGINE_MAX_CONTEXTS) {
        context = static_cast<EngineContext*>(EngineCalloc(1, sizeof(EngineContext)));
    }
    if (context != nullptr) {
        context->gaussianKernelExtent = g->gaussianKernelExtent;
        context->callsBeforeRecovery = g->callsBeforeRecovery;
        context->tolerance = ToleranceFromQuality(g->flatteningQuality);
        // Set before EngineContextInit, which already allocates a handle for the default paint
        // through this context.
        context->contextId = shareContext != nullptr ? shareContext->contextId : slot;
        if (EngineContextInit(context, shareContext, parts)) {
            // The slot is filled after set-up has succeeded, so the registry does not hold a
            // half-built context. On failure EngineContextInit has already undone its own work and
            // just the record is left to free.
            g->contexts[slot] = context;
            ++g->contextCount;
            context->slot = slot;
        } else {
            EngineFree(context);
            context = nullptr;
        }
    }
    EngineMutexUnlock(&g->mutex);
    return context;
}

static void SetIdentity(float m[9]) {
    // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix.
    for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

// Longest Gaussian kernel scratch; the blur cuts longer kernels to the scratch length, so a huge
// configured extent gives a long but bounded kernel instead of an unbounded allocation.
static const double kKernelScratchMaxBase = 65534.0;

// Length of the Gaussian kernel scratch: the smallest odd number above
// n = trunc(round(2 * extent) * 128), n at most kKernelScratchMaxBase.
static uint32_t KernelScratchLength(float extent, int32_t maxStdDeviation) {
    // Extent 3 with deviation 128 gives 6 * 128 = 768, and so a length of 769. Extent 0.2 rounds
    // to 0 and still gives length 1. An extent so large that doubling it overflows to infinity is
    // caught by the upper cap, which gives 65535.
    double n = floor(static_cast<double>(roundf(2.0f * extent)) * maxStdDeviation);
    if (!(n >= 0.0)) n = 0.0;
    if (n > kKernelScratchMaxBase) n = kKernelScratchMaxBase;
    uint32_t base = static_cast<uint32_t>(n);
    return (base % 2 == 0) ? base + 1 : base + 2;
}

bool EngineContextInit(EngineContext* context, EngineContext* share, const EngineContextParts* parts) {
    // Headers first, so that EngineContextFree can undo a failure at any later step.
    context->parts = parts;
    context->rasterizer = nullptr;
    context->objects = nullptr;
    context->kernelScratchX = nullptr;
    context->kernelScratchY = nullptr;
    DynArrayClear(&context->scissorRects);
    DynArrayClear(&context->dashPattern);
    DynArrayClear(&context->flattenScratch);
    DynArrayClear(&context->strokerOutput.strokePoints);
    DynArrayClear(&context->strokerOutput.strokeRightPoints);
    DynArrayClear(&context->strokerOutput.strokeContourCounts);
    DynArrayClear(&context->dashEffective);
    for (uint32_t i = 0; i < PATH_SCRATCH_COUNT; ++i) DynArrayClear(&context->pathScratch[i]);

    context->matrixMode = VG_MATRIX_PATH_USER_TO_SURFACE;
    context->fillRule = VG_EVEN_ODD;
    context->clipPathFillRule = VG_EVEN_ODD;
    context->clipping = 0;
    context->imageQuality = VG_IMAGE_QUALITY_FASTER;
    context->renderingQuality = VG_RENDERING_QUALITY_BETTER;
    context->strokeBlendMode = VG_BLEND_SRC_OVER;
    context->fillBlendMode = VG_BLEND_SRC_OVER;
    context->imageMode = VG_DRAW_IMAGE_NORMAL;
    context->colorTransform = 0;
    static const float kIdentityColorTransform[8] = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        context->colorTransformValues[i] = kIdentityColorTransform[i];
        context->effectiveColorTransform[i] = kIdentityColorTransform[i];
    }
    context->lineWidth = 1.0f;
    context->startCapStyle = VG_CAP_BUTT;
    context->endCapStyle = VG_CAP_BUTT;
    context->joinStyle = VG_JOIN_MITER;
    context->miterLimit = 4.0f;
    context->dashPhase = 0.0f;
    context->dashPhaseReset = 0;
    for (int i = 0; i < 4; ++i) {
        context->tileFillColor[i] = 0.0f;
        context->clearColor[i] = 0.0f;
    }
    context->glyphOrigin[0] = 0.0f;
    context->glyphOrigin[1] = 0.0f;
    context->masking = 0;
    context->scissoring = 0;
    context->pixelLayout = VG_PIXEL_LAYOUT_UNKNOWN;
    context->screenLayout = VG_PIXEL_LAYOUT_UNKNOWN;
    context->filterFormatLinear = 0;
    context->filterFormatPremultiplied = 0;
    context->filterChannelMask = VG_RED | VG_GREEN | VG_BLUE | VG_ALPHA;
    context->maxScissorRects = 2147483647;
    context->maxDashCount = 2147483647;
    context->maxKernelSize = 255;
    context->maxSeparableKernelSize = 255;
    context->maxColorRampStops = 2147483647;
    // The sides, pixels and bytes agree: 23170 * 23170 = 536848900 pixels, and at 4 bytes each
    // 2147395600 bytes, just under 2^31 - 1. A side of 23171 would already exceed it, so the four
    // values have to change together.
    context->maxImageWidth = 23170;
    context->maxImageHeight = 23170;
    context->maxImagePixels = 536848900;
    context->maxImageBytes = 2147395600;
    context->maxFloat = FLT_MAX;
    context->maxGaussianStdDeviation = 128;
    context->error = VG_NO_ERROR;
    context->drawWorkLeft = ENGINE_DRAW_WORK_UNLIMITED;
    context->drawWorkBudget = ENGINE_DRAW_WORK_BASE;
    for (int m = 0; m < ENGINE_MATRIX_COUNT; ++m) {
        SetIdentity(context->matrices[m]);
        SetIdentity(context->matrixCaches[m].inverse);
        context->matrixCaches[m].scaleX = 1.0f;
        context->matrixCaches[m].scaleY = 1.0f;
        context->matrixCaches[m].flags = 0;
    }
    context->strokePaint = 0;
    context->fillPaint = 0;
    context->shareContext = nullptr;
    // Starts as changed, so the first use does not take earlier scissor results for current.
    context->scissorRectsChanged = 1;
    context->colorTransformHash =
        HashWords(reinterpret_cast<const uint32_t*>(context->effectiveColorTransform), 8);
    context->colorTransformIdentity = 1;
    // These four point into the context record itself, so the record cannot be moved or copied as
    // plain bytes. Index 0 has to agree with the matrixMode set above.
    context->currentMatrix = context->matrices[0];
    context->currentMatrixCache = &context->matrixCaches[0];
    context->currentScaleFactors = &context->matrixCaches[0].scaleX;
    context->currentMatrixFlags = &context->matrixCaches[0].flags;
    // Values that no draw produces, so the flattening cache never matches before the first draw.
    FlatteningParams* flattening = &context->flatteningParameters;
    flattening->toleranceSq = -1.0f;
    flattening->tolerance = -1.0f;
    flattening->twoSqrtTolerance = -1.0f;
    flattening->threeOverTolerance = -1.0f;
    flattening->twoSqrtThirdTolerance = -1.0f;
    flattening->twoCbrtThirdTolerance = -1.0f;
    flattening->tolerance64 = -1.0f;
    flattening->degenerateSampleCount = -1;
    // Derived from lineWidth and miterLimit, in this order: 1 and 4 give 0.5, then 2, then 4. They
    // must be recomputed whenever either source changes.
    context->halfLineWidth = context->lineWidth * 0.5f;
    context->halfWidthMiter = context->halfLineWidth * context->miterLimit;
    context->halfWidthMiterSquared = context->halfWidthMiter * context->halfWidthMiter;
    EngineMemset(&context->strokerState, 0, sizeof(context->strokerState));
    context->strokerState.pendingRestart = 1;
    context->dashTotal = 0.0f;
    context->drawGeometryPhase = 0;

    // Span fillers.
    parts->installSpanFillers(context);

    // Object table: shared, or new.
    if (share != nullptr) {
        context->shareContext = share;
        context->objects = share->objects;
        // The count belongs to the table, not to the partner context, so the table lives until the
        // last context using it is freed, whichever goes first.
        ++context->objects->sharingCount;
    } else {
        context->objects = ObjectTableCreate(context->callsBeforeRecovery);
        if (context->objects == nullptr) {
            EngineContextFree(context);
            return false;
        }
    }

    // Scratch arrays, reserved once and reused by every draw.
    bool ok = DynArrayReserve(&context->scissorRects, sizeof(int32_t), 16) &&
              DynArrayReserve(&context->dashPattern, sizeof(float), 8) &&
              DynArrayReserve(&context->strokerOutput.strokePoints, 8, 128) &&
              DynArrayReserve(&context->strokerOutput.strokeRightPoints, 8, 64) &&
              DynArrayReserve(&context->strokerOutput.strokeContourCounts, sizeof(uint32_t), 16) &&
              DynArrayReserve(&context->dashEffective, sizeof(float), 8);
    context->kernelScratchLength = KernelScratchLength(context->gaussianKernelExtent, context->maxGaussianStdDeviation);
    if (ok) {
        size_t bytes = static_cast<size_t>(context->kernelScratchLength) * sizeof(uint16_t);
        context->kernelScratchX = static_cast<uint16_t*>(EngineMalloc(bytes));
        // The second buffer is tried only if the first succeeded, so testing kernelScratchY covers
        // both. A first buffer left alone is freed by EngineContextFree.
        context->kernelScratchY = context->kernelScratchX ? static_cast<uint16_t*>(EngineMalloc(bytes)) : nullptr;
        ok = context->kernelScratchY != nullptr;
    }
    // Element sizes in bytes, one for each path scratch array; 64 elements are reserved in each.
    // The loop stops at the first failure.
    static const uint32_t kPathScratchSizes[PATH_SCRATCH_COUNT] = {1, 1, 2, 4, 4};
    for (uint32_t i = 0; ok && i < PATH_SCRATCH_COUNT; ++i) {
        ok = DynArrayReserve(&context->pathScratch[i], kPathScratchSizes[i], 64);
    }

    // Rasterizer.
    if (ok) ok = parts->createRasterizer(&context->rasterizer);

    // The context's own default paint, a record of its own (not from the pool).
    if (ok) {
        PaintObject* paint = static_cast<PaintObject*>(EngineCalloc(1, sizeof(PaintObject)));
        ok = paint != nullptr;
        if (ok) {
            PaintObjectInit(paint);
            context->defaultPaint = HandleAlloc(context, paint);
            if (context->defaultPaint == 0) {
                // A zero handle means the allocation failed. The paint is undone here because
                // EngineContextFree does not deal with the default paint.
                PaintObjectDestroy(paint);
                EngineFree(paint);
                ok = false;
            }
        }
    }
    if (!ok) {
        EngineContextFree(context);
        return false;
    }

    // Registered.
    context->tag = ENGINE_CONTEXT_TAG;
    // The creator's reference, dropped by EngineContextDestroy or EngineDone. It is set with the
    // tag as the last step, so a context that failed set-up has neither.
    context->refCount = 1;
    return true;
}

// ---- Context teardown ------------------------------------------------------------------------

void EngineContextDestroy(EngineContext* context) {
    EngineGlobals* g = &gEngineGlobals;
    if (!g->initialised) return;
    if (!EngineMutexLock(&g->mutex)) return;
    if (EngineContextIsRegistered(g, context)) {
        // Unregistered at once; freed when its last reference (binding, image surface) goes.
        context->tag = 0;
        // With the tag cleared, a second destroy or a new bind finds the context unregistered. If
        // it is bound now, the count falls from 2 to 1 and the binding's drop frees it later.
        EngineContextDropReference(g, context);
    }
    EngineMutexUnlock(&g->mutex);
}

void EngineContextRelease(EngineContext* context) {
    // The paint is found through its handle, so this must run before EngineContextFree gives up
    // the object table.
    if (context->objects != nullptr && context->defaultPaint != 0) {
        PaintObject* paint = static_cast<PaintObject*>(HandleObject(context, context->defaultPaint));
        if (paint != nullptr) {
            PaintObjectDestroy(paint);
            // The handle is released before the memory is freed: the table may be shared, and
            // other contexts could otherwise still reach the dead paint through it.
            HandleRelease(context, context->defaultPaint);
            EngineFree(paint);
        }
        context->defaultPaint = 0;
    }
    EngineContextFree(context);
}

void EngineContextFree(EngineContext* context) {
    // Frees what the context owns but not the record, which is left to the callers. It also serves
    // set-up that failed halfway, which is why EngineContextInit clears the array headers and
    // pointers before its first allocation.
    for (uint32_t i = PATH_SCRATCH_COUNT; i > 0; --i) DynArrayFree(&context->pathScratch[i - 1]);
    DynArrayFree(&context->dashEffective);
    DynArrayFree(&context->strokerOutput.strokeContourCounts);
    DynArrayFree(&context->strokerOutput.strokeRightPoints);
    DynArrayFree(&context->strokerOutput.strokePoints);
    DynArrayFree(&context->flattenScratch);
    DynArrayFree(&context->dashPattern);
    DynArrayFree(&context->scissorRects);
    if (context->objects != nullptr) {
        ObjectTable* table = context->objects;
        context->objects = nullptr;
        if (table->sharingCount > 0) --table->sharingCount;
        // The last context to leave destroys the table; until then the others go on using it.
        if (table->sharingCount == 0) ObjectTableDestroy(table);
    }
    EngineFree(context->kernelScratchY);
    EngineFree(context->kernelScratchX);
    context->kernelScratchX = nullptr;
    context->kernelScratchY = nullptr;
    if (context->rasterizer != nullptr) {
        context->parts->destroyRasterizer(context->rasterizer);
        context->rasterizer = nullptr;
    }
}

// ---- Binding -----------------------------------------------------------------------------------

void MakeCurrentSwap(EngineGlobals* globals, EngineContext* oldContext, DrawingSurface* oldSurface,
                     EngineContext* newContext, DrawingSurface* newSurface) {
    bool attachNew = false;
    if (newContext != nullptr) {
        // The scissor rectangles belong to the context: the surface's clipped forms are stale.
        newSurface->scissorListValid = 0;
        newSurface->scissorBandsValid = 0;
        // Rebinding the same surface, for example with another context, leaves its image content
        // where it is: neither the attach nor the detach below runs.
        attachNew = newSurface != oldSurface && newSurface->imageHandle != 0;
        // New references are taken before old ones are dropped. When a pair is bound again, the
        // counts go from 2 to 3 and back to 2, so neither object can reach zero on the way.
        ++newSurface->refCount;
        ++newContext->refCount;
    }
    // The old surface's content goes back into its image before any image content is brought
    // into the new surface: when both surfaces are made from one image, the new surface must
    // see what was drawn into the old one.
    if (oldContext != nullptr && oldSurface != newSurface && oldSurface->imageHandle != 0) {
        DrawingSurfaceDetachImage(globals, oldSurface);
    }
    if (attachNew) DrawingSurfaceAttachImage(globals, newSurface);
    if (oldContext != nullptr) {
        // The surface goes first: its last drop may release an image held by this context, which
        // the binding's reference keeps alive until the next line.
        DrawingSurfaceDropReference(globals, oldSurface);
        EngineContextDropReference(globals, oldContext);
    }
}

// Engine mutex held: the binding of another thread that holds the context or the surface.
static bool HeldByAnotherThread(EngineGlobals* g, const ThreadBinding* own, const EngineContext* context,
                                const DrawingSurface* surface) {
    for (uint32_t i = 0; i < ENGINE_MAX_THREADS; ++i) {
        const ThreadBinding* binding = &g->bindings[i];
        if (binding == own || binding->threadId == 0) continue;
        // Sharing either half is enough to refuse: a context or a surface can be current in one
        // thread at a time. The caller's own binding is skipped, so it can keep one half and
        // change the other.
        if (binding->context == context || binding->surface == surface) return true;
    }
    return false;
}

static ThreadBinding* FindBinding(EngineGlobals* g, EngineThreadId self) {
    for (uint32_t i = 0; i < ENGINE_MAX_THREADS; ++i) {
        // An unused slot has threadId 0, so a search for 0 finds a free slot; EngineMakeCurrent
        // uses it that way.
        if (g->bindings[i].threadId == self) return &g->bindings[i];
    }
    return nullptr;
}

VGboolean EngineMakeCurrent(EngineContext* context, DrawingSurface* surface) {
    EngineGlobals* g = &gEngineGlobals;
    if (!g->initialised) return VG_FALSE;
    // Both or neither: a context cannot be bound without a surface. Two nulls mean unbind, which
    // succeeds even for a thread that has no slot.
    if ((context == nullptr) != (surface == nullptr)) return VG_FALSE;
    if (!EngineMutexLock(&g->mutex)) return VG_FALSE;
    // The calling thread's copy is refreshed by its next lookup, whatever happens here.
    tBindingCache.epoch = 0;
    EngineThreadId self = EngineThreadSelf();
    ThreadBinding* binding = FindBinding(g, self);
    if (binding == nullptr) {
        if (context == nullptr) {
            EngineMutexUnlock(&g->mutex);
            return VG_TRUE;
        }
        binding = FindBinding(g, 0);
        // All ENGINE_MAX_THREADS slots belong to other threads, so this thread cannot bind.
        if (binding == nullptr) {
            EngineMutexUnlock(&g->mutex);
            return VG_FALSE;
        }
        // The slot stays with the thread after an unbind, and also when the checks below refuse
        // the pair; a later call finds it again by id.
        binding->threadId = self;
        SetBindingPair(binding, nullptr, nullptr);
    }
    VGboolean result = VG_TRUE;
    if (context == nullptr) {
        MakeCurrentSwap(g, binding->context, binding->surface, nullptr, nullptr);
        SetBindingPair(binding, nullptr, nullptr);
    } else {
        // The order matters: the surface pointer is looked up in the list before its tag is read,
        // so an unknown pointer is not dereferenced.
        bool ok = EngineContextIsRegistered(g, context) && DrawingSurfaceIsListed(g, surface) &&
                  surface->tag == SURFACE_TAG && !HeldByAnotherThread(g, binding, context, surface);
        if (ok && surface->imageHandle != 0) ok = DrawingSurfaceImageBindable(g, surface, context);
        if (ok) {
            MakeCurrentSwap(g, binding->context, binding->surface, context, surface);
            SetBindingPair(binding, context, surface);
        } else {
            // Nothing has been swapped at this point, so a refused bind leaves the thread's
            // earlier pair current.
            result = VG_FALSE;
        }
    }
    EngineMutexUnlock(&g->mutex);
    return result;
}

bool CurrentContextLookup(EngineContext** context, DrawingSurface** surface, bool lock) {
    EngineGlobals* g = &gEngineGlobals;
    *context = nullptr;
    *surface = nullptr;
    if (!g->initialised) return false;
    // Read before the lock and the binding: if the engine restarts in between, the copy carries
    // the older epoch and counts as stale, instead of passing an old pair off as current.
    uint64_t epoch = BindingLoadAcquire(&g->bindingEpoch);
    if (lock && !EngineMutexLock(&g->mutex)) return false;
    ThreadBinding* binding = FindBinding(g, EngineThreadSelf());
    BindingCache fresh = {epoch, binding, 0u, nullptr, nullptr, false};
    if (binding != nullptr) {
        // Read before the pair for the same reason: a pair that changes after this load is cached
        // under the older generation and is looked up again.
        fresh.generation = BindingLoadAcquire(&binding->generation);
        fresh.bound = binding->context != nullptr;
        if (binding->context != nullptr && binding->surface != nullptr) {
            fresh.context = binding->context;
            fresh.surface = binding->surface;
        }
    }
    if (lock) EngineMutexUnlock(&g->mutex);
    // A thread without a slot is cached too, with a null binding and generation 0, so the result
    // "nothing bound" is remembered as well.
    tBindingCache = fresh;
    *context = fresh.context;
    *surface = fresh.surface;
    return fresh.bound;
}
