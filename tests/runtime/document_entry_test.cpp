// The document entries of the public interface: creation, destruction, sizes, viewport and
// alignment, drawing and point mapping, with their error codes.
#include <math.h>

#include <thread>

#include "support/document_fixture.h"

namespace {

// Adds nothing to DocumentFixture; it only gives these tests a suite name of their own. Creation
// and the size getters signal failure through their return value and leave the reason in
// quorGetLastError, so that code is read straight after the call it belongs to. The other calls
// tested here return their code directly.
class DocumentEntryTest : public DocumentFixture {};

// The viewBox equals the size, so on a surface with the same 2:1 shape the red rectangle covers
// every pixel. On 10 by 5 the scale is 0.1 both ways with no margin left over.
const char kSquare[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50' viewBox='0 0 100 50'>"
    "<rect width='100' height='50' fill='#ff0000'/></svg>";

// The first handle is created and destroyed only to learn which value a free slot yields. If a
// failed creation kept its slot, the last creation would get a different value.
TEST_F(DocumentEntryTest, CreateReportsLoadErrorsAndLeavesNoHandle) {
    const uint32_t first = quorDocCreate(kSquare);
    ASSERT_NE(first, 0u);
    // Document handles have the low bit set, so an even value such as 2 can stand for a handle
    // that is no document.
    EXPECT_EQ(first & 1u, 1u);
    ASSERT_EQ(quorDocDestroy(first), 0u);
    struct Case {
        const char* text;
        uint32_t code;
    };
    const Case cases[] = {
        {"<g xmlns='http://www.w3.org/2000/svg'/>", QUOR_ERR_INVALID_SVG},
        {"this is not XML", QUOR_ERR_XML_PARSE},
        {"", QUOR_ERR_XML_PARSE},
        {"<svg><rect", QUOR_ERR_XML_PARSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quorDocCreate(c.text), 0u) << c.text;
        EXPECT_EQ(quorGetLastError(), c.code) << c.text;
    }
    EXPECT_EQ(quorDocCreate(nullptr), 0u);
    EXPECT_EQ(quorGetLastError(), QUOR_ERR_ILLEGAL_ARGUMENT);
    // Failed creations gave their slots back: the next document takes the freed slot again.
    const uint32_t document = quorDocCreate(kSquare);
    EXPECT_EQ(document, first);
    EXPECT_EQ(quorDocDestroy(document), 0u);
    // Destroying the same handle twice must be reported, not accepted silently.
    EXPECT_EQ(quorDocDestroy(document), QUOR_ERR_BAD_HANDLE);
}

TEST_F(DocumentEntryTest, CreateCopiesTheText) {
    std::string text = kSquare;
    const uint32_t document = quorDocCreate(text.c_str());
    ASSERT_NE(document, 0u);
    // Overwrites the characters at the same length, which needs no new buffer. A document that
    // still pointed into the caller's string would now see only 'x', so the draw has to come after
    // this line.
    text.assign(text.size(), 'x');
    uint32_t surface = NewSurface(10, 5);
    EXPECT_EQ(quorDocDraw(document, surface, 2), 0u);
    EXPECT_EQ(static_cast<const uint32_t*>(quorSurfacePixels(surface))[0], 0xFFFF0000u);
}

TEST_F(DocumentEntryTest, WidthAndHeight) {
    struct Case {
        const char* attributes;
        float width;
        uint32_t widthCode;
        float height;
        uint32_t heightCode;
    };
    // Absolute units convert at 96 pixels per inch, so 2in gives 192 and 1in gives 96.
    // Percentages, em and absent attributes have no absolute size: the getter returns -1 and sets
    // an error, although creation succeeded.
    const Case cases[] = {
        {"width='100' height='50'", 100.0f, 0, 50.0f, 0},
        {"width='2in' height='1in'", 192.0f, 0, 96.0f, 0},
        {"width='100%' height='3em'", -1.0f, QUOR_ERR_INVALID_SVG, -1.0f, QUOR_ERR_INVALID_SVG},
        {"", -1.0f, QUOR_ERR_INVALID_SVG, -1.0f, QUOR_ERR_INVALID_SVG},
    };
    for (const Case& c : cases) {
        // Emptied on every round, so the counts after the loop see only the last document, the one
        // with neither attribute, and expect one message for each.
        ClearLog();
        const std::string text = std::string("<svg xmlns='http://www.w3.org/2000/svg' ") + c.attributes + "/>";
        const uint32_t document = quorDocCreate(text.c_str());
        ASSERT_NE(document, 0u) << text;
        EXPECT_FLOAT_EQ(quorDocWidth(document), c.width) << text;
        EXPECT_EQ(quorGetLastError(), c.widthCode) << text;
        EXPECT_FLOAT_EQ(quorDocHeight(document), c.height) << text;
        EXPECT_EQ(quorGetLastError(), c.heightCode) << text;
        quorDocDestroy(document);
    }
    // The last two cases logged their warnings.
    EXPECT_EQ(LogCount("[W] Outermost <svg> element doesn't have a 'width' attribute"), 1) << Log();
    EXPECT_EQ(LogCount("[W] Outermost <svg> element doesn't have an 'height' attribute"), 1) << Log();
    // An unknown handle gives 0, not the -1 of a document without an absolute size.
    EXPECT_FLOAT_EQ(quorDocWidth(2), 0.0f);
    EXPECT_EQ(quorGetLastError(), QUOR_ERR_BAD_HANDLE);
}

TEST_F(DocumentEntryTest, RelativeWidthWarns) {
    const uint32_t document = quorDocCreate("<svg xmlns='http://www.w3.org/2000/svg' width='50%' height='2em'/>");
    ASSERT_NE(document, 0u);
    EXPECT_FLOAT_EQ(quorDocWidth(document), -1.0f);
    EXPECT_FLOAT_EQ(quorDocHeight(document), -1.0f);
    EXPECT_EQ(LogCount("[W] Outermost <svg> element has a 'width' attribute specified in relative coordinates units"), 1);
    EXPECT_EQ(LogCount("[W] Outermost <svg> element has an 'height' attribute specified in relative coordinates units"),
              1);
}

TEST_F(DocumentEntryTest, ViewportAndAlignment) {
    const uint32_t document =
        quorDocCreate("<svg xmlns='http://www.w3.org/2000/svg' viewBox='1 2 30 40' preserveAspectRatio='xMinYMax slice'/>");
    ASSERT_NE(document, 0u);
    float viewport[4] = {0, 0, 0, 0};
    EXPECT_EQ(quorDocViewportGet(document, viewport), 0u);
    EXPECT_FLOAT_EQ(viewport[0], 1.0f);
    EXPECT_FLOAT_EQ(viewport[1], 2.0f);
    EXPECT_FLOAT_EQ(viewport[2], 30.0f);
    EXPECT_FLOAT_EQ(viewport[3], 40.0f);
    uint32_t alignment[2] = {0, 0};
    EXPECT_EQ(quorDocViewportAlignmentGet(document, alignment), 0u);
    // The attribute's xMinYMax is reported as 7 and its slice as 1, alignment first.
    EXPECT_EQ(alignment[0], 7u);
    EXPECT_EQ(alignment[1], 1u);

    const float replaced[4] = {5.0f, 6.0f, 7.0f, 8.0f};
    EXPECT_EQ(quorDocViewportSet(document, replaced), 0u);
    EXPECT_EQ(quorDocViewportGet(document, viewport), 0u);
    EXPECT_FLOAT_EQ(viewport[2], 7.0f);
    const float zeroWidth[4] = {0.0f, 0.0f, 0.0f, 8.0f};
    EXPECT_EQ(quorDocViewportSet(document, zeroWidth), QUOR_ERR_ILLEGAL_ARGUMENT);
    // Refused before the handle is looked at.
    EXPECT_EQ(quorDocViewportSet(12345, zeroWidth), QUOR_ERR_ILLEGAL_ARGUMENT);

    // One bad half in each pair: the alignment 10 is out of range in the first, the meet-or-slice
    // value 2 in the second.
    const uint32_t bad[][2] = {{10, 0}, {5, 2}};
    for (const auto& values : bad) EXPECT_EQ(quorDocViewportAlignmentSet(document, values), QUOR_ERR_ILLEGAL_ARGUMENT);
    // Slice has no effect without an alignment, yet the pair is accepted and read back unchanged;
    // the 1 is not reset to 0.
    const uint32_t noneSlice[2] = {0, 1};
    EXPECT_EQ(quorDocViewportAlignmentSet(document, noneSlice), 0u);
    EXPECT_EQ(quorDocViewportAlignmentGet(document, alignment), 0u);
    EXPECT_EQ(alignment[0], 0u);
    EXPECT_EQ(alignment[1], 1u);
}

TEST_F(DocumentEntryTest, DrawChecksHandles) {
    const uint32_t document = quorDocCreate(kSquare);
    const uint32_t surface = NewSurface(10, 10);
    ASSERT_NE(document, 0u);
    ASSERT_NE(surface, 0u);
    // Both handles are live but swapped, so this checks the kind of a handle and not just its
    // existence.
    EXPECT_EQ(quorDocDraw(surface, document, 2), QUOR_ERR_BAD_HANDLE);
    EXPECT_EQ(quorDocDraw(document, 2, 2), QUOR_ERR_BAD_HANDLE);
    // Both handles are valid here, which leaves the quality, one past the highest accepted value,
    // as the only cause of the error.
    EXPECT_EQ(quorDocDraw(document, surface, 3), QUOR_ERR_ILLEGAL_ARGUMENT);
    for (uint32_t quality = 0; quality <= 2; quality++) EXPECT_EQ(quorDocDraw(document, surface, quality), 0u);
}

TEST_F(DocumentEntryTest, EveryQualityFillsAnAlignedRectExactly) {
    // The edges lie on whole pixels at scale 1, so antialiasing has no partly covered pixel to
    // blend. Columns 2 to 5 and rows 3 to 7 must be full green and the rest untouched, whatever
    // the quality.
    const std::string text = Svg("<rect x='2' y='3' width='4' height='5' fill='#00ff00'/>", 10, 10);
    for (uint32_t quality = 0; quality <= 2; quality++) {
        const std::vector<uint32_t> pixels = Render(text, 10, 10, nullptr, quality);
        for (uint32_t y = 0; y < 10; y++) {
            for (uint32_t x = 0; x < 10; x++) {
                const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
                EXPECT_EQ(At(pixels, 10, x, y), inside ? 0xFF00FF00u : 0u) << "quality " << quality << " at " << x << ","
                                                                          << y;
            }
        }
    }
}

TEST_F(DocumentEntryTest, TwoDrawsCompositeTwice) {
    const uint32_t document = quorDocCreate(Svg("<rect width='16' height='16' fill='#000' fill-opacity='0.5'/>").c_str());
    const uint32_t surface = NewSurface(16, 16);
    ASSERT_EQ(quorDocDraw(document, surface, 2), 0u);
    const uint32_t once = Alpha(static_cast<const uint32_t*>(quorSurfacePixels(surface))[0]);
    // The surface is not cleared in between, so the second half-opaque black lands on the first:
    // 0.5 + 0.5 * 0.5 = 0.75, about 191 of 255. The tolerances allow for rounding.
    ASSERT_EQ(quorDocDraw(document, surface, 2), 0u);
    const uint32_t twice = Alpha(static_cast<const uint32_t*>(quorSurfacePixels(surface))[0]);
    EXPECT_NEAR(once, 128u, 1u);
    EXPECT_NEAR(twice, 191u, 2u);
}

TEST_F(DocumentEntryTest, PointMapping) {
    const uint32_t document = quorDocCreate("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'/>");
    const uint32_t surface = NewSurface(200, 100);
    ASSERT_NE(document, 0u);
    float result[2] = {-7.0f, -7.0f};
    // xMidYMid meet: scale 10, centred horizontally.
    EXPECT_EQ(quorPointMap(document, surface, 0.0f, 0.0f, result), 0u);
    // The scale is the smaller of 200/10 and 100/10. The drawing is then 100 wide, and half of the
    // remaining 100 goes to the left: x = 0 maps to 50 and x = 10 to 150.
    EXPECT_FLOAT_EQ(result[0], 50.0f);
    EXPECT_FLOAT_EQ(result[1], 0.0f);
    EXPECT_EQ(quorPointMap(document, surface, 10.0f, 10.0f, result), 0u);
    EXPECT_FLOAT_EQ(result[0], 150.0f);
    EXPECT_FLOAT_EQ(result[1], 100.0f);
    EXPECT_EQ(quorPointMap(document, surface, NAN, 5.0f, result), 0u);
    // A NaN coordinate counts as 0, so x lands on the left margin of 50 while y = 5 still maps
    // normally to 50.
    EXPECT_FLOAT_EQ(result[0], 50.0f);
    EXPECT_FLOAT_EQ(result[1], 50.0f);

    // A marker no mapping here produces, to show that a failing call leaves the output alone.
    result[0] = result[1] = -7.0f;
    // Adding 2 keeps the low bit, so the value still has the form of a document handle but names
    // no live document.
    EXPECT_EQ(quorPointMap(document + 2, surface, 1.0f, 1.0f, result), QUOR_ERR_BAD_HANDLE);
    EXPECT_EQ(quorPointMap(document, document, 1.0f, 1.0f, result), QUOR_ERR_BAD_HANDLE);
    EXPECT_FLOAT_EQ(result[0], -7.0f);
    EXPECT_EQ(quorPointMap(document, surface, 1.0f, 1.0f, nullptr), QUOR_ERR_ILLEGAL_ARGUMENT);
}

// A document whose own viewBox has no area has no mapping: the call fails instead of handing
// out infinities or NaN as a success.
TEST_F(DocumentEntryTest, PointMappingWithAnEmptyViewportFails) {
    const uint32_t document = quorDocCreate("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 0 10'/>");
    const uint32_t surface = NewSurface(20, 20);
    ASSERT_NE(document, 0u);
    float result[2] = {-7.0f, -7.0f};
    EXPECT_EQ(quorPointMap(document, surface, 1.0f, 1.0f, result), QUOR_ERR_INVALID_SVG);
    EXPECT_FLOAT_EQ(result[0], -7.0f);
    EXPECT_FLOAT_EQ(result[1], -7.0f);
    // Drawing such a document draws nothing and succeeds.
    EXPECT_EQ(quorDocDraw(document, surface, 2), 0u);
}

TEST_F(DocumentEntryTest, DocumentsBelongToTheirThread) {
    const uint32_t document = quorDocCreate(kSquare);
    ASSERT_NE(document, 0u);
    uint32_t otherCode = 0;
    std::thread([&] {
        float width = quorDocWidth(document);
        (void)width;
        // Read on the worker itself, right after its failing call. The join makes the value safe
        // to check on the main thread.
        otherCode = quorGetLastError();
    }).join();
    EXPECT_EQ(otherCode, QUOR_ERR_BAD_HANDLE);
    // The refused access from the other thread must leave the document usable on its own.
    EXPECT_FLOAT_EQ(quorDocWidth(document), 100.0f);
}

}  // namespace
