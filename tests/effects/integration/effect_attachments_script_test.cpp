// The attachment and replay channel script classes: a script loads a definition for a pose
// through its host, raises an event that plays an effect on a joint, and sets a channel's system.
#include <array>
#include <map>

extern "C" {
#include <lauxlib.h>
}

#include "anim/model_instance.h"
#include "anim/model_object.h"
#include "effects/integration/effect_attachments.h"
#include "effects/integration/effect_script.h"
#include "render/pose.h"
#include "script/binding/script_state.h"
#include "script/hosting/script_service.h"
#include "tests/effects/integration/effect_host_fixture.h"
#include "tests/support/script_fixture.h"

// The bindings of these classes are declared here because push_object needs their descriptors to
// wrap the fixture's native objects.
extern LuaBoundClass g_resource_registry_class;
extern LuaBoundClass g_render_device_class;
extern LuaBoundClass g_pose_class;
extern LuaBoundClass g_model_object_class;

using namespace effect_test;

namespace {

// The order gives the joint index, and the pose is created with a count of 2 to match.
const char* const kNames[] = {"root", "hand"};

// Adds a script state to the host fixture and publishes its native objects as Lua globals. Globals
// live as long as the state, so a later run in the same test sees what an earlier one set. The
// scripts create their own EffectHost, apart from host_.
class AttachmentScriptTest : public HostTest {
protected:
    // The order matters: the script state must exist before the service that carries it is
    // registered, and the service must be registered before the host is created.
    void SetUp() override {
        HostTest::SetUp();
        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
        // Several tests cause script errors on purpose and read the text through
        // last_script_error, so no reporter is installed.
        g_script_error_reporter = nullptr;
        script_.state = L;
        script_.loader = &chunks_;
        services_.set(service_names::kScriptService, &script_);
        // The host's own system finds the script service at create.
        host_->shutdown();
        host_->create(&services_, device_, &files_, nullptr, registry_, registry_, nullptr);
        add_effect("spark", 1000);
        pose_ = Pose::create(NameArg("body"), 2, kNames, nullptr, nullptr, false);
        // The translation (3, 4, 5) is in the last four floats, which fits the row vector layout
        // of the effect matrices. Both joints get the same one.
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
        for (int j = 0; j < 2; ++j) std::memcpy(pose_->world_matrix(j), m, sizeof m);
        // The definitions are filed under the module name derived from "body", where the script
        // loader looks them up. The joint and effect named in them must match kNames and the
        // effect added above, or a hit would have nothing to play.
        NameHandle* module = attachment_module_name("body", true);
        chunks_.sources[module->c_str()] =
            "definitions = { joints = {'hand'}, events = { { event = 'hit', joint = 'hand', effect = 'spark', follow = 'follow' } } }";
        name_release(module);
        LuaBinding::push_object(L, &g_render_device_class.descriptor, device_);
        lua_setglobal(L, "device");
        // The cast picks the FileSystem base of files_, whose address can differ from that of the
        // whole object.
        LuaBinding::push_object(L, &g_file_layer_class.descriptor, static_cast<FileSystem*>(&files_));
        lua_setglobal(L, "files");
        LuaBinding::push_object(L, &g_resource_registry_class.descriptor, registry_);
        lua_setglobal(L, "registry");
        LuaBinding::push_object(L, &g_service_registry_class.descriptor, &services_);
        lua_setglobal(L, "services");
        LuaBinding::push_object(L, &g_pose_class.descriptor, pose_);
        lua_setglobal(L, "pose");
    }
    // The script state closes first, while the native objects its globals point to still exist.
    // The pose is freed only after the host has shut down, since attachments follow its joints.
    void TearDown() override {
        ScriptState::close(L);
        host_->shutdown();
        Pose::free(pose_);
        HostTest::TearDown();
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // after a script error.
    void run(const std::string& code) { ASSERT_TRUE(script_run_string(L, code.c_str(), "=test", 0)) << last_script_error(); }
    // For chunks that must fail; returns the message so that the caller can look for the expected
    // words in it.
    std::string run_error(const std::string& code) {
        EXPECT_FALSE(script_run_string(L, code.c_str(), "=test", 0));
        return last_script_error();
    }
    lua_State* L = nullptr;
    SourceChunks chunks_;
    ScriptService script_;
    Pose* pose_ = nullptr;
};

// The effect is requested and loaded before the set, because the definitions refer to it by name.
// An event the set does not know returns false, and a name without definitions gives nil; neither
// raises an error. Removing the set brings the host's count back to 0.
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
    // The system here is made by the script and counts its own sets. Clearing it drops them all. A
    // new writer has no system until one is assigned.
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
    // Arguments of the wrong class raise an error that names the class expected. The globals from
    // the chunk above are still there to be used.
    EXPECT_NE(run_error("system:load_skeleton(host, 'body')").find("Pose"), std::string::npos);
    EXPECT_NE(run_error("writer.system = host").find("EffectAttachmentSystem"), std::string::npos);
    // The writer, reader and system were built on the host, so they are dropped and collected
    // before it shuts down. Setting them to nil alone would leave the time of their release to the
    // collector.
    run("writer = nil reader = nil system = nil collectgarbage() host:shutdown()");
}

TEST_F(AttachmentScriptTest, ScriptsLoadAndUnloadTheDefinitionsOfModels) {
    // Models look up their definitions by resource name, and false asks for the model form of the
    // module name instead of the skeleton form. The name must equal the one set on the instance
    // below.
    NameHandle* module = attachment_module_name("props/bat.mdl", false);
    chunks_.sources[module->c_str()] =
        "definitions = { joints = {'hand'}, events = { { event = 'hit', joint = 'hand', effect = 'spark' } } }";
    name_release(module);
    ModelInstance instance;
    instance.resource_name = "props/bat.mdl";
    instance.pose = pose_;
    ModelObject model;
    model.instance = &instance;
    // Lua gets the address of a local here, so scripts may use model and empty only while this
    // test body runs.
    LuaBinding::push_object(L, &g_model_object_class.descriptor, &model);
    lua_setglobal(L, "model");
    ModelObject empty;
    LuaBinding::push_object(L, &g_model_object_class.descriptor, &empty);
    lua_setglobal(L, "empty");
    // An object without an instance is tolerated: loading it gives nil and unloading it leaves the
    // count at 1. Only unloading the model itself removes the set. The same round trip is then
    // made on a system of the script's own.
    run(R"(
        host = EffectHost()
        host:create(services, device, files, nil, registry, registry, nil, 0, 0, 0)
        host:request_effect("spark")
        host:load_pending()
        set = host:load_model(model, Rgb8(1, 2, 3))
        assert(set ~= nil and set.joint_count == 1)
        assert(set:trigger(host, "hit"))
        assert(host:load_model(empty) == nil)
        host:unload_model(empty)
        assert(host:attachments().count == 1)
        host:unload_model(model)
        assert(host:attachments().count == 0)
        system = EffectAttachmentSystem(services, host)
        assert(system:load_model(model) ~= nil and system.count == 1)
        system:unload_model(model)
        assert(system.count == 0)
    )");
    EXPECT_NE(run_error("host:load_model(pose)").find("ModelObject"), std::string::npos);
    run("system = nil collectgarbage() host:shutdown()");
    // The instance is a local too, so the model lets go of it before either is destroyed.
    model.instance = nullptr;
}

// A host with the spark loaded and the body set loaded on the pose, three hits on the hand.
constexpr const char* kThreeHits = R"(
    host = EffectHost()
    host:create(services, device, files, nil, registry, registry, nil, 0, 0, 0)
    host:request_effect("spark")
    host:load_pending()
    set = host:load_skeleton(pose, "body", Rgb8(10, 20, 30))
    for i = 1, 3 do set:trigger(host, "hit") end
    joints = set:joints()
    hand = joints:get("hand").effects
    for i = 1, 3 do hand:get(i).offset = Float4ValueA(i, 0, 0, 0) end
)";

