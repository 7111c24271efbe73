// The panels over one player and his teams: the team rows (candidates, entries per format,
// label variants, stripes), the icon grid, the detail rows, the random statistic and the
// rating bars, filled from a fixture database by scripts.
#include <gtest/gtest.h>

#include "geometry/random.h"
#include "host/testing/thread_control.h"
#include "script/binding/time_ids.h"
#include "game/data/defs/skill_table.h"
#include "tests/ui/elements/panel_fixture.h"
#include "tests/ui/elements/team_fixture.h"
#include "ui/elements/ui_player_panels.h"
#include "ui/elements/ui_team_rows_panel.h"

extern LuaBoundClass g_player_entry_class;

namespace {

constexpr int32_t kPlayer = 7;

class PlayerPanelTest : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        PlayerEntry p;
        p.id = kPlayer;
        p.kind = 2;
        p.flag = 1;
        p.detail_pair[0] = 3, p.detail_pair[1] = 9;
        p.detail_byte = 17;
        p.birth_day = 20, p.birth_month = 5, p.birth_year = 2000;
        p.attributes[1][0] = 80;  // past the table: entry 0
        p.attributes[2][0] = 5;
        p.format_ratings[0][2] = 85;
        db_.players.push_back(p);
        db_.selected_player_id = kPlayer;
        db_.profile.user_player_id = kPlayer;
        db_.current_year = 2020, db_.current_month = 5, db_.current_day = 19;
        std::strcpy(g_skill_table.entries[0].name, "none");
        std::strcpy(g_skill_table.entries[5].name, "sweep");
    }
    PlayerEntry& player() { return db_.players[0]; }
};

// ---- team rows

class RowsPanelTest : public PlayerPanelTest {
protected:
    void SetUp() override {
        PlayerPanelTest::SetUp();
        env_.set(kEnvBadgeRenderer, &badges_);
        fill_fixture_database(db_);
        db_.team_players[1] = {kPlayer};
        db_.team_players[2] = {3, kPlayer};
        db_.events = {{25.0f, 2, 10}, {30.0f, 4, 11}};
        DatabaseMatch all_formats;
        all_formats.index = 10, all_formats.format = 3, all_formats.quantity = 1, all_formats.teams = {1};
        DatabaseMatch one_day;
        one_day.index = 11, one_day.format = 1, one_day.quantity = 5, one_day.teams = {2};
        db_.matches = {all_formats, one_day};
    }
    void TearDown() override {
        PlayerPanelTest::TearDown();
        EXPECT_EQ(badge_store_.live(), 0);
    }
    FakeTextures badge_store_;
    FakeBadges badges_{&badge_store_};
};

TEST_F(RowsPanelTest, ThreeStripesAlwaysAndEmptyCaption) {
    run("r = UiRowsPanel(env); assert(r:get_caption() == '')");
    auto* r = object<UiRowsPanel>("r", g_ui_rows_panel_class);
    Recorded out;
    EXPECT_TRUE(draw(r, out));
    EXPECT_EQ(out.styles(), (std::vector<int32_t>{105, 106, 105}));
    run("r:populate(db, nil)");
    ASSERT_EQ(r->row_count, 2);
    out.clear();
    draw(r, out);
    EXPECT_EQ(out.with_style(105), 2);
    EXPECT_EQ(out.with_style(106), 1);
}

TEST_F(RowsPanelTest, EntriesPerFormatAndLabelVariants) {
    db_.profile.user_team_id = 999;  // no team entry: no row, never read
    run("r = UiRowsPanel(env); r:populate(db, nil)");
    auto* r = object<UiRowsPanel>("r", g_ui_rows_panel_class);
    EXPECT_EQ(rows_panel_candidates(db_), (std::vector<int32_t>{999, 1, 2}));
    ASSERT_EQ(r->row_count, 2);
    const UiRowsPanelRow& cobras = r->rows[0];
    EXPECT_STREQ(ui_name_text(cobras.display_name), "COBRAS");
    // Format code 3 marks every entry; a quantity of 1 takes the labels' variant 1.
    const char* variant1[3] = {"Test", "One-day", "Twenty20"};
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(cobras.entries[k].present, 1) << k;
        EXPECT_STREQ(ui_name_text(cobras.entries[k].label), variant1[k]);
    }
    EXPECT_STREQ(ui_name_text(cobras.headline), looked("headline_band_2").c_str());  // grade 2: key a of 30
    const UiRowsPanelRow& bears = r->rows[1];
    EXPECT_EQ(bears.entries[0].present, 0);
    EXPECT_EQ(bears.entries[1].present, 1);
    EXPECT_EQ(bears.entries[2].present, 0);
    EXPECT_STREQ(ui_name_text(bears.entries[1].label), "One-days");  // quantity 5: variant 0
    EXPECT_EQ(bears.headline_grade, 4);
    EXPECT_STREQ(ui_name_text(bears.headline), looked("headline_band_3").c_str());  // key b of 40
    EXPECT_EQ(badges_.calls.size(), 2u);
    run("r:populate(db, nil)");  // rebuilt, the old graphics released
    EXPECT_EQ(r->row_count, 2);
    EXPECT_EQ(badge_store_.live(), 2);
}

