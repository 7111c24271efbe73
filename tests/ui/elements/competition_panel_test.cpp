// The competition panel: the three fixtures from the last sequence number less two (16-bit),
// the current fixture, skipped fixtures without real teams, the texts, and a missing competition.
#include "ui/elements/competition_panel.h"

#include <gtest/gtest.h>

#include "game/ai/team_player_database_script.h"
#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"
#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

// The dates differ only in the day, so a date text in an expectation identifies its fixture. The
// status is in mixed case while the panel is expected to show it in capitals.
CompetitionFixture fixture(uint16_t sequence, uint16_t a, uint16_t b, uint8_t day = 1) {
    CompetitionFixture f;
    f.year = 2024;
    f.month = 3;
    f.day = day;
    f.sequence = sequence;
    f.team_a = a;
    f.team_b = b;
    f.status = "Won by 4 runs";
    return f;
}

// The pairings expected below read team ids 1 to 4 as Cobras, Bears, Dingoes and Apes, so
// fixture(1, 1, 2) appears as BEARS V COBRAS.
class CompetitionPanelTest : public WidgetFixture {
protected:
    // The texture and badge services go into the environment before the panel is built from it.
    // The text table supplies a lower-case "v", which the pairings show as "V".
    void SetUp() override {
        WidgetFixture::SetUp();
        const std::string texts = text_table_file({{"COMPETITION_VERSUS", "v"}});
        ASSERT_TRUE(TextTable::load_bytes(texts.data(), static_cast<int64_t>(texts.size()), false));
        fill_fixture_database(db_);
        env_.set(kEnvTextureService, &textures_);
        env_.set(kEnvBadgeRenderer, &badges_);
        panel_ = new UiCompetitionPanel(&env_);
        competition_.name = "Summer Cup";
        competition_.logo_shape = 42;
    }
    // The panel is released first, while the text table, the environment and the fake services it
    // was given still exist.
    void TearDown() override {
        panel_->release();
        TextTable::unload();
        WidgetFixture::TearDown();
    }
    // Reads only the first fixture_count slots, so one comparison checks the number, the order and
    // the wording of the shown fixtures.
    std::vector<std::string> pairings() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < panel_->fixture_count; ++i) out.push_back(panel_->fixtures[i].pairing);
        return out;
    }
    TeamPlayerDatabase db_;
    FakeTextures textures_;
    // Declared after textures_, so it is destroyed before the object it points to.
    FakeBadges badges_{&textures_};
    Competition competition_;
    UiCompetitionPanel* panel_ = nullptr;
};

TEST_F(CompetitionPanelTest, ThreeFixturesFromTheLastLessTwo) {
    // The last sequence is 5, so the window is 3, 4 and 5. The date range still spans the whole
    // list, from day 5 of sequence 1 to day 28 of sequence 5, although sequence 1 is not shown.
    competition_.fixtures = {fixture(1, 1, 2, 5), fixture(2, 2, 3), fixture(3, 3, 4), fixture(4, 0, 1),
                             fixture(5, 4, 1, 28)};
    // The featured team takes two steps: the profile names player 9, and the competition maps that
    // player to team 2, the Bears.
    db_.profile.user_player_id = 9;
    competition_.player_teams[9] = 2;
    panel_->populate(&db_, &competition_, nullptr);
    EXPECT_EQ(panel_->competition_name, "SUMMER CUP");
    EXPECT_EQ(panel_->date_range, "5 MARCH 2024 - 28 MARCH 2024");
    EXPECT_EQ(panel_->featured_team, "BEARS");
    // 3, 4 (team 0: skipped), 5; team b's name first.
    EXPECT_EQ(pairings(), (std::vector<std::string>{"APES V DINGOES", "COBRAS V APES"}));
    EXPECT_EQ(panel_->fixtures[1].date, "28 MARCH 24");
    EXPECT_EQ(panel_->fixtures[0].status, "WON BY 4 RUNS");
    EXPECT_NE(panel_->fixtures[0].logo_a, nullptr);
    EXPECT_EQ(badges_.calls.front().shape, 42);  // the competition's logo first

    // The value is an index into fixtures, not a sequence number. Index 0 holds sequence 1, which
    // moves the window from 3..5 to 1..3.
    competition_.current = 0;  // sequence 1 comes earlier than 5 - 2
    panel_->populate(&db_, &competition_, nullptr);
    EXPECT_EQ(pairings(), (std::vector<std::string>{"BEARS V COBRAS", "DINGOES V BEARS", "APES V DINGOES"}));
    // One competition logo and two team logos for three fixtures make 7. The first fill showed two
    // fixtures, so its five images would raise the count if they were still held.
    EXPECT_EQ(textures_.live(), 1 + 6);  // earlier images were released
}

