// The animation service's clip sets as scripts reach them: `engine.clip_banks:open(path)` gives the set
// of a clip bank file of the data (nil, with the problem reported, when the bank cannot be used),
// and the set hands out what clip queues, timed segment lists and clip players take: its
// animation context, root-motion source, id-to-name table, clip library, rig asset, clip table
// and clip group table. Sets live until the engine stops; scripts hold plain references.
#include "anim/clip_services_script.h"
#include "anim/engine_clip_set.h"
#include "script/binding/lua_class.h"
#include "script/modules/clip_player.h"
#include "script/modules/clip_tables.h"

LuaBoundClass g_clip_banks_class;
LuaBoundClass g_bank_clips_class;

namespace {

// The one object behind engine.clip_banks.
struct ClipBanks {};
ClipBanks g_clip_banks;

int sets_open(lua_State* L) {
    lua_self<ClipBanks>(L, g_clip_banks_class);
    EngineClipSet* set = engine_clip_set(luaL_checkstring(L, 2));
    if (!set) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_bank_clips_class.descriptor, set);
}

EngineClipSet* set_self(lua_State* L) { return lua_self<EngineClipSet>(L, g_bank_clips_class); }
int push_as(lua_State* L, LuaBoundClass& bound, const void* object) { return LuaBinding::push_object(L, &bound.descriptor, object); }
int set_context(lua_State* L) { return push_as(L, g_animation_context_class, set_self(L)->context()); }
int set_root_motion(lua_State* L) { return push_as(L, g_root_motion_source_class, static_cast<const RootMotionSource*>(set_self(L))); }
int set_clip_names(lua_State* L) { return push_as(L, g_id_to_name_table_class, set_self(L)->clip_names()); }
int set_library(lua_State* L) { return push_as(L, g_clip_library_class, static_cast<ClipLibrary*>(set_self(L))); }
int set_rig(lua_State* L) { return push_as(L, g_rig_asset_class, static_cast<RigAsset*>(set_self(L))); }
int set_table(lua_State* L) { return push_as(L, g_clip_table_class, set_self(L)->table()); }
int set_groups(lua_State* L) { return push_as(L, g_clip_group_table_class, set_self(L)->groups()); }
int set_path(lua_State* L) {
    lua_pushstring(L, set_self(L)->path());
    return 1;
}
int set_clip_count(lua_State* L) {
    lua_pushinteger(L, set_self(L)->clip_count());
    return 1;
}
int set_live_clips(lua_State* L) {
    lua_pushinteger(L, set_self(L)->live_clips());
    return 1;
}

const LuaMethod kSetsMethods[] = {{"open", sets_open}};
const LuaProperty kSetProperties[] = {{"context", set_context, nullptr},       {"root_motion", set_root_motion, nullptr},
                                      {"clip_names", set_clip_names, nullptr}, {"library", set_library, nullptr},
                                      {"rig", set_rig, nullptr},               {"table", set_table, nullptr},
                                      {"groups", set_groups, nullptr},         {"path", set_path, nullptr},
                                      {"clip_count", set_clip_count, nullptr}, {"live_clips", set_live_clips, nullptr}};
LuaBoundClass* const kSetPrerequisites[] = {&g_animation_context_class, &g_root_motion_source_class, &g_id_to_name_table_class,
                                            &g_clip_library_class,      &g_rig_asset_class,          &g_clip_table_class,
                                            &g_clip_group_table_class};
const LuaClassSpec kSetsSpec{.name = "ClipBanks", .bound = &g_clip_banks_class, .storage = kLuaStorageObject, .methods = kSetsMethods};
const LuaClassSpec kSetSpec{.name = "BankClips",
                            .bound = &g_bank_clips_class,
                            .storage = kLuaStorageObject,
                            .properties = kSetProperties,
                            .prerequisites = kSetPrerequisites};
LUA_REGISTER_CLASS(kSetsSpec);
LUA_REGISTER_CLASS(kSetSpec);

}  // namespace

void push_engine_clip_sets(lua_State* L) { LuaBinding::push_object(L, &g_clip_banks_class.descriptor, &g_clip_banks); }
