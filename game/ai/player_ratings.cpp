// Player ratings and the rating order.
#include "game/ai/player_ratings.h"

#include <algorithm>
#include <vector>


// Turns a player's stored skills into one whole-number rating and orders candidates by it. The
// modifiers are recomputed into a local source first and the effective ratings are then drawn from
// that, so the two calls cannot be swapped. Seven aggregates of the result are weighted by the
// player's kind, shifted and clamped. The pairwise check and the ranked list share one ordering
// rule, so they agree.
void compute_player_ratings(PlayerSkills* skills, const PlayerSkillsSource& base) {
    PlayerSkillsSource source;
    PlayerSkills::compute_ratings(&source, base);
    PlayerSkills::effective_ratings(skills, source);
}

float player_aggregate_rating(int32_t index, const PlayerSkills& s, const int8_t* modifiers) {
    float modifier_mean = 0.0f;
    for (int32_t i = 0; i < PlayerSkills::kRatingCount; ++i) modifier_mean += static_cast<float>(modifiers[i]);
    modifier_mean /= static_cast<float>(PlayerSkills::kRatingCount);
    switch (index) {
        // The group ends are exclusive: 0 to 12, 13 to 21 and 22 to 38 hold 13, 9 and 17 ratings,
        // which are the divisors. A first group totalling 1040 with modifiers averaging 2 gives 80
        // + 2 = 82.
        case 0: return static_cast<float>(s.group_total(0, 13)) / 13.0f + modifier_mean;
        case 1: return static_cast<float>(s.group_total(13, 22)) / 9.0f + modifier_mean;
        case 2: return static_cast<float>(s.group_total(22, 39)) / 17.0f + modifier_mean;
        case 3: return static_cast<float>(s.overall_total()) / 12.0f;
        case 4: {
            float sum = 0.0f;
            // A key index of 39 or more adds 0 but still counts in the division: two keys rated 90
            // and one out of range give 60.
            for (uint8_t k : s.key_ratings) sum += k < PlayerSkills::kRatingCount ? static_cast<float>(s.ratings[k]) : 0.0f;
            return sum / 3.0f;
        }
        case 5: return static_cast<float>(s.ratings[PlayerSkills::best_in_range(s.ratings, 0, 12)]);
        case 6: return static_cast<float>(s.ratings[PlayerSkills::best_in_range(s.ratings, 13, 21)]);
        default: return 0.0f;
    }
}

const char* const kPlayerAspectKeys[7] = {"aspect_batting",  "aspect_running", "aspect_technique", "aspect_bowling",
                                          "aspect_variation", "aspect_fielding", "aspect_fitness"};

namespace rating_model {

const float kRatingWeights[6][7] = {
    // Each row sums to 1: a player with every aggregate at x rates x plus the offset.
    {0.40f, 0.05f, 0.15f, 0.10f, 0.10f, 0.15f, 0.05f},  // batter
    {0.30f, 0.05f, 0.30f, 0.10f, 0.10f, 0.10f, 0.05f},  // keeper
    {0.25f, 0.25f, 0.15f, 0.10f, 0.10f, 0.10f, 0.05f},  // all-rounder
    {0.15f, 0.15f, 0.40f, 0.10f, 0.10f, 0.05f, 0.05f},  // fielder
    {0.05f, 0.40f, 0.15f, 0.10f, 0.10f, 0.05f, 0.15f},  // bowler
    {0.05f, 0.35f, 0.20f, 0.10f, 0.10f, 0.05f, 0.15f},  // spinner
};

float overall_rating_value(const float aggregates[7], int32_t role) {
    float sum = 0.0f;
    if (role >= 0 && role < 6)
        for (int32_t i = 0; i < 7; ++i) sum = sum + aggregates[i] * kRatingWeights[role][i];
    sum = sum + kRatingOffset;
    // Seven aggregates of 110 come to about 105 after the offset and are cut to 99; seven of 3
    // come to about -2 and are raised to 0.
    sum = std::min(sum, kRatingCap);
    sum = std::max(sum, 0.0f);
    return sum;
}

// Kinds outside the table are rated as kind 0 here (the candidate lists rely on it).
int32_t overall_from_aggregates(const float aggregates[7], int32_t kind) {
    // The cast drops the fraction, so 75.9 becomes 75. The clamp before it keeps the result within
    // 0 to 99, which the unsigned casts in the ordering code rely on.
    return static_cast<int32_t>(overall_rating_value(aggregates, kind >= 0 && kind < 6 ? kind : 0));
}

}  // namespace rating_model

int32_t player_overall_rating(const PlayerRecord& player) {
    PlayerSkills skills;
    PlayerSkills::init(&skills);
    compute_player_ratings(&skills, player.skill_base);
    float aggregates[7];
    for (int32_t i = 0; i < 7; ++i) aggregates[i] = player_aggregate_rating(i, skills, player.skill_modifiers);
    return rating_model::overall_from_aggregates(aggregates, player.kind);
}

namespace {
bool ordered(uint32_t rating_a, uint32_t id_a, uint32_t rating_b, uint32_t id_b) {
    if (rating_a != rating_b) return rating_a > rating_b;
    // Strict on both keys: a player compared with himself gives false, as std::sort requires.
    return id_a < id_b;
}
}  // namespace

bool rates_higher(const PlayerRecord& a, const PlayerRecord& b) {
    return ordered(static_cast<uint32_t>(player_overall_rating(a)), a.id, static_cast<uint32_t>(player_overall_rating(b)),
                   b.id);
}

void rank_by_overall_rating(const PlayerRecord** players, int32_t count) {
    // Also turns away a negative count before it is cast to size_t.
    if (count < 2) return;
    struct Rated {
        uint32_t rating;
        const PlayerRecord* player;
    };
    std::vector<Rated> rated(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) rated[i] = {static_cast<uint32_t>(player_overall_rating(*players[i])), players[i]};
    std::sort(rated.begin(), rated.end(), [](const Rated& a, const Rated& b) {
        return ordered(a.rating, a.player->id, b.rating, b.player->id);
    });
    for (int32_t i = 0; i < count; ++i) players[i] = rated[i].player;
}
