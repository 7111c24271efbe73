// The table view: title rows and checked selection reads, cells from script tables, the five sort
// orders with the id tie-break and the marker pass, squad statistics, the update timers, row
// records that copy with references and move without, and the script class.
#include "ui/elements/table_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ai/career_database.h"
#include "game/records/documents/team_record.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

class TableViewTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        table_ = new UiTableView(&env_);
        ui_list_view_push(L, table_);
        lua_setglobal(L, "t");
    }
    void TearDown() override {
        lua_pushnil(L);
        lua_setglobal(L, "t");
        table_->release();
        WidgetFixture::TearDown();
    }
    // Appends a row from the Lua cell array written in `cells`.
    void add(const std::string& cells, int32_t id) {
        ASSERT_EQ(luaL_dostring(L, ("return " + cells).c_str()), 0) << lua_tostring(L, -1);
        table_->add_row(L, lua_gettop(L), id);
        lua_pop(L, 1);
    }
    void column(int32_t sort_kind) { table_->add_column(0, 0, 100.0f, true, g_empty_name, 0, 0, sort_kind); }
    std::vector<int32_t> ids() const {
        std::vector<int32_t> out;
        for (const UiTableRow& r : table_->rows) out.push_back(r.id);
        return out;
    }
    UiTableView* table_ = nullptr;
};

TEST_F(TableViewTest, TitleShiftsItemsAndSelectedReadsAreChecked) {
    add("{{text = 'a'}}", 10);
    add("{{text = 'b'}}", 20);
    table_->set_row_value(7, 1);
    EXPECT_EQ(table_->item_count(), 2);
    table_->select(1);
    EXPECT_EQ(table_->selected_row_value(), 7);
    EXPECT_EQ(table_->selected_row_id(), 20);

    Name title("Squad");
    table_->set_title(title.get());
    EXPECT_EQ(table_->item_count(), 3);
    EXPECT_EQ(table_->selected_row_id(), 10);  // item 1 is row 0 behind the title
    EXPECT_EQ(table_->selected_row_value(), -1);
    table_->select(0);  // the title
    EXPECT_EQ(table_->selected_row_id(), -1);
    EXPECT_EQ(table_->selected_row_value(), -1);
    table_->select(9);
    EXPECT_EQ(table_->selected_row_id(), -1);
    table_->select(-1);
    EXPECT_EQ(table_->selected_row_id(), -1);

    // Cell reads address the rows as they come, with every index checked.
    EXPECT_STREQ(table_->cell_text(1, 0)->c_str(), "b");
    EXPECT_EQ(table_->cell_text(2, 0), g_empty_name);
    EXPECT_EQ(table_->cell_text(0, 100), g_empty_name);
    EXPECT_EQ(table_->cell_text(0, 99), g_empty_name);
    EXPECT_EQ(table_->cell_text(-1, 0), g_empty_name);
    EXPECT_FALSE(table_->cell_icon_a(5, 14));
}

TEST_F(TableViewTest, CellsFromScriptTables) {
    add("{{text = 'x', value = 4, icon = 12}, {value = 9}, {texts_a = {'p', 'q'}, frames = {3, 4, 5}}}", 1);
    const UiTableRow& r = table_->rows[0];
    EXPECT_STREQ(r.cell_text[0].c_str(), "x");
    EXPECT_EQ(r.cell_value[0], 4);
    EXPECT_EQ(r.cell_icon[0], 12);
    EXPECT_EQ(r.cell_value[1], 9);
    EXPECT_EQ(r.cell_icon[1], kTableNoSprite);  // a cell without icon shows none
    EXPECT_EQ(r.cell_icon[3], 0);               // cells not given keep the default
    ASSERT_EQ(r.texts_a.size(), 2u);
    EXPECT_STREQ(r.texts_a[1].c_str(), "q");
    EXPECT_EQ(r.frames, (std::vector<int32_t>{3, 4, 5}));
    EXPECT_TRUE(table_->run_frame_pulse);
    EXPECT_EQ(r.icon, kTableNoSprite);
    EXPECT_EQ(r.row_value, -1);

    // More than 100 cells stop at cell 99.
    std::string many = "{";
    for (int i = 0; i < 120; ++i) many += "{value = " + std::to_string(i) + "},";
    add(many + "}", 2);
    EXPECT_EQ(table_->rows[1].cell_value[99], 99);
}

