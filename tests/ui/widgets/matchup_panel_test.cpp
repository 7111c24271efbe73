// The match-up panel: sides placed crosswise (side 2 left, side 1 right), the numbers, names and
// title from both teams, the title's place for match kind 2, the subtitle, replacing sides and
// dispose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/records/match_state.h"
#include "game/records/match_title.h"
#include "tests/ui/widgets/counting_textures.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_framed_panel.h"
#include "ui/widgets/ui_matchup_panel.h"
#include "ui/widgets/ui_side_banner.h"

extern LuaBoundClass g_match_state_class;

namespace {

// Drives the panel through script globals that SetUp creates anew for each test: state wraps
// state_, while records and kind supply the numbers and the match kind. Tests change those inputs,
// call set_side again, and then read the panel's fields or the text runs it drew.
class MatchupPanelTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // Set before the panel is built, so that the emblems it asks for come from emblems_, whose
        // reference counts the tests read.
        env_.set(kEnvTextureService, static_cast<NamedResourceService*>(&emblems_));
        state_ = std::make_unique<MatchState>();
        set_team(1, 11, "Home");
        set_team(2, 22, "Away");
        // The script gets a pointer to an object that state_ still owns, so the global must be
        // gone before state_ is destroyed.
        LuaBinding::push_object(L, &g_match_state_class.descriptor, state_.get());
        lua_setglobal(L, "state");
        // 65535 is the largest unsigned 16-bit value; it has to show as it is, not as -1.
        run("scene = VectorScene(); p = UiMatchupPanel(env)\n"
            "records = SideRecords(); records.first_number = 7; records.second_number = 65535\n"
            "kind = MatchKind(); kind.value = 1");
        panel_ = object<UiMatchupPanel>("p", g_ui_matchup_panel_class);
        panel_->set_width(0, 800.0f);
        panel_->set_height(0, 300.0f);
    }
    void TearDown() override {
        // Runs while emblems_ and state_ still exist, as the panel uses both. Lua frees an object
        // with a finalizer only in a cycle after the one that ran it, hence two collections.
        // panel_ must not be used after this.
        run("p = nil; state = nil; scene = nil; collectgarbage(); collectgarbage()");
        WidgetFixture::TearDown();
    }
    // Sides count from 1, the blocks from 0. strncpy fills the rest of its range with zeros, so a
    // new name leaves nothing of a longer old one, and the last byte of the buffer is not touched.
    void set_team(int32_t side, int32_t id, const char* name) {
        SideTeamState& t = state_->side_blocks[side - 1].team;
        t.team_id = id;
        std::strncpy(t.info.name, name, sizeof t.info.name - 1);
        t.info.name_lock = 1;
    }
    void draw() {
        ScissorStack scissor;
        panel_->draw_content(&context_, &scissor, nullptr);
    }
    // The x of the visible run of a text in canvas units (runs hold fractions of the target); -1 when none.
    float text_x(const std::string& t) const {
        if (!panel_->draw_list->text_batch) return -1.0f;
        for (const auto& e : panel_->draw_list->text_batch->elements())
            if (e.text == t && !e.hidden) return e.x * kInterfaceCanvasWidth;
        return -1.0f;
    }
    // Unlike text_x it needs a text batch, so call it only after a draw that made text.
    float text_y(const std::string& t) const {
        for (const auto& e : panel_->draw_list->text_batch->elements())
            if (e.text == t && !e.hidden) return e.y * kInterfaceCanvasHeight;
        return -1.0f;
    }
    // Sums the references over all textures made so far; one that was given back adds 0.
    int32_t live_emblems() const {
        int32_t n = 0;
        for (const auto& t : emblems_.made) n += t->references;
        return n;
    }

    CountingTextures emblems_;
    std::unique_ptr<MatchState> state_;
    UiMatchupPanel* panel_ = nullptr;
};

TEST_F(MatchupPanelTest, SideTwoStandsLeftAndTheTitleNamesBothTeams) {
    run("p:set_side(scene, state, records, kind)");
    ASSERT_EQ(panel_->side_count, 2);
    EXPECT_STREQ(panel_->sides[0].name_a->c_str(), "Away");
    EXPECT_EQ(panel_->sides[0].emblem->name, "team_emblem_22");
    EXPECT_STREQ(panel_->sides[0].number->c_str(), "65535") << "A takes the second record's number";
    EXPECT_STREQ(panel_->sides[1].name_b->c_str(), "Home");
    EXPECT_STREQ(panel_->sides[1].number->c_str(), "7");
    // The title keeps the order side 1, side 2, although side 2 stands on the left of the panel.
    EXPECT_STREQ(panel_->match_title->c_str(), "Home v Away");
    EXPECT_EQ(panel_->match_kind, 1);
    draw();
    // A's names start at name_x from the left; B's end at name_x from the right.
    EXPECT_LT(text_x("Away"), 400.0f);
    // 400 is the middle of the panel, which SetUp made 800 wide.
    EXPECT_GT(text_x("Home"), 400.0f);
    EXPECT_FLOAT_EQ(text_x("Away"), 185.0f);
    EXPECT_NE(run_error("p:set_side(scene, state, 3, kind)").find("SideRecords"), std::string::npos);
    EXPECT_NE(run_error("p:set_side(scene, state, records, 2)").find("MatchKind"), std::string::npos);
}

TEST_F(MatchupPanelTest, MatchKindTwoMovesTheTitle) {
    const float line = context_.set_font_size(kPanelTitleFont, 1.0f);
    for (const auto& [kind, y] : {std::pair{1, 90.0f}, std::pair{2, 75.0f}}) {
        run("kind.value = " + std::to_string(kind) + "; p:set_side(scene, state, records, kind)");
        panel_->invalidate();
        draw();
        // The title is centred on y and then floored to a whole unit: a line height of 21 would
        // give floor(90 - 10.5) = 79 for kind 1 and floor(75 - 10.5) = 64 for kind 2.
        EXPECT_FLOAT_EQ(text_y("Home v Away"), std::floor(y - 0.5f * line)) << kind;
    }
}

TEST_F(MatchupPanelTest, SubtitleReplacedSidesAndDispose) {
    run("p:set_side(scene, state, records, kind); p:set_title('Final')");
    EXPECT_STREQ(panel_->subtitle->c_str(), "Final");
    EXPECT_STREQ(panel_->match_title->c_str(), "Home v Away") << "set_title changes only the subtitle";
    EXPECT_EQ(live_emblems(), 2);
    // A second set_side replaces both entries, giving the old emblems back.
    set_team(1, 33, "Visitors");
    run("p:set_side(scene, state, records, kind)");
    EXPECT_EQ(panel_->side_count, 2);
    // Two sets of two emblems were taken by now, so a count of 4 would mean that the first pair
    // was kept.
    EXPECT_EQ(live_emblems(), 2);
    EXPECT_STREQ(panel_->sides[1].name_a->c_str(), "Visitors");
    draw();
    const int32_t with_sides = panel_->draw_list->element_count();
    panel_->dispose();
    EXPECT_EQ(panel_->side_count, 0);
    EXPECT_EQ(live_emblems(), 0);
    // Checked beside the sum, because one emblem released too often could cancel out another that
    // is still held.
    EXPECT_EQ(emblems_.over_released, 0);
    panel_->invalidate();
    // A disposed panel must still be able to draw. text_x gives -1 for a missing run and for a
    // hidden one, so either passes.
    draw();
    EXPECT_EQ(text_x("Visitors"), -1.0f) << "no names after dispose";
    EXPECT_LE(panel_->draw_list->element_count(), with_sides);
}

}  // namespace
