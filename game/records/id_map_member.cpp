/*
 * Stores an id map and a short entry list as one nested member of a record, and reads them back,
 * through layouts looked up by name in a RecordDatabase. The layouts must have been declared in
 * the database before writing, since the writer looks them up and gives up without them. Writing
 * and reading first work out where the member starts inside its owner, then pass that position to
 * a map half and an entries half, which add their own field offsets. Reading takes offsets, widths
 * and array lengths from the database it is given, so the stored layout decides how the bytes are
 * walked.
 */
#include "game/records/id_map_member.h"

#include <algorithm>
#include <cstring>

#include "game/records/schema_members.h"

namespace IdMapMember {

namespace {

// ---- the member ---------------------------------------------------------------------------------

uint32_t member_size(const RecordDatabase& db, const RecordField& f) { return record_field_width(db, f); }
// The position comes in as 64 bits so that adding two 32-bit offsets cannot wrap round to a small,
// plausible value. Past the end it becomes the end: with a blob of 100 bytes, 130 gives 100.
uint32_t clamp_position(const RecordBlob& blob, uint64_t at) {
    return at > blob.size ? blob.size : static_cast<uint32_t>(at);
}

// The map layout is shared by name across the database, so its three fields are added just by the
// call that creates it; adding them again would repeat them. The nested field, in contrast,
// belongs to the member passed in and is added either way.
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
    // Without an element layout the member keeps its count field but has no element array; the
    // entry writer and reader both stop after the count in that case.
    RecordLayout* element = EntryRecord::declare_schema(db);
    if (element)
        RecordField::add_nested(member, db, counted_array_element_name(kEntriesName).c_str(), *element,
                                TextEntryList::kCapacity);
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
    // The bound on n protects the two fixed arrays, as the map's capacity may be larger than what
    // is stored.
    for (int32_t i = 0; i < ids.capacity() && n < kIdMapLimit; ++i) {
        if (!ids.is_live(i)) continue;
        // A slot holds the key in its first four bytes and the value in the next four. Live slots
        // 3 and 9 land at indexes 0 and 1 of both arrays, so a pair is matched by index alone.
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
    // Clearing comes after the layout check: a database without the map layout leaves the map as
    // it was, while one whose layout lacks the count, key or value field leaves it empty.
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
    // Elements are stepped by their stored width: with a width of 4, key 3 starts 12 bytes after
    // the key field's offset.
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
        // An absent key shows as a position at or beyond the capacity, so a full map still takes a
        // new value for a key it holds and turns away just the new keys.
        if (ids.find(key) >= ids.capacity() && ids.count() >= ids.fields.limit) continue;
        bool found = false;
        const int32_t s = ids.find_or_insert(&key, &found);
        if (s < 0) continue;
        std::memcpy(ids.slot(s), &key, 4);
        std::memcpy(ids.slot(s) + 4, &values[i], 4);  // a repeated key keeps its last value
    }
}

void write_entries(const RecordLayout& member, RecordDatabase& db, ByteBuffer& buffer, uint32_t p,
                   const TextEntryList& list) {
    // The clamp keeps the saved count and the loop inside the array: a count of -1 is saved as 0,
    // and one above the capacity as the capacity.
    const int32_t n = std::clamp(list.count, 0, TextEntryList::kCapacity);
    const uint16_t count = static_cast<uint16_t>(n);
    RecordField::write_u16_array(member, db, buffer, p, &count, counted_array_count_name(kEntriesName).c_str(), 1);
    const RecordField* f = member.find_field(counted_array_element_name(kEntriesName).c_str());
    if (!f) return;
    const uint32_t stride = member_size(db, *f);
    for (int32_t k = 0; k < n; ++k)
        EntryRecord::write_schema(list.entries[k], db, buffer, p + f->offset + static_cast<uint32_t>(k) * stride);
}

// Brings the list to the stored length first and fills the entries afterwards, so entry reading
// works on slots that already exist.
void read_entries(const RecordLayout& member, RecordDatabase& db, const RecordBlob& blob, uint32_t p,
                  TextEntryList& list) {
    uint16_t stored = 0;
    RecordField::read_u16(member, db, blob, p, &stored, counted_array_count_name(kEntriesName).c_str(), 0);
    const int32_t n = std::min<int32_t>(stored, TextEntryList::kCapacity);
    // Slots the list opens start from the entry defaults; entries it drops lose their blob bytes.
    while (list.count < n) {
        EntryRecord* e = list.insert_at(list.count);
        if (!e) break;
        e->reset();
    }
    // Entries are dropped while the old count still covers them. With two entries held and one
    // stored, entries[1] is dropped and the count then becomes 1.
    for (int32_t i = n; i < list.count; ++i) list.entries[i].drop();
    // The minimum matters when insert_at failed above: the list is then shorter than n, and its
    // count must not be raised over slots that were never opened.
    list.count = std::min(list.count, n);
    const RecordField* f = member.find_field(counted_array_element_name(kEntriesName).c_str());
    if (!f) return;
    // Entries step by the stored entry size, so entries saved with other members stay readable.
    const uint32_t stride = member_size(db, *f);
    // The stored array may be shorter than the count says: with a count of 2 and a field of one
    // element, just entry 0 is read and entry 1 keeps what it had.
    const int32_t k_end = std::min<int32_t>(list.count, f->count);
    for (int32_t k = 0; k < k_end; ++k) {
        const uint64_t at = static_cast<uint64_t>(p) + f->offset + static_cast<uint64_t>(k) * stride;
        EntryRecord::read_schema(list.entries[k], db, blob, clamp_position(blob, at));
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
    // The owner gets its field even when the member layout already existed, since several owners
    // can share that one layout.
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
    // The size is still returned here, although neither the map nor the list has been touched.
    if (!member) return size;
    const uint32_t p = clamp_position(blob, static_cast<uint64_t>(position) + f->offset);
    read_map_part(*member, db, blob, p, ids);
    read_entries(*member, db, blob, p, list);
    return size;
}

}  // namespace IdMapMember
