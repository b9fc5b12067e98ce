// The font signature test and the words of the "Missing font resource" line.
#include "svg/font_match.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include "support/text_fixture.h"
#include "svg/font_face.h"

namespace {

// The size is given apart from the five-byte array, so a row can claim fewer bytes than it holds:
// the same OTTO bytes count as a font with size 5 and not with size 4.
TEST(FontMatchTest, SignaturesNeedFiveBytesAndAKnownTag) {
    struct Case {
        uint8_t bytes[5];
        uint32_t size;
        bool font;
    };
    const Case cases[] = {
        {{0x00, 0x01, 0x00, 0x00, 0}, 5, true},
        {{0x00, 0x02, 0x00, 0x00, 0}, 5, true},
        {{'O', 'T', 'T', 'O', 0}, 5, true},
        {{'t', 'r', 'u', 'e', 0}, 5, true},
        {{'t', 't', 'c', 'f', 0}, 5, true},
        {{'t', 'y', 'p', '1', 0}, 5, true},
        {{'w', 'O', 'F', 'F', 0}, 5, true},
        {{'w', 'O', 'F', '2', 0}, 5, true},
        {{0xA5, 0x6B, 0x62, 0x64, 0}, 5, true},
        {{0xA5, 0x6C, 0x73, 0x74, 0}, 5, true},
        {{'O', 'T', 'T', 'O', 0}, 4, false},  // too short, whatever the bytes
        {{'T', 'Y', 'P', '1', 0}, 5, false},  // the Type 1 tag is lower case
        {{'o', 't', 't', 'o', 0}, 5, false},
        {{0x00, 0x01, 0x00, 0x01, 0}, 5, false},
        {{0x00, 0x00, 0x01, 0x00, 0}, 5, false},
        {{'w', 'O', 'F', '3', 0}, 5, false},
        {{0, 0, 0, 0, 0}, 0, false},
    };
    for (const Case& c : cases) {
        // The bytes are cast to int because a uint8_t would be streamed as a character. std::hex
        // stays in force on the stream, so std::dec has to switch back before the size.
        EXPECT_EQ(IsFontData(c.bytes, c.size), c.font)
            << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]) << " " << int(c.bytes[2]) << " " << int(c.bytes[3])
            << " size " << std::dec << c.size;
    }
    // A size of 100 would pass the length check, so this holds only if the pointer is tested
    // before the first byte is read.
    EXPECT_FALSE(IsFontData(nullptr, 100));
}

TEST(FontMatchTest, WeightWords) {
    const char* const words[] = {"100/thin",     "200/extralight", "300/light",     "400/normal", "500/medium",
                                 "600/semibold", "700/bold",       "800/extrabold", "900/black"};
    // Index i stands for weight (i + 1) * 100: i = 3 asks for 400 and expects "400/normal".
    for (uint16_t i = 0; i < 9; ++i) EXPECT_STREQ(FontWeightName(static_cast<uint16_t>((i + 1) * 100)), words[i]);
    // Weights are not rounded to the nearest word: 450 gives null just as 0 does. 1100 and 65500
    // are multiples of 100 above the table, so dividing by 100 alone is not enough to pick a word.
    for (uint16_t weight : {0, 1, 50, 99, 101, 450, 999, 1000, 1100, 65500}) {
        EXPECT_EQ(FontWeightName(weight), nullptr) << weight;
    }
}

TEST(FontMatchTest, StretchAndStyleWords) {
    const char* const stretches[] = {"ultra condensed", "extra condensed", "condensed",      "semi condensed", "normal",
                                     "semi expanded",   "expanded",        "extra expanded", "ultra expanded"};
    // Stretch values count from 1, so word i belongs to stretch i + 1, and "normal" is 5. Values
    // outside 1 to 9 get "unknown".
    for (uint8_t i = 0; i < 9; ++i) EXPECT_STREQ(FontStretchName(static_cast<uint8_t>(i + 1)), stretches[i]);
    for (uint8_t stretch : {0, 10, 255}) EXPECT_STREQ(FontStretchName(stretch), "unknown") << int(stretch);
    EXPECT_STREQ(FontStyleName(1), "normal");
    EXPECT_STREQ(FontStyleName(2), "oblique");
    EXPECT_STREQ(FontStyleName(3), "italic");
    // Unlike stretch, style has no word for unknown values: whatever is neither 1 nor 2 here reads
    // "italic".
    for (uint8_t style : {0, 4, 255}) EXPECT_STREQ(FontStyleName(style), "italic") << int(style);
}

