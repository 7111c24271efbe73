// The player rating panel over its tri-text base: the shared overall rating with its clamps and
// unknown roles, the name set once, fraction-only changes, the tag line, and the banner's
// geometry rule and tag cut.
#include "ui/elements/player_rating_panel.h"

#include <gtest/gtest.h>

#include "game/ai/player_ratings.h"
#include "game/ai/team_player_database_script.h"
#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

// Equal aggregates factor out of the weighted sum, so the expected rating is 50 times the row's
// weight sum, less 5. A row summing to 1 gives 45.
TEST(OverallRatingTest, WeightsOffsetAndClamps) {
    const float flat[7] = {50, 50, 50, 50, 50, 50, 50};
    // The sum is read from the live table, so retuned weights don't break the check.
    float weight_sum = 0;
    for (float w : rating_model::kRatingWeights[2]) weight_sum += w;
    EXPECT_FLOAT_EQ(rating_model::overall_rating_value(flat, 2), std::min(50.0f * weight_sum - 5.0f, 99.0f));
    const float huge[7] = {1000, 1000, 1000, 1000, 1000, 1000, 1000};
    EXPECT_EQ(rating_model::overall_rating_value(huge, 0), 99.0f);
    const float negative[7] = {-100, -100, -100, -100, -100, -100, -100};
    EXPECT_EQ(rating_model::overall_rating_value(negative, 0), 0.0f);
    // The aggregates of 1000 make a wrongly applied weight visible: any real row would push the
    // result up to 99, while no weights leave -5, which clamps to 0.
    EXPECT_EQ(rating_model::overall_rating_value(huge, 6), 0.0f);  // outside the table: weight 0, offset -5
    EXPECT_EQ(rating_model::overall_rating_value(huge, -1), 0.0f);
    // The whole-number form keeps rating unknown kinds as kind 0.
    EXPECT_EQ(rating_model::overall_from_aggregates(flat, 9), rating_model::overall_from_aggregates(flat, 0));
}

TEST(Utf8FieldTest, CutsAtAWholeCharacter) {
    char field[8];
    // Eight bytes leave room for seven and the terminator. The letters take bytes 0 to 5, so the
    // pair C3 A9 would need bytes 6 and 7. The whole character is dropped, and the z behind it is
    // not pulled forward.
    copy_utf8_field(field, 8, "abcdef\xC3\xA9z");  // the two-byte character would end at byte 8
    EXPECT_STREQ(field, "abcdef");
    copy_utf8_field(field, 8, "abc");
    EXPECT_STREQ(field, "abc");
    EXPECT_EQ(field[7], 0);
}

// Holds one player whose id matches the profile's, so update finds him unless a test changes that
// id. The tests edit db_.players[0], because push_back stored a copy of p.
class PlayerRatingPanelTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        PlayerEntry p;
        p.id = 77;
        std::strcpy(p.name, "J. Smith");
        p.role = 1;
        for (float& v : p.category_values) v = 10.0f;
        db_.players.push_back(p);
        db_.profile.user_player_id = 77;
        std::strcpy(db_.profile.tag_text, "Opener");
        panel_ = new UiPlayerRatingPanel(&env_);
    }
    void TearDown() override {
        // The panel was built on env_ and may have been given db_, so its reference is dropped
        // while both still exist. The text table is global and would otherwise carry over into
        // later tests.
        panel_->release();
        TextTable::unload();
        WidgetFixture::TearDown();
    }
    TeamPlayerDatabase db_;
    UiPlayerRatingPanel* panel_ = nullptr;
};

