/*
 * Builds an in-memory set of teams and a fake team service, so team resolution can run without
 * real data. TeamWorld owns the tables, and adding a team also enters its players in the service's
 * membership map, which keeps both views in step. A test adds or edits teams first and then calls
 * context, which hands out raw pointers and counts as they stand at that moment. The fake copies
 * team data into the side state, answers membership questions from its map and records what it was
 * asked, for the test to check.
 */
#pragma once
// A scripted team service and a small team world for the set-up tests: built-in teams by index,
// optional custom teams, and membership of players in teams.
#include <map>
#include <memory>
#include <vector>

#include "game/records/setup/side_team_resolution.h"

class FakeTeamService : public TeamService {
public:
    // The order of the ids and any 0 among them are passed on as entered, so a test can script
    // awkward lists.
    std::map<int32_t, std::vector<int32_t>> memberships;  // player -> team ids
    struct RoleCall {
        int32_t holder, new_player;
    };
    std::vector<RoleCall> role_calls;
    int32_t loads = 0;
    int32_t sheet_checks = 0;

    // Fills the info, the ids and the squad, but leaves the sheet alone. The team id is the one
    // passed in, not the record's own id0.
    void load_team(SideTeamState& out, const TeamRecord& team, int32_t, uint8_t choice, int32_t id) override {
        ++loads;
        out.info.assign(team.info);
        out.team_id = id;
        out.second_team_id = team.id1;
        out.squad.count = team.squad_count();
        for (int32_t i = 0; i < out.squad.count; ++i) out.squad.entries[i] = team.squad.entries[i];
        last_choice = choice;
    }
    void load_players(SideTeamState& out, const TeamRecord& team, const void*, const void*, const PlayerLoadOptions& o,
                      uint8_t a, uint8_t b) override {
        // Overwritten by each load: true when all three option fields are 0 and both bytes are 1.
        options_clear = o.value64 == 0 && o.value32 == 0 && o.flag == 0 && a == 1 && b == 1;
        for (int32_t i = 0; i < team.squad_count(); ++i) {
            out.add_player(team.squad.entries[i], 0);
            if (PlayerCardRecord* r = out.add_player_record(team.squad.entries[i])) r->local_player_id = team.squad.entries[i];
        }
    }
    void teams_of_player(const TeamSource&, std::vector<int32_t>& out, int32_t player, int32_t) override {
        auto it = memberships.find(player);
        // For an unknown player the caller's list is left as it was, not emptied.
        if (it != memberships.end()) out = it->second;
    }
    void give_role(TeamSheet& sheet, int32_t holder, int32_t new_player, int32_t) override {
        role_calls.push_back({holder, new_player});
        // Moves all the roles of the holder, not just the first one found.
        for (int32_t& r : sheet.role_players)
            if (r == holder) r = new_player;
    }
    void check_sheet(TeamSheet&) override { ++sheet_checks; }
    const TeamRecord* find_team_for_link(const TeamSource& t, int32_t id, uint8_t) override { return t.find(id); }

    uint8_t last_choice = 0;
    bool options_clear = false;
};

// Built-in teams (index by id) and custom teams, on the heap.
struct TeamWorld {
    std::vector<TeamRecord> builtin;
    std::vector<TeamRecord> custom;
    // -1 marks an id without a built-in team.
    std::vector<int16_t> index = std::vector<int16_t>(TeamSource::kIndexedIds, -1);
    FakeTeamService service;

    TeamWorld() {
        // add returns references that tests keep while adding more teams. Staying within 16
        // built-in and 8 custom teams avoids a reallocation, which would leave those references
        // dangling.
        builtin.reserve(16);
        custom.reserve(8);
    }
    // Ids beyond the sheet's capacity are dropped silently.
    static void set_sheet(TeamSheet& s, std::initializer_list<int32_t> ids) {
        s.init();
        for (int32_t id : ids)
            if (s.count < TeamSheet::kCapacity) s.players[s.count++] = id;
    }
    // A team with a squad of the given players and one line-up of its first twelve (or fewer).
    TeamRecord& add(int32_t id, std::initializer_list<int32_t> squad, bool is_custom = false, int32_t id1 = 0) {
        std::vector<TeamRecord>& list = is_custom ? custom : builtin;
        list.emplace_back();
        TeamRecord& t = list.back();
        t.id0 = id;
        t.id1 = id1;
        for (int32_t p : squad) {
            t.squad.entries[t.squad.count++] = p;
            service.memberships[p].push_back(id);
        }
        TeamSheet& s = t.sheets.entries[t.sheets.count++];
        s.init();
        for (int32_t i = 0; i < t.squad.count && i < TeamSheet::kCapacity; ++i) s.players[s.count++] = t.squad.entries[i];
        // The new team is the last element, so its position is size - 1. Custom teams and ids
        // outside the indexed range get no entry.
        if (!is_custom && id >= 0 && id < TeamSource::kIndexedIds) index[id] = static_cast<int16_t>(builtin.size() - 1);
        return t;
    }
    SaveContext context() {
        SaveContext c;
        c.teams.builtin = builtin.data();
        c.teams.builtin_count = static_cast<int32_t>(builtin.size());
        c.teams.index = index.data();
        c.teams.custom = custom.empty() ? nullptr : custom.data();
        c.teams.custom_count = static_cast<int32_t>(custom.size());
        c.team_service = &service;
        return c;
    }
    // Squad ids first + 0 .. first + n - 1.
    static std::vector<int32_t> ids(int32_t first, int32_t n) {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < n; ++i) v.push_back(first + i);
        return v;
    }
    // For first 1000 and n 14 the squad is 1000 to 1013 and the line-up its first twelve, 1000 to
    // 1011.
    TeamRecord& add_range(int32_t id, int32_t first, int32_t n, bool is_custom = false) {
        TeamRecord& t = add(id, {}, is_custom);
        t.sheets.entries[0].count = 0;
        for (int32_t p : ids(first, n)) {
            t.squad.entries[t.squad.count++] = p;
            service.memberships[p].push_back(id);
            if (t.sheets.entries[0].count < TeamSheet::kCapacity) t.sheets.entries[0].players[t.sheets.entries[0].count++] = p;
        }
        return t;
    }
};
