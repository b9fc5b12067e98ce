// Document: parsing, the element factory (namespaces, generic elements, warnings, ids,
// character data), XML error messages, drawing set-up (origin, scissoring) and robustness
// against hostile input.
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/base/openvg.h"
#include "engine/core/engine_globals.h"
#include "engine/raster/fine_scanline.h"
#include "engine/raster/sweep_rasterizer.h"
#include "support/document_fixture.h"
#include "support/fixture_files.h"
#include "svg/element.h"

namespace {

// Holds at most one document for the length of a test. Load overwrites handle_ without destroying
// the previous one, so a test calls it once and takes further documents from Create.
class DocumentTest : public DocumentFixture {
protected:
    // Loads the text and returns the internal document (null when loading failed).
    Document* Load(const std::string& text) {
        handle_ = Create(text);
        return handle_ != 0 ? DocumentOf(handle_) : nullptr;
    }
    // The document is released before the base fixture tears down. After a failed load handle_ is
    // 0 and there is nothing to destroy.
    void TearDown() override {
        if (handle_ != 0) quorDocDestroy(handle_);
        DocumentFixture::TearDown();
    }
    uint32_t handle_ = 0;
};

int CountOpaque(const std::vector<uint32_t>& pixels) {
    int count = 0;
    for (uint32_t pixel : pixels) count += (pixel >> 24) == 255;
    return count;
}

// With no namespace declared the prefix is part of the name, so svg:rect matches no known tag. It
// becomes a generic element, which keeps its id and can be found but paints nothing.
TEST_F(DocumentTest, WithoutNamespaceNamesAreTakenAsWritten) {
    Document* document = Load("<svg width='4' height='4'><rect id='a' width='4' height='4'/>"
                              "<svg:rect id='b' width='4' height='4' fill='red'/></svg>");
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->FindElementById("a"), nullptr);
    EXPECT_EQ(document->FindElementById("a")->Type(), ELEMENT_RECT);
    ASSERT_NE(document->FindElementById("b"), nullptr);
    EXPECT_EQ(document->FindElementById("b")->Type(), ELEMENT_GENERIC);
    // Only the unprefixed rect (black) draws.
    std::vector<uint32_t> pixels =
        Render("<svg width='4' height='4'><svg:rect width='4' height='4' fill='red'/></svg>", 4, 4);
    EXPECT_EQ(pixels[0], 0u);
}

// Once the SVG namespace is declared as the default, an element with a foreign prefix is dropped
// together with its subtree. The inner rect has no prefix of its own and is still lost, which
// leaves the root with one child.
TEST_F(DocumentTest, DefaultNamespaceLeavesOtherPrefixesOut) {
    Document* document = Load("<svg xmlns='http://www.w3.org/2000/svg' xmlns:ed='urn:editor'>"
                              "<ed:thing id='t'><rect id='inner'/></ed:thing><rect id='r'/></svg>");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->FindElementById("t"), nullptr);
    EXPECT_EQ(document->FindElementById("inner"), nullptr);
    EXPECT_NE(document->FindElementById("r"), nullptr);
    EXPECT_EQ(document->Root()->ChildCount(), 1u);
}

// When the namespace is bound to a prefix alone, the rule turns round: the unprefixed rect is left
// out. The same applies to the root, where it makes the whole load fail.
TEST_F(DocumentTest, PrefixedNamespaceOnly) {
    Document* document = Load("<svg:svg xmlns:svg='http://www.w3.org/2000/svg' width='4' height='4'>"
                              "<rect id='plain'/><svg:rect id='prefixed' width='4' height='4'/></svg:svg>");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->Root()->Type(), ELEMENT_SVG);
    EXPECT_EQ(document->FindElementById("plain"), nullptr);
    ASSERT_NE(document->FindElementById("prefixed"), nullptr);
    EXPECT_EQ(document->FindElementById("prefixed")->Type(), ELEMENT_RECT);
    // A root outside the declared namespace is no svg root.
    EXPECT_EQ(Create("<svg xmlns:svg='http://www.w3.org/2000/svg'/>"), 0u);
    EXPECT_EQ(quorGetLastError(), QUOR_ERR_INVALID_SVG);
    EXPECT_EQ(LogCount("[E] Outermost element is not an <svg> element"), 1);
}

// The rect inside desc is built as a real rect and can be found by id, yet it is not drawn,
// because its generic parent does not draw its children. These tags leave the log empty, unlike
// the ones in the next test.
TEST_F(DocumentTest, UnknownTagsBecomeGenericElementsWithTheirSubtrees) {
    const std::string body =
        "<desc><rect id='d' width='16' height='16' fill='red'/></desc><title id='t'>x</title>"
        "<animate id='a'/><glyph id='g'/><set id='s'/>";
    Document* document = Load(Svg(body));
    ASSERT_NE(document, nullptr);
    for (const char* id : {"t", "a", "g", "s"}) {
        ASSERT_NE(document->FindElementById(id), nullptr) << id;
        EXPECT_EQ(document->FindElementById(id)->Type(), ELEMENT_GENERIC) << id;
    }
    ASSERT_NE(document->FindElementById("d"), nullptr);
    EXPECT_EQ(document->FindElementById("d")->Type(), ELEMENT_RECT);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(CountOpaque(Render(Svg(body), 16, 16)), 0);
}

// Repeats and nested copies add no further lines, and the lines come in the order in which the
// kinds first appear. linearGradient is warned about even though the factory gives it a type of
// its own.
TEST_F(DocumentTest, EachUnsupportedKindIsWarnedOnceInOrder) {
    Document* document = Load(Svg("<feGaussianBlur/><filter/><feGaussianBlur/><filter><feGaussianBlur/></filter>"
                                  "<linearGradient/><linearGradient/><marker/><tref/><marker/>"));
    ASSERT_NE(document, nullptr);
    const std::string expected =
        "[W] <feGaussianBlur> elements are not supported in KarvaneSVG Vell version\n"
        "[W] <filter> elements are not supported in KarvaneSVG Vell version\n"
        "[W] <linearGradient> elements are not supported in KarvaneSVG Vell version\n"
        "[W] <marker> elements are not yet implemented\n"
        "[W] <tref> elements are not yet implemented\n";
    EXPECT_EQ(Log(), expected);
    // Warnings are per document.
    ClearLog();
    // A document created while the first is still alive warns again, so the record of what was
    // reported is not shared between documents.
    const uint32_t again = Create(Svg("<filter/>"));
    EXPECT_EQ(LogCount("<filter> elements are not supported"), 1);
    quorDocDestroy(again);
}