// The steps build on each other: the rename, the tag flag and the new tag all stay in db_ for the
// checks that follow.
TEST_F(PlayerRatingPanelTest, FollowsTheProfile) {
    const std::string table = text_table_file(
        {{kRatingLabelKey, "Overall"}, {kTagPrefixKey, "Captain"}, {"PROFILE_TAG_Opener", "Opening batter"}});
    ASSERT_TRUE(TextTable::load_bytes(table.data(), static_cast<int64_t>(table.size()), false));
    panel_->set_database(&db_);
    panel_->update(0.0f);
    EXPECT_STREQ(panel_->main_text->c_str(), "J. Smith");
    // Computed with the panel's own role instead of written as a number, since the text drops the
    // fraction and a float sum just under a whole number would show one less.
    const float r = rating_model::overall_rating_value(db_.players[0].category_values, 1);
    EXPECT_EQ(std::string(panel_->value_text->c_str()), std::to_string(static_cast<int>(r)));
    EXPECT_STREQ(panel_->detail_text->c_str(), "Overall");
    EXPECT_STREQ(panel_->tag_text, "Opening batter");  // the tag's keyed text
    // The name is set once, while empty.
    std::strcpy(db_.players[0].name, "Other");
    panel_->update(0.0f);
    EXPECT_STREQ(panel_->main_text->c_str(), "J. Smith");
    // A new fraction alone rewrites both texts.
    name_assign(panel_->value_text, g_empty_name);
    name_assign(panel_->detail_text, g_empty_name);
    db_.players[0].category_values[0] += 0.01f;
    panel_->update(0.0f);
    EXPECT_EQ(std::string(panel_->value_text->c_str()), std::to_string(static_cast<int>(r)));
    EXPECT_STREQ(panel_->detail_text->c_str(), "Overall");
    // The tag flag adds the prefix; a tag the table does not know shows as it stands.
    db_.profile.tag_flag = 1;
    panel_->update(0.0f);
    EXPECT_STREQ(panel_->tag_text, "Captain Opening batter");
    // The table has no PROFILE_TAG_Keeper, and tag_flag is still 1, so the prefix stands before
    // the raw tag.
    std::strcpy(db_.profile.tag_text, "Keeper");
    panel_->update(0.0f);
    EXPECT_STREQ(panel_->tag_text, "Captain Keeper");
    // reset, then set_database: the name comes again.
    panel_->reset();
    EXPECT_STREQ(panel_->main_text->c_str(), "");
    panel_->set_database(&db_);
    panel_->update(0.0f);
    EXPECT_STREQ(panel_->main_text->c_str(), "Other");
}

// Id 5 matches no record, so the name and rating keep their initial empty texts. This test loads
// no table, so the tag appears unkeyed.
TEST_F(PlayerRatingPanelTest, UnknownPlayerKeepsTextsButFollowsTheTag) {
    db_.profile.user_player_id = 5;
    panel_->set_database(&db_);
    panel_->update(0.0f);
    EXPECT_STREQ(panel_->main_text->c_str(), "");
    EXPECT_STREQ(panel_->value_text->c_str(), "");
    EXPECT_STREQ(panel_->tag_text, "Opener");
}

TEST_F(PlayerRatingPanelTest, BodyAndCapSpanTwiceTheWidthPlusTheWiderText) {
    // A cap sprite twice as wide as high.
    context_.atlas[kTriTextCapSprite] = UiAtlasRect{0.0f, 0.0f, 0.2f, 0.1f};
    panel_->set_width(0, 200);
    panel_->set_height(0, 40);
    name_assign(panel_->main_text, StringPool::instance().intern("Wide main text"));
    // Gives back the reference intern returned; main_text keeps the one name_assign took.
    name_release(panel_->main_text);
    copy_utf8_field(panel_->tag_text, kTriTextTagSize, "tag");
    ScissorStack scissor;
    panel_->draw_content(&context_, &scissor, nullptr);
    // The main text is wider than the tag, so it is the one that counts. The style and scale
    // passed here must match those the panel measures with.
    const float t = context_.measure_text("Wide main text", 14, 1.0f);
    EXPECT_FLOAT_EQ(panel_->body_length + panel_->cap_width, 2.0f * 200.0f * kTriTextWidthFactor + t);
    // Height 40 times the sprite's aspect of 0.2 to 0.1 gives 80.
    EXPECT_FLOAT_EQ(panel_->cap_width, 80.0f);
    const int32_t built = panel_->draw_list->elements.count;
    EXPECT_GT(built, 0);
    // A length no layout produces serves as a marker: it survives a cached draw and is overwritten
    // by a rebuild.
    panel_->body_length = -1.0f;
    panel_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(panel_->body_length, -1.0f);  // cached: nothing rebuilt
    context_.atlas_changed = true;
    panel_->draw_content(&context_, &scissor, nullptr);
    EXPECT_NE(panel_->body_length, -1.0f);
    context_.atlas_changed = false;
}

TEST_F(PlayerRatingPanelTest, ScriptMembersAndMethods) {
    LuaBinding::push_object(L, &g_team_player_database_class.descriptor, &db_);
    lua_setglobal(L, "db");
    // The 70 one-byte characters are cut to 63, leaving the field's last byte for the terminator.
    run("p = UiPlayerRatingPanel(env); p.tag_text = string.rep('x', 70); p.main_text = 'Name'");
    EXPECT_EQ(number("#p.tag_text"), 63);
    EXPECT_EQ(text("p.main_text"), "Name");
    run("p:set_database(db); p:reset()");
    EXPECT_EQ(text("p.main_text"), "");
    EXPECT_NE(run_error("p:set_database(1)").find("TeamPlayerDatabase"), std::string::npos);
}

}  // namespace
