// Script value classes of the node trails: NodeTrail (a trail with its reposition request) and
// NodeTrailStats (the contact totals, read-only).
#include <new>

#include "game/state/jobs/node_trail.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_node_trail_class;
LuaBoundClass g_node_trail_stats_class;

namespace {

int trail_reposition(lua_State* L) {
    lua_self<NodeTrail>(L, g_node_trail_class)->reposition = 1;
    return 0;
}
int trail_reposition_pending(lua_State* L) {
    lua_pushboolean(L, lua_self<NodeTrail>(L, g_node_trail_class)->reposition != 0);
    return 1;
}
void construct_trail(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) NodeTrail(NodeTrail::make_default());
}
void default_trail(uintptr_t, void* object) { new (object) NodeTrail(NodeTrail::make_default()); }

const char* const kTotalNames[9] = {"total_0", "total_1", "total_2", "total_3", "total_4",
                                    "total_5", "total_6", "total_7", "total_8"};
void stats_members(LuaClassBuilder& b) {
    for (int k = 0; k < 9; ++k)
        b.add_float_field_readonly(kTotalNames[k], static_cast<int32_t>(offsetof(NodeTrailStats, totals) + 4 * k));
}

const LuaMethod kTrailMethods[] = {{"reposition", trail_reposition}};
const LuaProperty kTrailProperties[] = {{"reposition_pending", trail_reposition_pending, nullptr}};

const LuaClassSpec kTrailSpec{.name = "NodeTrail",
                              .bound = &g_node_trail_class,
                              .storage = kLuaStorageValue,
                              .alignment = 16,
                              .size_of = lua_size_of<NodeTrail>,
                              .to_native = lua_value_to_native<NodeTrail>,
                              .push = lua_value_push<NodeTrail>,
                              .construct = construct_trail,
                              .init_default = default_trail,
                              .trivial = true,
                              .methods = kTrailMethods,
                              .properties = kTrailProperties};
const LuaClassSpec kStatsSpec{.name = "NodeTrailStats",
                              .bound = &g_node_trail_stats_class,
                              .storage = kLuaStorageValue,
                              .alignment = 16,
                              .size_of = lua_size_of<NodeTrailStats>,
                              .to_native = lua_value_to_native<NodeTrailStats>,
                              .push = lua_value_push<NodeTrailStats>,
                              .construct = lua_construct_default<NodeTrailStats>,
                              .trivial = true,
                              .members = stats_members};

LUA_REGISTER_CLASS(kTrailSpec);
LUA_REGISTER_CLASS(kStatsSpec);

}  // namespace
