/*
 * Converts entry headers and property blobs to and from schema blobs, looking members up by name
 * in a layout held by the record database. A layout must be declared before writing or reading,
 * because both do nothing without it. Reads go member by member and leave most absent values as
 * they were, so the destination should hold its defaults first. Property blobs also keep a packed
 * list of 8-byte entries, a name hash followed by a float, which the lookups and set_value scan
 * from the front.
 */
#include "startup/entry_blocks.h"

#include <cstring>

#include "records/layouts/record_fields.h"
#include "script/binding/hash.h"

namespace {

// A text member of `size` bytes: missing or absent clears it; at most size - 1 characters are
// kept, cut at the first zero; bytes past the blob's end read 0.
void read_label(const RecordLayout& l, const RecordBlob& blob, uint32_t position, const char* name, char* out,
                uint32_t size) {
    std::memset(out, 0, size);
    const RecordField* f = l.find_field(name);
    if (!f) return;
    // At most size - 1 bytes are copied, so the last zero from the memset stays as terminator: a
    // stored count of 20 with size 20 copies 19, a count of 8 copies all 8.
    const uint32_t n = f->count < size ? f->count : size - 1;
    for (uint32_t i = 0; i < n; ++i) {
        // The sum is made in 64 bits so that a large position cannot wrap round to a valid
        // address.
        const uint64_t at = static_cast<uint64_t>(position) + f->offset + i;
        const uint8_t c = blob.holds(at, 1) ? blob.data[at] : 0;
        if (c == 0) break;
        out[i] = static_cast<char>(c);
    }
}

// Copies one stored member into out. When the member is absent or cannot be read, out is left
// untouched, so the caller's current value serves as the default.
void read_scalar(const RecordLayout& l, RecordDatabase& db, const RecordBlob& blob, uint32_t position,
                 const char* name, void* out, uint32_t width) {
    const RecordField* f = l.find_field(name);
    if (!f) return;
    bool ok = false;
    const uint32_t stored = record_field_width(db, *f);
    uint64_t v = read_stored_element(blob, static_cast<uint64_t>(position) + f->offset, stored, db.native_order == 1, &ok);
    if (!ok) return;
    // A stored double must be converted to float before the copy; its low four bytes alone would
    // be part of the mantissa, not a usable number.
    if (stored == 8 && width == 4 && f->layout == builtin_index(BuiltinLayout::Double)) {
        double d;
        std::memcpy(&d, &v, 8);
        const float x = static_cast<float>(d);
        std::memcpy(out, &x, 4);
        return;
    }
    // A wider stored integer is cut to the member's width: 300 read into a one-byte member becomes
    // 44.
    std::memcpy(out, &v, width);  // the low bytes (little-endian machine)
}

uint32_t hash_of(const char* name) { return hash_name32(name); }

}  // namespace

// ---- entry header ------------------------------------------------------------------------------

void EntryHeader::reset() {
    // Clears the padding as well as the members, and must come before the nonzero defaults below.
    std::memset(static_cast<void*>(this), 0, sizeof(EntryHeader));
    option_value = -1;
    count_b = 2;
    flags4[3] = 1;
    scale_a = 0.8f;
    scale_b = 0.99f;
}

EntryHeader& EntryHeader::assign(EntryHeader& dst, const EntryHeader& src) {
    std::memcpy(dst.label_a, src.label_a, kLabelBytes);
    std::memcpy(dst.label_b, src.label_b, kLabelBytes);
    dst.option_set = src.option_set;
    // When the source has no option, dst keeps its old number, which option_set = 0 marks as not
    // valid.
    if (src.option_set) dst.option_value = src.option_value;
    dst.byte_a = src.byte_a;
    dst.count_b = src.count_b;
    std::memcpy(dst.flags4, src.flags4, 4);
    dst.scale_a = src.scale_a;
    dst.scale_b = src.scale_b;
    dst.byte_c = src.byte_c;
    return dst;
}

RecordLayout* EntryHeader::declare_schema(RecordDatabase& db) {
    bool existed = false;
    RecordLayout* l = db.find_or_create_layout(kLayout, &existed);
    // An existing layout already has its members, so a repeated call returns it without adding
    // them twice.
    if (!l || existed) return l;
    RecordField::add_u8(*l, db, "label_a", kLabelBytes);
    RecordField::add_u8(*l, db, "label_b", kLabelBytes);
    RecordField::add_by_type_name_a(*l, db, "option_value", 1);
    RecordField::add_bool(*l, db, "option_set", 1);
    RecordField::add_u8(*l, db, "byte_a", 1);
    RecordField::add_by_type_name_a(*l, db, "count_b", 1);
    RecordField::add_u8(*l, db, "flags4", 4);
    RecordField::add_float(*l, db, "scale_a", 1);
    RecordField::add_float(*l, db, "scale_b", 1);
    RecordField::add_u8(*l, db, "byte_c", 1);
    return l;
}

