#pragma once
// Records of the match AI's field kernels: the per-side race status, the rankings of listed
// entities by score and the choice made from them, with the tunables of that choice. All are
// plain fixed layouts held in value pairs of the match world (element k belongs to side k + 1).
#include <cstddef>
#include <cstdint>

#include "game/types/due_item_score.h"
#include "script/hosting/component_table.h"

inline constexpr int64_t kNoTime = -1;

enum SideRaceState : int32_t {
    kRaceAhead = 0,      // holds the primary entity
    kRaceLeading = 1,    // expected first, or holds another named entity
    kRaceEven = 2,
    kRaceTrailing = 3,
    kRaceOpposed = 4,    // the other side holds the primary entity
    kRaceStates = 5,
};

struct alignas(16) SideRace {
    uint8_t holds_primary;
    uint8_t holds_other;
    uint8_t flag;  // kept from the previous value
    EntityIndex lead_entity;
    EntityIndex previous_lead_entity;
    uint8_t reserved_a[3];
    int64_t time;  // ticks, -1 = none
    float point[2];
    uint64_t tags[2];
    int32_t spare;
    int32_t state;
    uint8_t reserved_b[16];

    static SideRace make_default();
};
static_assert(sizeof(SideRace) == 64 && offsetof(SideRace, time) == 8 && offsetof(SideRace, point) == 16 &&
              offsetof(SideRace, tags) == 24 && offsetof(SideRace, spare) == 40 && offsetof(SideRace, state) == 44);

// A side's scores, best first: at most 11.
struct ScoreList {
    static constexpr int32_t kCapacity = 11;
    int32_t count;
    int32_t capacity;
    int64_t word;
    EntityScore entries[kCapacity];
};
static_assert(sizeof(ScoreList) == 104 && offsetof(ScoreList, entries) == 16);

struct EntityRanking {
    int32_t count;
    int32_t capacity;
    int64_t word;
    ScoreList lists[1];

    static EntityRanking make_default();
};
static_assert(sizeof(EntityRanking) == 120 && offsetof(EntityRanking, lists) == 16);

struct EntityChoice {
    int32_t count;
    int32_t capacity;
    int64_t word;
    EntityIndex entities[8];
    int64_t key;  // the situation the choice was made under
    int64_t word_b;

    static EntityChoice make_default();
};
static_assert(sizeof(EntityChoice) == 40 && alignof(EntityChoice) == 8 && offsetof(EntityChoice, entities) == 16 &&
              offsetof(EntityChoice, key) == 24);

// A one-element inline list of a four-byte value.
template <class T>
struct InlineOne {
    int32_t count;
    int32_t capacity;
    int32_t word[2];
    T value;
};
static_assert(sizeof(InlineOne<float>) == 20);

struct ChoiceSettings {
    InlineOne<int32_t> slot;      // the list slot the choice works on
    InlineOne<float> spare_scale;
    InlineOne<float> keep_bonus;    // for the previous choice under the same situation
    InlineOne<float> switch_bonus;  // for the previous choice otherwise

    static ChoiceSettings make_default();
};
static_assert(sizeof(ChoiceSettings) == 80 && offsetof(ChoiceSettings, keep_bonus) == 40 &&
              offsetof(ChoiceSettings, switch_bonus) == 60);

// A choice takes an entity only when its value is above this floor.
inline constexpr float kChoiceFloor = 0.0f;
