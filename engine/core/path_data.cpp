/*
 * Copies a caller's segment commands and coordinates into a path and turns them into segment
 * records whose geometry is measured from each segment's own start. PathAppendData sizes the three
 * arrays, converts the coordinates through a reader chosen by datatype, raises the counts and then
 * runs PathNormalizeSegments over the whole path. That pass carries the current point, the subpath
 * start and the last control point from command to command, so commands are taken in order and
 * coordinates are consumed at exactly the rate SegmentCoordCount gives. An append also drops the
 * path's flattened and bounds state, which was derived from the shorter data.
 */
#include "engine/core/path_data.h"

#include <math.h>
#include <string.h>

#include "engine/base/engine_utils.h"
#include "engine/base/openvg.h"
#include "engine/core/path_object.h"
#include "engine/geometry/elliptical_arc.h"

// ---- Commands and coordinate readers ---------------------------------------------------------

uint32_t SegmentCoordCount(uint8_t command) {
    // Indexed by the command byte without its relative bit. For byte 13, a relative cubic, 13 &
    // 0x1E is 12 and the shift gives entry 6, which is six coordinates.
    static const uint8_t kCounts[13] = {0, 2, 2, 1, 1, 4, 6, 2, 4, 5, 5, 5, 5};
    uint32_t index = static_cast<uint32_t>(command & 0x1E) >> 1;
    // The mask can still yield 13 to 15, so those get 0 instead of a read past the table; such a
    // byte consumes no coordinates.
    return index < 13 ? kCounts[index] : 0;
}

// Sources may sit at any address (S_8 data is accepted unaligned), so values are copied out.
void ReadCoordS8(float* out, const void* source, float scale, float bias) {
    int8_t value;
    memcpy(&value, source, sizeof(value));
    *out = static_cast<float>(value) * scale + bias;
}

void ReadCoordS16(float* out, const void* source, float scale, float bias) {
    int16_t value;
    // A stored 100 with scale 0.5 and bias 3 comes out as 53.
    memcpy(&value, source, sizeof(value));
    *out = static_cast<float>(value) * scale + bias;
}

void ReadCoordS32(float* out, const void* source, float scale, float bias) {
    int32_t value;
    // A float holds every integer only up to 2^24, so a larger value may be rounded before the
    // scale applies: 16777217 becomes 16777216.
    memcpy(&value, source, sizeof(value));
    *out = static_cast<float>(value) * scale + bias;
}

void ReadCoordF(float* out, const void* source, float scale, float bias) {
    float value;
    memcpy(&value, source, sizeof(value));
    // Caller floats are sanitised before any arithmetic touches them.
    *out = SanitizeFloat(value) * scale + bias;
}

// Both tables take the same index, so their order must match: PathAppendData picks the reader here
// and steps the source by the byte width in the other.
const CoordReader CoordReaderTable[4] = {ReadCoordS8, ReadCoordS16, ReadCoordS32, ReadCoordF};
const uint32_t CoordWidthTable[4] = {1, 2, 4, 4};

// ---- Append ------------------------------------------------------------------------------------

