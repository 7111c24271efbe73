// The picture item kinds: keyed texts from definition records with their fallback, rows that draw
// nothing or wait for their pictures, and pictures given back exactly once.
#include <gtest/gtest.h>

#include "game/ai/team_player_database_script.h"
#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"
#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/elements/picture_items.h"
#include "ui/widgets/ui_item_list.h"

namespace {

class PictureItemsTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        const std::string table = text_table_file({{"item_bat_bowling_title", "Bat"},
                                                   {"item_bat_bowling_subtitle", "Willow"},
                                                   {kKeyedFallbackTitleKey, "Nothing"},
                                                   {kKeyedFallbackSubtitleKey, "Yet"}});
        ASSERT_TRUE(TextTable::load_bytes(table.data(), int64_t(table.size()), false));
        env_.set(kEnvTextureService, &textures_);
        list_ = std::make_unique<DrawList2D>(64, 0);
    }
    void TearDown() override {
        WidgetFixture::TearDown();
        TextTable::unload();
    }
    UiItemRow row() { return UiItemRow{nullptr, list_.get(), &context_, 0, 0, 600, 80, 1.0f, 1.0f, 44.0f}; }
    FakeTextures textures_;
    std::unique_ptr<DrawList2D> list_;
};

TEST_F(PictureItemsTest, KeyedTextsComeFromTheRecordOrTheFallbackKeys) {
    run("k = UiKeyedTextItem(); r = DefinitionRecord(); r.content = true; r.table_index = 1; r.name = 'bat'");
    run("k:set_content(r)");
    EXPECT_TRUE(truth("k.has_content"));
    EXPECT_EQ(text("table.concat({k:texts()}, '/')"), "Bat/Willow");
    run("r.content = false; k:set_content(r)");  // clear flag: fallback texts, has_content kept
    EXPECT_EQ(text("table.concat({k:texts()}, '/')"), "Nothing/Yet");
    EXPECT_TRUE(truth("k.has_content"));
    run("r.table_index = 9; r.content = true; k:set_content(r)");  // outside the name table: no name
    EXPECT_EQ(text("select(1, k:texts())"), "MISSING:item_bat__title");
    EXPECT_NE(run_error("k:set_content(UiKeyedTextItem())").find("DefinitionRecord"), std::string::npos);

    // A locked item without content draws nothing and is finished; with content it waits for its picture.
    auto* item = object<UiKeyedTextItem>("k", g_ui_keyed_text_item_class);
    run("k2 = UiKeyedTextItem(); k2.locked = true");
    auto* bare = object<UiKeyedTextItem>("k2", g_ui_keyed_text_item_class);
    EXPECT_TRUE(bare->draw(row(), false));
    EXPECT_EQ(list_->element_count(), 0);
    bare->offers_action = 1;
    bare->draw_selected_overlay(row(), 0, 0);
    EXPECT_EQ(list_->element_count(), 0);  // no action icon on a locked row
    EXPECT_FALSE(item->draw(row(), false));  // no picture yet
    // Pictures: an empty name keeps the current one; a replaced one is given back once.
    run("k:set_image(env, 'one'); k:set_image(env, ''); k:set_image(env, 'two')");
    EXPECT_EQ(textures_.live(), 1);
    EXPECT_EQ(textures_.made[1]->name, "two");
    run("k = nil; k2 = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(textures_.live(), 0);
}

TEST_F(PictureItemsTest, CardsShowAPlaceholderUntilThePictureLoads) {
    run("c = UiPictureCardItem(); c.locked = true; c:set_content(env, 'Title', 'Sub', 'Cap', 'face')");
    EXPECT_EQ(text("table.concat({c:texts()}, '/')"), "Title/Sub/Cap");
    EXPECT_EQ(textures_.live(), 2);  // the picture and the lock picture
    auto* card = object<UiPictureCardItem>("c", g_ui_picture_card_item_class);
    EXPECT_FALSE(card->draw(row(), false));
    ASSERT_GT(list_->element_count(), 0);
    const ElementBox placeholder = element_box(*list_, 0);
    EXPECT_EQ(placeholder.x1 - placeholder.x0, 80.0f * kCardPictureFraction);  // a square of the picture height
    EXPECT_EQ(placeholder.a, static_cast<uint8_t>(kPlaceholderAlpha * 255.0f));
    // Without a caption the caption clears; the replaced pictures are given back.
    run("c:set_content(env, 'T', 'S', nil, 'face2')");
    EXPECT_EQ(text("select(3, c:texts())"), "");
    EXPECT_EQ(textures_.live(), 2);
    card->release_resources();  // the list dropping its items
    EXPECT_EQ(textures_.live(), 0);
    run("n = UiPictureNoteItem(); n:set_content(env, env, env, 'note')");
    EXPECT_EQ(textures_.live(), 1);
    EXPECT_NE(run_error("n:set_content(env, 1, env, 'x')").find("bound object"), std::string::npos);
    auto* note = object<UiPictureNoteItem>("n", g_ui_picture_note_item_class);
    EXPECT_EQ(std::string(note->texts[1]->c_str()), kNoteText2);
    EXPECT_FALSE(note->draw(row(), false));  // the texts are drawn, the picture is awaited
    run("n = nil; c = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(textures_.live(), 0);
}

TEST_F(PictureItemsTest, EmblemsRenderTheTeamBadgeAndWaitForIt) {
    FakeBadges badges(&textures_);
    env_.set(kEnvBadgeRenderer, &badges);
    TeamRecord team = make_team(7, 0, "Owls");
    LuaBinding::push_object(L, &g_team_record_class.descriptor, &team);
    lua_setglobal(L, "team");
    run("e = UiEmblemItem(env)");
    auto* emblem = object<UiEmblemItem>("e", g_ui_emblem_item_class);
    EXPECT_FALSE(emblem->draw(row(), false));  // before set_content: nothing, unfinished
    EXPECT_EQ(list_->element_count(), 0);
    run("e:set_content(team); e:set_content(team)");
    EXPECT_EQ(text("e.team_name"), "Owls");
    ASSERT_EQ(badges.calls.size(), 2u);
    EXPECT_EQ(badges.calls[0].object, kBadgeObjectName);
    EXPECT_EQ(textures_.live(), 1);  // the first emblem was given back
    EXPECT_FALSE(emblem->draw(row(), false));  // still rendering
    EXPECT_NE(run_error("e:set_content(env)").find("TeamRecord"), std::string::npos);
    run("e = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(textures_.live(), 0);
}

}  // namespace
