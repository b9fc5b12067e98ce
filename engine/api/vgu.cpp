// The VGU utilities that append simple shapes. Values are converted to the path's datatype and
// appended without the path's scale and bias, so they are stored as given.
#include <float.h>
#include <math.h>
#include <string.h>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/engine_globals.h"
#include "engine/core/objects.h"
#include "engine/core/path_data.h"
#include "engine/core/path_object.h"

// Rounded half away from zero and saturated to 32 bits; narrower datatypes keep the low bits.
static int32_t RoundToInt32(float value) {
    // NaN becomes 0 here, and infinities become finite before rounding, so the comparisons below
    // see only real numbers.
    float rounded = roundf(SanitizeFloat(value));
    // 2147483648.0f is 2^31, the first float too large for int32_t; INT32_MAX itself has no exact
    // float form. -2^31 does fit, so the lower test is strict. Both tests must precede the cast,
    // which is undefined for values out of range.
    if (rounded >= 2147483648.0f) return INT32_MAX;
    if (rounded < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

// Writes `count` values in the datatype's width to `out`.
static void ConvertValues(void* out, uint32_t datatype, const float* values, uint32_t count) {
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (uint32_t i = 0; i < count; ++i) {
        switch (datatype) {
            case VG_PATH_DATATYPE_S_8: {
                // Going through uint32_t makes the truncation well defined for negative values:
                // 300 keeps 44, and 200 keeps the byte 0xC8, which reads back as -56.
                uint8_t low = static_cast<uint8_t>(static_cast<uint32_t>(RoundToInt32(values[i])) & 0xFFu);
                bytes[i] = low;
                break;
            }
            case VG_PATH_DATATYPE_S_16: {
                uint16_t low = static_cast<uint16_t>(static_cast<uint32_t>(RoundToInt32(values[i])) & 0xFFFFu);
                memcpy(bytes + 2 * i, &low, sizeof(low));
                break;
            }
            case VG_PATH_DATATYPE_S_32: {
                int32_t value = RoundToInt32(values[i]);
                memcpy(bytes + 4 * i, &value, sizeof(value));
                break;
            }
            // Float paths take the value as it is, so callers must sanitise it first; the integer
            // cases also sanitise inside RoundToInt32.
            default: {
                float value = values[i];
                memcpy(bytes + 4 * i, &value, sizeof(value));
                break;
            }
        }
    }
}

// Shared front of the VGU functions: the bound context and a path that may be appended to.
static VGUErrorCode PrepareVguPath(VGPath handle, EngineContext** context, PathObject** path) {
    DrawingSurface* surface;
    // With no bound pair the result is VGU_NO_ERROR with a null path. Callers therefore test the
    // result first and then the pointer, and return without appending anything.
    if (!BoundPair(context, &surface)) {
        *path = nullptr;
        return VGU_NO_ERROR;
    }
    // The type check has to come before PathFromHandle, and on this return *path is left unset.
    if (HandleType(*context, handle) != OBJECT_TYPE_PATH) return VGU_BAD_HANDLE_ERROR;
    *path = PathFromHandle(*context, handle);
    PathNoteChange(*context, *path);
    if (((*path)->capabilities & VG_PATH_CAPABILITY_APPEND_TO) == 0) return VGU_PATH_CAPABILITY_ERROR;
    return VGU_NO_ERROR;
}

// Converts a handful of values on the stack and appends them.
static VGUErrorCode AppendSmallShape(PathObject* path, uint32_t commandCount, const uint8_t* commands,
                                     const float* values, uint32_t valueCount) {
    // One 32-bit word per value is enough for the widest datatype ConvertValues writes; narrower
    // values are packed at the front. valueCount must not exceed SEGMENT_MAX_COORDS.
    uint32_t converted[SEGMENT_MAX_COORDS];
    ConvertValues(converted, path->datatype, values, valueCount);
    if (!PathAppendData(path, commandCount, commands, converted, path->datatype, false)) {
        return VGU_OUT_OF_MEMORY_ERROR;
    }
    return VGU_NO_ERROR;
}

extern "C" VGUErrorCode vguLine(VGPath handle, VGfloat x0, VGfloat y0, VGfloat x1, VGfloat y1) {
    EngineContext* context;
    PathObject* path;
    VGUErrorCode result = PrepareVguPath(handle, &context, &path);
    if (result != VGU_NO_ERROR || path == nullptr) return result;
    static const uint8_t kCommands[2] = {VG_MOVE_TO_ABS, VG_LINE_TO_ABS};
    const float values[4] = {SanitizeFloat(x0), SanitizeFloat(y0), SanitizeFloat(x1), SanitizeFloat(y1)};
    // On an 8-bit path, a line from (0, 0) to (1.5, -2.5) is stored as 0, 0, 2, -3.
    return AppendSmallShape(path, 2, kCommands, values, 4);
}

extern "C" VGUErrorCode vguPolygon(VGPath handle, const VGfloat* points, VGint count, VGboolean closed) {
    EngineContext* context;
    PathObject* path;
    VGUErrorCode result = PrepareVguPath(handle, &context, &path);
    if (result != VGU_NO_ERROR || path == nullptr) return result;
    // Handle and capability errors take precedence over argument errors, because the path is
    // resolved first.
    if (points == nullptr || count <= 0 || !IsAlignedPointer(points, 4)) return VGU_ILLEGAL_ARGUMENT_ERROR;

    // The sizes are computed in 64 bits because a large count times two coordinates times the
    // width can pass 32 bits. A closed triangle needs 4 commands and 6 values, which is 12 bytes
    // at a width of 2.
    uint64_t commandCount = static_cast<uint64_t>(count) + (closed ? 1u : 0u);
    uint64_t valueCount = static_cast<uint64_t>(count) * 2u;
    uint64_t valueBytes = valueCount * CoordWidthTable[path->datatype];
    // Past this test, the casts of both counts to uint32_t lose nothing.
    if (commandCount > UINT32_MAX || valueBytes > UINT32_MAX) return VGU_OUT_OF_MEMORY_ERROR;
    // The scratch arrays belong to the context and serve here as plain buffers: space is reserved,
    // but their counts are not updated.
    DynArray* scratchCommands = &context->pathScratch[PATH_SCRATCH_COMMANDS];
    // The scratch entries for coordinates must follow the order of the datatype values, starting
    // at PATH_SCRATCH_S8, for this index to pick the right array.
    DynArray* scratchValues = &context->pathScratch[PATH_SCRATCH_S8 + path->datatype];
    if (!DynArrayReserve(scratchCommands, sizeof(uint8_t), static_cast<uint32_t>(commandCount)) ||
        !DynArrayReserve(scratchValues, CoordWidthTable[path->datatype], static_cast<uint32_t>(valueCount))) {
        // Either reservation may have failed, so both flags are cleared; a flag left set would
        // look like a failure to the next user of the array.
        scratchCommands->outOfMemory = 0;
        scratchValues->outOfMemory = 0;
        return VGU_OUT_OF_MEMORY_ERROR;
    }
    uint8_t* commands = DynArrayData<uint8_t>(scratchCommands);
    commands[0] = VG_MOVE_TO_ABS;
    for (VGint i = 1; i < count; ++i) commands[i] = VG_LINE_TO_ABS;
    // Index count is one past the last point's command; the slot exists only because commandCount
    // includes the extra one when closed is set.
    if (closed) commands[count] = VG_CLOSE_PATH;
    uint8_t* values = DynArrayData<uint8_t>(scratchValues);
    uint32_t width = CoordWidthTable[path->datatype];
    for (uint64_t i = 0; i < valueCount; ++i) {
        // Caller floats are sanitised like every float entering the engine.
        float value = SanitizeFloat(points[i]);
        // ConvertValues gets one value at a time, so its own index stays 0 and the offset i *
        // width does the stepping. The table's width must match the width ConvertValues writes.
        ConvertValues(values + i * width, path->datatype, &value, 1);
    }
    if (!PathAppendData(path, static_cast<uint32_t>(commandCount), commands, values, path->datatype, false)) {
        return VGU_OUT_OF_MEMORY_ERROR;
    }
    return VGU_NO_ERROR;
}

extern "C" VGUErrorCode vguRect(VGPath handle, VGfloat x, VGfloat y, VGfloat width, VGfloat height) {
    EngineContext* context;
    PathObject* path;
    VGUErrorCode result = PrepareVguPath(handle, &context, &path);
    if (result != VGU_NO_ERROR || path == nullptr) return result;
    width = SanitizeFloat(width);
    if (isnan(height)) return VGU_ILLEGAL_ARGUMENT_ERROR;
    height = SanitizeFloat(height);
    // A NaN width has already become 0 and is refused here together with zero and negative sizes.
    if (!(width > 0.0f && height > 0.0f)) return VGU_ILLEGAL_ARGUMENT_ERROR;
    x = SanitizeFloat(x);
    y = SanitizeFloat(y);
    static const uint8_t kCommands[5] = {VG_MOVE_TO_ABS, VG_HLINE_TO_ABS, VG_VLINE_TO_ABS, VG_HLINE_TO_ABS,
                                         VG_CLOSE_PATH};
    // Horizontal and vertical lines take one coordinate each, hence five values. x 1, y 2, width
    // 3, height 4 gives 1, 2, 4, 6, 1: start at (1, 2), go to x 4, to y 6, back to x 1, then
    // close.
    const float values[5] = {x, y, x + width, y + height, x};
    return AppendSmallShape(path, 5, kCommands, values, 5);
}