TEST_F(TableViewTest, SortOrders) {
    struct Case {
        const char* name;
        int32_t kind;
        bool desc;
        std::vector<std::string> cells;  // one Lua cell table per row; row ids are 1, 2, ...
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"text folds case", 0, false, {"{text = 'Banana'}", "{text = 'apple'}", "{text = 'apple'}"}, {2, 3, 1}},
        {"text descending", 0, true, {"{text = 'Banana'}", "{text = 'apple'}", "{text = 'apple'}"}, {1, 2, 3}},
        {"shorter text first", 0, false, {"{text = 'abc'}", "{text = 'ab'}"}, {2, 1}},
        // Equal folded texts in different names fall back to the id, in either direction.
        {"folded ties by id", 0, false, {"{text = 'APPLE'}", "{text = 'apple'}", "{text = 'Apple'}"}, {1, 2, 3}},
        {"folded ties desc", 0, true, {"{text = 'apple'}", "{text = 'APPLE'}", "{text = 'b'}"}, {3, 1, 2}},
        {"value larger first", 4, false, {"{value = 3}", "{value = 9}", "{value = 5}"}, {2, 3, 1}},
        {"value larger first desc", 4, true, {"{value = 3}", "{value = 9}", "{value = 5}"}, {1, 3, 2}},
        {"value ascending", 3, false, {"{value = 9}", "{value = 3}", "{value = 3}"}, {2, 3, 1}},
        {"icon descending", 2, true, {"{icon = 1}", "{icon = 7}", "{}"}, {3, 2, 1}},
        // Marker rows that sort to the front move behind in their order.
        {"marker pass", 0, false, {"{text = 'b'}", "{text = '-N/A'}", "{text = '- N/A'}", "{text = 'a'}"},
         {4, 1, 3, 2}},
        {"all markers keep the sort", 0, false, {"{text = 'N/A 2'}", "{text = 'N/A 1'}"}, {2, 1}},
        // Another kind sorts by id whatever the direction and runs no marker pass.
        {"other kind by id", 7, true, {"{text = 'z'}", "{text = 'N/A'}", "{text = 'a'}"}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table_->clear_rows();
        table_->clear_columns();
        column(c.kind);
        // Rows added in reverse so that a sort which does nothing is caught.
        for (size_t i = c.cells.size(); i-- > 0;) add("{" + c.cells[i] + "}", static_cast<int32_t>(i + 1));
        table_->sort_column = 0;
        table_->sort_descending = c.desc ? 1 : 0;
        table_->sort();
        EXPECT_EQ(ids(), c.expected);
    }
}

TEST_F(TableViewTest, SortColumnOutsideTheColumnsLeavesTheOrder) {
    column(3);
    add("{{value = 1}}", 5);
    add("{{value = 0}}", 4);
    for (int32_t c : {-1, 1, 200}) {
        table_->sort_column = c;
        table_->sort();
        EXPECT_EQ(ids(), (std::vector<int32_t>{5, 4}));
    }
    table_->sort_column = 0;
    table_->sort();
    EXPECT_EQ(ids(), (std::vector<int32_t>{4, 5}));
}

TEST_F(TableViewTest, SquadStatistics) {
    EXPECT_FALSE(UiTableView::counts_player(12, true, true));
    EXPECT_TRUE(UiTableView::counts_player(11, true, true));
    EXPECT_TRUE(UiTableView::counts_player(12, false, true));
    EXPECT_TRUE(UiTableView::counts_player(14, true, false));

    table_->count_player(0, 0, 70);
    EXPECT_EQ(table_->count_band_65, 1);
    EXPECT_FALSE(table_->top_category_0);
    table_->count_player(0, 0, 75);
    EXPECT_EQ(table_->count_band_75, 1);
    EXPECT_TRUE(table_->top_category_0);
    table_->count_player(5, 3, 81);
    EXPECT_EQ(table_->count_band_81, 1);
    EXPECT_TRUE(table_->top_category_5);
    EXPECT_FALSE(table_->top_category_4);
    table_->count_player(2, 7, 64);  // a group outside 0-4 counts in no group
    EXPECT_EQ(table_->count_band_low, 1);
    EXPECT_EQ(table_->count_category_0, 2);
    EXPECT_EQ(table_->count_category_1_3, 1);
    EXPECT_EQ(table_->count_category_5, 1);
    EXPECT_EQ(table_->count_category_5_b, 1);
    EXPECT_EQ(table_->max_group_count, 2);
    EXPECT_TRUE(truth("t.count_group_0 == 2 and t.count_group_3 == 1 and t.top_category_5"));
    EXPECT_EQ(text("table.concat(t.group_counts, ',')"), "2,0,0,1,0");

    add("{}", 1);
    table_->select(0);
    table_->clear_rows();
    EXPECT_TRUE(table_->rows.empty());
    EXPECT_EQ(table_->selected_index(), -1);
    EXPECT_EQ(table_->max_group_count, 0);
    EXPECT_FALSE(table_->top_category_0);
    EXPECT_EQ(text("table.concat(t.group_counts, ',')"), "0,0,0,0,0");
}

