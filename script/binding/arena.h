#pragma once
// Scratch allocation: scopes bump-allocate from a region (often a static buffer of the owner);
// when it is full a scope adds heap chunks of growing size. Ending a scope runs its cleanups
// newest first, frees its chunks and rewinds the region to where the scope began.
#include <cstddef>
#include <cstdint>

struct ArenaScope;

struct Arena {
    unsigned char* start;
    unsigned char* end;
    unsigned char* cursor;
    unsigned char* high_water;
    ArenaScope* current_scope;

    void init(void* memory, size_t size) {
        start = cursor = high_water = static_cast<unsigned char*>(memory);
        end = start + size;
        current_scope = nullptr;
    }
};

struct ArenaChunk {
    ArenaChunk* next;
    void* block;
    Arena arena;
};
static_assert(sizeof(ArenaChunk) == 56);

struct ArenaCleanup {
    void (*callback)(void* user);
    ArenaCleanup* next;
    void* user;
};

struct ArenaScope {
    void* owner_word;
    Arena* base;
    Arena* current;
    ArenaScope* saved_scope;
    unsigned char* saved_cursor;
    ArenaCleanup* cleanups;
    uintptr_t user_word;
    ArenaChunk* chunks;
    int32_t next_chunk_size;
    uint8_t nested;

    void begin(Arena* region, uintptr_t user, uint8_t nested_flag = 0);
    void begin_nested(ArenaScope* enclosing, uintptr_t user);
    // size bytes at the alignment (0 means 16; any positive value, not only powers of two); null
    // when the scope's region is full and no chunk for them can be had (no chunk is added then).
    // For allocations a script drives, whose callers refuse the work.
    void* try_allocate(size_t size, size_t alignment = 0);
    // try_allocate for callers that take no null: when the grown chunk cannot be had one just big
    // enough is tried, and without it std::bad_alloc (the scope as it was) fails the caller's step
    // (a kernel's job is then left where it stopped, reported by the job system).
    void* allocate(size_t size, size_t alignment = 0);
    template <typename T>
    T* allocate_array(size_t n) {
        return static_cast<T*>(allocate(sizeof(T) * n, alignof(T) < 16 ? 16 : alignof(T)));
    }
    // A new current chunk of at least min_size bytes and at least next_chunk_size (the bytes of
    // the region and all chunks so far, held below 2 GiB); null when it cannot be had.
    ArenaChunk* try_add_chunk(size_t min_size);
    // try_add_chunk, then one of just min_size bytes; std::bad_alloc without either.
    ArenaChunk* add_chunk(size_t min_size);
    void add_cleanup(void* user, void (*callback)(void*));
    void end();
    void reset();
    void free_chunks();
    uint32_t used_bytes() const;

private:
    ArenaChunk* make_chunk(size_t size);
};

// Quicksort on [lo, hi] with the middle element as pivot and a Lomuto partition; not stable.
using SortCompare = int (*)(const void* a, const void* b, void* user);
struct SortSwap {
    void (*swap)(void* a, void* b, size_t element_size, void* user);
};
void quicksort_with_swap(void* base, size_t element_size, SortCompare compare, const SortSwap* swapper, int32_t lo,
                         int32_t hi, void* user);
// The same over records of `stride` bytes whose swap exchanges their first 8-byte word.
void quicksort_words(void* base, size_t stride, SortCompare compare, uintptr_t passed_on, int32_t lo, int32_t hi,
                     void* user);

// Index of the record whose first 32-bit word equals the key (records sorted ascending by that
// word, compared unsigned), or -1.
int32_t binary_search_stride(const void* records, int32_t count, const uint32_t* key, int32_t stride);
