// The skyline rectangle packer on its own: the worked placements, the limits of what it accepts,
// its sort orders, and properties over seeded random inputs (no overlap with the border kept,
// inside the bin, bins within the maximum and rounded when asked, every accepted rectangle
// exactly once, no empty bin), and a failed pack that can be run again.
#include <gtest/gtest.h>
#include <stdint.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "engine/base/engine_utils.h"
#include "runtime/rect_packer.h"

namespace {

PackingRectRecord Rect(int32_t width, int32_t height, uint32_t sequence = 0, uint32_t document = 1) {
    PackingRectRecord record = {};
    record.x = 3;
    record.y = 4;
    record.width = width;
    record.height = height;
    record.document = document;
    record.selector = 65536 + sequence;
    record.sequence = sequence;
    record.viewportWidth = 100.0f;
    record.viewportHeight = 50.0f;
    return record;
}

class Packer {
public:
    Packer() { init = packer.Init(); }
    ~Packer() { packer.Free(); }
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    // Configures, adds and packs; the accepted count.
    uint32_t Run(const std::vector<PackingRectRecord>& records, uint32_t maxDim, uint32_t border, uint32_t pow2,
                 uint32_t heuristic = 0) {
        packer.Configure(maxDim, border, pow2, heuristic);
        uint32_t accepted = 0;
        EXPECT_EQ(packer.AddRects(records.data(), static_cast<uint32_t>(records.size()), &accepted), 0u);
        EXPECT_EQ(packer.Pack(), 0u);
        return accepted;
    }

    std::vector<uint32_t> Info(uint32_t bin) const {
        uint32_t info[3];
        packer.BinInfo(bin, info);
        return {info[0], info[1], info[2]};
    }

