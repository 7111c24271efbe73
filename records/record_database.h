#pragma once
// The database of named record layouts. Every persisted record is described by a layout: fields
// with a name, a byte offset, an element layout and an element count. A database lives for one
// save or one load: savers declare the layouts of their record in it and write its layout table
// in front of the record's bytes; loaders fill one from a stored table and read fields by name
// through the stored layouts, so records written under older layouts stay readable.
//
// Layout indices (16-bit):
//   0 .. 64999      program layouts, in order of creation
//   65000 .. 65012  the thirteen built-in scalar layouts (bool .. 16-byte vector)
//   0xFFFF          raw bytes, resolved as the uint8 built-in
#include <cstddef>
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/name_handle.h"

struct lua_State;

constexpr uint16_t kFirstBuiltinLayout = 65000;
constexpr uint16_t kRawLayout = 0xFFFF;
constexpr uint16_t kLayoutNameEmptyKey = 64999;

// The built-in scalar layouts, in index order: X(kind, name, width).
#define RECORD_BUILTIN_LAYOUTS(X) \
    X(Bool, "bool", 1)            \
    X(Char, "char", 1)            \
    X(Int8, "s8", 1)              \
    X(Uint8, "u8", 1)             \
    X(Int16, "s16", 2)            \
    X(Uint16, "u16", 2)           \
    X(Int32, "s32", 4)            \
    X(Uint32, "u32", 4)           \
    X(Int64, "s64", 8)            \
    X(Uint64, "u64", 8)           \
    X(Float, "float", 4)          \
    X(Double, "double", 8)        \
    X(Vector, "Vec16", 16)

enum class BuiltinLayout : uint16_t {
#define RECORD_BUILTIN_ENUM(kind, name, width) kind,
    RECORD_BUILTIN_LAYOUTS(RECORD_BUILTIN_ENUM)
#undef RECORD_BUILTIN_ENUM
    Count
};
constexpr int32_t kBuiltinLayoutCount = static_cast<int32_t>(BuiltinLayout::Count);
static_assert(kBuiltinLayoutCount == 13);

constexpr uint16_t builtin_index(BuiltinLayout b) {
    return static_cast<uint16_t>(kFirstBuiltinLayout + static_cast<uint16_t>(b));
}
const char* builtin_layout_name(BuiltinLayout b);

struct RecordDatabase;
struct RecordLayout;
struct RecordBlob;
struct ByteBuffer;
struct SchemaContext;

// One field of a layout. The static operations declare, write and read fields by name; they are
// implemented in records/layouts/record_fields.cpp.
struct RecordField {
    uint32_t offset;   // byte offset inside the record
    uint16_t layout;   // element layout index (program, built-in or kRawLayout)
    uint16_t count;    // elements; bytes for a raw field
    NameHandle* name;  // null for fields read from a stored table (only hashes are stored)

    // Declaring: one field of `count` elements of a built-in.
    static RecordField* add_bool(RecordLayout& layout, const RecordDatabase& db, const NameArg& name, uint16_t count);
    static RecordField* add_u8(RecordLayout& layout, const RecordDatabase& db, const NameArg& name, uint16_t count);
    static RecordField* add_u16(RecordLayout& layout, const RecordDatabase& db, const NameArg& name, uint16_t count);
    static RecordField* add_by_type_name_a(RecordLayout& layout, const RecordDatabase& db, const NameArg& name,
                                           uint16_t count);  // int32
    static RecordField* add_by_type_name_b(RecordLayout& layout, const RecordDatabase& db, const NameArg& name,
                                           uint16_t count);  // uint32
    static RecordField* add_builtin(RecordLayout& layout, const RecordDatabase& db, const NameArg& name,
                                    BuiltinLayout type, uint16_t count);
    // A field of a nested layout.
    static RecordField* add_nested(RecordLayout& layout, const RecordDatabase& db, const NameArg& name,
                                   const RecordLayout& nested, uint16_t count);

    // Writing n values at base + offset + i * element size, in machine order; bytes written.
    static uint32_t write_u32_array(const RecordLayout& layout, const RecordDatabase& db, ByteBuffer& buffer,
                                    uint32_t base, const uint32_t* values, const NameArg& name, int32_t n);
    static uint32_t write_u16_array(const RecordLayout& layout, const RecordDatabase& db, ByteBuffer& buffer,
                                    uint32_t base, const uint16_t* values, const NameArg& name, int32_t n);
    static uint32_t write_bytes(const RecordLayout& layout, const RecordDatabase& db, ByteBuffer& buffer,
                                uint32_t base, const uint8_t* values, const NameArg& name, int32_t n);

