// The node-type registry, attaching and unloading, and loading from script descriptions.
#include <cmath>
#include <vector>

#include "tests/game/data/rig/rig_fixture.h"

using rig_test::FatalCalled;

TEST(ParamPhaseNames, ThreeNamesInFourFixedSlots) {
    EXPECT_EQ(g_param_phase_names.count, 3);
    EXPECT_EQ(g_param_phase_names.capacity, 4);
    EXPECT_EQ(g_param_phase_names.grow_step, 0);
    const struct {
        const char* name;
        bool found;
        int32_t phase;
    } cases[] = {{"early", true, 0}, {"later", true, 1}, {"both", true, 2}, {"Early", false, 7}, {"never", false, 7}};
    for (const auto& c : cases) {
        int32_t phase = 7;
        EXPECT_EQ(param_phase_lookup(c.name, &phase), c.found) << c.name;
        EXPECT_EQ(phase, c.phase) << c.name;
    }
}

TEST(RigNodeNameHash, FoldsCaseOverFnv1a) {
    // FNV-1a reference values of the lower-case texts.
    EXPECT_EQ(rig_node_name_hash("a", 1), 0xe40c292cu);
    EXPECT_EQ(rig_node_name_hash("foobar", 6), 0xbf9cf968u);
    EXPECT_EQ(rig_node_name_hash("FooBAR", 6), 0xbf9cf968u);
}

TEST_F(RigTest, RepeatedTypeNameKeepsOneEntryWithTheLaterValue) {
    NameHandle* probe = StringPool::instance().intern("probe");
    const RigNodeRegistration again[] = {{probe, rig_test::probe_type(&pool, 1)}};
    set.assign(ParamSizes{{1, 1, 1, 1, 1, 1}}, &target, again, 1);
    name_release(probe);
    EXPECT_EQ(set.node_types.count, 2);
    ASSERT_NE(set.find_type("probe"), nullptr);
    EXPECT_EQ(set.find_type("probe")->kind, 1);
    // Sizes below the capacities reserve nothing.
    EXPECT_EQ(target.second_items.items.capacity, 8);
    EXPECT_EQ(target.first_slots.capacity, 4);
    EXPECT_EQ(target.factors, &set.presets.factors);
    EXPECT_EQ(target.chains, &set.chains);
}

TEST_F(RigTest, FourthNodeTypeIsFatal) {
    NameHandle* a = StringPool::instance().intern("third");
    NameHandle* b = StringPool::instance().intern("fourth");
    const RigNodeRegistration regs[] = {{a, rig_test::probe_type(&pool)}, {b, rig_test::probe_type(&pool)}};
    FatalErrorHook saved = g_fatal_error_hook;
    g_fatal_error_hook = rig_test::throwing_hook;
    EXPECT_THROW(set.assign(ParamSizes{}, &target, regs, 2), FatalCalled);
    g_fatal_error_hook = saved;
    EXPECT_EQ(set.node_types.count, 3);
    name_release(a);
    name_release(b);
}

TEST_F(RigTest, UnloadReturnsEachNodeOnceAndKeepsSocketOffsets) {
    set.unload();  // nothing loaded: no pool is touched
    EXPECT_EQ(pool.live, 0);
    ASSERT_EQ(load(R"({source = {{type = "probe", name = "both", phase = "both"}, {type = "probe", name = "one"}},
        driven = {{joint = "arm", target = "hand", position = Float4ValueA(100, 200, 300, 0),
                   rotation = Float4ValueA(0, 0, 0, 0), drivers = {{source = "one"}}}}})"),
              "");
    EXPECT_EQ(pool.live, 2);
    // A node of both phases is in the second-pass list, then in the first-pass list.
    ASSERT_EQ(target.second_nodes.count, 1);
    ASSERT_EQ(target.first_nodes.count, 2);
    EXPECT_EQ(target.second_nodes.nodes[0], target.first_nodes.nodes[0]);
    set.unload();
    EXPECT_EQ(pool.live, 0);
    EXPECT_EQ(target.first_nodes.count + target.second_nodes.count, 0);
    EXPECT_EQ(target.first_driven.count + target.first_slots.count + target.first_items.items.count, 0);
    const float* socket = set.socket_offset(kSpine);  // the parent of the driven joint
    ASSERT_NE(socket, nullptr);
    EXPECT_FLOAT_EQ(socket[0], 1.0f);
    EXPECT_FLOAT_EQ(socket[1], 2.0f);
    EXPECT_FLOAT_EQ(socket[2], 3.0f);
    EXPECT_FLOAT_EQ(socket[3], 0.0f);
}

