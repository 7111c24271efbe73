// Saved member shapes of the pair statistics' values. Counts are written from the values and
// clamped to the record when read; every element read is bounded by its stored member, so a
// blob whose counts claim more than its members hold reads only what is there.
#include "game/ai/pair_stats/pair_value_fields.h"

#include <cstring>

#include "game/records/schema_members.h"
#include "records/layouts/record_fields.h"

namespace pair_value_fields {
namespace {

constexpr uint8_t kNoByte = 128;
constexpr int32_t kMapPairs = 9;
constexpr int32_t kFloats = 64;
constexpr int32_t kSlots = 9;

// A null layout counts as a missing member, so read_byte_box and read_keyed_map can ask before
// they touch the layout; within_field has no such guard and needs a layout that is set.
bool has_field(const SchemaContext& ctx, const char* name) { return ctx.layout && ctx.layout->find_field(name); }

// n elements at most, and no more than the stored member holds.
int32_t within_field(const SchemaContext& ctx, const char* name, int32_t n) {
    // The count comes from the member as the layout declares it, so asking for 9 elements of a
    // member declared with 4 gives 4, and a missing member gives 0.
    const RecordField* f = ctx.layout->find_field(name);
    if (!f) return 0;
    return n < f->count ? n : f->count;
}

uint16_t stored_count(const SchemaContext& ctx, const char* name) {
    // Starting at 0 makes a read that stores nothing come out as an empty array.
    uint16_t n = 0;
    RecordField::read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &n, counted_array_count_name(name).c_str(), 0);
    return n;
}

// The count of an array is a u16 member of its own, separate from the elements; declare, write and
// read must all build its name through counted_array_count_name or they lose each other.
void add_u16_count(SchemaContext& ctx, const char* name) {
    RecordField::add_u16(*ctx.layout, *ctx.db, counted_array_count_name(name).c_str(), 1);
}

}  // namespace

// ---- byte box ---------------------------------------------------------------------------------

void declare_byte_box(SchemaContext& ctx) { RecordField::add_u8(*ctx.layout, *ctx.db, kByteBoxField, 1); }
void write_byte_box(SchemaContext& ctx) { write_byte_member(ctx, kByteBoxField, *static_cast<const uint8_t*>(ctx.object)); }
void read_byte_box(SchemaContext& ctx) {
    auto* out = static_cast<uint8_t*>(ctx.object);
    // A missing member overwrites the byte with kNoByte, so nothing the caller had there survives.
    if (!has_field(ctx, kByteBoxField)) {
        *out = kNoByte;
        return;
    }
    read_u8_member(ctx, kByteBoxField, out, -1);
}

// ---- keyed map --------------------------------------------------------------------------------

void declare_array_c(SchemaContext& ctx, const char* name) {
    // The map is laid out as a count and two parallel arrays, so pair i is key i with value i.
    add_u16_count(ctx, name);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, counted_array_key_name(name).c_str(), kMapPairs);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, counted_array_element_name(name).c_str(), kMapPairs);
}

// Packs the live slots to the front of both arrays in slot order: live slots 0, 3 and 7 become
// pairs 0, 1 and 2. Slot positions are not saved; read_keyed_map inserts the keys afresh.
void write_array_c(SchemaContext& ctx, const IntHashMap96& map, const char* name) {
    // The area holds 12 slots; the declared members take 9 pairs, which is the map's limit.
    constexpr int32_t kAreaSlots = static_cast<int32_t>(IntHashMap96::kAreaBytes / 8);
    uint32_t keys[kMapPairs];
    uint32_t values[kMapPairs];
    int32_t n = 0;
    // The scan stays inside the slot area even when the map's capacity claims more than the area
    // holds.
    const int32_t slots = map.capacity < kAreaSlots ? map.capacity : kAreaSlots;
    for (int32_t i = 0; i < slots && n < kMapPairs; ++i) {
        if (!map.is_live(i)) continue;
        std::memcpy(&keys[n], map.slot(i), 4);
        std::memcpy(&values[n], map.slot(i) + 4, 4);
        ++n;
    }
    // The count is the number of pairs copied here, not map.count, so it matches the two arrays
    // written next.
    write_u16_member(ctx, counted_array_count_name(name).c_str(), static_cast<uint16_t>(n));
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, keys,
                                 counted_array_key_name(name).c_str(), n);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, values,
                                 counted_array_element_name(name).c_str(), n);
}

