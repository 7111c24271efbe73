#pragma once
// The engine's named service registry: services are found by name when code needs them, and
// nobody keeps a service pointer between calls, so a service may be replaced at any time.
#include "script/binding/lua_class.h"
#include "script/binding/name_hash_map.h"

struct ServiceRegistry {
    NameHashMap services;  // 16-byte entries {name, object}

    ServiceRegistry();
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    // Registers or replaces the object under the name; a null object removes the name.
    void set(const NameArg& name, void* object);
    // The object registered under the name, or null.
    void* find(const NameArg& name) const;
    template <typename T>
    T* get(const NameArg& name) const {
        return static_cast<T*>(find(name));
    }
    int32_t count() const { return services.count; }
};

extern LuaBoundClass g_service_registry_class;
