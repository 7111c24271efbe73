#pragma once
// Fields by name: the cursor that record types pass to their members, the element converters
// that widen, narrow and byte-swap stored values, and the composed names of counted arrays.
// The declare, write and read operations themselves are the statics of RecordField.
#include <cstdint>

#include "records/record_database.h"

// The cursor a record type's declare, write and read routines pass to each member.
struct SchemaContext {
    RecordLayout* layout;
    RecordDatabase* db;
    void* object;
    ByteBuffer* buffer;       // write
    const RecordBlob* blob;   // read
    uint32_t base;            // position of the record's first byte
    uint8_t flag;

    // Stored values are byte-swapped unless the database's table was in native order.
    bool native() const { return db->native_order == 1; }
};

// The stored width of a field: the size of its element layout (raw fields: 1); 0 when the
// element layout names nothing.
uint32_t record_field_width(const RecordDatabase& db, const RecordField& field);

// Element converters: n elements of the stored width at base + field offset; each element that
// does not lie wholly inside the blob reads as 0. They return n * width, or 0 (out unchanged)
// for a width other than 1, 2, 4 and 8.
uint32_t read_bool_elements_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                     uint8_t* out, int32_t n, bool native);
uint32_t read_byte_elements_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                     uint8_t* out, int32_t n, bool native);
uint32_t read_u8_element_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                  uint8_t* out, bool native);
uint32_t read_i16_elements_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                    int16_t* out, int32_t n, bool native);
uint32_t read_int_elements_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                    int32_t* out, int32_t n, bool native);
uint32_t read_uint_elements_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                     uint32_t* out, int32_t n, bool native);
// n 32-bit (16-bit) values, swapped unless native, 0 past the end; 4n (2n).
uint32_t read_u32_elements(const RecordField& field, const RecordBlob& blob, uint32_t base, uint32_t* out, int32_t n,
                           bool native);
uint32_t read_u16_elements(const RecordField& field, const RecordBlob& blob, uint32_t base, uint16_t* out, int32_t n,
                           bool native);

// One stored element of width 1, 2, 4 or 8 as an unsigned 64-bit value (swapped unless native,
// 0 past the end); `ok` is false for other widths.
uint64_t read_stored_element(const RecordBlob& blob, uint64_t position, uint32_t width, bool native, bool* ok);

// Counted arrays: member N is stored as N + kCountSuffix (uint16, one element) and
// N + kElementSuffix (the elements, count = capacity), composed in 261-character buffers.
constexpr const char* kCountedArrayCountSuffix = "_used";
constexpr const char* kCountedArrayElementSuffix = "_items";
static_assert(__builtin_strlen(kCountedArrayCountSuffix) == 5 && __builtin_strlen(kCountedArrayElementSuffix) == 6);
// Keyed maps add N + kCountedArrayKeySuffix (the keys in slot order) between the two.
constexpr const char* kCountedArrayKeySuffix = "_key";
static_assert(__builtin_strlen(kCountedArrayKeySuffix) == 4);

struct ComposedName {
    static constexpr int32_t kCapacity = 261;
    char text[kCapacity + 1];
    const char* c_str() const { return text; }
};
ComposedName counted_array_count_name(const NameArg& name);
ComposedName counted_array_element_name(const NameArg& name);
ComposedName counted_array_key_name(const NameArg& name);

// At most 15 characters of a terminated text into a 16-byte field, the rest zero-filled.
void copy_text16(uint8_t* dst, const char* text);
