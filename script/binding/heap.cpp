#include "script/binding/heap.h"

#include <cstdlib>
#include <cstring>

namespace {

// Each block is preceded by this header, so free and reallocate need no size from the caller.
struct BlockHeader {
    void* raw;
    size_t size;
};
static_assert(sizeof(BlockHeader) == 16);

BlockHeader* header_of(const void* block) {
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                          sizeof(BlockHeader));
}

}  // namespace

void* Heap::allocate(size_t size, size_t alignment) {
    if (alignment < kDefaultAlignment) alignment = kDefaultAlignment;
    if (alignment & (alignment - 1)) return nullptr;
    if (size > SIZE_MAX / 2) return nullptr;
    void* raw = std::malloc(size + alignment + sizeof(BlockHeader));
    if (!raw) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(BlockHeader);
    uintptr_t aligned = (start + alignment - 1) & ~(uintptr_t(alignment) - 1);
    BlockHeader* header = reinterpret_cast<BlockHeader*>(aligned - sizeof(BlockHeader));
    header->raw = raw;
    header->size = size;
    live_blocks_.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<void*>(aligned);
}

void Heap::free(void* block) {
    if (!block) return;
    live_blocks_.fetch_sub(1, std::memory_order_relaxed);
    std::free(header_of(block)->raw);
}

void* Heap::reallocate(void* block, size_t size, size_t alignment) {
    if (!block) return allocate(size, alignment);
    void* fresh = allocate(size, alignment);
    if (!fresh) return nullptr;
    size_t old_size = header_of(block)->size;
    std::memcpy(fresh, block, old_size < size ? old_size : size);
    free(block);
    return fresh;
}

size_t Heap::block_size(const void* block) { return block ? header_of(block)->size : 0; }

EngineContext& engine_context() {
    // Never destroyed: exit actions of any module may still free blocks.
    static EngineContext* s_context = new EngineContext{new Heap};
    return *s_context;
}
