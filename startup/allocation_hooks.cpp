/*
 * Points four allocation hooks at the engine heap while static objects are initialised, one small
 * object per hook. Aligned and plain blocks are released through the same routine.
 */
#include "startup/allocation_hooks.h"

#include "script/binding/heap.h"

// constinit guarantees the null is in place before any dynamic initialiser runs, so earlier code
// reads null, and a hook once set is not reset by its own definition.
constinit AlignedMallocHook g_hook_aligned_malloc = nullptr;
constinit MallocHook g_hook_malloc = nullptr;
constinit FreeHook g_hook_aligned_free = nullptr;
constinit FreeHook g_hook_free = nullptr;

namespace {

void* heap_aligned_malloc(size_t size, size_t alignment) { return engine_heap().allocate(size, alignment); }
void* heap_malloc(size_t size) { return engine_heap().allocate(size); }
void heap_free(void* block) { engine_heap().free(block); }

// One initialiser per pointer, in this order; nothing registers for exit.
struct HookInit {
    template <typename F>
    HookInit(F& slot, F routine) {
        slot = routine;
    }
};
HookInit s_set_aligned_malloc(g_hook_aligned_malloc, &heap_aligned_malloc);
HookInit s_set_malloc(g_hook_malloc, &heap_malloc);
HookInit s_set_aligned_free(g_hook_aligned_free, &heap_free);
HookInit s_set_free(g_hook_free, &heap_free);

}  // namespace
