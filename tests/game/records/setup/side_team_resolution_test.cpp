// Side team resolution: team lookups, candidate teams, fits to the squad, the fallback teams and
// the keeper repair, through the scripted team service.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/game/records/setup/team_fixture.h"

namespace {

// Fixture for the team lookups. A test changes a side of the record or a team of the world, then
// calls resolved, which runs resolve_side_team against a newly taken context and leaves the
// details in out for further checks.
struct Resolve : ::testing::Test {
    TeamWorld world;
    std::unique_ptr<MatchRecord> record = std::make_unique<MatchRecord>();
    std::unique_ptr<MatchState> state = std::make_unique<MatchState>();
    SideTeamState out;

    // The order of these calls is part of the fixture. Teams land in world.builtin at positions 0
    // to 5 as 71, 70, 178, 180, 10, 20, and tests reach team 10 as builtin[4] and team 20 as
    // builtin[5]. A team added in between would move them.
    void SetUp() override {
        // Built-in teams 71, 70, 178 and 180 (the fallbacks), 10 and 20 with distinct squads.
        world.add_range(71, 7100, 14);
        world.add_range(70, 7000, 14);
        world.add_range(178, 17800, 14);
        world.add_range(180, 18000, 14);
        world.add_range(10, 1000, 14);
        world.add_range(20, 2000, 14);
    }
    // Rebuilds the sheet from empty, so a side used by an earlier case keeps none of its players.
    // The list must fit the sheet, as nothing here checks its length.
    void set_side(MatchSide& s, int32_t id, int32_t second, std::vector<int32_t> players) {
        s.team_id = id;
        s.second_team_id = second;
        s.sheet.init();
        for (int32_t p : players) s.sheet.players[s.sheet.count++] = p;
    }
    // Gives the resolved team id, or -99 on failure, which no team here uses. The context is taken
    // anew because it holds raw pointers and counts that go stale when a test adds teams, and out
    // is cleared so nothing carries over from the previous call.
    int32_t resolved(uint8_t side) {
        SaveContext c = world.context();
        out.clear();
        return resolve_side_team(*record, side, *state, out, c) ? out.team_id : -99;
    }
};

TEST_F(Resolve, TeamTablesSearchCustomByEitherIdButNeverIdZeroAndIndexBelowThousand) {
    // This custom team can be reached through id1 only, since the next line sets its first id to
    // 0. It sits at custom[0], and the team with id 1500 follows at custom[1].
    world.add_range(500, 5000, 12, true).id1 = 42;
    world.custom.back().id0 = 0;  // a custom team whose first id is 0
    world.add_range(1500, 15000, 12, true);
    TeamRecord& builtin42 = world.add_range(42, 4200, 12);
    SaveContext c = world.context();
    // Id 42 now names two teams, the custom one by id1 and the built-in one by id0, so the result
    // shows which table is asked first.
    EXPECT_EQ(c.teams.find(42), &world.custom[0]) << "custom teams first, by id1";
    EXPECT_EQ(c.teams.find_builtin(42), &builtin42);
    // custom[0] has id0 0 and would match a plain comparison. The built-in side gives nothing
    // either, because index[0] is still -1.
    EXPECT_EQ(c.teams.find(0), nullptr) << "id 0 never searches the custom teams";
    EXPECT_EQ(c.teams.find(1500), &world.custom[1]);
    // The built-in lookup trusts the index and does not compare ids, so asking for 999 yields the
    // team at position 4, whose own id0 is 10.
    world.index[999] = 4;  // position 4 is team 10
    c = world.context();
    EXPECT_EQ(c.teams.find_builtin(999)->id0, 10);
    EXPECT_EQ(c.teams.find_builtin(1000), nullptr);
    // The table holds seven teams by now, six from SetUp plus team 42, so position 200 must be
    // refused rather than read past the end.
    world.index[998] = 200;  // beyond the table's count
    c = world.context();
    EXPECT_EQ(c.teams.find_builtin(998), nullptr);
    c.teams.custom = nullptr;
    EXPECT_EQ(c.teams.find(1500), nullptr) << "no custom list: only the built-in table";
}

// Walks the order of attempts: first id, second id, the one team shared by the side's players,
// then a fallback chosen by side number and setting_s2. A case moves on to the next attempt when
// the one before gives no usable team.
TEST_F(Resolve, TeamByIdThenSecondIdThenPlayersThenFallback) {
    struct Case {
        const char* what;
        uint8_t side;
        int32_t id, second;
        std::vector<int32_t> players;
        uint8_t setting12;
        int32_t expected;
    };
    world.add_range(30, 3000, 0);  // team 30 exists without line-ups
    // add_range always makes one line-up, even an empty one, so the count is set to 0 to get a
    // team that is found by id but has nothing to field.
    world.builtin.back().sheets.count = 0;
    world.service.memberships[1001].push_back(20);  // player 1001 also plays for team 20
    // Player 1001 belongs to teams 10 and 20, so alone he leaves two candidates and the side falls
    // back to 71. Adding 1002, who is in team 10 only, cuts the candidates to 10. In the last case
    // team 30 is found but skipped, and player 2003 leads to team 20.
    const std::vector<Case> cases = {
        {"by id", 1, 10, 0, {}, 2, 10},
        {"by second id", 2, 999, 20, {}, 2, 20},
        {"by players of one team", 1, 0, 0, {1002, 1003, 1004}, 2, 10},
        {"shared players fall back (side 1)", 1, 0, 0, {1001}, 2, 71},
        {"a later player narrows the candidates", 1, 0, 0, {1001, 1002}, 2, 10},
        {"shared players fall back, setting12 1", 1, 0, 0, {1001}, 1, 178},
        {"side 2 falls back", 2, 0, 0, {}, 2, 70},
        {"side 2 falls back, setting12 1", 2, 0, 0, {}, 1, 180},
        {"a team without line-ups is passed over", 1, 30, 0, {2003}, 2, 20},
    };
    for (const Case& c : cases) {
        // With value 2 the fallbacks are 71 for side 1 and 70 for side 2; with value 1 they are
        // 178 and 180.
        record->setup.config.setting_s2 = c.setting12;
        set_side(c.side == 1 ? record->side1 : record->side2, c.id, c.second, c.players);
        EXPECT_EQ(resolved(c.side), c.expected) << c.what;
    }
    // The fake overwrites this flag at each player load, so it speaks for the latest load and not
    // for all the cases.
    EXPECT_TRUE(world.service.options_clear) << "players load with a cleared option block and bytes 1, 1";
}

TEST_F(Resolve, NoTeamEvenByFallbackFailsAndLeavesTheStateEmpty) {
    // Team 71 stays in the table, but without an index entry it cannot be found by id, which
    // leaves side 1 with no fallback.
    world.index[71] = -1;
    // A leftover id is planted, and resolve_side_team is called directly instead of through
    // resolved, which would clear it. The 0 checked below therefore comes from the failing call
    // itself.
    out.team_id = 5;
    set_side(record->side1, 0, 0, {});
    SaveContext c = world.context();
    EXPECT_FALSE(resolve_side_team(*record, 1, *state, out, c));
    EXPECT_EQ(out.team_id, 0);
    EXPECT_EQ(out.sheet.count, 0);
}

TEST_F(Resolve, LineupIndexIsClampedToTheLineupsHeld) {
    TeamRecord& t = world.builtin[4];  // team 10
    t.sheets.count = 3;
    // Each line-up holds a single, different player, so the first player of the result tells which
    // line-up was taken.
    for (int32_t i = 0; i < 3; ++i) TeamWorld::set_sheet(t.sheets.entries[i], {100 + i});
    record->setup.config.rules.format = 1;
    set_side(record->side1, 10, 0, {});
    // With three line-ups the valid positions are 0 to 2: index 5 is cut to 2 and gives player
    // 102, index -1 is raised to 0 and gives 100, and 1 is used as it is.
    for (auto [index, player] : std::vector<std::pair<int8_t, int32_t>>{{5, 102}, {-1, 100}, {1, 101}}) {
        t.format_sheet[1] = index;
        resolved(1);
        // The unary plus turns the int8_t into an int, so a failure prints a number and not a
        // character.
        EXPECT_EQ(out.sheet.players[0], player) << "index " << +index;
    }
    t.sheets.count = 0;
    // With no line-ups there is nothing to clamp to, so callers must be ready for null.
    EXPECT_EQ(lineup_for_format(t, 1), nullptr);
}

TEST_F(Resolve, OwnSheetAllInSquadIsKeptElseTheTeamLineup) {
    // Team 10's squad is 1000..1013 and its line-up 1000..1011.
    std::vector<int32_t> own = TeamWorld::ids(1002, 11);  // 1002..1012, all in the squad
    // The own sheet has 11 players and the team's line-up 12, so the count as well as the first
    // player shows which of the two was used.
    set_side(record->side1, 10, 0, own);
    resolved(1);
    EXPECT_EQ(out.sheet.count, 11);
    EXPECT_EQ(out.sheet.players[0], 1002) << "the side's own sheet";
    // Player 1005 gives way to an outsider. Though the squad has spare players, the sheet is not
    // patched here: one player from outside the squad drops the whole own sheet in favour of the
    // line-up.
    own[3] = 9999;  // not in the squad; 1000 could replace him
    set_side(record->side1, 10, 0, own);
    resolved(1);
    EXPECT_EQ(out.sheet.count, 12);
    EXPECT_EQ(out.sheet.players[0], 1000) << "the team's line-up for the format";
}

TEST_F(Resolve, TheTeamsCompanionRecordIsCopiedInAndReleasedWithTheState) {
    std::vector<TeamCompanionRecord> companions(2);
    for (TeamCompanionRecord& c : companions) c.init();
    companions[0].id = 5;
    std::strcpy(companions[0].first_text, "Lions");
    companions[0].first_bytes.count = 3;
    companions[0].second_bytes.count = 2;
    companions[1].id = 9;
    std::strcpy(companions[1].first_text, "Other");
    world.builtin[4].companion_id = 5;  // team 10
    world.builtin[5].companion_id = 6;  // team 20: not in the table
    set_side(record->side1, 10, 0, {});
    set_side(record->side2, 20, 0, {});
    SaveContext c = world.context();
    // The world's context does not set the companion table, so it is attached by hand. It points
    // into the local vector, which has to outlive the calls below.
    c.companions = {companions.data(), 2};
    ASSERT_TRUE(resolve_side_team(*record, 1, *state, out, c));
    EXPECT_STREQ(out.companion.first_text, "Lions");
    EXPECT_EQ(out.companion.first_bytes.count, 3);
    SideTeamState copy;
    // The copy is taken before the release, while the source still holds its byte lists.
    copy.assign(out);
    EXPECT_STREQ(copy.companion.first_text, "Lions");
    out.release();
    EXPECT_EQ(out.companion.first_bytes.count, 0);
    EXPECT_EQ(out.companion.second_bytes.count, 0);
    EXPECT_STREQ(out.companion.first_text, "Lions") << "a release empties only the byte lists";

    // After the release the state still carries the text "Lions", so it is cleared before side 2
    // is resolved into it.
    out.clear();
    ASSERT_TRUE(resolve_side_team(*record, 2, *state, out, c));
    EXPECT_EQ(out.companion.id, 0) << "a companion id the table lacks leaves the record empty";
    EXPECT_EQ(out.companion.first_text[0], 0);
    EXPECT_EQ(c.companions.find(0), nullptr);
}

TEST(SidePlayerRecords, HoldThirtyFiveByIdAndEmptyTheirListsWhenCleared) {
    auto side = std::make_unique<SideTeamState>();
    EXPECT_EQ(side->player_records.capacity, 46);
    // Ids 100 to 134 are exactly 35 records, which fills the map to its limit although it has 46
    // slots.
    for (int32_t id = 100; id < 135; ++id) ASSERT_NE(side->add_player_record(id), nullptr) << id;
    EXPECT_EQ(side->add_player_record(135), nullptr) << "the map is at its limit of 35";
    EXPECT_EQ(side->add_player_record(-1), nullptr);
    // The map is full, but id 120 is already in it, so the call returns the existing record and
    // needs no free place.
    PlayerCardRecord* r = side->add_player_record(120);
    ASSERT_NE(r, nullptr) << "an id already held gives its record";
    r->entry_count = 2;
    r->entries[0].words[2] = r->entries[1].words[2] = 9;
    r->count_word = 4;
    r->trailing_number = 77;
    // The slot counts in these tests fit the limit times 4/3, cut to a whole number: 35 gives 46,
    // 36 gives 48 and 20 gives 26. A limit of 36 would thus need more than the 46 slots built in.
    EXPECT_FALSE(side->reserve_player_records(36)) << "36 needs 48 slots";
    EXPECT_FALSE(side->reserve_player_records(10)) << "below the count";
    EXPECT_EQ(side->find_player_record(120)->trailing_number, 77);

    auto copy = std::make_unique<SideTeamState>();
    // The copy is made before the source is cleared, so the later checks on it do not depend on
    // the source's records.
    copy->assign(*side);
    EXPECT_EQ(copy->find_player_record(120)->trailing_number, 77) << "records are copied whole";

    side->clear_player_records();
    EXPECT_EQ(side->find_player_record(120), nullptr);
    // r was obtained before the clear and still points at the same storage. The checks through it
    // show that the record itself is emptied, not just its key dropped.
    EXPECT_EQ(r->entry_count, 0);
    EXPECT_EQ(r->entries[0].words[2], 0);
    EXPECT_EQ(r->entries[1].words[2], 0);
    EXPECT_EQ(r->count_word, 0);
    // The refusal of 10 above came from the 35 records then held. With the map emptied, a smaller
    // limit is accepted and the slots shrink to 26.
    EXPECT_TRUE(side->reserve_player_records(20));
    EXPECT_EQ(side->player_records.capacity, 26);

    copy->release();
    EXPECT_EQ(copy->player_records.capacity, 0) << "a released state has no slots";
    EXPECT_EQ(copy->find_player_record(120), nullptr);
}

TEST(SideCompactRecords, KeyedByTheNamingIdUpToThirtyFiveAndEmptyAfterRelease) {
    auto side = std::make_unique<SideTeamState>();
    EXPECT_EQ(side->compact_records.capacity, 46);
    EXPECT_EQ(side->add_player(0, 0), nullptr) << "a player without an id";
    SidePlayer* p = side->add_player(0, 5001);
    ASSERT_NE(p, nullptr);
    // Marks the record, so that the later add with the same id can be seen to reset it: the
    // attribute is 0 again while the count stays 1.
    p->attributes[0] = 9;
    EXPECT_EQ(side->find_player(5001), p) << "named by the secondary id when the primary is 0";
    EXPECT_EQ(side->find_player(0), nullptr);
    ASSERT_NE(side->add_player(0, 5001), nullptr);
    EXPECT_EQ(side->compact_count(), 1) << "an id already held is refilled, not added";
    EXPECT_EQ(side->find_player(5001)->attributes[0], 0);
    // These 34 ids and 5001 make 35. They all share secondary id 7 without colliding, because a
    // nonzero primary id is the key.
    for (int32_t id = 100; id < 134; ++id) ASSERT_NE(side->add_player(id, 7), nullptr) << id;
    EXPECT_EQ(side->add_player(134, 7), nullptr) << "the map is at its limit of 35";
    EXPECT_EQ(side->find_player(133)->secondary_id, 7);
    EXPECT_FALSE(side->reserve_compact_records(36)) << "36 needs 48 slots";

    auto copy = std::make_unique<SideTeamState>();
    copy->assign(*side);
    EXPECT_EQ(copy->compact_count(), 35);
    EXPECT_NE(copy->find_player(120), nullptr);
    side->clear_compact_records();
    EXPECT_EQ(side->find_player(120), nullptr);
    EXPECT_EQ(side->compact_records.capacity, 46) << "a clear keeps the slots";
    EXPECT_TRUE(side->reserve_compact_records(20));
    EXPECT_EQ(side->compact_records.capacity, 26);
    copy->release();
    EXPECT_EQ(copy->compact_records.capacity, 0);
    EXPECT_EQ(copy->compact_records.limit, 0);
    // Release takes both the slots and the limit to 0, so an add is refused instead of building
    // the map again.
    EXPECT_EQ(copy->add_player(120, 0), nullptr) << "a released state is built again before use";
}

TEST(FitToSquad, FailsOnShortSheetsAndReplacesMissingPlayersWithRoles) {
    SideTeamState state;
    for (int32_t id : TeamWorld::ids(1, 13)) state.squad.entries[state.squad.count++] = id;
    TeamSheet ten;
    // Ten players are too few to be fitted. The call fails before any replacement, so the outsider
    // 99 is still there although the squad has spare players.
    TeamWorld::set_sheet(ten, {1, 2, 3, 4, 5, 6, 7, 8, 9, 99});
    EXPECT_FALSE(fit_to_squad(ten, state));
    EXPECT_EQ(ten.players[9], 99) << "unchanged";

    TeamSheet sheet;
    TeamWorld::set_sheet(sheet, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 77});
    // Two roles point at the player about to be replaced, so both have to follow the replacement.
    // Otherwise they would name someone no longer on the sheet.
    sheet.role_players[1] = 77;
    sheet.role_players[3] = 77;
    EXPECT_TRUE(fit_to_squad(sheet, state));
    EXPECT_EQ(sheet.players[10], 11) << "the first squad player not on the sheet";
    EXPECT_EQ(sheet.role_players[1], 11);
    EXPECT_EQ(sheet.role_players[3], 11);

