#include "script/modules/look_at_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/pose.h"
#include "script/modules/script_config.h"
#include "tests/support/script_fixture.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The first pass of a parameter set as the rig reads it, over arrays the test fills: one value
// block, kind-3 items, their slots and the driven joints the slots finish into.
struct FirstPass {
    float values[4] = {1.0f, 0, 0, 0};
    DriverItemTable items{};
    DynArray<64> slots{};
    DynArray<80> driven{};
    FirstPass() {
        items.items.init(-1);
        items.refs.init(-1);
        slots.init(-1);
        driven.init(-1);
    }
    ~FirstPass() {
        items.items.release();
        items.refs.release();
        slots.release();
        driven.release();
    }
    // An item of a node of `kind` for a new slot of that kind, finishing into a driven joint.
    void add(const DriverItem& item, int32_t kind, int16_t joint) {
        DriverSlot slot{};
        slot.kind = kind;
        slot.driven_joint = driven.count;
        DrivenJoint d{};
        d.transform = QuatTransform::identity();
        d.joint = joint;
        d.subtree.init(-1);
        items.items.push(item);
        ++items.counts[kind];
        slots.push(slot);
        driven.push(d);
    }
    RigFirstPass view() {
        RigFirstPass v;
        v.values = values;
        v.value_count = 4;
        v.items = &items;
        v.slots = &slots;
        v.driven = &driven;
        return v;
    }
};

class LookAtRigTest : public ScriptFixture {
protected:
    Pose* pose = nullptr;
    LookTarget smoothed{}, raw{};
    LookAtRig rig;
    void SetUp() override {
        ScriptFixture::SetUp();
        const char* names[] = {"root", "head", "eye", "neck"};
        const int16_t parents[] = {-1, 0, 1, 0};
        const int16_t channels[] = {0, 0, 2, 0};
        pose = Pose::create(NameArg("p"), 4, names, parents, channels, false);
        pose->local_matrix(1)[13] = 1.0f;
        pose->local_matrix(2)[14] = 0.1f;
        pose->world_dirty = 1;
        pose->update_world_transforms();
    }
    void TearDown() override {
        Pose::free(pose);
        ScriptFixture::TearDown();
    }
    bool configure(const std::string& table, std::string* error = nullptr) {
        run("return " + table, 1);
        const char* message = nullptr;
        const int top = lua_gettop(L);
        const bool ok = rig.configure(L, -1, pose, &smoothed, &raw, &message);
        EXPECT_EQ(lua_gettop(L), top);
        lua_pop(L, 1);
        if (error && message) *error = message;
        return ok;
    }
    float channel(int i) const {
        float v;
        std::memcpy(&v, &pose->channel_values[i], 4);
        return v;
    }
};

const char* kConfig = R"({
    joints = {aim_joint = "head", origin_joint = "head", follow_links = {{driver = "root", driven = "neck"}}},
    look = {jitter_chance = 0, jitter_duration = {0.1, 0.2}, jitter_size = {0.5, 1},
            look_joints = {{joint = "eye", limit = 30,
                            outputs = {{channel = 0, axis = {0, 50, 0}}, {channel = 1, axis = {0, -0.6, 0}},
                                       {channel = 1, axis = {0, 0.4, 0}}}}}}})";

TEST_F(LookAtRigTest, ConfigurationLooksStraightAhead) {
    ASSERT_TRUE(configure(kConfig));
    EXPECT_EQ(rig.aim_joint, 1);
    EXPECT_EQ(rig.origin_joint, 1);
    EXPECT_EQ(rig.target_mode, 1);
    EXPECT_FLOAT_EQ(rig.target_smoothing, 0.1f);
    EXPECT_FLOAT_EQ(smoothed.position[2], 1.0f);  // the head at (0, 1, 0) plus its forward axis
    EXPECT_FLOAT_EQ(raw.position[1], 1.0f);
    EXPECT_EQ(raw.valid, 1);
    EXPECT_FLOAT_EQ(rig.jitter_threshold, 1.0f);
    EXPECT_FLOAT_EQ(rig.jitter_size_range[1], 1.0f);
    ASSERT_EQ(rig.look_joint_count, 1);
    const LookJoint& j = rig.look_joints[0];
    EXPECT_EQ(j.joint, 2);
    EXPECT_FLOAT_EQ(j.limit, 30.0f);
    ASSERT_EQ(j.output_count, 3);
    EXPECT_EQ(j.outputs[0].angle, 1);
    EXPECT_EQ(j.outputs[0].full_scale, 50.0f);
    EXPECT_EQ(j.outputs[1].angle, 1);  // -0.6 rounds to -1
    EXPECT_EQ(j.outputs[1].full_scale, -1.0f);
    EXPECT_EQ(j.outputs[2].angle, 3);  // 0.4 rounds to 0: unset
    EXPECT_EQ(rig.follow_links.count, 1);
    EXPECT_EQ(rig.mode_param, nullptr);  // no kind-15 entry: no mode parameter
}

