// The script class of the vector renderer: graphic targets for items, items and scenes drawn into
// textures, textures filled with a colour, targets dropped.
#include <new>
#include <vector>

#include "platform/services/service_registry.h"
#include "platform/text/ui_values.h"
#include "render/texture_resource.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "vector/graphics/graphic_item.h"
#include "vector/renderer/vector_renderer.h"

// Defined outside the unnamed namespace because other source files name this class through their
// own extern declarations.
LuaBoundClass g_vector_renderer_class;

extern LuaBoundClass g_graphic_item_class;
extern LuaBoundClass g_texture_resource_class;
extern LuaBoundClass g_vec2_class;

namespace {

ServiceRegistry* environment_arg(lua_State* L, int arg) {
    return static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, arg, nullptr));
}
GraphicItem* item_arg(lua_State* L, int arg) {
    return static_cast<GraphicItem*>(LuaBinding::to_native(L, &g_graphic_item_class.descriptor, arg, nullptr));
}
TextureResource* texture_arg(lua_State* L, int arg) {
    return static_cast<TextureResource*>(LuaBinding::to_native(L, &g_texture_resource_class.descriptor, arg, nullptr));
}
// Copies both components out, so the result does not depend on the script value afterwards.
VgPoint2 vec2_arg(lua_State* L, int arg) {
    const auto* v = static_cast<const Vec2*>(LuaBinding::to_native(L, &g_vec2_class.descriptor, arg, nullptr));
    return {v->x, v->y};
}
// Writes x, y, z and w to out[0] to out[3] in that order, so the array must have room for four
// floats. The values are passed on as they are, with no clamping.
void colour_arg(lua_State* L, int arg, float out[4]) {
    const auto* c = static_cast<const Float4ValueA*>(
        g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
    out[0] = c->x;
    out[1] = c->y;
    out[2] = c->z;
    out[3] = c->w;
}

// The view is made on first use with the environment's device.
void ensure_view(VectorRenderer* r, ServiceRegistry* env) {
    // A view that already exists is kept, whatever environment a later call passes. With a null
    // environment nothing is made here.
    if (!r->vg_view && env) r->create_vg(env->get<RenderDevice>(kVectorRenderDeviceName));
}

// VectorRenderer(environment): its targets live in the environment's texture table.
void construct_renderer(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // `first` is the stack index of the first constructor argument. The renderer is built in place
    // in the storage the class provides, which lua_destruct in the class spec later tears down.
    ServiceRegistry* env = environment_arg(L, first);
    new (object) VectorRenderer(env->get<TextureResourceTable>(kVectorTextureTableName));
}

// The renderer itself is argument 1, so the script's own arguments start at index 2 in the methods
// below.
VectorRenderer* self(lua_State* L) { return lua_self<VectorRenderer>(L, g_vector_renderer_class); }

int renderer_clear_targets(lua_State* L) {
    self(L)->clear_targets();
    return 0;
}

// Has no effect on the renderer, but still raises an error when argument 1 is not a renderer or
// argument 2 is not a number.
int renderer_ignore_value(lua_State* L) {
    self(L);
    luaL_checknumber(L, 2);
    return 0;
}

int renderer_remove_target(lua_State* L) {
    self(L)->remove_target(texture_arg(L, 2));
    return 0;
}

// renderer:render_item(env, item, texture, clear, pivot, angle, scale, opacity)
int renderer_render_item(lua_State* L) {
    VectorRenderer* r = self(L);
    ServiceRegistry* env = environment_arg(L, 2);
    GraphicItem* item = item_arg(L, 3);
    TextureResource* texture = texture_arg(L, 4);
    // Lua truth applies: nil, false or a missing value means no clear, while the number 0 counts
    // as true.
    const bool clear = lua_toboolean(L, 5) != 0;
    const VgPoint2 pivot = vec2_arg(L, 6);
    const float angle = static_cast<float>(luaL_checknumber(L, 7));
    const VgPoint2 scale = vec2_arg(L, 8);
    const float opacity = static_cast<float>(luaL_checknumber(L, 9));
    // Runs only after the arguments have been read, so an argument error is raised before any view
    // is made.
    ensure_view(r, env);
    r->render_item(env, item, texture, clear, pivot, angle, scale, opacity);
    return 0;
}

// renderer:render_scene(env, items, placements, band_count, clear_colour, target)
int renderer_render_scene(lua_State* L) {
    VectorRenderer* r = self(L);
    ServiceRegistry* env = environment_arg(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    luaL_checktype(L, 4, LUA_TTABLE);
    const float bands = static_cast<float>(luaL_checknumber(L, 5));
    float clear[4];
    colour_arg(L, 6, clear);
    const lua_Integer target = luaL_checkinteger(L, 7);
    // Checked before the cast to TextureHandle in the render_scene call: 65535 is accepted, while
    // 65536 and -1 raise an argument error.
    luaL_argcheck(L, target >= 0 && target <= 0xFFFF, 7, "texture handle expected");
    RenderDevice* device = env->get<RenderDevice>(kVectorRenderDeviceName);
    ensure_view(r, env);

    // Parallel arrays: index k in each describes the same graphic. An item must be pushed to all
    // four or to none, because render_scene gets a single count for them.
    std::vector<const GraphicData*> streams;
    std::vector<VgPoint2> pivots, scales;
    std::vector<float> angles;
    const int n = static_cast<int>(lua_objlen(L, 3));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 3, i);
        GraphicItem* item = item_arg(L, -1);
        // The item pointer is still used after this pop; the table in argument 3 goes on holding
        // the value.
        lua_pop(L, 1);
        // Skips ids 0 and 1. The unsigned compare lets negative ids through, as -1 becomes
        // 4294967295. The placement is read by the same i, so a skipped item does not shift the
        // placements of those after it.
        if (static_cast<uint32_t>(item->id) < 2) continue;
        VgPoint2 offset{0, 0}, scale{1, 1};
        float angle = 0.0f;
        lua_rawgeti(L, 4, i);
        // A placement that is missing or not a table leaves the defaults: no offset, no rotation,
        // scale 1. Each field may also be left out on its own.
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "offset");
            if (!lua_isnil(L, -1)) offset = vec2_arg(L, lua_gettop(L));
            lua_pop(L, 1);
            lua_getfield(L, -1, "angle");
            if (!lua_isnil(L, -1)) angle = static_cast<float>(luaL_checknumber(L, -1));
            lua_pop(L, 1);
            lua_getfield(L, -1, "scale");
            if (!lua_isnil(L, -1)) scale = vec2_arg(L, lua_gettop(L));
            lua_pop(L, 1);
        }
        // Pops the placement whether or not it was a table, so the stack is level again before the
        // next item.
        lua_pop(L, 1);
        streams.push_back(item->data);
        pivots.push_back(offset);
        angles.push_back(angle);
        scales.push_back(scale);
    }
    // The placements' offsets go in as pivots. The count is that of the kept items: ids 5, 1 and
    // 2000 give 2. The streams still belong to their items and are only borrowed for this call.
    r->render_scene(device, streams.data(), pivots.data(), angles.data(), scales.data(),
                    static_cast<int32_t>(streams.size()), bands, clear, static_cast<TextureHandle>(target));
    return 0;
}

