// The OpenVG image entry points: creation, destruction, and vgDrawImage, which checks the image
// and hands it to the draw workers.
#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/base/pixel_formats.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "engine/raster/draw_setup.h"

extern "C" {

// Arguments are checked before anything is allocated, and every failure returns VG_INVALID_HANDLE.
VGImage vgCreateImage(VGImageFormat format, VGint width, VGint height, VGbitfield allowedQuality) {
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    if (!BoundPair(&context, &surface)) return VG_INVALID_HANDLE;
    if (!IsPixelFormat((uint32_t)format)) {
        ContextRecordError(context, VG_UNSUPPORTED_IMAGE_FORMAT_ERROR);
        return VG_INVALID_HANDLE;
    }
    // Both sizes must be at least 1 and within the context's limits. The quality is a mask of
    // three bits, so 1 to 7 covers each non-empty combination, while 0 and 8 are refused.
    if (width <= 0 || width > context->maxImageWidth || height <= 0 || height > context->maxImageHeight ||
        allowedQuality < 1 || allowedQuality > 7) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return VG_INVALID_HANDLE;
    }
    ImageObject* image = static_cast<ImageObject*>(EngineMalloc(sizeof(ImageObject)));
    if (image == nullptr) {
        ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
        return VG_INVALID_HANDLE;
    }
    // A failed set-up asks for memory back and tries once more on the same record. Only a second
    // failure frees the record and reports the shortage.
    if (!ImageObjectInit(image, (uint32_t)format, allowedQuality, 0, 0, width, height, 0, context)) {
        RecoverMemory(context, true);
        if (!ImageObjectInit(image, (uint32_t)format, allowedQuality, 0, 0, width, height, 0, context)) {
            EngineFree(image);
            ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
            return VG_INVALID_HANDLE;
        }
    }
    uint32_t handle = HandleAlloc(context, image);
    if (handle == 0) {
        // Without a handle nobody could reach the image, so its storage is freed first and then
        // the record that refers to it.
        ImageObjectFreeStorage(image);
        EngineFree(image);
        ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
        return VG_INVALID_HANDLE;
    }
    CountApiCall(context);
    return handle;
}

void vgDestroyImage(VGImage handle) {
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    if (!BoundPair(&context, &surface)) return;
    if (HandleType(context, handle) != OBJECT_TYPE_IMAGE) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return;
    }
    ImageObject* image = static_cast<ImageObject*>(HandleObject(context, handle));
    // usage is kept from going below 0; refCount alone decides whether the record is freed.
    if (image->usage > 0) image->usage--;
    // A paint that has the image as its pattern holds a reference of its own (see vgPaintPattern),
    // so a count above 1 leaves the record to that holder.
    if (image->header.refCount > 1) {
        image->header.refCount--;
        image->header.type = OBJECT_TYPE_NONE;  // still in use: the handle stops validating now
    } else {
        ImageObjectFree(image, context);
    }
    CountApiCall(context);
}


void vgDrawImage(VGImage handle) {
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    if (!BoundPair(&context, &surface)) return;
    if (HandleType(context, handle) != OBJECT_TYPE_IMAGE) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return;
    }
    ImageObject* image = static_cast<ImageObject*>(HandleObject(context, handle));
    if (image->inUse) {
        ContextRecordError(context, VG_IMAGE_IN_USE_ERROR);
        return;
    }
    EngineDrawLimitReset(context);
    if (DrawImageDispatch(context, surface, image)) {
        CountApiCall(context);
    } else {
        // Unlike vgDrawPath, this makes no second attempt: memory is recovered for later calls and
        // the failed draw is reported.
        RecoverMemory(context, true);
        ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
    }
}

}  // extern "C"
