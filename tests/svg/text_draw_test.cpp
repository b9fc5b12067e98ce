// Text drawing, bounds and clipping: font sizes that draw nothing, fill and stroke in em units,
// the fill rule restored after a stroke-only pass, no non-scaling stroke, opacity layers, and
// glyphs always drawn from the face the layout used.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "support/alloc_sweep.h"
#include "support/text_fixture.h"
#include "svg/element.h"
#include "svg/text_content.h"

namespace {

class TextDrawTest : public TextFixture {
protected:
    void RegisterFonts() override {
        AddFont(RefFont("NotoSans-Regular.ttf"), QUOR_FONT_HINT_SANS_SERIF);
        AddFont(RefFont("NotoSerif-Regular.ttf"), QUOR_FONT_HINT_SERIF);
    }
    std::vector<uint32_t> Draw64(const std::string& body, uint32_t* code = nullptr) {
        return Render(Svg(body, 64, 64), 64, 64, code);
    }
    // Ink columns of a row.
    static uint32_t InkWidth(const std::vector<uint32_t>& pixels, uint32_t y) {
        uint32_t count = 0;
        for (uint32_t x = 0; x < 64; x++) count += Alpha(At(pixels, 64, x, y)) > 127 ? 1u : 0u;
        return count;
    }
};

TEST_F(TextDrawTest, ZeroAndNegativeFontSizesDrawNothing) {
    // With fill, stroke and opacity the layer measures the glyphs first: the stroke width is not
    // divided by a font size of 0 there either.
    for (const char* size : {"0", "-10"}) {
        uint32_t code = 1;
        const std::vector<uint32_t> pixels = Draw64(
            std::string("<text x='4' y='40' font-size='") + size + "' stroke='black' opacity='0.5'>HH</text>", &code);
        EXPECT_EQ(code, 0u) << size;
        EXPECT_EQ(InkCount(pixels), 0u) << size;
    }
}

TEST_F(TextDrawTest, FillIsTheExactColour) {
    // Noto Sans H at 40 px from x = 4: the left stem covers x 8 to 11 from y 12 to 40.
    const std::vector<uint32_t> pixels = Draw64("<text x='4' y='40' font-size='40' fill='#ff0000'>H</text>");
    EXPECT_EQ(At(pixels, 64, 9, 25), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 64, 9, 5), 0u);
    EXPECT_EQ(At(pixels, 64, 9, 45), 0u);
}

TEST_F(TextDrawTest, StrokeWidthIsInUserUnits) {
    // l is one vertical bar: a stroke of width w widens its ink by w whatever the font size.
    auto width = [&](const char* size, const char* stroke) {
        const std::vector<uint32_t> pixels = Draw64(std::string("<text x='20' y='60' font-size='") + size +
                                                    "' stroke='black' stroke-width='" + stroke + "'>l</text>");
        return InkWidth(pixels, 50);
    };
    const uint32_t narrow20 = width("40", "2");
    const uint32_t wide20 = width("40", "6");
    EXPECT_NEAR(static_cast<int>(wide20) - static_cast<int>(narrow20), 4, 1);
    const uint32_t narrow60 = width("60", "2");
    const uint32_t wide60 = width("60", "6");
    EXPECT_NEAR(static_cast<int>(wide60) - static_cast<int>(narrow60), 4, 1);
}

TEST_F(TextDrawTest, FillRuleIsRestoredAfterAStrokeOnlyPass) {
    // The group sets evenodd in the engine; the text's glyphs set their own rule while they
    // draw, and the path after them must fill with the group's rule again: a hole in the middle.
    const std::string ring = "<path d='M 8 8 H 56 V 56 H 8 Z M 20 20 H 44 V 44 H 20 Z'/>";
    const std::vector<uint32_t> pixels = Draw64(
        "<g fill-rule='evenodd'><text x='0' y='6' font-size='6' fill='none' "
        "stroke='black'>ab</text>" +
        ring + "</g>");
    EXPECT_EQ(Alpha(At(pixels, 64, 32, 32)), 0u);
    EXPECT_EQ(Alpha(At(pixels, 64, 12, 32)), 255u);
}

