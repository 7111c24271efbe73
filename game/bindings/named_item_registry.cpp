// Named item registry: pool, groups map and the script tables read from them.
#include "game/bindings/named_item_registry.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "game/bindings/trial_search.h"
#include "platform/services/service_registry.h"
#include "script/binding/heap.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table_script.h"

// Keeps named groups of small items, with the groups stored inside a hash map and the items in
// blocks of one preallocated pool. Engine code fills it through group() and add_item(): a group
// holds an array of pointers, the pool holds the items they point at. The script side walks the
// map's slots and builds fresh Lua tables, while its record, reset and save calls leave the
// registry as it is. Item pointers are valid only while the pool lives, so the destructor deals
// with the items before it releases the pool memory.
LuaBoundClass g_named_item_registry_class;
LuaBoundClass g_item_group_class;
LuaBoundClass g_group_item_class;

// The pool's memory comes zeroed from the engine heap (untouched pages cost nothing until a
// block is taken), and a block's link word of 0 stands for the block after it in address order,
// so the list starts in address order without a write to each block. A link to the end of the
// memory ends the list.
bool ItemBlockPool::init(int32_t blocks, int64_t size) {
    block_size = size;
    block_count = blocks;
    in_use = 0;
    free_head = nullptr;
    // A free block stores its link in its own first 8 bytes, so no block may be smaller than that.
    // take, give_back and owns must work out the same stride.
    const size_t stride = static_cast<size_t>(size < 8 ? 8 : size);
    // From the engine heap, so that a script's registry is charged to the script's memory.
    memory = static_cast<unsigned char*>(engine_heap().allocate_zeroed(static_cast<size_t>(blocks) * stride));
    if (!memory) {
        block_count = 0;
        return false;
    }
    free_head = blocks > 0 ? memory : nullptr;
    return true;
}

void* ItemBlockPool::take() {
    void* block = free_head;
    if (!block) return nullptr;
    const size_t stride = static_cast<size_t>(block_size < 8 ? 8 : block_size);
    unsigned char* end = memory + static_cast<size_t>(block_count) * stride;
    unsigned char* next = nullptr;
    std::memcpy(&next, block, sizeof next);
    // With three 32-byte blocks at M, the first take reads link 0 and moves the head to M + 32.
    // The third computes M + 96, which is the end, so the list becomes empty and the next take
    // returns null.
    if (!next) next = static_cast<unsigned char*>(block) + stride;
    free_head = next == end ? nullptr : next;
    ++in_use;
    return block;
}

void ItemBlockPool::give_back(void* block) {
    const size_t stride = static_cast<size_t>(block_size < 8 ? 8 : block_size);
    // An empty list is written as the end address and not as null, because take() would read 0 as
    // "the block after this one", which may be in use. The returned block becomes the head and is
    // the next one handed out.
    void* next = free_head ? free_head : memory + static_cast<size_t>(block_count) * stride;
    std::memcpy(block, &next, sizeof next);
    free_head = block;
    --in_use;
}

bool ItemBlockPool::owns(const void* block) const {
    const size_t stride = static_cast<size_t>(block_size < 8 ? 8 : block_size);
    const auto* p = static_cast<const unsigned char*>(block);
    // A range test only: it tells neither whether the block is free nor whether the pointer is at
    // a block's start. Without memory it is false for every pointer.
    return memory && p >= memory && p < memory + static_cast<size_t>(block_count) * stride;
}

void ItemBlockPool::release() {
    engine_heap().free(memory);
    memory = nullptr;
    free_head = nullptr;
    block_count = 0;
}

NamedItemRegistry::NamedItemRegistry()
    : pointers{nullptr, 0, 0, -1}, per_entity{nullptr, 0, 0, 0, -1}, version(1), display_name{}, active(0),
      reserved_word(0), reserved_{} {
    // Each 48-byte entry has room for the 40-byte ItemGroup and the 8-byte name key.
    groups.init(48, -1);
    // The result is not looked at here; a null pool.memory is how construct_registry learns of a
    // failure.
    pool.init(ItemBlockPool::kBlocks, 32);
    set_display_name(kDefaultDisplayName);
}

NamedItemRegistry::~NamedItemRegistry() {
    for (int32_t s = 0; s < groups.capacity; ++s) {
        if (!groups.is_live(s)) continue;
        auto* g = reinterpret_cast<ItemGroup*>(groups.value_at(s));
        for (int32_t i = g->items.count - 1; i >= 0; --i) {
            GroupItem* item = g->items.data[i];
            // Items from outside the pool are passed over, with neither their name released nor
            // their block returned.
            if (!pool.owns(item)) continue;
            name_release(item->name);
            pool.give_back(item);
        }
        g->items.count = 0;
    }
    for (int32_t s = 0; s < groups.capacity; ++s) {
        if (!groups.is_live(s)) continue;
        auto* g = reinterpret_cast<ItemGroup*>(groups.value_at(s));
        // The pointer array was grown with std::realloc, so it goes back through std::free and not
        // through the engine heap that holds the pool.
        std::free(g->items.data);
        name_release(g->label);
    }
    groups.destroy();
    pool.release();
    std::free(per_entity.records);
    std::free(pointers.data);
}

