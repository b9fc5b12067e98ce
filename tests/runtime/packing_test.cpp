// The packing interface: the record layout, the states of a packing run and their codes, what
// documents contribute, a failed pack and its retry, bad input, threads, and atlases drawn from
// the results compared pixel for pixel with each document drawn alone.
#include <limits.h>
#include <math.h>
#include <stddef.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine_globals.h"
#include "support/document_fixture.h"
#include "support/runtime_fixture.h"

namespace {

class PackingTest : public DocumentFixture {
protected:
    void TearDown() override {
        quorPackingEnd(0);
        DocumentFixture::TearDown();
    }

    // A document of width x height user units whose first element covers it all, so that its
    // drawn bounds are its whole viewport.
    static uint32_t Filled(int width, int height, const char* colour, const std::string& more = "") {
        return Create(Svg("<rect width='" + std::to_string(width) + "' height='" + std::to_string(height) +
                              "' fill='" + colour + "'/>" + more,
                          width, height));
    }

    static std::vector<uint32_t> BinInfo(uint32_t bin) {
        uint32_t info[3] = {0, 0, 0};
        EXPECT_EQ(quorPackingBinInfo(bin, info), 0u);
        return {info[0], info[1], info[2]};
    }

    static std::vector<uint32_t> Add(uint32_t document, uint32_t explode = 0, float scale = 1.0f) {
        uint32_t info[2] = {99, 99};
        EXPECT_EQ(quorPackingAdd(document, explode, scale, info), 0u);
        return {info[0], info[1]};
    }