TEST_F(TextDrawTest, NonScalingStrokeIsNotDrawnOnText) {
    const std::string fill = "<text x='4' y='40' font-size='40'>H</text>";
    const std::string both =
        "<text x='4' y='40' font-size='40' stroke='red' stroke-width='4' vector-effect='non-scaling-stroke'>H</text>";
    EXPECT_EQ(Draw64(fill), Draw64(both));
}

TEST_F(TextDrawTest, OpacityLayerCoversTheGlyphs) {
    // Fill and stroke visible with opacity: drawn through a layer sized from the glyph boxes.
    const std::vector<uint32_t> pixels =
        Draw64("<text x='4' y='40' font-size='40' opacity='0.5' fill='#0000ff' stroke='#0000ff'>H</text>");
    EXPECT_NEAR(static_cast<int>(Alpha(At(pixels, 64, 9, 25))), 128, 1);
    EXPECT_EQ(At(pixels, 64, 9, 25) & 0xFFFFFFu, 0x0000FFu);
    // A text of white space only lays out no chunk and draws nothing at all.
    uint32_t code = 1;
    EXPECT_EQ(InkCount(Draw64("<text x='4' y='40' opacity='0.5'>   <tspan> </tspan></text>", &code)), 0u);
    EXPECT_EQ(code, 0u);
}

TEST_F(TextDrawTest, GlyphsAreDrawnFromTheFaceTheLayoutUsed) {
    const uint32_t document =
        Create(Svg("<g id='g' font-family='serif'><text x='4' y='40' font-size='40'>ag</text></g>", 64, 64));
    const uint32_t surface = NewSurface(64, 64);
    ASSERT_EQ(quorDocDraw(document, surface, 2), 0u) << Log();
    const uint32_t* data = static_cast<const uint32_t*>(quorSurfacePixels(surface));
    const std::vector<uint32_t> first(data, data + 64 * 64);
    ASSERT_GT(InkCount(first), 100u);
    // The inherited family changes, the anchor does not: the glyphs laid out with the serif face
    // stay, and they are drawn from that face, not looked up by index in the sans-serif one.
    DocumentOf(document)->FindElementById("g")->Style().SetFontFamily("sans-serif");
    quorSurfaceClear(surface, 0, 0, 0, 0);
    ASSERT_EQ(quorDocDraw(document, surface, 2), 0u) << Log();
    const std::vector<uint32_t> second(data, data + 64 * 64);
    EXPECT_EQ(first, second);
    quorSurfaceDestroy(surface);
    quorDocDestroy(document);
}

TEST_F(TextDrawTest, TwoUsesWithDifferentFamiliesDrawTheGlyphsOfOneLayout) {
    // The first use lays the text out with the serif face; the second reuses that layout (same
    // anchor) and must draw it from the same face, not look its glyph indices up in sans-serif.
    const std::vector<uint32_t> pixels =
        Render(Svg("<defs><text id='t' x='4' y='40' font-size='40'>ag</text></defs>"
                   "<use href='#t' font-family='serif'/><use href='#t' y='64' font-family='sans-serif'/>",
                   64, 128),
               64, 128);
    const std::vector<uint32_t> top(pixels.begin(), pixels.begin() + 64 * 64);
    const std::vector<uint32_t> bottom(pixels.begin() + 64 * 64, pixels.end());
    EXPECT_GT(InkCount(top), 100u);
    EXPECT_EQ(top, bottom);
}

