// The team list: fills with availability, wrapping moves, selection scrolling, the locked rows in
// view, the drawn rows with empty rows below, and the script classes with their checked arrays.
#include "ui/elements/team_list.h"

#include <gtest/gtest.h>

#include "game/ai/team_player_database_script.h"
#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

// Exercises the team list twice, first through its native methods on a fixture database, then from
// Lua through the bound classes. The native half hands the list its services through env_ and
// fills it from source_, which points at the fixture's own database and filter, so a change to
// filter_ shows in the next fill. The script half publishes a database as a global and builds the
// list, filter and source in Lua. Native indexes count from 0, but a script's team_id_at and the
// rows array count from 1, while its row_at counts from 0.
class TeamListTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        fill_fixture_database(db_);
        // The environment is given addresses, so a test can change availability_ or state_ after
        // this and the list sees the new values.
        env_.set(kEnvTeamAvailability, &availability_);
        env_.set(kEnvGameState, &state_);
        list_ = new UiTeamList(&env_);
        list_->set_width(0, 300);
        list_->set_height(0, 240);  // ten rows of 24
        source_.database = &db_;
        source_.filter = &filter_;
    }
    void TearDown() override {
        // The list goes back through release(), not delete, and before the base tears down. The
        // members it points at are destroyed later still, with the fixture object.
        list_->release();
        WidgetFixture::TearDown();
    }
    TeamPlayerDatabase db_;
    FakeAvailability availability_;
    GameState state_;
    TeamFilter filter_;
    TeamGridSource source_;
    UiTeamList* list_ = nullptr;
};

TEST_F(TeamListTest, FillMatchingKeepsQueryOrderAndLocks) {
    availability_.locked = {2};
    source_.preferred = {7, 1};
    EXPECT_EQ(list_->fill_matching(source_), 7);
    EXPECT_EQ(list_->team_id_at(0), 501);  // no sort: the query's order
    EXPECT_EQ(list_->team_id_at(3), 2);
    // Row 3 holds team 2, the one id in availability_.locked.
    EXPECT_EQ(list_->rows[3].locked, 1);
    EXPECT_EQ(list_->selected_index(), 0);  // preferred 7 is 501's alternate id
    // An id the database does not know is refused, and the count below stays at 7.
    EXPECT_FALSE(list_->add_team(source_, 999));
    EXPECT_EQ(list_->item_count(), 7);

    // A fill replaces the earlier rows even when nothing matches. The index then still reads 0
    // with no row behind it, so callers must test selected_row() for null rather than trust the
    // index.
    filter_.enabled = 0;
    EXPECT_EQ(list_->fill_matching(source_), 0);
    EXPECT_EQ(list_->selected_index(), 0);
    EXPECT_EQ(list_->selected_row(), nullptr);
}

TEST_F(TeamListTest, MovesWrapAndSelectionScrolls) {
    // The same team may be added many times; rows are not unique by id.
    for (int32_t i = 0; i < 30; ++i) list_->add_team(source_, 1);
    list_->visible_rows = 10;
    list_->select(0);
    EXPECT_TRUE(list_->move(-1));
    EXPECT_EQ(list_->selected_index(), 29);
    // The view moves just far enough to show the selection as its bottom row: 29 - 10 + 1 = 20.
    EXPECT_EQ(list_->first_visible_row, 20);
    EXPECT_TRUE(list_->move(1));
    EXPECT_EQ(list_->selected_index(), 0);
    EXPECT_EQ(list_->first_visible_row, 0);
    list_->select(15);
    // Row 15 lies below the view of rows 0 to 9, so it becomes the bottom row: 15 - 10 + 1 = 6.
    EXPECT_EQ(list_->first_visible_row, 6);
    list_->select(3);
    // Row 3 lies above the first visible row 6, so it becomes the top row instead.
    EXPECT_EQ(list_->first_visible_row, 3);
    EXPECT_TRUE(list_->is_last_selected() == false);
}

TEST_F(TeamListTest, UpdateLocksOnlyRowsInView) {
    // Even rows hold team 1 and odd rows team 2, so locking team 1 concerns rows 0, 2, 4 and 6.
    for (int32_t i = 0; i < 20; ++i) list_->add_team(source_, 1 + i % 2);
    list_->visible_rows = 5;
    list_->select(0);
    // Locked only after the rows were added, so just update() can bring the flag into them.
    availability_.locked = {1};
    state_.highlight_state = 3;
    list_->update(0.0f);
    EXPECT_EQ(list_->highlight_state, 3);
    EXPECT_EQ(list_->rows[0].locked, 1);
    // Row 4 is the last of the five rows in view. Row 6 holds the same team but keeps its old
    // flag.
    EXPECT_EQ(list_->rows[4].locked, 1);
    EXPECT_EQ(list_->rows[5].locked, 0);
    EXPECT_EQ(list_->rows[6].locked, 0);  // outside the view: not asked again
}

TEST_F(TeamListTest, ShortListDrawsEmptyRowsBelow) {
    list_->add_team(source_, 1);
    list_->add_team(source_, 2);
    list_->select(0);
    list_->set_highlight_mode(kHighlightHidden);  // every row filled with its stripe
    ScissorStack scissor;
    list_->draw_content(&context_, &scissor, nullptr);
    // Ten row backgrounds: two team rows and eight empty rows, stripes alternating.
    ASSERT_EQ(list_->draw_list->elements.count, 10);
    for (int32_t i = 0; i < 10; ++i) {
        const ElementBox b = element_box(*list_->draw_list, i);
        const Colour32 want = (i % 2 == 0) ? list_->stripe_colour_even : list_->stripe_colour_odd;
        EXPECT_EQ(b.r, want.r) << i;
        EXPECT_NEAR(b.y0, 24.0f * static_cast<float>(i), 0.01f) << i;
    }
}

class TeamListScriptTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        fill_fixture_database(db_);
        LuaBinding::push_object(L, &g_team_player_database_class.descriptor, &db_);
        lua_setglobal(L, "db");
        // Needs the env global and the Lua state, so the base SetUp has to run first.
        run("list = UiTeamList(env); f = TeamFilter(); src = TeamGridSource(); src.database = db; src.filter = f");
    }
    TeamPlayerDatabase db_;
};

TEST_F(TeamListScriptTest, RowsAndArraysFromScripts) {
    EXPECT_EQ(number("list:fill_matching(src)"), 7);
    EXPECT_TRUE(truth("list:team_id_at(1) == list:row_at(0).team_id and list:team_id_at(1) == 501"));
    // Positions outside the list raise no error: the id comes back as 0 and the row as nil. Seven
    // rows end at row_at(6).
    EXPECT_TRUE(truth("list:team_id_at(0) == 0 and list:row_at(7) == nil"));
    EXPECT_TRUE(truth("list:move(-1) and list:is_last_selected() and list.selected_team.id == 5"));
    run("r = TeamListRow(); r.label = 'mine'; r.locked = true");
    EXPECT_TRUE(truth("list.rows:append(r) and list.rows.count == 8"));
    // Append carries the label over but not the lock: r is locked, the new row is not.
    EXPECT_TRUE(truth("list.rows:get(8).label == 'mine' and list.rows:get(8).locked == false"));
    // With eight rows, positions 0 and 9 are outside and change nothing; set(9, r) does not
    // append, as the later count of 9 shows.
    run("list.rows:get(1).locked = true; list.rows:set(1, r); list.rows:set(0, r); list.rows:set(9, r)");
    EXPECT_TRUE(truth("list.rows:get(1).label == 'mine' and list.rows:get(1).locked and list.rows:get(1).team_id == 0"));
    // Insertion accepts one place past the end, so with eight rows 9 is allowed and 10 is refused.
    EXPECT_FALSE(truth("list.rows:insert(r, 10)"));
    EXPECT_TRUE(truth("list.rows:insert(r, 9) and list.rows.count == 9"));
    EXPECT_TRUE(truth("list.rows:get(0) == nil and list.rows:at(10) == nil"));
    run("n = 0; for i, row in list.rows:iterate() do n = i end");
    EXPECT_EQ(number("n"), 9);
    // select(1, ...) keeps the step function from what iterate() returns. Calling it with the last
    // index, 9, must return nothing, which is how the for loop ends.
    EXPECT_TRUE(truth("select('#', select(1, list.rows:iterate())(list.rows, 9)) == 0"));  // the step ends with no values
    EXPECT_NE(run_error("list.rows:set(99, 5)").find("TeamListRow expected"), std::string::npos) << "taken though outside";
    EXPECT_NE(run_error("list.rows:insert(5, 'x')").find("TeamListRow expected"), std::string::npos)
        << "the row before the position";
    run("ids = TeamIdList(); ids:add(4)");
    EXPECT_TRUE(truth("list:contains_any(ids) and list:select_team(4) and not list:select_team(99)"));
    run("list.rows:clear()");
    EXPECT_EQ(number("#list.rows.items"), 0);
}

TEST_F(TeamListScriptTest, DatabaseFillsFromAStoreOrSquads) {
    TeamRecordStore store;
    fill_fixture_store(store);
    EntryRule rule;
    // These entries let teams 1 and 501 through and keep team 2 out, as the selections below show.
    rule.entries = {70, 73};
    TeamSquads squads;
    squads.teams = {{db_.find_team(4), 4}, {db_.find_team(3), 3}};
    LuaBinding::push_object(L, &g_team_record_store_class.descriptor, &store);
    lua_setglobal(L, "store");
    LuaBinding::push_object(L, &g_team_rule_check_class.descriptor, &rule);
    lua_setglobal(L, "rule");
    LuaBinding::push_object(L, &g_team_squads_class.descriptor, &squads);
    lua_setglobal(L, "squads");
    // Every team with a store record: 1, 2, 4 and 501; the preferred one is selected.
    EXPECT_EQ(number("list:fill_from_database(env, nil, nil, db, store, nil, f, 4)"), 4);
    EXPECT_EQ(number("list.selected_team.id"), 4);
    // The rule value stays in f for the later calls, so the squad fill without a rule gets 0 rows
    // until f is replaced.
    run("f.rule_value = 3");
    EXPECT_EQ(number("list:fill_from_database(env, nil, nil, db, store, rule, f)"), 2);  // entries 70 and 73
    EXPECT_TRUE(truth("list:select_team(1) and list:select_team(501) and not list:select_team(2)"));
    // The squads' teams as records, no rule object: a rule value fails every team.
    EXPECT_EQ(number("list:fill_from_database_b(env, nil, nil, db, nil, squads, f)"), 0);
    run("f = TeamFilter()");
    EXPECT_EQ(number("list:fill_from_database_b(env, nil, nil, db, nil, squads, f, 3)"), 2);
    EXPECT_EQ(number("list.selected_team.id"), 3);
    EXPECT_NE(run_error("list:fill_from_database_b(env, nil, nil, db, nil, store, f)").find("TeamSquads"),
              std::string::npos);
    EXPECT_NE(run_error("list:fill_from_database(env, nil, nil, store, store, nil, f)").find("TeamPlayerDatabase"),
              std::string::npos);
}

}  // namespace
