#pragma once
// The 128-bit set: tag n is bit n. The first word holds bits 0 to 63, the second bits 64 to 127,
// in that order in memory. Masks are embedded in packed records, so every access to a mask in a
// record goes through an unaligned load or store.
#include <cstdint>
#include <cstring>

struct Mask128 {
    uint64_t words[2];

    static Mask128 load(const void* p) {
        Mask128 m;
        std::memcpy(&m, p, sizeof m);
        return m;
    }
    void store(void* p) const { std::memcpy(p, this, sizeof *this); }
    bool empty() const { return (words[0] | words[1]) == 0; }
    Mask128 operator|(const Mask128& o) const { return {{words[0] | o.words[0], words[1] | o.words[1]}}; }
    Mask128 operator&(const Mask128& o) const { return {{words[0] & o.words[0], words[1] & o.words[1]}}; }
    Mask128 operator~() const { return {{~words[0], ~words[1]}}; }
    bool operator==(const Mask128& o) const { return words[0] == o.words[0] && words[1] == o.words[1]; }

    // Bit n of the mask at `mask` (any alignment); false for n of 128 or more.
    static bool test_bit(const void* mask, uint32_t n);
    bool test_bit(uint32_t n) const { return test_bit(this, n); }
    // The mask of bit n alone; empty for n of 128 or more.
    static Mask128 bit(uint32_t n);
};
static_assert(sizeof(Mask128) == 16);

// Writes source shifted left by n into destination (a different location, which may be
// uninitialised) and returns destination. Bits past 127 are lost; n of 128 or more gives the
// empty set.
Mask128* bits128_shift_left(const Mask128* source, Mask128* destination, uint32_t n);
