// The team grid: row assignment, fills from the database, the 544-row limit, placeholders,
// grid and linear moves, selection scrolling, marks, the name sort, availability and the badge
// pass for the visible rows, and the drawing of a locked cell.
#include "ui/elements/team_grid.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

constexpr int32_t kFramePieces = 8;  // the list-item frame around each cell

class TeamGridTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        fill_fixture_database(db_);
        env_.set(kEnvTeamAvailability, &availability_);
        env_.set(kEnvTextureService, &textures_);
        env_.set(kEnvBadgeRenderer, &badges_);
        env_.set(kEnvGameState, &state_);
        grid_ = new UiTeamGrid(&env_);
        grid_->set_width(0, 612);
        grid_->set_height(0, 400);
        source_.database = &db_;
    }
    void TearDown() override {
        grid_->release();
        WidgetFixture::TearDown();
        g_substitute_team_names = false;
    }
    std::vector<int32_t> ids() {
        std::vector<int32_t> out;
        for (const ColumnRecord16& r : grid_->rows) out.push_back(r.team_id());
        return out;
    }
    // n rows of copies of one team.
    void fill_copies(int32_t n) {
        for (int32_t i = 0; i < n; ++i) ASSERT_TRUE(grid_->add_team(source_, 1));
    }

    TeamPlayerDatabase db_;
    FakeAvailability availability_;
    FakeTextures textures_;
    FakeBadges badges_{&textures_};
    GameState state_;
    UiTeamGrid* grid_ = nullptr;
    TeamGridSource source_;
};

TEST_F(TeamGridTest, RowAssignmentKeepsStateBytes) {
    ColumnRecord16 a, b;
    const TeamRecord team = make_team(9, 0, "Nine");
    a.team = &team;
    a.value = 4.0f;
    a.marked = a.placeholder = a.unavailable = 1;
    name_assign(a.caption, StringPool::instance().intern("cap"));
    name_release(a.caption);  // the row's one reference stays
    a.badge_texture = textures_.acquire("t");
    b = a;
    EXPECT_EQ(b.team, &team);
    EXPECT_EQ(b.value, 4.0f);
    EXPECT_STREQ(b.caption->c_str(), "cap");
    EXPECT_EQ(b.marked + b.placeholder + b.unavailable, 0);
    EXPECT_EQ(a.badge_texture->references, 2);  // both rows hold the texture
    b.marked = 1;
    b = ColumnRecord16();
    EXPECT_EQ(b.marked, 1);
    EXPECT_EQ(b.team, nullptr);
    EXPECT_EQ(a.badge_texture->references, 1);
}

TEST_F(TeamGridTest, AddTeamResolvesCustomThenBuiltinAndRefusesTheRest) {
    EXPECT_TRUE(grid_->add_team(source_, 7));    // alternate id of custom 501
    EXPECT_TRUE(grid_->add_team(source_, 3));    // built-in through the id table
    EXPECT_FALSE(grid_->add_team(source_, 999));  // names no team: no row
    EXPECT_FALSE(grid_->add_team(source_, 1500));
    EXPECT_EQ(ids(), (std::vector<int32_t>{501, 3}));
    EXPECT_EQ(grid_->rows[0].badge.shape, 5010);  // the badge description is copied

    grid_->fill_from_ids(source_, 1, 2);  // group {3, 1, 999, 501}
    EXPECT_EQ(ids(), (std::vector<int32_t>{3, 1, 501}));
    EXPECT_EQ(badges_.clears, 1);
}

TEST_F(TeamGridTest, RowsStopAt544) {
    fill_copies(kTeamGridCapacity);
    EXPECT_FALSE(grid_->add_team(source_, 1));
    EXPECT_EQ(grid_->item_count(), kTeamGridCapacity);
    EXPECT_EQ(grid_->refused_rows, 1);
    grid_->set_grid(6, 100);  // 600 placeholders asked for
    grid_->fill_placeholders();
    EXPECT_EQ(grid_->item_count(), kTeamGridCapacity);
}

