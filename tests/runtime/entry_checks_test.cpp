// The argument checks of the document and packing entries, in the order of the interface:
// pointer rules, float and quality rules, and handle validation.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "karvane_svg.h"
#include "support/runtime_fixture.h"

namespace {

// Calls the C entries with bad arguments and compares the returned codes with fixed numbers: 3 for
// a refused argument, 2 for a refused handle, 8 for a packing call with no run active. Many calls
// are wrong in two ways at once, and the expected code then tells which check runs first. The
// fixture makes one live surface for each test, used as a good target or, passed as a document, as
// a handle of the wrong kind. No test here creates a document, so document handles such as 1 name
// nothing alive.
class EntryChecksTest : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        surface = quorSurfaceCreate(16, 16);
        // The tests pass 1, 2, 3 and 99 as dead handles, so the live surface must not get one of
        // these numbers. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_EQ(surface, 4u);
    }
    uint32_t surface = 0;
    alignas(4) uint8_t bytes[64] = {};
    // bytes starts on a 4-byte boundary, so the next byte is not aligned for a float or a
    // uint32_t. The pointer is neither null nor outside real storage, which leaves alignment as
    // the reason for a refusal.
    void* Misaligned() { return bytes + 1; }
};

TEST_F(EntryChecksTest, DocumentCreateAndHandleChecks) {
    EXPECT_EQ(quorDocCreate(nullptr), 0u);
    EXPECT_EQ(quorGetLastError(), 3u);
    // surface is alive but is not a document, so it must fail like the dead numbers. The size
    // getters return 0.0f on failure, so the last error is read after each of them to see the
    // cause.
    for (uint32_t handle : {0u, 1u, 3u, surface, 0xFFFFFFFFu}) {
        EXPECT_EQ(quorDocDestroy(handle), 2u) << handle;
        EXPECT_EQ(quorDocWidth(handle), 0.0f);
        EXPECT_EQ(quorGetLastError(), 2u);
        EXPECT_EQ(quorDocHeight(handle), 0.0f);
        EXPECT_EQ(quorGetLastError(), 2u);
    }
}

TEST_F(EntryChecksTest, DocumentViewportAndAlignmentChecks) {
    const float empty[4] = {0, 0, 0, 10};
    const float negative[4] = {0, 0, 10, -1};
    const float fine[4] = {0, 0, 10, 10};
    float out[4];
    EXPECT_EQ(quorDocViewportSet(1, empty), 3u);  // empty before the handle
    EXPECT_EQ(quorDocViewportSet(1, negative), 3u);
    // Just the handle is wrong here: 2 shows that the rectangle passed, while the 3 in the
    // neighbouring calls is given before handle 1 is looked at.
    EXPECT_EQ(quorDocViewportSet(1, fine), 2u);
    EXPECT_EQ(quorDocViewportSet(1, static_cast<const float*>(Misaligned())), 3u);
    EXPECT_EQ(quorDocViewportSet(1, nullptr), 3u);
    EXPECT_EQ(quorDocViewportGet(1, nullptr), 3u);
    EXPECT_EQ(quorDocViewportGet(1, out), 2u);

    const uint32_t badAlign[2] = {10, 0};
    const uint32_t badSlice[2] = {5, 2};
    const uint32_t noneSlice[2] = {0, 1};
    uint32_t values[2];
    EXPECT_EQ(quorDocViewportAlignmentSet(1, badAlign), 3u);
    EXPECT_EQ(quorDocViewportAlignmentSet(1, badSlice), 3u);
    EXPECT_EQ(quorDocViewportAlignmentSet(1, noneSlice), 2u);  // accepted values, bad handle
    EXPECT_EQ(quorDocViewportAlignmentSet(1, static_cast<const uint32_t*>(Misaligned())), 3u);
    EXPECT_EQ(quorDocViewportAlignmentGet(1, nullptr), 3u);
    EXPECT_EQ(quorDocViewportAlignmentGet(1, values), 2u);
}

TEST_F(EntryChecksTest, DrawAndPointMapChecks) {
    EXPECT_EQ(quorDocDraw(1, surface, 3), 3u);
    EXPECT_EQ(quorGetLastError(), 3u);
    EXPECT_EQ(quorDocDraw(1, surface, 0xFFFFFFFFu), 2u);  // -1 is an accepted quality
    EXPECT_EQ(quorDocDraw(surface, surface, 2), 2u);     // an even handle as document
    EXPECT_EQ(quorDocDraw(1, 2, 2), 2u);

    float destination[2] = {7.0f, 8.0f};
    EXPECT_EQ(quorPointMap(1, surface, 1.0f, 2.0f, nullptr), 3u);
    EXPECT_EQ(quorPointMap(1, surface, 1.0f, 2.0f, static_cast<float*>(Misaligned())), 3u);
    // A NaN coordinate is not refused with 3. The call goes on to the handles and fails there, on
    // document 1.
    EXPECT_EQ(quorPointMap(1, surface, NAN, 2.0f, destination), 2u);
    EXPECT_EQ(destination[0], 7.0f);  // untouched on failure
    EXPECT_EQ(destination[1], 8.0f);
}

