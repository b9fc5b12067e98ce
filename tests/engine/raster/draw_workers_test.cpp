// Draw workers: the order of a path draw (culling, flattening, scissoring, fill, cached stroke)
// and the image worker, through vgDrawPath / vgDrawImage on a straight-alpha sARGB surface. The
// default paint is opaque black, so a pixel's alpha is its coverage.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "engine/core/path_object.h"
#include "engine/raster/draw_setup.h"
#include "engine/raster/draw_workers.h"
#include "engine/raster/stroker.h"
#include "support/path_fixture.h"

namespace {

const double kPi = 3.14159265358979;

class DrawWorkersTest : public PathFixture {
protected:
    void SetUp() override {
        PathFixture::SetUp();
        FillPixels(0);
    }

    uint32_t Alpha(int32_t x, int32_t y) const { return DevicePixel(x, y) >> 24; }

    double CoverageSum() const {
        double sum = 0.0;
        for (int32_t i = 0; i < surfaceWidth * surfaceHeight; ++i) sum += (Pixels()[i] >> 24) / 255.0;
        return sum;
    }

    std::vector<uint32_t> Snapshot() const {
        return std::vector<uint32_t>(Pixels(), Pixels() + surfaceWidth * surfaceHeight);
    }

    void Draw(VGPath path, VGbitfield modes) {
        vgDrawPath(path, modes);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    }

    VGPath Rect(float x0, float y0, float x1, float y1) {
        return PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_CLOSE_PATH},
                      {x0, y0, x1, y0, x1, y1, x0, y1});
    }

    VGPaint ColorPaint(uint32_t rgba, VGbitfield modes) {
        VGPaint paint = vgCreatePaint();
        vgSetColor(paint, rgba);
        vgSetPaint(paint, modes);
        return paint;
    }

    // Every cached outline point moved far away: a draw that reuses the cache shows nothing.
    void SpoilCachedOutline(VGPath path) {
        PathObject* object = Object(path);
        PathPoint* points = DynArrayData<PathPoint>(&object->strokePoints);
        for (uint32_t i = 0; i < object->strokePoints.count; ++i) points[i] = {-1000.0f, -1000.0f};
    }

    bool CachedOutlineSpoiled(VGPath path) {
        PathObject* object = Object(path);
        return object->strokePoints.count > 0 && DynArrayData<PathPoint>(&object->strokePoints)[0].x == -1000.0f;
    }
};

// ---- Fill and stroke ---------------------------------------------------------------------------

TEST_F(DrawWorkersTest, LineWithoutAreaIsNotFilledButIsStroked) {
    VGPath line = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {10, 20, 40, 20});
    vgSetf(VG_STROKE_LINE_WIDTH, 2.0f);
    Draw(line, VG_FILL_PATH);
    EXPECT_EQ(CoverageSum(), 0.0);
    Draw(line, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_NEAR(CoverageSum(), 60.0, 1e-9);
    EXPECT_EQ(Alpha(10, 19), 255u);
    EXPECT_EQ(Alpha(39, 20), 255u);
}

TEST_F(DrawWorkersTest, StrokeIsDrawnOverTheFill) {
    // Red fill of [10, 40]^2, blue stroke 4 wide centred on its edge.
    VGPaint fill = ColorPaint(0xFF0000FFu, VG_FILL_PATH);
    VGPaint stroke = ColorPaint(0x0000FFFFu, VG_STROKE_PATH);
    vgSetf(VG_STROKE_LINE_WIDTH, 4.0f);
    Draw(Rect(10, 10, 40, 40), VG_FILL_PATH | VG_STROKE_PATH);
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            bool outer = x >= 8 && x < 42 && y >= 8 && y < 42;
            bool inner = x >= 12 && x < 38 && y >= 12 && y < 38;
            uint32_t expected = inner ? red : (outer ? blue : 0u);
            ASSERT_EQ(DevicePixel(x, y), expected) << x << ", " << y;
        }
    }
    vgDestroyPaint(fill);
    vgDestroyPaint(stroke);
}

