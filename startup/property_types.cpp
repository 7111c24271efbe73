/*
 * Keeps blob type handlers and property key lists in two fixed arrays, searched in order by a
 * 32-bit hash of the name. The built-in handlers are template wrappers that bind one blob type to
 * the PropertyBlob schema functions, so a caller reaches the right type through plain function
 * pointers. The first call to property_type_registry fills in the built-in entries before it
 * returns the shared registry.
 */
#include "startup/property_types.h"

#include <mutex>

#include "script/binding/hash.h"

namespace {

template <PropertyBlobType T>
RecordLayout* declare_type(RecordDatabase& db) {
    return PropertyBlob::declare_schema(T, db);
}
template <PropertyBlobType T>
void write_type(const PropertyBlob& blob, const RecordLayout&, RecordDatabase& db, ByteBuffer& buffer,
                uint32_t position) {
    PropertyBlob::write_schema(blob, T, db, buffer, position);
}
template <PropertyBlobType T>
void read_type(PropertyBlob& blob, const RecordLayout&, RecordDatabase& db, const RecordBlob& data, uint32_t position) {
    PropertyBlob::read_schema(blob, T, db, data, position);
}

template <PropertyBlobType T>
PropertyTypeHandler handler_of() {
    const char* name = PropertyBlob::type_name(T);
    return PropertyTypeHandler{hash_name32(name), 0, name, declare_type<T>, write_type<T>, read_type<T>,
                               hash_name32(name), 0};
}

PropertyTypeRegistry g_registry{};
std::once_flag g_registry_once;

}  // namespace

bool PropertyTypeRegistry::add_handler(const PropertyTypeHandler& handler) {
    if (!handler.type_name) return false;
    for (int32_t i = 0; i < handler_count; ++i) {
        // The hash alone identifies a handler; the name text is not compared. Replacing in place
        // means a pointer from an earlier find_handler sees the new handler.
        if (handlers[i].name_hash == handler.name_hash) {
            handlers[i] = handler;
            return true;
        }
    }
    // Checked after the search, so a full table of 8 still accepts a replacement and refuses only
    // a ninth distinct hash.
    if (handler_count >= kHandlerCapacity) return false;
    handlers[handler_count++] = handler;
    return true;
}

const PropertyTypeHandler* PropertyTypeRegistry::find_handler_hash(uint32_t name_hash) const {
    for (int32_t i = 0; i < handler_count; ++i)
        if (handlers[i].name_hash == name_hash) return &handlers[i];
    return nullptr;
}

const PropertyTypeHandler* PropertyTypeRegistry::find_handler(const char* type_name) const {
    return type_name ? find_handler_hash(hash_name32(type_name)) : nullptr;
}

bool PropertyTypeRegistry::add_record(const char* name, const uint64_t* keys, int32_t count) {
    // An empty list may come with null keys, but a positive count needs an array.
    if (!name || count < 0 || (count > 0 && !keys)) return false;
    const PropertyKeyRecord r{hash_name32(name), count, keys, name, 0};
    for (int32_t i = 0; i < record_count; ++i) {
        if (records[i].name_hash == r.name_hash) {
            records[i] = r;
            return true;
        }
    }
    if (record_count >= kRecordCapacity) return false;
    records[record_count++] = r;
    return true;
}

const PropertyKeyRecord* PropertyTypeRegistry::find_record(const char* name) const {
    if (!name) return nullptr;
    const uint32_t h = hash_name32(name);
    for (int32_t i = 0; i < record_count; ++i)
        if (records[i].name_hash == h) return &records[i];
    return nullptr;
}

PropertyTypeRegistry& property_type_registry() {
    // Threads that arrive during the first call wait here until the built-in entries are in place.
    std::call_once(g_registry_once, [] {
        g_registry.add_handler(handler_of<PropertyBlobType::Main>());
        g_registry.add_handler(handler_of<PropertyBlobType::More>());
        // Static because the record stores only the pointer; a local array would be gone when the
        // lambda returns.
        static const uint64_t kGraphicIdKeys[1] = {hash_name32(kEntryGraphicIdProperty)};
        g_registry.add_record(kEntryGraphicIdRecord, kGraphicIdKeys, 1);
    });
    return g_registry;
}

void property_blob_write(const PropertyBlob& blob, const PropertyTypeHandler* handler, const RecordLayout* layout,
                         RecordDatabase& db, ByteBuffer& buffer, uint32_t position) {
    // The layout is dereferenced for the call, so a null one has to stop here even though the
    // built-in writers ignore it.
    if (!handler || !layout || !handler->write) return;
    handler->write(blob, *layout, db, buffer, position);
}
