#pragma once
// Test-side tools: a byte assembler for stored tables and records in either byte order, and a
// hash written here independently of the engine's.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "records/record_database.h"

namespace records_test {

// Signed-byte FNV-1a, written out again so that the tests do not trust the code under test.
inline uint32_t fnv(const std::string& s) {
    uint32_t x = 2166136261u;
    for (unsigned char c : s) {
        uint32_t b = c;
        if (c & 0x80) b |= 0xFFFFFF00u;
        x ^= b;
        x *= 16777619u;
    }
    return x;
}

// Assembles bytes in a chosen byte order.
struct Bytes {
    bool big = false;
    std::vector<uint8_t> data;

    Bytes& u8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) {
        if (big) return u8(uint8_t(v >> 8)).u8(uint8_t(v));
        return u8(uint8_t(v)).u8(uint8_t(v >> 8));
    }
    Bytes& u32(uint32_t v) {
        if (big) return u16(uint16_t(v >> 16)).u16(uint16_t(v));
        return u16(uint16_t(v)).u16(uint16_t(v >> 16));
    }
    Bytes& u64(uint64_t v) {
        if (big) return u32(uint32_t(v >> 32)).u32(uint32_t(v));
        return u32(uint32_t(v)).u32(uint32_t(v >> 32));
    }
    Bytes& text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros(size_t n) {
        data.insert(data.end(), n, 0);
        return *this;
    }
    size_t size() const { return data.size(); }
    RecordBlob blob() const { return {data.data(), static_cast<uint32_t>(data.size())}; }
};

// One stored field and layout, for assembling tables by hand.
struct StoredField {
    std::string name;
    uint32_t offset;
    uint16_t layout;
    uint16_t count;
};
struct StoredLayout {
    std::string name;
    uint32_t size;
    std::vector<StoredField> fields;
};

// A layout table: header, name entries (layout i under index i), records, optional names.
inline void put_table(Bytes& b, const std::vector<StoredLayout>& layouts, bool names = false, uint8_t version = 1) {
    b.u32(0x1234EDBC).u8(version).u8(names ? 1 : 0).u16(static_cast<uint16_t>(layouts.size()));
    for (size_t i = 0; i < layouts.size(); ++i) b.u32(fnv(layouts[i].name)).u16(static_cast<uint16_t>(i));
    for (const StoredLayout& l : layouts) {
        b.u16(static_cast<uint16_t>(l.fields.size())).u32(l.size);
        for (const StoredField& f : l.fields) b.u32(fnv(f.name)).u32(f.offset).u16(f.layout).u16(f.count);
    }
    if (names) {
        for (size_t i = 0; i < layouts.size(); ++i) {
            b.u16(static_cast<uint16_t>(i)).u32(static_cast<uint32_t>(layouts[i].name.size())).text(layouts[i].name);
        }
    }
}

constexpr uint16_t kBool = 65000, kU8 = 65003, kS16 = 65004, kU16 = 65005, kS32 = 65006, kU32 = 65007, kS64 = 65008,
                   kRaw = 0xFFFF;

// A database that is initialised and destroyed with the test.
struct ScopedDatabase {
    RecordDatabase db;
    ScopedDatabase() { db.init(); }
    ~ScopedDatabase() { db.destroy(); }
    RecordDatabase* operator->() { return &db; }
};

}  // namespace records_test
