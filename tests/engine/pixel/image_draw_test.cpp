// Images through the engine's OpenVG entry points: created, filled by binding them as drawing
// surfaces, drawn with vgDrawImage in the NORMAL, MULTIPLY and STENCIL modes through the direct
// blit and through the rasterizer at every image quality, and used as pattern paints under every
// tiling mode.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/pixel_math.h"
#include "support/engine_fixture.h"
#include "support/image_rig.h"

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

class ImageDraw : public EngineFixture {
protected:
    // Sets the image's texels (x, y), row 0 at the bottom, to the given straight ARGB colours by
    // binding it as the drawing surface and clearing one pixel at a time.
    void FillImage(VGImage image, int32_t width, int32_t height, const std::vector<uint32_t>& texels) {
        DrawingSurface* target = EngineSurfaceCreateFromImage(image, VG_FALSE);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(EngineMakeCurrent(context, target), VG_TRUE);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                uint32_t c = texels[(size_t)y * width + x];
                float color[4] = {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f,
                                  (c >> 24) / 255.0f};
                vgSetfv(VG_CLEAR_COLOR, 4, color);
                vgClear(x, y, 1, 1);
            }
        }
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
        EngineSurfaceDestroy(target);
    }

    VGImage MakeImage(int32_t width, int32_t height, const std::vector<uint32_t>& texels,
                      VGImageFormat format = VG_sARGB_8888) {
        VGImage image = vgCreateImage(format, width, height, VG_IMAGE_QUALITY_NONANTIALIASED |
                                                                  VG_IMAGE_QUALITY_FASTER | VG_IMAGE_QUALITY_BETTER);
        EXPECT_NE(image, 0u);
        FillImage(image, width, height, texels);
        return image;
    }

    void LoadImageMatrix(const float m[9]) {
        vgSeti(VG_MATRIX_MODE, VG_MATRIX_IMAGE_USER_TO_SURFACE);
        vgLoadMatrix(m);  // column order: sx, shy, w0, shx, sy, w1, tx, ty, w2
    }

    // Image user to surface: x' = sx x + tx, y' = sy y + ty.
    void PlaceImage(float sx, float sy, float tx, float ty) {
        const float m[9] = {sx, 0, 0, 0, sy, 0, tx, ty, 1};
        LoadImageMatrix(m);
    }

    VGPaint SetFillColor(float r, float g, float b, float a) {
        VGPaint paint = vgCreatePaint();
        const float color[4] = {r, g, b, a};
        vgSetParameterfv(paint, VG_PAINT_COLOR, 4, color);
        vgSetPaint(paint, VG_FILL_PATH);
        return paint;
    }

    std::vector<uint32_t> Snapshot() const {
        return std::vector<uint32_t>(Pixels(), Pixels() + (size_t)surfaceWidth * surfaceHeight);
    }

    // Scissoring with one rectangle over the whole surface (the direct blit may run) or with two
    // rectangles split at column `split` (the image then always goes through the rasterizer).
    void ScissorWhole() {
        const VGint rect[4] = {0, 0, surfaceWidth, surfaceHeight};
        vgSetiv(VG_SCISSOR_RECTS, 4, rect);
        vgSeti(VG_SCISSORING, VG_TRUE);
    }
    void ScissorSplit(int32_t split) {
        const VGint rects[8] = {0, 0, split, surfaceHeight, split, 0, surfaceWidth - split, surfaceHeight};
        vgSetiv(VG_SCISSOR_RECTS, 8, rects);
        vgSeti(VG_SCISSORING, VG_TRUE);
    }
};

