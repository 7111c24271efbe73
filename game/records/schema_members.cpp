/*
 * Moves single members between native values and a schema blob, finding each by name in the layout
 * the context carries. The 16-bit, 64-bit and float readers take the width from the stored field,
 * so a value saved wider or narrower can still be read. The writers pass the context's layout,
 * buffer and base on to RecordField, which places the bytes. IntBox builds on these to store
 * signed 32-bit values as nested one-field records.
 */
#include "game/records/schema_members.h"

#include <cstring>

void read_text_member(const SchemaContext& ctx, const char* name, char* dst, uint32_t size, bool terminate) {
    // Clearing first means that each early return below leaves a text of zeros.
    std::memset(dst, 0, size);
    const RecordField* field = ctx.layout->find_field(name);
    if (!field || size == 0) return;
    const uint32_t stored = field->count;
    const bool wider = stored > size;
    // For a member of 20 bytes, a stored field of 32 keeps 19 characters, one of 8 keeps all 8,
    // and one of 20 keeps 20, or 19 with terminate.
    uint32_t keep = wider ? size - 1 : stored;
    if (terminate && keep == size) keep = size - 1;
    const uint64_t start = static_cast<uint64_t>(ctx.base) + field->offset;
    // A stored text that would pass the end of the blob reads as all zeros, not as its front.
    if (!ctx.blob->holds(start, stored)) return;
    for (uint32_t i = 0; i < keep; ++i) {
        const uint8_t c = ctx.blob->data[start + i];
        // A zero ends the copy only for a wider field; otherwise bytes behind a zero are copied as
        // stored.
        if (c == 0 && wider) break;
        dst[i] = static_cast<char>(c);
    }
}

void read_u16_member(const SchemaContext& ctx, const char* name, uint16_t* out, uint16_t fallback) {
    const RecordField* field = ctx.layout->find_field(name);
    if (!field) {
        *out = fallback;
        return;
    }
    bool ok = false;
    const uint64_t v = read_stored_element(*ctx.blob, static_cast<uint64_t>(ctx.base) + field->offset,
                                           record_field_width(*ctx.db, *field), ctx.native(), &ok);
    // The fallback serves only a missing member: when the member exists but its element cannot be
    // read, the destination keeps its value.
    if (ok) *out = static_cast<uint16_t>(v);
}

void read_i64_member(const SchemaContext& ctx, const char* name, int64_t* out, const int64_t* fallback) {
    const RecordField* field = ctx.layout->find_field(name);
    if (!field) {
        if (fallback) *out = *fallback;
        return;
    }
    const uint32_t width = record_field_width(*ctx.db, *field);
    bool ok = false;
    const uint64_t v =
        read_stored_element(*ctx.blob, static_cast<uint64_t>(ctx.base) + field->offset, width, ctx.native(), &ok);
    if (!ok) return;
    // The narrowing cast brings the sign back: a stored byte 0xFF becomes -1 and not 255, and four
    // bytes 0xFFFFFFFE become -2.
    switch (width) {
        case 1: *out = static_cast<int8_t>(v); break;
        case 2: *out = static_cast<int16_t>(v); break;
        case 4: *out = static_cast<int32_t>(v); break;
        default: *out = static_cast<int64_t>(v); break;
    }
}

uint32_t read_float_member(const SchemaContext& ctx, const char* name, float* out, const float* fallback) {
    const RecordField* field = ctx.layout->find_field(name);
    if (!field) {
        if (fallback) *out = *fallback;
        return 0;
    }
    const uint32_t width = record_field_width(*ctx.db, *field);
    const uint64_t position = static_cast<uint64_t>(ctx.base) + field->offset;
    bool ok = false;
    if (width == 4) {
        // Reading the value as an integer lets any byte swap happen first; memcpy then moves the
        // bits without a numeric conversion, so 0x3F800000 becomes 1.0.
        const uint32_t bits = static_cast<uint32_t>(read_stored_element(*ctx.blob, position, 4, ctx.native(), &ok));
        std::memcpy(out, &bits, 4);
        return 4;
    }
    if (width == 8) {
        const uint64_t bits = read_stored_element(*ctx.blob, position, 8, ctx.native(), &ok);
        double d;
        std::memcpy(&d, &bits, 8);
        *out = static_cast<float>(d);
        return 8;
    }
    return 0;
}

void write_byte_member(SchemaContext& ctx, const char* name, uint8_t v) {
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &v, name, 1);
}
void write_u16_member(SchemaContext& ctx, const char* name, uint16_t v) {
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &v, name, 1);
}
void write_u32_member(SchemaContext& ctx, const char* name, uint32_t v) {
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &v, name, 1);
}
void write_u64_member(SchemaContext& ctx, const char* name, uint64_t v) {
    // The value goes out as its eight bytes in memory, so the member must be declared with room
    // for all eight.
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, reinterpret_cast<const uint8_t*>(&v), name,
                             8);
}
void write_bytes_member(SchemaContext& ctx, const char* name, const void* bytes, int32_t n) {
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, static_cast<const uint8_t*>(bytes), name, n);
}

// A negative fallback means there is none, and null is passed on. Otherwise its low 8 bits are
// used, so 2 gives 2 and 256 would give 0.
void read_u8_member(const SchemaContext& ctx, const char* name, uint8_t* out, int32_t fallback) {
    const uint8_t value = static_cast<uint8_t>(fallback);
    RecordField::read_u8(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, out, name, fallback < 0 ? nullptr : &value);
}
void read_bool_member(const SchemaContext& ctx, const char* name, uint8_t* out, int32_t fallback) {
    const uint8_t value = static_cast<uint8_t>(fallback);
    RecordField::read_bool(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, out, name, fallback < 0 ? nullptr : &value);
}

namespace IntBox {
namespace {
void declare_box(SchemaContext& ctx) { RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kField, 1); }
void write_box(SchemaContext& ctx) {
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and read_box gets -1 back.
    write_u32_member(ctx, kField, static_cast<uint32_t>(*static_cast<const int32_t*>(ctx.object)));
}
void read_box(SchemaContext& ctx) {
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, static_cast<int32_t*>(ctx.object), kField);
}
}  // namespace

void declare_member(SchemaContext& ctx, const char* name, uint16_t count) {
    SchemaBlob::declare_nested(ctx, name, kLayout, declare_box, count);
}
void write_member(SchemaContext& ctx, const char* name, const int32_t* values, int32_t n) {
    // The const_cast only satisfies the parameter type, as write_box reads the value through a
    // const pointer. The stride of four bytes makes each array element the object of one box.
    SchemaBlob::write_nested(ctx, name, kLayout, write_box, const_cast<int32_t*>(values), sizeof(int32_t), n);
}
void read_member(SchemaContext& ctx, const char* name, int32_t* values, int32_t n) {
    SchemaBlob::read_nested(ctx, name, kLayout, read_box, values, sizeof(int32_t), n);
}
}  // namespace IntBox
