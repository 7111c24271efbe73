#pragma once
// The four allocation routine pointers, null at load and set by the last initialisers of the
// start-up module to routines that allocate from and free to the engine heap.
#include <cstddef>

using AlignedMallocHook = void* (*)(size_t size, size_t alignment);
using MallocHook = void* (*)(size_t size);
using FreeHook = void (*)(void* block);

extern AlignedMallocHook g_hook_aligned_malloc;
extern MallocHook g_hook_malloc;
extern FreeHook g_hook_aligned_free;
extern FreeHook g_hook_free;
