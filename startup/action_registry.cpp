/*
 * Stores action definitions in a fixed-capacity hash map keyed by a pair of names, handing the map
 * the pair of empty names as its special key. Defining a known pair overwrites its id and context
 * in place.
 */
#include "startup/action_registry.h"

#include "script/binding/name_handle.h"

ActionRegistry::ActionRegistry()
    : FixedHashMap(ActionNames{StringPool::instance().empty(), StringPool::instance().empty()}) {}

ActionDefinition* ActionRegistry::define(NameHandle* first, NameHandle* second, int32_t action_id, int32_t context) {
    const ActionNames key{first, second};
    bool found = false;
    const int32_t i = find_or_insert(key, &found);
    if (i < 0) return nullptr;
    if (!found) store_key(i, key);
    auto* d = reinterpret_cast<ActionDefinition*>(slot(i));
    d->action_id = action_id;
    d->context = context;
    return d;
}

const ActionDefinition* ActionRegistry::find_by_id(int32_t action_id) const {
    // The map is keyed by names, so an id needs a scan of the slots; if several definitions share
    // an id, the lowest slot wins.
    for (int32_t i = 0; i < capacity; ++i)
        if (!is_free(i) && definition_at(i)->action_id == action_id) return definition_at(i);
    return nullptr;
}

ActionRegistry g_action_registry;
