// Scaled blit kernels against a per-pixel reference of the kernel rules (positions, clamped
// nearest and bilinear samples, SRC and SRC_OVER, edge coverage), over random boxes, steps and
// starts, flipped images included. The image is a child of a larger root filled with a sentinel,
// so a read outside the image would show in the result.
#include "engine/pixel/blit_scaled.h"

#include <gtest/gtest.h>
#include <math.h>

#include "engine/base/pixel_math.h"
#include "engine/core/drawing_surface.h"
#include "support/image_rig.h"

namespace {

// Compares the two scaled blit kernels with a slow per-pixel model. In the random test RefBlit
// draws into one Scene and a kernel into a second one that starts with the same texels and surface
// pixels, and the two pixel arrays must then be equal. The remaining tests call a kernel directly
// on small scenes whose results can be worked out by hand. Positions are 16.16 fixed point, with
// 65536 as one texel, and device row 0 is the bottom row throughout.
const uint32_t kSentinel = 0xDEADBEEFu;

struct Scene {
    TestImage root;
    ImageObject image;
    std::vector<uint32_t> pixels;
    DrawingSurface surface;

    Scene(uint32_t format, int32_t w, int32_t h, int32_t surfaceWidth, int32_t surfaceHeight)
        : root(format, w + 4, h + 4), pixels((size_t)surfaceWidth * surfaceHeight) {
        for (int32_t y = 0; y < h + 4; ++y)
            for (int32_t x = 0; x < w + 4; ++x) root.Set(x, y, kSentinel);
        // The view takes over root's descriptor, pixel pointer included, and is then narrowed to
        // the w x h area inside a border two texels wide on each side.
        image = root.image;
        image.width = w;
        image.height = h;
        image.offsetX = 2;
        image.offsetY = 2;
        image.root = &root.image;
        // Clears the fields not set below, so it has to come before the assignments.
        memset(&surface, 0, sizeof(surface));
        surface.width = surfaceWidth;
        surface.height = surfaceHeight;
        surface.stride = surfaceWidth * 4;
        surface.format = format;
        surface.pixels = pixels.data();
    }
    uint32_t Texel(int32_t x, int32_t y) const { return root.Get(x + 2, y + 2); }
    void SetTexel(int32_t x, int32_t y, uint32_t v) { root.Set(x + 2, y + 2, v); }
    // Rows are stored top first, so y is flipped: on a 14 x 14 surface Device(0, 0) is element 13
    // * 14 = 182.
    uint32_t& Device(int32_t x, int32_t y) { return pixels[(size_t)(surface.height - 1 - y) * surface.width + x]; }
};

// Two neighbouring texel indices and the weight of b, 0 to 255, out of 256.
struct Taps {
    int32_t a, b;
    uint32_t f;
};

// Position 0 is the centre of texel 0. For n = 4, p = 0x18000 (1.5) gives {1, 2, 128}. From the
// last centre on, both taps are the same texel, so the weight 255 has no effect and a + 1 stays
// below n. With n = 1 every position ends in one of the two clamps.
Taps RefTaps(int32_t p, int32_t n) {
    if (p <= 0) return {0, 0, 255};
    if ((int64_t)p >= (int64_t)(n - 1) * 65536) return {n - 1, n - 1, 255};
    return {p >> 16, (p >> 16) + 1, ((uint32_t)p >> 8) & 255u};
}

// The shift rounds down, so p = -1 gives index -1, which is clamped to 0.
int32_t RefNearest(int32_t p, int32_t n) {
    int32_t i = p >> 16;
    return i < 0 ? 0 : i > n - 1 ? n - 1 : i;
}

// Per-channel lerp d + floor((r - d) * a / 256).
uint32_t RefLerp(uint32_t d, uint32_t r, uint32_t a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int32_t dc = (int32_t)((d >> shift) & 255u), rc = (int32_t)((r >> shift) & 255u);
        // Rounding is towards minus infinity, not zero: d = 10, r = 7, a = 128 gives -1.5, hence
        // -2 and a result of 8. Only a = 256 reaches r exactly; from 0 to 255 with a = 255 the
        // result is 254.
        int32_t v = dc + (int32_t)floor((rc - dc) * (double)a / 256.0);
        out |= (uint32_t)v << shift;
    }
    return out;
}

