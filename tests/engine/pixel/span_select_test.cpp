// Filler tables and selection: slot numbering, the straight-alpha decision tree, the empty filler
// for draws whose paint data is missing, and the matrix tests used for pixel-aligned fillers.
#include <gtest/gtest.h>

#include "engine/pixel/span_premul.h"
#include "engine/pixel/span_select.h"
#include "engine/pixel/span_straight.h"
#include "span_fixture.h"

namespace {

TEST(SpanSelect, SlotNumbering) {
    EXPECT_EQ(PaintSpanFillerSlot(VG_PAINT_TYPE_COLOR, VG_BLEND_SRC, false), 0u);
    EXPECT_EQ(PaintSpanFillerSlot(VG_PAINT_TYPE_COLOR, VG_BLEND_SRC_OVER, true), 3u);
    EXPECT_EQ(PaintSpanFillerSlot(VG_PAINT_TYPE_LINEAR_GRADIENT, VG_BLEND_SRC, false), 20u);
    EXPECT_EQ(PaintSpanFillerSlot(VG_PAINT_TYPE_PATTERN, VG_BLEND_ADDITIVE, true), 79u);
    EXPECT_EQ(ImageSpanFillerSlot(VG_DRAW_IMAGE_MULTIPLY, VG_BLEND_SRC, false), 20u);
    EXPECT_EQ(ImageSpanFillerSlot(VG_DRAW_IMAGE_STENCIL, VG_BLEND_ADDITIVE, true), 59u);
}

// Every slot holds a filler; the empty ones keep the coverage-row contract (the drawing ones are
// tested with spans prepared for them, next to their own code).
TEST(SpanSelect, InstallersFillEverySlot) {
    SpanRig rig(8, 1);
    for (SpanFiller& f : rig.context->paintSpanFillers) f = nullptr;
    for (SpanFiller& f : rig.context->imageSpanFillers) f = nullptr;
    InstallPaintSpanFillers(rig.context.get());
    InstallImageSpanFillers(rig.context.get());
    rig.span.drawState = &rig.draw;
    rig.span.coverage = rig.cells.data();
    for (SpanFiller f : rig.context->paintSpanFillers) ASSERT_NE(f, nullptr);
    for (SpanFiller f : rig.context->imageSpanFillers) ASSERT_NE(f, nullptr);
    // Every slot draws: the blend modes beyond SRC and SRC_OVER share one filler per paint type
    // (tested with spans prepared for them in span_premul_test), and the image slots of those modes
    // and of STENCIL read the mode from the draw.
    for (uint32_t type = VG_PAINT_TYPE_COLOR; type <= VG_PAINT_TYPE_PATTERN; ++type) {
        for (uint32_t blend = VG_BLEND_SRC; blend <= VG_BLEND_ADDITIVE; ++blend) {
            for (bool mask : {false, true}) {
                EXPECT_NE(rig.context->paintSpanFillers[PaintSpanFillerSlot(type, blend, mask)], SpanFillNoOp);
            }
        }
    }
    for (uint32_t mode = VG_DRAW_IMAGE_NORMAL; mode <= VG_DRAW_IMAGE_STENCIL; ++mode)
        for (uint32_t blend = VG_BLEND_SRC; blend <= VG_BLEND_ADDITIVE; ++blend)
            for (bool projective : {false, true})
                EXPECT_NE(rig.context->imageSpanFillers[ImageSpanFillerSlot(mode, blend, projective)], SpanFillNoOp);
}

TEST(SpanSelect, StraightSurfaceDecisionTree) {
    struct Case {
        uint32_t paintType, blend;
        bool masking;
        SpanFiller expected;
    };
    const Case cases[] = {
        {VG_PAINT_TYPE_COLOR, VG_BLEND_SRC, false, SpanFillColorSrcNonPre},
        {VG_PAINT_TYPE_COLOR, VG_BLEND_SRC_OVER, false, SpanFillColorSrcOverNonPre},
        {VG_PAINT_TYPE_LINEAR_GRADIENT, VG_BLEND_SRC, false, SpanFillLinearSrcNonPre},
        {VG_PAINT_TYPE_LINEAR_GRADIENT, VG_BLEND_SRC_OVER, false, SpanFillLinearSrcOverNonPre},
        {VG_PAINT_TYPE_RADIAL_GRADIENT, VG_BLEND_SRC, false, SpanFillRadialSrcNonPre},
        {VG_PAINT_TYPE_RADIAL_GRADIENT, VG_BLEND_SRC_OVER, false, SpanFillRadialSrcOverNonPre},
        {VG_PAINT_TYPE_COLOR, VG_BLEND_MULTIPLY, false, SpanFillGeneric},
        {VG_PAINT_TYPE_LINEAR_GRADIENT, VG_BLEND_DST_IN, false, SpanFillGeneric},
        {VG_PAINT_TYPE_COLOR, 0x3000, false, SpanFillGeneric},
        {0x1B77, VG_BLEND_SRC, false, SpanFillGeneric},
    };
    for (uint32_t format : {VG_sARGB_8888, VG_lARGB_8888}) {
        for (const Case& c : cases) {
            SpanRig rig(8, 8, format);
            rig.SetRamps([](uint32_t i) { return i; }, [](uint32_t i) { return i; }, 0, 0, 0, 0);
            rig.draw.paintType = c.paintType;
            rig.draw.blendMode = c.blend;
            rig.Prepare();
            EXPECT_EQ(SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span), c.expected)
                << std::hex << c.paintType << " " << c.blend;
        }
        // With the mask flag set every paint and blend mode goes to the generic filler.
        for (uint32_t type = VG_PAINT_TYPE_COLOR; type <= VG_PAINT_TYPE_RADIAL_GRADIENT; ++type) {
            for (uint32_t blend = VG_BLEND_SRC; blend <= VG_BLEND_ADDITIVE; ++blend) {
                SpanRig rig(8, 8, format);
                rig.SetRamps([](uint32_t i) { return i; }, [](uint32_t i) { return i; }, 0, 0, 0, 0);
                rig.EnableMask(255);
                rig.draw.paintType = type;
                rig.draw.blendMode = blend;
                rig.Prepare();
                EXPECT_EQ(SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span), SpanFillGeneric);
            }
        }
    }
}

