// The registry of engine services.
#include "script/binding/service_registry.h"

bool ServiceRegistry::add(const NameArg& name, void* service) {
    bool found = false;
    const int32_t i = map.find_or_insert(name, &found);
    if (i < 0) return false;
    // Only a new entry has its key written; replacing a service keeps the stored name.
    if (!found) name_handle_from_text(name, &map.key_at(i));
    *reinterpret_cast<void**>(map.value_at(i)) = service;
    return true;
}

void* ServiceRegistry::find(const NameArg& name) const {
    if (!map.entries) return nullptr;
    const int32_t i = map.find(name);
    // A miss shows as an index not below the capacity and becomes null here.
    return i < map.capacity ? *reinterpret_cast<void* const*>(map.value_at(i)) : nullptr;
}