    TeamSheet two_missing;
    TeamWorld::set_sheet(two_missing, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 88, 89});
    // Players 1 to 10 are on the sheet, so 11 is the only spare. He replaces 88, nobody is left
    // for 89, and the call fails. The sheet is edited in place, so a caller that needs the
    // original after a failure must keep a copy.
    state.squad.count = 11;  // 1..11: one replacement for two missing players
    EXPECT_FALSE(fit_to_squad(two_missing, state));
    EXPECT_EQ(two_missing.players[10], 11) << "replacements made before the failure stay";
    EXPECT_EQ(two_missing.players[11], 89);
}

TEST(CandidateTeams, IntersectsThePlayersTeamsAndEmptiesTheSheet) {
    TeamWorld w;
    w.service.memberships = {{1, {5, 0, 6, 7}}, {2, {7, 6}}, {3, {6, 9}}, {4, {8}}};
    SaveContext c = w.context();
    TeamSheet s;
    TeamWorld::set_sheet(s, {1, 2});
    // The search starts from the last player's teams, {7, 6}, and keeps those that player 1 also
    // has. Both survive, in the last player's order and not in that of player 1.
    EXPECT_EQ(find_candidate_teams(c.teams, w.service, s), (std::vector<int32_t>{7, 6})) << "built from the last";
    // The search uses up the sheet it is given, which is why it is filled again before each call.
    EXPECT_EQ(s.count, 0);
    // Starting from player 3's {6, 9}, player 2 removes 9 and player 1 keeps 6.
    TeamWorld::set_sheet(s, {1, 2, 3});
    EXPECT_EQ(find_candidate_teams(c.teams, w.service, s), (std::vector<int32_t>{6}));
    TeamWorld::set_sheet(s, {1, 4, 2});
    EXPECT_TRUE(find_candidate_teams(c.teams, w.service, s).empty());
    // No players means no candidates, not every team.
    TeamWorld::set_sheet(s, {});
    EXPECT_TRUE(find_candidate_teams(c.teams, w.service, s).empty());
}

