/*
 * Combines two images pixel by pixel. The public entry point resolves the handles, checks the
 * arguments and cleans the coefficients, and the worker then turns the coefficients into fixed
 * point and picks one operator from a table for the whole image. Both sources are read as
 * premultiplied ARGB words in one colour class, and the store target is set up with that same
 * class. The operators share no mutable state: they see two words and the constant coefficients,
 * which only the arithmetic one uses.
 */
#include "engine/ext/composite.h"

#include "engine/base/pixel_math.h"
#include "engine/core/engine_globals.h"
#include "engine/ext/filter_frame.h"

namespace {

inline uint32_t Channel(uint32_t p, uint32_t shift) {
    return (p >> shift) & 255u;
}

// The operators that the premultiplied blend modes already define channel by channel: a plays
// the blend source, b the destination.
template <uint32_t Mode>
uint32_t CompositeBlend(const CompositeState* state, uint32_t a, uint32_t b) {
    (void)state;
    return BlendPremulPixel(Mode, a, b);
}

// Keeps a only where b is transparent: a * (1 - alphaB). The loop covers all four bytes, so alpha
// is scaled by the same factor as the colours and the result stays premultiplied. An opaque b
// gives keep = 0.
uint32_t CompositeOut(const CompositeState* state, uint32_t a, uint32_t b) {
    (void)state;
    uint32_t keep = 255u - (b >> 24);
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) out |= Mul255(Channel(a, shift), keep) << shift;
    return out;
}

uint32_t CompositeAtop(const CompositeState* state, uint32_t a, uint32_t b) {
    (void)state;
    uint32_t alphaA = a >> 24;
    uint32_t alphaB = b >> 24;
    // Alpha needs no blending: alphaA * alphaB + alphaB * (1 - alphaA) is alphaB. Copying it
    // avoids rounding, and the loop below stops before the alpha byte.
    uint32_t out = alphaB << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        out |= SaturatedAdd(Mul255(Channel(a, shift), alphaB), Mul255(Channel(b, shift), 255u - alphaA)) << shift;
    }
    return out;
}

// Each source is weighted by the other's transparency, a * (1 - alphaB) + b * (1 - alphaA), with
// alpha treated like the colours. Where both are opaque, both weights are 0.
uint32_t CompositeXor(const CompositeState* state, uint32_t a, uint32_t b) {
    (void)state;
    uint32_t keepA = 255u - (b >> 24);
    uint32_t keepB = 255u - (a >> 24);
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        out |= SaturatedAdd(Mul255(Channel(a, shift), keepA), Mul255(Channel(b, shift), keepB)) << shift;
    }
    return out;
}

// k1 * a * b + k2 * a + k3 * b + k4 per channel in 16.16. The sum is taken in 64 bits so that
// large coefficients cannot overflow; the clamp keeps the result valid premultiplied.
int64_t ArithmeticChannel(const CompositeState* state, uint32_t p, uint32_t q) {
    // With k2 = k3 = 0.5 (32768 each) and the others 0, p = 200 and q = 100 give 9830400, which is
    // 150 after the division.
    int64_t t = (int64_t)state->k1 * (int64_t)((p * q) >> 8) + (int64_t)state->k2 * p + (int64_t)state->k3 * q +
                state->k4;
    return t / 65536;  // truncates toward zero
}

uint32_t CompositeArithmetic(const CompositeState* state, uint32_t a, uint32_t b) {
    // Alpha has to be final before the colours, since its clamped value is their upper limit. With
    // k2 = 1, k3 = -1 and the others 0, alphas 255 and 155 give 100; reds 200 and 50 give 150,
    // which is cut to 100.
    int64_t alpha = ArithmeticChannel(state, a >> 24, b >> 24);
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    uint32_t out = (uint32_t)alpha << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        int64_t v = ArithmeticChannel(state, Channel(a, shift), Channel(b, shift));
        v = v < 0 ? 0 : v > alpha ? alpha : v;
        out |= (uint32_t)v << shift;
    }
    return out;
}

}  // namespace

