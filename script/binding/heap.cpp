#include "script/binding/heap.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <mutex>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "host/os/page_memory.h"
#include "host/thread/thread_hold.h"

#if defined(ENGINE_SANITIZER_BUILD)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// The checker runtimes' allocator calls (g++ ships no header for them).
extern "C" {
int __sanitizer_get_ownership(const volatile void* block);
size_t __sanitizer_get_allocated_size(const volatile void* block);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif
#endif

[[gnu::tls_model("initial-exec")]] constinit thread_local int64_t heap_counts::t_native_bytes = 0;
[[gnu::tls_model("initial-exec")]] constinit thread_local int64_t heap_counts::t_small_bytes = 0;

namespace {

// ---- Size classes ---------------------------------------------------------------------------

// 16-byte steps up to 256 bytes, then four classes per doubling up to kMaxSmallBlock.
constexpr int kClassCount = 16 + 7 * 4;

struct ClassTable {
    uint32_t size[kClassCount];
    uint8_t by_16[1024 / 16 + 1];     // sizes up to 1 KiB, by (size + 15) / 16
    uint8_t by_128[32768 / 128 + 1];  // larger sizes, by (size + 127) / 128
};

constexpr ClassTable make_class_table() {
    ClassTable t{};
    int n = 0;
    for (uint32_t s = 16; s <= 256; s += 16) t.size[n++] = s;
    for (uint32_t base = 256; base < Heap::kMaxSmallBlock; base *= 2)
        for (uint32_t q = 1; q <= 4; ++q) t.size[n++] = base + base / 4 * q;
    int c = 0;
    for (uint32_t i = 0; i <= 1024 / 16; ++i) {
        while (t.size[c] < i * 16) ++c;
        t.by_16[i] = static_cast<uint8_t>(c);
    }
    c = 0;
    for (uint32_t i = 0; i <= 32768 / 128; ++i) {
        while (t.size[c] < i * 128) ++c;
        t.by_128[i] = static_cast<uint8_t>(c);
    }
    return t;
}
constexpr ClassTable kClasses = make_class_table();
static_assert(kClasses.size[15] == 256 && kClasses.size[16] == 320 &&
              kClasses.size[kClassCount - 1] == Heap::kMaxSmallBlock);

inline int class_of(size_t size) {
    return size <= 1024 ? kClasses.by_16[(size + 15) >> 4] : kClasses.by_128[(size + 127) >> 7];
}

// ---- Pages ----------------------------------------------------------------------------------

// Small blocks live in 64 KiB pages of one reserved range, each page holding blocks of one class
// and owned by one thread heap, with its own free list. A heap allocates from one page of a class
// until it is used up, so blocks allocated together lie together, as the script machine's collector
// and tables like them. Pages are committed two megabytes at a time from a range aligned to two
// megabytes and marked for large pages, so where the system backs such ranges with 2 MiB pages on
// request, one fault zeroes and maps a whole step instead of one fault per 4 KiB (the start-up's
// script tables alone would take about a thousand; each costs microseconds, more under
// virtualisation). A page whose blocks are all free serves any class again. A thread keeps a few
// empty pages; the rest go to a pool, and a page left there unused for kDiscardAfterMs gives its
// memory back to the system (it stays committed and reads zero when next touched): a collector's
// sweep empties pages that the next cycle fills again, which keeping them for a while spares the
// refaults of.
constexpr size_t kPageShift = 16;
constexpr size_t kPageSize = size_t(1) << kPageShift;
// The exact-block build never carves pages: one page of bookkeeping is all it keeps.
constexpr size_t kRegionSize = Heap::kExactBlocks ? kPageSize : size_t(16) << 30;
constexpr size_t kPageCount = kRegionSize / kPageSize;
constexpr size_t kCommitStep = 32 * kPageSize;  // 2 MiB, a large page
constexpr size_t kRegionAlignment = kCommitStep;
constexpr uint32_t kCarveBatch = 64;  // blocks of a fresh page put on its free list at a time
// ... and at most this many bytes of them: carving writes a link into every block, so a larger
// batch of large blocks would dirty memory pages that no allocation may ever reach.
constexpr size_t kCarveBatchBytes = 4096;
constexpr int kKeptEmptyPages = 8;    // empty pages a heap keeps before the rest go back to the pool
constexpr int64_t kDiscardAfterMs = 500;

static_assert(std::is_trivially_destructible_v<std::mutex>,
              "the heap's locks must outlive every static destructor that frees");

struct ThreadHeap;

// Bookkeeping of one page, kept beside the pages so blocks keep the page's alignment. Fields
// other than thread_free and pending belong to the owning heap's thread; a cache line each, so
// threads working on neighbouring pages do not share one.
struct alignas(64) PageMeta {
    void* free;                      // blocks to allocate
    std::atomic<void*> thread_free;  // blocks freed by other threads
    std::atomic<bool> pending;       // on the owner's list of pages with such blocks
    std::atomic<int32_t> in_flight;  // other threads between handing a block back and telling the owner
    ThreadHeap* owner;
    uintptr_t carve;  // first byte never handed out
    uint32_t used;    // blocks out, including those on thread_free
    uint8_t cls;
    bool current;     // the owner's page for its class
    bool listed;      // on the owner's list of pages with free blocks
    PageMeta* prev;
    PageMeta* next;
    PageMeta* delayed_next;
    int64_t pooled_at_ms;  // when the page went to the pool of empty pages
};

constinit std::atomic<uintptr_t> g_region_begin{0};
constinit std::atomic<size_t> g_region_span{0};  // 0 until the range is reserved
constinit PageMeta g_page_meta[kPageCount]{};

inline uintptr_t page_start(const PageMeta* meta) {
    return g_region_begin.load(std::memory_order_relaxed) + (static_cast<size_t>(meta - g_page_meta) << kPageShift);
}

// The offset of a block in the small-block range, or kRegionSize and above for any other block.
inline size_t region_offset(const void* block) {
    const size_t span = g_region_span.load(std::memory_order_acquire);
    if (span == 0) return kRegionSize;
    return reinterpret_cast<uintptr_t>(block) - g_region_begin.load(std::memory_order_relaxed);
}

inline PageMeta& meta_at(size_t offset) { return g_page_meta[offset >> kPageShift]; }
inline void*& next_of(void* block) { return *static_cast<void**>(block); }

// Empty pages given back by heaps: those still holding their memory newest first (prev and next
// link them), then those whose memory went back to the system (next links them).
struct PageSource {
    std::mutex lock;
    bool reserved = false;
    uintptr_t next = 0;
    uintptr_t committed = 0;
    uintptr_t end = 0;
    PageMeta* resident = nullptr;
    PageMeta* resident_oldest = nullptr;
    PageMeta* discarded = nullptr;
};
constinit PageSource g_pages;

int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Takes the page off the resident list of the pool (the pool's lock is held).
void unlink_resident(PageMeta* page) {
    if (page->prev) page->prev->next = page->next;
    else g_pages.resident = page->next;
    if (page->next) page->next->prev = page->prev;
    else g_pages.resident_oldest = page->prev;
    page->prev = page->next = nullptr;
}

// Gives the memory of resident pooled pages back to the system, oldest first, while they have
// been pooled since `before_ms` or earlier (the pool's lock is held, so no heap takes the page
// while its memory goes).
void discard_pooled(int64_t before_ms) {
    while (PageMeta* page = g_pages.resident_oldest) {
        if (page->pooled_at_ms > before_ms) break;
        unlink_resident(page);
        host::discard_pages(reinterpret_cast<void*>(page_start(page)), kPageSize);
        page->next = g_pages.discarded;
        g_pages.discarded = page;
    }
}

void pool_page(PageMeta* page) {
    HeldOffLock hold(g_pages.lock);
    const int64_t now = now_ms();
    page->pooled_at_ms = now;
    page->prev = nullptr;
    page->next = g_pages.resident;
    if (page->next) page->next->prev = page;
    else g_pages.resident_oldest = page;
    g_pages.resident = page;
    discard_pooled(now - kDiscardAfterMs);
}

PageMeta* new_page() {
    HeldOffLock hold(g_pages.lock);
    if (PageMeta* meta = g_pages.resident) {
        unlink_resident(meta);
        discard_pooled(now_ms() - kDiscardAfterMs);
        return meta;
    }
    if (PageMeta* meta = g_pages.discarded) {
        g_pages.discarded = meta->next;
        meta->next = nullptr;
        return meta;
    }
    if (!g_pages.reserved) {
        g_pages.reserved = true;
        void* base = host::reserve_pages(kRegionSize, Heap::kExactBlocks ? kPageSize : kRegionAlignment);
        if (!base) return nullptr;
        if (!Heap::kExactBlocks) host::advise_huge_pages(base, kRegionSize);
        g_pages.next = g_pages.committed = reinterpret_cast<uintptr_t>(base);
        g_pages.end = g_pages.next + kRegionSize;
        g_region_begin.store(g_pages.next, std::memory_order_relaxed);
        g_region_span.store(kRegionSize, std::memory_order_release);
    }
    if (g_pages.next == 0 || g_pages.next + kPageSize > g_pages.end) return nullptr;
    if (g_pages.next + kPageSize > g_pages.committed) {
        const size_t left = g_pages.end - g_pages.committed;
        const size_t step = left < kCommitStep ? left : kCommitStep;
        if (!host::commit_pages(reinterpret_cast<void*>(g_pages.committed), step)) return nullptr;
        g_pages.committed += step;
    }
    const uintptr_t page = g_pages.next;
    g_pages.next += kPageSize;
    return &g_page_meta[(page - g_region_begin.load(std::memory_order_relaxed)) >> kPageShift];
}

// ---- Thread heaps ---------------------------------------------------------------------------

// The pages of one thread. A heap outlives its thread: when the thread ends the heap is set aside
// with its pages and the next new thread takes it over, so a page's owner never dangles.
struct alignas(64) ThreadHeap {
    PageMeta* current[kClassCount];
    PageMeta* available[kClassCount];  // pages of the class with free blocks, newest first
    PageMeta* empty;
    int empty_count;
    std::atomic<PageMeta*> delayed;  // pages that other threads freed blocks into
    std::atomic<int64_t> live;       // written by the owning thread only
    ThreadHeap* next_heap;           // every heap ever made
    ThreadHeap* next_abandoned;
};

constinit std::mutex g_heaps_lock;
constinit ThreadHeap* g_all_heaps = nullptr;
constinit ThreadHeap* g_abandoned = nullptr;
// Blocks counted by threads whose heap is gone (while the thread itself ends).
constinit std::atomic<int64_t> g_unowned_live{0};

enum : uint8_t { kThreadNew, kThreadActive, kThreadEnded };
// Initial-exec: the library is loaded with the program, so the thread's heap is one load away
// rather than a call to the dynamic loader on every allocation.
[[gnu::tls_model("initial-exec")]] thread_local constinit ThreadHeap* t_heap = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local constinit uint8_t t_state = kThreadNew;

inline void count_on(ThreadHeap* heap, int64_t delta) {
    heap->live.store(heap->live.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

void abandon_heap();

// Sets the thread's heap aside when the thread ends.
struct HeapOwner {
    bool armed = false;
    ~HeapOwner() { abandon_heap(); }
};
thread_local HeapOwner t_owner;

ThreadHeap* thread_heap() {
    if (t_state == kThreadActive) return t_heap;
    if (t_state == kThreadEnded) return nullptr;
    t_owner.armed = true;
    HeldOffLock hold(g_heaps_lock);
    ThreadHeap* heap = g_abandoned;
    if (heap) {
        g_abandoned = heap->next_abandoned;
    } else {
        void* room = std::aligned_alloc(alignof(ThreadHeap), sizeof(ThreadHeap));
        if (!room) return nullptr;
        heap = new (room) ThreadHeap{};
        heap->next_heap = g_all_heaps;
        g_all_heaps = heap;
    }
    t_heap = heap;
    t_state = kThreadActive;
    return heap;
}

void abandon_heap() {
    if (t_state != kThreadActive) return;
    HeldOffLock hold(g_heaps_lock);
    t_heap->next_abandoned = g_abandoned;
    g_abandoned = t_heap;
    t_heap = nullptr;
    t_state = kThreadEnded;
}

void unlink_available(ThreadHeap* heap, PageMeta* page) {
    if (page->prev) page->prev->next = page->next;
    else heap->available[page->cls] = page->next;
    if (page->next) page->next->prev = page->prev;
    page->prev = page->next = nullptr;
    page->listed = false;
}

void link_available(ThreadHeap* heap, PageMeta* page) {
    page->prev = nullptr;
    page->next = heap->available[page->cls];
    if (page->next) page->next->prev = page;
    heap->available[page->cls] = page;
    page->listed = true;
}

void release_empty(ThreadHeap* heap, PageMeta* page) {
    if (page->listed) unlink_available(heap, page);
    page->free = nullptr;
    page->carve = page_start(page);
    if (heap->empty_count < kKeptEmptyPages) {
        page->next = heap->empty;
        heap->empty = page;
        ++heap->empty_count;
        return;
    }
    page->owner = nullptr;
    pool_page(page);
}

// A block came back to a page of its owner's: the page may serve again, or be empty.
void owner_took_back(ThreadHeap* heap, PageMeta* page, uint32_t blocks) {
    page->used -= blocks;
    if (page->current) return;
    // A page another thread is still telling about is kept (it serves its class again) rather than
    // given away under that thread's hands.
    if (page->used == 0 && page->in_flight.load(std::memory_order_acquire) == 0) release_empty(heap, page);
    else if (!page->listed) link_available(heap, page);
}

// Moves the blocks other threads freed into their pages' free lists.
void collect_delayed(ThreadHeap* heap) {
    PageMeta* page = heap->delayed.exchange(nullptr, std::memory_order_acquire);
    while (page) {
        PageMeta* next = page->delayed_next;
        page->pending.store(false, std::memory_order_release);
        void* list = page->thread_free.exchange(nullptr, std::memory_order_acquire);
        uint32_t n = 0;
        while (list) {
            void* following = next_of(list);
            next_of(list) = page->free;
            page->free = list;
            list = following;
            ++n;
        }
        if (n) owner_took_back(heap, page, n);
        page = next;
    }
}

// Puts up to kCarveBatch never-used blocks of the page (kCarveBatchBytes of them, at least one
// block) on its free list; false when none are left.
bool carve(PageMeta* page) {
    const uint32_t size = kClasses.size[page->cls];
    const uintptr_t end = page_start(page) + kPageSize;
    const uint32_t batch = size >= kCarveBatchBytes ? 1 : std::min<uint32_t>(kCarveBatch, kCarveBatchBytes / size);
    void* head = nullptr;
    void** link = &head;
    for (uint32_t i = 0; i < batch && page->carve + size <= end; ++i) {
        void* block = reinterpret_cast<void*>(page->carve);
        *link = block;
        link = &next_of(block);
        page->carve += size;
    }
    *link = page->free;
    page->free = head;
    return head != nullptr;
}

PageMeta* fresh_page(ThreadHeap* heap, int cls) {
    PageMeta* page = heap->empty;
    if (page) {
        heap->empty = page->next;
        --heap->empty_count;
    } else {
        page = new_page();
        if (!page) return nullptr;
        page->carve = page_start(page);
        page->free = nullptr;
    }
    page->owner = heap;
    page->cls = static_cast<uint8_t>(cls);
    page->used = 0;
    page->listed = false;
    page->prev = page->next = nullptr;
    return page;
}

[[gnu::noinline]] void* refill(ThreadHeap* heap, int cls) {
    if (heap->delayed.load(std::memory_order_relaxed)) collect_delayed(heap);
    PageMeta* page = heap->current[cls];
    if (page && !page->free && !carve(page)) {
        page->current = false;  // used up: it comes back when one of its blocks is freed
        heap->current[cls] = page = nullptr;
    }
    if (!page) {
        page = heap->available[cls];
        if (page) unlink_available(heap, page);
        else if (!(page = fresh_page(heap, cls))) return nullptr;
        page->current = true;
        heap->current[cls] = page;
        if (!page->free) carve(page);
    }
    void* block = page->free;
    page->free = next_of(block);
    ++page->used;
    count_on(heap, 1);
    return block;
}

inline void* allocate_small_from(ThreadHeap* heap, int cls) {
    PageMeta* page = heap->current[cls];
    if (page) [[likely]] {
        if (void* block = page->free) [[likely]] {
            page->free = next_of(block);
            ++page->used;
            count_on(heap, 1);
            return block;
        }
    }
    return refill(heap, cls);
}

// A thread that has ended (its exit actions still run) allocates from one shared heap.
constinit std::mutex g_shared_lock;
constinit ThreadHeap g_shared_heap{};

void* allocate_small(int cls) {
    if (ThreadHeap* heap = thread_heap()) [[likely]]
        return allocate_small_from(heap, cls);
    HeldOffLock hold(g_shared_lock);
    void* block = allocate_small_from(&g_shared_heap, cls);
    if (block) {
        count_on(&g_shared_heap, -1);
        g_unowned_live.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void count_block(int64_t delta) {
    if (ThreadHeap* heap = thread_heap()) count_on(heap, delta);
    else g_unowned_live.fetch_add(delta, std::memory_order_relaxed);
}

// The page cannot change hands while this runs: its owner gives an empty page away only when no
// other thread is in here for it.
[[gnu::noinline]] void free_foreign(void* block, PageMeta* page) {
    page->in_flight.fetch_add(1, std::memory_order_acq_rel);
    ThreadHeap* owner = page->owner;
    void* head = page->thread_free.load(std::memory_order_relaxed);
    do next_of(block) = head;
    while (!page->thread_free.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
    if (!page->pending.exchange(true, std::memory_order_acq_rel)) {
        PageMeta* first = owner->delayed.load(std::memory_order_relaxed);
        do page->delayed_next = first;
        while (!owner->delayed.compare_exchange_weak(first, page, std::memory_order_release, std::memory_order_relaxed));
    }
    page->in_flight.fetch_sub(1, std::memory_order_release);
    count_block(-1);
}

inline void free_small(void* block, size_t offset) {
    PageMeta& page = meta_at(offset);
    ThreadHeap* heap = t_heap;
    if (page.owner == heap && heap) [[likely]] {
        next_of(block) = page.free;
        page.free = block;
        count_on(heap, -1);
        if (page.current) [[likely]] {
            --page.used;
            return;
        }
        owner_took_back(heap, &page, 1);
        return;
    }
    free_foreign(block, &page);
}

// The class serving `size` bytes at `alignment` (above 16), or -1 when only the large path can.
int aligned_class(size_t size, size_t alignment) {
    if (alignment > kPageSize) return -1;
    size_t need = (size + alignment - 1) & ~(alignment - 1);
    if (need == 0) need = alignment;
    if (need > Heap::kMaxSmallBlock) return -1;
    for (int cls = class_of(need); cls < kClassCount; ++cls)
        if (kClasses.size[cls] % alignment == 0) return cls;
    return -1;
}

// ---- Native byte count ----------------------------------------------------------------------

// Bytes of large native blocks (above kMaxSmallBlock) the calling thread has taken less those it
// has given back, from the engine heap and from the global operator new alike (see
// Heap::thread_native_bytes). One thread-local add per large block; small blocks are not counted.
using heap_counts::t_native_bytes;

inline int64_t counted_bytes(size_t size) { return size > Heap::kMaxSmallBlock ? static_cast<int64_t>(size) : 0; }

#if defined(ENGINE_SANITIZER_BUILD)
// The checker's own allocator reports every block of the C library through hooks (operator new's
// included, which stays the checker's own so its checks stay); the heap counts its own large
// blocks itself, so the C library's blocks under them are taken out of the hooks' count.
constexpr bool kLibraryHooked = true;
#else
constexpr bool kLibraryHooked = false;
#endif

// The C library calls of the heap: under the checker's hooks the count is kept as it was. The
// count is read and written as volatile around the call: compilers take the C library's
// allocation calls to touch no memory of the program, and would otherwise move the read past the
// call or drop the write as storing what was already there.
struct UncountedLibraryCall {
    HoldOff off;  // the C library's allocator takes its own locks
    int64_t saved = kLibraryHooked ? *static_cast<volatile int64_t*>(&t_native_bytes) : 0;
    ~UncountedLibraryCall() {
        if constexpr (kLibraryHooked) *static_cast<volatile int64_t*>(&t_native_bytes) = saved;
    }
};
void* library_malloc(size_t size) {
    UncountedLibraryCall uncounted;
    return std::malloc(size);
}
void* library_calloc(size_t size) {
    UncountedLibraryCall uncounted;
    return std::calloc(1, size);
}
void* library_realloc(void* raw, size_t size) {
    UncountedLibraryCall uncounted;
    return std::realloc(raw, size);
}
int library_memalign(void** raw, size_t alignment, size_t size) {
    UncountedLibraryCall uncounted;
    return posix_memalign(raw, alignment, size);
}
void library_free(void* raw) {
    UncountedLibraryCall uncounted;
    std::free(raw);
}

// ---- Large blocks ---------------------------------------------------------------------------

// Precedes every large block, so free and reallocate need no size from the caller.
struct LargeHeader {
    void* raw;
    size_t size;
};
static_assert(sizeof(LargeHeader) == Heap::kDefaultAlignment);

LargeHeader* header_of(const void* block) {
    return reinterpret_cast<LargeHeader*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(LargeHeader));
}

// A block at the default alignment sits right after its header at the start of the C library's
// block, which can then be resized in place.
bool resizable_in_place(const void* block) {
    return header_of(block)->raw == static_cast<const void*>(header_of(block));
}

// Zeroed large blocks of at least this many bytes get pages of their own from the system, which
// read as zero without being written: the pages of a large table that a run never reaches are
// never touched. (The C library's calloc clears any block it hands out again, and whether it maps
// a block afresh follows the sizes freed before, so its zeroed blocks may be written whole.)
constexpr size_t kMappedZeroedBytes = size_t(64) << 10;
constexpr size_t kSystemPageSize = 4096;
// Set in a mapped block's LargeHeader::raw (the mapping's page-aligned start).
constexpr uintptr_t kMappedTag = 1;

inline bool is_mapped(const LargeHeader* header) { return (reinterpret_cast<uintptr_t>(header->raw) & kMappedTag) != 0; }

// The length of the mapping under a mapped block of `size` bytes that starts `alignment` bytes
// into its pages: whole system pages.
inline size_t mapped_length(size_t size, size_t alignment) {
    return (alignment + size + kSystemPageSize - 1) & ~(kSystemPageSize - 1);
}

// Gives back the whole mapping under a mapped block: its start from the header, its length from
// the block's offset into it and its size.
void release_mapped(void* block) {
    const LargeHeader* header = header_of(block);
    const uintptr_t start = reinterpret_cast<uintptr_t>(header->raw) & ~kMappedTag;
    host::release_pages(reinterpret_cast<void*>(start), mapped_length(header->size, reinterpret_cast<uintptr_t>(block) - start));
}

// Large blocks freed lately, kept for the next large blocks of about their size: the C library
// maps a block of its mapping size afresh for every such request and unmaps it at every free,
// so a run that makes and frees the same large blocks call after call (a triangulation's stores)
// would fault every page in again each time. A block kept longer than kDiscardAfterMs, or pushed
// out by newer ones, goes back to the C library.
constexpr int kKeptLargeBlocks = 64;
constexpr size_t kKeptLargeBytes = size_t(64) << 20;
constexpr size_t kLargestKeptBlock = size_t(8) << 20;

struct KeptLarge {
    void* raw;
    size_t room;  // usable bytes of the C library's block
    int64_t freed_at_ms;
};
struct LargeKeep {
    std::mutex lock;
    KeptLarge blocks[kKeptLargeBlocks] = {};  // oldest first
    int count = 0;
    size_t bytes = 0;
};
constinit LargeKeep g_large_keep;

// Frees kept blocks from the oldest while one is older than `before_ms`, the list is full or its
// bytes with `incoming` more would pass the limit (the keep's lock is held).
void expire_kept(int64_t before_ms, size_t incoming) {
    int drop = 0;
    size_t bytes = g_large_keep.bytes;
    while (drop < g_large_keep.count &&
           (g_large_keep.blocks[drop].freed_at_ms <= before_ms || g_large_keep.count - drop >= kKeptLargeBlocks ||
            bytes + incoming > kKeptLargeBytes)) {
        bytes -= g_large_keep.blocks[drop].room;
        library_free(g_large_keep.blocks[drop].raw);
        ++drop;
    }
    if (drop == 0) return;
    std::memmove(g_large_keep.blocks, g_large_keep.blocks + drop, sizeof(KeptLarge) * static_cast<size_t>(g_large_keep.count - drop));
    g_large_keep.count -= drop;
    g_large_keep.bytes = bytes;
}

// A kept block with room for `bytes` and not more than a quarter above, newest first; null when
// none fits.
void* take_kept(size_t bytes) {
    HeldOffLock hold(g_large_keep.lock);
    expire_kept(now_ms() - kDiscardAfterMs, 0);
    for (int i = g_large_keep.count - 1; i >= 0; --i) {
        const KeptLarge& k = g_large_keep.blocks[i];
        if (k.room < bytes || k.room - bytes > bytes / 4) continue;
        void* raw = k.raw;
        g_large_keep.bytes -= k.room;
        std::memmove(g_large_keep.blocks + i, g_large_keep.blocks + i + 1, sizeof(KeptLarge) * static_cast<size_t>(g_large_keep.count - i - 1));
        --g_large_keep.count;
        return raw;
    }
    return nullptr;
}

void free_large_raw(void* raw) {
    const size_t room = malloc_usable_size(raw);
    if (Heap::kExactBlocks || room > kLargestKeptBlock) {
        library_free(raw);
        return;
    }
    HeldOffLock hold(g_large_keep.lock);
    expire_kept(now_ms() - kDiscardAfterMs, room);
    g_large_keep.blocks[g_large_keep.count++] = {raw, room, now_ms()};
    g_large_keep.bytes += room;
}

// The C library bytes a large block of `size` and `alignment` takes when laid out by place_large:
// the header, alignment padding above the default alignment, then the block.
size_t large_raw_size(size_t size, size_t alignment) {
    return size + (alignment <= Heap::kDefaultAlignment ? 0 : alignment) + sizeof(LargeHeader);
}
// Writes the header of a large block at `block` (what free gives back: `raw`) and counts the block.
void* record_large(void* block, void* raw, size_t size) {
    *header_of(block) = {raw, size};
    count_block(1);
    return block;
}

// Lays out a large block in `raw` (large_raw_size bytes from the C library): the block starts
// after the header at the next multiple of `alignment`, and the header records `raw`.
void* place_large(void* raw, size_t size, size_t alignment) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(LargeHeader);
    const uintptr_t aligned =
        alignment <= Heap::kDefaultAlignment ? start : (start + alignment - 1) & ~(uintptr_t(alignment) - 1);
    return record_large(reinterpret_cast<void*>(aligned), raw, size);
}

void* allocate_large(size_t size, size_t alignment) {
    if constexpr (Heap::kExactBlocks) {
        // The block ends where the C library's block ends: the header and any alignment padding
        // go in front of it.
        void* raw;
        const size_t front = alignment < sizeof(LargeHeader) ? sizeof(LargeHeader) : alignment;
        if (library_memalign(&raw, alignment < alignof(void*) ? alignof(void*) : alignment, front + size) != 0)
            return nullptr;
        return record_large(static_cast<char*>(raw) + front, raw, size);
    }
    // Kept blocks serve the default alignment only.
    void* raw = alignment <= Heap::kDefaultAlignment ? take_kept(large_raw_size(size, alignment)) : nullptr;
    if (!raw) raw = library_malloc(large_raw_size(size, alignment));
    if (!raw) return nullptr;
    return place_large(raw, size, alignment);
}

bool normalise_alignment(size_t& alignment) {
    if (alignment < Heap::kDefaultAlignment) alignment = Heap::kDefaultAlignment;
    return (alignment & (alignment - 1)) == 0;
}

}  // namespace


void* Heap::allocate(size_t size, size_t alignment) {
    if (!normalise_alignment(alignment) || size > SIZE_MAX / 2) return nullptr;
    if (size <= kMaxSmallBlock && !kExactBlocks) {
        const int cls = alignment == kDefaultAlignment ? class_of(size) : aligned_class(size, alignment);
        if (cls >= 0)
            if (void* block = allocate_small(cls)) {
                heap_counts::t_small_bytes += static_cast<int64_t>(kClasses.size[cls]);
                return block;
            }
    }
    void* block = allocate_large(size, alignment);
    if (block) {
        t_native_bytes += counted_bytes(size);
        if (size <= kMaxSmallBlock) heap_counts::t_small_bytes += static_cast<int64_t>(size);
    }
    return block;
}

void* Heap::allocate_zeroed(size_t size, size_t alignment) {
    // A heap of another kind serves its blocks its own way: they are cleared here.
    const bool own = typeid(*this) == typeid(Heap);
    if (own && !kExactBlocks && size > kMaxSmallBlock && size <= SIZE_MAX / 2 && normalise_alignment(alignment)) {
        // Laid out as allocate_large lays out a block of this alignment, from zeroed memory.
        const size_t raw_size = large_raw_size(size, alignment);
        if (raw_size >= kMappedZeroedBytes && alignment <= kSystemPageSize) {
            // The block starts one alignment into its own pages, the header just before it.
            if (void* pages = host::map_zeroed_pages(mapped_length(size, alignment))) {
                t_native_bytes += counted_bytes(size);
                return record_large(static_cast<char*>(pages) + alignment,
                                    reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(pages) | kMappedTag), size);
            }
        }
        void* raw = library_calloc(raw_size);
        if (!raw) return nullptr;
        t_native_bytes += counted_bytes(size);
        return place_large(raw, size, alignment);
    }
    void* block = allocate(size, alignment);
    if (block) std::memset(block, 0, size);
    return block;
}

void Heap::free(void* block) {
    if (!block) return;
    const size_t offset = region_offset(block);
    if (offset < kRegionSize) {
        heap_counts::t_small_bytes -= static_cast<int64_t>(kClasses.size[meta_at(offset).cls]);
        free_small(block, offset);
        return;
    }
    count_block(-1);
    t_native_bytes -= counted_bytes(header_of(block)->size);
    if (header_of(block)->size <= kMaxSmallBlock) heap_counts::t_small_bytes -= static_cast<int64_t>(header_of(block)->size);
    if (is_mapped(header_of(block))) release_mapped(block);
    else free_large_raw(header_of(block)->raw);
}

void* Heap::reallocate(void* block, size_t size, size_t alignment) {
    if (!block) return allocate(size, alignment);
    if (!normalise_alignment(alignment) || size > SIZE_MAX / 2) return nullptr;
    if constexpr (kExactBlocks) {
        void* fresh = allocate(size, alignment);
        if (!fresh) return nullptr;
        const size_t room = block_size(block);
        std::memcpy(fresh, block, room < size ? room : size);
        free(block);
        return fresh;
    }
    const bool aligned = (reinterpret_cast<uintptr_t>(block) & (alignment - 1)) == 0;
    const size_t room = block_size(block);
    const bool small = region_offset(block) < kRegionSize;
    // Kept in place while it fits and still uses at least half its room (a small block cannot be
    // split, so a much smaller size moves to a smaller class).
    if (aligned && size <= room && (size >= room / 2 || (!small && !resizable_in_place(block)))) return block;
    if (!small && aligned && size > kMaxSmallBlock && resizable_in_place(block)) {
        // The C library grows or shrinks the block in place where it can.
        const int64_t counted_before = counted_bytes(room);
        void* raw = library_realloc(header_of(block)->raw, size + sizeof(LargeHeader));
        if (!raw) return nullptr;
        t_native_bytes += counted_bytes(size) - counted_before;
        auto* header = static_cast<LargeHeader*>(raw);
        header->raw = raw;
        header->size = size;
        return header + 1;
    }
    void* fresh = allocate(size, alignment);
    if (!fresh) return nullptr;
    std::memcpy(fresh, block, room < size ? room : size);
    free(block);
    return fresh;
}

size_t Heap::block_size(const void* block) {
    if (!block) return 0;
    const size_t offset = region_offset(block);
    if (offset < kRegionSize) return kClasses.size[meta_at(offset).cls];
    return header_of(block)->size;
}

void Heap::release_unused() {
    if constexpr (kExactBlocks) return;
    if (t_state == kThreadActive) {
        ThreadHeap* heap = t_heap;
        while (PageMeta* page = heap->empty) {
            heap->empty = page->next;
            --heap->empty_count;
            page->owner = nullptr;
            pool_page(page);
        }
    }
    {
        HeldOffLock hold(g_pages.lock);
        discard_pooled(INT64_MAX);
    }
    {
        HeldOffLock hold(g_large_keep.lock);
        expire_kept(INT64_MAX, 0);
    }
    HoldOff off;
    malloc_trim(0);  // large blocks: the C library's free memory goes back too
}

int64_t Heap::live_blocks() const {
    HeldOffLock hold(g_heaps_lock);
    int64_t total = g_unowned_live.load(std::memory_order_relaxed);
    for (const ThreadHeap* heap = g_all_heaps; heap; heap = heap->next_heap)
        total += heap->live.load(std::memory_order_relaxed);
    return total;
}

namespace {

// Never destroyed, and built before any code runs: exit actions and static initialisers of any
// module may allocate and free.
union DefaultHeap {
    Heap heap;
    constexpr DefaultHeap() : heap() {}
    ~DefaultHeap() {}
};
constinit DefaultHeap g_default_heap;
constinit EngineContext g_engine_context{&g_default_heap.heap};

}  // namespace

EngineContext& engine_context() { return g_engine_context; }

namespace {
[[gnu::always_inline]] inline void* script_heap_block(void* block, size_t size) {
    Heap* heap = g_engine_context.heap;
    // The script machine's blocks are the collector's own count, not native memory.
    struct KeepLargeCount {
        int64_t saved = t_native_bytes;
        ~KeepLargeCount() { t_native_bytes = saved; }
    };
    if (heap == &g_default_heap.heap && !Heap::kExactBlocks) {
        // The default heap, without its dispatch: new small blocks and frees straight to the pages.
        if (size == 0) {
            if (block) {
                const size_t offset = region_offset(block);
                if (offset < kRegionSize) free_small(block, offset);
                else heap->Heap::free(block);
            }
            return nullptr;
        }
        if (!block && size <= Heap::kMaxSmallBlock)
            if (void* fresh = allocate_small(class_of(size))) return fresh;
        KeepLargeCount keep_count;
        void* resized = heap->Heap::reallocate(block, size);
        if (!resized && block && size <= Heap::block_size(block)) return block;
        return resized;
    }
    if (size == 0) {
        heap->free(block);
        return nullptr;
    }
    KeepLargeCount keep_count;
    void* resized = heap->reallocate(block, size, Heap::kDefaultAlignment);
    if (!resized && block && size <= Heap::block_size(block)) return block;
    return resized;
}
// Everything but a counted free or new small block of the default heap.
[[gnu::noinline]] void* script_heap_counted(ScriptMemoryBudget* budget, void* block, size_t old_size, size_t size) {
    const size_t before = block ? old_size : 0;
    const size_t room = budget->used < budget->limit ? budget->limit - budget->used : 0;
    if (size > before && size - before > room) return nullptr;
    void* result = script_heap_block(block, size);
    if (result || size == 0) budget->used = budget->used - before + size;
    if (budget->used > budget->collect_at && budget->passed_collect_at) budget->passed_collect_at(budget);
    return result;
}
}  // namespace

void* script_heap_alloc(void* context, void* block, size_t old_size, size_t size) {
    auto* budget = static_cast<ScriptMemoryBudget*>(context);
    if (!budget) return script_heap_block(block, size);
    // The two calls the script machine makes most, a free of a pooled block and a new small
    // block that stays under collect_at, go straight to the pages; the rest takes the general
    // path.
    if (!Heap::kExactBlocks && g_engine_context.heap == &g_default_heap.heap) {
        if (size == 0) {
            // A free of no block (the script machine frees empty vectors so) does nothing.
            if (!block) return nullptr;
            const size_t offset = region_offset(block);
            if (offset < kRegionSize) {
                budget->used -= old_size;
                free_small(block, offset);
                return nullptr;
            }
        } else if (!block && size <= Heap::kMaxSmallBlock && budget->used < budget->collect_at &&
                   size <= budget->collect_at - budget->used) {
            // A thread whose heap is set up takes the block from its pages in line.
            ThreadHeap* heap = t_state == kThreadActive ? t_heap : nullptr;
            if (void* fresh = heap ? allocate_small_from(heap, class_of(size)) : allocate_small(class_of(size))) {
                budget->used += size;
                return fresh;
            }
        }
    }
    return script_heap_counted(budget, block, old_size, size);
}

bool add_named_heap(Heap* heap) {
    EngineContext& context = engine_context();
    if (!heap || !heap->name() || context.named_heap_count >= EngineContext::kMaxNamedHeaps) return false;
    context.named_heaps[context.named_heap_count++] = heap;
    return true;
}

bool remove_named_heap(Heap* heap) {
    EngineContext& context = engine_context();
    for (int i = 0; i < context.named_heap_count; ++i) {
        if (context.named_heaps[i] != heap) continue;
        for (int j = i + 1; j < context.named_heap_count; ++j) context.named_heaps[j - 1] = context.named_heaps[j];
        context.named_heaps[--context.named_heap_count] = nullptr;
        return true;
    }
    return false;
}

Heap& heap_named(const char* name) {
    EngineContext& context = engine_context();
    if (name) {
        for (int i = 0; i < context.named_heap_count; ++i) {
            Heap* heap = context.named_heaps[i];
            const char* heap_name = heap->name();
            if (heap_name == name || (heap_name && std::strcmp(heap_name, name) == 0)) return *heap;
        }
    }
    return *context.heap;
}

// ---- Native blocks of the global operator new -------------------------------------------------

#if !defined(ENGINE_SANITIZER_BUILD)
// The global operator new and delete, every form, replaced for the process so that the large
// blocks they hand out count in thread_native_bytes (std containers, strings, smart pointers and
// plain new included). The blocks come from the C library as before. A large one is counted by the
// C library's usable size at both ends, since a delete without a size learns it only so; a block
// of at most kSurelySmall bytes asked for is never large, so new and a sized delete of one do
// nothing more than the C library's call.
namespace {

constexpr size_t kSurelySmall = Heap::kMaxSmallBlock / 2;

[[gnu::noinline]] void count_new_large(void* block) { t_native_bytes += counted_bytes(malloc_usable_size(block)); }
[[gnu::noinline]] void count_delete(void* block) { t_native_bytes -= counted_bytes(malloc_usable_size(block)); }

void* new_block(size_t size) {
    for (;;) {
        if (void* block = std::malloc(size ? size : 1)) [[likely]] {
            if (size > kSurelySmall) [[unlikely]]
                count_new_large(block);
            return block;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* new_aligned_block(size_t size, std::align_val_t alignment) {
    const size_t align = static_cast<size_t>(alignment) < sizeof(void*) ? sizeof(void*) : static_cast<size_t>(alignment);
    for (;;) {
        void* block = nullptr;
        const int failed = posix_memalign(&block, align, size ? size : 1);
        if (!failed) [[likely]] {
            count_new_large(block);  // a large alignment may leave a small request a large block
            return block;
        }
        std::new_handler handler = failed == ENOMEM ? std::get_new_handler() : nullptr;
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

template <typename F>
void* without_throwing(F make) noexcept {
    try {
        return make();
    } catch (...) {
        return nullptr;
    }
}

inline void delete_block(void* block) noexcept {
    if (!block) return;
    count_delete(block);
    std::free(block);
}

inline void delete_sized_block(void* block, size_t size) noexcept {
    if (size > kSurelySmall && block) [[unlikely]]
        count_delete(block);
    std::free(block);
}

}  // namespace

void* operator new(size_t size) { return new_block(size); }
void* operator new[](size_t size) { return new_block(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return without_throwing([size] { return new_block(size); });
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return without_throwing([size] { return new_block(size); });
}
void* operator new(size_t size, std::align_val_t alignment) { return new_aligned_block(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return new_aligned_block(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return without_throwing([size, alignment] { return new_aligned_block(size, alignment); });
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return without_throwing([size, alignment] { return new_aligned_block(size, alignment); });
}

void operator delete(void* block) noexcept { delete_block(block); }
void operator delete[](void* block) noexcept { delete_block(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { delete_block(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { delete_block(block); }
void operator delete(void* block, size_t size) noexcept { delete_sized_block(block, size); }
void operator delete[](void* block, size_t size) noexcept { delete_sized_block(block, size); }
void operator delete(void* block, std::align_val_t) noexcept { delete_block(block); }
void operator delete[](void* block, std::align_val_t) noexcept { delete_block(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { delete_block(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { delete_block(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { delete_block(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { delete_block(block); }

// The C library's allocator, in the forms the engine and the libraries it calls reach (the C
// library's own calls among them), replaced for the process by its own functions called inside a
// HoldOff: its arenas have locks, and a thread held inside would keep one for good. So the stop
// watchdog holds the frame loop's thread outside them (thread_hold.h), and its take-over allocates
// and frees, and the workers its saves wait for do, without waiting on the held thread.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
    HoldOff off;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    HoldOff off;
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    HoldOff off;
    return __libc_realloc(block, size);
}
void free(void* block) {
    HoldOff off;
    __libc_free(block);
}
void* memalign(size_t alignment, size_t size) {
    HoldOff off;
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}
}

#else
// Under the checkers the global operator new stays the checker's own. A replacement here would
// never be reached: the modules are shared libraries, and the checker's operators come first in
// symbol lookup (the address checker's in the program itself, the thread checker's in its
// runtime library, loaded first); one linked into each program would take the place of the
// checker's and with it its checks of new against free and of delete sizes. The runtime's
// allocator hooks see every block of the C library instead (operator new's and plain malloc's),
// here counted as large blocks by the size asked for; the heap's own C library calls are taken
// out of this count (UncountedLibraryCall).
namespace {

void count_library_block(const volatile void*, size_t size) { t_native_bytes += counted_bytes(size); }
void count_library_free(const volatile void* block) {
    // A block the checker does not hold as live (a double or wild free) is its to report.
    if (block && __sanitizer_get_ownership(block)) t_native_bytes -= counted_bytes(__sanitizer_get_allocated_size(block));
}

[[maybe_unused]] const int g_library_hooks =
    __sanitizer_install_malloc_and_free_hooks(&count_library_block, &count_library_free);

}  // namespace
#endif
