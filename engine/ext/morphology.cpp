/*
 * Erodes or dilates an image by replacing each pixel, channel by channel, with the smallest or
 * largest value in a window around it. vgMorphologyTVX checks the call and MorphologyWorker copies
 * the source into a temporary 32-bit image. Without kernel axes, line passes rework that copy in
 * place, rows first and then columns, and the result is copied to the destination through the
 * channel mask. With axes, each window is sampled from the unchanged copy along the two given
 * directions and stored pixel by pixel. Positions outside the image count as a neutral value that
 * can't win a comparison.
 */
#include "engine/ext/morphology.h"

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/core/engine_globals.h"
#include "engine/ext/filter_frame.h"

// Treats the four bytes separately, so the channel order doesn't matter: 0x10FF2030 and 0x20801040
// give 0x10801030 for erode and 0x20FF2040 for dilate. Combining a value twice changes nothing,
// which LinePass relies on when its two parts overlap.
uint32_t MorphologyCombine(uint32_t x, uint32_t y, bool erode) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        uint32_t u = (x >> shift) & 255u;
        uint32_t v = (y >> shift) & 255u;
        uint32_t pick = erode ? (u < v ? u : v) : (u > v ? u : v);
        out |= pick << shift;
    }
    return out;
}

namespace {

// Running extremes over blocks of one window length (van Herk / Gil-Werman): every window of
// that length spans at most two blocks, so its extreme is the suffix extreme of the first block
// combined with the prefix extreme of the second, three combines per pixel whatever the radius.
template <bool Erode>
void LinePass(uint32_t* pixels, uint32_t count, uint32_t step, uint32_t radius, uint32_t neutral, uint32_t* line) {
    // With count 5 and radius 1 the window is 3, the padded length 7, and blocks start at 0, 3 and
    // 6. Pixel 1 then combines suffix[1], covering entries 1 and 2, with prefix[3], covering entry
    // 3: together these are pixels 0 to 2.
    uint32_t window = 2u * radius + 1u;
    size_t length = (size_t)count + 2u * radius;
    uint32_t* prefix = line + length;
    uint32_t* suffix = prefix + length;
    // The neutral entries at both ends stand in for samples outside the line.
    for (uint32_t i = 0; i < radius; ++i) {
        line[i] = neutral;
        line[radius + count + i] = neutral;
    }
    // The samples are copied out first, so the results can be written back over the same pixels.
    for (uint32_t i = 0; i < count; ++i) line[radius + i] = pixels[(size_t)i * step];
    for (size_t k = 0; k < length; ++k) {
        prefix[k] = (k % window == 0) ? line[k] : MorphologyCombine(prefix[k - 1], line[k], Erode);
    }
    for (size_t k = length; k-- > 0;) {
        // The last block may be shorter than the window; ending it at the last entry keeps
        // suffix[k + 1] inside the array.
        bool blockEnd = (k % window == window - 1u) || k == length - 1u;
        suffix[k] = blockEnd ? line[k] : MorphologyCombine(suffix[k + 1], line[k], Erode);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The window of pixel i spans padded entries i to i + 2 * radius, so the last pixel reads
        // exactly the last prefix entry.
        pixels[(size_t)i * step] = MorphologyCombine(suffix[i], prefix[i + window - 1u], Erode);
    }
}

}  // namespace

// Settles the erode flag once per line rather than once per combine. The caller's `line` must hold
// 3 * (count + 2 * radius) entries.
void MorphologyLinePass(uint32_t* pixels, uint32_t count, uint32_t step, uint32_t radius, bool erode,
                        uint32_t neutral, uint32_t* line) {
    if (erode) {
        LinePass<true>(pixels, count, step, radius, neutral, line);
    } else {
        LinePass<false>(pixels, count, step, radius, neutral, line);
    }
}

void MorphologyAxesInit(MorphologyAxes* axes, const float values[4]) {
    // Stored in 16.16 fixed point: 1.0 becomes 65536 and 0.5 becomes 32768.
    for (int i = 0; i < 4; ++i) axes->a[i] = RoundFloatToInt32(SanitizeFloat(values[i]) * 65536.0f);
}

// Reads (2 * rx + 1) * (2 * ry + 1) positions per pixel, so the cost grows with the product of the
// radii. The first two axis values are the x and y step for i, the last two for j. With x = 10, a
// first value of 0.5 and the others 0, i = -1 lands on 9.5 and reads column 9, while i = 1 reads
// column 10.
uint32_t MorphologySampledPixel(const uint32_t* pixels, uint32_t width, uint32_t height, int32_t x, int32_t y,
                                const MorphologyAxes* axes, uint32_t rx, uint32_t ry, bool erode, uint32_t neutral) {
    uint32_t acc = neutral;
    for (int64_t j = -(int64_t)ry; j <= (int64_t)ry; ++j) {
        int64_t rowX = ((int64_t)x << 16) + j * axes->a[2];
        int64_t rowY = ((int64_t)y << 16) + j * axes->a[3];
        for (int64_t i = -(int64_t)rx; i <= (int64_t)rx; ++i) {
            // Arithmetic shifts floor, also for negative positions.
            int64_t px = (rowX + i * axes->a[0]) >> 16;
            int64_t py = (rowY + i * axes->a[1]) >> 16;
            uint32_t sample = neutral;
            if (px >= 0 && py >= 0 && px < (int64_t)width && py < (int64_t)height) {
                sample = pixels[(size_t)py * width + (size_t)px];
            }
            acc = MorphologyCombine(acc, sample, erode);
        }
    }
    return acc;
}

