// What every image filter of the engine shares: the working colour class chosen by the context's
// filter parameters, reading a source pixel into that class (one pixel, or whole pixels of any
// format with tiling), the two tables of pixel stores that
// write one result pixel into any image format under the channel mask, a tiled read of
// intermediate texels, and the masked copy of a temporary result into the destination.
//
// Filters work on 8-bit channel values (0..255) held in 32-bit integers; nothing here touches
// floating-point pixels. A value of a premultiplied class reaching a store has colour <= alpha.
#ifndef KARVANE_ENGINE_EXT_FILTER_FRAME_H
#define KARVANE_ENGINE_EXT_FILTER_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "engine/base/pixel_formats.h"
#include "engine/core/image.h"
#include "engine/pixel/texel_sampler.h"

// ---- Entry-point helpers -----------------------------------------------------------------------

// NaN gives 0, +-infinity gives +-3.4028235e38, any other value is returned unchanged.
float FilterSanitizeFloat(float value);

// The image a handle names when it is a valid image of the context (HandleType gives image);
// null otherwise.
ImageObject* FilterImageFromHandle(EngineContext* context, VGImage handle);

// The image a handle names, or null with VG_BAD_HANDLE_ERROR recorded.
ImageObject* FilterLookupImage(EngineContext* context, VGImage handle);

// Begins a filter call: false, with nothing recorded, unless a context and a drawing surface are
// bound to the thread; then looks up the destination, then the source image (skipped when
// srcImage is null, for filters without a source). At the first handle that is not an image of
// the context it records VG_BAD_HANDLE_ERROR and returns false.
bool FilterBeginCall(EngineContext** context, VGImage dst, VGImage src, ImageObject** dstImage,
                     ImageObject** srcImage);

// True for VG_TILE_FILL, VG_TILE_PAD, VG_TILE_REPEAT and VG_TILE_REFLECT.
bool FilterIsTilingMode(uint32_t tilingMode);

// True, with VG_IMAGE_IN_USE_ERROR recorded, when any of the images is bound as a drawing
// surface (src and other may be null for filters with fewer images).
bool FilterImagesInUse(EngineContext* context, const ImageObject* dst, const ImageObject* src,
                       const ImageObject* other = nullptr);

// ---- Working colour class and format -------------------------------------------------------------

// ColorClass of the filter arithmetic: 2 x VG_FILTER_FORMAT_LINEAR + VG_FILTER_FORMAT_PREMULTIPLIED.
uint32_t FilterWorkingClass(const EngineContext* context);

// The 32-bit, 8-bit-per-channel format of a channel order (PixelOrderKind) and a colour class:
// for ARGB order VG_sARGB_8888, VG_sARGB_8888_PRE, VG_lARGB_8888 or VG_lARGB_8888_PRE.
VGImageFormat FilterWorkingFormat(uint32_t orderKind, uint32_t colorClass);

// ColorClass of a format row; a format without alpha counts by its linear flag alone.
uint32_t FilterFormatClass(uint32_t formatIndex);

// Prepares a nearest-neighbour sampler without colour transform that reads src under the tiling
// mode and converts each texel to `workingFormat`; positions outside under VG_TILE_FILL read the
// context's VG_TILE_FILL_COLOR, clamped and packed in src's own texel form, so that it is
// converted like any texel of src.
TexelSampler FilterPrepareSampler(ImageSampler* sampler, ImageObject* src, uint32_t tilingMode,
                                  VGImageFormat workingFormat, const EngineContext* context);

// Pixel (x, y) of the sampler's image (a 32-bit image of ARGB channel order; sub-image offsets
// honoured, rows counted from the first stored row) converted from the image's class (the
// sampler's source flags) to the working class (its destination flags). The result is
// a << 24 | R << 16 | G << 8 | B. A premultiplied pixel with alpha 0 is returned unchanged.
uint32_t FilterFetchPixel(int32_t x, int32_t y, const ImageSampler* source);

// The same conversion on a word already read: from class `fromClass` to class `toClass`.
uint32_t FilterConvertArgb(uint32_t pixel, uint32_t fromClass, uint32_t toClass);

// ---- Whole-pixel reads with tiling -----------------------------------------------------------

// A texel index of any size mapped into [0, size) by the tiling mode (PAD, REPEAT or REFLECT), or
// -1 where the fill colour stands for it (VG_TILE_FILL or an unknown mode). Large indices are
// reduced here, so sampler positions built from the result can never overflow.
int32_t FilterTileIndex(int64_t index, int32_t size, uint32_t tilingMode);

// Reads whole pixels of any image format, nearest texel, as 32-bit ARGB-order words of one
// colour class; positions outside the image follow a tiling mode.
struct FilterPixelReader {
    ImageSampler sampler;
    TexelSampler sample;
    int32_t width;
    int32_t height;
    uint32_t tilingMode;
    uint32_t fill;  // the word for positions outside under VG_TILE_FILL
    bool direct;    // read by FilterFetchPixel instead of the sampler
};

// `workingFormat` is a 32-bit ARGB-order format naming the class of the words read. `fill` gives
// the word for positions outside under VG_TILE_FILL; when null it is the context's tile fill
// colour in the image's own texel form, converted like any texel of the image. With
// `directArgb`, 32-bit ARGB-order images with alpha are read and converted by FilterFetchPixel
// (which keeps a transparent premultiplied pixel bit for bit), every other image through its
// texel sampler.
void FilterPixelReaderInit(FilterPixelReader* reader, ImageObject* image, VGImageFormat workingFormat,
                           uint32_t tilingMode, const uint32_t* fill, bool directArgb, const EngineContext* context);

