// Script access to interface drawing: the scissor stack that draw handlers receive, the 2-D draw
// list, its quad-shape enumeration, the three-valued blend enumeration its adders take, and the
// counted texture resources they draw with.
#include <new>

#include "platform/services/service_registry.h"
#include "platform/text/ui_values.h"
#include "platform/ui/draw_buffer.h"
#include "render/texture_resource.h"
#include "script/binding/lua_class.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_scissor_stack_class;
LuaBoundClass g_draw_list_2d_class;
LuaBoundClass g_quad_shape_class;
LuaBoundClass g_ui_blend_class;
LuaBoundClass g_texture_resource_class;

// Defined in other modules and used here only to convert arguments, such as the uv, colour and
// pivot of a quad or the buffer of a flush.
extern LuaBoundClass g_colour32_class;
extern LuaBoundClass g_vec4_class;
extern LuaBoundClass g_vec2_class;
extern LuaBoundClass g_draw_buffer_class;

namespace {

// Returns null when the argument is absent or nil, so both constructors below can run without an
// environment. Any other value goes through the registry class's conversion.
ServiceRegistry* optional_environment(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    return static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, arg, nullptr));
}

// ScissorStack([environment]): scaled for the render device the environment names.
void construct_scissor(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // Without an environment the stack is built with a null render device. The object is
    // constructed in storage handed in by the binding, which is why the spec pairs this callback
    // with lua_destruct.
    ServiceRegistry* env = optional_environment(L, first);
    new (object) ScissorStack(env ? env->get<RenderDevice>(kDrawListRenderDeviceName) : nullptr);
}

int scissor_depth(lua_State* L) {
    lua_pushinteger(L, lua_self<ScissorStack>(L, g_scissor_stack_class)->count);
    return 1;
}

// The four integers sit at stack positions 2 to 5 because position 1 is the stack object itself.
// They are checked before push runs, so a bad number raises its error with the stack unchanged.
// The result of push goes back to the script as a boolean.
int scissor_push(lua_State* L) {
    ScissorStack* s = lua_self<ScissorStack>(L, g_scissor_stack_class);
    lua_pushboolean(L, s->push(lua_check_int32(L, 2), lua_check_int32(L, 3),
                               lua_check_int32(L, 4),
                               lua_check_int32(L, 5)));
    return 1;
}

int scissor_pop(lua_State* L) {
    lua_self<ScissorStack>(L, g_scissor_stack_class)->pop();
    return 0;
}

constexpr LuaMethod kScissorMethods[] = {{"depth", scissor_depth}, {"push", scissor_push}, {"pop", scissor_pop}};

// construct_scissor converts its argument through this class, hence the prerequisite.
LuaBoundClass* const kNeedsRegistry[] = {&g_service_registry_class};

const LuaClassSpec kScissorSpec{.name = "ScissorStack",
                                .bound = &g_scissor_stack_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<ScissorStack>,
                                .construct = construct_scissor,
                                .destruct = lua_destruct<ScissorStack>,
                                .methods = kScissorMethods,
                                .prerequisites = kNeedsRegistry};
LUA_REGISTER_CLASS(kScissorSpec);

// The names scripts see, each with its native shape code. The default points at the first entry,
// so moving Rect from the top would change the default shape.
const LuaEnumValue kQuadShapes[] = {{"Rect", kQuadRect},
                                    {"CutBottomCorners", kQuadCutBottomCorners},
                                    {"CutBottomLeft", kQuadCutBottomLeft},
                                    {"CutBottomRight", kQuadCutBottomRight},
                                    {"CutBottomRightTopLeft", kQuadCutBottomRightTopLeft},
                                    {"CutBottomLeftTopRight", kQuadCutBottomLeftTopRight},
                                    {"Tab", kQuadTab},
                                    {"CutTopLeft", kQuadCutTopLeft}};
const LuaClassSpec kQuadShapeSpec{.name = "QuadShape", .bound = &g_quad_shape_class, .storage = kLuaStorageEnum,
                                  .alignment = 4, .enum_values = kQuadShapes, .enum_default = &kQuadShapes[0]};
