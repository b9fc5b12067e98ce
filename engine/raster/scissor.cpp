// Scissor forms of the bound surface. The clipped list feeds the rasterizer's scissor layer;
// the bands, non-overlapping rectangles built by a sweep along x, let the clear worker fill
// every covered pixel exactly once.
#include "engine/raster/scissor.h"

#include <limits.h>

#include "engine/base/engine_utils.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"

namespace {

const uint32_t kWorkingListGrowth = 32;
const uint32_t kBandGrowth = 32;

// One edge of a kept rectangle in the sweep along x.
struct ScissorEvent {
    // Two events come from each kept rectangle. Kept widths are at least 1, so an enter key is
    // below its own exit key and a rectangle has entered before it leaves.
    int32_t key;  // x of the edge
    int32_t y0;
    int32_t y1;
    int32_t enter;  // 1 at x0, 0 at x1
};

// The y-extent y0 up to, but not including, y1 of a rectangle the sweep line is crossing. The
// active list is sorted by y0 and keeps overlapping or identical entries apart, so that each
// leaves with its own rectangle.
struct ScissorInterval {
    int32_t y0;
    int32_t y1;
};

// One merged run of the active intervals in the current column. used becomes 1 when an open
// rectangle already covers the run, so that the last step does not open it twice.
struct ScissorSpan {
    int32_t y0;
    int32_t y1;
    int32_t used;
};

// A band still growing to the right: its left edge and y-extent are fixed, and its right edge is
// known only once that extent stops being a span.
struct ScissorOpenRect {
    int32_t xStart;
    int32_t y0;
    int32_t y1;
};

// Moves events[root] down until no child within count has a larger key. Both subtrees must already
// be heaps, which is why SortEvents builds from the last parent back to 0.
void SiftDown(ScissorEvent* events, uint32_t root, uint32_t count) {
    for (;;) {
        uint32_t child = 2 * root + 1;
        if (child >= count) return;
        if (child + 1 < count && events[child + 1].key > events[child].key) ++child;
        if (!(events[child].key > events[root].key)) return;
        ScissorEvent t = events[root];
        events[root] = events[child];
        events[child] = t;
        root = child;
    }
}

// Ascending by key; heap sort needs no memory and stays O(n log n) for any input.
void SortEvents(ScissorEvent* events, uint32_t count) {
    if (count < 2) return;
    for (uint32_t i = count / 2; i-- > 0;) SiftDown(events, i, count);
    // The largest remaining key goes to the end and the heap shrinks by one. Equal keys come out
    // in no fixed order, which the sweep tolerates because it applies a whole column before using
    // it.
    for (uint32_t end = count - 1; end > 0; --end) {
        ScissorEvent t = events[0];
        events[0] = events[end];
        events[end] = t;
        SiftDown(events, 0, end);
    }
}

// Inserts at `index`, growing by the working-list step. False when the growth fails.
bool InsertInterval(DynArray* list, uint32_t index, ScissorInterval value) {
    // Appending first makes the count include the new slot, so the shift below starts at the last
    // entry and stays inside the storage.
    if (!DynArrayAppend(list, sizeof(ScissorInterval), nullptr, kWorkingListGrowth)) return false;
    ScissorInterval* entries = DynArrayData<ScissorInterval>(list);
    for (uint32_t i = list->count - 1; i > index; --i) entries[i] = entries[i - 1];
    entries[index] = value;
    return true;
}

// Removes entry `index`, keeping the order of the others.
template <typename T>
void RemoveEntry(DynArray* list, uint32_t index) {
    T* entries = DynArrayData<T>(list);
    for (uint32_t i = index + 1; i < list->count; ++i) entries[i - 1] = entries[i];
    list->count -= 1;
}

}  // namespace

