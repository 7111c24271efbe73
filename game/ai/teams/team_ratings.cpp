// Team ratings: the condition entries by match length and the match-time skills of the squads.
#include "game/ai/teams/team_ratings.h"

#include <algorithm>
#include <cmath>

#include "game/ai/teams/season.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/data/defs/skill_table.h"
#include "game/records/match_state.h"
#include "geometry/random.h"
#include "script/binding/keyed_curve_table.h"
#include "script/binding/saturating_cast.h"

using namespace team_rating_constants;

// Ties two constants together for update_player: a key rating whose curve is missing from the
// table reads as the unit factor and so becomes the full kRatingScale, not zero.
static_assert(KeyedCurveTable::kAbsentValue == kUnitFactor, "an absent curve key reads as the unit factor");

namespace {

constexpr TeamRatingTables make_builtin() {
    // Value initialisation zeroes the whole set, so mask entries 31 to 38 stay 0 and are never
    // eligible for a swap pick.
    TeamRatingTables t{};
    // Form bytes from 200 up are the best form (level 0), below 50 the worst (level 4).
    const uint8_t thresholds[5] = {200, 150, 100, 50, 0};
    const int32_t bonus[5] = {4, 2, 0, -2, -4};
    for (int i = 0; i < 5; ++i) {
        t.form_thresholds[i] = thresholds[i];
        t.form_bonus[i] = bonus[i];
    }
    // Every skill rating of the three swap ranges may be picked.
    for (int i = 0; i <= 30; ++i) t.swap_mask[i] = 1;
    return t;
}

constexpr TeamRatingTables kBuiltinTables = make_builtin();
const TeamRatingTables* g_tables = &kBuiltinTables;

// The integer part of a float, saturated to the int32 range (a value that is not a number is 0).
int32_t int_part(float x) { return saturating_cast<int32_t>(x); }

uint8_t clamp_rating(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 100)); }

float clamp_rate(float v) { return std::clamp(v, 0.0f, kUnitFactor); }

// A rating step: the rating times m, clamped to [0, kRatingScale], its integer part.
void rating_step(uint8_t& rating, float m) {
    rating = static_cast<uint8_t>(int_part(std::clamp(static_cast<float>(rating) * m, 0.0f, kRatingScale)));
}
void reduce(uint8_t& rating, float m) {
    const float r = static_cast<float>(rating);
    rating = static_cast<uint8_t>(int_part(std::clamp(r - m * r, 0.0f, kRatingScale)));
}

// Turns a signed change into the multiplier that rating_step expects, so a positive fraction
// raises a rating and a negative one lowers it.
float f(float x) { return x + kUnitFactor; }


// Counts the nonzero mask entries from lo to lo + n - 1. Callers check the count before drawing by
// rejection, since a range without enough allowed entries would keep their loops running forever.
int32_t allowed_in(const uint8_t* mask, int32_t lo, int32_t n) {
    int32_t allowed = 0;
    for (int32_t i = lo; i < lo + n; ++i) allowed += mask[i] != 0;
    return allowed;
}

// One player's trait effects, in their fixed order of codes.
struct EffectContext {
    PlayerSkills& skills;
    MatchPlayerRecord& player;
    PlayerRating& cond;
    int32_t format;
    int32_t form_level;
    // One generator state runs through all players of both sides in an update, so an added or
    // removed draw changes the picks of everyone rated later.
    int32_t& rng;
};

// Moves both condition rates by 0.1, up in the favoured format and down in the other two; formats
// outside 0 to 2 leave them alone. Rates of 0.2 and 0.4 become 0.3 and 0.5 in the favoured format,
// and the clamp keeps a lowered rate from going below 0.
void format_trait(EffectContext& c, int32_t favoured) {
    if (c.format < 0 || c.format > 2) return;
    const float step = c.format == favoured ? kFormatStep : -kFormatStep;
    c.cond.rc = clamp_rate(c.cond.rc + step);
    c.cond.rd = clamp_rate(c.cond.rd + step);
}

