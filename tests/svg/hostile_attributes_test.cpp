// Hostile numbers in every numeric attribute, and very large inputs: each document loads and
// draws at the three qualities with its documented code and the pixels the library's rules
// give (nothing drawn, the whole surface covered, or exactly what a plain document draws).
#include <stdint.h>
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/document_fixture.h"

namespace {

const uint32_t kSize = 20;
const uint32_t kGreen = 0xFF00FF00u;

enum Expect { NOTHING, FULL, SAME };

// One attribute template ('$' stands for each value of the list), what the values give and,
// for SAME, the plain document whose pixels they must equal.
struct Case {
    const char* body;
    const char* values;  // blank-separated
    uint32_t code;
    Expect expect;
    const char* reference;
};

// The body with every '$' replaced by the value.
std::string Substitute(std::string text, const std::string& value) {
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + value.size())) {
        text.replace(at, 1, value);
    }
    return text;
}

std::vector<std::string> Words(const char* list) {
    std::vector<std::string> words;
    std::istringstream stream(list);
    std::string word;
    while (stream >> word) words.push_back(word);
    return words;
}

class HostileAttributesTest : public DocumentFixture {
protected:
    // A 20 x 20 document with a 0 0 20 20 viewBox (or the root attributes given).
    static std::string Document20(const std::string& body, const std::string& root = "viewBox='0 0 20 20'") {
        return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='20' "
               "height='20' " +
               root + ">" + body + "</svg>";
    }

    // Renders at the three qualities; codes[q] receives each draw's code.
    std::vector<std::vector<uint32_t>> RenderAll(const std::string& text, uint32_t codes[3]) {
        std::vector<std::vector<uint32_t>> all;
        for (uint32_t quality = 0; quality < 3; quality++) {
            all.push_back(Render(text, kSize, kSize, &codes[quality], quality));
        }
        return all;
    }

    void Check(const Case& c, const std::string& rootTemplate) {
        for (const std::string& value : Words(c.values)) {
            const std::string root = rootTemplate.empty() ? "viewBox='0 0 20 20'" : Substitute(rootTemplate, value);
            const std::string text = Document20(Substitute(c.body, value), root);
            uint32_t codes[3] = {99, 99, 99};
            const auto pixels = RenderAll(text, codes);
            std::vector<std::vector<uint32_t>> expected;
            if (c.expect == SAME) {
                uint32_t referenceCodes[3];
                expected = RenderAll(Document20(c.reference), referenceCodes);
            }
            for (uint32_t quality = 0; quality < 3; quality++) {
                const std::string where = text + " at quality " + std::to_string(quality);
                EXPECT_EQ(codes[quality], c.code) << where;
                ASSERT_EQ(pixels[quality].size(), static_cast<size_t>(kSize * kSize)) << where;
                if (c.expect == SAME) {
                    EXPECT_EQ(pixels[quality], expected[quality]) << where << " against " << c.reference;
                    continue;
                }
                const uint32_t want = c.expect == FULL ? kGreen : 0u;
                uint32_t wrong = 0;
                for (uint32_t pixel : pixels[quality]) wrong += pixel != want ? 1 : 0;
                EXPECT_EQ(wrong, 0u) << where;
            }
        }
    }
};

