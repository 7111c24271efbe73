// The match state's team table, and the fixture library driving a match's set-up from scripts:
// team entries, the fixture's teams from the user's profile, conditions and ratings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "game/ai/teams/fixture.h"
#include "game/ai/teams/team_ratings.h"
#include "game/ai/teams/team_table.h"
#include "game/ai/teams/user_profile.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_session.h"
#include "game/data/defs/match_stats.h"
#include "game/data/defs/skill_table.h"
#include "game/records/match_state.h"
#include "platform/services/service_registry.h"
#include "script/binding/lua_class.h"
#include "tests/game/ai/team_store.h"
#include "tests/support/script_fixture.h"

// Tests the team table directly, then a whole match set-up driven by Lua. The MatchSetUp fixture
// owns the native match state, statistics, progress, team store and services, and publishes them
// as script globals; the scripts change those objects and the C++ checks read them back. A set-up
// runs in order: the rules are written, conditions applied, then ratings updated from squads,
// skill table, curves and optional season. The skill table is a process-wide global, so the
// fixture resets it before and after each test.
extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_match_stats_class;
extern LuaBoundClass g_team_source_class;
extern LuaBoundClass g_player_skills_source_class;
extern LuaBoundClass g_team_record_class;

namespace {

// A signed-in user whose key, index and vectors all have predictable values: key 7 gives index 47,
// a key ending in 7, and vector bytes 0 to 63.
class TestIdentity : public UserIdentity {
public:
    explicit TestIdentity(uint8_t k) : key(k) {
        for (int i = 0; i < 64; ++i) vectors[i] = static_cast<uint8_t>(i);
    }
    const char* display_name() const override { return "tester"; }
    void identity_key(uint8_t out[16]) const override {
        std::memset(out, 0, 16);
        // The first eight bytes stay zero, so a lookup comparing just those would confuse this
        // user with an entry that has an all-zero key.
        out[15] = key;  // in the second half
    }
    int32_t identity_index() const override { return 40 + key; }
    uint8_t key;
};

TEST(TeamTableTest, EntriesWithAndWithoutOwners) {
    auto state = std::make_unique<MatchState>();
    auto user = std::make_unique<UserProfile>();
    TestIdentity identity(7);
    char short_name[33] = "SHORT";
    // Longer than the name field, to show that the copy is cut to 127 characters plus the
    // terminator.
    const std::string long_name(200, 'x');
    // An empty pair means "not given" and takes the default; {2.5, true} supplies a value. Here
    // the second number is given, and in the next call the first and the count.
    TeamTables::add_entry(*state, 2, nullptr, long_name.c_str(), 0, short_name, true, {}, {2.5, true}, {});
    TeamTables::add_entry(*state, 1, user.get(), "home", 1, short_name, false, {3.0, true}, {}, {9, true});
    const TeamTableEntry& a = state->team_table.entries[0];
    EXPECT_EQ(std::string(a.name), std::string(127, 'x'));
    EXPECT_EQ(a.name[127], 0);
    EXPECT_EQ(a.team_side, 2);
    EXPECT_EQ(a.in_use, 1);
    EXPECT_EQ(a.flag, 1);
    EXPECT_EQ(a.number_a, kTeamNumberADefault);
    EXPECT_EQ(a.number_b, 2.5);
    EXPECT_EQ(a.count_c, 1);
    EXPECT_EQ(a.owner_index, -1);
    EXPECT_EQ(a.owner_record, nullptr);
    EXPECT_STREQ(a.short_name, "SHORT");

    const TeamTableEntry& b = state->team_table.entries[1];
    EXPECT_EQ(b.index, 1);
    EXPECT_EQ(b.number_a, 3.0);
    EXPECT_EQ(b.number_b, kTeamNumberBDefault);
    EXPECT_EQ(b.count_c, 9);
    EXPECT_EQ(b.owner_record, &user->data->record);
    EXPECT_EQ(b.owner_tables, static_cast<void*>(user->data->short_tables));
    EXPECT_EQ(std::memcmp(b.identity_vectors, kDefaultIdentityVectors, 64), 0) << "an owner without identity";
    float w;
    // Copying the bytes reads the float without breaking aliasing or alignment rules.
    std::memcpy(&w, b.identity_vectors + 12, 4);
    EXPECT_EQ(w, 1.0f);
    // Adding an entry also registers its second number with the owner, by address. The binding
    // points into the table, so the state has to outlive any use of it.
    const BoundValue* bound = user->data->find_bound(kTeamNumberBName);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->address, &b.number_b);
    EXPECT_EQ(bound->size, 8);