    RectPacker packer;
    uint32_t init;
};

bool IsPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Checks every property of a finished packing against the records given to it.
void ExpectSoundPacking(const RectPacker& packer, const std::vector<PackingRectRecord>& records, uint32_t maxDim,
                        uint32_t border, uint32_t pow2, const char* label) {
    const int64_t b = border;
    std::map<uint32_t, int> seen;
    for (uint32_t bin = 0; bin < packer.BinCount(); ++bin) {
        uint32_t info[3];
        packer.BinInfo(bin, info);
        ASSERT_GT(info[2], 0u) << label << ": bin " << bin << " is empty";
        EXPECT_LE(info[0], maxDim) << label;
        EXPECT_LE(info[1], maxDim) << label;
        if (pow2 != 0) {
            EXPECT_TRUE(IsPowerOfTwo(info[0]) && IsPowerOfTwo(info[1])) << label << ": " << info[0] << "x" << info[1];
        }
        const PackedRect* rects = packer.BinRects(bin);
        for (uint32_t i = 0; i < info[2]; ++i) {
            const PackedRect& r = rects[i];
            EXPECT_GE(r.x, b) << label;
            EXPECT_GE(r.y, b) << label;
            EXPECT_LE(r.x + r.width + b, static_cast<int64_t>(info[0])) << label;
            EXPECT_LE(r.y + r.height + b, static_cast<int64_t>(info[1])) << label;
            seen[r.sequence]++;
            const PackingRectRecord& source = records[r.sequence];
            EXPECT_EQ(r.width, source.width) << label;
            EXPECT_EQ(r.height, source.height) << label;
            EXPECT_EQ(r.collectedX, source.x);
            EXPECT_EQ(r.selector, source.selector);
            if (i > 0) {
                const PackedRect& p = rects[i - 1];
                EXPECT_TRUE(std::make_tuple(p.document, p.y, p.x) <= std::make_tuple(r.document, r.y, r.x)) << label;
            }
            for (uint32_t j = 0; j < i; ++j) {
                const PackedRect& o = rects[j];
                const bool apart = r.x + r.width + b <= o.x || o.x + o.width + b <= r.x ||
                                   r.y + r.height + b <= o.y || o.y + o.height + b <= r.y;
                EXPECT_TRUE(apart) << label << ": bin " << bin << " rects " << j << " and " << i << " at (" << o.x
                                   << "," << o.y << " " << o.width << "x" << o.height << ") and (" << r.x << ","
                                   << r.y << " " << r.width << "x" << r.height << ")";
                if (!apart) return;
            }
        }
    }
    const int64_t largest = static_cast<int64_t>(maxDim) - 2 * b;
    for (uint32_t i = 0; i < records.size(); ++i) {
        const bool fits = records[i].width >= 1 && records[i].height >= 1 && records[i].width <= largest &&
                          records[i].height <= largest;
        EXPECT_EQ(seen[i], fits ? 1 : 0) << label << ": rectangle " << i;
    }
}

TEST(RectPackerTest, WorkedPlacements) {
    struct Case {
        std::vector<std::pair<int, int>> sizes;
        uint32_t maxDim, border, pow2;
        std::vector<std::vector<uint32_t>> bins;            // width, height, count
        std::vector<std::vector<int32_t>> rects;             // bin, x, y, width, height (in bin order)
    };
    const Case cases[] = {
        {{{10, 20}}, 64, 2, 0, {{14, 24, 1}}, {{0, 2, 2, 10, 20}}},
        {{{10, 20}}, 64, 2, 1, {{16, 32, 1}}, {{0, 2, 2, 10, 20}}},
        // The stacked place costs 0 and the new column does not replace it.
        {{{10, 10}, {10, 10}}, 32, 0, 0, {{10, 20, 2}}, {{0, 0, 0, 10, 10}, {0, 0, 10, 10, 10}}},
        // With rounding both cost 480; the stacked one stays.
        {{{10, 10}, {10, 10}}, 32, 0, 1, {{16, 32, 2}}, {{0, 0, 0, 10, 10}, {0, 0, 10, 10, 10}}},
        // Neither stacked nor side by side fits: a bin each.
        {{{10, 10}, {10, 10}}, 16, 0, 0, {{10, 10, 1}, {10, 10, 1}}, {{0, 0, 0, 10, 10}, {1, 0, 0, 10, 10}}},
        // A rectangle exactly as wide as a bin allows.
        {{{60, 5}}, 64, 2, 0, {{64, 9, 1}}, {{0, 2, 2, 60, 5}}},
    };
    for (const Case& c : cases) {
        Packer p;
        ASSERT_EQ(p.init, 0u);
        std::vector<PackingRectRecord> records;
        for (const auto& size : c.sizes) records.push_back(Rect(size.first, size.second, records.size()));
        p.Run(records, c.maxDim, c.border, c.pow2);
        ASSERT_EQ(p.packer.BinCount(), c.bins.size()) << c.maxDim << " " << c.pow2;
        for (uint32_t bin = 0; bin < c.bins.size(); ++bin) EXPECT_EQ(p.Info(bin), c.bins[bin]);
        std::vector<uint32_t> next(c.bins.size(), 0);
        for (const auto& r : c.rects) {
            const PackedRect& got = p.packer.BinRects(r[0])[next[r[0]]++];
            EXPECT_EQ(std::vector<int32_t>({got.x, got.y, got.width, got.height}),
                      std::vector<int32_t>({r[1], r[2], r[3], r[4]}));
        }
    }
}

TEST(RectPackerTest, AcceptsOnlyWhatFitsAnEmptyBin) {
    Packer p;
    // maxDim 64, border 2: at most 60 on a side; nothing without area.
    std::vector<PackingRectRecord> records = {Rect(60, 60, 0), Rect(61, 10, 1), Rect(10, 61, 2), Rect(0, 10, 3),
                                              Rect(10, -5, 4), Rect(1, 1, 5)};
    EXPECT_EQ(p.Run(records, 64, 2, 0), 2u);
    ExpectSoundPacking(p.packer, records, 64, 2, 0, "limits");
    // The padding is computed without wrapping even for a border no entry would let through.
    p.packer.Configure(64, 0x80000000u, 0, 0);
    uint32_t accepted = 9;
    EXPECT_EQ(p.packer.AddRects(records.data(), 6, &accepted), 0u);
    EXPECT_EQ(accepted, 0u);
    EXPECT_EQ(p.packer.AddRects(records.data(), 0, &accepted), 0u);
}

TEST(RectPackerTest, EmptyInputClearsAnEarlierResult) {
    Packer p;
    p.Run({Rect(10, 10)}, 64, 0, 0);
    EXPECT_EQ(p.packer.BinCount(), 1u);
    p.Run({}, 64, 0, 0);
    EXPECT_EQ(p.packer.BinCount(), 0u);
    EXPECT_EQ(p.packer.TotalArea(), 0u);
}

TEST(RectPackerTest, SortOrders) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> side(1, 12);
    for (uint32_t heuristic = 0; heuristic < 3; ++heuristic) {
        for (uint32_t n : {0u, 1u, 2u, 5u, 8u, 9u, 40u, 1000u}) {
            std::vector<PackingRectRecord> records;
            for (uint32_t i = 0; i < n; ++i) records.push_back(Rect(side(random), side(random), i));
            SortPackingRecords(records.data(), n, heuristic);
            for (uint32_t i = 1; i < n; ++i) {
                const PackingRectRecord& a = records[i - 1];
                const PackingRectRecord& b = records[i];
                auto key = [heuristic](const PackingRectRecord& r) {
                    if (heuristic == 0) return std::make_pair(r.width, r.height);
                    if (heuristic == 1) return std::make_pair(r.height, r.width);
                    return std::make_pair(std::max(r.width, r.height), std::min(r.width, r.height));
                };
                EXPECT_GE(key(a), key(b)) << "heuristic " << heuristic << " n " << n << " at " << i;
            }
        }
    }
    // Equal records end in the order the sort's steps give: heuristics 0 and 1 leave three of
    // them alone, heuristic 2 (equal counts as before) moves them.
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> equal = {{0, {0, 1, 2}}, {1, {0, 1, 2}},
                                                                         {2, {1, 2, 0}}};
    for (const auto& c : equal) {
        std::vector<PackingRectRecord> records = {Rect(5, 5, 0), Rect(5, 5, 1), Rect(5, 5, 2)};
        SortPackingRecords(records.data(), 3, c.first);
        EXPECT_EQ(std::vector<uint32_t>({records[0].sequence, records[1].sequence, records[2].sequence}), c.second)
            << "heuristic " << c.first;
    }
}

