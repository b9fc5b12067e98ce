/*
 * Manages the working memory of a context's rasterizer and drives each fill from float polygon to
 * finished spans. A fill converts its points into the record's fixedPoints and contourCounts,
 * prepares the span context and layers, picks a filler, and runs the rasterizer of the draw's
 * quality. Clip paths take the same conversion, but end as edges and vertices appended to the
 * surface. Each conversion overwrites the previous one in the record, so its result has to be used
 * before the next begins. The coverage row must be all zero between fills, and row hand-over and
 * failure handling both work to keep it so.
 */
#include "engine/raster/rasterizer.h"

#include <stddef.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/pixel/paint_setup.h"
#include "engine/pixel/span_select.h"
#include "engine/pixel/span_setup.h"
#include "engine/raster/aliased_rasterizer.h"
#include "engine/raster/polygon_clip.h"
#include "engine/raster/scanline_rasterizer.h"
#include "engine/raster/sweep_rasterizer.h"

// ---- Record lifecycle ----------------------------------------------------------------------

struct RasterArray {
    // Byte offset of the DynArray header inside Rasterizer, which lets create, free and trim walk
    // all these arrays in one loop.
    size_t offset;
    // Has to match the type the array is used with, because reserving and shrinking compute their
    // sizes from it.
    uint32_t elementSize;
};

// Every array of the record except eventBuckets, whose elements are arrays themselves.
static const RasterArray kRasterArrays[] = {
    {offsetof(Rasterizer, fixedPoints), sizeof(uint32_t)},
    {offsetof(Rasterizer, contourCounts), sizeof(uint32_t)},
    {offsetof(Rasterizer, sortedVertices), sizeof(SweepVertex)},
    {offsetof(Rasterizer, vertices), sizeof(SweepVertex)},
    {offsetof(Rasterizer, freeBuckets), sizeof(uint32_t)},
    {offsetof(Rasterizer, vertexRuns), 8},
    {offsetof(Rasterizer, vertexSortKeys), sizeof(VertexSortKey)},
    {offsetof(Rasterizer, scanEdges), RASTER_SCAN_EDGE_SIZE},
    {offsetof(Rasterizer, scanActive), RASTER_SCAN_ACTIVE_SIZE},
    {offsetof(Rasterizer, scanIndex), RASTER_SCAN_INDEX_SIZE},
    {offsetof(Rasterizer, scanSortKeys), RASTER_SCAN_SORT_KEY_SIZE},
    {offsetof(Rasterizer, edges), sizeof(RasterEdge)},
    {offsetof(Rasterizer, activeEdges), sizeof(ActiveEdge)},
    {offsetof(Rasterizer, fineActive), RASTER_FINE_ACTIVE_SIZE},
};
static const uint32_t kRasterArrayCount = sizeof(kRasterArrays) / sizeof(kRasterArrays[0]);

// Turns a table entry into the array header it describes. The index is not checked and must be
// below kRasterArrayCount.
static DynArray* RasterArrayAt(Rasterizer* rasterizer, uint32_t i) {
    return reinterpret_cast<DynArray*>(reinterpret_cast<uint8_t*>(rasterizer) + kRasterArrays[i].offset);
}

// The pointer aims into the storage of eventBuckets, so it must be fetched again after that array
// has been reallocated.
static DynArray* BucketAt(Rasterizer* rasterizer, uint32_t i) {
    return DynArrayData<DynArray>(&rasterizer->eventBuckets) + i;
}

