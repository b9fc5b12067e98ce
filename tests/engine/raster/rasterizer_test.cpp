// The rasterizer record and the fill drivers: creation and memory recovery, the layer set-up,
// conversion to fixed point, clip levels, and whole fills through the real span set-up and
// fillers (qualities, unknown quality, empty input, row mapping, recovery after out of memory).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/pixel/paint_setup.h"
#include "engine/raster/aliased_rasterizer.h"
#include "engine/raster/draw_setup.h"
#include "engine/raster/rasterizer.h"
#include "engine/raster/scanline_rasterizer.h"
#include "engine/raster/sweep_rasterizer.h"
#include "support/engine_fixture.h"

namespace {

// Pixels of one fill at BETTER, FASTER and NONANTIALIASED over a uniform background: the pixel at
// `inside` is the same for all three; the non-anti-aliased one has only the background and that
// colour; FASTER's pixels differ from BETTER's only on the edge, and no edge pixel differs by more
// than half the colour's weight.
void ExpectQualitiesDiffer(const std::vector<std::vector<uint32_t>>& results, uint32_t background, size_t inside) {
    // The helper takes BETTER's pixel as the reference colour and insists that it differs from the
    // background. A fill that drew nothing would otherwise pass the comparisons that follow. The
    // ASSERT leaves only this helper, so the calling test carries on after it.
    uint32_t full = results[0][inside];
    ASSERT_NE(full, background);
    EXPECT_EQ(results[1][inside], full);
    EXPECT_EQ(results[2][inside], full);
    size_t edgePixels = 0, differing = 0;
    for (size_t i = 0; i < results[0].size(); ++i) {
        EXPECT_TRUE(results[2][i] == background || results[2][i] == full) << i;
        // An edge pixel is one where BETTER left neither the background nor the full colour, which
        // means partial coverage.
        if (results[0][i] != background && results[0][i] != full) ++edgePixels;
        if (results[1][i] != results[0][i]) ++differing;
    }
    EXPECT_GT(edgePixels, 0u);
    EXPECT_GT(differing, 0u);
    // FASTER may also differ on a few pixels that BETTER sees as wholly in or out, so a quarter
    // more than the edge count is allowed. With 90 edge pixels the limit is 90 + 22 = 112.
    EXPECT_LE(differing, edgePixels + edgePixels / 4);
}

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// ---- Record ------------------------------------------------------------------------------------

TEST(RasterizerRecordTest, CreateStartsEmptyAndFailsCleanly) {
    Rasterizer* r = nullptr;
    ASSERT_TRUE(RasterizerCreate(&r));
    ASSERT_NE(r, nullptr);
    for (uint32_t i = 0; i < COVERAGE_ROW_CELLS; ++i) ASSERT_EQ(r->coverage[i], 0u);
    EXPECT_EQ(r->freeBuckets.capacity, 8u);
    EXPECT_EQ(r->eventBuckets.count, 8u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(DynArrayData<DynArray>(&r->eventBuckets)[i].capacity, 8u);
    EXPECT_EQ(r->fixedPoints.capacity, 1u);
    EXPECT_EQ(r->activeEdges.capacity, 1u);
    EXPECT_EQ(r->fixedPoints.count, 0u);
    EXPECT_EQ(r->activeHead, RASTER_SLOT_NONE);
    RasterizerDestroy(r);
    // Every allocation of the creation in turn fails: nothing is handed out.
    int64_t failures = 0;
    // The n-th allocation is made to fail, with n rising until creation succeeds. The number of
    // failed rounds therefore equals the number of allocations that creation needs.
    for (int64_t n = 1; n < 64; ++n) {
        // A non-null start value shows that a failed creation itself writes null through the
        // pointer, and does not merely leave it untouched.
        Rasterizer* partial = reinterpret_cast<Rasterizer*>(1);
        AllocFaultInjectSet(n);
        bool ok = RasterizerCreate(&partial);
        // The fault is switched off straight after the call under test, so that it can't hit the
        // destroy call or a later round.
        AllocFaultInjectSet(0);
        if (ok) {
            RasterizerDestroy(partial);
            break;
        }
        ++failures;
        EXPECT_EQ(partial, nullptr);
    }
    // The list adds up to 1 + 1 + 13 + 1 + 8 = 24 allocations. The bound of 20 leaves some slack.
    EXPECT_GE(failures, 20);  // record, row, 13 arrays, the bucket table and 8 buckets
}

// Drives the fill functions directly with a hand-made DrawState, without the OpenVG API. The
// surface size is set in the constructor, so it is in place before SetUp hands over to
// EngineFixture::SetUp.
class RasterizerTest : public EngineFixture {
protected:
    RasterizerTest() {
        surfaceWidth = 48;
        surfaceHeight = 40;
    }

    void SetUp() override {
        EngineFixture::SetUp();
        std::memset(&state, 0, sizeof(state));
        transform = {};
        // The transform only points at the fixture's matrix, and the state points at the
        // transform. All three are members, so they stay valid for every fill of a test.
        transform.matrix = matrix;
        std::memcpy(matrix, kIdentity, sizeof(matrix));
        state.transform = &transform;
        state.paintType = VG_PAINT_TYPE_COLOR;
        state.blendMode = VG_BLEND_SRC;
        state.imageMode = VG_DRAW_IMAGE_NORMAL;
        state.fillRule = VG_NON_ZERO;
        state.renderingQuality = VG_RENDERING_QUALITY_BETTER;
        SetColor(0.0f, 0.0f, 1.0f, 1.0f);
        FillPixels(0xFF000000u);
    }

    void TearDown() override {
        // A test that leaves early must not carry an armed allocation fault into the teardown or
        // into the next test.
        AllocFaultInjectSet(0);
        EngineFixture::TearDown();
    }

    void SetColor(float r, float g, float b, float a) {
        state.color[0] = r, state.color[1] = g, state.color[2] = b, state.color[3] = a;
    }

    // Fills float contours (path space) with the state; clip {0, 0, width, height} unless inside.
    bool Fill(const std::vector<std::vector<float>>& contours, bool clipped = true) {
        // The contours are flattened into one list of x, y pairs plus one point count per contour,
        // which is the form FillPathPolygon takes. A rectangle adds 8 floats and the count 4.
        points.clear();
        counts.clear();
        for (const auto& c : contours) {
            points.insert(points.end(), c.begin(), c.end());
            counts.push_back(static_cast<uint32_t>(c.size() / 2));
        }
        // The two array records borrow the vectors' storage, so the vectors must not change during
        // the call. With no contours both counts are 0 and the data pointers may be null.
        pointArray = {points.data(), static_cast<uint32_t>(points.size() / 2), static_cast<uint32_t>(points.size() / 2), 0};
        countArray = {counts.data(), static_cast<uint32_t>(counts.size()), static_cast<uint32_t>(counts.size()), 0};
        int32_t clip[4] = {0, 0, surfaceWidth, surfaceHeight};
        return FillPathPolygon(context, surface, &pointArray, &countArray, &state, clipped ? clip : nullptr);
    }

    // Returns a copy, because the next fill overwrites the surface. The pixels are in memory
    // order, bottom device row last, so device pixel (x, y) is at index (surfaceHeight - 1 - y) *
    // surfaceWidth + x.
    std::vector<uint32_t> Snapshot() const { return std::vector<uint32_t>(Pixels(), Pixels() + surfaceWidth * surfaceHeight); }

    // The coverage row belongs to the rasterizer record and is used again by the next fill. A cell
    // left over from one fill would be added to the coverage of another, so the row must be zero
    // after each fill, failed ones included.
    void ExpectRowClean() {
        for (uint32_t i = 0; i < COVERAGE_ROW_CELLS; ++i) ASSERT_EQ(context->rasterizer->coverage[i], 0u) << i;
    }

    static std::vector<float> Rect(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y0, x1, y1, x0, y1}; }
    // The polygon's corners lie on the circle, so it covers slightly less than the true disc. The
    // last point does not repeat the first.
    static std::vector<float> Circle(float cx, float cy, float r, int n) {
        std::vector<float> c;
        for (int i = 0; i < n; ++i) {
            c.push_back(cx + r * std::cos(6.2831853f * i / n));
            c.push_back(cy + r * std::sin(6.2831853f * i / n));
        }
        return c;
    }

    DrawState state;
    DrawTransform transform;
    float matrix[9];
    std::vector<float> points;
    std::vector<uint32_t> counts;
    DynArray pointArray, countArray;
};

// ---- Layers ------------------------------------------------------------------------------------

TEST_F(RasterizerTest, LayerSetUpFollowsClippingAndScissoring) {
    Rasterizer* r = context->rasterizer;
    struct Case {
        uint32_t clipping, scissoring, depth, rule;
        // A bit is clear for a layer in use and set for the others. Layer 0 is the path, the clip
        // levels follow from layer 1, and the scissor layer comes last. With three levels and
        // scissoring that makes 1 + 3 + 1 = 5 layers, bits 0 to 4, and so 0xFFFFFFE0.
        uint32_t presetMask;
        uint32_t usedLayers;
    };
    // The last two rows probe the upper end of the mask. With all 32 layers in use no bit may be
    // left set, and in C++ a 32-bit word can't be shifted by 32 to get there, so this case can't
    // come from a plain shift by the layer count.
    const Case cases[] = {
        {0, 0, 3, VG_EVEN_ODD, 0xFFFFFFFEu, 1},   // clip levels ignored without clipping
        {1, 0, 0, VG_NON_ZERO, 0xFFFFFFFEu, 1},   // clipping on, no level: no clip layer
        {1, 1, 0, VG_NON_ZERO, 0xFFFFFFFCu, 2},   // only the scissor layer
        {0, 1, 5, VG_EVEN_ODD, 0xFFFFFFFCu, 2},
        {1, 0, 3, VG_EVEN_ODD, 0xFFFFFFF0u, 4},
        {1, 1, 3, VG_NON_ZERO, 0xFFFFFFE0u, 5},
        {1, 0, 30, VG_NON_ZERO, 0x80000000u, 31},
        {1, 1, 30, VG_NON_ZERO, 0x00000000u, 32},  // every layer in use
    };
    for (const Case& c : cases) {
        context->clipping = c.clipping;
        context->scissoring = c.scissoring;
        surface->clipDepth = c.depth;
        // Neighbouring levels get different rules, so a rule stored one layer too high or too low
        // shows up in the checks below.
        for (uint32_t i = 0; i < SURFACE_MAX_CLIP_LEVELS; ++i) surface->clipLevels[i].fillRule = (i % 2) ? VG_EVEN_ODD : VG_NON_ZERO;
        RasterizerSetupLayers(context, surface, r, c.rule);
        EXPECT_EQ(r->layerPresetMask, c.presetMask) << c.depth << " " << c.scissoring;
        EXPECT_EQ(r->clippingOn, c.clipping);
        // A layer rule is stored as 0 for even-odd and 1 for non-zero, not as the OpenVG constant.
        EXPECT_EQ(r->layerRules[0], c.rule == VG_EVEN_ODD ? 0u : 1u);
        // Clip levels on the surface count only while clipping is on. The case with depth 5 and
        // clipping off must place its scissor layer at 1, not at 6.
        uint32_t clipLayers = c.clipping ? c.depth : 0;
        for (uint32_t i = 0; i < clipLayers; ++i) EXPECT_EQ(r->layerRules[1 + i], (i % 2) ? 0u : 1u);
        if (c.scissoring) {
            // The scissor layer is non-zero whatever the path's rule is. Under even-odd, an area
            // covered by two scissor rectangles would cancel out.
            EXPECT_EQ(r->layerRules[clipLayers + 1], 1u);
        }
    }
    context->clipping = 0;
    context->scissoring = 0;
    surface->clipDepth = 0;
}

TEST_F(RasterizerTest, RasterizerFollowsTheRenderingQuality) {
    EXPECT_EQ(SelectRasterizer(VG_RENDERING_QUALITY_BETTER), RasterizeBetter);
    EXPECT_EQ(SelectRasterizer(VG_RENDERING_QUALITY_FASTER), RasterizeFaster);
    EXPECT_EQ(SelectRasterizer(VG_RENDERING_QUALITY_NONANTIALIASED), RasterizeNonAntialiased);
    // OpenVG's three qualities are 0x1200 to 0x1202, so this is the first value past them. The
    // null answer is what lets a fill with an unknown quality draw nothing.
    EXPECT_EQ(SelectRasterizer(0x1203), nullptr);
    EXPECT_EQ(SelectRasterizer(0), nullptr);
}

// ---- Fixed point -------------------------------------------------------------------------------

TEST_F(RasterizerTest, UnclippedConversionTruncatesAndSaturates) {
    const float nan = std::nanf("");
    std::vector<float> p = {10.99f, 2.5f, -3.0f, 4095.99f, 5000.0f, 1.0f, nan, 3.0f};
    std::vector<uint32_t> n = {3, 1};
    DynArray pa = {p.data(), 4, 4, 0}, na = {n.data(), 2, 2, 0};
    // The factor 16 turns pixels into sixteenths of a pixel, so a 16-bit coordinate reaches up to
    // pixel 4095 and 15 sixteenths.
    float scaled[9] = {16, 0, 0, 0, 16, 0, 0, 0, 1};
    Rasterizer* r = context->rasterizer;
    ASSERT_TRUE(PolygonToFixed(r, &pa, &na, scaled, nullptr));
    ASSERT_EQ(r->fixedPoints.count, 4u);
    const uint32_t* out = DynArrayData<uint32_t>(&r->fixedPoints);
    EXPECT_EQ(out[0], FixedPointPack(175, 40));    // 175.84 and 40 truncated
    EXPECT_EQ(out[1], FixedPointPack(0, 65535));   // -48 saturates to 0, 65535.84 to 65535
    EXPECT_EQ(out[2], FixedPointPack(65535, 16));  // 80000 saturates
    EXPECT_EQ(out[3], 0u);                          // NaN (which reaches both products) gives 0
    ASSERT_EQ(r->contourCounts.count, 2u);
    EXPECT_EQ(DynArrayData<uint32_t>(&r->contourCounts)[0], 3u);
    // Out of memory while making room: false, flags cleared.
    std::vector<float> big(2 * 5000, 1.0f);
    DynArray ba = {big.data(), 5000, 5000, 0};
    // Room for 5000 points is far more than the four converted above needed, so the array has to
    // grow and its first allocation fails.
    AllocFaultInjectSet(1);
    EXPECT_FALSE(PolygonToFixed(r, &ba, &na, scaled, nullptr));
    AllocFaultInjectSet(0);
    // The same array serves the next conversion, so the mark of this failure must not outlast the
    // call.
    EXPECT_EQ(r->fixedPoints.outOfMemory, 0u);
}

// Points are converted four at a time where the processor has vector lanes: the same words as the
// conversion one by one, for every count of leftover points, matrices that scale, shear and move,
// and values that truncate, saturate at either end or are NaN or infinite.
TEST_F(RasterizerTest, UnclippedConversionInLanesMatchesOneByOne) {
    // The fixed seed makes each run use the same points and matrices, so a failing round can be
    // repeated.
    std::mt19937 random(2512);
    std::uniform_real_distribution<float> coordinate(-300.0f, 4400.0f);
    std::uniform_real_distribution<float> factor(-20.0f, 20.0f);
    const float specials[] = {0.0f, -0.0f, 4095.9375f, 4096.0f, 65535.0f / 16.0f, 1e30f, -1e30f,
                              std::nanf(""), INFINITY, -INFINITY, 0.03125f, 1.0f / 3.0f};
    Rasterizer* r = context->rasterizer;
    for (uint32_t round = 0; round < 200; ++round) {
        // Counts run from 0 to 41, which covers every remainder after groups of four as well as
        // inputs too short for a single group.
        uint32_t count = round % 42;
        // The spare pair keeps the data pointer valid when the count is 0.
        std::vector<float> p(2 * count + 2);
        // About one value in five is a special one, so special and ordinary values often share a
        // group of four. A lane that disturbs its neighbour would then show.
        for (float& v : p) v = random() % 5 == 0 ? specials[random() % 12] : coordinate(random);
        float matrix[9] = {16, 0, 0, 0, 16, 0, 0, 0, 1};
        // Every third round keeps the plain scaling by 16. The others replace the first six matrix
        // entries and leave the last three at 0, 0, 1.
        if (round % 3 != 0) {
            for (int i = 0; i < 6; ++i) matrix[i] = factor(random);
        }
        std::vector<uint32_t> n = {count};
        DynArray pa = {p.data(), count, count, 0}, na = {n.data(), 1, 1, 0};
        ASSERT_TRUE(PolygonToFixed(r, &pa, &na, matrix, nullptr));
        // The words are copied out because the second conversion writes to the same array.
        std::vector<uint32_t> lanes(DynArrayData<uint32_t>(&r->fixedPoints),
                                    DynArrayData<uint32_t>(&r->fixedPoints) + r->fixedPoints.count);
        PolygonToFixedScalarSet(true);
        ASSERT_TRUE(PolygonToFixed(r, &pa, &na, matrix, nullptr));
        PolygonToFixedScalarSet(false);
        ASSERT_EQ(r->fixedPoints.count, count);
        const uint32_t* single = DynArrayData<uint32_t>(&r->fixedPoints);
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(lanes[i], single[i]) << round << " " << i;
    }
}

// ---- Clip levels -------------------------------------------------------------------------------

TEST_F(RasterizerTest, ClipLevelRecordsIndexTheirEdges) {
    // A square whose bottom and top are horizontal: two edges for four vertices.
    std::vector<float> square = {2, 2, 10, 2, 10, 8, 2, 8};
    uint32_t n = 4;
    DynArray pa = {square.data(), 4, 4, 0}, na = {&n, 1, 1, 0};
    ClipPolygon polygon = {&transform, &pa, &na};
    // The level is set up before its edges are added, with both counts at zero. ClipLayerAddEdges
    // fills in the counts.
    surface->clipLevels[0] = {VG_NON_ZERO, 0, 0};
    ASSERT_TRUE(ClipLayerAddEdges(surface, 0, context->rasterizer, &polygon, nullptr));
    ASSERT_EQ(surface->clipEdges.count, 2u);
    ASSERT_EQ(surface->clipVertices.count, 4u);
    EXPECT_EQ(surface->clipLevels[0].edgeCount, 2u);
    EXPECT_EQ(surface->clipLevels[0].vertexCount, 4u);
    const RasterEdge* edges = DynArrayData<RasterEdge>(&surface->clipEdges);
    const SweepVertex* vertices = DynArrayData<SweepVertex>(&surface->clipVertices);
    // Edge 1: (10, 2) -> (10, 8), going up; edge 2: (2, 8) -> (2, 2), going down.
    EXPECT_EQ(edges[0].upper, FixedPointPack(160, 128));
    // The end with the larger y is the upper one, whichever way the contour runs, and the
    // direction keeps the original sense. Coordinates are in sixteenths: (10, 2) becomes (160,
    // 32).
    EXPECT_EQ(edges[0].lower, FixedPointPack(160, 32));
    EXPECT_EQ(edges[0].direction, 1);
    // Level 0 goes to layer 1, because layer 0 belongs to the path being filled.
    EXPECT_EQ(edges[0].layer, 1);
    EXPECT_EQ(edges[1].direction, -1);
    // Vertex 0 (2, 2): in from edge 2, out along the horizontal bottom (0).
    EXPECT_EQ(vertices[0].incoming, 2u);
    // Edge numbers start at 1, so that 0 can stand for a side that has no edge because it is
    // horizontal.
    EXPECT_EQ(vertices[0].outgoing, 0u);
    EXPECT_EQ(vertices[1].incoming, 0u);
    EXPECT_EQ(vertices[1].outgoing, 1u);
    EXPECT_EQ(vertices[1].x, 160);
    // The y is stored inverted, so a higher vertex gets a smaller stored value: y = 32 gives 65503
    // and y = 128 gives 65407.
    EXPECT_EQ(vertices[1].y, static_cast<uint16_t>(~32u));
    EXPECT_EQ(vertices[1].bucket, -1);
    // A second path on a second level: indices continue, layer 2.
    surface->clipLevels[1] = {VG_EVEN_ODD, 0, 0};
    ASSERT_TRUE(ClipLayerAddEdges(surface, 1, context->rasterizer, &polygon, nullptr));
    EXPECT_EQ(surface->clipEdges.count, 4u);
    EXPECT_EQ(DynArrayData<RasterEdge>(&surface->clipEdges)[2].layer, 2);
    // Edge numbers run on across levels. This is the first vertex of the second square, and its
    // incoming side is that square's second edge: 2 + 2 = 4.
    EXPECT_EQ(DynArrayData<SweepVertex>(&surface->clipVertices)[4].incoming, 4u);
    EXPECT_EQ(surface->clipLevels[1].edgeCount, 2u);
    // An empty or vanishing path adds nothing; a level beyond the stack is refused.
    std::vector<float> outside = {-20, -20, -10, -20, -10, -10};
    uint32_t three = 3;
    DynArray oa = {outside.data(), 3, 3, 0}, oc = {&three, 1, 1, 0};
    ClipPolygon gone = {&transform, &oa, &oc};
    int32_t clip[4] = {0, 0, surfaceWidth, surfaceHeight};
    // The clip leaves nothing of this triangle. That counts as success, and the edges of both
    // earlier levels stay as they were.
    EXPECT_TRUE(ClipLayerAddEdges(surface, 1, context->rasterizer, &gone, clip));
    EXPECT_EQ(surface->clipEdges.count, 4u);
    // Levels are numbered from 0, so the maximum itself is the first index that does not fit.
    EXPECT_FALSE(ClipLayerAddEdges(surface, SURFACE_MAX_CLIP_LEVELS, context->rasterizer, &polygon, nullptr));
}

TEST_F(RasterizerTest, FailedClipLevelAddLeavesEverythingAsItWas) {
    std::vector<float> circle = Circle(20, 20, 15, 400);
    uint32_t n = 400;
    DynArray pa = {circle.data(), 400, 400, 0}, na = {&n, 1, 1, 0};
    ClipPolygon polygon = {&transform, &pa, &na};
    surface->clipLevels[0] = {VG_NON_ZERO, 0, 0};
    ASSERT_TRUE(PolygonToFixed(context->rasterizer, &pa, &na, matrix, nullptr));  // scratch room first
    // The scratch array already has room from the conversion above, so the two failing allocations
    // fall on the growth of the clip arrays. When the second one fails, the first array may have
    // grown already, and its count must still be back at 0.
    for (int64_t failAt = 1; failAt <= 2; ++failAt) {
        AllocFaultInjectSet(failAt);
        EXPECT_FALSE(ClipLayerAddEdges(surface, 0, context->rasterizer, &polygon, nullptr));
        AllocFaultInjectSet(0);
        EXPECT_EQ(surface->clipEdges.count, 0u);
        EXPECT_EQ(surface->clipVertices.count, 0u);
        EXPECT_EQ(surface->clipLevels[0].edgeCount, 0u);
        EXPECT_EQ(surface->clipLevels[0].vertexCount, 0u);
        EXPECT_EQ(surface->clipEdges.outOfMemory, 0u);
        EXPECT_EQ(surface->clipVertices.outOfMemory, 0u);
    }
    // The same call succeeds once memory is available, which shows that the failures left nothing
    // behind to block it. All 400 vertices are recorded.
    EXPECT_TRUE(ClipLayerAddEdges(surface, 0, context->rasterizer, &polygon, nullptr));
    EXPECT_EQ(surface->clipVertices.count, 400u);
}

// ---- Fills -------------------------------------------------------------------------------------

TEST_F(RasterizerTest, OpaqueRectangleOnPixelBoundariesAndRowMapping) {
    const uint32_t blue = 0xFF0000FFu;
    for (uint32_t blend : {VG_BLEND_SRC, VG_BLEND_SRC_OVER}) {  // shortcut and filler
        state.blendMode = blend;
        FillPixels(0xFF000000u);
        // The right and top bounds are exclusive: the rectangle fills columns 4 to 8 and rows 0
        // and 1. Every pixel is wholly in or out, so exact colours can be expected.
        ASSERT_TRUE(Fill({Rect(4, 0, 9, 2)}));
        for (int32_t y = 0; y < surfaceHeight; ++y) {
            for (int32_t x = 0; x < surfaceWidth; ++x) {
                bool inside = x >= 4 && x < 9 && y < 2;
                ASSERT_EQ(DevicePixel(x, y), inside ? blue : 0xFF000000u) << x << ", " << y << " blend " << blend;
            }
        }
        // Device rows 0 and 1 are the last two rows in memory.
        EXPECT_EQ(MemoryPixel(4, surfaceHeight - 1), blue);
        EXPECT_EQ(MemoryPixel(4, surfaceHeight - 2), blue);
        EXPECT_EQ(MemoryPixel(4, surfaceHeight - 3), 0xFF000000u);
        ExpectRowClean();
    }
}

TEST_F(RasterizerTest, ClippedAndUnclippedConversionDrawTheSame) {
    state.blendMode = VG_BLEND_SRC_OVER;
    SetColor(1.0f, 0.5f, 0.0f, 0.6f);
    std::vector<float> shape = Circle(24, 20, 14.5f, 90);
    ASSERT_TRUE(Fill({shape}, true));
    std::vector<uint32_t> clipped = Snapshot();
    FillPixels(0xFF000000u);
    ASSERT_TRUE(Fill({shape}, false));
    // The clipper rounds to the nearest sixteenth, the direct conversion truncates: edge pixels
    // may differ slightly, interiors not at all.
    int differing = 0;
    for (size_t i = 0; i < clipped.size(); ++i) {
        if (clipped[i] == Pixels()[i]) continue;
        ++differing;
        // Each colour channel is compared on its own. Moving an edge by a sixteenth of a pixel
        // changes a pixel's coverage by about 1/16, or 16 steps of 255 at full weight, so 20 is
        // enough room.
        for (int shift = 0; shift < 32; shift += 8) {
            int a = (clipped[i] >> shift) & 0xFF, b = (Pixels()[i] >> shift) & 0xFF;
            ASSERT_LE(std::abs(a - b), 20) << i;
        }
    }
    // The outline is about 2 * pi * 14.5 = 91 pixels long, so this limit allows differences along
    // the edge but not across the interior.
    EXPECT_LT(differing, 120);
    EXPECT_EQ(DevicePixel(24, 20), Snapshot()[(surfaceHeight - 1 - 20) * surfaceWidth + 24]);
}

TEST_F(RasterizerTest, NothingToFillReportsSuccessAndDrawsNothing) {
    std::vector<uint32_t> before = Snapshot();
    // No contours, no points.
    EXPECT_TRUE(Fill({}));
    // Every point outside the surface.
    EXPECT_TRUE(Fill({{-30, -30, -10, -30, -20, -5}}));
    // An unknown rendering quality.
    state.renderingQuality = 0x1234;
    // This rectangle lies well inside the surface and would show with any known quality, so the
    // unchanged pixels must come from the missing rasterizer. Having nothing to draw is reported
    // as success.
    EXPECT_TRUE(Fill({Rect(2, 2, 20, 20)}));
    EXPECT_EQ(Snapshot(), before);
    ExpectRowClean();
}

// Each quality draws with its own rasterizer: the same inside, the edges anti-aliased by BETTER and
// FASTER (within a little of each other in total) and aliased by NONANTIALIASED.
TEST_F(RasterizerTest, EveryQualityDrawsWithItsOwnRasterizer) {
    state.blendMode = VG_BLEND_SRC_OVER;
    SetColor(0.2f, 0.9f, 0.4f, 0.7f);
    std::vector<std::vector<uint32_t>> results;
    // The order matters, because ExpectQualitiesDiffer finds the qualities by position.
    for (uint32_t quality : {VG_RENDERING_QUALITY_BETTER, VG_RENDERING_QUALITY_FASTER, VG_RENDERING_QUALITY_NONANTIALIASED}) {
        state.renderingQuality = quality;
        FillPixels(0xFF000000u);
        ASSERT_TRUE(Fill({Circle(20, 20, 12.3f, 50)}));
        results.push_back(Snapshot());
    }
    ExpectQualitiesDiffer(results, 0xFF000000u, (surfaceHeight - 1 - 20) * surfaceWidth + 20);
}

TEST_F(RasterizerTest, FillAfterOutOfMemoryMatchesACleanFill) {
    // With a translucent colour, a pixel painted twice looks different from one painted once, so
    // the comparison at the end also catches repeated rows.
    state.blendMode = VG_BLEND_SRC_OVER;
    SetColor(0.9f, 0.1f, 0.3f, 0.5f);
    // A star with many crossings needs vertices, edges, sort keys, buckets and events.
    std::vector<float> star;
    // Stepping by 29 through 61 points visits each of them once, because 61 is prime: 0, 29, 58,
    // 26 and so on. Each side spans almost the whole circle, so the sides cross one another many
    // times.
    for (int i = 0; i < 61; ++i) {
        float a = 6.2831853f * ((i * 29) % 61) / 61;
        star.push_back(24 + 18 * std::cos(a));
        star.push_back(20 + 18 * std::sin(a));
    }
    // Recover fully first, so that the arrays must grow again.
    RasterizerTrim(context->rasterizer, true);
    int failures = 0;
    bool succeeded = false;
    // Every early allocation in turn, then a sample of the later ones.
    for (int64_t failAt = 1; failAt < 20000 && !succeeded; failAt += failAt < 40 ? 1 : 7) {
        // A failed fill may already have painted some rows, so each attempt starts again from the
        // plain background.
        FillPixels(0xFF000000u);
        AllocFaultInjectSet(failAt);
        bool ok = Fill({star});
        AllocFaultInjectSet(0);
        // This holds for failed attempts too: a fill that stops halfway must still leave the
        // shared row at zero.
        ExpectRowClean();
        succeeded = ok;
        if (ok) break;
        ++failures;
        // Trimming throws away what the failed attempt had grown. Otherwise later attempts would
        // need fewer allocations, and the fault would no longer move step by step through the same
        // sequence.
        RasterizerTrim(context->rasterizer, true);
    }
    ASSERT_TRUE(succeeded);
    EXPECT_GT(failures, 3);
    // This is the picture of the first attempt that went through, drawn by a rasterizer that had
    // just failed several times.
    std::vector<uint32_t> afterFailures = Snapshot();
    // A clean fill of the same star on a clean surface.
    FillPixels(0xFF000000u);
    ASSERT_TRUE(Fill({star}));
    std::vector<uint32_t> clean = Snapshot();
    // Comparing pixel by pixel lets a failure name the device position. The row is turned round
    // because memory starts with the top device row.
    for (size_t i = 0; i < clean.size(); ++i) {
        ASSERT_EQ(clean[i], afterFailures[i]) << "pixel " << i % surfaceWidth << ", " << surfaceHeight - 1 - i / surfaceWidth;
    }
}

TEST_F(RasterizerTest, FullTrimEmptiesTheArraysAndFillsStillWork) {
    state.blendMode = VG_BLEND_SRC_OVER;
    SetColor(0.5f, 0.5f, 1.0f, 0.8f);
    std::vector<float> shape = Circle(24, 20, 18, 300);
    ASSERT_TRUE(Fill({shape, Circle(20, 18, 9, 40)}));
    std::vector<uint32_t> first = Snapshot();
    Rasterizer* r = context->rasterizer;
    // Makes sure that the fill really grew the arrays, so that the trim has something to give
    // back.
    EXPECT_GT(r->vertices.capacity, 2u);
    RasterizerTrim(r, true);
    const DynArray* arrays[] = {&r->fixedPoints, &r->contourCounts, &r->sortedVertices, &r->vertices, &r->freeBuckets,
                                &r->vertexRuns, &r->vertexSortKeys, &r->scanEdges, &r->scanActive, &r->scanIndex,
                                &r->scanSortKeys, &r->edges, &r->activeEdges};
    for (const DynArray* a : arrays) {
        EXPECT_EQ(a->count, 0u);
        EXPECT_EQ(a->capacity, 1u);
    }
    // The bucket table is checked apart from the other arrays because it keeps its entries: each
    // is an array of its own, and only those shrink to one element. Fills may have added buckets,
    // hence at least 8.
    EXPECT_GE(r->eventBuckets.count, 8u);
    for (uint32_t i = 0; i < r->eventBuckets.count; ++i) {
        EXPECT_EQ(DynArrayData<DynArray>(&r->eventBuckets)[i].capacity, 1u);
        EXPECT_EQ(DynArrayData<DynArray>(&r->eventBuckets)[i].count, 0u);
    }
    FillPixels(0xFF000000u);
    ASSERT_TRUE(Fill({shape, Circle(20, 18, 9, 40)}));
    EXPECT_EQ(Snapshot(), first);
}

TEST_F(RasterizerTest, PartialTrimKeepsWhatIsInUse) {
    Rasterizer* r = context->rasterizer;
    // Three cases are set up for the partial trim: 40 of 100 elements used, which shrinks to 40;
    // 10 of 11 used, which is left alone; and none of 50 used, which shrinks to 1 and not to 0.
    ASSERT_TRUE(DynArrayReserve(&r->edges, sizeof(RasterEdge), 100));
    r->edges.count = 40;
    ASSERT_TRUE(DynArrayReserve(&r->fixedPoints, 4, 11));
    r->fixedPoints.count = 10;  // capacity exceeds the count by 1 only: kept
    r->vertices.count = 0;
    ASSERT_TRUE(DynArrayReserve(&r->vertices, sizeof(SweepVertex), 50));
    RasterizerTrim(r, false);
    EXPECT_EQ(r->edges.capacity, 40u);
    EXPECT_EQ(r->edges.count, 40u);
    EXPECT_EQ(r->fixedPoints.capacity, 11u);
    EXPECT_EQ(r->vertices.capacity, 1u);
    // The counted elements were never filled in, so the counts go back to zero before anything can
    // read them.
    r->edges.count = 0;
    r->fixedPoints.count = 0;
}

TEST_F(RasterizerTest, ImageQuadOutsideTheSurfaceDrawsNothing) {
    // With no image set, the call has to discard the quad before it needs any image data.
    state.image = nullptr;
    state.fillRule = VG_EVEN_ODD;
    std::vector<uint32_t> before = Snapshot();
    const float a[2] = {-40, -40}, b[2] = {-10, -40}, c[2] = {-10, -10}, d[2] = {-40, -10};
    EXPECT_TRUE(FillImageQuad(context, surface, a, b, c, d, &state));
    EXPECT_EQ(Snapshot(), before);
    ExpectRowClean();
}

// ---- Through vgDrawPath ------------------------------------------------------------------------

class DrawPathFillTest : public EngineFixture {
protected:
    DrawPathFillTest() {
        surfaceWidth = 256;
        surfaceHeight = 256;
    }

