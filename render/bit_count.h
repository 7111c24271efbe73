#pragma once
// Number of set bits of a 32-bit mask, computed inline: the build targets processors without a
// population-count instruction, where std::popcount becomes a library call, and binding masks
// are counted several times for every draw.
#include <cstdint>

constexpr uint32_t bit_count32(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return (v * 0x01010101u) >> 24;
}
static_assert(bit_count32(0) == 0 && bit_count32(1) == 1 && bit_count32(0x80000001u) == 2 &&
              bit_count32(0xFFFFFFFFu) == 32 && bit_count32(0x3FFFu) == 14 && bit_count32(0xF0F0u) == 8);
