#include "engine/raster/fine_scanline.h"

#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/base/openvg.h"
#include "engine/base/fixed_point.h"
#include "engine/raster/scanline_rasterizer.h"

static_assert(sizeof(FineActiveRecord) == RASTER_FINE_ACTIVE_SIZE, "fine active record layout");

// A whole pixel on one of the sixteen lines of a row: 2^62 / 16.
static const uint32_t kFineLineShift = 58;
static const uint32_t kNoColumn = 0xFFFFFFFFu;

// ---- The rule -------------------------------------------------------------------------------

static uint64_t crossingAllowanceOverride = 0;

void FineScanCrossingAllowanceSet(uint64_t allowance) {
    crossingAllowanceOverride = allowance;
}

// The part of the allowance that follows the edges' total height (12.4 units, 16 a row).
static uint64_t HeightAllowance(const RasterEdge* edges, uint32_t edgeCount) {
    uint64_t height = 0;
    for (uint32_t i = 0; i < edgeCount; ++i) height += FixedPointY(edges[i].upper) - FixedPointY(edges[i].lower);
    return height / (16u * FINE_SCAN_ROWS_PER_CROSSING);
}

uint64_t FineScanCrossingAllowance(const RasterEdge* edges, uint32_t edgeCount) {
    if (crossingAllowanceOverride != 0) return crossingAllowanceOverride;
    return FINE_SCAN_CROSSINGS_FREE + HeightAllowance(edges, edgeCount);
}

FineScanCrossings FineScanCrossingsStart(void) {
    if (crossingAllowanceOverride != 0) return FineScanCrossings{0, crossingAllowanceOverride, true};
    return FineScanCrossings{0, FINE_SCAN_CROSSINGS_FREE, false};
}

bool FineScanCrossingPassed(FineScanCrossings* crossings, const Rasterizer* rasterizer) {
    crossings->passed += 1;
    if (crossings->passed <= crossings->allowed) return false;
    if (!crossings->sized) {
        crossings->sized = true;
        crossings->allowed += HeightAllowance(DynArrayData<RasterEdge>(&rasterizer->edges), rasterizer->edges.count);
    }
    return crossings->passed > crossings->allowed;
}

// ---- Edge positions -------------------------------------------------------------------------
//
// Line s samples y = s - 1/2 (12.4). With the edge from upper (ux, uy) to lower (lx, ly), its x
// there in 12.20 is ux << 16 plus the nearest integer to (uy - s + 1/2) (lx - ux) 2^16 / (uy - ly),
// that is floor(N / D) with N = (2 (uy - s) + 1) (lx - ux) 2^16 + (uy - ly) and D = 2 (uy - ly).
// One line down N grows by (lx - ux) 2^17, so quotient and remainder step exactly.

static inline int64_t FloorDivide(int64_t n, int64_t d, int64_t* remainder) {
    int64_t q = n / d, r = n % d;
    if (r < 0) {
        q -= 1;
        r += d;
    }
    *remainder = r;
    return q;
}

static void PlaceRecord(FineActiveRecord* record, const RasterEdge* edge, uint32_t s) {
    int64_t ux = FixedPointX(edge->upper), uy = FixedPointY(edge->upper);
    int64_t lx = FixedPointX(edge->lower), ly = FixedPointY(edge->lower);
    int64_t d = uy - ly, dx = lx - ux;
    int64_t divisor = 2 * d;
    int64_t remainder = 0, stepRemainder = 0;
    int64_t q = FloorDivide((2 * (uy - static_cast<int64_t>(s)) + 1) * dx * 65536 + d, divisor, &remainder);
    record->x = static_cast<uint32_t>((ux << 16) + q);
    record->remainder = static_cast<uint32_t>(remainder);
    // At most 65535 * 2^15 in magnitude once the edge is two sixteenths high.
    int64_t step = d >= 2 ? FloorDivide(dx * 131072, divisor, &stepRemainder) : 0;
    record->step = static_cast<int32_t>(step);
    record->stepRemainder = static_cast<uint32_t>(stepRemainder);
    record->divisor = static_cast<uint32_t>(divisor);
    record->lowerY = static_cast<uint16_t>(ly);
    record->direction = static_cast<int8_t>(edge->direction);
    record->layer = static_cast<uint8_t>(edge->layer);
}

uint32_t FineScanEdgeX(const RasterEdge* edge, uint32_t s) {
    FineActiveRecord record;
    PlaceRecord(&record, edge, s);
    return record.x;
}