TEST_F(CompetitionPanelTest, SequenceArithmeticWrapsAt16Bits) {
    // The last sequence is 1, and 1 - 2 in 16 bits is 0xFFFF, so the window runs 0xFFFF, 0, 1.
    // Without the wrap, the start would be -1, which no 16-bit sequence can equal. The 0xFFFF in
    // the second fixture is a team id, which counts as no team, like 0.
    competition_.fixtures = {fixture(0, 1, 2), fixture(1, 2, 0xFFFF)};
    panel_->populate(&db_, &competition_, nullptr);
    // From 0xFFFF: none there, 0 is shown, 1 has no real team b.
    EXPECT_EQ(pairings(), (std::vector<std::string>{"BEARS V COBRAS"}));
}

TEST_F(CompetitionPanelTest, MissingCompetitionOrTeamsLeaveItemsEmpty) {
    panel_->populate(&db_, nullptr, nullptr);
    EXPECT_EQ(panel_->fixture_count, 0);
    EXPECT_EQ(panel_->competition_name, "");
    // An unknown id differs from 0 and 0xFFFF: the fixture is still shown, with an empty name and
    // no logo for that side. Sequences 5 and 6 do not exist, so the window holds just this one.
    competition_.fixtures = {fixture(7, 600, 1)};  // team 600 is in no database
    panel_->populate(&db_, &competition_, nullptr);
    ASSERT_EQ(panel_->fixture_count, 1);
    EXPECT_EQ(panel_->fixtures[0].logo_a, nullptr);
    EXPECT_EQ(panel_->fixtures[0].pairing, "COBRAS V ");
    EXPECT_EQ(panel_->featured_team, "");
    // Nothing is drawn while the competition logo is not ready.
    ScissorStack scissor;
    panel_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(panel_->draw_list->elements.count, 0);
    textures_.make_ready();
    panel_->draw_content(&context_, &scissor, nullptr);
    EXPECT_GT(panel_->draw_list->elements.count, 0);
}

