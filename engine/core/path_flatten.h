// What the engine computes from a path's segment records: the five per-kind function tables
// (bounds, flattening, length, point and tangent, parameter at length) and, on top of them, the
// cached flattened polygon, the cached bounding box and the measurements along a path.
#ifndef KARVANE_ENGINE_CORE_PATH_FLATTEN_H
#define KARVANE_ENGINE_CORE_PATH_FLATTEN_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/core/path_data.h"

struct PathObject;

// The flattening values of one squared tolerance, which lies in [FLT_MIN, FLT_MAX].
void WriteFlatteningParams(FlatteningParams* params, float toleranceSq);

// Box of one segment in absolute coordinates: min x, min y, max x, max y.
typedef void (*SegmentBoundsFunction)(float box[4], const SegmentRecord* record);
// Appends the segment's points, relative to its start, to a DynArray of PathPoint.
typedef void (*SegmentFlattenFunction)(DynArray* points, const SegmentRecord* record,
                                       const FlatteningParams* params);
// Arc length of the whole segment; caches it in the record.
typedef float (*SegmentLengthFunction)(SegmentRecord* record);
// Absolute point and tangent at parameter t; null outputs are skipped.
typedef void (*SegmentPointFunction)(float* x, float* y, float* tangentX, float* tangentY,
                                     const SegmentRecord* record, float t);
// Parameter at arc length s from the segment's start.
typedef float (*SegmentParamAtLengthFunction)(SegmentRecord* record, float s);

extern const SegmentBoundsFunction SegmentBoundsTable[SEGMENT_KIND_TABLE_SIZE];
extern const SegmentFlattenFunction SegmentFlattenTable[SEGMENT_KIND_TABLE_SIZE];
extern const SegmentLengthFunction SegmentLengthTable[SEGMENT_KIND_TABLE_SIZE];
extern const SegmentPointFunction SegmentPointTable[SEGMENT_KIND_TABLE_SIZE];
extern const SegmentParamAtLengthFunction SegmentParamAtLengthTable[SEGMENT_KIND_TABLE_SIZE];

// Makes the fill polygon valid for the context's current toleranceSq (UpdateFlatteningTolerance
// must have run for this draw); `rebuilt` tells whether it was rebuilt. False only when memory
// ran out.
bool FlattenPathCached(PathObject* path, EngineContext* context, bool* rebuilt);

// Tight bounding box of all segments (move points included), cached in the path; an empty path
// gives 0, 0, 0, 0.
void PathBounds(float* x, float* y, float* width, float* height, PathObject* path);

// Length of the segments [first, first + count); the caller has checked the range.
float PathRangeLength(PathObject* path, uint32_t first, uint32_t count);

// Point and unit tangent at `distance` along the segments [first, first + count); the caller
// has checked the range. Null outputs are skipped.
void PointAlongPathCore(float* x, float* y, float* tangentX, float* tangentY, PathObject* path, uint32_t first,
                        uint32_t count, float distance);

#endif  // KARVANE_ENGINE_CORE_PATH_FLATTEN_H