// Returns false when the temporary image or the line buffer can't be allocated; both are obtained
// before the destination is written, so it is then unchanged.
bool MorphologyWorker(ImageObject* dst, const ImageObject* src, bool erode, const float* kernelAxes,
                      uint32_t radiusX, uint32_t radiusY, EngineContext* context) {
    uint32_t width = (uint32_t)(dst->width < src->width ? dst->width : src->width);
    uint32_t height = (uint32_t)(dst->height < src->height ? dst->height : src->height);
    // For the line passes, a radius equal to the side already reaches every pixel of the line from
    // any position, so the limit keeps the result and bounds the line buffer.
    uint32_t rx = radiusX < width ? radiusX : width;
    uint32_t ry = radiusY < height ? radiusY : height;
    uint32_t workingClass = FilterWorkingClass(context);
    // The sampled path hands its pixels to FilterStoreArgb and so needs ARGB order. The line
    // passes treat all bytes alike and can keep the destination's own order.
    uint32_t order = kernelAxes ? (uint32_t)PIXEL_ORDER_ARGB : PixelFormatTable[PixelFormatIndex(dst->format)].orderKind;
    uint32_t tempFormat = FilterWorkingFormat(order, workingClass);
    uint32_t neutral = erode ? 0xFFFFFFFFu : 0u;

    ImageObject temp;
    if (!ImageObjectInit(&temp, tempFormat, 1, 0, 0, (int32_t)width, (int32_t)height, 0, context)) return false;
    // A copy of the source: the passes work on it alone, so dst may be src.
    PixelCopyConvert(temp.pixels, (VGImageFormat)tempFormat, (int32_t)temp.stride, 0, 0, src->pixels,
                     (VGImageFormat)src->format, (int32_t)src->stride, src->offsetX, src->offsetY, width, height);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(temp.pixels);

    if (kernelAxes == nullptr) {
        uint32_t m = rx > ry ? rx : ry;
        // One buffer serves both passes, so it takes the longer side and the larger radius. For
        // 100 x 60 with radii 2 and 5 that is 110 entries for each of the three arrays.
        size_t lineLength = (size_t)(width > height ? width : height) + 2u * (size_t)m;
        uint32_t* line = static_cast<uint32_t*>(EngineMalloc(3u * lineLength * sizeof(uint32_t)));
        if (line == nullptr) {
            ImageObjectFreeStorage(&temp);
            return false;
        }
        if (rx > 0) {
            for (uint32_t y = 0; y < height; ++y) {
                MorphologyLinePass(pixels + (size_t)y * width, width, 1, rx, erode, neutral, line);
            }
        }
        // Working on the output of the row pass makes each result the extreme of the whole
        // rectangle, because the extreme of the row extremes is that of the block.
        if (ry > 0) {
            for (uint32_t x = 0; x < width; ++x) MorphologyLinePass(pixels + x, height, width, ry, erode, neutral, line);
        }
        CopyImageMasked(&temp, dst, context->filterChannelMask);
        EngineFree(line);
    } else {
        MorphologyAxes axes;
        MorphologyAxesInit(&axes, kernelAxes);
        FilterStoreTarget target;
        FilterStoreTargetInit(&target, dst, workingClass, context->filterChannelMask);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t p = MorphologySampledPixel(pixels, width, height, (int32_t)x, (int32_t)y, &axes, rx, ry, erode,
                                                    neutral);
                FilterStoreArgb(&target, (int32_t)x, (int32_t)y, p);
            }
        }
    }
    ImageObjectFreeStorage(&temp);
    return true;
}

void vgMorphologyTVX(VGImage dstHandle, VGImage srcHandle, VGboolean erode, const VGfloat* kernelAxes,
                     VGint radiusX, VGint radiusY) {
    EngineContext* context = nullptr;
    ImageObject* dst = nullptr;
    ImageObject* src = nullptr;
    if (!FilterBeginCall(&context, dstHandle, srcHandle, &dst, &src)) return;
    // Negative radii must be refused here, since the worker takes them as unsigned and would see
    // huge values.
    if (radiusX < 0 || radiusY < 0 || (kernelAxes != nullptr && !IsAlignedPointer(kernelAxes, 4))) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    if (FilterImagesInUse(context, dst, src)) return;
    if (!MorphologyWorker(dst, src, erode != VG_FALSE, kernelAxes, (uint32_t)radiusX, (uint32_t)radiusY, context)) {
        ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
    }
}
