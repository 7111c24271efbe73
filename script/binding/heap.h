#pragma once
// The engine heap. Every engine allocation goes through the heap held by the process-wide
// engine context; tests may swap in a heap of their own (for instance one that fails).
#include <atomic>
#include <cstddef>
#include <cstdint>

class Heap {
public:
    static constexpr size_t kDefaultAlignment = 16;

    virtual ~Heap() = default;
    // A block of `size` bytes aligned to `alignment` (a power of two; 0 means the default), or
    // null when none can be had.
    virtual void* allocate(size_t size, size_t alignment = kDefaultAlignment);
    // Frees a block from allocate or reallocate; null is ignored.
    virtual void free(void* block);
    // Resizes a block keeping its first min(old, new) bytes; null block allocates. On failure the
    // old block is kept and null is returned.
    virtual void* reallocate(void* block, size_t size, size_t alignment = kDefaultAlignment);
    // Bytes requested for a live block.
    static size_t block_size(const void* block);

    int64_t live_blocks() const { return live_blocks_.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> live_blocks_{0};
};

struct EngineContext {
    Heap* heap;
};

// Built on first use, so static initialisers of any module may allocate.
EngineContext& engine_context();
inline Heap& engine_heap() { return *engine_context().heap; }
