#include "engine/raster/dasher.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/core/engine_globals.h"
#include "engine/geometry/geometry_helpers.h"

namespace {

// The pattern position and the dash piece being built, carried along the whole stroke.
struct DashWalk {
    EngineContext* context;
    float pointsPerRadian;
    const float* pattern;
    uint32_t count;      // even, >= 2
    uint32_t index;      // current element; even elements are dashes, odd ones gaps
    float remaining;     // length left of the current element
    uint64_t pieces;     // dash pieces drawn so far (one more may be open)
    bool pieceOpen;      // a piece is being built
    bool startPending;   // its start lies on a vertex; the start cap waits for the next edge
    float pendingStart[2];
    bool tooMany;        // a limit was passed
    bool outOfMemory;
};

// Per contour: a closed contour that starts inside a dash leaves that first dash for last, so
// that the piece running through the start point is drawn as one, without caps there.
struct ContourWalk {
    bool deferring;     // walking the first dash, not yet ended
    bool firstEnded;
    uint32_t firstEndEdge;
    float firstEndPoint[2];
};

inline bool InDash(const DashWalk* walk) {
    return (walk->index & 1u) == 0;
}

void NextElement(DashWalk* walk) {
    walk->index = walk->index + 1 < walk->count ? walk->index + 1 : 0;
    walk->remaining = walk->pattern[walk->index];
}

// True once the walk must stop: memory ran out (flags cleared) or a limit was passed.
bool Stopped(DashWalk* walk) {
    if (StrokeOutOfMemory(walk->context)) walk->outOfMemory = true;
    if (walk->pieces > STROKE_DASH_PIECE_LIMIT) {
        walk->tooMany = true;
        EngineLimitReached(walk->context, ENGINE_LIMIT_DASH_PIECES);
    } else if (walk->context->strokerOutput.strokePoints.count > STROKE_POINT_LIMIT) {
        walk->tooMany = true;
        EngineLimitReached(walk->context, ENGINE_LIMIT_STROKE_POINTS);
    }
    return walk->outOfMemory || walk->tooMany;
}

void StartCap(DashWalk* walk, const float point[2], const float direction[2]) {
    const float back[2] = {-direction[0], -direction[1]};
    StrokeAddCap(walk->context, point, back, walk->context->startCapStyle, walk->pointsPerRadian);
}

// Begins a piece at `point` on an edge of `direction`; atVertex when the point is the edge's
// end, where the piece really starts on the following edge (no join at that vertex).
void OpenPiece(DashWalk* walk, const float point[2], const float direction[2], bool atVertex) {
    StrokeBeginPolygon(walk->context);
    walk->pieceOpen = true;
    walk->startPending = atVertex;
    if (atVertex) {
        walk->pendingStart[0] = point[0];
        walk->pendingStart[1] = point[1];
        return;
    }
    StartCap(walk, point, direction);
}

void ClosePiece(DashWalk* walk, const float point[2], const float direction[2]) {
    if (walk->startPending) {
        // A piece of length 0 on a vertex: a dot facing along this edge.
        StartCap(walk, walk->pendingStart, direction);
        walk->startPending = false;
    }
    StrokeAddCap(walk->context, point, direction, walk->context->endCapStyle, walk->pointsPerRadian);
    StrokeFinishContour(walk->context);
    walk->pieceOpen = false;
    walk->pieces++;
}

// Drops a piece that begins exactly where the contour ends: it has no length on this contour.
void DropPiece(DashWalk* walk) {
    StrokeBeginPolygon(walk->context);
    walk->pieceOpen = false;
    walk->startPending = false;
}

// The open piece passes a vertex between two edges.
void PassVertex(DashWalk* walk, float lengthIn, float lengthOut, const PathPoint* vertex, const float dirIn[2],
                const float dirOut[2], bool corner) {
    if (!walk->pieceOpen) return;
    if (walk->startPending) {
        StartCap(walk, walk->pendingStart, dirOut);
        walk->startPending = false;
        return;
    }
    const float point[2] = {vertex->x, vertex->y};
    StrokeAddJoin(lengthIn, lengthOut, walk->pointsPerRadian, walk->context, point, dirIn, dirOut, true, corner);
}

// Consumes the pattern along the edge a -> b. Every element that ends on the edge ends a piece
// (a dash) or begins one (a gap). An end exactly on b belongs to this edge.
void WalkEdge(DashWalk* walk, ContourWalk* contour, uint32_t edge, const PathPoint* a, const PathPoint* b,
              const float direction[2], float length) {
    float rest = length;  // of the edge, from the current position to b
    while (walk->remaining <= rest) {
        float next = rest - walk->remaining;
        // An element too short to change the float still moves the walk on by one unit in the
        // last place, so the loop always ends.
        if (next == rest && walk->remaining > 0.0f) next = FloatStepDown(rest);
        float point[2];
        if (next == 0.0f) {
            point[0] = b->x;
            point[1] = b->y;
        } else {
            float along = length - next;
            point[0] = a->x + direction[0] * along;
            point[1] = a->y + direction[1] * along;
        }
        if (!InDash(walk)) {
            OpenPiece(walk, point, direction, next == 0.0f);
        } else if (contour->deferring) {
            contour->deferring = false;
            contour->firstEnded = true;
            contour->firstEndEdge = edge;
            contour->firstEndPoint[0] = point[0];
            contour->firstEndPoint[1] = point[1];
        } else if (walk->pieceOpen) {
            ClosePiece(walk, point, direction);
        }
        rest = next;
        NextElement(walk);
        if (Stopped(walk)) return;
    }
    walk->remaining -= rest;
}

// Ends the open piece (if any) at a point where nothing of it can show.
void EndPiece(DashWalk* walk, const PathPoint* at, const float direction[2]) {
    if (!walk->pieceOpen) return;
    if (walk->startPending) {
        DropPiece(walk);
        return;
    }
    const float point[2] = {at->x, at->y};
    ClosePiece(walk, point, direction);
}

// An edge a -> b in double, so that points and distances along an edge reaching far outside the
// surface (where a float holds only multiples of 64 near 1e9) come out where they lie.
struct EdgeSpan {
    double a[2];
    double delta[2];  // b - a
    double length;
};

void EdgeSpanInit(EdgeSpan* span, const PathPoint* a, const PathPoint* b) {
    span->a[0] = a->x;
    span->a[1] = a->y;
    span->delta[0] = static_cast<double>(b->x) - a->x;
    span->delta[1] = static_cast<double>(b->y) - a->y;
    span->length = sqrt(span->delta[0] * span->delta[0] + span->delta[1] * span->delta[1]);
    if (!(span->length > FLT_EPSILON)) {
        // Too short for a direction (or NaN), as StrokeDirection has it: a point.
        span->delta[0] = 0.0;
        span->delta[1] = 0.0;
        span->length = 0.0;
    }
}

// The point `along` from a, reckoned from the nearer end of the edge.
PathPoint EdgeSpanPoint(const EdgeSpan* span, double along) {
    double u = span->length > 0.0 ? along / span->length : 0.0;
    double x, y;
    if (u <= 0.5) {
        x = span->a[0] + span->delta[0] * u;
        y = span->a[1] + span->delta[1] * u;
    } else {
        x = (span->a[0] + span->delta[0]) - span->delta[0] * (1.0 - u);
        y = (span->a[1] + span->delta[1]) - span->delta[1] * (1.0 - u);
    }
    return {static_cast<float>(x), static_cast<float>(y)};
}

// Consumes the pattern along [from, to] of an edge that cannot show there, building nothing:
// whole pattern periods are passed at once, so the cost does not grow with the number of
// dashes on the edge. In double, so that the pattern's place where the edge comes into view
// does not drift by the float's step. Only the end of a closed contour's deferred first dash is
// recorded.
void SkipEdge(DashWalk* walk, ContourWalk* contour, uint32_t edge, const EdgeSpan* span, double from, double to,
              float total) {
    double rest = to - from;
    double remaining = walk->remaining;
    while (remaining <= rest) {
        rest -= remaining;
        if (InDash(walk) && contour->deferring) {
            contour->deferring = false;
            contour->firstEnded = true;
            contour->firstEndEdge = edge;
            PathPoint end = EdgeSpanPoint(span, to - rest);
            contour->firstEndPoint[0] = end.x;
            contour->firstEndPoint[1] = end.y;
        }
        NextElement(walk);
        remaining = walk->remaining;
        // At an element's start, every full period ahead ends where it began.
        if (walk->index == 0 && !contour->deferring && rest >= 2.0 * total) rest = fmod(rest, static_cast<double>(total));
    }
    walk->remaining = static_cast<float>(remaining - rest);
}

// Strokes the deferred first dash of a closed contour from the start point (or continues the
// open piece through it) over the vertices up to where that dash ended.
void FinishFirstDash(DashWalk* walk, const ContourWalk* contour, StrokeSegmentCursor cursor, const PathPoint* points,
                     uint32_t n, const float lastDirection[2], float lastLength) {
    float dirIn[2];
    float lengthIn;
    StrokeDirection(dirIn, &lengthIn, &points[0], &points[1]);
    if (walk->pieceOpen) {
        // p0 starts the first path segment, so it is always a corner.
        PassVertex(walk, lastLength, lengthIn, &points[0], lastDirection, dirIn, true);
    } else {
        StrokeBeginPolygon(walk->context);
        walk->pieceOpen = true;
        walk->startPending = false;
        const float start[2] = {points[0].x, points[0].y};
        StartCap(walk, start, dirIn);
    }
    StrokeCursorBegin(&cursor);
    for (uint32_t j = 1; j <= contour->firstEndEdge; ++j) {
        float dirOut[2];
        float lengthOut;
        StrokeDirection(dirOut, &lengthOut, &points[j], &points[j + 1 < n ? j + 1 : 0]);
        bool corner = StrokeCursorStepEdge(&cursor);
        PassVertex(walk, lengthIn, lengthOut, &points[j], dirIn, dirOut, corner);
        dirIn[0] = dirOut[0];
        dirIn[1] = dirOut[1];
        lengthIn = lengthOut;
    }
    ClosePiece(walk, contour->firstEndPoint, dirIn);
}

// The part of the edge inside the cull box, as distances from a; false when none of it is.
// Without a box, or with the edge wholly inside it, the whole edge.
bool ClipEdge(double* from, double* to, const float* cullBox, const EdgeSpan* span) {
    *from = 0.0;
    *to = span->length;
    if (cullBox == nullptr) return true;
    double t0 = 0.0, t1 = span->length;
    for (int axis = 0; axis < 2; ++axis) {
        double d = span->length > 0.0 ? span->delta[axis] / span->length : 0.0;
        double start = span->a[axis];
        double low = cullBox[axis], high = cullBox[axis + 2];
        if (d == 0.0) {
            if (start < low || start > high) return false;
            continue;
        }
        double u0 = (low - start) / d, u1 = (high - start) / d;
        if (u0 > u1) {
            double swap = u0;
            u0 = u1;
            u1 = swap;
        }
        if (u0 > t0) t0 = u0;
        if (u1 < t1) t1 = u1;
    }
    if (!(t0 <= t1)) return false;  // also NaN: the caller then walks the edge whole
    *from = t0;
    *to = t1;
    return true;
}

// One contour of n >= 2 points; the walk's flags tell whether it stopped. With a cull box,
// only the part of each edge inside the box builds pieces: a piece is ended where the edge
// leaves the box, a dash running where an edge enters it begins there (caps where nothing can
// show), and the pattern is consumed along the rest without building anything.
void WalkContour(DashWalk* walk, StrokeSegmentCursor cursorStart, const PathPoint* points, uint32_t n, bool closed,
                 const float* cullBox, float total) {
    EngineContext* context = walk->context;
    ContourWalk contour = {false, false, 0, {0.0f, 0.0f}};
    walk->pieceOpen = false;
    walk->startPending = false;
    StrokeSegmentCursor cursor = cursorStart;
    StrokeCursorBegin(&cursor);

    uint32_t edges = closed ? n : n - 1;
    // A closed contour starting inside a dash defers that dash only where its start can show.
    bool startInside = StrokeEdgeVisible(cullBox, &points[0], &points[0]);
    if (InDash(walk) && closed && startInside) contour.deferring = true;

    float direction[2] = {0.0f, 0.0f};
    float length = 0.0f;
    float previousDirection[2] = {0.0f, 0.0f};
    float previousLength = 0.0f;
    for (uint32_t e = 0; e < edges; ++e) {
        const PathPoint* a = &points[e];
        const PathPoint* b = &points[e + 1 < n ? e + 1 : 0];
        StrokeDirection(direction, &length, a, b);
        bool corner = e > 0 && StrokeCursorStepEdge(&cursor);
        // A piece still open here reached this vertex inside the box: join through it.
        if (e > 0) PassVertex(walk, previousLength, length, a, previousDirection, direction, corner);

        EdgeSpan span;
        EdgeSpanInit(&span, a, b);
        double from = 0.0;
        double to = 0.0;
        if (!ClipEdge(&from, &to, cullBox, &span)) {
            EndPiece(walk, a, previousDirection);
            SkipEdge(walk, &contour, e, &span, 0.0, span.length, total);
        } else {
            if (from > 0.0) {
                EndPiece(walk, a, previousDirection);
                SkipEdge(walk, &contour, e, &span, 0.0, from, total);
            }
            bool whole = from == 0.0 && to == span.length;
            PathPoint entry = *a;
            PathPoint exit = *b;
            if (!whole) {
                entry = EdgeSpanPoint(&span, from);
                exit = EdgeSpanPoint(&span, to);
            }
            if (InDash(walk) && !walk->pieceOpen && !contour.deferring) {
                const float point[2] = {entry.x, entry.y};
                OpenPiece(walk, point, direction, false);
            }
            WalkEdge(walk, &contour, e, &entry, &exit, direction, whole ? length : static_cast<float>(to - from));
            if (Stopped(walk)) return;
            if (to < span.length) {
                // Leaving the box: whatever is open ends at the exit point.
                EndPiece(walk, &exit, direction);
                SkipEdge(walk, &contour, e, &span, to, span.length, total);
            }
        }
        if (Stopped(walk)) return;
        previousDirection[0] = direction[0];
        previousDirection[1] = direction[1];
        previousLength = length;
    }

    if (closed && contour.deferring) {
        // The whole contour lies inside one dash: stroked like an undashed closed contour.
        StrokeSegmentCursor again = cursorStart;
        bool ok = cullBox != nullptr
                      ? StrokeContourCulled(context, walk->pointsPerRadian, &again, points, n, true, cullBox)
                      : StrokeContour(context, walk->pointsPerRadian, &again, points, n, true);
        if (!ok) walk->outOfMemory = true;
        walk->pieces++;
    } else if (closed && contour.firstEnded) {
        FinishFirstDash(walk, &contour, cursorStart, points, n, previousDirection, previousLength);
    } else if (walk->pieceOpen) {
        // A piece still open ends at the contour's end (the start point of a closed one).
        if (walk->startPending) {
            DropPiece(walk);
        } else {
            const PathPoint* end = closed ? &points[0] : &points[n - 1];
            const float point[2] = {end->x, end->y};
            ClosePiece(walk, point, previousDirection);
        }
    }
}

// Dash pieces that walking the polyline must begin at least: every full pattern period spans
// one piece per dash element. Lets a hostile pattern be refused before any of it is built.
double DashPieceLowerBound(const StrokePolyline* polyline, float total, uint32_t dashesPerPeriod) {
    const float* cullBox = polyline->cullBox;
    double bound = 0.0;
    PolylineContourIterator iterator;
    PolylineContourIteratorBegin(&iterator, polyline);
    PolylineContour contour;
    while (PolylineNextContour(&iterator, &contour)) {
        const PathPoint* points = contour.points;
        uint32_t n = contour.count;
        double length = 0.0;
        uint32_t edges = n < 2 ? 0 : (contour.closed ? n : n - 1);
        for (uint32_t e = 0; e < edges; ++e) {
            const PathPoint* a = &points[e];
            const PathPoint* b = &points[e + 1 < n ? e + 1 : 0];
            EdgeSpan span;
            EdgeSpanInit(&span, a, b);
            double from, to;
            if (!ClipEdge(&from, &to, cullBox, &span)) from = to = 0.0;
            length += to - from;
            if (to < span.length) {
                // What lies outside builds no pieces; what came before counts on its own.
                double periods = floor(length / total) - 1.0;
                if (periods > 0.0) bound += periods * dashesPerPeriod;
                length = 0.0;
            }
        }
        double periods = floor(length / total) - 1.0;
        if (periods > 0.0) bound += periods * dashesPerPeriod;
    }
    return bound;
}

}  // namespace

