// The walk that turns one sample line's ordered crossings into coverage-row additions, against the
// walk it replaced (one run at a time, each run's end found by summing the winding record by record),
// over random lines: both fill rules, the multi-layer rule, the sixteen-line scan's keys and FASTER's
// records, columns near 0 and near 4096, coincident x and runs that close and reopen at one x; the
// keys both through the lanes kernel and through the walk that stops at each run end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/raster/fine_scanline.h"
#include "engine/raster/scanline_rasterizer.h"
#include "support/raster_fixture.h"

namespace {

// The replaced walk, as it was.
template <uint32_t kLineShift, typename Record>
void ReplacedLineSpans(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer,
                       const Record* records, uint32_t count, bool multiLayer, bool nonZero) {
    uint64_t* cells = rasterizer->coverage;
    if (multiLayer) {
        ScanWalkLayersOf(
            rasterizer, records, count,
            [cells, minimumColumn](uint32_t x) {
                ScanEnterAt<kLineShift>(cells, x);
                *minimumColumn = MinimumOf(*minimumColumn, x >> SWEEP_PIXEL_SHIFT);
            },
            [cells, maximumColumn](uint32_t x) {
                ScanLeaveAt<kLineShift>(cells, x);
                *maximumColumn = MaximumOf(*maximumColumn, (x >> SWEEP_PIXEL_SHIFT) + 1);
            });
        return;
    }
    if (!nonZero) count &= ~1u;
    if (count == 0) return;
    *minimumColumn = MinimumOf(*minimumColumn, records[0].x >> SWEEP_PIXEL_SHIFT);
    uint32_t last = 0;
    for (uint32_t i = 0; i < count;) {
        ScanEnterAt<kLineShift>(cells, records[i].x);
        uint32_t j = nonZero ? MinimumOf(ScanRunEnd(records, count, i, true), count - 1) : i + 1;
        ScanLeaveAt<kLineShift>(cells, records[j].x);
        last = records[j].x;
        i = j + 1;
    }
    *maximumColumn = MaximumOf(*maximumColumn, (last >> SWEEP_PIXEL_SHIFT) + 1);
}

struct LineCase {
    std::vector<uint32_t> x;  // ascending
    std::vector<int32_t> direction;
    std::vector<uint32_t> layer;
};

// The largest x an edge can have on a line (65535 << 16, in column 4095).
const uint32_t kHighestX = 0xFFFF0000u;

LineCase RandomLine(std::mt19937* random) {
    LineCase line;
    uint32_t count = std::uniform_int_distribution<uint32_t>(0, (*random)() % 4 == 0 ? 400 : 40)(*random);
    uint32_t kind = (*random)() % 5;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t x;
        switch (kind) {
            case 0: x = (*random)() % (8u << SWEEP_PIXEL_SHIFT); break;                  // near column 0
            case 1: x = kHighestX - (*random)() % (8u << SWEEP_PIXEL_SHIFT); break;      // near column 4096
            case 2: x = ((*random)() % 6) << (SWEEP_PIXEL_SHIFT - 1); break;             // few values: coincident
            case 3: x = (*random)() % (kHighestX + 1u); break;                           // anywhere
            default: x = (((*random)() % 64) << SWEEP_PIXEL_SHIFT) + (*random)() % 3; break;
        }
        line.x.push_back(x);
    }
    std::sort(line.x.begin(), line.x.end());
    // Directions: alternating pairs (runs that close and reopen), long climbs that take the winding far
    // from 0, or random; layers 0-3.
    uint32_t pattern = (*random)() % 3;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t d;
        if (pattern == 0) d = (i & 1) ? -1 : 1;
        else if (pattern == 1) d = ((i / 24) & 1) ? ((*random)() % 5 == 0 ? 1 : -1) : ((*random)() % 5 == 0 ? -1 : 1);
        else d = (*random)() % 2 ? 1 : -1;
        if ((*random)() % 7 == 0) d = -d;
        line.direction.push_back(d);
        line.layer.push_back((*random)() % 4);
    }
    return line;
}

class ScanLineSpansTest : public RasterFixture {
protected:
    struct Result {
        std::vector<uint64_t> cells;
        uint32_t minimumColumn;
        uint32_t maximumColumn;
    };

