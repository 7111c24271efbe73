/*
 * Binds the 33-byte user id to scripts as a value class. Construction zeroes the whole struct and
 * then fills id and kind; the equality test relies on this, since it compares raw bytes. The
 * getters fetch the struct from argument 1 through the class descriptor, and push_online_user_id
 * lets C++ code hand an id to a script.
 */
#include "online/web/online_user_id_script.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/binding/value_classes.h"

LuaBoundClass g_online_user_id_class;

namespace {

// An id's 64 bits: decimal text is read unsigned (so ids above 2^63 keep every bit); anything
// else as the binding core's 64-bit integer argument.
uint64_t check_id_bits(lua_State* L, int arg) {
    if (lua_type(L, arg) == LUA_TSTRING) {
        const char* text = lua_tostring(L, arg);
        char* end = nullptr;
        // strtoull sets errno on overflow but does not clear it, so an old ERANGE would reject
        // good text.
        errno = 0;
        const unsigned long long v = std::strtoull(text, &end, 10);
        // Refuses empty text, trailing characters and overflow. strtoull would turn "-1" into 2^64
        // - 1 without an error, hence the test for the sign.
        if (end == text || *end != 0 || errno == ERANGE || text[0] == '-')
            luaL_argerror(L, arg, "unsigned decimal id text expected");
        return v;
    }
    return static_cast<uint64_t>(lua_check_int64(L, arg));
}

void construct_id(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* id = static_cast<OnlineUserId*>(object);
    std::memset(id, 0, sizeof *id);
    if (lua_isnoneornil(L, first)) return;
    id->id = check_id_bits(L, first);
    id->kind = kOnlineUserIdNumeric;
}

const OnlineUserId* self(lua_State* L, int arg = 1) {
    return static_cast<const OnlineUserId*>(LuaBinding::to_native(L, &g_online_user_id_class.descriptor, arg, nullptr));
}

int id_bits(lua_State* L) {
    // The signed value carries the same bits: 2^64 - 1 is stored as -1 here, while to_string
    // prints it unsigned.
    const Int64Value v{static_cast<int64_t>(self(L)->id)};
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &v);
}
int id_kind(lua_State* L) {
    lua_pushinteger(L, self(L)->kind);
    return 1;
}
int id_is_set(lua_State* L) {
    lua_pushboolean(L, self(L)->kind != 0);
    return 1;
}
int id_to_string(lua_State* L) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, self(L)->id);
    lua_pushstring(L, text);
    return 1;
}
int id_eq(lua_State* L) {
    // OnlineUserId(0) and OnlineUserId() differ, as their kind bytes are 1 and 0.
    lua_pushboolean(L, std::memcmp(self(L, 1), self(L, 2), sizeof(OnlineUserId)) == 0);
    return 1;
}

const LuaMethod kIdMethods[] = {{"to_string", id_to_string}, {"__tostring", id_to_string}, {"__eq", id_eq}};
const LuaProperty kIdProperties[] = {{"id", id_bits, nullptr}, {"kind", id_kind, nullptr}, {"is_set", id_is_set, nullptr}};
LuaBoundClass* const kIdPrerequisites[] = {&g_int64_value_class};
const LuaClassSpec kIdSpec = lua_value_class<OnlineUserId>(
    {.name = "OnlineUserId", .bound = &g_online_user_id_class, .alignment = 1, .construct = construct_id,
     .ctor_arg_count = 1, .value_size = static_cast<int32_t>(sizeof(OnlineUserId)), .methods = kIdMethods,
     .properties = kIdProperties, .prerequisites = kIdPrerequisites});
LUA_REGISTER_CLASS(kIdSpec);

}  // namespace

int push_online_user_id(lua_State* L, const OnlineUserId& id) {
    return g_online_user_id_class.descriptor.push(L, &g_online_user_id_class.descriptor, &id);
}
