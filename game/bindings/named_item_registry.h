#pragma once
// A registry of named groups of small items, backed by a fixed pool of 32-byte item blocks, with
// a per-entity side table and a display name. Scripts read it as tables; in this build nothing a
// script calls adds to it, so a script-made registry stays empty.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/name_hash_map.h"

struct GroupItem {
    int64_t stamp;  // tick value
    NameHandle* name;
    int32_t count_a;
    float amount;
    int32_t count_b;
    uint32_t word;
};
static_assert(sizeof(GroupItem) == 32 && offsetof(GroupItem, count_a) == 16 && offsetof(GroupItem, count_b) == 24);

struct ItemGroup {
    NameHandle* label;
    struct {
        GroupItem** data;
        int64_t capacity;
        int32_t count;
    } items;
    int32_t value;
};
static_assert(sizeof(ItemGroup) == 40 && offsetof(ItemGroup, value) == 32);

// Fixed pool of equal blocks linked into a free list in address order.
struct ItemBlockPool {
    static constexpr int32_t kBlocks = 1048576;
    int32_t block_count;
    void* free_head;
    unsigned char* memory;
    int32_t in_use;
    int64_t block_size;

    // false when the memory cannot be had: the pool then has no blocks.
    bool init(int32_t blocks, int64_t size);
    void* take();
    void give_back(void* block);
    bool owns(const void* block) const;
    void release();
};
static_assert(sizeof(ItemBlockPool) == 40);

struct NamedItemRegistry {
    static constexpr int32_t kDisplayNameBytes = 64;
    static constexpr const char* kDefaultDisplayName = "Item registry";

    struct {
        void** data;
        int32_t capacity;
        int32_t count;
        int32_t grow_step;
    } pointers;
    NameHashMap groups;  // name -> ItemGroup, 48-byte entries
    struct {
        unsigned char* records;  // 148-byte records, first byte the entity (128: empty)
        int32_t capacity;
        int32_t limit;
        int32_t count;
        int32_t grow_step;
    } per_entity;
    ItemBlockPool pool;
    uint16_t version;
    char display_name[kDisplayNameBytes];
    uint8_t active;
    int32_t reserved_word;
    uint8_t reserved_[24];

    // A registry whose pool memory cannot be had has no blocks (pool.memory is null).
    NamedItemRegistry();
    ~NamedItemRegistry();
    NamedItemRegistry(const NamedItemRegistry&) = delete;
    NamedItemRegistry& operator=(const NamedItemRegistry&) = delete;

    // Engine-side filling: the group of a name (made empty on first use) and a new pool item in
    // it (null when the pool is exhausted). A group's address holds until the next new group.
    ItemGroup* group(const char* name);
    GroupItem* add_item(ItemGroup& group);
    // Keeps at most 63 bytes, never splitting a UTF-8 character.
    void set_display_name(const char* text);
};
static_assert(sizeof(NamedItemRegistry) == 224);

extern LuaBoundClass g_named_item_registry_class;
extern LuaBoundClass g_item_group_class;
extern LuaBoundClass g_group_item_class;
