#pragma once
// Per-frame jobs that scripts attach to an entity object: the aim job (origin, smoothed direction
// and up vector into the entity's slot of the state block), the placement job (a named joint of
// another entity's pose turned into a point by a query) and the ground marker job (a joint placed
// on the ground in front of the entity, snapped to a grid).
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"
#include "script/binding/registries.h"

struct ComponentRef;
struct ComponentTable;
struct EntityContext;

class JobList;
struct JobRecord;
struct EntityObject;
struct Pose;

// The 448-byte entity slots lie from the start of the state block's fixed part; slot i is valid
// while it ends before the last fixed row (which holds the count).
struct EntitySlot {
    unsigned char placement[128];
    unsigned char unused128[192];
    float origin[4];
    float forward[4];
    float up[4];
    float pitch;
    unsigned char unused372[60];
    uint32_t flags;
    unsigned char unused436[12];
};
static_assert(sizeof(EntitySlot) == 448 && offsetof(EntitySlot, origin) == 320 && offsetof(EntitySlot, pitch) == 368 &&
              offsetof(EntitySlot, flags) == 432);
constexpr int32_t kEntityStateFixedRows = 1222;
// The slot of entity i in a state block of `size` bytes, or null when it lies outside.
EntitySlot* entity_slot(void* block, int64_t size, int32_t i);

// Constants of the aim job.
constexpr float kAimLower = 0.0f, kAimUpper = 1.0f, kAimFactor = 1.0f, kAimRate = 1.0f;
constexpr float kAimBlendThreshold = 1.0f;  // at or above: the exact direction
constexpr float kAimParallel = 0.999f;

constexpr int32_t kAimTargetBytes = 16;

struct AimParams {
    float a, b, c;
    float spare;
    float vector[4];
    float origin[4];
    float previous[4];
};
static_assert(sizeof(AimParams) == 64);

struct alignas(16) AimJob {
    JobList* list = nullptr;
    JobRecord* record = nullptr;
    AimParams params{};

    // Takes a record and fills it; the target is a position, four floats (kAimTargetBytes), of
    // which the job reads x, y and z.
    void attach(JobList* jobs, EntityObject* entity, const void* target);
    void set_params(float a, float b, float c, const float vector[4], const float origin[4], const float previous[4]);
    void release();
    static void run(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
};
static_assert(sizeof(AimJob) == 80);

// The placement query of the extra object (224 bytes, its first word the query): the point for
// a planar position with the job's parameters.
using PlacementQueryFn = void (*)(const void* element, const void* extra, float x, float z, const float vector[4], float p,
                                  float q, float r, float out[4]);
struct PlacementExtra {
    PlacementQueryFn query;
    unsigned char data[216];
};
static_assert(sizeof(PlacementExtra) == 224);

struct PlacementParams {
    float vector[4];
    uint8_t target;
    uint8_t spare[7];
    NameHandle* joint_name;
    float p, q, r;
    float pad;
};
static_assert(sizeof(PlacementParams) == 48);

struct alignas(16) PlacementJob {
    JobList* list = nullptr;
    JobRecord* record = nullptr;
    PlacementParams params{};

    PlacementJob() { params.target = 128; }
    ~PlacementJob() { name_release_and_clear(params.joint_name); }
    void attach(JobList* jobs, EntityObject* entity, ComponentTable* table, const PlacementExtra* extra);
    // A negative target gives no entity (128).
    void set_params(const float vector[4], int32_t target, const char* joint_name, float p, float q, float r);
    void release();
    static void run(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
};

// Constants of the ground marker.
constexpr float kMarkerPitchScale = 0.0174532925f;  // pitch in degrees
constexpr float kMarkerDistance = 1.0f;
constexpr float kMarkerMin = -100.0f, kMarkerMax = 100.0f;
constexpr float kMarkerGridScale = 4.0f, kMarkerGridStep = 0.25f;
constexpr int16_t kMarkerJoint = 0;

struct GroundMarkerJob {
    JobList* list = nullptr;
    JobRecord* record = nullptr;
    void produce(JobList* jobs, EntityObject* entity, Pose* pose);
    void release();
    static void run(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
};
static_assert(sizeof(GroundMarkerJob) == 16);

extern const JobTypeDescriptor kAimJobType;
extern const JobTypeDescriptor kPlacementJobType;
extern const JobTypeDescriptor kGroundMarkerJobType;
struct LuaBoundClass;
extern LuaBoundClass g_aim_job_class;
extern LuaBoundClass g_placement_job_class;
extern LuaBoundClass g_ground_marker_job_class;
extern LuaBoundClass g_job_list_class;
extern LuaBoundClass g_entity_object_class;
