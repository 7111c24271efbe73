// The player data record's script class: role and type members, and the attribute pairs read and
// written by slot (1-based; slots outside 1-7 read nothing and change nothing).
#include "game/data/defs/player_data_record.h"

#include "script/binding/lua_class.h"

LuaBoundClass g_player_data_record_class;

namespace {

PlayerDataRecord* self(lua_State* L) { return lua_self<PlayerDataRecord>(L, g_player_data_record_class); }

int set_attribute(lua_State* L) {
    PlayerDataRecord* p = self(L);
    const lua_Integer slot = luaL_checkinteger(L, 2);
    const lua_Integer id = luaL_checkinteger(L, 3);
    const lua_Integer level = luaL_optinteger(L, 4, 0);
    if (slot >= 1 && slot <= PlayerDataRecord::kSlots)
        p->attributes[slot - 1] = SkillLevel{static_cast<uint8_t>(id), static_cast<uint8_t>(level)};
    return 0;
}
int attribute(lua_State* L) {
    PlayerDataRecord* p = self(L);
    const lua_Integer slot = luaL_checkinteger(L, 2);
    if (slot < 1 || slot > PlayerDataRecord::kSlots) return 0;
    lua_pushinteger(L, p->attributes[slot - 1].skill);
    lua_pushinteger(L, p->attributes[slot - 1].level);
    return 2;
}
void members(LuaClassBuilder& b) {
    b.field("role", &PlayerDataRecord::role).field("type", &PlayerDataRecord::type);
}
constexpr LuaMethod kMethods[] = {{"set_attribute", set_attribute}, {"attribute", attribute}};
const LuaClassSpec kPlayerDataRecordSpec{.name = "PlayerDataRecord",
                                         .bound = &g_player_data_record_class,
                                         .storage = kLuaStorageObject,
                                         .alignment = 8,
                                         .size_of = lua_size_of<PlayerDataRecord>,
                                         .construct = lua_construct_default<PlayerDataRecord>,
                                         .destruct = lua_destruct<PlayerDataRecord>,
                                         .methods = kMethods,
                                         .members = members};
LUA_REGISTER_CLASS(kPlayerDataRecordSpec);

}  // namespace
