/*
 * Copies document links and maps them to named fields of a record layout through three schema
 * hooks. One set of name constants serves declaring, writing and reading, so a value is looked up
 * under the name it was stored by. The schema type at the end bundles the hooks with the layout's
 * name. The padding members take no part in any of these paths.
 */
#include "game/records/graphic_header.h"

#include "game/records/schema_members.h"

// Leaves the padding of dst as it was, so two links with equal fields can still differ as raw
// memory.
void copy_graphic_header(GraphicHeader& dst, const GraphicHeader& src) {
    dst.linked = src.linked;
    dst.ref_a = src.ref_a;
    dst.ref_b = src.ref_b;
    dst.document_id = src.document_id;
    dst.b0 = src.b0;
    dst.b1 = src.b1;
    dst.b2 = src.b2;
    dst.b3 = src.b3;
    for (int i = 0; i < 3; ++i) dst.tail[i] = src.tail[i];
}

namespace graphic_header_schema {

namespace {
constexpr const char* kLinked = "linked";
constexpr const char* kRefA = "refA";
constexpr const char* kRefB = "refB";
constexpr const char* kDocumentId = "documentId";
constexpr const char* kBytes[4] = {"b0", "b1", "b2", "b3"};
constexpr const char* kTail = "tail";
}  // namespace

void declare(SchemaContext& ctx) {
    RecordField::add_u16(*ctx.layout, *ctx.db, kLinked, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kRefA, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kRefB, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kDocumentId, 1);
    for (const char* b : kBytes) RecordField::add_u8(*ctx.layout, *ctx.db, b, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, kTail, 3);
}

void write(SchemaContext& ctx) {
    const auto* h = static_cast<const GraphicHeader*>(ctx.object);
    write_u16_member(ctx, kLinked, h->linked);
    // The references and the document id are signed; the cast keeps their bits, so -1 goes out as
    // 0xFFFFFFFF and is read back through read_i32.
    write_u32_member(ctx, kRefA, static_cast<uint32_t>(h->ref_a));
    write_u32_member(ctx, kRefB, static_cast<uint32_t>(h->ref_b));
    write_u32_member(ctx, kDocumentId, static_cast<uint32_t>(h->document_id));
    // The order here must match kBytes and the pointer array in read, since the three are paired
    // by index alone.
    const uint8_t bytes[4] = {h->b0, h->b1, h->b2, h->b3};
    for (int i = 0; i < 4; ++i) write_byte_member(ctx, kBytes[i], bytes[i]);
    write_bytes_member(ctx, kTail, h->tail, 3);
}

void read(SchemaContext& ctx) {
    // Without a layout there is nothing to look fields up in, and the link keeps the values it
    // had.
    if (!ctx.layout) return;
    auto* h = static_cast<GraphicHeader*>(ctx.object);
    read_u16_member(ctx, kLinked, &h->linked, h->linked);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &h->ref_a, kRefA);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &h->ref_b, kRefB);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &h->document_id, kDocumentId);
    uint8_t* bytes[4] = {&h->b0, &h->b1, &h->b2, &h->b3};
    for (int i = 0; i < 4; ++i) read_u8_member(ctx, kBytes[i], bytes[i], -1);
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, h->tail, kTail, 3);
}

const SchemaRecordType kType{kLayout, declare, write, read};

}  // namespace graphic_header_schema
