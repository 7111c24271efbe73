#pragma once
// The move choice of an entity and the move plan kernel that fills it: candidates from the path
// slots' windows, the carried-over plan list and a point of the tracked path at a key time,
// tagged with situation bits, scored against the phase's four masks, sorted, the best chosen.
#include <cstddef>
#include <cstdint>

#include "game/sim/plan/move_plans.h"

// The anchor record: approach point, approach direction and approach time (-1 = none).
struct PlanAnchor {
    float approach_point[2];
    float approach_dir[2];
    int64_t approach_time;
};
static_assert(sizeof(PlanAnchor) == 24);

// An inline list of 24 plans: count, capacity, 8 zero bytes, the plans.
struct PlanList24 {
    int32_t count;
    int32_t capacity;  // 24
    uint8_t reserved[8];
    MovePlan plans[24];

    int32_t size() const { return count < 0 ? 0 : (count > 24 ? 24 : count); }
    // Copies a list plan by plan, optional parts only when present.
    static void assign(PlanList24* destination, const PlanList24* source);
};
static_assert(offsetof(PlanList24, plans) == 16 && sizeof(PlanList24) == 3856);

struct alignas(16) MoveChoice {
    MovePlan plan;
    int64_t owner_key;
    uint8_t in_window;
    uint8_t reserved_a[7];
    PlanAnchor anchor;
    uint8_t reserved_b[8];
    PlanList24 plans;

    // Every field to its initial value, then reset.
    static MoveChoice* init(MoveChoice* choice);
    // The plan's fields (optional values kept, their flags cleared), owner key 0, not in window,
    // no plans; the anchor, the list capacity and the stored plans' bytes stay.
    static void reset(MoveChoice* choice);
};
static_assert(offsetof(MoveChoice, owner_key) == 160 && offsetof(MoveChoice, in_window) == 168 &&
              offsetof(MoveChoice, anchor) == 176 && offsetof(MoveChoice, plans) == 208 && sizeof(MoveChoice) == 4064);

// Removes plan i of an inline list, moving the tail down.
void plan_array_remove_at(PlanList24* list, int32_t i);

// The named values the kernel reads from the world context (FNV-1a of these names).
inline constexpr const char* kPrimaryRoleName = "primary_role";
inline constexpr const char* kSecondaryRoleName = "secondary_role";
inline constexpr const char* kEndSignName = "end_sign";
inline constexpr const char* kContextFlagName = "plan_flag";

// The move plan kernel: 31 inputs (see the module), output 0 the entity's MoveChoice.
void move_plan_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
inline constexpr int32_t kMovePlanInputs = 31;
extern const JobTypeDescriptor g_move_plan_job_type;

// The pending counts (at 48 and 104) of the 136-byte pending lists record.
struct PendingLists {
    uint8_t reserved_a[48];
    int32_t first_count;
    uint8_t reserved_b[52];
    int32_t second_count;
    uint8_t reserved_c[28];
};
static_assert(offsetof(PendingLists, first_count) == 48 && offsetof(PendingLists, second_count) == 104 &&
              sizeof(PendingLists) == 136);

struct LuaBoundClass;
extern LuaBoundClass g_move_choice_class;    // MoveChoice
extern LuaBoundClass g_component3184_class;  // the time windows of path slots
