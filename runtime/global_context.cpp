#include "runtime/global_context.h"

#include <pthread.h>
#include <stdlib.h>

#include <hb.h>
#include <new>
#include <type_traits>

#include "engine/base/engine_utils.h"
#include "engine/core/engine_globals.h"
#include "runtime/surface.h"
#include "runtime/thread_context.h"
#include "svg/attributes.h"
#include "svg/length.h"
#include "svg/svg_alloc.h"

#ifndef VG_BUILD_CONFIGURATION_TVX
#define VG_BUILD_CONFIGURATION_TVX 0x2305
#endif

// No destructor may ever run on the global record: exit-time code still uses it.
static_assert(std::is_trivially_destructible<QuorGlobalContext>::value, "the global record must outlive every exit hook");

namespace {

// Zero-initialised before any code runs; trivially destructible, so it outlives every exit hook.
QuorGlobalContext gQuorGlobal;

// Serialises quorInit and quorDone (and the exit-time shutdown) with each other, so that two
// threads starting the library at once cannot both set up its record and locks. Statically
// initialised and never destroyed; per-thread calls never take it.
pthread_mutex_t gLifecycleMutex = PTHREAD_MUTEX_INITIALIZER;

class LifecycleLock {
public:
    LifecycleLock() : locked_(pthread_mutex_lock(&gLifecycleMutex) == 0) {}
    ~LifecycleLock() {
        if (locked_) pthread_mutex_unlock(&gLifecycleMutex);
    }

private:
    bool locked_;
};

void QuorAtExitDone() {
    gQuorGlobal.Done();
}

// Runs when the library is loaded: registers the exit-time shutdown, then sets the record up.
// One hook only: it runs before the static destructors of the libraries this one depends on,
// whose initialisers ran before this one.
struct LoadInitialiser {
    LoadInitialiser() {
        atexit(QuorAtExitDone);
        gQuorGlobal.InitAtLoad();
    }
};
LoadInitialiser gLoadInitialiser;

// Absolute font sizes xx-small to xx-large, in points.
const float kAbsoluteFontSizePoints[ABSOLUTE_FONT_SIZE_COUNT] = {6.75f, 7.5f, 10.0f, 12.0f, 13.5f, 18.0f, 24.0f};

}  // namespace

QuorGlobalContext* GetQuorGlobalContext() {
    return &gQuorGlobal;
}

void BuildAbsoluteFontSizes(float dpi) {
    LengthContext context = {dpi, 0.0f, 0.0f};
    for (uint32_t i = 0; i < ABSOLUTE_FONT_SIZE_COUNT; ++i) {
        Length points;
        points.Set(LENGTH_UNIT_PT, kAbsoluteFontSizePoints[i]);
        AbsoluteFontSizes[i].Set(LENGTH_UNIT_PX, points.ToUser(context));
    }
}

// ---- Life cycle -------------------------------------------------------------------------------

void QuorGlobalContext::InitAtLoad() {
    // The record is already zero; only what differs from zero is set here.
    ProbeEngineExtensions();
    ParseLanguageList(settings.languages, "en");
}

void QuorGlobalContext::ProbeEngineExtensions() {
    const char* extensions = reinterpret_cast<const char*>(vgGetString(VG_EXTENSIONS));
    if (extensions != nullptr) {
        EngineCapabilities* caps = &capabilities;
        caps->clipPath = WordListContains("VG_TVX_clip_path", extensions) ? 1u : 0u;
        caps->clipPathPush = reinterpret_cast<PFNVGCLIPPATHPUSHTVX>(EngineGetProcAddress("vgClipPathPushTVX"));
        caps->clipPathPop = reinterpret_cast<PFNVGCLIPPATHPOPTVX>(EngineGetProcAddress("vgClipPathPopTVX"));
        caps->clipPathClear = reinterpret_cast<PFNVGCLIPPATHCLEARTVX>(EngineGetProcAddress("vgClipPathClearTVX"));
        if (caps->clipPath == 0 || caps->clipPathPush == nullptr || caps->clipPathPop == nullptr ||
            caps->clipPathClear == nullptr) {
            caps->clipPath = 0;
            caps->clipPathPush = nullptr;
            caps->clipPathPop = nullptr;
            caps->clipPathClear = nullptr;
        }

        caps->mask = WordListContains("VG_TVX_mask", extensions) ? 1u : 0u;
        caps->maskFunction = EngineGetProcAddress("vgMaskTVX");
        if (caps->maskFunction == nullptr) caps->mask = 0;

        caps->filters = WordListContains("VG_TVX_filters", extensions) ? 1u : 0u;
        caps->colorMatrix = EngineGetProcAddress("vgColorMatrixTVX");
        caps->gaussianBlur = EngineGetProcAddress("vgGaussianBlurTVX");
        caps->lighting = EngineGetProcAddress("vgLightingTVX");
        caps->morphology = EngineGetProcAddress("vgMorphologyTVX");
        caps->turbulence = EngineGetProcAddress("vgTurbulenceTVX");
        caps->displacementMap = EngineGetProcAddress("vgDisplacementMapTVX");
        caps->composite = EngineGetProcAddress("vgCompositeTVX");
        if (caps->colorMatrix == nullptr && caps->gaussianBlur == nullptr && caps->lighting == nullptr &&
            caps->morphology == nullptr && caps->turbulence == nullptr && caps->displacementMap == nullptr &&
            caps->composite == nullptr) {
            caps->filters = 0;
        }
    }
    capabilities.maxCurrentThreads = static_cast<uint32_t>(EngineConfigGet(VG_CONFIG_MAX_CURRENT_THREADS_TVX));
    capabilities.maxSurfaceDimension = static_cast<uint32_t>(EngineConfigGet(VG_CONFIG_MAX_SURFACE_DIMENSION_TVX));
    settings.curvesQuality = EngineConfigGet(VG_CONFIG_FLATTENING_QUALITY_TVX);
}

