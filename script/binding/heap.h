#pragma once
// The engine heap. Every engine allocation goes through the heap held by the process-wide
// engine context; tests may swap in a heap of their own (for instance one that fails).
//
// Small blocks (up to kMaxSmallBlock bytes) come from size classes carved out of 64 KiB pages of
// one reserved address range; each thread keeps its own free lists, so allocating and freeing
// there takes no lock and no atomic operation. Larger blocks come from the C library with a
// 16-byte header, except zeroed blocks of 64 KiB and more, which are mapped pages of their own
// (read as zero without being written). Every Heap object serves from the same pool; any thread
// may free any block.
//
// The address-checking build (ENGINE_HEAP_EXACT_BLOCKS) has no pool: every block comes from the
// C library with exactly the bytes asked for and nothing after them, and every resize moves, so
// the checker sees a read past the end of any block or through a stale pointer.
#include <cstddef>
#include <cstdint>

// The calling thread's count behind Heap::thread_native_bytes (heap.cpp keeps it), read inline:
// the binding core takes it around every native call a script makes.
namespace heap_counts {
[[gnu::tls_model("initial-exec")]] extern constinit thread_local int64_t t_native_bytes;
// Bytes of small blocks (at most kMaxSmallBlock) taken from an engine heap less those given back,
// by the calling thread (the script machine's own blocks are not counted).
[[gnu::tls_model("initial-exec")]] extern constinit thread_local int64_t t_small_bytes;
}

class Heap {
public:
    static constexpr size_t kDefaultAlignment = 16;
    static constexpr size_t kMaxSmallBlock = 32768;
#if defined(ENGINE_HEAP_EXACT_BLOCKS)
    static constexpr bool kExactBlocks = true;
#else
    static constexpr bool kExactBlocks = false;
#endif

    virtual ~Heap() = default;
    // A block of `size` bytes aligned to `alignment` (a power of two; 0 means the default), or
    // null when none can be had.
    virtual void* allocate(size_t size, size_t alignment = kDefaultAlignment);
    // A block as allocate gives it, with every byte 0. Large blocks come zeroed from the system,
    // so their pages are touched (and count against the process) only where they are written.
    virtual void* allocate_zeroed(size_t size, size_t alignment = kDefaultAlignment);
    // Frees a block from allocate or reallocate; null is ignored.
    virtual void free(void* block);
    // Resizes a block keeping its first min(old, new) bytes, in place where the block's room
    // allows; null block allocates. On failure the old block is kept and null is returned.
    virtual void* reallocate(void* block, size_t size, size_t alignment = kDefaultAlignment);
    // Bytes usable in a live block: at least the bytes requested for it.
    static size_t block_size(const void* block);

    // Blocks handed out by the pool and not yet freed, over every thread.
    int64_t live_blocks() const;
    // Bytes of large blocks (above kMaxSmallBlock) the calling thread took from any heap or operator
    // new, less those it gave back; the script machine's own are not counted. The difference over a
    // call (below 0 when it gave back more) is the native memory it kept that the collector misses.
    static int64_t thread_native_bytes() { return heap_counts::t_native_bytes; }
    // Counts bytes in thread_native_bytes that no large block accounts for: small blocks an
    // object a script makes keeps by the thousand (a byte block's, a name set's slots and names),
    // counted where they are taken and given back (negative) where they go, so that the script
    // memory budget sees them as it sees large blocks.
    static void count_native_bytes(int64_t bytes) { heap_counts::t_native_bytes += bytes; }
    // Bytes of small blocks the calling thread took from the engine heaps less those it gave back
    // (what thread_native_bytes leaves out): read around a call whose small blocks are what a
    // script holds through the value it makes (a view model and its parts).
    static int64_t thread_small_bytes() { return heap_counts::t_small_bytes; }
    // The bytes a block of `size` adds to thread_native_bytes beyond what the heap counts itself
    // (0 for a large block, which is counted already).
    static int64_t uncounted_bytes(size_t size) { return size > kMaxSmallBlock ? 0 : static_cast<int64_t>(size); }
    // Gives the memory of every empty page back to the system now: the pool's, those the calling
    // thread keeps and the C library's free memory under large blocks (pages left empty give theirs back by themselves after half a second
    // unused, the next time any thread takes or gives back a page).
    static void release_unused();

    // The name of a heap set aside for one part of the engine; the default heap has none.
    virtual const char* name() const { return nullptr; }
};

struct EngineContext {
    static constexpr int kMaxNamedHeaps = 8;

    Heap* heap;  // the default heap
    // Heaps set aside for parts of the engine, searched in order by name. They are added while
    // the engine starts, before other threads run, and stay for the process: blocks are freed
    // to the heap found again by the same name.
    Heap* named_heaps[kMaxNamedHeaps] = {};
    int named_heap_count = 0;
};

// Built before any code runs, so static initialisers of any module may allocate.
EngineContext& engine_context();

// The script machine's allocation function over the engine heap (the library's allocator
// signature: a size of 0 frees, a null block allocates). Blocks are 16-byte aligned, so every
// userdata payload is; a shrink never fails (when the heap cannot move a block to a smaller size,
// the block stays as it is), as the script machine relies on.
// With a ScriptMemoryBudget as the context, the blocks of the state are counted, and a block that
// would take the state past the budget's limit is refused (the script machine raises "not enough
// memory"); shrinking and freeing never fail.
// A block that takes the count past `collect_at` (at most the limit) calls `passed_collect_at`,
// which the script state uses to run a full collection at the machine's next safe point: the
// collector cannot run inside the allocator, and the machine's incremental collector lets garbage
// grow to about twice what is live before a cycle ends. Blocks that stay under collect_at take
// the allocator's fast path, as blocks under the limit did.
struct lua_State;
struct lua_Debug;
struct ScriptMemoryBudget {
    size_t used = 0;
    size_t limit = SIZE_MAX;
    size_t collect_at = SIZE_MAX;
    void (*passed_collect_at)(ScriptMemoryBudget*) = nullptr;
    // The script state's bookkeeping of that collection (script_state.cpp): the state, the hook
    // the script had when the collection's hook took its place, and where the collection is.
    lua_State* state = nullptr;
    void (*script_hook)(lua_State*, lua_Debug*) = nullptr;
    int script_hook_mask = 0;
    int script_hook_count = 0;
    int script_hook_left = 0;  // instructions its count had left
    bool collection_scheduled = false;
    bool collecting = false;
};
void* script_heap_alloc(void* context, void* block, size_t old_size, size_t size);
inline Heap& engine_heap() { return *engine_context().heap; }

// Appends a heap with a name to the engine context's list; false when the heap has no name or
// the list is full.
bool add_named_heap(Heap* heap);
// Takes a heap off the list (its blocks must be freed first); false when it was not listed.
bool remove_named_heap(Heap* heap);
// The first listed heap whose name is the same pointer as, or equal in text to, `name`; the
// default heap when none is.
Heap& heap_named(const char* name);