    // Reading one element; a missing field copies the default (when given) and returns 0.
    static uint32_t read_bool(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                              uint32_t base, uint8_t* out, const NameArg& name, const uint8_t* fallback = nullptr);
    static uint32_t read_u8(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                            uint32_t base, uint8_t* out, const NameArg& name, const uint8_t* fallback = nullptr);
    static uint32_t read_char(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                              uint32_t base, uint8_t* out, const NameArg& name, const uint8_t* fallback = nullptr);
    static uint32_t read_i16(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                             uint32_t base, int16_t* out, const NameArg& name, const int16_t* fallback = nullptr);
    // Always returns 2; the width of a raw field is its count.
    static uint32_t read_u16(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                             uint32_t base, uint16_t* out, const NameArg& name, uint16_t fallback);
    static uint32_t read_i32(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                             uint32_t base, int32_t* out, const NameArg& name, const int32_t* fallback = nullptr);

    // Reading n elements; 0 and out unchanged when the field is missing or of another width.
    static uint32_t read_i32_array(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                                   uint32_t base, int32_t* out, const NameArg& name, int32_t n);
    static uint32_t read_u32_array(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                                   uint32_t base, uint32_t* out, const NameArg& name, int32_t n);
    static uint32_t read_bytes(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                               uint32_t base, uint8_t* out, const NameArg& name, int32_t n);
    // n bytes of a named field: width 1 copied, other widths through the byte converter.
    static uint32_t read_bytes_b(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                                 uint32_t base, uint8_t* out, const NameArg& name, int32_t n);

    // A member of the float built-in with `count` elements.
    static RecordField* add_float(RecordLayout& layout, const RecordDatabase& db, const NameArg& name, uint16_t count);
    // `count` 32-bit words at base + offset, 4 bytes apart (0 past the blob's end, swapped unless
    // native); returns 4 * count (a negative count reads nothing).
    static uint32_t read_words32(const RecordField& field, const RecordBlob& blob, uint32_t base, uint32_t* out,
                                 int32_t count, bool native);
    // Stored width 4: the words as floats; width 8: doubles narrowed to float; other widths read
    // nothing and return 0.
    static uint32_t read_floats(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                float* out, int32_t count, bool native);
    // The named member as 32-bit values: width 4 as words, other widths through read_floats;
    // 0 when the member is missing.
    static uint32_t read_values32(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                                  uint32_t base, uint32_t* out, const NameArg& name, int32_t count);

    // One stored integer of width 1, 2 or 4 (sign-extended) or 8 (its low 32 bits) at base +
    // the field's offset, swapped unless native, 0 past the blob's end; returns the width, or 0
    // with out unchanged for any other width.
    static uint32_t read_raw_integer(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                     int32_t* out, bool native);

    // The in-use count of the counted array `name` (0 when its count field is missing).
    static uint16_t read_array_count(const SchemaContext& ctx, const NameArg& name);

    // Script-table form of a scalar: target[name] = the value converted by the field's layout.
    static void set_script_table_entry(lua_State* L, int target, const char* name, const RecordField& field,
                                       uint32_t value);
};
static_assert(sizeof(RecordField) == 16 && offsetof(RecordField, name) == 8);

// Slot of a layout's field map: the FNV-1a hash of the field name, then the field.
struct RecordFieldSlot {
    int32_t key;
    RecordField field;
};
static_assert(sizeof(RecordFieldSlot) == 24 && offsetof(RecordFieldSlot, field) == 8);

// Slot of the layout-name maps: name hash -> layout index.
struct LayoutIndexSlot {
    int32_t key;
    uint16_t index;
};
static_assert(sizeof(LayoutIndexSlot) == 8);

struct RecordLayout {
    HeapIntHashMap fields;  // RecordFieldSlot entries keyed by field-name hash
    uint32_t size;          // bytes of one record
    uint16_t index;
    uint8_t native_order;

    // Adds a field behind the current end of the record (fields are packed without alignment)
    // and grows the size by count elements of the element layout. A name that is present
    // already keeps its field. Null when the hash is the map's empty key (-1).
    RecordField* add_field(const RecordDatabase& db, uint32_t hash, uint16_t element_layout, uint16_t count,
                           const NameArg& name);
    RecordField* find_field(const NameArg& name) const;
    RecordField* find_field_by_hash(uint32_t hash) const;
    // Releases the field names and empties the map (storage kept).
    void clear_fields();

    int32_t field_count() const { return fields.count(); }
    RecordFieldSlot* slot(int32_t i) const { return reinterpret_cast<RecordFieldSlot*>(fields.slot(i)); }
};

// Index -> layout name, open addressing with 16-bit keys (empty key 64999).
struct LayoutNameSlot {
    uint16_t index;
    NameHandle* name;
};
static_assert(sizeof(LayoutNameSlot) == 16);

struct LayoutNameMap {
    LayoutNameSlot* entries;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
};