TEST_F(DrawWorkersTest, LineWidthOfZeroOrLessStrokesNothing) {
    const float widths[] = {0.0f, -1.0f, -50.0f, std::numeric_limits<float>::quiet_NaN()};
    VGPath path = Rect(10, 10, 40, 40);
    for (float width : widths) {
        FillPixels(0);
        vgSetf(VG_STROKE_LINE_WIDTH, width);
        Draw(path, VG_STROKE_PATH);
        EXPECT_EQ(CoverageSum(), 0.0) << width;
    }
}

TEST_F(DrawWorkersTest, NegativeLineWidthDoesNotShrinkTheCullingBox) {
    // A fill reaching beyond the surface must be clipped whatever the stroke width. A box shrunk
    // by a negative growth would be taken for one inside the surface and converted unclipped:
    // rows and columns outside the surface written, and edges truncated to sixteenths instead
    // of rounded (the right edge at 40.05 covers 1/16 of column 40 only when clipped).
    struct Case {
        float width;
        VGJoinStyle join;
    };
    const Case cases[] = {{-4.0f, VG_JOIN_BEVEL}, {-10.0f, VG_JOIN_MITER}, {-1e30f, VG_JOIN_MITER}};
    const float rects[2][4] = {{-1.5f, 10, 40.05f, 30}, {-1.5f, -1.5f, 65.5f, 65.5f}};
    for (const float* r : rects) {
        VGPath path = Rect(r[0], r[1], r[2], r[3]);
        FillPixels(0);
        vgSetf(VG_STROKE_LINE_WIDTH, 1.0f);
        Draw(path, VG_FILL_PATH);
        std::vector<uint32_t> fillOnly = Snapshot();
        if (r[2] < 64) {
            ASSERT_GT(Alpha(40, 20), 0u);  // 1/16 covered
        }
        for (const Case& c : cases) {
            FillPixels(0);
            vgSetf(VG_STROKE_LINE_WIDTH, c.width);
            vgSeti(VG_STROKE_JOIN_STYLE, c.join);
            Draw(path, VG_FILL_PATH | VG_STROKE_PATH);
            EXPECT_EQ(Snapshot(), fillOnly) << c.width;
        }
    }
}

TEST_F(DrawWorkersTest, CullingGrowsTheBoxBySquareCapsAndMiters) {
    // Half width 10. A line at 45 degrees ending at (-11.5, 20): only the corner of its square cap
    // reaches into the surface, 10 sqrt 2 beyond the end point, to x = 2.64 (a right triangle of
    // area 2.64^2). A box grown by the half width alone would miss the surface.
    vgSetf(VG_STROKE_LINE_WIDTH, 20.0f);
    vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_SQUARE);
    vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_BEVEL);
    Draw(PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS}, {-40, -8.5f, -11.5f, 20}), VG_STROKE_PATH);
    const double corner = -11.5 + 10.0 * std::sqrt(2.0);
    EXPECT_NEAR(CoverageSum(), corner * corner, 0.03 * corner * corner);
    EXPECT_EQ(Alpha(0, 20), 255u);
    // A sharp miter at (-12, 32) pointing into the surface: its tip lies 10 / sin(21.8 degrees)
    // beyond the vertex, at x = 14.93; the bands themselves stay left of the surface.
    FillPixels(0);
    vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_BUTT);
    vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_MITER);
    vgSetf(VG_STROKE_MITER_LIMIT, 4.0f);
    Draw(PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {-40, 43.2f, -12, 32, -40, 20.8f}), VG_STROKE_PATH);
    const double tip = -12.0 + 10.0 * std::hypot(28.0, 11.2) / 11.2;
    EXPECT_NEAR(CoverageSum(), tip * tip * 0.4, 0.03 * tip * tip * 0.4);
    EXPECT_EQ(Alpha(5, 32), 255u);
}

