/*
 * Fills the entries of a graphic set and moves a 19-entry set to and from a schema blob. An entry
 * is a data buffer, an item pointing into that buffer, and a map slot tying an id to the entry's
 * index. The saved form holds only the id and index pairs and the buffers. Loading therefore
 * clears the map, refills it from the pairs that pass the checks, reads the buffers and then
 * rebuilds the items from the map.
 */
#include "vector/graphics/graphic_sets.h"

#include <algorithm>

#include "records/layouts/record_fields.h"
#include "records/layouts/schema_blob.h"

// The source's capacity, not its used length, sets how many bytes are copied. A source of capacity
// 10,000 with 9,000 used ends up as 8,192 and 8,192; a smaller one leaves the buffer's tail bytes
// as they were.
void GraphicSetEntryMap::copy_block(Bytes8K& payload, const GraphicData& block) {
    const uint32_t cap = std::min(uint32_t{block.capacity}, Bytes8K::kDataBytes);
    const uint32_t used = std::min(uint32_t{block.used}, cap);
    payload.capacity = cap;
    payload.used = used;
    std::memcpy(payload.bytes, block.bytes(), cap);
}

// The item points into the payload it is given, so this must run again whenever the set's bytes
// land at another address. Id 1024 in a set of 19 gives the name set19_graphic_1024 and turns the
// user flag on; id 1023 turns it off.
void GraphicSetEntryMap::name_item(GraphicItem& item, int32_t set_size, int32_t id, Bytes8K& payload) {
    char text[261];
    std::snprintf(text, sizeof text, kNamePattern, set_size, id);
    item.set_name(text);
    item.id = id;
    item.data = payload.as_data();
    item.set_user_flag(graphic_id_is_user(static_cast<uint32_t>(id)));
}

namespace graphic_set19_schema {

namespace {

constexpr int32_t kN = GraphicSet19::kEntries;

struct Names {
    ComposedName map_count, map_ids, map_slots, buffer_count, buffer_items;
};
// Both counts end in _count, so the two prefixes must differ or their fields would share one name.
Names names(const char* map_field, const char* buffer_field) {
    Names n{};
    std::snprintf(n.map_count.text, sizeof n.map_count.text, "%s_count", map_field);
    std::snprintf(n.map_ids.text, sizeof n.map_ids.text, "%s_ids", map_field);
    std::snprintf(n.map_slots.text, sizeof n.map_slots.text, "%s_slots", map_field);
    std::snprintf(n.buffer_count.text, sizeof n.buffer_count.text, "%s_count", buffer_field);
    std::snprintf(n.buffer_items.text, sizeof n.buffer_items.text, "%s_items", buffer_field);
    return n;
}

constexpr const char* kHeaderField = "header";
constexpr const char* kDataField = "data";

void declare_buffer(SchemaContext& ctx) {
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, kHeaderField, 2);
    ctx.layout->add_field(*ctx.db, record_name_hash(kDataField), kRawLayout, Bytes8K::kDataBytes, kDataField);
}

void write_buffer(SchemaContext& ctx) {
    const auto* b = static_cast<const Bytes8K*>(ctx.object);
    // Capacity comes first, then used; read_buffer takes them back by position.
    const uint32_t header[2] = {b->capacity, b->used};
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, header, kHeaderField, 2);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, b->bytes, kDataField, Bytes8K::kDataBytes);
}

// A header or data field that would extend past the blob reads as zeros.
void read_buffer(SchemaContext& ctx) {
    auto* b = static_cast<Bytes8K*>(ctx.object);
    b->capacity = b->used = 0;
    std::memset(b->bytes, 0, sizeof b->bytes);
    if (!ctx.layout) return;
    if (const RecordField* h = ctx.layout->find_field(kHeaderField)) {
        const uint32_t width = record_field_width(*ctx.db, *h);
        if (h->count >= 2 && ctx.blob->holds(static_cast<uint64_t>(ctx.base) + h->offset, 2ull * width)) {
            uint32_t v[2] = {0, 0};
            read_uint_elements_by_width(width, *h, *ctx.blob, ctx.base, v, 2, ctx.native());
            // The buffer holds 8,192 bytes: a stored header never claims more.
            b->capacity = std::min(v[0], Bytes8K::kDataBytes);
            // Limited by the capacity already cut above, so used never exceeds capacity: a stored
            // pair of 100 and 300 becomes 100 and 100.
            b->used = std::min(v[1], b->capacity);
        }
    }
    if (const RecordField* d = ctx.layout->find_field(kDataField)) {
        const uint64_t at = static_cast<uint64_t>(ctx.base) + d->offset;
        // The data is taken whole or not at all: a field that is not byte-wide or has fewer than
        // 8,192 elements leaves the zeros set above.
        if (record_field_width(*ctx.db, *d) == 1 && d->count >= Bytes8K::kDataBytes &&
            ctx.blob->holds(at, Bytes8K::kDataBytes))
            std::memcpy(b->bytes, ctx.blob->data + at, Bytes8K::kDataBytes);
    }
}

}  // namespace

