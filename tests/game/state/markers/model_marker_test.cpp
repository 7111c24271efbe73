// Model markers: parameter defaults and time windows, the node placement of an update, binding
// that gives each entry its own material instance, and applying constants on the headless device
// (uploads counted in the graphics stand-in's call log).
#include "game/state/markers/model_marker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/skeleton_model_object.h"
#include "render/material.h"
#include "render/render_context_script.h"
#include "tests/render/execution_fixture.h"
#include "tests/support/script_fixture.h"

// Declared outside the unnamed namespace so that it names the program's own object; the last test
// needs its descriptor to get the native marker back from Lua.
extern LuaBoundClass g_marker_object_class;

namespace {

// Times are in ticks, 1000 to a second. The first window excludes its start, so 1000 is out and
// 1001 in, while the second includes it and ends before 1000 + 250 = 1250. The blink counts
// periods of 20 ticks from the start and is on in the odd ones: 21 / 20 = 1 is on, 41 / 20 = 2 is
// off. It goes on after both windows have closed, as 1510 shows, but is off before the start.
TEST(MarkerParams, DefaultsAndWindows) {
    MarkerParams p;
    p.init();
    EXPECT_FLOAT_EQ(p.heading[1], 1.0f);
    EXPECT_FLOAT_EQ(p.scale, 1.0f);
    EXPECT_FLOAT_EQ(p.value_b, 0.5f);
    EXPECT_FLOAT_EQ(p.applied.e + p.applied.g + p.previous.g, 3.0f);
    EXPECT_EQ(p.material_capacity, 2);
    EXPECT_FLOAT_EQ(p.blink_period, 0.02f);
    EXPECT_FLOAT_EQ(p.second_length, 0.25f);
    p.first_start = 1000;
    p.first_length = 0.5f;  // 500 ticks
    p.second_start = 1000;
    struct Case {
        int64_t t;
        bool first, second, blink;
    } cases[] = {{1000, false, true, false}, {1001, true, true, false},  {1019, true, true, false},
                 {1021, true, true, true},   {1039, true, true, true},   {1041, true, true, false},
                 {1061, true, true, true},   {1249, true, true, false},  {1250, true, false, false},
                 {1499, true, false, false}, {1510, false, false, true}, {900, false, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(p.in_first_window(c.t), c.first) << c.t;
        EXPECT_EQ(p.in_second_window(c.t), c.second) << c.t;
        EXPECT_EQ(p.blink_on(c.t), c.blink) << c.t;
    }
    // A period of zero or less cannot be divided into phases, so the blink stays off, even at 1021
    // where it was on before.
    for (float period : {0.0f, -1.0f}) {
        p.blink_period = period;
        EXPECT_FALSE(p.blink_on(1021));
        EXPECT_FALSE(p.blink_on(1041));
    }
}

// An entry's second field is its node and the third its material. The marker therefore takes
// materials 2 and 3 and moves node 2, and the visibility bytes of other materials keep their 9.
TEST(MarkerObject, UpdatePlacesTheNodeAndSetsVisibility) {
    float nodes[3 * 16] = {};
    uint8_t visibility[4] = {9, 9, 9, 9};
    ModelMaterialEntry entries[2] = {{nullptr, 1, 2, 0}, {nullptr, 2, 3, 0}};
    SkeletonRenderObject render;
    render.entries = reinterpret_cast<unsigned char*>(entries);
    render.entry_count = 2;
    render.node_transforms = nodes;
    render.node_count = 3;
    render.visibility = visibility;
    render.material_count = 4;
    DynArray8 private_list;
    private_list.init(-1);
    render.owner_private_list = &private_list;
    SkeletonModelObject model;
    model.init();
    model.render = &render;
    MarkerObject marker;
    marker.init();
    // The result is the number of material instances that were cloned; these entries have none to
    // share.
    EXPECT_EQ(marker.bind_model(&model), 0);
    EXPECT_EQ(marker.params.material_count, 2);
    EXPECT_EQ(marker.params.node_index, 2);  // the last entry's node
    ASSERT_EQ(private_list.count, 1);
    marker.bind_model(&model);
    EXPECT_EQ(private_list.count, 1);  // marked once
    marker.params.scale = 2.0f;
    marker.params.visible = 1;
    marker.params.position[0] = 3.0f;
    marker.params.position[1] = -4.0f;
    marker.params.height = 0.5f;
    // The heading has length 2 and the scale is also 2, yet the axes checked below have length 1:
    // the heading's length does not reach the matrix, and the update puts the scale back to 1.
    marker.params.heading[0] = -2.0f;  // facing -x: a quarter turn the negative way
    marker.params.heading[1] = 0.0f;
    marker.update(true);
    EXPECT_FLOAT_EQ(marker.params.scale, 1.0f);
    EXPECT_EQ(visibility[2] + visibility[3], 2);
    EXPECT_EQ(visibility[0], 9);
    EXPECT_EQ(model.shown, 1);
    EXPECT_EQ(render.render_state_shown, 1);
    // Node 2 starts at float 2 * 16 = 32. The two position values become x and z, and the height
    // becomes y.
    const float* m = nodes + 32;
    EXPECT_FLOAT_EQ(m[12], 3.0f);
    EXPECT_FLOAT_EQ(m[13], 0.5f);
    EXPECT_FLOAT_EQ(m[14], -4.0f);
    EXPECT_NEAR(m[0], 0.0f, 1e-6);   // x axis turned onto +z
    EXPECT_NEAR(m[2], 1.0f, 1e-6);
    EXPECT_NEAR(m[8], -1.0f, 1e-6);  // z axis onto -x
    marker.update(false);
    EXPECT_EQ(visibility[2], 0);
    EXPECT_EQ(model.shown, 0);
    // These lists hold memory that is given back by an explicit release, not by a destructor at
    // the end of the test.
    private_list.release();
    model.materials.release();
}

// Adds a small shader library to the headless device, with one technique whose 96-byte constant
// buffer holds six marker constants 16 bytes apart. Instances collected in made_ are destroyed by
// the fixture, including clones that a test hands over.
class MarkerMaterials : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        const uint32_t cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(96, 0));
        ShaderLibraryWriter::Technique t;
        t.name = "marked";
        t.passes = {{}, {{0x1, 0}}};
        // The names are in mixed letter case on purpose of the match: the marker has to find
        // MARKER_PULSE and marker_direction alike.
        t.layouts = {{"Marker", 4, cb,
                      {{"MARKER_PULSE", 0}, {"marker_direction", 16}, {"marker_base", 32}, {"marker_colour", 48},
                       {"marker_fade", 64}, {"marker_tint", 80}}}};
        w.add_technique(t);
        ASSERT_GE(load_library(w), 0);
        material_system_init(device_);
    }
    // Teardown runs in the reverse order of setup. The instances go before the material system,
    // and that before the base fixture's device. They were built with placement new on the engine
    // heap, so the destructor call and the free are separate steps.
    void TearDown() override {
        for (MaterialInstance* m : made_) {
            m->~MaterialInstance();
            engine_heap().free(m);
        }
        made_.clear();
        material_system_shutdown(device_);
        ExecutionTest::TearDown();
    }
    MaterialInstance* instance(const char* name) {
        void* p = engine_heap().allocate(sizeof(MaterialInstance), 16);
        auto* m = new (p) MaterialInstance(nullptr, NameArg("marked"), NameArg(name), false);
        // Binding comes before the instance is handed out, as the tests read its constant blocks
        // directly.
        m->ensure_bound();
        made_.push_back(m);
        return m;
    }
    // Counts both ways of writing a buffer. The log is cumulative, so tests take a value
    // beforehand and look at the difference.
    size_t uploads() {
        return gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kMap) +
               gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kUpdateSubresource);
    }
    // Reads a float from the first block's data in memory at a byte offset, so it shows what apply
    // wrote and not what the device received.
    static float constant(MaterialInstance* m, uint32_t offset) {
        float v;
        std::memcpy(&v, m->constant_blocks.items[0].block->data + offset, 4);
        return v;
    }
    std::vector<MaterialInstance*> made_;
};