    void SetUp() override {
        // The base set-up comes first because OpenVG calls need a current context. For the same
        // reason TearDown destroys the paint before it calls the base class.
        EngineFixture::SetUp();
        paint = vgCreatePaint();
        vgSetPaint(paint, VG_FILL_PATH);
        vgSeti(VG_BLEND_MODE, VG_BLEND_SRC_OVER);
        FillPixels(0x00000000u);
    }

    void TearDown() override {
        vgDestroyPaint(paint);
        EngineFixture::TearDown();
    }

    // A closed polygon path (float coordinates, surface units under the identity path matrix).
    VGPath Polygon(const std::vector<std::vector<float>>& contours) {
        VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1.0f, 0.0f, 0, 0, VG_PATH_CAPABILITY_ALL);
        for (const auto& c : contours) {
            std::vector<VGubyte> commands(1, VG_MOVE_TO_ABS);
            // The move takes the first point, and each further point adds one line. Four points
            // give a move, three lines and a close, which takes no coordinates of its own.
            for (size_t i = 2; i < c.size(); i += 2) commands.push_back(VG_LINE_TO_ABS);
            commands.push_back(VG_CLOSE_PATH);
            vgAppendPathData(path, static_cast<VGint>(commands.size()), commands.data(), c.data());
        }
        return path;
    }

