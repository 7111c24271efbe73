// Scene prop lists against a recording scene host, asset service and clip bank, a real render
// model for the pose-copy jobs, and rosters in both forms.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "anim/clip_bank.h"
#include "game/state/jobs/model_pose_ref.h"
#include "game/state/placement/placement_roster.h"
#include "game/state/placement/scene_props.h"
#include "game/types/services/asset_service.h"
#include "render/pose.h"
#include "render/render_model.h"
#include "render/render_object.h"
#include "script/binding/name_handle.h"
#include "script/hosting/component_table_script.h"
#include "tests/support/script_fixture.h"

namespace {

// Script prop lists are driven through Lua against fakes that append one string per call to a
// shared log, and the tests then compare that log, the fake nodes and the native structs with
// expected values. The fixture points g_calls at its own vector, registers the fakes as Lua
// globals and builds a placement set in which "Keeper" is entity 7; test scripts then load, start,
// advance and release the lists. Anything that records needs g_calls set, so the fakes that log
// may run only between fixture set-up and tear-down. The last part swaps in a fake placement
// service and checks link samples and bounds by hand-worked numbers.
std::vector<std::string>* g_calls = nullptr;
void record(const std::string& call) { g_calls->push_back(call); }

// A node of the host: its render object has a pose of one joint (the target of pose copies) and
// shows the model numbered `model` (one resource record per number).
struct FakeNode : SceneNode {
    std::string name;
    RenderObject object;
    SceneNodeOptions options{};
    int32_t kind = 0, layer = 0, flags = 0;
    RenderModel* made_in = nullptr;
    // The node owns its pose, which the destructor frees. A readiness of 3 is what a list needs to
    // report itself ready; a later test lowers it to 2 to make the check fail.
    FakeNode() {
        const char* names[] = {"prop_root"};
        object.pose = Pose::create(NameArg("prop"), 1, names, nullptr, nullptr, true);
        render_object = &object;
        readiness = 3;
    }
    ~FakeNode() { Pose::free(object.pose); }
    void show_model(int model) {
        // The block is static, so equal numbers give equal addresses across all nodes, which is
        // what comparing lists by model relies on. The pointers serve as identities and are not
        // read through here; a number must stay below 64 to remain inside the block.
        static SceneResource* const models = reinterpret_cast<SceneResource*>(new char[64]);
        object.attachments[0].model = reinterpret_cast<SceneResource*>(reinterpret_cast<char*>(models) + model);
    }
};

struct FakeHost : SceneHost {
    // Nodes are held by pointer so that their addresses survive growth of the vector, since prop
    // lists and tests keep raw pointers to them.
    std::vector<std::unique_ptr<FakeNode>> nodes;
    std::set<SceneNode*> destroyed;
    // Only the name and the options' flag go into the log; the other arguments are stored on the
    // node for tests to read. Numbering starts after the push, so the first node shows model 1,
    // the second model 2.
    SceneNode* create_node(const char* name, RenderModel* world, const SceneNodeOptions& o, int32_t kind, uint8_t layer,
                           uint8_t flags) override {
        record("create " + std::string(name) + " " + std::to_string(o.flag));
        nodes.push_back(std::make_unique<FakeNode>());
        FakeNode& n = *nodes.back();
        n.name = name, n.options = o, n.kind = kind, n.layer = layer, n.flags = flags, n.made_in = world;
        n.owner = this;
        n.show_model(static_cast<int>(nodes.size()));
        return &n;
    }
    // The node is noted but not deleted, so a test can still read its fields after a release. The
    // cast requires a FakeNode, which is why lent nodes are of that type too.
    void destroy_node(SceneNode* n) override {
        record("destroy " + static_cast<FakeNode*>(n)->name);
        destroyed.insert(n);
    }
};

struct FakeAsset : AssetHandle {
    bool is_loaded = true;
    bool loaded() const override { return is_loaded; }
};
struct FakeAssets : AssetService {
    FakeAsset asset;
    AssetHandle* create_object(NameHandle*, void*, int32_t) override { return nullptr; }
    // Comparing addresses tells the asset handed out by open from a foreign handle, which would
    // show up as "release other".
    void release_object(AssetHandle* a) override { record(a == &asset ? "release asset" : "release other"); }
    void request(AssetHandle*, int, int, NameHandle*) override {}
    int64_t find_id(NameHandle*) override { return 0; }
    // Every path opens the same asset object, so switching its is_loaded changes the state of
    // whatever a list has opened.
    AssetHandle* open(const char* path, int64_t value, int32_t integer, const char* display) override {
        record("open " + std::string(path) + " " + std::to_string(value) + " " + std::to_string(integer) + " | " + display);
        return &asset;
    }
};

// The destructor logs so that a test can see a list delete the player it was given by
// start_player.
struct FakePlayer : ClipBankPlayer {
    ~FakePlayer() override { record("destroy player"); }
    void advance(int64_t now) override { record("player " + std::to_string(now)); }
};
// Clips last two seconds, but "none" is missing; every clip has a track for every joint.
bool g_bank_ready = true;
struct FakeBank : ClipBank {
    std::map<std::string, float> clips;
    int track = 0;
    ~FakeBank() override { record("destroy bank"); }
    void bind(AssetHandle*, int32_t flag, const void* options) override {
        record("bind " + std::to_string(flag) + (options ? " options" : ""));
    }
    void unbind(AssetHandle*) override { record("unbind"); }
    bool ready() const override { return g_bank_ready; }
    void advance(int64_t now) override { record("bank " + std::to_string(now)); }
    // The clip is added on first lookup, and emplace leaves an existing entry alone, so one name
    // keeps giving the same pointer. Map elements do not move, which lets that pointer stand for
    // the clip in find_track.
    const float* find_clip(const char* name) const override {
        if (std::string(name) == "none") return nullptr;
        auto& self = const_cast<FakeBank&>(*this);
        return &self.clips.emplace(name, 2.0f).first->second;
    }
    // Only the duration pointer arrives here, so the name is recovered by finding the map entry
    // whose value has that address. The result is non-null for any hash, so a joint lookup in this
    // bank does not fail.
    const void* find_track(const float* clip, uint32_t hash) const override {
        for (const auto& [name, duration] : clips)
            if (&duration == clip) record("track " + name + " " + std::to_string(hash));
        return &track;
    }
    // The time is logged through std::to_string, which prints six decimals; expected strings must
    // be written as "sample 0.500000".
    QuatTransform sample_track(const float*, const void*, float t) const override {
        record("sample " + std::to_string(t));
        return QuatTransform::identity();
    }
    // The position is cut to whole numbers for the log. The caller receives a heap object and has
    // to delete it.
    ClipBankPlayer* start_player(SceneNode*, const char* clip, float x, float z, const float*, int64_t now) override {
        record("play " + std::string(clip) + " " + std::to_string(int(x)) + "," + std::to_string(int(z)) + " at " +
               std::to_string(now));
        return new FakePlayer();
    }
};

// Shared ground for the tests: it owns the call log, the fakes, the render world and one pose for
// entity 7, and puts them in Lua under fixed global names that the test scripts use.
struct SceneProps : ScriptFixture {
    std::vector<std::string> calls;
    FakeHost host;
    FakeAssets assets;
    RenderModel world{RenderModelDesc{}};
    ComponentTable* poses = ComponentTable::create(8, sizeof(ModelPoseRef), 8);
    Pose* keeper = nullptr;