// Builds the record step by step, with ok stopping the remaining steps after the first failure.
// The caller gets the pointer only once everything has been allocated; otherwise *out stays null.
bool RasterizerCreate(Rasterizer** out) {
    *out = nullptr;
    Rasterizer* rasterizer = static_cast<Rasterizer*>(EngineCalloc(1, sizeof(Rasterizer)));
    if (rasterizer == nullptr) return false;
    // Both ends of the active list start at the marker for no slot, so the list is empty.
    rasterizer->activeHead = RASTER_SLOT_NONE;
    rasterizer->activeTail = RASTER_SLOT_NONE;
    bool ok = true;
    rasterizer->coverage = static_cast<uint64_t*>(EngineCalloc(COVERAGE_ROW_CELLS, sizeof(uint64_t)));
    ok = rasterizer->coverage != nullptr;
    for (uint32_t i = 0; ok && i < kRasterArrayCount; ++i) {
        // freeBuckets starts with room for as many indices as there are initial buckets; the other
        // arrays start with one element and grow on demand.
        bool isFreeBuckets = kRasterArrays[i].offset == offsetof(Rasterizer, freeBuckets);
        ok = DynArrayReserve(RasterArrayAt(rasterizer, i), kRasterArrays[i].elementSize, isFreeBuckets ? RASTER_BUCKET_GROWTH : 1);
    }
    // This reserves only the bucket headers; the loop below gives each bucket its own event
    // storage.
    if (ok) ok = DynArrayReserve(&rasterizer->eventBuckets, sizeof(DynArray), RASTER_BUCKET_GROWTH);
    // The bucket count grows with each bucket made, so a failure frees exactly those.
    for (uint32_t i = 0; ok && i < RASTER_BUCKET_GROWTH; ++i) {
        DynArray* bucket = BucketAt(rasterizer, i);
        // The header lies in freshly reserved storage, so it is made a valid empty array before
        // the reserve works on it.
        DynArrayClear(bucket);
        ok = DynArrayReserve(bucket, sizeof(SweepEvent), RASTER_BUCKET_EVENTS);
        if (ok) rasterizer->eventBuckets.count = i + 1;
    }
    // The record came zeroed from EngineCalloc, so arrays that were not reached still have
    // all-zero headers and the common free routine can run on a half-built record.
    if (!ok) {
        RasterizerFreeArrays(rasterizer);
        EngineFree(rasterizer);
        return false;
    }
    *out = rasterizer;
    return true;
}

void RasterizerFreeArrays(Rasterizer* rasterizer) {
    EngineFree(rasterizer->coverage);
    rasterizer->coverage = nullptr;
    // The events of each bucket go first, because the bucket headers live in the storage of
    // eventBuckets, which the next statement releases.
    for (uint32_t i = 0; i < rasterizer->eventBuckets.count; ++i) DynArrayFree(BucketAt(rasterizer, i));
    DynArrayFree(&rasterizer->eventBuckets);
    for (uint32_t i = 0; i < kRasterArrayCount; ++i) DynArrayFree(RasterArrayAt(rasterizer, i));
}

void RasterizerDestroy(Rasterizer* rasterizer) {
    if (rasterizer == nullptr) return;
    RasterizerFreeArrays(rasterizer);
    EngineFree(rasterizer);
}

// Room for max(count, 1) when the capacity exceeds the count by 2 or more; a failed
// reallocation keeps the old buffer.
static void TrimToCount(DynArray* array, uint32_t elementSize) {
    // A single spare element is not worth a reallocation: with a count of 5, a capacity of 6 stays
    // and a capacity of 7 shrinks to 5.
    if (array->capacity >= array->count + 2u) {
        DynArrayShrink(array, elementSize, array->count > 0 ? array->count : 1u);
    }
}

// Empty, with room for one element.
static void TrimToOne(DynArray* array, uint32_t elementSize) {
    array->count = 0;
    if (array->capacity >= 2u) DynArrayShrink(array, elementSize, 1u);
}

// Both modes keep the bucket headers, the bucket count and the coverage row; only the storage
// behind the arrays and buckets shrinks.
void RasterizerTrim(Rasterizer* rasterizer, bool full) {
    uint32_t bucketCount = rasterizer->eventBuckets.count;
    if (full) {
        for (uint32_t i = 0; i < kRasterArrayCount; ++i) TrimToOne(RasterArrayAt(rasterizer, i), kRasterArrays[i].elementSize);
        for (uint32_t i = 0; i < bucketCount; ++i) TrimToOne(BucketAt(rasterizer, i), sizeof(SweepEvent));
        return;
    }
    // The free buckets hold nothing the next fill needs; the others are kept at their count.
    const uint32_t* freeList = DynArrayData<uint32_t>(&rasterizer->freeBuckets);
    // This must run before the last loop, which may reallocate freeBuckets and leave freeList
    // pointing at released storage.
    for (uint32_t i = 0; i < rasterizer->freeBuckets.count; ++i) {
        // An index at or beyond the bucket count would reach past the bucket headers, so it is
        // skipped.
        if (freeList[i] < bucketCount) TrimToOne(BucketAt(rasterizer, freeList[i]), sizeof(SweepEvent));
    }
    // Free buckets pass through here unchanged: they now have count 0 and no more than one element
    // of room, below the two TrimToCount asks for.
    for (uint32_t i = 0; i < bucketCount; ++i) TrimToCount(BucketAt(rasterizer, i), sizeof(SweepEvent));
    for (uint32_t i = 0; i < kRasterArrayCount; ++i) TrimToCount(RasterArrayAt(rasterizer, i), kRasterArrays[i].elementSize);
}

