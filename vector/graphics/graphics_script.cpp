// The script classes of graphics: the graphic item with its enumerations, its data block, the
// built-in graphic table, the graphic store, the four graphic sets and the id map, and the module
// functions and constants of graphic ids.
#include <cstddef>
#include <cstring>

#include "platform/files/user_file_script.h"
#include "platform/services/service_registry.h"
#include "script/binding/file_system.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "vector/graphics/graphic_sets.h"
#include "vector/graphics/graphic_store.h"
#include "vector/graphics/graphics_script.h"
#include "vector/graphics/vector_id_map.h"

// One binding object for each class or enumeration. Each is filled through the .bound field of its
// specification further down, and its descriptor is what the push and check functions use to tell
// native types apart. They sit outside the unnamed namespace, so other sources can refer to them.
LuaBoundClass g_graphic_item_class;
LuaBoundClass g_graphic_category_enum;
LuaBoundClass g_graphic_item_option_enum;
LuaBoundClass g_graphic_data_class;
LuaBoundClass g_graphic_table_class;
LuaBoundClass g_graphic_template_kind_enum;
LuaBoundClass g_graphic_store_class;
LuaBoundClass g_graphic_set2_class;
LuaBoundClass g_graphic_set19_class;
LuaBoundClass g_graphic_set25_class;
LuaBoundClass g_graphic_set666_class;
LuaBoundClass g_vector_id_map_class;

int push_graphic_item(lua_State* L, const GraphicItem* item) {
    // A missing item becomes nil, so the lookups of the table, the store and the sets can pass
    // their result straight on without testing it.
    if (!item) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_graphic_item_class.descriptor, item);
}
int push_graphic_store(lua_State* L, const GraphicStore* store) {
    return LuaBinding::push_object(L, &g_graphic_store_class.descriptor, store);
}
int push_graphic_table(lua_State* L, const GraphicTable* table) {
    return LuaBinding::push_object(L, &g_graphic_table_class.descriptor, table);
}
// The callbacks below dereference the result at once, without a null test of their own.
GraphicItem* check_graphic_item(lua_State* L, int arg) {
    return static_cast<GraphicItem*>(LuaBinding::to_native(L, &g_graphic_item_class.descriptor, arg, nullptr));
}
GraphicStore* check_graphic_store(lua_State* L, int arg) {
    return static_cast<GraphicStore*>(LuaBinding::to_native(L, &g_graphic_store_class.descriptor, arg, nullptr));
}

