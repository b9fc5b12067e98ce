/*
 * Creates, resizes and frees the 32-bit pixel buffers that drawing goes into, each with an
 * optional byte mask, and can tie one to an image. The EngineSurface functions take the engine
 * mutex, and the DrawingSurface functions they call do no locking of their own. The surface list
 * in the engine globals decides whether a caller's pointer is still a surface; a nonzero tag
 * additionally means it has not been destroyed. A reference count keeps the record alive while
 * something still holds it. An image-backed surface either draws in the image's own storage or
 * keeps separate pixels, and attach and detach must alternate to move the picture between the two
 * row orders.
 */
#include "engine/core/drawing_surface.h"

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_formats.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "engine/core/rasterizer_record.h"

// The result is one of four ARGB 8888 formats, so a surface pixel is always 4 bytes.
// CreateFromImageLocked also compares an image's format with this result to decide whether the
// surface can use the image's storage directly.
uint32_t SurfaceFormatFor(bool linear, bool premultiplied) {
    if (premultiplied) return linear ? VG_lARGB_8888_PRE : VG_sARGB_8888_PRE;
    return linear ? VG_lARGB_8888 : VG_sARGB_8888;
}

static int32_t ClampDimension(int32_t value) {
    return value > SURFACE_MAX_DIMENSION ? SURFACE_MAX_DIMENSION : value;
}

// ---- Surface list ------------------------------------------------------------------------------

bool DrawingSurfaceIsListed(EngineGlobals* globals, const DrawingSurface* surface) {
    // Only addresses are compared and the surface is never read, so a pointer to a record that has
    // already been freed can be tested here. Callers do this before they look at the tag or any
    // other field.
    if (surface == nullptr) return false;
    DrawingSurface** list = DynArrayData<DrawingSurface*>(&globals->surfaces);
    for (uint32_t i = 0; i < globals->surfaces.count; ++i) {
        if (list[i] == surface) return true;
    }
    return false;
}

// On failure the surface is not in the list and still belongs to the caller, which has to free it.
static bool SurfaceListAppend(EngineGlobals* globals, DrawingSurface* surface) {
    if (DynArrayAppend(&globals->surfaces, sizeof(DrawingSurface*), &surface, SURFACE_LIST_GROWTH)) return true;
    // The list is shared by all surfaces, so the failure is passed on through the return value and
    // the mark is not left behind in the list.
    globals->surfaces.outOfMemory = 0;
    return false;
}

// Later entries move down one place, which keeps the order of the list. A surface that is not
// listed leaves it unchanged.
static void SurfaceListRemove(EngineGlobals* globals, DrawingSurface* surface) {
    DrawingSurface** list = DynArrayData<DrawingSurface*>(&globals->surfaces);
    for (uint32_t i = 0; i < globals->surfaces.count; ++i) {
        if (list[i] != surface) continue;
        for (uint32_t j = i + 1; j < globals->surfaces.count; ++j) list[j - 1] = list[j];
        --globals->surfaces.count;
        return;
    }
}

// ---- Record set-up and teardown ----------------------------------------------------------------

bool DrawingSurfaceInit(DrawingSurface* surface, uint32_t* pixels, uint8_t* maskPlane, int32_t width, int32_t height,
                        bool linear, bool premultiplied) {
    // Fills in a record around pixel and mask blocks that the caller has already obtained. It
    // neither allocates nor clears them, and maskPlane may be null for a surface without a mask.
    DynArrayClear(&surface->scissorRectList);
    DynArrayClear(&surface->scissorBands);
    DynArrayClear(&surface->clipEdges);
    DynArrayClear(&surface->clipVertices);
    bool ok = DynArrayReserve(&surface->scissorRectList, sizeof(ScissorRect), 1) &&
              DynArrayReserve(&surface->scissorBands, sizeof(ScissorRect), 1) &&
              DynArrayReserve(&surface->clipEdges, sizeof(RasterEdge), 1) &&
              DynArrayReserve(&surface->clipVertices, sizeof(SweepVertex), 1);
    // The pixel and mask pointers have not been stored yet, so on failure only the arrays are
    // released and both blocks remain the caller's to free.
    if (!ok) {
        DrawingSurfaceFree(surface);
        return false;
    }
    EngineMemset(surface->clipLevels, 0, sizeof(surface->clipLevels));
    surface->clipDepth = 0;
    surface->clipEmpty = 1;
    surface->pixels = pixels;
    surface->format = SurfaceFormatFor(linear, premultiplied);
    // Rows are packed without padding: a width of 10 gives a stride of 40 bytes.
    surface->stride = width * 4;
    surface->scissorListValid = 0;
    surface->scissorBandsValid = 0;
    surface->maskPlane = maskPlane;
    surface->width = width;
    surface->height = height;
    // Borrowed is the starting state, which suits a surface over image storage.
    // DrawingSurfaceAllocate sets this to 0 afterwards because it owns its pixels; without that,
    // the last release would not free them.
    surface->pixelsBorrowed = 1;
    surface->tag = SURFACE_TAG;
    // This one reference belongs to the creator and is given back by EngineSurfaceDestroy.
    surface->refCount = 1;
    return true;
}