void EntryHeader::write_schema(const EntryHeader& h, RecordDatabase& db, ByteBuffer& buffer, uint32_t position) {
    const RecordLayout* l = db.find_layout(kLayout);
    if (!l) return;
    // The names and byte counts passed here must agree with declare_schema; a member added there
    // also needs a line here and in read_schema.
    auto bytes = [&](const char* name, const void* v, int32_t n) {
        RecordField::write_bytes(*l, db, buffer, position, static_cast<const uint8_t*>(v), name, n);
    };
    bytes("label_a", h.label_a, kLabelBytes);
    bytes("label_b", h.label_b, kLabelBytes);
    bytes("option_value", &h.option_value, 4);
    bytes("option_set", &h.option_set, 1);
    bytes("byte_a", &h.byte_a, 1);
    bytes("count_b", &h.count_b, 4);
    bytes("flags4", h.flags4, 4);
    bytes("scale_a", &h.scale_a, 4);
    bytes("scale_b", &h.scale_b, 4);
    bytes("byte_c", &h.byte_c, 1);
}

void EntryHeader::read_schema(EntryHeader& h, RecordDatabase& db, const RecordBlob& blob, uint32_t position) {
    const RecordLayout* l = db.find_layout(kLayout);
    if (!l) return;
    read_label(*l, blob, position, "label_a", h.label_a, kLabelBytes);
    read_label(*l, blob, position, "label_b", h.label_b, kLabelBytes);
    read_scalar(*l, db, blob, position, "option_value", &h.option_value, 4);
    read_scalar(*l, db, blob, position, "option_set", &h.option_set, 1);
    read_scalar(*l, db, blob, position, "byte_a", &h.byte_a, 1);
    read_scalar(*l, db, blob, position, "count_b", &h.count_b, 4);
    // The count is limited to 4 so that a longer stored member cannot overrun flags4; a shorter
    // one replaces only the first flags.
    if (const RecordField* f = l->find_field("flags4"))
        RecordField::read_bytes_b(*l, db, blob, position, h.flags4, "flags4", f->count < 4 ? f->count : 4);
    read_scalar(*l, db, blob, position, "scale_a", &h.scale_a, 4);
    read_scalar(*l, db, blob, position, "scale_b", &h.scale_b, 4);
    read_scalar(*l, db, blob, position, "byte_c", &h.byte_c, 1);
}

// ---- property blob -----------------------------------------------------------------------------

const char* PropertyBlob::type_name(PropertyBlobType type) {
    return type == PropertyBlobType::Main ? "MainValues" : "MoreValues";
}

// The data bytes are not cleared; a byte_count of 0 is what keeps them from being read as entries.
PropertyBlob& PropertyBlob::construct(PropertyBlob& blob, const char* name) {
    blob.set_type(hash_of(name));
    blob.byte_count = 0;
    blob.capacity = kCapacity;
    blob.reserved[0] = blob.reserved[1] = 0;
    return blob;
}

void PropertyBlob::copy_from(uint64_t type, const uint8_t* bytes, int32_t count) {
    set_type(type);
    if (count < 0) count = 0;
    if (count > kCapacity) count = kCapacity;
    // memmove allows the source to overlap this blob's data, and a source that is the data itself
    // needs no copy.
    if (count > 0 && bytes != data) std::memmove(data, bytes, static_cast<size_t>(count));
    byte_count = count;
    capacity = kCapacity;
    reserved[0] = reserved[1] = 0;
}

float PropertyBlob::value_of(const char* name) const {
    const uint32_t key = hash_of(name);
    // The count is clamped before the division, so a bad byte_count cannot lead the scan outside
    // data. A full blob has 1050 / 8 = 131 entries, with 2 bytes left over.
    const int32_t n = (byte_count < 0 ? 0 : (byte_count > kCapacity ? kCapacity : byte_count)) / 8;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t k;
        std::memcpy(&k, data + 8 * i, 4);
        // The first entry with the key wins; later duplicates are reachable only through
        // find_graphic_id and its cursor.
        if (k != key) continue;
        float v;
        std::memcpy(&v, data + 8 * i + 4, 4);
        return v;
    }
    return 0.0f;
}

