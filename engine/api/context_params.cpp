// Context parameters behind vgSet*/vgGet*, the first-error-wins error word, the identification
// strings and the front of vgClear. Integer, enumerated and boolean parameters given as floats
// are floored and saturated; float parameters given as integers are converted. A call that
// meets an error changes no field (the dash and scissor setters excepted: they empty their
// arrays before they can run out of memory).
#include "engine/api/context_params.h"

#include <float.h>
#include <math.h>

#include "engine/base/engine_utils.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/core/matrices.h"
#include "engine/core/objects.h"
#include "engine/raster/clear.h"

namespace {

// First and last ids of the kind table, both included, so it has 0x1195 - 0x1100 + 1 = 150
// entries. An id outside these bounds is refused before ParamKindOf is asked, so a parameter added
// beyond them stays unknown until the bounds move too.
const uint32_t kParamFirst = 0x1100;
const uint32_t kParamLast = 0x1195;

// The kind picks the path of a call: SetScalarEntry refuses vectors, SetVectorEntry sends the
// scalar kinds to StoreScalar, and GetScalarEntry reads everything but vectors and unknown ids.
// The table keeps a kind in one byte, so the values must stay below 256.
enum ParamKind {
    PARAM_UNKNOWN,
    PARAM_ENUM,       // integer checked against a range or set
    PARAM_BOOLEAN,    // stored as 0 or 1
    PARAM_INTEGER,    // any value, stored as is
    PARAM_FLOAT,
    PARAM_READ_ONLY,  // VG_SCREEN_LAYOUT: any value accepted without effect
    PARAM_LIMIT,      // VG_MAX_*: read-only; the vector setters accept any count
    PARAM_VECTOR,
};

// This one switch both fills kParamKinds and answers directly when the table is turned off, so the
// two cannot disagree. A new scalar parameter also needs a case in StoreScalar and ReadScalar, and
// an enumerated one in EnumAccepts as well, or setting it is refused and reading it gives 0.
constexpr ParamKind ParamKindOf(uint32_t id) {
    switch (id) {
        case VG_MATRIX_MODE:
        case VG_FILL_RULE:
        case VG_IMAGE_QUALITY:
        case VG_RENDERING_QUALITY:
        case VG_BLEND_MODE:
        case VG_IMAGE_MODE:
        case VG_STROKE_CAP_STYLE:
        case VG_STROKE_JOIN_STYLE:
        case VG_PIXEL_LAYOUT:
        case VG_CLIP_PATH_FILL_RULE_TVX:
            return PARAM_ENUM;
        case VG_STROKE_DASH_PHASE_RESET:
        case VG_MASKING:
        case VG_SCISSORING:
        case VG_FILTER_FORMAT_LINEAR:
        case VG_FILTER_FORMAT_PREMULTIPLIED:
        case VG_COLOR_TRANSFORM:
        case VG_CLIPPING_TVX:
            return PARAM_BOOLEAN;
        case VG_FILTER_CHANNEL_MASK:
            return PARAM_INTEGER;
        case VG_STROKE_LINE_WIDTH:
        case VG_STROKE_MITER_LIMIT:
        case VG_STROKE_DASH_PHASE:
            return PARAM_FLOAT;
        case VG_SCREEN_LAYOUT:
            return PARAM_READ_ONLY;
        case VG_SCISSOR_RECTS:
        case VG_STROKE_DASH_PATTERN:
        case VG_TILE_FILL_COLOR:
        case VG_CLEAR_COLOR:
        case VG_GLYPH_ORIGIN:
        case VG_COLOR_TRANSFORM_VALUES:
            return PARAM_VECTOR;
        default:
            // Relies on the limit ids being consecutive: whatever lies between the two ends counts
            // as a limit. VG_MAX_FLOAT falls in here too, although its value is a float.
            if (id >= VG_MAX_SCISSOR_RECTS && id <= VG_MAX_GAUSSIAN_STD_DEVIATION) return PARAM_LIMIT;
            return PARAM_UNKNOWN;
    }
}

// The kinds of the parameter range, read by index: every setter and getter asks for one.
struct ParamKindTable {
    uint8_t kinds[kParamLast - kParamFirst + 1];
    constexpr ParamKindTable() : kinds() {
        // Runs to kParamLast inclusive, so ids in the gaps between parameters get PARAM_UNKNOWN
        // explicitly.
        for (uint32_t id = kParamFirst; id <= kParamLast; ++id) kinds[id - kParamFirst] = ParamKindOf(id);
    }
};
// Being constexpr, the table is complete before any code runs, so a call made during static
// initialisation can already read it.
constexpr ParamKindTable kParamKinds;

bool paramKindTableUsed = true;  // off only in tests: the switch answers instead
bool paramDirectIntegers = true;  // off only in tests: vgSeti takes the general path for all

inline ParamKind ParamKindOfChecked(VGParamType type) {
    // The id comes straight from the caller and may be any number. As unsigned, a negative one
    // becomes large and fails the upper bound, so the bounds test must stay ahead of the array
    // access.
    uint32_t id = static_cast<uint32_t>(type);
    if (id < kParamFirst || id > kParamLast) return PARAM_UNKNOWN;
    if (!paramKindTableUsed) return ParamKindOf(id);
    return static_cast<ParamKind>(kParamKinds.kinds[id - kParamFirst]);
}

bool InRange(int32_t value, int32_t first, int32_t last) {
    return value >= first && value <= last;
}

// Tells whether an enumerated parameter may hold the value; SetScalarEntry and SetVectorEntry turn
// a false into an illegal argument error. The ranges are inclusive and depend on the enum
// constants between their ends being consecutive.
bool EnumAccepts(uint32_t id, int32_t value) {
    switch (id) {
        case VG_MATRIX_MODE:
            return InRange(value, VG_MATRIX_PATH_USER_TO_SURFACE, VG_MATRIX_CLIP_USER_TO_SURFACE_TVX);
        case VG_FILL_RULE:
        case VG_CLIP_PATH_FILL_RULE_TVX:
            return value == VG_EVEN_ODD || value == VG_NON_ZERO;
        case VG_IMAGE_QUALITY:
            // The range also lets 3 through, which is no single quality bit;
            // ContextSetImageQuality then settles on one of its bits.
            return InRange(value, 1, 4);
        case VG_RENDERING_QUALITY:
            return InRange(value, VG_RENDERING_QUALITY_NONANTIALIASED, VG_RENDERING_QUALITY_BETTER);
        case VG_BLEND_MODE:
            return InRange(value, VG_BLEND_SRC, VG_BLEND_ADDITIVE);
        case VG_IMAGE_MODE:
            return InRange(value, VG_DRAW_IMAGE_NORMAL, VG_DRAW_IMAGE_STENCIL);
        case VG_STROKE_CAP_STYLE:
            return InRange(value, VG_CAP_BUTT, VG_CAP_SQUARE);
        case VG_STROKE_JOIN_STYLE:
            return InRange(value, VG_JOIN_MITER, VG_JOIN_BEVEL);
        case VG_PIXEL_LAYOUT:
            return InRange(value, VG_PIXEL_LAYOUT_UNKNOWN, VG_PIXEL_LAYOUT_BGR_HORIZONTAL);
        default:
            return false;
    }
}

// A scalar as it arrived: the entry points pass integers as they are and floats sanitised.
struct ParamValue {
    // Says which of the next two members carries the value; the other one is 0.
    bool isFloat;
    int32_t integer;
    float real;
};

// Floats are floored, not truncated: 1.75 gives 1 and -0.5 gives -1. A boolean parameter set to
// 0.5 is therefore off, while one set to -0.5 is on.
int32_t ParamAsInt(const ParamValue& value) {
    return value.isFloat ? FloatToParamInt(value.real) : value.integer;
}

// Integers beyond 2^24 in magnitude may be rounded: 16777217 becomes 16777216.0.
float ParamAsFloat(const ParamValue& value) {
    return value.isFloat ? value.real : static_cast<float>(value.integer);
}

// Stores a scalar parameter of a known scalar kind; false when the value is out of range.
// Inlined into its two callers: a document draw sends a few scalars per element.
inline __attribute__((always_inline)) bool StoreScalar(EngineContext* context, uint32_t id, ParamKind kind, const ParamValue& value) {
    // Float parameters leave first, before the value is turned into an integer, so a line width of
    // 2.5 keeps its fraction. Of the three float ids only the dash phase reaches the default.
    if (kind == PARAM_FLOAT) {
        float real = ParamAsFloat(value);
        switch (id) {
            case VG_STROKE_LINE_WIDTH:
                ContextSetLineWidth(context, real);
                break;
            case VG_STROKE_MITER_LIMIT:
                ContextSetMiterLimit(context, real);
                break;
            default:
                ContextSetDashPhase(context, real);
                break;
        }
        return true;
    }
    // Reported as success with nothing stored, so setting a limit such as VG_MAX_DASH_COUNT
    // records no error and changes nothing.
    if (kind == PARAM_READ_ONLY || kind == PARAM_LIMIT) return true;
    int32_t integer = ParamAsInt(value);
    uint32_t flag = integer != 0 ? 1u : 0u;
    switch (id) {
        case VG_STROKE_DASH_PHASE_RESET:
            context->dashPhaseReset = flag;
            return true;
        case VG_MASKING:
            context->masking = flag;
            return true;
        case VG_SCISSORING:
            context->scissoring = flag;
            return true;
        case VG_FILTER_FORMAT_LINEAR:
            context->filterFormatLinear = flag;
            return true;
        case VG_FILTER_FORMAT_PREMULTIPLIED:
            context->filterFormatPremultiplied = flag;
            return true;
        // Goes through the setter because the effective transform, its hash and its identity flag
        // have to change together with the switch.
        case VG_COLOR_TRANSFORM:
            ContextSetColorTransform(context, flag != 0);
            return true;
        case VG_CLIPPING_TVX:
            context->clipping = flag;
            return true;
        case VG_FILTER_CHANNEL_MASK:
            context->filterChannelMask = static_cast<uint32_t>(integer);
            return true;
        default:
            break;
    }
    // The check stands before every enumerated store, so a refused value leaves the context as it
    // was. The cast to unsigned below is fine for the same reason: only values from the accepted
    // ranges reach it.
    if (!EnumAccepts(id, integer)) return false;
    uint32_t enumValue = static_cast<uint32_t>(integer);
    switch (id) {
        case VG_MATRIX_MODE:
            ContextSetMatrixMode(context, enumValue);
            break;
        case VG_FILL_RULE:
            context->fillRule = enumValue;
            break;
        case VG_IMAGE_QUALITY:
            ContextSetImageQuality(context, enumValue);
            break;
        case VG_RENDERING_QUALITY:
            ContextSetRenderingQuality(context, enumValue);
            break;
        case VG_BLEND_MODE:
            // One parameter sets the blend mode of both strokes and fills, as the cap style below
            // sets both ends. ReadScalar answers with the fill mode and the start cap only, so
            // code that sets one half alone makes the getter tell half the story.
            context->strokeBlendMode = enumValue;
            context->fillBlendMode = enumValue;
            break;
        case VG_IMAGE_MODE:
            context->imageMode = enumValue;
            break;
        case VG_STROKE_CAP_STYLE:
            context->startCapStyle = enumValue;
            context->endCapStyle = enumValue;
            break;
        case VG_STROKE_JOIN_STYLE:
            ContextSetJoinStyle(context, enumValue);
            break;
        case VG_PIXEL_LAYOUT:
            context->pixelLayout = enumValue;
            break;
        case VG_CLIP_PATH_FILL_RULE_TVX:
            context->clipPathFillRule = enumValue;
            break;
        default:
            return false;
    }
    return true;
}

// Reads a scalar parameter of a known scalar kind.
ParamValue ReadScalar(const EngineContext* context, uint32_t id) {
    // Starts as integer 0, which is also the answer for an id without a case below. Float
    // parameters have to set isFloat, or the caller would read the integer member and get 0.
    ParamValue value = {false, 0, 0.0f};
    switch (id) {
        case VG_MATRIX_MODE: value.integer = static_cast<int32_t>(context->matrixMode); break;
        case VG_FILL_RULE: value.integer = static_cast<int32_t>(context->fillRule); break;
        case VG_IMAGE_QUALITY: value.integer = static_cast<int32_t>(context->imageQuality); break;
        case VG_RENDERING_QUALITY: value.integer = static_cast<int32_t>(context->renderingQuality); break;
        case VG_BLEND_MODE: value.integer = static_cast<int32_t>(context->fillBlendMode); break;
        case VG_IMAGE_MODE: value.integer = static_cast<int32_t>(context->imageMode); break;
        case VG_STROKE_CAP_STYLE: value.integer = static_cast<int32_t>(context->startCapStyle); break;
        case VG_STROKE_JOIN_STYLE: value.integer = static_cast<int32_t>(context->joinStyle); break;
        case VG_STROKE_DASH_PHASE_RESET: value.integer = static_cast<int32_t>(context->dashPhaseReset); break;
        case VG_MASKING: value.integer = static_cast<int32_t>(context->masking); break;
        case VG_SCISSORING: value.integer = static_cast<int32_t>(context->scissoring); break;
        case VG_PIXEL_LAYOUT: value.integer = static_cast<int32_t>(context->pixelLayout); break;
        case VG_SCREEN_LAYOUT: value.integer = static_cast<int32_t>(context->screenLayout); break;
        case VG_FILTER_FORMAT_LINEAR: value.integer = static_cast<int32_t>(context->filterFormatLinear); break;
        case VG_FILTER_FORMAT_PREMULTIPLIED:
            value.integer = static_cast<int32_t>(context->filterFormatPremultiplied);
            break;
        case VG_FILTER_CHANNEL_MASK: value.integer = static_cast<int32_t>(context->filterChannelMask); break;
        case VG_COLOR_TRANSFORM: value.integer = static_cast<int32_t>(context->colorTransform); break;
        case VG_CLIP_PATH_FILL_RULE_TVX: value.integer = static_cast<int32_t>(context->clipPathFillRule); break;
        case VG_CLIPPING_TVX: value.integer = static_cast<int32_t>(context->clipping); break;
        case VG_MAX_SCISSOR_RECTS: value.integer = context->maxScissorRects; break;
        case VG_MAX_DASH_COUNT: value.integer = context->maxDashCount; break;
        case VG_MAX_KERNEL_SIZE: value.integer = context->maxKernelSize; break;
        case VG_MAX_SEPARABLE_KERNEL_SIZE: value.integer = context->maxSeparableKernelSize; break;
        case VG_MAX_COLOR_RAMP_STOPS: value.integer = context->maxColorRampStops; break;
        case VG_MAX_IMAGE_WIDTH: value.integer = context->maxImageWidth; break;
        case VG_MAX_IMAGE_HEIGHT: value.integer = context->maxImageHeight; break;
        case VG_MAX_IMAGE_PIXELS: value.integer = context->maxImagePixels; break;
        case VG_MAX_IMAGE_BYTES: value.integer = context->maxImageBytes; break;
        case VG_MAX_GAUSSIAN_STD_DEVIATION: value.integer = context->maxGaussianStdDeviation; break;
        // The one limit kept as a float; vgGeti floors and saturates it on the way out through
        // ParamAsInt.
        case VG_MAX_FLOAT:
            value.isFloat = true;
            value.real = context->maxFloat;
            break;
        case VG_STROKE_LINE_WIDTH:
            value.isFloat = true;
            value.real = context->lineWidth;
            break;
        case VG_STROKE_MITER_LIMIT:
            value.isFloat = true;
            value.real = context->miterLimit;
            break;
        case VG_STROKE_DASH_PHASE:
            value.isFloat = true;
            value.real = context->dashPhase;
            break;
        default:
            break;
    }
    return value;
}

// Common path of vgSeti and vgSetf. Without a bound context there is no error word to write, so
// the call returns silently. Vector parameters are refused here whatever the value, while the
// vector entry points do accept scalar parameters with a count of 1.
void SetScalarEntry(VGParamType type, const ParamValue& value) {
    EngineContext* context = BoundContext();
    if (!context) return;
    ParamKind kind = ParamKindOfChecked(type);
    if (kind == PARAM_UNKNOWN || kind == PARAM_VECTOR ||
        !StoreScalar(context, static_cast<uint32_t>(type), kind, value)) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    ContextRecordError(context, VG_NO_ERROR);
}

// Reads the values of vgSetiv / vgSetfv one by one as floats (sanitised) or integers.
struct VectorValues {
    // At most one of the two pointers is set, and a non-null `reals` selects the float reading.
    // When the caller passes a null array with count 0 both are null, so no element may be read
    // before the count has been checked.
    const int32_t* integers;
    const float* reals;
    float RealAt(int32_t i) const {
        return reals ? SanitizeFloat(reals[i]) : static_cast<float>(integers[i]);
    }
    ParamValue ScalarAt(int32_t i) const {
        ParamValue value = {reals != nullptr, reals ? 0 : integers[i], reals ? SanitizeFloat(reals[i]) : 0.0f};
        return value;
    }
};

// Common path of vgSetiv and vgSetfv. The same array arrives twice: untyped in `values` for the
// null and alignment checks, and typed in `read` for fetching elements. Every count is checked
// before the first element is read.
void SetVectorEntry(VGParamType type, int32_t count, const void* values, const VectorValues& read) {
    EngineContext* context = BoundContext();
    if (!context) return;
    // A null array is accepted only with count 0, which is how a caller empties the dash pattern
    // or the scissor list. The pointer is checked before the kind, so a misaligned array is an
    // error even for a read-only limit.
    if (count < 0 || (count > 0 && !values) || (values && !IsAlignedPointer(values, 4))) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    ParamKind kind = ParamKindOfChecked(type);
    uint32_t id = static_cast<uint32_t>(type);
    if (kind == PARAM_UNKNOWN) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    if (kind == PARAM_LIMIT) {  // read-only; any count is accepted
        ContextRecordError(context, VG_NO_ERROR);
        return;
    }
    if (kind != PARAM_VECTOR) {
        // The count is tested first, so element 0 is fetched only when the caller really supplied
        // one value.
        if (count != 1 || !StoreScalar(context, id, kind, read.ScalarAt(0))) {
            ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
            return;
        }
        ContextRecordError(context, VG_NO_ERROR);
        return;
    }
    switch (id) {
        case VG_TILE_FILL_COLOR:
        case VG_CLEAR_COLOR:
        case VG_GLYPH_ORIGIN: {
            // A glyph origin is an x and y pair, the colours have four components. The count must
            // match exactly, as the loop below writes `needed` floats into a fixed field.
            int32_t needed = id == VG_GLYPH_ORIGIN ? 2 : 4;
            if (count != needed) {
                ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
                return;
            }
            float* field = id == VG_TILE_FILL_COLOR ? context->tileFillColor
                           : id == VG_CLEAR_COLOR   ? context->clearColor
                                                    : context->glyphOrigin;
            for (int32_t i = 0; i < needed; ++i) field[i] = read.RealAt(i);
            break;
        }
        case VG_COLOR_TRANSFORM_VALUES:
            if (count != 8) {
                ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
                return;
            }
            // The two setters differ in where they clamp: floats are sanitised and clamped as
            // floats, integers are clamped as integers before the conversion.
            if (read.reals) {
                ContextSetColorTransformFloats(context, read.reals);
            } else {
                ContextSetColorTransformInts(context, read.integers);
            }
            break;
        case VG_SCISSOR_RECTS: {
            // Four values make one rectangle, so 6 values are an error rather than one rectangle
            // and a half. Count 0 passes and empties the list.
            if (count % 4 != 0) {
                ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
                return;
            }
            // Computed in 64 bits so that a large limit times four cannot overflow. Surplus
            // rectangles are dropped without an error: with a limit of 32 the cap is 128, and a
            // count of 132 keeps the first 128 values. The narrowing cast is exact, since the cap
            // is then below `count`.
            int64_t cap = static_cast<int64_t>(context->maxScissorRects) * 4;
            int32_t kept = count > cap ? static_cast<int32_t>(cap) : count;
            bool stored = read.reals ? ContextSetScissorRectsFloats(context, kept, read.reals)
                                     : ContextSetScissorRectsInts(context, kept, read.integers);
            if (!stored) {
                ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
                return;
            }
            break;
        }
        case VG_STROKE_DASH_PATTERN: {
            // As with scissor rectangles, entries beyond the limit are cut off and the call still
            // succeeds.
            int32_t kept = count > context->maxDashCount ? context->maxDashCount : count;
            bool stored = read.reals ? ContextSetDashPatternFloats(context, kept, read.reals)
                                     : ContextSetDashPatternInts(context, kept, read.integers);
            if (!stored) {
                ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
                return;
            }
            break;
        }
        default:
            ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
            return;
    }
    ContextRecordError(context, VG_NO_ERROR);
}

// Writes `value` only when it returns true; vgGeti and vgGetf leave their variable uninitialised
// and must not read it after a false.
bool GetScalarEntry(VGParamType type, ParamValue* value) {
    EngineContext* context = BoundContext();
    if (!context) return false;
    ParamKind kind = ParamKindOfChecked(type);
    if (kind == PARAM_UNKNOWN || kind == PARAM_VECTOR) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return false;
    }
    *value = ReadScalar(context, static_cast<uint32_t>(type));
    ContextRecordError(context, VG_NO_ERROR);
    return true;
}

