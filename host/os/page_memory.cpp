#include "host/os/page_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace host {

void* reserve_pages(size_t size, size_t alignment) {
    if (size == 0 || (alignment & (alignment - 1)) != 0 || size > SIZE_MAX - alignment) return nullptr;
    // Over-reserve by the alignment and trim both ends, so the kept range starts aligned.
    const size_t span = size + alignment;
    void* raw = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + alignment - 1) & ~(uintptr_t(alignment) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = aligned + size;
    if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
    return reinterpret_cast<void*>(aligned);
}

bool commit_pages(void* address, size_t size) { return mprotect(address, size, PROT_READ | PROT_WRITE) == 0; }

void release_pages(void* address, size_t size) {
    if (address) munmap(address, size);
}

}  // namespace host
