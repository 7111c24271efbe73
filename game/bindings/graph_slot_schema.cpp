/*
 * Saves and loads a graph slot as a record of named members. The declaring function lays the
 * members out, the writer fills them from the slot in ctx.object and the reader puts them back;
 * the record type at the end bundles the three with the layout name. They find members by the same
 * name constants, so changing one changes the saved form. The slot's own graph is not part of the
 * record.
 */
#include "game/bindings/graph_slot_schema.h"

#include "game/bindings/graph_slot.h"
#include "game/records/schema_members.h"

namespace graph_slot_schema {

namespace {
constexpr const char* kHeader = "packed_header";
constexpr const char* kFlags = "flags";
constexpr const char* kId = "id";
constexpr const char* kName = "name";
// Holds the slot's text field; the saved name differs from the field's, as packed_header does from
// link.
constexpr const char* kShortName = "short_name";
constexpr const char* kGraphicId = "graphic_id";
}  // namespace

void declare(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, kHeader, graphic_header_schema::kLayout, graphic_header_schema::declare);
    RecordField::add_u8(*ctx.layout, *ctx.db, kFlags, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kId, 1);
    // The count is the whole field with its terminator, matching the bytes that write() passes.
    RecordField::add_u8(*ctx.layout, *ctx.db, kName, GraphSlot::kNameBytes);
    RecordField::add_u8(*ctx.layout, *ctx.db, kShortName, GraphSlot::kTextBytes);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kGraphicId, 1);
}

void write(SchemaContext& ctx) {
    auto* s = static_cast<GraphSlot*>(ctx.object);
    SchemaBlob::write_nested(ctx, kHeader, graphic_header_schema::kLayout, graphic_header_schema::write, &s->link,
                             sizeof(GraphicHeader), 1);
    write_byte_member(ctx, kFlags, s->flag);
    // The cast keeps the bit pattern, so an id of -1 goes out as 0xFFFFFFFF.
    write_u32_member(ctx, kId, static_cast<uint32_t>(s->id));
    write_bytes_member(ctx, kName, s->name, GraphSlot::kNameBytes);
    write_bytes_member(ctx, kShortName, s->text, GraphSlot::kTextBytes);
    write_u32_member(ctx, kGraphicId, static_cast<uint32_t>(s->graphic_id));
}

// Names are read through the shared text reader: a longer stored text is cut at its first zero
// and to 29 (17) characters, and a terminator always remains.
void read(SchemaContext& ctx) {
    // Without a layout nothing is read and the slot keeps all its values, names included.
    if (!ctx.layout) return;
    auto* s = static_cast<GraphSlot*>(ctx.object);
    SchemaBlob::read_nested(ctx, kHeader, graphic_header_schema::kLayout, graphic_header_schema::read, &s->link,
                            sizeof(GraphicHeader), 1);
    read_u8_member(ctx, kFlags, &s->flag, -1);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &s->id, kId);
    read_text_member(ctx, kName, s->name, GraphSlot::kNameBytes, true);
    read_text_member(ctx, kShortName, s->text, GraphSlot::kTextBytes, true);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &s->graphic_id, kGraphicId);
}

}  // namespace graph_slot_schema

const SchemaRecordType kGraphSlotRecord{graph_slot_schema::kLayout, graph_slot_schema::declare, graph_slot_schema::write,
                                        graph_slot_schema::read};
