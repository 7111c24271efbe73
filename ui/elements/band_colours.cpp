#include "ui/elements/band_colours.h"

#include <new>

extern LuaBoundClass g_vec4_class;

namespace {
constexpr Vec4 kBandColour = {{1.0f, 0.84f, 0.0f, 1.0f}};
constexpr Vec4 kBandColourSet[Vec4Array4::kCount] = {{{0.86f, 0.2f, 0.18f, 1.0f}},
                                                     {{0.95f, 0.6f, 0.1f, 1.0f}},
                                                     {{0.55f, 0.8f, 0.25f, 1.0f}},
                                                     {{0.15f, 0.68f, 0.3f, 1.0f}}};

Vec4Array4 default_set() {
    Vec4Array4 a;
    for (Vec4& v : a.entries) v = kVec4Default;
    for (int32_t i = 0; i < Vec4Array4::kCount; ++i) a.entries[i] = kBandColourSet[i];
    return a;
}
}  // namespace

Vec4 g_band_colour = kBandColour;
Vec4Array4 g_band_colours = default_set();

LuaBoundClass g_vec4_array4_class;
LuaBoundClass g_band_colours_class;

namespace {

Vec4Array4* array_self(lua_State* L) { return lua_self<Vec4Array4>(L, g_vec4_array4_class); }
int32_t array_index(lua_State* L, int arg) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    if (i < 1 || i > Vec4Array4::kCount) luaL_error(L, "index %d outside 1..4", static_cast<int>(i));
    return static_cast<int32_t>(i - 1);
}
int push_vec4(lua_State* L, const Vec4& v) { return g_vec4_class.descriptor.push(L, &g_vec4_class.descriptor, &v); }

int array_count(lua_State* L) {
    array_self(L);
    lua_pushinteger(L, Vec4Array4::kCount);
    return 1;
}
int array_get(lua_State* L) {
    Vec4Array4* a = array_self(L);
    return push_vec4(L, a->entries[array_index(L, 2)]);
}
int array_items(lua_State* L) {
    Vec4Array4* a = array_self(L);
    lua_createtable(L, Vec4Array4::kCount, 0);
    for (int32_t i = 0; i < Vec4Array4::kCount; ++i) {
        push_vec4(L, a->entries[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int array_step(lua_State* L) {
    Vec4Array4* a = array_self(L);
    const lua_Integer k = luaL_checkinteger(L, 2);
    if (k < 0 || k >= Vec4Array4::kCount) return 0;
    lua_pushinteger(L, k + 1);
    push_vec4(L, a->entries[k]);
    return 2;
}
int array_iterate(lua_State* L) {
    array_self(L);
    return lua_index_iteration(L, array_step);
}
int array_set(lua_State* L) {
    Vec4Array4* a = array_self(L);
    const int32_t i = array_index(L, 2);
    a->entries[i] = *static_cast<const Vec4*>(LuaBinding::to_native(L, &g_vec4_class.descriptor, 3, nullptr));
    return 0;
}
void construct_array(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* a = new (object) Vec4Array4;
    for (Vec4& v : a->entries) v = kVec4Default;
}

// The namespace class: its properties read and write the statics.
struct BandColoursNamespace {};
void construct_namespace(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) BandColoursNamespace;
}
int get_band_colour(lua_State* L) { return push_vec4(L, g_band_colour); }
int set_band_colour(lua_State* L) {
    g_band_colour = *static_cast<const Vec4*>(LuaBinding::to_native(L, &g_vec4_class.descriptor, 2, nullptr));
    return 0;
}
// Reading hands out a copy: a script value never points into the static.
int get_band_colours(lua_State* L) {
    void* p = LuaBinding::new_instance(L, &g_vec4_array4_class.descriptor, static_cast<int32_t>(sizeof(Vec4Array4)), 0);
    new (p) Vec4Array4(g_band_colours);
    return 1;
}
int set_band_colours(lua_State* L) {
    g_band_colours = *static_cast<const Vec4Array4*>(LuaBinding::to_native(L, &g_vec4_array4_class.descriptor, 2, nullptr));
    return 0;
}

constexpr LuaMethod kArrayMethods[] = {
    {"get", array_get}, {"at", array_get}, {"iterate", array_iterate}, {"set", array_set}};
constexpr LuaProperty kArrayProperties[] = {{"count", array_count, nullptr}, {"items", array_items, nullptr}};
LuaBoundClass* const kArrayPrerequisites[] = {&g_vec4_class};
const LuaClassSpec kArraySpec{.name = "Vec4Array4",
                              .bound = &g_vec4_array4_class,
                              .storage = kLuaStorageObject,
                              .alignment = 16,
                              .size_of = lua_size_of<Vec4Array4>,
                              .construct = construct_array,
                              .trivial = true,
                              .shared = true,
                              .methods = kArrayMethods,
                              .properties = kArrayProperties,
                              .prerequisites = kArrayPrerequisites};
constexpr LuaProperty kNamespaceProperties[] = {{"band_colour", get_band_colour, set_band_colour},
                                                {"band_colours", get_band_colours, set_band_colours}};
LuaBoundClass* const kNamespacePrerequisites[] = {&g_vec4_array4_class};
const LuaClassSpec kNamespaceSpec{.name = "BandColours",
                                  .bound = &g_band_colours_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<BandColoursNamespace>,
                                  .construct = construct_namespace,
                                  .trivial = true,
                                  .properties = kNamespaceProperties,
                                  .prerequisites = kNamespacePrerequisites};
}  // namespace

LUA_REGISTER_CLASS(kArraySpec);
LUA_REGISTER_CLASS(kNamespaceSpec);
