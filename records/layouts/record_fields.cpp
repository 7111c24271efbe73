/*
 * Declares, writes and reads the fields of binary records by name, converting stored elements
 * whose width or byte order differs from what the caller wants. Declaring adds a field with a
 * built-in or nested layout to a record layout; writing copies host-order values to base plus the
 * field's offset; reading finds the field, asks the database for its element width and picks a
 * converter. Readers therefore follow the stored layout, not the type in memory. Converters share
 * one bounds-checked load, so bytes past the end of a blob read as 0. Apart from read_u16, which
 * reports 2, a missing field gives a return of 0.
 */
#include "records/layouts/record_fields.h"

#include <cstring>

namespace {

// Exchanges the two bytes: 0x1234 becomes 0x3412. The shift is done in int, so the cast is what
// drops the bits pushed above bit 15.
inline uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// Copies with memcpy because stored fields need not be aligned for T. A value that does not fit
// wholly inside the blob reads as 0, never as a partial value, so a short blob gives zeros instead
// of an error.
template <typename T>
inline T load(const RecordBlob& blob, uint64_t position) {
    T v{};
    if (blob.holds(position, sizeof(T))) std::memcpy(&v, blob.data + position, sizeof(T));
    return v;
}

// Where element i starts: with base 100, offset 8 and width 4, element 3 is at 120. The sum is
// made in 64 bits so that a large base or offset cannot wrap round to a small position that would
// pass the bounds test in load.
inline uint64_t element_position(uint32_t base, const RecordField& field, uint64_t i, uint32_t width) {
    return static_cast<uint64_t>(base) + field.offset + i * width;
}

// Element i of a stored field, for widths 1, 2, 4 and 8.
inline uint64_t element(const RecordBlob& blob, uint64_t position, uint32_t width, bool native) {
    switch (width) {
        case 1: return load<uint8_t>(blob, position);
        case 2: {
            uint16_t v = load<uint16_t>(blob, position);
            return native ? v : swap16(v);
        }
        case 4: {
            uint32_t v = load<uint32_t>(blob, position);
            return native ? v : __builtin_bswap32(v);
        }
        // Any width other than 1, 2 or 4 lands here and is read as 8 bytes, so callers check the
        // width first or pass a constant.
        default: {
            uint64_t v = load<uint64_t>(blob, position);
            return native ? v : __builtin_bswap64(v);
        }
    }
}

// The widths element can decode. A width of 0, which record_field_width gives for an unknown
// layout, or an odd one such as 3 is refused here before any output is written.
inline bool convertible(uint32_t width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// The shared loop of the element converters: `convert` maps (stored value, width) to the output.
template <typename Out, typename Convert>
uint32_t convert_elements(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base, Out* out,
                          int32_t n, bool native, Convert convert) {
    // On both early returns the output stays as it was, so a caller that needs a defined value
    // sets it beforehand.
    if (!convertible(width)) return 0;
    if (n < 1) return 0;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = convert(element(blob, element_position(base, field, static_cast<uint64_t>(i), width), width, native),
                         width);
    }
    // The result counts stored bytes, not bytes written to out: three 2-byte elements converted to
    // int32 return 6, although 12 bytes of output were filled. Elements past the end of the blob
    // are counted too, having been set from 0.
    return static_cast<uint32_t>(n) * width;
}

// Restores the sign lost when element widened the value to uint64: 0x80 at width 1 gives -128, and
// 0xFFFE at width 2 gives -2. Widths 4 and 8 keep the low 32 bits, so an 8-byte value outside the
// int32 range is cut, not clamped.
int32_t sign_extend(uint64_t v, uint32_t width) {
    switch (width) {
        case 1: return static_cast<int8_t>(v);
        case 2: return static_cast<int16_t>(v);
        default: return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
}

const RecordField* find(const RecordLayout& layout, const NameArg& name) { return layout.find_field(name); }

// Takes the built-in's index from the database when it is registered there and falls back to the
// fixed index for the type otherwise, so a field can be declared before the built-ins are in the
// database.
RecordField* add_builtin_field(RecordLayout& layout, const RecordDatabase& db, const NameArg& name, BuiltinLayout type,
                               uint16_t count) {
    const RecordLayout* builtin = db.find_layout(builtin_layout_name(type));
    const uint16_t index = builtin ? builtin->index : builtin_index(type);
    return layout.add_field(db, record_name_hash(name), index, count, name);
}

// Copies n values in host byte order, with no swap and no width conversion, so sizeof(T) has to
// equal the element size the field was declared with. Three uint16 values at base 16 and offset 4
// fill bytes 20 to 25 and return 6. The limit tested is the buffer's size, not the field's count,
// so the caller keeps n within the declared count.
template <typename T>
uint32_t write_values(const RecordLayout& layout, ByteBuffer& buffer, uint32_t base, const T* values,
                      const NameArg& name, int32_t n) {
    if (n < 1) return 0;
    const RecordField* field = find(layout, name);
    if (!field) return 0;
    // Both sums are 64-bit, so the comparison with the buffer size below cannot be fooled by
    // wrapping.
    const uint64_t start = static_cast<uint64_t>(base) + field->offset;
    const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(T);
    // Writers are used on fields just declared into buffers sized for the record; a buffer that
    // is smaller all the same gets nothing rather than a write past its end.
    if (!buffer.data || start + bytes > buffer.size) return 0;
    std::memcpy(buffer.data + start, values, static_cast<size_t>(bytes));
    return static_cast<uint32_t>(bytes);
}

}  // namespace

// Size in bytes of one stored element. Raw fields count single bytes; a layout index the database
// does not know gives 0, which the converters turn into a return of 0 with the output untouched.
uint32_t record_field_width(const RecordDatabase& db, const RecordField& field) {
    if (field.layout == kRawLayout) return 1;
    const RecordLayout* element_layout = db.layout_at(field.layout);
    return element_layout ? element_layout->size : 0;
}

// Sets *ok from the width alone. A position past the end of the blob still gives *ok true and the
// value 0, so *ok does not show that the bytes were there.
uint64_t read_stored_element(const RecordBlob& blob, uint64_t position, uint32_t width, bool native, bool* ok) {
    *ok = convertible(width);
    return *ok ? element(blob, position, width, native) : 0;
}

// ---- converters ----------------------------------------------------------------------------

uint32_t read_bool_elements_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                     uint8_t* out, int32_t n, bool native) {
    // Tests the whole stored value, not its low byte: a 2-byte 0x0100 gives 1 here, while the byte
    // converter would cut it to 0.
    return convert_elements(width, field, blob, base, out, n, native,
                            [](uint64_t v, uint32_t) { return static_cast<uint8_t>(v != 0); });
}