TEST_F(TextDrawTest, TextAsAClipPath) {
    const std::string clip =
        "<clipPath id='c'><text x='4' y='40' font-size='30'>H<tspan transform='translate(30 0)'>"
        "I</tspan></text></clipPath>";
    const std::vector<uint32_t> clipped =
        Draw64(clip + "<rect width='64' height='64' fill='#00ff00' clip-path='url(#c)'/>");
    const std::vector<uint32_t> text =
        Draw64("<text x='4' y='40' font-size='30' fill='#00ff00'>H<tspan>I</tspan></text>");
    // Inside the stem of H, outside the glyphs, and the same ink as the text drawn itself (the
    // tspan's transform is ignored there too).
    EXPECT_EQ(At(clipped, 64, 8, 25), 0xFF00FF00u);
    EXPECT_EQ(At(clipped, 64, 14, 15), 0u);
    EXPECT_EQ(At(clipped, 64, 60, 60), 0u);
    EXPECT_EQ(InkBox(clipped, 64), InkBox(text, 64));
    // A text that pushes no glyph (its font is missing) opens no level: nothing of the element shows.
    const std::vector<uint32_t> none = Draw64(
        "<clipPath id='m'><text x='4' y='40' font-family='Nowhere'>H</text></clipPath>"
        "<rect width='64' height='64' clip-path='url(#m)'/><rect x='60' width='4' height='4'/>");
    EXPECT_EQ(Alpha(At(none, 64, 20, 20)), 0u);
    EXPECT_EQ(Alpha(At(none, 64, 62, 2)), 255u);
}

TEST_F(TextDrawTest, AllocationFailuresEndTheDrawCleanly) {
    const std::string body =
        "<defs><path id='p' d='M 0 60 C 20 40 40 40 64 60'/><clipPath id='c'><text x='0' y='30' font-size='30'>HH"
        "</text></clipPath></defs><text x='2' y='20' font-size='16' fill='red' stroke='blue' opacity='0.5'>Ab"
        "<tspan dy='4' rotate='10'>cd</tspan><textPath href='#p'>ef</textPath></text>"
        "<rect width='64' height='64' clip-path='url(#c)' fill='green'/>";
    // Each run starts from a fresh thread context, so that fonts and glyphs load under the fault.
    const std::vector<uint32_t> expected = Draw64(body);
    ASSERT_GT(InkCount(expected), 100u);
    bool succeeded = false;
    for (int64_t n = 1; n < 5000 && !succeeded; n += 1) {
        quorDone();
        ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
        fonts_.clear();
        RegisterFonts();
        const uint32_t document = Create(Svg(body, 64, 64));
        const uint32_t surface = NewSurface(64, 64);
        if (document == 0 || surface == 0) {
            quorDocDestroy(document);
            quorSurfaceDestroy(surface);
            continue;
        }
        AllocFaultInjectSet(n);
        const uint32_t code = quorDocDraw(document, surface, 2);
        AllocFaultInjectSet(0);
        ASSERT_TRUE(code == 0 || code == QUOR_ERR_OUT_OF_MEMORY) << n << " " << code;
        if (code == 0) {
            const uint32_t* data = static_cast<const uint32_t*>(quorSurfacePixels(surface));
            EXPECT_EQ(std::vector<uint32_t>(data, data + 64 * 64), expected) << n;
            succeeded = true;
        } else {
            // The next draw of the same document recovers.
            quorSurfaceClear(surface, 0, 0, 0, 0);
            ASSERT_EQ(quorDocDraw(document, surface, 2), 0u) << n;
            const uint32_t* data = static_cast<const uint32_t*>(quorSurfacePixels(surface));
            EXPECT_EQ(std::vector<uint32_t>(data, data + 64 * 64), expected) << n;
        }
        quorSurfaceDestroy(surface);
        quorDocDestroy(document);
    }
    EXPECT_TRUE(succeeded);
}

TEST_F(TextDrawTest, ThreadsLoadTheirOwnFontsAndDrawTheSame) {
    const std::string body = Svg("<text x='2' y='30' font-size='24'>Thread<tspan fill='red'>s</tspan></text>", 64, 40);
    const std::vector<uint32_t> expected = Render(body, 64, 40);
    ASSERT_GT(InkCount(expected), 100u);
    std::vector<std::vector<uint32_t>> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; i++) {
                const uint32_t document = quorDocCreate(body.c_str());
                const uint32_t surface = quorSurfaceCreate(64, 40);
                quorSurfaceClear(surface, 0, 0, 0, 0);
                if (quorDocDraw(document, surface, 2) == 0) {
                    const uint32_t* data = static_cast<const uint32_t*>(quorSurfacePixels(surface));
                    results[t].assign(data, data + 64 * 40);
                }
                quorSurfaceDestroy(surface);
                quorDocDestroy(document);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::vector<uint32_t>& result : results) EXPECT_EQ(result, expected);
}


