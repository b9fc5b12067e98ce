// The OpenVG path entry points: creation, destruction, capabilities, appending, transforming,
// measuring, bounds and drawing.
#include <math.h>
#include <string.h>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/engine_globals.h"
#include "engine/core/objects.h"
#include "engine/core/path_data.h"
#include "engine/core/path_flatten.h"
#include "engine/core/path_object.h"
#include "engine/geometry/elliptical_arc.h"
#include "engine/raster/draw_setup.h"

// Path data carries an arc's rotation in degrees while the arc helpers take radians. These are pi
// / 180 and 180 / pi, so 90 degrees becomes about 1.5708.
#define DEGREES_TO_RADIANS 0.017453292f
#define RADIANS_TO_DEGREES 57.29578f

// The path behind a handle, or null (VG_BAD_HANDLE_ERROR recorded) when it names none.
static PathObject* LookupPathToDraw(EngineContext* context, VGPath handle) {
    // A destroyed path fails this test, since vgDestroyPath clears the type in its record.
    if (HandleType(context, handle) != OBJECT_TYPE_PATH) {
        ContextRecordError(context, VG_BAD_HANDLE_ERROR);
        return nullptr;
    }
    return PathFromHandle(context, handle);
}

// Every path call but the draw may resize the path's arrays, so it marks the path for memory
// recovery; a draw marks it only when it rebuilds a cache.
static PathObject* LookupPath(EngineContext* context, VGPath handle) {
    PathObject* path = LookupPathToDraw(context, handle);
    if (path != nullptr) PathNoteChange(context, path);
    return path;
}

// Outputs are caller memory of any alignment in the error cases, so they are written bytewise.
static void StoreFloat(VGfloat* out, float value) {
    // A null output is skipped, so callers can pass each output on without testing it.
    if (out != nullptr) memcpy(out, &value, sizeof(value));
}

// Checks a segment range against the path's count without 32-bit overflow.
static bool SegmentRangeValid(const PathObject* path, VGint startSegment, VGint numSegments) {
    // With 10 segments, start 8 and count 2 pass, while count 3 gives 11 and fails. Start 5 with
    // count 2147483647 gives 2147483652, which would not fit 32 bits but is refused correctly
    // here. An empty path has no valid range.
    int64_t total = PathSegmentCount(path);
    if (startSegment < 0 || numSegments <= 0) return false;
    if (startSegment >= total) return false;
    return static_cast<int64_t>(startSegment) + static_cast<int64_t>(numSegments) <= total;
}

// ---- Creation and destruction ----------------------------------------------------------------

extern "C" VGPath vgCreatePath(VGint pathFormat, VGPathDatatype datatype, VGfloat scale, VGfloat bias,
                               VGint segmentCapacityHint, VGint coordCapacityHint, VGbitfield capabilities) {
    EngineContext* context;
    DrawingSurface* surface;
    if (!BoundPair(&context, &surface)) return VG_INVALID_HANDLE;
    if (pathFormat != VG_PATH_FORMAT_STANDARD) {
        ContextRecordError(context, VG_UNSUPPORTED_PATH_FORMAT_ERROR);
        return VG_INVALID_HANDLE;
    }
    // The datatypes are 0 to 3. The unsigned cast turns a negative value into a large one, so one
    // comparison covers both ends.
    if (static_cast<uint32_t>(datatype) >= 4u) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return VG_INVALID_HANDLE;
    }
    scale = SanitizeFloat(scale);
    bias = SanitizeFloat(bias);
    // Tested after sanitising, so a scale that only becomes 0 there is refused as well. A scale of
    // 0 would collapse every coordinate to the bias.
    if (scale == 0.0f) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return VG_INVALID_HANDLE;
    }
    PathObject* path = nullptr;
    uint32_t handle = 0;
    if (!PathObjectAllocate(&path, &handle, static_cast<uint32_t>(datatype), segmentCapacityHint, coordCapacityHint,
                            capabilities, context, scale, bias)) {
        RecoverMemory(context, true);
        if (!PathObjectAllocate(&path, &handle, static_cast<uint32_t>(datatype), segmentCapacityHint,
                                coordCapacityHint, capabilities, context, scale, bias)) {
            ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
            return VG_INVALID_HANDLE;
        }
    }
    CountApiCall(context);
    return handle;
}

