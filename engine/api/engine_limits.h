// The numbers behind the engine's work limits, for the messages of the SVG layer. The limits
// are set where they apply (stroker, draw workers, rasterizers); this is the one place that
// reads them all.
#ifndef KARVANE_ENGINE_API_ENGINE_LIMITS_H
#define KARVANE_ENGINE_API_ENGINE_LIMITS_H

#include <stdint.h>

#include "engine/core/engine_globals.h"

// The number a limit stands for (the default for the BETTER sweep's budget, the budget of the
// calling thread's running or last document draw for the draw's work); 0 for none.
uint64_t EngineLimitValue(EngineLimit limit);

#endif  // KARVANE_ENGINE_API_ENGINE_LIMITS_H
