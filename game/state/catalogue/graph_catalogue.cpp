// The graph catalogue and the slot array: lookups, the id listing, the header save with its time
// stamp, and their script classes.
#include "game/state/catalogue/graph_catalogue.h"

#include <cstdio>
#include <new>

#include "game/records/schema_members.h"
#include "game/state/catalogue/graph_choices_script.h"
#include "host/os/time.h"
#include "platform/services/engine_registry.h"
#include "platform/services/service_registry.h"
#include "records/layouts/schema_blob.h"
#include "script/binding/file_system.h"
#include "script/binding/lua_class.h"

// Resolves graph ids against two stores and saves one slot's header to disk. A built-in id is an
// index into the slot array, while any other non-negative id is searched for in the library, and
// the two never stand in for each other. Saving runs in a fixed order: the header becomes a blob,
// the blob is written to a file named after the id, and only then is the shared stamp file
// written. The script wrappers below check and convert arguments, call these functions and push
// the results.
extern LuaBoundClass g_graph_slot_class;
extern LuaBoundClass g_graph_library_class;

// ---- slot array and catalogue -----------------------------------------------------------------

GraphSlot* GraphSlotArray::append() {
    // insert_at supplies only the storage; the slot must not be used before construct has run.
    // Growth may move the array, so slot pointers should not be kept across an append.
    void* p = insert_at(count);
    if (!p) return nullptr;
    auto* s = static_cast<GraphSlot*>(p);
    s->construct();
    return s;
}

void GraphSlotArray::destroy(GraphSlotArray& a) {
    // The graphs are released first because the slots that hold them live in the storage freed
    // below. Clearing the fields afterwards lets a second destroy find no slots to release.
    for (int32_t i = a.count - 1; i >= 0; --i) a.as<GraphSlot>(i).release_graph();
    a.count = 0;
    a.release();
    a.data = nullptr;
    a.capacity = 0;
}

GraphSlot* IdTable::find(int32_t id) {
    if (id < 0) return nullptr;
    // A built-in id past the end of the array gives null and does not fall through to the library.
    // With 100 built-in graphs, id 500 is null even though it lies in the built-in range.
    if (is_builtin_graph_id(id)) return builtins.slot(id);
    return library.find_slot(id);
}

// Adds to out without clearing it, so the caller supplies an empty array for a fresh list.
// Built-in ids come first in index order, then library ids in slot order.
void IdTable::collect_ids(DynArray4& out, bool include_matching, bool include_builtins, bool include_others,
                          int32_t owner) {
    if (include_builtins)
        for (int32_t i = 0; i < builtins.count; ++i) out.push(builtins.as<GraphSlot>(i).id);
    for (int32_t i = 0; i < library.count(); ++i) {
        const GraphSlot* s = library.slot_at(i);
        // A slot whose ref_a is -1 matches every owner. For owner 7, slots with ref_a 7 or -1
        // match and one with ref_a 3 counts as other. The two groups exclude each other, so no
        // slot is added twice even with both flags set.
        const bool matches = s->link.ref_a == owner || s->link.ref_a == -1;
        if ((include_matching && matches) || (include_others && !matches)) out.push(s->id);
    }
}

const char* GraphLibraryLookup::find_slot_by_id(IdTable& table, int32_t id) {
    if (id < 0) return nullptr;
    if (is_builtin_graph_id(id)) {
        const GraphSlot* s = table.builtins.slot(id);
        return s ? s->name : nullptr;
    }
    // The first slot with the id wins. The returned name points into the slot itself, so it must
    // not be used after the slot is gone.
    for (int32_t i = 0; i < table.library.count(); ++i)
        if (table.library.slot_at(i)->id == id) return table.library.slot_at(i)->name;
    return nullptr;
}

// ---- header save ---------------------------------------------------------------------------

