#include "engine/raster/polygon_clip.h"

#include <float.h>

#include "engine/base/engine_utils.h"
#include "engine/base/fixed_point.h"

// Both output arrays grow by this many elements.
static const uint32_t kOutputGrowth = 32;
// 4096 pixels do not fit 12.4; the box stops one eighth of a pixel short of it.
static const float kLargestBoxEdge = 4095.875f;
// Longest edge delta that fits a signed 16-bit value.
static const int32_t kLongestDelta = 32767;

enum RegionCode : uint32_t {
    REGION_RIGHT = 1,   // x > xmax
    REGION_ABOVE = 2,   // y > ymax
    REGION_LEFT = 4,    // x < xmin
    REGION_BELOW = 8,   // y < ymin
};

static uint32_t RegionOf(const float p[2], const ClipBox* box) {
    uint32_t code = 0;
    if (p[0] > box->xmax) code |= REGION_RIGHT;
    if (p[1] > box->ymax) code |= REGION_ABOVE;
    if (p[0] < box->xmin) code |= REGION_LEFT;
    if (p[1] < box->ymin) code |= REGION_BELOW;
    return code;
}

static void AppendWord(DynArray* array, uint32_t value) {
    if (array->count < array->capacity) {
        DynArrayData<uint32_t>(array)[array->count++] = value;
        return;
    }
    uint32_t* slot = static_cast<uint32_t*>(DynArrayAppendSlots(array, sizeof(uint32_t), 1, kOutputGrowth));
    if (slot != nullptr) *slot = value;  // a failed growth leaves the flag set and drops the value
}

// Nearest sixteenth (halves up) of a coordinate of the box. Values are first limited to the box,
// which leaves every coordinate the clipper produces unchanged (they lie in the box up to a float
// rounding far below 1/32 pixel) and keeps hostile values (NaN, overflowed intersections) from
// an undefined conversion or from wrapping into another part of the 12.4 range.
static uint32_t ToSixteenths(float value, float lowest, float highest) {
    if (!(value >= lowest)) value = lowest;
    if (value > highest) value = highest;
    return FixedFromScaledFloat((value + 0.03125f) * 16.0f);
}

// Points converted outside a clip (the public append functions) use the whole 12.4 range.
static const ClipBox kWholeRange = {0.0f, 0.0f, kLargestBoxEdge, kLargestBoxEdge};

static uint32_t PackConverted(float x, float y, const ClipBox* box) {
    return FixedPointPack(ToSixteenths(x, box->xmin, box->xmax), ToSixteenths(y, box->ymin, box->ymax));
}

static int32_t AbsoluteDelta(uint32_t a, uint32_t b) {
    int32_t d = static_cast<int32_t>(a) - static_cast<int32_t>(b);
    return d < 0 ? -d : d;
}

static void AppendSplit(uint32_t* lastPoint, DynArray* fixedPoints, float x, float y, bool keepVertical,
                        const ClipBox* box) {
    uint32_t point = PackConverted(x, y, box);
    uint32_t X = FixedPointX(point), Y = FixedPointY(point);
    uint32_t LX = FixedPointX(*lastPoint), LY = FixedPointY(*lastPoint);
    bool splitTest = !(keepVertical && X == LX);
    if (splitTest && (AbsoluteDelta(X, LX) > kLongestDelta || AbsoluteDelta(Y, LY) > kLongestDelta)) {
        AppendWord(fixedPoints, FixedPointPack((LX + X) >> 1, (LY + Y) >> 1));
    }
    AppendWord(fixedPoints, point);
    *lastPoint = point;  // also when the append failed
}

void FixedPointAppend(uint32_t* lastPoint, DynArray* fixedPoints, float x, float y) {
    AppendSplit(lastPoint, fixedPoints, x, y, false, &kWholeRange);
}

void FixedPointAppendXY(uint32_t* lastPoint, DynArray* fixedPoints, float x, float y) {
    AppendSplit(lastPoint, fixedPoints, x, y, true, &kWholeRange);
}

// ---- Edge clipping ------------------------------------------------------------------------

// A Liang-Barsky parameter n / d (d never 0), kept as a fraction: the case of an edge is decided
// by exact comparisons of products, never by a rounded division.
struct Fraction {
    float n;
    float d;
};

static int32_t SignOf(double v) {
    return (v > 0.0) - (v < 0.0);
}

// Sign of a - b. Products of two floats are exact in double, so the sign is exact.
static int32_t CompareFractions(Fraction a, Fraction b) {
    int32_t s = SignOf(static_cast<double>(a.n) * b.d - static_cast<double>(b.n) * a.d);
    return ((a.d < 0.0f) != (b.d < 0.0f)) ? -s : s;
}

