/*
 * Resolves team ids, builds team lists, and merges and rates player statistics. Custom teams are
 * searched directly, while built-in teams go through a table from id to vector position that
 * add_builtin() fills and both find_team() and team_list() read. Team pointers handed out point
 * into the database's own vectors, so adding teams can invalidate them. Fixture statistics are
 * merged one fixture at a time into a map the caller keeps, so repeated calls build up totals.
 */
#include "game/ai/team_player_database.h"

#include <algorithm>
#include <cstring>

const TeamRecord* TeamPlayerDatabase::find_team(int32_t id) const {
    // Id 0 skips this search, or a custom team with one of its two ids at 0 would answer for it.
    if (id != 0)
        for (const TeamRecord& t : custom_teams)
            if (t.id0 == id || t.id1 == id) return &t;
    if (id < 0 || id >= kBuiltinTeamIds) return nullptr;
    const int32_t index = builtin_index[static_cast<size_t>(id)];
    if (index < 0 || index >= static_cast<int32_t>(builtin_teams.size())) return nullptr;
    return &builtin_teams[static_cast<size_t>(index)];
}

void TeamPlayerDatabase::team_list(std::vector<const TeamRecord*>& out, bool include_custom,
                                   bool builtin_only_listed) const {
    out.clear();
    if (include_custom)
        for (const TeamRecord& t : custom_teams) out.push_back(&t);
    for (size_t i = 0; i < builtin_teams.size(); ++i) {
        const TeamRecord& t = builtin_teams[i];
        // The range tests come first because they guard the table access. When two built-in teams
        // share an id, the table names the one added last, so the earlier one is dropped here.
        if (builtin_only_listed &&
            (t.id0 < 0 || t.id0 >= kBuiltinTeamIds || builtin_index[static_cast<size_t>(t.id0)] != static_cast<int32_t>(i)))
            continue;
        out.push_back(&t);
    }
}

void TeamPlayerDatabase::team_group(std::vector<int32_t>& out, int32_t a, int32_t b) const {
    out.clear();
    auto it = groups.find({a, b});
    if (it != groups.end()) out = it->second;
}

void TeamPlayerDatabase::add_builtin(const TeamRecord& team) {
    builtin_teams.push_back(team);
    if (team.id0 >= 0 && team.id0 < kBuiltinTeamIds)
        builtin_index[static_cast<size_t>(team.id0)] = static_cast<int16_t>(builtin_teams.size() - 1);
}

std::string player_table_name(const PlayerEntry& p, bool) {
    // The bounded length lets a name fill all 32 bytes without a terminator.
    return std::string(p.name, strnlen(p.name, sizeof p.name));
}

float player_format_rating(const PlayerStatRecord& r, uint8_t format) {
    // Runs and wickets weigh differently by format: a wicket counts for more in the short game.
    constexpr float kRunWeight[4] = {0.5f, 0.8f, 1.0f, 0.7f};
    constexpr float kWicketWeight[4] = {10.0f, 15.0f, 20.0f, 12.0f};
    // Formats from 4 up use the last row. For format 0, 40 runs and 2 wickets give 40 * 0.5 + 2 *
    // 10 = 40.
    const int32_t f = format < 4 ? format : 3;
    return static_cast<float>(r.stats[0]) * kRunWeight[f] + static_cast<float>(r.stats[8]) * kWicketWeight[f];
}

namespace {
constexpr int32_t kBestInningsStat = 11;
constexpr int32_t kBestBowlingStat = 14;

// Whether best innings a beats b: more runs, or the same runs not out against out.
bool innings_beats(uint16_t a, uint16_t b) {
    // The not-out bit is masked off so that it cannot outweigh runs: 0x8032 (50 not out) beats
    // 0x0032 (50 out) but loses to 0x0033 (51 out).
    const int32_t ra = a & 0x7FFF, rb = b & 0x7FFF;
    return ra > rb || (ra == rb && (a & 0x8000) && !(b & 0x8000));
}
// Whether best bowling a beats b: more wickets, or the same wickets for fewer runs.
bool bowling_beats(uint16_t a, uint16_t b) {
    // The packed values can't be compared whole, since fewer runs is better: 5 for 20 is 5140 and
    // beats 5 for 30, which is 5150.
    const int32_t wa = a >> 10, wb = b >> 10;
    return wa > wb || (wa == wb && (a & 0x3FF) < (b & 0x3FF));
}
}  // namespace

void Competition::add_fixture_stats(int32_t i, HeapIntHashMap& map) const {
    const CompetitionFixture* f = fixture_at(i);
    if (!f) return;
    for (const PlayerStatRecord& in : f->player_stats) {
        bool found = false;
        const int32_t slot = map.find_or_insert(&in.player_id, &found);
        if (slot < 0) continue;
        auto* out = reinterpret_cast<PlayerStatRecord*>(map.slot(slot));
        // A new slot takes the whole record, so best figures and team id start from this player's
        // first fixture.
        if (!found) {
            *out = in;
            continue;
        }
        if (out->team_id == 0) out->team_id = in.team_id;
        for (int32_t s = 0; s < PlayerStatRecord::kStats; ++s) {
            if (s == kBestInningsStat) {
                if (innings_beats(in.stats[s], out->stats[s])) out->stats[s] = in.stats[s];
            } else if (s == kBestBowlingStat) {
                if (bowling_beats(in.stats[s], out->stats[s])) out->stats[s] = in.stats[s];
            } else {
                // The sum is formed in int before the cap, so 65000 + 1000 is held at 65535 and
                // does not wrap to 464.
                out->stats[s] = static_cast<uint16_t>(std::min<int32_t>(out->stats[s] + in.stats[s], 0xFFFF));
            }
        }
    }
}

void TeamRecordStore::team_stats(const TeamRecord& team, int32_t, float out[4]) {
    // Uses find() because indexing the map would add an entry for each unknown team asked about.
    auto it = stats.find(team.id0);
    for (size_t i = 0; i < 4; ++i) out[i] = it == stats.end() ? 0.0f : it->second[i];
}

std::vector<TeamStoreRecord> squad_store_records(const TeamSquads& squads) {
    std::vector<TeamStoreRecord> records;
    records.reserve(squads.teams.size());
    for (size_t i = 0; i < squads.teams.size(); ++i)
        records.push_back(TeamStoreRecord{static_cast<int32_t>(i), squads.teams[i].team_key});
    return records;
}
