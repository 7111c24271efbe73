// The FieldGrid script class: scripts create their own grids, fill, paint and sample them, rebuild
// the pyramid, turn them, draw them into pixel textures, and read and write the base level as grid
// files; the free function colour_map turns a drawn texture into a heat map. The userdata holds
// the grid's address; the grid itself (header and cells) lives in one engine-heap block sized from
// the constructor's arguments. Start-up also enters the class's pair class (two grids side by
// side, as the match AI keeps one per side).
#include <cstdint>

#include "game/types/fieldgrid/field_grid.h"
#include "platform/services/service_registry.h"
#include "render/pixel_texture_script.h"
#include "script/binding/heap.h"
#include "script/binding/stack_helpers.h"
#include "script/binding/value_classes.h"
#include "vector/value_pair.h"

LuaBoundClass g_field_grid_class;

namespace {

struct FieldGridHolder {
    FieldGrid* grid;
};

FieldGrid* self_grid(lua_State* L) {
    auto* h = lua_self<FieldGridHolder>(L, g_field_grid_class);
    if (!h->grid) luaL_error(L, "FieldGrid: the grid has no cells");
    return h->grid;
}

const Float2ValueA& vec2_arg(lua_State* L, int arg) {
    return *static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
}

lua_Integer integer_arg(lua_State* L, int arg) {
    const lua_Number v = luaL_checknumber(L, arg);
    if (!(v >= -2147483648.0 && v <= 2147483647.0) || v != static_cast<lua_Number>(static_cast<lua_Integer>(v)))
        luaL_argerror(L, arg, "integer expected");
    return static_cast<lua_Integer>(v);
}

void construct_grid(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* holder = static_cast<FieldGridHolder*>(object);
    holder->grid = nullptr;
    const lua_Integer w = integer_arg(L, first), h = integer_arg(L, first + 1);
    const lua_Integer n = integer_arg(L, first + 2);
    if (w <= 0 || h <= 0) luaL_error(L, "FieldGrid: width and height must be positive");
    if (w * h > field_grid::kMaxScriptCells) luaL_error(L, "FieldGrid: %d x %d cells is too large", int(w), int(h));
    if (n < 0 || n > 30 || (w >> n) == 0 || (h >> n) == 0)
        luaL_error(L, "FieldGrid: %d levels do not fit a %d x %d base", int(n), int(w), int(h));
    const size_t size = FieldGrid::record_size(int32_t(w), int32_t(h), int32_t(n));
    void* memory = engine_heap().allocate(size, 16);
    if (!memory) luaL_error(L, "FieldGrid: cannot allocate %d bytes", int(size));
    holder->grid = FieldGrid::init(memory, int32_t(w), int32_t(h), int32_t(n));
}

void destruct_grid(LuaClassDescriptor*, void* object) {
    auto* holder = static_cast<FieldGridHolder*>(object);
    if (holder->grid) engine_heap().free(holder->grid);
    holder->grid = nullptr;
}

const ServiceRegistry* services_arg(lua_State* L, int arg) {
    return static_cast<const ServiceRegistry*>(
        LuaBinding::to_native(L, &g_service_registry_class.descriptor, arg, nullptr));
}

int grid_load(lua_State* L) {
    FieldGrid* g = self_grid(L);
    lua_pushboolean(L, field_grid::load(*g, services_arg(L, 2), lua_check_file_name(L, 3)));
    return 1;
}
int grid_save(lua_State* L) {
    FieldGrid* g = self_grid(L);
    lua_pushboolean(L, field_grid::save(*g, services_arg(L, 2), lua_check_file_name(L, 3)));
    return 1;
}
int grid_fill_ramp(lua_State* L) {
    self_grid(L)->fill_ramp(lua_toboolean(L, 2));
    return 0;
}
int grid_clear(lua_State* L) {
    self_grid(L)->clear();
    return 0;
}
int grid_fill(lua_State* L) {
    FieldGrid* g = self_grid(L);
    g->fill(lua_check_int32(L, 2));
    return 0;
}
int grid_sample(lua_State* L) {
    FieldGrid* g = self_grid(L);
    const Float2ValueA& p = vec2_arg(L, 2);
    lua_pushnumber(L, g->sample(p.x, p.y));
    return 1;
}
int grid_set_cell(lua_State* L) {
    FieldGrid* g = self_grid(L);
    g->set_cell(int32_t(luaL_checkinteger(L, 2)), int32_t(luaL_checkinteger(L, 3)), float(luaL_checknumber(L, 4)));
    return 0;
}
int grid_paint_disc(lua_State* L) {
    FieldGrid* g = self_grid(L);
    const Float2ValueA& c = vec2_arg(L, 2);
    g->paint_disc(c.x, c.y, float(luaL_checknumber(L, 3)), float(luaL_checknumber(L, 4)));
    return 0;
}
int grid_build_pyramid(lua_State* L) {
    self_grid(L)->build_minmax_pyramid();
    return 0;
}
int grid_rotate_half_turn(lua_State* L) {
    self_grid(L)->rotate_half_turn();
    return 0;
}
// Draws a level of the grid into a texture of at least the base's size, row 0 at the bottom. A
// texture without pixels, one smaller than the base or a level outside 0 .. levels is a script
// error; a texture that refuses the change (one already open) is left as it is.
void draw_into(lua_State* L, FieldGrid* g, int texture_arg, lua_Integer level, bool use_min, float scale, bool clear,
               bool toward) {
    PixelTexture* t = pixel_texture_arg(L, texture_arg);
    if (level < 0 || level > static_cast<lua_Integer>(g->levels))
        luaL_error(L, "FieldGrid: level %d outside 0 .. %d", int(level), int(g->levels));
    if (!t->pixel_buffer()) luaL_error(L, "FieldGrid: the texture has no pixel buffer");
    if (t->width() < g->width || t->height() < g->height)
        luaL_error(L, "FieldGrid: a %d x %d texture cannot hold a %d x %d grid", int(t->width()), int(t->height()),
                   int(g->width), int(g->height));
    if (!t->begin_update()) return;
    field_grid::draw_to_pixels(*g, t->pixel_buffer(), t->width(), t->height(), static_cast<int32_t>(level), use_min,
                               clear, toward, scale);
    pixel_texture_end_update(t);
}
// draw_level(texture, level, use_min, scale, clear): the level's min or max layer, moving the
// texture's grey toward white unless clear.
int grid_draw_level(lua_State* L) {
    FieldGrid* g = self_grid(L);
    const lua_Integer level = integer_arg(L, 3);
    draw_into(L, g, 2, level, lua_toboolean(L, 4), float(luaL_checknumber(L, 5)), lua_toboolean(L, 6), true);
    return 0;
}
// draw(texture, scale, clear): the base level, moving the texture's grey toward black unless clear.
int grid_draw(lua_State* L) {
    FieldGrid* g = self_grid(L);
    draw_into(L, g, 2, 0, false, float(luaL_checknumber(L, 3)), lua_toboolean(L, 4), false);
    return 0;
}
// colour_map(texture): the texture's greys become heat-map colours.
int script_colour_map(lua_State* L) {
    PixelTexture* t = pixel_texture_arg(L, 1);
    if (!t->pixel_buffer()) luaL_error(L, "colour_map: the texture has no pixel buffer");
    if (!t->begin_update()) return 0;
    field_grid::colour_map_pixels(t->pixel_buffer(), t->width(), t->height());
    pixel_texture_end_update(t);
    return 0;
}

// Kept for scripts that call them; they have no observable effect.
int grid_no_effect(lua_State* L) {
    self_grid(L);
    return 0;
}
int grid_width(lua_State* L) {
    lua_pushinteger(L, self_grid(L)->width);
    return 1;
}
int grid_height(lua_State* L) {
    lua_pushinteger(L, self_grid(L)->height);
    return 1;
}
int grid_levels(lua_State* L) {
    lua_pushinteger(L, self_grid(L)->levels);
    return 1;
}
int grid_size(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(32 + self_grid(L)->byte_size()));
    return 1;
}
int grid_cell(lua_State* L) {
    FieldGrid* g = self_grid(L);
    const lua_Integer x = luaL_checkinteger(L, 2), z = luaL_checkinteger(L, 3);
    if (x < 0 || z < 0 || x >= g->width || z >= g->height) luaL_error(L, "FieldGrid: cell outside the base");
    lua_pushinteger(L, g->base(int32_t(x), int32_t(z)));
    return 1;
}

