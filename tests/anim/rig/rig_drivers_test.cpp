// Driver lists read by the link callbacks, the driver-table passes and a whole rig description
// evaluated through a parameter set.
#include <cmath>

#include "tests/anim/rig/rig_kinds_fixture.h"

namespace {

// A driven-joint definition with neutral offsets and one driver.
std::string driven(const char* joint, const std::string& driver) {
    return std::string("{joint = '") + joint + "', target = '" + joint +
           "', position = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0), drivers = {" + driver + "}}";
}

const char* kNodes = R"({
    {type = 'aim', name = 'aim', phase = 'later', aim_joint = 'hand', origin_joint = 'arm', up_joint = 'head',
     aim_axis = Float4ValueA(1, 0, 0, 0), up_axis = Float4ValueA(0, 1, 0, 0)},
    {type = 'cone_reader', name = 'reader', phase = 'later', origin_joint = 'arm', target_joint = 'hand',
     target_point = Float4ValueA(100, 0, 0, 0),
     entries = {{id = 4, width = 1, direction = Float4ValueA(100, 0, 0, 0)},
                {id = 5, width = 1, direction = Float4ValueA(0, 100, 0, 0)}}},
    {type = 'channels', name = 'channels', phase = 'later', target_joint = 'root', entries = {{id = 1}, {id = 2}}}})";

}  // namespace

TEST_F(RigKindsTest, RigDescriptionDrivesJointsThroughAllPasses) {
    const std::string setup = std::string("{source = ") + kNodes + ", driven = {" +
                              driven("root", "{source = 'aim'}") + ", " +
                              driven("arm", "{source = 'reader', entries = {"
                                            "{id = 4, translation = Float4ValueA(0, 0, 50, 0), rotation = Float4ValueA(0, 0, 0, 0), scale = Float4ValueA(2, 2, 2, 1)},"
                                            "{id = 5, translation = Float4ValueA(0, 0, 900, 0), rotation = Float4ValueA(0, 0, 0, 0), scale = Float4ValueA(1, 1, 1, 1)}}}") +
                              ", " +
                              driven("spine", "{source = 'channels', entries = {"
                                             "{id = 2, translation = Float4ValueA(0, 100, 0, 0), rotation = Float4ValueA(0, 0, 90, 0), scale = Float4ValueA(0, 1, 1, 1)},"
                                             "{id = 77, translation = Float4ValueA(500, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0), scale = Float4ValueA(1, 1, 1, 1)}}}") +
                              "}}";
    ASSERT_EQ(load(setup), "");
    ASSERT_EQ(target.second_nodes.count, 3);
    ASSERT_EQ(target.second_driven.count, 3);
    const float channels[4] = {0.3f, 0.5f, 0, 0};
    std::memcpy(pose->channel_values, channels, sizeof(channels));
    pose->update_world_transforms();
    ParamBindingList::apply(pose, kParamPhaseSecond, target.factors, target.second_nodes,
                            static_cast<uint8_t*>(target.data.data));
    ParamSet::evaluate_pass(&target, pose, target.second_items, target.second_slots, target.second_driven,
                            kParamPhaseSecond);
    auto transform_of = [&](int joint) -> const RigTransform* {
        for (int32_t i = 0; i < target.second_driven.count; ++i)
            if (target.second_driven.as<DrivenJoint>(i).joint == joint) return &target.second_driven.as<DrivenJoint>(i).transform;
        return nullptr;
    };
    // Aim rows (x, -v, v x a) = diag(1, -1, -1) in the root's unrotated frame: a half turn about x.
    const RigTransform* hand = transform_of(kRoot);
    ASSERT_NE(hand, nullptr);
    EXPECT_NEAR(std::fabs(hand->rotation[0]), 1.0f, 1e-5f);
    EXPECT_NEAR(hand->rotation[3], 0.0f, 1e-5f);
    // The reader's entry 4 weighs 1 and entry 5 (at right angles) 0: the mean is entry 4 alone.
    const RigTransform* arm = transform_of(kArm);
    ASSERT_NE(arm, nullptr);
    EXPECT_NEAR(arm->translation[2], 0.5f, 1e-5f);
    EXPECT_NEAR(arm->scale[0], 2.0f, 1e-4f);  // 1 + (2 - 1)
    EXPECT_NEAR(arm->rotation[3], 1.0f, 1e-5f);
    // The channel node's second output (0.5) drives the head by the sum; id 77 matches no entry.
    const RigTransform* head = transform_of(kSpine);
    ASSERT_NE(head, nullptr);
    EXPECT_NEAR(head->translation[1], 0.5f, 1e-5f);
    EXPECT_NEAR(head->translation[0], 0.0f, 1e-6f);
    EXPECT_NEAR(head->rotation[2], 0.5f * 0.70710678f, 1e-4f);  // half weight: not normalised
    EXPECT_NEAR(head->rotation[3], 0.5f * 0.70710678f, 1e-4f);
    EXPECT_NEAR(head->scale[0], 1.0f + 0.5f * (kRigMinScale - 1.0f), 1e-5f);  // a zero scale reads as the minimum

    // The pose turns with them: the root's half turn about x flips its y axis.
    set.apply_pose(pose);
    EXPECT_NEAR(pose->world_matrix(kRoot)[5], -1.0f, 1e-4f);
    EXPECT_NEAR(pose->world_matrix(kRoot)[10], -1.0f, 1e-4f);
}

