// The appearance's script classes: descriptor texts built and read by scripts, and an appearance
// handed to scripts by its owner.
#include <gtest/gtest.h>

#include "appearance_fakes.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_character_appearance_class;

namespace {

using appearance_test::Rig;

// run, run_error and the Lua state L come from the base; this class only gives the tests a suite
// name.
class AppearanceScript : public ScriptFixture {};

TEST_F(AppearanceScript, TextsAreBuiltAndReadByScripts) {
    run(R"(
        t = AppearanceText()
        assert(t.length == 0 and t.tag == "")
        assert(t:set_tag("kit"))
        assert(not t:set_tag("eightchr"))
        assert(t:add_float("h", 1.5))
        assert(t:add_name("model", "batter"))
        assert(t:float("h") == 1.5 and t:float("missing", -1) == -1)
        assert(t:name("model") == "batter" and t:name("h") == "")
        assert(t.tag == "kit" and t.length == 7 + 14)  -- {1, "h", 1, f32} and {5, "model", 2, 6, "batter"}
    )");
    // A table cannot serve as a key, so the call must raise a script error; any non-empty message
    // will do.
    EXPECT_NE(run_error("AppearanceText():add_float({}, 1)").size(), 0u);
}

TEST_F(AppearanceScript, AppearanceSetsTextsAndReportsReadiness) {
    Rig r;
    // With a limit of 0 the owner would hold back begin_rebuild below.
    r.owner.limit = 3;
    // r goes on owning the appearance, so the script and the native checks below work on one
    // object.
    LuaBinding::push_object(L, &g_character_appearance_class.descriptor, r.appearance.get());
    lua_setglobal(L, "app");
    run(R"(
        a = AppearanceText() a:set_tag("kit") a:add_float("h", 2)
        b = AppearanceText()
        assert(app:set_texts(a, b) == true)
        assert(app:set_texts(a, b) == false)
        assert(not app:is_ready())
        app.model_flag = true
        assert(app.model_flag == true)
        app.display_name = "batter"
        assert(app.display_name == "batter")
        assert(app.source_text_a.tag == "")
    )");
    EXPECT_EQ(r.appearance->model_flag, 1);
    EXPECT_STREQ(r.appearance->display_name->c_str(), "batter");
    ASSERT_TRUE(r.appearance->begin_rebuild());
    EXPECT_EQ(r.appearance->model->flag, 1);  // the flag written before the first rebuild reaches the model
    // set_texts alone left the script-visible text empty, as the script above asserts;
    // begin_rebuild is what brings it up to date.
    run("assert(app.source_text_a.tag == 'kit' and app.source_text_a:float('h') == 2)");
    EXPECT_FALSE(r.appearance->is_ready());  // built but not marked ready
    r.appearance->model->ready = 1;
    EXPECT_TRUE(r.appearance->is_ready());
    run("assert(app:is_ready() and not app:is_ready_and_posed())");
    EXPECT_NE(run_error("app:set_texts(5, b)").find("AppearanceText"), std::string::npos);
    // Drops the script's reference and collects it while r still holds the appearance.
    run("app = nil collectgarbage()");
}

}  // namespace
