#pragma once
// The saved form of the career code's script state: two engine-declared parts and a 16-bit word
// of flags, saved as one schema blob. Loading keeps a copy of the blob and reads the three
// members by name; the flag word is taken as stored, without byte swapping.
#include <cstdint>

#include "records/layouts/schema_blob.h"

// One engine-declared part: its record type (layout name and routines) and the object it fills.
struct ScriptStatePart {
    const SchemaRecordType* type = nullptr;
    void* object = nullptr;
};

struct ScriptStateBlob {
    static constexpr const char* kLayout = "ScriptState";
    static constexpr const char* kPartA = "statePartA";
    static constexpr const char* kPartB = "statePartB";
    static constexpr const char* kFlags = "gFlags";

    ByteBuffer kept;  // a copy of the last blob loaded
    ScriptStatePart part_b;
    ScriptStatePart part_a;
    uint16_t flags = 0;

    ScriptStateBlob() { kept.init(); }
    ~ScriptStateBlob() { kept.release(); }
    ScriptStateBlob(const ScriptStateBlob&) = delete;
    ScriptStateBlob& operator=(const ScriptStateBlob&) = delete;

    void set_flag(int32_t bit) { flags = static_cast<uint16_t>(flags | (1u << (bit & 15))); }
    bool test_flag(int32_t bit) const { return (flags >> (bit & 15)) & 1u; }
    bool first_nine_set() const { return (flags & 0x1FFu) == 0x1FFu; }

    // Declares the root layout and its three members once per database.
    RecordLayout* declare_schema(RecordDatabase& db) const;
    void write_schema(RecordDatabase& db, ByteBuffer& buffer, uint32_t base) const;
    // Builds the whole blob (table and record); false when the buffer could not be allocated.
    bool save(ByteBuffer& out) const;
    // Keeps a copy of the blob and reads the parts and the flags; false when it holds no state
    // record. A blob that ends before the record its table states is refused whole: the state
    // and the kept copy stay as they were.
    bool load_blob(const RecordBlob& blob);
};
