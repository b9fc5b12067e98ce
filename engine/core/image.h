// Image objects: the engine's VGImage, a rectangle of pixels in one of the OpenVG image formats
// that owns its storage. Rows are stored bottom-up (row 0 is the bottom row), the opposite of
// drawing surfaces.
#ifndef KARVANE_ENGINE_CORE_IMAGE_H
#define KARVANE_ENGINE_CORE_IMAGE_H

#include <stdint.h>

#include "engine/base/engine_types.h"

// Format value that marks an image whose handle must no longer validate.
#define IMAGE_FORMAT_INVALID 0x7FFFFFFFu

struct ImageObject {
    ObjectHeader header;
    uint32_t format;          // VGImageFormat, or IMAGE_FORMAT_INVALID
    uint32_t allowedQuality;  // VG_IMAGE_QUALITY_* bits
    int32_t width;
    int32_t height;
    uint8_t* pixels;  // the root's storage
    uint32_t stride;  // bytes per row of the root's storage
    int32_t offsetX;
    int32_t offsetY;
    ImageObject* root;  // the image that owns the storage (itself for a root)
    uint32_t parent;    // always 0: no entry point creates child images
    DynArray children;  // ImageObject*; stays empty
    uint32_t pow2;      // both sides powers of two
    uint32_t log2Width;
    uint32_t log2Height;
    uint8_t inUse;   // bound as a drawing surface
    uint32_t usage;  // on a root: the image itself plus every paint retaining it
};

// Sets up a root image with zeroed pixels; false (nothing allocated) on out of memory.
bool ImageObjectInit(ImageObject* image, uint32_t format, uint32_t allowedQuality, int32_t x, int32_t y,
                     int32_t width, int32_t height, uint32_t parent, EngineContext* context);
// Frees the children array and, for a root, the pixels.
void ImageObjectFreeStorage(ImageObject* image);
// Releases the handle (when it has one), the storage and the record.
void ImageObjectFree(ImageObject* image, EngineContext* context);
// Root usage +1, root reference +1, image reference +1.
void ImageObjectRetain(ImageObject* image);
// The reverse of ImageObjectRetain; frees (handle, storage, record) whatever reaches 0.
void ImageObjectRelease(ImageObject* image, EngineContext* context);
// Same image, or shared storage with overlapping rectangles (touching edges do not overlap).
bool ImagesOverlap(const ImageObject* a, const ImageObject* b);
// The image's format has no alpha channel.
bool IsOpaqueFormat(const ImageObject* image);
// 4, 2 or 1 for whole-byte formats; 0 for the sub-byte formats and codes that are not formats.
uint32_t ImageFormatBytesPerPixel(uint32_t format);
// Bytes per row of an image of that format and width (sub-byte formats round up); 0 when the
// format is not an image format.
uint32_t ImageFormatRowBytes(uint32_t format, int32_t width);

#endif  // KARVANE_ENGINE_CORE_IMAGE_H
