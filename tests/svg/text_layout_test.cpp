// Text layout: chunks and anchoring, letter spacing, trailing white space, dx measuring, vertical
// writing with sideways and upright glyphs, and the reuse of a layout.
#include "svg/text_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text_fixture.h"
#include "svg/text_content.h"

namespace {

// Checks glyph layout on small SVG texts. Each test here draws its texts through the fixture,
// which makes layout run, then finds the elements by id and reads the glyph positions, rotations,
// counts and bounds left on them. Expected values mostly come from x, y and from comparing one
// text with another, so few font metrics are written down. A second suite at the end renders
// extreme input and looks at the result code, not at positions.
class TextLayoutTest : public TextFixture {
protected:
    void RegisterFonts() override {
        AddFont(RefFont("NotoSans-Regular.ttf"), QUOR_FONT_HINT_SANS_SERIF);
        // Registered without a generic-family hint; the vertical tests that need its Japanese
        // glyphs ask for it by family name.
        AddFont(RefFont("MPLUS1p-Regular.ttf"), 0);
    }
};

TEST_F(TextLayoutTest, AnchoringAndLetterSpacing) {
    const uint32_t document = Drawn(
        "<text id='free' text-anchor='end' transform='translate(0 20)'>abc</text>"
        "<text id='end' x='100' y='40' text-anchor='end'>abc</text>"
        "<text id='start' x='100' y='60'>abc</text>"
        "<text id='spaced' x='100' y='80' text-anchor='end' letter-spacing='2'>abc</text>"
        "<text id='middle' x='100' y='100' text-anchor='middle'>abc</text>"
        "<text id='dx' x='100' y='120' text-anchor='end' dx='10'>abc</text>");
    // Without x or y the first chunk is anchored at start whatever text-anchor says.
    EXPECT_FLOAT_EQ(TextOf(document, "free")->TextBounds().minX, 0.0f);
    const Box end = TextOf(document, "end")->TextBounds();
    const Box start = TextOf(document, "start")->TextBounds();
    EXPECT_NEAR(end.maxX, 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(start.minX, 100.0f);
    // The plain start-anchored width is the yardstick for the spaced and dx cases below.
    const float width = start.maxX - start.minX;
    // Two spacings: after a and b, not after c, so the end still meets x.
    const Box spaced = TextOf(document, "spaced")->TextBounds();
    EXPECT_NEAR(spaced.maxX, 100.0f, 1e-3f);
    EXPECT_NEAR(spaced.maxX - spaced.minX, width + 4.0f, 1e-3f);
    const Box middle = TextOf(document, "middle")->TextBounds();
    EXPECT_NEAR((middle.minX + middle.maxX) / 2.0f, 100.0f, 1e-3f);
    // The anchor measures from x + the first dx: the chunk keeps its width and ends at 110.
    const Box dx = TextOf(document, "dx")->TextBounds();
    EXPECT_NEAR(dx.maxX, 110.0f, 1e-3f);
    EXPECT_NEAR(dx.maxX - dx.minX, width, 1e-3f);
    // Bounds run from ascender to descender.
    EXPECT_LT(start.minY, 60.0f - 12.0f);
    // The letters abc hardly reach below the baseline at 60, so this edge comes from the font's
    // descender, not from the ink.
    EXPECT_GT(start.maxY, 60.0f);
}

TEST_F(TextLayoutTest, AbsolutePositionsStartChunks) {
    // Two x values for three characters: a and b each start a chunk, and c, which has no value of
    // its own, joins b's. The anchor then applies to each chunk separately.
    const uint32_t document = Drawn("<text id='t' x='10 50' y='20' text-anchor='middle'>abc</text>");
    TextPositioningElement* t = Part(document, "t");
    ASSERT_EQ(t->glyphs.count, 3u);
    // a centred on 10, bc centred on 50.
    EXPECT_LT(t->glyphs.data[0].x, 10.0f);
    EXPECT_LT(t->glyphs.data[1].x, 50.0f);
    // This holds because b is wider than c: the centre of bc falls inside b, so c's origin lies to
    // the right of 50. Other letters could break the check without any layout error.
    EXPECT_GT(t->glyphs.data[2].x, 50.0f);
}

TEST_F(TextLayoutTest, TrailingWhiteSpaceOfTheLastChunk) {
    const uint32_t document = Drawn(
        "<text id='collapse' y='20'>ab </text>"
        "<text id='preserve' y='40' xml:space='preserve'>ab </text>"
        "<text id='single' y='60' xml:space='preserve'><tspan id='ab'>ab</tspan><tspan id='blank'> </tspan></text>");
    EXPECT_EQ(Part(document, "collapse")->glyphs.count, 2u);
    EXPECT_EQ(Part(document, "preserve")->glyphs.count, 3u);
    EXPECT_EQ(Part(document, "ab")->glyphs.count, 2u);
    // The blank is dropped although white space is preserved, because it is all its tspan
    // contains. The same blank after ab within one element stays, hence 3 glyphs above but 2 + 0
    // here.
    EXPECT_EQ(Part(document, "blank")->glyphs.count, 0u);
}

TEST_F(TextLayoutTest, VerticalWritingTurnsNarrowCharactersSideways) {
    const float halfPi = 1.5707963f;
    const uint32_t document = Drawn(
        "<text id='auto' x='100' y='20' writing-mode='tb' font-family='M PLUS 1p'>AB\xE6\x97\xA5\xE6\x9C\xAC</text>"
        "<text id='ninety' x='150' y='20' writing-mode='tb' glyph-orientation-vertical='90' "
        "font-family='M PLUS 1p'>A\xE6\x97\xA5</text>"
        "<text id='zero' x='50' y='20' writing-mode='tb' glyph-orientation-vertical='0' "
        "font-family='M PLUS 1p'>A\xE6\x97\xA5</text>");
    TextPositioningElement* t = Part(document, "auto");
    ASSERT_EQ(t->glyphs.count, 4u);
    // A quarter turn in radians for the Latin letters; the two wide Japanese characters stay
    // upright at 0.
    EXPECT_FLOAT_EQ(t->glyphs.data[0].rotation, halfPi);
    EXPECT_FLOAT_EQ(t->glyphs.data[1].rotation, halfPi);
    EXPECT_FLOAT_EQ(t->glyphs.data[2].rotation, 0.0f);
    EXPECT_FLOAT_EQ(t->glyphs.data[3].rotation, 0.0f);
    // One below the other.
    EXPECT_LT(t->glyphs.data[0].y, t->glyphs.data[1].y);
    EXPECT_LT(t->glyphs.data[1].y, t->glyphs.data[2].y);
    EXPECT_LT(t->glyphs.data[2].y, t->glyphs.data[3].y);
    TextPositioningElement* ninety = Part(document, "ninety");
    ASSERT_EQ(ninety->glyphs.count, 2u);
    // An explicit 90 turns the wide character as well, which auto leaves upright.
    EXPECT_FLOAT_EQ(ninety->glyphs.data[1].rotation, halfPi);
    TextPositioningElement* zero = Part(document, "zero");
    ASSERT_EQ(zero->glyphs.count, 2u);
    // An explicit 0 keeps even the Latin letter upright, and the glyphs still advance downwards.
    EXPECT_FLOAT_EQ(zero->glyphs.data[0].rotation, 0.0f);
    EXPECT_LT(zero->glyphs.data[0].y, zero->glyphs.data[1].y);
}

TEST_F(TextLayoutTest, CombiningMarkFormsAnUprightSubRun) {
    // e, combining acute, f in vertical writing: e and f sideways, the mark upright.
    const uint32_t document = Drawn(
        "<text id='t' x='100' y='20' writing-mode='tb' font-family='Noto Sans'>e\xCC\x81"
        "f</text>");
    TextPositioningElement* t = Part(document, "t");
    // If e and the accent were merged into one glyph, the count would be 2 and the indices below
    // would run past the end.
    ASSERT_GE(t->glyphs.count, 3u);
    EXPECT_FLOAT_EQ(t->glyphs.data[0].rotation, 1.5707963f);
    EXPECT_FLOAT_EQ(t->glyphs.data[1].rotation, 0.0f);
    EXPECT_FLOAT_EQ(t->glyphs.data[2].rotation, 1.5707963f);
    EXPECT_EQ(CharacterWidthClass(0x301), 0);
    EXPECT_EQ(CharacterWidthClass(0x65E5), 2);
    EXPECT_EQ(CharacterWidthClass('A'), 1);
    EXPECT_EQ(CharacterWidthClass(0x1F), -1);
    // A narrow exception among the mostly wide CJK symbols around it.
    EXPECT_EQ(CharacterWidthClass(0x303F), 1);
    EXPECT_EQ(CharacterWidthClass(0xE01EF), 0);
}

TEST_F(TextLayoutTest, ALayoutIsReusedUntilTheAnchorChanges) {
    const uint32_t document = Drawn("<g id='g'><text id='t' x='100' y='20'>abc</text></g>");
    TextElement* t = TextOf(document, "t");
    // Marked: a second draw with the same effective anchor keeps the glyphs as they are.
    t->glyphs.data[0].x = -500.0f;
    ASSERT_EQ(quorDocDraw(document, surface_, 2), 0u);
    // A new layout would have put a back at x = 100.
    EXPECT_FLOAT_EQ(t->glyphs.data[0].x, -500.0f);
    // Another inherited anchor lays the text out again.
    StyleRecord style = *StyleRecord::RootDefaults();
    // The text has no text-anchor of its own, so the anchor comes from the inherited style passed
    // to Layout.
    style.SetTextAnchor(TEXT_ANCHOR_END);
    ASSERT_EQ(t->Layout(style), 0u);
    EXPECT_NEAR(t->TextBounds().maxX, 100.0f, 1e-3f);
}

TEST_F(TextLayoutTest, HiddenPartsKeepTheirRoomDisplayNoneTakesNone) {
    const uint32_t document = Drawn(
        "<text id='a' y='20'>ab<tspan id='ha' visibility='hidden'>cd</tspan><tspan id='ea'>e</tspan></text>"
        "<text id='b' y='40'>ab<tspan display='none'>cd</tspan><tspan id='eb'>e</tspan></text>"
        "<text id='c' y='60'>ab</text>");
    const float hidden = Part(document, "ea")->glyphs.data[0].x;
    const float none = Part(document, "eb")->glyphs.data[0].x;
    // With cd taking no room, e starts where a plain ab ends.
    EXPECT_NEAR(none, TextOf(document, "c")->TextBounds().maxX, 1e-3f);
    EXPECT_GT(hidden, none + 5.0f);
    // Hidden characters are still laid out as glyphs, which is what pushes e along.
    EXPECT_EQ(Part(document, "ha")->glyphs.count, 2u);
}

TEST_F(TextLayoutTest, MissingFontLeavesCharactersOutOncePerText) {
    const uint32_t document =
        Drawn("<text id='t' y='20' font-family='Nowhere'>abc<tspan font-family='Neither'>def</tspan></text>");
    EXPECT_EQ(Part(document, "t")->glyphs.count, 0u);
    EXPECT_TRUE(TextOf(document, "t")->TextBounds().IsEmpty());
    // Two different families are missing, yet the whole text logs one message.
    EXPECT_EQ(LogCount("Missing font resource"), 1) << Log();
}

}  // namespace

namespace {

class TextHostileInputTest : public TextFixture {};

TEST_F(TextHostileInputTest, HugeTextsAndFontSizesEndOrDrawNothing) {
    // A 1 MB text node, 100000 tspans, and font sizes that overflow every coordinate.
    std::string big = "<text x='0' y='10' font-size='4'>";
    // 131072 repeats of 8 bytes make exactly 1 MB.
    for (int i = 0; i < (1 << 20) / 8; i++) big += "abcdefg ";
    big += "</text>";
    std::string many = "<text x='0 1 2' y='20' rotate='5' font-size='4'>";
    // The x list runs out after the third tspan, so the others follow on from it, while the single
    // rotate value serves them all.
    for (int i = 0; i < 100000; i++) many += "<tspan>x</tspan>";
    many += "</text>";
    // 3e38 is just below the largest float, so adding two such advances already overflows to
    // infinity.
    std::string huge =
        "<text x='0' y='30' font-size='1e30' stroke='black'>W</text>"
        "<text x='0' y='30' font-size='3e38' letter-spacing='3e38'>WW</text>";
    for (const std::string* body : {&big, &many, &huge}) {
        uint32_t code = 0;
        Render(Svg(*body, 64, 48), 64, 48, &code);
        // Running out of memory is an accepted outcome; any other error code fails. The pixels are
        // not compared.
        EXPECT_TRUE(code == 0 || code == QUOR_ERR_OUT_OF_MEMORY) << code;
    }
    // The library stays usable.
    EXPECT_GT(InkCount(Render(Svg("<text x='0' y='40' font-size='40'>H</text>", 64, 48), 64, 48)), 50u);
}

}  // namespace
