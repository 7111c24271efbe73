// The live match state's lookups of the team table, and the script class under which the
// match-state part of a match session is pushed (by reference), its methods in one table.
#include <cstring>
#include <new>

#include "game/records/match_rules_script.h"
#include "game/records/match_state.h"
#include "online/web/rated_players_lookup.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/transport_mode.h"
#include "vector/graphics/graphics_script.h"
#include "vector/scene/vector_scene.h"

LuaBoundClass g_match_state_class;
LuaBoundClass* g_match_state_bound_class = nullptr;
extern LuaBoundClass g_vector_scene_class;
extern LuaBoundClass g_match_config_class;

namespace {
// The blank team key: 32 zero bytes and the byte after them.
constexpr char kBlankTeamKey[MatchState::kTeamKeyBytes + 1] = {};
constexpr uint8_t kKeyCompareMode = kTransportPeerPlatform;  // transport mode that compares the first 8 bytes only
}  // namespace

const char* MatchState::team_entry_key(uint8_t side, int32_t n) const {
    const int32_t count = team_table.count < 0 ? 0 : (team_table.count > TeamTable::kCapacity ? TeamTable::kCapacity : team_table.count);
    for (int32_t i = 0; i < count; ++i) {
        const TeamTableEntry& e = team_table.entries[i];
        if (e.team_side != side) continue;
        if (n-- == 0) return e.short_name;
    }
    return kBlankTeamKey;
}

uint8_t MatchState::team_entry_side(const char* key) const {
    const int32_t count = team_table.count < 0 ? 0 : (team_table.count > TeamTable::kCapacity ? TeamTable::kCapacity : team_table.count);
    const size_t bytes = g_transport_mode == kKeyCompareMode ? 8 : kTeamKeyBytes;
    for (int32_t i = 0; i < count; ++i)
        if (std::memcmp(team_table.entries[i].short_name, key, bytes) == 0) return team_table.entries[i].team_side;
    return 0;
}

namespace {

MatchState* self(lua_State* L) { return lua_self<MatchState>(L, g_match_state_class); }

// The rating library's way to the rated players of a match argument.
RatedPlayerTable* rated_players_of(lua_State* L, int arg) {
    return &static_cast<MatchState*>(LuaBinding::to_native(L, &g_match_state_class.descriptor, arg, nullptr))->rated_players;
}
[[maybe_unused]] const bool s_rated_players_lookup = (g_rated_players_lookup = rated_players_of, true);

int push_created(lua_State* L, const void* field) {
    lua_pushinteger(L, static_cast<lua_Integer>(*static_cast<const int64_t*>(field)));
    return 1;
}
int push_text32(lua_State* L, const void* field) {
    const char* t = static_cast<const char*>(field);
    lua_pushlstring(L, t, strnlen(t, 32));
    return 1;
}
uint8_t side_arg(lua_State* L, int arg) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    luaL_argcheck(L, v == 1 || v == 2, arg, "side expected (1 or 2)");
    return static_cast<uint8_t>(v);
}

// option_byte(i): the option byte at 1-based index i (1 to 7).
int m_option_byte(lua_State* L) {
    const MatchState* s = self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    luaL_argcheck(L, i >= 1 && i <= 7, 2, "option index out of range (1 to 7)");
    lua_pushinteger(L, s->option_byte(static_cast<int8_t>(i - 1)));
    return 1;
}
int m_kind_code(lua_State* L) {
    self(L);
    lua_pushinteger(L, MatchState::kind_code(lua_check_int32(L, 2)));
    return 1;
}
// team_key(side, n): the key text of the side's n-th team-table entry (1-based); "" when none.
int m_team_key(lua_State* L) {
    const MatchState* s = self(L);
    const uint8_t side = side_arg(L, 2);
    const lua_Integer n = luaL_checkinteger(L, 3);
    luaL_argcheck(L, n >= 1, 3, "entry index out of range (1 or more)");
    const char* key = s->team_entry_key(side, static_cast<int32_t>(n - 1));
    lua_pushlstring(L, key, strnlen(key, MatchState::kTeamKeyBytes));
    return 1;
}
// team_side(key): the side byte of the entry with that key, 0 when none.
int m_team_side(lua_State* L) {
    const MatchState* s = self(L);
    size_t n = 0;
    const char* text = luaL_checklstring(L, 2, &n);
    char key[MatchState::kTeamKeyBytes] = {};
    std::memcpy(key, text, n < sizeof key ? n : sizeof key);
    lua_pushinteger(L, s->team_entry_side(key));
    return 1;
}
// team_id(side) / second_team_id(side): the ids of the team loaded for the side.
int m_team_id(lua_State* L) {
    lua_pushinteger(L, self(L)->side_team_state(side_arg(L, 2)).team_id);
    return 1;
}
int m_second_team_id(lua_State* L) {
    lua_pushinteger(L, self(L)->side_team_state(side_arg(L, 2)).second_team_id);
    return 1;
}
// player(side, i): the player id at 1-based position i of the side's line-up, 0 past its end.
int m_player(lua_State* L) {
    const SideTeamState& t = self(L)->side_team_state(side_arg(L, 2));
    const lua_Integer i = luaL_checkinteger(L, 3);
    luaL_argcheck(L, i >= 1 && i <= TeamSheet::kCapacity, 3, "line-up position out of range (1 to 12)");
    lua_pushinteger(L, t.id_at(static_cast<int32_t>(i - 1)));
    return 1;
}
int m_player_count(lua_State* L) {
    lua_pushinteger(L, self(L)->side_team_state(side_arg(L, 2)).sheet.count);
    return 1;
}
int m_graph_length(lua_State* L) {
    lua_pushinteger(L, self(L)->buffer_set.graph_length);
    return 1;
}
int m_scene_name(lua_State* L) { return push_text32(L, self(L)->buffer_set.header.scene_name); }
int m_graph_id(lua_State* L) {
    lua_pushinteger(L, self(L)->buffer_set.header.graph_id);
    return 1;
}