// ---- Layers and rasterizer choice -----------------------------------------------------------

void RasterizerSetupLayers(EngineContext* context, DrawingSurface* surface, Rasterizer* rasterizer, uint32_t fillRule) {
    rasterizer->clippingOn = context->clipping != 0 ? 1 : 0;
    // The value is the starting counter for RasterLayerStep. Non-zero starts at 1: an edge of
    // direction 1 gives 3 (inside), and one of direction -1 returns it to 1 (outside). Even-odd
    // starts at 0: two edges of direction 1 give 2 (inside), then 4 (outside). Since stepping
    // changes the counters, they are set again for each fill.
    rasterizer->layerRules[0] = fillRule == VG_EVEN_ODD ? 0u : 1u;
    uint32_t used = 0;
    if (rasterizer->clippingOn) {
        uint32_t depth = surface->clipDepth < SURFACE_MAX_CLIP_LEVELS ? surface->clipDepth : SURFACE_MAX_CLIP_LEVELS;
        for (uint32_t i = 0; i < depth; ++i) {
            // Clip level i uses layer i + 1, the same numbering ClipLayerAddEdges stores in its
            // edges; layer 0 is the shape.
            rasterizer->layerRules[1 + i] = surface->clipLevels[i].fillRule == VG_EVEN_ODD ? 0u : 1u;
        }
        used = depth;
    }
    if (context->scissoring != 0) {
        // The scissor layer follows the last clip level in use, or the shape when clipping is off.
        // With the non-zero rule, overlapping rectangles of the same direction unite instead of
        // cancelling out.
        rasterizer->layerRules[used + 1] = 1u;
        used += 1;
    }
    // Sets the bits of the layers above the last one used, which RasterLayerStep then leaves
    // alone. With two clip levels and no scissor, used is 2 and the mask is 0xFFFFFFF8, so layers
    // 0 to 2 count edges. A shift by 32 would be undefined, hence the separate case.
    rasterizer->layerPresetMask = used + 1 >= 32 ? 0u : (0xFFFFFFFFu << (used + 1));
}

RasterizeFunction SelectRasterizer(uint32_t renderingQuality) {
    switch (renderingQuality) {
        case VG_RENDERING_QUALITY_NONANTIALIASED: return RasterizeNonAntialiased;
        case VG_RENDERING_QUALITY_FASTER: return RasterizeFaster;
        case VG_RENDERING_QUALITY_BETTER: return RasterizeBetter;
        default: return nullptr;
    }
}

// edgeColor is written only for SOLID_ON and SOLID_OVER, so the caller must not read it after the
// other two results.
SolidShortcut ChooseSolidShortcut(const SpanContext* span, const Rasterizer* rasterizer, bool scissoring,
                                  uint32_t* edgeColor) {
    const DrawState* state = span->drawState;
    if (state == nullptr || state->image != nullptr || rasterizer->clippingOn || scissoring ||
        state->paintType != VG_PAINT_TYPE_COLOR || state->masking) {
        return SOLID_OFF;
    }
    uint32_t packed = span->color;
    if (state->blendMode == VG_BLEND_SRC) {
        *edgeColor = packed;
        return SOLID_ON;
    }
    if (state->blendMode == VG_BLEND_SRC_OVER) {
        *edgeColor = packed;
        return SOLID_OVER;
    }
    if (state->blendMode == VG_BLEND_DST_IN) {
        if (packed > 0xFEFFFFFFu) return SOLID_NOTHING_TO_DO;  // opaque: the surface stays as it is
        // Alpha is the top byte, so anything below 0x01000000 is fully transparent, and DST_IN
        // with it leaves zero everywhere, the same as writing colour 0. A partial alpha such as
        // 0x80000000 has to scale the surface and falls through to SOLID_OFF.
        if (packed < 0x01000000u) {
            *edgeColor = 0;
            return SOLID_ON;
        }
    }
    return SOLID_OFF;
}

