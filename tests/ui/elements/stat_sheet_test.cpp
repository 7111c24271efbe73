// The statistics sheet: aggregation over fixtures, the orderings and their tie rules, averages,
// the record rows, leaders, empty competitions, missing players and teams, and the cached drawing
// that waits for the team logos.
#include "ui/elements/stat_sheet.h"

#include "ui/elements/competition_panel.h"

#include <gtest/gtest.h>

#include "game/ai/team_player_database_script.h"
#include "platform/text/text_table.h"
#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

PlayerStatRecord stat(int32_t player, int32_t team, std::initializer_list<std::pair<int32_t, uint16_t>> values) {
    PlayerStatRecord r{};
    r.player_id = player;
    r.team_id = team;
    for (const auto& [index, value] : values) r.stats[index] = value;
    return r;
}

PlayerEntry player(int32_t id, const char* name) {
    PlayerEntry p;
    p.id = id;
    std::memcpy(p.name, name, std::strlen(name));
    return p;
}

// The map's home slot of a key by the probing rule, computed here on its own.
uint32_t home_slot(int32_t key, uint32_t capacity) {
    const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(key) ^ 0xDEADBEEFu);
    const int32_t q = x / 127773, r = x % 127773;
    return (16807u * static_cast<uint32_t>(r) - 2836u * static_cast<uint32_t>(q)) % capacity;
}

std::string text_of(const StatSheetCell& c) { return c.text ? c.text->c_str() : ""; }

class StatSheetTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        fill_fixture_database(db_);
        const char* names[] = {"Ann", "Bob", "Cat", "Dan", "Eve", "Fay"};
        for (int32_t i = 0; i < 6; ++i) db_.players.push_back(player(11 + i, names[i]));
        env_.set(kEnvTextureService, &textures_);
        env_.set(kEnvBadgeRenderer, &badges_);
        sheet_ = new UiStatSheet(&env_);
        sheet_->set_width(0.0f, 800.0f);
        sheet_->set_height(0.0f, 600.0f);
    }
    void TearDown() override {
        sheet_->release();
        EXPECT_EQ(textures_.live(), 0);  // every logo was released
        WidgetFixture::TearDown();
    }
    // Two fixtures: 11 scores over both, 13 bowls in both; 17 has no player entry and no team.
    void fill_competition() {
        CompetitionFixture a, b;
        a.sequence = 1;
        b.sequence = 2;
        a.player_stats = {stat(11, 1, {{0, 30}, {5, 1}}),
                          stat(12, 2, {{0, 80}, {11, 100}}),
                          stat(13, 3, {{0, 30}, {8, 3}, {7, 25}, {14, (3 << 10) | 25}, {11, 0x8000 | 100}}),
                          stat(14, 4, {{0, 20}, {8, 3}, {7, 10}, {14, (3 << 10) | 10}}),
                          stat(15, 1, {{0, 20}, {3, 6}}),
                          stat(17, 0, {{9, 1}})};
        b.player_stats = {stat(11, 1, {{0, 20}, {5, 1}}), stat(13, 3, {{8, 1}, {7, 5}, {14, (1 << 10) | 5}}),
                          stat(16, 2, {{0, 20}, {9, 2}})};
        competition_.fixtures = {a, b};
    }
    std::string cell(int32_t table, int32_t row, int32_t column) {
        const auto& r = sheet_->tables[table].rows[static_cast<size_t>(row)];
        return static_cast<size_t>(column) < r.size() ? text_of(r[static_cast<size_t>(column)]) : "<none>";
    }
    std::string keyed(const char* key) { return (*text_lookup(NameArg(key)))->c_str(); }

    TeamPlayerDatabase db_;
    FakeTextures textures_;
    FakeBadges badges_{&textures_};
    Competition competition_;
    UiStatSheet* sheet_ = nullptr;
};

