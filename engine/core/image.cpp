// Image objects (their entry points are in engine/api/image_api.cpp).
#include "engine/core/image.h"

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_formats.h"
#include "engine/core/engine_globals.h"
#include "engine/core/objects.h"
#include "engine/geometry/geometry_helpers.h"

// The handle goes first, while the record is still alive: HandleRelease empties its table slot and
// writes 0 into the record's handle field.
void ImageObjectFree(ImageObject* image, EngineContext* context) {
    if (image->header.handle != 0) HandleRelease(context, image->header.handle);
    ImageObjectFreeStorage(image);
    EngineFree(image);
}

// The low four bits select the size once the whole code has passed IsPixelFormat; the higher bits
// do not affect it.
uint32_t ImageFormatBytesPerPixel(uint32_t format) {
    if (!IsPixelFormat(format)) return 0;
    uint32_t base = format & 15u;
    if (base <= 2 || (base >= 7 && base <= 9)) return 4;
    if (base >= 3 && base <= 5) return 2;
    if (base == 6 || base == 10 || base == 11) return 1;
    return 0;
}

// Sub-byte rows end on a whole byte: ten 1-bit pixels take (10 + 7) / 8 = 2 bytes, five 4-bit
// pixels (5 + 1) / 2 = 3.
uint32_t ImageFormatRowBytes(uint32_t format, int32_t width) {
    if (!IsPixelFormat(format) || width <= 0) return 0;
    uint32_t base = format & 15u;
    if (base == VG_BW_1 || base == VG_A_1) return ((uint32_t)width + 7) / 8;
    if (base == VG_A_4) return ((uint32_t)width + 1) / 2;
    return ImageFormatBytesPerPixel(format) * (uint32_t)width;
}

bool ImageObjectInit(ImageObject* image, uint32_t format, uint32_t allowedQuality, int32_t x, int32_t y,
                     int32_t width, int32_t height, uint32_t parent, EngineContext* context) {
    (void)x;
    (void)y;
    (void)parent;
    (void)context;
    EngineMemset(image, 0, sizeof(*image));
    image->header.type = OBJECT_TYPE_IMAGE;
    image->header.allocatedType = OBJECT_TYPE_IMAGE;
    image->header.refCount = 1;
    image->format = format;
    image->allowedQuality = allowedQuality;
    image->width = width;
    image->height = height;
    image->stride = ImageFormatRowBytes(format, width);
    // Multiplied in 64 bits so that large sides cannot wrap. A negative height counts as 0, and an
    // empty image still requests one byte, so a null result means failure.
    uint64_t bytes = (uint64_t)image->stride * (uint64_t)(height > 0 ? height : 0);
    image->pixels = static_cast<uint8_t*>(EngineCalloc(bytes ? bytes : 1, 1));
    if (image->pixels == nullptr) return false;
    if (!DynArrayReserve(&image->children, sizeof(ImageObject*), 1)) {
        EngineFree(image->pixels);
        image->pixels = nullptr;
        DynArrayClear(&image->children);
        return false;
    }
    // Being its own root is what makes ImageObjectFreeStorage free the pixels.
    image->root = image;
    image->usage = 1;
    uint32_t w = (uint32_t)width;
    uint32_t h = (uint32_t)height;
    // Clearing the lowest set bit leaves 0 for a power of two: 64 & 63 is 0, but 48 & 47 is 32.
    image->pow2 = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    if (image->pow2) {
        image->log2Width = LowestSetBit(w);
        image->log2Height = LowestSetBit(h);
    }
    return true;
}

void ImageObjectFreeStorage(ImageObject* image) {
    DynArrayFree(&image->children);
    // A null root occurs when initialisation stopped before the root was set.
    if (image->root == image || image->root == nullptr) EngineFree(image->pixels);
    image->pixels = nullptr;
}

// For a root both reference increments hit the same counter, so a new image goes from 1 reference
// to 3, and its usage from 1 to 2.
void ImageObjectRetain(ImageObject* image) {
    ImageObject* root = image->root;
    root->usage++;
    root->header.refCount++;
    image->header.refCount++;
}

void ImageObjectRelease(ImageObject* image, EngineContext* context) {
    ImageObject* root = image->root;
    bool same = root == image;
    if (root->usage > 0) root->usage--;
    if (root->header.refCount > 0 && --root->header.refCount == 0) {
        ImageObjectFree(root, context);
        // Here the image was the root just freed, so the second decrement would touch released
        // memory.
        if (same) return;
    }
    if (image->header.refCount > 0 && --image->header.refCount == 0) ImageObjectFree(image, context);
}

bool ImagesOverlap(const ImageObject* a, const ImageObject* b) {
    if (a == b) return true;
    if (a->pixels != b->pixels) return false;
    // Offsets place both rectangles in the shared storage's coordinates.
    DeviceBox boxA = {a->offsetX, a->offsetY, a->offsetX + a->width, a->offsetY + a->height};
    DeviceBox boxB = {b->offsetX, b->offsetY, b->offsetX + b->width, b->offsetY + b->height};
    return BoxOverlaps(&boxA, &boxB);
}

bool IsOpaqueFormat(const ImageObject* image) {
    return FormatInMask(FormatMaskNoAlpha, PixelFormatIndex(image->format));
}