extern "C" void vgDestroyPath(VGPath handle) {
    EngineContext* context;
    DrawingSurface* surface;
    if (!BoundPair(&context, &surface)) return;
    PathObject* path = LookupPath(context, handle);
    if (path == nullptr) return;
    // The count drops first and is compared with 0 at the end: a path with another holder keeps
    // its record, while its handle already fails every later lookup.
    if (path->header.refCount > 0) path->header.refCount--;
    // Invalid at once, even while the record lives on.
    path->header.type = OBJECT_TYPE_NONE;
    path->validity = PATH_VALIDITY_DESTROYED;
    path->scale = 0.0f;
    path->bias = 0.0f;
    if (path->header.refCount == 0) PathObjectRelease(context, path);
    CountApiCall(context);
}

extern "C" void vgRemovePathCapabilities(VGPath handle, VGbitfield capabilities) {
    EngineContext* context;
    DrawingSurface* surface;
    if (!BoundPair(&context, &surface)) return;
    PathObject* path = LookupPath(context, handle);
    if (path == nullptr) return;
    // Bits outside the mask are ignored, and bits are only cleared, so a removed capability cannot
    // come back through this call.
    path->capabilities &= ~(capabilities & PATH_CAPABILITY_MASK);
    // Once none of the capabilities that need the raw data is left, both arrays can give their
    // memory back. The counts go to 0 first, so the shrink has no elements to keep.
    if ((path->capabilities & PATH_DATA_CAPABILITIES) == 0) {
        // The raw data is no longer reachable; segments, numCoords and caches stay.
        path->commands.count = 0;
        path->coordinates.count = 0;
        DynArrayShrink(&path->commands, sizeof(uint8_t), 1);
        DynArrayShrink(&path->coordinates, sizeof(float), 1);
    }
}

// ---- Appending and transforming ----------------------------------------------------------------

extern "C" void vgAppendPathData(VGPath dstPath, VGint numSegments, const VGubyte* pathSegments,
                                 const void* pathData) {
    EngineContext* context;
    DrawingSurface* surface;
    if (!BoundPair(&context, &surface)) return;
    PathObject* path = LookupPath(context, dstPath);
    if (path == nullptr) return;
    if ((path->capabilities & VG_PATH_CAPABILITY_APPEND_TO) == 0) {
        ContextRecordError(context, VG_PATH_CAPABILITY_ERROR);
        return;
    }
    if (numSegments <= 0 || pathSegments == nullptr || pathData == nullptr) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    // The caller's data is in the path's own datatype, so the required alignment is that type's
    // width.
    uint32_t alignment = CoordWidthTable[path->datatype];
    if (!IsAlignedPointer(pathData, alignment)) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    // Every command is checked before the first is appended, so one bad byte leaves the path as it
    // was.
    for (VGint i = 0; i < numSegments; ++i) {
        if (pathSegments[i] > SEGMENT_COMMAND_MAX) {
            ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
            return;
        }
    }
    uint32_t count = static_cast<uint32_t>(numSegments);
    if (PathAppendData(path, count, pathSegments, pathData, path->datatype, true)) return;
    RecoverMemory(context, true);
    path = PathFromHandle(context, dstPath);  // recovery may have moved the record
    // Marked once more, because the second attempt may resize the arrays after recovery has run.
    PathNoteChange(context, path);
    if (!PathAppendData(path, count, pathSegments, pathData, path->datatype, true)) {
        ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
    }
}