bool ScissorRectsClip(DynArray* list, int32_t bounds[4], const DynArray* rects, int32_t width, int32_t height) {
    // Inverted limits, so the first kept rectangle sets all four and an empty result stays
    // recognisable by bounds[0] > bounds[2].
    bounds[0] = INT_MAX;
    bounds[1] = INT_MAX;
    bounds[2] = INT_MIN;
    bounds[3] = INT_MIN;
    list->count = 0;
    uint32_t n = rects->count;
    if (n == 0) return true;
    if (!DynArrayReserve(list, sizeof(ScissorRect), n / 4)) {
        list->outOfMemory = 0;
        return false;
    }
    if (n < 4) return true;
    const int32_t* values = DynArrayData<int32_t>(rects);
    ScissorRect* out = DynArrayData<ScissorRect>(list);
    // 64-bit arithmetic: x + w and the like may exceed the i32 range for caller values.
    for (uint32_t i = 0; i + 4 <= n; i += 4) {
        int64_t x = values[i], y = values[i + 1], w = values[i + 2], h = values[i + 3];
        if (w <= 0 || h <= 0) continue;
        int64_t x0 = x > 0 ? x : 0;
        // For x = -5, w = 20 and width 10, clippedW is 15 and is then cut to 10 below. For x = -30
        // it is -10, passes the test against width and is dropped by the last check.
        int64_t clippedW = w + (x < 0 ? x : 0);
        int64_t y0 = y > 0 ? y : 0;
        int64_t clippedH = h + (y < 0 ? y : 0);
        if (x0 > width - clippedW) {
            clippedW = width - x0;
            if (clippedW <= 0) continue;
        }
        if (y0 > height - clippedH) {
            clippedH = height - y0;
            if (clippedH <= 0) continue;
        }
        if (x0 >= width || y0 >= height || clippedW < 1 || clippedH < 1) continue;
        if (x0 < bounds[0]) bounds[0] = static_cast<int32_t>(x0);
        if (y0 < bounds[1]) bounds[1] = static_cast<int32_t>(y0);
        if (x0 + clippedW > bounds[2]) bounds[2] = static_cast<int32_t>(x0 + clippedW);
        if (y0 + clippedH > bounds[3]) bounds[3] = static_cast<int32_t>(y0 + clippedH);
        ScissorRect rect;
        // The 16-bit fields hold these values exactly only while width and height are at most
        // 65535.
        rect.y0 = static_cast<uint16_t>(y0);
        rect.x0 = static_cast<uint16_t>(x0);
        rect.y1 = static_cast<uint16_t>(y0 + clippedH);
        rect.x1 = static_cast<uint16_t>(x0 + clippedW);
        out[list->count++] = rect;
    }
    return true;
}

