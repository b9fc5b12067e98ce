// Clipping to the surface and conversion to 12.4: exact outputs for the documented cases, winding
// numbers inside the box equal to those of the input for random self-intersecting polygons,
// rounding, edge splitting, hostile floats and out of memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/base/fixed_point.h"
#include "engine/raster/polygon_clip.h"

namespace {

using Point = std::pair<double, double>;
using Contour = std::vector<Point>;

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct Clipped {
    bool ok = false;
    std::vector<uint32_t> points;
    std::vector<uint32_t> counts;
};

// Runs the clipper on float contours and copies the output out of its arrays.
Clipped Clip(const std::vector<std::vector<std::pair<float, float>>>& contours, const int32_t rect[4],
             const float* matrix = kIdentity) {
    std::vector<float> flat;
    std::vector<uint32_t> sizes;
    for (const auto& c : contours) {
        for (const auto& p : c) {
            flat.push_back(p.first);
            flat.push_back(p.second);
        }
        sizes.push_back(static_cast<uint32_t>(c.size()));
    }
    DynArray points = {flat.data(), static_cast<uint32_t>(flat.size() / 2), static_cast<uint32_t>(flat.size() / 2), 0};
    DynArray counts = {sizes.data(), static_cast<uint32_t>(sizes.size()), static_cast<uint32_t>(sizes.size()), 0};
    DynArray fixedPoints, contourCounts;
    DynArrayClear(&fixedPoints);
    DynArrayClear(&contourCounts);
    Clipped out;
    out.ok = ClipPolygonToSurface(&fixedPoints, &contourCounts, &points, &counts, matrix, rect);
    EXPECT_EQ(fixedPoints.outOfMemory, 0u);
    EXPECT_EQ(contourCounts.outOfMemory, 0u);
    const uint32_t* p = DynArrayData<uint32_t>(&fixedPoints);
    out.points.assign(p, p + fixedPoints.count);
    const uint32_t* c = DynArrayData<uint32_t>(&contourCounts);
    out.counts.assign(c, c + contourCounts.count);
    DynArrayFree(&fixedPoints);
    DynArrayFree(&contourCounts);
    return out;
}

std::vector<std::pair<float, float>> ToFloat(const Contour& c) {
    std::vector<std::pair<float, float>> out;
    for (const Point& p : c) out.push_back({static_cast<float>(p.first), static_cast<float>(p.second)});
    return out;
}

uint32_t Pack(double x, double y) {
    return FixedPointPack(static_cast<uint32_t>(x * 16), static_cast<uint32_t>(y * 16));
}

std::vector<Contour> Unpacked(const Clipped& clipped) {
    std::vector<Contour> out;
    size_t i = 0;
    for (uint32_t n : clipped.counts) {
        Contour c;
        for (uint32_t k = 0; k < n; ++k, ++i) {
            c.push_back({FixedPointX(clipped.points[i]) / 16.0, FixedPointY(clipped.points[i]) / 16.0});
        }
        out.push_back(c);
    }
    return out;
}

int Winding(const std::vector<Contour>& contours, Point p) {
    int w = 0;
    for (const Contour& c : contours) {
        for (size_t i = 0; i < c.size(); ++i) {
            Point a = c[i], b = c[(i + 1) % c.size()];
            if ((a.second <= p.second) != (b.second <= p.second)) {
                double x = a.first + (p.second - a.second) * (b.first - a.first) / (b.second - a.second);
                if (x > p.first) w += b.second > a.second ? 1 : -1;
            }
        }
    }
    return w;
}

// Distance from p to the nearest edge of the contours.
double EdgeDistance(const std::vector<Contour>& contours, Point p) {
    double best = 1e300;
    for (const Contour& c : contours) {
        for (size_t i = 0; i < c.size(); ++i) {
            Point a = c[i], b = c[(i + 1) % c.size()];
            double dx = b.first - a.first, dy = b.second - a.second;
            double len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? ((p.first - a.first) * dx + (p.second - a.second) * dy) / len2 : 0;
            t = std::max(0.0, std::min(1.0, t));
            double ex = a.first + t * dx - p.first, ey = a.second + t * dy - p.second;
            best = std::min(best, std::sqrt(ex * ex + ey * ey));
        }
    }
    return best;
}

double SignedArea(const Contour& c) {
    double a = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        Point p = c[i], q = c[(i + 1) % c.size()];
        a += p.first * q.second - q.first * p.second;
    }
    return a / 2;
}

// ---- Documented cases ------------------------------------------------------------------------

