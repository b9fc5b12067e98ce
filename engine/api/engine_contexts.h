// Creation of engine contexts: the one place that joins a context's state with the span-filler
// tables and the rasterizer of the layers above engine/core.
#ifndef KARVANE_ENGINE_API_ENGINE_CONTEXTS_H
#define KARVANE_ENGINE_API_ENGINE_CONTEXTS_H

#include "engine/base/engine_types.h"

// A private entry point of the runtime: a new context sharing the objects of shareContext (null
// for none); null when the engine is not initialised, all 32 slots are taken, the share
// context is not registered or memory ran out.
EngineContext* EngineContextCreate(EngineContext* shareContext);

#endif  // KARVANE_ENGINE_API_ENGINE_CONTEXTS_H
