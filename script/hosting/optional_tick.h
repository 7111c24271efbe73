#pragma once
#include <cstdint>

// A tick count followed directly by its present byte (0 = absent).
struct OptionalTick {
    int64_t value;
    uint8_t present;
};
