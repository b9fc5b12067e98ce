// The image draw entry point: checks the image and hands it to the draw workers.
#include "engine/base/openvg.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "engine/raster/draw_setup.h"

extern "C" {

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
        RecoverMemory(context, true);
        ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
    }
}

}  // extern "C"
