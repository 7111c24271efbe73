/*
 * Keeps a value made of growable arrays and fixed integers consistent through creation, copying
 * and release, and lets Lua scripts work on it. Raw storage is first turned into an empty value;
 * script calls then find that object on the Lua stack, turn their 1-based arguments into array
 * positions and read or write in place. Nothing is cached between calls, so the state lives in the
 * settings object alone. The arrays own memory, so release has to follow the last use.
 */
#include "game/bindings/body_sweep_settings.h"

#include <cstring>
#include <new>

void BodySweepSettings::construct() {
    for (Group& g : groups) {
        g.list_a.init(-1);
        g.list_b.init(-1);
        g.ints.init(-1);
        std::memset(g.value, 0, sizeof g.value);
    }
}

void BodySweepSettings::release() {
    for (Group& g : groups) {
        g.ints.release();
        g.list_b.release();
        g.list_a.release();
    }
}

bool BodySweepSettings::assign(BodySweepSettings* destination, const BodySweepSettings& source) {
    // The arrays are emptied before they are refilled, so copying a value onto itself would lose
    // the source.
    if (destination == &source) return true;
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        Group& d = destination->groups[i];
        const Group& s = source.groups[i];
        // The call stands left of && so that it runs even when ok is already false. One array that
        // cannot grow therefore does not stop the others, the 16-byte values or the integers from
        // being copied.
        ok = d.list_a.assign(s.list_a) && ok;
        ok = d.list_b.assign(s.list_b) && ok;
        ok = d.ints.assign(s.ints) && ok;
        std::memcpy(d.value, s.value, sizeof d.value);
    }
    std::memcpy(destination->integers, source.integers, sizeof destination->integers);
    return ok;
}

// Script class: scripts make settings values, read and write the integers and append to the
// integer arrays; the body sweep's `settings` property copies them in and out.
LuaBoundClass g_body_sweep_settings_class;

namespace {

BodySweepSettings* settings_self(lua_State* L) { return lua_self<BodySweepSettings>(L, g_body_sweep_settings_class); }

void construct_settings(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* s = static_cast<BodySweepSettings*>(object);
    // Zeroes the integers, which construct() does not touch. It has to come first: wiping
    // afterwards would destroy what init(-1) stored in the arrays.
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->construct();
}
void default_settings(uintptr_t, void* object) { construct_settings(nullptr, nullptr, object, 0, 0); }
void destruct_settings(LuaClassDescriptor*, void* object) { static_cast<BodySweepSettings*>(object)->release(); }

int integer_index(lua_State* L, int arg) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    // The range is tested on the full lua_Integer, before the cast to int, so a huge number cannot
    // wrap into range. Index 11 becomes position 10; luaL_argerror does not return.
    if (i < 1 || i > BodySweepSettings::kIntegerCount) luaL_argerror(L, arg, "integer index 1 to 11 expected");
    return static_cast<int>(i - 1);
}
BodySweepSettings::Group& group_arg(lua_State* L, BodySweepSettings* s, int arg) {
    const lua_Integer g = luaL_checkinteger(L, arg);
    if (g != 1 && g != 2) luaL_argerror(L, arg, "group 1 or 2 expected");
    // The reference points into the settings object, so writes through it change the script's own
    // value. Group 2 gives groups[1].
    return s->groups[g - 1];
}
// settings:integer(i) / settings:set_integer(i, v), i from 1 to 11.
int settings_integer(lua_State* L) {
    BodySweepSettings* s = settings_self(L);
    lua_pushinteger(L, s->integers[integer_index(L, 2)]);
    return 1;
}
int settings_set_integer(lua_State* L) {
    BodySweepSettings* s = settings_self(L);
    const int i = integer_index(L, 2);
    s->integers[i] = lua_check_int32(L, 3);
    return 0;
}
// settings:add_int(group, v) appends to the group's integer array; settings:ints(group) pushes
// the array's values as a list.
int settings_add_int(lua_State* L) {
    BodySweepSettings* s = settings_self(L);
    BodySweepSettings::Group& g = group_arg(L, s, 2);
    const int32_t v = lua_check_int32(L, 3);
    if (!g.ints.push(v)) luaL_error(L, "settings: the integer array cannot grow");
    return 0;
}
int settings_ints(lua_State* L) {
    BodySweepSettings* s = settings_self(L);
    const BodySweepSettings::Group& g = group_arg(L, s, 2);
    lua_createtable(L, g.ints.count, 0);
    for (int32_t i = 0; i < g.ints.count; ++i) {
        int32_t v;
        // Copies the element's bytes into a real int32_t instead of reading through a cast
        // pointer.
        std::memcpy(&v, g.ints.at(i), sizeof v);
        lua_pushinteger(L, v);
        // With the value pushed, the table sits at -2. The store pops the value, leaving the table
        // on top for the return. Element 0 goes to key 1.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
const LuaMethod kSettingsMethods[] = {{"integer", settings_integer},
                                      {"set_integer", settings_set_integer},
                                      {"add_int", settings_add_int},
                                      {"ints", settings_ints}};
const LuaClassSpec kSettingsSpec{.name = "BodySweepSettings",
                                 .bound = &g_body_sweep_settings_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<BodySweepSettings>,
                                 .construct = construct_settings,
                                 .destruct = destruct_settings,
                                 .init_default = default_settings,
                                 .methods = kSettingsMethods};
LUA_REGISTER_CLASS(kSettingsSpec);

}  // namespace
