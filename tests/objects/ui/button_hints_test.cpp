// Button hint lists: order by the code's position, handlers bound to the item just added, title
// notifications, activation into the screen manager's input, and the script class.
#include <gtest/gtest.h>

#include <string>

#include "objects/ui/button_hints.h"
#include "objects/ui/ui_script.h"
#include "tests/support/script_fixture.h"

namespace {
class ButtonHintsTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        fw_framework_start(nullptr);
        g_script_state = L;
    }
    void TearDown() override {
        g_button_hint_input_target = nullptr;
        g_script_state = nullptr;
        ScriptFixture::TearDown();
    }
    static std::string labels(const ButtonHintList& list) {
        std::string s;
        for (uint32_t i = 0; i < list.count(); ++i) s += list.item_at(i)->label->c_str();
        return s;
    }
};

TEST_F(ButtonHintsTest, ItemsFollowTheOrderTableStably) {
    // Codes whose order positions are 5, 2, 5 and 9.
    const uint8_t c5 = 13, c2 = 1, c9 = 19;
    ASSERT_EQ(button_hint_order(c5), 5);
    ASSERT_EQ(button_hint_order(c2), 2);
    ASSERT_EQ(button_hint_order(c9), 9);
    EXPECT_EQ(button_hint_order(200), kButtonHintOrderCount);
    ButtonHintList* list = fw_new<ButtonHintList>();
    list->add("A", c5);
    list->add("B", c2);
    list->add("C", c5);
    list->add("D", c9);
    EXPECT_EQ(labels(*list), "BCAD");  // the later 5 goes before the earlier one
    list->clear();
    EXPECT_TRUE(list->is_empty());
    list->release();
}

TEST_F(ButtonHintsTest, KeysOfTheCodes) {
    const struct {
        uint8_t code;
        uint32_t key;
    } cases[] = {{1, 187}, {2, 188}, {4, 176}, {29, 176}, {9, 178}, {31, 175}, {11, 177}, {12, 186},
                 {13, 184}, {14, 185}, {15, 183}, {18, 181}, {19, 182}, {20, 3}, {56, 179}, {57, 180}, {3, 0}};
    for (const auto& c : cases) EXPECT_EQ(button_hint_key(c.code), c.key) << int(c.code);
}

TEST_F(ButtonHintsTest, TheSameTitleNotifiesOnceUnlessForced) {
    ButtonHintList* list = fw_new<ButtonHintList>();
    list->set_title("Pick");
    list->set_title("Pick");
    EXPECT_EQ(list->title_notifications, 1);
    EXPECT_EQ(list->flag_a, 1);
    list->force();
    list->set_title("Pick");
    EXPECT_EQ(list->title_notifications, 2);
    list->set_title("Pick");
    EXPECT_EQ(list->title_notifications, 2);
    list->set_subtitle("x");
    list->set_subtitle("x");
    EXPECT_EQ(list->subtitle_notifications, 1);
    EXPECT_EQ(list->flag_b, 1);
    list->release();
}

TEST_F(ButtonHintsTest, ActivationFeedsPressAndReleaseOrRunsTheHandler) {
    UiScreenManager manager;
    ui_screen_manager_push(L, &manager);
    lua_setglobal(L, "m");
    run(R"(
        h = ButtonHintList.new()
        h:set_input_target(m)
        h:add("Back", 57)
        h:add("Go", 56)
        h:add("None", 3)
        got = nil
        h:add_with_handler("Menu", 20, function(code) got = code end)
        h:add_with_handler("Bad", 21, function() error("hint handler failed") end)
    )");
    EXPECT_EQ(number("h.count"), 5);
    run("h:activate(1)");  // Go (56) is first in the order
    ASSERT_EQ(manager.keys.count, 2);
    EXPECT_EQ(manager.keys.items[0].key, 179u);
    EXPECT_EQ(manager.keys.items[0].value, 1.0f);
    EXPECT_EQ(manager.keys.items[1].value, 0.0f);
    EXPECT_EQ(manager.controller_keys[0].count, 2);
    run("h:activate(2)");  // Back (57)
    EXPECT_EQ(manager.keys.items[2].key, 180u);
    // The handler belongs to the item it was given with, wherever that item went.
    run("local map = h:label_map() assert(map.Menu == 20 and map.Go == 56)");
    for (int i = 1; i <= 5; ++i) run("h:activate(" + std::to_string(i) + ")");
    EXPECT_EQ(number("got"), 20);
    // Go and Back again; None (3) has no key; handler items feed nothing, and the failing
    // handler is reported without ending the chunk.
    EXPECT_EQ(manager.keys.count, 8);
    EXPECT_NE(run_error("h:activate(6)").find("outside"), std::string::npos);
    run("h = nil");
    collect();
}
}  // namespace