// ---- The forecast ---------------------------------------------------------------------------
//
// Before the sweep, the polygon's edges are placed on FINE_SCAN_FORECAST_LINES + 1 lines spread
// evenly over its height. Two edges that both span the band between two neighbouring lines and
// lie in one order on the upper line and strictly in the other on the lower line cross inside the
// band, so every pair counted is a crossing the sweep would meet. Positions are floored to 2^-20
// pixel, a rounding that keeps every strict order it shows.

static bool forecastOn = true;

void FineScanForecastSet(bool on) {
    forecastOn = on;
}

// Sorts keys ascending by merging runs through `scratch` (as long); returns where the sorted keys
// are and adds to *descending the pairs that were in strictly descending order.
static uint64_t* MergeSortCounting(uint64_t* keys, uint64_t* scratch, uint32_t count, uint64_t* descending) {
    for (uint32_t width = 1; width < count; width *= 2) {
        for (uint32_t start = 0; start < count; start += 2 * width) {
            uint32_t middle = MinimumOf(start + width, count), end = MinimumOf(start + 2 * width, count);
            uint32_t i = start, j = middle, k = start;
            while (i < middle && j < end) {
                if (keys[j] < keys[i]) {
                    *descending += middle - i;
                    scratch[k++] = keys[j++];
                } else {
                    scratch[k++] = keys[i++];
                }
            }
            while (i < middle) scratch[k++] = keys[i++];
            while (j < end) scratch[k++] = keys[j++];
        }
        uint64_t* other = keys;
        keys = scratch;
        scratch = other;
    }
    return keys;
}

static uint32_t FlooredX(uint32_t upper, uint32_t lower, uint32_t y) {
    int64_t ux = FixedPointX(upper), uy = FixedPointY(upper), lx = FixedPointX(lower), ly = FixedPointY(lower);
    int64_t remainder = 0;
    int64_t offset = FloorDivide((uy - static_cast<int64_t>(y)) * (lx - ux) * 65536, uy - ly, &remainder);
    return static_cast<uint32_t>((ux << 16) + offset);
}

// Calls edge(upper, lower) for every edge of the polygon, horizontal ones included; false when the
// contour counts do not fit the points.
template <typename Edge>
static bool ForEachPolygonEdge(const Rasterizer* rasterizer, Edge edge) {
    const uint32_t* points = DynArrayData<uint32_t>(&rasterizer->fixedPoints);
    const uint32_t* counts = DynArrayData<uint32_t>(&rasterizer->contourCounts);
    uint32_t pointCount = rasterizer->fixedPoints.count, first = 0;
    for (uint32_t c = 0; c < rasterizer->contourCounts.count; ++c) {
        uint32_t length = counts[c];
        if (length > pointCount - first) return false;
        for (uint32_t i = 0; i < length; ++i) {
            uint32_t a = points[first + i], b = points[first + (i + 1 < length ? i + 1 : 0)];
            if (a > b) {
                edge(a, b);
            } else {
                edge(b, a);
            }
        }
        first += length;
    }
    return true;
}

// What the forecast needs of the polygon, from one pass over its points: the highest and lowest
// y and the sum of its edges' heights.
struct ForecastOutline {
    uint32_t top;
    uint32_t bottom;
    uint64_t height;
    uint32_t edgeCount;  // horizontal ones included
};

// False when the contour counts do not fit the points.
static bool OutlineOf(const Rasterizer* rasterizer, ForecastOutline* outline) {
    const uint32_t* points = DynArrayData<uint32_t>(&rasterizer->fixedPoints);
    const uint32_t* counts = DynArrayData<uint32_t>(&rasterizer->contourCounts);
    uint32_t pointCount = rasterizer->fixedPoints.count, first = 0;
    uint32_t top = 0, bottom = 0xFFFFu;
    uint64_t height = 0;
    for (uint32_t c = 0; c < rasterizer->contourCounts.count; ++c) {
        uint32_t length = counts[c];
        if (length > pointCount - first) return false;
        if (length == 0) continue;
        const uint32_t* contour = points + first;
        uint32_t previous = FixedPointY(contour[length - 1]);
        for (uint32_t i = 0; i < length; ++i) {
            uint32_t y = FixedPointY(contour[i]);
            top = MaximumOf(top, y);
            bottom = MinimumOf(bottom, y);
            height += y > previous ? y - previous : previous - y;
            previous = y;
        }
        first += length;
    }
    // Points past the last contour bound no edge but still widen the forecast's lines.
    for (uint32_t i = first; i < pointCount; ++i) {
        top = MaximumOf(top, FixedPointY(points[i]));
        bottom = MinimumOf(bottom, FixedPointY(points[i]));
    }
    *outline = ForecastOutline{top, bottom, height, first};
    return true;
}

