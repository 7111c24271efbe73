// The team grid from scripts: a fill through a filter and a team source, moves, marks and the
// sort, and the checked row and cell-text arrays.
#include <gtest/gtest.h>

#include "game/ai/team_player_database_script.h"
#include "game/records/team_handle.h"
#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

// The first line of a script error: the message, without the stack traceback.
std::string first_line(const std::string& error) { return error.substr(0, error.find('\n')); }

class TeamGridScriptTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        fill_fixture_database(db_);
        availability_.locked = {3};
        env_.set(kEnvTeamAvailability, &availability_);
        LuaBinding::push_object(L, &g_team_player_database_class.descriptor, &db_);
        lua_setglobal(L, "db");
        run("grid = UiTeamGrid(env); f = TeamFilter(); src = TeamGridSource(); src.database = db; src.filter = f");
    }
    TeamPlayerDatabase db_;
    FakeAvailability availability_;
};

TEST_F(TeamGridScriptTest, FillMoveMarkAndSort) {
    EXPECT_EQ(number("grid:fill_matching(src)"), 7);
    EXPECT_EQ(text("grid.selected_team.name"), "Ants");
    EXPECT_TRUE(truth("grid:team_id_at(1) == grid:row_at(0).team_id and grid:team_id_at(1) == 502"));
    EXPECT_TRUE(truth("grid:row_at(7) == nil and grid:team_id_at(0) == 0 and grid:team_id_at(8) == 0"));
    EXPECT_TRUE(truth("grid:row_at(4).unavailable"));  // Dingoes, locked
    EXPECT_TRUE(truth("grid:move(-1, true)"));
    EXPECT_TRUE(truth("grid:is_last_selected()"));
    EXPECT_EQ(number("grid:mark_selected()"), 501);
    run("grid:mark_teams({[3] = false, [1] = true})");
    EXPECT_TRUE(truth("grid:row_at(3).marked and grid:row_at(4).marked and grid:has_several_marked()"));
    EXPECT_NE(run_error("grid:mark_teams({x = true})").find("number"), std::string::npos);
    // A table with __pairs is walked through it.
    run("grid:clear_marks(); grid:mark_teams(setmetatable({}, {__pairs = function(t) return next, {[2] = 0} end}))");
    EXPECT_TRUE(truth("grid:row_at(2).marked and not grid:row_at(3).marked"));
    EXPECT_TRUE(truth("grid:select_team(2) and not grid:select_team(77)"));
    EXPECT_EQ(number("grid.visible_cell_count"), 60);  // 6 cells x 10 rows
    run("grid.highlight_selected = false");
    EXPECT_FALSE(truth("grid.highlight_selected"));
    run("ids = TeamIdList(); ids:add(7)");
    EXPECT_TRUE(truth("grid:contains_any(ids)"));
    // Preferred ids select the team; a preferred id naming no row keeps the clamped selection.
    run("src.preferred = 4; f.region = 1");
    EXPECT_EQ(number("grid:fill_matching(src)"), 6);  // apes lie in region 2
    // 4 is gone: the selected index 2 stays (Ants, bears, Cobras, ...).
    EXPECT_EQ(number("grid:selected_row().team_id"), 1);
    run("src.preferred = 7");  // the alternate id of 501
    EXPECT_EQ(number("grid:fill_matching(src)"), 6);
    EXPECT_EQ(number("grid.selected_team.id"), 501);
}

