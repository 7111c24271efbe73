#pragma once
// The engine's name hashes: 32-bit FNV-1a over a name's bytes in three fixed variants, and the
// 64-bit lower-case FNV-1a of named data blobs.
#include <cstddef>
#include <cstdint>

constexpr uint32_t kFnv32Basis = 0x811C9DC5u;
constexpr uint32_t kFnv32Prime = 16777619u;
constexpr uint64_t kFnv64Basis = 0xCBF29CE484222325ull;
constexpr uint64_t kFnv64Prime = 0x100000001B3ull;

constexpr uint32_t fold_ascii_upper(uint32_t c) { return (c >= 0x41 && c <= 0x5A) ? c + 32 : c; }

// Bytes taken signed: each byte is sign-extended to 32 bits before the XOR (member and field names).
constexpr uint32_t hash_name32(const char* text, size_t length, uint32_t x = kFnv32Basis) {
    for (size_t i = 0; i < length; ++i) {
        x ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
        x *= kFnv32Prime;
    }
    return x;
}

constexpr uint32_t hash_name32(const char* text) {
    uint32_t x = kFnv32Basis;
    for (; *text; ++text) {
        x ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
        x *= kFnv32Prime;
    }
    return x;
}

// Continues a signed FNV-1a over a zero-terminated text with A-Z folded to a-z first.
constexpr uint32_t hash_name_lower32(const char* text, uint32_t x = kFnv32Basis) {
    for (; *text; ++text) {
        uint32_t c = fold_ascii_upper(static_cast<unsigned char>(*text));
        x ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(static_cast<char>(c))));
        x *= kFnv32Prime;
    }
    return x;
}

// Textbook FNV-1a over unsigned bytes.
constexpr uint32_t hash_bytes32(const void* data, size_t length, uint32_t x = kFnv32Basis) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i) {
        x ^= p[i];
        x *= kFnv32Prime;
    }
    return x;
}

// 64-bit FNV-1a over the ASCII-lowercased name, bytes sign-extended (named data blobs).
constexpr uint64_t hash_name_lower64(const char* text, size_t length) {
    uint64_t x = kFnv64Basis;
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = fold_ascii_upper(static_cast<unsigned char>(text[i]));
        x ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(static_cast<char>(c))));
        x *= kFnv64Prime;
    }
    return x;
}
