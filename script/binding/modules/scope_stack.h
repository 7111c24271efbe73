#pragma once
// A stack of named scopes for scripts. Each scope lists up to 64 entries; each entry refers to an
// element record with a name, a tag, an id and three flags. Scopes are opened on top of the stack
// with a name and an integer key; name lookups walk outward through a chain in which a scope's key
// is the id of the entry that owns it. Scopes and entries come from two fixed pools built with the
// stack, so nothing is allocated afterwards.
//
// Names passed in are borrowed (the stack takes its own references).
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/modules/element_record.h"

// A fixed pool of equal nodes for the scope stack. Nodes given back are linked through their first
// word and taken again first, newest first; nodes not taken since the pool was (re)linked follow in
// address order. Those are not threaded into the list, so the storage's pages stay untouched until
// nodes are taken: the order of taking is that of a list linked in address order.
struct ScopeNodePool {
    int32_t capacity;
    void* free;
    void* storage;
    int32_t used;
    int32_t high_water;
    int32_t node_size;
    uint8_t flag;
    char debug_name[64];
    int32_t fresh;  // nodes [0, fresh) have been taken since the last relink

    void build(int32_t count, int32_t size, const char* name);
    // The first free node (null when the pool is empty).
    void* take();
    // No node left to take.
    bool empty() const { return !free && fresh >= capacity; }
    void give_back(void* node);
    // Whether `node` is a node taken from this pool and not given back since: within the storage,
    // at a node's start, among the nodes taken since the last relink and not on the free list
    // (walked: as long as the nodes given back since the last relink, at most `capacity`).
    bool holds_taken(const void* node) const;
    // Every node free again; taking starts again at the first node.
    void relink();
    void release();
};

struct ScopeEntry {
    NameHandle* name;
    int32_t id;
    NameHandle* tag;
    uint8_t flag_a;
    uint8_t flag_b;
    uint8_t flag_c;
    uint8_t live;  // taken from the pool
    ElementRecord* object;  // the entry's own copy (ScopeStack::set_entry_object)
};
static_assert(sizeof(ScopeEntry) == 40 && offsetof(ScopeEntry, tag) == 16 && offsetof(ScopeEntry, flag_a) == 24 &&
              offsetof(ScopeEntry, object) == 32);

constexpr int32_t kScopeEntryCapacity = 64;
struct EntryPtrArray {
    int32_t count;
    int32_t capacity;
    int64_t reserved;
    ScopeEntry* items[kScopeEntryCapacity];
};
static_assert(sizeof(EntryPtrArray) == 528);

class ScopeNode {
public:
    virtual ~ScopeNode() = default;
    NameHandle* name = nullptr;
    EntryPtrArray entries{};
    int32_t serial = 0;
    int32_t key = 0;
};
static_assert(sizeof(ScopeNode) == 552);

constexpr int32_t kScopeStackDepth = 1024;
constexpr int32_t kScopeEntryPoolSize = 4096;

class ScopeStack {
public:
    ScopeStack();
    virtual ~ScopeStack();
    ScopeStack(const ScopeStack&) = delete;
    ScopeStack& operator=(const ScopeStack&) = delete;

    // Null when the stack or the scope pool is full.
    ScopeNode* push_scope(int32_t scope_key, NameHandle* scope_name);
    // 1-based from the bottom; null outside 1..depth.
    ScopeNode* scope_at(int32_t position) const;
    // False when the position is outside 1..depth or the scope already lists 64 entries.
    bool add_to_scope(int32_t position, ScopeEntry* entry);
    // Null when the entry pool is empty.
    // Gives the entry a copy of the record (none for null), freeing its earlier one.
    static void set_entry_object(ScopeEntry* entry, const ElementRecord* object);
    ScopeEntry* create_entry(NameHandle* entry_name, NameHandle* entry_tag, ElementRecord* object, bool a, bool b,
                             bool c);
    ScopeNode* find_scope(const NameHandle* scope_name, int32_t scope_key) const;
    ScopeNode* find_entry_scope(int32_t id) const;
    ScopeNode* resolve(const NameHandle* scope_name, int32_t scope_key) const;
    ScopeNode* resolve_owner(const NameHandle* scope_name, int32_t scope_key) const;
    // Every scope and entry back to its pool; depth and both counters 0.
    void reset();
    void release_pools();
    // Whether `entry` is a live entry of a stack that exists: a pointer a script's entry list holds
    // is read only then. A slot freed and taken again names the entry made in it (a stale pointer
    // reads as that entry, never as freed memory).
    static bool is_live_entry(const ScopeEntry* entry);

    int32_t entry_counter = 0;
    int32_t scope_counter = 0;
    int32_t user_value = 0;
    NameHandle* name = nullptr;
    int32_t depth = 0;
    ScopeNode* scopes[kScopeStackDepth] = {};
    ScopeNodePool scope_pool{};
    ScopeNodePool entry_pool{};

private:
    ScopeStack* next_stack_ = nullptr;  // the stacks that exist, for is_live_entry
};

extern LuaBoundClass g_scope_stack_class;
extern LuaBoundClass g_scope_node_class;
extern LuaBoundClass g_scope_entry_class;
extern LuaBoundClass g_entry_ptr_array_class;
void scope_stack_push(lua_State* L, ScopeStack* stack);