    // Zero keys match a user without identity: the first entry's side.
    EXPECT_EQ(TeamTables::find_by_key(*state, *user), 2);
    user->identity = &identity;
    // The same user now has key 7, which no entry holds yet; 0 means no side was found.
    EXPECT_EQ(TeamTables::find_by_key(*state, *user), 0);
    TeamTables::add_entry(*state, 1, user.get(), "signed in", 2, short_name, false, {}, {}, {});
    const TeamTableEntry& c = state->team_table.entries[2];
    EXPECT_EQ(c.owner_index, 47);
    EXPECT_EQ(c.identity_key[15], 7);
    EXPECT_EQ(c.identity_vectors[63], 63);
    EXPECT_EQ(TeamTables::find_by_key(*state, *user), 1);
    TestIdentity other(8);
    user->identity = &other;
    // The owner object is the same one that was added, but its key is now 8: the match goes by
    // key, not by owner pointer.
    EXPECT_EQ(TeamTables::find_by_key(*state, *user), 0);
    // The user was declared before both identities and is destroyed after them, so it must not
    // keep a pointer to one.
    user->identity = nullptr;

    TeamTables::add_entry(*state, 1, nullptr, "fourth", 3, short_name, false, {}, {}, {});
    TeamTables::add_entry(*state, 1, nullptr, "fifth", 4, short_name, false, {}, {}, {});
    EXPECT_EQ(state->team_table.count, TeamTable::kCapacity) << "a full table takes no more";
}

// A limited-overs match and a two-innings match set up from scripts.
class MatchSetUp : public ScriptFixture {
protected:
    std::unique_ptr<MatchState> state = std::make_unique<MatchState>();
    // Raw memory from SetUp, released in TearDown; the other members clean up after themselves.
    MatchStats* stats = nullptr;
    MatchProgress* progress = nullptr;
    TeamStore store;
    std::unique_ptr<ServiceRegistry> services = std::make_unique<ServiceRegistry>();
    std::unique_ptr<UserProfile> user = std::make_unique<UserProfile>();

