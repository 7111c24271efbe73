/*
 * Implements a name-keyed hash map in an inline slot array, with linear probing and empty_key
 * marking free slots. init must run first; it leaves the capacity at 0, so the first insertion
 * goes through reserve. Live entries hold references to their names, which clear releases and
 * reserve merely moves.
 */
#include "anim/appearance/appearance_containers.h"

#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"

void NameHashMap48::init(int32_t grow) {
    empty_key = name_add_ref(StringPool::instance().empty());
    capacity = limit = count = 0;
    grow_step = grow;
    for (TextureCacheEntry& e : slots) e = TextureCacheEntry{};
}

// Equal text counts as empty even under another handle, but a null key does not.
bool NameHashMap48::is_empty_key(const NameHandle* key) const {
    if (key == empty_key) return true;
    if (!key || !empty_key) return false;
    return std::strcmp(key->c_str(), empty_key->c_str()) == 0;
}

// Returns the key's slot, or the first free slot on its probe path when absent, or -1 when there
// is neither.
int32_t NameHashMap48::find_slot(const NameArg& key, bool* found) const {
    *found = false;
    if (capacity <= 0) return -1;
    int32_t i = static_cast<int32_t>(static_cast<uint32_t>(key.hash()) % static_cast<uint32_t>(capacity));
    for (int32_t n = 0; n < capacity; ++n) {
        NameHandle* k = slots[i].key;
        if (is_empty_key(k)) return i;
        if (NameArg(k).equals(key)) {
            *found = true;
            return i;
        }
        if (++i == capacity) i = 0;
    }
    return -1;
}

int32_t NameHashMap48::find_or_insert(const NameArg& key, bool* found) {
    int32_t i = find_slot(key, found);
    if (*found) return i;
    if (count >= limit || i < 0) {
        if (grow_step == 0) fatal_error("appearance map: the fixed-size map is full");
        // A negative step doubles the limit (0, 1, 2, 4), a positive one adds to it.
        const int32_t next = grow_step < 0 ? (limit > 0 ? limit * 2 : 1) : limit + grow_step;
        if (!reserve(next)) throw std::bad_alloc();  // as every other allocation that cannot be had
        i = find_slot(key, found);
        if (i < 0) fatal_error("appearance map: no free slot left");
    }
    ++count;
    // The slot is already counted but has no key; the caller must store one before the next
    // lookup, since null does not mark a free slot.
    slots[i].key = nullptr;
    return i;
}

bool NameHashMap48::reserve(int32_t n) {
    if (n < 0) return false;
    const int64_t scaled = static_cast<int64_t>(n) * 100 / 75;
    // For n = 12 this gives 16 slots, for n = 1 it gives 2. Capacity thus exceeds the limit, and a
    // probe for an absent key meets a free slot.
    const int64_t cap = n + 1 > scaled ? n + 1 : scaled;
    // Refusal happens before anything is changed.
    if (cap > kSlots || n < count) return false;
    // Rehash through a copy of the live entries; the slots are inline, so nothing is allocated.
    TextureCacheEntry live[kSlots];
    int32_t m = 0;
    for (int32_t i = 0; i < capacity; ++i)
        if (!is_empty_key(slots[i].key)) live[m++] = slots[i];
    capacity = static_cast<int32_t>(cap);
    limit = n;
    for (int32_t i = 0; i < capacity; ++i) slots[i] = TextureCacheEntry{empty_key, nullptr, 0, 0, 0, 0, nullptr, nullptr};
    for (int32_t j = 0; j < m; ++j) {
        bool found;
        const int32_t i = find_slot(NameArg(live[j].key), &found);
        slots[i] = live[j];
    }
    return true;
}

void NameHashMap48::clear() {
    for (int32_t i = 0; i < capacity; ++i) {
        TextureCacheEntry& e = slots[i];
        if (is_empty_key(e.key)) continue;
        name_release(e.texture_name);
        name_release(e.resource_name);
        name_release(e.key);
        e = TextureCacheEntry{empty_key, nullptr, 0, 0, 0, 0, nullptr, nullptr};
    }
    count = 0;
}

void NameHashMap48::destroy() {
    // Must precede the release of empty_key, which clear uses to recognise and refill slots.
    clear();
    name_release_and_clear(empty_key);
    capacity = limit = 0;
}