void read_keyed_map(SchemaContext& ctx, IntHashMap96& map, const char* name) {
    // The reset comes before the checks, so a record without the map's members leaves an empty map
    // and not the previous pairs.
    reset_entry_map(map);
    if (!has_field(ctx, counted_array_count_name(name).c_str())) return;
    const ComposedName key_name = counted_array_key_name(name);
    const ComposedName value_name = counted_array_element_name(name);
    if (!has_field(ctx, key_name.c_str()) || !has_field(ctx, value_name.c_str())) return;
    int32_t n = stored_count(ctx, name);
    if (n > kMapPairs) n = kMapPairs;
    // Zeroed because the values may be cut shorter than the keys. With a count of 9, nine stored
    // keys and five stored values, pairs 5 to 8 go in with value 0.
    int32_t keys[kMapPairs] = {};
    int32_t values[kMapPairs] = {};
    const int32_t nk = within_field(ctx, key_name.c_str(), n);
    const int32_t nv = within_field(ctx, value_name.c_str(), n);
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, keys, key_name.c_str(), nk);
    RecordField::read_i32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, values, value_name.c_str(), nv);
    for (int32_t i = 0; i < nk; ++i) {
        // The map cannot hold its own empty key as an entry, so such a pair is dropped, as
        // map_store does for scripts.
        if (keys[i] == map.empty_key) continue;
        const uint32_t key = static_cast<uint32_t>(keys[i]);
        // A find result at or past capacity means the key is absent. Only a new key is refused
        // when the map is at its limit; a key already there still gets its value replaced.
        if (map.find(key) >= map.capacity && map.count >= map.limit) continue;  // no slot for it
        bool found = false;
        const int32_t s = map.find_or_insert(key, &found);
        std::memcpy(map.slot(s) + 4, &values[i], 4);  // a later duplicate overwrites
    }
}

// ---- 64 floats --------------------------------------------------------------------------------

void declare_array_a(SchemaContext& ctx, const char* name) {
    add_u16_count(ctx, name);
    RecordField::add_float(*ctx.layout, *ctx.db, counted_array_element_name(name).c_str(), kFloats);
}

void write_array_a(SchemaContext& ctx, const float* values, const char* name) {
    // The count is fixed at 64, since the entry's row has no length of its own.
    write_u16_member(ctx, counted_array_count_name(name).c_str(), kFloats);
    uint32_t words[kFloats];
    // The floats are copied as bit patterns, so the word writer stores them without any numeric
    // conversion.
    std::memcpy(words, values, sizeof words);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, words,
                                 counted_array_element_name(name).c_str(), kFloats);
}

// Fills at most the first n values and leaves the rest as they were; with n of 0 or no element
// member nothing changes.
void read_array_a(SchemaContext& ctx, int32_t n, float* values, const char* name) {
    if (n <= 0) return;
    const ComposedName element = counted_array_element_name(name);
    const RecordField* field = ctx.layout->find_field(element.c_str());
    if (!field) return;
    int32_t m = n > kFloats ? kFloats : n;
    // Both bounds apply in turn: a count of 100 drops to 64 for the destination, then to 40 if the
    // stored member holds only 40.
    if (m > field->count) m = field->count;
    const uint32_t width = record_field_width(*ctx.db, *field);
    // Four-byte elements are taken as raw words and copied bit for bit; any other stored width
    // goes through read_floats, which is told the width.
    if (width == 4) {
        uint32_t words[kFloats];
        RecordField::read_words32(*field, *ctx.blob, ctx.base, words, m, ctx.native());
        std::memcpy(values, words, static_cast<size_t>(m) * 4);
    } else {
        RecordField::read_floats(width, *field, *ctx.blob, ctx.base, values, m, ctx.native());
    }
}