// Effective colour transform from eight float values: scales clamped to [-127, 127], biases
// to [-1, 1]; then its hash and identity flag.
void ComputeEffectiveColorTransform(EngineContext* context, const float values[8]) {
    // Identity is judged on the clamped values. Both 1 and 0 lie within the limits, so clamping
    // never turns another transform into the identity. For example, a scale of 200 becomes 127 and
    // a bias of -3 becomes -1.
    bool identity = true;
    for (int i = 0; i < 8; ++i) {
        float limit = i < 4 ? 127.0f : 1.0f;
        float v = values[i];
        if (v > limit) v = limit;
        if (v < -limit) v = -limit;
        context->effectiveColorTransform[i] = v;
        identity = identity && v == (i < 4 ? 1.0f : 0.0f);
    }
    // The hash is taken over the bit patterns of the clamped floats, so two transforms that differ
    // only beyond the limits hash alike.
    uint32_t words[8];
    EngineMemcpy(words, context->effectiveColorTransform, sizeof(words));
    context->colorTransformHash = HashWords(words, 8);
    context->colorTransformIdentity = identity ? 1 : 0;
}

// Has to run after every change of halfLineWidth or miterLimit, since both products are derived
// from them. Width 4 with limit 3 gives 2 * 3 = 6 and a square of 36.
void UpdateMiterTerms(EngineContext* context) {
    context->halfWidthMiter = context->halfLineWidth * context->miterLimit;
    context->halfWidthMiterSquared = context->halfWidthMiter * context->halfWidthMiter;
}

