// Box arithmetic and element bounds.
#include <float.h>
#include <math.h>

#include "support/document_fixture.h"
#include "svg/bounds.h"
#include "svg/element.h"

namespace {

// Checks box arithmetic on plain coordinates first, then the bounds that parsed SVG elements
// report through the same Box type. The fixture turns a body of markup into a document, hands back
// one element by id, and keeps the handle for teardown. Bounds and BoundsRect take a matrix and a
// style, while DrawnBounds takes a BoundsState that also carries the clip box and the element
// whose transform is already in the matrix. Return codes are checked apart from the boxes, because
// an empty result still counts as success.
Box MakeBox(float minX, float minY, float maxX, float maxY) {
    Box box = {minX, minY, maxX, maxY};
    return box;
}

// Each overlapping box is the larger of the two minimums and the smaller of the two maximums on
// each axis, so (0,0,10,10) with (5,5,20,20) gives (5,5,10,10). The first two rows swap the
// operands to show that order does not matter.
TEST(Boxes, Intersection) {
    struct Case {
        Box a;
        Box b;
        bool overlaps;
        Box expected;
    };
    const Case cases[] = {
        {MakeBox(0, 0, 10, 10), MakeBox(5, 5, 20, 20), true, MakeBox(5, 5, 10, 10)},
        {MakeBox(5, 5, 20, 20), MakeBox(0, 0, 10, 10), true, MakeBox(5, 5, 10, 10)},
        {MakeBox(0, 0, 10, 10), MakeBox(2, 2, 4, 4), true, MakeBox(2, 2, 4, 4)},
        // Sharing only an edge is no overlap.
        {MakeBox(0, 0, 10, 10), MakeBox(10, 0, 20, 10), false, MakeBox(0, 0, 0, 0)},
        {MakeBox(0, 0, 10, 10), MakeBox(0, 10, 10, 20), false, MakeBox(0, 0, 0, 0)},
        {MakeBox(0, 0, 10, 10), MakeBox(30, 30, 40, 40), false, MakeBox(0, 0, 0, 0)},
        // Empty and inverted inputs never give a non-empty overlap.
        {MakeBox(5, 0, 3, 10), MakeBox(0, 0, 10, 10), false, MakeBox(0, 0, 0, 0)},
        {MakeBox(0, 0, 10, 10), MakeBox(8, 0, 2, 10), false, MakeBox(0, 0, 0, 0)},
        {MakeBox(0, 8, 10, 2), MakeBox(0, 0, 10, 10), false, MakeBox(0, 0, 0, 0)},
        {EmptyBox(), MakeBox(0, 0, 10, 10), false, MakeBox(0, 0, 0, 0)},
        {MakeBox(0, 0, 10, 10), EmptyBox(), false, MakeBox(0, 0, 0, 0)},
        {MakeBox(NAN, 0, 10, 10), MakeBox(0, 0, 10, 10), false, MakeBox(0, 0, 0, 0)},
        {MakeBox(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX), MakeBox(1, 2, 3, 4), true, MakeBox(1, 2, 3, 4)},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case& c = cases[i];
        Box out = MakeBox(-1, -1, -1, -1);
        EXPECT_EQ(IntersectBoxes(&out, c.a, c.b), c.overlaps) << "case " << i;
        // The output is compared only on overlap. The zero boxes in the other rows are fillers and
        // promise nothing about what is left in out.
        if (c.overlaps) {
            EXPECT_FLOAT_EQ(out.minX, c.expected.minX) << "case " << i;
            EXPECT_FLOAT_EQ(out.minY, c.expected.minY) << "case " << i;
            EXPECT_FLOAT_EQ(out.maxX, c.expected.maxX) << "case " << i;
            EXPECT_FLOAT_EQ(out.maxY, c.expected.maxY) << "case " << i;
        }
    }
}

TEST(Boxes, TransformAndUnion) {
    // The six floats are two rows of three: x' = m0*x + m1*y + m2 and y' = m3*x + m4*y + m5.
    // Turning the 2 x 2 square by 45 degrees puts its corners on the axes at distance 1.4142, so
    // each side of the bounds becomes 2.8284.
    const float rotate45[6] = {0.70710678f, -0.70710678f, 0.0f, 0.70710678f, 0.70710678f, 0.0f};
    const Box rotated = TransformBox(MakeBox(-1, -1, 1, 1), rotate45);
    EXPECT_NEAR(rotated.maxX - rotated.minX, 2.0f * 1.4142135f, 1e-5f);
    EXPECT_NEAR(rotated.maxY - rotated.minY, 2.0f * 1.4142135f, 1e-5f);
    // The negative x scale swaps the edges: x = 1 maps to 8 and x = 3 maps to 4, so minimum and
    // maximum must be picked again after the mapping. For y only 5 is added, giving 7 and 9.
    const float mirror[6] = {-2.0f, 0.0f, 10.0f, 0.0f, 1.0f, 5.0f};
    const Box mirrored = TransformBox(MakeBox(1, 2, 3, 4), mirror);
    EXPECT_FLOAT_EQ(mirrored.minX, 4.0f);
    EXPECT_FLOAT_EQ(mirrored.maxX, 8.0f);
    EXPECT_FLOAT_EQ(mirrored.minY, 7.0f);
    EXPECT_FLOAT_EQ(mirrored.maxY, 9.0f);

    Box running = EmptyBox();
    EXPECT_TRUE(running.IsEmpty());
    // Were this zero-width box counted, the final maxX would be 5 and maxY 9 instead of 3 and 8.
    UnionBox(&running, MakeBox(5, 5, 5, 9));  // no area: skipped
    UnionBox(&running, MakeBox(1, 2, 3, 4));
    UnionBox(&running, EmptyBox());
    UnionBox(&running, MakeBox(-1, 3, 2, 8));
    EXPECT_FLOAT_EQ(running.minX, -1.0f);
    EXPECT_FLOAT_EQ(running.minY, 2.0f);
    EXPECT_FLOAT_EQ(running.maxX, 3.0f);
    EXPECT_FLOAT_EQ(running.maxY, 8.0f);
}

TEST(Boxes, PixelCoordinatesAreClamped) {
    struct Case {
        float value;
        int32_t expected;
    };
    // Values in range are cut toward zero, so 1.9 gives 1 and -1.9 gives -1. At the top, 32768
    // passes unchanged while 32769 becomes 32767. NaN gives 0, and the infinities land on the same
    // limits as huge finite values.
    const Case cases[] = {{NAN, 0},           {1.9f, 1},           {-1.9f, -1},         {32768.0f, 32768},
                          {32769.0f, 32767},  {-32769.0f, -32768}, {FLT_MAX, 32767},    {-FLT_MAX, -32768},
                          {INFINITY, 32767},  {-INFINITY, -32768}};
    for (const Case& c : cases) EXPECT_EQ(ClampedPixelCoordinate(c.value), c.expected) << c.value;
}

class ElementBoundsTest : public DocumentFixture {
protected:
    // Builds a new document for each call and stores its handle in handle_. The element is looked
    // up inside that document, so use it only while the handle is alive. If creation fails the
    // result is nullptr, which callers can stop on with ASSERT_NE.
    Element* Find(const std::string& body, const char* id) {
        handle_ = Create(Svg(body, 100, 100));
        EXPECT_NE(handle_, 0u) << Log();
        // Paths are engine objects: a bound surface is needed to build them.
        if (surface_ == 0) surface_ = NewSurface(4, 4);
        return handle_ != 0 ? DocumentOf(handle_)->FindElementById(id) : nullptr;
    }
    void TearDown() override {
        // A zero handle means no document is left to destroy, either because none was created or
        // because the test destroyed it itself.
        if (handle_ != 0) quorDocDestroy(handle_);
        DocumentFixture::TearDown();
    }
    static Box BoundsOf(Element* element) {
        // Starts from coordinates that no test here expects, so a call that reports success
        // without writing the box fails the coordinate checks.
        Box box = MakeBox(-7, -7, -7, -7);
        const AffineMatrix identity;
        EXPECT_EQ(element->Bounds(&box, identity, *StyleRecord::RootDefaults()), 0u);
        return box;
    }
    // Gives a neutral starting state: the clip box spans the finite float range so it cuts
    // nothing, and no element is marked as having its transform applied. Tests then change just
    // the field they are about.
    static BoundsState State(const AffineMatrix& matrix) {
        BoundsState state;
        state.matrix = matrix;
        state.style = *StyleRecord::RootDefaults();
        state.clipBox = MakeBox(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX);
        state.clipEmpty = 0;
        state.transformApplied = nullptr;
        return state;
    }
    uint32_t handle_ = 0;
    uint32_t surface_ = 0;
};

TEST_F(ElementBoundsTest, GroupsWithoutDrawableChildrenAreEmpty) {
    const char* bodies[] = {
        "<g id='g'/>",
        ("<g id='g'><defs><rect width='5' height='5'/></defs><linearGradient/><clipPath><rect width='5' "
         "height='5'/></clipPath></g>"),
        "<g id='g'><rect width='5' height='5' display='none'/><circle r='4' style='display:none'/></g>",
    };
    for (const char* body : bodies) {
        Element* group = Find(body, "g");
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(BoundsOf(group).IsEmpty()) << body;
        quorDocDestroy(handle_);
        // Without this reset, TearDown would destroy the last document a second time.
        handle_ = 0;
    }
}

TEST_F(ElementBoundsTest, ChildTransformsApply) {
    // The rotation acts first, about the origin, and the move to (10, 10) follows, so the small
    // square spans 8.586 to 11.414 on both axes. It sets the minimums, and the second rect sets
    // the maximums at 20 + 5 and 30 + 1.
    Element* group = Find("<g id='g'><rect x='-1' y='-1' width='2' height='2' transform='translate(10 10) rotate(45)'/>"
                          "<rect x='20' y='30' width='5' height='1'/></g>",
                          "g");
    ASSERT_NE(group, nullptr);
    const Box box = BoundsOf(group);
    EXPECT_NEAR(box.minX, 10.0f - 1.4142135f, 1e-4f);
    EXPECT_NEAR(box.minY, 10.0f - 1.4142135f, 1e-4f);
    EXPECT_FLOAT_EQ(box.maxX, 25.0f);
    EXPECT_FLOAT_EQ(box.maxY, 31.0f);

    ViewportRect rect;
    const AffineMatrix identity;
    ASSERT_EQ(group->BoundsRect(&rect, identity, *StyleRecord::RootDefaults()), 0u);
    EXPECT_NEAR(rect.Width(), 25.0f - 10.0f + 1.4142135f, 1e-4f);
    Element* defs = Find("<defs id='d'><rect width='3' height='3'/></defs>", "d");
    ASSERT_EQ(defs->BoundsRect(&rect, identity, *StyleRecord::RootDefaults()), 0u);
    // rect still held the group's valid result, so this also shows that a defs element overwrites
    // it while returning success.
    EXPECT_FALSE(rect.IsValid());
}

TEST_F(ElementBoundsTest, DrawnBoundsIncludeTheStrokeAndTheClipBox) {
    Element* rect = Find("<rect id='r' x='10' y='10' width='20' height='10' stroke='#000' stroke-width='4' "
                         "stroke-linejoin='round'/>",
                         "r");
    ASSERT_NE(rect, nullptr);
    Box box = EmptyBox();
    // Half of the 4 wide stroke lies outside the outline, which grows the box by 2 on each side:
    // 10 to 30 becomes 8 to 32, and 10 to 20 becomes 8 to 22.
    ASSERT_EQ(rect->DrawnBounds(&box, State(AffineMatrix())), 0u);
    EXPECT_FLOAT_EQ(box.minX, 8.0f);
    EXPECT_FLOAT_EQ(box.minY, 8.0f);
    EXPECT_FLOAT_EQ(box.maxX, 32.0f);
    EXPECT_FLOAT_EQ(box.maxY, 22.0f);

    BoundsState clipped = State(AffineMatrix::Scale(2.0f, 2.0f));
    // The clip box is in the coordinates that the matrix maps to. Scaled by 2, the stroked box is
    // (16,16,64,44), and only its far edges are cut back to 30.
    clipped.clipBox = MakeBox(0, 0, 30, 30);
    ASSERT_EQ(rect->DrawnBounds(&box, clipped), 0u);
    EXPECT_FLOAT_EQ(box.minX, 16.0f);
    EXPECT_FLOAT_EQ(box.maxX, 30.0f);
    EXPECT_FLOAT_EQ(box.maxY, 30.0f);

    BoundsState outside = State(AffineMatrix());
    outside.clipBox = MakeBox(50, 50, 60, 60);
    ASSERT_EQ(rect->DrawnBounds(&box, outside), 0u);
    EXPECT_TRUE(box.IsEmpty());
}

// The element's own transform counts once, also when a container already applied it.
TEST_F(ElementBoundsTest, TransformAppliedIsNotAppliedAgain) {
    Element* rect = Find("<rect id='r' width='10' height='10' transform='translate(5 0)'/>", "r");
    ASSERT_NE(rect, nullptr);
    Box box = EmptyBox();
    ASSERT_EQ(rect->DrawnBounds(&box, State(AffineMatrix())), 0u);
    EXPECT_FLOAT_EQ(box.minX, 5.0f);
    // The matrix now already holds the element's translation, and transformApplied names that
    // element. Adding the transform again would move minX to 10.
    BoundsState state = State(AffineMatrix::Translation(5.0f, 0.0f));
    state.transformApplied = rect;
    ASSERT_EQ(rect->DrawnBounds(&box, state), 0u);
    EXPECT_FLOAT_EQ(box.minX, 5.0f);
    EXPECT_FLOAT_EQ(box.maxX, 15.0f);
}

}  // namespace