// Ids run e0, e1 and so on through both tables, so the loops that build the markup and the loops
// that look the elements up must advance index in the same way. The 23 known tags take e0 to e22
// and the generic ones start at e23.
TEST_F(DocumentTest, FactoryRecognisesEveryTag) {
    struct Case {
        const char* tag;
        uint8_t type;
    };
    const Case cases[] = {
        {"a", ELEMENT_A},
        {"circle", ELEMENT_CIRCLE},
        {"clipPath", ELEMENT_CLIP_PATH},
        {"defs", ELEMENT_DEFS},
        {"ellipse", ELEMENT_ELLIPSE},
        {"g", ELEMENT_G},
        {"line", ELEMENT_LINE},
        {"linearGradient", ELEMENT_LINEAR_GRADIENT},
        {"path", ELEMENT_PATH},
        {"pattern", ELEMENT_PATTERN},
        {"polygon", ELEMENT_POLYGON},
        {"polyline", ELEMENT_POLYLINE},
        {"radialGradient", ELEMENT_RADIAL_GRADIENT},
        {"rect", ELEMENT_RECT},
        {"solidColor", ELEMENT_SOLID_COLOR},
        {"stop", ELEMENT_STOP},
        {"svg", ELEMENT_SVG},
        {"switch", ELEMENT_G},
        {"symbol", ELEMENT_SYMBOL},
        {"text", ELEMENT_TEXT},
        {"textPath", ELEMENT_TEXT_PATH},
        {"tspan", ELEMENT_TSPAN},
        {"use", ELEMENT_USE},
    };
    // Rect and rect2 check that a tag is matched by its whole name and in its exact case.
    const char* generic[] = {"filter", "image", "mask", "feBlend", "feColorMatrix", "feComposite",
                             "feDiffuseLighting", "feDisplacementMap", "feDistantLight", "feFlood",
                             "feGaussianBlur", "feMerge", "feMergeNode", "feMorphology", "feOffset",
                             "fePointLight", "feSpecularLighting", "feSpotLight", "feTurbulence",
                             "feComponentTransfer", "feConvolveMatrix", "feImage", "feTile", "marker",
                             "tref", "desc", "title", "Rect", "rect2", "", "zzz"};
    std::string body;
    int index = 0;
    for (const Case& c : cases) body += "<" + std::string(c.tag) + " id='e" + std::to_string(index++) + "'/>";
    for (const char* tag : generic) {
        // The empty tag writes no markup but still uses up a number, which keeps later ids in step
        // with the lookup below.
        if (tag[0] != '\0') body += "<" + std::string(tag) + " id='e" + std::to_string(index) + "'/>";
        index++;
    }
    Document* document = Load(Svg(body));
    ASSERT_NE(document, nullptr);
    index = 0;
    for (const Case& c : cases) {
        Element* element = document->FindElementById(("e" + std::to_string(index++)).c_str());
        ASSERT_NE(element, nullptr) << c.tag;
        EXPECT_EQ(element->Type(), c.type) << c.tag;
    }
    for (const char* tag : generic) {
        Element* element = document->FindElementById(("e" + std::to_string(index++)).c_str());
        if (tag[0] == '\0') continue;
        ASSERT_NE(element, nullptr) << tag;
        EXPECT_EQ(element->Type(), ELEMENT_GENERIC) << tag;
    }
}

