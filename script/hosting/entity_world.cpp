// The entity world: one block of component tables with a name directory, and its script class.
#include "script/hosting/entity_world.h"

#include <cstring>

#include "script/binding/heap.h"
#include "script/binding/job_holds.h"
#include "script/binding/script_bound_object.h"
#include "script/hosting/component_table_script.h"

namespace {
// Tables start on this boundary inside the block, whatever their element alignment up to it.
constexpr size_t kBlockAlignment = 64;
}  // namespace

int32_t entity_world_name_hash(const NameArg& name) {
    if (name.handle) return name.handle->hash;
    const char* text = name.text ? name.text : "";
    return StringPool::string_hash(text, std::strlen(text));
}

EntityWorld::~EntityWorld() {
    // Registrations still in the map give back what their holders took for them (a behaviour
    // pinned by RegisteredPtr:reset would otherwise stay pinned for good once its value is gone).
    for (int32_t i = 0; i < registered_count_; ++i)
        if (registrations_[i].on_world_end) registrations_[i].on_world_end(registrations_[i].node);
    for (int32_t i = 0; i < table_count_; ++i)
        forget_table_element_class(reinterpret_cast<ComponentTable*>(block_ + directory_[i].offset));
    if (block_) engine_heap().free(block_);
}

ComponentTable* EntityWorld::find_table_by_hash(int32_t name_hash) const {
    for (int32_t i = 0; i < table_count_; ++i)
        if (directory_[i].name_hash == name_hash) return reinterpret_cast<ComponentTable*>(block_ + directory_[i].offset);
    return nullptr;
}

ComponentTable* EntityWorld::find_table(const NameArg& name) const { return find_table_by_hash(entity_world_name_hash(name)); }

ComponentTable* EntityWorld::add_table(const NameArg& name, int32_t alignment, int32_t stride, int32_t capacity) {
    const int32_t hash = entity_world_name_hash(name);
    if (table_count_ >= kMaxTables || find_table_by_hash(hash)) return nullptr;
    if (alignment <= 0 || (alignment & (alignment - 1)) != 0 || static_cast<size_t>(alignment) > kBlockAlignment ||
        stride < 0 || capacity < 0 || capacity > kMaxEntities)
        return nullptr;
    const size_t offset = align_up(block_size_, kBlockAlignment);
    const size_t size = ComponentTable::byte_size(alignment, stride, capacity);
    auto* grown = static_cast<unsigned char*>(engine_heap().allocate(offset + size, kBlockAlignment));
    if (!grown) return nullptr;
    if (block_) {
        std::memcpy(grown, block_, block_size_);
        // The tables move with the block, and the classes their elements were made as with them.
        for (int32_t i = 0; i < table_count_; ++i)
            move_table_element_class(reinterpret_cast<ComponentTable*>(block_ + directory_[i].offset),
                                     reinterpret_cast<ComponentTable*>(grown + directory_[i].offset));
        engine_heap().free(block_);
    }
    block_ = grown;
    block_size_ = offset + size;
    auto* table = reinterpret_cast<ComponentTable*>(block_ + offset);
    forget_table_element_class(table);
    table->alignment = alignment;
    table->stride = stride;
    table->count = 0;
    table->capacity = capacity;
    std::memset(table->slot_of_entity, kNoEntity, sizeof(table->slot_of_entity));
    std::memset(table->entity_of_slot(), kNoEntity, static_cast<size_t>(capacity));
    directory_[table_count_++] = DirectoryEntry{hash, static_cast<int32_t>(offset)};
    return table;
}

bool EntityWorld::register_id(uint64_t id, void* node, void* object, void* part, void (*on_world_end)(void*)) {
    if (id == 0) return false;
    for (int32_t i = 0; i < registered_count_; ++i)
        if (registrations_[i].id == id) {
            registrations_[i] = Registration{id, node, object, part, on_world_end};
            return true;
        }
    if (registered_count_ >= kMaxRegistered) return false;
    registrations_[registered_count_++] = Registration{id, node, object, part, on_world_end};
    return true;
}

void EntityWorld::unregister(uint64_t id) {
    for (int32_t i = 0; i < registered_count_; ++i)
        if (registrations_[i].id == id) {
            registrations_[i] = registrations_[--registered_count_];
            registrations_[registered_count_] = Registration{};
            return;
        }
}