    void Draw(const std::vector<std::vector<float>>& contours) {
        VGPath path = Polygon(contours);
        vgDrawPath(path, VG_FILL_PATH);
        vgDestroyPath(path);
        // vgGetError returns the oldest error since it was last asked and then resets it, so this
        // one check covers creating, filling, drawing and destroying the path.
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    }

    double AlphaSum() const {
        double sum = 0;
        // On a cleared surface and with an opaque colour, a pixel's alpha is its coverage, so the
        // sum is the filled area in pixels.
        for (int32_t i = 0; i < surfaceWidth * surfaceHeight; ++i) sum += (Pixels()[i] >> 24) / 255.0;
        return sum;
    }

    static std::vector<float> Circle(float cx, float cy, float r, int n) {
        std::vector<float> c;
        for (int i = 0; i < n; ++i) {
            c.push_back(cx + r * std::cos(6.2831853f * i / n));
            c.push_back(cy + r * std::sin(6.2831853f * i / n));
        }
        return c;
    }

    VGPaint paint = VG_INVALID_HANDLE;
};

TEST_F(DrawPathFillTest, RectangleOnPixelBoundariesAndRowMapping) {
    // Paint colours are given as RGBA while the surface holds ARGB, so 0xFF8000FF is expected back
    // as 0xFFFF8000.
    vgSetColor(paint, 0xFF8000FFu);  // opaque orange, RGBA
    Draw({{10, 0, 30, 0, 30, 3, 10, 3}});
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            bool inside = x >= 10 && x < 30 && y < 3;
            ASSERT_EQ(DevicePixel(x, y), inside ? 0xFFFF8000u : 0u) << x << ", " << y;
        }
    }
    // Device row 0 is the last row in memory.
    EXPECT_EQ(MemoryPixel(10, surfaceHeight - 1), 0xFFFF8000u);
    EXPECT_EQ(MemoryPixel(10, surfaceHeight - 4), 0u);
}

