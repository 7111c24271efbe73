/*
 * Exercises the team filter on three fronts: matching against a team database, matching against
 * squads, and use from C++ and from scripts. Each criterion is a value paired with a presence
 * flag, so a criterion of 0 or false still takes part once present. The database tests pass teams,
 * records, an id map and a rule object straight to the matcher, with null for what a case does
 * without. The remaining tests cover copying between filters and how scripts see absent criteria
 * as nil.
 */
#include "ui/elements/team_filter.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"
#include "tests/ui/elements/team_fixture.h"

namespace {

// Gives one fixed answer and keeps the arguments of the latest call, so a test can check both the
// verdict and what the matcher handed over.
class AlwaysRule : public TeamRuleCheck {
public:
    explicit AlwaysRule(bool answer) : answer_(answer) {}
    bool check(int32_t value, int32_t entry) override {
        last_value = value;
        last_entry = entry;
        return answer_;
    }
    // Starts at -1, which differs from the 9 and 71 expected later, so those checks can pass only
    // after a call.
    int32_t last_value = -1, last_entry = -1;

private:
    bool answer_;
};

TEST(TeamFilterDatabaseTest, CriteriaActOnPresence) {
    const TeamRecord team = make_team(10, 0, "Tigers", 3);
    const TeamRecord alt_team = make_team(11, 44, "Lions", 3);
    // Each record is an entry number followed by a store key: 70 belongs to key 10 and 71 to key
    // 44.
    const std::vector<TeamStoreRecord> records = {{70, 10}, {71, 44}};
    const std::map<int32_t, int32_t> listed = {{44, 1}};
    AlwaysRule yes(true), no(false);

    TeamFilter f;
    EXPECT_TRUE(team_filter_matches_in_database(team, f, nullptr, records, nullptr, nullptr));
    // listed_only set to false still asks the id map: only presence counts.
    f.listed_only = {0, 1};
    EXPECT_FALSE(team_filter_matches_in_database(team, f, nullptr, records, &listed, nullptr));
    // The alternate id is the store key of a team that has one.
    EXPECT_TRUE(team_filter_matches_in_database(alt_team, f, nullptr, records, &listed, nullptr));

    TeamFilter region;
    region.region = {3, 1};
    EXPECT_TRUE(team_filter_matches_in_database(team, region, nullptr, records, nullptr, nullptr));
    region.region = {4, 1};
    EXPECT_FALSE(team_filter_matches_in_database(team, region, nullptr, records, nullptr, nullptr));

    // With rule_value present, the rule object's answer decides the match, and a null rule object
    // fails the team.
    TeamFilter rule;
    rule.rule_value = {9, 1};
    EXPECT_TRUE(team_filter_matches_in_database(alt_team, rule, nullptr, records, nullptr, &yes));
    EXPECT_EQ(yes.last_value, 9);
    EXPECT_EQ(yes.last_entry, 71);  // the entry number of the record found for the key
    EXPECT_FALSE(team_filter_matches_in_database(alt_team, rule, nullptr, records, nullptr, &no));
    EXPECT_FALSE(team_filter_matches_in_database(alt_team, rule, nullptr, records, nullptr, nullptr));
}

TEST(TeamFilterDatabaseTest, TeamWithoutIdsOrRecordFails) {
    const TeamFilter f;
    // The record's key is 0, the same as an unset id. Neither team may match through it: the first
    // has both ids 0, the second has id 12 and alternate id 0.
    const std::vector<TeamStoreRecord> zero_key = {{1, 0}};
    EXPECT_FALSE(team_filter_matches_in_database(make_team(0, 0, "None"), f, nullptr, zero_key, nullptr, nullptr));
    EXPECT_FALSE(team_filter_matches_in_database(make_team(12, 0, "Unrecorded"), f, nullptr, zero_key, nullptr, nullptr));
    TeamFilter off;
    off.enabled = 0;  // the main test must pass as well
    // Key 12 has a record here, so the disabled filter is what makes the match fail.
    const std::vector<TeamStoreRecord> found = {{1, 12}};
    EXPECT_FALSE(team_filter_matches_in_database(make_team(12, 0, "T"), off, nullptr, found, nullptr, nullptr));
}

TEST(TeamFilterSquadTest, LineupsCategoryKindGroup) {
    // Category 2 lists ids 20 and 99, group 5 lists only 21; group 6 is left undefined for the
    // unknown group case.
    TeamSquads squads;
    squads.category_ids[2] = {20, 99};
    squads.group_members[5] = {21};
    struct Case {
        const char* what;
        TeamRecord team;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*setup)(TeamFilter&);
        bool expected;
    };
    // The trailing make_team numbers are region, kind, line-up count and players per line-up. So
    // 0, 0, 2, 11 gives two line-ups of 11, which fail as incomplete, while two of 12 pass.
    const Case cases[] = {
        {"no criteria", make_team(20, 0, "A"), [](TeamFilter&) {}, true},
        {"lineups present false, none held", make_team(20, 0, "A", 0, 0, 0, 0),
         [](TeamFilter& f) { f.complete_lineups_only = {0, 1}; }, false},
        {"a line-up of 11", make_team(20, 0, "A", 0, 0, 2, 11), [](TeamFilter& f) { f.complete_lineups_only = {1, 1}; },
         false},
        {"two line-ups of 12", make_team(20, 0, "A", 0, 0, 2, 12),
         [](TeamFilter& f) { f.complete_lineups_only = {1, 1}; }, true},
        {"category by id", make_team(20, 0, "A"), [](TeamFilter& f) { f.category = {2, 1}; }, true},
        {"category by alternate id", make_team(30, 99, "B"), [](TeamFilter& f) { f.category = {2, 1}; }, true},
        {"category missing", make_team(31, 0, "C"), [](TeamFilter& f) { f.category = {2, 1}; }, false},
        {"kind equal", make_team(20, 0, "A", 0, 4), [](TeamFilter& f) { f.kind = {4, 1}; }, true},
        {"kind differs", make_team(20, 0, "A", 0, 3), [](TeamFilter& f) { f.kind = {4, 1}; }, false},
        {"group member", make_team(21, 0, "D"), [](TeamFilter& f) { f.group = {5, 1}; }, true},
        {"not a group member", make_team(20, 0, "A"), [](TeamFilter& f) { f.group = {5, 1}; }, false},
        {"unknown group", make_team(21, 0, "D"), [](TeamFilter& f) { f.group = {6, 1}; }, false},
        {"region differs", make_team(20, 0, "A", 1), [](TeamFilter& f) { f.region = {2, 1}; }, false},
    };
    for (const Case& c : cases) {
        TeamFilter f;
        c.setup(f);
        // Streams the case's label so that a failure names its row.
        EXPECT_EQ(team_filter_matches_in_squads(c.team, f, squads), c.expected) << c.what;
    }
}