// Clears first to last inclusive, cut to the end of the row; a range with first above last clears
// nothing.
static void ZeroCells(uint64_t* cells, uint32_t first, uint32_t last) {
    if (last >= COVERAGE_ROW_CELLS) last = COVERAGE_ROW_CELLS - 1;
    for (uint32_t i = first; i <= last; ++i) cells[i] = 0;
}

// The range is reset before any early return, so the caller can start collecting the next row
// whichever way this one ends.
void RasterRowHandOver(DrawingSurface* surface, SpanContext* span, SpanFiller filler, uint64_t* cells, uint32_t row,
                       uint32_t* minimumColumn, uint32_t* maximumColumn) {
    uint32_t first = *minimumColumn, last = *maximumColumn;
    *minimumColumn = 0xFFFFFFFFu;
    *maximumColumn = 0;
    // An untouched range is 0xFFFFFFFF to 0, so first above last means the row received no
    // coverage.
    if (first > last) return;
    if (last > COVERAGE_ROW_CELLS - 2) last = COVERAGE_ROW_CELLS - 2;  // never true for 12.4 input
    uint64_t remainder = cells[last + 1];
    // One unsigned comparison tests for a remainder from -(2^54 - 1) to 0: adding 2^54 - 1 maps
    // exactly those values to 0 up to 2^54 - 1, while 1 gives 2^54 and anything more negative
    // wraps to a huge number.
    if (remainder + ((1ull << 54) - 1u) < (1ull << 54)) {
        cells[last] += remainder;
        cells[last + 1] = 0;
    }
    uint32_t width = static_cast<uint32_t>(surface->width);
    if (last >= width) {
        // Cell `width` is left out because the filler clears it as its last column + 1. For width
        // 100 and range 90 to 120, cells 101 to 121 are cleared here and the filler gets columns
        // 90 to 99.
        ZeroCells(cells, width + 1, last + 1);
        last = width - 1;
        // A range wholly right of the surface becomes its last column, so the filler still runs
        // and clears the cell at `width`.
        if (first >= width) first = width - 1;
    }
    if (row >= static_cast<uint32_t>(surface->height)) {
        // No filler runs for this row, so its cells are cleared here; otherwise their coverage
        // would leak into the next row.
        ZeroCells(cells, first, last + 1);
        return;
    }
    filler(surface, span, static_cast<int32_t>(row), static_cast<int32_t>(first), static_cast<int32_t>(last));
}

// ---- Fixed point --------------------------------------------------------------------------

struct FloatPair {
    // The two floats must stay adjacent and alone in the struct, since the vector path reads an
    // array of pairs as one plain run of floats.
    float x;
    float y;
};

bool RasterReserveExact(DynArray* array, uint32_t elementSize, uint64_t count) {
    if (count > 0xFFFFFFFFull) return false;
    uint32_t wanted = count > 0 ? static_cast<uint32_t>(count) : 1u;
    // A flag still set after the reserve counts as failure even if the reserve reported success.
    // Clearing it keeps one failed fill from failing later ones that use the same array.
    if (!DynArrayReserve(array, elementSize, wanted) || array->outOfMemory) {
        array->outOfMemory = 0;
        return false;
    }
    return true;
}

// Shared by all contexts, and read only by the SSE2 path; other builds convert one by one anyway.
static bool fixedPointsScalar = false;

void PolygonToFixedScalarSet(bool scalar) {
    fixedPointsScalar = scalar;
}

static void PointsToFixedScalar(const FloatPair* input, uint32_t first, uint32_t count, const float matrix[9],
                                uint32_t* output) {
    float m0 = matrix[0], m1 = matrix[1], m2 = matrix[2], m3 = matrix[3], m4 = matrix[4], m5 = matrix[5];
    for (uint32_t i = first; i < count; ++i) {
        // The order of the sums matters: float addition is not associative, so another order could
        // round a point differently here than in the vector lanes.
        float x = (m1 * input[i].y + m0 * input[i].x) + m2;
        float y = (m4 * input[i].y + m3 * input[i].x) + m5;
        output[i] = FixedPointPack(FixedFromScaledFloat(x), FixedFromScaledFloat(y));
    }
}

