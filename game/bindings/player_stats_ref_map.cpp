// Script class of the player statistics reference map. Slots are 1 to 4 in scripts; a slot
// outside them, an absent key or a full map yields nil and changes nothing.
#include "game/bindings/player_stats_ref_map.h"

#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_player_stats_ref_map_class;
extern LuaBoundClass g_player_innings_stats_class;

namespace {

PlayerStatsRefMap* self(lua_State* L) { return lua_self<PlayerStatsRefMap>(L, g_player_stats_ref_map_class); }
int32_t slot_arg(lua_State* L, int arg) {
    const lua_Integer s = luaL_checkinteger(L, arg);
    return s >= 1 && s <= 4 ? static_cast<int32_t>(s - 1) : -1;
}

// The map keeps the figures each reference points to, under the reference's place in the map
// (entries never move: the map is never grown).
int32_t kept_key(PlayerStatsRefMap* m, const PlayerStatsRefEntry* e, int32_t i) {
    return LuaBinding::kOwnKeys - static_cast<int32_t>(e - m->entry(0)) * 4 - i;
}

int reset_key(lua_State* L) {
    PlayerStatsRefMap* m = self(L);
    const int32_t key = lua_check_int32(L, 2);
    if (m->reset_key(key)) {
        const PlayerStatsRefEntry* e = m->find_entry(key);
        lua_pushnil(L);
        for (int32_t i = 0; i < 4; ++i) LuaBinding::keep_with_owner(L, 1, kept_key(m, e, i), -1);
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}
int set_ref(lua_State* L) {
    PlayerStatsRefMap* m = self(L);
    const int32_t key = lua_check_int32(L, 2);
    const int32_t slot = slot_arg(L, 3);
    auto* stats = static_cast<PlayerInningsStats*>(
        LuaBinding::to_native(L, &g_player_innings_stats_class.descriptor, 4, nullptr));
    m->set(key, slot, stats);
    if (const PlayerStatsRefEntry* e = m->find_entry(key); e && slot >= 0) LuaBinding::keep_with_owner(L, 1, kept_key(m, e, slot), 4);
    return 0;
}
int ref(lua_State* L) {
    PlayerStatsRefMap* m = self(L);
    const int32_t key = lua_check_int32(L, 2);
    PlayerInningsStats* p = m->get(key, slot_arg(L, 3));
    if (!p) {
        lua_pushnil(L);
        return 1;
    }
    // The figures set_ref was given are handed back themselves: a reference made here would
    // outlive them once set_ref or reset_key lets the map's copy go.
    const int32_t slot = slot_arg(L, 3);
    if (const PlayerStatsRefEntry* e = m->find_entry(key);
        e && LuaBinding::push_kept_reference(L, kept_key(m, e, slot), &g_player_innings_stats_class.descriptor, p))
        return 1;
    return LuaBinding::push_object(L, &g_player_innings_stats_class.descriptor, p);
}

int32_t map_size() { return static_cast<int32_t>(sizeof(PlayerStatsRefMap)); }
void map_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<PlayerStatsRefMap*>(object)->construct();
}
void map_destruct(LuaClassDescriptor*, void* object) { static_cast<PlayerStatsRefMap*>(object)->destroy(); }

const LuaMethod kMethods[] = {{"reset_key", reset_key}, {"set_ref", set_ref}, {"ref", ref}};
LuaBoundClass* const kPrerequisites[] = {&g_player_innings_stats_class};
const LuaClassSpec kSpec{.name = "PlayerStatsRefMap", .bound = &g_player_stats_ref_map_class, .alignment = 8,
                         .size_of = map_size, .construct = map_construct, .destruct = map_destruct,
                         .methods = kMethods, .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kSpec);

}  // namespace
