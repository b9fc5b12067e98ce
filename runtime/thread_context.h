// Per-thread contexts: everything one calling thread owns (last error, log buffer, engine
// context, handle table of surfaces and documents, loaded fonts), and the operations behind the
// per-thread entries. A context is touched only by its own thread (and by quorDone).
#ifndef KARVANE_RUNTIME_THREAD_CONTEXT_H
#define KARVANE_RUNTIME_THREAD_CONTEXT_H

#include <pthread.h>
#include <stdint.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYSTEM_H
#include FT_MODULE_H

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "runtime/global_context.h"
#include "runtime/packing.h"
#include "svg/affine_matrix.h"
#include "svg/grow_array.h"
#include "svg/length.h"

class Document;
class FontFace;
class Surface;

typedef QuorPackedRect PackedRect;

enum HandleKind : uint32_t {
    HANDLE_KIND_SURFACE = 0,   // even handles
    HANDLE_KIND_DOCUMENT = 1,  // odd handles
};

struct HandleEntry {
    void* object;  // NULL for a free slot
    uint32_t kind;
};

// Handle = slot * 2 + kind. Slot 0 is never used (no valid handle is 0); slot 1 holds the
// thread's internal 1x1 surface.
struct HandleTable {
    GrowArray<HandleEntry> entries;
    GrowArray<uint32_t> freeSlots;  // released slots; the last one is reused first
};

// A calling thread's context; to the SVG layer, its SvgHost.
class ThreadContext final : public SvgHost {
public:
    uint32_t initialised;
    pthread_t ownerThread;
    uint32_t lastError;
    char* logBuffer;       // the caller's memory, never freed here
    uint32_t logUsed;      // bytes in use including the NUL; 1 when empty, 0 without a buffer
    uint32_t logCapacity;  // 0 without a buffer
    uint32_t logMask;
    Surface* boundSurface;  // never a freed surface
    HandleTable handles;
    Surface* dummySurface;  // slot 1, handle 2
    PackingState packingState;

    ThreadContext();
    ~ThreadContext();

    // ---- Set-up and teardown ------------------------------------------------------------------
    uint32_t Init(pthread_t owner, const ::ScreenInfo* screenInfo, const EngineCapabilities* engineCapabilities,
                  const LibrarySettings* librarySettings, const ResourceRegistry* registry);
    uint32_t InitEngine();
    // Releases everything the context owns; safe on a partly set-up context.
    void Teardown();

    uint32_t IsInitialised() const { return initialised; }
    pthread_t OwnerThread() const { return ownerThread; }
    uint32_t LastError() const { return lastError; }
    void SetLastError(uint32_t code) { lastError = code; }

    // ---- Handles ------------------------------------------------------------------------------
    // The new handle, 0 when the table cannot grow.
    uint32_t AllocateHandle(void* object, uint32_t kind);
    // Frees the slot for reuse (last released, first reused). The object is the caller's. A free
    // slot, or a handle of the other kind, is left alone.
    void ReleaseHandle(uint32_t handle);
    // The live object of that kind behind the handle, or NULL (the caller reports 2). Handle 2,
    // the internal surface, is never valid.
    void* LookupHandle(uint32_t handle, uint32_t kind) const;
    Surface* LookupSurface(uint32_t handle) const;
    Document* LookupDocument(uint32_t handle) const;

    // ---- Logging ------------------------------------------------------------------------------
    void SetLogBuffer(char* buffer, uint32_t capacity, uint32_t mask);
    void PrintLog(const char* message, uint32_t level);
    void GetLogBufferInfo(uint32_t info[4]) const;
    // Appends one line (with "[<letter>] " when header is set), cut to fit. 1 when the whole
    // message fitted or nothing was to be written, 0 when it was cut or dropped.
    uint32_t LogWrite(const char* message, uint32_t level, bool header) override;
    // The message, then the line "family, weight, stretch, style" without header.
    void LogFormatted(const char* message, const char* family, uint32_t weight, uint32_t stretch, uint32_t style,
                      uint32_t level) override;
    // The message, then the line "resource id, FreeType's text for the error" without header.
    void LogFreeTypeError(const char* message, const char* resourceId, uint32_t freeTypeError, uint32_t level) override;
    using SvgHost::LogFreeTypeError;

