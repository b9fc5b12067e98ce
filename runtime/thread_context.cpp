#include "runtime/thread_context.h"

#include <new>

#include "engine/api/engine_contexts.h"
#include "engine/core/engine_globals.h"
#include "runtime/surface.h"
#include "svg/svg_alloc.h"

#include "svg/document.h"
#include "svg/font_match.h"

namespace {

const uint32_t kInitialHandleCapacity = 16;

// Each thread's mark of its own context. Thread ids of exited threads are reused by new
// threads, so the table is never searched by id: a thread has a context exactly when its own
// mark points at one made in the current generation (quorInit to quorDone).
struct ThreadMark {
    ThreadContext* context;
    uint64_t generation;
    // The generation in which this thread last failed to get a context (0: never). Until it has
    // one, its quorGetLastError answers 4 instead of making one to answer 0.
    uint64_t failedGeneration;
};
thread_local ThreadMark tThreadMark = {nullptr, 0, 0};

}  // namespace

// ---- Construction and teardown ------------------------------------------------------------------

ThreadContext::ThreadContext()
    : initialised(0),
      ownerThread(),
      lastError(0),
      logBuffer(nullptr),
      logUsed(0),
      logCapacity(0),
      logMask(0),
      boundSurface(nullptr),
      dummySurface(nullptr) {
    handles.entries.Init();
    handles.freeSlots.Init();
    packingState.Clear();
}

ThreadContext::~ThreadContext() {
    if (initialised) {
        Teardown();
        initialised = 0;
    }
}

