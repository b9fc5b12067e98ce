/*
 * Joins the core's context creation to the layers above it: EngineContextCreateWith is handed one
 * static table of function pointers that install the span fillers and run the rasterizer.
 */
#include "engine/api/engine_contexts.h"

#include "engine/core/engine_globals.h"
#include "engine/pixel/span_select.h"
#include "engine/raster/rasterizer.h"

namespace {

void InstallSpanFillers(EngineContext* context) {
    InstallPaintSpanFillers(context);
    InstallImageSpanFillers(context);
}

const EngineContextParts kContextParts = {InstallSpanFillers, RasterizerCreate, RasterizerDestroy, RasterizerTrim};

}  // namespace

EngineContext* EngineContextCreate(EngineContext* shareContext) {
    return EngineContextCreateWith(shareContext, &kContextParts);
}