TEST(FontMatchTest, GenericFamiliesAndNameSimilarity) {
    const struct {
        const char* name;
        uint32_t bit;
    } families[] = {{"serif", 0x1},          {"sans-serif", 0x2},   {"monospace", 0x4}, {"cursive", 0x8},
                    {"fantasy", 0x10},       {"system-ui", 0x20},   {"ui-serif", 0x40}, {"ui-sans-serif", 0x80},
                    {"ui-monospace", 0x100}, {"ui-rounded", 0x200}, {"emoji", 0x400},   {"math", 0x800},
                    {"fangsong", 0x1000},    {"Serif", 0},          {"serif2", 0},      {"", 0}};
    // Each generic family has a bit of its own. The lookup is case-sensitive and takes the whole
    // word, so "Serif" and "serif2" give 0, the same answer as a name that is no generic family.
    for (const auto& f : families) EXPECT_EQ(GenericFamilyFlag(f.name), f.bit) << f.name;
    EXPECT_EQ(GenericFamilyFlag(nullptr), 0u);

    // The score is the number of equal leading characters divided by the longer length: "alpha"
    // against "alphasans" gives 5 / 9 in either order. Fewer than three equal characters count as
    // no match, which is why "al" scores 0 and not 2 / 9.
    EXPECT_FLOAT_EQ(FamilyNameSimilarity("alpha", 5, "alphasans", 9), 5.0f / 9.0f);
    EXPECT_EQ(FamilyNameSimilarity("al", 2, "alphasans", 9), 0.0f);
    EXPECT_EQ(FamilyNameSimilarity("", 0, "alphasans", 9), 0.0f);
    EXPECT_FLOAT_EQ(FamilyNameSimilarity("alphasans", 9, "alpha", 5), 5.0f / 9.0f);
    EXPECT_FLOAT_EQ(FamilyNameSimilarity("notosans", 8, "notosans", 8), 1.0f);
}

TEST(FontMatchTest, CandidateOrderPrefersTheNearestThenTheLighterDirection) {
    // The vectors hold stretch, style and weight distances from a normal 400 face, scaled to 11
    // per stretch step, 7 per style step and about 5 per 100 weight units.
    float target[3], a[3], b[3];
    // Weights 300 and 500 for a request of 400: equally far, the 300 face points the target's way.
    FontMatchVector(400, 5, 1, target);
    FontMatchVector(300, 5, 1, a);
    FontMatchVector(500, 5, 1, b);
    EXPECT_TRUE(FontCandidateLess(a, b, target));
    // Swapping the arguments has to turn the answer round; if both orders were true, the result
    // would depend on the order in which faces are compared.
    EXPECT_FALSE(FontCandidateLess(b, a, target));
    // 500 and 700 for 600: the heavier one.
    FontMatchVector(600, 5, 1, target);
    // In weight units of the vector the target is at 10, this face at 15 and the other at 5. Both
    // are 5 away, so the tie-break decides, and above 400 it goes to the heavier face.
    FontMatchVector(700, 5, 1, a);
    FontMatchVector(500, 5, 1, b);
    EXPECT_TRUE(FontCandidateLess(a, b, target));
    // One style step (7) outweighs 100 weight units (5).
    FontMatchVector(400, 5, 3, target);
    // The target is (0, 14, 0). This face, at (0, 14, 5), is 5 away; the oblique one, at (0, 7,
    // 0), is 7 away and loses although its weight is exact.
    FontMatchVector(500, 5, 3, a);
    FontMatchVector(400, 5, 2, b);
    EXPECT_TRUE(FontCandidateLess(a, b, target));
}

