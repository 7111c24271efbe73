#pragma once
// TimeSampleRing: one heap block holding a header of fourteen 32-bit words and six parallel arrays
// of `capacity` entries (a power of two). Sample ring index i lives at entry i & mask of every
// array; the live samples run from `first` to `last` inclusive (empty when first = last + 1).
// The arrays are addressed through the stored offsets, so a ring can be copied as one block.
#include <cstddef>
#include <cstdint>

struct TimeSampleRing {
    int32_t capacity;
    int32_t mask;
    int32_t reserved_a;
    int32_t first;
    int32_t reserved_b;
    int32_t last;
    int32_t reserved_c;
    int32_t times_offset;      // 56: int64 ticks
    int32_t second_offset;     // 56 + 8 x capacity: 8-byte entries of the path simulation
    int32_t positions_offset;  // 56 + 16 x capacity: ground (x, z)
    int32_t heights_offset;    // 56 + 24 x capacity: height above the ground
    int32_t fifth_offset;      // 56 + 28 x capacity: 4-byte entries of the path simulation
    int32_t sixth_offset;      // 56 + 32 x capacity: bytes of the path simulation
    int32_t byte_size;         // 56 + 33 x capacity, raised to a multiple of 16

    static constexpr int32_t kHeaderSize = 56;
    static int32_t size_for(int32_t capacity) { return (kHeaderSize + 33 * capacity + 15) & ~15; }
    // Writes the header of a ring of the capacity into a block of size_for(capacity) bytes.
    static TimeSampleRing* init(void* block, int32_t capacity);
    // A new ring from the engine heap (16-byte aligned); the arrays are not cleared. Null when the
    // capacity is not a power of two from 1 to 2^20 or the heap refuses. Released by destroy.
    static TimeSampleRing* create(int32_t capacity);
    static void destroy(TimeSampleRing* ring);

    bool empty() const { return first > last; }
    int32_t live_count() const { return last - first + 1; }
    int64_t* times() { return reinterpret_cast<int64_t*>(bytes() + times_offset); }
    const int64_t* times() const { return reinterpret_cast<const int64_t*>(bytes() + times_offset); }
    float* positions() { return reinterpret_cast<float*>(bytes() + positions_offset); }
    const float* positions() const { return reinterpret_cast<const float*>(bytes() + positions_offset); }
    float* heights() { return reinterpret_cast<float*>(bytes() + heights_offset); }
    const float* heights() const { return reinterpret_cast<const float*>(bytes() + heights_offset); }

    int64_t time(int32_t i) const { return times()[i & mask]; }
    float height(int32_t i) const { return heights()[i & mask]; }
    float x(int32_t i) const { return positions()[2 * (i & mask)]; }
    float z(int32_t i) const { return positions()[2 * (i & mask) + 1]; }
    // Appends a sample after the last one; the oldest is dropped when the ring is full.
    void push(int64_t t, float px, float height, float pz);
    void clear() {
        first = 0;
        last = -1;
    }

    // The size check of kernels: the reference's size must be the ring's own byte size.
    static void check_size(const void* ring, int64_t reference_size);

private:
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};
static_assert(sizeof(TimeSampleRing) == 56);

// A position or a velocity of the ring: x, height, z, w.
struct RingVec4 {
    float x, y, z, w;
};

// The binary search of a time over ring indices first..last: the index of the last sample whose
// time is not after t (first when every sample is later).
int32_t ring_search(const TimeSampleRing* ring, int64_t t, int32_t first, int32_t last);
