#include "script/binding/name_hash_map.h"

#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/int_hash_map.h"

namespace {

bool key_equals(const NameHandle* slot_key, const NameArg& key) {
    return NameArg(const_cast<NameHandle*>(slot_key)).equals(key);
}

uint32_t home_of(int32_t hash, int32_t capacity) {
    return static_cast<uint32_t>(hash) % static_cast<uint32_t>(capacity);
}

}  // namespace

void NameHashMap::init(int32_t entry_size_bytes, int32_t grow) {
    entries = nullptr;
    empty_key = name_add_ref(StringPool::instance().empty());
    capacity = 0;
    limit = 0;
    count = 0;
    grow_step = grow;
    entry_size = entry_size_bytes;
}

bool NameHashMap::is_empty_key_b(const NameHandle* empty_key, const NameHandle* key) {
    return key_equals(key, NameArg(const_cast<NameHandle*>(empty_key)));
}

bool NameHashMap::is_empty_key(const NameHandle* key) const { return is_empty_key_b(empty_key, key); }

int32_t NameHashMap::find_slot_b(const void* slots, const NameHandle* empty_key, int32_t capacity, int32_t stride,
                                 int32_t hash, const NameArg& key, bool* found) {
    *found = false;
    if (capacity <= 0) return -1;
    const uint32_t cap = static_cast<uint32_t>(capacity);
    const auto* base = static_cast<const unsigned char*>(slots);
    uint32_t i = home_of(hash, capacity);
    for (uint32_t probes = 0;; ++probes) {
        NameHandle* k;
        std::memcpy(&k, base + static_cast<size_t>(i) * static_cast<size_t>(stride), sizeof k);
        if (is_empty_key_b(empty_key, k)) return static_cast<int32_t>(i);
        if (key_equals(k, key)) {
            *found = true;
            return static_cast<int32_t>(i);
        }
        if (probes + 1 == cap) return static_cast<int32_t>(i);
        i = (i + 1 == cap) ? 0 : i + 1;
    }
}

int32_t NameHashMap::find_slot(int32_t hash, const NameArg& key, bool* found) const {
    return find_slot_b(entries, empty_key, capacity, entry_size, hash, key, found);
}

int32_t NameHashMap::find(const NameArg& key) const {
    bool found = false;
    int32_t i = find_slot(key.hash(), key, &found);
    return found ? i : capacity;
}

int32_t NameHashMap::find_or_insert(const NameArg& key, bool* found, bool* no_room) {
    // The empty name marks free slots: as a key it would be stored and lost.
    if (key.equals(NameArg(empty_key))) {
        *found = false;
        return -1;
    }
    const int32_t hash = key.hash();
    int32_t i = find_slot(hash, key, found);
    if (*found) return i;
    if (i < 0 || count >= limit || !is_empty_key(key_at(i))) {
        int32_t new_limit;
        if (grow_step == 0) fatal_error("name hash map: the fixed-size map is full");
        if (grow_step == -1) {
            new_limit = limit * 2;
            if (new_limit <= 0) new_limit = 1;
        } else {
            new_limit = limit + grow_step;
        }
        if (new_limit == -1 || !rehash(new_limit)) {
            if (!no_room) throw std::bad_alloc();  // as every other allocation that cannot be had
            *no_room = true;
            *found = false;
            return -1;
        }
        uint32_t cap = static_cast<uint32_t>(capacity);
        uint32_t j = home_of(hash, capacity);
        while (!is_empty_key(key_at(static_cast<int32_t>(j)))) j = (j + 1 == cap) ? 0 : j + 1;
        i = static_cast<int32_t>(j);
    }
    count += 1;
    name_release(key_at(i));
    key_at(i) = nullptr;
    *found = false;
    return i;
}

bool NameHashMap::rehash(int32_t n) {
    if (n < 1) return true;
    const int32_t c = int_hash_capacity_for(n);
    void* fresh = engine_heap().allocate(static_cast<size_t>(c) * static_cast<size_t>(entry_size));
    if (!fresh) return false;
    void* old = entries;
    const int32_t old_capacity = capacity;
    entries = fresh;
    capacity = c;
    for (int32_t i = 0; i < c; ++i) {
        std::memset(slot(i), 0, static_cast<size_t>(entry_size));
        key_at(i) = name_add_ref(empty_key);
    }
    if (old) {
        for (int32_t i = 0; i < old_capacity; ++i) {
            unsigned char* src = static_cast<unsigned char*>(old) + static_cast<size_t>(i) * static_cast<size_t>(entry_size);
            NameHandle* k;
            std::memcpy(&k, src, sizeof k);
            if (is_empty_key(k)) {
                name_release(k);
                continue;
            }
            uint32_t j = home_of(k->hash, c);
            while (!is_empty_key(key_at(static_cast<int32_t>(j)))) j = (j + 1 == static_cast<uint32_t>(c)) ? 0 : j + 1;
            name_release(key_at(static_cast<int32_t>(j)));
            std::memcpy(slot(static_cast<int32_t>(j)), src, static_cast<size_t>(entry_size));
        }
        engine_heap().free(old);
    }
    limit = n;
    return true;
}