TEST(RectPackerTest, RandomInputsPackSoundly) {
    std::mt19937 random(20261227);
    const uint32_t kDims[] = {16, 64, 100, 256, 1000, 2048, 4096};
    for (int round = 0; round < 300; ++round) {
        const uint32_t pow2 = round % 3 == 0 ? 1u : 0u;
        uint32_t maxDim = kDims[random() % 7];
        if (pow2 != 0 && !IsPowerOfTwo(maxDim)) maxDim = 256;
        const uint32_t border = random() % 4;
        const uint32_t heuristic = random() % 3;
        const uint32_t count = 1 + random() % (round % 10 == 0 ? 1500 : 200);
        // Mostly small sides, with some as large as a bin allows, so bins fill and overflow.
        const int32_t largest = static_cast<int32_t>(maxDim - 2 * border);
        const int32_t typical = std::max(1, largest / (1 + static_cast<int32_t>(random() % 12)));
        std::vector<PackingRectRecord> records;
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t cap = random() % 10 == 0 ? largest + 2 : typical;
            records.push_back(Rect(1 + static_cast<int32_t>(random() % cap), 1 + static_cast<int32_t>(random() % cap),
                                   i, 1 + random() % 3));
        }
        Packer p;
        p.Run(records, maxDim, border, pow2, heuristic);
        const std::string label = "round " + std::to_string(round);
        ExpectSoundPacking(p.packer, records, maxDim, border, pow2, label.c_str());
        if (HasFailure()) return;
    }
}

TEST(RectPackerTest, FailedPackKeepsItsInput) {
    std::mt19937 random(5);
    std::vector<PackingRectRecord> records;
    for (uint32_t i = 0; i < 300; ++i) records.push_back(Rect(1 + random() % 40, 1 + random() % 40, i));
    Packer reference;
    reference.Run(records, 128, 1, 0, 2);
    const uint64_t area = reference.packer.TotalArea();

    for (int64_t failAt = 1; failAt < 40; ++failAt) {
        Packer p;
        p.packer.Configure(128, 1, 0, 2);
        uint32_t accepted = 0;
        ASSERT_EQ(p.packer.AddRects(records.data(), 300, &accepted), 0u);
        AllocFaultInjectSet(failAt);
        const uint32_t code = p.packer.Pack();
        AllocFaultInjectSet(0);
        if (code == 0) break;
        EXPECT_EQ(code, 4u);
        // The retry packs every rectangle, exactly as a first pack would.
        ASSERT_EQ(p.packer.Pack(), 0u) << failAt;
        EXPECT_EQ(p.packer.TotalArea(), area) << failAt;
        ExpectSoundPacking(p.packer, records, 128, 1, 0, "retry");
    }
}

// Rectangles each too large to share a bin: one bin apiece, each pass ending as soon as nothing
// more can fit; the total area passes 2^32 without wrapping.
TEST(RectPackerTest, ManyFullBins) {
    std::vector<PackingRectRecord> records;
    for (uint32_t i = 0; i < 30000; ++i) records.push_back(Rect(4000 + i % 96, 4096 - i % 7, i));
    Packer p;
    EXPECT_EQ(p.Run(records, 4096, 0, 1, 1), 30000u);
    ASSERT_EQ(p.packer.BinCount(), 30000u);
    EXPECT_EQ(p.packer.TotalArea(), 30000ull * 4096 * 4096);
    ExpectSoundPacking(p.packer, records, 4096, 0, 1, "full bins");
}

TEST(RectPackerTest, PowerOfTwoCeil) {
    const std::pair<uint64_t, uint64_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4096, 4096}, {4097, 8192}};
    for (const auto& c : cases) EXPECT_EQ(PowerOfTwoCeil(c.first), c.second) << c.first;
}

}  // namespace
