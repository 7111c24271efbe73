#include "anim/common/name_hash_set.h"

int32_t NameHashSet::key_of(const char* name) {
    uint32_t h = 0x811c9dc5u;
    for (const char* p = name; p && *p; ++p) {
        int32_t c = static_cast<signed char>(*p);
        if (c >= 'A' && c <= 'Z') c += 32;
        h = (h ^ static_cast<uint32_t>(c)) * 16777619u;
    }
    const int32_t k = static_cast<int32_t>(h);
    return k == -1 ? -2 : k;  // -1 marks free slots
}

bool NameHashSet::insert_new(const char* name) {
    const int32_t key = key_of(name);
    if (map.find(key) < map.capacity()) return false;
    bool existed = false;
    const int32_t slot = map.find_or_insert(&key, &existed);
    if (slot < 0) return false;
    auto* e = reinterpret_cast<NameHashSetEntry*>(map.slot(slot));
    e->present = 0;
    e->hash = key;
    e->present = 1;
    return true;
}

bool NameHashSet::contains(const char* name) const { return map.find(key_of(name)) < map.capacity(); }
