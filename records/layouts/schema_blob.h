#pragma once
// Schema blobs: the saved form of one record, its layout table followed by the record's bytes.
// A record type supplies its root layout name and three routines over a SchemaContext; the save
// and load here follow the one order every record type shares.
#include <cstdint>

#include "records/layouts/record_fields.h"

// A persisted record type. `declare` adds every member to ctx.layout (only run for a layout that
// is new in the database); `write` stores the members of ctx.object at ctx.base of ctx.buffer;
// `read` fills ctx.object from ctx.blob through the stored layouts (ctx.layout is null when the
// blob has no root layout: the type keeps or resets its object). `appended` gives the length of
// data the type copies after the reserved root record itself, and `write_appended` copies it.
struct SchemaRecordType {
    const char* root_name;
    void (*declare)(SchemaContext& ctx);
    void (*write)(SchemaContext& ctx);
    void (*read)(SchemaContext& ctx);
    uint32_t (*appended)(const void* object) = nullptr;
    void (*write_appended)(const void* object, uint8_t* out) = nullptr;
};

// Where a finished blob goes (for instance the user file store's asynchronous write). `copy`:
// the saver frees the buffer after the call, so the sink must keep its own copy of the bytes.
class SchemaBlobSink {
public:
    virtual ~SchemaBlobSink() = default;
    virtual bool accept(const ByteBuffer& blob, bool copy) = 0;
};

enum class SchemaLoadStatus : uint8_t {
    Loaded,     // the root layout was found and read
    NoLayout,   // a readable table without the root layout: the reader kept or reset its defaults
    Refused,    // not a readable table (see the table status): the reader kept or reset its defaults
    Cut,        // the root layout was found but the blob ends before the root record does: nothing
                // was read, the object is as it was
};

struct SchemaLoadResult {
    SchemaLoadStatus status;
    RecordTableStatus table;
    uint32_t table_size;  // the root record's base
    uint64_t stated = 0;  // with a root layout: the bytes the table says the blob holds (table and root record)
};

namespace SchemaBlob {

// Builds the blob of `object` into `out` (owned, zero-filled where no field writes); false when
// the buffer could not be allocated.
bool save(const SchemaRecordType& type, const void* object, ByteBuffer& out, uint8_t db_flags = 0);
// Saves and hands the blob to the sink with the copy flag set; the buffer is freed afterwards.
bool save_to(SchemaBlobSink& sink, const SchemaRecordType& type, const void* object, uint8_t db_flags = 0);
// Reads `object` from a blob. A blob that ends before the root record the table states (a file
// cut short) is refused whole (Cut): no member takes a value from it.
SchemaLoadResult load(const SchemaRecordType& type, void* object, const RecordBlob& blob);
// The bytes the table of `blob` says the blob holds: the table and the record of the root layout
// `root_name`; 0 when the blob has no readable table or no such layout. A blob shorter than that
// was cut short: its readers refuse it.
uint64_t stated_size(const RecordBlob& blob, const char* root_name);
// Whether a stored root layout describes a record: one of no members (a table whose layouts are
// zeros past its head, as a file cut short and padded out leaves it) holds none.
inline bool holds_record(const RecordLayout& root) { return root.field_count() > 0; }
// Whether the record of `root` at `table` arrived whole in `blob`.
inline bool root_arrived(const RecordLayout& root, uint32_t table, const RecordBlob& blob) {
    return uint64_t{table} + root.size <= blob.size;
}

// A record type inside a database that another record owns: its layout found or created (its
// members declared when new), written at `position` of a buffer, read at `position` of a blob.
RecordLayout* declare_layout(const SchemaRecordType& type, RecordDatabase& db);
void write_at(const SchemaRecordType& type, RecordDatabase& db, const void* object, ByteBuffer& buffer,
              uint32_t position);
void read_at(const SchemaRecordType& type, RecordDatabase& db, void* object, const RecordBlob& blob,
             uint32_t position);

// Member routines of a nested record: declared, written and read at the member field's offset.
// `declare_nested` finds or creates the nested layout (declaring its members when new) and adds
// the member to ctx.layout as `count` elements of it.
RecordField* declare_nested(SchemaContext& ctx, const NameArg& member, const char* nested_name,
                            void (*declare)(SchemaContext&), uint16_t count = 1);
// Writes element k of the member with the nested writer at base + offset + k * nested size.
void write_nested(SchemaContext& ctx, const NameArg& member, const char* nested_name, void (*write)(SchemaContext&),
                  void* elements, uint32_t element_stride, int32_t n);
// Reads at most n elements of the member (the stored count and the stored element size decide
// the rest); returns how many elements were read (0 when the member or its layout is missing).
int32_t read_nested(SchemaContext& ctx, const NameArg& member, const char* nested_name, void (*read)(SchemaContext&),
                    void* elements, uint32_t element_stride, int32_t n);

}  // namespace SchemaBlob