void NameHashMap::clear() {
    for (int32_t i = 0; i < capacity; ++i) {
        if (!is_live(i)) continue;
        name_release(key_at(i));
        key_at(i) = name_add_ref(empty_key);
    }
    count = 0;
}

void NameHashMap::clear_name_values() {
    for (int32_t i = 0; i < capacity; ++i) {
        if (!is_live(i)) continue;
        NameHandle** value = reinterpret_cast<NameHandle**>(value_at(i));
        name_release_and_clear(*value);
    }
    clear();
}

void NameHashMap::release() {
    for (int32_t i = 0; i < capacity; ++i) name_release(key_at(i));
    if (entries) engine_heap().free(entries);
    entries = nullptr;
    capacity = 0;
    limit = 0;
    count = 0;
}

void NameHashMap::release_all() {
    for (int32_t i = 0; i < capacity; ++i)
        if (is_live(i)) name_release(key_at(i));
    if (entries) engine_heap().free(entries);
    entries = nullptr;
    capacity = 0;
    limit = 0;
    count = 0;
}

void NameHashMap::destroy() {
    release();
    name_release_and_clear(empty_key);
}

void NameHashMap::erase_at(int32_t index) {
    const uint32_t cap = static_cast<uint32_t>(capacity);
    name_release(key_at(index));
    uint32_t gap = static_cast<uint32_t>(index);
    uint32_t i = gap;
    for (;;) {
        i = (i + 1 == cap) ? 0 : i + 1;
        NameHandle* k = key_at(static_cast<int32_t>(i));
        if (is_empty_key(k)) break;
        uint32_t home = home_of(k->hash, capacity);
        // The entry may move into the gap unless its home lies cyclically in (gap, i].
        bool home_after_gap = (gap <= i) ? (home > gap && home <= i) : (home > gap || home <= i);
        if (home_after_gap) continue;
        std::memcpy(slot(static_cast<int32_t>(gap)), slot(static_cast<int32_t>(i)), static_cast<size_t>(entry_size));
        gap = i;
    }
    key_at(static_cast<int32_t>(gap)) = name_add_ref(empty_key);
    count -= 1;
}

int32_t* NameHashMap::int_value_for(const NameArg& key) {
    bool found = false;
    const int32_t i = find_or_insert(key, &found);
    if (i < 0) return nullptr;
    int32_t* v = reinterpret_cast<int32_t*>(value_at(i));
    if (!found) {
        name_handle_from_text(key, &key_at(i));
        *v = 0;
    }
    return v;
}

bool NameHashMap::erase(const NameArg& key) {
    const int32_t i = find(key);
    if (i < 0 || i >= capacity) return false;
    erase_at(i);
    return true;
}

bool NameHashMap::set_name_value(const NameArg& key, NameHandle* value) {
    bool found = false;
    int32_t i = find_or_insert(key, &found);
    if (i < 0) return false;
    NameHandle** v = reinterpret_cast<NameHandle**>(value_at(i));
    if (!found) {
        name_handle_from_text(key, &key_at(i));
        *v = nullptr;
    }
    name_assign(*v, value);
    return true;
}

void NameFlagMap::build(const NameFlagItem* items, int32_t n) {
    init(16, -1);
    rehash(n);
    for (int32_t i = 0; i < n; ++i) set(NameArg(items[i].name), items[i].value);
}

bool NameFlagMap::set(const NameArg& key, uint8_t value) {
    bool found = false;
    int32_t i = find_or_insert(key, &found);
    if (i < 0) return false;
    if (!found) name_handle_from_text(key, &key_at(i));
    *value_at(i) = value;
    return true;
}

NamedEntryIterator NamedEntryIterator::begin(const NameHashMap& m) {
    NamedEntryIterator it{nullptr, nullptr, &m};
    if (!m.entries) return it;
    it.current = m.slot(0);
    it.end = m.slot(m.capacity);
    if (it.current < it.end && !m.is_live(0)) it.advance();
    return it;
}

void NamedEntryIterator::advance() {
    do {
        current += map->entry_size;
    } while (current < end && map->is_empty_key(*reinterpret_cast<NameHandle**>(current)));
}