// Copying replaces the criteria, including clearing those the source lacks, but the target keeps
// its own id list pointer and enabled flag.
TEST(TeamFilterTest, SetKeepsIdListAndEnabled) {
    TeamIdList mine, theirs;
    TeamFilter a, b;
    a.id_list = &mine;
    a.id_list_present = 1;
    a.enabled = 0;
    a.group = {8, 1};
    b.id_list = &theirs;
    b.id_list_present = 1;
    b.enabled = 1;
    b.small_value = {300, 1};
    b.listed_only = {0, 1};
    a.set(b);
    EXPECT_EQ(a.id_list, &mine);
    EXPECT_EQ(a.enabled, 0);
    EXPECT_EQ(a.small_value.value, 300);
    EXPECT_EQ(a.listed_only.present, 1);
    EXPECT_EQ(a.group.present, 0);  // absent in the source: cleared
}

class TeamFilterScriptTest : public ScriptFixture {};

TEST_F(TeamFilterScriptTest, OptionalMembersReadNilWhenAbsent) {
    run("f = TeamFilter()");
    EXPECT_TRUE(truth("f.group == nil and f.listed_only == nil and f.id_list == nil and f.enabled == true"));
    run("f.group = 0; f.listed_only = false; f.small_value = 1");
    // 65537 would wrap to 1 in sixteen bits, so the assignment has to raise an error naming the
    // range.
    EXPECT_NE(run_error("f.small_value = 65537").find("small_value: integer from 0 to 65535 expected, got 65537"), std::string::npos);
    EXPECT_TRUE(truth("f.group == 0 and f.listed_only == false"));
    EXPECT_EQ(number("f.small_value"), 1);
    run("f.group = nil");
    EXPECT_TRUE(truth("f.group == nil"));
    run("ids = TeamIdList(); ids:add(3); f.id_list = ids");
    EXPECT_TRUE(truth("f.id_list:contains(3)"));
    // Here g starts with a kind that f lacks and is disabled while f is enabled: the kind is
    // cleared, listed_only arrives as false, and g stays disabled without taking f's id list.
    run("g = TeamFilter(); g.kind = 2; g.enabled = false; g:set(f)");
    EXPECT_TRUE(truth("g.kind == nil and g.group == nil and g.listed_only == false and g.enabled == false"));
    EXPECT_TRUE(truth("g.id_list == nil"));
    EXPECT_NE(run_error("f.group = 'x'").find("number"), std::string::npos);
}

}  // namespace
