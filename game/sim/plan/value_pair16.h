#pragma once
// Two 8-byte values, as scripts read them from lists of the match simulation.
#include <cstddef>
#include <cstdint>

struct alignas(8) ValuePair16 {
    int64_t first;
    int64_t second;
};
static_assert(sizeof(ValuePair16) == 16 && offsetof(ValuePair16, second) == 8);

// A fixed list of eight pairs: count, capacity, a reserved word, the entries.
struct alignas(16) ValuePair16List8 {
    int32_t count;
    int32_t capacity;
    int64_t reserved;
    ValuePair16 items[8];

    // Capacity 8 and eight entries reading -1 in both members.
    void construct();
};
static_assert(sizeof(ValuePair16List8) == 144 && offsetof(ValuePair16List8, items) == 16);

struct LuaBoundClass;
extern LuaBoundClass g_value_pair16_class;
extern LuaBoundClass g_value_pair16_list8_class;