TEST_F(RigTest, EmptyDrivenListLoadsNodesOnly) {
    ASSERT_EQ(load(R"({source = {{type = "probe", name = "a"}, {type = "unknown", name = "b"}}, driven = {}})"), "");
    EXPECT_EQ(target.first_nodes.count, 1);  // the unknown type is skipped
    for (const DriverItemTable* t : {&target.first_items, &target.second_items})
        for (int k = 0; k < 4; ++k) EXPECT_EQ(t->counts[k], 0);
}

TEST_F(RigTest, GroupedNodesShareAGroupOffsetUngroupedTakeTheRunningTotal) {
    ASSERT_EQ(load(R"({source = {
        {type = "probe", name = "u1", size = 8},
        {type = "probe", name = "g1", size = 12, group = "arm"},
        {type = "probe", name = "g2", size = 4, group = "arm"},
        {type = "probe", name = "u2", size = 4},
        {type = "probe", name = "h1", size = 16, group = "head"}}, driven = {}})"),
              "");
    const struct {
        const char* name;
        int32_t offset;
    } cases[] = {{"u1", 0}, {"g1", 0}, {"g2", 12}, {"u2", 8}, {"h1", 0}};
    for (const auto& c : cases) {
        ASSERT_NE(node(c.name), nullptr) << c.name;
        EXPECT_EQ(node(c.name)->data_offset, c.offset) << c.name;
    }
    // The block holds every output: the grouped head block (16 bytes) reaches past the total of 12.
    EXPECT_GE(target.data.capacity, 16);
}

TEST_F(RigTest, SixthGroupIsAScriptErrorAndLeavesTheSetUnloaded) {
    const std::string e = load(R"({source = {
        {type = "probe", name = "a", group = "root"}, {type = "probe", name = "b", group = "spine"},
        {type = "probe", name = "c", group = "arm"}, {type = "probe", name = "d", group = "hand"},
        {type = "probe", name = "e", group = "finger"}, {type = "probe", name = "f", group = "head"}}, driven = {}})");
    EXPECT_NE(e.find("groups"), std::string::npos) << e;
    EXPECT_EQ(pool.live, 0);
    EXPECT_EQ(target.first_nodes.count, 0);
}

// A load that fails on a script error leaves a set that already held a load as it was: its nodes,
// tables, socket offsets and presets stay; what the failed load added goes back.
TEST_F(RigTest, AFailedLoadLeavesAnEarlierLoadInPlace) {
    ASSERT_EQ(load(R"({source = {{type = "probe", name = "a"}, {type = "probe", name = "b"}}, driven = {
        {joint = "hand", target = "hand", position = Float4ValueA(100, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
         drivers = {{source = "a"}}}}})"),
              "");
    ASSERT_EQ(load_presets(R"({{label = "reference", offsets = {{bone = "arm", offset = Float4ValueA(100, 0, 0, 0)}}}})"), "");
    const int32_t items = target.first_items.items.count;
    const int32_t slots = target.first_slots.count;
    ASSERT_NE(set.socket_offset(kArm), nullptr);
    const float arm_offset = set.socket_offset(kArm)[0];
    ASSERT_EQ(set.socket_offset(kSpine), nullptr);

    const std::string e = load(R"({source = {{type = "probe", name = "c"}}, driven = {
        {joint = "hand", target = "hand", position = Float4ValueA(300, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
         drivers = {{source = "c"}}},
        {joint = "head", target = "head", position = Float4ValueA(50, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
         drivers = {{source = "a"}, {}}}}})");
    EXPECT_NE(e.find("driver source"), std::string::npos) << e;
    EXPECT_EQ(pool.live, 2);
    EXPECT_EQ(target.first_nodes.count, 2);
    EXPECT_NE(node("a"), nullptr);
    EXPECT_NE(node("b"), nullptr);
    EXPECT_EQ(node("c"), nullptr);
    EXPECT_EQ(target.first_driven.count, 1);
    EXPECT_EQ(target.first_driven.as<DrivenJoint>(0).joint, kHand);
    EXPECT_EQ(target.first_items.items.count, items);
    EXPECT_EQ(target.first_slots.count, slots);
    ASSERT_NE(set.socket_offset(kArm), nullptr);
    EXPECT_EQ(set.socket_offset(kArm)[0], arm_offset);
    EXPECT_EQ(set.socket_offset(kSpine), nullptr);
    EXPECT_EQ(set.presets.loaded, 1);
}