// The first fill sets the featured team through populate, so the later database fills can show
// that they leave it alone.
TEST_F(CompetitionPanelTest, DatabaseFillTakesEntry69AndKeepsTheFeaturedTeam) {
    competition_.fixtures = {fixture(1, 1, 2), fixture(2, 2, 3)};
    db_.profile.user_player_id = 9;
    competition_.player_teams[9] = 2;
    panel_->populate(&db_, &competition_, nullptr);
    ASSERT_EQ(panel_->featured_team, "BEARS");

    CompetitionDatabase cdb;
    fill_fixture_database(cdb);
    Competition cup;
    cup.name = "Winter Shield";
    cup.type = 59;
    cup.fixtures = {fixture(4, 3, 4, 9), fixture(5, 4, 1, 12)};
    cup.player_teams[9] = 3;  // would name another team
    cdb.profile.user_player_id = 9;
    cdb.competitions[CompetitionDatabase::kCompetitionEntry] = cup;
    // A second competition under a neighbouring key shows that the fill picks its entry by key and
    // not by position.
    cdb.competitions[70] = competition_;
    panel_->populate_from_database(&cdb, nullptr);
    EXPECT_EQ(panel_->competition_name, "WINTER SHIELD");
    EXPECT_EQ(panel_->date_range, "9 MARCH 2024 - 12 MARCH 2024");
    EXPECT_EQ(pairings(), (std::vector<std::string>{"APES V DINGOES", "COBRAS V APES"}));
    EXPECT_EQ(panel_->featured_team, "BEARS");  // left as the earlier fill set it

    // A competition of type 59 under way starts its date range at the current fixture; any
    // other type, or a fill not from the database, at the first fixture.
    Competition& held = cdb.competitions[CompetitionDatabase::kCompetitionEntry];
    // Index 1 is sequence 5 on day 12, so the range starts and ends on the same day.
    held.current = 1;
    panel_->populate_from_database(&cdb, nullptr);
    EXPECT_EQ(panel_->date_range, "12 MARCH 2024 - 12 MARCH 2024");
    held.type = 58;
    panel_->populate_from_database(&cdb, nullptr);
    EXPECT_EQ(panel_->date_range, "9 MARCH 2024 - 12 MARCH 2024");
    held.type = 59;
    // The copy keeps type 59 and current index 1, so only the way of filling differs from the case
    // that gave 12 March.
    Competition running = held;
    UiCompetitionPanel* other = new UiCompetitionPanel(&env_);
    other->populate(&cdb, &running, nullptr);
    EXPECT_EQ(other->date_range, "9 MARCH 2024 - 12 MARCH 2024");
    other->release();

    // A database without a competition under entry 69 empties the panel but the featured team.
    cdb.competitions.erase(CompetitionDatabase::kCompetitionEntry);
    panel_->populate_from_database(&cdb, nullptr);
    EXPECT_EQ(panel_->fixture_count, 0);
    EXPECT_EQ(panel_->competition_name, "");
    EXPECT_EQ(panel_->featured_team, "BEARS");
    panel_->populate_from_database(nullptr, nullptr);
    EXPECT_EQ(panel_->date_range, "");
    // Both emptying fills and the release of the other panel have given their images back, so none
    // is left.
    EXPECT_EQ(textures_.live(), 0);
}

TEST_F(CompetitionPanelTest, ScriptPopulates) {
    competition_.fixtures = {fixture(1, 1, 2)};
    LuaBinding::push_object(L, &g_team_player_database_class.descriptor, &db_);
    lua_setglobal(L, "db");
    LuaBinding::push_object(L, &g_competition_class.descriptor, &competition_);
    lua_setglobal(L, "cup");
    // From script the game state is the third argument, ahead of the final one passed as nil here.
    run("gs = GameState(); p = UiCompetitionPanel(env); p:populate(db, cup, gs, nil)");
    EXPECT_EQ(number("p.fixture_count"), 1);
    EXPECT_EQ(text("p.competition_name"), "SUMMER CUP");
    EXPECT_NE(run_error("p:populate(db, db)").find("Competition"), std::string::npos);

    CompetitionDatabase cdb;
    fill_fixture_database(cdb);
    competition_.fixtures = {fixture(1, 1, 2), fixture(2, 2, 3)};
    cdb.competitions[CompetitionDatabase::kCompetitionEntry] = competition_;
    LuaBinding::push_object(L, &g_competition_database_class.descriptor, &cdb);
    lua_setglobal(L, "cdb");
    run("q = UiCompetitionPanel(env); q:populate_from_database(cdb, gs, nil)");
    EXPECT_EQ(number("q.fixture_count"), 2);
    // A new panel has no earlier fill to keep a team from, and the database fill sets none.
    EXPECT_EQ(text("q.featured_team"), "");
    EXPECT_NE(run_error("q:populate_from_database(db, gs, nil)").find("CompetitionDatabase"), std::string::npos);
    // The game state is checked: another value raises the error naming its class.
    EXPECT_NE(run_error("q:populate_from_database(cdb, nil, nil)").find("GameState"), std::string::npos);
    EXPECT_NE(run_error("p:populate(db, cup, db, nil)").find("GameState"), std::string::npos);
    // Collects the script's panels while cdb is still in scope. Lua frees an object with a
    // finalizer only in a cycle after the one that ran it, hence two collections.
    run("p = nil; q = nil; gs = nil; collectgarbage(); collectgarbage()");
}

}  // namespace
