/*
 * Maps case-folded name hashes to the clip-set nodes it owns and shows the table to scripts. A
 * lookup by name goes through the hash into the int map. Insertion takes two steps: find_or_insert
 * takes a slot, then the caller stores the node in it. Scripts can ask for a name or the count but
 * have no method that adds nodes.
 */
#include "game/sim/anim/clip_set_registry.h"

#include "game/sim/anim/sim_nodes.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_clip_set_registry_class;

ClipSetRegistry::ClipSetRegistry() {
    map.init(-1, -1, sizeof(ClipSetSlot));
    map.reserve(16);
}

ClipSetRegistry::~ClipSetRegistry() {
    // The map knows its slots only by size, so the nodes have to be deleted here, before release
    // gives the slots up.
    for (int32_t i = 0; i < map.capacity(); ++i)
        if (map.is_live(i)) delete slot_at(i)->node;
    map.release();
}

bool ClipSetRegistry::contains(const char* name) const {
    return find(hash_name_lower32(name ? name : "")) != nullptr;
}

int32_t ClipSetRegistry::find_or_insert(int32_t key, bool* existed) {
    bool found = false;
    const int32_t slot = map.find_or_insert(&key, &found);
    if (existed) *existed = found;
    // A new slot starts with a null node, so find reports it as absent and the destructor can
    // delete it even if the caller stores nothing.
    if (slot >= 0 && !found) {
        slot_at(slot)->key = key;
        slot_at(slot)->node = nullptr;
    }
    return slot;
}

SampleClipNode* ClipSetRegistry::find(uint32_t key) const {
    const int32_t i = map.find(static_cast<int32_t>(key));
    // An index at or past the capacity means the key was not found.
    return i < map.capacity() ? slot_at(i)->node : nullptr;
}

namespace {
ClipSetRegistry* registry_self(lua_State* L) { return lua_self<ClipSetRegistry>(L, g_clip_set_registry_class); }
int registry_contains(lua_State* L) {
    lua_pushboolean(L, registry_self(L)->contains(luaL_checkstring(L, 2)));
    return 1;
}
int registry_count(lua_State* L) {
    lua_pushinteger(L, registry_self(L)->count());
    return 1;
}
const LuaMethod kRegistryMethods[] = {{"contains", registry_contains}};
const LuaProperty kRegistryProperties[] = {{"count", registry_count, nullptr}};
const LuaClassSpec kRegistrySpec{.name = "ClipSetRegistry",
                                 .bound = &g_clip_set_registry_class,
                                 .size_of = lua_size_of<ClipSetRegistry>,
                                 .construct = lua_construct_default<ClipSetRegistry>,
                                 .destruct = lua_destruct<ClipSetRegistry>,
                                 .methods = kRegistryMethods,
                                 .properties = kRegistryProperties};
LUA_REGISTER_CLASS(kRegistrySpec);
}  // namespace
