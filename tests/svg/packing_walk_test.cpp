// The packing walks of documents: what a collection records (whole document or each drawn child
// of the outermost svg), the limits of its bounds, an empty root viewport, and drawing one
// packed item at its place.
#include <math.h>

#include <vector>

#include "runtime/thread_context.h"
#include "support/document_fixture.h"
#include "svg/packing_walk.h"

namespace {

class PackingWalkTest : public DocumentFixture {
protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        rects_.Init();
        // Collecting makes engine paths, which needs the thread's context bound to a surface.
        ASSERT_EQ(Context()->BindSurface(Context()->dummySurface), 0u);
    }
    void TearDown() override {
        rects_.Free();
        DocumentFixture::TearDown();
    }

    // Collects the document's records at (width, height); the collection's code.
    uint32_t Collect(uint32_t handle, uint32_t explode, float width, float height) {
        rects_.count = 0;
        return DocumentOf(handle)->CollectPackingRects(&rects_, explode, width, height);
    }

    GrowArray<PackingRectRecord> rects_;
};

std::vector<int32_t> Bounds(const PackingRectRecord& r) {
    return {r.x, r.y, r.width, r.height};
}

TEST_F(PackingWalkTest, WholeDocumentOrEachDrawnChild) {
    const uint32_t document = Create(
        "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50' viewBox='0 0 100 50'>"
        "<defs><rect id='hidden' width='5' height='5'/></defs>"
        "<rect id='a' x='10.5' y='5' width='20' height='10.2' fill='red'/>"
        "<linearGradient id='g'/>"
        "<g xml:id='empty'><rect width='0' height='10'/></g>"
        "<circle cx='70' cy='25' r='10' fill='blue'/></svg>");
    ASSERT_NE(document, 0u);

    ASSERT_EQ(Collect(document, 0, 100.0f, 50.0f), 0u);
    ASSERT_EQ(rects_.count, 1u);
    EXPECT_EQ(rects_.data[0].selector, 0u);
    EXPECT_EQ(rects_.data[0].id, nullptr);
    EXPECT_EQ(Bounds(rects_.data[0]), std::vector<int32_t>({10, 5, 70, 30}));
    EXPECT_EQ(rects_.data[0].document, document);

    // Exploded: the defs, the gradient and the group that draws nothing are left out; the
    // rectangle is child 1 and the circle child 4; bounds are rounded outward.
    ASSERT_EQ(Collect(document, 1, 100.0f, 50.0f), 0u);
    ASSERT_EQ(rects_.count, 2u);
    EXPECT_EQ(rects_.data[0].selector, 65537u);
    EXPECT_STREQ(rects_.data[0].id, "a");
    EXPECT_EQ(Bounds(rects_.data[0]), std::vector<int32_t>({10, 5, 21, 11}));
    EXPECT_EQ(rects_.data[1].selector, 65540u);
    EXPECT_EQ(Bounds(rects_.data[1]), std::vector<int32_t>({60, 15, 20, 20}));
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rects_.data[i].sequence, i);
        EXPECT_EQ(rects_.data[i].viewportWidth, 100.0f);
        EXPECT_EQ(rects_.data[i].viewportHeight, 50.0f);
    }

    // Measured in the viewport given: the viewBox is fitted into it.
    ASSERT_EQ(Collect(document, 1, 200.0f, 100.0f), 0u);
    ASSERT_EQ(rects_.count, 2u);
    EXPECT_EQ(Bounds(rects_.data[0]), std::vector<int32_t>({21, 10, 40, 21}));
    EXPECT_EQ(rects_.data[0].sequence, 0u);  // restarts with every collection
    EXPECT_EQ(rects_.data[0].viewportWidth, 200.0f);
}

TEST_F(PackingWalkTest, BoundsAreLimitedTo16Bits) {
    const uint32_t document = Create(
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
        "<rect x='100' y='-50000' width='40000' height='50010'/>"
        "<rect x='40000' y='40000' width='10' height='10'/></svg>");
    ASSERT_NE(document, 0u);
    ASSERT_EQ(Collect(document, 1, 10.0f, 10.0f), 0u);
    ASSERT_EQ(rects_.count, 2u);
    EXPECT_EQ(Bounds(rects_.data[0]), std::vector<int32_t>({100, -32768, 32667, 32778}));
    // Entirely beyond the range: collected with no size, which the packers leave out.
    EXPECT_EQ(Bounds(rects_.data[1]), std::vector<int32_t>({32767, 32767, 0, 0}));
}

