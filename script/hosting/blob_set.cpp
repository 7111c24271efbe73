// Blob sets and their script class.
#include "script/hosting/blob_set.h"

#include <new>

#include "script/hosting/weighted_list.h"
#include "script/binding/kept_values.h"

// Empties the record arrays of a blob set and gives scripts lookups into the blobs bound to it. A
// script calls bind first, which stores three blob pointers and keeps their Lua values alive; the
// find, list and iteration methods then read the groups blob. Clearing works on the records from
// last to first and releases the array at the end, since the records are reached through it.
void RecordSubRecord::reset() {
    counter = 0;
    // The stored count is clamped before it drives the loop: -1 becomes 0 and 200 becomes 64.
    const int32_t n = list_count < 0 ? 0 : (list_count > 64 ? 64 : list_count);
    // Just the first word of an entry is zeroed; its other words keep their old contents.
    for (int32_t i = n - 1; i >= 0; --i) entries[i].words[0] = 0;
    list_count = 0;
    for (int32_t& c : counters) c = 0;
}

void clear_array_11488(RecordsAArray* array) {
    for (int32_t i = array->count - 1; i >= 0; --i) {
        auto& record = array->as<RecordA>(i);
        record.sub.reset();
        // Same clamp as in the sub-record, with a limit of 128 entries here.
        const int32_t n = record.entry_count < 0 ? 0 : (record.entry_count > 128 ? 128 : record.entry_count);
        for (int32_t k = n - 1; k >= 0; --k) record.entries[k].words[0] = 0;
        record.entry_count = 0;
    }
    array->release();
}

void clear_array_47760(RecordsBArray* array) {
    for (int32_t i = array->count - 1; i >= 0; --i) {
        auto& record = array->as<RecordB>(i);
        record.sub.reset();
        for (int32_t& c : record.counters) c = 0;
    }
    array->release();
}

LuaBoundClass g_blob_set_class;

namespace {

BlobSet* self(lua_State* L) { return lua_self<BlobSet>(L, g_blob_set_class); }
const DataBlob* blob_arg(lua_State* L, int arg) {
    return static_cast<const DataBlob*>(LuaBinding::to_native(L, &g_data_blob_class.descriptor, arg, nullptr));
}

int set_clear_records(lua_State* L) {
    // Clears records_a alone; records_b keeps its contents.
    clear_array_11488(&self(L)->records_a);
    return 0;
}
// bind(object, groups, second, third)
int set_bind(lua_State* L) {
    BlobSet* s = self(L);
    // Argument 2 must be present, though nil will do; its value isn't used.
    luaL_checkany(L, 2);
    const DataBlob* g = blob_arg(L, 3);
    const DataBlob* second = blob_arg(L, 4);
    const DataBlob* third = blob_arg(L, 5);
    // Stored after all three conversions, so an error in one of them leaves the earlier binding
    // whole.
    s->groups = g;
    s->second = second;
    s->third = third;
    // The set reads the blobs it is bound to: it keeps their values.
    LuaBinding::keep_argument(L, 3, &s->groups);
    LuaBinding::keep_argument(L, 4, &s->second);
    LuaBinding::keep_argument(L, 5, &s->third);
    return 0;
}
// Lookups before bind give nil.
int set_find_group(lua_State* L) {
    BlobSet* s = self(L);
    const char* name = luaL_checkstring(L, 2);
    return LuaBinding::push_object(L, &g_blob_group_class.descriptor, s->groups ? s->groups->find_group(name) : nullptr);
}
int set_make_list(lua_State* L) {
    BlobSet* s = self(L);
    const char* name = luaL_checkstring(L, 2);
    if (!s->groups) {
        lua_pushnil(L);
        return 1;
    }
    const BlobGroup* group = s->groups->find_group(name);
    // new_instance leaves the new value on the stack, and that is what return 1 hands back. The
    // memory is raw until the placement new, so the list must be constructed before children are
    // appended.
    void* memory = LuaBinding::new_instance(L, &g_weighted_list_class.descriptor, sizeof(WeightedList), 0);
    auto* list = new (memory) WeightedList(StringPool::instance().intern(name));
    group->append_children(list);
    return 1;
}
int set_find_entry(lua_State* L) {
    BlobSet* s = self(L);
    const char* name = luaL_checkstring(L, 2);
    return LuaBinding::push_object(L, &g_blob_entry_class.descriptor, s->groups ? s->groups->find_entry_by_name(name) : nullptr);
}
int set_groups_step(lua_State* L) {
    BlobSet* s = self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // With two groups, control value 0 yields 1 and group(0), 1 yields 2 and group(1), and 2
    // yields nil, which ends the loop. An unbound set ends it at once.
    if (!s->groups || i < 0 || i >= static_cast<lua_Integer>(s->groups->group_count())) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    LuaBinding::push_object(L, &g_blob_group_class.descriptor, s->groups->group(static_cast<int32_t>(i)));
    return 2;
}
int set_groups(lua_State* L) {
    // Checks the receiver now, so a wrong one fails here and not at the first step of the loop.
    self(L);
    lua_push_iteration(L, set_groups_step, 1);
    return 3;
}
// The two record arrays as their element counts (their bound array classes belong to their owners).
int set_records_a(lua_State* L) {
    lua_pushinteger(L, self(L)->records_a.count);
    return 1;
}
int set_records_b(lua_State* L) {
    lua_pushinteger(L, self(L)->records_b.count);
    return 1;
}

constexpr LuaMethod kSetMethods[] = {{"clear_records", set_clear_records}, {"bind", set_bind},
                                     {"find_group", set_find_group},       {"make_list", set_make_list},
                                     {"find_entry", set_find_entry},       {"groups", set_groups},
                                     {"records_a", set_records_a},         {"records_b", set_records_b}};
const LuaClassSpec kSetSpec{.name = "BlobSet",
                            .bound = &g_blob_set_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<BlobSet>,
                            .construct = lua_construct_default<BlobSet>,
                            .destruct = lua_destruct<BlobSet>,
                            .methods = kSetMethods};
LUA_REGISTER_CLASS(kSetSpec);

}  // namespace