TEST_F(TeamGridScriptTest, RowArrayIndicesAreChecked) {
    run("grid:fill_from_ids(src, 1, 2)");  // 3, 1, 501
    EXPECT_EQ(number("grid.rows.count"), 3);
    EXPECT_TRUE(truth("grid.rows:get(0) == nil and grid.rows:get(4) == nil and grid.rows:at(1).team_id == 3"));
    run("first = grid.rows:get(1); grid.rows:set(9, grid.rows:get(3))");
    EXPECT_EQ(number("grid.rows:get(1).team_id"), 3);
    EXPECT_FALSE(truth("grid.rows:insert(first, 5)"));
    EXPECT_TRUE(truth("grid.rows:insert(grid.rows:get(3), 1)"));  // a row of the array itself
    EXPECT_EQ(number("grid.rows:get(1).team_id"), 501);
    EXPECT_EQ(number("grid.rows.count"), 4);
    run("n = 0; for i, r in grid.rows:iterate() do n = n + r.team_id end");
    EXPECT_EQ(number("n"), 501 + 3 + 1 + 501);
    EXPECT_EQ(number("#grid.rows.items"), 4);
    // Cell texts: always sixteen, checked indices.
    run("t = grid.rows:get(1).cell_text; t:set(16, 'last'); t:set(17, 'lost')");
    EXPECT_EQ(number("t.count"), 16);
    EXPECT_EQ(text("t:get(16)"), "last");
    EXPECT_TRUE(truth("t:get(0) == nil and t:get(17) == nil"));
    run("k = 0; for i, s in t:iterate() do k = k + 1 end");
    EXPECT_EQ(number("k"), 16);
    // A fresh array iterates nothing; clear empties the grid's rows.
    run("empty = ColumnRecord16Array(); m = 0; for i in empty:iterate() do m = m + 1 end");
    EXPECT_EQ(number("m"), 0);
    EXPECT_TRUE(truth("empty:append(ColumnRecord16()) and empty.count == 1"));
    EXPECT_TRUE(truth("select('#', select(1, empty:iterate())(empty, 1)) == 0"));  // the step ends with no values
    // A full array (544 rows) refuses appends and inserts with false.
    run("for i = 2, 544 do empty:append(ColumnRecord16()) end");
    EXPECT_TRUE(truth("empty.count == 544 and not empty:append(ColumnRecord16()) and not empty:insert(empty:get(1), 1)"));
    EXPECT_EQ(number("empty.count"), 544);
    run("grid.rows:clear()");
    EXPECT_EQ(number("grid.rows.count"), 0);
}

TEST_F(TeamGridScriptTest, PlaceholdersAndWrongArguments) {
    run("grid:set_grid(2, 2); grid:fill_placeholders()");
    EXPECT_EQ(number("grid.rows.count"), 4);
    EXPECT_TRUE(truth("grid:add_team(src, 4) and not grid:add_team(src, 999)"));
    EXPECT_EQ(number("grid.rows.count"), 4);
    EXPECT_TRUE(truth("grid:team_id_at(1) == 4 and grid:row_at(1).placeholder"));
    EXPECT_NE(run_error("grid:add_team(f, 4)").find("TeamGridSource"), std::string::npos);
    EXPECT_NE(run_error("grid:move('x', true)").find("number"), std::string::npos);
    run("grid:set_grid(5, 3, 250)");
    EXPECT_TRUE(truth("grid.visible_rows == 3"));
    EXPECT_NE(run_error("grid:set_grid(6, 4, 'wide')").find("number"), std::string::npos);
}

// Two team handles with tables of their own, as a career screen hands them over.
class TeamGridTableTest : public TeamGridScriptTest {
protected:
    void SetUp() override {
        TeamGridScriptTest::SetUp();
        a_.team = make_team(801, 0, "Owls", 1);
        b_.team = make_team(802, 0, "Bats", 1);
        b_.team.word_a = 77;  // its owner key
        run("ta = {caption = 'Cap', subcaption = 'Sub', rating = 4.3, rating_b = 2, count = 3, rank = 9,"
            "      state_a = 'selected', state_b = 'other'}"
            "tb = {caption = 'C2', subcaption = 'S2', rating = 1, rating_b = 1, count = 1, rank = 1,"
            "      state_a = 'x', state_b = 'selected'}");
        bind(a_, "ta", "ha");
        bind(b_, "tb", "hb");
    }
    void TearDown() override {
        a_.release_table(L);
        b_.release_table(L);
        TeamGridScriptTest::TearDown();
    }
    void bind(TeamHandle& h, const char* table, const char* global) {
        lua_getglobal(L, table);
        h.bind_table(L, -1);
        lua_pop(L, 1);
        LuaBinding::push_object(L, &g_team_handle_class.descriptor, &h);
        lua_setglobal(L, global);
    }
    TeamHandle a_, b_;
};

