// Gradients and stops through the public interface: the first stop's colour, href inheritance
// (stops only from stop children, cycles, long chains, references to other kinds), the
// objectBoundingBox test with its fallback, the radial radius check and the keyword parsers.
#include <string>
#include <vector>

#include "support/document_fixture.h"
#include "svg/gradient.h"

namespace {

class GradientTest : public DocumentFixture {
protected:
    // The top-left pixel of a 4 x 4 rect painted with the given fill.
    uint32_t FillPixel(const std::string& defs, const std::string& fill, uint32_t* code = nullptr) {
        const std::vector<uint32_t> pixels =
            Render(Svg("<defs>" + defs + "</defs><rect width='4' height='4' fill='" + fill + "'/>", 4, 4), 4, 4, code);
        return pixels.empty() ? 0xDEADBEEFu : pixels[0];
    }
};

TEST_F(GradientTest, PaintsTheFirstStopWithItsOpacity) {
    const std::string gradient =
        "<linearGradient id='g'><stop offset='0' stop-color='red' stop-opacity='0.5'/><stop offset='1' stop-color='blue'/>"
        "</linearGradient>";
    const uint32_t pixel = FillPixel(gradient, "url(#g)");
    EXPECT_EQ(pixel & 0x00FFFFFFu, 0x00FF0000u);
    EXPECT_NEAR(static_cast<int>(pixel >> 24), 128, 1);
    // Fill opacity then applies on top.
    const std::vector<uint32_t> pixels = Render(
        Svg("<defs>" + gradient + "</defs><rect width='4' height='4' fill='url(#g)' fill-opacity='0.5'/>", 4, 4), 4, 4);
    EXPECT_NEAR(static_cast<int>(pixels[0] >> 24), 64, 1);
    // A radial gradient the same way; no stop at all leaves the element unpainted.
    EXPECT_EQ(FillPixel("<radialGradient id='g'><stop stop-color='lime'/></radialGradient>", "url(#g)"), 0xFF00FF00u);
    EXPECT_EQ(FillPixel("<linearGradient id='g'/>", "url(#g)"), 0u);
}

TEST_F(GradientTest, StopsAndAttributesInheritAlongHref) {
    const std::string base = "<linearGradient id='a'><stop stop-color='lime'/></linearGradient>";
    struct Case {
        std::string referencing;
        uint32_t expected;
    };
    const Case cases[] = {
        {"<linearGradient id='b' href='#a'/>", 0xFF00FF00u},
        // Children that are not stops neither count as the stop list nor block the inheritance.
        {"<linearGradient id='b' href='#a'><desc>d</desc><title>t</title></linearGradient>", 0xFF00FF00u},
        // With units, spread and transform all given the chain is not followed.
        {"<linearGradient id='b' href='#a' gradientUnits='userSpaceOnUse' spreadMethod='pad' "
         "gradientTransform='scale(1)'/>",
         0u},
        // A chain through a radial gradient.
        {"<radialGradient id='m' href='#a'/><linearGradient id='b' href='#m'/>", 0xFF00FF00u},
        // A reference to a pattern or a missing element is dropped silently.
        {"<pattern id='p'><rect/></pattern><linearGradient id='b' href='#p'/>", 0u},
        {"<linearGradient id='b' href='#nothing'/>", 0u},
        // Own stops win over the referenced ones.
        {"<linearGradient id='b' href='#a'><stop stop-color='blue'/></linearGradient>", 0xFF0000FFu},
    };
    for (const Case& c : cases) {
        ClearLog();
        uint32_t code = 99;
        EXPECT_EQ(FillPixel(base + c.referencing, "url(#b)", &code), c.expected) << c.referencing;
        EXPECT_EQ(code, 0u) << c.referencing;
        EXPECT_EQ(LogCount("[E]"), 0) << c.referencing;
    }
}

TEST_F(GradientTest, CyclesAndLongChainsEnd) {
    // Two gradients naming each other: each walk ends at the one already walked.
    EXPECT_EQ(FillPixel("<linearGradient id='a' href='#b'><stop stop-color='lime'/></linearGradient>"
                        "<linearGradient id='b' href='#a'/>",
                        "url(#b)"),
              0xFF00FF00u);
    EXPECT_EQ(FillPixel("<linearGradient id='a' href='#a'/>", "url(#a)"), 0u);
    // 10,000 gradients, each naming the next, the last with a stop.
    std::string chain;
    for (int i = 0; i < 10000; i++) {
        chain += "<linearGradient id='g" + std::to_string(i) + "' href='#g" + std::to_string(i + 1) + "'/>";
    }
    chain += "<linearGradient id='g10000'><stop stop-color='lime'/></linearGradient>";
    EXPECT_EQ(FillPixel(chain, "url(#g0)"), 0xFF00FF00u);
    // A long cycle.
    chain.clear();
    for (int i = 0; i < 5000; i++) {
        chain += "<radialGradient id='g" + std::to_string(i) + "' href='#g" + std::to_string((i + 1) % 5000) + "'/>";
    }
    uint32_t code = 99;
    EXPECT_EQ(FillPixel(chain, "url(#g0)", &code), 0u);
    EXPECT_EQ(code, 0u);
}

TEST_F(GradientTest, ObjectBoundingBoxNeedsABox) {
    const std::string gradient = "<linearGradient id='g' gradientUnits='objectBoundingBoxes'><stop/></linearGradient>";
    for (const char* stroke : {"url(#g)", "url(#g) red"}) {
        ClearLog();
        uint32_t code = 99;
        const std::vector<uint32_t> pixels =
            Render(Svg("<defs>" + gradient + "</defs><line id='l' x1='2' y1='0' x2='2' y2='4' stroke-width='2' stroke='" +
                           stroke + "'/>",
                       4, 4),
                   4, 4, &code);
        const bool fallback = std::string(stroke).find("red") != std::string::npos;
        EXPECT_EQ(code, fallback ? 0u : 6u) << stroke;
        EXPECT_EQ(pixels[1], fallback ? 0xFFFF0000u : 0u) << stroke;
        EXPECT_EQ(LogCount("[E] <linearGradient> \"g\" with 'objectBoundingBox' applied on the element \"l\" without a "
                           "bounding box"),
                  fallback ? 0 : 1)
            << stroke;
    }
    // In user space the same line is painted.
    const std::vector<uint32_t> pixels =
        Render(Svg("<defs><linearGradient id='g' gradientUnits='userSpaceOnUse'><stop/></linearGradient></defs>"
                   "<line x1='2' y1='0' x2='2' y2='4' stroke-width='2' stroke='url(#g)'/>",
                   4, 4),
               4, 4);
    EXPECT_EQ(pixels[1], 0xFF000000u);
}

TEST_F(GradientTest, NegativeRadiusFailsEveryDraw) {
    for (const char* defs : {"<radialGradient id='g' r='-5'><stop/></radialGradient>",
                             "<radialGradient id='a' r='-5'/><radialGradient id='g' href='#a'><stop/></radialGradient>"}) {
        const uint32_t handle = Create(Svg(std::string("<defs>") + defs + "</defs><rect width='4' height='4' fill='url(#g)'/>"));
        const uint32_t surface = NewSurface(4, 4);
        ClearLog();
        EXPECT_EQ(quorDocDraw(handle, surface, 2), 6u) << defs;
        EXPECT_EQ(quorDocDraw(handle, surface, 2), 6u) << defs;
        EXPECT_EQ(LogCount("[E] <radialGradient> \"g\" has a negative radius"), 2) << defs;
        quorSurfaceDestroy(surface);
        quorDocDestroy(handle);
    }
}

TEST_F(GradientTest, StopOffsetsAndColours) {
    const uint32_t handle = Create(Svg("<linearGradient id='g' color='#00ff00'>"
                                       "<stop id='a' offset='50%' stop-color='currentColor'/>"
                                       "<stop id='b' offset='1.5' stop-color='#123456' stop-opacity='0'/>"
                                       "<stop id='c' offset='-1'/></linearGradient>"));
    Document* document = DocumentOf(handle);
    StopElement* a = static_cast<StopElement*>(document->FindElementById("a"));
    StopElement* b = static_cast<StopElement*>(document->FindElementById("b"));
    StopElement* c = static_cast<StopElement*>(document->FindElementById("c"));
    EXPECT_FLOAT_EQ(a->Offset(), 0.5f);
    EXPECT_FLOAT_EQ(b->Offset(), 1.0f);
    EXPECT_FLOAT_EQ(c->Offset(), 0.0f);
    EXPECT_EQ(a->Color().Value(), 0x00FF00FFu);
    EXPECT_EQ(b->Color().Value(), 0x12345600u);
    EXPECT_EQ(c->Color().Value(), 0x000000FFu);
    quorDocDestroy(handle);
}

}  // namespace