void RefBlit(Scene& s, const BlitParams& p, bool over, bool premultiplied) {
    int32_t w = s.image.width, h = s.image.height;
    for (uint32_t j = 0; j < p.height; ++j) {
        for (uint32_t i = 0; i < p.width; ++i) {
            // Computed unsigned so that large steps wrap modulo 2^32 instead of overflowing a
            // signed integer.
            int32_t u = (int32_t)((uint32_t)p.startU + i * (uint32_t)p.stepU);
            int32_t v = (int32_t)((uint32_t)p.startV + j * (uint32_t)p.stepV);
            uint32_t sample;
            if (p.bilinear) {
                Taps cx = RefTaps(u, w), cy = RefTaps(v, h);
                // Lerps along x on both rows first, then along y. Each lerp rounds down, so
                // swapping the axes could change the low bit.
                uint32_t a = RefLerp(s.Texel(cx.a, cy.a), s.Texel(cx.b, cy.a), cx.f);
                uint32_t b = RefLerp(s.Texel(cx.a, cy.b), s.Texel(cx.b, cy.b), cx.f);
                sample = RefLerp(a, b, cy.f);
            } else {
                sample = s.Texel(RefNearest(u, w), RefNearest(v, h));
            }
            uint32_t& d = s.Device((int32_t)(p.x + i), (int32_t)(p.y + j));
            uint32_t r = !over ? sample : premultiplied ? SrcOverPixel(sample, d) : SrcOverStraightPixel(sample, d);
            uint32_t cx = 0, cy = 0;
            bool hasX = false, hasY = false;
            // The two edges are measured differently: the minimum fraction is the part left out,
            // the maximum fraction the part covered. In a box one pixel wide only the minimum
            // fraction counts, hence the width >= 2 test; rows follow the same rule.
            if (i == 0 && p.fracMinX) hasX = true, cx = 255 - p.fracMinX;
            else if (i == p.width - 1 && p.width >= 2 && p.fracMaxX) hasX = true, cx = p.fracMaxX;
            if (j == 0 && p.fracMinY) hasY = true, cy = 255 - p.fracMinY;
            else if (j == p.height - 1 && p.height >= 2 && p.fracMaxY) hasY = true, cy = p.fracMaxY;
            // An edge fraction of 0 means no partial edge and gives 256, which stores r exactly,
            // where 255 would fall slightly short. Coverage mixes the already blended r with the
            // old pixel.
            uint32_t coverage = hasX && hasY ? Mul255(cx, cy) : hasX ? cx : hasY ? cy : 256;
            d = RefLerp(d, r, coverage);
        }
    }
}