TEST_F(ImageDraw, EntryPointErrors) {
    for (VGImageFormat format : {(VGImageFormat)67, (VGImageFormat)70, (VGImageFormat)134, (VGImageFormat)195,
                                 (VGImageFormat)198, (VGImageFormat)15}) {
        EXPECT_EQ(vgCreateImage(format, 4, 4, VG_IMAGE_QUALITY_BETTER), 0u);
        EXPECT_EQ(vgGetError(), VG_UNSUPPORTED_IMAGE_FORMAT_ERROR) << format;
    }
    EXPECT_EQ(vgCreateImage(VG_sARGB_8888, 23171, 1, VG_IMAGE_QUALITY_BETTER), 0u);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vgCreateImage(VG_sARGB_8888, 1, 1, 0), 0u);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(vgCreateImage(VG_sARGB_8888, 1, 1, 8), 0u);
    EXPECT_EQ(vgGetError(), VG_ILLEGAL_ARGUMENT_ERROR);
    vgDrawImage(0);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    // An image bound as the current drawing surface cannot be drawn.
    VGImage image = vgCreateImage(VG_sARGB_8888, 4, 4, VG_IMAGE_QUALITY_BETTER);
    DrawingSurface* target = EngineSurfaceCreateFromImage(image, VG_FALSE);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(EngineMakeCurrent(context, target), VG_TRUE);
    vgDrawImage(image);
    EXPECT_EQ(vgGetError(), VG_IMAGE_IN_USE_ERROR);
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EngineSurfaceDestroy(target);
    vgDestroyImage(image);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    vgDrawImage(image);  // destroyed: the handle no longer validates
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
}

TEST_F(ImageDraw, UnitScaleCopyLandsAtItsPosition) {
    FillPixels(0xFF0000FFu);
    std::vector<uint32_t> texels = {Argb(255, 1, 0, 0), Argb(255, 2, 0, 0), Argb(255, 3, 0, 0), Argb(255, 4, 0, 0),
                                    Argb(255, 5, 0, 0), Argb(255, 6, 0, 0)};
    VGImage image = MakeImage(3, 2, texels);
    PlaceImage(1, 1, 4, 6);
    vgDrawImage(image);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            bool inside = x >= 4 && x < 7 && y >= 6 && y < 8;
            uint32_t expected = inside ? texels[(size_t)(y - 6) * 3 + (x - 4)] : 0xFF0000FFu;
            ASSERT_EQ(DevicePixel(x, y), expected) << x << "," << y;
        }
    }
    vgDestroyImage(image);
}

// Where both the direct blit and the rasterized path apply, they give the same pixels: unit-scale
// copies (also flipped), opaque sources over, opacity-layer multiplies, and scaled copies.
TEST_F(ImageDraw, DirectBlitAndRasterizedPathAgree) {
    struct Case {
        const char* name;
        VGImageMode mode;
        VGBlendMode blend;
        VGImageQuality quality;
        float sx, sy, tx, ty;
        bool opaqueTexels;
        float paintAlpha;
    } cases[] = {
        {"copy", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_IMAGE_QUALITY_BETTER, 1, 1, 3, 2, false, 1},
        {"flipped copy", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_IMAGE_QUALITY_BETTER, 1, -1, 3, 12, false, 1},
        {"opaque over", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC_OVER, VG_IMAGE_QUALITY_FASTER, 1, 1, 2, 5, true, 1},
        {"layer multiply", VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC_OVER, VG_IMAGE_QUALITY_BETTER, 1, 1, 4, 1, false, 0.6f},
        {"nearest scaled", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_IMAGE_QUALITY_NONANTIALIASED, 2, 2, 1, 2, false, 1},
        {"bilinear scaled", VG_DRAW_IMAGE_NORMAL, VG_BLEND_SRC, VG_IMAGE_QUALITY_BETTER, 2, 2, 1, 2, false, 1},
    };
    TestRandom random(5);
    std::vector<uint32_t> texels(5 * 4);
    for (uint32_t& t : texels) t = random.Next() | 0x01000000u;  // alpha at least 1
    std::vector<uint32_t> opaque(texels);
    for (uint32_t& t : opaque) t |= 0xFF000000u;
    // Opaque: the rasterized fillers rewrite uncovered pixels of a span through premultiplication
    // and back, which leaves only opaque (and fully transparent) pixels exactly as they were.
    std::vector<uint32_t> background(256);
    for (uint32_t& p : background) p = random.Next() | 0xFF000000u;
    for (const Case& c : cases) {
        VGImage image = MakeImage(5, 4, c.opaqueTexels ? opaque : texels);
        VGPaint paint = SetFillColor(1, 1, 1, c.paintAlpha);
        vgSeti(VG_IMAGE_MODE, c.mode);
        vgSeti(VG_BLEND_MODE, c.blend);
        vgSeti(VG_IMAGE_QUALITY, c.quality);
        PlaceImage(c.sx, c.sy, c.tx, c.ty);
        std::vector<uint32_t> results[2];
        for (int path = 0; path < 2; ++path) {
            std::copy(background.begin(), background.end(), Pixels());
            if (path == 0) {
                ScissorWhole();
            } else {
                ScissorSplit((int32_t)c.tx + 2);
            }
            vgDrawImage(image);
            ASSERT_EQ(vgGetError(), VG_NO_ERROR);
            results[path] = Snapshot();
        }
        for (size_t i = 0; i < results[0].size(); ++i)
            ASSERT_EQ(results[0][i], results[1][i]) << c.name << " pixel " << i;
        EXPECT_NE(results[0], background) << c.name;
        vgSeti(VG_SCISSORING, VG_FALSE);
        vgDestroyPaint(paint);
        vgDestroyImage(image);
    }
}

