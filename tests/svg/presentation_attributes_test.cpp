// Presentation attributes: the keyword parsers, numbers, paints, dash arrays, font size, the
// font shorthand, the `style` attribute and the dispatcher.
#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "support/document_fixture.h"
#include "svg/element.h"
#include "svg/presentation_attributes.h"

namespace {

// The signature shared by the keyword parsers, which lets one table drive them: the result says
// whether the text was recognised, and the code goes out through the pointer.
typedef bool (*KeywordParser)(const char*, uint8_t*);

// One parser call and its outcome. The code counts only for recognised texts; in the other rows
// its 0 is a filler that the test does not compare.
struct KeywordCase {
    KeywordParser parser;
    const char* text;
    bool recognised;
    uint8_t code;
};

// The rows pin down prefix matching: "visiblex" passes as visible, while "visibl" and "non" are
// too short. A keyword that begins with another one must therefore win over it: "table-row-group"
// gives 8, "table-row" 11 and "table" 6, and testing "table" first would turn the other two into
// 6. The code for inherit differs by property, for example 2 for visibility, 17 for display and 0
// for clip-rule.
TEST(KeywordParsers, Table) {
    const KeywordCase cases[] = {
        {ParseVisibility, "visiblex", true, 0},
        {ParseVisibility, "visibl", false, 0},
        {ParseVisibility, " \thidden", true, 1},
        {ParseVisibility, "collapse", true, 1},
        {ParseVisibility, "inherit", true, 2},
        {ParseVisibility, "", false, 0},
        {ParseDisplay, "inline-table", true, 7},
        {ParseDisplay, "inline", true, 0},
        {ParseDisplay, "inherit", true, 17},
        {ParseDisplay, "none", true, 16},
        {ParseDisplay, "table-row-group", true, 8},
        {ParseDisplay, "table-row", true, 11},
        {ParseDisplay, "table", true, 6},
        {ParseDisplay, "non", false, 0},
        {ParseFillRule, "evenodd", true, 1},
        {ParseFillRule, "nonzero", true, 2},
        {ParseFillRule, "even", false, 0},
        {ParseClipRule, "inherit", true, 0},
        {ParseLineCap, "square", true, 3},
        {ParseLineCap, "round", true, 2},
        {ParseLineCap, "but", false, 0},
        {ParseLineJoin, "bevel", true, 3},
        {ParseLineJoin, "miter-clip", true, 1},
        {ParseLineJoin, "arcs", false, 0},
        {ParseVectorEffect, "non-scaling-stroke", true, 2},
        {ParseVectorEffect, "none", true, 1},
        {ParseFontStretch, "extra-condensed", true, 2},
        {ParseFontStretch, "ultra-expanded", true, 9},
        {ParseFontStretch, "wider", true, 10},
        {ParseFontStyle, "italic", true, 3},
        {ParseFontStyle, "oblique", true, 2},
        {ParseFontVariant, "small-caps", true, 2},
        {ParseTextAnchor, "middle", true, 2},
        {ParseTextAnchor, "end", true, 3},
        {ParseTextAnchor, "en", false, 0},
        {ParseWritingMode, "lr-tb", true, 1},
        {ParseWritingMode, "lr", true, 4},
        {ParseWritingMode, "tb-rl", true, 3},
        {ParseWritingMode, "tb", true, 6},
        {ParseWhiteSpace, "pre-wrap", true, 2},
        {ParseWhiteSpace, "pre-line", true, 1},
        {ParseWhiteSpace, "pre", true, 2},
        {ParseWhiteSpace, "nowrap", true, 1},
        {ParseXmlSpace, "preserve", true, 2},
        {ParseXmlSpace, "default", true, 1},
        {ParseGlyphOrientation, "0deg", true, 2},
        {ParseGlyphOrientation, "90 deg", true, 3},
        {ParseGlyphOrientation, "auto", true, 1},
        {ParseGlyphOrientation, "180", false, 0},
    };
    for (const KeywordCase& c : cases) {
        // 0xAA is not an expected code in the table, so finding it afterwards proves that a
        // rejected text left the output untouched.
        uint8_t code = 0xAA;
        EXPECT_EQ(c.parser(c.text, &code), c.recognised) << c.text;
        EXPECT_EQ(code, c.recognised ? c.code : 0xAA) << c.text;
    }
}

// Numbers are rounded and then held within 1 to 1000: 550.5 becomes 551, 0 becomes 1 and 70000
// becomes 1000. The relative keywords and inherit get codes outside that range (1001, 1002 and 0),
// so they cannot be confused with a numeric weight.
TEST(KeywordParsers, FontWeight) {
    struct Case {
        const char* text;
        bool recognised;
        uint16_t code;
    };
    const Case cases[] = {
        {"550.5", true, 551}, {"0", true, 1},       {"70000", true, 1000}, {"bolder", true, 1001},
        {"bold", true, 700},  {"lighter", true, 1002}, {"normal", true, 400}, {"inherit", true, 0},
        {"b", false, 0},      {"heavy", false, 0},
    };
    for (const Case& c : cases) {
        uint16_t code = 0xAAAA;
        EXPECT_EQ(ParseFontWeight(c.text, &code), c.recognised) << c.text;
        // The output is compared only after success; this test says nothing about what a rejected
        // text leaves in it.
        if (c.recognised) {
            EXPECT_EQ(code, c.code) << c.text;
        }
    }
}

// Results are clamped to 0 to 1, so "2" gives 1 and "-3" gives 0, which leaves -1 free to mean
// inherit. Text that is not a number still counts as recognised and gives 1; only empty or blank
// text is refused.
TEST(NumberParsers, Opacity) {
    struct Case {
        const char* text;
        bool recognised;
        float value;
    };
    const Case cases[] = {{" \tinherit", true, -1.0f}, {"50%", true, 0.5f}, {"abc", true, 1.0f}, {"2", true, 1.0f},
                          {"-3", true, 0.0f},          {"0.25", true, 0.25f}, {"", false, 0.0f}, {"   ", false, 0.0f}};
    for (const Case& c : cases) {
        float value = 99.0f;
        EXPECT_EQ(ParseOpacity(c.text, &value), c.recognised) << c.text;
        if (c.recognised) {
            EXPECT_FLOAT_EQ(value, c.value) << c.text;
        }
    }
}

// Unlike opacity, a miter limit below 1 is refused instead of clamped, and so is a number with a
// unit. Trailing white space is accepted, and -1 stands for inherit.
TEST(NumberParsers, MiterLimit) {
    struct Case {
        const char* text;
        bool recognised;
        float value;
    };
    const Case cases[] = {{"0.5", false, 0}, {"4px", false, 0},  {"4 ", true, 4.0f},
                          {"1", true, 1.0f}, {"inherit", true, -1.0f}, {"x", false, 0}};
    for (const Case& c : cases) {
        float value = 99.0f;
        EXPECT_EQ(ParseMiterLimit(c.text, &value), c.recognised) << c.text;
        if (c.recognised) {
            EXPECT_FLOAT_EQ(value, c.value) << c.text;
        }
    }
}

// Colours are packed with red in the top byte and alpha in the lowest, so red is 0xFF0000FF.
// Paints without a colour of their own hold opaque black, and so does unknown text, which is
// accepted as a colour. For a url paint, the colour belongs to the fallback: "url(#g) red" has
// kind PAINT_URL, fallback PAINT_COLOR and the colour red.
TEST(PaintParser, Kinds) {
    struct Case {
        const char* text;
        uint8_t kind;
        uint8_t fallback;
        uint32_t color;
        const char* reference;
    };
    const Case cases[] = {
        {"url(#g) red", PAINT_URL, PAINT_COLOR, 0xFF0000FFu, "#g) red"},
        {"url(#g)", PAINT_URL, PAINT_NONE, 0x000000FFu, "#g)"},
        {"url(#g) currentColor", PAINT_URL, PAINT_CURRENT_COLOR, 0x000000FFu, "#g) currentColor"},
        {"url(#g) none", PAINT_URL, PAINT_NONE, 0x000000FFu, "#g) none"},
        {"  currentColor", PAINT_CURRENT_COLOR, PAINT_NONE, 0x000000FFu, nullptr},
        {"inherit", PAINT_INHERIT, PAINT_NONE, 0x000000FFu, nullptr},
        {"none", PAINT_NONE, PAINT_NONE, 0x000000FFu, nullptr},
        {"#00ff00", PAINT_COLOR, PAINT_NONE, 0x00FF00FFu, nullptr},
        {"nonsense", PAINT_COLOR, PAINT_NONE, 0x000000FFu, nullptr},
    };
    for (const Case& c : cases) {
        // ParsePaint takes a non-const char*, so each case gets its own writable copy, which stays
        // alive until the reference has been compared.
        std::string text = c.text;
        PaintValue paint;
        EXPECT_TRUE(ParsePaint(&text[0], &paint)) << c.text;
        EXPECT_EQ(paint.kind, c.kind) << c.text;
        EXPECT_EQ(paint.fallback, c.fallback) << c.text;
        EXPECT_EQ(paint.color.Value(), c.color) << c.text;
        if (c.reference != nullptr) {
            // While unresolved is 1 the reference is still text, which is what makes the cast to a
            // string below valid. That text starts at '#' and runs to the end of the attribute,
            // closing parenthesis and fallback included.
            EXPECT_EQ(paint.unresolved, 1u) << c.text;
            EXPECT_STREQ(static_cast<const char*>(paint.reference), c.reference) << c.text;
        }
    }
    // Blank text is refused, in contrast to "nonsense" above, which is accepted as black.
    std::string blank = "  ";
    PaintValue paint;
    EXPECT_FALSE(ParsePaint(&blank[0], &paint));
}

// Leading white space is skipped and the result starts at '#', with the closing parenthesis still
// attached. Text that is no url, or is empty, gives nullptr.
TEST(PaintParser, UrlReference) {
    std::string a = " url(#c)";
    EXPECT_STREQ(ParseUrlReference(&a[0]), "#c)");
    std::string b = "none";
    EXPECT_EQ(ParseUrlReference(&b[0]), nullptr);
    std::string c = "";
    EXPECT_EQ(ParseUrlReference(&c[0]), nullptr);
}

// The outcome shows only in the Length. "inherit" and the unknown "big" both end with
// LENGTH_UNIT_UNSET, so the value tells them apart: -1 for inherit, 0 for unknown text. "smaller"
// and "larger" also carry -1, but have units of their own.
TEST(FontSizeParser, Keywords) {
    // The absolute sizes are written by quorInit; the table holds whatever it holds here.
    struct Case {
        const char* text;
        uint8_t unit;
        float value;
    };
    const Case cases[] = {{"inherit", LENGTH_UNIT_UNSET, -1.0f}, {"smaller", LENGTH_UNIT_SMALLER, -1.0f},
                          {"larger", LENGTH_UNIT_LARGER, -1.0f},  {"12pt", LENGTH_UNIT_PT, 12.0f},
                          {"150%", LENGTH_UNIT_PERCENT, 150.0f}, {"big", LENGTH_UNIT_UNSET, 0.0f}};
    for (const Case& c : cases) {
        Length size;
        ParseFontSize(c.text, &size);
        EXPECT_EQ(size.Unit(), c.unit) << c.text;
        EXPECT_FLOAT_EQ(size.Value(), c.value) << c.text;
    }
    Length xxSmall;
    ParseFontSize("xx-small", &xxSmall);
    EXPECT_FLOAT_EQ(xxSmall.Value(), AbsoluteFontSizes[FONT_SIZE_XX_SMALL].Value());
    Length xLarge;
    ParseFontSize("x-large", &xLarge);
    EXPECT_FLOAT_EQ(xLarge.Value(), AbsoluteFontSizes[FONT_SIZE_X_LARGE].Value());
}

// Loads one-element documents and exposes the child for inspection. handle_ holds just the latest
// document, and Child overwrites it without destroying the old one, so a test that loads several
// must call quorDocDestroy(handle_) before the next Child. Styles and elements taken from a
// document must not be used after that call. The last document is left to TearDown.
class AttributeTest : public DocumentFixture {
protected:
    // The specified style of the only child of a 16 x 16 document.
    Element* Child(const std::string& element) {
        handle_ = Create(Svg(element));
        EXPECT_NE(handle_, 0u) << Log();
        // A failed load leaves handle_ at 0, so TearDown has nothing to destroy.
        if (handle_ == 0) return nullptr;
        return DocumentOf(handle_)->Root()->ChildElement(0);
    }
    void TearDown() override {
        if (handle_ != 0) quorDocDestroy(handle_);
        DocumentFixture::TearDown();
    }
    uint32_t handle_ = 0;
};

// Drops the units, so tests that care about them check Unit() separately.
std::vector<float> DashLengths(const StyleRecord& style) {
    std::vector<float> values;
    for (uint32_t i = 0; i < style.dashArray.count; i++) values.push_back(style.dashArray.Lengths()[i].Value());
    return values;
}

// Separates three outcomes: a list that is set, a list that is set but empty, and a property that
// is not set at all.
TEST_F(AttributeTest, DashArrays) {
    const StyleRecord& odd = Child("<rect stroke-dasharray='5,3,2'/>")->Style();
    EXPECT_TRUE(odd.IsSet(STYLE_STROKE_DASHARRAY));
    EXPECT_TRUE(odd.DashUnconverted());
    // An odd number of entries is repeated once to make it even, here 3 to 6.
    EXPECT_EQ(DashLengths(odd), (std::vector<float>{5, 3, 2, 5, 3, 2}));
    EXPECT_EQ(odd.dashArray.Lengths()[0].Unit(), LENGTH_UNIT_PX);
    quorDocDestroy(handle_);

    // One negative entry empties the whole list, including the valid 5. The property still counts
    // as set, and unlike 'none' below it stays marked as unconverted.
    const StyleRecord& negative = Child("<rect stroke-dasharray='5 -1'/>")->Style();
    EXPECT_TRUE(negative.IsSet(STYLE_STROKE_DASHARRAY));
    EXPECT_EQ(negative.dashArray.count, 0u);
    EXPECT_TRUE(negative.DashUnconverted());
    quorDocDestroy(handle_);

    const StyleRecord& none = Child("<rect stroke-dasharray='none'/>")->Style();
    EXPECT_TRUE(none.IsSet(STYLE_STROKE_DASHARRAY));
    EXPECT_EQ(none.dashArray.count, 0u);
    EXPECT_FALSE(none.DashUnconverted());
    quorDocDestroy(handle_);

    const StyleRecord& inherit = Child("<rect stroke-dasharray='inherit'/>")->Style();
    // inherit leaves the property unset, whereas 'none' sets it to an empty list.
    EXPECT_FALSE(inherit.IsSet(STYLE_STROKE_DASHARRAY));
    quorDocDestroy(handle_);

    // Long lists grow the buffer; units are kept for the resolution.
    std::string many;
    // 100 is even, so the list is not repeated and the last entry, at index 99, is the 99mm
    // written last.
    for (int i = 0; i < 100; i++) many += std::to_string(i) + "mm ";
    const StyleRecord& grown = Child("<rect stroke-dasharray='" + many + "'/>")->Style();
    EXPECT_EQ(grown.dashArray.count, 100u);
    EXPECT_EQ(grown.dashArray.Lengths()[99].Unit(), LENGTH_UNIT_MM);
    EXPECT_FLOAT_EQ(grown.dashArray.Lengths()[99].Value(), 99.0f);
    quorDocDestroy(handle_);

    // A sign without digits is no number, and it discards the valid 1 before it as well.
    const StyleRecord& sign = Child("<rect stroke-dasharray='1 +'/>")->Style();
    EXPECT_EQ(sign.dashArray.count, 0u);
    EXPECT_TRUE(sign.IsSet(STYLE_STROKE_DASHARRAY));
}

// An unreadable stroke-width stays unset without disturbing the other attributes of the element,
// and letter-spacing 'normal' is stored as a set length of 0.
TEST_F(AttributeTest, LengthProperties) {
    const StyleRecord& bad = Child("<rect stroke-width='abc' stroke-dashoffset='2mm' letter-spacing='normal'/>")->Style();
    EXPECT_FALSE(bad.IsSet(STYLE_STROKE_WIDTH));
    EXPECT_TRUE(bad.IsSet(STYLE_STROKE_DASHOFFSET));
    EXPECT_EQ(bad.StrokeDashOffset()->Unit(), LENGTH_UNIT_MM);
    EXPECT_TRUE(bad.IsSet(STYLE_LETTER_SPACING));
    EXPECT_FLOAT_EQ(bad.LetterSpacing()->Value(), 0.0f);
    quorDocDestroy(handle_);
    // A declaration in `style` wins over the attribute, also when it inherits.
    const StyleRecord& inherit = Child("<rect stroke-width='3' style='stroke-width: inherit'/>")->Style();
    EXPECT_FALSE(inherit.IsSet(STYLE_STROKE_WIDTH));
}

// The shorthand is split into style, weight, size and family. The line height after the slash
// shows up in neither the size nor the family, and the family is the rest of the text, commas
// included.
TEST_F(AttributeTest, FontShorthand) {
    Element* text = Child("<text font='italic bold 12px/14px Arial, serif'/>");
    const StyleRecord& style = text->Style();
    EXPECT_EQ(style.FontStyle(), FONT_STYLE_ITALIC);
    EXPECT_EQ(style.FontWeight(), 700u);
    EXPECT_EQ(style.FontSize()->Unit(), LENGTH_UNIT_PX);
    EXPECT_FLOAT_EQ(style.FontSize()->Value(), 12.0f);
    EXPECT_STREQ(style.FontFamily(), "Arial, serif");
    quorDocDestroy(handle_);

    // "bol" is neither a keyword nor a size, so the entire text becomes the family and the font
    // size stays unset.
    const StyleRecord& notKeyword = Child("<text font='bol 12px x'/>")->Style();
    EXPECT_STREQ(notKeyword.FontFamily(), "bol 12px x");
    EXPECT_FALSE(notKeyword.IsSet(STYLE_FONT_SIZE));
    quorDocDestroy(handle_);

    // 'normal' may stand for several parts: the three of them are consumed before the size,
    // leaving style normal and weight 400.
    const StyleRecord& normals = Child("<text font='normal normal normal 10pt serif'/>")->Style();
    EXPECT_EQ(normals.FontStyle(), FONT_STYLE_NORMAL);
    EXPECT_EQ(normals.FontWeight(), 400u);
    EXPECT_EQ(normals.FontSize()->Unit(), LENGTH_UNIT_PT);
    EXPECT_STREQ(normals.FontFamily(), "serif");
}

// Declarations are folded into the element's XML attributes: fill replaces the existing value and
// stroke is added. Pieces without a colon, a name or a value ("bogus", ": x", "color:") are
// skipped and leave no attribute behind.
TEST_F(AttributeTest, StyleAttributeFolding) {
    Element* rect = Child("<rect fill='red' style=' fill : #00ff00 ; bogus; stroke:blue;opacity :0.5 ;"
                          "font-family: A B ;;: x; color:' />");
    const StyleRecord& style = rect->Style();
    EXPECT_EQ(style.FillColor()->Value(), 0x00FF00FFu);
    EXPECT_EQ(style.StrokeColor()->Value(), 0x0000FFFFu);
    EXPECT_FLOAT_EQ(style.Opacity(), 0.5f);
    // White space before ';' belongs to the value.
    EXPECT_STREQ(style.FontFamily(), "A B ");
    // Space after the colon is dropped but space before the semicolon is kept, and the colour
    // parser still reads the value as 0x00FF00FF.
    EXPECT_STREQ(rect->Attribute("fill"), "#00ff00 ");
    EXPECT_STREQ(rect->Attribute("stroke"), "blue");
    EXPECT_EQ(rect->Attribute("color"), nullptr);
}

// Long style attributes look attributes up through a table; the rules stay the same.
TEST_F(AttributeTest, ManyStyleDeclarations) {
    std::string style;
    for (int i = 0; i < 200; i++) {
        std::string name;
        // Writes i in base 26 with the lowest digit first, which gives distinct names: 0 is "a",
        // 25 is "z", 26 is "ab" and 189 (7 * 26 + 7) is "hh".
        for (int n = i; ; n /= 26) {
            name += static_cast<char>('a' + n % 26);
            // The loop has no condition of its own; without this exit n would stay at 0 and append
            // 'a' forever.
            if (n < 26) break;
        }
        style += "x-" + name + ":" + std::to_string(i) + ";";
    }
    // Repeats names that are already present, since the last declaration must win: fill goes from
    // black to green to red, and x-a from "0" to "late".
    style += "fill:#00ff00;stroke:#0000ff;fill:#ff0000;x-a:late";
    Element* rect = Child("<rect fill='black' stroke='red' x-b='old' style='" + style + "'/>");
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->Style().FillColor()->Value(), 0xFF0000FFu);
    EXPECT_EQ(rect->Style().StrokeColor()->Value(), 0x0000FFFFu);
    EXPECT_STREQ(rect->Attribute("x-a"), "late");
    EXPECT_STREQ(rect->Attribute("x-b"), "1");
    EXPECT_STREQ(rect->Attribute("x-hh"), "189");
    int count = 0;
    // Counts the real attributes, because a duplicate added instead of an overwrite would not show
    // in the lookups above.
    for (pugi::xml_attribute a = rect->Node().first_attribute(); a; a = a.next_attribute()) count++;
    // fill, stroke, x-b, style and the 199 appended names.
    EXPECT_EQ(count, 4 + 199);
}

