// The Byte3 value class: members x, y, z (bytes; assigning keeps the low 8 bits); constructed
// from up to three integers (missing ones 0).
#include "script/binding/byte3_value.h"

LuaBoundClass g_byte3_class;

namespace {

void construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first_arg) {
    auto* b = static_cast<Byte3*>(object);
    // A missing or nil argument gives 0 wherever it stands, so (nil, 5) becomes 0, 5, 0. The cast
    // wraps modulo 256: 300 is stored as 44 and -1 as 255.
    for (int k = 0; k < 3; ++k)
        b->v[k] = static_cast<uint8_t>(lua_isnoneornil(L, first_arg + k) ? 0 : luaL_checkinteger(L, first_arg + k));
}
void init_default(uintptr_t, void* object) { *static_cast<Byte3*>(object) = Byte3{{0, 0, 0}}; }
void members(LuaClassBuilder& b) {
    // The numbers are byte offsets into v, so x, y and z are v[0], v[1] and v[2]. They must follow
    // any change to the struct's layout.
    b.add_uint8_field("x", 0).add_uint8_field("y", 1).add_uint8_field("z", 2);
}

const LuaClassSpec kByte3Spec = lua_value_class<Byte3>({.name = "Byte3",
                                                        .bound = &g_byte3_class,
                                                        .alignment = 1,
                                                        .construct = construct,
                                                        .ctor_arg_count = 3,
                                                        .init_default = init_default,
                                                        .members = members});
LUA_REGISTER_CLASS(kByte3Spec);

}  // namespace
