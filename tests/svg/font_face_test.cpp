// Font faces: style words of family and style names, match vectors, error mapping, outline
// conversion, the glyph cache and shaping on a real face.
#include "svg/font_face.h"

#include <float.h>
#include <gtest/gtest.h>

#include <new>

#include "support/text_fixture.h"
#include "svg/font_match.h"
#include "svg/style_record.h"

namespace {

TEST(FontFaceNamesTest, StyleWordsOfFamilyAndStyleNames) {
    struct Case {
        const char* family;
        const char* style;
        const char* name;
        uint16_t weight;
        uint8_t stretch;
        uint8_t style_;
    };
    const Case cases[] = {
        {"Alpha Sans Extra Bold", "Regular", "alphasans", 800, 5, 1},
        {"Alpha", "Bold Italic", "alpha", 700, 5, 3},
        {"Beta Serif Roman", nullptr, "betaserif", 400, 5, 1},
        {"Regular Regular", nullptr, "regular", 400, 5, 1},
        {"Gamma Narrow", nullptr, "gamma", 400, 4, 1},
        {"Delta Semi Condensed", "Light Oblique", "delta", 300, 4, 2},
        {"Ultra Condensed", nullptr, "", 400, 1, 1},
        {"\tNoto  Sans\n", "Black", "notosans", 900, 5, 1},
        {nullptr, "Italic", "", 400, 5, 3},
        // A keyword of the style name overrides the family's.
        {"Epsilon Bold", "Light", "epsilon", 300, 5, 1},
        // Only the first 19 characters of a word count.
        {"Abcdefghijklmnopqrstuvwxyz", nullptr, "abcdefghijklmnopqrs", 400, 5, 1},
    };
    for (const Case& c : cases) {
        FontFace face;
        face.ParseStyleName(c.family, true);
        if (c.style != nullptr) face.ParseStyleName(c.style, false);
        EXPECT_STREQ(face.Name(), c.name) << (c.family ? c.family : "(null)");
        EXPECT_EQ(face.Weight(), c.weight) << (c.family ? c.family : "(null)");
        EXPECT_EQ(face.Stretch(), c.stretch) << (c.family ? c.family : "(null)");
        EXPECT_EQ(face.Style(), c.style_) << (c.family ? c.family : "(null)");
    }
}

TEST(FontFaceNamesTest, NameBufferKeeps127Characters) {
    std::string family;
    for (int i = 0; i < 20; i++) family += "abcdefghij ";  // 20 words of 10 characters
    FontFace face;
    face.ParseStyleName(family.c_str(), true);
    EXPECT_EQ(strlen(face.Name()), 127u);
}

TEST(FontFaceNamesTest, MatchVectorsAndErrorCodes) {
    float v[3];
    FontMatchVector(400, 5, 1, v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    // The weight factor is one unit below 0.05f: 400 lands just below 0.
    EXPECT_LT(v[2], 0.0f);
    EXPECT_GT(v[2], -1e-5f);
    FontMatchVector(700, 9, 3, v);
    EXPECT_FLOAT_EQ(v[0], 44.0f);
    EXPECT_FLOAT_EQ(v[1], 14.0f);
    EXPECT_NEAR(v[2], 15.0f, 1e-5f);

    const uint32_t errors[][2] = {{0, 0}, {2, 9}, {3, 9}, {64, 4}, {1, 10}, {8, 10}, {23, 10}, {0x97, 10}};
    for (const auto& e : errors) EXPECT_EQ(FontErrorToResult(e[0]), e[1]) << e[0];
}

// ---- Outline conversion --------------------------------------------------------------------------

struct Contour {
    GrowArray<uint8_t> segments;
    GrowArray<float> coords;
    Contour() {
        segments.Init();
        coords.Init();
    }
    ~Contour() {
        segments.Free();
        coords.Free();
    }
};

TEST(FontFaceOutlineTest, EveryTagPatternStaysWithinTheWorstCase) {
    // Every mix of on-curve, conic and cubic points for 3 to 7 points, the malformed ones (cubics
    // wrapping past the contour's end) included: the walk never emits more than its bound.
    for (uint32_t n = 3; n <= 7; n++) {
        uint32_t patterns = 1;
        for (uint32_t i = 0; i < n; i++) patterns *= 3;
        std::vector<FT_Vector> points(n);
        for (uint32_t i = 0; i < n; i++) points[i] = FT_Vector{static_cast<FT_Pos>(i * 10), static_cast<FT_Pos>(i * i)};
        for (uint32_t pattern = 0; pattern < patterns; pattern++) {
            std::vector<char> tags(n);
            uint32_t p = pattern;
            for (uint32_t i = 0; i < n; i++) {
                static const char kTags[3] = {1, 0, 2};  // on, conic, cubic
                tags[i] = kTags[p % 3];
                p /= 3;
            }
            Contour contour;
            OutlineToPath(&contour.segments, &contour.coords, 1.0f, points.data(), tags.data(), n);
            ASSERT_LE(contour.segments.count, n + 2) << n << " " << pattern;
            ASSERT_LE(contour.coords.count, 2 * (3 * n + 1)) << n << " " << pattern;
            ASSERT_GE(contour.segments.count, 2u);
            EXPECT_EQ(contour.segments.data[0], VG_MOVE_TO_ABS);
            EXPECT_EQ(contour.segments.data[contour.segments.count - 1], VG_CLOSE_PATH);
        }
    }
}

TEST(FontFaceOutlineTest, ConicOnlyContourRunsThroughMidpoints) {
    const FT_Vector points[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const char tags[4] = {0, 0, 0, 0};
    Contour contour;
    OutlineToPath(&contour.segments, &contour.coords, 0.01f, points, tags, 4);
    // Move to the midpoint of points 0 and 1, four quadratics, close.
    ASSERT_EQ(contour.segments.count, 6u);
    EXPECT_EQ(contour.segments.data[0], VG_MOVE_TO_ABS);
    for (uint32_t i = 1; i <= 4; i++) EXPECT_EQ(contour.segments.data[i], VG_QUAD_TO_ABS);
    EXPECT_FLOAT_EQ(contour.coords.data[0], 0.5f);
    EXPECT_FLOAT_EQ(contour.coords.data[1], -0.0f);
    // The last quadratic: control point 0, end at the start midpoint again.
    const float* last = &contour.coords.data[contour.coords.count - 4];
    EXPECT_FLOAT_EQ(last[0], 0.0f);
    EXPECT_FLOAT_EQ(last[1], -0.0f);
    EXPECT_FLOAT_EQ(last[2], 0.5f);
    EXPECT_FLOAT_EQ(last[3], -0.0f);
}

TEST(FontFaceOutlineTest, ShortContoursAddNothing) {
    const FT_Vector points[2] = {{0, 0}, {10, 0}};
    const char tags[2] = {1, 1};
    Contour contour;
    OutlineToPath(&contour.segments, &contour.coords, 1.0f, points, tags, 2);
    EXPECT_EQ(contour.segments.count, 0u);
    EXPECT_EQ(contour.coords.count, 0u);
}

// ---- A real face -----------------------------------------------------------------------------------

class FontFaceTest : public TextFixture {
protected:
    void RegisterFonts() override {
        AddFont(RefFont("NotoSans-Regular.ttf"), QUOR_FONT_HINT_SANS_SERIF);
        AddFont(RefFont("NotoSans-Bold.ttf"), QUOR_FONT_HINT_SANS_SERIF);
    }

    // Loads the thread's fonts with an engine context bound (glyph paths are engine paths).
    FontFace* LoadedFace(uint32_t index) {
        surface_ = NewSurface(4, 4);
        ThreadContext* context = Context();
        EXPECT_EQ(LoadAllFontResources(context), 0u);
        return index < context->fonts.count ? context->fonts.data[index] : nullptr;
    }
};

TEST_F(FontFaceTest, InitReadsNameStyleAndMetrics) {
    FontFace* regular = LoadedFace(0);
    ASSERT_NE(regular, nullptr);
    FontFace* bold = Context()->fonts.data[1];
    EXPECT_STREQ(regular->Name(), "notosans");
    EXPECT_EQ(regular->Weight(), 400);
    EXPECT_EQ(regular->Style(), 1);
    EXPECT_STREQ(bold->Name(), "notosans");
    EXPECT_EQ(bold->Weight(), 700);
    EXPECT_EQ(regular->Flags(), static_cast<uint32_t>(QUOR_FONT_HINT_SANS_SERIF));
    EXPECT_GT(regular->Ascent(), 0.5f);
    EXPECT_LT(regular->Descent(), 0.0f);
}

TEST_F(FontFaceTest, GlyphCacheConvertsOnceAndSpacesHaveNoPath) {
    FontFace* face = LoadedFace(0);
    ASSERT_NE(face, nullptr);
    ShapedRun run;
    face->Shape("H ", 2, WRITING_MODE_LR_TB, FONT_VARIANT_NORMAL, &run);
    ASSERT_EQ(run.count, 2u);
    const uint32_t letter = run.infos[0].codepoint;
    const uint32_t space = run.infos[1].codepoint;
    EXPECT_EQ(face->FindGlyph(letter), nullptr);

    const GlyphCacheRecord* record = nullptr;
    ASSERT_EQ(face->Glyph(letter, &record), 0u);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->path, static_cast<VGPath>(VG_INVALID_HANDLE));
    EXPECT_EQ(record->fillRule, static_cast<uint32_t>(VG_NON_ZERO));
    const VGPath path = record->path;
    // The outline lies in the em box: y points down, the baseline is 0.
    EXPECT_GT(record->outlineBox[0], 0.0f);
    EXPECT_LT(record->outlineBox[1], -0.6f);
    EXPECT_NEAR(record->outlineBox[3], 0.0f, 1e-3f);
    EXPECT_LT(record->outlineBox[2], record->advanceBox[2]);
    EXPECT_FLOAT_EQ(record->advanceBox[1], -face->Ascent());
    EXPECT_FLOAT_EQ(record->advanceBox[3], -face->Descent());

    ASSERT_EQ(face->Glyph(space, &record), 0u);
    EXPECT_EQ(record->path, static_cast<VGPath>(VG_INVALID_HANDLE));
    EXPECT_EQ(record->outlineBox[0], FLT_MAX);
    EXPECT_GT(record->advanceBox[2], 0.1f);

    // Converted once: the second request finds the same path.
    ASSERT_EQ(face->Glyph(letter, &record), 0u);
    EXPECT_EQ(record->path, path);
    EXPECT_EQ(face->FindGlyph(letter)->path, path);
}

TEST_F(FontFaceTest, ShapingFollowsWritingModeAndSmallCaps) {
    FontFace* face = LoadedFace(0);
    ASSERT_NE(face, nullptr);
    ShapedRun run;
    face->Shape("a", 1, WRITING_MODE_LR_TB, FONT_VARIANT_NORMAL, &run);
    ASSERT_EQ(run.count, 1u);
    const uint32_t plain = run.infos[0].codepoint;
    // 1/65536 em: an advance of about half an em.
    EXPECT_GT(run.positions[0].x_advance, 20000);
    EXPECT_LT(run.positions[0].x_advance, 50000);
    face->Shape("a", 1, WRITING_MODE_LR_TB, FONT_VARIANT_SMALL_CAPS, &run);
    ASSERT_EQ(run.count, 1u);
    EXPECT_NE(run.infos[0].codepoint, plain);
    face->Shape("ab", 2, WRITING_MODE_TB, FONT_VARIANT_NORMAL, &run);
    ASSERT_EQ(run.count, 2u);
    EXPECT_EQ(run.positions[0].x_advance, 0);
    EXPECT_LT(run.positions[0].y_advance, 0);
    // Modes 0 and 1 (and anything unknown) shape left to right.
    for (uint8_t mode : {0, 1, 7, 255}) {
        face->Shape("ab", 2, mode, FONT_VARIANT_NORMAL, &run);
        ASSERT_EQ(run.count, 2u);
        EXPECT_GT(run.positions[0].x_advance, 0) << int(mode);
    }
}

TEST_F(FontFaceTest, FailedInitReleasesTheFace) {
    LoadedFace(0);
    ThreadContext* context = Context();
    FT_Face ftFace = nullptr;
    const FontRegistration& font = fonts_[0];
    ASSERT_EQ(FT_New_Memory_Face(context->freeTypeLibrary, font.bytes.data(), static_cast<FT_Long>(font.bytes.size()),
                                 0, &ftFace),
              0);
    FontFace face;
    // The glyph cache is the first allocation: the face still goes with Clear (the leak
    // checker of the sanitizer build sees it otherwise).
    AllocFaultInjectSet(1);
    EXPECT_EQ(face.Init(72, 0, ftFace), kFreeTypeOutOfMemory);
    AllocFaultInjectSet(0);
    face.Clear();
}

}  // namespace
