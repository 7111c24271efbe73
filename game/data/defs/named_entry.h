#pragma once
// Named definition entries: one row of the seven entry tables of the definition tables, with an
// id, a value, a long and a short name, a second id and its kind (0 to 6). Kinds 3 to 6 carry
// three extra bytes. The loader fills entries through their virtual setters.
#include <cstdint>

#include "script/binding/name_handle.h"

constexpr int32_t kEntryKindCount = 7;

class NamedEntry {
public:
    // An entry of the kind: both names empty, link id 0, id and value 0.
    explicit NamedEntry(uint8_t entry_kind = 0);
    virtual ~NamedEntry();
    NamedEntry(const NamedEntry&) = delete;
    NamedEntry& operator=(const NamedEntry&) = delete;

    virtual void set_id(uint16_t v) { id = v; }
    virtual void set_value(uint32_t v) { value = v; }
    // Unless the field holds that very handle: the old one released, a new reference stored.
    virtual void set_long_name(NameHandle* name);
    virtual void set_short_name(NameHandle* name);
    virtual void set_link_id(uint16_t v) { link_id = v; }
    virtual void set_kind(uint8_t v) { kind = v; }

    uint16_t id = 0;
    uint32_t value = 0;
    NameHandle* long_name;
    NameHandle* short_name;
    uint16_t link_id = 0;
    uint8_t kind;
};

class NamedEntryEx : public NamedEntry {
public:
    explicit NamedEntryEx(uint8_t entry_kind) : NamedEntry(entry_kind) {}
    ~NamedEntryEx() override = default;

    uint8_t extra_1 = 0;
    uint8_t extra_2 = 0;
    uint8_t extra_3 = 0;
};

// Constructs the entry of the kind in place (kinds 0 to 2 a NamedEntry, 3 to 6 a NamedEntryEx).
NamedEntry* construct_named_entry(void* slot, uint8_t entry_kind);
constexpr bool entry_kind_has_extras(int32_t entry_kind) { return entry_kind >= 3 && entry_kind <= 6; }