// Values that are not numbers at all ("NaN", "inf", "-inf") are parsed as no number: a length
// keeps its default, a transform item or a list ends there. Numbers beyond the float range are
// clamped to +-3.4e38 (1e300 acts as 1e38), and negative sizes are errors (6).
const char kRect[] = "<rect x='5' y='5' width='10' height='10' fill='#0f0'/>";
const Case kShapeCases[] = {
    {"<rect x='$' y='5' width='10' height='10' fill='#0f0'/>", "1e38 -1e38 1e300", 0, NOTHING, nullptr},
    {"<rect x='$' y='5' width='10' height='10' fill='#0f0'/>", "NaN inf -inf 0 1e-300", 0, SAME,
     "<rect y='5' width='10' height='10' fill='#0f0'/>"},
    {"<rect x='5' y='5' width='$' height='10' fill='#0f0'/>", "0 NaN inf -inf 1e-300", 0, NOTHING, nullptr},
    {"<rect x='5' y='5' width='$' height='10' fill='#0f0'/>", "-1 -1e38", QUOR_ERR_INVALID_SVG, NOTHING, nullptr},
    {"<rect x='5' y='5' width='$' height='10' fill='#0f0'/>", "1e38 1e300", 0, SAME,
     "<rect x='5' y='5' width='15' height='10' fill='#0f0'/>"},
    {"<rect x='5' y='5' width='10' height='$' fill='#0f0'/>", "-1 -1e38", QUOR_ERR_INVALID_SVG, NOTHING, nullptr},
    {"<rect x='5' y='5' width='10' height='$' fill='#0f0'/>", "1e38 1e300", 0, SAME,
     "<rect x='5' y='5' width='10' height='15' fill='#0f0'/>"},
    {"<rect x='5' y='5' width='10' height='10' rx='$' fill='#0f0'/>", "-1 -1e38", QUOR_ERR_INVALID_SVG, NOTHING,
     nullptr},
    {"<rect x='5' y='5' width='10' height='10' ry='$' fill='#0f0'/>", "-1 -1e38", QUOR_ERR_INVALID_SVG, NOTHING,
     nullptr},
    // Radii beyond half the side are clamped to it.
    {"<rect x='5' y='5' width='10' height='10' rx='$' fill='#0f0'/>", "1e38 1e300", 0, SAME,
     "<rect x='5' y='5' width='10' height='10' rx='5' fill='#0f0'/>"},
    {"<rect x='5' y='5' width='10' height='10' ry='$' fill='#0f0'/>", "0 NaN inf -inf 1e-300", 0, SAME, kRect},
    {"<circle cx='10' cy='10' r='$' fill='#0f0'/>", "0 NaN inf -inf 1e-300", 0, NOTHING, nullptr},
    {"<circle cx='10' cy='10' r='$' fill='#0f0'/>", "-1 -1e38", QUOR_ERR_INVALID_SVG, NOTHING, nullptr},
    {"<circle cx='10' cy='10' r='$' fill='#0f0'/>", "1e38 1e300", 0, FULL, nullptr},
    {"<circle cx='$' cy='$' r='5' fill='#0f0'/>", "1e38 -1e38 1e300", 0, NOTHING, nullptr},
    {"<ellipse cx='10' cy='10' rx='$' ry='$' fill='#0f0'/>", "1e38 1e300", 0, FULL, nullptr},
    {"<ellipse cx='10' cy='10' rx='5' ry='$' fill='#0f0'/>", "-1 -1e38", QUOR_ERR_INVALID_SVG, NOTHING, nullptr},
    {"<ellipse cx='10' cy='10' rx='$' ry='5' fill='#0f0'/>", "0 NaN", 0, NOTHING, nullptr},
    {"<line x1='5' y1='10' x2='$' y2='10' stroke='#0f0' stroke-width='4'/>", "NaN inf -inf 1e-300", 0, SAME,
     "<line x1='5' y1='10' x2='0' y2='10' stroke='#0f0' stroke-width='4'/>"},
    // Path data stops at the first number it cannot read: nothing complete is left to fill.
    {"<path d='M5 5 L$ 5 L15 15 Z' fill='#0f0'/>", "NaN inf -inf", 0, NOTHING, nullptr},
    {"<path d='M-1e38 -1e38 L$ -1e38 L$ $ L-1e38 $ Z' fill='#0f0'/>", "1e38 1e300", 0, FULL, nullptr},
    {"<polygon points='5,5 15,5 $,15' fill='#0f0'/>", "1e38 -1e38 NaN inf", 0, NOTHING, nullptr},
    {"<polygon points='-1e38,-1e38 $,-1e38 $,$ -1e38,$' fill='#0f0'/>", "1e38 1e300", 0, FULL, nullptr},
    {"<path d='M5 5 A $ 5 0 0 1 15 15 Z' fill='#0f0'/>", "0 NaN inf", 0, NOTHING, nullptr},
    {"<path d='M5 5 A $ 5 0 0 1 15 15 Z' fill='#0f0'/>", "-1", 0, SAME,
     "<path d='M5 5 A 1 5 0 0 1 15 15 Z' fill='#0f0'/>"},
};