namespace {

// An integer id argument: a 32-bit pattern, signed or not; past 32 bits a script error (2^32 + 7
// found or set id 7).
int32_t id_arg(lua_State* L, int arg) { return lua_check_bits32(L, arg); }

// An enumeration argument: a value of the enumeration class or a plain number.
int32_t enum_arg(lua_State* L, LuaBoundClass& e, int arg, int32_t lo, int32_t hi) {
    int32_t v;
    // A script may pass a plain number or a value of the enumeration class, so the argument's type
    // decides how it is read.
    if (lua_type(L, arg) == LUA_TNUMBER) {
        v = lua_check_enum_number(L, arg, lo, hi, "enumeration value out of range");
    } else {
        // An enumeration value is stored as a 4-byte integer, matching the alignment of 4 in the
        // enumeration specifications; memcpy reads it without assuming anything about the
        // pointer's type.
        const void* p = LuaBinding::to_native(L, &e.descriptor, arg, nullptr);
        std::memcpy(&v, p, 4);
    }
    // Covers the enumeration object path too, where nothing has checked the range yet. Both limits
    // are inclusive. luaL_argerror does not return, so no value outside them reaches the native
    // call.
    if (v < lo || v > hi) luaL_argerror(L, arg, "enumeration value out of range");
    return v;
}

GraphicData* data_arg(lua_State* L, int arg) {
    return static_cast<GraphicData*>(LuaBinding::to_native(L, &g_graphic_data_class.descriptor, arg, nullptr));
}

// ---- GraphicItem ----

GraphicItem* item_self(lua_State* L) { return lua_self<GraphicItem>(L, g_graphic_item_class); }

int item_copy_from(lua_State* L) {
    GraphicItem* it = item_self(L);
    // An omitted third argument reads as false, since lua_toboolean gives 0 for a missing value as
    // well as for nil and false.
    it->copy_from(*check_graphic_item(L, 2), lua_toboolean(L, 3) != 0);
    return 0;
}
int item_copy_data(lua_State* L) {
    GraphicItem* it = item_self(L);
    it->copy_data(*check_graphic_item(L, 2));
    return 0;
}
int item_rename_with_suffix(lua_State* L) {
    item_self(L)->rename_with_suffix();
    return 0;
}
int item_has_category(lua_State* L) {
    GraphicItem* it = item_self(L);
    // The limits 0 and 15 match the values in kCategories; adding a category means changing them
    // here and in item_set_category too.
    lua_pushboolean(L, it->has_category(enum_arg(L, g_graphic_category_enum, 2, 0, 15)));
    return 1;
}
int item_set_category(lua_State* L) {
    GraphicItem* it = item_self(L);
    // The flag has to be given as true to set the category: calling set_category with the category
    // alone passes false.
    it->set_category(enum_arg(L, g_graphic_category_enum, 2, 0, 15), lua_toboolean(L, 3) != 0);
    return 0;
}
// file_path(item, file system): the path the file system stores the item's name under.
int item_file_path(lua_State* L) {
    GraphicItem* it = item_self(L);
    auto* fs = static_cast<FileSystem*>(LuaBinding::to_native(L, &g_file_layer_class.descriptor, 2, nullptr));
    // The path lives in a local object, which is fine because lua_pushlstring makes Lua's own
    // copy. The explicit length means that no terminator is needed.
    const Name path = it->file_path(*fs);
    lua_pushlstring(L, path.c_str(), path.length());
    return 1;
}
// The stream an item holds, found again through the item at each use: its owner replaces or frees
// it (a document's clear, a table's clear, a store's new data), and the value then reads as the
// stream the item holds by then, or as destroyed while it holds none.
const void* item_stream(const void* item, int32_t) { return static_cast<const GraphicItem*>(item)->data; }
int item_data(lua_State* L) {
    GraphicItem* it = item_self(L);
    return LuaBinding::push_element_view(L, &g_graphic_data_class.descriptor, it, 0, item_stream, 1);
}

int item_get_id(lua_State* L) {
    lua_pushinteger(L, item_self(L)->id);
    return 1;
}
int item_set_id(lua_State* L) {
    GraphicItem* it = item_self(L);
    // Changes the id on the item only. A store finds blocks by id, so an item of a store that gets
    // a new id no longer leads data_of to the block mapped under the old one.
    it->set_id(id_arg(L, 2));
    return 0;
}
int item_get_builtin(lua_State* L) {
    // Read straight from the flag bits, while the setter below goes through set_present, the same
    // call that mark_user_items uses to clear it on user items.
    lua_pushboolean(L, (item_self(L)->flags & kGraphicBuiltin) != 0);
    return 1;
}
int item_set_builtin(lua_State* L) {
    item_self(L)->set_present(lua_toboolean(L, 2) != 0);
    return 0;
}
int item_get_user(lua_State* L) {
    lua_pushboolean(L, item_self(L)->is_user());
    return 1;
}
int item_set_user(lua_State* L) {
    item_self(L)->set_user_flag(lua_toboolean(L, 2) != 0);
    return 0;
}
int item_has_categories(lua_State* L) {
    // Derived from the whole mask, so it is true as soon as one category bit is set. There is no
    // setter; categories change through set_category or the mask itself.
    lua_pushboolean(L, item_self(L)->category_mask != 0);
    return 1;
}

// Exposes plain fields by their place in the object. flags and category_mask are the same storage
// that builtin, has_categories and the category methods work on, so these are two views of one
// state. The name is bound with its fixed array size.
void item_members(LuaClassBuilder& b) {
    b.add_fixed_text<GraphicItem::kNameBytes>("name", offsetof(GraphicItem, name))
        .field("flags", &GraphicItem::flags)
        .field("category_mask", &GraphicItem::category_mask)
        .add_member("header", &GraphicItem::header, nullptr, push_graphic_header_member);
}

// The method tables map script names to callbacks. They are namespace-scope constants, so they
// exist for as long as the specifications that refer to them.
constexpr LuaMethod kItemMethods[] = {{"copy_from", item_copy_from},
                                      {"copy_data", item_copy_data},
                                      {"file_path", item_file_path},
                                      {"rename_with_suffix", item_rename_with_suffix},
                                      {"has_category", item_has_category},
                                      {"set_category", item_set_category},
                                      {"data", item_data}};
constexpr LuaProperty kItemProperties[] = {{"id", item_get_id, item_set_id},
                                           {"builtin", item_get_builtin, item_set_builtin},
                                           {"user", item_get_user, item_set_user},
                                           {"has_categories", item_has_categories, nullptr}};
// One less than the array size, because the last byte is kept for the terminating zero.
constexpr LuaConstant kItemConstants[] = {{"max_name_length", GraphicItem::kNameBytes - 1}};

// The values are the category numbers that enum_arg accepts, 0 to 15 without gaps. Number 8 is the
// only one with a descriptive name.
constexpr LuaEnumValue kCategories[] = {{"C0", 0},  {"C1", 1},  {"C2", 2},   {"C3", 3},   {"C4", 4},   {"C5", 5},
                                        {"C6", 6},  {"C7", 7},  {"Builtin", 8}, {"C9", 9}, {"C10", 10}, {"C11", 11},
                                        {"C12", 12}, {"C13", 13}, {"C14", 14}, {"C15", 15}};
constexpr LuaEnumValue kItemOptions[] = {{"None", 0}};
constexpr LuaEnumValue kTemplateKinds[] = {{"K0", 0}, {"K1", 1}, {"K2", 2}, {"K3", 3},
                                           {"K4", 4}, {"K5", 5}, {"All", 6}};

const LuaClassSpec kCategorySpec{.name = "GraphicCategory", .bound = &g_graphic_category_enum,
                                 .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kCategories};
LUA_REGISTER_CLASS(kCategorySpec);
const LuaClassSpec kItemOptionSpec{.name = "GraphicItemOption", .bound = &g_graphic_item_option_enum,
                                   .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kItemOptions};
LUA_REGISTER_CLASS(kItemOptionSpec);

// Types that the item's bindings depend on: enum_arg uses the category enumeration, file_path the
// file layer, and the header member the header class.
LuaBoundClass* const kItemPrerequisites[] = {&g_graphic_category_enum, &g_graphic_item_option_enum,
                                             &g_file_layer_class, &g_graphic_header_class};
// Scripts can create items of their own, since the specification has a size, a default constructor
// and a destructor. Such an item belongs to no store until it is passed to a call like
// find_or_add, which makes a copy.
const LuaClassSpec kGraphicItemSpec{.name = "GraphicItem",
                                    .bound = &g_graphic_item_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<GraphicItem>,
                                    .construct = lua_construct_default<GraphicItem>,
                                    .destruct = lua_destruct<GraphicItem>,
                                    .methods = kItemMethods,
                                    .properties = kItemProperties,
                                    .members = item_members,
                                    .prerequisites = kItemPrerequisites,
                                    .constants = kItemConstants};
LUA_REGISTER_CLASS(kGraphicItemSpec);

// ---- GraphicData ----

GraphicData* data_self(lua_State* L) { return lua_self<GraphicData>(L, g_graphic_data_class); }
// Capacity is the room in the block and length is how much of it the stream uses; both are
// reported as stored.
int data_capacity(lua_State* L) {
    lua_pushinteger(L, data_self(L)->capacity);
    return 1;
}
int data_length(lua_State* L) {
    lua_pushinteger(L, data_self(L)->used);
    return 1;
}
// The stream bytes as a string.
int data_bytes(lua_State* L) {
    const GraphicData* d = data_self(L);
    // The length is limited to the capacity so that the copy never runs past the block: capacity
    // 100 with a stored length of 140 gives a string of 100 bytes. lua_pushlstring keeps zero
    // bytes inside the stream.
    lua_pushlstring(L, reinterpret_cast<const char*>(d->bytes()), d->used < d->capacity ? d->used : d->capacity);
    return 1;
}
constexpr LuaMethod kDataMethods[] = {{"bytes", data_bytes}};
constexpr LuaProperty kDataProperties[] = {{"capacity", data_capacity, nullptr}, {"length", data_length, nullptr}};
// No size, constructor or destructor is given. A block is a header followed by as many bytes as
// its capacity says, so it has no fixed size, and its memory belongs to whatever holds the stream.
const LuaClassSpec kGraphicDataSpec{.name = "GraphicData", .bound = &g_graphic_data_class,
                                    .storage = kLuaStorageObject, .alignment = 4,
                                    .methods = kDataMethods, .properties = kDataProperties};
LUA_REGISTER_CLASS(kGraphicDataSpec);

// ---- GraphicTable ----

GraphicTable* table_self(lua_State* L) { return lua_self<GraphicTable>(L, g_graphic_table_class); }
ServiceRegistry* registry_arg(lua_State* L, int arg) {
    return static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, arg, nullptr));
}

