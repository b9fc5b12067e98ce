// Text on a path: start offsets, anchoring, glyphs off the path's ends, transformed paths, dy
// across the path, bad references, text after the path, nesting and degenerate paths.
#include "svg/text_path.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "support/text_fixture.h"

namespace {

// Checks where glyphs land when text follows a path, by drawing small documents and reading back
// the layout and the pixels. A test passes markup to Drawn, usually starting with the shared
// definitions in kLine, and then looks up elements by id in the returned document. Part gives the
// glyph records of one element, and TextOf gives the bounds of a whole text. Two tests also read
// surface_, and one reads the log, so Drawn has to come first in each test.
class TextPathTest : public TextFixture {};

// The expected numbers below come from this geometry: `line` is 200 long at y = 100, `short` only
// 30 long at y = 50, and `down` runs along x = 100. `moved` lies at y = 0 until its own transform
// is applied. `box` exists but is no path, while `empty` and `point` have no length to place text
// on.
const char kLine[] =
    "<defs><path id='line' d='M 0 100 L 200 100'/><path id='short' d='M 0 50 L 30 50'/>"
    "<path id='moved' d='M 0 0 L 200 0' transform='translate(0 150)'/>"
    "<path id='down' d='M 100 0 L 100 200'/><rect id='box' width='10' height='10'/>"
    "<path id='empty' d=''/><path id='point' d='M 10 10'/></defs>";

// All three offsets resolve to the same place, since 50% of the 200-long line is 100. Only the
// anchor differs, so the left edge, the centre and the right edge of the text are each expected at
// x = 100.
TEST_F(TextPathTest, StartOffsetAndAnchor) {
    const uint32_t document = Drawn(std::string(kLine) +
                                    "<text id='half'><textPath href='#line' startOffset='50%'>ab</textPath></text>"
                                    "<text id='mid' text-anchor='middle'><textPath href='#line' startOffset='50%'>ab"
                                    "</textPath></text>"
                                    "<text id='end' text-anchor='end'><textPath href='#line' startOffset='100'>ab"
                                    "</textPath></text>");
    const Box half = TextOf(document, "half")->TextBounds();
    EXPECT_NEAR(half.minX, 100.0f, 1e-3f);
    const Box mid = TextOf(document, "mid")->TextBounds();
    EXPECT_NEAR((mid.minX + mid.maxX) / 2.0f, 100.0f, 1e-3f);
    const Box end = TextOf(document, "end")->TextBounds();
    EXPECT_NEAR(end.maxX, 100.0f, 1e-3f);
    // Anchoring may shift the text but must not change its width.
    EXPECT_NEAR(half.maxX - half.minX, end.maxX - end.minX, 1e-3f);
}

TEST_F(TextPathTest, GlyphsPastTheEndsAreDroppedOthersKeepTheirPlaces) {
    const uint32_t document =
        Drawn(std::string(kLine) + "<text id='t'><textPath id='p' href='#short'>HHHHHHHH</textPath></text>");
    TextPositioningElement* p = Part(document, "p");
    // Dropped glyphs keep their records, so the count stays at eight.
    ASSERT_EQ(p->glyphs.count, 8u);
    uint32_t placed = 0;
    for (uint32_t i = 0; i < p->glyphs.count; i++) {
        // Zero marks a glyph that found a place on the path; the dropped ones hold 1.
        if (p->glyphs.data[i].onPath == 0) {
            placed++;
            EXPECT_LT(p->glyphs.data[i].x, 30.0f);
        }
    }
    // Together the two limits prove that the path's end falls inside the string; otherwise the
    // loop could pass without testing a drop.
    EXPECT_GT(placed, 0u);
    EXPECT_LT(placed, 8u);
    // Nothing is drawn beyond the path, nor measured.
    EXPECT_LT(TextOf(document, "t")->TextBounds().maxX, 40.0f);
    // Row 45 is five pixels above the baseline at y = 50, so it crosses the letters. The scan
    // starts at 40, not 30, because the last placed glyph has its middle on the path and may
    // overhang the end.
    const uint32_t* pixels = static_cast<const uint32_t*>(quorSurfacePixels(surface_));
    for (uint32_t x = 40; x < 200; x++) EXPECT_EQ(pixels[45 * 200 + x] >> 24, 0u) << x;
}

TEST_F(TextPathTest, TransformedPathsDyAcrossAndTangents) {
    const uint32_t document = Drawn(std::string(kLine) +
                                    "<text><textPath id='tmoved' href='#moved'>a</textPath></text>"
                                    "<text><textPath href='#line'>a<tspan id='dy' dy='10'>b</tspan></textPath></text>"
                                    "<text><textPath id='tdown' href='#down'>a</textPath></text>");
    // The path's own y is 0, so 150 can only come from its transform.
    EXPECT_FLOAT_EQ(Part(document, "tmoved")->glyphs.data[0].y, 150.0f);
    // On a path running to the right, dy moves the glyph down from the baseline: 100 + 10.
    EXPECT_FLOAT_EQ(Part(document, "dy")->glyphs.data[0].y, 110.0f);
    // Along a downward path the glyphs turn by a quarter turn.
    const TextGlyph& down = Part(document, "tdown")->glyphs.data[0];
    EXPECT_NEAR(down.rotation, 1.5707963f, 1e-5f);
    EXPECT_NEAR(down.x, 100.0f, 1e-4f);
}

// On a circle of radius 60 (clockwise from its rightmost point) each glyph's middle sits on the
// circle at its distance along, the glyph turns with the tangent there, and its origin lies half its
// advance back along that tangent. The steps are HarfBuzz's kerned advances of Noto Sans
// ("Te" kerns by -70/1000 em, "ex" by -20/1000 em).
TEST_F(TextPathTest, GlyphsOnACurveSitAtTheirMiddlesAndTurnWithTheTangent) {
    // The text starts at angle 0, the point (160, 100), where the path heads straight down.
    const uint32_t document = Drawn(
        "<defs><path id='circle' d='M 160 100 A 60 60 0 0 1 100 160 A 60 60 0 0 1 40 100 A 60 60 0 0 1 100 40 "
        "A 60 60 0 0 1 160 100 Z'/></defs>"
        "<text font-size='24'><textPath id='p' href='#circle'>Tex</textPath></text>");
    const TextPositioningElement* p = Part(document, "p");
    ASSERT_EQ(p->glyphs.count, 3u);
    const float em = 24.0f / 1000.0f;
    const float advances[3] = {486.0f * em, 544.0f * em, 529.0f * em};
    float pen = 0.0f;
    for (uint32_t i = 0; i < 3; i++) {
        const TextGlyph& glyph = p->glyphs.data[i];
        // Taken before pen moves on. For "e", pen is 486 * 0.024 = 11.664 and half its advance is
        // 6.528, so the middle is 18.192 along.
        const float middle = pen + advances[i] / 2.0f;
        pen += advances[i];
        // Arc length over radius gives radians: 18.192 / 60 = 0.3032 for "e", which puts its
        // middle near (157.26, 117.91).
        const float angle = middle / 60.0f;
        const Point2 point = {100.0f + 60.0f * cosf(angle), 100.0f + 60.0f * sinf(angle)};
        const Point2 tangent = {-sinf(angle), cosf(angle)};
        EXPECT_EQ(glyph.onPath, 0u) << i;
        EXPECT_NEAR(glyph.along, middle, 2e-3f) << i;
        EXPECT_NEAR(glyph.x, point.x, 2e-3f) << i;
        EXPECT_NEAR(glyph.y, point.y, 2e-3f) << i;
        // The tangent is a quarter turn ahead of the radius, hence the added pi / 2.
        EXPECT_NEAR(glyph.rotation, angle + 1.5707963f, 1e-4f) << i;
        // Em origin: half the advance back along the tangent; the em x axis is the tangent scaled
        // by the font size.
        const Point2 origin = glyph.matrix.TransformPoint(Point2{0.0f, 0.0f}, true);
        EXPECT_NEAR(origin.x, point.x - tangent.x * advances[i] / 2.0f, 2e-3f) << i;
        EXPECT_NEAR(origin.y, point.y - tangent.y * advances[i] / 2.0f, 2e-3f) << i;
        // With false the translation is left out, so this tests direction and scale alone.
        const Point2 axis = glyph.matrix.TransformPoint(Point2{1.0f, 0.0f}, false);
        EXPECT_NEAR(axis.x, tangent.x * 24.0f, 1e-3f) << i;
        EXPECT_NEAR(axis.y, tangent.y * 24.0f, 1e-3f) << i;
        // The baseline's downward normal is the em y axis.
        const Point2 down = glyph.matrix.TransformPoint(Point2{0.0f, 1.0f}, false);
        // The tangent turned by a quarter turn: at angle 0 the tangent (0, 1) gives (-24, 0),
        // towards the centre, so letters stand outwards.
        EXPECT_NEAR(down.x, -tangent.y * 24.0f, 1e-3f) << i;
        EXPECT_NEAR(down.y, tangent.x * 24.0f, 1e-3f) << i;
    }
}

TEST_F(TextPathTest, BadReferencesWarnAndShowNothing) {
    const uint32_t document = Drawn(std::string(kLine) +
                                    "<text id='r'><textPath id='tr' href='#box'>abc</textPath></text>"
                                    "<text id='m'><textPath id='tm' href='#nowhere'>abc</textPath></text>");
    // Exactly one line is expected for each bad reference, so a warning repeated between layout
    // and drawing would fail.
    EXPECT_EQ(LogCount("[W] <textPath> \"tr\" has an IRI to unsupported element \"box\""), 1) << Log();
    EXPECT_EQ(LogCount("[W] <textPath> \"tm\" has an IRI to missing element \"nowhere\""), 1) << Log();
    EXPECT_EQ(Part(document, "tr")->glyphs.count, 0u);
    EXPECT_TRUE(TextOf(document, "r")->IsEmpty());
    // Copies the whole 200 x 200 surface, so ink from either text would be found wherever it fell.
    EXPECT_EQ(InkCount(std::vector<uint32_t>(static_cast<const uint32_t*>(quorSurfacePixels(surface_)),
                                             static_cast<const uint32_t*>(quorSurfacePixels(surface_)) + 200 * 200)),
              0u);
}

TEST_F(TextPathTest, TextAfterThePathStartsWhereThePathTextEnded) {
    const uint32_t document = Drawn(std::string(kLine) +
                                    "<text><textPath id='on' href='#down'>ab</textPath><tspan id='after'>c</tspan>"
                                    "</text>");
    const TextPositioningElement* on = Part(document, "on");
    const TextPositioningElement* after = Part(document, "after");
    // These stop the test before the indexing below could read past the glyphs.
    ASSERT_EQ(on->glyphs.count, 2u);
    ASSERT_EQ(after->glyphs.count, 1u);
    // The path runs down x = 100: c starts there, below b, upright again.
    EXPECT_NEAR(after->glyphs.data[0].x, 100.0f, 1e-3f);
    EXPECT_GT(after->glyphs.data[0].y, on->glyphs.data[1].y);
    EXPECT_FLOAT_EQ(after->glyphs.data[0].rotation, 0.0f);
}

TEST_F(TextPathTest, NestedAndDegeneratePathsLayOutNothing) {
    // Starts non-zero, so the check for 0 passes only if Drawn stores a success code.
    uint32_t code = 1;
    const uint32_t document = Drawn(std::string(kLine) +
                                        "<text><textPath id='outer' href='#line'>a<textPath id='inner' href='#line'>b"
                                        "</textPath></textPath></text>"
                                        "<text id='e'><textPath id='pe' href='#empty'>abc</textPath></text>"
                                        "<text id='pt'><textPath id='pp' href='#point'>abc</textPath></text>",
                                    200, 200, &code);
    EXPECT_EQ(code, 0u) << Log();
    // Only the outer "a" is laid out; the nested element adds no glyph to either count.
    EXPECT_EQ(Part(document, "outer")->glyphs.count, 1u);
    EXPECT_EQ(Part(document, "inner")->glyphs.count, 0u);
    for (const char* id : {"pe", "pp"}) {
        const TextPositioningElement* part = Part(document, id);
        // Holds both when no glyphs are recorded and when each is marked as off the path; the
        // empty bounds below are required in either case.
        for (uint32_t i = 0; i < part->glyphs.count; i++) EXPECT_EQ(part->glyphs.data[i].onPath, 1u) << id;
    }
    EXPECT_TRUE(TextOf(document, "e")->TextBounds().IsEmpty());
    EXPECT_TRUE(TextOf(document, "pt")->TextBounds().IsEmpty());
}

}  // namespace