int32_t PropertyBlob::find_graphic_id(const PropertyTypeRegistry&, PropertyKeyCursor& cursor) const {
    const uint32_t key = static_cast<uint32_t>(cursor.key);
    const int32_t n = (byte_count < 0 ? 0 : (byte_count > kCapacity ? kCapacity : byte_count)) / 8;
    for (int32_t i = cursor.position < 0 ? 0 : cursor.position; i < n; ++i) {
        uint32_t k;
        std::memcpy(&k, data + 8 * i, 4);
        if (k != key) continue;
        // The cursor moves on before the value is judged, so repeated calls visit duplicates of a
        // key in turn. A result of 0 can therefore mean an unusable value rather than the end of
        // the list. Fractions are dropped, 12.7 giving 12, and a NaN fails both comparisons and
        // gives 0.
        cursor.position = i + 1;
        float v;
        std::memcpy(&v, data + 8 * i + 4, 4);
        // Graphic ids are at most 0x3FFFFF: every one is exact in a float.
        return (v >= 1.0f && v <= 4194303.0f) ? static_cast<int32_t>(v) : 0;
    }
    cursor.position = n;
    return 0;
}

float PropertyBlob::scale() const {
    // value_of gives 0 for an absent property, so a stored scale of 0 also reads as 1.
    const float s = value_of("scale");
    return s == 0.0f ? 1.0f : s;
}

bool PropertyBlob::set_value(const char* name, float value) {
    const uint32_t key = hash_of(name);
    const int32_t n = (byte_count < 0 ? 0 : (byte_count > kCapacity ? kCapacity : byte_count)) / 8;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t k;
        std::memcpy(&k, data + 8 * i, 4);
        if (k == key) {
            std::memcpy(data + 8 * i + 4, &value, 4);
            return true;
        }
    }
    // Entry 131 still fits (1048 bytes) but entry 132 would need 1056, so the blob is full at 131.
    // Replacing a value works even then, since the loop above returns first.
    if (8 * (n + 1) > kCapacity) return false;
    std::memcpy(data + 8 * n, &key, 4);
    std::memcpy(data + 8 * n + 4, &value, 4);
    // Counting from whole entries drops a trailing partial one: with byte_count 12 the new entry
    // goes at byte 8 and the count becomes 16.
    byte_count = 8 * (n + 1);
    return true;
}

RecordLayout* PropertyBlob::declare_schema(PropertyBlobType type, RecordDatabase& db) {
    bool existed = false;
    RecordLayout* l = db.find_or_create_layout(type_name(type), &existed);
    if (!l || existed) return l;
    RecordField::add_builtin(*l, db, "type", BuiltinLayout::Int64, 1);
    RecordField::add_by_type_name_a(*l, db, "byte_count", 1);
    // Only the 1050 usable bytes are declared, not the 2 that pad the array; capacity and the
    // reserved words are not stored.
    RecordField::add_u8(*l, db, "data", kCapacity);
    return l;
}

void PropertyBlob::write_schema(const PropertyBlob& blob, PropertyBlobType type, RecordDatabase& db,
                                ByteBuffer& buffer, uint32_t position) {
    const RecordLayout* l = db.find_layout(type_name(type));
    if (!l) return;
    // The clamped count is used for both members, so the stored byte_count matches the number of
    // data bytes written.
    const int32_t n = blob.byte_count < 0 ? 0 : (blob.byte_count > kCapacity ? kCapacity : blob.byte_count);
    RecordField::write_bytes(*l, db, buffer, position, reinterpret_cast<const uint8_t*>(blob.type_word), "type", 8);
    RecordField::write_bytes(*l, db, buffer, position, reinterpret_cast<const uint8_t*>(&n), "byte_count", 4);
    RecordField::write_bytes(*l, db, buffer, position, blob.data, "data", n);
}

void PropertyBlob::read_schema(PropertyBlob& blob, PropertyBlobType type, RecordDatabase& db, const RecordBlob& data,
                               uint32_t position) {
    const RecordLayout* l = db.find_layout(type_name(type));
    if (!l) return;
    // Starting from the blob's own type, and below from its own count, keeps those values when the
    // stored record lacks the member.
    uint64_t t = blob.type();
    read_scalar(*l, db, data, position, "type", &t, 8);
    blob.set_type(t);
    int32_t n = blob.byte_count;
    read_scalar(*l, db, data, position, "byte_count", &n, 4);
    const RecordField* bytes = l->find_field("data");
    // The count is held to the blob's capacity and to the bytes stored.
    if (n < 0 || !bytes) n = 0;
    // Both limits apply in turn: a stored count of 2000 with a 400-byte data member becomes 1050,
    // then 400. Without a data member the count is 0.
    if (n > kCapacity) n = kCapacity;
    if (bytes && n > bytes->count) n = bytes->count;
    if (n > 0) RecordField::read_bytes_b(*l, db, data, position, blob.data, "data", n);
    blob.byte_count = n;
    // Capacity is not part of the schema, so it is set again here.
    blob.capacity = kCapacity;
}
