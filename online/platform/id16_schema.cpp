/*
 * Stores an Id16 as two record fields whose names are built from the member's name: "owner"
 * becomes "owner_size" and "owner_bytes". Declaring, writing and reading must use the same name to
 * meet the same fields.
 */
#include "online/platform/id16_schema.h"

#include <string>

#include "records/record_database.h"

namespace {
// The returned string lives until the end of the calling expression, so c_str() on it is valid
// only within that call.
std::string suffixed(const char* name, const char* suffix) { return std::string(name) + suffix; }
}  // namespace

void declare_id16_member(SchemaContext& ctx, const char* name) {
    RecordField::add_u16(*ctx.layout, *ctx.db, suffixed(name, kId16CountSuffix).c_str(), 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, suffixed(name, kId16BytesSuffix).c_str(), sizeof(Id16));
}

void write_id16_member(SchemaContext& ctx, const char* name, const Id16& id) {
    const uint16_t count = sizeof(Id16);
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &count,
                                 suffixed(name, kId16CountSuffix).c_str(), 1);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, id.bytes,
                             suffixed(name, kId16BytesSuffix).c_str(), sizeof(Id16));
}

void read_id16_member(const SchemaContext& ctx, const char* name, Id16* id) {
    uint16_t count = 0;
    RecordField::read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &count, suffixed(name, kId16CountSuffix).c_str(), 0);
    // Caps the stored count so the copy cannot run past the id: 20 becomes 16, while 5 replaces
    // only the first 5 bytes.
    const int32_t n = count > sizeof(Id16) ? static_cast<int32_t>(sizeof(Id16)) : count;
    if (n > 0)
        RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, id->bytes,
                                  suffixed(name, kId16BytesSuffix).c_str(), n);
}
