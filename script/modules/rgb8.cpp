// The Rgb8 value class.
#include "script/modules/rgb8.h"

extern "C" {
#include <lauxlib.h>
}

#include "script/binding/lua_class.h"

LuaBoundClass g_rgb8_class;

namespace {

// `index` is where the value lies and `arg` the argument a range error names; they differ for a
// table's elements. The range is checked before narrowing, since 256 would otherwise become 0.
uint8_t component_arg(lua_State* L, int index, int arg) {
    const lua_Integer v = luaL_checkinteger(L, index);
    if (v < 0 || v > 255) luaL_argerror(L, arg, "colour component outside 0 to 255");
    return static_cast<uint8_t>(v);
}

void* to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    if (!lua_istable(L, arg)) return lua_value_to_native<Rgb8>(L, d, arg, out);
    // Each element read pushes a value, after which a relative index such as -1 would name that
    // element instead of the table.
    arg = lua_absindex_compat(L, arg);
    Rgb8 c;
    uint8_t* parts[3] = {&c.r, &c.g, &c.b};
    for (int k = 0; k < 3; ++k) {
        lua_rawgeti(L, arg, k + 1);
        *parts[k] = component_arg(L, -1, arg);
        lua_pop(L, 1);
    }
    // Written only once all three components have passed, so an error leaves the caller's colour
    // untouched.
    if (out) *static_cast<Rgb8*>(out) = c;
    // A table has no native object of its own: answer the copy when one was asked for.
    return out;
}

// Starts from white and overwrites just the components given: Rgb8(10) makes (10, 255, 255) and
// Rgb8(nil, 0) makes (255, 0, 255).
void construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first_arg) {
    Rgb8 c;
    c.set_white();
    uint8_t* parts[3] = {&c.r, &c.g, &c.b};
    for (int k = 0; k < 3; ++k)
        if (!lua_isnoneornil(L, first_arg + k)) *parts[k] = component_arg(L, first_arg + k, first_arg + k);
    *static_cast<Rgb8*>(object) = c;
}
void init_default(uintptr_t, void* object) { static_cast<Rgb8*>(object)->set_white(); }
// The numbers are byte offsets into Rgb8 and must follow its field order.
void members(LuaClassBuilder& b) { b.add_uint8_field("r", 0).add_uint8_field("g", 1).add_uint8_field("b", 2); }

const LuaClassSpec kRgb8Spec{.name = "Rgb8",
                             .bound = &g_rgb8_class,
                             .storage = kLuaStorageValue,
                             .alignment = 1,
                             .size_of = lua_size_of<Rgb8>,
                             .to_native = to_native,
                             .push = lua_value_push<Rgb8>,
                             .construct = construct,
                             .ctor_arg_count = 3,
                             .init_default = init_default,
                             .trivial = true,
                             .members = members};
LUA_REGISTER_CLASS(kRgb8Spec);

}  // namespace

// Goes through the class's own conversion, so tables are accepted as well; the colour arrives
// through `out`, which is why the returned pointer is dropped.
void rgb8_check_arg(lua_State* L, int arg, Rgb8* out) {
    LuaClassDescriptor* d = &g_rgb8_class.descriptor;
    d->to_native(L, d, arg, out);
}
