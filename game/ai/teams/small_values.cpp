// The six-flag value, built-in name seeding, service text mode, optional settings and flag grid,
// with their script classes and libraries.
#include "game/ai/teams/small_values.h"

#include <cstdlib>
#include <vector>

#include "online/net/net_string_table.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/name_handle.h"

LuaBoundClass g_six_flag_value_class;
LuaBoundClass g_service_text_mode_enum;
LuaBoundClass g_optional_settings_class;
LuaBoundClass g_flag_grid_class;
LuaBoundClass g_flag_grid_row_enum;

// The block has to come from malloc or its relatives, because free releases it; a null block is
// fine. The class deletes copying, so no copy can free the same block a second time.
SixFlagValue::~SixFlagValue() {
    std::free(block);
    block = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Built-in names: written once here; the list position is the id.
#define BUILTIN_NAMES(X)                                                                                    \
    X("player") X("team") X("match") X("innings") X("over") X("ball") X("batter") X("bowler") X("fielder")  \
    X("score") X("wickets") X("runs") X("extras") X("target") X("session") X("lobby") X("ready") X("start") \
    X("pause") X("resume") X("quit") X("chat") X("toss") X("heads") X("tails") X("bat") X("bowl")          \
    X("declare") X("review") X("result")
// Turns each list entry into a string and a comma, so the array below takes its length and order
// from the list alone: "player" gets id 0, "team" 1, "match" 2. A name inserted in the middle
// moves the ids of those after it, while one added at the end leaves the others as they are.
#define BUILTIN_NAME_TEXT(text) text,
namespace {
const char* const kBuiltinNames[] = {BUILTIN_NAMES(BUILTIN_NAME_TEXT)};
}
#undef BUILTIN_NAME_TEXT
// A list position is used as a table id, so a list longer than the table's id range stops the
// build.
static_assert(sizeof(kBuiltinNames) / sizeof(kBuiltinNames[0]) <= kNetStringIds);

int32_t builtin_name_count() { return static_cast<int32_t>(sizeof(kBuiltinNames) / sizeof(kBuiltinNames[0])); }
// Gives null for a negative index and for one at or past the count, so a caller has to test the
// result unless it stays below builtin_name_count().
const char* builtin_name(int32_t index) {
    return index >= 0 && index < builtin_name_count() ? kBuiltinNames[index] : nullptr;
}

// Runs in three passes: intern the names, seed each under its position, then release the handles.
// The order of the list and of the vector must stay the same, since j is both the vector index and
// the id.
void seed_builtin_names(NetStringTable& table) {
    std::vector<NameHandle*> names;
    // More room than the thirty names need, so the pushes below don't reallocate.
    names.reserve(512);
    for (int32_t i = 0; i < builtin_name_count(); ++i) names.push_back(StringPool::instance().intern(kBuiltinNames[i]));
    for (size_t j = 0; j < names.size(); ++j) table.seed(static_cast<uint16_t>(j), names[j]);
    // Balances each intern above with one release, and only after the last seed has used its
    // handle.
    for (NameHandle* name : names) name_release(name);
}

// ---------------------------------------------------------------------------------------------
const char* const kServiceTextPrimary = "primary";
const char* const kServiceTextSecondary = "secondary";
const char* g_service_text = nullptr;
bool g_service_text_is_primary = false;

// Pointer and flag change together, so they agree after each call. Mode 2 gives the secondary text
// and false; mode 3 gives null and also false. A false flag therefore doesn't tell the secondary
// text from no text, and readers of the pointer must expect null.
void set_service_text_mode(uint8_t mode) {
    if (mode == 0) {
        g_service_text = kServiceTextPrimary;
        g_service_text_is_primary = true;
    } else if (mode == 1 || mode == 2) {
        g_service_text = kServiceTextSecondary;
        g_service_text_is_primary = false;
    } else {
        g_service_text = nullptr;
        g_service_text_is_primary = false;
    }
}

// ---------------------------------------------------------------------------------------------
const int32_t kFlagGridRowLengths[kFlagGridRows] = {10, 10, 8, 8, 6, 6, 5, 5, 4, 4, 3, 3, 2, 0};

// Looks only at the positions within each row's length, so flags past it have no effect: in row 2
// the length is 8, and positions 8 and 9 may stay clear. Row 13 has length 0 and counts as
// complete. In total 74 of the 140 cells must be set.
bool FlagGrid::all_set() const {
    for (int32_t r = 0; r < kFlagGridRows; ++r)
        for (int32_t p = 0; p < kFlagGridRowLengths[r] && p < kFlagGridPositions; ++p)
            if (!flags[r][p]) return false;
    return true;
}

namespace {

// SixFlagValue.
void six_flag_members(LuaClassBuilder& b) {
    static const char* const kFlagNames[6] = {"flag_1", "flag_2", "flag_3", "flag_4", "flag_5", "flag_6"};
    // The flags are adjacent bytes at the start of the value, so the loop index is added straight
    // to the array's offset: flag_6 is at offset 5.
    for (int32_t i = 0; i < 6; ++i) b.add_bool_field(kFlagNames[i], offsetof(SixFlagValue, flags) + i);
    b.add_int32_field("number", offsetof(SixFlagValue, number));
}
const LuaClassSpec kSixFlagValueClass{.name = "SixFlagValue",
                                      .bound = &g_six_flag_value_class,
                                      .alignment = 8,
                                      .size_of = lua_size_of<SixFlagValue>,
                                      .construct = lua_construct_default<SixFlagValue>,
                                      .destruct = lua_destruct<SixFlagValue>,
                                      .value_size = sizeof(SixFlagValue),
                                      .members = six_flag_members};
LUA_REGISTER_CLASS(kSixFlagValueClass);

// Name seeding: (table, blob); the blob is accepted and ignored.
int seed_names(lua_State* L) {
    auto* table = static_cast<NetStringTable*>(LuaBinding::to_native(L, &g_net_string_table_class.descriptor, 1, nullptr));
    seed_builtin_names(*table);
    return 0;
}
const LuaMethod kSeedFunctions[] = {{"seed_names", seed_names}};
// seed_names turns its first argument into a native table through this class's descriptor, which
// makes the class a prerequisite.
LuaBoundClass* const kSeedPrerequisites[] = {&g_net_string_table_class};
const LuaClassSpec kNameSeedLibrary{.name = "BuiltinNames",
                                    .bound = nullptr,
                                    .module = "BuiltinNames",
                                    .module_functions = kSeedFunctions,
                                    .prerequisites = kSeedPrerequisites};
LUA_REGISTER_CLASS(kNameSeedLibrary);

// Service text mode.
const LuaEnumValue kServiceTextModes[] = {{"Primary", 0}, {"Secondary", 1}, {"SecondaryAlt", 2}};
const LuaClassSpec kServiceTextModeEnum{.name = "ServiceTextMode",
                                        .bound = &g_service_text_mode_enum,
                                        .storage = kLuaStorageEnum,
                                        .alignment = 1,
                                        .enum_values = kServiceTextModes,
                                        .enum_default = &kServiceTextModes[0]};
LUA_REGISTER_CLASS(kServiceTextModeEnum);
int service_is_primary(lua_State* L) {
    lua_pushboolean(L, g_service_text_is_primary);
    return 1;
}
int service_set_mode(lua_State* L) {
    uint8_t mode = 0;
    // The conversion writes through an untyped pointer, so the local variable must be as wide as
    // the enumeration's storage: one byte here, where grid_cell passes an int32_t for its row.
    g_service_text_mode_enum.descriptor.to_native(L, &g_service_text_mode_enum.descriptor, 1, &mode);
    set_service_text_mode(mode);
    return 0;
}
const LuaMethod kServiceTextFunctions[] = {{"is_primary", service_is_primary}, {"set_mode", service_set_mode}};
LuaBoundClass* const kServiceTextPrerequisites[] = {&g_service_text_mode_enum};
const LuaClassSpec kServiceTextLibrary{.name = "ServiceText",
                                       .bound = nullptr,
                                       .module = "ServiceText",
                                       .module_functions = kServiceTextFunctions,
                                       .prerequisites = kServiceTextPrerequisites};
LUA_REGISTER_CLASS(kServiceTextLibrary);

// OptionalSettings.
int set_optional_bool(lua_State* L, int arg, void* field) {
    auto* v = static_cast<OptionalBool*>(field);
    // Nil or a missing argument unsets the flag, which differs from false: after nil the member
    // reads back as nil, after false it reads back as false. Other values go by Lua's truth rule,
    // by which the number 0 is true.
    if (lua_isnoneornil(L, arg)) {
        *v = OptionalBool{0, 0};
        return 0;
    }
    *v = OptionalBool{static_cast<uint8_t>(lua_toboolean(L, arg) ? 1 : 0), 1};
    return 0;
}
// Pushes one value in either case, nil when the flag is unset, so the result count is 1
// throughout.
int push_optional_bool(lua_State* L, const void* field) {
    const auto* v = static_cast<const OptionalBool*>(field);
    if (!v->present) lua_pushnil(L);
    else lua_pushboolean(L, v->value);
    return 1;
}
void optional_settings_members(LuaClassBuilder& b) {
    b.add_member("enabled", offsetof(OptionalSettings, flag), set_optional_bool, push_optional_bool);
    static const char* const kNumberNames[4] = {"first", "second", "third", "fourth"};
    // The numbers follow the flag at offset 4 and take 8 bytes each, so "first" is at 4, "second"
    // at 12, "third" at 20 and "fourth" at 28, which ends the value at 36.
    for (int32_t i = 0; i < 4; ++i)
        member_kinds::add_optional_int_b(b, static_cast<int32_t>(offsetof(OptionalSettings, numbers) + sizeof(OptionalInt32) * i),
                                         kNumberNames[i]);
}
// Overwrites the whole value, so no member depends on what the object's memory held before.
void zero_settings(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { *static_cast<OptionalSettings*>(object) = {}; }
const LuaClassSpec kOptionalSettingsClass{.name = "OptionalSettings",
                                          .bound = &g_optional_settings_class,
                                          .alignment = 4,
                                          .size_of = lua_size_of<OptionalSettings>,
                                          .construct = zero_settings,
                                          .value_size = sizeof(OptionalSettings),
                                          .members = optional_settings_members,
                                          .size_method = true};
LUA_REGISTER_CLASS(kOptionalSettingsClass);

// FlagGrid.
const LuaEnumValue kFlagGridRowValues[kFlagGridRows] = {
    {"Openers", 0},  {"TopOrder", 1}, {"MiddleOrder", 2}, {"LowerOrder", 3}, {"Tail", 4},
    {"Pace", 5},     {"Swing", 6},    {"Seam", 7},        {"OffSpin", 8},    {"LegSpin", 9},
    {"Keeping", 10}, {"Slips", 11},   {"Outfield", 12},   {"Captaincy", 13}};
// The enumeration's values are the row indices themselves, 0 to 13, and grid_cell uses them
// without a mapping. Changing a value would point its name at another row's flags and at that
// row's length in kFlagGridRowLengths.
const LuaClassSpec kFlagGridRowEnum{.name = "FlagGridRow",
                                    .bound = &g_flag_grid_row_enum,
                                    .storage = kLuaStorageEnum,
                                    .alignment = 4,
                                    .enum_values = kFlagGridRowValues,
                                    .enum_default = &kFlagGridRowValues[0]};
LUA_REGISTER_CLASS(kFlagGridRowEnum);

FlagGrid* grid_self(lua_State* L) { return lua_self<FlagGrid>(L, g_flag_grid_class); }
// Row (through the enumeration) and 1-based position, 0-based; outside the grid a script error.
void grid_cell(lua_State* L, int32_t* row, int32_t* position) {
    // Starts outside the grid, so a row that the conversion left unwritten would fail the range
    // check below.
    int32_t r = -1;
    g_flag_grid_row_enum.descriptor.to_native(L, &g_flag_grid_row_enum.descriptor, 2, &r);
    const lua_Integer p = luaL_checkinteger(L, 3);
    // FlagGrid::get and set index the array without a check, so these two tests are what keeps a
    // script inside it. A failed test raises a Lua error and doesn't return, so the outputs are
    // written just for a valid cell: position 10 passes and becomes 9, position 11 raises the
    // error.
    luaL_argcheck(L, r >= 0 && r < kFlagGridRows, 2, "row outside the grid");
    luaL_argcheck(L, p >= 1 && p <= kFlagGridPositions, 3, "position outside 1 to 10");
    *row = r;
    *position = static_cast<int32_t>(p - 1);
}
int grid_get(lua_State* L) {
    FlagGrid* g = grid_self(L);
    int32_t r, p;
    grid_cell(L, &r, &p);
    lua_pushboolean(L, FlagGrid::get(*g, r, p));
    return 1;
}
int grid_set(lua_State* L) {
    FlagGrid* g = grid_self(L);
    int32_t r, p;
    grid_cell(L, &r, &p);
    // The fourth argument goes by Lua's truth rule, so leaving it out clears the flag just as
    // false or nil does, while the number 0 sets it.
    FlagGrid::set(*g, r, p, lua_toboolean(L, 4));
    return 0;
}
int grid_all_set(lua_State* L) {
    lua_pushboolean(L, grid_self(L)->all_set());
    return 1;
}
// The number follows the 14 x 10 flag bytes, at offset 140. The flags aren't exposed as fields;
// scripts reach them through get and set.
void grid_members(LuaClassBuilder& b) { b.add_uint8_field("small_number", offsetof(FlagGrid, small_number)); }
// A new grid has its flags clear and its number 0, so all_set is false until the counted cells are
// filled.
void zero_grid(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { *static_cast<FlagGrid*>(object) = {}; }
const LuaMethod kGridMethods[] = {{"get", grid_get}, {"set", grid_set}, {"all_set", grid_all_set}};
// get and set accept their row through this enumeration's descriptor, so the grid class depends on
// it.
LuaBoundClass* const kGridPrerequisites[] = {&g_flag_grid_row_enum};
const LuaClassSpec kFlagGridClass{.name = "FlagGrid",
                                  .bound = &g_flag_grid_class,
                                  .alignment = 1,
                                  .size_of = lua_size_of<FlagGrid>,
                                  .construct = zero_grid,
                                  .value_size = sizeof(FlagGrid),
                                  .methods = kGridMethods,
                                  .members = grid_members,
                                  .prerequisites = kGridPrerequisites,
                                  .size_method = true};
LUA_REGISTER_CLASS(kFlagGridClass);

}  // namespace
