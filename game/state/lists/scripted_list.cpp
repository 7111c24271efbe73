// The scripted list record and its script class. Each setter first walks the script table once
// to check every pair (a bad pair raises its script error before anything is built or changed),
// then walks it again to build.
#include "game/state/lists/scripted_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/bindings/entry_value_enum.h"
#include "game/sim/mask128_script.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"

LuaBoundClass g_scripted_list_class;

void ScriptedList::init() {
    names.init(-1);
    entries.init(-1);
    tags = Mask128{{0, 0}};
    for (Mask128& m : group_tags) m = Mask128{{0, 0}};
}

namespace {

void release_entries(DynArray16B& entries) {
    for (int32_t i = entries.count - 1; i >= 0; --i) name_release(entries.as<ScriptedListEntry>(i).name);
    entries.count = 0;
}
void release_names(DynArray8& names) {
    for (int32_t i = names.count - 1; i >= 0; --i) name_release(names.as<NameHandle*>(i));
    names.count = 0;
}

}  // namespace

void ScriptedList::destroy() {
    release_entries(entries);
    entries.release();
    release_names(names);
    names.release();
}

const ScriptedListEntry* ScriptedList::find_entry(const char* text) const {
    for (int32_t i = 0; i < entries.count; ++i) {
        const ScriptedListEntry& e = entry_at(i);
        if (e.name && std::strcmp(e.name->c_str(), text) == 0) return &e;
    }
    return nullptr;
}

int32_t ScriptedList::group_of_tag(uint32_t tag) const {
    for (int32_t g = 0; g < kOwnerGroupCount; ++g)
        if (group_tags[g].test_bit(tag)) return g;
    return kOwnerGroupCount;
}

