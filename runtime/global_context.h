// The library's one process-wide record: initialisation state, screen, engine capabilities,
// settings, the library mutex, the table of thread contexts and the resource registry, with the
// implementation of every exported entry (QuorGlobalContext::X for quorX).
//
// The record has no constructor and no destructor: it is zero-initialised before any code runs
// and stays valid until the very end of the process, so the exit-time shutdown (and any call
// made from another library's static destructor) never touches a destroyed object.
#ifndef KARVANE_RUNTIME_GLOBAL_CONTEXT_H
#define KARVANE_RUNTIME_GLOBAL_CONTEXT_H

#include <stdint.h>

#include "engine/base/openvg.h"
#include "karvane_svg.h"
#include "runtime/mutex.h"
#include "svg/grow_array.h"
#include "svg/svg_host.h"

class ThreadContext;
class AspectRatio;
class ViewportRect;

struct QuorGlobalContext {
    uint32_t initialised;
    ScreenInfo screen;
    EngineCapabilities capabilities;
    LibrarySettings settings;
    Mutex mutex;
    ThreadContext** threadContexts;  // capacity capabilities.maxCurrentThreads; NULL until first use
    uint32_t threadContextCount;     // contexts created since quorInit (never decreases before quorDone)
    ResourceRegistry resources;
    // Raised at every quorInit and quorDone; a thread's mark of its own context is valid only
    // for the generation it was made in (see AcquireThreadContext).
    uint64_t generation;

    // ---- Life cycle -------------------------------------------------------------------------
    // Load-time set-up: probe the engine, language list "en".
    void InitAtLoad();
    uint32_t Init(uint32_t width, uint32_t height, float dpi);
    void Done();
    void ProbeEngineExtensions();
    // Library mutex held: destroys every thread context and the registry, shuts the engine down.
    void DestroyThreadContexts();

    // ---- Thread contexts --------------------------------------------------------------------
    // The calling thread's context, created on first use; NULL when the table is full or memory
    // or the lock failed.
    ThreadContext* AcquireThreadContext();
    // The first two steps of every per-thread entry: NULL with *failure = 1 (not initialised)
    // or 4 (no context for this thread).
    ThreadContext* EnterThread(uint32_t* failure);

    // ---- Entries ----------------------------------------------------------------------------
    uint32_t GetLastError();
    uint32_t ConfigSet(uint32_t id, float value);
    float ConfigGet(uint32_t id);
    uint32_t LanguageSet(const char* languages);
    uint32_t ResourceSet(const char* id, const void* data, uint32_t size, uint32_t type, uint32_t hints);
    ResourceRecord* FindResource(const char* id, uint32_t type);
    static const char* GetString(uint32_t id);
    static int32_t MaxCurrentThreads();
    static int32_t SurfaceMaxDimension();

    uint32_t LogBufferSet(char* buffer, uint32_t capacity, uint32_t mask);
    uint32_t LogPrint(const char* message, uint32_t level);
    uint32_t LogBufferInfo(uint32_t info[4]);

    uint32_t SurfaceCreate(uint32_t width, uint32_t height);
    uint32_t SurfaceDestroy(uint32_t surface);
    uint32_t SurfaceResize(uint32_t surface, uint32_t width, uint32_t height);
    uint32_t SurfaceWidth(uint32_t surface);
    uint32_t SurfaceHeight(uint32_t surface);
    const void* SurfacePixels(uint32_t surface);
    uint32_t SurfaceCopy(uint32_t surface, void* destination, uint32_t redBlueSwap, uint32_t dilateEdges);
    uint32_t SurfaceViewportGet(uint32_t surface, float viewport[4]);
    uint32_t SurfaceViewportSet(uint32_t surface, const float viewport[4]);
    uint32_t SurfaceClear(uint32_t surface, float red, float green, float blue, float alpha);

    uint32_t DocCreate(const char* text);
    uint32_t DocDestroy(uint32_t document);
    float DocWidth(uint32_t document);
    float DocHeight(uint32_t document);
    uint32_t DocViewportGet(uint32_t document, float viewport[4]);
    uint32_t DocViewportSet(uint32_t document, const float viewport[4]);
    uint32_t DocViewportAlignmentGet(uint32_t document, uint32_t values[2]);
    uint32_t DocViewportAlignmentSet(uint32_t document, const uint32_t values[2]);
    uint32_t DocDraw(uint32_t document, uint32_t surface, uint32_t quality);
    uint32_t PointMap(uint32_t document, uint32_t surface, float x, float y, float destination[2]);

    uint32_t PackingBegin(uint32_t maxDimension, uint32_t border, uint32_t pow2Bins, float scale);
    uint32_t PackingAdd(uint32_t document, uint32_t explodeGroups, float scale, uint32_t info[2]);
    uint32_t PackingEnd(uint32_t performPacking);
    int32_t PackingBinsCount();
    uint32_t PackingBinInfo(uint32_t bin, uint32_t info[3]);
    const QuorPackedRect* PackingBinRects(uint32_t bin);
    uint32_t PackingDraw(uint32_t bin, uint32_t firstRect, uint32_t rectCount, uint32_t surface, uint32_t quality);
    uint32_t PackingRectsDraw(const QuorPackedRect* rects, uint32_t count, uint32_t surface, uint32_t quality);
};

// The one global context.
QuorGlobalContext* GetQuorGlobalContext();

// Writes the seven absolute font sizes (6.75, 7.5, 10, 12, 13.5, 18 and 24 pt) as pixels at dpi.
void BuildAbsoluteFontSizes(float dpi);

// Fills the eight language slots from a ';'-separated list (each tag cut to 21 characters).
void ParseLanguageList(char slots[LANGUAGE_SLOT_COUNT][LANGUAGE_SLOT_SIZE], const char* text);

#endif  // KARVANE_RUNTIME_GLOBAL_CONTEXT_H