LUA_REGISTER_CLASS(kQuadShapeSpec);

// The numbers are handed to add_quad unchanged, so they have to keep matching the blend codes the
// draw list expects. Alpha is the default because it is the first entry.
const LuaEnumValue kBlends[] = {{"Alpha", 0}, {"Additive", 1}, {"Opaque", 2}};
const LuaClassSpec kBlendSpec{.name = "UiBlend", .bound = &g_ui_blend_class, .storage = kLuaStorageEnum,
                              .alignment = 4, .enum_values = kBlends, .enum_default = &kBlends[0]};
LUA_REGISTER_CLASS(kBlendSpec);

int texture_resource_ready(lua_State* L) {
    lua_pushboolean(L, lua_self<TextureResource>(L, g_texture_resource_class)->is_ready());
    return 1;
}
// Scripts get the raw handle value as an integer, not a handle object.
int texture_resource_handle_fn(lua_State* L) {
    lua_pushinteger(L, texture_resource_handle(lua_self<TextureResource>(L, g_texture_resource_class)).value);
    return 1;
}
constexpr LuaMethod kTextureResourceMethods[] = {{"ready", texture_resource_ready},
                                                 {"handle", texture_resource_handle_fn}};
// Unlike the other object classes here, this one names no size, construct or destruct callback; it
// only adds methods to resources that native code supplies.
const LuaClassSpec kTextureResourceSpec{.name = "TextureResource",
                                        .bound = &g_texture_resource_class,
                                        .storage = kLuaStorageObject,
                                        .alignment = 8,
                                        .methods = kTextureResourceMethods};
LUA_REGISTER_CLASS(kTextureResourceSpec);

// An enumeration argument: its value object or a plain integer (past the int32 range refused).
int32_t enum_arg(lua_State* L, LuaBoundClass& bound, int arg) {
    // The type itself is tested, not convertibility, so the string "1" is not taken as a number
    // and goes to the value object conversion instead.
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_check_int32(L, arg);
    return *static_cast<const int32_t*>(LuaBinding::to_native(L, &bound.descriptor, arg, nullptr));
}

// DrawList2D(environment, capacity, layer).
void construct_draw_list(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    ServiceRegistry* env = optional_environment(L, first);
    const lua_Integer capacity = luaL_optinteger(L, first + 1, 0);
    // The range is tested on the wide script integer before the cast to int32, so a huge value
    // cannot wrap into the accepted range. An omitted capacity counts as 0 and passes.
    luaL_argcheck(L, capacity >= 0 && capacity <= 65536, first + 1, "capacity must be between 0 and 65536");
    // The layer defaults to 0. All three arguments are read before the constructor starts, so a
    // script error cannot leave a half-built list behind.
    new (object) DrawList2D(env, static_cast<int32_t>(capacity), lua_opt_int32(L, first + 2, 0));
}

float number_arg(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }

// list:add_quad(texture, x, y, w, h, uv, shape, cut, colour, alpha, blend, draw_flags, pivot)
int draw_list_add_quad(lua_State* L) {
    // Stack positions are one higher than the places in the list above, as the list itself is
    // argument 1: texture is 2, uv 7, shape 8, cut 9, colour 10, blend 12 and pivot 14. A nil
    // texture is passed on as null. Every conversion happens before add_quad is entered, so a
    // wrong argument adds nothing.
    DrawList2D* list = lua_self<DrawList2D>(L, g_draw_list_2d_class);
    TextureResource* texture =
        lua_isnil(L, 2) ? nullptr
                        : static_cast<TextureResource*>(LuaBinding::to_native(L, &g_texture_resource_class.descriptor, 2, nullptr));
    const auto* uv = static_cast<const Vec4*>(LuaBinding::to_native(L, &g_vec4_class.descriptor, 7, nullptr));
    const int32_t shape = enum_arg(L, g_quad_shape_class, 8);
    const auto* colour = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, 10, nullptr));
    const int32_t blend = enum_arg(L, g_ui_blend_class, 12);
    const auto* pivot = static_cast<const Vec2*>(LuaBinding::to_native(L, &g_vec2_class.descriptor, 14, nullptr));
    const int32_t index = list->add_quad(texture, number_arg(L, 3), number_arg(L, 4), number_arg(L, 5), number_arg(L, 6),
                                         UvRect{uv->lanes[0], uv->lanes[1], uv->lanes[2], uv->lanes[3]}, shape,
                                         number_arg(L, 9), *colour, number_arg(L, 11), blend,
                                         lua_check_int32(L, 13), pivot->x, pivot->y);
    // The script receives whatever index add_quad returned.
    lua_pushinteger(L, index);
    return 1;
}

