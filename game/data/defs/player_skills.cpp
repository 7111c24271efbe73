// Player skills: conversion from the stored form, derived values, classification, saved form.
#include "game/data/defs/player_skills.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "game/data/defs/feed_message.h"
#include "game/data/defs/skill_table.h"
#include "records/layouts/counted_arrays.h"
#include "records/layouts/record_fields.h"

using namespace skill_model;

void PlayerSkills::init(PlayerSkills* s) {
    std::memset(s->ratings, 0, sizeof s->ratings);
    s->key_ratings[0] = 32;
    s->key_ratings[1] = 35;
    s->key_ratings[2] = 36;
    for (SkillLevel& k : s->skills) k = {0, 0};
}

void PlayerSkills::effective_ratings(PlayerSkills* s, const PlayerSkillsSource& source) {
    for (int32_t i = 0; i < kRatingCount; ++i) {
        const int32_t v = static_cast<int32_t>(level_value(source.base[i])) + source.modifiers[i];
        // Clamped before narrowing, so that a sum above 255 gives 100 and not its low byte.
        s->ratings[i] = static_cast<uint8_t>(std::clamp(v, 0, 100));
    }
    std::memcpy(s->key_ratings, source.key_ratings, sizeof s->key_ratings);
    std::memcpy(s->skills, source.skills, sizeof s->skills);
}

void PlayerSkills::compute_ratings(PlayerSkillsSource* out, const PlayerSkillsSource& in) {
    const PlayerSkillsSource source = in;  // out may be in
    *out = source;
    for (int32_t i = 0; i < kRatingCount; ++i) {
        int32_t sum = 0;
        for (const SkillLevel& pair : source.skills) {
            const SkillDefinition& d = g_skill_table.entry(pair.skill);
            const int32_t level = pair.level < SkillDefinition::kLevels ? pair.level : SkillDefinition::kLevels - 1;
            sum += d.levels[level][i];
        }
        // Saturated, so that seven large modifiers never wrap round to the other sign.
        out->modifiers[i] = static_cast<int8_t>(std::clamp(sum, -128, 127));
    }
}

float PlayerSkills::get_rating_scaled(int32_t i) const { return static_cast<float>(ratings[i]) * kRatingScale; }

uint8_t PlayerSkills::rating_byte(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 100)); }

uint8_t PlayerSkills::scaled_rating_byte(float x) {
    const float v = x * kInverseScale;
    if (!(v > 0.0f)) return 0;  // negative values and not a number
    return v >= 100.0f ? uint8_t{100} : static_cast<uint8_t>(static_cast<int32_t>(v));
}

int32_t PlayerSkills::set_rating_scaled(int32_t i, float x) {
    ratings[i] = scaled_rating_byte(x);
    return i;
}

void PlayerSkills::set_rating_at(int32_t i, int64_t v) { ratings[i] = rating_byte(v); }

void PlayerSkills::fill_ratings(int64_t v) { std::memset(ratings, rating_byte(v), sizeof ratings); }

void PlayerSkills::fill_ratings_scaled(float x) { std::memset(ratings, scaled_rating_byte(x), sizeof ratings); }

bool PlayerSkills::has_key_rating(int32_t r) const {
    return r == key_ratings[0] || r == key_ratings[1] || r == key_ratings[2];
}

int32_t PlayerSkills::group_total(int32_t first, int32_t end) const {
    int32_t sum = 0;
    for (int32_t i = first; i < end; ++i) sum += ratings[i];
    return sum;
}

int32_t PlayerSkills::overall_total() const {
    int32_t sum = group_total(22, 31);
    for (uint8_t k : key_ratings) sum += k < kRatingCount ? ratings[k] : 0;
    return sum;
}

uint8_t PlayerSkills::best_in_range(const uint8_t* r, int32_t first, int32_t last) {
    int32_t best = first;
    for (int32_t i = first + 1; i <= last; ++i)
        if (r[i] > r[best]) best = i;
    return static_cast<uint8_t>(best);
}

uint8_t PlayerSkills::worst_in_range(const uint8_t* r, int32_t first, int32_t last) {
    int32_t worst = first;
    for (int32_t i = first + 1; i <= last; ++i)
        if (r[i] < r[worst]) worst = i;
    return static_cast<uint8_t>(worst);
}

void skill_model::sorted_scaled(ScaledList& list, const uint8_t* ratings, int32_t first, int32_t end) {
    for (int32_t i = first; i < end && list.count < list.capacity; ++i)
        list.values[list.count++] = static_cast<float>(ratings[i]) * kRatingScale;
    std::sort(list.values, list.values + list.count, std::greater<float>());
}

