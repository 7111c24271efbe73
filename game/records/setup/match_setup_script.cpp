// Script faces of the match set-up: the save context the engine hands scripts (by reference) and
// the MatchSetup library that sets a record's match up, stores its results back and carries
// line-ups between a record and the live state.
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_record_book.h"
#include "game/records/setup/match_setup.h"
#include "script/binding/keyed_curve_table.h"
#include "game/records/setup/side_team_resolution.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_save_context_class;
LuaBoundClass g_team_source_class;
extern LuaBoundClass g_match_record_class;
extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_match_record_list_class;
extern LuaBoundClass g_match_record_book_class;
extern LuaBoundClass g_match_progress_class;
extern LuaBoundClass g_match_stats_class;
extern LuaBoundClass g_keyed_curve_table_class;
extern LuaBoundClass g_vector_scene_class;
extern LuaBoundClass g_graph_library_class;
extern LuaBoundClass g_team_record_class;
extern LuaBoundClass g_team_companion_record_class;
extern LuaBoundClass g_player_card_record_class;

namespace {

template <typename T>
T* checked(lua_State* L, LuaBoundClass& c, int arg) {
    return static_cast<T*>(LuaBinding::to_native(L, &c.descriptor, arg, nullptr));
}
uint8_t side_arg(lua_State* L, int arg) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    luaL_argcheck(L, v >= 0 && v <= 2, arg, "side expected (0 to 2)");
    return static_cast<uint8_t>(v);
}

// setup(record, state, context): true, or a script error when a side has no team at all.
int setup(lua_State* L) {
    const MatchRecord* r = checked<MatchRecord>(L, g_match_record_class, 1);
    MatchState* s = checked<MatchState>(L, g_match_state_class, 2);
    const SaveContext* c = checked<SaveContext>(L, g_save_context_class, 3);
    if (!setup_match_state(*r, *s, *c)) return luaL_error(L, "match set-up failed: a side has no team");
    lua_pushboolean(L, 1);
    return 1;
}
// start_match(record, state, progress, stats, context, curves): true, or a script error when a
// side has no team at all (nothing is started then).
int start_match_fn(lua_State* L) {
    const MatchRecord* r = checked<MatchRecord>(L, g_match_record_class, 1);
    MatchState* s = checked<MatchState>(L, g_match_state_class, 2);
    MatchProgress* p = checked<MatchProgress>(L, g_match_progress_class, 3);
    MatchStats* st = checked<MatchStats>(L, g_match_stats_class, 4);
    const SaveContext* c = checked<SaveContext>(L, g_save_context_class, 5);
    const KeyedCurveTable* curves = checked<KeyedCurveTable>(L, g_keyed_curve_table_class, 6);
    if (!start_match(*r, *s, *p, *st, *c, *curves)) return luaL_error(L, "match start failed: a side has no team");
    lua_pushboolean(L, 1);
    return 1;
}
// store_results(record, state, [year, month, day]): the match's results into the record.
int store_results(lua_State* L) {
    MatchRecord* r = checked<MatchRecord>(L, g_match_record_class, 1);
    const MatchState* s = checked<MatchState>(L, g_match_state_class, 2);
    PackedDate date = r->date;
    if (!lua_isnoneornil(L, 3)) {
        date.year = static_cast<int16_t>(lua_check_integer(L, 3, INT16_MIN, INT16_MAX));
        date.month = lua_isnoneornil(L, 4) ? date.month : static_cast<uint8_t>(lua_check_integer(L, 4, 0, UINT8_MAX));
        date.day = lua_isnoneornil(L, 5) ? date.day : static_cast<uint8_t>(lua_check_integer(L, 5, 0, UINT8_MAX));
    }
    store_match_results(*r, *s, date, nullptr);
    return 0;
}
int take_side_sheet(lua_State* L) {
    MatchRecord* r = checked<MatchRecord>(L, g_match_record_class, 1);
    const MatchState* s = checked<MatchState>(L, g_match_state_class, 2);
    take_side_sheet(*r, *s, side_arg(L, 3), static_cast<uint8_t>(lua_check_integer(L, 4, 0, UINT8_MAX)));
    return 0;
}
int resolve_unset(lua_State* L) {
    MatchRecord* r = checked<MatchRecord>(L, g_match_record_class, 1);
    const SaveContext* c = checked<SaveContext>(L, g_save_context_class, 2);
    if (!c->team_service) return luaL_error(L, "save context has no team service");
    resolve_unset_sides(*r, c->teams, *c->team_service);
    return 0;
}