int table_get(lua_State* L) {
    GraphicTable* t = table_self(L);
    // The id goes back to unsigned here, which keeps all 32 bits. An id without an item gives nil.
    return push_graphic_item(L, t->get(static_cast<uint32_t>(id_arg(L, 2))));
}
int table_load(lua_State* L) {
    GraphicTable* t = table_self(L);
    t->load_file(registry_arg(L, 2));
    return 0;
}
int table_clear(lua_State* L) {
    table_self(L)->clear();
    return 0;
}
int table_save_header(lua_State* L) {
    // save_header is static and needs no table, so the receiver is fetched only to treat argument
    // 1 as the other methods do. The registry and the item are arguments 2 and 3.
    table_self(L);
    ServiceRegistry* registry = registry_arg(L, 2);
    lua_pushboolean(L, GraphicTable::save_header(registry, *check_graphic_item(L, 3)));
    return 1;
}
// iterator(table, control): the first present slot from index control on, as (index + 1, item).
int table_next(lua_State* L) {
    GraphicTable* t = table_self(L);
    // The control value is the index to start from, and a missing one means the start. With slots
    // 3 and 7 present, the calls give 4 with slot 3, then 8 with slot 7, then nil.
    lua_Integer from = luaL_optinteger(L, 2, 0);
    // A negative start would index before the bitmap, so it is raised to 0. A start at or past
    // kSlots skips the loop and ends the iteration.
    if (from < 0) from = 0;
    for (lua_Integer i = from; i < GraphicTable::kSlots; ++i) {
        // The presence bits are packed 32 to a word: slot 70 is bit 6 of word 2, since 70 >> 5 is
        // 2 and 70 & 31 is 6.
        if (((t->present[i >> 5] >> (i & 31)) & 1u) == 0) continue;
        // The index plus one is both the first loop value and the next control value, so the
        // following call starts just after this slot. Scripts have to subtract one to get the slot
        // index.
        lua_pushinteger(L, i + 1);
        push_graphic_item(L, &t->slots[i]);
        return 2;
    }
    // A nil first value is what ends a generic for loop in Lua.
    lua_pushnil(L);
    return 1;
}
int table_iterate(lua_State* L) {
    table_self(L);
    return lua_index_iteration(L, table_next);
}
constexpr LuaMethod kTableMethods[] = {{"get", table_get},
                                       {"load", table_load},
                                       {"clear", table_clear},
                                       {"save_header", table_save_header},
                                       {"iterate", table_iterate}};