bool PathAppendData(PathObject* path, uint32_t numSegments, const uint8_t* commands, const void* data,
                    uint32_t datatype, bool applyScaleBias) {
    // The datatype indexes both tables below, so it is tested before anything in the path is
    // touched.
    if (datatype > VG_PATH_DATATYPE_F) return false;
    uint32_t segmentCount = path->commands.count;
    uint32_t coordCount = path->coordinates.count;
    // The sums are made in 64 bits so that a total above UINT32_MAX is seen and refused. In 32
    // bits it would wrap to a small number and the arrays would be reserved too short for the
    // writes below.
    uint64_t newSegmentCount = static_cast<uint64_t>(segmentCount) + numSegments;
    uint64_t newCoords = 0;
    for (uint32_t i = 0; i < numSegments; ++i) newCoords += SegmentCoordCount(commands[i]);
    uint64_t newCoordCount = static_cast<uint64_t>(coordCount) + newCoords;
    if (newSegmentCount > UINT32_MAX || newCoordCount > UINT32_MAX) return false;

    // Exact growth; a failure leaves every count as it was.
    if (!DynArrayReserve(&path->commands, sizeof(uint8_t), static_cast<uint32_t>(newSegmentCount)) ||
        !DynArrayReserve(&path->segments, sizeof(SegmentRecord), static_cast<uint32_t>(newSegmentCount)) ||
        (newCoordCount > 0 &&
         !DynArrayReserve(&path->coordinates, sizeof(float), static_cast<uint32_t>(newCoordCount)))) {
        // The marks are cleared on all three arrays, so that this refused append is not taken for
        // a failure of later work on them.
        path->commands.outOfMemory = 0;
        path->segments.outOfMemory = 0;
        path->coordinates.outOfMemory = 0;
        return false;
    }

    float scale = applyScaleBias ? path->scale : 1.0f;
    float bias = applyScaleBias ? path->bias : 0.0f;
    CoordReader reader = CoordReaderTable[datatype];
    uint32_t width = CoordWidthTable[datatype];
    // Rounding follows the path's own datatype, not the source's. Floats appended to an integer
    // path turn 2.5 into 3 and -2.5 into -3, since roundf takes halves away from zero.
    bool integerPath = path->datatype != VG_PATH_DATATYPE_F;
    uint8_t* storedCommands = DynArrayData<uint8_t>(&path->commands);
    SegmentRecord* records = DynArrayData<SegmentRecord>(&path->segments);
    float* coords = DynArrayData<float>(&path->coordinates);
    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint32_t coordIndex = coordCount;
    for (uint32_t i = 0; i < numSegments; ++i) {
        storedCommands[segmentCount + i] = commands[i];
        SegmentRecord* record = &records[segmentCount + i];
        // PathNormalizeSegments keeps the length-valid bit it finds in a record, so a new record
        // must start with clear flags, or leftover memory could pass for a cached length.
        memset(record, 0, sizeof(*record));
        record->length = -1.0f;
        uint32_t n = SegmentCoordCount(commands[i]);
        for (uint32_t k = 0; k < n; ++k) {
            float value;
            reader(&value, source, scale, bias);
            source += width;
            // Scale and bias can overflow a finite input; no infinity is ever stored.
            value = SanitizeFloat(value);
            if (integerPath) value = roundf(value);
            coords[coordIndex++] = value;
        }
    }
    // The counts must rise before the normalising pass, which takes its loop limit from
    // commands.count and walks the other two arrays alongside.
    path->commands.count = static_cast<uint32_t>(newSegmentCount);
    path->segments.count = static_cast<uint32_t>(newSegmentCount);
    path->coordinates.count = static_cast<uint32_t>(newCoordCount);

    PathNormalizeSegments(path);
    path->flags &= ~static_cast<uint32_t>(PathFlagFlattened | PathFlagBoundsValid);
    path->flatteningAnchor = -1.0f;  // new data starts a new tolerance ladder
    path->numCoords = path->coordinates.count;
    return true;
}

// ---- Normalisation -----------------------------------------------------------------------------

#define NO_PREVIOUS_COMMAND 0xFFu

// Writes one point into two neighbouring geometry slots. Callers use it before they advance cur,
// since the difference has to be taken from the segment's start.
static void SetRelative(SegmentRecord* record, int index, float x, float y, const float cur[2]) {
    record->geometry[index] = x - cur[0];
    record->geometry[index + 1] = y - cur[1];
}

// The first control point of a quadratic or cubic: given in the data (then the rest of the
// data follows it), or for the smooth forms the current point's mirror of the previous control
// when the previous segment was of the same family, else the current point itself.
static const float* FirstControl(float control[2], bool given, bool mirrored, const float* c, float ox, float oy,
                                 const float cur[2], const float ctl[2]) {
    if (given) {
        control[0] = c[0] + ox;
        control[1] = c[1] + oy;
        return c + 2;
    }
    if (mirrored) {
        // With the current point at (10, 0) and the previous control at (6, 4) this gives (14,
        // -4), so the curve leaves the join in the direction it arrived.
        control[0] = 2.0f * cur[0] - ctl[0];
        control[1] = 2.0f * cur[1] - ctl[1];
    } else {
        control[0] = cur[0];
        control[1] = cur[1];
    }
    return c;
}