// Every fill converts each of its points: four at a time in vector lanes, with the same single-
// precision products and sums in the same order, the same saturation (NaN and values at or below
// 0 to 0, values from 65535 on to 65535) and truncation; the rest one by one.
static void PointsToFixed(const FloatPair* input, uint32_t count, const float matrix[9], uint32_t* output) {
    // Number of points already converted, and the index where the scalar loop takes over. Of 10
    // points, two rounds convert 0 to 7 and the scalar loop does 8 and 9; without SSE2 it does
    // them all.
    uint32_t done = 0;
#if defined(__SSE2__)
    if (!fixedPointsScalar) {
        const __m128 m0 = _mm_set1_ps(matrix[0]), m1 = _mm_set1_ps(matrix[1]), m2 = _mm_set1_ps(matrix[2]);
        const __m128 m3 = _mm_set1_ps(matrix[3]), m4 = _mm_set1_ps(matrix[4]), m5 = _mm_set1_ps(matrix[5]);
        const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(65535.0f);
        const float* values = reinterpret_cast<const float*>(input);
        for (; done + 4 <= count; done += 4) {
            __m128 a = _mm_loadu_ps(values + 2 * done), b = _mm_loadu_ps(values + 2 * done + 4);
            // a holds x0 y0 x1 y1 and b holds x2 y2 x3 y3; the two shuffles separate them into x0
            // to x3 and y0 to y3.
            __m128 xs = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            __m128 ys = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            __m128 x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m1, ys), _mm_mul_ps(m0, xs)), m2);
            __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m4, ys), _mm_mul_ps(m3, xs)), m5);
            // max(v, 0) gives 0 for NaN (the second operand when unordered), then at most 65535.
            __m128i xi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, zero), top));
            __m128i yi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(y, zero), top));
            // Both values fit 16 bits after the clamp, so x takes the low half and y the high half
            // without overlap: x 24 and y 32 (1.5 and 2 pixels) pack to 0x00200018. The store
            // needs no alignment.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(output + done), _mm_or_si128(xi, _mm_slli_epi32(yi, 16)));
        }
    }
#endif
    PointsToFixedScalar(input, done, count, matrix, output);
}

bool PolygonToFixed(Rasterizer* rasterizer, DynArray* points, DynArray* contourCounts, const float matrix[9],
                    const int32_t clip[4]) {
    // Emptied first, so that no points of an earlier polygon remain if the conversion fails early.
    rasterizer->fixedPoints.count = 0;
    rasterizer->contourCounts.count = 0;
    if (clip != nullptr) {
        return ClipPolygonToSurface(&rasterizer->fixedPoints, &rasterizer->contourCounts, points, contourCounts,
                                    matrix, clip);
    }
    uint32_t pointCount = points->count, countCount = contourCounts->count;
    if (!RasterReserveExact(&rasterizer->fixedPoints, sizeof(uint32_t), pointCount) ||
        !RasterReserveExact(&rasterizer->contourCounts, sizeof(uint32_t), countCount)) {
        return false;
    }
    // The caller guarantees the points lie in the surface; values outside saturate to 0 or 65535.
    PointsToFixed(DynArrayData<FloatPair>(points), pointCount, matrix, DynArrayData<uint32_t>(&rasterizer->fixedPoints));
    if (countCount > 0) EngineMemcpy(rasterizer->contourCounts.elements, contourCounts->elements, countCount * sizeof(uint32_t));
    // The counts are set last, once the storage is reserved and filled, so they never cover
    // elements that were not written.
    rasterizer->fixedPoints.count = pointCount;
    rasterizer->contourCounts.count = countCount;
    return true;
}

// The draw matrix; without a clip rectangle scaled to sixteenths (the clipper scales itself).
static void FillMatrix(float out[9], const DrawTransform* transform, bool clipped) {
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A missing transform or a transform without a matrix counts as identity.
    const float* m = (transform != nullptr && transform->matrix != nullptr) ? transform->matrix : kIdentity;
    for (uint32_t i = 0; i < 9; ++i) out[i] = m[i];
    if (!clipped) {
        // Scaling the two upper rows scales the results: x = 2.5 under the identity becomes 40
        // sixteenths. The bottom row is then set to that of an affine matrix, which suits
        // PointsToFixed, since it reads only the first six entries.
        for (uint32_t i = 0; i < 6; ++i) out[i] = m[i] * 16.0f;
        out[6] = 0.0f;
        out[7] = 0.0f;
        out[8] = 1.0f;
    }
}