    void SetUp() override {
        ScriptFixture::SetUp();
        g_calls = &calls;
        g_bank_ready = true;
        // Each bank a list asks for becomes a FakeBank, whatever service it is asked with.
        g_clip_bank_maker = [](AssetService*) -> ClipBank* { return new FakeBank(); };
        const char* names[] = {"root", "hand"};
        // The order of names fixes the joint indices: "root" is 0 and "hand" is 1, the values the
        // pose-copy tests expect as anchor joints.
        keeper = Pose::create(NameArg("keeper"), 2, names, nullptr, nullptr, true);
        // The key 7 must match the entity id given to read_links below, or a following prop would
        // find no pose in the table.
        new (poses->insert(7)) ModelPoseRef{0, keeper};
        // The object is pushed as its interface type, to agree with the class descriptor under
        // which scripts will read it back.
        LuaBinding::push_object(L, &g_scene_host_class.descriptor, static_cast<SceneHost*>(&host));
        lua_setglobal(L, "host");
        LuaBinding::push_object(L, &g_render_model_class.descriptor, &world);
        lua_setglobal(L, "world");
        LuaBinding::push_object(L, &g_asset_service_class.descriptor, static_cast<AssetService*>(&assets));
        lua_setglobal(L, "assets");
        LuaBinding::push_object(L, &g_component_table_class.descriptor, poses);
        lua_setglobal(L, "poses");
        LuaBinding::push_object(L, &g_pose_class.descriptor, keeper);
        lua_setglobal(L, "keeper_pose");
        // The names in entities pair by position with the ids in the second list, so "Keeper"
        // becomes entity 7.
        run(R"(options = PlacementOptions() set = EntityPlacementSet()
            set:read_links({entities = {{name = "Keeper"}}}, {7}, options, {})
            props = ScenePropList())");
    }
    // The base goes first, because objects destroyed along with the script state may still record
    // calls and refer to the poses. The table is destroyed before the keeper pose that its entry
    // points to.
    void TearDown() override {
        ScriptFixture::TearDown();
        g_clip_bank_maker = nullptr;
        g_calls = nullptr;
        ComponentTable::destroy(poses);
        Pose::free(keeper);
    }
    // The whole string has to match, so a call with one different argument does not count.
    bool called(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
    // The index is the order of creation, not the prop index: a prop without a node takes no place
    // here. An index out of range throws.
    FakeNode& node_of(size_t i) { return *host.nodes.at(i); }
    // The scene node a script expression gives (null for nil).
    SceneNode* node(const std::string& expression) {
        run("return " + expression, 1);
        auto* n = lua_isnil(L, -1) ? nullptr
                                   : static_cast<SceneNode*>(LuaBinding::to_native(L, &g_scene_node_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return n;
    }
    // Scans the full capacity, since free slots may lie between used ones.
    int pose_jobs_in_use() const {
        int n = 0;
        for (int32_t i = 0; i < world.pose_jobs.capacity; ++i) n += world.pose_jobs.slots[i].in_use();
        return n;
    }
};

TEST_F(SceneProps, FormALoadsMotionsAndReservedName) {
    // The keys of an entry choose its motion: a position gives a fixed prop, attach with a name
    // follows that entity, attach with an asset plays a clip, and an asset with a joint follows
    // one track of the clip. The name "Attach_Point" is reserved whatever its letter case.
    run(R"(props:load(set, {
        {name = "stumps", position = {1, 0, 2}, node_flag = true},
        {name = "glove", attach = {name = "keeper", joint = "hand_r"}},
        {id = "flag", label = "corner", attach = {asset = "wave"}, appear_at = 2.5},
        {name = "Attach_Point"},
        {name = "ball", attach = {asset = "spin", joint = "root"}}},
        {}, nil, nil, host, world, assets, "props/clips"))");
    // The reserved entry counts as a prop but gets no node, hence five props here and four nodes
    // below.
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
    // The host makes each node in the given world with the options {1, flag, 1}, kind 4, 255, 0.
    ASSERT_EQ(host.nodes.size(), 4u);
    EXPECT_TRUE(called("create stumps 1"));
    EXPECT_TRUE(called("create glove 0"));
    const FakeNode& stumps = node_of(0);
    EXPECT_EQ(stumps.made_in, &world);
    EXPECT_EQ(stumps.options.version, 1);
    EXPECT_EQ(stumps.options.one, 1);
    EXPECT_EQ(stumps.kind, 4);
    EXPECT_EQ(stumps.layer, 255);
    EXPECT_EQ(stumps.flags, 0);
    ASSERT_NE(stumps.behaviour, nullptr);
    EXPECT_STREQ(stumps.behaviour->maker, "scene prop");
    // Created nodes start hidden, their render objects too, placed once at the set's origin.
    EXPECT_EQ(stumps.visible, 0);
    EXPECT_EQ(stumps.object.visible, 0);
    EXPECT_EQ(stumps.changed, 1);
    EXPECT_EQ(stumps.transform_updates, 1);
    // The asset opens through the given service, and the bank binds it once.
    EXPECT_TRUE(called("open props/clips 0 0 | " + std::string(kPropAssetDisplayPrefix) + "props/clips"));
    EXPECT_TRUE(called("bind 1"));
    ASSERT_NE(node("props:node_at(2)"), nullptr);
    EXPECT_EQ(node("props:find_node('corner')"), node("props:node_at(2)"));
    // An entry may give an id in place of a name, as the flag did above, but a label alone is
    // refused.
    EXPECT_NE(run_error("props:load(set, {{label = 'x'}}, {}, nil, nil, host, world, assets, '')").find("name"),
              std::string::npos);
    // A second load with a path gives the first bank back before opening its own.
    calls.clear();
    // The log was cleared just before, so the first entries are those of giving back the old bank:
    // it is unbound while its asset is still held, then the asset is released, then the bank is
    // deleted.
    run("props:load(set, {}, {}, nil, nil, host, world, assets, 'other')");
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "unbind");
    EXPECT_EQ(calls[1], "release asset");
    EXPECT_EQ(calls[2], "destroy bank");
    EXPECT_EQ(number("props.count"), 0);
    // A list collected unreleased destroys the bank it owns; the asset stays the service's.
    calls.clear();
    // Dropping the global leaves the list unreferenced, so a full collection runs its finalizer.
    // Comparing the entire log also proves that "release asset" is absent: a finalizer is handed
    // no asset service to release through.
    run("props = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(calls, (std::vector<std::string>{"unbind", "destroy bank"}));
}

// Rotation keys are angles in the placements' heading unit (radians): half a radian about x gives
// the quaternion (sin 0.25, 0, 0, cos 0.25), for fixed and following props alike.
TEST_F(SceneProps, RotationKeysUseTheHeadingUnit) {
    run(R"(props:load(set, {
        {name = "post", position = {0, 0, 0}, rotation = {0.5, 0, 0}},
        {name = "cap", attach = {name = "keeper", joint = "head"}, rotation = {0.5, 0, 0}}},
        {}, nil, nil, host, world, assets, ""))");
    // The quaternion is read from the native list. Popping the value is fine because the global
    // props still keeps the list alive.
    run("return props", 1);
    auto* list = static_cast<ScenePropList*>(LuaBinding::to_native(L, &g_scene_prop_list_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    for (int i = 0; i < 2; ++i) {
        const float* q = list->props[i].offset.rotation;
        // Had the key been read as degrees, this component would be about 0.0044 instead of
        // 0.2474, far outside the tolerance.
        EXPECT_NEAR(q[0], 0.24740396f, 1e-6f) << i;
        EXPECT_NEAR(q[1], 0.0f, 1e-6f) << i;
        EXPECT_NEAR(q[2], 0.0f, 1e-6f) << i;
        EXPECT_NEAR(q[3], 0.96891242f, 1e-6f) << i;
    }
}

TEST_F(SceneProps, ServiceArgumentsAreCheckedAndMayBeNil) {
    // Without a host no node is made, without an asset service no asset opens.
    run(R"(props:load(set, {{name = "stumps", position = {0, 0, 0}}}, {}, nil, nil, nil, nil, nil, "clips"))");
    EXPECT_EQ(number("props:prop(0).mode"), kScenePropNode);
    EXPECT_TRUE(truth("props:node_at(0) == nil"));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(truth("props.clip_bank == nil"));
    // Each call puts a value of the wrong type where one service belongs, and the error has to
    // name the class that was expected. Between them the cases cover both load forms, start and
    // release.
    struct Case {
        const char* call;
        const char* expected;
    } cases[] = {
        {"props:load(set, {}, {}, nil, nil, world, world, assets, '')", "SceneHost"},
        {"props:load(set, {}, {}, nil, nil, host, host, assets, '')", "RenderModel"},
        {"props:load(set, {}, {}, nil, nil, host, world, world, '')", "AssetService"},
        {"props:load_b(set, {}, host, world, 3, '', {})", "AssetService"},
        {"props:start(Int64Value(0), {}, host)", "RenderModel"},
        {"props:release(world, host)", "AssetService"},
    };
    for (const Case& c : cases) EXPECT_NE(run_error(c.call).find(c.expected), std::string::npos) << c.call;
}

TEST_F(SceneProps, PropNamesAreHeldOnceAndGivenBack) {
    // The baseline is taken after set-up, so names interned there do not count. The "unique_"
    // names keep other holders of a string from hiding a leak or a missing hold.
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
    // A release without any arguments still gives the names back, as it needs no service for that.
    run("props:release()");
    EXPECT_EQ(StringPool::instance().size(), before);
}

TEST_F(SceneProps, FormBConditionsAndBorrowedNodes) {
    // The node belongs to the test, so the list may show and hide it but must not hand it to the
    // host for destruction.
    FakeNode lent;
    lent.name = "lent";
    LuaBinding::push_object(L, &g_scene_node_class.descriptor, static_cast<SceneNode*>(&lent));
    lua_setglobal(L, "lent");
    // In this form "attach_point" is an ordinary name, and with nothing else to place it the prop
    // stays without a node. The condition "rain" does not hold, while "DEFAULT" does. "screen" is
    // found by name in the node table and borrows that node.
    run(R"(props:load_b(set, {
        {name = "attach_point"},
        {name = "board", condition_name = "rain"},
        {name = "board2", condition_name = "DEFAULT", position = {0, 0, 0}, scale = 3},
        {name = "screen", position = {0, 0, 0}}},
        host, world, assets, "", {{name = "screen", node = lent}}))");
    EXPECT_EQ(number("props:prop(0).mode"), kScenePropNone);
    EXPECT_EQ(number("props:prop(1).mode"), kScenePropNone);
    EXPECT_EQ(number("props:prop(2).mode"), kScenePropNode);
    EXPECT_EQ(number("props:prop(2).scale"), 3);
    EXPECT_TRUE(truth("props:prop(3).borrowed"));
    EXPECT_EQ(node("props:node_at(3)"), &lent);
    // Of the four entries just "board2" had a node made for it.
    EXPECT_EQ(host.nodes.size(), 1u);
    // Hidden first, so that the visible state checked below can come only from start_b.
    lent.set_visible(false);
    run("props:start_b(Int64Value(100), world, {})");
    EXPECT_EQ(lent.visible, 1);  // borrowed nodes are shown like created ones
    EXPECT_EQ(lent.object.visible, 1);
    run("props:release(world, assets)");
    EXPECT_EQ(host.destroyed.count(&lent), 0u);
    EXPECT_EQ(host.destroyed.size(), 1u);
    // Form B lists hold no reserved prop: attaching does nothing.
    run("roster = PlacementRoster() roster:set(0, 0) props:attach_reserved(roster, 3, 'hand')");
    EXPECT_TRUE(truth("roster:attachment(0) == nil"));
    // A node-table entry whose node is no scene node is a script type error.
    EXPECT_NE(run_error(R"(props:load_b(set, {{name = "screen", position = {0, 0, 0}}}, host, world, assets, "",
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
        {}, nil, nil, host, world, assets, "clips"))");
    // Clip players are made by start, so there are none to advance yet.
    run("props:advance(Int64Value(5))");  // before the start only the bank advances
    EXPECT_TRUE(called("bank 5"));
    EXPECT_FALSE(called("player 5"));
    run("props:start(Int64Value(1000), {poses = poses}, world)");
    EXPECT_TRUE(called("play wave 0,0 at 1000"));
    // The glove follows joint 1 of entity 7's pose: a pose-copy job of the given world drives the
    // node's render object pose.
    ASSERT_EQ(pose_jobs_in_use(), 1);
    const PoseJob& job = world.pose_jobs.slots[0];
    EXPECT_EQ(job.anchor_pose, keeper);
    EXPECT_EQ(job.anchor_joint, 1);
    EXPECT_EQ(job.driven_pose, node_of(4).object.pose);
    EXPECT_EQ(job.flag_a, 1);
    EXPECT_EQ(job.flag_b, 1);
    EXPECT_EQ(node_of(0).visible, 1);
    EXPECT_EQ(node_of(0).object.visible, 1);
    EXPECT_EQ(node_of(1).visible, 0);
    EXPECT_FLOAT_EQ(node_of(0).world[12], 1.0f);
    // Times are in milliseconds and the result in seconds: started at 1000 with a two-second clip,
    // the list ends at 3000, which leaves 1.5 at time 1500. Past the end the result stays at 0.
    EXPECT_NEAR(number("props:time_remaining(Int64Value(1500))"), 1.5, 1e-6);
    EXPECT_EQ(number("props:time_remaining(Int64Value(9000))"), 0);
    g_bank_ready = false;
    // The third argument is the clock that appear_at is compared with. It is already past 2.5
    // here, but the prop stays hidden because the bank is not ready.
    run("props:advance(Int64Value(1200), nil, 3)");
    EXPECT_EQ(node_of(1).visible, 0);
    g_bank_ready = true;
    // The bank is ready again, but 2 is still short of 2.5.
    run("props:advance(Int64Value(1250), nil, 2)");
    EXPECT_EQ(node_of(1).visible, 0);
    // Reaching appear_at exactly is enough to show the prop.
    run("props:advance(Int64Value(1500), nil, 2.5)");
    EXPECT_EQ(node_of(1).visible, 1);
    EXPECT_TRUE(called("player 1500"));
    EXPECT_TRUE(called("track spin " + std::to_string(fnv1a_signed_bytes("root"))));
    // The tracked prop is sampled at the time since the start: 1500 - 1000 ms is 0.5 seconds.
    EXPECT_TRUE(called("sample 0.500000"));
    EXPECT_EQ(fnv1a_signed_bytes(""), 0x811C9DC5u);
    // One step of 32-bit FNV-1a: the start value xor 0x61, times the prime 0x01000193, modulo 2 to
    // the 32nd.
    EXPECT_EQ(fnv1a_signed_bytes("a"), 0xE40C292Cu);
    run("seen = 0 props:for_each_node(function(n) seen = seen + 1 end)");
    EXPECT_EQ(number("seen"), 5);
    EXPECT_NE(run_error("props:for_each_node(3)").find("function"), std::string::npos);
    // A list without nodes matches any list, since it has no model left to look for.
    EXPECT_TRUE(truth("props:same_nodes(props) and ScenePropList():same_nodes(props)"));
    // Release without the asset service keeps the asset and bank for a release that has it.
    run("props:release(world)");
    EXPECT_TRUE(called("destroy player"));
    EXPECT_EQ(pose_jobs_in_use(), 0);
    EXPECT_EQ(host.destroyed.size(), 5u);
    EXPECT_EQ(number("props.count"), 0);
    EXPECT_FALSE(called("release asset"));
    EXPECT_FALSE(truth("props.clip_bank == nil"));
    // The list is already empty, so this call has just the bank and the asset left to give back.
    run("props:release(world, assets)");
    EXPECT_TRUE(called("destroy bank"));
    EXPECT_TRUE(called("release asset"));
    EXPECT_TRUE(truth("props.clip_bank == nil"));
}