int32_t SaveFile::format_stamp(int64_t utc, char* out, int32_t capacity) {
    // Integer division drops the part below a second, counted from the Unix epoch. At 10 million
    // ticks a second, 25 million ticks past the epoch become 20 million. Times before the epoch
    // round toward it, that is, up.
    const int64_t whole = (utc - host::kFileTimeUnixEpoch) / host::kFileTimeTicksPerSecond * host::kFileTimeTicksPerSecond +
                          host::kFileTimeUnixEpoch;
    int64_t local = whole;
    host::SystemTime t{};
    if (!host::file_time_utc_to_local(whole, &local) || !host::file_time_to_system_time(local, &t)) return 0;
    const int n = std::snprintf(out, static_cast<size_t>(capacity), "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month,
                                t.day, t.hour, t.minute, t.second);
    // snprintf returns the length it wanted, so a value of capacity or more means the text was
    // cut, and that counts as failure. A four-digit year makes 19 characters, so at least 20 bytes
    // are needed for the terminator.
    return n < 0 || n >= capacity ? 0 : n;
}

bool SaveFile::write_with_timestamp(GraphSlotArray*, ServiceRegistry* environment, const GraphSlot& slot) {
    FileSystem* fs = require_service<FileSystem>(environment, kFileServiceName, "GraphSlotArray:save_header");
    if (!fs) return false;
    ByteBuffer blob;
    blob.init();
    if (!SchemaBlob::save(graphic_header_schema::kType, &slot.link, blob)) return false;
    char path[261];
    // Each id has its own header file, such as graph_header_1030.bin for id 1030, while a single
    // stamp file serves all of them.
    std::snprintf(path, sizeof path, kHeaderFileFormat, slot.id);
    // The result is kept so that the blob can be released before the test, whether or not the
    // write succeeded.
    const bool saved = write_whole_file(fs, path, blob.data, static_cast<int64_t>(blob.size));
    blob.release();
    // The time stamp says when the header was saved: a header that was not saved leaves it alone.
    if (!saved) return false;
    char text[64];
    // A result of 0 means no stamp could be made. The function then returns false although the
    // header file is already written, so false does not mean that nothing was saved.
    const int32_t n = format_stamp(host::file_time_now(), text, sizeof text);
    return n > 0 && write_whole_file(fs, kStampFileName, text, n);
}

// ---- script classes ------------------------------------------------------------------------

LuaBoundClass g_graph_slot_array_class;
LuaBoundClass g_id_table_class;
namespace {

GraphSlotArray* array_self(lua_State* L) { return lua_self<GraphSlotArray>(L, g_graph_slot_array_class); }
IdTable* table_self(lua_State* L) { return lua_self<IdTable>(L, g_id_table_class); }
int push_slot(lua_State* L, GraphSlot* s) { return LuaBinding::push_object(L, &g_graph_slot_class.descriptor, s); }

// at(index): the slot at a 0-based index, nil outside the array.
int array_at(lua_State* L) {
    GraphSlotArray* a = array_self(L);
    // The range is checked at Lua's integer width and only then narrowed, so a huge index cannot
    // wrap round to a valid slot.
    const lua_Integer i = luaL_checkinteger(L, 2);
    return push_slot(L, i >= 0 && i < a->count ? a->slot(static_cast<int32_t>(i)) : nullptr);
}
int array_save_header(lua_State* L) {
    GraphSlotArray* a = array_self(L);
    auto* environment = static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, 2, nullptr));
    const auto* slot = static_cast<const GraphSlot*>(LuaBinding::to_native(L, &g_graph_slot_class.descriptor, 3, nullptr));
    // The save takes the slot by reference, so null has to stop here. luaL_argerror raises a Lua
    // error and does not return.
    if (!slot) luaL_argerror(L, 3, "GraphSlot expected");
    lua_pushboolean(L, SaveFile::write_with_timestamp(a, environment, *slot));
    return 1;
}
void construct_array(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<GraphSlotArray*>(object)->init(-1);
}
void destruct_array(LuaClassDescriptor*, void* object) { GraphSlotArray::destroy(*static_cast<GraphSlotArray*>(object)); }

const LuaMethod kArrayMethods[] = {{"at", array_at}, {"save_header", array_save_header}};
LuaBoundClass* const kArrayPrerequisites[] = {&g_graph_slot_class, &g_service_registry_class};
const LuaClassSpec kArraySpec{.name = "GraphSlotArray",
                              .bound = &g_graph_slot_array_class,
                              .alignment = 8,
                              .size_of = lua_size_of<GraphSlotArray>,
                              .construct = construct_array,
                              .destruct = destruct_array,
                              .methods = kArrayMethods,
                              .prerequisites = kArrayPrerequisites};