// Works on the host set up by kThreeHits, where the three effects on the hand have the x offsets
// 1, 2 and 3, so that an entry can be recognised by its offset.
TEST_F(AttachmentScriptTest, JointMapsAnswerLookupsAndWalks) {
    run(kThreeHits);
    // A miss differs by method: get returns nil, while find returns no value at all, which
    // select('#') tells apart. iterate returns the three values of a Lua generic for, and on an
    // empty map the first step already gives nil. Clearing the copied list must leave the three
    // effects of the hand in place.
    run(R"(
        assert(joints.count == 1 and hand.count == 3)
        assert(joints:get("foot") == nil)
        assert(select('#', joints:find("foot")) == 0)
        assert(select('#', joints:find("hand")) == 1)
        local seen = {}
        for name, joint in joints:iterate() do seen[#seen + 1] = name; assert(joint.effects.count == 3) end
        assert(#seen == 1 and seen[1] == "hand")
        assert(joints.items.hand.effects.count == 3)
        local empty = JointEffectsMap()
        local step, state, start = empty:iterate()
        assert(step(state, start) == nil and empty.count == 0)
        -- assign copies the entry: later changes to the copy leave the set alone
        assert(empty:assign("wrist", joints:get("hand")))
        local copy = empty:get("wrist").effects
        assert(copy.count == 3 and copy:get(2).offset.x == 2)
        assert(copy:get(1).slot ~= nil)
        copy:clear()
        assert(hand.count == 3)
        empty:clear()
        assert(empty.count == 0 and empty:get("wrist") == nil)
    )");
}

// Positions start at 1, and a list holds at most 32 effects. A full list answers false, whereas a
// position out of range raises an error.
TEST_F(AttachmentScriptTest, EffectListsCopyInsertAndRefuseAtTheirLimits) {
    run(kThreeHits);
    // Two appends and an insert at 1 give the offsets 3, 1, 2. Inserting at count + 1 is allowed
    // and acts as an append: with three entries, position 4 works. Entries are copies, so changing
    // the space in this list does not reach the hand. The list is local, so it is stored in full
    // for the chunks that follow.
    run(R"(
        local list = AttachedEffectList()
        local steps = 0
        for _ in list:iterate() do steps = steps + 1 end
        assert(steps == 0 and list.count == 0)
        assert(list:append(hand:get(1)) and list:append(hand:get(2)))
        assert(list:insert(hand:get(3), 1))
        local xs = {}
        for i, e in list:iterate() do xs[i] = e.offset.x end
        assert(#xs == 3 and xs[1] == 3 and xs[2] == 1 and xs[3] == 2)
        assert(list:find(2).offset.x == 1 and #list.items == 3)
        list:set(3, hand:get(1))
        assert(list:get(3).offset.x == 1)
        assert(list:insert(hand:get(2), 4) and list:get(4).offset.x == 2)
        list:get(1).space = AttachmentSpace.world
        assert(list:get(1).space == AttachmentSpace.world and hand:get(3).space == AttachmentSpace.joint)
        assert(list:get(1).lifetime < 0)
        while list.count < 32 do assert(list:append(hand:get(1))) end
        assert(not list:append(hand:get(1)) and not list:insert(hand:get(1), 1))
        assert(list.count == 32 and list:get(1).offset.x == 3)
        full = list
    )");
    // Each call needs a chunk of its own, since an error ends the chunk. The hand has three
    // effects, so 4 is the last position for an insert and 5 is refused; for get and set on the
    // full list the limit is 32.
    for (const char* bad : {"full:get(0)", "full:get(33)", "full:set(33, hand:get(1))", "hand:insert(hand:get(1), 5)",
                            "hand:insert(hand:get(1), 0)"})
        EXPECT_NE(run_error(bad).find("index outside"), std::string::npos) << bad;
    EXPECT_NE(run_error("full:append(joints)").find("AttachedEffect"), std::string::npos);
    // Calling the method with a dot passes joints as the object itself, so this checks the type of
    // self and not of an argument.
    EXPECT_NE(run_error("AttachedEffectList.clear(joints)").find("AttachedEffectList"), std::string::npos);
    run("full = nil collectgarbage() host:shutdown()");
}

TEST_F(AttachmentScriptTest, TintsAreRgb8ValuesOrTables) {
    // Channels left out of Rgb8 default to 255. The same name is loaded on the same pose three
    // times, which makes three separate sets in call order.
    run(R"(
        local white = Rgb8()
        assert(white.r == 255 and white.g == 255 and white.b == 255)
        local c = Rgb8(1, 2)
        assert(c.r == 1 and c.g == 2 and c.b == 255)
        host = EffectHost()
        host:create(services, device, files, nil, registry, registry, nil, 0, 0, 0)
        a = host:load_skeleton(pose, "body", Rgb8(10, 20, 30))
        b = host:load_skeleton(pose, "body", {40, 50, 60})
        n = host:load_skeleton(pose, "body", nil)
    )");
    // The colours are read from the native side. The pointer stays good after the pop because the
    // Lua global still holds the host.
    lua_getglobal(L, "host");
    auto* h = static_cast<EffectHost*>(LuaBinding::to_native(L, &g_effect_host_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EffectAttachmentSystem* s = h->attachments();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->count(), 3);
    const uint8_t want[2][3] = {{10, 20, 30}, {40, 50, 60}};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(s->set_at(i)->colours.size(), 1u);
        const Rgb8 c = s->set_at(i)->colours[0];
        EXPECT_EQ((std::array<uint8_t, 3>{c.r, c.g, c.b}), (std::array<uint8_t, 3>{want[i][0], want[i][1], want[i][2]}));
    }
    // A nil tint leaves the colour list empty; it is not stored as white.
    EXPECT_TRUE(s->set_at(2)->colours.empty());
    // 256 and -1 do not fit in a byte, and a string is no colour. The count checked afterwards
    // shows that a refused load leaves no set behind.
    for (const char* bad : {"host:load_skeleton(pose, 'body', {1, 2, 256})", "Rgb8(-1)",
                            "host:load_skeleton(pose, 'body', 'red')"})
        EXPECT_FALSE(script_run_string(L, bad, "=test", 0)) << bad;
    EXPECT_EQ(s->count(), 3);
    run("host:shutdown()");
}

TEST(Rgb8Test, SetWhiteFillsAllThreeBytes) {
    // The fourth byte is a guard: it must still be 7 afterwards, which shows that set_white writes
    // three bytes and no more.
    unsigned char bytes[4] = {1, 2, 3, 7};
    Rgb8* c = reinterpret_cast<Rgb8*>(bytes);
    EXPECT_EQ(c->set_white(), c);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 7);
}

}  // namespace