TEST_F(TeamGridTest, PlaceholdersAreConsumedInOrder) {
    grid_->set_grid(3, 2);
    EXPECT_EQ(grid_->column_count(), 3);
    grid_->fill_placeholders();
    ASSERT_EQ(grid_->item_count(), 6);
    EXPECT_EQ(grid_->rows[0].placeholder, 1);
    EXPECT_NE(grid_->rows[0].badge_texture, nullptr);
    ASSERT_TRUE(grid_->add_team(source_, 2));
    ASSERT_TRUE(grid_->add_team(source_, 4));
    EXPECT_EQ(grid_->item_count(), 6);
    EXPECT_EQ(grid_->team_id_at(0), 2);
    EXPECT_EQ(grid_->team_id_at(1), 4);
    EXPECT_EQ(grid_->rows[0].placeholder, 0);
    EXPECT_EQ(grid_->rows[2].placeholder, 1);
    EXPECT_EQ(grid_->rows[2].team, nullptr);
}

TEST_F(TeamGridTest, GridAndLinearMoves) {
    fill_copies(14);  // 6 a row: rows 0-5, 6-11, 12-13
    struct Case {
        int32_t from, delta;
        bool linear;
        int32_t to;
    } cases[] = {
        {13, 1, false, 0},   // past the end from the last grid row: the first cell
        {12, 1, false, 0},
        {8, 1, false, 13},   // past the end from another row: the last cell
        {7, 1, false, 13},   // 7 + 6 lies inside
        {2, 1, false, 8},
        {0, -1, false, 12},  // before the start: add k x rows
        {2, -1, false, 13},  // ... clamped to the last cell
        {13, 1, true, 0},
        {0, -1, true, 13},
        {5, 2, true, 7},
    };
    for (const Case& c : cases) {
        grid_->select(c.from);
        grid_->move(c.delta, c.linear);
        EXPECT_EQ(grid_->selected_index(), c.to) << c.from << " " << c.delta << " " << c.linear;
    }
    EXPECT_FALSE(grid_->move(0, true));  // no change reported
}

TEST_F(TeamGridTest, ColumnAndRowMovesCrossTheTrailingTile) {
    fill_copies(14);  // 6 a row; the trailing tile is index 14
    struct Case {
        int32_t from, delta;
        bool rows;
        int32_t to;
    } cases[] = {
        {13, 1, false, 14},  // onto the trailing tile
        {14, 1, false, 0},   // and round to the first team
        {0, -1, false, 14},
        {3, -16, false, 2},  // wraps however far it goes back
        {9, 1, true, 14},    // last row is 12-14: past it from another row lands on the trailing tile
        {13, 1, true, 1},    // from the last row to the same column of the top row
        {3, -1, true, 14},   // before the first row: the same column of the last row, at most 14
        {1, -1, true, 13},
        {2, 2, true, 14},    // two rows down from row 0: the trailing tile
        {0, 2, true, 12},
    };
    for (const Case& c : cases) {
        grid_->select(c.from);
        EXPECT_TRUE(c.rows ? grid_->move_rows(c.delta) : grid_->move_columns(c.delta))
            << c.from << " by " << c.delta << (c.rows ? " rows" : " columns");
        EXPECT_EQ(grid_->selected_index(), c.to) << c.from << " by " << c.delta << (c.rows ? " rows" : " columns");
    }
    // The trailing tile is no row: marks on it touch nothing and answer 0.
    grid_->select(14);
    grid_->mark_team(1);
    EXPECT_EQ(grid_->mark_selected(), 0);
    EXPECT_EQ(grid_->rows[0].marked, 1);
    EXPECT_EQ(grid_->selected_team(), nullptr);
    grid_->set_grid(0, 3);
    EXPECT_FALSE(grid_->move_columns(1));
    EXPECT_FALSE(grid_->move_rows(1));
    EXPECT_EQ(grid_->selected_index(), 14);
}

TEST_F(TeamGridTest, SelectionScrollsByGridRow) {
    fill_copies(60);  // ten grid rows
    grid_->visible_rows = 2;
    grid_->select(20);  // grid row 3
    EXPECT_EQ(grid_->first_visible_row, 2);
    grid_->select(9);  // row 1, above the view
    EXPECT_EQ(grid_->first_visible_row, 1);
    grid_->select(2);
    EXPECT_EQ(grid_->first_visible_row, 0);
    grid_->select(-1);
    EXPECT_EQ(grid_->first_visible_row, 0);
    EXPECT_EQ(grid_->visible_cell_count(), 12);
}

