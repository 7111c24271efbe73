#pragma once
// Name-related module globals built at start-up:
//   NameHashConstant  a 32-bit hash of a fixed text in one of three FNV-1a variants
//   EmptyNameMap      an empty NameHashMap (16-byte entries, doubling growth) whose empty key is
//                     a copy of g_empty_name (null-safe); it holds no storage until first use
//   EmptyNameGlobal   a NameHandle holding the pool's empty name
#include <cstdint>

#include "script/binding/hash.h"
#include "script/binding/name_handle.h"
#include "script/binding/name_hash_map.h"

enum class NameHashVariant : uint8_t {
    kFolded,    // hash_name_lower32: A-Z folded, bytes sign-extended
    kAsWritten, // hash_name32: bytes sign-extended
    kBytes,     // hash_bytes32: textbook FNV-1a over unsigned bytes
};

constexpr uint32_t name_hash_of(NameHashVariant variant, const char* text) {
    switch (variant) {
    case NameHashVariant::kFolded:
        return hash_name_lower32(text, kFnv32Basis);
    case NameHashVariant::kAsWritten:
        return hash_name32(text);
    case NameHashVariant::kBytes: {
        uint32_t h = kFnv32Basis;
        for (; *text; ++text) h = (h ^ static_cast<unsigned char>(*text)) * kFnv32Prime;
        return h;
    }
    }
    return kFnv32Basis;
}

// Computed once when its initialiser runs; a text reached through a pointer variable is read then.
struct NameHashConstant {
    uint32_t value;
    constexpr NameHashConstant(NameHashVariant variant, const char* text) : value(name_hash_of(variant, text)) {}
    constexpr operator uint32_t() const { return value; }
};

struct EmptyNameMap : NameHashMap {
    EmptyNameMap();
    // Keys released and storage freed, then the empty key's reference. Values that own something
    // are destroyed by the owning module first (for name values, clear_name_values).
    ~EmptyNameMap();
    EmptyNameMap(const EmptyNameMap&) = delete;
    EmptyNameMap& operator=(const EmptyNameMap&) = delete;
};

struct EmptyNameGlobal {
    NameHandle* name;
    EmptyNameGlobal() : name(name_add_ref(StringPool::instance().empty())) {}
    ~EmptyNameGlobal() { name_release_and_clear(name); }
    EmptyNameGlobal(const EmptyNameGlobal&) = delete;
    EmptyNameGlobal& operator=(const EmptyNameGlobal&) = delete;
};
