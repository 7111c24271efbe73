// The effect host and slot script classes: a script creates a host on the headless device,
// requests an effect by name, plays it in a slot once loaded and controls the play.
#include "effects/integration/effect_script.h"
#include "script/binding/script_state.h"
#include "tests/effects/integration/effect_host_fixture.h"
#include "tests/support/script_fixture.h"

// Declared outside the unnamed namespace below; inside it the names would have internal linkage
// and would not refer to the real class objects.
extern LuaBoundClass g_resource_registry_class;
extern LuaBoundClass g_render_device_class;

using namespace effect_test;

namespace {

// Scripts reach the device, files, registry and services as globals and build their own EffectHost
// from them, so the host_ of the base class plays no part in these tests.
class HostScriptTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
        // With no reporter set, the helpers below read a failure's text from last_script_error.
        g_script_error_reporter = nullptr;
        LuaBinding::push_object(L, &g_render_device_class.descriptor, device_);
        lua_setglobal(L, "device");
        // The class descriptor stands for the FileSystem base, so the pointer is converted to that
        // base before it is pushed; the address of a base part can differ from that of the whole
        // object.
        LuaBinding::push_object(L, &g_file_layer_class.descriptor, static_cast<FileSystem*>(&files_));
        lua_setglobal(L, "files");
        LuaBinding::push_object(L, &g_resource_registry_class.descriptor, registry_);
        lua_setglobal(L, "registry");
        LuaBinding::push_object(L, &g_service_registry_class.descriptor, &services_);
        lua_setglobal(L, "services");
    }
    void TearDown() override {
        // The script state is closed first because its objects refer to the device and registry
        // that the base tear-down frees.
        ScriptState::close(L);
        HostTest::TearDown();
    }
    // A fatal assertion in a helper leaves just the helper, so the test goes on after a failed
    // script and later lines may fail as a result.
    void run(const std::string& code) { ASSERT_TRUE(script_run_string(L, code.c_str(), "=test", 0)) << last_script_error(); }
    std::string run_error(const std::string& code) {
        EXPECT_FALSE(script_run_string(L, code.c_str(), "=test", 0));
        return last_script_error();
    }
    // Runs the expression as a chunk with one result and pops it again, so the stack stays level
    // across calls. By Lua's rule nil and false alone count as false.
    bool truth(const std::string& e) {
        EXPECT_TRUE(script_run_string(L, ("return " + e).c_str(), "=test", 1)) << last_script_error();
        const bool v = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return v;
    }
    double number(const std::string& e) {
        EXPECT_TRUE(script_run_string(L, ("return " + e).c_str(), "=test", 1)) << last_script_error();
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    lua_State* L = nullptr;
};


TEST_F(HostScriptTest, AScriptPlaysAnEffectByNameOnceItHasLoaded) {
    add_effect("spark", 100);
    // One poll is needed before the file is ready, which gives the script a moment to see the
    // loading state and to call play on a slot that has no effect yet.
    reads_.set_polls_until_done(1);
    run(R"(
        host = EffectHost()
        host:create(services, device, files, nil, registry, registry, nil, 0, 0, 0)
        assert(host:loaded() and not host:loading())
        host:request_effect("spark")
        assert(host:loading() and not host:loaded())
        slot = host:acquire_slot("spark")
        slot:set_position(Float4ValueA(1, 2, 3, 0))
        slot:play()
        assert(not slot:playing() and slot.handle == -1 and slot.time == 0)
        host:update(0)
        host:update(0)
        assert(host:loaded() and slot:playing())
        host:update(1 / 60)
        local p = slot:position()
        assert(p.x == 1 and p.y == 2 and p.z == 3)
    )");
    EXPECT_GE(number("slot.handle"), 0);
    EXPECT_GT(number("slot.time"), 0);
    run("host:set_paused(slot.handle, true)");
    EXPECT_TRUE(truth("host:is_paused(slot.handle)"));
    // The stop takes effect in the updates that follow it, so the script runs two before the slot
    // is checked.
    run("slot:stop() host:update(0) host:update(0)");
    EXPECT_FALSE(truth("slot:playing()"));
    run("slot:release()");
    EXPECT_TRUE(truth("host:acquire_slot('smoke') == nil"));
    // Drops the last script reference and forces a collection, so the host is destroyed while the
    // objects it was created with still exist.
    run("host:shutdown() host = nil collectgarbage()");
}

TEST_F(HostScriptTest, RemoveAllNowLeavesTheFollowUpUpdatesToTheCaller) {
    add_effect("spark", 100);
    run(R"(
        host = EffectHost()
        host:create(services, device, files, nil, registry, registry, nil, 0, 0, 0)
        host:request_effect("spark")
        host:load_pending()
        a = host:acquire_slot("spark") a:play()
        b = host:acquire_slot("spark") b:play()
        host:update(0)
        host:remove_all_now()
    )");
    // Both slots still count as playing because remove_all_now ran no update. The remove_all call
    // that follows runs the updates itself, so no host:update is needed before the next check.
    EXPECT_TRUE(truth("a:playing() and b:playing()"));
    run("host:remove_all()");
    EXPECT_TRUE(truth("not a:playing() and not b:playing()"));
    run("host:shutdown()");
}

TEST_F(HostScriptTest, WrongArgumentsRaiseScriptErrors) {
    run("host = EffectHost()");
    EXPECT_NE(run_error("host:request_effect({})").find("string"), std::string::npos);
    EXPECT_NE(run_error("host:create(services, 5)").find("RenderDevice expected"), std::string::npos);
    // The device is accepted as the second argument, so the error shows that the third one is
    // checked against its own class.
    EXPECT_NE(run_error("host:create(services, device, device)").find("FileSystem expected"), std::string::npos);
    EXPECT_NE(run_error("host:update('x')").find("number"), std::string::npos);
    EXPECT_NE(run_error("host:release_slot(host)").find("EffectSlot"), std::string::npos);
    // Before create the host does nothing.
    run("host:request_effect('spark') host:update(1) host:remove_all()");
    EXPECT_TRUE(truth("host:acquire_slot('spark') == nil and host:loaded()"));
}

}  // namespace