// Raises one random rating of the range lo to lo + n - 1 and cuts a different one. Kind 0 uses a
// factor of 1.1 and a cut of a tenth, kind 1 a factor of 1.2 and a cut of a fifth: with kind 1,
// picks rated 50 and 40 end at 60 and 32.
void swap_trait(EffectContext& c, int32_t kind, int32_t lo, int32_t n) {
    const uint8_t* mask = team_rating_tables().swap_mask;
    // Fewer than two allowed indices could never give a second, different one.
    if (allowed_in(mask, lo, n) < 2) return;
    int32_t i;
    do i = lo + lcg31_advance(c.rng) % n;
    while (!mask[i]);
    rating_step(c.skills.ratings[i], kind == 0 ? kSwapBoost0 : kSwapBoost1);
    int32_t j;
    do j = lo + lcg31_advance(c.rng) % n;
    while (!mask[j] || j == i);
    reduce(c.skills.ratings[j], kind == 0 ? kFractionA : kFractionB);
}

// The same exchange over all 31 ratings with stronger steps. Kind 2 sets the first pick to 100
// outright and takes three tenths off the second, whatever the first was rated before.
void wide_swap_trait(EffectContext& c, int32_t kind) {
    const uint8_t* mask = team_rating_tables().swap_mask;
    if (allowed_in(mask, 0, 31) < 2) return;
    int32_t i;
    do i = lcg31_advance(c.rng) % 31;
    while (!mask[i]);
    if (kind == 2) c.skills.ratings[i] = 100;
    else rating_step(c.skills.ratings[i], kind == 0 ? kWideBoost0 : kWideBoost1);
    int32_t j;
    // The first draw for j may land on i; the loop after it then redraws until the two differ,
    // which the count of at least two allowed entries makes possible.
    do j = lcg31_advance(c.rng) % 31;
    while (!mask[j]);
    while (j == i) j = TeamRatings::random_eligible_index(c.rng, 0, 30);
    reduce(c.skills.ratings[j], kind == 0 ? kFractionA : kind == 1 ? kFractionB : kWideCut2);
}

void all_ratings(EffectContext& c, float m) {
    for (uint8_t& r : c.skills.ratings) rating_step(r, m);
}

// Scales two values by the same factor: the player's condition byte 4, which lives in the match
// record, and skill rating 8, which is rebuilt on each update.
void condition_trait(EffectContext& c, float m) {
    uint8_t& s = c.player.secondary[4];
    s = static_cast<uint8_t>(std::min(int_part(std::clamp(m * static_cast<float>(s), 0.0f, kRatingScale)), 100));
    rating_step(c.skills.ratings[8], m);
}

// Applies the effect of one code of a trait entry of that kind; false when the kind does not
// carry the effect.
bool apply_effect(EffectContext& c, int32_t code, int32_t kind) {
    const bool fmt0 = c.format == 0, fmt1 = c.format == 1, fmt2 = c.format == 2;
    switch (code) {
        case 52: if (kind != 2) return false; format_trait(c, 0); return true;
        case 48: if (kind != 2) return false; format_trait(c, 1); return true;
        case 38: if (kind != 2) return false; format_trait(c, 2); return true;
        case 65:
            if (kind != 0) return false;
            // Level 2 is the neutral form and changes nothing. Levels 0 and 1 multiply both rates
            // by 1.1, levels 3 and 4 by 0.9, so a rate of 0.5 becomes 0.55 or 0.45.
            if (c.form_level <= 1 || c.form_level >= 3) {
                const float m = c.form_level <= 1 ? kFormGoodFactor : kFormPoorFactor;
                c.cond.rc = clamp_rate(c.cond.rc * m);
                c.cond.rd = clamp_rate(c.cond.rd * m);
            }
            return true;
        // Codes 12, 14 and 36 split the 31 ratings into three adjoining ranges, 0 to 12, 13 to 21
        // and 22 to 30, so their swaps never cross from one range to another.
        case 12: if (kind > 1) return false; swap_trait(c, kind, 0, 13); return true;
        case 14: if (kind > 1) return false; swap_trait(c, kind, 13, 9); return true;
        case 36: if (kind > 1) return false; swap_trait(c, kind, 22, 9); return true;
        case 70: if (kind > 2) return false; wide_swap_trait(c, kind); return true;
        case 39: if (kind != 2) return false; condition_trait(c, f(fmt2 ? kFractionA : kOtherFormat39)); return true;
        case 40: if (kind != 2) return false; condition_trait(c, f(fmt2 ? kFractionB : kOtherFormatB)); return true;
        // From here the codes come in pairs, one pair for each format: 45 and 46 for format 2, 49
        // and 50 for format 1, 53 and 54 for format 0. The second of a pair has the larger gain in
        // its own format and the larger loss elsewhere.
        case 45: if (kind != 2) return false; all_ratings(c, f(fmt2 ? kFractionA : kOtherFormatA)); return true;
        case 46: if (kind != 2) return false; all_ratings(c, f(fmt2 ? kFractionB : kOtherFormatB)); return true;
        case 49: if (kind != 2) return false; all_ratings(c, f(fmt1 ? kFractionA : kOtherFormatA)); return true;
        case 50: if (kind != 2) return false; all_ratings(c, f(fmt1 ? kFractionB : kOtherFormatB)); return true;
        case 53: if (kind != 2) return false; all_ratings(c, f(fmt0 ? kFractionA : kOtherFormatA)); return true;
        case 54: if (kind != 2) return false; all_ratings(c, f(fmt0 ? kFractionB : kOtherFormatB)); return true;
        default: return false;
    }
}