// With a total width the grid's rows are its visible rows and every column takes an equal share
// of that width; without one the node's width less the margins is shared out.
TEST_F(TeamGridTest, TotalWidthSetsColumnWidthAndVisibleRows) {
    grid_->set_width(0, 1000.0f);
    grid_->set_grid(4, 3);
    EXPECT_FLOAT_EQ(grid_->column_width(2), (1000.0f - grid_->margin_left - grid_->margin_right) / 4.0f);
    const int32_t visible_before = grid_->visible_rows;
    EXPECT_NE(visible_before, 4);
    fill_copies(40);
    grid_->set_grid(6, 4, 600.0f);
    EXPECT_EQ(grid_->column_count(), 6);
    EXPECT_EQ(grid_->visible_rows, 4);
    EXPECT_FLOAT_EQ(grid_->column_width(0), 100.0f);
    EXPECT_FLOAT_EQ(grid_->column_width(5), 100.0f);
    grid_->select(13);
    EXPECT_EQ(grid_->first_visible_row, 0);
    grid_->select(30);  // grid row 5 becomes the last visible row
    EXPECT_EQ(grid_->first_visible_row, 2);
    grid_->set_grid(0, 4, 600);  // no columns: no width, no division by zero
    EXPECT_FLOAT_EQ(grid_->column_width(0), 0.0f);
}

TEST_F(TeamGridTest, MarksNeedAValidSelection) {
    grid_->add_team(source_, 1);
    grid_->add_team(source_, 2);
    grid_->add_team(source_, 3);
    grid_->mark_team(3);
    grid_->select(-1);
    EXPECT_EQ(grid_->mark_selected(), 0);
    EXPECT_EQ(grid_->clear_marks(), 0);
    EXPECT_EQ(grid_->rows[2].marked, 1);  // untouched
    EXPECT_FALSE(grid_->is_selected_marked());
    grid_->select(1);
    EXPECT_EQ(grid_->mark_selected(), 2);
    EXPECT_EQ(grid_->rows[2].marked, 0);
    EXPECT_TRUE(grid_->is_selected_marked());
    EXPECT_FALSE(grid_->has_several_marked());
    grid_->mark_team(1);
    EXPECT_TRUE(grid_->has_several_marked());
    EXPECT_EQ(grid_->clear_marks(), 2);
    EXPECT_FALSE(grid_->has_several_marked());
    EXPECT_FALSE(grid_->select_team(42));
    EXPECT_TRUE(grid_->select_team(3));
    EXPECT_TRUE(grid_->is_last_selected());
    TeamIdList list;
    list.add(7);
    EXPECT_FALSE(grid_->contains_any(list));
    grid_->add_team(source_, 501);
    EXPECT_TRUE(grid_->contains_any(list));  // through the alternate id
}

TEST_F(TeamGridTest, FillMatchingSortsByFoldedNameAndSelectsPreferred) {
    TeamFilter filter;
    source_.filter = &filter;
    source_.preferred = {7, 1};  // the alternate id of 501 "zebras"
    EXPECT_EQ(grid_->fill_matching(source_), 7);
    EXPECT_EQ(ids(), (std::vector<int32_t>{502, 4, 2, 1, 3, 5, 501}));  // Ants apes bears Cobras Dingoes Eagles zebras
    EXPECT_EQ(grid_->selected_index(), 6);

    filter.query_flag_a = {1, 1};  // custom teams left out of the query
    source_.preferred = {0, 0};
    EXPECT_EQ(grid_->fill_matching(source_), 5);
    EXPECT_EQ(grid_->selected_index(), 4);  // clamped to the last row

    filter.enabled = 0;
    EXPECT_EQ(grid_->fill_matching(source_), 0);
    EXPECT_EQ(grid_->selected_index(), 0);  // an empty fill selects 0
}

