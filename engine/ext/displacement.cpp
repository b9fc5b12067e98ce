/*
 * Fetches each destination pixel from a source position shifted by two channels of a map image, in
 * integer arithmetic once the scales are rounded. vgDisplacementMapTVX resolves the handles,
 * rejects bad arguments and hands sanitized scales to DisplacementMapWorker, which checks nothing
 * itself. For each pixel the worker reads the map, turns two channels into 16.16 offsets and lets
 * the source reader apply the tiling mode. The context supplies the working class, the fill colour
 * and the channel mask.
 */
#include "engine/ext/displacement.h"

#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/core/engine_globals.h"
#include "engine/ext/filter_frame.h"

// A scale of 1.5 becomes 98304. Saturation keeps the scale within about 32768 pixels, and
// DisplacementOffset yields at most half of it in either direction.
int32_t DisplacementScale(float scale) {
    return RoundFloatToInt32(scale * 65536.0f);
}

// With scale 65536 (1.0), value 0 gives -32768, 255 gives 32768 and 128 gives 128. No 8-bit value
// hits the midpoint 127.5, so mid grey still shifts by a tiny fraction.
int64_t DisplacementOffset(uint32_t value, int32_t scale) {
    // (value * 256 - 32640) / 65280 = value / 255 - 0.5; C++ division truncates toward zero.
    return ((int64_t)value * 256 - 32640) * (int64_t)scale / 65280;
}

// For i = 10, offset 32768 gives 720896 >> 16 = 11, but -32768 gives 655360 >> 16 = 10.
int64_t DisplacedIndex(int32_t i, int64_t offset) {
    // |offset| < 2^31, so the sum stays far inside 64 bits; the shift floors.
    return ((int64_t)i * 65536 + 32768 + offset) >> 16;
}

uint32_t DisplacementChannel(uint32_t argb, uint32_t channel) {
    switch (channel) {
        case VG_RED: return (argb >> 16) & 255u;
        case VG_GREEN: return (argb >> 8) & 255u;
        case VG_BLUE: return argb & 255u;
        default: return argb >> 24;
    }
}

void DisplacementMapWorker(ImageObject* dst, ImageObject* src, ImageObject* map, uint32_t tilingMode,
                           uint32_t xChannel, uint32_t yChannel, float scaleX, float scaleY, EngineContext* context) {
    // The entry point requires map and src to be of equal size, so these limits also keep (x, y)
    // inside the map.
    int32_t width = dst->width < src->width ? dst->width : src->width;
    int32_t height = dst->height < src->height ? dst->height : src->height;
    int32_t sx = DisplacementScale(scaleX);
    int32_t sy = DisplacementScale(scaleY);
    // The displacement channels are read in the filter working class, the moved pixels in the
    // destination's own class, in which they are stored.
    FilterPixelReader mapReader;
    FilterPixelReaderInit(&mapReader, map, FilterWorkingFormat(PIXEL_ORDER_ARGB, FilterWorkingClass(context)),
                          VG_TILE_PAD, nullptr, true, context);
    uint32_t dstClass = FilterFormatClass(PixelFormatIndex(dst->format));
    VGImageFormat sourceFormat = FilterWorkingFormat(PIXEL_ORDER_ARGB, dstClass);
    // The fill colour keeps the destination class's precision whatever the source's format.
    uint32_t fill = PackColor(context->tileFillColor, PixelFormatIndex(sourceFormat));
    FilterPixelReader sourceReader;
    FilterPixelReaderInit(&sourceReader, src, sourceFormat, tilingMode, &fill, true, context);
    FilterStoreTarget target;
    FilterStoreTargetInit(&target, dst, dstClass, context->filterChannelMask);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t m = FilterPixelRead(&mapReader, x, y);
            int64_t dx = DisplacementOffset(DisplacementChannel(m, xChannel), sx);
            int64_t dy = DisplacementOffset(DisplacementChannel(m, yChannel), sy);
            uint32_t p = FilterPixelRead(&sourceReader, DisplacedIndex(x, dx), DisplacedIndex(y, dy));
            FilterStoreArgb(&target, x, y, p);
        }
    }
}

namespace {

bool IsSingleChannel(uint32_t channel) {
    return channel == VG_RED || channel == VG_GREEN || channel == VG_BLUE || channel == VG_ALPHA;
}

}  // namespace

void vgDisplacementMapTVX(VGImage dstHandle, VGImage srcHandle, VGImage mapHandle, VGTilingMode tilingMode,
                          VGImageChannel xChannel, VGImageChannel yChannel, VGfloat scaleX,
                          VGfloat scaleY) {
    EngineContext* context = nullptr;
    ImageObject* dst = nullptr;
    ImageObject* src = nullptr;
    // Each failed check returns at once, so only the first problem is reported: handles, then
    // enums, images in use, overlap and size.
    if (!FilterBeginCall(&context, dstHandle, srcHandle, &dst, &src)) return;
    ImageObject* map = FilterLookupImage(context, mapHandle);
    if (map == nullptr) return;
    if (!FilterIsTilingMode((uint32_t)tilingMode) || !IsSingleChannel((uint32_t)xChannel) || !IsSingleChannel((uint32_t)yChannel)) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    if (FilterImagesInUse(context, dst, src, map)) return;
    // The worker writes dst while still reading src and map, so shared storage would feed moved
    // pixels back in. src and map may overlap, as both are only read.
    if (ImagesOverlap(src, dst) || ImagesOverlap(map, dst) || src->width != map->width ||
        src->height != map->height) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    DisplacementMapWorker(dst, src, map, (uint32_t)tilingMode, (uint32_t)xChannel, (uint32_t)yChannel,
                          FilterSanitizeFloat(scaleX), FilterSanitizeFloat(scaleY), context);
}
