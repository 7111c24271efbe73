#pragma once
// Bit operations on 32-bit flag words. The bit number wraps modulo 32, so bit 33 is bit 1.
#include <cstdint>

struct Bits32 {
    static bool test(uint32_t word, uint32_t n) { return ((word >> (n & 31u)) & 1u) != 0; }
    static void set(uint32_t* word, uint32_t n) { *word |= 1u << (n & 31u); }
};
