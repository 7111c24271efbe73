// The choice of a fixture's two teams from a small store of teams.
#include <gtest/gtest.h>

#include "game/ai/teams/fixture.h"
#include "tests/game/ai/team_store.h"

namespace {

struct Store {
    TeamStore store;
    TeamSource* source = &store.source;
    TeamRecord custom[2]{};
    ProfileRecord ids;

    // Teams 71, 70, 178, 180, 10, 11, 20, 21, 500, 99 and 300 with line-ups; 30 without.
    Store() {
        ids.own_team_id = 500;
        ids.first_defaults[0] = 10;
        ids.first_defaults[1] = 11;
        ids.second_defaults[0] = 20;
        ids.second_defaults[1] = 21;
        for (int32_t id : {71, 70, 178, 180, 10, 11, 20, 21, 500, 99, 300, 30}) add(id, id != 30);
    }
    void add(int32_t id, bool lineups) { store.add(id, lineups); }
    int32_t id_of(const TeamRecord* t) const { return t ? t->id0 : -1; }
};

TEST(Fixtures, DefaultTeamIds) {
    struct Case {
        uint8_t set, side;
        int32_t id;
    } cases[] = {{1, 1, 178}, {1, 2, 180}, {0, 1, 71}, {0, 2, 70}, {5, 7, 70}, {5, 1, 71}};
    for (const Case& c : cases) EXPECT_EQ(default_team_id(c.set, c.side), c.id) << +c.set << "/" << +c.side;
}

TEST(Fixtures, RequestedFallbackIdsKeepTheirSide) {
    struct Case {
        int32_t requested;
        uint8_t team_set;
        uint8_t side;
        int32_t first, second;
    } cases[] = {
        {71, 1, 1, 71, 21},  {178, 0, 1, 178, 20}, {70, 1, 2, 11, 70}, {180, 0, 2, 10, 180},
        {10, 0, 1, 10, 20},  {21, 0, 2, 10, 21},   // the profile's own defaults
    };
    for (const Case& c : cases) {
        Store s;
        Fixture f{};
        f.team_set = c.team_set;
        f.requested_team_id = c.requested;
        f.requested_team_id_present = 1;
        Fixture::pick_default_teams(s.ids, *s.source, f);
        EXPECT_EQ(f.requested_side_present, 1);
        EXPECT_EQ(f.requested_side, c.side) << c.requested;
        EXPECT_EQ(s.id_of(f.first_team), c.first) << c.requested;
        EXPECT_EQ(s.id_of(f.second_team), c.second) << c.requested;
    }
}

TEST(Fixtures, OneRecordOnBothSidesGivesTheFallbackSecondTeam) {
    Store s;
    SeasonState season{};
    season.count = 1;
    season.teams[0] = s.source->find_builtin(99);
    SeasonMatch match{0, 0};  // the season names team 99 twice
    Fixture f{};
    f.season = &season;
    f.season_present = 1;
    f.scheduled_match = &match;
    f.scheduled_match_present = 1;
    f.requested_team_id = 71;
    f.requested_team_id_present = 1;
    Fixture::pick_default_teams(s.ids, *s.source, f);
    EXPECT_EQ(s.id_of(f.first_team), 99);
    EXPECT_EQ(s.id_of(f.second_team), 70);
    EXPECT_EQ(f.requested_side, 1);
}

TEST(Fixtures, TeamsWithoutLineupsAndOwnTeamMode) {
    Store s;
    s.ids.first_defaults[0] = 30;  // no line-ups: the fallback first team instead
    s.ids.second_defaults[0] = 40;  // unknown: the fallback second team
    Fixture f{};
    Fixture::pick_default_teams(s.ids, *s.source, f);
    EXPECT_EQ(s.id_of(f.first_team), 71);
    EXPECT_EQ(s.id_of(f.second_team), 70);
    EXPECT_EQ(f.requested_side_present, 0);

    // The fallback search also finds custom records by their second id, without a line-up check.
    Store c;
    c.store.clear();
    c.custom[0].id0 = 900;
    c.custom[0].id1 = 71;
    c.custom[1].id0 = 70;
    c.source->custom = c.custom;
    c.source->custom_count = 2;
    Fixture g{};
    Fixture::pick_default_teams(c.ids, *c.source, g);
    EXPECT_EQ(g.first_team, &c.custom[0]);
    EXPECT_EQ(g.second_team, &c.custom[1]);

    Fixture own{};
    own.use_own_team = true;
    own.requested_team_id = 300;
    own.requested_team_id_present = 1;
    Fixture::pick_default_teams(s.ids, *s.source, own);
    EXPECT_EQ(s.id_of(own.first_team), 71);
    EXPECT_EQ(s.id_of(own.second_team), 500);
    EXPECT_EQ(own.requested_side_present, 0);
    own.own_team_first = true;
    own.team_set = 1;
    Fixture::pick_default_teams(s.ids, *s.source, own);
    EXPECT_EQ(s.id_of(own.first_team), 500);
    EXPECT_EQ(s.id_of(own.second_team), 180);
}

}  // namespace

#include "tests/support/script_fixture.h"

extern LuaBoundClass g_team_record_class;

namespace {

class FixtureScript : public ScriptFixture {};

TEST_F(FixtureScript, MembersWithOptionalValues) {
    TeamRecord team{};
    team.id0 = 71;
    LuaBinding::push_object(L, &g_team_record_class.descriptor, &team);
    lua_setglobal(L, "team");
    run("f = Fixture()");
    EXPECT_TRUE(truth("f.first_team == nil and f.requested_team_id == nil and f.requested_side == nil"));
    EXPECT_FALSE(truth("f.use_own_team"));
    run("f.first_team = team; f.requested_team_id = 178; f.requested_side = 2; f.team_set = TeamSet.Alternate");
    EXPECT_EQ(number("f.first_team.id"), 71);
    EXPECT_EQ(number("f.requested_team_id"), 178);
    EXPECT_EQ(number("f.requested_side"), 2);
    EXPECT_TRUE(truth("f.team_set == TeamSet.Alternate"));
    run("f.team_set = 0");
    EXPECT_TRUE(truth("f.team_set == TeamSet.Standard"));
    run("f.requested_team_id = nil; f.first_team = nil");
    EXPECT_TRUE(truth("f.requested_team_id == nil and f.first_team == nil"));
    EXPECT_NE(run_error("f.first_team = f"), "");
}

}  // namespace
