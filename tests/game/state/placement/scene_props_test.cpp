#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/state/placement/scene_props.h"
#include "script/binding/name_handle.h"
#include "tests/support/script_fixture.h"

namespace {

// Records every call; nodes are scene nodes with a few fields of its own.
struct FakeNode : SceneNode {
    std::string name;
    bool visible = true;
    int readiness = 3;
    int model = 0;
    float matrix[16] = {};
};

struct FakeScene : SceneServices {
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<FakeNode>> nodes;
    std::set<void*> destroyed;
    bool bank_ready = true;
    float duration = 2.0f;
    int asset_token = 0, bank_token = 0, player_token = 0;

    SceneNode* create_node(const char* name, const SceneNodeOptions& o) override {
        calls.push_back("create " + std::string(name) + " " + std::to_string(o.flag));
        nodes.push_back(std::make_unique<FakeNode>());
        nodes.back()->name = name;
        return nodes.back().get();
    }
    void destroy_node(SceneNode* n) override {
        calls.push_back("destroy " + static_cast<FakeNode*>(n)->name);
        destroyed.insert(n);
    }
    void set_node_matrix(SceneNode* n, const float m[16]) override { std::copy(m, m + 16, static_cast<FakeNode*>(n)->matrix); }
    bool node_visible(SceneNode* n) override { return static_cast<FakeNode*>(n)->visible; }
    void set_node_visible(SceneNode* n, bool v) override { static_cast<FakeNode*>(n)->visible = v; }
    int32_t node_readiness(SceneNode* n) override { return static_cast<FakeNode*>(n)->readiness; }
    const void* node_model(SceneNode* n) override { return reinterpret_cast<const void*>(intptr_t(static_cast<FakeNode*>(n)->model + 1)); }
    void* open_asset(const char* path, const char* display) override {
        calls.push_back("open " + std::string(path) + " | " + display);
        return &asset_token;
    }
    bool asset_loaded(void*) override { return true; }
    void release_asset(void*) override { calls.push_back("release asset"); }
    void* create_clip_bank(void*) override { return &bank_token; }
    void destroy_clip_bank(void*, void*) override { calls.push_back("destroy bank"); }
    bool clip_bank_ready(void*) override { return bank_ready; }
    void advance_clip_bank(void*, int64_t now) override { calls.push_back("bank " + std::to_string(now)); }
    const float* clip_duration(void*, const char* clip) override { return std::string(clip) == "none" ? nullptr : &duration; }
    QuatTransform sample_track(void*, const char* clip, uint32_t hash, float t) override {
        calls.push_back("sample " + std::string(clip) + " " + std::to_string(hash) + " " + std::to_string(t));
        return QuatTransform::identity();
    }
    void* start_player(SceneNode*, const char* clip, float x, float z, const float*, int64_t now) override {
        calls.push_back("play " + std::string(clip) + " " + std::to_string(int(x)) + "," + std::to_string(int(z)) +
                        " at " + std::to_string(now));
        return &player_token;
    }
    void advance_player(void*, int64_t now) override { calls.push_back("player " + std::to_string(now)); }
    void destroy_player(void*) override { calls.push_back("destroy player"); }
    bool add_pose_copy(EntityIndex e, const char* joint, SceneNode* n, const QuatTransform&, bool a, bool) override {
        calls.push_back("pose " + std::to_string(e) + " " + joint + " " + static_cast<FakeNode*>(n)->name + " " +
                        std::to_string(a));
        return true;
    }
    void remove_pose_copy(SceneNode* n) override { calls.push_back("unpose " + static_cast<FakeNode*>(n)->name); }
    void attach(EntityIndex e, const char* joint) override { calls.push_back("attach " + std::to_string(e) + " " + joint); }

