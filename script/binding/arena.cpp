/*
 * Serves short-lived memory by moving a cursor through a region, and falls back on the engine heap
 * when that region is full. A scope opens with begin or begin_nested, hands out memory through
 * allocate or try_allocate, and closes with end. Each scope remembers the cursor and the scope it
 * found, so nested scopes must end in the reverse order of their opening. Cleanup nodes lie in the
 * same memory the scope gives back, which is why they run before chunks are freed. The sorting and
 * search helpers do not use scopes; they work on raw records a fixed stride apart.
 */
#include "script/binding/arena.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "script/binding/heap.h"

namespace {

// The growth size a scope keeps: the bytes it has, held below 2 GiB (a larger chunk is asked for
// only by an allocation that needs it).
int32_t capped_chunk_size(size_t bytes) {
    return bytes >= static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace

void ArenaScope::begin(Arena* region, uintptr_t user, uint8_t nested_flag) {
    base = current = region;
    saved_scope = region->current_scope;
    saved_cursor = region->cursor;
    cleanups = nullptr;
    user_word = user;
    chunks = nullptr;
    next_chunk_size = capped_chunk_size(static_cast<size_t>(region->end - region->start));
    nested = nested_flag;
    region->current_scope = this;
}

void ArenaScope::begin_nested(ArenaScope* enclosing, uintptr_t user) {
    // The nested scope starts in whichever arena the enclosing scope is using now, which may be
    // one of its heap chunks. That chunk stays in the enclosing scope's list; the nested scope
    // frees only chunks it adds itself.
    base = current = enclosing->current;
    saved_scope = enclosing;
    saved_cursor = base->cursor;
    cleanups = nullptr;
    user_word = user;
    chunks = nullptr;
    next_chunk_size = enclosing->next_chunk_size;
    nested = 1;
    base->current_scope = this;
}

void* ArenaScope::try_allocate(size_t size, size_t alignment) {
    if (alignment == 0) alignment = 16;
    for (;;) {
        Arena* a = current;
        // Rounding by remainder rather than by a bit mask is what allows alignments that are not
        // powers of two. A cursor at 0x1003 with alignment 8 gives 0x100A, less the remainder 2,
        // so 0x1008.
        uintptr_t c = reinterpret_cast<uintptr_t>(a->cursor) + alignment - 1;
        c -= c % alignment;
        unsigned char* aligned = reinterpret_cast<unsigned char*>(c);
        if (aligned <= a->end) {
            a->cursor = aligned;
            if (a->cursor > a->high_water) a->high_water = a->cursor;
            // Compares the bytes left with size instead of forming aligned + size first, so a huge
            // size cannot carry the pointer past the end.
            if (static_cast<size_t>(a->end - aligned) >= size) {
                a->cursor = aligned + size;
                if (a->cursor > a->high_water) a->high_water = a->cursor;
                return aligned;
            }
        }
        // The extra alignment bytes cover the worst padding, so the next pass fits in the new
        // chunk: 40 bytes at alignment 64 ask for 104, and at most 63 go to padding.
        if (size > SIZE_MAX - alignment || !try_add_chunk(size + alignment)) return nullptr;
    }
}

void* ArenaScope::allocate(size_t size, size_t alignment) {
    if (void* p = try_allocate(size, alignment)) return p;
    // The grown chunk could not be had: one just big enough for this allocation may still be.
    if (alignment == 0) alignment = 16;
    if (size <= SIZE_MAX - alignment && make_chunk(size + alignment))
        if (void* p = try_allocate(size, alignment)) return p;
    // Callers of this form take no null: the allocation fails as every other that cannot be had.
    throw std::bad_alloc();
}

ArenaChunk* ArenaScope::try_add_chunk(size_t min_size) {
    const size_t grown = static_cast<size_t>(next_chunk_size);
    // With a 1024-byte region and small requests the chunks come out at 1024, 2048 and 4096 bytes,
    // because make_chunk adds each size to next_chunk_size.
    return make_chunk(min_size > grown ? min_size : grown);
}

ArenaChunk* ArenaScope::add_chunk(size_t min_size) {
    if (ArenaChunk* chunk = try_add_chunk(min_size)) return chunk;
    if (ArenaChunk* chunk = make_chunk(min_size)) return chunk;
    throw std::bad_alloc();
}

ArenaChunk* ArenaScope::make_chunk(size_t size) {
    void* block = engine_heap().allocate(size, 16);
    void* record = block ? engine_heap().allocate(sizeof(ArenaChunk), 16) : nullptr;
    // Covers both failures, of the block and of its record. Nothing in the scope has changed yet,
    // so the caller can try again with a smaller size.
    if (!record) {
        engine_heap().free(block);
        return nullptr;
    }
    // Each chunk after this one is at least as big as all the scope's chunks so far.
    next_chunk_size = capped_chunk_size(static_cast<size_t>(next_chunk_size) + size);
    ArenaChunk* chunk = new (record) ArenaChunk;
    chunk->next = chunks;
    chunk->block = block;
    chunk->arena.init(block, size);
    chunk->arena.current_scope = this;
    chunks = chunk;
    current = &chunk->arena;
    return chunk;
}

void ArenaScope::add_cleanup(void* user, void (*callback)(void*)) {
    // Allocated before the list is touched: if this throws, the cleanups already registered are
    // intact.
    void* memory = allocate(sizeof(ArenaCleanup), 8);
    ArenaCleanup* node = static_cast<ArenaCleanup*>(memory);
    node->callback = callback;
    node->user = user;
    node->next = cleanups;
    cleanups = node;
}

namespace {
void run_cleanups(ArenaScope& s) {
    for (ArenaCleanup* c = s.cleanups; c;) {
        ArenaCleanup* next = c->next;  // the node itself may lie in memory the callback touches
        c->callback(c->user);
        c = next;
    }
}
}  // namespace

void ArenaScope::end() {
    // Callbacks run while the chunks and the region's contents are still in place, since both the
    // nodes and the objects they clean up may lie there.
    run_cleanups(*this);
    cleanups = nullptr;
    if (current->current_scope == this) {
        base->cursor = saved_cursor;
        base->current_scope = saved_scope;
    }
    free_chunks();
}

void ArenaScope::reset() {
    run_cleanups(*this);
    cleanups = nullptr;
    base->cursor = saved_cursor;
    // The current arena may be inside a chunk record, so it must point back at the base before
    // free_chunks releases those records.
    current = base;
    next_chunk_size = capped_chunk_size(static_cast<size_t>(base->end - base->start));
    free_chunks();
}

void ArenaScope::free_chunks() {
    for (ArenaChunk* c = chunks; c;) {
        ArenaChunk* next = c->next;
        engine_heap().free(c->block);
        engine_heap().free(c);
        c = next;
    }
    chunks = nullptr;
}

uint32_t ArenaScope::used_bytes() const {
    // Measured from the start of the region to its highest cursor, so it includes bytes used
    // before this scope began, and reset does not lower it.
    uint64_t total = static_cast<uint64_t>(base->high_water - base->start);
    for (const ArenaChunk* c = chunks; c; c = c->next) total += static_cast<uint64_t>(c->arena.high_water - c->arena.start);
    return static_cast<uint32_t>(total);
}

namespace {

template <typename Compare, typename Swap>
void quicksort(unsigned char* base, size_t size, int32_t lo, int32_t hi, Compare compare, Swap swap) {
    while (lo < hi) {
        int32_t mid = lo + ((hi - lo) >> 1);
        swap(base + static_cast<size_t>(mid) * size, base + static_cast<size_t>(hi) * size);
        unsigned char* pivot = base + static_cast<size_t>(hi) * size;
        int32_t i = lo;
        // Throughout the pass, records in [lo, i) compare at or below the pivot and those in [i,
        // j) above it; the pivot waits at hi until its final place i is known.
        for (int32_t j = lo; j < hi; ++j) {
            if (compare(base + static_cast<size_t>(j) * size, pivot) <= 0) {
                swap(base + static_cast<size_t>(i) * size, base + static_cast<size_t>(j) * size);
                ++i;
            }
        }
        swap(base + static_cast<size_t>(i) * size, pivot);
        // Only the left part recurses; the right part is taken by the loop with a new lo.
        quicksort(base, size, lo, i - 1, compare, swap);
        lo = i + 1;
    }
}

}  // namespace

void quicksort_with_swap(void* base, size_t element_size, SortCompare compare, const SortSwap* swapper, int32_t lo,
                         int32_t hi, void* user) {
    quicksort(
        static_cast<unsigned char*>(base), element_size, lo, hi,
        [&](const void* a, const void* b) { return compare(a, b, user); },
        [&](void* a, void* b) {
            if (a != b) swapper->swap(a, b, element_size, user);
        });
}

void quicksort_words(void* base, size_t stride, SortCompare compare, uintptr_t, int32_t lo, int32_t hi, void* user) {
    quicksort(
        static_cast<unsigned char*>(base), stride, lo, hi, [&](const void* a, const void* b) { return compare(a, b, user); },
        [](void* a, void* b) {
            // Both words are read before either is written, so swapping a record with itself is
            // harmless. Bytes after the first eight stay where they are.
            uint64_t x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            std::memcpy(a, &y, 8);
            std::memcpy(b, &x, 8);
        });
}

int32_t binary_search_stride(const void* records, int32_t count, const uint32_t* key, int32_t stride) {
    const unsigned char* base = static_cast<const unsigned char*>(records);
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) >> 1;
        uint32_t word;
        std::memcpy(&word, base + static_cast<size_t>(mid) * static_cast<size_t>(stride), 4);
        // With repeated keys this returns whichever match the halving meets first, not necessarily
        // the lowest index. A count of 0 makes hi -1 and skips the loop.
        if (word == *key) return mid;
        if (word < *key) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}
