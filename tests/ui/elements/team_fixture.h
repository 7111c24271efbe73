#pragma once
// Test writers of the team lists: teams with line-ups, a database of custom and built-in teams,
// an availability service, statistics, a badge renderer whose textures turn ready on command.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/ai/team_player_database.h"
#include "script/binding/named_resource_service.h"
#include "tests/ui/support/skin_writers.h"
#include "ui/elements/team_grid.h"

// A team: ids, name, region and kind bytes, and `sheets` line-ups of `players` players each.
inline TeamRecord make_team(int32_t id, int32_t alt, const char* name, uint8_t region = 0, uint8_t kind = 0,
                            int32_t sheets = 1, int32_t players = 12) {
    TeamRecord t;
    t.id0 = id;
    t.id1 = alt;
    std::strncpy(t.info.name, name, TeamInfo::kNameSize - 1);
    t.info.byte_c = region;
    t.info.byte_d = kind;
    t.info.word_a = id * 10;  // the badge shape tells rows apart
    t.sheets.count = sheets;
    for (int32_t i = 0; i < sheets; ++i) t.sheets.entries[i].count = players;
    return t;
}

// Custom teams 501 (alt 7) "zebras", 502 "Ants"; built-in 1 "Cobras", 2 "bears", 3 "Dingoes",
// 4 "apes" (region 2), 5 "Eagles" (no line-up).
inline void fill_fixture_database(TeamPlayerDatabase& db) {
    db.add_custom(make_team(501, 7, "zebras", 1));
    db.add_custom(make_team(502, 0, "Ants", 1));
    db.add_builtin(make_team(1, 0, "Cobras", 1));
    db.add_builtin(make_team(2, 0, "bears", 1));
    db.add_builtin(make_team(3, 0, "Dingoes", 1));
    db.add_builtin(make_team(4, 0, "apes", 2));
    db.add_builtin(make_team(5, 0, "Eagles", 1, 0, 0, 0));
    db.set_group(1, 2, {3, 1, 999, 501});
}

class FakeAvailability : public TeamAvailability {
public:
    bool is_available(int32_t key) override {
        ++calls;
        return locked.count(key) == 0;
    }
    std::set<int32_t> locked;
    int32_t calls = 0;
};

// A rule object that passes the entry numbers it holds, whatever the rule value.
class EntryRule : public TeamRuleCheck {
public:
    bool check(int32_t, int32_t entry) override { return entries.count(entry) != 0; }
    std::set<int32_t> entries;
};

// A record store over the fixture database: records 70 to 73 for teams 1, 2, 4 and 501 (under
// its alternate id 7); teams 2 and 501 are listed; only team 2 has statistics.
inline void fill_fixture_store(TeamRecordStore& store) {
    store.records = {{70, 1}, {71, 2}, {72, 4}, {73, 7}};
    store.id_map = {{2, 1}, {7, 1}};
    store.stats[2] = {5.0f, 6.0f, 7.0f, 8.0f};
}

class FakeStats : public TeamStatsSource {
public:
    void team_stats(const TeamRecord& team, int32_t entry, float out[4]) override {
        out[0] = static_cast<float>(team.id0 + entry);
        out[1] = 1;
        out[2] = 2;
        out[3] = 3;
    }
};

// Hands out a new texture (the skin writers' test texture) on every acquire, keeps them, counts references through release, turns them ready on command.
class FakeTextures : public NamedResourceService {
public:
    ~FakeTextures() override {
        for (TestTexture* t : made) delete t;
    }
    NamedResourceHandle* acquire(const char* name) override {
        for (const std::string& m : missing)
            if (m == name) return nullptr;
        auto* t = new TestTexture;
        t->name = name;
        t->references = 1;
        t->owner = this;
        made.push_back(t);
        return t;
    }
    void release(NamedResourceHandle* handle) override { --handle->references; }
    void make_ready() {
        for (TestTexture* t : made) t->loaded = true;
    }
    int32_t live() const {
        int32_t n = 0;
        for (TestTexture* t : made) n += t->references;
        return n;
    }
    std::vector<TestTexture*> made;
    // Names the service has no resource for; by default the grid's trailing picture, so grids
    // built over it draw no trailing tile unless a test clears this.
    std::vector<std::string> missing{kTeamGridTrailingPicture};
};

class FakeBadges : public BadgeRenderer {
public:
    explicit FakeBadges(FakeTextures* store) : textures(store) {}
    void clear_targets() override { ++clears; }
    NamedResourceHandle* render_badge(const TeamBadge& badge, VectorScene* scene, const char* object, int32_t w,
                                      int32_t h) override {
        calls.push_back({badge.shape, std::string(object), w, h, scene});
        return textures->acquire(object);
    }
    struct Call {
        int32_t shape;
        std::string object;
        int32_t w, h;
        VectorScene* scene;
    };
    FakeTextures* textures;
    std::vector<Call> calls;
    int32_t clears = 0;
};