static void ForecastLines(const ForecastOutline& outline, uint32_t lines[FINE_SCAN_FORECAST_LINES + 1]) {
    uint32_t span = outline.top - outline.bottom;
    for (uint32_t k = 0; k <= FINE_SCAN_FORECAST_LINES; ++k) lines[k] = outline.top - span * k / FINE_SCAN_FORECAST_LINES;
}

static_assert(FINE_SCAN_FORECAST_LINES == 8, "the band masks below hold one bit per band in a byte");

// The edges spanning each band (an edge spans band b when lines[b] <= its upper y and
// lines[b + 1] >= its lower y), without a branch per band: with H = top - bottom and
// lines[k] = top - floor(H k / 8), lines[k] > y exactly when k < 8 (top - y) / H, so an edge spans
// the bands from first = ceil(8 (top - upper y) / H) up to, not including,
// min(9, ceil(8 (top - lower y + 1) / H)) - 1. The divisions are products with ceil(2^36 / H),
// exact for numerators below 2^20 as H < 2^16. Each edge's bands become a byte of bits spread into
// eight byte counters, added in a register and emptied into spanning every 255 edges.
static void CountSpanning(const Rasterizer* rasterizer, const ForecastOutline& outline,
                          uint32_t spanning[FINE_SCAN_FORECAST_LINES]) {
    const uint32_t h = outline.top - outline.bottom, top = outline.top;
    const uint64_t reciprocal = ((1ull << 36) + h - 1) / h;
    for (uint32_t band = 0; band < FINE_SCAN_FORECAST_LINES; ++band) spanning[band] = 0;
    uint64_t counters = 0;
    uint32_t pending = 0;
    auto empty = [spanning, &counters, &pending]() {
        for (uint32_t band = 0; band < FINE_SCAN_FORECAST_LINES; ++band) {
            spanning[band] += static_cast<uint32_t>(counters >> (8 * band)) & 0xFFu;
        }
        counters = 0;
        pending = 0;
    };
    ForEachPolygonEdge(rasterizer, [&](uint32_t upper, uint32_t lower) {
        uint32_t first = static_cast<uint32_t>((8u * (top - FixedPointY(upper)) + h - 1) * reciprocal >> 36);
        uint32_t last = static_cast<uint32_t>((8u * (top - FixedPointY(lower) + 1) + h - 1) * reciprocal >> 36);
        last = MinimumOf(last, FINE_SCAN_FORECAST_LINES + 1) - 1;
        uint32_t mask = (1u << MaximumOf(first, last)) - (1u << first);
        counters += ((static_cast<uint64_t>(mask) * 0x0101010101010101ull & 0x8040201008040201ull) + 0x7F7F7F7F7F7F7F7Full) >>
                        7 & 0x0101010101010101ull;
        if (++pending == 255) empty();
    });
    empty();
}


// At least the pairs of edges spanning one band, summed over the bands: an edge spanning bands f
// to l - 1 is at least lines[f] - lines[l] high, so the edges' total height over the narrowest band
// bounds the spans summed over the bands, and the pairs are at most that sum times the most edges
// in one band less one, over two.
static uint64_t PairBound(const ForecastOutline& outline, const uint32_t lines[FINE_SCAN_FORECAST_LINES + 1]) {
    uint32_t narrowest = 0xFFFFu;
    for (uint32_t band = 0; band < FINE_SCAN_FORECAST_LINES; ++band) {
        narrowest = MinimumOf(narrowest, lines[band] - lines[band + 1]);
    }
    uint64_t spans = outline.height / narrowest;
    uint64_t most = spans < outline.edgeCount ? spans : outline.edgeCount;
    return spans * (most - (most > 0 ? 1u : 0u)) / 2;
}