// The order matters: swaps draw random numbers and steps drop fractions, so applying the same
// codes in another order can give different ratings. Swaps come before the scalings of all
// ratings.
constexpr int32_t kEffectOrder[] = {52, 48, 38, 65, 12, 14, 36, 70, 39, 40, 45, 46, 49, 50, 53, 54};

void apply_trait_effects(EffectContext& c, const PlayerRatingBlock& block) {
    // The outer loop runs over codes, not over the player's pairs, so effects follow kEffectOrder
    // however the pairs are arranged in his rating block.
    for (int32_t code : kEffectOrder) {
        for (const SkillLevel& pair : block.skills) {
            const SkillDefinition& d = g_skill_table.entry(pair.skill);
            if (d.class_c != code) continue;
            // Only the first pair of the code counts, whether or not its kind carries the effect.
            apply_effect(c, code, d.class_a);
            break;
        }
    }
}

// Caps the level at the last column, so a larger stored level reads the highest defined one
// instead of running past the skill's level table.
int32_t pair_level(const SkillLevel& pair) {
    return pair.level < SkillDefinition::kLevels ? pair.level : SkillDefinition::kLevels - 1;
}

// The form level and bonus of a player at a squad position; level 2 and bonus 0 without form.
void player_form(OptionalSeason season, int32_t id, int32_t position, int32_t format, int32_t* level,
                 int32_t* bonus) {
    *level = 2;
    *bonus = 0;
    if (!season.present || !season.season) return;
    const SeasonPlayerRecord* record = season.season->find_player(id);
    // The form bytes are laid out in blocks of 12 positions per format: format 2 and position 5
    // give index 29. Results outside 0 to 63 keep the neutral level, as does position -1 for a
    // player not found in the squad.
    const int32_t index = format * 12 + position;
    if (!record || position < 0 || index < 0 || index > 63) return;
    const TeamRatingTables& t = team_rating_tables();
    const uint8_t fb = record->form[index];
    *level = 0;
    // Thresholds must be in descending order, because the first one reached decides the level.
    // With the built-in set a byte of 160 misses 200 but reaches 150, giving level 1 and bonus 2.
    for (int32_t i = 0; i < 5; ++i)
        if (fb >= t.form_thresholds[i]) {
            *level = i;
            break;
        }
    *bonus = t.form_bonus[*level];
}

