// The context's OpenVG state interface: the parameter setters and getters behind vgSet*/vgGet*,
// the identification strings and the front of vgClear.
#ifndef KARVANE_ENGINE_API_CONTEXT_PARAMS_H
#define KARVANE_ENGINE_API_CONTEXT_PARAMS_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"

// Float given for an integer or enumerated parameter: sanitised, floored and saturated to the
// 32-bit range (1e20 gives 2147483647, -1e20 gives -2147483648).
int32_t FloatToParamInt(float value);

// Test hook: false makes the parameter setters find each kind by its switch and send every
// vgSeti through the general scalar path.
void ContextParamShortcutsSet(bool on);

// ---- Context setters (no error is recorded here; the entry points check ranges first) -----
// Stores the best quality present in `value` (1..4): 4 when it has the bit of 4, else 2 when
// it has the bit of 2, else 1.
void ContextSetImageQuality(EngineContext* context, uint32_t value);
void ContextSetRenderingQuality(EngineContext* context, uint32_t value);
void ContextSetJoinStyle(EngineContext* context, uint32_t value);
// Keeps halfLineWidth, halfWidthMiter and halfWidthMiterSquared in step.
void ContextSetLineWidth(EngineContext* context, float width);
// Stored as at least 1.0; the half-width miter values are recomputed.
void ContextSetMiterLimit(EngineContext* context, float limit);
void ContextSetDashPhase(EngineContext* context, float phase);
// Replace the dash pattern and its effective form (even count, negatives as 0, emptied when
// the total is not above FLT_EPSILON). False when memory ran out; both arrays are then empty.
bool ContextSetDashPatternInts(EngineContext* context, int32_t count, const int32_t* values);
bool ContextSetDashPatternFloats(EngineContext* context, int32_t count, const float* values);
// Replace the scissor rectangles (four values per rectangle, floats floored) and mark them
// changed. False when memory ran out; the list is then empty and not marked changed.
bool ContextSetScissorRectsInts(EngineContext* context, int32_t count, const int32_t* values);
bool ContextSetScissorRectsFloats(EngineContext* context, int32_t count, const float* values);
// Switches the colour transform; the effective transform follows the stored values when on
// and is the identity when off.
void ContextSetColorTransform(EngineContext* context, bool on);
// Store eight values and compute the effective (clamped) transform from them.
void ContextSetColorTransformFloats(EngineContext* context, const float values[8]);
void ContextSetColorTransformInts(EngineContext* context, const int32_t values[8]);

#endif  // KARVANE_ENGINE_API_CONTEXT_PARAMS_H