int renderer_fill_target(lua_State* L) {
    VectorRenderer* r = self(L);
    ServiceRegistry* env = environment_arg(L, 2);
    TextureResource* texture = texture_arg(L, 3);
    float colour[4];
    colour_arg(L, 4, colour);
    // The colour is already copied into the local array here, so making the view cannot disturb
    // it.
    ensure_view(r, env);
    r->fill_target(env, texture, colour);
    return 0;
}

int renderer_target_for_item(lua_State* L) {
    VectorRenderer* r = self(L);
    TextureResource* t = r->target_for_item(item_arg(L, 2));
    // Returns no value rather than nil; a script that assigns the result still reads nil.
    if (!t) return 0;
    // Pushed while the lookup's reference is still held. The release below needs a count above 1,
    // so it cannot drop the last reference.
    push_texture_resource(L, g_texture_resource_class, t);
    // The script value does not hold the lookup's reference: the table's entry keeps the texture.
    if (t->owner && t->references > 1) t->owner->release(t);
    return 1;
}

// The names scripts call. Each function reads its arguments by fixed stack position, so changing
// an argument order here changes it for every script.
constexpr LuaMethod kRendererMethods[] = {{"clear_targets", renderer_clear_targets},
                                          {"ignore_value", renderer_ignore_value},
                                          {"remove_target", renderer_remove_target},
                                          {"render_item", renderer_render_item},
                                          {"render_scene", renderer_render_scene},
                                          {"fill_target", renderer_fill_target},
                                          {"target_for_item", renderer_target_for_item}};

// The classes whose descriptors the argument helpers and target_for_item use. A method that takes
// or returns another bound class needs that class here too.
LuaBoundClass* const kRendererPrerequisites[] = {&g_service_registry_class, &g_graphic_item_class,
                                                 &g_texture_resource_class, &g_vec2_class, &g_float4_value_class};

// Storage is sized for a whole VectorRenderer, so construct and destruct have to stay a pair: one
// does the placement new, the other runs the destructor. The single constructor argument is the
// environment.
const LuaClassSpec kRendererSpec{.name = "VectorRenderer",
                                 .bound = &g_vector_renderer_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<VectorRenderer>,
                                 .construct = construct_renderer,
                                 .ctor_arg_count = 1,
                                 .destruct = lua_destruct<VectorRenderer>,
                                 .methods = kRendererMethods,
                                 .prerequisites = kRendererPrerequisites};
LUA_REGISTER_CLASS(kRendererSpec);

}  // namespace
