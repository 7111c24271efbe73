#pragma once
// Role slot assignment: six role slots per side, each held by one entity. Candidate lists per side
// (RoleCandidates) are filled by the candidate kernels; assign_role_slots fills the six slots in a
// configured order, never giving one entity two slots, favouring a slot's previous holder by a keep
// bonus, and holding the previous assignment for a short window in some phases.
#include <cstddef>
#include <cstdint>

#include "game/ai/candidate_entry.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"
#include "script/modules/float_range.h"

namespace role_constants {
inline constexpr int32_t kSlotCount = 6;
inline constexpr int32_t kListCapacity = 11;
inline constexpr int32_t kSlotNone = 6;
inline constexpr float kRoleMaxCost = 1.0e6f;
// Slot k reads candidate list kSlotList[k].
inline constexpr int32_t kSlotList[kSlotCount] = {4, 5, 2, 3, 0, 1};
// The engaged flag byte of the per-entity records of input 5.
inline constexpr size_t kEngagedFlagOffset = 0;
}  // namespace role_constants

struct RoleCandidateList {
    int32_t count;
    int32_t capacity;
    uint8_t reserved[8];
    CandidateEntry entries[role_constants::kListCapacity];

    void init() { count = 0, capacity = role_constants::kListCapacity; }
    int32_t size() const {
        return count < 0 ? 0 : (count > role_constants::kListCapacity ? role_constants::kListCapacity : count);
    }
    // Appends; false when full.
    bool push(uint8_t entity, float cost) {
        if (count < 0 || count >= role_constants::kListCapacity || count >= capacity) return false;
        entries[count++] = CandidateEntry{entity, {}, cost};
        return true;
    }
    // Ascending by cost; NaN costs sort last.
    void sort();
};
static_assert(sizeof(RoleCandidateList) == 104);

struct RoleCandidates {
    RoleCandidateList lists[6];
    void init() {
        for (RoleCandidateList& l : lists) l.init();
    }
};
static_assert(sizeof(RoleCandidates) == 624 && alignof(RoleCandidates) == 4);

template <typename T>
struct Fixed6 {
    int32_t count;
    int32_t capacity;
    uint8_t reserved[8];
    T items[6];
};
static_assert(sizeof(Fixed6<float>) == 40);

struct RoleAssignConfig {
    float time_weight;
    float along_weight;
    float keep_bonus_first_point;
    float keep_bonus_second_point;
    float tuning[6];
    float hold_time;
    FloatRange reach_range;
    FloatRange distance_range;
    float tuning_7, tuning_8;
    Fixed6<int32_t> order_a, order_b, order_c;
    Fixed6<float> bonus_engaged, bonus_normal;

    // Ranges zero and the five arrays filled with their defaults; the floats are left as they are.
    void construct();
    // 0 for slot 6 (none) or any slot outside 0 to 5; the engaged or normal bonus otherwise.
    float keep_bonus(int32_t slot, bool engaged) const;
};
static_assert(offsetof(RoleAssignConfig, hold_time) == 40 && offsetof(RoleAssignConfig, reach_range) == 44 &&
              offsetof(RoleAssignConfig, order_a) == 68 && offsetof(RoleAssignConfig, bonus_normal) == 228 &&
              sizeof(RoleAssignConfig) == 268);

struct alignas(16) RoleSlots {
    uint8_t valid;
    uint8_t holders[6];
    uint8_t hold;
    float point[2];
    uint8_t point_present;
    uint8_t reset_flag;
    uint8_t user_flag;
    uint8_t pad[13];

    void construct() {
        valid = 0;
        for (uint8_t& h : holders) h = kNoEntity;
        point[0] = point[1] = 0;
        point_present = 0;
        user_flag = 0;
        hold = 0;
        reset_flag = 0;
    }
};
static_assert(sizeof(RoleSlots) == 32 && offsetof(RoleSlots, point) == 8 && offsetof(RoleSlots, point_present) == 16);

// Inputs 1 to 13 of the kernel as 0-based references 0 to 12 (see the .cpp); output 0 the RoleSlots.
void assign_role_slots(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_assign_role_slots_job_type;

extern LuaBoundClass g_role_candidates_class;
extern LuaBoundClass g_role_assign_config_class;
extern LuaBoundClass g_role_slots_class;
extern LuaBoundClass g_role_slot_enum;