uint32_t ThreadContext::Init(pthread_t owner, const ::ScreenInfo* screenInfo,
                             const EngineCapabilities* engineCapabilities, const LibrarySettings* librarySettings,
                             const ResourceRegistry* registry) {
    if (!handles.entries.Reserve(kInitialHandleCapacity) || !handles.freeSlots.Reserve(kInitialHandleCapacity)) {
        Teardown();
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    // Slot 0 is reserved, so no valid handle is 0.
    handles.entries.data[0].object = nullptr;
    handles.entries.data[0].kind = 0;
    handles.entries.count = 1;
    if (packingState.Init() != QUOR_ERR_NONE) {
        Teardown();
        return QUOR_ERR_OUT_OF_MEMORY;
    }

    ownerThread = owner;
    screen = screenInfo;
    capabilities = engineCapabilities;
    settings = librarySettings;
    resources = registry;
    lastError = 0;
    logBuffer = nullptr;
    logUsed = 0;
    logCapacity = 0;
    logMask = 0;
    fontsLoaded = 0;
    freeTypeLibrary = nullptr;

    uint32_t code = InitEngine();
    if (code != QUOR_ERR_NONE) {
        Teardown();
        return code;
    }
    initialised = 1;
    return QUOR_ERR_NONE;
}

uint32_t ThreadContext::InitEngine() {
    engineContext = EngineContextCreate(nullptr);
    if (engineContext == nullptr) return QUOR_ERR_OUT_OF_MEMORY;
    uint32_t code = QUOR_ERR_NONE;
    dummySurface = CreateSurface(1, 1, &code);
    return code;
}

void ThreadContext::DestroyObject(void* object, uint32_t kind) {
    if (kind == HANDLE_KIND_SURFACE) {
        Surface* surface = static_cast<Surface*>(object);
        surface->~Surface();
        SysFree(surface);
        return;
    }
    delete static_cast<Document*>(object);  // the class's own delete frees through the wrappers
}

void ThreadContext::Teardown() {
    // The calling thread (the owner, or the one running quorDone) lets go of its engine binding
    // first, so that no engine call below acts through some other thread's context; the engine
    // frees what the destroyed context still owns.
    if (engineContext != nullptr) EngineMakeCurrent(nullptr, nullptr);
    boundSurface = nullptr;

    // Faces go before the FreeType library they were opened with, and before the engine
    // context that owns their glyph paths.
    UnloadFontResources(this);

    if (engineContext != nullptr) {
        EngineContextDestroy(engineContext);
        engineContext = nullptr;
    }

    // Documents and surfaces; the internal surface is among them.
    for (uint32_t slot = 1; slot < handles.entries.count; ++slot) {
        HandleEntry* entry = &handles.entries.data[slot];
        if (entry->object == nullptr) continue;
        void* object = entry->object;
        entry->object = nullptr;
        DestroyObject(object, entry->kind);
    }
    dummySurface = nullptr;
    handles.entries.Free();
    handles.freeSlots.Free();
    packingState.Free();
}

// ---- Handles ------------------------------------------------------------------------------------

uint32_t ThreadContext::AllocateHandle(void* object, uint32_t kind) {
    GrowArray<HandleEntry>* entries = &handles.entries;
    GrowArray<uint32_t>* freeSlots = &handles.freeSlots;
    if (freeSlots->count > 0) {
        uint32_t slot = freeSlots->data[--freeSlots->count];
        entries->data[slot].object = object;
        entries->data[slot].kind = kind;
        return slot * 2 + kind;
    }
    // Slots above 2^31 - 1 would not fit a handle.
    if (entries->count >= 0x7FFFFFFFu) return 0;
    HandleEntry entry = {object, kind};
    if (!entries->Append(entry)) {
        entries->TakeError();
        return 0;
    }
    return (entries->count - 1) * 2 + kind;
}

void ThreadContext::ReleaseHandle(uint32_t handle) {
    uint32_t slot = handle >> 1;
    if (slot == 0 || slot >= handles.entries.count) return;
    HandleEntry* entry = &handles.entries.data[slot];
    // A slot listed twice would later be handed to two objects at once.
    if (entry->object == nullptr || entry->kind != (handle & 1u)) return;
    entry->object = nullptr;
    // A slot that cannot be put on the free list is never reused; the table stays consistent.
    handles.freeSlots.Append(slot);
    handles.freeSlots.TakeError();
}

void* ThreadContext::LookupHandle(uint32_t handle, uint32_t kind) const {
    if (handle == 0 || (handle & 1u) != kind) return nullptr;
    uint32_t slot = handle >> 1;
    if (slot >= handles.entries.count) return nullptr;
    if (kind == HANDLE_KIND_SURFACE && slot == 1) return nullptr;
    const HandleEntry* entry = &handles.entries.data[slot];
    if (entry->object == nullptr || entry->kind != kind) return nullptr;
    return entry->object;
}

Surface* ThreadContext::LookupSurface(uint32_t handle) const {
    return static_cast<Surface*>(LookupHandle(handle, HANDLE_KIND_SURFACE));
}

Document* ThreadContext::LookupDocument(uint32_t handle) const {
    return static_cast<Document*>(LookupHandle(handle, HANDLE_KIND_DOCUMENT));
}

// ---- Finding the calling thread's context -------------------------------------------------------

ThreadContext* QuorGlobalContext::AcquireThreadContext() {
    // The generation changes only in quorInit and quorDone, which run while no other thread is
    // inside the library, so the mark can be read without the lock.
    if (tThreadMark.context != nullptr && tThreadMark.generation == generation) return tThreadMark.context;

    if (!MutexLock(&mutex)) return nullptr;
    ThreadContext* result = nullptr;
    uint32_t capacity = capabilities.maxCurrentThreads;
    if (threadContexts == nullptr && capacity > 0) {
        threadContexts = static_cast<ThreadContext**>(SysCalloc(capacity, sizeof(ThreadContext*)));
    }
    // Contexts are never removed before quorDone: exited threads keep counting toward the limit.
    if (threadContexts != nullptr && threadContextCount < capacity) {
        void* memory = SysMalloc(sizeof(ThreadContext));
        if (memory != nullptr) {
            ThreadContext* context = new (memory) ThreadContext();
            if (context->Init(ThreadSelf(), &screen, &capabilities, &settings, &resources) == QUOR_ERR_NONE) {
                threadContexts[threadContextCount++] = context;
                tThreadMark.context = context;
                tThreadMark.generation = generation;
                result = context;
            } else {
                context->~ThreadContext();
                SysFree(memory);
            }
        }
    }
    MutexUnlock(&mutex);
    tThreadMark.failedGeneration = result == nullptr ? generation : 0;
    return result;
}

ThreadContext* QuorGlobalContext::EnterThread(uint32_t* failure) {
    if (!initialised) {
        *failure = QUOR_ERR_NOT_INITIALISED;
        return nullptr;
    }
    ThreadContext* context = AcquireThreadContext();
    if (context == nullptr) {
        *failure = QUOR_ERR_OUT_OF_MEMORY;
        return nullptr;
    }
    *failure = QUOR_ERR_NONE;
    return context;
}

uint32_t QuorGlobalContext::GetLastError() {
    // A thread whose last attempt to get a context failed has nowhere its code was recorded:
    // it keeps reading 4 until one of its other calls gets it a context.
    bool hasContext = tThreadMark.context != nullptr && tThreadMark.generation == generation;
    if (initialised && !hasContext && tThreadMark.failedGeneration == generation) return QUOR_ERR_OUT_OF_MEMORY;
    uint32_t failure = 0;
    ThreadContext* context = EnterThread(&failure);
    if (context == nullptr) return failure;
    return context->LastError();
}
