/*
 * Builds a parameter set over two node pools and a six-joint pose, then feeds it driver or preset
 * tables written as script text. SetUp registers a probe type, whose evaluation writes a constant,
 * and the cone-weight type; the load helpers run a chunk that returns a table and hand the set a
 * stack reference to it. The probe's create callback copies the node table into the node's state,
 * and its evaluate callback replays that state into the output. Probe nodes share one call
 * counter, zeroed in SetUp. The set must be destroyed before the pools its nodes came from.
 */
#pragma once
// A parameter set with a probe node type (fixed outputs) and the cone-weight type, over a
// six-joint pose with four channels, for the rig tests.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "game/data/rig/param_set.h"
#include "render/pose.h"
#include "tests/support/script_fixture.h"

namespace rig_test {

// Probe state: the value written to every output float, and the output count.
struct ProbeState {
    // Overlaid on the node's raw state bytes by a cast and not constructed, so it must stay plain
    // data that fits there.
    float value;
    int32_t outputs;
};

// A missing or non-numeric field gives the fallback; lua_isnumber also accepts numeric strings, so
// "2" reads as 2.
inline float field_number(lua_State* L, int t, const char* key, float fallback) {
    lua_getfield(L, t, key);
    const float v = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : fallback;
    lua_pop(L, 1);
    return v;
}

// Node table keys: size (output bytes, default 4), kind (overrides the type's), group and
// channel as the cone-weight node reads them, value (the output).
inline RigNode* probe_create(ParamSet*, NameHandle* name, LuaStackRef ref, const std::function<Pose*()>& pose_now,
                             RigNodeType* type, int32_t* size) {
    RigNode* node = type->pool->take();
    if (!node) return nullptr;
    lua_State* L = ref.state;
    const int t = lua_absindex_compat(L, ref.index);
    node->name = name_add_ref(name);
    node->name_hash = rig_node_name_hash(name->c_str(), name->length());
    node->group_joint = kRigGroupNone;
    lua_getfield(L, t, "group");
    // The pose is asked for only when a group is named, so a node without one can be created
    // before there is a pose.
    if (lua_isstring(L, -1)) node->group_joint = pose_now()->find_joint(lua_tostring(L, -1));
    lua_pop(L, 1);
    lua_getfield(L, t, "channel");
    if (lua_isnumber(L, -1)) {
        node->own_channel = {0, static_cast<uint16_t>(lua_tointeger(L, -1))};
        // Points into the node itself, so the node must not be moved or copied while the pointer
        // is in use.
        node->channel = &node->own_channel;
    }
    lua_pop(L, 1);
    // Written through the type, not the node, so the override stays for later readers of that type
    // object.
    type->kind = static_cast<int32_t>(field_number(L, t, "kind", static_cast<float>(type->kind)));
    *size = static_cast<int32_t>(field_number(L, t, "size", 4));
    auto* s = reinterpret_cast<ProbeState*>(node->state);
    s->value = field_number(L, t, "value", 1.0f);
    // Whole floats only: size 12 gives three outputs, size 6 gives one.
    s->outputs = *size / 4;
    return node;
}

inline int g_probe_calls = 0;

// The caller's buffer needs 4 * outputs bytes; with three outputs the value lands at offsets 0, 4
// and 8.
inline void probe_evaluate(Pose*, int32_t, RigNode* node, const void*, void* out) {
    ++g_probe_calls;
    const auto* s = reinterpret_cast<const ProbeState*>(node->state);
    for (int32_t i = 0; i < s->outputs; ++i) std::memcpy(static_cast<char*>(out) + 4 * i, &s->value, 4);
}

inline RigNodeType probe_type(RigNodePool* pool, int32_t kind = 2) {
    RigNodeType t{};
    t.pool = pool;
    t.kind = kind;
    t.phase = kParamPhaseFirst;
    t.create = probe_create;
    t.evaluate = probe_evaluate;
    t.parse_driver = rig_parse_driver_items;
    return t;
}

struct FatalCalled {};
// Throwing leaves the failing code at once, so a test can catch FatalCalled instead of running on
// past a fatal error.
inline void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalCalled(); }

}  // namespace rig_test

class RigTest : public ScriptFixture {
protected:
    // root(0) - spine(1) - arm(2) - hand(3) - finger(4); head(5) under spine.
    static constexpr int kRoot = 0, kSpine = 1, kArm = 2, kHand = 3, kFinger = 4, kHead = 5;

    void SetUp() override {
        ScriptFixture::SetUp();
        rig_test::g_probe_calls = 0;
        pool.init(40);
        cone_pool.init(4);
        set.init();
        target.init();
        NameHandle* probe = StringPool::instance().intern("probe");
        NameHandle* cone = StringPool::instance().intern(kConeWeightTypeName);
        const RigNodeRegistration regs[] = {{probe, rig_test::probe_type(&pool)},
                                            {cone, cone_weight_node_type(&cone_pool, nullptr)}};
        set.assign(ParamSizes{{8, 8, 4, 4, 2, 2}}, &target, regs, 2);
        name_release(probe);
        name_release(cone);
        static const char* const kNames[] = {"root", "spine", "arm", "hand", "finger", "head"};
        static const int16_t kParents[] = {-1, 0, 1, 2, 3, 1};
        static const int16_t kChannels[] = {4, 0, 0, 0, 0, 0};
        pose = Pose::create(NameArg("rig"), 6, kNames, kParents, kChannels, false);
        ASSERT_NE(pose, nullptr);
        for (int j = 0; j < 6; ++j) {
            // Elements 12-14 hold the translation, so heights add up along the chain: root 1,
            // spine 2, arm 3, hand 4, finger 5, head 3.
            float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};  // each joint one unit up its parent
            pose->set_local_transform(j, m);
        }
        pose->update_world_transforms();
    }
    void TearDown() override {
        set.destroy();
        target.release();
        // Checked after the set is gone and before the pool is released: a probe node still live
        // here is a leak.
        EXPECT_EQ(pool.live, 0);
        pool.release();
        cone_pool.release();
        Pose::free(pose);
        ScriptFixture::TearDown();
    }

    // Loads `{driver_setup = <setup>}`; the error text or "".
    std::string load(const std::string& setup) {
        run("return {driver_setup = " + setup + "}", 1);
        const int v = lua_gettop(L);
        std::string e = protect([&](lua_State* s) { set.load_from_script(pose, LuaStackRef{s, 2}); });
        // Drops the table and whatever protect left above it, so repeated loads start from the
        // same stack height.
        lua_settop(L, v - 1);
        return e;
    }
    std::string load_presets(const std::string& presets) {
        run("return {presets = " + presets + "}", 1);
        const int v = lua_gettop(L);
        std::string e = protect([&](lua_State* s) { set.load_presets(pose, LuaStackRef{s, 2}); });
        lua_settop(L, v - 1);
        return e;
    }
    RigNode* node(const char* name) const { return set.find_node(name); }
    const float* row3(const float* m) const { return m + 12; }

    RigNodePool pool{}, cone_pool{};
    ParamSet set{};
    ParamTarget target{};
    Pose* pose = nullptr;
};
