// Style records: initial contents, setter flag rules and the cascade merge.
#include "svg/style_record.h"

#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

namespace {

// Pins down a style record that keeps one set flag per property in the low bits of packed, beside
// the values. Setters raise or drop a flag according to the value they are given, and InheritFrom
// folds the flagged properties of a specified record into a computed one and returns a mask of
// what it reports. The cascade tests start from a copy of RootDefaults, so each expected result
// combines a root value with whatever the specified record overrides. The last test switches
// between two merge paths and demands equal results for the same random input.
TEST(StyleRecord, RootHoldsEveryInitialValue) {
    const StyleRecord* root = StyleRecord::RootDefaults();
    ASSERT_NE(root, nullptr);
    // Both calls return the same shared record, which is why the cascade tests copy it before they
    // merge into it.
    EXPECT_EQ(root, StyleRecord::RootDefaults());
    // With every flag set, a computed record copied from the root starts with no property left to
    // inherit.
    for (uint32_t bit = 0; bit < STYLE_PROPERTY_COUNT; bit++) EXPECT_TRUE(root->IsSet(static_cast<StyleProperty>(bit)));
    EXPECT_EQ(root->Display(), DISPLAY_INLINE);
    EXPECT_EQ(root->Visibility(), VISIBILITY_VISIBLE);
    EXPECT_EQ(root->Opacity(), 1.0f);
    EXPECT_EQ(root->FillType(), PAINT_COLOR);
    // RgbaColor keeps alpha in the lowest byte, so 0x000000FF is opaque black, not transparent
    // blue.
    EXPECT_EQ(root->FillColor()->Value(), 0x000000FFu);
    EXPECT_EQ(root->FillOpacity(), 1.0f);
    EXPECT_EQ(root->FillRule(), FILL_RULE_NONZERO);
    EXPECT_EQ(root->ClipRule(), FILL_RULE_NONZERO);
    EXPECT_EQ(root->StrokeType(), PAINT_NONE);
    EXPECT_EQ(root->StrokeWidth()->Value(), 1.0f);
    EXPECT_EQ(root->StrokeWidth()->Unit(), LENGTH_UNIT_PX);
    EXPECT_EQ(root->StrokeLineCap(), LINECAP_BUTT);
    EXPECT_EQ(root->StrokeLineJoin(), LINEJOIN_MITER);
    EXPECT_EQ(root->StrokeMiterLimit(), 4.0f);
    // No dashes is a real value: null entries with a count of 0. The inherit state has its own
    // count, DASH_COUNT_INHERIT.
    EXPECT_EQ(root->DashArray()->entries, nullptr);
    EXPECT_EQ(root->DashArray()->count, 0u);
    EXPECT_EQ(root->StrokeDashOffset()->Unit(), LENGTH_UNIT_PX);
    EXPECT_EQ(root->StrokeOpacity(), 1.0f);
    EXPECT_EQ(root->VectorEffect(), VECTOR_EFFECT_NONE);
    EXPECT_STREQ(root->FontFamily(), "sans-serif");
    EXPECT_EQ(root->FontWeight(), 400);
    EXPECT_EQ(root->FontStretch(), FONT_STRETCH_NORMAL);
    EXPECT_EQ(root->FontStyle(), FONT_STYLE_NORMAL);
    EXPECT_EQ(root->FontVariant(), FONT_VARIANT_NORMAL);
    EXPECT_EQ(root->TextAnchor(), TEXT_ANCHOR_START);
    EXPECT_EQ(root->WritingMode(), WRITING_MODE_LR_TB);
    EXPECT_EQ(root->LetterSpacing()->Value(), 0.0f);
    EXPECT_EQ(root->LetterSpacing()->Unit(), LENGTH_UNIT_PX);
    EXPECT_EQ(root->WhiteSpace(), WHITE_SPACE_COLLAPSE);
    EXPECT_EQ(root->GlyphOrientationVertical(), GLYPH_ORIENTATION_AUTO);
    EXPECT_EQ(root->ClipPath(), nullptr);
    EXPECT_FALSE(root->DashUnconverted());
    EXPECT_FALSE(root->ClipPathUnresolved());
}

TEST(StyleRecord, SpecifiedRecordInheritsAlmostEverything) {
    StyleRecord s(false);
    // The mask keeps only the property flags and cuts off the field values stored above them in
    // packed. Display and opacity start out set because a new record already holds real values for
    // them, inline and 1, instead of inherit.
    EXPECT_EQ(s.packed & ((1ull << STYLE_PROPERTY_COUNT) - 1), (1ull << STYLE_DISPLAY) | (1ull << STYLE_OPACITY));
    EXPECT_EQ(s.Visibility(), VISIBILITY_INHERIT);
    EXPECT_EQ(s.FillType(), PAINT_INHERIT);
    EXPECT_EQ(s.StrokeType(), PAINT_INHERIT);
    // Numbers use -1 as their inherit marker. Zero could not serve, since an opacity of 0 is a
    // valid setting.
    EXPECT_EQ(s.FillOpacity(), -1.0f);
    EXPECT_EQ(s.StrokeWidth()->Value(), -1.0f);
    EXPECT_FALSE(s.StrokeWidth()->IsSet());
    EXPECT_EQ(s.StrokeMiterLimit(), -1.0f);
    // A count of 0 already means no dashes, so inheriting needs a separate marker.
    EXPECT_EQ(s.DashArray()->count, DASH_COUNT_INHERIT);
    EXPECT_EQ(s.FontFamily(), nullptr);
    EXPECT_EQ(s.FontWeight(), 0);
    EXPECT_EQ(s.fill.fallback, PAINT_NONE);
    // The display and opacity flags alone make this true, so a newly built record never counts as
    // empty.
    EXPECT_TRUE(s.HasAnyProperty());
}

TEST(StyleRecord, EnumerationSettersAndFlags) {
    StyleRecord s(false);
    // 16 is binary 10000, so it reads back whole only if the display field is at least five bits
    // wide.
    s.SetDisplay(16);
    EXPECT_EQ(s.Display(), 16);
    EXPECT_TRUE(s.IsSet(STYLE_DISPLAY));
    // Storing the inherit code drops the flag again, so a merge leaves the property alone.
    s.SetDisplay(DISPLAY_INHERIT);
    EXPECT_FALSE(s.IsSet(STYLE_DISPLAY));
    s.SetVisibility(VISIBILITY_HIDDEN);
    EXPECT_TRUE(s.IsSet(STYLE_VISIBILITY));
    s.SetVisibility(VISIBILITY_INHERIT);
    EXPECT_FALSE(s.IsSet(STYLE_VISIBILITY));

    // Pairs of member function pointers let one loop put every simple enumeration through the same
    // checks. The values also test field width: 11 needs four bits and 6 needs three.
    struct Case {
        void (StyleRecord::*set)(uint8_t);
        uint8_t (StyleRecord::*get)() const;
        StyleProperty property;
        uint8_t value;
    } cases[] = {
        {&StyleRecord::SetFillRule, &StyleRecord::FillRule, STYLE_FILL_RULE, 1},
        {&StyleRecord::SetClipRule, &StyleRecord::ClipRule, STYLE_CLIP_RULE, 2},
        {&StyleRecord::SetStrokeLineCap, &StyleRecord::StrokeLineCap, STYLE_STROKE_LINECAP, 3},
        {&StyleRecord::SetStrokeLineJoin, &StyleRecord::StrokeLineJoin, STYLE_STROKE_LINEJOIN, 2},
        {&StyleRecord::SetVectorEffect, &StyleRecord::VectorEffect, STYLE_VECTOR_EFFECT, 2},
        {&StyleRecord::SetFontStretch, &StyleRecord::FontStretch, STYLE_FONT_STRETCH, 11},
        {&StyleRecord::SetFontStyle, &StyleRecord::FontStyle, STYLE_FONT_STYLE, 3},
        {&StyleRecord::SetFontVariant, &StyleRecord::FontVariant, STYLE_FONT_VARIANT, 2},
        {&StyleRecord::SetTextAnchor, &StyleRecord::TextAnchor, STYLE_TEXT_ANCHOR, 3},
        {&StyleRecord::SetWritingMode, &StyleRecord::WritingMode, STYLE_WRITING_MODE, 6},
        {&StyleRecord::SetWhiteSpace, &StyleRecord::WhiteSpace, STYLE_WHITE_SPACE, 2},
        {&StyleRecord::SetGlyphOrientationVertical, &StyleRecord::GlyphOrientationVertical,
         STYLE_GLYPH_ORIENTATION_VERTICAL, 3},
    };
    for (const Case& c : cases) {
        StyleRecord r(false);
        // A new record has these fields at 0 with their flags clear. Setting a value and then 0
        // must therefore bring both packed words back bit for bit, which exposes a setter whose
        // mask or shift reaches into a neighbouring field.
        uint64_t before = r.packed;
        uint16_t before2 = r.packed2;
        (r.*c.set)(c.value);
        EXPECT_EQ((r.*c.get)(), c.value) << c.property;
        EXPECT_TRUE(r.IsSet(c.property)) << c.property;
        (r.*c.set)(0);
        // 0 is the inherit code for every property in the table.
        EXPECT_EQ((r.*c.get)(), 0) << c.property;
        EXPECT_FALSE(r.IsSet(c.property)) << c.property;
        EXPECT_EQ(r.packed, before) << c.property;  // no other field was touched
        EXPECT_EQ(r.packed2, before2) << c.property;
    }
    // The weight is stored as given, even above 1000, the top of the range that the cascade keeps
    // to. The bolder and lighter codes pass through this same setter, so it must not clamp.
    s.SetFontWeight(1002);
    EXPECT_EQ(s.FontWeight(), 1002);
    EXPECT_TRUE(s.IsSet(STYLE_FONT_WEIGHT));
    s.SetFontWeight(0);
    EXPECT_FALSE(s.IsSet(STYLE_FONT_WEIGHT));
}

TEST(StyleRecord, NumberSetters) {
    StyleRecord s(false);
    // Values above 1 are clamped to 1 and still count as set.
    s.SetOpacity(1.5f);
    EXPECT_EQ(s.Opacity(), 1.0f);
    EXPECT_TRUE(s.IsSet(STYLE_OPACITY));
    // Any negative opacity is stored as exactly -1, so -0.2 does not survive as a value of its
    // own.
    s.SetOpacity(-0.2f);
    EXPECT_EQ(s.Opacity(), -1.0f);
    EXPECT_FALSE(s.IsSet(STYLE_OPACITY));
    s.SetFillOpacity(0.25f);
    EXPECT_EQ(s.FillOpacity(), 0.25f);
    EXPECT_TRUE(s.IsSet(STYLE_FILL_OPACITY));
    // NaN is handled like a negative number: the marker is stored and the flag stays clear.
    s.SetStrokeOpacity(NAN);
    EXPECT_EQ(s.StrokeOpacity(), -1.0f);
    EXPECT_FALSE(s.IsSet(STYLE_STROKE_OPACITY));

    s.SetStrokeMiterLimit(8.0f);
    EXPECT_EQ(s.StrokeMiterLimit(), 8.0f);
    s.SetStrokeMiterLimit(0.5f);  // not a miter limit: nothing changes
    EXPECT_EQ(s.StrokeMiterLimit(), 8.0f);
    EXPECT_TRUE(s.IsSet(STYLE_STROKE_MITERLIMIT));
    // -1 is below 1 as well, but it is the inherit marker, so it is accepted where 0.5 was
    // ignored.
    s.SetStrokeMiterLimit(-1.0f);
    EXPECT_EQ(s.StrokeMiterLimit(), -1.0f);
    EXPECT_FALSE(s.IsSet(STYLE_STROKE_MITERLIMIT));

    Length width;
    width.Set(LENGTH_UNIT_MM, 2.0f);
    s.SetStrokeWidth(width);
    EXPECT_TRUE(s.IsSet(STYLE_STROKE_WIDTH));
    EXPECT_EQ(s.StrokeWidth()->Unit(), LENGTH_UNIT_MM);
    // A default Length is unset, and passing one takes the property back to inherit.
    s.SetStrokeWidth(Length());
    EXPECT_FALSE(s.IsSet(STYLE_STROKE_WIDTH));

    s.SetFontFamily("Arial");
    EXPECT_TRUE(s.IsSet(STYLE_FONT_FAMILY));
    // An empty family name is stored as null, so readers have a single unset state to test for.
    s.SetFontFamily("");
    EXPECT_EQ(s.FontFamily(), nullptr);
    EXPECT_FALSE(s.IsSet(STYLE_FONT_FAMILY));

    PaintValue paint;
    paint.kind = PAINT_URL;
    paint.unresolved = 1;
    // A URL paint counts as set while its reference is still unresolved. The flag depends on the
    // kind, not on whether the target has been found.
    s.SetFill(paint);
    EXPECT_TRUE(s.IsSet(STYLE_FILL));
    // The unresolved mark is still 1 here, yet inherit as the kind is enough to keep the stroke
    // flag clear.
    paint.kind = PAINT_INHERIT;
    s.SetStroke(paint);
    EXPECT_FALSE(s.IsSet(STYLE_STROKE));

    char reference[] = "#clip)";
    // A non-null reference marks the clip path as unresolved, and null takes the mark away.
    s.SetClipPath(reference);
    EXPECT_TRUE(s.ClipPathUnresolved());
    s.SetClipPath(nullptr);
    EXPECT_FALSE(s.ClipPathUnresolved());
}

TEST(StyleCascade, EmptySpecifiedRecordChangesNothing) {
    StyleRecord computed = *StyleRecord::RootDefaults();
    StyleRecord specified(false);
    // The flags for display and opacity have to be cleared by hand, because the constructor sets
    // them and the merge would report opacity.
    specified.packed &= ~((1ull << STYLE_PROPERTY_COUNT) - 1);
    EXPECT_FALSE(specified.HasAnyProperty());
    StyleRecord before = computed;
    EXPECT_EQ(StyleRecord::InheritFrom(specified, computed), 0u);
    EXPECT_EQ(before.packed, computed.packed);
    EXPECT_EQ(before.packed2, computed.packed2);
    EXPECT_EQ(before.opacity, computed.opacity);
    EXPECT_EQ(before.fill.kind, computed.fill.kind);
    EXPECT_EQ(before.stroke.kind, computed.stroke.kind);
    EXPECT_EQ(before.strokeWidth.Value(), computed.strokeWidth.Value());
    EXPECT_EQ(before.fontFamily, computed.fontFamily);
}

TEST(StyleCascade, BolderAndLighter) {
    // The step depends on the inherited weight: 400 goes up to 700 but down to 200, while 100 to
    // 200, 700 to 600 and 150 to 50 are steps of 100. Results stay within 1 and 1000, so 950
    // bolder gives 1000 and 100 lighter gives 1. A plain number such as 550 replaces the inherited
    // weight.
    struct Case {
        uint16_t inherited;
        uint16_t code;
        uint16_t expected;
    } cases[] = {
        {400, FONT_WEIGHT_BOLDER, 700},  {900, FONT_WEIGHT_BOLDER, 1000}, {1000, FONT_WEIGHT_BOLDER, 1000},
        {100, FONT_WEIGHT_BOLDER, 200},  {950, FONT_WEIGHT_BOLDER, 1000}, {400, FONT_WEIGHT_LIGHTER, 200},
        {100, FONT_WEIGHT_LIGHTER, 1},   {700, FONT_WEIGHT_LIGHTER, 600}, {1, FONT_WEIGHT_LIGHTER, 1},
        {150, FONT_WEIGHT_LIGHTER, 50},  {400, 550, 550},
    };
    for (const Case& c : cases) {
        StyleRecord computed = *StyleRecord::RootDefaults();
        // The computed record plays the parent here. Relative codes are worked out against the
        // weight it holds before the merge.
        computed.SetFontWeight(c.inherited);
        StyleRecord specified(false);
        specified.SetFontWeight(c.code);
        ChangeMask mask = StyleRecord::InheritFrom(specified, computed);
        EXPECT_EQ(computed.FontWeight(), c.expected) << c.inherited << " " << c.code;
        // The flag is reported even where the weight stays the same, as with 1000 bolder or 1
        // lighter.
        EXPECT_TRUE(mask & (1u << STYLE_FONT_WEIGHT));
    }
}

TEST(StyleCascade, WiderAndNarrower) {
    // Wider and narrower move one step on a scale from 1 to 9 and stop at the ends: 8 becomes 9,
    // and 9 stays 9. An ordinary code such as 3 replaces the inherited one.
    struct Case {
        uint8_t inherited;
        uint8_t code;
        uint8_t expected;
    } cases[] = {
        {5, FONT_STRETCH_WIDER, 6},    {8, FONT_STRETCH_WIDER, 9},    {9, FONT_STRETCH_WIDER, 9},
        {5, FONT_STRETCH_NARROWER, 4}, {2, FONT_STRETCH_NARROWER, 1}, {1, FONT_STRETCH_NARROWER, 1},
        {5, 3, 3},
    };
    for (const Case& c : cases) {
        StyleRecord computed = *StyleRecord::RootDefaults();
        computed.SetFontStretch(c.inherited);
        StyleRecord specified(false);
        specified.SetFontStretch(c.code);
        ChangeMask mask = StyleRecord::InheritFrom(specified, computed);
        EXPECT_EQ(computed.FontStretch(), c.expected) << int(c.inherited) << " " << int(c.code);
        EXPECT_TRUE(mask & (1u << STYLE_FONT_STRETCH));  // reported even when nothing changed
    }
}

TEST(StyleCascade, DisplayIsReportedOnlyWhenItChanges) {
    StyleRecord computed = *StyleRecord::RootDefaults();
    StyleRecord specified(false);  // inline, opacity 1
    ChangeMask mask = StyleRecord::InheritFrom(specified, computed);
    // Display is set on the specified record but equals the root's inline, so it is left out.
    // Opacity is reported although it goes from 1 to 1.
    EXPECT_EQ(mask, 1u << STYLE_OPACITY);
    specified.SetDisplay(DISPLAY_NONE);
    mask = StyleRecord::InheritFrom(specified, computed);
    EXPECT_EQ(mask, (1u << STYLE_DISPLAY) | (1u << STYLE_OPACITY));
    EXPECT_EQ(computed.Display(), DISPLAY_NONE);
}

TEST(StyleCascade, CopiesSetPropertiesAndNotClipPaths) {
    StyleRecord computed = *StyleRecord::RootDefaults();
    StyleRecord specified(false);
    PaintValue stroke;
    stroke.kind = PAINT_COLOR;
    stroke.color = RgbaColor(0xFF0000FFu);
    specified.SetStroke(stroke);
    Length width;
    width.Set(LENGTH_UNIT_PX, 5.0f);
    specified.SetStrokeWidth(width);
    specified.SetStrokeLineJoin(LINEJOIN_ROUND);
    specified.SetFillOpacity(0.5f);
    specified.SetFontFamily("serif");
    specified.SetWritingMode(WRITING_MODE_TB);
    char clip[] = "#c)";
    specified.SetClipPath(clip);
    Length dashes[2];
    dashes[0].Set(LENGTH_UNIT_MM, 5.0f);
    dashes[1].Set(LENGTH_UNIT_EM, 1.0f);
    // The dash fields are filled in directly, so the flag has to be raised by hand below. Both
    // records end up pointing at this local array, which must outlive them.
    specified.dashArray.entries = dashes;
    specified.dashArray.count = 2;
    specified.dashArray.capacity = 2;
    // The unconverted mark is a separate bit from the set flag. It has to travel with the entries,
    // because they are still in mm and em.
    specified.packed |= (1ull << STYLE_STROKE_DASHARRAY) | STYLE_BIT_DASH_UNCONVERTED;

    ChangeMask mask = StyleRecord::InheritFrom(specified, computed);
    // Opacity is here because the constructor set it. Display is missing because it did not
    // change, and the clip path because the merge does not pass it on.
    ChangeMask expected = (1u << STYLE_STROKE) | (1u << STYLE_STROKE_WIDTH) | (1u << STYLE_STROKE_LINEJOIN) |
                          (1u << STYLE_FILL_OPACITY) | (1u << STYLE_FONT_FAMILY) | (1u << STYLE_WRITING_MODE) |
                          (1u << STYLE_OPACITY) | (1u << STYLE_STROKE_DASHARRAY);
    EXPECT_EQ(mask, expected);
    EXPECT_EQ(computed.StrokeType(), PAINT_COLOR);
    EXPECT_EQ(computed.StrokeColor()->Value(), 0xFF0000FFu);
    EXPECT_EQ(computed.StrokeWidth()->Value(), 5.0f);
    EXPECT_EQ(computed.StrokeLineJoin(), LINEJOIN_ROUND);
    EXPECT_EQ(computed.StrokeLineCap(), LINECAP_BUTT);
    EXPECT_EQ(computed.FillOpacity(), 0.5f);
    EXPECT_STREQ(computed.FontFamily(), "serif");
    EXPECT_EQ(computed.WritingMode(), WRITING_MODE_TB);
    EXPECT_EQ(computed.TextAnchor(), TEXT_ANCHOR_START);
    EXPECT_EQ(computed.DashArray()->entries, dashes);  // shared, not copied
    EXPECT_EQ(computed.DashArray()->count, 2u);
    EXPECT_TRUE(computed.DashUnconverted());
    EXPECT_EQ(computed.ClipPath(), nullptr);
    EXPECT_FALSE(computed.ClipPathUnresolved());
    EXPECT_EQ(computed.FontWeight(), 400);
}

}  // namespace

