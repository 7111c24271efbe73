#pragma once
// The least of a season that the fixtures and the team ratings read: its teams by index, a
// scheduled match and its players' form.
#include <cstdint>

#include "game/records/match_record.h"

struct TeamRecord;

// A season's scheduled match: two team indices into the season, 0xFFFF for none (index 0).
struct SeasonMatch {
    uint16_t first_index;
    uint16_t second_index;
};
// A player's form in a season: 64 form bytes, indexed by format x 12 + squad position.
struct SeasonPlayerRecord {
    int32_t player_id;
    uint8_t form[64];
};
static_assert(sizeof(SeasonPlayerRecord) == 68);
// The teams of a season, by index, and its players' form.
struct SeasonState {
    static constexpr int32_t kCapacity = 32;
    static constexpr int32_t kPlayerCapacity = 64;
    int32_t count;
    const TeamRecord* teams[kCapacity];
    int32_t player_count;
    SeasonPlayerRecord players[kPlayerCapacity];
    PackedDate date;  // the season's current date

    // The date of the season's next match (the argument picks among its matches; this least form
    // has one date).
    PackedDate current_date(int32_t) const { return date; }

    const TeamRecord* team_by_index(uint16_t index, uint16_t) const {
        const int32_t i = index == 0xFFFF ? 0 : index;
        return i < count && i < kCapacity ? teams[i] : nullptr;
    }
    const SeasonPlayerRecord* find_player(int32_t id) const {
        for (int32_t i = 0; i < player_count && i < kPlayerCapacity; ++i)
            if (players[i].player_id == id) return &players[i];
        return nullptr;
    }
};
