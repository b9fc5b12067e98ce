// Scaled blit kernels. Both kernels run one loop nest per variant (blend, sampling, alpha form).
// Columns whose samples provably lie inside the image (computed once per draw from the start and
// step) skip the clamps; every other column, and every row, takes the clamped sample, so the two
// kernels share the loops: minification only has fewer clamped columns than magnification.
#include "engine/pixel/blit_scaled.h"

#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/image.h"

namespace {

// Two texel indices and the 8-bit weight between them along one axis (bilinear sampling);
// before the first and beyond the last texel centre the edge texel repeats.
struct AxisTaps {
    int32_t first;
    int32_t second;
    uint32_t weight;
};

inline AxisTaps BilinearTaps(int32_t p, int32_t n) {
    if (p <= 0) return {0, 0, 255u};
    if (p >= (n - 1) * 65536) return {n - 1, n - 1, 255u};
    return {p >> 16, (p >> 16) + 1, ((uint32_t)p >> 8) & 255u};
}

inline int32_t NearestTap(int32_t p, int32_t n) {
    int32_t i = p >> 16;
    return i < 0 ? 0 : i >= n ? n - 1 : i;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

// The columns i in [0, count) whose positions s + i * d satisfy lo <= p < hi, as [first, last).
// Empty when the positions would wrap around the 32-bit range (the clamped path then follows
// the wrapped positions exactly).
void UnclampedRange(int32_t s, int32_t d, int64_t lo, int64_t hi, uint32_t count, int32_t* first, int32_t* last) {
    *first = *last = 0;
    if (count == 0) return;
    int64_t end = (int64_t)s + (int64_t)(count - 1) * d;
    if (end < INT32_MIN || end > INT32_MAX) return;
    int64_t f, l;
    if (d == 0) {
        bool inside = s >= lo && s < hi;
        f = 0;
        l = inside ? count : 0;
    } else if (d > 0) {
        f = CeilDiv(lo - s, d);
        l = CeilDiv(hi - s, d);
    } else {
        f = FloorDiv((int64_t)s - hi, -(int64_t)d) + 1;
        l = FloorDiv((int64_t)s - lo, -(int64_t)d) + 1;
    }
    if (f < 0) f = 0;
    if (l > (int64_t)count) l = count;
    if (l < f) l = f;
    *first = (int32_t)f;
    *last = (int32_t)l;
}

enum BlendKind { BLEND_COPY, BLEND_OVER_PREMULTIPLIED, BLEND_OVER_STRAIGHT };

template <BlendKind Blend>
inline uint32_t BlendSample(uint32_t s, uint32_t d) {
    if (Blend == BLEND_COPY) return s;
    if (Blend == BLEND_OVER_PREMULTIPLIED) return SrcOverPixel(s, d);
    return SrcOverStraightPixel(s, d);
}

// An edge without partial coverage (a left fraction of 255 gives the real coverage 0).
const uint32_t kNoEdge = 0xFFFFu;

// Coverage of an edge: 255 - fraction on the left/bottom, the fraction on the right/top.
struct EdgeCoverage {
    uint32_t first;
    uint32_t last;
};

inline EdgeCoverage EdgesOf(uint32_t fracMin, uint32_t fracMax, uint32_t size) {
    EdgeCoverage e;
    e.first = fracMin != 0 ? 255u - fracMin : kNoEdge;
    e.last = (size >= 2 && fracMax != 0) ? fracMax : kNoEdge;
    return e;
}

// Coverage of one pixel from its column and row coverages, fractions of 255 combined.
inline uint32_t Combine(uint32_t cx, uint32_t cy) {
    if (cx != kNoEdge && cy != kNoEdge) return Mul255(cx, cy);
    if (cx != kNoEdge) return cx;
    if (cy != kNoEdge) return cy;
    return 256u;
}

template <bool Bilinear, BlendKind Blend>
void ScaledLoops(DrawingSurface* surface, ImageObject* image, const BlitParams* p) {
    const int32_t w = image->width;
    const int32_t h = image->height;
    if (p->width == 0 || p->height == 0 || w <= 0 || h <= 0) return;
    const uint32_t rootWidth = (uint32_t)image->root->width;
    const uint32_t* texels =
        reinterpret_cast<const uint32_t*>(image->pixels) + (size_t)image->offsetY * rootWidth + (size_t)image->offsetX;
    int32_t safeFirst, safeLast;
    UnclampedRange(p->startU, p->stepU, Bilinear ? 1 : 0, Bilinear ? (int64_t)(w - 1) * 65536 : (int64_t)w * 65536,
                   p->width, &safeFirst, &safeLast);
    EdgeCoverage columns = EdgesOf(p->fracMinX, p->fracMaxX, p->width);
    EdgeCoverage rows = EdgesOf(p->fracMinY, p->fracMaxY, p->height);
    const uint32_t lastColumn = p->width - 1;
    uint32_t v = (uint32_t)p->startV;
    for (uint32_t j = 0; j < p->height; ++j, v += (uint32_t)p->stepV) {
        uint32_t* out = surface->pixels + (size_t)(surface->height - 1 - (int32_t)(p->y + j)) * (size_t)surface->width + p->x;
        uint32_t cy = j == 0 ? rows.first : (j == p->height - 1 ? rows.last : kNoEdge);
        const uint32_t* row0;
        const uint32_t* row1 = nullptr;
        uint32_t fy = 0;
        if (Bilinear) {
            AxisTaps taps = BilinearTaps((int32_t)v, h);
            row0 = texels + (size_t)taps.first * rootWidth;
            row1 = texels + (size_t)taps.second * rootWidth;
            fy = taps.weight;
        } else {
            row0 = texels + (size_t)NearestTap((int32_t)v, h) * rootWidth;
        }
        uint32_t u = (uint32_t)p->startU;
        for (uint32_t i = 0; i < p->width; ++i, u += (uint32_t)p->stepU) {
            uint32_t sample;
            bool unclamped = (int32_t)i >= safeFirst && (int32_t)i < safeLast;
            if (Bilinear) {
                AxisTaps taps;
                if (unclamped) {
                    int32_t c = (int32_t)u >> 16;
                    taps = {c, c + 1, (u >> 8) & 255u};
                } else {
                    taps = BilinearTaps((int32_t)u, w);
                }
                uint32_t top = LerpPixel(row0[taps.first], row0[taps.second], taps.weight);
                uint32_t bottom = LerpPixel(row1[taps.first], row1[taps.second], taps.weight);
                sample = LerpPixel(top, bottom, fy);
            } else {
                sample = row0[unclamped ? (int32_t)u >> 16 : NearestTap((int32_t)u, w)];
            }
            uint32_t d = out[i];
            uint32_t r = BlendSample<Blend>(sample, d);
            uint32_t cx = i == 0 ? columns.first : (i == lastColumn ? columns.last : kNoEdge);
            uint32_t coverage = Combine(cx, cy);
            out[i] = coverage >= 256u ? r : LerpPixel(d, r, coverage);
        }
    }
}

void ScaledBlit(DrawingSurface* surface, ImageObject* image, const BlitParams* params, VGBlendMode blend) {
    bool premultiplied = FormatHasFlag(image->format, PIXEL_FORMAT_FLAG_PREMULTIPLIED);
    bool over = blend == VG_BLEND_SRC_OVER;
    if (params->bilinear) {
        if (!over) return ScaledLoops<true, BLEND_COPY>(surface, image, params);
        if (premultiplied) return ScaledLoops<true, BLEND_OVER_PREMULTIPLIED>(surface, image, params);
        return ScaledLoops<true, BLEND_OVER_STRAIGHT>(surface, image, params);
    }
    if (!over) return ScaledLoops<false, BLEND_COPY>(surface, image, params);
    if (premultiplied) return ScaledLoops<false, BLEND_OVER_PREMULTIPLIED>(surface, image, params);
    return ScaledLoops<false, BLEND_OVER_STRAIGHT>(surface, image, params);
}

}  // namespace

void BlitImageScaledMinify(DrawingSurface* surface, ImageObject* image, const BlitParams* params, VGBlendMode blend) {
    ScaledBlit(surface, image, params, blend);
}

void BlitImageScaledMagnify(DrawingSurface* surface, ImageObject* image, const BlitParams* params, VGBlendMode blend) {
    ScaledBlit(surface, image, params, blend);
}