TEST_F(TeamGridTest, SubstituteNamesShareOneSortKey) {
    TeamRecord a = make_team(30, 0, "Alpha"), b = make_team(31, 0, "Beta"), c = make_team(32, 0, "Omega");
    TeamRecord d = make_team(33, 0, "Zulu");
    d.info.name_lock = 1;  // keeps its own name
    a.flags = TeamRecord::kFlagNameReplaced;
    g_substitute_team_names = true;
    // Only the flags byte decides the shown name ...
    EXPECT_STREQ(team_display_name(a), kSubstituteTeamName);
    EXPECT_STREQ(team_display_name(b), "Beta");
    // ... while the sort uses the substitute name for every team without keep-name.
    grid_->fill_from_list(nullptr, {&d, &c, &b, &a});
    grid_->rows[0].value = 0;
    grid_->rows[1].value = 2;  // Omega
    grid_->rows[2].value = 1;  // Beta
    grid_->rows[3].value = 1;  // Alpha: same value as Beta, lower id
    grid_->sort_rows();
    EXPECT_EQ(ids(), (std::vector<int32_t>{30, 31, 32, 33}));
}

TEST_F(TeamGridTest, BadgesRenderForVisibleRowsOnlyWhenDirty) {
    fill_copies(30);  // five grid rows
    grid_->visible_rows = 2;
    grid_->select(0);
    badges_.calls.clear();
    grid_->update(0.0f);
    ASSERT_EQ(badges_.calls.size(), 24u);  // 12 visible cells, two pictures each
    for (const auto& call : badges_.calls) {
        EXPECT_EQ(call.w, kBadgeWidth);
        EXPECT_EQ(call.h, kBadgeHeight);
    }
    EXPECT_EQ(badges_.calls[0].object, kBadgeObjectNameAlt);
    EXPECT_EQ(badges_.calls[1].object, kBadgeObjectName);
    EXPECT_NE(grid_->rows[11].badge_texture, nullptr);
    EXPECT_EQ(grid_->rows[12].badge_texture, nullptr);
    grid_->update(0.0f);
    EXPECT_EQ(badges_.calls.size(), 24u);  // clean: nothing rendered again
    state_.change_count++;
    grid_->update(0.0f);
    EXPECT_EQ(badges_.calls.size(), 48u);  // the game state changed
    EXPECT_EQ(textures_.live(), 24);        // replaced pictures were released
    grid_->select(-1);
    badges_.calls.clear();
    grid_->update(0.0f);
    EXPECT_TRUE(badges_.calls.empty());  // nothing selected: no cells
}

TEST_F(TeamGridTest, LockedCellDrawsBlendedBadgeAndLockMark) {
    grid_->add_team(source_, 1);
    availability_.locked = {2};
    grid_->add_team(source_, 2);
    EXPECT_EQ(grid_->rows[1].unavailable, 1);
    grid_->select(0);
    grid_->update(0.0f);
    ScissorStack scissor;
    grid_->draw_content(&context_, &scissor, nullptr);
    // Per cell the eight-piece list-item frame, the background and the overlay frame; the badges
    // are not ready yet.
    EXPECT_EQ(grid_->draw_list->elements.count, 2 * (kFramePieces + 2));
    textures_.make_ready();
    grid_->draw_content(&context_, &scissor, nullptr);
    // The badges follow the backgrounds; the locked cell's badge alone blends with 1, its lock
    // mark after it, and each cell still ends with its overlay frame.
    std::vector<int32_t> blended;
    for (int32_t i = 0; i < grid_->draw_list->elements.count; ++i)
        if (grid_->draw_list->element(i).blend == 1) blended.push_back(i);
    const int32_t second = kFramePieces + 3;  // first element of the second cell
    EXPECT_EQ(grid_->draw_list->elements.count, second + kFramePieces + 4);
    EXPECT_EQ(blended, (std::vector<int32_t>{second + kFramePieces + 1}));
    EXPECT_EQ(grid_->draw_list->element(kFramePieces + 1).texture, grid_->rows[0].badge_texture->texture_resource());
    EXPECT_EQ(grid_->draw_list->element(second - 1).texture, grid_->draw_list->element(0).texture);  // atlas pieces
    // Availability is checked again for the visible cells on the next pass.
    availability_.locked.clear();
    state_.change_count++;
    grid_->update(0.0f);
    EXPECT_EQ(grid_->rows[1].unavailable, 0);
}