// A byte block a writer fills. `owns`: the data was allocated for the buffer and is freed with it.
struct ByteBuffer {
    uint8_t* data;
    uint32_t size;
    uint32_t capacity;
    uint8_t owns;

    void init() {
        data = nullptr;
        size = capacity = 0;
        owns = 0;
    }
    // Room for n bytes (zero-filled), owned; false when the allocation fails.
    bool reserve(uint32_t n);
    // An owned copy of n bytes.
    bool assign(const void* bytes, uint32_t n);
    // Frees owned data; the buffer is empty afterwards.
    void release();
    // Holds n bytes, keeping the first min(size, n); new bytes are zero. The storage grows (and
    // becomes owned) when n is beyond the capacity; false, the buffer unchanged, when it cannot.
    bool resize(uint32_t n);
};
static_assert(sizeof(ByteBuffer) == 24);

// Read-only view of stored bytes. A value of width w at position p is read only when p + w is
// at most `size`; otherwise it reads as 0.
struct RecordBlob {
    const uint8_t* data;
    uint32_t size;
    // Set by the readers that read a value past the end as zeros (the big-endian record codecs),
    // so that a loader which keeps only whole records can tell a cut one after reading it.
    mutable bool ran_short = false;

    bool holds(uint64_t position, uint64_t width) const { return position + width <= size; }
};

// Saved bytes crossing to and from scripts as strings. check_blob_argument raises a script error
// naming the expected type (or when the string is longer than 2^31 - 1 bytes); the view is valid
// while the string stays on the stack. push_saved_bytes pushes the buffer's bytes, or nil when
// `ok` is false, and releases the buffer either way.
RecordBlob check_blob_argument(lua_State* L, int index);
int push_saved_bytes(lua_State* L, ByteBuffer& buffer, bool ok);

// Why a stored layout table was refused.
enum class RecordTableStatus : uint8_t {
    Ok,
    Truncated,   // the table (header, entries, records or names) runs past the data
    BadMagic,    // neither byte order of 0x1234EDBC
    BadVersion,  // version 2 or above
    BadName,     // a stored name of negative length
    NoMemory,    // the layouts or fields the table holds cannot be had
};
const char* record_table_status_text(RecordTableStatus status);

struct RecordDatabase {
    static constexpr uint32_t kTableMagic = 0x1234EDBCu;
    static constexpr uint8_t kTableVersion = 1;
    static constexpr uint8_t kFlagStoreNames = 1;
    static constexpr int32_t kMaxStoredName = 512;

    LayoutNameMap layout_names;
    HeapIntHashMap main_names;     // LayoutIndexSlot: program layouts
    DynArray8 main_layouts;        // RecordLayout*, element i is index i
    HeapIntHashMap builtin_names;  // LayoutIndexSlot: built-ins
    DynArray8 builtin_layouts;     // RecordLayout*, element i is index 65000 + i
    uint8_t flags;
    uint8_t native_order;  // 1: the last table read had the machine's byte order

    // Empty database holding the thirteen built-ins.
    void init();
    void destroy();

    RecordLayout* find_layout(const NameArg& name) const;
    RecordLayout* find_layout_fnv(const NameArg& name) const;
    RecordLayout* find_layout_by_hash(uint32_t hash) const;
    // Null for an index that names no layout.
    RecordLayout* layout_at(uint16_t index) const;
    RecordLayout* create_layout_by_hash(uint32_t hash);
    RecordLayout* create_layout(const NameArg& name);
    RecordLayout* find_or_create_layout(const NameArg& name, bool* existed);
    uint32_t largest_layout_size() const;
    int32_t program_layout_count() const { return main_layouts.count; }
    RecordLayout* program_layout(int32_t i) const { return main_layouts.as<RecordLayout*>(i); }

    // Layout names (index -> name). set_layout_name takes the caller's reference and clears it.
    bool set_layout_name(uint16_t index, NameHandle*& name);
    int32_t layout_name_slot(uint16_t index, bool* found);
    bool reserve_layout_names(int32_t n);
    void clear_layout_names();
    // The stored or declared name of a layout index (null when it has none).
    NameHandle* layout_name(uint16_t index) const;

    // The layout table (the header, name entries, layout records and optional names block).
    uint32_t serialized_size() const;
    uint32_t write_table(ByteBuffer& out, uint32_t pos) const;
    // Reads a table into a freshly initialised database; the bytes consumed, or 0 when the data
    // is not a readable table (the status says why; a refused table leaves no program layouts).
    uint32_t read_table(const RecordBlob& in, uint32_t pos, RecordTableStatus* status = nullptr);

    // Stores a description of the program layouts under the root key of the table at `target`.
    void describe_to_script(lua_State* L, int target) const;
};

// FNV-1a of a name as the layout and field maps key it (bytes sign-extended).
uint32_t record_name_hash(const NameArg& name);
