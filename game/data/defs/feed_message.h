#pragma once
// One dated message of the message feed: its text (at most 139 characters), date, template keys,
// the entry it is about, two tags and a flag; with its saved form in a schema record and the two
// byte readers of record fields that its reader and other records use.
#include <cstddef>
#include <cstdint>

#include "records/layouts/schema_blob.h"

struct FeedMessage {
    static constexpr int32_t kTextBytes = 140;

    char text[kTextBytes];
    uint8_t day;
    uint8_t month;
    uint16_t year;
    uint8_t tag_a;
    uint8_t tag_b;
    uint8_t key_a;
    uint8_t key_b;
    uint8_t kind;
    uint8_t pad0[3];
    int32_t entry_index;
    uint16_t template_index;
    uint8_t marked;
    uint8_t pad1;

    // Copies at most 139 characters of a text of `length` bytes and zero-fills the rest.
    void set_text(const char* s, size_t length);

    // The saved form: the layout (found, or created with its members), the writer and the reader.
    static RecordLayout* declare(RecordDatabase& db);
    static void write(const FeedMessage& message, RecordDatabase& db, ByteBuffer& buffer, uint32_t base);
    // Reads through the saved layouts; a blob without the layout leaves the message unchanged.
    static void read_from_record(FeedMessage& message, RecordDatabase& saved_db, const RecordBlob& blob,
                                 uint32_t base);
    static const SchemaRecordType kSchema;
};
static_assert(sizeof(FeedMessage) == 160);
static_assert(offsetof(FeedMessage, day) == 140 && offsetof(FeedMessage, year) == 142 &&
              offsetof(FeedMessage, kind) == 148 && offsetof(FeedMessage, entry_index) == 152 &&
              offsetof(FeedMessage, template_index) == 156 && offsetof(FeedMessage, marked) == 158);

namespace FeedRecordField {
// n bytes of a named member: a stored width of 1 is copied (0 past the end of the blob), other
// widths are read as booleans (non-zero = 1). Absent: 0 and nothing written.
uint32_t read_bytes_b(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob, uint32_t base,
                      uint8_t* out, const char* name, int32_t n);
// n elements of width 1, 2, 4 or 8 as bytes, each its low-order byte in the blob's byte order
// (0 past the end); returns n * width, 0 (nothing read) for other widths.
uint32_t read_bytes_any(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base, uint8_t* out,
                        int32_t n, bool native);
// n bytes of a named member: width 1 copied directly, other widths through read_bytes_any.
uint32_t read_bytes_width(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                          uint32_t base, uint8_t* out, const char* name, int32_t n);
}  // namespace FeedRecordField
