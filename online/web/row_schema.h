#pragma once
// Row schemas of the online layer's schema collection: named lists of fields with a byte offset
// and a kind (0 unsigned 8-bit, 1 16-bit, 2 32-bit, 3 and 4 64-bit). The record queue knows them
// as record schemas, with two options it passes on and the board variant.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/binding/fatal_error.h"

constexpr int32_t kRowFieldKinds = 5;
constexpr uint32_t kRowFieldWidths[kRowFieldKinds] = {1, 2, 4, 8, 8};

struct RowSchemaField {
    std::string name;
    uint32_t offset;
    int32_t kind;
};

// A record's size is a 32-bit count: every field ends by this byte, so that no offset plus
// width wraps and every record size fits its count. Schemas a script gives are checked against
// it where they come in (row_field_in_bound); the sums below are taken in 64 bits all the same.
constexpr int64_t kRowRecordBound = 0x7FFFFFFF;

// Whether a field of the kind (0 to 4) at `offset` ends within a record's bound.
inline bool row_field_in_bound(int64_t offset, int32_t kind) {
    return offset >= 0 && kind >= 0 && kind < kRowFieldKinds &&
           offset + static_cast<int64_t>(kRowFieldWidths[kind]) <= kRowRecordBound;
}
// The byte after the field (its offset plus its width, in 64 bits); a kind outside 0 to 4 is fatal.
inline uint64_t row_field_end(const RowSchemaField& f) {
    if (f.kind < 0 || f.kind >= kRowFieldKinds) fatal_error("row schema: a field of unknown kind");
    return uint64_t{f.offset} + kRowFieldWidths[f.kind];
}
// Whether the field lies inside a record of `size` bytes.
inline bool row_field_within(const RowSchemaField& f, uint64_t size) { return row_field_end(f) <= size; }

struct RowSchema {
    std::string name;
    std::vector<RowSchemaField> fields;
    int32_t option_a = 0;
    int32_t option_b = 0;
    int32_t variant = 0;  // combined with the name into the board name
    // The largest offset + width over the fields (0 for none); a kind outside 0 to 4 is fatal. A
    // schema whose fields end past a record's bound has that bound as its size (its fields past
    // it are never read or written: every access checks the field against the record's size).
    uint32_t record_size() const {
        uint64_t size = 0;
        for (const RowSchemaField& f : fields) size = std::max(size, row_field_end(f));
        return static_cast<uint32_t>(std::min<uint64_t>(size, kRowRecordBound));
    }
    const RowSchemaField* find_field(const char* field) const {
        for (const RowSchemaField& f : fields)
            if (f.name == field) return &f;
        return nullptr;
    }
};

struct RowSchemaCollection {
    std::vector<RowSchema> schemas;
    const RowSchema* find(const char* name) const {
        for (const RowSchema& s : schemas)
            if (s.name == name) return &s;
        return nullptr;
    }
};

using RecordSchema = RowSchema;
using RecordSchemaField = RowSchemaField;