TEST_F(DrawWorkersTest, BoxesUnder2048PixelsSkipClippingAndLargerOnesAreClipped) {
    // Unclipped conversion truncates to sixteenths; the clipper rounds to the nearest. A left
    // edge at 10.05 therefore covers pixel 10 fully without clipping and 15/16 of it with.
    RecreateSurface(2100, 4);
    struct Case {
        float maxX;
        uint32_t alphaAt10;
    };
    const Case cases[] = {{2055.0f, 255u}, {2056.0f, 239u}};  // device boxes 2047 and 2048 wide
    for (const Case& c : cases) {
        FillPixels(0);
        Draw(Rect(10.05f, 1, c.maxX, 3), VG_FILL_PATH);
        EXPECT_EQ(Alpha(10, 1), c.alphaAt10) << c.maxX;
        EXPECT_EQ(Alpha(11, 1), 255u);
    }
}

// ---- Culling before the fill and stroke ---------------------------------------------------------

TEST_F(DrawWorkersTest, ScissorRectanglesLimitAndCullTheDraw) {
    vgSeti(VG_SCISSORING, VG_TRUE);
    const VGint inside[4] = {20, 20, 10, 10};
    vgSetiv(VG_SCISSOR_RECTS, 4, inside);
    VGPath path = Rect(10, 10, 40, 40);
    vgSetf(VG_STROKE_LINE_WIDTH, 2.0f);
    Draw(path, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_NEAR(CoverageSum(), 100.0, 1e-9);
    EXPECT_EQ(Alpha(20, 20), 255u);
    EXPECT_EQ(Alpha(19, 20), 0u);
    FillPixels(0);
    const VGint outside[4] = {50, 50, 10, 10};
    vgSetiv(VG_SCISSOR_RECTS, 4, outside);
    Draw(path, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(CoverageSum(), 0.0);
    vgSetiv(VG_SCISSOR_RECTS, 0, nullptr);
    Draw(path, VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(CoverageSum(), 0.0);  // scissoring on without rectangles draws nothing
}

TEST_F(DrawWorkersTest, EmptyClipStackWithClippingOnDrawsNothing) {
    vgSeti(VG_CLIPPING_TVX, VG_TRUE);
    surface->clipEmpty = 1;
    Draw(Rect(10, 10, 40, 40), VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(CoverageSum(), 0.0);
    surface->clipEmpty = 0;
}

TEST_F(DrawWorkersTest, SingularPaintMatrixSkipsAGradientFillButNotTheStroke) {
    VGPaint gradient = vgCreatePaint();
    vgSetParameteri(gradient, VG_PAINT_TYPE, VG_PAINT_TYPE_LINEAR_GRADIENT);
    const VGfloat points[4] = {0, 0, 64, 0};
    vgSetParameterfv(gradient, VG_PAINT_LINEAR_GRADIENT, 4, points);
    vgSetPaint(gradient, VG_FILL_PATH);
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
    const VGfloat zero[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    vgLoadMatrix(zero);
    vgSetf(VG_STROKE_LINE_WIDTH, 2.0f);
    Draw(Rect(10, 10, 40, 40), VG_FILL_PATH | VG_STROKE_PATH);
    EXPECT_EQ(Alpha(25, 25), 0u);  // no fill
    EXPECT_NEAR(CoverageSum(), 32.0 * 32.0 - 28.0 * 28.0, 1e-9);  // the stroke ring
    vgDestroyPaint(gradient);
}

// ---- Stroke cache ----------------------------------------------------------------------------------

TEST_F(DrawWorkersTest, RedrawReusesTheCachedOutline) {
    VGPath path = Rect(10, 10, 40, 40);
    vgSetf(VG_STROKE_LINE_WIDTH, 3.0f);
    Draw(path, VG_STROKE_PATH);
    ASSERT_GT(CoverageSum(), 100.0);
    SpoilCachedOutline(path);
    FillPixels(0);
    Draw(path, VG_STROKE_PATH);
    EXPECT_EQ(CoverageSum(), 0.0);  // the spoiled outline was drawn, not rebuilt
    // A translation changes neither the parameters nor the scale.
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
    vgTranslate(3, 3);
    Draw(path, VG_STROKE_PATH);
    EXPECT_TRUE(CachedOutlineSpoiled(path));
}

TEST_F(DrawWorkersTest, ChangingAnyStrokeParameterRebuildsTheOutline) {
    const std::vector<std::function<void()>> changes = {
        [] { vgSetf(VG_STROKE_LINE_WIDTH, 5.0f); },
        [] { vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_ROUND); },
        [] { vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_ROUND); },
        [] { vgSetf(VG_STROKE_MITER_LIMIT, 1.0f); },
        [] {
            const VGfloat pattern[2] = {5, 2};
            vgSetfv(VG_STROKE_DASH_PATTERN, 2, pattern);
        },
        [] { vgSetf(VG_STROKE_DASH_PHASE, 1.0f); },
        [] { vgSeti(VG_STROKE_DASH_PHASE_RESET, VG_TRUE); },
        [] {
            vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
            vgScale(1.5f, 1.5f);
        },
    };
    const VGfloat basePattern[2] = {4, 3};
    for (size_t i = 0; i < changes.size(); ++i) {
        vgSetf(VG_STROKE_LINE_WIDTH, 3.0f);
        vgSeti(VG_STROKE_CAP_STYLE, VG_CAP_BUTT);
        vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_MITER);
        vgSetf(VG_STROKE_MITER_LIMIT, 4.0f);
        vgSetfv(VG_STROKE_DASH_PATTERN, 2, basePattern);
        vgSetf(VG_STROKE_DASH_PHASE, 0.0f);
        vgSeti(VG_STROKE_DASH_PHASE_RESET, VG_FALSE);
        vgSeti(VG_MATRIX_MODE, VG_MATRIX_PATH_USER_TO_SURFACE);
        vgLoadIdentity();
        // Two subpaths, so that the phase reset matters too.
        VGPath path = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS, VG_MOVE_TO_ABS, VG_LINE_TO_ABS},
                             {10, 10, 30, 10, 30, 30, 5, 40, 25, 40});
        Draw(path, VG_STROKE_PATH);
        SpoilCachedOutline(path);
        Draw(path, VG_STROKE_PATH);
        ASSERT_TRUE(CachedOutlineSpoiled(path)) << "change " << i;
        changes[i]();
        Draw(path, VG_STROKE_PATH);
        EXPECT_FALSE(CachedOutlineSpoiled(path)) << "change " << i;
        vgDestroyPath(path);
    }
}