const LuaClassSpec kTemplateKindSpec{.name = "GraphicTemplateKind", .bound = &g_graphic_template_kind_enum,
                                     .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kTemplateKinds};
LUA_REGISTER_CLASS(kTemplateKindSpec);

LuaBoundClass* const kTablePrerequisites[] = {&g_graphic_item_class, &g_graphic_template_kind_enum,
                                              &g_service_registry_class};
// The object was built with placement new in memory owned by Lua, so only its destructor is run
// and the memory is not freed here.
void destruct_table(LuaClassDescriptor*, void* object) { static_cast<GraphicTable*>(object)->~GraphicTable(); }
// A table whose slots cannot be had, even after a full collection has given back what dropped
// values held, is a script error.
void construct_table(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // This constructor reports a failed allocation by leaving slots null, which gives the code
    // below a chance to free memory and try again.
    auto* table = new (object) GraphicTable(GraphicTable::MayLackSlots{});
    if (table->slots) return;
    // Dropped values keep their native memory until their finalizers run, and a full collection
    // runs them, so the slots of an abandoned table can become available for the second attempt.
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (table->take_slots()) return;
    // luaL_error does not return, so the half-built table has to be destroyed by hand before the
    // error is raised.
    table->~GraphicTable();
    luaL_error(L, "GraphicTable: not enough memory for its %d slots", GraphicTable::kSlots);
}
// Uses its own construct function in place of the default helper, because running out of memory
// for the slots has to end as a script error.
const LuaClassSpec kGraphicTableSpec{.name = "GraphicTable",
                                     .bound = &g_graphic_table_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 8,
                                     .size_of = lua_size_of<GraphicTable>,
                                     .construct = construct_table,
                                     .destruct = destruct_table,
                                     .methods = kTableMethods,
                                     .prerequisites = kTablePrerequisites};