int draw_list_clear(lua_State* L) {
    lua_self<DrawList2D>(L, g_draw_list_2d_class)->clear();
    return 0;
}

// list:flush(tag, scissor, buffer). A flush whose draws the buffer's arena has no room for, even
// after a full collection has given back what dropped values held, is a script error; nothing of
// it stays in the buffer, whose own flush makes its room again.
int draw_list_flush(lua_State* L) {
    DrawList2D* list = lua_self<DrawList2D>(L, g_draw_list_2d_class);
    const char* tag = luaL_optstring(L, 2, "");
    auto* scissor = static_cast<ScissorStack*>(LuaBinding::to_native(L, &g_scissor_stack_class.descriptor, 3, nullptr));
    auto* buffer = static_cast<DrawBuffer*>(LuaBinding::to_native(L, &g_draw_buffer_class.descriptor, 4, nullptr));
    if (list->flush(tag, scissor, buffer)) return 0;
    // The tag, scissor and buffer pointers stay usable across the collection because their script
    // values are still on the Lua stack as arguments 2 to 4, which keeps them reachable. The flush
    // is retried once only.
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (list->flush(tag, scissor, buffer)) return 0;
    return luaL_error(L, "DrawList2D: not enough memory in the draw buffer's arena for the draws of %d elements",
                      static_cast<int>(list->element_count()));
}

int draw_list_reserve(lua_State* L) {
    DrawList2D* list = lua_self<DrawList2D>(L, g_draw_list_2d_class);
    // The count is range-checked before narrowing, so 65536 is accepted and 65537 is a script
    // error. The integer after it is required, unlike the layer of the constructor.
    const lua_Integer n = luaL_checkinteger(L, 2);
    luaL_argcheck(L, n >= 0 && n <= 65536, 2, "count must be between 0 and 65536");
    list->reserve(static_cast<int32_t>(n), lua_check_int32(L, 3));
    return 0;
}

int draw_list_count(lua_State* L) {
    lua_pushinteger(L, lua_self<DrawList2D>(L, g_draw_list_2d_class)->element_count());
    return 1;
}

constexpr LuaMethod kDrawListMethods[] = {{"add_quad", draw_list_add_quad},
                                          {"clear", draw_list_clear},
                                          {"flush", draw_list_flush},
                                          {"reserve", draw_list_reserve},
                                          {"count", draw_list_count}};

// Lists every class whose descriptor the constructor or a method of DrawList2D converts an
// argument through. A method that starts taking another bound type needs that class added here.
LuaBoundClass* const kDrawListPrerequisites[] = {&g_service_registry_class, &g_texture_resource_class, &g_vec4_class,
                                                 &g_quad_shape_class,       &g_colour32_class,         &g_ui_blend_class,
                                                 &g_vec2_class,             &g_scissor_stack_class,    &g_draw_buffer_class};

// construct_draw_list builds the object in place and lua_destruct ends it, so the two callbacks
// have to stay a pair for the same type.
const LuaClassSpec kDrawListSpec{.name = "DrawList2D",
                                 .bound = &g_draw_list_2d_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<DrawList2D>,
                                 .construct = construct_draw_list,
                                 .destruct = lua_destruct<DrawList2D>,
                                 .methods = kDrawListMethods,
                                 .prerequisites = kDrawListPrerequisites};
LUA_REGISTER_CLASS(kDrawListSpec);

}  // namespace