void CompositeStateInit(CompositeState* state, float k1, float k2, float k3, float k4) {
    state->k1 = RoundFloatToInt32(k1 * 65536.0f);
    state->k2 = RoundFloatToInt32(k2 * 65536.0f);
    state->k3 = RoundFloatToInt32(k3 * 65536.0f);
    // k4 is added to channels of 0..255, so it needs the extra factor 255: 0.5 becomes 8355840,
    // which alone yields 127 after truncation.
    state->k4 = RoundFloatToInt32(k4 * 255.0f * 65536.0f);
}

// The order must follow the operation constants, because the worker indexes by the distance from
// VG_COMPOSITE_OVER_TVX without a range check.
const CompositeOp CompositeOpTable[10] = {
    CompositeBlend<VG_BLEND_SRC_OVER>, CompositeBlend<VG_BLEND_MULTIPLY>, CompositeBlend<VG_BLEND_SCREEN>,
    CompositeBlend<VG_BLEND_DARKEN>,   CompositeBlend<VG_BLEND_LIGHTEN>,  CompositeBlend<VG_BLEND_SRC_IN>,
    CompositeOut,                      CompositeAtop,                     CompositeXor,
    CompositeArithmetic,
};

void CompositeWorker(ImageObject* dst, ImageObject* src1, ImageObject* src2, int32_t operation, float k1, float k2,
                     float k3, float k4, EngineContext* context) {
    CompositeState state;
    CompositeStateInit(&state, k1, k2, k3, k4);
    CompositeOp op = CompositeOpTable[operation - VG_COMPOSITE_OVER_TVX];
    // The operators need premultiplied input whatever VG_FILTER_FORMAT_PREMULTIPLIED says.
    uint32_t workingClass = context->filterFormatLinear ? COLOR_CLASS_LINEAR_PRE : COLOR_CLASS_SRGB_PRE;
    VGImageFormat workingFormat = FilterWorkingFormat(PIXEL_ORDER_ARGB, workingClass);
    FilterPixelReader first;
    FilterPixelReader second;
    FilterPixelReaderInit(&first, src1, workingFormat, VG_TILE_PAD, nullptr, true, context);
    FilterPixelReaderInit(&second, src2, workingFormat, VG_TILE_PAD, nullptr, true, context);
    FilterStoreTarget target;
    FilterStoreTargetInit(&target, dst, workingClass, context->filterChannelMask);
    // src2 takes no part in the bounds; the entry point has already required it to match src1 in
    // size. All reads therefore stay inside both sources.
    int32_t width = dst->width < src1->width ? dst->width : src1->width;
    int32_t height = dst->height < src1->height ? dst->height : src1->height;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Both sources are read before the pixel is written, so a source may be dst.
            uint32_t a = FilterPixelRead(&first, x, y);
            uint32_t b = FilterPixelRead(&second, x, y);
            uint32_t p = op(&state, a, b);
            FilterStoreArgb(&target, x, y, p);
        }
    }
}

void vgCompositeTVX(VGImage dstHandle, VGImage src1Handle, VGImage src2Handle, VGint operation, VGfloat k1,
                    VGfloat k2, VGfloat k3, VGfloat k4) {
    EngineContext* context = nullptr;
    ImageObject* dst = nullptr;
    ImageObject* src1 = nullptr;
    if (!FilterBeginCall(&context, dstHandle, src1Handle, &dst, &src1)) return;
    ImageObject* src2 = FilterLookupImage(context, src2Handle);
    if (src2 == nullptr) return;
    if (operation < VG_COMPOSITE_OVER_TVX || operation > VG_COMPOSITE_ARITHMETIC_TVX) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    // All three images are tested, before any pixel is touched.
    if (FilterImagesInUse(context, dst, src1, src2)) return;
    if (src1->width != src2->width || src1->height != src2->height) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    CompositeWorker(dst, src1, src2, operation, FilterSanitizeFloat(k1), FilterSanitizeFloat(k2),
                    FilterSanitizeFloat(k3), FilterSanitizeFloat(k4), context);
}
