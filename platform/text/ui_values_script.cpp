// Script classes of the interface value types: Colour32, Vec4 and Vec2.
#include <cstddef>
#include <cstring>

#include "platform/text/ui_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/plain_bytes.h"
#include "script/binding/value_classes.h"

// These have external linkage so that other files can name them, for instance as prerequisites.
// Each spec below points at its own class through .bound.
LuaBoundClass g_colour32_class;
LuaBoundClass g_vec4_class;
LuaBoundClass g_vec2_class;

// The two helpers below copy raw bytes between these types, so a change to either layout must stop
// the build here.
static_assert(sizeof(ColourF) == sizeof(Float4ValueA) && offsetof(ColourF, a) == offsetof(Float4ValueA, w),
              "the float colour is the shared four-float value");

namespace {

// Reads the argument through the shared four-float class and copies the bytes out, so the result
// does not depend on the script value staying alive.
ColourF check_float_colour(lua_State* L, int arg) {
    const void* p = g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, arg, nullptr);
    ColourF c;
    std::memcpy(&c, p, sizeof c);
    return c;
}

int push_float_colour(lua_State* L, const ColourF& c) {
    Float4ValueA v;
    std::memcpy(&v, &c, sizeof v);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}

// Wraps like the packed colour itself: 256 gives 0 and -1 gives 255. A value that is not an
// integer raises a Lua error.
uint8_t low_byte(lua_State* L, int arg) { return static_cast<uint8_t>(static_cast<uint64_t>(luaL_checkinteger(L, arg))); }

// Takes three forms: no arguments gives opaque white, numbers are taken as bytes from 0 to 255,
// and anything else must be a float colour whose components are scaled by 255.
void construct_colour(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    Colour32* out = static_cast<Colour32*>(object);
    // With first = 2 and three arguments, the instance sits at index 5, so count is 5 - 2 = 3.
    const int count = lua_gettop(L) - first;  // the new instance lies on top, after the arguments
    if (count <= 0) {
        *out = {255, 255, 255, 255};
        return;
    }
    if (lua_type(L, first) == LUA_TNUMBER) {
        out->r = low_byte(L, first);
        out->g = low_byte(L, first + 1);
        out->b = low_byte(L, first + 2);
        // With three numbers, index first + 3 is the new instance itself, so alpha may be read
        // only when count is above 3.
        out->a = count > 3 ? low_byte(L, first + 3) : 255;
        return;
    }
    Colour32::from_vec4(out, check_float_colour(L, first));
}

int colour_set(lua_State* L) {
    Colour32* c = lua_self<Colour32>(L, g_colour32_class);
    // Calls the general conversion directly, since the spec below gives this class a to_native
    // that copies into a destination and none is wanted here.
    Colour32::copy(c, static_cast<Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, 2, nullptr)));
    return 0;
}
int colour_set_float(lua_State* L) {
    Colour32* c = lua_self<Colour32>(L, g_colour32_class);
    Colour32::from_vec4(c, check_float_colour(L, 2));
    return 0;
}
int colour_to_float(lua_State* L) {
    ColourF f;
    return push_float_colour(L, *Colour32::to_vec4(*lua_self<Colour32>(L, g_colour32_class), &f));
}

const LuaMethod kColourMethods[] = {{"set", colour_set}, {"set_float", colour_set_float}, {"to_float", colour_to_float}};

void colour_members(LuaClassBuilder& b) {
    b.field("r", &Colour32::r)
        .field("g", &Colour32::g)
        .field("b", &Colour32::b)
        .field("a", &Colour32::a);
}

// The float forms of construct, set_float and to_float go through this class's descriptor, so it
// has to be ready first.
LuaBoundClass* const kColourPrerequisites[] = {&g_float4_value_class};

const LuaClassSpec kColourSpec{.name = "Colour32",
                               .bound = &g_colour32_class,
                               .storage = kLuaStorageObject,
                               .alignment = 1,
                               .size_of = lua_size_of<Colour32>,
                               // Copies into the destination it is given, so colour members of
                               // other classes take an assigned colour (instances stay objects).
                               .to_native = lua_value_to_native<Colour32>,
                               .construct = construct_colour,
                               .methods = kColourMethods,
                               .members = colour_members,
                               .prerequisites = kColourPrerequisites};