    bool called(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
};

struct SceneProps : ScriptFixture {
    FakeScene scene;
    void SetUp() override {
        ScriptFixture::SetUp();
        g_scene_services = &scene;
        run(R"(options = PlacementOptions() set = EntityPlacementSet()
            set:read_links({entities = {{name = "Keeper"}}}, {7}, options, {})
            props = ScenePropList())");
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        g_scene_services = nullptr;
    }
    // The scene node a script expression gives (null for nil).
    SceneNode* node(const std::string& expression) {
        run("return " + expression, 1);
        auto* n = lua_isnil(L, -1) ? nullptr
                                   : static_cast<SceneNode*>(LuaBinding::to_native(L, &g_scene_node_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return n;
    }
};

TEST_F(SceneProps, FormALoadsMotionsAndReservedName) {
    run(R"(props:load(set, {
        {name = "stumps", position = {1, 0, 2}, node_flag = true},
        {name = "glove", attach = {name = "keeper", joint = "hand_r"}},
        {id = "flag", label = "corner", attach = {asset = "wave"}, appear_at = 2.5},
        {name = "Attach_Point"},
        {name = "ball", attach = {asset = "spin", joint = "root"}}},
        {}, nil, nil, nil, nil, nil, "props/clips"))");
    EXPECT_EQ(number("props.count"), 5);
    EXPECT_EQ(number("props:prop(0).motion"), kMotionFixed);
    EXPECT_EQ(number("props:prop(0).offset_x"), 1);
    EXPECT_EQ(number("props:prop(1).motion"), kMotionFollow);
    EXPECT_EQ(number("props:prop(1).entity"), 7);  // the name is matched with case folded
    EXPECT_EQ(text("props:prop(1).joint"), "hand_r");
    EXPECT_EQ(number("props:prop(2).motion"), kMotionClip);
    EXPECT_EQ(text("props:prop(2).label"), "corner");
    EXPECT_EQ(number("props:prop(3).mode"), kScenePropReserved);
    EXPECT_TRUE(truth("props:node_at(3) == nil"));
    EXPECT_EQ(number("props:prop(4).motion"), kMotionTrack);
    EXPECT_TRUE(scene.called("create stumps 1"));
    EXPECT_TRUE(scene.called("open props/clips | " + std::string(kPropAssetDisplayPrefix) + "props/clips"));
    // Created nodes start hidden.
    EXPECT_FALSE(static_cast<FakeNode*>(scene.nodes[0].get())->visible);
    ASSERT_NE(node("props:node_at(2)"), nullptr);
    EXPECT_EQ(node("props:find_node('corner')"), node("props:node_at(2)"));
    EXPECT_NE(run_error("props:load(set, {{label = 'x'}}, {}, nil, nil, nil, nil, nil, '')").find("name"),
              std::string::npos);
    // A second load with a path gives the first bank back before opening its own.
    scene.calls.clear();
    run("props:load(set, {}, {}, nil, nil, nil, nil, nil, 'other')");
    ASSERT_GE(scene.calls.size(), 3u);
    EXPECT_EQ(scene.calls[0], "destroy bank");
    EXPECT_EQ(scene.calls[1], "release asset");
    EXPECT_EQ(number("props.count"), 0);
}

TEST_F(SceneProps, PropNamesAreHeldOnceAndGivenBack) {
    const size_t before = StringPool::instance().size();
    run(R"(props:load(set, {{name = "unique_prop_a", attach = {name = "keeper", joint = "unique_joint"}},
                           {name = "unique_prop_b", label = "unique_label", attach = {asset = "unique_clip", joint = "unique_track"}}},
                {}, nil, nil, nil, nil, nil, ""))");
    // Two labels, the joint, the clip and the track.
    EXPECT_EQ(StringPool::instance().size(), before + 5);
    EXPECT_EQ(text("props:prop(1).label"), "unique_label");
    EXPECT_EQ(text("props:prop(1).clip"), "unique_clip");
    EXPECT_EQ(text("props:prop(0).joint"), "unique_joint");
    // A new load gives the old names back.
    run("props:load(set, {}, {}, nil, nil, nil, nil, nil, '')");
    EXPECT_EQ(StringPool::instance().size(), before);
    run(R"(props:load(set, {{name = "unique_prop_c"}}, {}, nil, nil, nil, nil, nil, ""))");
    EXPECT_EQ(StringPool::instance().size(), before + 1);
    run("props:release()");
    EXPECT_EQ(StringPool::instance().size(), before);
}

