// The dasher: walks each contour of a polyline along the context's effective dash pattern and
// strokes every dash (even pattern element) as a polygon of its own, with a cap at each end and
// joins at the vertices it spans. Built on the stroker's pieces (stroker.h).
#ifndef KARVANE_ENGINE_RASTER_DASHER_H
#define KARVANE_ENGINE_RASTER_DASHER_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/raster/stroker.h"

enum DashResult : int32_t {
    DASH_STROKED = 0,
    DASH_OUT_OF_MEMORY = 1,
    // More than STROKE_DASH_PIECE_LIMIT pieces or STROKE_POINT_LIMIT points, or no pattern; the
    // output is partial and the stroke fails.
    DASH_TOO_MANY_PIECES = 2,
};

// Dashes every contour into the stroker output. Needs a pattern in effect: an even count of at
// least 2 non-negative lengths whose total is above FLT_EPSILON.
DashResult StrokeDashedPath(EngineContext* context, const StrokePolyline* polyline, float pointsPerRadian);

// Where a dash phase falls in the pattern: the element index and the length left of it. The
// phase is first reduced into [0, total); a phase ending exactly on an element's end starts at
// the next element, except that an element of length 0 at that spot is kept (it draws a dot).
void DashStartPosition(uint32_t* index, float* remaining, const float* pattern, uint32_t count, float total,
                       float phase);

#endif  // KARVANE_ENGINE_RASTER_DASHER_H