    // Runs one walk from a clean row with the given layer state and returns what it left.
    template <typename Walk>
    Result Run(Walk walk, const uint32_t rules[RASTER_LAYER_COUNT], uint32_t presetMask) {
        Rasterizer* r = context->rasterizer;
        std::memset(r->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
        std::memcpy(r->layerRules, rules, sizeof(r->layerRules));
        r->layerPresetMask = presetMask;
        Result result;
        result.minimumColumn = 0xFFFFFFFFu;
        result.maximumColumn = 0;
        walk(&result.minimumColumn, &result.maximumColumn, r);
        result.cells.assign(r->coverage, r->coverage + COVERAGE_ROW_CELLS);
        std::memset(r->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
        return result;
    }

    // Both walks over one line as keys and as FASTER's records, under the rule given.
    void ExpectSameWalks(const LineCase& line, bool multiLayer, bool nonZero, uint32_t trial) {
        uint32_t count = static_cast<uint32_t>(line.x.size());
        std::vector<FineOrderKey> keys(count);
        std::vector<RasterEdge> edges(count);
        std::vector<ScanActiveRecord> records(count);
        for (uint32_t i = 0; i < count; ++i) {
            keys[i].x = line.x[i];
            keys[i].tag = i | line.layer[i] << 24 | (static_cast<uint32_t>(line.direction[i]) & 3u) << 30;
            ASSERT_EQ(ScanRecordDirection(keys[i]), line.direction[i]);
            std::memset(&edges[i], 0, sizeof(RasterEdge));
            edges[i].direction = line.direction[i];
            edges[i].layer = line.layer[i];
            records[i] = ScanActiveRecord{&edges[i], line.x[i], 0};
        }
        uint32_t rules[RASTER_LAYER_COUNT] = {};
        for (uint32_t k = 0; k < 4; ++k) rules[k] = (trial >> k) & 1u;  // each layer non-zero or even-odd
        uint32_t presetMask = multiLayer ? ~((1u << (1 + trial % 4)) - 1u) : ~1u;
        const FineOrderKey* k = keys.data();
        const ScanActiveRecord* a = records.data();
        // The keys by the lanes kernel (when the processor has it) and by the walk beside it.
        Result newKeys = Run([&](uint32_t* lo, uint32_t* hi, Rasterizer* r) {
            ScanLineSpans<58>(lo, hi, r, k, count, multiLayer, nonZero);
        }, rules, presetMask);
        ScanKeyRunsKernelSet(false);
        Result keysWalked = Run([&](uint32_t* lo, uint32_t* hi, Rasterizer* r) {
            ScanLineSpans<58>(lo, hi, r, k, count, multiLayer, nonZero);
        }, rules, presetMask);
        ScanKeyRunsKernelSet(true);
        Result oldKeys = Run([&](uint32_t* lo, uint32_t* hi, Rasterizer* r) {
            ReplacedLineSpans<58>(lo, hi, r, k, count, multiLayer, nonZero);
        }, rules, presetMask);
        Result newRecords = Run([&](uint32_t* lo, uint32_t* hi, Rasterizer* r) {
            ScanLineSpans<61>(lo, hi, r, a, count, multiLayer, nonZero);
        }, rules, presetMask);
        Result oldRecords = Run([&](uint32_t* lo, uint32_t* hi, Rasterizer* r) {
            ReplacedLineSpans<61>(lo, hi, r, a, count, multiLayer, nonZero);
        }, rules, presetMask);
        for (const auto* pair : {&newKeys, &keysWalked, &newRecords}) {
            const Result& expected = pair == &newRecords ? oldRecords : oldKeys;
            ASSERT_EQ(pair->minimumColumn, expected.minimumColumn) << "trial " << trial << " count " << count;
            ASSERT_EQ(pair->maximumColumn, expected.maximumColumn) << "trial " << trial << " count " << count;
            for (uint32_t c = 0; c < COVERAGE_ROW_CELLS; ++c)
                ASSERT_EQ(pair->cells[c], expected.cells[c]) << "trial " << trial << " count " << count << " cell " << c;
        }
    }
};

TEST_F(ScanLineSpansTest, WalkMatchesTheRunByRunWalkOnRandomLines) {
    std::mt19937 random(26);
    for (uint32_t trial = 0; trial < 6000; ++trial) {
        LineCase line = RandomLine(&random);
        ExpectSameWalks(line, false, true, trial);
        ExpectSameWalks(line, false, false, trial);
        ExpectSameWalks(line, true, false, trial);
        if (HasFatalFailure()) return;
    }
}

// Hand-made lines: a run that closes and reopens at one x, every count around the four-record groups
// with the winding going far from 0 and back, and a line that ends inside.
TEST_F(ScanLineSpansTest, WalkMatchesTheRunByRunWalkOnChosenLines) {
    const uint32_t at = 5u << SWEEP_PIXEL_SHIFT;
    std::vector<LineCase> lines = {
        {{at, at + 7, at + 7, at + 9}, {1, -1, 1, -1}, {0, 0, 0, 0}},
        {{0, 0, kHighestX, kHighestX}, {1, -1, -1, 1}, {0, 0, 0, 0}},
        {{1, 2, 3}, {1, 1, 1}, {0, 0, 0}},
        {{kHighestX}, {-1}, {0}},
    };
    for (uint32_t n = 1; n <= 40; ++n) {
        LineCase line;
        for (uint32_t i = 0; i < 2 * n; ++i) {
            line.x.push_back(at + i * 1000u);
            line.direction.push_back(i < n ? 1 : -1);
            line.layer.push_back(0);
        }
        lines.push_back(line);
        line.x.pop_back();  // ends inside, at winding 1
        line.direction.pop_back();
        line.layer.pop_back();
        lines.push_back(line);
    }
    for (uint32_t i = 0; i < lines.size(); ++i) {
        ExpectSameWalks(lines[i], false, true, i);
        ExpectSameWalks(lines[i], false, false, i);
        ExpectSameWalks(lines[i], true, false, i);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