TEST_F(DrawWorkersTest, ReflatteningRebuildsTheOutline) {
    // A curved path drawn at a tolerance four times finer is flattened again and re-stroked,
    // though no stroke parameter changed.
    VGPath path = PathOf({VG_MOVE_TO_ABS, VG_CUBIC_TO_ABS}, {10, 10, 20, 60, 40, -20, 50, 30});
    vgSetf(VG_STROKE_LINE_WIDTH, 1.0f);
    Draw(path, VG_STROKE_PATH);
    SpoilCachedOutline(path);
    Draw(path, VG_STROKE_PATH);
    ASSERT_TRUE(CachedOutlineSpoiled(path));
    context->tolerance *= 0.25f;
    Draw(path, VG_STROKE_PATH);
    EXPECT_FALSE(CachedOutlineSpoiled(path));
}

TEST_F(DrawWorkersTest, FailedStrokeLeavesTheCacheUntrustedAndTheNextDrawIsCorrect) {
    VGPath reference = Rect(10, 10, 40, 40);
    vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_ROUND);
    vgSetf(VG_STROKE_LINE_WIDTH, 6.0f);
    const VGfloat pattern[2] = {1, 1};
    vgSetfv(VG_STROKE_DASH_PATTERN, 2, pattern);
    Draw(reference, VG_STROKE_PATH);
    std::vector<uint32_t> expected = Snapshot();

    VGPath path = Rect(10, 10, 40, 40);
    PathObject* object = Object(path);
    // The stroker must allocate: start from empty work arrays.
    for (int64_t n = 1; n <= 6; ++n) {
        DynArrayFree(&context->strokerOutput.strokePoints);
        DynArrayFree(&context->strokerOutput.strokeRightPoints);
        DynArrayFree(&context->strokerOutput.strokeContourCounts);
        object->strokeKey.lineWidth = 0.5f;  // a rebuild each round
        FillPixels(0);
        AllocFaultInjectSet(n);
        bool drawn = DrawPathDispatch(context, surface, object, VG_STROKE_PATH);
        AllocFaultInjectSet(0);
        if (drawn) continue;  // the n-th allocation came after the stroke
        // An outline the key still vouches for must be whole: its counts add up to its points.
        StrokeCacheKey key = object->strokeKey;
        if (!StrokeCacheCheck(&key, context)) {
            uint64_t sum = 0;
            const uint32_t* counts = DynArrayData<uint32_t>(&object->strokeContourCounts);
            for (uint32_t i = 0; i < object->strokeContourCounts.count; ++i) sum += counts[i];
            EXPECT_EQ(sum, object->strokePoints.count) << n;
        }
        FillPixels(0);
        ASSERT_TRUE(DrawPathDispatch(context, surface, object, VG_STROKE_PATH));
        EXPECT_EQ(Snapshot(), expected) << n;
    }
}