// The id conversions of a record against the context's tables: team ids and the scene's graph
// id to document ids (export) and back (import); unlink_as_copy names the record a copy.
int export_team_ids(lua_State* L) {
    MatchRecord* r = checked<MatchRecord>(L, g_match_record_class, 1);
    resolve_side_teams_in_array(*r, checked<SaveContext>(L, g_save_context_class, 2)->teams);
    return 0;
}
int import_team_ids_fn(lua_State* L) {
    MatchRecord* r = checked<MatchRecord>(L, g_match_record_class, 1);
    import_team_ids(*r, checked<SaveContext>(L, g_save_context_class, 2)->teams);
    return 0;
}
int export_player_ids(lua_State* L) {
    MatchRecord* r = checked<MatchRecord>(L, g_match_record_class, 1);
    remap_custom_player_ids(*r, checked<SaveContext>(L, g_save_context_class, 2)->players);
    return 0;
}
int import_player_ids_fn(lua_State* L) {
    MatchRecord* r = checked<MatchRecord>(L, g_match_record_class, 1);
    const SaveContext* c = checked<SaveContext>(L, g_save_context_class, 2);
    import_player_ids(*r, c->players, c->team_service);
    return 0;
}
int export_scene_graph_id(lua_State* L) {
    MatchRecord* r = checked<MatchRecord>(L, g_match_record_class, 1);
    check_block_name(*r, checked<SaveContext>(L, g_save_context_class, 2)->graphs);
    return 0;
}
int import_scene_graph_id_fn(lua_State* L) {
    MatchRecord* r = checked<MatchRecord>(L, g_match_record_class, 1);
    import_scene_graph_id(*r, checked<SaveContext>(L, g_save_context_class, 2)->graphs);
    return 0;
}
int unlink_copy(lua_State* L) {
    unlink_as_copy(*checked<MatchRecord>(L, g_match_record_class, 1));
    return 0;
}

// remove_unresolved(list, context): true when a record was removed.
int remove_unresolved_records(lua_State* L) {
    auto* list = checked<MatchRecordList>(L, g_match_record_list_class, 1);
    const SaveContext* c = checked<SaveContext>(L, g_save_context_class, 2);
    lua_pushboolean(L, remove_unresolved(*list, *c));
    return 1;
}

// The working list's remove_unresolved method is this function.
const bool s_list_method_installed = (g_match_record_list_remove_unresolved = remove_unresolved_records, true);

// book:refresh_records(state, context): every working record refreshed against the context's
// team data (MatchRecordBook::refresh_records with the refresh of this module).
int refresh_book_records(lua_State* L) {
    auto* book = checked<MatchRecordBook>(L, g_match_record_book_class, 1);
    MatchState* s = checked<MatchState>(L, g_match_state_class, 2);
    const SaveContext* c = checked<SaveContext>(L, g_save_context_class, 3);
    book->refresh_records(*s, *c);
    return 0;
}
const bool s_refresh_installed =
    (g_match_record_refresh = refresh_record, g_match_record_book_refresh_records = refresh_book_records, true);

