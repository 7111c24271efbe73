// Script classes of the span tile and the span tile grid.
#include <cstddef>

#include "ui/controls/ui_span_tile_grid.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_state.h"
#include "ui/controls/vec2_array.h"

// Exposes tiles and their grid to Lua: each bound function turns stack index 1 into a native
// pointer through tile_self or grid_self, reads its other arguments and forwards to the native
// object. Scripts count selected cells and list positions from one while the native side counts
// from zero, so the shift is made at this boundary. The new-tile handler is shared state: the
// on_new_tile setter keeps it together with the Lua main thread it came from, and the getter and
// announce_tiles use it only under that same main thread.
LuaBoundClass g_ui_span_tile_class;
LuaBoundClass g_ui_span_tile_grid_class;
LuaBoundClass g_ui_tile_grid_mode_enum;

namespace {


// --- UiSpanTile
UiSpanTile* tile_self(lua_State* L) {
    auto* t = static_cast<UiSpanTile*>(LuaBinding::to_native(L, &g_ui_span_tile_class.descriptor, 1, nullptr));
    // luaL_argerror does not return, so callers get a non-null pointer and need no check of their
    // own.
    if (!t) luaL_argerror(L, 1, "UiTile expected");
    return t;
}

int tile_set_cell(lua_State* L) {
    UiSpanTile* t = tile_self(L);
    // Positions and spans within the grid's lattice (a cell past it is no cell of the grid).
    constexpr int32_t kLattice = kUiSpanGridLattice;
    // One-based input: 1 - 65536 to 65536 becomes -65536 to 65535 once shifted below. The largest
    // row end is then 65535 + 65536 = 131071, far inside int32. All four numbers are read before
    // the tile is written, so an argument error leaves the old cell and spans intact.
    const int32_t row = lua_check_int32(L, 2, 1 - kLattice, kLattice), column = lua_check_int32(L, 3, 1 - kLattice, kLattice);
    const int32_t rs = lua_check_int32(L, 4, -kLattice, kLattice), cs = lua_check_int32(L, 5, -kLattice, kLattice);
    // Only the position is shifted; spans are counts. Script row 1 with row span 2 is stored as
    // row 0, span 2, and covers() then accepts native rows 0 and 1. A span of zero or less covers
    // nothing.
    t->row = row - 1;
    t->column = column - 1;
    t->row_span = rs;
    t->column_span = cs;
    return 0;
}

int tile_touch(lua_State* L) {
    // Called only for its check of argument 1; the tile is neither read nor changed.
    tile_self(L);
    return 0;
}

int tile_add_tag(lua_State* L) {
    UiSpanTile* t = tile_self(L);
    // The text remains on the Lua stack as argument 2 for the whole call, which keeps the pointer
    // valid while add_tag reads it.
    t->add_tag(luaL_checkstring(L, 2));
    return 0;
}

constexpr LuaMethod kTileMethods[] = {{"set_cell", tile_set_cell}, {"touch", tile_touch}, {"add_tag", tile_add_tag}};

void tile_members(LuaClassBuilder& b) {
    // Position and spans are read-only here, so scripts change them through set_cell, which
    // enforces the lattice range that covers() relies on for its sums.
    b.field("label", &UiSpanTile::label)
        .field_readonly("row", &UiSpanTile::row)
        .field_readonly("column", &UiSpanTile::column)
        .field_readonly("row_span", &UiSpanTile::row_span)
        .field_readonly("column_span", &UiSpanTile::column_span)
        .add_bool_field("navigable", offsetof(UiSpanTile, navigable))
        .add_bool_field("blocked", offsetof(UiSpanTile, blocked))
        .add_bool_field("user_flag_a", offsetof(UiSpanTile, user_flag_a))
        .add_bool_field("alternate_frame", offsetof(UiSpanTile, alternate_frame))
        .add_bool_field("inner_frame", offsetof(UiSpanTile, inner_frame))
        .add_bool_field("visible", offsetof(UiSpanTile, visible))
        .add_bool_field("filled", offsetof(UiSpanTile, filled))
        .add_bool_field("user_flag_b", offsetof(UiSpanTile, user_flag_b))
        .add_bool_field("user_flag_c", offsetof(UiSpanTile, user_flag_c))
        .add_bool_field("show_badge", offsetof(UiSpanTile, show_badge))
        .add_bool_field("always_selected", offsetof(UiSpanTile, always_selected));
}

// Builds a tile in storage the binding provides. The default initialiser leaves the label null, so
// the empty name is put there with a reference of its own, which release_names can later give
// back. The owner stays null, as such a tile belongs to no grid.
void construct_tile(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* t = new (object) UiSpanTile{};
    t->label = name_add_ref(g_empty_name);
}

// UiSpanTile declares no destructor, so this call is what gives back the label and tag references
// of a script-made tile. The memory itself is left to the binding.
void destruct_tile(LuaClassDescriptor*, void* object) { static_cast<UiSpanTile*>(object)->release_names(); }

// Scripts know a tile as UiTile; UiSpanTile, the name it was first registered under, stays as a
// second name. The grid keeps UiSpanTileGrid: UiTileGrid is the paged image grid's class.
const LuaClassSpec kTileSpec{.name = "UiTile",
                             .bound = &g_ui_span_tile_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<UiSpanTile>,
                             .construct = construct_tile,
                             .destruct = destruct_tile,
                             .methods = kTileMethods,
                             .members = tile_members};
LUA_REGISTER_CLASS(kTileSpec);
// Both specs point at the same bound class, so tile_self checks against one descriptor whichever
// name a script uses.
const LuaClassSpec kTileAlias{.name = "UiSpanTile", .bound = &g_ui_span_tile_class, .shared = true};
LUA_REGISTER_CLASS(kTileAlias);

// The grid's one-value enumeration.
constexpr LuaEnumValue kGridModeValues[] = {{"Default", 0}};
// The default is taken by position, so a value placed ahead of Default in the array would become
// the default.
const LuaClassSpec kGridModeSpec{.name = "UiSpanTileGridMode",
                                 .bound = &g_ui_tile_grid_mode_enum,
                                 .storage = kLuaStorageEnum,
                                 .alignment = 4,
                                 .enum_values = kGridModeValues,
                                 .enum_default = &kGridModeValues[0]};
LUA_REGISTER_CLASS(kGridModeSpec);

// --- UiSpanTileGrid
UiSpanTileGrid* grid_self(lua_State* L) {
    auto* g = static_cast<UiSpanTileGrid*>(LuaBinding::to_native(L, &g_ui_span_tile_grid_class.descriptor, 1, nullptr));
    if (!g) luaL_argerror(L, 1, "UiSpanTileGrid expected");
    return g;
}

// A tile is handed out as one value, which reads as destroyed once the grid clears the tile.
int push_tile(lua_State* L, UiSpanTile* t) { return LuaBinding::push_handed_out(L, g_ui_span_tile_class, t); }

int grid_get_selection(lua_State* L) {
    const UiSpanTileGrid* g = grid_self(L);
    // With nothing selected the stored -1, -1 reads as 0, 0 in scripts; native cell (2, 3) reads
    // as 3, 4.
    lua_pushinteger(L, g->selected_row + 1);
    lua_pushinteger(L, g->selected_column + 1);
    return 2;
}

int grid_select(lua_State* L) {
    UiSpanTileGrid* g = grid_self(L);
    const int32_t r = lua_check_position(L, 2), c = lua_check_position(L, 3);
    // An omitted fourth argument reads as false, so selection is unforced unless the script asks
    // for it.
    lua_pushboolean(L, g->select(r, c, lua_toboolean(L, 4) != 0));
    return 1;
}

int grid_tile_at(lua_State* L) {
    UiSpanTileGrid* g = grid_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The index is the place in the tile list, not a cell. It is tested at full lua_Integer width
    // before use: with three tiles, 1 gives tiles[0], 3 gives tiles[2], and 0 or 4 passes null to
    // push_tile.
    return push_tile(L, i >= 1 && i <= g->tile_count ? &g->tiles[i - 1] : nullptr);
}

// The handler runs inside add_tile, before the new tile is returned, so the calling script can
// place the tile only after the handler has seen it. A full list makes add_tile return null, which
// goes on to push_tile.
int grid_add_tile(lua_State* L) { return push_tile(L, grid_self(L)->add_tile(L)); }
// Back tiles live in their own list, which tile_at and announce_tiles do not walk.
int grid_add_back_tile(lua_State* L) { return push_tile(L, grid_self(L)->add_back_tile()); }

int grid_clear_back_tiles(lua_State* L) {
    grid_self(L)->clear_back_tiles();
    return 0;
}

int grid_move(lua_State* L) {
    UiSpanTileGrid* g = grid_self(L);
    // Arguments 2 to 7 are left, right, up, down, horizontal wrap and vertical wrap; omitted ones
    // count as false.
    lua_pushboolean(L, g->move(lua_toboolean(L, 2), lua_toboolean(L, 3), lua_toboolean(L, 4), lua_toboolean(L, 5),
                               lua_toboolean(L, 6), lua_toboolean(L, 7)));
    return 1;
}

int grid_selected_tile(lua_State* L) {
    UiSpanTileGrid* g = grid_self(L);
    // The grid remembers a cell rather than a tile, so the answer follows the layout: once
    // set_cell moves a tile, the same selection may give a different result.
    return push_tile(L, g->find_tile(g->selected_row, g->selected_column));
}

int grid_ensure_selection(lua_State* L) {
    grid_self(L)->ensure_selection();
    return 0;
}

int grid_noop(lua_State* L) {
    grid_self(L);
    return 0;
}

int grid_enter_from(lua_State* L) {
    UiSpanTileGrid* g = grid_self(L);
    const UiSpanTileGrid* other = lua_optional_native<UiSpanTileGrid>(L, g_ui_span_tile_grid_class, 2);
    g->enter_from(other, lua_toboolean(L, 3) != 0, lua_toboolean(L, 4) != 0);
    return 0;
}

int grid_row_count(lua_State* L) {
    lua_pushinteger(L, grid_self(L)->rows());
    return 1;
}

int grid_column_count(lua_State* L) {
    lua_pushinteger(L, grid_self(L)->columns());
    return 1;
}

int grid_announce_tiles(lua_State* L) {
    UiSpanTileGrid* g = grid_self(L);
    // The handler belongs to one Lua state, so a call from a different state, or with no handler
    // set, announces nothing.
    if (g->on_new_tile < 0 || g->handler_state != ScriptState::main_thread(L)) return 0;
    for (int32_t i = 0; i < g->tile_count; ++i) {
        // The handler is fetched again for every tile because the previous call may have replaced
        // or removed it. The loop also rereads tile_count, so it follows a list that changes
        // during a call.
        if (g->on_new_tile < 0 || !g->push_callback(L, &g->on_new_tile)) return 0;
        // The setter makes no type check of its own, so a kept value that is not a function is
        // reported here, before it is called.
        if (!lua_isfunction(L, -1)) return luaL_error(L, "on_new_tile: function expected");
        push_tile(L, &g->tiles[i]);
        // An error in the handler passes straight to the calling script and leaves the remaining
        // tiles unannounced. The call consumes both function and tile and keeps no results, so the
        // stack is level for the next turn.
        lua_call(L, 1, 0);
    }
    return 0;
}

int grid_get_column_width(lua_State* L) {
    lua_pushnumber(L, grid_self(L)->column_width);
    return 1;
}

int grid_set_column_width(lua_State* L) {
    UiSpanTileGrid* g = grid_self(L);
    // Width and row height are properties rather than plain fields so that a write can also
    // invalidate the grid. The number is checked first, so a bad argument changes nothing.
    g->column_width = static_cast<float>(luaL_checknumber(L, 2));
    g->invalidate();
    return 0;
}

int grid_get_row_height(lua_State* L) {
    lua_pushnumber(L, grid_self(L)->row_height);
    return 1;
}

int grid_set_row_height(lua_State* L) {
    UiSpanTileGrid* g = grid_self(L);
    g->row_height = static_cast<float>(luaL_checknumber(L, 2));
    g->invalidate();
    return 0;
}

int grid_get_on_new_tile(lua_State* L) {
    UiSpanTileGrid* g = grid_self(L);
    // push_callback comes last in the test, so it runs only for a handler of this state. Either it
    // leaves the handler on the stack or nil is pushed instead, which keeps the single result
    // valid.
    if (g->on_new_tile < 0 || g->handler_state != ScriptState::main_thread(L) || !g->push_callback(L, &g->on_new_tile))
        lua_pushnil(L);
    return 1;
}

int grid_set_on_new_tile(lua_State* L) {
    UiSpanTileGrid* g = grid_self(L);
    // The handler lies in the grid's script value's own table (UiNode::keep_callback).
    g->release_handler();
    // Index 0 stands for an absent value. When nothing is kept, the function returns before
    // marking a handler as present.
    if (!g->keep_callback(L, 1, &g->on_new_tile, lua_isnone(L, 2) ? 0 : 2)) return 0;
    // A presence mark, not a registry reference: the handler itself is in the script value's
    // table.
    g->on_new_tile = 1;
    // The main thread is stored instead of L, so a handler set inside a coroutine is still
    // recognised when another coroutine of the same state uses it.
    g->handler_state = ScriptState::main_thread(L);
    return 0;
}

constexpr LuaMethod kGridMethods[] = {{"get_selection", grid_get_selection},
                                      {"select", grid_select},
                                      {"tile_at", grid_tile_at},
                                      {"add_tile", grid_add_tile},
                                      {"add_back_tile", grid_add_back_tile},
                                      {"clear_back_tiles", grid_clear_back_tiles},
                                      {"move", grid_move},
                                      {"selected_tile", grid_selected_tile},
                                      {"ensure_selection", grid_ensure_selection},
                                      {"noop", grid_noop},
                                      {"enter_from", grid_enter_from},
                                      {"row_count", grid_row_count},
                                      {"column_count", grid_column_count},
                                      {"announce_tiles", grid_announce_tiles}};
constexpr LuaProperty kGridProperties[] = {{"column_width", grid_get_column_width, grid_set_column_width},
                                           {"row_height", grid_get_row_height, grid_set_row_height},
                                           {"on_new_tile", grid_get_on_new_tile, grid_set_on_new_tile}};

void grid_members(LuaClassBuilder& b) {
    // The flag offsets count from the start of the whole grid object, its UiNode part included.
    b.field("column_gap", &UiSpanTileGrid::column_gap)
        .add_bool_field("flag_a", offsetof(UiSpanTileGrid, flag_a))
        .field("value_a", &UiSpanTileGrid::value_a)
        .field("value_b", &UiSpanTileGrid::value_b)
        .add_bool_field("highlight_all", offsetof(UiSpanTileGrid, highlight_all))
        .add_bool_field("repeat_selected", offsetof(UiSpanTileGrid, repeat_selected))
        .add_bool_field("flag_b", offsetof(UiSpanTileGrid, flag_b))
        .field("min_rows", &UiSpanTileGrid::min_rows)
        .field("min_columns", &UiSpanTileGrid::min_columns);
}

// push_tile hands out values of the tile class, so that class must be set up before the grid's
// methods can return tiles.
LuaBoundClass* const kGridPrerequisites[] = {&g_ui_tile_grid_mode_enum, &g_vec2_array_class, &g_vec2_array_pair_class,
                                             &g_ui_span_tile_class};

// The one constructor argument is the environment taken by the grid's explicit constructor. Grids
// are held by framework reference, unlike tiles, which are stored as objects and need a destruct
// entry.
const LuaClassSpec kGridSpec{.name = "UiSpanTileGrid",
                             .bound = &g_ui_span_tile_grid_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<UiSpanTileGrid>,
                             .bound_part_offset = lua_bound_part_offset<UiSpanTileGrid>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiSpanTileGrid>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiSpanTileGrid>,
                             .methods = kGridMethods,
                             .properties = kGridProperties,
                             .members = grid_members,
                             .prerequisites = kGridPrerequisites};
LUA_REGISTER_CLASS(kGridSpec);

}  // namespace