// Shared body of the two dash setters; `values` read through `read`.
bool SetDashPattern(EngineContext* context, int32_t count, const VectorValues& read) {
    // The counts and the total are cleared together before anything can return, so an empty
    // pattern or a failed reservation leaves no old dashes behind.
    context->dashPattern.count = 0;
    context->dashEffective.count = 0;
    context->dashTotal = 0.0f;
    if (count <= 0) return true;
    uint32_t n = static_cast<uint32_t>(count);
    // Both arrays are reserved before either is written, so a failure in the second cannot leave a
    // pattern without its effective lengths. The false return carries the failure to the caller,
    // which is why the flags are reset here.
    if (!DynArrayReserve(&context->dashPattern, sizeof(float), n) ||
        !DynArrayReserve(&context->dashEffective, sizeof(float), n)) {
        context->dashPattern.outOfMemory = 0;
        context->dashEffective.outOfMemory = 0;
        return false;
    }
    float* pattern = DynArrayData<float>(&context->dashPattern);
    float* effective = DynArrayData<float>(&context->dashEffective);
    // The pattern keeps every entry, negative ones and an odd last one included; only the
    // effective copy is corrected.
    for (uint32_t i = 0; i < n; ++i) pattern[i] = read.RealAt(static_cast<int32_t>(i));
    context->dashPattern.count = n;
    // Dashes come in pairs of on and off lengths, so an odd last entry is ignored: 5 entries give
    // 4, and a single entry gives none, which ends as a solid stroke.
    uint32_t even = n & ~1u;
    double total = 0.0;
    for (uint32_t i = 0; i < even; ++i) {
        // Negative lengths and -0.0 become +0.0, so the stroker never meets a negative zero
        // (whose bit pattern stepped down would be a NaN).
        float length = pattern[i] > 0.0f ? pattern[i] : 0.0f;
        effective[i] = length;
        total += length;
    }
    context->dashEffective.count = even;
    // Lengths near the float limit may sum beyond it; the total stays finite.
    float sum = total < FLT_MAX ? static_cast<float>(total) : FLT_MAX;
    // Catches patterns whose lengths are all zero or negative, such as 0 and -3. Emptying the
    // effective array and zeroing the total keeps the two in agreement; dashPattern still holds
    // the entries as given.
    if (!(sum > FLT_EPSILON)) {
        // Nothing to dash with: the stroke is drawn solid, as with no pattern at all.
        context->dashEffective.count = 0;
        sum = 0.0f;
    }
    context->dashTotal = sum;
    return true;
}