// Translucent sources over: the direct blit composites through premultiplied form, the
// rasterized blit filler divides exactly; the two paths are really taken and differ here.
TEST_F(ImageDraw, TranslucentNormalOverTakesTwoPaths) {
    VGImage image = MakeImage(2, 2, {Argb(100, 200, 10, 30), Argb(100, 200, 10, 30), Argb(100, 200, 10, 30),
                                     Argb(100, 200, 10, 30)});
    PlaceImage(1, 1, 4, 4);
    FillPixels(Argb(77, 13, 250, 100));
    ScissorWhole();
    vgDrawImage(image);
    uint32_t direct = DevicePixel(4, 4);
    FillPixels(Argb(77, 13, 250, 100));
    ScissorSplit(5);
    vgDrawImage(image);
    uint32_t rasterized = DevicePixel(4, 4);
    EXPECT_EQ(direct, SrcOverStraightPixel(Argb(100, 200, 10, 30), Argb(77, 13, 250, 100)));
    EXPECT_EQ(rasterized, BlendStraightSrcOver(Argb(77, 13, 250, 100), Argb(100, 200, 10, 30), 256));
    EXPECT_NE(direct, rasterized);
    vgDestroyImage(image);
}

// A 2 x 1 image (black, white) turned a quarter and stretched to four pixels along y: the
// rasterized path at each image quality, in each image mode.
TEST_F(ImageDraw, RotatedImageAtEveryQualityAndMode) {
    VGImage image = MakeImage(2, 1, {0xFF000000u, 0xFFFFFFFFu});
    // x' = -y + 5, y' = 2x + 3: image column u runs up device column 4 from row 3.
    const float m[9] = {0, 2, 0, -1, 0, 0, 5, 3, 1};
    LoadImageMatrix(m);
    VGPaint paint = SetFillColor(1, 0.5f, 0, 1);
    struct Case {
        VGImageMode mode;
        VGImageQuality quality;
        uint32_t expected[4];  // device rows 3..6 of column 4
    } cases[] = {
        {VG_DRAW_IMAGE_NORMAL, VG_IMAGE_QUALITY_NONANTIALIASED, {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {VG_DRAW_IMAGE_NORMAL, VG_IMAGE_QUALITY_FASTER, {0xFF000000u, 0xFF3F3F3Fu, 0xFFBFBFBFu, 0xFFFFFFFFu}},
        {VG_DRAW_IMAGE_NORMAL, VG_IMAGE_QUALITY_BETTER, {0xFF000000u, 0xFF3F3F3Fu, 0xFFBFBFBFu, 0xFFFFFFFFu}},
        // MULTIPLY by the paint (255, 255, 128, 0): the truncating products, premultiplied.
        {VG_DRAW_IMAGE_MULTIPLY, VG_IMAGE_QUALITY_NONANTIALIASED, {0xFE000000u, 0xFE000000u, 0xFEFE7F00u, 0xFEFE7F00u}},
        // STENCIL: black lets the blue through with alpha D(255, 255); white takes the paint.
        {VG_DRAW_IMAGE_STENCIL, VG_IMAGE_QUALITY_NONANTIALIASED, {0xFE0000FFu, 0xFE0000FFu, 0xFEFF7F00u, 0xFEFF7F00u}},
    };
    for (const Case& c : cases) {
        FillPixels(0xFF0000FFu);
        vgSeti(VG_IMAGE_MODE, c.mode);
        vgSeti(VG_IMAGE_QUALITY, c.quality);
        vgDrawImage(image);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        for (int32_t y = 0; y < 4; ++y) {
            uint32_t got = DevicePixel(4, 3 + y);
            if (c.mode == VG_DRAW_IMAGE_NORMAL) {
                EXPECT_EQ(got, c.expected[y]) << c.mode << " " << c.quality << " row " << y;
            } else if (c.mode == VG_DRAW_IMAGE_MULTIPLY) {
                // Over opaque blue: the multiplied texel composited over the background.
                uint32_t product = c.expected[y];
                uint32_t r = SrcOverPixel(product, 0xFF0000FFu);
                EXPECT_EQ(got, StoreStraightPixel(0xFF0000FFu, r, 256)) << "multiply row " << y;
            } else {
                EXPECT_EQ(got, c.expected[y]) << "stencil row " << y;
            }
        }
        EXPECT_EQ(DevicePixel(3, 4), 0xFF0000FFu);
        EXPECT_EQ(DevicePixel(5, 4), 0xFF0000FFu);
        EXPECT_EQ(DevicePixel(4, 2), 0xFF0000FFu);
        EXPECT_EQ(DevicePixel(4, 7), 0xFF0000FFu);
    }
    vgDestroyPaint(paint);
    vgDestroyImage(image);
}

class PatternDraw : public ImageDraw {
protected:
    // Fills the whole surface with a pattern paint of the image.
    void FillWithPattern(VGImage image, VGTilingMode tiling) {
        VGPaint paint = vgCreatePaint();
        vgSetParameteri(paint, VG_PAINT_TYPE, VG_PAINT_TYPE_PATTERN);
        vgSetParameteri(paint, VG_PAINT_PATTERN_TILING_MODE, tiling);
        vgPaintPattern(paint, image);
        vgSetPaint(paint, VG_FILL_PATH);
        VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
        vguRect(path, 0, 0, (float)surfaceWidth, (float)surfaceHeight);
        vgDrawPath(path, VG_FILL_PATH);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        vgDestroyPath(path);
        vgDestroyPaint(paint);
    }
};

int64_t Mod(int64_t x, int64_t n) {
    return ((x % n) + n) % n;
}

// A 3 x 2 pattern placed with a whole-pixel translation, nearest sampling: every tiling mode,
// from an image of the surface's format and of another format.
TEST_F(PatternDraw, EveryTilingModeWithWholePixelPlacement) {
    std::vector<uint32_t> texels = {Argb(255, 10, 0, 0), Argb(255, 20, 0, 0), Argb(255, 30, 0, 0),
                                    Argb(255, 40, 0, 0), Argb(255, 50, 0, 0), Argb(255, 60, 0, 0)};
    const float fill[4] = {0, 1, 0, 1};
    vgSetfv(VG_TILE_FILL_COLOR, 4, fill);
    vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_NONANTIALIASED);
    // Paint space (0, 0) at device (5, 4).
    const float paintMatrix[9] = {1, 0, 0, 0, 1, 0, 5, 4, 1};
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
    vgLoadMatrix(paintMatrix);
    for (VGImageFormat format : {VG_sARGB_8888, VG_sRGBA_8888}) {
        VGImage image = MakeImage(3, 2, texels, format);
        for (VGTilingMode tiling : {VG_TILE_FILL, VG_TILE_PAD, VG_TILE_REPEAT, VG_TILE_REFLECT}) {
            FillPixels(0);
            FillWithPattern(image, tiling);
            for (int32_t y = 0; y < 16; ++y) {
                for (int32_t x = 0; x < 16; ++x) {
                    int64_t u = x - 5, v = y - 4;
                    int64_t c, r;
                    bool useFill = false;
                    switch (tiling) {
                        case VG_TILE_FILL:
                            useFill = u < 0 || u >= 3 || v < 0 || v >= 2;
                            c = u, r = v;
                            break;
                        case VG_TILE_PAD:
                            c = u < 0 ? 0 : u > 2 ? 2 : u;
                            r = v < 0 ? 0 : v > 1 ? 1 : v;
                            break;
                        case VG_TILE_REPEAT:
                            c = Mod(u, 3);
                            r = Mod(v, 2);
                            break;
                        default: {
                            int64_t mu = Mod(u, 6), mv = Mod(v, 4);
                            c = mu < 3 ? mu : 5 - mu;
                            r = mv < 2 ? mv : 3 - mv;
                            break;
                        }
                    }
                    uint32_t expected = useFill ? 0xFF00FF00u : texels[(size_t)r * 3 + c];
                    ASSERT_EQ(DevicePixel(x, y), expected) << format << " " << tiling << " " << x << "," << y;
                }
            }
        }
        vgDestroyImage(image);
    }
}

// A REPEAT pattern of the surface's format stretched two times along x: the bilinear repeat
// filler, which blends across the wrap.
TEST_F(PatternDraw, StretchedRepeatPatternBlendsAcrossTheWrap) {
    VGImage image = MakeImage(2, 1, {0xFF000000u, 0xFFFFFFFFu});
    vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_BETTER);
    const float paintMatrix[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    vgSeti(VG_MATRIX_MODE, VG_MATRIX_FILL_PAINT_TO_USER);
    vgLoadMatrix(paintMatrix);
    FillWithPattern(image, VG_TILE_REPEAT);
    const uint32_t expected[4] = {0xFF3F3F3Fu, 0xFF3F3F3Fu, 0xFFBFBFBFu, 0xFFBFBFBFu};
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(DevicePixel(x, y), expected[x % 4]) << x << "," << y;
    vgDestroyImage(image);
}

// A pattern keeps drawing its image after vgDestroyImage while the paint holds it.
TEST_F(PatternDraw, DestroyedImageStillDrawsThroughItsPaint) {
    VGImage image = MakeImage(1, 1, {Argb(255, 9, 8, 7)});
    VGPaint paint = vgCreatePaint();
    vgSetParameteri(paint, VG_PAINT_TYPE, VG_PAINT_TYPE_PATTERN);
    vgSetParameteri(paint, VG_PAINT_PATTERN_TILING_MODE, VG_TILE_REPEAT);
    vgPaintPattern(paint, image);
    vgDestroyImage(image);
    vgDrawImage(image);
    EXPECT_EQ(vgGetError(), VG_BAD_HANDLE_ERROR);
    vgSetPaint(paint, VG_FILL_PATH);
    VGPath path = vgCreatePath(VG_PATH_FORMAT_STANDARD, VG_PATH_DATATYPE_F, 1, 0, 0, 0, VG_PATH_CAPABILITY_ALL);
    vguRect(path, 0, 0, 4, 4);
    vgDrawPath(path, VG_FILL_PATH);
    EXPECT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(DevicePixel(2, 2), Argb(255, 9, 8, 7));
    vgDestroyPath(path);
    vgDestroyPaint(paint);
}

}  // namespace

