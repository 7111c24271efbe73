#pragma once
// Pose anchor points: world-space points at fixed offsets in the frames of named joints, flagged
// when at or below the ground. The anchor set keeps eight points on each of two sides (six on a
// primary joint, two on a secondary one); the point set keeps twelve points on twelve joints.
// Each has a kernel and a jobs object that builds one job record per listed entity.
#include <cstddef>
#include <cstdint>

#include "script/hosting/component_table.h"

class JobProducer;
class JobSystem;
struct JobRecord;
struct NameHandle;
struct Pose;

struct alignas(16) ListItem32 {
    float pos[4] = {0, 0, 0, 0};
    uint8_t on_ground = 0;
    uint8_t pad[15] = {};
};
static_assert(sizeof(ListItem32) == 32 && offsetof(ListItem32, on_ground) == 16);

struct alignas(16) FixedList8 {
    ListItem32 items[8];
    uint8_t any_on_ground = 0;
    uint8_t pad[15] = {};
};
static_assert(sizeof(FixedList8) == 272 && offsetof(FixedList8, any_on_ground) == 256);

struct alignas(16) PoseAnchorSet {
    FixedList8 sides[2];
    int16_t primary_joint0 = -1;
    int16_t secondary_joint0 = -1;
    int16_t primary_joint1 = -1;
    int16_t secondary_joint1 = -1;
    uint8_t pad[8] = {};

    // Point i of the sixteen: side 0's items, then side 1's.
    const ListItem32& point(int32_t i) const { return sides[i < 8 ? 0 : 1].items[i & 7]; }
};
static_assert(sizeof(PoseAnchorSet) == 560 && offsetof(PoseAnchorSet, primary_joint0) == 544);

using PosePoint = ListItem32;
struct alignas(16) PosePointSet {
    int16_t joints[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint8_t pad[8] = {};
    PosePoint points[12];
};
static_assert(sizeof(PosePointSet) == 416 && offsetof(PosePointSet, points) == 32);

// The joints of the anchor set (side 0 primary, side 0 secondary, side 1 primary, side 1
// secondary), its eight local offsets and ground height; the point set's joints with offsets and
// its ground height.
inline constexpr const char* kPoseAnchorJointNames[4] = {"foot_lft", "toebase_lft", "foot_rght", "toebase_rght"};
inline constexpr float kAnchorGroundHeight = 0.02f;
inline constexpr float kPointGroundHeight = 0.05f;
struct PoseOffsetTables {
    float anchor_offsets[8][4];
    struct Entry {
        NameHandle* joint;  // permanent
        float offset[4];
    } points[12];
    NameHandle* anchor_joints[4];  // permanent
};
// Built at start-up (names interned once and never released).
const PoseOffsetTables& pose_offset_tables();

// The world position of a local offset by a joint's world matrix: x X + y Y + z Z + T.
void pose_transform_point(const Pose* pose, int32_t joint, const float offset[4], float out[4]);
// The first joint whose name is the handle (identity), or the invalid joint.
int16_t pose_find_joint(const Pose* pose, const NameHandle* name);

// Kernels: inputs (component, Pose), output (component).
void system_pose_anchor_points(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
void system_pose_points(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
extern const JobTypeDescriptor kPoseAnchorJobType;
extern const JobTypeDescriptor kPosePointJobType;

// The jobs objects: one record per listed entity, built, kept and dispatched by an owned job
// producer, which fills the records anew when the list, a table or the job system changes and
// reads each entity's Pose pointer again at every update. Joints are looked up whenever the
// records are filled anew.
// Both hold the job system of the last update and the producer, then their tables and capacity;
// the bytes between are unused and keep the layout scripts see.
struct alignas(16) PoseAnchorJobs {
    JobSystem* job_system = nullptr;
    uint8_t reserved[152] = {};
    JobProducer* producer = nullptr;
    int32_t capacity = 0;
    ComponentTable* pose_refs = nullptr;
    ComponentTable* anchors = nullptr;

    explicit PoseAnchorJobs(int32_t c = 0);
    PoseAnchorJobs(const PoseAnchorJobs&) = delete;
    PoseAnchorJobs& operator=(const PoseAnchorJobs&) = delete;
    ~PoseAnchorJobs();
    // Builds or keeps the records; true when they were filled anew.
    bool build(const EntityList& list, JobSystem* system);
    // Nothing for an empty list; else builds and dispatches to a claimed worker.
    void update(const EntityList& list, JobSystem* system);
    void wait();
    JobRecord* records() const;
};
static_assert(sizeof(PoseAnchorJobs) == 192 && offsetof(PoseAnchorJobs, producer) == 160 &&
              offsetof(PoseAnchorJobs, pose_refs) == 176);

struct alignas(16) PosePointJobs {
    JobSystem* job_system = nullptr;
    uint8_t reserved[152] = {};
    JobProducer* producer = nullptr;
    ComponentTable* pose_refs = nullptr;
    ComponentTable* points = nullptr;
    int32_t capacity = 0;

    explicit PosePointJobs(int32_t c = 0);
    PosePointJobs(const PosePointJobs&) = delete;
    PosePointJobs& operator=(const PosePointJobs&) = delete;
    ~PosePointJobs();
    bool build(const EntityList& list, JobSystem* system);
    void update(const EntityList& list, JobSystem* system);
    void wait();
    JobRecord* records() const;
};
static_assert(sizeof(PosePointJobs) == 192 && offsetof(PosePointJobs, producer) == 160 &&
              offsetof(PosePointJobs, capacity) == 184);

struct LuaBoundClass;
extern LuaBoundClass g_list_item32_class;
extern LuaBoundClass g_fixed_list8_class;
extern LuaBoundClass g_pose_anchor_set_class;
extern LuaBoundClass g_pose_anchor_jobs_class;
extern LuaBoundClass g_pose_point_class;
extern LuaBoundClass g_pose_point_set_class;
extern LuaBoundClass g_pose_point_jobs_class;
extern LuaBoundClass g_pose_anchor_index_class;
