#pragma once
// Member readers shared by the saved forms of the match records: texts cut to their member,
// 16-bit, 64-bit and float members of any stored width, each found by name in a loaded layout.
#include <cstdint>

#include "records/layouts/schema_blob.h"

// A text member of `size` bytes: missing gives all zeros; a stored text is copied up to its own
// length (never reading the fields after it); a stored field wider than the member is cut at its
// first zero and to size - 1 characters; with `terminate` a text of exactly `size` bytes is cut
// to size - 1 as well, so a terminating zero always remains. A stored text that passes the
// blob's end reads as all zeros.
void read_text_member(const SchemaContext& ctx, const char* name, char* dst, uint32_t size, bool terminate);
// One unsigned 16-bit member of stored width 1, 2, 4 or 8 (the low 16 bits); missing gives the
// fallback.
void read_u16_member(const SchemaContext& ctx, const char* name, uint16_t* out, uint16_t fallback);
// One 64-bit member: width 8 as stored, widths 1, 2 and 4 sign-extended; missing gives the
// fallback when one is given.
void read_i64_member(const SchemaContext& ctx, const char* name, int64_t* out, const int64_t* fallback);
// One float member: width 4 as its bit pattern, width 8 as a double narrowed to float, other
// widths leave the destination unchanged; swapped unless native, 0 past the blob's end. A missing
// member copies the fallback when given and returns 0; otherwise the bytes consumed.
uint32_t read_float_member(const SchemaContext& ctx, const char* name, float* out, const float* fallback);

// Writers of one scalar in native order at the member's offset.
void write_byte_member(SchemaContext& ctx, const char* name, uint8_t v);
void write_u16_member(SchemaContext& ctx, const char* name, uint16_t v);
void write_u32_member(SchemaContext& ctx, const char* name, uint32_t v);
void write_u64_member(SchemaContext& ctx, const char* name, uint64_t v);
void write_bytes_member(SchemaContext& ctx, const char* name, const void* bytes, int32_t n);

// One-element readers with an optional fallback (null keeps the member).
void read_u8_member(const SchemaContext& ctx, const char* name, uint8_t* out, int32_t fallback);
void read_bool_member(const SchemaContext& ctx, const char* name, uint8_t* out, int32_t fallback);

// A signed 32-bit value saved inside a one-field wrapper record (declared once per database).
namespace IntBox {
constexpr const char* kLayout = "IntBox";
constexpr const char* kField = "value";
void declare_member(SchemaContext& ctx, const char* name, uint16_t count);
void write_member(SchemaContext& ctx, const char* name, const int32_t* values, int32_t n);
// A missing member leaves the values unchanged.
void read_member(SchemaContext& ctx, const char* name, int32_t* values, int32_t n);
}  // namespace IntBox