TEST_F(SceneProps, FormBConditionsAndBorrowedNodes) {
    FakeNode lent;
    lent.name = "lent";
    LuaBinding::push_object(L, &g_scene_node_class.descriptor, &lent);
    lua_setglobal(L, "lent");
    run(R"(props:load_b(set, {
        {name = "attach_point"},
        {name = "board", condition_name = "rain"},
        {name = "board2", condition_name = "DEFAULT", position = {0, 0, 0}, scale = 3},
        {name = "screen", position = {0, 0, 0}}},
        nil, nil, nil, "", {{name = "screen", node = lent}}))");
    EXPECT_EQ(number("props:prop(0).mode"), kScenePropNone);
    EXPECT_EQ(number("props:prop(1).mode"), kScenePropNone);
    EXPECT_EQ(number("props:prop(2).mode"), kScenePropNode);
    EXPECT_EQ(number("props:prop(2).scale"), 3);
    EXPECT_TRUE(truth("props:prop(3).borrowed"));
    EXPECT_EQ(node("props:node_at(3)"), &lent);
    EXPECT_EQ(scene.nodes.size(), 1u);
    run("props:start_b(Int64Value(100))");
    EXPECT_TRUE(lent.visible);  // borrowed nodes are shown like created ones
    run("props:release()");
    EXPECT_EQ(scene.destroyed.count(&lent), 0u);
    EXPECT_EQ(scene.destroyed.size(), 1u);
    // Form B lists hold no reserved prop: attaching does nothing.
    scene.calls.clear();
    run("props:attach_reserved(nil, 3, 'hand')");
    EXPECT_TRUE(scene.calls.empty());
    // A node-table entry whose node is no scene node is a script type error.
    EXPECT_NE(run_error(R"(props:load_b(set, {{name = "screen", position = {0, 0, 0}}}, nil, nil, nil, "",
                                       {{name = "screen", node = {}}}))").find("SceneNode"),
              std::string::npos);
}

TEST_F(SceneProps, StartAdvanceAndTimeRemaining) {
    run(R"(props:load(set, {
        {name = "fixed", position = {1, 0, 0}},
        {name = "late", position = {0, 0, 0}, appear_at = 2.5},
        {name = "wave", attach = {asset = "wave"}},
        {name = "ball", attach = {asset = "spin", joint = "root"}},
        {name = "glove", attach = {name = "Keeper", joint = "hand"}}},
        {}, nil, nil, nil, nil, nil, "clips"))");
    run("props:advance(Int64Value(5))");  // before the start only the bank advances
    EXPECT_TRUE(scene.called("bank 5"));
    EXPECT_FALSE(scene.called("player 5"));
    run("props:start(Int64Value(1000))");
    EXPECT_TRUE(scene.called("play wave 0,0 at 1000"));
    EXPECT_TRUE(scene.called("pose 7 hand glove 1"));
    EXPECT_TRUE(scene.nodes[0]->visible);
    EXPECT_FALSE(scene.nodes[1]->visible);
    EXPECT_FLOAT_EQ(scene.nodes[0]->matrix[12], 1.0f);
    EXPECT_NEAR(number("props:time_remaining(Int64Value(1500))"), 1.5, 1e-6);
    EXPECT_EQ(number("props:time_remaining(Int64Value(9000))"), 0);
    scene.bank_ready = false;
    run("props:advance(Int64Value(1200), nil, 3)");
    EXPECT_FALSE(scene.nodes[1]->visible);
    scene.bank_ready = true;
    run("props:advance(Int64Value(1250), nil, 2)");
    EXPECT_FALSE(scene.nodes[1]->visible);
    run("props:advance(Int64Value(1500), nil, 2.5)");
    EXPECT_TRUE(scene.nodes[1]->visible);
    EXPECT_TRUE(scene.called("player 1500"));
    EXPECT_TRUE(scene.called("sample spin " + std::to_string(fnv1a_signed_bytes("root")) + " 0.500000"));
    EXPECT_EQ(fnv1a_signed_bytes(""), 0x811C9DC5u);
    EXPECT_EQ(fnv1a_signed_bytes("a"), 0xE40C292Cu);
    run("seen = 0 props:for_each_node(function(n) seen = seen + 1 end)");
    EXPECT_EQ(number("seen"), 5);
    EXPECT_NE(run_error("props:for_each_node(3)").find("function"), std::string::npos);
    EXPECT_TRUE(truth("props:same_nodes(props) and ScenePropList():same_nodes(props)"));
    run("props:release()");
    EXPECT_TRUE(scene.called("unpose glove"));
    EXPECT_TRUE(scene.called("destroy bank"));
    EXPECT_EQ(scene.destroyed.size(), 5u);
    EXPECT_EQ(number("props.count"), 0);
}