// The shared instance is used by entries 0 and 2. Binding leaves it with the first and gives the
// other a clone, so that writing one entry's constants cannot change the other's. The instance
// used once stays as it is, hence the result of 1.
TEST_F(MarkerMaterials, SharedInstancesAreClonedAndUnchangedSourcesUploadNothing) {
    MaterialInstance* shared = instance("shared");
    MaterialInstance* own = instance("own");
    ASSERT_GT(shared->constant_blocks.count, 0);
    ModelMaterialEntry entries[3] = {{shared, 0, 0, 0}, {own, 0, 1, 0}, {shared, 1, 2, 0}};
    SkeletonRenderObject render;
    render.entries = reinterpret_cast<unsigned char*>(entries);
    render.entry_count = 3;
    SkeletonModelObject model;
    model.init();
    model.render = &render;
    MarkerObject marker;
    marker.init();
    ASSERT_EQ(marker.bind_model(&model), 1);
    EXPECT_EQ(entries[0].instance, shared);  // the first entry keeps the shared instance
    EXPECT_EQ(entries[1].instance, own);
    ASSERT_NE(entries[2].instance, shared);
    // The clone is handed to the fixture for destruction; the model can also find it by its new
    // name.
    made_.push_back(entries[2].instance);
    EXPECT_EQ(model.material(entries[2].instance->name->c_str()), entries[2].instance);

    model.shown = 1;
    // Four sources go to four offsets: d_source to 0, a_source to 16, b_source to 48 and c_source
    // to 80. The marker has room for two materials, so the clone on material 2 receives none of
    // them.
    marker.params.d_source = 0.75f;
    marker.params.a_source[0] = 0.25f;
    marker.params.b_source[0] = 0.5f;
    marker.params.c_source[0] = 2.0f;
    const size_t before = uploads();
    ASSERT_TRUE(marker.apply(&ctx()));
    EXPECT_EQ(uploads() - before, 2u);  // materials 0 and 1, one block each
    EXPECT_FLOAT_EQ(constant(shared, 0), 0.75f);  // names matched in any letter case
    EXPECT_FLOAT_EQ(constant(shared, 16), 0.25f);
    EXPECT_FLOAT_EQ(constant(shared, 32), 0.0f);
    EXPECT_FLOAT_EQ(constant(own, 48), 0.5f);
    EXPECT_FLOAT_EQ(constant(own, 64), 1.0f);
    EXPECT_FLOAT_EQ(constant(own, 80), 2.0f);
    EXPECT_FLOAT_EQ(constant(entries[2].instance, 0), 0.0f);  // material 2 is not the marker's
    EXPECT_FALSE(marker.apply(&ctx()));
    EXPECT_EQ(uploads() - before, 2u);  // unchanged: nothing written or uploaded
    // A change in one component is enough for a new write, and both materials upload their block
    // again, which takes the difference from 2 to 4.
    marker.params.c_source[3] = 0.5f;
    EXPECT_TRUE(marker.apply(&ctx()));
    EXPECT_EQ(uploads() - before, 4u);
    model.shown = 0;
    // The source does change here, so the false result comes from the hidden model and not from
    // the comparison with earlier values.
    marker.params.d_source = 9.0f;
    EXPECT_FALSE(marker.apply(&ctx()));  // a hidden model is left alone
    model.materials.release();
}

