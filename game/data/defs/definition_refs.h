#pragma once
// Small script types beside the definition tables: the selection mode, an optional reference to
// a named entry, and a reference record naming an entry by id and name with two mode bytes.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"

class NamedEntry;

constexpr int32_t kSelectionModeCount = 5;

struct OptionalRef {
    NamedEntry* target;
    uint8_t present;
    uint8_t pad[7];
};
static_assert(sizeof(OptionalRef) == 16 && offsetof(OptionalRef, present) == 8);

struct EntryRef {
    uint16_t id;
    NameHandle* name;
    uint8_t mode_a;  // TemplateKeyA
    uint8_t mode_b;  // TemplateLevelA

    void init() {
        id = 0;
        name = name_add_ref(StringPool::instance().empty());
        mode_a = mode_b = 0;
    }
    void release() { name_release_and_clear(name); }
};