// Exactly one of the two sources is used, `reals` when it is not null. The values are kept as a
// flat list, four per rectangle; SetVectorEntry has already checked that the count is a multiple
// of four. Float coordinates are floored, so -0.2 becomes -1.
bool SetScissorRects(EngineContext* context, int32_t count, const int32_t* integers, const float* reals) {
    context->scissorRects.count = 0;
    if (count > 0) {
        uint32_t n = static_cast<uint32_t>(count);
        if (!DynArrayReserve(&context->scissorRects, sizeof(int32_t), n)) {
            context->scissorRects.outOfMemory = 0;
            return false;
        }
        int32_t* out = DynArrayData<int32_t>(&context->scissorRects);
        for (uint32_t i = 0; i < n; ++i) out[i] = reals ? FloatToParamInt(reals[i]) : integers[i];
        context->scissorRects.count = n;
    }
    // Raised for an empty list as well, because removing all rectangles is a change too.
    context->scissorRectsChanged = 1;
    return true;
}

// Indexed by id - VG_VENDOR, so the order is fixed by the ids. The fifth entry is null on purpose
// of the lookup, which hands it out as it stands; the adjacent literals after it join into the one
// sixth string.
const char* const kIdentificationStrings[6] = {
    "Tolvanix S.r.l.",
    "KarvaneVG PXR standalone 6.0.2 - OpenVG 1.1.0 for SVG",
    "1.1",
    "VG_TVX_clip_path VG_TVX_filters VG_TVX_mask ",
    nullptr,
    "KV_STANDALONE KV_PXR KV_LITTLE_ENDIAN KV_SVG KV_NO_CACHES KV_MULTI_THREAD KV_CONTEXTS_ID_BITS=5 "
    "KV_SURFACE_MAX_DIMENSION=4096 KV_SURFACE_BYTE_ORDER_ARGB KV_MAX_DIRTY_REGIONS_NUMBER=0 "
    "KV_BEZIER_DEGENERATION_THRESHOLD=0.0001f KV_FLATTENING_DEFAULT_QUALITY=60.0f "
    "KV_MAX_POINTS_TO_FLATTEN_DEGENERATIONS=256 KV_GRADIENTS_LINEAR_RADIAL_TEXTURE_WIDTH_BITS=10 "
    "KV_GRADIENTS_CONICAL_TEXTURE_WIDTH_BITS=6 KV_PATHS_POOL_CAPACITY=32 KV_PAINTS_POOL_CAPACITY=32 "
    "KV_FONT_GLYPH_POOL_CAPACITY=32 KV_DEFAULT_OPENVG_CALLS_BEFORE_MEMORY_RECOVERY=1024 ",
};

}  // namespace

