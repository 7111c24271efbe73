// The script-made entry owner and the owner enumeration.
#include "script/modules/entry_owner.h"

#include <new>

LuaBoundClass g_entry_owner_class;
LuaBoundClass g_owner_group_enum;

bool EntryOwner::is_available(int32_t key) const {
    // The search stops at open_count because the unused entries are 0: going through the whole
    // array would report key 0 as open in a new owner.
    for (int32_t i = 0; i < open_count; ++i)
        if (open_keys[i] == key) return true;
    return false;
}

bool EntryOwner::open_key(int32_t key) {
    // This test comes before the capacity test, so opening a key again succeeds even when all 32
    // places are taken, and no duplicate uses up a place.
    if (is_available(key)) return true;
    if (open_count >= kMaxOpenKeys) return false;
    open_keys[open_count++] = key;
    return true;
}

namespace {

EntryOwner* owner_self(lua_State* L) { return lua_self<EntryOwner>(L, g_entry_owner_class); }

// open(owner, key): raises an argument error when the owner already holds its most keys.
int owner_open(lua_State* L) {
    EntryOwner* owner = owner_self(L);
    const lua_Integer key = luaL_checkinteger(L, 2);
    // The range is checked on the wide integer before the cast, since narrowing 2^32 would give
    // key 0. luaL_argerror does not return, so a refused key does not reach open_key.
    if (key < INT32_MIN || key > INT32_MAX) luaL_argerror(L, 2, "32-bit key expected");
    if (!owner->open_key(static_cast<int32_t>(key))) luaL_argerror(L, 2, "the owner holds no more keys");
    return 0;
}
int owner_is_available(lua_State* L) {
    // The call is virtual, so an owner class that overrides the query answers here with its own
    // rule.
    lua_pushboolean(L, owner_self(L)->is_available(lua_check_int32(L, 2)));
    return 1;
}

// Placement new in the storage the binding provides sets up the virtual table and the empty key
// list, which the methods rely on.
void construct_owner(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) EntryOwner(); }

const LuaMethod kOwnerMethods[] = {{"open", owner_open}, {"is_available", owner_is_available}};
const LuaClassSpec kOwnerSpec{.name = "EntryOwner",
                              .bound = &g_entry_owner_class,
                              .alignment = 8,
                              .size_of = lua_size_of<EntryOwner>,
                              .construct = construct_owner,
                              .destruct = lua_destruct<EntryOwner>,
                              .methods = kOwnerMethods};

const LuaEnumValue kOwnerGroups[] = {{kOwnerGroupName, 0}};
const LuaClassSpec kOwnerGroupSpec{.name = "OwnerGroup",
                                   .bound = &g_owner_group_enum,
                                   .storage = kLuaStorageEnum,
                                   .alignment = 4,
                                   .to_native = value4_to_native,
                                   .enum_values = kOwnerGroups,
                                   .enum_default = &kOwnerGroups[0]};

LUA_REGISTER_CLASS(kOwnerSpec);
LUA_REGISTER_CLASS(kOwnerGroupSpec);

}  // namespace
