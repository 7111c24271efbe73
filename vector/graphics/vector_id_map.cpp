/*
 * Keeps id pairs in a fixed array of hash slots and moves them between maps, value streams and
 * record fields. Probing and slot claiming come from the base map, while the methods here read and
 * write the key and value inside a slot. Pairs arriving from a stream or a record pass through
 * try_set, which refuses what set cannot take, and the refusals are counted for the caller. Both
 * saved forms hold only live pairs, so slot positions are rebuilt on load.
 */
#include "vector/graphics/vector_id_map.h"

#include <cstdio>
#include <cstring>

#include "records/layouts/record_fields.h"

void VectorIdMap::construct() {
    init(-1, 0, kEntryBytes);
    reserve(kLimit);
}

// Leaves capacity 0, which makes try_set refuse every key until assign or read_schema sees the
// wrong slot count and constructs the map again.
void VectorIdMap::destroy() {
    clear();
    fields.capacity = 0;
    fields.limit = 0;
}

void VectorIdMap::assign(const VectorIdMap& other) {
    if (&other == this) return;
    if (capacity() != kSlots) construct();
    if (other.capacity() == kSlots) {
        // Copying raw slots is valid only because both maps have the same slot count, so each key
        // stays where probing expects it.
        std::memcpy(entries, other.entries, kSlots * kEntryBytes);
        fields.count = other.fields.count;
    } else {
        clear();
    }
}

int32_t* VectorIdMap::find_value(int32_t key) {
    const int32_t s = find(key);
    // An absent key is reported as an index at or past the capacity, not as a negative one.
    if (s >= capacity()) return nullptr;
    return reinterpret_cast<int32_t*>(slot(s)) + 1;
}

VectorIdMap::Lookup VectorIdMap::get(int32_t key) const {
    const int32_t* v = find_value(key);
    return v ? Lookup{*v, true} : Lookup{0, false};
}

int32_t VectorIdMap::set(int32_t key, int32_t value) {
    bool found = false;
    const int32_t s = find_or_insert_key(key, &found);
    if (s < 0) return s;
    int32_t* e = reinterpret_cast<int32_t*>(slot(s));
    // A claimed slot has no key until it is written here; for a known key only the value changes.
    if (!found) e[0] = key;
    e[1] = value;
    return s;
}

bool VectorIdMap::try_set(int32_t key, int32_t value) {
    if (key == -1 || capacity() <= 0) return false;
    // A full map still accepts a new value for a key it holds; only a 666th key is refused, before
    // set could reach the fatal insert.
    if (is_full() && !find_value(key)) return false;
    return set(key, value) >= 0;
}

int32_t VectorIdMap::transfer(IdValueStream& stream) {
    if (stream.writing()) {
        uint64_t n = static_cast<uint64_t>(count()) & 0xFFFFu;
        stream.transfer(n, 1ull << 16);
        for (int32_t i = 0; i < capacity(); ++i) {
            if (!is_live(i)) continue;
            // Going through uint32_t prevents sign extension: -2 is sent as 4294967294, inside the
            // 2^32 range.
            uint64_t k = static_cast<uint32_t>(key_of_slot(i));
            uint64_t v = static_cast<uint32_t>(value_of_slot(i));
            stream.transfer(k, 1ull << 32);
            stream.transfer(v, 1ull << 32);
        }
        return 0;
    }
    uint64_t n = 0;
    stream.transfer(n, 1ull << 16);
    n &= 0xFFFFu;
    int32_t skipped = 0;
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t k = 0, v = 0;
        stream.transfer(k, 1ull << 32);
        stream.transfer(v, 1ull << 32);
        // Both values are already consumed here, so a refused pair does not shift the ones after
        // it. A repeated key overwrites the earlier value and is not counted as skipped.
        if (!try_set(static_cast<int32_t>(static_cast<uint32_t>(k)), static_cast<int32_t>(static_cast<uint32_t>(v))))
            ++skipped;
    }
    return skipped;
}

namespace {

struct FieldNames {
    ComposedName count, keys, values;
};
FieldNames field_names(const char* field) {
    FieldNames n{};
    std::snprintf(n.count.text, sizeof n.count.text, "%s_count", field);
    std::snprintf(n.keys.text, sizeof n.keys.text, "%s_keys", field);
    std::snprintf(n.values.text, sizeof n.values.text, "%s_values", field);
    return n;
}

// n stored integers of the named field, widths converted; the elements read (0 when missing).
int32_t read_ints(SchemaContext& ctx, const char* name, int32_t* out, int32_t n) {
    const RecordField* f = ctx.layout->find_field(name);
    // Negative means a missing field or failed read, which read_schema tells apart from zero
    // elements.
    if (!f) return -1;
    const uint32_t width = record_field_width(*ctx.db, *f);
    // Elements past the clamped n are left unwritten in out, so the caller may use only as many as
    // are returned.
    if (n > f->count) n = f->count;
    for (int32_t i = 0; i < n; ++i) out[i] = 0;
    if (n <= 0) return 0;
    if (!read_int_elements_by_width(width, *f, *ctx.blob, ctx.base, out, n, ctx.native())) return -1;
    return n;
}

}  // namespace

void VectorIdMap::declare_layout(SchemaContext& ctx, const char* field_name) {
    const FieldNames n = field_names(field_name);
    RecordField::add_u16(*ctx.layout, *ctx.db, n.count.c_str(), 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, n.keys.c_str(), kLimit);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, n.values.c_str(), kLimit);
}

void VectorIdMap::write_schema(SchemaContext& ctx, const char* field_name) const {
    const FieldNames n = field_names(field_name);
    // Live pairs are packed to the front, so the same index in both arrays belongs to one pair.
    uint32_t keys[kLimit] = {}, values[kLimit] = {};
    int32_t used = 0;
    for (int32_t i = 0; i < capacity() && used < kLimit; ++i) {
        if (!is_live(i)) continue;
        keys[used] = static_cast<uint32_t>(key_of_slot(i));
        values[used] = static_cast<uint32_t>(value_of_slot(i));
        ++used;
    }
    const uint16_t c = static_cast<uint16_t>(used);
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &c, n.count.c_str(), 1);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, keys, n.keys.c_str(), used);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, values, n.values.c_str(), used);
}

int32_t VectorIdMap::read_schema(SchemaContext& ctx, const char* field_name) {
    if (capacity() != kSlots) construct();
    clear();
    if (!ctx.layout) return 0;
    const FieldNames n = field_names(field_name);
    uint16_t stored = 0;
    RecordField::read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &stored, n.count.c_str(), 0);
    int32_t want = stored < kLimit ? stored : kLimit;
    // With 700 stored, want is 665 and skipped starts at 35; if the key field then holds only 660
    // elements, 660 pairs are read and skipped becomes 40.
    int32_t skipped = stored - want;
    int32_t keys[kLimit], values[kLimit];
    const int32_t got_keys = read_ints(ctx, n.keys.c_str(), keys, want);
    const int32_t got_values = read_ints(ctx, n.values.c_str(), values, want);
    if (got_keys < 0 || got_values < 0) return 0;
    const int32_t pairs = got_keys < got_values ? got_keys : got_values;
    skipped += want - pairs;
    for (int32_t i = 0; i < pairs; ++i)
        if (!try_set(keys[i], values[i])) ++skipped;
    return skipped;
}