// Children are registered before their parent, so the rect wins id x over the group around it;
// among siblings the earlier one wins, here the circle. xml:id works like id, and an empty or null
// id finds nothing even though an element has an empty one.
TEST_F(DocumentTest, FirstIdInPostOrderWins) {
    Document* document = Load(Svg("<g id='x'><rect id='x'/></g><circle id='y'/><ellipse id='y'/>"
                                  "<line xml:id='z'/><path id=''/>"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->FindElementById("x")->Type(), ELEMENT_RECT);
    EXPECT_EQ(document->FindElementById("y")->Type(), ELEMENT_CIRCLE);
    ASSERT_NE(document->FindElementById("z"), nullptr);
    EXPECT_EQ(document->FindElementById("z")->Type(), ELEMENT_LINE);
    EXPECT_EQ(document->FindElementById(""), nullptr);
    EXPECT_EQ(document->FindElementById(nullptr), nullptr);
    EXPECT_EQ(document->FindElementById("nothing"), nullptr);
}

TEST_F(DocumentTest, CharacterData) {
    Document* document = Load(Svg("<g id='g'>  \n </g><text id='t1'>  </text>"
                                  "<text id='t2'>A<tspan id='b'>B</tspan>C</text>"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->FindElementById("g")->ChildCount(), 0u);
    // White space alone inside text is the text's own text, not a child.
    EXPECT_EQ(document->FindElementById("t1")->ChildCount(), 0u);
    // Mixed content gives three children: A and C are each wrapped in an anonymous tspan whose
    // node is the text node itself, and the written tspan sits between them in document order.
    Element* text = document->FindElementById("t2");
    ASSERT_EQ(text->ChildCount(), 3u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(text->ChildElement(i)->Type(), ELEMENT_TSPAN);
    EXPECT_EQ(text->ChildElement(1), document->FindElementById("b"));
    EXPECT_STREQ(text->ChildElement(0)->Node().value(), "A");
    EXPECT_STREQ(text->ChildElement(2)->Node().value(), "C");
    // The explicit tspan's only text is its own: no anonymous child.
    EXPECT_EQ(document->FindElementById("b")->ChildCount(), 0u);
}

TEST_F(DocumentTest, XmlErrorsAreLoggedWithOffsetAndText) {
    // The text has no line break of its own, so the count of three below comes from the log lines
    // and not from the quoted input.
    const char text[] = "<svg xmlns='http://www.w3.org/2000/svg'><rect width='1'";
    EXPECT_EQ(Create(text), 0u);
    EXPECT_EQ(quorGetLastError(), QUOR_ERR_XML_PARSE);
    const std::string log = Log();
    EXPECT_NE(log.find("[E] xml parsing: "), std::string::npos) << log;
    EXPECT_NE(log.find("\nError offset: "), std::string::npos) << log;
    EXPECT_NE(log.find("\nError at: "), std::string::npos) << log;
    // The three lines and nothing else.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);

    ClearLog();
    EXPECT_EQ(Create(""), 0u);
    EXPECT_EQ(Log(),
              "[E] xml parsing: no element nodes were discovered during parsing, this usually indicates an empty or "
              "invalid document\nError offset: 0\nError at: \n");
}

TEST_F(DocumentTest, ErrorAtShowsAtMost64BytesFromTheOffset) {
    // The 200 letters after the mismatched end tag make sure that more than 64 bytes follow the
    // offset, so the cut is really reached.
    const std::string text = "<svg></svh>" + std::string(200, 'q');
    EXPECT_EQ(Create(text), 0u);
    const std::string log = Log();
    const size_t offsetAt = log.find("Error offset: ");
    const size_t at = log.find("Error at: ");
    ASSERT_NE(offsetAt, std::string::npos);
    ASSERT_NE(at, std::string::npos);
    // 14 here and 10 below are the lengths of the two labels. stoul stops at the line break after
    // the number.
    const size_t offset = std::stoul(log.substr(offsetAt + 14));
    // Needed before the substr below, which throws when its start lies beyond the end of the text.
    ASSERT_LE(offset, text.size());
    const std::string shown = log.substr(at + 10, log.find('\n', at) - at - 10);
    EXPECT_EQ(shown, text.substr(offset, 64));
}

TEST_F(DocumentTest, BaseProfile) {
    struct Case {
        const char* value;
        uint32_t profile;
    };
    // Values are compared in their exact case. An unknown value, an empty one and a missing
    // attribute all give BASE_PROFILE_OTHER, so callers cannot tell these apart.
    const Case cases[] = {{"tiny", BASE_PROFILE_TINY},   {"basic", BASE_PROFILE_BASIC}, {"full", BASE_PROFILE_FULL},
                          {"Tiny", BASE_PROFILE_OTHER}, {"", BASE_PROFILE_OTHER}};
    for (const Case& c : cases) {
        const uint32_t handle = Create(std::string("<svg xmlns='http://www.w3.org/2000/svg' baseProfile='") + c.value + "'/>");
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(DocumentOf(handle)->BaseProfile(), c.profile) << c.value;
        quorDocDestroy(handle);
    }
    Document* document = Load("<svg xmlns='http://www.w3.org/2000/svg'/>");
    EXPECT_EQ(document->BaseProfile(), BASE_PROFILE_OTHER);
}

// A document without a size takes the 640 x 480 screen, and a percentage is taken of the same
// screen: 50% of 640 is 320.
TEST_F(DocumentTest, DefaultViewportIsTheScreen) {
    Document* document = Load("<svg xmlns='http://www.w3.org/2000/svg'/>");
    ASSERT_NE(document, nullptr);
    EXPECT_FLOAT_EQ(document->Viewport().Width(), 640.0f);
    EXPECT_FLOAT_EQ(document->Viewport().Height(), 480.0f);
    Document* sized = DocumentOf(Create("<svg xmlns='http://www.w3.org/2000/svg' width='50%' height='10'/>"));
    ASSERT_NE(sized, nullptr);
    EXPECT_FLOAT_EQ(sized->Viewport().Width(), 320.0f);
    EXPECT_FLOAT_EQ(sized->Viewport().Height(), 10.0f);
}

// OpenVG counts rows from the bottom, so drawing has to flip the y axis. Without the flip the
// pixel would land in row 3 of the 4 x 4 surface. The count shows that nothing else becomes
// opaque.
TEST_F(DocumentTest, UserSpaceOriginIsTheTopLeftPixel) {
    const std::vector<uint32_t> pixels = Render(Svg("<rect width='1' height='1' fill='#0000ff'/>", 4, 4), 4, 4);
    EXPECT_EQ(At(pixels, 4, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(CountOpaque(pixels), 1);
}

TEST_F(DocumentTest, ScissoringFollowsTheSurfaceViewport) {
    const uint32_t document = Create(Svg("<rect width='100' height='100' fill='#000'/>", 100, 100));
    const uint32_t surface = NewSurface(120, 100);
    ASSERT_EQ(quorDocDraw(document, surface, 2), 0u);
    // The viewport is the whole surface: no scissoring.
    EXPECT_EQ(vgGeti(VG_SCISSORING), VG_FALSE);

    quorSurfaceClear(surface, 0, 0, 0, 0);
    // The content now covers x from 10.5 to 110.5. Column 9 stays empty and column 10 is half
    // covered, hence an alpha near 128.
    const float viewport[4] = {10.5f, 0.0f, 100.0f, 100.0f};
    ASSERT_EQ(quorSurfaceViewportSet(surface, viewport), 0u);
    ASSERT_EQ(quorDocDraw(document, surface, 2), 0u);
    EXPECT_EQ(vgGeti(VG_SCISSORING), VG_TRUE);
    const uint32_t* pixels = static_cast<const uint32_t*>(quorSurfacePixels(surface));
    EXPECT_EQ(pixels[50 * 120 + 9], 0u);
    EXPECT_NEAR(Alpha(pixels[50 * 120 + 10]), 128u, 1u);
    EXPECT_EQ(pixels[50 * 120 + 60], 0xFF000000u);
    // The geometry reaches half into column 110, the scissor stops at 109.
    EXPECT_EQ(Alpha(pixels[50 * 120 + 109]), 255u);
    EXPECT_EQ(pixels[50 * 120 + 110], 0u);
    quorDocDestroy(document);
}

// A 10 x 10 viewport is drawn at the top and then at the bottom of a surface 20 rows high. If the
// scissor counted rows from the other end, it would cut away the very half that is painted.
TEST_F(DocumentTest, ScissorRowsCountFromTheTop) {
    const uint32_t document = Create(Svg("<rect width='10' height='10' fill='#000'/>", 10, 10));
    const uint32_t surface = NewSurface(10, 20);
    const float top[4] = {0.0f, 0.0f, 10.0f, 10.0f};
    ASSERT_EQ(quorSurfaceViewportSet(surface, top), 0u);
    ASSERT_EQ(quorDocDraw(document, surface, 2), 0u);
    const uint32_t* pixels = static_cast<const uint32_t*>(quorSurfacePixels(surface));
    EXPECT_EQ(pixels[0], 0xFF000000u);
    EXPECT_EQ(pixels[9 * 10 + 9], 0xFF000000u);
    EXPECT_EQ(pixels[10 * 10], 0u);

    quorSurfaceClear(surface, 0, 0, 0, 0);
    const float bottom[4] = {0.0f, 10.0f, 10.0f, 10.0f};
    ASSERT_EQ(quorSurfaceViewportSet(surface, bottom), 0u);
    ASSERT_EQ(quorDocDraw(document, surface, 2), 0u);
    // The pointer was fetched before the second draw and is still used: clearing and redrawing a
    // surface keep its memory where it is.
    EXPECT_EQ(pixels[9 * 10], 0u);
    EXPECT_EQ(pixels[10 * 10], 0xFF000000u);
    EXPECT_EQ(pixels[19 * 10 + 9], 0xFF000000u);
    float mapped[2] = {0.0f, 0.0f};
    ASSERT_EQ(quorPointMap(document, surface, 0.0f, 0.0f, mapped), 0u);
    EXPECT_FLOAT_EQ(mapped[1], 10.0f);
    quorDocDestroy(document);
}

TEST_F(DocumentTest, DeepNestingIsCutOffWithOneWarning) {
    std::string body;
    // Well beyond the limit of 256, with matching end tags so the XML itself is well formed. Going
    // too deep is a warning and not an error: the draw still returns 0.
    const int depth = 20000;
    for (int i = 0; i < depth; i++) body += "<g>";
    body += "<rect width='16' height='16'/>";
    for (int i = 0; i < depth; i++) body += "</g>";
    body += "<rect width='1' height='1' fill='#ff0000'/>";
    uint32_t code = 1;
    const std::vector<uint32_t> pixels = Render(Svg(body), 16, 16, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(LogCount("[W] Elements nested deeper than 256 levels are ignored"), 1);
    // The rectangle beyond the limit is gone; its sibling at the top draws.
    EXPECT_EQ(At(pixels, 16, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 16, 5, 5), 0u);
}

// 200 groups and the root stay below the limit of 256, so the innermost rect is drawn and nothing
// is logged.
TEST_F(DocumentTest, NestingWithinTheLimitDraws) {
    std::string body;
    for (int i = 0; i < 200; i++) body += "<g>";
    body += "<rect width='16' height='16'/>";
    for (int i = 0; i < 200; i++) body += "</g>";
    const std::vector<uint32_t> pixels = Render(Svg(body), 16, 16);
    EXPECT_EQ(At(pixels, 16, 5, 5), 0xFF000000u);
    EXPECT_EQ(Log(), "");
}

TEST_F(DocumentTest, FixtureCells) {
    std::string text;
    FILE* file = fopen(KARVANE_SOURCE_DIR "/tests/fixtures/structure_and_shapes.svg", "rb");
    ASSERT_NE(file, nullptr);
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, n);
    fclose(file);
    const std::vector<uint32_t> pixels = Render(text, 64, 64);
    const uint32_t expected[4][4] = {
        {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u},
        {0xFF00FFFFu, 0xFFFF8000u, 0xFF808080u, 0u},
        {0x80000000u, 0x40000000u, 0u, 0xFF008000u},
        {0xFF0080FFu, 0xFF400040u, 0xFF004080u, 0xFF804000u},
    };
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t column = 0; column < 4; column++) {
            // Samples the centre of each 16 x 16 cell, for example pixel 24,40 for row 2, column
            // 1, away from the cell borders. Alpha may be off by one, while colour must match
            // exactly.
            const uint32_t pixel = At(pixels, 64, column * 16 + 8, row * 16 + 8);
            const uint32_t want = expected[row][column];
            EXPECT_NEAR(Alpha(pixel), Alpha(want), 1u) << "cell " << row << "," << column;
            EXPECT_EQ(pixel & 0xFFFFFFu, want & 0xFFFFFFu) << "cell " << row << "," << column;
        }
    }
}

TEST_F(DocumentTest, OutOfMemoryWhileLoadingLeavesNothingBehind) {
    const std::string text = Svg("<g id='a' style='fill:red;stroke:blue'><rect id='b' stroke-dasharray='1 2 3'/>"
                                 "<circle r='2'/></g><desc>x</desc>");
    bool loaded = false;
    // Moves the failure one allocation further each round until a load gets through untouched. A
    // round that fails must say out of memory and not some parse error. The bound of 400 stops the
    // loop if loading never succeeds, and the check after it reports that.
    for (int64_t n = 1; n < 400 && !loaded; n++) {
        AllocFaultInjectSet(n);
        const uint32_t document = Create(text);
        const uint32_t code = quorGetLastError();
        // Switched off at once, so the cleanup and the checks run with working memory.
        AllocFaultInjectSet(0);
        if (document != 0) {
            loaded = true;
            quorDocDestroy(document);
        } else {
            EXPECT_EQ(code, QUOR_ERR_OUT_OF_MEMORY) << "allocation " << n;
        }
    }
    EXPECT_TRUE(loaded);
}

TEST_F(DocumentTest, ExtremeNumbersNeverCrash) {
    // The values sit at the ends of the float range. Scaling 1e38 by 1e38 overflows to infinity,
    // 1e39 is already too large for a float, 1e-45 is a denormal, and scale(0) gives a matrix
    // without an inverse. Each document must still load.
    const char* bodies[] = {
        "<g opacity='0.5' transform='scale(1e38)'><rect width='1e38' height='1e38'/></g>",
        "<g opacity='0.5' transform='scale(0)'><rect width='10' height='10' stroke='red'/></g>",
        "<g opacity='0.5' transform='matrix(1e30 1e30 -1e30 1e30 1e30 -1e30)'><circle r='1e20'/></g>",
        "<g opacity='0.5'><rect x='-1e38' y='-1e38' width='1e38' height='1e38' stroke='red' stroke-width='1e38'/></g>",
        "<rect width='1e-45' height='1e-45' rx='1e-45'/><circle r='1e-40' stroke='#000'/>",
        "<path d='M 1e38 1e38 L -1e38 -1e38 A 1e38 1e-38 45 1 1 3e38 0 Z' stroke='#000' stroke-width='3'/>",
        "<svg width='1e38' height='1e38' viewBox='0 0 1e-38 1e-38'><rect width='1' height='1'/></svg>",
        "<svg x='NaN' y='inf' width='-0' height='1e39'><rect width='1' height='1'/></svg>",
        "<line x2='1e38' stroke='#000' stroke-dasharray='1e-30' stroke-width='2'/>",
        "<polyline points='1e38,1e38 -1e38,1e38 0,0' stroke='#000' stroke-linejoin='miter' stroke-miterlimit='1e38'/>",
        "<g style='stroke-width:1e38%;font-size:1e38em'><rect width='5' height='5' stroke='#000'/></g>",
    };
    const uint32_t surface = NewSurface(32, 32);
    for (const char* body : bodies) {
        const uint32_t document = Create(Svg(body, 32, 32));
        ASSERT_NE(document, 0u) << body;
        for (uint32_t quality = 0; quality <= 2; quality++) {
            const uint32_t code = quorDocDraw(document, surface, quality);
            EXPECT_TRUE(code == 0 || code == QUOR_ERR_INVALID_SVG) << code << " for " << body;
        }
        quorDocDestroy(document);
    }
}

// Mutated documents must load or fail with a code, and draw without crashing.
TEST_F(DocumentTest, MalformedInputNeverCrashes) {
    // A valid document that touches many parsers at once: transforms, styles, paint references,
    // dashes, path arcs, switch and a nested viewport. Starting from valid text gives the
    // mutations a chance to get past the XML parser and reach the drawing code.
    const std::string seed =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' viewBox='0 0 20 20'>"
        "<g opacity='0.5' transform='rotate(10 5 5) scale(1.5)' style='stroke:red;stroke-width:2;fill:url(#p) "
        "blue'><rect x='1' y='1' width='8' height='6' rx='2'/><circle cx='10' cy='10' r='4' "
        "stroke-dasharray='1,2 3'/><path d='M1 1 L10 3 Q 12 12 4 9 A 3 4 30 1 0 2 2 z'/>"
        "<polygon points='1,1 5,5 9 1'/><switch><rect systemLanguage='en' width='2' height='2'/></switch>"
        "<svg x='2' y='2' width='5' height='5' viewBox='0 0 1 1'><ellipse rx='1' ry='2'/></svg></g></svg>";
    // Mostly characters that carry meaning in XML, numbers, paths and transforms. sizeof counts
    // the terminating zero, so the picks below use one less to keep it out of the text.
    const char alphabet[] = "<>/='\"; :#%.-0123456789eEaz()&\t";
    // The fixed seed makes the edits the same on each run, so a failing round can be repeated.
    // Adding or removing a call to random changes the rounds after it.
    std::mt19937 random(12345);
    const uint32_t surface = NewSurface(20, 20);
    for (int round = 0; round < 400; round++) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; e++) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text[at] = alphabet[random() % (sizeof(alphabet) - 1)];
                    break;
                case 1:
                    text.erase(at, 1 + random() % 8);
                    break;
                default:
                    text.insert(at, 1, alphabet[random() % (sizeof(alphabet) - 1)]);
                    break;
            }
            // The next edit takes random() % text.size(), which would divide by zero on an empty
            // text.
            if (text.empty()) text = "<";
        }
        ClearLog();
        const uint32_t document = Create(text);
        const uint32_t code = quorGetLastError();
        if (document == 0) {
            // Running out of memory is no accepted outcome here, so an edit that makes loading ask
            // for an absurd amount shows up as a failure.
            EXPECT_TRUE(code == QUOR_ERR_XML_PARSE || code == QUOR_ERR_INVALID_SVG) << code << " for " << text;
            continue;
        }
        const uint32_t drawn = quorDocDraw(document, surface, random() % 3);
        EXPECT_TRUE(drawn == 0 || drawn == QUOR_ERR_INVALID_SVG) << drawn << " for " << text;
        float point[2];
        quorPointMap(document, surface, 1.0f, 2.0f, point);
        quorDocWidth(document);
        quorDocDestroy(document);
    }
}

}  // namespace

