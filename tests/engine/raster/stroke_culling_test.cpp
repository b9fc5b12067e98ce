// Hostile strokes through the whole library on a 200 x 200 surface: widths far beyond the
// surface, dash patterns with thousands of entries or tiny dashes, and paths reaching far
// outside. Each finishes at once with the pixels of the stroke rules (or the documented code).
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/document_fixture.h"
#include "support/fixture_files.h"

namespace {

const uint32_t kSize = 200;
const uint32_t kGreen = 0xFF008000u;
const uint32_t kWhite = 0xFFFFFFFFu;

std::string ReadFixture(const char* name) {
    return ReadFixtureFile(std::string("hostile/") + name);
}

// A one-element document of a 200 x 200 viewBox.
std::string Doc(const std::string& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 200 200'>"
           "<rect width='200' height='200' fill='white'/>" + body + "</svg>";
}

class StrokeCullingTest : public DocumentFixture {
protected:
    // Pixels that differ from `expected` by more than `tolerance` in some channel.
    static uint32_t CountDifferent(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
        uint32_t count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            for (int shift = 0; shift < 32; shift += 8) {
                int d = static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
                if (d > tolerance || d < -tolerance) {
                    count++;
                    break;
                }
            }
        }
        return count;
    }
};

TEST_F(StrokeCullingTest, StrokesWiderThanTheSurfaceThatCoverItFillIt) {
    // A closed circle stroked 1e39 wide covers the surface: drawn as the surface, exactly, at
    // every quality.
    std::string text = ReadFixture("wide_circle.svg");
    ASSERT_FALSE(text.empty());
    for (uint32_t quality = 0; quality < 3; ++quality) {
        std::vector<uint32_t> pixels = Render(text, kSize, kSize, nullptr, quality);
        ASSERT_EQ(pixels.size(), kSize * kSize);
        for (uint32_t i = 0; i < pixels.size(); ++i) {
            ASSERT_EQ(pixels[i], kGreen) << "quality " << quality << " pixel " << i % kSize << ", " << i / kSize;
        }
    }
    // Dashed (7.2e18 wide, 5 on 3 off) it is outlined, at a lowered width: the dash pieces'
    // outlines cover the surface but for slivers where they meet (at most 1.5 % of the pixels,
    // none below 7/8 coverage).
    std::vector<uint32_t> dashed = Render(ReadFixture("wide_dashed_circle.svg"), kSize, kSize);
    ASSERT_EQ(dashed.size(), kSize * kSize);
    uint32_t partial = 0;
    for (uint32_t pixel : dashed) {
        ASSERT_EQ(pixel & 0xFFFFFFu, kGreen & 0xFFFFFFu);
        ASSERT_GE(Alpha(pixel), 0xE0u);
        partial += Alpha(pixel) != 0xFFu ? 1u : 0u;
    }
    EXPECT_LE(partial, kSize * kSize * 3 / 200);
}

TEST_F(StrokeCullingTest, AStrokeFarWiderThanItsReachDrawsLikeOneJustWideEnough) {
    // Beyond a few times the reach across path and surface, the width no longer changes which
    // pixels the stroke covers: the ends' butt caps, the joins and the sides decide. A width of
    // 1e6 (lowered for outlining) against 9000 (outlined as given): the same picture, apart from
    // the anti-aliased edges of the uncovered wedges, which may move by a pixel.
    const std::string shapes[] = {
        "<path d='M20 180 Q100 -60 180 180' fill='none' stroke='green' stroke-width='%s'/>",
        "<path d='M30 100 C30 20 170 20 170 100 C170 180 30 180 30 100' fill='none' stroke='green' "
        "stroke-width='%s'/>",
        "<polyline points='20 20 180 40 30 160' fill='none' stroke='green' stroke-linejoin='bevel' "
        "stroke-width='%s'/>",
    };
    for (const std::string& shape : shapes) {
        char wide[512];
        char reference[512];
        snprintf(wide, sizeof(wide), shape.c_str(), "1e6");
        snprintf(reference, sizeof(reference), shape.c_str(), "9000");
        std::vector<uint32_t> a = Render(Doc(wide), kSize, kSize);
        std::vector<uint32_t> b = Render(Doc(reference), kSize, kSize);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_LE(CountDifferent(a, b, 8), kSize * kSize / 200) << shape;
        EXPECT_EQ(At(a, kSize, 100, 100), kGreen) << shape;
    }
    // The quadratic's butt-capped ends leave the wedges below its end points white.
    std::vector<uint32_t> quad = Render(ReadFixture("wide_quad.svg"), kSize, kSize);
    EXPECT_EQ(At(quad, kSize, 100, 60), kGreen);
    EXPECT_EQ(Alpha(At(quad, kSize, 0, 174)), 0u);
    EXPECT_EQ(At(quad, kSize, 0, 190), kGreen);
}