// Sign of a (compared with 0).
static int32_t FractionSign(Fraction a) {
    int32_t s = (a.n > 0.0f) - (a.n < 0.0f);
    return a.d < 0.0f ? -s : s;
}

// Sign of a - 1.
static int32_t CompareWithOne(Fraction a) {
    int32_t s = SignOf(static_cast<double>(a.n) - static_cast<double>(a.d));
    return a.d < 0.0f ? -s : s;
}

// Entry and exit sides of one axis for an edge starting at v0 with delta dv. A zero delta gets
// a divisor of +-FLT_MIN so that the edge counts as always inside the slab when it lies in it
// and never inside when it does not.
static void AxisSides(float v0, float dv, float vmin, float vmax, float* in, float* out, float* divisor) {
    if (dv > 0.0f) {
        *in = vmin, *out = vmax, *divisor = dv;
    } else if (dv < 0.0f) {
        *in = vmax, *out = vmin, *divisor = dv;
    } else if (v0 > vmin) {
        *in = vmax, *out = vmin, *divisor = -FLT_MIN;
    } else {
        *in = vmin, *out = vmax, *divisor = FLT_MIN;
    }
}

// v0 + ((side - w0) / divisor) * dv in single precision, in that order; a zero delta keeps v0
// (the quotient may be huge for a FLT_MIN divisor).
static float CrossingCoordinate(float v0, float dv, float side, float w0, float divisor) {
    if (dv == 0.0f) return v0;
    float t = (side - w0) / divisor;
    return v0 + t * dv;
}

void ClipEdgeToSurface(const float p0[2], const float p1[2], const ClipBox* box, uint32_t* lastPoint,
                       DynArray* fixedPoints) {
    float x0 = p0[0], y0 = p0[1];
    float dx = p1[0] - x0, dy = p1[1] - y0;
    float xin, xout, DX, yin, yout, DY;
    AxisSides(x0, dx, box->xmin, box->xmax, &xin, &xout, &DX);
    AxisSides(y0, dy, box->ymin, box->ymax, &yin, &yout, &DY);
    Fraction inX = {xin - x0, DX}, inY = {yin - y0, DY};
    Fraction outX = {xout - x0, DX}, outY = {yout - y0, DY};

    // tIn2 is the larger entry parameter, tInX on a tie; tOut1 the smaller exit, tOutY on a tie.
    int32_t inOrder = CompareFractions(inX, inY);
    Fraction in1 = inOrder >= 0 ? inY : inX;
    Fraction in2 = inOrder >= 0 ? inX : inY;
    Fraction out1 = CompareFractions(outY, outX) <= 0 ? outY : outX;

    if (CompareWithOne(in1) > 0) return;  // the edge ends before the first entry line
    if (FractionSign(in1) > 0) AppendSplit(lastPoint, fixedPoints, xin, yin, true, box);
    if (CompareWithOne(in2) > 0) return;
    if (FractionSign(in2) <= 0 && FractionSign(out1) <= 0) return;
    if (CompareFractions(in2, out1) > 0) {
        // The edge passes a corner region without entering the box: keep the turning corner.
        if (inOrder <= 0) {
            AppendSplit(lastPoint, fixedPoints, xout, yin, true, box);
        } else {
            AppendSplit(lastPoint, fixedPoints, xin, yout, true, box);
        }
        return;
    }
    if (FractionSign(in2) > 0) {
        if (inOrder > 0) {
            AppendSplit(lastPoint, fixedPoints, xin, CrossingCoordinate(y0, dy, xin, x0, DX), true, box);
        } else {
            AppendSplit(lastPoint, fixedPoints, CrossingCoordinate(x0, dx, yin, y0, DY), yin, false, box);
        }
    }
    if (CompareWithOne(out1) >= 0) {
        AppendSplit(lastPoint, fixedPoints, p1[0], p1[1], false, box);
    } else if (CompareFractions(outX, outY) >= 0) {
        AppendSplit(lastPoint, fixedPoints, CrossingCoordinate(x0, dx, yout, y0, DY), yout, false, box);
    } else {
        AppendSplit(lastPoint, fixedPoints, xout, CrossingCoordinate(y0, dy, xout, x0, DX), true, box);
    }
}

// ---- Polygons -----------------------------------------------------------------------------

struct FloatPoint {
    float x;
    float y;
};