// A stroked polyline of 300,000 segments: a meander of 150,000 upright strokes joined along the
// top and bottom, so that about 300,000 outline edges cross every row between them at once, and
// the joins cross each other at thousands of points on a few sweep heights. It draws at every
// quality: the strip it covers is opaque and everything around it stays empty.
TEST_F(DocumentTest, StrokeOfThreeHundredThousandSegmentsDraws) {
    const int uprights = 150000;
    std::string points;
    points.reserve(static_cast<size_t>(uprights) * 2 * 24);
    char buffer[64];
    snprintf(buffer, sizeof buffer, "20,50");
    points += buffer;
    // Even steps go down to y 150 and odd ones up to y 50, each followed by a short step sideways.
    // Neighbouring uprights are 160 / 150000, about 0.00107, apart, which is why x is written with
    // six decimals.
    for (int k = 0; k < uprights; k++) {
        const double y = k % 2 == 0 ? 150.0 : 50.0;
        snprintf(buffer, sizeof buffer, " %.6f,%.0f %.6f,%.0f", 20.0 + 160.0 * k / uprights, y,
                 20.0 + 160.0 * (k + 1) / uprights, y);
        points += buffer;
    }
    const std::string text =
        Svg("<polyline points='" + points + "' fill='none' stroke='#000' stroke-width='1'/>", 200, 200);
    for (uint32_t quality = 0; quality <= 2; quality++) {
        uint32_t code = 99;
        const std::vector<uint32_t> pixels = Render(text, 200, 200, &code, quality);
        ASSERT_EQ(code, 0u) << "quality " << quality << ": " << Log();
        ASSERT_EQ(pixels.size(), 200u * 200u);
        int wrong = 0;
        for (int y = 0; y < 200; y++) {
            for (int x = 0; x < 200; x++) {
                // The outline reaches half a unit past the points, so the one or two pixels around
                // the strip may be partly covered. They belong to neither set and are not judged.
                const bool covered = x >= 20 && x < 180 && y >= 50 && y < 150;
                const bool empty = x < 19 || x >= 182 || y < 49 || y >= 152;
                const uint32_t pixel = pixels[static_cast<size_t>(y) * 200 + x];
                if ((covered && pixel != 0xFF000000u) || (empty && pixel != 0u)) wrong++;
            }
        }
        EXPECT_EQ(wrong, 0) << "quality " << quality;
    }
}