LUA_REGISTER_CLASS(kArraySpec);

int table_slot(lua_State* L) {
    IdTable* t = table_self(L);
    return push_slot(L, t->find(lua_check_int32(L, 2)));
}
int table_is_builtin_id(lua_State* L) {
    // The id is argument 1, not 2: this is called as a plain function without a table object,
    // unlike the other wrappers here.
    lua_pushboolean(L, is_builtin_graph_id(lua_check_int32(L, 1)));
    return 1;
}
int table_slot_name(lua_State* L) {
    IdTable* t = table_self(L);
    const char* name = GraphLibraryLookup::find_slot_by_id(*t, lua_check_int32(L, 2));
    if (name) {
        // The name may fill its field without a terminator, so the length is capped at the field's
        // size. Lua keeps its own copy of the string.
        lua_pushlstring(L, name, strnlen(name, GraphSlot::kNameBytes));
    } else {
        lua_pushnil(L);
    }
    return 1;
}
// list_ids(include_matching, include_builtins, include_others, owner): the ids in a new list,
// -1 left out.
int table_list_ids(lua_State* L) {
    IdTable* t = table_self(L);
    const bool matching = lua_toboolean(L, 2) != 0, builtins = lua_toboolean(L, 3) != 0, others = lua_toboolean(L, 4) != 0;
    // Without an owner the value is -1, so only slots whose ref_a is -1 count as matching and all
    // others fall under include_others.
    const int32_t owner = lua_opt_int32(L, 5, -1);
    DynArray4 ids;
    ids.init(-1);
    t->collect_ids(ids, matching, builtins, others, owner);
    lua_createtable(L, ids.count, 0);
    for (int32_t i = 0; i < ids.count; ++i) {
        const int32_t id = ids.as<int32_t>(i);
        // Skipped ids leave no gap, because the next index is taken from the list's current
        // length. Ids 5, -1 and 1030 end up as 5 at index 1 and 1030 at index 2.
        if (id == -1) continue;
        lua_pushinteger(L, id);
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    }
    ids.release();
    return 1;
}
// The two parts, read-only, by reference.
int table_builtins(lua_State* L) { return LuaBinding::push_object(L, &g_graph_slot_array_class.descriptor, &table_self(L)->builtins); }
int table_library(lua_State* L) { return LuaBinding::push_object(L, &g_graph_library_class.descriptor, &table_self(L)->library); }
const LuaProperty kTableProperties[] = {{"builtins", table_builtins, nullptr},
                                       {"library", table_library, nullptr},
                                       {"named", GraphChoiceScript::named, nullptr}};
// The constructor runs in storage supplied by the binding, which sets up both the built-in array
// and the named list.
void construct_table(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) IdTable(); }
// Only the destructor runs here. The memory came from the binding, so it must not be deleted.
void destruct_table(LuaClassDescriptor*, void* object) { static_cast<IdTable*>(object)->~IdTable(); }

const LuaMethod kTableMethods[] = {{"slot", table_slot},
                                   {"is_builtin_id", table_is_builtin_id},
                                   {"slot_name", table_slot_name},
                                   {"list_ids", table_list_ids},
                                   {"choice_name", GraphChoiceScript::choice_name},
                                   {"choices", GraphChoiceScript::choices},
                                   {"has_tag", GraphChoiceScript::has_tag}};
LuaBoundClass* const kTablePrerequisites[] = {&g_graph_slot_class, &g_graph_slot_array_class, &g_graph_library_class,
                                              &g_scripted_list_class, &g_graph_choice_class};
const LuaClassSpec kTableSpec{.name = "IdTable",
                              .bound = &g_id_table_class,
                              .alignment = 8,
                              .size_of = lua_size_of<IdTable>,
                              .construct = construct_table,
                              .destruct = destruct_table,
                              .methods = kTableMethods,
                              .properties = kTableProperties,
                              .prerequisites = kTablePrerequisites,
                              .size_method = true};
LUA_REGISTER_CLASS(kTableSpec);

}  // namespace
