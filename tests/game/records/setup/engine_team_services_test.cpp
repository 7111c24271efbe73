// The engine's team service over a team database read from a team file: what a side's load
// leaves in its state, the teams a player belongs to, the sheet check, and a match set up from a
// record through the engine's save context, and the custom teams, players and companion records
// the team data takes from a saved career.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/ai/career_database.h"
#include "game/ai/teams/team_data_file.h"
#include "game/records/setup/engine_team_services.h"
#include "game/records/setup/match_setup.h"
#include "game/records/setup/side_team_resolution.h"

namespace {

// Teams 12 (players 1201-1212, the last a keeper) and 70 and 71 (the fallback teams); player
// 1212 has a first name longer than a card holds.
std::string team_file() {
    std::string s;
    for (int t : {12, 70, 71}) {
        s += "team " + std::to_string(t) + " Side " + std::to_string(t) + "\n";
        for (int i = 1; i <= 12; ++i)
            s += "player " + std::to_string(t * 100 + i) + " " + std::to_string(i == 12 ? 2 : 1) + " " +
                 (i == 12 ? std::string("Bartholomew-Alexander") : "P" + std::to_string(i)) + " Of " + std::to_string(t) + "\n";
        s += "lineup";
        for (int i = 1; i <= 11; ++i) s += " " + std::to_string(t * 100 + i);
        s += "\nroles " + std::to_string(t * 100 + 1) + " " + std::to_string(t * 100 + 11) + " 0 0\n";
    }
    return s;
}

class EngineTeams : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string text = team_file();
        std::string problem;
        ASSERT_TRUE(read_team_data(text.data(), text.size(), data.database, problem)) << problem;
        data.bind();
    }
    EngineTeamData data;
};

TEST_F(EngineTeams, LoadingATeamGivesTheSideItsSquadIdsAndPlayerRecords) {
    const TeamRecord* team = data.context.teams.find(12);
    ASSERT_NE(team, nullptr);
    SideTeamState out;
    data.service.load_team(out, *team, 0, 0, 12);
    data.service.load_players(out, *team, data.context.player_table, nullptr, PlayerLoadOptions{}, 1, 1);
    EXPECT_EQ(out.team_id, 12);
    EXPECT_EQ(out.second_team_id, 0);
    EXPECT_STREQ(out.info.name, "Side 12");
    ASSERT_EQ(out.squad.count, 12);
    EXPECT_EQ(out.squad.entries[11], 1212);
    const PlayerCardRecord* card = out.find_player_record(1203);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->local_player_id, 1203);
    EXPECT_STREQ(card->first_text, "P3");
    EXPECT_STREQ(card->second_text, "Of 12");
    const PlayerCardRecord* keeper = out.find_player_record(1212);
    ASSERT_NE(keeper, nullptr);
    EXPECT_STREQ(keeper->first_text, "Bartholomew-Alexand");  // cut to the card's 19 characters
    const SidePlayer* p = out.find_player(1212);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->primary_id, 1212);
    EXPECT_EQ(p->attributes[0], 2);
    EXPECT_EQ(out.compact_count(), 12);
    EXPECT_EQ(out.find_player(7001), nullptr);

    // A second load replaces the records of the first.
    const TeamRecord* other = data.context.teams.find(70);
    data.service.load_players(out, *other, nullptr, nullptr, PlayerLoadOptions{}, 1, 1);
    EXPECT_EQ(out.find_player(1201), nullptr);
    EXPECT_NE(out.find_player(7001), nullptr);
}

TEST_F(EngineTeams, APlayersTeamsComeFromCustomTeamsThenBuiltInOnes) {
    TeamRecord custom;
    custom.id0 = 5000;
    custom.squad.entries[custom.squad.count++] = 1205;
    TeamSource tables = data.context.teams;
    tables.custom = &custom;
    tables.custom_count = 1;
    std::vector<int32_t> teams{99};
    data.service.teams_of_player(tables, teams, 1205, 0);
    EXPECT_EQ(teams, (std::vector<int32_t>{99, 5000, 12}));  // appended
    teams.clear();
    data.service.teams_of_player(tables, teams, 4242, 0);
    EXPECT_TRUE(teams.empty());
    data.service.teams_of_player(tables, teams, 0, 0);
    EXPECT_TRUE(teams.empty());
    EXPECT_EQ(data.service.find_team_for_link(tables, 5000, 0), &custom);
    EXPECT_EQ(data.service.find_team_for_link(tables, 71, 0), data.context.teams.find_builtin(71));
}

