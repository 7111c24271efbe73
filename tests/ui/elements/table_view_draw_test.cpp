// The table view's drawing: stars filled by value, row numbers only when positive, animated
// icons stepping per pulse, cycling texts and their fades, column-cursor arrows on the lit row
// only, script sprites outside the atlas drawing nothing, and the title row.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ui/elements/panel_fixture.h"
#include "ui/elements/option_list.h"
#include "ui/elements/table_view.h"
#include "ui/elements/team_grid.h"

namespace {

class TableDrawTest : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        table_ = new UiTableView(&env_);
        table_->set_width(0, 600.0f);
        table_->set_height(0, 240.0f);
        table_->row_height = 40.0f;
        table_->visible_rows = 6;
        table_->show_leading_icon = 0;
    }
    void TearDown() override {
        table_->release();
        PanelFixture::TearDown();
    }
    void column(int32_t kind) { table_->add_column(kind, 0, 200.0f, true, g_empty_name, 0, 0, 0); }
    void add(const std::string& cells, int32_t id = 1) {
        ASSERT_EQ(luaL_dostring(L, ("return " + cells).c_str()), 0) << lua_tostring(L, -1);
        table_->add_row(L, lua_gettop(L), id);
        lua_pop(L, 1);
    }
    const DrawList2D& draw() {
        table_->invalidate();
        table_->draw_content(&context_, &scissor_, nullptr);
        return *table_->draw_list;
    }
    // The elements textured with atlas sprite s (either way round), as boxes.
    std::vector<ElementBox> sprites(int32_t s, bool partial = false) {
        const DrawList2D& d = *table_->draw_list;
        const UiAtlasRect r = context_.atlas[s];
        std::vector<ElementBox> out;
        for (int32_t i = 0; i < d.element_count(); ++i) {
            const DrawElement2D& e = d.element(i);
            float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f;
            for (int32_t k = 0; k < e.vertex_count; ++k)
                u0 = std::min(u0, e.vertices[k].u), u1 = std::max(u1, e.vertices[k].u), v0 = std::min(v0, e.vertices[k].v);
            if (e.vertex_count && u0 == r.left && v0 == r.top && (partial || u1 == r.right)) out.push_back(element_box(d, i));
        }
        return out;
    }
    std::vector<const TextRenderBatch::Element*> texts(const std::string& t) {
        std::vector<const TextRenderBatch::Element*> out;
        if (!table_->draw_list->text_batch) return out;
        for (const auto& e : table_->draw_list->text_batch->elements())
            if (e.text == t && !e.hidden) out.push_back(&e);
        return out;
    }

    UiTableView* table_ = nullptr;
    ScissorStack scissor_;
};

TEST_F(TableDrawTest, StarsFillByValueAndNumbersOnlyWhenPositive) {
    column(5);  // stars
    column(2);  // row number
    add("{{}, {}}");
    table_->set_row_values(L, (luaL_dostring(L, "return {stars_a = 2.5}"), lua_gettop(L)), 0);
    lua_pop(L, 1);
    draw();
    EXPECT_EQ(sprites(97).size(), 5u);  // five empty stars of each kind
    EXPECT_EQ(sprites(99).size(), 5u);
    EXPECT_EQ(sprites(100, true).size(), 0u);  // stars_b 0: none filled
    const std::vector<ElementBox> filled = sprites(98, true);
    ASSERT_EQ(filled.size(), 3u);  // two full and a half
    EXPECT_FLOAT_EQ(filled[0].x1 - filled[0].x0, kStarSize);
    EXPECT_FLOAT_EQ(filled[1].x1 - filled[1].x0, kStarSize);
    EXPECT_FLOAT_EQ(filled[2].x1 - filled[2].x0, std::floor(kStarSize * 0.5f));
    EXPECT_EQ(sprites(98).size(), 2u);  // the half star's UV stops halfway
    EXPECT_FLOAT_EQ(filled[2].x0 - filled[0].x0, 2.0f * kStarSize);

    for (int32_t v : {0, -1}) {
        table_->set_row_value(v, 0);
        draw();
        EXPECT_TRUE(texts(std::to_string(v)).empty()) << v;
    }
    table_->set_row_value(7, 0);
    draw();
    EXPECT_EQ(texts("7").size(), 1u);
}