TEST_F(TableViewTest, UpdateCyclesTextsAndPulsesFrames) {
    // The environment constructor starts the cycle 0.2 s in: the first step comes 2.8 s later.
    table_->update(2.75f);
    EXPECT_EQ(table_->cycle_counter, 0);
    table_->update(0.1f);
    EXPECT_EQ(table_->cycle_counter, 1);
    EXPECT_EQ(table_->cycle_timer, 0.0f);

    EXPECT_EQ(table_->frame_pulse.pulse_count, 0);
    table_->update(3.0f);  // no frames given: the pulse stands still
    EXPECT_EQ(table_->frame_pulse.pulse_count, 0);
    table_->run_frame_pulse = true;
    for (int i = 0; i < 30; ++i) table_->update(0.1f);  // rise, hold, fall: 2.4 s per pulse
    EXPECT_EQ(table_->frame_pulse.pulse_count, 1);
}

TEST_F(TableViewTest, RowsCopyWithReferencesAndMoveWithout) {
    Name probe("zq-row-text");
    add("{{text = 'zq-row-text'}}", 1);
    NameHandle* h = probe.get();
    const int32_t base = h->count.load();
    UiTableRow copy = table_->rows[0];
    EXPECT_EQ(h->count.load(), base + 1);
    EXPECT_EQ(copy.cell_text[0].get(), h);
    UiTableRow moved = std::move(copy);
    EXPECT_EQ(h->count.load(), base + 1);
    EXPECT_EQ(copy.cell_text[0].get(), nullptr);  // NOLINT(bugprone-use-after-move)
    table_->rows.clear();
    EXPECT_EQ(h->count.load(), base);
    EXPECT_STREQ(moved.cell_text[0].c_str(), "zq-row-text");
}

TEST_F(TableViewTest, ScriptClass) {
    run("u = UiTableView(env)");
    EXPECT_NE(run_error("u:add_row({{text = 'a'}}, 7)").find("number"), std::string::npos);
    run("u:add_row({{text = 'a'}}, 7, 0); u:add_row({{text = 'b'}}, 8, 0)");
    EXPECT_NE(run_error("u:add_row({{text = 5}}, 9, 0)").find("string"), std::string::npos);
    EXPECT_NE(run_error("u:add_row({{frames = {'x'}}}, 9, 0)").find("integer"), std::string::npos);
    run("u:clear(); u:add_row({{text = 'a'}}, 7, 0); u:add_row({{text = 'b'}}, 8, 0)");
    run("u:set_row_value(5, 1); u:set_markers({1, 2, 3, 0, 1, 2, 3}, 1); u:set_row_value(6, 9)");
    run("u:select_item(5)");  // past the rows: the last row
    EXPECT_EQ(number("u.selected_row_id"), 8);
    run("u:select_item(0)");  // nothing
    EXPECT_EQ(number("u.selected_row_id"), 8);
    EXPECT_TRUE(truth("u:is_last_selected()"));
    run("u:select_item(1); u:select_item(0)");
    EXPECT_EQ(number("u:selected_row_value()"), -1);  // row 1 holds no value
    run("u:set_title('Squad')");
    EXPECT_TRUE(truth("u.has_title"));
    EXPECT_EQ(number("u:selected_row_value()"), 5);  // item 1 is the first row now
    run("u:set_row_values({id = 42, name_a = 'Ann', number_a = 3, show_tick = true, stars_a = 2.5}, 2)");
    EXPECT_NE(run_error("u:set_row_values({flag_a = 1}, 1)").find("boolean"), std::string::npos);
    EXPECT_EQ(number("UiTableColumnKind.badge_frames:value()"), 19);
    EXPECT_EQ(number("UiTableColumnKind.team_graphic:value()"), 16);
    EXPECT_EQ(number("UiTableSortKind.by_value_descending:value()"), 4);
    run("u.band_colours = true; u.count_band_81 = 4");
    EXPECT_TRUE(truth("u.band_colours and u.count_band_81 == 4"));
    run("u = nil; collectgarbage()");
}