// The translation lands in the last matrix column, m02 and m12. An empty requiredExtensions must
// stay an empty string and not become null, and display 7 is the code of inline-table in the
// keyword table above.
TEST_F(AttributeTest, CommonAttributes) {
    Element* rect = Child("<rect transform='translate(3 4)' systemLanguage='en' requiredFeatures='x' "
                          "requiredExtensions='' visibility='hidden' display='inline-table' clip-path='url(#c)'/>");
    EXPECT_FLOAT_EQ(rect->Transform().m02, 3.0f);
    EXPECT_FLOAT_EQ(rect->Transform().m12, 4.0f);
    EXPECT_STREQ(rect->systemLanguage, "en");
    EXPECT_STREQ(rect->requiredFeatures, "x");
    EXPECT_STREQ(rect->requiredExtensions, "");
    EXPECT_EQ(rect->Style().Visibility(), VISIBILITY_HIDDEN);
    EXPECT_EQ(rect->Style().Display(), 7u);
    // After loading, the clip-path is still a textual reference; nothing has been drawn yet that
    // could need the element.
    EXPECT_TRUE(rect->Style().ClipPathUnresolved());
    quorDocDestroy(handle_);

    // clip-path none removes a reference set before on the same element.
    Element* cleared = Child("<rect clip-path='url(#c)' style='clip-path:none'/>");
    EXPECT_FALSE(cleared->Style().ClipPathUnresolved());
    EXPECT_EQ(cleared->Style().ClipPath(), nullptr);
    quorDocDestroy(handle_);

    // Unknown names and names outside c..x change nothing.
    Element* plain = Child("<rect Fill='red' zfill='red' bogus='1'/>");
    EXPECT_FALSE(plain->Style().IsSet(STYLE_FILL));
    // A null value is not an error: the call returns 0.
    EXPECT_EQ(ParsePresentationAttribute(plain, "fill", nullptr), 0u);
}

// Makes the first allocation fail, then the second and so on, until a load succeeds. Until then,
// each failed load must report out of memory and no other error.
TEST_F(AttributeTest, OutOfMemoryForADashArrayFailsTheLoad) {
    for (int64_t n = 1; n < 200; n++) {
        AllocFaultInjectSet(n);
        const uint32_t document = Create(Svg("<rect stroke-dasharray='1 2 3'/>"));
        // Read directly after Create, before another library call can replace the last error.
        const uint32_t code = quorGetLastError();
        // Injection is switched off before the cleanup and the checks, so that they run with
        // normal allocation.
        AllocFaultInjectSet(0);
        // The first successful load ends the test. FAIL below is reached only if none of the 199
        // attempts loads.
        if (document != 0) {
            quorDocDestroy(document);
            return;
        }
        EXPECT_EQ(code, QUOR_ERR_OUT_OF_MEMORY) << n;
    }
    FAIL() << "never loaded";
}

}  // namespace
