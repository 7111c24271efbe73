#pragma once
// Marker points: three points fixed to one joint of an entity's pose, each flagged when at or
// below a height threshold, with a flag for any of them; the kernel and its jobs object.
#include <cstddef>
#include <cstdint>

#include "script/hosting/component_table.h"
#include "script/hosting/pose_anchors.h"

struct alignas(16) MarkerPoints {
    ListItem32 items[3];
    int16_t joint;
    uint8_t any_low;
    uint8_t pad[13];

    MarkerPoints() { init(); }
    void init();
};
static_assert(sizeof(MarkerPoints) == 112 && offsetof(MarkerPoints, joint) == 96 && offsetof(MarkerPoints, any_low) == 98);

inline constexpr char kMarkerJointName[] = "neck_top";
static_assert(sizeof(kMarkerJointName) == 9);
inline constexpr int16_t kMarkerDefaultJoint = 0;   // before the name is looked up
inline constexpr int16_t kMarkerFallbackJoint = 1;  // a pose without the joint
inline constexpr float kMarkerHeight = 0.1f;
inline constexpr float kMarkerScale[3] = {1.0f, 1.0f, 1.0f};
inline constexpr float kMarkerOffsets[3][3] = {{0.0f, 0.1f, 0.0f}, {0.08f, 0.0f, 0.0f}, {-0.08f, 0.0f, 0.0f}};

void marker_points_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
extern const JobTypeDescriptor kMarkerPointsJobType;

// One record per listed entity, built, kept and dispatched by an owned job producer: the records
// are filled anew when the list, a table or the job system changes, each entity's Pose pointer is
// read again at every run, and the marker joints are looked up whenever the records are filled
// anew. The bytes after the job system are unused and keep the layout scripts see.
struct alignas(16) MarkerPointJobs {
    JobSystem* job_system = nullptr;
    uint8_t reserved[152] = {};
    JobProducer* producer = nullptr;
    ComponentTable* poses = nullptr;    // ModelPoseRef elements
    ComponentTable* markers = nullptr;  // MarkerPoints elements
    int32_t capacity = 0;

    explicit MarkerPointJobs(int32_t c = 0);
    MarkerPointJobs(const MarkerPointJobs&) = delete;
    MarkerPointJobs& operator=(const MarkerPointJobs&) = delete;
    ~MarkerPointJobs();
    // True when the records were filled anew.
    bool build(JobSystem* system, const EntityList& list);
    void run(const EntityList& list, JobSystem* system);
    void finish();
};
static_assert(sizeof(MarkerPointJobs) == 192 && offsetof(MarkerPointJobs, producer) == 160);

struct UnsetFloatPair {
    float a = -666666.0f;
    float b = -666666.0f;
};
struct alignas(16) EmptyRecord16 {
    uint8_t bytes[16] = {};
};

struct LuaBoundClass;
extern LuaBoundClass g_marker_points_class;
extern LuaBoundClass g_marker_point_jobs_class;
extern LuaBoundClass g_unset_float_pair_class;
extern LuaBoundClass g_empty_record16_class;
