// The name-set script class.
#include "script/binding/name_sets.h"

#include <cstddef>
#include <new>

#include "script/binding/heap.h"

int32_t g_name_set_high_water = 0;
LuaBoundClass g_name_set_class;

namespace {

NameHashMap* self(lua_State* L) { return lua_self<NameHashMap>(L, g_name_set_class); }

// What a set keeps counts against the script budget as its large blocks do (Heap::
// count_native_bytes): its slot table, however small, and the record of each name it holds.
int64_t table_bytes(const NameHashMap* set) {
    return Heap::uncounted_bytes(static_cast<size_t>(set->capacity) * static_cast<size_t>(set->entry_size));
}
int64_t name_bytes(const NameHandle* name) {
    return static_cast<int64_t>(offsetof(NameHandle, text)) + static_cast<int64_t>(name->length()) + 1;
}
int64_t held_name_bytes(const NameHashMap* set) {
    int64_t bytes = 0;
    for (int32_t i = 0; i < set->capacity; ++i)
        if (set->is_live(i)) bytes += name_bytes(set->key_at(i));
    return bytes;
}

int32_t check_limit(lua_State* L, int arg) {
    const lua_Integer n = luaL_checkinteger(L, arg);
    if (n < 0 || n > kNameSetMaxLimit) luaL_argerror(L, arg, "capacity out of range");
    return static_cast<int32_t>(n);
}

void construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const int32_t limit = check_limit(L, first);
    auto* set = static_cast<NameHashMap*>(object);
    set->init(kNameSetEntrySize, 0);
    set->rehash(limit);
    Heap::count_native_bytes(table_bytes(set));
}

void destruct(LuaClassDescriptor*, void* object) {
    auto* set = static_cast<NameHashMap*>(object);
    Heap::count_native_bytes(-table_bytes(set) - held_name_bytes(set));
    set->release_all();
    name_release_and_clear(set->empty_key);
}

int set_resize(lua_State* L) {
    NameHashMap* set = self(L);
    const int32_t n = check_limit(L, 2);
    if (n < set->count) luaL_argerror(L, 2, "capacity below the member count");
    const int64_t before = table_bytes(set);
    set->rehash(n);
    Heap::count_native_bytes(table_bytes(set) - before);
    return 0;
}

// Empties the set; its capacity stays, so it can be filled again.
int set_clear(lua_State* L) {
    NameHashMap* set = self(L);
    Heap::count_native_bytes(-held_name_bytes(set));
    set->clear();
    return 0;
}

int set_contains(lua_State* L) {
    NameHashMap* set = self(L);
    NameHandle* name = nullptr;
    LuaBinding::read_name_arg(L, 2, &name);
    lua_pushboolean(L, set->find(NameArg(name)) != set->capacity);
    name_release(name);
    return 1;
}

int set_add(lua_State* L) {
    NameHashMap* set = self(L);
    NameHandle* h = nullptr;
    LuaBinding::read_name_arg(L, 2, &h);
    // A new name in a full set is the script's error (the map itself would end the process).
    const bool empty = h == set->empty_key || h->length() == 0;
    if (!empty && set->count >= set->limit && set->find(NameArg(h)) == set->capacity) {
        name_release(h);
        return luaL_error(L, "NameSet is full (%d names): resize it before adding more", static_cast<int>(set->limit));
    }
    const Name name = Name::adopt(h);
    bool found = false;
    const int32_t i = set->find_or_insert(NameArg(name.get()), &found);
    if (i < 0) return 0;  // the empty name marks free slots and is never a member
    if (!found) {
        set->key_at(i) = name_add_ref(name.get());
        Heap::count_native_bytes(name_bytes(name.get()));
    }
    *set->value_at(i) = 1;
    if (set->count > g_name_set_high_water) g_name_set_high_water = set->count;
    return 0;
}

int set_remove(lua_State* L) {
    NameHashMap* set = self(L);
    NameHandle* name = nullptr;
    LuaBinding::read_name_arg(L, 2, &name);
    const int32_t i = set->find(NameArg(name));
    if (i != set->capacity) {
        Heap::count_native_bytes(-name_bytes(set->key_at(i)));
        set->erase_at(i);
    }
    name_release(name);
    return 0;
}

int set_names(lua_State* L) {
    const NameHashMap* set = self(L);
    lua_createtable(L, set->count, 0);
    int index = 1;
    for (int32_t i = 0; i < set->capacity; ++i) {
        if (!set->is_live(i)) continue;
        const NameHandle* key = set->key_at(i);
        lua_pushlstring(L, key->c_str(), key->length());
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

const LuaMethod kNameSetMethods[] = {{"resize", set_resize}, {"clear", set_clear},   {"contains", set_contains},
                                     {"add", set_add},       {"remove", set_remove}};
const LuaProperty kNameSetProperties[] = {{"names", set_names, nullptr}};

const LuaClassSpec kNameSetSpec{.name = "NameSet", .bound = &g_name_set_class, .storage = kLuaStorageObject,
                                .alignment = 8, .size_of = lua_size_of<NameHashMap>, .construct = construct,
                                .ctor_arg_count = 1, .destruct = destruct, .methods = kNameSetMethods,
                                .properties = kNameSetProperties};
LUA_REGISTER_CLASS(kNameSetSpec);

}  // namespace
