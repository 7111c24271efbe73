#pragma once
// Blocks of 4 KiB compared with zeros. A freshly mapped buffer reads as 0 without being given
// memory; code that copies or clears large, mostly empty buffers passes over the blocks that are
// 0 already, so their pages stay untouched.
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t kZeroBlockBytes = 4096;

// Whether the kZeroBlockBytes bytes at `bytes` are all 0 (the C library's wide compare).
inline bool zero_block(const uint8_t* bytes) {
    static const uint8_t kZeros[kZeroBlockBytes] = {};
    return std::memcmp(bytes, kZeros, kZeroBlockBytes) == 0;
}