TEST_F(EngineTeams, TheSheetCheckLeavesAWholeSheet) {
    TeamSheet sheet;
    for (int32_t id : {1201, 0, 1202, 1201, -1, 1203}) sheet.players[sheet.count++] = id;
    sheet.role_players[0] = 1202;
    sheet.role_players[1] = 9999;  // not on the sheet
    sheet.role_players[2] = 1203;
    data.service.check_sheet(sheet);
    ASSERT_EQ(sheet.count, 3);
    EXPECT_EQ(sheet.players[0], 1201);
    EXPECT_EQ(sheet.players[1], 1202);
    EXPECT_EQ(sheet.players[2], 1203);
    EXPECT_EQ(sheet.players[3], 0);
    EXPECT_EQ(sheet.role_players[0], 1202);
    EXPECT_EQ(sheet.role_players[1], 0);
    EXPECT_EQ(sheet.role_players[2], 1203);
    sheet.count = 40;  // a damaged count is held to the sheet's room
    data.service.check_sheet(sheet);
    EXPECT_LE(sheet.count, TeamSheet::kCapacity);

    data.service.give_role(sheet, 1202, 1201, 1);
    EXPECT_EQ(sheet.role_players[0], 1201);
}

TEST_F(EngineTeams, AMatchSetUpFromARecordHoldsItsTeamsPlayers) {
    EXPECT_EQ(data.context.graphics, &data.graphics);
    EXPECT_EQ(data.context.graphs.library, &data.graph_library);
    EXPECT_TRUE(data.context.players.is_builtin(7105));
    EXPECT_FALSE(data.context.players.is_builtin(7113));

    MatchRecord record;
    record.side1.team_id = 12;
    MatchState* state = new MatchState;
    ASSERT_TRUE(setup_match_state(record, *state, data.context));
    const SideTeamState& one = state->side_team_state(1);
    const SideTeamState& two = state->side_team_state(2);
    EXPECT_EQ(one.team_id, 12);
    EXPECT_EQ(one.sheet.count, 11);
    EXPECT_EQ(one.sheet.players[0], 1201);
    EXPECT_EQ(one.sheet.role_players[1], 1211);
    EXPECT_EQ(one.squad.count, 12);
    EXPECT_NE(one.find_player_record(1212), nullptr);
    EXPECT_EQ(two.team_id, 70);  // side 2 without a team plays the fallback team
    EXPECT_EQ(two.sheet.players[10], 7011);
    delete state;

    // A sheet of players of one team alone finds that team.
    MatchRecord by_players;
    for (int i = 1; i <= 11; ++i) by_players.side2.sheet.players[by_players.side2.sheet.count++] = 7100 + i;
    state = new MatchState;
    ASSERT_TRUE(setup_match_state(by_players, *state, data.context));
    EXPECT_EQ(state->side_team_state(2).team_id, 71);
    EXPECT_EQ(state->side_team_state(1).team_id, 71);  // side 1's fallback
    delete state;
}