// ---- Fill drivers -------------------------------------------------------------------------

// The end of every fill: the rasterizer of the draw's quality; after a failure the coverage
// row is cleared so that the next fill starts clean. Every fill spends its edges (one per point
// of its closed contours) from the draw's work, so that geometry culled by no rasterizer counts.
static bool RasterizeWithQuality(EngineContext* context, DrawingSurface* surface, SpanContext* span,
                                 SpanFiller filler, const DrawState* state) {
    RasterizeFunction rasterize = SelectRasterizer(state->renderingQuality);
    if (rasterize == nullptr) return true;  // an unknown quality draws nothing
    // Spent before any coverage is written, so this failure can return without clearing the row.
    if (!EngineDrawWorkSpend(context, context->rasterizer->fixedPoints.count)) return false;
    if (rasterize(context, surface, span, filler, state->fillRule)) return true;
    EngineMemset(context->rasterizer->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
    return false;
}

bool FillPathPolygon(EngineContext* context, DrawingSurface* surface, DynArray* points, DynArray* contourCounts,
                     DrawState* state, const int32_t clip[4]) {
    // An empty polygon is a success that draws nothing; false is kept for real failures.
    if (contourCounts->count == 0 || points->count == 0) return true;
    Rasterizer* rasterizer = context->rasterizer;
    float matrix[9];
    FillMatrix(matrix, state->transform, clip != nullptr);
    if (!PolygonToFixed(rasterizer, points, contourCounts, matrix, clip)) return false;
    // Clipping may have removed every contour, in which case the paint set-up is skipped.
    if (rasterizer->fixedPoints.count == 0 || rasterizer->contourCounts.count == 0) return true;
    SpanContext span;
    PrepareSpanPaint(&span, context, surface, rasterizer, state, context->colorTransformHash);
    RasterizerSetupLayers(context, surface, rasterizer, state->fillRule);
    // The filler is chosen from the prepared span, so PrepareSpanPaint has to come first.
    SpanFiller filler = SelectPaintSpanFiller(context, surface, &span);
    return RasterizeWithQuality(context, surface, &span, filler, state);
}

bool FillImageQuad(EngineContext* context, DrawingSurface* surface, const float p0[2], const float p1[2],
                   const float p2[2], const float p3[2], DrawState* state) {
    Rasterizer* rasterizer = context->rasterizer;
    float corners[8] = {p0[0], p0[1], p1[0], p1[1], p2[0], p2[1], p3[0], p3[1]};
    uint32_t cornerCount = 4;
    // These headers borrow the local arrays with capacity equal to count. They must only be read:
    // growing or freeing them would hand stack memory to the allocator.
    DynArray points = {corners, 4, 4, 0};
    DynArray counts = {&cornerCount, 1, 1, 0};
    // The corners are already in device space and the clipper does the scaling to sixteenths, so
    // no transform remains to be applied.
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int32_t clip[4] = {0, 0, surface->width, surface->height};
    rasterizer->fixedPoints.count = 0;
    rasterizer->contourCounts.count = 0;
    if (!ClipPolygonToSurface(&rasterizer->fixedPoints, &rasterizer->contourCounts, &points, &counts, kIdentity,
                              clip)) {
        return false;
    }
    SpanContext span;
    PrepareSpanImage(&span, context, surface, rasterizer, state);
    SpanFiller filler = SelectImageSpanFiller(context, surface, &span);
    RasterizerSetupLayers(context, surface, rasterizer, state->fillRule);
    return RasterizeWithQuality(context, surface, &span, filler, state);
}

// ---- Clip levels --------------------------------------------------------------------------

bool ClipLayerAddEdges(DrawingSurface* surface, uint32_t level, Rasterizer* rasterizer, const ClipPolygon* polygon,
                       const int32_t clip[4]) {
    if (level >= SURFACE_MAX_CLIP_LEVELS) return false;
    float matrix[9];
    FillMatrix(matrix, polygon->transform, clip != nullptr);
    // The record's point arrays serve as scratch space here, so this must not be called between
    // the conversion of a fill and its rasterization.
    if (!PolygonToFixed(rasterizer, polygon->points, polygon->contourCounts, matrix, clip)) return false;
    uint32_t pointCount = rasterizer->fixedPoints.count;
    // A path clipped away entirely succeeds and adds nothing, leaving the level's counts as they
    // are.
    if (pointCount == 0 || rasterizer->contourCounts.count == 0) return true;

    DynArray* clipEdges = &surface->clipEdges;
    DynArray* clipVertices = &surface->clipVertices;
    uint32_t edgeBase = clipEdges->count, vertexBase = clipVertices->count;
    // Summed in 64 bits so that a total beyond 32 bits is noticed instead of wrapping. A closed
    // contour has at most one edge per point, so pointCount is enough room for both arrays.
    uint64_t vertexRoom = static_cast<uint64_t>(vertexBase) + pointCount;
    uint64_t edgeRoom = static_cast<uint64_t>(edgeBase) + pointCount;
    if (vertexRoom > 0xFFFFFFFFull || edgeRoom > 0xFFFFFFFFull) return false;
    // Reserving changes only the capacity. The surface's counts move at the very end, so a failure
    // here leaves its contents as they were.
    if (!RasterReserveExact(clipVertices, sizeof(SweepVertex), static_cast<uint32_t>(vertexRoom)) ||
        !RasterReserveExact(clipEdges, sizeof(RasterEdge), static_cast<uint32_t>(edgeRoom))) {
        return false;
    }

    const uint32_t* points = DynArrayData<uint32_t>(&rasterizer->fixedPoints);
    const uint32_t* counts = DynArrayData<uint32_t>(&rasterizer->contourCounts);
    // Fetched only after both reserves, since growing an array may move its storage.
    RasterEdge* edges = DynArrayData<RasterEdge>(clipEdges);
    SweepVertex* vertices = DynArrayData<SweepVertex>(clipVertices) + vertexBase;
    uint32_t edgeCount = edgeBase;
    uint32_t start = 0;
    for (uint32_t c = 0; c < rasterizer->contourCounts.count && start < pointCount; ++c) {
        uint32_t n = counts[c];
        // A contour claiming more points than remain is cut short, which keeps reads and writes
        // inside the arrays.
        if (n > pointCount - start) n = pointCount - start;
        for (uint32_t i = 0; i < n; ++i) {
            SweepVertex* vertex = &vertices[start + i];
            vertex->incoming = 0;
            vertex->outgoing = 0;
            vertex->x = static_cast<uint16_t>(FixedPointX(points[start + i]));
            // The complement reverses the vertical order, so a larger y gets a smaller stored
            // value: y 32 is stored as 65503.
            vertex->y = static_cast<uint16_t>(~FixedPointY(points[start + i]));
            vertex->bucket = -1;
        }
        for (uint32_t i = 0; i < n; ++i) {
            // The last point connects back to the first, closing the contour. A single point
            // connects to itself and is dropped as horizontal below.
            uint32_t next = i + 1 == n ? 0 : i + 1;
            uint32_t p = points[start + i], q = points[start + next];
            if (FixedPointY(p) == FixedPointY(q)) continue;  // horizontal: no edge, both ends keep 0
            RasterEdge* edge = &edges[edgeCount++];
            // y fills the high half of a packed point and differs between the ends here, so the
            // larger value is the end with the larger y. From (16, 32) to (16, 80), upper is (16,
            // 80) and direction is 1; walked the other way, direction is -1.
            edge->upper = p > q ? p : q;
            edge->lower = p > q ? q : p;
            edge->direction = p < q ? 1 : -1;
            edge->layer = static_cast<uint8_t>(level + 1);
            edge->activeSlot = RASTER_SLOT_NONE;
            // edgeCount has already moved on, so it equals the edge's index plus one, leaving 0 to
            // mean no edge. It counts from the start of the shared array: with 10 edges already
            // there, the first new one is number 11.
            vertices[start + i].outgoing = edgeCount;  // 1-based index into clipEdges
            vertices[start + next].incoming = edgeCount;
        }
        start += n;
    }
    // Only the points walked by the contour counts become vertices (all of them for a polygon
    // whose counts add up to its points).
    ClipLevel* clipLevel = &surface->clipLevels[level];
    // The counts are added to, not replaced, so several clip paths can build up one level.
    clipLevel->edgeCount += edgeCount - edgeBase;
    clipLevel->vertexCount += start;
    clipEdges->count = edgeCount;
    clipVertices->count = vertexBase + start;
    return true;
}
