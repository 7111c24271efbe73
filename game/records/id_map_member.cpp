#include "game/records/id_map_member.h"

#include <algorithm>
#include <cstring>

#include "game/records/schema_members.h"

namespace IdMapMember {

namespace {

constexpr const char* kTextEntryLayout = "TextEntry";
constexpr const char* kCountedTextLayout = "CountedText";

// ---- one entry ---------------------------------------------------------------------------------

void declare_counted_text(SchemaContext& ctx) {
    RecordField::add_builtin(*ctx.layout, *ctx.db, "tag", BuiltinLayout::Int64, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "length", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "chars", CountedText::kCapacity);
}
void write_counted_text(SchemaContext& ctx) {
    const auto* t = static_cast<const CountedText*>(ctx.object);
    const int32_t length = t->length < 0 ? 0 : (t->length > CountedText::kCapacity ? CountedText::kCapacity : t->length);
    write_u64_member(ctx, "tag", static_cast<uint64_t>(t->tag));
    write_u32_member(ctx, "length", static_cast<uint32_t>(length));
    write_bytes_member(ctx, "chars", t->chars, length);
}
void read_counted_text(SchemaContext& ctx) {
    auto* t = static_cast<CountedText*>(ctx.object);
    t->reset();
    read_i64_member(ctx, "tag", &t->tag, nullptr);
    int32_t length = 0;
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &length, "length");
    const RecordField* chars = ctx.layout->find_field("chars");
    // The length is held to the text's capacity and to the characters stored.
    if (length < 0 || !chars) length = 0;
    if (length > CountedText::kCapacity) length = CountedText::kCapacity;
    if (chars && length > chars->count) length = chars->count;
    if (length > 0) RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base,
                                              reinterpret_cast<uint8_t*>(t->chars), "chars", length);
    t->length = length;
}

void declare_text_entry(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "baseId", 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "baseKind", 1);
    SchemaBlob::declare_nested(ctx, "texts", kCountedTextLayout, declare_counted_text, 2);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "valueA", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteA", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteB", 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "valueB", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteC", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "byteD", 1);
}
void write_text_entry(SchemaContext& ctx) {
    auto* e = static_cast<TextEntry*>(ctx.object);
    write_u32_member(ctx, "baseId", static_cast<uint32_t>(e->base.id));
    write_u32_member(ctx, "baseKind", static_cast<uint32_t>(e->base.kind));
    SchemaBlob::write_nested(ctx, "texts", kCountedTextLayout, write_counted_text, e->texts, sizeof(CountedText), 2);
    write_u32_member(ctx, "valueA", static_cast<uint32_t>(e->value_a));
    write_byte_member(ctx, "byteA", e->byte_a);
    write_byte_member(ctx, "byteB", e->byte_b);
    write_u32_member(ctx, "valueB", static_cast<uint32_t>(e->value_b));
    write_byte_member(ctx, "byteC", e->byte_c);
    write_byte_member(ctx, "byteD", e->byte_d);
}
void read_text_entry(SchemaContext& ctx) {
    auto* e = static_cast<TextEntry*>(ctx.object);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e->base.id, "baseId");
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e->base.kind, "baseKind");
    SchemaBlob::read_nested(ctx, "texts", kCountedTextLayout, read_counted_text, e->texts, sizeof(CountedText), 2);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e->value_a, "valueA");
    read_u8_member(ctx, "byteA", &e->byte_a, -1);
    read_u8_member(ctx, "byteB", &e->byte_b, -1);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e->value_b, "valueB");
    read_u8_member(ctx, "byteC", &e->byte_c, -1);
    read_u8_member(ctx, "byteD", &e->byte_d, -1);
}

// ---- the member ---------------------------------------------------------------------------------

uint32_t member_size(const RecordDatabase& db, const RecordField& f) { return record_field_width(db, f); }
uint32_t clamp_position(const RecordBlob& blob, uint64_t at) {
    return at > blob.size ? blob.size : static_cast<uint32_t>(at);
}

void declare_map_part(RecordLayout& member, RecordDatabase& db) {
    bool existed = false;
    RecordLayout* map = db.find_or_create_layout(kMapLayout, &existed);
    if (!map) return;
    if (!existed) {
        RecordField::add_u16(*map, db, counted_array_count_name(kIdsName).c_str(), 1);
        RecordField::add_by_type_name_b(*map, db, counted_array_key_name(kIdsName).c_str(), kIdMapLimit);
        RecordField::add_by_type_name_b(*map, db, counted_array_element_name(kIdsName).c_str(), kIdMapLimit);
    }
    RecordField::add_nested(member, db, kMapField, *map, 1);
}

