// The team file's reader: whole files fill the database with teams, squads, line-ups, roles and
// players; a file with any bad statement is refused with its line and leaves the database alone.
#include <gtest/gtest.h>

#include <string>

#include "game/ai/team_player_database.h"
#include "game/ai/teams/team_data_file.h"

namespace {

// A team of n players with ids first, first + 1, ... and one line-up of its first eleven.
std::string team_text(int id, int first, int n, const std::string& extra = "") {
    std::string s = "team " + std::to_string(id) + " Team " + std::to_string(id) + "\n";
    // All players get role 1. The last name has two words, so the reader must take the rest of the
    // line as the name.
    for (int i = 0; i < n; ++i) s += "player " + std::to_string(first + i) + " 1 First" + std::to_string(i) + " Last Name\n";
    s += "lineup";
    // With fewer than eleven players the line-up lists them all, which keeps the line-up valid
    // when a test wants the squad size refused.
    for (int i = 0; i < 11 && i < n; ++i) s += " " + std::to_string(first + i);
    return s + "\n" + extra;
}

TEST(TeamDataFile, AWholeFileGivesTeamsSquadsLineUpsAndPlayers) {
    // Team 12 gets a twelfth player outside its first line-up, roles for that line-up, a second
    // line-up of two and the formats. Team 15 has a hand-written heading with odd spacing, so the
    // heading from team_text is cut off at its first line end.
    const std::string text = "# two teams\n\n" + team_text(12, 100, 12, "roles 100 106 110 0\nlineup 100 101\nformats 1 -1 0 1\n") +
                             "  team\t15   Valley  Rovers # a comment\n" + team_text(15, 200, 11).substr(team_text(15, 200, 11).find('\n') + 1);
    TeamPlayerDatabase db;
    std::string problem;
    ASSERT_TRUE(read_team_data(text.data(), text.size(), db, problem)) << problem;
    ASSERT_EQ(db.builtin_teams.size(), 2u);
    const TeamRecord* a = db.find_team(12);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->info.name, "Team 12");
    EXPECT_EQ(a->squad.count, 12);
    EXPECT_EQ(a->squad.entries[11], 111);
    ASSERT_EQ(a->sheets.count, 2);
    // The squad has 12 players and the line-up 11, so the two counts cannot be mixed up.
    EXPECT_EQ(a->sheets.entries[0].count, 11);
    EXPECT_EQ(a->sheets.entries[0].players[10], 110);
    // `roles` belongs to the line-up before it, which is why these values are in sheet 0 and not
    // in the later sheet 1.
    EXPECT_EQ(a->sheets.entries[0].role_players[0], 100);
    EXPECT_EQ(a->sheets.entries[0].role_players[1], 106);
    EXPECT_EQ(a->sheets.entries[0].role_players[2], 110);
    EXPECT_EQ(a->sheets.entries[0].role_players[3], 0);
    EXPECT_EQ(a->sheets.entries[1].count, 2);
    EXPECT_EQ(a->format_sheet[0], 1);
    EXPECT_EQ(a->format_sheet[1], -1);
    const TeamRecord* b = db.find_team(15);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->info.name, "Valley Rovers");  // words joined by single spaces, comment left out
    EXPECT_EQ(b->format_sheet[0], -1);            // no formats: every format plays the first line-up
    EXPECT_EQ(db.find_team(13), nullptr);
    // 12 players of the first team and 11 of the second.
    ASSERT_EQ(db.players.size(), 23u);
    const PlayerEntry* p = db.find_player(203);
    ASSERT_NE(p, nullptr);
    // Id 203 is the fourth player of team 15, numbered 3 from zero.
    EXPECT_STREQ(p->name, "First3 Last Name");
    EXPECT_EQ(p->role, 1);
    EXPECT_TRUE(db.team_has_player(15, 203));
    EXPECT_FALSE(db.team_has_player(12, 203));
}

