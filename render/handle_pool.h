#pragma once
// The pools behind the 16-bit resource handles. A handle is the pool index + 1; 0 means none.
// HandlePool keeps a free list (released indices are reused last in, first out) and an in-use
// list (newest first); its entries are stored by the owner. PointerHandleTable hands out handles
// for heap records kept in a pointer array.
#include <cstdint>
#include <mutex>

#include "script/binding/dyn_array.h"

struct HandlePool {
    static constexpr uint32_t kNoLink = 0xFFFF;

    uint32_t capacity;
    int32_t free_head;
    int32_t* free_links;    // free entry: distance to the next free entry - 1 (-1 end); in use: -1
    int32_t in_use_head;
    uint32_t* in_use_links; // low 16 bits previous, high 16 bits next (0xFFFF none)
    void* entries;          // capacity x entry size, allocated by the owner
    std::recursive_mutex* mutex;
    // 1 per entry in use: a link of -1 marks both an entry in use and the last free entry.
    uint8_t* live;

    // Indices 0, 1, 2 ... are handed out in order from a fresh pool. False when out of memory.
    bool init(uint32_t capacity);
    void free_storage();
    // Index of a free entry, or -1 when the pool is exhausted.
    int32_t allocate();
    void release(int32_t index);
    bool in_use(int32_t index) const { return index >= 0 && static_cast<uint32_t>(index) < capacity && live[index]; }
    // Next live index after `index` in the in-use list (newest first), -1 at the end.
    int32_t next_in_use(int32_t index) const;
};

struct PointerHandleTable {
    uint32_t capacity;
    int32_t free_head;
    int32_t* free_links;
    int32_t in_use_head;      // not used; kept for the shared layout
    uint32_t* in_use_links;   // not used
    DynArray8 pointers;
    std::recursive_mutex* mutex;
    uint8_t* live;  // as in HandlePool

    bool init(uint32_t capacity);
    void free_storage();
    // Handle (index + 1), or 0 when every slot is taken.
    uint16_t allocate();
    void release(uint16_t handle);
    void*& slot(uint16_t handle) const { return pointers.as<void*>(handle - 1); }
    bool valid(uint16_t handle) const {
        return handle != 0 && handle <= capacity && static_cast<int32_t>(handle) <= pointers.count &&
               live[handle - 1];
    }
};
