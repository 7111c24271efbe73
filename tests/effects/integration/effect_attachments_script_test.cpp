// The attachment and replay channel script classes: a script loads a definition for a pose
// through its host, raises an event that plays an effect on a joint, and sets a channel's system.
#include <map>

extern "C" {
#include <lauxlib.h>
}

#include "effects/integration/effect_attachments.h"
#include "effects/integration/effect_script.h"
#include "render/pose.h"
#include "script/binding/script_state.h"
#include "script/hosting/script_service.h"
#include "tests/effects/integration/effect_host_fixture.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_resource_registry_class;
extern LuaBoundClass g_pose_class;

using namespace effect_test;

namespace {

const char* const kNames[] = {"root", "hand"};

class AttachmentScriptTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
        g_script_error_reporter = nullptr;
        script_.state = L;
        script_.loader = &chunks_;
        services_.set(service_names::kScriptService, &script_);
        // The host's own system finds the script service at create.
        host_->shutdown();
        host_->create(&services_, device_, &files_, nullptr, registry_, registry_, nullptr);
        add_effect("spark", 1000);
        pose_ = Pose::create(NameArg("body"), 2, kNames, nullptr, nullptr, false);
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
        for (int j = 0; j < 2; ++j) std::memcpy(pose_->world_matrix(j), m, sizeof m);
        NameHandle* module = attachment_module_name("body", true);
        chunks_.sources[module->c_str()] =
            "definitions = { joints = {'hand'}, events = { { event = 'hit', joint = 'hand', effect = 'spark', follow = 'follow' } } }";
        name_release(module);
        lua_pushlightuserdata(L, device_);
        lua_setglobal(L, "device");
        lua_pushlightuserdata(L, &files_);
        lua_setglobal(L, "files");
        LuaBinding::push_object(L, &g_resource_registry_class.descriptor, registry_);
        lua_setglobal(L, "registry");
        LuaBinding::push_object(L, &g_service_registry_class.descriptor, &services_);
        lua_setglobal(L, "services");
        LuaBinding::push_object(L, &g_pose_class.descriptor, pose_);
        lua_setglobal(L, "pose");
    }
    void TearDown() override {
        ScriptState::close(L);
        host_->shutdown();
        Pose::free(pose_);
        HostTest::TearDown();
    }
    void run(const std::string& code) { ASSERT_TRUE(script_run_string(L, code.c_str(), "=test", 0)) << last_script_error(); }
    std::string run_error(const std::string& code) {
        EXPECT_FALSE(script_run_string(L, code.c_str(), "=test", 0));
        return last_script_error();
    }
    lua_State* L = nullptr;
    SourceChunks chunks_;
    ScriptService script_;
    Pose* pose_ = nullptr;
};

TEST_F(AttachmentScriptTest, AScriptAttachesAnEffectToAJointThroughItsHost) {
    run(R"(
        host = EffectHost()
        host:create(services, device, files, nil, registry, registry, nil, 0, 0, 0)
        host:request_effect("spark")
        host:load_pending()
        set = host:load_skeleton(pose, "body", {10, 20, 30})
        assert(set ~= nil and set.joint_count == 1)
        assert(set:trigger(host, "hit"))
        assert(not set:trigger(host, "miss"))
        host:trigger("hit")
        assert(host:attachments().count == 1)
        host:update(1 / 60)
        assert(host:load_skeleton(pose, "nobody") == nil)
        host:remove_set(set)
        assert(host:attachments().count == 0)
        host:shutdown()
    )");
}

TEST_F(AttachmentScriptTest, ScriptsMakeTheirOwnSystemsAndChannels) {
    run(R"(
        host = EffectHost()
        host:create(services, device, files, nil, registry, registry, nil, 0, 0, 0)
        host:request_effect("spark")
        host:load_pending()
        system = EffectAttachmentSystem(services, host)
        set = system:load_skeleton(pose, "body")
        assert(set and system.count == 1)
        system:trigger("hit")
        system:update(0.5)
        system:clear()
        assert(system.count == 0)
        writer = EffectReplayWriter(host, "effects")
        assert(writer.system == nil)
        writer.system = system
        assert(writer.system ~= nil)
        reader = EffectReplayReader(host, "effects")
        reader.system = system
        assert(reader.name == "effects")
        assert(AttachmentSpace.world ~= nil)
    )");
    EXPECT_NE(run_error("system:load_skeleton(host, 'body')").find("Pose"), std::string::npos);
    EXPECT_NE(run_error("writer.system = host").find("EffectAttachmentSystem"), std::string::npos);
    run("writer = nil reader = nil system = nil collectgarbage() host:shutdown()");
}

}  // namespace