// Maps one point by the first two rows of m. With a scale of 2 and a shift of 10, an absolute x of
// 3 gives 16 but a relative one gives 6, because an offset must not be shifted.
static void MapPoint(float* out, const float m[9], float x, float y, bool linearOnly) {
    out[0] = m[0] * x + m[1] * y + (linearOnly ? 0.0f : m[2]);
    out[1] = m[3] * x + m[4] * y + (linearOnly ? 0.0f : m[5]);
}

// Appends to dst a copy of src mapped by the path-user-to-surface matrix; relative values are
// offsets and take its linear part only. False when memory ran out (dst unchanged).
static bool TransformPathData(PathObject* dst, PathObject* src, EngineContext* context) {
    uint32_t commandCount = src->commands.count;
    if (commandCount == 0) return true;
    // Room is sized for the worst case per command, not from the source's value count, because the
    // output can be longer: a horizontal line has 1 value going in and 2 coming out. The product
    // is formed in 64 bits, and one beyond 32 bits is treated as a lack of memory.
    uint64_t valueCapacity = static_cast<uint64_t>(commandCount) * SEGMENT_MAX_COORDS;
    if (valueCapacity > UINT32_MAX) return false;
    DynArray* scratchCommands = &context->pathScratch[PATH_SCRATCH_COMMANDS];
    DynArray* scratchValues = &context->pathScratch[PATH_SCRATCH_F32];
    if (!DynArrayReserve(scratchCommands, sizeof(uint8_t), commandCount) ||
        !DynArrayReserve(scratchValues, sizeof(float), static_cast<uint32_t>(valueCapacity))) {
        // The scratch arrays belong to the context and are used again, so the failure must not
        // stay recorded in them.
        scratchCommands->outOfMemory = 0;
        scratchValues->outOfMemory = 0;
        return false;
    }
    // Taken by its mode and not through currentMatrix, so the matrix mode in force does not
    // matter.
    const float* m = context->matrices[VG_MATRIX_PATH_USER_TO_SURFACE - VG_MATRIX_PATH_USER_TO_SURFACE];
    // The source is read through copies so that dst may be src.
    const uint8_t* commands = DynArrayData<uint8_t>(&src->commands);
    const float* coords = DynArrayData<float>(&src->coordinates);
    uint32_t coordTotal = src->coordinates.count;
    uint8_t* outCommands = DynArrayData<uint8_t>(scratchCommands);
    float* outValues = DynArrayData<float>(scratchValues);
    uint32_t written = 0;
    uint32_t valueCount = 0;
    uint32_t coordIndex = 0;
    // Both points stay in the source's coordinates and are never mapped. The current point
    // completes absolute horizontal and vertical lines and gives arcs their start; the subpath
    // start restores it after a close.
    float cur[2] = {0.0f, 0.0f};
    float subpathStart[2] = {0.0f, 0.0f};

    for (uint32_t i = 0; i < commandCount; ++i) {
        uint8_t byte = commands[i];
        // Bit 0 is the relative flag and the four bits above it are the command: a relative line,
        // 5, splits into VG_LINE_TO (4) and 1.
        uint32_t command = byte & 0x1E;
        bool relative = (byte & VG_RELATIVE) != 0;
        uint32_t n = SegmentCoordCount(byte);
        if (coordIndex + n > coordTotal) break;  // never for data built by PathAppendData
        const float* c = coords + coordIndex;
        coordIndex += n;
        float* out = outValues + valueCount;
        switch (command) {
            // A close has no values, but it moves the current point back to where the subpath
            // began, and a following absolute horizontal line takes its y from there.
            case VG_CLOSE_PATH:
                outCommands[written++] = byte;
                cur[0] = subpathStart[0];
                cur[1] = subpathStart[1];
                break;
            case VG_MOVE_TO:
            case VG_LINE_TO:
            case VG_SQUAD_TO:
            case VG_QUAD_TO:
            case VG_SCUBIC_TO:
            case VG_CUBIC_TO: {
                // The command byte can be kept because an affine map turns a curve into one of the
                // same kind. Smooth curves hold as well: their implied control point is a
                // reflection, which such a map preserves.
                for (uint32_t k = 0; k < n; k += 2) MapPoint(out + k, m, c[k], c[k + 1], relative);
                outCommands[written++] = byte;
                valueCount += n;
                // Only the last pair moves the current point; any pairs before it are control
                // points.
                if (relative) {
                    cur[0] += c[n - 2];
                    cur[1] += c[n - 1];
                } else {
                    cur[0] = c[n - 2];
                    cur[1] = c[n - 1];
                }
                if (command == VG_MOVE_TO) {
                    subpathStart[0] = cur[0];
                    subpathStart[1] = cur[1];
                }
                break;
            }
            // A quarter turn makes a horizontal line vertical, so both kinds go out as general
            // lines with two values. The missing coordinate is 0 for an offset and the current one
            // otherwise: at (4, 7) an absolute horizontal line to 10 becomes (10, 7).
            case VG_HLINE_TO:
            case VG_VLINE_TO: {
                float x;
                float y;
                if (relative) {
                    x = command == VG_HLINE_TO ? c[0] : 0.0f;
                    y = command == VG_HLINE_TO ? 0.0f : c[0];
                } else {
                    x = command == VG_HLINE_TO ? c[0] : cur[0];
                    y = command == VG_HLINE_TO ? cur[1] : c[0];
                }
                MapPoint(out, m, x, y, relative);
                // The relative flag is carried over: a relative horizontal line, 7, becomes a
                // relative line, 5.
                outCommands[written++] = static_cast<uint8_t>(VG_LINE_TO | (byte & VG_RELATIVE));
                valueCount += 2;
                if (relative) {
                    cur[0] += x;
                    cur[1] += y;
                } else {
                    cur[0] = x;
                    cur[1] = y;
                }
                break;
            }
            default: {  // the four arcs
                bool large = command == VG_LCCWARC_TO || command == VG_LCWARC_TO;
                bool ccw = command == VG_SCCWARC_TO || command == VG_LCCWARC_TO;
                // end is absolute and serves the current point alone. The arc is built on from and
                // to, where a relative arc starts at (0, 0) and ends at its offset.
                float end[2] = {relative ? cur[0] + c[3] : c[3], relative ? cur[1] + c[4] : c[4]};
                float from[2] = {relative ? 0.0f : cur[0], relative ? 0.0f : cur[1]};
                float to[2] = {c[3], c[4]};
                ArcRecord arc;
                ArcFromEndpoints(&arc, from, to, large, ccw, fabsf(c[0]), fabsf(c[1]), c[2] * DEGREES_TO_RADIANS);
                // A relative arc is mapped without the translation, as its points are offsets.
                float linear[9] = {m[0], m[1], 0.0f, m[3], m[4], 0.0f, 0.0f, 0.0f, 1.0f};
                float affine[9] = {m[0], m[1], m[2], m[3], m[4], m[5], 0.0f, 0.0f, 1.0f};
                ArcRecord mapped;
                ArcTransform(&mapped, relative ? linear : affine, &arc);
                // The direction is read back from the mapped arc, since a mirroring matrix turns
                // counter-clockwise into clockwise. The large flag is kept, because an affine map
                // preserves the share of the ellipse that an arc covers.
                bool mappedCcw = mapped.ccw != 0;
                uint32_t newCommand = large ? (mappedCcw ? VG_LCCWARC_TO : VG_LCWARC_TO)
                                            : (mappedCcw ? VG_SCCWARC_TO : VG_SCWARC_TO);
                outCommands[written++] = static_cast<uint8_t>(newCommand | (byte & VG_RELATIVE));
                out[0] = mapped.rx;
                out[1] = mapped.ry;
                out[2] = mapped.rotation * RADIANS_TO_DEGREES;
                if (arc.rx <= KV_ARC_DEGENERATE_RADIUS && arc.ry <= KV_ARC_DEGENERATE_RADIUS) {
                    // A point arc keeps no end point of its own; the command must still move
                    // the current point to the mapped end, or every later relative command
                    // would shift.
                    MapPoint(out + 3, m, c[3], c[4], relative);
                } else {
                    // The end point is computed from the mapped arc itself, so it agrees with the
                    // radii and rotation just written.
                    float point[2];
                    ArcPointAtAngle(point, &mapped, mapped.endAngle);
                    out[3] = point[0];
                    out[4] = point[1];
                }
                valueCount += 5;
                cur[0] = end[0];
                cur[1] = end[1];
                break;
            }
        }
    }
    // dst is touched only here, after the loop has finished reading src, so a failure before this
    // point leaves it as it was. The values are handed over as floats whatever datatype the paths
    // were created with.
    return PathAppendData(dst, written, outCommands, outValues, VG_PATH_DATATYPE_F, true);
}

