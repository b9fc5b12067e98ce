// Records for driving the span set-up and the span fillers directly: a straight or premultiplied
// surface, a coverage row, a paint with ramp textures, a draw state and its transforms, without
// an engine context bound to the thread.
#ifndef KARVANE_TESTS_ENGINE_PIXEL_SPAN_FIXTURE_H
#define KARVANE_TESTS_ENGINE_PIXEL_SPAN_FIXTURE_H

#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/paint.h"
#include "engine/pixel/paint_setup.h"
#include "engine/pixel/span_setup.h"
#include "engine/raster/draw_setup.h"
#include "engine/raster/rasterizer.h"

#define SPAN_TEST_CELLS 4098

struct SpanRig {
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> mask;
    std::vector<uint64_t> cells = std::vector<uint64_t>(SPAN_TEST_CELLS, 0);
    DrawingSurface surface;
    std::unique_ptr<EngineContext> context{new EngineContext()};
    Rasterizer rasterizer;
    PaintObject paint;
    DrawState draw;
    MatrixCache paintCache;
    float userMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float userInverse[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float scale[2] = {1, 1};
    DrawTransform transform;
    std::vector<uint32_t> rampTexels[4];
    SpanContext span;

    SpanRig(int32_t width, int32_t height, uint32_t format = VG_sARGB_8888) {
        memset(&surface, 0, sizeof(surface));
        memset(&rasterizer, 0, sizeof(rasterizer));
        memset(&paint, 0, sizeof(paint));
        memset(&draw, 0, sizeof(draw));
        memset(&paintCache, 0, sizeof(paintCache));
        memset(&transform, 0, sizeof(transform));
        memset(&span, 0, sizeof(span));
        pixels.assign((size_t)width * height, 0);
        surface.width = width;
        surface.height = height;
        surface.stride = width * 4;
        surface.format = format;
        surface.pixels = pixels.data();
        rasterizer.coverage = cells.data();
        float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        memcpy(paintCache.inverse, identity, sizeof(identity));
        paintCache.scaleX = paintCache.scaleY = 1;
        transform.matrix = userMatrix;
        transform.inverse = userInverse;
        transform.scaleFactors = scale;
        transform.affine = 1;
        paint.paintType = VG_PAINT_TYPE_COLOR;
        paint.spreadMode = VG_COLOR_RAMP_SPREAD_PAD;
        draw.paint = &paint;
        draw.paintType = VG_PAINT_TYPE_COLOR;
        draw.blendMode = VG_BLEND_SRC_OVER;
        draw.imageMode = VG_DRAW_IMAGE_NORMAL;
        draw.renderingQuality = 0x1202;
        draw.transform = &transform;
        draw.paintMatrix = identity_;
        draw.paintMatrixCache = &paintCache;
        context->colorTransformHash = ENGINE_NO_COLOR_TRANSFORM_HASH;
        context->colorTransformIdentity = 1;
        float ct[8] = {1, 1, 1, 1, 0, 0, 0, 0};
        memcpy(context->effectiveColorTransform, ct, sizeof(ct));
        memcpy(context->colorTransformValues, ct, sizeof(ct));
    }

    void EnableMask(uint8_t value) {
        mask.assign(pixels.size(), value);
        surface.maskPlane = mask.data();
        draw.masking = 1;
    }

    // Ramp textures whose entry i of set 0 is `set0(i)` and of set 1 is `set1(i)`, for both the
    // plain and the reflected slot.
    template <typename F0, typename F1>
    void SetRamps(F0 set0, F1 set1, uint32_t first0, uint32_t last0, uint32_t first1, uint32_t last1) {
        for (int t = 0; t < 4; ++t) {
            rampTexels[t].resize(1024);
            for (uint32_t i = 0; i < 1024; ++i) rampTexels[t][i] = t < 2 ? set0(i) : set1(i);
            paint.ramps[t].width = 1024;
            paint.ramps[t].height = 1;
            paint.ramps[t].texels = rampTexels[t].data();
        }
        paint.rampEdgeColors[0] = first0;
        paint.rampEdgeColors[1] = last0;
        paint.rampEdgeColors[2] = first1;
        paint.rampEdgeColors[3] = last1;
        paint.rampValid = 1;
    }

    void Prepare(uint32_t key = ENGINE_NO_COLOR_TRANSFORM_HASH) {
        PrepareSpanPaint(&span, context.get(), &surface, &rasterizer, &draw, key);
    }

    // Pixel at column x of rasterizer row y (rows are stored top-down).
    uint32_t& Pixel(int32_t x, int32_t y) { return pixels[(size_t)(surface.height - 1 - y) * surface.width + x]; }

    // Writes coverage deltas so that the running sum at column x0 + i is acc[i].
    void SetCoverage(int32_t x0, const std::vector<uint64_t>& acc) {
        uint64_t previous = 0;
        for (size_t i = 0; i < acc.size(); ++i) {
            cells[x0 + i] = acc[i] - previous;
            previous = acc[i];
        }
        cells[x0 + acc.size()] = 0 - previous;
    }

    bool CellsZero() const {
        for (uint64_t c : cells)
            if (c != 0) return false;
        return true;
    }

private:
    float identity_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Accumulator for coverage a (0..256): a * 2^54, the smallest value that decodes to a.
inline uint64_t AccumulatorFor(uint32_t a) {
    return (uint64_t)a << 54;
}

#endif  // KARVANE_TESTS_ENGINE_PIXEL_SPAN_FIXTURE_H