TEST_F(PackingWalkTest, EmptyRootViewportCollectsNothing) {
    const char* const texts[] = {
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 0 10'><rect width='5' "
        "height='5'/></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 1e-30 1e-30'><rect x='-1e30' "
        "width='5' height='5'/></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='5' height='5'/></svg>",
    };
    const float sizes[][2] = {{10.0f, 10.0f}, {10.0f, 10.0f}, {0.0f, 10.0f}};
    for (int i = 0; i < 3; ++i) {
        const uint32_t document = Create(texts[i]);
        ASSERT_NE(document, 0u);
        for (uint32_t explode = 0; explode < 2; ++explode) {
            EXPECT_EQ(Collect(document, explode, sizes[i][0], sizes[i][1]), 0u) << i;
            EXPECT_EQ(rects_.count, 0u) << i;
        }
        quorDocDestroy(document);
    }
    // A NaN or infinite viewport size is sanitised first.
    const uint32_t document = Create(Svg("<rect width='5' height='5'/>"));
    EXPECT_EQ(Collect(document, 0, NAN, 10.0f), 0u);
    EXPECT_EQ(rects_.count, 0u);
    EXPECT_EQ(Collect(document, 0, INFINITY, INFINITY), 0u);
    for (uint32_t i = 0; i < rects_.count; ++i) {
        EXPECT_GE(rects_.data[i].width, 0);
        EXPECT_GE(rects_.data[i].height, 0);
    }
}

TEST_F(PackingWalkTest, CollectionReportsOutOfMemory) {
    const uint32_t document = Create(Svg("<rect width='5' height='5'/><rect x='8' width='5' height='5'/>"));
    ASSERT_NE(document, 0u);
    rects_.Free();  // no room at all: the first append must grow
    AllocFaultInjectSet(1);
    const uint32_t code = Collect(document, 1, 16.0f, 16.0f);
    AllocFaultInjectSet(0);
    EXPECT_EQ(code, QUOR_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(rects_.count, 0u);
    EXPECT_EQ(rects_.error, 0u);  // read and cleared
}

TEST_F(PackingWalkTest, DrawsOnlyTheNamedChildAtItsPlace) {
    const uint32_t document = Create(
        "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='10' fill='lime'>"
        "<rect x='0' width='10' height='10' fill='red'/><rect x='10' width='10' height='10' fill='green'/>"
        "<rect x='20' y='2' width='6' height='4'/></svg>");
    ASSERT_NE(document, 0u);
    ASSERT_EQ(Collect(document, 1, 30.0f, 10.0f), 0u);
    ASSERT_EQ(rects_.count, 3u);
    const PackingRectRecord& third = rects_.data[2];
    ASSERT_EQ(Bounds(third), std::vector<int32_t>({20, 2, 6, 4}));

    QuorPackedRect packed = {};
    packed.collectedX = third.x;
    packed.collectedY = third.y;
    packed.x = 3;
    packed.y = 5;
    packed.width = third.width;
    packed.height = third.height;
    packed.document = document;
    packed.selector = third.selector;
    packed.viewportWidth = third.viewportWidth;
    packed.viewportHeight = third.viewportHeight;
    const uint32_t surface = NewSurface(16, 16);
    ASSERT_EQ(quorPackingRectsDraw(&packed, 1, surface, 2), 0u);
    const uint32_t* pixels = static_cast<const uint32_t*>(quorSurfacePixels(surface));
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // The outermost svg's fill is not inherited by an item drawn alone: black.
            const bool inside = x >= 3 && x < 9 && y >= 5 && y < 9;
            EXPECT_EQ(pixels[y * 16 + x], inside ? 0xFF000000u : 0u) << x << "," << y;
        }
    }
    // A selector that names no element draws nothing and succeeds.
    packed.selector = 65536 + 7;
    quorSurfaceClear(surface, 0, 0, 0, 0);
    EXPECT_EQ(quorPackingRectsDraw(&packed, 1, surface, 2), 0u);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(pixels[i], 0u);
}

}  // namespace
