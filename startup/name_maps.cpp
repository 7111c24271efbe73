/*
 * Sets an empty map's fields directly, holding a temporary reference to the shared empty name
 * while the key takes its own.
 */
#include "startup/name_maps.h"

EmptyNameMap::EmptyNameMap() {
    NameHandle* temporary = name_add_ref(g_empty_name);
    entries = nullptr;
    empty_key = nullptr;
    empty_key = name_add_ref(temporary);
    count = 0;
    capacity = 0;
    limit = 0;
    grow_step = -1;
    entry_size = 16;
    name_release(temporary);
}

EmptyNameMap::~EmptyNameMap() {
    release();
    name_release_and_clear(empty_key);
}
