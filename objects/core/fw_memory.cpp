/*
 * Serves framework memory in two ways. Blocks from the callbacks and the core functions carry a
 * hidden prefix naming the heap that supplied them, so a free or resize follows the block and not
 * the calling thread's heap stack. Small blocks carry no prefix; their callers pass the size back,
 * which selects a free list shared by all threads under one lock. The two families must not be
 * mixed: freeing a small block through the callback would read a heap pointer from bytes in front
 * of it.
 */
#include "objects/core/fw_memory.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "host/thread/thread_hold.h"
#include "script/binding/heap.h"

namespace {

// The built-in heap field: null, which the callbacks read as the engine heap.
constinit Heap* s_default_heap_field = nullptr;

struct HeapOverrideStack {
    static constexpr int32_t kLimit = 4;
    int32_t depth = 0;
    // Slot 0 stays unused, so depth doubles as the index of the innermost heap and 0 means no
    // override.
    Heap* heaps[kLimit + 1] = {};  // entries 1 to 4
};
thread_local HeapOverrideStack t_heap_stack;

Heap& heap_for(Heap** heap_field) {
    HeapOverrideStack& stack = t_heap_stack;
    if (stack.depth != 0) return *stack.heaps[stack.depth];
    if (heap_field && *heap_field) return **heap_field;
    return engine_heap();
}

}  // namespace

constinit FwAllocCallback g_fw_alloc = fw_alloc_callback;
constinit FwReallocCallback g_fw_realloc = fw_realloc_callback;
constinit FwFreeCallback g_fw_free = fw_free_callback;
static void fw_do_nothing() {}
constinit FwAuxCallback g_fw_aux_callback = fw_do_nothing;
constinit Heap** g_fw_heap = &s_default_heap_field;

// Each framework block records its owning heap in a 16-byte prefix, so that frees and resizes
// reach the heap that supplied the block whatever override is active at that moment.
namespace {
// The pointer fills only the start of the prefix; the full 16 bytes keep the caller's address
// aligned to 16 whenever the heap's own address is.
constexpr size_t kOwnerPrefix = 16;
Heap*& owner_of(void* block) { return *reinterpret_cast<Heap**>(static_cast<char*>(block) - kOwnerPrefix); }
}  // namespace

void* fw_alloc_callback(Heap** heap_field, size_t size) {
    // Without this check the sum could wrap to a tiny request: SIZE_MAX - 15 plus 16 is 0.
    if (size > SIZE_MAX - kOwnerPrefix) return nullptr;
    Heap& heap = heap_for(heap_field);
    char* raw = static_cast<char*>(heap.allocate(size + kOwnerPrefix, Heap::kDefaultAlignment));
    if (!raw) return nullptr;
    *reinterpret_cast<Heap**>(raw) = &heap;
    return raw + kOwnerPrefix;
}

void* fw_realloc_callback(Heap** heap_field, void* block, size_t size) {
    if (!block) return fw_alloc_callback(heap_field, size);
    if (size > SIZE_MAX - kOwnerPrefix) return nullptr;
    // An existing block ignores both heap_field and the pushed heaps. The prefix is resized along
    // with the contents, so the owner pointer needs no rewriting.
    Heap* owner = owner_of(block);
    char* raw = static_cast<char*>(owner->reallocate(static_cast<char*>(block) - kOwnerPrefix,
                                                     size + kOwnerPrefix, Heap::kDefaultAlignment));
    if (!raw) return nullptr;
    return raw + kOwnerPrefix;
}

void fw_free_callback(Heap**, void* block) {
    if (!block) return;
    Heap* owner = owner_of(block);
    owner->free(static_cast<char*>(block) - kOwnerPrefix);
}

void* fw_core_alloc(size_t size) {
    if (size > SIZE_MAX - kOwnerPrefix) return nullptr;
    // Reads the field directly because heap_for would prefer a heap pushed by this thread.
    Heap& heap = (g_fw_heap && *g_fw_heap) ? **g_fw_heap : engine_heap();
    char* raw = static_cast<char*>(heap.allocate(size + kOwnerPrefix, Heap::kDefaultAlignment));
    if (!raw) return nullptr;
    *reinterpret_cast<Heap**>(raw) = &heap;
    return raw + kOwnerPrefix;
}