void declare(SchemaContext& ctx, const char* map_field, const char* buffer_field) {
    const Names n = names(map_field, buffer_field);
    RecordField::add_u16(*ctx.layout, *ctx.db, n.map_count.c_str(), 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, n.map_ids.c_str(), kN);
    RecordField::add_u16(*ctx.layout, *ctx.db, n.map_slots.c_str(), kN);
    RecordField::add_u16(*ctx.layout, *ctx.db, n.buffer_count.c_str(), 1);
    SchemaBlob::declare_nested(ctx, n.buffer_items.c_str(), kBufferLayout, declare_buffer, kN);
}

void write(SchemaContext& ctx, const GraphicSet19& set, const char* map_field, const char* buffer_field) {
    const Names n = names(map_field, buffer_field);
    uint32_t ids[kN] = {};
    uint16_t slots[kN] = {};
    int32_t used = 0;
    // Live pairs are packed to the front of the arrays in slot order, which need not be the order
    // of their entry indices.
    for (int32_t s = 0; s < set.slot_map.capacity() && used < kN; ++s) {
        if (!set.slot_map.is_live(s)) continue;
        ids[used] = static_cast<uint32_t>(set.slot_map.key_at(s));
        slots[used] = static_cast<uint16_t>(set.entry_index(s));
        ++used;
    }
    const uint16_t count = static_cast<uint16_t>(used);
    const uint16_t buffers = kN;
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &count, n.map_count.c_str(), 1);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, ids, n.map_ids.c_str(), used);
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, slots, n.map_slots.c_str(), used);
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &buffers, n.buffer_count.c_str(), 1);
    // All 19 buffers go out in entry order, used or not, so a saved index still selects the right
    // buffer after loading.
    SchemaBlob::write_nested(ctx, n.buffer_items.c_str(), kBufferLayout, write_buffer,
                             const_cast<Bytes8K*>(set.payloads), sizeof(Bytes8K), kN);
}

int32_t read(SchemaContext& ctx, GraphicSet19& set, const char* map_field, const char* buffer_field) {
    if (set.slot_map.capacity() != GraphicSet19::kSlots) {
        set.slot_map.init(-1, 0, 8);
        set.slot_map.reserve(kN);
    }
    set.slot_map.clear();
    if (!ctx.layout) return 0;
    const Names n = names(map_field, buffer_field);
    uint16_t stored = 0;
    RecordField::read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &stored, n.map_count.c_str(), 0);
    int32_t skipped = 0;
    const int32_t want = std::min<int32_t>(stored, kN);
    // A stored count of 25 gives 19 wanted and 6 skipped at once.
    skipped += stored - want;
    int32_t ids[kN] = {};
    uint16_t slots[kN] = {};
    uint32_t wide[kN] = {};
    int32_t got = 0;
    const RecordField* fi = ctx.layout->find_field(n.map_ids.c_str());
    const RecordField* fs = ctx.layout->find_field(n.map_slots.c_str());
    if (fi && fs && want > 0) {
        got = std::min<int32_t>({want, fi->count, fs->count});
        // Ids and indices are only useful as pairs, so if either array fails to read, none are
        // kept and all wanted pairs count as skipped.
        if (!read_int_elements_by_width(record_field_width(*ctx.db, *fi), *fi, *ctx.blob, ctx.base, ids, got,
                                        ctx.native()) ||
            !read_uint_elements_by_width(record_field_width(*ctx.db, *fs), *fs, *ctx.blob, ctx.base, wide, got,
                                         ctx.native()))
            got = 0;
        // Clamping keeps a wide index out of range: 65,537 would otherwise wrap to 1 and pass the
        // check below as a valid entry.
        for (int32_t i = 0; i < got; ++i) slots[i] = wide[i] > 0xFFFFu ? 0xFFFFu : static_cast<uint16_t>(wide[i]);
    }
    skipped += want - got;
    for (int32_t i = 0; i < got; ++i) {
        if (ids[i] == -1 || slots[i] >= kN || set.slot_map.count() >= kN) {
            ++skipped;
            continue;
        }
        bool found = false;
        const int32_t s = set.slot_map.find_or_insert(&ids[i], &found);
        unsigned char* e = set.slot_map.slot(s);
        std::memcpy(e, &ids[i], 4);
        // The index sits right after the 4-byte id, where entry_index reads it.
        std::memcpy(e + 4, &slots[i], 2);
        e[6] = e[7] = 0;
    }
    SchemaBlob::read_nested(ctx, n.buffer_items.c_str(), kBufferLayout, read_buffer, set.payloads, sizeof(Bytes8K),
                            kN);
    // Needs the filled map, since names, ids and data pointers are derived from its live slots.
    set.name_items();
    return skipped;
}

}  // namespace graphic_set19_schema
