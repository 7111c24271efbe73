#pragma once
// The player record of the career database as far as the ratings read it, the computation of a
// player's skill block from his stored skills, his aggregate ratings and his overall rating, and
// the ordering of candidate lists by that rating.
#include <cstdint>

#include "game/data/defs/player_skills.h"

struct PlayerRecord {
    uint8_t kind;       // the player's role 0 to 5, the row of the rating weights
    uint8_t category;   // 32 marks the first category
    uint8_t available;  // 1 marks a free player
    uint8_t group;      // the squad group 0 to 4
    PlayerSkillsSource skill_base;
    int8_t skill_modifiers[39];
    uint8_t pad2[3];
    uint32_t id;      // the number scripts know the player by
    uint32_t alt_id;  // 0 = none
    // The two name texts (20 characters each, zero-padded, not always terminated) and the flag
    // that asks for the names to be shown.
    char first_name[20];
    char last_name[20];
    uint8_t name_flag;
    int32_t unique_id;  // the player's own id across the career data
};

// Fills the skills block from the stored skills: the modifiers are recomputed from the seven
// skills (PlayerSkills::compute_ratings) and the ratings are the effective ratings.
void compute_player_ratings(PlayerSkills* skills, const PlayerSkillsSource& base);

// Aggregate rating 0 to 6 of a skills block: the averages of the three groups, the overall total
// per rating, the average of the key ratings, and the best of the first and of the second group;
// the player's modifier block adds its mean to the first three.
float player_aggregate_rating(int32_t index, const PlayerSkills& skills, const int8_t* modifiers);

namespace rating_model {
extern const float kRatingWeights[6][7];
constexpr float kRatingOffset = -5.0f;
constexpr float kRatingCap = 99.0f;
// The overall rating from the seven aggregates of a player of that kind.
int32_t overall_from_aggregates(const float aggregates[7], int32_t kind);
// The same rating with its fraction: the aggregates times the role's weights plus the offset,
// clamped to the cap and then to 0. A role outside the weight table weighs 0 (only the offset).
float overall_rating_value(const float aggregates[7], int32_t role);
}  // namespace rating_model

// The text keys of the seven rating aspects, in aggregate order.
extern const char* const kPlayerAspectKeys[7];

int32_t player_overall_rating(const PlayerRecord& player);
bool rates_higher(const PlayerRecord& a, const PlayerRecord& b);
// Descending overall rating, equal ratings in ascending id; each rating is computed once.
void rank_by_overall_rating(const PlayerRecord** players, int32_t count);