    // The base set-up comes first because the pushes below need its Lua state.
    void SetUp() override {
        ScriptFixture::SetUp();
        g_skill_table = SkillTable();
        // The size is rounded up to a multiple of 16, as aligned_alloc expects; 100 bytes would
        // become 112.
        stats = static_cast<MatchStats*>(std::aligned_alloc(16, (sizeof(MatchStats) + 15) / 16 * 16));
        std::memset(static_cast<void*>(stats), 0, sizeof(MatchStats));
        stats->construct();
        // Zeroed memory leaves setup_flag at 0, so a first unforced update still does its work.
        progress = static_cast<MatchProgress*>(std::calloc(1, sizeof(MatchProgress)));
        // The order matters to later tests, which take teams by position: 71 is at 0 and 13 at 3.
        for (int32_t id : {71, 70, 12, 13}) store.add(id);
        user->data->record.own_team_id = 12;
        user->data->record.second_defaults[0] = 13;
        services->set(UserProfile::kServiceName, user.get());
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < 11; ++k) {
                MatchSquadPlayer* p = state->squads[side].add(100 * (side + 1) + k);
                if (!p) std::abort();
                // Base ratings follow the squad position: player 100 has 40 throughout, 101 has 41
                // and 210 has 50.
                std::memset(p->record.rating_block.base, 40 + k, 39);
                p->record.rating_block.key_ratings[0] = 32;
                p->record.rating_block.key_ratings[1] = 35;
                p->record.rating_block.key_ratings[2] = 36;
                std::memset(p->record.secondary, 50, 6);
            }
        state->squads[0].players[0].record.rating_block.skills[0] = {5, 1};
        // Player 100 holds skill 5 at level 1, so this adds 10 to rating 0; the extra below adds 6
        // to secondary value 2.
        g_skill_table.entries[5].levels[1][0] = 10;
        g_skill_table.entries[5].extras[2] = 6;
        LuaBinding::push_object(L, &g_match_state_class.descriptor, state.get());
        lua_setglobal(L, "state");
        LuaBinding::push_object(L, &g_match_stats_class.descriptor, stats);
        lua_setglobal(L, "stats");
        LuaBinding::push_object(L, &g_match_progress_class.descriptor, progress);
        lua_setglobal(L, "progress");
        LuaBinding::push_object(L, &g_team_source_class.descriptor, &store.source);
        lua_setglobal(L, "teams");
        LuaBinding::push_object(L, &g_service_registry_class.descriptor, services.get());
        lua_setglobal(L, "services");
        // Lua numbers the positional values from 1, so the explicit [0] and the four after it fill
        // indices 0 to 4.
        run("curves = KeyedCurveTable(); curves:set({[15] = {[0] = 0.7, 0.7, 0.7, 0.7, 0.7}})");
    }
    void TearDown() override {
        // The script side goes first, while the objects its globals refer to still exist.
        ScriptFixture::TearDown();
        g_skill_table = SkillTable();
        // free runs no destructor, so the statistics are reset before their memory goes.
        stats->reset();
        std::free(progress);
        std::free(stats);
    }
    // Has to run before the scripts apply conditions, as it writes the rules into the state they
    // read.
    void rules(uint8_t innings, uint8_t days, uint8_t per_day, uint16_t limit) {
        MatchRules& r = state->config.rules;
        r.wickets = 10;
        r.innings_per_side = innings;
        r.days = days;
        r.overs_per_day = per_day;
        r.over_limits[0] = {limit, limit};
        r.over_limits[1] = {0, 0};
    }
    // The result of find is used unchecked: the id must already be in that side's ratings. Sides
    // count from 0 here.
    float rate_a(int side, int32_t id) const {
        return player_ratings::find(stats->sides[side].player_ratings, id)->rc;
    }
};

TEST_F(MatchSetUp, LimitedOversMatchFromScripts) {
    rules(1, 1, 50, 50);
    run("f = Fixture(); f.use_own_team = true; f.own_team_first = true");
    run("Fixtures.pick_teams(services, teams, f)");
    EXPECT_EQ(number("f.first_team.id"), 12);
    EXPECT_EQ(number("f.second_team.id"), 70);
    run("u = UserProfile()");
    run("Fixtures.add_team_entry(state, 1, nil, 'Home side', 1, 'HOME', false)");
    // The trailing arguments are the two numbers and the count; nil leaves the second number
    // unset.
    run("Fixtures.add_team_entry(state, 2, u, 'Away side', 2, 'AWAY', true, 2.0, nil, 4)");
    EXPECT_EQ(state->team_table.count, 2);
    EXPECT_EQ(state->team_table.entries[1].index, 1);
    EXPECT_EQ(state->team_table.entries[1].count_c, 4);
    EXPECT_STREQ(state->team_table.entries[1].short_name, "AWAY");
    // u owns the second entry, on side 2, but has no identity, so its zero key matches the first
    // entry and gives side 1.
    EXPECT_EQ(number("Fixtures.team_side_of_user(state, u)"), 1) << "zero keys: the first entry";
    run("Fixtures.apply_conditions(state, stats, progress, true)");
    run("Fixtures.update_ratings(state, stats, progress, curves, nil, true)");
    const PlayerSkills* s = state->squads[0].find_skills(100);
    ASSERT_NE(s, nullptr);
    // 40 from the record plus 10 from skill 5. Player 210 below also reaches 50, but as an
    // unchanged base value.
    EXPECT_EQ(s->ratings[0], 50);
    EXPECT_EQ(s->ratings[32], 70);
    EXPECT_EQ(state->squads[0].find(100)->record.secondary[2], 56);
    EXPECT_EQ(state->squads[1].find_skills(210)->ratings[5], 50);
    EXPECT_FLOAT_EQ(rate_a(1, 210), team_rating_constants::kLongBandSecond) << "50 overs: the short band";

    // Once set up, unforced calls change nothing; forced ones rebuild the skills but add the
    // condition modifiers only once.
    progress->setup_flag = 1;
    // Doubling the bonus makes a rebuild visible: an unforced call must leave 50, a forced one
    // must change it.
    g_skill_table.entries[5].levels[1][0] = 20;
    run("Fixtures.update_ratings(state, stats, progress, curves, nil, false)");
    EXPECT_EQ(state->squads[0].find_skills(100)->ratings[0], 50);
    run("Fixtures.update_ratings(state, stats, progress, curves, nil, true)");
    // 40 + 20, not 50 + 20: the rebuild starts from the record, not from the previous result.
    EXPECT_EQ(state->squads[0].find_skills(100)->ratings[0], 60);
    // Adding the extra again would give 62.
    EXPECT_EQ(state->squads[0].find(100)->record.secondary[2], 56);
    EXPECT_NE(run_error("Fixtures.update_ratings(state, stats, progress, teams, nil, true)"), "");
}

