#pragma once
// Target tracking: per entity, a state updated each frame from the newest move of its playback
// controller and from match-world records: the move's two optional targets, a looked-up value,
// a blended and rate-limited heading, an eased transition that restarts when its driving id
// changes, and exponentially smoothed weights and level. A jobs object builds one job record per
// listed entity and dispatches them to a claimed worker.
#include <cstddef>
#include <cstdint>

#include "game/sim/anim/playback_item.h"
#include "game/types/sim_state.h"
#include "script/hosting/component_table.h"

class JobSystem;
struct JobRecord;
class JobProducer;
struct ActorRecord;

// An optional four-float vector: the value and its presence byte.
struct alignas(16) OptionalFloat4 {
    float value[4] = {0, 0, 0, 0};
    uint8_t present = 0;
    uint8_t pad[15] = {};
};
static_assert(sizeof(OptionalFloat4) == 32 && offsetof(OptionalFloat4, present) == 16);

struct alignas(16) TrackVectors {
    OptionalFloat4 anchor;
    float first[4] = {0, 0, 0, 0};
    float second[4] = {0, 0, 0, 0};

    void clear() { anchor.present = 0; }
};
static_assert(sizeof(TrackVectors) == 64 && offsetof(TrackVectors, first) == 32);

// Tuning of the kernel. Ticks are milliseconds.
inline constexpr float kTrackDefaultDuration = 0.25f;   // seconds
inline constexpr float kTrackDurationScale = 1.0f;
inline constexpr float kTrackDurationScale2 = 1000.0f;  // seconds to ticks
inline constexpr int64_t kTrackLookBack = 100;          // ticks
inline constexpr double kTickSeconds = 0.001;
inline constexpr float kEaseCubic = 3.0f;
inline constexpr float kDirectionEpsilon = 1e-8f;
inline constexpr float kAngleScale = 1.0f;
inline constexpr float kHeadingMin = -3.14159265f;
inline constexpr float kHeadingMax = 3.14159265f;
inline constexpr float kOne = 1.0f;
inline constexpr float kWeightBase = 0.5f;
inline constexpr float kWeightRate = 10.0f;
inline constexpr int32_t kLookupAfterReset = 100000;
inline constexpr uint8_t kTrackAltKeepPhase = 10;  // the sim-state phase that keeps the level by the alternative rate

struct alignas(16) TargetTrackState {
    SmoothingSlot target0;
    SmoothingSlot target1;
    float weight0 = 0;
    float weight1 = 0;
    uint32_t controller_value = 0;
    uint8_t pad0[4] = {};
    TrackVectors vectors0;
    TrackVectors vectors1;
    uint8_t flag0 = 0;
    uint8_t flag1 = 0;
    uint8_t pad1[14] = {};
    OptionalFloat4 point0;
    OptionalFloat4 point1;
    float heading = 0;
    int32_t heading_item = 0;
    float heading_from = 0;
    int32_t blend_id = 0;
    int64_t blend_start = 0;
    int64_t blend_end = 0;
    float blend_from = 0;
    float blend_to = 0;
    float blend_value = 0;
    float level = 0;
    int32_t lookup_value = kLookupAfterReset;
    float since_start = 0;
    float item_vector[2] = {0, 0};
    int64_t stamp = 0;
    float extra[3] = {0, 0, 0};
    uint8_t pad2[12] = {};

    TargetTrackState() {
        target0.init();
        target1.init();
    }
    // Clears presence, weights, flags and every field from heading to level; keeps the target
    // records' contents, the vectors and itemVector.
    void reset();
};
static_assert(sizeof(TargetTrackState) == 448 && offsetof(TargetTrackState, weight0) == 128 &&
              offsetof(TargetTrackState, vectors0) == 144 && offsetof(TargetTrackState, flag0) == 272 &&
              offsetof(TargetTrackState, point0) == 288 && offsetof(TargetTrackState, heading) == 352 &&
              offsetof(TargetTrackState, blend_start) == 368 && offsetof(TargetTrackState, level) == 396 &&
              offsetof(TargetTrackState, lookup_value) == 400 && offsetof(TargetTrackState, stamp) == 416 &&
              offsetof(TargetTrackState, extra) == 424);

// (kEaseCubic - 2t) t^2.
inline float track_ease(float t) { return (kEaseCubic - 2.0f * t) * t * t; }

// Inputs: time, map block, 12,528-byte component, profile table, shared 23,552-byte object,
// object block, playback controller, pointer list, 20,304-byte component, 16-byte component,
// choice state, 64-byte name component, name registry, state. Output: the state.
void target_track_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
extern const JobTypeDescriptor kTargetTrackJobType;
inline constexpr int32_t kTargetTrackInputs = 14;

// One record per listed entity, built, kept and dispatched by an owned job producer: the records
// are filled anew when the list, a table or the job system changes, and the actors' blocks and
// the shared objects are read again at every update. The bytes after the job system are unused
// and keep the layout scripts see.
struct alignas(16) TargetTrackJobs {
    TrackTime time;
    JobSystem* job_system = nullptr;
    uint8_t reserved[152] = {};
    JobProducer* producer = nullptr;
    ComponentTable* actors = nullptr;  // elements: ActorRecord
    ComponentTable* sims = nullptr;    // Component12528
    void* shared_b = nullptr;          // the shared 23,552-byte object
    void* profiles = nullptr;          // ProfileTable
    ComponentTable* smalls = nullptr;  // Component16
    ComponentTable* choices = nullptr; // ChoiceState
    ComponentTable* bodies = nullptr;  // Component20304
    ComponentTable* names = nullptr;   // NameComponent64
    void* registry = nullptr;          // NameRegistry
    ComponentTable* states = nullptr;  // TargetTrackState
    int32_t capacity = 0;

    explicit TargetTrackJobs(int32_t c = 0);
    TargetTrackJobs(const TargetTrackJobs&) = delete;
    TargetTrackJobs& operator=(const TargetTrackJobs&) = delete;
    ~TargetTrackJobs();
    // Builds or keeps the records; true when they were filled anew.
    bool build(const EntityList& list, JobSystem* system);
    // Nothing for an empty list; else builds, stores the time and dispatches to a claimed worker.
    void update(const EntityList& list, float dt, int64_t now, JobSystem* system);
    void wait();
    JobRecord* records() const;
};
static_assert(sizeof(TargetTrackJobs) == 272 && offsetof(TargetTrackJobs, job_system) == 16 &&
              offsetof(TargetTrackJobs, producer) == 176 && offsetof(TargetTrackJobs, capacity) == 264);

// The actors' records and the entities' names hold pointers the producer and the kernel follow,
// and no script class makes either: the owner takes only empty tables of them, and tables the
// engine fills are recorded as of these records (table_element_record).
struct EngineRecordClass;
extern EngineRecordClass g_actor_record_class;
extern EngineRecordClass g_name_component_class;

struct LuaBoundClass;
extern LuaBoundClass g_smoothing_params_class;
extern LuaBoundClass g_track_vectors_class;
extern LuaBoundClass g_target_track_state_class;
extern LuaBoundClass g_target_track_jobs_class;
// The two shared inputs as script objects: the profile table and the 23,552-byte block.
extern LuaBoundClass g_track_profile_table_class;
extern LuaBoundClass g_track_shared_block_class;