TEST_F(TableViewTest, ScriptRowArgumentsAddressTheirRows) {
    run("t:add_row({{}}, 1, 0); t:add_row({{}}, 2, 0)");
    run("t:set_row_value(5, 1); t:set_markers({1, 2, 3, 0, 1, 2, 3}, 1)");
    run("t:set_row_values({id = 42, name_a = 'Ann', number_a = 3, show_tick = true, stars_a = 2.5}, 2)");
    const UiTableRow& first = table_->rows[0];
    const UiTableRow& second = table_->rows[1];
    EXPECT_EQ(first.row_value, 5);
    EXPECT_EQ(second.row_value, -1);
    EXPECT_EQ(first.marker_count, 0);
    EXPECT_EQ(second.marker_count, 5);
    EXPECT_EQ(second.markers[4], 1);
    EXPECT_EQ(second.id, 42);
    EXPECT_STREQ(second.cell_text[11].c_str(), "42");
    EXPECT_STREQ(second.cell_text[14].c_str(), "Ann");
    EXPECT_STREQ(second.cell_text[12].c_str(), "3");
    EXPECT_TRUE(second.show_tick);
    EXPECT_FLOAT_EQ(second.stars_a, 2.5f);
    run("t:set_markers({1}, 2); t:set_row_values({id = 1}, 0)");  // rows outside: nothing
    EXPECT_EQ(table_->rows[0].id, 1);
}

TEST_F(TableViewTest, CareerRecordRowsAndSubjects) {
    run("ra = CareerRecordA(); ra.id = 31; ra.number = 77; rb = CareerRecordB(); rb.id = 32; rb.number = 88");
    run("t:add_row({{text = 'plain'}}, 5, 0); t:add_career_record_a_row({{}}, ra); t:add_career_record_b_row({}, rb)");
    EXPECT_NE(run_error("t:add_career_record_a_row({}, rb)"), "");
    ASSERT_EQ(table_->rows.size(), 3u);
    EXPECT_EQ(table_->rows[1].id, 31);
    EXPECT_STREQ(table_->rows[1].cell_text[7].c_str(), "77");
    EXPECT_EQ(table_->rows[2].id, 32);
    EXPECT_STREQ(table_->rows[2].cell_text[6].c_str(), "88");
    EXPECT_EQ(number("t:selected_subject_id()"), -1);  // nothing selected
    run("t:select_item(1)");
    EXPECT_EQ(number("t:selected_subject_id()"), 77);
    EXPECT_TRUE(truth("t.selected_career_record_a.id == 31 and t.selected_career_record_b == nil"));
    run("t:select_item(2)");
    EXPECT_EQ(number("t:selected_subject_id()"), 88);
    EXPECT_TRUE(truth("t.selected_career_record_b.number == 88 and t.selected_career_record_a == nil"));
    table_->select(0);
    EXPECT_EQ(number("t:selected_subject_id()"), -1);  // a plain row has no subject
    table_->select(-1);
    EXPECT_TRUE(truth("t.selected_career_record_a == nil and t.selected_career_record_b == nil"));
    table_->clear_rows();  // the rows point at the script's records: drop them first
}