// Releases just the four working arrays. The pixels, the mask and the record itself are left to
// the caller, since who owns the pixels depends on pixelsBorrowed.
void DrawingSurfaceFree(DrawingSurface* surface) {
    DynArrayFree(&surface->scissorRectList);
    DynArrayFree(&surface->scissorBands);
    DynArrayFree(&surface->clipVertices);
    DynArrayFree(&surface->clipEdges);
}

static uint8_t* AllocateMaskPlane(int32_t width, int32_t height) {
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t* mask = static_cast<uint8_t*>(EngineMalloc(bytes));
    // A mask byte of 255 leaves coverage as it is: MaskedCoverage(256, 255) computes 65408, adds
    // 255 and shifts down to 256. A new mask therefore hides nothing.
    if (mask != nullptr) EngineMemset(mask, 255, bytes);
    return mask;
}

// Returns a listed surface that owns its pixels, or null with everything undone. Sizes below 1 are
// refused, while sizes above SURFACE_MAX_DIMENSION are reduced to it, so the caller must read the
// real size back from the surface.
DrawingSurface* DrawingSurfaceAllocate(EngineGlobals* globals, int32_t width, int32_t height, bool linear,
                                       bool premultiplied, bool alphaMask) {
    if (width < 1 || height < 1) return nullptr;
    DrawingSurface* surface = static_cast<DrawingSurface*>(EngineCalloc(1, sizeof(DrawingSurface)));
    if (surface == nullptr) return nullptr;
    // The record enters the list before the large blocks are requested, so each later failure has
    // to take it out again before freeing it.
    if (!SurfaceListAppend(globals, surface)) {
        EngineFree(surface);
        return nullptr;
    }
    width = ClampDimension(width);
    height = ClampDimension(height);
    // Not cleared: the content is undefined until the caller clears or draws.
    size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    uint32_t* pixels = static_cast<uint32_t*>(EngineMalloc(pixelBytes));
    uint8_t* mask = nullptr;
    bool ok = pixels != nullptr;
    if (ok && alphaMask) {
        mask = AllocateMaskPlane(width, height);
        ok = mask != nullptr;
    }
    // The mask pointer may be null here for two reasons, but only the one where no mask was asked
    // for gets this far with ok still true.
    if (ok) ok = DrawingSurfaceInit(surface, pixels, mask, width, height, linear, premultiplied);
    if (!ok) {
        EngineFree(mask);
        EngineFree(pixels);
        SurfaceListRemove(globals, surface);
        EngineFree(surface);
        return nullptr;
    }
    surface->pixelsBorrowed = 0;
    surface->imageHandle = 0;
    surface->imageOwner = nullptr;
    return surface;
}

// ---- Image-backed surfaces ---------------------------------------------------------------------

// The image behind an image-backed surface, from the table of the context it was made in.
static ImageObject* SurfaceImage(EngineGlobals* globals, const DrawingSurface* surface, EngineContext** owner) {
    EngineContext* context = surface->imageOwner;
    // Without a recorded owner the context is searched for by handle. The owner is reported even
    // when the image lookup then fails, because DrawingSurfaceReleaseImage needs it to give back
    // the context's counts.
    if (context == nullptr) context = EngineContextOwnerOfHandle(globals, surface->imageHandle);
    if (owner != nullptr) *owner = context;
    if (context == nullptr) return nullptr;
    return static_cast<ImageObject*>(ObjectTableLookup(context->objects, surface->imageHandle));
}

