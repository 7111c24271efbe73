#pragma once
// The innings scorecard as the match records hold it: the batting side's code, the batting and
// bowling lines keyed by player id (inline areas of 16 slots), twelve and ten player positions,
// one byte and four extras. Header-only so that the state module's source list is not touched.
#include <cstdint>
#include <cstring>

#include "records/layouts/counted_arrays.h"
#include "script/binding/int_hash_map.h"

// A line entry: the player id and a packed value.
struct InningsLineEntry {
    int32_t player;
    int32_t value;
};
using InningsLineMap = IntHashMap<16 * sizeof(InningsLineEntry)>;

// Copies a map with an inline area whole (slot area and header), so that the copy keeps the
// source's slot positions and points at its own area.
template <size_t N>
void copy_inline_map(IntHashMap<N>& dst, const IntHashMap<N>& src) {
    if (&dst == &src) return;
    std::memcpy(dst.inline_storage.bytes, src.inline_storage.bytes, N);
    dst.fields = src.fields;
    if (!src.entries) {
        dst.entries = nullptr;
    } else if (src.uses_inline_storage()) {
        dst.entries = dst.inline_storage.data();
    } else {
        // Maps of these records never leave their inline area (grow step 0); one that did is not
        // copied and the copy is left empty.
        dst.entries = nullptr;
        dst.fields.capacity = dst.fields.limit = dst.fields.count = 0;
    }
}

struct Innings {
    uint8_t present;  // 0 no innings, else the code (1 or 2) of the side that bats
    InningsLineMap batting;
    InningsLineMap bowling;
    int32_t order[12];
    int32_t fielders[10];
    uint8_t byte_after;
    uint16_t extras[4];

    Innings() { init(); }
    void init() {
        present = 0;
        for (InningsLineMap* m : {&batting, &bowling}) {
            m->init(-1, 0, sizeof(InningsLineEntry));
            m->reserve(12);
        }
        for (int32_t& v : order) v = -1;
        for (int32_t& v : fielders) v = -1;
        byte_after = 0;
        for (uint16_t& e : extras) e = 0;
    }
    void assign(const Innings& src) {
        if (&src == this) return;
        present = src.present;
        copy_inline_map(batting, src.batting);
        copy_inline_map(bowling, src.bowling);
        std::memcpy(order, src.order, sizeof order);
        std::memcpy(fielders, src.fielders, sizeof fielders);
        byte_after = src.byte_after;
        std::memcpy(extras, src.extras, sizeof extras);
    }
    // Both maps cleared and left without capacity.
    void release() {
        for (InningsLineMap* m : {&batting, &bowling}) {
            m->clear();
            m->fields.capacity = 0;
            m->fields.limit = 0;
        }
    }
};

// The saved form of one innings; each line map is saved as a counted list of its live entries.
namespace innings_schema {
constexpr const char* kLayout = "Innings";
constexpr const char* kLineLayout = "InningsLine";
constexpr const char* kBatting = "batting";
constexpr const char* kBowling = "bowling";
constexpr const char* kPresent = "present";
constexpr const char* kOrder = "order";
constexpr const char* kFielders = "fielders";
constexpr const char* kByte = "byteAfter";
constexpr const char* kExtras = "extras";

inline void declare_line(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "player", 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "value", 1);
}
inline void write_line(SchemaContext& ctx) {
    const auto* e = static_cast<const InningsLineEntry*>(ctx.object);
    const uint32_t v[2] = {static_cast<uint32_t>(e->player), static_cast<uint32_t>(e->value)};
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &v[0], "player", 1);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &v[1], "value", 1);
}
inline void read_line(SchemaContext& ctx) {
    auto* e = static_cast<InningsLineEntry*>(ctx.object);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e->player, "player");
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &e->value, "value");
}
inline void write_map(SchemaContext& ctx, const InningsLineMap& map, const char* name) {
    InningsLineEntry lines[16];
    uint16_t n = 0;
    for (int32_t i = 0; i < map.capacity() && n < 16; ++i) {
        if (map.is_live(i)) std::memcpy(&lines[n++], map.slot(i), sizeof(InningsLineEntry));
    }
    CountedArray::write_records(ctx, name, kLineLayout, write_line, lines, sizeof(InningsLineEntry), n);
}
// The map takes the stored entries it has room for (a released map takes none).
inline void read_map(SchemaContext& ctx, InningsLineMap& map, const char* name) {
    if (!ctx.layout->find_field(counted_array_element_name(name).c_str())) return;
    InningsLineEntry lines[16];
    const int32_t n = CountedArray::read_records(ctx, name, kLineLayout, read_line, lines, sizeof(InningsLineEntry),
                                                 CountedArray::read_count(ctx, name), 16);
    map.clear();
    for (int32_t i = 0; i < n; ++i) {
        if (lines[i].player == map.fields.empty_key || map.count() >= map.fields.limit) continue;
        bool found = false;
        const int32_t s = map.find_or_insert(&lines[i].player, &found);
        if (s >= 0) std::memcpy(map.slot(s), &lines[i], sizeof(InningsLineEntry));
    }
}

inline void declare(SchemaContext& ctx) {
    RecordField::add_u8(*ctx.layout, *ctx.db, kPresent, 1);
    CountedArray::declare_records(ctx, kBatting, kLineLayout, declare_line, 16);
    CountedArray::declare_records(ctx, kBowling, kLineLayout, declare_line, 16);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kOrder, 12);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kFielders, 10);
    RecordField::add_u8(*ctx.layout, *ctx.db, kByte, 1);
    RecordField::add_u16(*ctx.layout, *ctx.db, kExtras, 4);
}
inline void write(SchemaContext& ctx) {
    const auto* in = static_cast<const Innings*>(ctx.object);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &in->present, kPresent, 1);
    write_map(ctx, in->batting, kBatting);
    write_map(ctx, in->bowling, kBowling);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base,
                                 reinterpret_cast<const uint32_t*>(in->order), kOrder, 12);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base,
                                 reinterpret_cast<const uint32_t*>(in->fielders), kFielders, 10);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &in->byte_after, kByte, 1);
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, in->extras, kExtras, 4);
}
inline void read(SchemaContext& ctx) {
    auto* in = static_cast<Innings*>(ctx.object);
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &in->present, kPresent, 1);
    read_map(ctx, in->batting, kBatting);
    read_map(ctx, in->bowling, kBowling);
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, in->order, kOrder, 12);
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, in->fielders, kFielders, 10);
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &in->byte_after, kByte, 1);
    const RecordField* extras = ctx.layout->find_field(kExtras);
    if (extras && record_field_width(*ctx.db, *extras) == 2) {
        read_u16_elements(*extras, *ctx.blob, ctx.base, in->extras, 4, ctx.native());
    }
}

// The four innings as a counted array member.
inline void declare_array(SchemaContext& ctx, const NameArg& name) {
    CountedArray::declare_records(ctx, name, kLayout, declare, 4);
}
inline void write_array(SchemaContext& ctx, const Innings* innings, const NameArg& name) {
    CountedArray::write_records(ctx, name, kLayout, write, const_cast<Innings*>(innings), sizeof(Innings), 4);
}
// Reads at most four innings, however many the stored count claims.
inline void read_array(SchemaContext& ctx, Innings* innings, const NameArg& name) {
    CountedArray::read_records(ctx, name, kLayout, read, innings, sizeof(Innings), CountedArray::read_count(ctx, name),
                               4);
}
}  // namespace innings_schema