// ---- Work limits ---------------------------------------------------------------------------------

namespace {

// The message of each limit, by EngineLimit from 1 on.
const char* const kLimitMessages[] = {
    "[E] A fill needed more than 268435456 edge updates and was not drawn",
    "[E] A dash pattern produced more than 262144 dashes on the surface and was not drawn",
    "[E] A stroke outline needed more than 16777216 points and was not drawn",
    "[E] A stroke wider than the surface needed more than 256 outline polygons and was not drawn",
    "[E] A path produced more than 16777216 edges and was not drawn",
    "[E] A document draw needed more than 134217728 units of rasterizer work and was stopped",
};

// A zigzag of 66,000 joins, each turning almost all the way round, stroked 5000 wide with round
// joins: every join's arc gets the most points an arc may have (256), past 2^24 points in all.
std::string ZigzagOfRoundJoins() {
    // 66,000 joins at 256 points each give 16,896,000, just past the limit of 16,777,216. With
    // fewer than 65,536 joins the arcs alone would not reach it.
    const int joins = 66000;
    std::string points;
    points.reserve(static_cast<size_t>(joins) * 16);
    char buffer[48];
    for (int k = 0; k < joins; k++) {
        // x jumps between 20 and 180 while y creeps down by about 0.0024 a step, so each segment
        // nearly folds back on the one before.
        snprintf(buffer, sizeof buffer, "%d,%.3f ", k % 2 == 0 ? 20 : 180, 20.0 + 160.0 * k / joins);
        points += buffer;
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'><polyline points='" + points +
           "' fill='none' stroke='black' stroke-width='5000' stroke-linejoin='round'/></svg>";
}

class WorkLimitTest : public DocumentTest {
protected:
    // 0 brings back the default budgets. Doing it here covers a test that left early on a failed
    // ASSERT, so its small budget does not carry over into the next test.
    void TearDown() override {
        SweepWorkBudgetSet(0);
        EngineDrawWorkBudgetSet(0);
        DocumentTest::TearDown();
    }
    // How many limit messages of any kind the log holds.
    int LimitMessages() const {
        int count = 0;
        for (const char* message : kLimitMessages) count += LogCount(message);
        return count;
    }
};

TEST_F(WorkLimitTest, ADrawEndedByAWorkLimitSaysWhichOncePerDocument) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t quality;
        uint64_t sweepBudget;  // 0: the default
        int draws;             // the point limit's document takes 0.2 s a draw: drawn once
        EngineLimit limit;
    };
    // Four of the six limits. A star this small needs the sweep budget cut to 50; the other three
    // documents go over their limits with the defaults.
    const Case cases[] = {
        {"sweep work", Svg("<path d='M32 4 L44 60 L4 22 L60 22 L20 60 Z'/>", 64, 64), 2, 50, 2,
         ENGINE_LIMIT_SWEEP_WORK},
        {"dash pieces", ReadFixtureFile("hostile/tiny_dash.svg"), 2, 0, 2, ENGINE_LIMIT_DASH_PIECES},
        {"outline points", ZigzagOfRoundJoins(), 0, 0, 1, ENGINE_LIMIT_STROKE_POINTS},
        {"wide polygons", ReadFixtureFile("hostile/huge_path_wide_stroke.svg"), 2, 0, 2,
         ENGINE_LIMIT_WIDE_STROKE_POLYGONS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.empty());
        const uint32_t surface = NewSurface(200, 200);
        // Once per document and limit: a second document logs it again.
        for (int document = 0; document < 2; document++) {
            ClearLog();
            const uint32_t handle = Create(c.text);
            ASSERT_NE(handle, 0u);
            SweepWorkBudgetSet(c.sweepBudget);
            for (int draw = 0; draw < c.draws; draw++) EXPECT_EQ(quorDocDraw(handle, surface, c.quality), 4u) << draw;
            SweepWorkBudgetSet(0);
            // The limits count from 1, since ENGINE_LIMIT_NONE has no message, while the table
            // starts at 0.
            EXPECT_EQ(LogCount(kLimitMessages[c.limit - 1]), 1) << Log();
            // One message of any kind after all draws: where a document is drawn twice, the second
            // draw fails again but stays silent.
            EXPECT_EQ(LimitMessages(), 1) << Log();
            quorDocDestroy(handle);
            if (c.draws == 1) break;
        }
        quorSurfaceDestroy(surface);
    }
}