TEST(PolygonClipTest, RectangleCoveringTheSurfaceBecomesTheBoxCorners) {
    const int32_t rect[4] = {0, 0, 100, 80};
    for (bool reversed : {false, true}) {
        Contour big = {{-10, -10}, {110, -10}, {110, 90}, {-10, 90}};
        if (reversed) big = {{-10, -10}, {-10, 90}, {110, 90}, {110, -10}};
        Clipped out = Clip({ToFloat(big)}, rect);
        ASSERT_TRUE(out.ok);
        ASSERT_EQ(out.counts, std::vector<uint32_t>{4});
        std::vector<Contour> c = Unpacked(out);
        for (const Point& p : c[0]) {
            EXPECT_TRUE((p.first == 0 || p.first == 100) && (p.second == 0 || p.second == 80)) << p.first << ", " << p.second;
        }
        EXPECT_DOUBLE_EQ(std::fabs(SignedArea(c[0])), 8000.0);
        EXPECT_EQ(SignedArea(c[0]) > 0, SignedArea(big) > 0) << "orientation kept";
    }
}

TEST(PolygonClipTest, ContoursOutsideOrCollapsingAreDropped) {
    const int32_t rect[4] = {0, 0, 100, 100};
    // Entirely left of the box, entirely above it: same non-zero region code everywhere.
    EXPECT_TRUE(Clip({{{-50, 10}, {-10, 20}, {-30, 60}}}, rect).counts.empty());
    EXPECT_TRUE(Clip({{{10, 150}, {90, 120}, {50, 200}}}, rect).counts.empty());
    // A single point and a two-point contour inside.
    EXPECT_TRUE(Clip({{{10, 10}}, {{10, 10}, {20, 30}}}, rect).counts.empty());
    // Another contour survives beside a dropped one, and only its points are kept.
    Clipped mixed = Clip({{{-50, 10}, {-10, 20}, {-30, 60}}, {{10, 10}, {20, 10}, {20, 20}}}, rect);
    EXPECT_EQ(mixed.counts, std::vector<uint32_t>{3});
    EXPECT_EQ(mixed.points, (std::vector<uint32_t>{Pack(10, 10), Pack(20, 10), Pack(20, 20)}));
}

TEST(PolygonClipTest, OutlineAroundACornerGainsTheCorner) {
    const int32_t rect[4] = {0, 0, 100, 100};
    // A triangle whose middle lies outside the top-right corner.
    Contour triangle = {{60, 90}, {150, 150}, {90, 60}};
    Clipped out = Clip({ToFloat(triangle)}, rect);
    ASSERT_EQ(out.counts.size(), 1u);
    bool hasCorner = false;
    for (uint32_t p : out.points) hasCorner |= p == Pack(100, 100);
    EXPECT_TRUE(hasCorner);
    // Inside the box: the region of the triangle cut by the box. Area by shoelace: the box part
    // of the triangle = triangle minus the part beyond x = 100 or y = 100.
    std::vector<Contour> c = Unpacked(out);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    for (int i = 0; i < 2000; ++i) {
        Point p = {u(random), u(random)};
        if (EdgeDistance({triangle}, p) < 0.1 || EdgeDistance(c, p) < 0.1) continue;
        ASSERT_EQ(Winding(c, p), Winding({triangle}, p)) << p.first << ", " << p.second;
    }
}

TEST(PolygonClipTest, WindingNumbersInsideTheBoxAreKeptForRandomPolygons) {
    const int32_t rect[4] = {0, 0, 200, 120};
    std::mt19937 random(4);
    std::uniform_real_distribution<double> coordinate(-150.0, 350.0);
    std::uniform_real_distribution<double> inBoxX(0.0, 200.0), inBoxY(0.0, 120.0);
    for (int round = 0; round < 200; ++round) {
        std::vector<Contour> input(1 + round % 3);
        for (Contour& c : input) {
            int n = 3 + static_cast<int>(random() % 12);
            for (int i = 0; i < n; ++i) c.push_back({coordinate(random), coordinate(random)});
        }
        // Vertices on the 1/16 grid, so the only rounding is that of new points on the box.
        for (Contour& c : input) {
            for (Point& p : c) p = {std::round(p.first * 16) / 16, std::round(p.second * 16) / 16};
        }
        std::vector<std::vector<std::pair<float, float>>> floats;
        for (const Contour& c : input) floats.push_back(ToFloat(c));
        Clipped out = Clip(floats, rect);
        ASSERT_TRUE(out.ok);
        std::vector<Contour> output = Unpacked(out);
        for (const Contour& c : output) ASSERT_GE(c.size(), 3u);
        for (int i = 0; i < 300; ++i) {
            Point p = {inBoxX(random), inBoxY(random)};
            if (EdgeDistance(input, p) < 0.2 || EdgeDistance(output, p) < 0.2) continue;
            ASSERT_EQ(Winding(output, p), Winding(input, p)) << "round " << round << " at " << p.first << ", " << p.second;
        }
        // Every output point lies in the box, and every edge fits a signed 16-bit delta except
        // vertical ones along the box sides.
        for (const Contour& c : output) {
            for (size_t k = 0; k < c.size(); ++k) {
                Point a = c[k], b = c[(k + 1) % c.size()];
                ASSERT_TRUE(a.first >= 0 && a.first <= 200 && a.second >= 0 && a.second <= 120);
                bool boxSide = a.first == b.first && (a.first == 0 || a.first == 200);
                if (!boxSide) {
                    ASSERT_LE(std::fabs(a.first - b.first) * 16, 32767);
                    ASSERT_LE(std::fabs(a.second - b.second) * 16, 32767);
                }
            }
        }
    }
}