TEST_F(RigKindsTest, DriverListsGiveOneRecordWhenEmptyAndSignsAgainstTheFirst) {
    RigNode* node;
    int32_t size;
    ASSERT_EQ(create(rig_cone_reader_node_type(&entry_pool), "{entries = {{id = 3}, {id = 8}}}", &node, &size), "");
    DrivenJointBuilder builder{};
    builder.joint = kArm;
    builder.driver_capacity = DrivenJointBuilder::kDriverCapacity;
    auto link = [&](const std::string& text) {
        run("return " + text, 1);
        const std::string e = protect([&](lua_State* s) { RigLink::offsets_from_table(&set, [&] { return pose; }, node, LuaStackRef{s, 2}, &builder); });
        lua_pop(L, 1);
        return e;
    };
    ASSERT_EQ(link("{entries = {}}"), "");
    ASSERT_EQ(builder.driver_count, 1);
    const DynArray<64>& empty = builder.drivers[0].item_specs;
    ASSERT_EQ(empty.count, 1);
    const DriverItemSpec& r0 = empty.as<DriverItemSpec>(0);
    EXPECT_EQ(r0.output, 0);
    EXPECT_EQ(r0.params[0][3], 1.0f);
    EXPECT_EQ(r0.params[2][0], 1.0f);

    // A half turn plus 20 degrees about z has a negative w; ten degrees about x a positive one.
    ASSERT_EQ(link("{entries = {{id = 8, translation = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 200, 0), scale = Float4ValueA(1, 1, 1, 1)},"
                   "            {id = 3, translation = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(10, 0, 0, 0), scale = Float4ValueA(1, 1, 1, 1)},"
                   "            {id = 9, translation = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 190, 0), scale = Float4ValueA(1, 1, 1, 1)}}}"),
              "");
    const DynArray<64>& recs = builder.drivers[1].item_specs;
    ASSERT_EQ(recs.count, 3);
    EXPECT_EQ(recs.as<DriverItemSpec>(0).output, 1);   // id 8 is the node's second entry
    EXPECT_EQ(recs.as<DriverItemSpec>(1).output, 0);
    EXPECT_EQ(recs.as<DriverItemSpec>(2).output, -1);  // no entry 9
    EXPECT_EQ(recs.as<DriverItemSpec>(0).factor, 1.0f);
    EXPECT_EQ(recs.as<DriverItemSpec>(1).factor, -1.0f);
    EXPECT_EQ(recs.as<DriverItemSpec>(2).factor, 1.0f);

    EXPECT_NE(link("{entries = {{id = 3, rotation = Float4ValueA(0, 0, 0, 0), scale = Float4ValueA(1, 1, 1, 1)}}}").find("translation"),
              std::string::npos);
    EXPECT_NE(link("{}").find("entries"), std::string::npos);
    for (int32_t i = 0; i < builder.driver_count; ++i) builder.drivers[i].item_specs.release();
    free_node(node);
}

