#pragma once
// PackedKey64: a 64-bit word of bit fields that identifies an owner or a source record; 0 = none.
// Bound to scripts as an 8-byte value class (g_packed_key64_class, registered in
// script/binding/packed_key_script.cpp beside the member kinds that use it).
#include <cstdint>

struct PackedKey64 {
    uint64_t bits;
};
static_assert(sizeof(PackedKey64) == 8);
