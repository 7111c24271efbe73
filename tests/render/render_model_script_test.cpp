// Script classes of render models: descriptions from tables, the model's members and methods,
// selection by name patterns and the walk over selected objects' joints.
#include <gtest/gtest.h>

#include <cstring>

#include "render/render_model.h"
#include "script/binding/lua_class.h"
#include "tests/render/render_test_support.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_render_device_class;
extern LuaBoundClass g_render_model_class;

namespace {

TEST(NameTextMatches, PatternsSelectNames) {
    const struct {
        const char* name;
        const char* pattern;
        bool expected;
    } cases[] = {
        {"Batsman_Head", "batsman_head", true},  // case folded
        {"Batsman_Head", "batsman", false},      // no wildcard: the whole name
        {"Batsman_Head", "bats*", true},
        {"Batsman_Head", "*head", true},
        {"Batsman_Head", "*man*", true},
        {"Batsman_Head", "b?tsman_head", true},
        {"Batsman_Head", "*hand", false},
        {"abcabd", "*ab?", true},  // the first "ab" must be given up
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {nullptr, "*", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name_text_matches(c.name, c.pattern), c.expected) << (c.name ? c.name : "null") << " / " << c.pattern;
}

// Models are made on a headless device: a model takes its device buffers (its skinning buffers
// when the program has them) from the device it is given.
struct RenderModelScript : ScriptFixture {
    TestWindow window;
    RenderDevice* device = nullptr;
    struct Item {
        RenderObject object;
        JointMask* mask;
        Pose* pose;
        Name name;
    };
    Item items[3];

    void SetUp() override {
        ScriptFixture::SetUp();
        host::gpu::GpuControl::reset();
        RenderSettings settings = default_settings();
        settings.buffer_capacity = 256;
        device = RenderDevice::create(&window, RenderWindowDesc{64, 64, 0}, settings);
        ASSERT_NE(device, nullptr);
        LuaBinding::push_object(L, &g_render_device_class.descriptor, device);
        lua_setglobal(L, "device");
        const char* names[3] = {"Batsman_Head", "Batsman_Bat", "Umpire"};
        for (int i = 0; i < 3; ++i) {
            Item& it = items[i];
            it.name = Name(names[i]);
            it.object.name = it.name.get();
            it.mask = JointMask::create("m", 1);
            it.mask->frame_selected = i < 2 ? 1 : 0;  // the umpire is not in this frame's selection
            it.mask->selected = 1;
            it.mask->highlighted = 1;
            it.object.joint_mask = it.mask;
            const char* joints[2] = {"root", "tip"};
            const int16_t parents[2] = {-1, 0};
            it.pose = Pose::create(NameArg("p"), 2, joints, parents, nullptr, false);
            it.pose->local_matrix(1)[12] = static_cast<float>(i + 1);
            it.pose->world_dirty = 1;
            it.pose->update_world_transforms();
            it.object.pose = it.pose;
        }
    }
    void TearDown() override {
        ScriptFixture::TearDown();  // the script's models go first
        for (Item& it : items) {
            JointMask::free(it.mask);
            Pose::free(it.pose);
        }
        RenderDevice::destroy(device);
        EXPECT_EQ(host::gpu::GpuControl::live_objects(), 0) << "device objects left by the models";
        host::gpu::GpuControl::reset();
    }
    RenderModel* model(const char* global = "m") {
        lua_getglobal(L, global);
        auto* p = static_cast<RenderModel*>(LuaBinding::to_native(L, &g_render_model_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return p;
    }
    void make_model_with_items() {
        run("m = RenderModel(device, RenderModelDesc{name = 'scene', max_objects = 4})");
        for (Item& it : items) model()->add_object(&it.object);
    }
};

TEST_F(RenderModelScript, DescriptionsComeFromTablesAndOtherValues) {
    run("d = RenderModelDesc{name = 'scene', max_objects = 7, parameter_vectors = 9, reserved_count = 1, pose_job_slots = 3,"
        " max_listeners = 2, buffer_size = 100, buffer_param = 5, clear_values = {0.5, 0.25}}");
    EXPECT_EQ(text("d.name"), "scene");
    EXPECT_EQ(number("d.max_objects"), 7);
    EXPECT_EQ(number("d.buffer_param"), 5);
    EXPECT_EQ(number("d.record_block_count"), 32);
    run("d.buffer_size = 0");
    run("m = RenderModel(device, d)");
    RenderModel* m = model();
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name->c_str(), "scene");
    EXPECT_EQ(m->device, device);
    EXPECT_EQ(m->pass_table->parameter_total, 9);
    EXPECT_EQ(m->pose_jobs.capacity, 3);
    EXPECT_FLOAT_EQ(m->clear_values[0], 0.5f);
    EXPECT_FLOAT_EQ(m->clear_values[1], 0.25f);
    EXPECT_FLOAT_EQ(m->clear_values[2], 0);
    // A table converts where a description is expected.
    run("m2 = RenderModel(device, {name = 'other', pose_job_slots = 1})");
    EXPECT_STREQ(model("m2")->name->c_str(), "other");

    EXPECT_NE(run_error("RenderModelDesc{name = {}}").find("name must be a string"), std::string::npos);
    EXPECT_NE(run_error("RenderModelDesc{max_objects = 'many'}").find("max_objects"), std::string::npos);
    EXPECT_NE(run_error("RenderModelDesc{clear_values = 3}").find("clear_values"), std::string::npos);
    EXPECT_NE(run_error("RenderModel(device, {pose_job_slots = -1})").find("non-negative"), std::string::npos);
    EXPECT_NE(run_error("RenderModel(1, d)").find("RenderDevice"), std::string::npos);
    run("m = nil m2 = nil d = nil");
    collect();
}

TEST_F(RenderModelScript, MembersPropertiesAndSmallMethods) {
    make_model_with_items();
    EXPECT_EQ(number("m.change_count"), 3);
    run_error("m.change_count = 0");
    EXPECT_EQ(number("m.option.value"), -1);
    EXPECT_FALSE(truth("m.option.enabled"));
    run("m.option.value = 4 m.option.enabled = true");
    EXPECT_EQ(model()->option.value, 4);
    EXPECT_TRUE(model()->option.enabled);
    // debug reads show_debug; its setter checks and changes nothing.
    run("m.debug = true");
    EXPECT_FALSE(truth("m.debug"));
    run("m:append_joint(5) m:append_joint(-1)");
    ASSERT_EQ(model()->joint_list.size(), 2u);
    EXPECT_EQ(model()->joint_list[1], -1);
    EXPECT_NE(run_error("m:append_joint(40000)").find("16-bit"), std::string::npos);
    run("m:clear_highlights()");
    for (Item& it : items) EXPECT_EQ(it.mask->highlighted, 0);
    EXPECT_TRUE(truth("m.pose_jobs ~= nil"));
    run("m:dispatch(nil, nil, nil, true)");
    EXPECT_EQ(model()->dispatch_flag, 1);
    // current_view is the selected view record itself, not a copy.
    model()->selected_view = 3;
    model()->pass_table->views[3].far_distance = 42;
    run("v = m:current_view() v.flags = 9");
    EXPECT_EQ(number("v.far_distance"), 42);
    EXPECT_EQ(model()->pass_table->views[3].flags, 9u);
    EXPECT_EQ(number("v.camera.z"), 0);
    run("v = nil");
    run("m:release()");
    run("m = nil");
    collect();
}

TEST_F(RenderModelScript, SetSelectedMatchesNamesOfTheFramesSelection) {
    make_model_with_items();
    // Both batsman objects match, the bat is excluded; the umpire is outside the selection list.
    run("m:set_selected({'batsman*'}, {'*bat'}, false)");
    EXPECT_EQ(items[0].mask->selected, 0);
    EXPECT_EQ(items[1].mask->selected, 1);
    EXPECT_EQ(items[2].mask->selected, 1);
    ASSERT_EQ(model()->named_objects.size(), 2u);
    // The list is not refilled while it holds entries, even when the frame's selection changes.
    items[2].mask->frame_selected = 1;
    run("m:set_selected({'*'}, {}, false)");
    EXPECT_EQ(items[1].mask->selected, 0);
    EXPECT_EQ(items[2].mask->selected, 1);
    // Tables with an iteration function are visited through it.
    run("local t = setmetatable({}, {__pairs = function(t) return function(_, k) if not k then return 1, 'umpire' end end, t, nil end})"
        " m:set_selected({'*'}, nil, true) m:set_selected(t, nil, false)");
    EXPECT_EQ(items[0].mask->selected, 1);
    EXPECT_EQ(items[1].mask->selected, 1);
    // A removed object leaves the list at once; an object added empties it, and the next call
    // fills it again from the frame's selection, the added object among them. (The engine's scene
    // model sets every object's selected byte from its visibility each frame, so no engine run
    // sees the byte between two calls.)
    model()->remove_object(&items[1].object);
    ASSERT_EQ(model()->named_objects.size(), 1u);
    EXPECT_EQ(model()->named_objects[0], &items[0].object);
    items[0].mask->frame_selected = 0;
    model()->add_object(&items[1].object);
    EXPECT_TRUE(model()->named_objects.empty());
    run("m:set_selected({'*'}, nil, false)");
    EXPECT_EQ(model()->named_objects.size(), 2u);
    EXPECT_EQ(items[0].mask->selected, 1);  // not in the frame's selection when the list was filled
    EXPECT_EQ(items[1].mask->selected, 0);
    EXPECT_EQ(items[2].mask->selected, 0);
    run("m = nil");
    collect();
}

TEST_F(RenderModelScript, ForEachJointWalksTheSelectedObjectsJoints) {
    make_model_with_items();
    run("seen = {} m:for_each_joint(function(name, pose, j, p) seen[#seen + 1] = name .. j .. ':' .. p.x end)");
    EXPECT_EQ(number("#seen"), 4);  // two objects of the frame's selection, two joints each
    EXPECT_EQ(text("seen[1]"), "root0:0");
    EXPECT_EQ(text("seen[2]"), "tip1:1");
    EXPECT_EQ(text("seen[4]"), "tip1:2");
    EXPECT_NE(run_error("m:for_each_joint(3)").find("function"), std::string::npos);
    run("lo, hi = m:bounds()");
    EXPECT_TRUE(truth("lo ~= nil and hi ~= nil"));
    run("m = nil");
    collect();
}

}  // namespace