// ---- Rounding and splitting ------------------------------------------------------------------

TEST(PolygonClipTest, PointsRoundToTheNearestSixteenth) {
    const int32_t rect[4] = {0, 0, 100, 100};
    Clipped out = Clip({{{10.03f, 5.0f}, {10.04f, 5.0f}, {10.0f, 50.0f}}}, rect);
    ASSERT_EQ(out.points.size(), 3u);
    EXPECT_EQ(FixedPointX(out.points[0]), 160u);
    EXPECT_EQ(FixedPointX(out.points[1]), 161u);
    // A point exactly halfway rounds up.
    Clipped half = Clip({{{10.03125f, 5.0f}, {20.0f, 5.0f}, {10.0f, 50.0f}}}, rect);
    EXPECT_EQ(FixedPointX(half.points[0]), 161u);
}

TEST(PolygonClipTest, WideSurfaceStopsAnEighthShortOf4096) {
    const int32_t rect[4] = {0, 0, 4096, 4096};
    Clipped out = Clip({{{4096.0f, 10.0f}, {4200.0f, 4200.0f}, {100.0f, 10.0f}}}, rect);
    ASSERT_FALSE(out.points.empty());
    uint32_t largestX = 0, largestY = 0;
    for (uint32_t p : out.points) {
        largestX = std::max(largestX, FixedPointX(p));
        largestY = std::max(largestY, FixedPointY(p));
    }
    EXPECT_EQ(largestX, 65534u);
    EXPECT_EQ(largestY, 65534u);
}

TEST(PolygonClipTest, LongEdgesGetOneMidpointExceptAlongTheBoxSides) {
    const int32_t rect[4] = {0, 0, 4096, 4096};
    // Outside on the left: the closing edge runs along x = 0 and is not split.
    Clipped a = Clip({{{-100, 100}, {2000, 1800}, {-100, 3500}}}, rect);
    EXPECT_EQ(a.counts, std::vector<uint32_t>{3});
    EXPECT_EQ(a.points, (std::vector<uint32_t>{Pack(0, 180.9375), Pack(2000, 1800), Pack(0, 3419.0625)}));
    // The same on the box: its closing edge is inside and split.
    Clipped b = Clip({{{0, 100}, {2000, 1800}, {0, 3500}}}, rect);
    EXPECT_EQ(b.counts, std::vector<uint32_t>{4});
    EXPECT_EQ(b.points, (std::vector<uint32_t>{Pack(0, 1800), Pack(0, 100), Pack(2000, 1800), Pack(0, 3500)}));
    // Points 3000 pixels apart inside a large box get one midpoint between them, the closing
    // edge (the first point against the last) included.
    Clipped c = Clip({{{100, 100}, {3100, 100}, {3100, 200}}}, rect);
    EXPECT_EQ(c.counts, std::vector<uint32_t>{5});
    EXPECT_EQ(c.points, (std::vector<uint32_t>{Pack(1600, 150), Pack(100, 100), Pack(1600, 100), Pack(3100, 100),
                                               Pack(3100, 200)}));
}

TEST(PolygonClipTest, AppendFunctionsSplitOnlyWhenTheyMust) {
    DynArray out;
    DynArrayClear(&out);
    uint32_t last = FixedPointPack(0, 0);
    FixedPointAppendXY(&last, &out, 0.0f, 4000.0f);  // same x: never split
    EXPECT_EQ(out.count, 1u);
    FixedPointAppend(&last, &out, 0.0f, 10.0f);  // same x but plain append: split
    EXPECT_EQ(out.count, 3u);
    EXPECT_EQ(DynArrayData<uint32_t>(&out)[1], FixedPointPack(0, (64000 + 160) >> 1));
    FixedPointAppendXY(&last, &out, 2500.0f, 10.0f);  // different x: the usual test
    EXPECT_EQ(out.count, 5u);
    EXPECT_EQ(last, Pack(2500, 10));
    DynArrayFree(&out);
}