TEST_F(RigKindsTest, TablePassesBlendOppositeQuaternionsAndSkipUnmatchedEntries) {
    // Two sum-mode records of weight 0.5 each whose rotations are q and -q (the second signed -1),
    // and one record with no entry whose weight slot would read 9.
    const float q[4] = {0, 0, 0.6f, 0.8f};
    DriverItemTable table{};
    table.items.init(-1);
    table.refs.init(-1);
    DynArray<64> slots;
    slots.init(-1);
    DriverSlot slot{};
    slot.sum = RigTransform::identity();
    slot.kind = 2;
    slots.push(slot);
    const float weights[3] = {9.0f, 0.5f, 0.5f};
    for (int i = 0; i < 3; ++i) {
        DriverItem item{};
        const float s = i == 2 ? -1.0f : 1.0f;
        for (int k = 0; k < 4; ++k) item.params[0][k] = s * q[k], item.params[2][k] = 1.0f;
        item.params[1][0] = 1.0f;
        item.factor = s;
        item.output = i == 0 ? -1 : i - 1;
        item.value_offset = 4 * i;
        table.items.push(item);
        table.refs.push(DriverItemRef{nullptr, -1, kArm, kSpine});
    }
    table.counts[2] = 3;
    DriverSlot& s = slots.as<DriverSlot>(0);
    std::memset(s.sum.rotation, 0, 16);
    std::memset(s.sum.translation, 0, 16);
    for (float& v : s.sum.scale) v = 1;
    EXPECT_EQ(RigEval::add_weighted_offsets_unit(pose, 1, slots, table, 0, reinterpret_cast<const uint8_t*>(weights)), 3);
    EXPECT_FLOAT_EQ(s.weight, 1.0f);
    RigTransform out = RigTransform::identity();
    RigAccumulator::apply_sum(out, s, s.weight);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out.rotation[k], q[k], 1e-6f) << k;
    EXPECT_FLOAT_EQ(out.translation[0], 1.0f);
    table.items.release();
    table.refs.release();
    slots.release();
}

TEST_F(RigKindsTest, ApplyCallbacksBlendOneEntryIntoATransform) {
    DriverEntry entry{};
    entry.item_specs.init(-1);
    const float q[4] = {0, 0, 0.70710678f, 0.70710678f};
    for (int i = 0; i < 2; ++i) {
        DriverItemSpec r{};
        std::memcpy(r.params[0], q, 16);
        r.params[1][1] = 2.0f;
        for (int k = 0; k < 4; ++k) r.params[2][k] = i == 0 ? 4.0f : 1.0f;
        r.output = i;
        r.factor = 1.0f;
        entry.item_specs.push(r);
    }
    const float outputs[2] = {1.0f, 1.0f};
    // Mean: translation (2 + 2) / 2, scale sqrt(4 x 1) = 2 added as 2 - 1, rotation normalised.
    RigTransform mean = RigTransform::identity();
    RigEval::apply_offsets_mean(entry, outputs, mean);
    EXPECT_NEAR(mean.translation[1], 2.0f, 1e-5f);
    EXPECT_NEAR(mean.scale[0], 2.0f, 1e-4f);
    EXPECT_NEAR(mean.rotation[2], q[2], 1e-5f);
    // Sum: translations add, the total 2 normalises the rotation, scale 1 + (4 - 1) + 0.
    RigTransform sum = RigTransform::identity();
    RigEval::apply_offsets_sum(entry, outputs, sum);
    EXPECT_NEAR(sum.translation[1], 4.0f, 1e-5f);
    EXPECT_NEAR(sum.scale[0], 4.0f, 1e-5f);
    EXPECT_NEAR(sum.rotation[3], q[3], 1e-5f);
    // Rotations with nothing above the epsilon leave the target alone.
    const float off[2] = {0.0f, 0.0f};
    RigTransform rot = RigTransform::identity();
    RigEval::apply_rotations(entry, off, rot);
    EXPECT_EQ(rot.rotation[3], 1.0f);
    entry.item_specs.release();
}