// ---- Loading and resolution with real fonts --------------------------------------------------------

class FontResolveTest : public TextFixture {
protected:
    // The order matters: the tests name faces by their index here, 0 regular, 1 serif, 2 bold, 3
    // light, 4 italic. Only the first two carry a hint, so a generic family can reach just those.
    void RegisterFonts() override {
        AddFont(RefFont("NotoSans-Regular.ttf"), QUOR_FONT_HINT_SANS_SERIF);
        AddFont(RefFont("NotoSerif-Regular.ttf"), QUOR_FONT_HINT_SERIF);
        AddFont(RefFont("NotoSans-Bold.ttf"), 0);
        AddFont(RefFont("NotoSans-Light.ttf"), 0);
        AddFont(RefFont("NotoSans-Italic.ttf"), 0);
    }

    // A request without a match still returns code 0 and leaves the face null, so callers have to
    // check the pointer to tell a miss from a hit.
    FontFace* Resolve(const char* list, uint16_t weight = 400, uint8_t stretch = 5, uint8_t style = 1) {
        FontFace* face = nullptr;
        EXPECT_EQ(ResolveFontFamily(Context(), &face, list, weight, stretch, style), 0u);
        return face;
    }
    // Valid only once the fonts are loaded, which the first Resolve does; before that the list is
    // empty and the index would run past it.
    FontFace* Face(uint32_t i) { return Context()->fonts.data[i]; }
};

TEST_F(FontResolveTest, FamilyListsWeightsAndStyles) {
    ASSERT_NE(Resolve("serif"), nullptr);  // loads the fonts
    // This has to be an ASSERT: the lines below index up to Face(4).
    ASSERT_EQ(Context()->fonts.count, 5u);
    EXPECT_EQ(Resolve("'My Font', serif"), Face(1));
    EXPECT_EQ(Resolve("sans-serif", 700), Face(0));  // generic families ignore weight
    EXPECT_EQ(Resolve("\"Noto Sans\""), Face(0));
    // Case and spaces are dropped before names are compared, so four faces share the name
    // "notosans" and the match vector picks among them. For weight 700 the bold face is at
    // distance 0 and the regular one at 15.
    EXPECT_EQ(Resolve("Noto Sans", 700), Face(2));
    EXPECT_EQ(Resolve("NOTO  SANS", 300), Face(3));
    EXPECT_EQ(Resolve("Noto Sans", 400, 5, 3), Face(4));
    EXPECT_EQ(Resolve("Noto Serif"), Face(1));
    // "not" scores 3 / 8 against "notosans" and 3 / 9 against "notoserif", so the sans family
    // wins, and the default weight and style then choose its regular face.
    EXPECT_EQ(Resolve("Not"), Face(0));  // three leading characters are enough
    EXPECT_EQ(LogCount("Missing font resource"), 0);
    // A name cut at 127 kept bytes: its rest is tried as a family of its own.
    const std::string longName = std::string(127, 'x') + "notoserif";
    EXPECT_EQ(Resolve(longName.c_str()), Face(1));
}

TEST_F(FontResolveTest, MissingFamiliesLogTheRequest) {
    // 1000 has no weight word, so the log line shows the bare number; 700 below is written as
    // "700/bold".
    EXPECT_EQ(Resolve("Qqq, Zzz", 1000, 5, 3), nullptr);
    EXPECT_EQ(LogCount("[W] Missing font resource\nQqq, Zzz, 1000, normal, italic\n"), 1) << Log();
    EXPECT_EQ(Resolve("", 700, 5, 1), nullptr);
    EXPECT_EQ(LogCount("\n, 700/bold, normal, normal\n"), 1) << Log();
    // Once per request when the caller keeps no flag; once at all with one.
    uint32_t logged = 0;
    FontFace* face = nullptr;
    ClearLog();
    // The first call logs and marks the flag, and the next two find it set. "zz" is shorter than
    // the three characters a partial match needs, and each miss still returns 0.
    for (int i = 0; i < 3; i++) EXPECT_EQ(ResolveFontFamily(Context(), &face, "zz", 400, 5, 1, &logged), 0u);
    EXPECT_EQ(LogCount("Missing font resource"), 1);
}

