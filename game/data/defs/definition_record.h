#pragma once
// A definition value as the keyed text items read it: a content flag (byte 0), an index into the
// keyed name table (byte 1) and a zero-terminated name from byte 4.
#include <cstddef>
#include <cstdint>

struct DefinitionRecord {
    static constexpr int32_t kNameBytes = 28;
    uint8_t content = 0;
    uint8_t table_index = 0;
    uint8_t pad[2] = {};
    char name[kNameBytes] = {};
};
static_assert(sizeof(DefinitionRecord) == 32 && offsetof(DefinitionRecord, name) == 4);

extern struct LuaBoundClass g_definition_record_class;
