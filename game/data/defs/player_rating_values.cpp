#include "game/data/defs/player_rating_values.h"

#include "game/ai/player_ratings.h"
#include "game/data/defs/player_skills.h"

PlayerRatingValues player_rating_values(const PlayerRecord& player) {
    PlayerSkills skills;
    PlayerSkills::init(&skills);
    compute_player_ratings(&skills, player.skill_base);
    PlayerRatingValues values;
    for (int32_t i = 0; i < 7; ++i) values.aggregates[i] = player_aggregate_rating(i, skills, player.skill_modifiers);
    values.overall = rating_model::overall_rating_value(values.aggregates, player.kind);
    return values;
}
