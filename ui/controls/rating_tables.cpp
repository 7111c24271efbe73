/*
 * Loads a set of rating tables from one binary file into a global and answers lookups on them for
 * scripts. load_tables has to run before the lookups are useful, as the tables are all zero until
 * then. The native functions index the tables without range checks, and the script wrappers check
 * ratings, levels and counts before calling them. The step functions turn an amount into a step by
 * summing step sizes, and the total functions go the other way. Two small value classes, Float5
 * and Short8, are registered here as well.
 */
#include "ui/controls/rating_tables.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "game/ai/career_records.h"
#include "game/data/defs/player_data_record.h"
#include "game/data/defs/script_args.h"
#include "game/data/sharing/match_document.h"
#include "script/binding/lua_class.h"
#include "ui/core/ui_node.h"

RatingTables g_rating_tables = {};

// Returns false, with the tables untouched, when there is no file system or the file does not
// open. A short file still returns true.
bool rating_tables_load(FileSystem* file_system) {
    if (!file_system) return false;
    FileHandle* file = file_system->open(kRatingTablesPath, 0, 1, -1);
    if (!file) return false;
    uint8_t bytes[kRatingTablesFileSize];
    int64_t got = 0;
    // A read may deliver fewer bytes than asked for, so the loop continues until the buffer is
    // full or a read returns zero or less. The file position is advanced here by the amount read.
    while (got < static_cast<int64_t>(sizeof(bytes))) {
        const int64_t n = file_system->read(file, bytes + got, static_cast<int64_t>(sizeof(bytes)) - got);
        if (n <= 0) break;
        got += n;
        file->position += n;
    }
    file_system->close(file);
    // Whole floats only; the leading byte is dropped.
    const int64_t floats = got > 1 ? (got - 1) / 4 : 0;
    // A short file fills only the front of the tables and the rest keeps its earlier values. For
    // 99 bytes read, 98 remain after the leading byte, which makes 24 floats; the last two bytes
    // are ignored.
    std::memcpy(&g_rating_tables, bytes + 1, static_cast<size_t>(floats) * 4);
    return true;
}

// Neither index is checked, so callers must pass a valid rating and level. The weights are indexed
// by rating alone, the factors by level first and then rating: amount 10, weight 1.5 and factor 2
// give 30.
float rating_scaled(int32_t rating, int32_t amount, int32_t level) {
    return static_cast<float>(amount) * g_rating_tables.rating_weights[rating] *
           g_rating_tables.level_factors[level][rating];
}

// Finds the first step whose running sum exceeds the amount. With steps of 10, 20 and 30, an
// amount of 25 passes 10 and stays under 30, so the answer is 1. An amount equal to a boundary
// belongs to the next step, and one past the last boundary gives kProgressSteps.
int32_t rating_progress_step(float amount, int32_t rating) {
    float sum = 0.0f;
    for (int32_t s = 0; s < kProgressSteps; ++s) {
        sum += g_rating_tables.progress_steps[s][rating];
        if (amount < sum) return s;
    }
    return kProgressSteps;
}

// The amount at which step count begins: with steps of 10, 20 and 30, a count of 2 gives 30. A
// count of zero or less gives 0, and a larger one stops at kProgressSteps.
float rating_progress_total(int32_t count, int32_t rating) {
    float sum = 0.0f;
    for (int32_t s = 0; s < count && s < kProgressSteps; ++s) sum += g_rating_tables.progress_steps[s][rating];
    return sum;
}

// The same search over one tier table, but with a different ending: an amount at or above the full
// sum returns 0, the same answer as for the first tier.
int32_t rating_tier_step(const float (&steps)[kTierSteps], float amount) {
    float sum = 0.0f;
    for (int32_t t = 0; t < kTierSteps; ++t) {
        sum += steps[t];
        if (amount < sum) return t;
    }
    return 0;
}

float rating_tier_total(const float (&steps)[kTierSteps], int32_t count) {
    float sum = 0.0f;
    for (int32_t t = 0; t < count && t < kTierSteps; ++t) sum += steps[t];
    return sum;
}

LuaBoundClass g_float5_class;
LuaBoundClass g_short8_class;

namespace {
// The outcome of the load is not passed to the script. A null environment becomes a null file
// system, which the loader turns down without touching the tables.
int load_tables(lua_State* L) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, 1, nullptr));
    rating_tables_load(env ? static_cast<FileSystem*>(env->find(kEnvFileSystem)) : nullptr);
    return 0;
}
int scaled_rating(lua_State* L) {
    // The rating and level checks raise a script error on a bad value; they guard the unchecked
    // array accesses in rating_scaled.
    const int32_t rating = check_rating_arg(L, 1);
    const int32_t amount = lua_check_int32(L, 2);
    const int32_t level = check_int_range(L, 3, 0, kRatingLevels - 1, "level outside 0..3");
    lua_pushnumber(L, rating_scaled(rating, amount, level));
    return 1;
}
int progress_step(lua_State* L) {
    const float amount = static_cast<float>(luaL_checknumber(L, 1));
    lua_pushinteger(L, rating_progress_step(amount, check_rating_arg(L, 2)));
    return 1;
}
int progress_total(lua_State* L) {
    // The upper bound is included because this is a number of steps to add up, not an index.
    const int32_t count = check_int_range(L, 1, 0, kProgressSteps, "count outside 0..15");
    lua_pushnumber(L, rating_progress_total(count, check_rating_arg(L, 2)));
    return 1;
}
// The table is chosen at compile time through a member pointer, so each tier table gets its own
// plain function to put in the function list.
template <float (RatingTables::*Steps)[kTierSteps]>
int tier_step(lua_State* L) {
    lua_pushinteger(L, rating_tier_step(g_rating_tables.*Steps, static_cast<float>(luaL_checknumber(L, 1))));
    return 1;
}
template <float (RatingTables::*Steps)[kTierSteps]>
int tier_total(lua_State* L) {
    const int32_t count = check_int_range(L, 1, 0, kTierSteps, "count outside 0..5");
    lua_pushnumber(L, rating_tier_total(g_rating_tables.*Steps, count));
    return 1;
}