    // ---- Surfaces -----------------------------------------------------------------------------
    Surface* CreateSurface(uint32_t width, uint32_t height, uint32_t* code);
    uint32_t DestroySurface(uint32_t handle);
    uint32_t ResizeSurface(uint32_t handle, uint32_t width, uint32_t height);
    uint32_t GetSurfaceWidth(uint32_t handle, uint32_t* code);
    uint32_t GetSurfaceHeight(uint32_t handle, uint32_t* code);
    const void* GetSurfacePixels(uint32_t handle, uint32_t* code);
    uint32_t CopySurface(uint32_t handle, void* destination, bool redBlueSwap, bool dilate);
    uint32_t GetSurfaceViewport(uint32_t handle, float viewport[4]);
    uint32_t SetSurfaceViewport(uint32_t handle, const ViewportRect& viewport);
    uint32_t ClearSurface(uint32_t handle, float red, float green, float blue, float alpha);

    // ---- Binding ------------------------------------------------------------------------------
    // Makes the surface (NULL: none) current in the thread's engine context; 0, or 3 when the
    // engine refuses.
    uint32_t BindSurface(Surface* surface);
    uint32_t BoundWidth() const override;
    uint32_t BoundHeight() const override;
    int32_t BoundFormat() const override;
    // The bound surface's clip nesting counter, or a counter holding 0 when none is bound.
    uint32_t* ClipDepth() override;

    // ---- Layers for group opacity -------------------------------------------------------------
    float FitToMaxDimension(int32_t rect[4]) const override;
    Surface* CreateLayerSurface(int32_t format, uint32_t width, uint32_t height) override;
    Surface* CreateImageSurface(VGImage image, uint32_t ownsImage);
    uint32_t BindForLayer(LayerBinding* binding, Surface* layer, const int32_t origin[2], const AffineMatrix* matrix) override;
    void RestoreLayer(const LayerBinding* binding) override;
    void ReleaseSurface(Surface* surface) override;
    uint32_t SurfaceWidth(const Surface* surface) const override;
    uint32_t SurfaceHeight(const Surface* surface) const override;
    const ViewportRect* SurfaceViewport(const Surface* surface) const override;
    VGImage SurfaceImage(const Surface* surface) const override;

    // ---- Documents ----------------------------------------------------------------------------
    Document* CreateDocument(const char* text, uint32_t* code);
    uint32_t DestroyDocument(uint32_t handle);
    float GetDocumentWidth(uint32_t handle, uint32_t* code);
    float GetDocumentHeight(uint32_t handle, uint32_t* code);
    uint32_t GetDocumentViewport(uint32_t handle, float viewport[4]);
    uint32_t SetDocumentViewport(uint32_t handle, const ViewportRect& viewport);
    uint32_t GetDocumentAlignment(uint32_t handle, uint32_t values[2]);
    uint32_t SetDocumentAlignment(uint32_t handle, const AspectRatio& alignment);
    uint32_t DrawDocument(uint32_t document, uint32_t surface, uint32_t quality);
    uint32_t MapPoint(uint32_t document, uint32_t surface, const float point[2], float result[2]);

    // ---- Packing ------------------------------------------------------------------------------
    uint32_t PackingBegin(uint32_t maxDimension, uint32_t border, uint32_t pow2Bins, float scale);
    uint32_t PackingAdd(uint32_t document, uint32_t explodeGroups, float scale, uint32_t info[2]);
    uint32_t PackingEnd(uint32_t performPacking);
    int32_t GetPackingBinsCount(uint32_t* code);
    uint32_t GetPackingBinInfo(uint32_t bin, uint32_t info[3]);
    const PackedRect* GetPackingBinRects(uint32_t bin, uint32_t* code);
    uint32_t DrawPackingBin(uint32_t bin, uint32_t first, uint32_t count, uint32_t surface, uint32_t quality);
    uint32_t DrawPackedRectList(const PackedRect* rects, uint32_t count, uint32_t surface, uint32_t quality);
    // Draws the records in order into the bound surface; the first bad document handle (2) or
    // drawing error stops the run, the records before it stay drawn.
    uint32_t DrawPackedRects(const PackedRect* rects, uint32_t count, uint32_t quality);

private:
    // Puts an engine surface behind a new surface handle. NULL when drawing is NULL (its creation
    // failed) or when memory runs out; the engine surface is then destroyed, the image is not.
    Surface* AdoptDrawingSurface(DrawingSurface* drawing, VGImage image, uint32_t ownsImage);
    // Destroys a handle-table object of either kind (the slot is the caller's business).
    void DestroyObject(void* object, uint32_t kind);
    // When the surface is bound, binds the internal surface in its place (or nothing when the
    // engine refuses), so that the bound pointer never outlives the surface.
    void UnbindSurface(Surface* surface);
};

#endif  // KARVANE_RUNTIME_THREAD_CONTEXT_H