// A load of the set asked for by the table's script code of one of its loads is refused: the
// outer load then fails as on any script error, the set as it was, and the next load works.
TEST_F(RigTest, ALoadAskedForInsideALoadOfTheSetIsRefused) {
    ASSERT_EQ(load(R"({source = {{type = "probe", name = "a"}}, driven = {}})"), "");
    ASSERT_EQ(load_presets(R"({{label = "kept", offsets = {}}})"), "");
    // load_again(table, presets): a load of this set from inside the reads.
    lua_pushlightuserdata(L, &set);
    lua_pushlightuserdata(L, pose);
    lua_pushcclosure(
        L,
        [](lua_State* s) -> int {
            auto* again = static_cast<ParamSet*>(lua_touserdata(s, lua_upvalueindex(1)));
            auto* on = static_cast<Pose*>(lua_touserdata(s, lua_upvalueindex(2)));
            if (lua_toboolean(s, 2)) again->load_presets(on, LuaStackRef{s, 1});
            else again->load_from_script(on, LuaStackRef{s, 1});
            return 0;
        },
        2);
    lua_setglobal(L, "load_again");
    run("function asking(t, presets) return setmetatable(t, {__index = function(_, k) "
        "  load_again(presets and {presets = {{label = 'inner', offsets = {}}}} or "
        "             {driver_setup = {source = {{type = 'probe', name = 'inner'}}, driven = {}}}, presets) "
        "  if k == 'label' then return 'outer' end end}) end");
    const struct {
        const char* what;
        bool presets;  // which load is the outer one
        const char* table;
    } cases[] = {
        {"a node loads nodes", false, "{source = {asking({type = 'probe', name = 'b'})}, driven = {}}"},
        {"a node loads presets", false, "{source = {asking({type = 'probe', name = 'b'}, true)}, driven = {}}"},
        {"a driven joint loads nodes", false,
         "{source = {}, driven = {asking({joint = 'hand', target = 'hand', drivers = {}})}}"},
        {"a preset loads presets", true, "{asking({offsets = {}}, true)}"},
        {"a preset loads nodes", true, "{asking({offsets = {}})}"},
    };
    for (const auto& c : cases) {
        const std::string e = c.presets ? load_presets(c.table) : load(c.table);
        EXPECT_NE(e.find("the set is being loaded"), std::string::npos) << c.what << ": " << e;
        EXPECT_EQ(set.loading, 0) << c.what;
        EXPECT_NE(node("a"), nullptr) << c.what;
        EXPECT_EQ(node("b"), nullptr) << c.what;
        EXPECT_EQ(node("inner"), nullptr) << c.what;
        EXPECT_EQ(pool.live, 1) << c.what;
        EXPECT_EQ(set.presets.offsets.count, 1) << c.what;
    }
    ASSERT_EQ(load(R"({source = {{type = "probe", name = "later"}}, driven = {}})"), "");
    EXPECT_NE(node("later"), nullptr);
}

TEST_F(RigTest, DrivenJointPhaseFollowsItsDriversUnlessGiven) {
    ASSERT_EQ(load(R"({source = {
        {type = "probe", name = "n0", phase = "early"}, {type = "probe", name = "n1", phase = "later"},
        {type = "probe", name = "n2", phase = "both"}},
      driven = {
        {joint = "arm", target = "hand", position = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
         drivers = {{source = "n0"}, {source = "n1"}}},
        {joint = "head", target = "head", position = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
         drivers = {{source = "n0"}, {source = "n2"}}},
        {joint = "finger", target = "hand", position = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
         phase = "early", drivers = {{source = "n1"}}},
        {joint = "hand", target = "hand", position = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
         phase = "later", drivers = {{source = "nobody"}}}}})"),
              "");
    // arm: phases 0 and 1 -> second pass only; head: 0 and 2 -> both; finger: given 0; hand: no driver matched.
    ASSERT_EQ(target.second_driven.count, 2);
    ASSERT_EQ(target.first_driven.count, 2);
    EXPECT_EQ(target.second_driven.as<DrivenJoint>(0).joint, kArm);
    EXPECT_EQ(target.second_driven.as<DrivenJoint>(1).joint, kHead);
    EXPECT_EQ(target.first_driven.as<DrivenJoint>(0).joint, kHead);
    EXPECT_EQ(target.first_driven.as<DrivenJoint>(1).joint, kFinger);
    EXPECT_EQ(target.second_slots.count, 4);
    EXPECT_EQ(target.second_slots.as<DriverSlot>(0).driven_joint, 0);
    EXPECT_EQ(target.second_slots.as<DriverSlot>(2).driven_joint, 1);
}