// No pattern paint may use the storage: the root's usage is the image itself at most while the
// root is alive, and nothing once it has been destroyed.
static bool ImageStorageUnshared(const ImageObject* image) {
    // A child image has no storage of its own, so the usage that matters is counted on its root.
    const ImageObject* root = image->root != nullptr ? image->root : image;
    if (root->header.type == OBJECT_TYPE_IMAGE) return root->usage <= 1;
    return root->usage == 0;
}

// The image must belong to the very context given, not merely to one that shares its objects. The
// usage test is evaluated anew here and not remembered from creation, as a paint's use of the
// storage can change in between.
bool DrawingSurfaceImageBindable(EngineGlobals* globals, DrawingSurface* surface, EngineContext* context) {
    EngineContext* owner = nullptr;
    ImageObject* image = SurfaceImage(globals, surface, &owner);
    return image != nullptr && owner == context && ImageStorageUnshared(image);
}

// Swaps row i with row height-1-i of a 32-bit image, in place, for height/2 pairs.
static void ReverseImageRows(ImageObject* image) {
    uint8_t* base = image->root != nullptr ? image->root->pixels : image->pixels;
    base += static_cast<size_t>(image->offsetY) * image->stride + static_cast<size_t>(image->offsetX) * 4u;
    int32_t height = image->height;
    size_t words = static_cast<size_t>(image->width);
    // With a height of 5, rows 0 and 4 and then rows 1 and 3 change places, and row 2 stays.
    // Running the loop again restores the first order, which is why attach and detach can both use
    // it.
    for (int32_t i = 0; i < height / 2; ++i) {
        uint32_t* top = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(i) * image->stride);
        uint32_t* bottom = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(height - 1 - i) * image->stride);
        for (size_t x = 0; x < words; ++x) {
            uint32_t t = top[x];
            top[x] = bottom[x];
            bottom[x] = t;
        }
    }
}

static uint8_t* ImageStorage(const ImageObject* image) {
    return image->root != nullptr ? image->root->pixels : image->pixels;
}

// Surfaces store rows top-down and images bottom-up: the surface side of each copy starts at
// its last row with a negative stride.
static uint8_t* SurfaceLastRow(const DrawingSurface* surface) {
    // With height 3 and stride 40 this is byte 80. Walking on by -40 puts image row 0 at byte 80,
    // row 1 at 40 and row 2 at 0.
    return reinterpret_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(surface->height - 1) * surface->stride;
}

// Brings the image's picture into the surface's top-down order before drawing. It returns false,
// with nothing changed, when the image can't be found.
bool DrawingSurfaceAttachImage(EngineGlobals* globals, DrawingSurface* surface) {
    ImageObject* image = SurfaceImage(globals, surface, nullptr);
    if (image == nullptr) return false;
    if (surface->pixelsBorrowed) {
        // The surface and the image share the same memory, so there is nothing to copy and the
        // rows are turned over in place. Until the detach, the image's own storage is upside down.
        ReverseImageRows(image);
    } else {
        PixelCopyConvert(SurfaceLastRow(surface), static_cast<VGImageFormat>(surface->format), -surface->stride, 0, 0,
                         ImageStorage(image), static_cast<VGImageFormat>(image->format),
                         static_cast<int32_t>(image->stride), image->offsetX, image->offsetY,
                         static_cast<uint32_t>(image->width), static_cast<uint32_t>(image->height));
    }
    // Marks the image as taken while its surface is attached; DrawingSurfaceDetachImage clears the
    // mark.
    image->inUse = 1;
    return true;
}

