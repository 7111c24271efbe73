#include "records/layouts/small_int_members.h"

#include <cstring>

#include "records/layouts/counted_arrays.h"

int push_uint8_member(lua_State* L, const void* field) {
    lua_pushinteger(L, *static_cast<const uint8_t*>(field));
    return 1;
}

int push_uint16_member(lua_State* L, const void* field) {
    uint16_t v;
    std::memcpy(&v, field, 2);
    lua_pushinteger(L, v);
    return 1;
}

int set_uint8_member(lua_State* L, int arg, void* field) {
    *static_cast<uint8_t*>(field) = static_cast<uint8_t>(luaL_checkinteger(L, arg) & 0xFF);
    return 0;
}

int set_uint16_member(lua_State* L, int arg, void* field) {
    const uint16_t v = static_cast<uint16_t>(luaL_checkinteger(L, arg) & 0xFFFF);
    std::memcpy(field, &v, 2);
    return 0;
}

LuaClassBuilder& add_uint8_field(LuaClassBuilder& builder, int32_t offset, const char* name) {
    return builder.add_member(name, offset, set_uint8_member, push_uint8_member);
}
LuaClassBuilder& add_uint16_field(LuaClassBuilder& builder, int32_t offset, const char* name) {
    return builder.add_member(name, offset, set_uint16_member, push_uint16_member);
}
LuaClassBuilder& add_uint8_field_readonly(LuaClassBuilder& builder, int32_t offset, const char* name) {
    return builder.add_member(name, offset, nullptr, push_uint8_member);
}
LuaClassBuilder& add_uint16_field_readonly(LuaClassBuilder& builder, int32_t offset, const char* name) {
    return builder.add_member(name, offset, nullptr, push_uint16_member);
}

// ---- the six-integer record class ----------------------------------------------------------

namespace {

LuaBoundClass g_int6_record_class;

void construct_int6(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<Int6Record*>(object)->init();
}

void int6_members(LuaClassBuilder& b) {
    // Added third to sixth, then first and second.
    b.add_int32_field("third", 8)
        .add_int32_field("fourth", 12)
        .add_int32_field("fifth", 16)
        .add_int32_field("sixth", 20)
        .add_int32_field("first", 0)
        .add_int32_field("second", 4);
}

const LuaClassSpec kInt6RecordSpec{.name = "Int6Record",
                                   .bound = &g_int6_record_class,
                                   .storage = kLuaStorageValue,
                                   .alignment = 4,
                                   .size_of = lua_size_of<Int6Record>,
                                   .to_native = lua_value_to_native<Int6Record>,
                                   .push = lua_value_push<Int6Record>,
                                   .construct = construct_int6,
                                   .trivial = true,
                                   .members = int6_members};
LUA_REGISTER_CLASS(kInt6RecordSpec);

}  // namespace