extern "C" void vgTransformPath(VGPath dstPath, VGPath srcPath) {
    EngineContext* context;
    DrawingSurface* surface;
    if (!BoundPair(&context, &surface)) return;
    PathObject* dst = LookupPath(context, dstPath);
    if (dst == nullptr) return;
    PathObject* src = LookupPath(context, srcPath);
    if (src == nullptr) return;
    if ((src->capabilities & VG_PATH_CAPABILITY_TRANSFORM_FROM) == 0 ||
        (dst->capabilities & VG_PATH_CAPABILITY_TRANSFORM_TO) == 0) {
        ContextRecordError(context, VG_PATH_CAPABILITY_ERROR);
        return;
    }
    if (TransformPathData(dst, src, context)) return;
    RecoverMemory(context, true);
    // Both pointers may be out of date after recovery, so both paths are fetched and marked again.
    // The failed attempt left dst unchanged, so the retry cannot append the data twice.
    dst = PathFromHandle(context, dstPath);
    src = PathFromHandle(context, srcPath);
    PathNoteChange(context, dst);
    PathNoteChange(context, src);
    if (!TransformPathData(dst, src, context)) ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
}

// ---- Measuring and bounds ------------------------------------------------------------------------

extern "C" VGfloat vgPathLength(VGPath handle, VGint startSegment, VGint numSegments) {
    // Errors return -1, which cannot be mistaken for a real length.
    EngineContext* context;
    DrawingSurface* surface;
    if (!BoundPair(&context, &surface)) return -1.0f;
    PathObject* path = LookupPath(context, handle);
    if (path == nullptr) return -1.0f;
    if ((path->capabilities & VG_PATH_CAPABILITY_PATH_LENGTH) == 0) {
        ContextRecordError(context, VG_PATH_CAPABILITY_ERROR);
        return -1.0f;
    }
    // A valid range has no negative numbers, so the unsigned casts below keep both values.
    if (!SegmentRangeValid(path, startSegment, numSegments)) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return -1.0f;
    }
    return PathRangeLength(path, static_cast<uint32_t>(startSegment), static_cast<uint32_t>(numSegments));
}