TEST(BlitScaled, KernelsMatchTheReference) {
    TestRandom random(11);
    for (int trial = 0; trial < 3000; ++trial) {
        bool premultiplied = random.Next() & 1;
        uint32_t format = premultiplied ? VG_sARGB_8888_PRE : VG_sARGB_8888;
        int32_t w = random.Range(1, 7), h = random.Range(1, 7);
        Scene s(format, w, h, 14, 14);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                s.SetTexel(x, y, premultiplied ? RandomPremultipliedArgb(random) : random.Next());
        for (uint32_t& px : s.pixels) px = premultiplied ? RandomPremultipliedArgb(random) : random.Next();
        BlitParams p;
        p.width = (uint32_t)random.Range(1, 12);
        p.height = (uint32_t)random.Range(1, 12);
        p.x = (uint32_t)random.Range(0, 14 - (int32_t)p.width);
        p.y = (uint32_t)random.Range(0, 14 - (int32_t)p.height);
        // About a third of the draws force the fraction to 0, so full edges occur often beside
        // partial ones.
        p.fracMinX = random.Next() % 3 ? random.Next() & 255 : 0;
        p.fracMaxX = random.Next() % 3 ? random.Next() & 255 : 0;
        p.fracMinY = random.Next() % 3 ? random.Next() & 255 : 0;
        p.fracMaxY = random.Next() % 3 ? random.Next() & 255 : 0;
        p.stepU = random.Range(-3 * 65536, 3 * 65536);
        p.stepV = random.Range(-3 * 65536, 3 * 65536);
        // Twice INT32_MAX wraps to -2, so with this step every second pixel lands back near startU
        // while those between are far away.
        if (trial % 7 == 0) p.stepU = INT32_MAX - random.Range(0, 1000);  // wrapping positions
        p.startU = random.Range(-10 * 65536, 10 * 65536);
        p.startV = random.Range(-10 * 65536, 10 * 65536);
        p.bilinear = random.Next() & 1;
        bool over = random.Next() & 1;
        Scene expected(format, w, h, 14, 14);
        uint8_t* ownTexels = expected.root.image.pixels;
        // RefBlit reads texels through root, so lending the pointer is enough. The scene's own
        // pointer is put back right after the call, before either scene is destroyed.
        expected.root.image.pixels = s.root.image.pixels;  // same texels (read only)
        expected.pixels = s.pixels;
        expected.surface.pixels = expected.pixels.data();
        RefBlit(expected, p, over, premultiplied);
        expected.root.image.pixels = ownTexels;
        VGBlendMode blend = over ? VG_BLEND_SRC_OVER : VG_BLEND_SRC;
        // The box size alone picks the kernel, not the steps: the box must fit the image in both
        // directions for Minify, so a 2 x 5 box on a 4 x 4 image goes to Magnify. As steps are
        // drawn independently, both kernels meet small, large and negative ones.
        if (p.width <= (uint32_t)w && p.height <= (uint32_t)h) {
            BlitImageScaledMinify(&s.surface, &s.image, &p, blend);
        } else {
            BlitImageScaledMagnify(&s.surface, &s.image, &p, blend);
        }
        for (size_t k = 0; k < s.pixels.size(); ++k) {
            ASSERT_EQ(s.pixels[k], expected.pixels[k])
                << "trial " << trial << " pixel " << k << " image " << w << "x" << h << " box " << p.width << "x"
                << p.height << " at " << p.x << "," << p.y << " steps " << p.stepU << "," << p.stepV << " starts "
                << p.startU << "," << p.startV << " bilinear " << (int)p.bilinear << " over " << over;
            ASSERT_NE(s.pixels[k], kSentinel);
        }
    }
}

// An unscaled nearest blit at the origin with full edges; tests change only the fields they are
// about.
BlitParams Params(uint32_t width, uint32_t height) {
    BlitParams p;
    memset(&p, 0, sizeof(p));
    p.width = width;
    p.height = height;
    p.stepU = p.stepV = 65536;
    return p;
}

TEST(BlitScaled, EdgeCoverages) {
    struct Case {
        uint32_t fracMinX, fracMaxX, fracMinY;
        // The pixel to inspect. Row 1 is off the top and bottom edges, so there only the column's
        // fraction can act.
        int32_t column, row;
        uint32_t expectedCoverage;
    } cases[] = {
        {1, 0, 0, 0, 1, 254},   // left fraction 1: 254
        {0, 1, 0, 2, 1, 1},     // right fraction 1: 1
        {64, 0, 64, 0, 0, 143}, // corner: Mul255(191, 191)
        {0, 0, 0, 1, 1, 256},
    };
    for (const Case& c : cases) {
        // A new scene per case starts from zeroed pixels, so the white SRC result shows the
        // coverage directly.
        Scene s(VG_sARGB_8888_PRE, 3, 3, 3, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) s.SetTexel(x, y, 0xFFFFFFFFu);
        BlitParams p = Params(3, 3);
        p.fracMinX = c.fracMinX;
        p.fracMaxX = c.fracMaxX;
        p.fracMinY = c.fracMinY;
        BlitImageScaledMinify(&s.surface, &s.image, &p, VG_BLEND_SRC);
        EXPECT_EQ(s.Device(c.column, c.row), LerpPixel(0, 0xFFFFFFFFu, c.expectedCoverage));
    }
}