// A career saved and read back: its team (squad: a built-in and a custom player, companion 77)
// is found as a custom team, and a match set up with it gives the side the companion record and
// the custom player's own card; records without an id are not taken, and a second career
// replaces what the first gave.
TEST_F(EngineTeams, ASavedCareersTeamsPlayersAndCompanionsAreTheCustomOnes) {
    auto career = std::make_unique<CareerDatabase>();
    TeamRecord team = *data.context.teams.find(12);
    team.id0 = 5001;
    team.id1 = 5002;
    team.companion_id = 77;
    team.squad.entries[1] = 20001;  // in place of 1202
    team.sheets.entries[0].players[1] = 20001;
    ASSERT_TRUE(career->add_team(team));
    TeamRecord unnamed = team;
    unnamed.id0 = 0;
    ASSERT_TRUE(career->add_team(unnamed));
    TeamCompanionRecord companion;
    companion.init();
    companion.id = 77;
    std::strcpy(companion.first_text, "Harbour Club");
    ASSERT_TRUE(career->add_companion(companion));
    PlayerCardRecord player;
    player.init();
    player.local_player_id = 20001;
    player.link.document_id = 880;
    std::strcpy(player.first_text, "Casey");
    ASSERT_TRUE(career->add_player(player));
    player.local_player_id = 0;
    ASSERT_TRUE(career->add_player(player));

    ByteBuffer saved;
    saved.init();
    ASSERT_TRUE(career->save(saved));
    auto back = std::make_unique<CareerDatabase>();
    ASSERT_TRUE(back->load_blob(RecordBlob{saved.data, static_cast<uint32_t>(saved.size)}));
    saved.release();
    data.take_career(*back);

    ASSERT_EQ(data.context.teams.custom_count, 1);
    EXPECT_EQ(data.context.teams.find(5002), data.context.teams.find(5001));
    EXPECT_EQ(data.database.find_team(5001), data.context.teams.find(5001));
    ASSERT_NE(data.context.companions.find(77), nullptr);
    EXPECT_STREQ(data.context.companions.find(77)->first_text, "Harbour Club");
    ASSERT_NE(data.context.players.find_by_document(880), nullptr);
    EXPECT_EQ(data.context.players.find_by_document(880)->local_player_id, 20001);
    EXPECT_EQ(data.context.players.custom_count, 1);

    MatchRecord record;
    record.side1.team_id = 5001;
    auto state = std::make_unique<MatchState>();
    ASSERT_TRUE(setup_match_state(record, *state, data.context));
    const SideTeamState& one = state->side_team_state(1);
    EXPECT_EQ(one.team_id, 5001);
    EXPECT_EQ(one.companion.id, 77);
    EXPECT_STREQ(one.companion.first_text, "Harbour Club");
    EXPECT_EQ(one.sheet.players[1], 20001);
    const PlayerCardRecord* card = one.find_player_record(20001);
    ASSERT_NE(card, nullptr);
    EXPECT_STREQ(card->first_text, "Casey");
    EXPECT_EQ(card->link.document_id, 880);
    ASSERT_NE(one.find_player_record(1201), nullptr);
    EXPECT_STREQ(one.find_player_record(1201)->first_text, "P1");

    // A career holding nothing leaves no custom records.
    data.take_career(CareerDatabase());
    EXPECT_EQ(data.context.teams.custom, nullptr);
    EXPECT_EQ(data.context.companions.find(77), nullptr);
    EXPECT_FALSE(data.context.players.has_custom);
}

// A blob that holds no layout table, or a table without the career, is refused and leaves the
// career as it was.
TEST(CareerLoad, ABlobWithoutACareerIsRefused) {
    auto career = std::make_unique<CareerDatabase>();
    TeamRecord team;
    team.id0 = 5001;
    ASSERT_TRUE(career->add_team(team));
    const uint8_t junk[16] = {'n', 'o', 't', ' ', 'a', ' ', 'c', 'a', 'r', 'e', 'e', 'r'};
    EXPECT_FALSE(career->load_blob(RecordBlob{junk, sizeof junk}));
    EXPECT_FALSE(career->load_blob(RecordBlob{junk, 0}));
    RecordDatabase other;
    other.init();
    bool existed = false;
    other.find_or_create_layout("SomethingElse", &existed);
    ByteBuffer table;
    table.init();
    ASSERT_TRUE(table.reserve(other.serialized_size()));
    other.write_table(table, 0);
    EXPECT_FALSE(career->load_blob(RecordBlob{table.data, static_cast<uint32_t>(table.size)}));
    table.release();
    other.destroy();
    EXPECT_EQ(career->parts().teams.count, 1);
}

// Counts a damaged file carries are held to their lists' room in what the team data takes.
TEST(CareerLoad, DamagedListCountsAreHeldToTheirLists) {
    auto career = std::make_unique<CareerDatabase>();
    TeamRecord team;
    team.id0 = 5001;
    team.squad.count = 500;
    team.sheets.count = -3;
    team.sheets.entries[2].count = 99;
    team.choices.count = 11;
    team.info.entries.count = 8;
    ASSERT_TRUE(career->add_team(team));
    TeamCompanionRecord companion;
    companion.init();
    companion.id = 77;
    companion.first_bytes.count = 17;
    ASSERT_TRUE(career->add_companion(companion));
    PlayerCardRecord player;
    player.init();
    player.local_player_id = 20001;
    player.entry_count = 3;
    ASSERT_TRUE(career->add_player(player));
    std::vector<TeamRecord> teams;
    std::vector<TeamCompanionRecord> companions;
    std::vector<PlayerCardRecord> players;
    career->custom_records(teams, companions, players);
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0].squad.count, 35);
    EXPECT_EQ(teams[0].sheets.count, 0);
    EXPECT_EQ(teams[0].sheets.entries[2].count, 12);
    EXPECT_EQ(teams[0].choices.count, 10);
    EXPECT_EQ(teams[0].info.entries.count, 7);
    ASSERT_EQ(companions.size(), 1u);
    EXPECT_EQ(companions[0].first_bytes.count, 16);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].entry_count, 2);
}

}  // namespace
