#pragma once
// The pose-match search: from a database of recorded poses grouped into named clips, the job
// kernel picks the pose that best matches a requested pose (mode 0), also facing a target
// (mode 1), or whose stored contact points reach a height (modes 2 and 3), and writes the result.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/pose_record.h"

struct ComponentRef;
struct ComponentTable;
struct EntityContext;

constexpr int32_t kPoseMatchPoses = 10000;
constexpr int32_t kPoseMatchGroupSize = 20;
constexpr int32_t kPoseMatchGroups = kPoseMatchPoses / kPoseMatchGroupSize;
constexpr int32_t kPoseMatchClipSlots = 13;
constexpr int32_t kPoseMatchRateTableSize = 629784;

struct PoseMatchRequest {
    NameHandle* clip_name;
    int32_t part_count;
    int32_t part_index;
    uint8_t entity;  // kNoEntity: none
    int32_t mode;    // 0 to 3
    float target[2];
    float height_threshold;
    alignas(16) Block160 query;
    float origin[2];
    float heading[2];  // cosine, sine

    void init();  // empty: the pool's empty name, mode 0, no entity, zeros
};
static_assert(sizeof(PoseMatchRequest) == 224 && offsetof(PoseMatchRequest, query) == 48 &&
              offsetof(PoseMatchRequest, origin) == 208);

struct PoseMatchResult {
    NameArg clip;  // the name is held by the database, which outlives the result
    float playback_time;
    alignas(16) float point[4];
    uint8_t has_point;
    float pose_time;
    float best_cost;
    float secondary_cost;
    alignas(16) uint8_t reserved[16];
    Block160 pose;

    void init();  // the empty result: the pool's empty name, zeros, no point
};
static_assert(sizeof(PoseMatchResult) == 240 && offsetof(PoseMatchResult, point) == 32 &&
              offsetof(PoseMatchResult, has_point) == 48 && offsetof(PoseMatchResult, pose) == 80);

struct PoseClipSlot {
    NameHandle* name;
    int32_t group_count;
    int32_t first_group;
};
static_assert(sizeof(PoseClipSlot) == 16);

struct PoseDatabase {
    Block160 poses[kPoseMatchPoses];
    float times[kPoseMatchPoses];
    NameHandle* group_names[kPoseMatchGroups];
    uint8_t reserved[16];
    float extras[kPoseMatchPoses][3][4];  // three points per pose (modes 2 and 3)
    PoseClipSlot clip_slots[kPoseMatchClipSlots];
    NameHandle* clip_empty_key;
    int32_t clip_capacity;
    int32_t clip_limit;
    int32_t clip_count;
    int32_t clip_grow_step;
    int32_t clip_stride;
    int32_t clip_reserved;
};
static_assert(sizeof(PoseDatabase) == 2124256);

// The clip's rate factor from the rate table; installed by the animation code (1 without it).
using ClipRateLookup = float (*)(const void* rate_table, const NameHandle* clip);
extern ClipRateLookup g_clip_rate_lookup;

// Fixed tuning of the search.
namespace pose_match_tuning {
constexpr float kPlaybackScale = 1.0f;
constexpr float kMinTargetLengthSq = 1e-6f;
constexpr float kHeadingFactor = 1.0f;        // per radian of heading error
constexpr float kBehindFactor = 2.0f;         // when the heading points away
constexpr float kBehindLimit = 0.0f;
constexpr float kMode3Penalty = 10.0f;
constexpr float kMode3ConeCos = 0.8660254f;   // 30 degrees around the reference direction
constexpr float kMode3ReferenceY = 20.0f;     // the fixed point's distance along y
constexpr float kMode3PointY = 0.0f;          // the reported point's y
}  // namespace pose_match_tuning

// Inputs: 0 request, 1 entity table, 2 pose database, 3 clip rate table. Output 0: the result.
void pose_match_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                       ComponentRef* outputs);
// The search itself (inputs already checked).
void pose_match_search(const PoseMatchRequest& request, const ComponentTable* entities, const PoseDatabase* db,
                       const void* rate_table, PoseMatchResult* result);
extern const JobTypeDescriptor g_pose_match_job_type;

extern LuaBoundClass g_pose_record_class;
extern LuaBoundClass g_pose_match_request_class;
extern LuaBoundClass g_pose_match_result_class;
