// Script classes of the skill rating: Rating (mean, sigma), TeamRating (at most two ratings), the
// match-quality classes, a spare four-value enumeration, and the Rating and Normal libraries.
#include <cstddef>

#include "online/web/rated_players_lookup.h"
#include "online/web/rating.h"
#include "online/web/rating_profiles.h"
#include "script/binding/lua_class.h"

// Constant-initialised, so it is null before any start-up code runs, and a lookup installed during
// static initialisation is not overwritten later.
constinit RatedPlayersLookup g_rated_players_lookup = nullptr;

LuaBoundClass g_rating_class;
LuaBoundClass g_team_rating_class;
LuaBoundClass g_match_quality_class;
LuaBoundClass g_rating_enum_b_class;
extern LuaBoundClass g_rating_profiles_class;

namespace {

// luaL_checknumber raises a script error before the store, so a bad value leaves the field
// unchanged.
int set_double(lua_State* L, int arg, void* field) {
    *static_cast<double*>(field) = luaL_checknumber(L, arg);
    return 0;
}
int push_double(lua_State* L, const void* field) {
    lua_pushnumber(L, *static_cast<const double*>(field));
    return 1;
}
void rating_members(LuaClassBuilder& b) {
    b.add_member("mean", &Rating::mean, set_double, push_double)
        .add_member("sigma", &Rating::sigma, set_double, push_double);
}

TeamRating* team(lua_State* L, int i = 1) {
    return static_cast<TeamRating*>(LuaBinding::to_native(L, &g_team_rating_class.descriptor, i, nullptr));
}
int team_count(lua_State* L) {
    lua_pushinteger(L, team(L)->count);
    return 1;
}
// Outside 1..count: nil.
int team_get(lua_State* L) {
    TeamRating* t = team(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Script indices are 1-based: index 2 of a team of two reads slots[1]. The test also hides
    // slots past count, which hold old or default values.
    if (i < 1 || i > t->count) {
        lua_pushnil(L);
        return 1;
    }
    return g_rating_class.descriptor.push(L, &g_rating_class.descriptor, &t->slots[i - 1]);
}
// A full team keeps what it has and answers false.
int team_add(lua_State* L) {
    TeamRating* t = team(L);
    const auto* r = static_cast<const Rating*>(LuaBinding::to_native(L, &g_rating_class.descriptor, 2, nullptr));
    lua_pushboolean(L, t->add(*r));
    return 1;
}
// Only the count is reset; the old ratings stay in the slots until add overwrites them, but get no
// longer reaches them.
int team_clear(lua_State* L) {
    team(L)->count = 0;
    return 0;
}
const LuaProperty kTeamProperties[] = {{"count", team_count, nullptr}};
const LuaMethod kTeamMethods[] = {{"get", team_get}, {"add", team_add}, {"clear", team_clear}};

// match_quality(a, b) returns two results, the score and its class. cls is 0 to 2, the same values
// that kQualityValues lists, so the two must change together. Two teams of one default rating each
// give about 0.447 and quality_medium.
int match_quality(lua_State* L) {
    int32_t cls = 0;
    const double q = rating_quality_of_teams(*team(L, 1), *team(L, 2), &cls);
    lua_pushnumber(L, q);
    LuaBinding::push_enum_value(L, &g_match_quality_class.descriptor, cls);
    return 2;
}
// rate_match(profiles, match, result): rates the match's players (result 1: side 1 won, 2: side 2
// won, else a draw; only its low byte counts) and stores the new ratings in the local users'
// profiles.
int rate_match(lua_State* L) {
    auto* owner = static_cast<LocalRatingProfiles*>(LuaBinding::to_native(L, &g_rating_profiles_class.descriptor, 1, nullptr));
    // luaL_error does not return, so the null pointer is not called.
    if (!g_rated_players_lookup) return luaL_error(L, "rate_match: the match state's module is not loaded");
    RatedPlayerTable* players = g_rated_players_lookup(L, 2);
    // The mask comes before the comparisons in rate_match_result: 257 becomes 1, a win of side 1,
    // while 0 or 3 is a draw.
    const auto result = static_cast<uint8_t>(luaL_checkinteger(L, 3) & 0xFF);
    // The number of profiles written is dropped; a script sees the new ratings by reading the
    // profiles.
    rate_match_result(*owner, *players, result);
    return 0;
}
const LuaMethod kRatingFunctions[] = {{"rate_match", rate_match}, {"match_quality", match_quality}};

// Each instantiation is a plain C function with its rating function fixed at compile time, so the
// table below needs no upvalues. The arguments are x, mean and sigma, or p, mean and sigma for the
// inverse; all three must be given, as luaL_checknumber refuses nil.
template <double (*F)(double, double, double)>
int normal_function(lua_State* L) {
    lua_pushnumber(L, F(luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
    return 1;
}
const LuaMethod kNormalFunctions[] = {{"pdf", normal_function<rating_normal_pdf>},
                                      {"cdf", normal_function<rating_normal_cdf>},
                                      {"inverse_cdf", normal_function<rating_inverse_normal_cdf>}};

const LuaEnumValue kQualityValues[] = {{"quality_low", 0}, {"quality_medium", 1}, {"quality_high", 2}};
const LuaEnumValue kEnumBValues[] = {{"value_0", 0}, {"value_1", 1}, {"value_2", 2}, {"value_3", 3}};

// A Rating made by a script starts as a new player, with mean 1000 and sigma about 333.3.
const LuaClassSpec kRatingSpec{.name = "Rating",
                               .bound = &g_rating_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<Rating>,
                               .construct = lua_construct_default<Rating>,
                               .trivial = true,
                               .members = rating_members};
// value_size repeats sizeof(TeamRating), which the header asserts to be 48; a change to the
// struct's size must reach both.
const LuaClassSpec kTeamRatingSpec{.name = "TeamRating",
                                   .bound = &g_team_rating_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .size_of = lua_size_of<TeamRating>,
                                   .construct = lua_construct_default<TeamRating>,
                                   .value_size = 48,
                                   .trivial = true,
                                   .methods = kTeamMethods,
                                   .properties = kTeamProperties};
const LuaClassSpec kQualitySpec{.name = "MatchQualityClass", .bound = &g_match_quality_class,
                                .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kQualityValues,
                                .enum_default = &kQualityValues[0]};
const LuaClassSpec kEnumBSpec{.name = "RatingEnumB", .bound = &g_rating_enum_b_class, .storage = kLuaStorageEnum,
                              .alignment = 1, .enum_values = kEnumBValues, .enum_default = &kEnumBValues[0]};
// The classes whose descriptors the two library functions use for their arguments and results.
// RatingProfiles is registered in another source file, so its place in the order cannot be read
// from the registrations below.
LuaBoundClass* const kRatingPrerequisites[] = {&g_match_quality_class, &g_team_rating_class, &g_rating_profiles_class};
// With bound null the spec names no class object and only carries functions for the module
// SkillRating.
const LuaClassSpec kRatingLibrarySpec{.name = "RatingLibrary", .bound = nullptr, .module = "SkillRating",
                                      .module_functions = kRatingFunctions, .prerequisites = kRatingPrerequisites};
const LuaClassSpec kNormalLibrarySpec{.name = "NormalLibrary", .bound = nullptr, .module = "RatingNormal",
                                      .module_functions = kNormalFunctions};

LUA_REGISTER_CLASS(kRatingSpec);
LUA_REGISTER_CLASS(kTeamRatingSpec);
LUA_REGISTER_CLASS(kQualitySpec);
LUA_REGISTER_CLASS(kEnumBSpec);
LUA_REGISTER_CLASS(kRatingLibrarySpec);
LUA_REGISTER_CLASS(kNormalLibrarySpec);

}  // namespace