const EntityWorld::Registration* EntityWorld::find_registration(uint64_t id) const {
    if (id == 0) return nullptr;
    for (int32_t i = 0; i < registered_count_; ++i)
        if (registrations_[i].id == id) return &registrations_[i];
    return nullptr;
}

void* EntityWorld::find_registered(uint64_t id) const {
    const Registration* r = find_registration(id);
    if (!r || !r->node) return nullptr;
    return static_cast<unsigned char*>(r->node) - kRegisteredNodeOffset;
}

int entity_world_query_registered(lua_State* L, const EntityWorld& world, const uint64_t* id) {
    const EntityWorld::Registration* r = world.find_registration(*id);
    if (!r) return 0;
    LuaBinding::push_bound(static_cast<ScriptBoundObject*>(r->object), L);
    return 1;
}

LuaBoundClass g_entity_world_class;

namespace {

EntityWorld* self(lua_State* L) { return lua_self<EntityWorld>(L, g_entity_world_class); }

// world:add_table(name, alignment, stride, capacity) -> true when the table was added.
int world_add_table(lua_State* L) {
    EntityWorld* world = self(L);
    const char* name = luaL_checkstring(L, 2);
    const lua_Integer alignment = luaL_checkinteger(L, 3);
    const lua_Integer stride = luaL_checkinteger(L, 4);
    const lua_Integer capacity = luaL_checkinteger(L, 5);
    if (world->tables_lent) return luaL_error(L, "EntityWorld: tables were handed out; add every table before the first table()");
    const bool in_range = alignment > 0 && alignment <= 4096 && stride >= 0 && stride <= (1 << 24) && capacity >= 0 &&
                          capacity <= kMaxEntities;
    lua_pushboolean(L, in_range && world->add_table(name, static_cast<int32_t>(alignment), static_cast<int32_t>(stride),
                                                    static_cast<int32_t>(capacity)) != nullptr);
    return 1;
}
int world_has_table(lua_State* L) {
    EntityWorld* world = self(L);
    lua_pushboolean(L, world->find_table(luaL_checkstring(L, 2)) != nullptr);
    return 1;
}
ComponentTable* check_table(lua_State* L, EntityWorld* world, int arg) {
    const char* name = luaL_checkstring(L, arg);
    ComponentTable* table = world->find_table(name);
    if (!table) luaL_error(L, "the world has no table '%s'", name);
    return table;
}

// world:table(name, Class) -> the table as a table of Class values (an error for an unknown name or
// a class whose values are not the table's element size).
int world_table(lua_State* L) {
    EntityWorld* world = self(L);
    ComponentTable* table = check_table(L, world, 2);
    LuaClassDescriptor* d = check_table_element_class(L, 3, table, false);
    world->tables_lent = true;
    push_table_of(L, table, d);
    return keep_owner_alive(L, 1);  // the table lives in the world: the world outlives the value
}
// world:insert(name, entity, Class) -> true when the entity has an element in the table: a new one
// is made as Class makes a value without arguments (false for a full table or no entity; a class
// whose values cannot be elements is a script error).
// A table that running jobs hold is refused, as its own insert is.
int world_insert(lua_State* L) {
    EntityWorld* world = self(L);
    ComponentTable* table = check_table(L, world, 2);
    if (const char* reason = job_hold_reason(table))
        return luaL_error(L, "EntityWorld's table '%s': %s", lua_tostring(L, 2), reason);
    const lua_Integer e = luaL_checkinteger(L, 3);
    LuaClassDescriptor* d = check_table_element_class(L, 4, table, true);
    lua_pushboolean(L, e >= 0 && e < kMaxEntities && insert_table_element(L, table, static_cast<uint32_t>(e), d, 4) != nullptr);
    return 1;
}
int world_table_count(lua_State* L) {
    lua_pushinteger(L, self(L)->table_count());
    return 1;
}

constexpr LuaMethod kWorldMethods[] = {{"add_table", world_add_table},
                                       {"has_table", world_has_table},
                                       {"table", world_table},
                                       {"insert", world_insert}};
constexpr LuaProperty kWorldProperties[] = {{"table_count", world_table_count, nullptr}};

const LuaClassSpec kWorldSpec{.name = "EntityWorld",
                              .bound = &g_entity_world_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<EntityWorld>,
                              .construct = lua_construct_default<EntityWorld>,
                              .destruct = lua_destruct<EntityWorld>,
                              .methods = kWorldMethods,
                              .properties = kWorldProperties};
LUA_REGISTER_CLASS(kWorldSpec);

}  // namespace