TEST(SpanSelect, MissingPaintDataDrawsNothing) {
    // A gradient without ramp textures, or a pattern without a sampler, gets the empty filler.
    for (uint32_t type : {VG_PAINT_TYPE_LINEAR_GRADIENT, VG_PAINT_TYPE_RADIAL_GRADIENT, VG_PAINT_TYPE_PATTERN}) {
        for (uint32_t format : {VG_sARGB_8888, VG_sARGB_8888_PRE}) {
            SpanRig rig(8, 8, format);
            rig.draw.paintType = type;
            rig.Prepare();
            EXPECT_EQ(SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span), SpanFillNoOp);
        }
    }
    SpanRig rig(8, 8);
    PrepareSpanImage(&rig.span, rig.context.get(), &rig.surface, &rig.rasterizer, &rig.draw);
    EXPECT_EQ(SelectImageSpanFiller(rig.context.get(), &rig.surface, &rig.span), SpanFillNoOp);
}

TEST(SpanSelect, PremultipliedSurfacesUseTheTables) {
    SpanRig rig(8, 8, VG_sARGB_8888_PRE);
    InstallPaintSpanFillers(rig.context.get());
    // Mark one slot to see that the selector reads the table.
    rig.context->paintSpanFillers[PaintSpanFillerSlot(VG_PAINT_TYPE_COLOR, VG_BLEND_SCREEN, true)] = SpanFillGeneric;
    rig.EnableMask(255);
    rig.draw.blendMode = VG_BLEND_SCREEN;
    rig.Prepare();
    EXPECT_EQ(SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span), SpanFillGeneric);
    rig.draw.masking = 0;
    EXPECT_EQ(SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span), SpanFillColorBlend);
    rig.draw.blendMode = 0x3000;  // not a blend mode: no table read out of range
    EXPECT_EQ(SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span), SpanFillNoOp);
}

TEST(SpanSelect, EmptyFillerZeroesItsCells) {
    SpanRig rig(8, 1);
    rig.span.coverage = rig.cells.data();
    for (int x = 3; x <= 7; ++x) rig.cells[x] = 0x1234;
    SpanFillNoOp(&rig.surface, &rig.span, 0, 3, 6);
    EXPECT_TRUE(rig.CellsZero());
    for (uint32_t p : rig.pixels) EXPECT_EQ(p, 0u);
}

// Spans that do not fit the surface (a rasterizer fault) clear only cells inside the row, also
// when x1 + 1 would overflow 32 bits.
TEST(SpanSelect, MisfitSpansClearOnlyTheRow) {
    SpanRig rig(8, 1);
    rig.span.coverage = rig.cells.data();
    for (int x = 4090; x < SPAN_TEST_CELLS; ++x) rig.cells[x] = 0x1234;
    rig.cells[4089] = 7;
    EXPECT_EQ(SpanDestinationRow(&rig.surface, &rig.span, 0, 4090, INT32_MAX), nullptr);
    EXPECT_EQ(rig.cells[4089], 7u);
    rig.cells[4089] = 0;
    EXPECT_TRUE(rig.CellsZero());
    for (int x = 0; x < 4; ++x) rig.cells[x] = 0x1234;
    SpanFillNoOp(&rig.surface, &rig.span, 0, INT32_MIN, 2);
    EXPECT_TRUE(rig.CellsZero());
    for (uint32_t p : rig.pixels) EXPECT_EQ(p, 0u);
}

TEST(SpanSelect, MatrixTests) {
    const float identity[9] = {1, 0, 3.01f, 0, 1, -2, 0, 0, 1};
    EXPECT_TRUE(MatrixLinearPartIsIdentity(identity));
    const float scaled[9] = {1.001f, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_FALSE(MatrixLinearPartIsIdentity(scaled));
    const float sheared[9] = {1, 1e-6f, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_FALSE(MatrixLinearPartIsIdentity(sheared));
    EXPECT_TRUE(IsIntegerTranslationOneSided(3.01f));
    EXPECT_FALSE(IsIntegerTranslationOneSided(2.99f));
    EXPECT_TRUE(IsIntegerTranslationTwoSided(2.99f));
    EXPECT_FALSE(IsIntegerTranslationOneSided(0.5f));
    EXPECT_FALSE(IsIntegerTranslationTwoSided(0.5f));
    EXPECT_TRUE(IsIntegerTranslationOneSided(-3.0f));
    EXPECT_TRUE(IsIntegerTranslationTwoSided(-10.98f));
}

}  // namespace