// The crossings seen between the forecast's lines, counted band after band until they pass
// stopAbove; with pairBound, 0 at once when the bands hold no more than stopAbove pairs of edges
// spanning them (they cannot cross more often).
static uint64_t ForecastCrossings(Rasterizer* rasterizer, const ForecastOutline& outline, uint64_t stopAbove,
                                  bool pairBound) {
    if (outline.top < outline.bottom + FINE_SCAN_FORECAST_LINES) return 0;
    uint32_t lines[FINE_SCAN_FORECAST_LINES + 1];
    ForecastLines(outline, lines);
    // Most ordinary paths end here, before the edges are counted band by band.
    if (pairBound && PairBound(outline, lines) <= stopAbove) return 0;
    uint32_t spanning[FINE_SCAN_FORECAST_LINES];
    CountSpanning(rasterizer, outline, spanning);
    uint64_t pairs = 0;
    uint32_t widest = 0;
    for (uint32_t band = 0; band < FINE_SCAN_FORECAST_LINES; ++band) {
        pairs += static_cast<uint64_t>(spanning[band]) * (spanning[band] - (spanning[band] > 0 ? 1u : 0u)) / 2;
        widest = MaximumOf(widest, spanning[band]);
    }
    if ((pairBound && pairs <= stopAbove) || widest < 2) return 0;
    if (!RasterReserveExact(&rasterizer->scanSortKeys, sizeof(uint64_t), 2ull * widest)) return 0;
    uint64_t* keys = DynArrayData<uint64_t>(&rasterizer->scanSortKeys);
    uint64_t crossings = 0;
    for (uint32_t band = 0; band < FINE_SCAN_FORECAST_LINES && crossings <= stopAbove; ++band) {
        if (spanning[band] < 2) continue;
        uint32_t high = lines[band], low = lines[band + 1], n = 0;
        ForEachPolygonEdge(rasterizer, [keys, high, low, &n](uint32_t upper, uint32_t lower) {
            if (FixedPointY(upper) < high || FixedPointY(lower) > low) return;
            keys[n++] = static_cast<uint64_t>(FlooredX(upper, lower, high)) << 32 | FlooredX(upper, lower, low);
        });
        // In the upper line's order (ties by the lower line), the lower line's strict inversions
        // are the pairs that changed places.
        uint64_t unused = 0;
        uint64_t* sorted = MergeSortCounting(keys, keys + n, n, &unused);
        for (uint32_t i = 0; i < n; ++i) sorted[i] &= 0xFFFFFFFFu;
        MergeSortCounting(sorted, sorted == keys ? keys + n : keys, n, &crossings);
    }
    return crossings;
}

bool FineScanForecastBands(Rasterizer* rasterizer, uint32_t lines[FINE_SCAN_FORECAST_LINES + 1],
                           uint32_t spanning[FINE_SCAN_FORECAST_LINES], uint64_t* pairBound) {
    ForecastOutline outline;
    if (!OutlineOf(rasterizer, &outline) || outline.top < outline.bottom + FINE_SCAN_FORECAST_LINES) return false;
    ForecastLines(outline, lines);
    CountSpanning(rasterizer, outline, spanning);
    *pairBound = PairBound(outline, lines);
    return true;
}

uint64_t FineScanForecastCount(Rasterizer* rasterizer) {
    ForecastOutline outline;
    if (!OutlineOf(rasterizer, &outline)) return 0;
    return ForecastCrossings(rasterizer, outline, UINT64_MAX, false);
}

bool FineScanForeseen(Rasterizer* rasterizer) {
    if (!forecastOn) return false;
    uint64_t allowed = crossingAllowanceOverride;
    // Fewer pairs of edges than free crossings (the points bound the edges): nothing to forecast.
    uint64_t points = rasterizer->fixedPoints.count;
    if (points * (points - (points > 0 ? 1u : 0u)) / 2 <= (allowed != 0 ? allowed : FINE_SCAN_CROSSINGS_FREE)) {
        return false;
    }
    ForecastOutline outline;
    if (!OutlineOf(rasterizer, &outline)) return false;
    // The allowance from the polygon's edges, the fill's only ones without clipping or scissoring.
    if (allowed == 0) allowed = FINE_SCAN_CROSSINGS_FREE + outline.height / (16u * FINE_SCAN_ROWS_PER_CROSSING);
    return ForecastCrossings(rasterizer, outline, allowed, true) > allowed;
}

// ---- Active list ----------------------------------------------------------------------------
//
// Each active edge has a slot in arrays of its fields, so that the step to the next line runs over
// them in vector lanes; the list in x order is of 8-byte keys (x and the slot, layer and direction),
// so that the insertion sort moves 8 bytes per crossing and a line's runs read only keys. All of it
// lives in the rasterizer's fineActive: with room for C slots, seven arrays of C words (x,
// remainder, step, stepRemainder, divisor, lower y, free slots), a key of x 0 and then 2 C keys
// (the second half for merging the edges that start on a line).