ItemGroup* NamedItemRegistry::group(const char* name) {
    bool found = false;
    const int32_t s = groups.find_or_insert(NameArg(name), &found);
    if (s < 0) return nullptr;
    auto* g = reinterpret_cast<ItemGroup*>(groups.value_at(s));
    if (!found) {
        // A new slot gets its key and a zeroed group here, so a first use yields no label, no
        // items and value 0. An existing group is returned untouched.
        name_handle_from_text(NameArg(name), &groups.key_at(s));
        std::memset(static_cast<void*>(g), 0, sizeof *g);
    }
    return g;
}

GroupItem* NamedItemRegistry::add_item(ItemGroup& g) {
    // Room in the array is made before a block is taken, so a failed realloc costs no block and
    // leaves the old array in place. Capacity goes 0, 4, 8, 16. If the pool is exhausted, the
    // larger array stays and the count does not change.
    if (g.items.count >= g.items.capacity) {
        const int64_t grown = g.items.capacity < 4 ? 4 : g.items.capacity * 2;
        void* data = std::realloc(static_cast<void*>(g.items.data), static_cast<size_t>(grown) * sizeof(GroupItem*));
        if (!data) return nullptr;
        g.items.data = static_cast<GroupItem**>(data);
        g.items.capacity = grown;
    }
    void* block = pool.take();
    if (!block) return nullptr;
    auto* item = static_cast<GroupItem*>(block);
    // A block that was given back still holds its link and old contents, so it is cleared before
    // use.
    std::memset(static_cast<void*>(item), 0, sizeof *item);
    g.items.data[g.items.count++] = item;
    return item;
}

void NamedItemRegistry::set_display_name(const char* text) { copy_name_text(display_name, text); }

