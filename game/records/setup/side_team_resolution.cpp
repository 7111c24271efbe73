// Side team resolution: the team tables' lookups, the candidate teams of a sheet, the fit of a
// line-up to a squad and the load of a side's team into its live state.
#include "game/records/setup/side_team_resolution.h"

#include <algorithm>
#include <cstring>

#include "game/bindings/graph_slot.h"
#include "game/records/graphs/graph_library.h"

namespace {

// Damaged or unset counts are clamped here, so the loops below stay inside the players array: a
// count of -3 reads as 0, and one above kCapacity reads as kCapacity.
int32_t sheet_count(const TeamSheet& s) { return s.count < 0 ? 0 : (s.count > TeamSheet::kCapacity ? TeamSheet::kCapacity : s.count); }
bool sheet_has(const TeamSheet& s, int32_t id) {
    for (int32_t i = 0; i < sheet_count(s); ++i)
        if (s.players[i] == id) return true;
    return false;
}
bool list_has(const std::vector<int32_t>& v, int32_t id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// Replaces the first occurrence of a player on the sheet and every occurrence among the roles.
void replace_player(TeamSheet& s, int32_t from, int32_t to) {
    // A player listed twice keeps his second entry here, and fit_to_squad meets it later in its
    // own pass. With 7 listed twice and not in the squad, the first 7 may become 20 and take the
    // roles along, and the second then becomes another squad player.
    for (int32_t i = 0; i < sheet_count(s); ++i)
        if (s.players[i] == from) {
            s.players[i] = to;
            break;
        }
    for (int32_t& r : s.role_players)
        if (r == from) r = to;
}

}  // namespace

const TeamRecord* TeamSource::find_builtin(int32_t id) const {
    // The range test has to come before the index is read, as the index has entries for ids 0 to
    // 999 only.
    if (!builtin || !index || id < 0 || id >= kIndexedIds) return nullptr;
    const int16_t at = index[id];
    // The index yields a position in the table, not an id. An entry of -1, or one past the loaded
    // count or the capacity, counts as no team.
    return (at >= 0 && at < builtin_count && at < kBuiltinCapacity) ? &builtin[at] : nullptr;
}

const TeamRecord* TeamSource::find_custom(int32_t id) const {
    // A team without a second id holds 0 in id1, so a search for 0 would return an unrelated team.
    if (!custom || id == 0) return nullptr;
    for (int32_t i = 0; i < custom_count; ++i)
        if (custom[i].id0 == id || custom[i].id1 == id) return &custom[i];
    return nullptr;
}

const TeamRecord* TeamSource::find(int32_t id) const {
    const TeamRecord* team = find_custom(id);
    return team ? team : find_builtin(id);
}

int32_t TeamSource::find_team_by_text(const char* text) const {
    // The comparison ends at the size of the name field, so a name that fills it without a
    // terminator is not read past. Case matters.
    auto named = [text](const TeamRecord& t) { return std::strncmp(t.info.name, text, sizeof t.info.name) == 0; };
    if (builtin)
        for (int32_t i = 0; i < builtin_count && i < kBuiltinCapacity; ++i)
            if (named(builtin[i])) return builtin[i].id0;
    if (custom)
        for (int32_t i = 0; i < custom_count; ++i)
            if (named(custom[i])) return custom[i].id0;
    return 0;
}

GraphSlot* GraphTable::find(int32_t id) const {
    if (id == -1) return nullptr;
    // Ids 0 to 1,023 never reach the library: with 900 built-in slots, id 1,000 finds nothing.
    if (id >= 0 && id < kFirstLibraryId) return (builtin && id < builtin_count) ? &builtin[id] : nullptr;
    return library ? library->find_slot(id) : nullptr;
}

bool fit_to_squad(TeamSheet& sheet, const SideTeamState& state) {
    const int32_t n = sheet_count(sheet);
    if (n <= 10) return false;
    const int32_t squad = SideTeamState::squad_count_of(state);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = sheet.players[i];
        if (state.in_squad(id)) continue;
        int32_t replacement = 0;
        bool found = false;
        // The sheet is searched afresh for each replacement, so a squad player just placed is not
        // picked again. With squad 1 to 12 and a sheet of 1 to 9, 50 and 51, player 50 becomes 10
        // and 51 becomes 11.
        for (int32_t q = 0; q < squad && !found; ++q)
            if (!sheet_has(sheet, state.squad.entries[q])) {
                replacement = state.squad.entries[q];
                found = true;
            }
        if (!found || replacement == 0) return false;
        replace_player(sheet, id, replacement);
    }
    return true;
}