const LuaMethod kGridMethods[] = {
    {"load", grid_load},         {"save", grid_save},
    {"fill_ramp", grid_fill_ramp}, {"draw_level", grid_draw_level},
    {"draw", grid_draw},         {"clear", grid_clear},
    {"fill", grid_fill},         {"sample", grid_sample},
    {"set_cell", grid_set_cell}, {"paint_disc", grid_paint_disc},
    {"dump", grid_no_effect},    {"build_pyramid", grid_build_pyramid},
    {"query_quad", grid_no_effect}, {"touch", grid_no_effect},
    {"rotate_half_turn", grid_rotate_half_turn}, {"cell", grid_cell},
    {"instance_size", grid_size},
};
const LuaProperty kGridProperties[] = {
    {"width", grid_width, nullptr}, {"height", grid_height, nullptr}, {"levels", grid_levels, nullptr}};

LuaBoundClass* const kGridPrerequisites[] = {&g_float2_value_class, &g_service_registry_class,
                                             &g_pixel_texture_class};

const LuaClassSpec kFieldGridSpec{.name = "FieldGrid",
                                  .bound = &g_field_grid_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 16,
                                  .size_of = lua_size_of<FieldGridHolder>,
                                  .construct = construct_grid,
                                  .ctor_arg_count = 3,
                                  .destruct = destruct_grid,
                                  .methods = kGridMethods,
                                  .properties = kGridProperties,
                                  .prerequisites = kGridPrerequisites};
LUA_REGISTER_CLASS(kFieldGridSpec);

// colour_map goes into the namespace beside the class.
void register_grid_functions(LuaRegistrationContext* context) {
    lua_State* L = context->L;
    lua_require_class(context, g_pixel_texture_class);
    lua_pushcfunction(L, script_colour_map);
    lua_setfield(L, -2, "colour_map");
}
LuaClassRegistration s_grid_functions(register_grid_functions, static_cast<LuaBoundClass*>(nullptr));

}  // namespace

VALUE_PAIR_CLASS(g_field_grid_class, g_field_grid_pair_class);