// Script arguments are ignored: a new value starts as 0, 0, 0, 1 and gets other lanes through set.
void construct_vec4(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<Vec4*>(object) = kVec4Default;
}

Vec4* vec4_self(lua_State* L) { return static_cast<Vec4*>(LuaBinding::to_native(L, &g_vec4_class.descriptor, 1, nullptr)); }

int vec4_unpack(lua_State* L) {
    const Vec4* v = vec4_self(L);
    for (float lane : v->lanes) lua_pushnumber(L, static_cast<double>(lane));
    return 4;
}
// Arguments 2 to 5 are the lanes. The last travels as raw bits because set_with_tag takes a
// uint32_t: 1.0 becomes 0x3F800000 and is copied back unchanged, so unpack returns 1.0 again.
int vec4_set(lua_State* L) {
    Vec4* v = vec4_self(L);
    const float d = static_cast<float>(luaL_checknumber(L, 5));
    uint32_t bits;
    std::memcpy(&bits, &d, 4);
    // The number checks run before the call writes anything, so a bad argument raises its error
    // with the vector unchanged.
    Vec4::set_with_tag(v, static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)),
                       static_cast<float>(luaL_checknumber(L, 4)), bits);
    return 0;
}
// set is the one method here that changes the object, so it alone is wrapped in lua_writes.
const LuaMethod kVec4Methods[] = {{"unpack", vec4_unpack}, {"set", lua_writes<vec4_set>}};

const LuaClassSpec kVec4Spec = lua_value_class<Vec4>({.name = "Vec4",
                                                      .bound = &g_vec4_class,
                                                      .alignment = 16,
                                                      .construct = construct_vec4,
                                                      .methods = kVec4Methods});

// Both coordinates are required; a missing one raises a Lua error instead of defaulting to 0.
void construct_vec2(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    *static_cast<Vec2*>(object) = {static_cast<float>(luaL_checknumber(L, first)),
                                   static_cast<float>(luaL_checknumber(L, first + 1))};
}

// Takes no coordinates, so it clears the bytes itself. The returned 1 hands over the instance that
// new_instance left on the stack.
int vec2_zero(lua_State* L) {
    LuaClassDescriptor* d = &g_vec2_class.descriptor;
    void* p = d->new_instance(L, d, static_cast<int32_t>(sizeof(Vec2)), 0);
    std::memset(p, 0, sizeof(Vec2));
    return 1;
}
// %g keeps six significant digits, so 0.5 and 2 give "(0.5, 2)" while 1234567 prints as
// 1.23457e+06. Lua copies the pushed string, so the local buffer may go out of scope.
int vec2_text(lua_State* L) {
    const Vec2* v = static_cast<Vec2*>(LuaBinding::to_native(L, &g_vec2_class.descriptor, 1, nullptr));
    PathString text;
    text.init();
    text.format(kVec2TextFormat, static_cast<double>(v->x), static_cast<double>(v->y));
    lua_pushlstring(L, text.data, static_cast<size_t>(text.length));
    return 1;
}
const LuaMethod kVec2Methods[] = {{"zero", vec2_zero}, {"text", vec2_text}};

// Scripts can read the coordinates but not assign them; a different point needs a new Vec2.
void vec2_members(LuaClassBuilder& b) {
    b.field_readonly("x", &Vec2::x).field_readonly("y", &Vec2::y);
}

const LuaClassSpec kVec2Spec{.name = "Vec2",
                             .bound = &g_vec2_class,
                             .storage = kLuaStorageObject,
                             .alignment = 4,
                             .size_of = lua_size_of<Vec2>,
                             .construct = construct_vec2,
                             .ctor_arg_count = 2,
                             .methods = kVec2Methods,
                             .members = vec2_members};

LUA_REGISTER_CLASS(kColourSpec);
LUA_REGISTER_CLASS(kVec4Spec);
LUA_REGISTER_CLASS(kVec2Spec);
// Both types consist of floats alone, with no pointer or destructor, which is what lets them be
// treated as plain bytes.
const LuaPlainBytesClass s_plain_vec4(g_vec4_class), s_plain_vec2(g_vec2_class);

}  // namespace