static const uint32_t kSlotWords = 7;
static const uint32_t kSlotBytes = kSlotWords * 4u + 2u * sizeof(FineOrderKey);
static const uint32_t kSlotMask = 0xFFFFFFu;
// The x of an edge that has ended: above every x on a line (at most 65535 << 16).
static const uint32_t kEnded = 0xFFFFFFFFu;

struct FineList {
    DynArray* storage;
    uint32_t capacity;   // slots, a multiple of 4
    uint32_t used;       // slots handed out so far (some of them free again)
    uint32_t freeCount;  // entries of freeSlots
    uint32_t count;      // keys
    uint32_t* x;
    uint32_t* remainder;
    int32_t* step;
    uint32_t* stepRemainder;
    uint32_t* divisor;
    uint32_t* lowerY;
    uint32_t* freeSlots;
    FineOrderKey* keys;
};

static void PointIntoStorage(FineList* list) {
    uint8_t* base = static_cast<uint8_t*>(list->storage->elements);
    size_t words = 4u * static_cast<size_t>(list->capacity);
    list->x = reinterpret_cast<uint32_t*>(base);
    list->remainder = reinterpret_cast<uint32_t*>(base + words);
    list->step = reinterpret_cast<int32_t*>(base + 2 * words);
    list->stepRemainder = reinterpret_cast<uint32_t*>(base + 3 * words);
    list->divisor = reinterpret_cast<uint32_t*>(base + 4 * words);
    list->lowerY = reinterpret_cast<uint32_t*>(base + 5 * words);
    list->freeSlots = reinterpret_cast<uint32_t*>(base + 6 * words);
    // One key of x 0 before the first stops the insertion sort's walk down without a bound check.
    FineOrderKey* sentinel = reinterpret_cast<FineOrderKey*>(base + kSlotWords * words);
    *sentinel = FineOrderKey{0, 0};
    list->keys = sentinel + 1;
}

// Doubles the room (32 slots at first), moving the arrays to their new places from the last down,
// so that none is overwritten before it has moved. False when memory ran out.
static bool GrowList(FineList* list) {
    uint32_t old = list->capacity, wanted = old < 32u ? 32u : 2u * old;
    if (wanted > (2u << 24)) return false;  // more than the 2^24 edges a fill may have
    uint64_t bytes = static_cast<uint64_t>(wanted) * kSlotBytes + sizeof(FineOrderKey);
    if (!RasterReserveExact(list->storage, sizeof(FineActiveRecord),
                            (bytes + sizeof(FineActiveRecord) - 1) / sizeof(FineActiveRecord))) {
        return false;
    }
    uint8_t* base = static_cast<uint8_t*>(list->storage->elements);
    if (old > 0) {
        size_t from = 4u * static_cast<size_t>(old), to = 4u * static_cast<size_t>(wanted);
        memmove(base + kSlotWords * to + sizeof(FineOrderKey), base + kSlotWords * from + sizeof(FineOrderKey),
                2u * sizeof(FineOrderKey) * old);
        for (uint32_t k = kSlotWords - 1; k > 0; --k) memmove(base + k * to, base + k * from, from);
    }
    list->capacity = wanted;
    PointIntoStorage(list);
    return true;
}

// One line down to line s: x += step plus the carry of remainder + stepRemainder past the divisor;
// an edge ending above s gets kEnded for x.
static void StepScalar(uint32_t* x, uint32_t* remainder, const int32_t* step, const uint32_t* stepRemainder,
                       const uint32_t* divisor, const uint32_t* lowerY, uint32_t s, uint32_t first, uint32_t count) {
    for (uint32_t i = first; i < count; ++i) {
        uint32_t sum = remainder[i] + stepRemainder[i];
        uint32_t carry = sum >= divisor[i] ? 1u : 0u;
        uint32_t stepped = x[i] + static_cast<uint32_t>(step[i]) + carry;
        x[i] = lowerY[i] >= s ? kEnded : stepped;
        remainder[i] = sum - (divisor[i] & (0u - carry));
    }
}

static void StepScalarAll(uint32_t* x, uint32_t* remainder, const int32_t* step, const uint32_t* stepRemainder,
                          const uint32_t* divisor, const uint32_t* lowerY, uint32_t s, uint32_t count) {
    StepScalar(x, remainder, step, stepRemainder, divisor, lowerY, s, 0, count);
}