TEST_F(StrokeCullingTest, LongDashArraysCostOnlyWhatTheyDraw) {
    // 2000 entries, of which the 200-unit path uses the first 150 or so: the same pixels as the
    // first 200 entries alone.
    std::string text = ReadFixture("long_dasharray.svg");
    ASSERT_FALSE(text.empty());
    size_t at = text.find("stroke-dasharray='") + 18;
    size_t end = text.find('\'', at);
    std::string entries = text.substr(at, end - at);
    size_t cut = 0;
    for (int i = 0; i < 200; ++i) cut = entries.find(' ', cut + 1);
    std::string shortText = text.substr(0, at) + entries.substr(0, cut) + text.substr(end);
    std::vector<uint32_t> full = Render(text, kSize, kSize);
    std::vector<uint32_t> shortPattern = Render(shortText, kSize, kSize);
    EXPECT_EQ(full, shortPattern);
    // Some pixels on the path carry the stroke colour at full coverage.
    uint32_t opaque = 0;
    for (uint32_t pixel : full) opaque += pixel == kGreen ? 1u : 0u;
    EXPECT_GT(opaque, 20u);
}

TEST_F(StrokeCullingTest, TinyDashesFailAtOnceWithTheDocumentedCode) {
    // A dash of 0.0001 along 540 units: more pieces side by side than the rasterizer takes.
    uint32_t code = 0;
    Render(ReadFixture("tiny_dash.svg"), kSize, kSize, &code);
    EXPECT_EQ(code, QUOR_ERR_OUT_OF_MEMORY);
    // The same pattern on a path reaching a million units beyond the surface on both sides
    // fails the same way, and a pattern of 1/8 there draws (only what shows is built).
    Render(Doc("<path d='M-1e6 100 L1e6 100' stroke='green' stroke-dasharray='0.0001'/>"), kSize, kSize, &code);
    EXPECT_EQ(code, QUOR_ERR_OUT_OF_MEMORY);
    std::vector<uint32_t> pixels =
        Render(Doc("<path d='M-1e6 100.5 L1e6 100.5' stroke='#008000' stroke-dasharray='0.125'/>"), kSize, kSize, &code);
    EXPECT_EQ(code, 0u);
    // Half covered: green over white at half strength.
    uint32_t pixel = At(pixels, kSize, 50, 100);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 127, 2);
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 191, 2);
    EXPECT_EQ(At(pixels, kSize, 50, 97), kWhite);
}

TEST_F(StrokeCullingTest, TooManyPolygonsWiderThanTheSurfaceFailAtOnce) {
    // Curves reaching millions of units out, stroked wider than anything: the outline is
    // thousands of polygons each spanning the surface, whose rasterizing would take minutes.
    uint32_t code = 0;
    std::vector<uint32_t> pixels = Render(ReadFixture("huge_path_wide_stroke.svg"), kSize, kSize, &code);
    EXPECT_EQ(code, QUOR_ERR_OUT_OF_MEMORY);
    // The fill, drawn before the stroke, is there.
    EXPECT_EQ(At(pixels, kSize, 60, 100), 0xFF800080u);
}