// The whole path from a script: bind the marker to the model, show it through a handle's update,
// set its sources and apply through the handle with the render context; the uploads land in the
// headless device's call log.
TEST_F(MarkerMaterials, ScriptsBindUpdateAndApply) {
    MaterialInstance* shared = instance("shared");
    ModelMaterialEntry entries[2] = {{shared, 0, 0, 0}, {shared, 1, 1, 0}};
    SkeletonRenderObject render;
    render.entries = reinterpret_cast<unsigned char*>(entries);
    render.entry_count = 2;
    float nodes[2 * 16] = {};
    render.node_transforms = nodes;
    render.node_count = 2;
    uint8_t visibility[2] = {};
    render.visibility = visibility;
    render.material_count = 2;
    SkeletonModelObject model;
    model.init();
    model.render = &render;

    // This fixture has no script state of its own, so the test creates a fresh one and closes it
    // below while the model it refers to is still in scope.
    ScriptState::reset_for_tests();
    lua_State* L = ScriptState::create();
    ASSERT_NE(L, nullptr);
    ScriptState::bring_up(L);
    LuaBinding::push_object(L, &g_skeleton_model_class.descriptor, &model);
    lua_setglobal(L, "model");
    LuaBinding::push_object(L, &g_render_context_class.descriptor, &ctx());
    lua_setglobal(L, "context");
    const size_t before = uploads();
    // The edited parameters go back through set_params before the update. The two apply results
    // are stored as globals for the checks that follow, true for the first and false for the
    // repeat.
    const char* code = R"(
        m = MarkerObject()
        assert(m:bind(model) == 1)
        p = m:params() p.visible = true p.pulse = 0.5 m:set_params(p)
        h = MarkerHandle() h.marker = m
        h:update(nil, nil, {}, nil, 0, 0, true, 0)
        assert(model:shown())
        first = h:apply(context, nil)
        again = h:apply(context, nil)
    )";
    ASSERT_TRUE(script_run_string(L, code, "=test", 0)) << last_script_error();
    lua_getglobal(L, "first");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_getglobal(L, "again");
    EXPECT_FALSE(lua_toboolean(L, -1));  // unchanged sources: nothing written
    lua_pop(L, 2);
    EXPECT_EQ(uploads() - before, 2u);  // the shared instance and its clone, one block each
    ASSERT_NE(entries[1].instance, shared);
    // The clone made by the script's bind also needs the fixture to destroy it. The pulse of 0.5
    // is found in it because both materials belong to this marker.
    made_.push_back(entries[1].instance);
    EXPECT_FLOAT_EQ(constant(entries[1].instance, 0), 0.5f);
    // A model in place of the render context is refused, and the message names the class that was
    // expected.
    EXPECT_FALSE(script_run_string(L, "h:apply(model, nil)", "=test", 0));
    EXPECT_NE(last_script_error().find("RenderContext"), std::string::npos);
    ScriptState::close(L);
    model.materials.release();
}

