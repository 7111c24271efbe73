/*
 * Binds a fixed grid of flags to scripts and tests it for completeness. Script calls pass a row,
 * as a value of the row enumeration, and a position counted from 1; both are checked and turned
 * into array indexes before a cell is read or written. The completeness test looks just at the
 * leading positions of each row, as many as a length table gives, while reading and writing reach
 * the whole grid. The grid class names the row enumeration as its prerequisite, because its
 * methods convert their row argument through it.
 */
#include "game/ai/teams/flag_grid.h"

#include "script/binding/lua_class.h"


// The lengths add up to 74 of the 140 cells. The last row has length 0, so its flags can be set
// and read but never hold back all_set.
const int32_t kFlagGridRowLengths[kFlagGridRows] = {10, 10, 8, 8, 6, 6, 5, 5, 4, 4, 3, 3, 2, 0};

// Stops at the first clear cell that counts. In row 12 just positions 0 and 1 matter, so a clear
// flag at position 2 leaves the result true.
bool FlagGrid::all_set() const {
    for (int32_t r = 0; r < kFlagGridRows; ++r)
        for (int32_t p = 0; p < kFlagGridRowLengths[r] && p < kFlagGridPositions; ++p)
            if (!flags[r][p]) return false;
    return true;
}

namespace {

const LuaEnumValue kFlagGridRowValues[kFlagGridRows] = {
    {"Openers", 0},  {"TopOrder", 1}, {"MiddleOrder", 2}, {"LowerOrder", 3}, {"Tail", 4},
    {"Pace", 5},     {"Swing", 6},    {"Seam", 7},        {"OffSpin", 8},    {"LegSpin", 9},
    {"Keeping", 10}, {"Slips", 11},   {"Outfield", 12},   {"Captaincy", 13}};

FlagGrid* grid_self(lua_State* L) { return lua_self<FlagGrid>(L, g_flag_grid_class); }
// Row (through the enumeration) and 1-based position, 0-based; outside the grid a script error.
void grid_cell(lua_State* L, int32_t* row, int32_t* position) {
    // Starting at -1 makes the range check below fail if the conversion leaves the row unwritten.
    int32_t r = -1;
    g_flag_grid_row_enum.descriptor.to_native(L, &g_flag_grid_row_enum.descriptor, 2, &r);
    // Kept as a lua_Integer until the check has passed, so a huge number cannot wrap into the
    // range when narrowed.
    const lua_Integer p = luaL_checkinteger(L, 3);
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
    // Follows Lua truth: a missing fourth argument, nil or false clears the flag, and the number 0
    // sets it.
    FlagGrid::set(*g, r, p, lua_toboolean(L, 4));
    return 0;
}
int grid_all_set(lua_State* L) {
    lua_pushboolean(L, grid_self(L)->all_set());
    return 1;
}
void grid_members(LuaClassBuilder& b) { b.field("small_number", &FlagGrid::small_number); }
void zero_grid(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { *static_cast<FlagGrid*>(object) = {}; }
const LuaMethod kGridMethods[] = {{"get", grid_get}, {"set", grid_set}, {"all_set", grid_all_set}};
LuaBoundClass* const kGridPrerequisites[] = {&g_flag_grid_row_enum};

}  // namespace

// Constant-initialised, so code that runs during static initialisation can already use both specs.
constinit const LuaClassSpec kFlagGridRowSpec{.name = "FlagGridRow",
                                              .bound = &g_flag_grid_row_enum,
                                              .storage = kLuaStorageEnum,
                                              .alignment = 4,
                                              .enum_values = kFlagGridRowValues,
                                              .enum_default = &kFlagGridRowValues[0]};
constinit const LuaClassSpec kFlagGridSpec{.name = "FlagGrid",
                                           .bound = &g_flag_grid_class,
                                           .alignment = 1,
                                           .size_of = lua_size_of<FlagGrid>,
                                           .construct = zero_grid,
                                           .value_size = sizeof(FlagGrid),
                                           .methods = kGridMethods,
                                           .members = grid_members,
                                           .prerequisites = kGridPrerequisites,
                                           .size_method = true};
