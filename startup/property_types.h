#pragma once
// The registry of property blob types: a handler per blob type (how a blob of that type declares,
// writes and reads its saved form), found by the hash of the type's name, and named records that
// list property keys (which properties of a blob hold, for instance, graphic ids).
#include <cstddef>
#include <cstdint>

#include "startup/entry_blocks.h"

struct PropertyTypeHandler {
    uint32_t name_hash;  // FNV-1a of the blob type's name
    uint32_t pad;
    const char* type_name;
    RecordLayout* (*declare)(RecordDatabase& db);
    void (*write)(const PropertyBlob& blob, const RecordLayout& layout, RecordDatabase& db, ByteBuffer& buffer,
                  uint32_t position);
    void (*read)(PropertyBlob& blob, const RecordLayout& layout, RecordDatabase& db, const RecordBlob& data,
                 uint32_t position);
    uint64_t type_word;  // the type word a blob of this type carries
    uintptr_t reserved;
};
static_assert(sizeof(PropertyTypeHandler) == 56);

struct PropertyKeyRecord {
    uint32_t name_hash;
    int32_t count;
    const uint64_t* keys;  // `count` 8-byte property keys, owned by whoever registered them
    const char* name;
    uintptr_t reserved;
};
static_assert(sizeof(PropertyKeyRecord) == 32);

struct PropertyTypeRegistry {
    static constexpr int32_t kHandlerCapacity = 8;
    static constexpr int32_t kRecordCapacity = 32;

    PropertyTypeHandler handlers[kHandlerCapacity];
    int32_t handler_count;
    PropertyKeyRecord records[kRecordCapacity];
    int32_t record_count;

    // A handler under its type name (a later one of the same name replaces it); false when full
    // or nameless.
    bool add_handler(const PropertyTypeHandler& handler);
    // Null when no handler has the name.
    const PropertyTypeHandler* find_handler(const char* type_name) const;
    const PropertyTypeHandler* find_handler_hash(uint32_t name_hash) const;
    // A named list of property keys (replacing one of the same name); false when full, nameless
    // or given a negative count.
    bool add_record(const char* name, const uint64_t* keys, int32_t count);
    // Null when there is no record of that name.
    const PropertyKeyRecord* find_record(const char* name) const;
};

// The key record that lists which properties of an entry's main blob hold graphic ids; the
// registry starts with one key, that of the property named kEntryGraphicIdProperty.
constexpr const char* kEntryGraphicIdRecord = "entry_graphic_ids";
constexpr const char* kEntryGraphicIdProperty = "graphic_id";

// The process's registry, with the handlers of the two entry blob types and the entry graphic-id
// key record registered on first use.
PropertyTypeRegistry& property_type_registry();

// Writes a blob through its type's handler at `position` with the handler's layout `layout`;
// nothing when the handler or the layout is missing (the zeroed buffer keeps its zeros).
void property_blob_write(const PropertyBlob& blob, const PropertyTypeHandler* handler, const RecordLayout* layout,
                         RecordDatabase& db, ByteBuffer& buffer, uint32_t position);
