#pragma once
// A value with a presence flag, as records and argument lists carry it (one flag byte after the
// value, so layouts that hold one stay fixed).
#include <cstdint>

template <typename T>
struct Optional {
    T value;
    uint8_t present;
};