namespace {

// A matrix whose last row is (0, 0, 2) places the image exactly as the matrix divided by 2 does;
// such a draw never takes the direct blit, whose steps would read the undivided matrix.
TEST_F(ImageDraw, LastRowWeightIsDividedOut) {
    TestRandom random(9);
    std::vector<uint32_t> texels(4 * 3);
    for (uint32_t& t : texels) t = random.Next() | 0xFF000000u;
    VGImage image = MakeImage(4, 3, texels);
    vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_NONANTIALIASED);
    for (VGImageMode mode : {VG_DRAW_IMAGE_NORMAL, VG_DRAW_IMAGE_MULTIPLY}) {
        vgSeti(VG_IMAGE_MODE, mode);
        VGPaint paint = SetFillColor(1, 1, 1, 1);
        FillPixels(0xFF000000u);
        PlaceImage(2, 2, 3, 4);
        vgDrawImage(image);
        std::vector<uint32_t> reference = Snapshot();
        FillPixels(0xFF000000u);
        const float weighted[9] = {4, 0, 0, 0, 4, 0, 6, 8, 2};
        LoadImageMatrix(weighted);
        vgDrawImage(image);
        ASSERT_EQ(vgGetError(), VG_NO_ERROR);
        EXPECT_EQ(Snapshot(), reference) << mode;
        vgDestroyPaint(paint);
    }
    vgDestroyImage(image);
}

}  // namespace

