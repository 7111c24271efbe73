// The 16-byte-keyed reference map of the background task workers.
#include "game/ai/teams/key16_map.h"

#include "host/core/ref_counted.h"
#include "script/binding/heap.h"

// Room for n entries always includes a spare empty slot: n = 8 gives max(9, 800 / 75 = 10) = 10
// slots, n = 1 gives max(2, 1) = 2.
bool Key16Map::reserve(int32_t n) {
    if (n < count_) n = count_;
    const int64_t wanted = static_cast<int64_t>(n) + 1;
    const int64_t scaled = static_cast<int64_t>(n) * 100 / 75;
    const int64_t capacity = wanted > scaled ? wanted : scaled;
    if (capacity <= capacity_) return true;
    // Keeps the size of the slot array in bytes within an int32.
    if (capacity > INT32_MAX / static_cast<int64_t>(sizeof(Slot))) return false;
    auto* fresh = static_cast<Slot*>(engine_heap().allocate(sizeof(Slot) * static_cast<size_t>(capacity), 0));
    if (!fresh) return false;
    // Probing stops at the empty key, so every new slot must hold it before the first entry is
    // placed.
    for (int64_t i = 0; i < capacity; ++i) fresh[i] = Slot{kEmptyKey, nullptr};
    for (int32_t i = 0; i < capacity_; ++i) {
        if (slots_[i].key == kEmptyKey) continue;
        // The home slot depends on the capacity, so each entry is placed afresh instead of copied
        // to its old index.
        uint32_t at = hash(slots_[i].key) % static_cast<uint32_t>(capacity);
        while (!(fresh[at].key == kEmptyKey)) at = (at + 1) % static_cast<uint32_t>(capacity);
        // The reference moves with the slot; its count stays as it was.
        fresh[at] = slots_[i];
    }
    engine_heap().free(slots_);
    slots_ = fresh;
    capacity_ = static_cast<int32_t>(capacity);
    return true;
}

// The first insert finds capacity 0 and reserves for 8, giving 10 slots. Seven entries fit (700 <=
// 750); the eighth (800 > 750) reserves for 14, giving 18. The check runs before the key is looked
// up, so replacing a value can also grow the map.
bool Key16Map::insert(const Key16& key, host::RefCounted* value) {
    if (key == kEmptyKey || !value) return false;
    // Keep at most three quarters of the slots occupied, so a probe always ends.
    if ((static_cast<int64_t>(count_) + 1) * 100 > static_cast<int64_t>(capacity_) * 75 &&
        !reserve(count_ < 4 ? 8 : count_ * 2))
        return false;
    uint32_t at = hash(key) % static_cast<uint32_t>(capacity_);
    while (!(slots_[at].key == kEmptyKey) && !(slots_[at].key == key)) at = (at + 1) % static_cast<uint32_t>(capacity_);
    // Taken before the old value is released, so storing the same object again cannot destroy it
    // in between.
    value->add_ref();
    if (slots_[at].key == key) {
        slots_[at].value->release();
    } else {
        slots_[at].key = key;
        ++count_;
    }
    slots_[at].value = value;
    return true;
}

host::RefCounted* Key16Map::find(const Key16& key) const {
    if (capacity_ == 0 || key == kEmptyKey) return nullptr;
    uint32_t at = hash(key) % static_cast<uint32_t>(capacity_);
    // The bound ends the search after one full round, even if no slot were empty.
    for (int32_t probes = 0; probes < capacity_; ++probes) {
        if (slots_[at].key == key) return slots_[at].value;
        if (slots_[at].key == kEmptyKey) return nullptr;
        at = (at + 1) % static_cast<uint32_t>(capacity_);
    }
    return nullptr;
}

void Key16Map::clear() {
    for (int32_t i = 0; i < capacity_; ++i) {
        if (slots_[i].key == kEmptyKey) continue;
        host::RefCounted* value = slots_[i].value;
        // Emptied before the release, so code that the release runs no longer finds this object
        // here.
        slots_[i] = Slot{kEmptyKey, nullptr};
        value->release();
    }
    count_ = 0;
}

void Key16Map::release_all() {
    clear();
    engine_heap().free(slots_);
    slots_ = nullptr;
    capacity_ = 0;
}