TEST_F(LookAtRigTest, ConfigurationErrorsAreReported) {
    std::string error;
    EXPECT_FALSE(configure("{joints = {aim_joint = 'head', origin_joint = 'head'}}", &error));
    EXPECT_NE(error.find("look"), std::string::npos);
    EXPECT_FALSE(configure("{look = {}}", &error));
    EXPECT_FALSE(configure(R"({joints = {aim_joint = "head", origin_joint = "head"},
        look = {jitter_chance = 0, jitter_duration = {0, 0}, jitter_size = {0, 0},
                look_joints = {{joint = "eye", limit = 1}, {joint = "eye", limit = 1}, {joint = "eye", limit = 1}}}})", &error));
    EXPECT_NE(error.find("two look joints"), std::string::npos);
    EXPECT_FALSE(configure(R"({joints = {aim_joint = "head", origin_joint = "head"},
        look = {jitter_chance = 0, jitter_duration = {0, 0}, jitter_size = {0, 0},
                look_joints = {{joint = "eye", limit = 1, outputs = {{channel = 0, axis = {1, 0, 0}}, {channel = 0, axis = {1, 0, 0}},
                               {channel = 0, axis = {1, 0, 0}}, {channel = 0, axis = {1, 0, 0}}, {channel = 0, axis = {1, 0, 0}}}}}}})", &error));
    EXPECT_NE(error.find("four outputs"), std::string::npos);
    EXPECT_FALSE(configure(R"({joints = {aim_joint = 3, origin_joint = "head"}, look = {}})", &error));
    // An array walked through a pairs metamethod is read like a plain one.
    ASSERT_TRUE(configure(R"((function()
        local links = setmetatable({}, {__pairs = function(t) return next, {{driver = "root", driven = "neck"}}, nil end})
        return {joints = {aim_joint = "head", origin_joint = "head", follow_links = links},
                look = {jitter_chance = 0.25, jitter_duration = {0, 0}, jitter_size = {0, 0}}}
    end)())", &error)) << error;
    EXPECT_EQ(rig.follow_links.count, 1);
    EXPECT_FLOAT_EQ(rig.jitter_threshold, 0.75f);
}

TEST_F(LookAtRigTest, FollowWeightGrowsOffTheAimAxis) {
    ASSERT_TRUE(configure(kConfig));
    const float ahead[4] = {0, 1, 5, 1}, side[4] = {5, 1, 0, 1}, behind[4] = {0, 1, -5, 1}, oblique[4] = {1, 1, 1, 1};
    EXPECT_FLOAT_EQ(rig.follow_weight(ahead), 0.0f);
    EXPECT_FLOAT_EQ(rig.follow_weight(side), 1.0f);
    EXPECT_FLOAT_EQ(rig.follow_weight(behind), 1.0f);
    EXPECT_NEAR(rig.follow_weight(oblique), 1.0f - std::sqrt(0.5f), 1e-4f);
    // An aim joint the pose lacks gets no chain: nothing is measured against it.
    rig.reset();
    std::string cfg = kConfig;
    cfg.replace(cfg.find("aim_joint = \"head\""), 18, "aim_joint = \"none\"");
    ASSERT_TRUE(configure(cfg));
    EXPECT_EQ(rig.aim_matrix.result, nullptr);
    EXPECT_EQ(rig.follow_weight(side), 0.0f);
}

TEST_F(LookAtRigTest, LookJointChannelsFromTheReachedAngle) {
    ASSERT_TRUE(configure(kConfig));
    const float r = std::sqrt(0.5f);
    const float v[4] = {r, 0, r, 0};  // 45 degrees of yaw
    rig.aim_look_joints(pose, v);
    EXPECT_NEAR(channel(0), 45.0f / 50.0f, 1e-4f);
    EXPECT_EQ(channel(1), 0.0f);  // the opposite sign of the full scale
    // A direction already perpendicular to the look axis: nothing recomputed or written.
    pose->channel_values[0] = 0;
    const float basis_before = rig.look_joints[0].basis[0];
    const float side[4] = {1, 0, 0, 0};
    rig.aim_look_joints(pose, side);
    EXPECT_EQ(pose->channel_values[0], 0u);
    EXPECT_EQ(rig.look_joints[0].basis[0], basis_before);
}

TEST_F(LookAtRigTest, JitterChanceZeroNeverStarts) {
    ASSERT_TRUE(configure(kConfig));
    for (int i = 0; i < 200; ++i) rig.update(pose, 0.016f);
    EXPECT_EQ(rig.jitter_timer, 0.0f);
    EXPECT_EQ(rig.jitter_size, 0.0f);
    // A chance of 1 starts at once, with timer and size inside their ranges.
    rig.jitter_threshold = 0.0f;
    int started = 0;
    for (int i = 0; i < 5 && !started; ++i) {
        rig.update(pose, 0.016f);
        started = rig.jitter_timer > 0.0f;
    }
    ASSERT_TRUE(started);
    EXPECT_GE(rig.jitter_timer, 0.1f);
    EXPECT_LE(rig.jitter_timer, 0.2f);
    EXPECT_GE(rig.jitter_size, 0.5f);
    EXPECT_LE(rig.jitter_size, 1.0f);
}