std::vector<int32_t> find_candidate_teams(const TeamSource& tables, TeamService& service, TeamSheet& sheet) {
    std::vector<int32_t> candidates;
    const int32_t n = sheet_count(sheet);
    for (int32_t i = 0; i < n; ++i) {
        std::vector<int32_t> list;
        service.teams_of_player(tables, list, sheet.players[i], 0);
        // The first player alone supplies candidates, taken from the back of his list: teams 5, 0,
        // 9 give 9, 5. This order decides which team resolve_unset_sides picks.
        if (i == 0) {
            for (size_t j = list.size(); j-- > 0;)
                if (list[j] != 0) candidates.push_back(list[j]);
        } else {
            // Later players can only narrow the candidates. With candidates 9, 5 and a player in
            // teams 5 and 7, the list shrinks to 5 and then 9 is dropped.
            std::erase_if(list, [&](int32_t id) { return id == 0 || !list_has(candidates, id); });
            if (candidates.size() > list.size())
                for (size_t c = candidates.size(); c-- > 0;)
                    if (!list_has(list, candidates[c])) candidates.erase(candidates.begin() + static_cast<long>(c));
        }
        // No later player can add a team, so the remaining service calls would change nothing.
        if (candidates.empty()) break;
    }
    sheet.count = 0;
    return candidates;
}

const TeamRecord* find_team_by_players(const MatchSide& side, const TeamSource& tables, TeamService& service) {
    TeamSheet copy;
    copy.assign(side.sheet);
    const std::vector<int32_t> candidates = find_candidate_teams(tables, service, copy);
    return candidates.size() == 1 ? tables.find(candidates[0]) : nullptr;
}

const TeamSheet* lineup_for_format(const TeamRecord& team, uint8_t format) {
    const int32_t n = team.sheet_count();
    if (n == 0) return nullptr;
    const int32_t k = format < TeamRecord::kFormats ? team.format_sheet[format] : 0;
    // With three line-ups, a format index of 5 gives the last one and a negative index gives the
    // first.
    return &team.sheets.entries[std::min(std::max(k, 0), n - 1)];
}

bool resolve_side_team(const MatchRecord& record, uint8_t side, const MatchState& state, SideTeamState& out,
                       const SaveContext& context) {
    const int32_t number = side == 1 ? 1 : 2;
    const MatchSide& s = number == 1 ? record.side1 : record.side2;
    const TeamSource& tables = context.teams;
    TeamService* service = context.team_service;
    // This failure leaves `out` untouched, unlike the one for a missing team, which clears it.
    if (!service) return false;
    // The record's configuration: the state takes it only after both sides are resolved.
    const MatchConfig& config = record.setup.config;
    (void)state;

    // By id, then by the second id, each as the save context finds a team: a custom team that
    // holds an id is the team of that id, so that what a script finds is what the match plays.
    const TeamRecord* team = tables.find(s.team_id);
    if (!team) team = tables.find(s.second_team_id);
    // A team found by id but holding no line-ups is given up too, and the search goes on by
    // players and then by fallback id.
    if (!team || team->sheet_count() == 0) {
        team = find_team_by_players(s, tables, *service);
        if (!team) {
            // With setting_s2 at 1, side 2 falls back to team 180; with any other value, side 1
            // falls back to team 71.
            const int32_t fallback = kFallbackTeams[config.setting_s2 == 1 ? 0 : 1][number - 1];
            team = tables.find(fallback);
        }
    }
    if (!team) {
        out.clear();
        return false;
    }

    const uint8_t choice = s.entry_choice < team->choice_count() ? s.entry_choice : team->default_choice;
    const TeamSheet* lineup = lineup_for_format(*team, config.rules.format_of(false));
    // The team must be loaded before the sheet checks below, because in_squad and fit_to_squad
    // read the squad this call fills.
    service->load_team(out, *team, 0, choice, team->id0);
    service->load_players(out, *team, context.player_table, context.further_table, PlayerLoadOptions{}, 1, 1);
    out.companion_id = team->companion_id;
    if (team->companion_id != 0) {
        if (const TeamCompanionRecord* c = context.companions.find(team->companion_id)) out.companion = *c;
    }

    if (lineup) {
        out.sheet.assign(*lineup);
    } else {
        out.sheet.init();
    }
    out.sheet.flag_b = 0;

    // The side's own sheet when it is whole and all in the squad.
    const int32_t own = sheet_count(s.sheet);
    bool all_in = own > 10;
    for (int32_t i = 0; i < own && all_in; ++i) all_in = out.in_squad(s.sheet.players[i]);
    if (all_in) {
        out.sheet.assign(s.sheet);
        out.sheet.flag_b = 0;
        return true;
    }
    TeamSheet trial;
    trial.assign(s.sheet);
    if (fit_to_squad(trial, out)) return true;

    // Repair the keeper role from the innings the other side batted in: the role goes to the
    // first line-up player who did not bowl in it.
    const Innings* fielded = nullptr;
    // The two side numbers add up to 3, so for side 1 this finds the first innings in which side 2
    // batted.
    for (const Innings& in : record.innings)
        if (in.batting_side != 0 && in.batting_side == 3 - number) {
            fielded = &in;
            break;
        }
    if (!fielded) return true;
    std::vector<int32_t> working(out.sheet.players, out.sheet.players + sheet_count(out.sheet));
    std::vector<int32_t> collected;
    for (int32_t pos : fielded->bowling_order) {
        // The bowling order holds line-up positions, not player ids, so entries outside the
        // line-up are skipped before they are used as an index.
        if (pos < 0 || pos >= Innings::kBattingPositions || pos >= sheet_count(out.sheet)) continue;
        const int32_t id = out.sheet.players[pos];
        collected.push_back(id);
        const auto at = std::find(working.begin(), working.end(), id);
        if (at != working.end()) working.erase(at);
    }
    const int32_t holder = out.sheet.role_players[1];
    // Role 1 is the keeper. If he stands at position 9 and positions 8 and 9 bowled, the role
    // passes to the player at position 0. When the whole line-up bowled, nobody is left to take it
    // and he keeps it.
    if (list_has(collected, holder) && !working.empty()) service->give_role(out.sheet, holder, working.front(), 1);
    return true;
}

