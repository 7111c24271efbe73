// Script classes of the sample clip node and the blend selectors.
#include "game/sim/anim/sim_nodes.h"

#include <new>

#include "script/binding/lua_class.h"

LuaBoundClass g_sample_clip_node_class;
LuaBoundClass g_blend_selector1d_class;
LuaBoundClass g_blend_selector2d_class;

namespace {

// (name, context object, third object): the new node.
int sample_create(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    const void* context = lua_touserdata(L, 2);
    NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(length));
    void* storage = default_new_instance(L, &g_sample_clip_node_class.descriptor, sizeof(SampleClipNode), 0);
    auto* node = new (storage) SampleClipNode(name);
    node->context = context;
    return 1;
}
// (node, name, slot 0-9)
int sample_set_name(lua_State* L) {
    auto* node = lua_self<SampleClipNode>(L, g_sample_clip_node_class);
    const char* name = luaL_checkstring(L, 2);
    const lua_Integer slot = luaL_checkinteger(L, 3);
    if (slot < 0 || slot >= kSampleNameSlots || !node->layers.set_sample_name(name, static_cast<int32_t>(slot)))
        return luaL_argerror(L, 3, "sample slot 0 to 9 expected");
    return 0;
}
int sample_hash(lua_State* L) {
    auto* node = lua_self<SampleClipNode>(L, g_sample_clip_node_class);
    const lua_Integer slot = luaL_checkinteger(L, 2);
    if (slot < 0 || slot >= kSampleNameSlots) return luaL_argerror(L, 2, "sample slot 0 to 9 expected");
    lua_pushnumber(L, static_cast<double>(node->layers.sample_hashes[slot]));
    return 1;
}
int sample_type_key(lua_State* L) {
    lua_pushnumber(L, static_cast<double>(lua_self<SampleClipNode>(L, g_sample_clip_node_class)->type_id()));
    return 1;
}

// The axis names of the description table's entry `index`; a string that names no axis leaves it.
int32_t axis_entry(lua_State* L, int table, int index, int32_t current) {
    lua_rawgeti(L, table, index);
    if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "blend selector description entry %d must be an axis name", index);
    const int32_t axis = blend_axis_from_name(lua_tostring(L, -1), current);
    lua_pop(L, 1);
    return axis;
}
// (integer, bound object, two values, two bound objects, description table)
void check_create_args(lua_State* L) {
    luaL_checkinteger(L, 1);
    for (int arg = 2; arg <= 6; ++arg) luaL_checkany(L, arg);
    luaL_checktype(L, 7, LUA_TTABLE);
}
int selector1d_create(lua_State* L) {
    check_create_args(L);
    const int32_t axis = axis_entry(L, 7, 1, 0);
    void* storage = default_new_instance(L, &g_blend_selector1d_class.descriptor, sizeof(BlendSelector1D), 0);
    new (storage) BlendSelector1D();
    static_cast<BlendSelector1D*>(storage)->axis = axis;
    return 1;
}
int selector2d_create(lua_State* L) {
    check_create_args(L);
    const int32_t a1 = axis_entry(L, 7, 1, 0), a2 = axis_entry(L, 7, 2, 2);
    void* storage = default_new_instance(L, &g_blend_selector2d_class.descriptor, sizeof(BlendSelector2D), 0);
    auto* s = new (storage) BlendSelector2D();
    s->axis1 = a1;
    s->axis2 = a2;
    return 1;
}
// A base node object returned as the class, or a script type error.
template <LuaBoundClass& C>
int cast(lua_State* L) {
    LuaBinding::to_native(L, &C.descriptor, 1, nullptr);
    lua_pushvalue(L, 1);
    return 1;
}
int selector1d_axis(lua_State* L) {
    lua_pushinteger(L, lua_self<BlendSelector1D>(L, g_blend_selector1d_class)->axis & 3);
    return 1;
}
int selector2d_axes(lua_State* L) {
    auto* s = lua_self<BlendSelector2D>(L, g_blend_selector2d_class);
    lua_pushinteger(L, s->axis1 & 3);
    lua_pushinteger(L, s->axis2 & 3);
    return 2;
}
int hull_mode_get(lua_State* L) {
    const char* name = blend_hull_mode_name(lua_self<BlendSelector2D>(L, g_blend_selector2d_class)->hull_mode);
    if (name) lua_pushstring(L, name);
    else lua_pushnil(L);
    return 1;
}
// A string, or nil (which passes no name and leaves the mode).
int hull_mode_set(lua_State* L) {
    auto* s = lua_self<BlendSelector2D>(L, g_blend_selector2d_class);
    const char* name = lua_isnil(L, 2) ? nullptr : luaL_checkstring(L, 2);
    s->hull_mode = blend_hull_mode_from_name(name, s->hull_mode);
    return 0;
}

constexpr LuaMethod kSampleMethods[] = {{"create", sample_create},
                                        {"set_sample_name", sample_set_name},
                                        {"sample_hash", sample_hash},
                                        {"type_key", sample_type_key}};
constexpr LuaMethod kSelector1DMethods[] = {
    {"create", selector1d_create}, {"cast", cast<g_blend_selector1d_class>}, {"axis", selector1d_axis}};
constexpr LuaMethod kSelector2DMethods[] = {
    {"create", selector2d_create}, {"cast", cast<g_blend_selector2d_class>}, {"axes", selector2d_axes}};
constexpr LuaProperty kSelector2DProperties[] = {{"hull_mode", hull_mode_get, hull_mode_set}};

template <typename Node>
constexpr LuaClassSpec node_class(const char* class_name, LuaBoundClass* bound, std::span<const LuaMethod> methods,
                                  int32_t alignment) {
    return LuaClassSpec{.name = class_name,
                        .bound = bound,
                        .base = &g_anim_graph_node_class,
                        .storage = kLuaStorageObject,
                        .alignment = alignment,
                        .size_of = lua_size_of<Node>,
                        .destruct = lua_destruct<Node>,
                        .methods = methods};
}

const LuaClassSpec kSampleSpec = node_class<SampleClipNode>("SampleClipNode", &g_sample_clip_node_class, kSampleMethods, 8);
const LuaClassSpec kSelector1DSpec =
    node_class<BlendSelector1D>("BlendSelector1D", &g_blend_selector1d_class, kSelector1DMethods, 16);
constexpr LuaClassSpec selector2d_class_desc() {
    LuaClassSpec s = node_class<BlendSelector2D>("BlendSelector2D", &g_blend_selector2d_class, kSelector2DMethods, 16);
    s.properties = kSelector2DProperties;
    return s;
}
const LuaClassSpec kSelector2DSpec = selector2d_class_desc();
LUA_REGISTER_CLASS(kSampleSpec);
LUA_REGISTER_CLASS(kSelector1DSpec);
LUA_REGISTER_CLASS(kSelector2DSpec);

}  // namespace
