// The integer map and its script class.
#include "game/data/defs/int_map.h"

#include "script/binding/lua_class.h"

// Keeps integer pairs in a growing hash map and exposes it to Lua through methods and a
// table-building property. Both script writers pass through store, which calls IntMap::set and
// turns its result into a retry or a script error; reads go through get_optional or walk the live
// slots. A map must be initialised before any of these calls, and destroy gives its storage back.
IntMap::SetResult IntMap::set(int32_t key, int32_t value) {
    bool found = false;
    bool no_room = false;
    const int32_t slot = map.find_or_grow(&key, &found, &no_room);
    // A negative slot means nothing was stored; no_room tells a failed growth from the reserved
    // key.
    if (slot < 0) return no_room ? SetResult::NoRoom : SetResult::EmptyKey;
    IntMapEntry* e = entry(slot);
    // The key is written for a found slot as well, where it is the same number, so storing a key
    // twice replaces its value and adds no entry.
    e->key = key;
    e->value = value;
    return SetResult::Stored;
}

IntMapLookup IntMap::get_optional(int32_t key) const {
    const int32_t slot = map.find(key);
    // An absent key is reported as a slot equal to the capacity. The separate found flag is needed
    // because 0 is also a value that can be stored.
    if (slot >= map.capacity()) return {0, false};
    return {entry(slot)->value, true};
}

void IntMap::destroy() {
    if (map.entries) map.clear();
    map.release();
}

LuaBoundClass g_int_map_class;

namespace {

IntMap* self(lua_State* L) { return lua_self<IntMap>(L, g_int_map_class); }

int clear(lua_State* L) {
    self(L)->clear();
    return 0;
}
// A key whose room cannot be had is tried once more after a full collection, then a script error.
void store(lua_State* L, IntMap* m, int32_t key, int32_t value) {
    IntMap::SetResult r = m->set(key, value);
    if (r == IntMap::SetResult::NoRoom) {
        // A full collection can give back storage held by unreachable script objects. The failed
        // set left the map as it was, so the same call can simply be repeated.
        lua_gc(L, LUA_GCCOLLECT, 0);
        r = m->set(key, value);
    }
    // Argument 2 is the key, as the map itself is argument 1. Both error calls leave the function
    // by a Lua error and do not return.
    if (r == IntMap::SetResult::EmptyKey) luaL_argerror(L, 2, "the key -1 cannot be stored");
    if (r == IntMap::SetResult::NoRoom)
        luaL_error(L, "IntMap: not enough memory for %d keys", static_cast<int>(m->map.count()) + 1);
}

int set(lua_State* L) {
    IntMap* m = self(L);
    const int32_t key = lua_check_int32(L, 2);
    const int32_t value = lua_check_int32(L, 3);
    store(L, m, key, value);
    return 0;
}
// The low 32 bits of an integer argument.
int32_t low_word(lua_State* L, int arg) {
    // Going through unsigned types keeps the low half without overflow: 4294967301 becomes 5, and
    // 4294967295 becomes -1, which is refused as a key but stored as a value.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(luaL_checkinteger(L, arg))));
}
int put(lua_State* L) {
    IntMap* m = self(L);
    const int32_t key = low_word(L, 2);
    const int32_t value = low_word(L, 3);
    store(L, m, key, value);
    return 0;
}
// Values reach scripts as unsigned 32-bit numbers, keys as signed ones.
void push_value(lua_State* L, int32_t v) { lua_pushnumber(L, static_cast<double>(static_cast<uint32_t>(v))); }
int get(lua_State* L) {
    const IntMapLookup r = self(L)->get_optional(lua_check_int32(L, 2));
    // A stored -1 comes out as 4294967295, which a double holds exactly.
    if (r.found) push_value(L, r.value);
    else lua_pushnil(L);
    return 1;
}
int pairs_property(lua_State* L) {
    IntMap* m = self(L);
    // Each read builds a new table, sized for the live entries, so changes a script makes to it do
    // not reach the map.
    lua_createtable(L, 0, m->map.count());
    for (int32_t i = 0; i < m->map.capacity(); ++i) {
        if (!m->map.is_live(i)) continue;
        lua_pushinteger(L, m->entry(i)->key);
        push_value(L, m->entry(i)->value);
        // The table lies below the key and value just pushed, hence -3; the call pops both,
        // leaving the table on top for the next entry.
        lua_rawset(L, -3);
    }
    return 1;
}

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<IntMap*>(object)->init(); }
void destruct(LuaClassDescriptor*, void* object) { static_cast<IntMap*>(object)->destroy(); }
void init_default(uintptr_t, void* object) { static_cast<IntMap*>(object)->init(); }

const LuaMethod kMethods[] = {{"clear", clear}, {"put", put}, {"get", get}, {"set", set}};
const LuaProperty kProperties[] = {{"items", pairs_property, nullptr}, {"pairs", pairs_property, nullptr}};
const LuaClassSpec kIntMapSpec{.name = "IntMap",
                               .bound = &g_int_map_class,
                               .alignment = 8,
                               .size_of = lua_size_of<IntMap>,
                               .construct = construct,
                               .destruct = destruct,
                               .init_default = init_default,
                               .methods = kMethods,
                               .properties = kProperties};
LUA_REGISTER_CLASS(kIntMapSpec);

}  // namespace
