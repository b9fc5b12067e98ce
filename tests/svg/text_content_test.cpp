// Text content elements: UTF-8 characters, white-space processing, positioning lists, rotation,
// display none, nested text and the transforms of the parts of a text.
#include "svg/text_content.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "support/text_fixture.h"

namespace {

TEST(TextContentUtf8Test, SequencesNeverReadPastTheTextOrTheConstants) {
    struct Case {
        std::string bytes;
        uint32_t length;  // of the first character
        uint32_t value;
    };
    const Case cases[] = {
        {"A", 1, 'A'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE6\x97\xA5", 3, 0x65E5},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        // Truncated: the character ends with the text.
        {"\xE6\x97", 2, (0xE6u * 64 + 0x97u) - 0x3080u},
        // A lead byte announcing more than five continuation bytes: six bytes at most.
        {"\xFC\x80\x80\x80\x80\x80\x80\x80", 6, 0},
        {"\xFE\x81\x81\x81\x81\x81\x81", 6,
         ((((0xFEu * 64 + 0x81u) * 64 + 0x81u) * 64 + 0x81u) * 64 + 0x81u) * 64 + 0x81u - 0x82082080u},
        // A stray continuation byte is a character of its own.
        {"\x80"
         "A",
         1, 0x80},
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(Utf8Next(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 0, &value), c.length) << c.bytes;
        EXPECT_EQ(value, c.value) << c.bytes;
    }
    // The byte length bounds the sequence even when continuation bytes follow in memory.
    const char text[] = "\xE6\x97\xA5";
    uint32_t value = 0;
    EXPECT_EQ(Utf8Next(text, 1, 0, &value), 1u);
}

class TextContentTest : public TextFixture {
protected:
    uint32_t Drawn(const std::string& body) { return TextFixture::Drawn(body, 200, 60); }
};

TEST_F(TextContentTest, CollapseAndPreserve) {
    const uint32_t document = Drawn(
        "<text id='t' y='20'>  Hello   world  </text>"
        "<text id='p' y='40' xml:space='preserve'>\ta\nb</text>"
        "<text id='two' y='50'><tspan id='a'>a </tspan><tspan id='b'> b</tspan></text>");
    TextPositioningElement* t = Part(document, "t");
    EXPECT_STREQ(t->Text(), "Hello world ");
    EXPECT_EQ(t->characterCount, 12u);
    EXPECT_EQ(t->whiteSpaceMode, WHITE_SPACE_COLLAPSE);
    TextPositioningElement* p = Part(document, "p");
    EXPECT_STREQ(p->Text(), " a b");
    EXPECT_EQ(p->characterCount, 4u);
    EXPECT_EQ(p->whiteSpaceMode, WHITE_SPACE_PRESERVE);
    // The blank between the elements collapses across the boundary.
    EXPECT_STREQ(Part(document, "a")->Text(), "a ");
    EXPECT_STREQ(Part(document, "b")->Text(), "b");
    // The final blank of the text makes no glyph: a, blank, b.
    EXPECT_EQ(Part(document, "a")->glyphs.count, 2u);
    EXPECT_EQ(Part(document, "b")->glyphs.count, 1u);
    EXPECT_EQ(t->glyphs.count, 11u);
}

TEST_F(TextContentTest, PositionListsServeCharactersByIndex) {
    const uint32_t document = Drawn(
        "<text id='t' x='10 20 30' y='20'>abcd</text>"
        "<text id='u' x='10 20' y='40'><tspan id='ab'>ab</tspan><tspan id='c'>c</tspan></text>"
        "<text id='r' x='100' y='50' rotate='10 20'>abcd</text>");
    TextPositioningElement* t = Part(document, "t");
    ASSERT_EQ(t->glyphs.count, 4u);
    EXPECT_FLOAT_EQ(t->glyphs.data[0].x, 10.0f);
    EXPECT_FLOAT_EQ(t->glyphs.data[1].x, 20.0f);
    EXPECT_FLOAT_EQ(t->glyphs.data[2].x, 30.0f);
    EXPECT_GT(t->glyphs.data[3].x, 35.0f);  // d follows c
    TextPositioningElement* ab = Part(document, "ab");
    TextPositioningElement* c = Part(document, "c");
    ASSERT_EQ(ab->glyphs.count, 2u);
    ASSERT_EQ(c->glyphs.count, 1u);
    EXPECT_FLOAT_EQ(ab->glyphs.data[0].x, 10.0f);
    EXPECT_FLOAT_EQ(ab->glyphs.data[1].x, 20.0f);
    EXPECT_GT(c->glyphs.data[0].x, 25.0f);
    TextPositioningElement* r = Part(document, "r");
    ASSERT_EQ(r->glyphs.count, 4u);
    const float degree = 0.017453292f;
    const float expected[4] = {10 * degree, 20 * degree, 20 * degree, 20 * degree};
    for (uint32_t i = 0; i < 4; i++) EXPECT_FLOAT_EQ(r->glyphs.data[i].rotation, expected[i]) << i;
}

TEST_F(TextContentTest, DisplayNoneTakesNoCharactersAndNestedTextNothing) {
    const uint32_t document = Drawn(
        "<text id='t' x='10 20 30' y='20'>a<tspan id='hidden' display='none'>xyz</tspan>b"
        "<text id='inner'>q</text></text>");
    EXPECT_EQ(Part(document, "hidden")->characterCount, 0u);
    EXPECT_EQ(Part(document, "hidden")->glyphs.count, 0u);
    EXPECT_EQ(Part(document, "inner")->characterCount, 0u);
    EXPECT_EQ(Part(document, "inner")->glyphs.count, 0u);
    // b is the text's second character: it takes x = 20.
    TextPositioningElement* t = Part(document, "t");
    const Element* b = t->ChildElement(2);
    ASSERT_EQ(b->Type(), ELEMENT_TSPAN);
    EXPECT_FLOAT_EQ(static_cast<const TextPositioningElement*>(b)->glyphs.data[0].x, 20.0f);
}

TEST_F(TextContentTest, TransformsOfTextPartsAreIgnored) {
    const std::string plain = Svg("<text x='4' y='40' font-size='40'>H<tspan>H</tspan></text>", 64, 48);
    const std::string moved =
        Svg("<text x='4' y='40' font-size='40'>H<tspan transform='translate(20 0)'>H</tspan></text>", 64, 48);
    EXPECT_EQ(Render(plain, 64, 48), Render(moved, 64, 48));
}

TEST_F(TextContentTest, MalformedPositioningValuesKeepWhatWasRead) {
    const uint32_t document = Drawn("<text id='t' x='10 20 + 40' dx='5,,6' y='20'>abc</text>");
    TextPositioningElement* t = Part(document, "t");
    EXPECT_EQ(t->lists[LIST_X].entries.count, 2u);
    // A comma after a separator comma reads as a zero, as the list parser does for every list.
    EXPECT_EQ(t->lists[LIST_DX].entries.count, 3u);
    ASSERT_EQ(t->glyphs.count, 3u);
    EXPECT_FLOAT_EQ(t->glyphs.data[0].x, 15.0f);
    EXPECT_FLOAT_EQ(t->glyphs.data[1].x, 20.0f);
}

TEST_F(TextContentTest, PartsOutsideTextDrawNothingAnAnchorOutsideTextGroups) {
    EXPECT_EQ(InkCount(Render(Svg("<tspan x='4' y='40' font-size='40'>H</tspan>", 64, 48), 64, 48)), 0u);
    EXPECT_EQ(InkCount(Render(Svg("<g><textPath x='4' y='40'>H</textPath></g>", 64, 48), 64, 48)), 0u);
    const std::vector<uint32_t> plain = Render(Svg("<text x='4' y='40' font-size='40'>H</text>", 64, 48), 64, 48);
    EXPECT_GT(InkCount(plain), 100u);
    EXPECT_EQ(Render(Svg("<a><text x='4' y='40' font-size='40'>H</text></a>", 64, 48), 64, 48), plain);
    // Inside text, `a` is one more part of the text.
    EXPECT_EQ(Render(Svg("<text x='4' y='40' font-size='40'><a>H</a></text>", 64, 48), 64, 48), plain);
}

}  // namespace
