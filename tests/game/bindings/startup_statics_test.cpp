// The start-up statics of the hosting and binding modules as the registry holds them: every class
// of both module groups registered once, a base before its derived classes, and the fixed name
// tables built once with pinned names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_map>

#include "game/bindings/named_instance.h"
#include "game/bindings/nested_name_table.h"
#include "game/bindings/quantised_levels.h"
#include "script/hosting/add_amount_command.h"
#include "script/hosting/behaviour_actions.h"
#include "script/hosting/behaviour_conditions.h"
#include "script/hosting/behaviour_sequencing.h"
#include "script/hosting/data_blob.h"
#include "script/hosting/event_logs.h"
#include "script/hosting/pose_anchors.h"
#include "script/hosting/recording.h"
#include "script/hosting/world_command.h"
#include "game/data/defs/curve_definition_class.h"
#include "script/binding/hash.h"
#include "script/binding/registered_classes.h"
#include "script/binding/registries.h"
#include "script/binding/registry_slots.h"
#include "script/binding/script_state.h"
#include "tests/support/script_fixture.h"

namespace {

class StartupStatics : public ScriptFixture {};

struct ClassRow {
    const char* name;
    LuaBoundClass* bound;
    LuaBoundClass* base;
};

TEST_F(StartupStatics, EveryRegistrationRanOnceWithBasesFirst) {
    // After bring-up every slot's registration has run (each at most once: its done flag).
    for (int32_t i = 0; i < g_lua_class_registry.count; ++i) ASSERT_EQ(g_lua_class_registry.done[i], 1) << i;

    // The eight classes whose registrations sit in their own modules' places.
    const ClassRow rows[] = {
        {"AddAmountCommand", &g_add_amount_command_class, &g_world_command_class},
        {"FlagTable", &g_flag_table_class, nullptr},
        {"RecordingStamp", &g_recording_stamp_class, nullptr},
        {"TransitionSet", &g_transition_set_class, nullptr},
        {"TransitionCondition", &g_transition_condition_class, nullptr},
        {"BehaviourAction", &g_behaviour_action_class, nullptr},
        {"WorldAction", &g_world_action_class, &g_behaviour_action_class},
        {"DataBlob", &g_data_blob_class, nullptr},
        {"NestedNameTable", &g_nested_name_table_class, nullptr},
    };
    for (const ClassRow& r : rows) {
        const LuaClassDescriptor& d = r.bound->descriptor;
        EXPECT_NE(d.registered, 0) << r.name;
        ASSERT_GE(r.bound->slot, 0) << r.name;
        ASSERT_LT(r.bound->slot, g_lua_class_registry.count) << r.name;
        EXPECT_TRUE(truth(std::string("type(") + r.name + ") == 'table'")) << r.name << " is visible to scripts";
        if (r.base) {
            EXPECT_EQ(d.base, &r.base->descriptor) << r.name;
            EXPECT_TRUE(d.is_a(&r.base->descriptor));
        }
    }

    // Each slot belongs to one registration: no class has two slots.
    for (const ClassRow& a : rows) {
        for (const ClassRow& b : rows) {
            if (a.bound != b.bound) {
                EXPECT_NE(a.bound->slot, b.bound->slot) << a.name << " " << b.name;
            }
        }
    }
}

TEST_F(StartupStatics, BootReportCountsBothModuleGroups) {
    RegistryGroupCount groups[256];
    const int32_t n = registry_counts_by_group(groups, 256);
    int32_t hosting = 0, bindings = 0;
    for (int32_t i = 0; i < n; ++i) {
        const std::string group(groups[i].group, static_cast<size_t>(groups[i].group_length));
        if (group == "script/hosting") hosting = groups[i].counts[kRegistryLuaClass];
        if (group == "game/bindings") bindings = groups[i].counts[kRegistryLuaClass];
    }
    EXPECT_GT(hosting, 50);
    EXPECT_GT(bindings, 50);
}

std::string slot_group(int32_t slot) {
    int32_t length = 0;
    const char* group = lua_class_registry_group(slot, &length);
    return group ? std::string(group, static_cast<size_t>(length)) : std::string();
}

// A bring-up run slot by slot on a fresh state: every slot of the two module groups runs once,
// every class is registered once with its base before it, and each is in the namespace under its
// name; the classes registered in their modules' places come from those modules' slots.
TEST(StartupRegistryWalk, EachClassOfBothGroupsOnceAndBaseFirst) {
    ScriptState::reset_for_tests();
    lua_State* L = ScriptState::create();
    ASSERT_NE(L, nullptr);
    g_script_state = L;
    LuaBinding::install_state_tables(L);
    LuaRegistrationContext context{L};
    lua_pushvalue(L, LUA_GLOBALSINDEX);

    std::unordered_map<const LuaClassDescriptor*, int32_t> order;
    std::set<const LuaClassDescriptor*> ours;
    int32_t hosting_slots = 0, binding_slots = 0;
    for (int32_t slot = 0; slot < g_lua_class_registry.count; ++slot) {
        const std::string group = slot_group(slot);
        ASSERT_FALSE(group.empty()) << slot;
        const bool mine = group == "script/hosting" || group == "game/bindings";
        hosting_slots += group == "script/hosting";
        binding_slots += group == "game/bindings";
        const int32_t before = LuaBinding::registered_class_count();
        g_lua_class_registry.run_once(slot, &context);
        ASSERT_EQ(g_lua_class_registry.done[slot], 1) << slot;
        for (int32_t i = before; i < LuaBinding::registered_class_count(); ++i) {
            const LuaClassDescriptor* d = LuaBinding::registered_class(i);
            EXPECT_TRUE(order.emplace(d, i).second) << d->registered_name << " registered twice";
            if (mine) ours.insert(d);
        }
    }
    EXPECT_EQ(LuaBinding::registered_class(LuaBinding::registered_class_count()), nullptr);
    EXPECT_GT(hosting_slots, 50);
    EXPECT_GT(binding_slots, 50);
    EXPECT_GT(ours.size(), 150u);

    for (const auto& [d, position] : order) {
        if (d->base) {
            ASSERT_TRUE(order.count(d->base)) << d->registered_name;
            EXPECT_LT(order.at(d->base), position) << d->registered_name << " before its base";
        }
    }
    // Every class of the two groups is reachable by its name (a class table or an enumeration).
    for (const LuaClassDescriptor* d : ours) {
        lua_getfield(L, LUA_GLOBALSINDEX, d->registered_name);
        EXPECT_TRUE(lua_istable(L, -1)) << d->registered_name;
        lua_pop(L, 1);
    }
    // The classes registered in their modules' places, each from a slot of its own module group.
    const std::pair<LuaBoundClass*, const char*> placed[] = {
        {&g_add_amount_command_class, "script/hosting"}, {&g_flag_table_class, "script/hosting"},
        {&g_recording_stamp_class, "script/hosting"},    {&g_transition_set_class, "script/hosting"},
        {&g_transition_condition_class, "script/hosting"}, {&g_behaviour_action_class, "script/hosting"},
        {&g_data_blob_class, "script/hosting"},          {&g_nested_name_table_class, "game/bindings"},
        {&g_object_handle_class, "game/bindings"},       {&g_curve_definition_class, "game/data/defs"},
    };
    for (const auto& [bound, group] : placed) {
        EXPECT_EQ(slot_group(bound->slot), group) << bound->descriptor.registered_name;
        EXPECT_TRUE(order.count(&bound->descriptor)) << group;
    }
    lua_pop(L, 1);
    ScriptState::close(L);
}

TEST(StartupTables, FixedNameTablesHoldPinnedNamesAndFoldedHashes) {
    const PoseOffsetTables& pose = pose_offset_tables();
    EXPECT_EQ(&pose, &pose_offset_tables()) << "built once";
    for (const auto& p : pose.points) {
        ASSERT_NE(p.joint, nullptr);
        EXPECT_TRUE(p.joint->pinned()) << p.joint->c_str();
    }
    const NameKeyRecord* keys = name_key_table();
    EXPECT_EQ(keys, name_key_table());
    for (int32_t i = 0; i < kNameKeyCount; ++i) {
        EXPECT_TRUE(keys[i].name->pinned());
        EXPECT_EQ(static_cast<uint32_t>(keys[i].hash), hash_name_lower32(keys[i].name->c_str()));
        EXPECT_EQ(name_key_index(keys[i].hash), i);
    }
    // The folded hash differs from the as-written one only for capitals.
    EXPECT_EQ(hash_name_lower32("Rest"), hash_name_lower32("rest"));
    EXPECT_NE(hash_name32("Rest"), hash_name32("rest"));
    EXPECT_EQ(hash_name32("rest"), hash_name_lower32("rest"));
    // FNV-1a of "a": an independent vector.
    EXPECT_EQ(hash_name32("a"), 0xE40C292Cu);
    EXPECT_EQ(name_key_index(0), 0);
    EXPECT_EQ(name_key_index(12345), 0);
}

}  // namespace