void declare_entries(RecordLayout& member, RecordDatabase& db) {
    RecordField::add_u16(member, db, counted_array_count_name(kEntriesName).c_str(), 1);
    SchemaContext ctx{&member, &db, nullptr, nullptr, nullptr, 0, 0};
    SchemaBlob::declare_nested(ctx, counted_array_element_name(kEntriesName).c_str(), kTextEntryLayout,
                               declare_text_entry, TextEntryList::kCapacity);
}

void write_map_part(const RecordLayout& member, RecordDatabase& db, ByteBuffer& buffer, uint32_t p,
                    const IdMap7088& ids) {
    const RecordField* f = member.find_field(kMapField);
    const RecordLayout* map = db.find_layout(kMapLayout);
    if (!f || !map) return;
    const uint32_t at = p + f->offset;
    // Keys and values of the occupied slots in ascending slot order (at most the 665 stored).
    uint32_t keys[kIdMapLimit];
    uint32_t values[kIdMapLimit];
    int32_t n = 0;
    for (int32_t i = 0; i < ids.capacity() && n < kIdMapLimit; ++i) {
        if (!ids.is_live(i)) continue;
        std::memcpy(&keys[n], ids.slot(i), 4);
        std::memcpy(&values[n], ids.slot(i) + 4, 4);
        ++n;
    }
    const uint16_t count = static_cast<uint16_t>(n);
    RecordField::write_u16_array(*map, db, buffer, at, &count, counted_array_count_name(kIdsName).c_str(), 1);
    RecordField::write_u32_array(*map, db, buffer, at, keys, counted_array_key_name(kIdsName).c_str(), n);
    RecordField::write_u32_array(*map, db, buffer, at, values, counted_array_element_name(kIdsName).c_str(), n);
}

void read_map_part(const RecordLayout& member, RecordDatabase& db, const RecordBlob& blob, uint32_t p, IdMap7088& ids) {
    const RecordField* f = member.find_field(kMapField);
    const RecordLayout* map = db.find_layout(kMapLayout);
    if (!f || !map) return;
    const uint32_t at = clamp_position(blob, static_cast<uint64_t>(p) + f->offset);
    ids.clear();
    const ComposedName count_name = counted_array_count_name(kIdsName);
    const ComposedName key_name = counted_array_key_name(kIdsName);
    const ComposedName value_name = counted_array_element_name(kIdsName);
    if (!map->find_field(count_name.c_str())) return;
    uint16_t stored = 0;
    RecordField::read_u16(*map, db, blob, at, &stored, count_name.c_str(), 0);
    const RecordField* key_field = map->find_field(key_name.c_str());
    const RecordField* value_field = map->find_field(value_name.c_str());
    if (!key_field || !value_field) return;
    // More pairs than the map may hold (or than the fields store) are not read: a count above
    // 665 reads 665 pairs.
    const int32_t n = std::min<int32_t>({stored, kIdMapLimit, key_field->count, value_field->count});
    uint32_t keys[kIdMapLimit];
    uint32_t values[kIdMapLimit];
    const bool native = db.native_order == 1;
    const uint32_t kw = record_field_width(db, *key_field), vw = record_field_width(db, *value_field);
    for (int32_t i = 0; i < n; ++i) {
        bool ok = false;
        keys[i] = static_cast<uint32_t>(
            read_stored_element(blob, static_cast<uint64_t>(at) + key_field->offset + static_cast<uint64_t>(i) * kw, kw,
                                native, &ok));
        values[i] = static_cast<uint32_t>(
            read_stored_element(blob, static_cast<uint64_t>(at) + value_field->offset + static_cast<uint64_t>(i) * vw,
                                vw, native, &ok));
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t key = static_cast<int32_t>(keys[i]);
        // The empty key cannot be stored, and a map without room (a released record) takes nothing.
        if (key == ids.fields.empty_key) continue;
        if (ids.find(key) >= ids.capacity() && ids.count() >= ids.fields.limit) continue;
        bool found = false;
        const int32_t s = ids.find_or_insert(&key, &found);
        if (s < 0) continue;
        std::memcpy(ids.slot(s), &key, 4);
        std::memcpy(ids.slot(s) + 4, &values[i], 4);  // a repeated key keeps its last value
    }
}