// FilterPixelRead for a position outside the image.
uint32_t FilterPixelReadOutside(FilterPixelReader* reader, int64_t x, int64_t y);

// Pixel (x, y) of the image, rows counted from the first stored row, tiled at its edges.
inline uint32_t FilterPixelRead(FilterPixelReader* reader, int64_t x, int64_t y) {
    if ((uint64_t)x >= (uint64_t)reader->width || (uint64_t)y >= (uint64_t)reader->height) {
        return FilterPixelReadOutside(reader, x, y);
    }
    if (reader->direct) return FilterFetchPixel((int32_t)x, (int32_t)y, &reader->sampler);
    reader->sampler.u = (int32_t)((uint32_t)x << 16) + 0x8000;
    reader->sampler.v = (int32_t)((uint32_t)y << 16) + 0x8000;
    return reader->sample(&reader->sampler);
}

// ---- Pixel stores --------------------------------------------------------------------------------

// Filled per pixel by a filter and handed to a store.
struct PixelStoreArgs {
    uint8_t* row;  // first byte of the destination row: pixels + (offsetY + y) * stride
    uint32_t shiftR, shiftG, shiftB, shiftA;  // channel positions of the destination format
    uint32_t formatFlags;  // PIXEL_FORMAT_FLAG_* of the destination format
    uint32_t channelMask;  // VG_FILTER_CHANNEL_MASK: VG_RED 8, VG_GREEN 4, VG_BLUE 2, VG_ALPHA 1
    uint32_t x;            // pixel index in the row: offsetX + x
    uint32_t r, g, b, a;   // result channels 0..255 in the store's source class
};

typedef void (*PixelStore)(PixelStoreArgs* args);

// Stores into 32-bit ARGB-order destinations with alpha, all four channels written without
// reading the destination; index destination class x 4 + source class.
extern const PixelStore (&StorePixelTable)[16];
// Stores into any format under the channel mask; index format index x 4 + source class. Rows of
// combinations that are not formats hold PixelStoreNoOp.
extern const PixelStore (&MaskedStorePixelTable)[PIXEL_FORMAT_COUNT * 4];

void PixelStoreNoOp(PixelStoreArgs* args);

// A destination image with the store chosen for it once per filter call.
struct FilterStoreTarget {
    PixelStore store;
    PixelStoreArgs args;
    uint8_t* pixels;  // root storage
    uint32_t stride;  // bytes per root row
    int32_t offsetX;
    int32_t offsetY;
};

// Chooses the store for writing values of `sourceClass` into dst: the unmasked table when dst is
// a 32-bit ARGB-order format with alpha and the mask is exactly 15, else the masked table.
void FilterStoreTargetInit(FilterStoreTarget* target, ImageObject* dst, uint32_t sourceClass, uint32_t channelMask);

// Writes (r, g, b, a) to pixel (x, y) of the target image (rows from the first stored row).
inline void FilterStorePixel(FilterStoreTarget* target, int32_t x, int32_t y, uint32_t r, uint32_t g, uint32_t b,
                             uint32_t a) {
    PixelStoreArgs* args = &target->args;
    args->row = target->pixels + (size_t)(target->offsetY + y) * target->stride;
    args->x = (uint32_t)(target->offsetX + x);
    args->r = r;
    args->g = g;
    args->b = b;
    args->a = a;
    target->store(args);
}

// Writes an ARGB word (a << 24 | R << 16 | G << 8 | B) to pixel (x, y) of the target image.
inline void FilterStoreArgb(FilterStoreTarget* target, int32_t x, int32_t y, uint32_t p) {
    FilterStorePixel(target, x, y, (p >> 16) & 255u, (p >> 8) & 255u, p & 255u, p >> 24);
}

// ---- Tiled reads of intermediate texels -------------------------------------------------------

struct TiledTexelSource {
    const int32_t* texels;  // width x height texels of four values (R, G, B, A), row after row
    uint32_t width;
    uint32_t height;
    uint8_t pow2;  // width and height both powers of two
    uint32_t log2Width;
    uint32_t log2Height;
    uint32_t tilingMode;  // VGTilingMode
    int32_t fillTexel[4];  // returned for rows outside under VG_TILE_FILL
};

// Fills pow2 and the logarithms from width and height.
void TiledTexelSourceSetSize(TiledTexelSource* source, const int32_t* texels, uint32_t width, uint32_t height);

// The first texel of row `row` tiled by the source's tiling mode; fillTexel when the row is
// outside under VG_TILE_FILL (or an unknown mode).
const int32_t* TiledTexelRow(const TiledTexelSource* source, int32_t row);

// The four values of texel (x, row), row tiled; x must lie in 0 .. width - 1.
void FetchTiledTexel(int32_t out[4], const TiledTexelSource* source, int32_t x, int32_t row);

// ---- Copy of a temporary result --------------------------------------------------------------

// Writes the whole of src (a whole, tightly packed 32-bit image no larger than dst) into dst at
// dst's sub-image offsets, honouring the channel mask.
void CopyImageMasked(const ImageObject* src, ImageObject* dst, uint32_t channelMask);

#endif  // KARVANE_ENGINE_EXT_FILTER_FRAME_H
