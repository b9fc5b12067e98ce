// The skyline rectangle packer. Costs and areas are computed in 64-bit integers: every value
// the comparisons see is the same as in 32 bits for sides of at most 4096, and nothing wraps.
#include "runtime/rect_packer.h"

#include "svg/svg_alloc.h"

namespace {

const uint32_t kInitialCapacity = 64;
// First reservation of a bin's rectangle array, made when OpenBin uses the slot for the first
// time.
const uint32_t kInitialBinRects = 16;
const uint32_t kUnusedBin = 0xFFFFFFFFu;
// Above every real cost, so the first usable candidate wins the strict comparisons without a
// special case.
const uint64_t kNoCost = ~0ull;

// ---- Sorting ---------------------------------------------------------------------------------------

template <typename T>
void SwapRecords(T* a, int64_t i, int64_t j) {
    T t = a[i];
    a[i] = a[j];
    a[j] = t;
}

// `after(a, b)`: a belongs after b. Ranges of at most 8 records are sorted by repeated
// selection of the last one; longer ones are split around the median of three, the larger part
// waiting on a stack of 62 ranges while the smaller is processed.
template <typename T, typename After>
void QuickSortRecords(T* a, uint32_t count, After after) {
    if (count < 2) return;
    struct Range {
        int64_t first;
        int64_t last;
    };
    // Going on with the smaller part bounds the depth: that part is at most half of the range just
    // split, so a 32-bit count keeps fewer than 32 ranges waiting.
    Range stack[62];
    uint32_t depth = 0;
    int64_t first = 0;
    int64_t last = static_cast<int64_t>(count) - 1;
    for (;;) {
        const int64_t n = last - first + 1;
        bool popNext = true;
        if (n <= 8) {
            while (last > first) {
                // m ends on the record that belongs last. When the order counts equals as after
                // each other, the later of two equals is taken, otherwise the earlier, so the
                // treatment of ties decides where equal records end up.
                int64_t m = first;
                for (int64_t p = first + 1; p <= last; ++p) {
                    if (after(a[p], a[m])) m = p;
                }
                SwapRecords(a, m, last);
                --last;
            }
        } else {
            int64_t mid = first + n / 2;
            // Ordering the three samples puts the median at mid and leaves both ends on their
            // proper sides, so the scans below can start one step inside the range.
            if (after(a[first], a[mid])) SwapRecords(a, first, mid);
            if (after(a[first], a[last])) SwapRecords(a, first, last);
            if (after(a[mid], a[last])) SwapRecords(a, mid, last);
            int64_t lo = first;
            int64_t hi = last;
            for (;;) {
                // The upward scan goes in two stages so that the pivot is not compared with
                // itself: first up to mid, then, once lo has reached it, beyond mid as far as
                // last.
                if (mid > lo) {
                    do {
                        ++lo;
                    } while (lo < mid && !after(a[lo], a[mid]));
                }
                if (mid <= lo) {
                    do {
                        ++lo;
                    } while (lo <= last && !after(a[lo], a[mid]));
                }
                // This scan stops at mid at the latest, so it needs no check against first.
                do {
                    --hi;
                } while (hi > mid && after(a[hi], a[mid]));
                if (hi < lo) break;
                SwapRecords(a, lo, hi);
                // The swap has just moved the pivot record from hi to lo; mid must follow it, or
                // the remaining comparisons would use another record as the pivot.
                if (mid == hi) mid = lo;
            }
            // The pivot is in its final place and is left out of both parts.
            if (mid == hi) --hi;
            const int64_t leftCount = hi - first + 1;
            const int64_t rightCount = last - lo + 1;
            if (leftCount >= rightCount) {
                if (leftCount > 1) stack[depth++] = Range{first, hi};
                if (rightCount > 1) {
                    first = lo;
                    popNext = false;
                }
            } else {
                if (rightCount > 1) stack[depth++] = Range{lo, last};
                if (leftCount > 1) {
                    last = hi;
                    popNext = false;
                }
            }
        }
        // Set when the current range is sorted or when its smaller part has fewer than two
        // records; the newest waiting range is then taken up.
        if (popNext) {
            if (depth == 0) return;
            --depth;
            first = stack[depth].first;
            last = stack[depth].last;
        }
    }
}

// Descending orders of the three heuristics. Heuristics 0 and 1 count equal records as not
// before each other, heuristic 2 as before.
bool BeforeByWidth(const PackingRectRecord& a, const PackingRectRecord& b) {
    return a.width > b.width || (a.width == b.width && a.height > b.height);
}

bool BeforeByHeight(const PackingRectRecord& a, const PackingRectRecord& b) {
    return a.height > b.height || (a.height == b.height && a.width > b.width);
}

// Compares the longer sides first, whichever way the rectangles lie: 80x40 comes before 30x80,
// because both have 80 as the longer side and 40 beats 30. The >= makes equal records count as
// before each other; a plain > could change the order of ties and with it the layout.
bool BeforeByLongerSide(const PackingRectRecord& a, const PackingRectRecord& b) {
    const uint32_t aw = static_cast<uint32_t>(a.width), ah = static_cast<uint32_t>(a.height);
    const uint32_t bw = static_cast<uint32_t>(b.width), bh = static_cast<uint32_t>(b.height);
    const uint32_t aLong = aw > ah ? aw : ah, aShort = aw > ah ? ah : aw;
    const uint32_t bLong = bw > bh ? bw : bh, bShort = bw > bh ? bh : bw;
    return aLong > bLong || (aLong == bLong && aShort >= bShort);
}

int64_t Min64(int64_t a, int64_t b) {
    return a < b ? a : b;
}

}  // namespace

