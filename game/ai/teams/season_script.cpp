// The script class of a season as far as the fixtures and the team ratings read it: its teams by
// index and its players' form bytes.
#include <cstring>
#include <new>

#include "game/ai/career_database.h"
#include "game/ai/team_player_database_script.h"
#include "game/ai/teams/season.h"
#include "game/records/time_of_day.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_season_state_class;
LuaBoundClass g_season_match_class;
extern LuaBoundClass g_packed_date_class;

namespace {

SeasonState* self(lua_State* L) { return lua_self<SeasonState>(L, g_season_state_class); }

// season:set_form(player_id, index, value): form byte index (1 to 64) of the player, who is added
// when new; raises an error when the season holds no more players.
int set_form(lua_State* L) {
    SeasonState* s = self(L);
    const int32_t id = lua_check_int32(L, 2);
    const lua_Integer index = luaL_checkinteger(L, 3);
    luaL_argcheck(L, index >= 1 && index <= 64, 3, "form index out of range (1 to 64)");
    const lua_Integer value = luaL_checkinteger(L, 4);
    luaL_argcheck(L, value >= 0 && value <= 255, 4, "form byte out of range (0 to 255)");
    auto* record = const_cast<SeasonPlayerRecord*>(s->find_player(id));
    if (!record) {
        if (s->player_count >= SeasonState::kPlayerCapacity) return luaL_error(L, "season holds no more players");
        record = &s->players[s->player_count++];
        std::memset(record, 0, sizeof *record);
        record->player_id = id;
    }
    record->form[index - 1] = static_cast<uint8_t>(value);
    return 0;
}
// season:add_team(team): appends a team record; its index is the count before. The season keeps
// the record's owner (a career) while it lives.
int add_team(lua_State* L) {
    SeasonState* s = self(L);
    auto* team = static_cast<const TeamRecord*>(LuaBinding::to_native(L, &g_team_record_class.descriptor, 2, nullptr));
    if (s->count >= SeasonState::kCapacity) return luaL_error(L, "season holds no more teams");
    s->teams[s->count++] = team;
    add_team_owner(L, 1, team);
    return 0;
}

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(SeasonState));
    static_cast<SeasonState*>(object)->date.init();
}
void members(LuaClassBuilder& b) {
    b.field_readonly("team_count", &SeasonState::count)
        .field_readonly("player_count", &SeasonState::player_count)
        .add_value_field<g_packed_date_class>("date", offsetof(SeasonState, date));
}
constexpr LuaMethod kMethods[] = {{"set_form", set_form}, {"add_team", add_team}};
const LuaClassSpec kSeasonSpec{.name = "SeasonState",
                               .bound = &g_season_state_class,
                               .alignment = 8,
                               .size_of = lua_size_of<SeasonState>,
                               .construct = construct,
                               .methods = kMethods,
                               .members = members};
LUA_REGISTER_CLASS(kSeasonSpec);

// SeasonMatch(first, second): a scheduled match by the season's team indices (0xFFFF: none).
void construct_match(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* m = static_cast<SeasonMatch*>(object);
    // An index from 0 to 0xFFFF, -1 (or nil) naming none as 0xFFFF does.
    auto index = [&](int arg) { return static_cast<uint16_t>(lua_isnoneornil(L, arg) ? 0xFFFF : lua_check_integer(L, arg, -1, 0xFFFF)); };
    m->first_index = index(first);
    m->second_index = index(first + 1);
}
void match_members(LuaClassBuilder& b) {
    b.field("first_index", &SeasonMatch::first_index)
        .field("second_index", &SeasonMatch::second_index);
}
const LuaClassSpec kSeasonMatchSpec{.name = "SeasonMatch",
                                    .bound = &g_season_match_class,
                                    .alignment = 2,
                                    .size_of = lua_size_of<SeasonMatch>,
                                    .construct = construct_match,
                                    .ctor_arg_count = 2,
                                    .members = match_members};
LUA_REGISTER_CLASS(kSeasonMatchSpec);

}  // namespace
