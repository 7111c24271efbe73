// The grid view's script class, its opening keyframes and its animate-mode enumeration. Rows,
// columns and item indices are 1-based for scripts.
#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_grid_view.h"
#include "ui/widgets/ui_item_list.h"

// Makes the grid usable from Lua through a method table, two properties, a list of members and the
// class specs that are registered below. A bound method takes the grid from stack slot 1 through
// grid_self, reads its other arguments, calls the native method and pushes the result. Rows and
// columns are lowered by one on the way in and raised by one on the way out, so the native code
// stays zero-based. The grid's spec names the item, keyframes, animate-mode and easing classes as
// prerequisites, since its methods and members convert through them.
LuaBoundClass g_ui_grid_view_class;
LuaBoundClass g_ui_grid_keyframes_class;
LuaBoundClass g_ui_grid_animate_mode_enum;
extern LuaBoundClass g_ui_easing_class;

namespace {

UiGridView* grid_self(lua_State* L) {
    auto* g = static_cast<UiGridView*>(LuaBinding::to_native(L, &g_ui_grid_view_class.descriptor, 1, nullptr));
    // luaL_argerror leaves by a Lua error and does not return, so callers use the grid without a
    // null check.
    if (!g) luaL_argerror(L, 1, "UiGridView expected");
    return g;
}

// Returns what the push returns, which the callers pass to Lua as their number of results. cell
// may be null, as with a full grid or an index outside the slots.
int push_cell(lua_State* L, UiGridItem* cell) {
    return g_ui_grid_item_class.descriptor.push(L, &g_ui_grid_item_class.descriptor, cell);
}

int32_t int_arg(lua_State* L, int arg) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    // Clamped, not cut down: where lua_Integer has 64 bits, a plain cast would turn 4294967297
    // into 1 and name a real item.
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// A 1-based script coordinate as a 0-based one (0 and below stay outside the lattice).
int32_t unit_arg(lua_State* L, int arg) {
    const int32_t v = int_arg(L, arg);
    // Subtracting 1 from INT32_MIN would overflow, which is undefined for signed integers. The
    // value is outside the lattice anyway, so it is passed on as it is.
    return v == INT32_MIN ? v : v - 1;
}

int grid_get_cursor(lua_State* L) {
    UiGridView* g = grid_self(L);
    // Without a cursor both fields are -1, so the script gets 0, 0, which is no valid position. A
    // cursor on row 2, column 0 comes out as 3, 1.
    lua_pushinteger(L, g->cursor_row + 1);
    lua_pushinteger(L, g->cursor_column + 1);
    return 2;
}

int grid_select(lua_State* L) {
    UiGridView* g = grid_self(L);
    const int32_t row = unit_arg(L, 2), column = unit_arg(L, 3);
    // A missing fourth argument reads as false, so force has to be asked for. The result is false
    // for an empty position and for an unforced move within the same cell.
    lua_pushboolean(L, g->select(row, column, lua_toboolean(L, 4) != 0));
    return 1;
}

int grid_item(lua_State* L) {
    UiGridView* g = grid_self(L);
    const int32_t index = int_arg(L, 2);
    // The test comes before the subtraction, so the smallest integer is not lowered any further.
    // Index 1 is slot 0; 0, negative and too large indices end as a null cell.
    return push_cell(L, index >= 1 ? g->item_at(index - 1) : nullptr);
}

int grid_animate(lua_State* L) {
    UiGridView* g = grid_self(L);
    auto* keys = static_cast<UiGridKeyframes*>(LuaBinding::to_native(L, &g_ui_grid_keyframes_class.descriptor, 2, nullptr));
    if (!keys) return luaL_argerror(L, 2, "UiGridKeyframes expected");
    // The keys stay owned by the script's object: animate copies both lists into steps of its own
    // before it builds the tweens.
    g->animate(*keys);
    return 0;
}

// set_pan_image(env, name, width, height, draw_value, speed): without a resource service in the
// environment the grid keeps the numbers and no image.
int grid_set_pan_image(lua_State* L) {
    UiGridView* g = grid_self(L);
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, 2, nullptr));
    if (!env) return luaL_argerror(L, 2, "ServiceEnvironment expected");
    const char* name = luaL_checkstring(L, 3);
    const auto w = static_cast<float>(luaL_checknumber(L, 4)), h = static_cast<float>(luaL_checknumber(L, 5));
    const auto draw_value = static_cast<float>(luaL_checknumber(L, 6)), speed = static_cast<float>(luaL_checknumber(L, 7));
    // All arguments are checked before the handle is acquired. A failed check leaves by a Lua
    // error, and a handle acquired earlier would then miss its release below.
    auto* service = static_cast<NamedResourceService*>(env->find(kEnvTextureService));
    NamedResourceHandle* handle = service ? service->acquire(name) : nullptr;
    g->set_pan_image(handle, w, h, draw_value, speed);
    // The grid has taken its own reference by now, so this gives back only the one acquired here.
    named_resource_release(handle);
    return 0;
}