class FontLoadTest : public TextFixture {
protected:
    void RegisterFonts() override {
        const std::vector<uint8_t> good = FontFile(RefFont("NotoSans-Regular.ttf"));
        // Without the file the slices and good[4] below would read from an empty vector.
        if (good.empty()) {
            missingFont_ = true;
            return;
        }
        // 40 bytes keep the signature but cut the table directory short: after the 12-byte header
        // there is room for one 16-byte record and part of a second.
        FontRegistration truncated = {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 40), 0x2};
        FontRegistration random = {"random", std::vector<uint8_t>(4096), 0x2};
        uint32_t state = 12345;
        // A generator with a fixed seed gives the same bytes on each run. The top byte is used
        // because the low bits of such a generator repeat after short periods.
        for (uint8_t& b : random.bytes) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        const uint8_t otto[4] = {'O', 'T', 'T', 'O'};
        // With a known tag in front the bytes pass IsFontData, so the refusal has to come from
        // parsing what follows.
        std::copy(otto, otto + 4, random.bytes.begin());
        // A valid header whose table directory points nowhere.
        FontRegistration broken = {"broken", good, 0x2};
        // The number of tables is a big-endian 16-bit value at bytes 4 and 5 of the header.
        const uint32_t tables = static_cast<uint32_t>(good[4]) << 8 | good[5];
        for (uint32_t t = 0; t < tables; t++) {
            // A directory record is tag, checksum, offset and length, four bytes each. Only the
            // last two are overwritten, bytes 20 to 27 for the first table, so the tags stay
            // readable while the offsets point past the end.
            for (size_t i = 12 + 16 * t + 8; i < 12 + 16 * t + 16; i++) broken.bytes[i] = 0xFF;
        }
        // Registering bad data succeeds; it is refused only when the fonts are loaded. The good
        // font comes last, so it is reached only if loading goes on after three failures.
        EXPECT_EQ(AddBytes(truncated), 0u);
        EXPECT_EQ(AddBytes(random), 0u);
        EXPECT_EQ(AddBytes(broken), 0u);
        EXPECT_EQ(AddBytes({"good", good, 0x2}), 0u);
    }
};

TEST_F(FontLoadTest, BadResourcesAreSkippedOnceAndTheOthersServe) {
    const std::string text = Svg("<text x='0' y='40' font-size='40'>HHHH</text><text y='40'>II</text>", 64, 48);
    const std::vector<uint32_t> pixels = Render(text, 64, 48);
    EXPECT_GT(InkCount(pixels), 100u);
    // Two text elements ask for a font, yet each bad resource is reported once.
    EXPECT_EQ(LogCount("Font resource load failed"), 3) << Log();
    ASSERT_EQ(Context()->fonts.count, 1u);
    // FreeType's refusal of the truncated file is none of the unreadable-data codes: it is an
    // error line, and still only that resource is left out.
    EXPECT_EQ(LogCount("[E] Font resource load failed\ntruncated, "), 1) << Log();
    EXPECT_EQ(LogCount("\nrandom, "), 1) << Log();
    EXPECT_EQ(LogCount("\nbroken, "), 1) << Log();
    // Drawn again: nothing is loaded or logged again.
    Render(text, 64, 48);
    // The log is not cleared between the two draws here, so an unchanged total shows that the
    // second one added no line.
    EXPECT_EQ(LogCount("Font resource load failed"), 3);
}

class FontLoadMemoryTest : public TextFixture {};