TEST_F(SceneProps, UnstartedMotionDominatesAndReservedAttach) {
    run(R"(props:load(set, {{name = "idle"}, {name = "attach_point"}, {name = "attach_point"}},
        {}, nil, nil, nil, nil, nil, ""))");
    EXPECT_GT(number("props:time_remaining(Int64Value(0))"), 1e12);
    // The roster argument is checked before anything attaches.
    EXPECT_NE(run_error("props:attach_reserved(5, 4, 'bat')").find("PlacementRoster"), std::string::npos);
    EXPECT_FALSE(scene.called("attach 4 bat"));
    run("props:attach_reserved(PlacementRoster(), 4, 'bat')");
    EXPECT_TRUE(scene.called("attach 4 bat"));
    EXPECT_EQ(number("props:prop(1).entity"), 4);
    EXPECT_TRUE(truth("props:prop(2).entity == nil"));
}

TEST_F(SceneProps, FailedGrowthStopsTheLoad) {
    // A list that cannot grow refuses its first prop with a script error, and fills nothing.
    ScenePropList list;
    list.grow_step = 0;
    run("return set, {{name = 'a', position = {0, 0, 0}}}", 2);
    const EntityPlacementSet& set = *static_cast<const EntityPlacementSet*>(
        LuaBinding::to_native(L, &g_entity_placement_set_class.descriptor, -2, nullptr));
    lua_pushcfunction(L, [](lua_State* s) -> int {
        auto* l = static_cast<ScenePropList*>(lua_touserdata(s, 1));
        auto* st = static_cast<const EntityPlacementSet*>(lua_touserdata(s, 2));
        l->load_form_a(s, *st, 3, "");
        return 0;
    });
    lua_pushlightuserdata(L, &list);
    lua_pushlightuserdata(L, const_cast<EntityPlacementSet*>(&set));
    lua_pushvalue(L, -4);
    ASSERT_NE(lua_pcall(L, 3, 0, 0), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("cannot grow"), std::string::npos);
    EXPECT_EQ(list.count, 0);
    lua_settop(L, 0);
}

}  // namespace