void DashStartPosition(uint32_t* index, float* remaining, const float* pattern, uint32_t count, float total,
                       float phase) {
    if (phase > 0.0f) {
        phase = phase - floorf(phase / total) * total;
    } else {
        phase = phase + ceilf(-phase / total) * total;
    }
    // Rounding can land on total itself (the same place as 0) or just outside.
    if (!(phase >= 0.0f) || !(phase < total)) phase = 0.0f;
    uint32_t k = 0;
    for (uint32_t i = 0; i < count; ++i) {
        float length = pattern[k];
        if (!(phase > length || (phase == length && length > 0.0f))) break;
        phase -= length;
        k = k + 1 < count ? k + 1 : 0;
    }
    float left = pattern[k] - phase;
    *index = k;
    *remaining = left > 0.0f ? left : 0.0f;
}

DashResult StrokeDashedPath(EngineContext* context, const StrokePolyline* polyline, float pointsPerRadian) {
    const float* pattern = DynArrayData<float>(&context->dashEffective);
    uint32_t count = context->dashEffective.count & ~1u;
    float total = context->dashTotal;
    if (count < 2 || !(total > FLT_EPSILON)) return DASH_TOO_MANY_PIECES;  // not a pattern
    if (DashPieceLowerBound(polyline, total, count / 2) > static_cast<double>(STROKE_DASH_PIECE_LIMIT)) {
        EngineLimitReached(context, ENGINE_LIMIT_DASH_PIECES);
        return DASH_TOO_MANY_PIECES;
    }

    uint32_t startIndex;
    float startRemaining;
    DashStartPosition(&startIndex, &startRemaining, pattern, count, total, context->dashPhase);
    DashWalk walk = {};
    walk.context = context;
    walk.pointsPerRadian = pointsPerRadian;
    walk.pattern = pattern;
    walk.count = count;

    bool first = true;
    PolylineContourIterator iterator;
    PolylineContourIteratorBegin(&iterator, polyline);
    PolylineContour contour;
    while (PolylineNextContour(&iterator, &contour)) {
        // Without phase reset a subpath continues the pattern where the previous one ended.
        if (first || context->dashPhaseReset) {
            walk.index = startIndex;
            walk.remaining = startRemaining;
            first = false;
        }
        if (contour.count == 1) {
            if (InDash(&walk) && StrokeEdgeVisible(polyline->cullBox, contour.points, contour.points)) {
                walk.pieces++;
                if (!StrokeDot(context, contour.points, pointsPerRadian)) return DASH_OUT_OF_MEMORY;
            }
        } else {
            WalkContour(&walk, contour.cursor, contour.points, contour.count, contour.closed, polyline->cullBox,
                        total);
        }
        if (Stopped(&walk)) return walk.outOfMemory ? DASH_OUT_OF_MEMORY : DASH_TOO_MANY_PIECES;
    }
    return DASH_STROKED;
}
