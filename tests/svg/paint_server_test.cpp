// Paint server element base: which servers draw children and which types are servers.
#include "support/document_fixture.h"
#include "svg/paint_server.h"

namespace {

// Checks which paint server elements report that they draw children, and that pattern content
// drawn nowhere else leaves no pixels of its own.
class PaintServerTest : public DocumentFixture {};

TEST_F(PaintServerTest, OnlyPatternsDrawChildren) {
    const uint32_t handle = Create(Svg("<linearGradient id='l'><rect/></linearGradient><radialGradient id='r'/>"
                                       "<pattern id='p'><rect/></pattern><solidColor id='s'/>"));
    Document* document = DocumentOf(handle);
    struct Case {
        const char* id;
        bool drawsChildren;
    };
    // Only the pattern is expected to draw its children; the linear gradient has a rect inside as
    // well and must still answer false.
    const Case cases[] = {{"l", false}, {"r", false}, {"p", true}, {"s", false}};
    for (const Case& c : cases) {
        Element* element = document->FindElementById(c.id);
        ASSERT_NE(element, nullptr) << c.id;
        // Must hold before the static_cast below, which is valid only for paint server elements.
        ASSERT_TRUE(IsPaintServerType(element->Type())) << c.id;
        EXPECT_EQ(element->DrawsChildren(), c.drawsChildren) << c.id;
        // The document has been created but not drawn at this point, so prepared must still be 0.
        EXPECT_EQ(static_cast<PaintServerElement*>(element)->prepared, 0u) << c.id;
    }
    quorDocDestroy(handle);
    // Pattern content is never rendered.
    const std::vector<uint32_t> pixels = Render(Svg("<pattern><rect width='16' height='16'/></pattern>"), 16, 16);
    EXPECT_EQ(pixels[0], 0u);
}

TEST(PaintServerTypes, Table) {
    // Sweeps codes 0 to 99, so types that are not servers are shown to be rejected too.
    for (uint32_t type = 0; type < 100; type++) {
        const bool expected = type == ELEMENT_LINEAR_GRADIENT || type == ELEMENT_PATTERN ||
                              type == ELEMENT_RADIAL_GRADIENT || type == ELEMENT_SOLID_COLOR;
        EXPECT_EQ(IsPaintServerType(static_cast<uint8_t>(type)), expected) << type;
    }
}

}  // namespace
