#pragma once
// The slot type of the tunables record (16 slots per record): two counts, a kept word, a block of
// fields the record clears, a value and a word. The match world's kernels give the fields their
// meaning; the tunables record only sets their defaults.
#include <cstddef>
#include <cstdint>

struct alignas(16) TunableSlot {
    int32_t first;
    int32_t second;
    uint8_t kept_a[8];
    uint8_t cleared[64];
    float value;
    uint32_t word;
    uint8_t kept_b[8];
};
static_assert(sizeof(TunableSlot) == 96 && offsetof(TunableSlot, value) == 80);

extern struct LuaBoundClass g_tunable_slot_class;