TEST_F(WorkLimitTest, EachLimitHasItsOwnMessage) {
    // The edge limit takes 2^24 edges, more than a quick document can give (the rasterizers'
    // tests reach it): every message is checked here from the reason a failed draw leaves.
    Document* document = Load(Svg("<rect width='4' height='4'/>"));
    ASSERT_NE(document, nullptr);
    const uint32_t surface = NewSurface(4, 4);  // binds the thread's engine context
    ASSERT_EQ(quorDocDraw(handle_, surface, 2), 0u);
    EngineContext* context = BoundContext();
    ASSERT_NE(context, nullptr);
    ClearLog();
    for (int round = 0; round < 2; round++) {
        // ENGINE_LIMIT_NONE is included to show that it logs nothing. The second round sets the
        // same reasons on the same document and must add no lines, which is why the total stays at
        // 6.
        for (uint32_t limit = ENGINE_LIMIT_NONE; limit < ENGINE_LIMIT_COUNT; limit++) {
            context->drawLimit = static_cast<uint8_t>(limit);
            // LogDrawLimit takes the reason out of the context as it reports it. If it stayed, a
            // later draw could be blamed for a limit it did not reach.
            document->LogDrawLimit();
            EXPECT_EQ(context->drawLimit, ENGINE_LIMIT_NONE);  // taken
        }
    }
    for (const char* message : kLimitMessages) EXPECT_EQ(LogCount(message), 1) << message;
    EXPECT_EQ(LogCount("[E]"), 6) << Log();
    quorSurfaceDestroy(surface);
}

// ---- Crossing-heavy fills ------------------------------------------------------------------------

