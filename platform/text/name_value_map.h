#pragma once
// Small records of the data layer: a map from names to counted 8-byte values (also filled from
// packed string tables), a named record of three members and a one-value holder.
#include <cstddef>
#include <cstdint>

#include "script/binding/int_hash_map.h"
#include "script/binding/name_handle.h"

struct NameValueEntry {
    int32_t key;  // signed FNV-1a of the name's characters
    uint8_t count;
    uint64_t value;
    NameHandle* name;
    uint64_t reserved;
};
static_assert(sizeof(NameValueEntry) == 32 && offsetof(NameValueEntry, value) == 8 && offsetof(NameValueEntry, name) == 16);

struct NameValueMap {
    HeapIntHashMap map;

    void init() { map.init(-1, -1, sizeof(NameValueEntry)); }
    void destroy();
    // The name's count goes up by one (wrapping) and its value is replaced; a new name counts 1.
    // False when a new name's room (the name itself, or the map's larger block) cannot be had:
    // the map is then as it was.
    bool add(const char* text, uint64_t value);
    // Entries of a packed string table whose keys are absent enter with count 0, value all ones.
    const void* add_from_string_table(const void* table);
    const NameValueEntry* find(int32_t key) const;
    int32_t count() const { return map.count(); }
    const NameValueEntry* entry_at(int32_t slot) const {
        return map.is_live(slot) ? reinterpret_cast<const NameValueEntry*>(map.slot(slot)) : nullptr;
    }
};

struct NamedValueRecord {
    int32_t small;
    uint64_t value;
    NameHandle* name;

    void construct(int32_t small_value, uint64_t v, NameHandle* n) {
        small = small_value;
        value = v;
        name = name_add_ref(n);
    }
    void destruct() { name_release_and_clear(name); }
};

struct Value8Box {
    static constexpr uint64_t kDefault = 0xc000000000000000ull;
    uint64_t value = kDefault;
};