TEST_F(StatSheetTest, TopTablesOrderAggregatedFigures) {
    fill_competition();
    sheet_->populate(&db_, &competition_, nullptr);
    ASSERT_EQ(sheet_->table_count, 4);
    const StatSheetTable& runs = sheet_->tables[0];
    ASSERT_EQ(runs.columns.size(), 5u);
    const float widths[5] = {0.06f, 0.2f, 0.34f, 0.2f, 0.2f};
    const int32_t aligns[5] = {1, 0, 0, 1, 1};
    for (size_t j = 0; j < 5; ++j) {
        EXPECT_FLOAT_EQ(runs.columns[j].width, widths[j]);
        EXPECT_EQ(runs.columns[j].alignment, aligns[j]);
    }
    EXPECT_EQ(runs.row_count, 5);
    // 80 (Bob, never out), 50 over two fixtures (Ann, out twice), 30, then two of the three 20s.
    EXPECT_EQ(cell(0, 0, 0), "1");
    EXPECT_EQ(cell(0, 0, 2), "BOB");
    EXPECT_EQ(cell(0, 0, 3), "80");
    EXPECT_EQ(cell(0, 0, 4), keyed("STAT_SHEET_NO_AVERAGE"));
    EXPECT_EQ(cell(0, 1, 2), "ANN");
    EXPECT_EQ(cell(0, 1, 4), "25.00");
    EXPECT_EQ(cell(0, 4, 0), "5");
    EXPECT_EQ(cell(0, 4, 3), "20");
    int32_t twenties = 0;
    for (int32_t r = 0; r < 5; ++r) twenties += cell(0, r, 3) == "20";
    EXPECT_EQ(twenties, 2);  // the third player with 20 does not enter
    // Wickets: Cat 4 for 30 (average 7.50), Dan 3 for 10; a player without wickets has no average.
    EXPECT_EQ(cell(1, 0, 2), "CAT");
    EXPECT_EQ(cell(1, 0, 3), "4");
    EXPECT_EQ(cell(1, 0, 4), "7.50");
    EXPECT_EQ(cell(1, 1, 4), "3.33");
    EXPECT_EQ(cell(1, 2, 3), "0");
    EXPECT_EQ(cell(1, 2, 4), keyed("STAT_SHEET_NO_AVERAGE"));
    EXPECT_EQ(sheet_->tables[2].columns.size(), 4u);
    EXPECT_FALSE(runs.columns[3].header == g_empty_name);
    EXPECT_TRUE(runs.columns[0].header == g_empty_name);
}

TEST_F(StatSheetTest, RecordRowsBreakTiesAndLeadersAreKept) {
    fill_competition();
    EXPECT_FALSE(sheet_->is_leader(13));  // never filled
    sheet_->populate(&db_, &competition_, nullptr);
    const StatSheetTable& records = sheet_->tables[3];
    ASSERT_EQ(records.row_count, 5);
    EXPECT_EQ(cell(3, 0, 0), keyed("STAT_SHEET_RECORD_BEST_INNINGS"));
    EXPECT_EQ(cell(3, 0, 2), "CAT");  // 100 not out beats Bob's 100
    EXPECT_EQ(cell(3, 0, 3), "100*");
    EXPECT_EQ(cell(3, 1, 2), "DAN");  // three wickets for 10 beat three for 25
    EXPECT_EQ(cell(3, 1, 3), "3/10");
    EXPECT_EQ(cell(3, 2, 2), "EVE");
    EXPECT_EQ(cell(3, 2, 3), "6");
    EXPECT_EQ(cell(3, 3, 2), "FAY");  // 2 beats the 1 of player 17
    EXPECT_EQ(cell(3, 4, 2), "CAT");
    EXPECT_EQ(cell(3, 4, 3), "4");
    // Leaders: the first rows of tables 1 to 3 and every record row, at most 8 over all fills.
    EXPECT_EQ(sheet_->leader_count, 8);
    for (int32_t id : {12, 13, 14, 15, 16}) EXPECT_TRUE(sheet_->is_leader(id)) << id;
    EXPECT_FALSE(sheet_->is_leader(11));
    sheet_->populate(&db_, &competition_, nullptr);
    EXPECT_EQ(sheet_->leader_count, 8);
}