TEST_F(TableDrawTest, AnimatedIconsStepPerPulseAndTextsCycle) {
    column(1);  // animated icon
    column(9);  // cycling text
    add("{{frames = {10, 11, 12}}, {texts_a = {'x', 'y'}}}");
    add("{{frames = {20}}, {texts_a = {'only'}}}");
    table_->frame_level = 0.5f;
    table_->cycle_timer = 1.0f;
    const int32_t expected[] = {10, 11, 12, 10, 11};
    for (int32_t pulses = 0; pulses < 5; ++pulses) {
        table_->frame_pulse.pulse_count = pulses;
        table_->cycle_counter = pulses;
        draw();
        for (int32_t f : {10, 11, 12})
            EXPECT_EQ(sprites(f).size(), f == expected[pulses] ? 1u : 0u) << pulses << " pulses, frame " << f;
        // The single frame never changes and keeps the full alpha; three frames follow the level.
        ASSERT_EQ(sprites(20).size(), 1u);
        EXPECT_EQ(sprites(20)[0].a, 255);
        EXPECT_NEAR(sprites(expected[pulses])[0].a, 127, 1);
        EXPECT_EQ(texts(pulses % 2 == 0 ? "x" : "y").size(), 1u) << pulses;
        EXPECT_EQ(texts("only").size(), 1u);
    }
    // A counter below 0 still picks a frame inside the list.
    table_->frame_pulse.pulse_count = -1;
    draw();
    EXPECT_EQ(sprites(12).size(), 1u);
    // Two texts fade in at the start of their period; a single text does not fade.
    table_->cycle_timer = 0.1f;
    draw();
    ASSERT_EQ(texts("x").size(), 1u);  // the counter stands at 4
    EXPECT_NEAR(texts("x")[0]->colour[3], 127, 2);
    EXPECT_EQ(texts("only")[0]->colour[3], 255);
    table_->cycle_timer = 2.9f;
    draw();
    EXPECT_NEAR(texts("x")[0]->colour[3], 127, 2);
}

TEST_F(TableDrawTest, ArrowsOnlyOnTheLitRowsCursorColumn) {
    for (int k = 0; k < 3; ++k) column(11);
    for (int r = 0; r < 3; ++r) add("{{text = 'a'}, {text = 'b'}, {text = 'c'}}", r);
    table_->select(1);
    struct Case {
        int32_t cursor;
        size_t arrows;
        float first_arrow_x;  // the left arrow's x when there is one, else the right arrow's
    };
    const float aw = context_.piece_width(5) * table_->arrow_scale;
    const Case cases[] = {{0, 1, 200.0f - 5.0f - aw}, {1, 2, 200.0f + 5.0f}, {2, 1, 400.0f + 5.0f}};
    for (const Case& c : cases) {
        table_->cursor_column = c.cursor;
        draw();
        const std::vector<ElementBox> arrows = sprites(5);
        ASSERT_EQ(arrows.size(), c.arrows) << "cursor " << c.cursor;
        EXPECT_FLOAT_EQ(arrows[0].x0, c.first_arrow_x) << "cursor " << c.cursor;
        // On the selected row (the second item, 40 to 80).
        EXPECT_GE(arrows[0].y0, 40.0f);
        EXPECT_LT(arrows[0].y1, 80.0f);
    }
    table_->selected = -1;
    draw();
    EXPECT_TRUE(sprites(5).empty());
}

TEST_F(TableDrawTest, ScriptSpritesOutsideTheAtlasDrawNothing) {
    column(8);   // cell icon
    column(19);  // animated badge
    column(1);   // animated icon
    add("{{}, {}, {}}");
    const int32_t baseline = draw().element_count();
    struct Case {
        const char* cells;
        int32_t pulses;
    };
    const Case cases[] = {{"{{icon = -5}, {}, {}}", 0},          {"{{icon = 900}, {}, {}}", 0},
                          {"{{}, {icon = -2}, {}}", 0},          {"{{}, {icon = 40, frames = {-3}}, {}}", 1},
                          {"{{}, {}, {frames = {-1, 834}}}", 1}, {"{{}, {}, {frames = {-1, 834}}}", 2}};
    for (const Case& c : cases) {
        table_->clear_rows();
        add(c.cells);
        table_->frame_pulse.pulse_count = c.pulses;
        EXPECT_EQ(draw().element_count(), baseline) << c.cells;
    }
    // An atlas sprite in range does draw.
    table_->clear_rows();
    add("{{icon = 40}, {}, {}}");
    draw();
    EXPECT_EQ(sprites(40).size(), 1u);
}