// The progress functions: the arguments are converted (a wrong class or a missing argument is a
// script error naming the expected type and the position) and nothing else happens.
void check_progress_objects(lua_State* L) {
    LuaBinding::to_native(L, &g_player_data_record_class.descriptor, 1, nullptr);
    LuaBinding::to_native(L, &g_career_record_a_class.descriptor, 2, nullptr);
    LuaBinding::to_native(L, &g_career_record_b_class.descriptor, 3, nullptr);
    LuaBinding::to_native(L, &g_match_document_class.descriptor, 4, nullptr);
}
int record_progress(lua_State* L) {
    check_progress_objects(L);
    return 0;
}
// (player, career_a, career_b, document, opponent, amount, rating, level)
int record_match_progress(lua_State* L) {
    // The first four arguments are checked before the later ones, so with several wrong arguments
    // the error names the lowest position.
    check_progress_objects(L);
    LuaBinding::to_native(L, &g_player_data_record_class.descriptor, 5, nullptr);
    luaL_checkinteger(L, 6);
    check_rating_arg(L, 7);
    luaL_checkinteger(L, 8);
    return 0;
}

constexpr LuaMethod kFunctions[] = {{"load_tables", load_tables},
                                    {"scaled_rating", scaled_rating},
                                    {"progress_step", progress_step},
                                    {"progress_total", progress_total},
                                    {"tier_a_step", tier_step<&RatingTables::tier_a_steps>},
                                    {"tier_a_total", tier_total<&RatingTables::tier_a_steps>},
                                    {"tier_b_step", tier_step<&RatingTables::tier_b_steps>},
                                    {"tier_b_total", tier_total<&RatingTables::tier_b_steps>},
                                    {"record_batting_progress", record_progress},
                                    {"record_bowling_progress", record_progress},
                                    {"record_fielding_progress", record_progress},
                                    {"record_keeping_progress", record_progress},
                                    {"record_captaincy_progress", record_progress},
                                    {"record_match_progress", record_match_progress}};
constexpr LuaConstant kConstants[] = {
    {"PROGRESS_STEPS", kProgressSteps}, {"TIER_A_STEPS", kTierSteps}, {"TIER_B_STEPS", kTierSteps}};
// ---- Float5 and Short8 ----

constexpr const char* kValueNames[8] = {"a", "b", "c", "d", "e", "f", "g", "h"};

void float5_members(LuaClassBuilder& b) {
    for (int32_t i = 0; i < 5; ++i)
        b.add_float_field(kValueNames[i], static_cast<int32_t>(offsetof(Float5, values) + 4 * static_cast<size_t>(i)));
}

// A property entry takes a plain function with no room for an index, so the index is a template
// argument and each of the eight values has its own getter and setter.
template <int I>
int short8_get(lua_State* L) {
    lua_pushinteger(L, lua_self<Short8>(L, g_short8_class)->values[I]);
    return 1;
}
template <int I>
int short8_set(lua_State* L) {
    Short8* v = lua_self<Short8>(L, g_short8_class);
    // Keeps the low 16 bits instead of rejecting large numbers: 70000 is stored as 4464 and 65535
    // as -1.
    v->values[I] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(luaL_checkinteger(L, 2)) & 0xFFFF));
    return 0;
}
constexpr LuaProperty kShort8Properties[] = {
    {"a", short8_get<0>, short8_set<0>}, {"b", short8_get<1>, short8_set<1>}, {"c", short8_get<2>, short8_set<2>},
    {"d", short8_get<3>, short8_set<3>}, {"e", short8_get<4>, short8_set<4>}, {"f", short8_get<5>, short8_set<5>},
    {"g", short8_get<6>, short8_set<6>}, {"h", short8_get<7>, short8_set<7>}};

void short8_default(uintptr_t, void* object) { new (object) Short8(); }

const LuaClassSpec kFloat5Spec = lua_value_class<Float5>(
    {.name = "Float5",
     .bound = &g_float5_class,
     .alignment = 4,
     .members = float5_members});
const LuaClassSpec kShort8Spec = lua_value_class<Short8>(
    {.name = "Short8",
     .bound = &g_short8_class,
     .alignment = 16,
     .init_default = short8_default,
     .properties = kShort8Properties});
LUA_REGISTER_CLASS(kFloat5Spec);
LUA_REGISTER_CLASS(kShort8Spec);

// Includes the classes whose descriptors the progress functions use to convert their arguments,
// along with the two value classes registered above.
LuaBoundClass* const kPrerequisites[] = {&g_rating_index_enum,          &g_float5_class,         &g_short8_class,
                                         &g_player_data_record_class,  &g_career_record_a_class, &g_career_record_b_class,
                                         &g_match_document_class};
const LuaClassSpec kRatingTablesSpec{.name = "RatingTables",
                                     .bound = nullptr,
                                     .module = "RatingTables",
                                     .module_functions = kFunctions,
                                     .module_constants = kConstants,
                                     .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kRatingTablesSpec);
}  // namespace
