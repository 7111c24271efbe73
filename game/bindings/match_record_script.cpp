// Script classes of the match record's small members: the {id, value} pair, the side and its
// line-up. Member names are the names under which the fields are saved.
#include <cstddef>

#include "game/records/match_record.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_id_value_pair_class;
LuaBoundClass g_match_side_class;
LuaBoundClass g_team_sheet_class;

namespace {

// ---- the line-up ---------------------------------------------------------------------------

TeamSheet* sheet_self(lua_State* L) { return lua_self<TeamSheet>(L, g_team_sheet_class); }

int sheet_player(lua_State* L) {
    const TeamSheet* s = sheet_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > s->count) return luaL_argerror(L, 2, "player position outside 1..count");
    lua_pushinteger(L, s->players[i - 1]);
    return 1;
}
int sheet_set_players(lua_State* L) {
    TeamSheet* s = sheet_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(L, 2));
    if (n > TeamSheet::kCapacity) return luaL_argerror(L, 2, "at most 12 players");
    for (int i = 0; i < n; ++i) {
        lua_rawgeti(L, 2, i + 1);
        s->players[i] = static_cast<int32_t>(luaL_checkinteger(L, -1));
        lua_pop(L, 1);
    }
    s->count = n;
    return 0;
}
const LuaMethod kSheetMethods[] = {{"player", sheet_player}, {"set_players", sheet_set_players}};
void sheet_members(LuaClassBuilder& b) {
    b.add_fixed_text<16>("sheet_id", offsetof(TeamSheet, label))
        .add_int32_field_readonly("count", offsetof(TeamSheet, count))
        .add_bool_field("flag_a", offsetof(TeamSheet, flag_a))
        .add_bool_field("flag_b", offsetof(TeamSheet, flag_b));
}
const LuaClassSpec kTeamSheetSpec{.name = "TeamSheet",
                                  .bound = &g_team_sheet_class,
                                  .alignment = 4,
                                  .size_of = lua_size_of<TeamSheet>,
                                  .construct = lua_construct_default<TeamSheet>,
                                  .methods = kSheetMethods,
                                  .members = sheet_members};
LUA_REGISTER_CLASS(kTeamSheetSpec);

// ---- the pair --------------------------------------------------------------------------------

void pair_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<IdValuePair*>(object)->clear();
}
void pair_members(LuaClassBuilder& b) {
    b.add_int32_field("id", offsetof(IdValuePair, id)).add_uint16_field("value", offsetof(IdValuePair, value));
}
const LuaClassSpec kIdValuePairSpec{.name = "IdValuePair",
                                    .bound = &g_id_value_pair_class,
                                    .alignment = 4,
                                    .size_of = lua_size_of<IdValuePair>,
                                    .construct = pair_construct,
                                    .members = pair_members};
LUA_REGISTER_CLASS(kIdValuePairSpec);

// ---- the side --------------------------------------------------------------------------------

// The script's line-up is copied into the field (the capacity never changes).
int set_sheet(lua_State* L, int arg, void* field) {
    const auto* src = static_cast<TeamSheet*>(LuaBinding::to_native(L, &g_team_sheet_class.descriptor, arg, nullptr));
    if (src) static_cast<TeamSheet*>(field)->assign(*src);
    return 0;
}
int push_sheet(lua_State* L, const void* field) {
    return g_team_sheet_class.descriptor.push(L, &g_team_sheet_class.descriptor, field);
}
void side_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<MatchSide*>(object)->init();
}
void side_members(LuaClassBuilder& b) {
    b.add_uint32_field("team_id", offsetof(MatchSide, team_id))
        .add_uint32_field("team_ref", offsetof(MatchSide, team_ref))
        .add_uint8_field("side_byte", offsetof(MatchSide, side_byte))
        .add_member("sheet", offsetof(MatchSide, sheet), set_sheet, push_sheet);
}
LuaBoundClass* const kSidePrerequisites[] = {&g_team_sheet_class};
const LuaClassSpec kMatchSideSpec{.name = "MatchSide",
                                  .bound = &g_match_side_class,
                                  .alignment = 4,
                                  .size_of = lua_size_of<MatchSide>,
                                  .construct = side_construct,
                                  .members = side_members,
                                  .prerequisites = kSidePrerequisites};
LUA_REGISTER_CLASS(kMatchSideSpec);

}  // namespace