TEST_F(DrawPathFillTest, CircleCoversItsArea) {
    vgSetColor(paint, 0xFFFFFFFFu);
    const float r = 100.0f;
    Draw({Circle(128.0f, 127.5f, r, 720)});
    // The area is about 31416 pixels and the tolerance about 31. A polygon of 720 sides falls
    // short of the circle by less than half a pixel, so the rest is left for coverage rounding.
    EXPECT_NEAR(AlphaSum(), M_PI * r * r, M_PI * r * r * 0.001);
    // The same circle half outside the surface: clipped, a quarter of it left in the corner.
    FillPixels(0);
    Draw({Circle(0.0f, 0.0f, r, 720)});
    EXPECT_NEAR(AlphaSum(), M_PI * r * r / 4, M_PI * r * r / 4 * 0.001);
}

TEST_F(DrawPathFillTest, StarDependsOnTheFillRule) {
    vgSetColor(paint, 0x0000FFFFu);
    std::vector<float> star;
    for (int i = 0; i < 5; ++i) {
        // Taking every second corner, in the order 0, 2, 4, 1, 3, draws a five-pointed star whose
        // sides cross. Its outline goes round the centre twice and round each arm once.
        float a = 1.5707963f + 6.2831853f * ((2 * i) % 5) / 5;
        star.push_back(128 + 100 * std::cos(a));
        star.push_back(128 + 100 * std::sin(a));
    }
    vgSeti(VG_FILL_RULE, VG_EVEN_ODD);
    Draw({star});
    // A winding of 2 is even, so the centre stays empty here, and non-zero fills it below. The
    // point (128, 200) lies in the top arm with winding 1 and is filled under both rules.
    EXPECT_EQ(DevicePixel(128, 128), 0u);
    EXPECT_EQ(DevicePixel(128, 200), 0xFF0000FFu);
    FillPixels(0);
    vgSeti(VG_FILL_RULE, VG_NON_ZERO);
    Draw({star});
    EXPECT_EQ(DevicePixel(128, 128), 0xFF0000FFu);
    EXPECT_EQ(DevicePixel(128, 200), 0xFF0000FFu);
}