uint32_t read_byte_elements_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                     uint8_t* out, int32_t n, bool native) {
    // Keeps the low byte of wider values, after any byte swap: a stored 0x0134 gives 0x34.
    return convert_elements(width, field, blob, base, out, n, native,
                            [](uint64_t v, uint32_t) { return static_cast<uint8_t>(v); });
}

uint32_t read_u8_element_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                  uint8_t* out, bool native) {
    return read_byte_elements_by_width(width, field, blob, base, out, 1, native);
}

uint32_t read_i16_elements_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                    int16_t* out, int32_t n, bool native) {
    // Equal widths need no conversion. The cast is allowed because int16_t and uint16_t may alias
    // each other, and the bit pattern carries the sign.
    if (width == 2) return read_u16_elements(field, blob, base, reinterpret_cast<uint16_t*>(out), n, native);
    // Narrower values are zero-extended, so a stored byte 0xFF gives 255, where
    // read_int_elements_by_width would give -1. Wider ones keep their low 16 bits.
    return convert_elements(width, field, blob, base, out, n, native,
                            [](uint64_t v, uint32_t) { return static_cast<int16_t>(static_cast<uint16_t>(v)); });
}

uint32_t read_int_elements_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                    int32_t* out, int32_t n, bool native) {
    if (width == 4) return read_u32_elements(field, blob, base, reinterpret_cast<uint32_t*>(out), n, native);
    // Goes through sign_extend, so 1-byte and 2-byte fields are taken as signed.
    return convert_elements(width, field, blob, base, out, n, native,
                            [](uint64_t v, uint32_t w) { return sign_extend(v, w); });
}

