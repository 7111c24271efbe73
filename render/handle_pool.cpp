/*
 * Hands out indices from a free list stored as relative distances, so that zeroed memory is
 * already a list in ascending order. HandlePool also threads its live entries on a doubly linked
 * list packed into one word each, and leaves locking to its callers. PointerHandleTable locks its
 * own mutex in allocate and release and has no in-use list.
 */
#include "render/handle_pool.h"

#include <new>

#include "script/binding/heap.h"

namespace {

bool init_free_list(uint32_t capacity, int32_t*& links, uint8_t*& live) {
    // Every entry free (live 0) and linked to the one after it (distance 0), the last ending the
    // list: zeroed by the heap but for the last link.
    links = capacity ? static_cast<int32_t*>(engine_heap().allocate_zeroed(sizeof(int32_t) * capacity)) : nullptr;
    live = capacity ? static_cast<uint8_t*>(engine_heap().allocate_zeroed(capacity)) : nullptr;
    if (capacity && (!links || !live)) return false;
    if (capacity) links[capacity - 1] = -1;
    return true;
}

int32_t pop_free(int32_t& head, int32_t* links, uint8_t* live) {
    int32_t i = head;
    if (i < 0) return -1;
    // The link is relative to the entry: at index 2, a link of 3 leads to 6, and a zeroed link to
    // 3.
    head = links[i] == -1 ? -1 : i + links[i] + 1;
    links[i] = -1;
    live[i] = 1;
    return i;
}

void push_free(int32_t& head, int32_t* links, uint8_t* live, int32_t i) {
    // Freeing 5 while the head is 2 stores 2 - 5 - 1 = -4, which pop_free turns back into 5 - 4 +
    // 1 = 2. Only an entry linked to itself would give -1, so that value can mark the end.
    links[i] = head < 0 ? -1 : head - i - 1;
    live[i] = 0;
    head = i;
}

std::recursive_mutex* new_mutex() {
    void* memory = engine_heap().allocate(sizeof(std::recursive_mutex), alignof(std::recursive_mutex));
    return memory ? new (memory) std::recursive_mutex() : nullptr;
}

void delete_mutex(std::recursive_mutex* m) {
    if (!m) return;
    m->~recursive_mutex();
    engine_heap().free(m);
}

}  // namespace

bool HandlePool::init(uint32_t n) {
    capacity = n;
    free_head = n ? 0 : -1;
    in_use_head = -1;
    entries = nullptr;
    mutex = new_mutex();
    in_use_links = n ? static_cast<uint32_t*>(engine_heap().allocate(sizeof(uint32_t) * n)) : nullptr;
    if (!init_free_list(n, free_links, live) || (n && !in_use_links) || !mutex) return false;
    for (uint32_t i = 0; i < n; ++i) in_use_links[i] = 0xFFFFFFFFu;
    return true;
}

// The entries array stays with its owner; capacity 0 makes in_use refuse every index afterwards.
void HandlePool::free_storage() {
    engine_heap().free(free_links);
    engine_heap().free(in_use_links);
    engine_heap().free(live);
    live = nullptr;
    delete_mutex(mutex);
    free_links = nullptr;
    in_use_links = nullptr;
    mutex = nullptr;
    capacity = 0;
    free_head = in_use_head = -1;
}

int32_t HandlePool::allocate() {
    int32_t i = pop_free(free_head, free_links, live);
    if (i < 0) return -1;
    uint32_t next = in_use_head < 0 ? kNoLink : static_cast<uint32_t>(in_use_head);
    // The new entry becomes the head, with no previous. Taking 0 and then 1 from a fresh pool
    // leaves 0x0000FFFF in entry 1 and 0xFFFF0001 in entry 0. Indices must stay below 0xFFFF to
    // fit a half word.
    in_use_links[i] = kNoLink | next << 16;
    if (in_use_head >= 0) in_use_links[in_use_head] = (in_use_links[in_use_head] & 0xFFFF0000u) | static_cast<uint32_t>(i);
    in_use_head = i;
    return i;
}

void HandlePool::release(int32_t i) {
    uint32_t prev = in_use_links[i] & 0xFFFF;
    uint32_t next = in_use_links[i] >> 16;
    if (in_use_head == i) {
        in_use_head = next == kNoLink ? -1 : static_cast<int32_t>(next);
        if (next != kNoLink) in_use_links[next] = (in_use_links[next] & 0xFFFF0000u) | kNoLink;
    } else {
        // The newer neighbour takes over next even when it is kNoLink, which makes that neighbour
        // the end of the list.
        if (prev != kNoLink) in_use_links[prev] = (in_use_links[prev] & 0xFFFF) | next << 16;
        if (next != kNoLink) in_use_links[next] = (in_use_links[next] & 0xFFFF0000u) | prev;
    }
    in_use_links[i] = 0xFFFFFFFFu;
    push_free(free_head, free_links, live, i);
}

// When releasing during a walk, fetch the next index first, because release wipes the entry's
// links.
int32_t HandlePool::next_in_use(int32_t index) const {
    uint32_t next = in_use_links[index] >> 16;
    return next == kNoLink ? -1 : static_cast<int32_t>(next);
}

bool PointerHandleTable::init(uint32_t n) {
    capacity = n;
    free_head = n ? 0 : -1;
    in_use_head = -1;
    in_use_links = nullptr;
    pointers.init(-1);
    mutex = new_mutex();
    return init_free_list(n, free_links, live) && mutex && pointers.reserve(static_cast<int32_t>(n));
}

void PointerHandleTable::free_storage() {
    engine_heap().free(free_links);
    engine_heap().free(live);
    free_links = nullptr;
    live = nullptr;
    pointers.release();
    delete_mutex(mutex);
    mutex = nullptr;
    capacity = 0;
}

uint16_t PointerHandleTable::allocate() {
    std::lock_guard<std::recursive_mutex> lock(*mutex);
    int32_t i = pop_free(free_head, free_links, live);
    if (i < 0) return 0;
    uint16_t handle = static_cast<uint16_t>(i + 1);
    // The array grows until slot(handle) exists. A reused handle skips this, so its slot holds the
    // former pointer until the caller stores another.
    while (pointers.count < handle) {
        void* none = nullptr;
        if (!pointers.push(none)) {
            // The index goes back on the free list, so a failed growth loses no handle.
            push_free(free_head, free_links, live, i);
            return 0;
        }
    }
    return handle;
}

void PointerHandleTable::release(uint16_t handle) {
    std::lock_guard<std::recursive_mutex> lock(*mutex);
    push_free(free_head, free_links, live, handle - 1);
}