TEST_F(TeamGridTableTest, ScriptTableFillsRowTextsAndHoldsHandleUses) {
    run("grid:fill_from_script_table(nil, env, nil, {{team = ha, count = 5}, {team = hb, count = 6}}, 77)");
    EXPECT_EQ(number("grid.rows.count"), 2);
    EXPECT_EQ(number("grid:team_id_at(grid.rows.count)"), 802);
    EXPECT_EQ(number("grid.selected_team.id"), 802);  // preferred by owner key, not by id
    const struct {
        int column;
        const char* text;
    } cells[] = {{3, "Owls"}, {4, "4.3"}, {5, "9"}, {6, "3"}, {7, "5"}, {8, "Cap"}, {9, "Sub"}, {2, ""}};
    for (const auto& c : cells)
        EXPECT_EQ(text("grid:row_at(0).cell_text:get(" + std::to_string(c.column + 1) + ")"), c.text) << c.column;
    EXPECT_TRUE(truth("grid:row_at(0).flag_b and not grid:row_at(0).flag_a"));
    EXPECT_TRUE(truth("grid:row_at(1).flag_a and not grid:row_at(1).flag_b"));
    EXPECT_NEAR(number("grid:row_at(0).rating_a"), 4.3, 1e-5);
    // Each row holds one use of its handle until it is released.
    EXPECT_EQ(a_.use_count(), 1);
    EXPECT_EQ(a_.acquisitions, 1);
    run("grid:fill_from_list(env, nil, {})");
    EXPECT_EQ(a_.use_count(), 0);
    EXPECT_EQ(a_.releases, 1);
}

TEST_F(TeamGridTableTest, WrongEntriesRaiseWithoutLeavingUses) {
    run("tb.rank = nil");
    const std::string missing = run_error("grid:fill_from_script_table(nil, env, nil, {{team = ha, count = 1}, {team = hb, count = 2}})");
    EXPECT_NE(missing.find("rank"), std::string::npos) << missing;
    EXPECT_EQ(b_.use_count(), 0);
    EXPECT_EQ(b_.acquisitions, 0);
    EXPECT_NE(run_error("grid:fill_from_script_table(nil, env, nil, {{team = db, count = 1}})").find("TeamHandle"),
              std::string::npos);
    EXPECT_NE(run_error("grid:fill_from_script_table(nil, env, nil, {5})").find("table"), std::string::npos);
    EXPECT_NE(run_error("grid:fill_from_script_table(nil, 5, nil, {})").find("ServiceEnvironment"), std::string::npos);
}

TEST_F(TeamGridScriptTest, IdListListAndSquadFills) {
    run("ids = TeamIdList(); for _, id in ipairs({3, 1, 999, 501, 600, 4}) do ids:add(id) end; f.region = 1");
    run("grid:fill_from_id_list(db, nil, nil, ids, f)");
    // In list order (no sort column); 999 and 600 name no team, apes lie in region 2.
    EXPECT_TRUE(truth("grid.rows.count == 3 and grid:team_id_at(1) == 3 and grid:team_id_at(3) == 501"));
    object<UiTeamGrid>("grid", g_ui_team_grid_class)->sort_column = 0;
    run("grid:fill_from_id_list(db, nil, nil, ids, f)");
    EXPECT_TRUE(truth("grid:team_id_at(1) == 1 and grid:team_id_at(2) == 3 and grid:team_id_at(3) == 501"));
    EXPECT_NE(run_error("grid:fill_from_id_list(db, nil, nil, f, f)").find("TeamIdList"), std::string::npos);

    run("grid:fill_from_list(env, nil, {db:find_team(4), db:find_team(2)})");
    EXPECT_TRUE(truth("grid.rows.count == 2 and grid:team_id_at(1) == 4"));  // as given, not sorted
    EXPECT_NE(run_error("grid:fill_from_list(env, nil, {5})").find("TeamRecord"), std::string::npos);

    TeamSquads squads;
    squads.teams = {{db_.find_team(2), 0}, {db_.find_team(4), 0}, {db_.find_team(1), 0}};
    LuaBinding::push_object(L, &g_team_squads_class.descriptor, &squads);
    lua_setglobal(L, "squads");
    run("f = TeamFilter(); grid:fill_from_squads(env, nil, squads, f, 1); grid:set_scene(nil)");
    EXPECT_TRUE(truth("grid.rows.count == 3 and grid:team_id_at(1) == 4"));  // sorted: apes, bears, Cobras
    run("grid:refresh_selected(env, nil, nil, 1)");
    // The database fill over the squads' teams as records: bears and apes by their store keys.
    squads.teams = {{db_.find_team(2), 2}, {db_.find_team(4), 4}};
    EXPECT_EQ(number("grid:fill_from_database_b(env, nil, nil, db, nil, squads, f, 2)"), 2);
    EXPECT_EQ(number("grid.selected_team.id"), 2);
    run("f.listed_only = false");  // no id map: present, so it fails
    EXPECT_EQ(number("grid:fill_from_database_b(env, nil, nil, db, nil, squads, f)"), 0);
    EXPECT_NE(run_error("grid:fill_from_squads(env, nil, f, f, 1)").find("TeamSquads"), std::string::npos);
}