TEST_F(LookAtRigTest, FollowLinksBlendDrivenTowardDriverByTheFollowWeight) {
    ASSERT_TRUE(configure(kConfig));
    // One rig joint (the root) turned a quarter about y by a first-pass item of a kind-3 node: the
    // view of a parameter set's first pass, made by hand.
    FirstPass first;
    DriverItem item{};
    item.params[0][1] = kPi / 2;
    item.factor = 1.0f;
    item.value_offset = 0;
    item.slot = 0;
    first.add(item, 3, 0);
    rig.params = first.view();
    // The head now faces +X: a target along +X lies on the aim axis, so the neck keeps its own
    // (identity) rotation.
    smoothed.position[0] = 5, smoothed.position[1] = 1, smoothed.position[2] = 0;
    rig.update(pose, 0.016f);
    EXPECT_NEAR(rig.last_follow_weight, 0.0f, 1e-4f);
    EXPECT_NEAR(pose->local_matrix(3)[0], 1.0f, 1e-4f);
    EXPECT_NEAR(pose->local_matrix(0)[8], 1.0f, 1e-4f);  // the root's row 2 turned onto +X
    // At 90 degrees off the axis the neck takes the root's rotation.
    smoothed.position[0] = 0, smoothed.position[2] = 5;
    rig.update(pose, 0.016f);
    EXPECT_NEAR(rig.last_follow_weight, 1.0f, 1e-4f);
    EXPECT_NEAR(pose->local_matrix(3)[8], 1.0f, 1e-3f);
    EXPECT_NEAR(pose->local_matrix(3)[0], 0.0f, 1e-3f);
}

// The rig's configuration as a rig set-up reads it: the look_at entry of its parameter table.
TEST_F(LookAtRigTest, ScriptConfigurationReadsTheLookAtEntry) {
    struct Call {
        LookAtRig* rig;
        Pose* pose;
        LookTarget *a, *b;
        bool result;
    } call{&rig, pose, &smoothed, &raw, false};
    auto read = [&](const std::string& code) -> std::string {
        lua_pushcfunction(L, [](lua_State* s) -> int {
            auto* c = static_cast<Call*>(lua_touserdata(s, 1));
            c->result = ScriptConfig::read(c->rig, c->pose, LuaStackRef{s, 2}, c->a, c->b);
            return 0;
        });
        lua_pushlightuserdata(L, &call);
        run("return " + code, 1);
        if (lua_pcall(L, 2, 0, 0) == 0) return "";
        std::string e = lua_tostring(L, -1);
        lua_pop(L, 1);
        return e;
    };
    // No entry: nothing configured.
    ASSERT_EQ(read("{driver_setup = {}}"), "");
    EXPECT_FALSE(call.result);
    EXPECT_EQ(rig.aim_joint, kInvalidJoint);
    EXPECT_EQ(raw.valid, 0);
    ASSERT_EQ(read(std::string("{look_at = ") + kConfig + "}"), "");
    EXPECT_TRUE(call.result);
    EXPECT_EQ(rig.aim_joint, 1);
    EXPECT_EQ(rig.look_joint_count, 1);
    EXPECT_EQ(raw.valid, 1);
    // What the rig cannot hold is a script error naming the entry and the fault.
    const std::string e = read("{look_at = {joints = {aim_joint = 'head', origin_joint = 'head'}}}");
    EXPECT_NE(e.find("look_at: the look table is missing"), std::string::npos) << e;
    EXPECT_NE(read("'head'").find("table expected"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST(Int16KeyTable, ReserveProbeAndFullTable) {
    Int16KeyTable<21, FollowLink> t;
    t.reserve(16);
    EXPECT_EQ(t.capacity, 21);  // max(17, 16 x 100 / 75)
    bool found = true;
    const int32_t a = t.find_or_insert(-3, &found);
    EXPECT_FALSE(found);
    // Start slots worked out apart from the Park-Miller step of key ^ 0xDEADBEEF: -3 -> 14, 5 -> 4.
    EXPECT_EQ(a, 14);
    EXPECT_EQ(t.find_or_insert(5, &found), 4);
    EXPECT_EQ(t.find_or_insert(-3, &found), a);
    EXPECT_TRUE(found);
    EXPECT_EQ(t.find(7), -1);
    t.clear();
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.find(-3), -1);
    EXPECT_EQ(round_half_away(-0.5f), -1.0f);
    EXPECT_EQ(round_half_away(0.49f), 0.0f);
    EXPECT_EQ(round_half_away(2.5f), 3.0f);
}

}  // namespace
