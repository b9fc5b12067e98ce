// The walk that turns one sample line's ordered crossings into coverage-row additions
// (ScanLineSpans under even-odd and non-zero), against a record-by-record statement of it, over
// random lines: the sixteen-line scan's keys and FASTER's records, columns near 0 and near 4096,
// coincident x, runs that close and reopen at one x, windings far from 0, lines that end inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/raster/fine_scanline.h"
#include "engine/raster/scanline_rasterizer.h"
#include "support/raster_fixture.h"

namespace {

// An independent statement of the walk: record by record, a run opens where the winding (or under
// even-odd the count of records passed, of the even count used) was 0 before the record and closes
// where it is 0 after it; a non-zero line that ends inside closes at its last record. Multi-layer
// lines are left to the layer walk, which this file does not restate.
template <uint32_t kLineShift, typename Record>
void ReferenceLineSpans(uint32_t* minimumColumn, uint32_t* maximumColumn, Rasterizer* rasterizer,
                        const Record* records, uint32_t count, bool nonZero) {
    uint64_t* cells = rasterizer->coverage;
    uint32_t used = nonZero ? count : count & ~1u;
    int32_t winding = 0;
    for (uint32_t i = 0; i < used; ++i) {
        int32_t before = winding;
        winding = nonZero ? winding + ScanRecordDirection(records[i]) : (winding == 0 ? 1 : 0);
        if (before == 0) {
            ScanEnterAt<kLineShift>(cells, records[i].x);
            *minimumColumn = MinimumOf(*minimumColumn, records[i].x >> SWEEP_PIXEL_SHIFT);
        }
        bool closes = winding == 0 || (i + 1 == used && winding != 0);
        if (closes) {
            ScanLeaveAt<kLineShift>(cells, records[i].x);
            *maximumColumn = MaximumOf(*maximumColumn, (records[i].x >> SWEEP_PIXEL_SHIFT) + 1);
        }
    }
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

    // Runs one walk from a clean row and returns what it left.
    template <typename Walk>
    Result Run(Walk walk) {
        Rasterizer* r = context->rasterizer;
        std::memset(r->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
        Result result;
        result.minimumColumn = 0xFFFFFFFFu;
        result.maximumColumn = 0;
        walk(&result.minimumColumn, &result.maximumColumn, r);
        result.cells.assign(r->coverage, r->coverage + COVERAGE_ROW_CELLS);
        std::memset(r->coverage, 0, COVERAGE_ROW_CELLS * sizeof(uint64_t));
        return result;
    }

    // The walk and the reference over one line as keys and as FASTER's records, under the rule given.
    void ExpectSameWalks(const LineCase& line, bool nonZero, uint32_t trial) {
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
        const FineOrderKey* k = keys.data();
        const ScanActiveRecord* a = records.data();
        Result walkedKeys = Run([&](uint32_t* lo, uint32_t* hi, Rasterizer* r) {
            ScanLineSpans<58>(lo, hi, r, k, count, false, nonZero);
        });
        Result expectedKeys = Run([&](uint32_t* lo, uint32_t* hi, Rasterizer* r) {
            ReferenceLineSpans<58>(lo, hi, r, k, count, nonZero);
        });
        Result walkedRecords = Run([&](uint32_t* lo, uint32_t* hi, Rasterizer* r) {
            ScanLineSpans<61>(lo, hi, r, a, count, false, nonZero);
        });
        Result expectedRecords = Run([&](uint32_t* lo, uint32_t* hi, Rasterizer* r) {
            ReferenceLineSpans<61>(lo, hi, r, a, count, nonZero);
        });
        for (const auto* walked : {&walkedKeys, &walkedRecords}) {
            const Result& expected = walked == &walkedKeys ? expectedKeys : expectedRecords;
            ASSERT_EQ(walked->minimumColumn, expected.minimumColumn) << "trial " << trial << " count " << count;
            ASSERT_EQ(walked->maximumColumn, expected.maximumColumn) << "trial " << trial << " count " << count;
            for (uint32_t c = 0; c < COVERAGE_ROW_CELLS; ++c)
                ASSERT_EQ(walked->cells[c], expected.cells[c]) << "trial " << trial << " count " << count << " cell " << c;
        }
    }
};

TEST_F(ScanLineSpansTest, WalkMatchesTheRecordByRecordStatementOnRandomLines) {
    std::mt19937 random(26);
    for (uint32_t trial = 0; trial < 6000; ++trial) {
        LineCase line = RandomLine(&random);
        ExpectSameWalks(line, true, trial);
        ExpectSameWalks(line, false, trial);
        if (HasFatalFailure()) return;
    }
}

// Hand-made lines: a run that closes and reopens at one x, coincident runs at both ends of the row,
// windings climbing up to 40 and back for every count, and each of them ending inside.
TEST_F(ScanLineSpansTest, WalkMatchesTheRecordByRecordStatementOnChosenLines) {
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
        ExpectSameWalks(lines[i], true, i);
        ExpectSameWalks(lines[i], false, i);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
