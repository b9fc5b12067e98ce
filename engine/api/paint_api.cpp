// The OpenVG paint entry points: creation, destruction, the context's fill and stroke paints,
// vgSetColor and vgPaintPattern.
#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "engine/core/paint.h"

namespace {

bool IsPaintHandle(EngineContext* context, VGPaint handle) {
    return HandleType(context, handle) == OBJECT_TYPE_PAINT;
}

}  // namespace

extern "C" {

VGPaint vgCreatePaint(void) {
    EngineContext* context = BoundContext();
    if (context == nullptr) return VG_INVALID_HANDLE;
    PaintObject* paint = nullptr;
    VGPaint handle = VG_INVALID_HANDLE;
    // One retry follows memory recovery, as for images and paths; a second failure is final.
    if (!PaintObjectAllocate(&paint, &handle, context)) {
        RecoverMemory(context, true);
        if (!PaintObjectAllocate(&paint, &handle, context)) {
            ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
            return VG_INVALID_HANDLE;
        }
    }
    CountApiCall(context);
    return handle;
}

void vgDestroyPaint(VGPaint handle) {
    EngineContext* context = BoundContext();
    if (context == nullptr) return;
    // The context's own default paint is not the application's to destroy.
    if (!IsPaintHandle(context, handle) || handle == context->defaultPaint) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return;
    }
    PaintObject* paint = PaintFromHandle(context, handle);
    // A count above 1 means something besides the application still refers to the paint. Giving up
    // one reference then leaves the record alive for that holder.
    if (paint->header.refCount > 1) {
        paint->header.type = OBJECT_TYPE_NONE;  // still installed: the handle stops validating now
        paint->header.refCount--;
    } else {
        PaintObjectDropReference(context, paint);
    }
    CountApiCall(context);
}

void vgSetPaint(VGPaint handle, VGbitfield paintModes) {
    EngineContext* context = BoundContext();
    if (context == nullptr) return;
    // The mask is made of VG_STROKE_PATH (1) and VG_FILL_PATH (2), so 3 sets both paints at once
    // and anything outside 1 to 3 is refused.
    if (paintModes < 1 || paintModes > 3) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    // Handle 0 skips the type check and is passed on; any other value must name a valid paint.
    if (handle != 0 && !IsPaintHandle(context, handle)) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return;
    }
    SetContextPaint(context, handle, paintModes);
}

VGPaint vgGetPaint(VGPaintMode paintMode) {
    EngineContext* context = BoundContext();
    if (context == nullptr) return VG_INVALID_HANDLE;
    // One mode at a time: both bits together, legal in vgSetPaint, are an error here.
    if (paintMode == VG_STROKE_PATH) return context->strokePaint;
    if (paintMode == VG_FILL_PATH) return context->fillPaint;
    ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
    return VG_INVALID_HANDLE;
}

void vgSetColor(VGPaint handle, VGuint rgba) {
    EngineContext* context = BoundContext();
    if (context == nullptr) return;
    if (!IsPaintHandle(context, handle)) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return;
    }
    PaintSetColorBytes(PaintFromHandle(context, handle), rgba);
}

void vgPaintPattern(VGPaint handle, VGImage pattern) {
    EngineContext* context = BoundContext();
    if (context == nullptr) return;
    if (!IsPaintHandle(context, handle)) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return;
    }
    // Handle 0 stands for no pattern: it becomes the null image below and ends with the old one
    // released.
    if (pattern != 0 && HandleType(context, pattern) != OBJECT_TYPE_IMAGE) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return;
    }
    ImageObject* newImage = pattern != 0 ? static_cast<ImageObject*>(HandleObject(context, pattern)) : nullptr;
    // Checked before anything changes, so a refused image leaves the old pattern in place.
    if (newImage != nullptr && newImage->inUse) {
        ContextRecordError(context, VG_IMAGE_IN_USE_ERROR);
        return;
    }
    PaintObject* paint = PaintFromHandle(context, handle);
    // The old pattern is fetched without a type check, because vgDestroyImage clears the type of
    // an image that this paint still holds.
    ImageObject* oldImage =
        paint->pattern != 0 ? static_cast<ImageObject*>(HandleObject(context, paint->pattern)) : nullptr;
    // Setting the same image again stops here, before any reference count moves.
    if (newImage == oldImage) return;
    // The paint holds one reference to its pattern, which keeps the image's record alive after
    // vgDestroyImage. The new image is retained before the old one is given up, and the stored
    // handle changes last.
    if (newImage != nullptr) ImageObjectRetain(newImage);
    if (oldImage != nullptr) ImageObjectRelease(oldImage, context);
    paint->pattern = pattern;
}

}  // extern "C"
