// Basic shapes: geometry attributes, rejected sizes, segment layout and pixels.
#include <math.h>

#include <string>

#include "engine/base/openvg.h"
#include "support/document_fixture.h"
#include "svg/graphic_element.h"
#include "svg/shapes.h"

namespace {

// Builds shapes through a real draw and reports their segment count and bounds. A call creates and
// destroys its own document, while the surface is made once and shared within a test. last_ holds
// the bounds of the latest successful build, so it must be read before the next call to Segments,
// and after a result of -1 it still describes an older shape.
class ShapesTest : public DocumentFixture {
protected:
    // Builds the path of the element with id "s" in a 100 x 100 document; its segment count, or
    // -1 when building failed (the code in *code).
    int Segments(const std::string& element, uint32_t* code = nullptr, const char* rootAttributes = "") {
        const std::string text = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' ") +
                                 rootAttributes + ">" + element + "</svg>";
        const uint32_t handle = Create(text);
        EXPECT_NE(handle, 0u) << text;
        if (handle == 0) return -1;
        if (surface_ == 0) surface_ = NewSurface(4, 4);
        // Geometry is built at the first draw, against the viewports of that draw.
        const uint32_t drawn = quorDocDraw(handle, surface_, 2);
        // The cast needs the element with id "s" to be a basic shape or a path, and a caller must
        // supply one.
        ShapeElement* shape = static_cast<ShapeElement*>(DocumentOf(handle)->FindElementById("s"));
        VGPath path = VG_INVALID_HANDLE;
        // A failed draw is reported as it is, and the path is then not requested.
        const uint32_t result = drawn != 0 ? drawn : shape->Path(shape->Style(), &path);
        if (code != nullptr) *code = result;
        // The count and the bounds are taken while the document still exists; it is destroyed just
        // below.
        const int count = result == 0 ? vgGetParameteri(path, VG_PATH_NUM_SEGMENTS) : -1;
        if (result == 0) {
            last_ = shape->PathBoundsRect();
        }
        quorDocDestroy(handle);
        return count;
    }
    uint32_t surface_ = 0;
    ViewportRect last_;
};

// Zero sizes still give the full layout: a circle with r 0 has 4 segments and a rect of width 0
// has 5. An incomplete last point is dropped, so the polygon '0,0 10,0 10' is a move, a line and a
// close. Path data stops at the first bad character and keeps the 2 segments before it.
TEST_F(ShapesTest, SegmentLayout) {
    struct Case {
        const char* element;
        int segments;
    };
    // A rounded rect has 10 segments: a move, four edges, four corners and a close. A missing
    // radius copies the other one, and radii are capped at half the side. With rx 50, a 60 by 120
    // rect loses its two horizontal edges (8), and a 60 by 60 rect loses all four (6). A radius of
    // 0 on one axis gives the plain rect.
    const Case cases[] = {
        {"<circle id='s' r='0'/>", 4},
        {"<circle id='s' cx='5' r='3'/>", 4},
        {"<ellipse id='s' rx='3' ry='2'/>", 4},
        {"<rect id='s' width='20' height='10'/>", 5},
        {"<rect id='s' width='0' height='10'/>", 5},
        {"<rect id='s' width='40' height='40' rx='5'/>", 10},
        {"<rect id='s' width='60' height='120' rx='50'/>", 8},
        {"<rect id='s' width='60' height='60' rx='50'/>", 6},
        {"<rect id='s' width='40' height='40' rx='0' ry='10'/>", 5},
        {"<rect id='s' width='40' height='40' ry='10'/>", 10},
        {"<line id='s' x2='10' y2='10'/>", 2},
        {"<polygon id='s' points='0,0 10,0 10'/>", 3},
        {"<polyline id='s' points='0,0 10,0 10,10'/>", 3},
        {"<polygon id='s' points=''/>", 0},
        {"<polygon id='s'/>", 0},
        {"<path id='s' d='M 1 1 L 5 5 # L 9 9'/>", 2},
        {"<path id='s'/>", 0},
        {"<path id='s' d='M 1 1 L 5 5 Z m 2 2 h 3 v 3 z'/>", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(Segments(c.element), c.segments) << c.element;
}

// Outside the tiny profile the same odd list keeps its complete points and gives 3 segments; here
// the whole polygon is dropped. Three full points give 4: a move, two lines and a close.
TEST_F(ShapesTest, TinyDocumentsDropPolygonsWithAnOddCount) {
    EXPECT_EQ(Segments("<polygon id='s' points='0,0 10,0 10'/>", nullptr, "baseProfile='tiny'"), 0);
    EXPECT_EQ(Segments("<polygon id='s' points='0,0 10,0 10,5'/>", nullptr, "baseProfile='tiny'"), 4);
}

TEST_F(ShapesTest, RoundedCornersAreClampedPerAxis) {
    // rx 50 on a 60-wide rect becomes 30; ry 50 stays below half of 120, so the vertical
    // edges remain and the path spans the whole rect.
    ASSERT_EQ(Segments("<rect id='s' x='10' y='5' width='60' height='120' rx='50'/>"), 8);
    EXPECT_NEAR(last_.X(), 10.0f, 1e-3f);
    EXPECT_NEAR(last_.Width(), 60.0f, 1e-3f);
    EXPECT_NEAR(last_.Height(), 120.0f, 1e-3f);
}

TEST_F(ShapesTest, PercentagesUseTheNearestViewport) {
    ASSERT_EQ(Segments("<svg width='200' height='100'><circle id='s' cx='50%' cy='50%' r='10%'/></svg>"), 4);
    // The inner 200 by 100 viewport counts, not the 100 by 100 root. The radius uses the
    // normalised diagonal: sqrt(25000) is about 158.1, so 10% is about 15.8, around the centre
    // (100, 50).
    const float r = sqrtf((200.0f * 200.0f + 100.0f * 100.0f) / 2.0f) * 0.1f;
    // Arc bounds come from the engine's arc geometry, to a few hundredths.
    EXPECT_NEAR(last_.X(), 100.0f - r, 0.05f);
    EXPECT_NEAR(last_.Y(), 50.0f - r, 0.05f);
    EXPECT_NEAR(last_.Width(), 2.0f * r, 0.05f);
    // Against the 100 by 100 root, percentages equal user units, and straight edges allow a
    // tighter comparison than arcs.
    ASSERT_EQ(Segments("<rect id='s' x='10%' y='20%' width='50%' height='5%'/>"), 5);
    EXPECT_FLOAT_EQ(last_.X(), 10.0f);
    EXPECT_FLOAT_EQ(last_.Y(), 20.0f);
    EXPECT_FLOAT_EQ(last_.Width(), 50.0f);
    EXPECT_FLOAT_EQ(last_.Height(), 5.0f);
}

// The draw must fail, with the id quoted in the message only when the element has one. Two
// negative sizes on one rect still produce a single message.
TEST_F(ShapesTest, NegativeSizesFailTheDraw) {
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"<circle r='-1'/>", "[E] <circle> has a negative radius\n"},
        {"<circle id='c' r='-1'/>", "[E] <circle> \"c\" has a negative radius\n"},
        {"<ellipse rx='1' ry='-2'/>", "[E] <ellipse> has a negative radius\n"},
        {"<rect width='-1' height='-1'/>", "[E] <rect> has a negative width / height\n"},
        {"<rect width='4' height='4' rx='-1'/>", "[E] <rect> has a negative radius\n"},
        {"<rect width='4' height='4' ry='-1'/>", "[E] <rect> has a negative radius\n"},
    };
    for (const Case& c : cases) {
        // The whole log is compared below, so messages from the previous case must be gone.
        ClearLog();
        uint32_t code = 0;
        Render(Svg(c.body), 4, 4, &code);
        EXPECT_EQ(code, QUOR_ERR_INVALID_SVG) << c.body;
        EXPECT_EQ(Log(), c.message) << c.body;
    }
}

TEST_F(ShapesTest, PixelEdges) {
    // An edge through the middle of a pixel covers half of it.
    const std::vector<uint32_t> pixels =
        Render(Svg("<rect x='0.5' y='1' width='2' height='2' fill='#0000ff'/>", 4, 4), 4, 4);
    // The rect spans x 0.5 to 2.5 and y 1 to 3, so columns 0 and 2 are half covered (255 / 2,
    // about 128) and column 1 is full. Column 3 and rows 0 and 3 stay empty.
    EXPECT_NEAR(Alpha(At(pixels, 4, 0, 1)), 128u, 1u);
    EXPECT_EQ(At(pixels, 4, 1, 1), 0xFF0000FFu);
    EXPECT_NEAR(Alpha(At(pixels, 4, 2, 2)), 128u, 1u);
    EXPECT_EQ(At(pixels, 4, 3, 1), 0u);
    EXPECT_EQ(At(pixels, 4, 1, 0), 0u);
    EXPECT_EQ(At(pixels, 4, 1, 3), 0u);
}

// A stroke of width 2 reaches 1 to each side: the line at x 2 fills columns 1 and 2, the polyline
// at x 8 columns 7 and 8. The edges fall on pixel borders, so no partial coverage is expected.
TEST_F(ShapesTest, LinesAndPolylinesStroke) {
    const std::vector<uint32_t> pixels =
        Render(Svg("<line x1='2' x2='2' y2='16' stroke='#000' stroke-width='2'/>"
                   "<polyline points='8,0 8,16' stroke='#000' stroke-width='2' fill='none'/>"),
               16, 16);
    for (uint32_t y = 0; y < 16; y++) {
        EXPECT_EQ(At(pixels, 16, 0, y), 0u);
        EXPECT_EQ(At(pixels, 16, 1, y), 0xFF000000u);
        EXPECT_EQ(At(pixels, 16, 2, y), 0xFF000000u);
        EXPECT_EQ(At(pixels, 16, 3, y), 0u);
        EXPECT_EQ(At(pixels, 16, 7, y), 0xFF000000u);
        EXPECT_EQ(At(pixels, 16, 8, y), 0xFF000000u);
    }
}

TEST_F(ShapesTest, CircleCoversItsArea) {
    const std::vector<uint32_t> pixels = Render(Svg("<circle cx='32' cy='32' r='20'/>", 64, 64), 64, 64);
    double coverage = 0.0;
    // Adds partly covered edge pixels as fractions, so the sum approximates the area, about 1257
    // pixels with a tolerance of about 38.
    for (uint32_t pixel : pixels) coverage += Alpha(pixel) / 255.0;
    // The outline is flattened to chords inside the circle, within the engine's tolerance.
    EXPECT_NEAR(coverage, M_PI * 400.0, M_PI * 400.0 * 0.03);
    EXPECT_EQ(At(pixels, 64, 32, 32), 0xFF000000u);
    // The circle's top is at y 12, so the pixel spanning y 11 to 12 lies just outside it.
    EXPECT_EQ(At(pixels, 64, 32, 11), 0u);
}

}  // namespace