TEST_F(Resolve, KeeperRoleMovesToTheFirstPlayerWhoDidNotBowl) {
    // Side 1 names a sheet that cannot fit team 10's squad: its line-up is used, and the keeper
    // (line-up position 2) bowled in the innings side 2 batted in.
    world.builtin[4].sheets.entries[0].role_players[1] = 1002;
    // Three players are too few to fit, so the line-up 1000 to 1011 is used, with 1002 holding
    // role 1.
    set_side(record->side1, 10, 0, {1, 2, 3});
    record->innings[0].batting_side = 1;  // side 1 batted: not the one
    record->innings[1].batting_side = 2;
    // Entries that are not set below hold -1, so they count for no position.
    for (int32_t& p : record->innings[1].bowling_order) p = -1;
    record->innings[1].bowling_order[0] = 0;
    record->innings[1].bowling_order[1] = 2;
    record->innings[1].bowling_order[2] = 12;  // no position: skipped
    // Position 1 comes after the skipped entry on purpose. A scan that stopped at 12 would think
    // position 1 had not bowled and would pick 1001 instead of 1003.
    record->innings[1].bowling_order[3] = 1;
    resolved(1);
    // An assert and not an expect, because the next lines read the first call and must not run on
    // an empty list.
    ASSERT_EQ(world.service.role_calls.size(), 1u);
    EXPECT_EQ(world.service.role_calls[0].holder, 1002);
    EXPECT_EQ(world.service.role_calls[0].new_player, 1003) << "positions 0, 1 and 2 bowled";
    EXPECT_EQ(out.sheet.role_players[1], 1003);
}

