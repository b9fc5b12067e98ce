// What the SVG layer needs of the runtime, as a record of its own: the screen, the engine's
// capabilities, the settings, the resource registry and the thread's fonts (filled by the
// runtime's ThreadContext, which derives from SvgHost), and the thread's log and its layer
// surfaces (provided by the runtime through the virtual functions). The SVG layer includes no
// runtime header; it sees its thread only as an SvgHost and its surfaces as opaque pointers.
#ifndef KARVANE_SVG_SVG_HOST_H
#define KARVANE_SVG_SVG_HOST_H

#include <stdint.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYSTEM_H

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "engine/ext/ext_lookup.h"
#include "svg/affine_matrix.h"
#include "svg/grow_array.h"

class FontFace;
class Surface;
class ViewportRect;

struct ScreenInfo {
    uint32_t width;   // pixels, non-zero once initialised
    uint32_t height;  // pixels, non-zero once initialised
    float dpi;        // above 0 once initialised
};

// What the engine offers, probed at load and at every quorInit.
struct EngineCapabilities {
    uint32_t maxCurrentThreads;    // also the capacity of the thread-context table
    uint32_t maxSurfaceDimension;  // pixels per side
    uint32_t clipPath;             // 1 when the clip-path extension and its three functions exist
    PFNVGCLIPPATHPUSHTVX clipPathPush;
    PFNVGCLIPPATHPOPTVX clipPathPop;
    PFNVGCLIPPATHCLEARTVX clipPathClear;
    uint32_t mask;  // 1 when the mask extension and its function exist
    EngineProc maskFunction;
    uint32_t filters;  // 1 when the filter extension and at least one filter function exist
    EngineProc colorMatrix;
    EngineProc gaussianBlur;
    EngineProc lighting;
    EngineProc morphology;
    EngineProc turbulence;
    EngineProc displacementMap;
    EngineProc composite;
};

#define LANGUAGE_SLOT_COUNT 8
#define LANGUAGE_SLOT_SIZE 22  // 21 characters and the NUL

struct LibrarySettings {
    float curvesQuality;  // mirror of the engine's flattening quality
    char languages[LANGUAGE_SLOT_COUNT][LANGUAGE_SLOT_SIZE];  // empty slot: starts with NUL
};

#define RESOURCE_ID_SIZE 128  // 127 characters and the NUL

struct ResourceRecord {
    char id[RESOURCE_ID_SIZE];  // NUL-padded
    const uint8_t* data;        // the caller's bytes, read in place until quorDone
    uint32_t size;
    uint32_t type;   // QUOR_RESOURCE_FONT or QUOR_RESOURCE_IMAGE
    uint32_t hints;  // QuorFontHint bits for fonts, 0 for images
};

typedef GrowArray<ResourceRecord> ResourceRegistry;

// What a group-opacity layer saves and restores around drawing into its own surface.
struct LayerBinding {
    int32_t format;      // the layer surface's pixel format
    Surface* layer;
    Surface* previous;   // the surface bound before
    int32_t savedScissoring;
    int32_t savedClipping;  // only meaningful with the clip-path extension
    AffineMatrix matrix;    // a copy of the caller's matrix
    int32_t x0, y0, x1, y1;  // the layer's rectangle in the parent's pixel space
};

class SvgHost {
public:
    const ::ScreenInfo* screen;
    const EngineCapabilities* capabilities;
    const LibrarySettings* settings;
    const ResourceRegistry* resources;
    EngineContext* engineContext;
    GrowArray<FontFace*> fonts;
    uint32_t fontsLoaded;
    FT_Library freeTypeLibrary;
    FT_MemoryRec_ freeTypeMemory;
    uint32_t freeTypeAllocationFailed;  // the note of FtMemTakeFailure (freeTypeMemory.user)

    const ::ScreenInfo* ScreenInfo() const { return screen; }
    const EngineCapabilities* Capabilities() const { return capabilities; }
    const LibrarySettings* Settings() const { return settings; }

    // The thread's log.
    virtual uint32_t LogWrite(const char* message, uint32_t level, bool header) = 0;
    virtual void LogFormatted(const char* message, const char* family, uint32_t weight, uint32_t stretch,
                              uint32_t style, uint32_t level) = 0;
    virtual void LogFreeTypeError(const char* message, const char* resourceId, uint32_t freeTypeError,
                                  uint32_t level) = 0;
    void LogFreeTypeError(const char* message, const ResourceRecord* resource, uint32_t freeTypeError,
                          uint32_t level) {
        LogFreeTypeError(message, resource != nullptr ? resource->id : "", freeTypeError, level);
    }

    // The bound surface and the layer surfaces of group opacity.
    virtual uint32_t BoundWidth() const = 0;
    virtual uint32_t BoundHeight() const = 0;
    virtual int32_t BoundFormat() const = 0;
    virtual uint32_t* ClipDepth() = 0;
    virtual float FitToMaxDimension(int32_t rect[4]) const = 0;
    virtual Surface* CreateLayerSurface(int32_t format, uint32_t width, uint32_t height) = 0;
    virtual uint32_t BindForLayer(LayerBinding* binding, Surface* layer, const int32_t origin[2],
                                  const AffineMatrix* matrix) = 0;
    virtual void RestoreLayer(const LayerBinding* binding) = 0;
    virtual void ReleaseSurface(Surface* surface) = 0;
    // A surface's size in pixels, its viewport and its image.
    virtual uint32_t SurfaceWidth(const Surface* surface) const = 0;
    virtual uint32_t SurfaceHeight(const Surface* surface) const = 0;
    virtual const ViewportRect* SurfaceViewport(const Surface* surface) const = 0;
    virtual VGImage SurfaceImage(const Surface* surface) const = 0;  // a layer's image

protected:
    SvgHost();
    ~SvgHost() {}
};

#endif  // KARVANE_SVG_SVG_HOST_H
