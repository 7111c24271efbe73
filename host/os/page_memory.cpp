/*
 * Reserves address space without access rights and opens it range by range, on top of mmap,
 * mprotect and madvise. A reserved range must pass through commit_pages before it is touched;
 * discarding drops its contents but leaves it accessible, and releasing unmaps it. A shared
 * counter lets a set number of commits fail on demand.
 */
#include "host/os/page_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

#include "host/os/os_hooks.h"

namespace host {
namespace {

std::atomic<int32_t> g_commit_failures{0};

}  // namespace

void os_hooks::set_commit_failures(int32_t count) {
    g_commit_failures.store(count < 0 ? 0 : count, std::memory_order_relaxed);
}

void* reserve_pages(size_t size, size_t alignment) {
    // The last test keeps size + alignment from wrapping around.
    if (size == 0 || (alignment & (alignment - 1)) != 0 || size > SIZE_MAX - alignment) return nullptr;
    // Over-reserve by the alignment and trim both ends, so the kept range starts aligned.
    const size_t span = size + alignment;
    void* raw = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    // Rounds up to the alignment: start 0x12345000 with alignment 0x10000 gives 0x12350000, so
    // 0xB000 bytes go at the front and the other 0x5000 at the end.
    const uintptr_t aligned = (start + alignment - 1) & ~(uintptr_t(alignment) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = aligned + size;
    if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
    return reinterpret_cast<void*>(aligned);
}

bool commit_pages(void* address, size_t size) {
    int32_t failures = g_commit_failures.load(std::memory_order_relaxed);
    // A failed exchange reloads the counter, so racing commits each use up a different failure and
    // the count stops at 0.
    while (failures > 0)
        if (g_commit_failures.compare_exchange_weak(failures, failures - 1, std::memory_order_relaxed)) return false;
    return mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

void discard_pages(void* address, size_t size) {
    if (address && size) madvise(address, size, MADV_DONTNEED);
}

void advise_huge_pages(void* address, size_t size) {
    if (address && size) madvise(address, size, MADV_HUGEPAGE);
}

void release_pages(void* address, size_t size) {
    if (address) munmap(address, size);
}

void* map_zeroed_pages(size_t size) {
    if (size == 0) return nullptr;
    void* raw = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return raw == MAP_FAILED ? nullptr : raw;
}

}  // namespace host