TEST_F(RigTest, DrivenJointResetsItsLocalAndGivesTheParentTheOffset) {
    ASSERT_EQ(load(R"({source = {{type = "probe", name = "n"}}, driven = {
        {joint = "hand", target = "hand", position = Float4ValueA(100, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
         drivers = {{source = "N"}}},
        {joint = "head", target = "head", position = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 90, 0),
         drivers = {{source = "n"}}}}})"),
              "");
    const float identity_rows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const float* arm = pose->local_matrix(kArm);  // the parent of hand
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(arm[i], identity_rows[i], 1e-6f) << i;
    EXPECT_FLOAT_EQ(arm[12], 1.0f);
    EXPECT_FLOAT_EQ(arm[13], 0.0f);
    EXPECT_FLOAT_EQ(arm[15], 1.0f);
    const float* hand = pose->local_matrix(kHand);
    EXPECT_FLOAT_EQ(hand[13], 0.0f);  // reset to the identity
    // 90 degrees about z: row 0 = (cos, sin, 0), row 1 = (-sin, cos, 0).
    const float* spine = pose->local_matrix(kSpine);
    EXPECT_NEAR(spine[0], 0.0f, 1e-6f);
    EXPECT_NEAR(spine[1], 1.0f, 1e-6f);
    EXPECT_NEAR(spine[4], -1.0f, 1e-6f);
    EXPECT_NEAR(spine[5], 0.0f, 1e-6f);
    EXPECT_EQ(pose->world_dirty, 1);
    // The driver named "N" found node "n" (names fold case): the hand definition was committed.
    ASSERT_EQ(target.first_driven.count, 2);
    EXPECT_EQ(target.first_driven.as<DrivenJoint>(0).joint, kHand);
    // hand's subtree is finger; head has none.
    EXPECT_EQ(target.first_driven.as<DrivenJoint>(0).subtree.count, 1);
    EXPECT_EQ(target.first_driven.as<DrivenJoint>(1).subtree.count, 0);
}

TEST_F(RigTest, SubtreeListsEachChildsDescendantsThenTheDirectChildren) {
    ASSERT_EQ(load(R"({source = {{type = "probe", name = "n"}}, driven = {
        {joint = "spine", target = "spine", position = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
         drivers = {{source = "n"}}}}})"),
              "");
    const DynArray<2>& s = target.first_driven.as<DrivenJoint>(0).subtree;
    ASSERT_EQ(s.count, 4);
    // In the pose's child order of spine: each child's descendants (arm: finger, hand; head: none),
    // then the two children themselves.
    DynArray<2> children;
    children.init(-1);
    ASSERT_TRUE(pose->collect_children(kSpine, children));
    ASSERT_EQ(children.count, 2);
    std::vector<int16_t> expected;
    for (int i = 0; i < 2; ++i)
        if (children.as<int16_t>(i) == kArm) expected.insert(expected.end(), {kFinger, kHand});
    expected.push_back(children.as<int16_t>(0));
    expected.push_back(children.as<int16_t>(1));
    children.release();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.as<int16_t>(i), expected[static_cast<size_t>(i)]) << i;
}

TEST_F(RigTest, UnknownJointNamesSkipTheDefinition) {
    const float before = pose->local_matrix(kSpine)[13];
    ASSERT_EQ(load(R"({source = {{type = "probe", name = "n"}}, driven = {
        {joint = "tail", target = "hand", position = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
         drivers = {{source = "n"}}},
        {joint = "arm", target = "wing", position = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
         drivers = {{source = "n"}}}}})"),
              "");
    EXPECT_EQ(target.first_driven.count, 0);
    EXPECT_EQ(pose->local_matrix(kSpine)[13], before);
    EXPECT_EQ(set.socket_offset(kSpine), nullptr);
}

