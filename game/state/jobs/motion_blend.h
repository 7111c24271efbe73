#pragma once
// The motion blend kernel: advances an entity's motion driver, samples its motion from one or two
// sources, blends them over a time window with a quintic ease and pushes the driver by the
// correction. Inputs: 0 clock (32), 1 planar motion (16), 2 extra value (8), 3 and 4 motion
// sources (12,528), 5 pose (its stored size rounded up to 16), 6 motion state (20,304). Outputs:
// 0 planar motion, 1 extra value, 2 motion state.
#include <cstddef>
#include <cstdint>

#include "game/sim/motion_driver.h"
#include "game/types/orders/motion_plan.h"
#include "game/state/jobs/job_producer.h"
#include "script/binding/tick_time.h"
#include "script/hosting/component_table.h"

namespace motion_blend_constants {
inline constexpr int32_t kControllerCapacity = 4;
using ::kTicksPerSecond;  // TPS
inline constexpr double kLead = 10.0;              // LEAD, ticks before the window's end
inline constexpr float kMoveThreshold = 1e-6f;     // MT, squared planar distance
}  // namespace motion_blend_constants

struct MotionClock {
    int64_t base_tick;
    float elapsed;  // seconds since the base tick
    uint32_t pad;
    MotionDriver* driver;
    uint8_t direct_step;
    uint8_t step_flag;
    uint8_t reserved[6];
};
static_assert(sizeof(MotionClock) == 32 && offsetof(MotionClock, driver) == 16 && offsetof(MotionClock, direct_step) == 24);

struct PlanarMotion {
    float x, z;
    float extras[2];
};
static_assert(sizeof(PlanarMotion) == 16);

struct MotionState {
    PlanarMotion last_motion;
    uint64_t last_extra;
    int64_t window_start;
    int64_t window_end;
    uint8_t rest[20304 - 40];
};
static_assert(sizeof(MotionState) == 20304 && offsetof(MotionState, window_start) == 24);

void motion_blend_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                         ComponentRef* outputs);

extern const JobTypeDescriptor g_motion_blend_job_type;
extern const JobKind g_motion_blend_job_kind;

// The entry i of a record's table of 16-bit self-relative offsets 352 bytes into it; null when the
// offset is 0.
const void* offset_table_entry(const void* record, int32_t i);

// The producer of motion blend jobs: one job per listed entity over the owner's tables, in the
// kernel's order. The pose comes from the entity's ModelLink element.
struct MotionBlendJobs {
    ComponentTable* clock_table;    // MotionClock
    ComponentTable* motion_table;   // PlanarMotion
    ComponentTable* extra_table;    // 64-bit extra values
    ComponentTable* first_table;    // Component12528
    ComponentTable* second_table;   // Component12528
    ComponentTable* pose_table;     // ModelLink
    ComponentTable* state_table;    // MotionState
    JobProducer producer;

    MotionBlendJobs();
    MotionBlendJobs(const MotionBlendJobs&) = delete;
    MotionBlendJobs& operator=(const MotionBlendJobs&) = delete;

    void dispatch(JobSystem* system, const EntityList& list) { producer.dispatch(system, this, list); }
    void wait() { producer.wait(); }
    void release() { producer.release(); }
};