TEST_F(SceneProps, FormBStartFindsPosesByEntityAndFlagsUnitScale) {
    run(R"(props:load_b(set, {
        {name = "cap", attach = {name = "keeper", joint = "hand"}, scale = 2},
        {name = "pad", attach = {name = "keeper", joint = "root"}}},
        host, world, assets, "", {}))");
    // Poses come from a plain table keyed by entity id here, instead of the component table that
    // start takes.
    run("props:start_b(Int64Value(0), world, {[7] = keeper_pose})");
    ASSERT_EQ(pose_jobs_in_use(), 2);
    // The first flag says whether the offset keeps the unit scale.
    EXPECT_EQ(world.pose_jobs.slots[0].flag_a, 0);
    EXPECT_EQ(world.pose_jobs.slots[0].anchor_joint, 1);
    EXPECT_EQ(world.pose_jobs.slots[1].flag_a, 1);
    EXPECT_EQ(world.pose_jobs.slots[1].anchor_joint, 0);
    run("props:release(world, assets)");
    // Without a pose for the entity, or a joint of that name, nothing is registered.
    run(R"(props:load_b(set, {{name = "cap", attach = {name = "keeper", joint = "elbow"}},
                              {name = "pad", attach = {name = "nobody", joint = "root"}}}, host, world, assets, "", {}))");
    run("props:start_b(Int64Value(0), world, {[7] = keeper_pose})");
    EXPECT_EQ(pose_jobs_in_use(), 0);
}

