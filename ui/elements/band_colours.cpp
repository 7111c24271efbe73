/*
 * Holds the single band colour and the four-colour set as process-wide values and gives scripts
 * access to both. One script class wraps a fixed array of four colours, with elements that pass
 * through the Vec4 class; the other has no data of its own and only carries properties that read
 * and write the statics. Reading the set yields a separate array and assigning it copies all four
 * entries back, so a script that changes one entry must assign the array again before the shared
 * set changes.
 */
#include "ui/elements/band_colours.h"

#include <new>

#include "script/binding/script_record_array.h"

extern LuaBoundClass g_vec4_class;

namespace {
constexpr Vec4 kBandColour = {{1.0f, 0.84f, 0.0f, 1.0f}};
constexpr Vec4 kBandColourSet[Vec4Array4::kCount] = {{{0.86f, 0.2f, 0.18f, 1.0f}},
                                                     {{0.95f, 0.6f, 0.1f, 1.0f}},
                                                     {{0.55f, 0.8f, 0.25f, 1.0f}},
                                                     {{0.15f, 0.68f, 0.3f, 1.0f}}};

// All entries first get the default, then the loop replaces each of the four with its band colour,
// so none of the defaults is left in the result.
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

// Scripts count from 1 and entries from 0: 1 gives 0, 4 gives 3, while 0 or 5 raises a Lua error.
// luaL_error does not return, so the narrowing below only sees values in range.
int32_t array_index(lua_State* L, int arg) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    if (i < 1 || i > Vec4Array4::kCount) luaL_error(L, "index %d outside 1..4", static_cast<int>(i));
    return static_cast<int32_t>(i - 1);
}
int push_vec4(lua_State* L, const Vec4& v) { return g_vec4_class.descriptor.push(L, &g_vec4_class.descriptor, &v); }

// Four colours, always all present: read and set, never grown.
struct Vec4Array4Traits {
    using View = Vec4Array4;
    using Element = Vec4;
    static constexpr const char* kName = "Vec4Array4";
    static LuaBoundClass& bound() { return g_vec4_array4_class; }
    static int32_t count(const View&) { return Vec4Array4::kCount; }
    // The count argument is ignored because the array has one fixed size; the same range check
    // serves every access.
    static int32_t position(lua_State* L, int arg, int32_t) { return array_index(L, arg); }
    static void push(lua_State* L, const View& a, int32_t i) { push_vec4(L, a.entries[i]); }
    static Element take(lua_State* L, int arg) {
        return *static_cast<const Vec4*>(LuaBinding::to_native(L, &g_vec4_class.descriptor, arg, nullptr));
    }
    static void set(View& a, int32_t i, Element v) { a.entries[i] = v; }
};
using Vec4ScriptArray = ScriptRecordArray<Vec4Array4Traits>;

// Builds the array in storage supplied by the binding. An array made by a script starts with four
// default colours, not with the current band colours.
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
    // The new instance is raw storage until the copy is constructed in it on the next line;
    // returning 1 hands that object to the script.
    void* p = LuaBinding::new_instance(L, &g_vec4_array4_class.descriptor, static_cast<int32_t>(sizeof(Vec4Array4)), 0);
    new (p) Vec4Array4(g_band_colours);
    return 1;
}
int set_band_colours(lua_State* L) {
    g_band_colours = *static_cast<const Vec4Array4*>(LuaBinding::to_native(L, &g_vec4_array4_class.descriptor, 2, nullptr));
    return 0;
}

// Elements are pushed and taken through the Vec4 class descriptor, so the array class depends on
// that class.
LuaBoundClass* const kArrayPrerequisites[] = {&g_vec4_class};
const LuaClassSpec kArraySpec{.name = "Vec4Array4",
                              .bound = &g_vec4_array4_class,
                              .storage = kLuaStorageObject,
                              .alignment = 16,
                              .size_of = lua_size_of<Vec4Array4>,
                              .construct = construct_array,
                              .trivial = true,
                              .shared = true,
                              .methods = Vec4ScriptArray::kFixedMethods,
                              .properties = Vec4ScriptArray::kProperties,
                              .prerequisites = kArrayPrerequisites};
constexpr LuaProperty kNamespaceProperties[] = {{"band_colour", get_band_colour, set_band_colour},
                                                {"band_colours", get_band_colours, set_band_colours}};
// Only the array class is named here; Vec4, which band_colour needs, comes in through the array's
// own prerequisites.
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