// The context's vector scene (the user graphics graphic ids name) and graph library (the graph
// table's slots from id 1,024 on), by reference; nil when the context has none.
int context_graphics(lua_State* L) {
    return LuaBinding::push_object(L, &g_vector_scene_class.descriptor, checked<SaveContext>(L, g_save_context_class, 1)->graphics);
}
int context_graph_library(lua_State* L) {
    const SaveContext* c = checked<SaveContext>(L, g_save_context_class, 1);
    return LuaBinding::push_object(L, &g_graph_library_class.descriptor, c->graphs.library);
}
// The number of built-in and of custom teams the context's tables hold.
int context_team_count(lua_State* L) {
    const SaveContext* c = checked<SaveContext>(L, g_save_context_class, 1);
    lua_pushinteger(L, c->teams.builtin ? c->teams.builtin_count : 0);
    lua_pushinteger(L, c->teams.custom ? c->teams.custom_count : 0);
    return 2;
}
// find_team(id): the team the context's tables find for the id (custom teams first), or nil.
int context_find_team(lua_State* L) {
    const SaveContext* c = checked<SaveContext>(L, g_save_context_class, 1);
    return LuaBinding::push_object(L, &g_team_record_class.descriptor, c->teams.find(lua_check_int32(L, 2)));
}
// find_companion(id): the team companion record of the id, or nil; find_player(id): the custom
// player of the local id, or nil. Both by reference.
int context_find_companion(lua_State* L) {
    const SaveContext* c = checked<SaveContext>(L, g_save_context_class, 1);
    return LuaBinding::push_object(L, &g_team_companion_record_class.descriptor, c->companions.find(lua_check_int32(L, 2)));
}
int context_find_player(lua_State* L) {
    const SaveContext* c = checked<SaveContext>(L, g_save_context_class, 1);
    return LuaBinding::push_object(L, &g_player_card_record_class.descriptor, c->players.find_custom(lua_check_int32(L, 2)));
}
// The context's store of teams, by reference (the fixture and home-nation calls take it).
int context_teams(lua_State* L) {
    SaveContext* c = checked<SaveContext>(L, g_save_context_class, 1);
    return LuaBinding::push_object(L, &g_team_source_class.descriptor, &c->teams);
}

// The store's own lookups: find_team(id), the team of the id among the custom teams and then the
// built-in ones, as the save context finds it (nil without one), and find_team_by_text(text), the
// id of the first team of that name, or 0.
int source_find_team(lua_State* L) {
    const TeamSource* t = checked<TeamSource>(L, g_team_source_class, 1);
    return LuaBinding::push_object(L, &g_team_record_class.descriptor, t->find(lua_check_int32(L, 2)));
}
int source_find_team_by_text(lua_State* L) {
    const TeamSource* t = checked<TeamSource>(L, g_team_source_class, 1);
    lua_pushinteger(L, t->find_team_by_text(luaL_checkstring(L, 2)));
    return 1;
}
constexpr LuaMethod kSourceMethods[] = {{"find_team", source_find_team}, {"find_team_by_text", source_find_team_by_text}};
LuaBoundClass* const kSourcePrerequisites[] = {&g_team_record_class};
const LuaClassSpec kTeamSourceSpec{.name = "TeamSource", .bound = &g_team_source_class,
                                   .storage = kLuaStorageObject, .alignment = 8, .methods = kSourceMethods,
                                   .prerequisites = kSourcePrerequisites};
LUA_REGISTER_CLASS(kTeamSourceSpec);

constexpr LuaMethod kContextMethods[] = {{"team_count", context_team_count},
                                         {"find_team", context_find_team},
                                         {"find_companion", context_find_companion},
                                         {"find_player", context_find_player}};
constexpr LuaProperty kContextProperties[] = {{"graphics", context_graphics, nullptr},
                                              {"graph_library", context_graph_library, nullptr},
                                              {"teams", context_teams, nullptr}};
LuaBoundClass* const kContextPrerequisites[] = {&g_vector_scene_class, &g_graph_library_class, &g_team_record_class,
                                                &g_team_source_class, &g_team_companion_record_class,
                                                &g_player_card_record_class};
const LuaClassSpec kSaveContextSpec{.name = "SaveContext", .bound = &g_save_context_class,
                                    .storage = kLuaStorageObject, .alignment = 8, .methods = kContextMethods,
                                    .properties = kContextProperties, .prerequisites = kContextPrerequisites};
LUA_REGISTER_CLASS(kSaveContextSpec);

const LuaMethod kFunctions[] = {{"setup", setup},
                                {"start_match", start_match_fn},
                                {"store_results", store_results},
                                {"take_side_sheet", take_side_sheet},
                                {"resolve_unset_sides", resolve_unset},
                                {"remove_unresolved", remove_unresolved_records},
                                {"export_team_ids", export_team_ids},
                                {"import_team_ids", import_team_ids_fn},
                                {"export_player_ids", export_player_ids},
                                {"import_player_ids", import_player_ids_fn},
                                {"export_scene_graph_id", export_scene_graph_id},
                                {"import_scene_graph_id", import_scene_graph_id_fn},
                                {"unlink_as_copy", unlink_copy}};
const LuaClassSpec kMatchSetupSpec{.name = "MatchSetup", .bound = nullptr, .module = "MatchSetup",
                                   .module_functions = kFunctions};
LUA_REGISTER_CLASS(kMatchSetupSpec);

}  // namespace
