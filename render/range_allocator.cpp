// The shared range allocator: first-fit from a start-sorted free list, merging on release.
#include "render/range_allocator.h"

#include <algorithm>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

namespace {

// The node is built in place in engine heap memory and belongs to whichever list links it;
// free_nodes and drop_merged hand it back to the same heap with no destructor call, which a plain
// struct does not need.
RangeNode* new_node(uint32_t start, uint32_t size, uint32_t in_use) {
    void* memory = engine_heap().allocate(sizeof(RangeNode), 16);
    if (!memory) throw std::bad_alloc();  // before any range changes
    return new (memory) RangeNode{start, size, in_use, nullptr};
}

void free_nodes(RangeNode* n) {
    while (n) {
        RangeNode* next = n->next;
        engine_heap().free(n);
        n = next;
    }
}

// A node merged into its neighbour: its size and in-use word are cleared before it goes.
void drop_merged(RangeNode* n) {
    n->size = 0;
    n->in_use = 0;
    engine_heap().free(n);
}

}  // namespace

RangeAllocator::RangeAllocator(uint32_t capacity) {
    // The clamp keeps kBase plus the capacity within 32 bits, so start + size of a range in this
    // space cannot wrap. A capacity of 0 leaves the free list empty, and allocate then returns
    // false.
    capacity = std::min(capacity, kMaxCapacity);
    if (capacity) free_ = new_node(kBase, capacity, 0);
}

RangeAllocator::~RangeAllocator() {
    free_nodes(free_);
    free_nodes(used_);
}

bool RangeAllocator::allocate(uint32_t size, uint32_t* offset) {
    if (size == 0) return false;
    for (RangeNode** link = &free_; *link; link = &(*link)->next) {
        RangeNode* f = *link;
        if (f->size < size) continue;
        RangeNode* used = new_node(f->start, size, 1);
        // The front of the range is cut off, so its start stays below the next range's and the
        // list stays sorted. Taking 64 from a range of 256 leaves 192 starting 64 higher; an exact
        // fit leaves 0 and the node is unlinked.
        f->start += size;
        f->size -= size;
        if (f->size == 0) {
            *link = f->next;
            engine_heap().free(f);
        }
        used->next = used_;
        used_ = used;
        used_bytes_ += size;
        *offset = used->start - kBase;
        return true;
    }
    return false;
}

void RangeAllocator::release(uint32_t offset, uint32_t size) {
    const uint64_t address = uint64_t{offset} + kBase;
    RangeNode** link = &used_;
    while (*link && !(address >= (*link)->start && address < uint64_t{(*link)->start} + (*link)->size)) link = &(*link)->next;
    RangeNode* node = *link;
    if (!node) fatal_error("range allocator: a release of a range it did not hand out");
    // The whole node goes back whatever size says; size only lowers the counter, and the min stops
    // it from wrapping below zero.
    used_bytes_ -= std::min(size, used_bytes_);
    *link = node->next;
    node->in_use = 0;
    node->next = nullptr;
    // The free neighbours: the last range starting before the node and the first one after it.
    RangeNode* prev = nullptr;
    RangeNode* next = free_;
    while (next && next->start < node->start) {
        prev = next;
        next = next->next;
    }
    // With free ranges 0-64 and 128-256 (offsets), releasing 64-128 first grows prev to 128, which
    // then touches next and grows to 256, leaving one node.
    if (prev && uint64_t{prev->start} + prev->size == node->start) {
        prev->size += node->size;
        drop_merged(node);
        if (next && uint64_t{prev->start} + prev->size == next->start) {
            prev->size += next->size;
            prev->next = next->next;
            drop_merged(next);
        }
    } else if (next && uint64_t{node->start} + node->size == next->start) {
        next->start = node->start;
        next->size += node->size;
        drop_merged(node);
    } else {
        node->next = next;
        (prev ? prev->next : free_) = node;
    }
}