TEST(BlitScaled, BilinearEdgesRepeatTheEdgeTexel) {
    Scene s(VG_sARGB_8888, 2, 1, 6, 1);
    s.SetTexel(0, 0, 0xFF000000u);
    s.SetTexel(1, 0, 0xFFFFFFFFu);
    BlitParams p = Params(6, 1);
    p.bilinear = 1;
    // The step is 21845 and the start -32768: pixel 0 lies before the first centre, pixel 2 is at
    // 10922 with weight 42, and pixel 5 is at 76457, past the last centre at 65536.
    p.stepU = 65536 / 3;
    p.startU = -65536 / 2;
    BlitImageScaledMagnify(&s.surface, &s.image, &p, VG_BLEND_SRC);
    EXPECT_EQ(s.Device(0, 0), 0xFF000000u);  // before the first texel centre: no fade
    EXPECT_EQ(s.Device(2, 0), LerpPixel(0xFF000000u, 0xFFFFFFFFu, ((uint32_t)(p.startU + 2 * p.stepU) >> 8) & 255u));
    EXPECT_EQ(s.Device(5, 0), 0xFFFFFFFFu);  // beyond the last texel centre
    p.startU = 0;
    p.stepU = 0;
    BlitImageScaledMagnify(&s.surface, &s.image, &p, VG_BLEND_SRC);
    EXPECT_EQ(s.Device(3, 0), 0xFF000000u);  // fraction 0: the texel unchanged
}

// A flipped image: the first (bottom) row samples the top of the image, the last its bottom, and
// nothing is read outside rows 0..H-1 however far the positions run.
TEST(BlitScaled, FlippedImageReadsOnlyItsRows) {
    for (int bilinear = 0; bilinear < 2; ++bilinear) {
        Scene s(VG_sARGB_8888, 1, 4, 1, 8);
        // Neighbouring rows differ by 1 in blue, so a bilinear mix rounds down to the lower row's
        // value and both filters can share the expectations below.
        for (int32_t y = 0; y < 4; ++y) s.SetTexel(0, y, 0xFF000000u | (uint32_t)(y + 1));
        BlitParams p = Params(1, 8);
        p.bilinear = (uint8_t)bilinear;
        p.stepV = -65536 / 2;
        // Row 0 starts at 282144, about 4.3, and clamps to texel row 3. Row 7 is at 282144 - 7 *
        // 32768 = 52768, about 0.8, which gives texel row 0 when nearest and still the value 1
        // when bilinear.
        p.startV = 4 * 65536 + 20000;
        BlitImageScaledMagnify(&s.surface, &s.image, &p, VG_BLEND_SRC);
        EXPECT_EQ(s.Device(0, 0), 0xFF000004u);
        EXPECT_EQ(s.Device(0, 7), 0xFF000001u);
        for (int32_t y = 0; y < 8; ++y) EXPECT_NE(s.Device(0, y), kSentinel);
    }
}

TEST(BlitScaled, StraightSrcMixesStoredColoursAndTransparentSamplesStillBlend) {
    Scene s(VG_sARGB_8888, 1, 1, 2, 1);
    s.SetTexel(0, 0, 0x00000000u);
    // Premultiplying gives 200 * 3 / 255, rounded to 2, and dividing back gives 2 * 255 / 3 = 170.
    // A kernel that skipped transparent samples would leave 200 here.
    s.Device(0, 0) = 0x03C8C8C8u;  // colour 200 at alpha 3
    s.Device(1, 0) = 0x03C8C8C8u;
    BlitParams p = Params(2, 1);
    p.stepU = 0;
    BlitImageScaledMagnify(&s.surface, &s.image, &p, VG_BLEND_SRC_OVER);
    EXPECT_EQ(s.Device(0, 0), 0x03AAAAAAu);  // 170 after the premultiply round trip
    s.SetTexel(0, 0, 0xFFFFFFFFu);
    s.Device(0, 0) = 0x80000000u;
    p.width = 1;
    // The lerp works on the stored straight channels without weighting colour by alpha: alpha goes
    // from 128 to 191 and each colour from 0 to 127.
    p.fracMinX = 127;  // coverage 128
    BlitImageScaledMagnify(&s.surface, &s.image, &p, VG_BLEND_SRC);
    EXPECT_EQ(s.Device(0, 0), LerpPixel(0x80000000u, 0xFFFFFFFFu, 128));
}

}  // namespace