uint32_t read_uint_elements_by_width(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                     uint32_t* out, int32_t n, bool native) {
    if (width == 4) return read_u32_elements(field, blob, base, out, n, native);
    // Zero-extends 1-byte and 2-byte fields, the unsigned counterpart of the int32 converter: a
    // stored 0xFF gives 255. From 8-byte fields the low 32 bits are kept.
    return convert_elements(width, field, blob, base, out, n, native,
                            [](uint64_t v, uint32_t) { return static_cast<uint32_t>(v); });
}

uint32_t read_u32_elements(const RecordField& field, const RecordBlob& blob, uint32_t base, uint32_t* out, int32_t n,
                           bool native) {
    // Has to come before the byte count below, where a negative n would turn into a huge unsigned
    // number.
    if (n < 1) return 0;
    const uint64_t start = static_cast<uint64_t>(base) + field.offset;
    // The block copy is taken only when no swap is needed and the whole range lies inside the
    // blob. Otherwise each element is checked by itself, so with n = 4 and only 8 bytes left the
    // first two values are read and the last two become 0.
    if (native && blob.holds(start, 4ull * n)) {
        std::memcpy(out, blob.data + start, 4ull * n);
    } else {
        for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(element(blob, start + 4ull * i, 4, native));
    }
    return 4u * static_cast<uint32_t>(n);
}

uint32_t read_u16_elements(const RecordField& field, const RecordBlob& blob, uint32_t base, uint16_t* out, int32_t n,
                           bool native) {
    if (n < 1) return 0;
    const uint64_t start = static_cast<uint64_t>(base) + field.offset;
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(element(blob, start + 2ull * i, 2, native));
    return 2u * static_cast<uint32_t>(n);
}

// ---- declaring -----------------------------------------------------------------------------

RecordField* RecordField::add_builtin(RecordLayout& layout, const RecordDatabase& db, const NameArg& name,
                                      BuiltinLayout type, uint16_t count) {
    return add_builtin_field(layout, db, name, type, count);
}
RecordField* RecordField::add_bool(RecordLayout& layout, const RecordDatabase& db, const NameArg& name, uint16_t count) {
    return add_builtin_field(layout, db, name, BuiltinLayout::Bool, count);
}
RecordField* RecordField::add_u8(RecordLayout& layout, const RecordDatabase& db, const NameArg& name, uint16_t count) {
    return add_builtin_field(layout, db, name, BuiltinLayout::Uint8, count);
}
RecordField* RecordField::add_u16(RecordLayout& layout, const RecordDatabase& db, const NameArg& name, uint16_t count) {
    return add_builtin_field(layout, db, name, BuiltinLayout::Uint16, count);
}
RecordField* RecordField::add_by_type_name_a(RecordLayout& layout, const RecordDatabase& db, const NameArg& name,
                                             uint16_t count) {
    // Elements are int32; add_by_type_name_b differs only in using uint32. That choice decides the
    // width the readers later look up, which is 4 bytes for both.
    return add_builtin_field(layout, db, name, BuiltinLayout::Int32, count);
}
RecordField* RecordField::add_by_type_name_b(RecordLayout& layout, const RecordDatabase& db, const NameArg& name,
                                             uint16_t count) {
    return add_builtin_field(layout, db, name, BuiltinLayout::Uint32, count);
}
RecordField* RecordField::add_nested(RecordLayout& layout, const RecordDatabase& db, const NameArg& name,
                                     const RecordLayout& nested, uint16_t count) {
    // The nested layout is referred to by its index, so it must already have its place in the
    // database that will be used for reading; record_field_width finds the element size through
    // that index.
    return layout.add_field(db, record_name_hash(name), nested.index, count, name);
}

// ---- writing -------------------------------------------------------------------------------