// Starts from the first command even after a small append, because a new segment depends on the
// current point, subpath start and control point that the earlier ones leave behind.
void PathNormalizeSegments(PathObject* path) {
    const uint8_t* commands = DynArrayData<uint8_t>(&path->commands);
    const float* coords = DynArrayData<float>(&path->coordinates);
    SegmentRecord* records = DynArrayData<SegmentRecord>(&path->segments);
    uint32_t count = path->commands.count;
    float cur[2] = {0.0f, 0.0f};
    float subpathStart[2] = {0.0f, 0.0f};
    float ctl[2] = {0.0f, 0.0f};
    uint32_t prev = NO_PREVIOUS_COMMAND;
    // startMark means nothing has been drawn since the last move or the path's beginning;
    // closeMark means a close came last. Both are false while a subpath is open.
    bool startMark = true;
    bool closeMark = false;
    bool allClosed = true;
    bool straightOnly = true;
    uint32_t coordIndex = 0;
    uint32_t lastCommand = NO_PREVIOUS_COMMAND;

    for (uint32_t i = 0; i < count; ++i) {
        uint8_t byte = commands[i];
        uint32_t command = byte & 0x1E;
        bool relative = (byte & VG_RELATIVE) != 0;
        const float* c = coords + coordIndex;
        coordIndex += SegmentCoordCount(byte);
        SegmentRecord* record = &records[i];
        // Length and its flag stay: a record's geometry never changes once appended.
        record->segFlags &= SegmentFlagLengthValid;
        for (int g = 0; g < 8; ++g) record->geometry[g] = 0.0f;
        record->start[0] = cur[0];
        record->start[1] = cur[1];
        float ox = relative ? cur[0] : 0.0f;
        float oy = relative ? cur[1] : 0.0f;

        switch (command) {
            case VG_CLOSE_PATH:
                record->kind = SegmentKindClose;
                // The closing vector is taken before cur jumps back. A segment that follows
                // without a move then starts at the same subpath start.
                SetRelative(record, 0, subpathStart[0], subpathStart[1], cur);
                cur[0] = subpathStart[0];
                cur[1] = subpathStart[1];
                closeMark = true;
                startMark = false;
                break;
            case VG_MOVE_TO: {
                float px = c[0] + ox;
                float py = c[1] + oy;
                record->kind = SegmentKindMove;
                // A move's start is its target rather than the point it left, so start and end
                // agree and its bounds and position are those of the target.
                record->start[0] = px;
                record->start[1] = py;
                cur[0] = subpathStart[0] = ctl[0] = px;
                cur[1] = subpathStart[1] = ctl[1] = py;
                // In move, line, move, line, close the second move finds an open subpath and
                // clears the flag; in move, line, close, move it finds closeMark set and leaves
                // it.
                if (!startMark && !closeMark) allClosed = false;
                startMark = true;
                closeMark = false;
                break;
            }
            case VG_LINE_TO:
            case VG_HLINE_TO:
            case VG_VLINE_TO: {
                float ex = cur[0];
                float ey = cur[1];
                if (command == VG_LINE_TO) {
                    ex = c[0] + ox;
                    ey = c[1] + oy;
                } else if (command == VG_HLINE_TO) {
                    ex = c[0] + ox;
                } else {
                    ey = c[0] + oy;
                }
                record->kind = SegmentKindLine;
                SetRelative(record, 0, ex, ey, cur);
                // The untouched axis is set to 0 outright: if relative steps have summed to
                // infinity, subtracting the current point from itself would give NaN.
                if (command == VG_HLINE_TO) record->geometry[1] = 0.0f;
                if (command == VG_VLINE_TO) record->geometry[0] = 0.0f;
                cur[0] = ctl[0] = ex;
                cur[1] = ctl[1] = ey;
                break;
            }
            case VG_QUAD_TO:
            case VG_SQUAD_TO: {
                float control[2];
                // VG_QUAD_TO is 10 and VG_SQUAD_TO is 14, which differ only in the bit that 0xFB
                // removes, so one comparison accepts both as predecessor.
                const float* end =
                    FirstControl(control, command == VG_QUAD_TO, (prev & 0xFB) == VG_QUAD_TO, c, ox, oy, cur, ctl);
                float ex = end[0] + ox;
                float ey = end[1] + oy;
                record->kind = SegmentKindQuadratic;
                SetRelative(record, 0, control[0], control[1], cur);
                SetRelative(record, 2, ex, ey, cur);
                // The control is kept even when it was itself mirrored, so in a run of smooth
                // quadratics each one mirrors the computed control of the one before.
                ctl[0] = control[0];
                ctl[1] = control[1];
                cur[0] = ex;
                cur[1] = ey;
                straightOnly = false;
                break;
            }
            case VG_CUBIC_TO:
            case VG_SCUBIC_TO: {
                float first[2];
                const float* rest = FirstControl(first, command == VG_CUBIC_TO,
                                                 prev == VG_CUBIC_TO || prev == VG_SCUBIC_TO, c, ox, oy, cur, ctl);
                float c2x = rest[0] + ox;
                float c2y = rest[1] + oy;
                float ex = rest[2] + ox;
                float ey = rest[3] + oy;
                record->kind = SegmentKindCubic;
                SetRelative(record, 0, first[0], first[1], cur);
                SetRelative(record, 2, c2x, c2y, cur);
                SetRelative(record, 4, ex, ey, cur);
                // A following smooth cubic mirrors the second control, the one next to the end
                // point.
                ctl[0] = c2x;
                ctl[1] = c2y;
                cur[0] = ex;
                cur[1] = ey;
                straightOnly = false;
                break;
            }
            case VG_SCCWARC_TO:
            case VG_SCWARC_TO:
            case VG_LCCWARC_TO:
            case VG_LCWARC_TO: {
                float ex = c[3] + ox;
                float ey = c[4] + oy;
                bool large = command == VG_LCCWARC_TO || command == VG_LCWARC_TO;
                bool ccw = command == VG_SCCWARC_TO || command == VG_LCCWARC_TO;
                const float origin[2] = {0.0f, 0.0f};
                const float end[2] = {ex - cur[0], ey - cur[1]};
                ArcRecord arc;
                // The arc is solved with its start at the origin, so the centre comes out relative
                // like other geometry. Radii lose their sign, and the rotation goes from degrees
                // to radians: 90 becomes about 1.5708.
                ArcFromEndpoints(&arc, origin, end, large, ccw, fabsf(c[0]), fabsf(c[1]), c[2] * 0.017453292f);
                record->kind = SegmentKindArc;
                record->geometry[0] = arc.cx;
                record->geometry[1] = arc.cy;
                record->geometry[2] = arc.rx;
                record->geometry[3] = arc.ry;
                record->geometry[4] = arc.cosRotation;
                record->geometry[5] = arc.sinRotation;
                record->geometry[6] = arc.startAngle;
                record->geometry[7] = arc.endAngle;
                if (ccw) record->segFlags |= SegmentFlagCounterClockwise;
                cur[0] = ctl[0] = ex;
                cur[1] = ctl[1] = ey;
                straightOnly = false;
                break;
            }
            default:
                // Bytes above 25 are refused before they reach a path; a stray one draws nothing.
                record->kind = SegmentKindLine;
                break;
        }
        record->end[0] = cur[0];
        record->end[1] = cur[1];
        // Moves and closes set the two marks themselves; whatever else comes by leaves the subpath
        // open.
        if (command != VG_MOVE_TO && command != VG_CLOSE_PATH) {
            startMark = false;
            closeMark = false;
        }
        prev = command;
        lastCommand = command;
    }

    // Both flags are derived afresh. An empty path counts as straight only but not as all closed,
    // because lastCommand has to be a close; a trailing move after a close fails that test too.
    path->flags &= ~static_cast<uint32_t>(PathFlagStraightOnly | PathFlagAllClosed);
    if (straightOnly) path->flags |= PathFlagStraightOnly;
    if (allClosed && lastCommand == VG_CLOSE_PATH) path->flags |= PathFlagAllClosed;
}