TEST_F(StrokeCullingTest, PathsReachingFarOutsideAreStrokedWhereTheyShow) {
    // A circle of radius 1e7 whose edge crosses the surface: the arc through the surface is a
    // 2-pixel line at x = 100 within a pixel of straight.
    std::vector<uint32_t> pixels =
        Render(Doc("<circle cx='-9999900' cy='100' r='1e7' fill='none' stroke='black' stroke-width='2' "
                   "stroke-dasharray='4 4'/>"),
               kSize, kSize);
    uint32_t dark = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
        EXPECT_EQ(At(pixels, kSize, 90, y), kWhite);
        EXPECT_EQ(At(pixels, kSize, 110, y), kWhite);
        dark += At(pixels, kSize, 100, y) == 0xFF000000u || At(pixels, kSize, 99, y) == 0xFF000000u ? 1u : 0u;
    }
    // Dashes of 4 on, 4 off: about half of the rows fully dark (coordinates near 1e7 hold whole
    // units only, so dash ends fall on whole rows or close to them).
    EXPECT_GE(dark, 80u);
    EXPECT_LE(dark, 110u);
}


// Strokes of a 20 x 20 surface whose far end lies up to 1e9 units outside: the part near the
// surface must come out exactly as that of the same stroke with its far end just outside (where
// coordinates hold every unit), at every quality. Coordinates near 1e9 hold only multiples of 64
// in float, so nothing of the near part may be computed from the far end in float.
struct FarStrokeCase {
    const char* name;
    const char* hostile;    // path attributes
    const char* reference;  // the same stroke with its far end just outside the surface
    // Fully covered pixel boxes {x0, y0, x1, y1} (inclusive).
    int rects[3][4];
    int rectCount;
    bool exact;  // every other pixel is transparent (anti-aliased caps and joins are not)
};

const FarStrokeCase kFarStrokeCases[] = {
    {"far start", "d='M-1e9 10 L15 10'", "d='M-50 10 L15 10'", {{0, 8, 14, 11}}, 1, true},
    {"far start 1e8", "d='M-1e8 10 L15 10'", "d='M-50 10 L15 10'", {{0, 8, 14, 11}}, 1, true},
    {"far start right", "d='M1e9 10 L15 10'", "d='M70 10 L15 10'", {{15, 8, 19, 11}}, 1, true},
    {"far end", "d='M15 10 L-1e9 10'", "d='M15 10 L-50 10'", {{0, 8, 14, 11}}, 1, true},
    {"far start above", "d='M10 -1e9 L10 15'", "d='M10 -50 L10 15'", {{8, 0, 11, 14}}, 1, true},
    {"far start, 1e38", "d='M-1e38 10 L15 10'", "d='M-50 10 L15 10'", {{0, 8, 14, 11}}, 1, true},
    {"square caps", "d='M-1e9 10 L15 10' stroke-linecap='square'", "d='M-50 10 L15 10' stroke-linecap='square'",
     {{0, 8, 16, 11}}, 1, true},
    {"round caps", "d='M-1e9 10 L15 10' stroke-linecap='round'", "d='M-50 10 L15 10' stroke-linecap='round'",
     {{0, 8, 14, 11}}, 1, false},
    {"miter join, two far ends", "d='M-1e9 10 L15 10 L15 -1e9'", "d='M-50 10 L15 10 L15 -50'",
     {{0, 8, 16, 11}, {13, 0, 16, 7}}, 2, true},
    {"round join, two far ends", "d='M-1e9 10 L15 10 L15 -1e9' stroke-linejoin='round'",
     "d='M-50 10 L15 10 L15 -50' stroke-linejoin='round'", {{0, 8, 14, 11}, {13, 0, 16, 9}}, 2, false},
    {"bevel join, two far ends", "d='M-1e9 10 L15 10 L15 -1e9' stroke-linejoin='bevel'",
     "d='M-50 10 L15 10 L15 -50' stroke-linejoin='bevel'", {{0, 8, 14, 11}, {13, 0, 16, 9}}, 2, false},
    {"dashed", "d='M-1e9 10 L15 10' stroke-dasharray='3 2'", "d='M-50 10 L15 10' stroke-dasharray='3 2'",
     {{0, 8, 2, 11}, {5, 8, 7, 11}, {10, 8, 12, 11}}, 3, true},
    {"dashed 1e8", "d='M-1e8 10 L15 10' stroke-dasharray='3 2'", "d='M-50 10 L15 10' stroke-dasharray='3 2'",
     {{0, 8, 2, 11}, {5, 8, 7, 11}, {10, 8, 12, 11}}, 3, true},
    {"dashed right", "d='M1e9 10 L15 10' stroke-dasharray='3 2'", "d='M70 10 L15 10' stroke-dasharray='3 2'",
     {{17, 8, 19, 11}}, 1, true},
    {"dashed, far end", "d='M15 10 L-1e9 10' stroke-dasharray='3 2'", "d='M15 10 L-50 10' stroke-dasharray='3 2'",
     {{2, 8, 4, 11}, {7, 8, 9, 11}, {12, 8, 14, 11}}, 3, true},
    {"dashed join, two far ends", "d='M-1e9 10 L15 10 L15 -1e9' stroke-dasharray='3 2'",
     "d='M-50 10 L15 10 L15 -50' stroke-dasharray='3 2'", {{0, 8, 2, 11}, {5, 8, 7, 11}}, 2, false},
    {"scaled", "d='M-1e15 1e7 L1.5e7 1e7' stroke-width='4e6' transform='scale(1e-6)'",
     "d='M-5e7 1e7 L1.5e7 1e7' stroke-width='4e6' transform='scale(1e-6)'", {{0, 8, 14, 11}}, 1, false},
    // The far end a float holds exactly (78125 * 2^34, a multiple of the period), so that the pattern's phase is known.
    {"scaled, dashed",
     "d='M-1342177280000000 1e7 L1.5e7 1e7' stroke-width='4e6' stroke-dasharray='3e6 2e6' transform='scale(1e-6)'",
     "d='M-5e7 1e7 L1.5e7 1e7' stroke-width='4e6' stroke-dasharray='3e6 2e6' transform='scale(1e-6)'",
     {{0, 8, 1, 11}, {5, 8, 6, 11}, {10, 8, 11, 11}}, 3, false},
};

