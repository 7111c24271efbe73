// The item card: the item's texts and row, status bytes outside the three statuses, the empty
// card without an item, the drawing that waits for the image, and the script face.
#include "ui/elements/item_card_panel.h"

#include <gtest/gtest.h>

#include "game/ai/team_player_database_script.h"
#include "platform/text/text_table.h"
#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

// A record whose category is the status and whose second category keys the row's label.
DataTableItem item(uint8_t label_kind, uint8_t status, const char* name, uint8_t value) {
    DataTableItem i{};
    i.init();
    i.category_2 = label_kind;
    i.category = status;
    std::memcpy(i.text_1, name, std::strlen(name));
    i.number = value;
    return i;
}

class ItemCardTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
        card_ = new UiItemCardPanel(&env_);
        card_->set_width(0.0f, 300.0f);
        card_->set_height(0.0f, 200.0f);
    }
    void TearDown() override {
        card_->release();
        EXPECT_EQ(textures_.live(), 0);
        WidgetFixture::TearDown();
    }
    FakeTextures textures_;
    UiItemCardPanel* card_ = nullptr;
};

TEST_F(ItemCardTest, ItemFillsTitleNameStatusAndOneRow) {
    const DataTableItem bat = item(2, 1, "Willow bat", 42);
    card_->populate(1, "bat_picture", &bat);
    EXPECT_EQ(card_->title, text_for_kind_a(1));
    EXPECT_STREQ(card_->name->c_str(), "Willow bat");  // as stored, no case change
    EXPECT_STREQ(card_->status->c_str(), (*text_lookup(NameArg(kItemStatusKeys[1])))->c_str());
    ASSERT_EQ(card_->rows.size(), 1u);
    EXPECT_EQ(card_->rows[0].label, text_for_kind_b(2));
    EXPECT_STREQ(card_->rows[0].value->c_str(), "42");
    EXPECT_TRUE(card_->rows[0].second == g_empty_name);
    ASSERT_NE(card_->image, nullptr);
    EXPECT_EQ(textures_.made.back()->name, "bat_picture");

    // Status byte 3 is none of the three: no status line. Without an item the card is empty.
    const DataTableItem odd = item(0, 3, "Pads", 1);
    card_->populate(0, "pads", &odd);
    EXPECT_EQ(card_->status->length(), 0u);
    EXPECT_EQ(textures_.live(), 1);  // the earlier image was released
    card_->populate(0, "pads", nullptr);
    EXPECT_EQ(card_->image, nullptr);
    EXPECT_EQ(card_->name->length(), 0u);
    EXPECT_TRUE(card_->rows.empty());
}

TEST_F(ItemCardTest, DrawingWaitsForTheImage) {
    const DataTableItem bat = item(2, 0, "Bat", 3);
    card_->populate(0, "bat", &bat);
    card_->alpha = 0.2f;
    ScissorStack scissor;
    card_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(card_->cache_valid, 0);
    // Background (half opacity whatever the node alpha) and the row band; no image band yet.
    ASSERT_EQ(card_->draw_list->elements.count, 2);
    EXPECT_EQ(element_box(*card_->draw_list, 0).a, 127);
    EXPECT_EQ(element_style(*card_->draw_list, 1), 106);
    textures_.make_ready();
    card_->draw_content(&context_, &scissor, nullptr);
    EXPECT_EQ(card_->cache_valid, 1);
    ASSERT_EQ(card_->draw_list->elements.count, 4);  // + the image band (105) and the image
    EXPECT_EQ(element_style(*card_->draw_list, 1), 105);
}

TEST_F(ItemCardTest, ScriptPopulates) {
    TeamPlayerDatabase db;
    DataTableItem bat = item(1, 2, "Gloves", 9);
    LuaBinding::push_object(L, &g_team_player_database_class.descriptor, &db);
    lua_setglobal(L, "db");
    LuaBinding::push_object(L, &g_data_table_item_class.descriptor, &bat);
    lua_setglobal(L, "item");
    run("c = UiItemCardPanel(env); c:populate(db, 2, 'gloves', item)");
    EXPECT_EQ(text("c.name"), "Gloves");
    run("c:populate(db, 2, 'gloves')");
    EXPECT_TRUE(truth("c.name == nil and c.status == nil"));
    EXPECT_NE(run_error("c:populate(item, 2, 'x')").find("TeamPlayerDatabase"), std::string::npos);
    EXPECT_NE(run_error("c:populate(db, 2, 'x', db)").find("DataTableItem"), std::string::npos);
    EXPECT_FALSE(run_error("c:populate(db, 4, 'x')").empty());
    run("c = nil; collectgarbage(); collectgarbage()");
}

}  // namespace