int32_t PlayerSkills::classify(const uint8_t* ratings, int32_t kind) {
    auto sorted = [&](int32_t first, int32_t end) {
        ScaledList l{0, 17, 0, {}};
        sorted_scaled(l, ratings, first, end);
        return l;
    };
    if (kind == 0 || kind == 4) {
        const ScaledList g = kind == 0 ? sorted(kFirstGroupBegin, kFirstGroupEnd) : sorted(kSecondGroupBegin, kSecondGroupEnd);
        const float* s = g.values;
        if (s[5] >= kT1) return 4;
        if (s[1] >= kT1 && s[5] >= kT2) return 3;
        if (s[1] >= kT2 && s[3] >= kT3) return 2;
        if (s[1] >= kT4 && s[3] >= kT5) return 1;
        return 0;
    }
    if (kind == 2) {
        const ScaledList sa = sorted(kSecondGroupBegin, kSecondGroupEnd);
        const ScaledList sb = sorted(kFirstGroupBegin, kFirstGroupEnd);
        const float* a = sa.values;
        const float* b = sb.values;
        if (a[2] >= kU1 && b[2] >= kU1) return 4;
        if (a[0] >= kU1 && b[0] >= kU1 && a[2] >= kU2 && b[2] >= kU2) return 3;
        if (a[2] >= kU3 && b[2] >= kU3) return 2;
        if (a[1] >= kU4 && b[1] >= kU4) return 1;
        return 0;
    }
    return 0;
}

// ---- saved form ------------------------------------------------------------------------------

namespace {

constexpr const char* kLayout = "PlayerSkills";
constexpr const char* kPairLayout = "SkillLevel";
constexpr const char* kRatings = "ratings";
constexpr const char* kKeyRatings = "key_ratings";
constexpr const char* kSkills = "skills";
constexpr const char* kSkillField = "skill";
constexpr const char* kLevelField = "level";

void declare_pair(SchemaContext& ctx) {
    RecordField::add_u8(*ctx.layout, *ctx.db, kSkillField, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, kLevelField, 1);
}
void write_pair(SchemaContext& ctx) {
    const auto* p = static_cast<const SkillLevel*>(ctx.object);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &p->skill, kSkillField, 1);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &p->level, kLevelField, 1);
}
void read_pair(SchemaContext& ctx) {
    auto* p = static_cast<SkillLevel*>(ctx.object);
    RecordField::read_bytes(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &p->skill, kSkillField, 1);
    RecordField::read_bytes(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &p->level, kLevelField, 1);
}

void declare(SchemaContext& ctx) {
    CountedArray::declare(ctx, kRatings, kRawLayout, PlayerSkills::kRatingCount);
    CountedArray::declare(ctx, kKeyRatings, builtin_index(BuiltinLayout::Char), PlayerSkills::kKeyCount);
    CountedArray::declare_records(ctx, kSkills, kPairLayout, declare_pair, PlayerSkills::kSkillCount);
}

void write(SchemaContext& ctx) {
    const auto* s = static_cast<const PlayerSkills*>(ctx.object);
    CountedArray::write_count(ctx, kRatings, PlayerSkills::kRatingCount);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, s->ratings,
                             counted_array_element_name(kRatings).c_str(), PlayerSkills::kRatingCount);
    CountedArray::write_count(ctx, kKeyRatings, PlayerSkills::kKeyCount);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, s->key_ratings,
                             counted_array_element_name(kKeyRatings).c_str(), PlayerSkills::kKeyCount);
    CountedArray::write_count(ctx, kSkills, PlayerSkills::kSkillCount);
    CountedArray::write_records(ctx, kSkills, kPairLayout, write_pair, const_cast<SkillLevel*>(s->skills),
                                sizeof(SkillLevel), PlayerSkills::kSkillCount);
}

void read(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto* s = static_cast<PlayerSkills*>(ctx.object);
    const RecordLayout& l = *ctx.layout;
    const uint16_t ratings = std::min<uint16_t>(RecordField::read_array_count(ctx, kRatings), PlayerSkills::kRatingCount);
    RecordField::read_bytes(l, *ctx.db, *ctx.blob, ctx.base, s->ratings, counted_array_element_name(kRatings).c_str(),
                            ratings);
    const uint16_t keys = std::min<uint16_t>(RecordField::read_array_count(ctx, kKeyRatings), PlayerSkills::kKeyCount);
    if (keys > 0) {
        FeedRecordField::read_bytes_width(l, *ctx.db, *ctx.blob, ctx.base, s->key_ratings,
                                          counted_array_element_name(kKeyRatings).c_str(), keys);
    }
    const uint16_t pairs = RecordField::read_array_count(ctx, kSkills);
    CountedArray::read_records(ctx, kSkills, kPairLayout, read_pair, s->skills, sizeof(SkillLevel), pairs,
                               PlayerSkills::kSkillCount);
}

}  // namespace

const SchemaRecordType PlayerSkills::kSchema{kLayout, declare, write, read};
