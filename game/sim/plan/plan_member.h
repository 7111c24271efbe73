#pragma once
// One member of a movement plan: its time, ground position and facing, values, keys, state, the
// names of its candidate and matched keys, tags and an optional extra value. A Component38080
// holds ten of them and the current one; records are copied whole.
#include <cstddef>
#include <cstdint>

#include "game/data/tags/mask128.h"
#include "script/binding/name_handle.h"

constexpr int32_t kPlanNameCapacity = 128;

// A fixed list of names: count, capacity 128, grow step 0, then the slots in place.
struct PlanNameList {
    int32_t count;
    int32_t capacity;
    int32_t grow_step;
    int32_t reserved;
    NameHandle* names[kPlanNameCapacity];

    // The counted names, bounded by the slots.
    int32_t in_use() const { return count < 0 ? 0 : count > kPlanNameCapacity ? kPlanNameCapacity : count; }
};
static_assert(sizeof(PlanNameList) == 1040);

// The member states; a member starts in Waiting, the member-slot kernel sets Taken.
enum class PlanMemberState : int32_t { Idle = 0, Waiting = 1, Moving = 2, Taken = 3 };
constexpr int32_t kPlanMemberStateCount = 4;

struct PlanMember {
    int64_t time;
    float position[2];
    float facing[2];
    float value_a;
    float value_b;
    float value_c;
    float value_d;
    unsigned char reserved_a[8];
    float vector_a[4];
    float vector_b[4];
    int64_t key_a;
    int64_t key_b;
    int32_t state;
    unsigned char reserved_b[4];
    PlanNameList candidate_keys;
    PlanNameList matched_keys;
    unsigned char reserved_c[8];
    Mask128 tags;
    float extra;
    int32_t extra_present;
    uint8_t flag;
    unsigned char reserved_d[7];

    // Both lists' capacities 128 and grow steps 0, then the reset state with the extra's value 0.
    static PlanMember* init(PlanMember* m);
    // The fields of a fresh member; capacities and grow steps untouched.
    static void reset(PlanMember* m);
    // Every field; the name lists by count and used slots (bounded by 128), the extra's value only
    // when the source has one (its presence always). Assigning a member to itself changes nothing.
    static void assign(PlanMember* dst, const PlanMember& src);
    // The same into fresh storage: both lists get capacity 128 and grow step 0.
    static void copy_construct(PlanMember* dst, const PlanMember& src);
    // Same time, tags and state, and the same extra: both absent, or both present and equal.
    static bool equals(const PlanMember& a, const PlanMember& b);
    // Candidate keys counted and a time set.
    bool is_active() const { return candidate_keys.count > 0 && time != -1; }
};
static_assert(sizeof(PlanMember) == 2224);
static_assert(offsetof(PlanMember, vector_a) == 48 && offsetof(PlanMember, key_a) == 80 &&
              offsetof(PlanMember, state) == 96 && offsetof(PlanMember, candidate_keys) == 104 &&
              offsetof(PlanMember, matched_keys) == 1144 && offsetof(PlanMember, tags) == 2192 &&
              offsetof(PlanMember, extra) == 2208 && offsetof(PlanMember, flag) == 2216);