TEST_F(EntryChecksTest, PackingBeginChecks) {
    struct Case {
        uint32_t maxDimension, border, pow2;
        float scale;
    };
    // Border 32 is refused for 64 while 31 passes further down: 64 - 2 * 32 leaves nothing, 64 - 2
    // * 31 leaves 2. 1000 is refused just when pow2 is set, not being a power of two.
    const Case refused[] = {
        {0, 0, 0, 1.0f},      {1000, 0, 1, 1.0f},  {64, 32, 0, 1.0f},       {8192, 2048, 0, 1.0f},
        {64, 0, 0, NAN},      {64, 0, 0, 0.0f},    {64, 0, 0, -1.0f},       {64, 0, 0, -INFINITY},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(quorPackingBegin(c.maxDimension, c.border, c.pow2, c.scale), 3u)
            << c.maxDimension << " " << c.border << " " << c.pow2 << " " << c.scale;
        EXPECT_EQ(quorGetLastError(), 3u);
    }
    // Accepted arguments reach the packing state (no run was active, so never 3 or 8).
    for (const Case& c : {Case{1000, 0, 0, 1.0f}, Case{64, 31, 0, 1.0f}, Case{8192, 0, 1, INFINITY}, Case{1, 0, 0, 1.0f}}) {
        uint32_t code = quorPackingBegin(c.maxDimension, c.border, c.pow2, c.scale);
        EXPECT_NE(code, 3u) << c.maxDimension << " " << c.border;
        EXPECT_NE(code, 8u);
        // A begin that succeeded has opened a run. It is ended at once so that the next case
        // starts with no run active, which the check against 8 depends on.
        if (code == 0) quorPackingEnd(0);
    }
}

TEST_F(EntryChecksTest, PackingAddEndAndQueriesWithoutARun) {
    uint32_t info[3] = {9, 9, 9};
    EXPECT_EQ(quorPackingAdd(1, 0, 1.0f, static_cast<uint32_t*>(Misaligned())), 3u);
    EXPECT_EQ(quorPackingAdd(1, 0, 1.0f, nullptr), 3u);
    EXPECT_EQ(quorPackingAdd(1, 0, 0.0f, info), 3u);
    EXPECT_EQ(quorPackingAdd(1, 0, NAN, info), 3u);
    // With good arguments the answer is 8, not 3, so arguments are checked before the run; and not
    // 2, so the run is checked before the dead document 1.
    EXPECT_EQ(quorPackingAdd(1, 0, 1.0f, info), 8u);
    EXPECT_EQ(quorPackingEnd(1), 8u);
    EXPECT_EQ(quorPackingEnd(0), 8u);
    // A count of 0 is a successful answer: the last error reads 0 although the calls just before
    // returned 8.
    EXPECT_EQ(quorPackingBinsCount(), 0);
    EXPECT_EQ(quorGetLastError(), 0u);
    EXPECT_EQ(quorPackingBinInfo(0, info), 3u);
    EXPECT_EQ(quorPackingBinInfo(0, nullptr), 3u);
    EXPECT_EQ(quorPackingBinRects(0), nullptr);
    EXPECT_EQ(quorGetLastError(), 3u);
}

TEST_F(EntryChecksTest, PackingDrawChecks) {
    EXPECT_EQ(quorPackingDraw(0, 0, 1, surface, 3), 3u);
    EXPECT_EQ(quorPackingDraw(0, 0, 1, 99, 2), 2u);
    EXPECT_EQ(quorPackingDraw(0, 0, 1, 2, 2), 2u);
    EXPECT_EQ(quorPackingDraw(0, 0, 1, surface, 2), 3u);  // no result

    QuorPackedRect rects[2] = {};
    rects[0].document = 1;
    // Callers hand over an array of these records, so the size is part of the binary interface:
    // code compiled with another layout would step through the array wrongly.
    EXPECT_EQ(sizeof(QuorPackedRect), 56u);
    EXPECT_EQ(quorPackingRectsDraw(nullptr, 0, surface, 2), 3u);  // the pointer rule comes first
    EXPECT_EQ(quorPackingRectsDraw(rects, 0, surface, 3), 3u);
    EXPECT_EQ(quorPackingRectsDraw(rects, 0, 99, 2), 0u);  // count 0: nothing else done
    EXPECT_EQ(quorPackingRectsDraw(rects, 1, 99, 2), 2u);
    EXPECT_EQ(quorPackingRectsDraw(rects, 2, surface, 2), 2u);  // its document is not alive
}

}  // namespace