// Rows for the field sort: field 4's word, field 2's text and the team id.
struct FieldRow {
    int32_t id;
    uint32_t stars;
    const char* text;
};

class TeamGridFieldSortTest : public TeamGridTest {
protected:
    void fill(std::initializer_list<FieldRow> list) {
        for (const FieldRow& f : list) {
            teams_.push_back(make_team(f.id, 0, "t"));
        }
        size_t i = 0;
        for (const FieldRow& f : list) {
            source_.override_team = &teams_[i++];
            ASSERT_TRUE(grid_->add_team(source_, 0));
            ColumnRecord16& r = grid_->rows.back();
            r.cell_colour[kTeamGridStars] = f.stars;
            NameHandle* n = StringPool::instance().intern(f.text);
            name_assign(r.cell_text[kTeamGridField2], n);
            name_release(n);
        }
        source_.override_team = nullptr;
    }
    std::deque<TeamRecord> teams_;
};

TEST_F(TeamGridFieldSortTest, FieldsSortInTheirOwnDirectionWithFoldedTieBreak) {
    // Equal stars fall back to the field-2 text with case folded ("apple" before "Banana"); the
    // same text goes to the team id. 0x80000000 is compared unsigned: the largest.
    fill({{1, 3, "Banana"}, {2, 5, "x"}, {3, 3, "apple"}, {4, 0x80000000u, "y"}, {5, 3, "apple"}});
    struct Case {
        int32_t field;
        bool descending;
        std::vector<int32_t> order;
    } cases[] = {
        {kTeamGridStars, false, {4, 2, 3, 5, 1}},
        {kTeamGridStars, true, {3, 5, 1, 2, 4}},
        {kTeamGridField2, false, {3, 5, 1, 2, 4}},
        {kTeamGridField2, true, {4, 2, 1, 3, 5}},
        {kTeamGridGraphic, true, {3, 5, 1, 2, 4}},  // no order of its own: the ascending tie-break
        {kTeamGridField0, false, {3, 5, 1, 2, 4}},  // all words 0: the tie-break
    };
    for (const Case& c : cases) {
        grid_->sort_by_field(c.field, c.descending);
        EXPECT_EQ(ids(), c.order) << c.field << (c.descending ? " descending" : "");
    }
}

TEST_F(TeamGridFieldSortTest, SortRowsUsesTheSortColumnsFieldWhileFieldSortIsOn) {
    fill({{1, 1, "b"}, {2, 9, "a"}});
    grid_->field_sort = 1;
    grid_->columns[2].id = kTeamGridStars;
    grid_->sort_column = 2;
    grid_->sort_rows();
    EXPECT_EQ(ids(), (std::vector<int32_t>{2, 1}));
    grid_->columns[2].id = kTeamGridField2;
    grid_->sort_column = 6;  // outside the six columns: the order stays
    grid_->sort_rows();
    EXPECT_EQ(ids(), (std::vector<int32_t>{2, 1}));
    grid_->sort_column = 2;
    grid_->sort_descending = 1;
    grid_->sort_rows();
    EXPECT_EQ(ids(), (std::vector<int32_t>{1, 2}));
}

TEST_F(TeamGridTest, LoadTeamsRendersBothTexturesPerResolvedTeam) {
    grid_->add_team(source_, 2);
    grid_->load_teams(db_, 1, 2);  // the group holds 3, 1, 999 (no team) and 501
    EXPECT_EQ(ids(), (std::vector<int32_t>{3, 1, 501}));
    EXPECT_EQ(badges_.clears, 1);
    ASSERT_EQ(badges_.calls.size(), 6u);
    EXPECT_EQ(badges_.calls[0].shape, 30);
    EXPECT_EQ(badges_.calls[4].shape, 5010);
    for (const ColumnRecord16& r : grid_->rows) {
        EXPECT_NE(r.badge_texture, nullptr);
        EXPECT_NE(r.badge_texture_alt, nullptr);
    }
    grid_->load_teams(db_, 9, 9);  // an unknown group: no rows, every texture released
    EXPECT_TRUE(grid_->rows.empty());
    EXPECT_EQ(textures_.live(), 0);

    // A database with a scene of its teams' graphics: the badges are drawn from that scene.
    alignas(16) unsigned char scene_marker[16];
    auto* graphics = reinterpret_cast<VectorScene*>(scene_marker);
    db_.graphics_scene = graphics;
    badges_.calls.clear();
    grid_->load_teams(db_, 1, 2);
    ASSERT_EQ(badges_.calls.size(), 6u);
    for (const auto& c : badges_.calls) EXPECT_EQ(c.scene, graphics);
    EXPECT_EQ(grid_->scene, graphics);
    db_.graphics_scene = nullptr;
}