// find_in_sides(id): 1 or 2 for the side whose players hold the id, 0 for neither.
int m_find_in_sides(lua_State* L) {
    lua_pushinteger(L, self(L)->find_in_sides(lua_check_int32(L, 2)));
    return 1;
}
// tracked_id() / set_tracked_id(id): the configuration's tracked id as methods as well.
int m_tracked_id(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(self(L)->config.value_f));
    return 1;
}
int m_set_tracked_id(lua_State* L) {
    MatchState* s = self(L);
    s->config.value_f = static_cast<uint32_t>(lua_check_integer(L, 2, 0, UINT32_MAX));
    return 0;
}
// balance_sides(): scales the side with fewer players; returns the ratio applied (1 for none).
int m_balance_sides(lua_State* L) {
    lua_pushnumber(L, self(L)->balance_sides());
    return 1;
}
// select_graphic(scene, id): selects a graphic of the scene (0 for none) and takes it in.
int m_select_graphic(lua_State* L) {
    MatchState* s = self(L);
    auto* scene = static_cast<VectorScene*>(LuaBinding::to_native(L, &g_vector_scene_class.descriptor, 2, nullptr));
    GraphicSelection selection = s->graphic_selection;
    selection.graphic_id = lua_check_int32(L, 3);
    s->set_graphic_selection(*scene, selection);
    return 0;
}
// side_graphics(side): the side block's set of 666 graphics, by reference.
int m_side_graphics(lua_State* L) {
    MatchState* s = self(L);
    return LuaBinding::push_view(L, g_graphic_set666_class, &s->side_blocks[side_arg(L, 2) - 1].graphics);
}
// add_rated_player(mean, sigma, side[, profile_id]): a player for the skill rating (side 0 takes
// no part, 1 or 2 its side); without a profile id no profile is written for him. Returns his
// 1-based position, nil when the table is full.
int m_add_rated_player(lua_State* L) {
    MatchState* s = self(L);
    RatedPlayer p{};
    p.rating.mean = luaL_checknumber(L, 2);
    p.rating.sigma = luaL_checknumber(L, 3);
    const lua_Integer side = luaL_checkinteger(L, 4);
    luaL_argcheck(L, side >= 0 && side <= 2, 4, "side expected (0, 1 or 2)");
    p.side = static_cast<uint8_t>(side);
    if (!lua_isnoneornil(L, 5)) {
        p.has_profile = 1;
        p.profile_id = lua_check_int32(L, 5);
    }
    if (!s->rated_players.add(p)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, s->rated_players.count);
    return 1;
}
// rated_player(i): mean, sigma, side and profile id (nil without a profile) of the i-th player.
int m_rated_player(lua_State* L) {
    const MatchState* s = self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    luaL_argcheck(L, i >= 1 && i <= s->rated_players.count, 2, "rated player index out of range");
    const RatedPlayer& p = s->rated_players.players[i - 1];
    lua_pushnumber(L, p.rating.mean);
    lua_pushnumber(L, p.rating.sigma);
    lua_pushinteger(L, p.side);
    if (p.has_profile)
        lua_pushinteger(L, p.profile_id);
    else
        lua_pushnil(L);
    return 4;
}
int m_rated_player_count(lua_State* L) {
    lua_pushinteger(L, self(L)->rated_players.count);
    return 1;
}
int m_clear_rated_players(lua_State* L) {
    self(L)->rated_players.clear();
    return 0;
}
int push_config(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_match_config_class.descriptor, field);
}
int push_graphics2(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_graphic_set2_class.descriptor, field);
}
int push_graphics25(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_graphic_set25_class.descriptor, field);
}
int push_graphics19(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_graphic_set19_class.descriptor, field);
}