// Each text is refused with the line and what is wrong, and the database keeps what it held.
TEST(TeamDataFile, ABadStatementRefusesTheWholeFile) {
    const std::string good = team_text(12, 100, 11);
    struct Case {
        std::string text;
        const char* problem;
    };
    const Case cases[] = {
        {"", "the file holds no team"},
        {"# only a comment\n", "the file holds no team"},
        {"player 1 1 A B\n", "line 1: 'player' before the first team"},
        {good + "bogus 1\n", "line 14: unknown statement 'bogus'"},
        {"team 0 Zero\n", "line 1: team id '0' is not a number from 1 to 999"},
        {"team 1000 Big\n", "line 1: team id '1000' is not a number from 1 to 999"},
        {"team 12x Bad\n", "line 1: team id '12x' is not a number"},
        {"team 12\n", "line 1: team 12 has no name"},
        {good + team_text(12, 300, 11), "line 14: team id 12 is given twice"},
        {team_text(12, 100, 10), "team 12 (line 1) has 10 players; a team needs at least 11"},
        {"team 12 T\nplayer 100 1 A B\n", "has 1 players"},
        {"team 12 T\nplayer 100 1 Alone\n", "line 2: player 100 needs a first and a last name"},
        {"team 12 T\nplayer 10000 1 A B\n", "line 2: player id '10000' is not a number from 1 to 9999"},
        {"team 12 T\nplayer 100 256 A B\n", "line 2: role '256' is not a number from 0 to 255"},
        {good + team_text(13, 100, 11), "line 15: player id 100 is given twice"},
        {team_text(12, 100, 36), "line 37: team 12 has more than 35 players"},
        {good + "lineup 100 999\n", "line 14: player 999 of the line-up is not in team 12"},
        {good + "lineup 100 100\n", "line 14: player 100 is twice in the line-up"},
        {good + "lineup\n", "line 14: a line-up lists 1 to 12 players"},
        {good + "lineup 100 101 102 103 104 105 106 107 108 109 110 100 101\n", "a line-up lists 1 to 12 players"},
        {good + "roles 100 0 0\n", "line 14: 'roles' names 4 players"},
        {good + "roles 100 0 0 555\n", "line 14: role player 555 is not in the line-up"},
        {good + "formats 0 0 0 0\nroles 100 0 0 0\n", "line 15: 'roles' follows no line-up"},
        {good + "formats 0 0 0\n", "line 14: 'formats' gives 4 line-up indices"},
        {good + "formats 0 0 0 8\n", "line 14: line-up index '8' is not a number from -1 to 7"},
        {good + "formats 0 0 0 1\n", "team 12 (line 1) names line-up 1 of 1"},
        {"team 12 T\n", "team 12 (line 1) has 0 players"},
        {std::string("team 12 T\0x\n", 12), "zero byte"},
    };
    for (const Case& c : cases) {
        TeamPlayerDatabase db;
        TeamRecord kept;
        // Team 40 is in the database before the read and appears in none of the texts, so finding
        // it afterwards shows that the old content survived.
        kept.id0 = 40;
        db.add_builtin(kept);
        std::string problem;
        EXPECT_FALSE(read_team_data(c.text.data(), c.text.size(), db, problem)) << c.text;
        // A case may give just part of the message, so the text is searched for rather than
        // compared whole.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << "got '" << problem << "' for:\n" << c.text;
        EXPECT_EQ(db.builtin_teams.size(), 1u);
        EXPECT_NE(db.find_team(40), nullptr);
        // Many cases begin with eleven good players. None of them may remain after a later line is
        // refused.
        EXPECT_TRUE(db.players.empty());
    }
}

TEST(TeamDataFile, MoreThanTheTableHoldsIsRefused) {
    std::string text;
    // Player ids start at t * 30 with 11 to a team, so 30 to 40, 60 to 70 and so on never overlap.
    // The highest is 257 * 30 + 10 = 7720, within the limit of 9999. That leaves the number of
    // teams as the one thing to refuse.
    for (int t = 1; t <= 257; ++t) text += team_text(t, t * 30, 11);
    TeamPlayerDatabase db;
    std::string problem;
    EXPECT_FALSE(read_team_data(text.data(), text.size(), db, problem));
    EXPECT_NE(problem.find("more than 256 teams"), std::string::npos) << problem;
    // One byte over the limit. The content is a single long comment, so the message has to come
    // from the size and not from a statement.
    const std::string big(static_cast<size_t>(kTeamDataMaxBytes) + 1, '#');
    EXPECT_FALSE(read_team_data(big.data(), big.size(), db, problem));
    EXPECT_NE(problem.find("larger than"), std::string::npos) << problem;
}

}  // namespace
