#pragma once
// A 256-bit set of four 64-bit words: bit b is bit (b mod 64) of word (b / 64).
#include <cstdint>

#include "script/binding/lua_class.h"

struct Bitset256 {
    uint64_t words[4] = {0, 0, 0, 0};
    bool test(int32_t bit) const { return bit >= 0 && bit < 256 && ((words[bit >> 6] >> (bit & 63)) & 1u) != 0; }
    void set(int32_t bit) {
        if (bit >= 0 && bit < 256) words[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
    // True when every bit of this set is in `other`.
    bool subset_of(const Bitset256& other) const {
        for (int k = 0; k < 4; ++k)
            if ((words[k] & other.words[k]) != words[k]) return false;
        return true;
    }
    int32_t count() const {
        int32_t n = 0;
        for (uint64_t w : words) n += __builtin_popcountll(w);
        return n;
    }
};
static_assert(sizeof(Bitset256) == 32);

extern LuaBoundClass g_bitset256_class;