// The merge over the set flags only against the walk over every property bit: random
// specified and computed records (every flag pattern, enumerations, values and pointers)
// give the same mask and the same computed record, field by field.
TEST(StyleCascade, SetFlagsOnlyMergeMatchesTheWalkOverEveryBit) {
    // A fixed seed makes every run draw the same records, so a failing round can be repeated. It
    // must not be zero, because the xorshift steps below would then return zero for ever.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Writes the fields directly instead of using the setters, so flags and values can disagree
    // and packed codes can take any bit pattern. The two merges must agree on such records too.
    auto randomRecord = [&](StyleRecord* r) {
        r->packed = next();
        r->packed2 = static_cast<uint16_t>(next());
        // Gives multiples of 1/64 from -512 up to just under 512; for example 0x8040 gives 64 / 64
        // = 1. They are exact as floats and never NaN, so they can be compared with plain
        // equality.
        auto real = [&]() { return static_cast<float>(static_cast<int32_t>(next() & 0xFFFF) - 0x8000) / 64.0f; };
        auto paint = [&](PaintValue* p) {
            // The pointers are random bits with the low three cleared. They are only compared
            // here, so a merge has to copy them without following them.
            p->reference = reinterpret_cast<void*>(next() & ~7ull);
            p->color = RgbaColor(static_cast<uint32_t>(next()));
            p->unresolved = static_cast<uint8_t>(next() & 1);
            p->kind = static_cast<uint8_t>(next() % 5);
            p->fallback = static_cast<uint8_t>(next() % 4);
        };
        r->opacity = real();
        paint(&r->fill);
        r->fillOpacity = real();
        paint(&r->stroke);
        r->strokeWidth.Set(static_cast<uint8_t>(next() % 4), real());
        r->miterLimit = real();
        r->dashArray.entries = reinterpret_cast<void*>(next() & ~7ull);
        r->dashArray.count = static_cast<uint32_t>(next());
        r->dashArray.capacity = static_cast<uint32_t>(next());
        r->dashArray.error = static_cast<uint32_t>(next());
        r->dashOffset.Set(static_cast<uint8_t>(next() % 4), real());
        r->strokeOpacity = real();
        r->fontSize.Set(static_cast<uint8_t>(next() % 4), real());
        r->fontFamily = reinterpret_cast<const char*>(next() & ~7ull);
        r->letterSpacing.Set(static_cast<uint8_t>(next() % 4), real());
        r->clipPath = reinterpret_cast<void*>(next() & ~7ull);
    };
    // Comparing field by field keeps padding bytes, which may differ, out of the result.
    auto expectSame = [](const StyleRecord& a, const StyleRecord& b) {
        EXPECT_EQ(a.packed, b.packed);
        EXPECT_EQ(a.packed2, b.packed2);
        EXPECT_EQ(a.opacity, b.opacity);
        // Pass 0 compares the fills and pass 1 the strokes.
        for (int which = 0; which < 2; ++which) {
            const PaintValue& pa = which ? a.stroke : a.fill;
            const PaintValue& pb = which ? b.stroke : b.fill;
            EXPECT_EQ(pa.reference, pb.reference);
            EXPECT_EQ(pa.color.Value(), pb.color.Value());
            EXPECT_EQ(pa.unresolved, pb.unresolved);
            EXPECT_EQ(pa.kind, pb.kind);
            EXPECT_EQ(pa.fallback, pb.fallback);
        }
        EXPECT_EQ(a.fillOpacity, b.fillOpacity);
        EXPECT_EQ(a.strokeOpacity, b.strokeOpacity);
        EXPECT_EQ(a.miterLimit, b.miterLimit);
        const Length* la[4] = {&a.strokeWidth, &a.dashOffset, &a.fontSize, &a.letterSpacing};
        const Length* lb[4] = {&b.strokeWidth, &b.dashOffset, &b.fontSize, &b.letterSpacing};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(la[i]->Unit(), lb[i]->Unit());
            EXPECT_EQ(la[i]->Value(), lb[i]->Value());
        }
        EXPECT_EQ(a.dashArray.entries, b.dashArray.entries);
        EXPECT_EQ(a.dashArray.count, b.dashArray.count);
        EXPECT_EQ(a.dashArray.capacity, b.dashArray.capacity);
        EXPECT_EQ(a.dashArray.error, b.dashArray.error);
        EXPECT_EQ(a.fontFamily, b.fontFamily);
        EXPECT_EQ(a.clipPath, b.clipPath);
    };
    for (int round = 0; round < 20000; ++round) {
        StyleRecord specified(false);
        StyleRecord parent(false);
        randomRecord(&specified);
        randomRecord(&parent);
        // Combining two random words leaves each bit set about one time in four instead of one in
        // two. Field values in packed are thinned out along with the flags.
        if (round % 4 == 0) specified.packed &= next();  // fewer flags, as most elements
        // Rounds 1, 9, 17 and so on clear every property flag but keep the field values, which
        // covers a merge that has nothing to do.
        if (round % 8 == 1) specified.packed &= ~((1ull << STYLE_PROPERTY_COUNT) - 1);
        StyleRecord everyBit = parent;
        StyleRecord setOnly = parent;
        // The switch keeps its setting between calls, so it is set before each merge: false
        // selects the walk over every bit, true the merge over set flags. The test leaves it at
        // true.
        StyleInheritSetBitsOnlySet(false);
        const ChangeMask walked = StyleRecord::InheritFrom(specified, everyBit);
        StyleInheritSetBitsOnlySet(true);
        const ChangeMask merged = StyleRecord::InheritFrom(specified, setOnly);
        ASSERT_EQ(walked, merged) << round;
        expectSame(everyBit, setOnly);
        // The checks inside expectSame do not end the test by themselves. Stopping here names the
        // first bad round and avoids thousands of repeated failures.
        if (::testing::Test::HasFailure()) FAIL() << "round " << round;
    }
}
