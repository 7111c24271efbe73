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

struct RowSchema {
    std::string name;
    std::vector<RowSchemaField> fields;
    int32_t option_a = 0;
    int32_t option_b = 0;
    int32_t variant = 0;  // combined with the name into the board name
    // The largest offset + width over the fields (0 for none); a kind outside 0 to 4 is fatal.
    uint32_t record_size() const {
        uint32_t size = 0;
        for (const RowSchemaField& f : fields) {
            if (f.kind < 0 || f.kind >= kRowFieldKinds) fatal_error("row schema: a field of unknown kind");
            size = std::max(size, f.offset + kRowFieldWidths[f.kind]);
        }
        return size;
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
