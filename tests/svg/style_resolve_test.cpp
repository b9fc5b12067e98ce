// Per-draw style resolution: references, relative lengths, currentColor, colour and opacity
// attributes, inherited attribute values and the initial-value table.
#include <math.h>
#include <stdint.h>

#include <string>

#include "support/document_fixture.h"
#include "svg/element.h"
#include "svg/style_resolve.h"
#include "svg/svg_alloc.h"

namespace {

// Loads small SVG texts and checks how an element's specified style becomes usable values against
// its parents, viewport and font size. LoadAndFind creates a document and keeps its handle until
// TearDown, while Computed resolves one element into a fresh copy of the root defaults. Resolving
// also updates the style stored on the element, so several tests look at both the computed record
// and Style(), or resolve twice to see what is kept. Log checks follow a ClearLog made after
// loading, so they see only messages from resolution or drawing.
class StyleResolveTest : public DocumentFixture {
protected:
    // Call this once per test: a second call would overwrite handle_, and TearDown would destroy
    // only the later document. The returned element belongs to the document, and null means that
    // creation failed.
    Element* LoadAndFind(const std::string& text, const char* id) {
        handle_ = Create(text);
        EXPECT_NE(handle_, 0u) << Log();
        if (handle_ == 0) return nullptr;
        return DocumentOf(handle_)->FindElementById(id);
    }
    // The document goes before the base fixture is torn down. Tests that never call LoadAndFind
    // leave the handle at 0 and skip this step.
    void TearDown() override {
        if (handle_ != 0) quorDocDestroy(handle_);
        DocumentFixture::TearDown();
    }
    // The element's computed style from the root down.
    static StyleRecord Computed(Element* element) {
        // Works on a copy, because the root defaults are one record shared by all callers.
        StyleRecord computed = *StyleRecord::RootDefaults();
        EXPECT_EQ(element->ComputeStyle(computed, true), 0u);
        return computed;
    }
    uint32_t handle_ = 0;
};

TEST_F(StyleResolveTest, PaintReferencesResolveToPaintServersOnce) {
    // Holds a valid gradient reference, a reference to a rect with a fallback colour, and a
    // missing target on an element without an id.
    const std::string text = Svg("<linearGradient id='g1'/><rect id='r1' width='4' height='4'/>"
                                 "<rect id='a' fill='url(#g1)'/><rect id='b' fill='url( #r1) red'/>"
                                 "<rect stroke='url(#nothing)' fill='none'/>");
    Element* a = LoadAndFind(text, "a");
    ASSERT_NE(a, nullptr);
    Document* document = a->OwnerDocument();
    ClearLog();
    Computed(a);
    EXPECT_EQ(a->Style().FillUrl(), document->FindElementById("g1"));
    // The result is written back to the element's own style, so later resolutions need no lookup.
    EXPECT_EQ(a->Style().fill.unresolved, 0u);

    Element* b = document->FindElementById("b");
    Computed(b);
    // The second pass must add nothing to the log, which is expected to hold a single line for
    // this element.
    Computed(b);
    // A rect cannot serve as paint, so the reference ends up null instead of pointing at it.
    EXPECT_EQ(b->Style().FillUrl(), nullptr);
    // Children count from zero, so 4 is the rect without an id. Its message therefore has no
    // quoted name.
    Computed(document->Root()->ChildElement(4));
    EXPECT_EQ(Log(),
              "[E] <rect> \"b\" has a fill IRI to unsupported element \"r1\"\n"
              "[E] <rect> has a stroke IRI to missing element \"nothing\"\n");
}

TEST_F(StyleResolveTest, UnsupportedReferenceIsReportedOnceAcrossDraws) {
    const uint32_t document = Create(Svg("<rect id='r1'/><rect width='4' height='4' fill='url(#r1) #00ff00'/>"));
    const uint32_t surface = NewSurface(4, 4);
    ClearLog();
    for (int i = 0; i < 3; i++) EXPECT_EQ(quorDocDraw(document, surface, 2), 0u);
    // The count is taken over all three draws, so a failed reference has to be remembered as
    // resolved.
    EXPECT_EQ(LogCount("IRI to unsupported element"), 1);
    // The fallback colour paints.
    EXPECT_EQ(static_cast<const uint32_t*>(quorSurfacePixels(surface))[0], 0xFF00FF00u);
    // This document was made without LoadAndFind, so TearDown does not know its handle.
    quorDocDestroy(document);
}

TEST_F(StyleResolveTest, PercentStrokeWidthUsesTheNormalisedDiagonal) {
    Element* rect = LoadAndFind("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 300 400'>"
                                "<rect id='r' stroke-width='2%'/></svg>",
                                "r");
    ASSERT_NE(rect, nullptr);
    const StyleRecord computed = Computed(rect);
    // The diagonal is sqrt((90000 + 160000) / 2), about 353.55, and 2% of it is about 7.07. Using
    // the width alone would give 6, and the height 8.
    EXPECT_NEAR(computed.StrokeWidth()->Value(), sqrtf((300.0f * 300.0f + 400.0f * 400.0f) / 2.0f) * 0.02f, 1e-4f);
    // The element's own record has been converted too, not only the computed copy.
    EXPECT_EQ(rect->Style().StrokeWidth()->Unit(), LENGTH_UNIT_PX);
}

TEST_F(StyleResolveTest, FontRelativeLengths) {
    // The sizes chain: 150% of 20 is 30 for the inner group, and the rect then sets its own 10.
    // Its em lengths use that 10, giving 20 and 15, so the font size has to be resolved before
    // them, although stroke-width comes first in the text.
    Element* child = LoadAndFind(Svg("<g font-size='20'><g id='c' font-size='150%'><rect id='r' stroke-width='2em' "
                                     "font-size='10px' stroke-dashoffset='1.5em'/></g></g>"),
                                 "c");
    ASSERT_NE(child, nullptr);
    EXPECT_FLOAT_EQ(Computed(child).FontSize()->Value(), 30.0f);
    const StyleRecord rect = Computed(child->OwnerDocument()->FindElementById("r"));
    EXPECT_FLOAT_EQ(rect.FontSize()->Value(), 10.0f);
    EXPECT_FLOAT_EQ(rect.StrokeWidth()->Value(), 20.0f);
    EXPECT_FLOAT_EQ(rect.StrokeDashOffset()->Value(), 15.0f);
}

TEST_F(StyleResolveTest, DashArrayIsConvertedOnceAndKept) {
    Element* rect = LoadAndFind(Svg("<rect id='r' stroke-dasharray='5mm 1em'/>"), "r");
    ASSERT_NE(rect, nullptr);
    // Loading leaves the dashes in their own units, since an em has no size until a font size is
    // known.
    ASSERT_TRUE(rect->Style().DashUnconverted());
    StyleRecord first = Computed(rect);
    EXPECT_FALSE(rect->Style().DashUnconverted());
    ASSERT_EQ(first.DashArray()->count, 2u);
    // 5 mm times inches per mm times 96 pixels per inch is about 18.9.
    const float mm = 5.0f * 0.03937008f * 96.0f;
    EXPECT_NEAR(first.DashArray()->Values()[0], mm, 1e-4f);
    EXPECT_FLOAT_EQ(first.DashArray()->Values()[1], 16.0f);
    // A later resolution under another font size changes nothing: the values stay frozen.
    StyleRecord other = *StyleRecord::RootDefaults();
    Length big;
    big.Set(LENGTH_UNIT_PX, 40.0f);
    // If the dashes were converted again, 1em would now become 40 instead of staying at 16.
    other.SetFontSize(big);
    rect->ResolveStyle(other);
    EXPECT_NEAR(other.DashArray()->Values()[0], mm, 1e-4f);
    EXPECT_FLOAT_EQ(other.DashArray()->Values()[1], 16.0f);
}

TEST_F(StyleResolveTest, CurrentColor) {
    const std::string withColor = Svg("<g color='#0000ff'><g><rect width='4' height='4' fill='currentColor'/></g></g>");
    // Pixels carry alpha in the top byte, so this is opaque blue, whereas the same number in an
    // RgbaColor would be opaque red. The colour comes through a middle group that sets none.
    EXPECT_EQ(Render(withColor, 4, 4)[0], 0xFF0000FFu);
    const std::string withoutColor = Svg("<rect width='4' height='4' fill='currentColor' stroke='none'/>");
    // With no color attribute on any ancestor, currentColor falls back to opaque black.
    EXPECT_EQ(Render(withoutColor, 4, 4)[0], 0xFF000000u);
    const std::string inherited = Svg("<g color='#00ff00'><rect width='4' height='4' color='inherit' fill='currentColor'/></g>");
    EXPECT_EQ(Render(inherited, 4, 4)[0], 0xFF00FF00u);
}

TEST_F(StyleResolveTest, ColorOpacityAttributes) {
    // The opacity attribute replaces the alpha in the colour, so ff000080 with opacity 1 ends in
    // FF. 50% of 255 is 127.5, which becomes 0x80. An invalid opacity leaves the default, and an
    // inherit chain that finds no colour ends in black.
    const std::string text = Svg(
        "<linearGradient stop-color='#00ff00'>"
        "<stop id='inherits' stop-color='inherit'/><stop id='red' stop-color='#ff000080' stop-opacity='1'/>"
        "<stop id='half' stop-color='blue' stop-opacity='50%'/><stop id='bad' stop-opacity='x'/></linearGradient>"
        "<linearGradient stop-color='inherit'><stop id='twice' stop-color='inherit'/></linearGradient>"
        "<g color='#123456'><linearGradient><stop id='current' stop-color='currentColor'/></linearGradient></g>");
    Element* stop = LoadAndFind(text, "inherits");
    ASSERT_NE(stop, nullptr);
    Document* document = stop->OwnerDocument();
    struct Case {
        const char* id;
        uint32_t rgba;
    };
    const Case cases[] = {
        {"inherits", 0x00FF00FFu}, {"red", 0xFF0000FFu},   {"half", 0x0000FF80u},
        {"bad", 0x000000FFu},      {"twice", 0x000000FFu}, {"current", 0x123456FFu},
    };
    for (const Case& c : cases) {
        // Starts out fully transparent, which no case expects, so an output left unwritten is
        // noticed.
        RgbaColor color(0u);
        document->FindElementById(c.id)->ColorOpacityAttributes(&color, "stop-color", "stop-opacity",
                                                                 RgbaColor::OpaqueBlack);
        EXPECT_EQ(color.Value(), c.rgba) << c.id;
    }
}

TEST_F(StyleResolveTest, InheritedAttributeValue) {
    Element* rect = LoadAndFind(Svg("<g id='g' color='red' stroke='inherit'><rect id='r' color='inherit'/></g>"), "r");
    ASSERT_NE(rect, nullptr);
    Element* root = rect->OwnerDocument()->Root();
    EXPECT_STREQ(InheritedAttributeValue(rect, "color", rect, root), "red");
    // The rect has no stroke, the group says inherit, and nothing above it gives a value, so the
    // initial value is returned.
    EXPECT_STREQ(InheritedAttributeValue(rect, "stroke", rect, root), "none");
    // The last argument is where the search stops. With the rect itself as the limit, its inherit
    // cannot reach the group's red.
    EXPECT_STREQ(InheritedAttributeValue(rect, "color", rect, rect), "#000");
    EXPECT_STREQ(InheritedAttributeValue(rect, "fill", nullptr, root), "#000");
    EXPECT_EQ(InheritedAttributeValue(rect, "no-such-property", rect, root), nullptr);
}

TEST_F(StyleResolveTest, PropertyInitialValues) {
    const char* names[] = {"audio-level",     "buffered-rendering", "clip-rule",         "color",
                           "color-rendering", "direction",          "display",           "display-align",
                           "fill",            "fill-opacity",       "fill-rule",         "flood-color",
                           "flood-opacity",   "font-family",        "font-size",         "font-stretch",
                           "font-style",      "font-variant",       "font-weight",       "image-rendering",
                           "letter-spacing",  "lighting-color",     "line-increment",    "opacity",
                           "pointer-events",  "shape-rendering",    "solid-color",       "solid-opacity",
                           "stop-color",      "stop-opacity",       "stroke",            "stroke-dasharray",
                           "stroke-dashoffset", "stroke-linecap",   "stroke-linejoin",   "stroke-miterlimit",
                           "stroke-opacity",  "stroke-width",       "text-align",        "text-anchor",
                           "text-rendering",  "unicode-bidi",       "vector-effect",     "viewport-fill",
                           "viewport-fill-opacity", "visibility",   "writing-mode"};
    // Breaks the build if a name is dropped from or added to the list without changing the count.
    static_assert(sizeof(names) / sizeof(names[0]) == 47, "47 properties");
    for (const char* name : names) EXPECT_NE(PropertyInitialValue(name), nullptr) << name;
    EXPECT_STREQ(PropertyInitialValue("pointer-events"), "visiblePainted");
    EXPECT_STREQ(PropertyInitialValue("writing-mode"), "lr-tb");
    EXPECT_STREQ(PropertyInitialValue("audio-level"), "1");
    EXPECT_STREQ(PropertyInitialValue("stroke-miterlimit"), "4");
    // The three unknown names fall after the last entry, before the first, and between fill and
    // fill-opacity in alphabetical order. The last one also shows that a partial match is not
    // enough.
    EXPECT_EQ(PropertyInitialValue("zzz"), nullptr);
    EXPECT_EQ(PropertyInitialValue("aaa"), nullptr);
    EXPECT_EQ(PropertyInitialValue("fill-"), nullptr);
    EXPECT_EQ(PropertyInitialValue(nullptr), nullptr);
}

TEST_F(StyleResolveTest, ClipPathReferencesResolveSilently) {
    // The second rect points at another rect, which cannot clip, and the third has a valid
    // attribute that its style overrides with none.
    Element* a = LoadAndFind(Svg("<clipPath id='c'/><rect id='a' clip-path='url(#c)'/><rect id='b' clip-path='url(#a)'/>"
                                 "<rect id='n' clip-path='url(#c)' style='clip-path:none'/>"),
                             "a");
    ASSERT_NE(a, nullptr);
    Document* document = a->OwnerDocument();
    ClearLog();
    // The query resolves the reference itself, so no style has to be computed first.
    EXPECT_TRUE(a->HasClipPath());
    EXPECT_EQ(a->Style().ClipPath(), document->FindElementById("c"));
    EXPECT_FALSE(document->FindElementById("b")->HasClipPath());
    EXPECT_FALSE(document->FindElementById("n")->HasClipPath());
    // A clip path with an unsuitable target logs nothing, unlike the fill and stroke references
    // above.
    EXPECT_EQ(Log(), "");
}

TEST_F(StyleResolveTest, LengthToUserAxes) {
    Element* rect = LoadAndFind("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 300 400'><rect id='r'/></svg>", "r");
    ASSERT_NE(rect, nullptr);
    Length tenPercent;
    tenPercent.Set(LENGTH_UNIT_PERCENT, 10.0f);
    Length font;
    font.Set(LENGTH_UNIT_PX, 20.0f);
    // The last argument selects what 10% refers to: 0 gives the plain fraction, 1 the font size of
    // 20, 2 the width of 300, 3 the height of 400 and 4 the diagonal of about 353.55.
    EXPECT_FLOAT_EQ(rect->LengthToUser(tenPercent, font, 0), 0.1f);
    EXPECT_FLOAT_EQ(rect->LengthToUser(tenPercent, font, 1), 2.0f);
    EXPECT_FLOAT_EQ(rect->LengthToUser(tenPercent, font, 2), 30.0f);
    EXPECT_FLOAT_EQ(rect->LengthToUser(tenPercent, font, 3), 40.0f);
    EXPECT_NEAR(rect->LengthToUser(tenPercent, font, 4), 35.355339f, 1e-4f);
    Length em;
    em.Set(LENGTH_UNIT_EM, 2.0f);
    // An em depends on the font size alone, so 2 times 20 is 40 even in the mode that leaves
    // percentages as fractions.
    EXPECT_FLOAT_EQ(rect->LengthToUser(em, font, 0), 40.0f);
    // The root's own percentages refer to the screen.
    Element* root = rect->OwnerDocument()->Root();
    // 64 is 10% of a screen width of 640; the viewBox width would have given 30.
    EXPECT_FLOAT_EQ(root->LengthToUser(tenPercent, font, 2), 64.0f);
}

}  // namespace
