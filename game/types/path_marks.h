#pragma once
// Path marks: places on a GroundPath marked by sample index (three segments a, b, c and a marked
// sample with the segment around it), with script methods that find where and when the path comes
// closest to a point on a segment, or where the marked sample lies, as a PathPoint.
#include <cstddef>
#include <cstdint>

#include "game/state/packed_key.h"
#include "game/types/ground_path.h"

namespace path_marks_constants {
inline constexpr float kPathPointEpsilon = 1e-6f;
inline constexpr float kFieldValueMax = 1.0f;  // upper clamp of the segment parameter
}  // namespace path_marks_constants

struct PathPoint {
    int64_t time;
    float position[2];
    int32_t index;
    uint8_t sample_flag;
    float segment_start[2];
    float segment_end[2];
    PackedKey64 key;
    uint8_t marked;
};
static_assert(sizeof(PathPoint) == 56 && alignof(PathPoint) == 8 && offsetof(PathPoint, index) == 16 &&
              offsetof(PathPoint, segment_start) == 24 && offsetof(PathPoint, key) == 40 &&
              offsetof(PathPoint, marked) == 48);

struct PathMarks {
    int32_t segment_result;
    int32_t mark_result;
    int32_t first;
    int32_t a_start, a_end;
    int32_t b_start, b_end;
    int32_t c_start, c_end;
    int32_t last;
    int32_t mark_sample;
    int32_t unused;
    int32_t mark_end;
    int32_t mark_middle;
    PackedKey64 key;
    uint8_t flagged;
    PathPoint point;
    uint8_t point_present;
    uint8_t reserved[15];

    static void init(PathMarks* marks);
    void reset_segments();
    void reset_mark();
    void reset_all();
    // The point of segment (i, j) closest to p; false when either index is negative or not below
    // the path's count.
    bool point_on_segment(const float* p, int32_t i, int32_t j, const GroundPath* path, PathPoint* out) const;
    // Time and position of sample k, the segment from sample i to sample j.
    bool point_at_sample(int32_t i, int32_t k, int32_t j, const GroundPath* path, PathPoint* out) const;
};
static_assert(sizeof(PathMarks) == 144 && offsetof(PathMarks, key) == 56 && offsetof(PathMarks, flagged) == 64 &&
              offsetof(PathMarks, point) == 72 && offsetof(PathMarks, point_present) == 128);

extern LuaBoundClass g_path_point_class;
extern LuaBoundClass g_path_marks_class;
