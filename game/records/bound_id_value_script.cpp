// The script class of a bound 4-byte id: record members that hold an id convert through it, so
// an id member takes a script integer or a BoundIdValue and always reads as a plain integer.
#include <cstring>

#include "script/binding/lua_class.h"

LuaBoundClass g_bound_id_value_class;

namespace {

// An id from a script integer (a 32-bit word: -2147483648 to 4294967295, the unsigned half read
// as its two's-complement id; anything else a script error naming the member or argument) or
// from a BoundIdValue.
int32_t id_arg(lua_State* L, int arg) {
    if (lua_type(L, arg) == LUA_TNUMBER)
        return static_cast<int32_t>(static_cast<uint32_t>(lua_check_member_integer(L, arg, INT32_MIN, UINT32_MAX)));
    const void* p = LuaBinding::to_native(L, &g_bound_id_value_class.descriptor, arg, nullptr);
    int32_t id;
    std::memcpy(&id, p, 4);
    return id;
}

void* to_native(lua_State* L, LuaClassDescriptor*, int arg, void* out) {
    const int32_t id = id_arg(L, arg);
    if (out) std::memcpy(out, &id, 4);
    return out;
}
int push(lua_State* L, LuaClassDescriptor*, const void* field) {
    if (!field) {
        lua_pushnil(L);
        return 1;
    }
    int32_t id;
    std::memcpy(&id, field, 4);
    lua_pushinteger(L, id);
    return 1;
}

void construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first_arg) {
    const int32_t id = lua_isnoneornil(L, first_arg) ? -1 : id_arg(L, first_arg);
    std::memcpy(object, &id, 4);
}
void init_default(uintptr_t, void* object) {
    const int32_t id = -1;
    std::memcpy(object, &id, 4);
}
int32_t size_of() { return 4; }
void members(LuaClassBuilder& b) { b.add_int32_field("value", 0); }

const LuaClassSpec kBoundIdSpec{.name = "BoundIdValue",
                                .bound = &g_bound_id_value_class,
                                .storage = kLuaStorageValue,
                                .alignment = 4,
                                .size_of = size_of,
                                .to_native = to_native,
                                .push = push,
                                .construct = construct,
                                .ctor_arg_count = 1,
                                .init_default = init_default,
                                .trivial = true,
                                .members = members};
LUA_REGISTER_CLASS(kBoundIdSpec);

}  // namespace
