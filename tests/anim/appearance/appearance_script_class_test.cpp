// A character appearance made by a script from its services and scripted definitions, rebuilt,
// fed to a material of the headless device and collected; the script-facing errors.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "anim/appearance/appearance_definitions.h"
#include "anim/appearance/appearance_script.h"
#include "appearance_fakes.h"
#include "platform/services/service_registry.h"
#include "render/material.h"
#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"
#include "tests/render/execution_fixture.h"

// Drives a character appearance through its Lua bindings and checks the native object behind them.
// SetUp prepares the device, a two-joint pose and the service table, publishes the fixture's
// objects as script globals, then runs the definitions; kMake builds an appearance from those
// globals. The first test follows one appearance from construction through rebuild, material
// update, rig and a change of definitions to garbage collection. The second passes wrong arguments
// and expects script errors. The scripts borrow the native objects, so the script state has to
// close before those are destroyed.
extern LuaBoundClass g_pose_class;
extern LuaBoundClass g_render_device_class;
extern LuaBoundClass g_texture_resource_class;

namespace {

using namespace appearance_test;

// The two definitions differ in their text keys: defs reads "height" and "colour", later reads
// "height" alone. Switching from one to the other must therefore drop "colour".
const char* kDefinitions = R"(
calls = 0
sizes = function(a, b, i, c) return 256, 512, 1 end
defs = AppearanceDefinitions{
  variants = {
    { { name = "body",
        names = function(a, b, c) return "skin", "", "", "cape", "" end,
        groups = { { name = "body", items = {
          { kind = 0, name = "diffuse", texture = "shirt", size = sizes },
          { kind = 2, name = "gloss", value = function(a, b, c) if a.tag == "kit" then return 0.5 end return 0.25 end },
        } } } } },
  },
  text_keys = { "height", "colour" },
}
later = AppearanceDefinitions{ variants = {}, text_keys = { "height" } }
)";