void* fw_core_realloc(void* block, size_t size) {
    return block ? fw_realloc_callback(g_fw_heap, block, size) : fw_core_alloc(size);
}

void fw_install_allocators(Heap** heap_field) {
    g_fw_heap = heap_field ? heap_field : &s_default_heap_field;
    g_fw_alloc = fw_alloc_callback;
    g_fw_realloc = fw_realloc_callback;
    g_fw_free = fw_free_callback;
    g_fw_aux_callback = fw_do_nothing;
}

void fw_reset_allocators() { fw_install_allocators(nullptr); }

int32_t fw_heap_push(Heap* heap) {
    HeapOverrideStack& stack = t_heap_stack;
    const int32_t index = stack.depth;
    // A refused fifth push returns 4, just as a successful fourth one does. Pop only for a push
    // that raised the depth, or the fourth heap is dropped instead.
    if (index >= HeapOverrideStack::kLimit) return index;
    stack.depth = index + 1;
    stack.heaps[stack.depth] = heap;
    return stack.depth;
}

void fw_heap_pop() {
    HeapOverrideStack& stack = t_heap_stack;
    if (stack.depth > 0) stack.depth -= 1;
}

int32_t fw_heap_depth() { return t_heap_stack.depth; }

Heap* fw_heap_top() { return t_heap_stack.depth > 0 ? t_heap_stack.heaps[t_heap_stack.depth] : nullptr; }

// ---- small-object allocator -------------------------------------------------------------------

namespace {

constexpr size_t kSmallGranule = 8;
constexpr size_t kSmallClasses = kFwSmallMax / kSmallGranule;

// Overlays the first bytes of a returned block, so the lists need no storage of their own.
struct FreeBlock {
    FreeBlock* next;
};

// The pool's lock is taken where the thread cannot be held (thread_hold.h): the framework's stop,
// which a run ended without the script still runs, frees into it.
struct SmallPool {
    std::mutex lock;
    FreeBlock* free_lists[kSmallClasses] = {};
    std::atomic<int64_t> live{0};
};

SmallPool& small_pool() {
    static SmallPool* pool = new SmallPool();  // lives for the process; never torn down
    return *pool;
}

// Rounds up to the granule and counts from zero: sizes 17 to 24 give class 2. Size 0 would wrap,
// so callers reject it first.
size_t class_of(size_t size) { return (size + kSmallGranule - 1) / kSmallGranule - 1; }

}  // namespace

void* fw_small_alloc(size_t size) {
    if (size == 0 || size > kFwSmallMax) return nullptr;
    SmallPool& pool = small_pool();
    const size_t c = class_of(size);
    void* block = nullptr;
    {
        HeldOffLock guard(pool.lock);
        if (FreeBlock* head = pool.free_lists[c]) {
            pool.free_lists[c] = head->next;
            block = head;
        }
    }
    // Requests the full class size, 24 bytes for a 20-byte object, because the block may later be
    // reused for any size of its class.
    if (!block) block = engine_heap().allocate((c + 1) * kSmallGranule, Heap::kDefaultAlignment);
    if (block) pool.live.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// The size must fall in the class used at allocation, otherwise a later caller could receive a
// block that is too short.
void fw_small_free(void* block, size_t size) {
    if (!block || size == 0 || size > kFwSmallMax) return;
    SmallPool& pool = small_pool();
    const size_t c = class_of(size);
    FreeBlock* node = static_cast<FreeBlock*>(block);
    HeldOffLock guard(pool.lock);
    node->next = pool.free_lists[c];
    pool.free_lists[c] = node;
    pool.live.fetch_sub(1, std::memory_order_relaxed);
}

int64_t fw_small_live_blocks() { return small_pool().live.load(std::memory_order_relaxed); }
