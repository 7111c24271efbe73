/*
 * Constructs entries of a given kind in storage the caller provides and keeps one counted
 * reference in each name field: the constructor takes them on the pool's empty string, the setters
 * swap them, and the destructor gives them back.
 */
#include "game/data/defs/named_entry.h"

#include <new>

NamedEntry::NamedEntry(uint8_t entry_kind)
    : long_name(name_add_ref(StringPool::instance().empty())),
      short_name(name_add_ref(StringPool::instance().empty())),
      kind(entry_kind) {}

NamedEntry::~NamedEntry() {
    name_release_and_clear(short_name);
    name_release_and_clear(long_name);
}

void NamedEntry::set_long_name(NameHandle* name) {
    if (long_name != name) name_assign(long_name, name);
}

void NamedEntry::set_short_name(NameHandle* name) {
    if (short_name != name) name_assign(short_name, name);
}

NamedEntry* construct_named_entry(void* slot, uint8_t entry_kind) {
    if (entry_kind_has_extras(entry_kind)) return new (slot) NamedEntryEx(entry_kind);
    return new (slot) NamedEntry(entry_kind);
}
