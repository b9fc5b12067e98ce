// Clip paths through the public interface: union within a clip path, intersection through the
// clip path's own clip-path, clip rules, objectBoundingBox units, eligible children, use
// children, reference cycles, nesting limits, and the levels counted for children that push
// nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "support/document_fixture.h"
#include "svg/clip_path.h"

namespace {

const uint32_t kBlack = 0xFF000000u;

class ClipPathTest : public DocumentFixture {
protected:
    // Renders a 20 x 20 document and returns whether each listed pixel is painted opaque black.
    std::vector<uint32_t> Draw(const std::string& body, uint32_t* code = nullptr) {
        return Render(Svg(body, 20, 20), 20, 20, code);
    }
    static bool Black(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) {
        return At(pixels, 20, x, y) == kBlack;
    }
    static bool Clear(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) { return At(pixels, 20, x, y) == 0; }
};

TEST(ClipPathUnits, PrefixKeywords) {
    struct Case {
        const char* text;
        bool recognised;
        uint8_t code;
    };
    const Case cases[] = {{"userSpaceOnUse", true, UNITS_USER_SPACE_ON_USE},
                          {" objectBoundingBox", true, UNITS_OBJECT_BOUNDING_BOX},
                          {"objectBoundingBoxes", true, UNITS_OBJECT_BOUNDING_BOX},
                          {"objectBounding", false, 0},
                          {"userspaceonuse", false, 0},
                          {"", false, 0}};
    for (const Case& c : cases) {
        uint8_t code = 0xAA;
        EXPECT_EQ(ParseUnits(c.text, &code), c.recognised) << c.text;
        EXPECT_EQ(code, c.recognised ? c.code : 0xAA) << c.text;
    }
    uint8_t code = 0xAA;
    EXPECT_FALSE(ParseUnits(nullptr, &code));
}

TEST_F(ClipPathTest, ChildrenUniteAndTheClipPathsOwnClipPathIntersects) {
    std::vector<uint32_t> pixels =
        Draw("<clipPath id='c'><rect width='5' height='20'/><rect x='15' width='5' height='20'/></clipPath>"
             "<rect width='20' height='20' clip-path='url(#c)'/>");
    EXPECT_TRUE(Black(pixels, 2, 10));
    EXPECT_TRUE(Black(pixels, 17, 10));
    EXPECT_TRUE(Clear(pixels, 10, 10));

    pixels = Draw("<clipPath id='top'><rect width='20' height='10'/></clipPath>"
                  "<clipPath id='c' clip-path='url(#top)'><rect width='10' height='20'/></clipPath>"
                  "<rect width='20' height='20' clip-path='url(#c)'/>");
    EXPECT_TRUE(Black(pixels, 5, 5));
    EXPECT_TRUE(Clear(pixels, 15, 5));
    EXPECT_TRUE(Clear(pixels, 5, 15));
    EXPECT_TRUE(Clear(pixels, 15, 15));
}

TEST_F(ClipPathTest, ClipRuleOfASingleChildOrOfTheClipPath) {
    // A square with a square hole, drawn in one direction: even-odd cuts the hole out.
    const std::string ring = "d='M0 0H20V20H0Z M5 5H15V15H5Z'";
    struct Case {
        std::string clipPath;
        bool holeCut;
    };
    const Case cases[] = {
        {"<clipPath id='c'><path clip-rule='evenodd' " + ring + "/></clipPath>", true},
        {"<clipPath id='c'><path " + ring + "/></clipPath>", false},
        {"<clipPath id='c' clip-rule='evenodd'><path " + ring + "/></clipPath>", true},
        // With two children their own rules are not consulted.
        {"<clipPath id='c'><path clip-rule='evenodd' " + ring + "/><rect width='1' height='1'/></clipPath>", false},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels = Draw(c.clipPath + "<rect width='20' height='20' clip-path='url(#c)'/>");
        EXPECT_TRUE(Black(pixels, 2, 2)) << c.clipPath;
        EXPECT_EQ(Clear(pixels, 10, 10), c.holeCut) << c.clipPath;
    }
}

TEST_F(ClipPathTest, ObjectBoundingBoxUnits) {
    std::vector<uint32_t> pixels =
        Draw("<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/></clipPath>"
             "<rect x='2' y='4' width='16' height='8' clip-path='url(#c)'/>");
    EXPECT_TRUE(Black(pixels, 2, 4));
    EXPECT_TRUE(Black(pixels, 9, 11));
    EXPECT_TRUE(Clear(pixels, 10, 8));
    EXPECT_TRUE(Clear(pixels, 1, 8));
    // The clip path's own transform applies before the box mapping.
    pixels = Draw("<clipPath id='c' clipPathUnits='objectBoundingBox' transform='translate(4 0)'>"
                  "<rect width='0.5' height='1'/></clipPath>"
                  "<rect x='2' y='4' width='16' height='8' clip-path='url(#c)'/>");
    EXPECT_TRUE(Clear(pixels, 5, 8));
    EXPECT_TRUE(Black(pixels, 6, 8));
    EXPECT_TRUE(Black(pixels, 13, 8));
    EXPECT_TRUE(Clear(pixels, 14, 8));
}

TEST_F(ClipPathTest, WithoutAnEligibleChildNothingIsDrawn) {
    const char* const clipPaths[] = {
        "<clipPath id='c'/>",
        "<clipPath id='c'><g><rect width='20' height='20'/></g></clipPath>",
        "<clipPath id='c'><rect width='20' height='20' display='none'/></clipPath>",
        "<clipPath id='c'><rect width='20' height='20' visibility='hidden'/></clipPath>",
        "<clipPath id='c'><use href='#r'/></clipPath><defs><rect id='r' width='20' height='20' visibility='hidden'/></defs>",
        "<clipPath id='c'><text></text></clipPath>",
    };
    for (const char* clipPath : clipPaths) {
        uint32_t code = 99;
        std::vector<uint32_t> pixels =
            Draw(std::string(clipPath) + "<rect width='20' height='20' clip-path='url(#c)'/><rect width='2' height='2'/>",
                 &code);
        EXPECT_EQ(code, 0u) << clipPath;
        EXPECT_TRUE(Clear(pixels, 10, 10)) << clipPath;
        EXPECT_TRUE(Black(pixels, 1, 1)) << clipPath;  // the sibling after it is drawn unclipped
    }
}

TEST_F(ClipPathTest, UseChildStandsForItsTargetWithItsOffsetAndTransform) {
    std::vector<uint32_t> pixels =
        Draw("<defs><rect id='r' width='5' height='5'/></defs>"
             "<clipPath id='c'><use href='#r' x='2' y='3' transform='translate(10 0)'/></clipPath>"
             "<rect width='20' height='20' clip-path='url(#c)'/>");
    EXPECT_TRUE(Black(pixels, 12, 3));
    EXPECT_TRUE(Black(pixels, 16, 7));
    EXPECT_TRUE(Clear(pixels, 11, 3));
    EXPECT_TRUE(Clear(pixels, 2, 3));
    EXPECT_TRUE(Clear(pixels, 12, 8));

    // A use of a missing element is ignored, with the use's warning each time it is examined.
    ClearLog();
    uint32_t code = 99;
    pixels = Draw("<clipPath id='c'><use href='#nothing'/><rect width='5' height='5'/></clipPath>"
                  "<rect width='20' height='20' clip-path='url(#c)'/>",
                  &code);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(Black(pixels, 2, 2));
    EXPECT_TRUE(Clear(pixels, 10, 10));
    EXPECT_GE(LogCount("[W] <use> has a missing IRI to element \"nothing\""), 1);
}

TEST_F(ClipPathTest, BadReferencesDrawWhatTheyCan) {
    struct Case {
        const char* body;
        bool clipped;  // clipped to the left half, else drawn whole
    };
    const Case cases[] = {
        // Missing target, and a clip-path naming an element that is not a clip path.
        {"<rect width='20' height='20' clip-path='url(#missing)'/>", false},
        {"<rect id='x' width='1' height='1'/><rect width='20' height='20' clip-path='url(#x)'/>", false},
        // A clip path that refers to itself still pushes its children.
        {"<clipPath id='c' clip-path='url(#c)'><rect width='10' height='20'/></clipPath>"
         "<rect width='20' height='20' clip-path='url(#c)'/>",
         true},
        // Two clip paths that refer to each other: the second reference is ignored.
        {"<clipPath id='c' clip-path='url(#d)'><rect width='10' height='20'/></clipPath>"
         "<clipPath id='d' clip-path='url(#c)'><rect width='20' height='20'/></clipPath>"
         "<rect width='20' height='20' clip-path='url(#c)'/>",
         true},
    };
    for (const Case& c : cases) {
        ClearLog();
        uint32_t code = 99;
        std::vector<uint32_t> pixels = Draw(c.body, &code);
        EXPECT_EQ(code, 0u) << c.body;
        EXPECT_TRUE(Black(pixels, 5, 10)) << c.body;
        EXPECT_EQ(Black(pixels, 15, 10), !c.clipped) << c.body;
        EXPECT_EQ(Log(), "") << c.body;
    }
}

TEST_F(ClipPathTest, NestingBeyondTheLimitIsIgnored) {
    // Twenty nested groups, each clipped to a column one pixel narrower than the last: the
    // sixteenth and deeper clip paths are ignored, so the innermost rect reaches x = 5.
    std::string defs;
    std::string open;
    std::string close;
    for (int i = 0; i < 20; i++) {
        defs += "<clipPath id='c" + std::to_string(i) + "'><rect width='" + std::to_string(20 - i) +
                "' height='20'/></clipPath>";
        open += "<g clip-path='url(#c" + std::to_string(i) + ")'>";
        close += "</g>";
    }
    uint32_t code = 99;
    std::vector<uint32_t> pixels = Draw(defs + open + "<rect width='20' height='20'/>" + close, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(Black(pixels, 5, 10));
    EXPECT_TRUE(Clear(pixels, 6, 10));

    // A chain of twenty clip paths, each clipped by the next: only as many are followed as
    // levels remain, and the draw succeeds.
    defs.clear();
    for (int i = 0; i < 20; i++) {
        defs += "<clipPath id='k" + std::to_string(i) + "'" +
                (i < 19 ? " clip-path='url(#k" + std::to_string(i + 1) + ")'" : std::string()) + "><rect width='" +
                std::to_string(20 - i) + "' height='20'/></clipPath>";
    }
    pixels = Draw(defs + "<rect width='20' height='20' clip-path='url(#k0)'/>", &code);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(Black(pixels, 5, 10));
    EXPECT_TRUE(Clear(pixels, 6, 10));
}

TEST_F(ClipPathTest, AChildThatPushesNothingCountsNoLevel) {
    // The text child pushes no path. The rect after it must open the clip path's own level
    // rather than join the nested svg's overflow clip, and the pop after the first rect must not
    // remove that overflow clip: the second rect stays clipped to the svg's 10 x 20 viewport.
    std::vector<uint32_t> pixels =
        Draw("<clipPath id='c'><text></text><rect width='4' height='20'/></clipPath>"
             "<svg width='10' height='20'>"
             "<rect width='20' height='10' clip-path='url(#c)'/>"
             "<rect y='10' width='20' height='10'/>"
             "</svg>");
    EXPECT_TRUE(Black(pixels, 2, 5));
    EXPECT_TRUE(Clear(pixels, 6, 5));
    EXPECT_TRUE(Black(pixels, 8, 15));
    EXPECT_TRUE(Clear(pixels, 12, 15));
}

TEST_F(ClipPathTest, AChildsOwnClipPathAndTheClippedGroupsBounds) {
    // One eligible child with a clip-path of its own: both apply.
    std::vector<uint32_t> pixels =
        Draw("<clipPath id='top'><rect width='20' height='10'/></clipPath>"
             "<clipPath id='c'><rect width='10' height='20' clip-path='url(#top)'/></clipPath>"
             "<rect width='20' height='20' clip-path='url(#c)'/>");
    EXPECT_TRUE(Black(pixels, 5, 5));
    EXPECT_TRUE(Clear(pixels, 15, 5));
    EXPECT_TRUE(Clear(pixels, 5, 15));

    // A translucent group whose clip lies beside its content opens no layer and draws nothing.
    uint32_t code = 99;
    pixels = Draw("<clipPath id='c'><rect x='15' width='5' height='5'/></clipPath>"
                  "<g opacity='0.5' clip-path='url(#c)'><rect width='10' height='10'/></g>",
                  &code);
    EXPECT_EQ(code, 0u);
    for (uint32_t pixel : pixels) EXPECT_EQ(pixel, 0u);
    const uint32_t handle = Create(Svg("<clipPath id='c'><rect x='15' width='5' height='5'/></clipPath>"
                                       "<g id='g' clip-path='url(#c)'><rect width='10' height='10'/></g>",
                                       20, 20));
    const uint32_t surface = NewSurface(20, 20);
    ASSERT_EQ(quorDocDraw(handle, surface, 2), 0u);
    Element* group = DocumentOf(handle)->FindElementById("g");
    BoundsState state;
    state.style = *StyleRecord::RootDefaults();
    state.clipBox = {0.0f, 0.0f, 20.0f, 20.0f};
    state.clipEmpty = 0;
    state.transformApplied = nullptr;
    Box box = EmptyBox();
    EXPECT_EQ(group->DrawnBounds(&box, state), 0u);
    EXPECT_TRUE(box.IsEmpty());
    quorSurfaceDestroy(surface);
    quorDocDestroy(handle);
}

TEST_F(ClipPathTest, InvalidContentUnderAUseGivesBackTheViewportClip) {
    // The rect inside the used svg is invalid; the use reports success, and the svg's overflow
    // clip and the use's matrix must not outlive it: the next rect is drawn whole, in place.
    uint32_t code = 99;
    std::vector<uint32_t> pixels =
        Draw("<defs><svg id='s' width='4' height='4'><rect width='-1' height='2'/></svg></defs>"
             "<use href='#s' x='8' y='8'/>"
             "<rect width='20' height='20'/>",
             &code);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(Black(pixels, 0, 0));
    EXPECT_TRUE(Black(pixels, 19, 19));
    EXPECT_GE(LogCount("<rect>"), 1);
}

TEST_F(ClipPathTest, OutOfMemoryWhileDrawingIsReportedAndTheNextDrawIsWhole) {
    // Clip paths, a use child, nested svg clips and paint servers, drawn with the n-th allocation
    // failing: every draw reports success or out of memory, and a draw without the fault after
    // each one gives the full picture (no clip level or flag is left behind).
    const std::string body =
        "<defs><rect id='r' width='10' height='20'/><linearGradient id='g'><stop stop-color='#000'/></linearGradient>"
        "</defs><clipPath id='c'><use href='#r'/><circle cx='15' cy='10' r='3'/></clipPath>"
        "<svg width='20' height='20'><g clip-path='url(#c)' opacity='0.5'><rect width='20' height='20' "
        "fill='url(#g)'/></g></svg><rect x='18' y='18' width='2' height='2'/>";
    const uint32_t handle = Create(Svg(body, 20, 20));
    const uint32_t surface = NewSurface(20, 20);
    ASSERT_EQ(quorDocDraw(handle, surface, 2), 0u);
    const std::vector<uint32_t> expected(static_cast<const uint32_t*>(quorSurfacePixels(surface)),
                                         static_cast<const uint32_t*>(quorSurfacePixels(surface)) + 400);
    int failed = 0;
    for (int64_t failAt = 1; failAt <= 40; failAt++) {
        quorSurfaceClear(surface, 0, 0, 0, 0);
        AllocFaultInjectSet(failAt);
        const uint32_t code = quorDocDraw(handle, surface, 2);
        AllocFaultInjectSet(0);
        EXPECT_TRUE(code == 0 || code == QUOR_ERR_OUT_OF_MEMORY) << failAt << ": " << code;
        if (code != 0) failed++;
        quorSurfaceClear(surface, 0, 0, 0, 0);
        ASSERT_EQ(quorDocDraw(handle, surface, 2), 0u) << failAt;
        const uint32_t* pixels = static_cast<const uint32_t*>(quorSurfacePixels(surface));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels)) << failAt;
    }
    EXPECT_GT(failed, 0);
    quorSurfaceDestroy(surface);
    quorDocDestroy(handle);
}

}  // namespace
