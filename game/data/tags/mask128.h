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

    // Sets bit n; n of 128 or more (128 names no bit) changes nothing.
    static void set_bit(Mask128* mask, uint32_t n) { *mask = *mask | bit(n); }
    // Clears bit n; n of 128 or more changes nothing.
    static void clear_bit(Mask128* mask, uint32_t n) { *mask = *mask & ~bit(n); }
    // The number of set bits of both words.
    static int32_t bit_count(const Mask128& mask);
    static void copy(Mask128* dst, const Mask128& src) { *dst = src; }
    // Tests the tags T against a definition's four conditions: every bit of `required` present
    // and no bit of `excluded`, else false with score 0. An accepted mask scores a base chosen by
    // the group bits of (preferred AND T) and (penalised AND T) - the top bit of the first non-zero
    // word of each - (256 first only, 128 both, 4 second only, 8 neither), plus the count of
    // matched preferred bits minus the count of matched penalised bits.
    static bool match_score(const Mask128& tags, const Mask128& required, const Mask128& preferred,
                            const Mask128& penalised, const Mask128& excluded, int32_t* score);
};
static_assert(sizeof(Mask128) == 16);

// Writes source shifted left by n into destination (a different location, which may be
// uninitialised) and returns destination. Bits past 127 are lost; n of 128 or more gives the
// empty set.
Mask128* bits128_shift_left(const Mask128* source, Mask128* destination, uint32_t n);
