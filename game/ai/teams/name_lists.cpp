// Short name lists and the NameHistory script class over them.
#include "game/ai/teams/name_lists.h"

#include <cstring>
#include <new>

#include "script/binding/lua_class.h"

void copy_name33(uint8_t* field, const char* text) {
    std::memset(field, 0, Name33Array::kNameBytes);
    const size_t n = text ? strnlen(text, 32) : 0;
    std::memcpy(field, text, n);
}

bool name33_equal(const uint8_t* a, const uint8_t* b) {
    for (int32_t i = 0; i < Name33Array::kNameBytes; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

namespace {
const uint8_t* entry(const Name33Array& list, int32_t i) {
    return static_cast<const uint8_t*>(const_cast<Name33Array&>(list).names.at(i));
}
bool holds(const Name33Array& list, const uint8_t* name) {
    for (int32_t i = 0; i < list.names.count; ++i)
        if (name33_equal(entry(list, i), name)) return true;
    return false;
}
}  // namespace

bool Name33List::contains(const Name33Array& list, const char* text) {
    uint8_t name[Name33Array::kNameBytes];
    copy_name33(name, text);
    return holds(list, name);
}

void Name33List::add_recent(Name33Array& list, const char* text) {
    uint8_t name[Name33Array::kNameBytes];
    copy_name33(name, text);
    if (list.names.count >= Name33Array::kCapacity) list.names.count -= 1;
    if (!holds(list, name)) list.names.push_back(name);
}

void Name33List::copy_construct(Name33Array& destination, const Name33Array& source) {
    destination.init();
    destination.names.count = source.names.count;
    std::memcpy(destination.names.elements, source.names.elements,
                static_cast<size_t>(source.names.count) * Name33Array::kNameBytes);
}

// ---------------------------------------------------------------------------------------------
// NameHistory: a history of distinct recent names for scripts.

LuaBoundClass g_name_history_class;

namespace {

Name33Array* self(lua_State* L) { return lua_self<Name33Array>(L, g_name_history_class); }

void push_name(lua_State* L, const uint8_t* name) {
    lua_pushlstring(L, reinterpret_cast<const char*>(name), strnlen(reinterpret_cast<const char*>(name), 33));
}

int contains(lua_State* L) {
    Name33Array* list = self(L);
    lua_pushboolean(L, Name33List::contains(*list, luaL_checkstring(L, 2)));
    return 1;
}
int add(lua_State* L) {
    Name33Array* list = self(L);
    Name33List::add_recent(*list, luaL_checkstring(L, 2));
    return 0;
}
int count(lua_State* L) {
    lua_pushinteger(L, self(L)->names.count);
    return 1;
}
// Entry i (1-based); a position outside 1..count is an argument error.
int get(lua_State* L) {
    Name33Array* list = self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > list->names.count) luaL_argerror(L, 2, "position out of range");
    push_name(L, entry(*list, static_cast<int32_t>(i - 1)));
    return 1;
}
int to_table(lua_State* L) {
    Name33Array* list = self(L);
    lua_createtable(L, list->names.count, 0);
    for (int32_t i = 0; i < list->names.count; ++i) {
        push_name(L, entry(*list, i));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* list = new (object) Name33Array;
    list->init();
}

const LuaMethod kMethods[] = {
    {"contains", contains}, {"add", add}, {"count", count}, {"get", get}, {"to_table", to_table}};

const LuaClassSpec kNameHistorySpec{.name = "NameHistory",
                                    .bound = &g_name_history_class,
                                    .alignment = 16,
                                    .size_of = lua_size_of<Name33Array>,
                                    .construct = construct,
                                    .methods = kMethods};
LUA_REGISTER_CLASS(kNameHistorySpec);

}  // namespace