// Reverses DrawingSurfaceAttachImage, and must run once for each successful attach. For shared
// storage a second call would turn the rows upside down again; for separate pixels it would
// overwrite the image with the surface's content.
void DrawingSurfaceDetachImage(EngineGlobals* globals, DrawingSurface* surface) {
    ImageObject* image = SurfaceImage(globals, surface, nullptr);
    if (image == nullptr) return;
    if (surface->pixelsBorrowed) {
        ReverseImageRows(image);
    } else {
        PixelCopyConvert(ImageStorage(image), static_cast<VGImageFormat>(image->format),
                         static_cast<int32_t>(image->stride), image->offsetX, image->offsetY, SurfaceLastRow(surface),
                         static_cast<VGImageFormat>(surface->format), -surface->stride, 0, 0,
                         static_cast<uint32_t>(surface->width), static_cast<uint32_t>(surface->height));
    }
    image->inUse = 0;
}

// Gives back the three counts that CreateFromImageLocked took: on the image, on the owner's object
// table and on the owner context.
void DrawingSurfaceReleaseImage(EngineGlobals* globals, DrawingSurface* surface) {
    EngineContext* owner = nullptr;
    ImageObject* image = SurfaceImage(globals, surface, &owner);
    if (owner == nullptr) return;
    // When the surface held the last reference, the handle is released first, while the object
    // still exists, then the storage and finally the object.
    if (image != nullptr && image->header.refCount > 0 && --image->header.refCount == 0) {
        HandleRelease(owner, surface->imageHandle);
        ImageObjectFreeStorage(image);
        EngineFree(image);
    }
    // The owner context's own share keeps the table alive: the count cannot reach 0 here.
    if (owner->objects != nullptr && owner->objects->sharingCount > 1) --owner->objects->sharingCount;
    surface->imageHandle = 0;
    surface->imageOwner = nullptr;
    // This comes last because dropping the reference may end the context, and the steps above
    // still need its handles and object table.
    EngineContextDropReference(globals, owner);
}

void DrawingSurfaceDropReference(EngineGlobals* globals, DrawingSurface* surface) {
    if (surface->refCount > 0) --surface->refCount;
    if (surface->refCount != 0) return;
    // The image is released while the record is intact, since its handle and owner are stored
    // there.
    if (surface->imageHandle != 0) DrawingSurfaceReleaseImage(globals, surface);
    SurfaceListRemove(globals, surface);
    DrawingSurfaceFree(surface);
    // Borrowed pixels are part of the image's storage and are not the surface's to free. The mask
    // is the surface's own in both cases.
    if (!surface->pixelsBorrowed) EngineFree(surface->pixels);
    EngineFree(surface->maskPlane);
    EngineFree(surface);
}

// ---- Private entry points ------------------------------------------------------------------

DrawingSurface* EngineSurfaceCreate(VGint width, VGint height, VGboolean linearColorSpace, VGboolean premultiplied,
                                    VGboolean alphaMask) {
    EngineGlobals* g = GetEngineGlobals();
    if (width < 1 || height < 1 || !g->initialised) return nullptr;
    if (!EngineMutexLock(&g->mutex)) return nullptr;
    DrawingSurface* surface =
        DrawingSurfaceAllocate(g, width, height, linearColorSpace != 0, premultiplied != 0, alphaMask != 0);
    EngineMutexUnlock(&g->mutex);
    return surface;
}

