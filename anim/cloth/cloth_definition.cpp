/*
 * Stores and looks up morph weights by name, and frees name maps whose entries each own an array.
 */
#include "anim/cloth/cloth_definition.h"

#include <cstring>

#include "script/binding/fatal_error.h"
#include "script/binding/dyn_array.h"
#include "script/binding/heap.h"

const void* g_cloth_definition_default = nullptr;

bool MorphWeights::set(const NameArg& name, float weight) {
    bool found = false;
    const int32_t i = map.find_or_insert(name, &found);
    if (i < 0) return false;
    // Only a new entry gets its key written; setting a name again replaces just the weight.
    if (!found) name_handle_from_text(name, &map.key_at(i));
    std::memcpy(map.value_at(i), &weight, sizeof weight);
    return true;
}

bool MorphWeights::find(const NameArg& name, float* weight) const {
    if (!name.c_str()) return false;
    const int32_t i = map.find(name);
    if (i < 0 || i >= map.capacity) return false;
    std::memcpy(weight, map.value_at(i), sizeof *weight);
    return true;
}

void NameListMap::release(NameHashMap& map) {
    // The arrays are freed while the entries can still be walked, before the map gives up its
    // storage.
    for (int32_t i = 0; map.entries && i < map.capacity; ++i)
        if (map.is_live(i)) reinterpret_cast<DynArray4*>(map.value_at(i))->release();
    map.clear();
    map.destroy();
}