uint32_t RecordField::write_u32_array(const RecordLayout& layout, const RecordDatabase&, ByteBuffer& buffer,
                                      uint32_t base, const uint32_t* values, const NameArg& name, int32_t n) {
    // The database argument goes unused in the write routines because the element size comes from
    // the value type. The write_u16_array and write_bytes routines work the same way with 2-byte
    // and 1-byte values.
    return write_values(layout, buffer, base, values, name, n);
}
uint32_t RecordField::write_u16_array(const RecordLayout& layout, const RecordDatabase&, ByteBuffer& buffer,
                                      uint32_t base, const uint16_t* values, const NameArg& name, int32_t n) {
    return write_values(layout, buffer, base, values, name, n);
}
uint32_t RecordField::write_bytes(const RecordLayout& layout, const RecordDatabase&, ByteBuffer& buffer, uint32_t base,
                                  const uint8_t* values, const NameArg& name, int32_t n) {
    return write_values(layout, buffer, base, values, name, n);
}

// ---- reading one element -------------------------------------------------------------------

namespace {

// The common first steps of the one-element readers: the field and its stored width, or the
// default copied for a missing field.
template <typename T>
const RecordField* begin_read(const RecordLayout& layout, const RecordDatabase& db, const NameArg& name, T* out,
                              const T* fallback, uint32_t* width) {
    const RecordField* field = find(layout, name);
    if (!field) {
        // The fallback covers a missing field only. A field that is declared but lies past the end
        // of the blob reads as 0, and a null fallback leaves *out as the caller set it.
        if (fallback) *out = *fallback;
        return nullptr;
    }
    *width = record_field_width(db, *field);
    return field;
}

uint32_t read_byte_like(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob, uint32_t base,
                        uint8_t* out, const NameArg& name, const uint8_t* fallback, bool as_bool) {
    uint32_t width = 0;
    const RecordField* field = begin_read(layout, db, name, out, fallback, &width);
    if (!field) return 0;
    // A 1-byte field is copied as stored, for bools as well, so a stored 2 arrives as 2. Only
    // wider fields pass through the bool converter and come out as 0 or 1.
    if (width == 1) {
        *out = load<uint8_t>(blob, element_position(base, *field, 0, 1));
        return 1;
    }
    if (as_bool) return read_bool_elements_by_width(width, *field, blob, base, out, 1, db.native_order == 1);
    return read_byte_elements_by_width(width, *field, blob, base, out, 1, db.native_order == 1);
}

}  // namespace

uint32_t RecordField::read_bool(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                                uint32_t base, uint8_t* out, const NameArg& name, const uint8_t* fallback) {
    return read_byte_like(layout, db, blob, base, out, name, fallback, true);
}
uint32_t RecordField::read_u8(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                              uint32_t base, uint8_t* out, const NameArg& name, const uint8_t* fallback) {
    return read_byte_like(layout, db, blob, base, out, name, fallback, false);
}
uint32_t RecordField::read_char(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                                uint32_t base, uint8_t* out, const NameArg& name, const uint8_t* fallback) {
    return read_byte_like(layout, db, blob, base, out, name, fallback, false);
}

uint32_t RecordField::read_i16(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                               uint32_t base, int16_t* out, const NameArg& name, const int16_t* fallback) {
    uint32_t width = 0;
    const RecordField* field = begin_read(layout, db, name, out, fallback, &width);
    if (!field) return 0;
    return read_i16_elements_by_width(width, *field, blob, base, out, 1, db.native_order == 1);
}

// Differs from the other one-element readers in two ways: the fallback is passed by value, and the
// return is 2 on every path, so the caller cannot tell from it whether the field was found.
uint32_t RecordField::read_u16(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                               uint32_t base, uint16_t* out, const NameArg& name, uint16_t fallback) {
    const RecordField* field = find(layout, name);
    if (!field) {
        *out = fallback;
        return 2;
    }
    // A raw field is taken as one integer whose size is its byte count: a raw field with count 2
    // is read as a single uint16, not as two separate bytes.
    const uint32_t width = field->layout == kRawLayout ? field->count : record_field_width(db, *field);
    // A 4-byte field keeps its low 16 bits. For any other width *out is left alone, which is why
    // read_array_count starts its variable at 0.
    if (width == 1 || width == 2 || width == 4) *out = static_cast<uint16_t>(element(blob, element_position(base, *field, 0, width), width, layout.native_order == 1));
    return 2;
}

uint32_t RecordField::read_i32(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                               uint32_t base, int32_t* out, const NameArg& name, const int32_t* fallback) {
    uint32_t width = 0;
    const RecordField* field = begin_read(layout, db, name, out, fallback, &width);
    if (!field) return 0;
    return read_int_elements_by_width(width, *field, blob, base, out, 1, db.native_order == 1);
}

