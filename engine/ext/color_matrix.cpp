// Colour matrix: the matrix becomes fixed point once per call; whole same-size ARGB images of the
// working class run over their pixel arrays directly, every other pair through the sampler and
// the filter stores. All paths give the same values.
#include "engine/ext/color_matrix.h"

#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/core/engine_globals.h"
#include "engine/ext/filter_frame.h"
#include "engine/pixel/texel_sampler.h"

namespace {

// Coefficients in 1/2048 and offsets in 1/2048 of a channel step, each limited to +-511 so that
// every sum stays inside 32 bits (4 x 255 x 511 x 2048 + 511 x 522240 < 2^31).
struct FixedColorMatrix {
    int32_t m[20];
    bool identity;  // coefficient part is the identity: only the offsets act
};

int32_t FixedEntry(float v, float scale) {
    if (v > 511.0f) v = 511.0f;
    if (v < -511.0f) v = -511.0f;
    return RoundFloatToInt32(v * scale);
}

void BuildFixedMatrix(FixedColorMatrix* fixed, const float matrix[20]) {
    for (int i = 0; i < 16; ++i) fixed->m[i] = FixedEntry(matrix[i], 2048.0f);
    for (int i = 16; i < 20; ++i) fixed->m[i] = FixedEntry(matrix[i], 522240.0f);
    fixed->identity = true;
    for (int i = 0; i < 16; ++i) {
        int32_t expected = (i % 5 == 0) ? 2048 : 0;  // diagonal entries 0, 5, 10, 15
        if (fixed->m[i] != expected) fixed->identity = false;
    }
}

// One output channel: the sum divided by 2048, truncated towards zero.
inline int32_t MatrixRow(const int32_t* m, int row, int32_t r, int32_t g, int32_t b, int32_t a) {
    int32_t t = m[row] * r + m[4 + row] * g + m[8 + row] * b + m[12 + row] * a + m[16 + row];
    return t / 2048;
}

inline int32_t Clamp(int32_t v, int32_t high) {
    return v < 0 ? 0 : v > high ? high : v;
}

// Applies the matrix to straight or premultiplied channels and clamps: alpha to 0..255, colour
// to 0..alpha for a premultiplied class.
inline void ApplyMatrix(const FixedColorMatrix& fixed, bool premultiplied, uint32_t in[4], uint32_t out[4]) {
    int32_t r = (int32_t)in[0], g = (int32_t)in[1], b = (int32_t)in[2], a = (int32_t)in[3];
    int32_t nr, ng, nb, na;
    if (fixed.identity) {
        nr = (r * 2048 + fixed.m[16]) / 2048;
        ng = (g * 2048 + fixed.m[17]) / 2048;
        nb = (b * 2048 + fixed.m[18]) / 2048;
        na = (a * 2048 + fixed.m[19]) / 2048;
    } else {
        nr = MatrixRow(fixed.m, 0, r, g, b, a);
        ng = MatrixRow(fixed.m, 1, r, g, b, a);
        nb = MatrixRow(fixed.m, 2, r, g, b, a);
        na = MatrixRow(fixed.m, 3, r, g, b, a);
    }
    int32_t alpha = Clamp(na, 255);
    int32_t limit = premultiplied ? alpha : 255;
    out[0] = (uint32_t)Clamp(nr, limit);
    out[1] = (uint32_t)Clamp(ng, limit);
    out[2] = (uint32_t)Clamp(nb, limit);
    out[3] = (uint32_t)alpha;
}

bool IsWholeArgbWithAlpha(const ImageObject* image) {
    if (!IsPixelFormat(image->format)) return false;
    const PixelFormatDesc& desc = PixelFormatTable[PixelFormatIndex(image->format)];
    return image->parent == 0 && image->root == image && image->offsetX == 0 && image->offsetY == 0 &&
           desc.bitsPerPixel == 32 && desc.orderKind == PIXEL_ORDER_ARGB &&
           (desc.flags & PIXEL_FORMAT_FLAG_HAS_ALPHA) != 0 && image->stride == 4u * (uint32_t)image->width;
}

// Both images whole, of the same size and 32-bit ARGB with alpha, every channel written.
void ColorMatrixArgb(ImageObject* dst, ImageObject* src, const FixedColorMatrix& fixed, uint32_t workingClass) {
    uint32_t srcClass = FilterFormatClass(PixelFormatIndex(src->format));
    uint32_t dstClass = FilterFormatClass(PixelFormatIndex(dst->format));
    bool premultiplied = (workingClass & 1u) != 0;
    const uint32_t* in = reinterpret_cast<const uint32_t*>(src->pixels);
    uint32_t* out = reinterpret_cast<uint32_t*>(dst->pixels);
    size_t count = (size_t)src->width * (size_t)src->height;
    PixelStore store = StorePixelTable[dstClass * 4 + workingClass];
    bool direct = srcClass == workingClass && dstClass == workingClass;
    PixelStoreArgs args = {};
    args.row = reinterpret_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; ++i) {
        uint32_t p = FilterConvertArgb(in[i], srcClass, workingClass);
        uint32_t c[4] = {(p >> 16) & 255u, (p >> 8) & 255u, p & 255u, p >> 24};
        uint32_t o[4];
        ApplyMatrix(fixed, premultiplied, c, o);
        if (direct) {
            out[i] = (o[3] << 24) | (o[0] << 16) | (o[1] << 8) | o[2];
        } else {
            args.x = (uint32_t)i;
            args.r = o[0];
            args.g = o[1];
            args.b = o[2];
            args.a = o[3];
            store(&args);
        }
    }
}

}  // namespace