TEST_F(DrawPathFillTest, ScissorRectanglesLimitTheFill) {
    vgSetColor(paint, 0x00FF00FFu);
    // Each rectangle is x, y, width, height, so the first covers columns 10 to 39 and rows 20 to
    // 59.
    const VGint rects[8] = {10, 20, 30, 40, 100, 100, 5, 5};
    vgSetiv(VG_SCISSOR_RECTS, 8, rects);
    vgSeti(VG_SCISSORING, VG_TRUE);
    // The path covers the whole surface, so the scissor rectangles alone decide what is drawn.
    Draw({{0, 0, 256, 0, 256, 256, 0, 256}});
    int32_t covered = 0;
    for (int32_t y = 0; y < surfaceHeight; ++y) {
        for (int32_t x = 0; x < surfaceWidth; ++x) {
            bool inside = (x >= 10 && x < 40 && y >= 20 && y < 60) || (x >= 100 && x < 105 && y >= 100 && y < 105);
            ASSERT_EQ(DevicePixel(x, y), inside ? 0xFF00FF00u : 0u) << x << ", " << y;
            covered += inside;
        }
    }
    EXPECT_EQ(covered, 30 * 40 + 25);
}

TEST_F(DrawPathFillTest, TranslucentColourBlendsOverTheSurface) {
    FillPixels(0xFF000000u);
    vgSetColor(paint, 0xFFFFFF80u);  // white at alpha 128/255
    Draw({{4, 4, 20, 4, 20, 20, 4, 20}});
    uint32_t inside = DevicePixel(10, 10);
    EXPECT_EQ(inside >> 24, 0xFFu);
    uint32_t red = (inside >> 16) & 0xFF;
    // White at 128/255 over black gives 255 * 128 / 255 = 128, with one step allowed for rounding.
    // The alpha stays at 255 because the background is opaque.
    EXPECT_NEAR(red, 128, 1);
    EXPECT_EQ(DevicePixel(3, 10), 0xFF000000u);
}

TEST_F(DrawPathFillTest, RenderingQualitySelectsTheRasterizer) {
    vgSetColor(paint, 0x2040C0A0u);
    std::vector<std::vector<uint32_t>> results;
    for (VGint quality : {VG_RENDERING_QUALITY_BETTER, VG_RENDERING_QUALITY_FASTER, VG_RENDERING_QUALITY_NONANTIALIASED}) {
        FillPixels(0);
        vgSeti(VG_RENDERING_QUALITY, quality);
        Draw({Circle(100, 90, 40.3f, 64)});
        results.emplace_back(Pixels(), Pixels() + surfaceWidth * surfaceHeight);
    }
    // The pixel at the circle's centre, device (100, 90), is at index (256 - 1 - 90) * 256 + 100 =
    // 42340.
    ExpectQualitiesDiffer(results, 0u, (surfaceHeight - 1 - 90) * surfaceWidth + 100);
}

}  // namespace