uint32_t QuorGlobalContext::Init(uint32_t width, uint32_t height, float dpi) {
    LifecycleLock lifecycle;
    if (initialised) return QUOR_ERR_NONE;
    if (dpi != dpi) return QUOR_ERR_ILLEGAL_ARGUMENT;
    dpi = SanitizeFloat(dpi);
    if (width == 0 || height == 0 || !(dpi > 0.0f)) return QUOR_ERR_ILLEGAL_ARGUMENT;

    // Without either lock nothing could work later: report it and stay uninitialised.
    if (!MutexInit(&mutex)) return QUOR_ERR_OUT_OF_MEMORY;
    if (!EngineInit()) {
        MutexDestroy(&mutex);
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    ProbeEngineExtensions();
    BuildAbsoluteFontSizes(dpi);
    screen.width = width;
    screen.height = height;
    screen.dpi = dpi;
    // Fixed once here, before any thread shapes text.
    hb_language_get_default();
    ++generation;
    initialised = 1;
    return QUOR_ERR_NONE;
}

void QuorGlobalContext::Done() {
    LifecycleLock lifecycle;
    if (!initialised) return;
    // No other thread may be inside the library now, so the teardown runs even if the lock
    // cannot be taken: skipping it would leak every context, surface and document.
    uint32_t locked = MutexLock(&mutex);
    DestroyThreadContexts();
    if (locked) MutexUnlock(&mutex);
    MutexDestroy(&mutex);

    initialised = 0;
    SysMemset(&mutex, 0, sizeof(mutex));
    threadContexts = nullptr;
    threadContextCount = 0;
    screen.width = 0;
    screen.height = 0;
    screen.dpi = 0.0f;
    // The probed capabilities (limits, flags and pointers) are all cleared.
    SysMemset(&capabilities, 0, sizeof(capabilities));
    settings.curvesQuality = 0.0f;
    for (uint32_t i = 0; i < LANGUAGE_SLOT_COUNT; ++i) settings.languages[i][0] = '\0';
    resources.Init();
    ++generation;
}

void QuorGlobalContext::DestroyThreadContexts() {
    if (threadContexts != nullptr) {
        for (uint32_t i = 0; i < threadContextCount; ++i) {
            ThreadContext* context = threadContexts[i];
            if (context == nullptr) continue;
            context->~ThreadContext();
            SysFree(context);
            threadContexts[i] = nullptr;
        }
        SysFree(threadContexts);
        threadContexts = nullptr;
    }
    threadContextCount = 0;
    // The resource bytes are the caller's; only the records go.
    resources.Free();
    EngineDone();
}

// ---- Identification -----------------------------------------------------------------------------

const char* QuorGlobalContext::GetString(uint32_t id) {
    const VGubyte* text = nullptr;
    switch (id) {
        case QUOR_STRING_VENDOR:
            return "Tolvanix S.r.l.";
        case QUOR_STRING_VERSION:
            return "2.0.1 (Vell version)";
        case QUOR_STRING_BUILD_DEFINES:
            return "SVG_VELL SVG_LITTLE_ENDIAN SVG_MULTI_THREAD ";
        case QUOR_STRING_OPENVG_VERSION:
            text = vgGetString(VG_VERSION);
            break;
        case QUOR_STRING_OPENVG_RENDERER:
            text = vgGetString(VG_RENDERER);
            break;
        case QUOR_STRING_OPENVG_EXTENSIONS:
            text = vgGetString(VG_EXTENSIONS);
            break;
        case QUOR_STRING_OPENVG_CONFIGURATION:
            text = vgGetString(static_cast<VGStringID>(VG_BUILD_CONFIGURATION_TVX));
            break;
        default:
            break;
    }
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

int32_t QuorGlobalContext::MaxCurrentThreads() {
    return static_cast<int32_t>(EngineConfigGet(VG_CONFIG_MAX_CURRENT_THREADS_TVX));
}

int32_t QuorGlobalContext::SurfaceMaxDimension() {
    return static_cast<int32_t>(EngineConfigGet(VG_CONFIG_MAX_SURFACE_DIMENSION_TVX));
}
