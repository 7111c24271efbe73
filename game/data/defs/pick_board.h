#pragma once
// A player selection among the teams of a competition: the teams are drawn in a random order and
// take turns over 18 rounds; each turn a team is given a player or has the board pick one by its
// needs per role among the candidates of the round's category; at the end every pick is written
// into its team's squad.
#include <cstdint>
#include <vector>

#include "game/ai/career_database.h"
#include "script/binding/int_hash_map.h"

// A team value and its linked team ids: 228 bytes, so that 77 entries fill the map's area.
#pragma pack(push, 4)
struct TeamLinks {
    int32_t key;
    FixedList<uint32_t, 52> team_ids;
};
#pragma pack(pop)
static_assert(sizeof(TeamLinks) == 228);

using TierList = FixedList<uint32_t, 595>;

namespace pick_model {
constexpr int32_t kRounds = 18;
constexpr int32_t kTurns = 144;
constexpr int32_t kTiers = 11;
constexpr uint32_t kPoolTeam = 70;
constexpr int32_t kMaxSecondCategory = 3;
extern const int32_t kRoundCategory[kRounds];
constexpr float kNeedNoise = 0.01f;
constexpr float kNeedA = 2.0f;
constexpr float kNeedB = 1.5f;
constexpr float kNeedC = 1.0f;
constexpr float kNeedEmpty = 5.0f;
}  // namespace pick_model

struct PickBoard {
    TeamEntryList* team_source;
    CompetitionTeams* competition;
    CareerDatabase* database;
    IntHashMap<17556> link_map;  // TeamLinks entries, 77 slots
    int32_t turn_order[pick_model::kTurns];
    int32_t picks[pick_model::kTurns];
    TierList tiers_a[pick_model::kTiers];
    TierList tiers_b[pick_model::kTiers];
    HeapIntHashMap category_b_counts;  // {team id, count}
    uint16_t turn;
    bool finished;

    PickBoard(TeamEntryList* teams, CompetitionTeams* competition, CareerDatabase* database);
    ~PickBoard();
    PickBoard(const PickBoard&) = delete;
    PickBoard& operator=(const PickBoard&) = delete;

    // Draws the teams (at most 8 take turns), lays out the rounds, places the best players of
    // the filter into tiers 3 to 9.
    void prepare(uint8_t filter);
    void collect_candidates(int32_t turn_index, std::vector<uint32_t>& out) const;
    void collect_tier(int32_t tier, uint32_t team_id, std::vector<uint32_t>& out) const;
    void count_role_picks(int32_t team_value, int32_t counts[6]) const;
    void auto_pick();
    void assign_pick(uint32_t player, uint32_t team_id);
    void skip() { ++turn; }
    void commit();
    int32_t tier_of(uint32_t player) const;
    int32_t category_b_count(uint32_t team_id) const;
    int32_t first_turn_of_category3(int32_t n) const;
    uint32_t linked_team_of(int32_t team_value, uint32_t player) const;
    int32_t team_count() const { return drawn_; }
    int32_t current_category() const;

private:
    TeamEntry* entry_by_value(int32_t value) const;
    TeamEntry* entry_by_id(uint32_t id) const;
    const TeamLinks* links_of(int32_t team_value) const;
    bool picked(uint32_t player) const;
    bool in_squad(const TeamRecord& team, uint32_t player) const;
    bool on_tier_b(uint32_t player) const;
    int32_t drawn_ = 0;
};
