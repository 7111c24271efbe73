/*
 * Appends start-up registrations to fixed-size global arrays, where a full array is a fatal error.
 * The Lua class and type registries also run their entries in slot order, with a done flag per
 * slot so that a later pass skips what has run.
 */
#include "startup/registries.h"

#include "script/binding/fatal_error.h"

// Zero-initialised; never constructed or torn down.
constinit LuaClassRegistry g_lua_class_registry{};
constinit TypeRegistry g_type_registry{};
constinit JobTypeList g_job_type_list{};
constinit StaticNodeChain g_static_node_chain{};

void registry_full() { fatal_error(); }

int32_t LuaClassRegistry::add(LuaRegistrationFunction function, int32_t* slot_index) {
    const int32_t slot = count;
    if (slot >= kCapacity) registry_full();
    *slot_index = slot;
    entries[slot] = function;
    count = slot + 1;
    return slot;
}

void LuaClassRegistry::run_once(int32_t slot, LuaRegistrationContext* context) {
    if (done[slot]) return;
    // Marked before the call, so a function that gets back here for its own slot returns at once
    // instead of recursing.
    done[slot] = 1;
    entries[slot](context);
}

void LuaClassRegistry::run_all(LuaRegistrationContext* context) {
    for (int32_t i = 0; i < count; ++i) run_once(i, context);
}

int32_t TypeRegistry::add(EnsureTypeFunction function, int32_t* slot_index) {
    const int32_t slot = count;
    if (slot >= kCapacity) registry_full();
    *slot_index = slot;
    entries[slot] = function;
    count = slot + 1;
    return slot;
}

void TypeRegistry::run_pending() {
    // The count is read once: an entry added by a running function waits for the next call,
    // whereas run_all would reach it in the same pass.
    const int32_t n = count;
    for (int32_t i = 0; i < n; ++i) {
        if (done[i]) continue;
        done[i] = 1;
        entries[i]();
    }
}

void JobTypeList::add(const JobTypeDescriptor* descriptor) {
    if (count >= kCapacity) registry_full();
    entries[count] = descriptor;
    count += 1;
}
