/*
 * Takes a named instance through its life: hashing the name, attaching to a scene container,
 * moving its node and letting everything go. init adds the node to the container and writes the
 * scaled node transform into the data object; set_node_transform then changes the node, and
 * release_parts hands back each part and may be repeated. The native tests count returns and
 * destructions. The script tests repeat the path from Lua and check that an object handle keeps
 * its target alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/bindings/named_instance.h"
#include "tests/support/script_fixture.h"

namespace {

// Counts destructions in an int that outlives the object. It deletes itself, so it must be created
// with new.
struct CountedTarget : SceneTarget {
    int* destroyed;
    explicit CountedTarget(int* d) : destroyed(d) {}
    void destroy() override {
        ++*destroyed;
        delete this;
    }
};

TEST(NamedInstance, NameIsFoldedHashedAndCut) {
    // FNV-1a of "ab": an independent vector; case does not matter.
    EXPECT_EQ(named_instance_hash("ab", 2), 0x4D2505CAu);
    EXPECT_EQ(named_instance_hash("AB", 2), 0x4D2505CAu);
    NamedInstance a{};
    a.init_default();
    const char* long_name = "abcdefghijklmnopqrstuvwxyz";
    // Of the 26 letters 24 are kept, and the hash covers just those: y and z do not count.
    a.init(long_name, 26, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(a.name, long_name, 24), 0);
    EXPECT_EQ(static_cast<uint32_t>(a.name_hash), named_instance_hash(long_name, 24));
}

TEST(NamedInstance, AttachApplyTransformAndReleaseOnce) {
    SceneContainer container;
    SceneNode node;
    SceneDataStore store;
    SceneDataObject data;
    data.store = &store;
    int destroyed = 0;
    // Starts with one reference, which belongs to the test; the instance takes its own in init.
    auto* target = new CountedTarget(&destroyed);
    NamedInstance inst{};
    inst.init_default();
    inst.apply_transform();  // nothing set: nothing happens
    // The scale has to be set before init, which already writes the transform into the data.
    inst.scale = 2.0f;
    // A half-turn about z, translation (1, 2, 3).
    node.rotation[2] = 1.0f;
    node.rotation[3] = 0.0f;
    node.translation[0] = 1.0f;
    node.translation[1] = 2.0f;
    node.translation[2] = 3.0f;
    inst.init("Bowler", 6, &container, target, &node, &data);
    // The instance's reference is now the last one, so the target lives until release_parts.
    target->release();  // the caller's reference
    EXPECT_EQ(container.node_count(), 1);
    // The half-turn gives a diagonal of -1, -1, 1; times the scale of 2 that is -2, -2, 2.
    EXPECT_FLOAT_EQ(data.transform[0], -2.0f) << "rotation rows scaled";
    EXPECT_FLOAT_EQ(data.transform[5], -2.0f);
    EXPECT_FLOAT_EQ(data.transform[10], 2.0f);
    EXPECT_FLOAT_EQ(data.transform[12], 1.0f) << "translation row not scaled";
    EXPECT_FLOAT_EQ(data.transform[14], 3.0f);
    EXPECT_FLOAT_EQ(data.transform[15], 1.0f);

    // Set a quarter-turn about z: the offset (1, 0, 0) turns to (0, 1, 0), plus the translation.
    node.local_offset[0] = 1.0f;
    // Sine and cosine of 45 degrees, half of the quarter-turn, as a quaternion needs.
    const float s = std::sqrt(0.5f);
    // The rotation fills the first four floats and the translation starts at the fifth.
    const float quarter[8] = {0, 0, s, s, 5, 0, 0, 0};
    inst.set_node_transform(quarter);
    EXPECT_EQ(node.changed, 1);
    EXPECT_EQ(node.transform_updates, 1);
    EXPECT_NEAR(node.position[0], 5.0f, 1e-5f);
    // The turned offset (0, 1, 0) plus the translation (5, 0, 0) gives (5, 1, 0).
    EXPECT_NEAR(node.position[1], 1.0f, 1e-5f);
    // The change mark is cleared and two range values are made non-zero, so the second call shows
    // what it skips and what it still resets.
    node.changed = 0;
    node.range_a[0] = node.range_b[2] = 7.0f;
    inst.set_node_transform(quarter);  // the same transform: no update, ranges still reset
    EXPECT_EQ(node.changed, 0);
    EXPECT_EQ(node.transform_updates, 1);
    EXPECT_EQ(node.range_a[0], 0.0f);
    EXPECT_EQ(node.range_b[2], 0.0f);

    inst.release_parts();
    EXPECT_EQ(store.returned, 1);
    EXPECT_EQ(container.node_count(), 0);
    // The removed node goes onto the container's free list instead of being deleted.
    EXPECT_EQ(container.free_list(), &node);
    EXPECT_EQ(destroyed, 1);
    inst.release_parts();  // nothing left: nothing changes
    EXPECT_EQ(store.returned, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(inst.node, nullptr);
    EXPECT_EQ(inst.container, nullptr);
}

class NamedInstanceScript : public ScriptFixture {};

TEST_F(NamedInstanceScript, ScriptsAttachThroughEngineObjects) {
    SceneContainer container;
    SceneNode node;
    SceneDataObject data;
    LuaBinding::push_object(L, &g_scene_container_class.descriptor, &container);
    lua_setglobal(L, "container");
    LuaBinding::push_object(L, &g_scene_node_class.descriptor, &node);
    lua_setglobal(L, "node");
    LuaBinding::push_object(L, &g_scene_data_object_class.descriptor, &data);
    lua_setglobal(L, "data");
    run("n = NamedInstance()");
    EXPECT_EQ(number("n:instance_size()"), 72);
    EXPECT_EQ(number("n.scale"), 1.0);
    EXPECT_TRUE(truth("n.node == nil and n.data == nil"));
    run("n:apply()");
    // A nil target is accepted. The fifth to seventh numbers are the translation, so transform[12]
    // of the data reads 4 after apply.
    run("n:attach('Keeper', container, nil, node, data) n:set_transform({0, 0, 0, 1, 4, 5, 6, 0}) n:apply()");
    EXPECT_EQ(container.node_count(), 1);
    EXPECT_EQ(data.transform[12], 4.0f);
    EXPECT_EQ(text("n.name"), "Keeper");
    // The hash matches that of the lower-case name, while n.name keeps its capital.
    EXPECT_EQ(number("n.name_hash"), static_cast<double>(named_instance_hash("keeper", 6)));
    EXPECT_TRUE(truth("n.node ~= nil"));
    run("n:release()");
    EXPECT_EQ(container.node_count(), 0);
    EXPECT_TRUE(truth("NamedInstanceHandle().instance == nil and NamedInstanceHandleB().named_instance == nil"));
    // A node in the container's place is refused, with the expected class in the message.
    EXPECT_NE(run_error("n:attach('x', node)").find("SceneContainer"), std::string::npos);
}

// The object handle points at a named instance that scripts set and clear; the instance it holds
// survives a collection while only the handle refers to it.
TEST_F(NamedInstanceScript, ObjectHandleHoldsItsTargetAndRefusesOthers) {
    run("h = ObjectHandle()");
    EXPECT_TRUE(truth("h.target == nil"));
    // The scale is written through the handle into the instance itself, which no other script
    // variable refers to.
    run("h.target = NamedInstance(); h.target.scale = 2.5");
    collect();
    collect();
    EXPECT_EQ(number("h.target.scale"), 2.5) << "the target outlives its last script reference";
    // Assigning replaces the held instance: 3 is the scale of the new one.
    run("other = NamedInstance(); other.scale = 3; h.target = other");
    EXPECT_EQ(number("h.target.scale"), 3);
    EXPECT_NE(run_error("h.target = ObjectHandle()").find("NamedInstance"), std::string::npos);
    EXPECT_NE(run_error("h.target = 4").find("NamedInstance"), std::string::npos);
    EXPECT_EQ(number("h.target.scale"), 3) << "a refused value leaves the target";
    run("h.target = nil");
    EXPECT_TRUE(truth("h.target == nil"));
}

}  // namespace