// ---- nine entity bytes ------------------------------------------------------------------------

void declare_array_d(SchemaContext& ctx, const char* name) {
    add_u16_count(ctx, name);
    // Each slot is a nested one-byte record, unlike the plain byte array that declare_setting uses
    // for its slots.
    SchemaBlob::declare_nested(ctx, counted_array_element_name(name).c_str(), kByteBoxLayout, declare_byte_box, kSlots);
}

void write_array_d(SchemaContext& ctx, const uint8_t* bytes, const char* name) {
    write_u16_member(ctx, counted_array_count_name(name).c_str(), kSlots);
    // The cast only satisfies the non-const object pointer of the context; write_byte_box reads
    // the byte and does not change it.
    SchemaBlob::write_nested(ctx, counted_array_element_name(name).c_str(), kByteBoxLayout, write_byte_box,
                             const_cast<uint8_t*>(bytes), 1, kSlots);
}

// Counterpart of declare_array_d and write_array_d, not of declare_array_c, whose reader is
// read_keyed_map.
void read_array_c(SchemaContext& ctx, uint8_t* bytes, const char* name) {
    const uint16_t n = stored_count(ctx, name);
    SchemaBlob::read_nested(ctx, counted_array_element_name(name).c_str(), kByteBoxLayout, read_byte_box, bytes, 1,
                            n > kSlots ? kSlots : n);
}

// ---- one PairStatsEntry -----------------------------------------------------------------------

void declare_entry(SchemaContext& ctx) {
    // write_entry and read_entry use these same three names, so a member added here needs a line
    // in both.
    declare_array_c(ctx, kEntryMap);
    declare_array_a(ctx, kEntryValues);
    IntBox::declare_member(ctx, kEntryIndex, 1);
}

void write_entry(SchemaContext& ctx) {
    const auto* e = static_cast<const PairStatsEntry*>(ctx.object);
    write_array_c(ctx, e->map, kEntryMap);
    write_array_a(ctx, e->values, kEntryValues);
    // The local copy gives write_member a mutable address while the entry stays const.
    int32_t index = e->last;
    IntBox::write_member(ctx, kEntryIndex, &index, 1);
}

void read_entry(SchemaContext& ctx) {
    auto* e = static_cast<PairStatsEntry*>(ctx.object);
    read_keyed_map(ctx, e->map, kEntryMap);
    // Unlike the map, the floats are not cleared first: those past the stored count keep what the
    // entry held, so the caller decides their starting values.
    read_array_a(ctx, stored_count(ctx, kEntryValues), e->values, kEntryValues);
    IntBox::read_member(ctx, kEntryIndex, &e->last, 1);
}

// Reads the whole entry, floats and index included, not just the map. Without the layout in the
// database the entry stays untouched, and its map is not emptied either.
void read_map_member(PairStatsEntry& entry, RecordDatabase& db, const RecordBlob& blob, uint32_t base) {
    RecordLayout* layout = db.find_layout(kEntryLayout);
    if (!layout) return;
    SchemaContext ctx{layout, &db, &entry, nullptr, &blob, base, 0};
    read_entry(ctx);
}

// ---- the field-setting record -----------------------------------------------------------------

void declare_setting(SchemaContext& ctx) {
    RecordField::add_u8(*ctx.layout, *ctx.db, kSettingName, FieldSetting::kNameBytes);
    RecordField::add_u8(*ctx.layout, *ctx.db, kSettingBand, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, kSettingMode, 1);
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, kSettingTags, 1);
    add_u16_count(ctx, kSettingSlots);
    RecordField::add_u8(*ctx.layout, *ctx.db, counted_array_element_name(kSettingSlots).c_str(), kSlots);
    RecordField::add_bool(*ctx.layout, *ctx.db, kSettingOptionA, 1);
    RecordField::add_bool(*ctx.layout, *ctx.db, kSettingOptionB, 1);
}

