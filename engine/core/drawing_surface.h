// Drawing surfaces: the engine's render targets (32-bit ARGB pixels stored top-down, an optional
// 8-bit mask plane, the scissor caches of the bound context and the clip-path stack), and the
// private surface entries of the runtime.
#ifndef KARVANE_ENGINE_CORE_DRAWING_SURFACE_H
#define KARVANE_ENGINE_CORE_DRAWING_SURFACE_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"

struct EngineGlobals;

#define SURFACE_TAG 7u
#define SURFACE_MAX_DIMENSION 4096
#define SURFACE_MAX_CLIP_LEVELS 30
#define SURFACE_LIST_GROWTH 32

// One level of the clip-path stack; its records follow those of the level below in both arrays.
struct ClipLevel {
    uint32_t fillRule;  // VG_EVEN_ODD or VG_NON_ZERO
    uint32_t edgeCount;
    uint32_t vertexCount;
};

struct DrawingSurface {
    uint32_t tag;       // SURFACE_TAG while registered
    uint32_t refCount;  // creator + bindings
    uint8_t pixelsBorrowed;  // pixels belong to an image
    int32_t width;
    int32_t height;
    uint32_t* pixels;  // rows top-down, 0xAARRGGBB
    int32_t stride;    // width * 4
    uint32_t format;   // VG_sARGB_8888, VG_sARGB_8888_PRE, VG_lARGB_8888 or VG_lARGB_8888_PRE
    uint8_t* maskPlane;
    DynArray scissorRectList;  // ScissorRect
    DynArray scissorBands;     // ScissorRect
    int32_t scissorBounds[4];  // x0, y0, x1, y1
    uint8_t scissorListValid;
    uint8_t scissorBandsValid;
    VGImage imageHandle;  // image behind an image-backed surface, else 0
    ClipLevel clipLevels[SURFACE_MAX_CLIP_LEVELS];
    uint32_t clipDepth;
    uint8_t clipEmpty;
    DynArray clipEdges;     // RasterEdge, level after level
    DynArray clipVertices;  // SweepVertex, level after level
    // Context whose table holds the image behind an image-backed surface (it holds a reference
    // on that context). Kept so that release finds the very context it took references on,
    // even after context slots and ids have been reused.
    EngineContext* imageOwner;
};

// Surface format from the two flags: linear and premultiplied.
uint32_t SurfaceFormatFor(bool linear, bool premultiplied);

// ---- Private entry points ------------------------------------------------------------------
DrawingSurface* EngineSurfaceCreate(VGint width, VGint height, VGboolean linearColorSpace, VGboolean premultiplied,
                                    VGboolean alphaMask);
DrawingSurface* EngineSurfaceCreateFromImage(VGImage image, VGboolean alphaMask);
void EngineSurfaceDestroy(DrawingSurface* surface);
VGboolean EngineSurfaceResize(DrawingSurface* surface, VGint width, VGint height);
VGint EngineSurfaceWidth(DrawingSurface* surface);
VGint EngineSurfaceHeight(DrawingSurface* surface);
VGImageFormat EngineSurfaceFormat(DrawingSurface* surface);
void* EngineSurfacePixels(DrawingSurface* surface);

// ---- Internal operations (engine mutex held) -----------------------------------------------
DrawingSurface* DrawingSurfaceAllocate(EngineGlobals* globals, int32_t width, int32_t height, bool linear,
                                       bool premultiplied, bool alphaMask);
bool DrawingSurfaceInit(DrawingSurface* surface, uint32_t* pixels, uint8_t* maskPlane, int32_t width, int32_t height,
                        bool linear, bool premultiplied);
void DrawingSurfaceFree(DrawingSurface* surface);
void DrawingSurfaceReleaseImage(EngineGlobals* globals, DrawingSurface* surface);

// True when the pointer is in the surface list (never dereferenced first).
bool DrawingSurfaceIsListed(EngineGlobals* globals, const DrawingSurface* surface);
// Drops one reference; at zero frees the surface (image released, removed from the list,
// arrays, pixels unless borrowed, mask plane, record).
void DrawingSurfaceDropReference(EngineGlobals* globals, DrawingSurface* surface);

// Image-backed surfaces at bind and unbind: make the image's content visible in the surface
// (rows reversed; copied for own pixels, reversed in place for shared ones) and mark the image
// in use, or the reverse. Return false when the image cannot be found.
bool DrawingSurfaceAttachImage(EngineGlobals* globals, DrawingSurface* surface);
void DrawingSurfaceDetachImage(EngineGlobals* globals, DrawingSurface* surface);
// For binding: the image of an image-backed surface may be bound in `context` (its owner is
// this very context and no pattern paint uses its storage).
bool DrawingSurfaceImageBindable(EngineGlobals* globals, DrawingSurface* surface, EngineContext* context);

#endif  // KARVANE_ENGINE_CORE_DRAWING_SURFACE_H