// The lanes: divisors are below 2^17, remainder sums below 2^18 and y values below 2^16, so the
// signed compares decide as the unsigned ones do.
#if defined(__SSE2__)
static void StepSse2(uint32_t* x, uint32_t* remainder, const int32_t* step, const uint32_t* stepRemainder,
                     const uint32_t* divisor, const uint32_t* lowerY, uint32_t s, uint32_t count) {
    const __m128i line = _mm_set1_epi32(static_cast<int32_t>(s)), ones = _mm_set1_epi32(-1);
    uint32_t done = 0;
    for (; done + 4 <= count; done += 4) {
        __m128i sum = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(remainder + done)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(stepRemainder + done)));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(divisor + done));
        __m128i carry = _mm_xor_si128(_mm_cmplt_epi32(sum, d), ones);  // all ones where it carries
        __m128i xs = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + done)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + done)));
        __m128i ended =
            _mm_xor_si128(_mm_cmplt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lowerY + done)), line), ones);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(x + done), _mm_or_si128(_mm_sub_epi32(xs, carry), ended));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder + done), _mm_sub_epi32(sum, _mm_and_si128(d, carry)));
    }
    StepScalar(x, remainder, step, stepRemainder, divisor, lowerY, s, done, count);
}
#endif

#if defined(__x86_64__)
__attribute__((target("avx2"))) static void StepAvx2(uint32_t* x, uint32_t* remainder, const int32_t* step,
                                                     const uint32_t* stepRemainder, const uint32_t* divisor,
                                                     const uint32_t* lowerY, uint32_t s, uint32_t count) {
    const __m256i line = _mm256_set1_epi32(static_cast<int32_t>(s));
    uint32_t done = 0;
    for (; done + 8 <= count; done += 8) {
        __m256i sum = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(remainder + done)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stepRemainder + done)));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisor + done));
        __m256i carry = _mm256_cmpgt_epi32(d, sum);  // all ones where there is no carry
        __m256i xs = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + done)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step + done)));
        // x + step + 1 where it carries: x + step + (the no-carry mask, -1 or 0) + 1.
        xs = _mm256_sub_epi32(_mm256_add_epi32(xs, carry), _mm256_set1_epi32(-1));
        __m256i alive = _mm256_cmpgt_epi32(line, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lowerY + done)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + done), _mm256_or_si256(xs, _mm256_xor_si256(alive, _mm256_set1_epi32(-1))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(remainder + done), _mm256_sub_epi32(sum, _mm256_andnot_si256(carry, d)));
    }
    StepScalar(x, remainder, step, stepRemainder, divisor, lowerY, s, done, count);
}
#endif

typedef void (*StepKernel)(uint32_t* x, uint32_t* remainder, const int32_t* step, const uint32_t* stepRemainder,
                           const uint32_t* divisor, const uint32_t* lowerY, uint32_t s, uint32_t count);

static StepKernel KernelOf(FineScanStepKernel kernel) {
    switch (kernel) {
        case FINE_STEP_SCALAR: return StepScalarAll;
#if defined(__SSE2__)
        case FINE_STEP_SSE2: return StepSse2;
#endif
#if defined(__x86_64__)
        case FINE_STEP_AVX2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") ? StepAvx2 : nullptr;
#endif
        default: return nullptr;
    }
}

static StepKernel BestStepKernel() {
    if (StepKernel avx2 = KernelOf(FINE_STEP_AVX2)) return avx2;
    if (StepKernel sse2 = KernelOf(FINE_STEP_SSE2)) return sse2;
    return StepScalarAll;
}

static const StepKernel kBestStep = BestStepKernel();
static StepKernel stepKernel = kBestStep;

bool FineScanStepKernelSet(FineScanStepKernel kernel) {
    StepKernel chosen = kernel == FINE_STEP_BEST ? kBestStep : KernelOf(kernel);
    if (chosen == nullptr) return false;
    stepKernel = chosen;
    return true;
}

void FineScanStep(uint32_t* x, uint32_t* remainder, const int32_t* step, const uint32_t* stepRemainder,
                  const uint32_t* divisor, const uint32_t* lowerY, uint32_t s, uint32_t count) {
    stepKernel(x, remainder, step, stepRemainder, divisor, lowerY, s, count);
}

static inline uint32_t UpperY(const RasterEdge* edge) {
    return FixedPointY(edge->upper);
}

static inline uint32_t LowerY(const RasterEdge* edge) {
    return FixedPointY(edge->lower);
}