TEST_F(SceneProps, ReadinessAndSameNodesFollowTheServices) {
    run(R"(props:load(set, {{name = "a", position = {0, 0, 0}}, {name = "b", position = {0, 0, 0}}},
                      {}, nil, nil, host, world, assets, "clips"))");
    // Ready takes a loaded asset and nodes at readiness 3. Each condition is broken alone and then
    // restored, so that one failure cannot hide another.
    EXPECT_TRUE(truth("props:is_ready()"));
    assets.asset.is_loaded = false;
    EXPECT_FALSE(truth("props:is_ready()"));
    assets.asset.is_loaded = true;
    node_of(1).readiness = 2;
    EXPECT_FALSE(truth("props:is_ready()"));
    node_of(1).readiness = 3;
    // Lists match when every node's model is shown by some node of the other list.
    run(R"(other = ScenePropList()
           other:load(set, {{name = "c", position = {0, 0, 0}}}, {}, nil, nil, host, world, assets, ""))");
    // The other list's node was made third and shows model 3. Giving it model 1 means that its one
    // model is found in props, while model 2 of props is still not found in the other list.
    node_of(2).show_model(1);
    EXPECT_TRUE(truth("other:same_nodes(props)"));
    EXPECT_FALSE(truth("props:same_nodes(other)"));
    // Both nodes of props now show model 1. The lists match although one has two nodes and the
    // other one, so duplicates do not matter.
    node_of(1).show_model(1);
    EXPECT_TRUE(truth("props:same_nodes(other)"));
    run("props:set_visible(true)");
    EXPECT_EQ(node_of(0).visible, 1);
    EXPECT_EQ(node_of(1).object.visible, 1);
    run("props:set_visible(false)");
    EXPECT_EQ(node_of(1).object.visible, 0);
    run("other:release(world, assets) props:release(world, assets)");
}