// Returns the smallest power of two not below v: 100 gives 128, 128 stays 128, and 0 gives 1. v
// must not exceed 2^63, because the shift would then reach 0 and the loop would not end.
uint64_t PowerOfTwoCeil(uint64_t v) {
    uint64_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// The smallest total area wins, then the fewest bins, and on a full tie the earlier packer. count
// must be at least 1, as the first packer is read unconditionally. The comparison is meaningful
// only after Pack has run on each packer: one without bins has area 0 and would beat the others.
RectPacker* SmallestResult(RectPacker* packers, uint32_t count) {
    RectPacker* best = &packers[0];
    uint64_t bestArea = best->TotalArea();
    for (uint32_t i = 1; i < count; ++i) {
        const uint64_t area = packers[i].TotalArea();
        if (area < bestArea || (area == bestArea && packers[i].BinCount() < best->BinCount())) {
            best = &packers[i];
            bestArea = area;
        }
    }
    return best;
}

void SortPackingRecords(PackingRectRecord* records, uint32_t count, uint32_t heuristic) {
    switch (heuristic) {
        case 0:
            QuickSortRecords(records, count,
                             [](const PackingRectRecord& a, const PackingRectRecord& b) { return !BeforeByWidth(a, b); });
            break;
        case 1:
            QuickSortRecords(records, count, [](const PackingRectRecord& a, const PackingRectRecord& b) {
                return !BeforeByHeight(a, b);
            });
            break;
        // Takes heuristic 2 and any other value.
        default:
            QuickSortRecords(records, count, [](const PackingRectRecord& a, const PackingRectRecord& b) {
                return !BeforeByLongerSide(a, b);
            });
            break;
    }
}

// Groups a bin's rectangles by document, and within a document orders them by rising y, then x.
void SortPackedRects(PackedRect* rects, uint32_t count) {
    QuickSortRecords(rects, count, [](const PackedRect& a, const PackedRect& b) {
        if (a.document != b.document) return a.document > b.document;
        if (a.y != b.y) return a.y > b.y;
        return a.x > b.x;
    });
}

// ---- Bins ------------------------------------------------------------------------------------------

uint32_t PackerBin::AppendRect(const PackingRectRecord* record, int32_t x, int32_t y) {
    // During packing the position lacks the border offset and the size still includes one border;
    // FinishBins corrects both. The collected position is kept beside the packed one, so a
    // rectangle can be traced back to where it was collected.
    PackedRect packed;
    packed.id = record->id;
    packed.collectedX = record->x;
    packed.collectedY = record->y;
    packed.x = x;
    packed.y = y;
    packed.width = record->width;
    packed.height = record->height;
    packed.document = record->document;
    packed.selector = record->selector;
    packed.sequence = record->sequence;
    packed.viewportWidth = record->viewportWidth;
    packed.viewportHeight = record->viewportHeight;
    packed.reserved = 0;  // handed to the caller: no stale heap bytes
    if (!rects.Append(packed)) return rects.TakeError();
    return QUOR_ERR_NONE;
}

// ---- Set-up ----------------------------------------------------------------------------------------

uint32_t RectPacker::Init() {
    // Every array is set up before the first reservation, because a failed reservation calls Free,
    // which goes through all of them.
    nodes.Init();
    freeRects.Init();
    freeByWidth.Init();
    input.Init();
    pending.Init();
    pendingNext.Init();
    pendingOrder.Init();
    suffixMinimum.Init();
    bins.Init();
    head = tail = -1;
    border = 0;
    maxDim = 0;
    pow2 = 0;
    heuristic = 0;
    currentBin = 0;
    minLevel = 0;
    maxFreeHeight = 0;
    // bins comes last on purpose: Free walks the bin slots up to the capacity, and their rectangle
    // arrays are initialised only in the loop below. When an earlier reservation fails there are
    // no slots yet.
    if (!nodes.Reserve(kInitialCapacity) || !freeRects.Reserve(kInitialCapacity) ||
        !input.Reserve(kInitialCapacity) || !bins.Reserve(kInitialCapacity)) {
        Free();
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    // Covers the whole capacity, not the count, because OpenBin tests a slot's array pointer
    // before its first use and Free releases the array of every slot.
    for (uint32_t i = 0; i < bins.capacity; ++i) {
        PackerBin& bin = bins.data[i];
        bin.index = kUnusedBin;
        bin.width = 0;
        bin.height = 0;
        bin.rects.Init();
    }
    return QUOR_ERR_NONE;
}

// Goes up to the capacity because slots beyond the count can still own arrays from an earlier
// Pack, which resets the count without freeing. The arrays must go before bins, which holds the
// pointers to them.
void RectPacker::Free() {
    for (uint32_t i = 0; i < bins.capacity; ++i) bins.data[i].rects.Free();
    bins.Free();
    nodes.Free();
    freeRects.Free();
    freeByWidth.Free();
    input.Free();
    pending.Free();
    pendingNext.Free();
    pendingOrder.Free();
    suffixMinimum.Free();
    head = tail = -1;
}

// Starts a new run by emptying the input; the bins of the previous run stay until the next Pack.
// It must come before AddRects, which measures the records against maxDim and border.
void RectPacker::Configure(uint32_t maxDimension, uint32_t borderWidth, uint32_t pow2Bins, uint32_t sortHeuristic) {
    maxDim = maxDimension;
    border = borderWidth;
    pow2 = pow2Bins != 0 ? 1u : 0u;
    heuristic = sortHeuristic;
    input.count = 0;
}

// Copies the records that can be placed into the input. One that is empty or too large is skipped
// without an error and shows only as a lower accepted count.
uint32_t RectPacker::AddRects(const PackingRectRecord* records, uint32_t count, uint32_t* accepted) {
    *accepted = 0;
    if (count == 0) return QUOR_ERR_NONE;
    // Room for all of them first, so that a failure leaves the input as it was.
    if (!input.MakeRoom(count)) return input.TakeError();
    // Room is kept for a border on both sides: with maxDim 1024 and border 2 the largest side is
    // 1020. The signed 64-bit difference turns negative for an oversized border, and every record
    // is then skipped instead of a wrapped limit letting them in.
    const int64_t largest = static_cast<int64_t>(maxDim) - 2 * static_cast<int64_t>(border);
    for (uint32_t i = 0; i < count; ++i) {
        PackingRectRecord record = records[i];
        // Rectangles without area have nothing to place.
        if (record.width < 1 || record.height < 1 || record.width > largest || record.height > largest) continue;
        // Each record carries one border on its far sides, which keeps neighbours apart without
        // any border handling in the skyline code. The border on the near sides is added once per
        // bin by FinishBins.
        record.width += static_cast<int32_t>(border);
        record.height += static_cast<int32_t>(border);
        input.data[input.count++] = record;
        ++*accepted;
    }
    return QUOR_ERR_NONE;
}

// bin must be below the bin count; it is not checked here. The sizes are final once Pack has
// succeeded.
void RectPacker::BinInfo(uint32_t bin, uint32_t info[3]) const {
    info[0] = bins.data[bin].width;
    info[1] = bins.data[bin].height;
    info[2] = bins.data[bin].rects.count;
}

// Adds up the bins as finished, so borders and power-of-two rounding count too. The cast comes
// before the multiplication, which therefore cannot wrap in 32 bits.
uint64_t RectPacker::TotalArea() const {
    uint64_t area = 0;
    for (uint32_t i = 0; i < bins.count; ++i) {
        area += static_cast<uint64_t>(bins.data[i].width) * bins.data[i].height;
    }
    return area;
}

// ---- Packing ---------------------------------------------------------------------------------------

uint32_t RectPacker::Pack() {
    // Only the counts are reset: the bin slots keep their rectangle arrays for reuse. An empty
    // input therefore ends with no bins and success.
    bins.count = 0;
    freeRects.count = 0;
    if (input.count == 0) return QUOR_ERR_NONE;

    // The input stays as it is; the working copy is sorted and consumed.
    const uint32_t n = input.count;
    // One chain head for each width from 0 to maxDim, so that a width can serve directly as the
    // index.
    const uint32_t widths = maxDim + 1;
    if (!pending.Reserve(n) || !pendingNext.Reserve(n) || !pendingOrder.Reserve(n) || !suffixMinimum.Reserve(n) ||
        !freeByWidth.Reserve(widths)) {
        pending.TakeError();
        pendingNext.TakeError();
        pendingOrder.TakeError();
        suffixMinimum.TakeError();
        freeByWidth.TakeError();
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    SysMemcpy(pending.data, input.data, static_cast<size_t>(n) * sizeof(PackingRectRecord));
    pending.count = n;
    SortPackingRecords(pending.data, n, heuristic);
    for (uint32_t w = 0; w < widths; ++w) freeByWidth.data[w] = -1;
    freeByWidth.count = widths;
    maxFreeHeight = 0;

    // The waiting records form a singly linked list in sorted order; three records give 1, 2, -1.
    // Placing a record unlinks it, and the others keep their order for the next bin.
    for (uint32_t i = 0; i < n; ++i) pendingNext.data[i] = i + 1 < n ? static_cast<int32_t>(i + 1) : -1;

    int32_t first = 0;
    // Each turn opens one bin and offers it every record still waiting. What is left over starts
    // the next turn, until the list is empty.
    while (first != -1) {
        uint32_t code = OpenBin();
        if (code != QUOR_ERR_NONE) return code;
        // Must be redone for each bin, since the previous pass has removed records from the list.
        NoteSmallestWaiting(first);
        int32_t previous = -1;
        for (int32_t i = first; i != -1;) {
            // The rest waits for the next bin in its order, as if each had been tried.
            if (head != -1 && NothingMoreFits(static_cast<uint32_t>(i))) break;
            bool placed = false;
            code = PlaceRect(pending.data[i], &placed);
            if (code != QUOR_ERR_NONE) return code;
            const int32_t next = pendingNext.data[i];
            if (placed) {
                // previous is the last record of this pass that was not placed. Without one, the
                // placed record was the head of the list, so first moves on.
                if (previous == -1) {
                    first = next;
                } else {
                    pendingNext.data[previous] = next;
                }
            } else {
                previous = i;
            }
            i = next;
        }
        // Every rectangle of this pass found a free rectangle of an earlier bin: the bin is
        // left out rather than reported empty.
        if (Bin().rects.count == 0) {
            Bin().index = kUnusedBin;
            --bins.count;
            if (first != -1) return QUOR_ERR_GENERIC;  // cannot happen: an empty bin takes anything
        }
    }
    // Reached only on success. After an error return the bins still hold working positions and
    // sizes, with the border not yet resolved.
    FinishBins();
    return QUOR_ERR_NONE;
}

uint32_t RectPacker::OpenBin() {
    if (bins.count == bins.capacity) {
        const uint32_t old = bins.capacity;
        if (!bins.MakeRoom(1)) return bins.TakeError();
        // Slots gained by growing hold no valid array yet; they must be initialised before the
        // pointer test below and before Free.
        for (uint32_t i = old; i < bins.capacity; ++i) {
            bins.data[i].index = kUnusedBin;
            bins.data[i].width = 0;
            bins.data[i].height = 0;
            bins.data[i].rects.Init();
        }
    }
    PackerBin& bin = bins.data[bins.count];
    // A slot used by an earlier Pack still has its array and reuses it.
    if (bin.rects.data == nullptr && !bin.rects.Reserve(kInitialBinRects)) return bin.rects.TakeError();
    bin.index = bins.count;
    bin.width = 0;
    bin.height = 0;
    bin.rects.count = 0;
    currentBin = bins.count++;
    // The skyline describes the current bin alone and starts afresh. The free rectangles are left
    // as they are: each names its bin, so later records can still fill gaps in earlier bins.
    nodes.count = 0;
    head = tail = -1;
    minLevel = 0;
    return QUOR_ERR_NONE;
}

// Stores, for each waiting record, the smallest width and the smallest height among it and all
// records after it. The list links only forwards, so pendingOrder notes the positions to allow the
// walk back. For 50x20, 30x40 and 10x60 the minima are 10 and 20, 10 and 40, and 10 and 60. They
// stay valid during the pass, because only records already passed are unlinked.
void RectPacker::NoteSmallestWaiting(int32_t first) {
    uint32_t count = 0;
    for (int32_t i = first; i != -1; i = pendingNext.data[i]) pendingOrder.data[count++] = i;
    uint32_t minWidth = 0xFFFFu, minHeight = 0xFFFFu;
    while (count-- > 0) {
        const int32_t i = pendingOrder.data[count];
        const uint32_t w = static_cast<uint32_t>(pending.data[i].width);
        const uint32_t h = static_cast<uint32_t>(pending.data[i].height);
        if (w < minWidth) minWidth = w;
        if (h < minHeight) minHeight = h;
        // Width in the upper 16 bits, height in the lower. The two may come from different
        // records, so together they are a lower bound and not the size of a real rectangle.
        suffixMinimum.data[i] = minWidth << 16 | minHeight;
    }
}

// True only when all three kinds of place are ruled out for every remaining record. With a limit
// of 1022, minLevel 1000, bin width 1010, maxFreeHeight 12 and minima of 16 and 30, the sums are
// 1030 and 1026, and 12 is below 30, so the pass can stop. False merely means that the next record
// has to be tried.
bool RectPacker::NothingMoreFits(uint32_t position) const {
    const int32_t minWidth = static_cast<int32_t>(suffixMinimum.data[position] >> 16);
    const int32_t minHeight = static_cast<int32_t>(suffixMinimum.data[position] & 0xFFFFu);
    const int64_t limit = Limit();
    // Every skyline place lies at some segment's level; the new column needs room to the right;
    // a free rectangle needs the height.
    return static_cast<int64_t>(minLevel) + minHeight > limit &&
           static_cast<int64_t>(Bin().width) + minWidth > limit && maxFreeHeight < minHeight;
}

void RectPacker::FinishBins() {
    const int32_t b = static_cast<int32_t>(border);
    for (uint32_t i = 0; i < bins.count; ++i) {
        PackerBin& bin = bins.data[i];
        // Adds the border for the near sides; the far ones are already in the working size. With
        // border 2, widths 10 and 20 were placed side by side as 12 and 22, a working width of 34.
        // The bin becomes 36, and the rectangles run from 2 to 12 and from 14 to 34.
        bin.width += border;
        bin.height += border;
        // The rounding follows the border so that the final size is the power of two. A size no
        // larger than a power-of-two maxDim cannot be rounded past it.
        if (pow2 != 0) {
            bin.width = static_cast<uint32_t>(PowerOfTwoCeil(bin.width));
            bin.height = static_cast<uint32_t>(PowerOfTwoCeil(bin.height));
        }
        for (uint32_t r = 0; r < bin.rects.count; ++r) {
            PackedRect& rect = bin.rects.data[r];
            // Takes the border back out of the size and shifts the rectangle by it, which restores
            // the width and height the caller added.
            rect.x += b;
            rect.y += b;
            rect.width -= b;
            rect.height -= b;
        }
        if (bin.rects.count >= 2) SortPackedRects(bin.rects.data, bin.rects.count);
    }
}

// ---- Free rectangles -------------------------------------------------------------------------------

uint32_t RectPacker::InsertFreeRect(uint32_t bin, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Only a rectangle of exactly its width ever takes a free rectangle.
    if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) >= freeByWidth.count) return QUOR_ERR_NONE;
    // The new entry goes to the front of the chain of its width and points to the former front.
    // The links are indices because the array may move when it grows. Gaps of no height, such as
    // under a segment already at the rectangle's level, have been turned away above.
    FreeRect rect = {bin, x, y, width, height, freeByWidth.data[width]};
    if (!freeRects.Append(rect)) return freeRects.TakeError();
    freeByWidth.data[width] = static_cast<int32_t>(freeRects.count - 1);
    // Is raised but not lowered when a free rectangle is used up, so within a run it is an upper
    // bound, which is all NothingMoreFits needs.
    if (height > maxFreeHeight) maxFreeHeight = height;
    return QUOR_ERR_NONE;
}

// Looks for a gap of exactly the record's width in any bin opened so far. True means that a gap
// was chosen, even if storing the rectangle then failed; the caller must look at code as well.
bool RectPacker::PlaceInFreeRect(const PackingRectRecord& record, uint32_t* code) {
    const int32_t w = record.width;
    const int32_t h = record.height;
    if (static_cast<uint32_t>(w) >= freeByWidth.count) return false;
    // Newest first, as in a list sorted by width where a new rectangle goes before its equals.
    int32_t best = -1;
    float bestScore = 0.0f;
    int32_t previous = -1;
    for (int32_t i = freeByWidth.data[w]; i != -1;) {
        FreeRect& rect = freeRects.data[i];
        const int32_t older = rect.older;
        if (rect.height <= 0) {
            // Used up: dropped from its chain so that later searches stay short.
            if (previous == -1) {
                freeByWidth.data[w] = older;
            } else {
                freeRects.data[previous].older = older;
            }
            i = older;
            continue;
        }
        if (rect.height >= h) {
            // With equal widths the score depends on the heights alone, and the lowest wins. For a
            // record 10 high, a gap of 10 scores 0, 15 about 0.67, 20 scores 1 and 40 scores 0.5.
            // An exact fit is best, a gap of twice the height is worst, and taller gaps get better
            // again.
            const float f = static_cast<float>(static_cast<int64_t>(rect.width) * rect.height);
            const float r = static_cast<float>(2 * static_cast<int64_t>(w) * h);
            const float score = f >= r ? r / f : 2.0f - r / f;
            // The strict comparison lets the newest gap win among equal scores.
            if (best == -1 || score < bestScore) {
                best = i;
                bestScore = score;
            }
        }
        previous = i;
        i = older;
    }
    if (best == -1) return false;
    FreeRect& rect = freeRects.data[best];
    *code = bins.data[rect.bin].AppendRect(&record, rect.x, rect.y);
    if (*code == QUOR_ERR_NONE) {
        // The record takes the low-y end of the gap. The rest keeps its width and so stays in the
        // same chain, and a gap filled completely is dropped by a later search.
        rect.y += h;
        rect.height -= h;
    }
    return true;
}

// ---- Skyline ---------------------------------------------------------------------------------------

void RectPacker::UpdateSkylineLinks() {
    // Recomputes the walls, spans and minLevel from the list of segments. A wall is the nearest
    // segment on a side whose level is strictly greater. For widths 10, 20, 30 at levels 5, 2, 3,
    // the last segment has the first as left wall and none on the right, so its span is 60 - 10 =
    // 50.
    if (head == -1) {
        minLevel = 0;
        return;
    }
    const int32_t binWidth = nodes.data[tail].x + nodes.data[tail].width;
    int32_t shallowest = nodes.data[head].level;
    // Nearest deeper segment on each side, following the walls already found (linear overall).
    for (int32_t c = head; c != -1; c = nodes.data[c].next) {
        SkylineNode& node = nodes.data[c];
        int32_t j = node.prev;
        while (j != -1 && nodes.data[j].level <= node.level) j = nodes.data[j].leftWall;
        node.leftWall = j;
        if (node.level < shallowest) shallowest = node.level;
    }
    // Runs from the tail so that the right walls further on are ready, and after the first loop
    // because the span needs the left wall too. Without a right wall the segment is open: a
    // rectangle may extend past the bin's edge there.
    for (int32_t c = tail; c != -1; c = nodes.data[c].prev) {
        SkylineNode& node = nodes.data[c];
        int32_t j = node.next;
        while (j != -1 && nodes.data[j].level <= node.level) j = nodes.data[j].rightWall;
        node.rightWall = j;
        node.openRight = j == -1 ? 1u : 0u;
        // The segments tile the bin's width, so the run between the walls is a distance.
        const int32_t left = node.leftWall != -1 ? nodes.data[node.leftWall].x + nodes.data[node.leftWall].width : 0;
        const int32_t right = j != -1 ? nodes.data[j].x : binWidth;
        node.span = right - left;
    }
    minLevel = shallowest;
}

// Adds a segment next to at, to its right when side is positive and otherwise to its left, and
// returns its index or -1 when memory runs out. An at of -1 is for an empty skyline, where side
// has no effect. Appending may move the array, so references into nodes must not be held across
// this call.
int32_t RectPacker::LinkNewSegment(int32_t at, int32_t side, int32_t x, int32_t width, int32_t level) {
    SkylineNode node = {x, width, level, width, -1, -1, 1, -1, -1};
    if (!nodes.Append(node)) {
        nodes.TakeError();
        return -1;
    }
    const int32_t index = static_cast<int32_t>(nodes.count - 1);
    if (at == -1) {
        head = tail = index;
        return index;
    }
    const bool after = side > 0;
    const int32_t beyond = after ? nodes.data[at].next : nodes.data[at].prev;
    Join(at, index, after);
    if (beyond != -1) {
        // The old neighbour is tied to the new segment; without one, the new segment becomes the
        // end of the list on that side.
        Join(index, beyond, after);
    } else if (after) {
        tail = index;
    } else {
        head = index;
    }
    return index;
}

// Takes the segment out of the list and moves head or tail if it was an end. Its slot stays in the
// array until OpenBin resets the count, so other indices remain valid.
void RectPacker::Unlink(int32_t node) {
    SkylineNode& n = nodes.data[node];
    if (n.prev != -1) {
        nodes.data[n.prev].next = n.next;
    } else {
        head = n.next;
    }
    if (n.next != -1) {
        nodes.data[n.next].prev = n.prev;
    } else {
        tail = n.prev;
    }
    n.prev = n.next = -1;
}

// a absorbs its neighbour b and keeps its own index and level, so both must already be at the same
// level. Segments at x 0, width 10 and x 10, width 5 become x 0, width 15. The smaller x is taken
// because b may lie on either side.
void RectPacker::Merge(int32_t a, int32_t b) {
    SkylineNode& target = nodes.data[a];
    const SkylineNode& gone = nodes.data[b];
    if (gone.x < target.x) target.x = gone.x;
    target.width += gone.width;
    Unlink(b);
}

// Rates a segment at least as wide as the record, which would lie entirely on it at the left or
// right end. Lower costs are better, and the strict comparison at the end keeps the earlier
// segment on a tie.
void RectPacker::EvaluateWideSegment(int32_t n, int32_t w, int32_t h, Candidate* best) const {
    const SkylineNode& node = nodes.data[n];
    const PackerBin& bin = Bin();
    const int64_t binWidth = bin.width, binHeight = bin.height;
    const int64_t top = static_cast<int64_t>(node.level) + h;
    // An exact fit adds nothing here. With w 30 and level 10, a segment of 35 costs 5 * 10 = 50
    // and one of 100 costs 30 * 10 = 300.
    int64_t base = Min64(w, node.width - w) * node.level;
    int32_t kind = 0;
    if (top > binHeight) {
        if (top > Limit()) return;
        // The bin would grow taller, so the new area beside the rectangle is charged, and with
        // power-of-two bins also the height lost to rounding.
        base += 4 * (top - binHeight) * (binWidth - w);
        if (pow2 != 0) base += 4 * binWidth * (static_cast<int64_t>(PowerOfTwoCeil(static_cast<uint64_t>(top))) - top);
        kind = 1;
    }
    // Each side is charged for the step left towards its neighbour. With top 50 and w 30, a left
    // neighbour at 60 costs 2 * 10 * 30 = 600, and a right one at 40, 20 wide, costs 2 * 10 * 20 =
    // 400, so the rectangle goes to the right end. A side at the bin's edge costs nothing, and a
    // tie goes left.
    int64_t stepLeft = 0, stepRight = 0;
    if (node.prev != -1) {
        const SkylineNode& p = nodes.data[node.prev];
        stepLeft = p.level >= top ? 2 * (p.level - top) * w : 2 * (top - p.level) * p.width;
    }
    if (node.next != -1) {
        const SkylineNode& q = nodes.data[node.next];
        stepRight = q.level >= top ? 2 * (q.level - top) * w : 2 * (top - q.level) * q.width;
    }
    const int32_t direction = stepLeft > stepRight ? 1 : -1;
    const uint64_t cost = static_cast<uint64_t>(base + Min64(stepLeft, stepRight));
    if (cost < best->cost) *best = Candidate{cost, n, node.level, direction, kind};
}

// Sums the empty area beneath a rectangle resting at level, walking from one segment until the
// width is used up. At level 10, a width of 25 over a segment 10 wide at level 4 and one 20 wide
// at level 10 wastes 6 * 10 + 0 * 15 = 60. Anything left in remaining is the width that extends
// past the end of the skyline.
int64_t RectPacker::RunWaste(int32_t from, bool rightward, int32_t level, int64_t* remaining) const {
    int64_t waste = 0;
    for (int32_t k = from; k != -1 && *remaining > 0; k = rightward ? nodes.data[k].next : nodes.data[k].prev) {
        const SkylineNode& kn = nodes.data[k];
        const int64_t taken = *remaining >= kn.width ? kn.width : *remaining;
        waste += (static_cast<int64_t>(level) - kn.level) * taken;
        *remaining -= taken;
    }
    return waste;
}

// Rates a segment narrower than the record. The rectangle rests at this segment's level and
// bridges lower or equal neighbours, so it has to stay between the walls. The different positions
// that cover n compete on wasted area first; the growth of the bin is added for the winner alone.
void RectPacker::EvaluateNarrowSegment(int32_t n, int32_t w, int32_t h, Candidate* best) const {
    const SkylineNode& node = nodes.data[n];
    const PackerBin& bin = Bin();
    const int64_t binWidth = bin.width, binHeight = bin.height;
    const int64_t limit = Limit();
    const int64_t top = static_cast<int64_t>(node.level) + h;
    if (top > limit) return;
    // Between two walls a short span rules the segment out. An open right side does not, since the
    // bin may still widen there.
    if (node.span < w && node.openRight == 0) return;

    uint64_t localCost = kNoCost;
    int32_t start = -1;
    int32_t direction = -1;
    // Left-aligned: from each segment of the run up to n, covering n.
    const int32_t rightWallX = node.rightWall != -1 ? nodes.data[node.rightWall].x : 0;
    for (int32_t c = node.leftWall != -1 ? nodes.data[node.leftWall].next : head; c != -1; c = nodes.data[c].next) {
        const SkylineNode& cn = nodes.data[c];
        const int64_t end = static_cast<int64_t>(cn.x) + w;
        // Leaves out starts whose rectangle would run into the right wall, or would end before n
        // begins and so not rest on it.
        if (!((node.openRight == 0 && end > rightWallX) || end <= node.x)) {
            int64_t remaining = w;
            int64_t waste = RunWaste(c, true, node.level, &remaining);
            bool usable = true;
            if (remaining > 0) {
                if (binWidth + remaining > limit) {
                    usable = false;
                } else {
                    // The overhang lies past the bin's present edge, where nothing is placed yet,
                    // so the empty strip below it reaches down to 0.
                    waste += remaining * node.level;
                }
            }
            const uint64_t cost = 8 * static_cast<uint64_t>(waste);
            if (usable && cost < localCost) {
                localCost = cost;
                start = c;
                direction = -1;
            }
        }
        if (c == n) break;
    }
    // Right-aligned: ending at each segment from the one before the right wall back to n.
    if (node.span >= w) {
        const int64_t leftLimit =
            node.leftWall != -1 ? static_cast<int64_t>(nodes.data[node.leftWall].x) + nodes.data[node.leftWall].width + w
                                : w;
        for (int32_t e = node.rightWall != -1 ? nodes.data[node.rightWall].prev : tail; e != -1;
             e = nodes.data[e].prev) {
            const SkylineNode& en = nodes.data[e];
            const int64_t end = static_cast<int64_t>(en.x) + en.width;
            // The first test keeps the left edge from crossing the left wall; the second leaves
            // out places lying wholly to the right of n.
            if (!(end < leftLimit || end >= static_cast<int64_t>(node.x) + node.width + w)) {
                int64_t remaining = w;
                const int64_t waste = RunWaste(e, false, node.level, &remaining);
                const uint64_t cost = 8 * static_cast<uint64_t>(waste);
                // Strict, so a left-aligned place wins when both waste the same.
                if (cost < localCost) {
                    localCost = cost;
                    start = e;
                    direction = 1;
                }
            }
            if (e == n) break;
        }
    }
    if (start == -1) return;

    int64_t cost = static_cast<int64_t>(localCost);
    int32_t kind;
    const int64_t dh = top - binHeight;
    // Computed up front but added only in the cases where the bin grows taller.
    const int64_t topRounding =
        pow2 != 0 ? 4 * binWidth * (static_cast<int64_t>(PowerOfTwoCeil(static_cast<uint64_t>(top))) - top) : 0;
    if (direction == 1) {
        kind = 2;
        if (dh > 0) {
            kind = 3;
            cost += 4 * dh * (binWidth - w) + topRounding;
        }
    } else {
        const int64_t right = static_cast<int64_t>(nodes.data[start].x) + w;
        if (right > limit) return;
        const int64_t dw = right - binWidth;
        const int64_t rightP2 = static_cast<int64_t>(PowerOfTwoCeil(static_cast<uint64_t>(right)));
        if (dh <= 0 && dw <= 0) {
            kind = 2;
        } else if (dh <= 0) {
            kind = 4;
            // The bin grows wider only, and the new area beside the rectangle is charged. With dw
            // 10, a bin height of 80 and h 30, this is 4 * 10 * 50 = 2000.
            cost += 4 * dw * (binHeight - h);
            if (pow2 != 0) cost += 4 * binHeight * (rightP2 - right);
        } else if (dw <= 0) {
            kind = 3;
            cost += 4 * dh * (binWidth - w) + topRounding;
        } else {
            kind = 5;
            cost += 4 * (dw * node.level + dh * node.x);
            if (pow2 != 0) {
                // Both sides grow, so the rounding is taken over the whole area: right 110 and top
                // 90 give 128 * 128 - 9900 = 6484, charged four times.
                cost += 4 * (rightP2 * static_cast<int64_t>(PowerOfTwoCeil(static_cast<uint64_t>(top))) - right * top);
            }
        }
    }
    // The candidate carries the segment where the rectangle starts, or ends when right-aligned,
    // together with the level of n. The two can belong to different segments, so
    // PlaceAcrossSegments must take y from the candidate.
    if (static_cast<uint64_t>(cost) < best->cost) {
        *best = Candidate{static_cast<uint64_t>(cost), start, node.level, direction, kind};
    }
}

// Rates a place at y 0 to the right of everything in the bin. The charge is the area left empty
// above the lower of the two parts: in a bin of 100x80, a record of 20x60 costs 4 * 20 * 20 = 1600
// and one of 20x100 costs 4 * 20 * 100 = 8000.
void RectPacker::EvaluateNewColumn(int32_t w, int32_t h, Candidate* best) const {
    const PackerBin& bin = Bin();
    const int64_t binWidth = bin.width, binHeight = bin.height;
    const int64_t limit = Limit();
    const int64_t right = binWidth + w;
    if (h > limit || right > limit) return;
    int64_t c;
    int32_t kind;
    if (h > binHeight) {
        c = (h - binHeight) * binWidth;
        kind = 7;
        if (pow2 != 0) {
            c = c - right * h +
                static_cast<int64_t>(PowerOfTwoCeil(static_cast<uint64_t>(right)) * PowerOfTwoCeil(static_cast<uint64_t>(h)));
        }
    } else {
        c = (binHeight - h) * w;
        kind = 6;
        if (pow2 != 0) c += (static_cast<int64_t>(PowerOfTwoCeil(static_cast<uint64_t>(right))) - right) * binHeight;
    }
    const uint64_t cost = 4 * static_cast<uint64_t>(c);
    // tail is passed so that the node is not -1, which PlaceRect reads as no place found. As the
    // last candidate with a strict comparison, a new column loses ties to the skyline.
    if (cost < best->cost) *best = Candidate{cost, tail, 0, -1, kind};
}

// Tries the gaps of all bins so far, then the skyline and a new column of the current bin. A
// record that fits nowhere gives no error and leaves placed false; it then waits for the next bin.
uint32_t RectPacker::PlaceRect(const PackingRectRecord& record, bool* placed) {
    *placed = false;
    uint32_t code = QUOR_ERR_NONE;
    if (PlaceInFreeRect(record, &code)) {
        *placed = code == QUOR_ERR_NONE;
        return code;
    }
    const int32_t w = record.width;
    const int32_t h = record.height;
    // The first rectangle of a bin goes to the origin without a limit test, relying on AddRects
    // having skipped records that are too large.
    if (head == -1) {
        if (LinkNewSegment(-1, 0, 0, w, h) == -1) return QUOR_ERR_OUT_OF_MEMORY;
        code = Bin().AppendRect(&record, 0, 0);
        if (code != QUOR_ERR_NONE) return code;
        Bin().width = static_cast<uint32_t>(w);
        Bin().height = static_cast<uint32_t>(h);
        UpdateSkylineLinks();
        *placed = true;
        return QUOR_ERR_NONE;
    }

    Candidate best = {kNoCost, -1, 0, -1, 0};
    for (int32_t n = head; n != -1; n = nodes.data[n].next) {
        if (nodes.data[n].width >= w) {
            EvaluateWideSegment(n, w, h, &best);
        } else {
            EvaluateNarrowSegment(n, w, h, &best);
        }
    }
    EvaluateNewColumn(w, h, &best);
    if (best.node == -1) return QUOR_ERR_NONE;

    if (best.kind <= 1) {
        code = PlaceOnWideSegment(best, record);
    } else if (best.kind <= 5) {
        code = PlaceAcrossSegments(best, record);
    } else {
        code = PlaceInNewColumn(record);
    }
    if (code != QUOR_ERR_NONE) return code;
    // The walls, spans and minLevel are stale after any change to the skyline and must be renewed
    // before the next record is rated. A record put into a gap leaves the skyline alone and
    // returns earlier.
    UpdateSkylineLinks();
    *placed = true;
    return QUOR_ERR_NONE;
}

// An exact fit raises the segment itself; otherwise the rectangle takes one end and the rest of
// the segment stays at its level. The rectangle is stored before the skyline changes, so a failed
// append leaves the skyline as it was.
uint32_t RectPacker::PlaceOnWideSegment(const Candidate& chosen, const PackingRectRecord& record) {
    const int32_t w = record.width;
    const int32_t s = chosen.node;
    const int32_t y = chosen.level;
    const int32_t top = y + record.height;
    uint32_t code;
    if (nodes.data[s].width == w) {
        code = Bin().AppendRect(&record, nodes.data[s].x, y);
        if (code != QUOR_ERR_NONE) return code;
        nodes.data[s].level = top;
        // A raised segment can meet its neighbours' level on both sides: 50, 30, 50 with the
        // middle raised to 50 becomes one segment. holder follows the survivor of the first merge,
        // because s is then no longer in the list.
        int32_t holder = s;
        const int32_t previous = nodes.data[s].prev;
        if (previous != -1 && nodes.data[previous].level == top) {
            Merge(previous, s);
            holder = previous;
        }
        const int32_t next = nodes.data[holder].next;
        if (next != -1 && nodes.data[next].level == nodes.data[holder].level) Merge(holder, next);
    } else if (chosen.direction < 0) {
        code = Bin().AppendRect(&record, nodes.data[s].x, y);
        if (code != QUOR_ERR_NONE) return code;
        const int32_t previous = nodes.data[s].prev;
        if (previous != -1 && nodes.data[previous].level == top) {
            nodes.data[previous].width += w;
        } else if (LinkNewSegment(s, -1, nodes.data[s].x, w, top) == -1) {
            return QUOR_ERR_OUT_OF_MEMORY;
        }
        // Trimmed only now, because the new segment takes the old x of s.
        nodes.data[s].x += w;
        nodes.data[s].width -= w;
    } else {
        const int32_t x = nodes.data[s].x + nodes.data[s].width - w;
        code = Bin().AppendRect(&record, x, y);
        if (code != QUOR_ERR_NONE) return code;
        const int32_t next = nodes.data[s].next;
        if (next != -1 && nodes.data[next].level == top) {
            // Growing to the left moves the start as well as the width, unlike the left-aligned
            // case, where the width alone changes.
            nodes.data[next].x -= w;
            nodes.data[next].width += w;
        } else if (LinkNewSegment(s, 1, x, w, top) == -1) {
            return QUOR_ERR_OUT_OF_MEMORY;
        }
        nodes.data[s].width -= w;
    }
    if (chosen.kind == 1) Bin().height = static_cast<uint32_t>(top);
    return QUOR_ERR_NONE;
}

// Bridges several segments, turns the room beneath the rectangle into free rectangles and makes s
// the single segment on top. For w 50 at level 30 over s, 20 wide at 30, and a last segment 20
// wide at 10, it frees 20x20 at y 10 and a 10x30 strip at y 0, and the bin widens by 10.
uint32_t RectPacker::PlaceAcrossSegments(const Candidate& chosen, const PackingRectRecord& record) {
    const int32_t w = record.width;
    const int32_t s = chosen.node;
    const int32_t y = chosen.level;
    const int32_t top = y + record.height;
    const uint32_t bin = currentBin;
    // A left-aligned rectangle starts at s and covers segments to its right; a right-aligned one
    // ends at s and covers segments to its left. s becomes the segment of the rectangle's top.
    const bool rightward = chosen.direction < 0;
    const int32_t x = rightward ? nodes.data[s].x : nodes.data[s].x + nodes.data[s].width - w;
    uint32_t code = Bin().AppendRect(&record, x, y);
    if (code != QUOR_ERR_NONE) return code;
    int32_t remaining = w;
    int32_t mergeWith = -1;
    for (int32_t k = s;;) {
        const SkylineNode kn = nodes.data[k];
        const int32_t onward = rightward ? kn.next : kn.prev;
        // The first turn, with k equal to s, takes this branch: the evaluation offers only starts
        // narrower than the record. The code below for the last segment can therefore trim or drop
        // k without touching s.
        if (remaining > kn.width) {
            // Covered whole: the room between its level and the rectangle stays free.
            code = InsertFreeRect(bin, kn.x, kn.level, kn.width, y - kn.level);
            if (code != QUOR_ERR_NONE) return code;
            remaining -= kn.width;
            if (onward == -1) {
                // The candidate test keeps a right-aligned rectangle inside the bin.
                if (!rightward) return QUOR_ERR_GENERIC;
                // Overhang past the bin's right edge: the strip above it is free.
                code = InsertFreeRect(bin, kn.x + kn.width, 0, remaining, y);
                if (code != QUOR_ERR_NONE) return code;
                nodes.data[s].next = -1;
                tail = s;
                Bin().width += static_cast<uint32_t>(remaining);
                break;
            }
            k = onward;
            continue;
        }
        // The last segment, covered for `remaining` of its width on the rectangle's side.
        const int32_t coveredX = rightward ? kn.x : kn.x + kn.width - remaining;
        code = InsertFreeRect(bin, coveredX, kn.level, remaining, y - kn.level);
        if (code != QUOR_ERR_NONE) return code;
        // The uncovered part keeps its lower level and becomes the direct neighbour of s. The
        // segments covered whole drop out of the list because s is now linked past them.
        if (kn.width > remaining) {
            if (rightward) nodes.data[k].x += remaining;
            nodes.data[k].width -= remaining;
            Join(s, k, rightward);
        } else if (onward == -1) {
            if (rightward) {
                tail = s;
                nodes.data[s].next = -1;
            } else {
                head = s;
                nodes.data[s].prev = -1;
            }
        } else {
            Join(s, onward, rightward);
            // Only noted here: s still has its old position, width and level, and the merge needs
            // the new ones.
            if (nodes.data[onward].level == top) mergeWith = onward;
        }
        break;
    }
    // Must follow the loop, which reads the old position and width of s on its first turn.
    nodes.data[s].x = x;
    nodes.data[s].width = w;
    nodes.data[s].level = top;
    if (mergeWith != -1) Merge(s, mergeWith);
    // Looked up after the merge above, which keeps s in the list; the side facing away from the
    // walk may have reached the same level too.
    const int32_t behind = rightward ? nodes.data[s].prev : nodes.data[s].next;
    if (behind != -1 && nodes.data[behind].level == top) Merge(s, behind);
    if (Bin().height < static_cast<uint32_t>(top)) Bin().height = static_cast<uint32_t>(top);
    return QUOR_ERR_NONE;
}

// Ties a and b together in both directions, b to the right of a when rightward. Neither head and
// tail nor the links of former neighbours are changed; that is left to the caller.
void RectPacker::Join(int32_t a, int32_t b, bool rightward) {
    if (rightward) {
        nodes.data[a].next = b;
        nodes.data[b].prev = a;
    } else {
        nodes.data[a].prev = b;
        nodes.data[b].next = a;
    }
}

uint32_t RectPacker::PlaceInNewColumn(const PackingRectRecord& record) {
    const int32_t w = record.width;
    const int32_t h = record.height;
    // The old bin width is the x of the new column, so it has to be read before the width grows
    // below.
    const int32_t x = static_cast<int32_t>(Bin().width);
    uint32_t code = Bin().AppendRect(&record, x, 0);
    if (code != QUOR_ERR_NONE) return code;
    // A column as high as the last segment simply widens it, which keeps equal neighbours from
    // arising. The bin height needs no change then, as that level is already within it.
    if (nodes.data[tail].level != h) {
        if (LinkNewSegment(tail, 1, x, w, h) == -1) return QUOR_ERR_OUT_OF_MEMORY;
        if (Bin().height < static_cast<uint32_t>(h)) Bin().height = static_cast<uint32_t>(h);
    } else {
        nodes.data[tail].width += w;
    }
    Bin().width += static_cast<uint32_t>(w);
    return QUOR_ERR_NONE;
}