TEST_F(TeamGridScriptTest, DatabaseFillFromARecordStore) {
    TeamRecordStore store;
    fill_fixture_store(store);
    EntryRule rule;
    rule.entries = {71};
    LuaBinding::push_object(L, &g_team_record_store_class.descriptor, &store);
    lua_setglobal(L, "store");
    LuaBinding::push_object(L, &g_team_rule_check_class.descriptor, &rule);
    lua_setglobal(L, "rule");
    // Listed teams only: bears (2) and zebras (501, listed under its alternate id).
    run("f.listed_only = true");
    EXPECT_EQ(number("grid:fill_from_database(env, nil, nil, db, store, nil, f, 501)"), 2);
    EXPECT_EQ(number("grid.selected_team.id"), 501);
    UiTeamGrid* g = object<UiTeamGrid>("grid", g_ui_team_grid_class);
    int32_t seen = 0;
    for (const ColumnRecord16& row : g->rows) {
        ASSERT_NE(row.team, nullptr);
        seen += row.team->id0;
        // The statistics come from the store: team 2's figures, zeros for a team it has none of.
        EXPECT_FLOAT_EQ(row.value, row.team->id0 == 2 ? 5.0f : 0.0f);
        EXPECT_FLOAT_EQ(row.stat_d, row.team->id0 == 2 ? 8.0f : 0.0f);
    }
    EXPECT_EQ(seen, 2 + 501);
    // A rule value asks the rule object with the record's entry number; no rule object fails it.
    run("f.rule_value = 9");
    EXPECT_EQ(number("grid:fill_from_database(env, nil, nil, db, store, rule, f)"), 1);
    EXPECT_EQ(number("grid:team_id_at(1)"), 2);
    EXPECT_EQ(number("grid:fill_from_database(env, nil, nil, db, store, nil, f)"), 0);
    EXPECT_NE(run_error("grid:fill_from_database(env, nil, nil, db, f, nil, f)").find("TeamRecordStore"),
              std::string::npos);
    EXPECT_NE(run_error("grid:fill_from_database(env, nil, nil, db, store, f, f)").find("TeamRuleCheck"),
              std::string::npos);
    // The store is a statistics source wherever one is taken.
    run("ids = TeamIdList(); ids:add(2); g2 = TeamFilter(); grid:fill_from_id_list(db, nil, store, ids, g2)");
    EXPECT_FLOAT_EQ(g->rows.at(0).stat_b, 6.0f);
}

TEST_F(TeamGridScriptTest, LoadTeamsAndSortByField) {
    run("grid:load_teams(db, 1, 2)");  // 3, 1, 501
    EXPECT_EQ(number("grid.rows.count"), 3);
    EXPECT_EQ(number("TeamGridField.stars:value()"), 4);
    EXPECT_EQ(number("TeamGridField.check_a:value()"), 9);
    EXPECT_EQ(number("TeamGridField.field_15:value()"), 15);
    // No order of its own: the tie-break, and with equal texts the smaller team id first.
    run("grid:sort_by_field(TeamGridField.team_graphic, true)");
    EXPECT_TRUE(truth("grid:team_id_at(1) == 1 and grid:team_id_at(2) == 3 and grid:team_id_at(3) == 501"));
    EXPECT_NE(run_error("grid:sort_by_field('stars')").find("TeamGridField"), std::string::npos);
    run("grid.field_sort = true");
    EXPECT_TRUE(truth("grid.field_sort"));
    EXPECT_EQ(number("grid.trailing_index"), -1);  // the test environment has no trailing picture
    run("grid:select_team(3); grid:update_selected_team(env, nil, nil, 1)");
    EXPECT_NE(run_error("grid:update_selected_team(env, 5, nil, 1)").find("VectorScene"), std::string::npos);
    run("grid:load_teams(db, 4, 4)");
    EXPECT_EQ(number("grid.rows.count"), 0);
}


