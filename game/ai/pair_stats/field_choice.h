#pragma once
// The field-setting choice: which of the library's settings suit a pair under the match rules'
// class limits, how they score, and which one is stored for the pair.
#include <cstdint>

#include "game/ai/pair_stats/pair_stats.h"

// Three 64-bit masks of position codes, classes 0, 1 and 2; scripts fill them.
extern uint64_t g_position_class_masks[3];

// The 34 fixed position groups: each a count and its codes.
struct PositionGroup {
    int32_t count;
    const uint8_t* codes;
};
constexpr int32_t kPositionGroupCount = 34;
extern const PositionGroup g_position_groups[kPositionGroupCount];

// The options of a choice, one bool a byte.
struct FieldChoiceOptions {
    uint8_t bonus_cat1;
    uint8_t bonus_cat2;
    uint8_t bonus_cat4;
    uint8_t bonus_cat5_cat4;
    uint8_t bonus_cat1_cat0;
    uint8_t bonus_cat2_cat3;
    uint8_t allow_kind0;
    uint8_t allow_kind1;
    uint8_t allow_kind2;
    uint8_t bonus_by_range_count;
    uint8_t bonus_by_range_absence;
    uint8_t bonus_by_listed_codes;
    uint8_t bonus_cat9;
    uint8_t allow_hand0;
    uint8_t allow_hand1;
};
static_assert(sizeof(FieldChoiceOptions) == 15 && offsetof(FieldChoiceOptions, allow_hand1) == 14);

// A script's replacement of the class 0 limit: its first byte.
struct LimitOverride {
    uint8_t class0_limit;
    uint8_t spare;
};
static_assert(sizeof(LimitOverride) == 2);

// The positions a setting must cover (bit g: group g) and the categories it may serve.
struct FieldRequirement {
    uint64_t groups;
    uint32_t categories;
};

// Bits 0-4: a set of batting types.
struct ChoiceSubject {
    uint32_t types;
};

// The class limits as the match rules hold them.
struct FieldClassLimits {
    uint8_t class1_limit;
    uint8_t class2_limit;
    uint8_t class0_limit;
};
FieldClassLimits field_class_limits(const MatchRules& rules);

// The scoring constants.
constexpr float kSeventhPowerWeight = 1.0f;  // w
constexpr float kScoreTolerance = 0.25f;     // T
constexpr float kScoreFloor = -1.0f;         // S
constexpr float kBonusA = 0.5f;
constexpr float kBonusB = 0.25f;
constexpr float kBonusC = 0.2f;
constexpr float kBonusD = 0.4f;
constexpr float kBonusE = 0.3f;
constexpr float kBonusF = -0.5f;

namespace field_choice {

// Counts of a setting's positions in classes 0, 1, 2 (codes of 64 and above count nowhere).
void class_counts(const FieldSetting& s, int32_t counts[3]);
bool within_limits(const FieldSetting& s, const LimitOverride* override_limit, const FieldClassLimits& limits);
// Σ w × row[p]^7 over positions with row[p] > 0 (codes of 64 and above add nothing).
float row_score(const FieldSetting& s, const FloatArray64& row);
float setting_bonus(const FieldSetting& s, const FieldChoiceOptions& options, int32_t& state);
bool hand_suits(uint8_t hand, int32_t batting_type);
// A candidate stays when its score is at least the best less the tolerance.
inline bool within_tolerance(float best, float score) { return score >= best - kScoreTolerance; }

bool setting_within_limits(const PairStats& stats, int32_t index, const LimitOverride* override_limit,
                           const MatchRules& rules);
void choose_setting_for_pair(PairStats& stats, PairKey k, const LimitOverride* override_limit, int32_t seed,
                             const MatchRules& rules, const FieldChoiceOptions& options, bool take_first);
bool choose_setting_by_requirement(PairStats& stats, const ChoiceSubject& subject, const FieldRequirement& req,
                                   PairKey k, const LimitOverride* override_limit, int32_t seed,
                                   const MatchRules& rules, const FieldChoiceOptions& options);
void choose_best_for_category(PairStats& stats, int32_t category, PairKey k, const LimitOverride* override_limit,
                              int32_t seed, const MatchRules& rules, int32_t batting_type);
bool has_setting_for_category(const PairStats& stats, int32_t category, const MatchRules& rules, int32_t batting_type);
// The category of the pair's setting; -1 when not present.
int32_t pair_category(const PairStats& stats, PairKey k);

}  // namespace field_choice