// Appends keys for the edges, from *nextEdge on, that reach line s; *kept is the number of keys
// there were before. False when the list could not grow.
static bool TakeStartingEdges(FineList* list, const RasterEdge* edges, uint32_t edgeCount, uint32_t s,
                              uint32_t* nextEdge, uint32_t* kept) {
    *kept = list->count;
    while (*nextEdge < edgeCount && UpperY(&edges[*nextEdge]) >= s) {
        const RasterEdge* edge = &edges[(*nextEdge)++];
        if (LowerY(edge) >= s) continue;  // ends above the line (or is horizontal)
        if (list->freeCount == 0 && list->used == list->capacity && !GrowList(list)) return false;
        uint32_t slot = list->freeCount > 0 ? list->freeSlots[--list->freeCount] : list->used++;
        FineActiveRecord record;
        PlaceRecord(&record, edge, s);
        list->x[slot] = record.x;
        list->remainder[slot] = record.remainder;
        list->step[slot] = record.step;
        list->stepRemainder[slot] = record.stepRemainder;
        list->divisor[slot] = record.divisor;
        list->lowerY[slot] = record.lowerY;
        uint32_t tag = slot | static_cast<uint32_t>(record.layer) << 24 | (static_cast<uint32_t>(record.direction) & 3u) << 30;
        list->keys[list->count++] = FineOrderKey{record.x, tag};
    }
    return true;
}

// Takes the sorted keys from one line down to the next, their slots already stepped, in one pass:
// drops the keys whose edge has ended (freeing their slots), takes each one's new x and puts it in
// order among those before it (an insertion sort, stable, costing the list's length plus one move
// per pair of edges that crossed between the two lines). Returns the moves.
static uint64_t OrderKeys(FineList* list) {
    FineOrderKey* keys = list->keys;
    const uint32_t* xs = list->x;
    uint32_t count = list->count, placed = 0;
    uint64_t moves = 0;
    uint32_t lastX = 0;  // of the key placed last, the greatest so far
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t tag = keys[i].tag;
        uint32_t x = xs[tag & kSlotMask];
        if (x >= lastX) {  // in order, or ended (kEnded is above every x)
            if (x == kEnded) {
                list->freeSlots[list->freeCount++] = tag & kSlotMask;
                continue;
            }
            keys[placed] = FineOrderKey{x, tag};
            lastX = x;
        } else {
            FineOrderKey* hole = keys + placed;
            do {
                hole[0] = hole[-1];
                --hole;
            } while (hole[-1].x > x);  // the key before the first has x 0
            moves += static_cast<uint64_t>(keys + placed - hole);
            *hole = FineOrderKey{x, tag};
        }
        ++placed;
    }
    list->count = placed;
    return moves;
}

// Puts the slots in the keys' order (slot i for key i) and frees none, so that the step takes no
// slots of ended edges and a line's walk over the keys reads the slot arrays nearly in sequence;
// the second half of the keys' room holds each array while it is gathered.
static void SlotsInKeyOrder(FineList* list) {
    uint32_t count = list->count;
    FineOrderKey* keys = list->keys;
    uint32_t* gathered = reinterpret_cast<uint32_t*>(keys + list->capacity);
    uint32_t* arrays[] = {list->x, list->remainder, reinterpret_cast<uint32_t*>(list->step), list->stepRemainder,
                          list->divisor, list->lowerY};
    for (uint32_t* array : arrays) {
        for (uint32_t i = 0; i < count; ++i) gathered[i] = array[keys[i].tag & kSlotMask];
        memcpy(array, gathered, 4u * static_cast<size_t>(count));
    }
    for (uint32_t i = 0; i < count; ++i) keys[i].tag = (keys[i].tag & ~kSlotMask) | i;
    list->used = count;
    list->freeCount = 0;
}

// Orders keys by x. From one line to the next only edges that cross in between change places,
// so an insertion sort costs the list's length plus one move per crossing; returns the moves.
static uint64_t SortByX(FineOrderKey* keys, uint32_t count) {
    uint64_t moves = 0;
    for (uint32_t i = 1; i < count; ++i) {
        if (keys[i - 1].x <= keys[i].x) continue;
        FineOrderKey moving = keys[i];
        uint32_t j = i;
        while (j > 0 && keys[j - 1].x > moving.x) {
            keys[j] = keys[j - 1];
            --j;
        }
        moves += i - j;
        keys[j] = moving;
    }
    return moves;
}