// Rates one player in stages that build on each other: base ratings from his block, curve ratings
// over some of them, then form bonus and skill levels, and last the trait effects. The effects
// must stay last because they scale the finished sums.
void update_player(MatchSquad& squad, PlayerRatingMap& conditions, int32_t position,
                   const KeyedCurveTable& curves, OptionalSeason season, int32_t format, int32_t& rng) {
    const int32_t id = squad.players[position].id;
    MatchSquadPlayer* entry = squad.find(id);
    PlayerRating* cond = player_ratings::find(conditions, id);
    // The match set-up gives every squad player a record and a condition entry; one without is
    // left out rather than rated half.
    if (!entry || !cond) return;
    MatchPlayerRecord& player = entry->record;

    bool found = false;
    const int32_t slot = squad.ratings.find_or_insert(static_cast<uint32_t>(id), &found);
    auto* rated = reinterpret_cast<SideRatingEntry*>(squad.ratings.slot(slot));
    PlayerSkills& skills = rated->skills;
    // Starting from a reset entry keeps repeated updates from piling bonuses onto the ratings of
    // the previous one.
    PlayerSkills::init(&skills);
    PlayerSkills::effective_ratings(&skills, player.rating_block);

    // Curve ratings; an index past the ratings is never written.
    for (int32_t k = 0; k < 3; ++k) {
        const uint8_t index = skills.key_ratings[k];
        if (index >= PlayerSkills::kRatingCount) continue;
        // Curves 15, 16 and 17 are read with curve inputs 1, 2 and 3; input 0 belongs to curve 14
        // below.
        const float v = curves.value_at(static_cast<uint32_t>(15 + k), player.curve_input[k + 1]);
        skills.ratings[index] = static_cast<uint8_t>(int_part(v * kRatingScale));
    }
    // A find result at or past the capacity means the key is absent. Unlike the three curves
    // above, a missing curve 14 leaves rating 30 as effective_ratings made it.
    if (curves.find(14) < curves.capacity) {
        const uint32_t column = std::min<uint32_t>(player.curve_input[0], 4);
        skills.ratings[30] = static_cast<uint8_t>(int_part(curves.value_at(14, column) * kRatingScale));
    }

    int32_t form_level = 2, bonus = 0;
    int32_t first_position = -1;
    // Form is looked up by the first position holding this id, so a player listed twice gets the
    // same form on both passes.
    for (int32_t p = 0; p < squad.count && p < MatchSquad::kCapacity; ++p)
        if (squad.players[p].id == id) {
            first_position = p;
            break;
        }
    player_form(season, id, first_position, format, &form_level, &bonus);

    const PlayerRatingBlock& block = player.rating_block;
    // The condition bytes are changed in place in the match record, so this flag stops a later
    // update from adding the bonus and extras again. The skill ratings need no such flag, as they
    // are rebuilt each time.
    if (!entry->secondary_applied) {
        for (int32_t k = 0; k < 6; ++k) {
            int32_t sum = player.secondary[k] + bonus;
            for (const SkillLevel& pair : block.skills) sum += g_skill_table.entry(pair.skill).extras[k];
            player.secondary[k] = clamp_rating(sum);
        }
        entry->secondary_applied = 1;
    }
    for (int32_t i = 0; i < PlayerSkills::kRatingCount; ++i) {
        // The sum is kept in 32 bits and clamped once at the end: 98 with a bonus of 4 and a level
        // change of -5 gives 97, where clamping after each addition would give 95.
        int32_t sum = skills.ratings[i] + bonus;
        for (const SkillLevel& pair : block.skills) sum += g_skill_table.entry(pair.skill).levels[pair_level(pair)][i];
        skills.ratings[i] = clamp_rating(sum);
    }

    EffectContext c{skills, player, *cond, format, form_level, rng};
    apply_trait_effects(c, block);
}

}  // namespace

const TeamRatingTables& team_rating_tables() { return *g_tables; }
// Keeps the pointer and not a copy, so an installed table set must stay alive until another one
// replaces it.
void set_team_rating_tables(const TeamRatingTables* tables) { g_tables = tables ? tables : &kBuiltinTables; }

int32_t TeamRatings::length_band(int32_t ratio) { return ratio >= 66 ? 2 : ratio >= 36 ? 1 : 0; }

// Overs available per innings, scaled and then shifted up by the same scale; the fraction is
// dropped before length_band sees the result.
int32_t TeamRatings::length_ratio(const MatchState& state) {
    const MatchRules& r = state.config.rules;
    // A rules record without innings per side counts as one innings, never a division by zero.
    const float innings = r.innings_per_side ? static_cast<float>(r.innings_per_side) : 1.0f;
    const float total = static_cast<float>(static_cast<int32_t>(r.days) * r.overs_per_day);
    return int_part(total * kLengthRatioScale / innings + kLengthRatioScale);
}

