// Scripts see definition entries and player ratings as plain values, a definition set as a value
// they can clone and compare, and a side's statistics block with its rating map, which a script
// table of {player id = rating} fills.
#include <cstddef>
#include <cstring>

#include "game/bindings/definition_values.h"
#include "game/bindings/definition_values_script.h"
#include "game/data/defs/match_session.h"
#include "script/binding/lua_class.h"

// Binds definition values, player ratings and a side's statistics to Lua. A class spec names each
// LuaBoundClass below as its bound class, and the conversions reach that class through its
// descriptor. A rating travels from the script through rating_arg and store_rating into the
// fixed-size map, whether it comes from a single set call or from a table given to load_ratings.
// The block's members go through setter and push functions, and tally_pairs forwards to function
// pointers that another module installs.
LuaBoundClass g_definition_level_enum;
LuaBoundClass g_definition_entry_class;
LuaBoundClass g_definition_set_class;
LuaBoundClass g_player_rating_class;
LuaBoundClass g_player_rating_map_class;
LuaBoundClass g_side_stats_block_class;
// Both pointers have constant initialisers, so this object is ready before dynamic initialisation
// starts. A static initialiser elsewhere can fill it in any order without the values being reset
// later.
TallyPairsBinding g_tally_pairs_binding;

namespace {

// Fits the construct slot of a value class whose type has set_defaults. DefinitionEntry and
// PlayerRating use it, so a rating made by a script starts with ra at 100 rather than with zeros
// throughout.
template <typename T>
void construct_defaults(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<T*>(object)->set_defaults();
}

// ---- DefinitionLevel and DefinitionEntry ---------------------------------------------------------

const LuaEnumValue kLevelValues[] = {{"Low", 0}, {"Normal", 1}, {"High", 2}};
// The default is chosen by its position in kLevelValues: row 1, Normal. Reordering the rows would
// silently change the default.
const LuaClassSpec kLevelSpec{.name = "DefinitionLevel",
                              .bound = &g_definition_level_enum,
                              .storage = kLuaStorageEnum,
                              .alignment = 1,
                              .to_native = value1_to_native,
                              .push = value1_push,
                              .enum_values = kLevelValues,
                              .enum_default = &kLevelValues[1]};
LUA_REGISTER_CLASS(kLevelSpec);

void entry_members(LuaClassBuilder& b) {
    // Each vec2 covers two adjacent floats: first_pair spans fa and fb (bytes 0 to 7), second_pair
    // spans fc and fd (bytes 8 to 15). Separating or reordering these floats in the struct would
    // change what scripts read.
    b.add_vec2_field("first_pair", offsetof(DefinitionEntry, fa))
        .add_vec2_field("second_pair", offsetof(DefinitionEntry, fc))
        .add_value_field<g_definition_level_enum>("level", offsetof(DefinitionEntry, level))
        .add_bool_field("flag_a", offsetof(DefinitionEntry, flag_a))
        .add_bool_field("flag_c", offsetof(DefinitionEntry, flag_c))
        .add_bool_field("flag_b", offsetof(DefinitionEntry, flag_b))
        .field("number", &DefinitionEntry::number)
        .field("number_b", &DefinitionEntry::number_b)
        // Eight characters fill the label without a terminator; longer texts keep eight.
        .add_fixed_text<8, 8>("label", offsetof(DefinitionEntry, label))
        .field("mark", &DefinitionEntry::mark)
        .field("span", &DefinitionEntry::span);
}
LuaBoundClass* const kEntryPrerequisites[] = {&g_definition_level_enum};
const LuaClassSpec kEntrySpec = lua_value_class<DefinitionEntry>(
    {.name = "DefinitionEntry",
     .bound = &g_definition_entry_class,
     .alignment = 4,
     .construct = construct_defaults<DefinitionEntry>,
     .members = entry_members,
     .prerequisites = kEntryPrerequisites});
LUA_REGISTER_CLASS(kEntrySpec);

// ---- DefinitionSet -----------------------------------------------------------------------------

const DefinitionSet* set_arg(lua_State* L, int arg) {
    return static_cast<const DefinitionSet*>(LuaBinding::to_native(L, &g_definition_set_class.descriptor, arg, nullptr));
}
int set_clone(lua_State* L) {
    const DefinitionSet* s = set_arg(L, 1);
    return g_definition_set_class.descriptor.push(L, &g_definition_set_class.descriptor, s);
}
int set_compare(lua_State* L) {
    // The result depends on the argument order: entries found just in the second set do not make
    // it false. A script that wants equality has to compare both ways round.
    const DefinitionSet* a = set_arg(L, 1);
    const DefinitionSet* b = set_arg(L, 2);
    const definition_set::Comparison c = definition_set::compare(*a, *b);
    lua_pushboolean(L, c.entries);
    lua_pushboolean(L, c.extras);
    return 2;
}
const LuaMethod kSetMethods[] = {{"clone", set_clone}, {"compare", set_compare}};
const LuaClassSpec kSetSpec = lua_value_class<DefinitionSet>(
    {.name = "DefinitionSet",
     .bound = &g_definition_set_class,
     .alignment = 8,
     .methods = kSetMethods});
LUA_REGISTER_CLASS(kSetSpec);
// The bool exists for its initialiser's side effect, which hands the set's class to the match
// progress code at startup. It stores just an address, so g_definition_set_class need not be
// initialised first.
const bool kProgressDefinitionsInstalled = [] {
    g_progress_definitions_class = &g_definition_set_class;
    return true;
}();

// ---- PlayerRating, the rating map and the side block --------------------------------------------

void rating_members(LuaClassBuilder& b) {
    b.field("ra", &PlayerRating::ra)
        .field("rb", &PlayerRating::rb)
        .field("rc", &PlayerRating::rc)
        .field("rd", &PlayerRating::rd)
        .field("rbyte", &PlayerRating::rbyte)
        .field("rword", &PlayerRating::rword);
}
const LuaClassSpec kRatingSpec = lua_value_class<PlayerRating>(
    {.name = "PlayerRating",
     .bound = &g_player_rating_class,
     .alignment = 4,
     .construct = construct_defaults<PlayerRating>,
     .members = rating_members});
LUA_REGISTER_CLASS(kRatingSpec);

const PlayerRating& rating_arg(lua_State* L, int arg) {
    return *static_cast<const PlayerRating*>(LuaBinding::to_native(L, &g_player_rating_class.descriptor, arg, nullptr));
}
// A player the full map cannot take is a script error (the map never grows).
void store_rating(lua_State* L, PlayerRatingMap& map, int32_t id, const PlayerRating& r) {
    // luaL_error does not return, so callers carry on as if the store had worked. The limit in the
    // message is the 35 reserved players, not the 46 slots of the map's area.
    if (!player_ratings::set(map, id, r)) luaL_error(L, "player rating map full (%d players)", kPlayerRatingLimit);
}

PlayerRatingMap* map_self(lua_State* L) { return lua_self<PlayerRatingMap>(L, g_player_rating_map_class); }
int map_get(lua_State* L) {
    PlayerRatingMap* m = map_self(L);
    // find gives null for an unknown id, and that null goes to push unchanged.
    const PlayerRating* r = player_ratings::find(*m, lua_check_int32(L, 2));
    return g_player_rating_class.descriptor.push(L, &g_player_rating_class.descriptor, r);
}
int map_set(lua_State* L) {
    PlayerRatingMap* m = map_self(L);
    const int32_t id = lua_check_int32(L, 2);
    // The rating is copied before set touches the map, so a source that lies inside the same map
    // cannot change halfway through the store.
    const PlayerRating r = rating_arg(L, 3);
    store_rating(L, *m, id, r);
    return 0;
}
const LuaMethod kMapMethods[] = {{"get", map_get}, {"set", map_set}};
LuaBoundClass* const kMapPrerequisites[] = {&g_player_rating_class};
const LuaClassSpec kMapSpec{.name = "PlayerRatingMap",
                            .bound = &g_player_rating_map_class,
                            .alignment = 4,
                            .methods = kMapMethods,
                            .prerequisites = kMapPrerequisites};
LUA_REGISTER_CLASS(kMapSpec);

SideStatsBlock* block_self(lua_State* L) { return lua_self<SideStatsBlock>(L, g_side_stats_block_class); }
// Every {player id = rating} pair of the table: a key that is not an integer or a value that is
// not a rating is a script error.
int block_load_ratings(lua_State* L) {
    SideStatsBlock* b = block_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    // A nil key starts the traversal. After each lua_next the key is at -2 and the rating at -1.
    lua_pushnil(L);
    while (lua_next(L, 2) != 0) {
        const int32_t id = lua_check_int32(L, -2);
        const PlayerRating r = rating_arg(L, -1);
        // Pairs go in one at a time and the map is not emptied first, so ratings of players absent
        // from the table stay. An error on a later pair leaves the earlier ones stored.
        store_rating(L, b->player_ratings, id, r);
        // Pops the rating and keeps the key, which the next lua_next call needs to find its place.
        lua_pop(L, 1);
    }
    return 0;
}
int push_ratings(lua_State* L, const void* field) {
    return g_player_rating_map_class.descriptor.push(L, &g_player_rating_map_class.descriptor, field);
}
int set_ratings(lua_State* L, int arg, void* field) {
    const auto* src =
        static_cast<const PlayerRatingMap*>(LuaBinding::to_native(L, &g_player_rating_map_class.descriptor, arg, nullptr));
    // Assignment replaces the whole 1,128-byte map, unlike load_ratings, which merges. Assigning a
    // block's map to itself is skipped because memcpy must not be given overlapping memory.
    if (src && src != field) std::memcpy(field, static_cast<const void*>(src), sizeof(PlayerRatingMap));
    return 0;
}
int push_tally_pairs(lua_State* L, const void* field) {
    // Tested on each access rather than at registration, so the binding may be installed after
    // this class has been set up.
    if (!g_tally_pairs_binding.push) {
        lua_pushnil(L);
        return 1;
    }
    return g_tally_pairs_binding.push(L, field);
}
int set_tally_pairs(lua_State* L, int arg, void* field) {
    if (!g_tally_pairs_binding.set) return luaL_error(L, "tally_pairs: the pair statistics class is not available");
    return g_tally_pairs_binding.set(L, arg, field);
}
void block_members(LuaClassBuilder& b) {
    // add_member takes the setter before the push function. Both work on the address of the member
    // inside the block.
    b.add_member("tally_pairs", &SideStatsBlock::tally_pairs, set_tally_pairs, push_tally_pairs)
        .add_member("player_ratings", &SideStatsBlock::player_ratings, set_ratings, push_ratings);
}
const LuaMethod kBlockMethods[] = {{"load_ratings", block_load_ratings}};
// Just the map class is listed, since player_ratings converts through its descriptor. The pair
// statistics are reached through g_tally_pairs_binding, so this class does not depend on theirs.
LuaBoundClass* const kBlockPrerequisites[] = {&g_player_rating_map_class};
const LuaClassSpec kBlockSpec{.name = "SideStatsBlock",
                              .bound = &g_side_stats_block_class,
                              .alignment = 4,
                              .methods = kBlockMethods,
                              .members = block_members,
                              .prerequisites = kBlockPrerequisites};
LUA_REGISTER_CLASS(kBlockSpec);

}  // namespace