// Cell texts from scripts: sixteen fixed positions, where a position outside gives nil and a set
// outside stores nothing but still reads (and checks) its name.
using CellTextScriptTest = WidgetFixture;

TEST_F(CellTextScriptTest, PositionsOutsideAreForgivenButArgumentsAreChecked) {
    run("r = ColumnRecord16() t = r.cell_text t:set(1, 'first') t:set(16, 'last')");
    const struct {
        const char* expression;
        const char* value;
    } reads[] = {
        {"t:get(1)", "first"},  {"t:at(16)", "last"}, {"t:get(2)", ""},        {"t:get(0)", "nil"},
        {"t:get(17)", "nil"},   {"t:get(-1)", "nil"}, {"t.count", "16"},       {"#t.items", "16"},
        {"t.items[16]", "last"}, {"CellTextArray16():get(5)", ""},
    };
    for (const auto& c : reads) EXPECT_EQ(text(c.expression), c.value) << c.expression;
    run("t:set(0, 'zero') t:set(17, 'over') t:set(-3, 'under')");
    EXPECT_EQ(text("table.concat(t.items, ',')"), "first,,,,,,,,,,,,,,,last");
    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"t:get('x')", "test:1: bad argument #1 to 'get' (number expected, got string)"},
        {"t:set('x', 'a')", "test:1: bad argument #1 to 'set' (number expected, got string)"},
        {"t:set(1, {})", "test:1: bad argument #2 to 'set' (string expected, got table)"},
        {"t:set(17, {})", "test:1: bad argument #2 to 'set' (string expected, got table)"},
        {"CellTextArray16.get(5, 1)", "test:1: bad argument #1 to 'get' (CellTextArray16 expected, got number)"},
    };
    for (const auto& c : errors) EXPECT_EQ(first_line(run_error(c.code)), c.error) << c.code;
    // Iteration visits all sixteen in order; the step past the end gives no values.
    EXPECT_EQ(text("(function() local s = '' for i, v in t:iterate() do s = s .. i .. v .. ';' end return s end)()"),
              "1first;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16last;");
    EXPECT_EQ(number("select('#', select(1, t:iterate())(t, 16))"), 0);
    EXPECT_EQ(number("select('#', select(1, t:iterate())(t, -1))"), 0);
}

// Each stored text holds one reference to its name; a set outside the sixteen takes none, and
// replacing or dropping the row gives every reference back. (The row's cell texts are a view that
// keeps the row alive: the row goes a collection or two after the view.)
TEST_F(CellTextScriptTest, StoredTextsHoldOneReferenceEach) {
    NameHandle* probe = StringPool::instance().intern("probe");
    const int32_t base = probe->count.load();
    const struct {
        const char* code;
        int32_t refs;
    } steps[] = {
        {"r = ColumnRecord16() t = r.cell_text", 0},
        {"t:set(17, 'probe') t:set(0, 'probe')", 0},
        {"t:set(1, 'probe')", 1},
        {"t:set(1, 'probe')", 1},
        {"t:set(2, 'probe') s = CellTextArray16() s:set(3, 'probe')", 3},
        {"pcall(t.set, t, 17, {})", 3},
        {"t:set(1, 'other')", 2},
        {"t = nil r = nil s = nil for _ = 1, 4 do collectgarbage() end", 0},
    };
    for (const auto& s : steps) {
        run(s.code);
        EXPECT_EQ(probe->count.load() - base, s.refs) << s.code;
    }
    name_release(probe);
}

}  // namespace