// Engine mutex held.
static DrawingSurface* CreateFromImageLocked(EngineGlobals* g, VGImage handle, bool alphaMask) {
    if (handle == 0) return nullptr;
    EngineContext* owner = EngineContextOwnerOfHandle(g, handle);
    if (owner == nullptr || HandleType(owner, handle) != OBJECT_TYPE_IMAGE) return nullptr;
    ImageObject* image = static_cast<ImageObject*>(HandleObject(owner, handle));
    if (image == nullptr || !ImageStorageUnshared(image)) return nullptr;
    // An oversized image is refused here, not reduced, because the surface must match it pixel for
    // pixel when the picture is copied or shared.
    if (image->width < 1 || image->height < 1 || image->width > SURFACE_MAX_DIMENSION ||
        image->height > SURFACE_MAX_DIMENSION) {
        return nullptr;
    }
    uint32_t flags = PixelFormatTable[PixelFormatIndex(image->format)].flags;
    bool linear = (flags & PIXEL_FORMAT_FLAG_LINEAR) != 0;
    bool premultiplied = (flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) != 0;
    DrawingSurface* surface = nullptr;
    // Only the four ARGB 8888 formats can pass. VG_sRGB_565, for example, is neither linear nor
    // premultiplied, so SurfaceFormatFor gives VG_sARGB_8888, the two differ, and the surface gets
    // its own pixels.
    if (image->format == SurfaceFormatFor(linear, premultiplied)) {
        // Same 32-bit format: the surface draws straight into the image's storage.
        surface = static_cast<DrawingSurface*>(EngineCalloc(1, sizeof(DrawingSurface)));
        if (surface == nullptr) return nullptr;
        if (!SurfaceListAppend(g, surface)) {
            EngineFree(surface);
            return nullptr;
        }
        uint8_t* mask = alphaMask ? AllocateMaskPlane(image->width, image->height) : nullptr;
        bool ok = !alphaMask || mask != nullptr;
        if (ok) {
            ok = DrawingSurfaceInit(surface, reinterpret_cast<uint32_t*>(ImageStorage(image)), mask, image->width,
                                    image->height, linear, premultiplied);
        }
        if (!ok) {
            EngineFree(mask);
            SurfaceListRemove(g, surface);
            EngineFree(surface);
            return nullptr;
        }
    } else {
        // Other formats: pixels of its own, filled from the image at bind and copied back at unbind.
        surface = DrawingSurfaceAllocate(g, image->width, image->height, linear, premultiplied, alphaMask);
        if (surface == nullptr) return nullptr;
    }
    // A nonzero handle is what marks a surface as image-backed: it blocks resizing, hides the
    // pixel pointer and makes the last release go through DrawingSurfaceReleaseImage.
    surface->imageHandle = handle;
    surface->imageOwner = owner;
    // Neither the image, nor its table, nor its context may go while the surface exists.
    ++image->header.refCount;
    ++owner->objects->sharingCount;
    ++owner->refCount;
    return surface;
}

DrawingSurface* EngineSurfaceCreateFromImage(VGImage image, VGboolean alphaMask) {
    EngineGlobals* g = GetEngineGlobals();
    if (!g->initialised) return nullptr;
    if (!EngineMutexLock(&g->mutex)) return nullptr;
    DrawingSurface* surface = CreateFromImageLocked(g, image, alphaMask != 0);
    EngineMutexUnlock(&g->mutex);
    return surface;
}

void EngineSurfaceDestroy(DrawingSurface* surface) {
    EngineGlobals* g = GetEngineGlobals();
    if (!g->initialised) return;
    if (!EngineMutexLock(&g->mutex)) return;
    // The list is searched first, because the tag may be read only once the pointer is known to be
    // a live record. The tag then makes a second destroy of a still bound surface do nothing, so
    // the binding's reference is not taken away.
    if (DrawingSurfaceIsListed(g, surface) && surface->tag == SURFACE_TAG) {
        // Unregistered at once; a bound surface lives on until its binding releases it.
        surface->tag = 0;
        DrawingSurfaceDropReference(g, surface);
    }
    EngineMutexUnlock(&g->mutex);
}

static bool BoundByAnotherThread(EngineGlobals* g, const DrawingSurface* surface) {
    EngineThreadId self = EngineThreadSelf();
    for (uint32_t i = 0; i < ENGINE_MAX_THREADS; ++i) {
        const ThreadBinding* binding = &g->bindings[i];
        // A threadId of 0 marks an unused slot. A binding of the calling thread doesn't count, so
        // a thread may resize the surface it has bound itself.
        if (binding->threadId != 0 && binding->threadId != self && binding->surface == surface) return true;
    }
    return false;
}

