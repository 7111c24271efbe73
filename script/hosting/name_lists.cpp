// Name lists, the cooldown map and string-table references, with their script classes.
#include "script/hosting/name_lists.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/files/folder_files.h"
#include "platform/services/file_system_service.h"
#include "platform/text/text_table.h"
#include "script/binding/heap.h"
#include "script/binding/saturating_cast.h"
#include "script/binding/stack_helpers.h"
#include "script/binding/value_classes.h"

// The list owns one reference for each stored handle, duplicates included, so the handles are
// released one by one before the array that holds them is given up.
NameList::~NameList() {
    for (int32_t i = 0; i < names.count; ++i) name_release(names.as<NameHandle*>(i));
    names.release();
}

// Takes over the caller's reference whichever way the call ends: stored in the new slot on
// success, released here when the array cannot grow. After a false return the caller must not use
// or release the handle again.
bool NameList::append(NameHandle* owned) {
    void* slot = names.insert_at(names.count);
    if (!slot) {
        name_release(owned);
        return false;
    }
    // The array hands out raw element bytes, so the pointer value itself is copied into the slot.
    std::memcpy(slot, &owned, sizeof(owned));
    return true;
}

// Works in two passes so that a bad file changes nothing: the first walks the bytes and notes
// where each name lies, the second interns the names and appends them. Names already in the list
// stay in front, and a name that occurs twice is stored twice.
bool NameList::load(FileSystemService* fs, const char* file_name) {
    static constexpr const char* kUser = "name list";
    if (!fs || !FolderFiles::accept_name(kUser, file_name)) return false;
    FileRecord* file = fs->open(file_name, false, true, -1);
    if (!file) {
        report_file_problem(*fs, file_name, kUser, "cannot be read: the list is unchanged");
        return false;
    }
    const int64_t total = fs->size(file);
    // A size of zero or less gives an empty buffer; the count cannot be taken from it then, so
    // such a file is reported as damaged.
    std::vector<unsigned char> bytes(total > 0 ? static_cast<size_t>(total) : 0);
    uint32_t got = 0;
    // A read may deliver less than was asked, so the loop goes on until the buffer is full or a
    // read gives nothing. From here on, got and not the buffer's size says how many bytes are
    // real.
    while (got < bytes.size()) {
        const uint32_t n = fs->read(file, bytes.data() + got, static_cast<uint32_t>(bytes.size() - got));
        if (n == 0) break;
        got += n;
        file->position += n;
    }
    // Closed before the checks, so none of the returns below has a file to close.
    fs->close(file);
    const auto damaged = [&] {
        report_file_problem(*fs, file_name, kUser, "is damaged (its counts run past its bytes): the list is unchanged");
        return false;
    };
    // Check the whole file before taking any name.
    size_t at = 0;
    // The cursor at stays at or below got, so the unsigned subtraction cannot wrap. The number is
    // copied out by memcpy because a name of odd length leaves the next length field unaligned.
    const auto take32 = [&](uint32_t* v) {
        if (got - at < 4) return false;
        std::memcpy(v, bytes.data() + at, 4);
        at += 4;
        return true;
    };
    uint32_t n = 0;
    // Each name needs at least its four length bytes, which bounds the count before it sizes an
    // allocation. In a 20-byte file, 16 bytes follow the count, so a count above 4 is refused.
    if (!take32(&n) || n > (got - at) / 4) return damaged();
    std::vector<std::pair<size_t, uint32_t>> spans;
    spans.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t length = 0;
        // Compared with the bytes left rather than as at + length against got, since that sum
        // could overflow where size_t has 32 bits.
        if (!take32(&length) || length > got - at) return damaged();
        spans.emplace_back(at, length);
        at += length;
    }
    // The check above keeps n to a quarter of the bytes read, below 2^30, so the casts cannot turn
    // it negative. Nothing has been added yet, so a failed reservation leaves the names as they
    // were.
    if (names.capacity < static_cast<int32_t>(n) && !names.reserve(static_cast<int32_t>(n))) return false;
    for (const auto& [offset, length] : spans)
        append(StringPool::instance().intern(reinterpret_cast<const char*>(bytes.data() + offset), length));
    return true;
}

// Comparing pointers is enough because equal texts are interned to the same handle. A caller that
// must tell "first name" from "not in the list" has to compare at(0) as well.
int32_t NameList::index_of(const NameHandle* name) const {
    for (int32_t i = 0; i < names.count; ++i)
        if (names.as<NameHandle*>(i) == name) return i;
    return 0;
}

