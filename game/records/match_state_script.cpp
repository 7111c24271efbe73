// The script class under which the match-state part of a match session is pushed (by reference).
#include "game/records/match_state.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_match_state_class;

namespace {

int push_created(lua_State* L, const void* field) {
    lua_pushinteger(L, static_cast<lua_Integer>(*static_cast<const int64_t*>(field)));
    return 1;
}
void members(LuaClassBuilder& b) { b.add_member("created", offsetof(MatchState, created), nullptr, push_created); }

const LuaClassSpec kMatchStateSpec{.name = "MatchState", .bound = &g_match_state_class, .members = members};
LUA_REGISTER_CLASS(kMatchStateSpec);

}  // namespace
