#pragma once
// A small store of built-in teams for the fixture, home-nation and set-up tests: records in a
// vector, the id index beside them and the TeamSource over both (rebuilt after every add).
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/records/setup/team_services.h"

struct TeamStore {
    std::vector<TeamRecord> teams;
    std::vector<int16_t> index = std::vector<int16_t>(TeamSource::kIndexedIds, -1);
    TeamSource source;

    // A built-in team of the id (below 1,000), with one line-up when asked and the name given.
    TeamRecord& add(int32_t id, bool lineups = true, const char* name = "") {
        teams.emplace_back();
        TeamRecord& t = teams.back();
        t.id0 = id;
        t.sheets.count = lineups ? 1 : 0;
        std::strncpy(t.info.name, name, sizeof t.info.name - 1);
        index[static_cast<size_t>(id)] = static_cast<int16_t>(teams.size() - 1);
        source.builtin = teams.data();
        source.builtin_count = static_cast<int32_t>(teams.size());
        source.index = index.data();
        return t;
    }
    void clear() {
        teams.clear();
        index.assign(index.size(), -1);
        source.builtin_count = 0;
    }
};
