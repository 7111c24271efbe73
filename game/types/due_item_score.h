#pragma once
// The due-item score: one score for the item due next for the subject, taken from its plan, a
// pending scheduled event, its owner's current plan entry or its due record, in that order.
#include <cstddef>
#include <cstdint>

#include "game/sim/geom/time_window.h"
#include "game/sim/plan/owner_plan.h"
#include "script/hosting/component_table.h"

namespace due_item_constants {
inline constexpr float kPlanBonus = 10.0f;
inline constexpr float kBaseBonus = 1.0f;
inline constexpr float kKeyedEventBonus = 5.0f;
inline constexpr float kDurationWeight = 0.5f;
inline constexpr float kRoleBonus = 2.0f;
inline constexpr double kFacingCos = 0.9;
inline constexpr float kDirectionMinSq = 1e-6f;
inline constexpr int64_t kFarFuture = int64_t{1} << 62;  // a side without a time
// Context keys: the side number and the role entity.
inline constexpr const char* kSideKey = "side";
inline constexpr const char* kRoleKey = "due_role";
}  // namespace due_item_constants

// The subject's due record (4,064 bytes), the fields read here.
struct Component4064 {
    int64_t due_time;  // -1 = none
    int64_t start_time;
    float amount;
    uint8_t amount_present;
    uint8_t reserved_a[3];
    int32_t valid;  // negative: no entry
    int32_t reserved_b;
    uint64_t owner;
    uint8_t reserved_c[4064 - 40];
};
static_assert(sizeof(Component4064) == 4064 && offsetof(Component4064, valid) == 24 &&
              offsetof(Component4064, owner) == 32);

// A keyed flag record (3,296 bytes): its key first, then the flag byte.
struct Component3296 {
    uint64_t key;
    uint8_t flag;
    uint8_t reserved[3296 - 9];
};
static_assert(sizeof(Component3296) == 3296);

// An entity and a time until which it is named (40 bytes).
struct Component40 {
    EntityIndex entity;  // 128 = none
    uint8_t reserved_a[7];
    int64_t time;
    uint8_t reserved_b[24];
};
static_assert(sizeof(Component40) == 40 && offsetof(Component40, time) == 8);

// Element of the side pair the kernel reads: the side's entity in the fourth byte and its time
// (0 = none).
struct DueSideRecord {
    uint8_t reserved[3];
    EntityIndex entity;
    int32_t reserved_b;
    int64_t time;
};
static_assert(sizeof(DueSideRecord) == 16 && offsetof(DueSideRecord, entity) == 3);

struct EntityScore {
    EntityIndex entity;  // 128 = none
    float score;
};
static_assert(sizeof(EntityScore) == 8 && offsetof(EntityScore, score) == 4);

// Inputs: 0 (24, size only), 1 TickClock, 2 Component448, 3 presence table (144), 4 Component4064,
// 5 Component38080, 6 ScheduledEvent, 7 TimeWindow (48), 8 Component5872, 9 Component40,
// 10 MatchContext, 11 Component3296, 12 SidePair<DueSideRecord>, 13 previous EntityScore.
// Output 0: the subject's EntityScore. The subject is the job's entity.
void due_item_score_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_due_item_score_job_type;
