#pragma once
// Page memory: address space reserved without backing, then made usable (committed) piece by
// piece, as the engine heap grows.
#include <cstddef>

namespace host {

// Reserves `size` bytes of address space aligned to `alignment` (a power of two, at least the page
// size); nothing in it can be touched until committed. Null when the space cannot be had.
void* reserve_pages(size_t size, size_t alignment);
// Makes [address, address + size) of a reservation readable and writable; false on failure.
// Pages read as zero until first written.
bool commit_pages(void* address, size_t size);
// Gives the memory behind committed pages back to the system; they stay usable and read as zero
// when next touched.
void discard_pages(void* address, size_t size);
// Asks for large pages behind a reservation where the system offers them on request.
void advise_huge_pages(void* address, size_t size);
// Gives a whole reservation back.
void release_pages(void* address, size_t size);
// `size` bytes of fresh readable and writable pages that read as zero and take no memory until
// first written; null when they cannot be had. Given back with release_pages(address, size).
void* map_zeroed_pages(size_t size);

}  // namespace host