// Player rows: counted by role, group and rating unless a reserve sits at position 12 or more,
// the row id the player's unique id and cell 30 its number, selection by unique id past the
// title row, and the row's own copy of the player.
TEST_F(TableViewTest, PlayerRowsCountSelectAndKeepTheirPlayer) {
    ASSERT_LT(player_overall_rating(PlayerRecord{}), 51);  // an empty record rates in the lowest band
    run("function player(kind, group, number, unique) "
        "  local p = PlayerRecord(); p.kind = kind; p.group = group; p.number = number; p.unique_id = unique; "
        "  return p end "
        "t:set_title('Squad') "
        "t:add_player_row({}, player(0, 0, 40, 900), 1) "
        "t:add_player_row({}, player(5, 0, 41, 901), 11, true) "
        "t:add_player_row({}, player(4, 3, 42, 902), 12, true) "  // a reserve at 12: shown, not counted
        "t:add_player_row({}, player(2, 9, 43, 903), 12) "         // no reserve flag: counted
        "t:add_player_row({}, nil, 3)");
    ASSERT_EQ(table_->rows.size(), 5u);
    EXPECT_EQ(ids(), (std::vector<int32_t>{900, 901, 902, 903, 0}));
    EXPECT_STREQ(table_->rows[2].cell_text[30].c_str(), "42");
    EXPECT_EQ(table_->count_category_0, 1);
    EXPECT_EQ(table_->count_category_5, 1);
    EXPECT_EQ(table_->count_category_4, 0);
    EXPECT_EQ(table_->count_category_1_3, 1);
    EXPECT_EQ(table_->count_band_low, 3);
    EXPECT_EQ(text("table.concat(t.group_counts, ',')"), "2,0,0,0,0");  // group 9 counts in none

    run("collectgarbage(); collectgarbage(); t:select_player(902)");
    EXPECT_EQ(table_->selected_index(), 3);  // the title row comes first
    EXPECT_TRUE(truth("t.selected_player.unique_id == 902 and t.selected_player.number == 42"));
    EXPECT_EQ(number("t:selected_subject_id()"), 43);  // the index read as a row index
    run("t:select_player(777)");                       // no such player: unchanged
    EXPECT_EQ(table_->selected_index(), 3);
    table_->select(0);
    EXPECT_TRUE(truth("t.selected_player == nil"));  // the title row
    table_->select(5);
    EXPECT_TRUE(truth("t.selected_player == nil"));  // a row without a player
    EXPECT_NE(run_error("t:add_player_row({}, 5, 1)").find("PlayerRecord"), std::string::npos);
    EXPECT_NE(run_error("t:add_player_row({}, nil, 1, 3)").find("boolean"), std::string::npos);
}

TEST_F(TableViewTest, CountTeamRecountsFromTheSquad) {
    CareerDatabase career;
    const struct {
        uint32_t id;
        uint8_t kind, group;
    } players[] = {{10, 0, 1}, {11, 4, 1}, {12, 5, 2}};
    for (const auto& p : players) {
        PlayerRecord r{};
        r.id = p.id, r.kind = p.kind, r.group = p.group;
        career.players.push_back(r);
    }
    TeamRecord team;
    team.squad.init();
    for (int32_t id : {10, 11, 99, 12, 11}) team.squad.entries[team.squad.count++] = id;  // 99: no such player
    table_->count_player(0, 4, 90);
    table_->count_team(team, career);
    EXPECT_EQ(table_->count_band_81, 0);  // the earlier count is gone
    EXPECT_EQ(table_->count_category_4, 2);
    EXPECT_EQ(table_->count_category_5_b, 1);
    EXPECT_EQ(table_->max_group_count, 3);
    EXPECT_EQ(text("table.concat(t.group_counts, ',')"), "0,3,1,0,0");
    EXPECT_NE(run_error("t:count_team(1, 2)").find("TeamRecord"), std::string::npos);
}

TEST_F(TableViewTest, BandColoursByRating) {
    const struct {
        int32_t rating;
        uint32_t argb;
    } cases[] = {{100, 0xff8c4f30u}, {81, 0xff8c4f30u}, {80, 0xff5a642eu}, {75, 0xff5a642eu}, {74, 0xff2da7c7u},
                 {65, 0xff2da7c7u},  {64, 0xff8e8783u}, {51, 0xff8e8783u}, {50, 0xff3a6ab5u}, {0, 0xff3a6ab5u}};
    for (const auto& c : cases) {
        const Colour32 got = table_->band_colour(c.rating);
        const uint32_t argb = static_cast<uint32_t>(got.a) << 24 | static_cast<uint32_t>(got.b) << 16 |
                              static_cast<uint32_t>(got.g) << 8 | got.r;
        EXPECT_EQ(argb, c.argb) << c.rating;
    }
}

}  // namespace