TEST(PolygonClipTest, MatrixIsAppliedBeforeClipping) {
    const int32_t rect[4] = {0, 0, 100, 100};
    const float matrix[9] = {2, 0, 10, 0, -1, 90, 0, 0, 1};  // x' = 2x + 10, y' = 90 - y
    Clipped out = Clip({{{0, 0}, {10, 0}, {10, 20}}}, rect, matrix);
    EXPECT_EQ(out.points, (std::vector<uint32_t>{Pack(10, 90), Pack(30, 90), Pack(30, 70)}));
}

// ---- Hostile input and memory ----------------------------------------------------------------

TEST(PolygonClipTest, HostileFloatsStayInsideTheBox) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const int32_t rect[4] = {0, 0, 64, 48};
    std::vector<std::vector<std::pair<float, float>>> contours = {
        {{nan, 10}, {20, nan}, {30, 30}, {inf, -inf}},
        {{3e38f, -3e38f}, {-3e38f, 3e38f}, {10, 10}, {3e38f, 3e38f}},
        {{1e-40f, 1e30f}, {-1e30f, 1e-40f}, {32, 24}},
    };
    const float huge[9] = {1e30f, 1e30f, 0, -1e30f, 1e30f, 0, 0, 0, 1};
    for (const float* matrix : {kIdentity, huge}) {
        Clipped out = Clip(contours, rect, matrix);
        EXPECT_TRUE(out.ok);
        for (uint32_t p : out.points) {
            ASSERT_LE(FixedPointX(p), 64u * 16);
            ASSERT_LE(FixedPointY(p), 48u * 16);
        }
    }
    // A box outside the 12.4 range is limited to it; an empty box gives nothing.
    const int32_t wild[4] = {-5000, -5000, 100000, 100000};
    for (uint32_t p : Clip(contours, wild).points) ASSERT_LE(FixedPointX(p), 65534u);
    const int32_t empty[4] = {10, 10, 10, 20};
    EXPECT_TRUE(Clip({{{0, 0}, {50, 0}, {50, 50}}}, empty).points.empty());
}

TEST(PolygonClipTest, ContourCountsBeyondThePointsAreCut) {
    std::vector<float> flat = {10, 10, 20, 10, 20, 20, 10, 20};
    std::vector<uint32_t> sizes = {0, 3, 1000000, 7};
    DynArray points = {flat.data(), 4, 4, 0};
    DynArray counts = {sizes.data(), 4, 4, 0};
    DynArray fixedPoints, contourCounts;
    DynArrayClear(&fixedPoints);
    DynArrayClear(&contourCounts);
    const int32_t rect[4] = {0, 0, 100, 100};
    EXPECT_TRUE(ClipPolygonToSurface(&fixedPoints, &contourCounts, &points, &counts, kIdentity, rect));
    // Contour of 3, then one of the single point left (dropped).
    EXPECT_EQ(contourCounts.count, 1u);
    EXPECT_EQ(fixedPoints.count, 3u);
    DynArrayFree(&fixedPoints);
    DynArrayFree(&contourCounts);
}

TEST(PolygonClipTest, OutOfMemoryIsReportedAndFlagsCleared) {
    std::vector<float> flat;
    for (int i = 0; i < 200; ++i) {
        flat.push_back(50 + 40 * std::cos(i * 0.0314f));
        flat.push_back(50 + 40 * std::sin(i * 0.0314f));
    }
    uint32_t size = 200;
    DynArray points = {flat.data(), 200, 200, 0};
    DynArray counts = {&size, 1, 1, 0};
    const int32_t rect[4] = {0, 0, 100, 100};
    // The first allocation is the reservation of the points, the second that of the counts; once
    // one fails, every later one fails too.
    for (int64_t failAt = 1; failAt <= 2; ++failAt) {
        DynArray fixedPoints, contourCounts;
        DynArrayClear(&fixedPoints);
        DynArrayClear(&contourCounts);
        AllocFaultInjectSet(failAt);
        bool ok = ClipPolygonToSurface(&fixedPoints, &contourCounts, &points, &counts, kIdentity, rect);
        AllocFaultInjectSet(0);
        EXPECT_FALSE(ok) << "allocation " << failAt;
        EXPECT_EQ(fixedPoints.outOfMemory, 0u);
        EXPECT_EQ(contourCounts.outOfMemory, 0u);
        DynArrayFree(&fixedPoints);
        DynArrayFree(&contourCounts);
    }
}

}  // namespace
