// Graphic and shape element base: paint visibility, opacity folded into paints or carried by a
// layer, paint servers and fallbacks, stroke-aware boxes and non-scaling strokes.
#include <math.h>

#include <string>

#include "engine/base/openvg.h"
#include "support/document_fixture.h"
#include "svg/graphic_element.h"

namespace {

// Pins down how a shape decides what to paint and what each decision puts on the surface. The
// first tests call the style and box helpers directly with hand-built styles, while the fixture
// tests turn SVG text into a document, draw it and read back pixels, return codes or OpenVG state.
// Pixels are 32-bit words with alpha in the top byte, so checks split alpha from the lower 24
// colour bits. Some state outlives a single draw, namely the colour transform, the stroke line
// width and the shape-box switch, so the order of draws and resets matters where those are tested.
StyleRecord StyleWith(float fillOpacity, uint8_t fillKind, float strokeOpacity, float strokeWidth, uint8_t strokeKind,
                      float opacity = 1.0f) {
    StyleRecord style(true);
    style.fillOpacity = fillOpacity;
    style.fill.kind = fillKind;
    style.strokeOpacity = strokeOpacity;
    style.strokeWidth.Set(LENGTH_UNIT_PX, strokeWidth);
    style.stroke.kind = strokeKind;
    // This is the opacity of the whole element, apart from the fill and stroke opacities above.
    // Its default of 1 keeps it out of cases that only look at the paints.
    style.opacity = opacity;
    return style;
}

// A paint is visible when its kind is not none and its opacity reaches 1/256; a stroke also needs
// a width above zero. The return value repeats the stroke flag, and the fill is reported only
// through its pointer.
TEST(PaintVisibility, FillAndStroke) {
    struct Case {
        StyleRecord style;
        bool fill;
        bool stroke;
    };
    // The limit is inclusive: 0.003 hides a paint, while 0.00390625, exactly 1/256, shows it. NaN
    // as an opacity or a width must count as hidden, so a comparison that lets NaN through as
    // visible would break the seventh case. A url paint counts as visible here with no document to
    // look the server up in.
    const Case cases[] = {
        {StyleWith(1, PAINT_COLOR, 1, 1, PAINT_COLOR), true, true},
        {StyleWith(1, PAINT_NONE, 1, 1, PAINT_NONE), false, false},
        {StyleWith(0.003f, PAINT_COLOR, 0.003f, 1, PAINT_COLOR), false, false},
        {StyleWith(0.00390625f, PAINT_COLOR, 0.00390625f, 1, PAINT_COLOR), true, true},
        {StyleWith(1, PAINT_COLOR, 1, 0, PAINT_COLOR), true, false},
        {StyleWith(1, PAINT_COLOR, 1, -2, PAINT_COLOR), true, false},
        {StyleWith(NAN, PAINT_COLOR, 1, NAN, PAINT_COLOR), false, false},
        {StyleWith(1, PAINT_URL, 1, 1, PAINT_CURRENT_COLOR), true, true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        bool fill = false;
        bool stroke = false;
        EXPECT_EQ(FillStrokeVisible(cases[i].style, &fill, &stroke), cases[i].stroke) << i;
        EXPECT_EQ(fill, cases[i].fill) << i;
        EXPECT_EQ(stroke, cases[i].stroke) << i;
    }
}

// Growth is half the stroke width times a factor for the cap and the join, applied on all sides of
// the box.
TEST(StrokeBoxes, Growth) {
    const Box box = {0.0f, 0.0f, 10.0f, 10.0f};
    const AffineMatrix identity;
    struct Case {
        uint8_t cap;
        uint8_t join;
        float width;
        float miterLimit;
        float growth;
    };
    // With width 2 the half width is 1. A square cap multiplies it by the square root of 2, a
    // miter join by the miter limit, and both together give 1 * 4 * 1.414 = 5.66. Round and bevel
    // shapes add just the half width, and a zero or negative width adds nothing instead of
    // shrinking the box.
    const Case cases[] = {
        {LINECAP_SQUARE, LINEJOIN_ROUND, 2.0f, 4.0f, 1.4142135f},
        {LINECAP_BUTT, LINEJOIN_MITER, 2.0f, 4.0f, 4.0f},
        {LINECAP_ROUND, LINEJOIN_BEVEL, 2.0f, 4.0f, 1.0f},
        {LINECAP_SQUARE, LINEJOIN_MITER, 2.0f, 4.0f, 4.0f * 1.4142135f},
        {LINECAP_BUTT, LINEJOIN_ROUND, 0.0f, 4.0f, 0.0f},
        {LINECAP_BUTT, LINEJOIN_ROUND, -3.0f, 4.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Box out;
        StrokeExpandedBox(&out, box, identity, c.cap, c.join, c.width, c.miterLimit);
        EXPECT_NEAR(out.minX, -c.growth, 1e-5f);
        EXPECT_NEAR(out.maxY, 10.0f + c.growth, 1e-5f);
    }
    Box scaled;
    // The box grows in user space before the matrix is applied: the half width of 1 gives -1 to 11
    // on both axes, and scaling by 2 and 3 then gives a minX of -2 and a maxY of 33.
    StrokeExpandedBox(&scaled, box, AffineMatrix::Scale(2.0f, 3.0f), LINECAP_BUTT, LINEJOIN_BEVEL, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(scaled.minX, -2.0f);
    EXPECT_FLOAT_EQ(scaled.maxY, 33.0f);
}

class GraphicElementTest : public DocumentFixture {};

TEST_F(GraphicElementTest, OpacityLayerTest) {
    const uint32_t handle = Create(Svg("<rect id='r'/>"));
    // The pointer belongs to the document, so the handle is destroyed only after the last call on
    // the element. The cast relies on the id naming a shape.
    ShapeElement* rect = static_cast<ShapeElement*>(DocumentOf(handle)->FindElementById("r"));
    struct Case {
        StyleRecord style;
        uint32_t skip;
        bool layer;
    };
    // A layer is needed only when element opacity is below 1 and both paints are visible, because
    // a lone paint can carry the opacity itself. An opacity under 1/256, or no visible paint, sets
    // skip instead, and then no layer is asked for.
    const Case cases[] = {
        {StyleWith(1, PAINT_COLOR, 1, 1, PAINT_NONE, 0.5f), 0, false},
        {StyleWith(1, PAINT_COLOR, 1, 1, PAINT_COLOR, 0.5f), 0, true},
        {StyleWith(1, PAINT_COLOR, 1, 1, PAINT_COLOR, 1.0f), 0, false},
        {StyleWith(1, PAINT_COLOR, 1, 1, PAINT_COLOR, 0.003f), 1, false},
        {StyleWith(1, PAINT_NONE, 1, 1, PAINT_NONE, 0.5f), 1, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        // Starting from 7, a value no case expects, shows that the call writes skip on each path,
        // including those where the answer is 0.
        uint32_t skip = 7;
        EXPECT_EQ(rect->NeedsOpacityLayer(cases[i].style, &skip), cases[i].layer) << i;
        EXPECT_EQ(skip, cases[i].skip) << i;
    }
    quorDocDestroy(handle);
}

TEST_F(GraphicElementTest, OpacityFoldsIntoASinglePaint) {
    struct Case {
        const char* rect;
        uint32_t alpha;
    };
    // Opacities multiply into the paint's alpha: 0.5 * 0.5 * 255 is about 64, and the 80 in the
    // eight-digit colour is 128 by itself. In the last case the stroke reaches 10 units to each
    // side of the outline, so it covers the whole 4 x 4 surface even without a fill.
    const Case cases[] = {
        {"<rect width='4' height='4' fill='#ff0000' opacity='0.5'/>", 128},
        {"<rect width='4' height='4' fill='#ff0000' fill-opacity='0.5' opacity='0.5'/>", 64},
        {"<rect width='4' height='4' fill='#ff000080'/>", 128},
        {"<rect width='4' height='4' fill='none' stroke='#ff0000' stroke-width='20' opacity='0.25'/>", 64},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> pixels = Render(Svg(c.rect, 4, 4), 4, 4);
        // Index 5 is pixel (1, 1) of the 4-wide surface. Alpha may be off by one for rounding, but
        // the colour must stay full red, as it is not premultiplied by alpha.
        EXPECT_NEAR(Alpha(pixels[5]), c.alpha, 1u) << c.rect;
        EXPECT_EQ(pixels[5] & 0xFFFFFFu, 0xFF0000u) << c.rect;
    }
}

TEST_F(GraphicElementTest, FillAndStrokeWithOpacityShareALayer) {
    // Inside the layer the opaque stroke covers the fill; the layer then halves everything.
    const std::vector<uint32_t> pixels =
        Render(Svg("<rect x='2' y='2' width='12' height='12' fill='#0000ff' stroke='#00ff00' stroke-width='4' "
                   "opacity='0.5'/>"),
               16, 16);
    // The stroke spans x 0 to 4 and the fill starts at x 2, so column 2 lies under both. Halving
    // each paint separately would let blue show through the green and raise alpha to about 191.
    // Pixel (8, 8) is reached by the fill alone.
    EXPECT_NEAR(Alpha(At(pixels, 16, 2, 8)), 128u, 1u);
    EXPECT_EQ(At(pixels, 16, 2, 8) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_NEAR(Alpha(At(pixels, 16, 8, 8)), 128u, 1u);
    EXPECT_EQ(At(pixels, 16, 8, 8) & 0xFFFFFFu, 0x0000FFu);
}

TEST_F(GraphicElementTest, ColourTransformIsSwitchedOffForOpaquePaints) {
    const uint32_t translucent = Create(Svg("<rect width='4' height='4' fill-opacity='0.5'/>"));
    const uint32_t opaque = Create(Svg("<rect width='4' height='4'/>"));
    const uint32_t surface = NewSurface(4, 4);
    // The translucent document has to go first: it leaves the colour transform on in the context,
    // and the opaque draw must then turn it off itself or it would inherit the earlier opacity.
    ASSERT_EQ(quorDocDraw(translucent, surface, 2), 0u);
    EXPECT_EQ(vgGeti(VG_COLOR_TRANSFORM), VG_TRUE);
    ASSERT_EQ(quorDocDraw(opaque, surface, 2), 0u);
    EXPECT_EQ(vgGeti(VG_COLOR_TRANSFORM), VG_FALSE);
    quorDocDestroy(translucent);
    quorDocDestroy(opaque);
}

TEST_F(GraphicElementTest, UrlPaintsAndFallbacks) {
    struct Case {
        const char* body;
        uint32_t code;
        uint32_t pixel;
    };
    // A url that finds nothing, or finds an element that is not a paint server, is an error unless
    // a fallback colour follows it. The currentColor fallback takes the colour inherited from the
    // group, here blue.
    const Case cases[] = {
        {"<rect width='4' height='4' fill='url(#missing)'/>", QUOR_ERR_INVALID_SVG, 0u},
        {"<rect width='4' height='4' fill='url(#missing) #00ff00'/>", 0, 0xFF00FF00u},
        {"<g color='#0000ff'><rect width='4' height='4' fill='url(#missing) currentColor'/></g>", 0, 0xFF0000FFu},
        {"<rect id='other'/><rect width='4' height='4' stroke='url(#other)' stroke-width='9' fill='none'/>",
         QUOR_ERR_INVALID_SVG, 0u},
        // A paint server without a class of its own leaves the element unpainted, silently.
        {"<linearGradient id='g'/><rect width='4' height='4' fill='url(#g)'/>", 0, 0u},
    };
    for (const Case& c : cases) {
        uint32_t code = 99;
        const std::vector<uint32_t> pixels = Render(Svg(c.body, 4, 4), 4, 4, &code);
        EXPECT_EQ(code, c.code) << c.body;
        EXPECT_EQ(pixels[5], c.pixel) << c.body;
    }
}

// A horizontal line at device row 8 (user y 4 under the scale); its covered rows.
std::vector<uint32_t> CoveredRows(const std::vector<uint32_t>& pixels) {
    std::vector<uint32_t> rows;
    for (uint32_t y = 0; y < 16; y++) {
        // Column 8 is crossed by the line in all the cases. Only full alpha counts, so a row that
        // is partly covered by a misplaced edge drops out of the list.
        if ((pixels[y * 16 + 8] >> 24) == 255) rows.push_back(y);
    }
    return rows;
}

TEST_F(GraphicElementTest, NonScalingStroke) {
    struct Case {
        const char* transform;
        const char* effect;
        std::vector<uint32_t> rows;
    };
    // The line lands at device y 8 in each case. A scaled stroke is 2 * 2 = 4 pixels thick and
    // covers rows 6 to 9; a non-scaling one stays 2 thick and covers rows 7 and 8. With scale(1 2)
    // only the y factor affects the thickness of a horizontal line.
    const Case cases[] = {
        {"scale(2)", "none", {6, 7, 8, 9}},
        {"scale(2)", "non-scaling-stroke", {7, 8}},
        {"scale(1 2)", "none", {6, 7, 8, 9}},
        {"scale(1 2)", "non-scaling-stroke", {7, 8}},
    };
    for (const Case& c : cases) {
        const std::string body = std::string("<g transform='") + c.transform +
                                 "'><line x2='16' y1='4' y2='4' stroke='#000' stroke-width='2' vector-effect='" +
                                 c.effect + "'/></g>";
        const uint32_t document = Create(Svg(body));
        const uint32_t surface = NewSurface(16, 16);
        ASSERT_EQ(quorDocDraw(document, surface, 2), 0u) << body;
        const uint32_t* data = static_cast<const uint32_t*>(quorSurfacePixels(surface));
        // The 256 pixels of the 16 x 16 surface are copied out while the surface still exists.
        EXPECT_EQ(CoveredRows(std::vector<uint32_t>(data, data + 256)), c.rows) << body;
        // The line width is handed back after the pass.
        EXPECT_FLOAT_EQ(vgGetf(VG_STROKE_LINE_WIDTH), 1.0f) << body;
        quorSurfaceDestroy(surface);
        quorDocDestroy(document);
    }
}

}  // namespace

// Shapes measure their object bounding box only when a visible paint is a paint server. Each
// document draws the same pixels, logs the same and returns the same code as when every shape
// measured itself: colour, currentColor, fill and stroke fused or apart, object-box and user
// gradients and patterns on the fill or the stroke alone, a missing server with and without a
// fallback, a collapsed shape under an object-box gradient (the error), hidden and invisible
// paints.
TEST_F(GraphicElementTest, ObjectBoxMeasuredOnlyForServersDrawsAsAlwaysMeasured) {
    // Gradient g and pattern p use the default object-box units, so they depend on the measured
    // box; gradient u is in user space.
    const std::string defs =
        "<defs><linearGradient id='g'><stop offset='0' stop-color='#f00'/><stop offset='1' stop-color='#00f'/>"
        "</linearGradient><linearGradient id='u' gradientUnits='userSpaceOnUse' x1='0' x2='24'>"
        "<stop offset='0' stop-color='#0f0'/><stop offset='1' stop-color='#f0f'/></linearGradient>"
        "<pattern id='p' width='0.5' height='0.5'><rect width='4' height='4' fill='#08f'/></pattern></defs>";
    // The horizontal lines have a box of zero height, which g cannot be mapped onto. One has no
    // fallback and the other falls back to #0ff, so both outcomes are compared.
    const std::string bodies[] = {
        "<rect x='2' y='3' width='17' height='11' fill='#c84'/>",
        "<g color='#3a5'><rect x='2' y='3' width='17' height='11' fill='currentColor' stroke='#123' "
        "stroke-width='2'/></g>",
        "<path d='M2 2 L20 5 L7 21 Z' fill='url(#g)' stroke='#456' stroke-width='3' fill-opacity='0.5'/>",
        "<path d='M2 2 L20 5 L7 21 Z' fill='#789' stroke='url(#g)' stroke-width='3'/>",
        "<circle cx='12' cy='12' r='9' fill='url(#u)' stroke='url(#g)' stroke-width='2' opacity='0.7'/>",
        "<ellipse cx='12' cy='12' rx='10' ry='6' fill='url(#p)'/>",
        "<rect x='1' y='1' width='20' height='20' fill='url(#missing) #a0a'/>",
        "<rect x='1' y='1' width='20' height='20' fill='url(#missing)' stroke='#000'/>",
        "<line x1='2' y1='2' x2='20' y2='2' stroke='url(#g)' stroke-width='2'/>",
        "<line x1='2' y1='2' x2='20' y2='2' stroke='url(#g) #0ff' stroke-width='2'/>",
        "<rect x='2' y='2' width='9' height='9' fill='url(#g)' visibility='hidden'/>"
        "<rect x='12' y='12' width='9' height='9' fill='url(#g)' fill-opacity='0'/>"
        "<rect x='3' y='12' width='6' height='6' fill='none' stroke='url(#g)' stroke-width='0'/>",
        "<polygon points='1,1 22,4 10,22' fill='url(#g)' stroke='url(#u)' stroke-width='4' "
        "vector-effect='non-scaling-stroke' transform='scale(0.9)'/>",
    };
    for (const std::string& body : bodies) {
        const std::string text = Svg(defs + body, 24, 24);
        std::vector<uint32_t> pixels[2];
        uint32_t codes[2] = {0, 0};
        std::string logs[2];
        // Pass 0 measures each shape and pass 1 only those with a visible server paint. The log is
        // cleared before each render so that it holds the messages of that pass alone.
        for (int onlyForServers = 0; onlyForServers < 2; ++onlyForServers) {
            ShapeBoxOnlyForServersSet(onlyForServers == 1);
            ClearLog();
            pixels[onlyForServers] = Render(text, 24, 24, &codes[onlyForServers]);
            logs[onlyForServers] = Log();
        }
        // The switch is set outside any document, so it is put back to true here for whatever runs
        // next.
        ShapeBoxOnlyForServersSet(true);
        EXPECT_EQ(codes[0], codes[1]) << body;
        EXPECT_EQ(logs[0], logs[1]) << body;
        EXPECT_EQ(pixels[0], pixels[1]) << body;
    }
}