// x' = (m0 x + m1 y) + m2, y' = (m3 x + m4 y) + m5; NaN becomes 0 and overflow the largest float,
// so that every point has a meaningful region code.
static void TransformPoint(float out[2], const FloatPoint* p, const float m[9]) {
    out[0] = SanitizeFloat((m[0] * p->x + m[1] * p->y) + m[2]);
    out[1] = SanitizeFloat((m[3] * p->x + m[4] * p->y) + m[5]);
}

static float BoxEdge(int32_t value) {
    if (value <= 0) return 0.0f;
    if (value >= 4096) return kLargestBoxEdge;
    return static_cast<float>(value);
}

static void ClipEdgeOrAppend(const float previous[2], uint32_t previousCode, const float p[2], uint32_t code,
                             const ClipBox* box, uint32_t* lastPoint, DynArray* fixedPoints) {
    if (code != previousCode) {
        ClipEdgeToSurface(previous, p, box, lastPoint, fixedPoints);
    } else if (code == 0) {
        AppendSplit(lastPoint, fixedPoints, p[0], p[1], false, box);
    }
    // Both outside on the same side: the edge contributes nothing.
}

bool ClipPolygonToSurface(DynArray* fixedPoints, DynArray* contourCounts, const DynArray* points,
                          const DynArray* counts, const float matrix[9], const int32_t clipRect[4]) {
    // Callers pass the surface box; a box outside the 12.4 range is limited to it.
    ClipBox box = {BoxEdge(clipRect[0]), BoxEdge(clipRect[1]), BoxEdge(clipRect[2]), BoxEdge(clipRect[3])};
    if (!(box.xmin < box.xmax) || !(box.ymin < box.ymax)) return true;

    // Most points come out once; one reservation saves the step growth for large polygons.
    if (!DynArrayReserve(fixedPoints, sizeof(uint32_t), fixedPoints->count + points->count + 8u)) {
        fixedPoints->outOfMemory = 0;
    }
    if (!DynArrayReserve(contourCounts, sizeof(uint32_t), contourCounts->count + counts->count)) {
        contourCounts->outOfMemory = 0;
    }

    const FloatPoint* input = DynArrayData<FloatPoint>(points);
    const uint32_t* contourSizes = DynArrayData<uint32_t>(counts);
    uint32_t pointCount = points->count;
    uint32_t start = 0;
    for (uint32_t c = 0; c < counts->count && start < pointCount; ++c) {
        // Counts that run past the points are cut to the points there are.
        uint32_t n = contourSizes[c];
        if (n > pointCount - start) n = pointCount - start;
        if (n == 0) continue;
        uint32_t firstOutput = fixedPoints->count;

        float lastInput[2];
        TransformPoint(lastInput, &input[start + n - 1], matrix);
        uint32_t lastCode = RegionOf(lastInput, &box);
        // The reference for the split test of the contour's first point: the point that closes the
        // contour, or the box corner where an outline from outside comes back.
        uint32_t lastPoint;
        if (lastCode == 0) {
            lastPoint = PackConverted(lastInput[0], lastInput[1], &box);
        } else if (lastInput[0] < box.xmin) {
            lastPoint = PackConverted(box.xmin, box.ymax, &box);
        } else if (lastInput[0] > box.xmax) {
            lastPoint = PackConverted(box.xmax, box.ymin, &box);
        } else if (lastInput[1] < box.ymin) {
            lastPoint = PackConverted(box.xmax, box.ymin, &box);
        } else {
            lastPoint = PackConverted(box.xmin, box.ymax, &box);
        }

        float previous[2] = {lastInput[0], lastInput[1]};
        uint32_t previousCode = lastCode;
        for (uint32_t i = 0; i + 1 < n; ++i) {
            float p[2];
            TransformPoint(p, &input[start + i], matrix);
            uint32_t code = RegionOf(p, &box);
            ClipEdgeOrAppend(previous, previousCode, p, code, &box, &lastPoint, fixedPoints);
            previous[0] = p[0], previous[1] = p[1];
            previousCode = code;
        }
        ClipEdgeOrAppend(previous, previousCode, lastInput, lastCode, &box, &lastPoint, fixedPoints);

        uint32_t produced = fixedPoints->count - firstOutput;
        if (produced <= 2) {
            fixedPoints->count = firstOutput;  // a point or a line covers nothing
        } else {
            AppendWord(contourCounts, produced);
        }
        start += n;
    }

    if (fixedPoints->outOfMemory || contourCounts->outOfMemory) {
        fixedPoints->outOfMemory = 0;
        contourCounts->outOfMemory = 0;
        return false;
    }
    return true;
}