// Turns both shortcuts on or off together. They are plain variables without synchronisation, so
// switch them only while no other thread is setting or reading parameters.
void ContextParamShortcutsSet(bool on) {
    paramKindTableUsed = on;
    paramDirectIntegers = on;
}

int32_t FloatToParamInt(float value) {
    float floored = floorf(SanitizeFloat(value));
    // The bounds are powers of two because a float holds them exactly, which INT32_MAX is not. The
    // largest float below 2^31 is 2147483520 and still fits, and -2^31 itself passes through to
    // the cast. A NaN would slip past both comparisons, so none may leave SanitizeFloat.
    if (floored >= 2147483648.0f) return INT32_MAX;
    if (floored < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(floored);
}

void ContextSetImageQuality(EngineContext* context, uint32_t value) {
    // Reduces a set of quality bits to one, the best bit winning: 3 is stored as faster, and a
    // value with neither the better nor the faster bit as non-antialiased.
    if (value & VG_IMAGE_QUALITY_BETTER) {
        context->imageQuality = VG_IMAGE_QUALITY_BETTER;
    } else if (value & VG_IMAGE_QUALITY_FASTER) {
        context->imageQuality = VG_IMAGE_QUALITY_FASTER;
    } else {
        context->imageQuality = VG_IMAGE_QUALITY_NONANTIALIASED;
    }
}

void ContextSetRenderingQuality(EngineContext* context, uint32_t value) {
    // Stored unchecked: the range test is in EnumAccepts, so a direct caller has to pass a valid
    // quality itself. The same holds for the join style below.
    context->renderingQuality = value;
}

void ContextSetJoinStyle(EngineContext* context, uint32_t value) {
    context->joinStyle = value;
}

// Keeps the width as given, zero and negative values included, and refreshes the half width first
// because UpdateMiterTerms reads it.
void ContextSetLineWidth(EngineContext* context, float width) {
    context->lineWidth = width;
    context->halfLineWidth = width * 0.5f;
    UpdateMiterTerms(context);
}

void ContextSetMiterLimit(EngineContext* context, float limit) {
    // Limits below 1 are raised to 1, and the raised value is what a later vgGetf returns: setting
    // 0.5 reads back as 1.
    context->miterLimit = limit > 1.0f ? limit : 1.0f;
    UpdateMiterTerms(context);
}

void ContextSetDashPhase(EngineContext* context, float phase) {
    context->dashPhase = phase;
}

bool ContextSetDashPatternInts(EngineContext* context, int32_t count, const int32_t* values) {
    return SetDashPattern(context, count, VectorValues{values, nullptr});
}

bool ContextSetDashPatternFloats(EngineContext* context, int32_t count, const float* values) {
    return SetDashPattern(context, count, VectorValues{nullptr, values});
}

bool ContextSetScissorRectsInts(EngineContext* context, int32_t count, const int32_t* values) {
    return SetScissorRects(context, count, values, nullptr);
}

bool ContextSetScissorRectsFloats(EngineContext* context, int32_t count, const float* values) {
    return SetScissorRects(context, count, nullptr, values);
}

// Switching on rebuilds the effective transform from colorTransformValues, which switching off
// leaves alone, so the values last set survive an off and on again. Switching off installs the
// identity with its own fixed hash instead of a computed one.
void ContextSetColorTransform(EngineContext* context, bool on) {
    context->colorTransform = on ? 1u : 0u;
    if (on) {
        ComputeEffectiveColorTransform(context, context->colorTransformValues);
        return;
    }
    static const float kIdentity[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    EngineMemcpy(context->effectiveColorTransform, kIdentity, sizeof(kIdentity));
    context->colorTransformHash = ENGINE_NO_COLOR_TRANSFORM_HASH;
    context->colorTransformIdentity = 1;
}

void ContextSetColorTransformFloats(EngineContext* context, const float values[8]) {
    // The sanitised values are kept unclamped: a scale of 200 stays 200 here while the effective
    // transform gets 127.
    for (int i = 0; i < 8; ++i) context->colorTransformValues[i] = SanitizeFloat(values[i]);
    ComputeEffectiveColorTransform(context, context->colorTransformValues);
}

void ContextSetColorTransformInts(EngineContext* context, const int32_t values[8]) {
    float clamped[8];
    for (int i = 0; i < 8; ++i) {
        context->colorTransformValues[i] = static_cast<float>(values[i]);
        int32_t limit = i < 4 ? 127 : 1;
        // Clamped before the conversion, where the small limits are exact as floats. A scale of
        // -300 becomes -127 and a bias of 5 becomes 1, the same effective values and hash as the
        // float setter gives for these numbers.
        int32_t v = values[i] > limit ? limit : (values[i] < -limit ? -limit : values[i]);
        clamped[i] = static_cast<float>(v);
    }
    ComputeEffectiveColorTransform(context, clamped);
}

extern "C" {

void vgSeti(VGParamType type, VGint value) {
    // A document draw sends the fill rule and the colour transform switch with nearly every
    // element: both go straight to their store (a stored value records no error, and no error
    // is all a successful call records).
    if (paramDirectIntegers) {
        // Only the two valid rules take the short way. Any other value falls through to
        // SetScalarEntry, which records the illegal argument error.
        if (type == VG_FILL_RULE && (value == VG_EVEN_ODD || value == VG_NON_ZERO)) {
            EngineContext* context = BoundContext();
            if (context != nullptr) context->fillRule = static_cast<uint32_t>(value);
            return;
        }
        // Needs no check of the value, since every integer is a valid boolean here: zero is off
        // and the rest is on.
        if (type == VG_COLOR_TRANSFORM) {
            EngineContext* context = BoundContext();
            if (context != nullptr) ContextSetColorTransform(context, value != 0);
            return;
        }
    }
    SetScalarEntry(type, ParamValue{false, value, 0.0f});
}

void vgSetf(VGParamType type, VGfloat value) {
    SetScalarEntry(type, ParamValue{true, 0, SanitizeFloat(value)});
}

void vgSetiv(VGParamType type, VGint count, const VGint* values) {
    SetVectorEntry(type, count, values, VectorValues{values, nullptr});
}

void vgSetfv(VGParamType type, VGint count, const VGfloat* values) {
    SetVectorEntry(type, count, values, VectorValues{nullptr, values});
}

// A failed read returns 0, which a caller can tell from a real 0 only through vgGetError. Float
// parameters are floored, so a line width of 2.7 reads as 2.
VGint vgGeti(VGParamType type) {
    ParamValue value;
    if (!GetScalarEntry(type, &value)) return 0;
    return ParamAsInt(value);
}

VGfloat vgGetf(VGParamType type) {
    ParamValue value;
    if (!GetScalarEntry(type, &value)) return 0.0f;
    return ParamAsFloat(value);
}

// Reading the error also clears it, so a second call in a row returns VG_NO_ERROR and the next
// failure can be recorded. Without a context there is nothing to clear, and the answer stays
// VG_NO_CONTEXT_ERROR.
VGErrorCode vgGetError(void) {
    EngineContext* context = BoundContext();
    if (!context) return VG_NO_CONTEXT_ERROR;
    VGErrorCode code = static_cast<VGErrorCode>(context->error);
    context->error = VG_NO_ERROR;
    return code;
}

// Needs no bound context and leaves the error word alone, even for an unknown id, which gives
// null. The returned strings are static, so the caller must not free them.
const VGubyte* vgGetString(VGStringID name) {
    uint32_t id = static_cast<uint32_t>(name);
    if (id < VG_VENDOR || id > VG_VENDOR + 5) return nullptr;
    return reinterpret_cast<const VGubyte*>(kIdentificationStrings[id - VG_VENDOR]);
}

void vgClear(VGint x, VGint y, VGint width, VGint height) {
    EngineContext* context;
    DrawingSurface* surface;
    // Clearing needs both a context and a surface; without the pair nothing is drawn.
    if (!BoundPair(&context, &surface)) return;
    // Only the size is checked here; x and y, negative ones included, go on to ClearSurfaceRect as
    // they are.
    if (width < 1 || height < 1) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    if (!ClearSurfaceRect(context, surface, x, y, width, height)) {
        // The clear is not tried again after the recovery: the call still ends in an out of memory
        // error.
        RecoverMemory(context, true);
        ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
        return;
    }
    ContextRecordError(context, VG_NO_ERROR);
}

}  // extern "C"