TEST_F(SceneProps, ReservedPropsAttachThroughTheRostersRecordZero) {
    run(R"(props:load(set, {{name = "idle"}, {name = "attach_point"}, {name = "attach_point"}},
        {}, nil, nil, nil, nil, nil, ""))");
    // Not started and without clips, the list reports a huge time rather than 0, so a caller does
    // not take it for finished.
    EXPECT_GT(number("props:time_remaining(Int64Value(0))"), 1e12);
    // The roster argument is checked before anything attaches.
    EXPECT_NE(run_error("props:attach_reserved(5, 4, 'bat')").find("PlacementRoster"), std::string::npos);
    EXPECT_TRUE(truth("props:prop(1).entity == nil"));
    // A roster without a record 0 attaches nothing; with one, the record keeps the attachment.
    run("roster = PlacementRoster() props:attach_reserved(roster, 4, 'bat')");
    EXPECT_TRUE(truth("roster:attachment(0) == nil"));
    EXPECT_EQ(number("props:prop(1).entity"), 4);
    EXPECT_TRUE(truth("props:prop(2).entity == nil"));
    // The flags given to the record are 1 and must still be 1 after the attachment is stored
    // beside them.
    run("roster:set(0, 1) props:attach_reserved(roster, 5, 'glove') e, j = roster:attachment(0)");
    EXPECT_EQ(number("e"), 5);
    EXPECT_EQ(text("j"), "glove");
    EXPECT_EQ(number("roster:flags(0)"), 1);
    // A table roster's record 0 is called with itself, the entity (nil for none) and the joint.
    run(R"(seen = {}
           table_roster = {[0] = {attach = function(record, entity, joint) seen[#seen + 1] = {record, entity, joint} end}}
           props:attach_reserved(table_roster, -1, 'cap'))");
    EXPECT_TRUE(truth("#seen == 1 and seen[1][1] == table_roster[0] and seen[1][2] == nil and seen[1][3] == 'cap'"));
    // A started reserved prop that follows an entity attaches at every advance.
    run(R"(props:load(set, {{name = "attach_point", attach = {name = "keeper", joint = "hand"}}},
                      {}, nil, nil, nil, nil, nil, "")
           props:start(Int64Value(0))
           props:advance(Int64Value(10), table_roster)
           props:advance(Int64Value(20), table_roster))");
    EXPECT_TRUE(truth("#seen == 3 and seen[3][2] == 7 and seen[3][3] == 'hand'"));
}

TEST_F(SceneProps, FailedGrowthStopsTheLoad) {
    // A list that cannot grow refuses its first prop with a script error, and fills nothing.
    ScenePropList list;
    // With a step of 0 the list cannot make room for even one prop.
    list.grow_step = 0;
    // Leaves the set at -2 and the entries table at -1. The global set also refers to the first,
    // which keeps the native reference below valid.
    run("return set, {{name = 'a', position = {0, 0, 0}}}", 2);
    const EntityPlacementSet& set = *static_cast<const EntityPlacementSet*>(
        LuaBinding::to_native(L, &g_entity_placement_set_class.descriptor, -2, nullptr));
    // The load raises a script error, so it has to run inside a protected call. The lambda
    // captures nothing, as a lua_CFunction requires, and gets both objects as light userdata.
    lua_pushcfunction(L, [](lua_State* s) -> int {
        auto* l = static_cast<ScenePropList*>(lua_touserdata(s, 1));
        auto* st = static_cast<const EntityPlacementSet*>(lua_touserdata(s, 2));
        l->load_form_a(s, *st, 3, nullptr, nullptr, nullptr, "");
        return 0;
    });
    lua_pushlightuserdata(L, &list);
    lua_pushlightuserdata(L, const_cast<EntityPlacementSet*>(&set));
    // Below the two pointers and the function lies the entries table, at -4. Copied to the top it
    // becomes argument 3, the stack index that the lambda passes to load_form_a.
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
    // Mutable because sample_track is const; it lets a test see at what time the clip was sampled.
    mutable float last_time = -1.0f;
    const float* clip_duration(const char* clip) const override { return std::string(clip) == "swing" ? &duration : nullptr; }
    QuatTransform sample_track(const char*, uint32_t hash, float t) const override {
        last_time = t;
        QuatTransform r = QuatTransform::identity();
        // The hash must be made by the same function that the sampling code uses for joint names,
        // or the joint would stay at the origin.
        if (hash == fnv1a_signed_bytes("hand")) r.translation[0] = 1.0f;
        return r;
    }
};
struct SwingServices : PlacementServices {
    SwingAnimation animation;
    // Every entity gets the same animation, so differences between samples come from the links and
    // the rows.
    const PlacedEntityAnimation* model_of_entity(lua_State*, int, EntityIndex) const override { return &animation; }
};

// Adds a placement service to the prop fixture. The service pointer is global, so the previous one
// is saved and put back before the base tears down.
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
    // The script global owns the set; the reference holds for as long as that global does.
    EntityPlacementSet& set_value() {
        run("return set", 1);
        auto* s = static_cast<EntityPlacementSet*>(LuaBinding::to_native(L, &g_entity_placement_set_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return *s;
    }
};

TEST_F(LinkSampling, JointsPlacedWithTheirEntityOrTheOrigin) {
    // The first link has no target and so hangs from the given origin at (5, 0); the other two
    // hang from the "bat" row. The third names a clip that the animation does not have.
    run(R"(options.origin_mode = PlacementOptionMode.Given
        options.origin = Transform2D(Float2ValueA(5, 0), Float2ValueA(0, 1))
        set:read_links({entities = {{name = "bat"}},
                        links = {{asset = "swing", joint = "hand"}, {asset = "swing", joint = "hand", target = "bat"},
                                 {asset = "unknown", joint = "hand", target = "bat"}}}, {3}, options, {}))");
    EntityPlacementSet& set = set_value();
    set.entities.rows[0].placement = {2, 3, 0, 1};
    set.entities.rows[0].reach = 1.0f;
    set.entities.rows[0].weight = 2.0f;
    // The time argument is a fraction of the clip, so 0.5 of 4 seconds is sampled at 2. The joint
    // lies one unit along x from the origin, giving 5 + 1 = 6.
    const LinkSample origin_link = sample_link(set, 0, 0.5f, nullptr, L, 1);
    EXPECT_TRUE(origin_link.valid);
    EXPECT_FLOAT_EQ(origin_link.transform.translation[0], 6.0f);
    EXPECT_EQ(services.animation.last_time, 2.0f);  // half of the 4-second clip
    const LinkSample entity_link = sample_link(set, 1, 0.25f, nullptr, L, 1);
    EXPECT_TRUE(entity_link.valid);
    // The row's placement with the joint offset scaled by the row's weight.
    EXPECT_FLOAT_EQ(entity_link.transform.translation[0], 4.0f);
    EXPECT_FLOAT_EQ(entity_link.transform.translation[2], 3.0f);
    // A clip that is not found still gives a valid sample, but with x at 0 instead of the row's 2.
    const LinkSample unknown = sample_link(set, 2, 0.25f, nullptr, L, 1);
    EXPECT_TRUE(unknown.valid);
    EXPECT_EQ(unknown.transform.translation[0], 0.0f);

    // With the set's flag the prop list's clip bank answers first, and must be ready.
    set.flag = 1;
    run("props:load(set, {}, {}, nil, nil, host, world, assets, 'bank')");
    run("return props", 1);
    auto* props = static_cast<ScenePropList*>(LuaBinding::to_native(L, &g_scene_prop_list_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    g_bank_ready = false;
    // A bank that is not ready makes the sample invalid; there is no fall back to the entity's
    // animation.
    EXPECT_FALSE(sample_link(set, 0, 0.5f, props, L, 1).valid);
    g_bank_ready = true;
    calls.clear();
    EXPECT_TRUE(sample_link(set, 0, 0.5f, props, L, 1).valid);
    EXPECT_TRUE(called("track swing " + std::to_string(fnv1a_signed_bytes("hand"))));
    // The bank's clip lasts 2 seconds, so half of it is 1. A sample at 2 would mean that the
    // entity's 4-second clip had answered.
    EXPECT_TRUE(called("sample 1.000000"));

    // Bounds: the row at (2, 3) and the link samples (the joint one unit along x of origin and row).
    set.flag = 0;
    // Keeps the first link, whose sample lies at (6, 0). Together with the row at (2, 3) this
    // gives least x 2, least z 0, greatest x 6 and greatest z 3. The row's reach of 1 does not
    // widen the box.
    set.links.count = 1;
    float b[4];
    placement_bounds(set, L, 1, nullptr, b);
    EXPECT_FLOAT_EQ(b[0], 2.0f);
    EXPECT_FLOAT_EQ(b[1], 0.0f);
    EXPECT_FLOAT_EQ(b[2], 6.0f);
    EXPECT_FLOAT_EQ(b[3], 3.0f);
    // With the row alone the box shrinks to the single point (2, 3).
    set.links.count = 0;
    placement_bounds(set, L, 1, nullptr, b);
    EXPECT_FLOAT_EQ(b[0], 2.0f);
    EXPECT_FLOAT_EQ(b[3], 3.0f);
    // With neither rows nor links there is no point to start from, so the fixed default bounds
    // come back.
    set.entities.count = 0;
    placement_bounds(set, L, 1, nullptr, b);
    EXPECT_EQ(b[0], kPlacementBoundsMin);
    EXPECT_EQ(b[2], kPlacementBoundsMax);
}

}  // namespace