const Case kStrokeCases[] = {
    {"<rect x='5' y='5' width='10' height='10' fill='none' stroke='#0f0' stroke-width='$'/>",
     "0 -1 -1e38 1e-300", 0, NOTHING, nullptr},
    {"<rect x='5' y='5' width='10' height='10' fill='none' stroke='#0f0' stroke-width='$'/>", "1e38 1e300", 0,
     FULL, nullptr},
    {"<rect x='5' y='5' width='10' height='10' fill='none' stroke='#0f0' stroke-width='$'/>", "NaN inf -inf", 0,
     SAME, "<rect x='5' y='5' width='10' height='10' fill='none' stroke='#0f0'/>"},
    {"<polyline points='2,18 10,2 18,18' fill='none' stroke='#0f0' stroke-width='2' stroke-miterlimit='$'/>",
     "0 -1 1e38 -1e38 1e300 NaN inf", 0, SAME,
     "<polyline points='2,18 10,2 18,18' fill='none' stroke='#0f0' stroke-width='2'/>"},
    {"<line x1='2' y1='10' x2='18' y2='10' stroke='#0f0' stroke-width='4' stroke-dasharray='3 2' "
     "stroke-dashoffset='$'/>",
     "1e38 -1e38 1e300 NaN inf 1e-300", 0, SAME,
     "<line x1='2' y1='10' x2='18' y2='10' stroke='#0f0' stroke-width='4' stroke-dasharray='3 2'/>"},
    // A negative or unreadable entry makes the stroke solid; a huge gap leaves the first dash.
    {"<line x1='2' y1='10' x2='18' y2='10' stroke='#0f0' stroke-width='4' stroke-dasharray='3 $'/>",
     "-1 -1e38 NaN inf", 0, SAME, "<line x1='2' y1='10' x2='18' y2='10' stroke='#0f0' stroke-width='4'/>"},
    {"<line x1='2' y1='10' x2='18' y2='10' stroke='#0f0' stroke-width='4' stroke-dasharray='3 $'/>",
     "1e38 1e300", 0, SAME, "<line x1='2' y1='10' x2='5' y2='10' stroke='#0f0' stroke-width='4'/>"},
    {"<path d='M5 5 h10 v10 h-10 z' fill='none' stroke='#0f0' stroke-width='2' stroke-dasharray='$'/>",
     "0 -1 1e38 -1e38 1e300 NaN inf", 0, SAME,
     "<path d='M5 5 h10 v10 h-10 z' fill='none' stroke='#0f0' stroke-width='2'/>"},
};

// Opacities are clamped to [0, 1]; an unreadable one keeps its default of 1.
const Case kOpacityCases[] = {
    {"<rect x='5' y='5' width='10' height='10' fill='#0f0' opacity='$'/>", "0 -1 -1e38 1e-300", 0, NOTHING,
     nullptr},
    {"<rect x='5' y='5' width='10' height='10' fill='#0f0' opacity='$'/>", "1e38 1e300 NaN inf", 0, SAME, kRect},
    {"<rect x='5' y='5' width='10' height='10' fill='#0f0' fill-opacity='$'/>", "0 -1 -1e38", 0, NOTHING,
     nullptr},
    {"<rect x='5' y='5' width='10' height='10' fill='#0f0' fill-opacity='$'/>", "1e38 NaN -inf", 0, SAME, kRect},
    {"<rect x='5' y='5' width='10' height='10' fill='none' stroke='#0f0' stroke-opacity='$'/>", "0 -1 -1e38", 0,
     NOTHING, nullptr},
    {"<g opacity='$'><rect x='5' y='5' width='10' height='10' fill='#0f0'/><rect x='8' width='4' height='20' "
     "fill='#00f'/></g>",
     "0 -1 -1e38", 0, NOTHING, nullptr},
    {"<g opacity='$'><rect x='5' y='5' width='10' height='10' fill='#0f0'/><rect x='8' width='4' height='20' "
     "fill='#00f'/></g>",
     "1e38 1e300 NaN", 0, SAME,
     "<rect x='5' y='5' width='10' height='10' fill='#0f0'/><rect x='8' width='4' height='20' fill='#00f'/>"},
};

