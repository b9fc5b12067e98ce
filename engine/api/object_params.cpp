// Object parameters: vgSetParameteri, vgSetParameterfv and vgGetParameteri for paints, with the
// read-only path, image and font parameters.
#include "engine/api/context_params.h"
#include "engine/base/engine_utils.h"
#include "engine/core/engine_globals.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "engine/core/paint.h"
#include "engine/core/path_object.h"

namespace {

// Tells whether an id is a known read-only parameter of a non-paint object. The setters accept a
// write to such an id silently and store nothing, while an unknown id is an error. Types other
// than path and image fall through to the font test.
bool IsReadOnlyId(uint32_t type, VGint id) {
    if (type == OBJECT_TYPE_PATH) return id >= VG_PATH_FORMAT && id <= VG_PATH_NUM_COORDS;
    if (type == OBJECT_TYPE_IMAGE) return id >= VG_IMAGE_FORMAT && id <= VG_IMAGE_HEIGHT;
    return id == VG_FONT_NUM_GLYPHS;
}

// Callers need this test before SetScalarPaintParameter, whose default case takes any other id for
// the premultiplied flag.
bool IsScalarPaintId(VGint id) {
    return id == VG_PAINT_TYPE || id == VG_PAINT_COLOR_RAMP_SPREAD_MODE || id == VG_PAINT_PATTERN_TILING_MODE ||
           id == VG_PAINT_COLOR_RAMP_PREMULTIPLIED;
}

// Stores one scalar paint parameter; false when the value is out of range.
bool SetScalarPaintParameter(PaintObject* paint, VGint id, VGint value) {
    switch (id) {
        case VG_PAINT_TYPE:
            // Each range relies on consecutive enum values and is checked before the cast, so a
            // negative value is refused instead of becoming a huge unsigned one.
            if (value < VG_PAINT_TYPE_COLOR || value > VG_PAINT_TYPE_PATTERN) return false;
            PaintSetType(paint, (uint32_t)value);
            return true;
        case VG_PAINT_COLOR_RAMP_SPREAD_MODE:
            if (value < VG_COLOR_RAMP_SPREAD_PAD || value > VG_COLOR_RAMP_SPREAD_REFLECT) return false;
            PaintSetSpreadMode(paint, (uint32_t)value);
            return true;
        case VG_PAINT_PATTERN_TILING_MODE:
            if (value < VG_TILE_FILL || value > VG_TILE_REFLECT) return false;
            PaintSetTilingMode(paint, (uint32_t)value);
            return true;
        default:
            // A boolean has no range to fail: 0 is off and any other value is on.
            PaintSetRampPremultiplied(paint, value != 0);
            return true;
    }
}

}  // namespace

