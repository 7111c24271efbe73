// Feed messages: the record's saved form and the byte readers of record fields.
#include "game/data/defs/feed_message.h"

#include <cstring>

#include "records/layouts/record_fields.h"

namespace {

// Saved layouts are searched by these names. Renaming a field means older saves no longer match
// it: the text then loads empty, and other members keep the value they had before the read.
constexpr const char* kLayout = "FeedMessage";
constexpr const char* kText = "text";
constexpr const char* kTagA = "tag_a";
constexpr const char* kTagB = "tag_b";
constexpr const char* kKeyA = "key_a";
constexpr const char* kKeyB = "key_b";
constexpr const char* kMarked = "marked";
constexpr const char* kDay = "day";
constexpr const char* kMonth = "month";
constexpr const char* kYear = "year";
constexpr const char* kEntryIndex = "entry_index";
constexpr const char* kKind = "kind";
constexpr const char* kTemplateIndex = "template_index";

// Only the layout and the database are used here, which lets declare pass a context without an
// object, buffer or blob.
void declare_members(SchemaContext& ctx) {
    RecordLayout& l = *ctx.layout;
    const RecordDatabase& db = *ctx.db;
    RecordField::add_builtin(l, db, kText, BuiltinLayout::Char, FeedMessage::kTextBytes);
    for (const char* name : {kTagA, kTagB, kKeyA, kKeyB}) RecordField::add_builtin(l, db, name, BuiltinLayout::Char, 1);
    RecordField::add_bool(l, db, kMarked, 1);
    RecordField::add_u8(l, db, kDay, 1);
    RecordField::add_u8(l, db, kMonth, 1);
    RecordField::add_u16(l, db, kYear, 1);
    RecordField::add_by_type_name_a(l, db, kEntryIndex, 1);
    RecordField::add_builtin(l, db, kKind, BuiltinLayout::Char, 1);
    RecordField::add_u16(l, db, kTemplateIndex, 1);
}

void write_members(SchemaContext& ctx) {
    const auto* m = static_cast<const FeedMessage*>(ctx.object);
    const RecordLayout& l = *ctx.layout;
    const RecordDatabase& db = *ctx.db;
    ByteBuffer& out = *ctx.buffer;
    RecordField::write_bytes(l, db, out, ctx.base, reinterpret_cast<const uint8_t*>(m->text), kText, FeedMessage::kTextBytes);
    // Members are written by field name, so the order here need not follow the declaration: year
    // is declared before kind but written after it.
    const std::pair<const char*, const uint8_t*> bytes[] = {{kTagA, &m->tag_a}, {kTagB, &m->tag_b}, {kKeyA, &m->key_a},
                                                            {kKeyB, &m->key_b}, {kMarked, &m->marked}, {kDay, &m->day},
                                                            {kMonth, &m->month}, {kKind, &m->kind}};
    for (const auto& [name, value] : bytes) RecordField::write_bytes(l, db, out, ctx.base, value, name, 1);
    RecordField::write_u16_array(l, db, out, ctx.base, &m->year, kYear, 1);
    // The writer takes unsigned words. The conversion keeps the bit pattern, so an index of -1
    // goes out as 0xFFFFFFFF.
    const uint32_t index = static_cast<uint32_t>(m->entry_index);
    RecordField::write_u32_array(l, db, out, ctx.base, &index, kEntryIndex, 1);
    RecordField::write_u16_array(l, db, out, ctx.base, &m->template_index, kTemplateIndex, 1);
}

// The text: absent zeroes the field; a stored text is taken up to its first zero, its own width
// and 139 characters, whichever comes first, and the rest of the field is zero-filled. Bytes past
// the end of the blob read as 0. The members stored after the text are never read as text.
void read_text(const SchemaContext& ctx, char* text) {
    std::memset(text, 0, FeedMessage::kTextBytes);
    const RecordField* field = ctx.layout->find_field(kText);
    if (!field) return;
    const uint32_t width = record_field_width(*ctx.db, *field);
    // A width of 0 counts as one byte per element. The product is formed in 64 bits so that a
    // large saved count cannot wrap to a small one: 200 elements of width 1 give 200, cut to 139
    // below, while 50 stay 50.
    const uint64_t stored = static_cast<uint64_t>(field->count) * (width ? width : 1);
    const uint64_t n = stored < FeedMessage::kTextBytes - 1 ? stored : FeedMessage::kTextBytes - 1;
    // This sum is also 64-bit, so a large base plus offset stays beyond the blob's end instead of
    // wrapping back into it.
    const uint64_t start = static_cast<uint64_t>(ctx.base) + field->offset;
    for (uint64_t i = 0; i < n; ++i) {
        // A position outside the blob yields 0, which ends the text just as a stored terminator
        // would.
        const char c = ctx.blob->holds(start + i, 1) ? static_cast<char>(ctx.blob->data[start + i]) : 0;
        if (c == 0) break;
        text[i] = c;
    }
}

void read_u16(const SchemaContext& ctx, const char* name, uint16_t* out) {
    const RecordField* field = ctx.layout->find_field(name);
    if (!field) return;
    // The element reader works on signed 16-bit values, so the unsigned member is passed through a
    // cast of the same size. The saved field's own width is used, and a field that is not found
    // leaves the member unchanged.
    read_i16_elements_by_width(record_field_width(*ctx.db, *field), *field, *ctx.blob, ctx.base,
                               reinterpret_cast<int16_t*>(out), 1, ctx.native());
}

void read_members(SchemaContext& ctx) {
    // A save without this layout leaves the whole message as it was, text included, because the
    // text is cleared only further down.
    if (!ctx.layout) return;
    auto* m = static_cast<FeedMessage*>(ctx.object);
    const RecordLayout& l = *ctx.layout;
    const RecordDatabase& db = *ctx.db;
    const RecordBlob& blob = *ctx.blob;
    read_text(ctx, m->text);
    for (const auto& [name, value] : {std::pair<const char*, uint8_t*>{kTagA, &m->tag_a}, {kTagB, &m->tag_b},
                                      {kKeyA, &m->key_a}, {kKeyB, &m->key_b}, {kKind, &m->kind}}) {
        FeedRecordField::read_bytes_width(l, db, blob, ctx.base, value, name, 1);
    }
    // marked goes through the reader that treats a field wider than one byte as a boolean, unlike
    // the byte members around it.
    FeedRecordField::read_bytes_b(l, db, blob, ctx.base, &m->marked, kMarked, 1);
    RecordField::read_bytes(l, db, blob, ctx.base, &m->day, kDay, 1);
    RecordField::read_bytes(l, db, blob, ctx.base, &m->month, kMonth, 1);
    read_u16(ctx, kYear, &m->year);
    read_u16(ctx, kTemplateIndex, &m->template_index);
    if (const RecordField* field = l.find_field(kEntryIndex)) {
        read_int_elements_by_width(record_field_width(db, *field), *field, blob, ctx.base, &m->entry_index, 1,
                                   ctx.native());
    }
}

}  // namespace