namespace {

// A polygon of `points` corners drawn at random over a size x size document: its edges cross each
// other about points^2 / 4 times.
std::string RandomPolygon(int points, int size, uint32_t seed) {
    // The seed fixes the polygon for a given standard library. How a distribution turns random
    // bits into numbers is left to the library, so tests should rely on rough crossing counts and
    // not on exact ones.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(0.0, size);
    std::string list;
    char buffer[48];
    for (int i = 0; i < points; i++) {
        snprintf(buffer, sizeof buffer, "%.2f,%.2f ", coordinate(random), coordinate(random));
        list += buffer;
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(size) + "' height='" +
           std::to_string(size) + "'><polygon fill='#000' points='" + list + "'/></svg>";
}

// Has to match the logged line word for word, numbers included, because the tests count
// occurrences of this text.
const char* const kSampledFillMessage =
    "[I] A fill whose edges crossed more than 16384 times plus once per 32 rows of edge height (counted by the "
    "sweep, or beforehand between 9 lines across the fill) was drawn with 16 sample lines per pixel row";

}  // namespace

// 5,000 random points on 512 x 512 (about six million crossings), which the exact sweep alone
// stopped at the draw's work limit: drawn, and said once per document; a polygon of 40 points
// (a few hundred crossings) stays exact and says nothing.
TEST_F(WorkLimitTest, CrossingHeavyFillsDrawAndSaySoOncePerDocument) {
    // 5000 * 5000 / 4 is about 6.25 million crossings, far above the 16,384 at which the allowance
    // starts.
    const std::string heavy = RandomPolygon(5000, 512, 25);
    const uint32_t surface = NewSurface(512, 512);
    for (int document = 0; document < 2; document++) {
        ClearLog();
        const uint32_t handle = Create(heavy);
        ASSERT_NE(handle, 0u);
        for (int draw = 0; draw < 2; draw++) EXPECT_EQ(quorDocDraw(handle, surface, 2), 0u) << Log();
        EXPECT_EQ(LogCount(kSampledFillMessage), 1) << Log();
        EXPECT_EQ(LogCount("[E]"), 0) << Log();
        quorDocDestroy(handle);
    }
    ClearLog();
    // 40 * 40 / 4 is about 400 crossings, well below the allowance, so the log holds no [I] line
    // at all.
    const uint32_t light = Create(RandomPolygon(40, 512, 26));
    ASSERT_NE(light, 0u);
    EXPECT_EQ(quorDocDraw(light, surface, 2), 0u);
    EXPECT_EQ(LogCount("[I]"), 0) << Log();
    quorDocDestroy(light);
    quorSurfaceDestroy(surface);
}

// A packed draw of such a polygon says so once too.
TEST_F(WorkLimitTest, APackedCrossingHeavyFillSaysSoOnce) {
    // About 250,000 crossings. The row part of the allowance adds little: 1,000 edges of some 85
    // rows on average, divided by 32, give about 2,700 on top of 16,384.
    const uint32_t handle = Create(RandomPolygon(1000, 256, 28));
    ASSERT_NE(handle, 0u);
    uint32_t info[2] = {0, 0};
    ASSERT_EQ(quorPackingBegin(1024, 0, 0, 1.0f), 0u);
    ASSERT_EQ(quorPackingAdd(handle, 0, 1.0f, info), 0u);
    ASSERT_EQ(quorPackingEnd(1), 0u);
    const uint32_t surface = NewSurface(256, 256);
    // Cleared after packing, so the count covers the two draws alone and shows that the second one
    // stays silent.
    ClearLog();
    for (int draw = 0; draw < 2; draw++) EXPECT_EQ(quorPackingDraw(0, 0, 1, surface, 2), 0u) << Log();
    EXPECT_EQ(LogCount(kSampledFillMessage), 1) << Log();
    EXPECT_EQ(LogCount("[E]"), 0) << Log();
    quorSurfaceDestroy(surface);
    quorDocDestroy(handle);
}

// 1,000 random points on 256 x 256 drawn exactly (no crossing allowance, no work limits) and as the
// rule draws them: every pixel's coverage (the alpha of an opaque black fill) within 20 steps of
// 1/256 of the exact one (where edges cross within a sixteenth of a row), nine in ten equal.
TEST_F(WorkLimitTest, ASampledFillStaysCloseToTheExactOne) {
    const std::string text = RandomPolygon(1000, 256, 27);
    ClearLog();
    const std::vector<uint32_t> sampled = Render(text, 256, 256);
    EXPECT_EQ(LogCount(kSampledFillMessage), 1) << Log();
    // The allowance of 2^40 crossings keeps the fill exact. The other two limits go up with it,
    // because the exact sweep does far more work and would otherwise risk ending the draw.
    FineScanCrossingAllowanceSet(1ull << 40);
    SweepWorkBudgetSet(1ull << 40);
    EngineDrawWorkBudgetSet(1ull << 40);
    ClearLog();
    const std::vector<uint32_t> exact = Render(text, 256, 256);
    // Put back here because TearDown resets the two budgets but not this allowance. The missing
    // [I] line confirms that the second picture was drawn exactly.
    FineScanCrossingAllowanceSet(0);
    EXPECT_EQ(LogCount("[I]"), 0) << Log();
    ASSERT_EQ(sampled.size(), exact.size());
    int worst = 0, differing = 0;
    for (size_t i = 0; i < exact.size(); i++) {
        const int difference = abs(static_cast<int>(Alpha(sampled[i])) - static_cast<int>(Alpha(exact[i])));
        worst = std::max(worst, difference);
        if (difference != 0) differing++;
    }
    EXPECT_LE(worst, 20) << differing;
    EXPECT_LT(differing, static_cast<int>(exact.size()) / 10);
    // The pictures must also differ somewhere; two identical ones would mean that one method was
    // compared with itself.
    EXPECT_NE(sampled, exact);
}

// A star of `points` spikes (2 x points edges) used levels-deep through nested uses, each level
// `fanout` times: fanout^levels fills of the same path, all on one place of a 64 x 64 surface.
std::string NestedUseStars(int points, int levels, int fanout) {
    std::string d = "M";
    char buffer[64];
    // Corners alternate between radius 30 and 6 and the angle goes up by pi / points, so 2 *
    // points corners make one full turn around 32,32.
    for (int k = 0; k < 2 * points; k++) {
        const double angle = 3.14159265358979 * k / points;
        const double radius = k % 2 == 0 ? 30.0 : 6.0;
        snprintf(buffer, sizeof buffer, "%s%.3f %.3f", k == 0 ? "" : " L", 32 + radius * cos(angle),
                 32 + radius * sin(angle));
        d += buffer;
    }
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                       "width='64' height='64'><defs><path id='l0' fill-opacity='0.01' d='" + d + "Z'/>";
    // Level 0 is the path; the group of each level refers to the level below fanout times. With 2
    // levels of 20 the final use expands to 20 * 20 = 400 fills from a short text.
    for (int level = 1; level <= levels; level++) {
        text += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < fanout; i++) text += "<use xlink:href='#l" + std::to_string(level - 1) + "'/>";
        text += "</g>";
    }
    return text + "</defs><use xlink:href='#l" + std::to_string(levels) + "'/></svg>";
}

// The number is the budget in force, here the 400000 set by the test, in place of the default
// 134217728 in kLimitMessages.
const char* const kDrawWorkMessage =
    "[E] A document draw needed more than 400000 units of rasterizer work and was stopped";

