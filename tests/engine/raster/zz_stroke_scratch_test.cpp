/*
 * Strokes a right-angled path with round joins and prints the coverage summed from pixel alpha
 * next to the stroke polygon's area, for comparison by eye, since nothing is asserted.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "support/path_fixture.h"
class Scratch : public PathFixture {};
TEST_F(Scratch, Join) {
    FillPixels(0);
    context->tolerance = 1e-4f;
    vgSetf(VG_STROKE_LINE_WIDTH, 8); vgSeti(VG_STROKE_JOIN_STYLE, VG_JOIN_ROUND);
    VGPath p = PathOf({VG_MOVE_TO_ABS, VG_LINE_TO_ABS, VG_LINE_TO_ABS}, {10, 40, 40, 40, 40, 10});
    vgDrawPath(p, VG_STROKE_PATH);
    double sum = 0; for (int i = 0; i < 64 * 64; ++i) sum += (Pixels()[i] >> 24) / 255.0;
    PathObject* o = Object(p);
    PathPoint* pts = DynArrayData<PathPoint>(&o->strokePoints);
    double area = 0; uint32_t n = o->strokePoints.count;
    // Shoelace sum, twice the signed area; the modulo closes the ring from last point to first.
    for (uint32_t i = 0; i < n; ++i) { PathPoint a = pts[i], b = pts[(i + 1) % n]; area += a.x * b.y - b.x * a.y; }
    printf("sum %f polygon area %f n %u contours %u tol %g\n", sum, area / 2, n, o->strokeContourCounts.count, context->flatteningParameters.tolerance);
    for (uint32_t i = 0; i < n; ++i) { printf("(%g, %g) ", pts[i].x, pts[i].y); }
    printf("\n");
    // Dumps alpha around the corner at (40, 40), flipping y: y = 47 reads row 16.
    for (int y = 47; y >= 38; --y) { for (int x = 38; x < 48; ++x) printf("%3u ", Pixels()[(63 - y) * 64 + x] >> 24); printf("\n"); }
}
