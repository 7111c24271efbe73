#pragma once
// A player's skill block: 39 ratings (0 to 100) in three groups, three key ratings among them
// and seven skill levels; produced from the stored form in which every rating is a base code
// plus a signed modifier. With the derived totals, best and worst picks, the star
// classification and the saved form in a schema record.
#include <cstddef>
#include <cstdint>

#include "records/layouts/schema_blob.h"

struct SkillLevel {
    uint8_t skill;  // index of a skill-table entry, 0 to 73
    uint8_t level;  // 0 to 4
};
static_assert(sizeof(SkillLevel) == 2);

struct PlayerSkillsSource {
    uint8_t base[39];  // indices into the level table
    int8_t modifiers[39];
    uint8_t key_ratings[3];
    SkillLevel skills[7];
};
static_assert(sizeof(PlayerSkillsSource) == 95);

struct PlayerSkills {
    static constexpr int32_t kRatingCount = 39;
    static constexpr int32_t kKeyCount = 3;
    static constexpr int32_t kSkillCount = 7;
    static constexpr int32_t kFirstGroupBegin = 0, kFirstGroupEnd = 13;
    static constexpr int32_t kSecondGroupBegin = 13, kSecondGroupEnd = 22;
    static constexpr int32_t kThirdGroupBegin = 22, kThirdGroupEnd = 39;

    uint8_t ratings[kRatingCount];
    uint8_t key_ratings[kKeyCount];
    SkillLevel skills[kSkillCount];

    static void init(PlayerSkills* s);
    static void effective_ratings(PlayerSkills* s, const PlayerSkillsSource& source);
    // out becomes a copy of in whose 39 modifiers are recomputed from its seven trait pairs: the
    // sum over the pairs of their trait-table rows at their levels (a trait of 74 or more counts
    // as trait 0, a level above 4 as level 4), saturated to a signed byte.
    static void compute_ratings(PlayerSkillsSource* out, const PlayerSkillsSource& in);

    float get_rating_scaled(int32_t i) const;
    // Ratings are written within 0 to 100: the setters clamp before the byte is stored (a scaled
    // value has its fraction cut off first; not a number gives 0).
    int32_t set_rating_scaled(int32_t i, float x);
    void set_rating_at(int32_t i, int64_t v);
    void fill_ratings(int64_t v);
    void fill_ratings_scaled(float x);
    static uint8_t rating_byte(int64_t v);
    static uint8_t scaled_rating_byte(float x);
    bool has_key_rating(int32_t r) const;
    int32_t overall_total() const;
    int32_t group_total(int32_t first, int32_t end) const;
    // Index of the highest (lowest) rating of first..last inclusive; the lower index on ties.
    static uint8_t best_in_range(const uint8_t* ratings, int32_t first, int32_t last);
    static uint8_t worst_in_range(const uint8_t* ratings, int32_t first, int32_t last);
    // Star level 0 to 4 of a kind (0, 2 and 4 have one; every other kind gives 0).
    static int32_t classify(const uint8_t* ratings, int32_t kind);

    static const SchemaRecordType kSchema;
};
static_assert(sizeof(PlayerSkills) == 56);
static_assert(offsetof(PlayerSkills, key_ratings) == 39 && offsetof(PlayerSkills, skills) == 42);

// Constants of the rating model.
namespace skill_model {
constexpr float kRatingScale = 0.01f;
constexpr float kInverseScale = 100.0f;
constexpr float kFirstGroupScale = kRatingScale / 13.0f;
constexpr float kSecondGroupScale = kRatingScale / 9.0f;
// The level table maps a base code to a rating value: the code itself.
constexpr uint8_t level_value(uint8_t code) { return code; }
// Star thresholds on scaled ratings, each half a rating point below a whole rating.
constexpr float kT1 = 0.795f, kT2 = 0.695f, kT3 = 0.595f, kT4 = 0.495f, kT5 = 0.395f;
constexpr float kU1 = 0.745f, kU2 = 0.645f, kU3 = 0.545f, kU4 = kT3;
// The sorted scaled values of one rating group (room for the largest group).
struct ScaledList {
    int32_t count;
    int32_t capacity;
    int64_t word;
    float values[17];
};
// Appends rating i times the scale for i = first .. end - 1 and sorts the list descending.
void sorted_scaled(ScaledList& list, const uint8_t* ratings, int32_t first, int32_t end);
}  // namespace skill_model
