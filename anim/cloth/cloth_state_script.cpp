// Script classes of the cloth state channels: `ClothStateRecorder` and `ClothStatePlayer`, made
// from a target object and a channel name, with the `component_table` member whose elements
// ({pose, host}, class `ClothEntityElement`) carry the entities' cloth hosts.
#include <new>

#include "anim/cloth/cloth_state_channels.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table_script.h"
#include "script/modules/target_refs.h"

LuaBoundClass g_cloth_entity_element_class;
LuaBoundClass g_cloth_state_recorder_class;
LuaBoundClass g_cloth_state_player_class;

namespace {

static_assert(offsetof(ClothStateRecorder, component_table) == 40);
static_assert(offsetof(ClothStatePlayer, component_table) == 48);

void recorder_members(LuaClassBuilder& b) {
    add_table_member<g_cloth_entity_element_class>(b, "component_table", offsetof(ClothStateRecorder, component_table));
}
void player_members(LuaClassBuilder& b) {
    add_table_member<g_cloth_entity_element_class>(b, "component_table", offsetof(ClothStatePlayer, component_table));
}

LuaBoundClass* const kChannelPrerequisites[] = {&g_cloth_entity_element_class};

const LuaClassSpec kElementSpec = lua_constructible_value_class<ClothEntityElement>(
    {.name = "ClothEntityElement",
     .bound = &g_cloth_entity_element_class,
     .alignment = 8});
const LuaClassSpec kRecorderSpec =
    target_ref_class<ClothStateRecorder>("ClothStateRecorder", &g_cloth_state_recorder_class, &g_named_target_ref_class,
                                         recorder_members, kChannelPrerequisites);
const LuaClassSpec kPlayerSpec =
    target_ref_class<ClothStatePlayer>("ClothStatePlayer", &g_cloth_state_player_class, &g_named_target_ref_ex_class,
                                       player_members, kChannelPrerequisites);

LUA_REGISTER_CLASS(kElementSpec);
LUA_REGISTER_CLASS(kRecorderSpec);
LUA_REGISTER_CLASS(kPlayerSpec);

}  // namespace