const SchemaRecordType FeedMessage::kSchema{kLayout, declare_members, write_members, read_members};

void FeedMessage::set_text(const char* s, size_t length) {
    // Clearing the whole field first supplies the terminator and removes the tail of a longer old
    // text. It also means s must not point into this message's own text.
    std::memset(text, 0, kTextBytes);
    // The last byte is kept for the zero, so a length of 200 copies 139 bytes. The caller must
    // provide at least the copied number of readable bytes.
    size_t n = length < kTextBytes - 1 ? length : kTextBytes - 1;
    std::memcpy(text, s, n);
}

RecordLayout* FeedMessage::declare(RecordDatabase& db) {
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(kLayout, &existed);
    // Fields are added only by the call that creates the layout, so declaring again returns the
    // existing layout without adding them twice.
    if (layout && !existed) {
        SchemaContext ctx{layout, &db, nullptr, nullptr, nullptr, 0, 0};
        declare_members(ctx);
    }
    return layout;
}

void FeedMessage::write(const FeedMessage& message, RecordDatabase& db, ByteBuffer& buffer, uint32_t base) {
    RecordLayout* layout = db.find_layout(kLayout);
    // Unlike declare, this does not create the layout. It must already be in the database, or
    // nothing is written.
    if (!layout) return;
    // The context holds a mutable object pointer because reading and writing share it.
    // write_members only reads through it, so the cast does not lead to a change of the message.
    SchemaContext ctx{layout, &db, const_cast<FeedMessage*>(&message), &buffer, nullptr, base, 0};
    write_members(ctx);
}

void FeedMessage::read_from_record(FeedMessage& message, RecordDatabase& saved_db, const RecordBlob& blob,
                                   uint32_t base) {
    // The layout comes from the database of the save, so offsets and widths are those the blob was
    // written with. A null result is handled by read_members.
    SchemaContext ctx{saved_db.find_layout(kLayout), &saved_db, &message, nullptr, &blob, base, 0};
    read_members(ctx);
}

namespace FeedRecordField {

uint32_t read_bytes_b(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob, uint32_t base,
                      uint8_t* out, const char* name, int32_t n) {
    const RecordField* field = layout.find_field(name);
    if (!field || n < 1) return 0;
    const uint32_t width = record_field_width(db, *field);
    // One-byte elements are taken as plain bytes. Byte order has no effect on them, so native is
    // passed as true, while wider elements need the database's real order.
    if (width == 1) return read_byte_elements_by_width(1, *field, blob, base, out, n, true);
    return read_bool_elements_by_width(width, *field, blob, base, out, n, db.native_order == 1);
}

uint32_t read_bytes_any(uint32_t width, const RecordField& field, const RecordBlob& blob, uint32_t base, uint8_t* out,
                        int32_t n, bool native) {
    return read_byte_elements_by_width(width, field, blob, base, out, n, native);
}

uint32_t read_bytes_width(const RecordLayout& layout, const RecordDatabase& db, const RecordBlob& blob,
                          uint32_t base, uint8_t* out, const char* name, int32_t n) {
    const RecordField* field = layout.find_field(name);
    if (!field) return 0;
    // Width and byte order both come from the database that describes the blob, so a field saved
    // with another width is read by that width.
    return read_bytes_any(record_field_width(db, *field), *field, blob, base, out, n, db.native_order == 1);
}

}  // namespace FeedRecordField
