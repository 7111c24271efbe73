#pragma once
// Framework memory. All framework memory comes from the engine heap through three callbacks that
// start-up installs (`fw_install_allocators`); until then they already point at the default
// callbacks over the engine heap, so types and objects may be made before the framework starts.
// The callbacks run on any thread. A thread may redirect its framework allocations to a heap of
// its own through a stack of at most four heaps (`fw_heap_push` / `fw_heap_pop`); frees always go
// to the heap that owns the block.
//
// Small objects (boxes of one value) come from `fw_small_alloc` and go back through
// `fw_small_free` with their size, never through `g_fw_free`.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

class Heap;

using FwAllocCallback = void* (*)(Heap** heap_field, size_t size);
using FwReallocCallback = void* (*)(Heap** heap_field, void* block, size_t size);
using FwFreeCallback = void (*)(Heap** heap_field, void* block);
using FwAuxCallback = void (*)();

extern FwAllocCallback g_fw_alloc;
extern FwReallocCallback g_fw_realloc;
extern FwFreeCallback g_fw_free;
extern FwAuxCallback g_fw_aux_callback;
// Address of the host's heap field; a field holding null means the engine heap.
extern Heap** g_fw_heap;

// The default callbacks. The heap is the calling thread's innermost pushed heap, else *heap_field,
// else the engine heap.
void* fw_alloc_callback(Heap** heap_field, size_t size);
void* fw_realloc_callback(Heap** heap_field, void* block, size_t size);
void fw_free_callback(Heap** heap_field, void* block);

// Stores the default callbacks and `heap_field` (null: the built-in field naming the engine heap).
void fw_install_allocators(Heap** heap_field);
// Clears nothing the core still needs: restores the defaults over the engine heap.
void fw_reset_allocators();

// Per-thread heap override. Returns the new depth; a push beyond four is refused (depth unchanged).
int32_t fw_heap_push(Heap* heap);
void fw_heap_pop();
int32_t fw_heap_depth();
// The innermost heap of this thread's override stack, or null when none is pushed.
Heap* fw_heap_top();

// Shorthands used throughout the framework.
inline void* fw_mem_alloc(size_t size) { return g_fw_alloc(g_fw_heap, size); }
inline void* fw_mem_realloc(void* block, size_t size) { return g_fw_realloc(g_fw_heap, block, size); }
inline void fw_mem_free(void* block) {
    if (block) g_fw_free(g_fw_heap, block);
}

// Allocation for the core's own lasting tables (symbols, type tables, lists): from the host's heap
// (or the engine heap), never from a thread's pushed heap, which may end before the tables do.
// Blocks are freed and resized with fw_mem_free / fw_core_realloc.
void* fw_core_alloc(size_t size);
void* fw_core_realloc(void* block, size_t size);

// The core's small-object allocator: blocks of up to kFwSmallMax bytes, kept on per-size free
// lists. Thread-safe.
constexpr size_t kFwSmallMax = 128;
void* fw_small_alloc(size_t size);
void fw_small_free(void* block, size_t size);
// Small blocks handed out and not yet returned (tests check the pairing).
int64_t fw_small_live_blocks();

// std-compatible allocator over the framework callbacks, for the core's own containers.
template <typename T>
struct FwAllocator {
    using value_type = T;
    FwAllocator() = default;
    template <typename U>
    FwAllocator(const FwAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
        void* p = fw_mem_alloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { fw_mem_free(p); }
    template <typename U>
    bool operator==(const FwAllocator<U>&) const { return true; }
};