const LuaMethod kMethods[] = {{"option_byte", m_option_byte},       {"kind_code", m_kind_code},
                              {"team_key", m_team_key},             {"team_side", m_team_side},
                              {"team_id", m_team_id},               {"second_team_id", m_second_team_id},
                              {"player", m_player},                 {"player_count", m_player_count},
                              {"graph_length", m_graph_length},     {"scene_name", m_scene_name},
                              {"graph_id", m_graph_id},             {"find_in_sides", m_find_in_sides},
                              {"balance_sides", m_balance_sides},   {"select_graphic", m_select_graphic},
                              {"side_graphics", m_side_graphics},   {"add_rated_player", m_add_rated_player},
                              {"rated_player", m_rated_player},     {"rated_player_count", m_rated_player_count},
                              {"clear_rated_players", m_clear_rated_players},
                              {"get_tracked_id", m_tracked_id},     {"set_tracked_id", m_set_tracked_id}};

// bound_object: an object of the installed class, nil for none; assigning nil clears it. Without
// an installed class only nil is taken.
int push_bound_object(lua_State* L, const void* field) {
    void* object = *static_cast<void* const*>(field);
    if (!object || !g_match_state_bound_class) {
        lua_pushnil(L);
        return 1;
    }
    return g_match_state_bound_class->descriptor.push(L, &g_match_state_bound_class->descriptor, object);
}
int set_bound_object(lua_State* L, int arg, void* field) {
    void*& slot = *static_cast<void**>(field);
    if (lua_isnoneornil(L, arg)) {
        slot = nullptr;
        return 0;
    }
    if (!g_match_state_bound_class) return luaL_error(L, "bound_object: no object class is installed");
    LuaClassDescriptor* d = &g_match_state_bound_class->descriptor;
    void* object = LuaBinding::to_native(L, d, arg, nullptr);
    if (!object) return luaL_argerror(L, arg, "an object of the match state's bound class expected");
    slot = object;
    return 0;
}

void members(LuaClassBuilder& b) {
    b.add_bool_field("pair_rules", offsetof(MatchState, pair_rules) + offsetof(PairRules, pair_rules))
        .add_bool_field("pair_rules_strict", offsetof(MatchState, pair_rules) + offsetof(PairRules, pair_rules_strict))
        .add_int32_field("list_by_entity", offsetof(MatchState, pair_rules) + offsetof(PairRules, list_by_entity));
    b.add_member("bound_object", &MatchState::bound_object, set_bound_object, push_bound_object)
        .add_member("created", &MatchState::created, nullptr, push_created)
        .add_member("text32", &MatchState::text32, nullptr, push_text32)
        .field("index_value", &MatchState::index_value)
        .add_int32_field_readonly("selected_graphic", offsetof(MatchState, graphic_selection) +
                                                          offsetof(GraphicSelection, graphic_id))
        .add_member("config", &MatchState::config, nullptr, push_config)
        .add_member("graphics2", &MatchState::graphics2, nullptr, push_graphics2)
        .add_member("graphics25", offsetof(MatchState, buffer_block) + offsetof(BufferBlock, graphics), nullptr, push_graphics25)
        .add_member("setup_graphics", offsetof(MatchState, buffer_set) + offsetof(BufferSetRecord, graphics), nullptr,
                    push_graphics19);
    // The configuration's saved fields from text33 on are the state's own as well.
    add_match_config_fields(b, offsetof(MatchState, config));
}

LuaBoundClass* const kPrerequisites[] = {&g_graphic_set2_class, &g_graphic_set19_class, &g_graphic_set25_class,
                                         &g_graphic_set666_class,                                         &g_vector_scene_class, &g_match_config_class};
// Scripts may make states of their own: built as the engine builds one, cleared when collected.
void construct_state(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) MatchState(); }
void destruct_state(LuaClassDescriptor*, void* object) { static_cast<MatchState*>(object)->clear(); }

const LuaClassSpec kMatchStateSpec{.name = "MatchState",
                                   .bound = &g_match_state_class,
                                   .alignment = alignof(MatchState),
                                   .size_of = lua_size_of<MatchState>,
                                   .construct = construct_state,
                                   .destruct = destruct_state,
                                   .methods = kMethods,
                                   .members = members,
                                   .prerequisites = kPrerequisites,
                                   .size_method = true};
LUA_REGISTER_CLASS(kMatchStateSpec);

}  // namespace
