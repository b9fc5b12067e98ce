// The use element through the public interface: placement, inherited style, symbol and svg
// sizing, reference guards (self, ancestors, cycles, long chains), missing references and
// invalid content, and the tree given back unchanged.
#include <string>
#include <vector>

#include "support/document_fixture.h"
#include "svg/element.h"
#include "svg/use_element.h"

namespace {

const uint32_t kBlack = 0xFF000000u;
const uint32_t kRed = 0xFFFF0000u;

class UseElementTest : public DocumentFixture {
protected:
    std::vector<uint32_t> Draw(const std::string& body, uint32_t size, uint32_t* code = nullptr) {
        return Render(Svg(body, static_cast<int>(size), static_cast<int>(size)), size, size, code);
    }
};

TEST_F(UseElementTest, PlacedAtItsOffsetAfterItsTransform) {
    const std::string rect = "<defs><rect id='r' width='4' height='4'/></defs>";
    std::vector<uint32_t> pixels = Draw(rect + "<use href='#r' x='10' y='20'/>", 64);
    EXPECT_EQ(At(pixels, 64, 10, 20), kBlack);
    EXPECT_EQ(At(pixels, 64, 13, 23), kBlack);
    EXPECT_EQ(At(pixels, 64, 9, 20), 0u);
    EXPECT_EQ(At(pixels, 64, 14, 23), 0u);
    pixels = Draw(rect + "<use href='#r' x='10' y='20' transform='scale(2)'/>", 64);
    EXPECT_EQ(At(pixels, 64, 20, 40), kBlack);
    EXPECT_EQ(At(pixels, 64, 27, 47), kBlack);
    EXPECT_EQ(At(pixels, 64, 19, 40), 0u);
    EXPECT_EQ(At(pixels, 64, 28, 47), 0u);
}

TEST_F(UseElementTest, StyleInheritsFromTheUseAndTheTreeIsGivenBack) {
    const uint32_t handle =
        Create(Svg("<defs id='d'><rect id='r' width='4' height='4'/></defs><use id='u' href='#r' fill='red'/>", 8, 8));
    const uint32_t surface = NewSurface(8, 8);
    ASSERT_EQ(quorDocDraw(handle, surface, 2), 0u);
    const uint32_t* pixels = static_cast<const uint32_t*>(quorSurfacePixels(surface));
    EXPECT_EQ(pixels[0], kRed);
    Document* document = DocumentOf(handle);
    Element* use = document->FindElementById("u");
    Element* rect = document->FindElementById("r");
    EXPECT_EQ(use->ChildCount(), 0u);
    EXPECT_EQ(rect->ParentElement(), document->FindElementById("d"));
    quorSurfaceDestroy(surface);
    quorDocDestroy(handle);
}

TEST_F(UseElementTest, SymbolAndSvgAreSizedByTheUse) {
    // A 10 x 10 symbol scaled into the use's 20 x 20, clipped to it.
    std::vector<uint32_t> pixels =
        Draw("<symbol id='s' viewBox='0 0 10 10'><rect width='20' height='10'/></symbol>"
             "<use href='#s' width='20' height='20'/>",
             64);
    EXPECT_EQ(At(pixels, 64, 19, 19), kBlack);
    EXPECT_EQ(At(pixels, 64, 21, 10), 0u);
    EXPECT_EQ(At(pixels, 64, 10, 21), 0u);
    // Without width and height the symbol gets 100% of the viewport.
    pixels = Draw("<symbol id='s' viewBox='0 0 10 10'><rect width='10' height='10'/></symbol><use href='#s'/>", 64);
    EXPECT_EQ(At(pixels, 64, 63, 63), kBlack);
    // A nested svg takes the use's width for its viewBox mapping and its overflow clip.
    pixels = Draw("<defs><svg id='v' width='10' height='40' viewBox='0 0 10 10' preserveAspectRatio='none'>"
                  "<rect width='20' height='10'/></svg></defs>"
                  "<use href='#v' width='40'/>",
                  64);
    EXPECT_EQ(At(pixels, 64, 39, 39), kBlack);
    EXPECT_EQ(At(pixels, 64, 41, 20), 0u);
    EXPECT_EQ(At(pixels, 64, 20, 41), 0u);
}

TEST_F(UseElementTest, ReferenceGuardsDrawNothingAndLogNothing) {
    struct Case {
        const char* body;
        bool groupDrawn;  // the rect of the group `g` is painted once
    };
    const Case cases[] = {
        // Its own ancestor.
        {"<g id='g'><rect width='4' height='4'/><use href='#g' x='8'/></g>", true},
        // Itself.
        {"<use id='u' href='#u'/>", false},
        // Two uses naming each other.
        {"<use id='a' href='#b'/><use id='b' href='#a'/>", false},
        // A use of a group holding a use of the first use: the group once, the inner use nothing.
        {"<defs><g id='g'><rect width='4' height='4'/><use href='#outer' x='8'/></g></defs><use id='outer' href='#g'/>",
         true},
    };
    for (const Case& c : cases) {
        const uint32_t handle = Create(Svg(std::string(c.body) + "<rect x='12' y='12' width='4' height='4'/>", 16, 16));
        ASSERT_NE(handle, 0u) << c.body;
        const uint32_t surface = NewSurface(16, 16);
        ClearLog();
        // Drawn twice: every exit of a guard lowers the use's flag, so the second draw is the
        // same as the first.
        for (int draw = 0; draw < 2; draw++) {
            quorSurfaceClear(surface, 0, 0, 0, 0);
            EXPECT_EQ(quorDocDraw(handle, surface, 2), 0u) << c.body << " draw " << draw;
            const uint32_t* pixels = static_cast<const uint32_t*>(quorSurfacePixels(surface));
            EXPECT_EQ(pixels[0] == kBlack, c.groupDrawn) << c.body << " draw " << draw;
            EXPECT_EQ(pixels[8], 0u) << c.body << " draw " << draw;  // nothing at x = 8
            EXPECT_EQ(pixels[13 * 16 + 13], kBlack) << c.body << " draw " << draw;
        }
        EXPECT_EQ(Log(), "") << c.body;
        quorSurfaceDestroy(surface);
        quorDocDestroy(handle);
    }
}

TEST_F(UseElementTest, LongChainsEndWithinTheDepthLimit) {
    // 10,000 uses, each naming the next; the last names a rect.
    std::string body = "<defs>";
    for (int i = 0; i < 10000; i++) {
        body += "<use id='u" + std::to_string(i) + "' href='#u" + std::to_string(i + 1) + "'/>";
    }
    body += "<rect id='u10000' width='4' height='4'/></defs><g opacity='0.5'><use href='#u0'/></g>"
            "<rect x='8' width='4' height='4'/>";
    uint32_t code = 99;
    std::vector<uint32_t> pixels = Draw(body, 16, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(At(pixels, 16, 0, 0), 0u);  // beyond the depth limit: not drawn
    EXPECT_EQ(At(pixels, 16, 9, 1), kBlack);
    EXPECT_EQ(LogCount("[W] Elements nested deeper than 256 levels are ignored"), 1);
}

TEST_F(UseElementTest, MissingReferenceWarnsAtEveryDraw) {
    const uint32_t handle = Create(Svg("<use href='#nowhere'/><rect width='2' height='2'/>", 4, 4));
    const uint32_t surface = NewSurface(4, 4);
    ClearLog();
    EXPECT_EQ(quorDocDraw(handle, surface, 2), 0u);
    EXPECT_EQ(quorDocDraw(handle, surface, 2), 0u);
    EXPECT_EQ(LogCount("[W] <use> has a missing IRI to element \"nowhere\"\n"), 2);
    EXPECT_EQ(static_cast<const uint32_t*>(quorSurfacePixels(surface))[0], kBlack);
    quorSurfaceDestroy(surface);
    quorDocDestroy(handle);
}

TEST_F(UseElementTest, InvalidContentIsReportedAndTheRestIsDrawn) {
    uint32_t code = 99;
    std::vector<uint32_t> pixels =
        Draw("<defs><rect id='bad' width='-3' height='4'/></defs><use href='#bad'/><rect x='4' width='4' height='4'/>",
             8, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(At(pixels, 8, 5, 1), kBlack);
    EXPECT_GE(LogCount("[E] <rect> \"bad\""), 1);
}

TEST_F(UseElementTest, GroupOpacityMeasuresThroughTheUse) {
    std::vector<uint32_t> pixels =
        Draw("<defs><rect id='r' width='4' height='4'/></defs><use href='#r' x='8' y='8' opacity='0.5'/>"
             "<g opacity='0.5'><use href='#r' x='2' y='2'/></g>",
             16);
    EXPECT_NEAR(static_cast<int>(At(pixels, 16, 9, 9) >> 24), 128, 1);
    EXPECT_NEAR(static_cast<int>(At(pixels, 16, 3, 3) >> 24), 128, 1);
    EXPECT_EQ(At(pixels, 16, 0, 0), 0u);
}

TEST_F(UseElementTest, NestedUsesHaveABudgetPerDraw) {
    // Ten levels of ten uses of the level below ask for 10^10 rects; the draw stops using after
    // its budget, still succeeds, and warns once.
    std::string body = "<defs><rect id='l0' width='1' height='1'/>";
    for (int level = 1; level <= 10; level++) {
        body += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; i++) body += "<use href='#l" + std::to_string(level - 1) + "'/>";
        body += "</g>";
    }
    body += "</defs><use href='#l10'/><rect x='2' width='2' height='2'/>";
    const uint32_t handle = Create(Svg(body, 4, 4));
    const uint32_t surface = NewSurface(4, 4);
    ClearLog();
    for (int draw = 0; draw < 2; draw++) {
        quorSurfaceClear(surface, 0, 0, 0, 0);
        EXPECT_EQ(quorDocDraw(handle, surface, 2), 0u);
        const uint32_t* pixels = static_cast<const uint32_t*>(quorSurfacePixels(surface));
        EXPECT_EQ(pixels[0], kBlack) << draw;  // drawn before the budget ran out
        EXPECT_EQ(pixels[2], kBlack) << draw;
    }
    EXPECT_EQ(LogCount("[W] Use elements instantiated more than 100000 times in one draw are ignored"), 1);
    quorSurfaceDestroy(surface);
    quorDocDestroy(handle);
}

}  // namespace
