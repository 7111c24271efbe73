#pragma once
// Row schemas of the online layer's schema collection: named lists of fields with a byte offset
// and a kind (0 unsigned 8-bit, 1 16-bit, 2 32-bit, 3 and 4 64-bit).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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
