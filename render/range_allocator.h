#pragma once
// The render system's shared range allocator: byte ranges of one space handed to models. Ranges
// are kept as addresses from kBase; free ranges sit in a list sorted by start and are taken first
// fit, used ones in a list of their own. A returned range merges with the free ranges it touches.
#include <cstdint>

struct RangeNode {
    uint32_t start;  // from kBase
    uint32_t size;
    uint32_t in_use;
    RangeNode* next;
};

class RangeAllocator {
public:
    static constexpr uint32_t kBase = 0xa5500000u;
    // The largest space whose addresses still fit 32 bits above the base.
    static constexpr uint32_t kMaxCapacity = 0xFFFFFFFFu - kBase;

    // One free range of `capacity` bytes (clamped to kMaxCapacity).
    explicit RangeAllocator(uint32_t capacity);
    ~RangeAllocator();
    RangeAllocator(const RangeAllocator&) = delete;
    RangeAllocator& operator=(const RangeAllocator&) = delete;

    // The offset of size bytes from the first free range that holds them; false when none does
    // (or size is 0).
    bool allocate(uint32_t size, uint32_t* offset);
    // Gives back the used range that holds `offset`, counting `size` bytes off the used total. A
    // range no used node holds ends the program: it means the caller's bookkeeping is corrupt.
    void release(uint32_t offset, uint32_t size);

    uint32_t used_bytes() const { return used_bytes_; }
    const RangeNode* free_list() const { return free_; }
    const RangeNode* used_list() const { return used_; }

private:
    uint32_t used_bytes_ = 0;
    RangeNode* free_ = nullptr;
    RangeNode* used_ = nullptr;
};