TEST_F(Resolve, UnsetSidesTakeTheirPlayersTeamAndSheetsComeBackFromTheState) {
    world.builtin[4].id1 = 0;
    world.builtin[4].choices.count = 2;
    // Both players belong to team 10 alone, so the side's team can be derived from them.
    set_side(record->side1, 0, 0, {1003, 1004});
    record->side1.entry_choice = 3;
    set_side(record->side2, 20, 0, {1});
    resolve_unset_sides(*record, world.context().teams, world.service);
    EXPECT_EQ(record->side1.team_id, 10);
    EXPECT_EQ(record->side1.second_team_id, 10) << "id1 0 gives id0";
    EXPECT_EQ(record->side1.sheet.count, 12) << "the team's first line-up";
    EXPECT_EQ(record->side1.entry_choice, 0) << "a choice above the count resets";
    EXPECT_EQ(record->side2.sheet.count, 1) << "a side with a team is left";

    // Block 1 of the state is the source for side 2. The flag set on the next line must not travel
    // with the players: it reads 0 in the record afterwards.
    TeamWorld::set_sheet(state->side_blocks[1].team.sheet, {55, 56});
    state->side_blocks[1].team.sheet.flag_b = 1;
    take_side_sheet(*record, *state, 0, 4);
    EXPECT_EQ(record->side2.sheet.players[1], 56) << "side 0 writes side 2";
    EXPECT_EQ(record->side2.sheet.flag_b, 0);
    EXPECT_EQ(record->side2.entry_choice, 4);
}

}  // namespace
