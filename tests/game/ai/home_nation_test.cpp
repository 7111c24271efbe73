// The home team from the user's nation id, set through the host's control face.
#include <gtest/gtest.h>

#include <string>

#include "game/ai/teams/home_nation.h"
#include "game/ai/teams/user_profile.h"
#include "host/testing/geo_control.h"
#include "tests/game/ai/team_store.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_team_source_class;

namespace {

class HomeNation : public ScriptFixture {
protected:
    TeamStore store;
    TeamSource* source = &store.source;
    void TearDown() override {
        host::testing::set_user_nation_id(0);
        ScriptFixture::TearDown();
    }
    void add_team(int32_t id, const char* text) { store.add(id, true, text); }
};

TEST_F(HomeNation, NationsPickTheirTeamAndTheNationBytes) {
    add_team(40, nation_text_a());
    add_team(41, nation_text_b());
    struct Case {
        int32_t nation;
        int32_t home;
        uint8_t not_a, not_b;
    } cases[] = {{12, 41, 1, 0}, {113, 40, 1, 1}, {242, 40, 0, 1}, {0, 40, 1, 1}};
    for (const Case& c : cases) {
        host::testing::set_user_nation_id(c.nation);
        ProfileRecord r{};
        choose_home_team(r, *source);
        EXPECT_EQ(r.home_team_id, c.home) << c.nation;
        EXPECT_EQ(r.home_team_set, 1);
        EXPECT_EQ(r.nation_not_a, c.not_a) << c.nation;
        EXPECT_EQ(r.nation_not_b, c.not_b) << c.nation;
    }
}

TEST_F(HomeNation, FallsBackToTextBThenToTeamOne) {
    add_team(41, nation_text_b());
    host::testing::set_user_nation_id(113);
    ProfileRecord r{};
    choose_home_team(r, *source);
    EXPECT_EQ(r.home_team_id, 41);
    store.clear();
    choose_home_team(r, *source);
    EXPECT_EQ(r.home_team_id, 1);
}

TEST_F(HomeNation, ScriptsChooseTheUsersHomeTeam) {
    add_team(40, nation_text_a());
    add_team(41, nation_text_b());
    LuaBinding::push_object(L, &g_team_source_class.descriptor, source);
    lua_setglobal(L, "teams");
    host::testing::set_user_nation_id(12);
    run("u = UserProfile(); HomeNation.choose_home_team(u, teams)");
    EXPECT_EQ(number("u.data.home_team_id"), 41);
    EXPECT_NE(run_error("HomeNation.choose_home_team(teams, u)"), "");
}

TEST_F(HomeNation, TextsOfTheNationIds) {
    EXPECT_EQ(std::string(nation_team_text_of(2)), nation_team_text_of(351));
    EXPECT_NE(std::string(nation_team_text_of(12)), nation_team_text_of(242));
    EXPECT_NE(std::string(nation_team_text_of(3)), nation_team_text_of(2));
    EXPECT_EQ(std::string(nation_team_text_of(5)), nation_team_text_of(999));  // the default text
    EXPECT_NE(std::string(nation_team_text_of(5)), nation_team_text_of(264));

    host::testing::set_user_nation_id(12);
    EXPECT_EQ(text("HomeNation.nation_text(nil)"), nation_text_b());
    EXPECT_TRUE(truth("HomeNation.is_text_b(nil) and not HomeNation.is_text_a(nil)"));
    host::testing::set_user_nation_id(242);
    EXPECT_TRUE(truth("HomeNation.is_text_a(nil) and not HomeNation.is_text_b(nil)"));
}

}  // namespace
