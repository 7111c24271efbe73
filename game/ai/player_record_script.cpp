// PlayerRecord as a script value: constructed zeroed; `kind`, `category`, `group`, `id` (also
// under `number`, the id scripts know the player by) and `unique_id` members; `rating` (the
// overall rating 0 to 100, read-only); set_base(i, level)
// for the 39 stored rating bases, set_key_rating(i, v) for the three key ratings and
// set_skill(i, skill, level) for the seven skill pairs, every index counted from 1.
#include "game/ai/player_record_script.h"

#include <cstddef>
#include <new>

LuaBoundClass g_player_record_class;

const PlayerRecord* player_record_arg(lua_State* L, int arg) {
    return static_cast<const PlayerRecord*>(LuaBinding::to_native(L, &g_player_record_class.descriptor, arg, nullptr));
}

namespace {

PlayerRecord* self(lua_State* L) {
    auto* r = lua_self<PlayerRecord>(L, g_player_record_class);
    if (!r) luaL_argerror(L, 1, "PlayerRecord expected");
    return r;
}
int32_t index_arg(lua_State* L, int arg, int32_t count) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    luaL_argcheck(L, i >= 1 && i <= count, arg, "index out of range");
    return static_cast<int32_t>(i - 1);
}
uint8_t byte_arg(lua_State* L, int arg) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    luaL_argcheck(L, v >= 0 && v <= 255, arg, "value 0 to 255 expected");
    return static_cast<uint8_t>(v);
}
void construct_record(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) PlayerRecord{}; }

int record_set_base(lua_State* L) {
    PlayerRecord* r = self(L);
    r->skill_base.base[index_arg(L, 2, 39)] = byte_arg(L, 3);
    return 0;
}
int record_set_key_rating(lua_State* L) {
    PlayerRecord* r = self(L);
    r->skill_base.key_ratings[index_arg(L, 2, 3)] = byte_arg(L, 3);
    return 0;
}
int record_set_skill(lua_State* L) {
    PlayerRecord* r = self(L);
    SkillLevel& s = r->skill_base.skills[index_arg(L, 2, 7)];
    s.skill = byte_arg(L, 3);
    s.level = byte_arg(L, 4);
    return 0;
}
constexpr LuaMethod kMethods[] = {
    {"set_base", record_set_base}, {"set_key_rating", record_set_key_rating}, {"set_skill", record_set_skill}};

void record_members(LuaClassBuilder& b) {
    b.field("kind", &PlayerRecord::kind)
        .add_int32_field("id", offsetof(PlayerRecord, id))
        .add_int32_field("number", offsetof(PlayerRecord, id))
        .field("category", &PlayerRecord::category)
        .field("group", &PlayerRecord::group)
        .field("unique_id", &PlayerRecord::unique_id);
}
int record_rating(lua_State* L) {
    lua_pushinteger(L, player_overall_rating(*self(L)));
    return 1;
}
constexpr LuaProperty kProperties[] = {{"rating", record_rating, nullptr}};

const LuaClassSpec kSpec = lua_value_class<PlayerRecord>(
    {.name = "PlayerRecord",
     .bound = &g_player_record_class,
     .alignment = 4,
     .construct = construct_record,
     .methods = kMethods,
     .properties = kProperties,
     .members = record_members});
LUA_REGISTER_CLASS(kSpec);

}  // namespace