// Font sizes (through em lengths), viewports, viewBoxes, paint servers, filters, use and
// transform lists.
const Case kOtherCases[] = {
    {"<rect x='5' y='5' width='1em' height='1em' fill='#0f0' font-size='$'/>", "0 1e-300", 0, NOTHING, nullptr},
    {"<rect x='5' y='5' width='1em' height='1em' fill='#0f0' font-size='$'/>", "1e38 1e300 NaN inf", 0, SAME,
     "<rect x='5' y='5' width='15' height='15' fill='#0f0'/>"},
    // A negative font size makes a negative em length: a negative size, as when written.
    {"<rect x='5' y='5' width='1em' height='1em' fill='#0f0' font-size='$'/>", "-1 -1e38", QUOR_ERR_INVALID_SVG,
     NOTHING, nullptr},
    {"<circle cx='10' cy='10' r='1em' fill='#0f0' font-size='$'/>", "-1 -1e38", QUOR_ERR_INVALID_SVG, NOTHING,
     nullptr},
    {"<svg x='5' y='5' width='$' height='10' viewBox='0 0 1 1'><rect width='1' height='1' fill='#0f0'/></svg>",
     "0 -1 1e38 -1e38 1e300 1e-300", 0, NOTHING, nullptr},
    {"<svg x='$' y='$' width='10' height='10'><rect width='10' height='10' fill='#0f0'/></svg>",
     "1e38 -1e38 1e300", 0, NOTHING, nullptr},
    {"<linearGradient id='g' x1='$' x2='$'><stop offset='$' stop-color='#0f0'/><stop offset='1' "
     "stop-color='#0f0'/></linearGradient><rect width='20' height='20' fill='url(#g)'/>",
     "0 -1 1e38 -1e38 1e300 NaN inf", 0, FULL, nullptr},
    {"<radialGradient id='g' r='$'><stop offset='0' stop-color='#0f0'/><stop offset='1' "
     "stop-color='#0f0'/></radialGradient><rect width='20' height='20' fill='url(#g)'/>",
     "0 1e38 1e300 NaN inf", 0, FULL, nullptr},
    {"<radialGradient id='g' r='$'><stop offset='0' stop-color='#0f0'/></radialGradient>"
     "<rect width='20' height='20' fill='url(#g)'/>",
     "-1 -1e38", QUOR_ERR_INVALID_SVG, NOTHING, nullptr},
    {"<radialGradient id='g' cx='$' cy='$' fx='$' fy='$'><stop offset='0' stop-color='#0f0'/><stop offset='1' "
     "stop-color='#0f0'/></radialGradient><rect width='20' height='20' fill='url(#g)'/>",
     "0 -1 1e38 -1e38 1e300 NaN", 0, FULL, nullptr},
    {"<pattern id='p' patternUnits='userSpaceOnUse' width='$' height='4'><rect width='2' height='2' "
     "fill='#0f0'/></pattern><rect width='20' height='20' fill='url(#p)'/>",
     "0 NaN inf 1e-300", 0, NOTHING, nullptr},
    {"<pattern id='p' patternUnits='userSpaceOnUse' width='4' height='$'><rect width='2' height='2' "
     "fill='#0f0'/></pattern><rect width='20' height='20' fill='url(#p)'/>",
     "-1 -1e38", QUOR_ERR_INVALID_SVG, NOTHING, nullptr},
    // This edition paints a pattern it does not draw as white.
    {"<pattern id='p' patternUnits='userSpaceOnUse' x='$' y='$' width='4' height='4'><rect width='4' height='4' "
     "fill='#0f0'/></pattern><rect width='20' height='20' fill='url(#p)'/>",
     "0 -1 1e38 -1e38 1e300 NaN", 0, SAME, "<rect width='20' height='20' fill='#fff'/>"},
    {"<pattern id='p' patternUnits='userSpaceOnUse' width='$' height='$'><rect width='2' height='2' "
     "fill='#0f0'/></pattern><rect width='20' height='20' fill='url(#p)'/>",
     "1e38 1e300", 0, SAME, "<rect width='20' height='20' fill='#fff'/>"},
    // Filters are not drawn by this edition: the element draws as without one.
    {"<filter id='f'><feGaussianBlur stdDeviation='$'/></filter><rect x='5' y='5' width='10' height='10' "
     "fill='#0f0' filter='url(#f)'/>",
     "0 -1 1e38 -1e38 1e300 NaN inf", 0, SAME, kRect},
    {"<rect id='r' width='4' height='4' fill='#0f0'/><use xlink:href='#r' x='$' y='$'/>", "1e38 -1e38 1e300",
     0, SAME, "<rect width='4' height='4' fill='#0f0'/>"},
    {"<rect x='5' y='5' width='10' height='10' fill='#0f0' transform='scale($)'/>", "0 -1 1e38 -1e38 1e300", 0,
     NOTHING, nullptr},
    {"<rect x='5' y='5' width='10' height='10' fill='#0f0' transform='translate($)'/>", "1e38 -1e38 1e300", 0,
     NOTHING, nullptr},
    {"<rect x='5' y='5' width='10' height='10' fill='#0f0' transform='translate($) scale(2)'/>", "NaN inf", 0,
     SAME, kRect},
    {"<rect x='5' y='5' width='10' height='10' fill='#0f0' transform='rotate($ 10 10)'/>", "0 NaN inf -inf", 0,
     SAME, kRect},
    {"<rect x='5' y='5' width='10' height='10' fill='#0f0' transform='matrix($ 0 0 $ 0 0)'/>",
     "0 1e38 -1e38 1e300", 0, NOTHING, nullptr},
};