namespace {

// An entity whose clip "swing" lasts 4 seconds and whose "hand" track sits one unit along x.
struct SwingAnimation : PlacedEntityAnimation {
    float duration = 4.0f;
    mutable float last_time = -1.0f;
    const float* clip_duration(const char* clip) const override { return std::string(clip) == "swing" ? &duration : nullptr; }
    QuatTransform sample_track(const char*, uint32_t hash, float t) const override {
        last_time = t;
        QuatTransform r = QuatTransform::identity();
        if (hash == fnv1a_signed_bytes("hand")) r.translation[0] = 1.0f;
        return r;
    }
};
struct SwingServices : PlacementServices {
    SwingAnimation animation;
    const PlacedEntityAnimation* model_of_entity(lua_State*, int, EntityIndex) const override { return &animation; }
};

struct LinkSampling : SceneProps {
    SwingServices services;
    const PlacementServices* saved_ = nullptr;
    void SetUp() override {
        SceneProps::SetUp();
        saved_ = g_placement_services;
        g_placement_services = &services;
    }
    void TearDown() override {
        g_placement_services = saved_;
        SceneProps::TearDown();
    }
    EntityPlacementSet& set_value() {
        run("return set", 1);
        auto* s = static_cast<EntityPlacementSet*>(LuaBinding::to_native(L, &g_entity_placement_set_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return *s;
    }
};

TEST_F(LinkSampling, JointsPlacedWithTheirEntityOrTheOrigin) {
    run(R"(options.origin_mode = PlacementOptionMode.Given
        options.origin = Transform2D(Float2ValueA(5, 0), Float2ValueA(0, 1))
        set:read_links({entities = {{name = "bat"}},
                        links = {{asset = "swing", joint = "hand"}, {asset = "swing", joint = "hand", target = "bat"},
                                 {asset = "unknown", joint = "hand", target = "bat"}}}, {3}, options, {}))");
    EntityPlacementSet& set = set_value();
    set.entities.rows[0].placement = {2, 3, 0, 1};
    set.entities.rows[0].reach = 1.0f;
    set.entities.rows[0].weight = 2.0f;
    const LinkSample origin_link = sample_link(set, 0, 0.5f, nullptr, L, 1);
    EXPECT_TRUE(origin_link.valid);
    EXPECT_FLOAT_EQ(origin_link.transform.translation[0], 6.0f);
    EXPECT_EQ(services.animation.last_time, 2.0f);  // half of the 4-second clip
    const LinkSample entity_link = sample_link(set, 1, 0.25f, nullptr, L, 1);
    EXPECT_TRUE(entity_link.valid);
    // The row's placement with the joint offset scaled by the row's weight.
    EXPECT_FLOAT_EQ(entity_link.transform.translation[0], 4.0f);
    EXPECT_FLOAT_EQ(entity_link.transform.translation[2], 3.0f);
    const LinkSample unknown = sample_link(set, 2, 0.25f, nullptr, L, 1);
    EXPECT_TRUE(unknown.valid);
    EXPECT_EQ(unknown.transform.translation[0], 0.0f);

    // With the set's flag the prop list's clip bank answers first, and must be ready.
    set.flag = 1;
    run("props:load(set, {}, {}, nil, nil, nil, nil, nil, 'bank')");
    run("return props", 1);
    auto* props = static_cast<ScenePropList*>(LuaBinding::to_native(L, &g_scene_prop_list_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    scene.bank_ready = false;
    EXPECT_FALSE(sample_link(set, 0, 0.5f, props, L, 1).valid);
    scene.bank_ready = true;
    scene.calls.clear();
    EXPECT_TRUE(sample_link(set, 0, 0.5f, props, L, 1).valid);
    EXPECT_TRUE(scene.called("sample swing " + std::to_string(fnv1a_signed_bytes("hand")) + " 1.000000"));

    // Bounds: the row at (2, 3) and the link samples (the joint one unit along x of origin and row).
    set.flag = 0;
    set.links.count = 1;
    float b[4];
    placement_bounds(set, L, 1, nullptr, b);
    EXPECT_FLOAT_EQ(b[0], 2.0f);
    EXPECT_FLOAT_EQ(b[1], 0.0f);
    EXPECT_FLOAT_EQ(b[2], 6.0f);
    EXPECT_FLOAT_EQ(b[3], 3.0f);
    set.links.count = 0;
    placement_bounds(set, L, 1, nullptr, b);
    EXPECT_FLOAT_EQ(b[0], 2.0f);
    EXPECT_FLOAT_EQ(b[3], 3.0f);
    set.entities.count = 0;
    placement_bounds(set, L, 1, nullptr, b);
    EXPECT_EQ(b[0], kPlacementBoundsMin);
    EXPECT_EQ(b[2], kPlacementBoundsMax);
}

}  // namespace
