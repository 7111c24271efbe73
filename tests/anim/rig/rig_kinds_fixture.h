#pragma once
// A parameter set with the aim, cone-reader and channel node types over a five-joint pose, and a
// cone-node pool whose create callback the tests call directly.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "anim/rig/rig_kinds.h"
#include "anim/rig/rig_math.h"
#include "game/data/rig/param_set.h"
#include "render/pose.h"
#include "tests/support/script_fixture.h"

class RigKindsTest : public ScriptFixture {
protected:
    // root(0) at the origin; spine(1) one unit up (+y); arm(2) one unit along +x from spine;
    // hand(3) one more along +x; head(4) one unit up from spine. root carries four channels.
    static constexpr int kRoot = 0, kSpine = 1, kArm = 2, kHand = 3, kHead = 4;

    void SetUp() override {
        ScriptFixture::SetUp();
        rig_aim_pool_init(aim_pool, 4);
        rig_entry_pool_init(entry_pool, 4);
        rig_cone_pool_init(cone_pool, 2);
        set.init();
        target.init();
        NameHandle* names[3] = {StringPool::instance().intern("aim"), StringPool::instance().intern("cone_reader"),
                                StringPool::instance().intern("channels")};
        RigNodeType aim = rig_aim_node_type(&aim_pool), reader = rig_cone_reader_node_type(&entry_pool),
                    channel = rig_channel_node_type(&entry_pool);
        const RigNodeRegistration regs[] = {{names[0], aim}, {names[1], reader}, {names[2], channel}};
        set.assign(ParamSizes{{8, 8, 4, 4, 4, 4}}, &target, regs, 3);
        for (NameHandle* n : names) name_release(n);
        static const char* const kNames[] = {"root", "spine", "arm", "hand", "head"};
        static const int16_t kParents[] = {-1, 0, 1, 2, 1};
        static const int16_t kChannels[] = {4, 0, 0, 0, 0};
        pose = Pose::create(NameArg("rig"), 5, kNames, kParents, kChannels, false);
        ASSERT_NE(pose, nullptr);
        const float up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
        const float side[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
        const float* locals[] = {nullptr, up, side, side, up};
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int j = 0; j < 5; ++j) pose->set_local_transform(j, locals[j] ? locals[j] : id);
        pose->update_world_transforms();
    }
    void TearDown() override {
        set.destroy();
        target.release();
        EXPECT_EQ(aim_pool.live, 0);
        EXPECT_EQ(entry_pool.live, 0);
        EXPECT_EQ(cone_pool.live, 0);
        aim_pool.release();
        entry_pool.release();
        cone_pool.release();
        Pose::free(pose);
        ScriptFixture::TearDown();
    }

    // Calls the type's create callback on the table `text` evaluates to; the error text or "".
    std::string create(RigNodeType type, const std::string& text, RigNode** out, int32_t* size,
                       const char* name = "node") {
        run("return " + text, 1);
        const int t = lua_gettop(L);
        NameHandle* n = StringPool::instance().intern(name);
        *out = nullptr;
        std::string e = protect([&](lua_State* s) { *out = type.create(&set, n, LuaStackRef{s, 2}, [this] { return pose; }, &type, size); });
        name_release(n);
        lua_settop(L, t - 1);
        if (*out) (*out)->type = type;
        return e;
    }
    void free_node(RigNode* node) {
        if (!node) return;
        name_release_and_clear(node->name);
        node->type.pool->give_back(node);
    }
    std::string load(const std::string& setup) {
        run("return {driver_setup = " + setup + "}", 1);
        const int v = lua_gettop(L);
        std::string e = protect([&](lua_State* s) { set.load_from_script(pose, LuaStackRef{s, 2}); });
        lua_settop(L, v - 1);
        return e;
    }

    RigNodePool aim_pool{}, entry_pool{}, cone_pool{};
    ParamSet set{};
    ParamTarget target{};
    Pose* pose = nullptr;
};