TEST_F(HostileAttributesTest, ShapeGeometry) {
    for (const Case& c : kShapeCases) Check(c, "");
}

TEST_F(HostileAttributesTest, StrokeProperties) {
    for (const Case& c : kStrokeCases) Check(c, "");
}

TEST_F(HostileAttributesTest, Opacities) {
    for (const Case& c : kOpacityCases) Check(c, "");
}

TEST_F(HostileAttributesTest, FontSizesViewportsPaintServersAndTransforms) {
    for (const Case& c : kOtherCases) Check(c, "");
}

// A viewBox with a part of 0, negative, huge or unreadable has no area to show (an unreadable
// part reads as 0): nothing is drawn and the draw succeeds.
TEST_F(HostileAttributesTest, RootViewBoxParts) {
    const Case widths = {kRect, "0 -1 1e38 -1e38 1e300 NaN inf", 0, NOTHING, nullptr};
    Check(widths, "viewBox='0 0 $ 20'");
    const Case heights = {kRect, "0 -1 1e38 1e300 NaN", 0, NOTHING, nullptr};
    Check(heights, "viewBox='0 0 20 $'");
    const Case origins = {kRect, "1e38 -1e38 1e300 NaN inf", 0, NOTHING, nullptr};
    Check(origins, "viewBox='$ 0 20 20'");
}