TEST_F(RigTest, ItemsSortByKindThenOffsetWithEqualItemsReversed) {
    ASSERT_EQ(load(R"({source = {
        {type = "probe", name = "k2", kind = 2, size = 8}, {type = "probe", name = "k0", kind = 0, size = 8},
        {type = "probe", name = "k1", kind = 1}},
      driven = {{joint = "arm", target = "arm", position = Float4ValueA(0, 0, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),
        drivers = {
          {source = "k2", items = {{output = 1, factor = 1}, {output = 0, factor = 2}, {output = 0, factor = 3}}},
          {source = "k0", factor = 4},
          {source = "k1", factor = 5}}}}})"),
              "");
    const DriverItemTable& t = target.first_items;
    EXPECT_EQ(t.counts[0], 1);
    EXPECT_EQ(t.counts[1], 1);
    EXPECT_EQ(t.counts[2], 3);
    EXPECT_EQ(t.counts[3], 0);
    // k2 at offset 0, k0 at 8, k1 at 16.
    const float factors[] = {4, 5, 3, 2, 1};
    const int32_t offsets[] = {8, 16, 0, 0, 4};
    ASSERT_EQ(t.items.count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(t.item(i).factor, factors[i]) << i;
        EXPECT_EQ(t.item(i).value_offset, offsets[i]) << i;
        EXPECT_EQ(t.ref(i).joint, kArm);
        EXPECT_EQ(t.ref(i).parent_joint, kSpine);
        EXPECT_EQ(t.ref(i).marker, -1);
    }
    EXPECT_EQ(t.ref(0).node, node("k0"));
    EXPECT_EQ(t.item(0).slot, 1);  // the slots keep their reading order: k2, k0, k1
}

TEST_F(RigTest, BadDescriptionsRaiseScriptErrors) {
    const struct {
        const char* setup;
        const char* message;
    } cases[] = {
        {"5", "driver_setup"},
        {"{source = {}}", "driven"},
        {R"({source = {{type = "probe"}}, driven = {}})", "node name"},
        {R"({source = {{type = "probe", name = "x", phase = "noon"}}, driven = {}})", "phase"},
        {R"({source = {{type = "probe", name = "x"}}, driven = {{joint = "arm", target = "arm",
            position = 3, rotation = Float4ValueA(0, 0, 0, 0), drivers = {}}}})", "Float4ValueA"},
        {R"({source = {{type = "probe", name = "x"}, {type = "cone_weight_driver", name = "c", joint = "arm", axis = 5}},
            driven = {}})", "Float4ValueA"},
    };
    for (const auto& c : cases) {
        const std::string e = load(c.setup);
        EXPECT_NE(e.find(c.message), std::string::npos) << c.setup << " -> " << e;
        EXPECT_EQ(pool.live, 0) << c.setup;
        EXPECT_EQ(cone_pool.live, 0) << c.setup;
        EXPECT_EQ(target.first_nodes.count, 0) << c.setup;
    }
}

// The rig's parameter table read twice, as every rig set-up does: readying the set between the
// reads keeps one copy of every node; each entry is read when present; bad tables raise.
TEST_F(RigTest, ParameterTableReadsBothEntriesAndASecondSetUpStartsAfresh) {
    const std::string table = R"({driver_setup = {source = {{type = "probe", name = "one"}, {type = "probe", name = "two"}},
                                                  driven = {}},
                                  presets = {{label = "reference", offsets = {{bone = "arm", offset = Float4ValueA(100, 0, 0, 0)}}}}})";
    auto read = [&](const std::string& code) {
        run("return " + code, 1);
        const std::string e = protect([&](lua_State* s) { set.push_lua(pose, LuaStackRef{s, 2}); });
        lua_pop(L, 1);
        return e;
    };
    ASSERT_EQ(read(table), "");
    EXPECT_EQ(pool.live, 2);
    EXPECT_EQ(target.first_nodes.count, 2);
    EXPECT_EQ(set.presets.loaded, 1);
    EXPECT_EQ(set.presets.offsets.count, 1);
    set.apply_to_rig();
    EXPECT_EQ(pool.live, 0);
    EXPECT_EQ(set.presets.offsets.count, 0);
    EXPECT_EQ(target.chains, &set.chains);
    EXPECT_EQ(target.factors, &set.presets.factors);
    ASSERT_EQ(read(table), "");
    EXPECT_EQ(pool.live, 2);  // not four
    EXPECT_NE(node("two"), nullptr);

    // Only the entries present are read: presets alone leave the nodes unread.
    set.apply_to_rig();
    ASSERT_EQ(read("{presets = {}}"), "");
    EXPECT_EQ(pool.live, 0);
    EXPECT_EQ(set.presets.loaded, 1);
    ASSERT_EQ(read("{}"), "");
    EXPECT_NE(read("7").find("table expected"), std::string::npos);
    EXPECT_NE(read("{driver_setup = 1}").find("driver_setup"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}
