// Path data: the raw OpenVG segment commands and coordinates of a path, converted to floats
// once, and the normalised segment records built from them, which everything downstream reads.
#ifndef KARVANE_ENGINE_CORE_PATH_DATA_H
#define KARVANE_ENGINE_CORE_PATH_DATA_H

#include <stdint.h>

#include "engine/base/engine_types.h"

struct PathObject;

enum SegmentKind : uint16_t {
    SegmentKindMove = 1,
    SegmentKindLine = 2,
    SegmentKindQuadratic = 3,
    SegmentKindCubic = 4,
    SegmentKindArc = 5,
    SegmentKindClose = 6,
};
// Slots of the per-kind tables: 0 and 7 stay empty.
#define SEGMENT_KIND_TABLE_SIZE 8

enum SegmentFlag : uint8_t {
    SegmentFlagLengthValid = 1u << 0,  // `length` holds the segment's length
    SegmentFlagCounterClockwise = 1u << 1,
};

// Geometry by kind, relative to `start` so that the curve code always sees a curve beginning at
// the origin:
//   line, close: dx, dy (end - start)
//   quadratic:   control, end
//   cubic:       first control, second control, end
//   arc:         centre x, centre y, rx, ry, cos rotation, sin rotation, start angle, end angle
//   move:        none (`start` is the point itself)
struct SegmentRecord {
    uint16_t kind;
    uint8_t segFlags;
    float start[2];
    float geometry[8];
    // The end point as given. Geometry is kept relative to start, which far from the origin
    // (where a float holds only multiples of 64 near 1e9) no longer adds back up to the end.
    float end[2];
    float length;  // -1 until computed
};

// Largest number of coordinates one command takes.
#define SEGMENT_MAX_COORDS 6
// Largest valid command byte; larger ones are rejected before they reach the path.
#define SEGMENT_COMMAND_MAX 25

// Coordinates taken by a command byte (its command part is byte & 0x1E).
uint32_t SegmentCoordCount(uint8_t command);

// Reader of one coordinate of a datatype: writes value * scale + bias.
typedef void (*CoordReader)(float* out, const void* source, float scale, float bias);
void ReadCoordS8(float* out, const void* source, float scale, float bias);
void ReadCoordS16(float* out, const void* source, float scale, float bias);
void ReadCoordS32(float* out, const void* source, float scale, float bias);
void ReadCoordF(float* out, const void* source, float scale, float bias);
// Indexed by VGPathDatatype 0..3.
extern const CoordReader CoordReaderTable[4];
extern const uint32_t CoordWidthTable[4];

// Appends commands and their coordinates (read with `datatype`), then renormalises. The path's
// scale and bias apply only when applyScaleBias is set. False only when memory ran out; the
// path is then unchanged.
bool PathAppendData(PathObject* path, uint32_t numSegments, const uint8_t* commands, const void* data,
                    uint32_t datatype, bool applyScaleBias);
// Rebuilds every segment record from the first command; sets PathFlagStraightOnly and
// PathFlagAllClosed.
void PathNormalizeSegments(PathObject* path);

#endif  // KARVANE_ENGINE_CORE_PATH_DATA_H
