#pragma once
// A counted fixed array of nested records (count, capacity, two reserved words, the records),
// and its saved form: a 16-bit count field and an element field of the whole capacity. Each
// record holds two 32-bit values and 24 entries of four 32-byte records. Header-only so that the
// state module's own source list is not touched.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/layouts/counted_arrays.h"

struct NestedRecord32 {
    int32_t values[8];
};
struct NestedEntry128 {
    NestedRecord32 records[4];
};
struct NestedRecord3080 {
    static constexpr int32_t kEntryCount = 24;
    int32_t value_a;
    int32_t value_b;
    NestedEntry128 entries[kEntryCount];
};
static_assert(sizeof(NestedRecord32) == 32 && sizeof(NestedEntry128) == 128 && sizeof(NestedRecord3080) == 3080);

template <int32_t Capacity>
struct CountedArray3080 {
    int32_t count;
    int32_t capacity;
    int32_t reserved[2];
    NestedRecord3080 records[Capacity];

    void init() {
        count = 0;
        capacity = Capacity;
        reserved[0] = reserved[1] = 0;
    }
    // Copies the count, then the used records.
    void assign(const CountedArray3080& src) {
        if (&src == this) return;
        count = src.count < Capacity ? src.count : Capacity;
        if (count > 0) std::memcpy(records, src.records, sizeof(NestedRecord3080) * static_cast<size_t>(count));
    }
};

namespace counted_array3080_schema {

constexpr const char* kRecordLayout = "NestedRecord3080";
constexpr const char* kEntryLayout = "NestedEntry128";
constexpr const char* kSubLayout = "NestedRecord32";
constexpr const char* kValueA = "valueA";
constexpr const char* kValueB = "valueB";
constexpr const char* kEntries = "entries";
constexpr const char* kRecords = "records";
constexpr const char* kValues = "values";

inline void declare_sub(SchemaContext& ctx) { RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kValues, 8); }
inline void write_sub(SchemaContext& ctx) {
    const auto* r = static_cast<const NestedRecord32*>(ctx.object);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base,
                                 reinterpret_cast<const uint32_t*>(r->values), kValues, 8);
}
inline void read_sub(SchemaContext& ctx) {
    auto* r = static_cast<NestedRecord32*>(ctx.object);
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, r->values, kValues, 8);
}

inline void declare_entry(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, kRecords, kSubLayout, declare_sub, 4);
}
inline void write_entry(SchemaContext& ctx) {
    SchemaBlob::write_nested(ctx, kRecords, kSubLayout, write_sub, static_cast<NestedEntry128*>(ctx.object)->records,
                             sizeof(NestedRecord32), 4);
}
inline void read_entry(SchemaContext& ctx) {
    SchemaBlob::read_nested(ctx, kRecords, kSubLayout, read_sub, static_cast<NestedEntry128*>(ctx.object)->records,
                            sizeof(NestedRecord32), 4);
}

inline void declare_record(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kValueA, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kValueB, 1);
    CountedArray::declare_records(ctx, kEntries, kEntryLayout, declare_entry, NestedRecord3080::kEntryCount);
}
inline void write_record(SchemaContext& ctx) {
    auto* r = static_cast<NestedRecord3080*>(ctx.object);
    const uint32_t a = static_cast<uint32_t>(r->value_a), b = static_cast<uint32_t>(r->value_b);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &a, kValueA, 1);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &b, kValueB, 1);
    CountedArray::write_records(ctx, kEntries, kEntryLayout, write_entry, r->entries, sizeof(NestedEntry128),
                                NestedRecord3080::kEntryCount);
}
inline void read_record(SchemaContext& ctx) {
    auto* r = static_cast<NestedRecord3080*>(ctx.object);
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &r->value_a, kValueA, 1);
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &r->value_b, kValueB, 1);
    CountedArray::read_records(ctx, kEntries, kEntryLayout, read_entry, r->entries, sizeof(NestedEntry128),
                               CountedArray::read_count(ctx, kEntries), NestedRecord3080::kEntryCount);
}

}  // namespace counted_array3080_schema

// The struct-array member: count field and element field of `Capacity` records.
namespace RecordFieldStructArray {

template <int32_t Capacity>
void declare(SchemaContext& ctx, const NameArg& name) {
    CountedArray::declare_records(ctx, name, counted_array3080_schema::kRecordLayout,
                                  counted_array3080_schema::declare_record, Capacity);
}
template <int32_t Capacity>
void write(SchemaContext& ctx, const CountedArray3080<Capacity>& array, const NameArg& name) {
    const int32_t n = array.count < 0 ? 0 : (array.count > Capacity ? Capacity : array.count);
    CountedArray::write_records(ctx, name, counted_array3080_schema::kRecordLayout,
                                counted_array3080_schema::write_record,
                                const_cast<NestedRecord3080*>(array.records), sizeof(NestedRecord3080),
                                static_cast<uint16_t>(n));
}
// Keeps at most Capacity records: the array takes the stored count (new records zeroed), then
// each record is read.
template <int32_t Capacity>
void read(SchemaContext& ctx, CountedArray3080<Capacity>& array, const NameArg& name) {
    if (!ctx.layout->find_field(counted_array_element_name(name).c_str())) return;
    uint16_t n = CountedArray::read_count(ctx, name);
    if (n > Capacity) n = Capacity;
    for (int32_t i = array.count < 0 ? 0 : array.count; i < n; ++i) std::memset(&array.records[i], 0, sizeof(NestedRecord3080));
    array.count = n;
    CountedArray::read_records(ctx, name, counted_array3080_schema::kRecordLayout,
                               counted_array3080_schema::read_record, array.records, sizeof(NestedRecord3080), n,
                               Capacity);
}

}  // namespace RecordFieldStructArray