extern "C" void vgPointAlongPath(VGPath handle, VGint startSegment, VGint numSegments, VGfloat distance, VGfloat* x,
                                 VGfloat* y, VGfloat* tangentX, VGfloat* tangentY) {
    EngineContext* context;
    DrawingSurface* surface;
    if (!BoundPair(&context, &surface)) return;
    VGErrorCode error = VG_NO_ERROR;
    PathObject* path = nullptr;
    // LookupPath would record the error and leave the outputs alone. Here they must be zeroed for
    // a bad handle too, so the cause is collected first and handled in one place.
    if (HandleType(context, handle) != OBJECT_TYPE_PATH) {
        error = VG_BAD_HANDLE_ERROR;
    } else {
        path = PathFromHandle(context, handle);
        PathNoteChange(context, path);
        // A point or a tangent counts as requested only when both of its outputs are given, and
        // only a requested pair needs its capability. The segment range is checked even when
        // neither is requested.
        bool wantsPoint = x != nullptr && y != nullptr;
        bool wantsTangent = tangentX != nullptr && tangentY != nullptr;
        if ((wantsPoint && (path->capabilities & VG_PATH_CAPABILITY_POINT_ALONG_PATH) == 0) ||
            (wantsTangent && (path->capabilities & VG_PATH_CAPABILITY_TANGENT_ALONG_PATH) == 0)) {
            error = VG_PATH_CAPABILITY_ERROR;
        } else if (!SegmentRangeValid(path, startSegment, numSegments)) {
            error = VG_ILLEGAL_ARGUMENT_ERROR;
        }
    }
    if (error != VG_NO_ERROR) {
        StoreFloat(x, 0.0f);
        StoreFloat(y, 0.0f);
        StoreFloat(tangentX, 0.0f);
        StoreFloat(tangentY, 0.0f);
        ContextRecordError(context, error);
        return;
    }
    // Alignment is tested after the errors that zero the outputs. A null output is accepted, while
    // a misaligned one ends the call with nothing written.
    VGfloat* outputs[4] = {x, y, tangentX, tangentY};
    for (VGfloat* output : outputs) {
        if (output != nullptr && !IsAlignedPointer(output, 4)) {
            ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
            return;
        }
    }
    PointAlongPathCore(x, y, tangentX, tangentY, path, static_cast<uint32_t>(startSegment),
                       static_cast<uint32_t>(numSegments), distance);
}

