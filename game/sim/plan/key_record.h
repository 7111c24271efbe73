#pragma once
// The 864-byte keyed record of the planning kernels: a key, a stamped state header, a 16-byte
// pair and an extra node time (-1 = none) that the move plans read.
#include <cstddef>
#include <cstdint>

#include "game/sim/plan/value_pair16.h"

struct alignas(16) Component864 {
    int64_t key;
    uint8_t reserved[8];
    uint8_t stamped[816];  // the stamped state header (magic word first) and its state
    ValuePair16 pair;
    int64_t extra_time;
    uint8_t reserved_b[8];

    // key 0, the stamped header built, extra_time 0; the rest is left.
    static Component864* init(Component864* c);
};
static_assert(sizeof(Component864) == 864 && offsetof(Component864, stamped) == 16 && offsetof(Component864, pair) == 832 &&
              offsetof(Component864, extra_time) == 848);

struct LuaBoundClass;
extern LuaBoundClass g_component864_class;