// ---- A font whose glyphs fail to load part-way -----------------------------------------------

// The font's bytes with the outline of the glyph of one character broken: its contour count is
// one FreeType refuses (an invalid outline), the rest of the font untouched. Empty when the
// font is missing or has no such simple glyph.
std::vector<uint8_t> WithBrokenGlyph(std::vector<uint8_t> bytes, uint32_t character) {
    if (bytes.size() < 12) return {};
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_UInt glyph = 0;
    if (FT_Init_FreeType(&library) == 0) {
        if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0) {
            glyph = FT_Get_Char_Index(face, character);
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    auto u16 = [&bytes](size_t at) { return static_cast<uint32_t>(bytes[at] << 8 | bytes[at + 1]); };
    auto u32 = [&u16](size_t at) { return u16(at) << 16 | u16(at + 2); };
    size_t head = 0, loca = 0, glyf = 0;
    for (uint32_t i = 0; i < u16(4); ++i) {
        const size_t record = 12 + 16 * static_cast<size_t>(i);
        const uint32_t tag = u32(record);
        if (tag == 0x68656164u) head = u32(record + 8);  // 'head'
        if (tag == 0x6C6F6361u) loca = u32(record + 8);  // 'loca'
        if (tag == 0x676C7966u) glyf = u32(record + 8);  // 'glyf'
    }
    if (glyph == 0 || head == 0 || loca == 0 || glyf == 0) return {};
    const bool longOffsets = u16(head + 50) != 0;
    const size_t at = glyf + (longOffsets ? u32(loca + 4 * glyph) : 2 * u16(loca + 2 * glyph));
    if (at + 2 > bytes.size() || (bytes[at] & 0x80) != 0) return {};  // a composite glyph
    bytes[at] = 0x7F;
    bytes[at + 1] = 0xFF;
    return bytes;
}

class BrokenGlyphTest : public TextFixture {
protected:
    void RegisterFonts() override {
        FontRegistration registration;
        registration.id = "broken W";
        registration.bytes = WithBrokenGlyph(FontFile(RefFont("NotoSans-Regular.ttf")), 'W');
        registration.hints = QUOR_FONT_HINT_SANS_SERIF;
        if (registration.bytes.empty()) {
            missingFont_ = true;
            return;
        }
        ASSERT_EQ(AddBytes(registration), 0u);
    }
};

// Glyphs convert one by one as text is laid out: a text whose W cannot be loaded fails with
// FreeType's error (10) every time it is drawn, after A was converted and before V was, and
// leaves no engine path behind (the objects in use after drawing the good text again are those
// after its first draw); text without the W draws the same before and after.
TEST_F(BrokenGlyphTest, AGlyphThatFailsToLoadFailsItsTextEveryTimeAndSparesTheOthers) {
    const std::string good = Svg("<text x='2' y='30' font-size='24'>AV</text>", 64, 40);
    const std::string broken = Svg("<text x='2' y='30' font-size='24'>AWV</text><rect width='8' height='8'/>", 64, 40);
    const std::vector<uint32_t> before = Render(good, 64, 40);
    ASSERT_GT(InkCount(before), 100u);
    const int64_t objects = LiveObjects();
    for (int i = 0; i < 2; ++i) {
        uint32_t code = 0;
        const std::vector<uint32_t> pixels = Render(broken, 64, 40, &code);
        EXPECT_EQ(code, QUOR_ERR_GENERIC) << i;
        // The draw stops at the text: the rectangle after it is not drawn.
        EXPECT_EQ(Alpha(At(pixels, 64, 1, 1)), 0u) << i;
    }
    EXPECT_EQ(Render(good, 64, 40), before);
    EXPECT_EQ(LiveObjects(), objects);
}

}  // namespace