void write_setting(SchemaContext& ctx) {
    const auto* s = static_cast<const FieldSetting*>(ctx.object);
    write_bytes_member(ctx, kSettingName, s->name, FieldSetting::kNameBytes);
    // Member names and struct fields differ here: band carries hand, mode kind, tags categories,
    // option A spare and option B enabled. read_setting must keep the same pairing.
    write_byte_member(ctx, kSettingBand, s->hand);
    write_byte_member(ctx, kSettingMode, s->kind);
    write_u32_member(ctx, kSettingTags, s->categories);
    write_u16_member(ctx, counted_array_count_name(kSettingSlots).c_str(), kSlots);
    write_bytes_member(ctx, counted_array_element_name(kSettingSlots).c_str(), s->positions, kSlots);
    write_byte_member(ctx, kSettingOptionA, s->spare);
    write_byte_member(ctx, kSettingOptionB, s->enabled);
}

void read_setting(SchemaContext& ctx) {
    auto* s = static_cast<FieldSetting*>(ctx.object);
    // Missing: empty. A stored text is cut at its first zero and to 24 characters, and never
    // taken from the members behind it.
    read_text_member(ctx, kSettingName, s->name, FieldSetting::kNameBytes, true);
    read_u8_member(ctx, kSettingBand, &s->hand, -1);
    read_u8_member(ctx, kSettingMode, &s->kind, -1);
    if (const RecordField* f = ctx.layout->find_field(kSettingTags)) {
        // Starts from the current value, so categories stays as it was if the reader stores
        // nothing.
        uint32_t tags = s->categories;
        read_uint_elements_by_width(record_field_width(*ctx.db, *f), *f, *ctx.blob, ctx.base, &tags, 1, ctx.native());
        s->categories = tags;
    }
    const ComposedName slots = counted_array_element_name(kSettingSlots);
    const uint16_t n = stored_count(ctx, kSettingSlots);
    // A count of 20 is cut to 9 for the positions array, then to 6 if the member holds six. A
    // missing member gives 0, and the positions are left alone.
    const int32_t m = within_field(ctx, slots.c_str(), n > kSlots ? kSlots : n);
    if (m > 0) RecordField::read_bytes(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, s->positions, slots.c_str(), m);
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &s->spare, kSettingOptionA, 1);
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &s->enabled, kSettingOptionB, 1);
}

RecordLayout* declare_nested_e(RecordDatabase& db) {
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(kSettingLayout, &existed);
    // Members are added only to a newly created layout, so repeated calls do not declare them
    // twice; a null layout is handed back to the caller.
    if (layout && !existed) {
        SchemaContext ctx{layout, &db, nullptr, nullptr, nullptr, 0, 0};
        declare_setting(ctx);
    }
    return layout;
}

void write_nested_e(const FieldSetting& setting, RecordDatabase& db, ByteBuffer& buffer, uint32_t base) {
    RecordLayout* layout = db.find_layout(kSettingLayout);
    // Nothing is written unless the layout already exists in this database, so declare_nested_e
    // has to run first when the database does not have it.
    if (!layout) return;
    SchemaContext ctx{layout, &db, const_cast<FieldSetting*>(&setting), &buffer, nullptr, base, 0};
    write_setting(ctx);
}

void read_nested_e(FieldSetting& setting, RecordDatabase& db, const RecordBlob& blob, uint32_t base) {
    RecordLayout* layout = db.find_layout(kSettingLayout);
    // Without the layout the setting keeps all its values, the name included, whereas read_setting
    // empties a name whose member is missing.
    if (!layout) return;
    SchemaContext ctx{layout, &db, &setting, nullptr, &blob, base, 0};
    read_setting(ctx);
}

}  // namespace pair_value_fields
