// Conditional processing: requiredExtensions, requiredFeatures and systemLanguage.
#include <string.h>

#include <string>

#include "runtime/global_context.h"
#include "support/document_fixture.h"
#include "svg/conditions.h"

namespace {

const char kShape[] = "http://www.w3.org/TR/SVG11/feature#Shape";
const char kText[] = "http://www.w3.org/TR/SVG11/feature#Text";

// Builds settings whose first slots hold the given tags in order. The memset leaves the remaining
// slots as empty strings and keeps a zero after a tag that fills the whole copy length. There is
// no bounds check, so a caller must not pass more tags than there are slots.
LibrarySettings Languages(std::initializer_list<const char*> tags) {
    LibrarySettings settings;
    memset(&settings, 0, sizeof(settings));
    int slot = 0;
    for (const char* tag : tags) strncpy(settings.languages[slot++], tag, LANGUAGE_SLOT_SIZE - 1);
    return settings;
}

// A null argument stands for an absent attribute and passes, as the last line shows with the same
// settings. A present requiredExtensions fails whatever it holds, even when it is empty.
TEST(Conditions, RequiredExtensionsAlwaysFail) {
    const LibrarySettings settings = Languages({"en"});
    EXPECT_FALSE(ConditionsPassFor(nullptr, "", nullptr, &settings));
    EXPECT_FALSE(ConditionsPassFor(nullptr, "http://example.org/ext", nullptr, &settings));
    EXPECT_TRUE(ConditionsPassFor(nullptr, nullptr, nullptr, &settings));
}

TEST(Conditions, RequiredFeatures) {
    const std::string shape = kShape;
    const std::string text = kText;
    struct Case {
        std::string value;
        bool passes;
    };
    // Tokens are separated by white space and must all be supported. A list without tokens fails,
    // and so does a shortened or lengthened name, so a token has to match from end to end.
    const Case cases[] = {
        {shape, true},
        {shape + " " + text, true},
        {"\t" + shape + "\n " + text + " ", true},
        {shape + " http://www.w3.org/TR/SVG11/feature#Filter", false},
        {"http://www.w3.org/TR/SVG11/feature#Sha", false},
        {shape + "x", false},
        {"org.w3c.svg.static", true},
        {"org.w3c.svg", true},
        {"http://www.w3.org/TR/SVG11/feature#SVG-static", true},
        {"http://www.w3.org/TR/SVG11/feature#Extensibility", true},
        {"", false},
        {"  \t ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConditionsPassFor(c.value.c_str(), nullptr, nullptr, nullptr), c.passes) << "'" << c.value << "'";
    }
}

// EN and en-US pass but EN-us does not, so letter case matters in front of a hyphen. e, itx and
// english pass, so a match on a prefix is enough in either direction, and -x passes with nothing
// before its hyphen.
TEST(Conditions, SystemLanguage) {
    const LibrarySettings settings = Languages({"en", "it"});
    struct Case {
        const char* value;
        bool passes;
    };
    const Case cases[] = {
        {"fr, it", true}, {"fr", false},   {"EN", true},   {"en-US", true}, {"EN-us", false},
        {"english", true}, {"-x", true},   {"", false},    {" , ", false},  {"de,fr,\tit", true},
        {"e", true},      {"IT", true},    {"i-t", true},  {"itx", true},   {"ja", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ConditionsPassFor(nullptr, nullptr, c.value, &settings), c.passes) << c.value;
}

// A value with nothing before its hyphen passes when there is a language to match it with; here
// there is none, so even that fails. Null settings count as no language.
TEST(Conditions, NoPreferredLanguageFailsEverySystemLanguage) {
    const LibrarySettings none = Languages({});
    EXPECT_FALSE(ConditionsPassFor(nullptr, nullptr, "en", &none));
    EXPECT_FALSE(ConditionsPassFor(nullptr, nullptr, "-", &none));
    EXPECT_TRUE(ConditionsPassFor(nullptr, nullptr, nullptr, &none));
    EXPECT_FALSE(ConditionsPassFor(nullptr, nullptr, "en", nullptr));
}

// The first three calls break one condition each and keep the others valid, so a pass needs all
// three at once.
TEST(Conditions, EvaluationOrder) {
    const LibrarySettings settings = Languages({"en"});
    EXPECT_FALSE(ConditionsPassFor(kShape, "", "en", &settings));
    EXPECT_FALSE(ConditionsPassFor("bogus", nullptr, "en", &settings));
    EXPECT_FALSE(ConditionsPassFor(kShape, nullptr, "fr", &settings));
    EXPECT_TRUE(ConditionsPassFor(kShape, nullptr, "en", &settings));
}

TEST(Conditions, SupportedFeatureNeedsTheWholeString) {
    EXPECT_TRUE(IsSupportedFeature(kShape, strlen(kShape)));
    EXPECT_FALSE(IsSupportedFeature(kShape, strlen(kShape) - 1));
    EXPECT_FALSE(IsSupportedFeature("", 0));
}

// Languages can be set only before the first thread context exists, so this fixture sets them
// between quorInit and the first per-thread call.
class ConditionsDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
        ASSERT_EQ(quorLanguageSet("en;it"), 0u);
    }
    void TearDown() override { quorDone(); }

    // Returns the top left pixel after drawing body in a 4 x 4 document; 0 means nothing was
    // painted there, because the surface starts cleared. The pixel is copied out before the
    // surface that owns the memory is destroyed.
    static uint32_t FirstPixel(const std::string& body) {
        const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>" + body + "</svg>";
        const uint32_t document = quorDocCreate(text.c_str());
        const uint32_t surface = quorSurfaceCreate(4, 4);
        quorSurfaceClear(surface, 0, 0, 0, 0);
        EXPECT_EQ(quorDocDraw(document, surface, 2), 0u);
        const uint32_t pixel = static_cast<const uint32_t*>(quorSurfacePixels(surface))[0];
        quorSurfaceDestroy(surface);
        quorDocDestroy(document);
        return pixel;
    }
};

// The default fill is opaque black, so a drawn rect can be told from an empty 0. The last case has
// its condition on the group, which takes the rect inside with it.
TEST_F(ConditionsDrawTest, FailingElementsAreNotDrawn) {
    EXPECT_EQ(FirstPixel("<rect width='4' height='4' systemLanguage='fr'/>"), 0u);
    EXPECT_EQ(FirstPixel("<rect width='4' height='4' systemLanguage='fr,it'/>"), 0xFF000000u);
    EXPECT_EQ(FirstPixel("<g requiredExtensions=''><rect width='4' height='4'/></g>"), 0u);
}

// Green is expected in the first case although blue would pass too, since the choice stops at the
// first match. In the second, desc carries no condition yet is passed over. When no child passes,
// nothing is drawn.
TEST_F(ConditionsDrawTest, SwitchDrawsTheFirstPassingChild) {
    EXPECT_EQ(FirstPixel("<switch><rect width='4' height='4' fill='#ff0000' systemLanguage='fr'/>"
                         "<rect width='4' height='4' fill='#00ff00'/><rect width='4' height='4' fill='#0000ff'/>"
                         "</switch>"),
              0xFF00FF00u);
    EXPECT_EQ(FirstPixel("<switch><desc/><rect width='4' height='4' fill='#ff0000' systemLanguage='de'/>"
                         "<rect width='4' height='4' fill='#00ff00' systemLanguage='en'/>"
                         "<rect width='4' height='4' fill='#0000ff' systemLanguage='en'/></switch>"),
              0xFF00FF00u);
    EXPECT_EQ(FirstPixel("<switch><rect width='4' height='4' systemLanguage='de'/>"
                         "<rect width='4' height='4' systemLanguage='ja'/></switch>"),
              0u);
}

}  // namespace