TEST_F(TableDrawTest, TitleRowStandsBeforeTheRows) {
    column(11);
    add("{{text = 'first'}}");
    Name title("Squad");
    table_->set_title(title.get());
    table_->select(0);
    draw();
    ASSERT_EQ(texts("Squad").size(), 1u);
    ASSERT_EQ(texts("first").size(), 1u);
    // Row 0 is drawn in the second item, one row height lower (batch positions are canvas fractions).
    EXPECT_NEAR((texts("first")[0]->y - texts("Squad")[0]->y) * 1080.0f, 40.0f, 0.01f);
}

}  // namespace

namespace {

// Renders a team's graphic as a 64 x 32 picture named by the target and the badge shape.
class PictureBadges : public BadgeRenderer {
public:
    explicit PictureBadges(PictureService* p) : pictures(p) {}
    NamedResourceHandle* render_badge(const TeamBadge& badge, VectorScene*, const char* target, int32_t w,
                                      int32_t h) override {
        sizes.push_back({w, h});
        return pictures->acquire((std::string(target) + "_" + std::to_string(badge.shape)).c_str());
    }
    PictureService* pictures;
    std::vector<std::pair<int32_t, int32_t>> sizes;
};

class TableImageTest : public TableDrawTest {
protected:
    void SetUp() override {
        TableDrawTest::SetUp();
        TeamRecord a{}, b{};
        a.id0 = 7;
        a.info.word_a = 70;
        b.id0 = 8;
        b.info.word_a = 80;
        db_.add_builtin(a);
        db_.add_builtin(b);
        table_->renderer = &badges_;
    }
    void TearDown() override {
        table_->clear_all();
        TableDrawTest::TearDown();
    }
    PictureBadges badges_{&pictures_};
};

TEST_F(TableImageTest, OneImagePerIdDrawnInTheTeamGraphicColumn) {
    TeamIdList ids;
    for (int32_t id : {7, 0, 99, 8, 7}) ids.add(id);
    table_->request_team_images(&db_, ids, nullptr);
    table_->request_team_images(&db_, ids, nullptr);  // nothing new
    ASSERT_EQ(badges_.sizes.size(), 2u);               // 0 and the unknown 99 are passed over
    EXPECT_EQ(badges_.sizes[0], std::make_pair(kTeamImageWidth, kTeamImageHeight));
    EXPECT_EQ(pictures_.refs(std::string(kTeamImageTargetName) + "_70"), 1);

    column(16);
    add("{{}}", 8);
    add("{{}}", 5);  // no graphic for id 5: its cell draws nothing of its own
    draw();
    EXPECT_FALSE(table_->is_cache_valid());  // the graphic is not ready yet
    pictures_.ready_all();
    const DrawList2D& d = draw();
    EXPECT_TRUE(table_->is_cache_valid());
    int32_t quads = 0;
    for (int32_t i = 0; i < d.element_count(); ++i) {
        const ElementBox b = element_box(d, i);
        if (b.x1 - b.x0 == 64.0f && b.y1 - b.y0 == 32.0f) {
            ++quads;
            EXPECT_EQ(b.x0, std::floor(100.0f - 32.0f));  // centred on the column's own width
            EXPECT_EQ(b.y0, std::floor(20.0f - 16.0f));
        }
    }
    EXPECT_EQ(quads, 1);
    table_->clear_all();
    EXPECT_EQ(pictures_.live(), 0);
}

}  // namespace

namespace {

TEST_F(TableDrawTest, CellsStartPastTheLeadingColumnAndStripesContinueTheParity) {
    table_->show_leading_icon = 1;
    column(11);
    add("{{text = 'lead'}}");
    add("{{text = 'next'}}");
    draw();
    ASSERT_EQ(texts("lead").size(), 1u);
    EXPECT_NEAR(texts("lead")[0]->x * 1920.0f, kLeadingColumnWidth + table_->cell_padding, 0.01f);
    // Six row slots fill the 240-pixel view: two rows, then four stripes in alternating colours.
    table_->selected = -1;
    draw();
    std::vector<uint8_t> stripe_red;
    const DrawList2D& d = *table_->draw_list;
    for (int32_t i = 0; i < d.element_count(); ++i) {
        const ElementBox b = element_box(d, i);
        if (b.x1 - b.x0 == 600.0f && b.y1 - b.y0 == 40.0f) stripe_red.push_back(b.r);
    }
    const uint8_t even = table_->stripe_colour_even.r, odd = table_->stripe_colour_odd.r;
    EXPECT_EQ(stripe_red, (std::vector<uint8_t>{even, odd, even, odd, even, odd}));
}

}  // namespace
