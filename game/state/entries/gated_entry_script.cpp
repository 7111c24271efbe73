// Script classes of the gated entries: the entry (a value with its own name reference) and the
// table with its load, find and generic-for iteration.
#include <new>

#include "game/data/tags/chunk_reader.h"
#include "game/data/tags/data_script.h"
#include "game/state/entries/gated_entry.h"
#include "script/modules/entry_owner.h"

LuaBoundClass g_gated_entry_class;
LuaBoundClass g_gated_entry_table_class;

namespace {

GatedEntry* entry_self(lua_State* L) { return lua_self<GatedEntry>(L, g_gated_entry_class); }
GatedEntryTable* table_self(lua_State* L) { return lua_self<GatedEntryTable>(L, g_gated_entry_table_class); }

// Entries are reached in place: a value argument is never copied (its name is owned).
void* entry_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void*) {
    // The null last argument stands where a caller could offer storage for a copy; whatever the
    // caller passed there is ignored.
    return LuaBinding::to_native(L, d, arg, nullptr);
}
void construct_entry(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // The object is fresh storage, which init requires: it takes a reference to the empty name
    // without releasing an earlier one.
    static_cast<GatedEntry*>(object)->init();
}
// Gives back the one name reference the entry holds, whether it came from init or from a load.
void destruct_entry(LuaClassDescriptor*, void* object) { static_cast<GatedEntry*>(object)->release(); }

// Range-checks before narrowing, so a number that does not fit raises a script error. Without the
// check 2147483648 would turn into -2147483648 and pass a level test it should fail.
int32_t check_int32(lua_State* L, int arg) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    if (v < INT32_MIN || v > INT32_MAX) luaL_argerror(L, arg, "32-bit integer expected");
    return static_cast<int32_t>(v);
}

int entry_is_available(lua_State* L) {
    const GatedEntry* e = entry_self(L);
    const int32_t level = check_int32(L, 2);
    const auto* owner = static_cast<const EntryOwner*>(LuaBinding::to_native(L, &g_entry_owner_class.descriptor, 3, nullptr));
    // Only a real boolean is taken. By script truth rules a 0 would count as true and a forgotten
    // argument as false.
    luaL_checktype(L, 4, LUA_TBOOLEAN);
    lua_pushboolean(L, e->is_available(level, *owner, lua_toboolean(L, 4) != 0));
    return 1;
}
int entry_key_parity(lua_State* L) {
    // Only the lowest bit of the key matters: key 6 gives enum value 1, key 7 gives 0. Testing the
    // bit also works for negative keys, so -3 gives 0.
    return LuaBinding::push_enum_value(L, &g_owner_group_enum.descriptor, (entry_self(L)->key & 1) == 0 ? 1 : 0);
}
int entry_name(lua_State* L) {
    const NameHandle* n = entry_self(L)->name;
    // A released entry has a null name, which reads as an empty string.
    if (n) lua_pushlstring(L, n->c_str(), n->length());
    else lua_pushliteral(L, "");
    return 1;
}
int entry_id(lua_State* L) {
    lua_pushinteger(L, entry_self(L)->id);
    return 1;
}

// Binds fields by their place in GatedEntry. The code needs its own push function with the array
// size, because a 20-byte code may have no terminating zero.
void entry_members(LuaClassBuilder& b) {
    b.add_bool_field_readonly("flag", offsetof(GatedEntry, flag))
        .field_readonly("threshold", &GatedEntry::threshold)
        .field_readonly("key", &GatedEntry::key)
        .add_member("code", &GatedEntry::code, nullptr, push_fixed_text_member<GatedEntry::kCodeBytes>);
}

// ---- table --------------------------------------------------------------------------------------
void construct_table(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<GatedEntryTable*>(object)->init();
}
// Clearing releases the names of the stored entries; positions from count upward hold no
// reference.
void destruct_table(LuaClassDescriptor*, void* object) { static_cast<GatedEntryTable*>(object)->clear(); }

// load(table, device map) -> true when the file was read whole.
int table_load(lua_State* L) {
    GatedEntryTable* t = table_self(L);
    // A null device is handled by load itself, which then empties the table and returns false.
    FileDevice* device = find_file_device(check_device_map(L, 2), kDataMount);
    lua_pushboolean(L, t->load(device));
    return 1;
}
int table_find(lua_State* L) {
    const lua_Integer id = luaL_checkinteger(L, 2);
    // Ids outside 32 bits become null before the cast; otherwise 4294967301 would narrow to 5 and
    // find the wrong entry.
    GatedEntry* e = id < INT32_MIN || id > INT32_MAX ? nullptr : table_self(L)->find(static_cast<int32_t>(id));
    return LuaBinding::push_object(L, &g_gated_entry_class.descriptor, e);
}
// One step of the generic for. Position i is zero-based and the pushed control value is i + 1, so
// position 0 yields 1 with entries[0]. At i == count a single nil ends the loop. The count is read
// again at each step, so a table cleared during the loop ends it.
int table_next(lua_State* L) {
    GatedEntryTable* t = table_self(L);
    const int64_t i = iteration_index(L, 2);
    if (i < 0 || i >= t->count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    LuaBinding::push_object(L, &g_gated_entry_class.descriptor, &t->entries[i]);
    return 2;
}
int table_iterate(lua_State* L) {
    // Called for its type check alone, so a wrong argument fails here and not at the first step.
    table_self(L);
    return push_iteration(L, table_next);
}
int table_count(lua_State* L) {
    lua_pushinteger(L, table_self(L)->count);
    return 1;
}

const LuaMethod kEntryMethods[] = {{"is_available", entry_is_available}, {"key_parity", entry_key_parity}};
const LuaProperty kEntryProperties[] = {{"name", entry_name, nullptr}, {"id", entry_id, nullptr}};
const LuaConstant kEntryConstants[] = {{"NoId", GatedEntry::kNoId}};
// Classes the entry's methods use: is_available converts its owner argument through the first,
// key_parity pushes a value of the second.
LuaBoundClass* const kEntryFirst[] = {&g_entry_owner_class, &g_owner_group_enum};
const LuaClassSpec kEntrySpec{.name = "GatedEntry",
                              .bound = &g_gated_entry_class,
                              .storage = kLuaStorageValue,
                              .alignment = 8,
                              .size_of = lua_size_of<GatedEntry>,
                              .to_native = entry_to_native,
                              .construct = construct_entry,
                              .destruct = destruct_entry,
                              .methods = kEntryMethods,
                              .properties = kEntryProperties,
                              .members = entry_members,
                              .prerequisites = kEntryFirst,
                              .constants = kEntryConstants};

const LuaMethod kTableMethods[] = {{"load", table_load}, {"find", table_find}, {"entries", table_iterate}};
const LuaProperty kTableProperties[] = {{"count", table_count, nullptr}};
// find and the iteration push entries through the entry class's descriptor.
LuaBoundClass* const kTableFirst[] = {&g_gated_entry_class};
const LuaClassSpec kTableSpec{.name = "GatedEntryTable",
                              .bound = &g_gated_entry_table_class,
                              .alignment = 8,
                              .size_of = lua_size_of<GatedEntryTable>,
                              .construct = construct_table,
                              .destruct = destruct_table,
                              .methods = kTableMethods,
                              .properties = kTableProperties,
                              .prerequisites = kTableFirst};

LUA_REGISTER_CLASS(kEntrySpec);
LUA_REGISTER_CLASS(kTableSpec);

}  // namespace