TEST_F(WorkLimitTest, ADrawOfManyUsesEndsWhenTheDrawsWorkIsSpent) {
    // 400 fills of a 200-edge star: well within each fill's own budget, past the draw's.
    const std::string heavy = NestedUseStars(100, 2, 20);
    const std::string light = Svg("<rect x='2' y='3' width='5' height='4' fill='#0000ff'/>", 64, 64);
    for (uint32_t quality = 0; quality < 3; quality++) {
        SCOPED_TRACE(quality);
        const uint32_t surface = NewSurface(64, 64);
        const uint32_t handle = Create(heavy);
        ASSERT_NE(handle, 0u);
        ClearLog();
        EngineDrawWorkBudgetSet(400000);
        for (int draw = 0; draw < 2; draw++) EXPECT_EQ(quorDocDraw(handle, surface, quality), 4u) << draw;
        EXPECT_EQ(LogCount(kDrawWorkMessage), 1) << Log();
        EXPECT_EQ(LogCount("[E]"), 1) << Log();
        // Outside a draw the engine context has no limit again.
        EngineContext* context = BoundContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->drawWorkLeft, ENGINE_DRAW_WORK_UNLIMITED);
        // Each draw starts with the whole budget: a small document draws after the failed one.
        uint32_t code = 1;
        // Drawn with the budget still at 400000, which is ample for one small rect if nothing of
        // the failed draw is charged to it.
        const std::vector<uint32_t> pixels = Render(light, 64, 64, &code, quality);
        EXPECT_EQ(code, 0u) << Log();
        int wrong = 0;
        for (uint32_t y = 0; y < 64; y++) {
            for (uint32_t x = 0; x < 64; x++) {
                const bool inside = x >= 2 && x < 7 && y >= 3 && y < 7;
                wrong += At(pixels, 64, x, y) != (inside ? 0xFF0000FFu : 0u);
            }
        }
        EXPECT_EQ(wrong, 0);
        // 0 selects the default, 2^27 for a surface this small, and the 400 fills fit into it.
        EngineDrawWorkBudgetSet(0);
        // With the default budget the same document draws.
        EXPECT_EQ(quorDocDraw(handle, surface, quality), 0u) << Log();
        quorDocDestroy(handle);
        quorSurfaceDestroy(surface);
    }
}

TEST_F(WorkLimitTest, ADrawThatFitsItsBudgetDrawsAsWithoutOne) {
    // The smallest budget a document draws within gives the pixels of a draw with no limit, and
    // one unit less ends it: every fill's work is counted, and counted once.
    const std::string text = NestedUseStars(40, 1, 6);
    for (uint32_t quality = 0; quality < 3; quality++) {
        SCOPED_TRACE(quality);
        EngineDrawWorkBudgetSet(ENGINE_DRAW_WORK_UNLIMITED);
        uint32_t code = 1;
        const std::vector<uint32_t> unlimited = Render(text, 64, 64, &code, quality);
        ASSERT_EQ(code, 0u);
        // The search needs both ends to hold: 2^24 is taken to be enough, and low stands for a
        // budget that fails. It also relies on more budget not turning a good draw into a failed
        // one.
        uint64_t low = 0, high = 1u << 24;  // low fails, high draws
        // Stops when the two are neighbours, after about 24 renders. While high - low exceeds 1,
        // middle is at least 1, which matters because a budget of 0 would select the default and
        // not an empty one.
        while (high - low > 1) {
            const uint64_t middle = (low + high) / 2;
            EngineDrawWorkBudgetSet(middle);
            Render(text, 64, 64, &code, quality);
            (code == 0 ? high : low) = middle;
        }
        EXPECT_GT(high, 1000u);
        EngineDrawWorkBudgetSet(high);
        EXPECT_EQ(Render(text, 64, 64, &code, quality), unlimited);
        EXPECT_EQ(code, 0u);
        EngineDrawWorkBudgetSet(high - 1);
        Render(text, 64, 64, &code, quality);
        EXPECT_EQ(code, 4u);
    }
}

TEST_F(WorkLimitTest, TheBudgetGrowsWithTheSurface) {
    // One share of 2^27 for each started block of 2^20 pixels, and at least one. 1025 x 1024 is
    // 1,049,600 pixels, 1,024 over a block, so it gets two. 65535 x 65535 rounds up to 4096
    // blocks, and the result, 2^39, needs 64 bits.
    EXPECT_EQ(EngineDrawWorkBudget(200, 200), 1ull << 27);
    EXPECT_EQ(EngineDrawWorkBudget(1024, 1024), 1ull << 27);
    EXPECT_EQ(EngineDrawWorkBudget(1025, 1024), 2ull << 27);
    EXPECT_EQ(EngineDrawWorkBudget(2048, 2048), 4ull << 27);
    EXPECT_EQ(EngineDrawWorkBudget(0, 0), 1ull << 27);
    EXPECT_EQ(EngineDrawWorkBudget(65535, 65535), 4096ull << 27);
}

TEST_F(WorkLimitTest, MemoryRunningOutLogsNoLimit) {
    // Every allocation from the n-th of a draw on fails: the draws that fail return 4 and log no
    // limit; with allocation back the document draws.
    const std::string text = Svg("<path d='M2 2 C2 14 14 14 14 2 Z' fill='red' stroke='blue' stroke-width='3' "
                                 "stroke-dasharray='2 1' stroke-linejoin='round'/>");
    const uint32_t surface = NewSurface(16, 16);
    ClearLog();
    int failed = 0;
    // A fresh document per round puts the fault into a first draw, with nothing left over from an
    // earlier one. A large n may lie beyond the last allocation of the draw, so success is
    // accepted too.
    for (int64_t n = 1; n <= 40; n++) {
        const uint32_t handle = Create(text);
        ASSERT_NE(handle, 0u);
        AllocFaultInjectSet(n);
        const uint32_t code = quorDocDraw(handle, surface, 2);
        AllocFaultInjectSet(0);
        EXPECT_TRUE(code == 0 || code == 4) << n << ": " << code;
        failed += code == 4 ? 1 : 0;
        // The same document then draws with memory back, so a failed draw must not leave it in a
        // state that spoils the next one.
        EXPECT_EQ(quorDocDraw(handle, surface, 2), 0u) << n;
        quorDocDestroy(handle);
    }
    // Without at least one failed draw the zero count below would prove nothing.
    EXPECT_GT(failed, 0);
    EXPECT_EQ(LimitMessages(), 0) << Log();
}

}  // namespace