// Passing L on makes an error in the item-added callback reach the calling script; without a state
// the call would run protected.
int grid_add_item(lua_State* L) { return push_cell(L, grid_self(L)->add_item(L)); }

int grid_move_cursor(lua_State* L) {
    UiGridView* g = grid_self(L);
    bool f[6];
    // Slots 2 to 7 are left, right, up, down, wrap columns and wrap rows, in the order of the
    // native parameters. Missing ones read as false, so a single true steps left without wrapping.
    for (int i = 0; i < 6; ++i) f[i] = lua_toboolean(L, i + 2) != 0;
    lua_pushboolean(L, g->move_cursor(f[0], f[1], f[2], f[3], f[4], f[5]));
    return 1;
}

int grid_cycle_option(lua_State* L) {
    UiGridView* g = grid_self(L);
    // Slot 2 is previous and slot 3 next; with both true previous wins. The result tells whether
    // the page index changed.
    lua_pushboolean(L, g->cycle_option(lua_toboolean(L, 2) != 0, lua_toboolean(L, 3) != 0));
    return 1;
}

int grid_current_item(lua_State* L) { return push_cell(L, grid_self(L)->cursor_cell()); }

int grid_current_option(lua_State* L) {
    // The page index goes out as stored, counted from 0, unlike rows and columns. The first page
    // and a missing cursor cell both give 0.
    lua_pushinteger(L, grid_self(L)->current_option());
    return 1;
}

// One wrapper serves the methods without arguments and results. The method is a template argument
// because a plain Lua function pointer has no room to carry which one to call.
template <void (UiGridView::*Op)()>
int grid_call(lua_State* L) {
    (grid_self(L)->*Op)();
    return 0;
}

int grid_enter_from(lua_State* L) {
    UiGridView* g = grid_self(L);
    UiGridView* other = nullptr;
    // Nil or a missing argument means there is no grid to leave, and entry then starts at the
    // first row. A value of another type is an error and is not taken for none.
    if (!lua_isnoneornil(L, 2)) {
        other = static_cast<UiGridView*>(LuaBinding::to_native(L, &g_ui_grid_view_class.descriptor, 2, nullptr));
        if (!other) return luaL_argerror(L, 2, "UiGridView expected");
    }
    g->enter_from(other, lua_toboolean(L, 3) != 0, lua_toboolean(L, 4) != 0);
    return 0;
}

int grid_set_items_text_wrapped(lua_State* L) {
    grid_self(L)->set_items_text_wrapped(lua_toboolean(L, 2) != 0);
    return 0;
}

int grid_row_count(lua_State* L) {
    // No shift is needed here: the zero-based end of the last cell equals its last row counted
    // from 1. A cell at row 0 with span 2 gives 2, and row 2 is the last one a script can select.
    lua_pushinteger(L, grid_self(L)->row_count());
    return 1;
}

int grid_column_count(lua_State* L) {
    lua_pushinteger(L, grid_self(L)->column_count());
    return 1;
}

int grid_refresh_items(lua_State* L) {
    // With L passed on, an error in the callback is raised at once and the cells after it are not
    // visited.
    grid_self(L)->refresh_items(L);
    return 0;
}