// Orders the keys by x when keys kept..count - 1 have just been appended to the sorted ones before
// them: the new ones are sorted, then merged from the back through a copy of the new ones past the
// end of the list (the second half of the keys' room), so that each key moves at most once however
// many edges start on the line. Returns the moves.
static uint64_t SortActive(FineList* list, uint32_t kept) {
    uint32_t count = list->count;
    uint32_t added = count - kept;
    if (added == 0) return 0;
    FineOrderKey* keys = list->keys;
    uint64_t moves = SortByX(keys + kept, added);
    if (kept == 0 || keys[kept - 1].x <= keys[kept].x) return moves;
    FineOrderKey* fresh = keys + count;
    for (uint32_t i = 0; i < added; ++i) fresh[i] = keys[kept + i];
    uint32_t i = kept, j = added, k = count;
    while (j > 0) {
        if (i > 0 && keys[i - 1].x > fresh[j - 1].x) {
            keys[--k] = keys[--i];
        } else {
            keys[--k] = fresh[--j];
        }
        moves += 1;
    }
    return moves;
}

// ---- The scan -------------------------------------------------------------------------------

struct FineRow {
    DrawingSurface* surface;
    SpanContext* span;
    SpanFiller filler;
    uint32_t minimumColumn;
    uint32_t maximumColumn;
};

static inline uint32_t RowOfLine(uint32_t s) {
    return (s - 1u) >> 4;
}

static void HandOver(FineRow* row, Rasterizer* rasterizer, uint32_t r) {
    RasterRowHandOver(row->surface, row->span, row->filler, rasterizer->coverage, r, &row->minimumColumn,
                      &row->maximumColumn);
}

bool RasterizeFineRows(EngineContext* context, DrawingSurface* surface, SpanContext* span, SpanFiller filler,
                       uint32_t fillRule, uint32_t rowEnd) {
    Rasterizer* rasterizer = context->rasterizer;
    if (rowEnd == 0) return true;
    if (!BuildEdgeTable(context, surface)) return false;
    uint32_t edgeCount = rasterizer->edges.count;
    if (edgeCount < 2) return true;
    const RasterEdge* edges = DynArrayData<RasterEdge>(&rasterizer->edges);
    bool multiLayer = rasterizer->clippingOn || context->scissoring != 0;
    bool nonZero = fillRule != VG_EVEN_ODD;

    FineRow row = {surface, span, filler, kNoColumn, 0};
    rasterizer->fineActive.count = 0;
    FineList list = {&rasterizer->fineActive, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    uint32_t nextEdge = 0;
    bool ok = GrowList(&list), workLeft = true;
    ScanWork work = ScanWorkStart(context);
    // Lines of rows below rowEnd only; s = 0 would sample below row 0.
    uint64_t highest = 16ull * rowEnd;
    uint32_t s = static_cast<uint32_t>(UpperY(&edges[0]) < highest ? UpperY(&edges[0]) : highest);
    uint32_t pendingRow = s > 0 ? RowOfLine(s) : 0;
    uint64_t moves = 0;  // of the step to the current line
    while (ok && s > 0) {
        if (RowOfLine(s) != pendingRow) {
            HandOver(&row, rasterizer, pendingRow);
            pendingRow = RowOfLine(s);
            // Once a quarter of the slots the step takes are free, about as costly over a row as
            // gathering them in order.
            if (list.freeCount > list.count / 4) SlotsInKeyOrder(&list);
        }
        uint32_t kept = 0;
        if (!TakeStartingEdges(&list, edges, edgeCount, s, &nextEdge, &kept)) {
            ok = false;
            break;
        }
        uint32_t count = list.count;
        if (count == 0) {
            if (nextEdge >= edgeCount) break;
            s = UpperY(&edges[nextEdge]);  // below s: every edge reaching s has been taken
            continue;
        }
        moves += SortActive(&list, kept);
        // A move copies one record, about a quarter of the time of placing one (as the sweep
        // counts the events it moves), so four count as one unit of work.
        if (!ScanWorkAdd(&work, count + moves / 4)) {
            workLeft = false;
            break;
        }
        ScanLineSpans<kFineLineShift>(&row.minimumColumn, &row.maximumColumn, rasterizer, list.keys, count, multiLayer,
                                      nonZero);
        s -= 1;
        moves = 0;
        if (s > 0) {
            FineScanStep(list.x, list.remainder, list.step, list.stepRemainder, list.divisor, list.lowerY, s, list.used);
            moves = OrderKeys(&list);
        }
    }
    if (ok && workLeft) HandOver(&row, rasterizer, pendingRow);
    // After a failure the driver clears the coverage row of a row left half built.
    rasterizer->fineActive.count = 0;
    return ScanWorkPay(context, &work) && ok;
}
