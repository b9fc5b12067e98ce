/*
 * Answers a limit's name with one number through a single switch. Only the draw work depends on
 * state: it is read from the calling thread's bound context, with the base value when none is
 * bound. An unlisted name gives 0.
 */
#include "engine/api/engine_limits.h"

#include "engine/core/rasterizer_record.h"
#include "engine/raster/draw_workers.h"
#include "engine/raster/stroker.h"
#include "engine/raster/sweep_rasterizer.h"

uint64_t EngineLimitValue(EngineLimit limit) {
    switch (limit) {
        case ENGINE_LIMIT_DRAW_WORK: {
            const EngineContext* context = BoundContext();
            return context != nullptr ? context->drawWorkBudget : ENGINE_DRAW_WORK_BASE;
        }
        case ENGINE_LIMIT_SWEEP_WORK: return SWEEP_WORK_BUDGET;
        case ENGINE_LIMIT_DASH_PIECES: return STROKE_DASH_PIECE_LIMIT;
        case ENGINE_LIMIT_STROKE_POINTS: return STROKE_POINT_LIMIT;
        case ENGINE_LIMIT_WIDE_STROKE_POLYGONS: return kWideStrokePolygonLimit;
        case ENGINE_LIMIT_RASTER_EDGES: return RASTER_EDGE_LIMIT;
        default: return 0;
    }
}