// The strings are the names scripts call, so renaming one breaks scripts while renaming the
// function beside it does not.
constexpr LuaMethod kGridMethods[] = {{"get_cursor", grid_get_cursor},
                                      {"select", grid_select},
                                      {"item", grid_item},
                                      {"animate", grid_animate},
                                      {"set_pan_image", grid_set_pan_image},
                                      {"add_item", grid_add_item},
                                      {"move_cursor", grid_move_cursor},
                                      {"cycle_option", grid_cycle_option},
                                      {"current_item", grid_current_item},
                                      {"current_option", grid_current_option},
                                      {"ensure_cursor", grid_call<&UiGridView::ensure_cursor>},
                                      {"clear_cursor", grid_call<&UiGridView::clear_cursor>},
                                      {"reselect", grid_call<&UiGridView::reselect>},
                                      {"enter_from", grid_enter_from},
                                      {"set_items_text_wrapped", grid_set_items_text_wrapped},
                                      {"start_pan", grid_call<&UiGridView::start_pan>},
                                      {"row_count", grid_row_count},
                                      {"column_count", grid_column_count},
                                      {"refresh_items", grid_refresh_items}};

// The unit size redraws at once; every other member write only stores.
template <float UiGridView::*Field>
int grid_get_float(lua_State* L) {
    lua_pushnumber(L, grid_self(L)->*Field);
    return 1;
}
template <float UiGridView::*Field>
int grid_set_float(lua_State* L) {
    UiGridView* g = grid_self(L);
    // luaL_checknumber raises before the store, so a value that is not a number leaves the old
    // size in place. Zero and negative sizes are accepted; on_pointer has its own test for them.
    g->*Field = static_cast<float>(luaL_checknumber(L, 2));
    g->invalidate();
    return 0;
}
// These two are properties and not plain fields because their setter has to call invalidate,
// without which a cached draw list would go on showing the old size.
constexpr LuaProperty kGridProperties[] = {
    {"cell_width", grid_get_float<&UiGridView::cell_width>, grid_set_float<&UiGridView::cell_width>},
    {"cell_height", grid_get_float<&UiGridView::cell_height>, grid_set_float<&UiGridView::cell_height>}};

void grid_members(LuaClassBuilder& b) {
    // The field calls take member pointers, but the bool calls take bare byte offsets, so the
    // compiler cannot check what lies there. An offset must lead to a single byte flag, or for the
    // optional ones to a {value, has-value} pair.
    b.field("spacing", &UiGridView::spacing)
        .field("text_param_1", &UiGridView::text_param_1)
        .field("text_param_2", &UiGridView::text_param_2)
        .field("text_param_3", &UiGridView::text_param_3)
        .field("extra_1", &UiGridView::extra_1)
        .field("pulse_time", &UiGridView::pulse_time)
        .field("extra_2", &UiGridView::extra_2)
        .field("pulse_duration", &UiGridView::pulse_duration)
        .add_bool_field("item_flag_1", offsetof(UiGridView, item_flag_1))
        .add_bool_field("item_flag_2", offsetof(UiGridView, item_flag_2))
        .add_bool_field("item_flag_3", offsetof(UiGridView, item_flag_3))
        .add_bool_field("item_flag_4", offsetof(UiGridView, item_flag_4))
        .add_bool_field("item_flag_5", offsetof(UiGridView, item_flag_5))
        .add_bool_field("extra_flag_1", offsetof(UiGridView, extra_flag_1))
        .add_bool_field("extra_flag_2", offsetof(UiGridView, extra_flag_2))
        .add_optional_bool_field("new_item_text_flag", offsetof(UiGridView, new_item_text_flag))
        .add_optional_bool_field("new_item_text_flag_b", offsetof(UiGridView, new_item_text_flag_b))
        .field("frame_margin", &UiGridView::frame_margin)
        .field("title_offset_y", &UiGridView::title_offset_y)
        .add_bool_field("all_selected", offsetof(UiGridView, all_selected))
        .field("tag", &UiGridView::tag)
        .field("fade_in_duration", &UiGridView::fade_in_duration)
        .field("fade_in_delay", &UiGridView::fade_in_delay)
        .add_member("animate_mode", &UiGridView::animate_mode,
                    ui_set_enum_byte_member<g_ui_grid_animate_mode_enum, 0>,
                    ui_push_enum_byte_member<g_ui_grid_animate_mode_enum>)
        .add_member("fade_in_easing", &UiGridView::fade_in_easing, ui_set_enum_byte_member<g_ui_easing_class, 0>,
                    ui_push_enum_byte_member<g_ui_easing_class>)
        .field("extra_4", &UiGridView::extra_4)
        .add_member("on_item_added", &UiGridView::on_item_added, ui_set_callback_member, ui_push_callback_member);
}

