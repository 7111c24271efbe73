#pragma once
// The registry of engine services: service objects found by their short names (a name map of
// {name, service pointer} entries).
#include "script/binding/name_hash_map.h"

struct ServiceRegistry {
    NameHashMap map;

    void init() { map.init(16, -1); }
    // Registers or replaces the service under the name.
    bool add(const NameArg& name, void* service);
    void* find(const NameArg& name) const;
    void destroy() { map.destroy(); }
};
