#include "game/data/tags/tag_registry.h"

NameHashMap& TagRegistry::map() {
    static NameHashMap* registry = [] {
        auto* m = new NameHashMap;
        m->init(sizeof(TagSlot), -1);
        return m;
    }();
    return *registry;
}

bool TagRegistry::add(const NameArg& name, int32_t bit) {
    if (bit < 0 || bit >= 128) return false;
    NameHashMap& m = map();
    bool found = false;
    const int32_t i = m.find_or_insert(name, &found);
    if (i < 0) return false;
    auto* slot = reinterpret_cast<TagSlot*>(m.slot(i));
    if (!found) name_handle_from_text(name, &slot->name);
    slot->bit = bit;
    slot->reserved = 0;
    return true;
}

int32_t TagRegistry::find_slot(int32_t hash, const NameArg& name, bool* found) {
    return map().find_slot(hash, name, found);
}

int32_t TagRegistry::bit_of(const NameArg& name) {
    NameHashMap& m = map();
    bool found = false;
    const int32_t i = m.find_slot(name.hash(), name, &found);
    if (!found || i < 0 || i >= m.capacity) return -1;
    return reinterpret_cast<const TagSlot*>(m.slot(i))->bit;
}

void TagRegistry::clear() { map().clear(); }
