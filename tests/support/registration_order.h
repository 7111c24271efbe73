#pragma once
// The start-up registry order of a group of bound classes, for tests that pin it.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "script/binding/lua_class.h"
#include "script/binding/registry_slots.h"

struct NamedClass {
    const char* name;
    LuaBoundClass* bound;
};

// The names of `classes` in the order of their LuaClassRegistry slots. Each slot of another
// registration that lies between two of them shows as "(folder)", the source folder that made it
// (module tables have no class to name), so a pinned list also pins what sits in between.
inline std::vector<std::string> registry_order(std::initializer_list<NamedClass> classes) {
    std::vector<std::pair<int32_t, std::string>> slots;
    for (const NamedClass& c : classes) {
        if (c.bound->slot < 0 || c.bound->slot >= g_lua_class_registry.count) return {"no slot:", c.name};
        slots.emplace_back(c.bound->slot, c.name);
    }
    std::sort(slots.begin(), slots.end());
    std::vector<std::string> names;
    for (size_t i = 0; i < slots.size(); ++i) {
        for (int32_t between = i > 0 ? slots[i - 1].first + 1 : slots[i].first; between < slots[i].first; ++between) {
            int32_t length = 0;
            const char* group = lua_class_registry_group(between, &length);
            names.push_back("(" + std::string(group ? group : "", group ? length : 0) + ")");
        }
        names.push_back(slots[i].second);
    }
    return names;
}