using MarkerScript = ScriptFixture;

TEST_F(MarkerScript, ParamsAndHandles) {
    run("p = MarkerParams(); p.scale = 2; p.blink_period = 0.5; p.first_length = 2");
    EXPECT_EQ(number("p:instance_size()"), 272);
    // A length of 2 is 2000 ticks, and the end is excluded, so 2000 is already outside. With a
    // period of 500 ticks, 600 falls in phase 1 and is on, 1200 in phase 2 and is off.
    EXPECT_TRUE(truth("p:in_first_window(1) and not p:in_first_window(2000)"));
    EXPECT_TRUE(truth("p:blink_on(600) and not p:blink_on(1200)"));
    EXPECT_FALSE(truth("p:flag()"));
    // The update works on a marker without a model and still sets the scale from 2 back to 1,
    // while the blink period keeps its value. A handle with no marker raises an error instead.
    run("m = MarkerObject(); m:set_params(p); h = MarkerHandle(); h.marker = m; h:update(nil, nil, {}, nil, 0, 0, true, 0)");
    EXPECT_EQ(number("m:params().scale"), 1.0);
    EXPECT_EQ(number("m:params().blink_period"), 0.5);
    EXPECT_EQ(number("m:instance_size()"), 288);
    EXPECT_FALSE(run_error("MarkerHandle():update(nil, nil, {}, nil, 0, 0, true, 0)").empty());
    run("hb = MarkerHandleB(); hb.marker = m");
    EXPECT_TRUE(truth("hb.marker ~= nil"));
}

// Scripts bind a marker to a model the engine pushes as its class; any other value is refused.
TEST_F(MarkerScript, BindTakesTheModelClass) {
    ModelMaterialEntry entries[2] = {{nullptr, 1, 3, 0}, {nullptr, 2, 5, 0}};
    SkeletonRenderObject render;
    render.entries = reinterpret_cast<unsigned char*>(entries);
    render.entry_count = 2;
    SkeletonModelObject model;
    model.init();
    model.render = &render;
    LuaBinding::push_object(L, &g_skeleton_model_class.descriptor, &model);
    lua_setglobal(L, "model");
    run("m = MarkerObject() assert(m:bind(model) == 0) assert(model:material_count() == 2 and not model:shown()) "
        "assert(model:material('none') == nil)");
    lua_getglobal(L, "m");
    // The global m still refers to the marker after the pop, which keeps the native pointer valid
    // for the checks below.
    auto* marker = static_cast<MarkerObject*>(LuaBinding::to_native(L, &g_marker_object_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EXPECT_EQ(marker->model, &model);
    EXPECT_EQ(marker->params.material_count, 2);
    EXPECT_EQ(marker->params.materials[1], 5);
    EXPECT_EQ(marker->params.node_index, 2);
    // Binding sets the flag on the render object even though this test gives it no private list.
    EXPECT_TRUE(render.flags & SkeletonRenderObject::kPrivateMaterials);
    // The same address as a light userdata is refused: what counts is the class attached to the
    // value, not where it points.
    lua_pushlightuserdata(L, &model);
    lua_setglobal(L, "raw");
    EXPECT_NE(run_error("m:bind(raw)").find("SkeletonModel"), std::string::npos);
    EXPECT_NE(run_error("m:bind(MarkerParams())").find("SkeletonModel"), std::string::npos);
    EXPECT_FALSE(run_error("SkeletonModel()").empty());
    model.materials.release();
}

}  // namespace
