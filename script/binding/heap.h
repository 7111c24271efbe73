#pragma once
// The engine heap. Every engine allocation goes through the heap held by the process-wide
// engine context; tests may swap in a heap of their own (for instance one that fails).
//
// Small blocks (up to kMaxSmallBlock bytes) come from size classes carved out of 64 KiB pages of
// one reserved address range; each thread keeps its own free lists, so allocating and freeing
// there takes no lock and no atomic operation. Larger blocks come from the C library with a
// 16-byte header. Every Heap object serves from the same pool; any thread may free any block.
//
// The address-checking build (ENGINE_HEAP_EXACT_BLOCKS) has no pool: every block comes from the
// C library with exactly the bytes asked for and nothing after them, and every resize moves, so
// the checker sees a read past the end of any block or through a stale pointer.
#include <cstddef>
#include <cstdint>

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
    // Frees a block from allocate or reallocate; null is ignored.
    virtual void free(void* block);
    // Resizes a block keeping its first min(old, new) bytes, in place where the block's room
    // allows; null block allocates. On failure the old block is kept and null is returned.
    virtual void* reallocate(void* block, size_t size, size_t alignment = kDefaultAlignment);
    // Bytes usable in a live block: at least the bytes requested for it.
    static size_t block_size(const void* block);

    // Blocks handed out by the pool and not yet freed, over every thread.
    int64_t live_blocks() const;
};

struct EngineContext {
    Heap* heap;
};

// Built on first use, so static initialisers of any module may allocate.
EngineContext& engine_context();
inline Heap& engine_heap() { return *engine_context().heap; }
