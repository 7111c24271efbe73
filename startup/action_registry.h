#pragma once
// The registry of game actions: one definition per pair of names {action name, group name},
// holding the action's id and the context it is bound in (actions of one context must not share
// an input). Built empty at start-up with room for 512 definitions; modules that declare actions
// add them, and the input rebinder walks them to find conflicts.
#include <cstdint>

#include "script/binding/fixed_hash_map.h"

struct NameHandle;

struct ActionNames {
    NameHandle* first;
    NameHandle* second;
};
static_assert(sizeof(ActionNames) == 16);

struct FixedKeyActionNames {
    using Key = ActionNames;
    static uint32_t hash(const Key& k) {
        const uint32_t h = FixedKeyCountedName::hash(k.first);
        return (h ^ FixedKeyCountedName::hash(k.second)) * kFnv32Prime;
    }
    static bool equal(const Key& a, const Key& b) { return a.first == b.first && a.second == b.second; }
    static Key copy(const Key& k) { return {name_add_ref(k.first), name_add_ref(k.second)}; }
    static void release(Key& k) {
        name_release_and_clear(k.first);
        name_release_and_clear(k.second);
    }
};

// One slot of the registry: the two names, the action id at the third word, the context word.
struct ActionDefinition {
    ActionNames names;
    int32_t action_id;
    int32_t context;
};
static_assert(sizeof(ActionDefinition) == 24 && offsetof(ActionDefinition, action_id) == 16 &&
              offsetof(ActionDefinition, context) == 20);

constexpr int32_t kActionRegistryReserve = 512;

struct ActionRegistry : FixedHashMap<FixedKeyActionNames, sizeof(ActionDefinition), kActionRegistryReserve> {
    ActionRegistry();

    // Adds or replaces the definition of the name pair (names are referenced by the registry).
    // Null when the pair is the empty one. A full registry ends the process.
    ActionDefinition* define(NameHandle* first, NameHandle* second, int32_t action_id, int32_t context);
    // The definition with this action id, or null.
    const ActionDefinition* find_by_id(int32_t action_id) const;
    const ActionDefinition* definition_at(int32_t slot) const {
        return reinterpret_cast<const ActionDefinition*>(this->slot(slot));
    }
};

extern ActionRegistry g_action_registry;
