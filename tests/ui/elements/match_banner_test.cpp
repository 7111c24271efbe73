// The match banner: nothing drawn before both side pictures are ready, names fitted to half the
// banner, the band and the right name opaque while the left name follows the node's alpha, and
// reloads replacing the pictures.
#include "ui/elements/ui_match_banner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/records/match_state.h"
#include "tests/ui/elements/panel_fixture.h"
#include "ui/widgets/ui_widget_constants.h"

extern LuaBoundClass g_match_state_class;

namespace {

// A match state with two sides: team ids and the two names the banner shows.
std::unique_ptr<MatchState> two_sides(int32_t left_id, int32_t right_id, const char* left, const char* right) {
    auto s = std::make_unique<MatchState>();
    s->sides[0].team_id = left_id;
    s->sides[1].team_id = right_id;
    std::memset(s->config.label, 0, sizeof s->config.label);
    std::strncpy(s->config.label, left, sizeof s->config.label - 1);
    std::memset(s->text32, 0, sizeof s->text32);
    std::strncpy(s->text32, right, sizeof s->text32 - 1);
    return s;
}

class MatchBannerTest : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        state_ = two_sides(11, 22, "Home", "Visitors from far away XI");
        LuaBinding::push_object(L, &g_match_state_class.descriptor, state_.get());
        lua_setglobal(L, "state");
        run("b = UiMatchBanner(env)");
        banner_ = object<UiMatchBanner>("b", g_ui_match_banner_class);
        banner_->set_width(0, 400.0f);
    }
    void TearDown() override {
        run("b = nil; state = nil; collectgarbage(); collectgarbage()");
        PanelFixture::TearDown();
    }
    void draw() { banner_->draw_content(&context_, &scissor_, nullptr); }
    const TextRenderBatch::Element* text(const std::string& t) const {
        if (!banner_->draw_list->text_batch) return nullptr;
        for (const auto& e : banner_->draw_list->text_batch->elements())
            if (e.text == t && !e.hidden) return &e;
        return nullptr;
    }

    std::unique_ptr<MatchState> state_;
    UiMatchBanner* banner_ = nullptr;
    ScissorStack scissor_;
};

TEST_F(MatchBannerTest, DrawsOnceBothPicturesAreReady) {
    draw();
    EXPECT_EQ(banner_->draw_list->element_count(), 0);  // no pictures yet: an empty list is flushed
    run("b:load_entries(state)");
    EXPECT_EQ(pictures_.refs("side_picture_11"), 1);
    EXPECT_EQ(pictures_.refs("side_picture_22"), 1);
    pictures_.ready("side_picture_11");
    draw();
    EXPECT_EQ(banner_->draw_list->element_count(), 0);  // the right picture is not ready
    EXPECT_FALSE(banner_->is_cache_valid());
    pictures_.ready("side_picture_22");
    draw();
    EXPECT_TRUE(banner_->is_cache_valid());
    // Two pictures (64 x 32 each: left at the start, right ending at the width) and the band.
    ASSERT_EQ(banner_->draw_list->element_count(), 3);
    EXPECT_EQ(element_box(*banner_->draw_list, 0).x0, 0.0f);
    EXPECT_EQ(element_box(*banner_->draw_list, 1).x1, 400.0f);
    const ElementBox band = element_box(*banner_->draw_list, 2);
    EXPECT_EQ(band.y0, kBannerBandOffset);
    EXPECT_EQ(band.x1 - band.x0, 400.0f);
    // Loading another state replaces both pictures.
    auto other = two_sides(33, 44, "", "B");
    banner_->load_entries(*other);
    EXPECT_EQ(pictures_.refs("side_picture_11"), 0);
    EXPECT_EQ(pictures_.refs("side_picture_33"), 1);
    banner_->dispose();
    EXPECT_EQ(pictures_.live(), 0);
}

TEST_F(MatchBannerTest, NamesFitHalfTheBannerAndOnlyTheLeftFollowsTheAlpha) {
    banner_->load_entries(*state_);
    pictures_.ready_all();
    banner_->set_alpha(0.5f);
    draw();
    const TextRenderBatch::Element* left = text("Home");
    const TextRenderBatch::Element* right = text("Visitors from far away XI");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // The long name is scaled to exactly half the banner; the short one keeps size 1.
    const float f = 200.0f / context_.measure_text(right->text.c_str(), kBannerNameFont, 1.0f);
    EXPECT_LT(f, 1.0f);
    EXPECT_NEAR(context_.measure_text(right->text.c_str(), kBannerNameFont, f), 200.0f, 0.01f);
    EXPECT_NEAR(right->size / left->size, f, 1e-4f);
    // Batch positions are fractions of the 1920-wide canvas.
    EXPECT_NEAR(right->x * 1920.0f, 400.0f - 200.0f - kBannerNameMargin, 0.01f);
    EXPECT_NEAR(left->x * 1920.0f, kBannerNameMargin, 0.01f);
    // Alpha: the band and the right name stay opaque, the left name is at half.
    EXPECT_EQ(element_box(*banner_->draw_list, 2).a, 255);
    EXPECT_EQ(right->colour[3], 255);
    EXPECT_NEAR(static_cast<double>(left->colour[3]), 127.0, 1.0);
    // An empty name is not drawn.
    auto unnamed = two_sides(11, 22, "", "Right");
    banner_->load_entries(*unnamed);
    draw();
    EXPECT_EQ(text(""), nullptr);
    EXPECT_NE(text("Right"), nullptr);
    EXPECT_NE(run_error("b:load_entries(3)").find("MatchState"), std::string::npos);
}

}  // namespace