void ColorMatrixWorker(ImageObject* dst, ImageObject* src, const float matrix[20], EngineContext* context) {
    FixedColorMatrix fixed;
    BuildFixedMatrix(&fixed, matrix);
    uint32_t workingClass = FilterWorkingClass(context);
    if (IsWholeArgbWithAlpha(dst) && IsWholeArgbWithAlpha(src) && dst->width == src->width &&
        dst->height == src->height && context->filterChannelMask == (VG_RED | VG_GREEN | VG_BLUE | VG_ALPHA)) {
        ColorMatrixArgb(dst, src, fixed, workingClass);
        return;
    }

    int32_t w = src->width < dst->width ? src->width : dst->width;
    int32_t h = src->height < dst->height ? src->height : dst->height;
    bool premultiplied = (workingClass & 1u) != 0;
    ImageSampler sampler;
    TexelSampler sample =
        FilterPrepareSampler(&sampler, src, VG_TILE_PAD, FilterWorkingFormat(PIXEL_ORDER_RGBA, workingClass), context);
    FilterStoreTarget target;
    FilterStoreTargetInit(&target, dst, workingClass, context->filterChannelMask);
    for (int32_t y = 0; y < h; ++y) {
        sampler.v = (int32_t)((uint32_t)y << 16) + 0x8000;
        for (int32_t x = 0; x < w; ++x) {
            sampler.u = (int32_t)((uint32_t)x << 16) + 0x8000;
            uint32_t p = sample(&sampler);  // RGBA order: R in the high byte
            uint32_t c[4] = {p >> 24, (p >> 16) & 255u, (p >> 8) & 255u, p & 255u};
            uint32_t o[4];
            ApplyMatrix(fixed, premultiplied, c, o);
            FilterStorePixel(&target, x, y, o[0], o[1], o[2], o[3]);
        }
    }
}

void vgColorMatrixTVX(VGImage dst, VGImage src, const VGfloat* matrix) {
    EngineContext* context = nullptr;
    ImageObject* dstImage = nullptr;
    ImageObject* srcImage = nullptr;
    if (!FilterBeginCall(&context, dst, src, &dstImage, &srcImage)) return;
    if (!IsAlignedPointer(matrix, 4)) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    if (FilterImagesInUse(context, dstImage, srcImage)) return;
    float values[20];
    for (int i = 0; i < 20; ++i) values[i] = FilterSanitizeFloat(matrix[i]);
    ColorMatrixWorker(dstImage, srcImage, values, context);
}