TEST_F(DrawWorkersTest, CopyStrokeToCacheSizesExactlyAndEmptiesBothArraysOnFailure) {
    VGPath path = Rect(10, 10, 40, 40);
    vgSetf(VG_STROKE_LINE_WIDTH, 2.0f);
    Draw(path, VG_STROKE_PATH);  // leaves the outline in the stroker output
    const DynArray* sourcePoints = &context->strokerOutput.strokePoints;
    const DynArray* sourceCounts = &context->strokerOutput.strokeContourCounts;
    ASSERT_GT(sourcePoints->count, 0u);

    DynArray points = {nullptr, 0, 0, 0};
    DynArray counts = {nullptr, 0, 0, 0};
    ASSERT_TRUE(CopyStrokeToCache(&points, &counts, context));
    EXPECT_EQ(points.count, sourcePoints->count);
    EXPECT_EQ(points.capacity, sourcePoints->count);
    EXPECT_EQ(counts.count, sourceCounts->count);
    EXPECT_EQ(counts.capacity, sourceCounts->count);
    EXPECT_EQ(0, memcmp(points.elements, sourcePoints->elements, points.count * sizeof(PathPoint)));
    DynArrayFree(&points);
    DynArrayFree(&counts);

    // First the points, then the counts fail to grow; stale content of the other array must
    // not survive next to a partial copy.
    for (int failing = 0; failing < 2; ++failing) {
        DynArray p = {nullptr, 0, 0, 0};
        DynArray c = {nullptr, 0, 0, 0};
        DynArray* stale = failing == 0 ? &c : &p;
        ASSERT_TRUE(DynArrayReserve(stale, sizeof(PathPoint), 1000));
        stale->count = 5;
        AllocFaultInjectSet(1);
        EXPECT_FALSE(CopyStrokeToCache(&p, &c, context)) << failing;
        AllocFaultInjectSet(0);
        EXPECT_EQ(p.count, 0u);
        EXPECT_EQ(c.count, 0u);
        EXPECT_EQ(p.outOfMemory, 0u);
        EXPECT_EQ(c.outOfMemory, 0u);
        DynArrayFree(&p);
        DynArrayFree(&c);
    }
}

TEST_F(DrawWorkersTest, PointsPerRadianFollowTheToleranceAndWidth) {
    struct Case {
        float tolerance;
        float width;
        float expected;
    };
    const Case cases[] = {
        {4.0f, 1.0f, static_cast<float>(0.5 / kPi)},           // x >= 2
        {2.0f, 1.0f, static_cast<float>(0.5 / kPi)},           // x = 2 exactly
        {1.0f, 1.0f, static_cast<float>(0.5 / (kPi / 2.0))},   // acos(0)
        {0.5f, 1.0f, static_cast<float>(0.5 / std::acos(0.5))},
        {0.0f, 1.0f, static_cast<float>(0.5 / std::acos(1.0 - 1e-5))},  // x at least 1e-5
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(StrokePointsPerRadian(c.tolerance, c.width), c.expected, 1e-3 * c.expected) << c.tolerance;
    }
}

// ---- Images ----------------------------------------------------------------------------------------