// Engine mutex held. Both new blocks are obtained before either old one is given up, so a
// failure leaves the surface exactly as it was.
static bool ResizeLocked(EngineGlobals* g, DrawingSurface* surface, int32_t width, int32_t height) {
    if (!DrawingSurfaceIsListed(g, surface) || surface->tag != SURFACE_TAG) return false;
    // Image-backed surfaces keep the size of their image, and borrowed pixels can't be replaced
    // here.
    if (surface->imageHandle != 0 || surface->pixelsBorrowed || BoundByAnotherThread(g, surface)) return false;
    width = ClampDimension(width);
    height = ClampDimension(height);
    size_t oldCount = static_cast<size_t>(surface->width) * static_cast<size_t>(surface->height);
    size_t newCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint32_t* pixels = surface->pixels;
    uint8_t* mask = surface->maskPlane;
    // Only the number of pixels decides whether new blocks are needed. Going from 200 x 100 to 100
    // x 200 keeps both blocks, as each size has 20000 pixels. Old pixels are never rearranged or
    // copied, so the picture must be drawn again after a resize.
    if (newCount != oldCount) {
        pixels = static_cast<uint32_t*>(EngineMalloc(newCount * 4u));
        if (pixels == nullptr) return false;
        if (surface->maskPlane != nullptr) {
            mask = static_cast<uint8_t*>(EngineMalloc(newCount));
            if (mask == nullptr) {
                EngineFree(pixels);
                return false;
            }
        }
    }
    // Nothing can fail from here on, so the mask may be overwritten even when it is still the old
    // block. It is reset to 255 on every successful resize, including one to the same size.
    if (mask != nullptr) EngineMemset(mask, 255, newCount);
    if (pixels != surface->pixels) EngineFree(surface->pixels);
    if (mask != surface->maskPlane) EngineFree(surface->maskPlane);
    surface->pixels = pixels;
    surface->maskPlane = mask;
    surface->width = width;
    surface->height = height;
    surface->stride = width * 4;
    // The stored scissor data was made for the old size and must not be taken as current.
    surface->scissorListValid = 0;
    surface->scissorBandsValid = 0;
    return true;
}

VGboolean EngineSurfaceResize(DrawingSurface* surface, VGint width, VGint height) {
    EngineGlobals* g = GetEngineGlobals();
    if (width < 1 || height < 1 || !g->initialised) return VG_FALSE;
    if (!EngineMutexLock(&g->mutex)) return VG_FALSE;
    bool ok = ResizeLocked(g, surface, width, height);
    EngineMutexUnlock(&g->mutex);
    return ok ? VG_TRUE : VG_FALSE;
}

// Answers for any listed surface (also one destroyed but still bound), under the mutex.
static bool LockListed(EngineGlobals* g, DrawingSurface* surface) {
    if (surface == nullptr || !g->initialised) return false;
    if (!EngineMutexLock(&g->mutex)) return false;
    // On success the mutex stays locked, and the caller must unlock it after reading the surface.
    // On failure it is not held.
    if (DrawingSurfaceIsListed(g, surface)) return true;
    EngineMutexUnlock(&g->mutex);
    return false;
}

VGint EngineSurfaceWidth(DrawingSurface* surface) {
    EngineGlobals* g = GetEngineGlobals();
    // A surface is at least 1 pixel wide and high, so 0 can't be confused with a real size.
    if (!LockListed(g, surface)) return 0;
    VGint width = surface->width;
    EngineMutexUnlock(&g->mutex);
    return width;
}

VGint EngineSurfaceHeight(DrawingSurface* surface) {
    EngineGlobals* g = GetEngineGlobals();
    if (!LockListed(g, surface)) return 0;
    VGint height = surface->height;
    EngineMutexUnlock(&g->mutex);
    return height;
}

VGImageFormat EngineSurfaceFormat(DrawingSurface* surface) {
    EngineGlobals* g = GetEngineGlobals();
    if (!LockListed(g, surface)) return static_cast<VGImageFormat>(0x7FFFFFFF);
    VGImageFormat format = static_cast<VGImageFormat>(surface->format);
    EngineMutexUnlock(&g->mutex);
    return format;
}

void* EngineSurfacePixels(DrawingSurface* surface) {
    EngineGlobals* g = GetEngineGlobals();
    if (!LockListed(g, surface)) return nullptr;
    // An image-backed surface's pixels are read through its image.
    void* pixels = surface->imageHandle != 0 ? nullptr : surface->pixels;
    EngineMutexUnlock(&g->mutex);
    // The pointer is used after the mutex is released. It holds until a resize changes the pixel
    // count or the last reference is dropped, so callers must fetch it again after a resize.
    return pixels;
}
