#include "game/ai/team_player_database.h"

const TeamRecord* TeamPlayerDatabase::find_team(int32_t id) const {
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