bool ScissorBandsBuild(DynArray* list, int32_t bounds[4], DynArray* bands, const DynArray* rects, int32_t width,
                       int32_t height) {
    if (!ScissorRectsClip(list, bounds, rects, width, height)) return false;
    bands->count = 0;
    bands->outOfMemory = 0;
    if (bounds[0] > bounds[2] || bounds[1] > bounds[3]) {
        bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
        return true;
    }

    uint32_t rectCount = list->count;
    const ScissorRect* kept = DynArrayData<ScissorRect>(list);
    ScissorEvent* events =
        static_cast<ScissorEvent*>(EngineMalloc(static_cast<size_t>(rectCount) * 2 * sizeof(ScissorEvent)));
    if (!events) return false;
    for (uint32_t i = 0; i < rectCount; ++i) {
        events[2 * i] = ScissorEvent{kept[i].x0, kept[i].y0, kept[i].y1, 1};
        events[2 * i + 1] = ScissorEvent{kept[i].x1, kept[i].y0, kept[i].y1, 0};
    }
    SortEvents(events, rectCount * 2);

    DynArray active, spans, open;
    DynArrayClear(&active);
    DynArrayClear(&spans);
    DynArrayClear(&open);
    bool complete = true;  // false once something could not be stored
    // An active list that cannot be stored stops the sweep, as later exits would not find their
    // intervals. Losing a span, an open rectangle or a band lets the sweep finish, but the result
    // is still false.
    bool aborted = !DynArrayReserve(&active, sizeof(ScissorInterval), 1) ||
                   !DynArrayReserve(&spans, sizeof(ScissorSpan), 1) ||
                   !DynArrayReserve(&open, sizeof(ScissorOpenRect), 1);

    uint32_t eventCount = rectCount * 2;
    for (uint32_t first = 0; first < eventCount && !aborted;) {
        // All edges at one x are applied before the spans are rebuilt. Rectangles x 0..10 and
        // 10..20 with the same y-extent thus swap at 10 without a gap and yield one band 0..20.
        int32_t key = events[first].key;
        uint32_t next = first;
        for (; next < eventCount && events[next].key == key; ++next) {
            const ScissorEvent& event = events[next];
            ScissorInterval* entries = DynArrayData<ScissorInterval>(&active);
            uint32_t index = 0;
            while (index < active.count && entries[index].y0 < event.y0) ++index;
            if (event.enter) {
                if (!InsertInterval(&active, index, ScissorInterval{event.y0, event.y1})) {
                    aborted = true;
                    break;
                }
            } else {
                while (index < active.count && entries[index].y1 != event.y1) ++index;
                // Entries with the wanted y0 stand together, so the first matching y1 from there
                // is this rectangle's interval or an identical twin, and removing either leaves
                // the same set.
                if (index < active.count) RemoveEntry<ScissorInterval>(&active, index);
            }
        }
        if (aborted) break;
        first = next;

        // Merge the active intervals (sorted by y0) into the spans of this column; touching
        // intervals merge.
        spans.count = 0;
        const ScissorInterval* intervals = DynArrayData<ScissorInterval>(&active);
        for (uint32_t i = 0; i < active.count; ++i) {
            ScissorSpan* current = spans.count ? DynArrayData<ScissorSpan>(&spans) + spans.count - 1 : nullptr;
            // With the intervals sorted by y0, only the last span can still grow: 0..5 and 5..8
            // give 0..8, and 0..10 followed by 2..4 stays 0..10.
            if (current && !(intervals[i].y0 > current->y1)) {
                if (intervals[i].y1 > current->y1) current->y1 = intervals[i].y1;
                continue;
            }
            ScissorSpan span = {intervals[i].y0, intervals[i].y1, 0};
            if (!DynArrayAppend(&spans, sizeof(ScissorSpan), &span, kWorkingListGrowth)) {
                spans.outOfMemory = 0;
                complete = false;
            }
        }

        // An open rectangle whose y-extent is still a span stays open; the others close here.
        ScissorSpan* spanEntries = DynArrayData<ScissorSpan>(&spans);
        // i moves on only when the rectangle stays, as removal shifts the next one into its place.
        // At the last x no interval is active, so the remaining open rectangles close here and no
        // flush is needed after the loop.
        for (uint32_t i = 0; i < open.count;) {
            ScissorOpenRect* rect = DynArrayData<ScissorOpenRect>(&open) + i;
            bool stays = false;
            for (uint32_t s = 0; s < spans.count; ++s) {
                if (spanEntries[s].y0 == rect->y0 && spanEntries[s].y1 == rect->y1) {
                    spanEntries[s].used = 1;
                    stays = true;
                    break;
                }
            }
            if (stays) {
                ++i;
                continue;
            }
            ScissorRect band;
            band.y0 = static_cast<uint16_t>(rect->y0);
            band.x0 = static_cast<uint16_t>(rect->xStart);
            band.y1 = static_cast<uint16_t>(rect->y1);
            band.x1 = static_cast<uint16_t>(key);
            if (!DynArrayAppend(bands, sizeof(ScissorRect), &band, kBandGrowth)) {
                bands->outOfMemory = 0;
                complete = false;
            }
            RemoveEntry<ScissorOpenRect>(&open, i);
        }
        // Spans without an open rectangle start one at this x. The rectangles x 0..10, y 0..10 and
        // x 5..15, y 0..5 give the bands x 0..10, y 0..10 and x 10..15, y 0..5.
        for (uint32_t s = 0; s < spans.count; ++s) {
            if (spanEntries[s].used) continue;
            ScissorOpenRect rect = {key, spanEntries[s].y0, spanEntries[s].y1};
            if (!DynArrayAppend(&open, sizeof(ScissorOpenRect), &rect, kWorkingListGrowth)) {
                open.outOfMemory = 0;
                complete = false;
            }
        }
    }

    DynArrayFree(&open);
    DynArrayFree(&spans);
    DynArrayFree(&active);
    EngineFree(events);
    bands->outOfMemory = 0;
    return complete && !aborted;
}

bool ScissorPrepare(EngineContext* context, DrawingSurface* surface, bool bands) {
    if (!bands) {
        if (context->scissorRectsChanged == 0 && surface->scissorListValid == 1) return true;
        if (!ScissorRectsClip(&surface->scissorRectList, surface->scissorBounds, &context->scissorRects,
                              surface->width, surface->height))
            return false;
        context->scissorRectsChanged = 0;
        surface->scissorListValid = 1;
        // The changed flag is shared by both forms. Once it is cleared here, only this reset tells
        // a later bands request that its cache is older than the rectangles.
        surface->scissorBandsValid = 0;
        return true;
    }
    if (context->scissorRectsChanged == 0 && surface->scissorBandsValid == 1) return true;
    if (!ScissorBandsBuild(&surface->scissorRectList, surface->scissorBounds, &surface->scissorBands,
                           &context->scissorRects, surface->width, surface->height)) {
        // The build may have emptied the list on its way; it must not be taken as current.
        surface->scissorListValid = 0;
        return false;
    }
    context->scissorRectsChanged = 0;
    // Building the bands has refilled the list too, so both forms are current.
    surface->scissorListValid = 1;
    surface->scissorBandsValid = 1;
    return true;
}
