// Pattern and solidColor through the public interface: opaque white for a tile of at least one
// device pixel, href inheritance, empty tiles, negative sizes, objectBoundingBox tiles under
// scaling, and the paint of the previous element never reused.
#include <string>
#include <vector>

#include "support/document_fixture.h"
#include "svg/pattern.h"

namespace {

const uint32_t kWhite = 0xFFFFFFFFu;

class PatternTest : public DocumentFixture {
protected:
    uint32_t FillPixel(const std::string& defs, const std::string& rect = "width='4' height='4'",
                       uint32_t* code = nullptr) {
        const std::vector<uint32_t> pixels =
            Render(Svg("<defs>" + defs + "</defs><rect " + rect + " fill='url(#p)'/>", 4, 4), 4, 4, code);
        return pixels.empty() ? 0xDEADBEEFu : pixels[0];
    }
};

TEST_F(PatternTest, PaintsOpaqueWhiteOrNothing) {
    struct Case {
        std::string defs;
        uint32_t expected;
    };
    const Case cases[] = {
        {"<pattern id='p' patternUnits='userSpaceOnUse' width='10' height='10'><rect/></pattern>", kWhite},
        {"<pattern id='p' patternUnits='userSpaceOnUse' width='10' height='10'/>", 0u},
        {"<pattern id='p' patternUnits='userSpaceOnUse' width='0' height='10'><rect/></pattern>", 0u},
        // Everything from the referenced pattern.
        {"<pattern id='q' patternUnits='userSpaceOnUse' width='10' height='10'><rect/></pattern>"
         "<pattern id='p' href='#q'/>",
         kWhite},
        // All attributes of its own except the children: the chain is not followed.
        {"<pattern id='q'><rect/></pattern><pattern id='p' href='#q' patternUnits='userSpaceOnUse' "
         "patternContentUnits='userSpaceOnUse' x='0' y='0' width='10' height='10' preserveAspectRatio='none' "
         "patternTransform='scale(1)'/>",
         0u},
        // Cycles and references to other kinds end quietly.
        {"<pattern id='p' href='#q'/><pattern id='q' href='#p'/>", 0u},
        {"<linearGradient id='g'><stop/></linearGradient><pattern id='p' href='#g' width='1' height='1'/>", 0u},
    };
    for (const Case& c : cases) {
        ClearLog();
        uint32_t code = 99;
        EXPECT_EQ(FillPixel(c.defs, "width='4' height='4'", &code), c.expected) << c.defs;
        EXPECT_EQ(code, 0u) << c.defs;
        EXPECT_EQ(LogCount("[E]"), 0) << c.defs;
    }
    // Fill opacity applies to the white.
    const std::vector<uint32_t> pixels =
        Render(Svg("<defs><pattern id='p' width='1' height='1'><rect/></pattern></defs>"
                   "<rect width='4' height='4' fill='url(#p)' fill-opacity='0.5'/>",
                   4, 4),
               4, 4);
    EXPECT_NEAR(static_cast<int>(pixels[0] >> 24), 128, 1);
}

TEST_F(PatternTest, TileSizeInDevicePixels) {
    // Half by half of a 100 x 40 box is a 50 x 20 tile; under a scale of 0.01 the height rounds
    // to 0 device pixels and nothing is painted. Under 0.04 it is 2 by 0.8, which rounds to 1.
    const std::string pattern = "<pattern id='p' width='0.5' height='50%'><rect/></pattern>";
    EXPECT_EQ(FillPixel(pattern, "width='100' height='40' transform='scale(0.01)'"), 0u);
    const std::vector<uint32_t> pixels =
        Render(Svg("<defs>" + pattern + "</defs><rect width='100' height='100' transform='scale(0.04)' fill='url(#p)'/>",
                   4, 4),
               4, 4);
    EXPECT_EQ(pixels[0], kWhite);
}

TEST_F(PatternTest, NegativeSizeAndMissingBox) {
    ClearLog();
    uint32_t code = 99;
    FillPixel("<pattern id='p' width='-1' height='1'><rect/></pattern>", "width='4' height='4'", &code);
    EXPECT_EQ(code, 6u);
    EXPECT_EQ(LogCount("[E] <pattern> \"p\" has a negative width / height"), 1);
    // objectBoundingBox on a line: fallback or error.
    const std::string defs = "<defs><pattern id='p' width='1' height='1'><rect/></pattern></defs>";
    std::vector<uint32_t> pixels =
        Render(Svg(defs + "<line x1='2' y1='0' x2='2' y2='4' stroke-width='2' stroke='url(#p) lime'/>", 4, 4), 4, 4);
    EXPECT_EQ(pixels[1], 0xFF00FF00u);
    ClearLog();
    pixels = Render(Svg(defs + "<line x1='2' y1='0' x2='2' y2='4' stroke-width='2' stroke='url(#p)'/>", 4, 4), 4, 4, &code);
    EXPECT_EQ(code, 6u);
    EXPECT_EQ(LogCount("[E] <pattern> \"p\" with 'objectBoundingBox' applied on an element without a bounding box"), 1);
}

TEST_F(PatternTest, FirstUseMakesItsOwnPaintCurrent) {
    // The red rect leaves the document's fill paint red; the pattern's first use creates its
    // paint and must also make it current, or the second rect would be painted red.
    const std::vector<uint32_t> pixels =
        Render(Svg("<defs><pattern id='p' width='1' height='1'><rect/></pattern></defs>"
                   "<rect width='2' height='4' fill='red'/><rect x='2' width='2' height='4' fill='url(#p)'/>",
                   4, 4),
               4, 4);
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels[3], kWhite);
}

TEST_F(PatternTest, SolidColor) {
    std::vector<uint32_t> pixels =
        Render(Svg("<defs><solidColor id='s' solid-color='red' solid-opacity='0.5'/></defs>"
                   "<rect width='4' height='4' fill='url(#s)'/>",
                   4, 4),
               4, 4);
    EXPECT_EQ(pixels[0] & 0x00FFFFFFu, 0x00FF0000u);
    EXPECT_NEAR(static_cast<int>(pixels[0] >> 24), 128, 1);
    pixels = Render(Svg("<defs><solidColor id='s'/></defs><rect width='4' height='4' stroke='url(#s)' fill='none' "
                        "stroke-width='4'/>",
                        4, 4),
                    4, 4);
    EXPECT_EQ(pixels[5], 0xFF000000u);
}

}  // namespace
