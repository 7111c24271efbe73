#pragma once
// Reads a value of type T at a byte offset of a record, for tests that pin fixed layouts.
#include <cstddef>
#include <cstdint>
#include <cstring>

template <class T>
T read_at(const void* p, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, sizeof v);
    return v;
}