// A million path segments (a square traced in steps of 1/4096) fill exactly the square.
TEST_F(HostileAttributesTest, MillionSegmentPathFills) {
    const int steps = 64 * 4096;
    std::string d = "M4 4";
    d.reserve(static_cast<size_t>(steps) * 4 * 16 + 64);
    const char* sides[4] = {"h.000244140625", "v.000244140625", "h-.000244140625", "v-.000244140625"};
    for (const char* side : sides) {
        for (int i = 0; i < steps; i++) d += side;
    }
    d += "z";
    const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='72' height='72'><path d='" + d +
                             "' fill='#0f0'/></svg>";
    for (uint32_t quality = 0; quality < 3; quality++) {
        uint32_t code = 99;
        const std::vector<uint32_t> pixels = Render(text, 72, 72, &code, quality);
        ASSERT_EQ(code, 0u) << "quality " << quality << ": " << Log();
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < 72; y++) {
            for (uint32_t x = 0; x < 72; x++) {
                const bool inside = x >= 4 && x < 68 && y >= 4 && y < 68;
                wrong += At(pixels, 72, x, y) != (inside ? kGreen : 0u) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0u) << "quality " << quality;
    }
}

// Documents of many elements: a million, most of them empty groups, and 100,000 small
// rectangles (each a path of its own, so handles, pools and recovery work through 3,125 blocks)
// both cover the surface exactly. The rectangles are drawn at every quality (each render a new
// document in a table the one before left to be reused); the million once, at BETTER quality.
TEST_F(HostileAttributesTest, DocumentsOfManyElements) {
    struct ManyCase {
        uint32_t emptyGroupsPerRect;
        uint32_t rectsPerPixel;
        uint32_t firstQuality;
    };
    const ManyCase cases[] = {{2499, 1, 2}, {0, 250, 0}};
    for (const ManyCase& c : cases) {
        std::string body;
        char rect[96];
        for (uint32_t round = 0; round < c.rectsPerPixel; round++) {
            for (uint32_t i = 0; i < kSize * kSize; i++) {
                snprintf(rect, sizeof(rect), "<rect x='%u' y='%u' width='1' height='1' fill='#0f0'/>", i % kSize,
                         i / kSize);
                body += rect;
                for (uint32_t g = 0; g < c.emptyGroupsPerRect; g++) body += "<g/>";
            }
        }
        const std::string text = Document20(body);
        for (uint32_t quality = c.firstQuality; quality < 3; quality++) {
            uint32_t code = 99;
            const std::vector<uint32_t> pixels = Render(text, kSize, kSize, &code, quality);
            EXPECT_EQ(code, 0u) << c.rectsPerPixel << " at quality " << quality;
            uint32_t wrong = 0;
            for (uint32_t pixel : pixels) wrong += pixel != kGreen ? 1 : 0;
            EXPECT_EQ(wrong, 0u) << c.rectsPerPixel << " at quality " << quality;
        }
    }
}

// Very long attribute values are read in one pass each: a 32 MB number in path data, a style
// of a million declarations and a transform list of a million items draw what their short
// equivalents draw.
TEST_F(HostileAttributesTest, HugeAttributeValuesDrawLikeTheirShortForms) {
    const size_t megabytes = 32;
    std::string longNumber = "20." + std::string(megabytes << 20, '0');
    std::string style = "fill:#f00";
    for (int i = 0; i < 1000000; i++) style += ";fill:#0f0";
    std::string transform;
    for (int i = 0; i < 1000000; i++) transform += "translate(1) ";
    struct Pair {
        std::string hostile;
        std::string plain;
    };
    const Pair pairs[] = {
        {"<path d='M0 0 L20 0 L" + longNumber + " 20 Z' fill='#0f0'/>", "<path d='M0 0 L20 0 L20 20 Z' fill='#0f0'/>"},
        {"<rect x='5' y='5' width='10' height='10' style='" + style + "'/>", kRect},
        {"<rect x='-999995' y='5' width='10' height='10' fill='#0f0' transform='" + transform + "'/>", kRect},
    };
    for (const Pair& pair : pairs) {
        uint32_t codes[3];
        uint32_t plainCodes[3];
        const auto hostile = RenderAll(Document20(pair.hostile), codes);
        const auto plain = RenderAll(Document20(pair.plain), plainCodes);
        for (uint32_t quality = 0; quality < 3; quality++) {
            EXPECT_EQ(codes[quality], 0u) << pair.plain;
            EXPECT_EQ(hostile[quality], plain[quality]) << pair.plain << " at quality " << quality;
        }
    }
}

}  // namespace