extern "C" void vgPathBounds(VGPath handle, VGfloat* minX, VGfloat* minY, VGfloat* width, VGfloat* height) {
    EngineContext* context;
    DrawingSurface* surface;
    if (!BoundPair(&context, &surface)) return;
    PathObject* path = LookupPath(context, handle);
    if (path == nullptr) return;
    if ((path->capabilities & VG_PATH_CAPABILITY_PATH_BOUNDS) == 0) {
        ContextRecordError(context, VG_PATH_CAPABILITY_ERROR);
        return;
    }
    // All four outputs go through the check before PathBounds runs, without the exception for null
    // that vgPointAlongPath makes.
    if (!IsAlignedPointer(minX, 4) || !IsAlignedPointer(minY, 4) || !IsAlignedPointer(width, 4) ||
        !IsAlignedPointer(height, 4)) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    PathBounds(minX, minY, width, height, path);
}

// ---- Drawing ---------------------------------------------------------------------------------------

extern "C" void vgDrawPath(VGPath handle, VGbitfield paintModes) {
    EngineContext* context;
    DrawingSurface* surface;
    if (!BoundPair(&context, &surface)) return;
    PathObject* path = LookupPathToDraw(context, handle);
    if (path == nullptr) return;
    // A mask of 0 is an error, not an empty draw.
    if (paintModes != VG_STROKE_PATH && paintModes != VG_FILL_PATH && paintModes != (VG_STROKE_PATH | VG_FILL_PATH)) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    // The reset comes before the draw, so that drawLimit, read after a failure, tells about this
    // draw and not an earlier one.
    EngineDrawLimitReset(context);
    if (!DrawPathDispatch(context, surface, path, paintModes)) {
        RecoverMemory(context, true);
        // A retry is safe only while nothing has been rasterised yet, and of use only when memory
        // ran out: a work limit would end it the same way.
        bool drawn = false;
        if (context->drawGeometryPhase && context->drawLimit == ENGINE_LIMIT_NONE) {
            // Fetched again because recovery may have moved the record; the handle is still valid.
            path = PathFromHandle(context, handle);
            drawn = DrawPathDispatch(context, surface, path, paintModes);
        }
        // A draw that was not retried ends here too, so one stopped by a work limit is also
        // recorded as out of memory; drawLimit is what tells them apart.
        if (!drawn) {
            ContextRecordError(context, VG_OUT_OF_MEMORY_ERROR);
            return;
        }
    }
    CountApiCall(context);
}