// Only the value 0 has a name. A new grid holds 1, so a script has to assign enabled before
// animate does anything.
constexpr LuaEnumValue kAnimateModes[] = {{"enabled", kGridAnimateEnabled}};
// The named initialisers must follow the order in which LuaClassSpec declares its fields, as C++
// requires, so a new entry cannot go just anywhere.
const LuaClassSpec kAnimateModeSpec{.name = "UiGridAnimateMode",
                                    .bound = &g_ui_grid_animate_mode_enum,
                                    .storage = kLuaStorageEnum,
                                    .alignment = 1,
                                    .enum_values = kAnimateModes,
                                    .enum_default = &kAnimateModes[0]};
LUA_REGISTER_CLASS(kAnimateModeSpec);

// Both lists lie by value inside the keyframes object and are registered by their offsets in it.
void keyframes_members(LuaClassBuilder& b) {
    add_value_field_d(b, offsetof(UiGridKeyframes, width_keys), "width_keys");
    add_value_field_d(b, offsetof(UiGridKeyframes, height_keys), "height_keys");
}
// Both members are Vec2Array values, so their class is named as a prerequisite of this one.
LuaBoundClass* const kKeyframesPrerequisites[] = {&g_vec2_array_class};
// Size, construction and destruction come from the C++ type, so a field added to the struct needs
// only its own entry in keyframes_members to be seen by scripts.
const LuaClassSpec kKeyframesSpec{.name = "UiGridKeyframes",
                                  .bound = &g_ui_grid_keyframes_class,
                                  .alignment = 8,
                                  .size_of = lua_size_of<UiGridKeyframes>,
                                  .construct = lua_construct_default<UiGridKeyframes>,
                                  .destruct = lua_destruct<UiGridKeyframes>,
                                  .members = keyframes_members,
                                  .prerequisites = kKeyframesPrerequisites};
LUA_REGISTER_CLASS(kKeyframesSpec);

// The item class is needed for the cells handed to scripts, the keyframes class for animate, and
// the two enumerations for the animate_mode and fade_in_easing members. The node class is not
// listed here, as the spec names it as the base.
LuaBoundClass* const kGridPrerequisites[] = {&g_ui_grid_item_class, &g_ui_grid_keyframes_class,
                                             &g_ui_grid_animate_mode_enum, &g_ui_easing_class};

// A script's grid is built from one constructor argument, the environment. With the node class as
// base, the tables here list only what the grid adds.
const LuaClassSpec kGridViewSpec{.name = "UiGridView",
                                 .bound = &g_ui_grid_view_class,
                                 .base = &g_ui_node_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 16,
                                 .size_of = lua_size_of<UiGridView>,
                                 .bound_part_offset = lua_bound_part_offset<UiGridView>(),
                                 .push = ui_node_push_callback,
                                 .construct = ui_construct_from_environment<UiGridView>,
                                 .ctor_arg_count = 1,
                                 .identity = LuaTypeIdentity::kFromInstance,
                                 .read_identity = ui_class_identity<UiGridView>,
                                 .methods = kGridMethods,
                                 .properties = kGridProperties,
                                 .members = grid_members,
                                 .prerequisites = kGridPrerequisites};
LUA_REGISTER_CLASS(kGridViewSpec);

}  // namespace
