#pragma once
// The candidate choice: for a subject, every entity of one side's list rated as a candidate, up to
// nine kept in a list ordered for scripts, and the best candidate inside a distance window chosen,
// with the unit direction and distance to it.
#include <cstddef>
#include <cstdint>

#include "game/types/choice_params.h"
#include "game/types/orders/motion_plan.h"
#include "game/types/services/world_queries.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

namespace choice_constants {
inline constexpr float kLevelScale = 1.0f / 255.0f;
inline constexpr float kBestInit = -1.0e30f;
inline constexpr float kPreferredBonus = 1.0f;
inline constexpr float kSideLimit = 10.0f;
inline constexpr float kNearDistance = 1.0e-4f;
inline constexpr int32_t kListCapacity = 9;
inline constexpr size_t kWindowLevelOffset = 25;  // the window level byte of the 56-byte record
}  // namespace choice_constants

struct alignas(16) RatedCandidate {
    uint8_t entity;
    uint8_t pad0[3];
    float distance_term;
    float base_term_a, base_term_b, base_term_c, base_term_d;
    float support_term;
    float bonus_term;
    float side_term;
    uint8_t in_range;
    uint8_t pad1[11];

    void construct() {
        *this = RatedCandidate{};
        entity = kNoEntity;
        in_range = 1;
    }
    // distance_term through bonus_term: seven terms, without side_term.
    float total() const {
        return distance_term + base_term_a + base_term_b + base_term_c + base_term_d + support_term + bonus_term;
    }
    float rating(const ChoiceParams& p) const;
};
static_assert(sizeof(RatedCandidate) == 48 && offsetof(RatedCandidate, side_term) == 32 &&
              offsetof(RatedCandidate, in_range) == 36);

struct alignas(16) RatedCandidateList {
    int32_t count;
    int32_t capacity;
    uint64_t word;
    RatedCandidate entries[choice_constants::kListCapacity];
    uint8_t chosen;
    uint8_t chosen_copy;
    uint8_t pad[2];
    PlanVec2 direction;
    float distance;
    float weights[10];
    uint8_t pad2[8];

    void construct() {
        count = 0, capacity = choice_constants::kListCapacity, word = 0;
        chosen = chosen_copy = kNoEntity;
        direction = {0, 0};
    }
    int32_t size() const {
        return count < 0 ? 0 : (count > choice_constants::kListCapacity ? choice_constants::kListCapacity : count);
    }
    const RatedCandidate* entry_for(uint8_t e) const;
};
static_assert(sizeof(RatedCandidateList) == 512 && offsetof(RatedCandidateList, chosen) == 448 &&
              offsetof(RatedCandidateList, direction) == 452 && offsetof(RatedCandidateList, weights) == 464);


// Inputs: 0 positions table, 1 and 2 tables (size only), 3 side selector byte, 4 SidePair of
// EntityLists, 5 presence table header (144), 6 Component448, 7 support values table, 8 table of
// target-point maps (size only), 9 (16), 10 (344), 11 ChoiceParams, 12 (224), 13 the 56-byte record
// with the window level. Output 0: RatedCandidateList.
void candidate_choice_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_candidate_choice_job_type;

extern LuaBoundClass g_rated_candidate_class;
extern LuaBoundClass g_rated_candidate_list_class;
extern LuaBoundClass g_target_point_class;