LUA_REGISTER_CLASS(kGraphicTableSpec);

// ---- GraphicStore ----

GraphicStore* store_self(lua_State* L) { return lua_self<GraphicStore>(L, g_graphic_store_class); }

int store_has_id(lua_State* L) {
    GraphicStore* s = store_self(L);
    // Looks only at the item list, so an item whose data has been released still counts; can_edit
    // is the test that also asks for a block.
    lua_pushboolean(L, s->has_id(id_arg(L, 2)));
    return 1;
}
int store_get(lua_State* L) {
    GraphicStore* s = store_self(L);
    return push_graphic_item(L, s->find_by_id(id_arg(L, 2)));
}
int store_remove(lua_State* L) {
    GraphicStore* s = store_self(L);
    // An unknown id is ignored without an error, and nothing is returned to tell the two cases
    // apart.
    s->remove(id_arg(L, 2));
    return 0;
}
int store_is_writing(lua_State* L) {
    lua_pushboolean(L, store_self(L)->is_writing());
    return 1;
}
int store_add(lua_State* L) {
    GraphicStore* s = store_self(L);
    // Gives 0, the value of graphic_id_none, when the list is full, a write is pending or no block
    // can be placed. luaL_checkstring also accepts a number and converts it to text.
    lua_pushinteger(L, s->add(luaL_checkstring(L, 2)));
    return 1;
}
int store_duplicate(lua_State* L) {
    GraphicStore* s = store_self(L);
    // Returns the id of the new item, not the item, or 0 when the source id is unknown or the copy
    // could not be made.
    lua_pushinteger(L, s->duplicate(id_arg(L, 2)));
    return 1;
}
int store_find_or_add(lua_State* L) {
    GraphicStore* s = store_self(L);
    GraphicItem* it = check_graphic_item(L, 2);
    // The result is the id of an equal graphic already in the store or of the new copy. The
    // optional third argument decides whether a new copy keeps its header, and leaving it out
    // means that it does not.
    lua_pushinteger(L, s->find_or_add(*it, lua_toboolean(L, 3) != 0));
    return 1;
}
int store_reset(lua_State* L) {
    store_self(L)->reset();
    return 0;
}
int store_mark_user_items(lua_State* L) {
    store_self(L)->mark_user_items();
    return 0;
}
int store_can_edit(lua_State* L) {
    GraphicStore* s = store_self(L);
    // The decision rests on the item's id alone: an item from elsewhere counts as editable when
    // this store has a block mapped under the same id and no write is pending.
    lua_pushboolean(L, s->can_edit(*check_graphic_item(L, 2)));
    return 1;
}
// load(bytes, ignored): a byte buffer of the user file store.
int store_load(lua_State* L) {
    GraphicStore* s = store_self(L);
    SharedBytes* b = check_user_file_bytes(L, 2);
    // A buffer without bytes is accepted, since load() treats a null pointer as an empty blob. The
    // script gets no result and can look at count afterwards.
    s->load(b->bytes.data, b->bytes.size);
    return 0;
}
// save(user, descriptor, extra bytes, user file store) -> started
int store_save(lua_State* L) {
    GraphicStore* s = store_self(L);
    // Arguments 2 to 5 follow the order of GraphicStore::save, with the extra bytes in fourth
    // place.
    auto* user = static_cast<UserFileUser*>(LuaBinding::to_native(L, &g_user_file_user_class.descriptor, 2, nullptr));
    auto* file =
        static_cast<UserFileDescriptor*>(LuaBinding::to_native(L, &g_user_file_descriptor_class.descriptor, 3, nullptr));
    SharedBytes* extra = check_user_file_bytes(L, 4);
    auto* files = static_cast<UserFileStore*>(LuaBinding::to_native(L, &g_user_file_store_class.descriptor, 5, nullptr));
    // True means only that the write has started. The script has to keep calling update() until
    // is_writing() turns false, and until then the store refuses new items and new data.
    lua_pushboolean(L, s->save(user, *file, UserFileBytes{extra->bytes.data, extra->bytes.size}, files));
    return 1;
}
int store_set_data(lua_State* L) {
    GraphicStore* s = store_self(L);
    GraphicItem* it = check_graphic_item(L, 2);
    GraphicData* d = data_arg(L, 3);
    // False covers several cases: a write is pending, the item's id has no block in this store,
    // the stream is too large, or no gap can hold it. In each of them the item keeps the data it
    // had.
    lua_pushboolean(L, s->set_data(*it, *d));
    return 1;
}
int store_discard(lua_State* L) {
    // Unlike reset, this cancels a pending write, and it leaves the arena bytes as they are.
    store_self(L)->discard();
    return 0;
}
int store_update(lua_State* L) {
    GraphicStore* s = store_self(L);
    // The argument is passed on to the pending request as elapsed seconds; without a pending write
    // the call does nothing.
    s->update(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int store_find_by_data_id(lua_State* L) {
    GraphicStore* s = store_self(L);
    // Passing -1 becomes 0xFFFFFFFF, which the search rejects, so the script gets nil and not some
    // unlinked item.
    return push_graphic_item(L, s->find_by_data_id(static_cast<uint32_t>(id_arg(L, 2))));
}
int store_count(lua_State* L) {
    lua_pushinteger(L, store_self(L)->count);
    return 1;
}
int store_free_slots(lua_State* L) {
    // Counts places in the item list only. An add can still fail with free slots left when the
    // arena has no gap large enough.
    lua_pushinteger(L, store_self(L)->free_slots());
    return 1;
}

// A pending write affects these methods differently: add, duplicate and find_or_add give 0, save
// and set_data give false, while remove, reset, discard and load still act.
constexpr LuaMethod kStoreMethods[] = {{"has_id", store_has_id},
                                       {"get", store_get},
                                       {"remove", store_remove},
                                       {"is_writing", store_is_writing},
                                       {"add", store_add},
                                       {"duplicate", store_duplicate},
                                       {"find_or_add", store_find_or_add},
                                       {"reset", store_reset},
                                       {"mark_user_items", store_mark_user_items},
                                       {"can_edit", store_can_edit},
                                       {"load", store_load},
                                       {"save", store_save},
                                       {"set_data", store_set_data},
                                       {"discard", store_discard},
                                       {"update", store_update},
                                       {"find_by_data_id", store_find_by_data_id}};
constexpr LuaProperty kStoreProperties[] = {{"count", store_count, nullptr}, {"free_slots", store_free_slots, nullptr}};
// block_header_size lets a script work out the room a stream needs: 1,000 bytes of stream take
// 1,008 bytes of the data region.
constexpr LuaConstant kStoreConstants[] = {{"block_header_size", GraphicStore::kBlockHeaderSize},
                                           {"arena_size", GraphicStore::kArenaSize},
                                           {"header_allowance", GraphicStore::kHeaderAllowance}};
// The classes that the store's methods take as arguments or return: items and data blocks for
// editing, and the four user file classes for load and save.
LuaBoundClass* const kStorePrerequisites[] = {&g_graphic_item_class, &g_graphic_data_class,
                                              &g_user_file_store_class, &g_user_file_descriptor_class,
                                              &g_user_file_bytes_class, &g_user_file_user_class};
// The destructor calls destroy(), so collecting a store that is still writing cancels that write.
void destruct_store(LuaClassDescriptor*, void* object) { static_cast<GraphicStore*>(object)->~GraphicStore(); }
// Each store a script creates reserves its own arena of 41,000,000 bytes in the constructor. That
// memory is separate from the object, whose size covers the item array held inside it.
const LuaClassSpec kGraphicStoreSpec{.name = "GraphicStore",
                                     .bound = &g_graphic_store_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 8,
                                     .size_of = lua_size_of<GraphicStore>,
                                     .construct = lua_construct_default<GraphicStore>,
                                     .destruct = destruct_store,
                                     .methods = kStoreMethods,
                                     .properties = kStoreProperties,
                                     .prerequisites = kStorePrerequisites,
                                     .constants = kStoreConstants};
LUA_REGISTER_CLASS(kGraphicStoreSpec);

// ---- Graphic sets ----

template <typename Set, LuaBoundClass& C>
int set_set(lua_State* L) {
    Set* s = lua_self<Set>(L, C);
    const int32_t id = id_arg(L, 2);
    const GraphicData* d = data_arg(L, 3);
    // A script cannot end the program: an id beyond the set's room is its error.
    if (!s->get(id) && s->is_full()) luaL_error(L, "graphic set of %d entries is full", Set::kEntries);
    // Reached when the id is already in the set, so that its entry is replaced, or when there is
    // still room. A full set therefore goes on accepting new data for the ids it holds.
    s->set(id, *d);
    return 0;
}
// The bound class is a template argument, so each set type gets its own pair of callbacks, tied to
// its own descriptor.
template <typename Set, LuaBoundClass& C>
int set_get(lua_State* L) {
    Set* s = lua_self<Set>(L, C);
    return push_graphic_item(L, s->get(id_arg(L, 2)));
}
// A variable template: each pairing of set type and bound class has its own constant table for its
// specification to refer to.
template <typename Set, LuaBoundClass& C>
constexpr LuaMethod kSetMethods[] = {{"set", set_set<Set, C>}, {"get", set_get<Set, C>}};

LuaBoundClass* const kSetPrerequisites[] = {&g_graphic_item_class, &g_graphic_data_class};

// The four set specifications differ only in name, type and bound class. None of them names a
// constructor or a destructor.
const LuaClassSpec kGraphicSet2Spec{.name = "GraphicSet2",
                                      .bound = &g_graphic_set2_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .methods = kSetMethods<GraphicSet2, g_graphic_set2_class>,
                                      .prerequisites = kSetPrerequisites};
LUA_REGISTER_CLASS(kGraphicSet2Spec);
const LuaClassSpec kGraphicSet19Spec{.name = "GraphicSet19",
                                      .bound = &g_graphic_set19_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .methods = kSetMethods<GraphicSet19, g_graphic_set19_class>,
                                      .prerequisites = kSetPrerequisites};
LUA_REGISTER_CLASS(kGraphicSet19Spec);
const LuaClassSpec kGraphicSet25Spec{.name = "GraphicSet25",
                                      .bound = &g_graphic_set25_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .methods = kSetMethods<GraphicSet25, g_graphic_set25_class>,
                                      .prerequisites = kSetPrerequisites};
LUA_REGISTER_CLASS(kGraphicSet25Spec);
const LuaClassSpec kGraphicSet666Spec{.name = "GraphicSet666",
                                      .bound = &g_graphic_set666_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .methods = kSetMethods<GraphicSet666, g_graphic_set666_class>,
                                      .prerequisites = kSetPrerequisites};
LUA_REGISTER_CLASS(kGraphicSet666Spec);

// ---- VectorIdMap ----

VectorIdMap* map_self(lua_State* L) { return lua_self<VectorIdMap>(L, g_vector_id_map_class); }
int map_clear(lua_State* L) {
    map_self(L)->clear();
    return 0;
}
int map_set(lua_State* L) {
    VectorIdMap* m = map_self(L);
    const int32_t key = id_arg(L, 2);
    const int32_t value = id_arg(L, 3);
    // Checked before try_set so that the script is told about the key itself; otherwise the only
    // failure reported here would be a full map.
    if (key == -1) luaL_argerror(L, 2, "the key -1 cannot be stored");
    // try_set reports failure by its result, which is turned into a script error that names the
    // limit.
    if (!m->try_set(key, value)) luaL_error(L, "id map holds %d keys already", VectorIdMap::kLimit);
    return 0;
}
int map_get(lua_State* L) {
    VectorIdMap* m = map_self(L);
    const VectorIdMap::Lookup r = m->get(id_arg(L, 2));
    // The found flag decides, not the value, so a stored 0 or -1 is returned as a number and only
    // a missing key gives nil.
    if (!r.found) lua_pushnil(L);
    else lua_pushinteger(L, r.value);
    return 1;
}
int map_to_table(lua_State* L) {
    VectorIdMap* m = map_self(L);
    // The 10 is only a size hint for the hash part; the table grows when the map holds more pairs.
    lua_createtable(L, 0, 10);
    for (int32_t i = 0; i < m->capacity(); ++i) {
        if (!m->is_live(i)) continue;
        lua_pushinteger(L, m->key_of_slot(i));
        lua_pushinteger(L, m->value_of_slot(i));
        // Pops the key and the value, which leaves the table on top for the next round and for the
        // return. The table is a snapshot: later changes to the map do not show in it.
        lua_rawset(L, -3);
    }
    return 1;
}
int map_count(lua_State* L) {
    lua_pushinteger(L, map_self(L)->count());
    return 1;
}
void destruct_map(LuaClassDescriptor*, void* object) {
    auto* m = static_cast<VectorIdMap*>(object);
    // destroy() has to come first because it needs a living object. The memory itself stays with
    // Lua.
    m->destroy();
    m->~VectorIdMap();
}
constexpr LuaMethod kMapMethods[] = {{"clear", map_clear}, {"set", map_set}, {"get", map_get}};
// VectorIdMap.aux.to_table(map).
constexpr LuaMethod kMapAuxiliary[] = {{"to_table", map_to_table}};
constexpr LuaProperty kMapProperties[] = {{"count", map_count, nullptr}};
const LuaClassSpec kVectorIdMapSpec{.name = "VectorIdMap",
                                    .bound = &g_vector_id_map_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 4,
                                    .size_of = lua_size_of<VectorIdMap>,
                                    .construct = lua_construct_default<VectorIdMap>,
                                    .destruct = destruct_map,
                                    .methods = kMapMethods,
                                    .properties = kMapProperties,
                                    .auxiliary = kMapAuxiliary};
LUA_REGISTER_CLASS(kVectorIdMapSpec);

// ---- Graphic ids ----

int ids_is_builtin(lua_State* L) {
    // A module function has no receiver, so the id is argument 1 here and not argument 2 as in the
    // methods above.
    lua_pushboolean(L, graphic_id_is_builtin(static_cast<uint32_t>(id_arg(L, 1))));
    return 1;
}
int ids_is_user(lua_State* L) {
    lua_pushboolean(L, graphic_id_is_user(static_cast<uint32_t>(id_arg(L, 1))));
    return 1;
}
constexpr LuaMethod kIdFunctions[] = {{"is_builtin_graphic_id", ids_is_builtin}, {"is_user_graphic_id", ids_is_user}};
// The user base has the same value as GraphicStore::kFirstId, the first id a new store hands out.
// The two are written separately and have to be changed together.
constexpr LuaConstant kIdConstants[] = {{"graphic_id_none", 0},
                                        {"graphic_id_user_base", 1024},
                                        {"graphic_id_base_2048", 2048},
                                        {"graphic_id_base_3072", 3072}};
// There is no bound class because nothing is ever instantiated: the specification only fills a
// module with functions and constants.
const LuaClassSpec kGraphicIdsSpec{.name = "GraphicIds", .bound = nullptr, .module = "GraphicIds",
                                   .module_functions = kIdFunctions, .module_constants = kIdConstants};
LUA_REGISTER_CLASS(kGraphicIdsSpec);

}  // namespace