// ---- reading n elements --------------------------------------------------------------------

uint32_t RecordField::read_i32_array(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                                     uint32_t base, int32_t* out, const NameArg& name, int32_t n) {
    const RecordField* field = find(layout, name);
    if (!field) return 0;
    // The return is in stored bytes, and n is used as given: it is not compared with the field's
    // count, so the caller limits it to what both the field and out can hold.
    return read_int_elements_by_width(record_field_width(db, *field), *field, blob, base, out, n, db.native_order == 1);
}

uint32_t RecordField::read_u32_array(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                                     uint32_t base, uint32_t* out, const NameArg& name, int32_t n) {
    const RecordField* field = find(layout, name);
    if (!field) return 0;
    return read_uint_elements_by_width(record_field_width(db, *field), *field, blob, base, out, n, db.native_order == 1);
}

uint32_t RecordField::read_bytes(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                                 uint32_t base, uint8_t* out, const NameArg& name, int32_t n) {
    const RecordField* field = find(layout, name);
    if (!field) return 0;
    return read_byte_elements_by_width(record_field_width(db, *field), *field, blob, base, out, n, db.native_order == 1);
}

uint32_t RecordField::read_bytes_b(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                                   uint32_t base, uint8_t* out, const NameArg& name, int32_t n) {
    const RecordField* field = find(layout, name);
    // The loop below does not run for a negative n, but the cast in its return would turn that n
    // into a huge byte count, so it is turned away here.
    if (!field || n < 1) return 0;
    const uint32_t width = record_field_width(db, *field);
    if (width == 1) {
        for (int32_t i = 0; i < n; ++i) out[i] = load<uint8_t>(blob, element_position(base, *field, static_cast<uint64_t>(i), 1));
        return static_cast<uint32_t>(n);
    }
    return read_byte_elements_by_width(width, *field, blob, base, out, n, db.native_order == 1);
}

// For callers that already know the field and its width. Values of 1 and 2 bytes are
// sign-extended, so a stored 0xFF gives -1, and 8-byte values keep their low 32 bits. An
// unsupported width returns 0 and leaves *out alone.
uint32_t RecordField::read_raw_integer(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                       int32_t* out, bool native) {
    if (width != 1 && width != 2 && width != 4 && width != 8) return 0;
    bool ok = false;
    const uint64_t raw = read_stored_element(blob, uint64_t{base} + field.offset, width, native, &ok);
    switch (width) {
        case 1: *out = static_cast<int8_t>(raw); break;
        case 2: *out = static_cast<int16_t>(raw); break;
        default: *out = static_cast<int32_t>(static_cast<uint32_t>(raw)); break;
    }
    return width;
}

// Reads the count field that belongs to a counted array, with 0 for a missing layout, blob or
// field. The number is returned as stored, without a limit, so callers cut it to their capacity
// before filling an array. A context with both layout and blob must also carry a database, since
// that is dereferenced without a test.
uint16_t RecordField::read_array_count(const SchemaContext& ctx, const NameArg& name) {
    uint16_t count = 0;
    if (!ctx.layout || !ctx.blob) return 0;
    const ComposedName count_name = counted_array_count_name(name);
    read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &count, count_name.c_str(), 0);
    return count;
}

// ---- names ---------------------------------------------------------------------------------

namespace {

// Joins name and suffix within kCapacity characters plus the closing zero. The name is cut first
// and the suffix gets what room is left: a name 3 short of the capacity keeps only the first 3
// characters of its suffix. Declaring, writing and reading must all build names here, so that a
// shortened name is shortened the same way each time. A null name gives the suffix alone.
ComposedName compose(const NameArg& name, const char* suffix) {
    ComposedName out;
    const char* base = name.c_str();
    size_t n = base ? std::strlen(base) : 0;
    if (n > ComposedName::kCapacity) n = ComposedName::kCapacity;
    if (n) std::memcpy(out.text, base, n);
    size_t s = std::strlen(suffix);
    if (s > ComposedName::kCapacity - n) s = ComposedName::kCapacity - n;
    std::memcpy(out.text + n, suffix, s);
    out.text[n + s] = 0;
    return out;
}

}  // namespace

