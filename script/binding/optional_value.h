#pragma once
// A value with a presence flag, as records and argument lists carry it (one flag byte after the
// value, so layouts that hold one stay fixed).
#include <cstdint>

template <typename T>
struct Optional {
    T value;
    uint8_t present;
};

using OptionalByte = Optional<uint8_t>;
using OptionalBool = Optional<uint8_t>;
using OptionalUint16 = Optional<uint16_t>;
using OptionalInt32 = Optional<int32_t>;
