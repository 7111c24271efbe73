// The joint-quad script classes: the system created and driven by a script, and binders handed to
// scripts by engine code.
#include <gtest/gtest.h>

#include "anim/jointquad/joint_quad_script.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

class JointQuadScript : public ScriptFixture {
protected:
    // Hands the script a copy of a binder of `kind` under `name`, as engine code does.
    void give_binder(const char* name, int32_t kind) {
        const JointQuadBinder b{kind, nullptr};
        lua_value_push<JointQuadBinder>(L, &g_joint_quad_binder_class.descriptor, &b);
        lua_setglobal(L, name);
    }
    JointQuadSystem* system(const char* expression) {
        run("probe = " + std::string(expression));
        lua_getglobal(L, "probe");
        auto* s = static_cast<JointQuadSystem*>(LuaBinding::to_native(L, &g_joint_quad_system_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return s;
    }
};

TEST_F(JointQuadScript, BindersSetTheRetextureAndScriptFlags) {
    run("s = JointQuadSystem() s:init(nil, nil)");
    JointQuadSystem* s = system("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->initialised, 1);
    EXPECT_FALSE(truth("s.user_flag"));
    give_binder("retexturing", 3);
    give_binder("plain", 2);
    run("retexturing:attach(s)");
    EXPECT_EQ(s->auto_retexture, 1);
    run("plain:attach(s)");
    EXPECT_EQ(s->auto_retexture, 0);  // kind 2 clears it
    run("plain:set_flag(true)");
    EXPECT_TRUE(truth("s.user_flag"));
    run("plain:detach(s) plain:set_flag(false)");  // no system: nothing changes
    EXPECT_TRUE(truth("s.user_flag"));
    run("s.user_flag = false");
    EXPECT_EQ(s->script_flag, 0);
    EXPECT_NE(run_error("plain:attach({})"), "");
}

TEST_F(JointQuadScript, UpdateAdvancesTheFrameCounterAndShutdownClearsActive) {
    run("s = JointQuadSystem() s:init(nil, nil) s:update(0.016) s:update(0.016)");
    JointQuadSystem* s = system("s");
    EXPECT_EQ(s->frame_counter, 2);
    s->active = 1;
    run("s:shutdown()");
    EXPECT_EQ(s->active, 0);
    EXPECT_TRUE(truth("JointQuadMode.Retexture ~= nil and JointQuadMode.Plain ~= nil"));
    EXPECT_NE(run_error("s:update('x')"), "");
}

}  // namespace