TEST_F(StatSheetTest, EqualFiguresKeepTheMapsSlotOrder) {
    CompetitionFixture f;
    // Two records: the map holds 2 entries in 3 slots.
    const int32_t a = 11, b = 12;
    ASSERT_NE(home_slot(a, 3), home_slot(b, 3));
    f.player_stats = {stat(b, 2, {{0, 40}}), stat(a, 1, {{0, 40}})};
    competition_.fixtures = {f};
    sheet_->populate(&db_, &competition_, nullptr);
    const char* first = home_slot(a, 3) < home_slot(b, 3) ? "ANN" : "BOB";
    EXPECT_EQ(cell(0, 0, 2), first);
    EXPECT_EQ(sheet_->tables[0].row_count, 5);
    EXPECT_TRUE(sheet_->tables[0].rows[2].empty());
}

TEST_F(StatSheetTest, NoFixturesGiveFourTitledEmptyTables) {
    for (const Competition* c : {static_cast<const Competition*>(&competition_), static_cast<const Competition*>(nullptr)}) {
        sheet_->populate(&db_, c, nullptr);
        ASSERT_EQ(sheet_->table_count, 4);
        for (const StatSheetTable& t : sheet_->tables) {
            EXPECT_GT(t.title->length(), 0u);
            EXPECT_EQ(t.row_count, 5);
            for (const auto& row : t.rows) EXPECT_TRUE(row.empty());
        }
        EXPECT_EQ(sheet_->leader_count, 0);
    }
    EXPECT_TRUE(badges_.calls.empty());
}

TEST_F(StatSheetTest, MissingPlayersAndTeamsGiveEmptyCells) {
    CompetitionFixture f;
    f.player_stats = {stat(99, 600, {{0, 10}}), stat(11, 0, {{0, 5}}), stat(-1, 1, {{0, 500}})};
    competition_.fixtures = {f};
    sheet_->populate(&db_, &competition_, nullptr);
    const auto& row = sheet_->tables[0].rows[0];
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(cell(0, 0, 3), "10");  // the record of id -1 (the map's empty key) was skipped
    EXPECT_EQ(row[1].image, nullptr);
    EXPECT_EQ(cell(0, 0, 2), "");
    EXPECT_EQ(sheet_->tables[0].rows[1][1].image, nullptr);  // team id 0: no team
    EXPECT_EQ(cell(0, 1, 2), "ANN");
    EXPECT_TRUE(badges_.calls.empty());
}

TEST_F(StatSheetTest, DrawingWaitsForLogosThenReusesTheList) {
    fill_competition();
    sheet_->populate(&db_, &competition_, nullptr);
    ASSERT_FALSE(badges_.calls.empty());
    ScissorStack scissor;
    sheet_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(sheet_->cache_valid, 0);
    const int32_t waiting = sheet_->draw_list->elements.count;
    textures_.make_ready();
    sheet_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(sheet_->cache_valid, 1);
    const int32_t drawn = sheet_->draw_list->elements.count;
    EXPECT_GT(drawn, waiting);  // the later tables were drawn only now
    // Five row bands alternate 105 and 106 below each table's 106 band: 4 x 3 of each.
    int32_t even = 0, odd = 0;
    for (int32_t i = 0; i < drawn; ++i) {
        const int32_t s = element_style(*sheet_->draw_list, i);
        even += s == 105;
        odd += s == 106;
    }
    EXPECT_EQ(even, 12);
    EXPECT_EQ(odd, 12);
    sheet_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(sheet_->draw_list->elements.count, drawn);  // only flushed
    sheet_->populate(&db_, &competition_, nullptr);
    EXPECT_EQ(sheet_->cache_valid, 0);
}

