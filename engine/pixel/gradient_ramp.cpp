// Gradient colour ramps.
#include "engine/pixel/gradient_ramp.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_formats.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/paint.h"
#include "engine/pixel/paint_setup.h"

namespace {

// Turns a gradient paint's stops into 1024-entry tables of packed pixels that can be looked up by
// gradient position. GradientRampBuild first has the stops clamped, ordered and padded to span 0
// to 1, then bakes that list into a plain and a mirrored texture per set. Set 0 is in the
// surface's format with the colour transform applied; set 1 is premultiplied sRGB without it.
// Colours are interpolated between stops first and converted per texel afterwards, so a texture
// must be allocated before it is filled. The key, format and valid flag stored in the paint at the
// end let PreparePaint reuse the result.
const uint32_t kStopFloats = PAINT_STOP_FLOATS;

float ClampChannel(float value) {
    if (value >= 0.0f && value <= 1.0f) return value;
    return value < 0.0f ? 0.0f : 1.0f;  // above 1 or NaN gives 1
}

// The negated comparison sends NaN to 0 together with the negatives, where ClampChannel sends NaN
// to 1.
float ClampTransformed(float value) {
    if (!(value > 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// Expects a straight colour, not a premultiplied one, because the curve is not proportional. The
// two pieces meet at 0.03928, which maps to about 0.00304.
float SrgbToLinear(float c) {
    return c > 0.03928f ? powf(c * 0.9473285f + 0.052671462f, 2.4f) : c * 0.07739938f;
}

// Adding just under one half keeps a scaled value slightly below 0.5 from being rounded up by the
// float addition itself. 0.5 scales to 127.5 and gives 128; 1 gives 255. The value is not clamped
// here, and PackRampColor shifts without masking, so a result above 255 would spill into a
// neighbouring channel.
uint32_t RoundChannel(float value) {
    float scaled = value * 255.0f;
    return (uint32_t)(int32_t)(scaled + copysignf(0.49999997f, scaled));
}

uint32_t PackRampColor(const float rgba[4], const PixelFormatDesc& desc) {
    return (RoundChannel(rgba[0]) << desc.shiftR) | (RoundChannel(rgba[1]) << desc.shiftG) |
           (RoundChannel(rgba[2]) << desc.shiftB) | (RoundChannel(rgba[3]) << desc.shiftA);
}

// The premultiplied sRGB 8888 format with the channel order of a surface format.
uint32_t PremultipliedSrgbFormat(uint32_t surfaceFormat) {
    switch (PixelFormatTable[PixelFormatIndex(surfaceFormat)].orderKind) {
        case 1: return VG_sABGR_8888_PRE;
        case 2: return VG_sARGB_8888_PRE;
        case 3: return VG_sBGRA_8888_PRE;
        default: return VG_sRGBA_8888_PRE;
    }
}

// Stop layout throughout: the offset at index 0, then red, green, blue and alpha at 1 to 4.
void SetStop(float* stop, float offset, float r, float g, float b, float a) {
    stop[0] = offset;
    stop[1] = r;
    stop[2] = g;
    stop[3] = b;
    stop[4] = a;
}

// The size is fixed, so a texture is allocated once and later builds overwrite the same texels. On
// failure texels stays null and the next build tries again.
bool EnsureTexture(RampTexture* texture) {
    if (texture->texels != nullptr) return true;
    texture->texels = static_cast<uint32_t*>(EngineMalloc(GRADIENT_RAMP_WIDTH * sizeof(uint32_t)));
    if (texture->texels == nullptr) return false;
    texture->width = GRADIENT_RAMP_WIDTH;
    texture->height = 1;
    return true;
}

// Validates and completes the paint's stops into `work` (room for count + 2 stops); returns the
// number of working stops, which start at *first, and the alpha range of the kept stops.
uint32_t BuildWorkingStops(const PaintObject* paint, float* work, const float** first, float* minAlpha,
                           float* maxAlpha) {
    const float* stops = DynArrayData<float>(&paint->stops);
    uint32_t count = paint->stops.count;
    uint32_t kept = 0;
    // Starts below 0 so that a first stop at offset 0 is not taken for a repeat of an earlier one.
    float prev = -1.0f;
    float minA = 1.0f;
    float maxA = 0.0f;
    bool invalid = false;
    for (uint32_t i = 0; i < count; i++) {
        const float* stop = stops + (uint64_t)i * kStopFloats;
        float offset = stop[0];
        // Order is checked against the last accepted offset; a decrease discards the whole list,
        // including stops already kept, in favour of the default ramp.
        if (offset < prev) {
            invalid = true;
            break;
        }
        // NaN passes the order test, since its comparison is false, and is dropped here. Skipped
        // stops leave prev alone.
        if (!(offset >= 0.0f && offset <= 1.0f)) continue;
        if (offset <= prev + FLT_EPSILON) {
            // In a run of equal offsets the first and last stops survive and those between are
            // dropped. Offsets 0, 0.5, 0.5, 0.5, 1 keep two stops at 0.5, which gives a hard
            // colour edge there.
            if (i + 1 < count && NearlyEqual(stops[(uint64_t)(i + 1) * kStopFloats], offset)) continue;
            // Makes the pair share one exact offset, so the interpolation never divides by the
            // tiny difference between them.
            offset = prev;
        } else {
            prev = offset;
        }
        float* out = work + (uint64_t)(kept + 1) * kStopFloats;  // slot 0 is kept for the 0 pad
        SetStop(out, offset, ClampChannel(stop[1]), ClampChannel(stop[2]), ClampChannel(stop[3]),
                ClampChannel(stop[4]));
        // The range is taken from the clamped alpha before any colour transform; IsPaintOpaque
        // applies the transform to both ends itself.
        if (out[4] < minA) minA = out[4];
        if (out[4] > maxA) maxA = out[4];
        kept++;
    }
    // The default ramp runs from opaque black to opaque white.
    if (invalid || kept == 0) {
        SetStop(work, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        SetStop(work + kStopFloats, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        *first = work;
        *minAlpha = 1.0f;
        *maxAlpha = 1.0f;
        return 2;
    }
    // The kept stops sit in slots 1..kept; slot 0 takes a copy of the first at offset 0 when
    // the ramp does not start at 0, and the slot after the last a copy at offset 1.
    float* base = work + kStopFloats;
    uint32_t total = kept;
    if (base[0] > 0.0f) {
        EngineMemcpy(work, base, kStopFloats * sizeof(float));
        work[0] = 0.0f;
        base = work;
        total++;
    }
    // total already includes a front pad. With stops at 0.25 and 0.75 both pads are added, giving
    // 0, 0.25, 0.75, 1 and filling all count + 2 slots.
    if (base[(uint64_t)(total - 1) * kStopFloats] < 1.0f) {
        EngineMemcpy(base + (uint64_t)total * kStopFloats, base + (uint64_t)(total - 1) * kStopFloats,
                     kStopFloats * sizeof(float));
        base[(uint64_t)total * kStopFloats] = 1.0f;
        total++;
    }
    *first = base;
    *minAlpha = minA;
    *maxAlpha = maxA;
    // At least two stops come back, the first at 0 and the last at 1: a single stop at 1 gains a
    // front pad, and one at 0 gains an end pad.
    return total;
}

}  // namespace

// The transform holds four scales followed by four biases. It and the linear conversion both work
// on straight colour, so premultiplied input is divided by alpha for them and multiplied again
// where needed.
void GradientColorConvert(float c[4], bool inputPremultiplied, bool destinationPremultiplied, bool destinationLinear,
                          const float* transform) {
    if (inputPremultiplied) {
        if (transform != nullptr) {
            // A transparent premultiplied stop is taken as transparent black, so that a transform
            // that raises its alpha gives the opaque colour the opacity test expects.
            float a = c[3];
            for (int i = 0; i < 3; i++) c[i] = a != 0.0f ? c[i] / a : 0.0f;
            for (int i = 0; i < 4; i++) c[i] = ClampTransformed(c[i] * transform[i] + transform[4 + i]);
            for (int i = 0; i < 3; i++) c[i] *= c[3];
        }
        // Read again because the transform may have changed alpha.
        float a = c[3];
        if (!destinationPremultiplied) {
            if (a != 0.0f) {
                for (int i = 0; i < 3; i++) {
                    c[i] /= a;
                    if (destinationLinear) c[i] = SrgbToLinear(c[i]);
                }
            }
        } else if (destinationLinear && a != 0.0f) {
            // Linearising must happen on the straight colour: 0.5 at alpha 0.5 is stored as 0.25
            // and becomes about 0.107, while the curve applied to 0.25 directly would give about
            // 0.051.
            for (int i = 0; i < 3; i++) c[i] = SrgbToLinear(c[i] / a) * a;
        }
        return;
    }
    if (transform != nullptr)
        for (int i = 0; i < 4; i++) c[i] = ClampTransformed(c[i] * transform[i] + transform[4 + i]);
    if (destinationLinear)
        for (int i = 0; i < 3; i++) c[i] = SrgbToLinear(c[i]);
    if (destinationPremultiplied)
        for (int i = 0; i < 3; i++) c[i] *= c[3];
}

bool GradientRampFill(PaintObject* paint, const float* stops, uint32_t stopCount, bool reflected,
                      uint32_t formatIndex, const float* colorTransform, uint32_t set) {
    // The mirrored half shares the stop at offset 1, so offsets 0, 0.25, 1 become 0, 0.25, 1,
    // 1.75, 2.
    uint32_t total = reflected ? stopCount * 2 - 1 : stopCount;
    float* work = static_cast<float*>(EngineMalloc((uint64_t)total * kStopFloats * sizeof(float)));
    if (work == nullptr) return false;
    // Works on a copy because premultiplying and mirroring change the stops, and the caller passes
    // the same list to several fills.
    EngineMemcpy(work, stops, (uint64_t)stopCount * kStopFloats * sizeof(float));
    if (paint->rampPremultiplied) {
        for (uint32_t i = 0; i < stopCount; i++) {
            float* stop = work + (uint64_t)i * kStopFloats;
            for (int k = 1; k <= 3; k++) stop[k] *= stop[4];
        }
    }
    if (reflected) {
        for (uint32_t k = 1; k < stopCount; k++) {
            float* out = work + (uint64_t)(stopCount - 1 + k) * kStopFloats;
            EngineMemcpy(out, work + (uint64_t)(stopCount - 1 - k) * kStopFloats, kStopFloats * sizeof(float));
            out[0] = 2.0f - out[0];
        }
    }
    const PixelFormatDesc& desc = PixelFormatTable[formatIndex];
    bool destinationPremultiplied = (desc.flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) != 0;
    bool destinationLinear = (desc.flags & PIXEL_FORMAT_FLAG_LINEAR) != 0;
    RampTexture* texture = &paint->ramps[set * 2 + (reflected ? 1 : 0)];
    uint32_t* texels = texture->texels;
    // 1024 texels include both ends, which leaves 1023 intervals.
    const float step = reflected ? 2.0f / 1023.0f : 1.0f / 1023.0f;
    float t = 0.0f;
    uint32_t k = 1;
    for (uint32_t i = 0; i < GRADIENT_RAMP_WIDTH; i++, t += step) {
        // The first stop whose offset is above t; t only grows, so the search moves forward.
        while (k < total && !(work[(uint64_t)k * kStopFloats] > t)) k++;
        float color[4];
        // Reached when t is at or past the last offset, as accumulated rounding can cause near the
        // final texel.
        if (k >= total) {
            for (int c = 0; c < 4; c++) color[c] = work[(uint64_t)(total - 1) * kStopFloats + 1 + c];
        } else {
            const float* a = work + (uint64_t)(k - 1) * kStopFloats;
            const float* b = work + (uint64_t)k * kStopFloats;
            // Stop k lies strictly above t and stop k - 1 does not, so the divisor is positive
            // even where two stops share an offset.
            float f = (t - a[0]) / (b[0] - a[0]);
            for (int c = 0; c < 4; c++) color[c] = a[1 + c] * (1.0f - f) + b[1 + c] * f;
        }
        GradientColorConvert(color, paint->rampPremultiplied != 0, destinationPremultiplied, destinationLinear,
                             colorTransform);
        texels[i] = PackRampColor(color, desc);
    }
    if (!reflected) {
        // The edge colours come from the end stops themselves, not from texels. With two stops at
        // offset 0, texel 0 takes the second while the edge colour takes the first.
        const uint32_t ends[2] = {0, stopCount - 1};
        for (uint32_t e = 0; e < 2; e++) {
            float color[4];
            for (int c = 0; c < 4; c++) color[c] = work[(uint64_t)ends[e] * kStopFloats + 1 + c];
            GradientColorConvert(color, paint->rampPremultiplied != 0, destinationPremultiplied, destinationLinear,
                                 colorTransform);
            paint->rampEdgeColors[set * 2 + e] = PackRampColor(color, desc);
        }
    }
    EngineFree(work);
    return true;
}

bool GradientRampBuild(DrawState* state, EngineContext* context, DrawingSurface* surface, uint32_t key) {
    PaintObject* paint = state->paint;
    // Two extra stops leave room for both pads, or for the default ramp when the paint has no
    // stops.
    uint64_t room = ((uint64_t)paint->stops.count + 2) * kStopFloats * sizeof(float);
    float* work = static_cast<float*>(EngineMalloc(room));
    if (work == nullptr) return false;
    float minAlpha = 1.0f;
    float maxAlpha = 1.0f;
    const float* stops = work;
    uint32_t count = BuildWorkingStops(paint, work, &stops, &minAlpha, &maxAlpha);
    paint->rampMinAlpha = minAlpha;
    paint->rampMaxAlpha = maxAlpha;

    const float* transform =
        key != ENGINE_NO_COLOR_TRANSFORM_HASH && state->colorTransformOn ? context->effectiveColorTransform : nullptr;
    uint32_t surfaceIndex = PixelFormatIndex(surface->format);
    uint32_t set1Index = PixelFormatIndex(PremultipliedSrgbFormat(surface->format));
    bool ok = EnsureTexture(&paint->ramps[0]) && EnsureTexture(&paint->ramps[1]) &&
              GradientRampFill(paint, stops, count, false, surfaceIndex, transform, 0) &&
              GradientRampFill(paint, stops, count, true, surfaceIndex, transform, 0);
    // Set 1 carries no colour transform, so a new transform key alone does not require filling it
    // again.
    if (ok && !paint->rampValid) {
        ok = EnsureTexture(&paint->ramps[2]) && EnsureTexture(&paint->ramps[3]) &&
             GradientRampFill(paint, stops, count, false, set1Index, nullptr, 1) &&
             GradientRampFill(paint, stops, count, true, set1Index, nullptr, 1);
    }
    EngineFree(work);
    if (!ok) return false;
    // Recorded after every fill has succeeded, because PreparePaint treats a match of these values
    // as permission to skip the build.
    paint->rampColorTransformKey = key;
    paint->rampValid = 1;
    paint->rampSurfaceFormat = surface->format;
    return true;
}