    static std::vector<uint32_t> Pixels(uint32_t surface, uint32_t width, uint32_t height) {
        const uint32_t* data = static_cast<const uint32_t*>(quorSurfacePixels(surface));
        return std::vector<uint32_t>(data, data + static_cast<size_t>(width) * height);
    }
};

TEST_F(PackingTest, PackedRectLayout) {
    EXPECT_EQ(sizeof(QuorPackedRect), 56u);
    EXPECT_EQ(offsetof(QuorPackedRect, id), 0u);
    EXPECT_EQ(offsetof(QuorPackedRect, collectedX), 8u);
    EXPECT_EQ(offsetof(QuorPackedRect, collectedY), 12u);
    EXPECT_EQ(offsetof(QuorPackedRect, x), 16u);
    EXPECT_EQ(offsetof(QuorPackedRect, y), 20u);
    EXPECT_EQ(offsetof(QuorPackedRect, width), 24u);
    EXPECT_EQ(offsetof(QuorPackedRect, height), 28u);
    EXPECT_EQ(offsetof(QuorPackedRect, document), 32u);
    EXPECT_EQ(offsetof(QuorPackedRect, selector), 36u);
    EXPECT_EQ(offsetof(QuorPackedRect, sequence), 40u);
    EXPECT_EQ(offsetof(QuorPackedRect, viewportWidth), 44u);
    EXPECT_EQ(offsetof(QuorPackedRect, viewportHeight), 48u);
}

TEST_F(PackingTest, RunStatesAndTheirCodes) {
    const uint32_t document = Filled(10, 20, "red");
    const uint32_t surface = NewSurface(32, 32);
    uint32_t info[3];
    EXPECT_EQ(quorPackingAdd(document, 0, 1.0f, info), QUOR_ERR_PACKING_INACTIVE);
    EXPECT_EQ(quorPackingEnd(1), QUOR_ERR_PACKING_INACTIVE);

    ASSERT_EQ(quorPackingBegin(64, 2, 0, 1.0f), 0u);
    EXPECT_EQ(quorPackingBegin(64, 2, 0, 1.0f), QUOR_ERR_PACKING_ACTIVE);
    EXPECT_EQ(Add(document), std::vector<uint32_t>({1, 1}));
    // While the run is active nothing of a result can be asked for.
    EXPECT_EQ(quorPackingBinsCount(), -1);
    EXPECT_EQ(quorGetLastError(), QUOR_ERR_PACKING_ACTIVE);
    EXPECT_EQ(quorPackingBinInfo(0, info), QUOR_ERR_PACKING_ACTIVE);
    EXPECT_EQ(quorPackingBinRects(0), nullptr);
    EXPECT_EQ(quorGetLastError(), QUOR_ERR_PACKING_ACTIVE);
    EXPECT_EQ(quorPackingDraw(0, 0, 1, surface, 2), QUOR_ERR_PACKING_ACTIVE);
    ASSERT_EQ(quorPackingEnd(1), 0u);

    // One rectangle with border 2: a bin of (w + 4) x (h + 4), the rectangle at (2, 2).
    EXPECT_EQ(quorPackingBinsCount(), 1);
    EXPECT_EQ(quorGetLastError(), 0u);
    EXPECT_EQ(BinInfo(0), std::vector<uint32_t>({14, 24, 1}));
    const QuorPackedRect* rects = quorPackingBinRects(0);
    ASSERT_NE(rects, nullptr);
    EXPECT_EQ(rects[0].x, 2);
    EXPECT_EQ(rects[0].y, 2);
    EXPECT_EQ(rects[0].width, 10);
    EXPECT_EQ(rects[0].height, 20);
    EXPECT_EQ(rects[0].document, document);
    EXPECT_EQ(rects[0].selector, 0u);
    EXPECT_EQ(quorPackingBinInfo(1, info), QUOR_ERR_ILLEGAL_ARGUMENT);
    EXPECT_EQ(quorPackingBinRects(1), nullptr);
    EXPECT_EQ(quorGetLastError(), QUOR_ERR_ILLEGAL_ARGUMENT);

    // Drawing ranges: first at the count is refused; count 0 succeeds whatever first is; the
    // sum of first and count does not wrap.
    EXPECT_EQ(quorPackingDraw(0, 1, 1, surface, 2), QUOR_ERR_ILLEGAL_ARGUMENT);
    EXPECT_EQ(quorPackingDraw(0, 5, 0, surface, 2), 0u);
    EXPECT_EQ(quorPackingDraw(0, 0, 0xFFFFFFFFu, surface, 2), QUOR_ERR_ILLEGAL_ARGUMENT);
    EXPECT_EQ(quorPackingDraw(1, 0, 1, surface, 2), QUOR_ERR_ILLEGAL_ARGUMENT);
    EXPECT_EQ(quorPackingDraw(0, 0, 1, surface + 2, 2), QUOR_ERR_BAD_HANDLE);
    EXPECT_EQ(quorPackingDraw(0, 0, 1, surface, 2), 0u);

    // A cancelled run leaves no result.
    ASSERT_EQ(quorPackingBegin(64, 0, 0, 1.0f), 0u);
    EXPECT_EQ(Add(document), std::vector<uint32_t>({1, 1}));
    ASSERT_EQ(quorPackingEnd(0), 0u);
    EXPECT_EQ(quorPackingBinsCount(), 0);
    EXPECT_EQ(quorPackingBinInfo(0, info), QUOR_ERR_ILLEGAL_ARGUMENT);
    EXPECT_EQ(quorPackingDraw(0, 0, 1, surface, 2), QUOR_ERR_ILLEGAL_ARGUMENT);
    EXPECT_EQ(quorPackingEnd(0), QUOR_ERR_PACKING_INACTIVE);
}

TEST_F(PackingTest, WhatDocumentsContribute) {
    const uint32_t large = Filled(5000, 10, "red");
    const uint32_t exact = Filled(62, 3, "red");
    const uint32_t wider = Filled(63, 3, "red");
    const uint32_t unsized = Create(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' height='10'/></svg>");
    const uint32_t zero = Create(Svg("<rect width='5' height='5'/>", 0, 10));
    const uint32_t groups = Create(Svg("<rect width='4' height='4'/><rect x='5' width='3' height='3'/>"
                                       "<rect y='5' width='4000' height='2'/><defs/>",
                                       16, 16));
    ASSERT_TRUE(large && exact && wider && unsized && zero && groups);

    // maxDimension beyond 4096 packs into bins of at most 4096.
    ASSERT_EQ(quorPackingBegin(8192, 0, 0, 1.0f), 0u);
    EXPECT_EQ(Add(large), std::vector<uint32_t>({1, 0}));
    EXPECT_EQ(Add(large, 0, 0.5f), std::vector<uint32_t>({1, 1}));
    ASSERT_EQ(quorPackingEnd(1), 0u);
    EXPECT_EQ(BinInfo(0), std::vector<uint32_t>({2500, 5, 1}));

    // Border 1 in 64: sides up to 62; a document without a size is measured in a square of
    // that side; a zero-sized one adds nothing; explodeGroups counts each drawn child.
    ASSERT_EQ(quorPackingBegin(64, 1, 0, 1.0f), 0u);
    EXPECT_EQ(Add(exact), std::vector<uint32_t>({1, 1}));
    EXPECT_EQ(Add(wider), std::vector<uint32_t>({1, 0}));
    EXPECT_EQ(Add(unsized), std::vector<uint32_t>({1, 1}));
    EXPECT_EQ(Add(zero), std::vector<uint32_t>({0, 0}));
    EXPECT_EQ(Add(groups, 1), std::vector<uint32_t>({3, 2}));
    uint32_t info[2];
    EXPECT_EQ(quorPackingAdd(999, 0, 1.0f, info), QUOR_ERR_BAD_HANDLE);
    EXPECT_EQ(quorPackingAdd(2, 0, 1.0f, info), QUOR_ERR_BAD_HANDLE);
    ASSERT_EQ(quorPackingEnd(1), 0u);
    std::vector<int32_t> sides;
    for (int32_t bin = 0; bin < quorPackingBinsCount(); ++bin) {
        const std::vector<uint32_t> binInfo = BinInfo(bin);
        const QuorPackedRect* rects = quorPackingBinRects(bin);
        for (uint32_t i = 0; i < binInfo[2]; ++i) {
            if (rects[i].document == unsized) {
                sides.push_back(rects[i].width);
                EXPECT_EQ(rects[i].viewportWidth, 62.0f);
            }
            if (rects[i].document == groups) {
                EXPECT_EQ(rects[i].selector >> 16, 1u);
            }
        }
    }
    EXPECT_EQ(sides, std::vector<int32_t>({62}));

    // The begin scale and the add scale multiply.
    ASSERT_EQ(quorPackingBegin(256, 0, 0, 2.0f), 0u);
    EXPECT_EQ(Add(exact, 0, 1.5f), std::vector<uint32_t>({1, 1}));
    ASSERT_EQ(quorPackingEnd(1), 0u);
    EXPECT_EQ(BinInfo(0), std::vector<uint32_t>({186, 9, 1}));
}

TEST_F(PackingTest, ExtremeArguments) {
    // 0 and 2^31 sizes, borders that would wrap when doubled, scales at the float limits.
    EXPECT_EQ(quorPackingBegin(0, 0, 0, 1.0f), QUOR_ERR_ILLEGAL_ARGUMENT);
    EXPECT_EQ(quorPackingBegin(0x80000000u, 0x80000000u, 1, 1.0f), QUOR_ERR_ILLEGAL_ARGUMENT);
    EXPECT_EQ(quorPackingBegin(64, 0x80000000u, 0, 1.0f), QUOR_ERR_ILLEGAL_ARGUMENT);
    EXPECT_EQ(quorPackingBegin(64, 0xFFFFFFFFu, 0, 1.0f), QUOR_ERR_ILLEGAL_ARGUMENT);
    EXPECT_EQ(quorPackingBegin(64, 5000, 0, 1.0f), QUOR_ERR_ILLEGAL_ARGUMENT);  // border beyond the bin
    ASSERT_EQ(quorPackingBegin(0x80000000u, 0, 1, INFINITY), 0u);
    const uint32_t document = Filled(10, 10, "red");
    // FLT_MAX x FLT_MAX overflows to the largest float: far too large, left out.
    EXPECT_EQ(Add(document, 0, INFINITY), std::vector<uint32_t>({1, 0}));
    uint32_t info[2];
    EXPECT_EQ(quorPackingAdd(document, 0, -INFINITY, info), QUOR_ERR_ILLEGAL_ARGUMENT);
    ASSERT_EQ(quorPackingEnd(1), 0u);
    EXPECT_EQ(quorPackingBinsCount(), 0);
    EXPECT_EQ(quorGetLastError(), 0u);
    // The largest border leaves rectangles of at most 2 x 2.
    ASSERT_EQ(quorPackingBegin(64, 31, 0, 1.0f), 0u);
    EXPECT_EQ(Add(Filled(2, 2, "red")), std::vector<uint32_t>({1, 1}));
    EXPECT_EQ(Add(Filled(3, 2, "red")), std::vector<uint32_t>({1, 0}));
    ASSERT_EQ(quorPackingEnd(1), 0u);
    EXPECT_EQ(BinInfo(0), std::vector<uint32_t>({64, 64, 1}));
    // A vanishing scale still leaves one pixel of a drawing.
    ASSERT_EQ(quorPackingBegin(64, 0, 0, 1.0f), 0u);
    EXPECT_EQ(Add(document, 0, 1e-30f), std::vector<uint32_t>({1, 1}));
    ASSERT_EQ(quorPackingEnd(1), 0u);
    EXPECT_EQ(BinInfo(0), std::vector<uint32_t>({1, 1, 1}));
}

TEST_F(PackingTest, FailedPackCanBeRetried) {
    // A thread's packers keep their storage, so each failing pack runs on a thread of its own,
    // whose first pack allocates.
    struct Outcome {
        uint32_t code = 0;
        int32_t binsAfterFailure = 0;
        uint32_t retry = 0;
        std::vector<std::vector<uint32_t>> bins;
        uint32_t total = 0;
    };
    auto run = [](int64_t failAt) {
        Outcome outcome;
        RunOnNewThread([&] {
            std::vector<uint32_t> documents;
            for (int i = 0; i < 40; ++i) documents.push_back(Filled(3 + (i * 7) % 30, 2 + (i * 11) % 25, "red"));
            EXPECT_EQ(quorPackingBegin(128, 1, 1, 1.0f), 0u);
            for (uint32_t document : documents) Add(document);
            AllocFaultInjectSet(failAt);
            outcome.code = quorPackingEnd(1);
            AllocFaultInjectSet(0);
            outcome.binsAfterFailure = quorPackingBinsCount();
            if (outcome.code != 0) outcome.retry = quorPackingEnd(1);
            for (int32_t bin = 0; bin < quorPackingBinsCount(); ++bin) {
                outcome.bins.push_back(BinInfo(bin));
                outcome.total += outcome.bins.back()[2];
            }
        });
        return outcome;
    };
    const Outcome reference = run(0);
    ASSERT_EQ(reference.code, 0u);
    ASSERT_EQ(reference.total, 40u);
    int failures = 0;
    for (int64_t failAt : {1, 2, 3, 4, 6, 9, 13, 18, 24, 40}) {
        const Outcome outcome = run(failAt);
        if (outcome.code == 0) continue;
        ++failures;
        EXPECT_EQ(outcome.code, QUOR_ERR_OUT_OF_MEMORY) << failAt;
        // Still active, nothing offered; the retry packs every rectangle again.
        EXPECT_EQ(outcome.binsAfterFailure, -1) << failAt;
        EXPECT_EQ(outcome.retry, 0u) << failAt;
        EXPECT_EQ(outcome.bins, reference.bins) << failAt;
        EXPECT_EQ(outcome.total, 40u) << failAt;
    }
    EXPECT_GT(failures, 3);
}

TEST_F(PackingTest, FailedAddLeavesThePackersAlike) {
    const uint32_t document = Create(Svg("<rect width='2' height='2'/><rect x='3' width='2' height='2'/>"));
    int failures = 0;
    for (int64_t failAt = 1; failAt < 100; ++failAt) {
        ASSERT_EQ(quorPackingBegin(64, 0, 0, 1.0f), 0u);
        uint32_t info[2] = {0, 0};
        // The packers' input arrays start with room for 64: fill them so that the add must grow.
        for (int i = 0; i < 32; ++i) Add(document, 1);
        AllocFaultInjectSet(failAt);
        const uint32_t code = quorPackingAdd(document, 1, 1.0f, info);
        AllocFaultInjectSet(0);
        ASSERT_EQ(quorPackingEnd(1), 0u);
        uint32_t total = 0;
        for (int32_t bin = 0; bin < quorPackingBinsCount(); ++bin) total += BinInfo(bin)[2];
        EXPECT_EQ(total, code == 0 ? 66u : 64u) << failAt;
        if (code == 0) break;
        ++failures;
        EXPECT_EQ(code, QUOR_ERR_OUT_OF_MEMORY);
    }
    EXPECT_GT(failures, 0);
}

TEST_F(PackingTest, ManyRectangles) {
    std::string body;
    for (int i = 0; i < 100000; ++i) {
        body += "<rect x='" + std::to_string(i % 300) + "' y='" + std::to_string(i / 300) + "' width='" +
                std::to_string(1 + i % 5) + "' height='" + std::to_string(1 + i % 3) + "'/>";
    }
    const uint32_t document = Create(Svg(body, 400, 400));
    ASSERT_NE(document, 0u);
    ASSERT_EQ(quorPackingBegin(4096, 0, 0, 1.0f), 0u);
    EXPECT_EQ(Add(document, 1), std::vector<uint32_t>({100000, 100000}));
    ASSERT_EQ(quorPackingEnd(1), 0u);
    uint32_t total = 0;
    for (int32_t bin = 0; bin < quorPackingBinsCount(); ++bin) total += BinInfo(bin)[2];
    EXPECT_EQ(total, 100000u);
}

TEST_F(PackingTest, RunsBelongToTheirThread) {
    const uint32_t document = Filled(10, 10, "red");
    ASSERT_EQ(quorPackingBegin(64, 0, 0, 1.0f), 0u);
    struct Seen {
        uint32_t add, end, begin, otherEnd;
        int32_t bins;
    } seen{};
    RunOnNewThread([&] {
        uint32_t info[2];
        seen.add = quorPackingAdd(document, 0, 1.0f, info);  // no run, and not its document
        seen.end = quorPackingEnd(1);
        seen.bins = quorPackingBinsCount();
        seen.begin = quorPackingBegin(64, 0, 0, 1.0f);
        seen.otherEnd = quorPackingEnd(1);
    });
    EXPECT_EQ(seen.add, QUOR_ERR_PACKING_INACTIVE);
    EXPECT_EQ(seen.end, QUOR_ERR_PACKING_INACTIVE);
    EXPECT_EQ(seen.bins, 0);
    EXPECT_EQ(seen.begin, 0u);
    EXPECT_EQ(seen.otherEnd, 0u);
    // This thread's run is untouched.
    EXPECT_EQ(Add(document), std::vector<uint32_t>({1, 1}));
    ASSERT_EQ(quorPackingEnd(1), 0u);
    EXPECT_EQ(quorPackingBinsCount(), 1);
}

// Each document drawn alone into a surface of its slot's size matches its slot in the atlas.
TEST_F(PackingTest, AtlasMatchesDocumentsDrawnAlone) {
    struct Item {
        int width, height;
        std::string body;
    };
    const std::vector<Item> items = {
        {40, 30, "<rect width='40' height='30' fill='#102030'/><circle cx='20' cy='15' r='11.3' fill='#ffcc00'/>"},
        {25, 25, "<rect width='25' height='25' fill='#3050ff' fill-opacity='0.5'/>"
                 "<path d='M4 4 L21 6 L12.5 21 Z' fill='red' stroke='white'/>"},
        {60, 10, "<rect width='60' height='10' fill='green'/><ellipse cx='30' cy='5' rx='25.5' ry='3.2' fill='#fff'/>"},
        {10, 50, "<rect width='10' height='50' fill='#808080'/><line x1='3' y1='3' x2='7' y2='47' stroke='black'/>"},
        {33, 17, "<rect width='33' height='17' fill='#ff00ff'/><polygon points='1,16 16.5,1 32,16' fill='#00ffff'/>"},
    };
    for (uint32_t quality = 0; quality <= 2; ++quality) {
        std::vector<uint32_t> documents;
        for (const Item& item : items) documents.push_back(Create(Svg(item.body, item.width, item.height)));
        ASSERT_EQ(quorPackingBegin(64, 1, 1, 1.0f), 0u);
        for (uint32_t document : documents) Add(document);
        ASSERT_EQ(quorPackingEnd(1), 0u);
        uint32_t drawn = 0;
        for (int32_t bin = 0; bin < quorPackingBinsCount(); ++bin) {
            const std::vector<uint32_t> info = BinInfo(bin);
            const uint32_t atlas = NewSurface(info[0], info[1]);
            ASSERT_EQ(quorPackingDraw(bin, 0, info[2], atlas, quality), 0u);
            const std::vector<uint32_t> atlasPixels = Pixels(atlas, info[0], info[1]);
            const QuorPackedRect* rects = quorPackingBinRects(bin);
            std::vector<bool> covered(atlasPixels.size(), false);
            for (uint32_t i = 0; i < info[2]; ++i) {
                const QuorPackedRect& r = rects[i];
                const uint32_t alone = NewSurface(r.width, r.height);
                ASSERT_EQ(quorDocDraw(r.document, alone, quality), 0u);
                const std::vector<uint32_t> expected = Pixels(alone, r.width, r.height);
                for (int32_t y = 0; y < r.height; ++y) {
                    for (int32_t x = 0; x < r.width; ++x) {
                        const size_t at = static_cast<size_t>(r.y + y) * info[0] + r.x + x;
                        covered[at] = true;
                        ASSERT_EQ(atlasPixels[at], expected[static_cast<size_t>(y) * r.width + x])
                            << "quality " << quality << " bin " << bin << " document " << r.document << " at " << x
                            << "," << y;
                    }
                }
                quorSurfaceDestroy(alone);
                ++drawn;
            }
            // Nothing lands outside the slots.
            for (size_t at = 0; at < atlasPixels.size(); ++at) {
                if (!covered[at]) {
                    ASSERT_EQ(atlasPixels[at], 0u) << "bin " << bin << " pixel " << at;
                }
            }
            quorSurfaceDestroy(atlas);
        }
        EXPECT_EQ(drawn, items.size());
        for (uint32_t document : documents) quorDocDestroy(document);
    }
}

// Exploded groups: each child's slot holds exactly its pixels of the whole document's drawing.
TEST_F(PackingTest, ExplodedAtlasMatchesTheWholeDrawing) {
    const uint32_t document = Create(Svg("<rect x='2' y='3' width='10' height='7' fill='red'/>"
                                         "<circle cx='30' cy='20' r='6.5' fill='blue'/>"
                                         "<g transform='translate(5 30)'><rect width='20' height='4' fill='lime'/>"
                                         "<rect y='4' width='4' height='6' fill='#123456'/></g>",
                                         48, 48));
    ASSERT_NE(document, 0u);
    const uint32_t whole = NewSurface(48, 48);
    ASSERT_EQ(quorDocDraw(document, whole, 2), 0u);
    const std::vector<uint32_t> wholePixels = Pixels(whole, 48, 48);

    ASSERT_EQ(quorPackingBegin(256, 2, 0, 1.0f), 0u);
    EXPECT_EQ(Add(document, 1), std::vector<uint32_t>({3, 3}));
    ASSERT_EQ(quorPackingEnd(1), 0u);
    ASSERT_EQ(quorPackingBinsCount(), 1);
    const std::vector<uint32_t> info = BinInfo(0);
    const QuorPackedRect* rects = quorPackingBinRects(0);
    // The caller may keep a copy and draw it later without the packing state.
    const std::vector<QuorPackedRect> copy(rects, rects + info[2]);
    const uint32_t atlas = NewSurface(info[0], info[1]);
    ASSERT_EQ(quorPackingBegin(16, 0, 0, 1.0f), 0u);
    ASSERT_EQ(quorPackingRectsDraw(copy.data(), info[2], atlas, 2), 0u);
    const std::vector<uint32_t> atlasPixels = Pixels(atlas, info[0], info[1]);
    for (const QuorPackedRect& r : copy) {
        for (int32_t y = 0; y < r.height; ++y) {
            for (int32_t x = 0; x < r.width; ++x) {
                ASSERT_EQ(atlasPixels[static_cast<size_t>(r.y + y) * info[0] + r.x + x],
                          wholePixels[static_cast<size_t>(r.collectedY + y) * 48 + r.collectedX + x])
                    << "selector " << r.selector << " at " << x << "," << y;
            }
        }
    }
}

// A document draw into part of a surface scissors the engine to that part; a packed draw that
// follows, into another surface, is not clipped by what that draw left.
TEST_F(PackingTest, EarlierScissoringDoesNotClipPackedDraws) {
    const uint32_t document = Filled(8, 8, "red");
    const uint32_t other = NewSurface(16, 16);
    const float part[4] = {0.0f, 0.0f, 2.0f, 2.0f};
    ASSERT_EQ(quorSurfaceViewportSet(other, part), 0u);
    ASSERT_EQ(quorDocDraw(document, other, 2), 0u);

    ASSERT_EQ(quorPackingBegin(64, 0, 0, 1.0f), 0u);
    Add(document);
    ASSERT_EQ(quorPackingEnd(1), 0u);
    const uint32_t atlas = NewSurface(8, 8);
    ASSERT_EQ(quorPackingDraw(0, 0, 1, atlas, 2), 0u);
    for (uint32_t pixel : Pixels(atlas, 8, 8)) EXPECT_EQ(pixel, 0xFFFF0000u);
}

TEST_F(PackingTest, RecordsFromTheCaller) {
    const uint32_t first = Filled(4, 4, "red");
    const uint32_t second = Filled(4, 4, "blue");
    QuorPackedRect rects[2] = {};
    for (QuorPackedRect& r : rects) {
        r.width = 4;
        r.height = 4;
        r.viewportWidth = 4.0f;
        r.viewportHeight = 4.0f;
    }
    rects[0].document = first;
    rects[1].document = second;
    rects[1].x = 4;
    const uint32_t surface = NewSurface(8, 4);
    ASSERT_EQ(quorDocDestroy(second), 0u);
    // The second record's document is gone: 2, after the first was drawn.
    EXPECT_EQ(quorPackingRectsDraw(rects, 2, surface, 2), QUOR_ERR_BAD_HANDLE);
    const std::vector<uint32_t> pixels = Pixels(surface, 8, 4);
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels[5], 0u);

    // Positions that would overflow when subtracted and viewport sizes that are not numbers
    // draw nothing, or something, but never fail or crash.
    const struct {
        int32_t x, collectedX;
        float viewportWidth;
    } odd[] = {{INT_MAX, INT_MIN, 4.0f}, {INT_MIN, INT_MAX, 4.0f}, {0, 0, NAN}, {0, 0, INFINITY},
               {0, 0, -INFINITY}, {0, 0, 1e38f}};
    for (const auto& o : odd) {
        QuorPackedRect r = rects[0];
        r.x = o.x;
        r.collectedX = o.collectedX;
        r.viewportWidth = o.viewportWidth;
        r.selector = o.viewportWidth == 4.0f ? 65536u : 0u;
        EXPECT_EQ(quorPackingRectsDraw(&r, 1, surface, 2), 0u) << o.x << " " << o.viewportWidth;
    }
}

// One packed draw call is one draw for the rasterizer's work: its rectangles share the budget,
// and each call starts with the whole of it.
TEST_F(PackingTest, APackedDrawSharesOneWorkBudget) {
    const uint32_t first = Filled(10, 20, "red");
    const uint32_t second = Filled(10, 20, "blue");
    ASSERT_EQ(quorPackingBegin(64, 2, 0, 1.0f), 0u);
    Add(first);
    Add(second);
    ASSERT_EQ(quorPackingEnd(1), 0u);
    ASSERT_EQ(quorPackingBinsCount(), 1);
    ASSERT_EQ(BinInfo(0)[2], 2u);
    const uint32_t surface = NewSurface(64, 64);
    // The smallest budget the first rectangle draws within.
    uint64_t low = 0, high = 1u << 20;
    while (high - low > 1) {
        const uint64_t middle = (low + high) / 2;
        EngineDrawWorkBudgetSet(middle);
        (quorPackingDraw(0, 0, 1, surface, 1) == 0 ? high : low) = middle;
    }
    EngineDrawWorkBudgetSet(high);
    ClearLog();
    EXPECT_EQ(quorPackingDraw(0, 0, 1, surface, 1), 0u);
    EXPECT_EQ(quorPackingDraw(0, 1, 1, surface, 1), 0u);  // the same shape elsewhere
    EXPECT_EQ(quorPackingDraw(0, 0, 2, surface, 1), QUOR_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(quorPackingDraw(0, 0, 1, surface, 1), 0u);
    EngineDrawWorkBudgetSet(0);
    EXPECT_EQ(quorPackingDraw(0, 0, 2, surface, 1), 0u);
    EXPECT_EQ(LogCount("units of rasterizer work and was stopped"), 1) << Log();
    quorSurfaceDestroy(surface);
    quorDocDestroy(first);
    quorDocDestroy(second);
}

}  // namespace