namespace {

// The same for the paint of a MULTIPLY draw: a pattern is placed as under the divided matrix.
TEST_F(PatternDraw, LastRowWeightIsDividedOutOfThePaint) {
    VGImage pattern = MakeImage(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    VGImage image = MakeImage(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
    VGPaint paint = vgCreatePaint();
    vgSetParameteri(paint, VG_PAINT_TYPE, VG_PAINT_TYPE_PATTERN);
    vgSetParameteri(paint, VG_PAINT_PATTERN_TILING_MODE, VG_TILE_REPEAT);
    vgPaintPattern(paint, pattern);
    vgSetPaint(paint, VG_FILL_PATH);
    vgSeti(VG_IMAGE_MODE, VG_DRAW_IMAGE_MULTIPLY);
    vgSeti(VG_IMAGE_QUALITY, VG_IMAGE_QUALITY_NONANTIALIASED);
    FillPixels(0xFF000000u);
    PlaceImage(2, 2, 3, 4);
    vgDrawImage(image);
    std::vector<uint32_t> reference = Snapshot();
    FillPixels(0xFF000000u);
    const float weighted[9] = {4, 0, 0, 0, 4, 0, 6, 8, 2};
    LoadImageMatrix(weighted);
    vgDrawImage(image);
    ASSERT_EQ(vgGetError(), VG_NO_ERROR);
    EXPECT_EQ(Snapshot(), reference);
    vgDestroyPaint(paint);
    vgDestroyImage(image);
    vgDestroyImage(pattern);
}

}  // namespace

namespace {

// On a premultiplied surface the two paths agree for every covered pixel, and the rasterized
// path leaves uncovered pixels exactly as they were.
TEST_F(ImageDraw, PremultipliedSurfaceDirectAndRasterizedAgree) {
    RecreateSurface(16, 16, false, true);
    TestRandom random(21);
    std::vector<uint32_t> texels(5 * 4);
    for (uint32_t& t : texels) t = random.Next();
    std::vector<uint32_t> background(256);
    for (uint32_t& p : background) p = RandomPremultipliedArgb(random);
    VGImage image = MakeImage(5, 4, texels, VG_sARGB_8888_PRE);
    VGPaint paint = SetFillColor(0.9f, 0.7f, 0.5f, 0.6f);
    for (VGImageMode mode : {VG_DRAW_IMAGE_NORMAL, VG_DRAW_IMAGE_MULTIPLY}) {
        for (VGBlendMode blend : {VG_BLEND_SRC, VG_BLEND_SRC_OVER}) {
            vgSeti(VG_IMAGE_MODE, mode);
            vgSeti(VG_BLEND_MODE, blend);
            PlaceImage(1, 1, 6, 3);
            std::vector<uint32_t> results[2];
            for (int path = 0; path < 2; ++path) {
                std::copy(background.begin(), background.end(), Pixels());
                if (path == 0) {
                    ScissorWhole();
                } else {
                    ScissorSplit(8);
                }
                vgDrawImage(image);
                ASSERT_EQ(vgGetError(), VG_NO_ERROR);
                results[path] = Snapshot();
            }
            EXPECT_EQ(results[0], results[1]) << mode << " " << blend;
            for (int32_t y = 0; y < 16; ++y) {
                for (int32_t x = 0; x < 16; ++x) {
                    bool inside = x >= 6 && x < 11 && y >= 3 && y < 7;
                    size_t index = (size_t)(15 - y) * 16 + x;
                    if (!inside) {
                        ASSERT_EQ(results[1][index], background[index]) << x << "," << y;
                    }
                }
            }
        }
    }
    vgSeti(VG_SCISSORING, VG_FALSE);
    vgDestroyPaint(paint);
    vgDestroyImage(image);
}

}  // namespace