// The rig of the test data: nodes of all four kinds on two parameter sets (the cone node on a
// follow set of its own), their drivers moving joints through the sets' passes.
TEST_F(RigKindsTest, RigFileMovesJointsThroughBothSets) {
    const std::string path = std::string(RIG_TEST_DATA) + "/rig.lua";
    ASSERT_EQ(luaL_loadfile(L, path.c_str()), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    const int rig = lua_gettop(L);

    RigConeContext ctx{{10, 0, 0, 1}, 1};
    ParamSet follow{};
    ParamTarget follow_target{};
    follow.init();
    follow_target.init();
    NameHandle* cone_name = StringPool::instance().intern("cone");
    const RigNodeRegistration reg[] = {{cone_name, rig_cone_node_type(&cone_pool, &ctx)}};
    follow.assign(ParamSizes{{4, 4, 4, 4, 4, 4}}, &follow_target, reg, 1);
    name_release(cone_name);

    lua_pushvalue(L, rig);
    ASSERT_EQ(protect([&](lua_State* s) { set.load_from_script(pose, LuaStackRef{s, 2}); }), "");
    lua_getfield(L, rig, "follow");
    ASSERT_EQ(protect([&](lua_State* s) { follow.load_from_script(pose, LuaStackRef{s, 2}); }), "");
    lua_settop(L, rig - 1);
    EXPECT_EQ(aim_pool.live, 1);
    EXPECT_EQ(entry_pool.live, 2);
    EXPECT_EQ(cone_pool.live, 1);

    const float channels[4] = {0.3f, 0.5f, 0, 0};
    std::memcpy(pose->channel_values, channels, sizeof(channels));
    for (ParamTarget* t : {&target, &follow_target}) {
        ParamBindingList::apply(pose, kParamPhaseSecond, t->factors, t->second_nodes, static_cast<uint8_t*>(t->data.data));
        ParamSet::evaluate_pass(t, pose, t->second_items, t->second_slots, t->second_driven, kParamPhaseSecond);
    }
    auto transform_of = [](const ParamTarget& t, int joint) -> const RigTransform* {
        for (int32_t i = 0; i < t.second_driven.count; ++i)
            if (t.second_driven.as<DrivenJoint>(i).joint == joint) return &t.second_driven.as<DrivenJoint>(i).transform;
        return nullptr;
    };
    const RigTransform* arm = transform_of(target, kArm);
    ASSERT_NE(arm, nullptr);
    EXPECT_NEAR(arm->translation[2], 0.5f, 1e-5f);
    const RigTransform* spine = transform_of(target, kSpine);
    ASSERT_NE(spine, nullptr);
    EXPECT_NEAR(spine->translation[1], 0.5f, 1e-5f);
    // The target point (10, 0, 0) lies on the first cone (weight 1) at right angles to the second
    // (width 2: 0.25); the weighted sum of a 90-degree turn about z and no turn,
    // (0, 0, 0.7071, 0.7071 + 0.25), comes out as a unit rotation.
    const RigTransform* hand = transform_of(follow_target, kHand);
    ASSERT_NE(hand, nullptr);
    const float z = 0.70710678f, w = 0.70710678f + 0.25f, n = std::sqrt(z * z + w * w);
    EXPECT_NEAR(hand->rotation[2], z / n, 1e-4f);
    EXPECT_NEAR(hand->rotation[3], w / n, 1e-4f);

    set.apply_pose(pose);
    EXPECT_NEAR(pose->world_matrix(kRoot)[5], -1.0f, 1e-4f);  // the aim node's half turn about x
    follow.destroy();
    follow_target.release();
}