class DrawImageTest : public DrawWorkersTest {
protected:
    // A 4 x 4 opaque image of one colour (0xAARRGGBB), drawn with the image matrix `m` (column
    // order).
    void DrawSolidImage(uint32_t argb, const VGfloat m[9]) {
        VGImage handle = vgCreateImage(VG_sARGB_8888, 4, 4, VG_IMAGE_QUALITY_NONANTIALIASED);
        ASSERT_NE(handle, VG_INVALID_HANDLE);
        ImageObject* image = static_cast<ImageObject*>(HandleObject(context, handle));
        for (int32_t row = 0; row < 4; ++row) {
            uint32_t* pixels = reinterpret_cast<uint32_t*>(image->pixels + static_cast<size_t>(row) * image->stride);
            for (int32_t x = 0; x < 4; ++x) pixels[x] = argb;
        }
        vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
        vgLoadMatrix(m);
        vgDrawImage(handle);
        EXPECT_EQ(vgGetError(), VG_NO_ERROR);
        vgDestroyImage(handle);
    }

    void ExpectSquare(int32_t x0, int32_t y0, uint32_t argb) {
        for (int32_t y = 0; y < surfaceHeight; ++y) {
            for (int32_t x = 0; x < surfaceWidth; ++x) {
                bool inside = x >= x0 && x < x0 + 4 && y >= y0 && y < y0 + 4;
                ASSERT_EQ(DevicePixel(x, y), inside ? argb : 0u) << x << ", " << y;
            }
        }
    }
};

TEST_F(DrawImageTest, ImageLandsOnItsDeviceRectangle) {
    const VGfloat translate[9] = {1, 0, 0, 0, 1, 0, 10, 20, 1};
    DrawSolidImage(0xFF20C040u, translate);
    ExpectSquare(10, 20, 0xFF20C040u);
}

TEST_F(DrawImageTest, ImageReachingBeyondTheSurfaceEdgeIsClipped) {
    const VGfloat translate[9] = {1, 0, 0, 0, 1, 0, -1, 62, 1};
    DrawSolidImage(0xFF20C040u, translate);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            bool inside = x < 3 && y >= 62;
            ASSERT_EQ(DevicePixel(x, y), inside ? 0xFF20C040u : 0u) << x << ", " << y;
        }
    }
}

TEST_F(DrawImageTest, ScissorRectangleCuttingTheImageIsHonoured) {
    // The blit may be taken only when one scissor rectangle holds the whole image; here the
    // rectangle keeps the left half, so the image goes through the rasterizer's scissor layer.
    vgSeti(VG_SCISSORING, VG_TRUE);
    const VGint halves[8] = {10, 10, 2, 4, 0, 0, 64, 5};
    vgSetiv(VG_SCISSOR_RECTS, 8, halves);
    const VGfloat translate[9] = {1, 0, 0, 0, 1, 0, 10, 10, 1};
    DrawSolidImage(0xFF20C040u, translate);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            bool inside = x >= 10 && x < 12 && y >= 10 && y < 14;
            ASSERT_EQ(DevicePixel(x, y), inside ? 0xFF20C040u : 0u) << x << ", " << y;
        }
    }
    // A rectangle holding all of it draws all of it.
    FillPixels(0);
    const VGint whole[4] = {8, 8, 10, 10};
    vgSetiv(VG_SCISSOR_RECTS, 4, whole);
    DrawSolidImage(0xFF20C040u, translate);
    ExpectSquare(10, 10, 0xFF20C040u);
}

TEST_F(DrawImageTest, NothingIsDrawnForADegenerateProjectionOrAMissedScissor) {
    // A perspective row that puts corners behind the eye.
    const VGfloat projective[9] = {1, 0, -1, 0, 1, 0, 10, 10, 1};
    DrawSolidImage(0xFF20C040u, projective);
    EXPECT_EQ(CoverageSum(), 0.0);
    vgSeti(VG_SCISSORING, VG_TRUE);
    const VGint rect[4] = {40, 40, 5, 5};
    vgSetiv(VG_SCISSOR_RECTS, 4, rect);
    const VGfloat translate[9] = {1, 0, 0, 0, 1, 0, 10, 10, 1};
    DrawSolidImage(0xFF20C040u, translate);
    EXPECT_EQ(CoverageSum(), 0.0);
}

}  // namespace