TEST_F(FontLoadMemoryTest, RunningOutOfMemoryUndoesTheLoadingAndTriesAgain) {
    ThreadContext* context = Context();
    // Round n makes the nth allocation fail, so the rounds walk through the failure points of
    // loading one by one until n lies beyond the last allocation and loading succeeds.
    for (int64_t n = 1; n < 400; n++) {
        AllocFaultInjectSet(n);
        const uint32_t code = LoadAllFontResources(context);
        AllocFaultInjectSet(0);
        if (code == 0) {
            EXPECT_EQ(context->fonts.count, 1u);
            break;
        }
        EXPECT_EQ(code, static_cast<uint32_t>(QUOR_ERR_OUT_OF_MEMORY)) << n;
        // A failed load has to leave nothing behind: with the flag at 0 and no faces or library
        // kept, the next round starts from the beginning.
        EXPECT_EQ(context->fontsLoaded, 0u);
        EXPECT_EQ(context->fonts.count, 0u);
        EXPECT_EQ(context->freeTypeLibrary, nullptr);
    }
    // Catches the loop running out at 399 without a single successful load.
    EXPECT_EQ(context->fontsLoaded, 1u);
}

class NoFontTest : public TextFixture {
protected:
    void RegisterFonts() override {}
};

TEST_F(NoFontTest, WithoutFontsTextLogsOncePerTextAndDrawsNothing) {
    const std::vector<uint32_t> pixels =
        Render(Svg("<text y='10'>Hello <tspan>big</tspan> world</text><text y='12'>again</text>", 32, 16), 32, 16);
    EXPECT_EQ(InkCount(pixels), 0u);
    EXPECT_EQ(Context()->freeTypeLibrary, nullptr);
    // The flag says that loading has been done, not that it found a font, so it is 1 even with no
    // library open.
    EXPECT_EQ(Context()->fontsLoaded, 1u);
    // The first text has three pieces around its tspan but logs once, and the second text logs
    // once: 2 lines, not 4.
    EXPECT_EQ(LogCount("Missing font resource"), 2) << Log();
}

// One face as TrueType, WOFF and WOFF2 (the same glyphs), a CFF font and a collection.
class FontFormatsTest : public TextFixture {
protected:
    // Each format gets its own generic hint, so the family name in Word selects exactly one of
    // these resources.
    void RegisterFonts() override {
        AddFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", QUOR_FONT_HINT_SANS_SERIF, "ttf");
        AddFont("/usr/share/fonts/woff/dejavu/DejaVuSans.woff", QUOR_FONT_HINT_SERIF, "woff");
        AddFont("/usr/share/fonts/woff2/dejavu/DejaVuSans.woff2", QUOR_FONT_HINT_MONOSPACE, "woff2");
        AddFont("/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf", QUOR_FONT_HINT_CURSIVE, "cff");
        AddFont("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", QUOR_FONT_HINT_FANTASY, "ttc");
    }
    // Position, size and canvas are the same for each family, so two results can be compared pixel
    // by pixel.
    std::vector<uint32_t> Word(const char* family, const char* text = "Hag") {
        return Render(
            Svg(std::string("<text x='2' y='30' font-size='28' font-family='") + family + "'>" + text + "</text>", 64,
                40),
            64, 40);
    }
};

TEST_F(FontFormatsTest, TrueTypeWoffWoff2CffAndCollectionsAllServe) {
    const std::vector<uint32_t> ttf = Word("sans-serif");
    // Checked first, because the equalities below would also hold between blank pictures.
    EXPECT_GT(InkCount(ttf), 100u);
    EXPECT_EQ(Word("serif"), ttf);
    EXPECT_EQ(Word("monospace"), ttf);
    const std::vector<uint32_t> cff = Word("cursive");
    EXPECT_GT(InkCount(cff), 100u);
    EXPECT_NE(cff, ttf);
    // The collection's first face, with its ideographs.
    EXPECT_GT(InkCount(Word("fantasy", "\xE6\x97\xA5\xE6\x9C\xAC")), 100u);
    // Five resources give five faces, so the collection adds one face however many it contains.
    EXPECT_EQ(Context()->fonts.count, 5u);
    EXPECT_EQ(LogCount("Font resource load failed"), 0) << Log();
}

