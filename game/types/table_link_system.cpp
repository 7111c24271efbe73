/*
 * Gives Lua scripts two classes: a table that maps an entity to at most one other entity, and a
 * system object whose fields scripts point at other script objects. Both classes send construction
 * and default setup through one shared initialiser, so neither path can leave a field unset. The
 * clock is the field with its own setter, because it keeps a raw pointer into a script object
 * together with the Lua reference for that object. The two must change together, and the
 * destructor gives the reference back.
 */
#include "game/types/table_link_system.h"

#include <cstring>
#include <new>

#include "script/binding/member_kinds.h"
#include "script/hosting/component_table_script.h"

// memset writes the marker into every byte, so this fill is right only while EntityIndex is one
// byte wide.
void EntityLinkTable::clear() { std::memset(links, kNoEntity, sizeof links); }

LuaBoundClass g_table_link_system_class;
LuaBoundClass g_entity_link_table_class;

namespace {

using namespace member_kinds;

EntityLinkTable* links_self(lua_State* L) { return lua_self<EntityLinkTable>(L, g_entity_link_table_class); }
void construct_links(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<EntityLinkTable*>(object)->clear();
}
void default_links(uintptr_t, void* object) { static_cast<EntityLinkTable*>(object)->clear(); }
// An entity argument: 0 to 127.
EntityIndex entity_arg(lua_State* L, int arg) {
    const lua_Integer e = luaL_checkinteger(L, arg);
    // The test runs on the full Lua integer before the narrowing cast, so 300 raises an argument
    // error and cannot wrap into a valid index. The marker 128 is refused as well, which leaves
    // nil as the way to remove a link.
    if (e < 0 || e >= kMaxEntities) luaL_argerror(L, arg, "entity 0 to 127 expected");
    return static_cast<EntityIndex>(e);
}
// links:set(a, b) links a to b (nil: no link); links:get(a) -> b or nil.
int links_set(lua_State* L) {
    EntityLinkTable* t = links_self(L);
    const EntityIndex a = entity_arg(L, 2);
    // Links go one way: set(3, 7) makes get(3) return 7 and leaves the slot of 7 alone. A bad
    // second entity raises its error before the store, so the old link survives.
    t->links[a] = lua_isnoneornil(L, 3) ? kNoEntity : entity_arg(L, 3);
    return 0;
}
int links_get(lua_State* L) {
    EntityLinkTable* t = links_self(L);
    const EntityIndex b = t->links[entity_arg(L, 2)];
    if (b == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, b);
    return 1;
}
int links_clear(lua_State* L) {
    links_self(L)->clear();
    return 0;
}
const LuaMethod kLinksMethods[] = {{"set", links_set}, {"get", links_get}, {"clear", links_clear}};
const LuaClassSpec kLinksSpec{.name = "EntityLinkTable",
                              .bound = &g_entity_link_table_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<EntityLinkTable>,
                              .construct = construct_links,
                              .init_default = default_links,
                              .trivial = true,
                              .methods = kLinksMethods};
LUA_REGISTER_CLASS(kLinksSpec);

TableLinkSystem* system_self(lua_State* L) { return lua_self<TableLinkSystem>(L, g_table_link_system_class); }
void init_system(void* object) {
    auto* s = static_cast<TableLinkSystem*>(object);
    std::memset(object, 0, sizeof *s);
    // Here -1 means that no reference is held. The zero left by memset would make set_clock
    // release reference 0, which this object never took.
    s->clock_ref = -1;
}
void construct_system(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { init_system(object); }
void default_system(uintptr_t, void* object) { init_system(object); }
void destruct_system(LuaClassDescriptor*, void* object) {
    auto* s = static_cast<TableLinkSystem*>(object);
    // The callback receives no lua_State, so the state comes from script_calling_state().
    LuaBinding::release_ref(script_calling_state(), &s->clock_ref);
}

// The clock: the time value inside a script's Int64Value object; pushed back as a copy.
int set_clock(lua_State* L, int arg, void* field) {
    int64_t* p = nullptr;
    if (!lua_isnoneornil(L, arg))
        p = &static_cast<Int64Value*>(LuaBinding::to_native(L, &g_int64_value_class.descriptor, arg, nullptr))->value;
    // The setter is handed only the address of the clock member; subtracting its offset gives the
    // owning system, where clock_ref lives.
    auto* s = reinterpret_cast<TableLinkSystem*>(static_cast<unsigned char*>(field) - offsetof(TableLinkSystem, clock));
    // clock_ref has room for one reference, so the old one goes before the new one is stored.
    // Assigning the same object again works, because the argument on the Lua stack keeps it
    // reachable in between.
    if (s->clock_ref != -1) LuaBinding::release_ref(L, &s->clock_ref);
    if (p) LuaBinding::store_ref(L, arg, &s->clock_ref);
    // For nil, p is still null here, and push_clock turns that back into nil.
    std::memcpy(field, &p, sizeof p);
    return 0;
}
int push_clock(lua_State* L, const void* field) {
    int64_t* p;
    std::memcpy(&p, field, sizeof p);
    if (!p) {
        lua_pushnil(L);
        return 1;
    }
    return push_ticktime_member(L, p);
}
void system_members(LuaClassBuilder& b) {
    add_object_ref_or_nil_field<g_component_table_class>(b, offsetof(TableLinkSystem, velocities), "velocities");
    add_bound_object_ref_field(b, offsetof(TableLinkSystem, aux), "aux_5");
    add_object_ref_or_nil_field<g_entity_link_table_class>(b, offsetof(TableLinkSystem, link_table), "link_table");
    b.add_member("clock", &TableLinkSystem::clock, set_clock, push_clock);
}
// update(self, context object, time): the arguments are checked; nothing is linked yet.
int system_update(lua_State* L) {
    system_self(L);
    lua_any_bound_arg(L, 2, false);
    lua_check_int64(L, 3);
    return 0;
}
const LuaMethod kSystemMethods[] = {{"update", system_update}};
// These match the members: velocities, link_table and clock each take an object of one of these
// classes.
LuaBoundClass* const kSystemPrerequisites[] = {&g_component_table_class, &g_entity_link_table_class,
                                               &g_int64_value_class};
const LuaClassSpec kSystemSpec{.name = "TableLinkSystem",
                               .bound = &g_table_link_system_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<TableLinkSystem>,
                               .construct = construct_system,
                               .destruct = destruct_system,
                               .init_default = default_system,
                               .methods = kSystemMethods,
                               .members = system_members,
                               .prerequisites = kSystemPrerequisites};
LUA_REGISTER_CLASS(kSystemSpec);

}  // namespace