void resolve_unset_sides(MatchRecord& record, const TeamSource& tables, TeamService& service) {
    for (MatchSide* s : {&record.side1, &record.side2}) {
        if (s->team_id != 0) continue;
        TeamSheet copy;
        // The search empties the count of the sheet it is given, so working on the record's own
        // sheet would lose the line-up even when no team is found.
        copy.assign(s->sheet);
        const std::vector<int32_t> candidates = find_candidate_teams(tables, service, copy);
        if (candidates.empty()) continue;
        // Several candidates are acceptable here and the first is taken, whereas
        // find_team_by_players refuses an ambiguous result.
        const TeamRecord* team = tables.find(candidates[0]);
        if (!team) continue;
        s->team_id = team->id0;
        s->second_team_id = team->id1 != 0 ? team->id1 : team->id0;
        // The team's first line-up replaces the players that identified it; a team without
        // line-ups leaves the side's sheet in place.
        if (team->sheet_count() > 0) s->sheet.assign(team->sheets.entries[0]);
        s->sheet.flag_b = 0;
        if (s->entry_choice > team->choice_count()) s->entry_choice = 0;
    }
}

bool remove_unresolved(MatchRecordList& list, const SaveContext& context) {
    // Slots are gathered first and removed after the loop, so the list does not change while it is
    // walked by index.
    std::vector<int32_t> gone;
    for (int32_t i = 0; i < list.count; ++i) {
        const MatchRecord& r = list.at(i);
        for (const MatchSide* s : {&r.side1, &r.side2}) {
            const TeamRecord* team = context.teams.find(s->team_id);
            // Neither the second team id nor the fallback ids are tried here, so a record can be
            // removed although resolve_side_team would find it a team.
            if (!team && context.team_service) team = find_team_by_players(*s, context.teams, *context.team_service);
            if (!team || team->sheet_count() == 0) {
                gone.push_back(r.slot);
                // One bad side is enough, and stopping here keeps a record with two from being
                // queued twice.
                break;
            }
        }
    }
    for (int32_t slot : gone) list.remove_by_slot(slot);
    return !gone.empty();
}

void take_side_sheet(MatchRecord& record, const MatchState& state, uint8_t side, uint8_t choice) {
    MatchSide& s = side == 1 ? record.side1 : record.side2;
    s.sheet.assign(state.side_team_state(side).sheet);
    s.sheet.flag_b = 0;
    // The choice is stored unchecked; resolve_side_team uses the team's default when it is not
    // below the team's choice count.
    s.entry_choice = choice;
}