TEST_F(StatSheetTest, DatabaseFillTakesEntry69AndAddsFewerLeaders) {
    fill_competition();
    CompetitionDatabase cdb;
    static_cast<TeamPlayerDatabase&>(cdb) = db_;
    cdb.competitions[CompetitionDatabase::kCompetitionEntry] = competition_;
    Competition other;
    other.fixtures = {competition_.fixtures[0]};
    other.fixtures[0].player_stats = {stat(16, 2, {{0, 900}})};
    cdb.competitions[68] = other;
    sheet_->populate_from_database(&cdb, nullptr);
    EXPECT_EQ(cell(0, 0, 2), "BOB");  // entry 69, not 68
    EXPECT_EQ(cell(3, 1, 3), "3/10");
    // Leaders: Bob (runs), Cat (wickets, while fewer than 2 are held), Cat (rating, fewer than 3),
    // then only the first record row (Cat's innings) while fewer than 4 are held.
    EXPECT_EQ(sheet_->leader_count, 4);
    EXPECT_EQ(sheet_->leaders[0], 12);
    EXPECT_EQ(sheet_->leaders[3], 13);
    for (int32_t id : {14, 15, 16}) EXPECT_FALSE(sheet_->is_leader(id)) << id;
    sheet_->populate_from_database(&cdb, nullptr);
    EXPECT_EQ(sheet_->leader_count, 4);  // every limit is reached
    // A plain fill after it adds its leaders up to the eight.
    sheet_->populate(&db_, &competition_, nullptr);
    EXPECT_EQ(sheet_->leader_count, 8);

    // No competition under entry 69, or no database: four titled empty tables.
    cdb.competitions.erase(CompetitionDatabase::kCompetitionEntry);
    for (const CompetitionDatabase* d : {static_cast<const CompetitionDatabase*>(&cdb),
                                         static_cast<const CompetitionDatabase*>(nullptr)}) {
        sheet_->populate_from_database(d, nullptr);
        ASSERT_EQ(sheet_->table_count, 4);
        for (const StatSheetTable& t : sheet_->tables) {
            EXPECT_EQ(t.row_count, 5);
            EXPECT_TRUE(t.rows[0].empty());
        }
    }
}

TEST_F(StatSheetTest, ScriptPopulatesAndAsksForLeaders) {
    fill_competition();
    LuaBinding::push_object(L, &g_team_player_database_class.descriptor, &db_);
    lua_setglobal(L, "db");
    LuaBinding::push_object(L, &g_competition_class.descriptor, &competition_);
    lua_setglobal(L, "cup");
    run("gs = GameState(); s = UiStatSheet(env); s:populate(db, cup, gs, nil)");
    EXPECT_EQ(number("s.table_count"), 4);
    EXPECT_EQ(text("s:cell_text(1, 1, 3)"), "BOB");
    EXPECT_TRUE(truth("s:is_leader(12) and not s:is_leader(11)"));
    EXPECT_TRUE(truth("s:cell_text(1, 1, 2) == nil and s:cell_text(5, 1, 1) == nil"));
    EXPECT_NE(run_error("s:populate(db, db)").find("Competition"), std::string::npos);
    EXPECT_NE(run_error("s:populate(db, cup, gs, db)").find("VectorScene"), std::string::npos);
    EXPECT_NE(run_error("s:populate(db, cup, nil, nil)").find("GameState"), std::string::npos);

    // The competition database: its own fill, and it passes where a team database is taken.
    CompetitionDatabase cdb;
    static_cast<TeamPlayerDatabase&>(cdb) = db_;
    cdb.competitions[CompetitionDatabase::kCompetitionEntry] = competition_;
    LuaBinding::push_object(L, &g_competition_database_class.descriptor, &cdb);
    lua_setglobal(L, "cdb");
    run("t = UiStatSheet(env); t:populate_from_database(cdb, gs, nil)");
    EXPECT_EQ(text("t:cell_text(1, 1, 3)"), "BOB");
    EXPECT_TRUE(truth("t:is_leader(13) and not t:is_leader(16)"));
    run("u = UiStatSheet(env); u:populate(cdb, cup, gs, nil)");
    EXPECT_TRUE(truth("u:is_leader(16) and u:cell_text(1, 1, 3) == 'BOB'"));
    EXPECT_NE(run_error("t:populate_from_database(db)").find("CompetitionDatabase"), std::string::npos);
    EXPECT_NE(run_error("t:populate_from_database(cdb, gs, db)").find("VectorScene"), std::string::npos);
    run("s = nil; t = nil; u = nil; gs = nil; collectgarbage(); collectgarbage()");
}

}  // namespace