TEST_F(RowsPanelTest, CandidatesFollowTheDecidingTeams) {
    // A status-6 team with a major event of its own puts the profile's team first.
    db_.profile.user_team_id = 2;
    db_.team_status[1] = kRowsStatusFirst;
    db_.team_match_indices[1] = {40};
    db_.events.push_back({1.0f, 5, 40});
    EXPECT_EQ(rows_panel_candidates(db_), (std::vector<int32_t>{2, 1}));
    // Without the major event the status-7 team decides through its pairing.
    db_.events.pop_back();
    db_.team_status[1] = kRowsStatusSecond;
    db_.pairings[1] = 3;
    db_.events.push_back({1.0f, 6, 40});
    // Three candidates already: the profile's team is not put in front.
    EXPECT_EQ(rows_panel_candidates(db_), (std::vector<int32_t>{3, 1, 2}));
    db_.events = {{1.0f, 6, 40}};  // no grade 2 or 4 event adds the player's teams any more
    EXPECT_EQ(rows_panel_candidates(db_), (std::vector<int32_t>{2, 3}));
}

// ---- icon grid

TEST_F(PlayerPanelTest, IconGridCellsAndTheEmptyEighth) {
    run("g = UiIconGridPanel(env); assert(g:get_caption() == ''); g:populate(db)"
        "; assert(g:get_caption() == 'Perks')");
    auto* g = object<UiIconGridPanel>("g", g_ui_icon_grid_panel_class);
    EXPECT_EQ(g->cells[0], nullptr);  // attribute 0: empty
    ASSERT_NE(g->cells[1], nullptr);
    EXPECT_EQ(g->cells[1]->name, "ui/icons/attributes/none.dds");
    EXPECT_EQ(g->cells[2]->name, "ui/icons/attributes/sweep.dds");
    for (int32_t i = 3; i < 8; ++i) EXPECT_EQ(g->cells[i], nullptr);
    pictures_.ready_all();
    for (int32_t i = 0; i < 7; ++i) player().attributes[i][0] = static_cast<uint8_t>(i + 1);
    run("g:populate(db)");
    pictures_.ready_all();
    Recorded r;
    EXPECT_FALSE(draw(g, r));  // the eighth cell is never filled
    // Cells 0 and 4 start at x, the second row one cell height and the gap lower.
    std::vector<float> left_tops;
    for (int32_t i = 0; i < r.count(); ++i)
        if (element_box(r.list, i).x0 == 10.0f) left_tops.push_back(element_box(r.list, i).y0);
    ASSERT_EQ(left_tops.size(), 2u);
    EXPECT_FLOAT_EQ(left_tops[1] - left_tops[0], (300.0f - 4.0f) * 0.5f + 4.0f);
    // A selected id without a player leaves the panel as it is.
    NamedResourceHandle* kept = g->cells[6];
    db_.selected_player_id = 999;
    run("g:populate(db)");
    EXPECT_EQ(g->cells[6], kept);
    EXPECT_STREQ(ui_name_text(g->caption), "Perks");
}

// ---- detail rows