// Run this before update_player_ratings: that call shifts the rates written here by the player's
// traits, and a later run of this one overwrites the shifted rates.
void TeamRatings::apply_conditions(const MatchState& state, MatchStats& stats, const MatchProgress& progress,
                                   bool force) {
    if (!force && progress.setup_flag) return;
    const int32_t band = length_band(length_ratio(state));
    // The rates by band are 0.1 and 0.3 for band 2, 0.2 and 0.4 for band 1, 0.3 and 0.5 for band
    // 0, so both grow by 0.1 with each step down.
    const float first = band == 2 ? kFormatStep : band == 1 ? kMidBandFirst : kLongBandSecond;
    const float second = band == 2 ? kLongBandSecond : band == 1 ? kMidBandSecond : kShortBandSecond;
    PlayerRatingMap* maps[2] = {&stats.sides[0].player_ratings, &stats.sides[1].player_ratings};
    for (int32_t side = 0; side < 2; ++side) {
        const MatchSquad& squad = state.squads[side];
        for (int32_t p = 0; p < squad.count && p < MatchSquad::kCapacity; ++p) {
            const int32_t id = squad.players[p].id;
            bool found = false;
            maps[side]->find_or_insert(static_cast<uint32_t>(id), &found);
            PlayerRating& e = *player_ratings::find(*maps[side], id);
            e = PlayerRating{kRatingScale, 0.0f, first, second, 0, 0, 0};
        }
    }
}

int32_t TeamRatings::side_without_room(const MatchState& state, const MatchStats& stats) {
    for (int32_t side = 0; side < 2; ++side) {
        const MatchSquad& squad = state.squads[side];
        const PlayerRatingMap& map = stats.sides[side].player_ratings;
        int32_t missing = 0;
        for (int32_t p = 0; p < squad.count && p < MatchSquad::kCapacity; ++p) {
            const uint32_t id = static_cast<uint32_t>(squad.players[p].id);
            bool listed = false;
            // A repeated id needs only one map entry, so only its first listing is counted as
            // missing.
            for (int32_t q = 0; q < p && !listed; ++q) listed = squad.players[q].id == squad.players[p].id;
            if (!listed && map.find(id) >= map.capacity) ++missing;
        }
        // A map with 25 entries and a room limit of 30 takes five missing players but not six. A
        // full map that already holds the whole squad passes, because nothing has to be inserted.
        if (missing > 0 && map.count + missing > map.room_limit()) return side + 1;
    }
    return 0;
}

void TeamRatings::update_player_ratings(MatchState& state, MatchStats& stats, const MatchProgress& progress,
                                        const KeyedCurveTable& curves, OptionalSeason season, bool force) {
    int32_t rng = lcg31_clock_seed();  // taken before the set-up test
    if (!force && progress.setup_flag) return;
    const int32_t format = state.config.rules.format_of(true);
    PlayerRatingMap* maps[2] = {&stats.sides[0].player_ratings, &stats.sides[1].player_ratings};
    for (int32_t side = 0; side < 2; ++side) {
        MatchSquad& squad = state.squads[side];
        for (int32_t p = 0; p < squad.count && p < MatchSquad::kCapacity; ++p)
            update_player(squad, *maps[side], p, curves, season, format, rng);
    }
}

uint8_t TeamRatings::random_eligible_index(int32_t& state, uint8_t lo, uint8_t hi) {
    const uint8_t* mask = team_rating_tables().swap_mask;
    // The mask ends at index 38, so the eligibility count stops there even when hi is larger.
    const int32_t top = std::min<int32_t>(hi, 38);
    if (top < lo || allowed_in(mask, lo, top - lo + 1) == 0) return lo;
    // The span follows hi and not the capped top, so draws can pass 38 and are rejected in the
    // loop. With lo 13 and hi 21 the span is 9, and a state of 40 gives index 17.
    const int32_t span = hi - lo + 1;
    int32_t idx;
    do idx = lo + lcg31_advance(state) % span;
    while (idx > 38 || !mask[idx]);
    return static_cast<uint8_t>(idx);
}
