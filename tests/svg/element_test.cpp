// The element base and the draw traversal: display, visibility, transforms, group opacity
// layers, error propagation, messages and the engine state handed back to the parent.
#include <math.h>
#include <stdint.h>

#include <string>

#include "engine/base/openvg.h"
#include "support/document_fixture.h"
#include "svg/element.h"

namespace {

class ElementTest : public DocumentFixture {};

const char kLayerBudgetMessage[] =
    "[W] Group opacity is ignored where its layers would hold more than 16 times the surface's pixels";

TEST_F(ElementTest, DisplayNoneAndGenericElementsSkipTheirSubtrees) {
    const std::vector<uint32_t> pixels =
        Render(Svg("<g display='none'><rect width='8' height='8'/></g>"
                   "<desc><rect x='8' width='8' height='8'/></desc>"
                   "<g><rect y='8' width='8' height='8' style='display:none'/></g>"
                   "<rect x='8' y='8' width='8' height='8'/>"),
               16, 16);
    EXPECT_EQ(At(pixels, 16, 2, 2), 0u);
    EXPECT_EQ(At(pixels, 16, 10, 2), 0u);
    EXPECT_EQ(At(pixels, 16, 2, 10), 0u);
    EXPECT_EQ(At(pixels, 16, 10, 10), 0xFF000000u);
}

TEST_F(ElementTest, VisibleChildOfAHiddenGroupDraws) {
    const std::vector<uint32_t> pixels =
        Render(Svg("<g visibility='hidden' fill='#ff0000'><rect width='8' height='8'/>"
                   "<rect x='8' width='8' height='8' visibility='visible'/></g>"),
               16, 16);
    EXPECT_EQ(At(pixels, 16, 2, 2), 0u);
    EXPECT_EQ(At(pixels, 16, 10, 2), 0xFFFF0000u);
}

TEST_F(ElementTest, TransformsCompose) {
    const std::vector<uint32_t> pixels =
        Render(Svg("<g transform='translate(4 2)'><rect transform='scale(2)' width='2' height='1'/></g>"), 16, 16);
    for (uint32_t y = 0; y < 16; y++) {
        for (uint32_t x = 0; x < 16; x++) {
            const bool inside = x >= 4 && x < 8 && y >= 2 && y < 4;
            EXPECT_EQ(At(pixels, 16, x, y), inside ? 0xFF000000u : 0u) << x << "," << y;
        }
    }
}

TEST_F(ElementTest, GroupOpacityIsAppliedOnce) {
    const std::vector<uint32_t> pixels =
        Render(Svg("<g opacity='0.5'><rect width='16' height='16' fill='#0000ff'/>"
                   "<rect width='8' height='8' fill='#0000ff' stroke='#0000ff'/></g>"),
               16, 16);
    // Half alpha, not a quarter, and overlapping content does not add up inside the layer.
    EXPECT_NEAR(Alpha(At(pixels, 16, 12, 12)), 128u, 1u);
    EXPECT_NEAR(Alpha(At(pixels, 16, 3, 3)), 128u, 1u);
    EXPECT_EQ(At(pixels, 16, 12, 12) & 0xFFFFFFu, 0x0000FFu);
}

TEST_F(ElementTest, NearlyTransparentGroupDrawsNothing) {
    const std::vector<uint32_t> pixels =
        Render(Svg("<g opacity='0.003'><rect width='16' height='16'/></g>"), 16, 16);
    EXPECT_EQ(At(pixels, 16, 5, 5), 0u);
}

// A draw that allocates nothing succeeds under allocation failure; a layer allocates.
TEST_F(ElementTest, LayersAreOpenedOnlyWhenNeeded) {
    struct Case {
        const char* body;
        uint32_t code;
    };
    const Case cases[] = {
        {"<g opacity='1'><rect width='16' height='16'/></g>", 0},
        {"<g opacity='0.5'><rect x='100' width='16' height='16'/></g>", 0},
        {"<rect width='16' height='16' opacity='0.5'/>", 0},
        {"<g opacity='0.5'><rect width='16' height='16'/></g>", QUOR_ERR_OUT_OF_MEMORY},
        {"<rect width='16' height='16' opacity='0.5' stroke='red'/>", QUOR_ERR_OUT_OF_MEMORY},
    };
    for (const Case& c : cases) {
        const uint32_t document = Create(Svg(c.body));
        const uint32_t surface = NewSurface(16, 16);
        ASSERT_EQ(quorDocDraw(document, surface, 2), 0u) << c.body;  // paths and paints exist now
        AllocFaultInjectSet(1);
        const uint32_t code = quorDocDraw(document, surface, 2);
        AllocFaultInjectSet(0);
        EXPECT_EQ(code, c.code) << c.body;
        quorSurfaceDestroy(surface);
        quorDocDestroy(document);
    }
}

TEST_F(ElementTest, GroupWiderThanTheSurfaceLimitIsScaledBack) {
    const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='4096' height='8'>"
                             "<g opacity='0.5'><rect width='4096' height='8' fill='#00ff00'/></g></svg>";
    const std::vector<uint32_t> pixels = Render(text, 4096, 8);
    for (uint32_t x : {0u, 1000u, 2048u, 4000u}) {
        EXPECT_NEAR(Alpha(At(pixels, 4096, x, 4)), 128u, 2u) << x;
        EXPECT_EQ(At(pixels, 4096, x, 4) & 0xFFFFFFu, 0x00FF00u) << x;
    }
}

// Layers of the whole surface: beyond 16 open ones, deeper groups draw without their own.
TEST_F(ElementTest, LayerNestingIsBounded) {
    auto nested = [&](int depth) {
        std::string body;
        for (int i = 0; i < depth; i++) body += "<g opacity='0.9'>";
        body += "<rect width='16' height='16'/>";
        for (int i = 0; i < depth; i++) body += "</g>";
        return Alpha(At(Render(Svg(body), 16, 16), 16, 8, 8));
    };
    const uint32_t fifteen = nested(15);
    const uint32_t sixteen = nested(16);
    EXPECT_EQ(Log(), "");
    EXPECT_LT(sixteen, fifteen);
    EXPECT_NEAR(sixteen, 255.0 * pow(0.9, 16), 5.0);
    EXPECT_EQ(nested(20), sixteen);
    EXPECT_EQ(LogCount(kLayerBudgetMessage), 1);
}

// The bound is on the layers' pixels, 16 times the surface's: smaller groups nest deeper. On a
// 16 x 16 surface (a budget of 4,096 pixels), 8 full-size layers leave 2,048 pixels, room for
// 128 layers of a 4 x 4 group inside them; the 129th draws without its opacity, exactly as if
// it had none.
TEST_F(ElementTest, SmallerLayersNestDeeperWithinThePixelBudget) {
    auto nested = [&](int smallLevels, int smallWithOpacity) {
        std::string body;
        for (int i = 0; i < 8; i++) {
            body += "<g opacity='0.999'><rect width='16' height='16' fill='none' stroke='#000' stroke-width='0.001'/>";
        }
        for (int i = 0; i < smallLevels; i++) body += i < smallWithOpacity ? "<g opacity='0.998'>" : "<g>";
        body += "<rect x='4' y='4' width='4' height='4' fill='#0000ff'/>";
        for (int i = 0; i < smallLevels + 8; i++) body += "</g>";
        return Render(Svg(body), 16, 16);
    };
    const std::vector<uint32_t> fits = nested(128, 128);
    EXPECT_EQ(Log(), "");
    EXPECT_NE(fits, nested(128, 127));  // the 128th layer still applies its opacity
    EXPECT_EQ(Log(), "");
    const std::vector<uint32_t> beyond = nested(130, 130);
    EXPECT_EQ(LogCount(kLayerBudgetMessage), 1);
    EXPECT_EQ(beyond, fits);  // the 129th and 130th draw straight into the 128th
    // All 136 layers applied: each composite rounds the alpha down, from 255 to 55.
    EXPECT_EQ(At(fits, 16, 5, 5), 0x370000FFu);
    EXPECT_EQ(At(fits, 16, 12, 12), At(nested(0, 0), 16, 12, 12));
}

// Once a group's layer does not fit, the groups inside it draw without layers too, even one
// small enough for what is left. 15 full layers and one of 16 x 12 leave 64 of the 4,096 pixels:
// a 16 x 8 group is refused, and the 4 x 4 group inside it is not tried.
TEST_F(ElementTest, GroupsInsideARefusedLayerDrawWithoutTheirOwn) {
    auto document = [&](const char* refused, const char* inner) {
        std::string body;
        for (int i = 0; i < 15; i++) body += "<g opacity='0.999'><rect width='16' height='16' fill-opacity='0.01'/>";
        body += "<g opacity='0.999'><rect width='16' height='12' fill-opacity='0.01'/>";
        body += std::string("<g") + refused + "><rect width='16' height='8' fill-opacity='0.01'/>";
        body += std::string("<g") + inner + "><rect x='4' y='4' width='4' height='4' fill='#0000ff'/></g></g>";
        for (int i = 0; i < 16; i++) body += "</g>";
        return Render(Svg(body), 16, 16);
    };
    const std::vector<uint32_t> pixels = document(" opacity='0.5'", " opacity='0.5'");
    EXPECT_EQ(LogCount(kLayerBudgetMessage), 1);
    EXPECT_EQ(pixels, document("", ""));
    EXPECT_NE(pixels, document("", " opacity='0.5'"));  // alone, the small group fits
}

TEST_F(ElementTest, AnErrorStopsTheSiblingsThatFollow) {
    uint32_t code = 0;
    const std::vector<uint32_t> pixels =
        Render(Svg("<rect width='4' height='4'/><g><rect id='bad' width='-1' height='4'/></g>"
                   "<rect x='8' width='4' height='4'/>"),
               16, 16, &code);
    EXPECT_EQ(code, QUOR_ERR_INVALID_SVG);
    EXPECT_EQ(At(pixels, 16, 1, 1), 0xFF000000u);
    EXPECT_EQ(At(pixels, 16, 9, 1), 0u);
    EXPECT_EQ(LogCount("[E] <rect> \"bad\" has a negative width / height\n"), 1) << Log();
}

TEST_F(ElementTest, MessagesNameTheTagAndTheId) {
    uint32_t code = 0;
    Render(Svg("<rect width='-1' height='4'/>"), 4, 4, &code);
    EXPECT_EQ(code, QUOR_ERR_INVALID_SVG);
    EXPECT_EQ(Log(), "[E] <rect> has a negative width / height\n");
}

// Generic elements have no entry in the tag-name table: their own XML name is used.
TEST_F(ElementTest, MessagesOfGenericElementsUseTheirXmlName) {
    EXPECT_EQ(ElementTagName(ELEMENT_GENERIC), nullptr);
    EXPECT_EQ(ElementTagName(ELEMENT_TYPE_COUNT), nullptr);
    EXPECT_STREQ(ElementTagName(ELEMENT_A), "<a>");
    EXPECT_STREQ(ElementTagName(ELEMENT_USE), "<use>");
    const uint32_t handle = Create(Svg("<desc id='d'/><foo/>"));
    Document* document = DocumentOf(handle);
    ASSERT_NE(document, nullptr);
    Element* desc = document->FindElementById("d");
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(desc->Type(), ELEMENT_GENERIC);
    desc->Log("says hello", QUOR_LOG_ERROR);
    document->Root()->ChildElement(1)->Log("too", QUOR_LOG_WARNING);
    EXPECT_EQ(Log(), "[E] <desc> \"d\" says hello\n[W] <foo> too\n");
    quorDocDestroy(handle);
}

// Each row of a horizontal black line from x 0 to 16 at y 8 is covered by the line width:
// width 5 covers rows 6 to 9 fully and rows 5 and 10 half, width 3 rows 7 and 8 and half of 6
// and 9.
uint32_t RowAlpha(const std::vector<uint32_t>& pixels, uint32_t row) {
    return pixels[row * 16 + 8] >> 24;
}

// A visible child of a hidden group strokes with the width it inherits from the group, not
// with a value left in the engine by whatever was drawn before it.
TEST_F(ElementTest, HiddenAncestorsStillHandTheirStrokeValuesDown) {
    struct Case {
        const char* body;
    };
    const Case cases[] = {
        {"<g visibility='hidden' stroke-width='5'><line x2='16' y1='8' y2='8' stroke='#000' visibility='visible'/></g>"},
        {"<g visibility='hidden' stroke-width='5'><line x2='0' stroke-width='3'/>"
         "<line x2='16' y1='8' y2='8' stroke='#000' visibility='visible'/></g>"},
        {"<g visibility='hidden' stroke-width='5'><line x2='0' stroke-width='3' visibility='visible'/>"
         "<line x2='16' y1='8' y2='8' stroke='#000' visibility='visible'/></g>"},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> pixels = Render(Svg(c.body), 16, 16);
        EXPECT_EQ(RowAlpha(pixels, 6), 255u) << c.body;
        EXPECT_EQ(RowAlpha(pixels, 9), 255u) << c.body;
        EXPECT_NEAR(RowAlpha(pixels, 5), 128u, 1u) << c.body;
        EXPECT_NEAR(RowAlpha(pixels, 10), 128u, 1u) << c.body;
        EXPECT_EQ(RowAlpha(pixels, 4), 0u) << c.body;
    }
}

TEST_F(ElementTest, TheParentsStrokeValuesComeBackAfterAChild) {
    const uint32_t document = Create(Svg("<g stroke-width='1' stroke-linecap='round'>"
                                         "<line x2='16' stroke='#000' stroke-width='5' stroke-linecap='square'/></g>"));
    const uint32_t surface = NewSurface(16, 16);
    ASSERT_EQ(quorDocDraw(document, surface, 2), 0u);
    EXPECT_FLOAT_EQ(vgGetf(VG_STROKE_LINE_WIDTH), 1.0f);
    EXPECT_EQ(vgGeti(VG_STROKE_CAP_STYLE), VG_CAP_BUTT);
    quorDocDestroy(document);
}

// A nested viewport without area draws nothing and the rest of the document still draws.
TEST_F(ElementTest, NestedSvgWithoutAreaDrawsNothing) {
    const char* bodies[] = {
        "<svg width='0' height='10'><rect width='16' height='16'/></svg><rect x='12' width='4' height='4' fill='red'/>",
        "<svg width='10' height='-3'><rect width='16' height='16'/></svg><rect x='12' width='4' height='4' fill='red'/>",
        "<svg width='10' height='0%'><rect width='16' height='16'/></svg><rect x='12' width='4' height='4' fill='red'/>",
    };
    for (const char* body : bodies) {
        uint32_t code = 1;
        const std::vector<uint32_t> pixels = Render(Svg(body), 16, 16, &code);
        EXPECT_EQ(code, 0u) << body;
        EXPECT_EQ(At(pixels, 16, 2, 2), 0u) << body;
        EXPECT_EQ(At(pixels, 16, 13, 1), 0xFFFF0000u) << body;
    }
}

TEST_F(ElementTest, HrefFollowsTheDeclaredXlinkPrefix) {
    const std::string longPrefix(200, 'q');
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
         "<use id='u' xlink:href='#a' href='#b'/></svg>",
         "#a"},
        {"<svg xmlns='http://www.w3.org/2000/svg' xmlns:x='http://www.w3.org/1999/xlink'>"
         "<use id='u' xlink:href='#a' x:href='#c'/></svg>",
         "#c"},
        {"<svg xmlns='http://www.w3.org/2000/svg' xmlns:" + longPrefix + "='http://www.w3.org/1999/xlink'>"
         "<use id='u' " + longPrefix + ":href='#long'/></svg>",
         "#long"},
        // Without the declaration an xlink:href is just another attribute.
        {"<svg xmlns='http://www.w3.org/2000/svg'><use id='u' xlink:href='#a'/></svg>", nullptr},
        {"<svg xmlns='http://www.w3.org/2000/svg'><use id='u' xlink:href='#a' href='#b'/></svg>", "#b"},
    };
    for (const Case& c : cases) {
        const uint32_t handle = Create(c.text);
        ASSERT_NE(handle, 0u) << c.text;
        const char* href = DocumentOf(handle)->FindElementById("u")->Href();
        if (c.expected == nullptr) {
            EXPECT_EQ(href, nullptr) << c.text;
        } else {
            EXPECT_STREQ(href, c.expected) << c.text;
        }
        quorDocDestroy(handle);
    }
}

TEST_F(ElementTest, LocalIrisResolveThroughTheIdTable) {
    const uint32_t handle = Create(Svg("<rect id='target'/><rect id='other'/>"));
    Element* other = DocumentOf(handle)->FindElementById("other");
    std::string text = "  #target) trailing";
    const char* id = nullptr;
    EXPECT_EQ(other->ResolveIri(&text[0], &id), DocumentOf(handle)->FindElementById("target"));
    EXPECT_STREQ(id, "target");
    // The cut stays in place: a second resolution finds the same.
    EXPECT_EQ(other->ResolveIri(&text[0], &id), DocumentOf(handle)->FindElementById("target"));
    std::string missing = "#nobody";
    EXPECT_EQ(other->ResolveIri(&missing[0], &id), nullptr);
    EXPECT_STREQ(id, "nobody");
    quorDocDestroy(handle);
}

}  // namespace
