/*
 * Moves nested record members between native structures and stored bytes, using layouts looked up
 * in a record database. A member is found by name, its offset is added to the record's base, and
 * the work passes to the element's own schema code. The pair member goes through a shared wrapper
 * layout, which has to be declared before a list can be written or read. Array, pair and float
 * functions return the bytes the member spans, or 0 when its field is absent.
 */
#include "game/records/nested_members.h"

#include <algorithm>
#include <cstring>

#include "game/records/match_rules_schema.h"
#include "game/records/schema_members.h"

namespace NestedMembers {

// The caller provides room for n elements at first. With base 100, field offset 8 and stride 40,
// element 2 is read at 188, and n = 3 returns 120.
uint32_t read_element_array_g(const RecordLayout& stored, RecordDatabase& db, const RecordBlob& blob, uint32_t base,
                              MatchRules* first, const NameArg& name, int32_t n) {
    const RecordField* field = stored.find_field(name);
    if (!field || n <= 0) return 0;
    const uint32_t stride = record_field_width(db, *field);
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t at = static_cast<uint64_t>(base) + field->offset + static_cast<uint64_t>(i) * stride;
        // Records past the blob's end read as zeros; the position is held at the end so that it
        // cannot wrap back into the data.
        MatchRules::read_schema(first[i], db, blob, at > blob.size ? blob.size : static_cast<uint32_t>(at));
    }
    return static_cast<uint32_t>(n) * stride;
}

uint32_t write_element_array_g(const RecordLayout& layout, RecordDatabase& db, ByteBuffer& buffer, uint32_t base,
                               const MatchRules* first, const NameArg& name, int32_t n) {
    const RecordField* field = layout.find_field(name);
    if (!field) return 0;
    const uint32_t stride = record_field_width(db, *field);
    // A negative count becomes 0, so nothing is written and 0 is returned.
    const int32_t k = std::max(n, 0);
    for (int32_t i = 0; i < k; ++i)
        MatchRules::write_schema(first[i], db, buffer, base + field->offset + static_cast<uint32_t>(i) * stride);
    return static_cast<uint32_t>(k) * stride;
}

void declare_pair_member(RecordLayout& owner, RecordDatabase& db, const NameArg& name) {
    bool existed = false;
    RecordLayout* wrapper = db.find_or_create_layout(kEntryListTypeName, &existed);
    if (!wrapper) return;
    // The wrapper layout is shared by every owner in the database, so its array is added only on
    // creation; a later call would otherwise declare it again.
    if (!existed) {
        SchemaContext ctx{wrapper, &db, nullptr, nullptr, nullptr, 0, 0};
        DayPlanFields::add_struct_array(ctx, kEntryListMemberName);
    }
    RecordField::add_nested(owner, db, name, *wrapper, 1);
}

uint32_t write_pair_member(const RecordLayout& layout, RecordDatabase& db, ByteBuffer& buffer, uint32_t base,
                           const CountedArray3080& list, const NameArg& name) {
    const RecordField* field = layout.find_field(name);
    RecordLayout* wrapper = db.find_layout(kEntryListTypeName);
    if (!field || !wrapper) return 0;
    // The context starts at the wrapper's own position, because member offsets inside the wrapper
    // count from there. The cast is needed because the context takes a mutable pointer.
    SchemaContext ctx{wrapper, &db, const_cast<CountedArray3080*>(&list), &buffer, nullptr, base + field->offset, 0};
    // The count is held to the list's storage: -1 writes no entries, and a count above kStorage
    // writes kStorage of them.
    DayPlanFields::write_struct_array(ctx, list.days, std::clamp(list.count, 0, CountedArray3080::kStorage),
                                      kEntryListMemberName);
    return record_field_width(db, *field);
}

uint32_t read_pair_member(const RecordLayout& stored, RecordDatabase& db, const RecordBlob& blob, uint32_t base,
                          CountedArray3080& list, const NameArg& name) {
    const RecordField* field = stored.find_field(name);
    if (!field) return 0;
    const uint32_t size = record_field_width(db, *field);
    RecordLayout* wrapper = db.find_layout(kEntryListTypeName);
    // Without the wrapper layout the list stays untouched, yet the field's width is still
    // returned.
    if (!wrapper) return size;
    // Summed in 64 bits and then held at the blob's end: base 480 plus offset 40 in a 500-byte
    // blob gives 500.
    const uint64_t at = static_cast<uint64_t>(base) + field->offset;
    SchemaContext ctx{wrapper, &db, &list, nullptr, &blob, at > blob.size ? blob.size : static_cast<uint32_t>(at), 0};
    DayPlanFields::read_struct_array(ctx, list, kEntryListMemberName);
    return size;
}

// The fallback serves only a missing field. If the field exists but its bytes cannot be read,
// out32 keeps its old content; both cases return 0.
uint32_t read_float_or_default(const RecordLayout& stored, RecordDatabase& db, const RecordBlob& blob, uint32_t base,
                               void* out32, const NameArg& name, const uint32_t* fallback) {
    const RecordField* field = stored.find_field(name);
    if (!field) {
        if (fallback) std::memcpy(out32, fallback, 4);
        return 0;
    }
    const uint32_t width = record_field_width(db, *field);
    bool ok = false;
    const uint64_t v = read_stored_element(blob, static_cast<uint64_t>(base) + field->offset, width,
                                           db.native_order == 1, &ok);
    if (!ok) return 0;
    // The low 32 bits are copied as they are, with no numeric conversion, so a float keeps its
    // exact bit pattern.
    const uint32_t word = static_cast<uint32_t>(v);
    std::memcpy(out32, &word, 4);
    return width;
}

// Here base is already the start of the entry, so no field offset is added. When the entry's
// layout is not in the database, the entry keeps its current values.
void read_nested_member_f(MatchRulesEntry& entry, RecordDatabase& db, const RecordBlob& blob, uint32_t base) {
    RecordLayout* stored = db.find_layout(kRulesEntryTypeName);
    if (!stored) return;
    SchemaContext ctx{stored, &db, &entry, nullptr, &blob, base, 0};
    read_u16_member(ctx, match_rules_schema::kFirstOver, &entry.first, 0);
    read_u16_member(ctx, match_rules_schema::kLastOver, &entry.last, 0);
    read_u16_member(ctx, match_rules_schema::kLength, &entry.length, 0);
    read_u8_member(ctx, match_rules_schema::kValue, &entry.max_count, 0);
    read_u8_member(ctx, match_rules_schema::kKind, &entry.mode, 1);
}

}  // namespace NestedMembers
