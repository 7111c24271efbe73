/*
 * Keeps at most one state request per handle in a flat array, searched by linear probing from a
 * slot the handle hashes to. request() and find() must start and step alike, or a stored handle
 * would not be found again. Single entries are not removed, just all at once, so an empty slot
 * ends a search.
 */
#include "render/resource_state_table.h"

#include "script/binding/heap.h"
#include "script/binding/int_hash_map.h"

namespace {

int32_t start_slot(uint16_t handle, int32_t capacity) {
    // Needs a capacity above zero, so request() and find() test for storage before they come here.
    return static_cast<int32_t>(int_hash_start(static_cast<int32_t>(handle)) % static_cast<uint32_t>(capacity));
}

}  // namespace

bool ResourceStateTable::init(ResourceStateTable* t) {
    auto* fresh = static_cast<ResourceStateRequest*>(engine_heap().allocate(sizeof(ResourceStateRequest) * kSlots));
    // The table has not been touched yet, so a failed allocation leaves its earlier requests in
    // place.
    if (!fresh) return false;
    for (int32_t i = 0; i < kSlots; ++i) fresh[i] = {0, kEmptyHandle, 0};
    ResourceStateRequest* old = t->slots;
    const int32_t old_capacity = t->capacity;
    t->slots = fresh;
    t->capacity = kSlots;
    t->limit = kLimit;
    t->count = 0;
    // Start slots depend on the capacity, so old entries are inserted anew instead of copied. The
    // new fields must be set first, because request() works on them.
    for (int32_t i = 0; old && i < old_capacity; ++i)
        if (old[i].handle != kEmptyHandle) t->request(old[i].handle, old[i].generation, old[i].state);
    engine_heap().free(old);
    return true;
}

void ResourceStateTable::clear(ResourceStateTable* t) {
    for (int32_t i = 0; i < t->capacity; ++i)
        if (t->slots[i].handle != kEmptyHandle) t->slots[i] = {0, kEmptyHandle, 0};
    t->count = 0;
}

void ResourceStateTable::free_storage() {
    engine_heap().free(slots);
    slots = nullptr;
    capacity = count = limit = 0;
}

bool ResourceStateTable::request(uint16_t handle, uint16_t generation, uint32_t state) {
    if (handle == kEmptyHandle) return false;
    // A table takes its storage with its first request: most contexts never make one.
    if (!slots && !init(this)) return false;
    // Steps by one and wraps: with 2,730 slots, 2729 is followed by 0.
    for (int32_t i = start_slot(handle, capacity), n = 0; n < capacity; ++n, i = i + 1 == capacity ? 0 : i + 1) {
        ResourceStateRequest& s = slots[i];
        if (s.handle == handle) {
            s = {generation, handle, state};
            return true;
        }
        if (s.handle == kEmptyHandle) {
            // Tested for new handles only, so a full table still replaces known ones.
            if (count >= limit) return false;
            s = {generation, handle, state};
            ++count;
            return true;
        }
    }
    return false;
}

const ResourceStateRequest* ResourceStateTable::find(uint16_t handle) const {
    if (!slots) return nullptr;
    for (int32_t i = start_slot(handle, capacity), n = 0; n < capacity; ++n, i = i + 1 == capacity ? 0 : i + 1) {
        if (slots[i].handle == handle) return &slots[i];
        if (slots[i].handle == kEmptyHandle) return nullptr;
    }
    return nullptr;
}
