#pragma once
// The member plan state of an owner: the 38,080-byte Component38080 with the plan lists of up to
// ten members, the members themselves, the selected member and its plan, and the candidate
// targets of the selected member; and the 3,296-byte MemberSlot that carries one member with its
// plan list on its own. World frames store these records byte for byte, so every list is a fixed
// array (count, capacity, reserved word, entries in place) whose capacity never grows.
#include <cstddef>
#include <cstdint>

#include "game/sim/plan/plan_member.h"

// One target of a plan choice: a target key (0 = none), its time (-1 = none), four values (the
// member's position x, z and facing x, z where the member kernel writes them), a flag, an
// auxiliary word (-1 = none) and 36 bytes that the target scorer fills and the state only carries.
struct alignas(16) PlanTarget {
    int64_t key;
    int64_t time;
    float values[4];
    uint8_t flag;
    uint8_t reserved_a[7];
    int64_t aux;
    uint8_t further[36];
    uint8_t reserved_b[12];

    // key 0, time -1, the values 0, flag 0, aux -1, the rest 0.
    static void reset(PlanTarget* t);
    // The ordering of targets: a before b when a's time is the greater.
    static bool later_first(const PlanTarget& a, const PlanTarget& b) { return a.time > b.time; }
};
static_assert(sizeof(PlanTarget) == 96 && offsetof(PlanTarget, time) == 8 && offsetof(PlanTarget, values) == 16 &&
              offsetof(PlanTarget, flag) == 32 && offsetof(PlanTarget, aux) == 40 && offsetof(PlanTarget, further) == 48);

// The kind of an unset choice (kinds 0 to 4 are the action kinds).
constexpr int32_t kPlanChoiceUnset = 5;

struct alignas(16) PlanChoice {
    PlanTarget first;
    PlanTarget second;
    int32_t kind;
    uint8_t reserved[12];

    // Both targets empty, kind 5.
    static void reset(PlanChoice* c);
};
static_assert(sizeof(PlanChoice) == 208 && offsetof(PlanChoice, second) == 96 && offsetof(PlanChoice, kind) == 192);

constexpr int32_t kPlanChoiceCapacity = 5;

struct alignas(16) PlanChoiceList {
    int32_t count;
    int32_t capacity;
    int64_t reserved;
    PlanChoice choices[kPlanChoiceCapacity];

    // The counted choices, bounded by the room.
    int32_t in_use() const { return count < 0 ? 0 : count > kPlanChoiceCapacity ? kPlanChoiceCapacity : count; }
    // Appends empty choices until the list holds five.
    void fill_defaults();
    // Capacity 5, the source's count and its used choices.
    static void copy_construct(PlanChoiceList* dst, const PlanChoiceList& src);
    // The count and the used choices; the capacity stays.
    static void assign(PlanChoiceList* dst, const PlanChoiceList& src);
};
static_assert(sizeof(PlanChoiceList) == 1056 && offsetof(PlanChoiceList, choices) == 16);

constexpr int32_t kPlanMemberCapacity = 10;
constexpr int32_t kPlanCandidateCapacity = 20;

struct alignas(16) Component38080 {
    struct Plans {
        int32_t count;
        int32_t capacity;
        int64_t reserved;
        PlanChoiceList lists[kPlanMemberCapacity];
    } plans;
    PlanChoiceList current_plan;
    struct Members {
        int32_t count;
        int32_t capacity;
        int64_t reserved;
        PlanMember entries[kPlanMemberCapacity];
    } members;
    PlanMember current_member;
    int32_t selected;  // -1 = none
    uint8_t reserved_a[12];
    struct Candidates {
        int32_t count;
        int32_t capacity;
        int64_t reserved;
        PlanTarget entries[kPlanCandidateCapacity];
    } candidates;
    uint64_t owner;  // the owner's word; 0 = none
    uint8_t reserved_b[8];

    // Capacities 10, 5, 10 and 20, the current member constructed, owner 0, then reset.
    static Component38080* init(Component38080* c);
    // Every list emptied (used plan lists' choices emptied first), the current member emptied,
    // selected -1; the owner stays.
    static void reset(Component38080* c);
    // The destruct form: every count 0, the key lists included.
    static void clear(Component38080* c);
    // Copies the used parts of every list, the members field by field; a record assigned to
    // itself is left as it is.
    static void assign(Component38080* dst, const Component38080& src);
    // The current member has candidate keys and a time, and the owner is set and equal to `owner`.
    static bool is_owner(const Component38080& c, uint64_t owner) {
        return c.current_member.candidate_keys.count > 0 && c.current_member.time != -1 && c.owner != 0 && c.owner == owner;
    }

    int32_t plans_in_use() const { return bounded(plans.count, kPlanMemberCapacity); }
    int32_t members_in_use() const { return bounded(members.count, kPlanMemberCapacity); }
    int32_t candidates_in_use() const { return bounded(candidates.count, kPlanCandidateCapacity); }
    static int32_t bounded(int32_t n, int32_t room) { return n < 0 ? 0 : n > room ? room : n; }
};
static_assert(sizeof(Component38080) == 38080 && alignof(Component38080) == 16);
static_assert(offsetof(Component38080, plans.lists) == 16 && offsetof(Component38080, current_plan) == 10576 &&
              offsetof(Component38080, members) == 11632 && offsetof(Component38080, members.entries) == 11648 &&
              offsetof(Component38080, current_member) == 33888 && offsetof(Component38080, selected) == 36112 &&
              offsetof(Component38080, candidates) == 36128 && offsetof(Component38080, candidates.entries) == 36144 &&
              offsetof(Component38080, owner) == 38064);

struct alignas(16) MemberSlot {
    uint64_t owner;  // 0 = none
    uint8_t flag;
    uint8_t reserved[7];
    PlanMember current_member;
    PlanChoiceList plan;

    // Owner 0, flag 0, the member constructed, an empty plan list of capacity 5.
    static MemberSlot* init(MemberSlot* s);
    // Owner 0, flag 0, the member emptied; the plan list stays.
    static void reset(MemberSlot* s);
    // The destruct form: plan count 0 and the member's key counts 0.
    static void clear(MemberSlot* s);
    static bool is_owner(const MemberSlot& s, uint64_t owner) {
        return s.current_member.candidate_keys.count > 0 && s.current_member.time != -1 && s.owner != 0 && s.owner == owner;
    }
};
static_assert(sizeof(MemberSlot) == 3296 && offsetof(MemberSlot, flag) == 8 && offsetof(MemberSlot, current_member) == 16 &&
              offsetof(MemberSlot, plan) == 2240);

struct LuaBoundClass;
extern LuaBoundClass g_component38080_class;
extern LuaBoundClass g_member_slot_class;
extern LuaBoundClass g_plan_choice_class;
extern LuaBoundClass g_plan_target_class;
