// The interface host's script classes: screen properties (the 1-based player, input, visible),
// the name and readiness, targets, closed screens, the manager's methods, member and constants.
#include <string>

#include "objects/ui/ui_script.h"
#include "tests/support/script_fixture.h"

namespace {

// Runs short Lua snippets against a screen and a screen manager, then checks the C++ fields behind
// them, or sets the fields and asks Lua. The fixture publishes both as the globals s and m but
// keeps ownership, so a script's write shows at once through screen_ or manager_. Refused calls go
// through run_error, which is matched on one telling word of the message.
class VisibleModel : public ViewModelBase {};

class UiScriptTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        screen_ = new UiScreen;
        screen_->name = StringPool::instance().intern("script_screen");
        ViewModelBase* vm = fw_new<VisibleModel>();
        screen_->view_model.assign(vm);
        // The tests read view_model after this release, so the reference taken by assign is what
        // keeps the model alive.
        vm->release();
        ui_screen_push(L, screen_);
        lua_setglobal(L, "s");
        ui_screen_manager_push(L, &manager_);
        lua_setglobal(L, "m");
    }
    void TearDown() override {
        // Clearing the global makes the script value unreachable, so collect() can reclaim it
        // while the screen and the Lua state both still exist.
        lua_pushnil(L);
        lua_setglobal(L, "s");
        collect();
        delete screen_;
        ScriptFixture::TearDown();
    }
    UiScreen* screen_ = nullptr;
    UiScreenManager manager_;
};

TEST_F(UiScriptTest, PlayerIsOneBasedAndInputAndVisibleFollowTheScreen) {
    // The field is zero-based with -1 for all players, and the script sees it plus one: -1 reads
    // as 0, and 0 reads as 1.
    EXPECT_EQ(number("s.player"), 0) << "all players";
    run("s.player = 1");
    EXPECT_EQ(screen_->player, 0);
    EXPECT_EQ(number("s.player"), 1);
    run("s.player = 0");
    EXPECT_EQ(screen_->player, -1);
    EXPECT_NE(run_error("s.player = 7").find("player"), std::string::npos);
    EXPECT_TRUE(truth("s.receives_input"));
    run("s.receives_input = false");
    EXPECT_EQ(screen_->receives_input, 0);
    EXPECT_TRUE(truth("s.visible"));
    run("s.visible = false");
    EXPECT_EQ(screen_->view_model->visible, 0);
    EXPECT_EQ(screen_->view_model->visible_previous, 1);
    EXPECT_FALSE(truth("s.visible"));
}

TEST_F(UiScriptTest, NameReadinessAndTargets) {
    EXPECT_EQ(text("s:name()"), "script_screen");
    // A name with its flag bit set still gives only its characters.
    screen_->name->length_word |= kNamePinnedFlag;
    EXPECT_EQ(text("s:name()"), "script_screen");
    // The name sits in the shared string pool, so the flag must not stay set for later users of
    // it.
    screen_->name->length_word &= ~kNamePinnedFlag;
    EXPECT_FALSE(truth("s:is_ready()"));
    screen_->state = 2;
    EXPECT_TRUE(truth("s:is_ready()"));
    run("s:resize(300, 200)");  // no view yet: nothing to resize
    EXPECT_NE(run_error("s:resize('wide', 200)").find("number"), std::string::npos);

    FwRenderTarget* target = fw_new<FwRenderTarget>(nullptr, nullptr);
    target->add_ref();  // one for the script's release below
    fw_render_target_push(L, target);
    lua_setglobal(L, "t");
    run("s:set_target(t)");
    EXPECT_EQ(screen_->target.get(), target);
    // One reference from creation, one from add_ref and one taken by set_target; pushing to Lua
    // adds none. The script's release leaves 2, and the last two lines drop those.
    EXPECT_EQ(target->ref_count(), 3);
    EXPECT_EQ(number("t:texture()"), 0);
    EXPECT_EQ(number("t:release()"), 2);
    EXPECT_NE(run_error("s:set_target(s)").find("FwRenderTarget"), std::string::npos);
    screen_->set_render_target(nullptr);
    target->release();
}

TEST_F(UiScriptTest, DestroyedScreensAreRefused) {
    UiScreen* gone = new UiScreen;
    ui_screen_push(L, gone);
    lua_setglobal(L, "gone");
    EXPECT_TRUE(truth("gone:is_ready() == false"));
    delete gone;
    EXPECT_NE(run_error("return gone:is_ready()").find("closed"), std::string::npos);
}

TEST_F(UiScriptTest, ManagerMethodsMemberConstantsAndLayers) {
    manager_.layers[0].push(screen_);
    run("m:show_all(false)");
    EXPECT_EQ(screen_->view_model->visible, 0);
    run("m:restore_all(true)");
    EXPECT_EQ(screen_->view_model->visible, 1);
    run("m:set_input_enabled(false)");
    EXPECT_FALSE(truth("m:input_enabled()"));
    EXPECT_EQ(manager_.input_enabled, 0);
    run("m:set_margin_selector(true)");
    EXPECT_EQ(manager_.margin_selector, 1);
    EXPECT_TRUE(truth("m.rendering_enabled"));
    run("m.rendering_enabled = false");
    EXPECT_EQ(manager_.rendering_enabled, 0);
    EXPECT_EQ(manager_.paused, 0) << "the member writes only its own byte";
    run("m:close_now(s)");
    // Closing marks the screen but does not free it, so TearDown can still delete it.
    EXPECT_EQ(screen_->closed, 1);
    run("m:reset_text_input()");  // no source: nothing happens
    EXPECT_EQ(number("UiScreenManager.priority_low"), 800);
    EXPECT_EQ(number("UiScreenManager.priority_normal"), 1000);
    EXPECT_EQ(number("UiScreenManager.priority_high"), 1200);
    EXPECT_TRUE(truth("UiLayer.top ~= nil and UiLayer.back ~= UiLayer.top"));
    EXPECT_NE(run_error("m:show_all(1)").find("boolean"), std::string::npos);
    // Empties the layer by hand, because manager_ outlives the screen that TearDown deletes.
    manager_.layers[0].count = 0;
}

}  // namespace