// A slot the list opens for a stored entry starts from the list's defaults.
void reset_entry(TextEntry& e) {
    std::memset(static_cast<void*>(&e), 0, sizeof(TextEntry));
    for (CountedText& t : e.texts) t.reset();
}

void write_entries(const RecordLayout& member, RecordDatabase& db, ByteBuffer& buffer, uint32_t p,
                   const TextEntryList& list) {
    const int32_t n = std::clamp(list.count, 0, TextEntryList::kCapacity);
    const uint16_t count = static_cast<uint16_t>(n);
    RecordField::write_u16_array(member, db, buffer, p, &count, counted_array_count_name(kEntriesName).c_str(), 1);
    const RecordField* f = member.find_field(counted_array_element_name(kEntriesName).c_str());
    if (!f) return;
    const uint32_t stride = member_size(db, *f);
    RecordLayout* element = db.find_layout(kTextEntryLayout);
    if (!element) return;
    for (int32_t k = 0; k < n; ++k) {
        SchemaContext ctx{element, &db, const_cast<TextEntry*>(&list.entries[k]), &buffer, nullptr,
                          p + f->offset + static_cast<uint32_t>(k) * stride, 0};
        write_text_entry(ctx);
    }
}

void read_entries(const RecordLayout& member, RecordDatabase& db, const RecordBlob& blob, uint32_t p,
                  TextEntryList& list) {
    uint16_t stored = 0;
    RecordField::read_u16(member, db, blob, p, &stored, counted_array_count_name(kEntriesName).c_str(), 0);
    const int32_t n = std::min<int32_t>(stored, TextEntryList::kCapacity);
    while (list.count < n) {
        TextEntry* e = list.insert_at(list.count);
        if (!e) break;
        reset_entry(*e);
    }
    for (int32_t i = n; i < list.count; ++i) list.entries[i].texts[0].length = list.entries[i].texts[1].length = 0;
    list.count = std::min(list.count, n);
    const RecordField* f = member.find_field(counted_array_element_name(kEntriesName).c_str());
    if (!f) return;
    // Entries step by the stored entry size, so entries saved with other members stay readable.
    const uint32_t stride = member_size(db, *f);
    RecordLayout* element = db.find_layout(kTextEntryLayout);
    if (!element) return;
    const int32_t k_end = std::min<int32_t>(list.count, f->count);
    for (int32_t k = 0; k < k_end; ++k) {
        const uint64_t at = static_cast<uint64_t>(p) + f->offset + static_cast<uint64_t>(k) * stride;
        SchemaContext ctx{element, &db, &list.entries[k], nullptr, &blob, clamp_position(blob, at), 0};
        read_text_entry(ctx);
    }
}

}  // namespace

void declare_schema(RecordLayout& owner, RecordDatabase& db, const NameArg& name) {
    bool existed = false;
    RecordLayout* member = db.find_or_create_layout(kLayout, &existed);
    if (!member) return;
    if (!existed) {
        declare_map_part(*member, db);
        declare_entries(*member, db);
    }
    RecordField::add_nested(owner, db, name, *member, 1);
}

uint32_t write_schema(const RecordLayout& owner, RecordDatabase& db, ByteBuffer& buffer, uint32_t position,
                      const IdMap7088& ids, const TextEntryList& list, const NameArg& name) {
    const RecordField* f = owner.find_field(name);
    const RecordLayout* member = db.find_layout(kLayout);
    if (!f || !member) return 0;
    const uint32_t p = position + f->offset;
    write_map_part(*member, db, buffer, p, ids);
    write_entries(*member, db, buffer, p, list);
    return member_size(db, *f);
}

uint32_t read_schema(const RecordLayout& owner, RecordDatabase& db, const RecordBlob& blob, uint32_t position,
                     IdMap7088& ids, TextEntryList& list, const NameArg& name) {
    const RecordField* f = owner.find_field(name);
    if (!f) return 0;
    const uint32_t size = member_size(db, *f);
    const RecordLayout* member = db.find_layout(kLayout);
    if (!member) return size;
    const uint32_t p = clamp_position(blob, static_cast<uint64_t>(position) + f->offset);
    read_map_part(*member, db, blob, p, ids);
    read_entries(*member, db, blob, p, list);
    return size;
}

}  // namespace IdMapMember