namespace {

ScriptedList* list_self(lua_State* L) { return lua_self<ScriptedList>(L, g_scripted_list_class); }

constexpr const char* kFirstField = "first";
constexpr const char* kSecondField = "second";

bool ascii_equal_ignoring_case(const char* a, size_t na, const char* b) {
    if (std::strlen(b) != na) return false;
    for (size_t i = 0; i < na; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int64_t check_integer_key(lua_State* L, int key) {
    if (lua_type(L, key) != LUA_TNUMBER) luaL_error(L, "set names: integer keys expected");
    const lua_Number n = lua_tonumber(L, key);
    int64_t k = 0;
    if (!lua_number_in_range(n, INT64_MIN, INT64_MAX, &k) || static_cast<lua_Number>(k) != n)
        luaL_error(L, "set names: integer keys expected");
    return k;
}
void check_string_value(lua_State* L, int value, const char* what) {
    if (lua_type(L, value) != LUA_TSTRING) luaL_error(L, "%s: string expected", what);
}

// set_names(list, table): the string values in ascending order of their integer keys. The table
// is read whole (walked once, each pair checked) before the list changes, so a pairs metamethod
// answering otherwise on a second walk changes nothing, and a refusal leaves the names as they were.
int list_set_names(lua_State* L) {
    ScriptedList* list = list_self(L);
    struct Keyed {
        int64_t key;
        Name name;
    };
    std::vector<Keyed> collected;
    lua_for_each_pair(L, 2, [&](int key, int value) {
        const int64_t k = check_integer_key(L, key);
        check_string_value(L, value, "set names");
        size_t n = 0;
        const char* text = lua_tolstring(L, value, &n);
        collected.push_back({k, Name(text, static_cast<uint32_t>(n))});
    });
    std::sort(collected.begin(), collected.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    release_names(list->names);
    for (const Keyed& k : collected) {
        NameHandle* name = name_add_ref(k.name.get());
        if (!list->names.push(name)) name_release(name);
    }
    return 0;
}

// Reads field `name` of the value table at `value` through the entry value enumeration.
uint8_t entry_field(lua_State* L, int value, const char* name) {
    lua_getfield(L, value, name);
    const uint8_t v = check_entry_value_arg(L, lua_gettop(L));
    lua_pop(L, 1);
    return v;
}

// set_entries(list, table): one entry per pair, key the name, value {first = , second = }. Read
// whole before the list changes, as set_names.
int list_set_entries(lua_State* L) {
    ScriptedList* list = list_self(L);
    struct Read {
        Name name;
        uint8_t first, second;
    };
    std::vector<Read> read;
    lua_for_each_pair(L, 2, [&](int key, int value) {
        if (lua_type(L, key) != LUA_TSTRING) luaL_error(L, "set entries: string keys expected");
        if (!lua_istable(L, value)) luaL_error(L, "set entries: table values expected");
        size_t n = 0;
        const char* text = lua_tolstring(L, key, &n);
        Name name(text, static_cast<uint32_t>(n));
        const uint8_t first = entry_field(L, value, kFirstField);
        const uint8_t second = entry_field(L, value, kSecondField);
        read.push_back({std::move(name), first, second});
    });
    release_entries(list->entries);
    for (const Read& r : read) {
        ScriptedListEntry e{};
        e.first = r.first;
        e.second = r.second;
        e.name = name_add_ref(r.name.get());
        if (!list->entries.push(e)) name_release(e.name);
    }
    return 0;
}

Mask128 with_tag(const Mask128& mask, uint32_t tag) {
    Mask128 one{{1, 0}};
    Mask128 bit;
    bits128_shift_left(&one, &bit, tag);
    return mask | bit;
}

// set_tags(list, table): the set of the table's tag values.
int list_set_tags(lua_State* L) {
    ScriptedList* list = list_self(L);
    Mask128 tags{{0, 0}};
    lua_for_each_pair(L, 2, [&](int, int value) { tags = with_tag(tags, check_tag_arg(L, value)); });
    list->tags = tags;
    return 0;
}

// set_group_tags(list, table): group name (any letter case) -> table of tags. Keys that name no
// group, and values that are not tables, are passed over.
int list_set_group_tags(lua_State* L) {
    ScriptedList* list = list_self(L);
    Mask128 groups[kOwnerGroupCount] = {};
    lua_for_each_pair(L, 2, [&](int key, int value) {
        if (lua_type(L, key) != LUA_TSTRING || !lua_istable(L, value)) return;
        size_t n = 0;
        const char* text = lua_tolstring(L, key, &n);
        if (!ascii_equal_ignoring_case(text, n, kOwnerGroupName)) return;
        lua_for_each_pair(L, value, [&](int, int tag) { groups[0] = with_tag(groups[0], check_tag_arg(L, tag)); });
    });
    for (int32_t g = 0; g < kOwnerGroupCount; ++g) list->group_tags[g] = groups[g];
    return 0;
}

int list_has_tag(lua_State* L) {
    const ScriptedList* list = list_self(L);
    lua_pushboolean(L, list->has_tag(check_tag_arg(L, 2)));
    return 1;
}
int list_has_group_tag(lua_State* L) {
    const ScriptedList* list = list_self(L);
    lua_pushboolean(L, list->has_group_tag(check_tag_arg(L, 2)));
    return 1;
}
int list_group_of_tag(lua_State* L) {
    const ScriptedList* list = list_self(L);
    return LuaBinding::push_enum_value(L, &g_owner_group_enum.descriptor, list->group_of_tag(check_tag_arg(L, 2)));
}

// Read-outs: names as a list of strings, entries as a list of {name, first, second} tables.
int list_names(lua_State* L) {
    const ScriptedList* list = list_self(L);
    lua_createtable(L, list->names.count, 0);
    for (int32_t i = 0; i < list->names.count; ++i) {
        const NameHandle* n = list->name_at(i);
        lua_pushlstring(L, n->c_str(), n->length());
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int list_entries(lua_State* L) {
    const ScriptedList* list = list_self(L);
    lua_createtable(L, list->entries.count, 0);
    for (int32_t i = 0; i < list->entries.count; ++i) {
        const ScriptedListEntry& e = list->entry_at(i);
        lua_createtable(L, 0, 3);
        lua_pushlstring(L, e.name->c_str(), e.name->length());
        lua_setfield(L, -2, "name");
        LuaBinding::push_enum_value(L, &g_entry_value_enum.descriptor, e.first);
        lua_setfield(L, -2, kFirstField);
        LuaBinding::push_enum_value(L, &g_entry_value_enum.descriptor, e.second);
        lua_setfield(L, -2, kSecondField);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

void init_list(uintptr_t, void* object) { static_cast<ScriptedList*>(object)->init(); }
void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<ScriptedList*>(object)->init();
}
void destruct_list(LuaClassDescriptor*, void* object) { static_cast<ScriptedList*>(object)->destroy(); }
// Lists are reached in place; a copy would share the names it owns.
void* list_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void*) { return LuaBinding::to_native(L, d, arg, nullptr); }

const LuaMethod kListMethods[] = {{"set_names", list_set_names},
                                  {"set_entries", list_set_entries},
                                  {"set_tags", list_set_tags},
                                  {"set_group_tags", list_set_group_tags},
                                  {"has_tag", list_has_tag},
                                  {"has_group_tag", list_has_group_tag},
                                  {"group_of_tag", list_group_of_tag}};
const LuaProperty kListProperties[] = {{"names", list_names, nullptr}, {"entries", list_entries, nullptr}};
LuaBoundClass* const kListFirst[] = {&g_tag_number_enum, &g_owner_group_enum, &g_entry_value_enum};
const LuaClassSpec kListSpec{.name = "ScriptedList",
                             .bound = &g_scripted_list_class,
                             .storage = kLuaStorageValue,
                             .alignment = 16,
                             .size_of = lua_size_of<ScriptedList>,
                             .to_native = list_to_native,
                             .construct = construct_list,
                             .destruct = destruct_list,
                             .init_default = init_list,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .prerequisites = kListFirst,
                             .size_method = true};
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