namespace {

NamedItemRegistry* registry_self(lua_State* L) { return lua_self<NamedItemRegistry>(L, g_named_item_registry_class); }

// record(self, entities, components, number, name, integer, tick): arguments checked, no change.
int registry_record(lua_State* L) {
    registry_self(L);
    LuaBinding::to_native(L, &g_entity_list_class.descriptor, 2, nullptr);
    LuaBinding::to_native(L, &g_component_table_class.descriptor, 3, nullptr);
    luaL_checknumber(L, 4);
    luaL_checkstring(L, 5);
    luaL_checkinteger(L, 6);
    int64_t tick = 0;
    g_int64_value_class.descriptor.to_native(L, &g_int64_value_class.descriptor, 7, &tick);
    // Interned last, so that no argument error can leave the reference behind.
    NameHandle* name = nullptr;
    LuaBinding::read_name_arg(L, 5, &name);
    name_release(name);
    return 0;
}
int registry_reset(lua_State* L) {
    registry_self(L);
    return 0;
}
// Answers true without consulting `active`, which scripts read through its own property.
int registry_is_enabled(lua_State* L) {
    registry_self(L);
    lua_pushboolean(L, 1);
    return 1;
}
int registry_save(lua_State* L) {
    registry_self(L);
    LuaBinding::to_native(L, &g_service_registry_class.descriptor, 2, nullptr);
    return 0;
}

// A null name becomes an empty string because the text serves as a table key, and lua_rawset
// raises an error on a nil key.
void push_name_text(lua_State* L, const NameHandle* name) {
    if (name)
        lua_pushlstring(L, name->c_str(), name->length());
    else
        lua_pushliteral(L, "");
}

// Every live group whose label is `label` (all when null), name -> group, in slot order.
int push_groups(lua_State* L, NamedItemRegistry& r, const NameHandle* label, bool any) {
    lua_newtable(L);
    for (int32_t s = 0; s < r.groups.capacity; ++s) {
        if (!r.groups.is_live(s)) continue;
        auto* g = reinterpret_cast<ItemGroup*>(r.groups.value_at(s));
        // Labels are compared as pointers, which works because equal interned texts share one
        // handle. The flag `any`, not a null label, selects every group: with `any` false, a null
        // label matches just the groups that have none.
        if (!any && g->label != label) continue;
        push_name_text(L, r.groups.key_at(s));
        LuaBinding::push_object(L, &g_item_group_class.descriptor, g);
        lua_rawset(L, -3);
    }
    return 1;
}
int registry_groups(lua_State* L) {
    NamedItemRegistry* r = registry_self(L);
    return push_groups(L, *r, nullptr, true);
}
int registry_groups_with_label(lua_State* L) {
    NamedItemRegistry* r = registry_self(L);
    NameHandle* label = nullptr;
    // The label is the third stack value; the second is not read. The reference obtained here is
    // held until the groups have been compared, then released.
    LuaBinding::read_name_arg(L, 3, &label);
    push_groups(L, *r, label, false);
    name_release(label);
    return 1;
}
int registry_group_sizes(lua_State* L) {
    NamedItemRegistry* r = registry_self(L);
    NameHashMap sums;
    sums.init(16, -1);
    for (int32_t s = 0; s < r->groups.capacity; ++s) {
        if (!r->groups.is_live(s)) continue;
        auto* g = reinterpret_cast<ItemGroup*>(r->groups.value_at(s));
        // Sums are gathered in a temporary map keyed by group name and turned into a Lua table in
        // a second pass. A group whose entry cannot be made is left out.
        int32_t* sum = sums.int_value_for(NameArg(r->groups.key_at(s)));
        if (sum) *sum += g->items.count;
    }
    lua_newtable(L);
    for (int32_t s = 0; s < sums.capacity; ++s) {
        if (!sums.is_live(s)) continue;
        push_name_text(L, sums.key_at(s));
        int32_t v;
        std::memcpy(&v, sums.value_at(s), 4);
        lua_pushinteger(L, v);
        lua_rawset(L, -3);
    }
    sums.destroy();
    return 1;
}
int registry_active(lua_State* L) {
    lua_pushboolean(L, registry_self(L)->active != 0);
    return 1;
}

int group_items(lua_State* L) {
    auto* g = lua_self<ItemGroup>(L, g_item_group_class);
    lua_createtable(L, g->items.count, 0);
    for (int32_t i = 0; i < g->items.count; ++i) {
        LuaBinding::push_object(L, &g_group_item_class.descriptor, g->items.data[i]);
        // Lua arrays start at 1, so data[0] lands at index 1.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// A registry whose item pool cannot be had is a script error, after a full collection has given
// back what dropped values held.
void construct_registry(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* r = new (object) NamedItemRegistry();
    if (r->pool.memory) return;
    // A dropped registry keeps its pool of 1048576 blocks of 32 bytes (32 MiB) until it is
    // collected, so a full collection can free enough for the second try.
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (r->pool.init(ItemBlockPool::kBlocks, 32)) return;
    // The object is fully constructed by now and luaL_error does not return, so its map and other
    // parts must be torn down first.
    r->~NamedItemRegistry();
    luaL_error(L, "NamedItemRegistry: not enough memory for its item pool of %d blocks", ItemBlockPool::kBlocks);
}
void group_members(LuaClassBuilder& b) {
    b.field("label", &ItemGroup::label).field("value", &ItemGroup::value);
}
void item_members(LuaClassBuilder& b) {
    b.field("amount", &GroupItem::amount)
        .add_value8_field("stamp", offsetof(GroupItem, stamp))
        .field("name", &GroupItem::name)
        .field("count_b", &GroupItem::count_b)
        .field("count_a", &GroupItem::count_a);
}

constexpr LuaMethod kRegistryMethods[] = {{"record", registry_record},
                                          {"reset", registry_reset},
                                          {"is_enabled", registry_is_enabled},
                                          {"save", registry_save},
                                          {"groups", registry_groups},
                                          {"group_sizes", registry_group_sizes},
                                          {"groups_with_label", registry_groups_with_label}};
constexpr LuaProperty kRegistryProperties[] = {{"active", registry_active, nullptr}};
constexpr LuaMethod kGroupMethods[] = {{"items", group_items}};

// Neither items nor groups have a constructor or destructor here: scripts get them from a
// registry's tables, and the registry's own destructor releases their names and blocks.
const LuaClassSpec kItemSpec{.name = "GroupItem", .bound = &g_group_item_class, .alignment = 8,
                             .members = item_members};
const LuaClassSpec kGroupSpec{.name = "ItemGroup", .bound = &g_item_group_class, .alignment = 8,
                              .methods = kGroupMethods, .members = group_members};
LuaBoundClass* const kRegistryPrerequisites[] = {&g_item_group_class, &g_group_item_class};
const LuaClassSpec kRegistrySpec{.name = "NamedItemRegistry",
                                 .bound = &g_named_item_registry_class,
                                 .alignment = 8,
                                 .size_of = lua_size_of<NamedItemRegistry>,
                                 .construct = construct_registry,
                                 .destruct = lua_destruct<NamedItemRegistry>,
                                 .methods = kRegistryMethods,
                                 .properties = kRegistryProperties,
                                 .prerequisites = kRegistryPrerequisites,
                                 .size_method = true};
LUA_REGISTER_CLASS(kItemSpec);
LUA_REGISTER_CLASS(kGroupSpec);
LUA_REGISTER_CLASS(kRegistrySpec);

}  // namespace