ComposedName counted_array_count_name(const NameArg& name) { return compose(name, kCountedArrayCountSuffix); }
ComposedName counted_array_element_name(const NameArg& name) { return compose(name, kCountedArrayElementSuffix); }
ComposedName counted_array_key_name(const NameArg& name) { return compose(name, kCountedArrayKeySuffix); }

// Fills exactly 16 bytes: up to 15 characters, then zeros, so the result is always terminated.
// "abc" gives 3 characters and 13 zeros; a text of 20 characters keeps its first 15. A null text
// gives 16 zeros. The text must not overlap dst, because dst is cleared before the copy.
void copy_text16(uint8_t* dst, const char* text) {
    size_t n = 0;
    while (n < 15 && text && text[n]) ++n;
    std::memset(dst, 0, 16);
    if (n) std::memcpy(dst, text, n);
}

// ---- float members and 32-bit word reads ---------------------------------------------------

RecordField* RecordField::add_float(RecordLayout& layout, const RecordDatabase& db, const NameArg& name,
                                    uint16_t count) {
    return add_builtin_field(layout, db, name, BuiltinLayout::Float, count);
}

// Fetches 32-bit words without interpreting them, so the same routine serves integers and float
// bit patterns. The ok result is not looked at because a width of 4 is always accepted; words past
// the end of the blob come out as 0.
uint32_t RecordField::read_words32(const RecordField& field, const RecordBlob& blob, uint32_t base, uint32_t* out,
                                   int32_t count, bool native) {
    if (count <= 0) return 0;
    for (int32_t i = 0; i < count; ++i) {
        bool ok = false;
        const uint64_t pos = static_cast<uint64_t>(base) + field.offset + 4ull * static_cast<uint64_t>(i);
        out[i] = static_cast<uint32_t>(read_stored_element(blob, pos, 4, native, &ok));
    }
    return 4u * static_cast<uint32_t>(count);
}

// Accepts 4-byte floats and 8-byte doubles, the latter narrowed to float with the usual loss of
// precision. Any other width returns 0 and leaves out untouched, so integers of 1 or 2 bytes are
// not converted.
uint32_t RecordField::read_floats(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base,
                                  float* out, int32_t count, bool native) {
    if (width == 4) {
        if (count <= 0) return 0;
        uint32_t word = 0;
        for (int32_t i = 0; i < count; ++i) {
            // The step goes into the base because read_words32 adds the field's offset itself:
            // element 2 is read at base + 8 + offset.
            read_words32(field, blob, base + 4u * static_cast<uint32_t>(i), &word, 1, native);
            // The bits are copied, not converted: the word 0x3F800000 becomes 1.0f.
            std::memcpy(&out[i], &word, 4);
        }
        return 4u * static_cast<uint32_t>(count);
    }
    if (width != 8 || count <= 0) return 0;
    for (int32_t i = 0; i < count; ++i) {
        bool ok = false;
        const uint64_t pos = static_cast<uint64_t>(base) + field.offset + 8ull * static_cast<uint64_t>(i);
        // The byte swap has to happen on the integer, before the bits are taken as a double.
        const uint64_t bits = read_stored_element(blob, pos, 8, native, &ok);
        double d;
        std::memcpy(&d, &bits, 8);
        out[i] = static_cast<float>(d);
    }
    return 8u * static_cast<uint32_t>(count);
}

// Fills 32-bit slots whose type the caller knows. A field of width 4 is copied bit for bit,
// whether it holds floats or integers.
uint32_t RecordField::read_values32(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                                    uint32_t base, uint32_t* out, const NameArg& name, int32_t count) {
    const RecordField* field = layout.find_field(name);
    if (!field) return 0;
    const uint32_t width = record_field_width(db, *field);
    if (width == 4) return read_words32(*field, blob, base, out, count, db.native_order == 1);
    // Any other width is treated as floating point: 8-byte elements are read as doubles and each
    // slot receives the bits of the narrowed float, while the remaining widths return 0.
    return read_floats(width, *field, blob, base, reinterpret_cast<float*>(out), count, db.native_order == 1);
}