class AppearanceScriptClass : public ExecutionTest {
protected:
    void SetUp() override {
        // The base fixture must run first, since the shader library and the material system below
        // need its device.
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        const uint32_t mat = w.add_constant_buffer(0x85, std::vector<uint8_t>(32, 0));
        const uint32_t mtx = w.add_constant_buffer(0x85, std::vector<uint8_t>(64, 0));
        ShaderLibraryWriter::Technique t;
        t.name = "char";
        t.passes = {{}, {{0x1, 0}}};
        t.layouts = {{"Material", 4, mat, {{"tint_colour", 0}, {"gloss", 16}}}, {"JointMatrix", 6, mtx, {{"joint_matrix", 0}}}};
        t.groups = {{"surface", 0, {{"colour_mask", 0}, {"diffuse", 1}}}};
        w.add_technique(t);
        ASSERT_GE(load_library(w), 0);
        material_system_init(device_);

        static const char* const kNames[] = {"root", "head"};
        static const int16_t kParents[] = {-1, 0};
        pose = Pose::create(NameArg("hero"), 2, kNames, kParents, nullptr, false);
        ASSERT_NE(pose, nullptr);
        const float kId[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float head[16];
        std::memcpy(head, kId, 64);
        // The root is the identity, so the head's world translation equals this local one, (1, 2,
        // 3).
        head[12] = 1, head[13] = 2, head[14] = 3;
        pose->set_local_transform(0, kId);
        pose->set_local_transform(1, head);
        pose->update_world_transforms();
        // The constructor call in kMake names no queue. The appearance finds it through this
        // entry, so it must be registered before a script builds one.
        services.set(NameArg(kAppearanceCompositorService), &queue);
        owner.limit = 8;

        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
        g_script_error_reporter = nullptr;
        give(g_service_registry_class, &services, "services");
        give(g_service_registry_class, &tables, "tables");
        // push_object takes an untyped pointer, so the cast to the base class has to happen here.
        // The address of a derived object need not be that of its base, and the binding would
        // otherwise read the wrong place.
        give(g_appearance_owner_class, static_cast<AppearanceOwner*>(&owner), "owner");
        give(g_appearance_environment_class, static_cast<AppearanceEnvironment*>(&environment), "env");
        give(g_appearance_rig_class, static_cast<AppearanceRig*>(&rig), "rig");
        give(g_appearance_input_class, &input, "input");
        give(g_pose_class, pose, "pose");
        give(g_render_device_class, device_, "dev");
        // Runs last, so the chunk starts with the bindings up and the globals in place.
        ASSERT_TRUE(run(kDefinitions)) << error();
    }
    void TearDown() override {
        // Closing the state collects an appearance that is still alive, and its release reaches
        // the owner and other objects of this fixture. They, the materials and the pose must still
        // exist at that point. L is null if SetUp stopped before creating it.
        if (L) ScriptState::close(L);
        for (MaterialInstance* m : made_) {
            m->~MaterialInstance();
            engine_heap().free(m);
        }
        Pose::free(pose);
        material_system_shutdown(device_);
        ExecutionTest::TearDown();
    }
    // Makes the object a global under the class's descriptor. The fixture keeps ownership, so the
    // object must outlive the script state.
    void give(LuaBoundClass& c, const void* object, const char* name) {
        LuaBinding::push_object(L, &c.descriptor, object);
        lua_setglobal(L, name);
    }
    bool run(const std::string& code) { return script_run_string(L, code.c_str(), "=test", 0); }
    std::string error() { return last_script_error(); }
    // Evaluates an expression by prefixing "return" and asking for one result. By Lua's rules nil
    // and false count as false, and everything else, 0 included, as true.
    bool truth(const std::string& expression) {
        EXPECT_TRUE(script_run_string(L, ("return " + expression).c_str(), "=test", 1)) << error();
        const bool v = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return v;
    }
    // The pointer stays usable after the pop because the global still refers to the object. Once
    // that global is cleared and collected, it must not be used.
    CharacterAppearance* appearance(const char* global) {
        lua_getglobal(L, global);
        auto* a = static_cast<CharacterAppearance*>(LuaBinding::to_native(L, &g_character_appearance_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return a;
    }
    MaterialInstance* material(const char* n) {
        void* p = engine_heap().allocate(sizeof(MaterialInstance), 16);
        auto* m = new (p) MaterialInstance(nullptr, NameArg("char"), NameArg(n), false);
        made_.push_back(m);
        EXPECT_TRUE(m->ensure_bound());
        return m;
    }
    // The index counts floats, not bytes: index 2 would read 8 bytes past the parameter's start. A
    // missing parameter gives -1.
    float word(MaterialInstance* m, const char* param, int index = 0) {
        const MaterialInstance::ParamRef p = m->find_param(param);
        if (!p.param) return -1.0f;
        float f;
        std::memcpy(&f, m->constant_blocks.items[p.block].block->data + p.param->byte_offset + 4 * index, 4);
        return f;
    }

    lua_State* L = nullptr;
    Pose* pose = nullptr;
    ServiceRegistry services, tables;
    AppearanceCompositorQueue queue;
    FakeOwner owner;
    FakeEnvironment environment;
    FakeRig rig;
    int input = 0;
    std::vector<MaterialInstance*> made_;
};

// The three nils are the optional inputs. The closing true and 1 are read back below as apply_flag
// and context_slot.
const char* kMake = "app = CharacterAppearance(services, owner, defs, env, nil, nil, nil, pose, 0, rig, tables, true, 1)";

TEST_F(AppearanceScriptClass, ScriptsMakeRebuildAndFeedAnAppearance) {
    ASSERT_TRUE(run(kMake)) << error();
    CharacterAppearance* a = appearance("app");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->owner, &owner);
    EXPECT_EQ(a->compositor_queue, &queue);  // found in the service table
    EXPECT_EQ(a->option_a, nullptr);         // nil options stay null
    EXPECT_EQ(a->option_c, nullptr);
    EXPECT_EQ(a->skeleton, pose);
    EXPECT_EQ(a->joint_index, 1);  // "head"
    EXPECT_EQ(a->apply_flag, 1);
    EXPECT_EQ(a->context_slot, 1);
    // Construction alone builds no model; that waits for rebuild.
    EXPECT_TRUE(truth("app.model == nil and not app:is_ready()"));

    // The tag "kit" selects the gloss of 0.5, and the two floats are the keys that the later
    // switch of definitions is checked on. After rebuild the model exists at once, while its ready
    // flag is still off.
    ASSERT_TRUE(run(R"(
        a = AppearanceText() a:set_tag("kit") a:add_float("height", 2) a:add_float("colour", 3)
        b = AppearanceText()
        assert(app:set_texts(a, b))
        app.rig_callback = function() calls = calls + 1 end
        assert(type(app.rig_callback) == "function")
        app.compositor_input = input
        assert(app.compositor_input ~= nil)
        app:rebuild(dev)
        assert(app.model ~= nil and app.model.name == "character" and not app.model.ready)
    )")) << error();
    EXPECT_EQ(a->compositor_input, &input);
    EXPECT_EQ(a->script_errors, 0);
    EXPECT_EQ(owner.applied, 1);
    EXPECT_EQ(environment.jobs_made, 1);  // the texture was asked of the loader
    ASSERT_EQ(a->cloth_names.count, 1);
    EXPECT_STREQ(a->cloth_names.entries[0].name->c_str(), "cape");

    // find_texture pushes the texture the binding holds and keeps its count as it was.
    TextureResource* held = a->find_texture("body", "body", "diffuse");
    ASSERT_NE(held, nullptr);
    // The native lookup above already took a reference, so the count is noted after it and
    // compared once the script has made its own lookup.
    const int32_t references = held->references;
    ASSERT_TRUE(script_run_string(L, "return app:find_texture('body', 'body', 'diffuse')", "=test", 1)) << error();
    EXPECT_EQ(LuaBinding::to_native(L, &g_texture_resource_class.descriptor, -1, nullptr), held);
    lua_pop(L, 1);
    EXPECT_EQ(held->references, references);
    // Gives back the reference that the native find_texture took.
    a->drop_texture(held);
    EXPECT_TRUE(truth("app:find_texture('legs', 'body', 'diffuse') == nil"));

    // The per-frame constants reach an attached material on the headless device.
    MaterialInstance* body = material("body");
    a->attach_material(*device_->immediate, "body", body);
    EXPECT_FLOAT_EQ(word(body, "gloss"), 0.5f);  // the scripted value for tag "kit"
    // update reads through the model's render object, so one is supplied by hand. It is a local
    // and has to be unhooked before the test ends.
    AppearanceRenderObject object;
    object.pose = pose;
    a->model->render_object = &object;
    ASSERT_TRUE(run("app:update(dev)")) << error();
    EXPECT_FLOAT_EQ(a->joint_matrix[12], 1.0f);  // the head's world translation, from the skeleton
    EXPECT_FLOAT_EQ(a->joint_matrix[14], 3.0f);
    EXPECT_FLOAT_EQ(word(body, "joint_matrix"), 1.0f);  // the layout's one component written

    // The rig: cloth pieces go to the rig, the scripted callback runs once.
    rig.rig_pose = pose;
    a->on_rig_ready();
    a->evaluate_rig(L);
    ASSERT_EQ(rig.attached.size(), 1u);
    EXPECT_EQ(rig.attached[0], std::vector<std::string>{"cape"});
    EXPECT_TRUE(truth("calls == 1 and not app:is_ready_and_posed()"));
    // The flag is set on the native model, and the script sees it at once because its model object
    // refers to the same one.
    a->model->ready = 1;
    EXPECT_TRUE(truth("app.model.ready"));
    // The collection at the end still reaches the model, so the pointer to the local render object
    // is cleared first.
    a->model->render_object = nullptr;
    a->detach_material(body);

    // Switching definitions drops the keys only the old ones read.
    ASSERT_TRUE(run("app:switch_definitions(defs, later)")) << error();
    EXPECT_FLOAT_EQ(appearance_text_read_float(a->applied_text_a, "height", -1), 2.0f);
    // -1 is the fallback passed to the read, so it shows that "colour" is gone, while "height"
    // keeps its 2.
    EXPECT_FLOAT_EQ(appearance_text_read_float(a->applied_text_a, "colour", -1), -1.0f);
    EXPECT_EQ(a->cloth_hash, 0u);
    // The tag isn't one of the text keys, so the switch leaves it alone.
    EXPECT_STREQ(a->applied_text_a.tag, "kit");

    // A collected appearance that was never released gives its model back.
    ASSERT_TRUE(run("app = nil collectgarbage() collectgarbage()")) << error();
    EXPECT_EQ(owner.models_released, 1);
}

TEST_F(AppearanceScriptClass, WrongArgumentsAndMalformedDefinitionsRaiseScriptErrors) {
    struct Case {
        const char* code;
        const char* expected;  // a part of the error text
    };
    // The constructor cases each spoil one argument of the call in kMake, so the expected word
    // points at the type that was refused. Paths in the definition errors count from 1 as Lua
    // does: variants[1][1].name is the first material of the first variant.
    const Case cases[] = {
        {"CharacterAppearance(services, env, defs, env, nil, nil, nil, pose, 0, rig, tables, true, 1)", "AppearanceOwner"},
        {"CharacterAppearance(services, owner, defs, env, 5, nil, nil, pose, 0, rig, tables, true, 1)", "AppearanceInput"},
        {"CharacterAppearance(services, owner, defs, env, nil, nil, nil, rig, 0, rig, tables, true, 1)", "Pose"},
        {"CharacterAppearance(services, owner, defs, env, nil, nil, nil, pose, 'x', rig, tables, true, 1)", "number"},
        {"CharacterAppearance(services, owner, defs, env, nil, nil, nil, pose, 0, rig, tables, true)", "number"},
        {"AppearanceDefinitions(5)", "table"},
        {"AppearanceDefinitions{ variants = { { { name = 5 } } } }", "variants[1][1].name"},
        {"AppearanceDefinitions{ variants = { { { name = 'm', groups = { { name = 'g', items = { { name = 'i', kind = 3 } } } } } } } }", "kind"},
        {"AppearanceDefinitions{ variants = { { { name = 'm', names = 'x' } } } }", "names"},
        {"AppearanceDefinitions{ morphs = { { morph = 'm' } } }", "source"},
        {"AppearanceDefinitions{ text_keys = { 1 } }", "text_keys[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_FALSE(run(std::string("local x = ") + c.code));
        // The text has to match too, since a failure for some other reason, such as a syntax
        // error, would also make run return false.
        EXPECT_NE(error().find(c.expected), std::string::npos) << error();
    }
    // The same state must still build a valid appearance after the failures above. The next cases
    // need it as their target.
    ASSERT_TRUE(run(kMake)) << error();
    for (const char* code : {"app:update(5)", "app:switch_definitions(defs, 5)", "app:find_texture('a', {}, 'c')",
                             "app.rig_callback = 5", "app.compositor_input = pose"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(run(code));
    }
    // -1 means no callback is set, so the refused assignment of 5 left the property untouched.
    EXPECT_EQ(appearance("app")->rig_callback, -1);
    ASSERT_TRUE(run("app:release() app:release()")) << error();  // release is final and may repeat
    EXPECT_EQ(owner.models_released, 0);  // nothing was built
}

}  // namespace