extern "C" {

void vgSetParameteri(VGHandle object, VGint paramType, VGint value) {
    EngineContext* context = BoundContext();
    if (context == nullptr) return;
    uint32_t type = HandleType(context, object);
    if (type == 0) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return;
    }
    if (type == OBJECT_TYPE_PAINT) {
        // The id is tested first, so a vector parameter such as VG_PAINT_COLOR is refused here
        // without touching the paint; it has to go through vgSetParameterfv.
        if (!IsScalarPaintId(paramType) ||
            !SetScalarPaintParameter(PaintFromHandle(context, object), paramType, value))
            ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    // A write to a read-only parameter changes nothing and records no error.
    if (!IsReadOnlyId(type, paramType)) ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
}

void vgSetParameterfv(VGHandle object, VGint paramType, VGint count, const VGfloat* values) {
    EngineContext* context = BoundContext();
    if (context == nullptr) return;
    // With a count of 0 the pointer may be null, but one that is given must still be aligned for
    // floats.
    if (count < 0 || (count > 0 && !IsAlignedPointer(values, 4)) || (values != nullptr && !IsAlignedPointer(values, 4))) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    uint32_t type = HandleType(context, object);
    if (type == 0) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return;
    }
    if (type != OBJECT_TYPE_PAINT) {
        // Even an ignored write must have the right shape: a read-only parameter is a single
        // value, so a count of 2 is an error.
        if (!IsReadOnlyId(type, paramType) || count != 1) ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    // The paint ids are consecutive, so after this check and the scalar branch, the default case
    // of the switch below can only be the ramp stops.
    if (paramType < VG_PAINT_TYPE || paramType > VG_PAINT_COLOR_RAMP_PREMULTIPLIED) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    PaintObject* paint = PaintFromHandle(context, object);
    if (IsScalarPaintId(paramType)) {
        // The count is tested before values[0] is read, so an empty list is not dereferenced. The
        // float is floored: 1.9 counts as 1.
        if (count != 1 || !SetScalarPaintParameter(paint, paramType, FloatToParamInt(values[0])))
            ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    // In these cases break means a wrong count and leads to the error at the end, while return
    // means the parameter was handled.
    switch (paramType) {
        case VG_PAINT_COLOR:
            if (count != 4) break;
            PaintSetColor(paint, values);
            return;
        case VG_PAINT_LINEAR_GRADIENT: {
            if (count != 4) break;
            float p0[2] = {SanitizeFloat(values[0]), SanitizeFloat(values[1])};
            float p1[2] = {SanitizeFloat(values[2]), SanitizeFloat(values[3])};
            PaintSetLinearGradient(paint, p0, p1);
            return;
        }
        case VG_PAINT_RADIAL_GRADIENT: {
            if (count != 5) break;
            float centre[2] = {SanitizeFloat(values[0]), SanitizeFloat(values[1])};
            float focus[2] = {SanitizeFloat(values[2]), SanitizeFloat(values[3])};
            PaintSetRadialGradient(paint, centre, focus, SanitizeFloat(values[4]));
            return;
        }
        default:  // VG_PAINT_COLOR_RAMP_STOPS
            // The list has to consist of whole stops. A count of 0 passes and hands over an empty
            // list.
            if (count % PAINT_STOP_FLOATS != 0) break;
            // The stop list is the one paint value here that varies in size. The pool is told of
            // the change before the list is replaced, even if the replacement then fails.
            ObjectPoolNoteChange(&context->objects->paintPool);
            if (!PaintSetRampStops(paint, values, (uint32_t)count / PAINT_STOP_FLOATS))
                ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
            return;
    }
    ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
}

// Errors return 0, which is also a legal value for some parameters, so a caller can tell the two
// apart only by the recorded error.
VGint vgGetParameteri(VGHandle object, VGint paramType) {
    EngineContext* context = BoundContext();
    if (context == nullptr) return 0;
    uint32_t type = HandleType(context, object);
    if (type == 0) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return 0;
    }
    if (type == OBJECT_TYPE_PAINT) {
        const PaintObject* paint = PaintFromHandle(context, object);
        switch (paramType) {
            case VG_PAINT_TYPE: return (VGint)paint->paintType;
            case VG_PAINT_COLOR_RAMP_SPREAD_MODE: return (VGint)paint->spreadMode;
            case VG_PAINT_PATTERN_TILING_MODE: return (VGint)paint->tilingMode;
            case VG_PAINT_COLOR_RAMP_PREMULTIPLIED: return (VGint)paint->rampPremultiplied;
            default: break;
        }
    } else if (type == OBJECT_TYPE_IMAGE) {
        const ImageObject* image = static_cast<const ImageObject*>(HandleObject(context, object));
        switch (paramType) {
            case VG_IMAGE_FORMAT: return (VGint)image->format;
            case VG_IMAGE_WIDTH: return image->width;
            case VG_IMAGE_HEIGHT: return image->height;
            default: break;
        }
    } else if (type == OBJECT_TYPE_PATH) {
        const PathObject* path = static_cast<const PathObject*>(HandleObject(context, object));
        switch (paramType) {
            case VG_PATH_FORMAT: return (VGint)path->validity;
            case VG_PATH_DATATYPE: return (VGint)path->datatype;
            // Scale and bias are floats read through the integer rule: 0.5 reads as 0 and -0.5 as
            // -1.
            case VG_PATH_SCALE: return FloatToParamInt(path->scale);
            case VG_PATH_BIAS: return FloatToParamInt(path->bias);
            case VG_PATH_NUM_SEGMENTS: return (VGint)path->segments.count;
            case VG_PATH_NUM_COORDS: return (VGint)PathCoordCount(path);
            default: break;
        }
    } else if (paramType == VG_FONT_NUM_GLYPHS) {
        return 0;  // fonts and mask layers are never created by this engine
    }
    ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
    return 0;
}

}  // extern "C"
