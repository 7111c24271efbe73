#pragma once
// The option choice record of an entity: the predicted motion, the near and far choices among
// the candidate actions, when the near choice was first taken and last evaluated, and its
// committed, in-range and recent-event flags. World frames blend it between two frames.
#include <cstddef>
#include <cstdint>

#include "game/sim/plan/candidate.h"

// The predicted motion of an object: ground position, unit direction, velocity, tick time.
struct MotionSample {
    float position[2];
    float direction[2];
    float velocity[2];
    int64_t time;  // -1 = none
};
static_assert(sizeof(MotionSample) == 32 && offsetof(MotionSample, time) == 24);

struct Component5872 {
    int64_t key;  // the owner key the record was built for; 0 = none
    uint8_t reserved_a[8];
    MotionSample motion;
    Component2896 near;
    Component2896 far;
    int64_t first_time;
    int64_t last_time;
    uint8_t committed;
    uint8_t in_range;
    uint8_t recent_event;
    uint8_t reserved_b[13];

    // Both candidates constructed, then the reset state (motion zero, time -1).
    static Component5872* init(Component5872* record);
    // Key 0, both candidates reset, times -1, flags 0; the motion stays.
    static void reset(Component5872* record);
    static void copy(Component5872* destination, const Component5872& source);
    // out = a, then, when both motion times are positive in seconds, the motion moved from a
    // towards b by x: position and velocity linearly, the direction turned by x of the angle
    // between them, the time by x of the difference. The candidates' maps of a and b are then
    // cleared. `out` may be a or b.
    static void blend(Component5872* out, Component5872* a, Component5872* b, float x);
    // Frees both candidates' map storage.
    static void release(Component5872* record);
};
static_assert(offsetof(Component5872, motion) == 16 && offsetof(Component5872, near) == 48 &&
              offsetof(Component5872, far) == 2944 && offsetof(Component5872, first_time) == 5840 &&
              offsetof(Component5872, last_time) == 5848 && offsetof(Component5872, committed) == 5856 &&
              offsetof(Component5872, recent_event) == 5858 && sizeof(Component5872) == 5872);

struct ComponentRef;
struct EntityContext;
struct JobTypeDescriptor;

// The named values the option choice kernel reads from the world context (FNV-1a of these names):
// the leading entity and its mode, the sign of the evaluation and the entity of the key events.
inline constexpr const char* kLeadEntityName = "lead_entity";
inline constexpr const char* kLeadModeName = "lead_mode";
inline constexpr const char* kEvaluationSignName = "evaluation_sign";
inline constexpr const char* kEventEntityName = "event_entity";

namespace option_choice {
inline constexpr float kStaleGraceSeconds = 0.5f;   // a non-leading entity keeps a near choice this long
inline constexpr float kCommitGraceSeconds = 0.25f;  // a live near choice this old commits
inline constexpr float kMemberReachSquared = 400.0f;  // owner to member point, squared ground units
inline constexpr float kDefLimitTag53 = 8.0f;         // largest reference speed of a definition under tag 53
inline constexpr float kScaleNonNegative = 1.0f;
inline constexpr float kScaleNegative = -1.0f;
inline constexpr int32_t kInputs = 23;
}  // namespace option_choice

// The option choice kernel: 23 inputs (tunables, scale record, clock, owner record, side number,
// ground position, entity set, path track, definitions, evaluation record, two size-checked
// records, world context, motion owner, a size-checked record, motion path record, a size-checked
// sized record, move choice, scheduled event, key event log, member plan state, previous record,
// side table, scheduled events of all entities); output 0 the entity's Component5872.
void option_choice_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
extern const JobTypeDescriptor g_option_choice_job_type;

struct LuaBoundClass;
extern LuaBoundClass g_component5872_class;