TEST_F(MatchSetUp, TwoInningsMatchWithSeasonForm) {
    rules(2, 5, 90, 0);
    // The index expression comes to 2, and 255 is the highest value a byte holds.
    run("season = SeasonState(); season:set_form(101, 0 * 12 + 1 + 1, 255)");
    run("Fixtures.apply_conditions(state, stats, progress, false)");
    // Unforced, yet it builds the ratings, because setup_flag is still 0.
    run("Fixtures.update_ratings(state, stats, progress, curves, season, false)");
    EXPECT_FLOAT_EQ(rate_a(0, 101), team_rating_constants::kFormatStep) << "a test match: the long band";
    EXPECT_EQ(state->squads[0].find_skills(101)->ratings[0], 41 + 4) << "best form adds its bonus";
    EXPECT_EQ(state->squads[0].find_skills(102)->ratings[0], 42);
    run("f = Fixture(); f.requested_team_id = 70");
    run("Fixtures.pick_teams(services, teams, f)");
    // Sides count from 1 in the fixture: team 70 was asked for and lands on the second side.
    EXPECT_EQ(number("f.requested_side"), 2);
    EXPECT_EQ(number("f.second_team.id"), 70);
    // The season's scheduled match names the teams.
    LuaBinding::push_object(L, &g_team_record_class.descriptor, &store.teams[3]);  // 13
    lua_setglobal(L, "t13");
    LuaBinding::push_object(L, &g_team_record_class.descriptor, &store.teams[0]);  // 71
    lua_setglobal(L, "t71");
    // The order of adding sets the season indices: 13 becomes 0 and 71 becomes 1, so
    // SeasonMatch(1, 0) puts 71 first.
    run("season:add_team(t13); season:add_team(t71)");
    run("g = Fixture(); g.season = season; g.scheduled_match = SeasonMatch(1, 0)");
    EXPECT_EQ(number("g.scheduled_match.first_index"), 1);
    run("Fixtures.pick_teams(services, teams, g)");
    EXPECT_EQ(number("g.first_team.id"), 71);
    EXPECT_EQ(number("g.second_team.id"), 13);
    run("g.season = nil");
    EXPECT_TRUE(truth("g.season == nil"));
    EXPECT_NE(run_error("g.season = teams"), "");
    run("out = PlayerSkillsSource(); inn = PlayerSkillsSource(); lv = SkillLevel(); lv.skill = 5; lv.level = 1");
    // Script slots count from 1, so these fill skills[0] and skills[1].
    run("inn:set_skill(1, lv); inn:set_skill(2, lv)");
    run("Fixtures.compute_ratings(out, inn)");
    lua_getglobal(L, "out");
    const auto* out = static_cast<const PlayerSkillsSource*>(
        LuaBinding::to_native(L, &g_player_skills_source_class.descriptor, -1, nullptr));
    // The pointer stays valid after the pop because the global out still holds the object.
    lua_pop(L, 1);
    // Each pair contributes levels[1][0] = 10, so repeated skills add up instead of counting once.
    EXPECT_EQ(out->modifiers[0], 20) << "two pairs of trait 5 at level 1";
    EXPECT_EQ(out->skills[1].skill, 5);
    EXPECT_NE(run_error("Fixtures.compute_ratings(out, state)"), "");
}

}  // namespace