// The buffer holds 261 characters and a terminator; longer text is cut, so two texts that differ
// later than that give the same name. The cast to unsigned char is needed because tolower is
// undefined for negative char values. The returned reference belongs to the caller and may go
// straight to append.
NameHandle* NameList::intern_lower(const char* text) {
    char buffer[262];
    size_t n = 0;
    for (; text[n] && n < 261; ++n) buffer[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
    buffer[n] = 0;
    return StringPool::instance().intern(buffer, static_cast<uint32_t>(n));
}

NameCooldownMap::~NameCooldownMap() { map.destroy(); }

// Replaces the entry of the name and carries its use count over: the old count plus one is saved,
// the old entry erased and a new one inserted. Calling it twice for a new name leaves uses at 1
// and then 2.
void NameCooldownMap::set(const NameArg& name, int64_t stamp, int64_t deadline) {
    int64_t u = 1;
    if (map.capacity > 0) {
        const int32_t i = map.find(name);
        // The search reports a missing name by an index equal to the capacity, so an index below
        // it is a hit. A map without storage is not searched.
        if (i < map.capacity) {
            u = reinterpret_cast<CooldownEntry*>(map.slot(i))->uses + 1;
            map.erase_at(i);
        }
    }
    bool found = false;
    const int32_t i = map.find_or_insert(name, &found);
    if (i < 0) return;
    auto* entry = reinterpret_cast<CooldownEntry*>(map.slot(i));
    // A new slot has no key yet, so the name's handle is written before the other fields are
    // filled in.
    if (!found) name_handle_from_text(name, &map.key_at(i));
    entry->deadline = deadline;
    entry->stamp = stamp;
    entry->uses = u;
}

// Asking also cleans up: once the deadline is reached the entry is erased, and its use count goes
// with it, so the next set starts at 1 again. With a deadline of 500, now = 480 gives 20, while
// now = 500 gives 0 and removes the entry.
int64_t NameCooldownMap::remaining(const NameArg& name, int64_t now) {
    if (map.capacity <= 0) return 0;
    const int32_t i = map.find(name);
    if (i >= map.capacity) return 0;
    const int64_t deadline = reinterpret_cast<CooldownEntry*>(map.slot(i))->deadline;
    // The difference of two arbitrary 64-bit ticks can overflow, for instance with a very negative
    // now, hence the saturating subtraction.
    if (now < deadline) return saturating_sub(deadline, now);
    map.erase_at(i);
    return 0;
}

// Does not look at the deadline: an expired entry still reports its count until remaining()
// removes it.
int32_t NameCooldownMap::uses(const NameArg& name) const {
    if (map.capacity <= 0) return 0;
    const int32_t i = map.find(name);
    return i < map.capacity ? static_cast<int32_t>(reinterpret_cast<CooldownEntry*>(map.slot(i))->uses) : 0;
}

// Read by memcpy because the table may start at an unaligned place in its block.
int32_t StringTableRef::count() const {
    int32_t n;
    std::memcpy(&n, table, 4);
    return n;
}
// The offsets come after the count and the n unread words, so offset i lies at byte 4 + 4 * (n +
// i): with n = 3 and i = 1 that is byte 20. The index is not checked here, and the table should
// have passed string_table_validate first.
const char* StringTableRef::text(int32_t i) const {
    int32_t offset;
    std::memcpy(&offset, table + 4 + 4 * (static_cast<size_t>(count()) + static_cast<size_t>(i)), 4);
    return reinterpret_cast<const char*>(table + offset);
}

// Checks what count() and text() later rely on. The count and two words per text must fit, so n =
// 2 needs 20 bytes from the offset on. An empty table is valid.
bool string_table_validate(const unsigned char* block, size_t size, int64_t offset) {
    const int64_t s = static_cast<int64_t>(size);
    if (offset < 0 || offset + 4 > s) return false;
    int32_t n;
    std::memcpy(&n, block + offset, 4);
    if (n < 0 || n > s || offset + 4 + 8 * int64_t{n} > s) return false;
    for (int32_t i = 0; i < n; ++i) {
        int32_t o;
        std::memcpy(&o, block + offset + 4 + 4 * (int64_t{n} + i), 4);
        const int64_t at = offset + o;
        // The stored offset counts from the table, the end from the block, so both are brought to
        // block positions first. The search for a zero byte makes sure that reading the text as a
        // C string stops inside the block.
        if (o < 0 || at >= s || !std::memchr(block + at, 0, static_cast<size_t>(s - at))) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Script classes.

LuaBoundClass g_name_list_class;
LuaBoundClass g_name_cooldown_map_class;
LuaBoundClass g_string_table_ref_class;

namespace {

constexpr const char* kRowTextKey = "text";
constexpr const char* kRowIndexKey = "index";
constexpr const char* kDisplayPrefix = "name";

NameList* list_self(lua_State* L) { return lua_self<NameList>(L, g_name_list_class); }
void push_name(lua_State* L, const NameHandle* name) {
    if (name)
        lua_pushlstring(L, name->c_str(), name->length());
    else
        lua_pushnil(L);
}

int list_load(lua_State* L) {
    NameList* list = list_self(L);
    auto* fs = static_cast<FileSystemService*>(LuaBinding::to_native(L, &g_file_system_class.descriptor, 2, nullptr));
    lua_pushboolean(L, list->load(fs, lua_check_file_name(L, 3)));
    return 1;
}
// Positions are 0-based and one out of range gives nil. The range is tested on the full Lua
// integer, so a huge index cannot wrap into a valid one in the cast.
int list_at(lua_State* L) {
    NameList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    push_name(L, i >= 0 && i < list->count() ? list->at(static_cast<int32_t>(i)) : nullptr);
    return 1;
}
int list_index_of(lua_State* L) {
    NameList* list = list_self(L);
    size_t n = 0;
    const char* text = luaL_checklstring(L, 2, &n);
    // Built after the argument check, because a Lua error can leave the function without running
    // C++ destructors.
    Name name(text, static_cast<uint32_t>(n));
    lua_pushinteger(L, list->index_of(name.get()));
    return 1;
}
int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count());
    return 1;
}
// toTable: rows {text = display text of "name.<text>" (the key itself when the table has none),
// index = 0-based position}.
int list_to_table(lua_State* L) {
    NameList* list = list_self(L);
    lua_createtable(L, list->count(), 0);
    for (int32_t i = 0; i < list->count(); ++i) {
        lua_createtable(L, 0, 2);
        // The buffer keeps 261 characters, five of them for "name.", so a text longer than 256
        // characters is looked up under a cut key.
        char key[262];
        std::snprintf(key, sizeof(key), "%s.%s", kDisplayPrefix, list->at(i)->c_str());
        NameHandle** shown = text_lookup(NameArg(key));
        // The lookup can fail in two ways, with no slot or with a slot holding null. In both cases
        // the row shows the list's own name, without the prefix.
        push_name(L, shown && *shown ? *shown : list->at(i));
        lua_setfield(L, -2, kRowTextKey);
        lua_pushinteger(L, i);
        lua_setfield(L, -2, kRowIndexKey);
        // Rows are stored from 1 as Lua expects, while the index field inside the row keeps the
        // 0-based position that at() takes.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
constexpr LuaMethod kListMethods[] = {
    {"load", list_load}, {"at", list_at}, {"indexOf", list_index_of}, {"toTable", list_to_table}};
constexpr LuaProperty kListProperties[] = {{"count", list_count, nullptr}};
const LuaClassSpec kListSpec{.name = "NameList",
                             .bound = &g_name_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<NameList>,
                             .construct = lua_construct_default<NameList>,
                             .destruct = lua_destruct<NameList>,
                             .methods = kListMethods,
                             .properties = kListProperties};
LUA_REGISTER_CLASS(kListSpec);

NameCooldownMap* map_self(lua_State* L) { return lua_self<NameCooldownMap>(L, g_name_cooldown_map_class); }
void push_tick(lua_State* L, int64_t v) {
    Int64Value value{v};
    g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &value);
}
int map_set(lua_State* L) {
    NameCooldownMap* m = map_self(L);
    const char* name = luaL_checkstring(L, 2);
    m->set(name, lua_check_int64(L, 3), lua_check_int64(L, 4));
    return 0;
}
// Not a plain read: asking for an expired name removes its entry from the map.
int map_remaining(lua_State* L) {
    NameCooldownMap* m = map_self(L);
    const char* name = luaL_checkstring(L, 2);
    push_tick(L, m->remaining(name, lua_check_int64(L, 3)));
    return 1;
}
int map_uses(lua_State* L) {
    NameCooldownMap* m = map_self(L);
    lua_pushinteger(L, m->uses(luaL_checkstring(L, 2)));
    return 1;
}
int map_clear(lua_State* L) {
    map_self(L)->clear();
    return 0;
}
constexpr LuaMethod kMapMethods[] = {{"set", map_set}, {"remaining", map_remaining}, {"uses", map_uses}, {"clear", map_clear}};
const LuaClassSpec kMapSpec{.name = "NameCooldownMap",
                            .bound = &g_name_cooldown_map_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<NameCooldownMap>,
                            .construct = lua_construct_default<NameCooldownMap>,
                            .destruct = lua_destruct<NameCooldownMap>,
                            .methods = kMapMethods};
LUA_REGISTER_CLASS(kMapSpec);

// One step of a generic for loop. The control value i is the 0-based position to read and the
// returned i + 1 is the next one, so the script sees 1 with the first text. With n texts, control
// value n gives nil and ends the loop, as does a null table.
int ref_entries_step(lua_State* L) {
    auto* ref = lua_self<StringTableRef>(L, g_string_table_ref_class);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (!ref->table || i < 0 || i >= ref->count()) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    lua_pushstring(L, ref->text(static_cast<int32_t>(i)));
    return 2;
}
int ref_entries(lua_State* L) {
    lua_self<StringTableRef>(L, g_string_table_ref_class);
    return lua_index_iteration(L, ref_entries_step);
}
constexpr LuaMethod kRefMethods[] = {{"entries", ref_entries}};
const LuaClassSpec kRefSpec = lua_value_class<StringTableRef>(
    {.name = "StringTableRef",
     .bound = &g_string_table_ref_class,
     .alignment = 8,
     .methods = kRefMethods});
LUA_REGISTER_CLASS(kRefSpec);

}  // namespace