TEST_F(NoFontTest, CorruptGlyphDataGivesACodeOrNothingAndTheLibraryStaysUsable) {
    const std::vector<uint8_t> good = FontFile(RefFont("NotoSans-Regular.ttf"));
    if (good.empty()) GTEST_SKIP() << "font file not installed";
    const std::string text = Svg("<text x='0' y='30' font-size='30' stroke='black'>Hamburgefonstiv</text>", 64, 40);
    for (uint32_t seed = 1; seed <= 12; seed++) {
        // Shutting down and starting again drops the faces loaded in the previous round; otherwise
        // the newly damaged bytes would not be loaded.
        quorDone();
        ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
        FontRegistration damaged = {"damaged", good, QUOR_FONT_HINT_SANS_SERIF};
        uint32_t state = seed;
        // Bytes past the table directory: outlines, metrics, character maps, layout tables.
        for (int i = 0; i < 2000; i++) {
            state = state * 1103515245u + 12345u;
            // The offset runs from 256 to the last byte. It is taken from higher bits of the
            // state, and the new value from the top byte.
            const size_t at = 256 + (state >> 8) % (damaged.bytes.size() - 256);
            damaged.bytes[at] = static_cast<uint8_t>(state >> 24);
        }
        fonts_.clear();
        ASSERT_EQ(AddBytes(damaged), 0u);
        uint32_t code = 0;
        Render(text, 64, 40, &code);
        // Damage may hit glyphs that the text does not use or leave a glyph blank, so 0 is a valid
        // outcome too and the ink is not checked.
        EXPECT_TRUE(code == 0 || code == QUOR_ERR_BAD_FONT_DATA || code == QUOR_ERR_GENERIC) << seed << " " << code;
    }
    quorDone();
    ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
    fonts_.clear();
    ASSERT_EQ(AddBytes({"good", good, QUOR_FONT_HINT_SANS_SERIF}), 0u);
    // The undamaged font has to draw normally after twelve damaged ones in the same process.
    EXPECT_GT(InkCount(Render(text, 64, 40)), 100u);
}

// Colour bitmaps only: no scalable outlines.
class BitmapFontTest : public TextFixture {
protected:
    void RegisterFonts() override {
        AddFont("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", QUOR_FONT_HINT_EMOJI, "emoji");
        AddFont(RefFont("NotoSans-Regular.ttf"), QUOR_FONT_HINT_SANS_SERIF);
    }
};

TEST_F(BitmapFontTest, BitmapOnlyFacesAreSkippedAndReleased) {
    // The face FreeType opened for it is released (the sanitizer build's leak check sees it).
    EXPECT_GT(InkCount(Render(Svg("<text x='0' y='30' font-size='30'>Hi</text>", 64, 40), 64, 40)), 50u);
    EXPECT_EQ(LogCount("[W] Bitmap font resource is not supported\nemoji, "), 1) << Log();
    // The skipped face takes no slot in the list, so the regular font registered after it is at
    // index 0.
    EXPECT_EQ(Context()->fonts.count, 1u);
}

class DuplicateFacesTest : public TextFixture {
protected:
    void RegisterFonts() override {
        // The same file under two resource names gives faces equal in name, weight, stretch and
        // style, so only their order can tell them apart.
        AddFont(RefFont("NotoSans-Regular.ttf"), 0, "first");
        AddFont(RefFont("NotoSans-Regular.ttf"), 0, "second");
    }
};

TEST_F(DuplicateFacesTest, AnExactRequestTakesTheLaterEqualFace) {
    FontFace* face = nullptr;
    // On an exact match of name and style a later face replaces an earlier one, so the second
    // registration wins.
    ASSERT_EQ(ResolveFontFamily(Context(), &face, "Noto Sans", 400, 5, 1), 0u);
    ASSERT_EQ(Context()->fonts.count, 2u);
    EXPECT_EQ(face, Context()->fonts.data[1]);
    // No face has weight 700, so the nearest one is taken. Both are equally far away, and on a tie
    // the earlier face stays.
    ASSERT_EQ(ResolveFontFamily(Context(), &face, "Noto Sans", 700, 5, 1), 0u);
    EXPECT_EQ(face, Context()->fonts.data[0]);
    ASSERT_EQ(ResolveFontFamily(Context(), &face, "Noto", 400, 5, 1), 0u);
    EXPECT_EQ(face, Context()->fonts.data[0]);  // not the whole name: no exact match
}

}  // namespace