TEST_F(TeamGridTest, UpdateSelectedTeamRefillsOnlyATeamRow) {
    grid_->load_teams(db_, 1, 2);
    FakeStats stats;
    grid_->select(1);
    badges_.calls.clear();
    grid_->update_selected_team(nullptr, &stats, 4);
    const ColumnRecord16& r = grid_->rows[1];
    EXPECT_EQ(r.value, 5.0f);  // team 1, entry 4
    EXPECT_EQ(r.stat_d, 3.0f);
    EXPECT_EQ(grid_->rows[0].value, 0.0f);
    EXPECT_EQ(badges_.calls.size(), 2u);
    EXPECT_EQ(textures_.live(), 6);  // the replaced pair was released
    grid_->select(3);  // the trailing tile
    grid_->update_selected_team(nullptr, &stats, 0);
    EXPECT_EQ(badges_.calls.size(), 2u);
}

TEST_F(TeamGridTest, TrailingTileDrawsOnlyWithItsPicture) {
    ScissorStack scissor;
    // Without the picture (this fixture's default) nothing follows the team tiles.
    EXPECT_EQ(grid_->trailing_index(), -1);
    grid_->select(-1);
    grid_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(grid_->draw_list->elements.count, 0);

    textures_.missing.clear();
    UiTeamGrid* with = new UiTeamGrid(&env_);
    with->set_width(0, 612);
    with->set_height(0, 400);
    with->select(-1);
    EXPECT_EQ(with->trailing_index(), 0);
    with->draw_content(&context_, &scissor, nullptr);
    ASSERT_EQ(with->draw_list->elements.count, 1);  // an empty grid: the trailing background in cell 0
    const float empty_x = with->draw_list->element(0).vertices[0].x;

    for (int32_t i = 0; i < 7; ++i) ASSERT_TRUE(with->add_team(source_, 1));
    textures_.make_ready();
    with->select(0);
    with->draw_content(&context_, &scissor, nullptr);
    // Seven framed backgrounds (their badges not rendered yet), then the trailing background and
    // its picture in the second grid row.
    const int32_t stride = kFramePieces + 2;
    auto background = [&](int32_t cell) -> const DrawElement2D& { return with->draw_list->element(cell * stride + kFramePieces); };
    ASSERT_EQ(with->draw_list->elements.count, 7 * stride + 2);
    const DrawElement2D& tile = with->draw_list->element(7 * stride);
    EXPECT_FLOAT_EQ(tile.vertices[0].x, background(1).vertices[0].x);
    EXPECT_FLOAT_EQ(empty_x, background(0).vertices[0].x);  // the empty grid used cell 0
    EXPECT_GT(tile.vertices[0].y, background(5).vertices[0].y);
    const Vertex2D plain = tile.vertices[0];
    EXPECT_EQ(with->draw_list->element(7 * stride + 1).texture, with->trailing_texture->texture_resource());
    // Selected, the trailing tile takes the selection colour the first tile had.
    const Vertex2D lit = background(0).vertices[0];
    with->select(7);
    with->draw_content(&context_, &scissor, nullptr);
    const Vertex2D now = with->draw_list->element(7 * stride).vertices[0];
    EXPECT_EQ((std::vector<int>{now.r, now.g, now.b, now.a}), (std::vector<int>{lit.r, lit.g, lit.b, lit.a}));
    EXPECT_NE((std::vector<int>{now.r, now.g, now.b, now.a}), (std::vector<int>{plain.r, plain.g, plain.b, plain.a}));
    with->release();
    EXPECT_EQ(textures_.live(), 0);  // rows and the trailing picture released
}

}  // namespace
