// Structural containers: viewBox and overflow parsing, the group opacity test, nested svg
// viewports, defs, symbol, switch and a.
#include <float.h>

#include "runtime/global_context.h"
#include "support/document_fixture.h"
#include "svg/containers.h"

namespace {

// Commas and spaces mix freely and numbers past the fourth are ignored. A negative size becomes 0
// and the box stays valid, as in -5 -5 10 -3, while fewer than four numbers make it invalid.
TEST(ContainerParsers, ViewBox) {
    struct Case {
        const char* text;
        bool valid;
        float x, y, width, height;
    };
    const Case cases[] = {
        {"0 0 10 20", true, 0, 0, 10, 20},  {" 1,2 , 3,4", true, 1, 2, 3, 4}, {"-5 -5 10 -3", true, -5, -5, 10, 0},
        {"none", false, 0, 0, 0, 0},        {"0 0 10", false, 0, 0, 0, 0},   {"", false, 0, 0, 0, 0},
        {"1 2 3 4 5", true, 1, 2, 3, 4},
    };
    for (const Case& c : cases) {
        ViewportRect rect;
        ParseViewBox(c.text, &rect);
        EXPECT_EQ(rect.IsValid(), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_FLOAT_EQ(rect.X(), c.x) << c.text;
        EXPECT_FLOAT_EQ(rect.Y(), c.y) << c.text;
        EXPECT_FLOAT_EQ(rect.Width(), c.width) << c.text;
        EXPECT_FLOAT_EQ(rect.Height(), c.height) << c.text;
    }
}

TEST(ContainerParsers, Overflow) {
    struct Case {
        const char* text;
        bool recognised;
        uint8_t code;
    };
    const Case cases[] = {{"auto", true, OVERFLOW_AUTO},       {" hidden", true, OVERFLOW_HIDDEN},
                          {"inherit", true, OVERFLOW_INHERIT}, {"scroll", true, OVERFLOW_SCROLL},
                          {"visible", true, OVERFLOW_VISIBLE}, {"vis", false, 0},
                          {"Visible", false, 0},               {"wide", false, 0}};
    for (const Case& c : cases) {
        // Seeded with a pattern so that a rejected keyword can be seen to leave the output
        // untouched.
        uint8_t code = 0xAA;
        EXPECT_EQ(ParseOverflow(c.text, &code), c.recognised) << c.text;
        EXPECT_EQ(code, c.recognised ? c.code : 0xAA) << c.text;
    }
}

TEST(ContainerParsers, GroupOpacityTest) {
    struct Case {
        float opacity;
        uint32_t skip;
        bool layer;
    };
    // 0.00390625 is 1/256: an opacity below it asks for the element to be skipped, one from there
    // up to below 1 needs a layer, and 1 needs neither.
    const Case cases[] = {{0.003f, 1, false}, {0.00390625f, 0, true}, {0.5f, 0, true}, {1.0f, 0, false}};
    for (const Case& c : cases) {
        StyleRecord style(true);
        style.SetOpacity(c.opacity);
        // Starts as 7, neither of the expected values, so the function has to write skip in both
        // outcomes.
        uint32_t skip = 7;
        EXPECT_EQ(NeedsGroupOpacityLayer(style, &skip), c.layer) << c.opacity;
        EXPECT_EQ(skip, c.skip) << c.opacity;
    }
}

class ContainersTest : public DocumentFixture {
protected:
    static bool HasClipExtension() {
        const EngineCapabilities* capabilities = Context()->Capabilities();
        return capabilities != nullptr && capabilities->clipPath != 0;
    }
};

// The 4 x 3 rect lands on columns 10 to 13 and rows 20 to 22. The probes are its first and last
// pixel and the pixels just beyond its left, right and lower sides.
TEST_F(ContainersTest, NestedSvgTranslatesItsContent) {
    const std::vector<uint32_t> pixels =
        Render(Svg("<svg x='10' y='20' width='100' height='50'><rect width='4' height='3'/></svg>", 200, 100), 200, 100);
    EXPECT_EQ(At(pixels, 200, 10, 20), 0xFF000000u);
    EXPECT_EQ(At(pixels, 200, 13, 22), 0xFF000000u);
    EXPECT_EQ(At(pixels, 200, 9, 20), 0u);
    EXPECT_EQ(At(pixels, 200, 14, 20), 0u);
    EXPECT_EQ(At(pixels, 200, 10, 23), 0u);
}

// The scale is the smaller of 100 / 10 and 50 / 10, so 5. The content is then 50 wide and is
// centred by (100 - 50) / 2 = 25, which puts it on columns 25 to 74.
TEST_F(ContainersTest, NestedSvgViewBoxScalesAndCentres) {
    const std::vector<uint32_t> pixels =
        Render(Svg("<svg viewBox='0 0 10 10' width='100' height='50'><rect width='10' height='10'/></svg>", 100, 50),
               100, 50);
    EXPECT_EQ(At(pixels, 100, 24, 25), 0u);
    EXPECT_EQ(At(pixels, 100, 25, 0), 0xFF000000u);
    EXPECT_EQ(At(pixels, 100, 74, 49), 0xFF000000u);
    EXPECT_EQ(At(pixels, 100, 75, 25), 0u);
}

// Without a usable viewBox there is no scaling, so the 10 x 10 rect ends at column 9.
TEST_F(ContainersTest, InvalidViewBoxIsIgnored) {
    for (const char* viewBox : {"none", "0 0 10"}) {
        const std::string body =
            std::string("<svg viewBox='") + viewBox + "' width='100' height='50'><rect width='10' height='10'/></svg>";
        const std::vector<uint32_t> pixels = Render(Svg(body, 100, 50), 100, 50);
        EXPECT_EQ(At(pixels, 100, 9, 9), 0xFF000000u) << viewBox;
        EXPECT_EQ(At(pixels, 100, 10, 9), 0u) << viewBox;
    }
}

// The viewport covers columns 10 to 109 and rows 20 to 69. By default the oversized rect is cut
// there; with overflow visible it reaches the probes at column 150 and row 80.
TEST_F(ContainersTest, NestedSvgOverflow) {
    if (!HasClipExtension()) GTEST_SKIP() << "the clip-path extension is not part of this build";
    std::vector<uint32_t> hidden =
        Render(Svg("<svg x='10' y='20' width='100' height='50'><rect width='200' height='200'/></svg>", 200, 100), 200,
               100);
    EXPECT_EQ(At(hidden, 200, 50, 40), 0xFF000000u);
    EXPECT_EQ(At(hidden, 200, 150, 40), 0u);
    EXPECT_EQ(At(hidden, 200, 50, 80), 0u);
    std::vector<uint32_t> visible = Render(
        Svg("<svg x='10' y='20' width='100' height='50' overflow='visible'><rect width='200' height='200'/></svg>", 200,
            100),
        200, 100);
    EXPECT_EQ(At(visible, 200, 150, 40), 0xFF000000u);
    EXPECT_EQ(At(visible, 200, 50, 80), 0xFF000000u);
}

TEST_F(ContainersTest, DefsAndStandaloneSymbolsDrawNothing) {
    const std::vector<uint32_t> pixels = Render(Svg("<defs><rect width='16' height='16'/></defs>"
                                                    "<symbol id='s' viewBox='0 0 2 2'><rect width='16' height='16'/></symbol>"),
                                                16, 16);
    for (uint32_t pixel : pixels) EXPECT_EQ(pixel, 0u);

    // A symbol adds nothing to the bounds of the group that holds it, although its rect has a size
    // of its own.
    const uint32_t handle = Create(Svg("<g id='g'><symbol><rect width='5' height='5'/></symbol></g>"));
    Element* group = DocumentOf(handle)->FindElementById("g");
    NewSurface(2, 2);
    Box box = EmptyBox();
    const AffineMatrix identity;
    ASSERT_EQ(group->Bounds(&box, identity, *StyleRecord::RootDefaults()), 0u);
    EXPECT_TRUE(box.IsEmpty());
    quorDocDestroy(handle);
}

// The opacity applies once to the finished group. Were it applied to each rect, the overlap at 2,2
// would have an alpha of about 191 instead of 128. The colour bytes stay at full red, so pixels
// are not premultiplied by alpha.
TEST_F(ContainersTest, AnchorOutsideTextIsAGroup) {
    const std::vector<uint32_t> pixels =
        Render(Svg("<a opacity='0.5' fill='#ff0000'><rect width='8' height='8'/><rect width='16' height='16'/></a>"),
               16, 16);
    EXPECT_NEAR(Alpha(At(pixels, 16, 2, 2)), 128u, 1u);
    EXPECT_NEAR(Alpha(At(pixels, 16, 12, 12)), 128u, 1u);
    EXPECT_EQ(At(pixels, 16, 12, 12) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(ContainersTest, SwitchWritesDisplayNoneIntoRejectedChildren) {
    const uint32_t handle =
        Create(Svg("<switch id='s'><desc/><rect systemLanguage='zz' width='4' height='4'/><rect id='chosen' width='4' "
                   "height='4'/><desc/><rect width='4' height='4'/></switch>"));
    Document* document = DocumentOf(handle);
    // The cast rests on the tag: Type reports ELEMENT_G for a switch, so it cannot confirm the
    // class.
    SwitchElement* element = static_cast<SwitchElement*>(document->FindElementById("s"));
    element->SelectChild();
    // The desc before the chosen child is left alone, but everything after the choice is turned
    // off, the second desc included.
    const bool expectedNone[] = {false, true, false, true, true};
    for (uint32_t i = 0; i < element->ChildCount(); i++) {
        const StyleRecord& style = element->ChildElement(i)->Style();
        EXPECT_EQ(style.IsSet(STYLE_DISPLAY) && style.Display() == DISPLAY_NONE, expectedNone[i]) << i;
    }
    quorDocDestroy(handle);
}

}  // namespace