std::string FarStrokeDoc(const char* attributes) {
    std::string width = strstr(attributes, "stroke-width") == nullptr ? " stroke-width='4'" : "";
    return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'><path ") + attributes +
           " fill='none' stroke='#0f0'" + width + "/></svg>";
}

std::string PixelRows(const std::vector<uint32_t>& pixels, uint32_t size) {
    std::string text;
    for (uint32_t y = 0; y < size && pixels.size() >= size * size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            uint32_t a = pixels[y * size + x] >> 24;
            text += a == 0 ? '.' : a == 0xFF ? '#' : '+';
        }
        text += '\n';
    }
    return text;
}

TEST_F(StrokeCullingTest, StrokesWithAFarEndKeepTheirNearPartExactly) {
    const uint32_t size = 20;
    for (const FarStrokeCase& c : kFarStrokeCases) {
        for (uint32_t quality = 0; quality < 3; ++quality) {
            std::vector<uint32_t> hostile = Render(FarStrokeDoc(c.hostile), size, size, nullptr, quality);
            std::vector<uint32_t> reference = Render(FarStrokeDoc(c.reference), size, size, nullptr, quality);
            ASSERT_EQ(hostile.size(), size * size);
            EXPECT_TRUE(hostile == reference) << c.name << ", quality " << quality << "\n"
                                          << PixelRows(hostile, size) << "reference:\n"
                                          << PixelRows(reference, size);
            // Pixels off their expected value: green inside the boxes, transparent elsewhere when exact.
            uint32_t wrong = 0;
            for (uint32_t y = 0; y < size; ++y) {
                for (uint32_t x = 0; x < size; ++x) {
                    bool inside = false;
                    for (int r = 0; r < c.rectCount; ++r) {
                        const int* box = c.rects[r];
                        inside |= static_cast<int>(x) >= box[0] && static_cast<int>(x) <= box[2] &&
                                  static_cast<int>(y) >= box[1] && static_cast<int>(y) <= box[3];
                    }
                    uint32_t pixel = At(hostile, size, x, y);
                    if (inside ? pixel != 0xFF00FF00u : c.exact && pixel != 0u) wrong++;
                }
            }
            EXPECT_EQ(wrong, 0u) << c.name << ", quality " << quality << "\n" << PixelRows(hostile, size);
        }
    }
}

}  // namespace
