// The skyline rectangle packer: places a list of rectangles into as few and as small bins as it
// can, each at most maxDim on a side, with `border` pixels between rectangles and around the
// bin edges. Inside a bin it keeps the skyline (the lower edge of the occupied area, y growing
// downward) as a linked list of segments, and places each rectangle into a free rectangle left
// over earlier, onto the skyline where its integer cost is lowest, or into a new column at the
// bin's right edge; a rectangle that fits nowhere waits for the next bin.
#ifndef KARVANE_RUNTIME_RECT_PACKER_H
#define KARVANE_RUNTIME_RECT_PACKER_H

#include <stdint.h>

#include "karvane_svg.h"
#include "svg/grow_array.h"
#include "svg/packing_walk.h"

typedef QuorPackedRect PackedRect;

// One skyline segment. level is the first free row below the occupied part of its columns; a
// segment is deeper than another when its level is larger.
struct SkylineNode {
    int32_t x;
    int32_t width;
    int32_t level;
    // Derived from the linked list (kept equal to their definitions after every placement):
    int32_t span;       // width of the run around this segment of segments not deeper than it
    int32_t leftWall;   // nearest deeper segment to the left, -1 for none
    int32_t rightWall;  // nearest deeper segment to the right, -1 for none
    uint32_t openRight; // 1 when there is no deeper segment to the right
    int32_t prev;
    int32_t next;
};

struct FreeRect {
    uint32_t bin;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t older;  // the next older free rectangle of the same width, -1 for none
};

struct PackerBin {
    uint32_t index;  // position in the bins array; 0xFFFFFFFF in unused elements
    uint32_t width;
    uint32_t height;
    GrowArray<PackedRect> rects;

    // Appends the record placed with its padded top-left corner at (x, y); 0 or 4.
    uint32_t AppendRect(const PackingRectRecord* record, int32_t x, int32_t y);
};

struct RectPacker {
    GrowArray<SkylineNode> nodes;  // the current bin's segments; unlinked ones stay in place
    int32_t head;
    int32_t tail;
    GrowArray<FreeRect> freeRects;   // all bins of this packing, in order of creation
    GrowArray<int32_t> freeByWidth;  // per width, the newest free rectangle of it, -1 for none
    GrowArray<PackingRectRecord> input;    // at padded size, in the order added
    GrowArray<PackingRectRecord> pending;  // the working copy Pack sorts and consumes
    GrowArray<int32_t> pendingNext;        // links of the rectangles still waiting
    GrowArray<int32_t> pendingOrder;       // scratch: the waiting rectangles of a pass in order
    GrowArray<uint32_t> suffixMinimum;     // per waiting rectangle: min width << 16 | min height
                                           // of it and those after it in the pass
    uint32_t border;
    uint32_t maxDim;
    uint32_t pow2;
    uint32_t heuristic;
    GrowArray<PackerBin> bins;
    uint32_t currentBin;  // index into bins (a pointer would not survive the array's growth)
    int32_t minLevel;     // the shallowest linked segment's level
    int32_t maxFreeHeight;  // at least the height of every free rectangle

    // Allocates the arrays; 0, or 4 (nothing left allocated).
    uint32_t Init();
    void Free();
    // Stores the settings and empties the input; the previous result stays until Pack.
    void Configure(uint32_t maxDimension, uint32_t borderWidth, uint32_t pow2Bins, uint32_t sortHeuristic);
    // Appends, padded, each record that fits a bin; the others are left out. 0 or 4.
    uint32_t AddRects(const PackingRectRecord* records, uint32_t count, uint32_t* accepted);
    // Packs the input into bins, replacing the previous result. The input is kept, so a pack
    // that failed (4) can be run again with the same rectangles.
    uint32_t Pack();

    uint32_t BinCount() const { return bins.count; }
    void BinInfo(uint32_t bin, uint32_t info[3]) const;
    const PackedRect* BinRects(uint32_t bin) const { return bins.data[bin].rects.data; }
    // The sum of width x height over the bins.
    uint64_t TotalArea() const;

    uint32_t InsertFreeRect(uint32_t bin, int32_t x, int32_t y, int32_t width, int32_t height);
    // Recomputes the derived fields of the linked segments and the shallowest level.
    void UpdateSkylineLinks();

private:
    struct Candidate {
        uint64_t cost;
        int32_t node;
        int32_t level;
        int32_t direction;  // -1 left-aligned, +1 right-aligned
        int32_t kind;       // 0..7, how the bin's size changes
    };

    uint32_t OpenBin();
    // Places one padded rectangle; *placed false when it must wait for the next bin.
    uint32_t PlaceRect(const PackingRectRecord& record, bool* placed);
    bool PlaceInFreeRect(const PackingRectRecord& record, uint32_t* code);
    void EvaluateWideSegment(int32_t n, int32_t w, int32_t h, Candidate* best) const;
    void EvaluateNarrowSegment(int32_t n, int32_t w, int32_t h, Candidate* best) const;
    void EvaluateNewColumn(int32_t w, int32_t h, Candidate* best) const;
    // The area between `level` and the segments a rectangle of *remaining width would cover
    // from `from` on, walking right or left; *remaining keeps what runs past the last segment.
    int64_t RunWaste(int32_t from, bool rightward, int32_t level, int64_t* remaining) const;
    uint32_t PlaceOnWideSegment(const Candidate& chosen, const PackingRectRecord& record);
    uint32_t PlaceAcrossSegments(const Candidate& chosen, const PackingRectRecord& record);
    uint32_t PlaceInNewColumn(const PackingRectRecord& record);
    // Links a new segment before (-1) or after (+1) `at`; the new index, -1 when out of memory.
    int32_t LinkNewSegment(int32_t at, int32_t side, int32_t x, int32_t width, int32_t level);
    void Unlink(int32_t node);
    // Links b after a in the walking direction (to the right of a when rightward).
    void Join(int32_t a, int32_t b, bool rightward);
    // Merges b into its neighbour a (a takes b's columns).
    void Merge(int32_t a, int32_t b);
    // Fills suffixMinimum for the rectangles waiting at the start of a pass.
    void NoteSmallestWaiting(int32_t first);
    // Whether no rectangle waiting from `position` on can get a place in the current bin.
    bool NothingMoreFits(uint32_t position) const;
    void FinishBins();

    PackerBin& Bin() { return bins.data[currentBin]; }
    const PackerBin& Bin() const { return bins.data[currentBin]; }
    int32_t Limit() const { return static_cast<int32_t>(maxDim) - static_cast<int32_t>(border); }
};

// The packer whose result covers the smallest total bin area; on equal areas the one with fewer
// bins, then the earlier one.
RectPacker* SmallestResult(RectPacker* packers, uint32_t count);

// The smallest power of two not below v (1 for v of at most 1).
uint64_t PowerOfTwoCeil(uint64_t v);

// The packer's in-place quicksort (no recursion, no allocation; equal records end in a fixed
// order): descending by the heuristic's keys, and a bin's results ascending by document, y, x.
void SortPackingRecords(PackingRectRecord* records, uint32_t count, uint32_t heuristic);
void SortPackedRects(PackedRect* rects, uint32_t count);

#endif  // KARVANE_RUNTIME_RECT_PACKER_H
