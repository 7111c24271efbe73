#pragma once
// The pair response rules: for the two members of a pair whose progress a PairState holds, how far
// the pair's count advances and whether the pair goes, holds or stops, weighing each member's own
// timing against the event ring's predictions of when the contested object reaches each end.
#include <cstddef>
#include <cstdint>

#include "game/types/event_ring.h"
#include "script/binding/lua_class.h"

struct MatchContext;
struct MatchConfig;
struct InningsState;

namespace pair_rules {
inline constexpr float kFractionCap = 1.0f;     // W: the upper clamp of fractions
inline constexpr float kBlendScale = 0.1f;      // K1
inline constexpr float kNearGround = 0.5f;      // seconds to the ground that count as near
inline constexpr float kDelayLowerBound = 0.05f;
inline constexpr float kDistanceLimit = 1.0f;
inline constexpr float kOriginLimit = 0.01f;    // squared distance from the origin
inline constexpr float kCosineFloor = -1.0f;
inline constexpr float kAngleScale = 57.29578f;  // radians to degrees
inline constexpr float kSecondMemberLimit = 1.5f;
inline constexpr float kFirstMemberLimit = 2.0f;
inline constexpr float kStopDelayBound = 0.4f;
inline constexpr float kLaneLimit = 0.5f;
inline constexpr float kCombination = 0.5f;
inline constexpr float kSpread = 1.0f;
inline constexpr float kSpreadOffset = 0.1f;
// The match-context keys: the two role entities, the scale number and the flag.
inline constexpr const char* kFirstRoleKey = "striker";
inline constexpr const char* kSecondRoleKey = "non_striker";
inline constexpr const char* kScaleKey = "end_sign";
inline constexpr const char* kFlagKey = "flag1";
}  // namespace pair_rules

struct PairMemberState {
    int32_t state;  // 0 = idle; 3 is assumed without a record
    int32_t origin_end;  // 1 or 2
    int32_t target_end;  // 1 or 2
    int32_t completed;
    int32_t called;
    int32_t pending;
};
struct PairState {
    PairMemberState first;
    PairMemberState second;
    uint8_t blocked;
    uint8_t single_only;
    uint8_t pad[2];
};
static_assert(sizeof(PairState) == 52);

struct PairMemberMotion {
    int32_t pair_slot;  // 0: the first member sub-record, 1: the second
    float time_from_end1;
    float time_from_end2;
    float extra_time;
    float time_to_ground;
    float turn_time;
    float one_more_limit;
    float two_more_limit;
};
static_assert(sizeof(PairMemberMotion) == 32);

struct PairRulesConfig {
    float rate_threshold;
    float one_more_bonus;
    float two_more_bonus;
    float angle_limit;
    float margin_range[2];
    float margin_gap;
    float hold_limit;
    float delay_floor;
    float margin_allowance;
};
static_assert(sizeof(PairRulesConfig) == 40);

struct PairPlayPhase {
    int32_t phase;  // 3, 12 and 13: no further count
};
struct PairObjectRecord {
    uint8_t side;
    float lane[2];
    int32_t preferred_end;
    uint8_t end_set;
};
struct PairOverride {
    int32_t end;  // 0 = none
};
struct PairTargetRecord {
    uint8_t entity;  // 128 = none
    float point[2];
    uint8_t point_set;
};

// The inputs of the go decision besides the count and the ring.
struct PairGoInputs {
    const MatchConfig* config;
    const void* totals_a;
    const InningsState* batting;
    const void* totals_b;
    const PairTargetRecord* target;
    const void* region;
    const ComponentTable* positions;  // elements: ground position (x, z), stored direction (x, z)
    const PairPlayPhase* phase;
};

struct PairResponse {
    int32_t count;
    bool go;
    bool hold;
    bool first_verdict;
    bool second_verdict;
};

// (range, x) -> range[0] + clamp(x, 0, W) (range[1] - range[0]).
float lerp_clamped(const float range[2], float x);
// The decisions themselves are EventRing's: delay_margin, member_verdicts, go_decision,
// choose_response (`count_before` is the smaller completed count of the two members) and
// stop_code (0, 2, 3 or 4 for member 0, the first, or 1, the second); game/types/event_ring.h.

struct PairModes {
    bool both_idle;
    bool first_mode;
    bool second_mode;
};
PairModes pair_modes(const PairState* pair);

extern LuaBoundClass g_pair_state_class;