TEST(DetailAge, WholeYearsBeforeTheBirthday) {
    struct Case {
        uint16_t y;
        uint8_t m, d;
        int32_t age;
    };
    const Case cases[] = {{2020, 5, 19, 19}, {2020, 5, 20, 20}, {2020, 4, 30, 19}, {2020, 6, 1, 20},
                          {2000, 12, 31, 0}, {1999, 1, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(detail_age(2000, 5, 20, c.y, c.m, c.d), c.age) << c.y << "-" << int(c.m);
}

TEST(DetailRating, FirstBandNotAboveTheRating) {
    const std::pair<uint8_t, int32_t> cases[] = {{100, 0}, {90, 0}, {89, 1}, {80, 1}, {55, 4}, {50, 4}, {49, 0}, {0, 0}};
    for (auto [rating, band] : cases) EXPECT_EQ(detail_rating_band(rating), band) << int(rating);
}

TEST_F(PlayerPanelTest, DetailRowsAccumulateWithTheirRatingIcon) {
    run("d = UiDetailRowsPanel(env)");
    auto* d = object<UiDetailRowsPanel>("d", g_ui_detail_rows_panel_class);
    Recorded r;
    EXPECT_TRUE(draw(d, r));  // no rows: nothing
    EXPECT_EQ(r.count(), 0);
    db_.statuses = {{3, 2, 1}, {kPlayer, 1, 1}};
    run("d:populate(db, true)");
    ASSERT_EQ(d->rows.size(), 6u);
    EXPECT_STREQ(ui_name_text(d->rows[2].value), "3/9");
    EXPECT_STREQ(ui_name_text(d->rows[3].value), "17");
    EXPECT_STREQ(ui_name_text(d->rows[4].value), "19");
    EXPECT_EQ(std::string(ui_name_text(d->rows[5].value)), "1 " + looked("status_a_one"));
    // With the filtered match the player's rating at his position adds an icon row.
    DatabaseMatch m;
    m.index = 12, m.format = 0, m.team_ids[0] = 1, m.team_ids[1] = 2;
    db_.matches = {m};
    db_.filtered_index = 12;
    db_.team_players[1] = {3, 4, kPlayer};
    db_.current_day = 20;
    run("d:populate(db, false)");
    ASSERT_EQ(d->rows.size(), 13u);
    EXPECT_STREQ(ui_name_text(d->rows[10].value), "20");
    EXPECT_EQ(std::string(ui_name_text(d->rows[9].value)), looked("player_detail_17"));
    EXPECT_TRUE(ui_name_empty(d->rows[11].value));
    EXPECT_EQ(d->rows[11].icons, (std::vector<int32_t>{233 + 1}));  // 85: the band of 80
    // Past the twelve rating bytes there is no icon row.
    db_.team_players[1] = std::vector<int32_t>(12, 3);
    db_.team_players[1].push_back(kPlayer);
    run("d:populate(db, false)");
    EXPECT_EQ(d->rows.size(), 19u);
    r.clear();
    EXPECT_TRUE(draw(d, r));
    EXPECT_EQ(r.with_style(105) + r.with_style(106), 19);
    // An unknown selected player adds nothing.
    db_.selected_player_id = 999;
    run("d:populate(db, false)");
    EXPECT_EQ(d->rows.size(), 19u);
}

// ---- random statistic

// A seed whose first try has the format code h, block selector v and statistic index i.
int32_t seed_for(int32_t h, int32_t v, int32_t i) {
    for (int32_t seed = 1;; ++seed) {
        const int32_t s1 = lcg31_step(seed), s2 = lcg31_step(s1), s3 = lcg31_step(s2);
        if ((s1 & 3) == h && (s2 & 1) == v && s3 % 21 == i) return seed;
    }
}

TEST_F(PlayerPanelTest, RandomStatisticPicksItsBlockAndFormsItsValue) {
    run("s = UiRandomStatPanel(env)");
    auto* s = object<UiRandomStatPanel>("s", g_ui_random_stat_panel_class);
    struct Case {
        int32_t h, v, i, block;
        uint16_t value;
        std::string caption, text;
    };
    const Case cases[] = {
        {3, 1, 14, 3, 0x0C17, "Best", "3/23"},            // h 3: its own block, no format label
        {0, 1, 14, 4, 0x0C17, "Test Best", "3/23"},       // v 1: block 4 + h, variant 1
        {1, 0, 15, 1, 0x0401, "One-days " + looked("stat_15"), "1/1"},
        {2, 0, 11, 2, 0x8005, "Twenty20s High score", "5*"},
        {2, 1, 11, 6, 0x0005, "Twenty20 High score", "5"},
        {1, 1, 3, 5, 42, "One-day " + looked("stat_3"), "42"},
    };
    for (const Case& c : cases) {
        PlayerEntry p;
        p.statistics[c.block][c.i] = c.value;
        EXPECT_EQ(s->pick(p, seed_for(c.h, c.v, c.i)), 1) << c.caption;
        EXPECT_EQ(std::string(ui_name_text(s->caption)), c.caption);
        EXPECT_STREQ(ui_name_text(s->value_text), c.text.c_str());
    }
    // Every statistic absent: both texts stay.
    EXPECT_EQ(s->pick(PlayerEntry{}, 12345), 0);
    EXPECT_STREQ(ui_name_text(s->value_text), "42");
    // The script fill draws from the engine clock: the same virtual time picks the same statistic.
    for (auto& block : player().statistics)
        for (int32_t i = 0; i < 21; ++i) block[i] = i == 14 || i == 15 ? 0 : static_cast<uint16_t>(100 + i);
    const PerfClockBase saved = perf_clock_base();
    host::testing::use_virtual_clock(123456789);
    perf_clock_set_base(0, 10000000);
    run("s:populate(db); s:set_image('ignored')");
    const std::string first_caption = ui_name_text(s->caption), first_value = ui_name_text(s->value_text);
    run("s:populate(db)");
    host::testing::use_real_clock();
    perf_clock_set_base(saved.base, saved.frequency);
    EXPECT_EQ(first_caption, ui_name_text(s->caption));
    EXPECT_EQ(first_value, ui_name_text(s->value_text));
    const int32_t picked = std::atoi(first_value.c_str()) - 100;
    EXPECT_TRUE(picked >= 0 && picked < 21 && picked != 14 && picked != 15) << first_value;
    PlayerEntry same = player();
    UiRandomStatPanel* probe = new UiRandomStatPanel(&env_);
    EXPECT_GE(probe->pick(same, static_cast<int32_t>(123456789 / 10)), 1);
    EXPECT_EQ(first_value, ui_name_text(probe->value_text));  // the seed is the clock's microseconds
    probe->release();
    EXPECT_EQ(pictures_.refs("ignored"), 0);
    Recorded r;
    EXPECT_TRUE(draw(s, r, true));
    EXPECT_TRUE(r.has_text(first_value));
}

// ---- rating bars

TEST_F(PlayerPanelTest, RatingBarsClampTheTotalAndDropFractions) {
    run("b = UiRatingBarsPanel(env)");
    auto* b = object<UiRatingBarsPanel>("b", g_ui_rating_bars_panel_class);
    struct Case {
        float aggregate;
        const char* overall;
    };
    // Every weight row sums to 1, so equal aggregates rate the aggregate less the offset 5.
    const Case cases[] = {{60.0f, "55"}, {3.0f, "0"}, {200.0f, "99"}};
    for (const Case& c : cases) {
        for (float& v : player().category_values) v = c.aggregate;
        run("b:refresh(db)");
        EXPECT_STREQ(ui_name_text(b->overall_text), c.overall) << c.aggregate;
    }
    player().category_values[0] = 49.9f;
    lua_pushlightuserdata(L, nullptr);
    LuaBinding::push_object(L, &g_player_entry_class.descriptor, &player());
    lua_setglobal(L, "pl");
    lua_pop(L, 1);
    run("b:populate_player(pl)");
    EXPECT_EQ(b->bar_count, 7);
    EXPECT_STREQ(ui_name_text(b->bars[0].value_text), "49");
    EXPECT_FLOAT_EQ(b->bars[0].fill, 49.9f * kRatingFillScale);
    EXPECT_STREQ(ui_name_text(b->bars[6].label), looked("aspect_fitness").c_str());
    Recorded r;
    EXPECT_TRUE(draw(b, r, true));
    // No background with the state flag: the four even bands and their tracks, the three odd ones.
    EXPECT_EQ(r.with_style(105), 8);
    EXPECT_EQ(r.with_style(106), 6);
    EXPECT_EQ(r.with_style(177), 7);
    EXPECT_EQ(r.with_uv(context_.atlas[kRatingBadgeSprite]).size(), 1u);
    db_.profile.user_player_id = 999;
    run("b:populate(db)");
    EXPECT_STREQ(ui_name_text(b->bars[0].value_text), "49");  // unchanged
}

}  // namespace
