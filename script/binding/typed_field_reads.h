#pragma once
// Reading one scalar field of a stored record by name: the field is found in its record layout,
// its width is the byte size of its type's layout, and the value is read from the buffer at the
// record's base offset in the stored byte order. A value that would pass the end of the buffer
// reads as 0; a field the layout lacks gives the caller's default.
//
// The layouts live in the record database; the lookups reach it only through the layout's
// `find_field` and the database's `layout_at` and `native_order`, so this core needs none of
// its code linked in.
#include <cstdint>

#include "records/record_database.h"

// Reads `width` bytes (1, 2, 4 or 8) of the field at base + field offset into out, zero-extended,
// byte-swapped unless native_order is 1; the width, or 0 (out untouched) for any other width.
uint32_t read_field_bytes(uint32_t width, const RecordField& field, const RecordBlob& buffer, uint32_t base,
                          uint64_t* out, uint8_t native_order);
uint32_t read_field_u64(const RecordField& field, const RecordBlob& buffer, uint32_t base, uint64_t* out,
                        uint8_t native_order);

// The field `key` of the record at `base`: the bytes read, or 0 when the layout lacks the field
// (out = *fallback when one is given) or its width is not a scalar width (out untouched).
template <typename Layout, typename Database>
uint32_t read_record_field_of(const Layout& layout, const Database& db, const RecordBlob& buffer, uint32_t base,
                              uint64_t* out, const NameArg& key, const uint64_t* fallback) {
    const RecordField* field = layout.find_field(key);
    if (!field) {
        if (fallback) *out = *fallback;
        return 0;
    }
    // A stored field whose type names no layout has no width to read.
    const auto* type = db.layout_at(field->layout);
    if (!type) return 0;
    return read_field_bytes(type->size, *field, buffer, base, out, db.native_order);
}

inline uint32_t read_record_field(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& buffer,
                                  uint32_t base, uint64_t* out, const NameArg& key, const uint64_t* fallback) {
    return read_record_field_of(layout, db, buffer, base, out, key, fallback);
}
