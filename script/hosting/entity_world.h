#pragma once
// The world object that systems and behaviours receive: its component tables live in one block,
// and a directory maps the string hash of each table's name to the table's byte offset in it.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/hosting/component_table.h"

class EntityWorld {
public:
    static constexpr int32_t kMaxTables = 64;
    struct DirectoryEntry {
        int32_t name_hash;
        int32_t offset;
    };

    EntityWorld() = default;
    ~EntityWorld();
    EntityWorld(const EntityWorld&) = delete;
    EntityWorld& operator=(const EntityWorld&) = delete;

    // Adds an empty table of the given shape under the name and returns it; null when the name's
    // hash is already in the directory, the directory is full, the shape is not a table or the
    // heap refuses. Adding may move the block: tables found earlier must be found again.
    ComponentTable* add_table(const NameArg& name, int32_t alignment, int32_t stride, int32_t capacity);
    // The table of the name (its cached hash, or the string hash over at most 128 characters; an
    // absent name hashes as the empty text); null when the hash is not in the directory.
    ComponentTable* find_table(const NameArg& name) const;
    ComponentTable* find_table_by_hash(int32_t name_hash) const;
    int32_t table_count() const { return table_count_; }
    const unsigned char* block() const { return block_; }
    size_t block_size() const { return block_size_; }

    // The registration map: registered object values (64-bit ids, 0 never registered) to the
    // objects that own them. `node` lies kRegisteredNodeOffset bytes into the registered object.
    static constexpr int32_t kMaxRegistered = 256;
    static constexpr size_t kRegisteredNodeOffset = 24;
    struct Registration {
        uint64_t id;
        void* node;
        void* object;  // the registered object's ScriptBoundObject part, or null
        void* part;
        // Called with the node when the world ends while the id is still registered: a holder
        // that took a reference for the registration gives it back there.
        void (*on_world_end)(void* node);
    };
    // Registers the id (an id registered already takes the new parts); false for id 0 or a full map.
    bool register_id(uint64_t id, void* node, void* object, void* part, void (*on_world_end)(void*) = nullptr);
    void unregister(uint64_t id);
    const Registration* find_registration(uint64_t id) const;
    // The object that embeds the id's node; null when the id is not registered or has no node.
    void* find_registered(uint64_t id) const;
    int32_t registered_count() const { return registered_count_; }

    // Set once a table has been handed to a script: adding a table (which may move the block)
    // is then refused to scripts.
    bool tables_lent = false;

private:
    Registration registrations_[kMaxRegistered] = {};
    int32_t registered_count_ = 0;
    unsigned char* block_ = nullptr;
    size_t block_size_ = 0;
    int32_t table_count_ = 0;
    DirectoryEntry directory_[kMaxTables] = {};
};

// The hash a name is filed under in a world's directory.
int32_t entity_world_name_hash(const NameArg& name);

// Pushes what scripts may know of a registered id: the registered object through its class (nil
// when it has none); returns the count of values pushed (0 for an id not registered).
int entity_world_query_registered(lua_State* L, const EntityWorld& world, const uint64_t* id);

extern LuaBoundClass g_entity_world_class;

// For a call that reads the tables of a world it was given (JobValueUse::kRead) or changes them
// (kWrite) before it returns: refused while running jobs write any of its tables (hold any byte
// of them), as "EntityWorld's tables: <reason>". The conversion of a world value checks only the
// world object, not the block its tables lie in (job_holds.h).
inline void refuse_job_held_world(lua_State* L, const EntityWorld* world, JobValueUse use) {
    if (world && job_holds_any()) refuse_job_held_range(L, world->block(), world->block_size(), "EntityWorld's tables", use);
}
// The EntityWorld at arg (a script type error for anything else), checked as refuse_job_held_world.
inline EntityWorld* lua_world_arg(lua_State* L, int arg, JobValueUse use) {
    auto* world = static_cast<EntityWorld*>(LuaBinding::to_native(L, &g_entity_world_class.descriptor, arg, nullptr));
    refuse_job_held_world(L, world, use);
    return world;
}
