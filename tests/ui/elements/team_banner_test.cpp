// The team banner: the colour words of the team's triples, the name wrap threshold, the badge
// wait and the script class.
#include "ui/elements/team_banner.h"

#include <gtest/gtest.h>

#include "game/ai/team_player_database_script.h"
#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

class TeamBannerTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
        env_.set(kEnvBadgeRenderer, &badges_);
    }
    FakeTextures textures_;
    FakeBadges badges_{&textures_};
};

TEST_F(TeamBannerTest, ColoursNameAndBadge) {
    TeamRecord team = make_team(8, 0, "Harbour Cats");
    const uint8_t triples[6] = {0x11, 0x22, 0x33, 0xA4, 0xB5, 0xC6};
    std::memcpy(team.reserved8, triples, 6);
    auto* b = new UiTeamBanner(&env_, nullptr);
    b->set_width(0, 400);
    b->set_height(0, 64);
    ScissorStack scissor;
    b->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(b->draw_list->elements.count, 0);  // no team: nothing drawn
    b->set_data(&team);
    EXPECT_EQ(b->primary_colour, 0xFF332211u);
    EXPECT_EQ(b->secondary_colour, 0xFFC6B5A4u);
    EXPECT_STREQ(b->team_name->c_str(), "Harbour Cats");
    ASSERT_EQ(badges_.calls.size(), 1u);
    EXPECT_EQ(badges_.calls[0].shape, 80);
    b->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(b->draw_list->elements.count, 0);  // the badge is not ready
    textures_.make_ready();
    b->draw_content(&context_, &scissor, nullptr);
    // The band in the first colour, its bottom edge in the second, then the badge.
    ASSERT_EQ(b->draw_list->elements.count, 3);
    auto rgb = [&](int32_t i) {
        const Vertex2D& v = b->draw_list->element(i).vertices[0];
        return std::vector<int>{v.r, v.g, v.b};
    };
    EXPECT_EQ(rgb(0), (std::vector<int>{0x11, 0x22, 0x33}));
    EXPECT_EQ(rgb(1), (std::vector<int>{0xA4, 0xB5, 0xC6}));
    EXPECT_EQ(b->draw_list->element(2).texture, b->badge_texture->texture_resource());
    EXPECT_LT(b->draw_list->element(0).vertices[0].y + 0.0f, b->draw_list->element(1).vertices[0].y);
    b->set_data(&team);
    EXPECT_EQ(textures_.live(), 1);  // the old badge was released
    b->release();
}

// The vector renderer's entry holds another type: the banner never takes it for its badges.
TEST_F(TeamBannerTest, BadgesComeOnlyFromTheBadgeRendererEntry) {
    env_.set(kEnvBadgeRenderer, nullptr);
    env_.set(kEnvVectorRenderer, &textures_);
    TeamRecord team = make_team(8, 0, "Harbour Cats");
    auto* b = new UiTeamBanner(&env_, nullptr);
    EXPECT_EQ(b->renderer, nullptr);
    b->set_data(&team);
    EXPECT_TRUE(badges_.calls.empty());
    EXPECT_EQ(textures_.live(), 0);
    b->release();
}

TEST_F(TeamBannerTest, NameWrapsOnePixelPastTheReserve) {
    const float m = context_.measure_text("Harbour Cats", kBannerNameFont, kBannerTextSize);
    ASSERT_GT(m, 0.0f);
    EXPECT_EQ(banner_name_text(&context_, "Harbour Cats", m + 45.0f, kBannerNameReserve, kBannerTextSize), "Harbour Cats");
    EXPECT_NE(banner_name_text(&context_, "Harbour Cats", m + 44.0f, kBannerNameReserve, kBannerTextSize),
              "Harbour Cats");
}

TEST_F(TeamBannerTest, ScriptSetsDataAndCaption) {
    TeamRecord team = make_team(8, 0, "Harbour Cats");
    LuaBinding::push_object(L, &g_team_record_class.descriptor, &team);
    lua_setglobal(L, "team");
    run("b = UiTeamBanner(env, nil); b:set_data(team); b:set_caption('one\\ntwo')");
    EXPECT_EQ(text("b.team_name"), "Harbour Cats");
    EXPECT_NE(run_error("b:set_data(3)").find("TeamRecord"), std::string::npos);
}

}  // namespace
